// The RTF reader: tokens, groups with their formatting, the font and colour tables, text in code
// pages and Unicode.
#include "foundation/rtf_reader.h"

#include <cstdlib>
#include <string>

#include "platform/codepage.h"

namespace {

// Turns RTF text into paragraphs of formatted UTF-8 runs, and can flatten those into plain text.
// One pass over the input splits it into braces, control tokens and characters, all acting on a
// current group state that an opening brace saves and a closing one restores. The state's
// destination decides whether characters become document text, font names or colour entries, or
// are dropped. Code page bytes are gathered first and converted together, so whatever adds text or
// changes the state must flush them before. Fonts and code pages must be read before the text that
// uses them, since bytes are converted as they are met.
enum class TDestination { Text, FontTable, ColorTable, Skip };

struct TGroupState {
  TRtfCharFormat format;
  TDestination destination = TDestination::Text;
  int uc = 1;  // fallback characters that follow a \u
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, which ControlToken relies on to reject a broken \'
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Windows code page of an RTF character set.
int CharsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    // 0 means the character set settles no code page; FinishFont and CurrentCodePage then take the
    // document's own.
    default: return 0;
  }
}

// Tries the given code page, then 1252, then Latin-1, so bytes in an unsupported code page still
// give text. A code page of 0 or less goes straight to 1252.
std::string BytesToUtf8(const std::string& bytes, int codePage) {
  std::string utf8;
  if (codePage > 0 && ConvertFromCodePage(bytes, codePage, utf8)) return utf8;
  if (ConvertFromCodePage(bytes, 1252, utf8)) return utf8;
  return Latin1ToUtf8(bytes);
}

// Unknown control words are ignored but the text of their group is kept, so a destination whose
// content is not body text has to be listed here. For a field, fldinst is listed and fldrslt is
// not: the instruction is dropped and the result shown. The match is exact, case included.
bool IsSkippedDestination(std::string_view word) {
  static const char* const kSkipped[] = {
      "stylesheet", "info",       "pict",          "object",     "header",      "headerl",    "headerr",
      "headerf",    "footer",     "footerl",       "footerr",    "footerf",     "footnote",   "fldinst",
      "pntext",     "listtext",   "listtable",     "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
      "themedata",  "colorschememapping", "latentstyles", "datastore", "mmathPr", "pgdsctbl", "revtbl",
      "filetbl",    "nonshppict", "bkmkstart",     "bkmkend",    "xe",          "tc",         "template"};
  for (const char* name : kSkipped)
    if (word == name) return true;
  return false;
}

class TRtfParser {
public:
  // Keeps only a view of the text and a reference to the document, so both must outlive the
  // parser.
  TRtfParser(std::string_view text, TRtfDocument& doc) : s_(text), doc_(doc) {}

  void Run() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '{') {
        ++pos_;
        EndFallback();
        FlushBytes();
        stack_.push_back(state_);
      } else if (c == '}') {
        ++pos_;
        EndFallback();
        // The flush comes before EndGroup because the bytes belong to the format of the group
        // being closed.
        FlushBytes();
        EndGroup();
      } else if (c == '\\') {
        ++pos_;
        ControlToken();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only lay out the RTF source: they add no text, use up no fallback
        // character and do not split a run of gathered bytes.
        ++pos_;
      } else {
        ++pos_;
        Character(static_cast<unsigned char>(c));
      }
    }
    // Input cut off without its closing brace still gets its last bytes into the document.
    FlushBytes();
  }

private:
  // ---- tokens ----

  void ControlToken() {
    if (pos_ >= s_.size()) return;
    const char c = s_[pos_];
    if (c == '\'') {
      ++pos_;
      const int hi = pos_ < s_.size() ? HexValue(s_[pos_]) : -1;
      const int lo = pos_ + 1 < s_.size() ? HexValue(s_[pos_ + 1]) : -1;
      // Only the backslash and quote are consumed here; what follows is read again as ordinary
      // input.
      if (hi < 0 || lo < 0) return;
      pos_ += 2;
      if (skip_ > 0) {
        --skip_;
        return;
      }
      Byte(static_cast<unsigned char>(hi * 16 + lo));
      return;
    }
    if (!IsLetter(c)) {
      ++pos_;
      FlushBytes();
      if (skip_ > 0) {
        --skip_;
        return;
      }
      Symbol(c);
      return;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && IsLetter(s_[pos_])) ++pos_;
    const std::string_view word = s_.substr(start, pos_ - start);
    bool hasValue = false;
    long value = 0;
    if (pos_ < s_.size() && (s_[pos_] == '-' || IsDigit(s_[pos_]))) {
      const size_t numStart = pos_;
      if (s_[pos_] == '-') ++pos_;
      while (pos_ < s_.size() && IsDigit(s_[pos_]) && pos_ - numStart < 11) ++pos_;
      value = std::strtol(std::string(s_.substr(numStart, pos_ - numStart)).c_str(), nullptr, 10);
      // A lone minus sign is consumed but is no value, so the word counts as having none.
      hasValue = pos_ > numStart + (s_[numStart] == '-' ? 1 : 0);
    }
    // One space ends a control word and is part of it; a second one is text.
    if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    if (word == "bin") {
      // Binary data: skipped whole, braces in it included.
      FlushBytes();
      // A missing, zero or negative length skips nothing. The word is handled here and not in
      // Word, so that binary data is jumped over in skipped destinations such as pict too.
      const size_t n = hasValue && value > 0 ? static_cast<size_t>(value) : 0;
      pos_ = std::min(s_.size(), pos_ + n);
      return;
    }
    // Waiting bytes must become text before the word can change the font, format or destination
    // they were written under.
    FlushBytes();
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Word(word, hasValue, static_cast<int>(value));
  }

  void Symbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': Character(static_cast<unsigned char>(c)); break;
      case '~': Text("\u00A0"); break;
      case '_': Text("\u2011"); break;
      // Every destination marked as optional is dropped until its group ends, even one whose word
      // is known to Word.
      case '*': state_.destination = TDestination::Skip; break;
      case '\r':
      case '\n': Paragraph(); break;
      default: break;  // \- optional hyphen, \: and \| index marks
    }
  }

  void Word(std::string_view w, bool hasValue, int value) {
    // Nothing inside a skipped group may touch the format or the document; only the group's end
    // leaves this state.
    if (state_.destination == TDestination::Skip) return;
    if (w == "fonttbl") {
      state_.destination = TDestination::FontTable;
      return;
    }
    if (w == "colortbl") {
      state_.destination = TDestination::ColorTable;
      color_ = TRtfColor{};
      colorHasValue_ = false;
      return;
    }
    if (IsSkippedDestination(w)) {
      state_.destination = TDestination::Skip;
      return;
    }
    if (state_.destination == TDestination::FontTable) {
      FontTableWord(w, value);
      return;
    }
    if (state_.destination == TDestination::ColorTable) {
      if (w == "red") color_.red = value;
      else if (w == "green") color_.green = value;
      else if (w == "blue") color_.blue = value;
      else return;
      colorHasValue_ = true;
      return;
    }
    TRtfCharFormat& f = state_.format;
    // A toggle without a number switches on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasValue || value != 0;
    // A table row flattens to one paragraph, its cells each followed by a tab.
    if (w == "par" || w == "row" || w == "sect" || w == "page") Paragraph();
    else if (w == "line") Text("\n");
    else if (w == "tab" || w == "cell") Text("\t");
    else if (w == "b") f.bold = on;
    else if (w == "i") f.italic = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "ulw" || w == "ulwave" || w == "ulth")
      f.underline = on;
    else if (w == "ulnone") f.underline = false;
    else if (w == "strike" || w == "striked") f.strikeOut = on;
    else if (w == "plain") f = PlainFormat();
    else if (w == "f") f.font = value;
    else if (w == "fs") f.sizeHalfPoints = value;
    else if (w == "cf") f.color = value;
    else if (w == "deff") doc_.defaultFont = value;
    else if (w == "ansicpg") doc_.codePage = value;
    else if (w == "ansi") doc_.codePage = 1252;
    else if (w == "mac") doc_.codePage = 10000;
    else if (w == "pc") doc_.codePage = 437;
    else if (w == "pca") doc_.codePage = 850;
    else if (w == "uc") state_.uc = value < 0 ? 0 : value;
    else if (w == "u") Unicode(value);
    else if (w == "emdash") Text("\u2014");
    else if (w == "endash") Text("\u2013");
    else if (w == "bullet") Text("\u2022");
    else if (w == "lquote") Text("\u2018");
    else if (w == "rquote") Text("\u2019");
    else if (w == "ldblquote") Text("\u201C");
    else if (w == "rdblquote") Text("\u201D");
    else if (w == "emspace") Text("\u2003");
    else if (w == "enspace") Text("\u2002");
    else if (w == "qmspace") Text("\u2005");
  }

  void FontTableWord(std::string_view w, int value) {
    if (w == "f") {
      // Closes a font whose name had no semicolon before the next one starts; after a semicolon it
      // does nothing.
      FinishFont();
      font_ = TRtfFont{};
      font_.number = value;
      fontStarted_ = true;
    } else if (w == "fcharset") {
      font_.charset = value;
    } else if (w == "cpg") {
      font_.codePage = value;
    }
  }

  void Character(unsigned char c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    switch (state_.destination) {
      case TDestination::Skip: return;
      case TDestination::FontTable:
        if (c == ';') FinishFont();
        else if (fontStarted_) fontName_ += static_cast<char>(c);
        return;
      case TDestination::ColorTable:
        if (c == ';') {
          // An entry without components is the automatic colour but still takes an index:
          // \colortbl;\red255\green0\blue0; gives automatic as 0 and red as 1, which is how \cf
          // counts them.
          if (!colorHasValue_) color_.automatic = true;
          doc_.colors.push_back(color_);
          color_ = TRtfColor{};
          colorHasValue_ = false;
        }
        return;
      case TDestination::Text:
        if (c >= 0x80) {
          Byte(c);
        } else if (c == '\t') {
          FlushBytes();
          Text("\t");
        } else {
          FlushBytes();
          const char ch = static_cast<char>(c);
          Text(std::string_view(&ch, 1));
        }
        return;
    }
  }

  // ---- text ----

  void Byte(unsigned char b) {
    // Name bytes stay unconverted until FinishFont, as the font's character set may not be known
    // yet.
    if (state_.destination == TDestination::FontTable) {
      if (fontStarted_) fontName_ += static_cast<char>(b);
      return;
    }
    if (state_.destination != TDestination::Text) return;
    const int cp = CurrentCodePage();
    // Gathering keeps the two bytes of a double-byte character together: \'82\'a0 in code page 932
    // is one character and cannot be converted by halves.
    if (!bytes_.empty() && cp != bytesCodePage_) FlushBytes();
    bytesCodePage_ = cp;
    bytes_ += static_cast<char>(b);
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    const std::string bytes = std::move(bytes_);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    bytes_.clear();
    Text(BytesToUtf8(bytes, bytesCodePage_));
  }

  void Unicode(int value) {
    int unit = value < 0 ? value + 65536 : value;
    // Set for a high surrogate as well, since each half carries its own fallback.
    skip_ = state_.uc;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = static_cast<char16_t>(unit);
      return;
    }
    std::u16string units;
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_ != 0) units += high_;
    high_ = 0;
    units += static_cast<char16_t>(unit);
    Text(Utf16ToUtf8(units));
  }

  // A fallback that ends early (a group boundary) is simply over.
  void EndFallback() { skip_ = 0; }

  void Text(std::string_view utf8) {
    if (state_.destination != TDestination::Text || utf8.empty()) return;
    // Text arriving between two surrogate halves breaks the pair, and the waiting half is dropped.
    if (high_ != 0) high_ = 0;
    if (doc_.paragraphs.empty() || doc_.paragraphs.back().closed) doc_.paragraphs.emplace_back();
    std::vector<TRtfRun>& runs = doc_.paragraphs.back().runs;
    // Text of an unchanged format joins the last run, so characters added one at a time do not
    // make a run each.
    if (runs.empty() || !(runs.back().format == state_.format)) runs.push_back({state_.format, {}});
    runs.back().text.append(utf8);
  }

  // Only closes the paragraph; the next one is made when text or another break arrives. So
  // a\par\par b gives a, an empty paragraph and b, while a final \par leaves no empty one behind.
  void Paragraph() {
    if (state_.destination != TDestination::Text) return;
    if (doc_.paragraphs.empty() || doc_.paragraphs.back().closed) doc_.paragraphs.emplace_back();
    doc_.paragraphs.back().closed = true;
  }

  // ---- groups and tables ----

  void EndGroup() {
    if (state_.destination == TDestination::FontTable) FinishFont();
    // A closing brace too many is ignored and the current state stays.
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
  }

  void FinishFont() {
    if (!fontStarted_) return;
    int cp = font_.codePage;
    if (cp == 0) cp = CharsetCodePage(font_.charset);
    std::string name = fontName_;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    // The font's own code page wins, then that of its character set, then the document's.
    font_.name = BytesToUtf8(name, cp > 0 ? cp : doc_.codePage);
    doc_.fonts.push_back(font_);
    fontName_.clear();
    fontStarted_ = false;
  }

  TRtfCharFormat PlainFormat() const {
    TRtfCharFormat f;
    f.font = doc_.defaultFont;
    return f;
  }

  int CurrentCodePage() const {
    // A negative font number means none was chosen, and the default font decides.
    const int number = state_.format.font >= 0 ? state_.format.font : doc_.defaultFont;
    for (const TRtfFont& f : doc_.fonts) {
      // The first font table entry with the number wins; a number not in the table falls to the
      // document's code page.
      if (f.number != number) continue;
      if (f.codePage > 0) return f.codePage;
      const int cp = CharsetCodePage(f.charset);
      return cp > 0 ? cp : doc_.codePage;
    }
    return doc_.codePage;
  }

  std::string_view s_;
  size_t pos_ = 0;
  TRtfDocument& doc_;
  TGroupState state_;
  std::vector<TGroupState> stack_;
  std::string bytes_;
  int bytesCodePage_ = 1252;
  int skip_ = 0;
  char16_t high_ = 0;
  TRtfFont font_;
  std::string fontName_;
  bool fontStarted_ = false;
  TRtfColor color_;
  bool colorHasValue_ = false;
};

}  // namespace

// Leading blanks and line breaks are allowed, and the version digit after the word is not checked.
bool IsRtfText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) ++i;
  return text.substr(i).starts_with("{\\rtf");
}

bool ParseRtf(std::string_view rtf, TRtfDocument& doc) {
  // The document is emptied even when the text turns out not to be RTF and false is returned.
  doc = TRtfDocument{};
  if (!IsRtfText(rtf)) return false;
  TRtfParser(rtf, doc).Run();
  return true;
}

std::string RtfDocumentText(const TRtfDocument& doc) {
  std::string text;
  for (const TRtfParagraph& p : doc.paragraphs) {
    for (const TRtfRun& r : p.runs) {
      for (char c : r.text) {
        if (c == '\n')
          text += "\r\n";
        else
          text += c;
      }
    }
    // Only a closed paragraph ends in a line break, so a\par b gives two lines with none after b.
    if (p.closed) text += "\r\n";
  }
  return text;
}

std::string RtfToPlainText(std::string_view rtf) {
  TRtfDocument doc;
  // Text that is not RTF comes back unchanged, so callers may pass either kind.
  if (!ParseRtf(rtf, doc)) return std::string(rtf);
  return RtfDocumentText(doc);
}

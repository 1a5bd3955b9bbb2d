// The XML element tree over libxml2.
#include "platform/xml_document.h"
#include "platform/file_calls.h"
#include "platform/file_streams.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlerror.h>

#include <iconv.h>

#include <fstream>
#include <string_view>
#include <stdexcept>

namespace {

void NoErrorOutput(void*, const char*, ...) {}

constexpr const char* kDoctypeRefused = "a DOCTYPE declaration is not accepted";

// The length of the well-formed UTF-8 sequence at i (0 when there is none), and whether the character it
// encodes is one XML 1.0 allows.
std::size_t Utf8Sequence(const std::string& text, std::size_t i, bool& allowed) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned c = byte(0);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  std::uint32_t code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF) return 0;
  allowed = !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
  return n;
}

// Only characters XML 1.0 allows are written, so that a reader (ours too) takes the file back: other
// control characters are dropped, and bytes that are no such character become U+FFFD.
void Escape(const std::string& text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
      ++i;
      continue;
    }
    bool allowed = false;
    const std::size_t n = Utf8Sequence(text, i, allowed);
    if (allowed) out.append(text, i, n);
    else out += "\xEF\xBF\xBD";
    i += n == 0 ? 1 : n;
  }
}

// With a stream, the text goes to it in pieces of about 64 KB instead of growing whole. Without one, the
// text stops soon after limit bytes.
void Write(const TXmlElement& e, std::string& out, std::ostream* stream, std::size_t limit) {
  if (!stream && out.size() >= limit) return;
  if (e.Name.empty()) {
    out += e.Text;  // written already
    return;
  }
  out += '<';
  out += e.Name;
  if (e.Text.empty() && e.Children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  Escape(e.Text, out);
  for (const auto& c : e.Children) Write(*c, out, stream, limit);
  out += "</";
  out += e.Name;
  out += '>';
  if (stream && out.size() >= (std::size_t(1) << 16)) {
    stream->write(out.data(), std::streamsize(out.size()));
    out.clear();
  }
}

}  // namespace

TXmlElement* TXmlElement::Append(const std::string& name, const std::string& text) {
  auto child = std::make_unique<TXmlElement>();
  child->Name = name;
  child->Text = text;
  child->Parent = this;
  Children.push_back(std::move(child));
  return Children.back().get();
}

void TXmlElement::AppendWritten(const std::string& xml) {
  if (!Children.empty() && Children.back()->Name.empty()) {
    Children.back()->Text += xml;
    return;
  }
  auto child = std::make_unique<TXmlElement>();
  child->Text = xml;
  child->Parent = this;
  Children.push_back(std::move(child));
}

TXmlElement* TXmlElement::Child(const std::string& name) const {
  for (const auto& c : Children)
    if (c->Name == name) return c.get();
  return nullptr;
}

TXmlElement* TXmlElement::FirstDescendant(const std::string& name) const {
  for (const auto& c : Children) {
    if (c->Name == name) return c.get();
    if (TXmlElement* d = c->FirstDescendant(name)) return d;
  }
  return nullptr;
}

void TXmlElement::Collect(const std::string& name, std::vector<TXmlElement*>& out) const {
  for (const auto& c : Children) {
    if (c->Name == name) out.push_back(c.get());
    c->Collect(name, out);
  }
}

std::size_t TXmlElement::Count(const std::string& name) const {
  std::size_t n = 0;
  for (const auto& c : Children) n += (c->Name == name ? 1 : 0) + c->Count(name);
  return n;
}


// ---- TXmlAttributeGuard ----
// A tokenizer of start tags that only counts. Where it cannot tell what the parser would take, it goes
// back to text early (counting more, never less), except inside what both take as comments, sections,
// declarations and script.

namespace {

enum : int {
  kText, kOpen, kTagName, kBeforeAttr, kAttrName, kAfterName, kBeforeValue, kQuoted, kUnquoted, kEndTag,
  kBang, kComment, kSection, kInstruction, kDeclaration, kDeclarationQuoted, kSubset, kRawText
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool TXmlAttributeGuard::Pass(std::string_view piece) {
  if (!refusal_.empty()) return false;
  const auto unit = [&](const char* p) {
    unsigned code = 0;
    for (int k = 0; k < width_; ++k) {
      const unsigned b = static_cast<unsigned char>(p[bigEndian_ ? k : width_ - 1 - k]);
      code = (code << 8) | b;
    }
    return code;
  };
  std::size_t i = 0;
  while (!pending_.empty() && i < piece.size()) {
    pending_ += piece[i++];
    if (pending_.size() == std::size_t(width_)) {
      Take(unit(pending_.data()));
      pending_.clear();
    }
  }
  for (; i + std::size_t(width_) <= piece.size() && refusal_.empty(); i += std::size_t(width_))
    Take(unit(piece.data() + i));
  if (i < piece.size()) pending_.assign(piece.substr(i));
  return refusal_.empty();
}

void TXmlAttributeGuard::EndOfStartTag() {
  state_ = html_ && (name_ == "script" || name_ == "style") ? kRawText : kText;
  recent_.clear();
}

void TXmlAttributeGuard::Take(unsigned code) {
  const char c = code < 0x80 ? char(code) : 'x';  // other characters are never markup
  if (c == '\n') ++line_;
  const auto keep = [&](std::size_t n) {
    recent_ += Lower(c);
    if (recent_.size() > n) recent_.erase(0, recent_.size() - n);
  };
  const auto attribute = [&] {
    state_ = kAttrName;
    if (++count_ > kMaxXmlAttributes)
      refusal_ = "Line " + std::to_string(line_) + ": an element has more than " +
                 std::to_string(kMaxXmlAttributes) + " attributes";
  };
  const int outside = subset_ ? kSubset : kText;
  switch (state_) {
    case kText:
      if (c == '<') state_ = kOpen;
      break;
    case kSubset:
      if (c == '<') state_ = kOpen;
      else if (c == ']') subset_ = false, state_ = kDeclaration;
      break;
    case kOpen:
      recent_.clear();
      if (c == '!') state_ = kBang;
      else if (c == '?') state_ = kInstruction;
      else if (subset_) state_ = kSubset;
      else if (c == '/') state_ = kEndTag;
      else if (c == '<') state_ = kOpen;
      else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '.' || c == 'x') {
        state_ = kTagName;
        count_ = 0;
        name_.assign(1, Lower(c));
      } else {
        state_ = kText;
      }
      break;
    case kTagName:
      if (IsBlank(c) || c == '/') state_ = kBeforeAttr;
      else if (c == '>') EndOfStartTag();
      else if (name_.size() < 8) name_ += Lower(c);
      break;
    case kBeforeAttr:
      if (c == '>') EndOfStartTag();
      else if (!IsBlank(c) && c != '/') attribute();
      break;
    case kAttrName:
    case kAfterName:
      if (c == '>') EndOfStartTag();
      else if (c == '=') state_ = kBeforeValue;
      else if (c == '/') state_ = kBeforeAttr;
      else if (IsBlank(c)) state_ = kAfterName;
      else if (state_ == kAfterName) attribute();
      break;
    case kBeforeValue:
      if (c == '>') EndOfStartTag();
      else if (c == '"' || c == '\'') quote_ = c, state_ = kQuoted;
      else if (!IsBlank(c)) state_ = kUnquoted;
      break;
    case kQuoted:
      if (c == quote_) state_ = kBeforeAttr;
      break;
    case kUnquoted:
      if (c == '>') EndOfStartTag();
      else if (IsBlank(c)) state_ = kBeforeAttr;
      break;
    case kEndTag:
      if (c == '>') state_ = kText;
      break;
    case kBang: {
      // The lenient HTML parser knows only comments and the DOCTYPE; anything else after "<!" is its text.
      keep(9);
      const auto prefixOf = [&](std::string_view word) { return word.starts_with(recent_); };
      if (recent_ == "--") {
        state_ = kComment;
        recent_.clear();
      } else if (!html_ && !subset_ && recent_ == "[cdata[") {
        state_ = kSection;
        recent_.clear();
      } else if (html_ && recent_ == "doctype") {
        state_ = kDeclaration;
      } else if (!prefixOf("--") && !(html_ ? prefixOf("doctype") : prefixOf("[cdata["))) {
        state_ = html_ ? kText : c == '>' ? outside : kDeclaration;
      }
      break;
    }
    case kComment:
      keep(3);
      if (recent_ == "-->") state_ = outside;
      break;
    case kSection:
      keep(3);
      if (recent_ == "]]>") state_ = kText;
      break;
    case kInstruction:
      keep(2);
      if (html_ ? c == '>' : recent_ == "?>") state_ = outside;
      break;
    case kDeclaration:
      // XML declarations quote their literals and may hold an internal subset; HTML's ends at the first ">".
      if (c == '>') state_ = outside;
      else if (!html_ && (c == '"' || c == '\'')) quote_ = c, state_ = kDeclarationQuoted;
      else if (!html_ && !subset_ && c == '[') subset_ = true, state_ = kSubset;
      break;
    case kDeclarationQuoted:
      if (c == quote_) state_ = kDeclaration;
      break;
    case kRawText:
      keep(name_.size() + 2);
      if (recent_ == "</" + name_) state_ = kEndTag;
      break;
  }
}

namespace {

// The encoding a document's XML declaration names, empty when none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("<?xml")) return {};
  const std::string_view declaration = text.substr(0, text.find("?>"));
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 8;
  while (i < declaration.size() && (IsBlank(declaration[i]) || declaration[i] == '=')) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const std::size_t end = declaration.find(declaration[i], i + 1);
  return end == std::string_view::npos ? std::string() : std::string(declaration.substr(i + 1, end - i - 1));
}

// Whether the markup characters are the same bytes in that encoding, so that the guard sees what the
// parser will (not so in UTF-7 or EBCDIC, whose markup the parser would find where the guard does not).
bool KeepsMarkupBytes(const std::string& encoding) {
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == iconv_t(-1)) return false;
  static constexpr std::string_view kMarkup = "<>=\"'/!?-[] \t\r\nazAZ09:_.&;#";
  std::string in(kMarkup), out(kMarkup.size() * 8, '\0');
  char* inAt = in.data();
  char* outAt = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const bool converted = iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1) &&
                         iconv(cd, nullptr, nullptr, &outAt, &outLeft) != std::size_t(-1);
  iconv_close(cd);
  return converted && std::string_view(out.data(), std::size_t(outAt - out.data())) == kMarkup;
}

}  // namespace

bool XmlAttributesWithinBound(std::string_view text, TXmlMarkup markup, std::string& error) {
  TXmlAttributeGuard guard(markup);
  if (markup == TXmlMarkup::DeclaredXml) {
    // The parser's own reading of a document's start: UTF-32 and UTF-16 by their first bytes, EBCDIC refused.
    const auto starts = [&](std::string_view bytes) { return text.starts_with(bytes); };
    using namespace std::string_view_literals;
    if (starts("\0\0\xFE\xFF"sv) || starts("\0\0\0<"sv)) {
      guard.SetUnits(4, true);
    } else if (starts("\xFF\xFE\0\0"sv) || starts("<\0\0\0"sv)) {
      guard.SetUnits(4, false);
    } else if (starts("\xFE\xFF"sv) || starts("\0<\0?"sv)) {
      guard.SetUnits(2, true);
    } else if (starts("\xFF\xFE"sv) || starts("<\0?\0"sv)) {
      guard.SetUnits(2, false);
    } else if (starts("\x4C\x6F\xA7\x94"sv)) {
      error = "the document is in EBCDIC";
      return false;
    } else if (const std::string encoding = DeclaredEncoding(text); !encoding.empty() && !KeepsMarkupBytes(encoding)) {
      error = "the encoding " + encoding + " is not accepted";
      return false;
    }
  }
  if (guard.Pass(text)) return true;
  error = guard.Refusal();
  return false;
}

namespace {

// The one walk over a document: libxml2 keeps no document of its own, so a large file costs only what
// the events keep of it.
// guard: what fed the parser, when it refused the rest of the document.
bool ReadEvents(xmlTextReaderPtr reader, IXmlEvents& events, std::string& error,
                const TXmlAttributeGuard* guard = nullptr) {
  struct TFirstError {
    std::string text;
    static void Keep(void* self, xmlErrorPtr e) {
      auto& first = static_cast<TFirstError*>(self)->text;
      if (!first.empty() || !e) return;
      std::string message = e->message ? e->message : "not well-formed";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      // libxml2's own bound on nesting, told without its advice to lift it.
      if (message.starts_with("Excessive depth in document"))
        message = "the elements are nested more than " + std::to_string(xmlParserMaxDepth) + " deep";
      first = "Line " + std::to_string(e->line) + ": " + message;
    }
  } firstError;
  xmlTextReaderSetStructuredErrorHandler(reader, &TFirstError::Keep, &firstError);
  const auto lineOf = [&] {
    xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    return node ? std::int32_t(xmlGetLineNo(node)) : xmlTextReaderGetParserLineNumber(reader);
  };
  const auto text = [](const xmlChar* v) { return std::string_view(reinterpret_cast<const char*>(v)); };
  try {
    int step = 0;
    int depth = 0;  // elements open; texts outside the root are nobody's
    bool any = false;
    while ((step = xmlTextReaderRead(reader)) == 1) {
      switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_DOCUMENT_TYPE: throw std::runtime_error(kDoctypeRefused);
        case XML_READER_TYPE_ELEMENT:
          any = true;
          events.Start(text(xmlTextReaderConstName(reader)), lineOf());
          if (xmlTextReaderIsEmptyElement(reader))
            events.End();
          else
            ++depth;
          break;
        case XML_READER_TYPE_END_ELEMENT:
          if (depth > 0) {
            --depth;
            events.End();
          }
          break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
          if (depth > 0)
            if (const xmlChar* v = xmlTextReaderConstValue(reader)) events.Text(text(v));
          break;
        case XML_READER_TYPE_ENTITY_REFERENCE:
          throw std::runtime_error("Line " + std::to_string(lineOf()) + ": the entity reference &" +
                                   reinterpret_cast<const char*>(xmlTextReaderConstName(reader)) +
                                   "; is not accepted");
        default: break;
      }
    }
    if (guard && !guard->Refusal().empty()) step = -1;  // the parser may take the cut as the end
    if (step != 0) {
      error = guard && !guard->Refusal().empty() ? guard->Refusal()
              : firstError.text.empty() ? "Line " + std::to_string(xmlTextReaderGetParserLineNumber(reader)) +
                                            ": not well-formed"
                                      : firstError.text;
      xmlFreeTextReader(reader);
      return false;
    }
    if (!any) throw std::runtime_error("the document has no element");
  } catch (const std::exception& e) {
    error = e.what();
    xmlFreeTextReader(reader);
    return false;
  }
  xmlFreeTextReader(reader);
  return true;
}

// The whole document as a tree of elements.
class TTreeBuilder : public IXmlEvents {
public:
  void Start(std::string_view name, std::int32_t line) override {
    auto e = std::make_unique<TXmlElement>();
    e->Name = name;
    e->Line = line;
    TXmlElement* added = e.get();
    if (current_) {
      e->Parent = current_;
      current_->Children.push_back(std::move(e));
    } else if (!top) {
      top = std::move(e);
    } else {
      return;
    }
    current_ = added;
  }
  void Text(std::string_view text) override {
    if (current_) current_->Text += text;
  }
  void End() override {
    if (current_) current_ = current_->Parent;
  }
  std::unique_ptr<TXmlElement> top;

private:
  TXmlElement* current_ = nullptr;
};

// No network, no DTD loading, no entity substitution, and libxml2's own limits kept (the depth of
// nesting, the length of a text, the growth of entity references, also inside attribute values).
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The prolog before the first element: a DOCTYPE there is refused before the parser reads its declarations,
// so that nothing it declares is ever expanded. next gives the document's characters one by one (-1 at the
// end).
enum class TProlog { Plain, Doctype, Unfinished };
template <class Next>
TProlog ReadProlog(Next next) {
  std::string recent;  // the characters since the last "<"
  enum { Between, Markup, Comment, Instruction } state = Between;
  for (int code = next(); code >= 0; code = next()) {
    // Markup is ASCII; any other character stands for none of it (a wide one cut to a byte could).
    const char c = code < 0x80 ? char(code) : '\x01';
    if (state == Between) {
      if (c == '<') {
        state = Markup;
        recent = "<";
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        return TProlog::Plain;  // not a prolog: the parser says what is wrong
      }
      continue;
    }
    if (state == Markup) {
      recent += c;
      if (recent == "<?") state = Instruction;
      else if (recent == "<!--") state = Comment;
      else if (recent == "<!DOCTYPE") return TProlog::Doctype;
      else if (!std::string_view("<!DOCTYPE").starts_with(recent) && !std::string_view("<!--").starts_with(recent))
        return TProlog::Plain;  // the first element (or something the parser refuses)
      if (state != Markup) recent.clear();
      continue;
    }
    recent += c;
    if (recent.size() > 3) recent.erase(0, 1);
    if ((state == Comment && recent.ends_with("-->")) || (state == Instruction && recent.ends_with("?>"))) {
      state = Between;
      recent.clear();
    }
  }
  return TProlog::Unfinished;
}

// The characters of a document in memory or on a stream; UTF-16 by its byte-order mark (markup is ASCII).
class TCharacters {
public:
  explicit TCharacters(std::istream& in) : in_(&in) { Start(); }
  explicit TCharacters(std::string_view text) : text_(text) { Start(); }
  int operator()() {
    if (wide_ == 0) return Byte();
    const int a = Byte(), b = Byte();
    if (a < 0 || b < 0) return -1;
    return wide_ == 1 ? a | (b << 8) : (a << 8) | b;
  }

private:
  int Byte() {
    if (in_) {
      const int c = in_->get();
      return c == std::char_traits<char>::eof() ? -1 : c;
    }
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : -1;
  }
  void Start() {
    const int a = Byte(), b = Byte();
    if (a == 0xFF && b == 0xFE) {
      wide_ = 1;
    } else if (a == 0xFE && b == 0xFF) {
      wide_ = 2;
    } else if (!(a == 0xEF && b == 0xBB && Byte() == 0xBF)) {
      if (in_) in_->clear(), in_->seekg(0);
      else at_ = 0;
    }
  }
  std::istream* in_ = nullptr;
  std::string_view text_;
  std::size_t at_ = 0;
  int wide_ = 0;  // 1: UTF-16LE, 2: UTF-16BE
};

// The file as the parser asks for it, each piece counted by the guard first (one pass over the file).
struct TGuardedStream {
  std::istream& in;
  TXmlAttributeGuard guard;
};
int ReadStream(void* stream, char* buffer, int length) {
  auto& source = *static_cast<TGuardedStream*>(stream);
  source.in.read(buffer, length);
  if (source.in.bad()) return -1;
  const int read = int(source.in.gcount());
  return source.guard.Pass(std::string_view(buffer, std::size_t(read))) ? read : -1;
}
int CloseStream(void*) { return 0; }

// After a byte-order mark and blanks an XML document's first character is "<"; a UTF-16 document is
// left to the parser.
bool StartsAsXml(std::string_view start) {
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || start[first] == '<';
}

}  // namespace

bool ReadXmlText(const std::string& text, std::unique_ptr<TXmlElement>& root, std::string& error) {
  root.reset();
  if (ReadProlog(TCharacters(std::string_view(text))) == TProlog::Doctype) {
    error = kDoctypeRefused;
    return false;
  }
  if (!XmlAttributesWithinBound(text, TXmlMarkup::Utf8Xml, error)) return false;
  xmlSetGenericErrorFunc(nullptr, NoErrorOutput);
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), int(text.size()), nullptr, "UTF-8", kReadOptions);
  if (!reader) {
    error = "The XML parser cannot be started";
    return false;
  }
  TTreeBuilder tree;
  if (!ReadEvents(reader, tree, error)) return false;
  root = std::move(tree.top);
  return true;
}

bool ReadXmlFile(const std::string& path, std::unique_ptr<TXmlElement>& root, std::string& error) {
  root.reset();
  TTreeBuilder tree;
  if (!ReadXmlFile(path, tree, error)) return false;
  root = std::move(tree.top);
  return true;
}

bool ReadXmlFile(const std::string& path, IXmlEvents& events, std::string& error) {
  // Read in large blocks: the parser asks for a few kilobytes at a time.
  TInputFile in;
  in.open(path, std::ios::binary, std::size_t(1) << 20);
  if (!in) {
    error = in.Error() == kNotRegularFile ? "The file cannot be read: " + FileErrorText(in.Error())
                                          : "The file cannot be read";
    return false;
  }
  // A file that does not start as XML is told as such, not by the parser's first complaint about it.
  char head[512];
  in.read(head, sizeof head);
  const std::string_view start(head, std::size_t(in.gcount()));
  in.clear();
  in.seekg(0);
  if (start.empty()) {
    error = "The file is empty";
    return false;
  }
  if (!StartsAsXml(start)) {
    error = "This is not an XML file";
    return false;
  }
  // The head holds the prolog of nearly every file; a longer one is read on from the file.
  TProlog prolog = ReadProlog(TCharacters(start));
  if (prolog == TProlog::Unfinished && start.size() == sizeof head) {
    prolog = ReadProlog(TCharacters(in));
    in.clear();
    in.seekg(0);
  }
  if (prolog == TProlog::Doctype) {
    error = kDoctypeRefused;
    return false;
  }
  xmlSetGenericErrorFunc(nullptr, NoErrorOutput);
  // Read as the parser goes, not held whole.
  TGuardedStream source{in, TXmlAttributeGuard(TXmlMarkup::Utf8Xml)};
  xmlTextReaderPtr reader = xmlReaderForIO(&ReadStream, &CloseStream, &source, nullptr, "UTF-8", kReadOptions);
  if (!reader) {
    error = "The XML parser cannot be started";
    return false;
  }
  return ReadEvents(reader, events, error, &source.guard);
}

std::string XmlText(const TXmlElement& root, std::size_t limit) {
  std::string out;
  Write(root, out, nullptr, limit);
  return out;
}

void WriteXml(const TXmlElement& root, std::ostream& out) {
  std::string piece;
  Write(root, piece, &out, 0);
  out.write(piece.data(), std::streamsize(piece.size()));
}

void AppendXmlTextElement(std::string& out, std::string_view name, const std::string& text) {
  out += '<';
  out += name;
  if (text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  Escape(text, out);
  out += "</";
  out += name;
  out += '>';
}

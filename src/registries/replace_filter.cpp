// The loaded replace filter: reading a filter file and passing texts through it.
#include "registries/replace_filter.h"
#include "registries/program_state.h"

#include <filesystem>
#include <fstream>

#include "collection/database.h"
#include "foundation/file_utils.h"
#include "foundation/progress_box.h"

#include "foundation/messages.h"
#include "foundation/bytes_input.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/file_streams.h"

namespace {

// The one filter record all functions of this unit share. ReplaceFilter() hands out a reference to
// it, so a caller sees every later load or reset through the same reference.
TReplaceFilter filter;

// Kept in the order of TReplaceFilter::TSection: ParseReplaceFilterLine stores the index of the
// name it finds as the section.
const char* const kSectionNames[] = {"[INCLUDE]", "[EXCLUDE]", "[DELIMITERS]", "[OPTIONS]", "[REPLACE]", "[CUT]"};

// "#n" (n 0..255) stands for the character with that code.
std::string FilterWord(const std::string& word) {
  // Two to four characters are the '#' and one to three digits; a longer or shorter word is an
  // ordinary word.
  if (word.size() < 2 || word.size() > 4 || word[0] != '#') return word;
  int code = 0;
  // "#65" gives 6, then 6 * 10 + 5 = 65, the character "A". "#6x" comes back unchanged at the x,
  // and "#300" passes the loop but is over 255, so it too stays as written.
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return word;
    code = code * 10 + (word[i] - '0');
  }
  return code <= 255 ? std::string(1, char(code)) : word;
}

// The result has count entries however short the line is, so callers index it without a size check
// and test for empty words instead.
std::vector<std::string> Words(const std::string& line, std::size_t count) {
  std::string rest = line, token;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    NextToken(rest, ' ', token);
    words.push_back(token);
  }
  return words;
}

// False (with the message) when the list is full.
bool Room(std::size_t size) {
  // Asked before an entry is added, so a list holds at most kMaxFilterEntries. Each list is
  // counted by itself, with REPLACE and CUT entries sharing ReplaceList.
  if (size < kMaxFilterEntries) return true;
  ShowError("Too many filter strings\r\n(max=" + std::to_string(kMaxFilterEntries) + ")");
  return false;
}

void AddToComment(std::string& comment, const std::string& passage) {
  if (!comment.empty()) comment += " | ";
  comment += passage;
}

// Also strips '|' and form feeds: " | abc\r\n" becomes "abc". A text made up of such characters
// becomes empty, as b then reaches e.
void TrimFilteredEnds(std::string& text) {
  const auto trimmed = [](char c) { return c == '\r' || c == '\n' || c == '\f' || c == ' ' || c == '|'; };
  std::size_t b = 0, e = text.size();
  while (b < e && trimmed(text[b])) ++b;
  while (e > b && trimmed(text[e - 1])) --e;
  text = text.substr(b, e - b);
}

// Cuts every passage from begin to end (both markers with it, a-z case folded); true when any was cut.
bool CutTaggedText(std::string& text, const std::string& begin, const std::string& end, bool cutToEnd) {
  bool cut = false;
  std::size_t from = 0;
  for (;;) {
    // Folded anew on each pass because the erase below shifts the offsets. ASCII folding keeps
    // every byte in its place, so an offset found in upper is valid in text.
    const std::string upper = UpperCaseAscii(text);
    const std::size_t b = upper.find(UpperCaseAscii(begin), from);
    if (b == std::string::npos) break;
    // The end marker is sought past the begin marker, so both may be the same string.
    const std::size_t e = upper.find(UpperCaseAscii(end), b + begin.size());
    if (e == std::string::npos) {
      // An unclosed passage either takes the rest of the text with it or stays; cuts made before
      // it stand in both cases.
      if (cutToEnd) {
        text.erase(b);
        cut = true;
      }
      break;
    }
    // With "<" and ">", "a<x>b" has b = 1 and e = 3, so 3 + 1 - 1 = 3 bytes go and "ab" is left.
    // The search resumes at the join, which ends the loop because the text shrinks on each pass.
    text.erase(b, e + end.size() - b);
    cut = true;
    from = b;
  }
  return cut;
}

void CollectTaggedText(const std::string& text, const std::string& begin, const std::string& end,
                       std::string& comment) {
  // Folding once is enough here, since the text is not changed while its passages are collected.
  const std::string upper = UpperCaseAscii(text), ub = UpperCaseAscii(begin), ue = UpperCaseAscii(end);
  for (std::size_t b = upper.find(ub); b != std::string::npos; b = upper.find(ub, b)) {
    const std::size_t e = upper.find(ue, b + ub.size());
    if (e == std::string::npos) break;
    // The passage goes without its markers, in its original case. An unclosed one is not
    // collected.
    AddToComment(comment, text.substr(b + ub.size(), e - b - ub.size()));
    b = e + ue.size();
  }
}

}  // namespace

// Unlike a load, this also clears the section, KindCode and the options that LoadReplaceFilter
// carries over.
void ResetReplaceFilterState() { filter = TReplaceFilter(); }

TReplaceFilter& ReplaceFilter() { return filter; }

bool ParseReplaceFilterLine(const std::string& line) {
  TReplaceFilter& f = filter;
  const std::string upper = UpperCaseAscii(line);
  // A section name counts anywhere in the line and in any case, and such a line is not an entry
  // itself.
  for (std::uint8_t s = 0; s < 6; ++s)
    if (upper.find(kSectionNames[s]) != std::string::npos) {
      f.Section = s;
      return true;
    }
  switch (f.Section) {
    case TReplaceFilter::Include: {
      // An include entry is the first word of its line, while an exclude entry is the whole line
      // with its spaces.
      const std::string word = Words(line, 1)[0];
      if (word.empty()) return true;
      if (!Room(f.IncludeList.size())) return false;
      f.IncludeList.push_back(word);
      return true;
    }
    case TReplaceFilter::Exclude:
      if (line.empty()) return true;
      if (!Room(f.ExcludeList.size())) return false;
      f.ExcludeList.push_back(line);
      return true;
    case TReplaceFilter::Delimiters: {
      const auto w = Words(line, 3);
      // Both markers are required. They do not go through FilterWord, so "#13" is taken literally
      // as a marker.
      if (w[0].empty() || w[1].empty()) return true;
      if (!Room(f.DelimiterList.size())) return false;
      f.DelimiterList.push_back({w[0], w[1], UpperCaseAscii(w[2]) == "COMMENT"});
      return true;
    }
    case TReplaceFilter::Options:
      try {
        // One line sets one option: the first of this list that occurs anywhere in it, because the
        // loop breaks at the first hit.
        for (const char* option : {"FULL", "SLIM", "RESET", "ORDATA", "NO-WAV", "NO-BMP", "REVERSE", "KEEP-NULL"}) {
          if (upper.find(option) == std::string::npos) continue;
          const std::string o = option;
          if (o == "FULL") f.Slim = false;
          else if (o == "SLIM") f.Slim = true;
          else if (o == "RESET") f.Reset = true;
          else if (o == "ORDATA") f.OrData = true;
          else if (o == "NO-WAV") f.NoWav = true;
          else if (o == "NO-BMP") f.NoBmp = true;
          else if (o == "REVERSE") f.Reverse = true;
          else f.KeepNull = true;
          break;
        }
      } catch (const std::exception&) {
        ShowError("Error processing OPTIONS section of the filter");
      }
      return true;
    case TReplaceFilter::Replace:
    case TReplaceFilter::Cut: {
      const bool cut = f.Section == TReplaceFilter::Cut;
      const auto w = Words(line, 2);
      if (w[0].empty()) return true;
      // A full list ends the reading, except among the cuts.
      if (!Room(f.ReplaceList.size())) return cut;
      TReplaceFilter::TReplacement r;
      r.Find = FilterWord(w[0]);
      // The second word of a cut is just the COMMENT flag, so its Replacement stays empty and the
      // text found is removed.
      if (cut)
        r.Comment = UpperCaseAscii(w[1]) == "COMMENT";
      else
        r.Replacement = FilterWord(w[1]);
      if (!cut)
        for (std::size_t i = 0; i < f.ReplaceList.size(); ++i) {
          // Entries run in list order, so "a b" followed by "b c" turns a into b and then into c.
          // The new entry is added all the same; the numbers shown are places in ReplaceList from
          // 1, cuts included.
          const auto& earlier = f.ReplaceList[i];
          if (!earlier.Replacement.empty() && earlier.Replacement == r.Find) {
            ShowInformation("Warning! Futile conversion\r\n" + earlier.Find + "->" + earlier.Replacement + "->" +
                            r.Replacement + "\r\n" + "Lines: " + std::to_string(i + 1) + " and " +
                            std::to_string(f.ReplaceList.size() + 1));
            break;
          }
        }
      f.ReplaceList.push_back(r);
      return true;
    }
    default:
      return true;
  }
}

std::function<bool()> ChooseExportFilterHook;

bool LoadReplaceFilter(const std::string& name) {
  TReplaceFilter& f = filter;
  std::string fileName = name;
  std::error_code ec;
  // Without the hook a bad name goes on to the read below and fails there with its message.
  if ((fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) && ChooseExportFilterHook) {
    // Declining leaves the lists untouched, as they are emptied further down.
    if (!ChooseExportFilterHook()) return false;
    // The hook returns no name: its choice is read back from the collection's default filter path.
    if (CollectionExists()) fileName = TheCollection().ReplaceFilterPath;
  }
  f.IncludeList.clear();
  f.ExcludeList.clear();
  f.DelimiterList.clear();
  f.ReplaceList.clear();
  f.OrData = f.Reverse = f.KeepNull = false;
  // Entries before the first section line belong to the first section, whatever the last file left.
  f.Section = TReplaceFilter::Include;
  try {
    // A filter from elsewhere costs what it stores: one stating far more, or over the text limit, is refused.
    std::string bytes, why;
    // Thrown to the handler below, so that an empty name is reported and flagged like an
    // unreadable file.
    if (fileName.empty()) throw std::runtime_error("The file cannot be read");
    if (!ReadTextFileWithin(fileName, bytes, why)) throw std::runtime_error(why);
    TBytesInput in(bytes);
    const int encoding = DetectTextEncoding(fileName);
    std::int64_t counter = 0;
    std::string line;
    while (in.peek() != std::char_traits<char>::eof()) {
      ReadEncodedLine(in, encoding, counter, line);
      // A full list stops the reading, but the entries read so far stand and the load still counts
      // as done.
      if (!ParseReplaceFilterLine(line)) break;
    }
    // A reversed cut has no text to find left, so it cuts nothing.
    if (f.Reverse)
      for (auto& r : f.ReplaceList) {
        // Swapping waits until the whole file is read, so REVERSE works wherever it stands. The
        // new find text is limited to 20, counted on decoded text rather than on UTF-8 bytes.
        std::string find = r.Replacement;
        find = text_utf8::Encode(text_utf8::Decode(find).substr(0, 20));
        r.Replacement = r.Find;
        r.Find = find;
      }
    if (CollectionExists()) TheCollection().ReplaceFilterLoaded = true;
    return true;
  } catch (const std::exception& e) {
    // The lists were emptied: nothing is filtered until a filter loads.
    if (CollectionExists()) TheCollection().ReplaceFilterLoaded = false;
    ShowErrorWithException("Cannot load filter\r\n" + fileName, &e);
    return false;
  }
}

bool ApplyReplaceFilter(std::string& text, bool cutToEnd, std::string& comment) {
  const std::string original = text;
  try {
    bool cut = false;
    // Delimiter rules run in list order before the replacements. A COMMENT rule sees what earlier
    // cuts left, and collecting alone does not count as a change. The cut is called ahead of "||
    // cut" so that an earlier hit cannot skip it.
    for (const auto& d : filter.DelimiterList) {
      if (d.Comment)
        CollectTaggedText(text, d.Begin, d.End, comment);
      else
        cut = CutTaggedText(text, d.Begin, d.End, cutToEnd) || cut;
    }
    if (cut) TrimFilteredEnds(text);
    bool replaced = false;
    for (const auto& r : filter.ReplaceList) {
      // An empty find text would match at every position; reversed cuts end up here.
      if (r.Find.empty()) continue;
      bool found = false;
      // Going on behind the replacement lets "a" -> "aa" finish: "ba" becomes "baa". This search
      // is case sensitive, unlike the one for delimiters.
      for (std::size_t at = text.find(r.Find); at != std::string::npos;
           at = text.find(r.Find, at + r.Replacement.size())) {
        text.replace(at, r.Find.size(), r.Replacement);
        found = true;
      }
      // Noted once per entry, however often its text was found.
      if (found && r.Comment) AddToComment(comment, r.Find);
      replaced = replaced || found;
    }
    if (replaced) TrimFilteredEnds(text);
    return cut || replaced;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering " + original, &e);
    // Rules that ran before the failure have already changed the text, and the caller learns of
    // it.
    return text != original;
  }
}

bool ReplaceFilterString(std::string& text, bool cutToEnd, std::int32_t& count) {
  try {
    // Kept because the filter works in place and both the progress box and the log need the text
    // as it was.
    const std::string old = text;
    std::string comment;
    if (!ApplyReplaceFilter(text, cutToEnd, comment)) return false;
    if (CurrentProgressBox) CurrentProgressBox->ShowMessage(old);
    LogInformation("Replacing: " + old + "\r\n" + "   with: " + text);
    ++count;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering string: " + text, &e);
    return false;
  }
}

void ReplaceFilterStrings(std::vector<std::string>& list, bool cutToEnd, std::int32_t& count) {
  for (std::string& s : list) ReplaceFilterString(s, cutToEnd, count);
}

bool PrepareExportFilter(bool filterLeftOut) {
  TReplaceFilter& f = filter;
  // Emptied before any question, so that leaving the filter out succeeds with rules that change
  // nothing, and a cancel does not leave the previous filter at work.
  f.DelimiterList.clear();
  f.ReplaceList.clear();
  f.IncludeList.clear();
  f.ExcludeList.clear();
  if (CollectionExists()) TheCollection().ReplaceFilterLoaded = false;
  if (filterLeftOut) return true;
  std::string name = CollectionExists() ? TheCollection().ReplaceFilterPath : std::string();
  if (!name.empty()) {
    const int answer = AskYesNoCancel("Use the default filter\r\n" + name);
    if (answer == mrCancel) return false;
    // An empty name makes LoadReplaceFilter turn to ChooseExportFilterHook.
    if (answer == mrNo) name.clear();
  }
  return LoadReplaceFilter(name);
}

// Question-and-answer text import.
#include "exchange/qa_import.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "exchange/element_text_import.h"
#include "exchange/import_failures.h"
#include "exchange/import_files.h"
#include "exchange/run_scopes.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "foundation/text_files.h"
#include "foundation/text_utf8.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

// A view into the line: most lines are looked at and dropped, and a kept text is copied once.
std::string_view Trim(std::string_view s) {
  const auto skip = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\x02' || c == '\t'; };
  std::size_t b = 0, e = s.size();
  while (b < e && skip(s[b])) ++b;
  while (e > b && skip(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void Join(std::string& to, std::string_view text) {
  if (!to.empty()) to += "\r\n";
  to += text;
}

// "Lines skipped: 3 (lines 1, 4, 9)": the count and the first numbers; empty when none was skipped.
std::string SkippedLinesText(const std::vector<int>& skippedLines) {
  if (skippedLines.empty()) return {};
  constexpr std::size_t kShown = 10;
  std::string text = "Lines skipped: " + std::to_string(skippedLines.size()) +
                     (skippedLines.size() == 1 ? " (line " : " (lines ");
  for (std::size_t i = 0; i < skippedLines.size() && i < kShown; ++i)
    text += (i ? ", " : "") + std::to_string(skippedLines[i]);
  return text + (skippedLines.size() > kShown ? ", ...)" : ")");
}

// The lines the question-and-answer export writes around its items: the rule after each item ("<hr>"),
// a branch title ("T: ") and an element number ("E: 12"). They hold no item text and are no fault.
bool IsExportFrameLine(std::string_view trimmed) {
  if (SameText(trimmed, "<hr>") || StartsWithNoCase(trimmed, "T: ")) return true;
  if (!StartsWithNoCase(trimmed, "E: ") || trimmed.size() == 3) return false;
  return std::all_of(trimmed.begin() + 3, trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A question that the HTML reading would give back as it is: no markup, entity or line break, and no
// blank at an end or next to another (those are folded). Most imported questions are such, and need
// no reading.
bool IsPlainTitle(std::string_view q) {
  if (q.find("zzzapersandzzz") != std::string_view::npos) return false;  // the entity decoding's own mark
  for (std::size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    if (c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\xFF') return false;
    if (c == ' ' && (i == 0 || i + 1 == q.size() || q[i + 1] == ' ')) return false;
  }
  return true;
}

}  // namespace

std::vector<TItemTexts> ParseQAText(const std::vector<std::string>& lines, std::vector<int>* skippedLines) {
  std::vector<TItemTexts> items;
  std::vector<int> skipped;
  TItemTexts texts;
  std::string correct;
  std::vector<std::string> choices(6);
  bool pending = false;
  int lastKind = 0;  // 1 question, 2 answer, 3 + n numbered answer n
  std::vector<int> itemLines;  // lines of the item being read that are not skipped already
  const auto reset = [&]() {
    texts = TItemTexts();
    correct.clear();
    for (auto& c : choices) c.clear();
    pending = false;
    lastKind = 0;
    itemLines.clear();
  };
  const auto flush = [&]() {
    // An answer with no question would make an item that cannot be asked.
    if (texts.Question.empty()) {
      skipped.insert(skipped.end(), itemLines.begin(), itemLines.end());
      reset();
      return;
    }
    // The texts are moved: reset() empties them next.
    TItemTexts item;
    item.Question = std::move(texts.Question);
    std::size_t k = 1;
    for (std::string& c : choices)
      if (!c.empty() && c != correct && k < item.Answers.size()) item.Answers[k++] = std::move(c);
    item.Answers[0] = std::move(correct);
    CompactItemTexts(item);
    items.push_back(std::move(item));
    reset();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    const int number = int(i) + 1;
    const std::string_view trimmed = Trim(raw);
    if (trimmed.empty() || IsExportFrameLine(trimmed)) continue;
    // The prefixes are counted in characters: a letter beyond ASCII is never cut in two.
    std::size_t after[3] = {0, 0, 0};
    char32_t head[3] = {0, 0, 0};
    for (std::size_t c = 0, at = 0; c < 3 && at < raw.size(); ++c) {
      head[c] = text_utf8::DecodeAt(raw, at);
      after[c] = at;
    }
    for (std::size_t c = 1; c < 3; ++c)
      if (after[c] == 0) after[c] = raw.size();
    const char32_t first = head[0];
    if ((first == 'Q' || first == 'q') && (head[1] == ':' || head[2] == ':')) {
      if (pending) flush();
      const std::string_view text = Trim(std::string_view(raw).substr(after[1]));
      if (text.empty()) {
        skipped.push_back(number);
        continue;
      }
      if (lastKind == 1) Join(texts.Question, text); else texts.Question.assign(text);
      lastKind = 1;
      itemLines.push_back(number);
    } else if (first == 'A' || first == 'a') {
      pending = true;
      const std::string_view text = Trim(std::string_view(raw).substr(after[2]));
      const char32_t second = head[1];
      std::string* to = nullptr;
      int kind = 0;
      if (second == ':') {
        to = &correct;
        kind = 2;
      } else if (second >= '1' && second <= '6') {
        to = &choices[std::size_t(second - '1')];
        kind = 3 + int(second - '1');
      }
      // A line that stores no text is told as skipped; it still makes the item pending.
      if (!to || text.empty()) {
        skipped.push_back(number);
      } else {
        if (lastKind == kind) Join(*to, text); else to->assign(text);
        itemLines.push_back(number);
      }
      lastKind = kind;
    } else {
      skipped.push_back(number);
      // A stray line after an answer ends the item: an answer line after it belongs to no question and
      // must not join this item's answer.
      if (pending && lastKind >= 2) flush();
    }
  }
  if (pending) flush();
  // A question never answered is not imported.
  skipped.insert(skipped.end(), itemLines.begin(), itemLines.end());
  std::sort(skipped.begin(), skipped.end());
  if (skippedLines) *skippedLines = std::move(skipped);
  return items;
}

bool ReadQAFile(const std::string& fileName, bool decodeUTF8, std::vector<std::string>& lines, std::string& error) {
  lines.clear();
  std::string bytes;
  if (!ReadWholeImportFile(fileName, bytes, error)) return false;
  int encoding = teAnsi;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    encoding = teUtf8;
  else if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE)
    encoding = teUtf16LE;
  else if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF)
    encoding = teUtf16BE;
  if (encoding == teAnsi && bytes.find('\0') != std::string::npos) {
    error = "This is not a text file";
    return false;
  }
  // Without decoding, a file that is not UTF-8 as a whole is read in the Windows code page.
  const bool legacy = encoding == teAnsi && !decodeUTF8 && !IsValidUtf8(bytes);
  // Lines of one-byte encodings are cut from the bytes in memory; UTF-16 goes through the stream.
  const bool wide = encoding == teUtf16LE || encoding == teUtf16BE;
  std::istringstream in(wide ? bytes : std::string());
  std::int64_t counter = 0;
  const std::int64_t size = std::int64_t(bytes.size());
  std::string line;
  while (counter < size) {
    const std::int64_t before = counter;
    if (wide) ReadEncodedLine(in, encoding, counter, line);
    else ReadEncodedLine(std::string_view(bytes), encoding, counter, line);
    if (counter == before) break;
    // A line that is not UTF-8 was written in the Windows code page.
    if (encoding == teAnsi && (legacy || !IsValidUtf8(line))) line = ConvertFromCodePage(line, 1252);
    lines.push_back(std::move(line));
  }
  return true;
}

int ImportQAText(const std::string& fileName, bool decodeUTF8) {
  if (!CollectionIsOpen()) return 0;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Importing needs full access to the collection");
    return 0;
  }
  TDatabase& db = TheCollection();
  std::vector<std::string> lines;
  std::string error;
  if (!ReadQAFile(fileName, decodeUTF8, lines, error)) {
    ShowError("Error importing Q&A texts\r\nFile: " + fileName + "\r\n" + error + "\r\nThe collection was not changed");
    return 0;
  }
  std::vector<int> skipped;
  const std::vector<TItemTexts> items = ParseQAText(lines, &skipped);
  TProgressBox box;
  int added = 0;
  bool cancelled = false;
  // A write that fails (a full disk) stops the import at once and is told in one message below.
  TImportFailures failures(db);
  try {
    box.Start("Importing " + fileName, std::int64_t(items.size()));
    TCategoryRecord hook;
    std::int32_t position = CollectionSettings.CurrentCategory;
    if (db.CategoryRegistry && position > 0) GetCategory(*db.CategoryRegistry, position, hook);
    if (!db.ElementExists(hook.Hook) || db.IsDeleted(hook.Hook)) hook.Root = hook.Hook = 1;
    hook.Root = hook.Hook;
    const TExchangeRunScopes run(db);
    // The import deletes nothing: a category found sound stays so for the next item.
    std::optional<TCategoryRecord> verified;
    {
      TBulkAddScope bulk(db);
      for (const TItemTexts& item : items) {
        if (box.Break()) {
          cancelled = true;
          break;
        }
        const std::int32_t n = db.AddQAItem(hook, item, &verified);
        if (n > 0) {
          ++added;
          // The question names the item in the contents and browsers.
          // The question is read as HTML: the title is its text, never its markup or entities.
          if (!item.Question.empty() && IsPlainTitle(item.Question)) {
            db.SetElementTitle(n, item.Question);
          } else if (!item.Question.empty()) {
            std::string title;
            HTMLToUTF8Text(item.Question, title);
            db.SetElementTitle(n, title.empty() ? item.Question : title);
          }
        }
        if (failures.Failed()) break;
        bulk.ElementDone();
        if (added % 50 == 0) box.ShowDone(added);
      }
    }
    if (!failures.Failed()) db.SaveOutstandingQueues();
  } catch (const std::exception& e) {
    failures.Thrown(e);
  }
  const std::string failure = failures.End();
  // A write the system refused leaves the files as the import's last point did: the items told are those.
  const bool refused = failures.Refused();
  if (refused) {
    // The items among the elements on disk (a full branch grows folders, which are no items).
    const TBulkReadScope pass;
    added = 0;
    for (std::int32_t n = failures.ElementsBefore() + 1; n <= failures.ElementsOnDisk(); ++n)
      if (db.GetElementType(n) != ElementType::Topic) ++added;
  }
  box.Finish();
  // The status bar's counts follow the new items at once.
  ImportNeighbours().RefreshStatistics();
  if (!failure.empty()) {
    ShowError("Error importing Q&A texts\r\n" + failure + "\r\nThe import stopped there\r\nItems added: " +
              std::to_string(added) + "\r\nFile: " + fileName +
              (refused ? kWritesStoppedLine : ""));
    return added;
  }
  const std::string skippedText = SkippedLinesText(skipped);
  ShowInformation(std::string(cancelled ? "Q&A import cancelled" : "Q&A import finished") + "\r\nItems added: " +
                  std::to_string(added) + (skippedText.empty() ? "" : "\r\n" + skippedText) + "\r\nFile: " + fileName);
  return added;
}

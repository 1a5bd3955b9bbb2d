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

// A view into the line: most lines are looked at and dropped, and a kept text is copied once. Only
// blanks, line breaks and the code 2 are trimmed: a tab is kept as part of the text.
std::string_view Trim(std::string_view s) {
  const auto skip = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\x02'; };
  std::size_t b = 0, e = s.size();
  while (b < e && skip(s[b])) ++b;
  while (e > b && skip(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void Join(std::string& to, std::string_view text) {
  if (!to.empty()) to += "\r\n";
  to += text;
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

std::vector<TItemTexts> ParseQAText(const std::vector<std::string>& lines, std::vector<std::size_t>* addedAt) {
  std::vector<TItemTexts> items;
  if (addedAt) addedAt->clear();
  TItemTexts texts;
  std::string correct;
  std::vector<std::string> choices(6);
  bool pending = false;
  int lastKind = 0;  // 1 question, 2 answer, 3 + n numbered answer n, -1 an answer line that stores nothing
  const auto flush = [&](std::size_t at) {
    // The texts are moved: they are emptied next.
    TItemTexts item;
    item.Question = std::move(texts.Question);
    // A numbered choice that repeats the correct answer is left out: kept, the item would offer the right
    // answer twice and count one of the two copies wrong. Each choice goes to its own number; the item's
    // texts are then compacted as every imported item's are.
    for (std::size_t k = 0; k < choices.size() && k + 1 < item.Answers.size(); ++k)
      if (choices[k] != correct) item.Answers[k + 1] = std::move(choices[k]);
    item.Answers[0] = std::move(correct);
    CompactItemTexts(item);
    items.push_back(std::move(item));
    if (addedAt) addedAt->push_back(at);
    texts = TItemTexts();
    correct.clear();
    for (auto& c : choices) c.clear();
    pending = false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    if (Trim(raw).empty()) continue;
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
      if (pending) flush(i);
      const std::string_view text = Trim(std::string_view(raw).substr(after[1]));
      if (lastKind == 1) {
        if (!text.empty()) Join(texts.Question, text);
      } else {
        texts.Question.assign(text);
      }
      lastKind = 1;
    } else if (first == 'A' || first == 'a') {
      pending = true;
      const std::string_view text = Trim(std::string_view(raw).substr(after[2]));
      const char32_t second = head[1];
      std::string* to = nullptr;
      int kind = -1;
      if (second == ':') {
        to = &correct;
        kind = 2;
      } else if (second >= '1' && second <= '6') {
        to = &choices[std::size_t(second - '1')];
        kind = 3 + int(second - '1');
      }
      if (to) {
        if (lastKind == kind) Join(*to, text); else to->assign(text);
      }
      lastKind = kind;
    }
    // Any other line is no part of the format: it is passed over.
  }
  if (pending) flush(lines.size());
  return items;
}

bool ReadQAFile(const std::string& fileName, bool decodeUTF8, std::vector<std::string>& lines, std::string& error,
                std::vector<std::int64_t>* lineBytes, std::int64_t* fileSize) {
  lines.clear();
  if (lineBytes) lineBytes->clear();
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
  if (fileSize) *fileSize = size;
  std::string line;
  while (counter < size) {
    const std::int64_t before = counter;
    if (wide) ReadEncodedLine(in, encoding, counter, line);
    else ReadEncodedLine(std::string_view(bytes), encoding, counter, line);
    if (counter == before) break;
    if (lineBytes) lineBytes->push_back(counter - before);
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
  std::vector<std::int64_t> lineBytes;
  std::int64_t size = 0;
  std::string error;
  if (!ReadQAFile(fileName, decodeUTF8, lines, error, &lineBytes, &size)) {
    ShowError("Error importing Q&A texts\r\nFile: " + fileName + "\r\n" + error + "\r\nThe collection was not changed");
    return 0;
  }
  std::vector<std::size_t> addedAt;
  const std::vector<TItemTexts> items = ParseQAText(lines, &addedAt);
  TProgressBox box;
  int added = 0;
  // A write that fails (a full disk) stops the import at once and is told in one message below.
  TImportFailures failures(db);
  try {
    box.Start("Importing " + fileName, size);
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
      std::int64_t done = 0;
      std::size_t next = 0;  // the next line to go through
      bool cancelled = false;
      for (std::size_t k = 0; k < items.size() && !cancelled; ++k) {
        // The lines up to the one that completes the item (the end of the file for the last) go by in the
        // box first; a cancel seen among them leaves the item out.
        const std::size_t upTo = addedAt[k];
        for (; next < lines.size() && next <= upTo; ++next) {
          if (Trim(lines[next]).empty()) continue;
          done += lineBytes[next];
          if (done < size) {
            const int refreshes = box.Refreshes();
            box.ShowDone(done);
            // The line is shown with the bar, not between its refreshes.
            if (box.Refreshes() != refreshes) box.ShowMessage(lines[next]);
          }
          if (box.Break()) {
            cancelled = true;
            break;
          }
        }
        if (cancelled) break;
        const TItemTexts& item = items[k];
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
  if (!failure.empty())
    ShowError("Error importing Q&A texts\r\n" + failure + "\r\nThe import stopped there\r\nItems added: " +
              std::to_string(added) + "\r\nFile: " + fileName + (refused ? kWritesStoppedLine : ""));
  return added;
}

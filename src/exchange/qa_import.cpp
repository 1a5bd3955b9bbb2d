// Question-and-answer text import.
#include "exchange/qa_import.h"

#include <fstream>
#include <sstream>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "exchange/element_text_import.h"
#include "exchange/import_files.h"
#include "exchange/run_scopes.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "platform/codepage.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

std::string Trim(const std::string& s) {
  const auto skip = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\x02' || c == '\t'; };
  std::size_t b = 0, e = s.size();
  while (b < e && skip(s[b])) ++b;
  while (e > b && skip(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void Join(std::string& to, const std::string& text) {
  if (!to.empty()) to += "\r\n";
  to += text;
}

}  // namespace

std::vector<TItemTexts> ParseQAText(const std::vector<std::string>& lines) {
  std::vector<TItemTexts> items;
  TItemTexts texts;
  std::string correct;
  std::vector<std::string> choices(6);
  bool pending = false;
  int lastKind = 0;  // 1 question, 2 answer, 3 + n numbered answer n
  const auto flush = [&]() {
    TItemTexts item;
    item.Question = texts.Question;
    std::size_t k = 0;
    item.Answers[k++] = correct;
    for (const std::string& c : choices)
      if (!c.empty() && c != correct && k < item.Answers.size()) item.Answers[k++] = c;
    CompactItemTexts(item);
    items.push_back(item);
    texts = TItemTexts();
    correct.clear();
    for (auto& c : choices) c.clear();
    pending = false;
    lastKind = 0;
  };
  for (const std::string& raw : lines) {
    if (Trim(raw).empty()) continue;
    const char first = raw[0];
    if ((first == 'Q' || first == 'q') && ((raw.size() > 1 && raw[1] == ':') || (raw.size() > 2 && raw[2] == ':'))) {
      if (pending) flush();
      const std::string text = Trim(raw.substr(2));
      if (lastKind == 1) Join(texts.Question, text); else texts.Question = text;
      lastKind = 1;
    } else if (first == 'A' || first == 'a') {
      pending = true;
      const std::string text = raw.size() > 3 ? Trim(raw.substr(3)) : std::string();
      const char second = raw.size() > 1 ? raw[1] : '\0';
      if (second == ':') {
        if (lastKind == 2) Join(correct, text); else correct = text;
        lastKind = 2;
      } else if (second >= '1' && second <= '6') {
        const int n = second - '1';
        if (lastKind == 3 + n) Join(choices[std::size_t(n)], text); else choices[std::size_t(n)] = text;
        lastKind = 3 + n;
      } else {
        lastKind = 0;
      }
    }
  }
  if (pending) flush();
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
  std::istringstream in(bytes);
  std::int64_t counter = 0;
  const std::int64_t size = std::int64_t(bytes.size());
  std::string line;
  while (counter < size) {
    const std::int64_t before = counter;
    ReadEncodedLine(in, encoding, counter, line);
    if (counter == before) break;
    // A line that is not UTF-8 was written in the Windows code page.
    if (encoding == teAnsi && (legacy || !IsValidUtf8(line))) line = ConvertFromCodePage(line, 1252);
    lines.push_back(line);
  }
  return true;
}

int ImportQAText(const std::string& fileName, bool decodeUTF8) {
  if (!Database || !Database->IsOpen) return 0;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Importing needs full access to the collection");
    return 0;
  }
  TDatabase& db = *Database;
  std::vector<std::string> lines;
  std::string error;
  if (!ReadQAFile(fileName, decodeUTF8, lines, error)) {
    ShowError("Error importing Q&A texts\r\nFile: " + fileName + "\r\n" + error + "\r\nThe collection was not changed");
    return 0;
  }
  const std::vector<TItemTexts> items = ParseQAText(lines);
  TProgressBox box;
  int added = 0;
  bool cancelled = false;
  std::string failure;
  {
    // A write that fails (a full disk) stops the import at once and is told in one message below.
    TFailureScope failures(TFailureScope::Hold);
    try {
      box.Start("Importing " + fileName, std::int64_t(items.size()));
      TCategoryRecord hook;
      std::int32_t position = CollectionSettings.CurrentCategory;
      if (db.CategoryRegistry && position > 0) GetCategory(*db.CategoryRegistry, position, hook);
      if (!db.ElementExists(hook.Hook) || db.IsDeleted(hook.Hook)) hook.Root = hook.Hook = 1;
      hook.Root = hook.Hook;
      const TExchangeRunScopes run(db);
      {
        TBulkAddScope bulk(db);
        for (const TItemTexts& item : items) {
          if (box.Break()) {
            cancelled = true;
            break;
          }
          const std::int32_t n = db.AddQAItem(hook, item);
          if (n > 0) {
            ++added;
            // The question names the item in the contents and browsers.
            if (!item.Question.empty()) db.SetElementTitle(n, item.Question);
          }
          if (failures.Failed()) break;
          bulk.ElementDone();
          if (added % 50 == 0) box.ShowDone(added);
        }
      }
      if (!failures.Failed()) db.SaveOutstandingQueues();
    } catch (const std::exception& e) {
      if (!failures.Failed()) failure = e.what();
    }
    if (failures.Failed()) failure = failures.FirstError();
  }
  box.Finish();
  // The status bar's counts follow the new items at once.
  ImportNeighbours().RefreshStatistics();
  if (!failure.empty()) {
    ShowError("Error importing Q&A texts\r\n" + failure + "\r\nThe import stopped there\r\nItems added: " +
              std::to_string(added) + "\r\nFile: " + fileName);
    return added;
  }
  ShowInformation(std::string(cancelled ? "Q&A import cancelled" : "Q&A import finished") + "\r\nItems added: " +
                  std::to_string(added) + "\r\nFile: " + fileName);
  return added;
}

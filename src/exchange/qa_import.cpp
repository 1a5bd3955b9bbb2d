// Question-and-answer text import.
#include "exchange/qa_import.h"

#include <fstream>
#include <sstream>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "exchange/import_files.h"
#include "exchange/run_scopes.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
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
  std::string text;
  if (bytes.size() >= 2 && (std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE)) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    text = Utf16ToUtf8(units);
  } else if (bytes.size() >= 2 && (std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF)) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(char16_t((std::uint8_t(bytes[i]) << 8) | std::uint8_t(bytes[i + 1])));
    text = Utf16ToUtf8(units);
  } else {
    if (bytes.find('\0') != std::string::npos) {
      error = "This is not a text file";
      return false;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      text = bytes.substr(3);
    } else if (decodeUTF8 || IsValidUtf8(bytes)) {
      text = bytes;
    } else {
      text = ConvertFromCodePage(bytes, 1252);
    }
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    at = end + 1;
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
        if (box.Break()) break;
        if (db.AddQAItem(hook, item) > 0) ++added;
        bulk.ElementDone();
        if (added % 50 == 0) box.ShowDone(added);
      }
    }
    db.SaveOutstandingQueues();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing Q&A texts", &e);
  }
  box.Finish();
  return added;
}

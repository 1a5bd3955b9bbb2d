// TComponentData: the words of an element rather than its layout: the question and the answer, all
// its texts, their size, the component that carries the title, and one component's text to show or
// replace, all through the text registry.
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "components/texts_export.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"

namespace {

bool IsTextBearing(std::uint8_t t) { return IsTextType(t) || t == ctSound; }

// The first `count` characters of a UTF-8 text.
std::string FirstChars(const std::string& s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < count && i < s.size(); ++k) text_utf8::DecodeAt(s, i);
  return s.substr(0, i);
}

TRegistry* TextRegistryOf(TDatabase* db) {
  if (!db || !db->TextRegistry) throw std::logic_error("No text registry");
  return db->TextRegistry.get();
}

// The whole HTML document of a member kept as a file of the filespace.
std::string HTMLDocumentOf(TRegistry& texts, std::int32_t member) { return texts.ReadHTMLPage(member); }

// A text as the collection shows it: through the replace filter while one is loaded.
void FilterLoadedText(TDatabase* db, std::string& text) {
  if (db && db->ReplaceFilterLoaded) ReplaceFilterString(text, true, db->ReplaceFilterCount);
}

}  // namespace

void TComponentData::GetComponentText(int n, std::string& text) {
  text.clear();
  if (n == 0) return;
  try {
    const std::int32_t member = GetTextItem(n);
    if (member == 0) return;
    std::int32_t p = member;
    TextRegistryOf(Database)->GetMemberText(p, text);
    if (p != member && p > 0) SetTextItem(n, p, false);  // forwarded: the component follows
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get text for " + ComponentName(n), &e);
  }
}

void TComponentData::SetComponentText(int n, const std::string& text) {
  TRegistry& texts = *TextRegistryOf(Database);
  // The lexicon follows every text added or dropped: both stay open for the whole change.
  auto* linked = dynamic_cast<TTextRegistry*>(&texts);
  TRegistry* lexicon = linked ? linked->Lexicon : nullptr;
  std::optional<TFilesScope> words;
  if (lexicon) words.emplace(*lexicon);
  TFilesScope files(texts);
  // A page goes into an HTML member of its own words; plain texts stay texts.
  const std::int32_t member =
      GetComponentType(n) == ctHTML && HasHTMLMarkup(text) ? texts.AddHTMLText(text) : texts.AddText(text);
  SetTextItem(n, member, false);
}

void TComponentData::GetComponentPlainText(int n, std::string& text) {
  text.clear();
  try {
    GetComponentText(n, text);
    if (n < 1 || n > ComponentNo) return;  // no component: said once while its text was read
    const std::int32_t member = GetTextItem(n);
    if (member > 0 && TextRegistryOf(Database)->GetMemberFormat(member) == tfHTML) {
      std::string rest;
      RemoveReference(HTMLDocumentOf(*Database->TextRegistry, member), rest);
      HTMLToAnsiText(rest, text);
    }
    FilterLoadedText(Database, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering texts", &e);
  }
}

void TComponentData::GetComponentHTML(int n, std::string& text) {
  GetComponentText(n, text);
  if (n < 1 || n > ComponentNo) return;  // no component: said once while its text was read
  FilterLoadedText(Database, text);
  const std::int32_t member = GetTextItem(n);
  // A page whose file is gone shows the member's text rather than nothing. The page passes the loaded
  // filter too: an export that applies it would otherwise count changes its file does not have.
  if (member > 0 && TextRegistryOf(Database)->GetMemberFormat(member) == tfHTML)
    if (std::string page = HTMLDocumentOf(*Database->TextRegistry, member); !page.empty()) {
      text = std::move(page);
      FilterLoadedText(Database, text);
    }
}

void QuestionAndAnswerComponents(const TComponentData& set, int& q, int& a) {
  q = a = 0;
  for (int n = 1; n <= set.ComponentNo && (q == 0 || a == 0); ++n) {
    const std::uint8_t t = set.GetComponentType(n);
    if (q == 0 && (t == ctText || t == ctRTF || t == ctHTML) && set.IsQuestionComponent(n)) q = n;
    if (a == 0 && ((IsTextType(t) && set.IsAnswerComponent(n)) || t == ctSpell ||
                   (IsTextType(t) && set.GetTestElement(n) == 2)))
      a = n;
  }
}

void TComponentData::ExtractQuestionAndAnswer(std::string& question, std::string& answer, bool html) {
  question.clear();
  answer.clear();
  try {
    int q = 0, a = 0;
    QuestionAndAnswerComponents(*this, q, a);
    const auto take = [&](int n, std::string& out) {
      if (n == 0) return;
      if (!html) {
        GetComponentPlainText(n, out);
        return;
      }
      std::string t;
      GetComponentHTML(n, t);
      // Only a page's text is markup: a Text component shows "git clone <url>" as it stands.
      const std::int32_t member = GetTextItem(n);
      const bool page = GetComponentType(n) == ctHTML ||
                        (member > 0 && TextRegistryOf(Database)->GetMemberFormat(member) == tfHTML);
      if (!page || !HasHTMLMarkup(t)) {
        t = EscapeHTML(t);  // plain text: its characters, not markup
        JoinLines(t, "<br>");
      }
      RemoveReference(t, out);
    };
    take(q, question);
    take(a, answer);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting question and answer", &e);
  }
}

void TComponentData::SetQuestionAndAnswer(const std::string& question, const std::string& answer) {
  try {
    if (ComponentNo == 0) return;
    if (const int q = FirstQuestionText()) SetComponentText(q, question);
    if (const int a = FirstAnswerText()) SetComponentText(a, answer);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting question and answer", &e);
  }
}

int TComponentData::FirstQuestionText() const {
  for (int n = 1; n <= ComponentNo; ++n)
    if (IsTextBearing(GetComponentType(n)) && IsQuestionComponent(n)) return n;
  return 0;
}

int TComponentData::FirstAnswerText() const {
  for (int n = 1; n <= ComponentNo; ++n)
    if (IsTextBearing(GetComponentType(n)) && IsAnswerComponent(n)) return n;
  for (int n = 1; n <= ComponentNo; ++n) {
    const std::uint8_t t = GetComponentType(n);
    if (t == ctSpell || t == ctSound) return n;
  }
  return 0;
}

std::int64_t TComponentData::TotalTextLength() {
  std::int64_t total = 0;
  try {
    for (int n = 1; n <= ComponentNo; ++n) {
      if (!IsTextBearing(GetComponentType(n))) continue;
      std::string t;
      GetComponentText(n, t);
      total += std::int64_t(text_utf8::Length(t));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing the size of component texts", &e);
  }
  return total;
}

void TComponentData::ElementTexts(std::string& text) {
  text.clear();
  try {
    bool first = true;
    for (int n = 1; n <= ComponentNo; ++n) {
      if (!IsTextType(GetComponentType(n))) continue;
      std::string t;
      GetComponentPlainText(n, t);
      if (!first) text += std::string(30, '_') + "\r\n";
      text += t + "\r\n";
      first = false;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting element texts", &e);
  }
}

void TComponentData::GetTexts(std::vector<std::string>& list, bool allTexts, bool html, bool numberLine) {
  list.clear();
  try {
    if (!allTexts) {
      std::string q, a;
      ExtractQuestionAndAnswer(q, a, html);
      if (!q.empty() && !a.empty()) {
        list.push_back("Q: " + q);
        list.push_back("A: " + a);
        if (html) list.push_back("<hr>");
      }
    } else {
      std::string t;
      ElementTexts(t);  // plain already: read as HTML again its lines would run together
      if (!t.empty()) {
        list.push_back(t);
        if (html) list.push_back("<hr>");
      }
    }
    if (numberLine && !list.empty()) list.insert(list.begin(), "E: " + std::to_string(ElementNo));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting components to texts", &e);
  }
}

void TComponentData::ComponentHTML(int n, std::string& text) {
  text.clear();
  try {
    const std::uint8_t t = GetComponentType(n);
    if (t == ctText || t == ctRTF) {
      std::string raw;
      GetComponentText(n, raw);
      raw = EscapeHTML(raw);  // a plain text shown as HTML
      for (char c : raw) {
        if (c == '\n') continue;
        if (c == '\r')
          text += "<br>";
        else
          text += c;
      }
    } else if (t == ctHTML) {
      const std::int32_t member = GetTextItem(n);
      if (member > 0) text = HTMLDocumentOf(*TextRegistryOf(Database), member);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading component texts", &e);
  }
}

void TComponentData::ElementTextsAsHTML(std::string& text) {
  // The caption is a title, not markup.
  text = "<hr><h2>" + EscapeHTML(ElementCaption(ElementNo)) + "</h2>";
  bool appended = false;
  for (int n = 1; n <= ComponentNo; ++n) {
    std::string h;
    ComponentHTML(n, h);
    if (h.empty()) continue;
    ReplaceAll(h, "<hr>", "___________");
    if (appended) text += "<br>______<p>";
    text += h;
    appended = true;
  }
}

int TComponentData::FindTitleComponent() {
  try {
    if (!Database) return 0;
    std::string title;
    Database->GetDisplayTitle(ElementNo, title);
    if (Database->IsAutomaticTitle(ElementNo, title)) {
      const std::size_t colon = title.find(": ");
      if (colon != std::string::npos) title.erase(0, colon + 2);
    }
    const std::string key = FirstChars(title, 55);
    for (int n = 1; n <= ComponentNo; ++n) {
      const std::uint8_t t = GetComponentType(n);
      if (t != ctText && t != ctSound && t != ctRTF && t != ctHTML) continue;
      std::string text;
      GetComponentText(n, text);
      if (text.empty()) continue;
      std::string line;
      ToSingleLineWide(text, line);
      if (FirstChars(line, 55) == key) return n;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot locate the title component", &e);
  }
  return 0;
}

// ---- value readers of the element text ----

namespace {
// "(l,t,w,h)" of plain whole numbers, as the export writes it, read in place; false for any other form.
bool ReadPlainCors(std::string_view text, int (&values)[4]) {
  if (text.size() < 9 || text.front() != '(' || text.back() != ')') return false;
  text = text.substr(1, text.size() - 2);
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = i < 3 ? text.find(',') : text.size();
    if (end == std::string_view::npos) return false;
    long long plain = 0;
    if (end == 0 || end > 10 || !PlainInteger(text.substr(0, end), plain) || plain < INT_MIN || plain > INT_MAX)
      return false;
    values[i] = int(plain);
    text.remove_prefix(i < 3 ? end + 1 : end);
  }
  return true;
}
}  // namespace

void TComponentData::ReadCors(std::string_view text, int& left, int& top, int& width, int& height) {
  try {
    if (text.empty()) throw std::invalid_argument("empty");
    std::string_view rest = text.substr(1);
    std::string token;
    int values[4] = {};
    for (int i = ReadPlainCors(text, values) ? 4 : 0; i < 4; ++i) {
      NextToken(rest, i < 3 ? ',' : ')', token);
      long long plain = 0;
      if (PlainInteger(token, plain) && plain >= INT_MIN && plain <= INT_MAX) {
        values[i] = int(plain);
        continue;
      }
      std::size_t used = 0;
      values[i] = std::stoi(token, &used);
      if (used != token.size()) throw std::invalid_argument(token);
    }
    if (values[3] < -32768 || values[3] > 32767) throw std::out_of_range("height");
    left = values[0];
    top = values[1];
    width = values[2];
    height = values[3];
  } catch (const std::exception&) {
    ShowError("Cannot read coordinates");
    left = 10;
    top = 10;
    width = 300;
    height = 200;
  }
}

namespace {
bool ReadByte(std::string_view text, std::uint8_t& value) {
  long long plain = 0;
  if (PlainInteger(text, plain)) {
    if (plain < 0 || plain > 255) return false;
    value = std::uint8_t(plain);
    return true;
  }
  try {
    std::size_t used = 0;
    const int v = std::stoi(std::string(text), &used);
    if (used != text.size() || v < 0 || v > 255) return false;
    value = std::uint8_t(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

void TComponentData::ReadDisplayAt(std::string_view text, std::uint8_t& value) {
  if (!ReadByte(text, value)) ShowError("Cannot read Display At parameters");
}

void TComponentData::ReadTestElement(std::string_view text, std::uint8_t& value) {
  if (!ReadByte(text, value)) ShowError("Cannot read test element");
}

/*
 * Moves questionnaire answers between memory, one ini section and a mail text. Load fills the
 * field map with each known key and decodes the multi-line ones; Save walks the same map and
 * encodes them again, so both rely on the header's key lists to agree on which values carry line
 * marks. MailBody reads only the copy in memory.
 */
#include "shell/questionnaire.h"

#include "foundation/text_blocks.h"
#include "platform/ini.h"

namespace {

constexpr const char* kLineMark = "\xC2\xA9";  // U+00A9
constexpr const char* kSection = "Q";

bool IsMultiLine(const std::string& key) {
  for (const char* k : QuestionnaireMultiLineKeys)
    if (key == k) return true;
  return false;
}

// Looks the key up with find because the const caller cannot use operator[], which would insert;
// an absent key reads as empty.
std::string Field(const std::map<std::string, std::string>& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

std::string EncodeLines(std::string text) {
  JoinLines(text, kLineMark);
  return text;
}

std::string DecodeLines(const std::string& value) {
  std::string text;
  for (std::size_t i = 0; i < value.size();) {
    // The mark takes two bytes in UTF-8, so it is matched and skipped as a pair. A lone first byte
    // at the end of the value does not match and is copied as it is.
    if (value.compare(i, 2, kLineMark) == 0) {
      text += "\r\n";
      i += 2;
    } else {
      text += value[i++];
    }
  }
  return text;
}

void TQuestionnaire::Load(const TIniFile& ini) {
  Fields.clear();
  for (const char* key : QuestionnaireSingleLineKeys) Fields[key] = ini.ReadString(kSection, key, "");
  for (const char* key : QuestionnaireMultiLineKeys) Fields[key] = DecodeLines(ini.ReadString(kSection, key, ""));
  // Spaces around the value and around each token make only whole tokens match: "K1 K3" becomes "
  // K1 K3 " and sets entries 0 and 2, while "K12" would not count as "K1".
  const std::string versions = " " + ini.ReadString(kSection, "Version", "") + " ";
  for (std::size_t i = 0; i < Versions.size(); ++i)
    Versions[i] = versions.find(std::string(" ") + VersionTokens[i] + " ") != std::string::npos;
  Method = ini.ReadString(kSection, "Method", "");
  Software = ini.ReadString(kSection, "Software", "");
}

void TQuestionnaire::Save(TIniFile& ini) const {
  ini.BeginUpdate();
  for (const auto& [key, text] : Fields)
    if (!text.empty()) ini.WriteString(kSection, key, IsMultiLine(key) ? EncodeLines(text) : text);
  std::string versions;
  for (std::size_t i = 0; i < Versions.size(); ++i)
    if (Versions[i]) versions += std::string(" ") + VersionTokens[i];
  // Written even when no box is ticked, so an empty choice replaces a stored list.
  ini.WriteString(kSection, "Version", versions);
  if (!Method.empty()) ini.WriteString(kSection, "Method", Method);
  if (!Software.empty()) ini.WriteString(kSection, "Software", Software);
  ini.EndUpdate();
}

std::string TQuestionnaire::MailBody() const {
  std::string body;
  const auto add = [&](const char* heading, const std::string& text) {
    if (text.empty()) return;
    body += std::string(heading) + "\r\n" + text + "\r\n";
  };
  add("________COUNTRY:", Field(Fields, "Country"));
  add("________OCCUPATION:", Field(Fields, "Occupation"));
  add("________EDUCATION:", Field(Fields, "Education"));
  add("________AGE:", Field(Fields, "Age"));
  add("________LEARN-SOURCE:", Field(Fields, "Source"));
  std::string versions;
  for (std::size_t i = 0; i < Versions.size(); ++i)
    if (Versions[i]) versions += std::string(" ") + VersionTokens[i];
  // The answers on use, time and both grades go into the mail only when at least one version is
  // ticked; otherwise they are left out even if filled in.
  if (!versions.empty()) {
    add("________VERSION:", versions);
    add("________USE:", Field(Fields, "Use"));
    add("________TIME:", Field(Fields, "Time"));
    add("________MEMORIZED:", Field(Fields, "Memorized"));
    add("________METHOD GRADE:", Method);
    add("________PROGRAM GRADE:", Software);
  }
  add("________LIKE:", Field(Fields, "Like"));
  add("________DISLIKE:", Field(Fields, "Dislike"));
  add("________IMPROVEMENTS:", Field(Fields, "Improvements"));
  add("________HELP:", Field(Fields, "Help"));
  add("________WEBSITE:", Field(Fields, "Incremental reading"));
  return body;
}

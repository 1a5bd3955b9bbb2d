/*
 * Turns an answered question into up to three outputs: an entry appended to an HTML file, a wiki
 * page of its own and a reply mail. SendFAQAnswer drives it: it fills in a missing name and date,
 * looks up the country, composes the mail text and runs the same answer through the chosen
 * templates. The country it passes on already ends with ", ", which FAQMailBody and the HTML form
 * of FillFAQTemplate count on. An error caught in AppendHTMLFAQ or WriteWikiFAQ is reported and
 * does not stop the mail.
 */
#include "shell/faq.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "collection/database.h"
#include "collection/settings.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/mail.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/references.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

// CountryOfAddress searches this as plain text: a domain is in lower case, has a space before its
// dot unless it comes first, and its description must not contain a closing parenthesis.
const char* const CountryTable =
    ".pl (Poland) .edu (USA Educational) .au (Australia) .ca (Canada) .uk (United Kingdom) .de (Germany) "
    ".cz (Czech Republic) .be (Belgium) .nl (Netherlands) .jp (Japan) .fr (France) .br (Brazil) .it (Italy) "
    ".at (Austria) .nz (New Zealand) .sg (Singapore) .ch (Switzerland) .my (Malaysia) .no (Norway) "
    ".ru (Russian Federation) .za (South Africa) .fi (Finland) .org (Non-Profit Organisation) .dk (Denmark) "
    ".se (Sweden) .il (Israel) .us (United States) .es (Spain) .arpa (Old style Arpanet) .mil (USA Military) "
    ".hu (Hungary) .mx (Mexico) .hr (Croatia) .ar (Argentina) .gr (Greece) .ro (Romania) .ua (Ukraine) "
    ".th (Thailand) .tw (Taiwan) .gov (USA Government) .hk (Hong Kong) .pt (Portugal) .sk (Slovakia) "
    ".is (Iceland) .ie (Ireland) .sa (Saudi Arabia) .in (India) .tr (Turkey) .mu (Mauritius) .ee (Estonia) "
    ".id (Indonesia) .uy (Uruguay) .lu (Luxembourg) .cn (China) .ph (Philippines) .tt (Trinidad and Tobago) "
    ".gi (Gibraltar) .int (International) .cy (Cyprus) .lt (Lithuania) .bm (Bermuda) .pk (Pakistan) "
    ".si (Slovenia) .cl (Chile) .ve (Venezuela) .ec (Ecuador) .yu (Yugoslavia) .cr (Costa Rica) .bg (Bulgaria) "
    ".kg (Kyrgyzstan) .ir (Iran) .co (Colombia) .ba (Bosnia and Herzegovina) .by (Belarus) .bn (Brunei) "
    ".ae (United Arab Emirates) .jm (Jamaica) .lb (Lebanon) .pe (Peru) .mo (Macao) .na (Namibia) .eg (Egypt) "
    ".do (Dominican Republic) .lv (Latvia) .pa (Panama) .to (Tonga) .np (Nepal) .sr (Suriname) "
    ".kr (South Korea) .su (Former USSR) .zw (Zimbabwe) .bz (Belize) .kz (Kazakhstan) .kh (Cambodia) "
    ".ge (Georgia) .mk (North Macedonia) .ke (Kenya) .zm (Zambia) .py (Paraguay) .lc (Saint Lucia) "
    ".cc (Cocos Islands) .ye (Yemen) .jo (Jordan) .gy (Guyana) .mt (Malta) .ni (Nicaragua) .gt (Guatemala) "
    ".bo (Bolivia) .md (Moldova) .om (Oman) .kw (Kuwait) .ad (Andorra) .nu (Niue) .aw (Aruba) .tv (TV)";

// In "##Bookmark#" the first # is the link's own fragment sign and the placeholder starts at the
// second. For bookmark 57-1234 the link becomes "#57-1234", which matches the anchor's name below
// it.
const char* const BuiltInHTMLTemplate =
    "<hr><a href=\"##Bookmark#\"><span style=\"font-weight: bold;\">#Title#</span></a>\r\n"
    "<p><b><a name=\"#Bookmark#\">#Title#</a></b><br>\r\n"
    "<small><span style=\"font-style: italic;\">(#Name#, #Country#, #Date#)</span></small>\r\n"
    "<br><b>Question:</b><br>#Question#<br><b>Answer:</b><br>#Answer#";
const char* const BuiltInWikiTemplate =
    "{{Mail Header\r\n|from=#Name#\r\n|country=#Country#\r\n|sent=#Date#\r\n|subject=#Title#\r\n}}\r\n\r\n"
    "= Question =\r\n\r\n#Question#\r\n\r\n= Answer =\r\n\r\n#Answer#";

namespace {

// Working character by character keeps the & of a new entity from being escaped again.
std::string Escaped(const std::string& value, bool wiki) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Inside the wiki's template call these would end or split a parameter.
      case '|': out += wiki ? "&#124;" : "|"; break;
      case '{': out += wiki ? "&#123;" : "{"; break;
      case '}': out += wiki ? "&#125;" : "}"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string CountryOfAddress(const std::string& address) {
  const std::string lower = LowerCaseAscii(address);
  const std::size_t dot = lower.rfind('.');
  const std::string domain = dot == std::string::npos ? lower : lower.substr(dot + 1);
  if (domain.empty()) return {};
  const std::string table = CountryTable;
  // The " (" makes the key match a whole domain: "co" finds Colombia, while "com", which the table
  // lacks, finds nothing. An address ending in ".co.uk" is looked up by its last part as ".uk ("
  // and gives United Kingdom.
  const std::string key = "." + domain + " (";
  const std::size_t at = table.find(key);
  if (at == std::string::npos || (at != 0 && table[at - 1] != ' ')) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = table.find(')', start);
  return end == std::string::npos ? std::string() : table.substr(start, end - start);
}

std::string FAQTemplate(bool wiki) {
  const std::string path = JoinPath(ProgramFolder(), wiki ? "\\bin\\FAQ_wiki.txt" : "\\bin\\FAQ_template.htm");
  const std::string found = ResolveCaseInsensitive(path);
  std::string text = ReadStringFromTextFile(found);
  if (!text.empty()) return text;
  text = wiki ? BuiltInWikiTemplate : BuiltInHTMLTemplate;
  // Leaves an editable copy for the next time and also replaces an empty file. The results are not
  // checked, since the built-in text is returned either way.
  CreateDirectoryPath(ExtractFileDir(path));
  WriteStringToTextFile(path, text);
  return text;
}

std::string FillFAQTemplate(const std::string& templ, const TFAQAnswer& a, const std::string& country,
                            const std::string& bookmark, bool wiki) {
  const std::pair<const char*, std::string> values[] = {
      {"#Title#", Escaped(a.Subject, wiki)},     {"#Bookmark#", Escaped(bookmark, wiki)},
      {"#Question#", Escaped(a.Question, wiki)}, {"#Answer#", Escaped(a.Answer, wiki)},
      {"#Country#", Escaped(country, wiki)},     {"#Name#", Escaped(a.Name, wiki)},
      {"#Date#", Escaped(a.Date, wiki)}};
  std::string out;
  for (std::size_t i = 0; i < templ.size();) {
    bool replaced = false;
    for (const auto& [key, value] : values) {
      // No key is the beginning of another, so the order of the table does not matter. Text that
      // matches no key, an unknown placeholder included, is copied as it stands.
      if (templ.compare(i, std::char_traits<char>::length(key), key) == 0) {
        out += value;
        i += std::char_traits<char>::length(key);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += templ[i++];
  }
  // The template puts ", " after a country that already ends with it, so "Ann, Poland, , May 3"
  // becomes "Ann, Poland, May 3"; an empty country gives "Ann, , May 3" and closes the same way.
  // Each replacement is two characters shorter, so the loop ends.
  if (!wiki)
    for (std::size_t at; (at = out.find(", , ")) != std::string::npos;) out.replace(at, 4, ", ");
  return out;
}

// country is either empty or ends with ", ": "Poland, " gives "Ann, Poland, asked:" and an empty
// one "Ann asked:".
std::string FAQMailBody(const TFAQAnswer& a, const std::string& country, const std::string& referenceLines) {
  return "---------- " + a.Name + (country.empty() ? " asked:" : ", " + country + "asked:") + CRLF + CRLF +
         a.Question + CRLF + CRLF + "---------- " + a.SenderName + " responded:" + CRLF + CRLF + a.Answer + CRLF +
         CRLF + referenceLines;
}

bool AppendHTMLFAQ(const std::string& entry, std::string& faqPath) {
  const std::string fallback =
      CollectionExists() ? JoinPath(TheCollection().BasePath, "\\reports\\faq.htm") : std::string();
  try {
    if (faqPath.empty()) faqPath = fallback;
    std::error_code ec;
    if (!fs::exists(faqPath, ec)) {
      if (!CreateEmptyFile(faqPath)) faqPath = fallback;
      ShowInformation("Creating a new FAQ file:" + CRLF + faqPath);
      CreateEmptyFile(faqPath);
    }
    const auto append = [&entry](const std::string& path) {
      TOutputFile out(path, std::ios::binary | std::ios::app);
      out << entry << CRLF;
      // Closing flushes the buffer, so the test after it also sees a write that fails only then.
      out.close();
      if (!out) throw std::runtime_error("Cannot write " + path);
    };
    append(faqPath);
    if (CollectionIsOpen()) append(TheCollection().TempFileName("faq.htm"));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing FAQ response" + CRLF + "File: " + faqPath, &e);
    return false;
  }
}

std::string WriteWikiFAQ(const std::string& entry, std::int32_t element) {
  const std::string folder = JoinPath(ProgramFolder(), "\\wiki");
  // The random number lets several answers for one element have pages of their own, such as
  // FAQ57_1234.txt.
  const std::string path = JoinPath(folder, "FAQ" + std::to_string(element) + "_" + std::to_string(Random(10000)) + ".txt");
  try {
    if (!CreateDirectoryWithPrompts(folder, false, false)) throw std::runtime_error("Cannot create " + folder);
    if (!WriteStringToTextFile(path, entry + CRLF)) throw std::runtime_error("Cannot write the file");
    ShellOpenFile(path);
    return path;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing Wiki FAQ" + CRLF + "File: " + path, &e);
    return {};
  }
}

bool SendFAQAnswer(TFAQAnswer& a, const TReference& reference) {
  if (CollectionIsOpen() && TheCollection().Settings) {
    TheCollection().Settings->WriteBool("E-mail", "FAQ HTML", a.HTML);
    TheCollection().Settings->WriteBool("E-mail", "FAQ Wiki", a.Wiki);
  }
  // The typed path is kept even when only the wiki page is written this time.
  CollectionSettings.FAQFile = a.FAQPath;
  if (a.Name.empty()) a.Name = a.Address.substr(0, a.Address.find('@') == std::string::npos ? 0 : a.Address.find('@'));
  if (a.Name.empty()) a.Name = "Unknown";
  if (a.Date.empty()) a.Date = reference.Date;
  if (a.Date.empty()) a.Date = FormatDateTime("mmm dd, yyyy, hh:nn:ss", Now());
  std::string country = CountryOfAddress(a.Address);
  if (!country.empty()) country += ", ";
  const std::string body = FAQMailBody(a, country, ReferenceToText(reference, 0));
  // One bookmark serves both forms; its random part tells apart several answers for the same
  // element in one HTML file.
  const std::string bookmark = std::to_string(a.Element) + "-" + std::to_string(Random(10000));
  if (a.HTML) {
    AppendHTMLFAQ(FillFAQTemplate(FAQTemplate(false), a, country, bookmark, false), a.FAQPath);
    // Kept a second time because AppendHTMLFAQ may have replaced an empty or unusable path with
    // the collection's own file.
    CollectionSettings.FAQFile = a.FAQPath;
  }
  if (a.Wiki) WriteWikiFAQ(FillFAQTemplate(FAQTemplate(true), a, country, bookmark, true), a.Element);
  CollectionSettings.MailUser = a.SenderName;
  return SendMail(a.Name, a.Address, "FAQ #" + std::to_string(a.Element) + ": " + a.Subject, false, body);
}

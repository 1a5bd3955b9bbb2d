// The tips list, the questionnaire's file and mail, and the FAQ entries built from a mailed question.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/ini.h"
#include "shell/command_tables.h"
#include "shell/faq.h"
#include "shell/questionnaire.h"
#include "shell/tips.h"
#include "shell_settings_support.h"
#include "support/source_folder.h"
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TipsTest = ShellSettingsTest;

TEST_F(TipsTest, ReadingRotatingAndDeleting) {
  struct Case {
    std::vector<std::string> lines;
    std::string q, a;
    std::vector<std::string> afterRemove;
  } cases[] = {
      {{"header", "Q: one?", "", "A: yes", "q: two?", "a: no"}, "one?", "yes", {"q: two?", "a: no"}},
      // A question with no answer after it shows with an empty answer.
      {{"junk", "q: last?"}, "last?", "", {}},
      {{"A: stray", " "}, "", "", {}},
      // Prefixes need their blank; lines between a question and its answer go with it.
      {{"Q:x", "Q: real", "note", "a: fine", "rest"}, "real", "fine", {"rest"}},
  };
  for (const Case& c : cases) {
    TTipList tips;
    tips.Lines = c.lines;
    std::string q, a;
    tips.ReadTip(q, a, false);
    EXPECT_EQ(q, c.q);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(tips.Lines, c.lines);  // reading without removing changes nothing
    tips.RemoveTip();
    EXPECT_EQ(tips.Lines, c.afterRemove);
  }
  // Rotation: the shown tip goes to the end in the program's own form.
  TTipList tips;
  tips.Lines = {"Q: one?", "A: yes", "Q: two?", "A: no"};
  tips.RotateTip("one?", "yes");
  EXPECT_EQ(tips.Lines, (std::vector<std::string>{"Q: two?", "A: no", "q: one?", "a: yes", " "}));
  tips.AppendTip("", "");
  EXPECT_EQ(tips.Lines.size(), 5u);
}

TEST_F(TipsTest, FileIsWrittenBackOrDeletedWhenEmpty) {
  const std::string path = Bin("tips.txt");
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "\xEF\xBB\xBFQ: one?\r\nA: yes\nQ: two?\r\nA: no";
  TTipList tips;
  ASSERT_TRUE(tips.Load(path));
  EXPECT_EQ(tips.Lines, (std::vector<std::string>{"Q: one?", "A: yes", "Q: two?", "A: no"}));
  tips.RotateTip("one?", "yes");
  ASSERT_TRUE(tips.Save(path));
  TTipList again;
  again.Load(path);
  EXPECT_EQ(again.Lines, tips.Lines);
  again.Lines.clear();
  EXPECT_TRUE(again.Save(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(again.Load(path));
}

TEST_F(TipsTest, QuestionnaireKeepsLineBreaksAndMailsByItsRules) {
  fs::create_directories(fs::path(Bin("questionnaire.ini")).parent_path());
  TIniFile ini(Bin("questionnaire.ini"));
  TQuestionnaire q;
  q.Fields["Country"] = "Poland";
  q.Fields["Use"] = "\r\n  languages\r\nand history \r\n";
  q.Fields["Like"] = "all of it";
  q.Method = "Useful idea";
  q.Save(ini);
  // The break is one mark U+00A9 in the file, trimmed at both ends.
  EXPECT_EQ(ini.ReadString("Q", "Use", ""), "languages\xC2\xA9" "and history");
  EXPECT_FALSE(ini.ValueExists("Q", "Software"));
  TQuestionnaire back;
  back.Load(TIniFile(Bin("questionnaire.ini")));
  EXPECT_EQ(back.Fields["Use"], "languages\r\nand history");
  EXPECT_EQ(back.Method, "Useful idea");
  // No version ticked: the usage answers and the grades stay out of the mail.
  std::string body = back.MailBody();
  EXPECT_EQ(body, "________COUNTRY:\r\nPoland\r\n________LIKE:\r\nall of it\r\n");
  back.Versions[1] = back.Versions[4] = true;
  back.Save(ini);
  TQuestionnaire third;
  third.Load(TIniFile(Bin("questionnaire.ini")));
  EXPECT_TRUE(third.Versions[1] && third.Versions[4] && !third.Versions[0]);
  body = third.MailBody();
  EXPECT_NE(body.find("________VERSION:\r\n K2 K5\r\n________USE:\r\nlanguages\r\nand history\r\n"
                      "________METHOD GRADE:\r\nUseful idea\r\n________LIKE:"),
            std::string::npos)
      << body;
}

TEST_F(TipsTest, CountryOfAddress) {
  // All entries of the table, each "." + domain + " (" + description + ")".
  int entries = 0;
  for (const char* p = CountryTable; (p = std::strstr(p, " (")) != nullptr; ++p) ++entries;
  EXPECT_EQ(entries, 115);
  const std::pair<const char*, const char*> cases[] = {
      {"john@mit.EDU", "USA Educational"}, {"hans@uni.de", "Germany"},       {"a@b.co.uk", "United Kingdom"},
      {"x@y.ru", "Russian Federation"},    {"k@seoul.kr", "South Korea"},    {"someone@site.com", ""},
      {"nodot", ""},                       {"a@b.", ""},                     {"z@q.tv", "TV"},
      {"w@e.e", ""}};
  for (const auto& [address, country] : cases) EXPECT_EQ(CountryOfAddress(address), country) << address;
}

TEST_F(TipsTest, FAQEntriesEscapeEveryValueAndCloseTheCountryGap) {
  TFAQAnswer a;
  a.Name = "Ann <b>";
  a.Subject = "Why #Answer# & <script>?";
  a.Date = "May 01, 2026";
  a.Question = "Is 1 < 2?";
  a.Answer = "Yes | {{no}}";
  const std::string html = FillFAQTemplate(BuiltInHTMLTemplate, a, "", "7-12", false);
  EXPECT_NE(html.find("(Ann &lt;b&gt;, May 01, 2026)"), std::string::npos) << html;
  EXPECT_NE(html.find(">Why #Answer# &amp; &lt;script&gt;?</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"#7-12\""), std::string::npos);
  EXPECT_NE(html.find("<b>Answer:</b><br>Yes | {{no}}"), std::string::npos);
  const std::string withCountry = FillFAQTemplate(BuiltInHTMLTemplate, a, "Germany, ", "1-1", false);
  EXPECT_NE(withCountry.find("(Ann &lt;b&gt;, Germany, May 01, 2026)"), std::string::npos) << withCountry;
  // In the wiki page a value cannot end the template's parameters either.
  const std::string wiki = FillFAQTemplate(BuiltInWikiTemplate, a, "", "1-1", true);
  EXPECT_NE(wiki.find("= Answer =\r\n\r\nYes &#124; &#123;&#123;no&#125;&#125;"), std::string::npos) << wiki;
  EXPECT_EQ(FAQMailBody(a, "Germany, ", "#Title: x"),
            "---------- Ann <b>, Germany, asked:\r\n\r\nIs 1 < 2?\r\n\r\n----------  responded:\r\n\r\n"
            "Yes | {{no}}\r\n\r\n#Title: x");
}

TEST_F(TipsTest, TemplatesComeFromTheBinFolderAndAreCreatedWhenMissing) {
  EXPECT_EQ(FAQTemplate(false), BuiltInHTMLTemplate);
  EXPECT_TRUE(fs::exists(Bin("FAQ_template.htm")));
  std::ofstream(Bin("FAQ_wiki.txt")) << "== #Title# ==";
  EXPECT_EQ(FAQTemplate(true), "== #Title# ==");
  std::ofstream(Bin("FAQ_template.htm"), std::ios::trunc).close();
  EXPECT_EQ(FAQTemplate(false), BuiltInHTMLTemplate);
}

}  // namespace

namespace {

// The caption of a menu row as the user reads it: no "&", no key text, no "...".
std::string ReadCaption(const TCommandRow& row) {
  std::string caption;
  for (const char* c = row.Caption; *c && *c != '\t'; ++c)
    if (*c != '&') caption += *c;
  while (!caption.empty() && caption.back() == '.') caption.pop_back();
  return caption;
}

// Every menu path a shipped tip names ("File : Tools : Quick backup") is a path of the main menu.
TEST(ShippedTips, MenuPathsNamedInTipsExist) {
  std::ifstream in(SourceFolder() / "resources/bin/tips.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The menu holding each caption, by the caption's menu name.
  std::multimap<std::string, const TCommandRow*> byCaption;
  for (const TCommandRow& row : MainCommandRows())
    if (*row.Name != '-' && !row.Alias) byCaption.emplace(ReadCaption(row), &row);
  int paths = 0;
  for (std::size_t at = text.find(" : "); at != std::string::npos; at = text.find(" : ", at + 3)) {
    // The words around each " : " of one path.
    std::size_t start = text.rfind(' ', at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (text[start] == '(') ++start;
    std::vector<std::string> parts{text.substr(start, at - start)};
    std::size_t next = at;
    while (text.compare(next, 3, " : ") == 0) {
      const std::size_t from = next + 3;
      std::size_t end = from;
      // A caption of several words ends before a bracket, a full stop or a comma.
      while (end < text.size() && text[end] != '(' && text[end] != ')' && text[end] != '.' && text[end] != ',' && text[end] != '\r' &&
             text.compare(end, 3, " : ") != 0)
        ++end;
      std::string part = text.substr(from, end - from);
      while (!part.empty() && part.back() == ' ') part.pop_back();
      parts.push_back(part);
      next = end;
    }
    at = next;
    ++paths;
    // Each part is an item of the menu the part before it names.
    std::string menu;  // the menu bar
    std::string shown;
    for (const std::string& part : parts) {
      shown += (shown.empty() ? "" : " : ") + part;
      bool found = false;
      for (auto [it, end] = byCaption.equal_range(part); it != end && !found; ++it)
        if (menu == it->second->Menu) {
          menu = it->second->Name;
          found = true;
        }
      EXPECT_TRUE(found) << "a tip names \"" << shown << "\", which no menu shows";
      if (!found) break;
    }
  }
  EXPECT_GT(paths, 0);
}

}  // namespace

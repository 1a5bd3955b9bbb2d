// An HTML file imported as a text member while the program runs is cleaned by the registry's own filter
// letters (scripts and frames), whatever letters the user chose for the element window's filter.
#include <gtest/gtest.h>

#include <string>

#include "collection/settings.h"
#include "exchange/html_filter.h"
#include "foundation/text_files.h"
#include "main_window_fixture.h"
#include "registries/registry.h"

namespace {

using HtmlMemberFilterTest = MainWindowTest;

TEST_F(HtmlMemberFilterTest, AnImportedPageLosesScriptsAndFramesAndKeepsItsTables) {
  CollectionSettings.FilterHTML = true;
  struct Case {
    const char* name;
    const char* chosen;  // the letters answered in the filter's check list; none: never chosen
  } cases[] = {{"never chosen", nullptr}, {"tables removed", "Tofpcybsiux"}, {"everything", "TofPCYBSIux"}};
  int n = 0;
  for (const Case& c : cases) {
    if (c.chosen) {
      sink.AnswerChecks(c.chosen);
      ASSERT_TRUE(SelectHTMLFilterOptions()) << c.name;
    }
    const std::string page = dir.File("page" + std::to_string(++n) + ".htm");
    const std::string words = "Loire castle number " + std::to_string(n);
    ASSERT_TRUE(WriteStringToTextFile(
        page, "<html><body><p>" + words + "</p><script>alert(1)</script><iframe src=\"other.htm\"></iframe>"
              "<table><tr><td>cell</td></tr></table></body></html>"));
    TRegistry& texts = *TheCollection().TextRegistry;
    std::int32_t p = AddRegistryObject(texts, page, "", true, 0);
    ASSERT_GT(p, 0) << c.name << " " << ::testing::PrintToString(sink.Texts());
    std::string file;
    int status = 0;
    texts.GetMemberFile(p, 2, file, false, status);
    ASSERT_EQ(status, sfFound) << c.name;
    const std::string stored = ReadStringFromTextFile(file);
    EXPECT_EQ(stored.find("alert(1)"), std::string::npos) << c.name << ": " << stored;
    EXPECT_EQ(stored.find("other.htm"), std::string::npos) << c.name << ": " << stored;
    EXPECT_NE(stored.find("<table"), std::string::npos) << c.name << ": " << stored;
    EXPECT_NE(stored.find(words), std::string::npos) << c.name << ": " << stored;
    if (c.chosen) {
      EXPECT_EQ(HTMLFilterOptions(), c.chosen) << "the user's letters stay theirs";
    }
  }
}

}  // namespace

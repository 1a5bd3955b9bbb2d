// The Help menu's web searches: the searched text goes into the query percent-encoded, so it cannot
// change the address; commands without an address set lead nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/translation_names.h"
#include "shell/web_help.h"

TEST(WebHelp, SearchesEncodeTheTextIntoTheirQueryForms) {
  TWebHelpAddresses a;
  a.Wiki = "https://help.example.org/wiki";
  a.WebSearch = "https://search.example.org/";
  a.Groups = "https://groups.example.org";
  a.FAQPrefix = "https://help.example.org/faq/";
  a.FAQPage = "https://help.example.org/faq.htm";
  // The wiki form writes a space as +, while the web search below writes %20 within the text and +
  // only after its fixed first word.
  EXPECT_EQ(WikiSearchAddress(a, "next interval"),
            "https://help.example.org/wiki/index.php?title=Special%3ASearch&search=next+interval&ns0=1&fulltext=Search");
  EXPECT_EQ(WebSearchAddress(a, "a&b=c #d"), "https://search.example.org/search?q=Korvantis+a%26b%3Dc%20%23d");
  // The letter is encoded by its two UTF-8 bytes, C3 and BC.
  EXPECT_EQ(GroupsSearchAddress(a, "ü"), "https://groups.example.org/groups?hl=en&lr=&ie=UTF-8&edition=us&q=korvantis+%C3%BC");
  EXPECT_EQ(SiteSearchAddress(a, "forum.example.org", "x y"),
            "https://search.example.org/search?q=site%3Aforum.example.org%20x%20y");
  EXPECT_EQ(FAQAddress(a, ""), a.FAQPage);
  // The slash is encoded too, so the text stays a single path segment under the prefix.
  EXPECT_EQ(FAQAddress(a, "q/1"), "https://help.example.org/faq/q%2F1");
  // Long texts are cut: of 80 letters 57 remain.
  EXPECT_EQ(FAQAddress(a, std::string(80, 'x')), a.FAQPrefix + std::string(57, 'x'));
  // No address, no query.
  TWebHelpAddresses none;
  none.WebSearch.clear();
  EXPECT_EQ(WikiSearchAddress(none, "x"), "");
  EXPECT_EQ(WebSearchAddress(none, "x"), "");
  EXPECT_EQ(SiteSearchAddress(a, "", "x"), "");
}

TEST(TranslationNames, PlainNamesOnlyAndLiteralMatches) {
  for (const char* bad : {"", "..", "../en", "a/b", "c:\\x", "en*", "e?", "[en]", " en"})
    EXPECT_FALSE(ValidTranslationName(bad)) << bad;
  for (const char* good : {"English", "en-GB", "polish 2"}) EXPECT_TRUE(ValidTranslationName(good)) << good;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv_translation_names_test";
  // The folder name is fixed, so leftovers of an aborted run are cleared first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const char* file : {"en.rtx", "EN.dat", "english.rtx", "en", "fr.rtx", "en.x.idx"})
    std::ofstream(folder / file) << "x";
  // Only "en" followed by a dot matches, in either case: "english.rtx" and the bare "en" stay out,
  // "en.x.idx" is in.
  std::vector<std::string> files = TranslationRegistryFiles(folder.string(), "en");
  std::vector<std::string> names;
  for (const std::string& f : files) names.push_back(std::filesystem::path(f).filename().string());
  // Sorting makes the comparison independent of the directory's order; capitals sort before small
  // letters, so EN.dat comes first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EN.dat", "en.rtx", "en.x.idx"}));
  // Read as a pattern, "e*" would match several of these files.
  EXPECT_TRUE(TranslationRegistryFiles(folder.string(), "e*").empty()) << "a mask matches nothing";
  std::filesystem::remove_all(folder);
}

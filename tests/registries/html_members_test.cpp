// HTML members of the text registry: pages in slot files named by their words, a page of the same
// words never overwriting another element's, failed writes keeping the old page.
#include <filesystem>

#include "foundation/text_files.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

TEST_F(RegistryTest, PagesAreStoredUnderTheirWordsAndNeverOverwriteAnotherElementsPage) {
  TTextRegistry r;
  const std::int32_t p = r.SaveHTMLPage("<p><b>Paris</b></p>", "Paris", 0);
  ASSERT_GT(p, 0);
  EXPECT_EQ(Text(r, p), "Paris");
  EXPECT_EQ(r.GetMemberFormat(p), tfHTML);
  EXPECT_EQ(r.ReadHTMLPage(p), "<p><b>Paris</b></p>");
  const std::int32_t slot = Record(r, p).FilespaceSlot;
  EXPECT_GT(slot, 0);

  // The page's own member takes its new words and page in place.
  EXPECT_EQ(r.SaveHTMLPage("<p><i>Paris, France</i></p>", "Paris, France", p), p);
  EXPECT_EQ(Text(r, p), "Paris, France");
  EXPECT_EQ(Record(r, p).FilespaceSlot, slot) << "the slot is kept";
  EXPECT_EQ(r.ReadHTMLPage(p), "<p><i>Paris, France</i></p>");

  // Another element uses the page: the same words in other markup get a member of their own.
  r.AddWideItem("Paris, France", 7);
  const std::int32_t other = r.SaveHTMLPage("<p><u>Paris, France</u></p>", "Paris, France", 0);
  ASSERT_GT(other, 0);
  EXPECT_NE(other, p);
  EXPECT_EQ(r.ReadHTMLPage(p), "<p><i>Paris, France</i></p>");
  EXPECT_EQ(r.ReadHTMLPage(other), "<p><u>Paris, France</u></p>");
  // The same page again is simply that member.
  EXPECT_EQ(r.SaveHTMLPage("<p><i>Paris, France</i></p>", "Paris, France", 0), p);

  // Nothing to name a page by: nothing stored.
  EXPECT_EQ(r.SaveHTMLPage("<br>", "", 0), 0);
  EXPECT_EQ(r.SaveHTMLPage("", "", 0), 0);
  EXPECT_EQ(r.AddHTMLText("<p>Rome <b>wasn't</b> built</p>"), r.SaveHTMLPage("<p>Rome <b>wasn't</b> built</p>", "Rome wasn't built", 0));

  // Below full access nothing is written.
  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(r.SaveHTMLPage("<p>Madrid</p>", "Madrid", 0), 0);
  SetAccessLevel(alFullAccess);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(RegistryTest, AFailedPageWriteKeepsTheOldPage) {
  TTextRegistry r;
  const std::int32_t p = r.SaveHTMLPage("<p>old <b>page</b></p>", "old page", 0);
  ASSERT_GT(p, 0);
  std::string file;
  int status = 0;
  std::int32_t q = p;
  r.GetMemberFile(q, 2, file, false, status);
  ASSERT_EQ(status, sfFound);
  // The temporary file cannot be made: the write fails before the page is touched.
  fs::create_directories(file + ".tmp");
  EXPECT_EQ(r.SaveHTMLPage("<p>new <b>page</b></p>", "new page", p), 0);
  EXPECT_EQ(ReadStringFromTextFile(file), "<p>old <b>page</b></p>");
  EXPECT_EQ(Text(r, p), "old page") << "the member keeps the words of its page";
  EXPECT_EQ(sink.Texts().size(), 1u) << "one message";
  fs::remove_all(file + ".tmp");
}


// References inside slot pages: image sources made relative or absolute, element links shortened to
// their marker, parts-folder references corrected, pages copied with their parts.
#include "foundation/html_file_refs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/filespace.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

class ImagePathsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitFilespaceTables(); }
  std::string Page(std::int32_t slot) { return base + "/elements/" + Slashes(GetSlotPath(slot)) + ".htm"; }
  std::string Corrected(std::string html, bool relative, std::int32_t slot = 12) {
    CorrectImagePathsIn(base, Page(slot), html, relative);
    return html;
  }
  const std::string base = "/c/coll";
  ScriptedSink sink;
};

TEST_F(ImagePathsTest, SourcesBecomeRelativeForSavingAndAbsoluteForShowing) {
  const std::string own = Slashes(GetSlotPath(12)), other = Slashes(GetSlotPath(400));
  const std::string folder = base + "/elements/" + Slashes(GetSlotPath(12)).substr(0, own.rfind('/') + 1);
  const std::string up = "../";  // slot 12 lies one folder down
  struct Case {
    std::string source;
    std::string relative, absolute;  // the sources after the rewrite
  } cases[] = {
      {base + "/elements/" + own + "_files/p.jpg", up + own + "_files/p.jpg", base + "/elements/" + own + "_files/p.jpg"},
      {"12_files/p.jpg", up + own + "_files/p.jpg", base + "/elements/" + own + "_files/p.jpg"},
      {"about:12_files\\p.jpg", up + own + "_files/p.jpg", base + "/elements/" + own + "_files/p.jpg"},
      {"../../x/400_files/q.png", up + other + "_files/q.png", base + "/elements/" + other + "_files/q.png"},
      {folder + "pic.jpg", "pic.jpg", folder + "pic.jpg"},
      {"pic.jpg", "pic.jpg", folder + "pic.jpg"},
      {"x_files/none.jpg", "x_files/none.jpg", "x_files/none.jpg"},  // no slot number: left alone
  };
  for (const Case& c : cases) {
    const std::string html = "<p>a</p><img alt=\"x\" src=\"" + c.source + "\" width=3><p>b</p>";
    if (c.source.rfind("x_files", 0) == 0) {
      EXPECT_EQ(Corrected(html, true), "<p>a</p><IMG alt=\"x\" src=\"x_files/none.jpg\" width=3><p>b</p>");
      continue;
    }
    EXPECT_EQ(Corrected(html, true), "<p>a</p><IMG src=\"" + c.relative + "\" alt=\"x\"  width=3><p>b</p>")
        << c.source;
    EXPECT_EQ(Corrected(html, false), "<p>a</p><IMG src=\"" + c.absolute + "\" alt=\"x\"  width=3><p>b</p>")
        << c.source;
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ImagePathsTest, PagesWithoutLocalImagesStayAsTheyAre) {
  for (const std::string& html : {std::string("<p>no pictures</p>"), std::string("<IMG src=\"http://e.org/a.png\">"),
                                 std::string("<IMG src=\"HTTPS://e.org/a.png\" alt=1>"),
                                 std::string("<IMG src=\"file:///home/a.png\">"), std::string("<IMG alt=\"none\">")})
    EXPECT_EQ(Corrected(html, true), html) << html;
  // A page that is not named by its slot is refused.
  std::string html = "<IMG src=\"12_files/p.jpg\">";
  CorrectImagePathsIn(base, "/c/coll/elements/page.htm", html, true);
  EXPECT_EQ(html, "<IMG src=\"12_files/p.jpg\">");
  EXPECT_EQ(sink.Last(), "Wrong file used to correct image paths\r\n/c/coll/elements/page.htm");
}

TEST_F(ImagePathsTest, OnlyTheFirst3000ImagesAreRewritten) {
  std::string html;
  for (int i = 0; i <= MaxRewrittenImageTags; ++i) html += "<img src=\"pic.jpg\">";
  const std::string corrected = Corrected(html, false);
  const std::string folder = Page(12).substr(0, Page(12).rfind('/') + 1);
  EXPECT_EQ(corrected.rfind("<img src=\"pic.jpg\">"), corrected.size() - 19);
  EXPECT_EQ(corrected.find("<img src=\"pic.jpg\">"), corrected.size() - 19);
  EXPECT_EQ(corrected.find("<IMG src=\"" + folder + "pic.jpg\" >"), 0u);
}

TEST(ElementLinksTest, FileLinksWithTheMarkerBecomeTheMarker) {
  struct Case {
    std::string html, corrected;
  } cases[] = {
      {"<A href=\"file:///C:/x/KorvantisElementNo=(12)\">t</A>", "<A href=\"KorvantisElementNo=(12)\">t</A>"},
      {"<a HREF=\"file:///home/KorvantisElementNo=(7)\" target=_x>t</a>", "<A href=\"KorvantisElementNo=(7)\" target=_x>t</a>"},
      {"<A href=\"about:file:///x/KorvantisElementNo=(3)\">t</A>", "<A href=\"KorvantisElementNo=(3)\">t</A>"},
      {"<A href=\"about:KorvantisElementNo=(3)\">t</A>", "<A href=\"KorvantisElementNo=(3)\">t</A>"},
      {"<A href=\"file:///home/x/doc.htm\">d</A>", "<A href=\"file:///home/x/doc.htm\">d</A>"},
      {"<A href=\"https://e.org/KorvantisElementNo=(3)\">w</A>", "<A href=\"https://e.org/KorvantisElementNo=(3)\">w</A>"},
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    CorrectElementLinks(html);
    EXPECT_EQ(html, c.corrected) << c.html;
  }
}

TEST(FilesFolderReferenceTest, TheFirstReferencedSlotPointsAtItsPlace) {
  InitFilespaceTables();
  std::string reference;
  EXPECT_EQ(ReferencedFilesElement("<img src=\"../3/45_files/a.jpg\">", reference), 45);
  EXPECT_EQ(reference, "../3/45_files/");
  EXPECT_EQ(ReferencedFilesElement("<img src=\"..\\3\\45_files\\a.jpg\">", reference), 45);
  EXPECT_EQ(reference, "../3/45_files/");
  reference = "kept";
  EXPECT_EQ(ReferencedFilesElement("<p>none</p>", reference), 0);
  EXPECT_EQ(reference, "kept");

  const std::string right = Slashes(GetRelativeSlotPath(12, 45)) + "_files/";
  std::string html = "<img src=\"45_files/a.jpg\"><img src=\"45_files/b.jpg\">";
  EXPECT_TRUE(CorrectFilesFolderReference(html, 12));
  EXPECT_EQ(html, "<img src=\"" + right + "a.jpg\"><img src=\"" + right + "b.jpg\">");
  EXPECT_FALSE(CorrectFilesFolderReference(html, 12)) << "already right";
  std::string backslashed = "<img src=\"x\\45_files\\a.jpg\">";
  EXPECT_TRUE(CorrectFilesFolderReference(backslashed, 12));
  EXPECT_EQ(backslashed, "<img src=\"" + right + "a.jpg\">");
  std::string own = "<img src=\"12_files/a.jpg\">";
  EXPECT_FALSE(CorrectFilesFolderReference(own, 12));
  EXPECT_EQ(own, "<img src=\"12_files/a.jpg\">");
}

TEST(CopyHTMLFileTest, ThePageTravelsWithItsPartsAndAFailedFolderCopyIsReported) {
  TempDir dir;
  ScriptedSink sink;
  std::filesystem::create_directories(dir.File("12_files"));
  std::ofstream(dir.File("12.htm")) << "<img src=\"12_files/a.jpg\"><img src=\"12_FILES/b.jpg\">";
  std::ofstream(dir.File("12_files/a.jpg")) << "a";
  EXPECT_TRUE(CopyHTMLFileWithFolder(dir.File("12.htm"), dir.File("30.htm")));
  std::ifstream in(dir.File("30.htm"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "<img src=\"30_files/a.jpg\"><img src=\"30_files/b.jpg\">");
  EXPECT_TRUE(std::filesystem::exists(dir.File("30_files/a.jpg")));
  EXPECT_TRUE(sink.shown.empty());

  // A parts folder that cannot be copied (its path would be too long) while the page can.
  const std::string deep = dir.File(std::string(240, 'd'));
  std::filesystem::create_directories(deep);
  sink.Clear();
  EXPECT_FALSE(CopyHTMLFileWithFolder(dir.File("12.htm"), deep + "/40.htm"));
  EXPECT_TRUE(std::filesystem::exists(deep + "/40.htm")) << "the copied page stays";
  EXPECT_EQ(sink.shown.size(), 1u) << "one message";
  EXPECT_FALSE(CopyHTMLFileWithFolder(dir.File("missing.htm"), dir.File("50.htm")));
}

}  // namespace

TEST(PercentDecodedTest, ValidEscapesAreDecodedMalformedOnesStay) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a%41b", "aAb"},           {"%e2%82%ac.jpg", "\xe2\x82\xac.jpg"}, {"50%off.jpg", "50%off.jpg"},
               {"tail%4", "tail%4"},       {"%", "%"},                          {"x%%41", "x%A"},
               {"%4G1", "%4G1"},           {"%2f", "/"}};
  for (const auto& c : cases) EXPECT_EQ(PercentDecoded(c.in), c.out) << c.in;
}

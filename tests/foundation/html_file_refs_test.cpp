// References inside slot pages: image sources made relative or absolute, element links shortened to
// their marker, parts-folder references corrected, pages copied with their parts.
#include "foundation/html_file_refs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/filespace.h"
#include "foundation/text_files.h"
#include "platform/file_calls.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// Brings slot paths to the separator that the pages use, so the expectations hold whichever one
// GetSlotPath returns.
std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

class ImagePathsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitFilespaceTables(); }
  std::string Page(std::int32_t slot) { return base + "/elements/" + Slashes(GetSlotPath(slot)) + ".htm"; }
  // Takes the page by value because the correction edits it in place; the same markup can then be
  // run in both directions.
  std::string Corrected(std::string html, bool relative, std::int32_t slot = 12) {
    CorrectImagePathsIn(base, Page(slot), html, relative);
    return html;
  }
  // These tests create nothing below this folder, so the results rest on the paths alone and not
  // on files being there.
  const std::string base = "/c/coll";
  ScriptedSink sink;
};

TEST_F(ImagePathsTest, SourcesBecomeRelativeForSavingAndAbsoluteForShowing) {
  const std::string own = Slashes(GetSlotPath(12)), other = Slashes(GetSlotPath(400));
  // The page's folder with its trailing slash: for a path such as "1/12" it keeps "1/". Without a
  // slash, npos + 1 wraps to 0 and nothing of the path is kept.
  const std::string folder = base + "/elements/" + Slashes(GetSlotPath(12)).substr(0, own.rfind('/') + 1);
  const std::string up = "../";  // slot 12 lies one folder down
  // A source with a numbered parts folder is placed by that number and not by the path before it,
  // so "../../x/400_files/q.png" ends in the real folder of slot 400. A bare "pic.jpg" is taken to
  // lie beside the page.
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
    // rfind with position 0 matches only at the start, which makes it a prefix test. This row
    // expects its tag untouched in both directions, so it must not reach the rewritten forms
    // below.
    if (c.source.rfind("x_files", 0) == 0) {
      EXPECT_EQ(Corrected(html, true), html);
      EXPECT_EQ(Corrected(html, false), html);
      continue;
    }
    // A relative source that names the file already keeps its tag as the page wrote it.
    if (c.source == "12_files/p.jpg" || c.source == "pic.jpg")
      EXPECT_EQ(Corrected(html, true), html) << c.source;
    else
      EXPECT_EQ(Corrected(html, true), "<p>a</p><IMG src=\"" + c.relative + "\" alt=\"x\"  width=3><p>b</p>")
          << c.source;
    // The absolute form is written anew even for a source that is absolute already. The source
    // moves to the front of the tag, and the two blanks before "width" are those that stood around
    // it.
    EXPECT_EQ(Corrected(html, false), "<p>a</p><IMG src=\"" + c.absolute + "\" alt=\"x\"  width=3><p>b</p>")
        << c.source;
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ImagePathsTest, PagesWithoutLocalImagesStayAsTheyAre) {
  // Web addresses in either case, file addresses and a tag without a source are no pictures of the
  // collection, so the tags stay as written.
  for (const std::string& html : {std::string("<p>no pictures</p>"), std::string("<IMG src=\"http://e.org/a.png\">"),
                                 std::string("<IMG src=\"HTTPS://e.org/a.png\" alt=1>"),
                                 std::string("<IMG src=\"file:///home/a.png\">"), std::string("<IMG alt=\"none\">")})
    EXPECT_EQ(Corrected(html, true), html) << html;
  // A page that is not named by its slot is refused.
  std::string html = "<IMG src=\"12_files/p.jpg\">";
  // "page.htm" holds no slot number, so there is no telling where the relative sources lead. The
  // page is left alone and the message names the file.
  CorrectImagePathsIn(base, "/c/coll/elements/page.htm", html, true);
  EXPECT_EQ(html, "<IMG src=\"12_files/p.jpg\">");
  EXPECT_EQ(sink.Last(), "Wrong file used to correct image paths\r\n/c/coll/elements/page.htm");
}

TEST_F(ImagePathsTest, OnlyTheFirst3000ImagesAreRewritten) {
  std::string html;
  // The "<=" is meant: it gives one tag more than the limit, so exactly one must remain.
  for (int i = 0; i <= MaxRewrittenImageTags; ++i) html += "<img src=\"pic.jpg\">";
  const std::string corrected = Corrected(html, false);
  const std::string folder = Page(12).substr(0, Page(12).rfind('/') + 1);
  // The untouched tag is 19 characters long. The search from the end and the one from the start
  // meet at the same place, which proves that only one such tag is left and that it is the last.
  EXPECT_EQ(corrected.rfind("<img src=\"pic.jpg\">"), corrected.size() - 19);
  EXPECT_EQ(corrected.find("<img src=\"pic.jpg\">"), corrected.size() - 19);
  // The blank before ">" is the one that stood in front of the source before it moved.
  EXPECT_EQ(corrected.find("<IMG src=\"" + folder + "pic.jpg\" >"), 0u);
}

TEST(ElementLinksTest, FileLinksWithTheMarkerBecomeTheMarker) {
  // With a file address, everything before the marker is dropped, and a leading "about:" goes too.
  // A web address that merely contains the marker is a real link and stays, as does a file link
  // without it.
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

TEST(FilesFolderReferenceTest, TheFirstReferencedSlotIsFound) {
  InitFilespaceTables();
  std::string reference;
  // The number comes from the name of the folder, and the reference is returned up to and
  // including the slash after it, without the file name.
  EXPECT_EQ(ReferencedFilesElement("<img src=\"../3/45_files/a.jpg\">", reference), 45);
  EXPECT_EQ(reference, "../3/45_files/");
  // Backslashes in the page come back as slashes, so both spellings give the same reference.
  EXPECT_EQ(ReferencedFilesElement("<img src=\"..\\3\\45_files\\a.jpg\">", reference), 45);
  EXPECT_EQ(reference, "../3/45_files/");
  // With nothing found the result is 0 and the output keeps its former value, so a caller has to
  // look at the number first.
  reference = "kept";
  EXPECT_EQ(ReferencedFilesElement("<p>none</p>", reference), 0);
  EXPECT_EQ(reference, "kept");

}

// What a page uses of another slot's parts folder becomes its own: copied beside it, so that it stays when the
// other page goes; its own folder and whatever is not a slot's folder stay as written.
TEST(FilesFolderReferenceTest, APageTakesWhatItUsesOfOtherPagesFoldersForItsOwn) {
  InitFilespaceTables();
  TempDir dir;
  ScriptedSink sink;
  namespace fs = std::filesystem;
  // The path has no ending: ".htm" makes it the page and "_files" its parts folder.
  const auto slotPath = [&](std::int32_t slot) { return dir.File("elements/" + Slashes(GetSlotPath(slot))); };
  const auto write = [](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
  };
  const auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_NE(Slashes(GetSlotPath(12)).find('/'), std::string::npos) << "slot 12 lies in a folder";
  const std::string page = slotPath(12) + ".htm", other = slotPath(45) + "_files/";
  write(other + "a.jpg", "A");
  write(other + "b c.jpg", "BC");
  // The relative picture has to travel with the sheet, or the copied sheet would point to nothing.
  // The rooted address names no file of this folder.
  write(other + "sheet.css", "p { background: url('img/bg.png') } q { background: url(/abs.png) }");
  write(other + "img/bg.png", "BG");
  write(slotPath(12) + "_files/own.jpg", "OWN");
  // The copy of the other a.jpg cannot take its own name here without destroying a picture the
  // page already has, so it becomes "2-a.jpg".
  write(slotPath(12) + "_files/a.jpg", "NOT A");  // another picture of that name already there
  write(dir.File("secret.txt"), "SECRET");
  const std::string up = Slashes(GetRelativeSlotPath(12, 45));
  // One page holds the spellings side by side: a leading "./", a query, single quotes, a backslash
  // and an escaped blank. Names in plain text, in a comment or in a web address are no references.
  // The last picture climbs out of the parts folder, so it must be neither copied nor rewritten.
  std::string html = "<link rel=stylesheet href=\"./45_files/sheet.css?v=2\"><img src=\"" + up +
                     "_files/a.jpg\"><IMG SRC='45_files\\b%20c.jpg'><img src=\"45_files/a.jpg\">"
                     "<p>45_files/a.jpg in the text</p><img src=\"12_files/own.jpg\"><img src=\"../1/12_files/own.jpg\">"
                     "<img src=\"Chapter 5_files/x.png\"><img src=\"http://e.org/45_files/a.jpg\">"
                     "<img src=\"45_files/missing.jpg\"><img src=\"45_files/../../../secret.txt\"><!-- 45_files/a.jpg -->";
  EXPECT_TRUE(CorrectFilesFolderReference(page, html, 12));
  // The query and "%20" keep their spelling although the file on disk is "b c.jpg". Both mentions
  // of a.jpg share one copy, and the detour "../1/12_files/" to the page's own folder is
  // shortened. A missing file keeps its old reference.
  EXPECT_EQ(html, "<link rel=stylesheet href=\"./12_files/sheet.css?v=2\"><img src=\"12_files/2-a.jpg\">"
                  "<IMG SRC='12_files/b%20c.jpg'><img src=\"12_files/2-a.jpg\"><p>45_files/a.jpg in the text</p>"
                  "<img src=\"12_files/own.jpg\"><img src=\"12_files/own.jpg\"><img src=\"Chapter 5_files/x.png\">"
                  "<img src=\"http://e.org/45_files/a.jpg\"><img src=\"45_files/missing.jpg\">"
                  "<img src=\"45_files/../../../secret.txt\"><!-- 45_files/a.jpg -->");
  EXPECT_EQ(read(slotPath(12) + "_files/2-a.jpg"), "A");
  EXPECT_EQ(read(slotPath(12) + "_files/a.jpg"), "NOT A");
  EXPECT_EQ(read(slotPath(12) + "_files/b c.jpg"), "BC");
  EXPECT_EQ(read(slotPath(12) + "_files/img/bg.png"), "BG") << "the stylesheet's picture comes along";
  EXPECT_TRUE(fs::exists(other + "a.jpg")) << "the other page keeps its own";
  EXPECT_FALSE(fs::exists(slotPath(12) + "_files/secret.txt"));
  const std::string corrected = html;
  // A second run changes nothing, even though references to the missing file and to the climbing
  // path still name slot 45.
  EXPECT_FALSE(CorrectFilesFolderReference(page, html, 12)) << "already its own";
  EXPECT_EQ(html, corrected);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Two slots' pages, 12 (in a folder) naming a picture of 45's parts folder: the stage of the tests below.
struct TTakeOverStage {
  // Must stay the first member: members are initialized in the order of declaration, and page
  // calls Slot, which uses it.
  TempDir dir;
  std::string Slot(std::int32_t slot) const { return dir.File("elements/" + Slashes(GetSlotPath(slot))); }
  std::string page = Slot(12) + ".htm";
  std::string html = "<img src=\"" + Slashes(GetRelativeSlotPath(12, 45)) + "_files/a.png\">";
  std::filesystem::path Part() const { return Slot(12) + "_files/a.png"; }
  TTakeOverStage() {
    InitFilespaceTables();
    std::filesystem::create_directories(std::filesystem::path(Slot(12)).parent_path());
    // Only the folders above the parts folders are made. The parts folders are left to the tests,
    // which put a real folder or a link there.
    std::filesystem::create_directories(std::filesystem::path(Slot(45)).parent_path());
    std::ofstream(page) << html;
  }
  void Picture(const std::string& bytes) const {
    std::filesystem::create_directories(Slot(45) + "_files");
    std::ofstream(Slot(45) + "_files/a.png", std::ios::binary) << bytes;
  }
  // The names inside the own slot's folder, temporary ones included.
  std::size_t OwnEntries() const {
    // The calls with an error code do not throw: a missing folder sets ec, the loop never runs and
    // the count is 0.
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::recursive_directory_iterator it(Slot(12) + "_files", ec), end; !ec && it != end;
         it.increment(ec))
      ++n;
    return n;
  }
};

// A parts folder, the other page's or the page's own, that is a link out of the collection's pages lends and
// takes nothing: the reference stays as it is.
TEST(FilesFolderReferenceTest, APartsFolderLinkedOutOfTheCollectionLendsAndTakesNothing) {
  namespace fs = std::filesystem;
  for (const bool ownLinked : {false, true}) {
    TTakeOverStage stage;
    ScriptedSink sink;
    // Inside the temporary folder, so it is cleaned up, but beside "elements" and thus out of the
    // pages' reach.
    const fs::path outside = stage.dir.path() / "home";
    fs::create_directories(outside / ".ssh");
    std::ofstream(outside / ".ssh" / "id_rsa") << "SECRET";
    std::ofstream(outside / "a.png") << "OUTSIDE";
    std::string html = stage.html;
    if (ownLinked) {
      stage.Picture("PIC");
      fs::create_directory_symlink(outside, stage.Slot(12) + "_files");
    } else {
      fs::create_directory_symlink(outside, stage.Slot(45) + "_files");
      // A second reference goes through the link into a hidden folder, so a deeper path is tried
      // as well as a plain file.
      html += "<img src=\"" + Slashes(GetRelativeSlotPath(12, 45)) + "_files/.ssh/id_rsa\">";
    }
    const std::string before = html;
    EXPECT_FALSE(CorrectFilesFolderReference(stage.page, html, 12)) << ownLinked;
    EXPECT_EQ(html, before);
    EXPECT_FALSE(fs::exists(outside / ".ssh" / "2-id_rsa")) << ownLinked;
    // The linked folder already holds an a.png, so a copy made through the link would have taken
    // this name.
    EXPECT_FALSE(fs::exists(outside / "2-a.png")) << "nothing written through the own folder's link";
    if (!ownLinked) {
      // Checked only here, because in the other round the own folder is the link itself and
      // exists.
      EXPECT_FALSE(fs::exists(stage.Slot(12) + "_files"));
    }
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  }
}

// The copy of a part is the finished file or nothing, and goes through the collection's write gate: a
// closed gate refuses it before a folder is made, a full disk closes the gate and leaves no part behind;
// each is said once.
TEST(FilesFolderReferenceTest, APartIsCopiedWholeOrNotAtAllAndNeverPastAClosedGate) {
  namespace fs = std::filesystem;
  for (const bool closedBefore : {true, false}) {
    TTakeOverStage stage;
    ScriptedSink sink;
    stage.Picture(std::string(200000, 'P'));
    // The cleanup sits in a destructor because a failed ASSERT leaves the test at once, and a gate
    // left closed would reach into later tests. Declared after the stage, it runs before the
    // temporary folder is removed.
    struct TOpenGateAgain {
      ~TOpenGateAgain() {
        DisarmWriteFault();
        UnguardWrites();
      }
    } reopen;
    GuardWrites({stage.dir.str() + "/"});
    if (closedBefore) {
      // A failing write to an unrelated file closes the gate. The fault is then taken away, so the
      // refusal of the copy can come only from the gate.
      ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
      EXPECT_ANY_THROW(WriteFileData(stage.dir.File("closer.dat"), "x"));
      DisarmWriteFault();
      // If the gate were still open, this round would try an ordinary copy, so the test stops
      // here.
      ASSERT_TRUE(WriteGateClosed());
    } else {
      // In this round the gate starts open and the fault stays armed, so the copy itself meets the
      // full disk.
      ArmWriteFault({ENOSPC, fcEveryCall, "", 1, 4096});
    }
    std::string html = stage.html;
    EXPECT_FALSE(CorrectFilesFolderReference(stage.page, html, 12)) << closedBefore;
    DisarmWriteFault();
    // The reference changes only when its file has arrived; otherwise the page would name a
    // picture that is not there.
    EXPECT_EQ(html, stage.html);
    EXPECT_TRUE(WriteGateClosed()) << "the refused copy closes the writes";
    EXPECT_FALSE(fs::exists(stage.Slot(12) + "_files")) << closedBefore << ": " << stage.OwnEntries();
    // ASSERT and not EXPECT, since the next line reads the first message.
    ASSERT_EQ(sink.shown.size(), 1u) << closedBefore;
    EXPECT_NE(sink.shown[0].text.find("Error correcting references in an HTML text:"), std::string::npos);
    // What the gate refuses later is no news.
    EXPECT_FALSE(WriteStringToTextFile(stage.page, "<p>later</p>"));
    EXPECT_EQ(sink.shown.size(), 1u) << sink.Last();
  }
}

// A sparse picture is copied as what it stores: its holes stay holes.
TEST(FilesFolderReferenceTest, ASparsePartKeepsItsHolesInTheCopy) {
  namespace fs = std::filesystem;
  TTakeOverStage stage;
  ScriptedSink sink;
  stage.Picture("PNG");
  constexpr std::uintmax_t kStated = std::uintmax_t(256) << 20;
  // Growing the file writes no data: 3 bytes are stored while the stated size becomes 256 MiB, the
  // rest being a hole.
  fs::resize_file(stage.Slot(45) + "_files/a.png", kStated);
  std::string html = stage.html;
  EXPECT_TRUE(CorrectFilesFolderReference(stage.page, html, 12));
  EXPECT_EQ(html, "<img src=\"12_files/a.png\">");
  ASSERT_EQ(fs::file_size(stage.Part()), kStated);
  struct stat st {};
  ASSERT_EQ(::stat(stage.Part().c_str(), &st), 0);
  // st_blocks counts units of 512 bytes whatever the file system's block size. A copy written out
  // in full would take 524288 of them; the limit of 1 MiB allows 2048.
  EXPECT_LT(std::uintmax_t(st.st_blocks) * 512, std::uintmax_t(1) << 20) << "written out";
  std::ifstream in(stage.Part(), std::ios::binary);
  // Four zeroed bytes for three read ones, so the text is terminated for the comparison.
  char head[4] = {};
  in.read(head, 3);
  EXPECT_STREQ(head, "PNG");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST(CopyHTMLFileTest, ThePageTravelsWithItsPartsAndAFailedFolderCopyIsReported) {
  TempDir dir;
  ScriptedSink sink;
  std::filesystem::create_directories(dir.File("12_files"));
  // b.jpg is never created, yet its reference is renamed: the rewrite goes by the folder name, in
  // either case, and not by the files present.
  std::ofstream(dir.File("12.htm")) << "<img src=\"12_files/a.jpg\"><img src=\"12_FILES/b.jpg\"><img src=\"112_files/c.jpg\">";
  std::ofstream(dir.File("12_files/a.jpg")) << "a";
  EXPECT_TRUE(CopyHTMLFileWithFolder(dir.File("12.htm"), dir.File("30.htm")));
  std::ifstream in(dir.File("30.htm"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "<img src=\"30_files/a.jpg\"><img src=\"30_files/b.jpg\"><img src=\"112_files/c.jpg\">")
      << "another slot's folder whose name ends the same stays";
  EXPECT_TRUE(std::filesystem::exists(dir.File("30_files/a.jpg")));
  EXPECT_TRUE(sink.shown.empty());

  // A parts folder that cannot be copied (its path would be too long) while the page can.
  const std::string deep = dir.File(std::string(240, 'd'));
  std::filesystem::create_directories(deep);
  // Without this the count below would include messages of earlier steps.
  sink.Clear();
  EXPECT_FALSE(CopyHTMLFileWithFolder(dir.File("12.htm"), deep + "/40.htm"));
  // The result is false although the page arrived, so a caller must not take false to mean that
  // nothing was written.
  EXPECT_TRUE(std::filesystem::exists(deep + "/40.htm")) << "the copied page stays";
  EXPECT_EQ(sink.shown.size(), 1u) << "one message";
  EXPECT_FALSE(CopyHTMLFileWithFolder(dir.File("missing.htm"), dir.File("50.htm")));

  // A parts folder that is a link to a folder elsewhere: the page goes alone, nothing is read through it.
  std::filesystem::create_directories(dir.File("elsewhere"));
  std::ofstream(dir.File("elsewhere/secret.txt")) << "SECRET";
  std::ofstream(dir.File("60.htm")) << "<img src=\"60_files/secret.txt\">";
  std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("60_files"));
  sink.Clear();
  // A linked parts folder is skipped without counting as a failure, hence true and no message,
  // unlike the folder above that could not be copied.
  EXPECT_TRUE(CopyHTMLFileWithFolder(dir.File("60.htm"), dir.File("70.htm")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("70.htm")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("70_files"))) << "read through the link";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

TEST(PercentDecodedTest, ValidEscapesAreDecodedMalformedOnesStay) {
  // A "%" counts only with two hex digits after it, in either case; otherwise it is kept and
  // reading goes on with the next character. In "x%%41" the first "%" is followed by "%4" and
  // stays, then "%41" gives "A". Bytes are decoded one by one, so "%e2%82%ac" becomes the three
  // bytes of one UTF-8 character, and "%2f" turns into a real path separator.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a%41b", "aAb"},           {"%e2%82%ac.jpg", "\xe2\x82\xac.jpg"}, {"50%off.jpg", "50%off.jpg"},
               {"tail%4", "tail%4"},       {"%", "%"},                          {"x%%41", "x%A"},
               {"%4G1", "%4G1"},           {"%2f", "/"}};
  for (const auto& c : cases) EXPECT_EQ(PercentDecoded(c.in), c.out) << c.in;
}

// The branch published as linked HTML pages, compared with golden pages; a template filled through its
// tags; the single page for mailing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "support/interrupted_runs.h"
#include "components/component_data.h"
#include "exchange/exchange_fixture.h"
#include "exchange/html_export.h"
#include "exchange/ui/html_export_dialog.h"
#include "foundation/progress_box.h"
#include "platform/file_calls.h"
#include "registries/registry.h"
#include "support/source_folder.h"
#include "support/write_trap.h"

namespace fs = std::filesystem;

namespace {

const fs::path Golden = SourceFolder() / "tests" / "exchange" / "golden" / "html_export";

class HTMLExport : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    db.SetElementTitle(1, "Biology");
    settings.Title = "Bio <notes>";
    settings.Author = "Ann & Bob";
    settings.EMail = "ann@example.org";
    settings.Website = "example.org";
    settings.Download = "http://example.org/bio.zip";
    settings.InfoURL = "http://example.org/bio.htm";
    settings.Price = "5";
    settings.Status = 1;
  }
  // root: a question, a topic with two questions below, an RTF note, an empty topic.
  void BuildTree() {
    QAItem("Cells & tissues?", "The unit\r\nof life");
    plants = Topic(1, "Plants");
    QAItem("Leaf colour?", "Green", plants);
    QAItem("Root use?", "Water", plants);
    const std::int32_t note = Topic(1, "Note");
    TComponentData cd(&db);
    cd.ElementNo = note;
    cd.AddComponent(1, ctRTF);
    cd.SetComponentText(1, "{\\rtf1 {\\b bold} plain}");
    cd.Save(note);
    Topic(1, "Empty topic");
  }
  std::string Out() { return dir.File("html"); }
  // A new topic under the root whose page is an HTML member: its page file, and the member in member.
  std::string PageOfNewTopic(const std::string& title, std::int32_t& member) {
    const std::int32_t topic = Topic(1, title);
    TComponentData cd(&db);
    cd.ElementNo = topic;
    cd.AddComponent(1, ctHTML);
    cd.SetComponentText(1, "<p>placeholder</p>");
    cd.Save(topic);
    std::string page;
    int status = 0;
    member = cd.GetTextItem(1);
    std::int32_t m = member;
    db.TextRegistry->GetMemberFile(m, 2, page, false, status);
    return page;
  }
  // A new topic's page with its parts folder ("<page>_files") holding own.gif ("inside"), and the test's
  // folder "outside" holding secret.gif ("secret"): the page's file; the parts folder's name in parts.
  std::string PageWithParts(std::int32_t& member, std::string& parts) {
    const std::string page = PageOfNewTopic("Page", member);
    if (page.empty()) return page;
    parts = fs::path(page).stem().string() + "_files";
    fs::create_directories(fs::path(page).parent_path() / parts);
    fs::create_directories(dir.File("outside"));
    Write((fs::path(page).parent_path() / parts / "own.gif").string(), "inside");
    Write(dir.File("outside/secret.gif"), "secret");
    return page;
  }

  void ExpectGolden(const std::string& name) {
    const std::string got = Read(Out() + "/" + name);
    const fs::path golden = Golden / name;
    if (std::getenv("KORVANTIS_UPDATE_GOLDEN")) {
      fs::create_directories(Golden);
      Write(golden.string(), got);
    }
    EXPECT_EQ(got, Read(golden.string())) << name;
  }
  THTMLExportSettings settings;
  std::int32_t plants = 0;
};

}  // namespace

TEST_F(HTMLExport, BranchPagesMatchTheGoldenPages) {
  BuildTree();
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 7);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(Out())) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{std::to_string(plants) + ".htm", "index.htm"}));
  ExpectGolden("index.htm");
  EXPECT_NE(Read(Out() + "/index.htm").find("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
            std::string::npos);
  fs::rename(Out() + "/" + std::to_string(plants) + ".htm", Out() + "/plants.htm");
  ExpectGolden("plants.htm");
}

// OK publishes the branch into the collection's "html" folder and opens its index page, without a
// message of its own; the count it keeps is the pages counter, the root's page with the elements below it.
TEST_F(HTMLExport, OKPublishesIntoTheCollectionsFolderAndOpensTheIndex) {
  BuildTree();
  THTMLForm form(1);
  form.FormShow();
  form.OKClick();
  const std::string folder = HTMLExportFolder(db);
  EXPECT_EQ(form.Pages, db.GetDescendantCount(1) + 1);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + folder + "/index.htm"});
  std::smatch listed;
  const std::string index = Read(folder + "/index.htm");
  ASSERT_TRUE(std::regex_search(index, listed, std::regex("<br>\\((\\d+) elements\\)</p>")));
  EXPECT_EQ(listed[1].str(), std::to_string(db.GetDescendantCount(1)));
}

// Clicking into the price field or reaching it with Tab makes the collection commercial, as typing a
// price does; opening the form leaves the stored status as it is.
TEST_F(HTMLExport, ClickingOrTabbingIntoThePriceSelectsCommercial) {
  for (const bool click : {true, false}) {
    THTMLForm form(1);
    form.FormShow();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 60000));
    EXPECT_EQ(form.StatusBox->currentIndex(), 0);
    if (click) {
      QTest::mouseClick(form.PriceEdit, Qt::LeftButton);
    } else {
      form.StatusBox->setFocus();
      QTest::keyClick(form.StatusBox, Qt::Key_Tab);
      EXPECT_TRUE(form.PriceEdit->hasFocus());
    }
    EXPECT_EQ(form.StatusBox->currentIndex(), 2) << (click ? "click" : "tab");
  }
}

// An export as Free or Shareware leaves the stored price alone; a later commercial export shows it again.
TEST_F(HTMLExport, AnExportThatIsNotCommercialKeepsTheStoredPrice) {
  settings.Price = "7";
  settings.Status = 2;
  SaveHTMLExportSettings(db, settings);
  {
    THTMLForm form(1);
    form.FormShow();
    form.StatusBox->setCurrentIndex(0);
    form.OKClick();
  }
  THTMLExportSettings stored;
  LoadHTMLExportSettings(db, stored);
  EXPECT_EQ(stored.Status, 0);
  EXPECT_EQ(stored.Price, "7");
  THTMLForm form(1);
  form.FormShow();
  EXPECT_EQ(form.PriceEdit->text(), "7");
  form.StatusBox->setCurrentIndex(2);
  form.OKClick();
  EXPECT_NE(Read(HTMLExportFolder(db) + "/index.htm").find("(Price=$7)"), std::string::npos);
}

TEST_F(HTMLExport, ALeafRootGivesOnlyTheIndexAndMailPagesHaveNoNavigation) {
  const std::int32_t q = QAItem("Alone?", "Yes");
  EXPECT_EQ(RunHTMLExport(db, q, settings, Out()), 1);
  EXPECT_TRUE(fs::exists(Out() + "/index.htm"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1);

  SaveHTMLExportSettings(db, settings);
  const std::string mail = dir.File("mail.htm");
  ASSERT_TRUE(WriteElementHTMLPage(db, q, mail));
  const std::string page = Read(mail);
  EXPECT_NE(page.find("Alone?"), std::string::npos);
  EXPECT_EQ(page.find(" - Next"), std::string::npos);
  EXPECT_NE(page.find("href=\"mailto:ann@example.org\""), std::string::npos) << "mailto without a blank";
}

TEST_F(HTMLExport, TemplateTagsAreFilledAndAMissingPagesTagWarns) {
  BuildTree();
  const std::string templ = dir.File("t.htm");
  fs::create_directories(dir.File("t_files"));
  Write(dir.File("t_files/style.css"), "body{}");
  Write(templ, "<html><body>\r\n<h1>My head</h1>#CONTENT#\r\n#pages#\r\n<i>#AUTHOR#</i>\r\n</body></html>\r\n");
  settings.UseTemplate = true;
  settings.Template = templ;
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 7);
  EXPECT_TRUE(fs::exists(Out() + "/t_files/style.css"));
  const std::string index = Read(Out() + "/index.htm");
  EXPECT_NE(index.find("<h1>My "), std::string::npos);
  EXPECT_NE(index.find("Cells &amp; tissues?"), std::string::npos);
  EXPECT_NE(index.find("Contact data:"), std::string::npos);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  Write(templ, "<html>#content#</html>\r\n");
  fs::remove_all(Out());
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 1);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Warning! You need to insert the text #Content# and #Pages#", 0), 0u);
}

TEST_F(HTMLExport, AMissingTemplateAsksAndNoStopsTheExport) {
  settings.UseTemplate = true;
  settings.Template = dir.File("missing.htm");
  sink.Answer(mrNo);
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), -1);
  EXPECT_FALSE(fs::exists(Out()));
  sink.Answer(mrYes);
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 1);
  EXPECT_NE(Read(Out() + "/index.htm").find("bgcolor=\"#FFCCFF\""), std::string::npos) << "written without it";
}

// After a refused write the export makes nothing in the collection: no folder, no page, no picture.
TEST_F(HTMLExport, AfterARefusedWriteTheExportMakesNothing) {
  BuildTree();
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  GuardWrites({dir.str() + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(dir.File("closer.dat"), "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  sink.Clear();
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), -1);
  EXPECT_FALSE(fs::exists(Out()));
  EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.shown);
}

TEST_F(HTMLExport, SettingsRoundTripThroughTheCollection) {
  THTMLExportSettings loaded;
  LoadHTMLExportSettings(db, loaded);
  EXPECT_EQ(loaded.Title, db.CollectionName);
  // The pages go to the collection's own folder, never one that the collections beside it share.
  EXPECT_EQ(HTMLExportFolder(db), db.BasePath + "/html");
  EXPECT_EQ(loaded.Website, DefaultExportWebsite);
  SaveHTMLExportSettings(db, settings);
  LoadHTMLExportSettings(db, loaded);
  EXPECT_EQ(loaded.Title, settings.Title);
  EXPECT_EQ(loaded.Status, 1);
  EXPECT_EQ(loaded.Price, "5");
  EXPECT_EQ(loaded.InfoURL, settings.InfoURL);
}

TEST_F(HTMLExport, APagesPicturesAndFilesComeAlongAndLinksToNowhereAreDropped) {
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  Write(dir.File("att.gif"), gif);
  SilentRegistryChanges = true;
  const std::int32_t attachment = AddRegistryObject(*db.ImageRegistry, dir.File("att.gif"), "att", true, 0);
  SilentRegistryChanges = false;
  ASSERT_GT(attachment, 0) << ::testing::PrintToString(sink.Texts());
  const std::int32_t slot = db.ImageRegistry->GetFilespaceSlot(attachment);
  std::int32_t member = 0;
  const std::string page = PageOfNewTopic("Mail", member);
  ASSERT_FALSE(page.empty());
  const std::string parts = fs::path(page).stem().string() + "_files";
  fs::create_directories(fs::path(page).parent_path() / parts);
  Write((fs::path(page).parent_path() / parts / "leaf one.gif").string(), gif);
  Write(page, "<p>Look <img src=\"" + parts + "/leaf%20one.gif\" alt=\"leaf\"> <img src=\"cid:x@y\" alt=\"gone\">"
              "<a href=\"KorvantisSlotFile=(" + std::to_string(slot) + ")\">[att.gif]</a> "
              "<a href=\"KorvantisElementNo=(1)\">root</a> <a href=\"KorvantisSlotFile=(99999)\">[lost]</a> "
              "<img src=\"" + parts + "/missing.gif\"> <a href=\"http://example.org/\">web</a></p>");
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  const std::string html = Read(Out() + "/index.htm");
  const std::string copied = std::to_string(member) + "_files/leaf%20one.gif";
  EXPECT_NE(html.find("<img src=\"" + copied + "\" alt=\"leaf\">"), std::string::npos) << html;
  EXPECT_EQ(Read(Out() + "/" + std::to_string(member) + "_files/leaf one.gif"), gif);
  const std::string slotFile = fs::path(db.SlotFileNameOfNumber(slot, 2)).filename().string();
  EXPECT_NE(html.find("<a href=\"files/" + slotFile + "\">[att.gif]</a>"), std::string::npos) << html;
  EXPECT_EQ(Read(Out() + "/files/" + slotFile), gif);
  EXPECT_NE(html.find("<a>root</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a>[lost]</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"http://example.org/\">web</a>"), std::string::npos) << html;
  for (const char* dead : {"cid:", "KorvantisSlotFile", "KorvantisElementNo", "missing.gif", "alt=\"gone\""})
    EXPECT_EQ(html.find(dead), std::string::npos) << dead;
}

// A picture a page takes along meets a full disk: the copy goes through the file layer, so in the collection
// the refusal closes its writes and ends the export, told once, the folder keeping its earlier pages;
// elsewhere the full device ends it the same way.
TEST_F(HTMLExport, APictureThatCannotBeCopiedIsToldOnce) {
  std::int32_t member = 0;
  std::string parts;
  const std::string page = PageWithParts(member, parts);
  ASSERT_FALSE(page.empty());
  Write(page, "<p>Look <img src=\"" + parts + "/own.gif\" alt=\"own\"></p>");
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  const auto before = FolderEntries(Out());
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  for (const bool guarded : {true, false}) {
    SCOPED_TRACE(guarded ? "in the collection" : "outside it");
    if (guarded)
      GuardWrites({dir.str() + "/"});
    else
      fs::remove_all(Out());  // nothing of an earlier export to carry over
    // The copy is written under a temporary name in the pictures' folder.
    ArmWriteFault({ENOSPC, fcEveryCall, std::to_string(member) + "_files/", 1, 0});
    sink.Clear();
    const int pages = RunHTMLExport(db, 1, settings, Out());
    DisarmWriteFault();
    UnguardWrites();
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts()[0].find("own.gif"), std::string::npos) << sink.Texts()[0];
    EXPECT_FALSE(fs::exists(dir.File(".html.export")));
    // A full device ends the export wherever the folder is: no later file could be written.
    EXPECT_EQ(pages, -1);
    if (guarded)
      EXPECT_EQ(FolderEntries(Out()), before);
    else
      EXPECT_FALSE(fs::exists(Out()));
  }
}

// A page's contents lead to its own sections: its in-page links stay links in the export, also those that
// name the page by the file it was saved from ("ch05.en.html#s-net") or the address it came from; a link to
// a section of another page that is not there still loses its link.
TEST_F(HTMLExport, APagesContentsLinksStayLinks) {
  std::int32_t member = 0;
  const std::string page = PageOfNewTopic("Chapter", member);
  ASSERT_FALSE(page.empty());
  Write(page, "<!DOCTYPE html>\n<!-- saved from url=(0060)https://www.example.org/manual/ch05.en.html#s-top -->\n"
              "<html><head><title>Chapter 5</title></head><body><div class=\"toc\"><ul>"
              "<li><a href=\"#s-top\">Top</a></li><li><a href=\"ch05.en.html#s-net\">Network</a></li>"
              "<li><a href='https://www.example.org/manual/ch05.en.html#s-mail'>Mail</a></li>"
              "<li><a href=\"ch06.en.html#s-other\">Elsewhere</a></li></ul></div>"
              "<h2 id=\"s-top\">Top</h2><h2><a name=\"s-net\"></a>Network</h2><h2 id=\"s-mail\">Mail</h2></body></html>");
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  const std::string html = Read(Out() + "/index.htm");
  EXPECT_NE(html.find("<a href=\"#s-top\">Top</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"#s-net\">Network</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href='#s-mail'>Mail</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a>Elsewhere</a>"), std::string::npos) << html;
}

namespace {

// A page names local files by absolute "file:///" addresses, absolute paths and ".." steps: those in the
// collection come along, those outside it are left out with their references, and the export names them.
TEST_F(HTMLExport, FilesAPageNamesOutsideTheCollectionAreLeftOutAndNamed) {
  std::int32_t member = 0;
  std::string parts;
  const std::string page = PageWithParts(member, parts);
  ASSERT_FALSE(page.empty());
  const fs::path files = fs::path(page).parent_path() / parts;
  for (const char* name : {"key.txt", "deep.gif"}) Write(dir.File(std::string("outside/") + name), "secret");
  std::string up;
  for (fs::path p = fs::path(page).parent_path(); p != fs::path(dir.str()) && p.has_parent_path(); p = p.parent_path())
    up += "../";
  Write(page, "<p><img src=\"file://" + (files / "own.gif").string() + "\">" + "<img src=\"file://" +
                  dir.File("outside/secret.gif") + "\"><a href=\"" + dir.File("outside/key.txt") +
                  "\">the key</a><img src=\"" + up + "outside/deep.gif\"></p>");
  sink.Clear();
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  const std::string html = Read(Out() + "/index.htm");
  EXPECT_NE(html.find("the key"), std::string::npos) << html;
  EXPECT_EQ(html.find("outside"), std::string::npos) << html;
  bool ownCopied = false;
  for (const auto& e : fs::recursive_directory_iterator(Out()))
    if (e.is_regular_file()) {
      EXPECT_NE(Read(e.path().string()), "secret") << e.path();
      ownCopied = ownCopied || Read(e.path().string()) == "inside";
    }
  EXPECT_TRUE(ownCopied);
  const std::vector<std::string> shown = sink.Texts(TMsgDlgKind::Information);
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(shown[0].find("left out of the export"), std::string::npos) << shown[0];
  for (const char* name : {"secret.gif", "key.txt", "deep.gif"})
    EXPECT_NE(shown[0].find(dir.File(std::string("outside/") + name)), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find("own.gif"), std::string::npos) << shown[0];
}

// A picture member linked to a file where the user keeps it comes along; a link (as a collection made
// elsewhere may hold) naming a file that is no picture, whatever its name, is left out and named.
TEST_F(HTMLExport, ALinkedPictureComesAlongOnlyWhenItIsAPicture) {
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  struct Case {
    const char* file;
    bool picture;
  };
  for (const Case& c : {Case{"other.gif", true}, Case{"id_rsa", false}, Case{"fake.gif", false}}) {
    SCOPED_TRACE(c.file);
    TempDir run;
    fs::create_directories(run.File("outside"));
    Write(run.File("outside/mine.gif"), gif);
    const std::string target = run.File(std::string("outside/") + c.file);
    Write(target, c.picture ? gif : std::string("secret key"));
    SilentRegistryChanges = true;
    const std::int32_t pic = AddRegistryObject(*db.ImageRegistry, run.File("outside/mine.gif"), c.file, false, 0);
    SilentRegistryChanges = false;
    ASSERT_GT(pic, 0);
    std::string slotFile;
    int status = 0;
    std::int32_t p = pic;
    db.ImageRegistry->GetSlotFile(p, 2, slotFile, false, status);
    ASSERT_FALSE(slotFile.empty());
    std::error_code ec;
    fs::remove(slotFile, ec);
    // The member's slot holds the link a collection made elsewhere would carry.
    Write(fs::path(slotFile).replace_extension(".lnk").string(), target + "\r\n");
    const std::int32_t topic = Topic(1, c.file);
    TComponentData cd(&db);
    cd.ElementNo = topic;
    cd.AddComponent(1, ctImage);
    cd.SetImageMember(1, pic);
    cd.Save(topic);
    const std::string out = run.File("html");
    sink.Clear();
    ASSERT_GE(RunHTMLExport(db, 1, settings, out), 1);
    const std::string copy = out + "/" + std::to_string(pic) + fs::path(target).extension().string();
    EXPECT_EQ(fs::exists(copy), c.picture);
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (e.is_regular_file()) EXPECT_NE(Read(e.path().string()), "secret key") << e.path();
    const std::vector<std::string> shown = sink.Texts(TMsgDlgKind::Information);
    if (c.picture) {
      EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(sink.Texts());
    } else {
      ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_NE(shown[0].find("left out of the export"), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find(target), std::string::npos) << shown[0];
    }
  }
}

// A page's files and the template's files come along, but never as links: a link to a file of the
// collection brings that file's bytes; links to outside files and folders bring nothing.
TEST_F(HTMLExport, LinksAmongThePagesAndTemplatesFilesBringNothingFromOutside) {
  std::int32_t member = 0;
  std::string parts;
  const std::string page = PageWithParts(member, parts);
  ASSERT_FALSE(page.empty());
  const fs::path files = fs::path(page).parent_path() / parts;
  fs::create_directories(dir.File("t_files"));
  fs::create_symlink(files / "own.gif", files / "same.gif");
  fs::create_symlink(dir.File("outside/secret.gif"), files / "leak.gif");
  fs::create_directory_symlink(dir.File("outside"), files / "dirlink");
  Write(page, "<p><img src=\"" + parts + "/same.gif\"><img src=\"" + parts + "/leak.gif\"><img src=\"" + parts +
                  "/dirlink/secret.gif\"></p>");
  Write(dir.File("t_files/style.css"), "body{}");
  fs::create_directory_symlink(dir.File("outside"), dir.File("t_files/dirlink"));
  fs::create_symlink(dir.File("outside/secret.gif"), dir.File("t_files/leak.gif"));
  Write(dir.File("t.htm"), "<html>#content#\r\n#pages#</html>\r\n");
  settings.UseTemplate = true;
  settings.Template = dir.File("t.htm");
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  EXPECT_EQ(Read(Out() + "/" + std::to_string(member) + "_files/same.gif"), "inside");
  EXPECT_EQ(Read(Out() + "/t_files/style.css"), "body{}");
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(Out())) {
    ++count;
    EXPECT_FALSE(e.is_symlink()) << e.path();
    if (e.is_regular_file()) {
      EXPECT_NE(Read(e.path().string()), "secret") << e.path();
    }
  }
  EXPECT_GT(count, 3);
}

// A template's files folder that is itself a link may lead anywhere: it is left out, and said so once.
TEST_F(HTMLExport, ATemplatesFilesFolderThatIsALinkIsLeftOut) {
  fs::create_directories(dir.File("outside"));
  Write(dir.File("outside/secret.txt"), "secret");
  fs::create_directories(dir.File("pkg"));
  Write(dir.File("pkg/t.htm"), "<html>#content#\r\n#pages#</html>\r\n");
  fs::create_directory_symlink(dir.File("outside"), dir.File("pkg/t_files"));
  settings.UseTemplate = true;
  settings.Template = dir.File("pkg/t.htm");
  sink.Clear();
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Out() + "/t_files")));
  for (const auto& e : fs::recursive_directory_iterator(Out()))
    if (e.is_regular_file()) EXPECT_NE(Read(e.path().string()), "secret") << e.path();
  const std::vector<std::string> shown = sink.Texts(TMsgDlgKind::Information);
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(shown[0].find("t_files"), std::string::npos) << shown[0];
}

// A web page keeps its scripts in the collection (shown there with scripts off); the exported pages open in
// the desktop's browser, so they carry the page's text and links but none of its scripts.
TEST_F(HTMLExport, APagesScriptsStayBehind) {
  std::int32_t member = 0;
  const std::string page = PageOfNewTopic("Path", member);
  ASSERT_FALSE(page.empty());
  Write(page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n  <meta charset=\"utf-8\">\n  <title>Path</title>\n"
              "  <script>localStorage.getItem('theme');</script>\n  <style>code { color: teal; }</style>\n"
              "  <link rel=\"stylesheet\" href=\"https://example.org/site.css\">\n</head>\n<body onload=\"start()\">\n"
              "<p onclick=\"track()\">The <code>path.format()</code> method, see <a href=\"javascript:run()\">here</a>"
              " and <a href=\"https://nodejs.org/api/\">the manual</a>.<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" "
              "alt=\"dot\"></p>\n<iframe src=\"https://example.org/\"></iframe>"
              "<script src=\"https://example.org/all.js\"></script>\n</body></html>\n");
  ASSERT_GE(RunHTMLExport(db, 1, settings, Out()), 1);
  const std::string html = Read(Out() + "/index.htm");
  EXPECT_NE(html.find("The <code>path.format()</code> method, see "), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"https://nodejs.org/api/\">the manual</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"dot\">"), std::string::npos) << html;
  // The page's own style stays with its text.
  EXPECT_NE(html.find("<style>code { color: teal; }</style>"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://example.org/site.css\""), std::string::npos) << html;
  for (const char* gone : {"<script", "localStorage", "onload", "onclick", "javascript:", "<iframe", "all.js"})
    EXPECT_EQ(html.find(gone), std::string::npos) << gone;
}


// A cancel ends the export after the current page: the pages written stay and the index page opens in
// the browser. A page the disk refuses is told and skipped; the others are written and shown.
TEST_F(HTMLExport, ACancelledExportKeepsItsPagesAndARefusedPageIsSkipped) {
  BuildTree();
  const std::string plantsPage = Out() + "/" + std::to_string(plants) + ".htm";
  const std::string index = "file://" + Out() + "/index.htm";
  struct TCase {
    const char* name;
    bool cancel;
  };
  for (const TCase& c : {TCase{"cancel", true}, TCase{"refused page", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::create_directories(Out());
    Write(Out() + "/mine.txt", "the user's own");
    sink.Clear();
    systemUi.opened.clear();
    if (c.cancel) {
      TCancelPartway::polls = 0;
      SetProgressViewFactory(&TCancelPartway::Make);
    } else {
      // The plants page cannot take its name.
      ArmWriteFault({EACCES, fcRename, "/" + std::to_string(plants) + ".htm", 1, -1});
    }
    const int pages = RunHTMLExport(db, 1, settings, Out());
    DisarmWriteFault();
    SetProgressViewFactory(nullptr);
    EXPECT_GE(pages, 1);
    EXPECT_NE(Read(Out() + "/index.htm").find("Plants"), std::string::npos);
    EXPECT_EQ(Read(Out() + "/mine.txt"), "the user's own");
    EXPECT_EQ(systemUi.opened, std::vector<std::string>{index});
    if (c.cancel) {
      EXPECT_LT(pages, 7);
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    } else {
      EXPECT_EQ(pages, 7);
      ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(sink.Texts()[0].rfind("Error opening an HTML file\r\n" + plantsPage, 0), 0u) << sink.Texts()[0];
      EXPECT_FALSE(fs::exists(plantsPage));
    }
  }
}

// An export killed at any write leaves under the folder's name the earlier export whole or the new one
// whole, never pages of both, and the folder is never missing: the user's own file in it stays in sight.
TEST_F(HTMLExport, AKillAnywhereLeavesTheOldPagesOrTheNewOnes) {
  std::vector<std::int32_t> tops;
  for (int i = 0; i < 6; ++i) {
    tops.push_back(Topic(1, "OLDMARK topic " + std::to_string(i)));
    Topic(tops.back(), "OLDMARK child " + std::to_string(i));
  }
  ASSERT_EQ(RunHTMLExport(db, 1, settings, Out()), 13);
  Write(Out() + "/mine.txt", "the user's own");
  for (std::size_t i = 0; i < tops.size(); ++i) db.SetElementTitle(tops[i], "NEWMARK topic " + std::to_string(i));
  const std::string snaps = dir.File("snaps");
  const auto snapshot = [&](const std::string& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(dir.str()))
      if (e.path().filename().string().find("html") != std::string::npos)
        fs::copy(e.path(), to + "/" + e.path().filename().string(), fs::copy_options::recursive);
  };
  // The pages of a folder: how many hold old titles and how many new ones.
  const auto count = [&](const std::string& folder, int& old, int& fresh) {
    old = fresh = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string text = Read(e.path().string());
      if (text.find("NEWMARK") != std::string::npos) ++fresh;
      else if (text.find("OLDMARK") != std::string::npos) ++old;
    }
  };
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [&](long n) { snapshot(snaps + "/" + std::to_string(n)); };
  const int pages = RunHTMLExport(db, 1, settings, Out());
  const long total = WriteTrap().count;
  WriteTrap().Disarm();
  ASSERT_EQ(pages, 13);
  ASSERT_GT(total, 7);
  int old = 0, fresh = 0;
  count(Out(), old, fresh);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(fresh, 7);
  EXPECT_EQ(Read(Out() + "/mine.txt"), "the user's own");
  EXPECT_FALSE(fs::exists(dir.File(".html.old")));
  EXPECT_FALSE(fs::exists(dir.File(".html.export")));
  for (long k = 1; k <= total; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
    const std::string world = snaps + "/" + std::to_string(k);
    ASSERT_TRUE(fs::is_directory(world + "/html"));
    count(world + "/html", old, fresh);
    EXPECT_TRUE((old == 7 && fresh == 0) || (old == 0 && fresh == 7)) << old << " old, " << fresh << " new";
    EXPECT_EQ(Read(world + "/html/mine.txt"), "the user's own");
  }
}

// Where the file system cannot swap two folders, a run killed between its two renames leaves no folder and
// the earlier one beside it: the next export puts it back first and ends with the new pages alone.
TEST_F(HTMLExport, TheNextExportPutsBackTheEarlierFolderAKilledRunLeftBesideIt) {
  const std::int32_t top = Topic(1, "OLDMARK topic");
  ASSERT_EQ(RunHTMLExport(db, 1, settings, Out()), 2);
  Write(Out() + "/mine.txt", "the user's own");
  fs::rename(Out(), dir.File(".html.old"));
  db.SetElementTitle(top, "NEWMARK topic");
  sink.Clear();
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 2);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(Read(Out() + "/index.htm").find("NEWMARK"), std::string::npos);
  for (const auto& e : fs::directory_iterator(Out()))
    EXPECT_EQ(Read(e.path().string()).find("OLDMARK"), std::string::npos) << e.path();
  EXPECT_EQ(Read(Out() + "/mine.txt"), "the user's own");
  EXPECT_FALSE(fs::exists(dir.File(".html.old")));
  EXPECT_FALSE(fs::exists(dir.File(".html.export")));
}

// The disk full part-way through an export: the refusal is told once, the folder keeps the earlier pages,
// no browser opens on an index that was not written and the export reports failure.
TEST_F(HTMLExport, AFullDiskPartWayIsToldOnceAndKeepsTheEarlierPages) {
  BuildTree();
  ASSERT_EQ(RunHTMLExport(db, 1, settings, Out()), 7);
  const auto before = FolderEntries(Out());
  db.SetElementTitle(plants, "Trees");
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  for (const long from : {1L, 3L, 5L}) {
    SCOPED_TRACE("refused from call " + std::to_string(from));
    GuardWrites({dir.str() + "/"});
    ArmWriteFault({ENOSPC, fcEveryCall, "", from, -1});
    sink.Clear();
    systemUi.opened.clear();
    const int pages = RunHTMLExport(db, 1, settings, Out());
    DisarmWriteFault();
    EXPECT_EQ(pages, -1);
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(systemUi.opened.empty()) << ::testing::PrintToString(systemUi.opened);
    EXPECT_EQ(FolderEntries(Out()), before);
    EXPECT_FALSE(fs::exists(dir.File(".html.export")));
    UnguardWrites();
  }
}

// A full device outside the collection (no write gate there) ends the export at its first refused write:
// told once, nothing opened, the earlier pages as they were and the build folder gone.
TEST_F(HTMLExport, AFullDeviceOutsideTheCollectionEndsTheExportOnce) {
  BuildTree();
  const std::string device = dir.File("device");
  const std::string folder = device + "/html";
  ASSERT_EQ(RunHTMLExport(db, 1, settings, folder), 7);
  const auto before = FolderEntries(folder);
  db.SetElementTitle(plants, "Trees");
  struct TDisarmHtmlFault {
    ~TDisarmHtmlFault() { DisarmWriteFault(); }
  } disarm;
  for (const long space : {0L, 2000L}) {
    SCOPED_TRACE("space left " + std::to_string(space));
    TWriteFault fault;
    fault.pathPart = device;
    fault.spaceLeft = space;
    sink.Clear();
    systemUi.opened.clear();
    ArmWriteFault(fault);
    const int pages = RunHTMLExport(db, 1, settings, folder);
    DisarmWriteFault();
    EXPECT_EQ(pages, -1);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts()[0].find(FileErrorText(ENOSPC)), std::string::npos) << sink.Texts()[0];
    EXPECT_TRUE(systemUi.opened.empty()) << ::testing::PrintToString(systemUi.opened);
    EXPECT_EQ(FolderEntries(folder), before);
    EXPECT_FALSE(fs::exists(device + "/.html.export"));
  }
}

// A branch whose links run in a circle is told once and exported not at all: its pages would never end.
TEST_F(HTMLExport, ABranchInACircleIsToldAndNotExported) {
  BuildTree();
  TContentsNode node;
  const std::int32_t leaf = db.FirstChild(plants);
  db.ReadContentsNode(leaf, node);
  node.NextSibling = leaf;
  db.WriteContentsNode(leaf, node);
  sink.Clear();
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), -1);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[0].rfind("Circular branch in Contents", 0), 0u) << sink.Texts()[0];
  EXPECT_FALSE(fs::exists(Out()));
}

// A sibling link to a deleted element is a broken branch: told once with the way to mend it, and the
// deleted element is not exported, nor any page; the progress box says nothing of its own.
TEST_F(HTMLExport, ALinkToADeletedElementIsToldOnceAndNothingIsExported) {
  BuildTree();
  const std::int32_t first = db.FirstChild(plants), second = db.NextSibling(first);
  ASSERT_TRUE(db.DeleteNode(second));
  ASSERT_TRUE(db.IsDeleted(second));
  TContentsNode node;
  db.ReadContentsNode(first, node);
  node.NextSibling = second;
  db.WriteContentsNode(first, node);
  sink.Clear();
  EXPECT_EQ(RunHTMLExport(db, plants, settings, Out()), -1);
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("Broken branch in Contents", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("the deleted element #" + std::to_string(second)), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Use File : Repair collection"), std::string::npos) << texts[0];
  EXPECT_FALSE(fs::exists(Out()));
}

}  // namespace

// A multiple-choice item keeps its roles on the page: the options are marked, the question is not.
TEST_F(HTMLExport, MultipleChoiceOptionsShowTheirRole) {
  const std::int32_t item = Topic(1, "Choice");
  TComponentData cd(&db);
  cd.ElementNo = item;
  const struct {
    std::uint8_t type, role;
    const char* text;
  } parts[] = {{ctText, 0, "Capital of France?"}, {ctText, 1, "Lyon"}, {ctText, 2, "Paris"}, {ctRTF, 1, "Nice"}};
  for (int i = 0; i < 4; ++i) {
    cd.AddComponent(i + 1, parts[i].type);
    cd.SetComponentText(i + 1, parts[i].text);
    cd.SetTestElement(i + 1, parts[i].role);
  }
  cd.Save(item);
  ASSERT_GE(RunHTMLExport(db, item, settings, Out()), 1);
  const std::string html = Read(Out() + "/index.htm");
  for (const char* shown : {"\nCapital of France?", "\nW: Lyon", "\nC: Paris", "\nW: Nice"})
    EXPECT_NE(html.find(shown), std::string::npos) << shown << "\n" << html;
  EXPECT_EQ(html.find(": Capital"), std::string::npos) << html;
}

// A pipe the user left in the published folder is carried over unopened: the next export finishes and the
// pipe is still there, the same pipe.
TEST_F(HTMLExport, APipeInTheOldFolderIsLeftAsItIs) {
  BuildTree();
  ASSERT_EQ(RunHTMLExport(db, 1, settings, Out()), 7);
  const std::string pipe = Out() + "/mypipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(::lstat(pipe.c_str(), &before), 0);
  sink.Clear();
  EXPECT_EQ(RunHTMLExport(db, 1, settings, Out()), 7) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  struct stat after {};
  ASSERT_EQ(::lstat(pipe.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fs::exists(Out() + "/index.htm"));
}

// A published folder the user closed to others stays closed: the folder and the user's subfolder keep
// their permissions through exports, and the folder the pages are built in is no wider while it is filled.
TEST_F(HTMLExport, AClosedFolderAndItsSubfolderStayClosed) {
  BuildTree();
  struct TUmaskBack {
    mode_t was = ::umask(022);
    ~TUmaskBack() { ::umask(was); }
  } umaskBack;
  fs::create_directories(Out() + "/sub");
  Write(Out() + "/sub/mine.txt", "the user's own");
  ASSERT_EQ(::chmod((Out() + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Out().c_str(), 0700), 0);
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
  };
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("export " + std::to_string(run));
    mode_t building = 07777;
    WriteTrap().Arm(0, 0, dir.str());
    WriteTrap().beforeWrite = [&](long n) {
      if (n == 1) building = modeOf(dir.File(".html.export"));
    };
    sink.Clear();
    const int pages = RunHTMLExport(db, 1, settings, Out());
    WriteTrap().Disarm();
    ASSERT_EQ(pages, 7) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(building, mode_t(0700));
    EXPECT_EQ(modeOf(Out()), mode_t(0700));
    EXPECT_EQ(modeOf(Out() + "/sub"), mode_t(0700));
    EXPECT_EQ(Read(Out() + "/sub/mine.txt"), "the user's own");
  }
}

TEST(HTMLExportMountRoot, AFolderOnAnotherDeviceThanItsParentOrItsOwnParentIsAMountRoot) {
  const auto status = [](dev_t dev, ino_t ino) {
    struct stat st {};
    st.st_dev = dev;
    st.st_ino = ino;
    return st;
  };
  EXPECT_FALSE(IsMountRoot(status(5, 20), status(5, 2)));  // an ordinary folder
  EXPECT_TRUE(IsMountRoot(status(7, 2), status(5, 20)));   // a drive mounted on the parent's file system
  EXPECT_TRUE(IsMountRoot(status(5, 2), status(5, 2)));    // "/"
}

// A folder that cannot change places (the root of a mounted drive: the swap is refused as busy) gets the
// pages inside it: the user's files stay where they are, the same files (not copies), the pages are the new
// ones, and no build folder is left, also not one a killed run left in it.
TEST_F(HTMLExport, ABusyFolderGetsThePagesInsideItAndKeepsTheUsersFiles) {
  const std::int32_t top = Topic(1, "OLDMARK topic");
  ASSERT_EQ(RunHTMLExport(db, 1, settings, Out()), 2);
  fs::create_directories(Out() + "/photos");
  Write(Out() + "/mine.txt", "the user's own");
  Write(Out() + "/photos/a.jpg", "picture");
  fs::create_directories(Out() + "/.html.export");
  Write(Out() + "/.html.export/stale.htm", "left by a killed run");
  const auto inode = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  const ino_t mine = inode(Out() + "/mine.txt"), photo = inode(Out() + "/photos/a.jpg");
  db.SetElementTitle(top, "NEWMARK topic");
  struct TDisarmBusy {
    ~TDisarmBusy() {
      DisarmWriteFault();
      WriteTrap().Disarm();
    }
  } disarm;
  // Only the swap of the folder itself is refused: the fault goes at the next write after it.
  ArmWriteFault({EBUSY, fcRename, Out(), 1, -1});
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [](long) {
    if (WriteFaultCalls() > 0) DisarmWriteFault();
  };
  sink.Clear();
  systemUi.opened.clear();
  const int pages = RunHTMLExport(db, 1, settings, Out());
  WriteTrap().Disarm();
  DisarmWriteFault();
  EXPECT_EQ(pages, 2);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + Out() + "/index.htm"});
  for (const auto& e : fs::directory_iterator(Out()))
    if (e.is_regular_file()) EXPECT_EQ(Read(e.path().string()).find("OLDMARK"), std::string::npos) << e.path();
  EXPECT_NE(Read(Out() + "/index.htm").find("NEWMARK"), std::string::npos);
  EXPECT_EQ(Read(Out() + "/mine.txt"), "the user's own");
  EXPECT_EQ(Read(Out() + "/photos/a.jpg"), "picture");
  EXPECT_EQ(inode(Out() + "/mine.txt"), mine);
  EXPECT_EQ(inode(Out() + "/photos/a.jpg"), photo);
  EXPECT_FALSE(fs::exists(Out() + "/.html.export"));
  EXPECT_FALSE(fs::exists(dir.File(".html.export")));
  EXPECT_FALSE(fs::exists(dir.File(".html.old")));
}

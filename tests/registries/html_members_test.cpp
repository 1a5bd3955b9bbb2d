// HTML members of the text registry: pages in slot files named by their words, a page of the same
// words never overwriting another element's, failed writes keeping the old page.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "foundation/filespace.h"
#include "foundation/text_files.h"
#include "platform/file_calls.h"
#include "registries/html_browser.h"
#include "registries/page_pictures.h"
#include "registries/references.h"
#include "foundation/shell_services.h"
#include "registry_fixture.h"
#include "support/fifo_watch.h"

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
  const std::int32_t kept = r.SaveHTMLPage("<p>new <b>page</b></p>", "new page", p);
  EXPECT_EQ(ReadStringFromTextFile(file), "<p>old <b>page</b></p>");
  EXPECT_EQ(Text(r, p), "old page") << "the member keeps the words of its page";
  EXPECT_EQ(sink.Texts().size(), 1u) << "one message";
  EXPECT_EQ(sink.Last().rfind("Cannot save HTML file", 0), 0u) << sink.Last();
  // The new words are not lost: they are a text member of their own, which the page's component takes.
  ASSERT_GT(kept, 0);
  EXPECT_NE(kept, p);
  EXPECT_EQ(Text(r, kept), "new page");
  EXPECT_EQ(r.GetMemberFormat(kept), tfUTF8Text);
  // The same words in other markup keep the member and its page.
  sink.Clear();
  fs::create_directories(file + ".tmp");
  EXPECT_EQ(r.SaveHTMLPage("<p><i>old page</i></p>", "old page", p), p);
  EXPECT_EQ(ReadStringFromTextFile(file), "<p>old <b>page</b></p>");
  EXPECT_EQ(sink.Texts().size(), 1u) << "one message";
  // A component's text with markup names the failure as the writing of a text.
  sink.Clear();
  fs::create_directories(file + ".tmp");
  EXPECT_EQ(r.AddHTMLText("<p><u>old page</u></p>"), p);
  EXPECT_EQ(ReadStringFromTextFile(file), "<p>old <b>page</b></p>");
  EXPECT_EQ(sink.Texts().size(), 1u) << "one message";
  EXPECT_EQ(sink.Last().rfind("Cannot write HTML text to a file", 0), 0u) << sink.Last();
  fs::remove_all(file + ".tmp");
}


namespace {
struct TStrippingServices : ITextFileServices {
  std::string FilterHTML(const std::string& text, const std::string& letters) override {
    EXPECT_EQ(letters, "SI");
    std::string t = text;
    const auto at = t.find("<script");
    if (at != std::string::npos) t.erase(at, t.find("</script>") + 9 - at);
    return t;
  }
};
}  // namespace

TEST_F(RegistryTest, HTMLFilesImportWithTheirPicturesFolderOnceAndFiltered) {
  TTextRegistry r;
  const fs::path src = dir.path() / "in" / "My page.htm";
  fs::create_directories(src.parent_path() / "My page_files");
  WriteStringToTextFile((src.parent_path() / "My page_files" / "a.png").string(), "PNG");
  const std::string page =
      "<html><body><p>Seine <b>river</b></p><img src=\"My%20page_files/a.png\"><img src=\"My page_files/a.png\">"
      "<script>alert(1)</script></body></html>";
  WriteStringToTextFile(src.string(), page);
  TStrippingServices services;
  SetTextFileServices(&services);
  link.filterHTML = true;

  const std::int32_t p = AddRegistryObject(r, src.string(), "", true, 0);
  ASSERT_GT(p, 0) << sink.Last();
  EXPECT_EQ(r.GetMemberFormat(p), tfHTML);
  EXPECT_EQ(Text(r, p).rfind("Seine river", 0), 0u) << Text(r, p);
  std::string file;
  int status = 0;
  std::int32_t q = p;
  r.GetMemberFile(q, 2, file, false, status);
  ASSERT_EQ(status, sfFound);
  const std::string folder = fs::path(file).stem().string() + "_files";
  EXPECT_EQ(ReadStringFromTextFile((fs::path(file).parent_path() / folder / "a.png").string()), "PNG");
  const std::string stored = ReadStringFromTextFile(file);
  EXPECT_EQ(stored.find("<script"), std::string::npos) << "the filter ran over the imported page";
  EXPECT_EQ(stored.find("My page_files"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("My%20page_files"), std::string::npos) << stored;
  EXPECT_NE(stored.find("src=\"" + folder + "/a.png\""), std::string::npos) << stored;
  EXPECT_TRUE(fs::exists(src)) << "the source stays where it was";

  // The same page again: the first member, no second slot.
  const std::int32_t highest = link.HighestSlot();
  EXPECT_EQ(r.ImportHTMLFile(src.string(), true), p);
  EXPECT_EQ(link.HighestSlot(), highest);

  // A plain member of the same words becomes the HTML member.
  const fs::path other = dir.path() / "in" / "other.html";
  WriteStringToTextFile(other.string(), "<p>Loire <i>valley</i></p>");
  const std::int32_t plain = r.AddText("Loire valley");
  EXPECT_EQ(r.ImportHTMLFile(other.string(), true), plain);
  EXPECT_EQ(r.GetMemberFormat(plain), tfHTML);
  EXPECT_EQ(r.ReadHTMLPage(plain), "<p>Loire <i>valley</i></p>");
  SetTextFileServices(nullptr);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(RegistryTest, ImportingAMissingOrWordlessHTMLFile) {
  TTextRegistry r;
  // A page without words is named by its file.
  const fs::path empty = dir.path() / "blank.htm";
  WriteStringToTextFile(empty.string(), "<html><body><hr></body></html>");
  const std::int32_t p = r.ImportHTMLFile(empty.string(), true);
  ASSERT_GT(p, 0);
  EXPECT_EQ(Text(r, p), empty.string());
  // The folder of a member without a page is reported once.
  r.IntegrateHTMLFolder(r.AddText("no page"), empty.string());
  EXPECT_TRUE(sink.shown.empty()) << "no _files folder: nothing to integrate";
  fs::create_directories(dir.path() / "blank_files");
  r.IntegrateHTMLFolder(r.AddText("no page"), empty.string());
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Cannot integrate HTML directory", 0), 0u) << sink.Last();
}

namespace {
std::string PageFileOf(TRegistry& r, std::int32_t p) {
  std::string file;
  int status = 0;
  r.GetMemberFile(p, 2, file, false, status);
  return status == sfFound ? file : std::string();
}
fs::path PicturesOf(const std::string& page) { return fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files"); }
}  // namespace

// A page member several elements use is never rewritten by one of them; one that only the saving element
// uses (as its page and, with the same words, its title) is.
TEST_F(RegistryTest, APageOtherElementsUseIsNeverRewrittenByOneOfThem) {
  const std::int32_t saver = 8;
  struct Case {
    const char* name;
    std::vector<std::int32_t> users;  // 0: a use by no element that is listed
    bool inPlace;
  };
  const Case cases[] = {
      {"used by the saving element alone", {saver}, true},
      {"its page and its title", {saver, saver}, true},
      {"another element's page too", {7, saver}, false},
      {"another element's title", {saver, saver, 7}, false},
      {"a use not listed", {saver, 0}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextRegistry r;
    const std::string words = "Silt " + std::to_string(++n);
    const std::string before = "<p>" + words + "</p>", after = "<p><b>" + words + "</b></p>";
    const std::int32_t p = r.SaveHTMLPage(before, words, 0);
    ASSERT_GT(p, 0);
    for (std::int32_t u : c.users) {
      std::int32_t q = p;
      r.AddUser(q, u);
    }
    // The same page again changes nothing whoever uses it.
    EXPECT_EQ(r.SaveHTMLPage(before, words, p, saver), p);
    const std::int32_t saved = r.SaveHTMLPage(after, words, p, saver);
    ASSERT_GT(saved, 0);
    EXPECT_EQ(r.ReadHTMLPage(saved), after);
    if (c.inPlace) {
      EXPECT_EQ(saved, p);
      EXPECT_EQ(Text(r, p), words);
    } else {
      EXPECT_NE(saved, p);
      EXPECT_EQ(r.ReadHTMLPage(p), before) << "the other users' page is kept";
      EXPECT_EQ(Text(r, p), words);
      EXPECT_EQ(Text(r, saved).rfind(words, 0), 0u) << Text(r, saved);
      EXPECT_NE(Record(r, saved).FilespaceSlot, Record(r, p).FilespaceSlot);
    }
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A page that leaves a shared member takes along the pictures it refers to; the shared page keeps its own.
TEST_F(RegistryTest, APageLeavingASharedMemberTakesItsPicturesAlong) {
  TTextRegistry r;
  const std::int32_t p = r.SaveHTMLPage("<p>Delta</p>", "Delta", 0);
  ASSERT_GT(p, 0);
  const std::string page = PageFileOf(r, p);
  const fs::path folder = PicturesOf(page);
  const std::string stem = fs::path(page).stem().string();
  fs::create_directories(folder);
  WriteStringToTextFile((folder / "a.png").string(), "PNG");
  // A folder whose name ends in the shared folder's name is another one and is left alone.
  const std::string longer = "9" + stem + "_files/b.png";
  const std::string shared = "<p><img src=\"" + stem + "_files/a.png\">Delta</p>";
  ASSERT_EQ(r.SaveHTMLPage(shared, "Delta", p), p);
  for (std::int32_t u : {7, 8}) {
    std::int32_t q = p;
    r.AddUser(q, u);
  }
  const std::string edited = "<p><img src=\"" + stem + "_files/a.png\"><img src='./" + stem +
                             "_files/a.png'><img src=\"" + longer + "\"><i>Delta</i></p>";
  const std::int32_t own = r.SaveHTMLPage(edited, "Delta", p, 8);
  ASSERT_GT(own, 0);
  ASSERT_NE(own, p);
  EXPECT_EQ(r.ReadHTMLPage(p), shared);
  const std::string moved = PageFileOf(r, own);
  const std::string ownFolder = PicturesOf(moved).filename().string();
  EXPECT_EQ(ReadStringFromTextFile((PicturesOf(moved) / "a.png").string()), "PNG");
  // The other folder is slot 91's: the page is stored with the way to it from its own slot.
  std::string toLonger = GetRelativeSlotPath(Record(r, own).FilespaceSlot, 91) + "_files/b.png";
  std::replace(toLonger.begin(), toLonger.end(), '\\', '/');
  EXPECT_EQ(r.ReadHTMLPage(own), "<p><img src=\"" + ownFolder + "/a.png\"><img src='./" + ownFolder +
                                      "/a.png'><IMG src=\"" + toLonger + "\" ><i>Delta</i></p>");
  EXPECT_TRUE(fs::exists(folder / "a.png")) << "the shared page keeps its picture";

  // Other words on a shared page: a new member with the pictures too.
  const std::int32_t renamed = r.SaveHTMLPage(shared + "<p>river</p>", "Delta river", p, 7);
  ASSERT_GT(renamed, 0);
  EXPECT_NE(renamed, p);
  EXPECT_EQ(Text(r, renamed), "Delta river");
  EXPECT_TRUE(fs::exists(PicturesOf(PageFileOf(r, renamed)) / "a.png"));
  EXPECT_EQ(r.ReadHTMLPage(p), shared);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Once a refused write (a full disk) has stopped the collection's writes, a page's pictures are not
// copied in: no folder, no picture, the page as it was. With writes going again they are.
TEST_F(RegistryTest, APagesPicturesAreNotCopiedInAfterARefusedWrite) {
  TTextRegistry r;
  const std::string html = "<p><img src=\"pic.png\">Gamma</p>";
  const std::int32_t p = r.SaveHTMLPage(html, "Gamma", 0);
  ASSERT_GT(p, 0);
  const std::string page = PageFileOf(r, p);
  const std::string picture = (dir.path() / "pic.png").string();
  WriteStringToTextFile(picture, "PNG");
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  GuardWrites({link.basePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(link.basePath + "/closer.dat", "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  sink.Clear();
  EXPECT_EQ(KeepPicturesWithPage(r, p, {{"pic.png", picture}}), 0);
  EXPECT_FALSE(fs::exists(PicturesOf(page)));
  EXPECT_EQ(r.ReadHTMLPage(p), html);
  EXPECT_LE(sink.shown.size(), 1u) << sink.Last();

  GuardWrites({link.basePath + "/"});
  EXPECT_EQ(KeepPicturesWithPage(r, p, {{"pic.png", picture}}), 1);
  EXPECT_EQ(ReadStringFromTextFile((PicturesOf(page) / "pic.png").string()), "PNG");
}

TEST_F(RegistryTest, ReplacingTextReachesThePageAndLeavesItsMarkup) {
  TTextRegistry r;
  const std::int32_t p = r.SaveHTMLPage("<p>Bold <b>red</b> <a title=\"red\">link</a></p>", "Bold red link", 0);
  ASSERT_GT(p, 0);
  EXPECT_EQ(r.ReplaceInMember(p, Text(r, p), 0, "blue", "red"), 1);
  EXPECT_EQ(Text(r, p), "Bold blue link");
  EXPECT_EQ(r.ReadHTMLPage(p), "<p>Bold <b>blue</b> <a title=\"red\">link</a></p>");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

namespace {
// A control that records what it was asked to show.
struct TRecordingBrowser : IHTMLBrowser {
  void ClearDocument() override { shown = "clear"; }
  void ShowPage(const std::string& html, const std::string& file) override { shown = "page " + html + " @" + file; }
  void ShowPlainText(const std::string& text) override { shown = "text " + text; }
  void ShowVideoPage(const std::string& file) override { shown = "video " + file; }
  bool PageText(std::string& html, std::string& words) override {
    html = page;
    words = pageWords;
    return loaded;
  }
  std::string shown, page, pageWords;
  bool loaded = true;
};
}  // namespace

// The status bar's hint line as the main window would show it.
struct TRecordingHints : IShellServices {
  bool MainWindowExists() override { return true; }
  void SetHintLine(const std::string& text) override { hints.push_back(text); }
  std::vector<std::string> hints;
};

TEST_F(RegistryTest, MembersAreShownInAPageControlByTheirFormat) {
  TRecordingHints hints;
  SetShellServices(&hints);
  TTextRegistry r;
  link.registries[rkText] = &r;
  const std::int32_t page = r.SaveHTMLPage("<p>Paris</p>", "Paris", 0);
  const std::int32_t lost = r.SaveHTMLPage("<p>Rome</p>", "Rome", 0);
  const std::int32_t plain = r.AddText("plain words");
  const std::int32_t video = r.AddText("{KorvantisYouTube:abc,1}");
  const std::int32_t merged = r.AddText("merged words");
  ASSERT_EQ(r.Redirect(merged, plain), plain);
  std::string pageFile, lostFile;
  int status = 0;
  std::int32_t q = page;
  r.GetMemberFile(q, 2, pageFile, false, status);
  q = lost;
  r.GetMemberFile(q, 2, lostFile, false, status);
  fs::remove(lostFile);
  struct Case {
    std::int32_t member, shownMember;
    std::string shown, message;
    bool navigated;
  } cases[] = {
      {0, 0, "clear", "", false},
      {page, page, "page <p>Paris</p> @" + pageFile, "", false},
      {lost, lost, "text Rome", "HTML file not found!\r\nLoading plain text instead\r\nText #", false},
      {plain, plain, "text plain words", "", false},
      {merged, plain, "text plain words", "", false},
      {video, video, "video " + link.TempFolder() + "/YouTubeVideo.htm", "", true},
  };
  for (const Case& c : cases) {
    TRecordingBrowser browser;
    browser.Member = 99;
    browser.NavigatedPage = !c.navigated;
    sink.Clear();
    std::int32_t p = c.member;
    LoadHTMLIntoBrowser(r, browser, p);
    EXPECT_EQ(browser.shown, c.shown) << c.member;
    EXPECT_EQ(p, c.shownMember) << c.member;
    EXPECT_EQ(browser.Member, c.shownMember) << c.member;
    EXPECT_EQ(browser.NavigatedPage, c.navigated) << c.member;
    if (c.message.empty()) {
      EXPECT_TRUE(sink.shown.empty()) << sink.Last();
    } else {
      EXPECT_EQ(sink.Last().rfind(c.message, 0), 0u) << sink.Last();
      // The lost file's message offers a web search for the phrase.
      EXPECT_EQ(sink.shown.back().kind, TMsgDlgKind::ErrorSearch);
      EXPECT_EQ(sink.shown.back().extra, "\"HTML file not found\"");
    }
  }
  // Every member shown waits under the hint "Loading HTML file", cleared when it is there; clearing the
  // control (member 0) shows none.
  std::vector<std::string> expected;
  for (int i = 1; i < int(std::size(cases)); ++i) {
    expected.push_back("Please wait: Loading HTML file");
    expected.push_back("");
  }
  EXPECT_EQ(hints.hints, expected);
  hints.hints.clear();
  UnattendedRun = true;
  std::int32_t p = plain;
  TRecordingBrowser browser;
  LoadHTMLIntoBrowser(r, browser, p);
  UnattendedRun = false;
  EXPECT_EQ(hints.hints, (std::vector<std::string>{""}));
  SetShellServices(nullptr);
}

TEST_F(RegistryTest, APageControlSavesIntoTheMemberOfItsWords) {
  TTextRegistry r;
  TRecordingBrowser browser;
  browser.page = "<p><b>Oslo</b></p>";
  browser.pageWords = "Oslo";
  const std::int32_t p = SaveHTMLFromBrowser(r, browser);
  ASSERT_GT(p, 0);
  EXPECT_EQ(browser.Member, p);
  EXPECT_EQ(r.ReadHTMLPage(p), "<p><b>Oslo</b></p>");
  // The own member takes new words; a player page, or a page the control cannot tell, stores nothing.
  browser.page = "<p>Oslo, Norway</p>";
  browser.pageWords = "Oslo, Norway";
  EXPECT_EQ(SaveHTMLFromBrowser(r, browser), p);
  EXPECT_EQ(Text(r, p), "Oslo, Norway");
  for (bool navigated : {true, false}) {
    browser.NavigatedPage = navigated;
    browser.loaded = navigated;
    browser.page = "<p>Bergen</p>";
    browser.pageWords = "Bergen";
    EXPECT_EQ(SaveHTMLFromBrowser(r, browser), p);
    EXPECT_EQ(r.ReadHTMLPage(p), "<p>Oslo, Norway</p>");
  }
  // A page without words: nothing stored, the control shows no member.
  browser.NavigatedPage = false;
  browser.loaded = true;
  browser.page = "<br>";
  browser.pageWords = "";
  EXPECT_EQ(SaveHTMLFromBrowser(r, browser), 0);
  EXPECT_EQ(browser.Member, 0);
}

// A page control's page that came in with sources written in full (pasted, brought in) and with links to
// elements resolved to file addresses is stored with sources relative to the page and links that name
// the element alone; a page whose sources are relative already is stored as it was.
TEST_F(RegistryTest, APageIsStoredWithSourcesRelativeToItselfAndShortLinksToElements) {
  TTextRegistry r;
  TRecordingBrowser browser;
  browser.page = "<p>Lisbon</p>";
  browser.pageWords = "Lisbon";
  const std::int32_t p = SaveHTMLFromBrowser(r, browser);
  ASSERT_GT(p, 0);
  const std::string page = PageFileOf(r, p);
  const std::string folder = fs::path(page).parent_path().string() + "/";
  const std::string parts = PicturesOf(page).filename().string();
  fs::create_directories(PicturesOf(page));
  WriteStringToTextFile((PicturesOf(page) / "tram.jpg").string(), "JPG");

  browser.page = "<p>Lisbon <img src=\"" + folder + parts + "/tram.jpg\" alt=\"tram\"> <img src=\"" + folder +
                 "view.jpg\"> <A href=\"file:///home/u/KorvantisElementNo=(7)\">see</A></p>";
  ASSERT_EQ(SaveHTMLFromBrowser(r, browser), p);
  EXPECT_EQ(r.ReadHTMLPage(p), "<p>Lisbon <IMG src=\"" + parts + "/tram.jpg\"  alt=\"tram\"> <IMG src=\"view.jpg\" > " +
                                   "<A href=\"KorvantisElementNo=(7)\">see</A></p>");

  const std::string relative = "<p>Lisbon <img src=\"" + parts + "/tram.jpg\" alt=\"tram\"> <img src=\"view.jpg\"></p>";
  browser.page = relative;
  ASSERT_EQ(SaveHTMLFromBrowser(r, browser), p);
  EXPECT_EQ(r.ReadHTMLPage(p), relative);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

namespace {
// The file of a page saved in the text registry under title (empty when the save failed).
std::string SavedPageFile(TTextRegistry& r, const std::string& title) {
  std::int32_t p = r.SaveHTMLPage("<p>" + title + "</p>", title, 0);
  std::string page;
  int status = 0;
  if (p > 0) r.GetMemberFile(p, 2, page, false, status);
  return page;
}
}  // namespace

// The sheets an extract takes along from its page's stylesheet links: only files of the page's own folder
// tree, however the link is spelled or wherever a link in the folder leads.
TEST_F(RegistryTest, APagesLinkedSheetsAreReadOnlyFromItsOwnFolderTree) {
  TTextRegistry r;
  const std::string page = SavedPageFile(r, "Linked sheets");
  ASSERT_FALSE(page.empty());
  const fs::path folder = fs::path(page).parent_path();
  const fs::path parts = folder / (fs::path(page).stem().string() + "_files");
  fs::create_directories(parts);
  std::ofstream(parts / "site.css") << "p { color: green }";
  std::ofstream(folder / "beside.css") << "h1 { color: blue }";
  const std::string secret = dir.File("secret.txt");
  std::ofstream(secret) << "SECRET";
  fs::create_symlink(secret, parts / "leads-out.css");
  ASSERT_TRUE(MakeFifo((parts / "pipe.css").string()));
  // How many steps up reach the root from the page's folder, and the secret's path from there.
  std::string up;
  for (const auto& step : fs::weakly_canonical(folder)) up += step == "/" ? "" : "../";
  std::string encoded;
  for (char c : fs::weakly_canonical(secret).string()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  fs::path climb;
  for (fs::path at = folder; fs::weakly_canonical(at) != fs::weakly_canonical(dir.path()); at = at.parent_path())
    climb /= "..";
  const std::string sheet = fs::path(parts).filename().string();
  struct Case {
    const char* name;
    std::string href;
    const char* shown;  // the sheet's text when it is read, nullptr when it is not
  };
  const Case cases[] = {
      {"sheet in the parts folder", sheet + "/site.css?v=3", "p { color: green }"},
      {"sheet beside the page", "beside.css", "h1 { color: blue }"},
      {"climbing out", (climb / "secret.txt").string(), nullptr},
      {"slash spelled out", encoded, nullptr},
      {"up to the root", up + fs::weakly_canonical(secret).relative_path().string(), nullptr},
      {"climbing out within", sheet + "/../" + (climb / "secret.txt").string(), nullptr},
      {"link leading out", sheet + "/leads-out.css", nullptr},
      {"pipe", sheet + "/pipe.css", nullptr},
      {"folder", sheet, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.href);
    const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + c.href + "\"></head><body>x</body></html>";
    const std::string text = PageStylesheetsText(html, page, 100000);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text, c.shown ? "<style>" + std::string(c.shown) + "</style>" : std::string()) << text;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A linked sheet larger than what is left of the limit is left out unread (a sparse one may state
// gigabytes); the sheets that fit are kept.
TEST_F(RegistryTest, APagesLinkedSheetOverTheLimitIsLeftOutUnread) {
  TTextRegistry r;
  const std::string page = SavedPageFile(r, "Big sheet");
  ASSERT_FALSE(page.empty());
  const fs::path folder = fs::path(page).parent_path();
  std::ofstream(folder / "small.css") << "p { color: green }";
  { std::ofstream big(folder / "big.css"); }
  fs::resize_file(folder / "big.css", 16u << 20);
  const std::string html = "<html><head><link rel=\"stylesheet\" href=\"big.css\">"
                           "<link rel=\"stylesheet\" href=\"small.css\"></head><body>x</body></html>";
  EXPECT_EQ(PageStylesheetsText(html, page, 100000), "<style>p { color: green }</style>");
  // What is left after the first sheet is what the next may take.
  EXPECT_EQ(PageStylesheetsText(html, page, 18), "<style>p { color: green }</style>");
  EXPECT_EQ(PageStylesheetsText(html, page, 17), "");
}

// A page reads only what its slot holds inside the collection: a link file or a symbolic link planted in
// the slot of someone else's collection cannot show (or export) the user's other files. An outside page
// the user linked to an HTML component is still followed.
TEST_F(RegistryTest, APageReadsNothingOutsideTheCollectionButAPageItLinks) {
  const std::string secret = dir.File("secret.txt"), page = dir.File("outside.htm");
  WriteText(secret, "SECRET");
  WriteText(page, "<p>linked page</p>");
  const auto linkTo = [](const std::string& target) {
    return [target](const std::string& slotFile) {
      fs::remove(slotFile);
      WriteText(slotFile.substr(0, slotFile.rfind('.')) + ".lnk", target + "\n");
    };
  };
  struct TPlantCase {
    const char* what;
    std::function<void(const std::string&)> plant;
    std::string shown;
  };
  const std::vector<TPlantCase> cases = {
      {"a link file to a text", linkTo(secret), ""},
      {"a link file to a page", linkTo(page), "<p>linked page</p>"},
      {"a symbolic link to a text",
       [&](const std::string& slotFile) {
         fs::remove(slotFile);
         fs::create_symlink(secret, slotFile);
       },
       ""},
      {"the page itself", [](const std::string&) {}, "<p>own page</p>"},
  };
  TTextRegistry r;
  for (const TPlantCase& c : cases) {
    const std::int32_t p = r.SaveHTMLPage("<p>own page</p>", c.what, 0);
    ASSERT_GT(p, 0) << c.what;
    std::int32_t q = p;
    std::string file;
    int status = 0;
    r.GetMemberFile(q, 2, file, false, status);
    ASSERT_EQ(status, sfFound) << c.what;
    c.plant(file);
    EXPECT_EQ(r.ReadHTMLPage(p), c.shown) << c.what;
  }
}

// Saving a page that shows another page's picture takes a copy of it, through the collection's write gate:
// once the gate is closed nothing is copied in, and a full disk during the copy leaves no part of it; the
// user hears of it once.
TEST_F(RegistryTest, SavingAPageCopiesAnotherPagesPictureWholeAndNeverPastAClosedGate) {
  for (const bool closedBefore : {true, false}) {
    TTextRegistry r;
    const std::string alpha = "Alpha " + std::to_string(closedBefore), quebec = "Quebec " + std::to_string(closedBefore);
    const std::int32_t a = r.SaveHTMLPage("<p>" + alpha + "</p>", alpha, 0);
    const std::int32_t q = r.SaveHTMLPage("<p>" + quebec + "</p>", quebec, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(q, 0);
    const std::string pageA = PageFileOf(r, a), pageQ = PageFileOf(r, q);
    fs::create_directories(PicturesOf(pageA));
    WriteStringToTextFile((PicturesOf(pageA) / "a.png").string(), std::string(200000, 'P'));
    const std::string before = ReadStringFromTextFile(pageQ);
    struct TOpenGateAgain {
      ~TOpenGateAgain() {
        DisarmWriteFault();
        UnguardWrites();
      }
    } reopen;
    GuardWrites({link.basePath + "/"});
    if (closedBefore) {
      ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
      EXPECT_ANY_THROW(WriteFileData(link.basePath + "/closer.dat", "x"));
      DisarmWriteFault();
      ASSERT_TRUE(WriteGateClosed());
    } else {
      ArmWriteFault({ENOSPC, fcEveryCall, "", 1, 4096});
    }
    sink.Clear();
    r.SaveHTMLPage("<p><img src=\"" + fs::path(pageA).stem().string() + "_files/a.png\">" + quebec + "</p>", quebec, q);
    DisarmWriteFault();
    EXPECT_TRUE(WriteGateClosed()) << closedBefore;
    EXPECT_FALSE(fs::exists(PicturesOf(pageQ))) << closedBefore;
    EXPECT_EQ(ReadStringFromTextFile(pageQ), before) << closedBefore;
    EXPECT_EQ(sink.Texts().size(), 1u) << closedBefore << ::testing::PrintToString(sink.Texts());
  }
}

// A page that names a file through another page's parts folder that is a link out of the collection takes
// nothing in: the reference stays as the page wrote it.
TEST_F(RegistryTest, SavingAPageTakesNothingThroughAPartsFolderLinkedOutOfTheCollection) {
  TTextRegistry r;
  const std::int32_t a = r.SaveHTMLPage("<p>Alpha</p>", "Alpha", 0);
  const std::int32_t q = r.SaveHTMLPage("<p>Quebec</p>", "Quebec", 0);
  const std::string pageA = PageFileOf(r, a), pageQ = PageFileOf(r, q);
  const fs::path outside = dir.path() / "outside_home";
  fs::create_directories(outside / ".ssh");
  WriteStringToTextFile((outside / ".ssh" / "id_rsa").string(), "SECRET KEY");
  fs::create_directory_symlink(outside, PicturesOf(pageA));
  const std::string html = "<p><img src=\"" + fs::path(pageA).stem().string() + "_files/.ssh/id_rsa\">Quebec</p>";
  sink.Clear();
  const std::int32_t saved = r.SaveHTMLPage(html, "Quebec", q);
  EXPECT_FALSE(fs::exists(fs::symlink_status(PicturesOf(PageFileOf(r, saved)) / ".ssh" / "id_rsa")));
  EXPECT_EQ(ReadStringFromTextFile(PageFileOf(r, saved)), html);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

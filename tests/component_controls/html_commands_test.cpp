// The HTML control's editing commands and content operations on a real engine page: lists, alignment,
// direction, fonts read and applied, search marks that never reach the stored page, finding, the
// plain text with its markers, copying and scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "components/ui/control_conversions.h"
#include "components/ui/web_control.h"
#include "foundation/text_helpers.h"
#include "navigation/text_search.h"
#include "shell/status_bar.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class HtmlCommandsTest : public ::testing::Test {
 protected:
  void Load(const std::string& html, bool editing = true) {
    web.resize(400, 200);
    web.show();
    web.SetStoredText(html);
    ASSERT_TRUE(web.WaitForDocument());
    web.SetEditMode(editing);
  }
  std::string Body() { return web.GetHTMLText(false); }
  TWeb web{nullptr};
};

TEST_F(HtmlCommandsTest, ListsAlignmentIndentAndDirection) {
  Load("<p>one</p><p>two</p>");
  ASSERT_TRUE(web.SetSelection(0, 3));
  EXPECT_TRUE(web.ExecCommandID(2185));
  EXPECT_NE(FindNoCase(Body(), "<ul><li>one</li></ul>"), std::string::npos) << Body();
  ASSERT_TRUE(web.SetSelection(3, 3));
  EXPECT_TRUE(web.ExecCommandID(2184));
  EXPECT_NE(FindNoCase(Body(), "<ol><li>two</li></ol>"), std::string::npos) << Body();
  EXPECT_TRUE(web.ExecCommandID(57));
  EXPECT_NE(FindNoCase(Body(), "center"), std::string::npos) << Body();
  EXPECT_FALSE(web.ExecCommandID(1)) << "an unknown command does nothing";
  EXPECT_TRUE(web.Indent(true));
  EXPECT_NE(FindNoCase(Body(), "<ol><ol>"), std::string::npos) << "a list item indents as a nested list: " << Body();

  EXPECT_EQ(web.GetTextDirection(), "ltr");
  EXPECT_TRUE(web.SetTextDirection("RTL"));
  EXPECT_EQ(web.GetTextDirection(), "rtl");
  EXPECT_FALSE(web.SetTextDirection("up"));
  std::string stored;
  ASSERT_TRUE(web.StoredText(stored));
  EXPECT_TRUE(web.Modified());

  // Read-only pages take no command.
  web.SetEditMode(false);
  EXPECT_FALSE(web.ExecCommandID(59));
  EXPECT_FALSE(web.Indent(false));
}

TEST_F(HtmlCommandsTest, FontsAreAppliedExactlyAndReadBack) {
  Load("<p><b>bold</b> plain <font face=\"Serif\" size=\"5\" color=\"#ff0000\">red</font></p>");
  QFont fallback("Sans", 12);
  QFont font;
  QColor color;
  ASSERT_TRUE(web.SetSelection(11, 3));  // "red"
  web.GetSelectionFont(font, color, fallback, Qt::black);
  EXPECT_EQ(font.family().toLower(), "serif");
  EXPECT_EQ(font.pointSize(), 15) << "engine size 5 reads as 15 points";
  EXPECT_EQ(color, QColor(255, 0, 0));
  EXPECT_FALSE(font.bold());

  // A bold selection and a font without bold: bold goes; a plain one and a bold font: bold comes.
  ASSERT_TRUE(web.SetSelection(0, 4));
  QFont plain("Sans", 10);
  EXPECT_TRUE(web.ApplyFont(plain, Qt::blue, 2));
  ASSERT_TRUE(web.SetSelection(0, 4));
  web.GetSelectionFont(font, color, fallback, Qt::black);
  EXPECT_FALSE(font.bold()) << Body();
  ASSERT_TRUE(web.SetSelection(5, 5));
  QFont bold("Sans", 10);
  bold.setBold(true);
  bold.setItalic(true);
  EXPECT_TRUE(web.ApplyFont(bold, QColor(0, 128, 0)));
  ASSERT_TRUE(web.SetSelection(5, 5));
  web.GetSelectionFont(font, color, fallback, Qt::black);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_EQ(color, QColor(0, 128, 0));
  EXPECT_EQ(font.pointSize(), 9) << "10 points is engine size 3, read back as 9";

  // A background mark carries a class by which it is found again, and is set on a page only read too.
  web.SetEditMode(false);
  ASSERT_TRUE(web.SetSelection(5, 5));
  EXPECT_TRUE(web.SetBackColor(QColor(255, 255, 0), "extract"));
  EXPECT_EQ(web.GetBackColor(), QColor(255, 255, 0));
  EXPECT_NE(web.GetHTMLText(false).find("class=\"extract\""), std::string::npos) << Body();
  EXPECT_TRUE(web.Modified());
}

TEST_F(HtmlCommandsTest, SearchMarksFindingAndThePlainText) {
  Load("<p>The cat sat on the Cat mat.</p>", false);
  EXPECT_TRUE(web.HighlightSearchText("cat"));
  EXPECT_TRUE(web.HighlightShown);
  EXPECT_EQ(web.GetHTMLText(false).find("SearchHighlight") != std::string::npos, true);
  EXPECT_TRUE(web.HighlightSearchText("CAT")) << "the same text is marked once";
  std::string stored;
  web.SetEditMode(true);
  ASSERT_TRUE(web.StoredText(stored));
  EXPECT_EQ(stored, "<p>The cat sat on the Cat mat.</p>") << "marks never reach the page";
  EXPECT_TRUE(web.ClearSearchHighlight());
  EXPECT_EQ(Body(), "<p>The cat sat on the Cat mat.</p>");

  ASSERT_TRUE(web.SetSelection(0, 0));
  EXPECT_TRUE(web.FindText("cat"));
  int start = 0, length = 0;
  ASSERT_TRUE(web.GetSelection(start, length));
  EXPECT_EQ(start, 4);
  EXPECT_TRUE(web.FindText("cat"));
  ASSERT_TRUE(web.GetSelection(start, length));
  EXPECT_EQ(start, 19) << "the next hit after the selection";
  EXPECT_FALSE(web.FindText("dog"));

  std::string text;
  ASSERT_TRUE(web.ExtractText(text));
  EXPECT_EQ(text, "The cat sat on the Cat mat.");
  web.SetStoredText("<p>H<sub>2</sub>O <img src=\"/c/elements/p.png\"></p>");
  ASSERT_TRUE(web.WaitForDocument());
  web.FullHTML = true;
  ASSERT_TRUE(web.ExtractText(text, "/c"));
  EXPECT_EQ(text, "H[sub]2[/sub]O [img p.png]");
}

// The program's search text is marked on every page shown, in display and in editing; the marks make
// no change of the page and never reach what is stored.
TEST_F(HtmlCommandsTest, APageShownMarksTheProgramsSearchText) {
  for (const bool editing : {false, true}) {
    TakeHighlightText("cat");
    Load("<p>The cat sat.</p>", editing);
    TakeHighlightText("");
    EXPECT_TRUE(web.HighlightShown) << editing;
    EXPECT_NE(Body().find("SearchHighlight"), std::string::npos) << editing;
    EXPECT_FALSE(web.Modified()) << editing;
    std::string stored;
    ASSERT_TRUE(web.StoredText(stored));
    EXPECT_EQ(stored, "<p>The cat sat.</p>");
  }
  Load("<p>The cat sat.</p>");
  EXPECT_FALSE(web.HighlightShown) << "nothing searched for, nothing marked";
}

TEST_F(HtmlCommandsTest, CopyScrollCaretAndUndo) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "<p>line " + std::to_string(i) + "</p>";
  Load(lines);
  QApplication::clipboard()->setText("before");
  ASSERT_TRUE(web.SetSelection(5, 1));  // "0"
  ASSERT_TRUE(web.CopySelection());
  EXPECT_EQ(QApplication::clipboard()->text(), "0");

  EXPECT_EQ(web.GetScrollTop(), 0);
  ASSERT_TRUE(web.ScrollTo(300));
  ASSERT_TRUE(Eventually([&] { return web.GetScrollTop() == 300; }));
  ASSERT_TRUE(web.PlaceCaretAt(5, 5));
  int start = 0, length = -1;
  ASSERT_TRUE(web.GetSelection(start, length));
  EXPECT_GT(start, 0) << "the caret went where the view shows";
  EXPECT_EQ(length, 0);

  ASSERT_TRUE(web.SetSelection(0, 4));
  ASSERT_TRUE(web.ExecCommand("bold"));
  EXPECT_NE(Body().find("<b>line</b>"), std::string::npos);
  ASSERT_TRUE(web.Undo());
  ASSERT_TRUE(Eventually([&] { return web.GetHTMLText(false).find("<b>line</b>") == std::string::npos; }));

  // Pasted source goes in as written, a lone outer span too.
  ASSERT_TRUE(web.SetSelection(0, 4));
  ASSERT_TRUE(web.PasteHTML("<span class=\"Cloze\">LINE</span>"));
  EXPECT_EQ(Body().rfind("<p><span class=\"Cloze\">LINE</span> 0</p>", 0), 0u) << Body().substr(0, 80);
}

TEST_F(HtmlCommandsTest, ALongPageLoadsFromAFileAndSavesWithoutOurTags) {
  std::string page = "<html><head><title>long</title></head><body>";
  while (page.size() < 3u * 1024 * 1024) page += "<p>Paragraph \xC3\xA9t\xC3\xA9 of a long article.</p>";
  page += "<p>END</p></body></html>";
  Load(page, true);
  QVariant v;
  ASSERT_TRUE(web.Run("document.body.lastChild.textContent", v, TWeb::TimeoutMs));
  EXPECT_EQ(v.toString(), "END");
  ASSERT_TRUE(web.Run("document.body.firstChild.textContent", v, TWeb::TimeoutMs));
  EXPECT_EQ(v.toString(), QString::fromUtf8("Paragraph \xC3\xA9t\xC3\xA9 of a long article.")) << "read as UTF-8";
  std::string stored;
  ASSERT_TRUE(web.StoredText(stored));
  EXPECT_EQ(stored.find("data-korvantis"), std::string::npos);
  EXPECT_NE(stored.find("<title>long</title>"), std::string::npos);
  EXPECT_EQ(stored.size(), page.size()) << "the page comes back as it was";
  int start = 0, length = 0;
  ASSERT_TRUE(web.SetSelection(2000000, 5));
  ASSERT_TRUE(web.GetSelection(start, length));
  EXPECT_EQ(start, 2000000) << "selections beyond 500,000 characters";
  EXPECT_EQ(length, 5);
}

// A long page goes through a file of a new name in the temporary folder: a link placed under the name
// the control once chose (its process and address) is neither followed nor changed, the file is the
// user's own, and it goes when the page is no longer shown.
TEST_F(HtmlCommandsTest, ALongPagesFileIsNewAndNeverFollowsALinkInTheTemporaryFolder) {
  TempDir shared;
  struct TTmpDirBack {
    std::string old;
    bool had;
    ~TTmpDirBack() { had ? ::setenv("TMPDIR", old.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } back{::getenv("TMPDIR") ? ::getenv("TMPDIR") : "", ::getenv("TMPDIR") != nullptr};
  namespace fs = std::filesystem;
  fs::create_directory(shared.File("tmp"));
  ::setenv("TMPDIR", shared.File("tmp").c_str(), 1);
  const std::string victim = shared.File("victim.txt");
  { std::ofstream(victim) << "keep"; }
  const std::string guessed = shared.File("tmp/" + QString("korvantis-page-%1-%2.htm")
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(reinterpret_cast<quintptr>(&web), 0, 16)
                                                       .toStdString());
  fs::create_symlink(victim, guessed);
  std::string page = "<html><head></head><body>";
  while (page.size() < 400u * 1024) page += "<p>A long article.</p>";
  page += "<p>END</p></body></html>";
  Load(page, false);
  QVariant v;
  ASSERT_TRUE(web.Run("document.body.lastChild.textContent", v, TWeb::TimeoutMs));
  EXPECT_EQ(v.toString(), "END");
  std::ifstream in(victim);
  const std::string kept(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(kept == "keep") << "the linked file was written: " << kept.size() << " bytes";
  EXPECT_TRUE(fs::is_symlink(guessed));
  EXPECT_EQ(fs::read_symlink(guessed), fs::path(victim));
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(shared.File("tmp")))
    if (entry.path() != fs::path(guessed)) pages.push_back(entry.path());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pages[0])));
  EXPECT_EQ(fs::status(pages[0]).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  Load("<p>short</p>", false);
  EXPECT_FALSE(fs::exists(pages[0])) << "the page's file goes with the page";
}

}  // namespace

namespace {

// A long page lays out only what is in view; what reads the page as a whole still sees all of it.
TEST_F(HtmlCommandsTest, ALongPageReadsWhollyThoughOnlyItsViewIsLaidOut) {
  std::string page;
  for (int i = 0; page.size() < 600u * 1024; ++i) page += "<p>Paragraph " + std::to_string(i) + " &amp; more.</p>";
  page += "<h2>Last</h2><p>END</p>";
  Load(page);
  QVariant v;
  ASSERT_TRUE(web.Run("document.body.innerText.indexOf('END') < 0", v));
  EXPECT_TRUE(v.toBool()) << "the blocks out of view are not laid out";
  EXPECT_FALSE(web.Modified()) << "loading changes nothing";

  std::string text;
  ASSERT_TRUE(web.ExtractText(text));
  EXPECT_EQ(text.rfind("Paragraph 0 & more.", 0), 0u) << text.substr(0, 60);
  EXPECT_NE(text.find("Last"), std::string::npos);
  EXPECT_NE(text.find("END"), std::string::npos);
  EXPECT_EQ(text.find("<p>"), std::string::npos);

  // Scrolling goes by the whole layout's positions; reading the position at the top lays out only the view.
  const int top = web.GetScrollTop();
  EXPECT_EQ(top, 0);
  ASSERT_TRUE(web.Run("document.body.innerText.indexOf('END') < 0", v));
  EXPECT_TRUE(v.toBool()) << "the blocks out of view are still not laid out";
  ASSERT_TRUE(web.Run("korvantis.exactLayout(), document.documentElement.scrollHeight", v));
  const int height = v.toInt();
  const QString middle = "document.body.children[Math.floor(document.body.children.length / 2)]";
  ASSERT_TRUE(web.Run("Math.round(" + middle + ".getBoundingClientRect().top + scrollY)", v));
  const int target = v.toInt();
  EXPECT_GT(target, height / 3);
  EXPECT_TRUE(web.ScrollTo(target));
  EXPECT_TRUE(Eventually([&] { return web.GetScrollTop() == target; })) << web.GetScrollTop() << " " << target;
  ASSERT_TRUE(web.Run("Math.round(" + middle + ".getBoundingClientRect().top)", v));
  EXPECT_EQ(v.toInt(), 0) << "the paragraph is at the top of the view";

  // Typing marks the page modified; saving takes it back.
  ASSERT_TRUE(web.SetSelection(0, 0));
  ASSERT_TRUE(web.PasteHTML("<b>New</b> "));
  EXPECT_TRUE(web.Modified());
  web.ClearModified();
  EXPECT_FALSE(web.Modified());
}

// The page takes the keyboard focus from another control only once it was given a page, while it is
// a component on screen and outside a batch operation (a batch must not pull the user's keys into its pages).
TEST(HtmlFocusTest, APageTakesTheFocusOnlyWhenLoadedShownAndOutsideABatch) {
  QWidget window;
  auto* other = new QLineEdit(&window);
  auto* web = new TWeb(&window);
  web->setGeometry(0, 30, 300, 150);
  window.resize(300, 200);
  window.show();
  auto focused = [&] {
    QWidget* f = window.focusWidget();
    return f && (f == web || web->isAncestorOf(f));
  };
  other->setFocus();
  SetComponentTag(web, 1);
  web->SetFocus();
  EXPECT_FALSE(focused()) << "no page yet";
  web->SetStoredText("<p>text</p>");
  ASSERT_TRUE(web->WaitForDocument());
  // A page that is no element's component (a registry window's) is focused by its own window only.
  SetComponentTag(web, 0);
  web->SetFocus();
  EXPECT_FALSE(focused()) << "not a component";
  SetComponentTag(web, 1);
  BatchMode = true;
  web->SetFocus();
  BatchMode = false;
  EXPECT_FALSE(focused()) << "during a batch operation";
  web->hide();
  web->SetFocus();
  EXPECT_FALSE(focused()) << "while hidden";
  web->show();
  web->SetFocus();
  EXPECT_TRUE(focused());
}

}  // namespace

// The web import window offscreen over a scripted set of open pages: the list and its filters, the
// limits, the choice of pages and the elements that the import modes make.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "support/main_window_font.h"
#include "support/open_contents.h"
#include "collection/algorithm_services.h"
#include "components/component_data.h"
#include "foundation/window_placement.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/exchange_fixture.h"
#include "exchange/html_export.h"
#include "exchange/ui/html_export_dialog.h"
#include "exchange/ui/web_import_dialog.h"
#include "foundation/window_placement.h"
#include "exchange/web_import.h"
#include "foundation/formats.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "shell/shell_commands.h"
#include "shell/status_bar.h"

namespace {

class TScriptedPages : public IOpenPages {
 public:
  std::vector<TOpenPage> pages;
  std::vector<std::string> closed;
  bool ListPages(std::vector<TOpenPage>& out, std::string&) override {
    out = pages;
    return true;
  }
  bool ReadPage(const TOpenPage& page, TPageText& text, std::string&) override {
    readInBatch.push_back(BatchOperationActive);
    if (onRead) onRead();
    text.Html = "<body><p>Text of " + page.Title + "</p></body>";
    return true;
  }
  bool ReadBody(const TOpenPage& page, std::string& html, std::string&) override {
    html = "<div>frame</div><h1 class=\"firstHeading\">" + page.Title.substr(0, page.Title.find(" - ")) +
           "</h1><p>Body</p>";
    return true;
  }
  bool ListPictures(const TOpenPage&, std::vector<TPagePicture>& out, std::string&) override {
    ++listed;
    out = pictures;
    return true;
  }
  bool SavePicture(const TOpenPage&, const TPagePicture&, const std::string& file, std::string&) override {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image.save(QString::fromStdString(file), "PNG");
  }
  std::vector<TPagePicture> pictures;  // every page shows these
  int listed = 0;                      // how often the pictures were asked for
  bool ActivatePage(const TOpenPage&, std::string&) override { return true; }
  bool ClosePage(const TOpenPage& page, std::string&) override {
    closed.push_back(page.Id);
    return true;
  }
  bool OpenAddress(const std::string& address, std::string&) override {
    opened.push_back(address);
    return true;
  }
  std::vector<std::string> opened;
  std::vector<bool> readInBatch;  // whether each page was read while the import ran as a batch
  std::function<void()> onRead;   // runs as each page's text is read
};

class WebImportWindow : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The element window adds the imported pages, as in the program.
    window = std::make_unique<TElWind>(db);
    window->show();
    InstallWebImportWindow();
    pages.pages = {{"1", "Plants", "http://example.org/plants"},
                   {"2", "Leaf - Wikipedia", "https://en.wikipedia.org/wiki/Leaf"},
                   {"3", "Roots", "http://example.org/roots"}};
    SetOpenPages(&pages);
    URLMinPriority = 1;
    URLMaxPriority = 33;
    URLMaxPictures = 25;
    URLMinPicSize = 3000;
  }
  void TearDown() override {
    SetOpenPages(nullptr);
    IEs().clear();
    SetWebImportWindow(nullptr);
    window.reset();
    ExchangeTest::TearDown();
  }
  // The dialog's "Pages" import of the given rows into a new node.
  void ImportPageRows(TURLsDlg& dlg, std::initializer_list<int> rows) {
    dlg.FormShow();
    dlg.ImportMode->button(imPages)->setChecked(true);
    dlg.Location->button(1)->setChecked(true);
    for (const int row : rows) dlg.ListBox1->item(row)->setCheckState(Qt::Checked);
    dlg.ImportPagesClick();
  }
  std::vector<std::string> Rows(TURLsDlg& dlg) {
    std::vector<std::string> rows;
    for (int i = 0; i < dlg.ListBox1->count(); ++i)
      rows.push_back((dlg.ListBox1->item(i)->checkState() == Qt::Checked ? "+" : "-") +
                     dlg.ListBox1->item(i)->text().toStdString());
    return rows;
  }
  // The first page, the encyclopedia's, imported as a cleaned article under the current element.
  static void ImportTheEncyclopediaPage(TURLsDlg& dlg) {
    dlg.FormShow();
    dlg.Filter->button(1)->click();
    dlg.Location->button(1)->setChecked(true);
    dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
    dlg.ImportPagesClick();
  }
  std::string Title(std::int32_t n) {
    std::string t;
    db.GetTitle(n, false, t);
    return t;
  }
  TScriptedPages pages;
  std::unique_ptr<TElWind> window;
};

}  // namespace

TEST_F(WebImportWindow, FiltersKeepEachPagesCheckAndForceFullPages) {
  TURLsDlg dlg;
  dlg.FormShow();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "3 web articles available");
  ASSERT_EQ(dlg.ListBox1->count(), 3);
  EXPECT_EQ(dlg.ListBox1->item(1)->text().toStdString(), "Wiki - Leaf (https://en.wikipedia.org/wiki/Leaf)");
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.Filter->button(1)->click();
  EXPECT_EQ(dlg.Mode(), imPages);
  EXPECT_EQ(Rows(dlg), std::vector<std::string>{"-Wiki - Leaf (https://en.wikipedia.org/wiki/Leaf)"});
  EXPECT_EQ(dlg.windowTitle().toStdString(), "One web article found");
  dlg.SwapSelectionClick();
  dlg.Filter->button(0)->click();
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"+Plants (http://example.org/plants)",
                                                 "+Wiki - Leaf (https://en.wikipedia.org/wiki/Leaf)",
                                                 "-Roots (http://example.org/roots)"}));
  // The space key leaves the checks as they are.
  dlg.ListBox1->setCurrentRow(2);
  QTest::keyClick(dlg.ListBox1, Qt::Key_Space);
  EXPECT_EQ(Rows(dlg).back(), "-Roots (http://example.org/roots)");
}

// The browser a double click brings forward must not hide the window that waits for the user.
TEST_F(WebImportWindow, TheWindowStaysAboveTheBrowserItBringsForward) {
  const bool kept = StayOnTopDisabled;
  StayOnTopDisabled = false;
  TURLsDlg dlg;
  dlg.FormShow();
  StayOnTopDisabled = kept;
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WebImportWindow, LimitsIgnoreTextCapPicturesAndRefuseTinySizes) {
  TURLsDlg dlg;
  dlg.FormShow();
  const struct {
    QLineEdit* edit;
    const char* text;
  } typed[] = {{dlg.MinPriorEdit, "abc"}, {dlg.MaxPriorEdit, "40"}, {dlg.MinSizeEdit, "10"}, {dlg.MaxPicsEdit, "500"}};
  for (const auto& t : typed) {
    t.edit->setFocus();
    t.edit->selectAll();
    t.edit->insert(t.text);  // as typed: counts as edited
  }
  sink.Answer(mrNo);
  EXPECT_TRUE(dlg.ReadImportLimits());
  EXPECT_EQ(URLMinPriority, 1);
  EXPECT_EQ(URLMaxPriority, 40);
  EXPECT_EQ(URLMinPicSize, 3000);
  EXPECT_EQ(URLMaxPictures, 100);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Use new import settings in future imports?");
  EXPECT_EQ(db.Settings->ReadInteger("Defaults", "URL MaxPictures", 0), 0) << "No keeps them for this import only";
  sink.Answer(mrCancel);
  EXPECT_FALSE(dlg.ReadImportLimits());
}

TEST_F(WebImportWindow, TheHighlightedPageAloneBecomesALinkAndLiveLinksAreReadOnly) {
  {
    TURLsDlg dlg;
    dlg.FormShow();
    dlg.ImportMode->button(imLinks)->setChecked(true);
    dlg.Location->button(1)->setChecked(true);
    dlg.ListBox1->setCurrentRow(2);
    sink.AnswerChoice(0);  // "Currently highlighted document"
    dlg.ImportPagesClick();
    ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Title(dlg.Added[0]), "Link to: Roots:");
    // The link keeps where it came from: the import, the address and the time of the import.
    TReference ref;
    std::int32_t member = db.GetElementReference(dlg.Added[0]);
    ASSERT_GT(member, 0);
    dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry).GetReference(member, ref);
    EXPECT_EQ(ref.Source, "Web import");
    EXPECT_EQ(ref.Date, FormatDateTime("mmm dd, yyyy, hh:nn:ss", Now()));
  }
  IEs().clear();
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imLiveLinks)->setChecked(true);
  dlg.Location->button(0)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.CloseBox->setChecked(true);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 2u) << "the node and the live link";
  EXPECT_EQ(Title(dlg.Added[0]).rfind("Web import (", 0), 0u) << Title(dlg.Added[0]);
  EXPECT_EQ(db.Parent(dlg.Added[1]), dlg.Added[0]);
  EXPECT_EQ(Title(dlg.Added[1]), "Live: Plants:");
  TComponentData cd(&db);
  cd.Load(dlg.Added[1]);
  EXPECT_EQ(cd.GetReadOnly(1), 1);
  std::string html;
  cd.GetComponentHTML(1, html);
  EXPECT_EQ(LiveLinkAddress(html), "http://example.org/plants");
  EXPECT_EQ(pages.closed, std::vector<std::string>{"1"});
}

TEST_F(WebImportWindow, AnEncyclopediaPageArrivesCleanedWithItsSource) {
  TURLsDlg dlg;
  ImportTheEncyclopediaPage(dlg);
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Title(dlg.Added[0]), "Leaf");
  TComponentData cd(&db);
  cd.Load(dlg.Added[0]);
  std::string html;
  cd.GetComponentHTML(1, html);
  EXPECT_EQ(html.rfind("<b><font size=\"5\">Leaf</font></b><p><p>", 0), 0u) << html;
  TReference ref;
  std::int32_t p = db.GetElementReference(dlg.Added[0]);
  dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry).GetReference(p, ref);
  EXPECT_EQ(ref.Source, "Wikipedia");
  EXPECT_EQ(ref.Link, "https://en.wikipedia.org/wiki/Leaf");
  TElementInfo r = Record(dlg.Added[0]);
  EXPECT_EQ(r.LastRepetition + r.Interval, db.Today() + 1);
}

// An article is titled through the element window's title routine, which in the program is the main
// window's: the contents, the open browsers and the element window follow each imported article.
TEST_F(WebImportWindow, EachArticleIsTitledThroughTheMainWindowsTitleRoutine) {
  std::vector<std::pair<std::int32_t, std::string>> titled;
  window->OnSetElementTitle = [&](std::int32_t element, const std::string& title) {
    titled.emplace_back(element, title);
    db.SetElementTitle(element, title);
  };
  TURLsDlg dlg;
  ImportTheEncyclopediaPage(dlg);
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::pair<std::int32_t, std::string> leaf{dlg.Added[0], "Leaf"};
  EXPECT_NE(std::find(titled.begin(), titled.end(), leaf), titled.end()) << ::testing::PrintToString(titled);
  EXPECT_EQ(Title(dlg.Added[0]), "Leaf");
}

// The element window's caption names the page it shows once the import has titled it, whatever the
// mode: never the title the page had when the window took it ("Child: Web import (...)").
TEST_F(WebImportWindow, TheCaptionFollowsTheTitleOfTheShownPage) {
  const struct {
    int mode;
    const char* title;
  } cases[] = {{imPages, "Plants"}, {imLinks, "Link to: Plants:"}, {imLinkList, "Link list: Web import"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TURLsDlg dlg;
    dlg.FormShow();
    dlg.ImportMode->button(c.mode)->setChecked(true);
    dlg.Location->button(0)->setChecked(true);
    dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
    dlg.ImportPagesClick();
    ASSERT_EQ(dlg.Added.size(), 2u) << ::testing::PrintToString(sink.Texts());
    ASSERT_EQ(window->ElementNo(), dlg.Added[1]);
    EXPECT_EQ(Title(dlg.Added[1]), c.title);
    EXPECT_EQ(window->windowTitle().toStdString(), c.title);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  }
}

namespace {
// The element window as the program's one, with the web exchange commands on a main window.
struct TWebExchangeWindows {
  explicit TWebExchangeWindows(TElWind* window) {
    ElWind = window;
    RegisterWebExchangeCommands(&main, nullptr);
  }
  ~TWebExchangeWindows() { ElWind = nullptr; }
  QMainWindow main;
};
}  // namespace

// After the import the element window shows the last page again as the collection now holds it: the
// reference the import attached after the page was shown shows with it.
TEST_F(WebImportWindow, TheLastPageIsShownAgainWithItsReference) {
  const TWebExchangeWindows program(window.get());
  SetOpenPages(&pages);
  TURLsDlg dlg;
  ImportPageRows(dlg, {0});
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(window->ElementNo(), dlg.Added[0]);
  ASSERT_GT(db.GetElementReference(dlg.Added[0]), 0);
  auto* page = qobject_cast<TWeb*>(window->Components().Control(1));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->ReferenceShown);
  EXPECT_EQ(window->windowTitle().toStdString(), "Plants");
}

// A page whose text shows no picture keeps nothing: the browser is not asked for the page's pictures.
TEST_F(WebImportWindow, APageShowingNoPictureIsNotAskedForItsPictures) {
  TURLsDlg dlg;
  ImportPageRows(dlg, {2});
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Title(dlg.Added[0]), "Roots");
  EXPECT_EQ(pages.listed, 0);
}

TEST_F(WebImportWindow, TheElementWindowAddsTheArticleAndShowsWhatTheImportWrote) {
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.Filter->button(1)->click();
  dlg.Location->button(0)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 2u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t node = dlg.Added[0], article = dlg.Added[1];
  EXPECT_EQ(db.Parent(article), node);
  ASSERT_EQ(window->ElementNo(), article) << "the window adds the page and shows it";
  const std::string text = window->GetArticleText();
  EXPECT_EQ(text.rfind("<b><font size=\"5\">Leaf</font></b>", 0), 0u) << text;
  EXPECT_EQ(Record(article).AFactor, std::uint16_t(std::nearbyint(NewTopicAFactor(std::int32_t(text.size())) * 1000)));
  // Leaving the page must not write the window's older copy over the article.
  window->GoToElement(node);
  TComponentData cd(&db);
  cd.Load(article);
  std::string html;
  cd.GetComponentHTML(1, html);
  EXPECT_EQ(html, text);
}

// With the contents open and its top branch read, the import's node comes in through the contents window:
// the tree shows it with its pages, and showing a page there needs no error about a child it cannot find.
TEST_F(WebImportWindow, TheImportNodeAndItsPagesShowInTheOpenContents) {
  const auto contents = OpenContentsWithTopBranch(db);
  TContentsModel& tree = contents->Model();
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.Filter->button(1)->click();
  dlg.Location->button(0)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 2u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t node = dlg.Added[0];
  ASSERT_TRUE(tree.IndexOf(node).isValid());
  EXPECT_EQ(tree.IndexOf(node).parent(), tree.TopIndex());
  const QModelIndex shown = contents->MakeVisible(dlg.Added[1], true);
  EXPECT_EQ(tree.ElementAt(shown), dlg.Added[1]);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Record(node).Status, ElementStatus::Dismissed);
  // The node is of the current category, whose root it joins.
  std::int32_t category = 0;
  db.GetElementCategory(node, category);
  EXPECT_GT(category, 0);
  EXPECT_EQ(category, CollectionSettings.CurrentCategory);
}

TEST_F(WebImportWindow, TheLinkListIsANewTopicOfTheElementWindowUnderTheImportNode) {
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imLinkList)->setChecked(true);
  dlg.Location->button(0)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.ListBox1->item(2)->setCheckState(Qt::Checked);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 2u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t list = dlg.Added[1];
  EXPECT_EQ(db.Parent(list), dlg.Added[0]);
  EXPECT_EQ(window->ElementNo(), list);
  EXPECT_EQ(Title(list), "Link list: Web import");
  const std::string text = window->GetArticleText();
  EXPECT_NE(text.find("http://example.org/roots"), std::string::npos) << text;
  TElementInfo r = Record(list);
  EXPECT_EQ(r.LastRepetition + r.Interval, db.Today() + 1);
}

TEST_F(WebImportWindow, TheExportFormKeepsItsDataAndPublishesTheBranch) {
  QAItem("Question?", "Answer");
  {
    THTMLForm form(1);
    form.FormShow();
    EXPECT_EQ(form.TitleEdit->text().toStdString(), db.CollectionName);
    form.AuthorEdit->setText("Ann");
    form.DownloadEdit->setText("example.org/c.zip");
    form.PriceEdit->setText("9");
    form.PriceEditClick();
    EXPECT_EQ(form.StatusBox->currentIndex(), 2);
    form.OKClick();
    EXPECT_EQ(form.Pages, 2);
  }
  // The pages go to the collection's "html" folder and open in the browser; nothing more is said.
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + HTMLExportFolder(db) + "/index.htm"});
  THTMLExportSettings s;
  LoadHTMLExportSettings(db, s);
  EXPECT_EQ(s.Author, "Ann");
  EXPECT_EQ(s.Download, "http://example.org/c.zip");
  EXPECT_EQ(s.Status, 2);
  EXPECT_EQ(s.Price, "9");
  EXPECT_EQ(db.Settings->ReadString("HTML", "Folder", "<none>"), "<none>");
  EXPECT_TRUE(std::filesystem::exists(HTMLExportFolder(db) + "/index.htm"));
}

// The main window's commands: the export form opens over the element window; viewing an export that is
// not there yet offers it, and the export's own opening of the pages is the only one.
TEST_F(WebImportWindow, TheExportOpensOverTheElementWindowAndItsPagesOpenOnce) {
  QAItem("Question?", "Answer");
  const TWebExchangeWindows program(window.get());
  QWidget* owner = nullptr;
  const auto answerForm = [&owner] {
    QTimer::singleShot(0, [&owner] {
      if (auto* form = qobject_cast<THTMLForm*>(QApplication::activeModalWidget())) {
        owner = form->parentWidget();
        form->OKClick();
      }
    });
  };
  answerForm();
  sink.Answer(mrYes);  // "Export as HTML?"
  ASSERT_TRUE(RunShellCommand("MIViewHTML"));
  EXPECT_EQ(owner, static_cast<QWidget*>(window.get()));
  const std::string index = "file://" + HTMLExportFolder(db) + "/index.htm";
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{index});
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts()[0].rfind("HTML files not found\r\nFile: ", 0), 0u) << sink.Texts()[0];
  // With the pages there, the command opens them without asking.
  sink.Clear();
  ASSERT_TRUE(RunShellCommand("MIViewHTML"));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(systemUi.opened, (std::vector<std::string>{index, index}));
  owner = nullptr;
  answerForm();
  ASSERT_TRUE(RunShellCommand("MIHTMLExport"));
  EXPECT_EQ(owner, static_cast<QWidget*>(window.get()));
}

// With no page open the list stays empty and the window keeps its caption.
TEST_F(WebImportWindow, NoOpenPageLeavesTheCaptionAsItWas) {
  pages.pages.clear();
  TURLsDlg dlg;
  const QString caption = dlg.windowTitle();
  dlg.FormShow();
  EXPECT_EQ(dlg.ListBox1->count(), 0);
  EXPECT_EQ(dlg.windowTitle(), caption);
}

// Close selected closes the checked pages in the browser and reads the list again a second later, when
// the browser has let them go; meanwhile the list names none of the dropped pages.
TEST_F(WebImportWindow, CloseSelectedReadsTheListAgainASecondLater) {
  TURLsDlg dlg;
  dlg.FormShow();
  ASSERT_EQ(dlg.ListBox1->count(), 3);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.CloseSelectedClick();
  EXPECT_EQ(pages.closed, std::vector<std::string>{"1"});
  EXPECT_EQ(dlg.ListBox1->count(), 0);
  EXPECT_TRUE(dlg.RefreshTimer->isActive());
  EXPECT_EQ(dlg.RefreshTimer->interval(), 1000);
  pages.pages.erase(pages.pages.begin());  // the browser has closed it
  QTRY_COMPARE_WITH_TIMEOUT(dlg.ListBox1->count(), 2, 60000);
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"-Wiki - Leaf (https://en.wikipedia.org/wiki/Leaf)",
                                                 "-Roots (http://example.org/roots)"}));
}

// Opening an article waits for it as long as the user lets it: a page that takes long to come still
// opens the import window.
TEST_F(WebImportWindow, TheArticleIsAwaitedUntilItComesOrTheUserGivesUp) {
  struct TLatePage : TScriptedPages {
    int looks = 0;
    bool ListPages(std::vector<TOpenPage>& out, std::string& error) override {
      if (++looks == 100) pages = {{"2", "Leaf - Wikipedia", "https://en.wikipedia.org/wiki/Leaf"}};
      return TScriptedPages::ListPages(out, error);
    }
  } late;
  SetOpenPages(&late);
  const int interval = OpenPagePollInterval;
  OpenPagePollInterval = 0;
  int shown = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* dlg = qobject_cast<TURLsDlg*>(QApplication::activeModalWidget())) {
      ++shown;
      dlg->CancelClick();
    }
  });
  closer.start(1);
  sink.AnswerInput("Leaf");
  OpenWikipediaArticle(nullptr);
  closer.stop();
  OpenPagePollInterval = interval;
  EXPECT_EQ(late.opened, std::vector<std::string>{"https://en.wikipedia.org/wiki/Leaf"});
  EXPECT_GE(late.looks, 100);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// After the import the element window runs its Esc procedure: a window left in editing shows the new
// page in display.
TEST_F(WebImportWindow, TheElementWindowEndsEditingAfterTheImport) {
  const TWebExchangeWindows program(window.get());
  SetOpenPages(&pages);
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imPages)->setChecked(true);
  dlg.Location->button(1)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  window->Core().SetElementMode(emEditing);
  ASSERT_EQ(window->Core().ElementMode, emEditing);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->ElementNo(), dlg.Added[0]);
  EXPECT_EQ(window->Core().ElementMode, emDisplay);
}

// A Yes to more children than the limit allows holds for that import only: the next branch that grows
// past the limit is asked about again.
TEST_F(WebImportWindow, AYesToMoreChildrenHoldsForThatImportOnly) {
  const auto limit = ChildrenPerBranchLimit;
  ChildrenPerBranchLimit = 1;
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imLinks)->setChecked(true);
  dlg.Location->button(0)->setChecked(true);
  dlg.SelectAllClick();
  sink.Answer(mrYes);
  dlg.ImportPagesClick();
  ChildrenPerBranchLimit = limit;
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[0].rfind("Import count exceeds your children per branch limit:", 0), 0u);
  EXPECT_EQ(dlg.Added.size(), 4u) << "the node and three links";
  EXPECT_FALSE(ChildrenLimitOverride);
}

// The video command looks for the text selected in the element window without asking for a title.
TEST_F(WebImportWindow, TheVideoSearchTakesTheSelectedTextAsItsTitle) {
  const std::int32_t page = Topic(1, "Leaves");
  TComponentData set(&db);
  set.ElementNo = page;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetCoordinates(1, 10, 10, 300, 50);
  set.SetComponentText(1, "  green leaf\r\n");
  ASSERT_TRUE(set.Save(page));
  window->GoToElement(page);
  window->Components().EditComponent(1);
  QPlainTextEdit* memo = window->Components().Editor(1)->Memo;
  ASSERT_NE(memo, nullptr);
  memo->selectAll();
  OpenYouTubeSearch(nullptr);
  EXPECT_EQ(pages.opened, std::vector<std::string>{"https://www.youtube.com/results?search_query=green%20leaf"});
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The pages come in as a batch (element and registry operations skip their questions); its end writes
// the priority queue that named them.
TEST_F(WebImportWindow, PagesComeInAsABatchAndTheQueueIsWrittenAtItsEnd) {
  TURLsDlg dlg;
  ImportPageRows(dlg, {0, 2});
  ASSERT_EQ(dlg.Added.size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(pages.readInBatch, (std::vector<bool>{true, true}));
  EXPECT_FALSE(BatchOperationActive);
  std::ifstream file(db.PriorityQueue->FileName, std::ios::binary);
  std::vector<std::int32_t> saved;
  for (std::int32_t v; file.read(reinterpret_cast<char*>(&v), 4);) saved.push_back(v);
  for (std::int32_t added : dlg.Added)
    EXPECT_NE(std::find(saved.begin(), saved.end(), added), saved.end()) << added;
}

// Pages imported one after another: each page the window added has loaded, edited, before the next is
// read, none of them takes the focus while the batch runs, and each element keeps its own page.
TEST_F(WebImportWindow, EachPageOfABatchHasLoadedBeforeTheNextAndNoneTakesTheFocus) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  pages.pages.push_back({"4", "Stems", "http://example.org/stems"});
  // As each page is read: the page the window added before it, and whether a page holds the window's focus.
  std::vector<std::string> seen;
  pages.onRead = [&] {
    std::string state = "no page";
    if (auto* web = qobject_cast<TWeb*>(window->Components().Control(1)))
      state = std::string(web->Loaded() ? "loaded" : "loading") + (web->Editable() ? " edited" : "");
    const QWidget* focus = window->focusWidget();
    for (TWeb* web : window->findChildren<TWeb*>())
      if (focus && (focus == web || web->isAncestorOf(focus))) state += " focused";
    seen.push_back(state);
  };
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imPages)->setChecked(true);
  dlg.Location->button(1)->setChecked(true);
  for (int row = 0; row < dlg.ListBox1->count(); ++row)
    if (!dlg.ListBox1->item(row)->text().startsWith("Wiki")) dlg.ListBox1->item(row)->setCheckState(Qt::Checked);
  dlg.ImportPagesClick();
  pages.onRead = nullptr;
  ASSERT_EQ(dlg.Added.size(), 3u) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(BatchMode);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
            (std::vector<std::string>{"loaded edited", "loaded edited"}));
  std::vector<std::string> texts;
  for (std::int32_t n : dlg.Added) {
    TComponentData cd(&db);
    cd.Load(n);
    std::string html;
    cd.GetComponentHTML(1, html);
    texts.push_back(Title(n) + ": " + (html.find("Text of " + Title(n)) != std::string::npos ? "its page" : html));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Plants: its page", "Roots: its page", "Stems: its page"}));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Whichever way the web import window closes, the element window is the active one afterwards.
TEST_F(WebImportWindow, TheElementWindowIsActiveAgainAfterACancel) {
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  QTimer::singleShot(0, [] {
    if (auto* dlg = qobject_cast<TURLsDlg*>(QApplication::activeModalWidget())) dlg->CancelClick();
  });
  ShowWebImport(0, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
}

// Pictures come into the element's own layout: a template the new page took ("Article Picture") is
// imposed and detached first, so that it cannot lay its own single picture over them.
TEST_F(WebImportWindow, PicturesComeIntoAPageWhoseTemplateIsDetachedFirst) {
  TComponentData layout(&db);
  layout.ResetParameters(true);
  layout.SetArticlePictureTemplate();
  ASSERT_GT(db.TemplateRegistry->AddTemplate("Article Picture", 0, false, layout), 0);
  pages.pictures = {{"http://example.org/a.png", "A", 200, 200, 5000}, {"http://example.org/b.png", "B", 200, 200, 5000}};
  TURLsDlg dlg;
  dlg.FormShow();
  dlg.ImportMode->button(imPagesWithPictures)->setChecked(true);
  dlg.Location->button(1)->setChecked(true);
  dlg.ListBox1->item(0)->setCheckState(Qt::Checked);
  dlg.ImportPagesClick();
  ASSERT_EQ(dlg.Added.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t n = dlg.Added[0];
  EXPECT_EQ(db.GetElementTemplate(n), 0);
  ASSERT_EQ(window->ElementNo(), n);
  const TComponentData& shown = window->Components().ComponentData();
  int pictures = 0;
  for (int k = 1; k <= shown.ComponentNo; ++k)
    if (shown.GetComponentType(k) == ctImage && shown.GetImageMember(k) > 0) ++pictures;
  EXPECT_EQ(pictures, 2);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The web import and HTML export windows speak in the main window's font.
TEST_F(WebImportWindow, TheWindowTakesTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  const QFont& font = mainWindow.font;
  TURLsDlg dlg;
  EXPECT_EQ(dlg.font().pointSize(), font.pointSize());
  THTMLForm form(1);
  EXPECT_EQ(form.font().pointSize(), font.pointSize());
}

// The element browser: captions, header sorting and its reversal, marks, child browsers, subset algebra
// and the simple layout of the lower user levels.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTest>
#include <QCheckBox>
#include <QMenu>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QTextDocument>
#include <QToolTip>
#include <QKeyEvent>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <stdexcept>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/learning_queues.h"
#include "foundation/access_level.h"
#include "foundation/queue.h"
#include "collection/subset_operations.h"
#include "collection/tree_consistency.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "components/ui/web_control.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/browser_operations.h"
#include "navigation/browser_rows.h"
#include "navigation/text_search.h"
#include "navigation/contents_fixture.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "platform/file_calls.h"
#include "platform/posted_messages.h"
#include "registries/category_tasklist.h"
#include "registries/ui/registry_form.h"
#include "scheduling/postpone.h"
#include "scheduling/ui/postpone_dialog.h"
#include "support/eventually.h"
#include "support/open_watch.h"
#include "statistics/ui/repetition_graph_dialog.h"

namespace {

class BrowserTest : public ContentsTest {
 protected:
  void TearDown() override {
    browser.reset();
    ContentsTest::TearDown();
  }
  // Seven elements E0..E6; the subset file the user chooses holds E4 and E6.
  std::vector<std::int32_t> SevenElementsAndTheirOtherSubset() {
    std::vector<std::int32_t> e;
    for (int i = 0; i < 7; ++i) e.push_back(Add(1, "E" + std::to_string(i)));
    chosen = dir.File("other.sub");
    TQueue other;
    other.Add(e[4], true);
    other.Add(e[6], true);
    other.SaveToFile(chosen);
    return e;
  }
  TBrowser& Open(std::uint8_t kind, const std::vector<std::int32_t>& elements) {
    TBrowserLinks links;
    links.ShownElement = [this] { return shown; };
    links.GoToElement = [this](std::int32_t e) { shown = e; };
    links.BrowseSubsetFile = [this](const std::string& path) {
      opened.push_back(path);
      if (browseSubset) browseSubset(path);
    };
    links.ChooseSubsetFile = [this] { return chosen; };
    if (startPass) links.StartSubsetPass = startPass;
    links.BringWorkloadToFront = [this] { ++workloadRaised; };
    links.SaveBrowserLayout = [this] { ++layoutsSaved; };
    links.TransferToCollection = [this](const std::string& path) { transferred.push_back(path); };
    links.ChooseSubsetFileToSave = [this] { return toSave; };
    links.StartRandomSet = [this](const TQueue& set, const std::string& caption, bool learn) {
      randomSets.push_back({Contents(set), caption, learn});
    };
    links.ReloadElement = [this] { ++reloaded; };
    links.BrowseOutstanding = [this] { ++outstandingReopened; };
    links.ExportAsText = [this](const TQueue& set) { exported.push_back({"text", Contents(set)}); };
    links.ExportAsXML = [this](const TQueue& set) { exported.push_back({"XML", Contents(set)}); };
    links.SearchBrowser = [this] { exported.push_back({"search", {}}); };
    links.RefreshStatistics = [this] { ++statisticsRefreshed; };
    if (contextShortcuts) links.UpdateContextMenuShortcuts = contextShortcuts;
    browser = std::make_unique<TBrowser>(db, links);
    browser->setAttribute(Qt::WA_DeleteOnClose, false);
    auto items = std::make_unique<TItems>(kind);
    for (std::int32_t e : elements) items->Elements.Add(e, true);
    browser->SetItems(std::move(items));
    return *browser;
  }
  // A browser of the elements at that place, shown, switched to its pictures.
  TBrowser& ShowPictures(TBrowserLinks links, const QRect& place, const std::vector<std::int32_t>& elements) {
    browser = std::make_unique<TBrowser>(db, std::move(links));
    browser->setAttribute(Qt::WA_DeleteOnClose, false);
    browser->setGeometry(place);
    browser->show();
    auto items = std::make_unique<TItems>(ikSubset);
    for (std::int32_t e : elements) items->Elements.Add(e, true);
    browser->SetItems(std::move(items));
    browser->ToggleThumbnails();
    return *browser;
  }
  std::vector<std::int32_t> Set() const {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= browser->ElementCount(); ++i) v.push_back(browser->Items->GetElement(i));
    return v;
  }
  std::int32_t Memorized(const std::string& title, int interval) {
    const std::int32_t e = Add(1, title, ElementType::Item);
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.Status = ElementStatus::Memorized;
    r.Interval = std::uint16_t(interval);
    r.LastRepetition = std::int16_t(db.Today());
    db.WriteElementInfo(e, r);
    return e;
  }

  static std::vector<std::int32_t> Contents(const TQueue& q) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    return v;
  }
  // A command of the browser's menu by its text (submenus included).
  static QAction* Command(TBrowser& b, const QString& text) {
    for (QAction* a : b.PopupMenu1->findChildren<QAction*>())
      if (a->text() == text && !a->menu()) return a;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  // The elements of a subset file.
  static std::vector<std::int32_t> FileSet(const std::string& path) {
    TItems set(ikSubset);
    set.FillOutFromFile(path);
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= set.Count(); ++i) v.push_back(set.GetElement(i));
    return v;
  }

  // The contents window's batch menu as the browser's Process elements command drops it.
  QMenu* BatchMenu(TBrowser& b) {
    QMenu* menu = Window().findChild<QMenu*>("MIProcess");
    QAction* process = b.findChild<QAction*>("MIProcessBrowser");
    if (!menu || !process) return nullptr;
    process->trigger();
    menu->hide();
    return menu;
  }

  std::unique_ptr<TBrowser> browser;
  std::int32_t shown = 0;
  std::vector<std::string> opened;
  std::string chosen;
  std::function<void(int)> startPass;
  int workloadRaised = 0;
  int layoutsSaved = 0;
  std::vector<std::string> transferred;
  std::string toSave;
  struct TRandomSet {
    std::vector<std::int32_t> set;
    std::string caption;
    bool learn;
  };
  std::vector<TRandomSet> randomSets;
  int reloaded = 0, statisticsRefreshed = 0, outstandingReopened = 0;
  std::vector<std::pair<std::string, std::vector<std::int32_t>>> exported;
  std::function<void(const std::string&)> browseSubset;
  std::function<void()> contextShortcuts;  // the main window's Alt+F10 hand-over
  // A browser on these elements, shown and switched to thumbnails.
  void ShowAsThumbnails(const TBrowserLinks& links, std::initializer_list<std::int32_t> elements) {
    browser = std::make_unique<TBrowser>(db, links);
    browser->setAttribute(Qt::WA_DeleteOnClose, false);
    browser->resize(900, 600);
    browser->show();
    auto items = std::make_unique<TItems>(ikSubset);
    for (const std::int32_t e : elements) items->Elements.Add(e, true);
    browser->SetItems(std::move(items));
    browser->ToggleThumbnails();
  }
};

// The interface labels of a translated interface.
class TranslatedLabels : public TStandInLearningNeighbours {
 public:
  std::string InterfaceText(int n) override { return n == 10 ? "Suche" : n == 13 ? "&Verlauf" : ""; }
};

// The batch menu's Move to category asks for the category in its registry window; the chosen category
// takes the browser's elements under its hook.
TEST_F(BrowserTest, TransferChoosesTheCategoryAndMovesTheSetUnderItsHook) {
  const std::int32_t hook = Add(1, "Hook"), a = Add(1, "A"), b2 = Add(1, "B");
  auto* categories = dynamic_cast<TCategoryRegistry*>(db.RegistryOfKind(rkCategory));
  ASSERT_NE(categories, nullptr);
  TCategoryRecord record;
  record.Root = 1;
  record.Hook = hook;
  const std::int32_t target = categories->AddCategory(record, "Target", false);
  ASSERT_GT(target, 0);
  TBrowser& b = Open(ikSubset, {a, b2});
  QMenu* menu = BatchMenu(b);
  ASSERT_NE(menu, nullptr);
  QAction* transfer = menu->findChild<QAction*>("MIMoveToCategoryProcess");
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->isEnabled());
  transfer->trigger();
  TRegistryForm* chooser = RegistryWindow(rkCategory);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->LinkStatus, lsActive);
  EXPECT_EQ(chooser->LinkType, ltBrowserCategory);
  ASSERT_TRUE(RegistryFormLinks().MoveToCategory);
  sink.Answer(mrYes);
  RegistryFormLinks().MoveToCategory(&b, target);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Do you want to transfer browser elements", "2 element(s) moved"}));
  EXPECT_EQ(db.Parent(a), hook);
  EXPECT_EQ(db.Parent(b2), hook);
  CloseRegistryWindows();
}

// A lecturer's collection: three categories (Definitions with its hook at its root, Concepts with its hook
// "Inbox" below its root, Examples rooted inside an import folder) and import folders of hundreds of
// items. The browser of all elements, with its first rows marked, moves its whole set to Definitions: the
// root, the target and the hook "Inbox" (which would leave its root's branch) stay where they were, every
// other element, category roots with their branches included, goes under the hook of Definitions, the
// tree stays whole, and opening the collection again and showing the long branch reports nothing.
TEST_F(BrowserTest, MovingAllElementsToACategoryKeepsAHookInItsRootsBranchAndTheTreeWhole) {
  const std::int32_t definitions = Add(1, "Definitions"), concepts = Add(1, "Concepts");
  const std::int32_t inbox = Add(concepts, "Inbox"), imports = Add(1, "Import 1"), more = Add(1, "Import 2");
  const std::int32_t examples = Add(imports, "Examples");
  auto* categories = dynamic_cast<TCategoryRegistry*>(db.RegistryOfKind(rkCategory));
  ASSERT_NE(categories, nullptr);
  const std::int32_t target = AddCategoryAt(definitions, "Definitions");
  TCategoryRecord record;
  record.Root = concepts;
  record.Hook = inbox;
  ASSERT_GT(categories->AddCategory(record, "Concepts", false), 0);
  AddCategoryAt(examples, "Examples");
  db.PriorityQueue->AutoSave = false;
  for (int i = 0; i < 20; ++i) Add(definitions, "Term " + std::to_string(i), ElementType::Item);
  for (int i = 0; i < 20; ++i) Add(inbox, "Idea " + std::to_string(i), ElementType::Item);
  for (int i = 0; i < 20; ++i) Add(examples, "Case " + std::to_string(i), ElementType::Item);
  for (int i = 0; i < 300; ++i) Add(imports, "Page " + std::to_string(i));
  for (int i = 0; i < 300; ++i) Add(more, "Chapter " + std::to_string(i));
  db.PriorityQueue->AutoSave = true;
  db.PriorityQueue->Save();
  const std::vector<std::int32_t> anchors = {1, definitions, inbox};
  std::map<std::int32_t, std::int32_t> parents;
  for (std::int32_t e : anchors) parents[e] = db.Parent(e);

  TItems all(ikAll);
  all.FillOut(TBrowserParameters{});
  std::vector<std::int32_t> elements;
  for (std::int32_t i = 1; i <= all.Count(); ++i) elements.push_back(all.GetElement(i));
  ASSERT_EQ(elements.size(), std::size_t(db.Header.Total));
  TBrowser& b = Open(ikAll, elements);
  sink.AnswerInput("1-500");
  b.MarkRowRange(true);
  QMenu* menu = BatchMenu(b);
  ASSERT_NE(menu, nullptr);
  menu->findChild<QAction*>("MIMoveToCategoryProcess")->trigger();
  ASSERT_TRUE(RegistryFormLinks().MoveToCategory);
  sink.Clear();
  sink.Answer(mrYes);
  RegistryFormLinks().MoveToCategory(&b, target);
  CloseRegistryWindows();
  // Everything but the root, the target and the hook moves: the 60 items, Concepts, the import folders,
  // Examples and the 600 pages and chapters.
  const std::int32_t moved = std::int32_t(elements.size()) - std::int32_t(anchors.size());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Do you want to transfer browser elements",
                                                    std::to_string(moved) + " element(s) moved"}));
  for (std::int32_t e : anchors) EXPECT_EQ(db.Parent(e), parents[e]) << e;
  EXPECT_EQ(db.GetChildrenCount(definitions), moved);
  for (std::int32_t e : {concepts, imports, examples, more}) EXPECT_EQ(db.Parent(e), definitions) << e;
  ExpectTreeConsistent(db);

  // The next opening, with the contents window showing an element of the long branch.
  browser.reset();
  window.reset();
  db.CloseCollection();
  sink.Clear();
  std::string path = dir.File("Tree");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  Window().ReloadTree();
  Window().MakeVisible(db.LastChild(definitions), true);
  EXPECT_EQ(Current(), db.LastChild(definitions));
  EXPECT_EQ(ChildTitles(definitions).size(), std::size_t(moved));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// Learning the browser's set keeps the search text, so that a pass taken up later marks it again.
TEST_F(BrowserTest, LearningTheSetKeepsTheSearchTextForItsPass) {
  const std::int32_t a = Add(1, "A", ElementType::Topic);
  TakeHighlightText("photosynthesis");
  int started = 0;
  startPass = [&started](int) { ++started; };
  Open(ikItems, {a});
  browser->LearnBrowser(4);
  TakeHighlightText("");
  ASSERT_EQ(started, 1) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(CollectionSettings.HighlightString, "photosynthesis");
  db.FreeBranchLearning();
}

TEST_F(BrowserTest, CaptionCountsTheElements) {
  EXPECT_EQ(Open(ikItems, {}).windowTitle().toStdString(), "Items (no elements)");
  const std::int32_t a = Add(1, "A", ElementType::Item);
  EXPECT_EQ(Open(ikItems, {a}).windowTitle().toStdString(), "Items (1 elements)");
}

// A translated interface names the subset and history browsers by its labels, counts without English
// words and keeps the English menu from a right click.
TEST_F(BrowserTest, ATranslatedInterfaceNamesTheBrowserByItsLabelsAndHidesTheMenu) {
  TranslatedLabels labels;
  labels.translated = true;
  SetLearningNeighbours(&labels);
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B");
  EXPECT_EQ(Open(ikSubset, {}).windowTitle().toStdString(), "Suche");
  EXPECT_EQ(Open(ikSubset, {a, b2}).windowTitle().toStdString(), "Suche (2)");
  EXPECT_EQ(Open(ikHistory, {a}).windowTitle().toStdString(), "Verlauf (1)");
  emit browser->Grid->customContextMenuRequested(QPoint(5, 5));
  EXPECT_FALSE(browser->PopupMenu1->isVisible());
  labels.translated = false;
  EXPECT_EQ(Open(ikSubset, {a}).windowTitle().toStdString(), "Subset elements (1 elements)");
  emit browser->Grid->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(browser->PopupMenu1->isVisible());
  browser->PopupMenu1->hide();
  SetLearningNeighbours(nullptr);
}

// Closing a browser ends the search dialog opened over its set; closing the outstanding browser brings
// the workload window forward.
TEST_F(BrowserTest, ClosingEndsItsSearchAndTheOutstandingOneRaisesTheWorkload) {
  const std::int32_t a = Add(1, "A");
  Open(ikItems, {a}).show();
  ShowSearchDialog(5, browser.get());
  ASSERT_TRUE(FindDlg().isVisible());
  browser->close();
  EXPECT_FALSE(FindDlg().isVisible());
  EXPECT_EQ(workloadRaised, 0);
  Open(ikOutstanding, {a}).show();
  browser->close();
  EXPECT_EQ(workloadRaised, 1);
}

// A failure while the browser is activated is told once per activation; the browser is still the current
// one and its grid still answers.
TEST_F(BrowserTest, AFailedActivationIsToldAndTheBrowserStaysCurrent) {
  const std::int32_t a = Add(1, "A"), b = Add(1, "B");
  int calls = 0;
  contextShortcuts = [&] {
    ++calls;
    throw std::runtime_error("no shortcut table");
  };
  TBrowser& w = Open(ikItems, {a, b});
  w.show();
  w.activateWindow();
  ASSERT_TRUE(Eventually([&] { return calls > 0; }));
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().size(), std::size_t(calls));
  for (const std::string& text : sink.Texts())
    EXPECT_EQ(text.rfind("Error activating browser", 0), 0u) << text;
  EXPECT_NE(sink.Texts().front().find("no shortcut table"), std::string::npos) << sink.Texts().front();
  EXPECT_EQ(CurrentBrowser(), &w);
  EXPECT_EQ(w.ElementCount(), 2);
}

// The toolbar holds the browser's buttons; the tree-order button sorts in the knowledge tree's order and
// the find-current button moves to the element window's element.
TEST_F(BrowserTest, ToolbarButtonsSortByTreeOrderAndFindTheShownElement) {
  const std::int32_t first = Add(1, "First"), second = Add(1, "Second"), third = Add(1, "Third");
  TBrowser& b = Open(ikSubset, {third, first, second});
  for (const char* name : {"StandardSize", "ToolButton8", "LearnBtn", "ReviewTopics", "MemorizedButton", "ToolButton1",
                           "TopicsBtn", "ChildSelected", "ChildUnselected", "Sources", "ToolButton2", "PostponeBtn",
                           "AdvanceTopicsBtn", "AdvanceItemsBtn", "SpreadPriorityBtn", "ApplyTemplateBtn",
                           "InsertPicture", "RandomBtn", "SaveRepsButton", "FindBtn", "GoToElWindElement",
                           "SaveSubsetButton", "GoToButton", "Synch"})
    EXPECT_TRUE(b.Speedbar->findChild<QAction*>(name)) << name;
  EXPECT_TRUE(b.Speedbar->findChild<QToolButton*>("ProcessElementsButton"));
  b.Speedbar->findChild<QAction*>("ToolButton2")->trigger();
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{first, second, third}));
  shown = third;
  b.Speedbar->findChild<QAction*>("GoToElWindElement")->trigger();
  EXPECT_EQ(b.CurrentRow(), 3);
}

TEST_F(BrowserTest, HeaderClicksSortAndThenReverseButADragDoesNotSort) {
  const std::int32_t shortOne = Memorized("Short", 5), longOne = Memorized("Long", 50), middle = Memorized("Mid", 20);
  TBrowser& b = Open(ikMemorized, {shortOne, longOne, middle});
  const int intervals = b.ColumnOfName("Intrv");
  b.SortByColumn(intervals);
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{longOne, middle, shortOne})) << "longest interval first";
  b.SortByColumn(intervals);
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{shortOne, middle, longOne}));
  b.SortByColumn(intervals);
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{longOne, middle, shortOne}));

  b.DragCount = 5;
  b.SortByColumn(b.ColumnOfName("ElNo"));
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{longOne, middle, shortOne})) << "a dragged header does not sort";
  EXPECT_EQ(b.DragCount, 0);
  b.SortBy(-1, 0);
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{middle, longOne, shortOne})) << "highest element number first";
}

// An element's title in the tooltips of the contents tree and of the browser is shown as it is: markup in
// it is no page, and a picture it names is not read.
TEST_F(BrowserTest, TitlesInTooltipsAreShownAsTheyAreAndReadNoFile) {
  const std::string secret = dir.File("secret.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(secret), "PNG"));
  const std::string title = "<img src=" + secret + "> & more";
  const std::int32_t e = Add(1, title);
  Window().ReloadTree();
  Window().show();
  const QModelIndex node = Window().MakeVisible(e, true);
  ASSERT_TRUE(node.isValid());
  TBrowser& b = Open(ikSubset, {e});
  b.show();
  b.EnsureRow(1);
  const QModelIndex cell = b.Grid->model()->index(0, b.ColumnOfName("Title"));
  struct {
    const char* where;
    QAbstractItemView* view;
    QModelIndex index;
    std::string words;
  } cases[] = {
      {"contents tree", Window().Tree, node, title},
      {"browser", b.Grid, cell, "Element title: \"" + title + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    c.view->scrollTo(c.index);
    const QRect rect = c.view->visualRect(c.index);
    ASSERT_FALSE(rect.isEmpty());
    TOpenWatch watch(secret);
    ASSERT_TRUE(watch.Watching());
    // The pointer rests on the row: the view asks its model for the tooltip and shows it.
    QHelpEvent rest(QEvent::ToolTip, rect.center(), c.view->viewport()->mapToGlobal(rect.center()));
    QCoreApplication::sendEvent(c.view->viewport(), &rest);
    QCoreApplication::processEvents();
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    EXPECT_FALSE(watch.Opened()) << "the tooltip drew the title as a page and read the picture it names";
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
      shown.setHtml(tip);
    else
      shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, ' ').toStdString(), c.words);
  }
}

TEST_F(BrowserTest, DeletedRowsShowDotsAndCannotBeMarked) {
  const std::int32_t live = Add(1, "Live"), gone = Add(1, "Gone");
  ASSERT_TRUE(db.DeleteElementNode(gone));
  TBrowser& b = Open(ikSubset, {live, gone});
  b.EnsureRow(2);
  EXPECT_EQ(b.Mark(2), '.');
  b.ToggleMark(2);
  EXPECT_EQ(b.Mark(2), '.');
  const QModelIndex title = b.Grid->model()->index(1, b.ColumnOfName("Title"));
  EXPECT_EQ(title.data().toString().toStdString(), "...");
  // Every cell but the element number shows the dots, the row number too.
  EXPECT_EQ(b.Grid->model()->index(1, b.ColumnOfName("No")).data().toString().toStdString(), "...");
  EXPECT_EQ(b.Grid->model()->index(1, b.ColumnOfName("ElNo")).data().toString().toStdString(), std::to_string(gone));
  b.InvertSelection();
  EXPECT_EQ(b.Mark(1), '+');
  EXPECT_EQ(b.Mark(2), '.');
}

TEST_F(BrowserTest, ChildBrowsersRefuseWhatCannotBeThereAndWriteTheirSet) {
  const std::int32_t topic = Add(1, "Topic"), item = Add(1, "Item", ElementType::Item);
  TBrowser& b = Open(ikTopics, {topic});
  b.OpenChild(ikItems);
  EXPECT_EQ(sink.Last(), "No items in non-item browser");
  EXPECT_TRUE(opened.empty());

  Open(ikAll, {topic, item});
  browser->OpenChild(ikItems);
  ASSERT_EQ(opened.size(), 1u);
  TItems child(ikSubset);
  child.FillOutFromFile(opened[0]);
  EXPECT_EQ(child.Count(), 1);
  EXPECT_EQ(child.GetElement(1), item);

  browser->SetMark(1, '+');
  browser->OpenChild(ikSubset);
  child.FillOutFromFile(opened.back());
  EXPECT_EQ(child.GetElement(1), topic) << "the selected rows";
  EXPECT_EQ(browser->Mark(1), '-') << "the marks are cleared";
}

TEST_F(BrowserTest, SubsetAlgebraOfTheSetWithAFile) {
  const std::vector<std::int32_t> e = SevenElementsAndTheirOtherSubset();
  const struct {
    int operation;
    std::vector<std::int32_t> result;
  } cases[] = {{0, {e[2], e[4], e[6]}}, {1, {e[2]}}, {2, {e[4]}}};
  for (const auto& c : cases) {
    Open(ikSubset, {e[2], e[4]});
    browser->ApplySubsetOperation(c.operation);
    EXPECT_EQ(Set(), c.result) << c.operation;
  }
}

// The Sources button lists the sources by title (the subset browser sorts itself on the posted message);
// the menu's Sources keeps them in the order of the set.
TEST_F(BrowserTest, TheSourcesButtonListsTheSourcesByTitleAndTheMenuInSetOrder) {
  const std::int32_t beta = Add(1, "Beta", ElementType::Topic), alpha = Add(1, "Alpha", ElementType::Topic);
  std::unique_ptr<TBrowser> child;
  browseSubset = [this, &child](const std::string& path) {
    child = std::make_unique<TBrowser>(db, TBrowserLinks());
    child->setAttribute(Qt::WA_DeleteOnClose, false);
    auto items = std::make_unique<TItems>(ikSubset);
    items->FillOutFromFile(path);
    child->SetItems(std::move(items));
  };
  TBrowser& b = Open(ikTopics, {beta, alpha});
  const auto rows = [&child] {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= child->ElementCount(); ++i) v.push_back(child->Items->GetElement(i));
    return v;
  };
  QAction* menuSources = nullptr;
  for (QAction* a : b.PopupMenu1->findChild<QMenu*>("MIChild")->actions())
    if (a->text() == "So&urces") menuSources = a;
  ASSERT_TRUE(menuSources);
  menuSources->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(child);
  EXPECT_EQ(rows(), (std::vector<std::int32_t>{beta, alpha}));
  b.Speedbar->findChild<QAction*>("Sources")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(rows(), (std::vector<std::int32_t>{alpha, beta}));
  child.reset();
}

// Moving to the row of an element deleted meanwhile turns every cell of the row into "-" (its mark too)
// with ".. (deleted) .." in the second column, and leaves the element window alone.
TEST_F(BrowserTest, ARowWhoseElementWentMeanwhileShowsDashesAndLosesItsMark) {
  const std::int32_t live = Add(1, "Live"), gone = Add(1, "Gone");
  TBrowser& b = Open(ikSubset, {live, gone});
  b.EnsureRow(2);
  b.ToggleMark(2);
  ASSERT_EQ(b.Mark(2), '+');
  ASSERT_TRUE(db.DeleteElementNode(gone));
  shown = live;
  b.SelectRow(2);
  QApplication::processEvents();
  EXPECT_EQ(shown, live);
  const auto cell = [&b](const char* column) {
    return b.Grid->model()->index(1, b.ColumnOfName(column)).data().toString().toStdString();
  };
  EXPECT_EQ(cell("No"), ".. (deleted) ..");
  for (const char* column : {"Sel", "Title", "Intrv", "ElNo"}) EXPECT_EQ(cell(column), "-") << column;
  EXPECT_EQ(b.Mark(2), '-');
}

// The child-browser menu is there only above read-only access.
TEST_F(BrowserTest, TheChildMenuIsHiddenAtReadOnlyAccess) {
  const std::int32_t a = Add(1, "A");
  for (const bool readOnly : {true, false}) {
    SetAccessLevel(readOnly ? alReadOnly : alFullAccess);
    QMenu* child = Open(ikSubset, {a}).PopupMenu1->findChild<QMenu*>("MIChild");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->menuAction()->isVisible(), !readOnly);
    EXPECT_EQ(child->menuAction()->isEnabled(), !readOnly);
  }
}

TEST_F(BrowserTest, LowerLevelsShowOnlyTheTitles) {
  const std::int32_t a = Add(1, "A");
  TBrowser& b = Open(ikSubset, {a});
  b.UserLevel = 1;
  b.SetUpColumns();
  QHeaderView* header = b.Grid->horizontalHeader();
  for (int c = 0; c < 18; ++c) EXPECT_EQ(header->isSectionHidden(c), c != b.ColumnOfName("Title")) << c;
  EXPECT_TRUE(header->isHidden());
}

TEST_F(BrowserTest, TheStandardSizeKeepsTheWholeWindowTitleBarIncludedOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  TBrowser& b = Open(ikSubset, {Add(1, "A")});
  for (const int level : {1, 3}) {
    b.UserLevel = level;
    b.StandardLayout();
    const QRect frame = b.frameGeometry();
    EXPECT_NE(frame, b.geometry()) << "the window has a frame";
    EXPECT_TRUE(area.contains(frame)) << level << ": " << frame.top() << " " << frame.bottom();
    if (level == 3) { EXPECT_EQ(frame.top(), area.top()) << "the title bar is at the top of the screen"; }
  }
}

TEST_F(BrowserTest, DateColumnsAreWideEnoughForTheirDates) {
  const std::int32_t e = Memorized("Remembered", 400);
  TBrowser& b = Open(ikItems, {e});
  b.UserLevel = 3;
  b.SetUpColumns();
  QHeaderView* header = b.Grid->horizontalHeader();
  const QFontMetrics cells(b.Grid->font());
  for (const char* name : {"LastRep", "NextRep"}) {
    const int column = b.ColumnOfName(name);
    const QString text = b.Grid->model()->index(0, column).data().toString();
    ASSERT_FALSE(text.isEmpty()) << name;
    EXPECT_GE(header->sectionSize(column), cells.horizontalAdvance(text) + 8) << name << " " << text.toStdString();
  }
}

TEST_F(BrowserTest, FindInTitlesMovesToTheNextHit) {
  const std::int32_t a = Add(1, "Apple"), b2 = Add(1, "Banana"), c = Add(1, "Cherry banana");
  TBrowser& b = Open(ikSubset, {a, b2, c});
  b.SetCurrentRow(1);
  b.FindInTitles("banana");
  EXPECT_EQ(b.CurrentRow(), 2);
  b.FindNext();
  EXPECT_EQ(b.CurrentRow(), 3);
  b.FindNext();
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"banana\"");
}

TEST_F(BrowserTest, FindAndFindAllGoThroughTheFindDialogAndF3FollowsItsDirection) {
  const std::int32_t a = Add(1, "Apple"), b2 = Add(1, "Banana"), c = Add(1, "banana split"), d = Add(1, "Bananas");
  TBrowser& b = Open(ikSubset, {a, b2, c, d});
  b.SetCurrentRow(4);
  b.FindClick();
  ASSERT_NE(b.FindDlg, nullptr);
  TTextSearchDlg& dialog = *b.FindDlg;
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.UpButton->isEnabled()) << "a title search goes either way";
  dialog.FindEdit->setText("banana");
  dialog.UpButton->setChecked(true);
  dialog.MatchCaseBox->setChecked(true);
  dialog.FindNextBtn->click();
  EXPECT_EQ(b.CurrentRow(), 3) << "upwards, in this case only";
  EXPECT_FALSE(dialog.isVisible()) << "a hit closes the dialog";
  sink.Clear();
  b.FindNext();  // F3: up again with the same options
  EXPECT_EQ(b.CurrentRow(), 3);
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"banana\"");
  dialog.MatchCaseBox->setChecked(false);
  b.FindNext();
  EXPECT_EQ(b.CurrentRow(), 2);

  // Find all marks every title found, over all rows, with the dialog's options.
  b.FindAllClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.UpButton->isEnabled()) << "marking takes every row";
  EXPECT_TRUE(dialog.MatchCaseBox->isChecked()) << "it opens on the options of the last search";
  dialog.MatchCaseBox->setChecked(false);
  dialog.WholeWordBox->setChecked(true);
  dialog.FindNextBtn->click();
  ASSERT_FALSE(opened.empty()) << "the titles found open as a child browser";
  TItems child(ikSubset);
  child.FillOutFromFile(opened.back());
  ASSERT_EQ(child.Count(), 2) << "\"Bananas\" is another word";
  EXPECT_EQ(child.GetElement(1), b2);
  EXPECT_EQ(child.GetElement(2), c);
  EXPECT_FALSE(dialog.isVisible());
}


// The title search ignores the case of accented letters as of any other, and a word goes on through
// its accented letters.
TEST_F(BrowserTest, FindInTitlesFoldsAccentedLetters) {
  const std::int32_t a = Add(1, "Apple"), b2 = Add(1, "L'ÉCOLIER"), c = Add(1, "L'ÉCOLE normale");
  TBrowser& b = Open(ikSubset, {a, b2, c});
  b.SetCurrentRow(1);
  b.FindClick();
  TTextSearchDlg& dialog = *b.FindDlg;
  dialog.FindEdit->setText(QString::fromUtf8("école"));
  dialog.MatchCaseBox->setChecked(false);
  dialog.WholeWordBox->setChecked(true);
  sink.Clear();
  QTest::keyClick(dialog.FindEdit, Qt::Key_Return);
  EXPECT_EQ(b.CurrentRow(), 3) << ::testing::PrintToString(sink.Texts());
  dialog.WholeWordBox->setChecked(false);
}

// One search dialog is open at a time: the element-finding dialog closes the browser's find dialog and
// the other way round, and the dialog closed hands its text and options on to the next search.
TEST_F(BrowserTest, OneSearchDialogIsOpenAtATime) {
  const std::int32_t a = Add(1, "Apple");
  TBrowser& b = Open(ikSubset, {a});
  b.FindClick();
  TTextSearchDlg& dialog = *b.FindDlg;
  ASSERT_TRUE(dialog.isVisible());
  dialog.FindEdit->clear();
  QTest::keyClicks(dialog.FindEdit, "pear");
  dialog.MatchCaseBox->setChecked(true);
  dialog.WholeWordBox->setChecked(false);
  ShowSearchDialog(3, &b);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(FindDlg().isVisible());
  EXPECT_EQ(FindDlg().FindText->text(), "pear");
  EXPECT_TRUE(FindDlg().Matchcase->isChecked());
  FindDlg().FindText->setText("plum");
  FindDlg().Matchcase->setChecked(false);
  b.FindClick();
  EXPECT_FALSE(FindDlg().isVisible());
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.FindEdit->text(), "plum");
  EXPECT_FALSE(dialog.MatchCaseBox->isChecked());
  QTest::keyClick(dialog.FindEdit, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(CloseSearchDialog()) << "Esc closed the search";
}

// The browser's postpone starts from a copy of the program's postpone record (which the automatic
// postpone may have loaded), scoped to the set written to its subset file.
TEST_F(BrowserTest, PostponeStartsFromTheProgramsRecordOnTheWrittenSet) {
  const std::int32_t a = Memorized("A", 5), b2 = Memorized("B", 5);
  TBrowser& b = Open(ikItems, {a, b2});
  const TPostponeData saved = DefaultPostponeData;
  DefaultPostponeData.PriorityMethod = false;
  DefaultPostponeData.ItemDelay = 33;
  TPostponeData seen;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    if (auto* dlg = qobject_cast<TPostponeDlg*>(QApplication::activeModalWidget())) {
      seen = dlg->Data();
      shown = true;
      dlg->reject();
    }
  });
  b.Postpone();
  DefaultPostponeData = saved;
  ASSERT_TRUE(shown);
  EXPECT_FALSE(seen.PriorityMethod);
  EXPECT_EQ(seen.ItemDelay, 33);
  EXPECT_EQ(seen.Branch, 1);
  EXPECT_EQ(seen.Scope, 2);
  EXPECT_EQ(seen.SubsetFile, JoinPath(db.SubsetsFolder(), "postponing.sub"));
}
}  // namespace

namespace {

TEST(ThumbnailLayoutTest, CellsFillTheAreaAndScrollWhenTheSetIsLarger) {
  TThumbnailLayout t;
  EXPECT_TRUE(ThumbnailLayout(1200, 600, 0.75, 6, t));
  EXPECT_EQ(t.Cols, 3) << "six elements in 1200 pixels: three 400-pixel columns";
  EXPECT_EQ(t.Width, 400);
  EXPECT_FALSE(ThumbnailLayout(1200, 600, 0.75, 500, t)) << "five hundred do not fit";
  EXPECT_GE(t.Cols, 1);
  EXPECT_TRUE(ThumbnailLayout(1200, 900, 0.75, 1, t));
  EXPECT_GE(t.Width, 400);
}

// While an element is shown for its picture, the pending messages run but the user's input and the windows'
// own posted messages are taken out (the element window's autoplay and the like never act on a picture);
// an Esc pressed meanwhile ends the pictures and brings the grid back.
TEST_F(BrowserTest, ThumbnailsHoldBackPostedMessagesAndStopOnEsc) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B"), c3 = Add(1, "C");
  QWidget display;
  display.resize(400, 300);
  struct TReceiver : QObject {
    int privates = 0;
    bool event(QEvent* e) override {
      if (TPostedMessageEvent::IsPrivate(e)) ++privates;
      return QObject::event(e);
    }
  } receiver;
  std::vector<std::int32_t> visited;
  bool escape = false;
  TBrowserLinks links;
  links.ShownElement = [this] { return shown; };
  links.GoToElement = [&](std::int32_t e) {
    shown = e;
    visited.push_back(e);
    PostPrivateMessage(&receiver, TPrivateMessage::ElAutoplay);
    if (escape) QCoreApplication::postEvent(browser.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  links.ElementDisplay = [&display]() -> QWidget* { return &display; };
  browser = std::make_unique<TBrowser>(db, links);
  browser->setAttribute(Qt::WA_DeleteOnClose, false);
  browser->resize(900, 600);
  browser->show();
  browser->activateWindow();
  auto items = std::make_unique<TItems>(ikSubset);
  for (std::int32_t e : {a, b2, c3}) items->Elements.Add(e, true);
  browser->SetItems(std::move(items));
  browser->ToggleThumbnails();
  EXPECT_TRUE(browser->ThumbnailsShown());
  for (std::int32_t e : {a, b2, c3}) EXPECT_NE(std::find(visited.begin(), visited.end(), e), visited.end());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(receiver.privates, 0) << "the messages posted while the pictures were taken are dropped";

  browser->ToggleThumbnails();
  ASSERT_TRUE(browser->Grid->isVisible());
  browser->DropThumbnails();
  escape = true;
  visited.clear();
  browser->ToggleThumbnails();
  EXPECT_EQ(std::count(visited.begin(), visited.end(), c3), 0) << "Esc stops the pictures";
  EXPECT_TRUE(browser->Grid->isVisible());
  EXPECT_FALSE(browser->ThumbnailsShown());
}

TEST_F(BrowserTest, ThumbnailsShowThePicturesAndAClickPicksTheRow) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B");
  QWidget display;
  display.resize(400, 300);
  TBrowserLinks links;
  links.ShownElement = [this] { return shown; };
  links.GoToElement = [this](std::int32_t e) { shown = e; };
  links.ElementDisplay = [&display]() -> QWidget* { return &display; };
  // The screen's picture stands over everything while the thumbnails are made: the status bar goes
  // and comes back.
  std::vector<bool> statusBar;
  links.ShowStatusBar = [&statusBar](bool shown) { statusBar.push_back(shown); };
  // The browser's arrangement is kept first; the element window takes its default place for the
  // pictures and again afterwards.
  std::vector<std::string> steps;
  links.SaveBrowserLayout = [&steps] { steps.push_back("save layout"); };
  links.PlaceElementWindowByDefaultLayout = [&steps] { steps.push_back("default place"); };
  ShowAsThumbnails(links, {a, b2});
  EXPECT_TRUE(browser->ThumbnailsShown());
  EXPECT_FALSE(browser->Grid->isVisible());
  EXPECT_EQ(browser->ThumbnailRowAt(browser->Thumb.Width + 1, 1), 2);
  EXPECT_EQ(statusBar, (std::vector<bool>{false, true}));
  EXPECT_EQ(steps, (std::vector<std::string>{"save layout", "default place", "default place"}));
  browser->ToggleThumbnails();
  EXPECT_TRUE(browser->Grid->isVisible());
}

// Each picture is the display area's size and holds the capture shrunk by 30 pixels each way: the cell
// shows the element's page with a blank margin along its right and bottom edges.
TEST_F(BrowserTest, ThumbnailsShowTheCaptureShrunkInsideAPictureOfTheDisplaysSize) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B");
  QWidget display;
  display.resize(400, 300);
  display.setAutoFillBackground(true);
  QPalette red = display.palette();
  red.setColor(QPalette::Window, Qt::red);
  display.setPalette(red);
  TBrowserLinks links;
  links.ShownElement = [this] { return shown; };
  links.GoToElement = [this](std::int32_t e) { shown = e; };
  links.ElementDisplay = [&display]() -> QWidget* { return &display; };
  ShowAsThumbnails(links, {a, b2});
  ASSERT_TRUE(browser->ThumbnailsShown());
  const QImage cells = browser->Thumbs->grab().toImage();
  const int w = browser->Thumb.Width, h = browser->Thumb.Height;
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  // The picture is stretched into the cell less 3 pixels a side: 30 of the display's 400 x 300 pixels
  // stay blank at the right and the bottom.
  const int marginX = (w - 6) * 30 / 400, marginY = (h - 6) * 30 / 300;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int c = i % browser->Thumb.Cols, r = i / browser->Thumb.Cols;
    const int left = c * w + 3, top = r * h + 3, right = (c + 1) * w - 3, bottom = (r + 1) * h - 3;
    ASSERT_LE(bottom, cells.height());
    EXPECT_EQ(cells.pixelColor((left + right) / 2 - marginX, (top + bottom) / 2 - marginY), QColor(Qt::red));
    EXPECT_EQ(cells.pixelColor(right - marginX / 2, (top + bottom) / 2), QColor(Qt::white)) << "right margin";
    EXPECT_EQ(cells.pixelColor((left + right) / 2, bottom - marginY / 2), QColor(Qt::white)) << "bottom margin";
    EXPECT_EQ(cells.pixelColor(right - marginX - 4, bottom - marginY - 4), QColor(Qt::red));
  }
  browser->ToggleThumbnails();
}

// Which window is drawn over which: the windows kept on top above the others, and among each kind the
// one shown or raised last in front, as the window manager stacks them.
class TStackingOrder : public QObject {
 public:
  TStackingOrder() { qApp->installEventFilter(this); }
  ~TStackingOrder() override { qApp->removeEventFilter(this); }
  bool Above(QWidget* upper, QWidget* lower) const {
    const bool upperOnTop = upper->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
               lowerOnTop = lower->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (upperOnTop != lowerOnTop) return upperOnTop;
    return Position(upper) > Position(lower);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if ((e->type() == QEvent::Show || e->type() == QEvent::ZOrderChange) && o->isWidgetType() &&
        static_cast<QWidget*>(o)->isWindow()) {
      std::erase(order_, o);
      order_.push_back(o);
    }
    return false;
  }

 private:
  std::ptrdiff_t Position(QObject* w) const { return std::find(order_.begin(), order_.end(), w) - order_.begin(); }
  std::vector<QObject*> order_;
};

// The window that covers the whole screen without a frame.
QWidget* StillScreen() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowFlags().testFlag(Qt::FramelessWindowHint) &&
        w->geometry() == QGuiApplication::primaryScreen()->geometry())
      return w;
  return nullptr;
}

// The still screen lies over the element window while the pictures are made, but the browser stays in
// front of it, so each picture shows as it is made; the still screen shows the desktop as it was, not
// washed as a disabled control; every element's page is taken once it is drawn, not blank.
TEST_F(BrowserTest, ThumbnailsOfRealPagesShowInTheBrowserInFrontOfTheStillScreen) {
  const std::vector<std::int32_t> elements{Add(1, "A"), Add(1, "B"), Add(1, "C")};
  QWidget desktop;  // something on the screen the still picture shows
  desktop.setStyleSheet("background: rgb(0, 255, 0)");
  desktop.setGeometry(0, 0, 200, 200);
  QWidget display;  // the element window's display area, with a page as its component
  display.setGeometry(0, 450, 400, 300);
  auto* page = new TWeb(&display);
  page->setGeometry(0, 0, 400, 300);
  TStackingOrder stacking;
  desktop.show();
  display.show();
  TBrowserLinks links;
  links.ShownElement = [this] { return shown; };
  QPointer<QWidget> still;
  bool browserInFront = false, stillOverTheElementWindow = false;
  QColor stillPixel;
  links.GoToElement = [&](std::int32_t e) {
    shown = e;
    page->SetStoredText("<html><body style='background: rgb(220, 0, 0)'><p>Element " + std::to_string(e) +
                        "</p></body></html>");
    if (still || !(still = StillScreen())) return;
    browserInFront = stacking.Above(browser.get(), still) && browser->windowHandle() &&
                     browser->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    stillOverTheElementWindow = stacking.Above(still, &display);
    stillPixel = still->grab().toImage().pixelColor(100, 100);
  };
  links.ElementDisplay = [&display]() -> QWidget* { return &display; };
  ShowPictures(links, QRect(300, 0, 500, 440), elements);
  ASSERT_TRUE(browser->ThumbnailsShown());
  ASSERT_TRUE(still) << "the still screen shows while the pictures are made";
  EXPECT_TRUE(browserInFront) << "the browser stays in front of the still screen";
  EXPECT_TRUE(stillOverTheElementWindow);
  EXPECT_EQ(stillPixel, QColor(0, 255, 0)) << "the desktop's picture is drawn as it was";
  EXPECT_FALSE(StillScreen()) << "the still screen goes when the pictures are made";
  EXPECT_FALSE(browser->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "the browser returns to its normal style";

  const QImage pictures = browser->Thumbs->grab().toImage();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const int c = int(i) % browser->Thumb.Cols, r = int(i) / browser->Thumb.Cols;
    const QColor middle = pictures.pixelColor(c * browser->Thumb.Width + browser->Thumb.Width / 2,
                                              r * browser->Thumb.Height + browser->Thumb.Height / 2);
    EXPECT_GT(middle.red(), 150) << "the picture of element " << i + 1 << " shows its page";
    EXPECT_LT(middle.green(), 80) << "the picture of element " << i + 1 << " shows its page";
  }
}

// A set larger than the pictures' area scrolls: the wheel over the pictures, and a click on the scroll bar's
// track once the button is up, make the pictures of the new top row.
TEST_F(BrowserTest, ThePicturesScrollWithTheWheelAndTheScrollBar) {
  std::vector<std::int32_t> elements;
  for (int i = 0; i < 40; ++i) elements.push_back(Add(1, "E" + std::to_string(i)));
  QWidget display;
  display.resize(400, 300);
  std::vector<std::int32_t> visited;
  TBrowserLinks links;
  links.ShownElement = [this] { return shown; };
  links.GoToElement = [&](std::int32_t e) {
    shown = e;
    visited.push_back(e);
  };
  links.ElementDisplay = [&display]() -> QWidget* { return &display; };
  ShowPictures(links, QRect(0, 0, 900, 600), elements);
  ASSERT_TRUE(browser->ThumbnailsShown());
  ASSERT_TRUE(browser->ScrollBar1->isVisible());
  ASSERT_EQ(browser->ThumbTop, 1);

  visited.clear();
  const QPoint middle = browser->Thumbs->rect().center();
  QWheelEvent down(middle, browser->Thumbs->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(browser->Thumbs, &down);
  DrainPostedEvents();
  EXPECT_GT(browser->ThumbTop, 1) << "the wheel scrolls the pictures";
  EXPECT_EQ(browser->CurrentRow(), browser->ThumbTop);
  EXPECT_NE(std::find(visited.begin(), visited.end(), browser->RowElement(browser->ThumbTop)), visited.end());

  const int before = browser->ThumbTop;
  visited.clear();
  QScrollBar& bar = *browser->ScrollBar1;
  const QPoint track(bar.width() / 2, bar.height() - bar.width() - 4);
  QTest::mousePress(&bar, Qt::LeftButton, {}, track);
  EXPECT_EQ(browser->ThumbTop, before) << "nothing is made while the button is held";
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, track);
  DrainPostedEvents();
  EXPECT_GT(browser->ThumbTop, before) << "a click on the track scrolls the pictures";
  EXPECT_EQ(browser->ThumbTop, bar.value());
  EXPECT_NE(std::find(visited.begin(), visited.end(), browser->RowElement(browser->ThumbTop)), visited.end());
}

}  // namespace

namespace {

// A child command keeps the browser's layout before the subset browser takes its place; the branch child
// is picked in the contents window, which steps aside once the branch is accepted.
TEST_F(BrowserTest, ChildCommandsKeepTheLayoutAndTheBranchPickClosesTheContents) {
  const std::int32_t branch = Add(1, "Branch"), inside = Add(branch, "Inside", ElementType::Item),
                     outside = Add(1, "Outside", ElementType::Item);
  Window().ReloadTree();
  TBrowser& b = Open(ikAll, {branch, inside, outside});
  Command(b, "&Items")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(FileSet(opened.back()), (std::vector<std::int32_t>{inside, outside}));
  EXPECT_EQ(layoutsSaved, 1);

  Window().hide();
  Command(b, "&Branch")->trigger();
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().Pick.Mode, PickMode::BrowserBranch);
  EXPECT_EQ(Window().Pick.LinkStatus, TPickLinkStatus::Active);
  Window().MakeVisible(branch, true);
  Window().AcceptClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(FileSet(opened.back()), (std::vector<std::int32_t>{inside}));
  EXPECT_EQ(b.BranchRoot, branch);
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(layoutsSaved, 2);
}

// Transfer writes the set and hands it to the main window's transfer to another collection.
TEST_F(BrowserTest, TransferHandsTheWrittenSetToTheCollectionTransfer) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B");
  TBrowser& b = Open(ikSubset, {b2, a});
  QAction* transfer = b.PopupMenu1->findChild<QAction*>("MITransfer");
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->isEnabled());
  transfer->trigger();
  ASSERT_EQ(transferred.size(), 1u);
  EXPECT_EQ(transferred[0], JoinPath(db.SubsetsFolder(), "BrowserTransfer.sub"));
  EXPECT_EQ(FileSet(transferred[0]), (std::vector<std::int32_t>{b2, a}));
}

// A title found far down heads the grid as its current row.
TEST_F(BrowserTest, AFoundTitleBecomesTheTopRow) {
  std::vector<std::int32_t> set;
  for (int i = 1; i <= 80; ++i) set.push_back(Add(1, i == 40 ? "Needle" : "Hay " + std::to_string(i)));
  TBrowser& b = Open(ikSubset, set);
  b.resize(500, 300);
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b, 60000));
  b.SetCurrentRow(1);
  b.Speedbar->findChild<QAction*>("FindBtn")->trigger();
  ASSERT_TRUE(b.FindDlg);
  b.FindDlg->FindEdit->setText("needle");
  b.FindDlg->FindNextBtn->click();
  QApplication::processEvents();
  EXPECT_EQ(b.CurrentRow(), 40);
  EXPECT_EQ(b.Grid->rowAt(0), 39);
}

// Storing the set: its pending elements go to the end of the pending queue in the set's order (after Yes),
// and it replaces the final drill (asked when the drill holds elements), which keeps that order.
TEST_F(BrowserTest, StoringTheSetMovesItsPendingElementsLastAndReplacesTheDrill) {
  const std::int32_t a = Add(1, "A", ElementType::Item), b2 = Add(1, "B", ElementType::Item),
                     c = Add(1, "C", ElementType::Item);
  ASSERT_TRUE(db.PendingQueue);
  ASSERT_TRUE(db.DrillQueue);
  for (const std::int32_t e : {a, b2, c})
    if (!db.PendingQueue->Contains(e)) db.PendingQueue->Add(e, false);
  std::vector<std::int32_t> expected = Contents(*db.PendingQueue);
  ASSERT_GE(expected.size(), 3u);
  TBrowser& b = Open(ikSubset, {c, a});
  sink.Answer(7);
  Command(b, "Save as &pending queue")->trigger();
  EXPECT_EQ(sink.Last(), "Modify the pending queue?");
  EXPECT_EQ(Contents(*db.PendingQueue), expected) << "No changes nothing";
  sink.Answer(6);
  Command(b, "Save as &pending queue")->trigger();
  std::erase(expected, c);
  std::erase(expected, a);
  expected.push_back(c);
  expected.push_back(a);
  EXPECT_EQ(Contents(*db.PendingQueue), expected);

  db.DrillQueue->Add(b2, true);
  sink.Clear();
  sink.Answer(7);
  Command(b, "Save as final &drill")->trigger();
  EXPECT_EQ(sink.Last(), "Overwrite final drill queue?");
  EXPECT_EQ(Contents(*db.DrillQueue), std::vector<std::int32_t>{b2});
  sink.Answer(6);
  Command(b, "Save as final &drill")->trigger();
  ASSERT_TRUE(db.DrillQueue);
  EXPECT_EQ(Contents(*db.DrillQueue), (std::vector<std::int32_t>{c, a}));
  EXPECT_EQ(FileSet(db.CollectionFile("\\info\\drill.dat")), (std::vector<std::int32_t>{c, a}));
  EXPECT_TRUE(db.DrillStarted) << "starting the drill keeps this order";
  EXPECT_EQ(statisticsRefreshed, 1);
}

// Sort for review writes the set to "review.sub", sorts that file and reads it back from the first row.
TEST_F(BrowserTest, SortForReviewReadsTheSortedFileBack) {
  std::vector<std::int32_t> set;
  for (int i = 0; i < 6; ++i) set.push_back(Add(1, "E" + std::to_string(i), i % 2 ? ElementType::Item : ElementType::Topic));
  TBrowser& b = Open(ikSubset, set);
  b.SetCurrentRow(4);
  Command(b, "Sort for &review")->trigger();
  const std::vector<std::int32_t> sorted = FileSet(JoinPath(db.SubsetsFolder(), "review.sub"));
  EXPECT_EQ(Set(), sorted);
  std::vector<std::int32_t> a = sorted, e = set;
  std::sort(a.begin(), a.end());
  std::sort(e.begin(), e.end());
  EXPECT_EQ(a, e) << "the same elements";
  EXPECT_EQ(b.CurrentRow(), 1);
}

// The review order gives topics two thirds of the places: six items and six topics come as item, topic,
// item, topic, topic, item, ... whatever the randomness draws within each kind.
TEST_F(BrowserTest, SortForReviewGivesTopicsTwoThirdsOfTheOrder) {
  std::vector<std::int32_t> set;
  for (int i = 0; i < 12; ++i) set.push_back(Add(1, "E" + std::to_string(i), i < 6 ? ElementType::Item : ElementType::Topic));
  TBrowser& b = Open(ikSubset, set);
  Command(b, "Sort for &review")->trigger();
  std::string kinds;
  for (const std::int32_t e : Set()) kinds += db.IsItem(e) ? 'I' : 'T';
  EXPECT_EQ(kinds, "ITITTITTITII");
}

// Swapping asks first and acts only at full access; the first question and answer texts change places
// and a title taken from the question's text becomes the new question's.
TEST_F(BrowserTest, SwapExchangesQuestionAndAnswerTextsAndTheTitleFollows) {
  TCategoryRecord category;
  category.Hook = 1;
  TItemTexts qa;
  qa.Count = 1;
  qa.Question = "What is it?";
  qa.Answers[0] = "It is";
  const std::int32_t e = db.AddQAItem(category, qa), plain = Add(1, "Plain", ElementType::Item);
  ASSERT_GT(e, 0);
  std::int32_t question = 0, answer = 0;
  std::uint16_t questionFont = 0;
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    const int q = set.FirstQuestionText(), a = set.FirstAnswerText();
    ASSERT_TRUE(q > 0 && a > 0);
    question = set.GetTextItem(q);
    answer = set.GetTextItem(a);
    TFontRecord font;
    font.Name = "Arial";
    font.Size = 20;
    questionFont = std::uint16_t(db.FontRegistry->AddFont(font, "Big", false));
    ASSERT_GT(questionFont, 0);
    ASSERT_TRUE(set.SetFontMember(q, questionFont));
    ASSERT_TRUE(set.Save(e));
  }
  db.SetTitle(e, question);
  const auto texts = [this, e] {
    TComponentData set(&db);
    set.Load(e);
    return std::pair{set.GetTextItem(set.FirstQuestionText()), set.GetTextItem(set.FirstAnswerText())};
  };
  TBrowser& b = Open(ikSubset, {plain, e});
  QAction* swap = Command(b, "&Swap questions and answers");
  SetAccessLevel(alLearnOnly);
  swap->trigger();
  EXPECT_TRUE(sink.shown.empty()) << "nothing below full access";
  SetAccessLevel(alFullAccess);
  sink.Answer(7);
  swap->trigger();
  EXPECT_EQ(sink.Last(), "Are you sure you want to swap all questions with answers in the element set?");
  EXPECT_EQ(texts(), std::pair(question, answer));
  sink.Answer(6);
  swap->trigger();
  EXPECT_EQ(texts(), std::pair(answer, question));
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    // The item's texts are HTML components: an HTML component keeps its font.
    ASSERT_EQ(set.GetComponentType(set.FirstQuestionText()), ctHTML);
    EXPECT_EQ(set.GetFontMember(set.FirstQuestionText()), questionFont);
    EXPECT_EQ(set.GetFontMember(set.FirstAnswerText()), 0);
  }
  std::string title;
  db.GetDisplayTitle(e, title);
  EXPECT_EQ(title, "It is");
  db.GetDisplayTitle(plain, title);
  EXPECT_EQ(title, "Plain");
  EXPECT_EQ(reloaded, 1);
}

// The random commands: F11 moves to another row, Ctrl+Shift+F11 shuffles the set from its first row,
// and the random test and random learning hand a copy of the set to the element window and close the
// browser; random learning is not offered for sets of memorized or dismissed elements.
TEST_F(BrowserTest, RandomCommandsPickAnotherRowShuffleAndHandTheSetOver) {
  std::vector<std::int32_t> set;
  for (int i = 0; i < 5; ++i) set.push_back(Add(1, "E" + std::to_string(i), ElementType::Item));
  TBrowser& b = Open(ikSubset, set);
  b.SetCurrentRow(3);
  for (int i = 0; i < 6; ++i) {
    const int before = b.CurrentRow();
    Command(b, "Random review")->trigger();
    QApplication::processEvents();
    EXPECT_NE(b.CurrentRow(), before);
    EXPECT_EQ(shown, b.RowElement(b.CurrentRow())) << "the element window follows";
  }
  b.SetCurrentRow(3);
  Command(b, "Randomi&ze")->trigger();
  std::vector<std::int32_t> shuffled = Set();
  EXPECT_EQ(b.CurrentRow(), 1);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, set);

  b.show();
  const std::vector<std::int32_t> order = Set();
  Command(b, "Random &test")->trigger();
  ASSERT_EQ(randomSets.size(), 1u);
  EXPECT_EQ(randomSets[0].set, order);
  EXPECT_EQ(randomSets[0].caption, "Subset elements");
  EXPECT_FALSE(randomSets[0].learn);
  EXPECT_FALSE(b.isVisible());
  Open(ikSubset, set).show();
  Command(*browser, "Random l&earning")->trigger();
  ASSERT_EQ(randomSets.size(), 2u);
  EXPECT_TRUE(randomSets[1].learn);
  EXPECT_FALSE(browser->isVisible());

  for (std::uint8_t kind = 0; kind <= ikTopPriority; ++kind) {
    if (kind == ikArticles || kind == ikSources || kind == ikDescendants || kind == ikBranch || kind == ikNone) continue;
    const bool refused = kind == ikDrill || kind == ikOutstanding || kind == ikDismissed || kind == ikMemorized ||
                         kind == ikLeeches || kind == ikSemiLeeches;
    EXPECT_EQ(Command(Open(kind, set), "Random l&earning")->isEnabled(), !refused) << int(kind);
  }
}

// The subset file commands: Save all asks before replacing a file, Save selection writes the marked rows,
// Delete asks with the path and reports a file it cannot delete.
TEST_F(BrowserTest, SubsetFileCommandsSaveAskBeforeReplacingAndDelete) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B"), c = Add(1, "C");
  TBrowser& b = Open(ikSubset, {a, b2, c});
  toSave = dir.File("saved.sub");
  TQueue old;
  old.Add(c, true);
  old.SaveToFile(toSave);
  sink.Answer(7);
  b.Speedbar->findChild<QAction*>("SaveSubsetButton")->trigger();
  EXPECT_EQ(FileSet(toSave), std::vector<std::int32_t>{c}) << "kept when not replaced";
  ASSERT_FALSE(sink.shown.empty());
  sink.Answer(6);
  Command(b, "&Save all")->trigger();
  EXPECT_EQ(FileSet(toSave), (std::vector<std::int32_t>{a, b2, c}));
  b.SetMark(3, '+');
  b.SetMark(1, '+');
  sink.Answer(6);
  Command(b, "Save s&election")->trigger();
  EXPECT_EQ(FileSet(toSave), (std::vector<std::int32_t>{a, c}));

  chosen = toSave;
  sink.Clear();
  sink.Answer(7);
  Command(b, "&Delete subset file")->trigger();
  EXPECT_EQ(sink.Last(), "Delete File?\r\n" + toSave);
  EXPECT_TRUE(std::filesystem::exists(toSave));
  sink.Answer(6);
  Command(b, "&Delete subset file")->trigger();
  EXPECT_FALSE(std::filesystem::exists(toSave));
  sink.Answer(6);
  Command(b, "&Delete subset file")->trigger();
  EXPECT_EQ(sink.Last(), "Cannot delete subset file: \r\n" + toSave);
}

// Learn, Review and Review topics (menu and buttons) write the set to their file, start the pass of their
// mode and close the browser.
TEST_F(BrowserTest, LearningCommandsStartThePassOfTheirModeOnTheirFile) {
  const std::int32_t a = Add(1, "A", ElementType::Topic), b2 = Add(1, "B", ElementType::Item);
  std::vector<int> modes;
  startPass = [&modes](int mode) { modes.push_back(mode); };
  const struct {
    const char* command;
    bool button;
    int mode;
    const char* file;
  } cases[] = {{"&Learn", false, 3, "learn.sub"},    {"&Review", false, 4, "review.sub"},
               {"LearnBtn", true, 4, "review.sub"},  {"Review &topics", false, 5, "review.sub"},
               {"ReviewTopics", true, 5, "review.sub"}};
  for (const auto& c : cases) {
    std::filesystem::remove(JoinPath(db.SubsetsFolder(), c.file));
    TBrowser& b = Open(ikSubset, {b2, a});
    b.show();
    modes.clear();
    QAction* command = c.button ? b.Speedbar->findChild<QAction*>(c.command) : Command(b, c.command);
    ASSERT_TRUE(command) << c.command;
    command->trigger();
    EXPECT_EQ(modes, std::vector<int>{c.mode}) << c.command;
    EXPECT_EQ(FileSet(JoinPath(db.SubsetsFolder(), c.file)), (std::vector<std::int32_t>{b2, a})) << c.command;
    EXPECT_EQ(CollectionSettings.LearningMode, c.mode) << c.command;
    EXPECT_FALSE(b.isVisible()) << c.command;
    db.FreeBranchLearning();
  }
}

// The advance buttons ask for the range first; the set is written to "advance.sub" only when given.
TEST_F(BrowserTest, AdvanceAsksTheRangeThenWritesTheSet) {
  const std::int32_t a = Add(1, "A", ElementType::Topic), b2 = Add(1, "B", ElementType::Item);
  const std::string file = JoinPath(db.SubsetsFolder(), "advance.sub");
  for (const char* button : {"AdvanceTopicsBtn", "AdvanceItemsBtn"}) {
    std::filesystem::remove(file);
    TBrowser& b = Open(ikSubset, {a, b2});
    sink.CancelInput();
    b.Speedbar->findChild<QAction*>(button)->trigger();
    EXPECT_FALSE(std::filesystem::exists(file)) << button;
    sink.AnswerInput("10");
    b.Speedbar->findChild<QAction*>(button)->trigger();
    EXPECT_EQ(FileSet(file), (std::vector<std::int32_t>{a, b2})) << button;
  }
}

// Search texts writes the set for the registry search; the exports take the set as it stands and leave
// no file of their own among the subsets.
TEST_F(BrowserTest, TheTextSearchAndTheExportsTakeTheSetAsItStands) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B");
  TBrowser& b = Open(ikSubset, {b2, a});
  Command(b, "Search te&xts...")->trigger();
  EXPECT_EQ(FileSet(JoinPath(db.SubsetsFolder(), "searched_browser.sub")), (std::vector<std::int32_t>{b2, a}));
  Command(b, "Export as &text")->trigger();
  Command(b, "Export as &XML")->trigger();
  using TExport = std::pair<std::string, std::vector<std::int32_t>>;
  EXPECT_EQ(exported, (std::vector<TExport>{{"search", {}}, {"text", {b2, a}}, {"XML", {b2, a}}}));
  EXPECT_FALSE(std::filesystem::exists(JoinPath(db.SubsetsFolder(), "ExportBrowser.sub")));
}

// The subset menu's algebra: the set is written as the operand file of the operation, the result is
// shown in this subset browser (another kind has the main window open one); intersperse asks for the
// ratio first and its Cancel does nothing.
TEST_F(BrowserTest, SubsetAlgebraFromTheMenuWritesItsOperandAndShowsTheResult) {
  const std::vector<std::int32_t> e = SevenElementsAndTheirOtherSubset();
  const struct {
    const char* command;
    const char* operand;
    std::vector<std::int32_t> result;
  } cases[] = {{"&Add subset", "ADD.SUB", {e[2], e[4], e[6]}},
               {"S&ubtract subset", "SUBTRACT.SUB", {e[2]}},
               {"&Intersect subset", "INTRSECT.SUB", {e[4]}},
               // a ratio of 0: none of the browser's elements before the inserted ones
               {"I&ntersperse subset", "INTERSPERSE.SUB", {e[4], e[6], e[2]}}};
  for (const auto& c : cases) {
    TBrowser& b = Open(ikSubset, {e[2], e[4]});
    if (c.operand == std::string("INTERSPERSE.SUB")) sink.AnswerInput("0");
    Command(b, c.command)->trigger();
    EXPECT_EQ(FileSet(JoinPath(db.SubsetsFolder(), c.operand)), (std::vector<std::int32_t>{e[2], e[4]})) << c.command;
    EXPECT_EQ(Set(), c.result) << c.command;
    EXPECT_EQ(b.windowTitle().toStdString(), "Subset elements (" + std::to_string(c.result.size()) + " elements)");
  }
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_NE(sink.prompts[0].find("Ratio of frequencies: [browser subset]/[inserted subset]\r\n"
                                 "[acceptable range: 0.00..1000.00]|1.00"),
            std::string::npos)
      << ::testing::PrintToString(sink.prompts);
  std::filesystem::remove(JoinPath(db.SubsetsFolder(), "INTERSPERSE.SUB"));
  TBrowser& b = Open(ikSubset, {e[2], e[4]});
  sink.CancelInput();
  Command(b, "I&ntersperse subset")->trigger();
  EXPECT_FALSE(std::filesystem::exists(JoinPath(db.SubsetsFolder(), "INTERSPERSE.SUB")));
  EXPECT_EQ(Set(), (std::vector<std::int32_t>{e[2], e[4]}));

  opened.clear();
  Open(ikAll, {e[2], e[4]});
  Command(*browser, "&Add subset")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], JoinPath(db.SubsetsFolder(), "results.sub"));
  EXPECT_EQ(FileSet(opened[0]), (std::vector<std::int32_t>{e[2], e[4], e[6]}));
}

// Schedule for today spreads the set's repetitions over today after asking; the repetitions graph opens
// modally over the set.
TEST_F(BrowserTest, ScheduleForTodayAndTheRepetitionsGraphWorkOnTheSet) {
  const std::int32_t a = Add(1, "A", ElementType::Item), b2 = Add(1, "B", ElementType::Item);
  db.CommitElement(a, 30, true);
  db.CommitElement(b2, 40, true);
  TBrowser& b = Open(ikSubset, {a, b2});
  const std::int32_t today = db.Today();
  const auto due = [this](std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r.LastRepetition + r.Interval;
  };
  sink.Answer(7);
  b.Speedbar->findChild<QAction*>("SaveRepsButton")->trigger();
  EXPECT_EQ(due(a), today + 30) << "declined";
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown.back().text.rfind("Do you want to reschedule elements?\r\nTo period: ", 0), 0u)
      << ::testing::PrintToString(sink.Texts());
  sink.Answer(6);
  Command(b, "Schedule for &today")->trigger();
  EXPECT_EQ(due(a), today);
  EXPECT_EQ(due(b2), today);

  std::size_t graphed = 0;
  QTimer::singleShot(0, [&graphed] {
    auto* graph = qobject_cast<TRepGraphDlg*>(QApplication::activeModalWidget());
    if (!graph) return;
    while (graph->ProcessElements()) {
    }
    graphed = graph->Processed();
    graph->reject();
  });
  Command(b, "Repetitions &graph")->trigger();
  EXPECT_EQ(graphed, 2u);
}

// A child browser makes its subsets folder with the usual prompts: a file in its place is offered for
// deletion once, and refusing stops the child with the one report.
TEST_F(BrowserTest, AChildBrowserOffersToDeleteAFileWhereItsFolderGoes) {
  const std::int32_t item = Add(1, "Item", ElementType::Item);
  const std::string folder = db.SubsetsFolder();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  TBrowser& b = Open(ikAll, {item});
  sink.Answer(7);
  Command(b, "&Items")->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Delete obstructing file:\r\n" + folder,
                                                    "Cannot create directory\r\nFile already exists:\r\n" + folder}));
  sink.Clear();
  sink.Answer(6);
  Command(b, "&Items")->trigger();
  ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(FileSet(opened[0]), std::vector<std::int32_t>{item});
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Delete obstructing file:\r\n" + folder});
}

// Each child command keeps the live elements of the set that pass its kind's test, in set order; a set of
// deleted elements only gives an empty child.
TEST_F(BrowserTest, EachChildCommandKeepsTheElementsOfItsKind) {
  const std::int32_t topic = Add(1, "Topic"), item = Add(1, "Item", ElementType::Item),
                     dismissed = Add(1, "Dismissed", ElementType::Item), task = Add(1, "Task", ElementType::Task),
                     gone = Add(1, "Gone", ElementType::Item), child = Add(topic, "Child", ElementType::Item);
  db.CommitElement(item, 5, true);
  db.DismissElement(dismissed);
  ASSERT_TRUE(db.DeleteElementNode(gone));
  const std::vector<std::int32_t> set{topic, item, dismissed, task, gone};
  const struct {
    const char* command;
    std::vector<std::int32_t> kept;
  } cases[] = {{"&Pending", {topic, task}},
               {"&Memorized", {item}},
               {"&Dismissed", {dismissed}},
               {"&Outstanding", {}},
               {"&Items", {item, dismissed}},
               {"&Topics", {topic}},
               {"T&asks", {task}},
               {"A&rticles", {topic, task}},
               {"So&urces", {topic}},
               {"D&escendants", {topic, child, item, dismissed, task}}};
  for (const auto& c : cases) {
    opened.clear();
    Command(Open(ikAll, set), c.command)->trigger();
    ASSERT_EQ(opened.size(), 1u) << c.command << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(FileSet(opened[0]), c.kept) << c.command;
  }
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());

  opened.clear();
  Command(Open(ikAll, {gone}), "&Items")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(FileSet(opened[0]).empty());

  // The priority child asks for the lowest priority first; Cancel opens nothing.
  opened.clear();
  sink.CancelInput();
  Command(Open(ikAll, set), "P&riority")->trigger();
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_EQ(sink.prompts[0].rfind("Input number|Lowest priority permitted:", 0), 0u) << sink.prompts[0];
  EXPECT_TRUE(sink.prompts[0].ends_with("|66.00")) << sink.prompts[0];
}

// The postpone button (and Ctrl+Shift+P) run the postpone dialog over the set; an outstanding browser is
// opened again when the run postponed something, any other browser is only refreshed.
TEST_F(BrowserTest, PostponingTheOutstandingSetOpensTheOutstandingBrowserAgain) {
  std::vector<std::int32_t> set;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t e = Add(1, "Due " + std::to_string(i), ElementType::Item);
    db.CommitElement(e, 5, true);
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.LastRepetition = std::int16_t(db.Today() - 10);
    db.WriteElementInfo(e, r);
    set.push_back(e);
  }
  const TPostponeData saved = DefaultPostponeData;
  // Every element of the set may be delayed: no priority quota, no high-priority exemption.
  DefaultPostponeData.PriorityMethod = false;
  DefaultPostponeData.ItemPriority = 0;
  std::int32_t postponed = -1;
  const auto run = [&postponed] {
    QTimer::singleShot(0, [&postponed] {
      auto* dlg = qobject_cast<TPostponeDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      dlg->Run(false);
      postponed = PostponeStatistics.Postponed;
      dlg->reject();
    });
  };
  TBrowser& b = Open(ikOutstanding, set);
  run();
  sink.Answer(6);
  b.Speedbar->findChild<QAction*>("PostponeBtn")->trigger();
  EXPECT_GT(postponed, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(outstandingReopened, postponed > 0 ? 1 : 0);
  QAction* postpone = Command(Open(ikSubset, set), "&Postpone");
  EXPECT_EQ(postpone->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  postponed = -1;
  run();
  sink.Answer(6);
  postpone->trigger();
  EXPECT_GE(postponed, 0);
  EXPECT_EQ(outstandingReopened, 1) << "a subset browser is refreshed";
  DefaultPostponeData = saved;
}

TEST_F(BrowserTest, BranchChildKeepsTheElementsOfTheBranch) {
  const std::int32_t branch = Add(1, "Branch"), inside = Add(branch, "Inside"), outside = Add(1, "Outside");
  TBrowser& b = Open(ikAll, {branch, inside, outside});
  b.SetBranchChild(branch);
  ASSERT_FALSE(opened.empty());
  TItems child(ikSubset);
  child.FillOutFromFile(opened.back());
  EXPECT_EQ(child.IndexOf(inside), 1);
  EXPECT_EQ(child.IndexOf(outside), 0);
}

// Move to branch of the batch menu the browser drops: the contents window picks the branch, and its Accept
// moves the set there; the root and the picked element's own ancestors stay where they are.
TEST_F(BrowserTest, MoveToBranchPicksTheTargetInTheContentsAndMovesTheSetThere) {
  const std::int32_t holder = Add(1, "Holder"), target = Add(holder, "Target"), a = Add(1, "A"), b2 = Add(1, "B");
  Window().ReloadTree();
  TBrowser& b = Open(ikSubset, {a, 1, holder, target, b2});
  QMenu* menu = BatchMenu(b);
  ASSERT_NE(menu, nullptr);
  QAction* move = menu->findChild<QAction*>("MIMoveToBranchProcess");
  ASSERT_NE(move, nullptr);
  ASSERT_TRUE(move->isEnabled());
  move->trigger();
  EXPECT_EQ(ProcessSource, 2);
  EXPECT_EQ(Window().Pick.Mode, PickMode::BrowserMoveToBranch);
  EXPECT_EQ(Window().Pick.LinkStatus, TPickLinkStatus::Active);
  Window().MakeVisible(target, true);
  Window().AcceptClick();
  EXPECT_EQ(Window().Pick.LinkStatus, TPickLinkStatus::Inactive);
  EXPECT_EQ(db.Parent(a), target);
  EXPECT_EQ(db.Parent(b2), target);
  EXPECT_EQ(db.Parent(holder), 1);
  EXPECT_EQ(db.Parent(target), holder);
  EXPECT_EQ(ChildTitles(target), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  ProcessForm = nullptr;
}

// The browser's Process elements command and its Process button drop the contents window's batch menu
// with the browser as the source: its learning and postponing run over the browser's set, and the
// commands that only know the tree's branch are not offered.
TEST_F(BrowserTest, TheProcessCommandsDropTheContentsBatchMenuOverTheSet) {
  const std::int32_t a = Add(1, "A", ElementType::Topic), b2 = Add(1, "B", ElementType::Topic);
  QMenu* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  std::vector<int> modes;
  startPass = [&modes](int mode) { modes.push_back(mode); };
  TBrowser& b = Open(ikSubset, {a, b2});
  const std::function<void()> openers[] = {
      [&b] {
        if (QAction* process = b.findChild<QAction*>("MIProcessBrowser")) process->trigger();
      },
      [&b] { b.Speedbar->findChild<QToolButton*>("ProcessElementsButton")->click(); }};
  for (const auto& open : openers) {
    ProcessForm = nullptr;
    open();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(ProcessSource, 2);
    EXPECT_EQ(ProcessForm, &b);
    EXPECT_FALSE(menu->findChild<QAction*>("MIViewBranch")->isVisible());
    EXPECT_TRUE(menu->findChild<QAction*>("MIDismissBranch")->isEnabled());
    menu->hide();
  }
  for (const auto& [item, dilute] : {std::pair{"MIPostponeBranch", false}, std::pair{"MIDiluteBranch", true}}) {
    TPostponeData seen;
    bool postponed = false;
    QTimer::singleShot(0, [&] {
      if (auto* dlg = qobject_cast<TPostponeDlg*>(QApplication::activeModalWidget())) {
        seen = dlg->Data();
        postponed = true;
        dlg->reject();
      }
    });
    menu->findChild<QAction*>(item)->trigger();
    ASSERT_TRUE(postponed) << item;
    EXPECT_EQ(seen.Scope, 2) << item;
    EXPECT_EQ(seen.SubsetFile, JoinPath(db.SubsetsFolder(), "postponing.sub")) << item;
    EXPECT_EQ(seen.Dilute, dilute) << item;
  }
  menu->findChild<QAction*>("MILearnBranch")->trigger();
  EXPECT_EQ(modes, std::vector<int>{3});
  TQueue learned;
  learned.LoadFromFile(JoinPath(db.SubsetsFolder(), "learn.sub"));
  ASSERT_EQ(learned.Count(), 2);
  EXPECT_EQ(learned.Get(1), a);
  EXPECT_EQ(learned.Get(2), b2);
  db.FreeBranchLearning();
  ProcessForm = nullptr;
}

// An operation with a parameter asks for it before its confirmation, from a browser as from a branch:
// a cancelled prompt asks nothing more, a declined confirmation changes nothing.
TEST_F(BrowserTest, BatchOperationsAskTheParameterBeforeTheConfirmation) {
  const std::int32_t branch = Add(1, "Branch"), a = Add(branch, "A"), b2 = Add(branch, "B");
  Window().ReloadTree();
  TBrowser& b = Open(ikSubset, {a, b2});
  const auto title = [this](std::int32_t e) {
    std::string t;
    db.GetDisplayTitle(e, t);
    return t;
  };
  const struct {
    const char* source;
    std::function<QMenu*()> menu;
    const char* question;
  } sources[] = {
      {"browser", [&] { return BatchMenu(b); }, "Do you want to set title browser elements"},
      {"branch",
       [&] {
         Window().MakeVisible(branch, true);
         Window().findChild<QAction*>("ProcessBranch")->trigger();
         QMenu* menu = Window().findChild<QMenu*>("MIProcess");
         menu->close();
         return menu;
       },
       "Do you want to set title all descendants of \"Branch\""},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.source);
    const struct {
      const char* answers;
      std::function<void()> script;
      std::vector<std::string> questions;
      bool changed;
    } cases[] = {
        {"cancelled", [&] { sink.CancelInput(); }, {}, false},
        {"declined", [&] { sink.AnswerInput("T"); sink.Answer(mrNo); }, {source.question}, false},
        {"accepted", [&] { sink.AnswerInput("T"); sink.Answer(mrYes); }, {source.question}, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.answers);
      QMenu* menu = source.menu();
      ASSERT_NE(menu, nullptr);
      sink.Clear();
      sink.answers.clear();
      sink.inputs.clear();
      sink.inputCancels.clear();
      c.script();
      menu->findChild<QAction*>("MISetTitle")->trigger();
      EXPECT_EQ(sink.prompts.size(), 1u) << "the title is asked first";
      EXPECT_EQ(sink.Texts(TMsgDlgKind::YesNo), c.questions);
      EXPECT_EQ(title(a) != "A", c.changed) << title(a);
      EXPECT_EQ(title(b2) != "B", c.changed) << title(b2);
      for (const auto& [e, t] : {std::pair{branch, "Branch"}, std::pair{a, "A"}, std::pair{b2, "B"}})
        db.SetElementTitle(e, t);
    }
  }
  ProcessForm = nullptr;
}

// At read-only access Find all marks the titles found, and the child browser it cannot write says so.
TEST_F(BrowserTest, FindAllAtReadOnlyAccessMarksTheRowsAndToldNoChildOpens) {
  const std::int32_t a = Add(1, "Apple"), b2 = Add(1, "Banana");
  SetAccessLevel(alReadOnly);
  TBrowser& b = Open(ikSubset, {a, b2});
  b.FindAllClick();
  ASSERT_NE(b.FindDlg, nullptr);
  b.FindDlg->FindEdit->setText("banana");
  sink.Clear();
  b.FindDlg->FindNextBtn->click();
  EXPECT_EQ(b.Mark(2), '+');
  EXPECT_EQ(b.Mark(1), '-');
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot open a child browser in Read-Only mode"});
  // The toolbar's child of the selected rows is refused the same way.
  sink.Clear();
  b.Speedbar->findChild<QAction*>("ChildSelected")->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot open a child browser in Read-Only mode"});
  // The child of the rows not selected is refused before the selection is turned round.
  sink.Clear();
  b.Speedbar->findChild<QAction*>("ChildUnselected")->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot open a child browser in Read-Only mode"});
  EXPECT_EQ(b.Mark(1), '-') << "the selection was inverted";
  EXPECT_EQ(b.Mark(2), '+') << "the selection was inverted";
  SetAccessLevel(alFullAccess);
}

TEST_F(BrowserTest, BatchOperationAsksThenRunsOverTheWholeSet) {
  const std::int32_t a = Add(1, "A", ElementType::Item), b2 = Add(1, "B", ElementType::Item);
  TBrowser& b = Open(ikItems, {a, b2});
  sink.Answer(7);
  b.ProcessOperation(SubsetOp::Dismiss);
  EXPECT_FALSE(db.IsDismissed(a)) << "declined";
  sink.Answer(6);
  b.ProcessOperation(SubsetOp::Dismiss);
  EXPECT_TRUE(db.IsDismissed(a));
  EXPECT_TRUE(db.IsDismissed(b2));
}

// At read-only access each browser command that would change the collection says so once, before any
// question, and changes nothing; the statistics over the set only read and still run.
TEST_F(BrowserTest, AtReadOnlyAccessEveryChangingCommandIsRefusedOnceAndStatisticsRun) {
  const std::int32_t a = Add(1, "A", ElementType::Item), b2 = Add(1, "B", ElementType::Item);
  TBrowser& b = Open(ikItems, {a, b2});
  SetAccessLevel(alReadOnly);
  const struct {
    const char* action;
    std::function<void()> run;
  } commands[] = {
      {"schedule the elements for today", [&] { b.SaveRepetitions(); }},
      {"postpone the elements", [&] { b.Postpone(); }},
      {"advance the elements", [&] { b.Advance(2); }},
      {"sort the elements for review", [&] { b.SortForReview(); }},
      {"modify the pending queue", [&] { b.SavePending(); }},
      {"save the final drill", [&] { b.SaveDrill(); }},
      {"swap questions with answers", [&] { b.SwapQA(); }},
      {"run \"dismiss\" on the elements", [&] { b.ProcessOperation(SubsetOp::Dismiss); }},
      {"run \"apply a template\" on the elements", [&] { b.ProcessOperation(SubsetOp::ApplyTemplate); }},
      {"run \"transfer\" on the elements", [&] { b.ChooseTransferCategory(); }},
      {"move the elements", [&] { b.MoveToBranch(1); }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.action);
    sink.Clear();
    command.run();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot " + std::string(command.action) +
                                                     ": the collection is open read-only\r\n" + db.KnoFileName()});
    EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  }
  EXPECT_FALSE(db.IsDismissed(a));
  EXPECT_FALSE(std::filesystem::exists(db.SubsetsFolder() + "/postponing.sub"));
  sink.Clear();
  sink.Answer(mrYes);  // skip the text sizes
  SubsetOperation.Processed = 0;
  b.ProcessOperation(SubsetOp::CollectStatistics);
  EXPECT_EQ(SubsetOperation.Processed, 2);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  SetAccessLevel(alFullAccess);
}

}  // namespace

namespace {

TEST_F(BrowserTest, ContentsBranchGoesToABrowserAndARandomTest) {
  const std::int32_t branch = Add(1, "Branch"), inside = Add(branch, "Inside");
  Add(1, "Outside");
  std::string browsed;
  std::vector<std::int32_t> tested;
  BrowserServices.BrowseSubsetFile = [&](const std::string& path) { browsed = path; };
  BrowserServices.RandomTestSubsetFile = [&](const std::string& path) {
    TItems set(ikSubset);
    set.FillOutFromFile(path);
    for (std::int32_t i = 1; i <= set.Count(); ++i) tested.push_back(set.GetElement(i));
  };
  Window().ReloadTree();
  Window().MakeVisible(branch, true);
  Window().BrowseBranch(false);
  TItems set(ikSubset);
  set.FillOutFromFile(browsed);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetElement(1), branch);
  EXPECT_EQ(set.GetElement(2), inside);
  Window().RandomTestBranch();
  EXPECT_EQ(tested, (std::vector<std::int32_t>{branch, inside}));
  BrowserServices = TBrowserServices();
}

}  // namespace

namespace {

// Every file and folder under a collection folder, with the size of each file.
std::map<std::string, std::uintmax_t> BranchTestFolderListing(const std::string& folder) {
  std::map<std::string, std::uintmax_t> listing;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    listing[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  return listing;
}

// A collection open read-only still shows and tests a branch and views its files, but the sets and the
// working files are kept outside it: nothing in the collection's folder is made or changed.
TEST_F(BrowserTest, AtReadOnlyAccessABranchIsBrowsedWithNothingWrittenInTheCollection) {
  const std::int32_t branch = Add(1, "Branch"), inside = Add(branch, "Inside");
  Add(1, "Outside");
  std::error_code ec;
  std::filesystem::remove_all(db.BasePath + "/subsets", ec);
  std::filesystem::remove_all(db.BasePath + "/temp", ec);
  std::string browsed;
  std::vector<std::int32_t> tested;
  BrowserServices.BrowseSubsetFile = [&](const std::string& path) { browsed = path; };
  BrowserServices.RandomTestSubsetFile = [&](const std::string& path) {
    TItems set(ikSubset);
    set.FillOutFromFile(path);
    for (std::int32_t i = 1; i <= set.Count(); ++i) tested.push_back(set.GetElement(i));
  };
  Window().ReloadTree();
  Window().MakeVisible(branch, true);
  SetAccessLevel(alReadOnly);
  const auto before = BranchTestFolderListing(db.BasePath);
  sink.Clear();
  Window().BrowseBranch(false);
  ASSERT_FALSE(browsed.empty());
  EXPECT_NE(browsed.rfind(db.BasePath, 0), 0u) << browsed;
  TItems set(ikSubset);
  set.FillOutFromFile(browsed);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetElement(1), branch);
  EXPECT_EQ(set.GetElement(2), inside);
  Window().RandomTestBranch();
  EXPECT_EQ(tested, (std::vector<std::int32_t>{branch, inside}));
  // The working folder for viewed files lies outside the collection too.
  bool exists = false;
  const std::string temp = db.TempFolder(&exists);
  EXPECT_TRUE(exists);
  EXPECT_NE(temp.rfind(db.BasePath, 0), 0u) << temp;
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(BranchTestFolderListing(db.BasePath), before);
  SetAccessLevel(alFullAccess);
  BrowserServices = TBrowserServices();
}

TEST_F(BrowserTest, ContentsFindTitleSelectsTheNextNodeWithTheText) {
  const std::int32_t branch = Add(1, "Branch");
  Add(1, "Other");
  Add(1, "Others");
  Window().ReloadTree();
  Window().MakeVisible(1, true);
  Window().ExpandElement(1);
  // Find opens the find dialog over the titles, searching down; its Find runs the search and a hit
  // closes it.
  QAction* find = Window().findChild<QAction*>("MIFindTitle");
  ASSERT_TRUE(find);
  find->trigger();
  TTextSearchDlg& dialog = Window().FindDialog();
  ASSERT_TRUE(dialog.isVisible());
  // The main window's find action, which hands a title search to the contents window that opened it.
  dialog.OnFind = [this, &dialog] {
    CloseSearchDialog();
    Window().FindTitle(dialog.FindText().toStdString());
  };
  EXPECT_EQ(dialog.Kind(), 4);
  EXPECT_TRUE(dialog.DownButton->isChecked());
  EXPECT_TRUE(dialog.UpButton->isEnabled());
  dialog.FindEdit->setText("oTH");
  dialog.FindNextBtn->click();
  EXPECT_NE(Current(), branch);
  EXPECT_EQ(Model().TitleAt(Window().Tree->currentIndex()), "Other");
  EXPECT_FALSE(dialog.isVisible());

  // F3 goes on with the dialog's text and options: whole words pass "Others", match case finds nothing.
  QAction* next = Window().findChild<QAction*>("MIFindNextTitle");
  ASSERT_TRUE(next);
  Window().MakeVisible(1, true);
  dialog.WholeWordBox->setChecked(true);
  dialog.FindEdit->setText("Others");
  next->trigger();
  EXPECT_EQ(Model().TitleAt(Window().Tree->currentIndex()), "Others");
  Window().MakeVisible(1, true);
  dialog.FindEdit->setText("Other");
  next->trigger();
  EXPECT_EQ(Model().TitleAt(Window().Tree->currentIndex()), "Other");
  next->trigger();
  EXPECT_EQ(Model().TitleAt(Window().Tree->currentIndex()), "Other");
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"Other\"");
  dialog.WholeWordBox->setChecked(false);
  dialog.MatchCaseBox->setChecked(true);
  Window().MakeVisible(1, true);
  dialog.FindEdit->setText("oTHER");
  next->trigger();
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"oTHER\"");
}

}  // namespace

namespace {

TEST_F(BrowserTest, CtrlCAndCtrlInsertCopyTheElementTextsInTheirTwoForms) {
  const std::int32_t a = Add(1, "A");
  std::vector<bool> copies;
  TBrowserLinks links;
  links.CopyShownElementTexts = [&](bool questionAnswer) { copies.push_back(questionAnswer); };
  browser = std::make_unique<TBrowser>(db, links);
  browser->setAttribute(Qt::WA_DeleteOnClose, false);
  auto items = std::make_unique<TItems>(ikSubset);
  items->Elements.Add(a, true);
  browser->SetItems(std::move(items));
  QTest::keyClick(browser->Grid, Qt::Key_Insert, Qt::ControlModifier);
  QTest::keyClick(browser->Grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, (std::vector<bool>{false, true}));
}

}  // namespace

namespace {

// The first column from `from` on whose pixels in the cell's rows differ from the background.
int FirstInk(const QImage& image, const QRect& cell, int from, const QColor& background) {
  for (int x = from; x <= cell.right(); ++x)
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      if (image.pixelColor(x, y) != background) return x;
  return -1;
}

int FirstOpaqueColumn(const QImage& picture) {
  for (int x = 0; x < picture.width(); ++x)
    for (int y = 0; y < picture.height(); ++y)
      if (qAlpha(picture.pixel(x, y)) > 0) return x;
  return -1;
}

}  // namespace

// Drawn offscreen: the title's icon at 1 pixel and its text at 21, the type's icon at 1 and its text at 19,
// other texts at 1; the selection column shows a picture, a plus for a selected row; colours by column.
TEST_F(BrowserTest, CellsDrawTheirIconsAndTextsAtTheColumnsOffsets) {
  const std::int32_t a = Add(1, "HHHH"), b2 = Add(1, "Other");
  TBrowser& b = Open(ikSubset, {a, b2});
  b.resize(1600, 300);
  b.show();
  b.SetMark(1, '+');
  b.Grid->setCurrentIndex(b.Grid->model()->index(1, 0));
  b.Grid->selectionModel()->clearSelection();
  const QImage image = b.Grid->viewport()->grab().toImage();
  const QImage icon = b.Grid->model()->index(0, b.ColumnOfName("Title")).data(Qt::DecorationRole)
                          .value<QIcon>().pixmap(16, 16).toImage();
  const int iconInk = FirstOpaqueColumn(icon);
  ASSERT_GE(iconInk, 0);
  auto cell = [&](const char* name) { return b.Grid->visualRect(b.Grid->model()->index(0, b.ColumnOfName(name))); };
  auto background = [&](const QRect& r) { return image.pixelColor(r.right() - 1, r.top()); };
  struct Case {
    const char* column;
    bool icon;
    int textAt;
  };
  for (const Case& c : {Case{"Title", true, 21}, Case{"Type", true, 19}, Case{"ElNo", false, 1}, Case{"Ord", false, 1}}) {
    const QRect r = cell(c.column);
    const QColor bg = background(r);
    if (c.icon) {
      EXPECT_EQ(FirstInk(image, r, r.left(), bg), r.left() + 1 + iconInk) << c.column << ": the icon at 1 pixel";
    }
    const int from = r.left() + (c.icon ? 17 : 0);
    const int ink = FirstInk(image, r, from, bg);
    EXPECT_GE(ink, r.left() + c.textAt - 1) << c.column;  // a glyph may lean one pixel left
    EXPECT_LE(ink, r.left() + c.textAt + 1) << c.column << ": the text at " << c.textAt << " pixels";
  }
  // "Sel": the selected row's picture (a green plus), not a text.
  const QRect sel = cell("Sel");
  ASSERT_EQ(b.Grid->model()->index(0, 0).data().toString().toStdString(), "+");
  EXPECT_EQ(image.pixelColor(sel.left() + 1 + 8, sel.top() + (sel.height() - 16) / 2 + 8), QColor(0, 128, 0));
  // A topic's "Laps" cell is green, the "Sel" cell has the button face.
  const QRect laps = cell("Laps");
  EXPECT_EQ(image.pixelColor(laps.right() - 1, laps.top() + 1), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(sel.right() - 1, sel.top() + 1), b.palette().color(QPalette::Button));
}

// The type column's text is drawn in 60 % of the grid's font above 8 points, also when the font comes from
// the contents tree in pixels (a stored contents font).
TEST_F(BrowserTest, TheTypeColumnTakesASmallerFontAboveEightPoints) {
  const std::int32_t a = Add(1, "A");
  const struct {
    int pixels, typePixels;
  } cases[] = {{20, 12}, {12, 7}, {10, 10}};  // 15, 9 and 8 points
  for (const auto& c : cases) {
    CollectionSettings.ContentsFont.Height = -c.pixels;
    TBrowser& b = Open(ikSubset, {a});
    ASSERT_EQ(b.Grid->font().pixelSize(), c.pixels);
    const QVariant font = b.Grid->model()->index(0, b.ColumnOfName("Type")).data(Qt::FontRole);
    const int shown = font.isValid() ? font.value<QFont>().pixelSize() : b.Grid->font().pixelSize();
    EXPECT_EQ(shown, c.typePixels) << c.pixels;
    EXPECT_FALSE(b.Grid->model()->index(0, b.ColumnOfName("Title")).data(Qt::FontRole).isValid());
  }
}

namespace {

// The template button runs the contents window's template command with the browser as the source: the
// template is chosen in its registry (the contents window the caller), then every element of the set takes
// it after the browser's question; a browser closed meanwhile takes nothing, and nothing falls to the tree.
TEST_F(BrowserTest, TheTemplateButtonGivesTheChosenTemplateToTheWholeSet) {
  const std::int32_t a = Add(1, "A"), b2 = Add(1, "B"), other = Add(1, "Other");
  Window().MakeVisible(other, true);
  TBrowser& b = Open(ikSubset, {a, b2});
  QAction* button = b.Speedbar->findChild<QAction*>("ApplyTemplateBtn");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->trigger();
  EXPECT_EQ(ProcessSource, 2);
  EXPECT_NE(RegistryWindow(rkTemplate), nullptr);
  EXPECT_TRUE(sink.shown.empty()) << "nothing runs before a template is chosen";
  const std::int32_t member = 11, later = 13;
  sink.Answer(mrYes);
  PostPrivateMessage(&Window(), TPrivateMessage::ContentsTemplateChosen, 0, member);
  QApplication::processEvents();
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().front(), "Do you want to apply a template browser elements");
  EXPECT_EQ(db.GetElementTemplate(a), member);
  EXPECT_EQ(db.GetElementTemplate(b2), member);
  EXPECT_NE(db.GetElementTemplate(other), member);

  // The batch menu's merge goes the same way; this time the browser closes before the choice.
  CloseRegistryWindows();
  QMenu* process = BatchMenu(b);
  ASSERT_NE(process, nullptr);
  QAction* merge = process->findChild<QAction*>("MIReplaceTemplate");
  ASSERT_NE(merge, nullptr);
  EXPECT_TRUE(merge->isEnabled());
  merge->trigger();
  browser.reset();
  ProcessForm = nullptr;
  sink.Clear();
  sink.Answer(mrYes);
  PostPrivateMessage(&Window(), TPrivateMessage::ContentsTemplateChosen, 0, later);
  QApplication::processEvents();
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(db.GetElementTemplate(other), later);
  CloseRegistryWindows();
}

}  // namespace

// A title with markup is said word for word in the title column's tooltip: as a page the tooltip would
// read the picture the title names.
TEST_F(BrowserTest, ATitleWithMarkupIsSaidWordForWordInItsTooltip) {
  const std::string title = "<img src=\"" + dir.File("picture.png") + "\"> <i>title</i>";
  const std::int32_t e = Add(1, title);
  TBrowser& b = Open(ikSubset, {e});
  const QString tip = b.Grid->model()->data(b.Grid->model()->index(0, 2), Qt::ToolTipRole).toString();
  QTextDocument drawn;  // as the tooltip draws it
  if (Qt::mightBeRichText(tip)) drawn.setHtml(tip); else drawn.setPlainText(tip);
  EXPECT_EQ(drawn.toPlainText().toStdString(), ColumnHint("Title", title));
}

namespace {

// Every file under the collection's folder and its header, by name, with its bytes.
std::map<std::string, std::string> CollectionFilesOf(const TDatabase& db) {
  std::map<std::string, std::string> files;
  const auto take = [&files](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    files[p.string()] = std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(db.BasePath, ec))
    if (e.is_directory()) files[e.path().string() + "/"] = {}; else take(e.path());
  take(db.KnoFileName());
  return files;
}

// After a write the system refused, the commands that replace or clear the collection's files change
// nothing, deletions and new folders included, and say at most one thing.
TEST_F(BrowserTest, CommandsAfterARefusedWriteChangeNoFile) {
  std::vector<std::int32_t> e;
  for (int i = 0; i < 4; ++i) e.push_back(Add(1, "E" + std::to_string(i), ElementType::Item));
  TQueue oldDrill;
  oldDrill.Add(e[0], true);
  oldDrill.SaveToFile(db.CollectionFile("\\info\\drill.dat"));
  const std::string lists = JoinPath(db.SubsetsFolder(), "tmp");
  std::filesystem::create_directories(lists);
  TQueue kept;
  kept.Add(e[1], true);
  kept.SaveToFile(JoinPath(lists, "keep.sub"));
  const std::string branch = JoinPath(db.SubsetsFolder(), "searched_branch.sub");
  kept.SaveToFile(branch);
  const TSearchState searchBefore = Search;
  struct TCase {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<TCase> cases = {
      {"save as final drill", [&] { browser->SaveDrill(); }},
      {"search of all lists",
       [&] {
         Search.ListSearch = true;
         Search.MustFind.clear();
         Search.MayFind = {"E1", "E2"};
         SearchTexts();
       }},
      {"search of a branch", [&] { SaveSearchedBranch(branch); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(ikSubset, {e[2], e[3]});
    // A refused save of the pending queue closes the gate; space comes back at once.
    TWriteFault full;
    ArmWriteFault(full);
    db.PendingQueue->Add(e[2], true);
    db.PendingQueue->Save();
    DisarmWriteFault();
    ASSERT_TRUE(WriteGateClosed());
    const auto before = CollectionFilesOf(db);
    sink.Clear();
    sink.Answer(6);
    c.run();
    EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(CollectionFilesOf(db), before);
    // The collection opened again opens the gate for the next case.
    browser.reset();
    Search = searchBefore;
    std::string path = dir.File("Tree");
    db.CloseCollection();
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
  }
  Search = searchBefore;
}

// A full disk at the drill's first write leaves the old drill, told in the user's terms.
TEST_F(BrowserTest, FinalDrillOnAFullDiskKeepsTheOldDrill) {
  std::vector<std::int32_t> e;
  for (int i = 0; i < 3; ++i) e.push_back(Add(1, "E" + std::to_string(i), ElementType::Item));
  const std::string drill = db.CollectionFile("\\info\\drill.dat");
  db.DrillQueue->Add(e[0], true);
  db.DrillQueue->SaveNow();
  std::ifstream oldIn(drill, std::ios::binary);
  const std::string old(std::istreambuf_iterator<char>(oldIn), {});
  ASSERT_EQ(old.size(), 4u);
  Open(ikSubset, {e[1], e[2]});
  sink.Clear();
  sink.Answer(6);
  TWriteFault full;
  ArmWriteFault(full);
  browser->SaveDrill();
  DisarmWriteFault();
  std::ifstream newIn(drill, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(newIn), {}), old);
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);  // the question, then the failure
  EXPECT_EQ(texts[1].rfind("Cannot save the final drill", 0), 0u) << texts[1];
  EXPECT_EQ(texts[1].find("HugeArray"), std::string::npos) << texts[1];
  ASSERT_TRUE(db.DrillQueue);
  EXPECT_EQ(Contents(*db.DrillQueue), std::vector<std::int32_t>{e[0]});
}

}  // namespace

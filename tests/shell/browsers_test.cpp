// The main window's browsers: one browser at a time, the same kind refilled in its window, found
// elements that are none, and the View menu's items.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QTreeView>
#include <QTest>
#include <QPointer>
#include <QPushButton>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/ui/window_placement_ui.h"
#include "main_window_fixture.h"
#include <QApplication>
#include "support/eventually.h"
#include "collection/workload.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "navigation/text_search.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/web_search.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/formats.h"
#include <QLineEdit>
#include "platform/codepage.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"
#include "registries/ui/registry_form.h"
#include "exchange/file_choosers.h"
#include "navigation/element_sets.h"
#include "foundation/element_history.h"
#include "scheduling/ui/element_data_window.h"
#include "scheduling/spreading.h"
#include "scheduling/ui/tool_dialogs.h"
#include "shell/layouts.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/main_actions.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"

namespace {

class BrowsersTest : public MainWindowTest {
protected:
  // The browser of all elements, open, and the element of its second row with that row's title cell.
  void OpenAllAtSecondRow() {
    main->OpenBrowser(ikAll, {});
    Drain();
    all = BrowserOfKind(ikAll);
    ASSERT_TRUE(all);
    element = all->RowElement(2);
    ASSERT_GT(element, 0);
    title = all->Grid->model()->index(1, 2);
  }
  // Full access, and a replace filter that turns "Paris" into "Lutetia" chosen when a filter is asked for.
  void ChooseCapitalsFilter() {
    SetAccessLevel(alFullAccess);
    const std::string filter = JoinPath(program, "capitals.flt");
    std::ofstream(filter, std::ios::binary) << "[REPLACE]\r\nParis Lutetia\r\n";
    ChooseExportFilterHook = [filter] {
      TheCollection().ReplaceFilterPath = filter;
      return true;
    };
  }
  TBrowser* all = nullptr;
  std::int32_t element = 0;
  QModelIndex title;
};

// A changed element's row shows its new state in the open browser.
TEST_F(BrowsersTest, AChangedElementsRowIsReadAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenAllAtSecondRow());
  EXPECT_NE(all->Grid->model()->data(title, Qt::DisplayRole).toString(), "Renamed here");
  TheCollection().SetElementTitle(element, "Renamed here");
  main->PostElementChanged(element);
  Drain();
  EXPECT_EQ(all->Grid->model()->data(title, Qt::DisplayRole).toString(), "Renamed here");
}

// An operation run on a branch of the contents window shows its changes in the open browser when it ends.
TEST_F(BrowsersTest, ABranchOperationOfTheContentsWindowShowsInTheOpenBrowser) {
  ASSERT_NO_FATAL_FAILURE(OpenAllAtSecondRow());
  main->OpenContents(false);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  ASSERT_TRUE(contents->MakeVisible(element, true).isValid());
  sink.Clear();
  sink.AnswerInput("Numbered");
  for (int i = 0; i < 3; ++i) sink.Answer(mrYes);
  contents->ProcessContentsBranch(SubsetOp::SetTitle);
  Drain();
  ASSERT_TRUE(sink.Last().ends_with(" conversion(s) done")) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(all->Grid->model()->data(title, Qt::DisplayRole).toString(), "[1] Numbered");
}

// A title given through the main window's title service shows in the open browser without further ado.
TEST_F(BrowsersTest, ARenamedElementsRowShowsTheNewTitleAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenAllAtSecondRow());
  ASSERT_NE(all->Grid->model()->data(title, Qt::DisplayRole).toString(), "Named anew");
  ASSERT_EQ(main->SetElementTitle(element, "Named anew"), 1);
  EXPECT_EQ(all->Grid->model()->data(title, Qt::DisplayRole).toString(), "Named anew");
}

// A title the user gives the shown element is its own: the text it was taken from no longer renames it.
TEST_F(BrowsersTest, ATitleGivenByTheUserIsNotTakenBackByTheTextItCameFrom) {
  TDatabase& db = TheCollection();
  const std::int32_t e = db.FirstChild(1);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetCoordinates(1, 10, 10, 400, 120);
  set.SetComponentText(1, "Rivers carry silt to the sea");
  ASSERT_TRUE(set.Save(e));
  db.SetElementTitle(e, "Rivers carry silt to the sea");
  ElWind->GoToElement(e);
  ASSERT_EQ(ElWind->Components().TitleComponent, 1) << "titled by its text";
  ASSERT_EQ(main->SetElementTitle(e, "Deltas"), 1);
  ElWind->Components().SetComponentText(1, "Rivers carry mud to the sea");
  ElWind->AdjustTitle();
  std::string title;
  db.GetTitle(e, false, title);
  EXPECT_EQ(title, "Deltas");
  EXPECT_EQ(ElWind->windowTitle().toStdString(), "Deltas");
}

// Grading an item changes its interval and repetitions in the open browser at once; a deleted element's
// row shows "..." from then on.
TEST_F(BrowsersTest, GradedAndDeletedElementsRowsFollowAtOnce) {
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* all = BrowserOfKind(ikAll);
  ASSERT_TRUE(all);
  QAbstractItemModel* model = all->Grid->model();
  const auto cell = [&](std::int32_t element, const QString& name) {
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == name) column = c;
    const int row = all->Items->IndexOf(element);
    return model->data(model->index(row - 1, column), Qt::DisplayRole).toString().toStdString();
  };
  const std::int32_t item = LearnUntilAnItemIsShown(*main);
  ASSERT_TRUE(TheCollection().IsItem(item));
  const std::string interval = cell(item, "Intrv"), repetitions = cell(item, "Reps");
  ElWind->ShowAnswerClick();
  ElWind->GradeClick(4);
  ElWind->NextRepetitionClick();
  Drain();
  EXPECT_NE(cell(item, "Intrv"), interval);
  EXPECT_NE(cell(item, "Reps"), repetitions);

  ElWind->Core().StopLearning(false);
  ElWind->GoToElement(item);
  Drain();
  for (int i = 0; i < 5; ++i) sink.Answer(mrYes);
  ElWind->DeleteCurrentElement();
  Drain();
  ASSERT_TRUE(TheCollection().IsDeleted(item)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(cell(item, "Title"), "...");
}

// File > Tools > Reset learning process: the contents tree shows the memorized item as pending again and
// the element window leaves its learning page, so that no grade can be given to what is new material now.
TEST_F(BrowsersTest, TheWholeResetRefreshesTheTreeIconsAndTheElementWindowsMode) {
  // The beginner's level does not offer the reset.
  main->SetLevel(3);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  const auto icon = [&](std::int32_t element) {
    const QModelIndex node = contents->MakeVisible(element, true);
    return contents->Model().data(node, Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  const std::int32_t item = LearnUntilAnItemIsShown(*main);
  ASSERT_TRUE(TheCollection().IsItem(item));
  ElWind->ShowAnswerClick();
  ElWind->GradeClick(4);
  ElWind->NextRepetitionClick();
  Drain();
  ASSERT_TRUE(TheCollection().IsMemorized(item));
  const auto pendingIcon = TContentsModel::NodeIcon(ElementIconIndex(std::uint8_t(ElementType::Item), 0)).cacheKey();
  ASSERT_NE(icon(item), pendingIcon);
  // Learning goes on: the element window is on a learning page when the reset comes.
  if (ElWind->ActivePage() == "Display") LearnUntilAnItemIsShown(*main);
  ASSERT_NE(ElWind->ActivePage(), "Display");

  QAction* reset = FindMainAction("MIReset");
  ASSERT_TRUE(reset && reset->isEnabled());
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  reset->trigger();
  Drain();
  ASSERT_FALSE(TheCollection().IsMemorized(item)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(icon(item), pendingIcon);
  EXPECT_EQ(ElWind->ActivePage(), "Display");
  EXPECT_EQ(ElWind->Core().ElementMode, emDisplay);
  EXPECT_EQ(ElWind->Core().LearningMode, lmNone);
}

// The path window shows nothing of a collection that was closed.
TEST_F(BrowsersTest, ClosingTheCollectionEmptiesThePathWindow) {
  TAncestors* path = AncestorsWindow();
  ASSERT_TRUE(path);
  path->show();
  UpdatePathWindow(2, false);
  ASSERT_GT(path->ListBox1->count(), 0);
  main->CloseCollection();
  Drain();
  EXPECT_EQ(path->ListBox1->count(), 0);
  EXPECT_EQ(path->PathElement, 0);
}

// The browser's rows speak in the font chosen for the contents tree.
TEST_F(BrowsersTest, TheBrowserTakesTheFontOfTheContentsTree) {
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  QFont font = contents.Tree->font();
  font.setFamily("Courier");
  font.setPixelSize(23);
  contents.ApplyTreeFont(font);
  const QFont tree = contents.Tree->font();
  ASSERT_EQ(tree.pixelSize(), 23);
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* all = BrowserOfKind(ikAll);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Grid->font().family(), tree.family());
  EXPECT_EQ(all->Grid->font().pixelSize(), 23);
  EXPECT_EQ(all->Grid->verticalHeader()->defaultSectionSize(), qRound(QFontMetrics(tree).height() * 1.3));
}

// Viewing a scheduled day of the workload calendar opens the browser of that day's outstanding elements in
// front and gives the keys to the element window.
TEST_F(BrowsersTest, ViewingAScheduledDayOpensItsBrowserAndActivatesTheElementWindow) {
  TDatabase& db = TheCollection();
  const std::int32_t d = db.Today();
  TElementInfo r;
  r.Type = ElementType::Item;
  r.LastRepetition = std::uint16_t(d - 1);
  r.Interval = 1;
  UpdateWorkloadDay(db, r, +1);
  OpenWorkload();
  Drain();
  TWorkload* workload = WorkloadWindow();
  ASSERT_TRUE(workload);
  workload->FocusDay(d);
  ASSERT_EQ(workload->CursorDay(), d);
  workload->ViewDay();
  Drain();
  TBrowser* day = BrowserOfKind(ikOutstanding);
  ASSERT_TRUE(day);
  EXPECT_TRUE(day->isVisible());
  EXPECT_TRUE(Eventually([] { return QApplication::activeWindow() == ElWind; }));
  day->close();
  workload->close();
  Drain();
}

TEST_F(BrowsersTest, OneBrowserAtATimeAndTheSameKindIsRefilled) {
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* all = BrowserOfKind(ikAll);
  ASSERT_TRUE(all);
  EXPECT_GT(all->ElementCount(), 0);
  main->OpenBrowser(ikAll, {});
  Drain();
  EXPECT_EQ(BrowserOfKind(ikAll), all) << "refilled, not recreated";
  main->OpenBrowser(ikTopics, {});
  Drain();
  EXPECT_FALSE(BrowserOfKind(ikAll)) << "the other kind's browser closes";
  ASSERT_TRUE(BrowserOfKind(ikTopics));
  const std::string last = JoinPath(TheCollection().SubsetsFolder(), "last_browser.sub");
  EXPECT_TRUE(std::filesystem::exists(last));
  EXPECT_TRUE(std::filesystem::exists(JoinPath(TheCollection().SubsetsFolder(), "prev_browser.sub")));
  main->CloseCollection();
  Drain();
  EXPECT_FALSE(BrowserOfKind(ikTopics)) << "closing the collection closes its browsers";
}

// A browser opens in its own arrangement and its closing puts back the one from before it; a layout the
// user chose while it was open is the one on top when it closes, and the windows take it again.
TEST_F(BrowsersTest, ABrowserKeepsItsOwnArrangementAndGivesTheOneBeforeItBack) {
  main->SetLevel(2);
  Drain();
  TWindowLayouts& layouts = *Layouts();
  const std::string own = layouts.BrowserLayoutName();
  const QRect desk = PlaceElementWindow(120, 90, 640, 480);
  ASSERT_TRUE(layouts.SaveLayout("Desk", false));
  ASSERT_TRUE(layouts.ApplyLayout("Desk"));
  ASSERT_EQ(layouts.FindLayout(own), 0);

  // Nothing is stored for the browser yet: only its name goes on top.
  main->OpenBrowser(ikAll, {});
  Drain();
  ASSERT_TRUE(BrowserOfKind(ikAll));
  EXPECT_EQ(layouts.CurrentLayoutName(), own);
  // On the screen whole: a window is never brought back past the screen's edge.
  const QRect beside = PlaceElementWindow(150, 60, 400, 300);
  BrowserOfKind(ikAll)->close();
  Drain();
  EXPECT_NE(layouts.FindLayout(own), 0) << "the arrangement with the browser is kept";
  EXPECT_EQ(layouts.CurrentLayoutName(), "Desk");
  EXPECT_EQ(ElWind->geometry(), desk);

  // The next browser brings its arrangement back.
  PlaceElementWindow(300, 200, 400, 300);
  main->OpenBrowser(ikAll, {});
  Drain();
  EXPECT_EQ(ElWind->geometry(), beside);
  EXPECT_EQ(layouts.CurrentLayoutName(), own);

  // A layout chosen while the browser is open stays current and is applied again...
  ASSERT_TRUE(layouts.ApplyLayout("Desk"));
  PlaceElementWindow(200, 150, 500, 350);
  BrowserOfKind(ikAll)->close();
  Drain();
  EXPECT_EQ(ElWind->geometry(), desk);
  EXPECT_EQ(layouts.CurrentLayoutName(), "Desk");

  // ...until the browser's standard size makes its own arrangement the current one again.
  main->OpenBrowser(ikAll, {});
  Drain();
  ASSERT_TRUE(layouts.ApplyLayout("Desk"));
  TBrowser* browser = BrowserOfKind(ikAll);
  ASSERT_TRUE(browser);
  QAction* standard = nullptr;
  for (QAction* a : browser->findChildren<QAction*>())
    if (a->text() == "&Standard size") standard = a;
  ASSERT_TRUE(standard);
  TToolbarDock& dock = *main->Dock;
  dock.FloatToolbar(dock.Reading, 10, 10);
  const int height = ElWind->height();
  standard->trigger();
  Drain();
  EXPECT_EQ(layouts.CurrentLayoutName(), own);
  // The floating toolbars step aside to the lower right.
  const QRect area = browser->screen()->availableGeometry();
  EXPECT_GE(dock.Reading->geometry().left(), area.left() + area.width() * 3 / 4);
  EXPECT_GE(dock.Reading->geometry().top(), area.top() + area.height() * 7 / 10);
  // The element window takes the top right beside the browser, its height kept, the element data below.
  EXPECT_EQ(browser->frameGeometry().topLeft(), area.topLeft());
  // Its height leaves the status bar along the bottom free.
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_TRUE(bar && bar->isVisible());
  ASSERT_GT(bar->frameGeometry().height(), 0);
  EXPECT_EQ(browser->frameGeometry().height(), area.height() - 3 - bar->frameGeometry().height());
  EXPECT_EQ(ElWind->frameGeometry().left(), browser->frameGeometry().right() + 1);
  EXPECT_EQ(ElWind->frameGeometry().top(), area.top());
  EXPECT_EQ(ElWind->height(), height);
  ASSERT_TRUE(ElementDataWindow());
  EXPECT_TRUE(ElementDataWindow()->isVisible());
  EXPECT_EQ(ElementDataWindow()->frameGeometry().top(), ElWind->frameGeometry().bottom() + 1);
  EXPECT_EQ(ElementDataWindow()->frameGeometry().left(), ElWind->frameGeometry().left());
  // Resizing the browser keeps them at its right edge, the element window's top and the data window's
  // top where they were.
  const QRect before = ElWind->frameGeometry();
  const int dataTop = ElementDataWindow()->frameGeometry().top();
  browser->resize(browser->width() - 60, browser->height());
  Drain();
  EXPECT_EQ(ElWind->frameGeometry().left(), browser->frameGeometry().right() + 1);
  EXPECT_EQ(ElWind->frameGeometry().top(), before.top());
  EXPECT_EQ(ElementDataWindow()->frameGeometry().left(), browser->frameGeometry().right() + 1);
  EXPECT_EQ(ElementDataWindow()->frameGeometry().top(), dataTop);
  // With the status bar hidden the browser takes the full height.
  bar->hide();
  standard->trigger();
  Drain();
  EXPECT_EQ(browser->frameGeometry().height(), area.height() - 3);
  bar->show();
  browser->close();
  Drain();
  EXPECT_EQ(layouts.CurrentLayoutName(), "Desk");
  EXPECT_EQ(ElWind->geometry(), desk);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// View > All elements with that browser open fills it again and arranges the windows for it again: the
// browser where it was kept and the browser's own arrangement, also after another layout was chosen.
TEST_F(BrowsersTest, ReopeningTheOpenBrowserArrangesTheWindowsForItAgain) {
  main->SetLevel(2);
  Drain();
  TWindowLayouts& layouts = *Layouts();
  const std::string own = layouts.BrowserLayoutName();
  PlaceElementWindow(120, 90, 640, 480);
  ASSERT_TRUE(layouts.SaveLayout("Desk", false));
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* browser = BrowserOfKind(ikAll);
  ASSERT_TRUE(browser);
  const QRect beside = PlaceElementWindow(500, 60, 400, 300);
  browser->setGeometry(30, 40, 420, 360);
  Drain();
  const QRect kept = browser->geometry();
  browser->close();  // keeps both
  Drain();

  QAction* all = main->CommandAction("MIBrowseAll");
  ASSERT_TRUE(all);
  all->trigger();
  Drain();
  browser = BrowserOfKind(ikAll);
  ASSERT_TRUE(browser);
  ASSERT_TRUE(layouts.ApplyLayout("Desk"));
  browser->setGeometry(200, 220, 300, 200);
  Drain();
  const std::int32_t count = browser->ElementCount();
  all->trigger();
  Drain();
  EXPECT_EQ(BrowserOfKind(ikAll), browser) << "refilled, not recreated";
  EXPECT_EQ(browser->ElementCount(), count);
  EXPECT_EQ(layouts.CurrentLayoutName(), own);
  EXPECT_EQ(browser->geometry(), kept);
  // Beside the browser again, or as near to it as the screen's edge lets it be.
  const QRect area = AvailableArea(ElWind);
  EXPECT_EQ(ElWind->frameGeometry().left(),
            std::min(browser->frameGeometry().right() + 1, area.right() + 1 - ElWind->frameGeometry().width()))
      << "beside the browser again";
  EXPECT_TRUE(area.contains(ElWind->frameGeometry()));
  EXPECT_EQ(ElWind->geometry().top(), beside.top());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Find and Replace from the Search menu works through a new text registry window that stays unseen behind
// its replace dialog, and the window closes with the dialog.
TEST_F(BrowsersTest, FindAndReplaceWorksThroughAnUnseenTextRegistryWindow) {
  SetAccessLevel(alFullAccess);
  TRegistry& texts = *TheCollection().TextRegistry;
  const std::int32_t river = texts.AddText("River Seine");
  ASSERT_GT(river, 0);
  main->OpenReg(rkText);
  Drain();
  QPointer<TRegistryForm> shown = RegistryWindow(rkText);
  ASSERT_TRUE(shown);
  QAction* command = main->findChild<QAction*>("MIFindAndReplace");
  ASSERT_NE(command, nullptr);
  command->trigger();
  Drain();
  EXPECT_FALSE(shown) << "the open window gives way to a new one";
  QPointer<TRegistryForm> form = RegistryWindow(rkText);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->isVisible());
  ASSERT_NE(form->ReplaceDialog1, nullptr);
  EXPECT_TRUE(form->ReplaceDialog1->isVisible());
  form->ReplaceFindEdit->setText("Seine");
  form->ReplaceWithEdit->setText("Loire");
  auto* all = form->ReplaceDialog1->findChild<QPushButton*>("ReplaceAllButton");
  ASSERT_NE(all, nullptr);
  all->click();
  Drain();
  std::string text;
  std::int32_t p = river;
  texts.GetMemberText(p, text);
  EXPECT_EQ(text, "River Loire") << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last(), "1 substitution done");
  // Replace all closes the dialog, and the window goes with it.
  EXPECT_FALSE(form);
  EXPECT_FALSE(RegistryWindow(rkText));
}

// Find texts asks in the main window's find dialog; the texts found show in the text registry window as
// its next subset, in name order, and a text found nowhere says so.
TEST_F(BrowsersTest, FindTextsShowsTheTextsFoundInTheRegistryWindow) {
  TRegistry& texts = *TheCollection().TextRegistry;
  const std::int32_t zebra = texts.AddText("Zebra hazelnut crossing");
  const std::int32_t bank = texts.AddText("A hazelnut bank");
  ResetSearch();
  main->findChild<QAction*>("MIFindSubstring")->trigger();
  Drain();
  auto* dialog = main->findChild<TTextSearchDlg*>("MainFindDialog");
  ASSERT_TRUE(dialog && dialog->isVisible());
  QTest::keyClicks(dialog->FindEdit, "HAZELNUT");
  QTest::keyClick(dialog->FindEdit, Qt::Key_Return);
  Drain();
  EXPECT_FALSE(dialog->isVisible());
  TRegistryForm* form = RegistryWindow(rkText);
  ASSERT_TRUE(form) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(texts.CurrentSubset, 1);
  ASSERT_EQ(texts.SubsetCount(1), 2);
  EXPECT_EQ(texts.GetSubsetPosition(1), bank) << "name order";
  EXPECT_EQ(texts.GetSubsetPosition(2), zebra);

  sink.Clear();
  main->findChild<QAction*>("MIFindSubstring")->trigger();
  Drain();
  ASSERT_TRUE(dialog->isVisible());
  dialog->FindEdit->selectAll();
  QTest::keyClicks(dialog->FindEdit, "no such words anywhere");
  QTest::keyClick(dialog->FindEdit, Qt::Key_Return);
  Drain();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"\"no such words anywhere\" not found"});
  EXPECT_EQ(texts.CurrentSubset, 0);
}

// The collection filtered from the Edit menu: the browsers and registry windows close first, as they would
// show the texts from before the filter.
TEST_F(BrowsersTest, FilteringTheCollectionClosesTheBrowsersAndRegistryWindows) {
  ChooseCapitalsFilter();
  main->OpenBrowser(ikAll, {});
  main->OpenReg(rkText);
  Drain();
  QPointer<TBrowser> browser = BrowserOfKind(ikAll);
  QPointer<TRegistryForm> texts = RegistryWindow(rkText);
  ASSERT_TRUE(browser && texts);
  sink.Clear();
  main->CommandAction("MIApplyFilter")->trigger();
  Drain();
  EXPECT_FALSE(BrowserOfKind(ikAll));
  EXPECT_FALSE(RegistryWindow(rkText));
  EXPECT_FALSE(browser);
  EXPECT_FALSE(texts);
  std::int32_t position = 0;
  EXPECT_TRUE(TheCollection().TextRegistry->FindMemberPosition("Lutetia", position))
      << ::testing::PrintToString(sink.Texts());
}

// The element window shows its element from the filtered texts, an edit in it included, and the tree
// stays on its element.
TEST_F(BrowsersTest, FilteringTheCollectionShowsTheFilteredTextOfTheShownElement) {
  ChooseCapitalsFilter();
  TDatabase& db = TheCollection();
  const std::int32_t e = db.AddElement(0, 1, ElementType::Topic, 2);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctText));
    set.SetCoordinates(1, 10, 10, 300, 80);
    set.SetComponentText(1, "Paris by night");
    ASSERT_TRUE(set.Save(e));
  }
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  contents->MakeVisible(e, true);
  ElWind->GoToElement(e);
  Drain();
  ASSERT_EQ(ElWind->Components().GetComponentText(1), "Paris by night");
  // An edit not saved yet: saved before the filter reads the text, never over what the filter wrote.
  ASSERT_TRUE(ElWind->Components().SetComponentText(1, "Paris by day"));
  ElWind->Core().SetModifyStatus(msOwnData);
  main->CommandAction("MIApplyFilter")->trigger();
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), e);
  EXPECT_EQ(ElWind->Components().GetComponentText(1), "Lutetia by day");
  EXPECT_EQ(contents->ContentsCurrentElement(), e);
  TComponentData stored(&db);
  stored.Load(e);
  std::string text;
  stored.GetComponentText(1, text);
  EXPECT_EQ(text, "Lutetia by day");
}

TEST_F(BrowsersTest, FoundElementsThatAreNoneAreReportedAndTheFileGoes) {
  const std::string path = JoinPath(TheCollection().SubsetsFolder(), "searched.sub");
  std::ofstream(path, std::ios::binary).close();
  EXPECT_FALSE(main->BrowseFoundElements(path));
  EXPECT_EQ(sink.Last(), "No elements found");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BrowsersTest, FilteredBrowserOpensOnlyAfterTheFilterDialogSaysOK) {
  bool accept = false;
  main->EditElementFilterHook = [&](int mode) {
    EXPECT_EQ(mode, 0);
    return accept;
  };
  main->OpenBrowser(ikFiltered, {});
  EXPECT_FALSE(BrowserOfKind(ikFiltered));
  accept = true;
  main->OpenBrowser(ikFiltered, {});
  EXPECT_TRUE(BrowserOfKind(ikFiltered));
}

TEST_F(BrowsersTest, ViewMenuEnablesWhatHasElements) {
  emit main->ViewMenu->aboutToShow();
  auto item = [&](const char* name) { return main->ViewMenu->findChild<QAction*>(name); };
  ASSERT_TRUE(item("MIBrowseAll"));
  EXPECT_TRUE(item("MIBrowseAll")->isEnabled());
  EXPECT_EQ(item("MIBrowseDrill")->isEnabled(), TheCollection().DrillQueue && TheCollection().DrillQueue->Count() > 0);
  EXPECT_TRUE(item("MIBrowseNode")->isEnabled());
  item("MIBrowseItems")->trigger();
  Drain();
  ASSERT_TRUE(BrowserOfKind(ikItems));
  EXPECT_EQ(BrowserOfKind(ikItems)->windowTitle().left(5).toStdString(), "Items");
}

TEST_F(BrowsersTest, FindElementsShowsTheUsersOfTheFoundTexts) {
  ResetSearch();
  main->ActFindStringExecute();
  TFindDlg& dialog = FindDlg();
  ASSERT_TRUE(dialog.isVisible());
  dialog.FindText->setText("capital");
  dialog.FindNextClick();
  Drain();
  EXPECT_FALSE(dialog.isVisible());
  TBrowser* found = BrowserOfKind(ikSubset);
  ASSERT_TRUE(found) << ::testing::PrintToString(sink.Texts());
  EXPECT_GE(found->ElementCount(), 10);
  EXPECT_EQ(found->windowTitle().toStdString(), std::to_string(found->ElementCount()) + " users of \"CAPITAL\"")
      << "the caption shows the text matched";

  dialog.FindText->setText("no such words anywhere");
  main->ActFindStringExecute();
  dialog.FindText->setText("no such words anywhere");
  dialog.FindNextClick();
  EXPECT_EQ(sink.Last(), "No elements containing text \"NO SUCH WORDS ANYWHERE\" found");
}

// Find elements ignores the case of every letter, not only a-z: the names of a documentation page's
// author list are found however they are typed, and the caption shows the text matched.
TEST_F(BrowsersTest, FindElementsIgnoresTheCaseOfEveryLetter) {
  TDatabase& db = TheOpenCollection();
  std::vector<std::int32_t> authors;
  for (const char* line : {"Josselin Mouette <joss@debian.org>", "Loïc Minier <lool@debian.org>",
                           "Changes by LOÏC MINIER: drop the broken chmod calls", "Thanks to loïc minier"}) {
    const std::int32_t n = db.AddElement(0, 1, ElementType::Topic, 2);
    db.SetElementTitle(n, line);
    authors.push_back(n);
  }
  const struct {
    const char* typed;
    std::size_t hits;
  } cases[] = {{"loïc", 3}, {"LOÏC MINIER", 3}, {"Loïc minier", 3}, {"JOSSELIN", 1}};
  TFindDlg& dialog = FindDlg();
  for (const auto& c : cases) {
    ResetSearch();
    main->ActFindStringExecute();
    dialog.FindText->setText(QString::fromUtf8(c.typed));
    dialog.FindNextClick();
    Drain();
    TBrowser* found = BrowserOfKind(ikSubset);
    ASSERT_TRUE(found) << c.typed << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(std::size_t(found->ElementCount()), c.hits) << c.typed;
    EXPECT_EQ(found->windowTitle().toStdString(),
              std::to_string(c.hits) + " users of \"" + UpperCaseForFind(c.typed) + "\"");
  }
  // Matching the case still tells the letters apart.
  ResetSearch();
  main->ActFindStringExecute();
  dialog.FindText->setText("LOÏC MINIER");
  dialog.Matchcase->setChecked(true);
  dialog.FindNextClick();
  Drain();
  EXPECT_EQ(BrowserOfKind(ikSubset)->ElementCount(), 1);
  dialog.Matchcase->setChecked(false);
}

// The web tool "Collection" searches the texts whatever options the last Find elements used: a text
// typed in another case is found after a case-sensitive whole-word search.
TEST_F(BrowsersTest, TheCollectionWebToolIgnoresTheOptionsOfTheLastFind) {
  ResetSearch();
  main->ActFindStringExecute();
  TFindDlg& dialog = FindDlg();
  dialog.FindText->setText("capital");
  dialog.Matchcase->setChecked(true);
  dialog.Matchwords->setChecked(true);
  dialog.FindNextClick();
  Drain();
  dialog.Matchcase->setChecked(false);
  dialog.Matchwords->setChecked(false);
  ASSERT_TRUE(Search.CaseSensitive);
  main->CloseBrowsers();
  const std::vector<TSearchTool> tools = LoadSearchTools();
  const auto collection = std::find_if(tools.begin(), tools.end(), [](const TSearchTool& t) { return t.Name == "&Collection"; });
  ASSERT_NE(collection, tools.end());
  sink.Clear();
  sink.AnswerInput("CAPIT");
  sink.AnswerChoice(int(collection - tools.begin()));
  main->findChild<QAction*>("Websearch2")->trigger();
  Drain();
  ASSERT_FALSE(sink.prompts.empty()) << "the text to search is asked for";
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{}) << "no \"String not found\"";
  TBrowser* found = BrowserOfKind(ikSubset);
  ASSERT_TRUE(found);
  EXPECT_GE(found->ElementCount(), 10);
}

// Opened again, Find elements shows the last text selected, so what the user types replaces it.
TEST_F(BrowsersTest, FindElementsOpensAgainWithTheLastTextSelected) {
  ResetSearch();
  main->ActFindStringExecute();
  TFindDlg& dialog = FindDlg();
  dialog.FindText->setText("capital");
  dialog.FindNextClick();
  Drain();
  ASSERT_FALSE(dialog.isVisible());
  main->ActFindStringExecute();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
  Drain();
  EXPECT_EQ(QApplication::focusWidget(), dialog.FindText);
  EXPECT_EQ(dialog.FindText->selectedText(), "capital");
  QTest::keyClicks(QApplication::focusWidget(), "river");
  EXPECT_EQ(dialog.FindText->text(), "river");
  CloseSearchDialog();
}

// Sort now shows what it did: the outstanding repetitions open in their new order.
TEST_F(BrowsersTest, SortNowOpensTheSortedOutstandingRepetitions) {
  main->CloseBrowsers();
  ASSERT_FALSE(BrowserOfKind(ikOutstanding));
  TRepSortDlg dialog(ElWind);
  dialog.show();
  QTest::mouseClick(dialog.SortNow, Qt::LeftButton);
  Drain();
  EXPECT_TRUE(BrowserOfKind(ikOutstanding)) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
}

TEST_F(BrowsersTest, RandomTestsRunOverASetAndAltF11ResumesThem) {
  QMenu* tests = main->ToolsMenu->findChild<QMenu*>("MIRandomTests");
  ASSERT_TRUE(tests);
  QAction* resume = tests->findChild<QAction*>("MIResumeTest");
  QAction* all = tests->findChild<QAction*>("MIRandomAll");
  emit tests->aboutToShow();
  EXPECT_FALSE(resume->isEnabled());
  EXPECT_EQ(all->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F11)) << "no test yet: a new one over all elements";

  main->StartRandomTest(ikItems, {}, false);
  Drain();
  ASSERT_TRUE(TheCollection().RandomTestQueue);
  EXPECT_EQ(main->RandomTestCaption, "Items");
  EXPECT_GT(main->RandomTestCount, 0);
  emit tests->aboutToShow();
  EXPECT_TRUE(resume->isEnabled());
  EXPECT_EQ(resume->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F11));
  EXPECT_TRUE(all->shortcut().isEmpty());
}

// Alt+F11 typed in the element window, the menu never opened: the first starts a test over all elements,
// and once a test runs the key resumes it instead of starting another.
TEST_F(BrowsersTest, AltF11TypedResumesTheRandomTestThereIsWithoutTheMenuOpened) {
  ElWind->show();
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  ASSERT_FALSE(TheCollection().RandomTestQueue);
  QTest::keyClick(ElWind, Qt::Key_F11, Qt::AltModifier);
  Drain();
  ASSERT_TRUE(TheCollection().RandomTestQueue) << ::testing::PrintToString(sink.Texts());
  main->StartRandomTest(ikItems, {}, false);
  Drain();
  const TQueue* items = TheCollection().RandomTestQueue.get();
  ASSERT_TRUE(items);
  ASSERT_EQ(main->RandomTestCaption, "Items");
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  QTest::keyClick(ElWind, Qt::Key_F11, Qt::AltModifier);
  Drain();
  EXPECT_EQ(TheCollection().RandomTestQueue.get(), items) << "the test there is goes on";
  EXPECT_EQ(main->RandomTestCaption, "Items");
}

// A random test from the Tools menu leaves a kept pass of subset learning as it was, to be taken up again.
TEST_F(BrowsersTest, ARandomTestKeepsThePassOfSubsetLearningThereIs) {
  TDatabase& db = TheCollection();
  const std::string file = JoinPath(db.SubsetsFolder(), "probe_pass.sub");
  std::filesystem::create_directories(db.SubsetsFolder());
  TQueue pass;
  for (std::int32_t e = 2; e <= 4; ++e) pass.Add(e, true);
  pass.SaveToFile(file);
  ASSERT_TRUE(db.CollectSubsetElements(3, "Probe pass", file));
  ASSERT_TRUE(db.IsSubsetLearningActive());
  main->CommandAction("MIRandomItems")->trigger();
  Drain();
  ASSERT_TRUE(db.RandomTestQueue);
  EXPECT_EQ(ElWind->Core().LearningMode, 7) << "a random test";
  EXPECT_TRUE(db.IsSubsetLearningActive());
  EXPECT_EQ(CollectionSettings.SubsetTitle, "Probe pass");
  EXPECT_EQ(CollectionSettings.LearningMode, 3);
}

// Tools > Random tests > Branch: the branch of the element shown, picked in the contents window, becomes the
// subset of a random test that the element window starts on.
TEST_F(BrowsersTest, TheBranchRandomTestRunsOverTheShownElementsBranch) {
  TDatabase& db = TheCollection();
  const std::int32_t branch = db.AddElement(0, 1, ElementType::Topic, 2);
  const std::int32_t first = db.AddElement(0, branch, ElementType::Topic, 2);
  const std::int32_t second = db.AddElement(0, branch, ElementType::Topic, 2);
  if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  ElWind->GoToElement(branch);
  Drain();
  main->CommandAction("MIRandomNode")->trigger();
  Drain();
  ASSERT_TRUE(db.RandomTestQueue) << ::testing::PrintToString(sink.Texts());
  std::set<std::int32_t> tested;
  for (std::int32_t i = 1; i <= db.RandomTestQueue->Count(); ++i) tested.insert(db.RandomTestQueue->Get(i));
  tested.insert(ElWind->ElementNo());  // the one shown may have been taken off the set
  EXPECT_EQ(tested, (std::set<std::int32_t>{branch, first, second}));
  EXPECT_EQ(main->RandomTestCaption, "Subset elements");
  EXPECT_EQ(main->RandomTestCount, 3);
  EXPECT_EQ(ElWind->Core().LearningMode, 7) << "a random test";
}

// The sample started at noon of a fixed day: nothing of it is due that day.
class RandomizeRepetitionsTest : public BrowsersTest {
 protected:
  void SetUp() override {
    clock.at = EncodeDate(2026, 3, 10) + 0.5;
    SetClock(&clock);
    BrowsersTest::SetUp();
  }
  void TearDown() override {
    BrowsersTest::TearDown();
    SetClock(nullptr);
  }
  TShellTestClock clock;
};

TEST_F(RandomizeRepetitionsTest, NothingOutstandingSaysSo) {
  ASSERT_EQ(TheCollection().GetOutstandingCount(false), 0);
  main->MIRandomizeRepetitionsClick();
  EXPECT_EQ(sink.Last(), "Nothing to randomize");
}

TEST_F(BrowsersTest, ContentsDuplicateCopiesTheSelectedElement) {
  main->OpenContents(false);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  ASSERT_TRUE(contents->MakeVisible(3, true).isValid());
  const std::int32_t before = TheCollection().ElementCount();
  contents->DuplicateClick();
  Drain();
  EXPECT_EQ(TheCollection().ElementCount(), before + 1);
}

TEST_F(BrowsersTest, TaskManagerDeleteAsksOnlyAboutAnElementThatIsNotEmpty) {
  ASSERT_TRUE(ElWind);
  ASSERT_TRUE(TheCollection().CheckComponentCount(3));
  sink.Answer(mrNo);
  EXPECT_FALSE(ElWind->ConfirmAndDeleteElement(3, true));
  EXPECT_FALSE(TheCollection().IsDeleted(3));
  sink.Answer(mrYes);
  // Another element is shown: the window still goes to the root first.
  ElWind->GoToElement(4);
  Drain();
  ASSERT_EQ(ElWind->ElementNo(), 4);
  EXPECT_TRUE(ElWind->ConfirmAndDeleteElement(3, true));
  EXPECT_TRUE(TheCollection().IsDeleted(3));
  EXPECT_EQ(ElWind->ElementNo(), 1);
}

TEST_F(BrowsersTest, SearchingIsRefusedAtReadOnlyAccess) {
  SetAccessLevel(alReadOnly);
  // Find elements opens its dialog; its search is refused as it runs, with the one message and no browser.
  sink.Clear();
  main->ActFindStringExecute();
  Drain();
  TFindDlg& elements = FindDlg();
  ASSERT_TRUE(elements.isVisible()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  elements.FindText->setText("Alpha");
  elements.FindNextBtn->click();
  Drain();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot search in Read-Only mode"});
  EXPECT_EQ(BrowserOfKind(ikSubset), nullptr);
  EXPECT_FALSE(elements.isVisible());
  SetAccessLevel(alFullAccess);
}

}  // namespace

namespace {
// Browse in a registry window opens the users of the member in a browser named after them.
TEST_F(BrowsersTest, BrowseInARegistryWindowOpensTheMembersUsers) {
  TRegistry* texts = TheCollection().RegistryOfKind(rkText);
  ASSERT_TRUE(texts);
  std::int32_t once = texts->AddText("used once");
  std::int32_t twice = texts->AddText("used twice");
  texts->AddUser(once, 1);
  texts->AddUser(twice, 1);
  texts->AddUser(twice, 2);
  struct TCase {
    std::int32_t member;
    const char* counted;
  };
  // The caption keeps its words for a single user too.
  for (const TCase& c : {TCase{once, "1 users of "}, TCase{twice, "2 users of "}}) {
    ASSERT_TRUE(main->OpenReg(rkText));
    TRegistryForm* form = RegistryWindow(rkText);
    ASSERT_TRUE(form);
    const std::string caption = form->windowTitle().toStdString();
    form->BrowseMemberUsers(c.member);
    Drain();
    TBrowser* users = BrowserOfKind(ikSubset);
    ASSERT_TRUE(users) << c.counted << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(users->windowTitle().toStdString(), c.counted + caption);
    users->close();
    Drain();
  }
}
}  // namespace

namespace {
// Members used by an element subset: the subset file is chosen with the collection's subset chooser.
TEST_F(BrowsersTest, MembersUsedByAnElementSubsetAreChosenThroughTheSubsetChooser) {
  TRegistry* texts = TheCollection().RegistryOfKind(rkText);
  ASSERT_TRUE(texts);
  std::int32_t used = texts->AddText("used by element 2");
  std::int32_t other = texts->AddText("used by element 1");
  texts->AddUser(used, 2);
  texts->AddUser(other, 1);
  const std::string subset = TheCollection().SubsetsFolder() + "/two.sub";
  std::filesystem::create_directories(TheCollection().SubsetsFolder());
  TQueue elements;
  elements.Add(2, true);
  elements.SaveToFile(subset);
  bool asked = false;
  main->ChooseSubsetFileHook = [&](bool save) {
    asked = !save;
    return save ? std::string() : subset;
  };
  ASSERT_TRUE(main->OpenReg(rkText));
  TRegistryForm* form = RegistryWindow(rkText);
  ASSERT_TRUE(form);
  QAction* match = form->findChild<QAction*>("MIMatchToSubset");
  ASSERT_TRUE(match);
  match->trigger();
  main->ChooseSubsetFileHook = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_EQ(texts->CurrentSubset, 1);
  EXPECT_GT(texts->GetMemberIndex(used), 0);
  EXPECT_LE(texts->GetMemberIndex(other), 0);
  form->close();
  Drain();
}
}  // namespace

namespace {

// The browser's Save asks for the subset file in the collection's subsets folder, with the subset filter,
// title and extension; the file is written where the user chose.
TEST_F(BrowsersTest, SavingABrowserAsASubsetAsksForAnElementSubsetFile) {
  OpenAllAtSecondRow();
  const std::string chosen = JoinPath(TheCollection().SubsetsFolder(), "mine.SUB");
  std::vector<TFileBrowserRequest> asked;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{chosen, {}};
  };
  all->Speedbar->findChild<QAction*>("SaveSubsetButton")->trigger();
  FileBrowserHook = nullptr;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Title, "Name for a subset of elements");
  EXPECT_EQ(asked[0].Filter, "Element subset|*.SUB");
  EXPECT_EQ(asked[0].DefaultExtension, "SUB");
  EXPECT_EQ(asked[0].FileName, "Noname.sub");
  EXPECT_FALSE(asked[0].OpenMode);
  EXPECT_EQ(asked[0].Folder, TheCollection().SubsetsFolder());
  EXPECT_TRUE(std::filesystem::exists(chosen));
}

// The registry window's file import chooses among its kind's files and remembers the folder for that kind.
TEST_F(BrowsersTest, ARegistryImportsFilesOfItsKindAndRemembersTheirFolder) {
  TDatabase& db = TheCollection();
  const std::string folder = db.BasePath + "/outside";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/data.bin";
  std::ofstream(file) << "some bytes";
  std::vector<TFileBrowserRequest> asked;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{file, {file}};
  };
  ASSERT_TRUE(main->OpenReg(rkBinary));
  TRegistryForm* form = RegistryWindow(rkBinary);
  ASSERT_TRUE(form);
  form->MIImportFileClick();
  FileBrowserHook = nullptr;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileKind, RegistryKindToFileKind(rkBinary));
  EXPECT_TRUE(asked[0].Multiple);
  EXPECT_EQ(GetDefaultPath(rkBinary), folder);
  form->close();
  Drain();
}
}  // namespace

namespace {

// Search branch, the contents window's Find button (Ctrl+F), opens the element-finding dialog on the selected
// branch: what it finds is kept to that branch as the branch stands when the search runs.
TEST_F(BrowsersTest, SearchBranchFindsTheBranchsElementsAsTheBranchStandsWhenTheSearchRuns) {
  TDatabase& db = TheCollection();
  auto add = [&](std::int32_t parent, const char* title) {
    const std::int32_t n = db.AddElement(0, parent, ElementType::Topic, 2);
    db.SetElementTitle(n, title);
    return n;
  };
  const std::int32_t branch = add(1, "Needle branch"), inside = add(branch, "needle inside");
  const std::int32_t outside = add(1, "needle outside");
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  contents->ReloadTree();
  contents->MakeVisible(branch, true);
  contents->findChild<QAction*>("FindBtn")->trigger();
  Drain();
  TFindDlg& dialog = FindDlg(main.get());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Search.SearchKind, 8);
  // The branch grows while the dialog is open; the search sees the new element.
  const std::int32_t late = add(branch, "needle added later");
  dialog.FindText->setText("needle");
  dialog.FindNextBtn->click();
  Drain();
  TBrowser* found = BrowserOfKind(ikSubset);
  ASSERT_NE(found, nullptr) << ::testing::PrintToString(sink.Texts());
  std::vector<std::int32_t> elements;
  for (int row = 1; row <= found->ElementCount(); ++row) elements.push_back(found->RowElement(row));
  std::sort(elements.begin(), elements.end());
  EXPECT_EQ(elements, (std::vector<std::int32_t>{branch, inside, late})) << "not " << outside;
  EXPECT_NE(found->windowTitle().toStdString().find("3 users of \"NEEDLE\""), std::string::npos)
      << found->windowTitle().toStdString();

  // Ctrl+F in the tree is the same command.
  found->close();
  Search.SearchKind = 3;
  contents->show();
  contents->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(contents, 5000));
  contents->Tree->setFocus();
  QTest::keyClick(contents->Tree, Qt::Key_F, Qt::ControlModifier);
  Drain();
  EXPECT_EQ(Search.SearchKind, 8);
  EXPECT_TRUE(dialog.isVisible());
  CloseSearchDialog();
}

// Walking through a browser's rows, the element window follows without recording the elements in its
// history; going to a row with Enter records the element left, as every other move does.
TEST_F(BrowsersTest, WalkingThroughTheRowsLeavesTheHistoryAsItWas) {
  ASSERT_NO_FATAL_FAILURE(OpenAllAtSecondRow());
  ASSERT_TRUE(all->Synch());
  ASSERT_GE(all->ElementCount(), 5);
  THistory& history = *TheCollection().History;
  all->Grid->setFocus();
  all->SetCurrentRow(1);
  Drain();
  const std::int32_t recorded = history.Back.Count();
  for (int row = 2; row <= 4; ++row) {
    QTest::keyClick(all->Grid, Qt::Key_Down);
    Drain();
    EXPECT_EQ(ElWind->ElementNo(), all->RowElement(row));
  }
  EXPECT_EQ(history.Back.Count(), recorded);
  const std::int32_t left = ElWind->ElementNo();
  all->SetCurrentRow(5);
  all->GoToSelected();
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), all->RowElement(5));
  EXPECT_EQ(history.Back.Get(1), left);
}

}  // namespace

namespace {

// A browser's export as text: the main window proposes "ExportBrowser" in the reports folder, writes the
// set's elements there and opens the file.
TEST_F(BrowsersTest, ABrowsersTextExportGoesToTheReportsFolderAndOpens) {
  main->OpenBrowser(ikTopics, {});
  Drain();
  TBrowser* topics = BrowserOfKind(ikTopics);
  ASSERT_TRUE(topics);
  ASSERT_GT(topics->ElementCount(), 0);
  std::string proposed;
  const std::string out = JoinPath(TheCollection().ReportsFolder(), "browser.txt");
  ChooseSaveFileHook = [&](const std::string& file, const std::string&) {
    proposed = file;
    return out;
  };
  QAction* exportText = nullptr;
  for (QAction* a : topics->PopupMenu1->findChildren<QAction*>())
    if (a->text() == "Export as &text") exportText = a;
  ASSERT_TRUE(exportText);
  exportText->trigger();
  Drain();
  ChooseSaveFileHook = nullptr;
  EXPECT_EQ(std::filesystem::path(proposed).filename(), "ExportBrowser.txt");
  EXPECT_EQ(std::filesystem::path(proposed).parent_path(), std::filesystem::path(TheCollection().ReportsFolder()));
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_GT(std::filesystem::file_size(out), 0u);
  ASSERT_FALSE(systemUi.opened.empty());
  EXPECT_NE(systemUi.opened.back().find("browser.txt"), std::string::npos) << systemUi.opened.back();
}

}  // namespace

namespace {

// The process menu's priority commands and Reschedule, on a branch of the program's contents window:
// each opens its dialog over the branch's elements, and what the dialog did comes back as the run's count.
TEST_F(BrowsersTest, ThePriorityAndRescheduleCommandsOpenTheirDialogsOnTheBranch) {
  TDatabase& db = TheCollection();
  std::int32_t branch = 0;
  TQueue set;
  for (std::int32_t e = 2; e <= db.ElementCount() && branch == 0; ++e) {
    if (db.IsDeleted(e) || db.GetChildrenCount(e) == 0) continue;
    TQueue q;
    if (db.CollectDescendants(e, q) && q.Count() >= 3 && q.Count() <= 100) {
      branch = e;
      set.AddQueue(q, true);
    }
  }
  ASSERT_GT(branch, 0);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  QMenu* menu = contents->findChild<QMenu*>("MIProcess");
  ASSERT_TRUE(menu);
  const auto open = [&] {
    contents->MakeVisible(branch, true);
    contents->findChild<QAction*>("ProcessBranch")->trigger();
    menu->close();
  };
  for (const char* item : {"MISpreadPriority", "MIAdjustPriority", "MIIncreasePriority", "MIDecreasePriority"}) {
    SCOPED_TRACE(item);
    open();
    std::int32_t count = -1;
    QTimer::singleShot(0, [&count] {
      auto* dlg = qobject_cast<TSpreadPrioritiesDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      count = dlg->SetCount;
      dlg->SetChoice(0);  // increase
      dlg->ChangeEdit->setText("10");
      dlg->OK->click();
    });
    sink.Clear();
    menu->findChild<QAction*>(item)->trigger();
    Drain();
    EXPECT_EQ(count, set.Count());
    EXPECT_TRUE(sink.Last().ends_with(" conversion(s) done")) << ::testing::PrintToString(sink.Texts());
    EXPECT_GT(SubsetOperation.Changes, 0);
  }

  open();
  std::int32_t count = -1;
  QTimer::singleShot(0, [&count] {
    auto* form = qobject_cast<TMercyForm*>(QApplication::activeModalWidget());
    if (!form) return;
    count = form->Values.Subset ? form->Values.SubsetCount : -2;
    form->Resched->setText("3");
    form->OK->click();
  });
  sink.Clear();
  sink.Answer(mrYes);
  menu->findChild<QAction*>("MIRescheduleBranch")->trigger();
  Drain();
  std::string title;
  db.GetDisplayTitle(branch, title);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown.front().text, "Do you want to reschedule all descendants of \"" + title + "\"");
  EXPECT_EQ(count, set.Count());
  EXPECT_EQ(sink.shown.size(), 1u) << "no report after rescheduling: " << ::testing::PrintToString(sink.Texts());
  ProcessForm = nullptr;
}

}  // namespace

namespace {

// After a run the windows follow it: Done on the element the element window shows (asked by its caption)
// deletes it, the element window goes to the root and the open browser shows the row as deleted, with no
// further box about the element that is gone.
// The priority dialog of a browser's batch menu, opened on the browser of all elements with rows marked:
// its set is the whole browser, as many elements as the queue has places, so a spread has no free place
// between them ("0 !!!", OK disabled); Increase with a change of 40 is confirmed all the same. The marked
// rows as a browser of their own spread with the step of their formula, and OK takes it.
TEST_F(BrowsersTest, EachOperationOfTheBrowsersPriorityDialogCanBeChosenAndConfirmed) {
  TDatabase& db = TheCollection();
  SpreadValues = TSpreadValues();
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* all = BrowserOfKind(ikAll);
  ASSERT_TRUE(all);
  const std::int32_t places = db.PriorityQueue->Count();
  ASSERT_GE(all->ElementCount(), places);
  const std::int32_t marked = places / 3;
  ASSERT_GE(marked, 3);
  sink.AnswerInput("1-" + std::to_string(marked));
  all->MarkRowRange(true);
  main->OpenContents(false);
  Drain();
  QMenu* menu = ContentsWindow()->findChild<QMenu*>("MIProcess");
  ASSERT_TRUE(menu);
  const auto process = [&](TBrowser& b, const char* command) {
    b.findChild<QAction*>("MIProcessBrowser")->trigger();
    menu->hide();
    sink.Clear();
    menu->findChild<QAction*>(command)->trigger();
    Drain();
  };
  struct TSeen {
    bool opened = false;
    int checked = -2;
    QString step;
    bool okAtOpening = false, okChosen = false;
  };
  // Answers the dialog: the choice clicked, a change typed for Increase, the state seen, then OK.
  const auto answer = [](TSeen& seen, int choice) {
    QTimer::singleShot(0, [&seen, choice] {
      auto* dlg = qobject_cast<TSpreadPrioritiesDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      seen.opened = true;
      seen.checked = dlg->RadioGroup1->checkedId();
      seen.step = dlg->StepEdit->text();
      seen.okAtOpening = dlg->OK->isEnabled();
      QAbstractButton* button = dlg->RadioGroup1->button(choice);
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
      if (choice == 0) {
        dlg->ChangeEdit->selectAll();
        QTest::keyClicks(dlg->ChangeEdit, "40");
      } else if (choice == 2) {
        seen.step = dlg->StepEdit->text();
      }
      seen.okChosen = dlg->OK->isEnabled();
      if (seen.okChosen) dlg->OK->click();
      else dlg->reject();
    });
  };

  TSeen increase;
  answer(increase, 0);
  process(*all, "MIIncreasePriority");
  ASSERT_TRUE(increase.opened);
  EXPECT_EQ(increase.checked, -1) << "no operation before the first use";
  EXPECT_EQ(increase.step, "0 !!!");
  EXPECT_FALSE(increase.okAtOpening);
  EXPECT_TRUE(increase.okChosen) << "Increase has no step to wait for";
  EXPECT_EQ(SpreadValues.Code, scIncrease);
  EXPECT_DOUBLE_EQ(SpreadValues.Change, 40);
  EXPECT_TRUE(sink.Last().ends_with(" conversion(s) done")) << ::testing::PrintToString(sink.Texts());

  all->findChild<QAction*>("ChildSelected")->trigger();
  Drain();
  TBrowser* rows = BrowserOfKind(ikSubset);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->ElementCount(), marked);
  TSeen spread;
  answer(spread, 2);
  process(*rows, "MISpreadPriority");
  ASSERT_TRUE(spread.opened);
  EXPECT_EQ(spread.checked, 0) << "the previous operation";
  const std::int32_t step = (places - marked) / (marked - 1);
  ASSERT_GT(step, 0);
  EXPECT_EQ(spread.step.toStdString(), std::to_string(step));
  EXPECT_TRUE(spread.okChosen);
  EXPECT_EQ(SpreadValues.Code, scSpread);
  // Dismissed elements keep their priority and are not counted.
  std::int32_t changed = 0;
  for (std::int32_t row = 1; row <= marked; ++row) changed += db.IsPending(rows->RowElement(row)) || db.IsMemorized(rows->RowElement(row));
  EXPECT_EQ(sink.Last(), std::to_string(changed) + " conversion(s) done") << ::testing::PrintToString(sink.Texts());
  ProcessForm = nullptr;
}

TEST_F(BrowsersTest, AfterDoneOnTheShownElementTheWindowsFollowTheDeletion) {
  TDatabase& db = TheCollection();
  std::int32_t leaf = 0;
  for (std::int32_t e = db.ElementCount(); e > 1 && leaf == 0; --e)
    if (!db.IsDeleted(e) && db.GetChildrenCount(e) == 0 && db.Parent(e) != 1) leaf = e;
  ASSERT_GT(leaf, 0);
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* all = BrowserOfKind(ikAll);
  ASSERT_TRUE(all);
  const std::int32_t row = all->Items->IndexOf(leaf);
  ASSERT_GT(row, 0);
  ElWind->GoToElement(leaf);
  Drain();
  ASSERT_EQ(ElWind->ElementNo(), leaf);
  const std::string caption = ElementCaption(leaf);
  ASSERT_NE(caption, "Element #" + std::to_string(leaf));
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  QMenu* menu = contents->findChild<QMenu*>("MIProcess");
  contents->MakeVisible(leaf, true);
  contents->findChild<QAction*>("ProcessBranch")->trigger();
  menu->close();
  sink.Clear();
  sink.Answer(mrYes);  // all descendants
  sink.Answer(mrYes);  // Execute done?
  menu->findChild<QAction*>("MIDoneBranch")->trigger();
  Drain();
  EXPECT_TRUE(db.IsDeleted(leaf)) << ::testing::PrintToString(sink.Texts());
  ASSERT_GE(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[1].text, "Execute done?\r\n" + caption) << "the element named by its caption";
  EXPECT_EQ(sink.Last(), "1 conversion(s) done") << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(ElWind->ElementNo(), 1);
  EXPECT_EQ(all->Grid->model()->index(row - 1, all->ColumnOfName("Title")).data().toString(), "...");
  ProcessForm = nullptr;
}

}  // namespace

namespace {

// After a run the statistics window and the element data window show its outcome: Remember on the
// pending element the element window shows counts it among the memorized and shows it memorized.
TEST_F(BrowsersTest, AfterRememberTheStatisticsAndTheElementDataShowTheOutcome) {
  TDatabase& db = TheCollection();
  std::int32_t pending = 0;
  for (std::int32_t e = db.ElementCount(); e > 1 && pending == 0; --e)
    if (!db.IsDeleted(e) && db.IsPending(e) && db.GetChildrenCount(e) == 0) pending = e;
  ASSERT_GT(pending, 0);
  ElWind->GoToElement(pending);
  Drain();
  TStatisticsWindow* stats = StatisticsWindow();
  TElementDataWindow* data = ElementDataWindow();
  ASSERT_TRUE(stats && data);
  const std::string memorized = stats->CellText("Memorized"), type = data->CellText(1, "Type");
  ASSERT_NE(type.find("Pending"), std::string::npos) << type;
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  QMenu* menu = contents->findChild<QMenu*>("MIProcess");
  contents->MakeVisible(pending, true);
  contents->findChild<QAction*>("ProcessBranch")->trigger();
  menu->close();
  sink.Clear();
  sink.AnswerChoice(3);  // one day interval
  menu->findChild<QAction*>("MIRememberBranch")->trigger();
  Drain();
  ASSERT_EQ(sink.Last(), "1 conversion(s) done") << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(stats->CellText("Memorized"), memorized);
  EXPECT_EQ(data->CellText(1, "Type").find("Pending"), std::string::npos) << data->CellText(1, "Type");
  EXPECT_EQ(ElWind->ElementNo(), pending);
  ProcessForm = nullptr;
}

}  // namespace

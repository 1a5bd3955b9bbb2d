// The analysis window, the workload window and the repetitions graph driven offscreen against a real
// collection: pages and tab sets, the case grid's commit and the access guard, a double click on a cell,
// the use page, the daily, monthly and graph pages, the export and a set's repetition history.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "collection/algorithm_optimization_record.h"
#include "collection/history.h"
#include "collection/use_statistics.h"
#include "collection/workload.h"
#include "element_window/element_window_fixture.h"
#include "foundation/progress_box.h"
#include "foundation/system_info.h"
#include "platform/ini.h"
#include "support/main_window_font.h"
#include "statistics/ui/analysis_window.h"
#include "statistics/ui/graph_painter.h"
#include "statistics/ui/repetition_graph_dialog.h"
#include "statistics/ui/workload_window.h"
#include "statistics/workload_calendar.h"

namespace {

class AnalysisWindowTest : public ElementWindowTest {
 protected:
  void TearDown() override {
    delete AnalysisDlg();
    delete WorkloadWindow();
    SetWorkloadNeighbours(nullptr);
    ElementWindowTest::TearDown();
  }
  TAnalysisDlg& Open() {
    TAnalysisDlg& w = OpenAnalysisWindow(db);
    QApplication::processEvents();
    return w;
  }
  std::string Cell(TAnalysisDlg& w, int column, int row) {
    return w.StringGrid1->item(row - 1, column - 1)->text().toStdString();
  }
  void Type(TAnalysisDlg& w, int column, int row, const char* text) {
    w.StringGrid1->item(row - 1, column - 1)->setText(text);
  }
  void Schedule(std::int32_t d, ElementType type, int count = 1) {
    TElementInfo r;
    r.Type = type;
    r.LastRepetition = 1;
    r.Interval = std::uint16_t(d - 1);
    for (int i = 0; i < count; ++i) UpdateWorkloadDay(db, r, +1);
  }
};

TEST_F(AnalysisWindowTest, OneWindowOpensOnTheDefaultPages) {
  RefreshAnalysisWindow();  // nothing open: nothing happens
  TAnalysisDlg& w = Open();
  EXPECT_EQ(&OpenAnalysisWindow(db), &w);
  EXPECT_EQ(w.Notebook->currentIndex(), 1);
  EXPECT_EQ(w.GraphTabset->currentIndex(), 3);
  EXPECT_EQ(w.CatSet->currentIndex(), 0);
  EXPECT_EQ(w.UseSet->count(), 5);
  w.Notebook->setCurrentIndex(7);
  QApplication::processEvents();
  EXPECT_GT(w.UseSet->height(), 10);
  w.Notebook->setCurrentIndex(1);
  EXPECT_EQ(w.Graph.YTitle, "Retention [%]");
  EXPECT_FALSE(w.ViewCombo->isVisible());
  w.Notebook->setCurrentIndex(0);
  EXPECT_TRUE(w.ViewCombo->isVisible());
  EXPECT_EQ(w.Graph.XTitle, "Interval");
  w.ViewMode->click();
  EXPECT_EQ(ElementView, 1);
  EXPECT_EQ(w.ViewCombo->currentText(), "Items only");
  // Every page paints.
  for (int page = 0; page < 8; ++page) {
    w.Notebook->setCurrentIndex(page);
    EXPECT_FALSE(w.grab().isNull());
  }
  EXPECT_TRUE(w.Rotate->isEnabled() == false);  // the use page
  w.close();
  QApplication::processEvents();
  EXPECT_EQ(AnalysisDlg(), nullptr);
  EXPECT_EQ(db.Settings->ReadInteger("Defaults", "Analysis page", -1), 7);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The window and its tab sets speak in the main window's font; the use page's two tab sets and the 3-D
// curves' keep the program's own.
TEST_F(AnalysisWindowTest, OpensInTheMainFontButTheUseAndThreeDTabSetsKeepTheirOwn) {
  TLargerMainWindowFont main;
  const QFont& font = main.font;
  TAnalysisDlg& w = Open();
  EXPECT_EQ(w.font().pointSize(), font.pointSize());
  for (QWidget* c : std::initializer_list<QWidget*>{w.Notebook->tabBar(), w.DistrTabSet, w.LapsesTabSet, w.AFTabSet, w.RepTabSet,
                                                   w.GraphTabset, w.ThreeDTabSet, w.MatrixTabSet, w.ApxTabSet, w.OK})
    EXPECT_EQ(c->font().pointSize(), font.pointSize()) << c->metaObject()->className();
  for (QWidget* c : {w.CatSet, w.UseSet, w.AF3DTabSet}) EXPECT_EQ(c->font().pointSize(), QApplication::font().pointSize());
}

class TToolbarStatsNeighbours : public TStandInStatsWindowNeighbours {
 public:
  void HideUndockedToolbars() override { calls += "hide;"; }
  void ShowToolbars() override { calls += "show;"; }
  std::string calls;
};

TEST_F(AnalysisWindowTest, ViewButtonShowsTheViewAndToolbarsStepAsideWhileActive) {
  TToolbarStatsNeighbours neighbours;
  SetStatsWindowNeighbours(&neighbours);
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(0);
  const QString all = w.ViewMode->text();
  EXPECT_FALSE(all.isEmpty());
  w.ViewMode->click();
  const QString items = w.ViewMode->text();
  w.ViewMode->click();
  const QString topics = w.ViewMode->text();
  EXPECT_EQ(ElementView, 2);
  EXPECT_NE(items, all);
  EXPECT_NE(topics, items);
  w.ViewMode->click();
  EXPECT_EQ(w.ViewMode->text(), all);
  w.ViewCombo->setCurrentIndex(1);  // picked in the combo: the button follows
  EXPECT_EQ(w.ViewMode->text(), items);

  // Activation hides the floating toolbars; deactivation shows them and keeps the window's place.
  neighbours.calls.clear();
  QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&w, &activate);
  const QSize size(637, 423);  // within the offscreen screen
  w.resize(size);
  QApplication::sendEvent(&w, &deactivate);
  EXPECT_EQ(neighbours.calls, "hide;show;");
  SetStatsWindowNeighbours(nullptr);
  delete &w;  // ends without a close: the place was kept at the deactivation
  EXPECT_EQ(Open().size(), size);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(AnalysisWindowTest, CaseEditIsCommittedByTheNextRefreshAndDiscardedByTheCloseBox) {
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(6);
  w.MatrixTabSet->setCurrentIndex(2);
  Type(w, 3, 4, "70000");
  Type(w, 5, 6, "-5");
  Type(w, 7, 8, "1,5");
  EXPECT_EQ(w.EditedMatrix, 2);
  w.MatrixTabSet->setCurrentIndex(0);
  EXPECT_EQ(db.OptimizationRecord->Cases(3, 4), 65535);
  EXPECT_EQ(db.OptimizationRecord->Cases(5, 6), 0);
  EXPECT_EQ(w.EditedMatrix, 6);
  w.MatrixTabSet->setCurrentIndex(2);
  EXPECT_EQ(Cell(w, 3, 4), "65535");
  Type(w, 3, 4, "12");
  w.close();
  EXPECT_EQ(db.OptimizationRecord->Cases(3, 4), 65535);
}

TEST_F(AnalysisWindowTest, CasesAreNotEditableWithoutFullAccess) {
  SetAccessLevel(alLearnOnly);
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(6);
  w.MatrixTabSet->setCurrentIndex(2);
  EXPECT_FALSE(w.StringGrid1->item(0, 0)->flags() & Qt::ItemIsEditable);
  const auto before = db.OptimizationRecord->CasesMatrix;
  Type(w, 1, 1, "500");
  w.OK->click();
  EXPECT_EQ(db.OptimizationRecord->CasesMatrix, before);
}

TEST_F(AnalysisWindowTest, DoubleClickOpensTheCurveOfTheCell) {
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(6);
  w.OpenCellCurve(15, 1);
  EXPECT_EQ(w.Notebook->currentIndex(), 1);
  EXPECT_EQ(w.CurveRepetition, 1);
  EXPECT_EQ(w.CurveRow, 11);
  EXPECT_EQ(w.LapsesTabSet->currentIndex(), 10);
  EXPECT_EQ(w.Graph.XTitle, "Time [days]");
  w.Notebook->setCurrentIndex(6);
  w.OpenCellCurve(3, 5);
  EXPECT_EQ(w.CurveRepetition, 5);
  EXPECT_EQ(w.CurveRow, 3);
  EXPECT_TRUE(w.AFTabSet->isVisible());
  EXPECT_FALSE(w.LapsesTabSet->isVisible());
  EXPECT_EQ(w.Graph.Note.substr(0, 9), "R-Factor=");
}

TEST_F(AnalysisWindowTest, UsePageWalksCategoriesAndDrawsTheDayFile) {
  std::filesystem::create_directories(db.BasePath + "/stats");
  TQueue q(UseStatisticPath(db, "itemreps"), false);
  q.Put(1, 12);
  q.SaveToFile(UseStatisticPath(db, "itemreps"));
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(7);
  w.UseSet->setCurrentIndex(3);
  EXPECT_EQ(w.Graph.YTitle, "Itemreps");
  EXPECT_EQ(w.Graph.Y[w.Graph.PointCount], 12);
  w.FirstTab();
  EXPECT_EQ(w.CatSet->currentIndex(), 0);
  w.MINext->trigger();
  EXPECT_EQ(w.CatSet->currentIndex(), 1);
  EXPECT_EQ(w.UseSet->tabText(2).toStdString(), "Outstanding topics");
  w.MIPrevious->trigger();
  w.MIPrevious->trigger();
  EXPECT_EQ(w.CatSet->currentIndex(), 8);
  EXPECT_EQ(w.Graph.YDecimals, 3);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Drawing the use page, derived series included, only reads the day files: none is written or added.
TEST_F(AnalysisWindowTest, UsePageLeavesTheDayFilesAsTheyAre) {
  const std::string stats = db.BasePath + "/stats";
  std::filesystem::create_directories(stats);
  for (const char* name : {"itemreps", "memorized"}) {
    TQueue q(UseStatisticPath(db, name), false);
    q.Put(1, 12);
    q.SaveToFile(UseStatisticPath(db, name));
  }
  const auto snapshot = [&] {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : std::filesystem::directory_iterator(stats))
      files[e.path().filename().string()] = FileBytes(e.path().string());
    return files;
  };
  // The collection stored its day files at opening; the burden has changed since, which the files show
  // only once the collection stores its day again.
  db.Header.ItemBurden += 5;
  const auto before = snapshot();
  ASSERT_EQ(before.count("burden.dat"), 1u);
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(7);
  for (int c = 0; c < w.CatSet->count(); ++c) {
    w.CatSet->setCurrentIndex(c);
    for (int u = 0; u < w.UseSet->count(); ++u) {
      w.UseSet->setCurrentIndex(u);
      w.UsePaintBox->repaint();
    }
  }
  w.CatSet->setCurrentIndex(0);
  w.UseSet->setCurrentIndex(3);
  EXPECT_EQ(w.Graph.Y[w.Graph.PointCount], 12);
  EXPECT_EQ(snapshot(), before);
}

// An overload beyond 32 bits is reported once as a failure of the painting, never drawn wrapped around.
TEST_F(AnalysisWindowTest, UseOverloadBeyond32BitsIsReported) {
  std::filesystem::create_directories(db.BasePath + "/stats");
  const auto write = [&](const char* name, std::vector<std::int32_t> values) {
    TQueue q(UseStatisticPath(db, name), false);
    for (std::size_t d = 1; d <= values.size(); ++d) q.Put(std::int32_t(d), values[d - 1]);
    q.SaveToFile(UseStatisticPath(db, name));
  };
  write("topicreps", {0, 30000});
  write("outstanding", {0, 0});
  write("itemoutstanding", {0, 1});
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(7);
  sink.Clear();
  w.CatSet->setCurrentIndex(7);
  w.UseSet->setCurrentIndex(2);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[0].rfind("Error painting use statistics", 0), 0u) << sink.Texts()[0];
  for (int k = 1; k <= w.Graph.PointCount; ++k) EXPECT_GE(w.Graph.Y[std::size_t(k)], 0) << k;
}

// Day files that reach beyond tomorrow (kept when the question at opening was declined) are left alone
// by the use page: it asks nothing and cuts nothing on its redraws.
TEST_F(AnalysisWindowTest, UsePageLeavesLaterDaysAloneWithoutAsking) {
  std::filesystem::create_directories(db.BasePath + "/stats");
  TQueue q(UseStatisticPath(db, "fi"), false);
  q.Put(db.Today() + 5, 80);
  q.SaveToFile(UseStatisticPath(db, "fi"));
  FutureStatisticsConfirmed = false;
  sink.Clear();
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(7);
  w.UseSet->setCurrentIndex(1);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  TQueue kept(UseStatisticPath(db, "fi"), false);
  EXPECT_EQ(kept.Get(db.Today() + 5), 80);
}

TEST_F(AnalysisWindowTest, CutOffsAndSmoothingOnTheShownGraph) {
  db.Header.ItemRepetitionDistribution[4] = 9;
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(0);
  w.DistrTabSet->setCurrentIndex(2);
  EXPECT_EQ(w.Graph.Y[5], 9);
  w.Cutoffleft1->trigger();
  EXPECT_EQ(w.Graph.PointCount, 19);
  EXPECT_EQ(w.Graph.Y[4], 9);
  w.Smooth->click();
  EXPECT_LT(w.Graph.Y[4], 9);
  w.Notebook->setCurrentIndex(3);
  w.GraphTabset->setCurrentIndex(2);
  EXPECT_EQ(w.Graph.YMax, 3);
  EXPECT_EQ(w.Graph.YDivisions, 16);
  w.Cutofftop1->trigger();
  // No lower step: the top stays 3 but its next paint has the grid of the last try.
  EXPECT_EQ(w.Graph.YMax, 3);
  EXPECT_EQ(w.Graph.YDivisions, 8);
  w.Notebook->setCurrentIndex(4);
  EXPECT_TRUE(w.Rotate->isEnabled());
  const double v = w.Graph3D.Values[2][5];
  w.Rotate->click();
  EXPECT_EQ(w.Graph3D.Values[5][2], v);
}

// A surface is drawn under the hourglass, and the arrow is back once it stands.
TEST_F(AnalysisWindowTest, SurfacesAreDrawnUnderTheHourglass) {
  struct TCursorUi : ISystemUi {
    void SetWaitCursor(bool wait) override { changes.push_back(wait); }
    std::vector<bool> changes;
  } ui;
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(4);
  SetSystemUi(&ui);
  w.Rotate->click();
  w.PaintBox3D->grab();
  SetSystemUi(nullptr);
  ASSERT_FALSE(ui.changes.empty());
  EXPECT_TRUE(ui.changes.front());
  EXPECT_FALSE(ui.changes.back());
  EXPECT_EQ(std::count(ui.changes.begin(), ui.changes.end(), true),
            std::count(ui.changes.begin(), ui.changes.end(), false));
}

TEST_F(AnalysisWindowTest, CommittedRepetitionReachesTheOpenPages) {
  ++db.Header.Items;
  AddElement(1, ElementType::Item);
  TAnalysisDlg& w = Open();
  w.Notebook->setCurrentIndex(0);
  w.DistrTabSet->setCurrentIndex(2);
  EXPECT_EQ(w.Graph.LargestY(), 0);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->NextRepetitionClick();
  EXPECT_EQ(view.analysisRefreshes, 1);
  RefreshAnalysisWindow();
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(w.Graph.Y[std::size_t(k)], db.Header.ItemRepetitionDistribution[std::size_t(k - 1)]);
  EXPECT_EQ(w.Graph.LargestY(), 1);
  w.Notebook->setCurrentIndex(6);
  w.MatrixTabSet->setCurrentIndex(2);
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) {
      const std::string text = Cell(w, i, j);
      EXPECT_EQ(text, db.OptimizationRecord->Cases(i, j) == 0 ? "-" : std::to_string(db.OptimizationRecord->Cases(i, j)));
    }
}

// ---- the workload window ----

class TExportNeighbours : public IWorkloadNeighbours {
 public:
  bool CanChooseFile() override { return true; }
  bool ChooseFileToSave(const std::string& folder, const std::string& name, std::string& chosen) override {
    asked = name;
    chosen = path;
    return !path.empty();
  }
  std::string path, asked;
};

TEST_F(AnalysisWindowTest, WorkloadDailyMonthlyAndTypes) {
  Schedule(3, ElementType::Item, 2);
  Schedule(3, ElementType::Topic, 1);
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  EXPECT_EQ(&OpenWorkloadWindow(db), &w);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Mar 2024");
  EXPECT_EQ(w.StringGrid1->item(12, 2)->text(), "2+1");
  EXPECT_EQ(w.StringGrid1->item(33, 1)->text(), "SUM");
  EXPECT_EQ(w.StringGrid1->item(33, 2)->text(), "3");
  EXPECT_EQ(w.StringGrid1->columnWidth(3), 4);  // the bar between months stays thin
  EXPECT_EQ(w.CursorDay(), 1);  // today focused
  w.TypeCombo->setCurrentIndex(1);
  EXPECT_EQ(w.StringGrid1->item(12, 2)->text(), "2");
  w.ChangeTypeClick();
  EXPECT_EQ(w.ViewType, 2);
  EXPECT_EQ(w.StringGrid1->item(12, 2)->text(), "1");
  Schedule(3, ElementType::Topic, 4);
  RefreshWorkloadWindow();
  EXPECT_EQ(w.StringGrid1->item(12, 2)->text(), "5");
  w.FormatCombo->setCurrentIndex(3);
  EXPECT_EQ(w.StringGrid1->item(12, 1)->text(), " 12 - Tue");
  w.PageControl1->setCurrentIndex(1);
  EXPECT_EQ(w.StringGrid2->item(0, 1)->text(), "2024");
  EXPECT_EQ(w.StringGrid2->item(3, 1)->text(), "2024 Mar");
  EXPECT_EQ(w.StringGrid2->currentRow(), 3);
  w.StringGrid2->setCurrentCell(5, 2);
  w.ViewMonth();
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "May 2024");
  w.close();
  QApplication::processEvents();
  EXPECT_EQ(WorkloadWindow(), nullptr);
  EXPECT_EQ(db.Settings->ReadString("Workload", "Mode", ""), "Topics only");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Filling the monthly tables runs in a progress box "Updating tables", a step per year block; Esc
// there stops with the blocks filled so far.
class TUpdatingTablesView : public IProgressView {
 public:
  static inline std::vector<std::string> captions;
  static inline bool cancel = false;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return cancel; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TUpdatingTablesView>(); }
};

TEST_F(AnalysisWindowTest, MonthlyTablesAreFilledInAProgressBoxThatEscStops) {
  Schedule(3, ElementType::Item, 2);
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  SetProgressViewFactory(&TUpdatingTablesView::Make);
  TUpdatingTablesView::captions.clear();
  TUpdatingTablesView::cancel = false;
  w.PageControl1->setCurrentIndex(1);
  EXPECT_EQ(TUpdatingTablesView::captions, std::vector<std::string>{"Updating tables"});
  EXPECT_EQ(w.StringGrid2->item(3, 1)->text(), "2024 Mar");

  TUpdatingTablesView::cancel = true;
  w.PageControl1->setCurrentIndex(0);
  w.MonthlyKey = 0;
  w.PageControl1->setCurrentIndex(1);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(w.StringGrid2->item(3, 1), nullptr) << "stopped before the first year";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Opening the workload window again brings the open one to the front as the user left it: a maximized
// window stays maximized, and only a minimized one is restored.
TEST_F(AnalysisWindowTest, OpeningTheWorkloadAgainBringsItForwardInItsState) {
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  const struct {
    Qt::WindowState left;
    bool maximized;
  } cases[] = {{Qt::WindowMaximized, true}, {Qt::WindowMinimized, false}, {Qt::WindowNoState, false}};
  for (const auto& c : cases) {
    w.setWindowState(c.left);
    EXPECT_EQ(&OpenWorkloadWindow(db), &w) << "no second window";
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized()) << c.left;
    EXPECT_EQ(w.isMaximized(), c.maximized) << c.left;
  }
}

TEST_F(AnalysisWindowTest, WorkloadNavigation) {
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  w.MoveMonths(5);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Aug 2024");
  // An empty schedule ends on day 1.
  w.GoToEnd();
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Mar 2024");
  EXPECT_EQ(w.CursorDay(), 1);
  w.PageControl1->setCurrentIndex(1);
  w.BlockColumns = 3, w.BlockRows = 2;
  w.PageAhead(1);
  EXPECT_EQ(w.MYear, 2029);
  w.MoveYears(-100);
  EXPECT_EQ(w.MYear, 1987);
  w.MISwitchPanels->trigger();
  EXPECT_EQ(w.PageControl1->currentIndex(), 2);
  w.MISwitchPanels->trigger();
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
}

// Home shows the first day of the view and puts the daily cursor on the schedule's start day; coming to
// the daily page, it shows the month of the monthly cursor (the collection's first month without one).
TEST_F(AnalysisWindowTest, WorkloadHomeAndThePagesMonth) {
  db.Header.LastDay = 40;  // the schedule starts on Apr 18, 2024; day 1 is Mar 10, 2024
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  ASSERT_GE(w.Groups, 2);
  w.MoveMonths(5);
  QTest::keyClick(w.StringGrid1, Qt::Key_Home);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Apr 2024");
  EXPECT_EQ(w.CursorDay(), 40);
  w.TypeCombo->setCurrentIndex(3);  // retention
  w.MoveMonths(5);
  QTest::keyClick(w.StringGrid1, Qt::Key_Home);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Mar 2024");
  EXPECT_EQ(w.CursorDay(), 40);

  w.TypeCombo->setCurrentIndex(0);
  w.MoveMonths(5);
  ASSERT_EQ(w.StringGrid1->item(0, 1)->text(), "Aug 2024");
  w.PageControl1->setCurrentIndex(2);  // the monthly grid has no cursor month yet
  w.PageControl1->setCurrentIndex(0);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Mar 2024");
  w.PageControl1->setCurrentIndex(1);
  w.StringGrid2->setCurrentCell(6, 2);  // 2024 Jun
  w.PageControl1->setCurrentIndex(2);
  w.PageControl1->setCurrentIndex(0);
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Jun 2024");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Settings that cannot be read are reported once; the window opens all the same.
TEST_F(AnalysisWindowTest, WorkloadWindowOpensWhenItsSettingsFail) {
  struct TBrokenSettings : IWorkloadNeighbours {
    std::array<int, 3> ColumnWidths(bool) override { throw std::runtime_error("unreadable"); }
  } broken;
  SetWorkloadNeighbours(&broken);
  sink.Clear();
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts()[0].rfind("Error initializing workload window", 0), 0u) << sink.Texts()[0];
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(w.StringGrid1->columnWidth(0), 60);
  delete &w;
  SetWorkloadNeighbours(nullptr);
}

// The daily cursor stays on the value cells of the days: a key or a selection elsewhere (the header row,
// the sums, a date cell) is corrected as the window's own moves are.
TEST_F(AnalysisWindowTest, WorkloadDailyCursorKeepsToTheDaysValueCells) {
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  w.StringGrid1->setCurrentCell(1, 2);
  ASSERT_EQ(w.StringGrid1->currentRow(), 1);
  QTest::keyClick(w.StringGrid1, Qt::Key_Up);
  EXPECT_EQ(w.StringGrid1->currentRow(), 1) << "the header row is not a day";
  struct Case {
    int row, column, wantRow, wantColumn;
  } cases[] = {{33, 2, 31, 2}, {0, 2, 1, 2}, {7, 5, 7, 6}, {9, 4, 9, 6}};
  for (const Case& c : cases) {
    w.StringGrid1->setCurrentCell(c.row, c.column);
    EXPECT_EQ(w.StringGrid1->currentRow(), c.wantRow) << c.row << "," << c.column;
    EXPECT_EQ(w.StringGrid1->currentColumn(), c.wantColumn) << c.row << "," << c.column;
  }
  EXPECT_EQ(w.StringGrid1->item(0, 1)->text(), "Mar 2024") << "the moves stayed within the month shown";
  // Activating the window gives the keys to the grid of the page shown.
  w.TypeCombo->setFocus();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &activate);
  EXPECT_EQ(w.focusWidget(), w.StringGrid1);
  QTest::keyClick(w.StringGrid1, Qt::Key_Down);
  EXPECT_EQ(w.StringGrid1->currentRow(), 10);
  w.StringGrid1->setCurrentCell(31, 2);
  QTest::keyClick(w.StringGrid1, Qt::Key_Down);
  EXPECT_EQ(w.StringGrid1->currentRow(), 31) << "the sums are not days";
}

// On the monthly grid Home and End go one block left or right as the arrows do, and past the first or
// last block show a year earlier or later; they do not jump to the schedule's start or end.
TEST_F(AnalysisWindowTest, WorkloadMonthlyHomeAndEndMoveByTheCursorRule) {
  TWorkload& w = OpenWorkloadWindow(db);
  w.resize(1400, 800);
  QApplication::processEvents();
  w.PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_GE(w.BlockColumns, 2);
  ASSERT_EQ(w.MYear, 2024);
  QTableWidget* grid = w.StringGrid2;
  grid->setCurrentCell(5, 6);  // 2025 May
  QTest::keyClick(grid, Qt::Key_Home);
  EXPECT_EQ(w.MYear, 2024);
  EXPECT_EQ(grid->currentRow(), 5);
  EXPECT_EQ(grid->currentColumn(), 2);
  QTest::keyClick(grid, Qt::Key_End);
  EXPECT_EQ(w.MYear, 2024);
  EXPECT_EQ(grid->currentRow(), 5);
  EXPECT_EQ(grid->currentColumn(), 6);
  grid->setCurrentCell(5, 2);
  QTest::keyClick(grid, Qt::Key_Home);
  EXPECT_EQ(w.MYear, 2023);
  const int last = (w.BlockColumns - 1) * 4 + 2;
  grid->setCurrentCell(5, last);
  QTest::keyClick(grid, Qt::Key_End);
  EXPECT_EQ(w.MYear, 2024);
  EXPECT_EQ(w.PageControl1->currentIndex(), 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The calendar and the repetitions graph speak in the main window's font; the calendar, as it opens, keeps the arrangement before it as the
// layout "Last used", whoever opens it (the main window or the statistics window).
class TLayoutNeighbours : public IWorkloadNeighbours {
 public:
  void SaveLastUsedLayout() override { ++saved; }
  int saved = 0;
};

TEST_F(AnalysisWindowTest, WorkloadOpensInTheMainFontAfterKeepingTheLayout) {
  TLargerMainWindowFont main;
  const QFont& font = main.font;
  TLayoutNeighbours neighbours;
  SetWorkloadNeighbours(&neighbours);
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  EXPECT_EQ(w.font().pointSize(), font.pointSize());
  EXPECT_EQ(TRepGraphDlg(db, {}).font().pointSize(), font.pointSize()) << "the repetitions graph too";
  EXPECT_EQ(neighbours.saved, 1);
  OpenWorkloadWindow(db);
  EXPECT_EQ(neighbours.saved, 1) << "only as it opens";
  delete WorkloadWindow();
  SetWorkloadNeighbours(nullptr);
}

// Drawn offscreen: day numbers in a button-shadow frame on the type's colour, dates and the sum labels in a
// button-face frame on the window colour, every text 2 pixels from the left and top (the values as high as
// the dates), the bar between the months in the active-caption colour down to the averages, and the header
// row as the grid's fixed row.
TEST_F(AnalysisWindowTest, WorkloadCellsAreFramedAndTheirTextsStandTwoPixelsIn) {
  Schedule(3, ElementType::Item, 2);
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::processEvents();
  QTableWidget* g = w.StringGrid1;
  w.resize(1000, 1100);
  QApplication::processEvents();
  for (int row = 1; row < g->rowCount(); ++row) g->setRowHeight(row, row == 12 || row == 33 ? 40 : 20);
  g->scrollToTop();
  ASSERT_LE(g->rowViewportPosition(34) + 20, g->viewport()->height()) << "every row is drawn";
  const QImage image = g->viewport()->grab().toImage();
  const QPalette palette = g->palette();
  // The top left of the text inside a cell's frame.
  auto Ink = [&](const QRect& r, const QColor& inside) {
    int left = r.right(), top = r.bottom();
    for (int x = r.left() + 1; x < r.right(); ++x)
      for (int y = r.top() + 1; y < r.bottom(); ++y)
        if (image.pixel(x, y) != inside.rgb()) left = std::min(left, x), top = std::min(top, y);
    return QPoint(left, top);
  };
  struct Case {
    int row, column;
    QPalette::ColorRole frame;
    QColor inside;
  } cases[] = {{12, 0, QPalette::Dark, Qt::white},                        // a day number, "Workload": white
               {12, 1, QPalette::Button, palette.color(QPalette::Base)},  // its date
               {33, 1, QPalette::Button, palette.color(QPalette::Base)}};  // "SUM"
  for (const Case& c : cases) {
    const QRect r = g->visualRect(g->model()->index(c.row, c.column));
    ASSERT_FALSE(g->item(c.row, c.column)->text().isEmpty());
    EXPECT_EQ(image.pixel(r.left(), r.center().y()), palette.color(c.frame).rgb()) << c.row << "," << c.column;
    EXPECT_EQ(image.pixel(r.right(), r.bottom()), palette.color(c.frame).rgb()) << c.row << "," << c.column;
    EXPECT_EQ(image.pixel(r.right() - 1, r.bottom() - 1), c.inside.rgb()) << c.row << "," << c.column;
    const QPoint ink = Ink(r, c.inside);
    EXPECT_LE(ink.x(), r.left() + 3) << c.row << "," << c.column << ": the text 2 pixels from the left";
    EXPECT_LE(ink.y(), r.top() + 2 + g->fontMetrics().ascent() / 2) << c.row << "," << c.column << ": and from the top";
  }
  // The value beside a date stands as high as the date.
  const QRect date = g->visualRect(g->model()->index(12, 1)), value = g->visualRect(g->model()->index(12, 2));
  const QPoint valueInk = Ink(value, palette.color(QPalette::Base));
  EXPECT_NEAR(valueInk.y(), Ink(date, palette.color(QPalette::Base)).y(), 1);
  EXPECT_LE(valueInk.x(), value.left() + 3);
  for (const int row : {1, 33, 34}) {
    const QRect bar = g->visualRect(g->model()->index(row, 3));
    EXPECT_EQ(image.pixel(bar.center()), palette.color(QPalette::Highlight).rgb()) << row;
  }
  // The header row is the daily grid's fixed row: the button face.
  const QRect header = g->visualRect(g->model()->index(0, 1));
  EXPECT_EQ(image.pixel(header.right() - 1, header.bottom() - 1), palette.color(QPalette::Button).rgb());
}

TEST_F(AnalysisWindowTest, WorkloadGraphScrollsByDragging) {
  Schedule(400, ElementType::Item, 7);
  TWorkload& w = OpenWorkloadWindow(db);
  w.PageControl1->setCurrentIndex(2);
  ASSERT_NE(w.GraphForm, nullptr);
  TWorkloadForm& g = *w.GraphForm;
  EXPECT_EQ(g.Graph.PointCount, 182);
  EXPECT_TRUE(g.ScrollBar1->isEnabled());
  EXPECT_EQ(g.ScrollBar1->maximum(), 400 - 182 + 1);  // the last position shows the last day
  g.resize(800, 400);
  QApplication::processEvents();
  g.PaintBox1->grab();
  const int half = (g.Graph.Right - g.Graph.Left) / 2;
  g.DragPlot(g.Graph.Left + half + 10, g.Graph.Left + 10);
  EXPECT_EQ(g.ScrollBar1->value(), 1 + 91);
  EXPECT_EQ(g.Graph.X[1], 92);
  g.ScrollBar1->setValue(g.ScrollBar1->maximum());
  EXPECT_EQ(g.Graph.Y[182], 7);
  EXPECT_EQ(g.Graph.Weight[182], 2);
  EXPECT_EQ(g.Graph.Weight[181], 1);
}

// The graph page, reached by its key, gives the keys to its scroll bar: the arrows move the days shown.
TEST_F(AnalysisWindowTest, TheGraphPagesScrollBarTakesTheArrowKeys) {
  Schedule(400, ElementType::Item);
  TWorkload& w = OpenWorkloadWindow(db);
  QApplication::setActiveWindow(&w);
  QApplication::processEvents();
  w.StringGrid1->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
  ASSERT_NE(w.GraphForm, nullptr);
  QScrollBar* bar = w.GraphForm->ScrollBar1;
  ASSERT_TRUE(bar->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), bar);
  const double first = w.GraphForm->Graph.XMin;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_EQ(w.GraphForm->Graph.XMin, first + 1);
  // Each key moves the bar from where the one before left it: Page Up and Left go back toward earlier days.
  const int last = bar->maximum(), page = bar->pageStep(), whole = last + page;
  ASSERT_GT(last, page + 1);
  const std::pair<Qt::Key, int> moves[] = {{Qt::Key_End, whole},   {Qt::Key_PageUp, -page}, {Qt::Key_PageUp, -page},
                                           {Qt::Key_PageDown, page}, {Qt::Key_Left, -1},      {Qt::Key_Right, 1},
                                           {Qt::Key_Home, -whole},  {Qt::Key_Left, -1},      {Qt::Key_Right, 1}};
  for (const auto& [key, move] : moves) {
    const int expected = std::clamp(bar->value() + move, 1, last);
    QTest::keyClick(bar, key);
    EXPECT_EQ(bar->value(), expected) << QKeySequence(key).toString().toStdString();
  }
  EXPECT_EQ(w.GraphForm->Graph.XMin, first + 1);
}

// Moving the graph reads the workload file under the wait cursor, which goes when the reading ends: a
// workload file that cannot be opened is reported while the cursor still waits.
TEST_F(AnalysisWindowTest, TheGraphReadsTheWorkloadUnderTheWaitCursor) {
  Schedule(400, ElementType::Item, 3);
  TWorkloadForm g(db);
  ASSERT_TRUE(g.ScrollBar1->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The open collection keeps its record files open: the graph opens the file itself once they are let go.
  db.KeepRecordFilesOpen(false);
  const std::string file = db.CollectionFile("\\info\\workload.dat");
  ASSERT_TRUE(std::filesystem::remove(file));
  ASSERT_TRUE(std::filesystem::create_directory(file));
  struct TCursorSink : ScriptedSink {
    std::vector<bool> waiting;
    int Show(const TMessageRequest& r) override {
      const QCursor* cursor = QApplication::overrideCursor();
      waiting.push_back(cursor && cursor->shape() == Qt::WaitCursor);
      return ScriptedSink::Show(r);
    }
  };
  {
    TCursorSink watch;
    g.ScrollBar1->setValue(2);
    ASSERT_FALSE(watch.shown.empty());
    EXPECT_NE(watch.shown.front().text.find("Cannot open file: "), std::string::npos) << watch.shown.front().text;
    EXPECT_EQ(watch.waiting, std::vector<bool>(watch.shown.size(), true));
  }
  SetMessageSink(&sink);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  std::filesystem::remove(file);
}

// A day found empty is read again by the next move: work scheduled on it while the graph is open shows.
TEST_F(AnalysisWindowTest, TheGraphRereadsADayFoundEmpty) {
  Schedule(400, ElementType::Item, 3);
  TWorkloadForm g(db);
  ASSERT_TRUE(g.ScrollBar1->isEnabled());
  ASSERT_EQ(g.Graph.X[5], 5);
  ASSERT_EQ(g.Graph.Y[5], 0);
  Schedule(5, ElementType::Item, 2);
  g.ScrollBar1->setValue(2);
  ASSERT_EQ(g.Graph.X[4], 5);
  EXPECT_EQ(g.Graph.Y[4], 2);
  EXPECT_EQ(g.Graph.Weight[4], 2);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(AnalysisWindowTest, ShortScheduleHasTenPointsAndNoScrolling) {
  Schedule(4, ElementType::Item);
  TWorkloadForm g(db);
  EXPECT_EQ(g.Graph.PointCount, 10);
  EXPECT_FALSE(g.ScrollBar1->isEnabled());
  EXPECT_EQ(g.Graph.Y[4], 1);
}

TEST_F(AnalysisWindowTest, WorkloadExportGoesToTheChosenCsvFile) {
  TExportNeighbours export_;
  export_.path = dir.File("out.txt");
  SetWorkloadNeighbours(&export_);
  Schedule(2, ElementType::Item);
  TWorkload& w = OpenWorkloadWindow(db);
  ASSERT_TRUE(w.ExportWorkload->isEnabled());
  w.ExportWorkload->trigger();
  EXPECT_EQ(export_.asked, db.CollectionName + "-Workload.csv");
  const std::vector<std::uint8_t> bytes = FileBytes(dir.File("out.csv"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 4), "Day,");
  SetWorkloadNeighbours(nullptr);
  delete WorkloadWindow();
  TWorkload& plain = OpenWorkloadWindow(db);
  EXPECT_FALSE(plain.ExportWorkload->isEnabled());
  EXPECT_FALSE(plain.ToolButton2->isEnabled());
}

// ---- the repetitions graph ----

TEST_F(AnalysisWindowTest, RepetitionsGraphPlotsTheSetsHistory) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  const std::int32_t deleted = AddElement(1, ElementType::Item);
  for (std::int32_t n : {e, deleted}) {
    TElementInfo r = Record(n);
    r.Status = n == e ? ElementStatus::Memorized : ElementStatus::Deleted;
    AddHistoryRecord(db, n, 1, 0, 0, 1, 0, 4, 2.5, 10, 1, r.RepHist);
    AddHistoryRecord(db, n, 2, 0, 10, 11, 0, 4, 2.5, 10, 2, r.RepHist);
    AddHistoryRecord(db, n, 3, 1, 0, 11, 0, 1, 2.5, 10, 2, r.RepHist);
    db.WriteElementInfo(n, r);
  }
  TRepGraphDlg dialog(db, {e, deleted});
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a dialog of fixed size";
  while (dialog.ProcessElements()) {
  }
  EXPECT_EQ(dialog.Processed(), 2u);
  EXPECT_EQ(dialog.Stats.Count[0][2], 1);
  EXPECT_EQ(dialog.Stats.Mean[0][2], 10);
  EXPECT_EQ(dialog.Stats.Count[1][3], 1);
  EXPECT_EQ(dialog.Stats.Mean[1][3], 1);  // an interval of 0 counts as 1
  const QImage picture = dialog.Picture();
  int x = 0, y = 0;
  RepGraphPointOf(picture.width(), picture.height(), 2, 10, x, y);
  bool drawn = false;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) drawn |= picture.pixelColor(x + dx, y + dy) == QColor(Qt::black);
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

// A case typed into the grid and left with its cell still open counts: a click on another tab does not take
// the focus from the cell, and the refresh that the click runs commits it.
TEST_F(AnalysisWindowTest, ACaseStillBeingTypedIsCommittedByAClickOnAnotherTab) {
  TAnalysisDlg& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  w.Notebook->setCurrentIndex(6);
  w.MatrixTabSet->setCurrentIndex(2);
  w.StringGrid1->setFocus();
  w.StringGrid1->setCurrentCell(3, 2);  // matrix row 3, repetition 4
  QTest::keyClick(w.StringGrid1, Qt::Key_1);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, w.StringGrid1) << "the key opened the cell";
  QTest::keyClicks(editor, "23");
  QTest::mouseClick(w.MatrixTabSet, Qt::LeftButton, {}, w.MatrixTabSet->tabRect(0).center());
  EXPECT_EQ(w.MatrixTabSet->currentIndex(), 0);
  EXPECT_EQ(db.OptimizationRecord->Cases(3, 4), 123);
  EXPECT_EQ(w.EditedMatrix, 6);
  w.close();
}

// Close is the window's default button: Enter in a cell being typed ends the typing only, and Enter where no
// control takes it commits the edit and closes the window as Close does.
TEST_F(AnalysisWindowTest, EnterClosesTheWindowAsCloseDoes) {
  TAnalysisDlg& w = Open();
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 60000));
  w.Notebook->setCurrentIndex(6);
  w.MatrixTabSet->setCurrentIndex(2);
  w.StringGrid1->setFocus();
  w.StringGrid1->setCurrentCell(3, 2);  // matrix row 3, repetition 4
  QTest::keyClick(w.StringGrid1, Qt::Key_4);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, w.StringGrid1) << "the key opened the cell";
  QTest::keyClicks(editor, "56");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(AnalysisDlg(), &w) << "Enter in the cell ends the typing, not the window";
  EXPECT_EQ(Cell(w, 3, 4), "456");
  EXPECT_EQ(w.EditedMatrix, 2);

  w.MatrixTabSet->setFocus();
  QTest::keyClick(w.MatrixTabSet, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(AnalysisDlg(), nullptr) << "Enter closes the window";
  EXPECT_EQ(db.OptimizationRecord->Cases(3, 4), 456) << "as Close does, the edit is committed first";
}

// Print hands the window, without its bottom panel, to the form's print operation at once: no dialog asks
// first; the panel comes back afterwards.
TEST_F(AnalysisWindowTest, PrintPrintsTheWindowWithoutItsBottomPanel) {
  TAnalysisDlg& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  int printed = 0;
  bool panelShown = true;
  int notebookBottom = 0;
  w.PrintForm = [&](QWidget& form) {
    ++printed;
    EXPECT_EQ(&form, &w);
    panelShown = w.Bottom->isVisible();
    notebookBottom = w.Notebook->geometry().bottom();
  };
  QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(printed, 1);
  EXPECT_FALSE(panelShown);
  EXPECT_EQ(notebookBottom, w.height() - 1) << "the pages fill the picture";
  EXPECT_TRUE(w.Bottom->isVisible());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  w.close();
}

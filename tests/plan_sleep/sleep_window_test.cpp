// The sleep window offscreen: entering blocks with two clicks, selection, picking the range, import,
// closing; its files (overlap report, mailed names, settings) and every page painted.
#include "plan_sleep/ui/sleep_window.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "collection/database.h"
#include "collection/timeline_services.h"
#include "exchange/file_choosers.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/rounding.h"
#include "plan_sleep/plan_test_support.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "statistics/graph.h"
#include "statistics/ui/graph_painter.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

double T(int d, double h) { return d + h / 24; }

class SleepWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    clock.now = DayToDate(9840) + 0.5;
    FormatSettings() = TFormatSettings();
    SetProgramFolderForTests(home.str());
    fs::create_directories(home.File("bin"));
    SleepTimeline = std::make_unique<TSleepClass>();
    SleepTimelinePath = JoinPath(home.str(), "sleep/sleep.tim");
    for (int d = 9830; d <= 9836; ++d) SleepTimeline->AddBlock(d, T(d, 23), T(d, 31));
    SleepTimeline->Modified = false;
    TData.clear();
  }
  void TearDown() override {
    SleepTimeline.reset();
    LearningTimeline.reset();
    SleepTimelinePath.clear();
    TData.clear();
    SetAccessLevel(alFullAccess);
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  std::unique_ptr<TSleepForm> Open() {
    auto form = std::make_unique<TSleepForm>();
    form->OnBeep = [this] { ++beeps; };
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    form->ComputeGeometry();
    return form;
  }
  QPoint At(TSleepForm& f, std::int32_t day, double hour) {
    return {f.Geo.HourX(hour), f.Geo.RowTop(day) + f.Geo.rh / 2};
  }
  void Click(TSleepForm& f, QPoint at) { QTest::mouseClick(f.TimelineBox, Qt::LeftButton, {}, at); }

  TempDir home;
  TPlanTestClock clock;
  ScriptedSink sink;
  int beeps = 0;
};

TEST_F(SleepWindowTest, TwoClicksAcrossMidnightAddOneBlockOnTheFirstDay) {
  auto f = Open();
  f->SetTopDay(9836);
  Click(*f, At(*f, 9837, 23));
  EXPECT_TRUE(f->AddingTimer.isActive());
  Click(*f, At(*f, 9838, 7));
  EXPECT_FALSE(f->AddingTimer.isActive());
  ASSERT_EQ(SleepTimeline->BlockCount(9837), 1);
  const TTimeBlock& b = SleepTimeline->Days[9836][0];
  EXPECT_NEAR(HourOfDay(b.Start), 23, 0.1);
  EXPECT_NEAR((double(b.End) - double(b.Start)) * 24, 8, 0.1);
  EXPECT_EQ(b.NaturalAwakening, 0xFF);
  EXPECT_EQ(b.NaturalRetirement, 0xFF);
  EXPECT_TRUE(SleepTimeline->Modified);
  EXPECT_EQ(beeps, 0);
}

TEST_F(SleepWindowTest, RefusedBlocksBeepAndAddNothing) {
  auto f = Open();
  f->SetTopDay(9836);
  const int before = SleepTimeline->DayCount();
  struct Case {
    const char* what;
    std::int32_t d1;
    double h1;
    std::int32_t d2;
    double h2;
  };
  const Case cases[] = {
      {"the same place twice", 9838, 12, 9838, 12},
      {"a 23-hour block", 9838, 1, 9839, 0},
      {"over an existing night", 9836, 20, 9837, 8},
  };
  for (const Case& c : cases) {
    beeps = 0;
    Click(*f, At(*f, c.d1, c.h1));
    Click(*f, At(*f, c.d2, c.h2));
    EXPECT_EQ(beeps, 1) << c.what;
    EXPECT_FALSE(f->AddingTimer.isActive()) << c.what;
    EXPECT_EQ(SleepTimeline->DayCount(), before) << c.what;
    EXPECT_EQ(SleepTimeline->BlockCount(9836), 1) << c.what;
  }
}

// A click on a block selects it, also while another block is half entered; the entry goes on.
TEST_F(SleepWindowTest, AClickOnABlockSelectsItWhileAnotherIsHalfEntered) {
  auto f = Open();
  f->SetTopDay(9836);
  Click(*f, At(*f, 9838, 12));
  Click(*f, At(*f, 9836, 23.5));
  EXPECT_EQ(f->Selection.Day, 9836);
  EXPECT_EQ(f->Selection.Block, 1);
  EXPECT_TRUE(f->AddingTimer.isActive());
  EXPECT_EQ(beeps, 0);
  Click(*f, At(*f, 9838, 14));
  EXPECT_FALSE(f->AddingTimer.isActive());
  ASSERT_EQ(SleepTimeline->BlockCount(9838), 1);
  EXPECT_NEAR(HourOfDay(SleepTimeline->Days[9837][0].Start), 12, 0.1);
  EXPECT_EQ(beeps, 0);
}

TEST_F(SleepWindowTest, EscapeCancelsAHalfEnteredBlockAndKeepsTheWindow) {
  auto f = Open();
  f->SetTopDay(9836);
  Click(*f, At(*f, 9838, 12));
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->AddDay, 0);
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
}

TEST_F(SleepWindowTest, NextWrapsFromTheLastBlockToTheFirstAndFlagsToggle) {
  auto f = Open();
  f->SetTopDay(9836);
  f->StepSelection(true);
  EXPECT_EQ(f->Selection.Day, 9836);
  f->StepSelection(true);
  EXPECT_EQ(f->Selection.Day, 9830);
  EXPECT_EQ(f->Selection.Block, 1);
  EXPECT_EQ(f->Geo.TopDay, 9830);
  f->ToggleFlag(true);
  EXPECT_EQ(SleepTimeline->Days[9829][0].NaturalAwakening, 0);
  f->ToggleFlag(true);
  EXPECT_EQ(SleepTimeline->Days[9829][0].NaturalAwakening, 0xFF);
  sink.Answer(mrYes);
  f->DeleteSelectedBlock();
  EXPECT_EQ(SleepTimeline->BlockCount(9830), 0);
  EXPECT_EQ(sink.Last().rfind("Delete selected block?\r\nDate=Nov 29, 2026, Sun\r\nStart=23:00", 0), 0u) << sink.Last();
}

TEST_F(SleepWindowTest, PickingADayBeforeTheLogStoresTheFirstDay) {
  auto f = Open();
  f->Picking = 1;
  f->SetTopDay(9820);
  f->TimelineMouseDown(100, f->Geo.RowTop(9821) + 2, Qt::LeftButton, {});
  EXPECT_EQ(f->Settings.From, -1);
  EXPECT_EQ(f->Pages->currentIndex(), 1);
  f->Picking = 2;
  f->SetTopDay(9832);
  f->TimelineMouseDown(100, f->Geo.RowTop(9833) + 2, Qt::LeftButton, {});
  EXPECT_EQ(f->Settings.To, 9833);
  EXPECT_EQ(ReadSleepSettings().To, 9833);
  EXPECT_EQ(ReadSleepSettings().From, -1);
}

// The import's chooser offers time block files in the sleep folder, proposing the log's own name.
TEST_F(SleepWindowTest, DecliningTheImportKeepsTheSleepLog) {
  auto f = Open();
  TSleepClass* before = SleepTimeline.get();
  std::vector<TFileBrowserRequest> asked;
  const auto kept = std::exchange(FileBrowserHook, [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{};
  });
  f->ImportTimelineFile();
  FileBrowserHook = kept;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Filter, "Time block file|*.tim");
  EXPECT_EQ(asked[0].FileName, "sleep.tim");
  EXPECT_EQ(asked[0].Folder, JoinPath(home.str(), "sleep"));
  EXPECT_TRUE(asked[0].OpenMode);
  EXPECT_EQ(SleepTimeline.get(), before);
  EXPECT_EQ(SleepTimeline->BlockCount(9830), 1);
  EXPECT_EQ(SleepTimelinePath, JoinPath(home.str(), "sleep/sleep.tim"));
}

TEST_F(SleepWindowTest, ImportReplacesSleepTimOnlyWhenTheUserAgrees) {
  SleepTimeline->SaveToFile(SleepTimelinePath);
  const std::string before = FileBytes(SleepTimelinePath);
  TSleepClass other;
  other.AddBlock(9000, T(9000, 22), T(9000, 30));
  const std::string imported = home.File("elsewhere.tim");
  other.SaveToFile(imported);
  auto f = Open();
  f->ChooseImportFile = [&](const std::string&, const std::string&) { return imported; };
  sink.Answer(mrNo);
  f->ImportTimelineFile();
  EXPECT_EQ(SleepTimeline->BlockCount(9000), 1);
  EXPECT_EQ(SleepTimelinePath, imported);
  EXPECT_EQ(FileBytes(home.File("sleep/sleep.tim")), before);
  sink.Answer(mrYes);
  f->ImportTimelineFile();
  EXPECT_EQ(SleepTimelinePath, home.File("sleep/sleep.tim"));
  EXPECT_EQ(FileBytes(SleepTimelinePath), FileBytes(imported));
}

// After an import the caption names the file that Save writes to: "sleep.tim" when the imported file
// replaced it, the imported file itself when the user kept "sleep.tim" as it was.
TEST_F(SleepWindowTest, AfterAnImportTheCaptionNamesTheFileSaveWritesTo) {
  const std::string imported = home.File("elsewhere.tim");
  TSleepClass other;
  other.AddBlock(9000, T(9000, 22), T(9000, 30));
  other.SaveToFile(imported);
  const std::string home_tim = home.File("sleep/sleep.tim");
  TSleepClass own;
  own.AddBlock(9830, T(9830, 23), T(9830, 31));
  const struct {
    int answer;
    std::string saved;
  } cases[] = {{mrYes, home_tim}, {mrNo, imported}};
  for (const auto& c : cases) {
    SleepTimelinePath = home_tim;
    own.SaveToFile(home_tim);  // a "sleep.tim" of its own, so that the question is asked
    auto f = Open();
    f->ChooseImportFile = [&](const std::string&, const std::string&) { return imported; };
    QAction* command = nullptr;
    for (QAction* a : f->findChildren<QAction*>())
      if (a->text() == "&Import timeline file...") command = a;
    ASSERT_NE(command, nullptr);
    sink.Answer(c.answer);
    command->trigger();
    EXPECT_EQ(SleepTimelinePath, c.saved);
    EXPECT_EQ(f->windowTitle().toStdString(), "Sleep schedule [" + c.saved + "]") << c.answer;
  }
}

// The window's toggle buttons, clicked as the user does: each switch shows on its button(s), the
// Consolidate buttons of the three pages stay together, and an import clears Info and Trace on their
// buttons too.
TEST_F(SleepWindowTest, ToggleButtonsSwitchTheirStateAndShowIt) {
  auto f = Open();
  f->SetTopDay(9836);
  const QList<QToolButton*> buttons = f->findChildren<QToolButton*>();
  const auto named = [&](const QString& text) {
    std::vector<QToolButton*> found;
    for (QToolButton* b : buttons)
      if (b->text() == text) found.push_back(b);
    return found;
  };
  const std::vector<QToolButton*> consolidate = named("Consolidate");
  ASSERT_EQ(consolidate.size(), 3u);
  const auto allChecked = [&](bool on) {
    for (QToolButton* b : consolidate)
      if (b->isChecked() != on) return false;
    return true;
  };
  for (QToolButton* b : consolidate) {  // each page's button turns it on for all three pages
    b->click();
    EXPECT_TRUE(f->Consolidate);
    EXPECT_TRUE(allChecked(true));
    b->click();
    EXPECT_FALSE(f->Consolidate);
    EXPECT_TRUE(allChecked(false));
  }
  consolidate[1]->click();
  Click(*f, At(*f, 9838, 12));  // a click on the timeline turns it off first and enters nothing
  EXPECT_FALSE(f->Consolidate);
  EXPECT_TRUE(allChecked(false));
  EXPECT_EQ(f->AddDay, 0);

  named("Clear start")[0]->click();
  EXPECT_TRUE(f->ClearStart);
  named("Clear finish")[0]->click();
  EXPECT_TRUE(f->ClearFinish);
  EXPECT_FALSE(f->ClearStart) << "turning one on turns the other off";
  EXPECT_FALSE(named("Clear start")[0]->isChecked());
  named("Relative")[0]->click();
  EXPECT_TRUE(f->RelativeHours);

  named("Approximations")[0]->click();
  EXPECT_TRUE(f->Approximations);
  EXPECT_FALSE(TData.empty()) << "the model is computed for the lines";

  f->Pages->setCurrentIndex(1);
  named("End day")[0]->click();
  EXPECT_EQ(f->Pages->currentIndex(), 0);
  EXPECT_EQ(f->Picking, 2);
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_EQ(f->Picking, 0);

  named("Info")[0]->click();
  named("Trace")[0]->click();
  EXPECT_TRUE(f->Info);
  EXPECT_TRUE(f->Trace);
  const std::string imported = home.File("elsewhere.tim");
  SleepTimeline->SaveToFile(imported);
  f->ChooseImportFile = [&](const std::string&, const std::string&) { return imported; };
  sink.Answer(mrNo);
  f->ImportTimelineFile();
  EXPECT_FALSE(f->Info);
  EXPECT_FALSE(f->Trace);
  EXPECT_FALSE(named("Info")[0]->isChecked());
  EXPECT_FALSE(named("Trace")[0]->isChecked());
  named("Info")[0]->click();
  EXPECT_TRUE(f->Info) << "the next click turns it on again";
}

TEST_F(SleepWindowTest, ClosingSavesOnlyWithWriteAccess) {
  SleepTimeline->Modified = true;
  SetAccessLevel(alReadOnly);
  {
    auto f = Open();
    f->close();
  }
  EXPECT_FALSE(fs::exists(SleepTimelinePath));
  SetAccessLevel(alFullAccess);
  {
    auto f = Open();
    f->close();
  }
  EXPECT_EQ(fs::file_size(SleepTimelinePath), 7u * 12);
}

TEST_F(SleepWindowTest, EveryPageRenders) {
  LearningTimeline = std::make_unique<TSleepClass>();
  LearningTimeline->AddBlock(9833, T(9833, 10), T(9833, 11));
  auto f = Open();
  f->Approximations = true;
  f->Info = true;
  f->SetTopDay(9829);
  for (int page = 0; page < 5; ++page) {
    f->Pages->setCurrentIndex(page);
    QApplication::processEvents();
    QWidget* box = f->Pages->currentWidget();
    const QImage image = box->grab().toImage();
    EXPECT_FALSE(image.isNull()) << page;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4u) << "page " << page << " looks empty";
  }
  EXPECT_FALSE(TData.empty());
  // A night from 23:00 is blue at the right edge of its row and at the left edge of the next.
  f->Pages->setCurrentIndex(0);
  f->Info = false;
  f->Approximations = false;
  const QImage timeline = f->TimelineBox->grab().toImage();
  const int y = f->Geo.RowTop(9831) + f->Geo.rh / 2;
  EXPECT_EQ(timeline.pixelColor(f->Geo.HourX(23.5), y), QColor(Qt::blue));
  EXPECT_EQ(timeline.pixelColor(f->Geo.HourX(3), y + f->Geo.rh), QColor(Qt::blue));
  EXPECT_EQ(timeline.pixelColor(f->Geo.HourX(10.5), f->Geo.RowTop(9833) + f->Geo.rh / 2), QColor(Qt::red));
  EXPECT_EQ(timeline.pixelColor(f->Geo.HourX(15.5), y), QColor(Qt::white));
  // The block data panel of a selected block names its optimum hours.
  f->Selection = {9836, 1};
  EXPECT_NE(f->BlockDataText().find("OPTIMUM HOURS\r\nToday=["), std::string::npos) << f->BlockDataText();
}

// Darker pixels than the light colours of the pages' backgrounds and lines, within a rectangle.
int DarkPixels(const QImage& image, QRect area) {
  int dark = 0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y).lightness() < 80) ++dark;
  return dark;
}

// The hour ruler has a line at every hour after 0, hour 24 too. The row of the day above the top one
// starts above the graph; as far as it lies on the box it shows its day's label right of the graph.
TEST_F(SleepWindowTest, TheRulerReachesHour24AndTheRowAboveTheTopDayShowsOnTheBox) {
  auto f = Open();
  f->SetTopDay(9831);
  const QImage image = f->TimelineBox->grab().toImage();
  // Along a row without a block at its right edge.
  EXPECT_EQ(image.pixelColor(20 + f->Geo.W, f->Geo.RowTop(9837) + f->Geo.rh / 2), QColor(192, 220, 192));
  const int above = f->Geo.RowTop(9830);
  ASSERT_GE(above, 0) << "rows of " << f->Geo.rh << " pixels leave the row above off the box";
  EXPECT_GT(DarkPixels(image, QRect(QPoint(f->Geo.W + 35, above), QPoint(f->Geo.W + 120, 14))), 0);
}

// The level scales label their top line too: "10" on the Circadian page and "24" on the Phase shift page
// stand below the bold title (both drawn from x = 2 to 5 near the top, the label 8 pixels over its line).
TEST_F(SleepWindowTest, TheLevelScalesLabelTheirTopLineBelowTheTitle) {
  auto f = Open();
  ComputeSleepModel(SleepTimeline.get());
  QImage image(600, 400, QImage::Format_RGB32);
  for (const bool circadian : {true, false}) {
    SCOPED_TRACE(circadian);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      if (circadian)
        f->PaintCircadian(p, image.size());
      else
        f->PaintPhaseShift(p, image.size());
    }
    // Below the title's letters, left of the plot area (x = 40) and above the next line's label.
    const int next = RoundNearest((circadian ? 1.0 / 10 : 1.0 / 24) * (400 - 60) + 20) - 8;
    EXPECT_GT(DarkPixels(image, QRect(QPoint(3, 16), QPoint(35, std::min(next - 1, 26)))), 0);
  }
}

// On the Phase shift page each day's blocks stand in the column of its awakening; a day whose awakening
// is missing stands at hour -1, just left of the hours, not among the days that woke at 23:00.
TEST_F(SleepWindowTest, ADayWithoutAwakeningStandsLeftOfThePhaseShiftHours) {
  auto f = Open();
  ComputeSleepModel(SleepTimeline.get());
  for (std::int32_t d = 9830; d <= 9836; ++d) TData[std::size_t(d - 1)].Wake = d == 9833 ? -1 : 7;
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    f->PaintPhaseShift(p, image.size());
  }
  const auto x = [](double h) { return RoundNearest(h / 24 * (600 - 80) + 40); };
  const auto y = [](double h) { return RoundNearest((24 - h) / 24 * (400 - 60) + 20); };
  // A navy dot, looked at one pixel below its centre (the hour scale's lines cross the centres).
  const auto dot = [&](double wake) {
    const QColor c = image.pixelColor(x(wake), y(23) + 1);
    return c.red() < 40 && c.green() < 40 && c.blue() > 100 && c.blue() < 160;
  };
  EXPECT_TRUE(dot(-1)) << "the day without an awakening, at hour -1";
  EXPECT_FALSE(dot(23)) << "nothing woke at 23:00";
}

TEST_F(SleepWindowTest, PropensityWindowPaintsThreeDays) {
  ComputeSleepModel(SleepTimeline.get());
  TSleepGraph g(*SleepTimeline, 9833, 200);
  g.resize(600, 300);
  QImage image(600, 260, QImage::Format_RGB32);
  QPainter p(&image);
  g.PaintUpper(p, image.size());
  p.end();
  // The day separators are magenta at x = 0, w, 2w and 3w.
  EXPECT_EQ(image.pixelColor(200, 10), QColor(Qt::magenta));
  // The night of the center day (23:00 - 07:00) lies under the curves, blue near its top.
  EXPECT_EQ(image.pixelColor(200 + 200 * 23.5 / 24, 2), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(400 + 200 * 4.0 / 24, 2), QColor(Qt::blue));
  // A nap logged inside that night: the night shows only up to the nap's end.
  SleepTimeline->EnsureDay(9834);
  SleepTimeline->Days[9834 - 1].push_back(TTimeBlock{float(T(9834, 1)), float(T(9834, 2)), 1, 1, {0, 0}});
  QPainter again(&image);
  g.PaintUpper(again, image.size());
  again.end();
  EXPECT_EQ(image.pixelColor(400 + 200 * 1.5 / 24, 2), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(400 + 200 * 4.0 / 24, 2), QColor(Qt::white));
  // The alertness curve is green (0, 128, 0), not lime.
  int green = 0, lime = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      green += c == QColor(0, 128, 0);
      lime += c == QColor(0, 255, 0);
    }
  EXPECT_GT(green, 0);
  EXPECT_EQ(lime, 0);
}

TEST_F(SleepWindowTest, HourTicksRoundHalvesToTheEvenPixel) {
  TSleepGraph g(*SleepTimeline, 9833, 60);
  QImage image(3 * 60, 40, QImage::Format_RGB32);
  QPainter p(&image);
  g.PaintBottom(p, image.size());
  p.end();
  // Hour 5 of a 60-pixel day lies at 12.5 pixels: its tick is drawn at 12, column 13 stays white.
  EXPECT_EQ(image.pixelColor(12, 21), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(13, 21), QColor(Qt::white));
}

// ---- files ----

TEST_F(SleepWindowTest, OverlapReportListsOverlapsAndDisappearsWithoutThem) {
  const std::string path = home.File("reports/sleepoverlaps.txt");
  TSleepClass learning;
  EXPECT_EQ(WriteOverlapReport(SleepTimeline.get(), &learning, path, Now()), -1);
  EXPECT_EQ(sink.Last(), "No data available for testing");
  learning.AddBlock(9833, T(9833, 12), T(9833, 13));
  learning.AddBlock(9834, T(9834, 6.5), T(9834, 8));   // half an hour inside the night (times are 32-bit floats)
  learning.AddBlock(9834, T(9834, 22.9), T(9834, 23.1));  // 6 minutes
  ASSERT_EQ(WriteOverlapReport(SleepTimeline.get(), &learning, path, Now()), 2);
  const std::string text = FileBytes(path);
  EXPECT_EQ(text.rfind("Timeline block overlap report\r\nGenerated by Korvantis on Dec 09, 2026, 12:00:00", 0), 0u);
  EXPECT_NE(text.find("ERROR!!! Block overlap by 31 minute(s) on Day=9833: "), std::string::npos) << text;
  EXPECT_NE(text.find("Minor overlap by 7 minute(s) on Day=9834: "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nTotal overlaps: 2\r\nTOTAL ERRORS: 1"), std::string::npos);
  TSleepClass apart;
  apart.AddBlock(9833, T(9833, 12), T(9833, 13));
  EXPECT_EQ(WriteOverlapReport(SleepTimeline.get(), &apart, path, Now()), 0);
  EXPECT_FALSE(fs::exists(path));
}

// A collection object without an open collection has no folders: the window neither mails nor analyses
// it, says so once per command, and writes nothing beside the program's own folders (a closed
// collection's folder names are relative ones).
TEST_F(SleepWindowTest, AClosedCollectionIsNeitherMailedNorAnalysed) {
  TDatabase closed;
  TCollectionObjectScope inPlace(&closed);
  const fs::path cwd = fs::current_path();
  fs::create_directories(home.File("elsewhere"));
  fs::current_path(home.File("elsewhere"));
  LearningTimeline = std::make_unique<TSleepClass>();
  LearningTimeline->AddBlock(9833, T(9833, 23.5), T(9833, 24.5));
  {
    auto f = Open();
    struct Case {
      const char* command;
      void (TSleepForm::*run)();
      std::vector<std::string> shown;
    } cases[] = {{"mail", &TSleepForm::MailData, {"Open a collection first"}},
                 {"alertness export", &TSleepForm::SaveAlertnessFile, {"Open a collection first"}},
                 {"alertness page", &TSleepForm::ShowAlertnessPage, {}},
                 {"overlap test", &TSleepForm::TestForOverlaps,
                  {"Some blocks overlap\r\nDo you want to see the report?"}}};
    for (const Case& c : cases) {
      sink.Clear();
      sink.Answer(mrNo);
      ((*f).*c.run)();
      EXPECT_EQ(sink.Texts(), c.shown) << c.command;
    }
  }
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(home.File("elsewhere")));
  EXPECT_FALSE(fs::exists(JoinPath(SleepFolder(), "HomeostaticDeclineInAlertness.csv")));
  EXPECT_TRUE(fs::exists(JoinPath(SleepFolder(), "sleepoverlaps.txt"))) << "the report goes beside the log";
}

// After a refused write closed the writes of the report's folder, the overlap test neither replaces nor
// removes the old report: one message says that writing has stopped, whether blocks overlap or not.
TEST_F(SleepWindowTest, TheOverlapTestAfterTheWritesStoppedKeepsTheOldReport) {
  const std::string report = JoinPath(SleepFolder(), "sleepoverlaps.txt");
  struct TOverlapUngate { ~TOverlapUngate() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  for (const bool overlap : {true, false}) {
    SCOPED_TRACE(overlap);
    fs::create_directories(SleepFolder());
    WriteFileData(report, "the old report");
    LearningTimeline = std::make_unique<TSleepClass>();
    LearningTimeline->AddBlock(9833, T(9833, overlap ? 23.5 : 12), T(9833, overlap ? 24.5 : 13));
    GuardWrites({SleepFolder() + "/"});
    ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
    EXPECT_ANY_THROW(WriteFileData(JoinPath(SleepFolder(), "closer.dat"), "x"));
    DisarmWriteFault();  // space comes back
    ASSERT_TRUE(WriteGateClosed(report));
    auto f = Open();
    sink.Clear();
    sink.Answer(mrNo);
    EXPECT_NO_THROW(f->TestForOverlaps());
    const std::vector<std::string> told = sink.Texts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
    EXPECT_EQ(FileBytes(report), "the old report");
    UnguardWrites();
  }
}

TEST_F(SleepWindowTest, LengthsSharingAPointAreAddedAndMailedNamesHaveFourDigitYears) {
  TSleepClass log;
  log.AddBlock(9000, T(9000, 1), T(9000, 1 + 700 / 60.0));
  log.AddBlock(9001, T(9001, 1), T(9001, 1 + 701 / 60.0));
  log.AddBlock(9002, T(9002, 1), T(9002, 1 + 30 * 1.0));  // beyond 12 hours: counted at 720
  TGraph g;
  FillLengthDistribution(log, g);
  EXPECT_EQ(g.PointCount, 720);
  EXPECT_EQ(g.XMax, 70);
  double total = 0;
  for (int i = 1; i <= 720; ++i) total += g.Y[std::size_t(i)];
  EXPECT_EQ(total, 3);
  EXPECT_EQ(g.LargestY(), 2);
  EXPECT_EQ(MailedSleepFileBase("John Smith", EncodeDate(2026, 12, 12)), "JohnSmith-12-Dec-2026.tim");
  // The copies left for the mail program go at the next opening; other files stay.
  TDatabase db;
  db.BasePath = home.File("Coll/Coll");
  fs::create_directories(home.File("Coll"));
  const std::string temp = db.TempFolder();
  for (const char* name : {"JohnSmith-01-Dec-2026.tim", "JohnSmith-01-Dec-2026.dat", "JohnSmith-01-Dec-2026.kno",
                           "other.tim", "JohnSmith-notes.txt"})
    WriteBytes(JoinPath(temp, name), "x");
  RemoveMailedSleepCopies(db, "John Smith");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(temp)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"other.tim", "JohnSmith-notes.txt"}));
}

}  // namespace

namespace {

// The attack run's sleep log: 200 short blocks on one day.
void PutCrowdedSleepDay(TSleepClass& log, std::int32_t d) {
  for (int i = 0; i < 200; ++i) {
    const float from = float(d + (0.5 + i * 0.1) / 24);
    log.Days[std::size_t(d - 1)].push_back(TTimeBlock{from, float(from + 0.02 / 24), 0xFF, 0xFF, {0, 0}});
  }
}

// Found by an attack run: such a day in sleep.tim threw out of the model at pages 1 and 3 and left the
// wait cursor on.
TEST_F(SleepWindowTest, ACrowdedDayInTheFileIsCutAtLoadAndThePagesWork) {
  TSleepClass crowded;
  crowded.EnsureDay(9838);
  crowded.FirstDay = 9838;
  PutCrowdedSleepDay(crowded, 9838);
  crowded.SaveToFile(SleepTimelinePath);
  SleepTimeline = std::make_unique<TSleepClass>();
  SleepTimeline->LoadFromFile(SleepTimelinePath);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(SleepTimeline->BlockCount(9838), 128);
  auto f = Open();
  for (int page : {1, 3, 0}) {
    EXPECT_NO_THROW(f->Pages->setCurrentIndex(page)) << page;
    QApplication::processEvents();
  }
  EXPECT_FALSE(TData.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(sink.Texts().size(), 1u);
  // A day that is full takes no block added by hand: the click is refused like any other.
  f->SetTopDay(9836);
  beeps = 0;
  Click(*f, At(*f, 9838, 21));
  Click(*f, At(*f, 9838, 22));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(SleepTimeline->BlockCount(9838), 128);
}

TEST_F(SleepWindowTest, TheWaitCursorGoesAlsoWhenTheModelFails) {
  auto f = Open();
  // Past the loader's bound only when put in memory: the day's sort refuses it.
  SleepTimeline->EnsureDay(9838);
  PutCrowdedSleepDay(*SleepTimeline, 9838);
  EXPECT_ANY_THROW(f->ComputeSleepModelNow());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

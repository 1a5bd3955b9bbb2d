#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QWidget>

#include "foundation/collection_services.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/ui/small_dialogs_interval.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/window_placement.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// Registers itself while it lives and clears the registration at its end, so there should be one
// at a time: destroying a second would unregister the first.
class PlacementShell : public IShellServices {
public:
  explicit PlacementShell(std::string file) : file_(std::move(file)) { SetShellServices(this); }
  ~PlacementShell() override { SetShellServices(nullptr); }
  std::string MainSettingsFileName() override { return file_; }
  std::string BrowserLayoutName() override { return "Browser Biology"; }

private:
  std::string file_;
};

class PlacementCollection : public ICollectionServices {
public:
  explicit PlacementCollection(std::string file) : file_(std::move(file)) { SetCollectionServices(this); }
  ~PlacementCollection() override { SetCollectionServices(nullptr); }
  bool Exists() override { return true; }
  std::string SettingsFileName() override { return file_; }
  int AccessLevel() override { return level; }
  // Tests change this directly: saving works at 2 and writes nothing at 0.
  int level = 2;

private:
  std::string file_;
};

// The screen size is global, so the destructor puts the old values back for the tests that follow.
class WindowPlacement : public ::testing::Test {
protected:
  WindowPlacement() : shell(dir.File("korvantis.ini")), collection(dir.File("coll.ini")) {
    ScreenWidth = 800;
    ScreenHeight = 600;
  }
  ~WindowPlacement() override {
    ScreenWidth = savedW;
    ScreenHeight = savedH;
  }
  // Returns "-" for a missing key, so a check can tell that nothing was written.
  std::string Read(const std::string& file, const std::string& key) {
    return TIniFile(dir.File(file)).ReadString("Window", key, "-");
  }
  void Store(const std::string& key, const std::string& value) {
    TIniFile(dir.File("coll.ini")).WriteString("Window", key, value);
  }

  // The order of the members matters. The old screen size is read before the constructor's body
  // overwrites it, and dir must exist before shell and collection, which are given paths in it.
  int savedW = ScreenWidth, savedH = ScreenHeight;
  TempDir dir;
  ScriptedSink sink;
  PlacementShell shell;
  PlacementCollection collection;
};

}  // namespace

TEST_F(WindowPlacement, StandardRectangles) {
  EXPECT_EQ(GetStandardWindowRect("Contents"), "[50,50,375,275]");
  EXPECT_EQ(GetStandardWindowRect("Browser Biology"), "[50,50,375,275]");
  // Half the screen, centred: 800 by 600 gives 400 by 300 at 200,150.
  EXPECT_EQ(GetStandardWindowRect("Priority"), "[200,150,400,300]");
  EXPECT_EQ(GetStandardWindowRect("default"), "[50,50,500,300]");
  EXPECT_EQ(GetStandardWindowRect("Element"), "center");
  ScreenWidth = 2001;
  ScreenHeight = 1500;
  // The capped size is centred again: (2001 - 800) / 2 gives 600, rounded down, and (1500 - 600) /
  // 2 gives 450.
  EXPECT_EQ(GetStandardWindowRect("Priority"), "[600,450,800,600]");  // 1000 and 750 capped
  std::int32_t l, t, w, h;
  // The default rectangle does not grow with the screen: it is the same here as at 800 by 600.
  GetDefaultWindowRect(l, t, w, h);
  EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{50, 50, 500, 300}));
  EXPECT_TRUE(IsProgramIniWindow("Timeline"));
  EXPECT_FALSE(IsProgramIniWindow("SearchUnicode"));
  EXPECT_TRUE(KeepsDesignPlacement("SearchUnicode"));
}

TEST_F(WindowPlacement, RestorePlans) {
  Store("Find", "[10,-40,100,5000]");
  Store("Find state", "2");
  TRestorePlan p = PlanRestore("Find", wsNormal);
  EXPECT_EQ(p.action, TRestorePlan::Apply);
  // The top of -40 is raised to 0, the width of 100 to the least allowed, 230, and the height of
  // 5000 is cut to the screen's 600.
  EXPECT_EQ(p.rect, (TWindowRect{10, 0, 230, 600}));
  EXPECT_EQ(p.state, wsMaximized);

  Store("Far", "[5000,5000,300,200]");
  // The size is kept and the corner pulled back until 50 pixels remain on the screen each way: 800
  // - 50 and 600 - 50.
  EXPECT_EQ(PlanRestore("Far", wsNormal).rect, (TWindowRect{750, 550, 300, 200}));
  // Nothing is stored for this name, so its standard entry, "center", decides.
  EXPECT_EQ(PlanRestore("Element", wsMinimized).action, TRestorePlan::Center);
  EXPECT_EQ(PlanRestore("SearchUnicode", wsNormal).action, TRestorePlan::Keep);
  const TRestorePlan contents = PlanRestore("Contents", wsNormal);
  EXPECT_EQ(contents.rect, (TWindowRect{50, 50, 375, 275}));
  Store("Broken", "[1,2]");
  // An entry that is present but malformed throws; it does not fall back to the standard
  // rectangle.
  EXPECT_THROW(PlanRestore("Broken", wsNormal), std::runtime_error);
}

TEST_F(WindowPlacement, SavingChoosesTheFileAndRespectsStateAndAccess) {
  SavePlacementEntries("Timeline", {1, 2, 300, 400}, wsNormal);
  EXPECT_EQ(Read("korvantis.ini", "Timeline"), "[1,2,300,400]");
  EXPECT_EQ(Read("coll.ini", "Timeline"), "-");

  SavePlacementEntries("Element", {1, 2, 300, 400}, wsNormal);
  // Saving while maximized must leave the rectangle alone, or the window would have no normal size
  // to go back to.
  SavePlacementEntries("Element", {0, 0, 800, 600}, wsMaximized);  // only the state
  EXPECT_EQ(Read("coll.ini", "Element"), "[1,2,300,400]");
  EXPECT_EQ(Read("coll.ini", "Element state"), "2");

  // Level 0 blocks saving in both files, the program's included, while reading goes on as before.
  collection.level = 0;
  SavePlacementEntries("Element", {9, 9, 300, 400}, wsNormal);
  SavePlacementEntries("Timeline", {9, 9, 300, 400}, wsNormal);
  EXPECT_EQ(Read("coll.ini", "Element"), "[1,2,300,400]");
  EXPECT_EQ(Read("korvantis.ini", "Timeline"), "[1,2,300,400]");
  EXPECT_EQ(PlanRestore("Element", wsNormal).rect, (TWindowRect{1, 2, 300, 400}));  // restoring still works
}

TEST_F(WindowPlacement, FormsRestoreAndSave) {
  Store("Tasks", "[20,30,400,250]");
  QWidget form;
  form.resize(500, 500);
  // The two flags say whether the stored width and height are used: here the height becomes 250
  // and the width stays 500.
  RestoreFormBounds(&form, "Tasks", false, true);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.width(), 500);  // width kept as asked
  EXPECT_EQ(form.height(), 250);
  EXPECT_EQ(form.pos(), QPoint(20, 30));

  RestoreFormPlacement(&form, "Tasks");
  EXPECT_EQ(form.size(), QSize(400, 250));
  form.move(40, 50);
  SaveFormPlacement(&form, "Tasks");
  EXPECT_EQ(Read("coll.ini", "Tasks"), "[40,50,400,250]");
  EXPECT_EQ(Read("coll.ini", "Tasks state"), "0");

  QWidget plain;
  plain.resize(200, 100);
  RestoreFormPlacement(&plain, "No Such Window");
  // The form of 200 by 100 sits in the middle of 800 by 600: (800 - 200) / 2 and (600 - 100) / 2.
  EXPECT_EQ(plain.pos(), QPoint(300, 250));  // centred
  EXPECT_TRUE(sink.shown.empty());

  Store("Broken", "[x]");
  // The malformed entry that makes PlanRestore throw becomes a message here, and the form does not
  // move.
  RestoreFormPlacement(&plain, "Broken");
  EXPECT_EQ(sink.Last().rfind("Error restoring window\r\n", 0), 0u);
  EXPECT_EQ(plain.pos(), QPoint(300, 250));  // left where it was
}

// Placements are saved from close, hide and activation handlers: a refused write throws nothing out of
// them, the first refusal in the collection is told once, and with the collection's writes stopped no
// later save writes or says anything, even when space has come back.
TEST_F(WindowPlacement, ARefusedSaveThrowsNothingAndIsToldOnce) {
  // The write fault and the guard outlast the test, so a destructor lifts them, even when an
  // ASSERT returns early.
  struct TGateReset {
    ~TGateReset() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } reset;
  // Written before the fault is armed, so that there is an entry that must survive the refused
  // saves.
  SavePlacementEntries("Element", {1, 2, 300, 400}, wsNormal);
  GuardWrites({dir.str() + "/"});
  TWriteFault full;
  full.pathPart = dir.str();
  ArmWriteFault(full);
  QWidget form;
  form.resize(320, 240);
  form.move(30, 40);
  // The first save is refused and stops further writing, and the second meets that stop. Before
  // the third the fault is gone, so just the stop can keep the old Element entry in place.
  for (const char* name : {"Element", "Tasks", "Element"}) {
    EXPECT_NO_THROW(SaveFormPlacement(&form, name)) << name;
    if (std::string(name) == "Tasks") DisarmWriteFault();  // space comes back
  }
  DisarmWriteFault();
  // The one message names the refusal and says that writing stopped.
  const std::vector<std::string> texts = sink.Texts();
  // An ASSERT, because the checks below read texts[0].
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("Error saving window placement: Element\r\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("No space left on device"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find(kWritesStoppedLine), std::string::npos) << texts[0];
  EXPECT_EQ(Read("coll.ini", "Element"), "[1,2,300,400]");
  EXPECT_EQ(Read("coll.ini", "Tasks"), "-");
}

// A stored place past the screen's edges (from a larger screen, or a size larger than this one) and a
// form placed directly both end inside the available area, as large as fits.
TEST_F(WindowPlacement, FormsArePlacedInsideTheScreen) {
  QWidget probe;
  const QRect area = AvailableArea(&probe);
  ASSERT_FALSE(area.isEmpty());
  // In order: a size larger than the area starting near its lower right corner, a form reaching
  // past the right edge, one wholly beyond the upper left corner, and one inside that must not
  // move.
  const QRect cases[] = {
      QRect(area.right() - 100, area.bottom() - 100, area.width() * 5 / 4, area.height() * 9 / 8),
      QRect(area.left() + area.width() / 2, area.top() + area.height() / 2, area.width() / 2 + 40, 200),
      QRect(area.left() - 300, area.top() - 200, 300, 200),
      QRect(area.left() + 10, area.top() + 10, 200, 150),
  };
  for (const auto& c : cases) {
    const std::string name = "[" + std::to_string(c.left()) + "," + std::to_string(c.top()) + "," +
                             std::to_string(c.width()) + "," + std::to_string(c.height()) + "]";
    // Each round overwrites the same entry, so the restored form and the directly placed one get
    // the same rectangle.
    Store("Registry", name);
    // Before any window is shown the frame is unknown: the form is inside the screen all the same.
    QWidget unframed;
    SetFormBounds(&unframed, c.left(), c.top(), c.width(), c.height());
    EXPECT_TRUE(area.contains(unframed.geometry())) << name << " unframed";
    QWidget restored;
    RestoreFormPlacement(&restored, "Registry");
    QWidget placed;
    SetFormBounds(&placed, c.left(), c.top(), c.width(), c.height());
    placed.show();
    for (QWidget* form : {&restored, &placed}) {
      const QRect frame = form->frameGeometry();
      // What the title bar and borders add to the form. The last check adds it to the wanted size,
      // so a place has to be kept just when the window fits there with its frame.
      const QSize border = frame.size() - form->geometry().size();
      EXPECT_TRUE(area.contains(frame)) << name << " gave " << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height();
      // A place inside the screen is kept where it was.
      if (area.contains(QRect(c.topLeft(), c.size() + border))) { EXPECT_EQ(frame.topLeft(), c.topLeft()) << name; }
    }
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(WindowPlacement, StayOnTopIsSwitchedOffProgramWide) {
  // The switch starts on, and while it is on a request to stay on top sets no flag. The test turns
  // it on again at the end, as it is shared by the whole program.
  ASSERT_TRUE(StayOnTopDisabled);
  QWidget form;
  SetStayOnTop(&form, true);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  StayOnTopDisabled = false;
  SetStayOnTop(&form, true);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  SetStayOnTop(&form, false);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  StayOnTopDisabled = true;
}

// A small dialog opens wide enough for its whole title; a dialog of fixed width keeps its width.
TEST(DialogTitles, ADialogOpensAtLeastAsWideAsItsTitle) {
  // Must come before the dialogs are shown, since it changes how they open.
  KeepDialogTitlesWhole();
  QDialog small;
  small.setWindowTitle("Select the reference label for the marked text");
  small.resize(120, 80);
  small.show();
  // The pending events are run first, so that the width is measured after the dialog has finished
  // opening.
  QApplication::processEvents();
  EXPECT_GE(small.width(), TitleWidth(&small));
  // The question for a name, whose layout sizes it.
  QInputDialog name;
  name.setWindowTitle("New registry member name");
  name.setLabelText("Unique name:");
  name.show();
  QApplication::processEvents();
  EXPECT_GE(name.width(), TitleWidth(&name));
  // The schedule dialog, which gives itself its title as it shows.
  TGetIntervalDlg interval;
  // The limits are set before show, because the title is built from them: 1 and 10000 give
  // "Interval [1..10000]".
  interval.Interval = 3;
  interval.MinInterval = 1;
  interval.MaxInterval = 10000;
  interval.show();
  QApplication::processEvents();
  EXPECT_EQ(interval.windowTitle(), "Interval [1..10000]");
  EXPECT_GE(interval.width(), TitleWidth(&interval));
  QDialog fixed;
  fixed.setWindowTitle("Select the reference label for the marked text");
  // A fixed size makes the least and greatest width both 120, so there is no room to widen and the
  // title may be cut.
  fixed.setFixedSize(120, 80);
  fixed.show();
  QApplication::processEvents();
  EXPECT_EQ(fixed.width(), 120);
}

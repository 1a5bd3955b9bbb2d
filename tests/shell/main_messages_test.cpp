// The main window's posted messages and what runs after a collection opened: the start-up tip, a script's
// level command, the day's postponing, the alarm's return to the element window, and the second contents
// window at a level change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/script_interpreter.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "foundation/file_utils.h"
#include "main_window_fixture.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/posted_messages.h"
#include "shell/main_settings.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/main_timers.h"
#include "shell/ui/tips_dialog.h"

namespace fs = std::filesystem;

namespace {

class MainMessagesTest : public ProgramStartTest {
 protected:
  void TearDown() override {
    QODDialogHook = nullptr;
    ProgramStartTest::TearDown();
  }
  void WriteTips() {
    fs::create_directories(fs::path(TipsFilePath()).parent_path());
    std::ofstream(TipsFilePath(), std::ios::binary) << "Q: Capital of France?\r\nA: Paris\r\n";
  }
};

// The tip of a start comes once the first collection has opened and shows its first element. With tips
// turned off no tip comes at start, while a script's tips command still shows one.
TEST_F(MainMessagesTest, TheStartUpTipComesOnceTheFirstElementIsShown) {
  WriteTips();
  std::vector<std::int32_t> shownAtTip;
  QODDialogHook = [&](TQODDlg&) { shownAtTip.push_back(ElWind ? ElWind->ElementNo() : -1); };
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  ASSERT_EQ(shownAtTip.size(), 1u);
  EXPECT_GT(shownAtTip[0], 0) << "the tip came before the first element";
  EXPECT_EQ(shownAtTip[0], ElWind->ElementNo());

  main.reset();
  Drain();
  TIniFile(MainSettingsFileName()).WriteBool("System", "Show tips", false);
  shownAtTip.clear();
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_TRUE(shownAtTip.empty());
  TElWindScripts::Of(*ElWind).Interpreter().ExecuteScriptCommand("TIPS");
  Drain();
  EXPECT_EQ(shownAtTip.size(), 1u);
}

// A script's level command is a message: the script goes on first, then the level changes.
TEST_F(MainMessagesTest, AScriptsLevelCommandChangesTheLevelWhenItsMessageComes) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(1);
  Drain();
  TElWindScripts::Of(*ElWind).Interpreter().ExecuteScriptCommand("LEVEL Professional");
  EXPECT_EQ(m.UserLevel(), 1);
  Drain();
  EXPECT_EQ(m.UserLevel(), 3);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

// The day's postponing runs after the first element is shown, not before.
TEST_F(MainMessagesTest, TheDaysPostponingComesAfterTheFirstElement) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  CollectionSettings.AutoPostpone = true;
  TheCollection().LastAutoPostpone = 5;
  ElWind->DeactivateElement();
  ElWind->FreeElement();
  std::vector<int> postponedAtShow;
  const auto shown = ElWind->OnShowElementData;
  ElWind->OnShowElementData = [&](std::int32_t element) {
    postponedAtShow.push_back(TheCollection().LastAutoPostpone);
    if (shown) shown(element);
  };
  PostPrivateMessage(&m, TPrivateMessage::MainCollectionOpened);
  Drain();
  ElWind->OnShowElementData = shown;
  ASSERT_FALSE(postponedAtShow.empty());
  EXPECT_EQ(postponedAtShow.front(), 5);
  EXPECT_EQ(int(TheCollection().LastAutoPostpone), int(TheCollection().Today()));
  EXPECT_NE(ElWind->ElementNo(), 0);
}

class TSilentPlayer : public IAlarmPlayer {
 public:
  void PlayRepeating(const std::string&) override { playing = true; }
  void Stop() override { playing = false; }
  bool Playing() const override { return playing; }
  bool playing = false;
};

// The ringing alarm gives the element window, the window in use, back its default focus.
TEST_F(MainMessagesTest, TheAlarmGivesTheElementWindowItsDefaultFocusBack) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  ASSERT_TRUE(ElementWindowInFront());
  ElWind->SetDefaultFocus();
  QWidget* byDefault = ElWind->focusWidget();
  ASSERT_NE(byDefault, nullptr);
  ASSERT_NE(byDefault, ElWind->SearchButton);
  ElWind->SearchButton->setFocus();
  ASSERT_EQ(ElWind->focusWidget(), ElWind->SearchButton);
  m.Timers().SetPlayer(std::make_unique<TSilentPlayer>());
  m.Timers().RingAlarm();
  ASSERT_NE(m.Timers().AlarmDialog(), nullptr) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(ElWind->focusWidget(), byDefault);
  m.Timers().PostCancelAlarm();
  Drain();
}

// Refuses to close while armed.
class TRefuseClose : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Close) return false;
    e->ignore();
    return true;
  }
};

// A level change closes the second contents window; one that refuses to close is reported, and the level
// changes all the same.
TEST_F(MainMessagesTest, ALevelChangeClosesTheSecondContentsWindow) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(3);
  m.OpenContents(false);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  contents->SplitWithContents();
  ASSERT_NE(SecondContents(), nullptr);
  TRefuseClose refuse;
  SecondContents()->installEventFilter(&refuse);
  sink.Clear();
  m.SetLevel(2);
  EXPECT_EQ(m.UserLevel(), 2);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot close Contents mirror"});
  if (SecondContents()) SecondContents()->removeEventFilter(&refuse);
  Drain();

  m.SetLevel(3);
  contents->SplitWithContents();
  ASSERT_NE(SecondContents(), nullptr);
  sink.Clear();
  m.SetLevel(2);
  Drain();
  EXPECT_EQ(SecondContents(), nullptr);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

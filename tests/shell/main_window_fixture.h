#pragma once
// The whole program on its sample collection: the main window and its start-up forms, started as a
// first start does, with the posted messages handled.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "foundation/file_utils.h"
#include "platform/clock.h"
#include "shell/ui/kr_main.h"
#include "shell_fixture.h"
#include "support/eventually.h"

inline void Drain() { DrainPostedEvents(); }

// The program's date and time as a test sets it: a fixed moment (`at`), else the system's time moved on by
// `seconds`. The ticks stay the system's, so the program's timers run as usual.
class TShellTestClock : public IClock {
 public:
  TDateTime Now() override { return (at != 0 ? at : system->Now()) + seconds / 86400.0; }
  std::uint64_t TickMs() override { return system->TickMs(); }
  IClock* system = &Clock();
  TDateTime at = 0;
  int seconds = 0;
};

// Puts the element window, shown normal, at the rectangle; the rectangle it took.
inline QRect PlaceElementWindow(int x, int y, int width, int height) {
  ElWind->showNormal();
  ElWind->setGeometry(x, y, width, height);
  Drain();
  return ElWind->geometry();
}

// The element window shown, in front and holding the keyboard; false when it did not come to the front.
inline bool ElementWindowInFront() {
  ElWind->showNormal();
  ElWind->raise();
  ElWind->activateWindow();
  if (!Eventually([] { return ElWind->isActiveWindow(); })) return false;
  // Windows shown meanwhile settle first: the keys go to the element window in front.
  Drain();
  ElWind->activateWindow();
  return Eventually([] { return ElWind->isActiveWindow() && QGuiApplication::focusWindow() == ElWind->windowHandle(); });
}

// The element window shows the collection's first item that is not deleted; that item (0: none).
inline std::int32_t ShowFirstItem() {
  std::int32_t element = 0;
  for (std::int32_t e = 1; e <= TheCollection().ElementCount() && element == 0; ++e)
    if (TheCollection().IsItem(e) && !TheCollection().IsDeleted(e)) element = e;
  if (element != 0) ElWind->GoToElement(element);
  Drain();
  return element;
}

// A program folder without a tips file starts with the tips off; otherwise every start would say "No
// more questions". A test that writes tips first keeps them on.
inline void TipsOffWithoutTipsFile(TKRMain& main) {
  std::error_code ec;
  if (!std::filesystem::exists(TipsFilePath(), ec)) main.Settings.ShowTips = false;
}

// Starts learning and goes on until the element window shows an item; that element.
inline std::int32_t LearnUntilAnItemIsShown(TKRMain& main) {
  main.MILearnClick();
  Drain();
  for (int guard = 0; guard < 5 && !TheCollection().IsItem(ElWind->ElementNo()); ++guard) {
    ElWind->NextRepetitionClick();
    Drain();
  }
  return ElWind->ElementNo();
}

class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetSystemUi(&systemUi);
    main = std::make_unique<TKRMain>();
    main->ExitProcess = [](int) {};
    TipsOffWithoutTipsFile(*main);
    main->CreateStartUpForms();
    main->StartUp({});
    Drain();
    ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  }
  void TearDown() override {
    main.reset();
    Drain();
    SetSystemUi(nullptr);
    ShellTest::TearDown();
  }

  TRecordingSystemUi systemUi;
  std::unique_ptr<TKRMain> main;
};

// The program started by the test itself, with the arguments and single-instance lock it chooses; the
// exit codes it asks for are recorded instead of ending the test.
class ProgramStartTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetSystemUi(&systemUi);
  }
  void TearDown() override {
    main.reset();
    Drain();
    SetSystemUi(nullptr);
    ShellTest::TearDown();
  }
  TKRMain& Start(const std::vector<std::string>& args, TSingleInstance* instance = nullptr) {
    main = std::make_unique<TKRMain>(instance);
    main->ExitProcess = [this](int code) { exits.push_back(code); };
    TipsOffWithoutTipsFile(*main);
    main->CreateStartUpForms();
    main->StartUp(args);
    Drain();
    return *main;
  }

  TRecordingSystemUi systemUi;
  std::unique_ptr<TKRMain> main;
  std::vector<int> exits;
};

#pragma once
// The whole program on its sample collection: the main window and its start-up forms, started as a
// first start does, with the posted messages handled.
#include <QCoreApplication>
#include <memory>

#include "collection/database.h"
#include "shell/ui/kr_main.h"
#include "shell_fixture.h"

inline void Drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetSystemUi(&systemUi);
    main = std::make_unique<TKRMain>();
    main->ExitProcess = [](int) {};
    main->CreateStartUpForms();
    main->StartUp({});
    Drain();
    ASSERT_TRUE(Database->IsOpen) << ::testing::PrintToString(sink.Texts());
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

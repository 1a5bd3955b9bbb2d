// The element window's scheduling and deleting commands as the leech manager and the menus reach them
// in the running program: Reschedule asks for the days and schedules, Delete asks and deletes.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "collection/database.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "shell/ui/kr_main.h"
#include "shell_fixture.h"

namespace {

void Drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class LeechCommandsTest : public ShellTest {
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
    topic = Database->FirstChild(1);
    first = Database->FirstChild(topic);
    second = Database->NextSibling(first);
    ASSERT_NE(second, 0);
    ElWind->GoToElement(first);
    sink.Clear();
  }
  void TearDown() override {
    main.reset();
    Drain();
    SetSystemUi(nullptr);
    ShellTest::TearDown();
  }
  // Opens the leech manager as the element window does and clicks the button once it is up.
  void ClickInLeechManager(const char* button) {
    bool clicked = false;
    QTimer::singleShot(0, [button, &clicked] {
      QWidget* dialog = QApplication::activeModalWidget();
      QPushButton* b = dialog ? dialog->findChild<QPushButton*>(button) : nullptr;
      if (b && b->isEnabled()) {
        clicked = true;
        b->click();
      } else if (dialog) {
        dialog->close();
      }
    });
    ASSERT_TRUE(ElWind->OnLeechManager);
    ElWind->OnLeechManager();
    EXPECT_TRUE(clicked) << button;
    Drain();
  }
  std::int32_t NextDay(std::int32_t e) {
    TElementInfo r;
    Database->ReadElementInfo(e, r);
    return r.LastRepetition + r.Interval;
  }

  TRecordingSystemUi systemUi;
  std::unique_ptr<TKRMain> main;
  std::int32_t topic = 0, first = 0, second = 0;
};

TEST_F(LeechCommandsTest, RescheduleAsksForTheDaysAndSchedulesTheShownElement) {
  sink.AnswerInterval(12);
  ClickInLeechManager("Reschedule");
  EXPECT_EQ(Database->GetStatus(first), ElementStatus::Memorized);
  EXPECT_EQ(NextDay(first), Database->Today() + 12);

  // Ctrl+J in the element window does the same; Cancel leaves the element as it was.
  QAction* jump = ElWind->findChild<QAction*>("MIJumpInterval");
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
  ElWind->GoToElement(first);
  sink.CancelInterval();
  jump->trigger();
  EXPECT_EQ(NextDay(first), Database->Today() + 12);
  sink.AnswerInterval(3);
  jump->trigger();
  EXPECT_EQ(NextDay(first), Database->Today() + 3);
}

TEST_F(LeechCommandsTest, DeleteAsksAndTheWindowMovesOnToTheSuccessor) {
  sink.Answer(mrNo);
  ClickInLeechManager("Delete");
  EXPECT_FALSE(Database->IsDeleted(first)) << "No keeps the element";
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Question).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question)[0].rfind("Delete element?\r\n", 0), 0u);

  sink.Answer(mrYes);
  ClickInLeechManager("Delete");
  EXPECT_TRUE(Database->IsDeleted(first));
  EXPECT_EQ(Database->FirstChild(topic), second);
  EXPECT_EQ(ElWind->ElementNo(), second);

  // The root is never deleted.
  ElWind->GoToElement(1);
  sink.Clear();
  ElWind->DeleteCurrentElement();
  EXPECT_EQ(sink.Last(), "Cannot delete the root element");
}

}  // namespace

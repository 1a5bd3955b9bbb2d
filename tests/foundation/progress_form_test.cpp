#include "foundation/ui/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QWindow>
#include <array>
#include <vector>

#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "foundation/ui/system_ui.h"
#include "platform/posted_messages.h"
#include "progress_test_support.h"
#include "support/main_window_font.h"
#include "support/scripted_sink.h"

namespace {

// The form of the box started last.
TProgressForm* FormOf(const std::string& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<TProgressForm*>(w); form && form->isVisible() && form->windowTitle() == QString::fromStdString(caption))
      return form;
  return nullptr;
}

class ProgressFormTest : public ::testing::Test {
protected:
  void SetUp() override { SetProgressViewFactory(&CreateProgressForm); }
  void TearDown() override { SetProgressViewFactory(nullptr); }
  ScriptedSink sink;
  FakeClock clock;
};

TEST_F(ProgressFormTest, EscapeOnTheBoxCancels) {
  TProgressBox box;
  box.Start("Escape", 10);
  TProgressForm* form = FormOf("Escape");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form->isModal());
  EXPECT_FALSE(box.Break());
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(box.Break());
  EXPECT_TRUE(form->isVisible());  // the box stays until the run finishes
  box.Finish();
  EXPECT_EQ(FormOf("Escape"), nullptr);
}

// A message during a run opens above the stay-on-top box, as that box's own window, also when another
// window was the active one; the same for a question.
TEST_F(ProgressFormTest, AMessageDuringTheRunOpensAboveTheBox) {
  TMsgDialogSink dialogs;
  SetMessageSink(&dialogs);
  QWidget started;  // the window the run started from
  started.show();
  started.activateWindow();
  TProgressBox box;
  box.Start("Long run", 10);
  TProgressForm* form = FormOf("Long run");
  ASSERT_NE(form, nullptr);
  std::vector<QWidget*> owners;
  const auto answer = [&] {
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_NE(shown, nullptr);
    owners.push_back(shown->parentWidget());
    shown->close();
  };
  QTimer::singleShot(0, answer);
  ShowInformation("Nothing to sort");
  QTimer::singleShot(0, answer);
  AskYesNo("Continue?");
  box.Finish();
  SetMessageSink(&sink);
  EXPECT_EQ(owners, (std::vector<QWidget*>{form, form}));
}

// The program's own posted messages wait while a run polls for Cancel: no window acts on one in the
// middle of the run; they arrive afterwards, in their order and with their values.
TEST_F(ProgressFormTest, PostedMessagesWaitUntilTheRunIsOver) {
  struct Receiver : QObject {
    std::vector<std::array<std::intptr_t, 3>> got;
    bool event(QEvent* e) override {
      if (!TPostedMessageEvent::IsPrivate(e)) return QObject::event(e);
      const auto* m = static_cast<const TPostedMessageEvent*>(e);
      got.push_back({m->number, m->wParam, m->lParam});
      return true;
    }
  } receiver;
  TProgressBox box;
  box.Start("Messages", 10);
  PostPrivateMessage(&receiver, 7, 1, 2);
  PostPrivateMessage(&receiver, 9);
  EXPECT_FALSE(box.Break());
  EXPECT_FALSE(box.Break());
  EXPECT_TRUE(receiver.got.empty());
  box.Finish();
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.got, (std::vector<std::array<std::intptr_t, 3>>{{7, 1, 2}, {9, 0, 0}}));
}

TEST_F(ProgressFormTest, ClickOnCancelCancels) {
  TProgressBox box;
  box.Start("Click", 10);
  TProgressForm* form = FormOf("Click");
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(box.Break());
  QTest::mouseClick(form->Cancel, Qt::LeftButton);
  EXPECT_TRUE(box.Break());
  box.Finish();
}

// A stage without Cancel: the polls leave the button off (a click cannot reach it), Esc still stops the
// run, and letting go gives the button back at the next poll.
TEST_F(ProgressFormTest, CancelKeptDisabledThroughThePolls) {
  TProgressBox box;
  box.Start("No cancel", 10);
  TProgressForm* form = FormOf("No cancel");
  ASSERT_NE(form, nullptr);
  box.KeepCancelDisabled(true);
  EXPECT_FALSE(form->Cancel->isEnabled());
  EXPECT_FALSE(box.Break());
  EXPECT_FALSE(form->Cancel->isEnabled());
  QTest::mouseClick(form->Cancel, Qt::LeftButton);
  EXPECT_FALSE(box.Break());
  box.KeepCancelDisabled(false);
  EXPECT_FALSE(box.Break());
  EXPECT_TRUE(form->Cancel->isEnabled());
  box.KeepCancelDisabled(true);
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(box.Break());
  box.Finish();
}

TEST_F(ProgressFormTest, WaitingInputIsDiscardedAndEscapeOrCancelDetected) {
  QLineEdit other;
  other.show();
  TProgressBox box;
  box.Start("Queue", 10);
  TProgressForm* form = FormOf("Queue");
  ASSERT_NE(form, nullptr);

  // Keys typed during the run never reach another window.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  EXPECT_FALSE(box.Break());
  EXPECT_TRUE(other.text().isEmpty());

  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y"));
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(box.Break());
  EXPECT_TRUE(other.text().isEmpty());
  box.Finish();

  TProgressBox second;
  second.Start("Mouse", 10);
  TProgressForm* form2 = FormOf("Mouse");
  ASSERT_NE(form2, nullptr);
  const QPointF inside(5, 5);
  QCoreApplication::postEvent(form2->Cancel, new QMouseEvent(QEvent::MouseButtonPress, inside, form2->Cancel->mapToGlobal(inside),
                                                             Qt::RightButton, Qt::RightButton, Qt::NoModifier));
  EXPECT_FALSE(second.Break());  // only the left button cancels
  QCoreApplication::postEvent(form2->Cancel, new QMouseEvent(QEvent::MouseButtonPress, inside, form2->Cancel->mapToGlobal(inside),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  EXPECT_TRUE(second.Break());
  second.Finish();
}

TEST_F(ProgressFormTest, ClosingTheWindowAsksToStop) {
  TProgressBox box;
  box.Start("Close", 10);
  TProgressForm* form = FormOf("Close");
  ASSERT_NE(form, nullptr);
  form->close();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(box.Break());
  box.Finish();
}

TEST_F(ProgressFormTest, LabelsFollowTheBox) {
  TProgressBox box;
  box.Start("Labels", 0);
  TProgressForm* form = FormOf("Labels");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Total->text(), "Searching");
  EXPECT_EQ(form->PaintBox1->Fraction(), 0.0);
  EXPECT_EQ(form->ReportLabel->text(), "Labels");
  EXPECT_EQ(form->TimePassed->text(), "00:00:00");
  box.SetTotal(40);
  clock.AdvanceSeconds(10);
  box.ShowDone(10);
  EXPECT_EQ(form->Total->text(), "40");
  EXPECT_EQ(form->Passed->text(), "10");
  EXPECT_EQ(form->ToDo->text(), "      30");
  EXPECT_EQ(form->TimeExpected->text(), "00:00:40");
  EXPECT_EQ(form->TimeLeft->text(), "00:00:30");
  EXPECT_EQ(form->PaintBox1->Fraction(), 0.25);
  EXPECT_FALSE(form->Memory->text().isEmpty());
  box.LogMessage("Bad\r\nthing", true);
  EXPECT_EQ(form->ReportLabel->text(), " Bad|thing");
  EXPECT_EQ(form->CountValue->text(), "1");
  box.ShowCount("Moved:", 4);
  EXPECT_EQ(form->CountLabel->text(), "Moved:");
  EXPECT_EQ(form->CountValue->text(), "4");
  form->PaintBox1->repaint();  // paints without failing at any fraction
  box.Finish();
}

TEST_F(ProgressFormTest, TheBoxSpeaksInTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  TProgressBox box;
  box.Start("Font", 3);
  TProgressForm* form = FormOf("Font");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->font().pointSize(), mainWindow.font.pointSize());
  EXPECT_EQ(form->ReportLabel->font().pointSize(), mainWindow.font.pointSize());
  box.Finish();
}

TEST_F(ProgressFormTest, EachFurtherBoxOpensOffsetFromThePrevious) {
  ScreenWidth = 1200;
  ScreenHeight = 900;
  // Each box is placed by the number of boxes alive when it shows.
  TProgressBox a;
  a.Start("A", 1);
  TProgressBox b;
  b.Start("B", 1);
  TProgressBox c;
  c.Start("C", 1);
  TProgressForm* fa = FormOf("A");
  TProgressForm* fb = FormOf("B");
  TProgressForm* fc = FormOf("C");
  ASSERT_TRUE(fa && fb && fc);
  EXPECT_EQ(fb->x() - fa->x(), 15);
  EXPECT_EQ(fb->y() - fa->y(), 83);
  EXPECT_EQ(fc->x() - fb->x(), 15);
  EXPECT_EQ(fc->y() - fb->y(), 83);
  int left = 0, top = 0;
  ProgressBoxPosition(3, fc->width(), fc->height(), left, top);
  EXPECT_EQ(fc->pos(), QPoint(left, top));
  c.Finish();
  b.Finish();
  a.Finish();
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

TEST(EscapePressedTest, FindsEscapeAmongWaitingKeys) {
  TQtSystemUi ui;
  SetSystemUi(&ui);
  QLineEdit edit;
  edit.show();
  EXPECT_FALSE(EscapePressed());  // nothing waiting
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_FALSE(EscapePressed());
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(EscapePressed());
  EXPECT_TRUE(edit.text().isEmpty());

  // A timer firing inside the poll sees a run going (the program's timers then leave their work for
  // later); outside the poll there is none.
  bool runSeen = false, fired = false;
  QTimer::singleShot(0, [&] { fired = true, runSeen = ProgressRunGoing(); });
  for (int polls = 0; !fired && polls < 1000; ++polls) EscapePressed();
  EXPECT_TRUE(fired);
  EXPECT_TRUE(runSeen);
  EXPECT_FALSE(ProgressRunGoing());
  SetSystemUi(nullptr);
}

// A long run polls for Escape: the keys before the Escape are used up, while a click made meanwhile and
// the keys typed after the Escape reach their windows once the run is over.
TEST(EscapePressedTest, KeepsClicksAndTheKeysAfterTheEscape) {
  TQtSystemUi ui;
  SetSystemUi(&ui);
  QWidget window;
  QLineEdit edit(&window);
  QPushButton button("Go", &window);
  button.move(0, 40);
  window.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
  const auto key = [&edit](Qt::Key k, const char* text) {
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, text));
  };
  const auto mouse = [&button](QEvent::Type type) {
    const QPointF at(5, 5);
    QCoreApplication::postEvent(&button, new QMouseEvent(type, at, button.mapToGlobal(at), Qt::LeftButton,
                                                         type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                          : Qt::NoButton,
                                                         Qt::NoModifier));
  };
  // Nothing but a click waiting: no Escape, and the click stays.
  mouse(QEvent::MouseButtonPress);
  mouse(QEvent::MouseButtonRelease);
  EXPECT_FALSE(EscapePressed());
  EXPECT_EQ(clicks, 0);  // not inside the poll
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);

  key(Qt::Key_A, "a");
  mouse(QEvent::MouseButtonPress);
  mouse(QEvent::MouseButtonRelease);
  key(Qt::Key_Escape, "");
  key(Qt::Key_B, "b");
  key(Qt::Key_C, "c");
  int polls = 0;
  while (!EscapePressed() && ++polls < 100) {
  }
  EXPECT_LT(polls, 100);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(edit.text().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(edit.text(), "bc");
  SetSystemUi(nullptr);
}

}  // namespace

namespace {
// What the screen shows of the bar follows the count: 31 of 44 done fills seven tenths of it (a spell check
// showed "Done 31" beside a bar still at 0%).
TEST_F(ProgressFormTest, TheBarOnScreenFollowsTheCount) {
  TProgressBox box;
  box.Start("Bar", 44);
  TProgressForm* form = FormOf("Bar");
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();
  box.ShowDoneNow(31);
  QApplication::processEvents();
  ASSERT_EQ(form->Passed->text(), "31");
  const QImage shot = form->windowHandle()->screen()->grabWindow(form->winId()).toImage();
  TProgressPaintBox* bar = form->PaintBox1;
  const auto shown = [&](int x) { return shot.pixelColor(bar->mapTo(form, QPoint(x, bar->height() / 2))).name(); };
  const QPalette& colours = bar->palette();
  EXPECT_EQ(shown(3), colours.color(QPalette::Dark).name()) << "the done part";
  EXPECT_EQ(shown(bar->width() * 6 / 10), colours.color(QPalette::Dark).name()) << "the done part";
  EXPECT_EQ(shown(bar->width() - 3), colours.color(QPalette::Base).name()) << "the part to do";
  box.Finish();
}
}  // namespace

// Menu items made available, font sizes fitted to a width, and the message pump that holds back input.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/ui/system_ui.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/posted_messages.h"
#include "support/scripted_sink.h"

namespace {

TEST(UiHelpers, MenuItemAvailableSetsEnabledAndVisibleTogether) {
  QAction item("x");
  SetMenuItemAvailable(&item, false);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_FALSE(item.isVisible());
  SetMenuItemAvailable(&item, true);
  EXPECT_TRUE(item.isEnabled());
  EXPECT_TRUE(item.isVisible());
}

// The system report names the page engine by the version its identity gives, not "0.0".
TEST(UiHelpers, ThePageEnginesIdentityGivesItsVersion) {
  TQtSystemUi ui;
  ISystemUi& previous = SystemUi();
  SetSystemUi(&ui);
  TBrowserData data;
  ReadBrowserData(data);
  // The previous object goes back before the checks, as ui lives on this function's stack.
  SetSystemUi(&previous);
  EXPECT_NE(data.UserAgent.find("Chrome/"), std::string::npos) << data.UserAgent;
  EXPECT_GT(BrowserVersionOf(data.AppVersion), 4.0) << data.AppVersion;
  EXPECT_FALSE(data.UserLanguage.empty());
}

// Fixes the application font at 12 points, so the expected sizes do not depend on the machine's
// settings. The font is shared by the whole process, hence the restore in TearDown.
class FitFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = QApplication::font();
    QFont f = saved;
    f.setPointSize(12);
    QApplication::setFont(f);
  }
  void TearDown() override { QApplication::setFont(saved); }
  // Measures with the font in use, so the tests hold no pixel widths that would suit one font
  // alone.
  static int Width(const std::string& text, int size) {
    QFont f = QApplication::font();
    f.setPointSize(size);
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
  }
  QFont saved;
};

TEST_F(FitFontTest, LargestSizeThatFitsDownToSix) {
  const std::string text = "Outstanding: 1234/5678";
  // The text's width plus 4 pixels must be enough for a size to count as fitting.
  EXPECT_EQ(FitFontSize(text, Width(text, 12) + 4), 12) << "fits at the main window's size";
  // A width between the sizes 9 and 10 gives 9.
  const int width = Width(text, 9) + 4;
  // If 9 and 10 points measured the same here, 10 would fit as well and the next check would mean
  // nothing.
  ASSERT_LT(width, Width(text, 10) + 4);
  EXPECT_EQ(FitFontSize(text, width), 9);
  EXPECT_EQ(FitFontSize(text, 5), 6) << "even 7 does not fit";

  QLabel panel(QString::fromStdString(text));
  panel.resize(width, 20);
  FitPanelFont(&panel);
  EXPECT_EQ(panel.font().pointSize(), 9);
}

// The start is the main window's own font (the interface font), not the application's.
TEST_F(FitFontTest, StartsFromTheMainWindowsOwnFont) {
  QWidget main;
  main.setObjectName("KRMain");
  QFont f = QApplication::font();
  // 20 is above the application's 12, so a result of 20 can come just from this window's font.
  f.setPointSize(20);
  main.setFont(f);
  const std::string text = "Outstanding: 1234/5678";
  EXPECT_EQ(FitFontSize(text, Width(text, 20) + 4), 20);
  EXPECT_EQ(FitFontSize(text, Width(text, 9) + 4), 9);
}

class TElementShell : public IShellServices {
 public:
  std::int32_t ShownElement() override { return shown; }
  std::int32_t shown = 4;
};

// Counts the key presses and private messages that reach it.
class TReceiver : public QLineEdit {
 public:
  int keys = 0, privates = 0;

 protected:
  // Counts an event when it is delivered, not when it is posted, which lets the test tell
  // held-back input from input that arrived.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++keys;
    if (TPostedMessageEvent::IsPrivate(e)) ++privates;
    return QLineEdit::event(e);
  }
};

TEST(ProcessMessagesDeferringInput, DropsOrKeepsInputRunsTheRestAndReportsAChangedElement) {
  ScriptedSink sink;
  TElementShell shell;
  SetShellServices(&shell);
  // With 0 the held-back input is dropped; with both flags it must come back after the pump.
  for (std::uint8_t flags : {std::uint8_t(0), std::uint8_t(pmKeepKeyboard | pmKeepPrivate)}) {
    SCOPED_TRACE(int(flags));
    TReceiver receiver;
    bool ran = false;
    QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    PostPrivateMessage(&receiver, 25);
    PostPrivateMessage(&receiver, 50);  // never delivered
    // A queued call is an event of the receiver too, but not input, so the pump has to run it.
    QMetaObject::invokeMethod(&receiver, [&] { ran = true; }, Qt::QueuedConnection);
    ProcessMessagesDeferringInput(flags);
    EXPECT_TRUE(ran) << "other messages run during the pump";
    // Even with the keep flags nothing may arrive during the pump itself; kept input is delivered
    // by the sendPostedEvents call below.
    EXPECT_EQ(receiver.keys, 0);
    EXPECT_EQ(receiver.privates, 0);
    QCoreApplication::sendPostedEvents();
    // Two private messages were posted but one at most is expected, since 50 is not delivered even
    // when private messages are kept.
    const int kept = flags == 0 ? 0 : 1;
    EXPECT_EQ(receiver.keys, kept);
    EXPECT_EQ(receiver.privates, kept);
  }
  // The shown element stayed 4 in both rounds, so there was nothing to report.
  EXPECT_TRUE(sink.Texts().empty());

  // The element window moved on while the messages ran.
  QObject anchor;
  // The change is queued so that it happens inside the pump, between the element's number before
  // and after it.
  QMetaObject::invokeMethod(&anchor, [&] { shell.shown = 9; }, Qt::QueuedConnection);
  ProcessMessagesDeferringInput(0);
  EXPECT_EQ(sink.Last(), "Element changed while processing messages\r\nOld element: Element #4\r\nNew element: Element #9");
  // The shell is a local object and must be unregistered before it goes out of scope.
  SetShellServices(nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "foundation/msg_dialog_logic.h"
#include "foundation/system_info.h"
#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "support/fake_mail_program.h"
#include "support/main_window_font.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

struct ScreenScope {
  ScreenScope(int w, int h) : w_(ScreenWidth), h_(ScreenHeight) {
    ScreenWidth = w;
    ScreenHeight = h;
  }
  ~ScreenScope() {
    ScreenWidth = w_;
    ScreenHeight = h_;
  }
  int w_, h_;
};

class RecordingSystemUi : public ISystemUi {
public:
  RecordingSystemUi() { SetSystemUi(this); }
  ~RecordingSystemUi() override { SetSystemUi(nullptr); }
  bool OpenDocument(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  std::vector<std::string> opened;
};

TMessageRequest Req(TMsgDlgKind kind, const std::string& text, const std::string& extra = {}) {
  TMessageRequest r;
  r.kind = kind;
  r.text = text;
  r.extra = extra;
  return r;
}

bool Visible(TMsgDialog& d, TMsgButton bit) { return d.ButtonOf(bit)->isVisibleTo(&d); }

}  // namespace

TEST(MsgDialogLogic, EachBuilderHasItsCaptionColourButtonsAndDefault) {
  struct Case {
    TMsgDlgKind kind;
    const char* caption;
    std::uint32_t color;
    bool escape;
    std::uint16_t buttons;
    TMsgButton def;
  };
  const Case cases[] = {
      {TMsgDlgKind::Question, "Question", 0xFFFFD7, true, 450, mbYes},
      {TMsgDlgKind::QuestionDefaultNo, "Question", 0xFFFFD7, true, 448, mbNo},
      {TMsgDlgKind::YesNo, "Question", 0xFFFFD7, false, 192, mbYes},
      {TMsgDlgKind::Information, "Information", FormColor, true, 3, mbOk},
      {TMsgDlgKind::InformationAt, "Information", FormColor, true, 1, mbOk},
      {TMsgDlgKind::InformationLink, "Information", FormColor, true, 33, mbInfo},
      {TMsgDlgKind::Error, "Error!", 0x00FFFF, true, 15, mbOk},
      {TMsgDlgKind::ErrorLink, "Error!", 0x00FFFF, true, 31, mbOk},
      {TMsgDlgKind::ErrorSearch, "Error!", 0x00FFFF, true, 1039, mbOk},
      {TMsgDlgKind::Fatal, "Fatal Error!!!", 0x0000FF, false, 206, mbNo},
  };
  for (const auto& c : cases) {
    const TMsgBoxSetup s = MsgBoxSetupFor(Req(c.kind, "text", "http://x"));
    SCOPED_TRACE(c.caption + std::to_string(c.buttons));
    EXPECT_EQ(s.caption, c.caption);
    EXPECT_EQ(s.color, c.color);
    EXPECT_EQ(s.escapeCloses, c.escape);
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_EQ(s.defaultButton, c.def);
  }
}

TEST(MsgDialogLogic, LinkMessagesAndSearchAddress) {
  auto s = MsgBoxSetupFor(Req(TMsgDlgKind::ErrorLink, "Bad", "https://h/p"));
  EXPECT_EQ(s.text, "Bad\r\n\r\nClick this message for more information on-line");
  EXPECT_EQ(s.link, "https://h/p");
  s = MsgBoxSetupFor(Req(TMsgDlgKind::InformationLink, "Note", "https://h/p"));
  EXPECT_EQ(s.text, "Note\r\n\r\nClick this text for more information on-line");
  s = MsgBoxSetupFor(Req(TMsgDlgKind::ErrorSearch, "Bad", "disk full"));
  EXPECT_EQ(s.text, "Bad\r\n\r\nClick Search to Google for help");
  EXPECT_EQ(s.link, "https://www.google.com/search?hl=en&q=%22disk%20full%22+Korvantis&aq=f&oq=&aqi=g10");
  // A phrase from outside cannot add parameters or cut the address short.
  EXPECT_EQ(WebSearchAddress("a&b#c"),
            "https://www.google.com/search?hl=en&q=%22a%26b%23c%22+Korvantis&aq=f&oq=&aqi=g10");
  EXPECT_EQ(MsgBoxSetupFor(Req(TMsgDlgKind::Error, "plain")).text, "plain");
}

TEST(MsgDialogLogic, OnlyWebAndMailLinksOpen) {
  for (const char* ok : {"http://a", "HTTPS://a/b", "mailto:x@y"}) EXPECT_TRUE(IsOpenableLink(ok)) << ok;
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "ftp://a", ""})
    EXPECT_FALSE(IsOpenableLink(no)) << no;
}

TEST(MsgDialogLogic, ArrowsMoveTheDefaultButton) {
  const std::uint16_t yesNo = mbYes | mbNo, question = mbYes | mbNo | mbCancel;
  EXPECT_EQ(DefaultAfterArrow(mbYes, TMsgArrow::Right, yesNo), mbNo);
  EXPECT_EQ(DefaultAfterArrow(mbNo, TMsgArrow::Right, yesNo), mbNo);  // no visible Cancel
  EXPECT_EQ(DefaultAfterArrow(mbNo, TMsgArrow::Right, question), mbCancel);
  EXPECT_EQ(DefaultAfterArrow(mbCancel, TMsgArrow::Right, question), mbCancel);
  EXPECT_EQ(DefaultAfterArrow(mbNo, TMsgArrow::Left, question), mbYes);
  EXPECT_EQ(DefaultAfterArrow(mbCancel, TMsgArrow::Left, question), mbNo);
  EXPECT_EQ(DefaultAfterArrow(mbCancel, TMsgArrow::Left, mbOk | mbCancel), mbOk);
  EXPECT_EQ(DefaultAfterArrow(mbOk, TMsgArrow::Left, mbOk | mbCancel), mbOk);
  EXPECT_EQ(StripDefaultMarks("[&Yes ]"), "&Yes");
}

TEST(MsgDialogLogic, BoxSizeAndPlace) {
  // A one-word message gets the minimum width; the box is centred.
  auto g = MsgBoxGeometry(40, 16, 150, 30, 20, 800, 600, -1, -1);
  EXPECT_EQ(g.width, 400);
  EXPECT_EQ(g.labelLeft, 180);
  EXPECT_EQ(g.height, 15 + 20 + 3 + 16 + 20 + 30);
  EXPECT_EQ(g.left, 200);
  EXPECT_EQ(g.top, (600 - g.height) / 2);
  // A message larger than the screen is cut at screen size - 100.
  g = MsgBoxGeometry(5000, 9000, 150, 30, 20, 800, 600, 10, 20);
  EXPECT_EQ(g.width, 700 + 60);
  EXPECT_EQ(g.height, 15 + 20 + 3 + 500 + 20 + 30);
  EXPECT_EQ(g.left, 10);
  EXPECT_EQ(g.top, 20);
  // Many buttons widen the box.
  EXPECT_EQ(MsgBoxGeometry(40, 16, 650, 30, 20, 800, 600, -1, -1).width, 650);
}

class MsgDialogForm : public ::testing::Test {
protected:
  void Open(TMsgDlgKind kind, const std::string& text, const std::string& extra = {}) {
    box.Configure(MsgBoxSetupFor(Req(kind, text, extra)));
    box.show();
  }
  void Key(Qt::Key key) { QTest::keyClick(&box, key); }
  ScriptedSink sink;
  TMsgDialog box;
};

TEST_F(MsgDialogForm, QuestionKeysAndResults) {
  Open(TMsgDlgKind::Question, "Proceed?");
  EXPECT_EQ(CurrentMsgDialog, &box);
  EXPECT_TRUE(Visible(box, mbYes) && Visible(box, mbNo) && Visible(box, mbCancel) && Visible(box, mbCopy));
  EXPECT_FALSE(Visible(box, mbOk) || Visible(box, mbEMail) || box.All->isVisibleTo(&box));
  EXPECT_EQ(box.DefaultButton, box.Yes);
  Key(Qt::Key_Right);
  EXPECT_EQ(box.DefaultButton, box.No);
  EXPECT_EQ(box.Yes->text(), "&Yes");  // the old default loses its marks
  Key(Qt::Key_Right);
  EXPECT_EQ(box.DefaultButton, box.Cancel);
  Key(Qt::Key_Left);
  Key(Qt::Key_Space);
  EXPECT_EQ(box.Result, mrNo);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(CurrentMsgDialog, nullptr);
}

// A button's underlined letter answers the box with Alt only: a question that pops up while the user types
// is not answered by the next letter typed. Keys that name no shown button leave the box open, and Enter
// then gives the default's answer.
TEST_F(MsgDialogForm, UnderlinedLettersAnswerOnlyWithAlt) {
  struct Case {
    TMsgDlgKind kind;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool answers;  // false: the box stays open and Enter answers
    int result;
  };
  const Case cases[] = {
      {TMsgDlgKind::YesNo, Qt::Key_Y, Qt::AltModifier, true, mrYes},
      {TMsgDlgKind::YesNo, Qt::Key_N, Qt::AltModifier, true, mrNo},
      {TMsgDlgKind::QuestionDefaultNo, Qt::Key_Y, Qt::AltModifier, true, mrYes},
      {TMsgDlgKind::Question, Qt::Key_C, Qt::AltModifier, true, mrCancel},
      {TMsgDlgKind::Fatal, Qt::Key_A, Qt::AltModifier, true, mrNo},
      // Plain letters, as typed into the window the question came over ("Quit Korvantis?" is a YesNo box).
      {TMsgDlgKind::YesNo, Qt::Key_N, Qt::NoModifier, false, mrYes},
      {TMsgDlgKind::YesNo, Qt::Key_N, Qt::ShiftModifier, false, mrYes},
      {TMsgDlgKind::QuestionDefaultNo, Qt::Key_Y, Qt::NoModifier, false, mrNo},
      {TMsgDlgKind::Question, Qt::Key_C, Qt::NoModifier, false, mrYes},
      {TMsgDlgKind::Fatal, Qt::Key_A, Qt::NoModifier, false, mrNo},
      {TMsgDlgKind::YesNo, Qt::Key_C, Qt::AltModifier, false, mrYes},      // no Cancel in this box
      {TMsgDlgKind::YesNo, Qt::Key_N, Qt::ControlModifier, false, mrYes},  // Ctrl+N is no answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + " in kind " + std::to_string(int(c.kind)));
    TMsgDialog dialog;
    dialog.Configure(MsgBoxSetupFor(Req(c.kind, "Proceed?")));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
    QTest::keyClick(&dialog, c.key, c.modifiers);
    if (c.answers) {
      // A mnemonic presses its button for a moment before it clicks.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 60000));
    } else {
      EXPECT_TRUE(dialog.isVisible());
      QTest::keyClick(&dialog, Qt::Key_Return);
      EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(dialog.Result, c.result);
  }
}

TEST_F(MsgDialogForm, EscapeClosesOnlyWhereAllowed) {
  Open(TMsgDlgKind::YesNo, "Sure?");
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(box.DefaultButton, box.No);  // no Cancel to move to
  Key(Qt::Key_Escape);
  EXPECT_TRUE(box.isVisible());
  Key(Qt::Key_Return);
  EXPECT_EQ(box.Result, mrNo);

  TMsgDialog question;
  question.Configure(MsgBoxSetupFor(Req(TMsgDlgKind::Question, "q")));
  question.show();
  QTest::keyClick(&question, Qt::Key_Escape);
  EXPECT_FALSE(question.isVisible());
  EXPECT_EQ(question.Result, mrCancel);
}

TEST_F(MsgDialogForm, FatalBoxDefaultsToAbortAndClosingMeansContinue) {
  Open(TMsgDlgKind::Fatal, "Broken");
  EXPECT_EQ(box.windowTitle(), "Fatal Error!!!");
  EXPECT_EQ(box.Yes->text(), "Continue");
  EXPECT_EQ(box.No->text(), "[&Abort]");
  EXPECT_EQ(box.Report->text(), "&Report this error!!!   ");
  EXPECT_TRUE(box.MsgLabel->font().bold());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(box.isVisible());
  box.close();  // the window frame's close (Alt+F4)
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.Result, mrCancel);

  TMsgDialog fatal;
  fatal.Configure(MsgBoxSetupFor(Req(TMsgDlgKind::Fatal, "Broken")));
  fatal.show();
  QTest::keyClick(&fatal, Qt::Key_Enter);
  EXPECT_EQ(fatal.Result, mrNo);
}

TEST_F(MsgDialogForm, CopyTakesTheWholeLinkMessage) {
  Open(TMsgDlgKind::ErrorLink, "Line 1\r\nLine & 2", "https://korvantis.org/help");
  EXPECT_EQ(box.MsgLabel->text(), "Line 1\nLine & 2\n\nClick this message for more information on-line");
  QTest::mouseClick(box.Copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), box.MsgLabel->text());
  EXPECT_TRUE(box.isVisible());
  EXPECT_GE(box.width(), 400);
}

// In a question about a file the box's own copy button must not read as an answer ("copy the file"): it
// names the message, and no two buttons of a box share an underlined letter.
TEST_F(MsgDialogForm, TheCopyButtonNamesTheMessageItCopies) {
  for (TMsgDlgKind kind : {TMsgDlgKind::Question, TMsgDlgKind::Error, TMsgDlgKind::Information, TMsgDlgKind::Fatal}) {
    Open(kind, "Leave the imported file in its original location?");
    ASSERT_TRUE(Visible(box, mbCopy));
    EXPECT_EQ(box.Copy->text(), "Copy &message");
    std::set<QString> letters;
    for (QToolButton* b : box.ToolBar1->findChildren<QToolButton*>()) {
      if (!b->isVisibleTo(&box)) continue;
      const QString letter = QKeySequence::mnemonic(b->text()).toString();
      if (!letter.isEmpty()) { EXPECT_TRUE(letters.insert(letter).second) << letter.toStdString() << " twice"; }
    }
    QApplication::clipboard()->clear();
    QTest::mouseClick(box.Copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), box.MsgLabel->text());
    box.hide();
  }
}

TEST_F(MsgDialogForm, LinksOpenOnlyForWebAddresses) {
  RecordingSystemUi ui;
  Open(TMsgDlgKind::ErrorLink, "Bad", "https://korvantis.org/help/recover.htm");
  QTest::mouseClick(box.Help, Qt::LeftButton);
  QTest::mouseClick(box.MsgLabel, Qt::LeftButton);
  EXPECT_EQ(ui.opened, (std::vector<std::string>{"https://korvantis.org/help/recover.htm",
                                                 "https://korvantis.org/help/recover.htm"}));

  TMsgDialog info;
  info.Configure(MsgBoxSetupFor(Req(TMsgDlgKind::InformationLink, "See", "file:///bin/sh")));
  info.show();
  EXPECT_EQ(info.DefaultButton, info.Info);
  QTest::keyClick(&info, Qt::Key_Return);
  EXPECT_EQ(ui.opened.size(), 2u);
  EXPECT_EQ(sink.Last(), "Cannot access this URL:\r\nfile:///bin/sh");
}

TEST_F(MsgDialogForm, MailButtonsHandTheMessageToTheMailProgram) {
  TempDir dir;
  FakeMailProgram mail(dir.str());
  Open(TMsgDlgKind::Error, "Oops");
  EXPECT_TRUE(Visible(box, mbEMail) && Visible(box, mbReport));
  EXPECT_TRUE(box.EMailBtn->isEnabled() && box.Report->isEnabled());
  QTest::mouseClick(box.EMailBtn, Qt::LeftButton);
  const std::string emailed = mail.Arguments();
  EXPECT_EQ(emailed.rfind("--utf8\n--subject\nKorvantis error: Oops\n--body\n", 0), 0u) << emailed;
  EXPECT_EQ(emailed.substr(emailed.size() - 1 - std::string("Collection=none").size()), "Collection=none\n");
  QTest::mouseClick(box.Report, Qt::LeftButton);
  const std::string reported = mail.Arguments();
  EXPECT_EQ(reported.substr(reported.size() - std::string(FaultReportAddress).size() - 1),
            std::string(FaultReportAddress) + "\n");
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(box.isVisible());
}

// A question asked while the program shows the wait cursor is answered under the arrow; the wait cursor
// comes back after.
TEST(MsgDialogSink, ABoxAskedUnderTheWaitCursorShowsTheArrow) {
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  Qt::CursorShape during = Qt::WaitCursor;
  QTimer::singleShot(0, [&during] {
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) during = cursor->shape();
    ASSERT_NE(CurrentMsgDialog, nullptr);
    QTest::keyClick(CurrentMsgDialog, Qt::Key_Return);
  });
  EXPECT_EQ(AskYesNo("Go on?"), mrYes);
  EXPECT_EQ(during, Qt::ArrowCursor);
  const QCursor* after = QGuiApplication::overrideCursor();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->shape(), Qt::WaitCursor);
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  SetMessageSink(nullptr);
}

TEST(MsgDialogSink, TheBoxSpeaksInTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  QFont shown;
  QTimer::singleShot(0, [&shown] {
    ASSERT_NE(CurrentMsgDialog, nullptr);
    shown = CurrentMsgDialog->MsgLabel->font();
    QTest::keyClick(CurrentMsgDialog, Qt::Key_Return);
  });
  ShowError("Cannot open the file");
  EXPECT_EQ(shown.pointSize(), mainWindow.font.pointSize());
  EXPECT_EQ(shown.family(), mainWindow.font.family());
  SetMessageSink(nullptr);
}

TEST(MsgDialogSink, QuestionShownModallyAndAnsweredByKeys) {
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  QTimer::singleShot(0, [] {
    ASSERT_NE(CurrentMsgDialog, nullptr);
    QTest::keyClick(CurrentMsgDialog, Qt::Key_Right);
    QTest::keyClick(CurrentMsgDialog, Qt::Key_Return);
  });
  EXPECT_EQ(AskYesNoCancel("Save?"), mrNo);
  QTimer::singleShot(0, [] { QTest::keyClick(CurrentMsgDialog, Qt::Key_Return); });
  EXPECT_EQ(MsgDlgInformationAt(5, 6, "Here"), mrCancel);  // Ok closes without a result of its own
  SetMessageSink(nullptr);
}

// "Quit Korvantis?" coming up while the user types: the letters typed go nowhere, and the box waits for an
// answer of its own.
TEST(MsgDialogSink, LettersTypedIntoAQuestionLeaveItOpen) {
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  bool openAfterTyping = false;
  QTimer::singleShot(0, [&openAfterTyping] {
    TMsgDialog* box = CurrentMsgDialog;
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, "nancy");
    openAfterTyping = box->isVisible();
    if (openAfterTyping) QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(AskYesNo("Quit Korvantis?"), mrYes);
  EXPECT_TRUE(openAfterTyping);
  SetMessageSink(nullptr);
}

// A window opened from a modal dialog (the template chooser of the category wizard) asks its boxes as its
// own: owned by the dialog, the box brought the dialog and its owner over the chooser, and they kept the
// activation when it closed.
TEST(MsgDialogOwner, AWindowOpenedFromAModalDialogOwnsItsBoxes) {
  QDialog wizard;
  wizard.setWindowModality(Qt::ApplicationModal);
  wizard.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard, 60000));
  QWidget chooser(&wizard, Qt::Window);
  chooser.resize(300, 200);
  chooser.show();
  chooser.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &chooser; }, 60000));
  EXPECT_EQ(MessageOwner(), &chooser);
  // The name asked for a new member: the box is the chooser's, which the window manager gives the
  // activation back to when it closes.
  QWidget* boxOwner = nullptr;
  QTimer::singleShot(0, [&boxOwner] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      boxOwner = box->parentWidget();
      box->accept();
    }
  });
  TMsgDialogSink sink;
  std::string name;
  EXPECT_TRUE(sink.InputMemo("Add member", "Name:", name));
  EXPECT_EQ(boxOwner, &chooser);
}

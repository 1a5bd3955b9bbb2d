// The editor frame of a component being edited or dragged: moving and resizing with the mouse, the
// size on the status line, display controls moved into the frame and back, Enter and Tab posted to
// the window, the read-only rule in the frame's memo and reloading what a frame shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <vector>

#include "collection/settings.h"
#include "component_controls/component_host_fixture.h"
#include "foundation/access_level.h"
#include "foundation/text_helpers.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/player_pane.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "support/tiny_avi.h"

namespace {

// The element window's side: records what is posted to it.
class TPostRecorder : public QObject {
 public:
  std::vector<int> keys, messages;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      keys.push_back(static_cast<QKeyEvent*>(e)->key());
      return true;
    }
    if (TPostedMessageEvent::IsPrivate(e)) {
      messages.push_back(static_cast<TPostedMessageEvent*>(e)->number);
      return true;
    }
    return QObject::event(e);
  }
};

class ComponentEditorTest : public ComponentHostTest {
 protected:
  void SetUp() override {
    ComponentHostTest::SetUp();
    scroll->show();
    host->OnShowStatus = [this](const std::string& text) { status = text; };
    host->KeyTarget = &window;
  }
  // A press at local point from, a move by (dx, dy) and a release, as the mouse does it.
  static void Drag(QWidget* w, QPoint from, int dx, int dy) {
    const QPoint global = w->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The frame moves under the mouse: the local point of the move is taken after the move starts.
    const QPoint to = global + QPoint(dx, dy);
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  QRect Box(int n) {
    int l, t, w, h;
    host->ComponentRect(n, l, t, w, h);
    return QRect(l, t, w, h);
  }
  std::string status;
  TPostRecorder window;
};

TEST_F(ComponentEditorTest, InDraggingStateAPressAnywhereMovesTheFrameAndTheComponentTakesItsBox) {
  host->LoadComponents(MakeElement(), false);
  host->SetComponentState(3, emDragging);
  TComponentEditor* editor = host->Editor(3);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->geometry(), QRect(397, 17, 206, 106));
  // The picture went into the frame and lets the mouse through to it.
  ASSERT_EQ(editor->ImageControl, host->Control(3));
  EXPECT_EQ(host->Control(3)->parentWidget(), editor);
  EXPECT_TRUE(host->Control(3)->testAttribute(Qt::WA_TransparentForMouseEvents));
  modified = 0;

  Drag(editor, QPoint(100, 50), -30, 25);
  EXPECT_EQ(editor->geometry(), QRect(367, 42, 206, 106));
  EXPECT_EQ(Box(3), QRect(370, 45, 200, 100)) << "stored when the mouse is released";
  EXPECT_EQ(modified & (msTemplateLook | msOwnData), msTemplateLook | msOwnData);
  EXPECT_EQ(status, "X=370, Y=45, W=200, H=100");
  EXPECT_EQ(host->CurrentComponent, 3);

  // Back in display the picture is on the canvas at the new box, and the status line is cleared.
  host->SetComponentState(3, emDisplay);
  EXPECT_EQ(host->Control(3)->parentWidget(), host->Canvas());
  EXPECT_EQ(host->Control(3)->geometry(), QRect(370, 45, 200, 100));
  EXPECT_FALSE(host->Control(3)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(Shown(3));
  host->ShowComponentSize(3);
  EXPECT_EQ(status, "");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentEditorTest, TheCornerHandleResizesAnEditedTextAndPressesInsideStayWithTheText) {
  host->LoadComponents(MakeElement(), false);
  host->SetComponentState(2, emEditing);
  TComponentEditor* editor = host->Editor(2);
  ASSERT_NE(editor, nullptr);
  const QRect before = editor->geometry();
  // In editing state the inside is the text: a drag there moves nothing.
  Drag(editor, QPoint(50, 20), 40, 40);
  EXPECT_EQ(editor->geometry(), before);
  // The lower right corner grows the box; the upper left stays.
  Drag(editor, QPoint(before.width() - 1, before.height() - 1), 50, 20);
  EXPECT_EQ(editor->geometry(), QRect(before.topLeft(), before.size() + QSize(50, 20)));
  EXPECT_EQ(editor->Memo->geometry(), editor->contentsRect());
  EXPECT_EQ(Box(2), QRect(10, 80, 350, 60));
  EXPECT_EQ(status, "X=10, Y=80, W=350, H=60");
  // The left edge moves the left side only.
  Drag(editor, QPoint(0, 30), 5, 0);
  EXPECT_EQ(Box(2), QRect(15, 80, 345, 60));
}

TEST_F(ComponentEditorTest, EnterOverASelectedTextGoesToTheWindowAndTabMovesOn) {
  host->LoadComponents(MakeElement(), false);
  host->SetComponentState(2, emEditing);
  QPlainTextEdit* memo = host->Editor(2)->Memo;
  ASSERT_NE(memo, nullptr);
  memo->selectAll();
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->toPlainText().toStdString(), "Paris") << "the selected text is not replaced";
  EXPECT_EQ(window.keys, std::vector<int>{Qt::Key_Return});
  EXPECT_EQ(window.messages, std::vector<int>{int(TPrivateMessage::ElNextComponent)});
  // Without a selection Enter is a line break; Alt+Backspace takes it back.
  QTextCursor c = memo->textCursor();
  c.movePosition(QTextCursor::End);
  memo->setTextCursor(c);
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->toPlainText().toStdString(), "Paris\n");
  QTest::keyClick(memo, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(memo->toPlainText().toStdString(), "Paris");
  EXPECT_EQ(window.keys.size(), 1u);
}

TEST_F(ComponentEditorTest, TheFramesMemoFollowsTheReadOnlyRuleAndDraggingDisablesIt) {
  host->LoadComponents(MakeElement(), false);
  host->SetComponentState(2, emEditing);
  TComponentEditor* editor = host->Editor(2);
  EXPECT_FALSE(editor->Memo->isReadOnly());
  EXPECT_TRUE(editor->Memo->isEnabled());
  host->SetComponentState(2, emDragging);
  EXPECT_TRUE(editor->Memo->isReadOnly());
  EXPECT_FALSE(editor->Memo->isEnabled());
  EXPECT_TRUE(editor->Memo->testAttribute(Qt::WA_TransparentForMouseEvents));
  SetAccessLevel(alLearnOnly);
  host->SetComponentState(2, emEditing);
  EXPECT_TRUE(editor->Memo->isReadOnly()) << "a text below full access";
  SetAccessLevel(alFullAccess);
  host->SetComponentState(2, emEditing);
  EXPECT_FALSE(editor->Memo->isReadOnly());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentEditorTest, ShapesAndLinesMoveIntoTheFrameAndAReloadOfAnotherMemberIsIgnored) {
  host->LoadComponents(MakeElement(), false);
  for (int n : {4, 5}) {
    host->SetComponentState(n, emEditing);
    TComponentEditor* editor = host->Editor(n);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ShapeControl, host->Control(n));
    EXPECT_EQ(host->Control(n)->geometry(), editor->contentsRect());
    host->SetComponentState(n, emDisplay);
    EXPECT_EQ(editor->ShapeControl, nullptr);
    EXPECT_EQ(host->Control(n)->parentWidget(), host->Canvas());
  }
  // A reload for a member the component no longer holds changes nothing, forced it reloads.
  host->SetComponentState(2, emEditing);
  TComponentEditor* editor = host->Editor(2);
  editor->Memo->setPlainText("typed");
  std::int32_t other = host->ComponentData().GetTextItem(2) + 1000;
  host->ReloadEditor(2, other, false, rkText);
  EXPECT_EQ(editor->Memo->toPlainText().toStdString(), "typed");
  host->ReloadEditor(2, other, true, rkText);
  EXPECT_EQ(editor->Memo->toPlainText().toStdString(), "Paris");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A frame shows the new member of each kind linked while it is open: a text its new words and then a
// new font, a rich text and a page their new text, a picture the new picture in its own size mode, a
// video its new file. A reload of a member the component no longer holds still ends a translation
// shown in its place.
TEST_F(ComponentEditorTest, AnOpenFrameShowsTheNewMemberOfEachKind) {
  const std::int32_t e = MakeElement();
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(6, ctRTF));
    set.SetCoordinates(6, 10, 300, 300, 80);
    set.SetTextItem(6, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi Old words\\par}"), false);
    ASSERT_TRUE(set.AddComponent(7, ctHTML));
    set.SetCoordinates(7, 320, 300, 300, 80);
    set.SetComponentText(7, "<p>Old page</p>");
    ASSERT_TRUE(set.AddComponent(8, ctVideo));
    set.SetCoordinates(8, 10, 400, 200, 150);
    set.SetStretch(3, 2);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  host->LoadComponents(e, false);
  for (int n : {2, 3, 6, 7, 8}) host->SetComponentState(n, emEditing);

  const std::int32_t words = db.TextRegistry->AddText("Lyon");
  ASSERT_GT(words, 0);
  host->SetRegistryLink(2, rkText, words);
  EXPECT_EQ(host->Editor(2)->Memo->toPlainText().toStdString(), "Lyon");
  const QFont before = host->Editor(2)->Memo->font();
  const std::int32_t font = db.FontRegistry->AddFont(TFontRecord{"Serif", 0, 0, 27, 0}, "Serif 27", false);
  ASSERT_GT(font, 0);
  host->SetRegistryLink(2, rkFont, font);
  const QFont after = host->Editor(2)->Memo->font();
  EXPECT_EQ(after.family().toStdString(), "Serif");
  EXPECT_GT(after.pixelSize() > 0 ? after.pixelSize() : after.pointSize(),
            before.pixelSize() > 0 ? before.pixelSize() : before.pointSize());

  const std::int32_t rich = AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi New words\\par}");
  host->SetRegistryLink(6, rkText, rich);
  auto* rtf = qobject_cast<TRtfView*>(host->Editor(6)->RichEditControl.data());
  ASSERT_NE(rtf, nullptr);
  EXPECT_EQ(rtf->toPlainText().trimmed().toStdString(), "New words");
  auto* web = qobject_cast<TWeb*>(host->Control(7));
  ASSERT_TRUE(web && web->WaitForDocument());
  host->SetRegistryLink(7, rkText, db.TextRegistry->AddHTMLText("<p>New <b>page</b></p>"));
  ASSERT_EQ(web, qobject_cast<TWeb*>(host->Control(7)));
  ASSERT_TRUE(web && web->WaitForDocument());
  EXPECT_TRUE(web->Editable()) << "the page is still being edited";
  EXPECT_NE(FindNoCase(web->GetHTMLText(false), "New <b>page</b>"), std::string::npos) << web->GetHTMLText(false);

  QImage red(60, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  const std::string file = dir.File("red.png");
  ASSERT_TRUE(red.save(QString::fromStdString(file)));
  SilentRegistryChanges = true;
  const std::int32_t picture = AddRegistryObject(*db.ImageRegistry, file, "red", true, 0);
  SilentRegistryChanges = false;
  ASSERT_GT(picture, 0);
  sink.Answer(mrNo);  // the old picture stays in the registry
  host->SetRegistryLink(3, rkImage, picture);
  auto* image = qobject_cast<TImageView*>(host->Editor(3)->ImageControl.data());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image, host->Control(3)) << "the picture is still in its frame";
  EXPECT_EQ(image->Picture().size(), QSize(60, 30));
  EXPECT_EQ(image->Picture().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(image->Stretch(), 2) << "the component's own size mode";

  const std::string clip = dir.File("clip.avi");
  WriteTinyAvi(clip, 64, 48, 10, 10);
  SilentRegistryChanges = true;
  const std::int32_t video = AddRegistryObject(*db.VideoRegistry, clip, "clip", true, 0);
  SilentRegistryChanges = false;
  ASSERT_GT(video, 0);
  host->SetRegistryLink(8, rkVideo, video);
  auto* pane = qobject_cast<TPlayerForm*>(host->Control(8));
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->MediaFile().empty());
  EXPECT_EQ(ReadWholeFile(pane->MediaFile()), ReadWholeFile(clip)) << pane->MediaFile();

  host->ComponentData().SetTranslated(2, 1);
  std::int32_t other = words + 1000;
  host->ReloadEditor(2, other, false, rkText);
  EXPECT_EQ(host->ComponentData().GetTranslated(2), 0);
  EXPECT_EQ(host->Editor(2)->Memo->toPlainText().toStdString(), "Lyon");
  EXPECT_EQ(sink.Texts().size(), 1u) << sink.Last();
}

// Each kind in its frame by the state: the frame's colour, and whether its control works and shows. A
// dragged rich text and video pane turn the dragging colour, the pane keeps in sight without its slider.
TEST_F(ComponentEditorTest, EachKindTakesTheColoursAndControlsOfItsStateInTheFrame) {
  const std::int32_t e = MakeElement();
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    int c = set.ComponentNo;  // 6 rich text, 7 sound, 8 video, 9 object
    for (std::uint8_t t : {ctRTF, ctSound, ctVideo, ctOLE}) {
      ASSERT_TRUE(set.AddComponent(++c, t));
      set.SetCoordinates(c, 10 + 70 * (c - 6), 300, 65, 80);
    }
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  host->LoadComponents(e, false);
  const QPalette& app = QApplication::palette();
  const QColor face = app.color(QPalette::Button), shadow = app.color(QPalette::Dark);
  const QColor canvas = host->Canvas()->palette().color(QPalette::Window);
  struct Case {
    int n, state;
    QColor frame;
    bool enabled, visible;
  };
  const Case cases[] = {{3, emEditing, face, true, true},    {3, emDragging, shadow, true, true},
                        {6, emEditing, app.color(QPalette::Base), true, true},
                        {6, emDragging, shadow, false, true},
                        {7, emEditing, face, true, true},    {7, emDragging, shadow, false, true},
                        {8, emEditing, app.color(QPalette::Base), true, true},
                        {8, emDragging, shadow, false, true},
                        {9, emEditing, face, true, true},    {9, emDragging, shadow, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "component " << c.n << " state " << c.state);
    host->SetComponentState(c.n, c.state);
    TComponentEditor* editor = host->Editor(c.n);
    QWidget* control = host->Control(c.n);
    ASSERT_TRUE(editor && control);
    EXPECT_EQ(editor->palette().color(QPalette::Window).name(), c.frame.name());
    EXPECT_EQ(control->isEnabled(), c.enabled);
    EXPECT_EQ(control->isVisible(), c.visible);
    if (c.n == 6) {
      EXPECT_EQ(control->palette().color(QPalette::Base).name(), (c.state == emDragging ? shadow : canvas).name());
    }
    if (auto* pane = qobject_cast<TPlayerForm*>(control); pane && c.n == 8) {
      EXPECT_EQ(pane->palette().color(QPalette::Window).name(), (c.state == emDragging ? shadow : canvas).name());
      EXPECT_EQ(pane->SliderPanel->isVisible(), c.state != emDragging);
      EXPECT_EQ(pane->testAttribute(Qt::WA_TransparentForMouseEvents), c.state == emDragging);
      if (c.state == emDragging) {
        // Over the frame, and a press there moves the frame.
        const QPoint inside = editor->geometry().center();
        EXPECT_EQ(host->Canvas()->childAt(inside), editor);
      }
    }
  }
  // Shown again, the pane works as before, on the canvas, its slider in place.
  host->SetComponentState(8, emDisplay);
  auto* pane = qobject_cast<TPlayerForm*>(host->Control(8));
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->isEnabled());
  EXPECT_FALSE(pane->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(pane->SliderPanel->isVisible());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

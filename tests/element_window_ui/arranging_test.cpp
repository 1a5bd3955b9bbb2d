// Laying out components with the mouse and the keyboard: drawing after the component tool is
// dropped, moving, resizing and nudging components being dragged, Alt+click, clipbox drops.
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRubberBand>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "components/ui/control_conversions.h"
#include "components/ui/web_control.h"
#include "collection/fonts.h"
#include "collection/settings.h"
#include "el_wind_fixture.h"
#include "element_window/component_drag.h"
#include "element_window/ui/component_editor.h"
#include "foundation/access_level.h"
#include "support/temp_dir.h"

namespace {

class ArrangingTest : public ElWindTest {
 protected:
  QWidget* Canvas() { return window->ScrollBox1->widget(); }
  // A drop of the component tool (or of the clipbox) at a point of the canvas.
  // True when the drop was taken (the clipbox lets its component go only then).
  bool Drop(const char* mime, const QByteArray& payload, QPoint at) {
    QMimeData data;
    data.setData(mime, payload);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &drop);
    return drop.isAccepted();
  }
  void Move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton, QWidget* on = nullptr) {
    QWidget* w = on ? on : Canvas();
    QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFrom(Canvas(), at)), w->mapToGlobal(w->mapFrom(Canvas(), at)),
                  Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* on = nullptr, bool release = true) {
    QWidget* w = on ? on : Canvas();
    const QPointF local(w->mapFrom(Canvas(), at));
    QMouseEvent p(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &p);
    if (!release) return;
    QMouseEvent r(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(w, &r);
  }
  void Release(QPoint at, QWidget* on) {
    const QPointF local(on->mapFrom(Canvas(), at));
    QMouseEvent r(QEvent::MouseButtonRelease, local, on->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(on, &r);
  }
  QRect Stored(int n) {
    int l, t, w, h;
    window->Components().ComponentData().GetCoordinates(n, l, t, w, h);
    return QRect(l, t, w, h);
  }
  // The component whose control or frame is on top at a point of the canvas (0: the canvas).
  int TopAt(QPoint at) {
    QWidget* w = Canvas()->childAt(at);
    while (w && w->parentWidget() != Canvas()) w = w->parentWidget();
    return w ? ComponentTag(w) : 0;
  }
  // An item laid out by the picture-occlusion template (question, answer, picture, shape), shown.
  std::int32_t ShowOcclusionItem() {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    set.SetOcclusionTemplate();
    EXPECT_TRUE(set.Save(e));
    window->resize(1000, 700);
    window->GoToElement(e);
    return e;
  }
  // A drag by the user's mouse through the window, between points of the canvas.
  void DragOnScreen(QPoint from, QPoint to) {
    QWindow* screen = window->windowHandle();
    const auto at = [&](QPoint p) { return Canvas()->mapTo(window.get(), p); };
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at(from));
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(screen, at(from + (to - from) * step / 4));
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at(to));
    DrainPostedEvents();
  }
  std::int32_t Shown() {
    const std::int32_t a = AddItem("Question", "Answer");
    window->GoToElement(a);
    return a;
  }
};

TEST_F(ArrangingTest, DrawingARectangleAndLinesInBothDirections) {
  Shown();
  TComponentHost& host = window->Components();
  const int before = host.ComponentCount();
  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(20, 30));
  ASSERT_TRUE(window->DrawingMode);
  // The rubber band follows the mouse; a zero-width rectangle keeps it hidden.
  Move(QPoint(20, 80));
  EXPECT_FALSE(window->Shadow->isVisible());
  Move(QPoint(120, 90));
  EXPECT_TRUE(window->Shadow->isVisible());
  EXPECT_EQ(window->TopicStatus->text(), "X=120 Y=90");
  // The band takes the mouse over itself and draws on in the canvas's coordinates.
  ASSERT_FALSE(window->Shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
  Move(QPoint(110, 85), Qt::NoButton, window->Shadow);
  EXPECT_EQ(window->TopicStatus->text(), "X=110 Y=85");
  EXPECT_EQ(window->Shadow->geometry(), QRect(20, 30, 90, 55));
  Press(QPoint(100, 80), Qt::NoModifier, window->Shadow);
  EXPECT_FALSE(window->DrawingMode);
  ASSERT_EQ(host.ComponentCount(), before + 1);
  EXPECT_EQ(host.GetType(before + 1), ctRect);
  EXPECT_EQ(Stored(before + 1), QRect(20, 30, 80, 50));
  EXPECT_EQ(host.ComponentData().GetComponentState(before + 1), emEditing);
  EXPECT_EQ(host.CurrentComponent, before + 1);

  struct Case {
    QPoint from, to;
    std::uint8_t type;
  } cases[] = {{{10, 10}, {60, 70}, ctDownLine},
               {{60, 70}, {10, 10}, ctDownLine},
               {{10, 70}, {60, 10}, ctUpLine},
               {{60, 10}, {10, 70}, ctUpLine}};
  for (const Case& c : cases) {
    Drop(kComponentToolMime, QByteArray::number(ctDownLine), c.from);
    Move(c.to);
    Press(c.to);
    const int n = host.ComponentCount();
    EXPECT_EQ(host.GetType(n), c.type);
    EXPECT_EQ(Stored(n), QRect(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y()), 50, 60));
  }
}

TEST_F(ArrangingTest, ADrawingEndsWhenTheElementIsDropped) {
  Shown();
  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(20, 30));
  ASSERT_TRUE(window->DrawingMode);
  ASSERT_EQ(window->ScrollBox1->viewport()->cursor().shape(), Qt::SizeAllCursor);
  window->FreeElement();
  EXPECT_FALSE(window->DrawingMode);
  EXPECT_FALSE(window->ScrollBox1->viewport()->testAttribute(Qt::WA_SetCursor));
  EXPECT_FALSE(window->Shadow->isVisible());
  EXPECT_EQ(window->Core().LoadedElement, 0);
  // A later press on the canvas draws nothing.
  Press(QPoint(120, 90));
  EXPECT_EQ(window->Components().ComponentCount(), 0);
}

// Going to another element (and back to the same one) ends a drawing: the next press on the new
// element draws nothing there.
TEST_F(ArrangingTest, ADrawingEndsWhenAnotherElementIsShown) {
  Shown();
  const std::int32_t other = AddItem("Other question", "Other answer");
  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(20, 30));
  ASSERT_TRUE(window->DrawingMode);
  window->GoToElement(other);
  ASSERT_EQ(window->ElementNo(), other);
  EXPECT_FALSE(window->DrawingMode);
  EXPECT_FALSE(window->ScrollBox1->viewport()->testAttribute(Qt::WA_SetCursor));
  EXPECT_FALSE(window->Shadow->isVisible());
  const int before = window->Components().ComponentCount();
  Move(QPoint(120, 90));
  Press(QPoint(120, 90));
  EXPECT_EQ(window->Components().ComponentCount(), before);

  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(20, 30));
  ASSERT_TRUE(window->DrawingMode);
  window->GoToElement(other);
  EXPECT_FALSE(window->DrawingMode);
}

TEST_F(ArrangingTest, TheToolbarsTypeWinsAndTheHundredAndFirstIsRefused) {
  Shown();
  window->CurrentComponentType = [] { return std::uint8_t(ctEllipse); };
  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(5, 5));
  Press(QPoint(40, 40));
  TComponentHost& host = window->Components();
  EXPECT_EQ(host.GetType(host.ComponentCount()), ctEllipse);
  while (host.ComponentCount() < 100) ASSERT_TRUE(host.AddComponentRecord(1, 1, 5, 5, ctRect));
  sink.Clear();
  Drop(kComponentToolMime, QByteArray::number(ctRect), QPoint(5, 5));
  Press(QPoint(40, 40));
  EXPECT_EQ(sink.Last(), "Too many components");
  EXPECT_EQ(host.ComponentCount(), 100);
}

TEST_F(ArrangingTest, AltClickNudgeDragAndResize) {
  Shown();
  TComponentHost& host = window->Components();
  host.ComponentData().SetCoordinates(1, 40, 50, 100, 60);
  host.RefitComponent(1);
  // Alt+click cycles one component: display -> editing -> dragging.
  QWidget* control = host.Control(1);
  ASSERT_NE(control, nullptr);
  Press(QPoint(60, 60), Qt::AltModifier, control);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  Press(QPoint(60, 60), Qt::AltModifier, host.Editor(1));
  ASSERT_EQ(host.ComponentData().GetComponentState(1), emDragging);
  // Ctrl+Alt+arrows move it by one pixel.
  window->activateWindow();
  QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(window.get(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Stored(1), QRect(41, 49, 100, 60));
  // Its frame moves it with the mouse and resizes it at the lower right corner.
  QWidget* editor = host.Editor(1);
  const QPoint middle(editor->width() / 2, editor->height() / 2);
  QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseMove(editor, middle + QPoint(10, 15));
  QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, middle + QPoint(10, 15));
  EXPECT_EQ(Stored(1), QRect(51, 64, 100, 60));
  QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->width() - 1, editor->height() - 1));
  QTest::mouseMove(editor, QPoint(editor->width() + 19, editor->height() + 9));
  QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->width() + 19, editor->height() + 9));
  EXPECT_EQ(Stored(1).size(), QSize(120, 70));
  // Below full access nothing moves.
  const QRect before = Stored(1);
  SetAccessLevel(alLearnOnly);
  QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Stored(1), before);
  SetAccessLevel(alFullAccess);
}

// Ctrl+Alt+Down and Ctrl+Alt+Right move a component only while its top (left) is inside the element window's
// client area as the user sees it, however far the canvas reaches; scrolled, what is on screen counts.
TEST_F(ArrangingTest, NudgesStopAtTheWindowsClientEdges) {
  Shown();
  window->resize(700, 500);
  TComponentHost& host = window->Components();
  host.SetScaled(false);  // in pixels the canvas reaches as far as the components do
  host.SetComponentState(1, emDragging);
  QWidget* editor = host.Editor(1);
  ASSERT_NE(editor, nullptr);
  const int clientHeight =
      window->height() - (window->menuWidget() && window->menuWidget()->isVisible() ? window->menuWidget()->height() : 0);
  const int clientWidth = window->width();
  const auto onScreen = [&] { return editor->pos() + Canvas()->pos(); };  // in the scroll box's view
  const auto place = [&](QPoint at) {
    editor->move(at - Canvas()->pos());
    host.SaveEditorCoordinates(1);
    host.RefitComponents();  // the canvas grows to hold it
  };
  place(QPoint(40, clientHeight - 2));
  for (int i = 0; i < 5; ++i) window->DragDownClick();
  EXPECT_EQ(onScreen(), QPoint(40, clientHeight));
  place(QPoint(clientWidth - 2, 40));
  for (int i = 0; i < 5; ++i) window->DragRightClick();
  EXPECT_EQ(onScreen(), QPoint(clientWidth, 40));
  // Scrolled down, a component lower on the canvas than the window is high still moves while on screen.
  place(QPoint(40, 40));
  editor->move(40, clientHeight + 100);
  host.SaveEditorCoordinates(1);
  host.RefitComponents();
  QCoreApplication::processEvents();  // the scroll range follows the canvas
  window->ScrollBox1->verticalScrollBar()->setValue(200);
  ASSERT_EQ(Canvas()->y(), -200);
  window->DragDownClick();
  EXPECT_EQ(editor->y(), clientHeight + 101);
}

TEST_F(ArrangingTest, TheStatusShowsTheBoxOfTheComponentBeingArrangedUntilItsFrameCloses) {
  Shown();
  TComponentHost& host = window->Components();
  host.ComponentData().SetCoordinates(1, 40, 50, 100, 60);
  host.ComponentData().SetCoordinates(2, 30, 200, 150, 70);
  host.RefitComponent(1);
  host.RefitComponent(2);
  // Entering the frame shows its box at once, before anything moves.
  Press(QPoint(60, 60), Qt::AltModifier, host.Control(1));
  ASSERT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  EXPECT_EQ(window->TopicStatus->text(), "X=40, Y=50, W=100, H=60");
  // The next component takes the status with it.
  host.SelectComponent(1);
  ASSERT_EQ(host.CurrentComponent, 2);
  EXPECT_EQ(window->TopicStatus->text(), "X=30, Y=200, W=150, H=70");
  host.TerminateEditing();
  EXPECT_EQ(window->TopicStatus->text(), "");
}

TEST_F(ArrangingTest, ComponentsDroppedFromTheClipbox) {
  Shown();
  TComponentHost& host = window->Components();
  TComponentData set(&db);
  set.ElementNo = window->ElementNo();
  set.SetClassicTemplate();
  TComponentDragData d;
  d.Type = set.GetComponentType(1);
  d.Width = 80;
  d.Height = 40;
  const auto rec = set.ComponentRecord(1);
  d.Record.assign(rec.begin(), rec.end());
  const int before = host.ComponentCount();
  EXPECT_TRUE(Drop(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(d)), QPoint(15, 25)));
  ASSERT_EQ(host.ComponentCount(), before + 1);
  EXPECT_EQ(Stored(before + 1), QRect(15, 25, 80, 40));
  EXPECT_EQ(host.ComponentData().GetComponentState(before + 1), emEditing);
  sink.Clear();
  EXPECT_FALSE(Drop(kComponentClipMime, "nonsense", QPoint(15, 25)));
  EXPECT_EQ(sink.Last(), "Invalid component data allocation");
  EXPECT_EQ(host.ComponentCount(), before + 1);
  // A full element refuses the drop, so the clipbox keeps its component.
  while (host.ComponentCount() < 100) ASSERT_TRUE(host.AddComponentRecord(1, 1, 5, 5, ctRect));
  sink.Clear();
  EXPECT_FALSE(Drop(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(d)), QPoint(15, 25)));
  EXPECT_EQ(sink.Last(), "Too many components");
  EXPECT_EQ(host.ComponentCount(), 100);

  TComponentDragData back;
  EXPECT_TRUE(DecodeComponentDrag(EncodeComponentDrag(d), back));
  EXPECT_EQ(back.Record, d.Record);
  EXPECT_FALSE(DecodeComponentDrag("1 0 5 00", back));
  EXPECT_FALSE(DecodeComponentDrag("1 5 5 0g", back));
}

// The component menu's move to the ClipBox hands the current component over as a drag would; without
// a ClipBox to take it the item is disabled.
TEST_F(ArrangingTest, TheComponentMenuMovesTheCurrentComponentToTheClipBox) {
  const std::int32_t a = Shown();
  QAction* move = window->findChild<QAction*>("MIMoveToCompClipBox");
  ASSERT_TRUE(move);
  window->OpenComponentMenu(1, 0, 0);
  EXPECT_FALSE(move->isEnabled());
  window->ComponentMenu->close();
  std::vector<std::string> handed;
  window->OnMoveToClipBox = [&](const QMimeData& data) {
    TComponentDragData d;
    EXPECT_TRUE(DecodeComponentDrag(data.data(kComponentClipMime).toStdString(), d));
    handed.push_back(std::to_string(d.Type) + "@" + data.data(kElementMime).toStdString());
    return true;
  };
  window->OpenComponentMenu(1, 0, 0);
  ASSERT_TRUE(move->isEnabled());
  move->trigger();
  window->ComponentMenu->close();
  window->OnMoveToClipBox = nullptr;
  EXPECT_EQ(handed, std::vector<std::string>{std::to_string(window->Components().GetType(1)) + "@" + std::to_string(a)});
}

TEST_F(ArrangingTest, DragsOutOfTheWindowAndAClickOnTheCanvasShowsTheAnswer) {
  const std::int32_t a = Shown();
  std::vector<std::string> dragged;
  window->StartDrag = [&](QMimeData* data) {
    dragged.push_back(data->hasFormat(kComponentClipMime) ? "component" : "element:" + data->data(kElementMime).toStdString());
    delete data;
  };
  // Shift+Ctrl on a component drags it to the clipbox; Ctrl on the canvas drags the element.
  Press(QPoint(60, 60), Qt::ShiftModifier | Qt::ControlModifier, window->Components().Control(1));
  Press(QPoint(2, 2), Qt::ControlModifier);
  ASSERT_EQ(dragged.size(), 2u);
  EXPECT_EQ(dragged[0], "component");
  EXPECT_EQ(dragged[1], "element:" + std::to_string(a));
  // On the question page a click on the empty canvas shows the answer.
  window->Core().SetElementMode(emQuestion);
  Press(QPoint(2, 2));
  EXPECT_EQ(window->Core().ElementMode, emAnswer);
}

// A plain click on a shown component makes it current and uses it: with "Edit On Click" and full access
// a text goes into editing, a picture or a shape into dragging; otherwise the component stays shown.
TEST_F(ArrangingTest, APlainClickEditsAShownTextAndDragsAShownPictureOrShape) {
  struct Case {
    std::uint8_t type;
    bool editOnClick;
    TAccessLevel access;
    int state;  // after the click
  };
  const Case cases[] = {{ctText, true, alFullAccess, emEditing},   {ctText, false, alFullAccess, emDisplay},
                        {ctText, true, alLearnOnly, emDisplay},    {ctImage, true, alFullAccess, emDragging},
                        {ctRect, true, alFullAccess, emDragging},  {ctEllipse, false, alFullAccess, emDisplay},
                        {ctImage, true, alLearnOnly, emDisplay}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " edit on click " << c.editOnClick << " access "
                                      << int(c.access));
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, c.type));
    set.SetCoordinates(1, 20, 20, 200, 80);
    if (c.type == ctText) set.SetComponentText(1, "Some words");
    ASSERT_TRUE(set.AddComponent(2, ctText));
    set.SetCoordinates(2, 20, 200, 200, 40);
    ASSERT_TRUE(set.Save(e));
    CollectionSettings.EditOnClick = c.editOnClick;
    window->GoToElement(e);
    TComponentHost& host = window->Components();
    ASSERT_EQ(host.ComponentData().GetComponentState(1), emDisplay);
    host.SetCurrentComponent(2);
    SetAccessLevel(c.access);
    Press(QPoint(60, 50), Qt::NoModifier, host.Control(1));
    EXPECT_EQ(host.ComponentData().GetComponentState(1), c.state);
    EXPECT_EQ(host.CurrentComponent, 1);
    SetAccessLevel(alFullAccess);
    CollectionSettings.EditOnClick = true;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A shown rich text clicked without going into editing hands the focus on to the page's button, so that
// the keys of the page keep working; one the click puts into editing keeps it.
TEST_F(ArrangingTest, AClickOnAShownRichTextLeavesTheFocusToThePageButton) {
  struct Case {
    bool editOnClick;
    int mode;
    QPushButton* TElWind::*button;  // null: the rich text keeps the focus
  };
  const Case cases[] = {{false, emDisplay, &TElWind::Learn},
                        {false, emQuestion, &TElWind::ShowAnswer},
                        {true, emDisplay, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edit on click " << c.editOnClick << " mode " << c.mode);
    const std::int32_t e = AddItem("Question", "Answer");
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    const int n = set.ComponentNo + 1;
    ASSERT_TRUE(set.AddComponent(n, ctRTF));
    set.SetCoordinates(n, 20, 200, 300, 80);
    set.SetComponentText(n, "Rich words");
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
    CollectionSettings.EditOnClick = c.editOnClick;
    window->GoToElement(e);
    if (c.mode != emDisplay) window->Core().SetElementMode(c.mode);
    TComponentHost& host = window->Components();
    ASSERT_EQ(host.ComponentData().GetComponentType(n), ctRTF);
    auto* rtf = qobject_cast<QAbstractScrollArea*>(host.Control(n));
    ASSERT_TRUE(rtf && rtf->isVisible());
    QTest::mouseClick(rtf->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    if (c.button) {
      EXPECT_EQ(QApplication::focusWidget(), window.get()->*c.button);
      EXPECT_GE(host.ComponentData().GetComponentState(n), emDisplay);
    } else {
      EXPECT_EQ(host.ComponentData().GetComponentState(n), emEditing);
      EXPECT_EQ(QApplication::focusWidget(), host.Control(n));
    }
    CollectionSettings.EditOnClick = true;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A click on a shown component that carries an element hyperlink goes to that element, whatever the
// kind of component; a text showing its translation gets its own words back on a click.
TEST_F(ArrangingTest, AClickFollowsTheHyperlinkOfEveryKindOfComponent) {
  const std::int32_t target = AddItem("Target", "T");
  for (std::uint8_t type : {ctText, ctSpell, ctRTF, ctImage, ctRect, ctHTML}) {
    SCOPED_TRACE(int(type));
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, type));
    set.SetCoordinates(1, 20, 20, 200, 80);
    set.SetComponentText(1, type == ctHTML ? "<p>A page</p>" : "Words");
    set.SetHyperlink(1, target);
    ASSERT_TRUE(set.Save(e));
    window->GoToElement(e);
    QWidget* control = window->Components().Control(1);
    ASSERT_TRUE(control);
    if (auto* web = qobject_cast<TWeb*>(control))
      emit web->Clicked(QPoint(5, 5));  // the left button released over the page
    else if (auto* box = qobject_cast<QAbstractScrollArea*>(control))
      Press(QPoint(60, 50), Qt::NoModifier, box->viewport());
    else
      Press(QPoint(60, 50), Qt::NoModifier, control);
    for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(window.get());
    EXPECT_EQ(window->ElementNo(), target);
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  }
}

// The frame of a component being dragged is all handle: a right click on it opens the component menu,
// and Alt with a press on its edge goes on cycling the state, as on the component itself.
TEST_F(ArrangingTest, TheFrameOfADraggedComponentPassesItsClicksToTheWindow) {
  Shown();
  TComponentHost& host = window->Components();
  host.SetComponentState(1, emDragging);
  QWidget* editor = host.Editor(1);
  ASSERT_TRUE(editor && editor->isVisible());
  const QPoint edge(1, editor->height() / 2);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, edge, editor->mapToGlobal(edge));
  QApplication::sendEvent(editor, &menu);
  EXPECT_TRUE(window->ComponentMenu->isVisible());
  window->ComponentMenu->hide();
  Press(editor->mapTo(Canvas(), edge), Qt::AltModifier, editor);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDisplay);
}

// A change of the element mode takes the component numbers away: the components take the new mode, the
// caption its title again and the number button is raised.
TEST_F(ArrangingTest, AChangeOfModeTakesTheComponentNumbersAway) {
  const std::int32_t e = Shown();
  TComponentHost& host = window->Components();
  std::vector<bool> button;
  window->OnComponentNumbersChanged = [&](bool on) { button.push_back(on); };
  host.ShowComponentNumbers(true);
  ASSERT_TRUE(host.ComponentNumbersShown());
  ASSERT_TRUE(window->windowTitle().startsWith(QString::number(e) + ": "));
  window->MIEditingmodeClick();
  EXPECT_FALSE(host.ComponentNumbersShown());
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  EXPECT_FALSE(window->windowTitle().startsWith(QString::number(e) + ": ")) << window->windowTitle().toStdString();
  EXPECT_EQ(button, (std::vector<bool>{true, false}));

  // Leaving the element (or the window losing the activation) takes them away too.
  host.ShowComponentNumbers(true);
  ASSERT_TRUE(host.ComponentNumbersShown());
  window->DeactivateElement();
  EXPECT_FALSE(host.ComponentNumbersShown());
  EXPECT_EQ(button, (std::vector<bool>{true, false, true, false}));
}

// A text drawn after a font was linked takes that font: in its editor at once and on the page after.
TEST_F(ArrangingTest, ADrawnTextTakesTheFontLinkedLast) {
  Shown();
  TFontRecord record;
  InitFontRecord(record);
  record.Name = "Courier";
  const std::int32_t member = db.FontRegistry->AddFont(record, "Typewriter", false);
  ASSERT_GT(member, 0);
  TComponentHost& host = window->Components();
  host.LastFontMember = std::uint16_t(member);
  Drop(kComponentToolMime, QByteArray::number(ctText), QPoint(20, 200));
  Move(QPoint(220, 260));
  Press(QPoint(220, 260));
  const int n = host.ComponentCount();
  ASSERT_EQ(host.GetType(n), ctText);
  EXPECT_EQ(host.ComponentData().GetFontMember(n), member);
  ASSERT_TRUE(host.Editor(n) && host.Editor(n)->Memo);
  EXPECT_EQ(host.Editor(n)->Memo->font().family(), "Courier");
  host.SetComponentState(n, emDisplay);
  EXPECT_EQ(host.Control(n)->font().family(), "Courier");
}

// On the empty canvas a right click opens the element menu at full access from the middle user level on;
// the menu key opens it from Basic on; a beginner gets neither.
TEST_F(ArrangingTest, ARightClickOnTheCanvasOpensTheElementMenuOnlyAboveBasic) {
  Shown();
  const QPoint at(Canvas()->width() - 3, Canvas()->height() - 3);
  ASSERT_EQ(Canvas()->childAt(at), nullptr);
  constexpr auto mouse = QContextMenuEvent::Mouse, key = QContextMenuEvent::Keyboard;
  struct Case {
    int level;
    QContextMenuEvent::Reason reason;
    TAccessLevel access;
    bool opens;
  };
  const Case cases[] = {{0, mouse, alFullAccess, false}, {1, mouse, alFullAccess, false},
                        {2, mouse, alFullAccess, true},  {3, mouse, alFullAccess, true},
                        {3, mouse, alLearnOnly, false},  {0, key, alFullAccess, false},
                        {1, key, alFullAccess, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.reason == mouse ? " mouse" : " key") +
                 (c.access == alFullAccess ? "" : " learn-only"));
    SetAccessLevel(c.access);
    CollectionSettings.UserLevel = std::uint8_t(c.level);
    window->ApplyUserLevel();
    QContextMenuEvent menu(c.reason, at, Canvas()->mapToGlobal(at));
    QApplication::sendEvent(Canvas(), &menu);
    EXPECT_EQ(window->ElementMenu->isVisible(), c.opens);
    window->ElementMenu->hide();
  }
  SetAccessLevel(alFullAccess);
}

// A press on the frame carries only Ctrl and Alt on to the window: Shift with it moves the frame of a
// dragged picture rather than opening the picture's file (which would end the dragging).
TEST_F(ArrangingTest, ShiftWithAPressOnTheFrameMovesAPictureBeingDragged) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctImage));
  set.SetCoordinates(1, 40, 50, 100, 60);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  host.SetComponentState(1, emDragging);
  QWidget* editor = host.Editor(1);
  ASSERT_TRUE(editor && editor->isVisible());
  const QPoint middle(editor->width() / 2, editor->height() / 2);
  QTest::mousePress(editor, Qt::LeftButton, Qt::ShiftModifier, middle);
  QTest::mouseMove(editor, middle + QPoint(10, 15));
  QTest::mouseRelease(editor, Qt::LeftButton, Qt::ShiftModifier, middle + QPoint(10, 15));
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDragging);
  EXPECT_EQ(Stored(1), QRect(50, 65, 100, 60));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// With "Activate on mouse move" the mouse entering a component being edited makes it current; shown
// components and the option off leave the current one.
TEST_F(ArrangingTest, TheMouseOverAnEditedComponentMakesItCurrentWithTheOption) {
  Shown();
  TComponentHost& host = window->Components();
  host.SetComponentState(1, emEditing);
  struct Case {
    bool option;
    int state;
    int current;
  };
  const Case cases[] = {{true, emEditing, 1}, {false, emEditing, 2}, {true, emDisplay, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.option << " " << c.state);
    host.SetComponentState(1, c.state);
    host.SetCurrentComponent(2);
    CollectionSettings.ActivateOnMouseMove = c.option;
    QWidget* under = c.state == emDisplay ? host.Control(1) : host.Editor(1);
    ASSERT_TRUE(under);
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), under->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(under, &e);
    EXPECT_EQ(host.CurrentComponent, c.current);
  }
  CollectionSettings.ActivateOnMouseMove = false;
}

// A click into a page being edited makes its component the current one; Alt+click puts it into dragging.
TEST_F(ArrangingTest, AClickIntoAnEditedPageMakesItCurrentAndAltClickDragsIt) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(set.AddComponent(n, ctHTML));
    set.SetCoordinates(n, 10, 10 + (n - 1) * 140, 400, 100);
    set.SetComponentText(n, "<p>page " + std::to_string(n) + "</p>");
  }
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  host.SetComponentState(1, emEditing);
  host.SetComponentState(2, emEditing);
  host.SetCurrentComponent(1);
  auto* second = qobject_cast<TWeb*>(host.Control(2));
  ASSERT_TRUE(second && second->WaitForDocument());
  QWidget* view = second->focusProxy() ? second->focusProxy() : second;
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
  EXPECT_EQ(int(host.CurrentComponent), 2);
  EXPECT_EQ(host.ComponentData().GetComponentState(2), emEditing);
  QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, QPoint(20, 15));
  EXPECT_EQ(host.ComponentData().GetComponentState(2), emDragging);
}

}  // namespace

// The occlusion layout: a picture imported with Ctrl+Q goes under the shape that hides part of it, and the
// shape moves and resizes with the mouse over the picture.
TEST_F(ArrangingTest, TheOcclusionShapeStaysOverAPictureImportedBesideItAndFollowsItsDragsAndHandles) {
  ShowOcclusionItem();
  TComponentHost& host = window->Components();
  ASSERT_EQ(host.ComponentCount(), 4);
  ASSERT_EQ(host.GetType(3), ctImage);
  ASSERT_EQ(host.GetType(4), ctRRect);
  TempDir files;
  const std::string png = files.File("femur.png");
  {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  }
  // A click on the empty picture, then Ctrl+Q.
  const QRect picture = Stored(3);
  Press(picture.topLeft() + QPoint(10, 10), Qt::NoModifier, host.Control(3));
  ASSERT_EQ(host.CurrentComponent, 3);
  ChooseRegistryFile = [&](int, const std::string&) { return png; };
  sink.AnswerInput("Femur");
  sink.Answer(mrYes);
  QAction* import = window->findChild<QAction*>("MIImport");
  ASSERT_NE(import, nullptr);
  import->trigger();
  ChooseRegistryFile = nullptr;
  ASSERT_GT(host.ComponentData().GetImageMember(3), 0) << ::testing::PrintToString(sink.Texts());
  DrainPostedEvents();
  const QRect shape = Stored(4);
  EXPECT_EQ(TopAt(shape.center()), 4) << "the shape lies over the picture being dragged";
  Press(picture.topLeft() + QPoint(10, 10), Qt::AltModifier, host.Editor(3));
  ASSERT_EQ(host.ComponentData().GetComponentState(3), emDisplay);
  EXPECT_EQ(TopAt(shape.center()), 4) << "the shape lies over the picture shown";
  // The user's mouse through the window: a press on the shown shape and a drag move it at once.
  DragOnScreen(shape.center(), shape.center() + QPoint(30, 20));
  EXPECT_EQ(Stored(4), shape.translated(30, 20)) << "the first drag moves the shape";
  const QRect moved = Stored(4);
  DragOnScreen(moved.bottomRight(), moved.bottomRight() + QPoint(25, 15));
  EXPECT_EQ(Stored(4), QRect(moved.topLeft(), moved.size() + QSize(25, 15))) << "the corner resizes it";
  EXPECT_EQ(TopAt(Stored(4).center()), 4);
}

// The whole element being edited (a new item with a template applied starts so), a drag that starts inside
// a picture or a shape moves it: it has nothing to type into, and the press alone did nothing.
TEST_F(ArrangingTest, AnEditedShapeOrPictureMovesWithADragThatStartsInsideIt) {
  ShowOcclusionItem();
  window->Core().SetElementMode(emEditing);
  DrainPostedEvents();
  TComponentHost& host = window->Components();
  ASSERT_EQ(host.ComponentData().GetComponentState(4), emEditing);
  for (const int n : {4, 3}) {
    SCOPED_TRACE(n);
    const QRect before = Stored(n);
    const QPoint from = n == 4 ? before.center() : before.topLeft() + QPoint(40, 40);
    DragOnScreen(from, from + QPoint(-30, 25));
    EXPECT_EQ(Stored(n), before.translated(-30, 25)) << "the drag moves the component";
  }
  EXPECT_EQ(TopAt(Stored(4).center()), 4) << "the shape still lies over the picture";
}

// A picture laid over the answer while editing stays over it when the answer is shown: the layout edited
// is the layout learned.
TEST_F(ArrangingTest, APictureOverTheAnswerStaysOverItWhenTheAnswerShows) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetComponentText(1, "Which bone?");
  set.SetCoordinates(1, 10, 10, 300, 60);
  ASSERT_TRUE(set.AddComponent(2, ctText));
  set.SetComponentText(2, "The femur");
  set.SetAnswerDisplay(2);
  set.SetCoordinates(2, 10, 100, 300, 100);
  ASSERT_TRUE(set.AddComponent(3, ctRect));
  set.SetColor(3, 0x000000FF);
  set.SetCoordinates(3, 200, 80, 200, 150);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  const QPoint overlap(250, 150);
  ASSERT_EQ(TopAt(overlap), 3);
  window->Core().SetElementMode(emEditing);
  EXPECT_EQ(TopAt(overlap), 3) << "while editing";
  window->Core().SetElementMode(emQuestion);
  EXPECT_FALSE(host.Control(2)->isVisible());
  window->Core().SetElementMode(emAnswer);
  ASSERT_TRUE(host.Control(2)->isVisible());
  EXPECT_EQ(TopAt(overlap), 3) << "the answer shown lies under the picture laid over it";
}

namespace {

// The current component survives the element's changes of mode (editing, question, answer and back); a new
// element starts at its first.
TEST_F(ArrangingTest, TheCurrentComponentSurvivesTheChangesOfMode) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = e;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(set.AddComponent(n, ctText));
    set.SetComponentText(n, "Text " + std::to_string(n));
    set.SetCoordinates(n, 20, 20 + 60 * n, 200, 40);
  }
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  host.SetCurrentComponent(3);
  for (const int mode : {emEditing, emDisplay, emQuestion, emAnswer, emDisplay}) {
    window->Core().SetElementMode(mode);
    EXPECT_EQ(host.CurrentComponent, 3) << "mode " << mode;
  }
  const std::int32_t other = AddElement(1, ElementType::Topic);
  TComponentData two(&db);
  two.ElementNo = other;
  ASSERT_TRUE(two.AddComponent(1, ctText));
  ASSERT_TRUE(two.AddComponent(2, ctText));
  ASSERT_TRUE(two.Save(other));
  window->GoToElement(other);
  EXPECT_EQ(host.CurrentComponent, 1);
}

}  // namespace

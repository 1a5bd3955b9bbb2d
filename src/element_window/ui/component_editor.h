#pragma once
// The editor window of a component in editing or dragging state: a frame laid over the component on
// the canvas with handles on its edges and corners. The component's display control moves inside it
// (Text, Spell and Sound texts are edited in the editor's own memo instead); in dragging state the
// whole editor moves with the mouse. Mouse presses and moves go on to the window through the host,
// and Enter and Tab in its texts are posted to the window.
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "element_window/editor_frame.h"

class QPlainTextEdit;
class TComponentHost;

class TComponentEditor : public QFrame {
  Q_OBJECT
 public:
  // Made on the canvas (CreateComponentEditor); host may be null in tests of the frame alone.
  TComponentEditor(QWidget* canvas, int compNo, std::uint8_t type, TComponentHost* host = nullptr);
  ~TComponentEditor() override;
  // The frame drawn around the component on every side.
  static constexpr int kFrameWidth = 3;

  int CompNo = 0;
  std::uint8_t CompType = 0;
  TComponentHost* ElWind = nullptr;  // the window side (its component host)

  // What the editor holds while the component is edited or dragged (null otherwise).
  QPlainTextEdit* Memo = nullptr;         // Text, Spell, Sound
  QPointer<QWidget> RichEditControl;     // RTF
  QPointer<QWidget> ImageControl;        // Image
  QPointer<QWidget> ShapeControl;        // Ellipse, Rect, RRect, DownLine, UpLine
  QPointer<QWidget> ButtonControl;       // Script, Binary
  QPointer<QWidget> ObjectControl;       // OLE
  QPointer<QWidget> PlayerControl;       // Sound: its player pane, the memo shown in it
  // HTML pages and video panes stay on the canvas (a page engine is not moved between parents) and
  // follow the editor's inner box; the editor then shows only its frame.
  QPointer<QWidget> FollowingControl;
  // The display control has been taken in (TransferComponentObject).
  bool ObjectInside = false;

  // Builds the content for the type (the memo for Text, Spell and Sound).
  void SetComponentType(std::uint8_t type);
  // The component's state from the component set (0 when it cannot be read).
  int GetState() const;
  std::int32_t ComponentColor() const;
  // Applies the component's present state: colours, enabled controls, the memo's read-only rule.
  void UpdateState();
  void UpdateColor(int state);
  void UpdateMemoReadOnly(int state);

  // A display control moved into the editor (filling it) or back onto the canvas.
  void Host(QWidget* control, QPointer<QWidget>& slot);
  void Release(QPointer<QWidget>& slot, QWidget* canvas);
  // The memo lent to a hosted control comes back to the editor.
  void TakeBackMemo();
  // A control that stays on the canvas and follows the editor's inner box (null: none).
  void Follow(QWidget* control);
  // The box inside the frame, in canvas coordinates.
  QRect InnerGeometry() const;

  // Memo texts.
  void LoadText(const std::string& text);  // without marking it modified
  bool TextModified() const;
  std::string Text() const;
  void ClearModified();

  // A box set for the user (a drag, a one-pixel move): the window is told as for a drag.
  void SetBoxByUser(const QRect& box);
  // The point (editor coordinates) is on the frame, or anywhere while dragging: a handle, not the content.
  bool HandleAt(QPoint at) const;
  // A move or resize by the mouse is under way.
  bool Tracking() const { return hit_ != TFrameHit::Outside; }
  // A press made elsewhere (on the shown component) goes on as a move of this frame until its release.
  void BeginMove(QPoint pressGlobal);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LayOut();
  void UpdateFrameMask();
  void SetCursorFor(TFrameHit hit);
  // Enter and Tab of the memo and the rich edit; true when the key was used here.
  bool TextKey(QObject* watched, QKeyEvent* e);
  void PostKey(int key);
  bool Dragging() const;
  // A move or resize by the frame part hit starts from the press at pressGlobal.
  void StartTracking(TFrameHit hit, QPoint pressGlobal);
  TFrameHit hit_ = TFrameHit::Outside;
  QPoint pressGlobal_;
  TFrameBox startBox_;
  bool userChange_ = false;
  int state_ = 2;
};

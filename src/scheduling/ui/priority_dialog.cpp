/*
 * Lets the user move one element within the priority queue while position, percentage and bar stay
 * in step. The handlers of those three controls turn their input into a queue position and pass it
 * to Show, which rewrites the controls and the neighbours under the Updating flag, so its own
 * writes do not start the handlers again. The new place and the edited fields are applied only by
 * OKClick. Element must be set before the dialog is shown, because showEvent loads from it;
 * EditPriority keeps that order.
 */
#include "scheduling/ui/priority_dialog.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "scheduling/scheduling_neighbours.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A neighbour's title cut to the room the dialog has ("..." at the end); the dialog does not grow with it.
class TElidingLabel : public QLabel {
 public:
  // An element's caption, shown as it is.
  explicit TElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }
  explicit TElidingLabel(QWidget* parent) : TElidingLabel(QString(), parent) {}
  // A minimum width of 0 lets the layout squeeze the label below the length of its text;
  // paintEvent then shortens what is drawn.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  // The wish for room stops at 320 pixels, so a long title cannot widen the dialog when it is
  // first laid out.
  QSize sizeHint() const override {
    const QSize full = QLabel::sizeHint();
    return {std::min(full.width(), 320), full.height()};
  }

 protected:
  // Only the drawn text is shortened, anew for the width at each paint. text() keeps the full
  // caption, which Show relies on when it copies it into the tooltip.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = contentsRect();
    style()->drawItemText(&painter, r, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
  }
};

bool ParseDouble(const QString& text, double& v) {
  bool ok = false;
  v = QString(text).replace(',', '.').trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

// Without a collection or queue the count is 0, which makes the range test in the position handler
// refuse every number.
std::int32_t QueueCount() {
  const TQueue* queue = CollectionExists() ? TheCollection().PriorityQueue.get() : nullptr;
  return queue ? queue->Count() : 0;
}

}  // namespace

// The inverse of BarToPercent, rounded to a whole bar step: 25 % gives sqrt(0.25) * 100 = 50, and
// 50 gives 25 % back. Rounding loses detail: 3 % lands on 17, which reads back as 2.89 %. The
// square gives the high priorities near 0 % more of the bar's length.
int TPriorityDlg::PercentToBar(double x) { return int(std::nearbyint(std::sqrt(std::max(x, 0.0) / 100) * 100)); }
double TPriorityDlg::BarToPercent(int t) { return double(t) * t / 100; }

TPriorityDlg::TPriorityDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PriorityDlg");
  setWindowTitle("Priority");
  TakeMainWindowFont(this);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  auto button = [this](const char* name, const char* text) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    return b;
  };
  PositionEdit = edit("PositionEdit");
  PercentEdit = edit("PercentEdit");
  IntervalEdit = edit("IntervalEdit");
  FI = edit("FI");
  AF = edit("AF");
  Ordinal = edit("Ordinal");
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(0, 100);
  TrackBar1->setPageStep(10);
  IntervalBtn = button("IntervalBtn", "...");
  GoBefore = button("GoBefore", "Go");
  GoThis = button("GoThis", "Go");
  GoAfter = button("GoAfter", "Go");
  Before = new TElidingLabel("-", this);
  This = new TElidingLabel(this);
  After = new TElidingLabel("-", this);
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("Cancel");

  auto* form = new QFormLayout;
  form->addRow("&Position:", PositionEdit);
  form->addRow("P&ercentage (0 highest):", PercentEdit);
  form->addRow(TrackBar1);
  auto* interval = new QHBoxLayout;
  interval->addWidget(IntervalEdit);
  interval->addWidget(IntervalBtn);
  form->addRow("Remaining interval:", interval);
  form->addRow("&Forgetting index:", FI);
  form->addRow("&A-Factor:", AF);
  form->addRow("&Ordinal:", Ordinal);
  auto* neighbours = new QGridLayout;
  neighbours->addWidget(GoBefore, 0, 0);
  neighbours->addWidget(Before, 0, 1);
  neighbours->addWidget(GoThis, 1, 0);
  neighbours->addWidget(This, 1, 1);
  neighbours->addWidget(GoAfter, 2, 0);
  neighbours->addWidget(After, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(neighbours);
  layout->addLayout(buttons);

  auto action = [this](const char* name, const QKeySequence& key, auto handler) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
  };
  action("MIIncrease", QKeySequence(Qt::ALT | Qt::Key_Left), [this] { MIIncreaseClick(); });
  action("MIDecrease", QKeySequence(Qt::ALT | Qt::Key_Right), [this] { MIDecreaseClick(); });
  action("InvPercent1", QKeySequence(Qt::ALT | Qt::Key_R), [this] { PercentEdit->setFocus(); });
  action("InvPosition1", QKeySequence(Qt::ALT | Qt::Key_P), [this] { PositionEdit->setFocus(); });

  // textChanged also fires for setText, hence the Updating test. The number is read as 64 bits and
  // compared with the queue before it is narrowed, so a too long number is refused instead of
  // wrapping. Input out of range changes nothing here; OKClick deals with it.
  connect(PositionEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (Updating) return;
    bool ok = false;
    const long long p = t.trimmed().toLongLong(&ok);
    if (ok && p >= 1 && p <= QueueCount()) Show(std::int32_t(p), true);
  });
  // Show is told to leave the percentage alone, since rewriting it would replace the text and move
  // the cursor while the user is still typing.
  connect(PercentEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (Updating) return;
    double x = 0;
    if (ParseDouble(t, x) && x >= 0 && x <= 100) Show(PriorityToPosition(x), false);
  });
  // Only the user's own moves of the bar place the element, and only those made with the left mouse button
  // or the Left and Right arrow keys: Page Up/Down, Up/Down, Home, End and the wheel move the bar alone.
  TrackBar1->installEventFilter(this);
  // Whether the bar is held is tested at once and not in the queued call, since a short click may
  // have ended by the time that call runs.
  connect(TrackBar1, &QSlider::actionTriggered, this, [this](int) {
    if (Updating || !BarHeld()) return;
    // The action moves the bar after this signal: the new value is read once it has.
    QMetaObject::invokeMethod(
        this, [this] { Show(PriorityToPosition(BarToPercent(TrackBar1->value())), true); }, Qt::QueuedConnection);
  });
  connect(TrackBar1, &QSlider::sliderMoved, this, [this](int t) {
    if (!Updating && BarHeld()) Show(PriorityToPosition(BarToPercent(t)), true);
  });
  // These four flags follow textEdited, which fires for typing but not for setText, so filling the
  // fields in Load does not mark them as changed.
  connect(IntervalEdit, &QLineEdit::textEdited, this, [this] { intervalModified_ = true; });
  connect(FI, &QLineEdit::textEdited, this, [this] { fiModified_ = true; });
  connect(AF, &QLineEdit::textEdited, this, [this] { afModified_ = true; });
  connect(Ordinal, &QLineEdit::textEdited, this, [this] { ordinalModified_ = true; });
  connect(IntervalBtn, &QToolButton::clicked, this, [this] { IntervalBtnClick(); });
  connect(GoBefore, &QToolButton::clicked, this, [this] { GoTo(beforeElement_, true); });
  connect(GoAfter, &QToolButton::clicked, this, [this] { GoTo(afterElement_, true); });
  connect(GoThis, &QToolButton::clicked, this, [this] { GoTo(Element, false); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPriorityDlg::showEvent(QShowEvent* e) {
  RestoreFormPlacement(this, "Priority");
  // Each show event reads the element afresh and drops the modified flags, so the collection and
  // its priority queue must exist by then.
  Load();
  IntervalBtn->setFixedSize(IntervalEdit->sizeHint().height(), IntervalEdit->sizeHint().height());
  QDialog::showEvent(e);
}

void TPriorityDlg::hideEvent(QHideEvent* e) {
  SaveFormPlacement(this, "Priority");
  QDialog::hideEvent(e);
}

// The filter sees an event before the bar handles it, so the held flags are already right when the
// bar emits its signals. It only takes notes: the event is passed on in every case.
bool TPriorityDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == TrackBar1) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) leftButtonHeld_ = e->type() != QEvent::MouseButtonRelease;
        break;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        // An auto-repeated release comes while the key is still down.
        const bool arrow = k->key() == Qt::Key_Left || k->key() == Qt::Key_Right;
        if (arrow && !(e->type() == QEvent::KeyRelease && k->isAutoRepeat())) arrowKeyHeld_ = e->type() == QEvent::KeyPress;
        break;
      }
      case QEvent::FocusOut:
        // A key released after the focus has gone is not reported to the bar, and the flag would
        // otherwise stay set.
        arrowKeyHeld_ = false;
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// An arrow key released outside the position and percentage edits moves the focus to the bar, so
// the next arrow press moves the element. Keys with a modifier are left out, as Alt+Left and
// Alt+Right are the shortcuts for Step.
void TPriorityDlg::keyReleaseEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier &&
      !PositionEdit->hasFocus() && !PercentEdit->hasFocus()) {
    TrackBar1->setFocus();
    e->accept();
    return;
  }
  QDialog::keyReleaseEvent(e);
}

// Fills the dialog from the stored element. Show comes first because it clears Updating when it
// ends; the flag is then raised again for the remaining fields.
void TPriorityDlg::Load() {
  TDatabase& db = TheCollection();
  Show(db.PriorityQueue->IndexOf(Element), true);
  TElementInfo r;
  db.ReadElementInfo(Element, r);
  Updating = true;
  if (r.Status != ElementStatus::Memorized) {
    IntervalEdit->setText("-");
    IntervalEdit->setEnabled(false);
    IntervalBtn->setEnabled(false);
  } else {
    // What is left of the interval: 30 days with the last repetition 10 days ago shows 20. An
    // overdue element shows a negative number, such as 10 - 12 = -2.
    IntervalEdit->setText(QString::number(r.Interval - (db.Today() - r.LastRepetition)));
  }
  // A stored index of 0 means the element has none of its own, so the collection's default is
  // shown in words.
  FI->setText(r.ForgettingIndex ? QString::number(r.ForgettingIndex)
                                : Q("Default (" + std::to_string(db.Header.DefaultForgettingIndex) + ")"));
  // The A-Factor is stored in thousandths: 1250 is shown as 1.25. For an item the field is
  // read-only, so its modified flag cannot be set by typing.
  AF->setText(Q(FormatFloat("0.###", r.AFactor / 1000.0)));
  AF->setReadOnly(r.Type == ElementType::Item);
  Ordinal->setText(Q(FormatFloat("0.##", r.Ordinal)));
  Updating = false;
  intervalModified_ = fiModified_ = afModified_ = ordinalModified_ = false;
}

// The one place that brings all controls to a position. It changes only the dialog, not the queue.
// A position of 0 or less is reported and leaves the controls as they were.
void TPriorityDlg::Show(std::int32_t position, bool withPercentage) {
  if (position <= 0) {
    ShowError("Priority position is " + std::to_string(position));
    return;
  }
  const TQueue& q = *TheCollection().PriorityQueue;
  Updating = true;
  const double x = PositionToPriority(position);
  PositionEdit->setText(QString::number(position));
  if (withPercentage) PercentEdit->setText(Q(FormatFloat("0.####", x)));
  auto at = [&](std::int32_t p) { return p >= 1 && p <= q.Count() ? q.Get(p) : 0; };
  // The neighbours are read from the queue as it stands, stepping over the edited element itself.
  // With the element at 5, Show(5) finds it there and takes 6 as the one after and 4 as the one
  // before. Past either end the result is 0, which shows "-" and disables the button.
  afterElement_ = at(position);
  if (afterElement_ == Element) afterElement_ = at(position + 1);
  beforeElement_ = at(position - 1);
  if (beforeElement_ == Element) beforeElement_ = at(position - 2);
  After->setText(afterElement_ ? Q("After: " + ElementCaption(afterElement_)) : "-");
  Before->setText(beforeElement_ ? Q("Before: " + ElementCaption(beforeElement_)) : "-");
  After->setToolTip(PlainToolTip(After->text()));
  Before->setToolTip(PlainToolTip(Before->text()));
  GoAfter->setEnabled(afterElement_ != 0);
  GoBefore->setEnabled(beforeElement_ != 0);
  This->setText(Q("Edited: " + ElementCaption(Element)));
  This->setToolTip(PlainToolTip(This->text()));
  TrackBar1->setValue(PercentToBar(x));
  Updating = false;
}

// Works on the percentage as shown: from 50, the factor 0.8 gives 40 and 1.2 gives 60, while 90 *
// 1.2 = 108 is cut to 100. A percentage of 0 stays 0, and text that is not a number makes the step
// do nothing.
void TPriorityDlg::Step(double factor) {
  double x = 0;
  if (!ParseDouble(PercentEdit->text(), x)) return;
  x = std::clamp(x * factor, 0.0, 100.0);
  Show(PriorityToPosition(x), true);
}

// Shows the element in the element window. The dialog turns dark while a neighbour is shown there
// and returns to its normal colour for the edited element.
void TPriorityDlg::GoTo(std::int32_t element, bool shadow) {
  if (element == 0) return;
  SchedulingNeighbours().GoToElement(element);
  setBackgroundRole(shadow ? QPalette::Dark : QPalette::Window);
  setAutoFillBackground(shadow);
}

void TPriorityDlg::IntervalBtnClick() {
  bool ok = false;
  std::int32_t days = IntervalEdit->text().toInt(&ok);
  if (!ok) days = 1;
  days = std::clamp(days, 1, 10000);
  if (!GetInterval(days, 1, 10000)) return;
  IntervalEdit->setText(QString::number(days));
  // setText does not emit textEdited, so the flag must be set by hand or OKClick would ignore the
  // chosen interval.
  intervalModified_ = true;
}

// With read-only access nothing happens and the dialog stays open. Otherwise the marked fields are
// applied first, then the position, then the change is announced.
void TPriorityDlg::OKClick() {
  if (CurrentAccessLevel() == alReadOnly) return;
  TDatabase& db = TheCollection();
  if (SchedulingNeighbours().ShownElement() != Element) {
    // A second OK applies, once the element window shows the edited element again.
    GoTo(Element, false);
    return;
  }
  bool ok = false;
  if (intervalModified_) {
    const int days = IntervalEdit->text().trimmed().toInt(&ok);
    // The call names no element; after the check above, the element window shows the edited one.
    // Zero and negative days become 1.
    if (ok) SchedulingNeighbours().RescheduleInDays(std::max(days, 1));
  }
  if (fiModified_) SetForgettingIndexText(db, Element, FI->text().toStdString());
  if (afModified_) SetAFactorText(db, Element, AF->text().toStdString());
  if (ordinalModified_) SetOrdinalText(db, Element, Ordinal->text().toStdString());
  TQueue& q = *db.PriorityQueue;
  std::int32_t target = 0;
  // The position edit decides, since Show writes every accepted percentage or bar move into it. A
  // typed 99999 in a queue of 5000 is cut to 5000, and the lower bound of 1 on the count keeps the
  // clamp valid for an empty queue. The bar counts only when the edit holds no number.
  const long long typed = PositionEdit->text().trimmed().toLongLong(&ok);
  if (ok)
    target = std::int32_t(std::clamp<long long>(typed, 1, std::max(q.Count(), 1)));
  else
    target = PriorityToPosition(BarToPercent(TrackBar1->value()));
  if (PriorityPosition(Element) == 0)
    ShowError("Cannot find element in priority queue\r\n" + ElementCaption(Element));
  PriorityIndex().Place(q, Element, target);
  q.Save();
  SchedulingNeighbours().PostElementChanged(Element);
  accept();
}

// An exception that arrives here is shown and counts as not accepted.
bool EditPriority(QWidget* parent, std::int32_t element) {
  try {
    TPriorityDlg dlg(parent);
    dlg.Element = element;
    return dlg.exec() == QDialog::Accepted;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error editing priority", &e);
    return false;
  }
}

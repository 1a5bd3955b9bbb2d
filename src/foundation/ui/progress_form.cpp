/*
 * Shows how far a long run has come and collects the user's wish to stop it. Refresh copies the
 * texts and the fraction of a TProgressBox into the labels and the bar and paints the form at
 * once, without waiting for the event loop. The Cancel button, Esc and the title bar's close
 * button do no more than set cancelRequested_, which the run reads through PollCancel. That flag
 * is not cleared again, so a form that was asked to stop keeps saying so. The window goes away
 * through HideBox, not through the user's input.
 */
#include "foundation/ui/progress_form.h"
#include "foundation/ui/ui_helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/shell_services.h"
#include "foundation/ui/system_ui.h"
#include "foundation/ui/window_placement_ui.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

QLabel* ValueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The column keeps its width while a growing number still fits in 90 pixels.
  label->setMinimumWidth(90);
  return label;
}
}  // namespace

TProgressPaintBox::TProgressPaintBox(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(22);
  // Qt does not clear the background of an opaque widget, so PaintProgress has to fill every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgressPaintBox::SetFraction(double fraction) {
  if (fraction == fraction_) return;
  fraction_ = fraction;
  // Asked for by itself: the form's repaint left the bar and its percentage as first drawn.
  update();
}

void TProgressPaintBox::paintEvent(QPaintEvent*) { PaintProgress(); }

// The done part in the shadow colour, the rest in the window colour, the percentage centred over both.
void TProgressPaintBox::PaintProgress() {
  QPainter p(this);
  const QPalette& pal = palette();
  // x is where the two rectangles meet, so together they cover the full width: with a width of 200
  // and x at 50, the light one takes pixels 50 to 199 and the dark one 0 to 49.
  const int x = ProgressBarFill(width(), fraction_);
  p.fillRect(QRect(x, 0, width() - x, height()), pal.color(QPalette::Base));
  p.fillRect(QRect(0, 0, x, height()), pal.color(QPalette::Dark));
  // The text stands in the middle, so its colour changes at one half, about when the dark part
  // gets there.
  p.setPen(pal.color(fraction_ >= 0.5 ? QPalette::ButtonText : QPalette::Text));
  p.drawText(rect(), Qt::AlignCenter, Q(ProgressPercentText(fraction_)));
}

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  TakeMainWindowFont(this);

  auto* counts = new QGridLayout;
  TotalLabel = new QLabel(tr("Total:"), this);
  Total = ValueLabel(this);
  PassedLabel = new QLabel(tr("Done:"), this);
  Passed = ValueLabel(this);
  ToDoLabel = new QLabel(tr("To do:"), this);
  ToDo = ValueLabel(this);
  counts->addWidget(TotalLabel, 0, 0);
  counts->addWidget(Total, 0, 1);
  counts->addWidget(PassedLabel, 1, 0);
  counts->addWidget(Passed, 1, 1);
  counts->addWidget(ToDoLabel, 2, 0);
  counts->addWidget(ToDo, 2, 1);

  TimePanel = new QFrame(this);
  TimePanel->setFrameShape(QFrame::StyledPanel);
  auto* times = new QGridLayout(TimePanel);
  TimePassedLabel = new QLabel(tr("Time passed:"), TimePanel);
  TimePassed = ValueLabel(TimePanel);
  TimeExpectedLabel = new QLabel(tr("Expected:"), TimePanel);
  TimeExpected = ValueLabel(TimePanel);
  TimeLeftLabel = new QLabel(tr("Left:"), TimePanel);
  TimeLeft = ValueLabel(TimePanel);
  times->addWidget(TimePassedLabel, 0, 0);
  times->addWidget(TimePassed, 0, 1);
  times->addWidget(TimeExpectedLabel, 1, 0);
  times->addWidget(TimeExpected, 1, 1);
  times->addWidget(TimeLeftLabel, 2, 0);
  times->addWidget(TimeLeft, 2, 1);

  auto* top = new QHBoxLayout;
  top->addLayout(counts);
  top->addWidget(TimePanel);

  PaintBox1 = new TProgressPaintBox(this);

  MemoryLabel = new QLabel(this);
  Memory = ValueLabel(this);
  CountLabel = new QLabel(this);
  CountValue = ValueLabel(this);
  auto* extra = new QGridLayout;
  extra->addWidget(MemoryLabel, 0, 0);
  extra->addWidget(Memory, 0, 1);
  extra->addWidget(CountLabel, 1, 0);
  extra->addWidget(CountValue, 1, 1);

  ReportLabel = new QLabel(this);
  ReportLabel->setFrameShape(QFrame::Panel);
  ReportLabel->setFrameShadow(QFrame::Sunken);
  ReportLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ReportLabel->setMinimumWidth(360);
  // Markup characters in a message show as typed.
  ReportLabel->setTextFormat(Qt::PlainText);

  Cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"), this);
  // Otherwise Enter in the dialog could press Cancel and stop the run.
  Cancel->setAutoDefault(false);
  connect(Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Cancel);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(PaintBox1);
  layout->addLayout(extra);
  layout->addWidget(ReportLabel);
  layout->addLayout(buttons);

  // The texts of a box that has not started yet.
  const TProgressDisplay initial;
  Total->setText(Q(initial.Total));
  Passed->setText(Q(initial.Passed));
  TimePassed->setText(Q(initial.TimePassed));
  TimeExpected->setText(Q(initial.TimeExpected));
  TimeLeft->setText(Q(initial.TimeLeft));
  MemoryLabel->setText(Q(initial.MemoryLabel));
  CountLabel->setText(Q(initial.CountLabel));
  CountValue->setText(Q(initial.CountValue));
  // Comes after the texts, so that the size fits them; showEvent places the form by this width and
  // height.
  adjustSize();
}

// The class has two bases; the cast picks the QWidget part, so the address passed on is that of
// the widget.
TProgressForm::~TProgressForm() { ShellServices().FormDestroyed(static_cast<QWidget*>(this)); }

void TProgressForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  int left = 0, top = 0;
  // The place is worked out anew at each show event, from the number of boxes alive and the
  // current size.
  ProgressBoxPosition(ProgressBoxesAlive(), width(), height(), left, top);
  move(left, top);
  // A newly shown stay-on-top window is already in front; it takes the focus for Esc.
  activateWindow();
}

void TProgressForm::ShowBox(const std::string& caption) {
  setWindowTitle(Q(caption));
  show();
  // Both steps are skipped while another program is in front. repaint draws immediately, where
  // update would wait for the event loop.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
    repaint();
    SetStayOnTop(this, true);
  }
}

void TProgressForm::Refresh(const TProgressBox& box) {
  const TProgressDisplay& d = box.Display();
  Total->setText(Q(d.Total));
  Passed->setText(Q(d.Passed));
  ToDo->setText(Q(d.ToDo));
  TimePassed->setText(Q(d.TimePassed));
  TimeExpected->setText(Q(d.TimeExpected));
  TimeLeft->setText(Q(d.TimeLeft));
  MemoryLabel->setText(Q(d.MemoryLabel));
  Memory->setText(Q(d.Memory));
  if (CountLabel->text() != Q(d.CountLabel)) CountLabel->setText(Q(d.CountLabel));
  CountValue->setText(Q(d.CountValue));
  ReportLabel->setText(Q(d.ReportLabel));
  PaintBox1->SetFraction(d.Fraction);
  // A hidden form takes the new texts but is not painted. The bar's own update() is only queued;
  // ProcessPaint can deliver it.
  if (isVisible()) repaint();
}

bool TProgressForm::PollCancel() {
  // Set from the flag at each poll, so a button that was disabled becomes usable again unless
  // KeepCancelDisabled(true) is in force.
  Cancel->setEnabled(!cancelKeptDisabled_);
  const TDiscardedInput input = DiscardPendingInput(Cancel);
  // The input is thrown away, but an Esc or a click on Cancel among it is kept in the flag, so
  // this call and each later one return true.
  if (input.escape || input.cancelClick) cancelRequested_ = true;
  return cancelRequested_;
}

void TProgressForm::HideBox() { hide(); }

void TProgressForm::KeepCancelDisabled(bool keep) {
  cancelKeptDisabled_ = keep;
  // Disabling works at once. KeepCancelDisabled(false) only clears the flag, and the button comes
  // back at the next PollCancel.
  if (keep) Cancel->setEnabled(false);
}

void TProgressForm::ProcessPaint() {
  // Delivers just the queued paint requests, for all widgets. Clicks, keys and timers stay in the
  // queue, so no handler for them runs in the middle of the run's work.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void TProgressForm::CancelClick() { cancelRequested_ = true; }

// Esc reaching the box asks the run to stop; the box itself stays until the run finishes.
void TProgressForm::reject() { CancelClick(); }

void TProgressForm::closeEvent(QCloseEvent* event) {
  CancelClick();
  // Ignoring the event keeps the window open; QDialog's own handler, which would close it, is not
  // called.
  event->ignore();
}

// The form has no parent widget, so the returned pointer is its only owner.
std::unique_ptr<IProgressView> CreateProgressForm() { return std::make_unique<TProgressForm>(); }

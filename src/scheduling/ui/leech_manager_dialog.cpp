/*
 * Shows an element's lapses and interval as two split bars in a modal dialog and turns the user's
 * choice into callbacks or posted messages for the element window. The constructor does the bulk
 * of the work: it builds the controls, reads the element once, loads the global leech settings and
 * wires the buttons. Commands that leave the dialog go through reject(), which QDialog routes to
 * done(), where the position and the check boxes are written back to the globals. Grades stay
 * locked until the answer has been asked for.
 */
#include "scheduling/ui/leech_manager_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/element_window_core.h"
#include "foundation/help.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/posted_messages.h"
#include "scheduling/leech.h"


namespace {

// Has nothing of its own to draw: a repaint is handed to the dialog's PaintBars together with this
// widget's address, by which the dialog tells the lapse bar from the interval bar.
class TBar : public QWidget {
 public:
  TBar(TLeechManagerDlg* owner, QLabel* label) : QWidget(owner), owner_(owner), label_(label) {
    setMinimumSize(200, 22);
    // The label arrives without a parent; adopting it gives it an owner and, as a child widget,
    // puts its text above whatever the bar paints.
    label_->setParent(this);
    label_->move(6, 3);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->PaintBars(p, this);
  }

 private:
  TLeechManagerDlg* owner_;
  QLabel* label_;
};

}  // namespace

TLeechManagerDlg::TLeechManagerDlg(TLeechActions actions, QWidget* parent) : QDialog(parent), actions_(std::move(actions)) {
  setObjectName("LeechManagerDlg");
  setWindowTitle("Leech");
  TakeMainWindowFont(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default otherwise, and the focused one would take Enter
    // from the button chosen with setDefault.
    b->setAutoDefault(false);
    return b;
  };
  Continue = button("Continue", "&Continue");
  ShowAnswer = button("ShowAnswer", "&Show answer");
  Postpone = button("Postpone", "&Postpone");
  EditBtn = button("EditBtn", "&Edit");
  Forget = button("Forget", "&Forget");
  Dismiss = button("Dismiss", "D&ismiss");
  Delete = button("Delete", "De&lete");
  Reschedule = button("Reschedule", "&Reschedule");
  ParamsBtn = button("ParamsBtn", "P&arameters");
  SaveLayout = button("SaveLayout", "Save la&yout");
  HelpBtn = button("HelpBtn", "&Help");
  Bright = button("Bright", "Bright");
  Good = button("Good", "Good");
  Pass = button("Pass", "Pass");
  Fail = button("Fail", "Fail");
  Bad = button("Bad", "Bad");
  Null = button("Null", "Null");
  PostponeIntervalEdit = new QLineEdit(this);
  PostponeIntervalEdit->setObjectName("PostponeIntervalEdit");
  PostponeIntervalEdit->setReadOnly(true);
  ChooseInterval = new QToolButton(this);
  ChooseInterval->setObjectName("ChooseInterval");
  ChooseInterval->setText("...");
  LapsesLabel = new QLabel;
  IntervalLabel = new QLabel;
  LapsesPaintBox = new TBar(this, LapsesLabel);
  LapsesPaintBox->setObjectName("LapsesPaintBox");
  IntervalPaintBox = new TBar(this, IntervalLabel);
  IntervalPaintBox->setObjectName("IntervalPaintBox");
  AutoPostponeBox = new QCheckBox("Postpone leeches automatically", this);
  AutoPostponeBox->setObjectName("AutoPostponeBox");
  AutoForgetBox = new QCheckBox("Forget leeches automatically", this);
  AutoForgetBox->setObjectName("AutoForgetBox");
  UseSemiLeechesBox = new QCheckBox("Include semi-leeches", this);
  UseSemiLeechesBox->setObjectName("UseSemiLeechesBox");

  auto* grades = new QHBoxLayout;
  for (QPushButton* b : {Bright, Good, Pass, Fail, Bad, Null}) {
    b->setEnabled(false);
    grades->addWidget(b);
  }
  auto* actionsGrid = new QGridLayout;
  // Laid out five to a row: index 7, Reschedule, lands in row 7 / 5 = 1, column 7 % 5 = 2. The
  // loop bound 11 has to follow the length of this array.
  QPushButton* cells[] = {ShowAnswer, Continue, Postpone, EditBtn, Forget, Dismiss, Delete, Reschedule, ParamsBtn, SaveLayout, HelpBtn};
  for (int i = 0; i < 11; ++i) actionsGrid->addWidget(cells[i], i / 5, i % 5);
  auto* postpone = new QHBoxLayout;
  postpone->addWidget(new QLabel("Postpone interval (days):"));
  postpone->addWidget(PostponeIntervalEdit);
  postpone->addWidget(ChooseInterval);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LapsesPaintBox);
  layout->addWidget(IntervalPaintBox);
  layout->addLayout(actionsGrid);
  layout->addLayout(grades);
  layout->addLayout(postpone);
  for (QWidget* w : {AutoPostponeBox, AutoForgetBox, UseSemiLeechesBox}) layout->addWidget(w);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Creation: the shown element's lapses and interval.
  const std::int32_t element = actions_.ShownElement ? actions_.ShownElement() : 0;
  if (CollectionExists() && element > 0) {
    TElementInfo r;
    TheCollection().ReadElementInfo(element, r);
    Lapses = r.Lapses;
    Interval = r.Interval;
  }
  IsFullLeech = actions_.IsFullLeech;
  // The text is set before the cap below, so 45 lapses read "Lapses: 45" while the bar is computed
  // from 30.
  LapsesLabel->setText("Lapses: " + QString::number(Lapses));
  IntervalLabel->setText("Interval: " + QString::number(Interval));
  LapsesLabel->adjustSize();
  IntervalLabel->adjustSize();
  if (Lapses > 30) Lapses = 30;
  // Must agree with the colours in PaintBars: black on yellow and orange, white on red and blue.
  const char* ink = IsFullLeech ? "color: black" : "color: white";
  LapsesLabel->setStyleSheet(ink);
  IntervalLabel->setStyleSheet(ink);

  // Show.
  if (LeechDialogLeft != 0 || LeechDialogTop != 0) move(LeechDialogLeft, LeechDialogTop);
  PostponeIntervalEdit->setText(QString::number(LeechPostponeInterval));
  UseSemiLeechesBox->setChecked(CollectionSettings.HuntSemiLeeches);
  // Modes other than 2 and 3 leave both boxes clear. setChecked does not emit clicked, so loading
  // the settings does not set off the exclusion handler below.
  AutoPostponeBox->setChecked(CollectionSettings.LeechMode == 3);
  AutoForgetBox->setChecked(CollectionSettings.LeechMode == 2);
  ShowAnswer->setDefault(true);
  ShowAnswer->setFocus();
  Delete->setEnabled(bool(actions_.Delete));
  Reschedule->setEnabled(bool(actions_.Reschedule));
  SaveLayout->setEnabled(bool(actions_.SaveLayout));

  // The three boxes exclude each other.
  for (QCheckBox* box : {AutoPostponeBox, AutoForgetBox, UseSemiLeechesBox})
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
      if (!on) return;
      for (QCheckBox* other : {AutoPostponeBox, AutoForgetBox, UseSemiLeechesBox})
        if (other != box) other->setChecked(false);
    });
  // The dialog closes either way; learning is started only if ExecuteUncommitted returned true or
  // there is no such callback to ask.
  connect(Continue, &QPushButton::clicked, this, [this] {
    if (!actions_.ExecuteUncommitted || actions_.ExecuteUncommitted()) {
      if (actions_.Post) actions_.Post(int(TPrivateMessage::ElStartLearning), 0, 0);
    }
    reject();
  });
  connect(ShowAnswer, &QPushButton::clicked, this, [this] {
    if (actions_.ShowAnswer) actions_.ShowAnswer();
    EnableGrades();
    ShowAnswer->setEnabled(false);
    Continue->setFocus();
  });
  const std::pair<QPushButton*, int> grading[] = {{Bright, 5}, {Good, 4}, {Pass, 3}, {Fail, 2}, {Bad, 1}, {Null, 0}};
  for (auto [b, grade] : grading)
    connect(b, &QPushButton::clicked, this, [this, grade] {
      if (actions_.Grade) actions_.Grade(grade);
      Continue->setDefault(true);
      Continue->setFocus();
    });
  connect(Postpone, &QPushButton::clicked, this, [this] { Act(int(TPrivateMessage::ElPostpone)); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { Act(int(TPrivateMessage::ElEdit)); });
  connect(Forget, &QPushButton::clicked, this, [this] { Act(int(TPrivateMessage::ElLeech)); });
  connect(Dismiss, &QPushButton::clicked, this, [this] {
    reject();
    if (actions_.Post) {
      // ElDismiss carries no element number, so the message that goes to the element has to be
      // queued ahead of it.
      actions_.Post(int(TPrivateMessage::ElGoToElement), 0, actions_.ShownElement ? actions_.ShownElement() : 0);
      actions_.Post(int(TPrivateMessage::ElDismiss), 0, 0);
    }
  });
  connect(Delete, &QPushButton::clicked, this, [this] {
    // reject() hides the dialog and ends exec(), but the object lives until ShowLeechManager
    // returns, so actions_ can still be used here.
    reject();
    if (actions_.Delete) actions_.Delete();
  });
  connect(Reschedule, &QPushButton::clicked, this, [this] {
    // Unlike Delete, the callback runs while the dialog is still open, and learning is queued
    // before closing.
    if (actions_.Reschedule) actions_.Reschedule();
    if (actions_.Post) actions_.Post(int(TPrivateMessage::ElStartLearning), 0, 0);
    reject();
  });
  connect(ParamsBtn, &QPushButton::clicked, this, [this] {
    reject();
    if (actions_.EditParameters) actions_.EditParameters();
  });
  connect(SaveLayout, &QPushButton::clicked, this, [this] {
    LeechDialogLeft = x();
    LeechDialogTop = y();
    if (actions_.SaveLayout) actions_.SaveLayout();
  });
  SetHelpContext(this, kLeechHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kLeechHelpContext)); });
  connect(ChooseInterval, &QToolButton::clicked, this, [this] {
    // The stored value may lie outside the range offered: 5 is proposed as 8, 400 as 300. A false
    // return from GetInterval changes nothing; a new value takes effect at once, not when the
    // dialog closes.
    std::int32_t days = std::clamp(LeechPostponeInterval, 8, 300);
    if (!GetInterval(days, 8, 300)) return;
    LeechPostponeInterval = std::clamp(days, 8, 300);
    PostponeIntervalEdit->setText(QString::number(LeechPostponeInterval));
  });
}

// Closing comes first so that done() has stored the settings by the time the message is posted.
void TLeechManagerDlg::Act(int message, std::int32_t wParam) {
  reject();
  if (actions_.Post) actions_.Post(message, wParam, 0);
}

void TLeechManagerDlg::keyPressEvent(QKeyEvent* e) {
  // Escape is Continue.
  if (e->key() == Qt::Key_Escape) {
    // Uses the button's own handler: the Escape handling in QDialog would close without asking
    // ExecuteUncommitted or posting ElStartLearning.
    Continue->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TLeechManagerDlg::EnableGrades() {
  for (QPushButton* b : {Bright, Good, Pass, Fail, Bad, Null}) b->setEnabled(true);
  Pass->setDefault(true);
}

void TLeechManagerDlg::done(int result) {
  LeechDialogLeft = x();
  LeechDialogTop = y();
  // The old mode is passed along because the two boxes stand only for 3 and 2 and cannot express
  // another value.
  CollectionSettings.LeechMode = LeechModeAfterClose(CollectionSettings.LeechMode, AutoPostponeBox->isChecked(), AutoForgetBox->isChecked());
  CollectionSettings.HuntSemiLeeches = UseSemiLeechesBox->isChecked();
  QDialog::done(result);
}

// The lapse bar fills from the left with the first colour, the interval bar with the second. A
// fraction of 0.25 on a bar 200 pixels wide puts the split at 50; the right part takes the
// remaining 150, so rounding leaves no gap between the two.
void TLeechManagerDlg::PaintBars(QPainter& p, QWidget* box) {
  const QColor first = IsFullLeech ? QColor(255, 255, 0) : QColor(255, 0, 0);
  const QColor second = IsFullLeech ? QColor(255, 131, 38) : QColor(0, 0, 255);
  const int w = box->width(), h = box->height();
  if (box == LapsesPaintBox) {
    const int split = int(std::nearbyint(LeechLapseFraction(Lapses, actions_.MinimumLapses) * w));
    p.fillRect(0, 0, split, h, first);
    p.fillRect(split, 0, w - split, h, second);
  } else {
    const int split = int(std::nearbyint(LeechIntervalFraction(Interval) * w));
    p.fillRect(0, 0, split, h, second);
    p.fillRect(split, 0, w - split, h, first);
  }
}

void ShowLeechManager(QWidget* parent, TLeechActions actions) {
  TLeechManagerDlg dlg(std::move(actions), parent);
  dlg.exec();
}

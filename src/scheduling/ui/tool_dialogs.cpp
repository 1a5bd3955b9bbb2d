/*
 * Holds the modal dialogs for spreading priorities, placing an element in the pending queue, mercy
 * rescheduling with its criteria, and sorting the outstanding queue. The free functions open them
 * and hand back the result, while the arithmetic is left to the scheduling functions they call.
 * Where two controls show the same value, each handler rewrites the other one under an updating_
 * flag so that they do not call each other in turn. Choices outlive their dialog in shared
 * objects: SpreadValues for spreading, CollectionSettings for the mercy criteria and the sorting.
 */
#include "scheduling/ui/tool_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QEvent>
#include <QVBoxLayout>
#include <cmath>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/help.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/ini.h"
#include "scheduling/pending_placement.h"
#include "scheduling/repetition_sort.h"
#include "scheduling/scheduling_neighbours.h"
#include "scheduling/spreading.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Real(const QString& text, double& v) {
  bool ok = false;
  v = QString(text).replace(',', '.').trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

QLineEdit* Edit(QWidget* owner, const char* name) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  return e;
}

QPushButton* Button(QWidget* owner, const char* name, const char* text) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(name);
  return b;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

// 0 without a collection or queue, so the range tests on typed positions refuse everything.
std::int32_t QueueCount() {
  const TQueue* queue = CollectionExists() ? TheCollection().PriorityQueue.get() : nullptr;
  return queue ? queue->Count() : 0;
}

}  // namespace

// ---- spreading ----

TSpreadPrioritiesDlg::TSpreadPrioritiesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SpreadPrioritiesDlg");
  setWindowTitle("Priorities");
  TakeMainWindowFont(this);
  auto* box = new QGroupBox("Operation", this);
  auto* bl = new QHBoxLayout(box);
  RadioGroup1 = new QButtonGroup(this);
  int id = 0;
  // The ids follow this order: 0 Increase, 1 Decrease, 2 Spread. SetChoice and ReadDialog depend
  // on these numbers.
  for (const char* t : {"&Increase", "&Decrease", "&Spread"}) {
    auto* b = new QRadioButton(t, box);
    RadioGroup1->addButton(b, id++);
    bl->addWidget(b);
  }
  ChangeEdit = Edit(this, "ChangeEdit");
  ChangeLabel = new QLabel("Change (%):", this);
  ChangeBar = new QSlider(Qt::Horizontal, this);
  ChangeBar->setObjectName("ChangeBar");
  MinLabel = new QLabel(this);
  MaxLabel = new QLabel(this);
  StepEdit = Edit(this, "StepEdit");
  StepLabel = new QLabel("Step (free positions):", this);
  MinPercentEdit = Edit(this, "MinPercentEdit");
  MaxPercentEdit = Edit(this, "MaxPercentEdit");
  MinPositEdit = Edit(this, "MinPositEdit");
  MaxPositEdit = Edit(this, "MaxPositEdit");
  Limits = new QCheckBox("&Limits", this);
  Limits->setObjectName("Limits");
  Adjust = new QCheckBox("&Proportional to present priorities", this);
  Adjust->setObjectName("Adjust");
  OK = Button(this, "OK", "OK");
  OK->setDefault(true);
  CancelBtn = Button(this, "Cancel", "Cancel");
  auto* g = new QGridLayout;
  // The change fields and the step fields share the same two grid cells; SetChoice shows one pair
  // and hides the other.
  g->addWidget(ChangeLabel, 0, 0);
  g->addWidget(ChangeEdit, 0, 1);
  g->addWidget(StepLabel, 0, 0);
  g->addWidget(StepEdit, 0, 1);
  g->addWidget(MinLabel, 1, 0);
  g->addWidget(ChangeBar, 1, 1, 1, 2);
  g->addWidget(MaxLabel, 1, 3);
  g->addWidget(Limits, 2, 0);
  g->addWidget(new QLabel("Minimum % / position:"), 3, 0);
  g->addWidget(MinPercentEdit, 3, 1);
  g->addWidget(MinPositEdit, 3, 2);
  g->addWidget(new QLabel("Maximum % / position:"), 4, 0);
  g->addWidget(MaxPercentEdit, 4, 1);
  g->addWidget(MaxPositEdit, 4, 2);
  g->addWidget(Adjust, 5, 0, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addLayout(g);
  layout->addLayout(ButtonRow({OK, CancelBtn}));

  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) {
    SetChoice(id);
    (id == 2 ? MinPercentEdit : ChangeEdit)->setFocus();
  });
  // The same wiring serves both ends of the range. The handler ignores text that is not a position
  // in the queue, so half-typed numbers raise no message.
  auto position = [this](QLineEdit* e, bool minimum) {
    connect(e, &QLineEdit::textChanged, this, [this, e, minimum] {
      if (updating_) return;
      bool ok = false;
      const long long p = e->text().trimmed().toLongLong(&ok);
      if (ok && p >= 1 && p <= QueueCount()) ShowPosition(std::int32_t(p), true, minimum);
    });
  };
  position(MinPositEdit, true);
  position(MaxPositEdit, false);
  // The percentage being typed is not rewritten (the false argument); only the position beside it
  // follows.
  auto percent = [this](QLineEdit* e, bool minimum) {
    connect(e, &QLineEdit::textChanged, this, [this, e, minimum] {
      if (updating_) return;
      double x = 0;
      if (Real(e->text(), x) && x >= 0 && x <= 100) ShowPosition(PriorityToPosition(x), false, minimum);
    });
  };
  percent(MinPercentEdit, true);
  percent(MaxPercentEdit, false);
  connect(ChangeEdit, &QLineEdit::textChanged, this, [this] {
    bool ok = false;
    const int v = ChangeEdit->text().trimmed().toInt(&ok);
    if (!ok) return;
    // The flag keeps the bar from writing back its clamped value. With the range 100 to 1000,
    // typing the 5 of 500 puts the bar at 100 while the edit keeps "5".
    updating_ = true;
    ChangeBar->setValue(std::clamp(v, ChangeBar->minimum(), ChangeBar->maximum()));
    updating_ = false;
  });
  connect(ChangeBar, &QSlider::valueChanged, this, [this](int v) {
    if (!updating_) ChangeEdit->setText(QString::number(v));
  });
  connect(Limits, &QCheckBox::toggled, this, &TSpreadPrioritiesDlg::LimitsClick);
  // A typed step moves the upper end of the range and leaves the lower one in place. With fewer
  // than two elements there is no gap to size.
  connect(StepEdit, &QLineEdit::textChanged, this, [this] {
    if (updating_ || recomputing_ || SetCount < 2) return;
    bool ok = false;
    const int s = StepEdit->text().trimmed().toInt(&ok);
    if (!ok || s <= 0) return;
    double lo = 0, hi = 100;
    ReadRange(lo, hi);
    // While this is set, ShowStep returns at once, so the two ShowPosition calls below cannot
    // overwrite the step being typed.
    recomputing_ = true;
    const std::int32_t pmin = PriorityToPosition(lo);
    // s free positions between neighbours make a stride of s + 1: five elements from position 10
    // with a step of 3 need 4 * 4 + 10 = 26 and stand at 10, 14, 18, 22 and 26. The end of the
    // queue is the limit.
    const std::int32_t top = std::min<std::int32_t>((SetCount - 1) * (s + 1) + pmin, QueueCount());
    ShowPosition(pmin, false, true);
    ShowPosition(top, true, false);
    recomputing_ = false;
    // When the range reached the end of the queue the typed step may not fit, so the edit is
    // rewritten with the step that the range gives.
    if (top >= QueueCount()) ShowStep();
  });
  connect(OK, &QPushButton::clicked, this, [this] {
    if (ReadDialog()) accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  const std::uint8_t code = SpreadValues.Code;
  // The dialog opens on the operation stored in SpreadValues. With scNone no button is checked,
  // yet the fields are set up for a spread, and ReadDialog reads an unchecked group as a spread
  // too.
  const int choice = code == scIncrease ? 0 : code == scDecrease ? 1 : code == scNone ? -1 : 2;
  Adjust->setChecked(code == scSpreadProportional);
  if (choice >= 0) RadioGroup1->button(choice)->setChecked(true);
  // Needed even after a button was checked, because setChecked does not emit idClicked.
  SetChoice(choice < 0 ? 2 : choice);
}

// Sets the controls up for one operation: the bar's range and starting value, which fields are
// visible, and the range taken from SpreadValues. Picking an operation again therefore discards a
// range typed before.
void TSpreadPrioritiesDlg::SetChoice(int choice) {
  const bool spread = choice == 2;
  updating_ = true;
  if (choice == 0) {
    ChangeBar->setRange(0, 100);
    ChangeBar->setTickInterval(10);
    MinLabel->setText("0%");
    MaxLabel->setText("100%");
    ChangeBar->setValue(50);
    ChangeEdit->setText("50");
  } else if (choice == 1) {
    ChangeBar->setRange(100, 1000);
    MinLabel->setText("100%");
    MaxLabel->setText("10x");
    ChangeBar->setValue(150);
    ChangeEdit->setText("150");
  } else {
    // A spread runs between two ends, so Limits is checked here and hidden below; this keeps the
    // range edits enabled.
    Limits->setChecked(true);
    ChangeEdit->clear();
  }
  Limits->setVisible(!spread);
  Adjust->setVisible(spread);
  for (QWidget* w : std::initializer_list<QWidget*>{ChangeEdit, ChangeLabel, ChangeBar, MinLabel, MaxLabel}) w->setVisible(!spread);
  StepLabel->setVisible(spread);
  StepEdit->setVisible(spread);
  // The range edits follow Limits as it stands, also when the dialog opens on Increase or Decrease.
  LimitsClick();
  updating_ = false;
  // These calls come after updating_ is cleared since ShowPosition manages the flag itself. The
  // last one leaves the step computed from both ends.
  ShowPosition(PriorityToPosition(SpreadValues.Minimum), true, true);
  ShowPosition(PriorityToPosition(SpreadValues.Maximum), true, false);
}

void TSpreadPrioritiesDlg::LimitsClick() {
  const bool on = Limits->isChecked();
  for (QWidget* w : {MinPercentEdit, MaxPercentEdit, MinPositEdit, MaxPositEdit}) w->setEnabled(on);
}

// Writes a position, and on request its percentage, into one end of the range, then has the step
// recomputed. A position of 0 or less is reported and changes nothing.
void TSpreadPrioritiesDlg::ShowPosition(std::int32_t position, bool withPercentage, bool minimum) {
  if (position <= 0) {
    ShowError("Priority position is " + std::to_string(position));
    return;
  }
  updating_ = true;
  (minimum ? MinPositEdit : MaxPositEdit)->setText(QString::number(position));
  if (withPercentage) (minimum ? MinPercentEdit : MaxPercentEdit)->setText(Q(FormatFloat("0.####", PositionToPriority(position))));
  updating_ = false;
  ShowStep();
}

// Shows the step that the present range allows and blocks OK when the set does not fit. It asks
// isVisibleTo and not isVisible because it also runs before the dialog is on screen, when
// isVisible would be false for every child.
void TSpreadPrioritiesDlg::ShowStep() {
  if (recomputing_) return;
  // Only a spread has a step to wait for: Increase and Decrease are confirmed whatever a spread's step
  // showed before the choice changed.
  if (!StepEdit->isVisibleTo(this)) {
    OK->setEnabled(true);
    return;
  }
  double lo = 0, hi = 100;
  ReadRange(lo, hi);
  const std::int32_t step = SpreadStep(SetCount, PriorityToPosition(lo), PriorityToPosition(hi));
  // A single element needs no gap, so a step of 0 blocks only sets of two or more.
  const bool blocked = step <= 0 && SetCount > 1;
  updating_ = true;
  StepEdit->setText(blocked ? "0 !!!" : QString::number(step));
  StepEdit->setStyleSheet(blocked ? "background: yellow" : "");
  OK->setEnabled(!blocked);
  updating_ = false;
}

void TSpreadPrioritiesDlg::ReadRange(double& minimum, double& maximum) const {
  // A text that is not a number leaves its end at 0 or 100: no message while the user types.
  double x = 0;
  // The fallback is needed because a failed Real has already overwritten x.
  minimum = Real(MinPercentEdit->text(), x) ? x : 0;
  maximum = Real(MaxPercentEdit->text(), x) ? x : 100;
  LimitSpreadRange(true, minimum, maximum);
}

// Passes the texts on as typed; ReadSpreadInputs reads them into SpreadValues, and its answer
// decides whether OK closes the dialog.
bool TSpreadPrioritiesDlg::ReadDialog() {
  TSpreadInputs in;
  const int choice = RadioGroup1->checkedId() < 0 ? 2 : RadioGroup1->checkedId();
  in.Code = choice == 0 ? scIncrease : choice == 1 ? scDecrease : Adjust->isChecked() ? scSpreadProportional : scSpread;
  in.Limits = Limits->isChecked();
  in.Change = ChangeEdit->text().toStdString();
  in.Minimum = MinPercentEdit->text().toStdString();
  in.Maximum = MaxPercentEdit->text().toStdString();
  return ReadSpreadInputs(in, SpreadValues);
}

bool AskSpreadPriorities(QWidget* parent, std::int32_t setCount) {
  TSpreadPrioritiesDlg dlg(parent);
  dlg.SetCount = setCount;
  // The constructor computed a step before SetCount was known, so it is computed again here.
  dlg.ShowStep();
  return dlg.exec() == QDialog::Accepted;
}

// ---- pending placement ----

TSetPendingDlg::TSetPendingDlg(std::int32_t size, std::int32_t position, QWidget* parent)
    : QDialog(parent), Size(size), Position(position) {
  setObjectName("SetPendingDlg");
  setWindowTitle("Pending queue");
  TakeMainWindowFont(this);
  PendingSizeLabel = new QLabel(Q("Pending queue size: " + std::to_string(size)), this);
  PendingSizeLabel->setObjectName("PendingSizeLabel");
  PlacementEdit = Edit(this, "PlacementEdit");
  PlacementEdit->setText("100");
  PositionEdit = Edit(this, "PositionEdit");
  PositionEdit->setText("1");
  OK = Button(this, "OK", "OK");
  OK->setDefault(true);
  CancelBtn = Button(this, "Cancel", "Cancel");
  auto* form = new QFormLayout;
  form->addRow(PendingSizeLabel);
  form->addRow("P&lacement (%):", PlacementEdit);
  form->addRow("&Position:", PositionEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({OK, CancelBtn}));
  connect(PlacementEdit, &QLineEdit::textChanged, this, [this] {
    if (updating_) return;
    double x = 0;
    if (!Real(PlacementEdit->text(), x) || x < 0 || x > 100) return;
    updating_ = true;
    PositionEdit->setText(QString::number(PendingPosition(x, Size)));
    updating_ = false;
  });
  // The mirror of the handler above. Numbers outside 1 to Size are ignored while typing; done
  // checks the fields when the dialog is accepted.
  connect(PositionEdit, &QLineEdit::textChanged, this, [this] {
    if (updating_) return;
    bool ok = false;
    const long long p = PositionEdit->text().trimmed().toLongLong(&ok);
    if (!ok || p < 1 || p > Size) return;
    updating_ = true;
    PlacementEdit->setText(QString::number(PendingPlacement(std::int32_t(p), Size)));
    updating_ = false;
  });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Runs last, so that the fields open on the position passed in and not on the texts set above.
  ShowFields();
}

// Puts both fields back to Position, at the opening and after a refused OK, and selects the
// placement for retyping.
void TSetPendingDlg::ShowFields() {
  updating_ = true;
  PositionEdit->setText(QString::number(Position));
  PlacementEdit->setText(QString::number(PendingPlacement(Position, Size)));
  updating_ = false;
  PlacementEdit->selectAll();
  PlacementEdit->setFocus();
}

// accept and reject both end here. If the fields are refused, the base method is not called and
// the dialog stays open with Position as it was. Cancel skips the check.
void TSetPendingDlg::done(int result) {
  if (result == QDialog::Accepted) {
    std::int32_t position = Position;
    if (!AcceptPendingFields(PositionEdit->text().trimmed().toStdString(), PlacementEdit->text().trimmed().toStdString(),
                             Size, position)) {
      ShowFields();
      return;
    }
    Position = position;
  }
  QDialog::done(result);
}

// position is both input and result: it gives the starting place and is changed only when the
// dialog is accepted.
bool AskPendingPlacement(QWidget* parent, std::int32_t size, std::int32_t& position) {
  TSetPendingDlg dlg(size, position, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  position = dlg.Position;
  return true;
}

// ---- mercy ----

TMercyForm::TMercyForm(bool subset, const TQueue* queue, QWidget* parent) : QDialog(parent), Subset(queue) {
  setObjectName("MercyForm");
  setWindowTitle("Mercy");
  TakeMainWindowFont(this);
  Values.Subset = subset;
  Values.SubsetCount = queue ? queue->Count() : 0;
  Items = Edit(this, "Items");
  Resched = Edit(this, "Resched");
  Gather = Edit(this, "Gather");
  FutureCheckBox = new QCheckBox("Collect &future repetitions", this);
  FutureCheckBox->setObjectName("FutureCheckBox");
  // The future repetitions can be switched on only when the form works on the whole collection.
  FutureCheckBox->setEnabled(!subset);
  GatherLabel = new QLabel("&Collecting period (days):", this);
  OutstandingLabel = new QLabel(this);
  Affected = new QLabel(this);
  Affected->setObjectName("Affected");
  TodayDate = new QLabel(this);
  ReschedDate = new QLabel(this);
  GatherDate = new QLabel(this);
  Memo1 = new QLabel(this);
  Memo1->setObjectName("Memo1");
  Memo1->setWordWrap(true);
  Memo1->setStyleSheet("background: white");
  OK = Button(this, "OK", "OK");
  UpdateButton = Button(this, "UpdateButton", "&Update");
  CriteriaBtn = Button(this, "CriteriaBtn", "C&riteria");
  CancelBtn = Button(this, "Cancel", "Cancel");
  HelpBtn = Button(this, "HelpBtn", "&Help");
  SetHelpContext(this, kMercyHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kMercyHelpContext)); });
  OutstandingLabel->setObjectName("OutstandingLabel");
  if (CollectionExists()) {
    TDatabase& db = TheCollection();
    OutstandingLabel->setText(Q(SchedulingNeighbours().OutstandingCountText()));
    TodayDate->setText(Q(FormatDateTime("c", db.DayNumberToDate(db.Today()))));
  }
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Outstanding:"), 0, 0);
  g->addWidget(OutstandingLabel, 0, 1);
  g->addWidget(new QLabel("Today:"), 1, 0);
  g->addWidget(TodayDate, 1, 1);
  const auto keyLabel = [this](const char* text, QWidget* field) {
    auto* label = new QLabel(text, this);
    label->setBuddy(field);
    return label;
  };
  GatherLabel->setBuddy(Gather);
  g->addWidget(keyLabel("&Repetitions per day:", Items), 2, 0);
  g->addWidget(Items, 2, 1);
  g->addWidget(keyLabel("Rescheduling &period (days):", Resched), 3, 0);
  g->addWidget(Resched, 3, 1);
  g->addWidget(ReschedDate, 3, 2);
  g->addWidget(FutureCheckBox, 4, 0, 1, 2);
  g->addWidget(GatherLabel, 5, 0);
  g->addWidget(Gather, 5, 1);
  g->addWidget(GatherDate, 5, 2);
  g->addWidget(new QLabel("Elements to reschedule:"), 6, 0);
  g->addWidget(Affected, 6, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(g);
  layout->addWidget(Memo1);
  layout->addLayout(ButtonRow({OK, UpdateButton, CriteriaBtn, CancelBtn, HelpBtn}));
  // Remembers which number the user typed in, with 255 for none; among several the greater
  // constant wins. The edit also makes Update the default button, so Enter recomputes the plan
  // before it can be confirmed.
  auto track = [this](QLineEdit* e, std::uint8_t which) {
    connect(e, &QLineEdit::textEdited, this, [this, which] {
      if (lastEdited_ == 255 || which > lastEdited_) lastEdited_ = which;
      if (isVisible()) UpdateButton->setDefault(true);
    });
  };
  track(Items, mgPerDay);
  track(Resched, mgPeriod);
  track(Gather, mgGather);
  for (QLineEdit* e : {Items, Resched, Gather}) e->installEventFilter(this);
  connect(FutureCheckBox, &QCheckBox::toggled, this, &TMercyForm::FutureCheckBoxClick);
  connect(UpdateButton, &QPushButton::clicked, this, [this] {
    ReadFields();
    // With the values fresh, Enter now confirms; the next edit gives the default back to Update.
    OK->setDefault(true);
    OK->setFocus();
  });
  connect(CriteriaBtn, &QPushButton::clicked, this, [this] {
    ShowMercyOptions(this);
    UpdateButton->setDefault(true);
    UpdateButton->setFocus();
  });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Starting values: one day for both periods, with the period marked as the entered field. They
  // are computed and shown before anything is read back from the edits.
  Values.E = mgPeriod;
  Values.P = 1;
  Values.G = 1;
  ShowValues();
  // The future flag is applied as the form opens: the collecting period's fields follow the box.
  FutureCheckBoxClick();
}

void TMercyForm::FutureCheckBoxClick() {
  const bool on = FutureCheckBox->isChecked();
  Values.F = on;
  for (QWidget* w : std::initializer_list<QWidget*>{Gather, GatherLabel, GatherDate}) w->setEnabled(on);
  ReadFields();
  Gather->setText(Resched->text());
  GatherDate->setText(ReschedDate->text());
  if (isVisible()) UpdateButton->setDefault(true);
  UpdateButton->setFocus();
}

// Entering one of the three number fields clears the mark, so only typing done since then counts
// as the last edit.
bool TMercyForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == Items || watched == Resched || watched == Gather))
    lastEdited_ = 255;
  return QDialog::eventFilter(watched, event);
}

// Moves the edits into Values and recomputes the plan. Values.E names the field typed last and
// keeps its earlier value when none was typed in. The limits are 5000 repetitions per day and 3650
// days for either period.
void TMercyForm::ReadFields() {
  if (lastEdited_ != 255) Values.E = lastEdited_;
  lastEdited_ = 255;
  auto read = [](QLineEdit* e, std::int32_t& v, std::int32_t max, bool one) {
    // A refused text is replaced by the number v holds, so the field and Values agree again.
    if (!ReadMercyField(e->text().trimmed().toStdString(), v, max, one)) e->setText(QString::number(v));
  };
  read(Items, Values.N, 5000, false);
  read(Resched, Values.P, 3650, true);
  read(Gather, Values.G, 3650, false);
  ShowValues();
}

// Has the plan computed from Values and writes every number back, since the computation may change
// them. Without a collection the form stays as it is.
void TMercyForm::ShowValues() {
  if (!CollectionExists()) return;
  TDatabase& db = TheCollection();
  const std::int32_t T = db.Today();
  ComputeMercyValues(Values, T, db.Header.LastDay, CollectionWorkload(), [&db](std::int32_t day, bool future) {
    return FormatDateTime(future ? "mmm d, yyyy" : "c", db.DayNumberToDate(day));
  });
  auto date = [&db](std::int32_t day) { return Q(FormatDateTime("c", db.DayNumberToDate(day))); };
  Items->setText(QString::number(Values.N));
  Resched->setText(QString::number(Values.P));
  // The period includes today: with P = 1 it ends today, and with P = 7 on day 100 it ends on day
  // 106.
  ReschedDate->setText(date(T + Values.P - 1));
  Gather->setText(QString::number(Values.G));
  GatherDate->setText(date(T + Values.G - 1));
  Affected->setText(QString::number(Values.C));
  Memo1->setText("<b><br>Choosing OK will result in rescheduling " + QString::number(Values.C) +
                 " elements collected from a collecting period of " + QString::number(Values.G) + " day(s)" +
                 " in a period from today till " + date(T + Values.P - 1) + " with " + QString::number(Values.N) +
                 " repetitions per day.</b>");
}

void TMercyForm::OKClick() {
  // Read again so that numbers typed without pressing Update are the ones used. If nothing is
  // affected or the values do not hold together, the form stays open.
  ReadFields();
  if (Values.C == 0) return;
  if (!MercyValuesValid(Values)) return;
  // A null queue stands for the whole collection.
  Rescheduled = MercyReschedule(Values, Values.Subset ? Subset : nullptr);
  // This closes the form, but exec returns only after this handler ends, so the windows below are
  // refreshed before ShowMercyDialog goes on.
  accept();
  SchedulingNeighbours().OpenWorkload();
  SchedulingNeighbours().RefreshStatistics();
  SchedulingNeighbours().ShowElementData();
}

// Returns the number of elements rescheduled, which is 0 on read-only access, without an open
// collection, when the uncommitted repetition is not dealt with, or on Cancel.
std::int32_t ShowMercyDialog(QWidget* parent, bool subset, const TQueue* queue) {
  if (CurrentAccessLevel() == alReadOnly || !CollectionIsOpen()) return 0;
  if (!SchedulingNeighbours().ExecuteUncommittedRepetition()) return 0;
  std::int32_t rescheduled = 0;
  {
    // The inner block destroys the form before the focus is given back to the program.
    TMercyForm form(subset, queue, parent);
    form.exec();
    rescheduled = form.Rescheduled;
  }
  SchedulingNeighbours().SetDefaultFocus();
  return rescheduled;
}

TMercyOptions::TMercyOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("MercyOptions");
  setWindowTitle("Mercy criteria");
  TakeMainWindowFont(this);
  auto* g = new QGridLayout;
  int row = 0;
  // Builds one row of the grid: a bar from 0 to 10 and its share. percent is a reference to the
  // member, so the label is stored in the form as well.
  auto bar = [&](const char* name, const char* text, QLabel*& percent) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(name);
    s->setRange(0, 10);
    percent = new QLabel(this);
    g->addWidget(new QLabel(text), row, 0);
    g->addWidget(s, row, 1);
    g->addWidget(percent, row, 2);
    ++row;
    return s;
  };
  auto* modeBox = new QGroupBox("Order", this);
  auto* ml = new QVBoxLayout(modeBox);
  ModeCheckBox = new QButtonGroup(this);
  int id = 0;
  for (const char* t : {"Sort by the criteria", "Reverse order", "Keep the present order", "Random order"}) {
    auto* b = new QRadioButton(t, modeBox);
    ModeCheckBox->addButton(b, id++);
    ml->addWidget(b);
  }
  Importance = bar("Importance", "Importance", ImportanceP);
  Lateness = bar("Lateness", "Lateness", LatenessP);
  Investment = bar("Investment", "Investment", InvestmentP);
  Investment->setMinimum(1);
  Easiness = bar("Easiness", "Easiness", EasinessP);
  Recency = bar("Recency", "Recency", RecencyP);
  // Connected once every bar exists: a bar's change shows the percentages of all five.
  for (QSlider* s : {Importance, Lateness, Investment, Easiness, Recency})
    connect(s, &QSlider::valueChanged, this, [this] {
      ShowPercentages();
      // Moving a bar makes sense only for sorting by the criteria, so that order is selected along
      // with it.
      ModeCheckBox->button(0)->setChecked(true);
    });
  OKBtn = Button(this, "OKBtn", "OK");
  CancelBtn = Button(this, "CancelBtn", "Cancel");
  Default = Button(this, "Default", "&Default");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(g);
  layout->addWidget(modeBox);
  layout->addLayout(ButtonRow({Default, OKBtn, CancelBtn}));
  const auto& m = CollectionSettings.Mercy;
  QSlider* bars[] = {Importance, Lateness, Investment, Easiness, Recency};
  // The settings indexes stand in the same order as the bars above; the two arrays must be changed
  // together.
  const int index[] = {mwImportance, mwLateness, mwInvestment, mwEasiness, mwRecency};
  for (int i = 0; i < 5; ++i) bars[i]->setValue(m[std::size_t(index[i])]);
  // Set after the bars, whose handlers have just selected the first order. The clamp turns a
  // stored number out of range into an existing button.
  ModeCheckBox->button(std::clamp(m[mwMode], 0, 3))->setChecked(true);
  ShowPercentages();
  connect(Default, &QPushButton::clicked, this, [this] {
    // The order is noted before the bars move and checked again afterwards, because each moving
    // bar selects the first one.
    const int mode = ModeCheckBox->checkedId();
    Importance->setValue(10);
    Lateness->setValue(3);
    Investment->setValue(4);
    Easiness->setValue(1);
    Recency->setValue(1);
    ModeCheckBox->button(mode)->setChecked(true);
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Each bar's share of the sum of all five. The defaults 10, 3, 4, 1 and 1 add up to 19, so
// importance shows 1000 / 19 = 52.6, rounded to 53 %.
void TMercyOptions::ShowPercentages() {
  QSlider* bars[] = {Importance, Lateness, Investment, Easiness, Recency};
  QLabel* labels[] = {ImportanceP, LatenessP, InvestmentP, EasinessP, RecencyP};
  int sum = 0;
  for (QSlider* b : bars) sum += b->value();
  for (int i = 0; i < 5; ++i)
    labels[i]->setText(sum == 0 ? QString() : Q(FormatFloat("0", bars[i]->value() * 100.0 / sum)) + "%");
}

// The criteria take effect in memory in any case; they are written to the settings file only with
// an open settings object and more than read-only access. A failed write is reported, and the
// dialog still closes with the new criteria in use.
void TMercyOptions::OKBtnClick() {
  auto& m = CollectionSettings.Mercy;
  m[mwImportance] = Importance->value();
  m[mwLateness] = Lateness->value();
  m[mwInvestment] = Investment->value();
  m[mwEasiness] = Easiness->value();
  m[mwRecency] = Recency->value();
  m[mwMode] = ModeCheckBox->checkedId();
  if (CollectionExists() && TheCollection().Settings && CurrentAccessLevel() != alReadOnly) {
    TIniFile& ini = *TheCollection().Settings;
    try {
      ini.WriteInteger("Mercy", "Importance", m[mwImportance]);
      ini.WriteInteger("Mercy", "Lateness", m[mwLateness]);
      ini.WriteInteger("Mercy", "Easiness", m[mwEasiness]);
      ini.WriteInteger("Mercy", "Investment", m[mwInvestment]);
      ini.WriteInteger("Mercy", "Recency", m[mwRecency]);
      ini.WriteInteger("Mercy", "Mode", m[mwMode]);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error saving the mercy criteria", &e);
    }
  }
  accept();
}

void ShowMercyOptions(QWidget* parent) {
  TMercyOptions dlg(parent);
  dlg.exec();
}

// ---- sorting criteria ----

namespace {
// Passes painting back to the dialog with the widget's present size, so the graph follows
// resizing.
class TPaintBox : public QWidget {
 public:
  TPaintBox(TRepSortDlg* owner) : QWidget(owner), owner_(owner) { setMinimumSize(300, 200); }
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->Paint(p, width(), height());
  }
 private:
  TRepSortDlg* owner_;
};
}  // namespace

TRepSortDlg::TRepSortDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("RepSortDlg");
  setWindowTitle("Sorting criteria");
  TakeMainWindowFont(this);
  TabSet1 = new QTabBar(this);
  TabSet1->setObjectName("TabSet1");
  TabSet1->addTab("Sorting criteria");
  TabSet1->addTab("Current sorting");
  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName("PaintBox1");
  XLabel = new QLabel(this);
  YLabel = new QLabel(this);
  QFont small = font();
  small.setPointSize(8);
  XLabel->setFont(small);
  YLabel->setFont(small);
  TopicsBar = new QSlider(Qt::Horizontal, this);
  TopicsBar->setObjectName("TopicsBar");
  TopicsBar->setRange(0, 100);
  RandomizationBar = new QSlider(Qt::Horizontal, this);
  RandomizationBar->setObjectName("RandomizationBar");
  RandomizationBar->setRange(0, 100);
  RandomizedLabel = new QLabel("Randomized", this);
  RandomizedLabel->setAlignment(Qt::AlignRight);
  SortNow = Button(this, "SortNow", "&Sort now");
  OK = Button(this, "OK", "OK");
  OK->setDefault(true);
  CancelBtn = Button(this, "Cancel", "Cancel");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TabSet1);
  layout->addWidget(YLabel);
  layout->addWidget(PaintBox1, 1);
  layout->addWidget(XLabel);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Topics (%):"), 0, 0);
  g->addWidget(TopicsBar, 0, 1, 1, 2);
  g->addWidget(new QLabel("Prioritized"), 1, 0);
  g->addWidget(RandomizationBar, 1, 1);
  g->addWidget(RandomizedLabel, 1, 2);
  layout->addLayout(g);
  layout->addLayout(ButtonRow({SortNow, OK, CancelBtn}));
  RandomizationBar->setValue(RandomizationToBar(CollectionSettings.ZSorting));
  TopicsBar->setValue(int(std::nearbyint(std::clamp(CollectionSettings.TSorting, 0.0, 100.0))));
  SetTabLabels();
  connect(TabSet1, &QTabBar::currentChanged, this, [this] {
    SetTabLabels();
    PaintBox1->update();
  });
  connect(RandomizationBar, &QSlider::valueChanged, this, [this] {
    // The second tab draws the queue as it is, which the bar does not affect until a sort is run.
    if (TabSet1->currentIndex() == 0) PaintBox1->update();
  });
  connect(SortNow, &QPushButton::clicked, this, [this] { SortNowClick(); });
  connect(OK, &QPushButton::clicked, this, [this] {
    // The settings are stored without sorting; only Sort now changes the queue from here.
    CollectionSettings.ZSorting = BarToRandomization(RandomizationBar->value());
    CollectionSettings.TSorting = TopicsBar->value();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The axes mean different things on the two tabs: priority runs across on the first and upwards on
// the second.
void TRepSortDlg::SetTabLabels() {
  if (TabSet1->currentIndex() == 0) {
    XLabel->setText("Priority [0% .. 100%]");
    YLabel->setText("Probability of being placed at the top of the queue [0 .. max]");
  } else {
    const TQueue* outstanding = CollectionExists() ? TheCollection().OutstandingQueue.get() : nullptr;
    const std::int32_t n = outstanding ? outstanding->Count() : 0;
    XLabel->setText(Q("Position in the queue [1 .. " + std::to_string(n) + "]"));
    YLabel->setText("Priority [0% .. 100%]");
  }
}

// Draws either the curve for the bar's present setting or the priorities of the outstanding queue
// in their order.
void TRepSortDlg::Paint(QPainter& p, int width, int height) {
  p.fillRect(0, 0, width, height, Qt::white);
  if (TabSet1->currentIndex() == 0) {
    p.setPen(QPen(Qt::red, 5));
    const int position = RandomizationBar->value();
    // The two ends of the bar are drawn as straight lines: at 0 only the left edge reaches the
    // top, at 100 the line is level along it.
    if (position == 0) {
      p.drawLine(0, 0, 0, height);
      p.drawLine(0, height, width, height);
    } else if (position == 100) {
      p.drawLine(0, 0, width, 0);
    } else {
      const double d = BarToRandomization(position);
      QPoint last(0, 0);
      for (int x = 1; x <= width; ++x) {
        // y grows downwards, so the curve falls from the top left to the bottom right. On 300 by
        // 200 pixels the middle, x = 150, lies at y = 100 for an exponent of 1 and at 0.25 * 200 =
        // 50 for 2.
        const QPoint here(x, int(std::nearbyint(std::pow(double(x) / width, d) * height)));
        p.drawLine(last, here);
        last = here;
      }
    }
    return;
  }
  if (!CollectionExists() || !TheCollection().OutstandingQueue) return;
  const TQueue& q = *TheCollection().OutstandingQueue;
  const std::int32_t n = q.Count();
  p.setPen(QPen(Qt::red, 1));
  int previous = -1;
  for (std::int32_t j = 1; j <= n; ++j) {
    // One element draws at the left edge instead of dividing by zero.
    const int x = n > 1 ? int(std::nearbyint(double(j - 1) / (n - 1) * width)) : 0;
    // In a long queue several elements share a pixel column, and only the first is drawn. With
    // 1001 elements on 300 pixels the second falls on 0.3, which is column 0 again, and is
    // skipped.
    if (x == previous) continue;
    previous = x;
    const double priority = GetPriority(q.Get(j));
    // The line is as high as the percentage: 25 % on a height of 200 runs from 200 up to 150.
    p.drawLine(x, height, x, int(std::nearbyint((100 - priority) / 100 * height)));
  }
}

void TRepSortDlg::SortNowClick() {
  // The settings are stored before the sort, so a later Cancel closes the dialog but does not take
  // them back.
  CollectionSettings.ZSorting = BarToRandomization(RandomizationBar->value());
  CollectionSettings.TSorting = TopicsBar->value();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  AutoSortRepetitions(true, CollectionSettings.ZSorting, CollectionSettings.TSorting);
  QApplication::restoreOverrideCursor();
  SchedulingNeighbours().BrowseOutstanding();
  PaintBox1->update();
  // Brings the dialog to the front again after the outstanding queue has been opened in a browser.
  raise();
}

void ShowSortingCriteria(QWidget* parent) {
  TRepSortDlg dlg(parent);
  dlg.exec();
}

/*
 * Edits a plan's activity options in a table, together with a maximum length and the choice
 * between random and by day of the week. FormShow parses ActivityText into the table, so
 * ActivityText and MaxLength must be set before the dialog is shown; OKClick turns the table back
 * into text and hands it to WriteActivity. Two flags steer the rest: shown_ keeps the filling of
 * the table from counting as an edit, and closing_ lets the dialog close once the user has
 * decided. Leaving by any way other than OK runs through reject, which asks about unsaved changes.
 */
#include "plan_sleep/ui/plan_param_dlg.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/numbers.h"
#include "plan_sleep/plan_model.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

TPlanParamDlg::TPlanParamDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PlanParamDlg");
  setWindowTitle(tr("Activity options"));
  resize(628, 404);
  StringGrid1 = new QTableWidget(OptionRowCount, 3, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({tr("No"), tr("Activity"), tr("Len")});
  // The row headers are the handles by which rows are dragged to another place and resized.
  StringGrid1->setVerticalHeaderLabels(QStringList(OptionRowCount, QString()));
  StringGrid1->verticalHeader()->setSectionsMovable(true);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->verticalHeader()->setMinimumWidth(12);
  StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  StringGrid1->setColumnWidth(0, 60);
  StringGrid1->setColumnWidth(2, 60);
  // Lets eventFilter see the table's keys before the table handles them.
  StringGrid1->installEventFilter(this);
  LengthEdit = new QLineEdit("60", this);
  LengthEdit->setObjectName("LengthEdit");
  LengthEdit->setToolTip(tr("Maximum length of the activity in minutes"));
  Random = new QRadioButton(tr("&Random"), this);
  ByDay = new QRadioButton(tr("By &day of the week"), this);
  OKBtn = new QPushButton(tr("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(tr("Cancel"), this);
  SaveBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("&Save"), this);
  SaveBtn->setObjectName("Save");
  SaveBtn->setToolTip(tr("Save the activities and the schedule"));
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(tr("Length [min]:"), this));
  top->addWidget(LengthEdit);
  top->addSpacing(20);
  top->addWidget(Random);
  top->addWidget(ByDay);
  top->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveBtn);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(StringGrid1, 1);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKClick();
    // Set before accept(), so that a close event from here on passes without the question about
    // changes.
    closing_ = true;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this] {
    // FormShow creates the items itself, and those changes must not mark the dialog as modified.
    if (shown_) Modified = true;
  });
}

void TPlanParamDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show fills the table; showing the window again, as after minimizing, must not
  // overwrite the user's edits.
  if (shown_) return;
  RestoreFormPlacement(this, "PlanParams");
  FormShow();
}

// Accepting and rejecting both end here, so the placement is kept either way.
void TPlanParamDlg::done(int result) {
  try {
    SaveFormPlacement(this, "PlanParams");
  } catch (const std::exception&) {
    // The placement is a convenience: a settings file that cannot be written does not keep the dialog open.
  }
  QDialog::done(result);
}

void TPlanParamDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FormResize();
}

// Shares the table's height evenly among the rows, but never below what a line of text needs. With
// 9 rows and 400 pixels each gets 400 / 10 - 2 = 38. Heights the user dragged are replaced at the
// next resize.
void TPlanParamDlg::FormResize() {
  // The header row counts as one of the grid's rows.
  const int height = std::max(StringGrid1->height() / (OptionRowCount + 1) - 2, StringGrid1->fontMetrics().height() + 5);
  StringGrid1->horizontalHeader()->setFixedHeight(height);
  for (int r = 0; r < OptionRowCount; ++r) StringGrid1->setRowHeight(r, height);
}

// Loads the options into the table. shown_ is off meanwhile and goes on as the last step, so only
// later changes set Modified.
void TPlanParamDlg::FormShow() {
  shown_ = false;
  Modified = false;
  Random->setChecked(true);
  // Must come before the parsing, which takes the length field's text as an argument.
  LengthEdit->setText(QString::number(MaxLength));
  bool byDay = false;
  const std::vector<TOptionRow> rows = ParseOptionRows(ActivityText, MaxLength, S(LengthEdit->text()), byDay);
  // Checking ByDay clears Random, as both are radio buttons of one parent; false leaves Random
  // checked.
  ByDay->setChecked(byDay);
  for (int r = 0; r < OptionRowCount; ++r) {
    auto* number = new QTableWidgetItem(QString::number(r + 1));
    // Enabled only: the number can be neither selected nor edited.
    number->setFlags(Qt::ItemIsEnabled);
    StringGrid1->setItem(r, 0, number);
    StringGrid1->setItem(r, 1, new QTableWidgetItem(Q(rows[r].text)));
    StringGrid1->setItem(r, 2, new QTableWidgetItem(Q(rows[r].length)));
  }
  FormResize();
  shown_ = true;
}

// Writes the options to the plan but does not close the dialog, so SaveClick and reject can use it
// too. A length that is not a number counts as 60.
void TPlanParamDlg::OKClick() {
  std::int32_t max = 60;
  if (ValInteger(S(LengthEdit->text().trimmed()), max) != 0) max = 60;
  MaxLength = max;
  std::vector<TOptionRow> rows(OptionRowCount);
  for (int r = 0; r < OptionRowCount; ++r) {
    // Rows may have been dragged: read them in the order shown.
    const int logical = StringGrid1->verticalHeader()->logicalIndex(r);
    if (auto* t = StringGrid1->item(logical, 1)) rows[r].text = S(t->text());
    if (auto* l = StringGrid1->item(logical, 2)) rows[r].length = S(l->text());
  }
  const std::string text = OptionsText(rows, ByDay->isChecked(), MaxLength);
  // An empty result is not written, which leaves the plan's text as it was.
  if (!text.empty() && WriteActivity) WriteActivity(text);
  Modified = false;
}

// Drops the text the table was filled from; WriteActivity is not called on this path.
void TPlanParamDlg::CancelClick() { ActivityText.clear(); }

// The activities reach the plan before the question is asked; the answer decides only whether the
// schedule is saved as well. The dialog stays open.
void TPlanParamDlg::SaveClick() {
  OKClick();
  if (AskYesNoCancel("Activities saved in the schedule\r\nDo you want to save the schedule?") == mrYes && SaveSchedule)
    SaveSchedule();
}

void TPlanParamDlg::DeleteOption() {
  Modified = true;
  const int row = StringGrid1->currentRow();
  if (row < 0) return;
  auto* item = StringGrid1->item(row, 1);
  if (AskYesNoCancel("Delete activity?\r\n" + (item ? S(item->text()) : std::string())) != mrYes) return;
  // The rows below as shown move up: after a drag the shown order is not the grid's own.
  const QHeaderView* order = StringGrid1->verticalHeader();
  // Moves the texts, not the rows, so the numbers in the first column stay put. If rows 0, 1, 2
  // are shown as 2, 0, 1 and row 0 is deleted, row 0 takes the texts of row 1, and row 1, shown
  // last, is emptied.
  for (int v = order->visualIndex(row); v < OptionRowCount - 1; ++v) {
    const int to = order->logicalIndex(v), from = order->logicalIndex(v + 1);
    StringGrid1->item(to, 1)->setText(StringGrid1->item(from, 1)->text());
    StringGrid1->item(to, 2)->setText(StringGrid1->item(from, 2)->text());
  }
  const int last = order->logicalIndex(OptionRowCount - 1);
  StringGrid1->item(last, 1)->setText({});
  StringGrid1->item(last, 2)->setText({});
}

bool TPlanParamDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == StringGrid1 && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Delete) {
      DeleteOption();
      // Consumed here, so the table does not handle Delete as well.
      return true;
    }
    Modified = true;
  }
  return QDialog::eventFilter(watched, e);
}

// Cancel, Escape and the window's close button all end up here. Answering cancel keeps the dialog
// open, yes writes the options and closes as OK does, and no goes on to discard them.
void TPlanParamDlg::reject() {
  // Cancel leaves the plan's row as it was; unsaved changes are offered first.
  if (Modified && !closing_) {
    switch (AskYesNoCancel("Save changes?")) {
      case mrCancel: return;
      case mrYes:
        OKClick();
        closing_ = true;
        // Calls the base accept, so the caller sees the same result as after OK.
        QDialog::accept();
        return;
      default: break;
    }
  }
  CancelClick();
  closing_ = true;
  QDialog::reject();
}

// A close before any decision is refused and passed to reject, which closes the dialog itself or,
// if the user cancels, leaves it open.
void TPlanParamDlg::closeEvent(QCloseEvent* e) {
  if (!closing_) {
    e->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(e);
}

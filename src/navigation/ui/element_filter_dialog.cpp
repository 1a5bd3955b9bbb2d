/*
 * Lets the user edit one filter record through ranges, type and status boxes and named stored
 * sets. The constructor builds the widgets and then loads the record, which ShowFilter spreads
 * over the controls. ReadDialog goes the opposite way and is the gate for both OK and Save. OK
 * stores the record, copies it to the global filter of the mode and calls accept, which passes
 * through done and CanClose before the dialog ends. The arrays of boxes, edits, captions and use
 * flags share one index, so their order has to agree with the Range enum.
 */
#include "navigation/ui/element_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/small_dialogs.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Trimming here means a name or date made only of blanks counts as empty to the callers.
std::string S(const QString& s) { return s.trimmed().toStdString(); }

// Indexed by Range; ReadDialog also puts these texts into its range errors, so a caption out of
// order would blame the wrong field.
const char* const kCaptions[TElementFilter::RangeCount] = {
    "Priority", "Repetitions", "Lapses", "Last repetition", "Next repetition", "Interval",
    "Ordinal", "A-Factor", "U-Factor", "Forgetting index", "Postpones"};

// Day numbers become dates only through the open collection; with none open the bare number is
// shown.
std::string DayText(std::int32_t day) {
  if (!CollectionIsOpen()) return std::to_string(day);
  return FormatDateTime("mmm dd, yyyy", TheCollection().DayNumberToDate(day));
}

// Parses into 64 bits so the caller can tell a number too big for 32 bits from one that fits.
// Empty text fails.
bool ReadInt(const QString& text, std::int64_t& v) {
  bool ok = false;
  v = text.trimmed().toLongLong(&ok);
  return ok;
}

bool ReadReal(const QString& text, double& v) {
  int code = 0;
  return TextToReal(S(text), v, code);
}

}  // namespace

TElementFilter::TElementFilter(int mode, QWidget* parent) : QDialog(parent), Mode(mode) {
  setWindowTitle("Element filter");
  // Widgets are created without a parent; adding them to layouts that end up installed on the
  // dialog makes the dialog own and delete them.
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Filter:"));
  FilterCombo = new QComboBox;
  FilterCombo->setEditable(true);
  FilterCombo->setObjectName("FilterCombo");
  top->addWidget(FilterCombo, 1);
  SaveFilterBtn = new QPushButton("&Save");
  DeleteFilterBtn = new QPushButton("&Delete");
  top->addWidget(SaveFilterBtn);
  top->addWidget(DeleteFilterBtn);
  layout->addLayout(top);

  auto* ranges = new QGroupBox("Ranges");
  auto* grid = new QGridLayout(ranges);
  grid->addWidget(new QLabel("Min"), 0, 1);
  grid->addWidget(new QLabel("Max"), 0, 3);
  // Row 0 holds the Min and Max headings, so range r sits in row r + 1. Columns 2 and 4 stay free
  // for the date buttons.
  for (int r = 0; r < RangeCount; ++r) {
    Boxes[r] = new QCheckBox(kCaptions[r]);
    MinEdits[r] = new QLineEdit;
    MaxEdits[r] = new QLineEdit;
    grid->addWidget(Boxes[r], r + 1, 0);
    grid->addWidget(MinEdits[r], r + 1, 1);
    grid->addWidget(MaxEdits[r], r + 1, 3);
    connect(Boxes[r], &QCheckBox::clicked, this, [this, r] { BoxClick(r); });
  }
  auto dateButton = [&](QLineEdit* edit, int row, int column) {
    auto* b = new QPushButton("...");
    b->setFixedWidth(28);
    b->setToolTip("Choose a date");
    grid->addWidget(b, row, column);
    // The edit pointer is captured by value because this connection outlives the local lambda that
    // makes it.
    connect(b, &QPushButton::clicked, this, [this, edit] { DateButtonClick(edit); });
    return b;
  };
  SetMinLastRep = dateButton(MinEdits[rgLastRep], rgLastRep + 1, 2);
  SetMaxLastRep = dateButton(MaxEdits[rgLastRep], rgLastRep + 1, 4);
  SetMinNextRep = dateButton(MinEdits[rgNextRep], rgNextRep + 1, 2);
  SetMaxNextRep = dateButton(MaxEdits[rgNextRep], rgNextRep + 1, 4);
  layout->addWidget(ranges);

  auto* sets = new QHBoxLayout;
  auto* types = new QGroupBox("Type");
  auto* tl = new QVBoxLayout(types);
  tl->addWidget(TopicBox = new QCheckBox("Topic"));
  tl->addWidget(ItemBox = new QCheckBox("Item"));
  tl->addWidget(TaskBox = new QCheckBox("Task"));
  auto* statuses = new QGroupBox("Status");
  auto* sl = new QVBoxLayout(statuses);
  sl->addWidget(PendingBox = new QCheckBox("Pending"));
  sl->addWidget(MemorizedBox = new QCheckBox("Memorized"));
  sl->addWidget(DismissedBox = new QCheckBox("Dismissed"));
  sets->addWidget(types);
  sets->addWidget(statuses);
  layout->addLayout(sets);

  auto* buttons = new QDialogButtonBox;
  OKBtn = buttons->addButton(QDialogButtonBox::Ok);
  CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(SaveFilterBtn, &QPushButton::clicked, this, [this] { SaveFilterClick(); });
  connect(DeleteFilterBtn, &QPushButton::clicked, this, [this] { DeleteFilterClick(); });
  // The activated signal comes from the user's choice only, so filling the list or setting its
  // text in code does not reload the filter.
  connect(FilterCombo, &QComboBox::activated, this, [this] { FilterComboChange(); });
  // A dialog is a window of its own and does not inherit its parent's font by default.
  if (parent) setFont(parent->font());
  // Must come last: loading touches the widgets made above, and most of their pointers have no
  // value before that.
  FormShow();
}

// The in-memory filter of the mode is copied first and the stored section is then read onto it. A
// failure is reported but does not stop the dialog from opening.
void TElementFilter::FormShow() {
  try {
    FilterCombo->clear();
    for (const std::string& name : FilterNames()) FilterCombo->addItem(Q(name));
    if (Mode == 0) {
      Filter = BrowserFilter;
      ReadFilter(Filter, "Last used");
      FilterCombo->setCurrentText("Last used");
    } else {
      Filter = LeechFilter;
      setWindowTitle("Leech Catcher");
      ReadFilter(Filter, "Leech");
      FilterCombo->setCurrentText("Leech");
    }
    ShowFilter();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set filter parameters", &e);
  }
}

// ReadDialog parses these same texts back, so each format must remain readable by the parser used
// there for that range.
void TElementFilter::SetRangeTexts(int r) {
  const TElementFilterRecord& f = Filter;
  auto set = [&](const std::string& lo, const std::string& hi) {
    MinEdits[r]->setText(Q(lo));
    MaxEdits[r]->setText(Q(hi));
  };
  auto real = [](const char* pattern, double v) { return FormatFloat(pattern, v); };
  switch (r) {
    case rgPriority: set(real("0.######", f.PriorityMin), real("0.######", f.PriorityMax)); break;
    case rgRep: set(std::to_string(f.RepMin), std::to_string(f.RepMax)); break;
    case rgLap: set(std::to_string(f.LapMin), std::to_string(f.LapMax)); break;
    case rgLastRep: set(DayText(f.LastRepMin), DayText(f.LastRepMax)); break;
    case rgNextRep: set(DayText(f.NextRepMin), DayText(f.NextRepMax)); break;
    case rgInt: set(std::to_string(f.IntMin), std::to_string(f.IntMax)); break;
    case rgOrd: set(real("0", f.OrdMin), real("0", f.OrdMax)); break;
    case rgAF: set(real("0.00", f.AFMin), real("0.00", f.AFMax)); break;
    case rgUF: set(real("0.00", f.UFMin), real("0.00", f.UFMax)); break;
    case rgFI: set(std::to_string(f.FIMin), std::to_string(f.FIMax)); break;
    case rgPost: set(std::to_string(f.PostMin), std::to_string(f.PostMax)); break;
    default: break;
  }
}

// Unchecking blanks the edits but leaves the numbers in Filter, and ReadDialog skips unchecked
// ranges, so checking the box again brings the former limits back.
void TElementFilter::BoxClick(int r) {
  const bool on = Boxes[r]->isChecked();
  for (QLineEdit* e : {MinEdits[r], MaxEdits[r]}) {
    e->setEnabled(on);
    if (!on) e->clear();
  }
  if (r == rgLastRep) SetMinLastRep->setEnabled(on), SetMaxLastRep->setEnabled(on);
  if (r == rgNextRep) SetMinNextRep->setEnabled(on), SetMaxNextRep->setEnabled(on);
  if (on) {
    SetRangeTexts(r);
    MinEdits[r]->setFocus();
  }
}

void TElementFilter::ShowFilter() {
  const TElementFilterRecord& f = Filter;
  const bool use[RangeCount] = {f.UsePriority, f.UseRep, f.UseLap, f.UseLastRep, f.UseNextRep, f.UseInt,
                                f.UseOrd,      f.UseAF,  f.UseUF,  f.UseFI,      f.UsePost};
  for (int r = 0; r < RangeCount; ++r) {
    Boxes[r]->setChecked(use[r]);
    // Setting a check in code does not emit clicked, so the edits and date buttons have to be
    // brought in line by hand.
    BoxClick(r);
  }
  // Both sets are bit masks with values 1, 2 and 4: Types 5 checks Topic and Task but not Item.
  TopicBox->setChecked(f.Types & 1);
  ItemBox->setChecked(f.Types & 2);
  TaskBox->setChecked(f.Types & 4);
  PendingBox->setChecked(f.Statuses & 1);
  MemorizedBox->setChecked(f.Statuses & 2);
  DismissedBox->setChecked(f.Statuses & 4);
  // Overrides whatever the stored section held. The disabled boxes are still read, so in this mode
  // ReadDialog gives 2 for both Types and Statuses.
  if (Mode == 1) {
    // Leeches are memorized items by definition.
    for (QCheckBox* b : {TopicBox, TaskBox, PendingBox, DismissedBox}) b->setChecked(false);
    for (QCheckBox* b : {ItemBox, MemorizedBox}) b->setChecked(true);
    for (QCheckBox* b : {TopicBox, ItemBox, TaskBox, PendingBox, MemorizedBox, DismissedBox}) b->setEnabled(false);
  }
}

// Fields are assigned one after another, so after a false result Filter may hold a mix of new and
// old values; callers stop there without storing it.
bool TElementFilter::ReadDialog() {
  TElementFilterRecord& f = Filter;
  try {
    bool* use[RangeCount] = {&f.UsePriority, &f.UseRep, &f.UseLap, &f.UseLastRep, &f.UseNextRep, &f.UseInt,
                             &f.UseOrd,      &f.UseAF,  &f.UseUF,  &f.UseFI,      &f.UsePost};
    for (int r = 0; r < RangeCount; ++r) *use[r] = Boxes[r]->isChecked();
    // Text that is no 32-bit number takes the fallback; a number its field cannot hold (a negative interval,
    // a forgetting index beyond a byte) is a range error that keeps the dialog open, neither wrapped around
    // nor silently replaced.
    auto integer = [&](int r, bool max, std::int32_t fallback, std::int64_t limit = INT32_MAX,
                       std::int64_t least = INT32_MIN) {
      const QString text = (max ? MaxEdits : MinEdits)[r]->text().trimmed();
      std::int64_t v = 0;
      // For the interval, "abc" or 3000000000 gives the fallback, while -5 or 70000 passes this
      // test and throws at the next one.
      if (!ReadInt(text, v) || v < INT32_MIN || v > INT32_MAX) return fallback;
      if (v < least || v > limit)
        throw std::range_error(std::string(kCaptions[r]) + " out of range: " + text.toStdString());
      return std::int32_t(v);
    };
    auto real = [&](int r, bool max, double fallback) {
      double v = 0;
      return ReadReal((max ? MaxEdits : MinEdits)[r]->text(), v) ? v : fallback;
    };
    auto day = [&](int r, bool max) {
      const std::string text = S((max ? MaxEdits : MinEdits)[r]->text());
      return CollectionExists() ? TheCollection().DayNumberOfDateText(text) : 0;
    };
    if (f.UsePriority) {
      // A typed minimum of -5 becomes 0 and a maximum of 150 becomes 100, without an error.
      f.PriorityMin = std::max(0.0, real(rgPriority, false, 0));
      f.PriorityMax = std::min(100.0, real(rgPriority, true, 100));
    }
    if (f.UseRep) f.RepMin = integer(rgRep, false, 0), f.RepMax = integer(rgRep, true, 100);
    if (f.UseLap) f.LapMin = integer(rgLap, false, 0), f.LapMax = integer(rgLap, true, 100);
    if (f.UseLastRep) f.LastRepMin = day(rgLastRep, false), f.LastRepMax = day(rgLastRep, true);
    if (f.UseNextRep) {
      // Both ends are checked before either is stored, so a bad one leaves the former pair intact.
      const std::int32_t lo = day(rgNextRep, false), hi = day(rgNextRep, true);
      if (lo < 0 || hi < 0 || lo > 65535 || hi > 65535) throw std::range_error("Next repetition day out of range");
      f.NextRepMin = lo, f.NextRepMax = hi;
    }
    if (f.UseInt) f.IntMin = integer(rgInt, false, 0, 65535, 0), f.IntMax = integer(rgInt, true, 10000, 65535, 0);
    if (f.UseOrd) f.OrdMin = real(rgOrd, false, 0), f.OrdMax = real(rgOrd, true, 1000000);
    if (f.UseAF) f.AFMin = real(rgAF, false, 1.2), f.AFMax = real(rgAF, true, 10.0);
    if (f.UseUF) f.UFMin = real(rgUF, false, 1.0), f.UFMax = real(rgUF, true, 60.0);
    if (f.UseFI) f.FIMin = integer(rgFI, false, 3, 255, 0), f.FIMax = integer(rgFI, true, 20, 255, 0);
    if (f.UsePost) f.PostMin = integer(rgPost, false, 0, 255, 0), f.PostMax = integer(rgPost, true, 250, 255, 0);
    f.Types = std::uint8_t((TopicBox->isChecked() ? 1 : 0) | (ItemBox->isChecked() ? 2 : 0) |
                           (TaskBox->isChecked() ? 4 : 0));
    f.Statuses = std::uint8_t((PendingBox->isChecked() ? 1 : 0) | (MemorizedBox->isChecked() ? 2 : 0) |
                              (DismissedBox->isChecked() ? 4 : 0));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute filter data", &e);
    return false;
  }
}

void TElementFilter::OKClick() {
  if (!ReadDialog()) return;
  // With read-only access nothing is written to the stored filters, yet the global filter below
  // still takes the new values.
  if (CurrentAccessLevel() != alReadOnly) {
    std::string name = Mode == 1 ? "Leech" : S(FilterCombo->currentText());
    // A blank name falls back to the section that mode 0 loads on opening; the second write is
    // then skipped as the names are equal.
    if (name.empty()) name = "Last used";
    WriteFilter(Filter, name);
    if (name != "Last used") WriteFilter(Filter, "Last used");
  }
  (Mode == 1 ? LeechFilter : BrowserFilter) = Filter;
  // accept calls the virtual done, so the checks in CanClose run from here and may keep the dialog
  // open.
  accept();
}

bool TElementFilter::CanClose() {
  if (!ReadDialog()) return false;
  // Both empty sets are told and mended by one OK, so the next OK closes.
  bool close = true;
  if (Filter.Statuses == 0) {
    ShowInformation("You did not check Status\r\nKorvantis will ignore the Status field");
    // With the three boxes checked, the next ReadDialog yields 1 | 2 | 4 = 7 instead of 0.
    for (QCheckBox* b : {PendingBox, MemorizedBox, DismissedBox}) b->setChecked(true);
    close = false;
  }
  if (Filter.Types == 0) {
    ShowInformation("You did not check Type\r\nKorvantis will ignore the Type field");
    for (QCheckBox* b : {TopicBox, ItemBox, TaskBox}) b->setChecked(true);
    close = false;
  }
  return close;
}

// Returning without the base call keeps the modal loop running. Cancelling arrives with another
// result and skips the checks.
void TElementFilter::done(int result) {
  if (result == QDialog::Accepted && !CanClose()) return;
  QDialog::done(result);
}

void TElementFilter::SaveFilterClick() {
  std::string name = S(FilterCombo->currentText());
  // The prompt starts from the name in the combo; cancelling it or leaving it empty saves nothing.
  if (!InputText("New filter definition", "Save as:", name) || name.empty()) return;
  if (!ReadDialog()) return;
  WriteFilter(Filter, name);
  // Saving over a listed name must not add it to the list twice.
  if (FilterCombo->findText(Q(name)) < 0) FilterCombo->addItem(Q(name));
  FilterCombo->setCurrentText(Q(name));
}

void TElementFilter::DeleteFilterClick() {
  const std::string name = S(FilterCombo->currentText());
  EraseFilter(name);
  // The combo is editable, so its text may match no entry and the index may be -1.
  const int index = FilterCombo->findText(Q(name));
  if (index >= 0) FilterCombo->removeItem(index);
  FilterCombo->setCurrentText("Last used");
}

void TElementFilter::FilterComboChange() {
  // Replaces the record being edited, so limits typed but not saved are lost when ShowFilter
  // refills the controls.
  ReadFilter(Filter, S(FilterCombo->currentText()));
  ShowFilter();
}

// The picker starts from the date in the edit, and cancelling it leaves the text alone. The result
// uses the same pattern as DayText.
void TElementFilter::DateButtonClick(QLineEdit* edit) {
  TDateTime date = DateFromText(S(edit->text()));
  if (!GetDate(date)) return;
  edit->setText(Q(FormatDateTime("mmm dd, yyyy", date)));
  // setText clears the modified flag, so it has to be set afterwards.
  edit->setModified(true);
}

// The dialog is gone on return; after true, the caller finds the result in BrowserFilter or
// LeechFilter. Cancelling and a reported exception both give false.
bool EditElementFilter(int mode, QWidget* parent) {
  try {
    TElementFilter dialog(mode, parent);
    return dialog.exec() == QDialog::Accepted;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open item filter dialog", &e);
    return false;
  }
}

/*
 * Lets the user pick a collection from the recent ones, shown as two lists side by side with a
 * preview of the selected entry. The row number ties everything together: it is the same in both
 * lists, in lines_ and in list_, so Fill must run after each change of the entries.
 * ChooseCollection drives the whole: it reads the recent list, runs the dialog, turns to a file
 * chooser when no entry was picked and stores the newly found file in the list.
 */
#include "shell/ui/collection_chooser_dialog.h"
#include "foundation/ui/ui_helpers.h"
#include "exchange/file_choosers.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "collection/database.h"
#include "components/collection_preview.h"
#include "components/ui/collection_preview_view.h"
#include "foundation/access_level.h"
#include "foundation/rounding.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
constexpr const char* kPlacement = "Collection Chooser";
}  // namespace

TTargetDlg::TTargetDlg(TRecentCollections& list, TIniFile& ini, TIniFile* layoutIni, QWidget* parent)
    : QDialog(parent), list_(list), ini_(ini), layoutIni_(layoutIni) {
  setWindowTitle("Choose collection");
  TakeMainWindowFont(this);
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(this);
  ListBox1 = new QListWidget(splitter);
  ListBox2 = new QListWidget(splitter);
  RichEdit1 = new QTextEdit(splitter);
  RichEdit1->setReadOnly(true);
  layout->addWidget(splitter, 1);
  auto* buttons = new QHBoxLayout;
  OK = new QPushButton("&Open", this);
  ChooseAnother = new QPushButton("O&ther...", this);
  DeleteTarget = new QPushButton("&Remove from list", this);
  Cancel = new QPushButton("Cancel", this);
  OK->setDefault(true);
  for (QPushButton* b : {DeleteTarget, ChooseAnother}) buttons->addWidget(b);
  buttons->addStretch(1);
  for (QPushButton* b : {OK, Cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // Letters pick entries: the buttons take no keyboard focus of their own.
  for (QPushButton* b : {OK, ChooseAnother, DeleteTarget, Cancel}) b->setAutoDefault(false);
  // With auto-default off, a button that gains the focus does not take the default role away from
  // OK.
  OK->setDefault(true);
  connect(OK, &QPushButton::clicked, this, &TTargetDlg::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ChooseAnother, &QPushButton::clicked, this, &TTargetDlg::ChooseAnotherClick);
  connect(DeleteTarget, &QPushButton::clicked, this, &TTargetDlg::DeleteTargetClick);
  // The lists follow each other, and the comparison ends the echo. Choosing row 3 in ListBox2 sets
  // row 3 in ListBox1, whose handler finds ListBox2 there already and only shows the summary. That
  // is why the second handler does not call ShowSummary itself.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (ListBox2->currentRow() != row) ListBox2->setCurrentRow(row);
    ShowSummary();
  });
  connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
    if (ListBox1->currentRow() != row) ListBox1->setCurrentRow(row);
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { OKClick(); });
  // The dialog sees the keys before its panes: the lists' own type-ahead would swallow the letters.
  for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2), static_cast<QWidget*>(RichEdit1)})
    w->installEventFilter(this);
  Close1 = new QAction("&Close", this);
  Close1->setObjectName("Close1");
  connect(Close1, &QAction::triggered, this, &QDialog::reject);
  for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2)}) {
    w->addAction(Close1);
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  resize(720, 360);
  Fill();
}

// Rebuilds the rows from list_ and selects the first.
void TTargetDlg::Fill() {
  lines_ = ChooserLines(list_.Entries());
  ListBox1->clear();
  ListBox2->clear();
  for (const TChooserLine& line : lines_) {
    ListBox1->addItem(Q(line.Caption()));
    ListBox2->addItem(Q(line.Folder));
  }
  if (!lines_.empty()) Select(0);
  // An empty list brings no row change to trigger the summary, so this direct call clears the
  // preview and disables OK.
  ShowSummary();
}

int TTargetDlg::Selected() const { return ListBox1->currentRow(); }

// An index out of range is ignored, so callers may pass -1 for an empty list.
void TTargetDlg::Select(int index) {
  if (index >= 0 && index < ListBox1->count()) ListBox1->setCurrentRow(index);
}

// False means that no entry answers to the key, and the callers then let the key take its normal
// course.
bool TTargetDlg::SelectByKey(char key) {
  const int at = EntryOfKey(lines_, key);
  if (at < 0) return false;
  Select(at);
  return true;
}

// OK follows the preview's result: it is enabled only when an entry is selected and its preview
// reports success.
void TTargetDlg::ShowSummary() {
  const int at = Selected();
  bool usable = false;
  if (at < 0 || std::size_t(at) >= list_.Size()) {
    RichEdit1->clear();
  } else {
    usable = ShowCollectionPreview(list_.Entries()[std::size_t(at)], *RichEdit1);
  }
  OK->setEnabled(usable);
}

void TTargetDlg::OKClick() {
  const int at = Selected();
  if (at < 0 || std::size_t(at) >= list_.Size()) return;
  chosen_ = list_.Entries()[std::size_t(at)];
  accept();
}

// An accepted dialog with an empty path is the sign for "another file"; ShowTargetDialog passes it
// on and ChooseCollection then asks for the file.
void TTargetDlg::ChooseAnotherClick() {
  chosen_.clear();
  accept();
}

// The shortened list is written at once, so a later Cancel does not bring the entry back. Filling
// selects row 0, hence the Select afterwards: removing row 2 of 3 selects row 1, removing row 0 of
// 3 stays at 0, and removing the last remaining entry gives -1, which Select ignores.
void TTargetDlg::DeleteTargetClick() {
  const int at = Selected();
  if (at < 0) return;
  list_.Delete(std::size_t(at));
  list_.WriteRecentCollections(ini_);
  Fill();
  Select(std::min(at, ListBox1->count() - 1));
}

// The key's code picks the entry: a letter with or without Shift, or a digit.
bool TTargetDlg::PickByKey(const QKeyEvent* e) {
  // Keys with Ctrl or Alt are left alone, so button shortcuts such as Alt+O still work. Digits of
  // the numeric keypad carry a modifier of their own and are not taken either.
  if ((e->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
  const int key = e->key();
  // Qt's key code is the same with and without Shift, so C and c both give 'a' + 2 = 'c'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return SelectByKey(char('a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return SelectByKey(char('0' + (key - Qt::Key_0)));
  return false;
}

// Receives the keys when the focus is outside the three panes, for example on a button; the panes'
// keys are caught in eventFilter.
void TTargetDlg::keyPressEvent(QKeyEvent* e) {
  if (PickByKey(e)) return;
  QDialog::keyPressEvent(e);
}

bool TTargetDlg::eventFilter(QObject* watched, QEvent* e) {
  // The type test must come first, as the cast holds only for key events. True swallows the key,
  // so the list does not search with it too.
  if (e->type() == QEvent::KeyPress && PickByKey(static_cast<QKeyEvent*>(e))) return true;
  return QDialog::eventFilter(watched, e);
}

// The placement is restored first because the pane widths are percentages of the dialog's width.
// At 720 wide, 33 and 33 give 238 and 238, and the third pane gets the remaining 244.
void TTargetDlg::showEvent(QShowEvent* e) {
  RestoreFormPlacement(this, kPlacement);
  int a = layoutIni_ ? layoutIni_->ReadInteger("Window", "Split1", 33) : 33;
  int b = layoutIni_ ? layoutIni_->ReadInteger("Window", "Split2", 33) : 33;
  ChooserPaneWidths(a, b);
  // The splitter is not kept as a member; it is found as the parent of the first list.
  if (auto* splitter = qobject_cast<QSplitter*>(ListBox1->parentWidget())) {
    const int w = width();
    const int w1 = RoundNearest(a * w / 100.0), w2 = RoundNearest(b * w / 100.0);
    splitter->setSizes({w1, w2, std::max(0, w - w1 - w2)});
  }
  QDialog::showEvent(e);
}

// The reverse of showEvent: 238 of 720 pixels is stored as 33. With read-only access nothing is
// written, and the width test prevents a division by zero.
void TTargetDlg::hideEvent(QHideEvent* e) {
  if (CurrentAccessLevel() != alReadOnly) {
    SaveFormPlacement(this, kPlacement);
    if (layoutIni_ && width() > 0) {
      try {
        layoutIni_->WriteInteger("Window", "Split1", RoundNearest(ListBox1->width() * 100.0 / width()));
        layoutIni_->WriteInteger("Window", "Split2", RoundNearest(ListBox2->width() * 100.0 / width()));
      } catch (const std::exception&) {
        // The pane widths are a convenience: a settings file that cannot be written keeps the old ones.
      }
    }
  }
  QDialog::hideEvent(e);
}

std::string ChooseCollectionFile(QWidget* parent) {
  (void)parent;
  // The two arguments select the other overload; with parent alone this function would call
  // itself.
  return ::ChooseCollectionFile("", true);
}

// False means cancelled. True with a path names the chosen entry, and true with an empty path asks
// the caller for a file, which is also the answer for an empty list, where no dialog is shown.
bool ShowTargetDialog(std::string& path, TRecentCollections& list, TIniFile& ini, TIniFile* layoutIni,
                      QWidget* parent) {
  path.clear();
  if (list.Empty()) return true;
  TTargetDlg dlg(list, ini, layoutIni, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  path = dlg.ChosenPath();
  return true;
}

// An empty result means that the user gave up, in the dialog or in the file chooser. chooseFile
// replaces the standard chooser when it is set.
std::string ChooseCollection(TIniFile& ini, TIniFile* layoutIni, QWidget* parent,
                             const std::function<std::string()>& chooseFile) {
  TRecentCollections list;
  list.ReadRecentCollections(ini);
  std::string path;
  if (!ShowTargetDialog(path, list, ini, layoutIni, parent)) return {};
  if (!path.empty()) return path;
  path = chooseFile ? chooseFile() : ChooseCollectionFile(parent);
  if (path.empty()) return {};
  // Only a file found through the chooser is added; a path picked in the dialog came from the list
  // and has returned above.
  list.Add(path);
  list.WriteRecentCollections(ini);
  return path;
}

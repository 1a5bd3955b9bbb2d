/*
 * Shows the stored layouts in a fixed-size dialog and passes each command on to the TWindowLayouts
 * held by reference, which must outlive the dialog. Buttons, double click and the Delete key all
 * end in a few handlers that read the selected name, call the layouts object and then bring the
 * display up to date. The list and both labels are copies, so a handler that changes the layouts
 * has to refresh them itself. An empty name means no selection, and each handler gives that case
 * its own meaning.
 */
#include "shell/ui/layouts_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "shell/layouts.h"
#include "shell/ui/kr_main.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TLayouts::TLayouts(TWindowLayouts& layouts, QWidget* parent) : QDialog(parent), layouts_(layouts) {
  setObjectName("Layouts");
  setWindowTitle("Layouts");
  // Above the windows an applied layout moves and raises; the name question opens above it in turn.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The main window's font, whichever window the dialog opens over.
  if (KRMain)
    setFont(KRMain->font());
  else if (parent)
    setFont(parent->font());
  auto* top = new QVBoxLayout(this);
  DefaultLayout = new QLabel(this);
  DefaultLayout->setObjectName("DefaultLayout");
  CurrentLayout = new QLabel(this);
  CurrentLayout->setObjectName("CurrentLayout");
  UseEsc = new QCheckBox("Restore the default layout with Esc", this);
  UseEsc->setObjectName("UseEsc");
  UseEsc->setChecked(true);
  UseEsc->setEnabled(false);
  top->addWidget(DefaultLayout);
  top->addWidget(CurrentLayout);
  top->addWidget(UseEsc);
  auto* row = new QHBoxLayout();
  top->addLayout(row);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // Rows follow the text and not the order of ListLayouts, so entries are looked up by name, never
  // by row.
  ListBox1->setSortingEnabled(true);
  ListBox1->installEventFilter(this);
  row->addWidget(ListBox1, 1);
  auto* buttons = new QVBoxLayout();
  row->addLayout(buttons);
  // The button is taken by reference to its member pointer, so each call fills the member; the
  // order of calls is the order on screen.
  const auto button = [&](QPushButton*& b, const char* name, const char* caption, const char* hint) {
    b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setToolTip(hint);
    buttons->addWidget(b);
  };
  button(Apply, "Apply", "&Apply", "Apply the selected layout (or the default one)");
  button(Save, "Save", "&Save", "Save the present arrangement of windows as a layout");
  button(Default, "Default", "&Default", "Make the selected layout the collection's default");
  button(Delete, "Delete", "De&lete", "Delete the selected layout");
  button(CloseBtn, "CloseBtn", "&Close", "Close this dialog");
  buttons->addStretch();
  Apply->setDefault(true);
  connect(Apply, &QPushButton::clicked, this, [this] { ApplySelectedLayout(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ApplySelectedLayout(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(Default, &QPushButton::clicked, this, [this] { DefaultClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteSelectedLayout(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Must precede the centring, which uses half of this size: on a 1920 by 1080 screen at the
  // origin the corner lands at 959 - 209 = 750 and 539 - 149 = 390.
  setFixedSize(420, 300);
  // In the middle of the screen, not over the window it opens from.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  RefreshLayoutList();
}

// The current item can be unselected, so both are checked; otherwise a command would act on a row
// that isn't highlighted.
QString TLayouts::Selected() const {
  QListWidgetItem* item = ListBox1->currentItem();
  return item && item->isSelected() ? item->text() : QString();
}

void TLayouts::RefreshLabels() {
  SetPlainText(DefaultLayout, Q("Default: " + layouts_.GetDefaultLayoutName()));
  SetPlainText(CurrentLayout, Q("Current: " + layouts_.CurrentLayoutName()));
}

// The name is read before clear() drops the selection and is looked up again afterwards; a name
// that is gone leaves nothing selected.
void TLayouts::RefreshLayoutList() {
  const QString selected = Selected();
  ListBox1->clear();
  for (const TLayoutListEntry& entry : layouts_.ListLayouts(false)) ListBox1->addItem(Q(entry.Name));
  const auto found = ListBox1->findItems(selected, Qt::MatchExactly);
  if (!selected.isEmpty() && !found.isEmpty()) ListBox1->setCurrentItem(found.first());
  RefreshLabels();
}

void TLayouts::ApplySelectedLayout() {
  const QString name = Selected();
  if (name.isEmpty())
    layouts_.ApplyDefaultLayout();
  else
    layouts_.ApplyLayout(name.toStdString());
  RefreshLabels();
  raise();
  activateWindow();
}

void TLayouts::SaveClick() {
  const QString name = Selected();
  layouts_.AskLayoutNameAndSave(name.isEmpty() ? std::string("Noname") : name.toStdString(), false);
  RefreshLayoutList();
}

// Without a selection the current layout is saved under its own name as the default; when it has
// no name either, only the display is refreshed.
void TLayouts::DefaultClick() {
  const QString name = Selected();
  if (!name.isEmpty())
    layouts_.SetDefaultLayout(name.toStdString());
  else if (!layouts_.CurrentLayoutName().empty())
    layouts_.SaveLayout(layouts_.CurrentLayoutName(), true);
  RefreshLayoutList();
  raise();
  activateWindow();
}

void TLayouts::DeleteSelectedLayout() {
  const QString name = Selected();
  if (name.isEmpty()) {
    ShowInformation("No layout selected");
    return;
  }
  if (AskYesNo("Delete layout: " + name.toStdString()) != mrYes) return;
  const int row = ListBox1->currentRow();
  // takeItem hands the item over to the caller, hence the delete; the name was copied before and
  // stays valid.
  delete ListBox1->takeItem(row);
  // The selection stays at the same place: after row 4 of five goes, min(4, 3) selects row 3, the
  // new last one. An emptied list selects nothing.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(std::min(row, ListBox1->count() - 1));
  layouts_.DeleteLayout(name.toStdString());
  RefreshLabels();
  raise();
  ListBox1->setFocus();
}

// Returning true keeps the Delete key from the list itself; other events take the normal path.
bool TLayouts::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ListBox1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    DeleteSelectedLayout();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

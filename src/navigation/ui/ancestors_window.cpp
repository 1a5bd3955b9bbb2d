/*
 * Keeps one top-level window that lists the path of an element, one list row per path line, with
 * the element number stored in the row's user data. UpdatePathWindow is the way in: it records the
 * element in PathElement and fills the list when the window is visible, while a hidden window
 * catches up in showEvent. Clicks go the other way, from the row through GoToElement to the
 * element window. The pointer set by the constructor and cleared by the destructor is what the
 * free functions work on, so they do nothing while no window exists.
 */
#include "navigation/ui/ancestors_window.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "scheduling/postpone.h"
#include "scheduling/ui/postpone_dialog.h"

std::uint8_t PathWindowFollows = 1;

namespace {
TAncestors* ancestors = nullptr;
}

TAncestors::TAncestors(TDatabase& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
  setWindowTitle("Ancestors");
  setObjectName("Ancestors");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* postpone = new QAction("&Postpone branch", ListBox1);
  postpone->setObjectName("MIPostpone");
  connect(postpone, &QAction::triggered, this, [this] { PostponeClick(); });
  ListBox1->addAction(postpone);
  CloseOnEscape(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListBox1);
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const std::int32_t e = item ? item->data(Qt::UserRole).toInt() : 0;
    // A row holding element 0, or an unset callback, makes the click do nothing.
    if (e == 0 || !GoToElement) return;
    // The list stays as it is while the element window follows the click.
    PathWindowFollows = 0;
    GoToElement(e);
    PathWindowFollows = 1;
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item && item->data(Qt::UserRole).toInt() != 0 && OpenContents) OpenContents();
  });
  resize(400, 250);
  ancestors = this;
}

TAncestors::~TAncestors() {
  // The pointer is cleared so that the free functions find no window instead of a deleted one.
  if (ancestors == this) ancestors = nullptr;
}

std::int32_t TAncestors::SelectedElement() const {
  try {
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= ListBox1->count()) return 0;
    return ListBox1->item(row)->data(Qt::UserRole).toInt();
  } catch (const std::exception&) {
    ShowError("Wrong pathlist index");
    return 0;
  }
}

void TAncestors::Fill(std::int32_t element) {
  ListBox1->clear();
  // The list has been emptied by now, so element 0 or a closed collection leaves an empty list.
  if (element == 0 || !db_.IsOpen) return;
  try {
    // With two or more lines the last but one becomes current: of four lines, row 2, the third, is
    // selected, since the last line is the element's first child.
    const std::vector<TPathLine> lines = AncestorLines(db_, element);
    for (const TPathLine& line : lines) {
      auto* item = new QListWidgetItem(QString::fromStdString(line.Text), ListBox1);
      item->setData(Qt::UserRole, line.Element);
    }
    // The element's own line: the last path line.
    if (lines.size() >= 2) ListBox1->setCurrentRow(int(lines.size()) - 2);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show the path of element #" + std::to_string(element), &e);
  }
}

void TAncestors::PostponeClick() {
  const std::int32_t element = SelectedElement();
  if (element == 0) return;
  try {
    TPostponeData data = DefaultPostponeData;
    // The settings are loaded before the fields below are set, so the branch, the scope and the
    // cleared subset file hold whatever the load brought in.
    LoadPostponeData(data, element, "Default");
    data.Branch = element;
    data.Scope = 1;
    data.PriorityMethod = false;
    data.SkipItems = true;
    data.Dilute = false;
    data.SubsetFile.clear();
    if (OpenPostponeDialog)
      OpenPostponeDialog(data);
    else
      ShowPostponeDialog(this, data);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot postpone the branch", &e);
  }
}

void TAncestors::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (TContentsWindow* contents = ContentsWindow()) ListBox1->setFont(contents->Tree->font());
  // Updates made while the window was hidden stored PathElement without filling the list, so the
  // list is filled here.
  UpdatePathWindow(PathElement, false);
}

TAncestors* AncestorsWindow() { return ancestors; }

TAncestors& EnsureAncestorsWindow(TDatabase& db, QWidget* parent) {
  // The database and the parent count only when the window is first made; the constructor
  // registers the new window itself.
  if (ancestors) return *ancestors;
  return *new TAncestors(db, parent);
}

void UpdatePathWindow(std::int32_t element, bool focus) {
  if (!ancestors) return;
  ancestors->PathElement = element;
  if (!ancestors->isVisible()) return;
  ancestors->Fill(element);
  if (focus) ancestors->ListBox1->setFocus();
}

void RefreshPathWindow() {
  if (ancestors && ancestors->isVisible() && ancestors->PathElement != 0)
    UpdatePathWindow(ancestors->PathElement, false);
}

void ClearPathWindow() { UpdatePathWindow(0, false); }

void GetPathWindowElement() {
  if (!ancestors) return;
  const std::int32_t element = ancestors->SelectedElement();
  if (element == 0) return;
  if (TContentsWindow* contents = ContentsWindow()) contents->MakeVisible(element, true);
}

/*
 * Shows one element's repetition history in a grid that can be copied as text or used to reset
 * that history. ShowRepetitionHistory is the way in: it checks the element number, creates the
 * form, has FormShow fill and size it, then places and shows it. The file-level openForm, set by
 * the constructor and cleared by the destructor, keeps this to one window at a time. The three
 * menu actions lead to closing, copying and deleting, and closing the form also destroys it.
 */
#include "collection/ui/rep_history_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "collection/database.h"
#include "collection/history_backup.h"
#include "collection/templates.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"

namespace {

QPointer<TRepHistoryForm> openForm;

// The order must match the cells of a THistoryGridRow, since both are indexed by the same column
// number. The preset widths add up to 575 pixels.
const struct {
  const char* header;
  int width;
} kColumns[10] = {{"No", 40}, {"Rep", 50}, {"Date", 120}, {"Hour", 60}, {"Grd", 40},
                  {"Intrv", 55}, {"Prior", 60}, {"AF", 50}, {"UF", 50}, {"eFI", 50}};

}  // namespace

TRepHistoryForm::TRepHistoryForm(std::int32_t element, QWidget* parent) : QDialog(parent), Element(element) {
  setObjectName("RepHistoryForm");
  // The form deletes itself once closed, so it must be created with new and its pointer not kept
  // past close().
  setAttribute(Qt::WA_DeleteOnClose);
  TakeMainWindowFont(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(10);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->verticalHeader()->hide();
  for (int c = 0; c < 10; ++c) {
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(kColumns[c].header));
    StringGrid1->setColumnWidth(c, kColumns[c].width);
  }
  layout->addWidget(StringGrid1);
  PopupMenu1 = new QMenu(this);
  Close1 = PopupMenu1->addAction("&Close", QKeySequence(Qt::Key_Escape), this, [this] { Close1Click(); });
  MICopy = PopupMenu1->addAction("C&opy", QKeySequence(Qt::CTRL | Qt::Key_C), this, [this] { MICopyClick(); });
  MIDelete = PopupMenu1->addAction("&Delete", QKeySequence(Qt::Key_Delete), this, [this] { MIDeleteClick(); });
  MIDelete->setToolTip("Delete the repetition history");
  // The actions are added to the form as well as to the menu, so Esc, Ctrl+C and Del work while
  // the menu is not showing.
  for (QAction* a : {Close1, MICopy, MIDelete}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  openForm = this;
}

TRepHistoryForm::~TRepHistoryForm() {
  if (openForm == this) openForm = nullptr;
}

void TRepHistoryForm::FormShow() {
  setWindowTitle(QString::fromStdString("Repetition history for \"" + ElementCaption(Element) + "\""));
  std::vector<THistoryGridRow> rows;
  // Without a collection rows stays empty, and the window shows the headers alone.
  if (CollectionExists()) FillRepetitionHistoryGrid(TheCollection(), Element, rows);
  StringGrid1->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < 10; ++c)
      StringGrid1->setItem(r, c, new QTableWidgetItem(QString::fromStdString(rows[std::size_t(r)][std::size_t(c)])));
  // Rows as tall as the text; the columns keep their widths.
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  // Wide and tall enough for every column and row, but never beyond the screen: a long history scrolls.
  int width = 2 * StringGrid1->frameWidth() + StringGrid1->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < 10; ++c) width += StringGrid1->columnWidth(c);
  int height = 2 * StringGrid1->frameWidth() + StringGrid1->horizontalHeader()->sizeHint().height() +
               StringGrid1->horizontalScrollBar()->sizeHint().height();
  // Rows are measured after the default height was set above; summed earlier, they would give the
  // wrong window height.
  for (int r = 0; r < StringGrid1->rowCount(); ++r) height += StringGrid1->rowHeight(r);
  const QRect screen = AvailableArea(this);
  resize(std::min(width, screen.width()), std::min(height, screen.height()));
}

void TRepHistoryForm::Close1Click() { close(); }

std::string TRepHistoryForm::GridText() const {
  std::string text;
  for (int c = 0; c < 10; ++c) text += std::string(kColumns[c].header) + " ";
  text += "\r\n";
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    for (int c = 0; c < 10; ++c) {
      // A cell without an item still adds its blank, so the number of separators per row stays the
      // same.
      const QTableWidgetItem* item = StringGrid1->item(r, c);
      text += (item ? item->text().toStdString() : std::string()) + " ";
    }
    text += "\r\n";
  }
  return text;
}

void TRepHistoryForm::MICopyClick() { QApplication::clipboard()->setText(QString::fromStdString(GridText())); }

void TRepHistoryForm::MIDeleteClick() {
  // The element window's command, for the element this window shows (the element window may have
  // moved on since).
  if (CollectionIsOpen()) ElementNeighbours().ResetRepetitionHistory(Element);
  // Closes whether or not anything was reset; the grid is not refilled here and could show deleted
  // rows.
  close();
}

void ShowRepetitionHistory(std::int32_t element, QWidget* owner) {
  // An open window keeps its element: asking for 7 while 5 is shown brings 5 to the front.
  if (openForm) {
    openForm->raise();
    openForm->activateWindow();
    return;
  }
  // The open check comes first because ElementCount needs a collection. With 100 elements, 0 and
  // 101 are refused and 100 is accepted.
  if (!CollectionIsOpen() || element < 1 || element > TheCollection().ElementCount()) {
    ShowError("Cannot display repetition history\r\nElement #" + std::to_string(element) + " not found");
    return;
  }
  auto* form = new TRepHistoryForm(element, owner);
  form->setWindowFlag(Qt::Window);
  // Sets the size, so it has to run before the form is centred.
  form->FormShow();
  CenterForm(form);
  // The frame, title bar included, stays on the screen (once the window manager has framed the window).
  const QRect frame = form->frameGeometry();
  SetFormBounds(form, frame.left(), frame.top(), form->width(), form->height());
  SetStayOnTop(form, true);
  form->show();
}

TRepHistoryForm* RepetitionHistoryWindow() { return openForm; }

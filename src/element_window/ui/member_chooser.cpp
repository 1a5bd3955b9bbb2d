/*
 * Shows the undeleted members of a registry as a list and gives back the registry position of the
 * selected one. The constructor fills the list once and stores each position in its row, JumpTo
 * moves the selection as the user types, and Chosen reads it.
 */
#include "element_window/ui/member_chooser.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QVBoxLayout>

#include "registries/files_scope.h"
#include "registries/registry.h"

TMemberChooser::TMemberChooser(QWidget* parent, TRegistry& registry, const QString& caption, std::int32_t current)
    : QDialog(parent) {
  setObjectName("MemberChooser");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName("ComboBox1");
  Members = new QListWidget(this);
  Members->setObjectName("MemberListBox");
  layout->addWidget(NameEdit);
  layout->addWidget(Members);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Accept"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Members, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(NameEdit, &QLineEdit::textEdited, this, &TMemberChooser::JumpTo);
  TFilesScope files(registry);
  const std::int32_t count = registry.SubsetCount(0);
  for (std::int32_t i = 1; i <= count; ++i) {
    std::int32_t p = registry.GetSubsetPosition(i);
    // Rows and subset indexes drift apart here: with the second of three members deleted, the
    // third lands in row 1. The position is therefore kept in the row's data.
    if (p <= 0 || registry.IsDeletedMember(p)) continue;
    std::string text;
    registry.GetMemberText(p, text);
    auto* row = new QListWidgetItem(QString::fromStdString(text), Members);
    row->setData(Qt::UserRole, p);
    if (p == current) Members->setCurrentItem(row);
  }
  if (!Members->currentItem() && Members->count() > 0) Members->setCurrentRow(0);
  resize(360, 420);
}

// A row is selected even after Cancel, so the caller must check the dialog's result first.
std::int32_t TMemberChooser::Chosen() const {
  const QListWidgetItem* row = Members->currentItem();
  return row ? row->data(Qt::UserRole).toInt() : 0;
}

// Emptied text matches the first row; text that matches nothing leaves the selection alone.
void TMemberChooser::JumpTo(const QString& typed) {
  for (int i = 0; i < Members->count(); ++i)
    if (Members->item(i)->text().startsWith(typed, Qt::CaseInsensitive)) {
      Members->setCurrentRow(i);
      return;
    }
}

// The display-time dialog.
#include "element_window/ui/display_time_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ui/ui_helpers.h"

// Edits a one-byte set as eight check boxes, where box n stands for bit n. Flags carries the set
// in and out: showing the dialog copies it into the boxes, and only OK builds it anew from them.
// ShowDisplayTimeDialog wraps this in one modal call and returns whatever Flags holds when the
// dialog closes.
TShowTimeDialog::TShowTimeDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Display at"));
  TakeMainWindowFont(this);
  auto* layout = new QVBoxLayout(this);
  // The position of a caption is its bit number, so reordering the list would change what a given
  // set means.
  static const char* const captions[8] = {"Editing",         "Dragging",        "Browsing",
                                          "Question",        "Answer",          "After the question",
                                          "After the answer", "After the grade"};
  for (int bit = 0; bit < 8; ++bit) {
    auto* box = new QCheckBox(tr(captions[bit]), this);
    boxes_[std::size_t(bit)] = box;
    layout->addWidget(box);
  }
  AtEditing = boxes_[0];
  AtDragging = boxes_[1];
  AtBrowsing = boxes_[2];
  CheckBox4 = boxes_[3];
  CheckBox5 = boxes_[4];
  CheckBox6 = boxes_[5];
  CheckBox7 = boxes_[6];
  CheckBox8 = boxes_[7];
  // Editing and dragging always show the component.
  for (QCheckBox* box : {AtEditing, AtDragging}) {
    box->setChecked(true);
    box->setEnabled(false);
  }
  auto* buttons = new QHBoxLayout;
  OK = new QPushButton(tr("OK"), this);
  OK->setToolTip(tr("Accept the settings"));
  OK->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Clear = new QPushButton(tr("Clear"), this);
  Clear->setToolTip(tr("Clear all check boxes and make the component invisible"));
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  buttons->addWidget(Clear);
  layout->addLayout(buttons);
  connect(OK, &QPushButton::clicked, this, &TShowTimeDialog::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Clear, &QPushButton::clicked, this, &TShowTimeDialog::ClearClick);
}

void TShowTimeDialog::FormShow() {
  // Bits 0 and 1 are skipped because their boxes stay checked whatever Flags says. With Flags = 20
  // (bits 2 and 4), Browsing and Answer are checked.
  for (int bit = 2; bit < 8; ++bit) boxes_[std::size_t(bit)]->setChecked((Flags >> bit) & 1);
  AtEditing->setChecked(true);
  AtDragging->setChecked(true);
}

void TShowTimeDialog::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TShowTimeDialog::OKClick() {
  std::uint8_t flags = 255;
  // Starts full and drops the bit of each unchecked box. A set given as 20 comes back as 23, since
  // the two locked boxes add 1 and 2.
  for (int bit = 0; bit < 8; ++bit)
    if (!boxes_[std::size_t(bit)]->isChecked()) flags = std::uint8_t(flags & ~(1u << bit));
  Flags = flags;
  accept();
}

void TShowTimeDialog::ClearClick() {
  // Flags is untouched here, so Cancel after Clear still returns the given set.
  for (int bit = 2; bit < 8; ++bit) boxes_[std::size_t(bit)]->setChecked(false);
}

std::uint8_t ShowDisplayTimeDialog(std::uint8_t flags, const std::string& caption) {
  TShowTimeDialog dialog(QApplication::activeWindow());
  const QPoint cursor = QCursor::pos();
  dialog.move(cursor.x() - 40, cursor.y() - 70);
  dialog.setWindowTitle(QString::fromStdString(caption));
  // Must be set before exec(), because the boxes are filled from it in showEvent.
  dialog.Flags = flags;
  dialog.exec();
  // Cancel leaves Flags as it was given.
  return dialog.Flags;
}

/*
 * Shows four groups of radio buttons, for horizontal and vertical position and for width and
 * height, and turns them into a TAlignChoices and back. The constructor builds each group through
 * Group, which numbers the buttons in list order. Choices and SetChoices exchange those numbers,
 * so the order of the lists is part of the meaning of the choices.
 */
#include "element_window/ui/align_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ui/ui_helpers.h"

namespace {
// Builds one titled box of radio buttons and places it in a grid two boxes wide. The list must not
// be empty, since its first button is checked at the end.
QButtonGroup* Group(QWidget* owner, QGridLayout* grid, int column, const QString& title,
                    std::initializer_list<std::pair<const char*, const char*>> buttons) {
  auto* box = new QGroupBox(title, owner);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  int id = 0;
  for (const auto& [name, caption] : buttons) {
    auto* b = new QRadioButton(QObject::tr(caption), box);
    b->setObjectName(name);
    // The id is the place in the list, from 0: "HCenters" is 2 and "HCenter" is 5. Inserting or
    // reordering entries changes what Choices returns.
    group->addButton(b, id++);
    layout->addWidget(b);
  }
  layout->addStretch();
  group->button(0)->setChecked(true);
  // Numbers 0 to 3 fill the grid row by row: 3 goes to row 1, column 1.
  grid->addWidget(box, column / 2, column % 2);
  // The group is a child of the dialog, which deletes it; the members keep plain pointers.
  return group;
}
}  // namespace

TAlignDlg::TAlignDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AlignDlg");
  setWindowTitle(tr("Alignment"));
  TakeMainWindowFont(this);
  auto* grid = new QGridLayout;
  horizontal_ = Group(this, grid, 0, tr("Horizontal"),
                      {{"HNoChange", "&No change"}, {"LeftSides", "&Left sides"}, {"HCenters", "&Centres"},
                       {"RightSides", "&Right sides"}, {"HSpace", "&Space equally"}, {"HCenter", "Centre in &window"}});
  vertical_ = Group(this, grid, 1, tr("Vertical"),
                    {{"VNoChange", "N&o change"}, {"Tops", "&Tops"}, {"VCenters", "C&entres"}, {"Bottoms", "&Bottoms"},
                     {"VSpace", "S&pace equally"}, {"VCenter", "Centre in wi&ndow"}});
  width_ = Group(this, grid, 2, tr("Width"),
                 {{"WNoChange", "No change"}, {"HShrink", "Shrink to smallest"}, {"HGrow", "Grow to largest"}});
  height_ = Group(this, grid, 3, tr("Height"),
                  {{"HeightNoChange", "No change"}, {"VShrink", "Shrink to smallest"}, {"VGrow", "Grow to largest"}});
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

TAlignChoices TAlignDlg::Choices() const {
  TAlignChoices c;
  // Each group starts with its first button checked, so an untouched dialog gives 0, "no change",
  // for all four.
  c.Horizontal = horizontal_->checkedId();
  c.Vertical = vertical_->checkedId();
  c.Width = width_->checkedId();
  c.Height = height_->checkedId();
  return c;
}

void TAlignDlg::SetChoices(const TAlignChoices& c) {
  const std::pair<QButtonGroup*, int> groups[] = {
      {horizontal_, c.Horizontal}, {vertical_, c.Vertical}, {width_, c.Width}, {height_, c.Height}};
  // An id without a button yields null and leaves that group's choice as it was. Checking a button
  // unchecks the others, as button groups are exclusive by default.
  for (const auto& [group, id] : groups)
    if (auto* b = group->button(id)) b->setChecked(true);
}

// The element filter dialog: the leech mode writes both sections, and closing with no status or type
// ticked is refused with the notice.
#include <QCheckBox>
#include <QLineEdit>

#include "navigation/contents_fixture.h"
#include "navigation/element_filter.h"
#include "navigation/ui/element_filter_dialog.h"

namespace {

using ElementFilterDialogTest = ContentsTest;

TEST_F(ElementFilterDialogTest, LeechModeWritesLeechAndLastUsedAlike) {
  TElementFilter dialog(1);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Leech Catcher");
  EXPECT_FALSE(dialog.TopicBox->isEnabled());
  EXPECT_TRUE(dialog.ItemBox->isChecked());
  dialog.Boxes[TElementFilter::rgLap]->setChecked(true);
  dialog.BoxClick(TElementFilter::rgLap);
  dialog.MinEdits[TElementFilter::rgLap]->setText("7");
  dialog.MaxEdits[TElementFilter::rgLap]->setText("not a number");
  dialog.OKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TElementFilterRecord leech, last;
  ReadFilter(leech, "Leech");
  ReadFilter(last, "Last used");
  EXPECT_EQ(leech.LapMin, 7);
  EXPECT_EQ(leech.LapMax, 100) << "an unreadable edit takes its fallback";
  EXPECT_EQ(last.LapMin, 7);
  EXPECT_EQ(LeechFilter.LapMin, 7);
  SetDefaultFilterRanges();
}

TEST_F(ElementFilterDialogTest, NoStatusTickedKeepsTheDialogOpenAndTicksThemAll) {
  TElementFilter dialog(0);
  for (QCheckBox* b : {dialog.PendingBox, dialog.MemorizedBox, dialog.DismissedBox}) b->setChecked(false);
  dialog.OKClick();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(sink.Last(), "You did not check Status\r\nKorvantis will ignore the Status field");
  EXPECT_TRUE(dialog.PendingBox->isChecked() && dialog.MemorizedBox->isChecked() && dialog.DismissedBox->isChecked());
  SetDefaultFilterRanges();
}

}  // namespace

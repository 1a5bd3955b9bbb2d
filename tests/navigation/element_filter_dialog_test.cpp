// The element filter dialog: the leech mode writes both sections, and closing with no status or type
// ticked is refused with the notice.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <utility>
#include <vector>

#include "foundation/formats.h"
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

// With neither a status nor a type ticked, one OK tells both and ticks all six boxes, so the next OK closes.
TEST_F(ElementFilterDialogTest, NoStatusAndNoTypeAreBothToldByOneOK) {
  TElementFilter dialog(0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
  for (QCheckBox* b : {dialog.TopicBox, dialog.ItemBox, dialog.TaskBox, dialog.PendingBox, dialog.MemorizedBox,
                       dialog.DismissedBox})
    b->setChecked(false);
  QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                              "You did not check Status\r\nKorvantis will ignore the Status field",
                              "You did not check Type\r\nKorvantis will ignore the Type field"}));
  for (QCheckBox* b : {dialog.TopicBox, dialog.ItemBox, dialog.TaskBox, dialog.PendingBox, dialog.MemorizedBox,
                       dialog.DismissedBox})
    EXPECT_TRUE(b->isChecked()) << b->text().toStdString();
  sink.Clear();
  QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(BrowserFilter.Types, 0b111);
  EXPECT_EQ(BrowserFilter.Statuses, 0b111);
  SetDefaultFilterRanges();
}

// A number its field cannot hold is a range error: the dialog stays open with the one failure message and
// the filter is left as it was, neither wrapped around nor silently given the edit's fallback. A
// next-repetition date before the collection's first day is such an error too.
TEST_F(ElementFilterDialogTest, NumbersOutsideTheirFieldsKeepTheDialogOpen) {
  const struct {
    TElementFilter::Range range;
    const char* min;
    const char* max;
  } cases[] = {
      {TElementFilter::rgInt, "0", "70000"}, {TElementFilter::rgInt, "-5", "60"},
      {TElementFilter::rgFI, "3", "300"},    {TElementFilter::rgFI, "-1", "20"},
      {TElementFilter::rgPost, "0", "256"},  {TElementFilter::rgPost, "-2", "250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.min) + ".." + c.max);
    SetDefaultFilterRanges();
    const TElementFilterRecord before = BrowserFilter;
    TElementFilter dialog(0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    QCheckBox* box = dialog.Boxes[c.range];
    if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    for (auto [edit, text] : {std::pair{dialog.MinEdits[c.range], c.min}, std::pair{dialog.MaxEdits[c.range], c.max}}) {
      edit->clear();
      QTest::keyClicks(edit, text);
    }
    sink.Clear();
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Last().rfind("Cannot compute filter data", 0), 0u) << sink.Last();
    EXPECT_EQ(BrowserFilter.IntMax, before.IntMax);
    EXPECT_EQ(BrowserFilter.IntMin, before.IntMin);
    EXPECT_EQ(BrowserFilter.FIMax, before.FIMax);
    EXPECT_EQ(BrowserFilter.PostMax, before.PostMax);
    dialog.reject();
  }

  TElementFilter dates(0);
  dates.Boxes[TElementFilter::rgNextRep]->setChecked(true);
  dates.BoxClick(TElementFilter::rgNextRep);
  const TDateTime before = db.DayNumberToDate(1) - 30;
  dates.MinEdits[TElementFilter::rgNextRep]->setText(QString::fromStdString(FormatDateTime("mmm dd, yyyy", before)));
  dates.OKClick();
  EXPECT_NE(dates.result(), QDialog::Accepted);
  EXPECT_EQ(sink.Last().rfind("Cannot compute filter data", 0), 0u) << sink.Last();
  SetDefaultFilterRanges();
}

}  // namespace

// The click rule gives the min edit of a ticked range the focus; when the dialog opens the last ticked
// range's min edit has it, not the first one's nor the filter's name. A click on a box (the user's path)
// moves the focus to that range's min edit; a click that clears the box empties and disables its edits.
TEST_F(ElementFilterDialogTest, TheLastTickedRangesMinEditHasTheFocusWhenTheDialogOpens) {
  const struct {
    int mode;
    TElementFilter::Range focused;
  } cases[] = {{0, TElementFilter::rgFI}, {1, TElementFilter::rgInt}};
  auto focusName = [](TElementFilter& dialog) {
    std::string w;
    for (int r = 0; r < TElementFilter::RangeCount; ++r) {
      if (QApplication::focusWidget() == dialog.MinEdits[r]) w += "min" + std::to_string(r);
      if (QApplication::focusWidget() == dialog.MaxEdits[r]) w += "max" + std::to_string(r);
    }
    if (QApplication::focusWidget() == dialog.FilterCombo->lineEdit()) w += "combo";
    return w;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SetDefaultFilterRanges();
    // Ticked ranges before and after one that is not: the first ticked is never the one expected.
    BrowserFilter.UseInt = false;
    BrowserFilter.UseRep = BrowserFilter.UseLap = BrowserFilter.UseFI = true;
    TElementFilter dialog(c.mode);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
    EXPECT_EQ(QApplication::focusWidget(), dialog.MinEdits[c.focused]) << focusName(dialog);

    QCheckBox* box = dialog.Boxes[TElementFilter::rgOrd];
    ASSERT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), dialog.MinEdits[TElementFilter::rgOrd]) << focusName(dialog);
    EXPECT_TRUE(dialog.MinEdits[TElementFilter::rgOrd]->isEnabled());
    EXPECT_FALSE(dialog.MinEdits[TElementFilter::rgOrd]->text().isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(dialog.MinEdits[TElementFilter::rgOrd]->isEnabled());
    EXPECT_TRUE(dialog.MinEdits[TElementFilter::rgOrd]->text().isEmpty());
    dialog.reject();
  }
  SetDefaultFilterRanges();
}

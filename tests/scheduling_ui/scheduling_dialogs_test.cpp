// The scheduling dialogs driven offscreen: the priority dialog's neighbours and limits, the postpone
// dialog's field bounds and simulation, the element parameters dialog's date, read-only OK and Cancel,
// the leech manager's buttons and focus, the pending placement and spreading dialogs.
#include <QAbstractItemView>
#include <QButtonGroup>
#include <functional>
#include <map>
#include <memory>
#include <QApplication>
#include <QPalette>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTabWidget>
#include <QToolButton>
#include <QWheelEvent>

#include "foundation/access_level.h"
#include "platform/ini.h"
#include "platform/posted_messages.h"
#include "scheduling/scheduling_fixture.h"
#include "scheduling/ui/element_data_window.h"
#include "scheduling/ui/element_parameters_dialog.h"
#include "scheduling/ui/leech_manager_dialog.h"
#include "scheduling/ui/postpone_dialog.h"
#include "scheduling/ui/priority_dialog.h"
#include "scheduling/ui/simulation_dialog.h"
#include "scheduling/ui/tool_dialogs.h"
#include "scheduling/mercy.h"
#include "scheduling/spreading.h"
#include "collection/settings.h"
#include "collection/workload.h"
#include "components/collection_link.h"
#include "collection/open_close.h"
#include "registries/registry.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/help.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/progress_form.h"
#include "foundation/progress_box.h"
#include "support/main_window_font.h"
#include "support/recording_system_ui.h"

namespace {

class DialogTest : public SchedulingTest {
 protected:
  // Element 3, a memorized item due in ten days, is the one the element window shows.
  void BuildShownItem() {
    Build(6);
    SetToday(100);
    MakeMemorized(3, ElementType::Item, 90, 20);
    windows.shown = 3;
  }
};

TEST_F(DialogTest, PriorityDialogShowsNeighboursAndClampsOK) {
  Build(20);
  TPriorityDlg dlg;
  dlg.Element = 5;
  windows.shown = 5;
  dlg.Load();
  EXPECT_EQ(dlg.PositionEdit->text(), "5");
  EXPECT_TRUE(dlg.After->text().startsWith("After: ")) << dlg.After->text().toStdString();
  EXPECT_TRUE(dlg.After->text().contains("#6")) << dlg.After->text().toStdString();
  EXPECT_TRUE(dlg.Before->text().contains("#4"));
  dlg.Show(10, true);
  EXPECT_TRUE(dlg.After->text().contains("#10"));
  EXPECT_TRUE(dlg.Before->text().contains("#9"));
  dlg.Show(1, true);
  EXPECT_EQ(dlg.Before->text(), "-");
  {
    TPriorityDlg last;
    last.Element = 20;
    last.Load();
    EXPECT_EQ(last.After->text(), "-");
  }
  // Out-of-range typing changes nothing; 120 % changes nothing either.
  dlg.Show(7, true);
  dlg.PositionEdit->setText("21");
  dlg.PositionEdit->setText("0");
  EXPECT_EQ(dlg.PercentEdit->text().toStdString(), FormatFloat("0.####", PositionToPriority(7)));
  dlg.PercentEdit->setText("120");
  EXPECT_TRUE(dlg.Before->text().contains("#6"));
  // Decrease on 90 % gives the last position; increase on 0 % stays.
  dlg.PercentEdit->setText("90");
  dlg.MIDecreaseClick();
  EXPECT_EQ(dlg.PositionEdit->text(), "20");
  dlg.PercentEdit->setText("0");
  dlg.MIIncreaseClick();
  EXPECT_EQ(dlg.PositionEdit->text(), "1");
  // A pending element shows no interval.
  EXPECT_EQ(dlg.IntervalEdit->text(), "-");
  EXPECT_FALSE(dlg.IntervalEdit->isEnabled());
  // OK with a position past the end puts the element last.
  dlg.PositionEdit->setText("0");
  dlg.OKClick();
  EXPECT_EQ(PriorityPosition(5), 1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(windows.changed, (std::vector<std::int32_t>{5}));
}

// The bar places the element only while the left mouse button or the Left or Right arrow key is down on it:
// the other keys and the wheel move the bar and leave the position as it was.
TEST_F(DialogTest, ThePriorityBarPlacesTheElementOnlyByArrowsAndTheLeftButton) {
  Build(100);
  windows.shown = 50;
  TPriorityDlg dlg;
  dlg.Element = 50;
  dlg.show();
  ASSERT_EQ(dlg.PositionEdit->text(), "50");
  QSlider* bar = dlg.TrackBar1;
  bar->setFocus();
  const auto placedByBar = [&] {
    return QString::number(PriorityToPosition(TPriorityDlg::BarToPercent(bar->value())));
  };
  QString shown = dlg.PositionEdit->text();
  for (const Qt::Key key : {Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Down}) {
    const int before = bar->value();
    QTest::keyClick(bar, key);
    QCoreApplication::processEvents();
    EXPECT_NE(bar->value(), before) << key;
    EXPECT_EQ(dlg.PositionEdit->text(), shown) << key;
  }
  const int beforeWheel = bar->value();
  QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  QCoreApplication::processEvents();
  EXPECT_NE(bar->value(), beforeWheel);
  EXPECT_EQ(dlg.PositionEdit->text(), shown) << "the wheel";
  ASSERT_NE(placedByBar(), shown);
  for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right}) {
    QTest::keyClick(bar, key);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.PositionEdit->text(), placedByBar()) << key;
  }
  // A left click on the groove pages the bar and places the element there.
  bar->setValue(50);
  shown = dlg.PositionEdit->text();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_GT(bar->value(), 50);
  EXPECT_EQ(dlg.PositionEdit->text(), placedByBar());
  EXPECT_NE(dlg.PositionEdit->text(), shown);
}

TEST_F(DialogTest, PriorityDialogKeepsItsWidthWhateverTheNeighboursTitles) {
  Build(10);
  struct TLongTitles : TStandInCollectionLink {
    std::string GetDisplayTitle(TDatabase&, std::int32_t) override { return std::string(600, 'w'); }
  } titles;
  SetCollectionLink(&titles);
  {
    TPriorityDlg dlg;
    dlg.Element = 5;
    windows.shown = 5;
    dlg.Load();
    EXPECT_GT(dlg.After->text().size(), 600) << "the label keeps the whole caption; only the drawing cuts it";
    EXPECT_EQ(dlg.After->toolTip(), dlg.After->text());
    EXPECT_LT(dlg.sizeHint().width(), 700);
    EXPECT_LT(dlg.minimumSizeHint().width(), 700);
  }
  SetCollectionLink(nullptr);
}

TEST_F(DialogTest, PriorityDialogWaitsForTheEditedElementAndKeepsReadOnly) {
  Build(10);
  TPriorityDlg dlg;
  dlg.Element = 3;
  dlg.Load();
  windows.shown = 8;
  dlg.PositionEdit->setText("9");
  dlg.OKClick();
  EXPECT_EQ(windows.shown, 3);  // the element window went back
  EXPECT_EQ(PriorityPosition(3), 3);
  SetAccessLevel(alReadOnly);
  dlg.OKClick();
  EXPECT_EQ(PriorityPosition(3), 3);
  SetAccessLevel(alFullAccess);
  dlg.PositionEdit->setText("9");
  dlg.OKClick();
  EXPECT_EQ(PriorityPosition(3), 9);
}

TEST_F(DialogTest, PostponeDialogBoundsItsFieldsAndSimulatesWithoutClosing) {
  BuildDue(12, 2, 11);
  TPostponeDlg dlg;
  TPostponeData d;
  d.PriorityMethod = false;
  dlg.SetData(d);
  dlg.show();
  EXPECT_EQ(dlg.ComboBox1->currentText(), "Default");
  EXPECT_EQ(dlg.ComboBox1->count(), 0);
  dlg.ItemDelayEdit->setText("0.5");
  dlg.TopicDelayEdit->setText("7");
  dlg.TopicMaxIntervalEdit->setText("35");
  dlg.ReadDialog();
  EXPECT_EQ(dlg.Data().ItemDelay, 1);
  EXPECT_EQ(dlg.Data().TopicDelay, 600);
  EXPECT_EQ(dlg.Data().TopicMaxInterval, 35);
  dlg.ItemDelayEdit->setText("7");
  dlg.TopicMaxIntervalEdit->setText("600");
  dlg.ReadDialog();
  EXPECT_EQ(dlg.Data().ItemDelay, 400);
  EXPECT_EQ(dlg.Data().TopicMaxInterval, 500);
  // Both skip flags: showing keeps only the topics'.
  dlg.SkipItemsBox->click();
  dlg.SkipTopicsBox->click();
  EXPECT_FALSE(dlg.SkipItemsBox->isChecked());
  dlg.SkipTopicsBox->click();
  dlg.ItemDelayEdit->setText("1.2");
  dlg.ItemPriorityEdit->setText("0.01");
  sink.Clear();
  dlg.Simulate->click();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().back().rfind("Elements to postpone: 10", 0), 0u) << sink.Texts().back();
  EXPECT_EQ(Record(5).Interval, 10);
  // "Last used" was saved; the list names the root.
  EXPECT_EQ(ReadPostponeSettingNames(1), (std::vector<std::string>{"Last used"}));
  sink.Answer(mrYes);
  dlg.Postpone->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_GT(Record(5).Interval, 10);
}

// A saved setting chosen in the list brings back its method with its other values: the method group
// kept the method shown before, and the run took that one.
// The dialog's own caption says what the run will do: ticking "dilute" on the Adjust page turns it and the
// run's button into the dilution, unticking turns them back.
TEST_F(DialogTest, ThePostponeDialogsCaptionFollowsTheDiluteBox) {
  Build(4);
  TPostponeDlg dlg;
  dlg.SetData(TPostponeData());
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Postpone outstanding elements");
  EXPECT_EQ(dlg.Postpone->text(), "Postpone");
  dlg.Pages->setCurrentIndex(2);
  QTest::mouseClick(dlg.DelayAllBox, Qt::LeftButton, {}, QPoint(5, dlg.DelayAllBox->height() / 2));
  ASSERT_TRUE(dlg.DelayAllBox->isChecked());
  EXPECT_EQ(sink.Last(), "Warning! This will dilute the learning process!");
  EXPECT_EQ(dlg.windowTitle(), "Dilute the learning process");
  EXPECT_EQ(dlg.Postpone->text(), "Dilute");
  EXPECT_EQ(dlg.Postpone->toolTip(), "Increase the current interval for all memorized elements");
  QTest::mouseClick(dlg.DelayAllBox, Qt::LeftButton, {}, QPoint(5, dlg.DelayAllBox->height() / 2));
  EXPECT_EQ(dlg.windowTitle(), "Postpone outstanding elements");
  EXPECT_EQ(dlg.Postpone->toolTip(), "Delay all outstanding repetitions");
}

TEST_F(DialogTest, APostponeSettingChosenInTheListBringsBackItsMethod) {
  Build(4);
  {
    TPostponeDlg dlg;
    TPostponeData d;
    d.PriorityMethod = true;
    dlg.SetData(d);
    dlg.show();
    dlg.RangeEdit->setText("70");
    sink.AnswerInput("Top seventy");
    dlg.Save->click();
    dlg.MethodGroup->button(1)->click();
    sink.AnswerInput("By parameters");
    dlg.Save->click();
  }
  for (const bool keepTop : {true, false}) {
    TPostponeDlg dlg;
    TPostponeData d;
    d.PriorityMethod = !keepTop;
    dlg.SetData(d);
    dlg.show();
    const int index = dlg.ComboBox1->findText(keepTop ? "Top seventy" : "By parameters");
    ASSERT_GE(index, 0) << keepTop;
    dlg.ComboBox1->setCurrentIndex(index);
    emit dlg.ComboBox1->activated(index);
    EXPECT_EQ(dlg.MethodGroup->checkedId(), keepTop ? 0 : 1) << keepTop;
    EXPECT_EQ(dlg.RangeEdit->isEnabled(), keepTop);
    dlg.ReadDialog();
    EXPECT_EQ(dlg.Data().PriorityMethod, keepTop);
    EXPECT_EQ(dlg.Data().PriorityLimit, keepTop ? 70 : 50);
    // The method clicked stays through a restore of the defaults.
    dlg.MethodGroup->button(keepTop ? 1 : 0)->click();
    dlg.RestoreDefaultsBtn->click();
    EXPECT_EQ(dlg.MethodGroup->checkedId(), keepTop ? 1 : 0) << keepTop;
  }
}

// The scope the group shows is the one the run takes; the current browser needs an open browser, whose
// elements then become the run's set.
TEST_F(DialogTest, PostponeScopeChosenInTheDialogIsTheRunsScope) {
  Build(4);
  struct Case {
    bool browserOpen;
    int choice;
    std::uint8_t scope;
    std::string subsetFile, caption, message;
  } cases[] = {{false, 2, 0, "", "Global scope", "No open browser in use"},
               {true, 2, 2, "browser.sub", "Current browser", ""},
               {false, 0, 0, "", "Global scope", ""}};
  for (const Case& c : cases) {
    TPostponeDlg dlg;
    TPostponeData d;
    d.Scope = c.choice == 0 ? 1 : 0;
    dlg.SetData(d);
    windows.browserOpen = c.browserOpen;
    windows.browserSet = "browser.sub";
    sink.Clear();
    dlg.ScopeGroup->button(c.choice)->click();
    EXPECT_EQ(dlg.Data().Scope, c.scope) << c.choice;
    EXPECT_EQ(dlg.ScopeGroup->checkedId(), int(c.scope)) << c.choice;
    EXPECT_EQ(dlg.Data().SubsetFile, c.subsetFile) << c.choice;
    if (!c.caption.empty()) {
      EXPECT_EQ(dlg.BranchScope->text().toStdString(), c.caption) << c.choice;
    }
    EXPECT_EQ(sink.Texts().empty() ? std::string() : sink.Last(), c.message) << c.choice;
  }
}

// The element parameters open in the middle of the screen, not over the window they open from, and
// speak in the main window's font.
TEST_F(DialogTest, ElementParametersOpenInTheMiddleOfTheScreenInTheMainWindowsFont) {
  BuildShownItem();
  TLargerMainWindowFont mainWindow;
  QWidget owner;
  owner.setGeometry(10, 10, 200, 150);
  owner.show();
  TElementPars dlg(&owner);
  dlg.Element = 3;
  dlg.show();
  EXPECT_EQ(dlg.font(), mainWindow.font);
  const QPoint middle = dlg.screen()->geometry().center();
  EXPECT_LE(std::abs(dlg.frameGeometry().center().x() - middle.x()), 20) << dlg.frameGeometry().x();
  EXPECT_LE(std::abs(dlg.frameGeometry().center().y() - middle.y()), 40) << dlg.frameGeometry().y();
  dlg.reject();
}

TEST_F(DialogTest, ElementParametersDateReadOnlyAndCancel) {
  BuildShownItem();
  {
    TElementPars dlg;
    dlg.Element = 3;
    dlg.InitialTemplate = 0;
    dlg.Fill();
    dlg.ApplyDays(5);
    EXPECT_EQ(dlg.IntervalEdit->text(), "15");
    dlg.ToolButton1->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(windows.rescheduled, (std::vector<std::int32_t>{5}));
  }
  {
    TElementPars dlg;
    dlg.Element = 3;
    dlg.Fill();
    dlg.ApplyDays(-4);
    EXPECT_EQ(dlg.IntervalEdit->text(), "11");  // a past date: one day from today
    dlg.ApplyDays(5000);
    EXPECT_EQ(dlg.IntervalEdit->text(), "3010");
    SetAccessLevel(alReadOnly);
    dlg.show();
    dlg.ToolButton1->click();
    EXPECT_TRUE(dlg.isVisible());
    SetAccessLevel(alFullAccess);
    // Cancel after a template preview loads the initial template back.
    dlg.InitialTemplate = 0;
    dlg.ChosenTemplate = 7;
    dlg.CancelBtn->click();
    EXPECT_EQ(windows.templates, (std::vector<std::int32_t>{0}));
  }
  {
    // An item switched to a topic gets the topic scale's A-Factor and an editable field; back again too.
    // The field shows which: the button face while it is fixed, the window colour while it can be typed.
    TElementPars dlg;
    dlg.Element = 3;
    dlg.Fill();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    const QColor window = QApplication::palette().color(QPalette::Base);
    ASSERT_NE(buttonFace, window);
    EXPECT_TRUE(dlg.AFactor->isReadOnly());
    EXPECT_EQ(dlg.AFactor->palette().color(QPalette::Base), buttonFace);
    const double item = dlg.AFactor->text().toDouble();
    dlg.ETypeGroupClick(int(ElementType::Topic));
    EXPECT_FALSE(dlg.AFactor->isReadOnly());
    EXPECT_EQ(dlg.AFactor->palette().color(QPalette::Base), window);
    EXPECT_TRUE(dlg.TypeChanged);
    EXPECT_EQ(dlg.AFactor->text().toStdString(),
              FormatFloat("0.000", ConvertAFactorForType(std::uint8_t(ElementType::Item), std::uint8_t(ElementType::Topic), item)));
    dlg.ETypeGroupClick(int(ElementType::Item));
    EXPECT_TRUE(dlg.AFactor->isReadOnly());
    EXPECT_EQ(dlg.AFactor->palette().color(QPalette::Base), buttonFace);
  }
  TElementPars fresh;
  fresh.Element = 4;  // pending, never scheduled
  fresh.Fill();
  EXPECT_EQ(fresh.IntervalEdit->text(), "None");
  EXPECT_EQ(fresh.NextRepetition->text(), "Not scheduled");
  EXPECT_FALSE(fresh.PageControl1->isTabEnabled(1));
}

// A neutral element opens with none of the three types checked; choosing one makes it that type on OK.
TEST_F(DialogTest, ANeutralElementOpensWithNoTypeChecked) {
  BuildShownItem();
  TElementInfo r;
  db.ReadElementInfo(3, r);
  r.Type = ElementType::Neutral;
  db.WriteElementInfo(3, r);
  {
    TElementPars dlg;
    dlg.Element = 3;
    dlg.show();
    EXPECT_EQ(dlg.ETypeGroup->checkedId(), -1);
    dlg.Accept();
  }
  EXPECT_EQ(db.GetElementType(3), ElementType::Neutral) << "an untouched OK keeps the type";
  TElementPars dlg;
  dlg.Element = 3;
  dlg.show();
  QAbstractButton* topic = dlg.ETypeGroup->button(int(ElementType::Topic));
  QTest::mouseClick(topic, Qt::LeftButton, {}, QPoint(5, topic->height() / 2));
  EXPECT_TRUE(dlg.TypeChanged);
  dlg.Accept();
  EXPECT_EQ(db.GetElementType(3), ElementType::Topic);
}

// Picking another template shows it in the element at once, once; picking the element's own again
// shows that one again, so neither OK nor Cancel leaves the element with a template only looked at.
TEST_F(DialogTest, ElementParametersTemplatePreviewGoesBackWithTheElementsOwn) {
  BuildShownItem();
  for (const bool ok : {false, true}) {
    windows.templates.clear();
    TElementPars dlg;
    dlg.Element = 3;
    dlg.InitialTemplate = 0;
    dlg.Fill();
    dlg.TemplateCombo->addItem("Other", 9999);
    for (const char* name : {"Other", "Other", "None"}) {
      dlg.TemplateCombo->setCurrentIndex(dlg.TemplateCombo->findText(name));
      emit dlg.TemplateCombo->activated(dlg.TemplateCombo->currentIndex());
    }
    if (ok)
      dlg.Accept();
    else
      dlg.CancelClick();
    EXPECT_EQ(windows.templates, (std::vector<std::int32_t>{9999, 0})) << "OK " << ok;
  }
}

// An element whose template number names no template (deleted since, or past the registry's end) shows
// it as deleted, with nothing read from the registry at that number; leaving the box alone, OK and Cancel
// neither load a template nor count the element off a member it is not on.
TEST_F(DialogTest, ElementParametersShowADanglingTemplateAsDeleted) {
  BuildShownItem();
  db.CreateRegistries();
  TRegistry& templates = *db.TemplateRegistry;
  const std::int32_t kept = templates.AddObjectMember("Kept", 0);
  const std::int32_t gone = templates.AddObjectMember("Gone", 0);
  ASSERT_GT(kept, 0) << sink.Last();
  ASSERT_GT(gone, kept);
  templates.DeleteMember(gone, false);
  ASSERT_TRUE(templates.IsDeletedMember(gone));
  const std::int32_t past = templates.HighestPosition + 5;
  for (const std::int32_t dangling : {gone, past}) {
    for (const bool ok : {false, true}) {
      TElementInfo r;
      db.ReadElementInfo(3, r);
      r.TempPtr = dangling;
      db.WriteElementInfo(3, r);
      sink.Clear();
      windows.templates.clear();
      TElementPars dlg;
      dlg.Element = 3;
      dlg.InitialTemplate = dangling;
      dlg.Fill();
      EXPECT_EQ(dlg.TemplateCombo->currentText().toStdString(),
                "#deleted templates# (Pos=" + std::to_string(dangling) + ")");
      EXPECT_EQ(dlg.TemplateCombo->findText("Kept"), 0) << "the registry's templates are there to pick";
      if (ok)
        dlg.Accept();
      else
        dlg.CancelClick();
      EXPECT_TRUE(windows.templates.empty()) << dangling << " OK " << ok;
      EXPECT_TRUE(sink.shown.empty()) << dangling << " OK " << ok << ": " << sink.Last();
      db.ReadElementInfo(3, r);
      EXPECT_EQ(r.TempPtr, dangling) << "left for the repair to mend";
    }
  }
  FreeCollectionRegistries(db);
}

// Entering the interval asks for the date of the next repetition and moves on to the priority; the focus
// coming back with the window does not ask again.
TEST_F(DialogTest, ElementParametersEnteringTheIntervalAsksForTheDate) {
  BuildShownItem();
  TElementPars dlg;
  dlg.Element = 3;
  dlg.Fill();
  dlg.show();
  const auto enter = [&dlg](Qt::FocusReason reason) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(dlg.IntervalEdit, &in);
    QCoreApplication::processEvents();
  };
  const std::size_t before = sink.intervalRequests.size();
  enter(Qt::ActiveWindowFocusReason);
  EXPECT_EQ(sink.intervalRequests.size(), before);
  sink.AnswerInterval(5);
  enter(Qt::TabFocusReason);
  EXPECT_EQ(sink.intervalRequests.size(), before + 1);
  EXPECT_EQ(dlg.IntervalEdit->text(), "15");
  EXPECT_EQ(dlg.focusWidget(), dlg.PriorityEdit);
  sink.CancelInterval();
  enter(Qt::MouseFocusReason);
  EXPECT_EQ(sink.intervalRequests.size(), before + 2);
  EXPECT_EQ(dlg.IntervalEdit->text(), "15");
  EXPECT_EQ(dlg.focusWidget(), dlg.PriorityEdit);
}

// The category, template and tasklist combos drop their lists when the focus comes to them from another
// control, not when it comes back from their own list; Alt closes the category and template lists.
TEST_F(DialogTest, ElementParametersCombosDropTheirListsWhenEntered) {
  BuildShownItem();
  TElementPars dlg;
  dlg.Element = 3;
  dlg.Fill();
  dlg.show();
  const auto enter = [](QComboBox* combo, Qt::FocusReason reason) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(combo, &in);
    return combo->view()->isVisible();
  };
  for (QComboBox* combo : {dlg.CatCombo, dlg.TemplateCombo, dlg.TaskCombo}) {
    SCOPED_TRACE(combo->objectName().toStdString());
    if (combo == dlg.TaskCombo) {
      dlg.ETypeGroupClick(int(ElementType::Task));
      dlg.PageControl1->setCurrentWidget(dlg.TaskTab);
    }
    if (combo->count() == 0) combo->addItem("one");
    EXPECT_FALSE(enter(combo, Qt::PopupFocusReason));
    EXPECT_FALSE(enter(combo, Qt::MouseFocusReason));
    EXPECT_TRUE(enter(combo, Qt::TabFocusReason));
    if (combo == dlg.TaskCombo) {
      combo->hidePopup();
      continue;
    }
    QTest::keyPress(combo->view(), Qt::Key_Alt);
    EXPECT_FALSE(combo->view()->isVisible());
  }
}

TEST_F(DialogTest, ReadingTimeTakesWhatIsLeftToReadOfTheShownArticle) {
  Build(6);
  SetToday(100);
  MakeMemorized(3, ElementType::Topic, 90, 20);
  windows.readingAmount = 2.5;
  const struct {
    std::int32_t shown;
    bool enabled;
  } cases[] = {{3, true}, {4, false}, {0, false}};
  for (const auto& c : cases) {
    windows.shown = c.shown;
    TElementPars dlg;
    dlg.Element = 3;
    dlg.Fill();
    dlg.ETypeGroupClick(int(ElementType::Task));
    EXPECT_EQ(dlg.Revalue->isEnabled(), c.enabled) << c.shown;
    if (!c.enabled) continue;
    dlg.Value->setText("10");
    dlg.Revalue->click();
    EXPECT_DOUBLE_EQ(dlg.Time->text().toDouble(), 2.5);
    // The priority follows the new time at once.
    EXPECT_DOUBLE_EQ(dlg.MaxPriority->text().toDouble(), 4);
  }
}

TEST_F(DialogTest, LeechManagerButtonsFocusAndMode) {
  Build(4);
  SetToday(100);
  MakeMemorized(2, ElementType::Item, 90, 20);
  TElementInfo r = Record(2);
  r.Lapses = 45;
  db.WriteElementInfo(2, r);
  std::vector<std::pair<int, int>> posted;
  std::vector<int> grades;
  TLeechActions a;
  a.ShownElement = [] { return 2; };
  a.Grade = [&](int g) { grades.push_back(g); };
  a.Post = [&](int n, std::int32_t w, std::int32_t l) { posted.push_back({n, l}); };
  CollectionSettings.LeechMode = 1;
  {
    TLeechManagerDlg dlg(a);
    dlg.show();
    EXPECT_EQ(dlg.LapsesLabel->text(), "Lapses: 45");
    EXPECT_EQ(dlg.Lapses, 30);
    EXPECT_TRUE(dlg.ShowAnswer->isDefault());
    EXPECT_FALSE(dlg.Pass->isEnabled());
    EXPECT_FALSE(dlg.Delete->isEnabled());
    dlg.ShowAnswer->click();
    EXPECT_TRUE(dlg.Pass->isEnabled());
    EXPECT_TRUE(dlg.Pass->isDefault());
    EXPECT_FALSE(dlg.ShowAnswer->isEnabled());
    dlg.Good->click();
    EXPECT_EQ(grades, (std::vector<int>{4}));
    EXPECT_TRUE(dlg.Continue->isDefault());
    dlg.AutoForgetBox->click();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
  }
  EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{int(TPrivateMessage::ElStartLearning), 0}}));
  EXPECT_EQ(CollectionSettings.LeechMode, 2);
  {
    TLeechManagerDlg dlg(a);
    dlg.show();
    EXPECT_TRUE(dlg.AutoForgetBox->isChecked());
    dlg.AutoForgetBox->click();  // all boxes clear: the mode stays
    dlg.Dismiss->click();
  }
  EXPECT_EQ(CollectionSettings.LeechMode, 2);
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[1], (std::pair<int, int>{int(TPrivateMessage::ElGoToElement), 2}));
  EXPECT_EQ(posted[2].first, int(TPrivateMessage::ElDismiss));
}

// The tool dialogs' Help buttons and F1 open their own topics, not the element window's.
TEST_F(DialogTest, ToolDialogsHelpShowsTheirOwnTopics) {
  Build(3);
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  const THelpSettings saved = HelpSettings;
  HelpSettings.Source = 1;
  HelpSettings.OnlineAddress = "https://help.example/";
  QWidget elementWindow;
  SetHelpContext(&elementWindow, 18);
  struct Case {
    std::function<QDialog*()> make;
    int context;
    std::string topic;
  };
  TLeechActions a;
  a.ShownElement = [] { return 2; };
  const std::vector<Case> cases = {
      {[&] { return new TLeechManagerDlg(a, &elementWindow); }, 25, "leech"},
      {[&] { return new TMercyForm(false, nullptr, &elementWindow); }, 10, "mercy"},
      {[&] { return new TPostponeDlg(&elementWindow); }, 26, "postpone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    std::unique_ptr<QDialog> dlg(c.make());
    auto* help = dlg->findChild<QPushButton*>("HelpBtn");
    ASSERT_TRUE(help);
    EXPECT_EQ(HelpContextOf(help), c.context);
    ui.opened.clear();
    help->click();
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"https://help.example/help/" + c.topic + ".htm"}));
  }
  {
    TElementPars pars(&elementWindow);
    EXPECT_EQ(HelpContextOf(&pars), 16);
    // A click on the title label gives the dialog a height of 500.
    QTest::mouseClick(pars.TitleLabel, Qt::LeftButton);
    EXPECT_EQ(pars.height(), 500);
  }
  HelpSettings = saved;
  SetSystemUi(nullptr);
}

// The mercy form shows the outstanding counts as the statistics do, and the quantity given last is the last
// one modified since the user entered one of the three fields.
TEST_F(DialogTest, MercyFormTakesTheFieldModifiedSinceEnteringOne) {
  struct TCounts : TStandInSchedulingNeighbours {
    std::string OutstandingCountText() override { return "7+2+1"; }
  } counts;
  SetSchedulingNeighbours(&counts);
  Build(5);
  SetToday(50);
  db.Header.LastDay = 50;
  {
    TMercyForm form(false, nullptr);
    EXPECT_EQ(form.OutstandingLabel->text(), "7+2+1");
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(form.Resched, &in);
    form.Resched->selectAll();
    QTest::keyClicks(form.Resched, "3");
    QApplication::sendEvent(form.Items, &in);  // entering clears the marks: the period no longer counts
    form.Items->selectAll();
    QTest::keyClicks(form.Items, "4");
    form.UpdateButton->click();
    EXPECT_EQ(form.Values.E, mgPerDay);
  }
  SetSchedulingNeighbours(&windows);
}

// The priority, pending placement, spreading, mercy, mercy criteria, sorting, leech, postpone and simulation
// dialogs and the element data window speak in the main window's font.
TEST_F(DialogTest, TheSchedulingToolDialogsTakeTheMainWindowsFont) {
  Build(5);
  TLargerMainWindowFont mainWindow;
  TPriorityDlg priority;
  TSetPendingDlg pending(10, 10);
  TSpreadPrioritiesDlg spread;
  TMercyForm mercy(false, nullptr);
  TMercyOptions criteria;
  TRepSortDlg sorting;
  TLeechManagerDlg leech(TLeechActions{});
  TPostponeDlg postpone;
  TElementDataWindow data(db);
  TSimDlg simulation;
  for (QWidget* dlg : std::initializer_list<QWidget*>{&priority, &pending, &spread, &mercy, &criteria, &sorting,
                                                      &leech, &postpone, &data, &simulation})
    EXPECT_EQ(dlg->font(), mainWindow.font) << dlg->objectName().toStdString();
}

// The mercy form's Criteria button opens the criteria dialog; the weights typed there show their shares at
// once, and OK keeps them for the program and the collection, with the order they set.
TEST_F(DialogTest, TheMercyCriteriaAreEditedFromTheMercyForm) {
  Build(5);
  SetToday(50);
  db.Header.LastDay = 50;
  const auto saved = CollectionSettings.Mercy;
  CollectionSettings.Mercy[mwImportance] = 10;
  CollectionSettings.Mercy[mwLateness] = 3;
  CollectionSettings.Mercy[mwInvestment] = 4;
  CollectionSettings.Mercy[mwEasiness] = 1;
  CollectionSettings.Mercy[mwRecency] = 1;
  CollectionSettings.Mercy[mwMode] = 3;
  TMercyForm form(false, nullptr);
  form.show();
  std::string shares;
  bool reached = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TMercyOptions*>(QApplication::activeModalWidget());
    if (!dlg) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    reached = true;
    EXPECT_EQ(dlg->ModeCheckBox->checkedId(), 3);
    EXPECT_EQ(dlg->ImportanceP->text(), "53%");  // 10 of 19
    // Importance down to 0 with Home, Recency up by two with the Right arrow: the order becomes the criteria's.
    dlg->Importance->setFocus();
    QTest::keyClick(dlg->Importance, Qt::Key_Home);
    QTest::keyClick(dlg->Recency, Qt::Key_Right);
    QTest::keyClick(dlg->Recency, Qt::Key_Right);
    for (QLabel* l : {dlg->ImportanceP, dlg->LatenessP, dlg->InvestmentP, dlg->EasinessP, dlg->RecencyP})
      shares += l->text().toStdString() + " ";
    EXPECT_EQ(dlg->ModeCheckBox->checkedId(), 0);
    dlg->OKBtn->click();
  });
  form.CriteriaBtn->click();
  EXPECT_TRUE(reached);
  EXPECT_EQ(shares, "0% 27% 36% 9% 27% ");  // 0, 3, 4, 1 and 3 of 11
  EXPECT_EQ(CollectionSettings.Mercy[mwImportance], 0);
  EXPECT_EQ(CollectionSettings.Mercy[mwRecency], 3);
  EXPECT_EQ(CollectionSettings.Mercy[mwMode], 0);
  if (db.Settings) {
    EXPECT_EQ(db.Settings->ReadInteger("Mercy", "Importance", -1), 0);
    EXPECT_EQ(db.Settings->ReadInteger("Mercy", "Recency", -1), 3);
    EXPECT_EQ(db.Settings->ReadInteger("Mercy", "Mode", -1), 0);
  }
  // The form waits for an update of its values next.
  EXPECT_TRUE(form.UpdateButton->isDefault());
  CollectionSettings.Mercy = saved;
}

// Without "Collect future repetitions" the collecting period is the rescheduling period: what falls due in
// it is collected with the backlog and spread over it, what falls due after it stays where it was. The
// form speaks in the main window's font.
TEST_F(DialogTest, MercyWithoutTheFutureFlagCollectsTheReschedulingPeriod) {
  Build(31);
  SetToday(50);
  for (int e = 2; e <= 11; ++e) MakeMemorized(e, ElementType::Item, 38, 10);   // due on day 48
  for (int e = 12; e <= 21; ++e) MakeMemorized(e, ElementType::Item, 39, 10);  // due on day 49
  for (int e = 22; e <= 31; ++e) MakeMemorized(e, ElementType::Item, 40, 10 + (e - 22) / 2);  // 2 a day, 50..54
  db.Header.LastDay = 48;
  db.LoadOrCollectOutstanding(true);
  CollectionSettings.Mercy[mwMode] = 2;
  TLargerMainWindowFont mainWindow;
  auto date = [this](int day) { return FormatDateTime("c", db.DayNumberToDate(day)); };
  std::string memo;
  db.IsOpen = true;  // the form opens only over an open collection
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TMercyForm*>(QApplication::activeModalWidget());
    if (!form) return;
    memo = "seen";
    EXPECT_EQ(form->font(), mainWindow.font);
    EXPECT_FALSE(form->FutureCheckBox->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{form->Gather, form->GatherLabel, form->GatherDate})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form->focusWidget(), form->UpdateButton);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(form->Resched, &in);
    form->Resched->selectAll();
    QTest::keyClicks(form->Resched, "2");
    form->UpdateButton->click();
    memo = form->Memo1->text().toStdString();
    EXPECT_EQ(form->Gather->text(), "2");
    EXPECT_EQ(form->Affected->text(), "24");
    form->OK->click();
  });
  EXPECT_EQ(ShowMercyDialog(nullptr, false, nullptr), 24);
  ASSERT_FALSE(memo.empty()) << "the form was answered";
  EXPECT_EQ(memo, "<b><br>Choosing OK will result in rescheduling 24 elements collected from a collecting period of 2 "
                  "day(s) in a period from today till " + date(51) + " with 12 repetitions per day.</b>");
  std::map<int, int> perDay;
  for (int day = 46; day <= 56; ++day) {
    std::int32_t items = 0, others = 0;
    perDay[day] = std::max(GetDayWorkload(db, day, items, others), 0);
  }
  EXPECT_EQ(perDay, (std::map<int, int>{{46, 0}, {47, 0}, {48, 0}, {49, 0}, {50, 12}, {51, 12}, {52, 2}, {53, 2},
                                        {54, 2}, {55, 0}, {56, 0}}));
  ExpectConsistent();
}

TEST_F(DialogTest, PendingAndSpreadingDialogs) {
  Build(1000);
  TSetPendingDlg pending(101, 101);
  EXPECT_EQ(pending.PlacementEdit->text(), "100");
  pending.PlacementEdit->setText("50");
  EXPECT_EQ(pending.PositionEdit->text(), "51");
  pending.PositionEdit->setText("20");
  pending.PlacementEdit->blockSignals(true);
  pending.PlacementEdit->setText("50");
  pending.PlacementEdit->blockSignals(false);
  pending.OK->click();
  EXPECT_EQ(pending.result(), QDialog::Accepted);
  EXPECT_EQ(pending.Position, 20);
  EXPECT_EQ(sink.Texts().back(), "Field discrepancy 20 and 51");

  SpreadValues = {100, 1, 10, scSpread};
  TSpreadPrioritiesDlg spread;
  spread.SetCount = 10;
  spread.ShowStep();
  EXPECT_EQ(spread.StepEdit->text(), "9");
  EXPECT_TRUE(spread.OK->isEnabled());
  spread.SetCount = 200;
  spread.ShowStep();
  EXPECT_EQ(spread.StepEdit->text(), "0 !!!");
  EXPECT_FALSE(spread.OK->isEnabled());
  // Increase and Decrease have no step: a spread's blocked step does not hold their OK back.
  for (int choice : {0, 1}) {
    spread.SetChoice(choice);
    EXPECT_TRUE(spread.OK->isEnabled()) << choice;
    spread.SetChoice(2);
    EXPECT_EQ(spread.StepEdit->text(), "0 !!!") << choice;
    EXPECT_FALSE(spread.OK->isEnabled()) << choice;
  }
  spread.SetCount = 1;  // one element: no step to divide
  spread.ShowStep();
  EXPECT_TRUE(spread.OK->isEnabled());
}

// A step typed after a minimum sets the maximum from the minimum as typed, so OK keeps the range in order.
TEST_F(DialogTest, TypingAStepTakesTheMinimumAsTyped) {
  Build(1000);
  SpreadValues = {100, 0, 100, scSpread};
  TSpreadPrioritiesDlg spread;
  spread.SetCount = 10;
  spread.MinPercentEdit->setText("10");
  EXPECT_EQ(spread.MinPositEdit->text(), "101");
  spread.StepEdit->setText("5");
  EXPECT_EQ(spread.MaxPositEdit->text(), "155");  // 9 x 6 + 101
  EXPECT_EQ(spread.MaxPercentEdit->text(), "15.4154");
  EXPECT_EQ(spread.MinPercentEdit->text(), "10");
  spread.OK->click();
  EXPECT_EQ(spread.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(SpreadValues.Minimum, 10);
  EXPECT_DOUBLE_EQ(SpreadValues.Maximum, 15.4154);
}

// Opened after an Increase or a Decrease, the dialog shows the range edits as Limits says (unticked:
// disabled, the range is 0..100) and speaks in the main window's font; ticking Limits lets a range in.
TEST_F(DialogTest, TheSpreadDialogOpensWithItsRangeEditsFollowingLimits) {
  Build(1000);
  TLargerMainWindowFont mainWindow;
  for (const std::uint8_t previous : {std::uint8_t(scIncrease), std::uint8_t(scDecrease)}) {
    SpreadValues = {100, 0, 100, previous};
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<TSpreadPrioritiesDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      seen = true;
      EXPECT_EQ(dlg->font(), mainWindow.font) << int(previous);
      EXPECT_TRUE(dlg->Limits->isVisible());
      EXPECT_FALSE(dlg->Limits->isChecked());
      for (QLineEdit* e : {dlg->MinPercentEdit, dlg->MaxPercentEdit, dlg->MinPositEdit, dlg->MaxPositEdit})
        EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString() << " " << int(previous);
      QTest::mouseClick(dlg->Limits, Qt::LeftButton, {}, QPoint(5, dlg->Limits->height() / 2));
      EXPECT_TRUE(dlg->Limits->isChecked());
      for (QLineEdit* e : {dlg->MinPercentEdit, dlg->MaxPercentEdit, dlg->MinPositEdit, dlg->MaxPositEdit})
        EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString() << " " << int(previous);
      dlg->MinPercentEdit->selectAll();
      QTest::keyClicks(dlg->MinPercentEdit, "1");
      dlg->MaxPercentEdit->selectAll();
      QTest::keyClicks(dlg->MaxPercentEdit, "50");
      dlg->OK->click();
    });
    EXPECT_TRUE(AskSpreadPriorities(nullptr, 10));
    EXPECT_TRUE(seen);
    EXPECT_EQ(SpreadValues.Code, previous);
    EXPECT_DOUBLE_EQ(SpreadValues.Minimum, 1);
    EXPECT_DOUBLE_EQ(SpreadValues.Maximum, 50);
  }
}

TEST_F(DialogTest, SimulationRefusesAPlanOutsideItsRangeAndRunsDayByDay) {
  Build(5);
  TSimDlg dlg;
  dlg.RepsPerDayEdit->setText("4");
  dlg.StartClick();
  EXPECT_FALSE(dlg.Running());
  EXPECT_EQ(sink.Texts().back(), "Wrong value of planned repetitions per day [5..500]");
  dlg.RepsPerDayEdit->setText("20");
  dlg.resize(900, 500);
  dlg.show();
  dlg.StartClick();
  EXPECT_TRUE(dlg.Running());
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
  dlg.StopClick();
  const int day = dlg.Simulation.Day();
  EXPECT_GT(day, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg.Simulation.Day(), day);
  dlg.ResumeClick();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_GT(dlg.Simulation.Day(), day);
  dlg.StartClick();
  EXPECT_LE(dlg.Simulation.Day(), 2);
  dlg.StopClick();
  // The bar names the forgetting index of the run from now on.
  dlg.FIBar->setValue(25);
  EXPECT_EQ(dlg.FILabel->text(), QString("25%"));
  // So does the strategy clicked during the run: from then on no new item is learned, and the graph
  // shows the repetitions it is named for.
  dlg.ResumeClick();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  dlg.StopClick();
  const std::int32_t learned = dlg.Simulation.Memorized();
  QTest::mouseClick(dlg.OnlyRepeat, Qt::LeftButton);
  ASSERT_TRUE(dlg.OnlyRepeat->isChecked());
  EXPECT_EQ(dlg.ChartType->text(), QString("Number of items repeated"));
  const std::int32_t resumedAt = dlg.Simulation.Day();
  dlg.ResumeClick();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  dlg.StopClick();
  EXPECT_GT(dlg.Simulation.Day(), resumedAt);
  EXPECT_EQ(dlg.Simulation.Memorized(), learned);
  EXPECT_EQ(dlg.Simulation.LastNewItems(), 0);
}

// A refused plan leaves 100 planned: a stopped run resumed goes on with it. A failing step of a run is
// named by its own message, once, and the run stops.
TEST_F(DialogTest, SimulationTakesTheRefusedPlanAsAHundredAndNamesAFailingStep) {
  Build(5);
  TSimDlg dlg;
  dlg.resize(900, 500);
  dlg.show();
  dlg.RepsPerDayEdit->setText("20");
  dlg.StartClick();
  dlg.StopClick();
  ASSERT_GE(dlg.Simulation.Day(), 1);
  dlg.RepsPerDayEdit->setText("501");
  dlg.StartClick();
  EXPECT_FALSE(dlg.Running());
  EXPECT_EQ(sink.Texts().back(), "Wrong value of planned repetitions per day [5..500]");
  const std::int32_t day = dlg.Simulation.Day();
  dlg.ResumeClick();
  dlg.StopClick();
  EXPECT_EQ(dlg.Simulation.Day(), day + 1);
  EXPECT_EQ(dlg.Simulation.LastNewItems(), std::max(100 - dlg.Simulation.LastRepetitions(), 0));

  sink.Clear();
  dlg.RepsPerDayEdit->setText("20");
  dlg.Simulation.YearEnd = [](std::int32_t, int&) -> bool { throw std::runtime_error("no calendar"); };
  dlg.StartClick();
  for (int i = 0; i < 50 && dlg.Simulation.Day() < dlg.Simulation.DaysPerColumn() + 5; ++i)
    QCoreApplication::processEvents();
  EXPECT_FALSE(dlg.Running());
  const std::vector<std::string> errors = sink.Texts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Error plotting graph\r\nDay=" + std::to_string(dlg.Simulation.DaysPerColumn()) +
                                "\r\nReps=",
                            0),
            0u)
      << errors[0];
  EXPECT_NE(errors[0].find("\r\nPoint=1\r\nno calendar"), std::string::npos) << errors[0];
}

// The box of the items' own forgetting indexes, ticked or cleared during a run, holds for the items that
// join the days from then on. Every draw is 0.85: an item at its own 20 % lapses and comes back within
// weeks, one at the bar's 10 % succeeds and waits more than its old interval of 50 days.
TEST_F(DialogTest, SimulationTakesTheOwnForgettingIndexBoxAsEachDayBegins) {
  Build(5);
  SetToday(100);
  for (std::int32_t e = 2; e <= 5; ++e) {
    MakeMemorized(e, ElementType::Item, e <= 3 ? 51 : 52, 50, 3);  // 2, 3 on day 2; 4, 5 on day 3
    TElementInfo r = Record(e);
    r.ForgettingIndex = 20;
    db.WriteElementInfo(e, r);
  }
  random.values = {std::uint32_t(0.85 * 4294967296.0)};
  TSimDlg dlg;
  dlg.resize(900, 500);
  dlg.show();
  dlg.RepsPerDayEdit->setText("5");
  QTest::mouseClick(dlg.OnlyRepeat, Qt::LeftButton);
  ASSERT_FALSE(dlg.OriginalFI->isChecked());
  const auto nextDays = [&](std::int32_t from) {
    std::int32_t n = 0;
    for (std::int32_t d = from; d < from + 40; ++d) n += dlg.Simulation.RepetitionsOnDay(d);
    return n;
  };
  const auto oneDay = [&](QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(dlg.Stop, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  oneDay(dlg.Start);
  ASSERT_EQ(dlg.Simulation.Day(), 1);
  QTest::mouseClick(dlg.OriginalFI, Qt::LeftButton, {}, QPoint(5, dlg.OriginalFI->height() / 2));
  ASSERT_TRUE(dlg.OriginalFI->isChecked());
  oneDay(dlg.Resume);
  ASSERT_EQ(dlg.Simulation.Day(), 2);
  EXPECT_EQ(dlg.Simulation.LastRepetitions(), 2);
  EXPECT_EQ(nextDays(3), 2) << "the items of day 2 at their own index";
  QTest::mouseClick(dlg.OriginalFI, Qt::LeftButton, {}, QPoint(5, dlg.OriginalFI->height() / 2));
  ASSERT_FALSE(dlg.OriginalFI->isChecked());
  oneDay(dlg.Resume);
  ASSERT_EQ(dlg.Simulation.Day(), 3);
  EXPECT_EQ(dlg.Simulation.LastRepetitions(), 2);
  EXPECT_EQ(nextDays(4), 2) << "the items of day 3 at the bar's index";
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// Records, with every box, whether a progress box was on screen at that moment.
class BoxUnderProgressSink : public ScriptedSink {
 public:
  int Show(const TMessageRequest& r) override {
    bool progressShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TProgressForm*>(w) && w->isVisible()) progressShown = true;
    underProgress.push_back(progressShown);
    return ScriptedSink::Show(r);
  }
  std::vector<bool> underProgress;
};

TEST_F(DialogTest, SimulatingWithNothingOutstandingSaysSoWithNoBoxUnderTheProgressBox) {
  Build(8);
  SetToday(100);
  for (const bool priorityMethod : {false, true}) {
    SetProgressViewFactory(&CreateProgressForm);
    BoxUnderProgressSink boxes;
    {
      TPostponeDlg dlg;
      TPostponeData d;
      d.PriorityMethod = priorityMethod;
      dlg.SetData(d);
      dlg.show();
      dlg.Simulate->click();
      EXPECT_TRUE(dlg.isVisible());
    }
    SetProgressViewFactory(nullptr);
    for (std::size_t i = 0; i < boxes.shown.size(); ++i)
      EXPECT_FALSE(boxes.underProgress[i]) << "under the progress box: " << boxes.shown[i].text;
    // The priority method's sort of the empty run says so, alone on the screen, before the report.
    const std::vector<std::string> expected =
        priorityMethod ? std::vector<std::string>{"Nothing to sort", "Elements to postpone: 0\r\n"}
                       : std::vector<std::string>{"Elements to postpone: 0\r\n"};
    EXPECT_EQ(boxes.Texts(TMsgDlgKind::Information), expected) << priorityMethod;
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<TProgressForm*>(w) && w->isVisible()) << "a progress box stays on screen";
  }
}

}  // namespace

// TElWind: the bottom notebook with its four learning pages, the outcome of a grade, the grade
// feedback and the window's keys.
#include <QApplication>
#include <QMimeData>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "platform/posted_messages.h"

namespace {
// The English interface labels the learning pages use; the main window's translation replaces them.
const char* BuiltInLabel(int n) {
  switch (n) {
    case 9: return "Contents";
    case 10: return "Search";
    case 13: return "History";
    case 19: return "Learn";
    case 20: return "Add new";
    case 22: return "Remember";
    case 23: return "Forget";
    case 24: return "Dismiss";
    case 25: return "Show answer";
    case 26: return "Cancel";
    case 27: return "Next repetition";
    case 28: return "Bright";
    case 29: return "Good";
    case 30: return "Pass";
    case 31: return "Fail";
    case 32: return "Bad";
    case 33: return "Null";
    case 42: return "Stop";
    case 43: return "Cancel grade";
    default: return "";
  }
}

// The grade scale, shown as hints of the grade buttons with their keys.
const char* GradeHint(int grade) {
  static const char* const hints[] = {
      "Null: complete blackout (0)",  "Bad: incorrect response; the correct one remembered (1)",
      "Fail: incorrect response; the correct one seemed easy to recall (2)",
      "Pass: correct response recalled with serious difficulty (3)",
      "Good: correct response after a hesitation (4)", "Bright: perfect response (5)"};
  return hints[grade];
}

QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, page);
  b->setObjectName(name);
  b->setAutoDefault(false);
  page->layout()->addWidget(b);
  return b;
}
// A framed read-out that shows no frame while it has nothing to say (the drill commits nothing, so it
// has no date to show): an empty framed box on the bar looks like a missing control.
class TReadoutPanel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!text().isEmpty()) QLabel::paintEvent(event);
  }
};
}  // namespace

std::string TElWind::Label(int n) const {
  const std::string translated = LearningNeighbours().InterfaceText(n);
  return translated.empty() ? BuiltInLabel(n) : translated;
}

QWidget* TElWind::CreatePage(const char* caption) {
  auto* page = new QWidget(BottomNotebook);
  page->setObjectName(caption);
  page->setWindowTitle(caption);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 2, 4, 2);
  BottomNotebook->addWidget(page);
  return page;
}

void TElWind::CreateBottomNotebook() {
  BottomNotebook = new QStackedWidget(this);
  BottomNotebook->setObjectName("BottomNotebook");
  auto q = [this](int n) { return QString::fromStdString(Label(n)); };

  QWidget* display = CreatePage(PageDisplay);
  TopicStatus = new QLabel(display);
  TopicStatus->setObjectName("TopicStatus");
  TopicStatus->setFrameShape(QFrame::Panel);
  TopicStatus->setFrameShadow(QFrame::Sunken);
  display->layout()->addWidget(TopicStatus);
  static_cast<QHBoxLayout*>(display->layout())->setStretchFactor(TopicStatus, 1);
  Dismiss = MakeButton(display, "Dismiss", q(24));
  Dismiss->setToolTip("Ignore the current element in the learning process");
  ResetButton = MakeButton(display, "ResetButton", q(23));
  ResetButton->setToolTip("Remove the currently displayed element from the learning process");
  Commit = MakeButton(display, "Commit", q(22));
  Commit->setToolTip("Memorize the element and introduce it into the learning process");
  Learn = MakeButton(display, "Learn", q(19));
  AddNew = MakeButton(display, "AddNew", q(20));
  connect(Dismiss, &QPushButton::clicked, this, [this] { DismissClick(); });
  connect(ResetButton, &QPushButton::clicked, this, [this] { ResetButtonClick(); });
  connect(Commit, &QPushButton::clicked, this, [this] { CommitClick(); });
  connect(Learn, &QPushButton::clicked, this, [this] { LearnClick(); });
  connect(AddNew, &QPushButton::clicked, this, [this] { AddNewClick(); });

  QWidget* question = CreatePage(PageShowAnswer);
  ShowAnswer = MakeButton(question, "ShowAnswer", q(25));
  ShowAnswerCancel = MakeButton(question, "ShowAnswerCancel", q(26));
  connect(ShowAnswer, &QPushButton::clicked, this, [this] { ShowAnswerClick(); });
  connect(ShowAnswerCancel, &QPushButton::clicked, this, [this] { ShowAnswerCancelClick(); });

  QWidget* grade = CreatePage(PageGrade);
  CancelAtGrade = MakeButton(grade, "CancelAtGrade", q(26));
  connect(CancelAtGrade, &QPushButton::clicked, this, [this] { CancelAtGradeClick(); });
  const char* names[] = {"Null", "Bad", "Fail", "Pass", "Good", "Bright"};
  QPushButton** buttons[] = {&Null, &Bad, &Fail, &Pass, &Good, &Bright};
  for (int g = 0; g <= 5; ++g) {
    // The caption names the grade's key, so the keyboard is learned from the buttons.
    *buttons[g] = MakeButton(grade, names[g], q(33 - g) + QString(" (%1)").arg(g));
    (*buttons[g])->setToolTip(GradeHint(g));
    connect(*buttons[g], &QPushButton::clicked, this, [this, g] { GradeClick(g); });
  }

  QWidget* next = CreatePage(PageNextRepetition);
  NextRepetition = MakeButton(next, "NextRepetition", q(27));
  StopButton = MakeButton(next, "StopButton", q(42));
  RepetitionCancel = MakeButton(next, "RepetitionCancel", q(43));
  GradeCombo = new QComboBox(next);
  GradeCombo->setObjectName("GradeCombo");
  for (int n = 28; n <= 33; ++n) GradeCombo->addItem(q(n));
  next->layout()->addWidget(GradeCombo);
  DatePanel = new TReadoutPanel(next);
  DatePanel->setObjectName("DatePanel");
  DatePanel->setFrameShape(QFrame::Panel);
  next->layout()->addWidget(DatePanel);
  PriorityPanel = new TReadoutPanel(next);
  PriorityPanel->setObjectName("PriorityPanel");
  PriorityPanel->setFrameShape(QFrame::Panel);
  next->layout()->addWidget(PriorityPanel);
  DatePanel->installEventFilter(this);
  PriorityPanel->installEventFilter(this);
  static_cast<QHBoxLayout*>(next->layout())->addStretch(1);
  connect(NextRepetition, &QPushButton::clicked, this, [this] { NextRepetitionClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  connect(RepetitionCancel, &QPushButton::clicked, this, [this] { RepetitionCancelClick(); });
  // Only a choice from the list changes the grade (a typed text naming no grade is ignored).
  connect(GradeCombo, &QComboBox::activated, this, [this](int index) { GradeComboChange(index); });
}

QPushButton* TElWind::GradeButton(int grade) const {
  QPushButton* const buttons[] = {Null, Bad, Fail, Pass, Good, Bright};
  return grade >= 0 && grade <= 5 ? buttons[grade] : nullptr;
}

void TElWind::ShowPage(const std::string& page) {
  if (QWidget* w = BottomNotebook->findChild<QWidget*>(QString::fromStdString(page), Qt::FindDirectChildrenOnly))
    BottomNotebook->setCurrentWidget(w);
}

std::string TElWind::ActivePage() const {
  return BottomNotebook->currentWidget() ? BottomNotebook->currentWidget()->objectName().toStdString() : std::string();
}

// ---------------------------------------------------------------------------------------------
// the outcome of a grade

void TElWind::ShowRepetitionOutcome(bool item, int grade, const TRepetitionData& data, int topicInterval) {
  const std::int32_t element = core_->ElementNo;
  const int interval = item ? int(data.NewInterval) : topicInterval;
  if (item) {
    RepetitionCancel->setText(QString::fromStdString(Label(43)));
    RepetitionCancel->setToolTip("Cancel the just provided grade (Alt+G)");
  } else {
    RepetitionCancel->setText(QString::fromStdString(Label(26)));
    RepetitionCancel->setToolTip("Cancel current topic repetition (Alt+G)");
  }
  GradeCombo->setVisible(item);
  GradeCombo->setCurrentIndex(grade >= 0 && grade <= 5 ? 5 - grade : -1);
  // Nothing is computed for a repetition that is not committed.
  if (interval > 0)
    DatePanel->setText(QString::fromStdString(DayToDateText(db_.Today() + interval) + " (" +
                                              std::to_string(interval) + " days)"));
  else
    DatePanel->clear();
  try {
    PriorityPanel->setText(QString::fromStdString("Priority: " + FormatFloat("0.###", GetPriority(element)) + "%"));
  } catch (const std::exception&) {
    PriorityPanel->clear();
  }
  PriorityPanel->setVisible(CollectionSettings.UserLevel > 1);
}

void TElWind::ClearOutcome() {
  DatePanel->clear();
  PriorityPanel->clear();
}

void TElWind::ShowRepetitionFeedback(int count) {
  // Quiet while learning without sound feedback.
  if (CollectionSettings.SoundMode == 0 && core_->LearningMode != lmNone) return;
  const int grade = core_->Grade;
  FlashFeedback(count);
  std::string text = FeedbackText ? FeedbackText(grade >= 3) : std::string(grade < 3 ? "Failed" : "Passed");
  text += "!";
  TopicStatus->setText(QString::fromStdString(text.substr(0, 43)));
}

void TElWind::FlashFeedback(int count) { FlashWindowTimes(count, core_->Grade >= 3); }

void TElWind::GiveRepetitionFeedback() {
  try {
    ShowRepetitionFeedback(1);
    PostMessageToSelf(WM_ELWIND_FEEDBACK, 0, 0);
  } catch (const std::exception&) {
    ShowError("Error generating repetition feedback");
  }
}

void TElWind::PlayGradeFeedback() {
  const bool failed = core_->Grade < 3;
  switch (CollectionSettings.SoundMode) {
    case 1:
      // The desktop has one beep: it serves the failing and the passing grade alike.
      QApplication::beep();
      break;
    case 2:
      host_->CloseAllPlayers();
      if (OnPlaySoundMember) OnPlaySoundMember(failed ? CollectionSettings.FailureSound : CollectionSettings.SuccessSound);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// buttons of the learning pages

void TElWind::StartLearning(int sequence) {
  core_->StartLearning(sequence);
  SetDefaultFocus();
}

void TElWind::LearnClick() { StartLearning(lsOutstanding); }

void TElWind::ShowAnswerClick() {
  core_->ShowAnswerClick();
  if (OnRefreshStatistics) OnRefreshStatistics();
}

void TElWind::GradeClick(int grade) {
  core_->GradeClick(grade);
}

void TElWind::NextRepetitionClick() { core_->NextRepetitionClick(); }

void TElWind::StopButtonClick() { core_->StopButtonClick(); }

void TElWind::ShowAnswerCancelClick() { core_->ShowAnswerCancelClick(); }

void TElWind::CancelAtGradeClick() { core_->CancelAtGradeClick(); }

void TElWind::RepetitionCancelClick() { core_->RepetitionCancelClick(); }

void TElWind::GradeComboChange(int index) { core_->GradeComboChange(index); }

void TElWind::DatePanelDblClick() { core_->MIShowRepetitionHistoryClick(); }

void TElWind::PriorityPanelDblClick() { core_->MIModifyPriorityClick(); }

void TElWind::CommitClick() { core_->CommitClick(); }

void TElWind::ResetButtonClick() { core_->ResetButtonClick(); }

void TElWind::DismissClick() { core_->DismissClick(); }

void TElWind::StartTestRepetition() {
  host_->ClearTestMarks();
  core_->StartTestRepetition();
}

bool TElWind::EvaluateMultipleChoice(int compNo) {
  try {
    TComponentData& data = host_->ComponentData();
    if (core_->ElementNo == 0 || compNo < 1 || compNo > data.ComponentNo) return false;
    const int mode = core_->ElementMode;
    if (ActivePage() != PageDisplay && mode != emQuestion && mode != emResumedQuestion) return false;
    switch (data.GetTestElement(compNo)) {
      case 1:
        GradeByTest(2);
        return true;
      case 2: {
        host_->SetTestMark(compNo, 2);
        bool all = true;
        for (int n = 1; n <= data.ComponentNo && all; ++n)
          if (data.GetTestElement(n) == 2 && host_->TestMark(n) != 2) all = false;
        if (all) GradeByTest(4);
        return true;
      }
      default:
        return false;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error evaluating multiple choice test", &e);
    return false;
  }
}

void TElWind::GradeByTest(int grade) {
  core_->Grade = grade;
  if (ActivePage() != PageDisplay)
    core_->SetElementMode(emNextRepetition);
  else
    GiveRepetitionFeedback();
  TComponentData& data = host_->ComponentData();
  host_->ApplyElementModeToComponents(emDisplay);
  for (int n = 1; n <= data.ComponentNo; ++n) MarkTestComponent(n);
  // The frames go when the element is shown again.
  core_->ReloadPending = true;
  if (ActivePage() == PageNextRepetition) NextRepetition->setFocus();
}

void TElWind::UpdateDisplayButtons() {
  const TDisplayButtons b = core_->DisplayButtonStates();
  Learn->setEnabled(b.Learn);
  Commit->setEnabled(b.Commit);
  ResetButton->setEnabled(b.Reset);
  Dismiss->setEnabled(b.Dismiss);
  // The element's own hyperlink (its components' hyperlinks follow a click on them).
  HyperlinkBtn->setEnabled(host_->ComponentData().Parameters.Hyperlink != 0);
}

bool TElWind::ComponentHasFocus() const {
  QWidget* focus = QApplication::focusWidget();
  return focus && focus != ScrollBox1 && focus != ScrollBox1->viewport() && focus != ScrollBox1->widget() &&
         ScrollBox1->isAncestorOf(focus);
}

void TElWind::FocusPageButton() {
  if (!isVisible()) return;
  const std::string page = ActivePage();
  QPushButton* target = nullptr;
  if (page == PageNextRepetition)
    target = NextRepetition;
  else if (page == PageShowAnswer)
    target = ShowAnswer;
  else if (page == PageGrade)
    target = Pass->isEnabled() ? Pass : CancelAtGrade;
  else if (Learn->isVisible())
    target = Learn;
  else if (AddNew->isVisible())
    target = AddNew;
  if (target && target->isEnabled()) target->setFocus();
}

// A shown rich text is read-only: holding the focus it would swallow the keys of the learning pages.
void TElWind::RichEditEnter(int compNo) {
  const TComponentData& data = host_->ComponentData();
  if (compNo < 1 || compNo > data.ComponentNo || !host_->Control(compNo)) return;
  if (data.GetComponentState(compNo) >= emDisplay) FocusPageButton();
}

// ---------------------------------------------------------------------------------------------
// keys

bool TElWind::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier) return false;
  const std::string page = ActivePage();
  const bool plain = (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Esc steps back out of whatever state the window is in, editing first.
  if (plain && key == Qt::Key_Escape) {
    ExecuteEscProcedure();
    return true;
  }
  // A component being edited keeps its keys.
  if (page == PageDisplay && ComponentHasFocus()) return false;
  if (plain && (key == Qt::Key_A || key == Qt::Key_E || key == Qt::Key_Q) && !ComponentHasFocus()) {
    EditFirst(char(key));
    return true;
  }
  // Larger, smaller and bold fonts on every visible text.
  if ((modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier &&
      (key == Qt::Key_BracketRight || key == Qt::Key_BracketLeft || key == Qt::Key_B)) {
    if (key == Qt::Key_B)
      host_->ToggleVisibleBold();
    else
      host_->StepVisibleFontSizes(key == Qt::Key_BracketRight ? 1 : -1);
    activateWindow();
    return true;
  }
  if (plain && (enter || key == Qt::Key_Space)) {
    // Enter and Space press the page's default button.
    if (page == PageShowAnswer) {
      ShowAnswerClick();
    } else if (page == PageNextRepetition) {
      NextRepetitionClick();
    } else if (page == PageGrade) {
      // On the grade page the focused grade button takes the key; Pass is the default.
      auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
      for (int g = 0; g <= 5; ++g)
        if (b == GradeButton(g)) {
          GradeClick(g);
          return true;
        }
      if (b == CancelAtGrade)
        CancelAtGradeClick();
      else
        GradeClick(3);
    } else {
      auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
      if (b && BottomNotebook->isAncestorOf(b)) {
        b->click();
      } else if (enter && Learn->isVisible() && Learn->isEnabled()) {
        LearnClick();
      } else {
        return false;
      }
    }
    return true;
  }
  if (plain && key >= Qt::Key_0 && key <= Qt::Key_5) {
    if (page != PageGrade) return false;
    GradeClick(key - Qt::Key_0);
    return true;
  }
  // The window's keys below act from the page buttons of every page; a component that shows on a
  // learning page keeps them (Home and End scroll a page there).
  if (page != PageDisplay && ComponentHasFocus()) return false;
  const auto mods = modifiers & ~Qt::KeypadModifier;
  if (plain && key == Qt::Key_Home) {
    HomeBClick();
    return true;
  }
  if (plain && key == Qt::Key_End) {
    EndBClick();
    return true;
  }
  if (plain && key == Qt::Key_Delete) {
    DeleteCurrentElement();
    return true;
  }
  if ((mods == Qt::ControlModifier && key == Qt::Key_V) || (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
    PasteFromClipboard(0);
    return true;
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_Insert) {
    CopyElementTexts(false);
    return true;
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_C) {
    host_->MICopyClick();
    return true;
  }
  // Tab selects the next component from the buttons of every page.
  if (plain && key == Qt::Key_Tab) {
    host_->SelectNextComponent();
    return true;
  }
  // Shift+Tab arrives as Backtab.
  if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
    host_->SelectPreviousComponent();
    return true;
  }
  return false;
}

void TElWind::HTMLPageShortcut(int compNo, int key, Qt::KeyboardModifiers modifiers) {
  const auto mods = modifiers & ~Qt::KeypadModifier;
  if (key == Qt::Key_F5) {
    // The layouts on F5 take the page as typed, and editing ends after them (the Esc procedure).
    host_->SaveEditors();
    PostMessageToSelf(int(TPrivateMessage::ElEscape), 0, 0);
  } else if (key == Qt::Key_F && mods == Qt::ControlModifier) {
    // A search started from the page leaves its selection where it is, not at the read-point.
    KeepSelection = true;
  } else if (key == Qt::Key_O && mods == Qt::ControlModifier) {
    // The element is shown for display (the page saved) before the collection is reopened.
    core_->SetElementMode(emDisplay);
  }
}

bool TElWind::HTMLPageKeyDown(int compNo, int key, Qt::KeyboardModifiers modifiers) {
  const auto mods = modifiers & ~Qt::KeypadModifier;
  const bool ctrlV = mods == Qt::ControlModifier && key == Qt::Key_V;
  if (!ctrlV && !(mods == Qt::ShiftModifier && key == Qt::Key_Insert)) return false;
  // A picture alone on the clipboard goes through the window's paste for the component, never into the
  // page's markup as the engine would put it.
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasImage() || mime->hasText()) return false;
  if (ctrlV)
    PasteFromClipboard(compNo);
  else
    PostMessageToSelf(WM_ELWIND_PASTE, compNo, 0);
  return true;
}

void TElWind::StartBrowserLearning(bool random) {
  core_->StartBrowserLearning(random);
  SetDefaultFocus();
}

void TElWind::GoToNextBrowserItem() { core_->GoToNextBrowserItem(); }

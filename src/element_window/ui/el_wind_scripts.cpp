/*
 * Carries out on an element window's controls what a running script asks for, and drives the
 * interpreter one line per timer tick. RunSlotScript ends the current run, loads a slot's file and
 * starts it; the interpreter then calls back into the methods here and arms the timer through
 * them. Leaving the element, learning and playing are posted to the window as messages instead of
 * being done inside the script line. Two exercises, the hit test and drag-and-match, work through
 * event filters on the controls and both end in the window's GradeByTest. ResetElementState drops
 * their state.
 */
#include "element_window/ui/el_wind_scripts.h"

#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <filesystem>

#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "element_window/component_groups.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/player_pane.h"
#include "foundation/file_utils.h"
#include "foundation/mail.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/shell_services.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "platform/images_qt.h"

namespace {
constexpr int kPlayComponentMessage = 1;  // WM_ELWIND_PLAYCOMPONENT
}  // namespace

// These hooks are static and so shared by the runners of all windows. An empty hook is a normal
// state: ShowStatusBar, ShowTips and SetUserLevel then return false, and AccessLevelChanged falls
// back to the window itself.
std::function<void(int level)> TElWindScripts::OnSetUserLevel;
std::function<void()> TElWindScripts::OnAccessLevelChanged;
std::function<void(bool on)> TElWindScripts::OnShowStatusBar;
std::function<void()> TElWindScripts::OnShowTips;

bool TElWindScripts::ShowStatusBar(bool on) {
  if (!OnShowStatusBar) return false;
  OnShowStatusBar(on);
  // The script's window stays in front, in its normal state.
  w_.showNormal();
  w_.raise();
  return true;
}

bool TElWindScripts::ShowTips() {
  if (!OnShowTips) return false;
  OnShowTips();
  return true;
}

TElWindScripts::TElWindScripts(TElWind& window) : QObject(&window), w_(window) {
  // Of finds the runner by this name, so the two strings must stay equal; otherwise every call
  // would make another runner.
  setObjectName("ScriptRunner");
  // The timer fires once per arming, so the next line runs only after something has armed it
  // again.
  ScriptTimer.setSingleShot(true);
  ScriptTimer.setInterval(1);
  connect(&ScriptTimer, &QTimer::timeout, this, &TElWindScripts::ScriptTimerTimer);
}

// One line per tick while a script runs. Inside a long run the line waits for the first tick after it.
void TElWindScripts::ScriptTimerTimer() {
  // A tick that was already due when the script stopped does nothing.
  if (!interpreter_.Running) return;
  if (ProgressRunGoing()) {
    // This start also leaves the interval at 250 ms, which does no harm to the script's pace
    // because ArmScriptTimer sets the interval anew each time.
    ScriptTimer.start(250);
    return;
  }
  interpreter_.ExecuteScriptLine();
}

TElWindScripts::~TElWindScripts() = default;

TElWindScripts& TElWindScripts::Of(TElWind& window) {
  if (auto* runner = window.findChild<TElWindScripts*>("ScriptRunner", Qt::FindDirectChildrenOnly)) return *runner;
  // The constructor makes the window the parent, so Qt deletes the runner together with it and
  // nobody else may.
  return *new TElWindScripts(window);
}

// False means only that the slot has no script file. A file that is there but cannot be loaded
// still gives true, as LoadScript has already told the user.
bool TElWindScripts::RunSlotScript(std::int32_t slot) {
  if (ScriptSlotFile(slot).empty()) return false;
  // The old run is ended before its PlayChain is cleared and the new script loaded, so nothing of
  // it carries over into this run.
  TerminateScripts();
  interpreter_.PlayChain.clear();
  if (!interpreter_.LoadScript(slot, 0)) return true;  // it said why
  interpreter_.StartScript();
  return true;
}

// The event filters stay installed on the controls; with MatchKind and HitTestComponent at 0 they
// no longer begin or judge a test.
void TElWindScripts::ResetElementState() {
  HitTestComponent = 0;
  DragMatch = {};
  MatchKind = 0;
  MatchPairs.clear();
  heldLabel_ = 0;
  interpreter_.WaitGradeComponent = 0;
}

bool TElWindScripts::Valid(int n) { return n >= 1 && n <= ComponentCount(); }

std::int32_t TElWindScripts::MemberNamed(std::uint8_t kind, const std::string& name) {
  TRegistry* registry = CollectionExists() ? TheCollection().RegistryOfKind(kind) : nullptr;
  std::int32_t position = 0;
  // The position found is only a candidate. The member's text is read back and compared below, so
  // a name that differs in a single letter or in case gives 0.
  if (!registry || name.empty() || !registry->FindMemberPosition(name, position) || position <= 0) return 0;
  std::string text;
  std::int32_t p = position;
  registry->GetMemberText(p, text);
  return p > 0 && text == name ? p : 0;
}

// ---- the shown element ----

int TElWindScripts::ComponentCount() { return w_.Components().ComponentCount(); }
// An invalid number gives ctNone, so callers that compare the type need no range check of their
// own.
std::uint8_t TElWindScripts::ComponentType(int n) { return Valid(n) ? w_.Components().GetType(n) : std::uint8_t(ctNone); }
int TElWindScripts::FindComponentByName(const std::string& name) {
  // The leading :: reaches the free function; without it the lookup would stop at this method of
  // the same name.
  return ::FindComponentByName(w_.Components().ComponentData(), name);
}
std::int32_t TElWindScripts::ElementCount() { return CollectionExists() ? TheCollection().ElementCount() : 0; }
bool TElWindScripts::PlayersBlocked() { return CollectionSettings.BlockPlayers; }

// Returns -1 when the component has no script to run: another type, no collection or no member.
// This is kept apart from 0, where a member is set but no slot can be had for it.
std::int32_t TElWindScripts::ScriptSlotOfComponent(int n) {
  if (ComponentType(n) != ctScript || !CollectionExists()) return -1;
  const std::int32_t member = w_.Components().ComponentData().GetScriptMember(n);
  if (member <= 0) return -1;
  // A member that the registry no longer holds has no slot: its load fails and says so.
  TRegistry* scripts = TheCollection().RegistryOfKind(rkScript);
  return scripts ? scripts->GetFilespaceSlot(member) : 0;
}

// An empty result covers a slot of 0 or less, no open collection and a file missing on disk, so
// callers need just one test.
std::string TElWindScripts::ScriptSlotFile(std::int32_t slot) {
  if (slot <= 0 || !CollectionExists()) return {};
  const std::string file = TheCollection().GetSlotPath(slot, "scr", 2);
  return IsExistingFile(file) ? file : std::string();
}

int TElWindScripts::CurrentComponent() { return w_.Components().CurrentComponent; }

// ---- timer and messages ----

void TElWindScripts::ArmScriptTimer(int ms) {
  // Arming again replaces a pending tick instead of adding one, so at most one script line is due
  // at a time.
  ScriptTimer.stop();
  ScriptTimer.setInterval(ms);
  ScriptTimer.start();
}

// Posting lets the current script line return before the window acts on the request.
void TElWindScripts::PostDismiss() { w_.PostMessageToSelf(int(TPrivateMessage::ElDismiss), 0, 0); }
void TElWindScripts::PostGoToElement(std::int32_t element) {
  w_.PostMessageToSelf(int(TPrivateMessage::ElGoToElement), 0, element);
}
void TElWindScripts::PostLearn() { w_.PostMessageToSelf(int(TPrivateMessage::ElStartLearning), 0, 0); }

void TElWindScripts::PostPlayComponent(int n) {
  // The run's serial travels with the message, so a play request can be told from one of a later
  // run.
  w_.PostMessageToSelf(kPlayComponentMessage, n, interpreter_.RunSerial);
  if (!interpreter_.PlayWait) return;
  TPlayerForm* pane = w_.GetPlayer(n);
  if (!pane || PlayersBlocked()) {
    // Nothing will report the end of playing: the script goes on.
    QTimer::singleShot(0, this, [this] { interpreter_.PlayEnded(); });
    return;
  }
  // The end of this play continues the script; whoever listened before still hears of it. A play
  // the user stops, or that another player's start ends, continues the script too.
  auto previous = pane->OnFinished;
  pane->OnFinished = [self = this, pane, previous] {
    // Putting the previous handler back destroys this one with its captures: copy them first.
    TElWindScripts* scripts = self;
    std::function<void()> before = previous;
    // The listeners are put back before the earlier handler runs, so whatever that handler
    // installs on the pane is not overwritten afterwards.
    scripts->ReleasePlayer(*pane, before);
    if (before) before();
  };
  // A continuous play never ends: the script goes on once it has played through, while it loops on.
  pane->OnLooped = [self = this, pane, previous] { self->ReleasePlayer(*pane, previous); };
  // A play that cannot start (a missing file) reports itself stopped at once.
  pane->OnStopped = pane->OnLooped;
}

// Whichever callback comes first takes all three away, so one wait continues the script once. The
// earlier handler is passed by value because clearing OnLooped or OnStopped can destroy the very
// closure that made this call.
void TElWindScripts::ReleasePlayer(TPlayerForm& pane, std::function<void()> previous) {
  pane.OnFinished = std::move(previous);
  pane.OnLooped = nullptr;
  pane.OnStopped = nullptr;
  QTimer::singleShot(0, this, [this] { interpreter_.PlayEnded(); });
}

void TElWindScripts::SetScriptButtonState(int n, int state) {
  if (ComponentType(n) != ctScript) return;
  auto* button = qobject_cast<QPushButton*>(w_.Components().Control(n));
  if (!button) return;
  TComponentData& data = w_.Components().ComponentData();
  // State 1 means the script runs, so the button offers to stop it; any other value shows the play
  // caption and icon.
  const std::string caption = state == 1 ? data.GetStopButtonText(n) : data.GetPlayButtonText(n);
  button->setIcon(button->style()->standardIcon(state == 1 ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
  button->setText(QString::fromStdString(caption));
}

void TElWindScripts::ClearHint() { ShellServices().SetHintLine(""); }
bool TElWindScripts::LockDeactivation() { return w_.Core().LockDeactivation(true); }
void TElWindScripts::UnlockDeactivation(bool changed) { w_.Core().UnlockDeactivation(changed); }

void TElWindScripts::TerminateScripts() {
  try {
    if (interpreter_.Running) interpreter_.StopScript();
    // The timer is stopped after StopScript and also when no script runs, so a tick armed earlier
    // does not outlast this call.
    ScriptTimer.stop();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error terminating scripts", &e);
  }
}

// ---- components ----

void TElWindScripts::HideComponent(int n) {
  if (Valid(n)) w_.Components().HideComponent(n);
}

void TElWindScripts::ShowComponent(int n) {
  if (!Valid(n)) return;
  if (QWidget* control = w_.Components().Control(n)) {
    control->show();
    control->raise();
  }
}

void TElWindScripts::ToggleComponent(int n) {
  if (!Valid(n)) return;
  // isVisible is also false while a parent is hidden, so toggling then shows the control and does
  // not hide it.
  if (QWidget* control = w_.Components().Control(n)) control->setVisible(!control->isVisible());
}

void TElWindScripts::MoveComponent(int n, int x, int y) {
  if (!Valid(n)) return;
  w_.Components().SetComponentState(n, 2);
  if (QWidget* control = w_.Components().Control(n)) control->move(x, y);
}

void TElWindScripts::ShowText(int n, const std::string& text) {
  if (Valid(n)) w_.Components().DisplayComponentText(n, text);
}

// The result tells whether the name is an image member, not whether a picture was drawn: a
// component that is no image view, or a member without a file, still gives true.
bool TElWindScripts::DisplayImage(int n, const std::string& name) {
  const std::int32_t member = MemberNamed(rkImage, name);
  if (member <= 0) return false;
  auto* view = qobject_cast<TImageView*>(w_.Components().Control(n));
  const std::string file = w_.Components().MemberFile(rkImage, member);
  if (view && !file.empty()) view->SetPictureFile(file, view->Stretch(), {0, 0, 0, 0});
  return true;
}

bool TElWindScripts::ApplyFont(int n, const std::string& name) {
  const std::int32_t member = MemberNamed(rkFont, name);
  if (member <= 0 || !TheCollection().FontRegistry) return false;
  // The question font is the starting value handed to LoadFont; the component's font is set only
  // when the load succeeds.
  TFont font = TheCollection().QuestionFont;
  if (std::int32_t p = member; !TheCollection().FontRegistry->LoadFont(p, font)) return false;
  // The display's own font change: the component shows a substitute until it takes its members again.
  w_.Components().SetDisplayFont(n, font);
  return true;
}

// An empty string means success; otherwise the result is the message for the script's error.
// Component 0 stands for the element's canvas, and every other number for a control.
std::string TElWindScripts::DrawFrame(int n, const std::string& name) {
  const std::int32_t member = MemberNamed(rkImage, name);
  if (member <= 0) return "Image not in registry in FRAME";
  // Only members of format 0 pass, whatever the file itself holds.
  if (TheCollection().ImageRegistry->GetMemberFormat(member) != 0) return "Only BMP format can be used";
  const std::string file = w_.Components().MemberFile(rkImage, member);
  if (file.empty() || !IsExistingFile(file)) return "File does not exist\r\n" + file;
  QImage frame = ReadPictureFile(file);
  if (frame.isNull()) return "File does not exist\r\n" + file;
  using component_host_detail::MarkLayerOf;
  if (n == 0) {
    if (TMarkLayer* layer = MarkLayerOf(w_.Components().Canvas(), true)) {
      // The background is as large as the layer and transparent around the frame, which is drawn
      // unscaled at the top left.
      QImage canvas(layer->size(), QImage::Format_ARGB32_Premultiplied);
      canvas.fill(Qt::transparent);
      // The temporary painter is gone at the end of this statement, so the image is no longer
      // being painted on when it is assigned below.
      QPainter(&canvas).drawImage(0, 0, frame);
      layer->Background = canvas;
      layer->BackgroundStyle = 2;
      layer->update();
    }
    return {};
  }
  QWidget* control = w_.Components().Control(n);
  if (!control) return {};
  // The frame at its own size over what the control shows, cut to the control.
  if (auto* view = qobject_cast<TImageView*>(control)) {
    // The control is grabbed as it looks now, so frames drawn earlier are part of the picture and
    // the new one goes on top of them.
    QImage shown = control->grab().toImage();
    QPainter(&shown).drawImage(0, 0, frame);
    view->SetPicture(shown, 0, {0, 0, 0, 0});
    return {};
  }
  // A video keeps playing under the frame, which lies over its pane until the element goes.
  auto* over = control->findChild<QLabel*>("ScriptFrame", Qt::FindDirectChildrenOnly);
  // One label per control is reused, so a later frame replaces the earlier one here instead of
  // piling up.
  if (!over) {
    over = new QLabel(control);
    over->setObjectName("ScriptFrame");
    // Clicks pass through the frame to the player below it.
    over->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QRect client = control->contentsRect();
  // The smaller width and the smaller height are taken: a 400 x 300 frame in a 320 x 240 area is
  // cut to its top left 320 x 240, not scaled down.
  const QSize size = frame.size().boundedTo(client.size());
  over->setPixmap(QPixmap::fromImage(frame.copy(QRect(QPoint(0, 0), size))));
  over->setGeometry(QRect(client.topLeft(), size));
  over->show();
  over->raise();
  return {};
}

bool TElWindScripts::HasTranslations() { return CollectionExists() && TheCollection().TranslationRegistry != nullptr; }
void TElWindScripts::TranslateComponent(int n) {
  if (Valid(n)) w_.Components().TranslateComponent(n, true);
}
void TElWindScripts::StopAllPlayers() { w_.StopAllPlayers(); }
void TElWindScripts::CloseAllPlayers() { w_.Components().CloseAllPlayers(); }

// When there is no open player the result is false and position keeps the caller's value.
bool TElWindScripts::PlayerPosition(int n, std::int64_t& position) {
  TPlayerForm* pane = w_.GetPlayer(n);
  if (!pane || !pane->MediaPlayer1.IsOpen()) return false;
  position = pane->MediaPlayer1.Position();
  return true;
}

void TElWindScripts::PlayUserRecording(int n) {
  // A pane in the element plays the recording itself. Without one, the element's recording file is
  // looked up in the collection's temporary folder and played through the shared user sound
  // player.
  if (TPlayerForm* pane = w_.GetPlayer(n)) {
    pane->UPlayClick();
    return;
  }
  if (!CollectionExists()) return;
  const std::string file = UserRecordingFileName(TheCollection().TempFolder(), w_.ElementNo());
  if (IsExistingFile(file) && OpenMediaPlayer(TPlayerForm::UserSound(), file, true)) TPlayerForm::UserSound().Play();
}

std::string TElWindScripts::DescribeProgram(int n) {
  const std::int32_t member = w_.Components().ComponentData().GetProgramMember(n);
  TRegistry* programs = CollectionExists() ? TheCollection().RegistryOfKind(rkBinary) : nullptr;
  if (!programs || member <= 0) return "Component #" + std::to_string(n);
  return programs->GetMemberCaption(member) + "\r\nFile: " + w_.Components().MemberFile(rkBinary, member);
}

void TElWindScripts::StartProgram(int n) {
  const std::string file =
      w_.Components().MemberFile(rkBinary, w_.Components().ComponentData().GetProgramMember(n));
  if (file.empty()) return;
  // The user has just agreed: a program starts with an argument list, a document in its program.
  if (CouldStartProgram(file))
    ProgramStarter(file, {});
  else
    OpenExternal(file);
}

void TElWindScripts::SetDragMatch(const TDragMatchSetup& setup) {
  DragMatch = setup;
  MatchPairs.clear();
  heldLabel_ = 0;
  MatchKind = setup.Mode;
  for (std::size_t i = 0; i < setup.Labels.size(); ++i) {
    TDragMatchPair pair;
    pair.Label = setup.Labels[i];
    // In mode 1 each label owns two consecutive corner points: label index 2 uses points 4 and 5
    // and so needs at least six. With too few points the pair keeps its default corners.
    if (setup.Mode == 1 && 2 * i + 1 < setup.Rectangles.size()) {
      pair.A = setup.Rectangles[2 * i];
      pair.B = setup.Rectangles[2 * i + 1];
    } else if (setup.Mode == 2 && i >= setup.Images.size()) {
      // Only labels past the end of the picture list are skipped, so pair i still belongs to
      // picture i. DropTestLabel relies on this when it refreshes the targets.
      continue;  // a label without a picture cannot be matched
    }
    MatchPairs.push_back(pair);
  }
  // With no pairs left there is no exercise, and the event filter must not look for one.
  if (MatchPairs.empty()) MatchKind = 0;
  for (const auto& pair : MatchPairs)
    if (Valid(pair.Label))
      if (QWidget* control = w_.Components().Control(pair.Label)) control->installEventFilter(this);
}

// The cast holds because eventFilter passes on only press, move and release events. True means the
// event is used up and the control never sees it.
bool TElWindScripts::TrackTestLabel(QWidget* control, QEvent* event) {
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  // The point is taken in the parent's coordinates, because the control's own coordinates shift
  // along with it while it is dragged.
  const QPoint at = control->mapToParent(mouse->position().toPoint());
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    heldLabel_ = 0;
    for (const auto& pair : MatchPairs)
      if (w_.Components().Control(pair.Label) == control) heldLabel_ = pair.Label;
    if (!heldLabel_) return false;
    TComponentHost& host = w_.Components();
    // A label carrying an element hyperlink is followed like any other component, not dragged.
    if (host.ComponentData().GetHyperlink(heldLabel_) > 0) {
      heldLabel_ = 0;
      return false;
    }
    // A label showing its translation gets its own words back before it is dragged.
    if (host.IsTextSubstituted(heldLabel_)) host.RestoreMemberText(heldLabel_);
    w_.TopicStatus->clear();
    // The grip inside the label is kept so that it does not jump to the pointer: a press at x 130
    // on a label at x 100 gives 30, and a move to x 200 then puts the label at 170.
    grabX_ = at.x() - control->x();
    grabY_ = at.y() - control->y();
    control->raise();
    return true;
  }
  // Moves and releases count only for the label being held; those of other controls go their
  // normal way.
  if (!heldLabel_ || w_.Components().Control(heldLabel_) != control) return false;
  if (event->type() == QEvent::MouseMove) {
    control->move(at.x() - grabX_, at.y() - grabY_);
    w_.ShowMousePosition(at.x(), at.y());
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // The label is let go before the drop is judged, since grading may change what the window
    // shows.
    const int label = heldLabel_;
    heldLabel_ = 0;
    // Let go beyond the element's canvas the label is not dropped: the test goes on unjudged.
    QWidget* box = w_.ScrollBox1;
    if (box && !box->rect().contains(box->mapFromGlobal(mouse->globalPosition().toPoint()))) return true;
    // In this mode a label loses its background once it is dropped on the canvas, so what lies
    // beneath shows around its words.
    if (DragTextMode == 1) {
      control->setAttribute(Qt::WA_TranslucentBackground);
      control->setAutoFillBackground(false);
      control->setStyleSheet("background: transparent");
    }
    DropTestLabel(label, at.x(), at.y());
    return true;
  }
  return false;
}

void TElWindScripts::DropTestLabel(int label, int x, int y) {
  if (MatchKind == 0) return;
  try {
    w_.TopicStatus->clear();
    int px = x, py = y;
    if (MatchKind == 1) {
      // The rectangles are the picture's own coordinates.
      if (QWidget* picture = Valid(DragMatch.Picture) ? w_.Components().Control(DragMatch.Picture) : nullptr) {
        // A drop at (150, 120) on a picture standing at (100, 80) becomes (50, 40). Without a
        // picture the canvas coordinates are used as they are.
        px -= picture->x();
        py -= picture->y();
      }
    } else {
      // Each label's target is its picture where it stands now.
      for (std::size_t i = 0; i < MatchPairs.size() && i < DragMatch.Images.size(); ++i) {
        QWidget* picture = Valid(DragMatch.Images[i]) ? w_.Components().Control(DragMatch.Images[i]) : nullptr;
        if (!picture) continue;
        const QRect r = picture->geometry();
        MatchPairs[i].A = {r.left(), r.top()};
        // QRect's right and bottom are the last pixels inside: a picture at x 100 that is 50 wide
        // ends at 149.
        MatchPairs[i].B = {r.right(), r.bottom()};
      }
    }
    const int grade = JudgeLabelDrop(MatchKind, MatchPairs, label, px, py);
    // The exercise is not decided yet, so pairs and kind stay for the next label.
    if (grade == dmGoesOn) return;
    // The exercise is cleared before grading, so nothing that GradeByTest sets off finds it still
    // running or is wiped by this cleanup.
    MatchKind = 0;
    MatchPairs.clear();
    DragMatch = {};
    w_.GradeByTest(grade);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error testing for dragging match", &e);
  }
}

void TElWindScripts::SetHitTest(int n, const std::vector<TPoint>& points) {
  HitTestComponent = n;
  w_.HitArea = points;
  if (QWidget* control = w_.Components().Control(n)) control->installEventFilter(this);
}

bool TElWindScripts::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The drag exercise gets the event first; the hit test sees only what it did not use.
  if (MatchKind != 0 && watched->isWidgetType() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
      TrackTestLabel(static_cast<QWidget*>(watched), event))
    return true;
  if (event->type() == QEvent::MouseButtonPress && HitTestComponent > 0 &&
      watched == w_.Components().Control(HitTestComponent)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint p = mouse->position().toPoint();
    // Only the left button answers the test; other buttons reach the picture as usual.
    if (mouse->button() == Qt::LeftButton && GradeFromHitArea(p.x(), p.y())) {
      hitPressed_ = true;
      return true;
    }
  }
  // The release of a press that answered the test does nothing more.
  if (type == QEvent::MouseButtonRelease && hitPressed_) {
    hitPressed_ = false;
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Returns true even after an error, so the click that was meant as an answer is not also handled
// by the picture.
bool TElWindScripts::GradeFromHitArea(int x, int y) {
  try {
    // The grade is worked out while the test is still set up, and the test is closed before the
    // repetition is graded.
    const int grade = w_.HitAreaGrade(x, y);
    // One click answers the test: the picture is no test any more.
    HitTestComponent = 0;
    w_.GradeByTest(grade);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing mouse down test", &e);
  }
  return true;
}

// ---- window and program ----

void TElWindScripts::ShowNavigation(bool on) {
  if (on)
    w_.ShowNavigation();
  else
    w_.HideNavigation();
}

bool TElWindScripts::SetUserLevel(int level) {
  if (!OnSetUserLevel) return false;
  OnSetUserLevel(level);
  return true;
}

void TElWindScripts::AccessLevelChanged() {
  // The main window applies the level to this window too; alone, the window applies it itself.
  if (OnAccessLevelChanged)
    OnAccessLevelChanged();
  else
    w_.ApplyUserLevel();
  // The buttons are refreshed in both cases, after the new level has been applied.
  w_.UpdateDisplayButtons();
}

void TElWindScripts::OpenAddress(const std::string& address) { OpenExternal(address); }

void TElWindScripts::ComposeMail(const std::string& name, const std::string& address, const std::string& subject,
                                 const std::string& body) {
  SendMail(name, address, subject, false, body);
}

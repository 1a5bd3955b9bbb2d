#include "element_window/ui/player_pane.h"
#include "foundation/ui/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <cerrno>
#include <filesystem>

#include "collection/settings.h"
#include "element_window/media_logic.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/ui/screen_cursors.h"
#include "platform/file_calls.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {
QToolButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(tip);
  b->setAutoRaise(true);
  return b;
}

std::unique_ptr<TVoiceRecorder>& Recorder() {
  static std::unique_ptr<TVoiceRecorder> recorder;
  return recorder;
}
}  // namespace

TMediaDevice& TPlayerForm::UserSound() {
  static TMediaDevice* device = new TMediaDevice;  // lives as long as the program
  return *device;
}

TMediaDevice* MainWindowPlayer = nullptr;

namespace {
// The other players on the file let go of it: two players never hold one file.
void ReleaseFileForPlayer(TMediaDevice& player, const std::string& file) {
  if (ElWind) ElWind->CloseSameFilePlayers(player, file);
  // The template editor's players while the template registry window is open.
  if (TRegistryForm* templates = RegistryWindow(rkTemplate); templates && templates->TemplateView)
    if (auto* editor = qobject_cast<TElWind*>(templates->TemplateView->Widget())) editor->CloseSameFilePlayers(player, file);
  const auto closeOther = [&player, &file](TMediaDevice* other) {
    if (other && other != &player && (other->IsOpen() || other->Loading()) && other->FileName() == file) other->Close();
  };
  closeOther(&TPlayerForm::UserSound());
  closeOther(MainWindowPlayer);
  // The sound or video registry window in front, with its player.
  if (TRegistryForm* form = ActiveRegistryForm; form && (form->Kind == rkSound || form->Kind == rkVideo))
    closeOther(form->MediaPlayer1.get());
}

// Opens at once, or only begins to and lets the file load in the background.
bool OpenPlayerOn(TMediaDevice& player, const std::string& file, bool closeFirst, bool background) {
  try {
    if (closeFirst && (player.IsOpen() || player.Loading())) player.Close();
    if ((player.IsOpen() || (background && player.Loading())) && player.FileName() == file) return true;
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
    if (const std::string refusal = MediaSourceRefusal(file); !refusal.empty()) {
      // Said once for the file, not again each time its element is shown or played.
      static std::string told;
      if (told != file) ShowError("Cannot play " + file + "\r\nThe file is " + refusal);
      told = file;
      return false;
    }
    ReleaseFileForPlayer(player, file);
    return background ? player.BeginOpen(file) : player.Open(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open player device", &e);
    return false;
  }
}
}  // namespace

bool OpenMediaPlayer(TMediaDevice& player, const std::string& file, bool closeFirst) {
  return OpenPlayerOn(player, file, closeFirst, false);
}

bool BeginOpenMediaPlayer(TMediaDevice& player, const std::string& file) {
  return OpenPlayerOn(player, file, false, true);
}

TPlayerForm::TPlayerForm(QWidget* parent, bool video) : TMediaPanel(parent, video) {
  setObjectName("PlayerForm");
  TakeMainWindowFont(this);
  // The stand-in's row gives way to the pane's own layout.
  delete layout();
  PlayButton->hide();
  // The panels span the whole pane (the recorder's buttons share its width); the caption has the frame.
  setFrameShape(QFrame::NoFrame);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  if (video) {
    Caption->hide();
    Video = new QVideoWidget(this);
    static_cast<QMediaPlayer*>(MediaPlayer1.Player())->setVideoOutput(Video);
    v->addWidget(Video, 1);
    // A video's bar steps by frames: its positions are frames.
    MediaPlayer1.SetTimeFormat(mtfFrames);
    Step = 1;
  } else {
    Caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Caption->setFrameShape(QFrame::StyledPanel);
    Caption->setMargin(2);
    v->addWidget(Caption, 1);
  }

  ButtonsPanel = new QWidget(this);
  ButtonsPanel->setObjectName("ButtonsPanel");
  auto* bl = new QHBoxLayout(ButtonsPanel);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(0);
  const struct { const char* name; QStyle::StandardPixmap icon; const char* tip; } bar[9] = {
      {"Play", QStyle::SP_MediaPlay, "Play"},          {"Pause", QStyle::SP_MediaPause, "Pause"},
      {"Stop", QStyle::SP_MediaStop, "Stop"},          {"Next", QStyle::SP_MediaSkipForward, "Next"},
      {"Prev", QStyle::SP_MediaSkipBackward, "Previous"}, {"Step", QStyle::SP_MediaSeekForward, "Step"},
      {"Back", QStyle::SP_MediaSeekBackward, "Back"},  {"Record", QStyle::SP_DialogYesButton, "Record"},
      {"Eject", QStyle::SP_DialogCloseButton, "Eject"}};
  for (int i = 0; i < 9; ++i) {
    Buttons[i] = ToolButton(ButtonsPanel, bar[i].name, bar[i].icon, tr(bar[i].tip));
    bl->addWidget(Buttons[i]);
    connect(Buttons[i], &QToolButton::clicked, this, [this, i] { ButtonClick(i); });
  }
  // A video's bar has no pause, record or eject; a sound's has no eject.
  if (video)
    for (int bit : {pbPause, pbRecord, pbEject}) Buttons[bit]->hide();
  else
    Buttons[pbEject]->hide();
  // Behind the buttons: what the bar says when the component's file is not there.
  FileNotFound = new QLabel(tr("File not found"), ButtonsPanel);
  FileNotFound->setObjectName("FileNotFound");
  FileNotFound->setIndent(6);
  FileNotFound->hide();
  bl->addWidget(FileNotFound);
  bl->addStretch(1);
  v->addWidget(ButtonsPanel);

  SliderPanel = new QWidget(this);
  SliderPanel->setObjectName("SliderPanel");
  auto* sl = new QHBoxLayout(SliderPanel);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(0);
  SliderPause = ToolButton(SliderPanel, "SliderPause", QStyle::SP_MediaPause, tr("Pause"));
  SliderStop = ToolButton(SliderPanel, "SliderStop", QStyle::SP_MediaStop, tr("Stop"));
  SliderPlay = ToolButton(SliderPanel, "SliderPlay", QStyle::SP_MediaPlay, tr("Play"));
  TrackBar = new QSlider(Qt::Horizontal, SliderPanel);
  TrackBar->setObjectName("TrackBar");
  TrackBar->setTickPosition(QSlider::TicksBelow);
  TrackBar->setRange(0, 0);  // the range comes with the media
  for (QWidget* w : {static_cast<QWidget*>(SliderPause), static_cast<QWidget*>(SliderStop),
                     static_cast<QWidget*>(SliderPlay)})
    sl->addWidget(w);
  sl->addWidget(TrackBar, 1);
  connect(SliderPlay, &QToolButton::clicked, this, [this] {
    if (UserSound().IsOpen()) UserSound().Close();
    PlayComponent(false);
  });
  connect(SliderPause, &QToolButton::clicked, this, [this] {
    if (UserSound().IsOpen()) UserSound().Close();
    PauseComponent();
  });
  connect(SliderStop, &QToolButton::clicked, this, [this] { StopComponent(); });
  connect(TrackBar, &QSlider::valueChanged, this, &TPlayerForm::TrackBarChange);
  v->addWidget(SliderPanel);

  if (!video) {
    RecorderPanel = new QWidget(this);
    RecorderPanel->setObjectName("RecorderPanel");
    OPlay = ToolButton(RecorderPanel, "OPlay", QStyle::SP_MediaPlay, tr("Play the original sound"));
    UPlay = ToolButton(RecorderPanel, "UPlay", QStyle::SP_MediaVolume, tr("Play your recording"));
    URecord = ToolButton(RecorderPanel, "URecord", QStyle::SP_DialogYesButton, tr("Record your voice"));
    URecord->setCheckable(true);
    UCancel = ToolButton(RecorderPanel, "UCancel", QStyle::SP_TrashIcon, tr("Delete your recording"));
    for (QToolButton* b : {OPlay, UPlay, URecord, UCancel}) b->setAutoRaise(false);
    connect(OPlay, &QToolButton::clicked, this, [this] {
      if (Recorder() && Recorder()->Recording()) StopRecording();
      if (UserSound().IsOpen()) UserSound().Close();
      PlayComponent(true);
    });
    connect(UPlay, &QToolButton::clicked, this, [this] { UPlayClick(); });
    connect(URecord, &QToolButton::toggled, this, [this](bool down) { URecordClick(down); });
    connect(UCancel, &QToolButton::clicked, this, [this] { UCancelClick(); });
    v->addWidget(RecorderPanel);
  }
  ButtonsPanel->hide();
  SliderPanel->hide();
  if (RecorderPanel) RecorderPanel->hide();

  Timer1.setInterval(300);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  MediaPlayer1.OnNotify = [this] { PlayerNotify(); };
  MediaPlayer1.OnOpened = [this] { PlayerOpened(); };
}

TPlayerForm::~TPlayerForm() {
  MediaPlayer1.OnNotify = nullptr;
  MediaPlayer1.OnOpened = nullptr;
  // A text box lent by an editor dies with the pane; it must not call back into the pane being destroyed.
  if (textBox_) disconnect(textBox_, nullptr, this, nullptr);
}

int TPlayerForm::ComponentNo() const { return ComponentTag(this); }

void TPlayerForm::SetPanel(std::uint8_t kind) {
  Panel = kind;
  if (RecorderPanel) ArrangeRecorder();
  ButtonsPanel->setVisible(kind == ppButtons);
  SliderPanel->setVisible(kind == ppSlider);
  if (kind == ppSlider) Timer1.start(); else Timer1.stop();
  UpdateButtons(MediaPlayer1.Mode());
}

void TPlayerForm::UpdateButtons(int mode) {
  if (!ButtonsPanel->isHidden()) {
    // The device records nothing into a component's sound: Record is offered, never enabled.
    const std::uint32_t on =
        ButtonBarEnabled(mode, MediaPlayer1.IsOpen() || !MediaFile().empty()) & ~(1u << pbRecord);
    for (int i = 0; i < 9; ++i) Buttons[i]->setEnabled(on & (1u << i));
  }
  if (!SliderPanel->isHidden()) {
    SliderPlay->setEnabled(SliderPlayEnabled(mode));
    // A paused player can be resumed by Pause or stopped.
    SliderPause->setEnabled(!SliderPlay->isEnabled() || mode == pmPaused);
    SliderStop->setEnabled(SliderPause->isEnabled());
  }
}

void TPlayerForm::SetSliderRange() {
  const TSliderRange r = SliderRange(std::int32_t(MediaPlayer1.FromMilliseconds(StartPosition)),
                                     std::int32_t(MediaPlayer1.FromMilliseconds(EndPosition)), MediaPlayer1.Length());
  SyncingTrackBar = true;
  TrackBar->setRange(int(r.minimum), int(std::max(r.minimum, r.maximum)));
  TrackBar->setTickInterval(int(std::max<std::int64_t>(1, r.tick)));
  SyncingTrackBar = false;
}

bool TPlayerForm::OpenPlayer() {
  if (MediaPlayer1.IsOpen() && MediaPlayer1.FileName() == MediaFile()) return true;
  if (MediaFile().empty() || !OpenMediaPlayer(MediaPlayer1, MediaFile(), false)) return false;
  PlayerOpened();
  return true;
}

void TPlayerForm::BeginOpenPlayer() {
  if (!MediaFile().empty()) BeginOpenMediaPlayer(MediaPlayer1, MediaFile());
}

void TPlayerForm::PlayerOpened() {
  ApplyPlayerExtract();
  if (Panel == ppSlider) SetSliderRange();
  UpdateButtons(MediaPlayer1.Mode());
  RedrawVideoFrame();
}

bool TPlayerForm::ContinuousPlay = false;

void TPlayerForm::EndRunningPlay() {
  if (finishedSent_) return;
  finishedSent_ = true;
  ContinuousPlay = false;
  // A handler may replace itself: it runs from a copy that outlives the assignment.
  if (std::function<void()> handler = OnStopped) handler();
}

void TPlayerForm::ClosePlayer() {
  EndRunningPlay();
  if (MediaPlayer1.IsOpen() || MediaPlayer1.Loading()) MediaPlayer1.Close();
  UpdateButtons(pmNotReady);
}

void TPlayerForm::ApplyPlayerExtract() {
  try {
    if (!MediaPlayer1.IsOpen()) return;
    // Ranges are stored in milliseconds (the extracter's format) and given to the device in its own.
    const TPlayRange r = ResolvePlayRange(StartPosition, EndPosition, MediaPlayer1.LengthMilliseconds());
    if (r.whole) {
      // The whole file keeps its place (a paused sound goes on from there); only a narrower range left
      // on the device, as after a reset, is lifted.
      if (MediaPlayer1.RangeStart() != 0 || MediaPlayer1.RangeEnd() != 0) MediaPlayer1.SetRange(0, 0);
      return;
    }
    if (r.storeBack) {
      EndPosition = r.end;
      if (OnRangeCut) OnRangeCut(StartPosition, EndPosition);
    }
    MediaPlayer1.SetRange(MediaPlayer1.FromMilliseconds(r.start), MediaPlayer1.FromMilliseconds(r.end));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set player extraction", &e);
  }
}

bool TPlayerForm::PrepareToPlay(bool rewind) {
  if (!OpenPlayer()) return false;
  ApplyPlayerExtract();
  if (rewind) MediaPlayer1.SetPosition(MediaPlayer1.RangeStart());
  if (Panel == ppSlider) SetSliderRange();
  return true;
}

void TPlayerForm::PlayComponent(bool rewind) {
  if (CollectionSettings.BlockPlayers || !(OnPrepare ? OnPrepare(rewind) : PrepareToPlay(rewind))) {
    // A play that cannot start ends at once.
    if (std::function<void()> handler = OnStopped) handler();
    return;
  }
  finishedSent_ = false;
  ContinuousPlay = Continuous != 0;
  MediaPlayer1.Play();
  UpdateButtons(pmPlaying);
}

void TPlayerForm::PauseComponent() {
  if (!MediaPlayer1.IsOpen()) return;
  // Pause toggles: a paused player goes on from where it stopped.
  if (MediaPlayer1.Mode() == pmPaused) {
    MediaPlayer1.Play();
    UpdateButtons(pmPlaying);
    return;
  }
  MediaPlayer1.Pause();
  UpdateButtons(pmPaused);
}

void TPlayerForm::StopComponent() {
  if (!MediaPlayer1.IsOpen()) return;
  ContinuousPlay = false;
  EndRunningPlay();
  MediaPlayer1.Stop();
  UpdateButtons(pmStopped);
  RedrawVideoFrame();
}

void TPlayerForm::RedrawVideoFrame() {
  if (!Video || !MediaPlayer1.IsOpen()) return;
  const int mode = MediaPlayer1.Mode();
  if (mode == pmPlaying || mode == pmSeeking) return;
  try {
    // A device that was only opened has not decoded anything yet: pausing it does.
    if (mode != pmPaused) MediaPlayer1.Pause();
    std::int64_t p = MediaPlayer1.Position();
    if (p >= MediaPlayer1.Length()) {
      p = MediaPlayer1.RangeStart();
      MediaPlayer1.SetPosition(p);
    }
    // A seek while paused makes the decoder draw the frame there.
    MediaPlayer1.SetPosition(p <= 0 ? 1 : p - 1);
    MediaPlayer1.SetPosition(std::max<std::int64_t>(0, p));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show video image", &e);
  }
}

void TPlayerForm::SetTextBox(QWidget* box) {
  auto* v = static_cast<QVBoxLayout*>(layout());
  if (textBox_ && textBox_ != box) {
    v->removeWidget(textBox_);
    disconnect(textBox_, nullptr, this, nullptr);
  }
  textBox_ = box;
  if (box) {
    box->setParent(this);
    v->insertWidget(0, box, 1);
    box->show();
    // A box that dies here gives the caption back.
    connect(box, &QObject::destroyed, this, [this] { Caption->setVisible(!Video); });
  }
  Caption->setVisible(!Video && !box);
}

bool TPlayerForm::event(QEvent* e) {
  if (e->type() == TPostedMessageEvent::TypeOf(WM_ELWIND_PLAYERREFRESH)) {
    UpdateButtons(MediaPlayer1.Mode());
    return true;
  }
  return TMediaPanel::event(e);
}

void TPlayerForm::showEvent(QShowEvent* e) {
  TMediaPanel::showEvent(e);
  RedrawVideoFrame();
}

void TPlayerForm::ButtonClick(int bit) {
  switch (bit) {
    case pbPlay: PlayComponent(false); break;
    case pbPause: PauseComponent(); break;
    case pbStop: StopComponent(); break;
    case pbNext: MediaPlayer1.SetPosition(MediaPlayer1.RangeEnd() > 0 ? MediaPlayer1.RangeEnd() : MediaPlayer1.Length()); break;
    case pbPrev: MediaPlayer1.SetPosition(MediaPlayer1.RangeStart()); break;
    case pbStep: MediaPlayer1.StepFrames(Step); break;
    case pbBack: MediaPlayer1.StepFrames(-Step); break;
    default: break;
  }
}

void TPlayerForm::Timer1Timer() {
  if (!MediaPlayer1.IsOpen()) return;
  SyncingTrackBar = true;
  TrackBar->setValue(int(MediaPlayer1.Position()));
  SyncingTrackBar = false;
}

void TPlayerForm::PlayerNotify() {
  // The buttons follow once this notification has been handled.
  if (OnPlayerNotify)
    OnPlayerNotify();
  else
    PostPrivateMessage(this, WM_ELWIND_PLAYERREFRESH);
  const int mode = MediaPlayer1.Mode();
  if (!finishedSent_ && (mode == pmStopped || mode == pmNotReady) && ContinuousPlay && MediaPlayer1.IsOpen()) {
    // Looping: back to the range's start and on.
    ApplyPlayerExtract();
    MediaPlayer1.SetPosition(MediaPlayer1.RangeStart());
    MediaPlayer1.Play();
    ++Loops;
    if (std::function<void()> handler = OnLooped) handler();
    return;
  }
  if (!finishedSent_ && (mode == pmStopped || mode == pmNotReady)) {
    finishedSent_ = true;
    // A handler may replace itself: it runs from a copy that outlives the assignment.
    if (std::function<void()> handler = OnFinished) handler();
  }
}

void TPlayerForm::resizeEvent(QResizeEvent* e) {
  TMediaPanel::resizeEvent(e);
  if (RecorderPanel) ArrangeRecorder();
}

void TPlayerForm::ArrangeRecorder() {
  if (!RecorderPanel) return;
  OPlay->hide();
  UCancel->hide();
  if (Panel != ppRecorder) {
    RecorderPanel->hide();
    return;
  }
  const TRecorderLayout r = ArrangeRecorderLayout(width(), height(), RecorderPanel->width());
  int left = r.margin;
  for (QToolButton* b : {OPlay, UPlay, URecord, UCancel}) {
    const bool shown = (b == OPlay && r.original) || (b == UCancel && r.cancel) || b == UPlay || b == URecord;
    if (!shown) continue;
    b->setGeometry(left, 0, r.width, r.height);
    b->show();
    left += r.width;
  }
  RecorderPanel->setFixedHeight(r.height + 1);
  RecorderPanel->show();
}

void TPlayerForm::URecordClick(bool down) {
  if (CurrentAccessLevel() == alReadOnly) {
    QSignalBlocker block(URecord);
    URecord->setChecked(false);
    return;
  }
  try {
    if (down) {
      if (UserSound().IsOpen()) UserSound().Close();
      // The recorder writes around the file layer: after a refused write nothing is started or created.
      if (WriteGateRefuses(RecordingFile)) {
        const int err = errno;
        QSignalBlocker block(URecord);
        URecord->setChecked(false);
        ShowError("Cannot record to " + RecordingFile + ": " + FileErrorText(err));
        return;
      }
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(RecordingFile).parent_path(), ec);
      if (!Recorder()) Recorder() = std::make_unique<TVoiceRecorder>();
      if (!Recorder()->Start(RecordingFile)) {
        ShowError(Recorder()->ErrorText());
        QSignalBlocker block(URecord);
        URecord->setChecked(false);
      }
    } else {
      StopRecording();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error recording user sound", &e);
  }
}

void TPlayerForm::StopRecording() {
  if (Recorder()) Recorder()->Stop();
  QSignalBlocker block(URecord);
  URecord->setChecked(false);
  // A recording the recorder could not write to its end is torn: it goes, and there is nothing to play.
  if (Recorder() && !Recorder()->ErrorText().empty() && !RecordingFile.empty()) {
    const std::string why = Recorder()->ErrorText();
    std::error_code ec;
    const TWriteGateBypass takeBack;
    RemovePath(RecordingFile, ec);
    ShowError("Error recording user sound\r\n" + why);
    return;
  }
  // There is a recording to play now.
  UPlay->setCursor(ScreenCursor(crSound));
}

void TPlayerForm::UPlayClick() {
  if (Recorder() && Recorder()->Recording()) StopRecording();
  std::error_code ec;
  if (RecordingFile.empty() || !std::filesystem::exists(RecordingFile, ec)) return;
  if (OnBeforePlay) OnBeforePlay();
  if (OpenMediaPlayer(UserSound(), RecordingFile, true)) UserSound().Play();
}

void TPlayerForm::UCancelClick() {
  if (Recorder() && Recorder()->Recording()) StopRecording();
  if (UserSound().IsOpen()) UserSound().Close();
  if (RecordingFile.empty()) return;
  std::error_code ec;
  std::filesystem::remove(RecordingFile, ec);
  if (std::filesystem::exists(RecordingFile, ec)) {
    ShowError("Cannot delete recorded file:\r\n" + RecordingFile);
    return;
  }
  // The temp folder goes when it is empty.
  std::filesystem::remove(std::filesystem::path(RecordingFile).parent_path(), ec);
}

void TPlayerForm::TrackBarChange(int value) {
  if (!SyncingTrackBar && MediaPlayer1.IsOpen()) MediaPlayer1.SetPosition(value);
}

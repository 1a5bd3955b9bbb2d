#pragma once
// The player pane of a Sound or Video component: the caption (sounds) or the picture (videos) above one
// of three panels: our own button bar, a slider with play, pause and stop, or a recorder with which
// the user records his own voice and compares it with the component's sound.
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "element_window/ui/component_controls.h"
#include "platform/media_device.h"

class QSlider;
class TPlayerForm;
class QLabel;
class QToolButton;
class QVideoWidget;

// The program's one way to open a player on a file (closing it first when asked): the other players on
// the same file are closed before, so that two players never hold one file: the element window's and
// the template editor's, the user-sound player, the main window's player and the player of the sound
// or video registry window in front. "Cannot open player device" on failure.
bool OpenMediaPlayer(TMediaDevice& player, const std::string& file, bool closeFirst);
// The same, but the player only begins to open and loads the file in the background (see
// TMediaDevice::BeginOpen).
bool BeginOpenMediaPlayer(TMediaDevice& player, const std::string& file);
// The main window's player for general sounds (null while there is none).
extern TMediaDevice* MainWindowPlayer;

// Posted to a pane: it shows its player's state again.
inline constexpr int WM_ELWIND_PLAYERREFRESH = 41;

class TPlayerForm : public TMediaPanel {
  Q_OBJECT
 public:
  TPlayerForm(QWidget* parent, bool video);
  ~TPlayerForm() override;

  TMediaDevice MediaPlayer1;
  QVideoWidget* Video = nullptr;
  QWidget* ButtonsPanel = nullptr;
  QToolButton* Buttons[9] = {};  // by the button bits (play .. eject)
  // The button bar's caption, shown when the component's file was not found.
  QLabel* FileNotFound = nullptr;
  QWidget* SliderPanel = nullptr;
  QToolButton *SliderPause = nullptr, *SliderStop = nullptr, *SliderPlay = nullptr;
  QSlider* TrackBar = nullptr;
  QWidget* RecorderPanel = nullptr;
  QToolButton *OPlay = nullptr, *UPlay = nullptr, *URecord = nullptr, *UCancel = nullptr;
  QTimer Timer1;
  bool SyncingTrackBar = false;
  std::uint8_t Panel = 0;
  std::uint8_t Continuous = 0;
  // The component's stored range (ms); 0 and 0 the whole file.
  std::int32_t StartPosition = 0, EndPosition = 0;
  // Frames per press of the step buttons (videos).
  int Step = 1;
  // The user's recording for the shown element.
  std::string RecordingFile;
  // The range was cut to the media's length: the window stores it.
  std::function<void(std::int32_t start, std::int32_t end)> OnRangeCut;
  // Playing the user's recording closes the window's players.
  std::function<void()> OnBeforePlay;
  // The window prepares a play (PreparePlayer, which runs PrepareToPlay): false stops it.
  std::function<bool(bool rewind)> OnPrepare;
  // Every notification of this pane's player (the window refreshes all its panes); without it the pane
  // refreshes itself.
  std::function<void()> OnPlayerNotify;
  // The play ended (the autoplay sequence goes on).
  std::function<void()> OnFinished;
  // A continuous play came to its end and starts again.
  std::function<void()> OnLooped;
  // A running play was stopped or its player closed, or a play could not start: its end will not come.
  std::function<void()> OnStopped;

  int ComponentNo() const;
  void SetPanel(std::uint8_t kind);
  void UpdateButtons(int mode);
  void SetSliderRange();
  // Opens the device on the media file (when not open) and applies the stored range.
  bool OpenPlayer();
  // Begins opening the device on the media file (when not open or opening) and returns at once; the
  // stored range is applied once the media has loaded. Showing an element stays quick this way.
  void BeginOpenPlayer();
  void ClosePlayer();
  void ApplyPlayerExtract();
  // The device opened when it is not, the range applied (from its start when rewind), the slider's
  // range set; false when the device does not open.
  bool PrepareToPlay(bool rewind);
  // The text box shown in place of the caption (the editor's memo while the sound is edited); null: the
  // caption again.
  void SetTextBox(QWidget* box);
  // Plays the component, from the range's start when rewind.
  void PlayComponent(bool rewind);
  void PauseComponent();
  void StopComponent();
  // The user moved the slider: the media follows unless the slider is only being synced to it.
  void TrackBarChange(int value);
  void ArrangeRecorder();
  // A video that is not playing shows the frame at its position again (a position at the end goes
  // back to the range's start).
  void RedrawVideoFrame();
  void URecordClick(bool down);
  void StopRecording();
  void UPlayClick();
  void UCancelClick();
  // The device that records and plays the user's voice (one for the program).
  static TMediaDevice& UserSound();
  // True while the player playing now loops: taken from its pane's Continuous when it starts, cleared
  // when any player stops.
  static bool ContinuousPlay;
  // How often this pane started over by looping.
  int Loops = 0;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  bool event(QEvent* e) override;

 private:
  void ButtonClick(int bit);
  void Timer1Timer();
  void PlayerNotify();
  // The device has opened: the range, the slider, the buttons and a video's picture follow.
  void PlayerOpened();
  // A play running (or paused) is stopped: the continuous-play flag goes and OnStopped hears of it.
  void EndRunningPlay();
  bool finishedSent_ = true;
  QPointer<QWidget> textBox_;
};

#include "platform/media_device.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <algorithm>
#include <cmath>

struct TMediaDevice::Impl {
  QMediaPlayer player;
  QAudioOutput output;
  std::string file;
  bool open = false;
  std::int64_t start = 0, end = 0;
  int lastMode = 0;
  int format = mtfMilliseconds;
};

TMediaDevice::TMediaDevice() : d_(std::make_unique<Impl>()) {
  d_->player.setAudioOutput(&d_->output);
  auto notify = [this] {
    const int mode = Mode();
    if (mode != d_->lastMode) {
      d_->lastMode = mode;
      if (OnNotify) OnNotify();
    }
  };
  QObject::connect(&d_->player, &QMediaPlayer::playbackStateChanged, &d_->player, notify);
  QObject::connect(&d_->player, &QMediaPlayer::positionChanged, &d_->player, [this](qint64 pos) {
    // The range ends here: the player pauses at its end, which counts as stopped.
    if (d_->end > 0 && pos >= d_->end && d_->player.playbackState() == QMediaPlayer::PlayingState) {
      d_->player.pause();
      d_->player.setPosition(d_->end);
    }
  });
  QObject::connect(&d_->player, &QMediaPlayer::mediaStatusChanged, &d_->player, notify);
}

TMediaDevice::~TMediaDevice() {
  OnNotify = nullptr;
  d_->player.stop();
}

bool TMediaDevice::Open(const std::string& file) {
  Close();
  if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) return false;
  d_->file = file;
  d_->player.setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  while (clock.elapsed() < 2000) {
    const auto s = d_->player.mediaStatus();
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::BufferedMedia ||
        d_->player.error() != QMediaPlayer::NoError)
      break;
    loop.processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
  d_->open = d_->player.mediaStatus() != QMediaPlayer::InvalidMedia && d_->player.error() == QMediaPlayer::NoError;
  if (!d_->open) {
    d_->player.setSource(QUrl());
    return false;
  }
  // A video shown somewhere decodes its first frame, which tells the frame rate and shows the picture.
  if (d_->player.hasVideo() && d_->player.videoSink()) {
    d_->player.pause();
    while (clock.elapsed() < 3000 && !d_->player.videoSink()->videoFrame().isValid())
      loop.processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
  return d_->open;
}

void TMediaDevice::Close() {
  d_->player.stop();
  d_->player.setSource(QUrl());
  d_->open = false;
  d_->start = d_->end = 0;
  d_->file.clear();
}

bool TMediaDevice::IsOpen() const { return d_->open; }
const std::string& TMediaDevice::FileName() const { return d_->file; }
void TMediaDevice::SetMuted(bool muted) { d_->output.setMuted(muted); }

void TMediaDevice::Play() {
  if (!d_->open) return;
  if (d_->end > 0 && d_->player.position() >= d_->end) d_->player.setPosition(d_->start);
  d_->player.play();
}
void TMediaDevice::Pause() { d_->player.pause(); }
void TMediaDevice::Stop() {
  d_->player.pause();
  d_->player.setPosition(d_->start);
  d_->lastMode = -1;
  if (OnNotify) OnNotify();
}

int TMediaDevice::Mode() const {
  if (!d_->open) return 0;
  switch (d_->player.playbackState()) {
    case QMediaPlayer::PlayingState:
      return d_->player.mediaStatus() == QMediaPlayer::StalledMedia ? 4 : 2;
    case QMediaPlayer::PausedState:
      return d_->player.position() == d_->start || (d_->end > 0 && d_->player.position() >= d_->end) ? 1 : 5;
    default:
      return 1;
  }
}

void TMediaDevice::SetTimeFormat(int format) { d_->format = format; }
int TMediaDevice::TimeFormat() const { return d_->format; }

std::int64_t TMediaDevice::ToMilliseconds(std::int64_t units) const {
  return d_->format == mtfFrames ? std::int64_t(std::nearbyint(double(units) * 1000.0 / FrameRate())) : units;
}

std::int64_t TMediaDevice::FromMilliseconds(std::int64_t ms) const {
  return d_->format == mtfFrames ? std::int64_t(std::nearbyint(double(ms) * FrameRate() / 1000.0)) : ms;
}

std::int64_t TMediaDevice::Position() const { return FromMilliseconds(d_->player.position()); }
void TMediaDevice::SetPosition(std::int64_t position) {
  d_->player.setPosition(std::max<std::int64_t>(0, ToMilliseconds(position)));
}
std::int64_t TMediaDevice::Length() const { return FromMilliseconds(d_->player.duration()); }
std::int64_t TMediaDevice::LengthMilliseconds() const { return d_->player.duration(); }

double TMediaDevice::FrameRate() const {
  double fps = d_->player.metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
  // The stream's own metadata, when the container's does not say.
  const auto tracks = d_->player.videoTracks();
  for (int i = 0; fps <= 0 && i < tracks.size(); ++i) {
    if (i == d_->player.activeVideoTrack() || tracks.size() == 1)
      fps = tracks[i].value(QMediaMetaData::VideoFrameRate).toDouble();
  }
  // Or the decoded frames' own rate.
  if (fps <= 0 && d_->player.videoSink()) fps = d_->player.videoSink()->videoFrame().surfaceFormat().frameRate();
  return fps > 0 ? fps : 25;
}

void TMediaDevice::StepFrames(int frames) {
  d_->player.setPosition(
      std::max<std::int64_t>(0, d_->player.position() + std::int64_t(std::nearbyint(frames * 1000.0 / FrameRate()))));
}

void TMediaDevice::SetRange(std::int64_t start, std::int64_t end) {
  d_->start = std::max<std::int64_t>(0, ToMilliseconds(start));
  d_->end = std::max<std::int64_t>(0, ToMilliseconds(end));
  if (d_->open) d_->player.setPosition(d_->start);
}
std::int64_t TMediaDevice::RangeStart() const { return FromMilliseconds(d_->start); }
std::int64_t TMediaDevice::RangeEnd() const { return FromMilliseconds(d_->end); }
std::string TMediaDevice::ErrorText() const { return d_->player.errorString().toStdString(); }
QObject* TMediaDevice::Player() const { return &d_->player; }

struct TVoiceRecorder::Impl {
  QMediaCaptureSession session;
  std::unique_ptr<QAudioInput> input;
  QMediaRecorder recorder;
  std::string error;
};

TVoiceRecorder::TVoiceRecorder() : d_(std::make_unique<Impl>()) { d_->session.setRecorder(&d_->recorder); }
TVoiceRecorder::~TVoiceRecorder() { Stop(); }

bool TVoiceRecorder::Start(const std::string& file) {
  d_->error.clear();
  if (QMediaDevices::audioInputs().isEmpty()) {
    d_->error = "No sound input to record from";
    return false;
  }
  d_->input = std::make_unique<QAudioInput>();
  d_->session.setAudioInput(d_->input.get());
  QMediaFormat format(QMediaFormat::Wave);
  d_->recorder.setMediaFormat(format);
  d_->recorder.setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(file)));
  d_->recorder.record();
  if (d_->recorder.error() != QMediaRecorder::NoError) {
    d_->error = d_->recorder.errorString().toStdString();
    return false;
  }
  return true;
}

void TVoiceRecorder::Stop() {
  if (d_->recorder.recorderState() != QMediaRecorder::StoppedState) d_->recorder.stop();
}
bool TVoiceRecorder::Recording() const { return d_->recorder.recorderState() == QMediaRecorder::RecordingState; }
std::string TVoiceRecorder::ErrorText() const { return d_->error; }

#include "platform/media_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Before Qt's headers: their keyword macros would rename GLib's identifiers.
#include <glib-object.h>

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
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace {
// Qt's GStreamer player links the output of a new stream into its pipeline on the decoder's streaming
// thread, while the call that set the source is still seeking that pipeline on this one: when the two
// meet, each waits for a lock the other holds and the program hangs for good. A stream that appears
// while a source is being set is held back until the call has returned (then no output is in the
// pipeline for the seek to go through).
class TSourceGate {
 public:
  static TSourceGate& Instance() {
    static TSourceGate* gate = new TSourceGate;  // streaming threads may still ask it at exit
    return *gate;
  }
  void Close() {
    InstallHook();
    std::lock_guard lock(mutex_);
    closed_ = true;
    owner_ = std::this_thread::get_id();
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      closed_ = false;
    }
    opened_.notify_all();
  }

 private:
  void WaitWhileClosed() {
    std::unique_lock lock(mutex_);
    if (!closed_ || owner_ == std::this_thread::get_id()) return;
    // Bounded: a stream held too long is better than a hang if something unforeseen waits for it.
    opened_.wait_for(lock, std::chrono::seconds(10), [this] { return !closed_; });
  }

  // The decoder the player listens to is a direct child of its pipeline.
  static gboolean PadAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    GObject* parent = nullptr;
    g_object_get(g_value_get_object(&values[0]), "parent", &parent, nullptr);
    if (!parent) return TRUE;
    const GType pipeline = g_type_from_name("GstPipeline");
    const bool decoder = pipeline && g_type_is_a(G_OBJECT_TYPE(parent), pipeline);
    g_object_unref(parent);
    if (decoder) Instance().WaitWhileClosed();
    return TRUE;  // stays installed
  }

  // GStreamer's types exist once the media backend has started (a player was made); another backend
  // has none and needs no gate.
  void InstallHook() {
    if (installed_) return;
    const GType element = g_type_from_name("GstElement");
    if (!element) return;
    const guint signal = g_signal_lookup("pad-added", element);
    if (!signal) return;
    g_signal_add_emission_hook(signal, 0, &TSourceGate::PadAdded, nullptr, nullptr);
    installed_ = true;
  }

  std::mutex mutex_;
  std::condition_variable opened_;
  bool closed_ = false;
  std::thread::id owner_;
  bool installed_ = false;  // set on the GUI thread only
};

}  // namespace

namespace {

// The text of a file's start folded to lower case (a-z only), after a byte order mark and blank space.
std::string FoldedStart(const char* bytes, std::size_t size) {
  std::string_view head(bytes, size);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
    head.remove_prefix(1);
  std::string folded(head);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return folded;
}

// A playlist, stream manifest or session description: a text that names other media (files, devices,
// addresses) for the backend to open in its place.
bool NamesOtherMedia(const std::string& folded) {
  const auto starts = [&folded](std::string_view text) { return folded.compare(0, text.size(), text) == 0; };
  for (std::string_view text : {"#extm3u", "#extinf", "#ext-x-", "[playlist]", "[reference]", "ffconcat version",
                                "v=0", "rtsptext"})
    if (starts(text)) return true;
  if (!starts("<")) return false;
  for (std::string_view tag : {"<mpd", "<smil", "<asx", "<playlist", "<?wpl", "<ref "})
    if (folded.find(tag) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string MediaSourceRefusal(const std::string& file) {
  // The backend's reading thread would wait for ever on a FIFO, or read a device without end.
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};  // the backend says why it cannot read it
  std::string refusal;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) refusal = "not a regular file";
  // Backends look past ID3 tags before they guess the format: so does this look.
  char head[4096];
  off_t at = 0;
  for (int tag = 0; refusal.empty() && tag < 4; ++tag) {
    const ssize_t got = ::pread(fd, head, sizeof head, at);
    if (got <= 0) break;
    const auto n = std::size_t(got);
    if (n >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
      const auto b = [&head](int i) { return off_t(static_cast<unsigned char>(head[i]) & 0x7F); };
      at += 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + ((head[5] & 0x10) ? 10 : 0);
      continue;
    }
    if (NamesOtherMedia(FoldedStart(head, n)))
      refusal = "a playlist or stream description, which names other media to open in its place";
    break;
  }
  ::close(fd);
  return refusal;
}

bool SetMediaSource(QObject& player, const std::string& file) {
  auto* media = qobject_cast<QMediaPlayer*>(&player);
  if (!media) return false;
  // A media file is read only itself: nothing a playlist in its place names is opened.
  const bool plain = !file.empty() && MediaSourceRefusal(file).empty();
  TSourceGate& gate = TSourceGate::Instance();
  gate.Close();
  media->setSource(plain ? QUrl::fromLocalFile(QString::fromStdString(file)) : QUrl());
  gate.Open();
  return plain;
}

struct TMediaDevice::Impl {
  QMediaPlayer player;
  QAudioOutput output;
  std::string file;
  bool open = false;
  bool loading = false;  // the source is set, the media not loaded yet
  bool waiting = false;  // Open waits for the load: it finishes the opening itself
  QTimer loadBound;      // a load that has not ended by then counts as ended (as Open's wait does)
  bool boundPassed = false;
  std::int64_t start = 0, end = 0;
  int lastMode = 0;
  int format = mtfMilliseconds;
  bool starting = false;  // inside play(): the media's status changes before the playing state does
};

TMediaDevice::TMediaDevice() : d_(std::make_unique<Impl>()) {
  d_->player.setAudioOutput(&d_->output);
  // The end of a load, looked at once the call that changed the player has returned (the source may be
  // set again meanwhile: the player's state then, not the signal's, tells). The media has loaded when the
  // player says so or its length is known; some outputs never say so, and a load still going on when the
  // bound passes counts as ended, as Open's wait does.
  auto loaded = [this] {
    if (!d_->loading) return;
    const auto s = d_->player.mediaStatus();
    if (s == QMediaPlayer::InvalidMedia || d_->player.error() != QMediaPlayer::NoError) {
      d_->loadBound.stop();
      d_->loading = false;
      d_->file.clear();
      return;
    }
    if (s != QMediaPlayer::LoadedMedia && s != QMediaPlayer::BufferedMedia && d_->player.duration() <= 0 &&
        !d_->boundPassed)
      return;
    d_->loadBound.stop();
    d_->loading = false;
    d_->open = true;
    if (!d_->waiting && OnOpened) OnOpened();
  };
  d_->loadBound.setSingleShot(true);
  d_->loadBound.setInterval(2000);
  QObject::connect(&d_->loadBound, &QTimer::timeout, &d_->player, [this, loaded] {
    d_->boundPassed = true;
    loaded();
  });
  QObject::connect(&d_->player, &QMediaPlayer::mediaStatusChanged, &d_->player, loaded, Qt::QueuedConnection);
  QObject::connect(&d_->player, &QMediaPlayer::durationChanged, &d_->player, loaded, Qt::QueuedConnection);
  QObject::connect(&d_->player, &QMediaPlayer::errorOccurred, &d_->player, loaded, Qt::QueuedConnection);
  auto notify = [this] {
    if (d_->starting) return;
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
  OnOpened = nullptr;
  d_->player.stop();
}

bool TMediaDevice::BeginOpen(const std::string& file) {
  Close();
  if (file.empty()) return false;
  // Set before the source: a load that ends at once is still heard.
  d_->loading = true;
  if (!SetMediaSource(d_->player, file)) {
    d_->loading = false;
    return false;
  }
  d_->file = file;
  d_->boundPassed = false;
  d_->loadBound.start();
  return true;
}

bool TMediaDevice::Open(const std::string& file) {
  if (!(d_->loading && d_->file == file) && !BeginOpen(file)) return false;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  d_->waiting = true;
  while (clock.elapsed() < 2000) {
    const auto s = d_->player.mediaStatus();
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::BufferedMedia ||
        d_->player.error() != QMediaPlayer::NoError || !d_->loading)
      break;
    loop.processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
  d_->waiting = false;
  d_->loading = false;
  d_->loadBound.stop();
  d_->open = d_->player.mediaStatus() != QMediaPlayer::InvalidMedia && d_->player.error() == QMediaPlayer::NoError;
  d_->file = file;
  if (!d_->open) {
    SetMediaSource(d_->player, "");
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
  d_->loading = false;
  d_->loadBound.stop();
  SetMediaSource(d_->player, "");
  d_->open = false;
  d_->start = d_->end = 0;
  d_->file.clear();
}

bool TMediaDevice::IsOpen() const { return d_->open; }
bool TMediaDevice::Loading() const { return d_->loading; }
const std::string& TMediaDevice::FileName() const { return d_->file; }
void TMediaDevice::SetMuted(bool muted) { d_->output.setMuted(muted); }

void TMediaDevice::Play() {
  if (!d_->open) return;
  if (d_->end > 0 && d_->player.position() >= d_->end) d_->player.setPosition(d_->start);
  // A fresh media reports itself buffered while still stopped, then playing: only the mode it ends in
  // is told, not a stop before the play.
  d_->starting = true;
  d_->player.play();
  d_->starting = false;
  if (Mode() != d_->lastMode) {
    d_->lastMode = Mode();
    if (OnNotify) OnNotify();
  }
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

bool TMediaDevice::VideoSize(int& width, int& height) const {
  if (!d_->open || !d_->player.hasVideo()) return false;
  QSize size = d_->player.metaData().value(QMediaMetaData::Resolution).toSize();
  const auto tracks = d_->player.videoTracks();
  for (int i = 0; size.isEmpty() && i < tracks.size(); ++i) {
    if (i == d_->player.activeVideoTrack() || tracks.size() == 1)
      size = tracks[i].value(QMediaMetaData::Resolution).toSize();
  }
  if (size.isEmpty() && d_->player.videoSink()) size = d_->player.videoSink()->videoFrame().size();
  if (size.isEmpty()) return false;
  width = size.width();
  height = size.height();
  return true;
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

TVoiceRecorder::TVoiceRecorder() : d_(std::make_unique<Impl>()) {
  d_->session.setRecorder(&d_->recorder);
  // A write the system refused while recording (a full disk) ends the recording: kept for Stop's caller.
  QObject::connect(&d_->recorder, &QMediaRecorder::errorOccurred, &d_->recorder,
                   [d = d_.get()](QMediaRecorder::Error, const QString& text) { d->error = text.toStdString(); });
}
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

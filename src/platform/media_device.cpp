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
#include <cstdint>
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

// Text in UTF-16 or UTF-32 without a byte order mark: most of its first units hold their one ASCII
// byte in the same place and zeros around it. Gives the unit's width (1 when no such pattern).
int WideTextWidth(std::string_view h, bool& big) {
  const auto pattern = [&h](std::size_t unit, std::size_t nonzero) {
    const std::size_t units = std::min<std::size_t>(h.size() / unit, 64);
    std::size_t fit = 0;
    for (std::size_t u = 0; u < units; ++u) {
      bool ok = true;
      for (std::size_t b = 0; b < unit; ++b) ok = ok && ((h[u * unit + b] != '\0') == (b == nonzero));
      fit += ok;
    }
    return units >= 2 && fit * 10 >= units * 9;
  };
  for (const std::size_t unit : {4u, 2u})
    if (pattern(unit, 0) || pattern(unit, unit - 1)) {
      big = pattern(unit, unit - 1);
      return int(unit);
    }
  big = false;
  return 1;
}

// A sound or video file's own binary signature: the backends take such a file for what it is, whatever
// text follows (tags and comments may hold any words).
bool IsKnownMediaHead(std::string_view h) {
  const auto at = [&h](std::size_t i, std::string_view magic) { return h.size() >= i + magic.size() && h.substr(i, magic.size()) == magic; };
  const auto byte = [&h](std::size_t i) { return i < h.size() ? static_cast<unsigned char>(h[i]) : 0u; };
  if (at(0, "RIFF") || at(0, "RIFX") || at(0, "RF64"))
    for (std::string_view form : {"WAVE", "AVI ", "RMID", "CDXA"})
      if (at(8, form)) return true;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
  for (std::string_view magic : {std::string_view("OggS\0", 5), std::string_view("fLaC"), std::string_view("\x1A\x45\xDF\xA3"),
                                 std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11"), std::string_view("#!AMR"),
                                 std::string_view("MThd"), std::string_view("FLV\x01"), std::string_view(".snd"),
                                 std::string_view("wvpk"), std::string_view("MAC "), std::string_view("caff"),
                                 std::string_view("\0\0\x01\xBA", 4)})
    if (at(0, magic)) return true;
  if (at(4, "ftyp")) return true;  // MP4, M4A, QuickTime, 3GP
  // MPEG audio or ADTS frame: sync, then a version, layer, bit rate and sample rate that exist.
  if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0) {
    // FF FE is also the mark of UTF-16 and UTF-32 text.
    bool big = false;
    if (byte(1) == 0xFE && (WideTextWidth(h.substr(2), big) > 1 || (h.size() > 4 && byte(2) == 0 && byte(3) == 0 &&
                                                                       WideTextWidth(h.substr(4), big) > 1)))
      return false;
    if ((byte(1) & 0xF6) == 0xF0) return (byte(2) >> 2 & 0x0F) < 13;  // ADTS: a real sampling index
    return (byte(1) >> 3 & 3) != 1 && (byte(1) >> 1 & 3) != 0 && (byte(2) >> 4) != 15 && (byte(2) >> 2 & 3) != 3;
  }
  // MPEG transport stream: a sync byte every 188 bytes.
  return byte(0) == 0x47 && h.size() > 376 && byte(188) == 0x47 && byte(376) == 0x47;
}

// A file's head as text: UTF-16 and UTF-32 (by byte order mark, or by the pattern of their zero bytes)
// become single bytes, characters beyond ASCII a stand-in; letters fold to lower case.
std::string FoldedText(std::string_view h) {
  int width = 1;
  bool big = false;
  const auto at = [&h](std::string_view mark) { return h.substr(0, mark.size()) == mark; };
  if (at(std::string_view("\xFF\xFE\0\0", 4)) || at(std::string_view("\0\0\xFE\xFF", 4))) {
    width = 4;
    big = h[0] == '\0';
    h.remove_prefix(4);
  } else if (at("\xFF\xFE") || at("\xFE\xFF")) {
    width = 2;
    big = h[0] == '\xFE';
    h.remove_prefix(2);
  } else if (at("\xEF\xBB\xBF")) {
    h.remove_prefix(3);
  } else {
    width = WideTextWidth(h, big);
  }
  std::string text;
  text.reserve(h.size() / std::size_t(width));
  for (std::size_t i = 0; i + std::size_t(width) <= h.size(); i += std::size_t(width)) {
    std::uint32_t c = 0;
    for (int b = 0; b < width; ++b)
      c |= std::uint32_t(static_cast<unsigned char>(h[i + std::size_t(big ? width - 1 - b : b)])) << (8 * b);
    if (width > 1 && c > 0x7F) c = 0x80;
    if (c >= 'A' && c <= 'Z') c += 32;
    text.push_back(char(c));
  }
  return text;
}

// What the backends' own probes find even behind a sound's signature: a stream manifest as the first
// element of the first 4 KB (its probe skips any bytes before a tag), and a manifest tag or a session
// description's address line in the text before the first zero byte.
bool ManifestPastMagic(std::string_view h) {
  std::string text(h.substr(0, std::min(h.find('\0'), h.size())));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (text.find("<mpd") != std::string::npos || text.find("urn:mpeg:dash:schema:mpd") != std::string::npos ||
      text.compare(0, 7, "c=in ip") == 0)
    return true;
  for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
    const std::size_t from = i + 1 + (text.compare(i + 1, 1, "\r") == 0);
    if (text.compare(from, 7, "c=in ip") == 0) return true;
  }
  const std::string_view first = h.substr(0, 4096);
  for (std::size_t i = first.find('<'); i != std::string_view::npos; i = first.find('<', i + 1)) {
    const char c = i + 1 < first.size() ? first[i + 1] : '\0';
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
    std::string tag(h.substr(i + 1, 21));
    for (char& t : tag)
      if (t >= 'A' && t <= 'Z') t = char(t + 32);
    for (std::string_view name : {"mpd", "smoothstreamingmedia", "smil", "asx", "playlist"})
      if (tag.compare(0, name.size(), name) == 0) return true;
    break;  // only the first element counts
  }
  return false;
}

// One line that names a resource: an address with a scheme ("file:/", "http://") or an absolute path.
bool IsResourceLine(std::string_view line) {
  if (line.front() == '/') return true;
  std::size_t i = 0;
  while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') || (i > 0 && ((line[i] >= '0' && line[i] <= '9') ||
                                                                              line[i] == '+' || line[i] == '-' || line[i] == '.'))))
    ++i;
  return i > 0 && line.substr(i, 2) == ":/";
}

// A playlist, stream manifest, session description or list of addresses: a text that names other media
// (files, devices, addresses) for the backend to open in its place. The backends find these past leading
// junk and comments, so the whole head is searched.
bool NamesOtherMedia(const std::string& text, bool whole) {
  for (std::string_view marker : {"#extm3u", "#extinf", "#ext-x-", "[playlist]", "[reference]", "ffconcat version",
                                  "rtsptext", "<mpd", "<smoothstreamingmedia", "<smil", "<asx", "<playlist", "<?wpl",
                                  "<ref ", "file \"", "urn:mpeg:dash:schema:mpd"})
    if (text.find(marker) != std::string::npos) return true;
  // Line by line: a session description's lines, or a list whose every line names a resource. A line cut
  // off by the end of the head is not judged.
  std::string_view rest(text);
  if (!whole) rest = rest.substr(0, rest.rfind('\n') == std::string_view::npos ? 0 : rest.rfind('\n'));
  bool resources = false, others = false;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 7) == "c=in ip" || line.substr(0, 3) == "v=0") return true;
    if (line.empty() || line.front() == '#') continue;
    (IsResourceLine(line) ? resources : others) = true;
  }
  return resources && !others;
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
  // Backends look past ID3 tags before they guess the format: so does this look. The head read is
  // bounded: a file's first bytes decide how the backends take it.
  static constexpr std::size_t kHead = 16384;
  std::string head(kHead, '\0');
  off_t at = 0;
  for (int tag = 0; refusal.empty() && tag < 4; ++tag) {
    const ssize_t got = ::pread(fd, head.data(), kHead, at);
    if (got <= 0) break;
    const auto n = std::size_t(got);
    if (n >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
      const auto b = [&head](int i) { return off_t(static_cast<unsigned char>(head[std::size_t(i)]) & 0x7F); };
      at += 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + ((head[5] & 0x10) ? 10 : 0);
      continue;
    }
    const std::string_view bytes(head.data(), n);
    if (IsKnownMediaHead(bytes) ? ManifestPastMagic(bytes) : NamesOtherMedia(FoldedText(bytes), at + got >= st.st_size))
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

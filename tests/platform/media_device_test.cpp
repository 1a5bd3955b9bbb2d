// The media device on the real player.
#include <glib-object.h>

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QMediaPlayer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media_device.h"
#include "support/fifo_watch.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

namespace {
using namespace std::chrono_literals;

// What the GUI thread's seek and the streaming threads did while the test watched.
struct TWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  std::thread::id gui;
  const QMediaPlayer* player = nullptr;
  bool guiSeeking = false;       // the GUI thread is in a seek
  bool seekHeld = false;         // its first seek waited for the streams
  bool outputAdded = false;      // a streaming thread put an output into a pipeline
  bool addedDuringSeek = false;  // ... while the GUI thread was seeking
};

TWatch& Watch() {
  static TWatch watch;
  return watch;
}

// A streaming thread puts a stream's output into a pipeline.
gboolean ElementAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  TWatch& w = Watch();
  std::lock_guard lock(w.mutex);
  if (!w.armed || std::this_thread::get_id() == w.gui || count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  const GType pipeline = g_type_from_name("GstPipeline");
  if (!g_type_is_a(G_OBJECT_TYPE(g_value_get_object(&values[0])), pipeline)) return TRUE;
  w.outputAdded = true;
  if (w.guiSeeking) w.addedDuringSeek = true;
  w.changed.notify_all();
  return TRUE;
}

// Ends the program when a call does not return: a hang fails the test instead of stopping the run.
class TWatchdog {
 public:
  explicit TWatchdog(const char* what) : thread_([this, what] {
      std::unique_lock lock(mutex_);
      if (!done_.wait_for(lock, 120s, [this] { return finished_; })) {
        std::fprintf(stderr, "%s: hung\n", what);
        std::_Exit(EXIT_FAILURE);
      }
    }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};
}  // namespace

// Every seek of the media backend comes here first. The seek that setting a source makes on the GUI thread
// (the player is loading) gives the streaming threads time to add their outputs before it goes on.
extern "C" int gst_element_seek(void* element, double rate, int format, int flags, int startType,
                                std::int64_t start, int stopType, std::int64_t stop) {
  using TSeek = int (*)(void*, double, int, int, int, std::int64_t, int, std::int64_t);
  static const TSeek seek = [] {
    void* library = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<TSeek>(dlsym(library, "gst_element_seek")) : nullptr;
  }();
  if (!seek) return 0;
  TWatch& w = Watch();
  bool watched = false;
  {
    std::unique_lock lock(w.mutex);
    if (w.armed && std::this_thread::get_id() == w.gui && w.player->mediaStatus() == QMediaPlayer::LoadingMedia) {
      watched = w.guiSeeking = true;
      // Bounded: when no output can come now, the seek goes on after a while.
      if (!w.seekHeld) w.changed.wait_for(lock, 2s, [&] { return w.outputAdded; });
      w.seekHeld = true;
    }
  }
  const int result = seek(element, rate, format, flags, startType, start, stopType, stop);
  if (watched) {
    std::lock_guard lock(w.mutex);
    w.guiSeeking = false;
  }
  return result;
}

// Qt's GStreamer player links a new stream's output into its pipeline on the streaming thread: when that
// meets the seek that setting the source makes on the GUI thread, each can wait for a lock the other holds,
// for good. No output comes into the pipeline while the source is being set.
TEST(MediaDeviceTest, NoStreamIsLinkedWhileASourceIsBeingSet) {
  TempDir dir;
  const std::string wav = dir.File("tone.wav");
  WriteToneWav(wav, 600, 8000, 40, 300);
  TMediaDevice device;  // the media backend starts here
  device.SetMuted(true);
  const GType bin = g_type_from_name("GstBin");
  ASSERT_NE(bin, GType(0)) << "the media backend is GStreamer's";
  const guint added = g_signal_lookup("element-added", bin);
  const gulong hook = g_signal_add_emission_hook(added, 0, ElementAdded, nullptr, nullptr);
  TWatch& w = Watch();
  {
    std::lock_guard lock(w.mutex);
    w.armed = true;
    w.gui = std::this_thread::get_id();
    w.player = static_cast<const QMediaPlayer*>(device.Player());
  }
  bool opened = false;
  {
    TWatchdog watchdog("opening a sound");
    opened = device.Open(wav);
  }
  g_signal_remove_emission_hook(added, hook);
  {
    std::lock_guard lock(w.mutex);
    w.armed = false;
    EXPECT_TRUE(w.outputAdded) << "the sound's output came into the pipeline";
    EXPECT_FALSE(w.addedDuringSeek) << "while the source was being set";
  }
  EXPECT_TRUE(opened) << device.ErrorText();
  EXPECT_NEAR(double(device.LengthMilliseconds()), 600, 50);
  device.Close();
}

// A FIFO or a device given as a sound is never handed to the media backend, whose reading thread
// would wait on it for ever or read without end.
TEST(MediaDeviceTest, WhatIsNoRegularFileIsNoSource) {
  TempDir dir;
  const std::string fifo = dir.File("sound.wav");
  ASSERT_TRUE(MakeFifo(fifo));
  TFifoWatch watch({fifo});
  QMediaPlayer player;
  for (const std::string& file : {fifo, std::string("/dev/zero"), dir.path().string()}) {
    EXPECT_FALSE(SetMediaSource(player, file)) << file;
    EXPECT_TRUE(player.source().isEmpty()) << file;
    TMediaDevice device;
    device.SetMuted(true);
    EXPECT_FALSE(device.Open(file)) << file;
  }
  const std::string wav = dir.File("tone.wav");
  WriteToneWav(wav, 200, 8000, 40, 300);
  EXPECT_TRUE(SetMediaSource(player, wav));
  EXPECT_EQ(player.source(), QUrl::fromLocalFile(QString::fromStdString(wav)));
  SetMediaSource(player, "");
  EXPECT_FALSE(watch.Released());
}

// The text in UTF-16 or UTF-32 (one byte order) behind the given mark.
static std::string WideMediaText(const std::string& mark, int width, bool big, const std::string& text) {
  std::string out = mark;
  for (char c : text)
    for (int b = 0; b < width; ++b) out.push_back((big ? b == width - 1 : b == 0) ? c : '\0');
  return out;
}

// A file that names other media in its place (a playlist, a stream manifest, a session description) is
// never handed to the media backend, whatever its own name says: some backends open every file it names,
// outside ones and FIFOs among them. Real sound passes, an ID3 tag hides neither, and only the first bytes
// are read.
TEST(MediaDeviceTest, APlaylistOrManifestIsNoSource) {
  TempDir dir;
  const std::string fifo = dir.File("outside.ts");
  ASSERT_TRUE(MakeFifo(fifo));
  TFifoWatch watch({fifo});
  const std::string url = "file://" + fifo;
  // An ID3 tag of 20 bytes (its size in 7-bit bytes) before the text.
  const std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + std::string(20, '\0');
  const std::string cases[] = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url + "\n#EXTINF:1.0,\n" + fifo + "\n#EXT-X-ENDLIST\n",
      "#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n",
      "\xEF\xBB\xBF  \r\n#extinf:1,x\n" + fifo + "\n",
      "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"><Period><AdaptationSet>"
      "<Representation id=\"a\"><BaseURL>" + url + "</BaseURL></Representation></AdaptationSet></Period></MPD>",
      "<ASX version=\"3.0\"><Entry><Ref href=\"" + url + "\"/></Entry></ASX>",
      "<smil><body><audio src=\"" + url + "\"/></body></smil>",
      "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"" + fifo + "\"/></seq></body></smil>",
      "<?xml version=\"1.0\"?><playlist version=\"1\"><trackList><track><location>" + url +
          "</location></track></trackList></playlist>",
      "[playlist]\nFile1=" + fifo + "\nNumberOfEntries=1\n",
      "[Reference]\r\nRef1=" + url + "\r\n",
      "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n",
      "ffconcat version 1.0\nfile '" + fifo + "'\n",
      tag + "#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n",
      // Found by the backends' probes past leading junk, comments and other lines.
      "junk line\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"><BaseURL>" + url + "</BaseURL></MPD>",
      "junk line\n#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n",
      "o=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nm=audio 5004 RTP/AVP 0\n",
      "# made by hand\nffconcat version 1.0\nfile '" + fifo + "'\n",
      "<SmoothStreamingMedia MajorVersion=\"2\"><StreamIndex Url=\"" + url + "\"/></SmoothStreamingMedia>",
      "REM GENRE x\nFILE \"" + fifo + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
      // A list of addresses or paths, one a line.
      url + "\n",
      "# sounds\r\n" + fifo + "\r\n\r\n" + url + "\r\n",
      // UTF-16 and UTF-32, with and without a byte order mark.
      WideMediaText("\xFF\xFE", 2, false, "#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n"),
      WideMediaText("", 2, false, "#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n"),
      WideMediaText("", 2, true, "#EXTM3U\n#EXTINF:1,x\n" + fifo + "\n"),
      WideMediaText(std::string("\xFF\xFE\0\0", 4), 4, false, "#EXTM3U\n" + fifo + "\n"),
      tag + WideMediaText("\xFE\xFF", 2, true, "[playlist]\nFile1=" + fifo + "\n"),
      // A sound's frame header before a manifest the probes still find.
      std::string("\xFF\xFB\x90\x64", 4) + "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><BaseURL>" + url +
          "</BaseURL></MPD>",
  };
  const auto write = [](const std::string& file, const std::string& text) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fclose(out) == 0;
  };
  QMediaPlayer player;
  int n = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string file = dir.File("sound" + std::to_string(++n) + ".mp3");
    ASSERT_TRUE(write(file, text));
    EXPECT_NE(MediaSourceRefusal(file).find("playlist"), std::string::npos) << MediaSourceRefusal(file);
    EXPECT_FALSE(SetMediaSource(player, file));
    EXPECT_TRUE(player.source().isEmpty());
    TMediaDevice device;
    device.SetMuted(true);
    EXPECT_FALSE(device.Open(file));
  }
  EXPECT_FALSE(watch.Released());
  // Real sound: a WAV, and an MP3 frame behind an ID3 tag.
  const std::string wav = dir.File("tone.wav");
  WriteToneWav(wav, 200, 8000, 40, 300);
  EXPECT_EQ(MediaSourceRefusal(wav), "");
  EXPECT_TRUE(SetMediaSource(player, wav));
  EXPECT_EQ(player.source(), QUrl::fromLocalFile(QString::fromStdString(wav)));
  SetMediaSource(player, "");
  const std::string mp3 = dir.File("tagged.mp3");
  ASSERT_TRUE(write(mp3, tag + std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0')));
  EXPECT_EQ(MediaSourceRefusal(mp3), "");
  // Sound by its signature passes whatever words its tags hold; so does a text that names nothing.
  std::string noise;
  for (int i = 0; i < 400; ++i) noise.push_back(char(0x11 + i * 37 % 200));
  const std::string words = "[playlist]\n#EXTM3U\nFILE \"x\"\n/home/a.mp3\n";
  const std::string sounds[] = {
      std::string("OggS\0\x02", 6) + std::string(22, '\0') + "\x01vorbis" + std::string(30, '\0') + words,
      std::string("fLaC\0\0\0\x22", 8) + std::string(34, '\x10') + std::string("\x84\0\0\x40", 4) + words,
      std::string("\0\0\0\x20" "ftypM4A \0\0\0\0M4A mp42isom\0\0\0\0", 32) + words,
      std::string("RIFF\x24\x08\0\0WAVEfmt ", 16) + words,
      std::string("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + words,
      std::string("\xFF\xFE\x90\x64", 4) + noise,  // MPEG audio layer I with a checksum: no byte order mark
      std::string("\xFF\xFB\x90\x64", 4) + noise + words,
      "Notes on the recording, see /home for more.\n",
  };
  for (const std::string& text : sounds) {
    SCOPED_TRACE(text.substr(0, 12));
    const std::string file = dir.File("real.mp3");
    ASSERT_TRUE(write(file, text));
    EXPECT_EQ(MediaSourceRefusal(file), "");
  }
  // A file stating gigabytes costs its first bytes only.
  const std::string big = dir.File("big.wav");
  ASSERT_TRUE(write(big, "RIFF"));
  ASSERT_EQ(::truncate(big.c_str(), off_t(3) << 30), 0);
  const auto readSoFar = [] {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    long long value = -1;
    if (io) {
      char key[32];
      long long v = 0;
      while (std::fscanf(io, "%31s %lld", key, &v) == 2)
        if (std::string(key) == "rchar:") value = v;
      std::fclose(io);
    }
    return value;
  };
  const long long before = readSoFar();
  EXPECT_EQ(MediaSourceRefusal(big), "");
  EXPECT_LT(readSoFar() - before, 64 * 1024);
}

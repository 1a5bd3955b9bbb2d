// The media device on the real player.
#include <glib-object.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QMediaPlayer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

#pragma once
// A media player device for sounds and videos, and a recorder of the user's voice. Positions are
// in the device's time format: milliseconds, or frames of the video (frame rate from the metadata);
// a play range is a seek to its start and a stop at its end. Mode follows the player
// modes of the element window (0 not ready, 1 stopped, 2 playing, 3 recording, 4 seeking, 5 paused).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

// Sets the source of a Qt media player (empty: none) so that the media backend cannot hang while the
// file loads: every player of the program gets its source here. Only what MediaSourceRefusal
// lets through is set; false (and no source) for anything else.
bool SetMediaSource(QObject& player, const std::string& file);
// Why a file is no media source (empty when it is one): not a regular file, or a playlist, stream
// manifest or session description, whose named media a backend would open in its place (outside files,
// FIFOs). Only the file's first bytes are read.
std::string MediaSourceRefusal(const std::string& file);

// Time formats of a device.
enum : int { mtfMilliseconds = 0, mtfFrames = 1 };

class TMediaDevice {
 public:
  TMediaDevice();
  ~TMediaDevice();
  TMediaDevice(const TMediaDevice&) = delete;
  TMediaDevice& operator=(const TMediaDevice&) = delete;

  // Opens a file (false when it does not exist); the media is loaded before it returns (at most
  // about two seconds), so Length and FrameRate are known. A load begun on the same file is waited for.
  bool Open(const std::string& file);
  // Begins opening a file and returns at once: the media loads in the background and the device is
  // open once it has, when OnOpened is called (a media that cannot load leaves it closed). False when
  // the file does not exist.
  bool BeginOpen(const std::string& file);
  void Close();
  bool IsOpen() const;
  // A load begun by BeginOpen has not ended yet.
  bool Loading() const;
  const std::string& FileName() const;
  // A device that is never heard (tests, previews).
  void SetMuted(bool muted);

  // Positions, lengths and ranges are in this format from now on (milliseconds at first).
  void SetTimeFormat(int format);
  int TimeFormat() const;
  // A position of the time format in milliseconds, and back.
  std::int64_t ToMilliseconds(std::int64_t units) const;
  std::int64_t FromMilliseconds(std::int64_t ms) const;

  void Play();
  void Pause();
  void Stop();
  int Mode() const;
  std::int64_t Position() const;
  void SetPosition(std::int64_t position);
  std::int64_t Length() const;
  std::int64_t LengthMilliseconds() const;
  // Frames per second from the metadata; 25 when the file does not say.
  double FrameRate() const;
  // The size of an open video's picture (the metadata's, else the first decoded frame's); false
  // when the media shows no picture.
  bool VideoSize(int& width, int& height) const;
  // Moves by frames (negative backwards).
  void StepFrames(int frames);
  // The play range: start and end (0: up to the end of the media).
  void SetRange(std::int64_t start, std::int64_t end);
  std::int64_t RangeStart() const;
  std::int64_t RangeEnd() const;
  // The player's last error; empty when none.
  std::string ErrorText() const;
  // Called when the mode changes or the range's end is reached.
  std::function<void()> OnNotify;
  // Called when a load begun by BeginOpen has ended with the device open.
  std::function<void()> OnOpened;
  // The Qt player (a video widget is attached to it by the window layer).
  QObject* Player() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Records the default audio input into a WAV file.
class TVoiceRecorder {
 public:
  TVoiceRecorder();
  ~TVoiceRecorder();
  // False (with ErrorText) when no input can record.
  bool Start(const std::string& file);
  void Stop();
  bool Recording() const;
  // Why Start failed, or why the recording broke off (then its file is torn); "" when neither.
  std::string ErrorText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

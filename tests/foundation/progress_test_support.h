/*
 * Stands in for the time and shell services during a test. Each fake registers itself in its
 * constructor and sets the service to null in its destructor, not back to an earlier one, so two
 * of a kind must not overlap.
 */
#pragma once
// A clock that moves only when the test says so, and a shell that records what the progress box
// asks of it.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/formats.h"
#include "foundation/shell_services.h"
#include "platform/clock.h"

class FakeClock : public IClock {
public:
  FakeClock() { SetClock(this); }
  ~FakeClock() override { SetClock(nullptr); }
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return ticks; }
  // Moves the date only; ticks stay put, so code timing by TickMs sees no time pass.
  void Set(int y, int mo, int d, int h, int mi, int s) { now = EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }
  // Keeps both time sources in step: 1.5 adds 1.5/86400 of a day and 1500 ticks.
  void AdvanceSeconds(double s) {
    now += s / 86400.0;
    ticks += static_cast<std::uint64_t>(std::llround(s * 1000));
  }
  TDateTime now = 45000.0;
  std::uint64_t ticks = 1000000;
};

class RecordingShell : public IShellServices {
public:
  RecordingShell() { SetShellServices(this); }
  ~RecordingShell() override { SetShellServices(nullptr); }
  std::string ProgramVersionTitle() override { return "Korvantis 2008 (build 1, test)"; }
  std::string OpenCollectionBasePath() override { return basePath; }
  bool OpenCollectionOldFormat() override { return oldFormat; }
  void OpenFileWithShell(const std::string& fileName) override { opened.push_back(fileName); }
  // Answers true whatever value is asked; comparing locks with unlocks shows whether calls were
  // paired.
  bool LockElementWindowDeactivation(bool value) override {
    ++locks;
    return true;
  }
  void UnlockElementWindowDeactivation(bool changed) override { ++unlocks; }

  std::string basePath;
  bool oldFormat = false;
  std::vector<std::string> opened;
  int locks = 0, unlocks = 0;
};

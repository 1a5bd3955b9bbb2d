#pragma once
// Counts the writes this process makes to regular files (write, pwrite, writev, rename) and, when armed,
// kills the process at the chosen write or fails the writes from it on as a full disk would. The
// system calls are wrapped in the test program itself, so the program under test runs unchanged.
#include <string>

struct TWriteTrap {
  bool counting = false;
  long count = 0;             // writes seen since the trap was armed
  long killAt = 0;            // the process is killed before this write (0: never)
  long failAt = 0;            // this write and every later one fail with ENOSPC (0: never)
  std::string under;          // only files below this folder count ("" : every file)
  void Arm(long kill, long fail, const std::string& folder) {
    count = 0;
    killAt = kill;
    failAt = fail;
    under = folder;
    counting = true;
  }
  void Disarm() { counting = false; killAt = failAt = 0; }
};

TWriteTrap& WriteTrap();

#pragma once
// Counts the writes this process makes to regular files (write, pwrite, writev, rename, linkat; removals when
// asked) and, when armed,
// kills the process at the chosen write or fails the writes from it on as a full disk would, or calls a
// hook before each counted write (the files as a kill there would leave them). The system calls are
// wrapped in the test program itself, so the program under test runs unchanged.
#include <functional>
#include <string>

#include "platform/file_calls.h"

struct TWriteTrap {
  bool counting = false;
  long count = 0;             // writes seen since the trap was armed
  long killAt = 0;            // the process is killed before this write (0: never)
  long failAt = 0;            // this write and every later one fail with ENOSPC (0: never)
  std::string under;          // only files below this folder count ("" : every file)
  // Removals of names (unlink, unlinkat, remove) count as writes too: a kill between making a name and
  // removing it again leaves the name. Off unless a test asks; Disarm turns it off.
  bool countRemovals = false;
  // Called before each counted write with its number; its own writes are not counted.
  std::function<void(long)> beforeWrite;
  void Arm(long kill, long fail, const std::string& folder) {
    count = 0;
    killAt = kill;
    failAt = fail;
    under = folder;
    counting = true;
    // Writes gathered into one io_uring submission pass no wrapped call: each goes alone while armed.
    ForcePlainWrites(true);
  }
  void Disarm() {
    counting = false;
    killAt = failAt = 0;
    countRemovals = false;
    beforeWrite = nullptr;
    ForcePlainWrites(false);
  }
};

TWriteTrap& WriteTrap();

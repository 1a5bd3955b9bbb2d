// The read and write system calls this process has made so far, for tests that check a pass reads or
// writes in bulk.
#pragma once

#include <fstream>
#include <string>

inline long IoCalls(const char* which) {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == which) return value;
  return -1;
}
inline long ReadCalls() { return IoCalls("syscr:"); }
inline long WriteCalls() { return IoCalls("syscw:"); }

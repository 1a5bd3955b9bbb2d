// The read system calls this process has made so far, for tests that check a pass reads in bulk.
#pragma once

#include <fstream>
#include <string>

inline long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

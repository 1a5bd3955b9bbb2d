#pragma once
// Counts the calls that ask the system about a file by its path (stat, lstat) while armed, for tests
// that check a pass looks at a file once, not once per record. The calls are wrapped in the test
// program itself, so the program under test runs unchanged.
#include <string>

struct TStatCalls {
  bool counting = false;
  long count = 0;
  std::string pathPart;  // only paths holding this text count
  void Arm(const std::string& part) {
    count = 0;
    pathPart = part;
    counting = true;
  }
  void Disarm() { counting = false; }
};

TStatCalls& StatCalls();

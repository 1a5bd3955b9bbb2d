#pragma once
// Counts the calls that ask the system about a file while armed: by its path (stat, lstat) and by an
// open handle (fstat), for tests that check a pass looks at a file once, not once per record. The calls
// are wrapped in the test program itself, so the program under test runs unchanged.
#include <string>

struct TStatCalls {
  bool counting = false;
  long count = 0;        // by path
  long handleCount = 0;  // by handle
  std::string pathPart;  // only paths holding this text count
  void Arm(const std::string& part) {
    count = 0;
    handleCount = 0;
    pathPart = part;
    counting = true;
  }
  void Disarm() { counting = false; }
};

TStatCalls& StatCalls();

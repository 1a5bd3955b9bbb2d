#pragma once
// The desktop's side of OpenURL for tests: records what would have been opened.
#include <string>
#include <vector>

#include "foundation/system_info.h"

class TRecordingSystemUi : public ISystemUi {
 public:
  bool OpenDocument(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  std::vector<std::string> opened;
};

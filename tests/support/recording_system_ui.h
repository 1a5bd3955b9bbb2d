#pragma once
// The desktop's side of OpenURL and the cursor for tests: records what would have been opened and shown.
#include <string>
#include <vector>

#include "foundation/system_info.h"

class TRecordingSystemUi : public ISystemUi {
 public:
  bool OpenDocument(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  bool OpenInTextEditor(const std::string& file) override {
    edited.push_back(file);
    return true;
  }
  void SetWaitCursor(bool wait) override { waits.push_back(wait); }
  std::vector<std::string> opened;
  std::vector<std::string> edited;  // files opened in the text editor
  std::vector<bool> waits;  // true: the hourglass shown, false: the arrow back
};

#pragma once

#include <memory>
#include <string>

#include "foundation/progress_box.h"

// A progress box whose first poll is a cancel.
class TCancelAtOnce : public IProgressView {
 public:
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return true; }
  void HideBox() override {}
};

inline std::unique_ptr<IProgressView> MakeCancelAtOnce() { return std::make_unique<TCancelAtOnce>(); }

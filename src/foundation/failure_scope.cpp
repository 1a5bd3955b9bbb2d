#include "foundation/failure_scope.h"

namespace {
TFailureScope* innermost = nullptr;
}  // namespace

TFailureScope::TFailureScope(TMode mode) : mode_(mode), outer_(innermost) { innermost = this; }

TFailureScope::~TFailureScope() { innermost = outer_; }

bool TFailureScope::Take(const std::string& text, bool logged) {
  return innermost && innermost->TakeHere(text, logged);
}

bool TFailureScope::TakeHere(const std::string& text, bool logged) {
  if (++count_ == 1) first_ = text;
  if (sinceMark_.empty()) sinceMark_ = text;
  if (logged) {
    // Counted by the outer scopes too, so that each knows its action failed.
    if (outer_) outer_->TakeHere(text, true);
    return false;
  }
  if (count_ > 1) return true;
  if (mode_ == Hold) return true;
  // The first report of a scope that shows it: an outer scope decides.
  return outer_ && outer_->TakeHere(text, false);
}

#pragma once
// One failing action, one message. A full disk fails every write of a commit or an import, and each
// part of it that fails would report on its own, a box after a box. While a scope lives, the error
// reports made under it (ShowError and the other error boxes, fatal errors) are counted; the first one
// is shown (ShowFirst) or kept for the caller's own message (Hold), the rest are dropped. Information
// and questions pass. Reports logged by an active progress box are still logged (the log is no box).
#include <string>

class TFailureScope {
public:
  enum TMode { ShowFirst, Hold };
  explicit TFailureScope(TMode mode = ShowFirst);
  ~TFailureScope();
  TFailureScope(const TFailureScope&) = delete;
  TFailureScope& operator=(const TFailureScope&) = delete;

  bool Failed() const { return count_ > 0; }
  int Count() const { return count_; }
  // The text of the first error report ("" when none).
  const std::string& FirstError() const { return first_; }
  // The text of the first error report since the last Mark ("" when none): of a run that goes on past
  // some errors, the one that made it stop.
  const std::string& FirstErrorSinceMark() const { return sinceMark_; }
  void Mark() { sinceMark_.clear(); }

  // Called by the message layer for every error report: true when a scope took it, so that it is not
  // shown.
  static bool Take(const std::string& text, bool logged);

private:
  bool TakeHere(const std::string& text, bool logged);

  TMode mode_;
  int count_ = 0;
  std::string first_, sinceMark_;
  TFailureScope* outer_ = nullptr;
};

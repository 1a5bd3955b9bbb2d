#pragma once
// An import that a full disk stops. The errors of the run are held, to be told in the import's one
// message; after a write the system refused, nothing more is written until the collection is opened again,
// and the elements on disk are those the import's last point wrote.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "foundation/failure_scope.h"

class TDatabase;

class TImportFailures {
public:
  // AnyError: every error stops the run. RefusedWrite: only a refused write does; the other errors
  // (a damaged node, a missing file) are reported as they come and the run goes on.
  enum TStopOn { AnyError, RefusedWrite };
  explicit TImportFailures(TDatabase& db, TStopOn stopOn = AnyError);

  // The run must stop at once.
  bool Failed();
  // An exception that ended the run; a held error that came first is what is told.
  void Thrown(const std::exception& e);
  // Ends holding the run's errors and returns what to tell ("" when nothing stopped the run).
  std::string End();

  bool Refused() const { return refused_; }
  std::int32_t ElementsBefore() const { return elementsBefore_; }
  // After a refused write: the elements the files hold.
  std::int32_t ElementsOnDisk() const { return onDisk_; }

private:
  bool RefusedNow() const;

  TDatabase& db_;
  TStopOn stopOn_;
  std::int32_t elementsBefore_, onDisk_ = 0;
  long refusedBefore_;
  bool refused_ = false;
  std::string thrown_;
  // The report the first refusal was seen after: the write that failed.
  std::string refusal_;
  std::optional<TFailureScope> held_;
};

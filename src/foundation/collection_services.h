#pragma once
// What the foundation's dialogs and window placements need of the open collection. The collection
// object installs its implementation when it exists; the stand-in below means "no collection object".
#include <cstdint>
#include <string>

#include "platform/clock.h"

class ICollectionServices {
public:
  virtual ~ICollectionServices() = default;
  // Whether a collection object exists (dates are then the collection's days).
  virtual bool Exists() { return false; }
  // TDatabase.Today: the collection day number of today.
  virtual std::int32_t Today() { return 0; }
  // TDatabase.DayNumberToDate: the date (no time part) of a collection day.
  virtual TDateTime DayNumberToDate(std::int32_t day) { return 0; }
  // TDatabase.WordDate: the collection day number of a date-time.
  virtual std::int32_t WordDate(TDateTime date) { return 0; }
  // TDatabase.DayNumberOfDateTime: the same without an error report.
  virtual std::int32_t DayNumberOfDateTime(TDateTime date) { return 0; }
  // The collection's base path, also while the opening runs; empty without a collection.
  virtual std::string BasePath() { return {}; }
  // The collection's settings file; empty when no collection is open.
  virtual std::string SettingsFileName() { return {}; }
  // 0 read-only, 1 learn-only, 2 full access.
  virtual int AccessLevel() { return 2; }
  // The element's position in the priority queue, 0 when it is not there (TQueue.SortByPriority).
  virtual std::int32_t PriorityPosition(std::int32_t element) { return 0; }
  // TDatabase.TempFolder: the collection's working folder (made when missing); without a collection,
  // the system's temporary folder.
  virtual std::string TempFolder();
};

ICollectionServices& CollectionServices();
// Installs the collection's implementation; null restores the stand-in.
void SetCollectionServices(ICollectionServices* services);

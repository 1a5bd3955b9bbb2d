#pragma once
// Element filters: the ranges an element's learning data must lie in to pass the browser filter or the
// leech filter, read from the collection's "filter.ini".
#include <cstdint>
#include <string>
#include <vector>

#include "collection/records.h"

class TDatabase;

struct TElementFilterRecord {
  double PriorityMin = 0, PriorityMax = 100;
  std::int32_t RepMin = 0, RepMax = 100;
  std::int32_t LapMin = 0, LapMax = 100;
  std::int32_t LastRepMin = 1, LastRepMax = 10000;
  std::int32_t NextRepMin = 1, NextRepMax = 10000;
  std::int32_t IntMin = 100, IntMax = 1000;
  double OrdMin = 0, OrdMax = 1000000;
  double AFMin = 1.2, AFMax = 10.0;
  double UFMin = 1.0, UFMax = 60.0;
  std::int32_t FIMin = 3, FIMax = 20;
  std::int32_t PostMin = 0, PostMax = 250;
  std::uint8_t Types = 0b011;     // bit 0 topics, bit 1 items, bit 2 tasks
  std::uint8_t Statuses = 0b010;  // bit 0 pending, bit 1 memorized, bit 2 dismissed
  bool UsePriority = false, UseRep = false, UseLap = false, UseInt = true, UseLastRep = false, UseNextRep = false,
       UseAF = false, UseUF = false, UseFI = false, UsePost = false, UseOrd = false;
};

extern TElementFilterRecord BrowserFilter;
extern TElementFilterRecord LeechFilter;

// The program's defaults of both filters.
void SetDefaultFilterRanges();
// Reads section name of the open collection's "filter.ini" over filter; a missing key leaves its field.
void ReadFilter(TElementFilterRecord& filter, const std::string& name);
// Whether element n with record r passes the filter; loose asks whether it would after one more lapse.
bool ElementMatchesFilter(std::int32_t n, const TElementInfo& r, const TElementFilterRecord& filter, bool loose);
// Writes the filter as section name of the open collection's "filter.ini".
void WriteFilter(const TElementFilterRecord& filter, const std::string& name);
// The filter names kept in "filter.ini", and erasing one.
std::vector<std::string> FilterNames();
void EraseFilter(const std::string& name);

#pragma once
// What the collection's statistics ask of the rest of the program, answered by the parts that own it:
// priorities, the leech filter, the element window's learning mode and the learning timeline.
#include "collection/learning_statistics_neighbours.h"

class TProgramStatisticsNeighbours : public TDefaultStatisticsNeighbours {
public:
  double GetPriority(std::int32_t element) override;
  int PriorityCategory(double percent) override;
  bool ElementMatchesFilter(std::int32_t element, const TElementInfo& record, const std::string& filter,
                            bool flag) override;
  int LearningMode() override;
  double GetTodayUseTime() override;
  void RecreateUseTimeStatistics(const std::string& path) override;
  void FillPastUseTimeStatistics(TQueue& queue) override;
};

// The element filters "Last used" and "Leech" of the open collection.
void ReadCollectionFilters();

#include "shell/statistics_link.h"

#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/timeline_services.h"
#include "foundation/text_helpers.h"
#include "navigation/element_filter.h"

double TProgramStatisticsNeighbours::GetPriority(std::int32_t element) { return ::GetPriority(element); }

int TProgramStatisticsNeighbours::PriorityCategory(double percent) { return ::PriorityCategory(percent); }

bool TProgramStatisticsNeighbours::ElementMatchesFilter(std::int32_t element, const TElementInfo& record,
                                                        const std::string& filter, bool flag) {
  return ::ElementMatchesFilter(element, record, SameText(filter, "Leech") ? LeechFilter : BrowserFilter, flag);
}

int TProgramStatisticsNeighbours::LearningMode() { return LearningNeighbours().LearningMode(); }

double TProgramStatisticsNeighbours::GetTodayUseTime() { return ::GetTodayUseTime(); }

void TProgramStatisticsNeighbours::RecreateUseTimeStatistics(const std::string& path) {
  ::RecreateUseTimeStatistics(path);
}

void TProgramStatisticsNeighbours::FillPastUseTimeStatistics(TQueue& queue) {
  ::FillPastUseTimeStatistics(queue);
}

// The defaults are set once when the program starts: a collection's filter file replaces only the keys it
// holds, and the filters stay what they were for the others.
void ReadCollectionFilters() {
  ReadFilter(BrowserFilter, "Last used");
  ReadFilter(LeechFilter, "Leech");
}

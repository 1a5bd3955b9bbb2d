/*
 * Captures the search, filter and browser parameters at the first reset and restores them at each
 * one, so that first call must precede any change.
 */
#include "navigation/program_state.h"

#include "collection/tasklist.h"
#include "navigation/element_filter.h"
#include "navigation/element_sets.h"
#include "navigation/text_search.h"
#include "platform/start_values.h"

void ResetNavigationState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(Search);
    s.Keep(BrowserFilter);
    s.Keep(LeechFilter);
    s.Keep(DefaultBrowserParameters);
    s.Then([] { SetTasklistNeighbours(nullptr); });
    return s;
  }();
  start.Restore();
}

#pragma once
// What organising the collection (moving branches, arranging folders, subset passes, automatic sorting
// and postponing) asks of the windows and tools above it. The shell installs its implementation; until
// the scheduling tools and the contents window register theirs, the stand-in records the calls.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TQueue;

class IOrganisingNeighbours {
public:
  virtual ~IOrganisingNeighbours() = default;
  // The contents window shows the node's branch anew.
  virtual void RefreshContentsNode(std::int32_t n) = 0;
  // TContents.ExpandElement: the contents window expands the node.
  virtual void ExpandElement(std::int32_t n) = 0;
  // The element window shows the element.
  virtual void ShowElement(std::int32_t n) = 0;
  // The element window's shown copy of the element's data takes the category (no user bookkeeping).
  virtual void SetShownCategory(std::int32_t m) = 0;
  // Its shown copy takes the element's task (no user bookkeeping).
  virtual void SetShownTask(std::int32_t task, std::int32_t tasklist) = 0;
  // AutoSortRepetitions: sorts today's outstanding repetitions by priority with the randomization of the
  // two settings and sets the collection's LastAutoSort to today.
  virtual void AutoSortRepetitions(bool automatic, double tSorting, double zSorting) = 0;
  // PostponeRepetitions with the postpone settings named "Default", their dilute switch off and their
  // text field empty.
  virtual void PostponeWithDefaultSettings(TQueue& elements) = 0;
  // TContents.MoveToCategory: the contents window moves n under the category's hook with the element
  // window following; false when there is no such window (the collection then moves it itself).
  virtual bool MoveToCategory(std::int32_t n, std::int32_t category, bool askTemplate, std::int32_t templ) {
    return false;
  }
};

IOrganisingNeighbours& OrganisingNeighbours();
// Installs an implementation; null restores the stand-in.
void SetOrganisingNeighbours(IOrganisingNeighbours* neighbours);
// False while the stand-in answers.
bool OrganisingNeighboursInstalled();

// Stand-in (and what tests derive from): records what it was asked.
class TStandInOrganising : public IOrganisingNeighbours {
public:
  void RefreshContentsNode(std::int32_t n) override { refreshed.push_back(n); }
  void ShowElement(std::int32_t n) override { shown.push_back(n); }
  void ExpandElement(std::int32_t n) override { expanded.push_back(n); }
  void SetShownCategory(std::int32_t m) override { shownCategory = m; }
  void SetShownTask(std::int32_t task, std::int32_t tasklist) override { shownTask = {task, tasklist}; }
  void AutoSortRepetitions(bool, double, double) override { ++autoSorts; }
  void PostponeWithDefaultSettings(TQueue& elements) override;

  std::vector<std::int32_t> refreshed, shown, expanded;
  int autoSorts = 0;
  std::vector<std::vector<std::int32_t>> postponed;
  std::int32_t shownCategory = -1;
  std::pair<std::int32_t, std::int32_t> shownTask{-1, -1};
};

#pragma once
// What the scheduling tools ask of the windows above them: the element window's shown element and its
// commands, the element data, statistics and workload windows, the main window's element-changed
// message. The shell installs its implementation; the stand-in records the calls.
#include <cstdint>
#include <string>
#include <vector>

class ISchedulingNeighbours {
 public:
  virtual ~ISchedulingNeighbours() = default;
  // The element the element window shows (0 none).
  virtual std::int32_t ShownElement() { return 0; }
  // The element data window shows the element window's element again.
  virtual void ShowElementData() {}
  virtual void RefreshStatistics() {}
  virtual void OpenWorkload() {}
  virtual void RefreshWorkload() {}
  // Commits a graded but uncommitted repetition; false when that failed.
  virtual bool ExecuteUncommittedRepetition() { return true; }
  virtual void PostElementChanged(std::int32_t element) {}
  // The element window shows the element.
  virtual void GoToElement(std::int32_t element) {}
  // Reschedules the shown element to that many days from today, without a priority change.
  virtual void RescheduleInDays(std::int32_t days) {}
  // Loads a template into the shown element (a preview, or its undoing).
  virtual void LoadTemplate(std::int32_t member) {}
  // Renames the element as the main window does, so the windows that show it follow; without a main
  // window the collection alone.
  virtual void SetElementTitle(std::int32_t element, const std::string& title);
  // The outstanding elements in the browser.
  virtual void BrowseOutstanding() {}
  // The spread dialog over the program-wide values; false when cancelled.
  virtual bool AskSpreadPriorities(std::int32_t setCount) { return true; }
  // The pending placement dialog over the proposed position; false when cancelled. Without a window
  // the position is asked as a number through the message layer.
  virtual bool AskPendingPlacement(std::int32_t size, std::int32_t& position);
  // The element window writes what its editors hold.
  virtual void SaveEditors() {}
  // When the element window shows the element and its first component is a plain, rich or HTML text
  // reading `from`, that component reads `to` from now on (a task's description shown as its text).
  virtual void ReplaceFirstText(std::int32_t element, const std::string& from, const std::string& to) {}
  // The element window gives its default focus.
  virtual void SetDefaultFocus() {}
  // The reading left in the element the element window shows, in thousands of characters after its
  // read-point; false when the window shows another element.
  virtual bool RemainingReadingAmount(std::int32_t element, double& amount) { return false; }
  // The main window's and an open task manager's tasklist boxes show the name (a tasklist picked in the
  // element parameters, and the current one again when that dialog ends).
  virtual void ShowTasklistName(const std::string& name) {}
  // The outstanding counts as the statistics show them: items + "+" + topics, "+" + drill when any.
  virtual std::string OutstandingCountText() { return "0+0"; }
  // Whether a browser is open; when one is, file names the set of the current browser's elements, written
  // for a postpone (empty when the write failed, which was reported).
  virtual bool CurrentBrowserSet(std::string& file) { return false; }
};

ISchedulingNeighbours& SchedulingNeighbours();
// Installs an implementation; null restores the stand-in.
void SetSchedulingNeighbours(ISchedulingNeighbours* neighbours);

// Stand-in (and what tests derive from): records what it was asked.
class TStandInSchedulingNeighbours : public ISchedulingNeighbours {
 public:
  std::int32_t ShownElement() override { return shown; }
  void ShowElementData() override { ++elementDataShown; }
  void RefreshStatistics() override { ++statisticsRefreshed; }
  void OpenWorkload() override { ++workloadOpened; }
  void PostElementChanged(std::int32_t e) override { changed.push_back(e); }
  void GoToElement(std::int32_t e) override { shown = e; }
  void RescheduleInDays(std::int32_t days) override { rescheduled.push_back(days); }
  void LoadTemplate(std::int32_t member) override { templates.push_back(member); }
  bool RemainingReadingAmount(std::int32_t element, double& amount) override {
    if (element == 0 || element != shown) return false;
    amount = readingAmount;
    return true;
  }

  bool CurrentBrowserSet(std::string& file) override {
    file = browserSet;
    return browserOpen;
  }

  std::int32_t shown = 0;
  double readingAmount = 0;
  bool browserOpen = false;
  std::string browserSet;
  int elementDataShown = 0, statisticsRefreshed = 0, workloadOpened = 0;
  std::vector<std::int32_t> changed, rescheduled, templates;
};

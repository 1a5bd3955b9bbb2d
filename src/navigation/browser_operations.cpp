/*
 * Builds element sets from a browser's rows, edits selection marks, writes subset files and sizes
 * the thumbnail grid. Rows count from 1 in TItems while marks are indexed from 0, so row p belongs
 * to marks[p - 1]. The functions share no state: the caller owns the queues and marks and hands
 * them in. The two loops with a progress box poll it only at intervals, and a cancel there keeps
 * the work done so far.
 */
#include "navigation/browser_operations.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/block_output.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/rounding.h"
#include "foundation/subset_files.h"
#include "navigation/element_filter.h"
#include "navigation/element_sets.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

bool CollectChildSet(TDatabase& db, const TItems& items, const TChildCriteria& c, TQueue& child) {
  // A broken tree fails for element after element: the first failure is told and the set is not made.
  const TFailureScope once;
  const TBulkReadScope bulk;
  TProgressBox box;
  box.Start("Generating child browser", items.Count());
  std::unordered_set<std::int32_t> seen;
  // Keeps the order in which elements are first met. The set starts empty, so it knows only what
  // this call has added, not what child held before.
  auto join = [&](std::int32_t e) {
    if (seen.insert(e).second) child.Add(e, true);
  };
  const std::int32_t count = db.ElementCount();
  for (std::int32_t p = 1; p <= items.Count(); ++p) {
    if (p % 200 == 0) {
      box.ShowDone(p);
      box.ShowCount("Found", child.Count());
      // A cancel leaves the loop but still returns true; only a failure returns false.
      if (box.Break()) break;
    }
    const std::int32_t e = items.GetElement(p);
    // Numbers outside 1 to the element count are passed over before a record is read for them.
    if (e <= 0 || e > count) continue;
    TElementInfo r;
    db.ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Deleted) continue;
    bool admit = false;
    switch (c.Kind) {
      case ikPending: admit = db.IsPending(e); break;
      case ikOutstanding: admit = db.IsOutstanding(e); break;
      case ikTopics: admit = r.Type == ElementType::Topic; break;
      case ikItems: admit = r.Type == ElementType::Item; break;
      case ikTasks: admit = r.Type == ElementType::Task; break;
      case ikArticles: admit = db.GetArticleData(e); break;
      // Adds the element's source in place of the element, so admit stays false. A topic without a
      // reference stands as its own source, while an item without one adds nothing. Three items
      // that refer to topic 12 add 12 once.
      case ikSources: {
        std::int32_t source = db.GetComponentReference(e);
        if (source == 0 && r.Type == ElementType::Topic) source = e;
        if (source > 0 && source <= count && !db.IsDeleted(source)) join(source);
        break;
      }
      case ikDescendants: {
        TQueue descendants;
        if (!db.CollectDescendants(e, descendants)) {
          box.Finish();
          return false;
        }
        // Branches may overlap: with an element and its own child both in the set, the child's
        // descendants come up twice and join keeps them once.
        for (std::int32_t i = 1; i <= descendants.Count(); ++i) join(descendants.Get(i));
        break;
      }
      case ikBranch: admit = db.IsDescendant(e, c.BranchRoot); break;
      case ikDismissed: admit = r.Status == ElementStatus::Dismissed; break;
      case ikMemorized: admit = r.Status == ElementStatus::Memorized; break;
      case ikFiltered: admit = ElementMatchesFilter(e, r, BrowserFilter, false); break;
      // Without marks, or for a row past their end, nothing is admitted.
      case ikSubset: admit = c.Marks && std::size_t(p - 1) < c.Marks->size() && (*c.Marks)[std::size_t(p - 1)] == '+'; break;
      // Smaller numbers mean higher priority: a threshold of 5 admits 3.2 and 5 but not 5.1.
      case ikTopPriority: admit = GetPriority(e) <= c.Threshold; break;
      default: break;
    }
    // Comes before the final join, so an element whose test failed is not admitted on a doubtful
    // answer. The child queue may already hold earlier finds when false is returned.
    if (once.Failed()) {
      box.Finish();
      return false;
    }
    if (admit) join(e);
  }
  box.Finish();
  return true;
}

bool SaveSelectedRows(const TItems& items, const TRowMarks& marks, const std::string& path) {
  // Put in place only once closed: a kill or a refused write half-way leaves the file that stood there.
  TBlockOutputFile out(ResolveCaseInsensitive(path));
  // The stream is tested on each pass, so writing stops at the first error and the check after
  // close reports it.
  for (std::int32_t p = 1; out && p <= items.Count(); ++p) {
    if (std::size_t(p - 1) >= marks.size() || marks[std::size_t(p - 1)] != '+') continue;
    const std::int32_t e = items.GetElement(p);
    // Lowest byte first, whatever the machine's own order: element 258 is written as 2, 1, 0, 0.
    const unsigned char bytes[4] = {std::uint8_t(e), std::uint8_t(e >> 8), std::uint8_t(e >> 16), std::uint8_t(e >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
  }
  out.close();
  if (!out) {
    ShowError("Cannot write to " + path);
    return false;
  }
  return true;
}

void UnselectBySubset(const TItems& items, TRowMarks& marks, const TQueue& file, int mode) {
  const std::size_t rows = std::min(marks.size(), std::size_t(items.Count()));
  // Maps an element to all its row positions, so one pass over the file is enough and an element
  // shown in several rows is changed in each of them.
  std::unordered_map<std::int32_t, std::vector<std::size_t>> rowsOf;
  for (std::size_t i = 0; i < rows; ++i) rowsOf[items.GetElement(std::int32_t(i + 1))].push_back(i);
  TProgressBox box;
  box.Start("Subset operation", file.Count());
  for (std::int32_t k = 1; k <= file.Count(); ++k) {
    if (k % 100 == 0) {
      box.ShowDone(k);
      if (box.Break()) break;
    }
    const auto found = rowsOf.find(file.Get(k));
    if (found == rowsOf.end()) continue;
    for (const std::size_t i : found->second) {
      char& m = marks[i];
      if (mode == 1 && m != '.') m = '-';  // a deleted row keeps its mark
      // '*' is a temporary mark for a selected row found in the file. A repeated record does no
      // harm, since the row is no longer '+'.
      if (mode == 2 && m == '+') m = '*';
    }
  }
  // Must also run after a cancel, or '*' would stay in the marks. Selected rows not matched by
  // then lose their selection: '+', '+', '-' with only the second found ends as '-', '+', '-'.
  if (mode == 2)
    for (std::size_t i = 0; i < rows; ++i) {
      if (marks[i] == '+') marks[i] = '-';
      else if (marks[i] == '*') marks[i] = '+';
    }
  box.Finish();
}

std::string SubsetOperandName(int operation) {
  static const char* const names[] = {"ADD", "SUBTRACT", "INTRSECT", "INTERSPERSE"};
  return std::string(names[operation < 0 || operation > 3 ? 0 : operation]) + ".SUB";
}

std::string ApplySubsetFiles(const std::string& folder, int operation, const std::string& operand,
                             const std::string& chosen, double ratio) {
  const std::string result = JoinPath(folder, "results.sub");
  // Only the intersperse operation uses ratio.
  switch (operation) {
    case 0: AddSubsetFiles(operand, chosen, result); break;
    case 1: SubtractSubsetFiles(operand, chosen, result); break;
    case 2: IntersectSubsetFiles(operand, chosen, result); break;
    default: IntersperseSubsetFiles(operand, chosen, result, ratio); break;
  }
  return result;
}

bool ThumbnailLayout(int areaWidth, int areaHeight, double aspect, std::int32_t count, TThumbnailLayout& t) {
  t.Cols = std::max(1, areaWidth / 400);
  bool increased = false;
  for (;;) {
    // Reached by stepping down from one column, so width, height and rows still hold the values
    // for one column.
    if (t.Cols <= 0) {
      t.Cols = 1;
      return false;
    }
    t.Width = areaWidth / t.Cols;
    t.Height = std::max(1, RoundNearest(t.Width * aspect));
    t.Rows = areaHeight / t.Height + 1;
    // Leaves out the last row, which may be only partly visible.
    const std::int64_t shown = std::int64_t(t.Rows - 1) * t.Cols;
    if (count == shown) return true;
    if (count < shown) {
      // Fewer, larger cells while the set fits.
      if (increased) return true;
      // May go one step too far: in the same area, 3 elements pass from 3 columns through 2 to 1,
      // which shows a single cell. The step back up to 2 sets increased, and the search ends there
      // instead of swinging between the two.
      --t.Cols;
      continue;
    }
    // Cells already narrower than 400 are not divided further, which also bounds the loop when the
    // set is large.
    if (t.Width < 400) return false;
    ++t.Cols;
    increased = true;
  }
}

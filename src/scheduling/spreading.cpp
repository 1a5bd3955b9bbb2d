// Priority spreading and stepping of element sets.
#include "scheduling/spreading.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "scheduling/scheduling_neighbours.h"

TSpreadValues SpreadValues;
// Filled by ChangeSubsetPriorities and then read by SpreadTarget for one element after another, so
// the former has to succeed first.
TSpreadState SpreadState;

namespace {

// Accepts a comma as the decimal sign: "2,5" gives 2.5, but "1,000.5" fails because it then holds
// two points. Infinity and NaN are refused. The value may be overwritten even when the result is
// false.
bool ParseNumber(const std::string& text, double& value) {
  std::string t = text;
  std::replace(t.begin(), t.end(), ',', '.');
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return end && *end == 0 && std::isfinite(value);
}

std::int32_t QueueSize() {
  const TQueue* queue = CollectionExists() ? TheCollection().PriorityQueue.get() : nullptr;
  return queue ? queue->Count() : 0;
}

}  // namespace

void LimitSpreadRange(bool spread, double& minimum, double& maximum) {
  // A spread needs a range of some width, so 50 to 50 becomes 49.9 to 50.1.
  if (spread && minimum == maximum) {
    minimum -= 0.1;
    maximum += 0.1;
  }
  minimum = std::clamp(minimum, 0.0, 99.0);
  maximum = std::clamp(maximum, 0.0001, 100.0);
  // Bounds given the wrong way round are accepted: 30 and 20 become 20 to 30.
  if (minimum > maximum) std::swap(minimum, maximum);
}

bool ReadSpreadInputs(const TSpreadInputs& in, TSpreadValues& out) {
  // Works on a copy, so input that fails to parse leaves the caller's values untouched.
  TSpreadValues v = out;
  v.Code = in.Code;
  const bool spread = in.Code == scSpread || in.Code == scSpreadProportional;
  double change = 0, lo = 0, hi = 100;
  if (!spread && !ParseNumber(in.Change, change)) {
    ShowError("Not a number: \"" + in.Change + "\"");
    return false;
  }
  if (spread || in.Limits) {
    if (!ParseNumber(in.Minimum, lo) || !ParseNumber(in.Maximum, hi)) {
      ShowError("Not a number: \"" + (ParseNumber(in.Minimum, lo) ? in.Maximum : in.Minimum) + "\"");
      return false;
    }
  }
  if (spread) change = 0;
  LimitSpreadRange(spread, lo, hi);
  change = std::clamp(change, 0.0, 1000.0);
  v.Minimum = lo;
  v.Maximum = hi;
  v.Change = change;
  out = v;
  return true;
}

std::int32_t SpreadStep(std::int32_t n, std::int32_t pmin, std::int32_t pmax) {
  if (n < 2) return 0;
  // The number of free positions between neighbours when n elements are laid evenly over the
  // range. Four elements on positions 1 to 10 give 2, that is 1, 4, 7 and 10.
  return (pmax - pmin + 1 - n) / (n - 1);
}

bool ChangeSubsetPriorities(const TQueue& set) {
  if (!SchedulingNeighbours().AskSpreadPriorities(set.Count())) return false;
  TDatabase& db = TheCollection();
  const TSpreadValues& v = SpreadValues;
  TSpreadState s;
  s.Code = v.Code;
  s.Count = set.Count();
  if (v.Code == scSpread || v.Code == scSpreadProportional) {
    const std::int32_t pmin = PriorityToPosition(v.Minimum), pmax = PriorityToPosition(v.Maximum);
    // Both ends count: positions 11 to 20 hold ten elements.
    if (set.Count() > pmax - pmin + 1) {
      ShowError("Too many elements to fit the priority range!\r\nPriority positions from: " + std::to_string(pmin) +
                " to " + std::to_string(pmax) + "\r\n" + "Queue size: " + std::to_string(set.Count()));
      return false;
    }
  }
  // Measures the range the set's priorities cover now, which SpreadTarget maps onto the chosen
  // one.
  if (v.Code == scSpreadProportional) {
    std::unique_ptr<TProgressBox> box;
    if (set.Count() > 3000) {
      box = std::make_unique<TProgressBox>();
      box->Start("Verifying priorities", set.Count());
    }
    // Without memorized elements the range starts inverted (100 down to 0) and would turn the order of
    // the set upside down: the pending elements' range is taken then.
    double pendingSmallest = 100, pendingLargest = 0;
    bool memorized = false;
    for (std::int32_t i = 1; i <= set.Count(); ++i) {
      const std::int32_t e = set.Get(i);
      if (box && i % 1000 == 0) box->ShowDone(i);
      if (e <= 0 || db.OutsideElementFile(e)) continue;
      const ElementStatus status = db.GetStatus(e);
      if (status == ElementStatus::Memorized) {
        const double p = GetPriority(e);
        s.Smallest = std::min(s.Smallest, p);
        s.Largest = std::max(s.Largest, p);
        memorized = true;
      } else if (status == ElementStatus::Pending && !memorized) {
        // Pending priorities matter only until the first memorized element turns up; after that
        // they are no longer collected.
        const double p = GetPriority(e);
        pendingSmallest = std::min(pendingSmallest, p);
        pendingLargest = std::max(pendingLargest, p);
      }
    }
    if (!memorized) {
      s.Smallest = pendingSmallest;
      s.Largest = pendingLargest;
    }
    if (box) box->Finish();
  }
  s.Minimum = v.Minimum;
  s.Maximum = v.Maximum;
  s.Change = v.Change;
  if (s.Count > 1) {
    s.Step = (s.Maximum - s.Minimum) / (s.Count - 1);
    const std::int32_t n = QueueSize();
    // Neighbours stay at least one queue position apart: in a queue of 1000 the step is 0.1 or
    // more. A step raised this way can run past Maximum, which SpreadTarget answers with -1.
    if (n > 0) s.Step = std::max(s.Step, 1.0 / n * 100);
  }
  // Stored only now, so a cancelled dialog or a range that is too small leaves the previous state
  // in place.
  SpreadState = s;
  return true;
}

// Returns the new priority, or -1 when the element is to be left alone. For an even spread the
// caller sets Index before each call, and slot 1 receives Minimum.
double SpreadTarget(double p, std::uint8_t status) {
  if (status > 1) return -1;
  TSpreadState& s = SpreadState;
  double c = 0;
  switch (s.Code) {
    case scSpread: c = s.Minimum + (s.Index - 1) * s.Step; break;
    case scSpreadProportional:
      // Keeps relative distances: 20 within 10 to 30 maps to 50 within 40 to 60. When all measured
      // priorities are equal the division would be by zero, so Minimum is taken.
      c = s.Largest == s.Smallest ? s.Minimum : s.Minimum + (s.Maximum - s.Minimum) * (p - s.Smallest) / (s.Largest - s.Smallest);
      break;
    case scIncrease:
      c = std::min(std::max(p * s.Change / 100, s.Minimum), s.Maximum);
      // Never lets the number rise: 40 at 50 percent becomes 20, but 10 with a Minimum of 30 stays
      // 10.
      c = std::min(c, p);
      break;
    case scDecrease:
      c = std::min(std::max(p * s.Change / 100, s.Minimum), s.Maximum);
      // The mirror case, where the number never falls: 40 at 150 percent becomes 60. A priority
      // already above Maximum stays above it and so ends as -1 below.
      c = std::max(c, p);
      break;
    default: return -1;
  }
  if (c > s.Maximum) {
    // An even spread continues from the same slot.
    --s.Index;
    return -1;
  }
  return c;
}

void ChangeElementPriority(std::int32_t element, std::uint8_t status) {
  if (status > 1) return;
  const double c = SpreadTarget(GetPriority(element), status);
  if (c >= 0) SetPriority(element, c);
}

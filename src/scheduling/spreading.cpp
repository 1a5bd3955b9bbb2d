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
TSpreadState SpreadState;

namespace {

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
  if (spread && minimum == maximum) {
    minimum -= 0.1;
    maximum += 0.1;
  }
  minimum = std::clamp(minimum, 0.0, 99.0);
  maximum = std::clamp(maximum, 0.0001, 100.0);
  if (minimum > maximum) std::swap(minimum, maximum);
}

bool ReadSpreadInputs(const TSpreadInputs& in, TSpreadValues& out) {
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
    if (set.Count() > pmax - pmin + 1) {
      ShowError("Too many elements to fit the priority range!\r\nPriority positions from: " + std::to_string(pmin) +
                " to " + std::to_string(pmax) + "\r\n" + "Queue size: " + std::to_string(set.Count()));
      return false;
    }
  }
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
    if (n > 0) s.Step = std::max(s.Step, 1.0 / n * 100);
  }
  SpreadState = s;
  return true;
}

double SpreadTarget(double p, std::uint8_t status) {
  if (status > 1) return -1;
  TSpreadState& s = SpreadState;
  double c = 0;
  switch (s.Code) {
    case scSpread: c = s.Minimum + (s.Index - 1) * s.Step; break;
    case scSpreadProportional:
      c = s.Largest == s.Smallest ? s.Minimum : s.Minimum + (s.Maximum - s.Minimum) * (p - s.Smallest) / (s.Largest - s.Smallest);
      break;
    case scIncrease:
      c = std::min(std::max(p * s.Change / 100, s.Minimum), s.Maximum);
      c = std::min(c, p);
      break;
    case scDecrease:
      c = std::min(std::max(p * s.Change / 100, s.Minimum), s.Maximum);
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

void PlacePriorities(const std::vector<std::pair<std::int32_t, double>>& targets) {
  if (targets.empty()) return;
  if (CurrentAccessLevel() == alReadOnly) return;
  TDatabase& db = TheCollection();
  TQueue& q = *db.PriorityQueue;
  const std::int32_t n = q.Count();
  // The last target of an element counts.
  std::vector<std::pair<std::int64_t, std::int32_t>> placed;  // (position, element)
  {
    std::vector<std::pair<std::int32_t, double>> t(targets);
    std::stable_sort(t.begin(), t.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < t.size(); ++i)
      if (i + 1 == t.size() || t[i + 1].first != t[i].first) {
        const std::int32_t e = t[i].first;
        if (!db.ElementExists(e)) continue;
        const double x = std::clamp(t[i].second, 0.0, 100.0);
        // The position SetPriority gives in the queue without the element, in the final order.
        const std::int64_t pos = x == 100 ? std::int64_t(n) + 1 : std::int64_t(std::nearbyint((long double)x / 100 * (n - 1))) + 1;
        placed.emplace_back(pos * 2 + (x == 100 ? 1 : 0), e);
      }
  }
  std::vector<bool> isMoved;
  std::int32_t maxE = 0;
  for (auto& p : placed) maxE = std::max(maxE, p.second);
  isMoved.assign(std::size_t(maxE) + 1, false);
  for (auto& p : placed) isMoved[std::size_t(p.second)] = true;
  std::stable_sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::int32_t> rest;
  rest.reserve(std::size_t(n));
  const std::int32_t* d = q.Items.Data();
  for (std::int32_t i = 0; i < n; ++i)
    if (!(d[i] > 0 && d[i] <= maxE && isMoved[std::size_t(d[i])])) rest.push_back(d[i]);
  const std::int64_t total = std::int64_t(rest.size() + placed.size());
  std::vector<std::int32_t> out;
  out.reserve(std::size_t(total));
  std::size_t r = 0, m = 0;
  while (out.size() < std::size_t(total)) {
    const std::int64_t here = std::int64_t(out.size()) + 1;
    if (m < placed.size() && (placed[m].first / 2 <= here || r == rest.size()))
      out.push_back(placed[m++].second);
    else
      out.push_back(rest[r++]);
  }
  q.SetCount(std::int32_t(out.size()));
  for (std::size_t i = 0; i < out.size(); ++i) q.Put(std::int32_t(i) + 1, out[i]);
  q.Changed(1, q.Count());
  q.Save();
  PriorityQueueChanged();
  PriorityConversionCount += std::int32_t(placed.size());
}

std::int32_t SpreadSubsetPriorities(const TQueue& set) {
  if (CurrentAccessLevel() == alReadOnly) return -1;
  if (!ChangeSubsetPriorities(set)) return -1;
  TDatabase& db = TheCollection();
  PriorityConversionCount = 0;
  std::vector<std::pair<std::int32_t, double>> targets;
  targets.reserve(std::size_t(set.Count()));
  bool opened = false;
  db.OpenElementInfoFile(opened);
  try {
    TElementInfo r;
    SpreadState.Index = 0;
    for (std::int32_t i = 1; i <= set.Count(); ++i) {
      const std::int32_t e = set.Get(i);
      if (e <= 0 || db.OutsideElementFile(e)) continue;
      db.ReadElementInfo(e, r);
      if (r.Status == ElementStatus::Deleted) continue;
      ++SpreadState.Index;
      const double c = SpreadTarget(GetPriority(e), std::uint8_t(r.Status));
      if (c >= 0) targets.emplace_back(e, c);
    }
    PlacePriorities(targets);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error changing priorities", &ex);
  }
  db.CloseElementInfoFile(opened);
  return PriorityConversionCount;
}

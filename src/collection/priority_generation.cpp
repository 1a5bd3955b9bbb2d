// Priority categories, the priorities of new extracts and clozes, and building the priority queue from
// the element records of a collection that has none.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/paths.h"

std::uint8_t PriorityCategory(double percentage) {
  if (percentage < 0.0001) return 1;
  const double c = std::nearbyint(20 * std::exp(std::log(percentage / 100) / 4));
  // Compared as a real: a huge or undefined value must not reach the byte conversion.
  if (!(c >= 1)) return 1;
  if (c > 20) return 20;
  return static_cast<std::uint8_t>(c);
}

double PriorityCategoryPercent(std::uint8_t category) { return 100 * SafePower(category / 20.0, 4); }

double NewClozePriority(double parent) {
  double low = 0.4 * parent;
  double high = parent > 0 ? std::exp(0.7 * std::log(parent) + 0.9) : 0;
  if (low > high) {
    low = high;
    high = 1.5 * high;
  }
  high = std::clamp(high, 0.0, 100.0);
  return std::clamp(low + RandomReal() * (high - low), 0.0, 100.0);
}

double NewExtractPriority(std::int32_t length, double parent) {
  double low = 0.7 * parent;
  double high = parent > 0 ? std::exp(1.7 * std::exp(0.2 * std::log(parent))) : 0;
  if (low > high) {
    low = high;
    high = 1.3 * high;
  }
  high = std::clamp(high, 0.0, 100.0);
  return std::clamp(low + RandomReal() * (high - low) * Saturate(length, 100), 0.0, 100.0);
}

namespace {

// Higher keys rank higher: items by a low requested forgetting index and a long interval, topics by a low
// A-Factor and a short interval; whatever is not memorized comes last.
std::int32_t GenerationKey(const TElementInfo& e, std::uint8_t defaultFI) {
  const double fi = e.ForgettingIndex == 0 ? defaultFI : e.ForgettingIndex;
  const double interval = e.Interval == 0 ? 10000 : e.Interval;
  double a = e.AFactor / 1000.0;
  if (a < 1.01) a = 1.01;
  const bool item = e.Type == ElementType::Item;
  double g = 0;
  if (item) {
    const double f = (fi - 3) / 17;
    g = f * f;
  } else {
    g = std::sqrt((a - 1.01) / 0.99);
  }
  double key = 100000 - 100000 * g + e.Postpones + 15 * e.Repetitions;
  if (item)
    key = key + interval;
  else
    key = key - 2 * interval;
  if (e.Status != ElementStatus::Memorized) key = key - 200000;
  if (!item) key = key - 3200;
  return checked::Field<std::int32_t>(checked::Round(key));
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(ResolveCaseInsensitive(path), ec);
}

}  // namespace

void GeneratePriorityQueue() {
  if (!CollectionExists() || !TheCollection().PriorityQueue) return;
  TDatabase& db = TheCollection();
  TQueue& queue = *db.PriorityQueue;
  if (FileExists(queue.FileName)) return;
  const std::int32_t total = db.ElementCount();
  TProgressBox box;
  box.Start("Upgrading Korvantis: Generating Priority Queue", total);
  try {
    TQueue keys(db.CollectionFile("\\temp\\priority.ord"), false);
    // A cancel leaves out the elements not reached: start from nothing.
    queue.Clear(false);
    std::vector<TElementInfo> chunk;
    std::int32_t i = 1;
    while (i <= total) {
      db.ReadElementInfoRange(i, std::min(100, total - i + 1), chunk);
      if (chunk.empty()) throw std::runtime_error("Cannot read element #" + std::to_string(i));
      bool cancelled = false;
      for (const TElementInfo& e : chunk) {
        if (box.Break()) {
          cancelled = true;
          break;
        }
        if (i % 100 == 0) box.ShowDone(i);
        keys.Put(i, -1000000);
        if (e.Status == ElementStatus::Deleted) {
          queue.Put(i, 0);
        } else {
          queue.Put(i, i);
          keys.Put(i, GenerationKey(e, db.Header.DefaultForgettingIndex));
        }
        ++i;
      }
      if (cancelled) break;
    }
    // A key file left by an older collection may be longer than what was processed; the sort needs the
    // two queues alike in length.
    keys.SetCount(queue.Count());
    queue.SortQueue(keys);
    queue.RemoveZeros();
    // An empty queue is no file (an empty file would read the same, but TQueue never leaves one).
    if (queue.Count() > 0) queue.SaveNow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating the priority queue", &e);
  }
  PriorityQueueChanged();
  box.Finish();
}

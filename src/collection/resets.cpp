// Taking learning data away or changing single learning parameters by hand: resetting the whole
// collection, clearing histories, setting A-Factors and forgetting indices (also from typed text),
// priority steps and the delay of an element beyond its optimal interval. Every change of a memorized
// record is bracketed by the learning-parameter updates, so the header and workload stay in step.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/element_operations.h"
#include "collection/history.h"
#include "collection/history_services.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/shell_services.h"
#include "platform/paths.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// The number a user typed; false when the text is not one.
bool TypedNumber(const std::string& text, double& value) {
  int error = 0;
  return TextToReal(text, value, error) && error == 0;
}

}  // namespace

void TDatabase::ResetCollection() {
  if (CurrentAccessLevel() == alReadOnly) return;
  std::unique_ptr<TProgressBox> box;
  bool cancelled = false;
  try {
    CutDrills();
    TElementFileScope elements(*this);
    TContentsScope contents(*this);
    CollectionNeighbours().StopLearning();
    box = std::make_unique<TProgressBox>();
    box->Start("Resetting collection", ElementCount());
    BatchOperationActive = true;
    std::int64_t done = 0;
    TTreeWalk walk(*this);
    for (std::int32_t e = 1; e != 0; e = walk.Next(e)) {
      if (IsMemorized(e)) {
        ResetElement(e, 0);
        ClearElementHistory(e);
      }
      TElementInfo r;
      ReadElementInfo(e, r);
      r.FirstGrade = 8;
      r.RepHist = 0;
      r.LastRepetition = 0;
      if (r.Type == ElementType::Item) r.AFactor = 3000;
      WriteElementInfo(e, r);
      ++done;
      if (done % 10 == 0) {
        box->ShowDone(done);
        if (box->Break()) {
          cancelled = true;
          break;
        }
      }
      if (done % 50 == 0) CollectionNeighbours().RefreshStatistics();
    }
    if (walk.Broken()) {
      // Elements beyond the damage were not reached: the reset is partial, as a cancelled one.
      ReportTreeCycle(walk.BrokenAt());
      cancelled = true;
    }
    BatchOperationActive = false;
  } catch (const std::exception& e) {
    BatchOperationActive = false;
    ShowErrorWithException("Cannot reset the collection", &e);
    cancelled = true;
  }
  try {
    LoadOrCollectOutstanding(true);
    DayMaxOutstanding = GetOutstandingCount(false);
    if (!cancelled) {
      Header.LastDay = 1;
      Header.TotalRepetitions = 0;
      Header.TotalTime = 0;
      Header.ItemBurden = 0;
      Header.TopicBurden = 0;
      ResetAverageRepetitionTime(*this);
      DeleteRepetitionHistoryFile(*this);
      ResetOptimizationRecord(*this);
      SetFirstDayToToday();
      ResetMeasuredForgettingIndex(*this);
      DeleteDirectoryTree(CollectionFile("\\stats"), false);
      WriteDataRecord(false);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot reset the collection", &e);
  }
  if (box) box->Finish();
  CollectionNeighbours().RefreshStatistics();
  // The tree's icons and the browsers' rows still tell the statuses from before the reset, and a learning
  // page left open would grade an element that is pending now.
  CollectionNeighbours().ShowCollectionReset(ShellServices().ShownElement());
}

void TDatabase::ClearElementHistory(std::int32_t e) {
  TElementInfo r;
  ReadElementInfo(e, r);
  if (r.Status == ElementStatus::Deleted || r.RepHist == 0) return;
  std::int32_t link = r.RepHist;
  DeleteElementHistory(*this, e, link);
  ++SubsetOperation.Changes;
  ReadElementInfo(e, r);
  r.RepHist = 0;
  WriteElementInfo(e, r);
}

void TDatabase::ResetRepetitionHistory() {
  const std::int32_t count = ElementCount();
  TProgressBox box;
  box.Start("Resetting repetition history", count);
  try {
    DeleteRepetitionHistoryFile(*this);
    TElementFileScope elements(*this);
    for (std::int32_t e = 1; e <= count; ++e) {
      TElementInfo r;
      ReadElementInfo(e, r);
      if (r.Status != ElementStatus::Deleted && r.RepHist != 0) {
        r.RepHist = 0;
        WriteElementInfo(e, r);
      }
      if (e % 200 == 0) {
        box.ShowDone(e);
        if (box.Break()) break;
      }
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot reset the repetition history", &ex);
  }
  box.Finish();
}

void TDatabase::SetAFactor(std::int32_t e, double a) {
  // One command, one message: a record that disagrees with the statistics fails both of its updates.
  const TFailureScope failures;
  try {
    TElementFileScope elements(*this);
    TElementInfo r;
    ReadElementInfo(e, r);
    const bool differs = r.AFactor / 1000.0 != a;
    // Worked out before the record leaves the statistics: a value below 0 is refused and changes nothing.
    const double rounded = std::nearbyint(a * 1000);
    if (differs && !(rounded >= 0)) throw std::out_of_range("A-Factor below 0");
    UpdateLearningParameters(*this, r, -1);
    if (differs) {
      r.AFactor = std::uint16_t(std::min(65535.0, rounded));
      ++SubsetOperation.Changes;
    }
    WriteElementInfo(e, r);
    UpdateLearningParameters(*this, r, +1);
  } catch (const std::exception&) {
    ShowError("Error setting A-Factor at " + Caption(e));
  }
}

void SetAFactorText(TDatabase& db, std::int32_t e, const std::string& text) {
  double v = 0;
  const bool number = TypedNumber(text, v);
  if (number && (v == 1.0 || v == 0.0)) v = 1.01;
  if (!number || v < 1.01 || v > 4.0) {
    if (!number || v < 1.01) v = 1.01;
    if (v > 6.5) v = 2.0;
    ShowError("Wrong A-Factor: " + text + "\r\n" + "Changed to: " + FormatFloat("0.###", v));
  }
  db.SetAFactor(e, v);
}

void TDatabase::SetForgettingIndex(std::int32_t e, std::uint8_t f) {
  const TFailureScope failures;
  try {
    TElementFileScope elements(*this);
    TElementInfo r;
    ReadElementInfo(e, r);
    UpdateLearningParameters(*this, r, -1);
    if (r.ForgettingIndex != f) {
      r.ForgettingIndex = f;
      ++SubsetOperation.Changes;
    }
    WriteElementInfo(e, r);
    UpdateLearningParameters(*this, r, +1);
  } catch (const std::exception&) {
    ShowError("Error setting forgetting index at " + Caption(e));
  }
}

void SetForgettingIndexText(TDatabase& db, std::int32_t e, const std::string& text) {
  double v = 0;
  if (!TypedNumber(text, v)) v = 0;
  if ((v != 0 && v < 3) || v > 20) {
    v = v > 20 ? 20 : 3;
    ShowError("Wrong forgetting index: " + text + "\r\n" + "Changed to: " + FormatFloat("0.#", v));
  }
  db.SetForgettingIndex(e, std::uint8_t(std::nearbyint(v)));
}

void TDatabase::SetPriority(std::int32_t e, std::int8_t step) {
  const TFailureScope failures;
  try {
    TElementFileScope elements(*this);
    TElementInfo r;
    ReadElementInfo(e, r);
    UpdateLearningParameters(*this, r, -1);
    double p = GetPriority(e);
    const int defaultIndex = Header.DefaultForgettingIndex;
    if (r.ForgettingIndex == 0) r.ForgettingIndex = std::uint8_t(defaultIndex);
    if (r.Type == ElementType::Item) {
      const int old = r.ForgettingIndex;
      const int fresh = std::clamp(step > 0 ? old - 1 : old + 1, 3, 20);
      r.ForgettingIndex = std::uint8_t(fresh);
      if (old != 0) p = p * fresh / old;
    } else if (r.Type == ElementType::Topic || r.Type == ElementType::Task) {
      const int old = r.AFactor;
      int fresh = old;
      // One rule per case: a higher priority shortens the topic's intervals, a lower one lengthens them.
      if (step > 0 && old > 1010)
        fresh = std::max(1010, int(std::nearbyint(old * 0.99)));
      else if (step < 0 && old == 1010)
        fresh = 1011;
      else if (step < 0 && old < 3000)
        fresh = int(std::nearbyint(old * 1.01));
      r.AFactor = std::uint16_t(fresh);
      if (old != 0) p = p * fresh / old;
    }
    if (r.ForgettingIndex == defaultIndex) r.ForgettingIndex = 0;
    WriteElementInfo(e, r);
    UpdateLearningParameters(*this, r, +1);
    ::SetPriority(e, std::clamp(p, 0.0, 100.0));
    CollectionNeighbours().RefreshStatistics();
    CollectionNeighbours().RefreshElementData(e);
  } catch (const std::exception&) {
    ShowError("Error changing element priority");
  }
}

double TDatabase::ItemDelayRatio(const TElementInfo& r, double& recall) {
  double ratio = 1.0;
  const int k = std::min<int>(r.Repetitions, 20);
  try {
    if (k < 1) throw std::range_error("Range check error");
    // The first interval's column is indexed by lapses, not by the A-Factor category: a first
    // interval stands against the optimum it was drawn from.
    const int c = k == 1 ? std::min<int>(r.Lapses, 19) + 1 : AFactorCategory(kItemsKind, r.AFactor / 1000.0);
    const double o = OptimizationRecord->OF(c, k);
    if (o == 0) throw std::domain_error("Division by zero");
    ratio = r.UFactor / o;
    recall = std::pow(0.9, ratio);
  } catch (const std::exception&) {
    ShowError("Error computing item delay\r\nRepetitions: " + std::to_string(k) + "\r\n" + "AFactor: " +
              FormatFloat("0.###", r.AFactor / 1000.0));
    ratio = 1.0;
  }
  return ratio;
}

double TDatabase::TopicDelayRatio(const TElementInfo& r) { return checked::Div(r.UFactor, r.AFactor); }

double TDatabase::GetDelay(const TElementInfo& r, std::int32_t& delay, double& recall) {
  delay = 0;
  recall = 0;
  if (r.Status != ElementStatus::Memorized) return 1.0;
  recall = 1.0;
  const double ratio = r.Type == ElementType::Item ? ItemDelayRatio(r, recall) : TopicDelayRatio(r);
  // A ratio of 0 (a memorized element without a U-Factor) has no delay: a division by zero, as for a
  // topic without an A-Factor; the caller reports it.
  delay = checked::Field<std::int32_t>(checked::Round((1 - checked::Div(1, ratio)) * r.Interval));
  return ratio;
}

void ResetOptimizationRecord(TDatabase& db) {
  if (CurrentAccessLevel() == alReadOnly || !db.OptimizationRecord) return;
  CreateOptimizationRecord(*db.OptimizationRecord);
  // An allocated record keeps its place: allocating it again would report it as already allocated.
  if (!OptimizationRecordAllocated()) AllocateOptimizationRecord(*db.OptimizationRecord);
  db.WriteDataRecord(true);
}

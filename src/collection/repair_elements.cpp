// The repair of element records, the header's counters and distributions, the priority queue, the
// schedule with the workload file, the pending queue and the outstanding queues.
#include <algorithm>
#include "collection/program_state.h"
#include <cstring>
#include <span>

#include "collection/element_file_scope.h"
#include "collection/history.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/repair.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "registries/registry.h"

namespace {

// The latest day the repetition history records: the collection has reached it, whatever the clock says.
std::int32_t latestReachedDay = 0;

// The highest day among the history records that name an element, found by one walk through the
// mapped file. The search starts at 0, so an empty file or one that cannot be opened gives 0, and
// a failure halfway gives the latest day met until then. The exception is dropped because the day
// only widens the bound on last repetition dates in RecoverElement; with 0 that bound is today
// alone.
std::int32_t LatestHistoryDay(TDatabase& db) {
  std::int32_t latest = 0;
  try {
    TRecordFile f(kHistoryRecordSize);
    f.Open(RepetitionHistoryFileName(db), true);
    std::size_t bytes = 0;
    const auto map = f.Map(bytes);
    // A cut record at the end of the file is left out, since a whole record must fit behind at; a
    // null map ends the loop before its first round.
    for (std::size_t at = 0; map && at + kHistoryRecordSize <= bytes; at += kHistoryRecordSize) {
      std::uint32_t element = 0;
      std::int16_t day = 0;
      DecodeHistoryElementAndDay(std::span<const std::uint8_t, kHistoryRecordSize>(map.get() + at, kHistoryRecordSize),
                                 element, day);
      if (element != 0) latest = std::max<std::int32_t>(latest, day);
    }
  } catch (const std::exception&) {
  }
  return latest;
}


constexpr const char* kLine = "\r\n   ";

std::string Num(std::int64_t n) { return std::to_string(n); }

// Membership of a queue's entries by element number, 1..n (entries outside are not marked).
std::vector<std::uint8_t> Membership(const TQueue* q, std::int32_t n) {
  // One byte more than there are elements, so that an element number is its own index and slot 0
  // stays unused. A null queue gives the same table with nothing marked, which lets the caller
  // index it without a test.
  std::vector<std::uint8_t> in(std::size_t(n) + 1, 0);
  if (!q) return in;
  for (std::int32_t i = 1; i <= q->Count(); ++i) {
    const std::int32_t e = q->Get(i);
    if (e >= 1 && e <= n) in[std::size_t(e)] = 1;
  }
  return in;
}

// The three outstanding queues of the element pass, changed in bulk at its end.
struct TOutstandingFix {
  // The first three tables and pending answer "is element n in this queue?" by index, without a
  // search of the queue for each element. They are taken before the pass and updated with each
  // correction noted, so they show the queues as they will be once the lists below are applied.
  std::vector<std::uint8_t> all, items, topics;
  std::vector<std::int32_t> addAll, addItems, addTopics;
  TQueue removeAll, removeItems, removeTopics;
  std::vector<std::uint8_t> pending;
  std::vector<std::int32_t> addPending;
};

// Points at the object on the stack of RecoverElementInfo while its loop runs and is null at other
// times, which is why RecoverElement tests it before each use.
TOutstandingFix* fix = nullptr;

// While the element pass runs, element records and tree nodes are read a run at a time instead of one
// read each. The pass writes only the record and node of the element it works on, and such a write is
// kept in the run too, so the run never shows a record other than the file's.
struct TRecordRun {
  // While this is false Find gives null, and the callers fall back to reading a single record from
  // the file.
  bool active = false;
  std::int32_t first = 0, count = 0;  // records first .. first + count - 1
  std::vector<std::uint8_t> bytes;
  // The bytes of record n (1-based) when the run holds it, reading the run from n on when it does not.
  const std::uint8_t* Find(const TRecordFile& file, std::int32_t n) {
    if (!active || n < 1) return nullptr;
    const std::size_t size = file.RecordSize();
    // A miss starts a new run at n itself, which suits a pass that goes upwards. With 10000
    // records the runs begin at 1, 4097 and 8193, and the last one asks for 10000 - 8192 = 1808
    // records.
    if (n < first || n >= first + count) {
      constexpr std::int64_t kRun = 4096;
      first = n;
      // Emptied before the read, so that a read that fails or throws leaves a run that holds
      // nothing instead of old bytes under new numbers.
      count = 0;
      const std::int64_t left = file.Count() - (n - 1);
      if (left <= 0) return nullptr;
      const std::int64_t asked = std::min(kRun, left);
      // The buffer grows but does not shrink, and a later miss overwrites it or moves it. The
      // pointer Find returns is therefore good only until the next call, and the callers decode it
      // at once.
      if (bytes.size() < std::size_t(asked) * size) bytes.resize(std::size_t(asked) * size);
      count = std::int32_t(file.ReadRange(n - 1, asked, bytes.data()));
      if (count < 1) return nullptr;
    }
    return bytes.data() + std::size_t(n - first) * size;
  }
  // Keeps a held record equal to the file after a write. Without it a later read of n in the same
  // pass would bring back the bytes from before the correction. A record outside the run needs
  // nothing, as it will be read from the file when it is asked for.
  void Written(std::int32_t n, const std::uint8_t* data, std::size_t size) {
    if (active && n >= first && n < first + count) std::memcpy(bytes.data() + std::size_t(n - first) * size, data, size);
  }
};
// recordRun serves the element records and nodeRun the tree nodes; each has its own range and
// buffer, so a miss in one does not disturb the other.
TRecordRun recordRun, nodeRun;

// Turns both runs on for the length of a block. The destructor puts empty runs in their place,
// also when the block is left by a break or an exception, so reads outside the pass go to the file
// and cannot meet stale bytes.
class TRecordRunScope {
public:
  TRecordRunScope() { recordRun.active = nodeRun.active = true; }
  ~TRecordRunScope() { recordRun = nodeRun = TRecordRun{}; }
  TRecordRunScope(const TRecordRunScope&) = delete;
  TRecordRunScope& operator=(const TRecordRunScope&) = delete;
};

// The seven distributions in the order of their report, each with its copy in the saved header.
template <typename F>
void ForEachDistribution(DataRecord& h, DataRecord& saved, F&& f) {
  // VerifyDistributions steps through its table of texts once per call of f, so a change of order
  // here needs the same change there.
  f(std::span(h.ItemAFactorDistribution), std::span(saved.ItemAFactorDistribution));
  f(std::span(h.TopicAFactorDistribution), std::span(saved.TopicAFactorDistribution));
  f(std::span(h.ItemRepetitionDistribution), std::span(saved.ItemRepetitionDistribution));
  f(std::span(h.TopicRepetitionDistribution), std::span(saved.TopicRepetitionDistribution));
  f(std::span(h.ItemIntervalDistribution), std::span(saved.ItemIntervalDistribution));
  f(std::span(h.TopicIntervalDistribution), std::span(saved.TopicIntervalDistribution));
  f(std::span(h.LapsesDistribution), std::span(saved.LapsesDistribution));
}

}  // namespace

// ---- helpers of the steps ----

std::int32_t TRDatabase::Today32() { return Today(); }

std::string TRDatabase::DateOf(std::int32_t day) {
  // A damaged day may lie beyond any date: it is told as the number it is, and the check goes on.
  try {
    return FormatDateTime("ddddd", DayNumberToDate(day));
  } catch (const std::exception&) {
    return "day " + std::to_string(day);
  }
}

// Record n counted from 1, taken from the run when it holds it and otherwise read on its own. A
// number below 1 or past the end of the file throws, so a caller never goes on with a half-filled
// record.
void TRDatabase::ReadRecord(std::int32_t n, TElementInfo& record) {
  if (const std::uint8_t* held = recordRun.Find(ElementInfoFile, n)) {
    record = DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize>(held, kElementInfoSize));
    return;
  }
  std::array<std::uint8_t, kElementInfoSize> bytes{};
  if (n < 1 || !ElementInfoFile.Read(n - 1, bytes.data()))
    throw std::out_of_range("Read beyond end of file: element #" + Num(n));
  record = DecodeElementInfo(bytes);
}

// The only way records are written here: the file first, then the copy in the run. A write that
// went past this method during the pass would leave the run with old bytes.
void TRDatabase::WriteRecord(std::int32_t n, const TElementInfo& record) {
  std::array<std::uint8_t, kElementInfoSize> bytes{};
  EncodeElementInfo(record, bytes);
  ElementInfoFile.Write(n - 1, bytes.data());
  recordRun.Written(n, bytes.data(), bytes.size());
}

void TRDatabase::SetSchedule(std::int32_t n, std::int32_t day) {
  if (RepetitionSchedule) RepetitionSchedule->Put(n, day);
}

// ---- sizing and distributions ----

std::int32_t TRDatabase::SizeCollection() {
  try {
    // The qualified name is needed because ElementCount alone is the value this class keeps for
    // itself, while this call asks the base class for the number of records.
    const std::int32_t e = TDatabase::ElementCount();
    const std::int32_t c = ContentsNodeCount();
    if (e != c)
      ReportMessage("Different number of elements in contents.dat and elinfo.dat\r\n   Hierarchy: " + Num(c) +
                    " elements" + kLine + "ItemInfo:  " + Num(e) + " elements");
    // This comparison and the next only report. Header.Total leaves deleted elements out, so a
    // file longer than Total is normal and only a shorter one is told about.
    if (e < Header.Total)
      ReportMessage("Number of elements in elinfo.dat is less than reported as Total\r\n   ItemInfo: " + Num(e) +
                    " elements" + kLine + "Total:  " + Num(Header.Total) + " elements");
    if (c < Header.Total)
      ReportMessage("Number of elements in Contents.DAT is less than reported as Total\r\n   Hierarchy: " + Num(c) +
                    " elements" + kLine + "Total:  " + Num(Header.Total) + " elements");
    // Nodes beyond a cut element file keep their elements: the missing records are added, so that one
    // repair leaves both files the same length (counting the records alone, every later check would find
    // the longer tree file again).
    return std::max(e, c);
  } catch (const std::exception&) {
    ShowError("Error sizing the collection");
    // When the files cannot be measured, the header's total is the remaining figure to go by.
    return Header.Total;
  }
}

// Moves the header's distributions aside and zeroes them, so that they can be counted anew and
// then compared by VerifyDistributions or put back by RestoreDistributions. A second call before
// either of these would save the zeros over the reported values.
void TRDatabase::SaveDistributions() {
  ForEachDistribution(Header, SavedDistributions, [](std::span<std::uint16_t> v, std::span<std::uint16_t> saved) {
    std::copy(v.begin(), v.end(), saved.begin());
    std::fill(v.begin(), v.end(), std::uint16_t(0));
  });
}

// Drops whatever has been counted since SaveDistributions and brings the earlier values back into
// the header.
void TRDatabase::RestoreDistributions() {
  ForEachDistribution(Header, SavedDistributions, [](std::span<std::uint16_t> v, std::span<std::uint16_t> saved) {
    std::copy(saved.begin(), saved.end(), v.begin());
  });
}

// Compares the saved distributions with the recounted ones, category by category, and reports the
// differences. It changes nothing: the recounted values already stand in the header and remain
// there.
void TRDatabase::VerifyDistributions() {
  LogNote("Verifying A-Factor, Lapses and Repetitions distributions");
  struct TRow {
    const char* text;
    const char* saved;
    const char* found;
  };
  // One row for each distribution, in the order ForEachDistribution visits them; the callback
  // finds its texts by position alone.
  static const TRow rows[7] = {
      {"A-Factor distribution discrepancy in category ", "Items reported: ", "Items found:    "},
      {"Topic A-Factor distribution discrepancy in category ", "Topics reported: ", "Topics found:    "},
      {"Repetition distribution discrepancy in category ", "Items reported: ", "Items found:    "},
      {"Topic review distribution discrepancy in category ", "Topics reported: ", "Topics found:    "},
      {"Item interval distribution discrepancy in category ", "Items reported: ", "Items found:    "},
      {"Topic interval distribution discrepancy in category ", "Topics reported: ", "Topics found:    "},
      {"Lapses distribution discrepancy in category ", "Items reported: ", "Items found:    "}};
  int row = 0;
  ForEachDistribution(Header, SavedDistributions, [&](std::span<std::uint16_t> v, std::span<std::uint16_t> saved) {
    // Categories are told from 1, so index 0 appears as category 1. A recounted value of 60000 or
    // more is not reported, even when it differs.
    for (std::size_t c = 0; c < v.size(); ++c)
      if (saved[c] != v[c] && v[c] < 60000)
        ReportMessage(rows[row].text + Num(std::int64_t(c) + 1) + kLine + rows[row].saved + Num(saved[c]) + kLine +
                      rows[row].found + Num(v[c]));
    ++row;
  });
}

// ---- the element pass ----

void TRDatabase::RecoverElementInfo() {
  // RecoverElement adds each element to one of these by the status it ends with, and VerifyCounts
  // sets them against the header and the queues. They must start from zero or a second repair
  // would add to the first.
  PendingFound = MemorizedFound = ItemsFound = MemorizedItemsFound = DismissedFound = DeletedFound = 0;
  // Kept for two uses: the corrections are reported against it at the end, and an aborted pass
  // takes its figures back from it.
  const DataRecord before = Header;
  // The burdens, means and memorized counts are built up again from nothing, as RecoverElement
  // hands each memorized element to UpdateLearningParameters. Whatever was left in them would be
  // counted twice.
  Header.Memorized = 0;
  Header.MemorizedItems = 0;
  Header.ItemBurden = Header.TopicBurden = 0;
  Header.MeanRepetitions = Header.MeanLapses = Header.MeanInterval = Header.MeanLastRepetition = 0;
  Header.MeanAFactor = Header.MeanForgettingIndex = 0;
  TOutstandingFix bulk;
  fix = &bulk;
  // Read once before the loop, because the date check of each element uses it as the second bound
  // beside today.
  latestReachedDay = LatestHistoryDay(*this);
  try {
    TElementFileScope elements(*this);
    TContentsScope contents(*this);
    const std::int32_t n = ElementCount;
    // Taken before the first element is looked at, so that the pass compares with the queues as
    // they were found.
    bulk.all = Membership(OutstandingQueue.get(), n);
    bulk.items = Membership(OutstandingItems.get(), n);
    bulk.topics = Membership(OutstandingTopics.get(), n);
    bulk.pending = Membership(PendingQueue.get(), n);
    LogNote("Verifying integrity of element data (" + Num(TDatabase::ElementCount()) + " elements in elinfo.dat)");
    // Only ever grown here, so that each element up to n has an entry to read and to set; a longer
    // schedule is left as it is.
    if (RepetitionSchedule && RepetitionSchedule->Count() < n) RepetitionSchedule->SetCount(n);
    // The pass writes no component: one look at the file's size serves every element.
    const std::int64_t componentBytes = ComponentFileSize();
    const TRecordRunScope runs;
    THeldRun held;
    for (std::int32_t e = 1; e <= n; ++e) {
      // Reports e - 1, the last element whose work is finished, before the loop can break. Finish
      // below follows a break as well as a full pass.
      held.Done(e - 1);
      if (Progress(1, e % 50 == 0)) break;
      try {
        // The element file is shorter than the collection. As e goes upwards, a missing record
        // lands at the end of the file: with 98 records and 100 elements, e = 99 and then e = 100
        // each add one.
        if (ElementInfoFile.Count() < e) {
          ReportMessage("Adding missing element " + Num(e));
          TElementInfo record;
          NewElementInfo(record, ElementType::Topic);
          record.Status = ElementStatus::Dismissed;
          record.TitlePtr = 0;
          // The record stands in the file before the registry is given e as the user of the new
          // text. It is then read again, so that the title is set in what the file holds at that
          // moment. Without a registry the element keeps title 0.
          WriteRecord(e, record);
          if (TextRegistry) {
            const std::int32_t title = TextRegistry->UpdateUserText(0, "Recovered #" + Num(e), e);
            ReadRecord(e, record);
            record.TitlePtr = title;
            WriteRecord(e, record);
          }
        }
      } catch (const std::exception& ex) {
        ShowErrorWithException("Error recovering iteminfo data #" + Num(e), &ex);
        // An element whose record could not be added has nothing to check, so the pass goes on
        // with the next one.
        continue;
      }
      RecoverElement(e, componentBytes);
    }
    held.Finish();
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot proceed with elinfo.dat recovery", &ex);
  }
  // Cleared as soon as the loop is over, also after an error, because bulk leaves with this
  // function. The lists themselves are still used just below.
  fix = nullptr;
  // The queues change in bulk: one pass each instead of a shift per element.
  try {
    // Removals go first and in one call, then the additions. A queue that does not exist is passed
    // over, although RecoverElement may have noted changes for it.
    auto apply = [](TQueue* q, const std::vector<std::int32_t>& add, TQueue& remove) {
      if (!q) return;
      if (remove.Count() > 0) q->RemoveQueue(remove);
      for (std::int32_t e : add) q->Add(e, false);
    };
    apply(OutstandingQueue.get(), bulk.addAll, bulk.removeAll);
    apply(OutstandingItems.get(), bulk.addItems, bulk.removeItems);
    apply(OutstandingTopics.get(), bulk.addTopics, bulk.removeTopics);
    if (PendingQueue && !bulk.addPending.empty()) {
      // Saving is held off while the elements are added and the earlier setting is then put back,
      // so that one SaveNow serves the whole list instead of a save for each addition.
      const bool autoSave = PendingQueue->AutoSave;
      PendingQueue->AutoSave = false;
      for (std::int32_t e : bulk.addPending) PendingQueue->Add(e, true);
      PendingQueue->AutoSave = autoSave;
      PendingQueue->SaveNow();
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error saving the outstanding queue", &ex);
  }
  // After an aborted pass the counts cover only the first part of the collection; compared with
  // the header they would report errors that are not there and spoil the totals.
  if (!Aborted) VerifyCounts();
  if (Aborted) {
    // Puts back the figures that were zeroed at the start. Records, nodes, schedule entries and
    // queue changes made before the abort stay, since each was a finished correction of its own
    // element.
    Header.Memorized = before.Memorized;
    Header.MemorizedItems = before.MemorizedItems;
    Header.ItemBurden = before.ItemBurden;
    Header.TopicBurden = before.TopicBurden;
    Header.MeanRepetitions = before.MeanRepetitions;
    Header.MeanLapses = before.MeanLapses;
    Header.MeanInterval = before.MeanInterval;
    Header.MeanLastRepetition = before.MeanLastRepetition;
    Header.MeanAFactor = before.MeanAFactor;
    Header.MeanForgettingIndex = before.MeanForgettingIndex;
    return;
  }
  // Reached only by a complete pass, so the values now in the header come from all the elements
  // that could be counted.
  ReportCorrection("Memorized", before.Memorized, Header.Memorized);
  ReportCorrection("Memorized items", before.MemorizedItems, Header.MemorizedItems);
  ReportCorrection("Item Burden", before.ItemBurden, Header.ItemBurden);
  ReportCorrection("Topic Burden", before.TopicBurden, Header.TopicBurden);
  ReportCorrection("Avg Reps", before.MeanRepetitions, Header.MeanRepetitions);
  ReportCorrection("Avg Laps", before.MeanLapses, Header.MeanLapses);
  ReportCorrection("Avg Interval", before.MeanInterval, Header.MeanInterval);
  ReportCorrection("Avg Last Rep", before.MeanLastRepetition, Header.MeanLastRepetition);
  ReportCorrection("Avg A-Factor", before.MeanAFactor, Header.MeanAFactor);
  ReportCorrection("Avg FI", before.MeanForgettingIndex, Header.MeanForgettingIndex);
}

// Corrects one element in a fixed order: status and type, the tree node, learning data, pointers,
// counters, dates, factors, then schedule and queues. Each step relies on the ones before it. The
// record is changed in memory and written once at the end, while the node and the schedule are
// written on the spot. An exception is reported and ends the work on this element alone.
void TRDatabase::RecoverElement(std::int32_t n, std::int64_t componentBytes) {
  try {
    TElementInfo r;
    ReadRecord(n, r);
    if (ContentsFile.Count() < n) {
      TContentsNode zero;
      std::array<std::uint8_t, kContentsNodeSize> bytes{};
      // A tree file that is too short is filled with blank nodes until node n exists, so that the
      // read below finds one.
      EncodeContentsNode(zero, bytes);
      while (ContentsFile.Count() < n) ContentsFile.Write(ContentsFile.Count(), bytes.data());
    }
    TContentsNode g;
    if (const std::uint8_t* held = nodeRun.Find(ContentsFile, n))
      g = DecodeContentsNode(std::span<const std::uint8_t, kContentsNodeSize>(held, kContentsNodeSize));
    else
      ReadNode(n, g);
    // A node mended here is kept in the run as it goes to the file.
    const auto writeNode = [&] {
      WriteNode(n, g);
      std::array<std::uint8_t, kContentsNodeSize> bytes{};
      EncodeContentsNode(g, bytes);
      nodeRun.Written(n, bytes.data(), bytes.size());
    };
    // Serves the comparison at the end that decides whether to write, and tells which elements
    // were memorized when read, even if a step below takes that status away.
    const TElementInfo original = r;
    const std::int32_t today = Today32();
    // Factors are stored in thousandths: 1300 is shown as 1.300.
    auto factor = [](std::uint16_t v) { return FormatFloat("0.000", v / 1000.0); };

    // 1-2: status and type; the memorized items are counted by the status they end with (below)
    if (std::uint8_t(r.Status) > 3) {
      ReportMessage("Unknown item status " + Num(std::uint8_t(r.Status)));
      // The status is worked out from the learning data, so this must come before the steps that
      // clear such data.
      r.Status = StatusByLearningData(r);
    }
    // Type 1 counts as an item unless the element is deleted. The status has been settled by now,
    // so the count goes by a known one; an unknown type becomes a topic and is not counted as an
    // item.
    const std::uint8_t type = std::uint8_t(r.Type);
    if (type == 1) {
      if (r.Status != ElementStatus::Deleted) ++ItemsFound;
    } else if (type != 0 && type != 2) {
      ReportMessage("Unknown item type " + Num(type));
      r.Type = ElementType::Topic;
    }
    // 3-4: the node's deleted mark follows the record
    if (r.Status != ElementStatus::Deleted && g.Deleted != 0) {
      ReportMessage("Element is marked as deleted in the hierarchy #" + Num(n));
      // The record decides and the node follows. The opposite case below works the same way, so
      // after these two steps both files agree on whether the element is deleted.
      g.Deleted = 0;
      writeNode();
    }
    if (r.Status == ElementStatus::Deleted) {
      if (g.Deleted == 0) {
        ReportMessage("Removing deleted element that makes part of the hierarchy #" + Num(n));
        g.Deleted = 1;
        writeNode();
      }
      if (r.TitlePtr != -1) {
        ReportMessage("Non-zero title in a deleted item #" + Num(n));
        r.TitlePtr = -1;
      }
    }
    // 5-7: learning data of elements that are not memorized
    const bool carries = r.Interval != 0 || r.Repetitions != 0 || r.Lapses != 0 || r.FirstGrade < 6;
    // A last repetition day counts as leftover data only for a deleted element. For a pending or
    // dismissed one it is neither tested nor cleared.
    if (r.Status == ElementStatus::Deleted && (carries || r.LastRepetition != 0)) {
      ReportMessage("Non-zero parameters in a deleted item #" + Num(n));
      r.Interval = 0;
      r.Repetitions = r.Lapses = 0;
      r.LastRepetition = 0;
      // The test above takes a first grade below 6 as learning data, so 8 stands for none and the
      // next repair finds nothing to clear.
      r.FirstGrade = 8;
    } else if ((r.Status == ElementStatus::Pending || r.Status == ElementStatus::Dismissed) && carries) {
      ReportMessage(std::string(r.Status == ElementStatus::Pending ? "Non-zero parameters in a pending item #"
                                                                   : "Non-zero parameters in a dismissed item #") +
                    Num(n));
      r.Interval = 0;
      r.Repetitions = r.Lapses = 0;
      r.FirstGrade = 8;
    }
    // 9.1: a memorized element needs an interval and a repetition. Its schedule entry is held to the day
    // its record gave before the reset; the reset alone takes it off the schedule and the outstanding queues.
    bool reset = false;
    std::int32_t resetDay = 0;
    if (r.Status == ElementStatus::Memorized && (r.Interval == 0 || r.Repetitions == 0)) {
      ReportMessage("Resetting item #" + Num(n) + " with wrong repetition data");
      reset = true;
      // Must be worked out before the fields are cleared. A record with last repetition 500,
      // interval 20 and no repetitions gives 520, the day its schedule entry should still hold.
      resetDay = std::int32_t(r.LastRepetition) + r.Interval;
      // As a pending element it is counted and flagged as such further down, and it joins the
      // pending queue if it is not there yet.
      r.Status = ElementStatus::Pending;
      r.Interval = 0;
      r.Repetitions = r.Lapses = 0;
      r.LastRepetition = 0;
      r.FirstGrade = 8;
    }
    // 10-13: pointers
    const std::int32_t highest = TextRegistry ? TextRegistry->HighestPosition : 0;
    // -1 means no title, as deleted elements carry it, and 0 is what a wrong pointer becomes.
    // Without a text registry highest is 0, so these two are the only values accepted.
    if (r.TitlePtr > highest || r.TitlePtr < -1) {
      ReportMessage("Wrong title pointer at " + ElementCaption(n) + kLine + "Value=" + Num(r.TitlePtr));
      r.TitlePtr = 0;
    }
    // Left as it is: the component writer never overwrites a block that is not the element's own, so a
    // pointer beyond a cut file is only told about.
    if (r.ComponentPtr >= 0 && std::int64_t(r.ComponentPtr) > componentBytes)
      ReportMessage("Wrong component pointer " + Num(r.ComponentPtr));
    if (r.MaxCompSize > 40400) {
      ReportMessage("Wrong size of topic components " + Num(r.MaxCompSize));
      // Set to 1 and not to 0, because the next check takes size 0 with a pointer as a
      // contradiction and would drop the pointer. If the pointer is -1, that same check turns the
      // 1 into 0.
      r.MaxCompSize = 1;
    }
    if (r.Status != ElementStatus::Deleted &&
        ((r.MaxCompSize == 0 && r.ComponentPtr != -1) || (r.ComponentPtr == -1 && r.MaxCompSize != 0))) {
      ReportMessage("Empty element #" + Num(n) + " contains non-empty component pointers");
      // Size 0 and pointer -1 belong together: a record with size 0 and pointer 512, or size 3 and
      // pointer -1, ends up with both marked empty. Deleted records are passed over, as they are
      // replaced whole below.
      r.MaxCompSize = 0;
      r.ComponentPtr = -1;
    }
    // 14-15: counters of one byte
    if (r.Lapses != 0) {
      // The type has been corrected by now, so an element just turned into a topic loses its
      // lapses here as well.
      if (r.Type != ElementType::Item) {
        ReportMessage("Non-zero lapses in non-item element\r\n   Element: " + Num(n) + kLine + "Lapses: " +
                      Num(r.Lapses));
        r.Lapses = 0;
      } else if (r.Lapses > 250) {
        ReportMessage("More than 250 lapses registered\r\n   Element: " + Num(n) + kLine + "Lapses: " + Num(r.Lapses));
        r.Lapses = 0;
      }
    }
    if (r.Repetitions > 250) {
      ReportMessage("More than 250 repetitions registered\r\n   Element: " + Num(n) + kLine + "Repetitions: " +
                    Num(r.Repetitions));
      // Cut to the limit and not to zero: a memorized element with no repetitions would be reset
      // by the next repair. Lapses have no such rule and go to 0.
      r.Repetitions = 250;
    }
    // 16-18: dates; the next repetition is taken from the corrected record below. A clock behind the days
    // the history has reached must not move last repetitions back: the later of both bounds them.
    // Until a memorized element is counted (this one included) the days may have started anew at the
    // opening, as nothing was memorized, and a creation day after today is no error.
    const std::int32_t latest = std::max(today, latestReachedDay);
    // One day beyond the later bound is still accepted. With today 1000 and a history that reaches
    // 1005, a last repetition on 1006 stays, while 1007 is set back to 1005.
    if ((Header.Memorized > 0 || r.Status == ElementStatus::Memorized) && r.Status != ElementStatus::Deleted &&
        r.LastRepetition > latest + 1) {
      ReportMessage("Wrong last repetition date\r\n   Item:  " + Num(n) + kLine + "Date:  " + DateOf(r.LastRepetition) +
                    kLine + "Today: " + DateOf(today));
      r.LastRepetition = std::int16_t(latest);
    }
    if (r.Interval > 21900) {
      ReportMessage("Too long interval of " + Num(r.Interval) + " days in item " + Num(n));
      r.Interval = 10;
    }
    // Each value may be within its own limit while the sum is not: 30000 with an interval of 7000
    // gives 37000. The element then counts as repeated today and comes up again in 10 days. The
    // sum is taken in 32 bits, since it can exceed the 16 bits of the stored day.
    if (std::int32_t(r.LastRepetition) + r.Interval > 36500) {
      ReportMessage("Too long interval (" + Num(r.Interval) + ")before the next repetition on " +
                    DateOf(std::int32_t(r.LastRepetition) + r.Interval) + " for item #" + Num(n));
      r.LastRepetition = std::int16_t(today);
      r.Interval = 10;
    }
    // A last repetition before the collection's first day is learning data brought from elsewhere; only a
    // next repetition there has no day of the schedule to go to.
    if (r.Status == ElementStatus::Memorized) {
      // Kept because the call below may change the interval in the record, and the report shows
      // both values.
      const std::uint16_t interval = r.Interval;
      if (DueNoEarlierThanFirstDay(r))
        ReportMessage("Next repetition before the first day of the collection at " + ElementCaption(n) + kLine +
                      "Last repetition: " + DateOf(r.LastRepetition) + kLine + "Interval: " + Num(interval) +
                      " -> " + Num(r.Interval));
    }
    // 19-20: factors
    if (r.Type == ElementType::Item && r.AFactor < 1200) {
      ReportMessage("Wrong A-Factor: " + factor(r.AFactor) + " at Item #" + Num(n));
      // A wrong item factor is raised to 1.300, a little above the lowest value accepted, while a
      // topic gets the lowest value itself. Elements of type 2 are not tested.
      r.AFactor = 1300;
    } else if (r.Type == ElementType::Topic && r.AFactor < 1010) {
      ReportMessage("Wrong A-Factor: " + factor(r.AFactor) + " at Topic #" + Num(n));
      r.AFactor = 1010;
    }
    // The status does not change between memorized and other states after this point, so the rest
    // of the method can rely on this one value.
    const bool memorized = r.Status == ElementStatus::Memorized;
    if (memorized) {
      if (r.UFactor < 1000) {
        ReportMessage("U-Factor less than 1.00: " + factor(r.UFactor) + " at " + ElementCaption(n));
        r.UFactor = 1400;
      } else if (r.UFactor > 60000) {
        ReportMessage("U-Factor above 60: " + factor(r.UFactor) + " at " + ElementCaption(n));
        r.UFactor = 60000;
      }
      // After a single repetition the U-Factor is the interval itself in thousandths: 7 days give
      // 7000. The limit of 60 days keeps the product at 60000 or less, which fits the 16-bit field
      // and the upper bound above.
      if (r.Repetitions == 1 && r.Interval <= 60 && r.Interval * 1000 != r.UFactor) {
        ReportMessage("Interval vs. U-Factor mismatch: " + factor(r.UFactor) + " at " + ElementCaption(n));
        r.UFactor = std::uint16_t(r.Interval * 1000);
      }
    }
    // 8-9: schedule, day counts and outstanding queues agree with the record
    const std::int32_t d = memorized ? std::int32_t(r.LastRepetition) + r.Interval : 0;
    const std::int32_t s = RepetitionSchedule ? RepetitionSchedule->Get(n) : 0;
    // The expected day is the one the record gives, also for an element that is then taken off the schedule.
    const std::int32_t expected = reset ? resetDay : std::int32_t(r.LastRepetition) + r.Interval;
    // A reset element is reported only when its entry disagreed with its old record. With a reset
    // day of 520 and an entry of 520 there is no message, yet the entry still differs from d = 0
    // and is cleared below.
    if (reset ? s != resetDay : s != d)
      ReportMessage("Wrong date of the next repetition at item #" + Num(n) + kLine + "Expected: " + DateOf(expected) +
                    kLine + "Found: " + DateOf(s));
    if (s != d) SetSchedule(n, d);
    const bool item = r.Type == ElementType::Item;
    if (memorized) {
      // These counts by day are what VerifyWorkload later takes as true and writes to the workload
      // file, so they must be made from the corrected day.
      TQueue& perDay = item ? *ItemsPerDay : *TopicsPerDay;
      perDay.Put(d, perDay.Get(d) + 1);
    }
    // Only an element memorized when read is held to the outstanding queues; the other entries stay, as the
    // next opening collects the day's queues anew from the schedule.
    if (fix && original.Status == ElementStatus::Memorized) {
      const std::size_t at = std::size_t(n);
      // Due means that the interval has run out today or earlier; an element due tomorrow belongs
      // in none of the three queues.
      const bool due = memorized && d <= today;
      // Compares what should be with the table and notes an addition or a removal when they
      // differ. The table is changed along with the list, so it goes on showing the queue as it
      // will be; the queue itself is not touched before the end of the pass.
      auto keep = [&](std::vector<std::uint8_t>& in, std::vector<std::int32_t>& add, TQueue& remove, bool wanted,
                      const char* missing, const char* misplaced) {
        if (wanted && !in[at]) {
          ReportMessage(missing + Num(n) + " missing from the outstanding queue");
          add.push_back(n);
          in[at] = 1;
        } else if (!wanted && in[at]) {
          // A reset element that was due leaves the queues with the reset's own report.
          if (!(reset && resetDay <= today)) ReportMessage(misplaced + Num(n) + " misplaced in the outstanding queue");
          remove.Add(n, false);
          in[at] = 0;
        }
      };
      // An element is held to the common queue and to the one of its type. An item whose type was
      // turned into topic leaves the items and joins the topics, while its place in the common
      // queue stays.
      keep(fix->all, fix->addAll, fix->removeAll, due, "Element #", "Element #");
      keep(fix->items, fix->addItems, fix->removeItems, due && item, "Item #", "Item #");
      keep(fix->topics, fix->addTopics, fix->removeTopics, due && !item, "Topic #", "Topic #");
    }
    // 21-22: a deleted record is a clean one; flags and counts by status
    if (r.Status == ElementStatus::Deleted) {
      // Replaces the whole record, type included, so the earlier corrections of a deleted element
      // matter for their reports only. It has to come after the queue step, which still needs the
      // element's own type.
      TElementInfo clean;
      NewElementInfo(clean, ElementType::Topic);
      clean.Status = ElementStatus::Deleted;
      clean.TitlePtr = -1;
      r = clean;
    }
    // Each element gets one status flag and adds to one count. VerifyPriorityQueue and
    // VerifyPendingQueue work from these flags, so they depend on this pass having run first.
    switch (r.Status) {
      case ElementStatus::Pending:
        SetFlag(n, RepairFlag::Pending);
        ++PendingFound;
        // The addition is only noted here and made after the loop. A null fix means there is no
        // list to note it in.
        if (fix && !fix->pending[std::size_t(n)]) {
          ReportMessage("Element missing from the pending queue: #" + ElementCaption(n));
          fix->addPending.push_back(n);
          fix->pending[std::size_t(n)] = 1;
        }
        break;
      case ElementStatus::Memorized:
        SetFlag(n, RepairFlag::Memorized);
        ++MemorizedFound;
        // Counted by the corrected type and status, so an item that was reset above is not among
        // them.
        if (r.Type == ElementType::Item) ++MemorizedItemsFound;
        break;
      case ElementStatus::Dismissed:
        SetFlag(n, RepairFlag::Dismissed);
        ++DismissedFound;
        break;
      default:
        SetFlag(n, RepairFlag::Deleted);
        ++DeletedFound;
        break;
    }
    // 23-24: written back when anything changed
    if (!(r == original)) WriteRecord(n, r);
    // Adds this element, with its corrected values, to the header figures that were zeroed before
    // the pass. Elements that are not memorized have no part in them.
    if (memorized) UpdateLearningParameters(*this, r, +1);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error recovering iteminfo data #" + Num(n), &ex);
  }
}

// Sets the counts of the element pass against the header and the lengths of the queues. Header
// counts are corrected here; a queue of the wrong length is only reported, as VerifyPendingQueue
// and VerifyPriorityQueue look at the entries themselves.
void TRDatabase::VerifyCounts() {
  try {
    const std::int32_t n = ElementCount;
    // The elements found missing were added before this call, so a difference that remains comes
    // from surplus entries or from additions that did not succeed.
    const std::int32_t pendingLength = PendingQueue ? PendingQueue->Count() : 0;
    if (PendingFound != pendingLength)
      ReportMessage("Wrong pending element count\r\n   Expected: " + Num(pendingLength) + kLine + "Found:    " +
                    Num(PendingFound));
    if (MemorizedFound != Header.Memorized) {
      ReportMessage("Wrong memorized element count\r\n   Expected: " + Num(Header.Memorized) + kLine + "Found:    " +
                    Num(MemorizedFound));
      Header.Memorized = MemorizedFound;
    }
    if (MemorizedItemsFound != Header.MemorizedItems) {
      ReportMessage("Wrong memorized items count\r\n   Expected: " + Num(Header.MemorizedItems) + kLine +
                    "Found:    " + Num(MemorizedItemsFound));
      Header.MemorizedItems = MemorizedItemsFound;
    }
    if (ItemsFound != Header.Items) {
      ReportMessage("Wrong item count\r\n   Expected: " + Num(Header.Items) + kLine + "Found:    " + Num(ItemsFound));
      Header.Items = ItemsFound;
    }
    // The header holds no count of deleted elements; it follows from the total. With 100 elements
    // and a total of 95 it is 5, and if 7 were found the total becomes 93.
    if (n - Header.Total != DeletedFound) {
      ReportMessage("Wrong deleted element count\r\n   Expected: " + Num(n - Header.Total) + kLine + "Found:    " +
                    Num(DeletedFound) + kLine + "Last no:  " + Num(n) + kLine + "Total:    " + Num(Header.Total));
      Header.Total = n - DeletedFound;
    }
    // Total has just been made to agree with the deleted count, so a difference here means that
    // some element was given no status at all, as when its check ended in an exception.
    if (PendingFound + MemorizedFound + DismissedFound != Header.Total)
      ReportMessage("Wrong element count\r\n   Expected: " + Num(Header.Total) + kLine + "Found:    " +
                    Num(PendingFound + MemorizedFound + DismissedFound));
    const std::int32_t priorityLength = PriorityQueue ? PriorityQueue->Count() : 0;
    if (n - DeletedFound != priorityLength)
      ReportMessage("Wrong priority queue size\r\n   Expected: " + Num(n - DeletedFound) + kLine + "Found: " +
                    Num(priorityLength));
  } catch (const std::exception&) {
    ShowError("Error verifying item count");
  }
}

// ---- the priority queue ----

void TRDatabase::VerifyPriorityQueue() {
  // Works in two steps: entries that do not belong are zeroed and squeezed out, then elements
  // without a place are put in. Which elements are deleted is known from the flags of the element
  // pass.
  if (!PriorityQueue) return;
  TQueue& q = *PriorityQueue;
  try {
    LogNote("Verifying the priority queue of " + Num(q.Count()) + " elements");
    const std::int32_t n = ElementCount;
    bool changed = false;
    for (std::int32_t p = 1; p <= q.Count(); ++p) {
      const std::int32_t e = q.Get(p);
      // The range is tested first because the flags are looked up by element number, and only 1 to
      // n are elements.
      if (e < 1 || e > n) {
        ReportMessage("Wrong element in the priority queue: #" + Num(e));
        // Zeroed and not removed at once, so that the positions still to be visited do not shift
        // under the loop.
        q.Put(p, 0);
        changed = true;
      } else if (GetFlag(e, RepairFlag::InPriorityQueue)) {
        // The flag is set at the first place an element is met, so that place is kept and later
        // copies go.
        ReportMessage("Extra copy of Element #" + Num(e) + " found in the priority queue");
        q.Put(p, 0);
        changed = true;
      } else if (GetFlag(e, RepairFlag::Deleted)) {
        ReportMessage("Deleted Element #" + Num(e) + " found in the priority queue");
        q.Put(p, 0);
        changed = true;
      } else {
        SetFlag(e, RepairFlag::InPriorityQueue);
      }
    }
    if (changed) q.RemoveZeros();
    // Missing elements go to the top, the last one found first (each was inserted at position 1).
    std::vector<std::int32_t> missing;
    for (std::int32_t e = 1; e <= n; ++e)
      if (!GetFlag(e, RepairFlag::InPriorityQueue) && !GetFlag(e, RepairFlag::Deleted)) {
        ReportMessage("Element #" + Num(e) + " missing from the priority queue");
        missing.push_back(e);
      }
    if (!missing.empty()) {
      const std::int32_t kept = q.Count();
      // The entries kept are copied out first, because the Put calls below write over the
      // positions they stand in.
      std::vector<std::int32_t> old(static_cast<std::size_t>(kept));
      for (std::int32_t p = 1; p <= kept; ++p) old[std::size_t(p - 1)] = q.Get(p);
      q.SetCount(kept + std::int32_t(missing.size()));
      std::int32_t p = 1;
      // With 5, 3 in the queue and 2, 7 missing, the result is 7, 2, 5, 3: the missing ones in
      // reverse, then the old order unchanged.
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) q.Put(p++, *it);
      for (std::int32_t e : old) q.Put(p++, e);
      changed = true;
    }
    // A queue that was found in order is neither saved nor announced as changed.
    if (changed) {
      q.SaveNow();
      PriorityQueueChanged();
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error verifying the priority queue", &ex);
  }
}

// ---- the schedule ----

void TRDatabase::RecoverSchedule() {
  // Filled in by the opening and handed to the closing. The closing has its own try block, so it
  // is reached after a failed check too, and an error in it is not reported.
  bool opened = false;
  try {
    OpenWorkloadFile(opened);
    VerifyWorkload();
    // An abort during the workload check skips the pending queue, which therefore stays as it was.
    if (!Aborted) VerifyPendingQueue();
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error recovering the schedule", &ex);
  }
  try {
    CloseWorkloadFile(opened);
  } catch (...) {
  }
}

// Brings the workload file into line with the counts by day from the element pass, so that pass
// must have run before. The last day is settled first, because the comparison starts from it.
void TRDatabase::VerifyWorkload() {
  try {
    Progress(ElementCount / 100, true);
    LogNote("Verifying repetition schedule (Workload.dat and ElInfo.dat)");
    // Days count from 1, and day d is record d - 1 of the file.
    if (Header.LastDay == 0) Header.LastDay = 1;
    const std::int32_t today = Today32();
    const std::int32_t records = std::int32_t(WorkloadFile.Count());
    // The file may end on the day before the last day, so with 300 records a last day of 301 is
    // accepted. A last day of 500 is not, and today takes its place, or 1 when today is smaller.
    if (records < std::int32_t(Header.LastDay) - 1) {
      ReportMessage("Wrong Last Day value: " + Num(Header.LastDay) + kLine + "Furthest day recorded in Workload.dat is " +
                    Num(records));
      Header.LastDay = std::uint16_t(today < 1 ? 1 : today);
    }
    std::array<std::uint8_t, kWorkloadRecordSize> bytes{};
    for (std::int32_t d = 1; d < std::int32_t(Header.LastDay) && d <= records; ++d) {
      if (!WorkloadFile.Read(d - 1, bytes.data())) break;
      const TWorkloadRecord w = DecodeWorkloadRecord(bytes);
      // The search goes upwards and stops at the first day with anything on it, so the last day
      // moves back to the earliest one recorded.
      if (w.Items + w.Others > 0) {
        ReportMessage("Non-zero burden before last repetition date\r\n   Date: " + DateOf(d) + kLine + "Last: " +
                      DateOf(Header.LastDay) + kLine + "Elements: " + Num(w.Items + w.Others));
        Header.LastDay = std::uint16_t(d);
        break;
      }
    }
    // Elements scheduled before the last day would never be offered: the last day moves back to them.
    const std::int32_t counted = std::max(ItemsPerDay->Count(), TopicsPerDay->Count());
    // The same search through the counted days, as far as the last day just set, so the last day
    // ends as the earlier of the two finds. The comparison below then reaches the stale file
    // entries as well as the uncounted ones.
    for (std::int32_t d = 1; d < std::int32_t(Header.LastDay) && d <= counted; ++d)
      if (ItemsPerDay->Get(d) + TopicsPerDay->Get(d) > 0) {
        ReportMessage("Non-zero burden before last repetition date\r\n   Date: " + DateOf(d) + kLine + "Last: " +
                      DateOf(Header.LastDay) + kLine + "Elements: " + Num(ItemsPerDay->Get(d) + TopicsPerDay->Get(d)));
        Header.LastDay = std::uint16_t(d);
        break;
      }
    // The length as it was found, before the loop below may add days to the file.
    WorkloadDays = records;
    // Reaches the longer of the two: file days past the last count may need clearing, and counted
    // days past the end of the file need adding.
    const std::int32_t last = std::max(records, counted);
    for (std::int32_t d = std::max<std::int32_t>(Header.LastDay, 1); d <= last; ++d) {
      if (d % 1000 == 0 && Box && Box->Break()) {
        // Days already compared keep their corrections; the flag keeps RecoverSchedule from going
        // on to the pending queue.
        Aborted = true;
        return;
      }
      TWorkloadRecord w;
      if (d <= records && WorkloadFile.Read(d - 1, bytes.data())) w = DecodeWorkloadRecord(bytes);
      const std::int32_t items = ItemsPerDay->Get(d), topics = TopicsPerDay->Get(d);
      // The file keeps each count in 16 bits, so a larger one would be cut when stored. The
      // exception ends the comparison before this day is written.
      if (items > 65535 || topics > 65535) throw std::overflow_error("More than 65535 elements on one day");
      const bool beyond = d > records;
      if (w.Items != items)
        ReportMessage("Wrong item count on " + DateOf(d) + " (Day #" + Num(d) + ")" + kLine + "Expected: " +
                      Num(w.Items) + kLine + "Found: " + Num(items));
      if (w.Others != topics)
        ReportMessage("Wrong topic count on " + DateOf(d) + " (Day #" + Num(d) + ")" + kLine + "Expected: " +
                      Num(w.Others) + kLine + "Found: " + Num(topics));
      // A day past the old end of the file is written even when it is empty, so that the file
      // reaches as far as the counts do.
      if (beyond || w.Items != items || w.Others != topics) {
        w.Items = std::uint16_t(items);
        w.Others = std::uint16_t(topics);
        EncodeWorkloadRecord(w, bytes);
        // Days missing from a cut file come back as empty days up to this one.
        if (beyond && WorkloadFile.Count() < d - 1) WorkloadFile.Resize(d - 1);
        WorkloadFile.Write(d - 1, bytes.data());
      }
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error verifying scheduled elements", &ex);
  }
}

void TRDatabase::VerifyPendingQueue() {
  // Keeps the first entry of each pending element and removes the rest. It relies on the Pending
  // flags of the element pass and goes back to a record only when the flag is missing.
  if (!PendingQueue) return;
  try {
    LogNote("Verifying pending queue (intact.dat)");
    TElementFileScope elements(*this);
    TQueue& q = *PendingQueue;
    const std::int32_t n = ElementCount;
    std::vector<std::int32_t> wrong;
    for (std::int32_t p = 1; p <= q.Count(); ++p) {
      const std::int32_t e = q.Get(p);
      if (e < 1 || e > n) {
        ReportMessage("Wrong element in the pending queue: " + Num(e));
        // Only collected for now; the removal is a second walk, after all entries have been
        // judged.
        wrong.push_back(e);
        continue;
      }
      if (GetFlag(e, RepairFlag::InPendingQueue)) {
        ReportMessage("Removing element #" + Num(e) + " from the pending queue");
        // A repeated entry is zeroed in place and goes with RemoveZeros at the end, while the
        // first one stays.
        q.Put(p, 0);
        continue;
      }
      if (!GetFlag(e, RepairFlag::Pending)) {
        TElementInfo r;
        ReadRecord(e, r);
        // Here the queue outweighs the record: a dismissed element that still has a place in the
        // queue becomes pending again, and its flags change with it. One whose record already says
        // pending keeps its place.
        if (r.Status == ElementStatus::Dismissed) {
          r.Status = ElementStatus::Pending;
          WriteRecord(e, r);
          ClearFlag(e, RepairFlag::Dismissed);
          SetFlag(e, RepairFlag::Pending);
        } else if (r.Status != ElementStatus::Pending) {
          wrong.push_back(e);
          ReportMessage("Deleted/Memorized element #" + Num(e) + " in the pending queue");
        }
      }
      // Also set for an element just put on the wrong list, so that a second copy of it is treated
      // as a repeat and the element is listed once.
      SetFlag(e, RepairFlag::InPendingQueue);
    }
    std::int32_t removed = 0;
    if (!wrong.empty()) {
      ReportMessage(Num(std::int64_t(wrong.size())) + " wrong elements in the pending queue");
      // Marks the elements to remove by number, so that one walk through the queue clears them,
      // whatever the length of the list. Numbers outside 1 to n have no mark and are caught by the
      // range test in that walk.
      std::vector<std::uint8_t> out(std::size_t(n) + 2, 0);
      for (std::int32_t e : wrong) {
        ReportMessage("Removing element #" + Num(e) + " from the pending queue");
        if (e >= 1 && e <= n) out[std::size_t(e)] = 1;
      }
      for (std::int32_t p = 1; p <= q.Count(); ++p) {
        const std::int32_t e = q.Get(p);
        if (e < 1 || e > n || out[std::size_t(e)]) {
          q.Put(p, 0);
          ++removed;
        }
      }
    }
    // Runs even when nothing was wrong by number, because repeated entries have left zeros as
    // well.
    q.RemoveZeros();
    q.SaveNow();
    (void)removed;
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error verifying pending queue", &ex);
  }
}

void TRDatabase::VerifyLastDay() {
  bool opened = false;
  try {
    OpenWorkloadFile(opened);
    std::array<std::uint8_t, kWorkloadRecordSize> bytes{};
    // Held to 65535 because the last day is stored in 16 bits.
    const std::int32_t records = std::int32_t(std::min<std::int64_t>(WorkloadFile.Count(), 65535));
    for (std::int32_t d = 1; d <= records; ++d) {
      if (!WorkloadFile.Read(d - 1, bytes.data())) break;
      const TWorkloadRecord w = DecodeWorkloadRecord(bytes);
      if (w.Items + w.Others > 0) {
        // Only a last day that moves back is reported. With the last day at 400, a first loaded
        // day of 390 is told, while 410 moves it forward silently. When no day has anything on it,
        // the last day stays as it is.
        if (d < Header.LastDay)
          ReportMessage("Wrong date of the last day of repetitions\r\n   Expected: " + DateOf(Header.LastDay) + kLine +
                        "Found:    " + DateOf(d));
        Header.LastDay = std::uint16_t(d);
        break;
      }
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error recovering the schedule", &ex);
  }
  try {
    CloseWorkloadFile(opened);
  } catch (...) {
  }
}

// Clears what this code keeps between calls, so that a later repair does not take over the latest
// day, the list pointer or the held records of an earlier one.
void ResetRepairState() {
  latestReachedDay = 0;
  fix = nullptr;
  recordRun = nodeRun = TRecordRun{};
}

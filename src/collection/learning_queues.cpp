// The learning queues of the open collection: creating, saving and collecting them, the schedule, and
// the choice of the next element of standard learning (outstanding, then new material, then the drill).
#include "collection/learning_queues.h"
#include "foundation/file_copy.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "collection/algorithm_checked_math.h"
#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/record_fields.h"
#include "collection/settings.h"
#include "collection/subset_learning.h"
#include "collection/workload.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/element_history.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

ILearningNeighbours* installedNeighbours = nullptr;

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

std::string ShortDate(TDatabase& db, std::int32_t day) { return FormatDateTime("ddddd", db.DayNumberToDate(day)); }

TQueue& Required(const std::unique_ptr<TQueue>& queue) {
  if (!queue) throw std::logic_error("Learning queues not created");
  return *queue;
}

// The file's modification time as a local date-time; false when it cannot be read.
bool FileModified(const std::string& path, TDateTime& result) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::time_t t = st.st_mtim.tv_sec;
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  result = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
  return true;
}

// Whether the loaded outstanding queues hold exactly the elements that a new collection would gather
// (scheduled from the header's first outstanding day to today), each once, the items and topics queues
// splitting them between them. The order is the user's and is not checked.
bool OutstandingCacheAgrees(TDatabase& db, std::int32_t today) {
  const TQueue& schedule = Required(db.RepetitionSchedule);
  const TQueue& all = Required(db.OutstandingQueue);
  const TQueue& items = Required(db.OutstandingItems);
  const TQueue& topics = Required(db.OutstandingTopics);
  const std::int32_t first = db.Header.LastDay, count = schedule.Count();
  if (all.Count() != items.Count() + topics.Count()) return false;
  const std::int32_t* days = std::as_const(schedule.Items).Data();
  auto due = [&](std::int32_t e) {
    const std::int32_t d = days[e - 1];
    return d >= first && d <= today;
  };
  // Marked once by the whole queue, cleared once by the items or the topics queue: with the counts
  // equal, the two split the whole queue between them.
  std::vector<std::uint64_t> seen(std::size_t(count) / 64 + 1, 0);
  const auto bit = [](std::int32_t e) { return std::uint64_t(1) << (e & 63); };
  const std::int32_t* values = std::as_const(all.Items).Data();
  for (std::int32_t i = 0; i < all.Count(); ++i) {
    const std::int32_t e = values[i];
    if (e < 1 || e > count || (seen[std::size_t(e) / 64] & bit(e)) || !due(e)) return false;
    seen[std::size_t(e) / 64] |= bit(e);
  }
  for (const TQueue* part : {&items, &topics}) {
    const std::int32_t* members = std::as_const(part->Items).Data();
    for (std::int32_t i = 0; i < part->Count(); ++i) {
      const std::int32_t e = members[i];
      if (e < 1 || e > count || !(seen[std::size_t(e) / 64] & bit(e))) return false;
      seen[std::size_t(e) / 64] &= ~bit(e);
    }
  }
  std::int32_t scheduled = 0;
  for (std::int32_t e = 1; e <= count; ++e)
    if (due(e)) ++scheduled;
  return scheduled == all.Count();
}

}  // namespace

void TStandInLearningNeighbours::ReportNothingToLearn() { ShowInformation(InterfaceText(41)); }

std::string TStandInLearningNeighbours::InterfaceText(int n) {
  switch (n) {
    case 10: return "Search";
    case 13: return "History";
    case 27: return "Next repetition";
    case 39: return "Do you want to learn new material?";
    case 40: return "Final drill?";
    case 41: return "Nothing more to learn";
    case 49: return "Insert CD-ROM labelled";
    default: return {};
  }
}

ILearningNeighbours& LearningNeighbours() {
  static TStandInLearningNeighbours standIn;
  return installedNeighbours ? *installedNeighbours : standIn;
}

void SetLearningNeighbours(ILearningNeighbours* neighbours) { installedNeighbours = neighbours; }

// ---- creating and saving ----

std::string TDatabase::PriorityQueuePath() const { return CollectionFile("\\info\\priority.sub"); }

void TDatabase::CreateQueues() {
  try {
    RepetitionSchedule = std::make_unique<TQueue>(CollectionFile("\\info\\repetitions.dat"), true);
    PendingQueue = std::make_unique<TQueue>(CollectionFile("\\info\\intact.dat"), true);
    OpenDrillQueue();
    PriorityQueue = std::make_unique<TQueue>(PriorityQueuePath(), true);
    // Long queues changed one element at a time: their changes go to a log beside the file.
    PendingQueue->EnableChangeLog();
    PriorityQueue->EnableChangeLog();
    // A new queue object may reuse the old one's address: the position index must not trust it.
    PriorityQueueChanged();
    // The day's outstanding queues are read or collected by LoadOrCollectOutstanding, not here.
    const auto outstanding = [&](const char* name) {
      auto queue = std::make_unique<TQueue>();
      queue->FileName = CollectionFile(name);
      return queue;
    };
    OutstandingQueue = outstanding("\\info\\Outstanding.sub");
    OutstandingItems = outstanding("\\info\\OutstandingItems.sub");
    OutstandingTopics = outstanding("\\info\\OutstandingTopics.sub");
    History = std::make_shared<THistory>(BasePath);
  } catch (const std::exception&) {
    ShowError("Error creating database queues");
  }
}

void TDatabase::FreeQueues() {
  SaveOutstandingQueues();
  RepetitionSchedule.reset();
  PendingQueue.reset();
  DrillQueue.reset();
  PriorityQueue.reset();
  PriorityQueueChanged();
  OutstandingQueue.reset();
  OutstandingItems.reset();
  OutstandingTopics.reset();
  History.reset();
}

void TDatabase::SaveOutstandingQueues() {
  try {
    // Each save leaves the day's order on disk (the user's sort included): a program that ends without
    // closing finds it on the next opening instead of a stale file that has to be collected anew.
    DrainWriteBack();
    for (TQueue* q : {OutstandingQueue.get(), OutstandingItems.get(), OutstandingTopics.get()})
      if (q) q->SaveNow();
    if (RepetitionSchedule) RepetitionSchedule->SaveNow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving the outstanding queue", &e);
  }
}

// ---- today's outstanding elements ----

void TDatabase::LoadOrCollectOutstanding(bool rebuild) {
  ShowHourglass();
  BestItemPriority = 0;
  BestTopicPriority = 0;
  try {
    TQueue& all = Required(OutstandingQueue);
    std::int64_t stored = 0;
    if (!rebuild && Settings) stored = Settings->ReadInteger("Learning", "Outstanding day", 0);
    if (stored > 65535) throw std::out_of_range("Range check error");
    std::error_code ec;
    if (!fs::exists(ResolveCaseInsensitive(all.FileName), ec)) stored = 0;
    const std::int32_t today = Today();
    if (stored == today) {
      all.LoadFromFile(all.FileName);
      Required(OutstandingItems).LoadFromFile(OutstandingItems->FileName);
      Required(OutstandingTopics).LoadFromFile(OutstandingTopics->FileName);
      // A save cut short by a crash leaves a stale or torn cache: then it is collected again.
      if (!OutstandingCacheAgrees(*this, today)) stored = 0;
    }
    if (stored != today) {
      CollectOutstandingItems(&all, Required(OutstandingItems), Required(OutstandingTopics), today, Header.LastDay);
      if (CurrentAccessLevel() != alReadOnly && Settings) Settings->WriteInteger("Learning", "Outstanding day", today);
      SaveOutstandingQueues();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting outstanding elements", &e);
  }
  ShowArrow();
}

bool TDatabase::CollectOutstandingItems(TQueue* all, TQueue& items, TQueue& topics, std::int32_t last,
                                        std::int32_t first) {
  bool elementsOpened = false, workloadOpened = false;
  try {
    OpenElementInfoFile(elementsOpened);
    OpenWorkloadFile(workloadOpened);
    const std::int32_t today = Today();
    std::int32_t dayItems = 0, dayOthers = 0;
    while (Header.LastDay < today && GetDayWorkload(*this, Header.LastDay, dayItems, dayOthers) <= 0) ++Header.LastDay;

    items.Clear(true);
    topics.Clear(true);
    if (all) all->Clear(true);
    BestItemPriority = 100.0;
    BestTopicPriority = 100.0;

    const TQueue& schedule = Required(RepetitionSchedule);
    const std::int32_t count = schedule.Count();
    const std::int32_t* days = std::as_const(schedule.Items).Data();
    // The records are read a block at a time into one buffer, only the blocks that hold a scheduled
    // element, and only the fields the choice needs are decoded; a record the block lacks is read alone.
    constexpr std::int32_t kBlock = 4096;
    std::vector<std::uint8_t> block(std::size_t(kBlock) * kElementInfoSize);
    std::int32_t blockFirst = 0, blockRead = 0;
    // Each due element's kind (1 item, 2 other; 4 when due before today; 8 once its priority is taken).
    std::vector<std::uint8_t> dueKind(std::size_t(count) + 1, 0);
    std::int32_t dueItems = 0, dueTopics = 0;
    for (std::int32_t e = 1; e <= count; ++e) {
      const std::int32_t d = days[e - 1];
      if (d > 65535) throw std::out_of_range("Wrong repetition day " + std::to_string(d));
      if (d < first || d > last) continue;
      if (e < blockFirst || e >= blockFirst + std::max(blockRead, 1)) {
        blockFirst = e;
        try {
          blockRead = std::int32_t(ElementInfoFile.ReadRange(e - 1, std::min(kBlock, count - e + 1), block.data()));
        } catch (const std::exception&) {
          blockRead = 0;
        }
      }
      TElementInfo r;
      if (e - blockFirst < blockRead) {
        const std::uint8_t* p = block.data() + std::size_t(e - blockFirst) * kElementInfoSize;
        fc::Int<ElementType>::Get(p + kElementInfoFields.OffsetOf<&TElementInfo::Type>(), r.Type);
        fc::Int<ElementStatus>::Get(p + kElementInfoFields.OffsetOf<&TElementInfo::Status>(), r.Status);
        fc::Int<std::uint16_t>::Get(p + kElementInfoFields.OffsetOf<&TElementInfo::Interval>(), r.Interval);
        fc::Int<std::int16_t>::Get(p + kElementInfoFields.OffsetOf<&TElementInfo::LastRepetition>(), r.LastRepetition);
        ApplyReadRules(r);
      } else {
        ReadElementInfo(e, r);
      }
      const std::int32_t due = r.LastRepetition + r.Interval;
      if (due != d) {
        ShowCorruptionError("Repetition date mismatch at " + Caption(e) + CRLF + "Expected: " + ShortDate(*this, due) +
                            CRLF + "Found: " + ShortDate(*this, d));
        continue;
      }
      const bool item = r.Type == ElementType::Item;
      dueKind[std::size_t(e)] = std::uint8_t((item ? 1 : 2) | (d < today ? 4 : 0));
      ++(item ? dueItems : dueTopics);
    }
    // Each queue grows once and takes its elements in element order.
    for (const auto& [queue, kind, n] : {std::tuple{&items, 1, dueItems}, std::tuple{&topics, 2, dueTopics}}) {
      if (n == 0) continue;
      queue->SetCount(n);
      if (queue->Count() != n) throw std::runtime_error("Cannot grow the outstanding queue");
      std::int32_t* out = queue->Items.Data();
      for (std::int32_t e = 1, at = 0; e <= count && at < n; ++e)
        if ((dueKind[std::size_t(e)] & 3) == kind) out[at++] = e;
      queue->Changed(1, n);
    }
    // The best priorities of the elements due before today: one walk down the priority queue gives each
    // due element its first position, which costs far less than asking the index once per element. An
    // element the queue lacks goes through GetPriority, which reports and mends it.
    const auto take = [&](std::int32_t e, double p) {
      if (p == 0) p = 0.000001;
      const std::uint8_t kind = dueKind[std::size_t(e)];
      if (!(kind & 4)) return;
      double& best = kind & 1 ? BestItemPriority : BestTopicPriority;
      if (p < best) best = p;
    };
    const TQueue* priority = CollectionExists() ? TheCollection().PriorityQueue.get() : nullptr;
    const std::int32_t* order = priority ? std::as_const(priority->Items).Data() : nullptr;
    if (priority && priority->Count() >= 2)
      for (std::int32_t position = 1, n = priority->Count(); position <= n; ++position) {
        const std::int32_t e = order[position - 1];
        if (e < 1 || e > count || (dueKind[std::size_t(e)] & 3) == 0 || (dueKind[std::size_t(e)] & 8)) continue;
        dueKind[std::size_t(e)] |= 8;
        take(e, PositionToPriority(position));
      }
    for (std::int32_t e = 1; e <= count; ++e)
      if ((dueKind[std::size_t(e)] & 3) != 0 && !(dueKind[std::size_t(e)] & 8)) take(e, GetPriority(e));
    CloseElementInfoFile(elementsOpened);
    CloseWorkloadFile(workloadOpened);
    elementsOpened = workloadOpened = false;
    if (all) {
      all->AddQueue(items, true);
      all->AddQueue(topics, true);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting outstanding items", &e);
  }
  CloseElementInfoFile(elementsOpened);
  CloseWorkloadFile(workloadOpened);
  return true;
}

// ---- the schedule ----

void TDatabase::ScheduleElement(std::int32_t element, std::int32_t day) {
  // After a refused write the record read back is the one the files kept, not the one just written:
  // a difference is the refusal's, not damage.
  if (WritesStopped(*this)) return;
  try {
    TElementInfo r;
    ReadElementInfo(element, r);
    if (r.LastRepetition + r.Interval != day) {
      ShowError("Repetition date vs. interval discrepancy!" + std::string(CRLF) + "Changing interval from: " +
                std::to_string(r.Interval) + CRLF + "To: " + std::to_string(day - r.LastRepetition) + " days" + CRLF +
                "Element=" + std::to_string(element));
      r.Interval = checked::Field<std::uint16_t>(std::int64_t(day) - r.LastRepetition);
      // The record takes the corrected interval too: a schedule day that disagrees with the record would
      // keep the element out of every later collection of outstanding elements.
      WriteElementInfo(element, r);
    }
    Required(RepetitionSchedule).PutAndStore(element, day);
    UpdateLearningParameters(*this, r, +1);
    if (day <= Today()) {
      Required(OutstandingQueue).MoveTo(element, 1);
      Required(r.Type == ElementType::Item ? OutstandingItems : OutstandingTopics).MoveTo(element, 1);
    }
    if (day < Header.LastDay) Header.LastDay = checked::Field<std::uint16_t>(day);
  } catch (const std::exception&) {
    ShowError("Cannot schedule item " + std::to_string(element) + " on day " + std::to_string(day));
  }
}

void TDatabase::RemoveFromSchedule(std::int32_t element) {
  if (WritesStopped(*this)) return;  // the files no longer follow memory: nothing to compare
  try {
    TElementInfo r;
    ReadElementInfo(element, r);
    std::int32_t d = r.LastRepetition + r.Interval;
    if (Today() >= d) {
      Required(OutstandingQueue).Remove(element);
      Required(r.Type == ElementType::Item ? OutstandingItems : OutstandingTopics).Remove(element);
    }
    RemoveFromSubsetLearning(element, r.Type);
    if (d <= 0) d = 1;
    RemoveFromScheduleDay(d, element);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot remove item " + std::to_string(element) + " from schedule", &e);
  }
}

void TDatabase::RemoveFromScheduleDay(std::int32_t day, std::int32_t element) {
  if (WritesStopped(*this)) return;  // the files no longer follow memory: nothing to compare
  bool opened = false;
  try {
    OpenWorkloadFile(opened);
    std::int32_t items = 0, others = 0;
    if (GetDayWorkload(*this, day, items, others) < 0) throw std::out_of_range("Read beyond end of file");
    TQueue& schedule = Required(RepetitionSchedule);
    if (items + others != 0) {
      if (schedule.Get(element) == day) {
        schedule.PutAndStore(element, 0);
        TElementInfo r;
        ReadElementInfo(element, r);
        UpdateLearningParameters(*this, r, -1);
      } else {
        ShowCorruptionError("Missing element in the repetition schedule on " + ShortDate(*this, day) + CRLF +
                            "Not found: " + Caption(element));
      }
    } else {
      ShowCorruptionError("No elements scheduled on " + ShortDate(*this, day) + " (Day #" + std::to_string(day) + ")" +
                          CRLF + "   Not found: " + Caption(element));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot remove element " + std::to_string(element) + " from " + DayToDateText(day), &e);
  }
  CloseWorkloadFile(opened);
}

// ---- counts and tests ----

std::int32_t TDatabase::GetOutstandingCount(bool withAdjustments) {
  const std::int32_t plain = OutstandingQueue ? OutstandingQueue->Count() : 0;
  if (!withAdjustments) return plain;
  try {
    const auto& c = LastRepetitionFigures.Counts;
    return checked::Field<std::int32_t>(std::int64_t(plain) + c[RepetitionFigure::OutstandingItems] +
                                        c[RepetitionFigure::OutstandingTopics]);
  } catch (const std::exception&) {
    ShowError("Error updating Outstanding parameter");
    return plain;
  }
}

bool TDatabase::HasWorkToDo() {
  return GetOutstandingCount(false) >= 1 || (DrillQueue && DrillQueue->Count() > 0) ||
         (PendingQueue && PendingQueue->Count() > 0);
}

bool TDatabase::IsOutstanding(std::int32_t element) {
  bool opened = false;
  bool result = false;
  try {
    OpenElementInfoFile(opened);
    TElementInfo r;
    ReadElementInfo(element, r);
    result = r.Status == ElementStatus::Memorized && Today() >= r.LastRepetition + r.Interval;
  } catch (const std::exception&) {
    ShowError("Cannot determine the outstanding status of " + Caption(element));
    result = false;
  }
  CloseElementInfoFile(opened);
  return result;
}

// ---- the next element ----

bool TDatabase::OutsideElementFile(std::int32_t e) { return e < 1 || e > ElementCount(); }

std::int32_t TDatabase::RemoveDeletedFromQueues() {
  ILearningNeighbours& window = LearningNeighbours();
  int s = window.LearningSequence();
  TQueue& outstanding = Required(OutstandingQueue);
  TQueue& pending = Required(PendingQueue);
  TQueue& drill = Required(DrillQueue);

  if (s == lsOutstanding && outstanding.Count() > 0) return outstanding.First();

  if (pending.Count() > 0) {
    if (s == lsOutstanding) {
      const int answer = AskEnterPending();
      if (answer == mrCancel) return 0;
      if (answer == mrYes) {
        s = lsNew;
        window.SetLearningSequence(lsNew);
      }
    }
    if (s == lsNew) {
      // A deleted element is reported and dropped, never handed out for learning: the next one follows.
      if (pending.Count() > 0) {
        const std::int32_t e = pending.First();
        if (!OutsideElementFile(e) && !IsDeleted(e)) return e;
        const std::string first = OutsideElementFile(e) ? "Element #" + std::to_string(e) +
                                                              " in the pending queue lies beyond the element file"
                                                        : "Deleted item in the pending queue" + std::string(CRLF) + Caption(e);
        ShowCorruptionError(first + DropInvalidHeads(pending));
        if (pending.Count() > 0) return pending.First();
      }
    }
  }

  if (s != lsDrill && BeginFinalDrill()) s = lsDrill;

  if (s == lsDrill && drill.Count() > 0) {
    const std::int32_t e = drill.First();
    if (!OutsideElementFile(e) && !IsDeleted(e)) return e;
    const std::string first = OutsideElementFile(e) ? "Element #" + std::to_string(e) +
                                                          " in the final drill lies beyond the element file"
                                                    : "Deleted item in the final drill" + std::string(CRLF) + Caption(e);
    ShowError(first + DropInvalidHeads(drill));
    if (drill.Count() > 0) return drill.First();
  }
  return 0;
}

std::string TDatabase::DropInvalidHeads(TQueue& queue) {
  // A damaged queue may start with millions of such entries: all go in one pass, told in the one message.
  const std::int32_t count = queue.Count();
  std::int32_t heads = 0;
  while (heads < count) {
    const std::int32_t e = queue.Get(heads + 1);
    if (!OutsideElementFile(e) && !IsDeleted(e)) break;
    ++heads;
  }
  for (std::int32_t i = heads + 1; i <= count; ++i) queue.Put(i - heads, queue.Get(i));
  queue.SetCount(count - heads);
  queue.Save();
  if (heads <= 1) return {};
  return std::string(CRLF) + "Entries removed: " + std::to_string(heads);
}

int TDatabase::AskEnterPending() {
  int result = mrNo;
  try {
    // In subset learning the question concerns the pass's own new material.
    const bool subset = LearningNeighbours().LearningMode() == kSubsetLearningMode;
    const TQueue* fresh = subset ? SubsetLearn.NewElements.get() : &Required(PendingQueue);
    if (!fresh || fresh->Count() == 0) return result;
    std::string suffix;
    if (subset) {
      if (CollectionSettings.BranchRoot != 0) {
        std::string title;
        GetDisplayTitle(CollectionSettings.BranchRoot, title);
        suffix = std::string(CRLF) + "Branch: " + title;
      } else {
        suffix = std::string(CRLF) + "Subset: " + CollectionSettings.SubsetTitle;
      }
    }
    // While fewer than 100 elements are memorized new material follows unasked.
    if (Header.Memorized < 100) return mrYes;
    result = AskYesNoCancel(LearningNeighbours().InterfaceText(39) + suffix);
  } catch (const std::exception&) {
    ShowError("Error on entering pending repetitions");
    result = mrNo;
  }
  return result;
}

bool TDatabase::BeginFinalDrill() {
  ILearningNeighbours& window = LearningNeighbours();
  window.SetLearningSequence(lsNone);
  if (!DrillQueue || DrillQueue->Count() == 0) return false;
  if (CollectionSettings.UserLevel > 0 && Header.Memorized > 100 &&
      AskYesNoCancel(window.InterfaceText(40)) != mrYes)
    return false;
  window.SetLearningSequence(lsDrill);
  if (CollectionSettings.RandomizeDrill && !DrillStarted) {
    DrillQueue->Shuffle();
    DrillStarted = true;
  }
  return true;
}

// ---- the final drill ----

void TDatabase::InspectFinalDrill() {
  if (CurrentAccessLevel() == alReadOnly) return;
  try {
    const std::string path = ResolveCaseInsensitive(CollectionFile("\\info\\drill.dat"));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0) return;
    const bool warn = !CollectionNeighbours().InterfaceTranslated();
    if (size <= 2000) {
      TDateTime written = 0;
      if (!FileModified(path, written)) throw std::runtime_error("Cannot read the date of " + path);
      const double age = Now() - written;
      if (age > 3.0) {
        if (warn && Header.Memorized > 200)
          ShowInformation("Warning! Final drill in " + CollectionName + " is " +
                          std::to_string(checked::Round(age)) + " days old!" + CRLF +
                          "Korvantis will now delete the final drill queue");
        CutDrills();
      }
    } else {
      if (warn && Header.Memorized > 150)
        ShowInformation("Warning! Final drill in " + CollectionName + " is " + std::to_string(size / 4) +
                        " items long!" + CRLF + "Korvantis will now delete the final drill queue");
      CutDrills();
    }
  } catch (const std::exception&) {
    ShowError("Error inspecting final drill validity");
  }
}

void TDatabase::OpenDrillQueue() {
  DrillQueue = std::make_unique<TQueue>(CollectionFile("\\info\\drill.dat"), true);
  // Each review takes its element out of the drill: a log entry beside the file records a removal that
  // would move the rest of a long queue.
  DrillQueue->EnableChangeLog();
}

void TDatabase::CutDrills() {
  if (!DrillQueue) {
    ShowInternalError("Drill=nil at CutDrills");
    return;
  }
  try {
    const std::string name = DrillQueue->FileName;
    DrillQueue.reset();
    std::error_code ec;
    const std::string path = ResolveCaseInsensitive(name);
    if (fs::exists(path, ec) && !RemovePath(path, ec)) throw std::runtime_error(ec.message());
    OpenDrillQueue();
    CollectionNeighbours().RefreshStatistics();
  } catch (const std::exception&) {
    ShowError("Cannot delete drill file");
  }
}

// ---- the pending queue in tree order ----

void TDatabase::GeneratePendingQueue() {
  bool contentsOpened = false, elementsOpened = false;
  TProgressBox box;
  try {
    LearningNeighbours().CloseBrowsers();
    ShowHourglass();
    const std::string name = Required(PendingQueue).FileName;
    OpenContentsFile(contentsOpened);
    OpenElementInfoFile(elementsOpened);
    // The total is the nodes the walk can meet (it meets none twice), not the old queue's count, which
    // may be any number when its file was cut or damaged. Counting the pending records first would read
    // every record twice.
    box.Start("Sorting pending queue by Contents", ContentsNodeCount());
    PendingQueue.reset();
    std::error_code ec;
    RemovePath(ResolveCaseInsensitive(name), ec);
    PendingQueue = std::make_unique<TQueue>(name, true);
    // One write at the end instead of one per element; a set of the elements met stands for the
    // duplicate search.
    PendingQueue->AutoSave = false;
    // The walk meets no element twice: damaged links that lead back end it, whatever element they
    // lead back to.
    TTreeWalk walk(*this);
    for (std::int32_t n = 1; n != 0; n = walk.Next(n)) {
      box.Advance();
      if (IsPending(n)) PendingQueue->Add(n, true);
    }
    if (walk.Broken()) ShowError("Circular links in the knowledge hierarchy! Use Recover");
    PendingQueue->AutoSave = true;
    PendingQueue->SaveNow();
  } catch (const std::exception&) {
    if (PendingQueue) PendingQueue->AutoSave = true;
    ShowError("Cannot generate pending queue");
  }
  CloseElementInfoFile(elementsOpened);
  CloseContentsFile(contentsOpened);
  box.Finish();
  ShowArrow();
}

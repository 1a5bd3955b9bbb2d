// Day subsets of the repetition history.
#include "collection/day_subsets.h"
#include "collection/program_state.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/learning_statistics_neighbours.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/queue_writes.h"
#include "platform/paths.h"


namespace {
// The folder of a day's subset and its file name, both with the fixed month names: the files are found
// again whatever the user's language, and a month's days stay in one folder.
std::string DayFolder(TDatabase& db, TDateTime date) {
  return JoinPath(db.BasePath, "\\History\\" + FormatDateTime("yyyy", date) + "\\" +
                                   FormatDateTime("mm (mmm)", date, TFormatSettings()));
}
std::string DayFileName(TDateTime date) { return FormatDateTime("mmm dd, yyyy", date, TFormatSettings()) + ".sub"; }
}  // namespace

std::string HistorySubsetPath(TDatabase& db, std::int32_t day) {
  const TDateTime date = db.DayNumberToDate(day);
  const std::string folder = ResolveCaseInsensitive(DayFolder(db, date));
  // One look instead of a walk creating every folder of the path.
  if (!IsExistingDirectory(folder)) CreateDirectoryPath(folder);
  return JoinPath(folder, DayFileName(date));
}

namespace {

// The day's list for a repetition, under the name the program spells first: a file that opens so, or a
// folder listing no file of that name in any spelling, answers without a look at any name (the first use
// of each day in a session would otherwise look at every folder of the path). Another spelling on disk
// or a missing folder takes the usual lookup, which creates the folders.
std::unique_ptr<TQueue> OpenDayList(TDatabase& db, std::int32_t day, std::string& path) {
  const TDateTime date = db.DayNumberToDate(day);
  const std::string folder = DayFolder(db, date), name = DayFileName(date);
  path = JoinPath(folder, name);
  auto queue = std::make_unique<TQueue>(path, true, std::string(), true);
  if (queue->FileOpened()) return queue;
  std::string found;
  // The folder is there and holds no list of the day: the new list is made under the spelled name.
  if (queue->FileMissing() && FindNameInFolder(folder, name, false, found) && found.empty()) return queue;
  queue->AutoSave = false;  // nothing of it is saved
  queue.reset();
  path = found.empty() ? HistorySubsetPath(db, day) : JoinPath(folder, found);
  return std::make_unique<TQueue>(path, true);
}


// The day lists written last, kept loaded: each repetition adds to one or two of them. A list serves
// while no other queue of this process wrote its file since it did (the queues count their writes by
// file name, so this asks the system nothing); else it is read again. A file changed outside the program
// is found at the opening, which lets every kept list go (the collection's lock keeps other processes
// out while it is open). During a bulk add nothing but the add writes day lists: the lists it wrote serve
// without a look at their files, and its additions wait for its next point (SaveHeldHistorySubsets).
struct TKeptDayList {
  std::string base;
  std::int32_t day = 0;
  std::string path;
  std::unique_ptr<TQueue> queue;
  std::uint64_t writes = 0;  // QueueFileWrites(path) when the list last agreed with its file
  std::uint64_t run = 0;     // the bulk add that wrote it last (0: none)
  bool held = false;         // additions not yet in the file
};

// An import spreads its repetitions over many days: that many lists are kept, the one used longest ago
// giving way.
constexpr std::size_t kKeptDayLists = 32;

bool Unchanged(const TKeptDayList& k) { return QueueFileWrites(k.path) == k.writes; }

// After the list's own save: it agrees with its file unless the save failed.
void Saved(TKeptDayList& k) {
  if (k.queue->Items.Modified)
    k.queue.reset();
  else
    k.writes = QueueFileWrites(k.path);
}

// Most recently used last.
std::vector<TKeptDayList>& KeptDayLists() {
  static std::vector<TKeptDayList> kept;
  return kept;
}

void SaveHeld(TKeptDayList& k) {
  if (!k.held || !k.queue) return;
  k.held = false;
  // At read-only access (a refused write stopped the add) nothing is written: the list is read again.
  if (CurrentAccessLevel() == alReadOnly) {
    k.queue.reset();
    return;
  }
  k.queue->SaveNow();
  Saved(k);
}

}  // namespace

void AddToHistorySubset(TDatabase& db, std::int32_t day, std::int32_t element) {
  try {
    auto& kept = KeptDayLists();
    auto it = std::find_if(kept.begin(), kept.end(),
                           [&](const TKeptDayList& k) { return k.queue && k.day == day && k.base == db.BasePath; });
    const bool own = it != kept.end() && BulkAddActive && it->run == BulkAddRun;
    // Additions a bulk add held and never wrote (its writes were refused) are not the file's.
    if (it != kept.end() && !own && (it->held || !Unchanged(*it))) {
      kept.erase(it);
      it = kept.end();
    }
    if (it == kept.end()) {
      if (kept.size() >= kKeptDayLists) {
        SaveHeld(kept.front());
        kept.erase(kept.begin());
      }
      TKeptDayList& k = kept.emplace_back();
      k.base = db.BasePath;
      k.day = day;
      k.queue = OpenDayList(db, day, k.path);
      k.writes = QueueFileWrites(k.path);
    } else {
      std::rotate(it, it + 1, kept.end());
    }
    TKeptDayList& list = kept.back();
    if (BulkAddActive) {
      list.run = BulkAddRun;
      list.queue->AutoSave = false;
      list.queue->Add(element, false);
      list.held = true;
      return;
    }
    list.run = 0;
    list.queue->AutoSave = true;
    list.queue->Add(element, false);
    Saved(list);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing history subset for " + CollectionNeighbours().ElementCaption(element), &e);
  }
}

void SaveHeldHistorySubsets() {
  try {
    for (TKeptDayList& k : KeptDayLists()) SaveHeld(k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing history subsets", &e);
  }
}

void GenerateHistorySubsets(TDatabase& db) {
  bool historyOpened = false;
  IStatisticsNeighbours& n = StatisticsNeighbours();
  try {
    const std::string folder = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\History"));
    if (IsExistingDirectory(folder)) return;
    // Read-only access writes no subset file: a folder made now would stay empty and block every later
    // generation.
    if (CurrentAccessLevel() == alReadOnly) return;
    CreateDirectoryWithPrompts(folder, false, false);
    n.OpenRepetitionHistory(db, historyOpened);
    bool elementsOpened = false;
    db.OpenElementInfoFile(elementsOpened);
    struct TCloseElements {
      TDatabase& db;
      bool opened;
      ~TCloseElements() { db.CloseElementInfoFile(opened); }
    } closeElements{db, elementsOpened};
    const std::int32_t count = db.ElementCount();
    TProgressBox box;
    box.StartReport("Generating repetition history subsets", count);

    // The folder is new, so every day file starts empty: the days are gathered in memory and each file is
    // written once, instead of being reopened and rewritten for every record. Elements come in increasing
    // order, so an element is already in a day's list exactly when it is that list's last entry.
    std::map<std::int32_t, std::vector<std::int32_t>> days;
    const auto add = [&days](std::int32_t day, std::int32_t element) {
      std::vector<std::int32_t>& list = days[day];
      if (list.empty() || list.back() != element) list.push_back(element);
    };
    for (std::int32_t e = 1; e <= count; ++e) {
      if (e % 100 == 0) {
        box.ShowDone(e);
        if (box.Break()) break;
      }
      if (db.IsDeleted(e)) continue;
      for (const THistoryDay& r : n.ElementHistory(db, e)) {
        if (r.Element != e)
          box.LogMessage("Wrong element in repetition history\r\n" + CollectionNeighbours().ElementCaption(e) +
                             "\r\nElement reported: #" + std::to_string(r.Element),
                         false);
        add(r.Day, e);
        add(r.Day - r.Interval, e);
      }
    }
    for (const auto& [day, elements] : days) {
      TQueue queue(HistorySubsetPath(db, day), false);
      for (const std::int32_t e : elements) queue.Add(e, false);
      queue.SaveNow();
    }
    box.Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot generate repetition history folders", &e);
  }
  n.CloseRepetitionHistory(historyOpened);
}

void ResetHistorySubsetState() { KeptDayLists().clear(); }

void ForgetHistorySubsets() {
  SaveHeldHistorySubsets();
  KeptDayLists().clear();
}

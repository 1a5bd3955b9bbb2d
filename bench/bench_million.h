// A large consistent collection written raw (the records, the tree and the queues), mended once by the
// quick repair: the base of the benchmarks of passes over a whole collection.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench_support.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/records.h"
#include "collection/repair.h"
#include "components/component_data.h"
#include "foundation/dates.h"
#include "platform/clock.h"
#include "platform/paths.h"

// A consistent collection of count elements in the named scratch folder of the working folder: the root,
// count / 1000 folders under it and the items spread over the folders, every second item memorized and
// the others pending; today is day `today` of the collection. Returns its header path.
// With KORVANTIS_BENCH_KEEP set, a collection left in the scratch folder by an earlier run (or copied
// there) is used as it is: profiles of one pass need not build a million elements each time. Its figures
// are not a user's: an earlier check may have rebuilt its registries, so that their lists lie in order.
// Every benchmark labels its figures "fresh" (built in this run) or "kept" (BenchCollectionLabel).
inline bool KeptBenchCollection(const std::string& name) {
  return std::getenv("KORVANTIS_BENCH_KEEP") && std::filesystem::exists(std::filesystem::current_path() / name / "Big.Kno");
}
inline const char* BenchCollectionLabel(bool kept) { return kept ? "kept" : "fresh"; }

// Writes the files of a collection the run built to the disk before a pass over it is timed, as a
// user's collection lies there: the building leaves hundreds of megabytes in the page cache unwritten
// (here for up to ten minutes), and the pass's first sync would write them all from its own process.
// Returns the seconds it took.
inline double FlushBenchCollection(const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::close(fd);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string MillionCollection(const std::string& name, std::int32_t count, std::int32_t today) {
  const auto folder = std::filesystem::current_path() / name;
  if (KeptBenchCollection(name)) {
    SetProgramFolderForTests((folder / "program").string());
    return (folder / "Big.Kno").string();
  }
  std::filesystem::remove_all(folder);
  const auto base = folder / "Big";
  const auto info = base / "info";
  std::filesystem::create_directories(info);
  SetProgramFolderForTests((folder / "program").string());
  const std::int32_t folders = count / 1000;

  // Parents: the root, then folders under the root, then items spread over the folders.
  std::vector<std::int32_t> parent(std::size_t(count) + 1, 0);
  for (std::int32_t e = 2; e <= count; ++e) parent[std::size_t(e)] = e <= folders + 1 ? 1 : 2 + (e - folders - 2) % folders;
  std::vector<TContentsNode> nodes(std::size_t(count) + 1);
  for (std::int32_t e = 2; e <= count; ++e) {
    TContentsNode& p = nodes[std::size_t(parent[std::size_t(e)])];
    TContentsNode& n = nodes[std::size_t(e)];
    n.Parent = parent[std::size_t(e)];
    if (p.LastChild == 0) {
      p.FirstChild = e;
    } else {
      nodes[std::size_t(p.LastChild)].NextSibling = e;
      n.PrevSibling = p.LastChild;
    }
    p.LastChild = e;
    ++p.Children;
  }
  for (std::int32_t e = count; e >= 2; --e) nodes[std::size_t(parent[std::size_t(e)])].Descendants += 1 + nodes[std::size_t(e)].Descendants;
  std::vector<std::uint8_t> tree(std::size_t(count) * kContentsNodeSize);
  for (std::int32_t e = 1; e <= count; ++e)
    EncodeContentsNode(nodes[std::size_t(e)], std::span<std::uint8_t, kContentsNodeSize>(
                                                  tree.data() + std::size_t(e - 1) * kContentsNodeSize, kContentsNodeSize));
  WriteFile(info / "contents.dat", tree);

  TDatabase maker;
  maker.NewDataRecord();
  const double days = std::trunc(Date()) - std::trunc(BaseDate);
  maker.Header.FirstDay = std::uint16_t(days - (today - 1));
  std::vector<std::uint8_t> records(std::size_t(count) * kElementInfoSize);
  std::vector<std::int32_t> schedule(std::size_t(count), 0), priority, pending;
  std::vector<std::uint16_t> perDay(today + 20, 0);
  // A user's history: three repetitions of every memorized item, chained newest first.
  std::vector<std::uint8_t> history;
  history.reserve(std::size_t(count / 2) * 3 * kHistoryRecordSize);
  std::int64_t historyRecords = 0;
  for (std::int32_t e = 1; e <= count; ++e) {
    TElementInfo r;
    const bool item = e > folders + 1;
    maker.NewElementInfo(r, item ? ElementType::Item : ElementType::Topic);
    if (item && e % 2 == 0) {
      r.Status = ElementStatus::Memorized;
      r.Repetitions = 3;
      r.Interval = 10;
      r.UFactor = 2000;
      r.LastRepetition = std::int16_t(today + 5 - std::int16_t(e % 10));
      schedule[std::size_t(e - 1)] = r.LastRepetition + r.Interval;
      std::uint32_t next = 0;
      const int intervals[3] = {0, 4, 10};
      int day = r.LastRepetition - 14;
      for (int k = 0; k < 3; ++k) {
        day += intervals[k];
        THistoryRecord h;
        h.Element = std::uint32_t(e);
        h.Repetitions = std::uint8_t(k + 1);
        h.Interval = std::uint16_t(intervals[k]);
        h.Day = std::int16_t(day);
        h.Grade = std::int8_t(3 + (e + k) % 3);
        h.AFactor = 2500;
        h.UFactor = 2000;
        h.Next = next;
        h.ForgettingIndex = 10;
        h.Priority = e;
        history.resize(history.size() + kHistoryRecordSize);
        EncodeHistoryRecord(h, std::span<std::uint8_t, kHistoryRecordSize>(history.data() + history.size() - kHistoryRecordSize,
                                                                          kHistoryRecordSize));
        next = std::uint32_t(++historyRecords);
      }
      r.RepHist = std::int32_t(next);
    } else if (item) {
      pending.push_back(e);
    } else {
      r.Status = ElementStatus::Dismissed;
    }
    EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(records.data() + std::size_t(e - 1) * kElementInfoSize,
                                                                  kElementInfoSize));
    priority.push_back(e);
  }
  WriteFile(info / "elinfo.dat", records);
  WriteFile(info / "RepetitionHist.dat", history);
  WriteFile(info / "repetitions.dat", QueueBytes(schedule));
  WriteFile(info / "priority.sub", QueueBytes(priority));
  WriteFile(info / "intact.dat", QueueBytes(pending));
  WriteFile(info / "compon.dat", {0x31, 0xD4, 0, 0});
  WriteFile(info / "workload.dat", {});
  WriteFile(info / "Ret.dat", {});
  WriteFile(info / "BackRet.dat", {});
  maker.Header.Total = count;
  maker.Header.Items = count - folders - 1;
  // A header without memorized items starts its days anew when opened: the history would lie in the future.
  maker.Header.Memorized = std::int32_t(historyRecords / 3);
  maker.Header.LastDay = 1;
  std::vector<std::uint8_t> header(kDataRecordSize);
  EncodeDataRecord(maker.Header, std::span<std::uint8_t, kDataRecordSize>(header.data(), header.size()));
  WriteFile(folder / "Big.Kno", header);
  TOptimizationRecord model;
  CreateOptimizationRecord(model);
  WriteOptimizationRecordFile(base.string(), true, false, model);
  // One repair mends what the raw files leave out (counters, workload, distributions); then it is
  // consistent and each timed run only checks.
  QuickRepairAfterCrash((folder / "Big.Kno").string());
  return (folder / "Big.Kno").string();
}

// Item e gets a question and an answer text of its own (both members of the text registry).
inline void GiveItemTexts(TComponentData& set, std::int32_t e) {
  set.Clear();
  set.ElementNo = e;
  set.ResetParameters(true);
  set.SetItemTemplate();
  set.SetComponentText(1, "Question " + std::to_string(e));
  set.SetComponentText(2, "Answer " + std::to_string(e));
  set.SetModified(true);
  set.Save(e);
}

// Every element of the open collection gets a title of its own in the text registry, as a user's
// collection has (the items "Question e", the folders "Folder e").
inline void GiveTitles(TDatabase& db, std::int32_t count, std::int32_t folders) {
  TBulkAddScope bulk(db);
  for (std::int32_t e = 1; e <= count; ++e) {
    db.SetElementTitle(e, (e > folders + 1 ? "Question " : "Folder ") + std::to_string(e));
    bulk.ElementDone();
  }
}

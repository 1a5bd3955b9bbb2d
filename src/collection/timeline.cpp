// The timeline store: days and blocks, the ".tim" file, adding and joining blocks.
#include "collection/timeline.h"
#include "foundation/failure_scope.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "collection/algorithm_checked_math.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/read_bounds.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/field_table.h"
#include "platform/file_streams.h"

namespace {

// The day a block is filed under: the whole part of its start.
std::int32_t DayOfTime(double t) {
  const std::int64_t d = checked::Trunc(t);
  if (d > 65535) checked::RangeError();
  return static_cast<std::int32_t>(d);
}

void CheckPosition(const TSleepDay& list, std::int32_t i) {
  if (i < 1 || std::size_t(i) > list.size()) checked::RangeError();
}
}  // namespace

// ---- records and days ----

namespace {
namespace fc = field_codec;
constexpr fc::FieldTable<fc::Field<&TTimeBlock::Start, fc::F32>, fc::Field<&TTimeBlock::End, fc::F32>,
                         fc::Field<&TTimeBlock::NaturalAwakening, fc::U8>,
                         fc::Field<&TTimeBlock::NaturalRetirement, fc::U8>, fc::Field<&TTimeBlock::Spare, fc::Zeros<2>>>
    kTimeBlockFields;
static_assert(kTimeBlockFields.kSize == kTimeBlockSize);
}  // namespace

KV_RECORD_CODEC(TimeBlock, kTimeBlockFields)

std::uint16_t DayNumber(TDateTime date) {
  const std::int64_t d = checked::Trunc(date - TimelineOrigin + 1);
  if (d < 0) return 0;
  if (d > 65535) checked::RangeError();
  return static_cast<std::uint16_t>(d);
}

TDateTime DayToDate(double d) { return TimelineOrigin + d - 1; }

double DayTime(double d, double hour) { return d + hour / 24; }

double HourOfDay(double t) { return (t - std::trunc(t)) * 24; }

std::string DayDateText(std::int32_t d) { return FormatDateTime("mmm d, yyyy, ddd", DayToDate(d)); }

// ---- block lists ----

void CopyBlocks(const TSleepDay& source, TSleepDay& destination) { destination = source; }

void SwapBlocks(TSleepDay& list, std::int32_t a, std::int32_t b) {
  CheckPosition(list, a);
  CheckPosition(list, b);
  std::swap(list[std::size_t(a - 1)], list[std::size_t(b - 1)]);
}

void RemoveBlock(TSleepDay& list, std::int32_t i) {
  CheckPosition(list, i);
  list.erase(list.begin() + (i - 1));
}

void SortDayBlocks(TSleepDay& list) {
  if (list.size() > 128) checked::RangeError();
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      if (list[i].Start > list[i + 1].Start) {
        SwapBlocks(list, std::int32_t(i + 1), std::int32_t(i + 2));
        exchanged = true;
      }
    }
  }
}

void SortBlockList(TSleepDay& list) {
  std::stable_sort(list.begin(), list.end(), [](const TTimeBlock& a, const TTimeBlock& b) { return a.Start < b.Start; });
}

double BlockHours(const TSleepDay& list, std::int32_t i) {
  CheckPosition(list, i);
  const TTimeBlock& b = list[std::size_t(i - 1)];
  return (double(b.End) - double(b.Start)) * 24;
}

bool BlockContains(const TTimeBlock& block, double t) { return block.Start <= t && t <= block.End; }

bool BlocksWithinGap(const TTimeBlock& a, const TTimeBlock& b, double gap) {
  const double la = (double(a.End) - double(a.Start)) * 24;
  const double lb = (double(b.End) - double(b.Start)) * 24;
  const double g = a.Start < b.Start ? (double(b.Start) - double(a.End)) * 24 : (double(a.Start) - double(b.End)) * 24;
  return g <= gap && (la > g || lb > g);
}

void MergeBlockPair(TSleepDay& list, std::int32_t a, std::int32_t b) {
  CheckPosition(list, a);
  CheckPosition(list, b);
  if (list[std::size_t(a - 1)].Start > list[std::size_t(b - 1)].Start) std::swap(a, b);
  TTimeBlock& first = list[std::size_t(a - 1)];
  const TTimeBlock& second = list[std::size_t(b - 1)];
  if (second.End > first.End) first.End = second.End;
  first.NaturalAwakening = second.NaturalAwakening;
  RemoveBlock(list, b);
}

void MergeCloseBlocks(TSleepDay& list, double gap) {
  bool merged = true;
  while (merged && !list.empty()) {
    merged = false;
    const auto n = static_cast<std::int32_t>(list.size());
    for (std::int32_t i = n - 1; i >= 1; --i) {
      if (BlocksWithinGap(list[std::size_t(i - 1)], list[std::size_t(i)], gap)) {
        MergeBlockPair(list, i, i + 1);
        merged = true;
      }
    }
  }
}

TTimeBlock JoinBlocks(const TTimeBlock& first, const TTimeBlock& second) {
  TTimeBlock joined = first;
  joined.End = second.End;
  joined.NaturalRetirement = second.NaturalRetirement;
  return joined;
}

std::int32_t LongestBlock(const TSleepDay& list) {
  std::int32_t best = 0;
  double longest = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double length = double(list[i].End) - double(list[i].Start);
    if (length > longest) {
      longest = length;
      best = static_cast<std::int32_t>(i + 1);
    }
  }
  return best;
}

std::int32_t OverlapMinutes(const TTimeBlock& a, const TTimeBlock& b, std::string& text) {
  text.clear();
  try {
    if ((a.Start > b.Start && a.Start > b.End) || (b.Start > a.Start && b.Start > a.End)) return 0;
    const double s = std::max(a.Start, b.Start);
    const double f = std::min(a.End, b.End);
    const auto minutes = checked::Field<std::int32_t>(checked::Round((f - s) * 1440));
    text = "From " + FormatDateTime("mmm dd, yyyy, hh:nn:ss", DayToDate(s)) + " to " +
           FormatDateTime("hh:nn:ss", DayToDate(f));
    return minutes;
  } catch (const std::exception& e) {
    text = "Cannot test for a time block overlap";
    ShowErrorWithException(text, &e);
    return 0;
  }
}

std::int32_t CrossOverlapMinutes(const TSleepData& a, const TSleepData& b, std::int32_t d, std::string& text) {
  text.clear();
  std::int32_t minutes = 0;
  try {
    if (d < 1 || std::size_t(d) > a.size()) checked::RangeError();
    const TSleepDay& own = a[std::size_t(d - 1)];
    for (int k = -1; k <= 1; ++k) {
      const std::int32_t e = d + k;
      if (e == 0 || std::size_t(e) > b.size()) continue;
      const TSleepDay& other = b[std::size_t(e - 1)];
      if (other.empty()) continue;
      TSleepDay taken;
      if (k == 0)
        taken = other;
      else
        taken.push_back(k < 0 ? other.back() : other.front());
      for (const TTimeBlock& x : own) {
        for (const TTimeBlock& y : taken) {
          std::string overlap;
          minutes += OverlapMinutes(x, y, overlap);
          if (overlap.empty()) continue;
          if (!text.empty()) text += "\r\n   ";
          text += overlap;
        }
      }
    }
  } catch (const std::exception&) {
    ShowError("Error testing block overlap on Day=" + std::to_string(d));
  }
  return minutes;
}

// ---- the timeline ----

TSleepClass::TSleepClass() : FirstDay(DayNumber(Date())) {}

bool TSleepClass::NoSuchBlock(std::int32_t d, std::int32_t b) const {
  return NoSuchDay(d) || b <= 0 || BlockCount(d) < b;
}

void TSleepClass::EnsureDay(std::int32_t d) {
  if (d > 65535) checked::RangeError();
  if (d > DayCount()) Days.resize(std::size_t(d));
}

TTimeBlock TSleepClass::AddBlock(std::int32_t d, double start, double end) {
  TTimeBlock block;
  if (d == 0) return block;
  if (d < 0) checked::RangeError();
  EnsureDay(d);
  TSleepDay& day = Days[std::size_t(d - 1)];
  if (day.size() >= 256) checked::RangeError();
  if (d < FirstDay) FirstDay = d;
  Modified = true;
  block.Start = static_cast<float>(start);
  block.End = static_cast<float>(end);
  block.NaturalAwakening = 0xFF;
  block.NaturalRetirement = 0xFF;
  day.push_back(block);
  return block;
}

void TSleepClass::DeleteBlock(std::int32_t d, std::int32_t b) {
  if (NoSuchBlock(d, b)) return;
  Modified = true;
  RemoveBlock(Days[std::size_t(d - 1)], b);
}

void TSleepClass::NormalizeDay(std::int32_t d) {
  if (NoSuchDay(d)) checked::RangeError();
  Modified = true;
  TSleepDay& day = Days[std::size_t(d - 1)];
  // A block just registered onto a full day takes it past the bound the day's own sort keeps.
  SortBlockList(day);
  day = ConsolidateBlocks(d, 1.0 / 120);
  // A full day grows no further: the two blocks closest together are joined, which counts the least
  // time that was not in a block.
  while (day.size() > kMaxDayBlocks) {
    std::size_t closest = 0;
    for (std::size_t i = 1; i + 1 < day.size(); ++i)
      if (double(day[i + 1].Start) - double(day[i].End) < double(day[closest + 1].Start) - double(day[closest].End))
        closest = i;
    MergeBlockPair(day, std::int32_t(closest + 1), std::int32_t(closest + 2));
  }
}

TBlockCursor TSleepClass::StepBlock(bool forward, std::int32_t d, std::int32_t b) const {
  const std::int32_t last = DayCount();
  if (last == 0) return {};
  if (d <= 0) {
    if (!forward) return {last, BlockCount(last)};
    if (NoSuchDay(FirstDay) || BlockCount(FirstDay) == 0) return {FirstDay, 0};
    return {FirstDay, 1};
  }
  if (d > last) d = last;
  // Also on day 1: a cursor beyond the day's blocks would step onto a block that is not there.
  if (b > BlockCount(d)) b = BlockCount(d);
  if (forward) {
    while (d <= last) {
      if (BlockCount(d) > b) return {d, b + 1};
      ++d;
      b = 0;
    }
    return {};
  }
  if (b > 1) return {d, b - 1};
  while (d > FirstDay && d > 1) {
    --d;
    if (BlockCount(d) > 0) return {d, BlockCount(d)};
  }
  return {};
}

// ---- the file ----

void TSleepClass::SaveToFile(const std::string& path) {
  if (!IsValidFileName(ExtractFileName(path))) {
    ShowInformation("This name is not valid: " + path);
    return;
  }
  // A full disk refuses the backup copy and the save alike: the failed save is told once. The backup's
  // own failure is told only when the save itself went through.
  std::string backupFailure;
  try {
    const std::string target = ResolveCaseInsensitive(path);
    if (IsExistingFile(target)) {
      TFailureScope backup(TFailureScope::Hold);
      CopyFileTo(target, ChangeFileExt(target, ".~ti"));
      backupFailure = backup.FirstError();
    }
    std::string bytes;
    for (std::int32_t d = std::max(FirstDay, 1); d <= DayCount(); ++d) {
      for (const TTimeBlock& block : Days[std::size_t(d - 1)]) {
        std::uint8_t record[kTimeBlockSize];
        EncodeTimeBlock(block, record);
        bytes.append(reinterpret_cast<const char*>(record), kTimeBlockSize);
      }
    }
    // A missing folder would lose the whole timeline at closing time.
    const std::string folder = ExtractFileDir(target);
    if (std::error_code ec; !folder.empty() && !CreateDirectories(folder, ec) && ec)
      throw std::filesystem::filesystem_error("Cannot create the folder", folder, ec);
    WriteFileAtomically(target, bytes);
    Modified = false;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot save timeline file") + CRLF + "File: " + path, &e);
    return;
  }
  if (!backupFailure.empty()) ShowError(backupFailure);
}

namespace {

// The bytes of a timeline file as far as it holds data: one that states far more than it stores (a
// sparse one) has its blocks where its data is, its holes none, so it costs what it stores. A file that
// may not be cut (a read-only collection) is read as far as its bound.
std::string TimelineBytes(const std::string& path) {
  TInputFile in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open the file");
  const std::int64_t stated = std::max<std::int64_t>(ReadableBytes(path), 0);
  const std::int64_t blocks = RecordsByContent(path, kTimeBlockSize) * std::int64_t(kTimeBlockSize);
  // Less than a block past the blocks is the incomplete last one, read to be told.
  std::string bytes(std::size_t(stated - blocks < std::int64_t(kTimeBlockSize) ? stated : std::min(stated, blocks)), '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

}  // namespace

void TSleepClass::LoadFromFile(const std::string& path) {
  const std::string source = ResolveCaseInsensitive(path);
  if (!IsExistingFile(source)) return;
  if (CurrentAccessLevel() != alReadOnly && IsFileReadOnly(source)) {
    if (AskYesNoCancel(std::string("Remove read-only protection?") + CRLF + path) != mrYes) return;
    RemoveReadOnlyAttribute(source);
  }
  Modified = false;
  try {
    const std::string bytes = TimelineBytes(source);
    const std::size_t records = bytes.size() / kTimeBlockSize;
    // A bad block is skipped and the rest read: one damaged record must not cost the blocks after it.
    std::size_t skipped = 0, overlapping = 0, beyond = 0;
    std::string firstOverlap;
    for (std::size_t r = 0; r < records; ++r) {
      const TTimeBlock block = DecodeTimeBlock(std::span<const std::uint8_t, kTimeBlockSize>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()) + r * kTimeBlockSize, kTimeBlockSize));
      if (!std::isfinite(block.Start) || !std::isfinite(block.End) || block.End < block.Start ||
          block.Start < 1 || block.End >= 65536 || block.End - block.Start > 366) {
        ++skipped;
        continue;
      }
      const std::int32_t d = DayOfTime(block.Start);
      if (d < FirstDay) FirstDay = d;
      EnsureDay(d);
      TSleepDay& day = Days[std::size_t(d - 1)];
      bool keep = true;
      for (const TTimeBlock& other : day) {
        std::string text;
        const std::int32_t minutes = OverlapMinutes(other, block, text);
        if (minutes >= 1 || text == "Cannot test for a time block overlap") {
          if (firstOverlap.empty()) firstOverlap = text;
          ++overlapping;
          keep = false;
          break;
        }
      }
      if (!keep) continue;
      if (day.size() < kMaxDayBlocks) {
        day.push_back(block);
        continue;
      }
      // A day holds no more blocks than its sort takes: the earliest stay, so a later block takes the
      // place of the latest one only when it starts before it.
      ++beyond;
      auto latest = day.begin();
      for (auto it = day.begin(); it != day.end(); ++it)
        if (it->Start >= latest->Start) latest = it;
      if (block.Start < latest->Start) {
        day.erase(latest);
        day.push_back(block);
      }
    }
    const bool cut = bytes.size() % kTimeBlockSize != 0;
    const bool damaged = skipped > 0 || cut || beyond > 0;
    if (damaged || overlapping > 0) {
      // A file with damaged records stays beside it as it was: the next save writes only what could be
      // read. A copy kept from an earlier damage is not replaced, and the same damage read again (the
      // file is loaded at every opening) makes no second copy. Overlapping blocks are no damage: they
      // are dropped by rule. One box for one file, whatever was wrong with it.
      bool keep = false;
      std::string kept;
      if (damaged) {
        for (int k = 1; k < 1000; ++k) {
          kept = source + ".damaged" + (k == 1 ? std::string() : std::to_string(k));
          if (!IsExistingFile(kept)) break;
          // A copy of another length is another damage; the same one is read as the file was.
          if (ReadableBytes(kept) != ReadableBytes(source)) continue;
          std::string copy;
          try {
            copy = TimelineBytes(kept);
          } catch (const std::exception&) {
            continue;
          }
          if (copy == bytes) {
            keep = true;
            break;
          }
        }
        if (!keep) keep = CurrentAccessLevel() != alReadOnly && !IsExistingFile(kept) && CopyFileTo(source, kept);
      }
      std::string text;
      if (damaged) {
        text = std::string("Error loading timeline:") + CRLF + path;
        if (skipped > 0) text += std::string(CRLF) + std::to_string(skipped) + " damaged time block(s) skipped";
        if (beyond > 0)
          text += std::string(CRLF) + std::to_string(beyond) + " time block(s) past " + std::to_string(kMaxDayBlocks) +
                  " in one day dropped";
        if (cut) text += std::string(CRLF) + "The last time block is incomplete";
        if (overlapping > 0)
          text += std::string(CRLF) + std::to_string(overlapping) + " overlapping block(s) skipped" + CRLF + firstOverlap;
      } else {
        text = std::string("Overlapping blocks detected") + CRLF + "File: " + path + CRLF + firstOverlap +
               (overlapping > 1 ? std::string(CRLF) + std::to_string(overlapping) + " overlapping blocks skipped"
                                : std::string());
      }
      if (keep) text += std::string(CRLF) + "The file as it was is kept in " + kept;
      ShowError(text);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error loading timeline:") + CRLF + path, &e);
  }
}

// Element records ("\info\elinfo.dat"): reading with its rules, writing, counting, new numbers, tests.
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/element_file_scope.h"
#include "collection/element_operations.h"
#include "collection/database.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/records.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

}  // namespace

// Builds the defaults in memory only: no number is taken, no count changes and nothing reaches the
// file. RemoveElementInfo puts such a record in the place of an erased one, and ReadElementInfo
// hands one out when it has no data to give.
void TDatabase::NewElementInfo(TElementInfo& record, ElementType type) {
  record = TElementInfo{};
  record.Type = type;
  record.Ordinal = Header.Total;
  // Held in thousandths, as GetAFactor reads it back: 1300 is 1.3 for a topic, 3000 is 3.0 for
  // every other type.
  record.AFactor = type == ElementType::Topic ? 1300 : 3000;
  record.ForgettingIndex = Header.DefaultForgettingIndex;
  record.FirstGrade = 8;
  record.ComponentPtr = -1;
}

// The rules correct the copy in memory, never the file. Code that changes one field and writes the
// record back reads it with ReadElementInfoRaw instead, so that these corrections are not stored
// along with the change.
void TDatabase::ApplyReadRules(TElementInfo& record) const {
  // Values no operation knows: a type byte beyond the four types reads as a topic (the statistics count
  // every non-item with the topics), a status byte by the record's learning data.
  if (std::uint8_t(record.Type) > std::uint8_t(ElementType::Neutral)) record.Type = ElementType::Topic;
  // Settled before the next rule, which tests the status.
  record.Status = StatusByLearningData(record);
  if (Header.Memorized == 0 && record.Status != ElementStatus::Memorized) record.LastRepetition = 0;
  // Both counters are capped: a stored 300 reads as 250, while the file keeps 300 until a record
  // read this way is written back.
  if (record.Lapses > 250) record.Lapses = 250;
  if (record.Repetitions > 250) record.Repetitions = 250;
}

// Works with the file open or closed. A failure ends in a message and the answer 0, which callers
// cannot tell from an empty collection.
std::int32_t TDatabase::ElementCount() {
  try {
    std::int64_t count = 0;
    if (ElementInfoOpen) {
      count = ElementInfoFile.Count();
    } else {
      std::error_code ec;
      const auto path = CollectionFile("\\info\\elinfo.dat");
      const auto size = std::filesystem::file_size(path, ec);
      if (ec) throw std::filesystem::filesystem_error("Cannot get the size of the file", path, ec);
      // The division drops an incomplete record at the end: ten records and a few bytes count as
      // 10.
      count = std::int64_t(size / kElementInfoSize);
    }
    if (count > std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Integer overflow");
    return static_cast<std::int32_t>(count);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot size elinfo.dat file", &e);
    return 0;
  }
}

// A negative number leaves the caller's record untouched. A number past the end gives a neutral
// record, while 0 or a failed read within the file gives a deleted item and a fatal error.
// Otherwise the record comes back with the read rules applied.
void TDatabase::ReadElementInfo(std::int32_t n, TElementInfo& record) {
  if (n < 0) {
    ShowError("Wrong element number! Element #" + std::to_string(n));
    return;
  }
  TElementFileScope scope(*this);
  std::array<std::uint8_t, kElementInfoSize> bytes{};
  bool ok = false;
  try {
    // Elements are numbered from 1 and file records from 0, so element 1 is record 0. Testing n
    // first keeps element 0 from asking for record -1.
    ok = n > 0 && ElementInfoFile.Read(n - 1, bytes.data());
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    // The count is asked for only once a read has failed, to tell a number past the end from a
    // record that cannot be read.
    const std::int32_t count = ElementCount();
    if (n > count) {
      ShowErrorWithWebSearch("Element ID is greater than the size of the collection!\r\nElement #" + std::to_string(n) +
                                 "\r\n" + "Collection size: " + std::to_string(count),
                             "Element ID is greater than the size of the collection");
      // Never hand out whatever the caller's record held: a neutral, pending record.
      NewElementInfo(record, ElementType::Neutral);
      return;
    }
    NewElementInfo(record, ElementType::Item);
    record.Status = ElementStatus::Deleted;
    FatalError("Cannot read data for element #" + std::to_string(n) + "\r\n" + "Records accessible=" +
               std::to_string(count));
    return;
  }
  record = DecodeElementInfo(bytes);
  ApplyReadRules(record);
}

// Checks no range and reports nothing itself. The callers here hold a TElementFileScope, and
// WriteElementInfo is where the number is checked.
void TDatabase::WriteElementInfoRaw(std::int32_t n, const TElementInfo& record) {
  std::array<std::uint8_t, kElementInfoSize> bytes{};
  EncodeElementInfo(record, bytes);
  ElementInfoFile.Write(n - 1, bytes.data());
}

// Gives the record as stored, without the read rules, and throws where ReadElementInfo would show
// a message. The caller's record is not changed when it throws.
void TDatabase::ReadElementInfoRaw(std::int32_t n, TElementInfo& record) {
  std::array<std::uint8_t, kElementInfoSize> bytes{};
  if (n < 1 || !ElementInfoFile.Read(n - 1, bytes.data()))
    throw std::out_of_range("Read beyond end of file: element #" + std::to_string(n));
  record = DecodeElementInfo(bytes);
}

// out[i] is element first + i. The result can be smaller than count, at the end of the file or
// after an error, and the records decoded before an error stay in out.
std::int32_t TDatabase::ReadElementInfoRange(std::int32_t first, std::int32_t count, std::vector<TElementInfo>& out) {
  out.clear();
  if (first < 1 || count <= 0) return 0;
  TElementFileScope scope(*this);
  try {
    // In a pass the records are decoded where the file's mapping shows them; otherwise one positioned
    // read of the range: no more of the file than asked comes in.
    std::int64_t take = count;
    const std::uint8_t* p =
        ElementInfoFile.ViewAt(std::int64_t(first - 1) * std::int64_t(kElementInfoSize), std::size_t(count) * kElementInfoSize);
    std::vector<std::uint8_t> bytes;
    if (!p) {
      bytes.resize(std::size_t(count) * kElementInfoSize);
      take = ElementInfoFile.ReadRange(first - 1, count, bytes.data());
      p = bytes.data();
    }
    out.reserve(std::size_t(take));
    for (std::int64_t i = 0; i < take; ++i, p += kElementInfoSize) {
      out.push_back(DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize>(p, kElementInfoSize)));
      ApplyReadRules(out.back());
    }
  } catch (const std::exception& e) {
    // The records already in out point to the one that failed: with first 10 and three decoded,
    // the message names element 13.
    ShowErrorWithException("Cannot read data for element #" + std::to_string(first + std::int32_t(out.size())), &e);
  }
  return std::int32_t(out.size());
}

// With 10 records, 1 to 10 overwrite and 11 appends. A failure ends in a message, so the caller
// gets no sign that nothing was written.
void TDatabase::WriteElementInfo(std::int32_t n, const TElementInfo& record) {
  TElementFileScope scope(*this);
  try {
    const std::int32_t count = ElementCount();
    // Writing past count + 1 would leave a hole of zero records that read as topics.
    if (n < 1 || n > count + 1)
      throw std::out_of_range("Element #" + std::to_string(n) + " outside 1.." + std::to_string(count + 1));
    WriteElementInfoRaw(n, record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write data for element #" + std::to_string(n), &e);
  }
}

// Reserves nothing: the file is the same until the caller writes the record, so a second call
// before that may return the same number.
std::int32_t TDatabase::AllocateElementNumber() {
  TElementFileScope scope(*this);
  try {
    const std::int32_t size = ElementCount();
    if (size == 0) return 1;
    // An import into a collection whose records are all live: no deleted place to reuse, and no random
    // reads of a large file per element to find none.
    if (BulkAddActive && Header.Total >= size) return size + 1;
    for (int probe = 0; probe < 5; ++probe) {
      const double r = RandomReal();
      // For r from 0 to 1 this falls within 1..size: with size 11, r = 0.26 gives 2.6, rounded to
      // 3, so element 4, and r = 1 gives element 11.
      const std::int32_t k = static_cast<std::int32_t>(std::nearbyint(r * (size - 1))) + 1;
      TElementInfo record;
      // The raw read tests the status as stored, not the one the read rules derive from the
      // learning data.
      ReadElementInfoRaw(k, record);
      if (record.Status == ElementStatus::Deleted) return k;
    }
    return size + 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot allocate new element position", &e);
    return ElementCount() + 1;
  }
}

// ---- status and type tests ----

bool TDatabase::IsDeleted(std::int32_t n) {
  // Answered here because reading element 0 ends in a fatal error.
  if (n == 0) return true;
  try {
    TElementInfo record;
    ReadElementInfo(n, record);
    return record.Status == ElementStatus::Deleted;
  } catch (const std::exception&) {
    ShowError("Error testing delete status");
    return true;
  }
}

ElementStatus TDatabase::GetStatus(std::int32_t n) {
  try {
    TElementInfo record;
    ReadElementInfo(n, record);
    return record.Status;
  } catch (const std::exception&) {
    ShowError("Cannot access status data for " + Caption(n));
    return ElementStatus::Pending;
  }
}

bool TDatabase::HasStatus(std::int32_t n, ElementStatus s) { return GetStatus(n) == s; }
bool TDatabase::IsDismissed(std::int32_t n) { return HasStatus(n, ElementStatus::Dismissed); }
bool TDatabase::IsPending(std::int32_t n) { return HasStatus(n, ElementStatus::Pending); }
bool TDatabase::IsMemorized(std::int32_t n) { return HasStatus(n, ElementStatus::Memorized); }

bool TDatabase::HasType(std::int32_t n, ElementType t) {
  try {
    TElementInfo record;
    ReadElementInfo(n, record);
    return record.Type == t;
  } catch (const std::exception&) {
    ShowError("Cannot access type data for " + Caption(n));
    return false;
  }
}

bool TDatabase::IsTopic(std::int32_t n) { return HasType(n, ElementType::Topic); }
bool TDatabase::IsItem(std::int32_t n) { return HasType(n, ElementType::Item); }
bool TDatabase::IsTask(std::int32_t n) { return HasType(n, ElementType::Task); }

ElementType TDatabase::GetElementType(std::int32_t n) {
  if (n == 0) return ElementType::Neutral;
  try {
    TElementInfo record;
    ReadElementInfo(n, record);
    return record.Type;
  } catch (const std::exception&) {
    ShowError("Cannot access type data for " + Caption(n));
    return ElementType::Neutral;
  }
}

bool TDatabase::ElementExists(std::int32_t n) {
  if (n == 1) return true;
  // The range is tested first: asking IsDeleted about a number past the end would bring up the
  // message about the collection's size.
  return n > 0 && n <= ElementCount() && !IsDeleted(n);
}

// Changes the status in the record alone. The queues, the schedule and the header's counts are
// left to the caller.
void TDatabase::WriteStatus(std::int32_t n, ElementStatus s) {
  TElementFileScope scope(*this);
  try {
    TElementInfo record;
    ReadElementInfoRaw(n, record);
    record.Status = s;
    WriteElementInfoRaw(n, record);
  } catch (const std::exception&) {
    ShowError("Cannot write item status at #" + std::to_string(n));
  }
}

void TDatabase::MarkDismissed(std::int32_t n) { WriteStatus(n, ElementStatus::Dismissed); }
void TDatabase::MarkPending(std::int32_t n) { WriteStatus(n, ElementStatus::Pending); }

bool TDatabase::CheckComponentCount(std::int32_t n) {
  try {
    TElementFileScope scope(*this);
    TElementInfo record;
    ReadElementInfoRaw(n, record);
    // True from 47 up; 46 still gives false. A record that cannot be read also answers true.
    return record.MaxCompSize > 46;
  } catch (const std::exception& e) {
    FatalError("Cannot check component count for " + Caption(n), &e);
    return true;
  }
}

double TDatabase::GetOrdinal(std::int32_t n) {
  try {
    TElementInfo record;
    ReadElementInfo(n, record);
    return record.Ordinal;
  } catch (const std::exception&) {
    ShowError("Cannot access ordinal for element " + std::to_string(n));
    // 0 is also a valid ordinal, so the result alone does not show the failure.
    return 0;
  }
}

double TDatabase::GetAFactor(std::int32_t n) {
  TElementInfo record;
  ReadElementInfo(n, record);
  return record.AFactor / 1000.0;
}

void TDatabase::SetOrdinal(std::int32_t n, double x) {
  try {
    TElementFileScope scope(*this);
    // Read without the read rules: the record goes back to the file.
    TElementInfo record;
    ReadElementInfoRaw(n, record);
    // Compared as stored: a value the 6-byte real cannot hold exactly is still "the same".
    std::uint8_t stored[kReal48Size];
    EncodeReal48(x, stored);
    const double value = DecodeReal48(stored);
    // An unchanged ordinal returns before the write and before Changes grows, so a batch counts
    // only the elements it really changed.
    if (value == record.Ordinal) return;
    record.Ordinal = value;
    WriteElementInfoRaw(n, record);
    ++SubsetOperation.Changes;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting ordinal at " + Caption(n), &e);
  }
}

void SetOrdinalText(TDatabase& db, std::int32_t n, const std::string& text) {
  double v = 0;
  int error = 0;
  // Both ends are allowed, and the negated test also turns away a NaN, which fails every
  // comparison. SetOrdinal has no range check of its own.
  if (!TextToReal(text, v, error) || error != 0 || !(v >= 0 && v <= 1000000)) {
    ShowError("Wrong Ordinal " + text);
    return;
  }
  db.SetOrdinal(n, v);
}

// The weight moves the ordinal from the given position towards the element's place in the subset.
// With weight 0.25, position 100 and place 20 the result is 75 + 5 = 80.
void TDatabase::SetBlendedOrdinal(std::int32_t position, std::int32_t n, const TQueue& subset) {
  try {
    const std::int32_t at = subset.IndexOf(n);
    // An element the subset lacks counts as standing just after its last one: in a subset of 39 it
    // takes place 40.
    const double p = at > 0 ? at : subset.Count() + 1;
    const double w = SubsetOperation.BlendWeight;
    SetOrdinal(n, (1 - w) * position + w * p);
  } catch (const std::exception&) {
    ShowError("Error setting blended ordinal");
  }
}

// RemoveFromPriorityQueue calls this before RemoveElementInfo, which replaces the record by a
// fresh one with ComponentPtr -1.
void TDatabase::ClearComponentData(std::int32_t n) {
  try {
    TElementFileScope scope(*this);
    TComponentData& data = *ComponentData;
    data.Clear();  // a set left by a failed load would refuse the next one
    if (data.Load(n)) {
      ElementNeighbours().ClearElementTask(*this, n);
      data.RemoveUsers();
      data.Clear();
    }
    // Read only after the steps above, so that anything they change in the record is not
    // overwritten by an older copy. This part runs even when Load returns false, so the record
    // then loses its component pointer all the same.
    TElementInfo record;
    ReadElementInfoRaw(n, record);
    record.ComponentPtr = -1;
    record.MaxCompSize = 0;
    WriteElementInfoRaw(n, record);
  } catch (const std::exception&) {
    ShowError("Cannot write item status at #" + std::to_string(n));
  }
}

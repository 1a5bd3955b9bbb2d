#pragma once
// The packed records of a collection's files, with their exact little-endian layouts.
//
// Each record is a plain struct; its Encode/Decode functions and sizes come from one field table per
// record (record_fields.h), checked against the files' sizes by static_assert and by byte tests. Unused
// and reserved areas are kept as read, so that a record written back is byte for byte what was read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// ---- element records ("\info\elinfo.dat") ----

enum class ElementType : std::uint8_t { Topic = 0, Item = 1, Task = 2, Neutral = 3 };
enum class ElementStatus : std::uint8_t { Pending = 0, Memorized = 1, Dismissed = 2, Deleted = 3 };

struct TElementInfo {
  ElementType Type = ElementType::Topic;
  ElementStatus Status = ElementStatus::Pending;
  std::uint8_t FirstGrade = 0;
  double Ordinal = 0;  // 6-byte real
  std::int32_t TitlePtr = 0;
  std::int32_t ComponentPtr = 0;
  std::uint16_t MaxCompSize = 0;
  std::int32_t RefPtr = 0;
  std::uint8_t Repetitions = 0;
  std::uint8_t Lapses = 0;
  std::uint16_t Interval = 0;
  std::int16_t LastRepetition = 0;
  std::uint16_t AFactor = 0;
  std::uint16_t UFactor = 0;
  std::int32_t RepHist = 0;
  std::uint8_t Postpones = 0;
  std::uint8_t ForgettingIndex = 0;
  std::int32_t ComPtr = 0;
  std::int32_t TempPtr = 0;

  bool operator==(const TElementInfo&) const = default;
};
inline constexpr std::size_t kElementInfoSize = 47;

// A status byte outside the four statuses (a record changed outside the program) is read by the record's
// learning data: repetitions and an interval make it memorized, as the statistics counted it; otherwise
// it is pending. The reading and the repair both follow this rule, so nothing is counted twice.
inline ElementStatus StatusByLearningData(const TElementInfo& r) {
  if (std::uint8_t(r.Status) <= std::uint8_t(ElementStatus::Deleted)) return r.Status;
  return r.Repetitions > 0 && r.Interval > 0 ? ElementStatus::Memorized : ElementStatus::Pending;
}

// ---- knowledge-tree nodes ("\info\contents.dat") ----

struct TContentsNode {
  std::uint8_t Deleted = 0;
  std::int32_t Parent = 0;
  std::int32_t FirstChild = 0;
  std::int32_t LastChild = 0;
  std::int32_t PrevSibling = 0;
  std::int32_t NextSibling = 0;
  std::int32_t Descendants = 0;
  std::int32_t Children = 0;
  std::int32_t Reserved1 = 0;  // written 0 by the tree edits, kept as read otherwise
  std::int32_t Reserved2 = 0;

  bool operator==(const TContentsNode&) const = default;
};
inline constexpr std::size_t kContentsNodeSize = 37;

// ---- workload day records ("\info\workload.dat") ----

struct TWorkloadRecord {
  std::uint16_t Items = 0;   // items scheduled on the day
  std::uint16_t Others = 0;  // topics, tasks and neutral elements scheduled on the day
  std::uint32_t Carried = 0; // from the older workload file; not read

  bool operator==(const TWorkloadRecord&) const = default;
};
inline constexpr std::size_t kWorkloadRecordSize = 8;

// ---- font records of the font registry ----

struct TFontRecord {
  std::string Name;          // short string of 50
  std::uint8_t Style = 0;    // bit 0 bold, 1 italic, 2 underline, 3 strike-out
  std::int32_t Color = 0;    // red in the low byte; negative values are system colours
  std::int16_t Size = 0;     // points
  std::uint8_t Charset = 0;

  bool operator==(const TFontRecord&) const = default;
};
inline constexpr std::size_t kFontRecordSize = 59;
inline constexpr std::size_t kFontNameLength = 50;

// ---- the collection header (the ".Kno" file) ----

inline constexpr int kCurrentHeaderVersion = 16;
inline constexpr std::size_t kDataRecordSize = 950;
// A header of an older layout shorter than this holds too little of the record to be read.
inline constexpr std::size_t kOldestReadableHeaderSize = 608;
inline constexpr std::size_t kOldDataRecordSize = 790;  // versions below 15 end before PriorityFI

struct TPriorityFI {
  std::uint16_t Count = 0;
  double Sum = 0;  // 6-byte real
  bool operator==(const TPriorityFI&) const = default;
};

// Header counters stop at their largest value instead of wrapping to negative counts.
inline void SaturatingIncrement(std::int32_t& v) {
  if (v < 2147483647) ++v;
}
inline std::int32_t SaturatedInt32(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
  if (v >= 2147483647.0) return 2147483647;
  return std::int32_t(v);
}

struct DataRecord {
  std::int32_t Total = 0;
  std::int32_t Memorized = 0;
  std::int32_t Filespace = 0;
  std::uint8_t Version = 0;
  double ItemBurden = 0;
  std::uint16_t FirstDay = 0;
  std::uint16_t LastDay = 0;
  std::uint8_t DefaultForgettingIndex = 0;
  double MeasuredFI = 0;
  std::uint16_t MeasuredFICount = 0;
  std::array<std::uint8_t, 6> Unused32{};
  double MeanLastRepetition = 0;
  double MeanForgettingIndex = 0;
  double MeanRepetitions = 0;
  double MeanLapses = 0;
  double MeanInterval = 0;
  double MeanAFactor = 0;
  double AverageRepetitionTime = 0;
  double SpareReal = 0;
  std::array<std::uint16_t, 20> ItemAFactorDistribution{};
  std::array<std::uint16_t, 13> ItemIntervalDistribution{};
  std::array<std::uint16_t, 15> LapsesDistribution{};
  std::array<std::uint16_t, 20> ItemRepetitionDistribution{};
  // A short string: the collection password's salted hash; a header of an older program may carry the
  // password itself here, scrambled (at most 10 characters).
  std::array<std::uint8_t, 277> Password{};
  double TotalTime = 0;
  std::int32_t TotalRepetitions = 0;
  std::uint16_t TimedRepetitions = 0;
  std::array<std::uint8_t, 95> Reserved513{};
  std::int32_t Items = 0;
  std::int32_t MemorizedItems = 0;
  double TopicBurden = 0;
  std::array<std::uint8_t, 48> Unused622{};
  std::array<std::uint16_t, 20> TopicAFactorDistribution{};
  std::array<std::uint16_t, 13> TopicIntervalDistribution{};
  std::array<std::uint16_t, 20> TopicRepetitionDistribution{};
  std::array<std::uint8_t, 14> Unused776{};
  std::array<TPriorityFI, 20> PriorityFI{};  // category c at index c - 1

  bool operator==(const DataRecord&) const = default;
};

// Encoders write exactly the record's size into out (which must hold it); decoders read it from in.
// A value that a 6-byte real cannot hold throws (std::overflow_error, std::domain_error).
void EncodeElementInfo(const TElementInfo& r, std::span<std::uint8_t, kElementInfoSize> out);
TElementInfo DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize> in);
void EncodeContentsNode(const TContentsNode& r, std::span<std::uint8_t, kContentsNodeSize> out);
TContentsNode DecodeContentsNode(std::span<const std::uint8_t, kContentsNodeSize> in);
void EncodeWorkloadRecord(const TWorkloadRecord& r, std::span<std::uint8_t, kWorkloadRecordSize> out);
TWorkloadRecord DecodeWorkloadRecord(std::span<const std::uint8_t, kWorkloadRecordSize> in);
void EncodeFontRecord(const TFontRecord& r, std::span<std::uint8_t, kFontRecordSize> out);
TFontRecord DecodeFontRecord(std::span<const std::uint8_t, kFontRecordSize> in);

// The header: 950 bytes. Decoding a shorter image (an old 790-byte header, or a short read) reads the
// missing bytes as zeros.
void EncodeDataRecord(const DataRecord& r, std::span<std::uint8_t, kDataRecordSize> out);
DataRecord DecodeDataRecord(std::span<const std::uint8_t> in);

#include "collection/records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/records.h"

namespace {

// Field widths in file order; their sums pin the record sizes at compile time.
constexpr std::size_t kElementInfoWidths[] = {1, 1, 1, 6, 4, 4, 2, 4, 1, 1, 2, 2, 2, 2, 4, 1, 1, 4, 4};
constexpr std::size_t kContentsNodeWidths[] = {1, 4, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr std::size_t kWorkloadWidths[] = {2, 2, 4};
constexpr std::size_t kFontRecordWidths[] = {1 + kFontNameLength, 1, 4, 2, 1};
constexpr std::size_t kDataRecordWidths[] = {
    4, 4, 4, 1, 6, 2, 2, 1, 6, 2, 6,           // Total .. Unused32
    6, 6, 6, 6, 6, 6, 6, 6,                    // means, AverageRepetitionTime, SpareReal
    40, 26, 30, 40, 277,                       // item distributions, unused
    8, 4, 2, 95,                               // TotalTime, TotalRepetitions, TimedRepetitions, reserved
    4, 4, 6, 48,                               // Items, MemorizedItems, TopicBurden, unused
    40, 26, 40, 14,                            // topic distributions, unused
    20 * 8};                                   // PriorityFI

template <std::size_t N>
constexpr std::size_t Sum(const std::size_t (&w)[N]) {
  std::size_t s = 0;
  for (std::size_t x : w) s += x;
  return s;
}
static_assert(Sum(kElementInfoWidths) == kElementInfoSize);
static_assert(Sum(kContentsNodeWidths) == kContentsNodeSize);
static_assert(Sum(kWorkloadWidths) == kWorkloadRecordSize);
static_assert(Sum(kFontRecordWidths) == kFontRecordSize);
static_assert(Sum(kDataRecordWidths) == kDataRecordSize);
static_assert(Sum(kDataRecordWidths) - 20 * 8 == kOldDataRecordSize);

template <std::size_t N>
void PutU16s(TByteWriter& w, const std::array<std::uint16_t, N>& a) {
  for (auto v : a) w.U16(v);
}
template <std::size_t N>
void GetU16s(TByteReader& r, std::array<std::uint16_t, N>& a) {
  for (auto& v : a) v = r.U16();
}
template <std::size_t N>
void PutBytes(TByteWriter& w, const std::array<std::uint8_t, N>& a) {
  w.Bytes(a.data(), N);
}
template <std::size_t N>
void GetBytes(TByteReader& r, std::array<std::uint8_t, N>& a) {
  r.Bytes(a.data(), N);
}

// Little-endian 32-bit field for the hand-written decoders of the hot records.
inline std::int32_t LoadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

void CheckEnd(std::size_t pos, std::size_t size, const char* what) {
  if (pos != size) throw std::logic_error(std::string("Wrong layout of ") + what);
}

}  // namespace

void EncodeElementInfo(const TElementInfo& e, std::span<std::uint8_t, kElementInfoSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.U8(static_cast<std::uint8_t>(e.Type));
  w.U8(static_cast<std::uint8_t>(e.Status));
  w.U8(e.FirstGrade);
  w.Real48(e.Ordinal);
  w.I32(e.TitlePtr);
  w.I32(e.ComponentPtr);
  w.U16(e.MaxCompSize);
  w.I32(e.RefPtr);
  w.U8(e.Repetitions);
  w.U8(e.Lapses);
  w.U16(e.Interval);
  w.I16(e.LastRepetition);
  w.U16(e.AFactor);
  w.U16(e.UFactor);
  w.I32(e.RepHist);
  w.U8(e.Postpones);
  w.U8(e.ForgettingIndex);
  w.I32(e.ComPtr);
  w.I32(e.TempPtr);
  CheckEnd(w.Position(), kElementInfoSize, "TElementInfo");
}

TElementInfo DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize> in) {
  // Decoded by hand: the bulk readers decode a million of these.
  const std::uint8_t* p = in.data();
  auto u16 = [p](std::size_t at) { return std::uint16_t(p[at] | p[at + 1] << 8); };
  auto i32 = [p](std::size_t at) { return LoadI32(p + at); };
  TElementInfo e;
  e.Type = static_cast<ElementType>(p[0]);
  e.Status = static_cast<ElementStatus>(p[1]);
  e.FirstGrade = p[2];
  e.Ordinal = DecodeReal48(p + 3);
  e.TitlePtr = i32(9);
  e.ComponentPtr = i32(13);
  e.MaxCompSize = u16(17);
  e.RefPtr = i32(19);
  e.Repetitions = p[23];
  e.Lapses = p[24];
  e.Interval = u16(25);
  e.LastRepetition = static_cast<std::int16_t>(u16(27));
  e.AFactor = u16(29);
  e.UFactor = u16(31);
  e.RepHist = i32(33);
  e.Postpones = p[37];
  e.ForgettingIndex = p[38];
  e.ComPtr = i32(39);
  e.TempPtr = i32(43);
  return e;
}

void EncodeContentsNode(const TContentsNode& n, std::span<std::uint8_t, kContentsNodeSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.U8(n.Deleted);
  w.I32(n.Parent);
  w.I32(n.FirstChild);
  w.I32(n.LastChild);
  w.I32(n.PrevSibling);
  w.I32(n.NextSibling);
  w.I32(n.Descendants);
  w.I32(n.Children);
  w.I32(n.Reserved1);
  w.I32(n.Reserved2);
  CheckEnd(w.Position(), kContentsNodeSize, "TContentsNode");
}

TContentsNode DecodeContentsNode(std::span<const std::uint8_t, kContentsNodeSize> in) {
  // The hot path of every tree walk: decoded by hand rather than through the reader's bounds checks.
  const std::uint8_t* p = in.data();
  auto i32 = [p](std::size_t at) { return LoadI32(p + at); };
  TContentsNode n;
  n.Deleted = p[0];
  n.Parent = i32(1);
  n.FirstChild = i32(5);
  n.LastChild = i32(9);
  n.PrevSibling = i32(13);
  n.NextSibling = i32(17);
  n.Descendants = i32(21);
  n.Children = i32(25);
  n.Reserved1 = i32(29);
  n.Reserved2 = i32(33);
  return n;
}

void EncodeWorkloadRecord(const TWorkloadRecord& d, std::span<std::uint8_t, kWorkloadRecordSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.U16(d.Items);
  w.U16(d.Others);
  w.U32(d.Carried);
}

TWorkloadRecord DecodeWorkloadRecord(std::span<const std::uint8_t, kWorkloadRecordSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TWorkloadRecord d;
  d.Items = r.U16();
  d.Others = r.U16();
  d.Carried = r.U32();
  return d;
}

void EncodeFontRecord(const TFontRecord& f, std::span<std::uint8_t, kFontRecordSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.ShortString(f.Name, kFontNameLength);
  w.U8(f.Style);
  w.I32(f.Color);
  w.I16(f.Size);
  w.U8(f.Charset);
  CheckEnd(w.Position(), kFontRecordSize, "TFontRecord");
}

TFontRecord DecodeFontRecord(std::span<const std::uint8_t, kFontRecordSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TFontRecord f;
  f.Name = r.ShortString(kFontNameLength);
  f.Style = r.U8();
  f.Color = r.I32();
  f.Size = r.I16();
  f.Charset = r.U8();
  return f;
}

void EncodeDataRecord(const DataRecord& h, std::span<std::uint8_t, kDataRecordSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.I32(h.Total);
  w.I32(h.Memorized);
  w.I32(h.Filespace);
  w.U8(h.Version);
  w.Real48(h.ItemBurden);
  w.U16(h.FirstDay);
  w.U16(h.LastDay);
  w.U8(h.DefaultForgettingIndex);
  w.Real48(h.MeasuredFI);
  w.U16(h.MeasuredFICount);
  PutBytes(w, h.Unused32);
  w.Real48(h.MeanLastRepetition);
  w.Real48(h.MeanForgettingIndex);
  w.Real48(h.MeanRepetitions);
  w.Real48(h.MeanLapses);
  w.Real48(h.MeanInterval);
  w.Real48(h.MeanAFactor);
  w.Real48(h.AverageRepetitionTime);
  w.Real48(h.SpareReal);
  PutU16s(w, h.ItemAFactorDistribution);
  PutU16s(w, h.ItemIntervalDistribution);
  PutU16s(w, h.LapsesDistribution);
  PutU16s(w, h.ItemRepetitionDistribution);
  PutBytes(w, h.Password);
  w.F64(h.TotalTime);
  w.I32(h.TotalRepetitions);
  w.U16(h.TimedRepetitions);
  PutBytes(w, h.Reserved513);
  w.I32(h.Items);
  w.I32(h.MemorizedItems);
  w.Real48(h.TopicBurden);
  PutBytes(w, h.Unused622);
  PutU16s(w, h.TopicAFactorDistribution);
  PutU16s(w, h.TopicIntervalDistribution);
  PutU16s(w, h.TopicRepetitionDistribution);
  PutBytes(w, h.Unused776);
  for (const auto& p : h.PriorityFI) {
    w.U16(p.Count);
    w.Real48(p.Sum);
  }
  CheckEnd(w.Position(), kDataRecordSize, "DataRecord");
}

DataRecord DecodeDataRecord(std::span<const std::uint8_t> in) {
  std::array<std::uint8_t, kDataRecordSize> image{};
  std::memcpy(image.data(), in.data(), std::min(in.size(), kDataRecordSize));
  TByteReader r{std::span<const std::uint8_t>(image)};
  DataRecord h;
  h.Total = r.I32();
  h.Memorized = r.I32();
  h.Filespace = r.I32();
  h.Version = r.U8();
  h.ItemBurden = r.Real48();
  h.FirstDay = r.U16();
  h.LastDay = r.U16();
  h.DefaultForgettingIndex = r.U8();
  h.MeasuredFI = r.Real48();
  h.MeasuredFICount = r.U16();
  GetBytes(r, h.Unused32);
  h.MeanLastRepetition = r.Real48();
  h.MeanForgettingIndex = r.Real48();
  h.MeanRepetitions = r.Real48();
  h.MeanLapses = r.Real48();
  h.MeanInterval = r.Real48();
  h.MeanAFactor = r.Real48();
  h.AverageRepetitionTime = r.Real48();
  h.SpareReal = r.Real48();
  GetU16s(r, h.ItemAFactorDistribution);
  GetU16s(r, h.ItemIntervalDistribution);
  GetU16s(r, h.LapsesDistribution);
  GetU16s(r, h.ItemRepetitionDistribution);
  GetBytes(r, h.Password);
  h.TotalTime = r.F64();
  h.TotalRepetitions = r.I32();
  h.TimedRepetitions = r.U16();
  GetBytes(r, h.Reserved513);
  h.Items = r.I32();
  h.MemorizedItems = r.I32();
  h.TopicBurden = r.Real48();
  GetBytes(r, h.Unused622);
  GetU16s(r, h.TopicAFactorDistribution);
  GetU16s(r, h.TopicIntervalDistribution);
  GetU16s(r, h.TopicRepetitionDistribution);
  GetBytes(r, h.Unused776);
  for (auto& p : h.PriorityFI) {
    p.Count = r.U16();
    p.Sum = r.Real48();
  }
  return h;
}

// Each record with a different value in every field, against the bytes the files hold: a field that moves,
// changes width or changes codec shows here.
#include "collection/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/history.h"
#include "collection/retention.h"
#include "collection/tasklist.h"
#include "collection/timeline.h"

namespace {

// Two lowercase digits per byte with no separators, the form of the expected strings below: {0x01,
// 0xEE} gives "01ee". A failed comparison prints both strings, and digit pair k is the byte at
// offset k.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& b) {
  std::string s;
  // Two digits and the terminating NUL that snprintf writes.
  char buf[3];
  for (auto v : b) {
    std::snprintf(buf, sizeof buf, "%02x", v);
    s += buf;
  }
  return s;
}

// The values are positional, so they follow the declaration order of the fields, and a field
// inserted in the middle shifts the ones after it. Multi-byte values have unlike bytes so that a
// changed byte order or width shows. Negative ones pin two's complement: -0x11121314 is
// 0xEEEDECEC, in the file "ececedee".
TElementInfo DistinctElementInfo() {
  return TElementInfo{ElementType::Task, ElementStatus::Dismissed, 5, 1234.5, 0x01020304, -0x11121314, 0x2122,
                      0x31323334, 0x41, 0x42, 0x5152, -0x6162, 0x7172, 0x8182, 0x0A0B0C0D, 0x91, 0x92,
                      -0x0E0F1011, 0x13141516};
}

TContentsNode DistinctContentsNode() {
  return TContentsNode{0xC1, 0x01020304, 0x11121314, -0x21222324, 0x31323334, 0x41424344,
                       0x51525354, 0x61626364, -0x71727374, 0x0A0B0C0D};
}

// Assigned by name, unlike the shorter records. The numbers in Unused32, Reserved513, Unused622
// and Unused776 are the decimal offsets at which these blocks start in the expected bytes, which
// helps to find a field there.
DataRecord DistinctDataRecord() {
  DataRecord h;
  h.Total = 0x01020304;
  h.Memorized = 0x05060708;
  h.Filespace = -0x090A0B0C;
  h.Version = 16;
  h.ItemBurden = 12.25;
  h.FirstDay = 0x1112;
  h.LastDay = 0x1314;
  h.DefaultForgettingIndex = 0x15;
  h.MeasuredFI = 9.5;
  h.MeasuredFICount = 0x1617;
  // Filler blocks get values too, because they must survive a read and a write like the named
  // fields.
  for (std::size_t i = 0; i < h.Unused32.size(); ++i) h.Unused32[i] = std::uint8_t(0xA0 + i);
  h.MeanLastRepetition = 1.0;
  h.MeanForgettingIndex = 2.0;
  h.MeanRepetitions = 3.0;
  h.MeanLapses = 4.0;
  h.MeanInterval = 5.0;
  h.MeanAFactor = 6.0;
  h.AverageRepetitionTime = 7.0;
  h.SpareReal = 8.0;
  std::uint16_t n = 0x100;
  // One counter runs on through all the distributions, so no two entries share a value and an
  // entry read from the wrong table shows. The filling order is not the file order: the item
  // A-Factors end at 0x0113 and the item intervals, from 0x0150, come next, hence "13015001" in
  // the expected bytes.
  for (auto* a : {&h.ItemAFactorDistribution, &h.TopicAFactorDistribution, &h.ItemRepetitionDistribution,
                  &h.TopicRepetitionDistribution})
    for (auto& v : *a) v = n++;
  // A separate loop because a braced list of pointers needs a single type, and these arrays have
  // another length than the four above.
  for (auto* a : {&h.ItemIntervalDistribution, &h.TopicIntervalDistribution})
    for (auto& v : *a) v = n++;
  for (auto& v : h.LapsesDistribution) v = n++;
  // The value wraps at 256: index 84 gives 0xFD and index 85 gives 0x00.
  for (std::size_t i = 0; i < h.Password.size(); ++i) h.Password[i] = std::uint8_t(i * 3 + 1);
  // Stored as an eight-byte double ("000000000000f83f"), while the means above take six bytes
  // each; the record mixes both codecs.
  h.TotalTime = 1.5;
  h.TotalRepetitions = 0x21222324;
  h.TimedRepetitions = 0x2526;
  for (std::size_t i = 0; i < h.Reserved513.size(); ++i) h.Reserved513[i] = std::uint8_t(i * 5 + 2);
  h.Items = 0x31323334;
  h.MemorizedItems = 0x35363738;
  h.TopicBurden = 0.75;
  for (std::size_t i = 0; i < h.Unused622.size(); ++i) h.Unused622[i] = std::uint8_t(0x40 + i);
  for (std::size_t i = 0; i < h.Unused776.size(); ++i) h.Unused776[i] = std::uint8_t(0x80 + i);
  // The word and the real both depend on the index, so swapped entries show. Entry 0 is 0x0700 and
  // 0.5, in the file "0007" and "800000000000".
  for (std::size_t c = 0; c < h.PriorityFI.size(); ++c) h.PriorityFI[c] = {std::uint16_t(0x0700 + c), 0.5 + c};
  return h;
}

// Plain function pointers hide the record type, so that records of unrelated types fit in one
// table and one loop.
struct RecordBytes {
  const char* record;
  std::string (*encode)();
  bool (*decodesBack)();
  const char* bytes;
};

// The encoder's span has the fixed extent N, so a size constant that disagrees with its signature
// does not compile. The buffer starts as zeros, which makes the result repeatable even for bytes
// an encoder might leave alone.
template <class R, std::size_t N, void (*Encode)(const R&, std::span<std::uint8_t, N>), R (*Make)()>
std::string EncodedHex() {
  std::array<std::uint8_t, N> b{};
  Encode(Make(), b);
  return Hex(b);
}

// Complements the byte comparison: a round trip alone would pass if encoder and decoder swapped
// the same two fields, and the bytes alone say nothing of the decoder. It relies on the record's
// operator==, so a field left out of that comparison would go unnoticed here.
template <class R, std::size_t N, void (*Encode)(const R&, std::span<std::uint8_t, N>), auto Decode, R (*Make)()>
bool DecodesBack() {
  std::array<std::uint8_t, N> b{};
  Encode(Make(), b);
  return Decode(b) == Make();
}

TWorkloadRecord DistinctWorkload() { return {0x0102, 0x0304, 0x05060708}; }
// The name is stored as a length byte, its text and zero padding. The length counts bytes, not
// letters: the first letter takes two bytes in UTF-8, so five letters give 06.
TFontRecord DistinctFont() { return {"Ärial", 0x0F, -0x01020304, 0x1112, 0xEE}; }

THistoryRecord DistinctHistory() {
  return {0x01020304, 0x11, 0x12, 0x2122, -0x3132, -0x41, 0x5152, 0x61626364, -0x71, 0x8182, -0x0A0B0C0D, 0x93};
}
TRetentionRecord DistinctRetention() { return {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C}; }
TTaskData DistinctTask() {
  return {0x01020304, -0x11121314, 1.5, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}, 2.25, 3.125, -4.5,
          0x37, 5.75};
}
TRepetitionData DistinctRepetitionData() {
  TRepetitionData d;
  d.Today = 0x0102;
  d.Grade = -0x03;
  d.FirstGrade = 0x04;
  d.LastRepetition = 0x05060708;
  d.NextRepetition = -0x090A0B0C;
  d.OldInterval = 0x11121314;
  d.UsedInterval = 0x15161718;
  d.IntervalBase = 0x191A1B1C;
  d.OptimumInterval = 0x21222324;
  d.NewInterval = 0x25262728;
  d.Repetitions = 0x31;
  d.NewRepetitions = 0x32;
  d.Lapses = 0x33;
  d.NewLapses = 0x34;
  d.ForgettingIndex = 0x35;
  // Steps of 1.25 and 3.5 are exact in binary, so the doubles compare exactly. The first loop
  // stores 1.75 up to 11.75; the second goes down from there, from 8.25 to -9.25, so negative
  // values are covered too.
  double v = 0.5;
  for (double* x : {&d.Ordinal, &d.AFactor, &d.NewAFactor, &d.UFactor, &d.NewUFactor, &d.RFactor, &d.NewRFactor,
                    &d.OFactor, &d.NewOFactor})
    *x = v += 1.25;
  d.Cases = 0x4142;
  for (double* x : {&d.GradeForgettingIndex, &d.ExpectedForgettingIndex, &d.NormalizedGrade,
                    &d.NormalizedGradeMin, &d.NormalizedGradeMax, &d.RepetitionsCategory})
    *x = v -= 3.5;
  d.HistoryLink = 0x51525354;
  d.ElementNumber = -0x61626364;
  return d;
}

// Yields the first three members of a RecordBytes: the type's name as text and the two template
// instances. The expected bytes follow it in each row.
#define RECORD(R, N, Enc, Dec, Make) #R, EncodedHex<R, N, Enc, Make>, DecodesBack<R, N, Enc, Dec, Make>

// Integers are little-endian: 0x01020304 reads "04030201". Six-byte reals begin with an exponent
// byte biased by 129: 1234.5 is about 1.2 x 2^10, so it starts with 0x8b (139) and reads
// "8b000000501a". Adjacent literals join into one string, so the line breaks mean nothing. These
// strings stand for the file format; a mismatch means that the encoder no longer writes it.
const RecordBytes kRecords[] = {
    {RECORD(TElementInfo, kElementInfoSize, EncodeElementInfo, DecodeElementInfo, DistinctElementInfo),
     "0202058b000000501a04030201ececedee222134333231414252519e9e727182810d0c0b0a9192efeff0f116151413"},
    {RECORD(TContentsNode, kContentsNodeSize, EncodeContentsNode, DecodeContentsNode, DistinctContentsNode),
     "c10403020114131211dcdcddde343332314443424154535251646362618c8c8d8e0d0c0b0a"},
    {RECORD(TWorkloadRecord, kWorkloadRecordSize, EncodeWorkloadRecord, DecodeWorkloadRecord, DistinctWorkload),
     "0201040308070605"},
    {RECORD(TFontRecord, kFontRecordSize, EncodeFontRecord, DecodeFontRecord, DistinctFont),
     "06c3847269616c0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000ffcfcfdfe1211ee"},
    {RECORD(DataRecord, kDataRecordSize, EncodeDataRecord, DecodeDataRecord, DistinctDataRecord),
     "0403020108070605f4f4f5f61084000000004412111413158400000000181716a0a1a2a3a4a581000000000082000000"
     "000082000000004083000000000083000000002083000000004083000000006084000000000000010101020103010401"
     "050106010701080109010a010b010c010d010e010f011001110112011301500151015201530154015501560157015801"
     "59015a015b015c016a016b016c016d016e016f01700171017201730174017501760177017801280129012a012b012c01"
     "2d012e012f0130013101320133013401350136013701380139013a013b010104070a0d101316191c1f2225282b2e3134"
     "373a3d404346494c4f5255585b5e6164676a6d707376797c7f8285888b8e9194979a9da0a3a6a9acafb2b5b8bbbec1c4"
     "c7cacdd0d3d6d9dcdfe2e5e8ebeef1f4f7fafd000306090c0f1215181b1e2124272a2d303336393c3f4245484b4e5154"
     "575a5d606366696c6f7275787b7e8184878a8d909396999c9fa2a5a8abaeb1b4b7babdc0c3c6c9cccfd2d5d8dbdee1e4"
     "e7eaedf0f3f6f9fcff0205080b0e1114171a1d202326292c2f3235383b3e4144474a4d505356595c5f6265686b6e7174"
     "777a7d808386898c8f9295989b9ea1a4a7aaadb0b3b6b9bcbfc2c5c8cbced1d4d7dadde0e3e6e9eceff2f5f8fbfe0104"
     "070a0d101316191c1f2225282b2e3134373a3d000000000000f83f24232221262502070c11161b20252a2f34393e4348"
     "4d52575c61666b70757a7f84898e93989da2a7acb1b6bbc0c5cacfd4d9dee3e8edf2f7fc01060b10151a1f24292e3338"
     "3d42474c51565b60656a6f74797e83888d92979ca1a6abb0b5babfc4c9ced3d834333231383736358000000000404041"
     "42434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f1401"
     "150116011701180119011a011b011c011d011e011f01200121012201230124012501260127015d015e015f0160016101"
     "620163016401650166016701680169013c013d013e013f0140014101420143014401450146014701480149014a014b01"
     "4c014d014e014f01808182838485868788898a8b8c8d0007800000000000010781000000004002078200000000200307"
     "820000000060040783000000001005078300000000300607830000000050070783000000007008078400000000080907"
     "8400000000180a078400000000280b078400000000380c078400000000480d078400000000580e078400000000680f07"
     "8400000000781007850000000004110785000000000c1207850000000014130785000000001c"},
    {RECORD(THistoryRecord, kHistoryRecordSize, EncodeHistoryRecord, DecodeHistoryRecord, DistinctHistory),
     "0403020111122221cecebf5251646362618f8281f3f3f4f593"},
    {RECORD(TRetentionRecord, kRetentionRecordSize, EncodeRetentionRecord, DecodeRetentionRecord,
            DistinctRetention),
     "02010403060508070a090c0b"},
    {RECORD(TTaskData, kTaskRecordSize, EncodeTaskData, DecodeTaskData, DistinctTask),
     "04030201ececedee000000000000f83fa0a1a2a3a4a5a6a70000000000000240000000000000094000000000000012c0"
     "370000000000001740"},
    {RECORD(TRepetitionData, kRepetitionDataSize, EncodeRepetitionData, DecodeRepetitionData,
            DistinctRepetitionData),
     "0201fd0408070605f4f4f5f614131211181716151c1b1a1924232221282726253132333435000000000000fc3f000000"
     "0000000840000000000000114000000000000016400000000000001b400000000000002040000000000080224000000000"
     "000025400000000000802740424100000000008020400000000000001340000000000000f43f00000000000002c0000000"
     "00000017c000000000008022c0545352519c9c9d9e"},
};
#undef RECORD

TEST(CollectionRecordBytes, EveryFieldLandsOnTheFileBytes) {
  for (const auto& r : kRecords) {
    // Names the record in a failure; the checks below do not stop the loop, so one run reports on
    // every row.
    SCOPED_TRACE(r.record);
    EXPECT_EQ(r.encode(), r.bytes);
    EXPECT_TRUE(r.decodesBack());
  }
}

// Any bytes of a record read and written back unchanged are the bytes read: a field a decoder skipped or
// an encoder wrote from elsewhere would show here. The two spare bytes of a time block are written as zeros.
template <std::size_t N>
std::array<std::uint8_t, N> Pattern() {
  // 37 is odd, so the values repeat only after 256 bytes, and neighbouring bytes differ. The
  // sequence starts 0b 30 55 7a.
  std::array<std::uint8_t, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = std::uint8_t(i * 37 + 11);
  return a;
}

// Starts from bytes instead of field values, so it also reaches bit patterns no sample record
// holds. The result is compared as bytes, not as records, because a double that happens to be NaN
// would not equal itself.
template <class R, std::size_t N, auto Encode, auto Decode>
std::string PatternWrittenBack() {
  const auto in = Pattern<N>();
  // Filled, so that a byte the encoder leaves alone shows too.
  std::array<std::uint8_t, N> out;
  out.fill(0xEE);
  Encode(Decode(std::span<const std::uint8_t, N>(in)), std::span<std::uint8_t, N>(out));
  return Hex(out);
}

TEST(CollectionRecordBytes, BytesReadAreTheBytesWrittenBack) {
  // The extra parentheses keep the macro from splitting its argument at the commas of the template
  // list.
  EXPECT_EQ((PatternWrittenBack<THistoryRecord, kHistoryRecordSize, EncodeHistoryRecord, DecodeHistoryRecord>()),
            Hex(Pattern<kHistoryRecordSize>()));
  EXPECT_EQ((PatternWrittenBack<TRetentionRecord, kRetentionRecordSize, EncodeRetentionRecord,
                                DecodeRetentionRecord>()),
            Hex(Pattern<kRetentionRecordSize>()));
  EXPECT_EQ((PatternWrittenBack<TTaskData, kTaskRecordSize, EncodeTaskData, DecodeTaskData>()),
            Hex(Pattern<kTaskRecordSize>()));
  EXPECT_EQ((PatternWrittenBack<TRepetitionData, kRepetitionDataSize, EncodeRepetitionData,
                                DecodeRepetitionData>()),
            Hex(Pattern<kRepetitionDataSize>()));
  EXPECT_EQ((PatternWrittenBack<TOptimizationRecord, kOptimizationRecordSize, EncodeOptimizationRecord,
                                DecodeOptimizationRecord>()),
            Hex(Pattern<kOptimizationRecordSize>()));
  // The pattern itself would end in 7d a2; the two spare bytes come out as 00 00.
  EXPECT_EQ((PatternWrittenBack<TTimeBlock, kTimeBlockSize, EncodeTimeBlock, DecodeTimeBlock>()),
            "0b30557a9fc4e90e33580000");
}

// Start and End are four-byte floats: 100.25 is 0x42C88000, in the file "0080c842". Spare is set
// to nonzero values to prove that they are not written, and for that reason the decoded block is
// compared field by field.
TEST(CollectionRecordBytes, TimeBlockFieldsLandOnTheFileBytes) {
  TTimeBlock b;
  b.Start = 100.25f;
  b.End = -1.5f;
  b.NaturalAwakening = 0x5A;
  b.NaturalRetirement = 0xA5;
  b.Spare[0] = 7;
  b.Spare[1] = 9;
  std::array<std::uint8_t, kTimeBlockSize> out{};
  EncodeTimeBlock(b, out);
  EXPECT_EQ(Hex(out), "0080c8420000c0bf5aa50000");
  const TTimeBlock back = DecodeTimeBlock(out);
  EXPECT_EQ(back.Start, b.Start);
  EXPECT_EQ(back.End, b.End);
  EXPECT_EQ(back.NaturalAwakening, b.NaturalAwakening);
  EXPECT_EQ(back.NaturalRetirement, b.NaturalRetirement);
}

// FNV-1a of the bytes: the optimization record is too long to spell out.
template <std::size_t N>
std::uint64_t Digest(const std::array<std::uint8_t, N>& b) {
  std::uint64_t h = 1469598103934665603ULL;
  // The xor comes before the multiplication, which wraps modulo 2^64, so the result depends on the
  // order of the bytes as well as on their values.
  for (auto v : b) h = (h ^ v) * 1099511628211ULL;
  return h;
}

TEST(CollectionRecordBytes, OptimizationRecordFieldsLandOnTheFileBytes) {
  TOptimizationRecord r;
  std::uint16_t n = 0x0101;
  // The counter is raised before it is stored, so the first entry of OFMatrix is 0x0104, the
  // "0401" that ends the spot check below. The counter for the byte arrays wraps at 256.
  for (auto* m : {&r.OFMatrix, &r.RFactorMatrix, &r.CasesMatrix})
    for (auto& v : *m) v = n += 3;
  for (auto& v : r.DFactors) v = n += 5;
  for (auto& v : r.CaseSums) v = n += 7;
  std::uint8_t c = 1;
  for (auto& v : r.RecallCounters) v = c += 3;
  for (auto& v : r.RepetitionCounters) v = c += 5;
  // These setters count from 1. The values run from -0.75 through 0 (k = 4) to 4, so both signs
  // and zero pass through the codec.
  for (int k = 1; k <= 20; ++k) r.SetFirstGrade(k, 0.25 * k - 1);
  for (auto& v : r.FirstGradeCounts) v = n += 11;
  for (int k = 1; k <= 30; ++k) r.SetGradeVsFIMean(k, 5 - 0.125 * k);
  for (auto& v : r.GradeVsFICounts) v = n += 13;
  std::array<std::uint8_t, kOptimizationRecordSize> out{};
  EncodeOptimizationRecord(r, out);
  EXPECT_EQ(Digest(out), 8528261861703562690ULL);
  // The digest only says that something changed; these bytes help to tell where. Offset 18476
  // holds the first grade for k = 1, -0.75 as "8000000000c0", and 18636 the first grade-against-FI
  // mean, 4.875 as "83000000001c". The last two pairs are the words at 18874 and 0.
  EXPECT_EQ(Hex(std::array<std::uint8_t, 16>{out[18476], out[18477], out[18478], out[18479], out[18480],
                                             out[18481], out[18636], out[18637], out[18638], out[18639],
                                             out[18640], out[18641], out[18874], out[18875], out[0], out[1]}),
            "8000000000c083000000001c57120401");
  EXPECT_EQ(DecodeOptimizationRecord(out), r);
}

}  // namespace

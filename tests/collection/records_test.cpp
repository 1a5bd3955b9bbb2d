/*
 * Pins the byte layout of the collection's records in two ways. Some tests encode known field
 * values and check single bytes at fixed offsets; others decode a byte image, encode it again and
 * compare, which shows that no byte is lost. A round trip alone passes when encoder and decoder
 * share a wrong offset, and the offset checks catch that.
 */
#include "collection/records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Every byte distinct from its neighbours, so a field read from the wrong offset shows.
template <std::size_t N>
std::array<std::uint8_t, N> Pattern() {
  std::array<std::uint8_t, N> a{};
  // The odd step of 7 makes values repeat only after 256 bytes: byte 0 is 3, byte 1 is 10 and byte
  // 256 is 3 again.
  for (std::size_t i = 0; i < N; ++i) a[i] = std::uint8_t(i * 7 + 3);
  return a;
}

TEST(CollectionRecords, ElementInfoFieldsSitAtTheirOffsets) {
  TElementInfo e;
  e.Type = ElementType::Item;
  e.Status = ElementStatus::Memorized;
  e.FirstGrade = 8;
  e.Ordinal = 5.0;
  e.TitlePtr = -1;
  e.ComponentPtr = 0x01020304;
  e.MaxCompSize = 0xA1B2;
  e.RefPtr = 7;
  e.Repetitions = 251;
  e.Lapses = 3;
  e.Interval = 300;
  e.LastRepetition = -2;
  e.AFactor = 3000;
  // 60000 does not fit a signed 16-bit field, so it comes back equal only from an unsigned one.
  e.UFactor = 60000;
  e.RepHist = 0x11223344;
  e.Postpones = 9;
  e.ForgettingIndex = 10;
  e.ComPtr = 0x55667788;
  e.TempPtr = 42;
  std::array<std::uint8_t, kElementInfoSize> b{};
  EncodeElementInfo(e, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 8);
  // 5.0 is 1.25 * 2^2: the exponent byte is 129 + 2 = 131, and the fraction gives 0.25 * 128 = 32
  // in the last byte, whose top bit is the sign.
  EXPECT_EQ(b[3], 131);  // 5.0 as a 6-byte real
  EXPECT_EQ(b[8], 32);
  EXPECT_EQ(b[9], 0xFF);
  EXPECT_EQ(b[12], 0xFF);
  EXPECT_EQ(b[13], 0x04);
  EXPECT_EQ(b[16], 0x01);
  EXPECT_EQ(b[17], 0xB2);
  EXPECT_EQ(b[18], 0xA1);
  EXPECT_EQ(b[19], 7);
  EXPECT_EQ(b[23], 251);
  EXPECT_EQ(b[24], 3);
  EXPECT_EQ(b[25], 300 & 0xFF);
  EXPECT_EQ(b[27], 0xFE);
  EXPECT_EQ(b[28], 0xFF);
  EXPECT_EQ(b[29], 3000 & 0xFF);
  EXPECT_EQ(b[31], 60000 & 0xFF);
  EXPECT_EQ(b[33], 0x44);
  EXPECT_EQ(b[37], 9);
  EXPECT_EQ(b[38], 10);
  EXPECT_EQ(b[39], 0x88);
  EXPECT_EQ(b[43], 42);
  EXPECT_EQ(DecodeElementInfo(b), e);
}

TEST(CollectionRecords, ContentsNodeRoundTripsByteForByte) {
  // Any byte image decodes and encodes back to itself (the reserved fields are kept).
  auto in = Pattern<kContentsNodeSize>();
  const TContentsNode n = DecodeContentsNode(in);
  EXPECT_EQ(n.Deleted, in[0]);
  // Low byte first: 10, 17, 24 and 31 make 0x1F18110A.
  EXPECT_EQ(n.Parent, std::int32_t(in[1] | in[2] << 8 | in[3] << 16 | std::uint32_t(in[4]) << 24));
  std::array<std::uint8_t, kContentsNodeSize> out{};
  EncodeContentsNode(n, out);
  EXPECT_EQ(out, in);
}

TEST(CollectionRecords, WorkloadAndFontRecordsRoundTrip) {
  auto w = Pattern<kWorkloadRecordSize>();
  std::array<std::uint8_t, kWorkloadRecordSize> wOut{};
  EncodeWorkloadRecord(DecodeWorkloadRecord(w), wOut);
  EXPECT_EQ(wOut, w);

  // -16777200 is 0xFF000010, stored as 10 00 00 FF from byte 52.
  TFontRecord f{"Times New Roman", 0b1011, -16777200, 12, 238};
  std::array<std::uint8_t, kFontRecordSize> b{};
  EncodeFontRecord(f, b);
  EXPECT_EQ(b[0], 15);
  EXPECT_EQ(b[1], 'T');
  EXPECT_EQ(b[16], 0);  // unused name bytes are zero
  EXPECT_EQ(b[51], 0b1011);
  EXPECT_EQ(b[52], 0x10);
  EXPECT_EQ(b[55], 0xFF);
  EXPECT_EQ(b[56], 12);
  EXPECT_EQ(b[58], 238);
  EXPECT_EQ(DecodeFontRecord(b), f);

  // A name longer than 50 characters is cut to 50.
  TFontRecord longName{std::string(60, 'x'), 0, 0, 10, 0};
  EncodeFontRecord(longName, b);
  EXPECT_EQ(b[0], 50);
  EXPECT_EQ(DecodeFontRecord(b).Name, std::string(50, 'x'));
}

TEST(CollectionRecords, DataRecordKeepsEveryByte) {
  // A header image with valid 6-byte reals in the real fields and arbitrary bytes elsewhere.
  std::array<std::uint8_t, kDataRecordSize> in = Pattern<kDataRecordSize>();
  const std::size_t realOffsets[] = {13, 24, 38, 44, 50, 56, 62, 68, 74, 80, 616};
  // A zero exponent byte means 0.0 whatever the other five hold, so those would not survive the
  // round trip.
  for (std::size_t at : realOffsets) in[at] = 0x81;  // any exponent byte but 0 is a valid real
  // Each of the 20 PriorityFI entries takes 8 bytes: a 16-bit number, then a real whose exponent
  // byte is at offset 2.
  for (int c = 0; c < 20; ++c) in[790 + 8 * c + 2] = 0x90;
  const DataRecord h = DecodeDataRecord(in);
  std::array<std::uint8_t, kDataRecordSize> out{};
  EncodeDataRecord(h, out);
  EXPECT_EQ(out, in);
}

TEST(CollectionRecords, DataRecordOffsetsOfNamedFields) {
  DataRecord h;
  h.Total = 1;
  h.Version = 16;
  h.FirstDay = 0x1234;
  h.LastDay = 1;
  h.DefaultForgettingIndex = 10;
  h.AverageRepetitionTime = 5.0;
  h.SpareReal = 4.0;
  h.TotalTime = 1.5;
  h.Items = 77;
  h.TopicBurden = 0.5;
  h.ItemRepetitionDistribution[19] = 0xBEEF;
  h.TopicRepetitionDistribution[0] = 0x0102;
  h.PriorityFI[2] = {60000, 2.0};
  std::array<std::uint8_t, kDataRecordSize> b{};
  EncodeDataRecord(h, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[12], 16);
  EXPECT_EQ(b[19], 0x34);
  EXPECT_EQ(b[20], 0x12);
  EXPECT_EQ(b[21], 1);
  EXPECT_EQ(b[23], 10);
  EXPECT_EQ((std::vector<int>(b.begin() + 74, b.begin() + 86)),
            (std::vector<int>{131, 0, 0, 0, 0, 32, 131, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b[499 + 7], 0x3F);  // 1.5 as a double: 3F F8 00 ...
  EXPECT_EQ(b[499 + 6], 0xF8);
  EXPECT_EQ(b[608], 77);
  EXPECT_EQ(b[616], 128);
  // Entry 19 of the 2-byte values starting at 182 lies at 182 + 2 * 19 = 220.
  EXPECT_EQ(b[182 + 38], 0xEF);
  EXPECT_EQ(b[183 + 38], 0xBE);
  EXPECT_EQ(b[736], 0x02);
  EXPECT_EQ(b[790 + 16], 60000 & 0xFF);
  EXPECT_EQ(b[790 + 18], 130);
}

TEST(CollectionRecords, ShortHeaderReadsMissingBytesAsZero) {
  std::array<std::uint8_t, kDataRecordSize> full{};
  DataRecord h;
  h.Version = 14;
  h.Total = 3;
  h.PriorityFI[0] = {5, 1.0};
  EncodeDataRecord(h, full);
  // The full image holds {5, 1.0} in PriorityFI[0], so the default value below shows that the
  // decoder takes nothing from beyond the span it is given.
  const DataRecord old = DecodeDataRecord(std::span<const std::uint8_t>(full.data(), kOldDataRecordSize));
  EXPECT_EQ(old.Total, 3);
  EXPECT_EQ(old.Version, 14);
  EXPECT_EQ(old.PriorityFI[0], TPriorityFI{});
}

}  // namespace

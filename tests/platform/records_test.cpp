/*
 * Checks the six-byte Real48 encoding and the byte writer and reader built around it, against
 * exact bytes rather than round trips alone. The Real48 tests pass doubles through Enc, which
 * calls the encoder, and compare either the Hex text or the decoded value. The codec tests write
 * through a TByteWriter into a vector or a fixed span, then read back in the same order, because
 * the bytes carry no field tags. Failure cases check the exception type and that a failed call
 * leaves size or position unchanged.
 */
#include "platform/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Bytes6 = std::array<std::uint8_t, 6>;

// The array starts zeroed, and an exception from EncodeReal48 passes straight through to the
// calling test.
Bytes6 Enc(double v) {
  Bytes6 b{};
  EncodeReal48(v, b.data());
  return b;
}

// Prints bytes in storage order, high nibble first, so a failed comparison shows the layout
// directly. The space goes before each byte but the first, which leaves no trailing blank to upset
// the string comparison.
std::string Hex(const Bytes6& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (auto x : b) {
    if (!s.empty()) s += ' ';
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

// Fixtures computed from the formula value = (-1)^s x 2^(e-129) x (1 + f/2^39) with exact arithmetic.
struct Fixture {
  double value;
  // Must match Hex exactly: uppercase digits, single spaces, six bytes.
  const char* bytes;
};
// Byte 0 is the exponent e, bytes 1 to 5 hold the fraction f from the low end, and the top bit of
// byte 5 is the sign. For example, -2.5 is -1.25 x 2^1, so e is 130 (82) and f is 2^37, which sets
// 20 in byte 5; with the sign bit 80 that gives A0.
const Fixture kFixtures[] = {
    {0.0, "00 00 00 00 00 00"},
    {1.0, "81 00 00 00 00 00"},
    {0.5, "80 00 00 00 00 00"},
    {-1.0, "81 00 00 00 00 80"},
    {-2.5, "82 00 00 00 00 A0"},
    {3.0, "82 00 00 00 00 40"},
    {100.0, "87 00 00 00 00 48"},
    {0.1, "7D CD CC CC CC 4C"},
    {1.0 / 3.0, "7F AB AA AA AA 2A"},
    {1e-30, "1D 5E F7 5F 42 22"},
    {1.7e38, "FF 67 3C 9E C9 7F"},
    {123.456, "87 FE D4 78 E9 76"},
    {-0.001, "77 8D 97 6E 12 83"},
    {0x1p-128, "01 00 00 00 00 00"},                    // the smallest value
    {0x1p126 * (2 - 0x1p-39), "FF FF FF FF FF 7F"},    // the largest value
};

}  // namespace

TEST(Real48, KnownBytes) {
  for (const auto& f : kFixtures) EXPECT_EQ(Hex(Enc(f.value)), f.bytes) << f.value;
}

TEST(Real48, DecodeKnownBytes) {
  for (const auto& f : kFixtures) {
    const Bytes6 b = Enc(f.value);
    // For the 0.0 fixture the tolerance is zero too, so it must decode exactly.
    const double back = DecodeReal48(b.data());
    // Exact for values with at most 40 significant bits; within half a unit of 2^-39 otherwise.
    EXPECT_NEAR(back, f.value, std::fabs(f.value) * 0x1p-40) << f.value;
  }
  // Bytes written by hand check the decoder without relying on the encoder.
  const std::uint8_t minus25[6] = {0x82, 0, 0, 0, 0, 0xA0};
  EXPECT_EQ(DecodeReal48(minus25), -2.5);
}

TEST(Real48, ExactRoundTrip) {
  // 1099511627775 is 2^40 - 1 and fills all 40 significant bits. 2^-128 and 2^126 use the lowest
  // and highest exponent bytes, 1 and 255.
  for (double v : {0.0, 1.0, -1.0, 0.5, -2.5, 1e10, 65536.25, -0.375, 1099511627775.0, 0x1p-128, 0x1p126})
    EXPECT_EQ(DecodeReal48(Enc(v).data()), v) << v;
}

TEST(Real48, RoundTripTableWithinPrecision) {
  for (double v : {1e-30, 1.7e38, 0.1, 3.14159265358979, -123456.789, 2.0 / 3.0, 1e-38, 6.02214076e23}) {
    const double back = DecodeReal48(Enc(v).data());
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * 0x1p-40) << v;
    // Encoding the decoded value again gives the same bytes.
    EXPECT_EQ(Enc(back), Enc(v)) << v;
  }
}

TEST(Real48, RoundsHalfToEven) {
  // 1 + 2^-40 lies halfway between 1 and 1 + 2^-39: the even fraction 0 wins.
  EXPECT_EQ(Hex(Enc(1 + 0x1p-40)), "81 00 00 00 00 00");
  // 1 + 3 x 2^-40 lies halfway between fractions 1 and 2: 2 wins.
  EXPECT_EQ(Hex(Enc(1 + 3 * 0x1p-40)), "81 02 00 00 00 00");
  // Just above half rounds up.
  EXPECT_EQ(Hex(Enc(1 + 0x1p-40 + 0x1p-52)), "81 01 00 00 00 00");
  // Just below half rounds down.
  EXPECT_EQ(Hex(Enc(1 + 0x1p-40 - 0x1p-52)), "81 00 00 00 00 00");
  // Rounding works on the magnitude: the negative tie also goes to fraction 2, and only the sign
  // bit differs.
  EXPECT_EQ(Hex(Enc(-(1 + 3 * 0x1p-40))), "81 02 00 00 00 80");
}

TEST(Real48, CarryIntoExponent) {
  // 2 - 2^-41 rounds up to 2.
  EXPECT_EQ(Hex(Enc(2 - 0x1p-41)), "82 00 00 00 00 00");
  // Just below the smallest value, the carry makes it representable.
  EXPECT_EQ(Hex(Enc(0x1p-129 * (2 - 0x1p-45))), "01 00 00 00 00 00");
}

TEST(Real48, UnderflowGivesZero) {
  // The exponent byte would be 0, which is reserved for zero, and 1.5 is too far from 2 for
  // rounding to carry it up to 1.
  EXPECT_EQ(Hex(Enc(0x1p-129 * 1.5)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(Enc(1e-300)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(Enc(std::numeric_limits<double>::denorm_min())), "00 00 00 00 00 00");
  // The sign is dropped with the value, so zero has a single encoding.
  EXPECT_EQ(Hex(Enc(-0.0)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(Enc(-1e-40)), "00 00 00 00 00 00");
}

TEST(Real48, OverflowAndInvalidThrow) {
  Bytes6 b{};
  // 2^127 would need exponent 256, one more than the byte holds.
  EXPECT_THROW(EncodeReal48(0x1p127, b.data()), std::overflow_error);
  EXPECT_THROW(EncodeReal48(-1e39, b.data()), std::overflow_error);
  // Halfway between the largest value and 2^127: ties to even round up, so it overflows.
  EXPECT_THROW(EncodeReal48(0x1p126 * (2 - 0x1p-40), b.data()), std::overflow_error);
  EXPECT_NO_THROW(EncodeReal48(0x1p126 * (2 - 0x1p-39), b.data()));
  EXPECT_THROW(EncodeReal48(std::numeric_limits<double>::infinity(), b.data()), std::overflow_error);
  EXPECT_THROW(EncodeReal48(-std::numeric_limits<double>::infinity(), b.data()), std::overflow_error);
  // NaN has its own exception type, distinct from values that are merely too large.
  EXPECT_THROW(EncodeReal48(std::numeric_limits<double>::quiet_NaN(), b.data()), std::domain_error);
}

TEST(Real48, ZeroExponentDecodesAsZeroWhateverTheFraction) {
  const std::uint8_t junk[6] = {0, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(DecodeReal48(junk), 0.0);
}

TEST(ByteCodec, IntegersAreLittleEndian) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  w.U8(0xAB);
  w.I8(-2);
  w.U16(0x1234);
  w.I16(-2);
  w.U32(0x12345678);
  w.I32(-100000);
  w.U64(0x0102030405060708ull);
  w.I64(-1);
  // Signed values are stored as two's complement: -100000 is FFFE7960, hence 60 79 FE FF.
  const std::vector<std::uint8_t> expected = {
      0xAB, 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x60, 0x79, 0xFE, 0xFF,
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(buf, expected);
  TByteReader r(buf);
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.I8(), -2);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U32(), 0x12345678u);
  EXPECT_EQ(r.I32(), -100000);
  EXPECT_EQ(r.U64(), 0x0102030405060708ull);
  EXPECT_EQ(r.I64(), -1);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteCodec, FloatsAndReal48) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  w.F32(1.0f);
  w.F64(-2.0);
  w.Real48(-2.5);
  const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0,
                                              0x82, 0, 0, 0, 0, 0xA0};
  EXPECT_EQ(buf, expected);
  TByteReader r(buf);
  EXPECT_EQ(r.F32(), 1.0f);
  EXPECT_EQ(r.F64(), -2.0);
  EXPECT_EQ(r.Real48(), -2.5);
  // A failed Real48 writes nothing.
  EXPECT_THROW(w.Real48(1e300), std::overflow_error);
  EXPECT_EQ(buf.size(), expected.size());
}

TEST(ByteCodec, ShortStringLayout) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  w.ShortString("System", 10);
  // One length byte plus the full capacity of 10, however short the text; the unused tail is
  // zeroed.
  ASSERT_EQ(buf.size(), 11u);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(std::string(buf.begin() + 1, buf.begin() + 7), "System");
  for (size_t i = 7; i < 11; ++i) EXPECT_EQ(buf[i], 0);
  TByteReader r(buf);
  EXPECT_EQ(r.ShortString(10), "System");
}

TEST(ByteCodec, ShortStringCutOnCharacterBoundary) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  // "aé€" is 1 + 2 + 3 bytes; capacity 5 keeps "aé" (3 bytes), never half of "€".
  w.ShortString("a\xC3\xA9\xE2\x82\xAC", 5);
  ASSERT_EQ(buf.size(), 6u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[5], 0);
  TByteReader r(buf);
  EXPECT_EQ(r.ShortString(5), "a\xC3\xA9");
  // Exactly at capacity: nothing is cut.
  buf.clear();
  TByteWriter w2(buf);
  w2.ShortString("abcde", 5);
  EXPECT_EQ(TByteReader(buf).ShortString(5), "abcde");
  // A length byte above the capacity is clipped on reading.
  std::vector<std::uint8_t> bad = {200, 'x', 'y', 'z'};
  // Length 200 is cut to the capacity 3, so the read stays within the four-byte buffer.
  EXPECT_EQ(TByteReader(bad).ShortString(3), "xyz");
}

TEST(ByteCodec, FixedChars) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  // No length byte here: zeros pad the field, and reading stops at the first zero or at the
  // field's full width.
  w.FixedChars("ab", 4);
  w.FixedChars("\xE2\x82\xAC\xE2\x82\xAC", 4);  // two euro signs: only the first fits
  const std::vector<std::uint8_t> expected = {'a', 'b', 0, 0, 0xE2, 0x82, 0xAC, 0};
  EXPECT_EQ(buf, expected);
  TByteReader r(buf);
  EXPECT_EQ(r.FixedChars(4), "ab");
  EXPECT_EQ(r.FixedChars(4), "\xE2\x82\xAC");
  std::vector<std::uint8_t> full = {'a', 'b', 'c'};
  EXPECT_EQ(TByteReader(full).FixedChars(3), "abc");
}

TEST(ByteCodec, ReadingPastTheEndThrows) {
  const std::vector<std::uint8_t> buf = {1, 2, 3};
  TByteReader r(buf);
  EXPECT_THROW(r.U32(), std::out_of_range);
  EXPECT_EQ(r.Position(), 0u);  // nothing consumed
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_THROW(r.U16(), std::out_of_range);
  EXPECT_THROW(r.Real48(), std::out_of_range);
  EXPECT_THROW(r.ShortString(5), std::out_of_range);
  EXPECT_THROW(r.Skip(2), std::out_of_range);
  EXPECT_THROW(r.Seek(4), std::out_of_range);
  // Still returns the third byte, which proves that none of the failed calls above moved the
  // position.
  EXPECT_EQ(r.U8(), 3);
  EXPECT_THROW(r.U8(), std::out_of_range);
}

TEST(ByteCodec, FixedSpanWriterAndSeek) {
  std::array<std::uint8_t, 8> raw{};
  raw.fill(0xEE);
  TByteWriter w{std::span<std::uint8_t>(raw)};
  w.U16(0x0102);
  w.Skip(2);  // leaves the bytes as they are
  w.U32(0xA0B0C0D0);
  // 2 + 2 + 4 bytes fill the span, and a fixed span cannot grow as a vector does.
  EXPECT_THROW(w.U8(0), std::out_of_range);
  EXPECT_EQ(w.Position(), 8u);
  EXPECT_EQ(raw[2], 0xEE);
  EXPECT_EQ(raw[7], 0xA0);
  w.Seek(2);
  w.Zeros(2);
  EXPECT_EQ(raw[2], 0);
  EXPECT_EQ(raw[3], 0);

  std::vector<std::uint8_t> v = {9};
  TByteWriter grow(v);  // appends after the existing contents
  EXPECT_EQ(grow.Position(), 1u);
  // On a vector, skipping past the end appends zeros, whereas within the span it left the bytes
  // untouched.
  grow.Skip(3);
  grow.U8(7);
  EXPECT_EQ(v, (std::vector<std::uint8_t>{9, 0, 0, 0, 7}));
}

TEST(ByteCodec, BytesRoundTrip) {
  std::vector<std::uint8_t> buf;
  TByteWriter w(buf);
  const std::uint8_t data[] = {5, 6, 7};
  w.Bytes(data, 3);
  w.Bytes(std::span<const std::uint8_t>(data, 2));
  TByteReader r(buf);
  EXPECT_EQ(r.Bytes(3), (std::vector<std::uint8_t>{5, 6, 7}));
  std::uint8_t two[2];
  r.Bytes(two, 2);
  // The buffer holds 5 6 7 5 6, so the second read starts at the span's copy.
  EXPECT_EQ(two[1], 6);
}

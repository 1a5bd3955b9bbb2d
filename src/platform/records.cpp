/*
 * Moves numbers and text between memory and fixed-layout records, low byte first on every host.
 * Writes claim their bytes through Reserve and reads through Take; these two check the bounds and
 * advance the position, so a call that fails there leaves the position where it was. Reader and
 * writer methods of the same name share one layout and must change together.
 */
#include "platform/records.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/codepage.h"

// Byte 0 holds the exponent plus 129, bytes 1 to 5 the 39 fraction bits, and the top bit of byte 5
// the sign. For example -2.5 is -1.25 x 2^1: the exponent byte is 130, the fraction 2^37, and the
// bytes are 82 00 00 00 00 A0.
void EncodeReal48(double value, std::uint8_t out[6]) {
  if (std::isnan(value)) throw std::domain_error("Invalid floating point operation: NaN cannot be stored as a 6-byte real");
  if (std::isinf(value)) throw std::overflow_error("Floating point overflow: infinity cannot be stored as a 6-byte real");
  std::memset(out, 0, 6);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = int((bits >> 52) & 0x7FF);
  if (biased == 0) return;  // zero or a subnormal double: far below 2^-128
  // 52-bit fraction -> 39 bits, rounded to nearest, ties to even.
  std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
  // The 13 bits cut off; 0x1000 is exactly half, and then only an odd fraction goes up.
  const std::uint64_t dropped = fraction & 0x1FFF;
  fraction >>= 13;
  if (dropped > 0x1000 || (dropped == 0x1000 && (fraction & 1))) ++fraction;
  int exponent = biased - 1023;
  // Rounding up a fraction of all ones carries into the exponent: the double just below 2 becomes
  // 2.0, stored with exponent byte 130.
  if (fraction == (std::uint64_t(1) << 39)) {
    fraction = 0;
    ++exponent;
  }
  const int stored = exponent + 129;
  // Tested after the carry, so a value rounding up to 2^-128 is still kept. A negative underflow
  // loses its sign, as out is all zero here.
  if (stored < 1) return;  // underflow: 0
  if (stored > 255)
    throw std::overflow_error("Floating point overflow: " + std::to_string(value) + " is too large for a 6-byte real");
  out[0] = std::uint8_t(stored);
  for (int i = 1; i <= 5; ++i) out[i] = std::uint8_t(fraction >> (8 * (i - 1)));
  if (negative) out[5] |= 0x80;
}

double DecodeReal48(const std::uint8_t in[6]) {
  // Exponent byte 0 means zero, whatever the other five bytes hold.
  if (in[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | in[i];
  fraction &= (std::uint64_t(1) << 39) - 1;
  // (1 + fraction / 2^39) x 2^(exponent - 129) is a normal double: its bits are put together directly,
  // the 39 fraction bits at the top of the double's 52 (no scaling call for every field of every record).
  const std::uint64_t sign = (in[5] & 0x80) ? std::uint64_t(1) << 63 : 0;
  // For bytes below 129 the unsigned subtraction wraps and the addition wraps it back: 1 gives
  // 895.
  const std::uint64_t biased = std::uint64_t(in[0]) - 129 + 1023;
  return std::bit_cast<double>(sign | biased << 52 | fraction << 13);
}

// ---- TByteWriter ----

TByteWriter::TByteWriter(std::vector<std::uint8_t>& out) : vec_(&out), pos_(out.size()) {}
TByteWriter::TByteWriter(std::span<std::uint8_t> out) : span_(out) {}

// The pointer holds only until the next Reserve or Seek, which may reallocate the vector. After a
// Seek back the bytes still hold old data, so callers must fill all n.
std::uint8_t* TByteWriter::Reserve(std::size_t n) {
  if (vec_) {
    if (vec_->size() < pos_ + n) vec_->resize(pos_ + n, 0);
    std::uint8_t* p = vec_->data() + pos_;
    pos_ += n;
    return p;
  }
  // Written as a subtraction because pos_ + n could overflow; the first test keeps the subtraction
  // from wrapping.
  if (n > span_.size() || pos_ > span_.size() - n)
    throw std::out_of_range("Record write beyond the end of the buffer (position " + std::to_string(pos_) +
                            ", " + std::to_string(n) + " bytes, size " + std::to_string(span_.size()) + ")");
  std::uint8_t* p = span_.data() + pos_;
  pos_ += n;
  return p;
}

// Going past a vector's end fills the gap with zeros; a span allows its end but nothing beyond.
void TByteWriter::Seek(std::size_t pos) {
  if (vec_) {
    if (vec_->size() < pos) vec_->resize(pos, 0);
  } else if (pos > span_.size()) {
    throw std::out_of_range("Record seek beyond the end of the buffer");
  }
  pos_ = pos;
}

void TByteWriter::U8(std::uint8_t v) { *Reserve(1) = v; }

void TByteWriter::U16(std::uint16_t v) {
  std::uint8_t* p = Reserve(2);
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

void TByteWriter::U32(std::uint32_t v) {
  std::uint8_t* p = Reserve(4);
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

void TByteWriter::U64(std::uint64_t v) {
  std::uint8_t* p = Reserve(8);
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

void TByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
void TByteWriter::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

void TByteWriter::Real48(double v) {
  std::uint8_t bytes[6];
  // Encoding into a local array first also keeps the position unchanged on a throw.
  EncodeReal48(v, bytes);  // may throw: nothing written then
  std::memcpy(Reserve(6), bytes, 6);
}

// Takes 1 + capacity bytes whatever the text: "abc" with capacity 5 gives 3, a, b, c, 0, 0. The
// cut must not exceed capacity, or the padding length would wrap.
void TByteWriter::ShortString(std::string_view s, std::size_t capacity) {
  if (capacity < 1 || capacity > 255) throw std::invalid_argument("Short string capacity must be 1..255");
  const std::string_view cut = Utf8Prefix(s, capacity);
  std::uint8_t* p = Reserve(1 + capacity);
  p[0] = std::uint8_t(cut.size());
  std::memcpy(p + 1, cut.data(), cut.size());
  std::memset(p + 1 + cut.size(), 0, capacity - cut.size());
}

// No length is stored, and text that fills the field has no closing zero.
void TByteWriter::FixedChars(std::string_view s, std::size_t size) {
  const std::string_view cut = Utf8Prefix(s, size);
  std::uint8_t* p = Reserve(size);
  if (!cut.empty()) std::memcpy(p, cut.data(), cut.size());
  std::memset(p + cut.size(), 0, size - cut.size());
}

void TByteWriter::Bytes(std::span<const std::uint8_t> bytes) { Bytes(bytes.data(), bytes.size()); }

void TByteWriter::Bytes(const void* data, std::size_t size) {
  std::uint8_t* p = Reserve(size);
  if (size) std::memcpy(p, data, size);
}

void TByteWriter::Zeros(std::size_t n) {
  std::uint8_t* p = Reserve(n);
  if (n) std::memset(p, 0, n);
}

// ---- TByteReader ----

const std::uint8_t* TByteReader::Take(std::size_t n) {
  // pos_ never passes the end, so the subtraction cannot wrap.
  if (n > in_.size() - pos_)
    throw std::out_of_range("Record read beyond the end of the data (position " + std::to_string(pos_) + ", " +
                            std::to_string(n) + " bytes, size " + std::to_string(in_.size()) + ")");
  const std::uint8_t* p = in_.data() + pos_;
  pos_ += n;
  return p;
}

void TByteReader::Seek(std::size_t pos) {
  if (pos > in_.size()) throw std::out_of_range("Record seek beyond the end of the data");
  pos_ = pos;
}

// Going through Take gives a skip the same bounds check as a read.
void TByteReader::Skip(std::size_t n) { Take(n); }

std::uint8_t TByteReader::U8() { return *Take(1); }

std::uint16_t TByteReader::U16() {
  const std::uint8_t* p = Take(2);
  return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t TByteReader::U32() {
  const std::uint8_t* p = Take(4);
  std::uint32_t v = 0;
  // From the high byte down: 78 56 34 12 reads as 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint64_t TByteReader::U64() {
  const std::uint8_t* p = Take(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

float TByteReader::F32() { return std::bit_cast<float>(U32()); }
double TByteReader::F64() { return std::bit_cast<double>(U64()); }
double TByteReader::Real48() { return DecodeReal48(Take(6)); }

std::string TByteReader::ShortString(std::size_t capacity) {
  const std::uint8_t* p = Take(1 + capacity);
  // A damaged length byte is held to the field: 9 with capacity 5 gives 5 characters.
  const std::size_t len = p[0] < capacity ? p[0] : capacity;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

// The position moves by the full size even when a zero ends the text early.
std::string TByteReader::FixedChars(std::size_t size) {
  const std::uint8_t* p = Take(size);
  std::size_t len = 0;
  while (len < size && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

std::vector<std::uint8_t> TByteReader::Bytes(std::size_t n) {
  const std::uint8_t* p = Take(n);
  return std::vector<std::uint8_t>(p, p + n);
}

void TByteReader::Bytes(void* out, std::size_t n) {
  const std::uint8_t* p = Take(n);
  // With n of 0, out may be null, which memcpy does not allow.
  if (n) std::memcpy(out, p, n);
}

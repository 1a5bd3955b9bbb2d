#pragma once
// Little-endian codecs for the packed records of the collection files.
//
// Each record gets explicit encode/decode functions built on TByteWriter / TByteReader, with its exact byte
// size checked by static_assert and a round-trip test; structs are never cast onto file bytes.
//
// Real48 is the 6-byte real of the original: byte 0 is the exponent biased by 129 (0 means the value 0),
// bytes 1..5 the 39-bit fraction, least significant byte first, the sign in the top bit of byte 5:
//   value = (-1)^sign x 2^(exp - 129) x (1 + fraction / 2^39)
// Doubles are stored rounded to nearest, ties to even (a carry moves into the exponent). Magnitudes below
// 2^-128 after rounding become 0 (so does -0.0); magnitudes of 2^127 and more after rounding, and the
// infinities, throw std::overflow_error; NaN throws std::domain_error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kReal48Size = 6;

void EncodeReal48(double value, std::uint8_t out[6]);
double DecodeReal48(const std::uint8_t in[6]);

// Writes into a growing vector (appending at the position, which starts at its end) or into a fixed span
// (starting at 0; writing past its end throws std::out_of_range).
class TByteWriter {
public:
  explicit TByteWriter(std::vector<std::uint8_t>& out);
  explicit TByteWriter(std::span<std::uint8_t> out);

  void U8(std::uint8_t v);
  void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
  void U16(std::uint16_t v);
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U64(std::uint64_t v);
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void F32(float v);
  void F64(double v);
  void Real48(double v);
  // A length byte, then exactly `capacity` bytes (1..255): the text cut to capacity bytes on a UTF-8
  // character boundary, the unused bytes zero. 1 + capacity bytes in all.
  void ShortString(std::string_view s, std::size_t capacity);
  // Exactly `size` bytes: the text cut on a UTF-8 character boundary, zero padded (no terminator is
  // guaranteed when the text fills the field).
  void FixedChars(std::string_view s, std::size_t size);
  void Bytes(std::span<const std::uint8_t> bytes);
  void Bytes(const void* data, std::size_t size);
  void Zeros(std::size_t n);

  std::size_t Position() const { return pos_; }
  // Moves the position; a vector grows with zeros when the position goes beyond its end.
  void Seek(std::size_t pos);
  void Skip(std::size_t n) { Seek(pos_ + n); }

private:
  std::uint8_t* Reserve(std::size_t n);

  std::vector<std::uint8_t>* vec_ = nullptr;
  std::span<std::uint8_t> span_;
  std::size_t pos_ = 0;
};

// Reads from a byte span; reading past its end throws std::out_of_range (nothing is consumed then).
class TByteReader {
public:
  explicit TByteReader(std::span<const std::uint8_t> in) : in_(in) {}
  TByteReader(const void* data, std::size_t size)
      : in_(static_cast<const std::uint8_t*>(data), size) {}

  std::uint8_t U8();
  std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
  std::uint16_t U16();
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64();
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  float F32();
  double F64();
  double Real48();
  // A length byte and `capacity` bytes; the text is the first min(length, capacity) of them.
  std::string ShortString(std::size_t capacity);
  // `size` bytes; the text ends at the first zero byte.
  std::string FixedChars(std::size_t size);
  std::vector<std::uint8_t> Bytes(std::size_t n);
  void Bytes(void* out, std::size_t n);

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return in_.size(); }
  std::size_t Remaining() const { return in_.size() - pos_; }
  void Seek(std::size_t pos);
  void Skip(std::size_t n);

private:
  const std::uint8_t* Take(std::size_t n);

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

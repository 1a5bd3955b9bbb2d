#pragma once
// One field table per packed record: the fields in file order, each a member and its codec. Encoding,
// decoding, the record size and the byte offset of a field are all derived from the table, so a field change
// is made in one place.
//
//   namespace fc = field_codec;
//   inline constexpr fc::FieldTable<fc::Field<&TNode::Deleted, fc::U8>, fc::Field<&TNode::Parent, fc::I32>> kFields;
//   kFields.Encode(node, out); kFields.Decode<TNode>(in); kFields.OffsetOf<&TNode::Parent>();
//   kFields.SizeOf<&TNode::Parent>();
//
// Codecs read and write fixed offsets of a buffer the caller sized to the record (checked by the span
// extents), so a decode compiles down to plain loads.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "platform/records.h"

namespace field_codec {

template <class T>
struct IntegerOf {
  using type = T;
};
template <class T>
  requires std::is_enum_v<T>
struct IntegerOf<T> {
  using type = std::underlying_type_t<T>;
};

// Little-endian integers of the width of T; enums are stored as their underlying type.
template <class T>
struct Int {
  using Raw = std::make_unsigned_t<typename IntegerOf<T>::type>;
  static constexpr std::size_t kSize = sizeof(Raw);
  static void Put(std::uint8_t* p, T v) {
    auto u = static_cast<Raw>(v);
    for (std::size_t i = 0; i < kSize; ++i) p[i] = std::uint8_t(u >> (8 * i));
  }
  static void Get(const std::uint8_t* p, T& v) {
    Raw u = 0;
    for (std::size_t i = 0; i < kSize; ++i) u = Raw(u | Raw(p[i]) << (8 * i));
    v = static_cast<T>(u);
  }
};

struct Real48 {
  static constexpr std::size_t kSize = kReal48Size;
  static void Put(std::uint8_t* p, double v) { EncodeReal48(v, p); }
  static void Get(const std::uint8_t* p, double& v) { v = DecodeReal48(p); }
};

// IEEE reals stored as the little-endian integer of their bits.
template <class Real, class Bits>
struct IeeeReal {
  static_assert(sizeof(Real) == sizeof(Bits));
  static constexpr std::size_t kSize = sizeof(Bits);
  static void Put(std::uint8_t* p, Real v) { Int<Bits>::Put(p, std::bit_cast<Bits>(v)); }
  static void Get(const std::uint8_t* p, Real& v) {
    Bits u;
    Int<Bits>::Get(p, u);
    v = std::bit_cast<Real>(u);
  }
};
using F32 = IeeeReal<float, std::uint32_t>;
using F64 = IeeeReal<double, std::uint64_t>;

// A length byte and Capacity bytes of text (see TByteWriter::ShortString).
template <std::size_t Capacity>
struct ShortString {
  static constexpr std::size_t kSize = 1 + Capacity;
  static void Put(std::uint8_t* p, const std::string& v) {
    TByteWriter(std::span<std::uint8_t>(p, kSize)).ShortString(v, Capacity);
  }
  static void Get(const std::uint8_t* p, std::string& v) {
    v = TByteReader(std::span<const std::uint8_t>(p, kSize)).ShortString(Capacity);
  }
};

// Bytes kept as they are (reserved and unused areas).
template <std::size_t N>
struct Raw {
  static constexpr std::size_t kSize = N;
  static void Put(std::uint8_t* p, const std::array<std::uint8_t, N>& v) { std::memcpy(p, v.data(), N); }
  static void Get(const std::uint8_t* p, std::array<std::uint8_t, N>& v) { std::memcpy(v.data(), p, N); }
};

// N bytes written as zeros and never read: a spare area whose member keeps what it was given.
template <std::size_t N>
struct Zeros {
  static constexpr std::size_t kSize = N;
  template <class T>
  static void Put(std::uint8_t* p, const T&) { std::memset(p, 0, N); }
  template <class T>
  static void Get(const std::uint8_t*, T&) {}
};

// N elements one after another, each through Codec.
template <class Codec, std::size_t N>
struct Array {
  static constexpr std::size_t kSize = Codec::kSize * N;
  template <class T>
  static void Put(std::uint8_t* p, const std::array<T, N>& v) {
    for (std::size_t i = 0; i < N; ++i) Codec::Put(p + i * Codec::kSize, v[i]);
  }
  template <class T>
  static void Get(const std::uint8_t* p, std::array<T, N>& v) {
    for (std::size_t i = 0; i < N; ++i) Codec::Get(p + i * Codec::kSize, v[i]);
  }
};

// A record inside a record, through its own table.
template <const auto& Table>
struct Nested {
  static constexpr std::size_t kSize = Table.kSize;
  template <class R>
  static void Put(std::uint8_t* p, const R& v) { Table.EncodeTo(v, p); }
  template <class R>
  static void Get(const std::uint8_t* p, R& v) { Table.DecodeFrom(p, v); }
};

using U8 = Int<std::uint8_t>;
using I8 = Int<std::int8_t>;
using U16 = Int<std::uint16_t>;
using I16 = Int<std::int16_t>;
using U32 = Int<std::uint32_t>;
using I32 = Int<std::int32_t>;

template <auto Member, class Codec>
struct Field {
  static constexpr auto kMember = Member;
  using codec = Codec;
};

template <class... Fields>
struct FieldTable {
  static constexpr std::size_t kSize = (Fields::codec::kSize + ...);

  // Always inlined, so that a record's codec is the plain stores and loads of its fields, however many.
  template <class R>
  [[gnu::always_inline]] static void EncodeTo(const R& r, std::uint8_t* out) {
    std::size_t at = 0;
    ((Fields::codec::Put(out + at, r.*Fields::kMember), at += Fields::codec::kSize), ...);
  }
  template <class R>
  [[gnu::always_inline]] static void DecodeFrom(const std::uint8_t* in, R& r) {
    std::size_t at = 0;
    ((Fields::codec::Get(in + at, r.*Fields::kMember), at += Fields::codec::kSize), ...);
  }
  template <class R>
  [[gnu::always_inline]] static void Encode(const R& r, std::span<std::uint8_t, kSize> out) {
    EncodeTo(r, out.data());
  }
  template <class R>
  [[gnu::always_inline]] static R Decode(std::span<const std::uint8_t, kSize> in) {
    R r;
    DecodeFrom(in.data(), r);
    return r;
  }

  // The byte offset of a member's field; a member the table does not hold fails to compile.
  template <auto Member>
  static consteval std::size_t OffsetOf() {
    std::size_t at = 0;
    bool found = false;
    ((found = found || Same<Fields::kMember, Member>(), at += found ? 0 : Fields::codec::kSize), ...);
    if (!found) throw "member not in the field table";
    return at;
  }

  // The byte count of a member's field.
  template <auto Member>
  static consteval std::size_t SizeOf() {
    std::size_t size = 0;
    ((size = Same<Fields::kMember, Member>() ? Fields::codec::kSize : size), ...);
    if (size == 0) throw "member not in the field table";
    return size;
  }

private:
  template <auto A, auto B>
  static consteval bool Same() {
    if constexpr (std::is_same_v<decltype(A), decltype(B)>)
      return A == B;
    else
      return false;
  }
};

}  // namespace field_codec

// Defines EncodeName and DecodeName of the record TName, kNameSize bytes, from its table: the one codec of
// each record, declared beside the record.
#define KV_RECORD_CODEC(Name, Table)                                                \
  void Encode##Name(const T##Name& r, std::span<std::uint8_t, k##Name##Size> out) { \
    Table.Encode(r, out);                                                           \
  }                                                                                 \
  T##Name Decode##Name(std::span<const std::uint8_t, k##Name##Size> in) { return Table.Decode<T##Name>(in); }

#include "collection/records.h"

#include <algorithm>
#include <cstring>

#include "collection/record_fields.h"

void EncodeElementInfo(const TElementInfo& e, std::span<std::uint8_t, kElementInfoSize> out) {
  kElementInfoFields.Encode(e, out);
}

TElementInfo DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize> in) {
  return kElementInfoFields.Decode<TElementInfo>(in);
}

void EncodeContentsNode(const TContentsNode& n, std::span<std::uint8_t, kContentsNodeSize> out) {
  kContentsNodeFields.Encode(n, out);
}

TContentsNode DecodeContentsNode(std::span<const std::uint8_t, kContentsNodeSize> in) {
  return kContentsNodeFields.Decode<TContentsNode>(in);
}

void EncodeWorkloadRecord(const TWorkloadRecord& d, std::span<std::uint8_t, kWorkloadRecordSize> out) {
  kWorkloadRecordFields.Encode(d, out);
}

TWorkloadRecord DecodeWorkloadRecord(std::span<const std::uint8_t, kWorkloadRecordSize> in) {
  return kWorkloadRecordFields.Decode<TWorkloadRecord>(in);
}

void EncodeFontRecord(const TFontRecord& f, std::span<std::uint8_t, kFontRecordSize> out) {
  kFontRecordFields.Encode(f, out);
}

TFontRecord DecodeFontRecord(std::span<const std::uint8_t, kFontRecordSize> in) {
  return kFontRecordFields.Decode<TFontRecord>(in);
}

void EncodeDataRecord(const DataRecord& h, std::span<std::uint8_t, kDataRecordSize> out) {
  kDataRecordFields.Encode(h, out);
}

DataRecord DecodeDataRecord(std::span<const std::uint8_t> in) {
  std::array<std::uint8_t, kDataRecordSize> image{};
  std::memcpy(image.data(), in.data(), std::min(in.size(), kDataRecordSize));
  return kDataRecordFields.Decode<DataRecord>(image);
}

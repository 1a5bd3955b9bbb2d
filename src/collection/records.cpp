/*
 * Converts records to packed bytes and back through the field tables. The header's pair is written
 * out because its decoder accepts an image of any length.
 */
#include "collection/records.h"

#include <algorithm>
#include <cstring>

#include "collection/record_fields.h"

KV_RECORD_CODEC(ElementInfo, kElementInfoFields)
KV_RECORD_CODEC(ContentsNode, kContentsNodeFields)
KV_RECORD_CODEC(WorkloadRecord, kWorkloadRecordFields)
KV_RECORD_CODEC(FontRecord, kFontRecordFields)

void EncodeDataRecord(const DataRecord& h, std::span<std::uint8_t, kDataRecordSize> out) {
  kDataRecordFields.Encode(h, out);
}

DataRecord DecodeDataRecord(std::span<const std::uint8_t> in) {
  std::array<std::uint8_t, kDataRecordSize> image{};
  // 790 bytes leave the last 160 zero; anything beyond 950 is ignored.
  std::memcpy(image.data(), in.data(), std::min(in.size(), kDataRecordSize));
  return kDataRecordFields.Decode<DataRecord>(image);
}

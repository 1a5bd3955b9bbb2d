#pragma once
// A registry's user records read one after another along their lists.
#include <cstdint>
#include <vector>

#include "registries/registry.h"

// A registry's user records (files open), decoded when asked for. In a pass over the collection each is
// read where the file's mapping holds it: a grown collection's lists run back and forth over the whole
// file (a title's user lies among the first records, the same text's use as a question far behind), and
// a window read again whenever a list left it copied the file over and over. Outside a pass they are read
// through a window of the file: the lists of members that follow one another lie near each other, so one
// read serves thousands of records.
class TUserRecords {
public:
  explicit TUserRecords(TRegistry& r);
  // Records in the file.
  std::int32_t Count() const { return count_; }
  // The record link (1-based); throws when it lies beyond the file.
  TRegistryUser Get(std::int32_t link);

private:
  static constexpr std::int32_t kWindow = 65536, kBehind = 4096;
  TRegistry& registry_;
  std::int32_t count_, first_ = 0, held_ = 0;
  std::vector<std::uint8_t> bytes_;
};

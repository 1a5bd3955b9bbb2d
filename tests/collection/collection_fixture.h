#pragma once
// Builds real collections on disk for the collection tests: a header, element records and tree nodes
// written with the file layouts, a fixed clock and a scripted message sink.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/records.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

class TFakeClock : public IClock {
public:
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return ticks; }
  TDateTime now = 0;
  std::uint64_t ticks = 0;
};

class TFixedRandom : public IRandomSource {
public:
  std::uint32_t Next() override { return values.empty() ? 0 : values[i++ % values.size()]; }
  void Seed(std::uint32_t) override {}
  std::vector<std::uint32_t> values;
  std::size_t i = 0;
};

// Noon of a day in local time, as a file time.
inline std::time_t LocalNoon(int year, int month, int day) {
  std::tm noon{};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Tree nodes from a parent list: parents[n] is the parent of node n (index 0 unused, parents[1] = 0);
// children are linked in increasing number order.
inline std::vector<TContentsNode> BuildTree(const std::vector<std::int32_t>& parents) {
  const std::size_t count = parents.size() - 1;
  std::vector<TContentsNode> nodes(count + 1);
  for (std::size_t n = 2; n <= count; ++n) {
    const std::int32_t p = parents[n];
    TContentsNode& parent = nodes[std::size_t(p)];
    TContentsNode& node = nodes[n];
    node.Parent = p;
    if (parent.LastChild == 0) {
      parent.FirstChild = std::int32_t(n);
    } else {
      nodes[std::size_t(parent.LastChild)].NextSibling = std::int32_t(n);
      node.PrevSibling = parent.LastChild;
    }
    parent.LastChild = std::int32_t(n);
    ++parent.Children;
  }
  // Descendant counts, children before parents: numbering keeps parents below their children.
  for (std::size_t n = count; n >= 2; --n) nodes[std::size_t(parents[n])].Descendants += 1 + nodes[n].Descendants;
  nodes.erase(nodes.begin());
  return nodes;
}

inline void WriteNodes(const std::string& path, const std::vector<TContentsNode>& nodes) {
  std::vector<std::uint8_t> bytes(nodes.size() * kContentsNodeSize);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    EncodeContentsNode(nodes[i], std::span<std::uint8_t, kContentsNodeSize>(bytes.data() + i * kContentsNodeSize,
                                                                            kContentsNodeSize));
  WriteBytes(path, bytes);
}

inline void WriteElements(const std::string& path, const std::vector<TElementInfo>& records) {
  std::vector<std::uint8_t> bytes(records.size() * kElementInfoSize);
  for (std::size_t i = 0; i < records.size(); ++i)
    EncodeElementInfo(records[i], std::span<std::uint8_t, kElementInfoSize>(bytes.data() + i * kElementInfoSize,
                                                                           kElementInfoSize));
  WriteBytes(path, bytes);
}

inline std::vector<std::uint8_t> HeaderBytes(const DataRecord& h) {
  std::vector<std::uint8_t> bytes(kDataRecordSize);
  EncodeDataRecord(h, std::span<std::uint8_t, kDataRecordSize>(bytes.data(), kDataRecordSize));
  return bytes;
}

// A temp folder with a clock at 2024-03-10 12:00, a scripted sink and stand-in neighbours.
class CollectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock.now = EncodeDate(2024, 3, 10) + 0.5;
    SetClock(&clock);
    SetCollectionNeighbours(&neighbours);
    SetAccessLevel(alFullAccess);
    FormatSettings() = TFormatSettings();
  }
  void TearDown() override {
    SetClock(nullptr);
    SetRandomSource(nullptr);
    SetCollectionNeighbours(nullptr);
    SetAccessLevel(alFullAccess);
  }

  // Writes "<name>.Kno" and its "info" folder with the given tree (a root alone by default) and
  // returns the header path. Element records: the root a topic, the others items.
  std::string MakeCollection(const std::string& name, const std::vector<std::int32_t>& parents = {0, 0},
                             std::int32_t memorized = 0) {
    TDatabase maker;
    maker.NewDataRecord();
    maker.Header.Total = std::int32_t(parents.size() - 1);
    maker.Header.Memorized = memorized;
    const std::string kno = dir.File(name + ".Kno");
    const std::string base = dir.File(name);
    std::filesystem::create_directories(base + "/info");
    WriteBytes(kno, HeaderBytes(maker.Header));
    std::vector<TElementInfo> records;
    for (std::size_t n = 1; n < parents.size(); ++n) {
      TElementInfo e;
      maker.NewElementInfo(e, n == 1 ? ElementType::Topic : ElementType::Item);
      records.push_back(e);
    }
    WriteElements(base + "/info/elinfo.dat", records);
    WriteNodes(base + "/info/contents.dat", BuildTree(parents));
    // A real collection always has its learning model beside the header.
    TOptimizationRecord model;
    CreateOptimizationRecord(model);
    WriteOptimizationRecordFile(base, true, false, model);
    return kno;
  }

  // Locks and reads the header of a collection made by MakeCollection.
  bool Open(TDatabase& db, std::string kno) { return db.LockCollection(kno, false) && db.ReadDataRecord(kno); }

  TempDir dir;
  TFakeClock clock;
  TStandInNeighbours neighbours;
  ScriptedSink sink;
};

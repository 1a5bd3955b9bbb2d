// Damaged use-statistics day files of a collection (one 32-bit value per day): every page of the use
// statistics is derived and painted from them without a crash or a hang, as the analysis window does, and
// the files stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "collection/database.h"
#include "statistics/graph.h"
#include "statistics/use_pages.h"
#include "support/file_mutations.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DamagedFiles, UseStatisticsDayFiles) {
  TempDir dir;
  ScriptedSink sink;
  TDatabase db;
  db.BasePath = dir.File("Collection");
  std::filesystem::create_directories(db.BasePath + "/stats");
  // Every day file a page reads, and the files the derived pages are made of.
  std::map<std::string, std::string> good;
  auto add = [&](const std::string& name, int scale) {
    std::string bytes;
    for (int d = 1; d <= 90; ++d) {
      const std::uint32_t v = std::uint32_t(d * scale + (d * 7919) % 13);
      for (int b = 0; b < 4; ++b) bytes += char((v >> (8 * b)) & 0xFF);
    }
    good[db.BasePath + "/stats/" + name + ".dat"] = bytes;
  };
  for (int category = 0; category < int(UseCategoryNames().size()); ++category)
    for (const TUseEntry& use : UsesOfCategory(category))
      if (use.Derived == dsNone) add(use.Name, 3);
  for (const char* name : {"itemreps", "topicreps", "outstanding", "itemoutstanding", "memorized", "itemmemorized",
                           "total", "itemtotal", "topicoutstanding"})
    add(name, 2);
  for (const auto& [path, bytes] : good) std::ofstream(path, std::ios::binary) << bytes;
  ForEachDamagedFileAmong(good, 300, 5371, [&](const std::string& path, const std::string& bytes, int round) {
    for (int category = 0; category < int(UseCategoryNames().size()); ++category)
      for (const TUseEntry& use : UsesOfCategory(category)) try {
          TGraph g;
          PaintUseStatistics(g, UseSeries(db, use), use.Name, use.Divisor, 80 + round % 20);
          g.ComputePlotRect(800, 400);
        } catch (const std::exception&) {
          // The window reports it with one message; the next page goes on.
        }
    EXPECT_EQ(Bytes(path), bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << good.at(path);
    sink.Clear();
  });
}

}  // namespace

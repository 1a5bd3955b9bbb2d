// A damaged task list text is imported without a crash or a hang: the file stays as it was, every task
// stays readable, and the list's priority queue holds each task once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "support/file_mutations.h"
#include "tasklist_fixture.h"

namespace {

TEST_F(TasklistTest, DamagedTextImports) {
  Task("Write the report", 100, 2);
  Task("Call <Bob>", 30, 1);
  const std::string good =
      "        50.000      100.0       2.00    Write the report\r\n"
      "        30.000       30.0       1.00    Call <Bob>\r\n\r\n  Buy milk\r\n"
      "           7.0        1.5    0.25    Call <Bob>\n   1e308 -1e308 nan Overflowing numbers\r\n";
  const std::string path = dir.File("tasks.txt");
  ForEachDamagedFile({good}, 200, 5351, [&](const std::string& bytes, int) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::int32_t lines = 0, added = 0;
    List().ImportText(path, lines, added);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the import changed its file";
    const std::int32_t count = List().TaskCount();
    for (std::int32_t k = 1; k <= count; ++k) {
      TTaskData r;
      List().ReadTask(k, r);
      List().ReadDescription(k);
    }
    std::set<std::int32_t> seen;
    for (std::int32_t i = 1; i <= List().PriorityQueue().Count(); ++i)
      EXPECT_TRUE(seen.insert(List().PriorityQueue().Get(i)).second) << "task listed twice";
    sink.Clear();
  });
}

}  // namespace

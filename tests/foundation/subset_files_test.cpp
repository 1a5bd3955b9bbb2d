/*
 * Runs the operations on subset files, which hold lists of 32-bit numbers, against real files in a
 * temporary directory. Each test writes its inputs, calls one operation by file name and reads
 * back the result, and often the inputs too, which must stay as they were unless one of them is
 * also the result. Messages go to a ScriptedSink, so refusals can be compared as text.
 */
#include "foundation/subset_files.h"

#include <gtest/gtest.h>

#include "foundation/access_level.h"
#include "queue_file_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

using Values = std::vector<std::int32_t>;

// The three names are only paths; no file exists until a test writes it, which lets a missing file
// serve as an empty subset.
class SubsetFilesTest : public ::testing::Test {
protected:
  TempDir dir;
  ScriptedSink sink;
  std::string a = dir.File("a.sub"), b = dir.File("b.sub"), r = dir.File("r.sub");
};

using SubsetOp = void (*)(const std::string&, const std::string&, const std::string&);

TEST_F(SubsetFilesTest, SetOperationsKeepTheirOrderAndInputs) {
  struct Case {
    const char* name;
    SubsetOp op;
    Values first, second, result;
  };
  const Case cases[] = {
      {"union keeps duplicates of the first", AddSubsetFiles, {1, 2, 2}, {2, 3}, {1, 2, 2, 3}},
      {"union adds each new value once", AddSubsetFiles, {5}, {3, 3, -1, 5}, {5, 3, -1}},
      {"union with an empty first", AddSubsetFiles, {}, {4, 4}, {4}},
      {"difference removes first occurrences", SubtractSubsetFiles, {1, 2, 2, 3}, {2}, {1, 2, 3}},
      {"difference once per entry", SubtractSubsetFiles, {2, 1, 2, 2}, {2, 2, 7}, {1, 2}},
      {"intersection in the second's order", IntersectSubsetFiles, {1, 2, 3}, {3, 1, 4, 1}, {3, 1}},
      {"intersection with nothing common", IntersectSubsetFiles, {1}, {2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty first list is not written at all, so a file left by the previous case would be
    // taken for the input.
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    std::filesystem::remove(r);
    if (!c.first.empty()) WriteValues(a, c.first);
    WriteValues(b, c.second);
    c.op(a, b, r);
    EXPECT_EQ(ReadBytes(r), Image(c.result));
    EXPECT_TRUE(Exists(r));  // an empty result with no earlier file is an empty file
    EXPECT_EQ(ReadValues(a), c.first);
    EXPECT_EQ(ReadValues(b), c.second);
    EXPECT_EQ(Exists(a), !c.first.empty());  // a missing input is not created
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(SubsetFilesTest, EmptyResultDeletesTheResultFileEvenAtReadOnlyAccess) {
  SetAccessLevel(alReadOnly);
  WriteValues(a, {1, 2});
  WriteValues(b, {2, 1});
  WriteValues(r, {9, 9});
  // Nothing is left after the subtraction, and the old result with its two nines must not survive
  // it. Where no result file existed, the table above expects an empty one instead.
  SubtractSubsetFiles(a, b, r);
  EXPECT_FALSE(Exists(r));
  AddSubsetFiles(a, b, r);
  EXPECT_EQ(ReadValues(r), (Values{1, 2}));
  SetAccessLevel(alFullAccess);
}

TEST_F(SubsetFilesTest, ResultMayReplaceAnInput) {
  WriteValues(a, {1, 2});
  WriteValues(b, {3});
  // Works only if the first input is read completely before its file is overwritten.
  AddSubsetFiles(a, b, a);
  EXPECT_EQ(ReadValues(a), (Values{1, 2, 3}));
}

TEST_F(SubsetFilesTest, SortByOrdinalFileLargestKeyFirst) {
  WriteValues(a, {10, 20, 30, 40});
  WriteValues(b, {2, 9, -4, 9});
  SortSubsetFile(a, b);
  const Values sorted = ReadValues(a);
  ASSERT_EQ(sorted.size(), 4u);
  // The values 20 and 40 share the key 9 and their order is left open, so just the last two places
  // are compared: 10 with key 2, then 30 with key -4.
  EXPECT_EQ(Values(sorted.begin() + 2, sorted.end()), (Values{10, 30}));
  EXPECT_EQ(ReadValues(b), (Values{2, 9, -4, 9}));  // the keys are not written
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(SubsetFilesTest, SortWithShorterOrdinalFileReportsAndCountsMissingKeysAsZero) {
  WriteValues(a, {10, 20, 30});
  WriteValues(b, {-1, 5});
  SortSubsetFile(a, b);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Ordinal and Subset filesize mismatch in SortSubsetFile"}));
  // The keys are -1, 5 and, for the missing one, 0, which puts 30 between 20 and 10.
  EXPECT_EQ(ReadValues(a), (Values{20, 30, 10}));
}

TEST_F(SubsetFilesTest, IntersperseFollowsTheDrawsAndSkipsRepeatedValues) {
  WriteValues(a, {1, 2, 3});
  WriteValues(b, {7, 2, 8});
  {
    // ratio 1: first list when r > 0.5
    ScriptedRandom random;
    for (double x : {0.9, 0.1, 0.2, 0.7, 0.6}) random.Real(x);
    IntersperseSubsetFiles(a, b, r, 1.0);
    // 1, 7, 2(second's), 2(first's: skipped), 3, then the rest of the second: 8
    EXPECT_EQ(ReadValues(r), (Values{1, 7, 2, 3, 8}));
  }
  {
    ScriptedRandom random;
    // Supplies more draws than the six values can use up. At ratio 0 even 0.999 takes from the
    // second list.
    for (int i = 0; i < 10; ++i) random.Real(0.999);
    IntersperseSubsetFiles(a, b, r, 0.0);  // ratio 0: the second list, then the first
    EXPECT_EQ(ReadValues(r), (Values{7, 2, 8, 1, 3}));
  }
  IntersperseSubsetFiles(a, b, r, -1.0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot intersperse a subset"}));
  EXPECT_EQ(ReadValues(r), (Values{7, 2, 8, 1, 3}));  // unchanged
}

}  // namespace

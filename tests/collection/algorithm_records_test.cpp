// Layouts of the optimization record and the repetition record, the default model, the category scales
// and the optimization record file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"
#include "foundation/access_level.h"
#include "support/read_calls.h"
#include "support/scripted_sink.h"
#include "support/stat_calls.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::vector<std::uint8_t> Image(const TOptimizationRecord& r) {
  std::vector<std::uint8_t> b(kOptimizationRecordSize);
  EncodeOptimizationRecord(r, std::span<std::uint8_t, kOptimizationRecordSize>(b.data(), b.size()));
  return b;
}

TOptimizationRecord Defaults() {
  TOptimizationRecord r;
  CreateOptimizationRecord(r);
  return r;
}

}  // namespace

TEST(AlgorithmRecords, OptimizationRecordFieldsSitAtTheirOffsets) {
  TOptimizationRecord r;
  r.OF(1, 1) = 0x0101;
  r.OF(20, 20) = 0x0202;
  r.OF(3, 7) = 0x0303;
  r.RFactor(1, 1) = 0x0404;
  r.Cases(20, 20) = 0x0505;
  r.DFactor(2) = 0x0606;
  r.DFactor(20) = 0x0707;
  r.CaseSum(2) = 0x0808;
  r.CaseSum(20) = 0x0909;
  r.RecallCounter(1, 1, 1) = 11;
  r.RecallCounter(2, 3, 4) = 12;
  r.RepCounter(20, 20, 20) = 13;
  r.SetFirstGrade(1, 5.0);
  r.SetFirstGrade(20, 1.0);
  r.FirstGradeCount(20) = 0x0A0A;
  r.SetGradeVsFIMean(1, 5.0);
  r.SetGradeVsFIMean(30, 1.0);
  r.GradeVsFICount(30) = 0x0B0B;
  const auto b = Image(r);
  ASSERT_EQ(b.size(), 18876u);
  EXPECT_EQ(U16At(b, 0), 0x0101);
  EXPECT_EQ(U16At(b, 798), 0x0202);
  EXPECT_EQ(U16At(b, ((3 - 1) * 20 + (7 - 1)) * 2), 0x0303);
  EXPECT_EQ(U16At(b, 800), 0x0404);
  EXPECT_EQ(U16At(b, 1600 + 798), 0x0505);
  EXPECT_EQ(U16At(b, 2400), 0x0606);
  EXPECT_EQ(U16At(b, 2436), 0x0707);
  EXPECT_EQ(U16At(b, 2438), 0x0808);
  EXPECT_EQ(U16At(b, 2474), 0x0909);
  EXPECT_EQ(b[2476], 11);
  EXPECT_EQ(b[2476 + 1 * 400 + 2 * 20 + 3], 12);
  EXPECT_EQ(b[10476 + 7999], 13);
  EXPECT_EQ(b[18476], 131);  // 5.0 = 1.25 x 2^2
  EXPECT_EQ(b[18476 + 19 * 6], 129);  // 1.0
  EXPECT_EQ(U16At(b, 18596 + 38), 0x0A0A);
  EXPECT_EQ(b[18636], 131);
  EXPECT_EQ(b[18636 + 29 * 6], 129);
  EXPECT_EQ(U16At(b, 18874), 0x0B0B);
}

TEST(AlgorithmRecords, OptimizationRecordRoundTripsThroughItsImage) {
  TOptimizationRecord r = Defaults();
  for (int i = 0; i < 8000; ++i) {
    r.RecallCounters[static_cast<std::size_t>(i)] = std::uint8_t(i * 7);
    r.RepetitionCounters[static_cast<std::size_t>(i)] = std::uint8_t(i * 13 + 1);
  }
  r.SetFirstGrade(7, 3.14159);
  r.SetGradeVsFIMean(25, 2.71828);
  const auto b = Image(r);
  const TOptimizationRecord back =
      DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize>(b.data(), b.size()));
  EXPECT_EQ(back, r);
  EXPECT_EQ(Image(back), b);
}

TEST(AlgorithmRecords, RepetitionDataFieldsSitAtTheirOffsetsAndRoundTrip) {
  TRepetitionData d;
  d.Today = 0x0102;
  d.Grade = -1;
  d.FirstGrade = 8;
  d.LastRepetition = 0x03040506;
  d.NewInterval = 65535;
  d.Repetitions = 21;
  d.ForgettingIndex = 10;
  d.Ordinal = 1.5;
  d.AFactor = 3.3;
  d.NewOFactor = -1;
  d.Cases = 0xA1B2;
  d.GradeForgettingIndex = 7.25;
  d.RepetitionsCategory = 2.5;
  d.HistoryLink = 0xDEADBEEF;
  d.ElementNumber = -7;
  std::array<std::uint8_t, kRepetitionDataSize> b{};
  EncodeRepetitionData(d, b);
  auto f64 = [&](std::size_t at) {
    double v;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + std::size_t(i)];
    std::memcpy(&v, &bits, 8);
    return v;
  };
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[2], 0xFF);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(b[4], 0x06);
  EXPECT_EQ(b[28], 0xFF);
  EXPECT_EQ(b[29], 0xFF);
  EXPECT_EQ(b[32], 21);
  EXPECT_EQ(b[36], 10);
  EXPECT_EQ(f64(37), 1.5);
  EXPECT_EQ(f64(45), 3.3);
  EXPECT_EQ(f64(101), -1);
  EXPECT_EQ(b[109], 0xB2);
  EXPECT_EQ(f64(111), 7.25);
  EXPECT_EQ(f64(151), 2.5);
  EXPECT_EQ(b[159], 0xEF);
  EXPECT_EQ(b[163], 0xF9);
  EXPECT_EQ(DecodeRepetitionData(b), d);
}

TEST(AlgorithmRecords, DefaultRecordHoldsTheTheoreticalModel) {
  // Telling values x 1000 in columns 1, 2, 3, 4, 10 and 20.
  struct Row {
    int r;
    std::array<int, 6> values;
  };
  const std::array<int, 6> columns{1, 2, 3, 4, 10, 20};
  const Row rows[] = {{1, {2484, 1200, 1200, 1200, 1200, 1200}},
                      {8, {1667, 3300, 2250, 1900, 1433, 1311}},
                      {20, {841, 6900, 4050, 3100, 1833, 1500}}};
  TOptimizationRecord r;
  r.GradeVsFICount(19) = 77;  // categories 19..30 keep what the block held
  r.RepCounter(5, 5, 5) = 9;
  CreateOptimizationRecord(r);
  for (const Row& row : rows)
    for (std::size_t i = 0; i < columns.size(); ++i)
      EXPECT_EQ(r.OF(row.r, columns[i]), row.values[i]) << "row " << row.r << " column " << columns[i];
  EXPECT_EQ(r.RFactorMatrix, r.OFMatrix);
  for (auto v : r.CasesMatrix) EXPECT_EQ(v, 0);
  for (auto v : r.RepetitionCounters) EXPECT_EQ(v, 0);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(r.FirstGradeCount(k), 1);
  for (int k = 1; k <= 18; ++k) EXPECT_EQ(r.GradeVsFICount(k), 1);
  EXPECT_EQ(r.GradeVsFICount(19), 77);
  EXPECT_NEAR(r.GradeVsFIMean(1), 4.8, 1e-11);
  EXPECT_NEAR(r.GradeVsFIMean(18), 3.3, 1e-11);
  for (int row = 2; row <= 20; ++row) {
    EXPECT_EQ(r.DFactor(row), 10000);
    EXPECT_EQ(r.CaseSum(row), 1);
  }
  // 5.2 - e^(2.4 - 0.67 A), kept within 0..5.
  EXPECT_NEAR(r.FirstGrade(1), 5.2 - std::exp(2.4 - 0.67 * 1.2), 1e-11);
  EXPECT_NEAR(r.FirstGrade(20), 5.0, 1e-11);
}

TEST(AlgorithmRecords, CategoryScales) {
  EXPECT_DOUBLE_EQ(AFactorValue(1, kItemsKind), 1.2);
  EXPECT_DOUBLE_EQ(AFactorValue(20, kItemsKind), 6.9);
  EXPECT_DOUBLE_EQ(AFactorValue(1, 0), (1.01 + 1.0105) / 2);

  struct Case {
    int kind;
    double a;
    int category;
  };
  const Case cases[] = {
      {1, 1.2, 1}, {1, 1.5, 2},   {1, 1.49, 1},  {1, 6.9, 20}, {1, 100, 20}, {1, 0, 1}, {1, 3.3, 8},
      {0, 1.01, 1}, {0, 0.5, 1}, {0, 2.0, 14}, {0, 5.0, 20},
      // The topic scale reads a category's own value one category up.
      {0, AFactorValue(1, 0), 2}, {0, AFactorValue(5, 0), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(AFactorCategory(c.kind, c.a), c.category) << c.kind << " " << c.a;

  EXPECT_DOUBLE_EQ(UFactorCategoryValue(3, 1, 7), 7);
  EXPECT_DOUBLE_EQ(UFactorCategoryValue(1, 2, 20), 2.0);   // step 1 / 20
  EXPECT_DOUBLE_EQ(UFactorCategoryValue(20, 5, 20), 7.0);  // step 6 / 20
  EXPECT_EQ(UFactorCategory(20, 5, 0.5), 1);
  EXPECT_EQ(UFactorCategory(20, 5, 100), 20);
  EXPECT_EQ(UFactorCategory(20, 5, 1.3 + 0.3 * 9), 10);
  EXPECT_EQ(UFactorCategory(2, 1, 7), 7);
}

TEST(AlgorithmRecords, ScaleFailuresReportAndFallBack) {
  ScriptedSink sink;
  EXPECT_EQ(AFactorCategory(kItemsKind, std::nan("")), 10);
  EXPECT_EQ(AFactorCategory(0, INFINITY), 10);
  EXPECT_EQ(UFactorCategory(2, 3, std::nan("")), 1);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                              "Cannot compute item A-Factor category\r\nInvalid floating point operation",
                              "Cannot compute topic A-Factor category\r\nFloating point overflow",
                              "Cannot compute U-Factor"}));
}

class AlgorithmRecordFile : public ::testing::Test {
protected:
  void SetUp() override {
    SetAccessLevel(alFullAccess);
    base = dir.File("coll");
    fs::create_directories(base + "/info");
  }
  void WriteBytes(std::size_t n, std::uint8_t fill) {
    std::ofstream out(base + "/info/kr8opt.dat", std::ios::binary);
    std::vector<char> bytes(n, static_cast<char>(fill));
    out.write(bytes.data(), static_cast<std::streamsize>(n));
  }
  static std::vector<std::uint8_t> FileBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  TempDir dir;
  ScriptedSink sink;
  std::string base;
};

TEST_F(AlgorithmRecordFile, WrittenRecordIsReadBack) {
  TOptimizationRecord r = Defaults();
  r.Cases(4, 4) = 1234;
  r.SetGradeVsFIMean(22, 3.75);
  ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, r));
  EXPECT_EQ(fs::file_size(base + "/info/kr8opt.dat"), 18876u);
  TOptimizationRecord back;
  ReadOptimizationRecordFile(base, false, 16, back);
  EXPECT_EQ(back, r);
  EXPECT_TRUE(sink.shown.empty());
}

// The file is kept open from the reading at the opening, with a log an earlier session left: the session's
// first change asks the system nothing about their names or lengths. Without a log the opening makes none;
// only the change that needs one does.
TEST_F(AlgorithmRecordFile, TheFirstChangeAfterTheOpeningAsksNothingAboutTheFile) {
  const std::string log = base + "/info/kr8opt.dat.~log";
  struct TCase {
    bool logLeft;
    long handleLooks;  // the making of the log
  };
  for (const TCase& c : {TCase{false, 1}, TCase{true, 0}}) {
    SCOPED_TRACE(c.logLeft ? "log left" : "no log");
    TOptimizationRecord r = Defaults();
    ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, r));
    if (c.logLeft) {
      r.Cases(1, 1) = 7;
      ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, r));
      ASSERT_TRUE(fs::exists(log));
    }
    ASSERT_EQ(fs::exists(log), c.logLeft);
    TOptimizationRecord opened;
    ReadOptimizationRecordFile(base, false, 16, opened);
    EXPECT_EQ(opened, r);
    EXPECT_EQ(fs::exists(log), c.logLeft) << "the opening made a log";
    r.Cases(4, 4) = 1234;
    StatCalls().Arm("kr8opt");
    ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, r));
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count, 0) << "by path";
    EXPECT_EQ(StatCalls().handleCount, c.handleLooks) << "by handle";
    EXPECT_TRUE(fs::exists(log));
    ResetOptimizationFileState();
    TOptimizationRecord back;
    ReadOptimizationRecordFile(base, false, 16, back);
    EXPECT_EQ(back, r);
    ResetOptimizationFileState();
    fs::remove(log);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRecordFile, ShortFileIsReadAsFarAsItGoes) {
  WriteBytes(18000, 0);
  TOptimizationRecord r = Defaults();
  ReadOptimizationRecordFile(base, false, 16, r);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong size of the optimization record\r\nExpected=18876\r\nFound=18000"});
  EXPECT_EQ(r.OF(1, 1), 0);                      // read
  EXPECT_EQ(r.GradeVsFICount(1), 1);             // beyond the file: kept
  sink.Clear();
  ReadOptimizationRecordFile(base, false, 15, r);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRecordFile, MissingFileDependsOnTheHeaderVersion) {
  TOptimizationRecord r;
  ReadOptimizationRecordFile(base, false, 5, r);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(r, TOptimizationRecord{});
  ReadOptimizationRecordFile(base, false, 16, r);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot find optimization file\r\n" + base + "/info/kr8opt.dat"});
  EXPECT_EQ(r, Defaults());
}

TEST_F(AlgorithmRecordFile, WritingRules) {
  const TOptimizationRecord r = Defaults();
  // Read-only access writes nothing and succeeds.
  EXPECT_TRUE(WriteOptimizationRecordFile(base, true, true, r));
  EXPECT_FALSE(fs::exists(base + "/info/kr8opt.dat"));
  // Without create, a missing file is announced and created.
  EXPECT_TRUE(WriteOptimizationRecordFile(base, false, false, r));
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information),
            std::vector<std::string>{"Warning! Cannot find optimization file " + base + "/info/kr8opt.dat"});
  // With create, a folder that cannot be made gives false.
  { std::ofstream blocker(dir.File("file")); }
  sink.Clear();
  EXPECT_FALSE(WriteOptimizationRecordFile(dir.File("file") + "/coll", true, false, r));
  EXPECT_EQ(sink.Texts(),
            std::vector<std::string>{"Cannot write to optimization record\r\n" + dir.File("file") + "/coll/info/kr8opt.dat"});
}

TEST(AlgorithmRecords, ScratchCopyIsAllocatedOnceAndFreedOnce) {
  ScriptedSink sink;
  TOptimizationRecord first = Defaults(), second;
  AllocateOptimizationRecord(first);
  AllocateOptimizationRecord(second);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Optimization memory already allocated"});
  EXPECT_EQ(&CommittedOptimizationRecord(), &first);
  EXPECT_EQ(TemporaryOptimizationRecord(), first);
  EXPECT_FALSE(OptimizationRecordDirty());
  FreeOptimizationRecord();
  sink.Clear();
  FreeOptimizationRecord();
  EXPECT_EQ(sink.Texts(),
            std::vector<std::string>{"Optimization memory must be allocated before calling FreeOptimizationRecord"});
}

TEST_F(AlgorithmRecordFile, ReadingAndWritingChangesNoByte) {
  // Every byte a different value; the 6-byte reals of the curves include ones the codec reads as 0
  // (exponent byte 0 with other bytes set), which must still go back as they were.
  std::vector<std::uint8_t> bytes(18876);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + 3);
  for (std::size_t at : {std::size_t(18476), std::size_t(18476 + 6 * 5), std::size_t(18636 + 6 * 29)}) {
    bytes[at] = 0;  // exponent 0: the value 0
    bytes[at + 5] = 0x80;  // and a sign bit
  }
  bytes[18476 + 6] = 0x81;  // an ordinary real: 1.0 ..
  for (int i = 1; i < 6; ++i) bytes[18476 + 6 + std::size_t(i)] = 0;
  {
    std::ofstream out(base + "/info/kr8opt.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  TOptimizationRecord r;
  ReadOptimizationRecordFile(base, false, 16, r);
  EXPECT_EQ(r.FirstGrade(2), 1.0);
  ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, r));
  std::ifstream in(base + "/info/kr8opt.dat", std::ios::binary);
  const std::vector<std::uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(back == bytes);

  // A value that changed is written as its own encoding; the record still equals one built in memory.
  r.SetFirstGrade(1, 2.5);
  TOptimizationRecord copy = DecodeOptimizationRecord(std::span<const std::uint8_t, 18876>(bytes.data(), 18876));
  copy.SetFirstGrade(1, 2.5);
  std::array<std::uint8_t, 18876> image{};
  EncodeOptimizationRecord(r, image);
  EXPECT_EQ(DecodeOptimizationRecord(image).FirstGrade(1), 2.5);
  EXPECT_EQ(DecodeOptimizationRecord(image), copy);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A commit that changes a few cells writes those cells and a log of them, not the whole record.
TEST_F(AlgorithmRecordFile, AChangeOfAFewCellsWritesOnlyThem) {
  const std::string path = base + "/info/kr8opt.dat";
  TOptimizationRecord a = Defaults();
  ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, a));
  TOptimizationRecord b = a;
  b.Cases(1, 1) = 7;
  b.SetGradeVsFIMean(22, 2.5);
  ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, b));
  ASSERT_TRUE(fs::exists(path + ".~log"));
  EXPECT_LT(fs::file_size(path + ".~log"), 200u);
  TOptimizationRecord back;
  ReadOptimizationRecordFile(base, false, 16, back);
  EXPECT_EQ(back, b);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The file is not read again for each change, and the changed cells, spread over the record, go out in one
// write after their log: a commit changes cells on the first and the last pages of the model.
TEST_F(AlgorithmRecordFile, ChangesSpreadOverTheRecordCostALogWriteAndOneWriteAndNoRead) {
  const std::string path = base + "/info/kr8opt.dat";
  TOptimizationRecord model = Defaults();
  ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, model));
  for (int change = 1; change <= 3; ++change) {
    SCOPED_TRACE(change);
    model.Cases(1, 1) = std::uint16_t(7 + change);  // first page
    model.RecallCounter(5, 3, 2) = std::uint8_t(change);  // the middle
    model.SetGradeVsFIMean(22, 2.5 + change);       // last page
    const long first = ReadCalls();
    const long asking = ReadCalls() - first;  // the reads of asking for the count
    const long reads = ReadCalls(), writes = WriteCalls();
    const bool written = WriteOptimizationRecordFile(base, false, false, model);
    const long readCalls = ReadCalls() - reads - 2 * asking, writeCalls = WriteCalls() - writes;
    ASSERT_TRUE(written);
    // The first change in place reads the file once; then it is known.
    EXPECT_EQ(readCalls, change == 1 ? 1 : 0);
    EXPECT_EQ(writeCalls, 2);
    EXPECT_EQ(FileBytesOf(path), Image(model));
  }
  // Read again (a profile may have been copied over it): the next change compares with the file.
  TOptimizationRecord back;
  ReadOptimizationRecordFile(base, false, 16, back);
  EXPECT_EQ(back, model);
  std::vector<std::uint8_t> other = Image(model);
  other[100] ^= 0x5A;
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
  }
  ReadOptimizationRecordFile(base, false, 16, back);
  ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, model));
  EXPECT_EQ(FileBytesOf(path), Image(model));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A commit changes the model in place through a page log: a process killed half-way leaves each page
// old or new, and the next reading completes the new record; a file the log does not describe stays.
TEST_F(AlgorithmRecordFile, TornModelIsCompletedFromItsLog) {
  const std::string path = base + "/info/kr8opt.dat";
  auto bytesOf = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto put = [&](const std::vector<std::uint8_t>& b) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  TOptimizationRecord a = Defaults();
  ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, a));
  const std::vector<std::uint8_t> old = bytesOf();
  TOptimizationRecord b = a;
  b.Cases(1, 1) = 7;           // first page
  b.SetGradeVsFIMean(22, 2.5);  // last page
  ASSERT_TRUE(WriteOptimizationRecordFile(base, false, false, b));
  const std::vector<std::uint8_t> fresh = bytesOf();
  ASSERT_NE(fresh, old);
  ASSERT_TRUE(fs::exists(path + ".~log"));

  // Torn: the first page new, the rest old.
  std::vector<std::uint8_t> torn = old;
  std::copy(fresh.begin(), fresh.begin() + 4096, torn.begin());
  put(torn);
  TOptimizationRecord back;
  ReadOptimizationRecordFile(base, false, 16, back);
  EXPECT_EQ(back, b);
  EXPECT_EQ(bytesOf(), fresh);

  // Not a tear of the logged change: read as it is.
  std::vector<std::uint8_t> other = fresh;
  other[5000] ^= 0xFF;
  put(other);
  ReadOptimizationRecordFile(base, false, 16, back);
  EXPECT_EQ(bytesOf(), other);

  // Replaced whole (a new collection's record): the log goes with the old file.
  ASSERT_TRUE(WriteOptimizationRecordFile(base, true, false, a));
  EXPECT_FALSE(fs::exists(path + ".~log"));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Collection files that state far more than they hold (sparse files made by ftruncate: they take no disk
// space), an impossible first day, hard-linked record files and a read-only collection: each is met with
// one message at most, its cost bounded by what the files really hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/database.h"
#include "collection/impossible_models.h"
#include "collection/learning_queues.h"
#include "collection/organise_fixture.h"
#include "collection/records.h"
#include "collection/repair_fixture.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/dates.h"
#include "foundation/element_history.h"
#include "foundation/formats.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "registries/category_tasklist.h"
#include "shell/faq.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of that size holding nothing written (a hole), or the file's first bytes kept and the rest a hole.
void Sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0) << path;
  ::close(fd);
}

// The same with one real byte at its very end, far past its records.
void SparseWithLastByte(const std::string& path, off_t size) {
  Sparse(path, size);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, "\x7f", 1, size - 1), 1) << path;
  ::close(fd);
}

// The bytes the files under folder really take on the disk.
std::uintmax_t StoredBytes(const std::string& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (entry.is_regular_file() && ::stat(entry.path().c_str(), &st) == 0) bytes += std::uintmax_t(st.st_blocks) * 512;
  }
  return bytes;
}

class OversizedFiles : public OrganiseTest {
protected:
  // Twelve items with their texts, one of them learnt; the collection closed.
  void MakeGood() {
    for (int i = 0; i < 12; ++i) {
      items.push_back(AddQA("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i)));
      ASSERT_GT(items.back(), 0);
    }
    TRepetitionData data;
    db.ComputeRepetitionResults(items[0], 4, data, false);
    db.CommitItemOptimizationData(items[0], data, false);
    ASSERT_GT(db.Header.Memorized, 0);
    kno = db.BasePath + ".Kno";
    base = db.BasePath;
    elements = db.ElementCount();
    db.CloseCollection();
  }
  bool Open() {
    sink.Clear();
    std::string path = kno;
    db.OpenCollection(path, false);
    return db.IsOpen;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors = sink.Texts(TMsgDlgKind::Error);
    for (const std::string& fatal : sink.Texts(TMsgDlgKind::Fatal)) errors.push_back(fatal);
    return errors;
  }
  std::string kno, base;
  std::int32_t elements = 0;
  std::vector<std::int32_t> items;
};

constexpr off_t kStated = off_t(3) << 30;

// The bytes the component file keeps past its data: a block's head and its longest contents.
constexpr std::uintmax_t kComponentRoom = 4 + 65535;

// A row naming the first day subset of the repetition history, found when the row runs.
constexpr const char* kDaySubset = "/History/*.sub";
std::string DaySubset(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(base + "/History", ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sub") return entry.path().string();
  return {};
}

// A record file stating gigabytes of records it does not hold, or holding one real byte far past them, is
// cut to its real records at the opening, said once, without writing what it states; the next opening
// finds nothing to say. Its bound comes from what the collection can hold (the header's counts, the
// elements, a registry's members) or, for a file no other file counts, from the data it really stores.
TEST_F(OversizedFiles, RecordFilesAreCutToTheirRealRecordsOnceAtTheOpening) {
  MakeGood();
  const struct {
    const char* file;
    std::uintmax_t most;  // the bytes the file may keep (kComponentRoom: that many past its own)
    bool lastByte;        // a real byte at the end of the stated size
  } cases[] = {
      {"/info/elinfo.dat", 0, false},
      {"/info/elinfo.dat", 0, true},
      {"/info/contents.dat", 0, false},
      {"/info/intact.dat", 0, false},
      {"/info/intact.dat", 0, true},
      {"/info/repetitions.dat", 0, false},
      {"/info/workload.dat", 65536 * kWorkloadRecordSize, false},
      {"/info/priority.sub", 0, false},
      {"/info/priority.sub", 0, true},
      // The day's outstanding queues, read whole when they were collected today.
      {"/info/Outstanding.sub", 0, false},
      {"/info/OutstandingItems.sub", 0, true},
      {"/info/OutstandingTopics.sub", 0, false},
      {"/info/emptyslots.dat", 0, false},
      {"/info/emptyslots.dat", 0, true},
      {"/info/RepetitionHist.dat", 0, false},
      {"/info/RepetitionHist.dat", 0, true},
      {"/stats/fi.dat", 0, false},
      {"/stats/memorized.dat", 0, true},
      {"/registry/category.mem", 0, false},
      {"/registry/category.mem", 0, true},
      {"/registry/category.dat", 0, true},
      {"/registry/category.ptr", 0, false},
      {"/registry/text.mem", 0, false},
      {"/registry/text.ptr", 0, true},
      {"/registry/text.rtx", 0, false},
      {"/registry/text.lst", 0, true},
      {"/registry/template.mem", 0, true},
      // Room for the longest block is kept past the component data (its own zeros are not cut off).
      {"/info/compon.dat", kComponentRoom, false},
      {"/info/compon.dat", kComponentRoom, true},
      {"/info/kr8opt.dat", 0, false},
      {"/info/kr8opt.dat", 0, true},
      {"/info/Ret.dat", 0, false},
      {"/info/BackRet.dat", 0, true},
      {"/stats/time.tim", 0, false},
      {"/stats/time.tim", 0, true},
      {kDaySubset, 0, false},
      {kDaySubset, 0, true},
      {"/tasks/Tasks.dat", 0, false},
      {"/tasks/Tasks.dat", 0, true},
      {"/tasks/Tasks.ptr", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.lastByte ? " with a real last byte" : ""));
    const std::string file = c.file == kDaySubset ? DaySubset(base) : base + c.file;
    ASSERT_FALSE(file.empty()) << "no day subset";
    const std::string good = Bytes(file);
    const std::uintmax_t stored = StoredBytes(base);
    if (c.lastByte) {
      SparseWithLastByte(file, kStated);
    } else {
      Sparse(file, kStated);
    }
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find(fs::path(file).filename().string() + ": "), std::string::npos) << sink.shown[0].text;
    EXPECT_NE(sink.shown[0].text.find(" cut to "), std::string::npos) << sink.shown[0].text;
    // An outstanding queue the opening collects anew empty is removed.
    EXPECT_LE(fs::exists(file) ? fs::file_size(file) : 0, c.most == kComponentRoom ? good.size() + c.most : c.most ? c.most : good.size());
    EXPECT_EQ(Bytes(file).substr(0, good.size()), good);
    EXPECT_EQ(db.ElementCount(), elements);
    EXPECT_LT(StoredBytes(base), stored + (std::uintmax_t(1) << 20)) << "the opening wrote what the file states";
    db.CloseCollection();
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
}

// The repair meets the same files the same way: its copies aside keep their holes, the opening under it
// cuts them once, and no check walks or writes what they only state.
TEST_F(RepairTest, SparseFilesCostTheRepairOnlyWhatTheyStore) {
  Build();
  RepairOptions.Registries = true;
  RepairOptions.RepetitionHistory = true;
  const struct {
    const char* file;
    bool lastByte;
  } cases[] = {
      // First: the repair leaves the outstanding queues for the next opening to collect anew.
      {"/info/intact.dat", true},         {"/info/elinfo.dat", true},       {"/info/priority.sub", false},
      {"/info/emptyslots.dat", false},    {"/info/RepetitionHist.dat", false}, {"/stats/fi.dat", false},
      {"/registry/category.mem", false},  {"/registry/text.mem", true},     {"/registry/text.ptr", false},
      {"/info/compon.dat", true},         {"/info/kr8opt.dat", false},      {"/info/Ret.dat", true},
      {"/stats/time.tim", false},         {"/tasks/Tasks.dat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.lastByte ? " with a real last byte" : ""));
    const std::string file = base + c.file;
    ASSERT_TRUE(fs::exists(file));
    const std::uintmax_t good = fs::file_size(file);
    const std::uintmax_t stored = StoredBytes(base);
    if (c.lastByte) {
      SparseWithLastByte(file, kStated);
    } else {
      Sparse(file, kStated);
    }
    sink.Clear();
    const std::string report = Repair();
    ASSERT_TRUE(db.IsOpen);
    for (const std::string& text : sink.Texts()) {
      EXPECT_EQ(text.find("Fatal"), std::string::npos) << text;
      EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    }
    int told = 0;
    for (const std::string& text : sink.Texts()) told += text.find(fs::path(file).filename().string() + ": ") != std::string::npos;
    EXPECT_EQ(told, 1) << ::testing::PrintToString(sink.Texts());
    std::error_code gone;
    const std::uintmax_t after = fs::file_size(file, gone);
    EXPECT_LE(gone ? 0 : after, std::max<std::uintmax_t>(good, 1u << 16));
    EXPECT_LT(StoredBytes(base), stored + (std::uintmax_t(16) << 20)) << "the repair wrote what the file states";
    ExpectConsistent();
    db.CloseCollection();
  }
}

// The copies the repair makes aside before its first write keep a sparse file's holes: a header, settings
// or retention record stating gigabytes costs the repair folder only what it really stores.
TEST_F(RepairTest, TheCopiesAsideStoreOnlyWhatSparseFilesHold) {
  int number = 0;
  for (const char* file : {"", "/collection.ini", "/info/BackRet.dat", "/info/Ret.dat"}) {
    SCOPED_TRACE(file);
    path = dir.File("Aside" + std::to_string(++number) + ".Kno");
    Build();
    const std::string sparse = *file ? base + file : path;
    const std::uintmax_t stored = StoredBytes(dir.path().string());
    // The header keeps its record, the rest of it a hole.
    Sparse(sparse, kStated);
    sink.Clear();
    // Run on the closed collection, as after an opening that refused it.
    TRepairTestHost host(db, path);
    RepairCollection(host);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_LT(StoredBytes(dir.path().string()), stored + (std::uintmax_t(16) << 20)) << "a copy wrote what the file states";
    db.CloseCollection();
    folders.clear();
    items.clear();
    memorized.clear();
  }
}

// An old file the upgrade converts that states far more records than it holds (its data at the start, a
// hole after it, or one real byte at its end) is converted up to its real records, said once, without
// writing the records it only states; the next opening says nothing.
TEST_F(OversizedFiles, AnOldRecordFileIsConvertedUpToItsRealRecordsOnce) {
  MakeGood();
  for (const bool lastByte : {false, true}) {
    SCOPED_TRACE(lastByte ? "with a real last byte" : "a hole after the records");
    const std::string font = base + "/registry/font.dat";
    const std::string old = base + "/info/fonts.dat";
    std::error_code ec;
    fs::remove(font, ec);
    // Two old font records (58 bytes each) of recognisable bytes.
    std::string records(2 * 58, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = char(1 + i % 50);
    std::ofstream(old, std::ios::binary).write(records.data(), std::streamsize(records.size()));
    if (lastByte) {
      SparseWithLastByte(old, kStated);
    } else {
      Sparse(old, kStated);
    }
    const std::uintmax_t stored = StoredBytes(base);
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find("fonts.dat: " + std::to_string(kStated) + " bytes, 2 records converted"),
              std::string::npos)
        << sink.shown[0].text;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(fs::file_size(font, ec), 2u * 59);
    // Each record keeps the old one's bytes and is marked in use.
    const std::string converted = Bytes(font);
    EXPECT_EQ(converted.substr(0, 58) + converted.substr(59, 58), records);
    EXPECT_LT(StoredBytes(base), stored + (std::uintmax_t(1) << 20)) << "the upgrade wrote what the file states";
    db.CloseCollection();
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
}

// A damaged pending queue holding thousands of entries that name no element (zeros, numbers beyond the
// element file) before a valid one is cleaned in one pass when learning reaches them,
// told once, and the valid entry stays.
TEST_F(OversizedFiles, AQueueOfInvalidEntriesIsToldOnce) {
  MakeGood();
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  TQueue& pending = *db.PendingQueue;
  pending.SetCount(4097);
  for (std::int32_t i = 1; i <= 4096; ++i) pending.Put(i, i % 2 == 0 ? 0 : 100000 + i);
  pending.Put(4097, items[5]);
  sink.Clear();
  TStandInLearningNeighbours learning;
  learning.sequence = lsNew;
  SetLearningNeighbours(&learning);
  EXPECT_EQ(db.RemoveDeletedFromQueues(), items[5]);
  SetLearningNeighbours(nullptr);
  ASSERT_EQ(sink.shown.size(), 1u) << sink.shown.size() << " messages";
  EXPECT_NE(sink.shown[0].text.find("4096"), std::string::npos) << sink.shown[0].text;
  EXPECT_EQ(pending.Count(), 1);
  EXPECT_EQ(pending.First(), items[5]);
  db.CloseCollection();
}

// A settings file no settings can fill is refused once and left as it is: not read, not rewritten.
TEST_F(OversizedFiles, AnOversizedSettingsFileIsRefusedOnceAndLeftAsItIs) {
  MakeGood();
  const std::string file = base + "/collection.ini";
  Sparse(file, kStated);
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("collection.ini"), std::string::npos) << errors[0];
  db.CloseCollection();
  EXPECT_EQ(Errors().size(), 1u) << ::testing::PrintToString(sink.Texts());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kStated);
  EXPECT_LT(st.st_blocks, 64) << "the file was written";
}

// A header whose first day leaves no day to count from is mended once, with one message: the dates work.
TEST_F(OversizedFiles, AnImpossibleFirstDayIsMendedOnce) {
  MakeGood();
  ASSERT_TRUE(Open());
  db.Header.FirstDay = 65535;
  db.WriteDataRecord(false);
  db.CloseCollection();
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_GE(db.Today(), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  db.CloseCollection();
  ASSERT_TRUE(Open());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_GE(db.Today(), 1);
  db.CloseCollection();
}

// A first day ahead of the day the header was last written is damage, not a clock set back: it is mended
// once with one message, whether a few days or decades ahead. A header written later than the clock shows
// (the clock was set back) keeps its first day and is refused with one message.
TEST_F(OversizedFiles, AFutureFirstDayIsMendedOnceUnlessTheClockWasSetBack) {
  MakeGood();
  const std::int32_t today = std::int32_t(std::trunc(Date()) - std::trunc(BaseDate));
  auto setFirstDay = [&](std::int32_t first) {
    const int fd = ::open(kno.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::uint8_t bytes[2] = {std::uint8_t(first & 0xFF), std::uint8_t(first >> 8)};
    ASSERT_EQ(::pwrite(fd, bytes, 2, 19), 2);
    ::close(fd);
  };
  // The header's file date as the program's clock gives days.
  auto setWritten = [&](TDateTime day) {
    int year = 0, month = 0, date = 0;
    DecodeDate(day, year, month, date);
    std::tm noon{};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = date;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t t = std::mktime(&noon);
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kno.c_str(), times, 0), 0);
  };
  for (const std::int32_t ahead : {2, 40, 3650, 32000}) {
    SCOPED_TRACE(ahead);
    setFirstDay(today + ahead);
    setWritten(Date());
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find("first day"), std::string::npos) << sink.shown[0].text;
    EXPECT_GE(db.Today(), 1);
    EXPECT_LE(db.Header.FirstDay, today);
    db.CloseCollection();
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
  // The header was written days after the day the clock shows (the clock was set back): the first day is
  // kept and nothing is written.
  setFirstDay(today + 3);
  setWritten(Date() + 5);
  const std::string before = Bytes(kno);
  EXPECT_FALSE(Open());
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot open collection!", 0), 0u) << sink.shown[0].text;
  EXPECT_EQ(Bytes(kno), before);
}

namespace {

TOptimizationRecord ModelOnDisk(const std::string& base) {
  const std::vector<std::uint8_t> bytes = FileBytes(base + "/info/kr8opt.dat");
  EXPECT_EQ(bytes.size(), kOptimizationRecordSize);
  if (bytes.size() != kOptimizationRecordSize) return {};
  return DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize>(bytes.data(), bytes.size()));
}

void PutModelOnDisk(const std::string& base, const TOptimizationRecord& model) {
  std::vector<std::uint8_t> bytes(kOptimizationRecordSize);
  EncodeOptimizationRecord(model, std::span<std::uint8_t, kOptimizationRecordSize>(bytes.data(), bytes.size()));
  WriteBytes(base + "/info/kr8opt.dat", bytes);
}


}  // namespace

// A model file holding cells outside every value the model keeps is mended to the defaults at the opening
// with one message and written back; the grades after show nothing and the next opening is silent.
TEST_F(OversizedFiles, ImpossibleModelCellsAreMendedOnceAtTheOpening) {
  MakeGood();
  const TOptimizationRecord good = ModelOnDisk(base);
  for (const auto& [name, damage] : ImpossibleModels()) {
    SCOPED_TRACE(name);
    TOptimizationRecord bad = good;
    damage(bad);
    PutModelOnDisk(base, bad);
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find("learning model"), std::string::npos) << sink.shown[0].text;
    TOptimizationRecord mended = ModelOnDisk(base);
    EXPECT_EQ(MendOptimizationRecord(mended), 0);
    for (int round = 0; round < 2; ++round)
      for (const std::int32_t item : items)
        for (const std::uint8_t grade : {5, 1, 3}) {
          sink.Clear();
          TRepetitionData data;
          db.ComputeRepetitionResults(item, grade, data, false);
          db.CommitItemOptimizationData(item, data, false);
          EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
        }
    db.CloseCollection();
    TOptimizationRecord learnt = ModelOnDisk(base);
    EXPECT_EQ(MendOptimizationRecord(learnt), 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
}

// A valid model is read and closed without a byte changed.
TEST_F(OversizedFiles, AValidModelIsLeftByteForByte) {
  MakeGood();
  const std::vector<std::uint8_t> before = FileBytes(base + "/info/kr8opt.dat");
  ASSERT_TRUE(Open());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  db.CloseCollection();
  EXPECT_EQ(FileBytes(base + "/info/kr8opt.dat"), before);
}

// The repair of a collection closed with a damaged model mends it the same way, once.
TEST_F(RepairTest, ARepairMendsImpossibleModelCells) {
  Build();
  for (const auto& [name, damage] : ImpossibleModels()) {
    SCOPED_TRACE(name);
    if (db.IsOpen) db.CloseCollection();
    TOptimizationRecord bad = ModelOnDisk(base);
    damage(bad);
    PutModelOnDisk(base, bad);
    sink.Clear();
    Repair();
    int told = 0;
    for (const std::string& text : sink.Texts()) told += text.find("learning model") != std::string::npos;
    EXPECT_EQ(told, 1) << ::testing::PrintToString(sink.Texts());
    ASSERT_TRUE(db.IsOpen);
    for (const std::int32_t item : memorized) {
      sink.Clear();
      TRepetitionData data;
      db.ComputeRepetitionResults(item, 4, data, false);
      db.CommitItemOptimizationData(item, data, false);
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    }
    ExpectASilentReopening();
  }
}

// A file of the collection linked under another name outside it is not changed through that name: the
// collection's own name gets a copy first.
TEST_F(OversizedFiles, HardLinkedFilesAreNotWrittenThroughTheLink) {
  MakeGood();
  const char* files[] = {"/info/elinfo.dat", "/info/contents.dat", "/info/intact.dat", "/registry/text.mem", ".Kno"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string file = name[0] == '.' ? kno : base + name;
    const std::string outside = dir.File("outside.dat");
    fs::remove(outside);
    ASSERT_EQ(::link(file.c_str(), outside.c_str()), 0) << file;
    const std::string before = Bytes(outside);
    ASSERT_TRUE(Open());
    EXPECT_GT(AddQA("Another question?", "Another answer"), 0);
    db.CloseCollection();
    EXPECT_EQ(Bytes(outside), before) << "changed through the link";
    EXPECT_NE(Bytes(file), before) << "the collection's file was not written";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
  }
}

// Files of the collection written in place without being emptied (appended to, updated), each a second
// name (a hard link) of a file outside the collection made before the command runs: the outside file
// keeps its bytes, the collection's name holds the old contents and the new ones after them.
TEST_F(OversizedFiles, AppendsLeaveHardLinkedOutsideFilesAlone) {
  const std::int32_t savedThreshold = TQueue::LogThreshold;
  TQueue::LogThreshold = 16;
  const std::string queueFile = db.BasePath + "/info/linked.sub";
  std::vector<std::int32_t> values(200);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::int32_t(i + 1);
  const auto writeQueue = [&] {
    std::ofstream out(queueFile, std::ios::binary | std::ios::trunc);
    for (std::int32_t v : values) out.write(reinterpret_cast<const char*>(&v), 4);
  };
  std::unique_ptr<TQueue> queue;  // alive while its log is checked: its end folds the log into the file
  const struct {
    const char* name;
    std::string inside;
    std::function<void()> make;  // leaves the inside file with its old contents
    std::function<void()> run;
  } cases[] = {
      {"queue change log", TChangeLog::PathOf(queueFile),
       [&] {
         // A log left by a session that ended without closing: the next one appends to it.
         writeQueue();
         std::string log;
         {
           TQueue q(queueFile, true);
           q.EnableChangeLog();
           q.MoveValue(150, 3, 150);
           q.Save();
           ASSERT_EQ(q.LogEntries(), 1);
           log = Bytes(TChangeLog::PathOf(queueFile));
           q.AutoSave = false;
         }
         writeQueue();
         std::ofstream(TChangeLog::PathOf(queueFile), std::ios::binary | std::ios::trunc) << log;
       },
       [&] {
         queue = std::make_unique<TQueue>(queueFile, true);
         queue->EnableChangeLog();
         ASSERT_EQ(queue->LogEntries(), 1);
         queue->MoveValue(100, 1, 100);
         queue->Save();
         ASSERT_EQ(queue->LogEntries(), 2);
       }},
      {"report kept", db.BasePath + "/reports/Linked activity.txt",
       [&] {
         fs::create_directories(db.BasePath + "/reports");
         std::ofstream(db.BasePath + "/reports/Linked activity.txt", std::ios::binary) << "An earlier run\r\n";
       },
       [&] {
         sink.Answer(mrNo);  // "Delete the previous report?": no, the new run goes after it
         TProgressBox box;
         ASSERT_TRUE(box.OpenReportFile("Linked activity", true));
         box.Start("Linked activity", 1);
         box.LogMessage("checked", false);
         box.Finish();
       }},
      {"FAQ", db.BasePath + "/reports/faq.htm",
       [&] {
         fs::create_directories(db.BasePath + "/reports");
         std::ofstream(db.BasePath + "/reports/faq.htm", std::ios::binary) << "<p>An earlier answer</p>\r\n";
       },
       [&] {
         std::string faqPath = db.BasePath + "/reports/faq.htm";
         ASSERT_TRUE(AppendHTMLFAQ("<p>A new answer</p>", faqPath));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::string outside = dir.File("outside.bin");
    fs::remove(outside);
    ASSERT_EQ(::link(c.inside.c_str(), outside.c_str()), 0) << c.inside;
    const std::string before = Bytes(outside);
    sink.Clear();
    c.run();
    EXPECT_EQ(Bytes(outside), before) << "changed through the link";
    const std::string after = Bytes(c.inside);
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before) << "the old contents were not kept";
    struct stat st {};
    ASSERT_EQ(::stat(c.inside.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    queue.reset();
  }
  TQueue::LogThreshold = savedThreshold;
}

// A collection whose header is read-only opens read-only without a word, and each add is refused with one
// message.
TEST_F(OversizedFiles, AReadOnlyCollectionRefusesAddsWithOneMessageEach) {
  MakeGood();
  ::chmod(kno.c_str(), 0444);
  ASSERT_TRUE(Open());
  ::chmod(kno.c_str(), 0644);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    sink.Clear();
    if (attempt % 2 == 1) {
      EXPECT_EQ(db.AddElement(0, 1, ElementType::Item, 2), 0);
    } else {
      EXPECT_EQ(AddQA("Another question?", "Another answer"), 0);
    }
    EXPECT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.ElementCount(), elements);
  }
  db.CloseCollection();
}

// Every file of the collection with its bytes.
std::map<std::string, std::string> CollectionBytesOf(const std::string& base) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    if (entry.is_regular_file()) out[entry.path().string()] = Bytes(entry.path().string());
  out[base + ".Kno"] = Bytes(base + ".Kno");
  return out;
}

// Each command that would change a read-only collection is refused at its start with one plain message,
// and no file of the collection changes.
TEST_F(OversizedFiles, AReadOnlyCollectionRefusesEveryChangeWithOnePlainMessage) {
  MakeGood();
  ::chmod(kno.c_str(), 0444);
  ASSERT_TRUE(Open());
  ::chmod(kno.c_str(), 0644);
  const std::int32_t e = items[1];
  const struct {
    const char* action;
    std::function<void()> run;
  } commands[] = {
      {"make a task", [&] { EXPECT_EQ(db.MakeElementTask(e, CollectionSettings.CurrentTasklist), 0); }},
      {"save the element's components",
       [&] {
         TComponentData set(&db);
         ASSERT_TRUE(set.Load(e));
         set.SetModified(true);
         EXPECT_FALSE(set.Save(e));
       }},
      {"apply the template", [&] { db.ApplyTemplateOperation(e, 0, toImpose); }},
      {"change the title", [&] { db.SetElementTitle(e, "Another title"); }},
      {"delete the element", [&] { EXPECT_FALSE(db.DeleteElement(e)); }},
      {"delete the element", [&] { EXPECT_FALSE(db.DeleteNode(e)); }},
      {"rename the registry member", [&] { EXPECT_EQ(db.TextRegistry->RenameMember(1, "x", true), 0); }},
  };
  const auto before = CollectionBytesOf(base);
  for (const auto& command : commands) {
    SCOPED_TRACE(command.action);
    sink.Clear();
    command.run();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot " + std::string(command.action) +
                                                     ": the collection is open read-only\r\n" + kno});
    EXPECT_TRUE(CollectionBytesOf(base) == before) << "a read-only collection was changed";
  }
  EXPECT_FALSE(db.IsDeleted(e));
  db.CloseCollection();
}

}  // namespace

namespace {

// The bytes this process has read through the system so far.
std::int64_t BytesReadSoFar() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A read-only collection may not be cut: a file stating far more than it holds is read only as far as it
// holds data, without a word and unchanged.
TEST_F(OversizedFiles, AReadOnlyCollectionReadsOversizedFilesOnlyAsFarAsTheirData) {
  MakeGood();
  constexpr off_t stated = off_t(256) << 20;
  for (const char* name : {"/stats/time.tim", "/info/priority.sub", "/info/intact.dat", "/info/emptyslots.dat",
                           "/info/workload.dat", "/stats/fi.dat"}) {
    SCOPED_TRACE(name);
    const std::string file = base + name;
    ASSERT_TRUE(fs::exists(file));
    const std::string good = Bytes(file);
    Sparse(file, stated);
    ::chmod(kno.c_str(), 0444);
    const std::int64_t before = BytesReadSoFar();
    const bool opened = Open();
    ::chmod(kno.c_str(), 0644);
    ASSERT_TRUE(opened) << ::testing::PrintToString(sink.Texts());
    EXPECT_LT(BytesReadSoFar() - before, std::int64_t(16) << 20) << "read what the file states";
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    EXPECT_EQ(db.ElementCount(), elements);
    db.CloseCollection();
    EXPECT_EQ(fs::file_size(file), std::uintmax_t(stated)) << "a read-only collection was changed";
    // Its own again, for the next row.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
  }
}

// An old category file stating gigabytes past its one record is taken over up to it: one category, said
// once, with no category added per empty record of its hole (each would cost a registry write).
TEST_F(OversizedFiles, OldCategoryNodesAreTakenOverUpToTheirRealRecords) {
  MakeGood();
  // One record: the name as a short string, 81 the template, 85 the branch, 89 the hook.
  std::string record(93, '\0');
  const std::string name = "Botany";
  record[0] = char(name.size());
  record.replace(1, name.size(), name);
  for (int i = 0; i < 4; ++i) record[std::size_t(85 + i)] = char(std::uint32_t(items[0]) >> (8 * i));
  const std::string appnodes = base + "/info/appnodes.dat";
  std::ofstream(appnodes, std::ios::binary) << record;
  Sparse(appnodes, kStated);
  const std::int64_t before = BytesReadSoFar();
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  EXPECT_LT(BytesReadSoFar() - before, std::int64_t(16) << 20) << "read what the file states";
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.shown[0].text.find("appnodes.dat: " + std::to_string(kStated) + " bytes, 1 records converted"),
            std::string::npos)
      << sink.shown[0].text;
  std::int32_t member = 0;
  EXPECT_TRUE(db.CategoryRegistry->FindMemberPosition(name, member));
  EXPECT_LT(fs::file_size(base + "/registry/category.mem"), 64u * 1024) << "categories added for the hole";
  EXPECT_FALSE(fs::exists(appnodes));
  db.CloseCollection();
}

// The navigation history keeps its newest entries only: a history file stating gigabytes past a few real
// entries is cut to them at the opening, said once, and neither read nor loaded as far as it states.
TEST_F(OversizedFiles, TheNavigationHistoryIsReadOnlyAsFarAsItsEntries) {
  MakeGood();
  const std::string history = base + "/info/history.sub";
  std::string entries;
  for (int n = 0; n < 3; ++n)
    for (int i = 0; i < 4; ++i) entries += char(std::uint32_t(items[std::size_t(n)]) >> (8 * i));
  for (const bool lastByte : {false, true}) {
    SCOPED_TRACE(lastByte ? "with a real last byte" : "a hole after the entries");
    std::ofstream(history, std::ios::binary | std::ios::trunc) << entries;
    if (lastByte) {
      SparseWithLastByte(history, kStated);
    } else {
      Sparse(history, kStated);
    }
    const std::int64_t before = BytesReadSoFar();
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_LT(BytesReadSoFar() - before, std::int64_t(16) << 20) << "read what the file states";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find("history.sub: "), std::string::npos) << sink.shown[0].text;
    ASSERT_TRUE(db.History);
    ASSERT_EQ(db.History->Back.Count(), 3);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(db.History->Back.Get(n + 1), items[std::size_t(n)]);
    db.CloseCollection();
    EXPECT_EQ(Bytes(history), entries);
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
}

}  // namespace

#include "foundation/record_file.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/file_copy.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/name_changes.h"
#include "support/read_calls.h"
#include "support/stat_calls.h"

namespace {

namespace fs = std::filesystem;

class RecordFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("record_file_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::vector<std::uint8_t> OnDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); }

  fs::path dir_;
};

// Handles of one file share its length: a write or a cut through either leaves both knowing it without
// asking the system. A rename or delete by the program, or a write the system refused, makes the next
// look ask.
TEST_F(RecordFileTest, HandlesOfOneFileKnowItsLengthUntilTheProgramChangesAName) {
  const std::string path = Path("shared.dat");
  TRecordFile a(4), b(4);
  a.Open(path, false, true);
  b.Open(path, false, false);
  const std::vector<std::uint8_t> record = Bytes(4, 7);
  StatCalls().Arm("shared.dat");
  a.Write(0, record.data());
  a.Write(5, record.data());
  EXPECT_EQ(b.LinkedSize(), 24);
  EXPECT_EQ(a.LinkedSize(), 24);
  b.Resize(2);
  EXPECT_EQ(a.LinkedSize(), 8);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
  // Moved under another name it is still the same file; deleted, it is gone.
  ASSERT_EQ(FileRename(path, Path("moved.dat")), 0);
  StatCalls().Arm("moved.dat");
  EXPECT_EQ(a.LinkedSize(), 8);
  EXPECT_EQ(b.LinkedSize(), 8);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().handleCount, 2);
  ASSERT_TRUE(DeleteOneFile(Path("moved.dat")));
  EXPECT_EQ(a.LinkedSize(), -1);
  EXPECT_EQ(b.LinkedSize(), -1);
  // A write the system refused: what part of it stored is not known.
  const std::string other = Path("refused.dat");
  TRecordFile c(4);
  c.Open(other, false, true);
  TWriteFault fault;
  fault.calls = fcWrite;
  fault.pathPart = "refused.dat";
  ArmWriteFault(fault);
  EXPECT_THROW(c.Write(0, record.data()), std::system_error);
  DisarmWriteFault();
  StatCalls().Arm("refused.dat");
  EXPECT_EQ(c.LinkedSize(), 0);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().handleCount, 1);
}

// A change the program notes for a name alone (a queue replacing its own file) leaves the handles of
// other files with the length they knew: only a change that can concern a handle's own name (spelled
// with other folders or case, or the name the file was moved to) makes it look.
TEST_F(RecordFileTest, AHandleLooksOnlyAfterAChangeOfItsOwnName) {
  const TOwnNameChanges own;
  const std::string path = Path("kept.dat");
  TRecordFile kept(4);
  kept.Open(path, false, true);
  kept.Write(2, Bytes(4, 1).data());
  auto write = [&](const std::string& name) {
    const int fd = FileOpen(Path(name), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(FileWriteAll(fd, "abcd", 4, 0));
    ::close(fd);
  };
  StatCalls().Arm("kept.dat");
  write("other.dat");                      // emptied and written
  write("other.dat.~new");
  ASSERT_EQ(FileRename(Path("other.dat.~new"), Path("other.dat")), 0);  // replaced
  ASSERT_TRUE(DeleteOneFile(Path("other.dat")));
  EXPECT_EQ(kept.LinkedSize(), 12);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().handleCount, 0);

  struct TCase {
    const char* what;
    std::function<void()> change;
    std::int64_t size;  // what the handle then finds
  };
  fs::create_directories(dir_ / "sub");
  const std::string other = (dir_ / "sub" / ".." / "kept.dat").string();
  const std::vector<TCase> cases = {
      {"emptied through other folders", [&] { ::close(FileOpen(other, O_WRONLY | O_TRUNC | O_CLOEXEC, 0644)); }, 0},
      // Found case-insensitively.
      {"deleted in other case", [&] { ASSERT_TRUE(DeleteOneFile((dir_ / "sub" / ".." / "KEPT.DAT").string())); }, -1},
      {"moved, then deleted under the new name",
       [&] {
         ASSERT_EQ(FileRename(path, Path("elsewhere.dat")), 0);
         ASSERT_TRUE(DeleteOneFile(Path("elsewhere.dat")));
       },
       -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    kept.Open(path, false, true);
    kept.Write(2, Bytes(4, 1).data());
    c.change();
    EXPECT_EQ(kept.LinkedSize(), c.size);
  }
}

// The file layer's removal, rename and copy over a file note the change themselves: a handle open on the
// file finds it gone or rewritten without its caller noting anything.
TEST_F(RecordFileTest, TheFileLayersRoutinesTellTheHandlesOfTheFilesTheyChange) {
  const std::string path = Path("routine.dat");
  const std::string source = Path("source.dat");
  std::ofstream(source, std::ios::binary) << "abcdefgh";
  struct TCase {
    const char* what;
    std::function<void(std::error_code&)> change;
    std::int64_t size;
  };
  const std::vector<TCase> cases = {
      {"removed", [&](std::error_code& ec) { EXPECT_TRUE(RemovePath(path, ec)); }, -1},
      {"renamed over", [&](std::error_code& ec) {
         fs::copy_file(source, Path("new.dat"), ec);
         RenamePath(Path("new.dat"), path, ec);
       }, -1},
      {"moved away, then removed", [&](std::error_code& ec) {
         RenamePath(path, Path("away.dat"), ec);
         RemovePath(Path("away.dat"), ec);
       }, -1},
      // A copy over a file is a new file renamed over it, whole.
      {"copied over", [&](std::error_code& ec) { EXPECT_TRUE(CopyFileOver(source, path, ec)); }, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    TRecordFile kept(4);
    kept.Open(path, false, true);
    kept.WriteRange(0, 3, Bytes(12, 1).data());
    ASSERT_EQ(kept.LinkedSize(), 12);
    std::error_code ec;
    c.change(ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(kept.LinkedSize(), c.size);
  }
}

TEST_F(RecordFileTest, ScopeHoldsWritesUntilItEndsAndReadsSeeThem) {
  const std::string path = Path("held.dat");
  TRecordFile f(8);
  f.Open(path, false, true);
  f.WriteRange(0, 2, Bytes(16, 1).data());
  {
    TWriteBackScope scope;
    f.Write(1, Bytes(8, 2).data());  // inside a page already in the file
    f.Write(3, Bytes(8, 3).data());  // past the end, leaving a record of zeros
    EXPECT_EQ(OnDisk(path), Bytes(16, 1));
    EXPECT_EQ(f.Count(), 4);
    EXPECT_EQ(f.Size(), 32);
    std::vector<std::uint8_t> all(40, 0xEE);
    EXPECT_EQ(f.ReadRange(0, 5, all.data()), 4);
    std::vector<std::uint8_t> want = Bytes(8, 1);
    for (auto b : {Bytes(8, 2), Bytes(8, 0), Bytes(8, 3)}) want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin(), all.begin() + 32), want);
    // Nested scopes: only the outermost one writes.
    {
      TWriteBackScope inner;
      f.Write(0, Bytes(8, 4).data());
    }
    EXPECT_EQ(OnDisk(path), Bytes(16, 1));
  }
  std::vector<std::uint8_t> want = Bytes(8, 4);
  for (auto b : {Bytes(8, 2), Bytes(8, 0), Bytes(8, 3)}) want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(OnDisk(path), want);
}

TEST_F(RecordFileTest, CommitPointsCloseMapAndResizeWriteWhatIsHeld) {
  const std::string path = Path("drain.dat");
  TWriteBackScope scope;
  {
    TRecordFile f(4);
    f.Open(path, false, true);
    f.Write(0, Bytes(4, 5).data());
    DrainWriteBack();
    EXPECT_EQ(OnDisk(path), Bytes(4, 5));
    f.Write(1, Bytes(4, 6).data());
    std::size_t size = 0;
    const auto map = f.Map(size);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(map.get()[4], 6);
    f.Write(2, Bytes(4, 7).data());
    f.Resize(2);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(OnDisk(path).size(), 8u);
    f.Write(2, Bytes(4, 8).data());
  }  // closed: what it held is in the file
  std::vector<std::uint8_t> want = Bytes(4, 5);
  for (auto b : {Bytes(4, 6), Bytes(4, 8)}) want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(OnDisk(path), want);
  EXPECT_TRUE(FlushWrittenFiles(true));
}

// Many scattered writes across pages, over the held-page limit, agree with the same writes made at once.
TEST_F(RecordFileTest, ScatteredHeldWritesEndAsDirectWritesWould) {
  constexpr std::size_t kRecord = 37;  // records straddle pages
  constexpr std::int64_t kCount = 1000000;  // 37 MB: more than is held at once
  std::mt19937 random(7);
  TRecordFile direct(kRecord), held(kRecord);
  direct.Open(Path("direct.dat"), false, true);
  held.Open(Path("held.dat"), false, true);
  std::vector<std::uint8_t> base(kRecord * 1000, 9);
  direct.WriteRange(0, 1000, base.data());
  held.WriteRange(0, 1000, base.data());
  {
    TWriteBackScope scope;
    std::vector<std::uint8_t> r(kRecord);
    for (int i = 0; i < 100000; ++i) {
      const std::int64_t at = std::int64_t(random() % kCount);
      for (auto& b : r) b = std::uint8_t(random());
      direct.Write(at, r.data());
      held.Write(at, r.data());
      if (i % 10000 == 0) {
        std::vector<std::uint8_t> a(kRecord), b(kRecord);
        const std::int64_t probe = std::int64_t(random() % kCount);
        EXPECT_EQ(direct.Read(probe, a.data()), held.Read(probe, b.data()));
        EXPECT_EQ(a, b);
      }
    }
    EXPECT_EQ(held.Count(), direct.Count());
  }
  EXPECT_EQ(OnDisk(Path("held.dat")), OnDisk(Path("direct.dat")));
}

// A drain the system refuses half-way keeps what it did not write: reads see it, and the next drain
// writes it, the file ending as the same writes made at once leave it. Pages held in another order than
// their places and pages held one after another both go out.
TEST_F(RecordFileTest, PagesARefusedDrainLeavesStayReadableAndReachTheFileLater) {
  constexpr std::size_t kRecord = 512;  // 8 records a page
  TRecordFile direct(kRecord), held(kRecord);
  direct.Open(Path("direct.dat"), false, true);
  held.Open(Path("held.dat"), false, true);
  const std::vector<std::uint8_t> base = Bytes(kRecord * 160, 7);
  direct.WriteRange(0, 160, base.data());
  held.WriteRange(0, 160, base.data());
  {
    TWriteBackScope scope;
    // Pages 5, 3, 4; 10 to 12; then one past the end, leaving a gap of zeros.
    for (const std::int64_t record : {40, 25, 33, 80, 88, 96, 200}) {
      const std::vector<std::uint8_t> r = Bytes(kRecord, std::uint8_t(record));
      direct.Write(record, r.data());
      held.Write(record, r.data());
    }
    TWriteFault fault;
    fault.calls = fcWrite;
    fault.fromCall = 2;
    ArmWriteFault(fault);
    EXPECT_THROW(DrainWriteBack(), std::system_error);
    DisarmWriteFault();
    EXPECT_TRUE(held.Holding());
    ASSERT_EQ(held.Count(), direct.Count());
    std::vector<std::uint8_t> a(kRecord * 201), b(kRecord * 201);
    EXPECT_EQ(held.ReadRange(0, 201, a.data()), direct.ReadRange(0, 201, b.data()));
    EXPECT_EQ(a, b);
    DrainWriteBack();
    EXPECT_FALSE(held.Holding());
  }
  EXPECT_EQ(OnDisk(Path("held.dat")), OnDisk(Path("direct.dat")));
}

// A close whose held pages the system refuses still leaves the grouped flush's list: what did reach the
// file waits for the flush on a descriptor of its own, not on the handle, which is gone by then.
TEST_F(RecordFileTest, AHandleWhoseCloseFailedToWriteItsPagesIsSyncedByTheFlushAfterIt) {
  FlushWrittenFiles(true);
  const auto descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}); };
  const auto before = descriptors();
  {
    TWriteBackScope scope;
    auto file = std::make_unique<TRecordFile>(8);
    file->Open(Path("refused.dat"), false, true);
    file->WriteRange(0, 2, Bytes(16, 1).data());
    DrainWriteBack();  // in the file, waiting for the flush
    file->Write(1, Bytes(8, 2).data());  // held
    TWriteFault fault;
    fault.calls = fcWrite;
    ArmWriteFault(fault);
    EXPECT_THROW(file->Close(), std::system_error);
    DisarmWriteFault();
    file.reset();
  }
  EXPECT_EQ(descriptors(), before + 1) << "the written file waits for the flush";
  EXPECT_TRUE(FlushWrittenFiles(true));
  EXPECT_EQ(descriptors(), before);
  EXPECT_EQ(OnDisk(Path("refused.dat")), Bytes(16, 1));
}

// A file opened, written and closed again and again between two flushes waits for the flush with one
// descriptor; a file replaced under the name in between is another file and waits too.
TEST_F(RecordFileTest, AFileClosedManyTimesBeforeAFlushWaitsWithOneDescriptor) {
  FlushWrittenFiles(true);
  const auto descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}); };
  const auto before = descriptors();
  const std::vector<std::uint8_t> block = Bytes(16, 3);
  for (int i = 0; i < 2000; ++i) {
    TRecordFile file(1);
    file.Open(Path("blocks.dat"), false, true);
    file.WriteAt(std::int64_t(i) * 16, block.data(), block.size());
    file.Close();
  }
  EXPECT_LE(descriptors(), before + 1);
  // The close of a written file finds the descriptor waiting for it without asking the system which
  // file it holds.
  {
    TRecordFile file(1);
    file.Open(Path("blocks.dat"), false, true);
    file.WriteAt(0, block.data(), block.size());
    StatCalls().Arm("blocks.dat");
    file.Close();
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
  }
  EXPECT_LE(descriptors(), before + 1);
  fs::rename(Path("blocks.dat"), Path("old.dat"));
  {
    TRecordFile file(1);
    file.Open(Path("blocks.dat"), false, true);
    file.WriteAt(0, block.data(), block.size());
  }
  EXPECT_LE(descriptors(), before + 2);
  EXPECT_TRUE(FlushWrittenFiles(true));
  EXPECT_EQ(descriptors(), before);
  EXPECT_EQ(OnDisk(Path("old.dat")).size(), 2000u * 16);
}

}  // namespace

namespace {

TEST_F(RecordFileTest, BulkReadScopeWalksAFileWithoutAReadPerRecordAndSeesEveryWrite) {
  const std::string path = Path("bulk.dat");
  constexpr std::int64_t kCount = 20000;
  TRecordFile f(8), other(8);
  f.Open(path, false, true);
  std::vector<std::uint8_t> all(kCount * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i / 8);
  f.WriteRange(0, kCount, all.data());
  other.Open(path, false);
  {
    TBulkReadScope bulk;
    std::vector<std::uint8_t> r(8);
    const long before = ReadCalls();
    for (std::int64_t i = 0; i < kCount; ++i) {
      ASSERT_TRUE(f.Read(i, r.data()));
      ASSERT_EQ(r, Bytes(8, std::uint8_t(i))) << i;
    }
    EXPECT_LT(ReadCalls() - before, 10);
    // Written through this handle, through another one, and held by a write-back scope.
    f.Write(5, Bytes(8, 0xA1).data());
    other.Write(6, Bytes(8, 0xA2).data());
    {
      TWriteBackScope held;
      f.Write(7, Bytes(8, 0xA3).data());
      ASSERT_TRUE(f.Read(7, r.data()));
      EXPECT_EQ(r, Bytes(8, 0xA3));
    }
    for (auto [i, v] : {std::pair{5, 0xA1}, {6, 0xA2}, {7, 0xA3}}) {
      ASSERT_TRUE(f.Read(i, r.data()));
      EXPECT_EQ(r, Bytes(8, std::uint8_t(v))) << i;
    }
    // Grown by another handle past what this one has seen, then by this one far past its view.
    other.Write(kCount, Bytes(8, 0xB1).data());
    ASSERT_TRUE(f.Read(kCount, r.data()));
    EXPECT_EQ(r, Bytes(8, 0xB1));
    f.Write(kCount * 3, Bytes(8, 0xB2).data());
    ASSERT_TRUE(f.Read(kCount * 3, r.data()));
    EXPECT_EQ(r, Bytes(8, 0xB2));
    // Cut by the other handle: the record past the new end is gone for both, the rest still reads.
    other.Resize(10);
    EXPECT_FALSE(f.Read(kCount - 1, r.data()));
    EXPECT_FALSE(f.Read(10, r.data()));
    ASSERT_TRUE(f.Read(9, r.data()));
    EXPECT_EQ(r, Bytes(8, 9));
  }
  // After the scope, single reads go to the file as before.
  std::vector<std::uint8_t> r(8);
  ASSERT_TRUE(f.Read(6, r.data()));
  EXPECT_EQ(r, Bytes(8, 0xA2));
}

// Resident pages of the process (/proc/self/statm).
std::int64_t ResidentPages() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident;
}

// A check at a million elements makes and drops buffers of megabytes phase after phase: within a pass
// the memory freed stays for the next ones (each page new to the process costs a fault), and goes back
// to the system when the outermost pass ends.
TEST(BulkReadMemoryTest, MemoryFreedInAPassStaysUntilTheOutermostPassEnds) {
  // Larger than any buffer the allocator would otherwise take from the heap rather than map apart.
  constexpr std::size_t kSize = 64u << 20;
  const std::int64_t kPages = std::int64_t(kSize) / sysconf(_SC_PAGESIZE);
  std::int64_t keptResident = 0;
  {
    TBulkReadScope pass;
    {
      TBulkReadScope inner;
      const std::size_t mappedBefore = mallinfo2().hblkhd;
      auto block = std::make_unique_for_overwrite<char[]>(kSize);
      std::memset(block.get(), 1, kSize);
      EXPECT_LT(mallinfo2().hblkhd, mappedBefore + kSize) << "mapped apart: its freeing gives it back";
      block.reset();
      EXPECT_GE(mallinfo2().fordblks, kSize);
    }
    // The inner scope's end is not the pass's.
    EXPECT_GE(mallinfo2().fordblks, kSize);
    keptResident = ResidentPages();
    auto again = std::make_unique_for_overwrite<char[]>(kSize);
    std::memset(again.get(), 2, kSize);
    EXPECT_LT(ResidentPages() - keptResident, kPages / 4) << "the next buffer took new pages";
  }
  EXPECT_LT(ResidentPages(), keptResident - kPages / 2) << "not given back when the pass ended";
}

// A pass reads ranges straight from the mapping: the bytes are those a read gives, a write through any
// handle shows, and anything a read would take from elsewhere (held writes, past the end, outside a pass)
// gives no view. Every write, cut or reopening counts as a change for every handle of the file.
TEST_F(RecordFileTest, ViewsOfAPassShowWhatReadsGiveAndEveryChangeIsCounted) {
  const std::string path = Path("view.dat");
  constexpr std::int64_t kCount = 1000;
  TRecordFile f(8), other(8);
  f.Open(path, false, true);
  std::vector<std::uint8_t> all(kCount * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i * 7);
  f.WriteRange(0, kCount, all.data());
  other.Open(path, false);
  EXPECT_EQ(f.ViewAt(0, 8), nullptr);  // outside a pass
  const auto viewed = [&](std::int64_t record, std::size_t records) {
    const std::uint8_t* p = f.ViewAt(record * 8, records * 8);
    return p ? std::vector<std::uint8_t>(p, p + records * 8) : std::vector<std::uint8_t>{};
  };
  TBulkReadScope bulk;
  EXPECT_EQ(viewed(0, kCount), all);
  EXPECT_EQ(viewed(kCount - 1, 2), std::vector<std::uint8_t>{});  // past the end
  const std::uint64_t seen = f.Changes();
  std::vector<std::uint8_t> r(8);
  ASSERT_TRUE(f.Read(3, r.data()));
  EXPECT_EQ(f.Changes(), seen);  // reads change nothing
  other.Write(3, Bytes(8, 0xC1).data());
  EXPECT_GT(f.Changes(), seen);
  EXPECT_EQ(viewed(3, 1), Bytes(8, 0xC1));
  {
    TWriteBackScope held;
    f.Write(4, Bytes(8, 0xC2).data());
    EXPECT_EQ(viewed(4, 1), std::vector<std::uint8_t>{});  // the file does not hold it yet
    ASSERT_TRUE(f.Read(4, r.data()));
    EXPECT_EQ(r, Bytes(8, 0xC2));
  }
  EXPECT_EQ(viewed(4, 1), Bytes(8, 0xC2));
  const std::uint64_t beforeCut = f.Changes();
  other.Resize(10);
  EXPECT_GT(f.Changes(), beforeCut);
  EXPECT_EQ(viewed(9, 2), std::vector<std::uint8_t>{});
  EXPECT_EQ(viewed(8, 2), std::vector<std::uint8_t>(all.begin() + 64, all.begin() + 80));
}

// The two records read or written last are kept with their handle: reading them again costs no read call,
// and a write through another handle of the file, a cut or a dropped held write is never hidden by them.
TEST_F(RecordFileTest, RecordsReadAgainCostNoReadAndNoHandleMissesAWrite) {
  const std::string path = Path("kept.dat");
  TRecordFile f(8), other(8);
  f.Open(path, false, true);
  std::vector<std::uint8_t> all(4 * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i / 8);
  f.WriteRange(0, 4, all.data());
  other.Open(path, false);
  std::vector<std::uint8_t> r(8);
  // The read calls of one read (less those of asking for the count).
  const auto readsOf = [&](TRecordFile& file, std::int64_t index, std::uint8_t value) {
    const long first = ReadCalls();
    const long asking = ReadCalls() - first;
    const long before = ReadCalls();
    const bool read = file.Read(index, r.data());
    const long calls = ReadCalls() - before - asking;
    EXPECT_TRUE(read);
    EXPECT_EQ(r, Bytes(8, value)) << index;
    return calls;
  };
  EXPECT_EQ(readsOf(other, 2, 2), 1);
  EXPECT_EQ(readsOf(other, 2, 2), 0);
  EXPECT_EQ(readsOf(other, 3, 3), 1);
  EXPECT_EQ(readsOf(other, 2, 2), 0);
  EXPECT_EQ(readsOf(other, 0, 0), 1);  // the one used longer ago gives way
  EXPECT_EQ(readsOf(other, 2, 2), 0);
  EXPECT_EQ(readsOf(other, 3, 3), 1);
  EXPECT_EQ(readsOf(f, 3, 3), 0);  // the last record written
  EXPECT_EQ(readsOf(f, 1, 1), 1);
  // A write over one of the two leaves the other.
  f.Write(3, Bytes(8, 3).data());
  EXPECT_EQ(readsOf(f, 1, 1), 0);

  // Written through the other handle, and a range through this one that ends on the kept record.
  other.Write(1, Bytes(8, 0xA1).data());
  EXPECT_EQ(readsOf(f, 1, 0xA1), 1);
  std::vector<std::uint8_t> two = Bytes(8, 0xB0);
  two.resize(16, 0xB1);
  f.WriteRange(0, 2, two.data());
  EXPECT_EQ(readsOf(f, 1, 0xB1), 0);
  EXPECT_EQ(readsOf(other, 1, 0xB1), 1);

  // A held write that is dropped leaves what the file holds.
  {
    TWriteBackScope held;
    f.Write(1, Bytes(8, 0xC1).data());
    EXPECT_EQ(readsOf(f, 1, 0xC1), 0);
    AbandonWriteBack();
  }
  EXPECT_EQ(readsOf(f, 1, 0xB1), 1);
  // Held by one handle while the other reads the file: once written, the other sees it.
  {
    TWriteBackScope held;
    f.Write(2, Bytes(8, 0xD2).data());
    EXPECT_EQ(readsOf(other, 2, 2), 1);
  }
  EXPECT_EQ(readsOf(other, 2, 0xD2), 1);

  // Cut by the other handle: the kept record past the end is gone.
  EXPECT_EQ(readsOf(f, 3, 3), 1);
  other.Resize(2);
  EXPECT_FALSE(f.Read(3, r.data()));
}


// What a handle keeps never hides the file: a handle that counts the file in other records than the
// writer's, a handle closed and opened again, and a held write that fails half-way.
TEST_F(RecordFileTest, KeptRecordsFollowWritesInAnyRecordSizeReopeningsAndFailedWrites) {
  const std::string path = Path("kept_sizes.dat");
  TRecordFile wide(8), narrow(4);
  wide.Open(path, false, true);
  std::vector<std::uint8_t> all(2048 * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i / 8);
  wide.WriteRange(0, 2048, all.data());
  narrow.Open(path, false);
  std::vector<std::uint8_t> r(8), half(4);
  std::vector<std::uint8_t> want = Bytes(4, 1);

  // The second half of the wide record 1 is the narrow record 3.
  ASSERT_TRUE(wide.Read(1, r.data()));
  narrow.Write(3, Bytes(4, 0xE3).data());
  ASSERT_TRUE(wide.Read(1, r.data()));
  want.resize(8, 0xE3);
  EXPECT_EQ(r, want);
  ASSERT_TRUE(narrow.Read(2, half.data()));
  wide.Write(1, Bytes(8, 0xE1).data());
  ASSERT_TRUE(narrow.Read(2, half.data()));
  EXPECT_EQ(half, Bytes(4, 0xE1));

  // Closed, written through the other handle, opened again.
  ASSERT_TRUE(wide.Read(2, r.data()));
  wide.Close();
  narrow.Write(4, Bytes(4, 0xF4).data());
  wide.Open(path, false);
  ASSERT_TRUE(wide.Read(2, r.data()));
  want = Bytes(4, 0xF4);
  want.resize(8, 2);
  EXPECT_EQ(r, want);

  // Held pages drained in two writes, the second refused: both handles read what the file holds.
  ASSERT_TRUE(wide.Read(1500, r.data()));
  ASSERT_TRUE(narrow.Read(3001, half.data()));
  {
    TWriteBackScope held;
    wide.Write(0, Bytes(8, 0xA0).data());
    wide.Write(1500, Bytes(8, 0xA6).data());
    ASSERT_TRUE(narrow.Read(3001, half.data()));
    TWriteFault fault;
    fault.calls = fcWrite;
    fault.fromCall = 2;
    ArmWriteFault(fault);
    EXPECT_THROW(held.Finish(), std::system_error);
    DisarmWriteFault();
    AbandonWriteBack();
  }
  ASSERT_TRUE(wide.Read(1500, r.data()));
  EXPECT_EQ(r, std::vector<std::uint8_t>(all.begin() + 1500 * 8, all.begin() + 1501 * 8));
  ASSERT_TRUE(narrow.Read(3001, half.data()));
  EXPECT_EQ(half, Bytes(4, std::uint8_t(1500)));
  ASSERT_TRUE(narrow.Read(1, half.data()));
  EXPECT_EQ(half, Bytes(4, 0xA0));
  EXPECT_EQ(OnDisk(path).size(), all.size());
}

// A file kept whole is read once, then serves every record without a call, and never hides what the file
// holds: writes through it, through another handle, a resize, a refused write and a dropped held write.
TEST_F(RecordFileTest, AFileKeptWholeIsReadOnceAndFollowsEveryChange) {
  const std::string path = Path("whole.dat");
  TRecordFile f(8), other(8);
  f.SetKeepWhole(true);
  f.Open(path, false, true);
  std::vector<std::uint8_t> all(600 * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i / 8);
  f.WriteRange(0, 600, all.data());
  other.Open(path, false);
  std::vector<std::uint8_t> r(8);
  const auto readsOf = [&](std::int64_t index, std::uint8_t value) {
    const long first = ReadCalls();
    const long asking = ReadCalls() - first;
    const long before = ReadCalls();
    const bool read = f.Read(index, r.data());
    const long calls = ReadCalls() - before - asking;
    EXPECT_TRUE(read) << index;
    EXPECT_EQ(r, Bytes(8, value)) << index;
    return calls;
  };
  EXPECT_EQ(readsOf(3, 3), 1);
  for (std::int64_t i : {500, 7, 599, 260, 3}) EXPECT_EQ(readsOf(i, std::uint8_t(i)), 0) << i;
  EXPECT_FALSE(f.Read(600, r.data()));

  f.Write(500, Bytes(8, 0xA5).data());
  f.Write(7, Bytes(8, 0xA7).data());
  EXPECT_EQ(readsOf(500, 0xA5), 0);
  EXPECT_EQ(readsOf(7, 0xA7), 0);
  f.Write(600, Bytes(8, 0xA8).data());  // appended
  EXPECT_EQ(readsOf(600, 0xA8), 0);
  f.Resize(603);
  EXPECT_EQ(readsOf(602, 0), 0);

  other.Write(260, Bytes(8, 0xB2).data());
  EXPECT_EQ(readsOf(260, 0xB2), 1);
  EXPECT_EQ(readsOf(600, 0xA8), 0);

  TWriteFault fault;
  fault.calls = fcWrite;
  ArmWriteFault(fault);
  EXPECT_THROW(f.Write(8, Bytes(8, 0xC0).data()), std::system_error);
  DisarmWriteFault();
  EXPECT_EQ(readsOf(8, 8), 1);
  {
    TWriteBackScope held;
    f.Write(9, Bytes(8, 0xD0).data());
    EXPECT_EQ(readsOf(9, 0xD0), 0);
    AbandonWriteBack();
  }
  EXPECT_EQ(readsOf(9, 9), 1);
  {
    TWriteBackScope held;
    f.Write(10, Bytes(8, 0xE0).data());
  }
  EXPECT_EQ(readsOf(10, 0xE0), 0);
  ASSERT_TRUE(other.Read(10, r.data()));
  EXPECT_EQ(r, Bytes(8, 0xE0));

  f.Close();
  other.Write(11, Bytes(8, 0xF0).data());
  f.Open(path, false);
  EXPECT_EQ(readsOf(11, 0xF0), 1);
  EXPECT_EQ(readsOf(500, 0xA5), 0);
}

// One commit's writes to a file kept whole wait in its copy and go out together: records on one page in
// one write, records pages apart in one each; reads see them meanwhile; another handle opening, a
// resize or a close writes them first; a refused write leaves the file as it was and the handle reading
// the file again.
TEST_F(RecordFileTest, DeferredWritesOfAFileKeptWholeGoOutTogether) {
  const std::string path = Path("deferred.dat");
  TRecordFile f(8);
  f.SetKeepWhole(true);
  f.Open(path, false, true);
  std::vector<std::uint8_t> all(1200 * 8);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i / 8);
  f.WriteRange(0, 1200, all.data());
  std::vector<std::uint8_t> r(8);
  const auto expectRead = [&](TRecordFile& file, std::int64_t index, std::uint8_t value) {
    ASSERT_TRUE(file.Read(index, r.data())) << index;
    EXPECT_EQ(r, Bytes(8, value)) << index;
  };
  // The writes a batch of records makes: calls counted by the fault layer, which fails none of them.
  const auto writesOf = [&](const std::vector<std::int64_t>& records, std::uint8_t value) {
    TWriteFault watch;
    watch.calls = fcWrite;
    watch.fromCall = 1000000;
    ArmWriteFault(watch);
    f.DeferWrites();
    EXPECT_TRUE(f.Deferring());
    for (std::int64_t i : records) f.Write(i, Bytes(8, value).data());
    EXPECT_EQ(WriteFaultCalls(), 0);
    const long first = ReadCalls();
    const long asking = ReadCalls() - first;
    const long reads = ReadCalls();
    for (std::int64_t i : records) expectRead(f, i, value);
    EXPECT_EQ(ReadCalls() - reads - asking, 0);
    for (std::int64_t i : records)
      if (i < 1200) {
        EXPECT_EQ(OnDisk(path)[std::size_t(i) * 8], all[std::size_t(i) * 8]) << i;
      }
    f.WriteDeferred();
    EXPECT_FALSE(f.Deferring());
    const long calls = WriteFaultCalls();
    DisarmWriteFault();
    for (std::int64_t i : records) {
      if (i < 1200) all[std::size_t(i) * 8] = value;
      EXPECT_EQ(OnDisk(path).at(std::size_t(i) * 8), value) << i;
    }
    return calls;
  };
  EXPECT_EQ(writesOf({300, 5}, 0xA1), 1);       // one page
  EXPECT_EQ(writesOf({511, 512}, 0xA2), 1);     // touching across a page's end
  EXPECT_EQ(writesOf({1000, 20, 21}, 0xA3), 2);  // pages apart
  EXPECT_EQ(writesOf({1200, 1201}, 0xA4), 1);    // appended
  EXPECT_EQ(f.Count(), 1202);
  for (std::int64_t i = 0; i < 1200; ++i) ASSERT_EQ(OnDisk(path)[std::size_t(i) * 8], all[std::size_t(i) * 8]) << i;

  // Another handle opening sees what waits; while it is open nothing waits.
  f.DeferWrites();
  f.Write(40, Bytes(8, 0xB1).data());
  TRecordFile other(8);
  other.Open(path, false);
  expectRead(other, 40, 0xB1);
  f.Write(41, Bytes(8, 0xB2).data());
  expectRead(other, 41, 0xB2);
  other.Close();
  // Grown while writes wait: the zeros wait too, the record at the new end lands with them.
  f.Write(42, Bytes(8, 0xB3).data());
  f.Resize(1300);
  EXPECT_EQ(f.Count(), 1300);
  EXPECT_EQ(OnDisk(path).size(), 1202u * 8);
  expectRead(f, 1250, 0);
  f.Write(1299, Bytes(8, 0xB5).data());
  f.WriteDeferred();
  std::vector<std::uint8_t> disk = OnDisk(path);
  ASSERT_EQ(disk.size(), 1300u * 8);
  EXPECT_EQ(disk[42 * 8], 0xB3);
  EXPECT_EQ(disk[1250 * 8], 0);
  EXPECT_EQ(disk[1299 * 8], 0xB5);
  // A cut and a close write what waits first.
  f.DeferWrites();
  f.Write(43, Bytes(8, 0xB4).data());
  f.Resize(1290);
  EXPECT_EQ(OnDisk(path)[43 * 8], 0xB4);
  EXPECT_EQ(OnDisk(path).size(), 1290u * 8);
  f.DeferWrites();
  f.Write(44, Bytes(8, 0xB6).data());
  f.Close();
  EXPECT_EQ(OnDisk(path)[44 * 8], 0xB6);

  // Refused: nothing reaches the file, the handle reads what the file holds and counts its records.
  f.Open(path, false);
  const std::vector<std::uint8_t> before = OnDisk(path);
  f.DeferWrites();
  f.Write(50, Bytes(8, 0xC1).data());
  f.Write(1290, Bytes(8, 0xC2).data());
  EXPECT_EQ(f.Count(), 1291);
  TWriteFault fault;
  fault.calls = fcWrite;
  ArmWriteFault(fault);
  EXPECT_THROW(f.WriteDeferred(), std::system_error);
  DisarmWriteFault();
  EXPECT_EQ(OnDisk(path), before);
  EXPECT_EQ(f.Count(), 1290);
  expectRead(f, 50, 50);
  EXPECT_FALSE(f.Read(1290, r.data()));
  f.WriteDeferred();
  EXPECT_EQ(OnDisk(path), before);
}

// A file this process replaced is still the one it wrote until a change concerns its name: the next
// replacement keeps the permissions it knows without asking. A file the program moved there, or a
// file written by an object of another file's name (collection.ini), changes nothing for the others.
TEST_F(RecordFileTest, AReplacementLooksOnlyWhenItsNameChangedSinceItsLastReplacement) {
  const std::string path = Path("queue.sub");
  const std::vector<std::uint8_t> data = Bytes(8, 3);
  auto modeOf = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::all; };
  ReplaceFileWithoutWaiting(path, data.data(), data.size());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  NoteNameChange();  // as if another program had changed it while no collection was open
  ReplaceFileWithoutWaiting(path, data.data(), data.size());
  StatCalls().Arm("queue.sub");
  ReplaceFileWithoutWaiting(path, data.data(), data.size());
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
  EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);

  // Another file moved over it by the program: its permissions are asked for and kept.
  const std::string other = Path("other.sub");
  ReplaceFileWithoutWaiting(other, data.data(), data.size());
  fs::permissions(other, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(FileRename(other, path), 0);
  StatCalls().Arm("queue.sub");
  ReplaceFileWithoutWaiting(path, data.data(), data.size());
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count, 1);
  EXPECT_EQ(modeOf(path), fs::perms::owner_all | fs::perms::group_read);
  // Deleted and made again as a link: the link is followed, not replaced.
  ASSERT_TRUE(DeleteOneFile(path));
  const std::string target = Path("target.sub");
  ReplaceFileWithoutWaiting(target, data.data(), data.size());
  fs::create_symlink(target, path);
  NoteNameChange();
  ReplaceFileWithoutWaiting(path, Bytes(4, 9).data(), 4);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(OnDisk(target), Bytes(4, 9));

  // The settings file written whole: a handle of another file keeps the length it knows.
  TRecordFile kept(4);
  kept.Open(Path("kept.dat"), false, true);
  kept.Write(1, Bytes(4, 1).data());
  TIniFile ini(Path("collection.ini"));
  ini.WriteString("Day", "Count", "1");
  StatCalls().Arm("kept.dat");
  EXPECT_EQ(kept.LinkedSize(), 8);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
}

// A file the program makes anew emptied nothing: the handles of other files keep what they know. An
// existing file emptied, and a name whose file was deleted from outside and is made again, are still seen
// by the handles holding them.
// A file made by Create is not looked at; a file already there is left alone. Any handle opened on it later,
// by its name or another link, shares what each handle keeps and knows with it.
TEST_F(RecordFileTest, AFileMadeWithoutALookIsOneWithEveryHandleOpenedOnItLater) {
  const std::string path = Path("made.dat");
  TRecordFile made(4);
  StatCalls().Arm("made.dat");
  ASSERT_TRUE(made.Create(path));
  made.Write(0, Bytes(4, 1).data());
  made.Write(1, Bytes(4, 2).data());
  EXPECT_EQ(made.LinkedSize(), 8);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
  EXPECT_TRUE(made.IsRegular());
  EXPECT_EQ(made.OwnNameMode(), -1);  // not asked

  TRecordFile again(4);
  EXPECT_FALSE(again.Create(path));
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(OnDisk(path).size(), 8u);
  EXPECT_THROW(again.Create(Path("missing/made.dat")), std::system_error);

  fs::create_symlink(path, Path("alias.dat"));
  TRecordFile other(4);
  other.Open(Path("alias.dat"), false);
  std::vector<std::uint8_t> r(4);
  ASSERT_TRUE(made.Read(1, r.data()));
  other.Write(1, Bytes(4, 9).data());
  ASSERT_TRUE(made.Read(1, r.data()));
  EXPECT_EQ(r, Bytes(4, 9));
  made.Write(2, Bytes(4, 3).data());
  EXPECT_EQ(other.LinkedSize(), 12);
  EXPECT_TRUE(made.IsAt(path));
  EXPECT_TRUE(other.IsAt(path));

  // Closed with its writes unflushed before anything asked: the next flush syncs them.
  TRecordFile closed(4);
  ASSERT_TRUE(closed.Create(Path("closed.dat")));
  closed.Write(0, Bytes(4, 4).data());
  closed.Close();
  EXPECT_TRUE(FlushWrittenFiles(true));
  EXPECT_EQ(OnDisk(Path("closed.dat")), Bytes(4, 4));
}

TEST_F(RecordFileTest, AFileMadeAnewMakesNoOtherHandleLook) {
  TRecordFile kept(4);
  kept.Open(Path("kept.dat"), false, true);
  kept.Write(1, Bytes(4, 1).data());
  (void)kept.LinkedSize();
  StatCalls().Arm("kept.dat");
  WriteFileData(Path("new.dat"), {});
  WriteFileData(Path("log.dat"), "abcd");
  EXPECT_EQ(kept.LinkedSize(), 8);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);

  // Emptied while a handle holds it.
  TRecordFile emptied(4);
  emptied.Open(Path("log.dat"), false);
  ASSERT_EQ(emptied.LinkedSize(), 4);
  WriteFileData(Path("log.dat"), {});
  EXPECT_EQ(emptied.LinkedSize(), 0);
  // Deleted from outside, then made again by the program: the handle holds the deleted file.
  TRecordFile gone(4);
  gone.Open(Path("gone.dat"), false, true);
  gone.Write(0, Bytes(4, 2).data());
  ASSERT_EQ(gone.LinkedSize(), 4);
  fs::remove(Path("gone.dat"));
  WriteFileData(Path("gone.dat"), "xy");
  EXPECT_EQ(gone.LinkedSize(), -1);
  EXPECT_EQ(kept.LinkedSize(), 8);
}

}  // namespace

// A write past the end that the disk stores only part of leaves nothing of it behind, in a file of bytes
// too (a registry's members are 30-byte records in one), and in a file of records no part of a record.
TEST_F(RecordFileTest, AWritePastTheEndThatFailsPartwayIsCutBackToTheOldEnd) {
  struct TCase {
    std::size_t recordSize;
    std::size_t written;  // bytes written first
    std::size_t write;    // bytes of the write that fails
    long long space;      // bytes the disk takes of it
  };
  for (const TCase& c : {TCase{1, 60, 30, 17}, TCase{1, 60, 4096 * 2, 5000}, TCase{30, 60, 90, 45}, TCase{8, 16, 8, 3}}) {
    SCOPED_TRACE(std::to_string(c.recordSize) + "-byte records, " + std::to_string(c.space) + " bytes free");
    const std::string path = Path("torn.dat");
    fs::remove(path);
    {
      TRecordFile file(c.recordSize);
      file.Open(path, false, true);
      file.WriteAt(0, Bytes(c.written, 7).data(), c.written);
      ArmWriteFault({ENOSPC, fcEveryCall, path, 1, c.space});
      EXPECT_THROW(file.WriteAt(std::int64_t(c.written), Bytes(c.write, 8).data(), c.write), std::system_error);
      DisarmWriteFault();
      EXPECT_EQ(file.Count(), std::int64_t(c.written / c.recordSize));
    }
    EXPECT_EQ(OnDisk(path), Bytes(c.written, 7));
  }
}

// A file with another name too (a hard link) is never written in place: the name opened gets its own copy
// first, with the file's permissions and its holes (a sparse file's copy costs what it stores), and the
// other name keeps the old bytes.
TEST_F(RecordFileTest, AHardLinkedFileGetsItsOwnCopyBeforeItIsWritten) {
  const std::string path = Path("linked.dat"), other = Path("other-name.dat");
  constexpr off_t kStated = off_t(1) << 30;
  {
    TRecordFile file(4);
    file.Open(path, false, true);
    file.Write(0, Bytes(4, 1).data());
  }
  ASSERT_EQ(::truncate(path.c_str(), kStated), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  fs::create_hard_link(path, other);
  {
    TRecordFile file(4);
    file.Open(path, false);
    file.Write(0, Bytes(4, 9).data());
  }
  struct stat own {}, kept {};
  ASSERT_EQ(::stat(path.c_str(), &own), 0);
  ASSERT_EQ(::stat(other.c_str(), &kept), 0);
  EXPECT_NE(own.st_ino, kept.st_ino);
  EXPECT_EQ(own.st_nlink, 1u);
  EXPECT_EQ(own.st_mode & 07777, 0640u);
  EXPECT_EQ(own.st_size, kStated);
  EXPECT_LT(own.st_blocks, 1024) << "the holes were written";
  std::vector<std::uint8_t> first(4);
  const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pread(fd, first.data(), 4, 0), 4);
  ::close(fd);
  EXPECT_EQ(first, Bytes(4, 1)) << "changed through the other name";
}

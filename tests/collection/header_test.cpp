/*
 * Checks how a collection's header file is created, locked, written, opened and verified. Opening
 * takes a lock on the file that keeps out a second opening, and a write must carry that lock over
 * to the file that replaces the old one. Expected headers are compared byte by byte, so a change
 * of layout shows here at once. The tests share the fixture's scripted message sink and its clock,
 * which decides the day a collection believes it is.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "collection/fonts.h"
#include "collection_fixture.h"
#include "foundation/dates.h"

namespace {

using HeaderTest = CollectionTest;

// Whether another process can take the lock of a file right now.
bool LockableFromChild(const std::string& path) {
  // The child opens the file itself, because a flock lock belongs to the opening and not to the
  // path. LOCK_NB makes a held lock fail at once instead of hanging the test, and _exit leaves
  // without running the exit handlers and buffers copied from the parent. A lock the child gets
  // ends with it.
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as unable to lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HeaderTest, NewHeaderHasTheDocumentedBytes) {
  TDatabase db;
  db.NewDataRecord();
  const auto b = HeaderBytes(db.Header);
  ASSERT_EQ(b.size(), 950u);
  // Dates in the header are 16-bit day counts from BaseDate, stored low byte first.
  const std::uint16_t firstDay = std::uint16_t(EncodeDate(2024, 3, 10) - BaseDate);
  std::vector<std::uint8_t> expected(950, 0);
  expected[0] = 1;                                     // Total
  expected[12] = 16;                                   // Version
  expected[19] = firstDay & 0xFF;                      // FirstDay
  expected[20] = firstDay >> 8;
  expected[21] = 1;                                    // LastDay
  expected[23] = 10;                                   // DefaultForgettingIndex
  // The six-byte real has its exponent first, biased by 129, and the top mantissa bits last: 131
  // gives 2^2 = 4, and 32 / 128 adds a quarter, so 4 x 1.25 = 5.0. With an empty mantissa the same
  // exponent is 4.0.
  expected[74] = 131, expected[79] = 32;               // AverageRepetitionTime 5.0
  expected[80] = 131;                                  // SpareReal 4.0
  EXPECT_EQ(b, expected);
}

TEST_F(HeaderTest, LockRefusesASecondOpenFromThisAndAnotherProcess) {
  const std::string kno = MakeCollection("Biology");
  TDatabase first;
  ASSERT_TRUE(Open(first, kno));
  EXPECT_EQ(first.CollectionName, "Biology");
  EXPECT_EQ(first.BasePath, dir.File("Biology"));

  TDatabase second;
  std::string path = kno;
  // Another opening in the same process conflicts as well, since each opening has its own claim to
  // the lock.
  EXPECT_FALSE(second.LockCollection(path, false));
  EXPECT_EQ(second.KnoHandle, -1);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.Last(), "Access denied!\r\nThis collection has already been locked for use: \r\n" + kno);
  EXPECT_FALSE(LockableFromChild(kno));

  // The lock survives a header write (the file is replaced by a locked copy).
  first.Header.Total = 7;
  first.WriteDataRecord(false);
  // The lock stays with the file and not its name, so a replacement that was not locked itself
  // would leave the collection open to other processes.
  EXPECT_FALSE(LockableFromChild(kno));
  EXPECT_FALSE(second.LockCollection(path, false));

  first.CloseKnoFile();
  EXPECT_TRUE(LockableFromChild(kno));
  EXPECT_TRUE(second.LockCollection(path, false));
}

TEST_F(HeaderTest, WriteReplacesTheHeaderWholeAndKeepsItsMode) {
  const std::string kno = MakeCollection("Chem");
  ::chmod(kno.c_str(), 0640);
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  db.Header.Version = 14;
  db.Header.Memorized = 3;
  // The field starts at byte 513, so its index 5 is byte 518 of the file.
  db.Header.Reserved513[5] = 0xAB;  // reserved bytes are kept as they are
  db.Header.PriorityFI[19] = {60000, 1.5};
  db.WriteDataRecord(false);
  const auto bytes = FileBytes(kno);
  ASSERT_EQ(bytes.size(), 950u);
  EXPECT_EQ(bytes[12], 16);  // every write upgrades the version
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[518], 0xAB);
  EXPECT_EQ(DecodeDataRecord(bytes), db.Header);
  struct stat st {};
  ASSERT_EQ(::stat(kno.c_str(), &st), 0);
  // The replacement is a new file and would otherwise get default permissions, so the mode of the
  // old one has to be carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the header and its folder beside it.
  int entries = 0;
  // A temporary file left behind by the replacement would raise the count above 1.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "Chem" ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(HeaderTest, ReadOnlyHeaderOpensReadOnlyAndIsNeverWritten) {
  const std::string kno = MakeCollection("Fixed");
  const auto before = FileBytes(kno);
  ::chmod(kno.c_str(), 0444);
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  EXPECT_TRUE(db.IsKnoReadOnly());
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
  EXPECT_TRUE(db.RecordFilesReadOnly);
  // The total changes in memory only; the write that follows has something to save and must still
  // leave the file alone.
  db.Header.Total = 99;
  db.WriteDataRecord(true);
  EXPECT_EQ(FileBytes(kno), before);

  // Record files open for reading only: a write is refused and the file is unchanged.
  const std::string elinfo = dir.File("Fixed/info/elinfo.dat");
  const auto records = FileBytes(elinfo);
  TElementInfo e;
  db.ReadElementInfo(1, e);
  e.Repetitions = 5;
  // Messages from the opening and the header write are dropped here, so the one expected below
  // comes from the refused record write.
  sink.Clear();
  db.WriteElementInfo(1, e);
  EXPECT_EQ(FileBytes(elinfo), records);
  EXPECT_FALSE(sink.shown.empty());
  db.CloseKnoFile();
}

// A header of version 16 must have the full 950 bytes. An older one may also be 790 bytes long and
// opens with default priority entries; both older cases are marked as the old format.
TEST_F(HeaderTest, SizeAndVersionChecks) {
  struct Case {
    std::uint8_t version;
    std::size_t size;
    bool opens;
  };
  const Case cases[] = {{16, 950, true}, {16, 790, false}, {14, 790, true}, {15, 950, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.size));
    const std::string kno = MakeCollection("V" + std::to_string(c.version) + "_" + std::to_string(c.size));
    DataRecord h;
    h.Version = c.version;
    h.Total = 1;
    // The entry differs from the default, so the comparison below can tell a default from a value
    // that was read.
    h.PriorityFI[0] = {4, 2.0};
    auto bytes = HeaderBytes(h);
    bytes.resize(c.size);
    WriteBytes(kno, bytes);
    sink.Clear();
    // Only the older versions ask a question on opening, so only they get a scripted answer.
    if (c.version < 16) sink.AnswerChoice(1);  // upgraded without a backup copy
    TDatabase db;
    EXPECT_EQ(Open(db, kno), c.opens);
    if (c.opens) {
      EXPECT_EQ(db.OldFormat, c.version < 16);
      if (c.size == 790) {
        EXPECT_EQ(db.Header.PriorityFI[0], TPriorityFI{});
      }
    } else {
      // Searching backwards from position 0 can match only at the start, so this tests a prefix
      // and leaves the rest of the message open.
      EXPECT_EQ(sink.Last().rfind("Wrong size of the DataRecord in the *.kno file\r\nExpected=950\r\nFound=790", 0), 0u)
          << sink.Last();
    }
  }
}

TEST_F(HeaderTest, PathLengthLimit) {
  TDatabase db;
  // With the slash this makes 251 characters, one more than the limit.
  std::string longPath = "/" + std::string(250, 'a');
  EXPECT_FALSE(db.LockCollection(longPath, false));
  EXPECT_EQ(sink.Last(), "Path too long: " + longPath);
  // 250 characters pass the length check (and fail later because nothing exists there).
  std::string okPath = "/" + std::string(249, 'a');
  sink.Clear();
  sink.Answer(mrNo);  // the missing collection is not created
  EXPECT_FALSE(db.LockCollection(okPath, false));
  EXPECT_NE(sink.Last().rfind("Path too long", 0), 0u);
}

TEST_F(HeaderTest, FirstDayFollowsTheOpeningUntilSomethingIsMemorized) {
  const std::string kno = MakeCollection("Days", {0, 0}, /*memorized=*/0);
  {
    TDatabase db;
    ASSERT_TRUE(Open(db, kno));
    // With nothing memorized the first day is set to the day of opening, which makes today day 1.
    EXPECT_EQ(db.Header.FirstDay, std::uint16_t(EncodeDate(2024, 3, 10) - BaseDate));
    EXPECT_EQ(db.Today(), 1);
  }
  // A collection with memorized elements opened with the clock before its first day is refused.
  const std::string kno2 = MakeCollection("Early", {0, 0}, /*memorized=*/1);
  // Two days before the first day; the quarter of a day is the 06:00:00 in the message.
  clock.now = EncodeDate(2024, 3, 8) + 0.25;
  sink.Clear();
  TDatabase db;
  EXPECT_FALSE(Open(db, kno2));
  EXPECT_EQ(sink.Last(), "Cannot open collection!\r\nPath: " + kno2 + "\r\nCreated :  2024-03-10\r\n" +
                             "Today is: 2024-03-08 06:00:00");
}

TEST_F(HeaderTest, VerifyReportsOnlyCollection) {
  const std::string kno = MakeCollection("Bad", std::vector<std::int32_t>(103, 1));
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  // Five is below the 102 records but not below the 2 memorized, so the first check gives the
  // warning alone. Lowering the total to 1 then breaks the second rule too and adds the fatal
  // message after the warning.
  db.Header.Total = 5;
  db.Header.Memorized = 2;
  db.Header.ItemBurden = 0.5;
  sink.Clear();
  db.VerifyDataRecord();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last(), "Warning! Only 5 element reported in\r\na collection with 102 element records!");
  db.Header.Total = 1;
  sink.Clear();
  db.VerifyDataRecord();
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[1].kind, TMsgDlgKind::Fatal);
  EXPECT_NE(sink.shown[1].text.find("\r\nTotal is less than Memorized\r\nTotal=1\r\nMemorized=2\r\n" + db.BasePath +
                                    ".Kno\r\n"),
            std::string::npos);
}

}  // namespace

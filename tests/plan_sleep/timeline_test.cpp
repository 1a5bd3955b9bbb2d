// The timeline store: the 12-byte block records and ".tim" files, days, joining blocks, stepping, and
// the questions the sleep window and the statistics ask.
#include "collection/timeline.h"

#include <sys/stat.h>

#include <cmath>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/formats.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// A clock that stands still until a test assigns now, so that "today" cannot change in the middle
// of a test.
class TFixedClock : public IClock {
public:
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return 0; }
  TDateTime now = 0;
};

// Timeline time of day d at h:m.
double T(int d, int h, int m = 0) { return d + (h * 60 + m) / 1440.0; }

// Reads in binary so that the bytes compare exactly. A file that cannot be opened also gives an
// empty string, so an empty result alone does not prove that the file exists.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TimelineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Noon of day 200. "Today" is therefore day 200, which an empty timeline reports as its
    // FirstDay and GetTodayUseTime reads.
    clock.now = DayToDate(200) + 0.5;
    SetClock(&clock);
    // The expected texts, such as "Apr 9, 2000, Sun", depend on settings that outlive a test, so
    // they are put back to their defaults first.
    FormatSettings() = TFormatSettings();
  }
  // The clock is a member of the fixture and dies with it. The installed pointer must be taken
  // back before that, or it would dangle.
  void TearDown() override { SetClock(nullptr); }

  // Day 99: 23:00 - 06:30 of day 100; day 100: nap 14:00 - 14:30 and 23:30 - 06:30 of day 101.
  void AddNights(TSleepClass& s) {
    // A block is filed under the day it starts in: this night belongs to day 99 although 6.5 of
    // its 7.5 hours lie in day 100.
    s.AddBlock(99, T(99, 23), T(100, 6, 30));
    s.AddBlock(100, T(100, 14), T(100, 14, 30));
    s.AddBlock(100, T(100, 23, 30), T(101, 6, 30));
  }

  TempDir dir;
  TFixedClock clock;
  ScriptedSink sink;
};

TEST_F(TimelineTest, BlockRecordsAreTwelveLittleEndianBytes) {
  // Both times are exact in a binary float, so the bytes and the decoded values can be compared
  // without a tolerance. The spare bytes are set to 7 to show that encoding does not pass them
  // through.
  TTimeBlock b{100.25f, 100.5f, 0, 0xFF, {7, 7}};
  std::uint8_t out[kTimeBlockSize];
  EncodeTimeBlock(b, out);
  // 100.25f = 0x42C88000, 100.5f = 0x42C90000; spare bytes written as 0.
  const std::uint8_t expected[kTimeBlockSize] = {0x00, 0x80, 0xC8, 0x42, 0x00, 0x00, 0xC9, 0x42, 0x00, 0xFF, 0, 0};
  EXPECT_TRUE(std::equal(out, out + kTimeBlockSize, expected));
  const TTimeBlock back = DecodeTimeBlock(out);
  EXPECT_EQ(back.Start, 100.25f);
  EXPECT_EQ(back.End, 100.5f);
  EXPECT_EQ(back.NaturalAwakening, 0);
  EXPECT_EQ(back.NaturalRetirement, 0xFF);
}

// Day 1 is 2000-01-01 and the fraction of a day is cut off. Dates before it all give 0, however
// far back they lie, so 0 means "before the timeline".
TEST_F(TimelineTest, DaysCountFromTheFirstOfJanuary2000) {
  struct Case {
    TDateTime date;
    int day;
  } cases[] = {{EncodeDate(2000, 1, 1), 1},         {EncodeDate(2000, 1, 1) + 0.99, 1},
               {EncodeDate(1999, 12, 31) + 0.5, 0}, {EncodeDate(1980, 1, 1), 0},
               {EncodeDate(2000, 4, 9) + 0.25, 100}, {TimelineOrigin + 65534, 65535}};
  for (const Case& c : cases) EXPECT_EQ(DayNumber(c.date), c.day) << c.date;
  // Origin + 65534 is day 65535, the last one accepted; one day more throws instead of wrapping
  // round to a small number.
  EXPECT_THROW(DayNumber(TimelineOrigin + 65535), std::out_of_range);
  EXPECT_EQ(DayToDate(100), EncodeDate(2000, 4, 9));
  EXPECT_EQ(DayTime(100, 6), 100.25);
  EXPECT_EQ(HourOfDay(100.25), 6);
  EXPECT_EQ(DayDateText(100), "Apr 9, 2000, Sun");
  EXPECT_EQ(TSleepClass().FirstDay, 200);
}

TEST_F(TimelineTest, FilesKeepDaysAndBlocksAcrossMidnight) {
  TSleepClass s;
  AddNights(s);
  EXPECT_EQ(s.FirstDay, 99);
  EXPECT_TRUE(s.Modified);
  const std::string path = dir.File("sleep.tim");
  s.SaveToFile(path);
  EXPECT_FALSE(s.Modified);
  const std::string first = Bytes(path);
  // Three blocks of 12 bytes: the file has no header and stores no day count, so the days must be
  // worked out from the start times at loading.
  ASSERT_EQ(first.size(), 36u);

  TSleepClass loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.FirstDay, 99);
  // Days are counted from day 1, not from FirstDay, so the list has 100 entries although the first
  // block is in day 99. The night that ends in day 101 adds no entry for that day.
  ASSERT_EQ(loaded.DayCount(), 100);
  EXPECT_EQ(loaded.BlockCount(99), 1);
  EXPECT_EQ(loaded.BlockCount(100), 2);
  // Days is indexed from 0, so day 99 is Days[98]. The expected time is cut to float because that
  // is how a block stores it; the double would not compare equal.
  EXPECT_EQ(loaded.Days[98][0].End, float(T(100, 6, 30)));
  EXPECT_EQ(loaded.Days[99][0].NaturalAwakening, 0xFF);

  // Saving again keeps the previous file as ".~ti".
  loaded.DeleteBlock(100, 1);
  loaded.SaveToFile(path);
  EXPECT_EQ(Bytes(dir.File("sleep.~ti")), first);
  EXPECT_EQ(Bytes(path).size(), 24u);
  EXPECT_TRUE(sink.shown.empty());
}

// A full disk refuses the backup copy and the save alike: one message for the failed save, the old file
// kept and the timeline still marked changed.
TEST_F(TimelineTest, ASaveOnAFullDiskIsToldOnce) {
  // The stored file has 36 bytes. Deleting a block then marks the timeline modified and leaves 24
  // bytes to save, so old and new contents differ.
  TSleepClass s;
  AddNights(s);
  const std::string path = dir.File("user.tim");
  s.SaveToFile(path);
  const std::string old = Bytes(path);
  s.DeleteBlock(100, 1);
  // ASSERT_EQ leaves the test function at once when it fails. The destructor then still disarms
  // the fault, which would otherwise stay armed for the tests that follow.
  struct TDisarmTimelineFault {
    ~TDisarmTimelineFault() { DisarmWriteFault(); }
  } disarm;
  // No space at all, space that ends inside the first 12-byte record, and space for the 36 bytes
  // of the old file but not for another 24 beside them.
  for (const long space : {0L, 5L, 40L}) {
    SCOPED_TRACE("space left " + std::to_string(space));
    sink.Clear();
    TWriteFault fault;
    fault.pathPart = dir.str();
    fault.spaceLeft = space;
    ArmWriteFault(fault);
    s.SaveToFile(path);
    DisarmWriteFault();
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    // rfind with position 0 tests for a prefix: the message must begin this way, and whatever
    // follows the path is left open.
    EXPECT_EQ(sink.Texts()[0].rfind("Cannot save timeline file\r\nFile: " + path, 0), 0u) << sink.Texts()[0];
    EXPECT_EQ(Bytes(path), old);
    // The flag must survive the failure, or the unsaved change would look stored. The next round
    // of the loop also relies on having the same change left to save.
    EXPECT_TRUE(s.Modified);
  }
}

TEST_F(TimelineTest, EmptyTimelinesAndFiles) {
  const std::string path = dir.File("empty.tim");
  // The unnamed stream creates an empty file and closes it at once.
  std::ofstream(path, std::ios::binary);
  TSleepClass s;
  s.LoadFromFile(path);
  EXPECT_EQ(s.DayCount(), 0);
  EXPECT_EQ(s.FirstDay, 200);
  // The folder "sub" does not exist yet, so saving has to create it. Existence is checked apart
  // from the size because Bytes gives an empty string for a missing file too.
  s.SaveToFile(dir.File("sub/new.tim"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("sub/new.tim")));
  EXPECT_EQ(Bytes(dir.File("sub/new.tim")).size(), 0u);
  s.SaveToFile(dir.File("bad<name.tim"));
  // The sink is not cleared in this test, so comparing the whole list also proves that loading and
  // saving empty timelines gave no message.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"This name is not valid: " + dir.File("bad<name.tim")});
}

TEST_F(TimelineTest, OverlappingBlocksInAFileAreDropped) {
  struct Case {
    double secondStart;
    int blocks;
  } cases[] = {{T(100, 14, 15), 1},            // 45 minutes of overlap
               {T(100, 15), 2},                // touching
               {T(100, 15) - 20 / 86400.0, 2}};  // 20 seconds
  for (const Case& c : cases) {
    sink.Clear();
    TSleepClass w;
    w.AddBlock(100, T(100, 12), T(100, 15));
    w.AddBlock(100, c.secondStart, T(100, 18));
    const std::string path = dir.File("overlap.tim");
    w.SaveToFile(path);
    TSleepClass s;
    s.LoadFromFile(path);
    EXPECT_EQ(s.BlockCount(100), c.blocks) << c.secondStart;
    if (c.blocks == 1)
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Overlapping blocks detected\r\nFile: " + path +
                                                       "\r\nFrom Apr 09, 2000, 14:15:00 to 15:00:00"});
    else
      EXPECT_TRUE(sink.shown.empty());
    // Overlaps are dropped by rule: the file is no damaged file and gets no copy.
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
  }
}

TEST_F(TimelineTest, DamagedFilesKeepWhatWasRead) {
  // A bad block is skipped: the blocks after it are read, one message names what was skipped, and the
  // file as it was stays beside it before anything overwrites it.
  TTimeBlock good{float(T(100, 12)), float(T(100, 13)), 0xFF, 0xFF, {0, 0}};
  TTimeBlock later{float(T(101, 12)), float(T(101, 13)), 0xFF, 0xFF, {0, 0}};
  // Starts before day 1, so there is no day to file it under.
  TTimeBlock early{0.5f, 0.6f, 0xFF, 0xFF, {0, 0}};
  TTimeBlock backwards{float(T(100, 20)), float(T(100, 19)), 0xFF, 0xFF, {0, 0}};
  // 3e9 lies past the last day, 65535, and past the range of a 32-bit signed integer too. The
  // range has to be checked before the value is turned into a day number.
  TTimeBlock huge{3e9f, 3e9f, 0xFF, 0xFF, {0, 0}};
  // Ordered comparisons with NaN are false, so a check that merely asks whether End is less than
  // Start would let this block pass.
  TTimeBlock notANumber{std::nanf(""), float(T(100, 19)), 0xFF, 0xFF, {0, 0}};
  const auto encode = [](std::initializer_list<TTimeBlock> blocks) {
    std::string bytes;
    for (const TTimeBlock& b : blocks) {
      std::uint8_t r[kTimeBlockSize];
      EncodeTimeBlock(b, r);
      bytes.append(reinterpret_cast<char*>(r), kTimeBlockSize);
    }
    return bytes;
  };
  // Each case ends in one block in day 100, one in day 101 and one message. The files have names
  // of their own so that the ".damaged" copies do not mix.
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"early.tim", encode({good, early, later}), "1 damaged time block(s) skipped"},
      {"backwards.tim", encode({good, backwards, huge, notANumber, later}), "3 damaged time block(s) skipped"},
      {"short.tim", encode({good, later}) + encode({good}).substr(0, 5), "The last time block is incomplete"},
      // Found by the damaged-file test: an overlap beside a bad block gave two boxes for one file.
      {"overlap.tim", encode({good, good, early, later}), "1 overlapping block(s) skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink.Clear();
    const std::string path = dir.File(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    TSleepClass s;
    s.LoadFromFile(path);
    // Day 101 comes from the block that follows the bad ones, so this shows that reading went on
    // after them.
    ASSERT_EQ(s.DayCount(), 101);
    EXPECT_EQ(s.BlockCount(100), 1);
    EXPECT_EQ(s.BlockCount(101), 1);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0].rfind("Error loading timeline:\r\n" + path, 0), 0u);
    EXPECT_NE(sink.Texts()[0].find(c.why), std::string::npos) << sink.Texts()[0];
    // This overwrites the damaged file with the kept blocks, after which the copy beside it is the
    // one place that still has the original bytes.
    s.SaveToFile(path);
    EXPECT_EQ(Bytes(path + ".damaged"), c.bytes);
  }
  // Damaged once more: the copy of the first damage stays, the second goes beside it.
  const std::string path = dir.File("early.tim");
  // Two records instead of the three of the first damage, so the contents differ from the copy
  // already kept and need a second one.
  const std::string again = encode({early, later});
  std::ofstream(path, std::ios::binary | std::ios::trunc) << again;
  TSleepClass s;
  s.LoadFromFile(path);
  EXPECT_EQ(Bytes(path + ".damaged"), cases[0].bytes);
  EXPECT_EQ(Bytes(path + ".damaged2"), again);
  // The same damage read again (at every opening) names the copy it already has and makes no other.
  for (int opening = 0; opening < 2; ++opening) {
    sink.Clear();
    TSleepClass reopened;
    // The timeline is not saved after loading, so the same damage is still on the disk at the next
    // opening.
    reopened.LoadFromFile(path);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_NE(sink.Texts()[0].find("The file as it was is kept in " + path + ".damaged2"), std::string::npos)
        << sink.Texts()[0];
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".damaged3"));
}

TEST_F(TimelineTest, SparseFilesAreReadAsFarAsTheirData) {
  // A timeline that states gigabytes (sparse: nothing on the disk here) holds the blocks its data does:
  // its holes are no damaged blocks, and a kept copy of a damaged one keeps its holes.
  const auto record = [](TTimeBlock b) {
    std::uint8_t r[kTimeBlockSize];
    EncodeTimeBlock(b, r);
    return std::string(reinterpret_cast<char*>(r), kTimeBlockSize);
  };
  const std::string good = record({float(T(100, 12)), float(T(100, 13)), 0xFF, 0xFF, {0, 0}});
  const std::string bad = record({float(T(100, 20)), float(T(100, 19)), 0xFF, 0xFF, {0, 0}});
  // 3 GiB is exactly 2^28 records of 12 bytes, so no incomplete last block is reported. The cast
  // comes before the shift because 3 << 30 does not fit a 32-bit int.
  const std::uintmax_t stated = std::uintmax_t(3) << 30;
  const struct {
    const char* name;
    std::string data;
    int blocks;
    const char* says;  // null: no message
  } cases[] = {
      {"holes.tim", "", 0, nullptr},
      {"blocks.tim", good, 1, nullptr},
      {"damaged.tim", good + bad, 1, "1 damaged time block(s) skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    std::ofstream(path, std::ios::binary) << c.data;
    // Growing the file this way writes no data: the added part reads as zeros and, on a file
    // system with sparse files, takes no disk space.
    std::filesystem::resize_file(path, stated);
    for (int opening = 0; opening < 2; ++opening) {
      sink.Clear();
      TSleepClass s;
      s.LoadFromFile(path);
      // The file of holes alone may give no days, so day 100 is asked for its blocks only when the
      // list reaches it.
      EXPECT_EQ(s.DayCount() >= 100 ? s.BlockCount(100) : 0, c.blocks);
      if (!c.says) {
        EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
        continue;
      }
      ASSERT_EQ(sink.Texts().size(), 1u);
      EXPECT_NE(sink.Texts()[0].find(c.says), std::string::npos) << sink.Texts()[0];
      // The same copy is named at the next opening too: none is made again.
      EXPECT_NE(sink.Texts()[0].find("The file as it was is kept in " + path + ".damaged"), std::string::npos)
          << sink.Texts()[0];
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged2"));
    if (!c.says) {
      EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
      continue;
    }
    struct stat copy {};
    // std::filesystem tells the stated size but not the space taken on the disk, hence the
    // system's own stat.
    ASSERT_EQ(::stat((path + ".damaged").c_str(), &copy), 0);
    EXPECT_EQ(std::uintmax_t(copy.st_size), stated);
    // st_blocks counts units of 512 bytes. The limit is 1 MiB against a stated 3 GiB, so a copy
    // that wrote out the zeros of the holes would fail here.
    EXPECT_LT(std::int64_t(copy.st_blocks) * 512, std::int64_t(1) << 20);
  }
}

TEST_F(TimelineTest, ReadOnlyFilesAreLoadedOnlyWhenTheUserAgrees) {
  TSleepClass w;
  w.AddBlock(100, T(100, 12), T(100, 13));
  const std::string path = dir.File("ro.tim");
  w.SaveToFile(path);
  // Write permission is taken from owner, group and others, as any one left could still make the
  // file count as writable.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  // The question comes up inside LoadFromFile, so the answer must be set before the call.
  sink.Answer(mrNo);
  TSleepClass refused;
  refused.LoadFromFile(path);
  EXPECT_EQ(refused.DayCount(), 0);
  EXPECT_EQ(sink.Last(), "Remove read-only protection?\r\n" + path);
  sink.Answer(mrYes);
  TSleepClass taken;
  taken.LoadFromFile(path);
  EXPECT_EQ(taken.BlockCount(100), 1);
  // Agreeing changes the file itself: the owner may write to it again, so that a later save can
  // succeed.
  EXPECT_NE(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

// Longer blocks lose 2.5 minutes and shorter ones count in full, so the 4.1-minute block gives
// less than the 3.9-minute one. Both lie 6 seconds from 4 minutes, well beyond the float step of
// about 1.3 seconds at day 150.
TEST_F(TimelineTest, UseTimeLeavesTheMarginOfLongerBlocks) {
  TSleepClass s;
  s.AddBlock(150, T(150, 10), T(150, 10, 10));               // 10 -> 7.5
  s.AddBlock(150, T(150, 11), T(150, 11) + 4.1 / 1440);      // 4.1 -> 1.6
  s.AddBlock(150, T(150, 12), T(150, 12) + 3.9 / 1440);      // 3.9 in full
  EXPECT_NEAR(s.GetUseTime(150), 7.5 + 1.6 + 3.9, 0.1);
  EXPECT_EQ(s.GetUseTime(149), 0);
  // Day 151 lies past the last stored day and day 0 before the first; both must give 0 without
  // reaching outside the list.
  EXPECT_EQ(s.GetUseTime(151), 0);
  EXPECT_EQ(s.GetUseTime(0), 0);
  // The blocks of day 150 are still in the list, but a day before FirstDay counts as having no use
  // time.
  s.FirstDay = 151;
  EXPECT_EQ(s.GetUseTime(150), 0);
  s.AddBlock(200, T(200, 9), T(200, 9, 10));
  EXPECT_NEAR(s.GetTodayUseTime(), 7.5, 0.05);
}

// The gap must be shorter than one of the two blocks and within the 2.3-hour limit. A gap of 1
// hour joins blocks of 1.5 and 0.5 hours but not two of 0.5; a gap of 2.5 hours stays although the
// second block lasts 3. A negative gap is an overlap and joins.
TEST_F(TimelineTest, CloseBlocksJoinWhenTheGapIsShorterThanABlock) {
  struct Case {
    double firstHours, gapHours, secondHours;
    std::size_t left;
  } cases[] = {{1.5, 1, 0.5, 1}, {0.5, 1, 0.5, 2}, {0.5, 2.5, 3, 2}, {2, -0.5, 1, 1}};
  for (const Case& c : cases) {
    const double a = T(100, 1);
    const double b = a + (c.firstHours + c.gapHours) / 24;
    TSleepDay list{{float(a), float(a + c.firstHours / 24), 0xFF, 0xFF, {0, 0}},
                   {float(b), float(b + c.secondHours / 24), 0, 0xFF, {0, 0}}};
    MergeCloseBlocks(list, 2.3);
    ASSERT_EQ(list.size(), c.left);
    if (c.left == 1) {
      EXPECT_EQ(list[0].End, float(std::max(a + c.firstHours / 24, b + c.secondHours / 24)));
      EXPECT_EQ(list[0].NaturalAwakening, 0);  // from the later block
    }
  }
}

TEST_F(TimelineTest, NormalizeDaySortsAndJoinsWithinHalfAMinute) {
  TSleepClass s;
  s.AddBlock(100, T(100, 12), T(100, 13));
  s.AddBlock(100, T(100, 10), T(100, 11));
  s.AddBlock(100, T(100, 13) + 10 / 86400.0, T(100, 14));
  // AddBlock has already set the flag. Clearing it shows that NormalizeDay marks the change
  // itself.
  s.Modified = false;
  s.NormalizeDay(100);
  EXPECT_TRUE(s.Modified);
  // The 10-second gap after 13:00 is closed, giving 12:00 to 14:00, while the hour between 11:00
  // and 12:00 keeps the first block apart.
  ASSERT_EQ(s.BlockCount(100), 2);
  EXPECT_EQ(s.Days[99][0].Start, float(T(100, 10)));
  EXPECT_EQ(s.Days[99][1].End, float(T(100, 14)));
}

// Blocks count from 1 here. Day 0 with block 0 asks for the first block going forward or the last
// going back, and as a result means that there is none. The empty day 101 is stepped over, and a
// block number past the end of its day (9 of 2) steps back to block 1.
TEST_F(TimelineTest, StepBlockWalksAcrossDays) {
  TSleepClass s;
  s.AddBlock(100, T(100, 1), T(100, 2));
  s.AddBlock(100, T(100, 3), T(100, 4));
  s.AddBlock(102, T(102, 1), T(102, 2));
  struct Case {
    bool forward;
    int d, b, toDay, toBlock;
  } cases[] = {{true, 0, 0, 100, 1},  {true, 100, 1, 100, 2}, {true, 100, 2, 102, 1},  {true, 102, 1, 0, 0},
               {false, 0, 0, 102, 1}, {false, 102, 1, 100, 2}, {false, 100, 1, 0, 0}, {false, 100, 9, 100, 1},
               {true, 150, 1, 0, 0}};
  for (const Case& c : cases) {
    const TBlockCursor r = s.StepBlock(c.forward, c.d, c.b);
    EXPECT_EQ(r.Day, c.toDay) << c.forward << " " << c.d << " " << c.b;
    EXPECT_EQ(r.Block, c.toBlock) << c.forward << " " << c.d << " " << c.b;
  }
  EXPECT_EQ(TSleepClass().StepBlock(true, 0, 0).Day, 0);
}

// The case from 00:30 to 02:00 conflicts with the block filed under day 99 that ends at 01:00, so
// looking at the blocks of the proposed day alone would miss it.
TEST_F(TimelineTest, ProposedBlocksConflictWhenTheyTouchOthers) {
  TSleepClass s;
  s.AddBlock(99, T(99, 22), T(100, 1));
  s.AddBlock(100, T(100, 12), T(100, 15));
  struct Case {
    double start, end;
    bool conflict;
  } cases[] = {{T(100, 14), T(100, 16), true},  {T(100, 10), T(100, 12, 30), true}, {T(100, 10), T(100, 16), true},
               {T(100, 16), T(100, 17), false}, {T(100, 0, 30), T(100, 2), true},   {T(100, 2), T(100, 3), false}};
  for (const Case& c : cases) EXPECT_EQ(s.BlockConflict(c.start, c.end), c.conflict) << c.start << "-" << c.end;
}

TEST_F(TimelineTest, SleepQuestions) {
  TSleepClass s;
  AddNights(s);
  // The main sleep of day 100 is the night that began in day 99; the half-hour nap filed under day
  // 100 itself must not win over it.
  const TTimeBlock main = s.GetMainSleep(100);
  EXPECT_EQ(main.Start, float(T(99, 23)));
  EXPECT_EQ(main.End, float(T(100, 6, 30)));
  // A Start of -1 stands for "no sleep found", so callers have to check it before using the times.
  EXPECT_EQ(s.GetMainSleep(150).Start, -1);

  const TBlockFound found = s.FindBlockAt(100, 3, false);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Start, float(T(99, 23)));
  EXPECT_FALSE(s.FindBlockAt(100, 10, false).Found);
  EXPECT_FALSE(s.FindBlockAt(0, 3, true).Found);

  // The night that ended at 06:30 is the one block found: 7.5 hours of night sleep. The nap at
  // 14:00 comes after hour 12 and is not counted.
  const TSleepStatistics st = s.GetSleepStatistics(100, 12, 24, 0.25, false);
  ASSERT_EQ(st.List.size(), 1u);
  EXPECT_NEAR(st.NightSleep, 7.5, 1e-3);
  EXPECT_EQ(st.Naps, 0);
  EXPECT_NEAR(st.LatestLength, 7.5, 1e-3);

  // These 24 hours run forward from noon of day 100 and take in the nap at 14:00 and the night
  // that starts at 23:30.
  EXPECT_EQ(s.GetBlocksIn24Hours(100, 12).size(), 2u);
  EXPECT_TRUE(s.GetBlocksIn24Hours(300, 12).empty());
  // One message for the whole test: day 300 lies past the stored days and is reported, while the
  // earlier questions that found nothing stayed silent.
  EXPECT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Error getting next 24 hour blocks on Day#300", 0), 0u);
}

TEST_F(TimelineTest, OverlapsBetweenTwoTimelines) {
  TSleepClass sleep, learning;
  sleep.AddBlock(100, T(100, 12), T(100, 15));
  learning.AddBlock(99, T(99, 23), T(100, 12, 30));  // last block of the day before
  learning.AddBlock(100, T(100, 14, 15), T(100, 14, 45));
  std::string text;
  // Only the shared parts count: 12:00 to 12:30 of the long learning block and the 30 minutes from
  // 14:15, together 60.
  EXPECT_EQ(CrossOverlapMinutes(sleep.Days, learning.Days, 100, text), 60);
  EXPECT_EQ(text, "From Apr 09, 2000, 12:00:00 to 12:30:00\r\n   From Apr 09, 2000, 14:15:00 to 14:45:00");
}

// Found by an attack run: a day of more than 128 blocks was loaded whole and then every sort of it
// failed, at every learning act and in every sleep page.
TEST_F(TimelineTest, AFileDayPastItsBoundKeepsItsEarliestBlocks) {
  std::string bytes;
  const auto put = [&bytes](double start, double end) {
    std::uint8_t r[kTimeBlockSize];
    EncodeTimeBlock(TTimeBlock{float(start), float(end), 0xFF, 0xFF, {0, 0}}, r);
    bytes.append(reinterpret_cast<char*>(r), kTimeBlockSize);
  };
  // Block i starts 6 minutes after block i - 1, from 00:30 on. Block 199 starts at 20:24, so all
  // 200 fall in day 100.
  const auto start = [](int i) { return 100 + (0.5 + i * 0.1) / 24; };
  // Neighbours that the main sleep of day 100 takes in beside the day's own blocks.
  put(T(99, 22), T(99, 23));
  // Latest first: the blocks kept are the earliest in time, not the first in the file.
  for (int i = 199; i >= 0; --i) put(start(i), start(i) + 0.02 / 24);
  put(T(101, 5), T(101, 6));
  const std::string path = dir.File("full.tim");
  std::ofstream(path, std::ios::binary) << bytes;
  TSleepClass s;
  s.LoadFromFile(path);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Error loading timeline:\r\n" + path, 0), 0u);
  // 200 blocks less the 128 kept leaves 72 dropped.
  EXPECT_NE(sink.Texts()[0].find("72 time block(s) past 128 in one day dropped"), std::string::npos) << sink.Texts()[0];
  EXPECT_NE(sink.Texts()[0].find("The file as it was is kept in " + path + ".damaged"), std::string::npos);
  EXPECT_EQ(Bytes(path + ".damaged"), bytes);
  ASSERT_EQ(s.BlockCount(100), 128);
  // The order of the blocks in the day is not taken for granted after loading, so the earliest and
  // latest starts are searched for.
  float first = 1e9f, last = 0;
  for (const TTimeBlock& b : s.Days[99]) {
    first = std::min(first, b.Start);
    last = std::max(last, b.Start);
  }
  EXPECT_EQ(first, float(start(0)));
  // Block 127 starts at 13:12. Keeping the first 128 of the file instead would have kept blocks
  // 199 down to 72.
  EXPECT_EQ(last, float(start(127)));
  EXPECT_EQ(s.BlockCount(99), 1);
  EXPECT_EQ(s.BlockCount(101), 1);
  // Nothing that sorts the day or joins it with its neighbours fails.
  EXPECT_NO_THROW(s.GetMainSleep(100));
  EXPECT_EQ(s.GetMainSleep(101).Start, float(T(101, 5)));
  EXPECT_NO_THROW(s.NormalizeDay(100));
  // The gaps between the blocks are almost 5 minutes, far over half a minute, and the day is at
  // its bound but not past it, so nothing is joined.
  EXPECT_EQ(s.BlockCount(100), 128);
  EXPECT_EQ(s.Days[99][0].Start, float(start(0)));
  EXPECT_EQ(sink.Texts().size(), 1u);
  // What was kept reads back whole.
  s.SaveToFile(path);
  sink.Clear();
  TSleepClass again;
  again.LoadFromFile(path);
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(again.BlockCount(100), 128);
}

TEST_F(TimelineTest, AFullDayJoinsItsClosestBlocksInsteadOfGrowing) {
  TSleepClass s;
  // 128 blocks of 3 minutes 6 minutes apart; blocks 11 and 12 only 1 minute apart.
  for (int i = 0; i < 128; ++i) {
    // Index 10 ends at 01:33 and index 11 starts at 01:34, where the other gaps are 3 minutes. The
    // last block ends at 13:13, hours before the one added at 22:00.
    const double from = T(100, 0, 30) + (i * 6 - (i > 10 ? 2 : 0)) / 1440.0;
    s.AddBlock(100, from, from + 3 / 1440.0);
  }
  // Taken before NormalizeDay, because the join moves the later blocks down by one index.
  const float joinedEnd = s.Days[99][11].End;
  // This is block 129; AddBlock takes it, and NormalizeDay brings the day back to its bound.
  s.AddBlock(100, T(100, 22), T(100, 22, 6));
  EXPECT_NO_THROW(s.NormalizeDay(100));
  ASSERT_EQ(s.BlockCount(100), 128);
  // The closest pair became one block that reaches to the end of its second half, so no learned
  // time is lost, and the new block at 22:00 keeps its own length.
  EXPECT_EQ(s.Days[99][10].End, joinedEnd);
  EXPECT_EQ(s.Days[99][127].Start, float(T(100, 22)));
  EXPECT_EQ(s.Days[99][127].End, float(T(100, 22, 6)));
  EXPECT_TRUE(sink.Texts().empty());
}

}  // namespace

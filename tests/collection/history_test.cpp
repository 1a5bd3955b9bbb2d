// The repetition history store: record layout, appending, chains, rewriting and deleting chains, text form.
#include <array>
#include <cmath>

#include "history_test_support.h"
#include "support/read_calls.h"

namespace {

// The element, interval and link are given bytes that all differ, so that a wrong byte order shows
// in the array. The array fixes the file format: 25 bytes, low byte first, with no padding between
// fields. The A-Factor is held in thousandths, so 3120 is 0x0C30 and is stored as 30 0C.
TEST(HistoryRecordCodec, LayoutAndRoundTrip) {
  THistoryRecord r;
  r.Element = 0x01020304;
  r.Repetitions = 5;
  r.Lapses = 2;
  r.Interval = 0xBEEF;
  r.Day = -2;
  r.Grade = -1;
  r.AFactor = 3120;
  r.Next = 0x0A0B0C0D;
  r.ForgettingIndex = 95;
  r.UFactor = 60000;
  r.Priority = -1;
  r.Hour = 153;
  std::array<std::uint8_t, kHistoryRecordSize> b{};
  EncodeHistoryRecord(r, b);
  const std::array<std::uint8_t, kHistoryRecordSize> expected{
      0x04, 0x03, 0x02, 0x01,  // element
      5,    2,                 // repetitions, lapses
      0xEF, 0xBE,              // interval
      0xFE, 0xFF,              // day -2
      0xFF,                    // grade -1
      0x30, 0x0C,              // A-Factor 3120
      0x0D, 0x0C, 0x0B, 0x0A,  // next
      95,                      // forgetting index
      0x60, 0xEA,              // U-Factor 60000
      0xFF, 0xFF, 0xFF, 0xFF,  // priority -1
      153};
  EXPECT_EQ(b, expected);
  // Decoding has to restore the signs as well: FE FF must read as day -2 and not as 65534.
  EXPECT_EQ(DecodeHistoryRecord(b), r);
  // The passes that only look at the element and the day read the same two fields.
  std::uint32_t element = 0;
  std::int16_t day = 0;
  DecodeHistoryElementAndDay(b, element, day);
  EXPECT_EQ(element, r.Element);
  EXPECT_EQ(day, r.Day);
}

// Three elements append in turn, so the records of one chain lie three apart in the file. Each
// call takes the link as the number of the element's newest record, stores it in the new record's
// Next, and replaces it with the number of the record just added.
TEST_F(HistoryTest, ChainsStaySeparateAcrossManyInterleavedAppends) {
  std::array<std::int32_t, 3> links{};
  for (int rep = 1; rep <= 120; ++rep)
    for (int k = 0; k < 3; ++k)
      AddHistoryRecord(db, 2 + k, rep, 0, rep, 100 + rep, 0, 4, 2.5, 10, 1.5, links[std::size_t(k)]);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(HistoryFile().size(), 360u);
  for (int k = 0; k < 3; ++k) {
    // Record numbers count from 1, which leaves 0 free to mean no record. The last round writes
    // records 358, 359 and 360, one for each element.
    EXPECT_EQ(links[std::size_t(k)], 358 + k);
    // The element record is made to agree with the newest chain record: repetition 120 on day 100
    // + 120 = 220. Reading then has no present state to add, and exactly the 120 stored records
    // come back.
    Memorize(2 + k, 120, 0, 220, links[std::size_t(k)], 120);
    TElementHistory h;
    ReadElementHistory(db, 2 + k, h);
    ASSERT_EQ(h.size(), 120u);
    for (int rep = 1; rep <= 120; ++rep) {
      EXPECT_EQ(h[std::size_t(rep - 1)].Repetitions, rep);
      EXPECT_EQ(h[std::size_t(rep - 1)].Element, std::uint32_t(2 + k));
    }
  }
  // Every graded record enters the day's subset.
  EXPECT_EQ(services.subsetAdds.size(), 360u);
}

TEST_F(HistoryTest, FieldsAreStoredAsTheRecordAsks) {
  std::int32_t link = 0;
  // The link goes in as 0, for no chain yet, and comes back as 1, which the second call stores as
  // Next. The A-Factor 3.1234 is kept in thousandths as 3123. A U-Factor of 75 would be 75000
  // there, more than two bytes hold, so it is stored as 60.
  AddHistoryRecord(db, 2, 1, 0, 0, db.Today(), 7, 5, 3.1234, 96, 75, link);
  auto file = HistoryFile();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].AFactor, 3123);
  EXPECT_EQ(file[0].ForgettingIndex, 0);  // above 95
  EXPECT_EQ(file[0].UFactor, 60000);      // capped at 60
  EXPECT_EQ(file[0].Priority, 7);
  EXPECT_NE(file[0].Hour, kNoHour);       // made today
  AddHistoryRecord(db, 2, 2, 0, 5, 40, 7, 4, 3.0, 0.4, 2, link);
  file = HistoryFile();
  EXPECT_EQ(file[1].ForgettingIndex, 0);  // below 1
  EXPECT_EQ(file[1].Hour, kNoHour);       // not today
  EXPECT_EQ(file[1].Next, 1u);
}

// An A-Factor of 70 would be 70000 in thousandths, and day 40000 is past the signed 16-bit end of
// 32767; cut to their fields, both would turn into other believable values. A refused record must
// leave the file and the caller's link unchanged. This differs from a U-Factor above 60, which is
// capped, and from a numeric forgetting index outside its range, which is stored as 0.
TEST_F(HistoryTest, ValuesThatDoNotFitAreRefusedNotWrapped) {
  struct Case {
    int day;
    double aFactor, uFactor, fi;
  } cases[] = {{40000, 2.5, 2, 10}, {-40000, 2.5, 2, 10}, {10, 70, 2, 10}, {10, -1, 2, 10}, {10, 2.5, -1, 10},
               {10, 2.5, 2, std::nan("")}};
  for (const auto& c : cases) {
    sink.Clear();
    std::int32_t link = 0;
    // The struct lists the U-Factor before the forgetting index, while the call takes them the
    // other way round. The NaN of the last case is the forgetting index; comparisons with NaN are
    // false, so a plain pair of limit tests would not catch it.
    AddHistoryRecord(db, 2, 1, 0, 0, c.day, 0, 4, c.aFactor, c.fi, c.uFactor, link);
    EXPECT_TRUE(SinkHas("Cannot access repetition history data")) << c.day << " " << c.aFactor;
    EXPECT_EQ(link, 0);
  }
  EXPECT_TRUE(HistoryFile().empty());
}

// A chain that lacks the element's last repetition gets it first, both records in one write.
TEST_F(HistoryTest, AFirstRecordOfAnElementWithRepetitionsBringsItsLastRepetitionFirst) {
  // Element 3 has had two repetitions, the last on day 30, but its link is 0. Without the extra
  // record the chain would begin at repetition 3 and the second one would be lost.
  Memorize(3, 2, 0, 30, 0, 20);
  std::int32_t link = 0;
  const long writes = WriteCalls();
  AddHistoryRecord(db, 3, 3, 0, 20, 50, 0, 4, 2.5, 10, 2, link);
  EXPECT_EQ(WriteCalls() - writes, 1);
  // Both records enter a subset, each on its own day: the one brought in on day 30, then the new
  // one on day 50.
  EXPECT_EQ(services.subsetAdds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{30, 3}, {50, 3}}));
  const auto file = HistoryFile();
  ASSERT_EQ(file.size(), 2u);
  // The grade and priority passed in belong to the third repetition, so the second must not borrow
  // them: it gets kGradeNone and -1.
  EXPECT_EQ(file[0].Grade, kGradeNone);
  EXPECT_EQ(file[0].Repetitions, 2);
  EXPECT_EQ(file[0].Day, 30);
  EXPECT_EQ(file[0].Interval, 10);  // 20 / U-Factor 2
  EXPECT_EQ(file[0].Priority, -1);
  EXPECT_EQ(file[1].Next, 1u);
  EXPECT_EQ(link, 2);
}

// A code counts whole ten-minute steps, and a time before the midnight shift still belongs to the
// day before, so it gets 24 hours more. With shift 3, 1:30 is hour 25.5 and gives 25.5 x 6 = 153,
// while 3:00 is no longer before the shift and gives 18. 23:59 is cut to 143, not rounded up to
// 144.
TEST_F(HistoryTest, HourCodes) {
  struct Case {
    int hour, minute, shift, code;
  } cases[] = {{1, 30, 3, 153}, {14, 10, 0, 85}, {0, 0, 0, 0}, {23, 59, 0, 143}, {3, 0, 3, 18}};
  for (const auto& c : cases) {
    clock.now = EncodeDate(2024, 3, 10) + EncodeTime(c.hour, c.minute, 0, 0);
    neighbours.midnightShift = c.shift;
    EXPECT_EQ(CurrentHourCode(), c.code) << c.hour << ":" << c.minute;
  }
  // The way back is a division by 6. An unknown hour reads as 0, just like midnight, so code that
  // must tell them apart has to look at the code itself.
  EXPECT_EQ(RepetitionHour(153), 25.5);
  EXPECT_EQ(RepetitionHour(kNoHour), 0);
}

// Both elements have link 0, so the one record returned is built from the element record alone.
// After a single repetition the first grade is also the last one and can be used; after four the
// last grade is not known, and kGradeFromRecord says so.
TEST_F(HistoryTest, ReadingAddsThePresentStateOfAMemorizedElement) {
  Memorize(2, 1, 0, 5, 0);
  ChangeElement(2, [](TElementInfo& e) { e.FirstGrade = 8; });
  TElementHistory h;
  ReadElementHistory(db, 2, h);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].Grade, 8);  // first repetition: the first grade
  EXPECT_EQ(h[0].Hour, kNoHour);
  Memorize(3, 4, 1, 9, 0);
  ReadElementHistory(db, 3, h);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].Grade, kGradeFromRecord);
  EXPECT_EQ(h[0].Priority, 30);
}

TEST_F(HistoryTest, ARepetitionRecordedTwiceOnConsecutiveDaysReadsAsOne) {
  // The chain is read newest first: the newer record stays and takes the grade the older one has.
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 3), Rec(2, 1, 0, 11, 0, -1, 1)});
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 2; });
  TElementHistory h;
  ReadElementHistory(db, 2, h);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].Day, 11);
  EXPECT_EQ(h[0].Grade, 3);
}

TEST_F(HistoryTest, ABrokenChainIsCutAndReported) {
  // The walk goes from record 2 to record 1, whose Next of 9 is past the two records of the file.
  // What was read up to there is kept and returned oldest first.
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4, 9), Rec(2, 2, 0, 20, 10, 4, 1)});
  // Repetition 3 on day 40 is newer than the chain and would otherwise be added as the present
  // state. After a cut chain it is left out.
  Memorize(2, 3, 0, 40, 2);
  TElementHistory h;
  ReadElementHistory(db, 2, h);
  EXPECT_EQ(sink.Last(), "Repetition history pointer beyond the file size\r\nElement #2\r\nPointer=9\r\nFile size=2");
  EXPECT_EQ(Shape(h), (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}}));  // no present-state record
  // A link beyond the file reads as no history.
  ChangeElement(2, [](TElementInfo& e) { e.Status = ElementStatus::Pending; e.RepHist = 50; });
  ReadElementHistory(db, 2, h);
  EXPECT_TRUE(h.empty());
}

// Writing starts at the head with the newest repetition and follows the old links, so two
// repetitions fill file records 3 and 2, and record 1 is left over. Since the head is reused, the
// element's link stays 3.
TEST_F(HistoryTest, SavingAShorterHistoryLeavesTheSurplusAsClearedData) {
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 4, 1), Rec(2, 3, 0, 40, 20, 4, 2)});
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 3; });
  TElementHistory h{Rec(2, 1, 0, 10, 0, 5), Rec(2, 2, 0, 20, 10, 5)};
  SaveElementHistory(db, h);
  const auto file = HistoryFile();
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[2].Repetitions, 2);  // newest at the old head
  EXPECT_EQ(file[2].Next, 2u);
  EXPECT_EQ(file[1].Repetitions, 1);
  EXPECT_EQ(file[1].Next, 0u);
  EXPECT_EQ(file[0].Element, 0u);     // surplus: data kept, element and next 0
  EXPECT_EQ(file[0].Repetitions, 1);
  EXPECT_EQ(file[0].Day, 10);
  EXPECT_EQ(Element(2).RepHist, 3);
}

TEST_F(HistoryTest, SavingALongerHistoryExtendsTheChainAtTheEnd) {
  // The old chain is the single record 2, too short for three repetitions. The newest goes there
  // and the other two need new records at the end of the file, which makes 4.
  WriteHistoryFile({Rec(5, 1, 0, 3, 0, 4), Rec(2, 2, 0, 20, 10, 4)});
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 2; });
  TElementHistory h{Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 4), Rec(2, 3, 0, 40, 20, 4)};
  SaveElementHistory(db, h);
  EXPECT_EQ(HistoryFile().size(), 4u);
  EXPECT_EQ(HistoryFile()[0], Rec(5, 1, 0, 3, 0, 4));  // another element's record untouched
  TElementHistory back;
  ReadElementHistory(db, 2, back);
  EXPECT_EQ(Shape(back), (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 40}}));
}

TEST_F(HistoryTest, SavingOverACircularOrDanglingChainLosesNothing) {
  // Old chain 1 -> 2 -> 1.
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4, 2), Rec(2, 2, 0, 20, 10, 4, 1)});
  // The ring offers two different records for three repetitions. Each may be used once, and then
  // the chain has to go on at the end of the file; a second round would overwrite the newest
  // repetition with the oldest.
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 1; });
  TElementHistory h{Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 4), Rec(2, 3, 0, 40, 20, 4)};
  SaveElementHistory(db, h);
  TElementHistory back;
  ReadElementHistory(db, 2, back);
  EXPECT_EQ(Shape(back), (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 40}}));
  // A link beyond the file: the chain starts at the end and the element record follows it.
  ChangeElement(3, [](TElementInfo& e) { e.RepHist = 99; });
  TElementHistory h3{Rec(3, 1, 0, 5, 0, 4)};
  SaveElementHistory(db, h3);
  // The file size in records is also the number of the last record, which is where the new chain
  // of one begins.
  EXPECT_EQ(Element(3).RepHist, std::int32_t(HistoryFile().size()));
  ReadElementHistory(db, 3, back);
  EXPECT_EQ(back.size(), 1u);
  // A long circular chain 1 -> 2 -> ... -> 40 -> 1 under a longer history.
  std::vector<THistoryRecord> ring;
  // The term i % 40 + 1 links each record to the following one and the 40th back to record 1.
  for (int i = 1; i <= 40; ++i) ring.push_back(Rec(4, i, 0, i, 0, 4, std::uint32_t(i % 40 + 1)));
  WriteHistoryFile(ring);
  ChangeElement(4, [](TElementInfo& e) { e.RepHist = 1; });
  TElementHistory h4;
  std::vector<std::pair<int, int>> want;
  for (int i = 1; i <= 45; ++i) {
    // Days 101 to 145 cannot be confused with the ring's 1 to 40, so an old record left in the
    // chain would show. The 40 old places and 5 new ones make the 45 records expected below.
    h4.push_back(Rec(4, i, 0, 100 + i, 0, 4));
    want.emplace_back(i, 100 + i);
  }
  SaveElementHistory(db, h4);
  ReadElementHistory(db, 4, back);
  EXPECT_EQ(Shape(back), want);
  EXPECT_EQ(HistoryFile().size(), 45u);
}

// The element number is taken from the records, so an empty history has none to be saved under.
// Number 0 has its own message, and kElements + 1 is the first number past the collection. Each
// refusal has to come before the file is touched.
TEST_F(HistoryTest, SavingRefusesEmptyUnnumberedAndUnknownElements) {
  TElementHistory empty;
  SaveElementHistory(db, empty);
  EXPECT_EQ(sink.Last(), "Cannot save empty element history");
  TElementHistory zero{Rec(0, 1, 0, 1, 0, 4)};
  SaveElementHistory(db, zero);
  EXPECT_EQ(sink.Last(), "ElementNo=0 in SaveElementHistory");
  TElementHistory beyond{Rec(kElements + 1, 1, 0, 1, 0, 4)};
  SaveElementHistory(db, beyond);
  EXPECT_EQ(sink.Last(), "Element #7 not found");
  EXPECT_TRUE(HistoryFile().empty());
}

// The link is both input and result. From 2 the walk clears records 2 and 1 and leaves 0. From 4
// it goes on to record 3, finds element 3 there, and stops with the link at that record.
TEST_F(HistoryTest, DeletingClearsTheChainAndStopsAtAnotherElementsRecord) {
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 4, 1), Rec(3, 1, 0, 5, 0, 4), Rec(2, 3, 0, 9, 0, 4, 3)});
  std::int32_t link = 2;
  DeleteElementHistory(db, 2, link);
  EXPECT_EQ(link, 0);
  const auto bytes = FileBytes(Info("RepetitionHist.dat"));
  // Deleting zeroes all the bytes of a record, unlike the surplus of a shorter save, which keeps
  // its data.
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 2 * kHistoryRecordSize, [](auto b) { return b == 0; }));
  EXPECT_TRUE(sink.shown.empty());
  link = 4;
  DeleteElementHistory(db, 2, link);
  EXPECT_EQ(link, 3);
  EXPECT_EQ(sink.Last(), "Wrong repetition history record found\r\n   Writing Element #2\r\n   Overwriting Element #3");
  EXPECT_EQ(HistoryFile()[2].Element, 3u);
}

TEST_F(HistoryTest, TextFormOfARecord) {
  // Day 1 is printed as 10.03.24, so day 0 is 09.03.24. The hour code 87 set below is 87 / 6 =
  // 14.5.
  THistoryRecord r = Rec(815, 3, 0, 1, 12, 4);
  r.Hour = 87;
  r.AFactor = 3120;
  r.UFactor = 2400;
  r.Priority = 92;
  EXPECT_EQ(HistoryRecordToText(db, r),
            "Rep=3 Date=10.03.24 Hour=14.5 Int=12 Grade=4 Laps=0 ElNo=815 AFactor=3.12 UFactor=2.4 FI=10 Priority=92");
  THistoryRecord back;
  ASSERT_TRUE(TextToHistoryRecord(db, HistoryRecordToText(db, r), back));
  // The text has no key for the link, so a record read from text is not part of a chain and its
  // Next is 0.
  EXPECT_EQ(back, [&] { auto x = r; x.Next = 0; return x; }());
  r.Grade = kGradeNone;
  r.Hour = kNoHour;
  // A priority of 0 is not written, and a missing key reads as -1, so this value does not survive
  // the round trip. The unknown hour is left out too, but comes back unchanged.
  r.Priority = 0;
  EXPECT_EQ(HistoryRecordToText(db, r), "Rep=3 Date=10.03.24 Int=12 Grade=? Laps=0 ElNo=815 AFactor=3.12 UFactor=2.4 FI=10");
  ASSERT_TRUE(TextToHistoryRecord(db, HistoryRecordToText(db, r), back));
  EXPECT_EQ(back.Grade, kGradeNone);
  EXPECT_EQ(back.Hour, kNoHour);
  EXPECT_EQ(back.Priority, -1);
}

TEST_F(HistoryTest, TextOutsideTheFieldsIsRefused) {
  // The limits are those of the stored fields: 300 is past one byte, 70000 past two, and an
  // A-Factor of 66 would be 66000 in thousandths. A forgetting index of 200 would fit its byte and
  // is refused all the same.
  for (const char* line : {"Rep=300 Date=10.03.24 Int=1", "Rep=1 Date=10.03.24 Int=70000", "Rep=1 AFactor=66",
                           "Rep=1 FI=200", "Rep=x Int=1"}) {
    sink.Clear();
    THistoryRecord r;
    EXPECT_FALSE(TextToHistoryRecord(db, line, r)) << line;
    EXPECT_EQ(sink.Last(), "Error converting text to repetition history record");
  }
}

// Lines are written in one order of keys; any other order reads the same, and a key given twice keeps its
// last value.
TEST_F(HistoryTest, KeysInAnyOrderReadTheSame) {
  THistoryRecord written, shuffled, twice;
  ASSERT_TRUE(TextToHistoryRecord(
      db, "Rep=3 Date=10.03.24 Hour=14.5 Int=12 Grade=4 Laps=1 ElNo=815 AFactor=3.12 UFactor=2.4 FI=10 Priority=92",
      written));
  ASSERT_TRUE(TextToHistoryRecord(
      db, "Priority=92 FI=10 UFactor=2.4 AFactor=3.12 ElNo=815 Laps=1 Grade=4 Int=12 Hour=14.5 Date=10.03.24 Rep=3",
      shuffled));
  EXPECT_EQ(shuffled, written);
  EXPECT_EQ(written.Priority, 92);
  // Rep and Int come twice with Grade between them: the later values win, and Grade keeps its 2,
  // so a repeated key does not start the record anew.
  ASSERT_TRUE(TextToHistoryRecord(db, "Rep=1 Int=4 Grade=2 Rep=5 Int=6", twice));
  EXPECT_EQ(twice.Repetitions, 5);
  EXPECT_EQ(twice.Interval, 6);
  EXPECT_EQ(twice.Grade, 2);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The block ends at a line that holds an end or start line anywhere in it, and only there.
TEST_F(HistoryTest, TheHistoryBlockEndsAtALineHoldingAnEndLine) {
  // A # alone, as in Tag=#7 or at the start of a line, ends nothing. The third line has the end
  // line in its middle and stops the reading. The result 2 is the count of lines passed, and so
  // also the index of the line that ended the block.
  const std::vector<std::string> lines{"Rep=1 Date=10.03.24 Int=2 Tag=#7", "# Rep=2 Date=11.03.24 Int=3",
                                       "note: End Element #2 follows", "Rep=3 Date=12.03.24 Int=4"};
  TElementHistory h;
  EXPECT_EQ(ReadHistoryText(db, lines, h), 2u);
  EXPECT_EQ(h.size(), 2u);
  for (const char* end : {"x End RepHist #2", "Begin Element #3", "End Element #2"}) {
    const std::vector<std::string> ended{"Rep=1 Date=10.03.24 Int=2", end, "Rep=3 Date=12.03.24 Int=4"};
    // The list still holds the records of the call before, so a size of 1 shows that each reading
    // starts from an empty list.
    EXPECT_EQ(ReadHistoryText(db, ended, h), 1u) << end;
    EXPECT_EQ(h.size(), 1u) << end;
  }
}

// The hour, U-Factor and forgetting index are read when they are numbers and otherwise left as they start;
// keys the form does not have are passed over.
TEST_F(HistoryTest, TextWithUnreadableOptionalValuesKeepsTheirDefaults) {
  THistoryRecord r;
  // Rep=x refuses a whole line, but Hour=x does not. Next is a field of the record and not a key
  // of the text, so Next=9 must leave the link at 0. With no Date given the day stays 0.
  ASSERT_TRUE(TextToHistoryRecord(db, "Rep=2 Hour=x Int=5 Grade=g Laps=1 ElNo=7 AFactor=2.5 UFactor=- FI=? Shade=3 Next=9", r));
  EXPECT_EQ(r.Repetitions, 2);
  EXPECT_EQ(r.Hour, kNoHour);
  EXPECT_EQ(r.Interval, 5);
  EXPECT_EQ(r.Grade, kGradeNone);
  EXPECT_EQ(r.Lapses, 1);
  EXPECT_EQ(r.Element, 7u);
  EXPECT_EQ(r.AFactor, 2500);
  EXPECT_EQ(r.UFactor, 0);
  EXPECT_EQ(r.ForgettingIndex, 0);
  EXPECT_EQ(r.Next, 0u);
  EXPECT_EQ(r.Priority, -1);
  EXPECT_EQ(HistoryRecordToText(db, r), "Rep=2 Date=09.03.24 Int=5 Grade=? Laps=1 ElNo=7 AFactor=2.5 UFactor=0 FI=0");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HistoryTest, HistoryBlockOfTheElementTextFormat) {
  Memorize(2, 2, 0, 1, 0, 10);
  std::vector<std::string> lines;
  WriteHistoryFile({Rec(2, 1, 0, -9, 0, 4)});
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 1; });
  ElementHistoryToText(db, 2, lines);
  ASSERT_EQ(lines.size(), 2u);  // the stored record and the present state
  lines.push_back("noise without keys");
  lines.push_back("End RepHist #2");
  lines.push_back("after");
  TElementHistory h;
  // The noise line gives no record but counts as read, so 3 lines are reported. Erasing them
  // leaves the end line in front, for the caller to deal with.
  lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(ReadHistoryText(db, lines, h)));
  EXPECT_EQ(Shape(h), (std::vector<std::pair<int, int>>{{1, -9}, {2, 1}}));
  EXPECT_EQ(lines, (std::vector<std::string>{"End RepHist #2", "after"}));
}

TEST_F(HistoryTest, RenumberingImportedHistories) {
  TElementHistory h{Rec(9, 1, 0, 1, 0, 4), Rec(9, 2, 0, 5, 4, 4)};
  // The number expected in the records comes first, then the new one. A record that holds neither
  // is reported and keeps its number, as the mixed history shows.
  CheckElementHistoryNumbers(db, h, 9, 4);
  EXPECT_EQ(h[0].Element, 4u);
  EXPECT_EQ(h[1].Element, 4u);
  TElementHistory mixed{Rec(9, 1, 0, 1, 0, 4), Rec(8, 2, 0, 5, 4, 4)};
  CheckElementHistoryNumbers(db, mixed, 9, 4);
  EXPECT_EQ(sink.Last(), "Wrong repetition history\r\nElement expected: 9\r\nElement found: 8\r\nRenumbering to: 4");
  EXPECT_EQ(mixed[1].Element, 8u);
  // The target number is checked before anything is changed, so the record still says 9 after the
  // message.
  for (std::int32_t bad : {0, -3, kElements + 1}) {
    TElementHistory out{Rec(9, 1, 0, 1, 0, 4)};
    CheckElementHistoryNumbers(db, out, 9, bad);
    EXPECT_EQ(sink.Last(), "Element #" + std::to_string(bad) + " not found");
    EXPECT_EQ(out[0].Element, 9u);
  }
}

}  // namespace

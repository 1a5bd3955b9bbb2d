// Players, play ranges, recordings, the video step, the extracter's fields and hit areas.
#include "element_window/media_logic.h"

#include <gtest/gtest.h>

#include "support/scripted_sink.h"

// The folder may come with or without its closing slash; the name gets exactly one either way.
TEST(MediaLogic, RecordingNamesUseTheWholeElementNumber) {
  EXPECT_EQ(UserRecordingFileName("/c/temp", 42), "/c/temp/42.wav");
  EXPECT_EQ(UserRecordingFileName("/c/temp/", 1234567), "/c/temp/1234567.wav");
  // The two numbers share their last five digits, so a name built from a shortened number would
  // let one element overwrite the recording of another.
  EXPECT_NE(UserRecordingFileName("/t", 12345), UserRecordingFileName("/t", 112345));
}

TEST(MediaLogic, RecorderLayoutByWidth) {
  // The first three fields are the input, the others the expected layout. The button width is the
  // panel width divided by the count in whole numbers: 100 / 3 gives 33. As the width shrinks from
  // 120 to 100 to 60, first the original button goes and then the cancel button, leaving two.
  struct Case { int w, h, panel, count, width, height, margin; bool original, cancel; };
  for (const Case& c : std::vector<Case>{{120, 50, 120, 4, 30, 26, 0, true, true},
                                         {100, 50, 100, 3, 33, 26, 0, false, true},
                                         {60, 50, 60, 2, 30, 26, 0, false, false},
                                         {40, 20, 40, 2, 20, 18, 0, false, false},
                                         {200, 30, 200, 4, 50, 26, 0, true, true}}) {
    const TRecorderLayout r = ArrangeRecorderLayout(c.w, c.h, c.panel);
    EXPECT_EQ(r.count, c.count) << c.w;
    EXPECT_EQ(r.width, c.width) << c.w;
    // The height stops growing at 26: control heights of 30 and 50 both give 26, while a height of
    // 20 gives 18.
    EXPECT_EQ(r.height, c.height) << c.w;
    EXPECT_EQ(r.margin, c.margin) << c.w;
    EXPECT_EQ(r.original, c.original) << c.w;
    EXPECT_EQ(r.cancel, c.cancel) << c.w;
  }
}

TEST(MediaLogic, PlayRangesAreCutToTheMediaLength) {
  // An end of 0 means the range is open. Both 0 to 0 and 0 to the full length count as the whole
  // medium, and store tells whether the corrected end has to be written back to the element.
  struct Case { std::int32_t start, end; std::int64_t length; bool whole; std::int32_t s, e; bool store; };
  for (const Case& c : std::vector<Case>{{0, 0, 5000, true, 0, 0, false},
                                         {0, 5000, 5000, true, 0, 0, false},
                                         {1000, 0, 5000, false, 1000, 0, false},
                                         {1000, 3000, 5000, false, 1000, 3000, false},
                                         {1000, 9000, 5000, false, 1000, 5000, true},
                                         {0, 90000, 60000, false, 0, 60000, true},
                                         {0, 45000, 60000, false, 0, 45000, false}}) {
    const TPlayRange r = ResolvePlayRange(c.start, c.end, c.length);
    EXPECT_EQ(r.whole, c.whole) << c.start << "-" << c.end;
    // For a whole medium the other fields are not compared, so the zeros in those rows are only
    // fillers.
    if (r.whole) continue;
    EXPECT_EQ(r.start, c.s);
    EXPECT_EQ(r.end, c.e);
    // Only a range that had to be cut is stored back: 1000 to 9000 in a medium of 5000 becomes
    // 1000 to 5000, whereas 1000 to 3000 is left as it was.
    EXPECT_EQ(r.storeBack, c.store);
  }
  // The slider covers the played range and not the whole medium, so its minimum is 900 here. The
  // span of 9000 gets ticks of 1000.
  const TSliderRange s = SliderRange(900, 0, 9900);
  EXPECT_EQ(s.minimum, 900);
  EXPECT_EQ(s.maximum, 9900);
  EXPECT_EQ(s.tick, 1000);
}

TEST(MediaLogic, ButtonsFollowThePlayerMode) {
  // No button is enabled when the second argument is false, even in a mode that would otherwise
  // offer some. The not-ready mode gives the same empty mask with true.
  EXPECT_EQ(ButtonBarEnabled(pmPlaying, false), 0u);
  EXPECT_EQ(ButtonBarEnabled(pmNotReady, true), 0u);
  // The result is a bit mask in which the button constant is the bit position, hence the shifts in
  // the checks.
  const std::uint32_t playing = ButtonBarEnabled(pmPlaying, true);
  EXPECT_TRUE(playing & (1u << pbPause));
  EXPECT_FALSE(playing & (1u << pbPlay));
  const std::uint32_t stopped = ButtonBarEnabled(pmStopped, true);
  EXPECT_TRUE(stopped & (1u << pbPlay));
  EXPECT_TRUE(stopped & (1u << pbRecord));
  EXPECT_FALSE(stopped & (1u << pbStop));
  EXPECT_FALSE(SliderPlayEnabled(pmPlaying));
  EXPECT_FALSE(SliderPlayEnabled(pmSeeking));
  EXPECT_TRUE(SliderPlayEnabled(pmPaused));
}

// The upper bound depends on the present step: with 10 the box accepts up to 50, with 80 it
// accepts up to 80, so a larger step already in use can be entered again. Surrounding spaces are
// ignored.
TEST(MediaLogic, VideoStepBox) {
  struct Case { int present; const char* text; int expected; };  // 0: refused
  for (const Case& c : std::vector<Case>{{10, "0", 0},    {10, "51", 0}, {10, "50", 50}, {10, "1", 1},
                                         {80, "80", 80},  {80, "81", 0}, {10, "x", 0},   {10, " 7 ", 7},
                                         {10, "-3", 0},   {10, "", 0}}) {
    const auto v = ParseVideoStep(c.text, VideoStepBound(c.present));
    // value_or(0) turns a refused text into the 0 that the table uses for a refusal.
    EXPECT_EQ(v.value_or(0), c.expected) << c.present << " '" << c.text << "'";
  }
}

TEST(MediaLogic, ExtracterFields) {
  ScriptedSink sink;
  // Start values unlike any of the inputs, so the first call must really write both variables.
  std::int32_t s = 7, e = 9;
  EXPECT_TRUE(ReadExtractPositions("1500", "45000", s, e));
  EXPECT_EQ(s, 1500);
  EXPECT_EQ(e, 45000);
  // A wrong start keeps its value and is reported; the end is still read.
  EXPECT_FALSE(ReadExtractPositions("abc", "100", s, e));
  EXPECT_EQ(sink.Last(), "Wrong starting position");
  EXPECT_EQ(s, 1500);
  EXPECT_EQ(e, 100);
  // The fields are handled one by one. The start is stored as 10 although the end fails, and the
  // end keeps the 100 from the call before.
  EXPECT_FALSE(ReadExtractPositions("10", "", s, e));
  EXPECT_EQ(sink.Last(), "Wrong ending position");
  EXPECT_EQ(s, 10);
  EXPECT_EQ(e, 100);
  // Any integer is a position, a negative one too; beyond 32 bits it is not.
  EXPECT_TRUE(ReadExtractPositions("-250", " -1 ", s, e));
  EXPECT_EQ(s, -250);
  EXPECT_EQ(e, -1);
  // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0, so it must be
  // refused before narrowing, and the end stays -1.
  EXPECT_FALSE(ReadExtractPositions("5", "4294967296", s, e));
  EXPECT_EQ(sink.Last(), "Wrong ending position");
  EXPECT_EQ(e, -1);
  // The position is in milliseconds and shown in seconds without trailing zeros: 12340 gives 12.34
  // and 5000 gives 5, while 7 keeps its leading zeros as 0.007.
  EXPECT_EQ(ExtractTimeText(12340), "Time: 12.34 sec.");
  EXPECT_EQ(ExtractTimeText(5000), "Time: 5 sec.");
  EXPECT_EQ(ExtractTimeText(7), "Time: 0.007 sec.");
}

// A hit is graded 4 and a miss 2. Fewer than three points enclose no area, so the point (5,5) is a
// miss although it lies on the line between the two corners.
TEST(MediaLogic, HitAreaGrade) {
  const std::vector<TPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  EXPECT_EQ(HitAreaGrade(square, 50, 50), 4);
  EXPECT_EQ(HitAreaGrade(square, 150, 50), 2);
  EXPECT_EQ(HitAreaGrade({}, 0, 0), 2);
  EXPECT_EQ(HitAreaGrade({{0, 0}, {10, 10}}, 5, 5), 2);
}

TEST(MediaLogic, AHitAreaIsTheFigureTheEditorDraws) {
  // Corners clicked crosswise: the editor outlines the whole square, so all of it is a hit.
  THitAreas h;
  // Joined in click order these corners form a bow tie, with (50,10) and (50,90) outside it. Those
  // two points count as hits only because the area is the hull of the corners.
  for (TPoint p : {TPoint{0, 0}, TPoint{100, 100}, TPoint{100, 0}, TPoint{0, 100}}) h.Click(p.x, p.y);
  EXPECT_EQ(h.Lines().size(), 4u);
  for (TPoint p : {TPoint{50, 10}, TPoint{50, 90}, TPoint{10, 50}, TPoint{90, 50}})
    EXPECT_EQ(HitAreaGrade(h.Points, p.x, p.y), 4) << p.x << "," << p.y;
  // A notched outline is tested by its hull as well.
  const std::vector<TPoint> u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  // The point (15,20) lies in the notch between x 10 and 20 but inside the hull, so it is a hit.
  // One unit below the hull's edge at y 30 it becomes a miss.
  EXPECT_EQ(HitAreaGrade(u, 15, 20), 4);
  EXPECT_EQ(HitAreaGrade(u, 15, 31), 2);
}

TEST(HitAreas, HitTestKeepsFivePointsAndIgnoresRepeats) {
  THitAreas h;
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(h.Click(i * 10, i));
  // A repeated point is refused and changes nothing, so it does not push out the oldest one
  // either.
  EXPECT_FALSE(h.Click(30, 3));
  EXPECT_EQ(h.Points.size(), 5u);
  // The sixth distinct point fits only by dropping the first, (10,1), which leaves (20,2) in
  // front.
  EXPECT_TRUE(h.Click(60, 6));
  ASSERT_EQ(h.Points.size(), 5u);
  EXPECT_EQ(h.Points.front(), (TPoint{20, 2}));
  EXPECT_EQ(h.Text(), "[(20,2)(30,3)(40,4)(50,5)(60,6)]");
}

TEST(HitAreas, HullOutlineDrawsEachEdgeOnce) {
  THitAreas h;
  h.Click(0, 0);
  EXPECT_TRUE(h.Lines().empty());
  h.Click(100, 0);
  // Two points give one line. Closing the outline as for a polygon would draw the same edge there
  // and back.
  EXPECT_EQ(h.Lines().size(), 1u);
  h.Click(50, 100);
  EXPECT_EQ(h.Lines().size(), 3u);
  h.Click(50, 30);  // inside: the outline stays the triangle
  const auto lines = h.Lines();
  EXPECT_EQ(lines.size(), 3u);
  // The inner point remains in the list and in the text below, but no line may start or end at it.
  for (const auto& [a, b] : lines) EXPECT_FALSE(a == (TPoint{50, 30}) || b == (TPoint{50, 30}));
  EXPECT_EQ(h.Text(), "[(0,0)(100,0)(50,100)(50,30)]");
}

TEST(HitAreas, DragMatchPairsAndCloneLimits) {
  THitAreas h;
  h.Mode = hmDragMatch;
  h.Click(1, 1);
  h.Click(10, 10);
  h.Click(20, 20);
  // In this mode clicks are taken in pairs as opposite corners. The third point waits for its
  // partner, so neither the rectangles nor the text show it yet.
  EXPECT_EQ(h.Rectangles().size(), 1u);
  EXPECT_TRUE(h.Lines().empty());
  EXPECT_EQ(h.Text(), "[(1,1,10,10)]");
  // Adds 17 distinct points to the 3 already there, which fills the table with 20 points or 10
  // rectangles.
  for (int i = 4; i <= 20; ++i) h.Click(i * 30, i);
  EXPECT_EQ(h.Points.size(), 20u);
  // Two points go at once: 20 - 2 + 1 = 19. Dropping only one would shift the pairing, joining the
  // end of one rectangle to the start of the next.
  h.Click(999, 999);  // the 21st drops the first rectangle
  EXPECT_EQ(h.Points.size(), 19u);
  EXPECT_EQ(h.Points.front(), (TPoint{20, 20}));

  // 20 points from the clipboard fill the table; more keep the first 20.
  THitAreas t;
  std::string text = "[";
  // The points (i, i*i) lie on a parabola, so each of them is a corner of the hull and none is
  // swallowed as an inner point.
  for (int i = 0; i < 25; ++i) text += "(" + std::to_string(i) + "," + std::to_string(i * i) + ")";
  text += "]";
  t.Clone(text);
  ASSERT_EQ(t.Points.size(), 20u);
  EXPECT_EQ(t.Points.back(), (TPoint{19, 361}));
  EXPECT_FALSE(t.Lines().empty());  // the hull of all 20 points, not only of five
}

TEST(MediaLogic, DragMatchDropsJudgedByKind) {
  // One picture: label 7 may go into either of its two rectangles; label 8 into its one.
  std::vector<TDragMatchPair> one{{7, {0, 0}, {10, 10}}, {7, {50, 50}, {40, 40}}, {8, {100, 0}, {120, 20}}};
  EXPECT_EQ(JudgeLabelDrop(1, one, 7, 45, 45), dmGoesOn);  // corners in either order
  // One drop marks both rectangles of label 7 as matched, since the label can only be in one of
  // them at a time.
  EXPECT_TRUE(one[0].Matched && one[1].Matched && !one[2].Matched);
  EXPECT_EQ(JudgeLabelDrop(1, one, 8, 5, 5), dmWrong);  // someone else's rectangle
  // The wrong drop just before did not undo label 7, so this one completes the set.
  EXPECT_EQ(JudgeLabelDrop(1, one, 8, 110, 10), dmAllMatched);
  // Moving a matched label out again unmatches it before the drop is judged.
  std::vector<TDragMatchPair> again{{7, {0, 0}, {10, 10}}, {8, {100, 0}, {120, 20}}};
  EXPECT_EQ(JudgeLabelDrop(1, again, 7, 5, 5), dmGoesOn);
  // The label was matched by the line above. The drop at (60,60) hits no rectangle, so the match
  // must be gone afterwards; otherwise the exercise could end with a label lying outside.
  EXPECT_EQ(JudgeLabelDrop(1, again, 7, 60, 60), dmWrong);
  EXPECT_FALSE(again[0].Matched);

  // Several pictures: each label has its own target only.
  std::vector<TDragMatchPair> order{{1, {0, 0}, {10, 10}}, {2, {20, 0}, {30, 10}}};
  EXPECT_EQ(JudgeLabelDrop(2, order, 2, 5, 5), dmWrong);
  EXPECT_EQ(JudgeLabelDrop(2, order, 1, 5, 5), dmGoesOn);
  EXPECT_EQ(JudgeLabelDrop(2, order, 2, 25, 5), dmAllMatched);
  // Both pairs are matched by now, yet with 0 as the first argument the result is dmGoesOn and not
  // dmAllMatched.
  EXPECT_EQ(JudgeLabelDrop(0, order, 1, 5, 5), dmGoesOn);  // no exercise runs
}

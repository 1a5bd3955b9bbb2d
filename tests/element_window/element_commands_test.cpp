// The element commands of the menus: memorize rules, Done, later today, the drill, forced and jumped
// repetitions, the branch commands, duplicate scheduling, delete guards, and the window-free rules
// of the clipboard, the Copy submenu, drawn lines and the title editor.
#include "collection/retention.h"
#include "element_window/command_rules.h"
#include "element_window_fixture.h"
#include "foundation/access_level.h"

namespace {

// Counts the deletions and keeps the branch commands that the core hands to the window, and
// performs none of them. An element "deleted" here therefore stays in the collection, and a test
// can go on using it. Calls not overridden here are still recorded by TRecordingView,
// windowActivations among them.
class TCommandView : public TRecordingView {
 public:
  // Sums the requested flashes instead of counting calls: one call with 6 and two calls with 3
  // both give 6.
  void FlashWindowTimes(int times) override { flashes += times; }
  void DeleteExtractedTexts() override { ++extractsDeleted; }
  void DeleteComponents() override { ++componentsDeleted; }
  void DeleteCurrentElement() override { ++elementsDeleted; }
  bool RunBranchCommand(std::int32_t branch, const std::string& verb) override {
    branches.push_back({branch, verb});
    return true;
  }
  int flashes = 0, extractsDeleted = 0, componentsDeleted = 0, elementsDeleted = 0;
  std::vector<std::pair<std::int32_t, std::string>> branches;
};

// Runs the core against TCommandView instead of the plain recording view, so the tests read their
// results from commands, from the sink's messages and from the stored records.
class ElementCommandsTest : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    // One core at a time: each links itself into the collection's neighbours.
    core.reset();
    // Assigning without the reset would construct this core while the old one still existed, since
    // the right-hand side is evaluated first.
    core = std::make_unique<TElWindCore>(db, commands);
  }
  // Leaves the new topic as the core's current element, so a test that needs another element
  // current must go to it afterwards. Rule 3 gives a first interval of 1 day, so the topic counts
  // as repeated today and falls due tomorrow.
  std::int32_t MemorizedTopic(std::int32_t parent = 1) {
    const std::int32_t t = AddElement(parent, ElementType::Topic);
    core->GoToElement(t);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a number.
    EXPECT_TRUE(core->MemorizeCurrentElement(3));
    return t;
  }
  // As a member of the derived class this is destroyed before the inherited core. TearDown resets
  // the core earlier, so the core does not outlive its view.
  TCommandView commands;
};

// p is the priority as a fraction, 0 being the top, and r a draw from 0 up to but not including 1.
// The two middle cases fit range ends that move linearly with p: at 0.5 the range is 5.5 to 25
// with its middle at 15.25, giving 15; at 0.25 it is 3.25 to 17.5 with its middle at 10.375,
// giving 10.
TEST(CommandRules, PriorityFirstIntervalSpansOneToTenAtTheTopAndTenToFortyAtTheBottom) {
  struct Case {
    double p, r;
    int days;
  } cases[] = {{0, 0, 1}, {0, 0.9999, 10}, {1, 0, 10}, {1, 0.9999, 40}, {0.5, 0.5, 15}, {0.25, 0.5, 10}};
  for (const Case& c : cases) EXPECT_EQ(PriorityFirstIntervalFor(c.p, c.r), c.days) << c.p << " " << c.r;
}

TEST_F(ElementCommandsTest, MemorizeRulesGiveTheirFirstIntervals) {
  struct Case {
    int rule;
    std::uint32_t random;
    int interval;
  } cases[] = {{3, 0, 1}, {4, 0, 4}, {9, 0, 4}, {0, 0, 7}};
  for (const Case& c : cases) {
    const std::int32_t topic = AddElement(1, ElementType::Topic);
    core->GoToElement(topic);
    // Rule 0 takes its interval from the user, so the 7 queued here is the 7 the record must show.
    if (c.rule == 0) sink.AnswerInterval(7);
    ASSERT_TRUE(core->MemorizeCurrentElement(c.rule)) << c.rule;
    EXPECT_EQ(Record(topic).Interval, c.interval) << c.rule;
  }
  // Rule 2 draws from the injected source within its priority's range.
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  SetPriority(topic, 0);
  // 0x80000000 is half of 2^32, which is the 0.5 passed to PriorityFirstIntervalFor below.
  random.values = {0x80000000u};
  random.i = 0;
  core->GoToElement(topic);
  // GetPriority works in percent while PriorityFirstIntervalFor takes a fraction. The value is
  // read back so that the expectation uses the priority the element really has.
  const double p = GetPriority(topic) / 100;
  ASSERT_TRUE(core->MemorizeCurrentElement(2));
  EXPECT_EQ(Record(topic).Interval, PriorityFirstIntervalFor(p, 0.5));
  EXPECT_LE(Record(topic).Interval, 10);
}

TEST_F(ElementCommandsTest, MemorizingAMemorizedElementAsksFirstAndCancelKeepsIt) {
  const std::int32_t topic = MemorizedTopic();
  // A copy by value, so what the command writes to the record later cannot change it.
  const TElementInfo before = Record(topic);
  sink.CancelInterval();
  EXPECT_FALSE(core->MemorizeCurrentElement(0));
  const TElementInfo after = Record(topic);
  EXPECT_EQ(after.Status, ElementStatus::Memorized);
  EXPECT_EQ(after.Repetitions, before.Repetitions);
  EXPECT_EQ(after.Interval, before.Interval);
  // Accepted, the element starts again with the new first interval.
  sink.AnswerInterval(12);
  EXPECT_TRUE(core->MemorizeCurrentElement(0));
  EXPECT_EQ(Record(topic).Interval, 12);
  EXPECT_EQ(Record(topic).Repetitions, 1);
}

// Each letter of a queued answer is one option: a capital is ticked, a small letter unticked, and
// an empty answer cancels the dialog. The counters in commands add up over the steps, so an
// unchanged count shows that a step did not ask for that deletion.
TEST_F(ElementCommandsTest, DoneByItsOptions) {
  // Both unticked on a childless element: an automatic repetition is recorded and the element deleted.
  const std::int32_t leaf = MemorizedTopic();
  sink.AnswerChecks("dr");
  core->MIDoneClick();
  EXPECT_NE(Record(leaf).RepHist, 0);
  // The view only counts the request, so the leaf still exists and remains current for the next
  // steps.
  EXPECT_EQ(commands.elementsDeleted, 1);
  // "R" erases the history instead; "D" deletes only the processed texts.
  sink.AnswerChecks("DR");
  core->MIDoneClick();
  EXPECT_EQ(Record(leaf).RepHist, 0);
  EXPECT_EQ(commands.extractsDeleted, 1);
  EXPECT_EQ(commands.elementsDeleted, 1);
  // An element with children loses its components and is dismissed.
  AddElement(leaf, ElementType::Topic);
  sink.AnswerChecks("dR");
  // Answers the confirmation that this path asks for before the components go.
  sink.Answer(mrYes);
  core->MIDoneClick();
  EXPECT_EQ(commands.componentsDeleted, 1);
  EXPECT_EQ(Record(leaf).Status, ElementStatus::Dismissed);
  // Cancel does nothing.
  sink.AnswerChecks("");
  core->MIDoneClick();
  EXPECT_EQ(commands.componentsDeleted, 1);
  // Read-only access asks nothing.
  SetAccessLevel(alReadOnly);
  // Forgets the prompts of the earlier steps, so that an empty list proves this call asked
  // nothing.
  sink.Clear();
  core->MIDoneClick();
  EXPECT_TRUE(sink.prompts.empty());
}

// The outcome depends on the last repetition first and on the status second: reviewed today is
// refused, pending is scheduled for today, and already outstanding is only moved in the queue.
TEST_F(ElementCommandsTest, LaterToday) {
  // Repeated today: only the information.
  const std::int32_t topic = MemorizedTopic();
  sink.Clear();
  core->MILaterTodayClick();
  EXPECT_EQ(sink.Last(), "Element has been reviewed already\r\nUse Ctrl+Shift+D instead (Add to Drill)");
  EXPECT_FALSE(db.OutstandingQueue->Contains(topic));
  // Whatever its status now: one dismissed after today's review is not scheduled again either (another
  // element stays memorized, so that the collection keeps its review dates).
  const std::int32_t kept = MemorizedTopic();
  // Memorizing kept made it the current element, so the core has to return to topic.
  core->GoToElement(topic);
  ASSERT_TRUE(db.DismissElement(topic));
  // Dismissing must leave the review date in place, since the refusal below rests on it and not on
  // the status.
  ASSERT_EQ(Record(topic).LastRepetition, db.Today());
  sink.Clear();
  core->MILaterTodayClick();
  EXPECT_EQ(sink.Last(), "Element has been reviewed already\r\nUse Ctrl+Shift+D instead (Add to Drill)");
  EXPECT_EQ(Record(topic).Status, ElementStatus::Dismissed);
  EXPECT_FALSE(db.OutstandingQueue->Contains(topic));
  EXPECT_EQ(Record(kept).Status, ElementStatus::Memorized);
  // A pending element is due today, placed where the user says in the outstanding queue.
  const std::int32_t a = MemorizedTopic(), b = AddElement(1, ElementType::Topic);
  // Rule 3 gave a an interval of 1 day, so it is due after this step, and b has an outstanding
  // element to be placed in front of.
  AdvanceDays(1);
  ASSERT_TRUE(db.OutstandingQueue->Contains(a));
  core->GoToElement(b);
  // Positions in the queue count from 1: typing "1" makes b the first, and typing the queue's
  // Count further down makes it the last.
  sink.AnswerInput("1");
  core->MILaterTodayClick();
  EXPECT_EQ(Record(b).Status, ElementStatus::Memorized);
  EXPECT_EQ(db.OutstandingQueue->IndexOf(b), 1);
  // Already outstanding: it moves in the queue and standard learning starts.
  core->GoToElement(b);
  // The start of learning shows as a window activation. Earlier steps may have caused some, so the
  // count is compared with this starting value.
  const int activations = commands.windowActivations;
  sink.AnswerInput(std::to_string(db.OutstandingQueue->Count()));
  core->MILaterTodayClick();
  EXPECT_EQ(db.OutstandingQueue->IndexOf(b), db.OutstandingQueue->Count());
  EXPECT_GT(commands.windowActivations, activations);
}

TEST_F(ElementCommandsTest, DrillMovesToTheEndAndFlashes) {
  const std::int32_t a = AddElement(1, ElementType::Item), b = AddElement(1, ElementType::Item);
  db.DrillQueue->Add(a, false);
  db.DrillQueue->Add(b, false);
  core->GoToElement(a);
  core->MIDrillClick();
  // With a and b queued in that order, a goes from place 1 to place 2. The count of 2 shows that
  // it was moved and not added a second time.
  EXPECT_EQ(db.DrillQueue->IndexOf(a), 2);
  EXPECT_EQ(db.DrillQueue->Count(), 2);
  EXPECT_EQ(commands.flashes, 6);
}

// The same command has three outcomes: a topic not repeated today gets a repetition, an element
// repeated today only gets a new interval, and an item not repeated today has to be answered
// first.
TEST_F(ElementCommandsTest, ForceAndJumpIntervals) {
  const std::int32_t topic = MemorizedTopic();
  AdvanceDays(2);
  // A topic not repeated today takes a forced repetition with the asked interval.
  sink.AnswerInterval(5);
  core->MIForceRepetitionClick();
  EXPECT_EQ(Record(topic).LastRepetition, db.Today());
  EXPECT_EQ(Record(topic).Interval, 5);
  // Repeated today: the interval jumps instead.
  sink.AnswerInterval(9);
  core->MIForceRepetitionClick();
  // The forced repetition above set LastRepetition to today, which is what sends this second call
  // down the jump path.
  EXPECT_EQ(Record(topic).Interval, 9);
  // A day beyond 16 bits is refused with a message and changes nothing.
  sink.Clear();
  // 16 bits end at 65535, so an interval of 70000 is too far whatever day today is.
  EXPECT_FALSE(core->JumpInterval(70000));
  EXPECT_EQ(Record(topic).Interval, 9);
  // rfind with position 0 finds a match only at the very start, so this compares the beginning of
  // the message and leaves the rest open.
  EXPECT_EQ(sink.Last().rfind("Cannot schedule beyond the last day", 0), 0u);
  // An item not repeated today starts a mid-interval repetition.
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  ASSERT_TRUE(core->MemorizeCurrentElement(3));
  AdvanceDays(1);
  core->ForceRepetition();
  EXPECT_EQ(core->LearningMode, lmMidInterval);
}

// The branch offered first is the element itself if it has children, otherwise its parent; the
// root is its own branch.
TEST_F(ElementCommandsTest, BranchCommandsClimbOneLevelPerNo) {
  const std::int32_t parent = AddElement(1, ElementType::Topic);
  const std::int32_t leaf = AddElement(parent, ElementType::Topic);
  EXPECT_EQ(core->BranchOf(leaf), parent);
  EXPECT_EQ(core->BranchOf(parent), parent);
  EXPECT_EQ(core->BranchOf(1), 1);
  core->GoToElement(leaf);
  // With leaf current the first question offers parent. No climbs to the root, and Yes there runs
  // the command on element 1.
  sink.Answer(mrNo);
  sink.Answer(mrYes);
  core->MILearnBranchClick();
  ASSERT_EQ(commands.branches.size(), 1u);
  EXPECT_EQ(commands.branches[0], (std::pair<std::int32_t, std::string>{1, "learn"}));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text.rfind("Do you want to learn this branch:\r\nBranch=", 0), 0u);
  // No at the root ends the command.
  sink.Clear();
  // The first No refuses parent and the second refuses the root. Nothing lies above it, so there
  // must be exactly two questions and no new entry in branches.
  sink.Answer(mrNo);
  sink.Answer(mrNo);
  core->MIPostponeClick();
  EXPECT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(commands.branches.size(), 1u);
}

TEST_F(ElementCommandsTest, BranchLearningStandInStartsAPassOverTheBranch) {
  const std::int32_t parent = AddElement(1, ElementType::Topic);
  const std::int32_t leaf = AddElement(parent, ElementType::Topic);
  core->GoToElement(leaf);
  ASSERT_TRUE(core->MemorizeCurrentElement(3));
  // The leaf's interval is 1 day, so it is due by now. Its parent was never memorized, which
  // leaves the leaf as the element the pass stops at.
  AdvanceDays(2);
  core->RunBranchStandIn(parent, "learn");
  EXPECT_EQ(core->LearningMode, lmSubset);
  EXPECT_EQ(core->ElementNo, leaf);
}

TEST_F(ElementCommandsTest, DuplicatesAreDueTomorrowOrPending) {
  const std::int32_t memorized = MemorizedTopic();
  const std::int32_t copy = AddElement(memorized, ElementType::Topic);
  // AddElement queues its element as pending, where the copy of a memorized element does not
  // belong.
  db.PendingQueue->Remove(copy);
  core->ScheduleDuplicate(memorized, copy);
  EXPECT_EQ(Record(copy).Status, ElementStatus::Memorized);
  // Only the sum of last repetition and interval is checked, as that is the due day; how it is
  // split between the two stays open.
  EXPECT_EQ(Record(copy).LastRepetition + Record(copy).Interval, db.Today() + 1);

  const std::int32_t pending = AddElement(1, ElementType::Topic);
  const std::int32_t second = AddElement(pending, ElementType::Topic);
  // Puts another element behind second in the pending queue. Without it second would already be
  // last, and the check could not show a move.
  AddElement(1, ElementType::Topic);
  core->ScheduleDuplicate(pending, second);
  EXPECT_EQ(db.PendingQueue->IndexOf(second), db.PendingQueue->Count());
}

TEST_F(ElementCommandsTest, DeleteGuards) {
  EXPECT_FALSE(core->CanDeleteElement(1));
  EXPECT_EQ(sink.Last(), "Cannot delete the root element");
  const std::int32_t e = AddElement(1, ElementType::Topic);
  EXPECT_TRUE(core->CanDeleteElement(e));
  // The same element was accepted just before, so the refusal can only come from the access level.
  SetAccessLevel(alLearnOnly);
  EXPECT_FALSE(core->CanDeleteElement(e));
  SetAccessLevel(alFullAccess);
}

TEST_F(ElementCommandsTest, RepetitionHistoryDeletionAsksAndIsGuarded) {
  const std::int32_t topic = MemorizedTopic();
  ASSERT_NE(Record(topic).RepHist, 0);
  SetAccessLevel(alReadOnly);
  core->MIResetRepHistClick();
  EXPECT_NE(Record(topic).RepHist, 0);
  SetAccessLevel(alFullAccess);
  sink.Answer(mrNo);
  core->MIResetRepHistClick();
  EXPECT_NE(Record(topic).RepHist, 0);
  sink.Answer(mrYes);
  core->MIResetRepHistClick();
  EXPECT_EQ(Record(topic).RepHist, 0);
}

// The cases fix the precedence when the clipboard holds several formats: a wave wins over text,
// text wins over a bitmap, and an element's text wins over a bitmap too. The element text must
// contain a ParentTitle line; noParent differs from element only in lacking it and is pasted as
// plain text.
TEST(CommandRules, PasteRecognition) {
  const std::string element = "Begin ElementInfo #1\r\nParentTitle=Root\r\nEnd Element #1\r\n";
  const std::string noParent = "Begin ElementInfo #1\r\nEnd Element #1\r\n";
  const std::string video = "See {KorvantisYouTube:abc123,0:10,0:20} now";
  struct Case {
    bool bitmap, text, wave;
    std::string clip;
    TPasteKind kind;
  } cases[] = {
      {false, false, false, "", TPasteKind::Nothing},    {false, true, false, "plain", TPasteKind::Text},
      {true, false, false, "", TPasteKind::Bitmap},      {true, true, false, "plain", TPasteKind::Text},
      {false, true, true, "plain", TPasteKind::Wave},    {false, true, false, element, TPasteKind::Element},
      {false, true, false, noParent, TPasteKind::Text},  {false, true, false, video, TPasteKind::Video},
      {true, true, false, element, TPasteKind::Element},
  };
  for (const Case& c : cases) EXPECT_EQ(RecognizePaste(c.bitmap, c.text, c.wave, c.clip), c.kind) << c.clip;
  EXPECT_EQ(VideoMarkupOf(video), "{KorvantisYouTube:abc123,0:10,0:20}");
  EXPECT_EQ(TextsMarkerLine(42), std::string(25, '=') + "ElNo=42" + std::string(25, '=') + "\r\n");
}

// With all four flags set QA is chosen. Clearing the second leaves Component, clearing the first
// as well leaves Text, then ElementText, and with no flag set there is no target.
TEST(CommandRules, CtrlCGoesToTheFirstEnabledCopyItem) {
  struct Case {
    TCopyMenuState s;
    TCopyItem item;
  } cases[] = {
      {{true, true, true, true}, TCopyItem::QA},          {{true, false, true, true}, TCopyItem::Component},
      {{false, false, true, true}, TCopyItem::Text},      {{false, false, false, true}, TCopyItem::ElementText},
      {{false, false, false, false}, TCopyItem::None},
  };
  for (const Case& c : cases) EXPECT_EQ(CtrlCTarget(c.s), c.item);
}

// The order of the end points does not matter. Y grows downwards, so (10,10) to (50,60) falls from
// left to right and is a down line in either direction, while (10,60) to (50,10) rises and is an
// up line.
TEST(CommandRules, DrawnLineDirection) {
  struct Case {
    int x1, y1, x2, y2;
    std::uint8_t type;
  } cases[] = {{10, 10, 50, 60, ctDownLine}, {50, 60, 10, 10, ctDownLine}, {10, 60, 50, 10, ctUpLine},
               {50, 10, 10, 60, ctUpLine}};
  for (const Case& c : cases) EXPECT_EQ(DrawnLineType(c.x1, c.y1, c.x2, c.y2), c.type);
  const TRectCorners r = NormalizeRect(50, 10, 10, 60);
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Top, 10);
  // Plain differences without an added 1: 50 - 10 is 40, and the height is 60 - 10 = 50.
  EXPECT_EQ(r.Width(), 40);
  EXPECT_EQ(r.Height(), 50);
}

// The ends are trimmed and an inner line break becomes "..", followed by a space. This happens
// before the cut: 178 letters, a break and "more" make 185 characters, and the first 180 end in
// "..". For words, character 180 is a space, so trimming leaves 179.
TEST(CommandRules, TitleEditorTexts) {
  EXPECT_EQ(TitleEditorText("  First\r\nSecond \n"), "First.. Second");
  // A long title keeps its first 180 characters (whole characters, not bytes), trimmed; nothing is added.
  std::string words, accented;
  for (int i = 0; i < 50; ++i) words += "word ";
  // Each character here takes two bytes, so the 180 that are kept fill 360 bytes.
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
  const struct {
    std::string memo, saved;
  } longTitles[] = {
      {std::string(300, 'x'), std::string(180, 'x')},
      {accented, accented.substr(0, 360)},
      {words, words.substr(0, 179)},
      {std::string(178, 'x') + "\nmore", std::string(178, 'x') + ".."},
  };
  for (const auto& c : longTitles) EXPECT_EQ(TitleEditorText(c.memo), c.saved) << c.memo;
  EXPECT_TRUE(TitleShownLive("A title"));
  EXPECT_FALSE(TitleShownLive("A\ntitle"));
  EXPECT_FALSE(TitleShownLive(""));
  EXPECT_EQ(DuplicateTitle("Cats"), "Duplicate: Cats");
  // The prefix is not added twice, so a duplicate of a duplicate keeps its title.
  EXPECT_EQ(DuplicateTitle("Duplicate: Cats"), "Duplicate: Cats");
}

}  // namespace

// Operations on the selected branch of the contents window: advancing the reviews of its elements.
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <QTreeView>

#include "collection/database.h"
#include "collection/records.h"
#include "foundation/access_level.h"
#include "foundation/queue.h"
#include "navigation/contents_fixture.h"
#include "platform/paths.h"

namespace {

// Runs the contents window's advance commands on a selected branch and reads the element records
// back. Each test builds a tree, gives elements a known memorized state, reloads and selects the
// branch, then fires the menu action by object name. Answers to the range prompt must be queued in
// the sink before the action is triggered.
class ContentsBranchTest : public ContentsTest {
 protected:
  // Memorized ten days ago with the given interval, scheduled as a commit would.
  void Memorize(std::int32_t e, int interval) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.Status = ElementStatus::Memorized;
    r.Repetitions = 1;
    r.LastRepetition = std::int16_t(db.Today() - 10);
    r.Interval = std::uint16_t(interval);
    // Capped so the product fits the 16-bit field: an interval of 100 would give 100000 and is
    // stored as 60000.
    r.UFactor = std::uint16_t(std::min(interval * 1000, 60000));
    db.WriteElementInfo(e, r);
    // Leaves the pending queue before it is scheduled, so that the element is not both pending and
    // due for review.
    db.PendingQueue->Remove(e);
    db.ScheduleElement(e, r.LastRepetition + interval);
  }
  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }
  void Trigger(const char* name) {
    QAction* a = Window().findChild<QAction*>(name);
    ASSERT_TRUE(a) << name;
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
  }
};

TEST_F(ContentsBranchTest, AdvanceItemsBringsForwardOnlyTheItemsOfTheSelectedBranch) {
  for (int i = 0; i < 20; ++i) Add(1, "Filler " + std::to_string(i));
  const std::int32_t branch = Add(1, "Chemistry");
  const std::int32_t item = Add(branch, "Symbol of gold?", ElementType::Item);
  const std::int32_t topic = Add(branch, "Noble gases");
  const std::int32_t outside = Add(1, "Symbol of iron?", ElementType::Item);
  for (std::int32_t e : {item, topic, outside}) Memorize(e, 100);
  Window().ReloadTree();
  Window().MakeVisible(branch, true);
  sink.AnswerInput("30");
  Trigger("MIAdvanceItems");

  const std::int32_t today = db.Today();
  const TElementInfo advanced = Record(item);
  // Reviewed ten days ago with interval 100, the item was due at today + 90; the range of 30 must
  // pull that to between today + 1 and today + 31.
  EXPECT_LE(advanced.LastRepetition + advanced.Interval, today + 31);
  EXPECT_GE(advanced.LastRepetition + advanced.Interval, today + 1);
  EXPECT_EQ(Record(topic).Interval, 100) << "items only";
  EXPECT_EQ(Record(outside).Interval, 100) << "outside the branch";
  // rfind from position 0 tests the prefix only, so text after the count may vary.
  EXPECT_EQ(sink.Last().rfind("Elements advanced: 1\r\n", 0), 0u) << sink.Last();
  // The branch, its root first, is the set the advancement read.
  TQueue set(JoinPath(db.SubsetsFolder(), "\\advance.sub"), false);
  // Branch, item and topic: the topic belongs to the set even though its interval stays 100.
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.Get(1), branch);
}

TEST_F(ContentsBranchTest, CancellingTheRangeOrLackingFullAccessChangesNothing) {
  const std::int32_t branch = Add(1, "Chemistry");
  const std::int32_t item = Add(branch, "Symbol of gold?", ElementType::Item);
  Memorize(item, 100);
  Window().ReloadTree();
  Window().MakeVisible(branch, true);
  sink.CancelInput();
  Trigger("MIAdvanceAll");
  EXPECT_EQ(Record(item).Interval, 100);

  SetAccessLevel(alLearnOnly);
  Window().UpdateAccess();
  QAction* branchMenu = Window().findChild<QMenu*>("MIBranch")->menuAction();
  EXPECT_FALSE(branchMenu->isEnabled());
  // Called directly, past the disabled menu, to show that the method itself changes nothing at
  // this level.
  Window().AdvanceBranch(3);
  EXPECT_EQ(Record(item).Interval, 100);
  SetAccessLevel(alFullAccess);
}

}  // namespace

// Sort keys of element sets, and the once-a-day automatic postponing and sorting after an opening.
#include "collection/organising.h"
#include "learning_queues_fixture.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

class SortKeysTest : public LearningTest {
protected:
  // The scheduling tool's sort sets the day of the last sort, as the real one does.
  struct TOrganising : TStandInOrganising {
    explicit TOrganising(TDatabase& d) : db(d) {}
    void AutoSortRepetitions(bool a, double t, double z) override {
      TStandInOrganising::AutoSortRepetitions(a, t, z);
      db.LastAutoSort = std::uint16_t(db.Today());
    }
    TDatabase& db;
  } organising{db};

  void SetUp() override {
    LearningTest::SetUp();
    SetOrganisingNeighbours(&organising);
  }
  void TearDown() override {
    SetOrganisingNeighbours(nullptr);
    LearningTest::TearDown();
  }
  std::vector<std::int32_t> Keys(const std::vector<std::int32_t>& elements, std::uint8_t criterion) {
    TQueue q, keys;
    for (std::int32_t e : elements) q.Add(e, true);
    db.GetSortKeys(q, keys, criterion);
    return Contents(keys);
  }
  // Elements 2..count memorized, due on day 5 (overdue on day 10); the last learning day 4.
  void BuildOverdue(int count) {
    Build(count);
    for (int e = 2; e <= count; ++e) MakeMemorized(e, ElementType::Item, 1, 4);
    db.Header.LastDay = 4;
    SetToday(10);
    db.KnoFileDate = clock.now - 1;
    db.LoadOrCollectOutstanding(true);
  }
};

TEST_F(SortKeysTest, KeysFollowTheCriterionLargestFirst) {
  Build(5);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 3, 7, 4);
  TElementInfo r = Record(2);
  r.Ordinal = 2500000.5;  // beyond the cap
  r.Lapses = 2;
  r.Postpones = 9;
  r.AFactor = 3500;
  r.UFactor = 2200;
  r.ForgettingIndex = 0;
  db.WriteElementInfo(2, r);
  r = Record(3);
  r.Ordinal = 12.34;
  r.ForgettingIndex = 7;
  db.WriteElementInfo(3, r);
  db.Header.DefaultForgettingIndex = 10;
  db.PriorityQueue->Remove(4);  // element 4 lacks a priority
  PriorityQueueChanged();

  struct Case {
    std::uint8_t criterion;
    std::vector<std::int32_t> keys;  // of elements 2, 3
  };
  const std::vector<Case> cases = {
      {0, {0, 0}},          {1, {100000000, 1234}}, {2, {7, 0}},   {3, {4, 0}},   {4, {2, 0}},
      {5, {3, 0}},          {6, {10, 0}},            {10, {10, 7}}, {11, {9, 0}},  {13, {1, 4}},  {15, {3500, 3000}},
      {16, {2200, 0}},      {17, {0, 0}},            {255, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys({2, 3}, c.criterion), c.keys) << "criterion " << int(c.criterion);

  // Priority: the missing element first, then queue order.
  const auto priority = Keys({2, 3, 4}, 9);
  EXPECT_EQ(priority[2], 200000);
  EXPECT_GT(priority[0], priority[1]);
  EXPECT_GT(priority[2], priority[0]);
  // Tree ordinal: the order of the tree, first the largest.
  const auto tree = Keys({2, 3, 4}, 14);
  EXPECT_GT(tree[0], tree[1]);
  EXPECT_GT(tree[1], tree[2]);
}

// A large set takes its records and title places in bulk: every key equals the one an element alone
// gets, for every criterion, titles included (in name order, a title used twice and elements without one).
TEST_F(SortKeysTest, ALargeSetGetsTheKeysEachElementGetsAlone) {
  constexpr int kCount = 4200;
  // Folders of about fifty under the root, so that the tree ordinals stay quick to find one by one.
  std::vector<std::int32_t> parents(kCount + 1, 1);
  parents[0] = parents[1] = 0;
  for (int e = 101; e <= kCount; ++e) parents[std::size_t(e)] = 2 + e % 80;
  Build(kCount, {}, parents);
  SetToday(400);
  TStandaloneCollectionLink link;
  link.basePath = db.BasePath;
  SetRegistryCollection(&link);
  db.TextRegistry = std::make_shared<TTextRegistry>();
  std::vector<std::int32_t> set;
  for (std::int32_t e = kCount; e >= 2; --e) {
    TElementInfo r = Record(e);
    if (e % 3 == 0) MakeMemorized(e, ElementType::Item, 300 + e % 50, 1 + e % 90, 1 + e % 7), r = Record(e);
    r.Ordinal = e * 0.25;
    r.Lapses = std::uint8_t(e % 5);
    r.Postpones = std::uint16_t(e % 11);
    r.AFactor = std::uint16_t(1200 + e % 3000);
    r.ForgettingIndex = std::uint8_t(e % 4 == 0 ? 0 : 3 + e % 17);
    if (e % 7 != 0) r.TitlePtr = db.TextRegistry->AddText("Title " + std::to_string((e * 7919) % 1999));
    db.WriteElementInfo(e, r);
    set.push_back(e);
  }
  TQueue elements;
  for (std::int32_t e : set) elements.Add(e, true);
  for (std::uint8_t criterion = 0; criterion <= 17; ++criterion) {
    TQueue keys;
    db.GetSortKeys(elements, keys, criterion);
    ASSERT_EQ(keys.Count(), elements.Count());
    for (std::int32_t p = 1; p <= elements.Count(); ++p) {
      const std::int32_t e = elements.Get(p);
      const std::int32_t alone = criterion == 0 || criterion > 16 ? 0 : db.SortKey(e, Record(e), criterion);
      ASSERT_EQ(keys.Get(p), alone) << "criterion " << int(criterion) << ", element " << e;
    }
  }
  db.TextRegistry.reset();
  SetRegistryCollection(nullptr);
}

TEST_F(SortKeysTest, OpeningTwiceOnOneDayPostponesAndSortsOnce) {
  BuildOverdue(15);
  ASSERT_EQ(db.OutstandingQueue->Count(), 14);
  db.AutoPostponeAndSort(false);
  ASSERT_EQ(organising.postponed.size(), 1u);
  EXPECT_EQ(organising.postponed[0].size(), 14u);
  EXPECT_EQ(organising.autoSorts, 1);
  EXPECT_EQ(db.LastAutoPostpone, 10);
  EXPECT_EQ(db.Settings->ReadInteger("Learning", "Last Auto-postpone", 0), 10);

  db.AutoPostponeAndSort(false);
  EXPECT_EQ(organising.postponed.size(), 1u);
  EXPECT_EQ(organising.autoSorts, 1);
  EXPECT_TRUE(sink.Texts().empty());

  // Switched off: neither runs on the next day.
  CollectionSettings.AutoSort = CollectionSettings.AutoPostpone = false;
  SetToday(11);
  db.AutoPostponeAndSort(false);
  EXPECT_EQ(organising.postponed.size(), 1u);
  EXPECT_EQ(organising.autoSorts, 1);
}

TEST_F(SortKeysTest, FewOutstandingPostponeNothingButTheDayIsDone) {
  BuildOverdue(11);  // 10 outstanding
  db.AutoPostpone(false);
  EXPECT_TRUE(organising.postponed.empty());
  EXPECT_EQ(db.LastAutoPostpone, 10);
}

TEST_F(SortKeysTest, LongAbsenceTurnsAutoPostponeOffUnlessAskedFromTheMenu) {
  BuildOverdue(15);
  db.KnoFileDate = clock.now - 11;
  db.AutoPostpone(false);
  EXPECT_TRUE(organising.postponed.empty());
  EXPECT_FALSE(CollectionSettings.AutoPostpone);
  EXPECT_FALSE(db.Settings->ReadBool("Learning", "Auto-postpone", true));
  EXPECT_EQ(sink.Last(), "You last used this collection 11 days ago\r\nYour last completed learning day was " +
                            std::to_string(10 - db.Header.LastDay) +
                            " days ago\r\nAuto-postpone has been turned off to protect your data");
  EXPECT_EQ(db.LastAutoPostpone, 0);

  CollectionSettings.AutoPostpone = true;
  db.AutoPostpone(true);
  ASSERT_EQ(organising.postponed.size(), 1u);
  EXPECT_EQ(organising.postponed[0].size(), 14u);
}

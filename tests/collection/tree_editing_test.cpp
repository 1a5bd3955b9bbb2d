// Editing the knowledge tree on a real collection: counts after adds, moves and deletions, refusals,
// drop targets, delete successors, folders, transplants.
#include <functional>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/priority_queue.h"
#include "collection/organise_fixture.h"
#include "support/read_calls.h"
#include "support/recording_system_ui.h"

TEST_F(OrganiseTest, AddingLinksFirstChildrenAndCountsAncestors) {
  const std::int32_t a = Add(1, ElementType::Topic);
  const std::int32_t b = Add(a, ElementType::Topic);
  const std::int32_t c = Add(b);  // the first child of a leaf
  EXPECT_EQ(Node(b).FirstChild, c);
  EXPECT_EQ(Node(b).LastChild, c);
  EXPECT_EQ(Node(b).Children, 1);
  EXPECT_EQ(Node(a).Descendants, 2);
  EXPECT_EQ(Node(1).Descendants, 3);
  const std::int32_t d = db.AddElement(0, c, ElementType::Item, 1);  // before the first child
  EXPECT_EQ(Node(b).FirstChild, d);
  EXPECT_EQ(Children(b), (std::vector<std::int32_t>{d, c}));
  ExpectTreeConsistent();
}

// An element added with its priority (an import) stands where setting that priority afterwards puts it,
// in and out of a batch, as the queue grows (the halves round differently with its length).
TEST_F(OrganiseTest, APriorityGivenWhenAddingPlacesTheElementWhereSettingItWould) {
  AddMany(1, 6);
  const auto entries = [&] {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= db.PriorityQueue->Count(); ++i) v.push_back(db.PriorityQueue->Get(i));
    return v;
  };
  for (const bool batch : {false, true}) {
    BatchOperationActive = batch;
    for (const double p : {0.0, 12.5, 37.5, 50.0, 62.5, 87.5, 99.9, 100.0, 150.0, -5.0}) {
      SCOPED_TRACE(std::to_string(batch) + " " + std::to_string(p));
      const std::int32_t count = db.PriorityQueue->Count();
      const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2, p);
      const std::vector<std::int32_t> placed = entries();
      ASSERT_EQ(placed.size(), std::size_t(count + 1));
      EXPECT_EQ(std::count(placed.begin(), placed.end(), e), 1);
      SetPriority(e, p);
      EXPECT_EQ(entries(), placed);
    }
  }
  BatchOperationActive = false;
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

TEST_F(OrganiseTest, MovesKeepListsAndCounts) {
  // 1 +- a (x1..x3)  +- b +- c (branch of 10)
  const std::int32_t a = Add(1, ElementType::Topic), b = Add(1, ElementType::Topic);
  const auto x = AddMany(a, 3);
  const std::int32_t c = Add(b, ElementType::Topic);
  AddMany(AddMany(c, 3)[0], 6);  // c holds 9 descendants: a branch of 10

  // No change needed: before its own next sibling, or last child where it already is.
  EXPECT_FALSE(db.MoveElement(x[0], x[1], 1));
  EXPECT_FALSE(db.MoveElement(x[2], a, 2));
  // The last child before the first sibling: counts unchanged, the former previous sibling is last.
  EXPECT_TRUE(db.MoveElement(x[2], x[0], 1));
  EXPECT_EQ(Children(a), (std::vector<std::int32_t>{x[2], x[0], x[1]}));
  EXPECT_EQ(Node(a).LastChild, x[1]);
  EXPECT_EQ(Node(a).Children, 3);
  EXPECT_EQ(Node(a).Descendants, 3);
  ExpectTreeConsistent();

  // A branch of 10 to another parent.
  EXPECT_TRUE(db.MoveElement(c, a, 2));
  EXPECT_EQ(Node(a).Descendants, 13);
  EXPECT_EQ(Node(b).Descendants, 0);
  EXPECT_EQ(Node(b).FirstChild, 0);
  EXPECT_EQ(Node(1).Descendants, db.Header.Total - 1);
  ExpectTreeConsistent();
  // Before a node of another parent, and back as the first child of its old parent's sibling.
  EXPECT_TRUE(db.MoveElement(x[0], b, 1));
  EXPECT_EQ(Children(1), (std::vector<std::int32_t>{a, x[0], b}));
  EXPECT_TRUE(db.MoveElement(c, x[0], 1));
  EXPECT_TRUE(db.MoveElement(x[1], x[2], 1));
  EXPECT_EQ(Children(a), (std::vector<std::int32_t>{x[1], x[2]}));
  ExpectTreeConsistent();
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST_F(OrganiseTest, RefusedMovesChangeNothing) {
  const std::int32_t a = Add(1, ElementType::Topic);
  const std::int32_t b = Add(a);
  const auto before = FileBytes(dir.File("Org/info/contents.dat"));
  EXPECT_FALSE(db.MoveElement(1, a, 2));  // the root
  EXPECT_FALSE(db.MoveElement(a, b, 2));  // into its own branch
  EXPECT_FALSE(db.MoveElement(a, a, 1));  // onto itself
  EXPECT_FALSE(db.MoveElement(b, 1, 1));  // beside the root
  EXPECT_FALSE(db.MoveElement(0, a, 2));
  EXPECT_EQ(FileBytes(dir.File("Org/info/contents.dat")), before);
  const auto infos = sink.Texts(TMsgDlgKind::Information);
  ASSERT_EQ(infos.size(), 4u);
  EXPECT_EQ(infos[0].rfind("Cannot move an element to its own descendant:\r\n", 0), 0u);
  EXPECT_EQ(infos[1].rfind("Cannot move an element to its own descendant:\r\n", 0), 0u);
  EXPECT_EQ(infos[2].rfind("Cannot move element onto itself\r\n", 0), 0u);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), (std::vector<std::string>{"Cannot move Element #0"}));
}

TEST_F(OrganiseTest, DropTargetsAndDeleteSuccessors) {
  const std::int32_t a = Add(1, ElementType::Topic);
  const auto x = AddMany(a, 3);
  const std::int32_t only = Add(x[0]);
  const struct {
    std::int32_t target;
    std::uint8_t mode, wantMode;
    std::int32_t wantTarget;
  } drops[] = {{x[0], 3, 1, x[1]}, {x[2], 3, 2, a}, {1, 3, 2, 1}, {x[2], 2, 2, x[2]}, {x[1], 1, 1, x[1]}};
  for (const auto& d : drops) {
    std::int32_t t = d.target;
    std::uint8_t m = d.mode;
    db.FindDropTarget(t, m);
    EXPECT_EQ(t, d.wantTarget) << d.target;
    EXPECT_EQ(m, d.wantMode) << d.target;
  }
  std::int32_t parent = 0;
  bool onlyChild = false;
  EXPECT_EQ(db.GetDeleteSuccessor(only, parent, onlyChild), x[0]);
  EXPECT_TRUE(onlyChild);
  EXPECT_EQ(db.GetDeleteSuccessor(x[2], parent, onlyChild), x[1]);
  EXPECT_FALSE(onlyChild);
  EXPECT_EQ(parent, a);
  EXPECT_EQ(db.GetDeleteSuccessor(x[0], parent, onlyChild), x[1]);
}

TEST_F(OrganiseTest, DeletingBranchesAndElementsWithChildren) {
  const std::int32_t a = Add(1, ElementType::Topic);
  const std::int32_t b = Add(a, ElementType::Topic);
  const std::int32_t c = Add(b), d = Add(b);
  const std::int32_t keep = Add(1);
  const std::int32_t total = db.Header.Total;
  // A branch of 3 below a: all erased, a's counts fall by 3, the queues no longer hold them; the hourglass
  // shows meanwhile and the arrow comes back.
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  ASSERT_TRUE(db.DeleteNode(b));
  SetSystemUi(nullptr);
  ASSERT_FALSE(ui.waits.empty());
  EXPECT_TRUE(ui.waits.front());
  EXPECT_FALSE(ui.waits.back());
  for (const std::int32_t e : {b, c, d}) {
    EXPECT_TRUE(db.IsDeleted(e)) << e;
    EXPECT_EQ(db.PriorityQueue->IndexOf(e), 0) << e;
  }
  EXPECT_EQ(db.Header.Total, total - 3);
  EXPECT_EQ(Node(a).Descendants, 0);
  EXPECT_EQ(Node(a).FirstChild, 0);
  ExpectTreeConsistent();

  // The element window's delete of an element with children keeps it as an empty dismissed topic, which
  // no longer waits among the new material to be learned.
  const std::int32_t child = Add(keep);
  // keep waits among the new material, as a remembered element does.
  db.MarkPending(keep);
  db.PendingQueue->Add(keep, true);
  ASSERT_TRUE(db.DeleteElementNode(keep));
  EXPECT_TRUE(db.IsDismissed(keep));
  EXPECT_FALSE(db.PendingQueue->Contains(keep));
  EXPECT_TRUE(db.IsTopic(keep));
  EXPECT_EQ(Children(keep), (std::vector<std::int32_t>{child}));
  ASSERT_TRUE(db.DeleteElementNode(child));
  EXPECT_TRUE(db.IsDeleted(child));
  ExpectTreeConsistent();
  // The root stays; a deleted node is not unlinked twice.
  EXPECT_FALSE(db.DeleteNode(1));
  EXPECT_FALSE(db.DeleteElement(child));
  ExpectTreeConsistent();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).size() == 1) << ::testing::PrintToString(sink.Texts());
}

// A branch deleted at once tells of its elements that the priority queue had lost, in one message.
TEST_F(OrganiseTest, DeletingABranchReportsElementsMissingFromThePriorityQueueOnce) {
  const std::int32_t a = Add(1, ElementType::Topic);
  const auto x = AddMany(a, 3);
  for (const std::int32_t e : {x[0], x[2]}) ASSERT_TRUE(db.PriorityQueue->Remove(e));
  sink.Clear();
  ASSERT_TRUE(db.DeleteNode(a));
  const std::vector<std::string> told = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(told[0] == "Element missing from the priority queue\r\n" + CollectionNeighbours().ElementCaption(x[0]) +
                             "\r\n1 more element(s) missing" ||
              told[0] == "Element missing from the priority queue\r\n" + CollectionNeighbours().ElementCaption(x[2]) +
                             "\r\n1 more element(s) missing")
      << told[0];
  for (const std::int32_t e : {a, x[0], x[1], x[2]}) EXPECT_EQ(db.PriorityQueue->IndexOf(e), 0) << e;
}

// A branch of thousands is checked before a move or deletion in a copy of the tree read at once, not node
// by node; a loop inside it still refuses the edit with one message and leaves the tree as it was, also
// where the branch's stored count is too small to foretell its size.
TEST_F(OrganiseTest, ALargeBranchIsCheckedInOneReadAndALoopInItStillRefusesTheEdit) {
  const std::int32_t branch = Add(1, ElementType::Topic), target = Add(1, ElementType::Topic);
  const std::vector<std::int32_t> items = AddMany(branch, 2100);
  ASSERT_EQ(Node(branch).Descendants, 2100);
  const TContentsNode late = Node(items[2050]), top = Node(branch);
  struct TRow {
    const char* name;
    bool staleCount, move;
  };
  const TRow rows[] = {{"moved", false, true}, {"deleted", false, false}, {"moved, its count stale", true, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TContentsNode looped = late;
    looped.NextSibling = items[10];
    db.WriteContentsNode(items[2050], looped);
    if (row.staleCount) {
      TContentsNode stale = top;
      stale.Descendants = 5;
      db.WriteContentsNode(branch, stale);
    }
    std::vector<TContentsNode> before, after;
    db.ReadAllContentsNodes(before);
    sink.Clear();
    EXPECT_FALSE(row.move ? db.MoveElement(branch, target, 2) : db.DeleteNode(branch));
    db.ReadAllContentsNodes(after);
    EXPECT_TRUE(after == before) << "the tree was changed";
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0].rfind("Circular branch in Contents", 0), 0u) << texts[0];
    EXPECT_EQ(db.ContentsCopy, nullptr) << "later writes would miss the file";
    db.WriteContentsNode(items[2050], late);
    db.WriteContentsNode(branch, top);
  }
  // Mended, the branch moves with a few reads where a walk node by node reads each node at least once.
  sink.Clear();
  const long reads = ReadCalls();
  ASSERT_TRUE(db.MoveElement(branch, target, 2));
  EXPECT_LT(ReadCalls() - reads, 200);
  EXPECT_EQ(Node(branch).Parent, target);
  ExpectTreeConsistent();
  ASSERT_TRUE(db.DeleteNode(branch));
  for (const std::int32_t e : {branch, items[0], items[2050], items.back()}) EXPECT_TRUE(db.IsDeleted(e)) << e;
  EXPECT_EQ(Node(target).Descendants, 0);
  ExpectTreeConsistent();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(OrganiseTest, ArrangesAThousandElementsInFoldersOfTen) {
  const std::int32_t n = Add(1, ElementType::Topic);
  const auto items = AddMany(n, 1000);
  db.ArrangeInFolders(n, 10, false);
  ExpectTreeConsistent();
  // L = 3, F = 10: 10 folders, 10 in each, 100 leaf folders of 10 elements, in tree order.
  const auto top = Children(n);
  ASSERT_EQ(top.size(), 10u);
  std::vector<std::int32_t> arranged;
  for (const std::int32_t f : top) {
    EXPECT_TRUE(db.IsDismissed(f));
    const auto middle = Children(f);
    ASSERT_EQ(middle.size(), 10u);
    for (const std::int32_t g : middle) {
      const auto leaf = Children(g);
      ASSERT_EQ(leaf.size(), 10u);
      arranged.insert(arranged.end(), leaf.begin(), leaf.end());
    }
  }
  EXPECT_EQ(arranged, items);
  std::string title;
  db.GetTitle(Children(top[1])[2], false, title);
  EXPECT_EQ(title.rfind("[2.3] ", 0), 0u) << title;
  EXPECT_FALSE(db.ArrangingInFolders);
  EXPECT_EQ(organising.shown, (std::vector<std::int32_t>{n}));

  // Arranging again with 20 a folder: the old folders give way to the new ones.
  db.ArrangeInFolders(n, 20, false);
  ExpectTreeConsistent();
  // L = 3, F = 8: 50 leaf folders used under 7 folders; the empty eighth folder and its leaves go.
  EXPECT_EQ(db.GetDescendantCount(n), 1000 + 7 + 50);
  EXPECT_EQ(Children(n).size(), 7u);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(OrganiseTest, ArrangingFewElementsOnlyRetitlesAndBranchesTravelWhole) {
  const std::int32_t n = Add(1, ElementType::Topic);
  const auto five = AddMany(n, 5);
  const std::int32_t before = db.Header.Total;
  db.ArrangeInFolders(n, 10, false);
  EXPECT_EQ(Children(n), five);
  EXPECT_EQ(db.Header.Total, before);

  // With branches kept, a branch moves whole into one folder.
  AddMany(five[0], 4);
  AddMany(n, 10);
  db.ArrangeInFolders(n, 5, true);
  ExpectTreeConsistent();
  EXPECT_EQ(Node(five[0]).Children, 4);
  EXPECT_EQ(Node(Node(five[0]).Parent).Parent, n);
}

TEST_F(OrganiseTest, TransplantKeepsOrderUpToTheLimit) {
  const std::int32_t s = Add(1, ElementType::Topic), t = Add(1, ElementType::Topic);
  const std::int32_t old = Add(t);
  const auto c = AddMany(s, 5);
  db.TransplantChildren(s, t, false, 3);
  EXPECT_EQ(Children(t), (std::vector<std::int32_t>{old, c[0], c[1], c[2]}));
  EXPECT_EQ(Children(s), (std::vector<std::int32_t>{c[3], c[4]}));
  ExpectTreeConsistent();
}

// Deleting a deep chain reads each node a few times: neither a walk down from the branch's top for every
// node nor a walk up to the root for every node's count (each costs the depth per node).
TEST_F(OrganiseTest, DeletingADeepChainReadsEachNodeAFewTimes) {
  const std::int32_t top = Add(1, ElementType::Topic);
  const std::int32_t keep = Add(1);
  std::int32_t p = top;
  {
    TBulkAddScope bulk(db);
    for (int i = 0; i < 3000; ++i) p = Add(p, ElementType::Topic);
  }
  sink.Clear();
  const long reads = ReadCalls();
  ASSERT_TRUE(db.DeleteNode(top));
  EXPECT_LT(ReadCalls() - reads, 3001 * 40);
  EXPECT_TRUE(db.IsDeleted(top));
  EXPECT_TRUE(db.IsDeleted(p));
  EXPECT_FALSE(db.IsDeleted(keep));
  EXPECT_EQ(Node(1).Descendants, 1);
  ExpectTreeConsistent();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

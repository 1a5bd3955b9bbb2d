#include <cmath>

#include "collection_fixture.h"
#include "collection/organise_fixture.h"
#include "foundation/progress_box.h"
#include "foundation/system_info.h"
#include "foundation/queue.h"

namespace {

// 1
// +- 2
// |  +- 4
// |  |  +- 7
// |  |     +- 8
// |  +- 5
// +- 3
//    +- 6
const std::vector<std::int32_t> kParents = {0, 0, 1, 1, 2, 2, 3, 4, 7};
const std::vector<std::int32_t> kTreeOrder = {1, 2, 4, 7, 8, 5, 3, 6};

class TreeTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    ASSERT_TRUE(Open(db, MakeCollection("T", kParents)));
  }
  std::vector<std::int32_t> Items(const TQueue& q) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    return v;
  }
  TDatabase db;
};

TEST_F(TreeTest, NodesOnDiskFollowTheLayout) {
  const auto bytes = FileBytes(dir.File("T/info/contents.dat"));
  ASSERT_EQ(bytes.size(), 8 * kContentsNodeSize);
  TContentsNode node;
  db.ReadContentsNode(2, node);
  EXPECT_EQ(node.Parent, 1);
  EXPECT_EQ(node.FirstChild, 4);
  EXPECT_EQ(node.LastChild, 5);
  EXPECT_EQ(node.NextSibling, 3);
  EXPECT_EQ(node.Descendants, 4);
  EXPECT_EQ(node.Children, 2);
  EXPECT_EQ(bytes[kContentsNodeSize + 5], 4);   // FirstChild of node 2 at offset 5
  EXPECT_EQ(bytes[kContentsNodeSize + 17], 3);  // NextSibling at offset 17
  EXPECT_EQ(db.ContentsNodeCount(), 8);
}

TEST_F(TreeTest, WalksInTreeOrderBothWays) {
  std::vector<std::int32_t> forward;
  for (std::int32_t n = 1; n != 0; n = db.NextInTree(n)) forward.push_back(n);
  EXPECT_EQ(forward, kTreeOrder);
  std::vector<std::int32_t> backward;
  for (std::int32_t n = 6; n != 0; n = db.PreviousInTree(n)) backward.insert(backward.begin(), n);
  EXPECT_EQ(backward, kTreeOrder);
  EXPECT_EQ(db.PreviousInTree(3), 5);  // the deepest last node of the previous sibling's branch
  EXPECT_EQ(db.LastDescendant(2), 5);
  EXPECT_EQ(db.LastDescendant(4), 8);
  EXPECT_EQ(db.LastDescendant(8), 8);
  EXPECT_EQ(db.BranchEnd(2), 3);
  EXPECT_EQ(db.BranchEnd(8), 5);  // a leaf: the end of its parent's branch
  EXPECT_EQ(db.BranchEnd(1), 1);
  EXPECT_EQ(db.BranchEnd(3), 1);
}

TEST_F(TreeTest, AncestryQueries) {
  const struct {
    std::int32_t child, ancestor;
    bool result;
  } cases[] = {{8, 2, true}, {8, 4, true}, {8, 3, false}, {0, 1, true}, {1, 2, false}, {2, 2, false}, {6, 3, true}};
  for (const auto& c : cases) EXPECT_EQ(db.IsDescendant(c.child, c.ancestor), c.result) << c.child << " of " << c.ancestor;

  TQueue path;
  db.GetAncestorPath(8, path);
  EXPECT_EQ(Items(path), (std::vector<std::int32_t>{8, 7, 4, 2, 1}));
  EXPECT_EQ(db.CommonParent(2, 8), 2);
  EXPECT_EQ(db.CommonParent(2, 3), 1);
  EXPECT_EQ(db.CommonParent(8, 5), 2);
  EXPECT_EQ(db.CommonParent(8, 6), 1);
}

TEST_F(TreeTest, CollectionsPositionsAndOrdinals) {
  TQueue q;
  db.CollectChildren(1, q);
  db.CollectChildren(2, q);  // appends
  EXPECT_EQ(Items(q), (std::vector<std::int32_t>{2, 3, 4, 5}));
  db.CollectDescendants(2, q);
  EXPECT_EQ(Items(q), (std::vector<std::int32_t>{2, 4, 7, 8, 5}));
  db.CollectDescendants(6, q);
  EXPECT_EQ(Items(q), (std::vector<std::int32_t>{6}));
  EXPECT_TRUE(db.CollectDescendants(1, q));
  EXPECT_EQ(Items(q), kTreeOrder);

  EXPECT_EQ(db.SiblingPosition(4), 1);
  EXPECT_EQ(db.SiblingPosition(5), 2);
  EXPECT_EQ(db.TreeOrdinal(1), 1000000000);
  EXPECT_EQ(db.TreeOrdinal(2), 1000000000 - std::int32_t(std::nearbyint(1e9 / 3)));
  // The ordinal falls along tree order.
  for (std::size_t i = 1; i < kTreeOrder.size(); ++i)
    EXPECT_GT(db.TreeOrdinal(kTreeOrder[i - 1]), db.TreeOrdinal(kTreeOrder[i])) << kTreeOrder[i];
}

TEST_F(TreeTest, CircularParentsAreReportedNotFollowedForever) {
  // Node 7's parent made 8, and 8's parent is 7.
  TContentsNode node;
  db.ReadContentsNode(7, node);
  node.Parent = 8;
  node.NextSibling = 0;
  auto nodes = BuildTree(kParents);
  nodes[6] = node;
  nodes[7].FirstChild = nodes[7].LastChild = 0;
  WriteNodes(dir.File("T/info/contents.dat"), nodes);
  sink.Clear();
  EXPECT_EQ(db.NextInTree(8), 0);
  EXPECT_FALSE(db.IsDescendant(8, 2));
  TQueue path;
  db.GetAncestorPath(8, path);
  // Keeping the counts of the ancestors of a node that leaves the circle.
  db.AdjustDescendantCount(8, -1);
  EXPECT_GE(sink.shown.size(), 4u);
  for (const auto& text : sink.Texts()) EXPECT_NE(text.find("Circular branch"), std::string::npos) << text;
}

// A path deeper than a few levels is checked through a set: the circle is found all the same.
TEST_F(CollectionTest, DeepAncestorPathEndsAtACircle) {
  std::vector<std::int32_t> parents = {0, 0};
  for (std::int32_t n = 2; n <= 30; ++n) parents.push_back(n - 1);
  TDatabase db;
  ASSERT_TRUE(Open(db, MakeCollection("Deep", parents)));
  TQueue path;
  db.GetAncestorPath(30, path);
  ASSERT_EQ(path.Count(), 30);
  EXPECT_EQ(path.Get(30), 1);
  TContentsNode node;
  db.ReadContentsNode(2, node);
  node.Parent = 25;
  db.WriteContentsNode(2, node);
  sink.Clear();
  db.GetAncestorPath(30, path);
  EXPECT_EQ(path.Count(), 29);
  EXPECT_EQ(path.Get(29), 2);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.Texts().front().find("Circular branch"), std::string::npos) << sink.Texts().front();
}

// Large branches are walked in memory: the same order as the node-by-node walk.
TEST_F(CollectionTest, LargeBranchWalkMatchesTheStepwiseWalk) {
  std::vector<std::int32_t> parents = {0, 0};
  for (std::int32_t n = 2; n <= 5000; ++n) parents.push_back(n <= 10 ? 1 : (n * 7919) % (n - 1) + 1);
  TDatabase db;
  ASSERT_TRUE(Open(db, MakeCollection("Big", parents)));
  // The progress names the branch by its title: the root's default title is read, not written, as this
  // collection has no text registry to write it to.
  SetAccessLevel(alReadOnly);
  TQueue all;
  ASSERT_TRUE(db.CollectDescendants(1, all));
  ASSERT_EQ(all.Count(), 5000);
  std::int32_t n = 1;
  for (std::int32_t i = 1; i <= all.Count(); ++i, n = db.NextInTree(n)) ASSERT_EQ(all.Get(i), n) << i;
  EXPECT_EQ(n, 0);
  // A branch in the middle stops at its end.
  const std::int32_t branch = 5;
  TQueue part;
  db.CollectDescendants(branch, part);
  EXPECT_EQ(part.Count(), db.GetDescendantCount(branch) + 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

namespace {

// Records the captions of the progress boxes started.
class TCaptionView : public IProgressView {
 public:
  static inline std::vector<std::string> captions;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override {}
};
std::unique_ptr<IProgressView> MakeCaptionView() { return std::make_unique<TCaptionView>(); }

class TCursorUi : public ISystemUi {
 public:
  void SetWaitCursor(bool wait) override { waits.push_back(wait); }
  std::vector<bool> waits;
};

class TreeCollectingTest : public OrganiseTest {
 protected:
  void SetUp() override {
    OrganiseTest::SetUp();
    TCaptionView::captions.clear();
    SetProgressViewFactory(&MakeCaptionView);
    SetSystemUi(&ui);
  }
  void TearDown() override {
    SetSystemUi(nullptr);
    SetProgressViewFactory(nullptr);
    OrganiseTest::TearDown();
  }
  TCursorUi ui;
};

}  // namespace

// Collecting shows the hourglass and gives the arrow back; a long branch's progress names the branch by
// its title.
TEST_F(TreeCollectingTest, CollectingShowsTheHourglassAndTheBranchsTitle) {
  const std::int32_t branch = Add(1, ElementType::Topic);
  ASSERT_GT(branch, 0);
  db.SetElementTitle(branch, "Rivers of Europe");
  const std::vector<std::int32_t> children = AddMany(branch, 120);
  TQueue q;
  db.CollectChildren(branch, q);
  EXPECT_EQ(q.Count(), 120);
  EXPECT_EQ(ui.waits, (std::vector<bool>{true, false}));
  ui.waits.clear();
  ASSERT_TRUE(db.CollectDescendants(branch, q));
  EXPECT_EQ(q.Count(), 121);
  ASSERT_FALSE(ui.waits.empty());
  EXPECT_TRUE(ui.waits.front());
  EXPECT_FALSE(ui.waits.back());
  EXPECT_EQ(TCaptionView::captions, (std::vector<std::string>{"Collecting elements in: Rivers of Europe"}));
}

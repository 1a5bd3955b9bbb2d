#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "collection/repair.h"
#include "collection/repair_test_host.h"
#include "components/naming.h"
#include "contents_fixture.h"
#include "foundation/formats.h"
#include "navigation/contents_tree.h"
#include "support/stat_calls.h"

namespace {

// The tree text as WriteTreeText hands it over: its blocks, and the lines they make.
struct TTreeText {
  bool ok = false;
  std::vector<std::string> blocks;
  std::vector<std::string> Lines() const {
    std::string text;
    for (const std::string& b : blocks) text += b;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      EXPECT_NE(end, std::string::npos) << "the last line has its line end";
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

TTreeText TreeText(TDatabase& db, const std::string& letters, const std::function<bool(std::int32_t)>& isOpen = nullptr,
                   const std::function<bool()>& stop = nullptr) {
  TTreeText t;
  t.ok = WriteTreeText(db, TreeTextOptionsFromLetters(letters), isOpen, stop,
                       [&t](std::string_view block) { t.blocks.emplace_back(block); });
  return t;
}

// 1 Tree
// +- 2 Alpha
// |  +- 4 dummy
// |     +- 5 Leaf (item)
// +- 3 Beta (item)
class ContentsTreeTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ASSERT_EQ(Add(1, "Alpha"), 2);
    ASSERT_EQ(Add(1, "Beta", ElementType::Item), 3);
    ASSERT_EQ(Add(2, "dummy"), 4);
    ASSERT_EQ(Add(4, "Leaf", ElementType::Item), 5);
    sink.Clear();
  }
  void WriteNode(std::int32_t n, void (*change)(TContentsNode&)) {
    TContentsNode node;
    db.ReadContentsNode(n, node);
    change(node);
    db.WriteContentsNode(n, node);
  }
};

TEST_F(ContentsTreeTest, ChildNodesComeInSiblingOrderWithTheirLooks) {
  std::vector<TNodeData> children;
  ASSERT_TRUE(ReadChildNodes(db, 1, children));
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Element, 2);
  EXPECT_EQ(children[0].Title, "Alpha");
  EXPECT_TRUE(children[0].HasChildren);
  EXPECT_EQ(children[0].ImageIndex, ElementIconIndex(0, 0));
  EXPECT_EQ(children[1].Element, 3);
  EXPECT_EQ(children[1].Title, "Beta");
  EXPECT_FALSE(children[1].HasChildren);
  EXPECT_EQ(children[1].ImageIndex, ElementIconIndex(1, 0));
  ASSERT_TRUE(ReadChildNodes(db, 3, children));
  EXPECT_TRUE(children.empty());

  std::vector<std::int32_t> path;
  ASSERT_TRUE(PathFromRoot(db, 5, path));
  EXPECT_EQ(path, (std::vector<std::int32_t>{2, 4, 5}));
  ASSERT_TRUE(PathFromRoot(db, 1, path));
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsTreeTest, CircularSiblingListEndsAtTheRepeat) {
  // The circle closes after the parent's count of children, and before it (a node its own sibling).
  const struct {
    std::int32_t node, next;
    std::vector<std::int32_t> children;
  } cases[] = {{3, 2, {2, 3}}, {2, 2, {2}}};
  for (const auto& c : cases) {
    TContentsNode saved;
    db.ReadContentsNode(c.node, saved);
    TContentsNode changed = saved;
    changed.NextSibling = c.next;
    db.WriteContentsNode(c.node, changed);
    sink.Clear();
    std::vector<TNodeData> children;
    ReadChildNodes(db, 1, children);
    std::vector<std::int32_t> elements;
    for (const TNodeData& d : children) elements.push_back(d.Element);
    EXPECT_EQ(elements, c.children) << c.node;
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error),
              (std::vector<std::string>{"Circular branch at Element #1\r\nUse File : Repair collection"}));
    db.WriteContentsNode(c.node, saved);
  }
}

// A branch of hundreds of children (a category after a batch move) is a sound tree: it is read whole,
// every child keeps its own expand button, and nothing calls it circular.
TEST_F(ContentsTreeTest, ALongChildListIsReadWholeWithoutAWordAndKeepsItsExpandButtons) {
  constexpr std::size_t kChildren = 600;
  std::int32_t last = 0;
  for (std::size_t i = 0; i < kChildren; ++i) last = Add(3, "c");
  Add(last, "grandchild");
  std::vector<TNodeData> children;
  ASSERT_TRUE(ReadChildNodes(db, 3, children));
  ASSERT_EQ(children.size(), kChildren);
  EXPECT_TRUE(children.back().HasChildren);
  EXPECT_FALSE(children.front().HasChildren);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(ReadChildNodes(db, 1, children));
  EXPECT_TRUE(sink.shown.empty()) << "a short list says nothing";
}

TEST_F(ContentsTreeTest, NodeDataAndInfoTexts) {
  TElementInfo r;
  db.ReadElementInfo(3, r);
  const std::string fi = std::to_string(r.ForgettingIndex);
  EXPECT_EQ(NodeDataText(db, 3), " Child=0 Desc=0 Pending item (FI=" + fi + ")");
  EXPECT_EQ(NodeDataText(db, 1).substr(0, 36), " Child=2 Desc=4 Dismissed topic (FI=");
  // A repetition on the collection's first day gives the date.
  r.Status = ElementStatus::Memorized;
  r.Repetitions = 1;
  r.LastRepetition = 1;
  db.WriteElementInfo(3, r);
  EXPECT_EQ(NodeDataText(db, 3), " Child=0 Desc=0 Memorized item (FI=" + fi + " LastRep=" +
                                     FormatDateTime("mmm d, yyyy", db.DayNumberToDate(1)) + ")");
  EXPECT_EQ(NodeInfoText(db, 2),
            "Element no 2\r\nDescendants 2\r\nChildren 1\r\nParent 1\r\nFirst child 4\r\nLast child 4\r\n"
            "Previous sibling 0\r\nNext sibling 3\r\n");
}

TEST_F(ContentsTreeTest, TreeTextLines) {
  const std::set<std::int32_t> open = {1};
  const auto isOpen = [&](std::int32_t e) { return open.count(e) != 0; };
  const struct {
    const char* letters;
    std::vector<std::string> lines;
  } cases[] = {
      {"edbc", {"Tree", "....Alpha", "....Beta"}},
      // The whole tree; "dummy" gives no line but its branch is written.
      {"Edbc", {"Tree", "....Alpha", "............Leaf", "....Beta"}},
      {"EDbc", {"Tree (4 el.)", "....Alpha (2 el.)", "............Leaf", "....Beta"}},
      {"edbC",
       {"#1: Tree (Structure: Parent=0 FirstChild=2 LastChild=3 PrevSibling=0 NextSibling=0)",
        "....#2: Alpha (Structure: Parent=1 FirstChild=4 LastChild=4 PrevSibling=0 NextSibling=3)",
        "....#3: Beta (Structure: Parent=1 FirstChild=0 LastChild=0 PrevSibling=2 NextSibling=0)"}},
      // Nothing memorized: no burden, and a share of 0 rather than a division by zero.
      {"edBc", {"Tree (Burden=0 which is 0%)", "....Alpha (Burden=0 which is 0%)", "....Beta (Burden=0 which is 0%)"}},
  };
  for (const auto& c : cases) {
    const TTreeText text = TreeText(db, c.letters, isOpen);
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.Lines(), c.lines) << c.letters;
  }
  // Esc ends the walk with what was written.
  int asked = 0;
  const TTreeText stopped = TreeText(db, "Edbc", isOpen, [&] { return ++asked > 2; });
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.Lines(), (std::vector<std::string>{"Tree", "....Alpha"}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsTreeTest, LongTreeTextComesInFullBlocksWithNoLineLostOrRepeated) {
  std::vector<std::string> expected = {"Tree", "....Alpha", "............Leaf", "....Beta"};
  // Many long lines deep down a branch, so that the text runs over several blocks and lines straddle
  // their ends.
  std::int32_t parent = 1;
  for (int level = 1; level <= 60; ++level) {
    parent = Add(parent, "Deep");
    expected.push_back(std::string(std::size_t(level) * 4, '.') + "Deep");
  }
  const std::string title = "A leaf far down a deep branch, with a title long enough to fill its line";
  for (int i = 0; i < 1000; ++i) {
    Add(parent, title);
    expected.push_back(std::string(61 * 4, '.') + title);
  }
  sink.Clear();
  const TTreeText text = TreeText(db, "Edbc");
  EXPECT_TRUE(text.ok);
  ASSERT_GE(text.blocks.size(), 2u);
  for (std::size_t i = 0; i + 1 < text.blocks.size(); ++i) EXPECT_GE(text.blocks[i].size(), kTreeTextBlock) << i;
  EXPECT_EQ(text.Lines(), expected);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsTest, NodesDeeperThan63LevelsAreLeftOutOfTheText) {
  std::int32_t parent = 1;
  for (int level = 1; level <= 70; ++level) parent = Add(parent, "L" + std::to_string(level));
  sink.Clear();
  const TTreeText text = TreeText(db, "Edbc");
  EXPECT_TRUE(text.ok);
  const std::vector<std::string> lines = text.Lines();
  ASSERT_EQ(lines.size(), 64u);  // levels 0 .. 63
  EXPECT_EQ(lines.front(), "Tree");
  EXPECT_EQ(lines[1], "....L1");
  EXPECT_EQ(lines.back(), std::string(252, '.') + "L63");
  // One message for the command, naming the first node left out and how many were.
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error),
            (std::vector<std::string>{"Cannot write a tree node to file\r\nL64\r\nNodes left out: 7"}));
}

}  // namespace

// The titles of a pass come through the text registry's files as they were first looked at: its member,
// text and user files are asked about once for the whole tree, not once per title.
TEST_F(ContentsTreeTest, TheTreeTextLooksAtTheTextRegistryOncePerPass) {
  for (int i = 0; i < 40; ++i) Add(3, "Title " + std::to_string(i));
  sink.Clear();
  StatCalls().Arm("/registry/text.");
  const TTreeText text = TreeText(db, "E");
  StatCalls().Disarm();
  EXPECT_TRUE(text.ok);
  ASSERT_EQ(text.Lines().size(), 44u);
  EXPECT_EQ(text.Lines().back(), "........Title 39");
  // Each of the three files looked at, and mapped, once: 44 titles used to take 132.
  EXPECT_LE(StatCalls().handleCount + StatCalls().count, 6);
  // A title read alone still sees a file changed since.
  db.SetElementTitle(5, "Leaf renamed");
  std::string title;
  db.GetDisplayTitle(5, title);
  EXPECT_EQ(title, "Leaf renamed");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// A folder may hold more than 65535 children: the count is stored in 32 bits, and the tree text, the tree
// order and a transplant read it as adding and the repair write it, without a word.
TEST_F(ContentsTest, AFolderWithMoreThan65535ChildrenIsReadAsItIsBeforeAndAfterARepair) {
  const std::int32_t folder = Add(1, "Folder");
  const std::int32_t target = Add(1, "Target");
  constexpr std::int32_t kChildren = 65540;
  const std::int32_t first = db.AddElement(0, folder, ElementType::Topic, 2);
  for (std::int32_t i = 2; i < kChildren; ++i) db.AddElement(0, folder, ElementType::Topic, 2);
  const std::int32_t last = db.AddElement(0, folder, ElementType::Topic, 2);
  ASSERT_EQ(last, first + kChildren - 1);
  const auto expectWorking = [&](const char* when) {
    SCOPED_TRACE(when);
    sink.Clear();
    EXPECT_EQ(db.GetChildrenCount(folder), kChildren);
    const TTreeText text = TreeText(db, "E");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.Lines().size(), std::size_t(3 + kChildren));
    // Tree order, of a few elements (each walked alone) and of all (read in one pass): a folder before
    // its first child, the first before the last.
    for (const bool all : {false, true}) {
      TQueue elements, keys;
      if (all)
        for (std::int32_t e = 1; e <= last; ++e) elements.Add(e, true);
      else
        for (const std::int32_t e : {1, folder, first, last}) elements.Add(e, true);
      db.GetSortKeys(elements, keys, 14);
      const auto key = [&](std::int32_t e) {
        for (std::int32_t p = 1; p <= elements.Count(); ++p)
          if (elements.Get(p) == e) return keys.Get(p);
        return -1;
      };
      EXPECT_GT(key(1), key(folder)) << all;
      EXPECT_GT(key(folder), key(first)) << all;
      EXPECT_GT(key(first), key(last)) << all;
      EXPECT_GT(key(last), key(target)) << all;
    }
    EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  };
  expectWorking("as added");

  PresetRepairOptions(0);
  TRepairTestHost host(db);
  RepairCollection(host);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  expectWorking("repaired");

  db.TransplantChildren(folder, target, false, 3);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.GetChildrenCount(target), 3);
  EXPECT_EQ(db.GetChildrenCount(folder), kChildren - 3);
  EXPECT_EQ(db.FirstChild(target), first);
}

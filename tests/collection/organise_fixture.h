#pragma once
// A new collection created on disk through the opening, with trees built by adding elements as the
// program does; a check that every list and count of the knowledge tree agrees with its links.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collection/collection_fixture.h"
#include "collection/element_operations.h"
#include "collection/open_close.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "collection/tree_consistency.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "foundation/queue.h"
#include "platform/paths.h"

class OrganiseTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetOrganisingNeighbours(&organising);
    BatchOperationActive = false;
    SubsetOperation = TSubsetOperationRecord();
    SetCollectionObject(&db);
    std::string path = dir.File("Org");
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    sink.Clear();
  }
  void TearDown() override {
    db.CloseCollection();
    SetCollectionObject(nullptr);
    SetOrganisingNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  std::int32_t Add(std::int32_t parent, ElementType type = ElementType::Item) {
    return db.AddElement(0, parent, type, 2);
  }
  // A question-and-answer item under the root's category, as the program adds one.
  std::int32_t AddQA(const std::string& question, const std::string& answer) {
    TCategoryRecord hook;
    hook.Hook = 1;
    TItemTexts t;
    t.Count = 1;
    t.Question = question;
    t.Answers[0] = answer;
    return db.AddQAItem(hook, t);
  }
  // count new items under parent.
  std::vector<std::int32_t> AddMany(std::int32_t parent, int count) {
    std::vector<std::int32_t> v;
    // The priority queue is written once, not after every element.
    db.PriorityQueue->AutoSave = false;
    for (int i = 0; i < count; ++i) v.push_back(Add(parent));
    db.PriorityQueue->AutoSave = true;
    db.PriorityQueue->Save();
    return v;
  }
  TContentsNode Node(std::int32_t n) {
    TContentsNode node;
    db.ReadContentsNode(n, node);
    return node;
  }
  std::vector<std::int32_t> Children(std::int32_t n) {
    std::vector<std::int32_t> v;
    for (std::int32_t c = Node(n).FirstChild; c != 0 && v.size() < 100000; c = Node(c).NextSibling) v.push_back(c);
    return v;
  }

  // Every linked node: sibling links both ways, the parent's first and last child, its children count
  // and descendant count; every node reached once; the root's descendants are the header's total - 1.
  void ExpectTreeConsistent() { ::ExpectTreeConsistent(db); }

  TDatabase db;
  TStandInOrganising organising;
};

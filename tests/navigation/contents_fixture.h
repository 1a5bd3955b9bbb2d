#pragma once
// A collection created on disk through the opening, with titled elements added under given parents, and
// the contents window over it.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>

#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "foundation/system_info.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/recording_system_ui.h"

class ContentsTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    random.values = {0x80000000u, 0x40000000u, 0x20000000u};
    SetRandomSource(&random);
    SetLearningNeighbours(&learning);
    SetSystemUi(&systemUi);
    CollectionSettings = TCollectionSettings();
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string path = dir.File("Tree");
    db.OpenCollection(path, false);
    // A failure here skips the test body, but TearDown still runs, so it must cope with a
    // collection that did not open.
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    // Drops what the opening reported, so that a test can expect an empty sink.
    sink.Clear();
  }
  void TearDown() override {
    // The window was built over db, so it goes before the collection is closed.
    window.reset();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    CollectionSettings = TCollectionSettings();
    SetSystemUi(nullptr);
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  // A titled element as the last child of parent.
  std::int32_t Add(std::int32_t parent, const std::string& title, ElementType type = ElementType::Topic) {
    const std::int32_t n = db.AddElement(0, parent, type, 2);
    EXPECT_GT(n, 0);
    db.SetElementTitle(n, title);
    return n;
  }

  // A category of the collection whose root and hook are the element given.
  std::int32_t AddCategoryAt(std::int32_t rootAndHook, const std::string& name) {
    TRegistry* categories = db.RegistryOfKind(rkCategory);
    EXPECT_NE(categories, nullptr);
    // EXPECT_NE does not stop the function, and ASSERT_NE cannot be used in one that returns a
    // value, so this return keeps the null pointer from being used below.
    if (!categories) return 0;
    TCategoryRecord record;
    record.Root = record.Hook = rootAndHook;
    const std::int32_t member = static_cast<TCategoryRegistry*>(categories)->AddCategory(record, name, false);
    EXPECT_GT(member, 0) << name;
    return member;
  }

  TContentsWindow& Window() {
    if (!window) {
      window = std::make_unique<TContentsWindow>(db);
      window->resize(400, 600);
      // Shown, so that the view lays out and opens branches as it does on screen.
      window->show();
      // Returns as soon as the window is exposed; 60000 ms is only the limit.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
    }
    return *window;
  }
  TContentsModel& Model() { return Window().Model(); }
  // Creates and shows the window if no earlier call did.
  std::int32_t Current() { return Model().ElementAt(Window().Tree->currentIndex()); }
  std::vector<std::string> ChildTitles(std::int32_t element) {
    std::vector<std::string> titles;
    const QModelIndex node = Model().IndexOf(element);
    for (int r = 0; r < Model().rowCount(node); ++r) titles.push_back(Model().TitleAt(Model().index(r, 0, node)));
    return titles;
  }

  TStandInLearningNeighbours learning;
  TFixedRandom random;
  TRecordingSystemUi systemUi;
  TDatabase db;
  std::unique_ptr<TContentsWindow> window;
};

#pragma once
// A fixture with a new collection opened on disk (program folder in the test's folder, the collection
// the program's current one) and closed again after the test.
#include <string>

#include "collection/collection_fixture.h"
#include "collection/database.h"

class OpenCollectionTest : public CollectionTest {
protected:
  explicit OpenCollectionTest(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetCollectionObject(&db);
    sink.Answer(mrYes);
    std::string path = dir.File(name_);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
  }
  void TearDown() override {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  TDatabase db;

private:
  std::string name_;
};

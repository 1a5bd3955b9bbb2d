// The one way to the program's collection: one clear error without it, and the open check.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "collection/database.h"

namespace {

struct CollectionSwapForTest {
  explicit CollectionSwapForTest(TDatabase* db) : saved(Database) { Database = db; }
  ~CollectionSwapForTest() { Database = saved; }
  TDatabase* saved;
};

std::string ErrorOf(TDatabase& (*access)()) {
  try {
    access();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(CollectionAccess, WithoutACollectionObjectEveryAccessSaysSo) {
  CollectionSwapForTest none(nullptr);
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ErrorOf(TheCollection), "No collection is open");
  EXPECT_EQ(ErrorOf(TheOpenCollection), "No collection is open");
}

TEST(CollectionAccess, AHalfOpenedCollectionIsReachedButNotTakenAsOpen) {
  TDatabase db;
  CollectionSwapForTest swap(&db);
  EXPECT_EQ(&TheCollection(), &db);
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ErrorOf(TheOpenCollection), "No collection is open");
  db.IsOpen = true;
  EXPECT_TRUE(CollectionIsOpen());
  EXPECT_EQ(&TheOpenCollection(), &db);
  db.IsOpen = false;
}

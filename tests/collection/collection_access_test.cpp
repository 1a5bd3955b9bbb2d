// The one way to the program's collection: one clear error without it, and the open check.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "collection/database.h"

namespace {

// Checks access to the program's one collection object, which scopes swap in and later put back.
// TheCollection needs only an object in place, while TheOpenCollection also needs IsOpen to be
// set. ErrorOf calls either accessor through a pointer and returns the text of the runtime_error,
// or an empty string when nothing is thrown.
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
  const TCollectionObjectScope none(nullptr);
  EXPECT_FALSE(CollectionExists());
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ErrorOf(TheCollection), "No collection is open");
  EXPECT_EQ(ErrorOf(TheOpenCollection), "No collection is open");
}

TEST(CollectionAccess, AHalfOpenedCollectionIsReachedButNotTakenAsOpen) {
  TDatabase db;
  const TCollectionObjectScope swap(&db);
  EXPECT_EQ(&TheCollection(), &db);
  EXPECT_TRUE(CollectionExists());
  EXPECT_TRUE(IsTheCollection(db));
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ErrorOf(TheOpenCollection), "No collection is open");
  // The flag is set by hand, with no files opened, to show that it alone decides whether the
  // object counts as open.
  db.IsOpen = true;
  EXPECT_TRUE(CollectionIsOpen());
  EXPECT_EQ(&TheOpenCollection(), &db);
  db.IsOpen = false;
}

TEST(CollectionAccess, AnObjectPutInPlaceForAWhileGivesTheOneBeforeBack) {
  TDatabase program, repair;
  const TCollectionObjectScope owner(&program);
  {
    const TCollectionObjectScope repairing(&repair);
    EXPECT_TRUE(IsTheCollection(repair));
    EXPECT_FALSE(IsTheCollection(program));
  }
  EXPECT_TRUE(IsTheCollection(program));
  EXPECT_EQ(&TheCollection(), &program);
}

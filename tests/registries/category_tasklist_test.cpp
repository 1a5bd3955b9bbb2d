/*
 * Checks how category and tasklist records are packed into bytes, stored in category.dat and
 * tasklist.dat, and kept in step with the rest of the program. The tests add, rename, delete or
 * write members and then look at the registry, the files on disk and a neighbours object that
 * counts combo refills and holds the current members and removed references. The neighbours are
 * installed before a registry is built, since building a new one already makes its first member
 * current there. Positions are passed through local variables because the reading calls set them
 * to 0 when a member cannot be read.
 */
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "registries/category_tasklist.h"
#include "registries/registry_fixture.h"

namespace fs = std::filesystem;

namespace {
// Writes two lower-case digits for each byte, so the bytes 2 and 255 give "02ff" and a whole
// record can be compared with literals split at the field borders.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& b) {
  std::string s;
  // Room for two digits and the closing zero.
  char h[3];
  for (std::uint8_t c : b) {
    std::snprintf(h, sizeof h, "%02x", c);
    s += h;
  }
  return s;
}

class CategoryTasklistTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    SetRecordRegistryNeighbours(&neighbours);
  }
  // The neighbours object is a member of the fixture, so the global pointer to it is cleared
  // before the fixture goes away.
  void TearDown() override {
    SetRecordRegistryNeighbours(nullptr);
    RegistryTest::TearDown();
  }
  // Task files carry the tasklist's name, which is why renaming or deleting a tasklist has to
  // touch them.
  std::string TaskFile(const std::string& name) const { return link.basePath + "/tasks/" + name; }

  TStandInRecordRegistryNeighbours neighbours;
};
}  // namespace

TEST(CategoryTasklistRecords, FieldsLieAtTheirOffsetsAndRoundTrip) {
  TCategoryRecord c;
  c.Root = 2;
  c.Hook = 3;
  c.AppendParent = 7;
  c.AutoMerge = 2;
  c.ForgettingIndex = 10;
  c.Ordinal = 1.5;
  c.Reserved = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::array<std::uint8_t, kCategoryRecordSize> cb{};
  EncodeCategoryRecord(c, cb);
  // Integers are little-endian and fields follow each other without padding: six of 4 bytes, two
  // of 1, a double at offset 26 and nine reserved bytes, 43 in all. Three fields not set above
  // show their defaults 13, 11 and 6. The double 1.5 is 3ff8000000000000, stored lowest byte
  // first.
  EXPECT_EQ(Hex(cb),
            "02000000" "03000000" "0d000000" "0b000000" "06000000" "07000000" "02" "0a" "000000000000f83f"
            "010203040506070809");
  EXPECT_EQ(DecodeCategoryRecord(cb), c);

  TTasklistRecord t;
  t.Category = 4;
  t.Archive = 5;
  t.Time = 0.5;
  t.Reserved = -1;
  t.AutoEvaluate = 1;
  std::array<std::uint8_t, kTasklistRecordSize> tb{};
  EncodeTasklistRecord(t, tb);
  // Value was not set, so its default 100.0 appears as the first double, before the 0.5 of Time.
  // The record takes 4 + 4 + 8 + 8 + 4 + 1 = 29 bytes.
  EXPECT_EQ(Hex(tb), "04000000" "05000000" "0000000000005940" "000000000000e03f" "ffffffff" "01");
  EXPECT_EQ(DecodeTasklistRecord(tb), t);
}

TEST_F(CategoryTasklistTest, NewCategoryRegistryGetsTheCollectionsCategoryAndKeepsIt) {
  TCategoryRegistry r;
  ASSERT_EQ(r.HighestPosition, 1);
  EXPECT_EQ(Text(r, 1), "coll");
  EXPECT_EQ(neighbours.currentCategory, 1);
  EXPECT_EQ(neighbours.currentCategoryRecord.AutoMerge, 0);
  std::int32_t p = 1;
  TCategoryRecord rec;
  GetCategory(r, p, rec);
  EXPECT_EQ(rec.AutoMerge, 0);
  EXPECT_EQ(rec.ItemTemplate, 13);
  EXPECT_EQ(Bytes(RegFile("category.dat")).size(), kCategoryRecordSize);

  // The refusal has to come before any reference is removed; otherwise elements would lose a
  // category that still exists.
  r.DeleteMember(1, false);
  EXPECT_EQ(sink.Last(), "Cannot delete the default category");
  EXPECT_FALSE(r.IsDeletedMember(1));
  EXPECT_TRUE(neighbours.removedCategories.empty());
}

TEST_F(CategoryTasklistTest, RepairCopiesAndLowerAccessStartEmpty) {
  for (const bool repair : {true, false}) {
    SCOPED_TRACE(repair ? "repair copy" : "learn-only");
    RepairCopyMode = repair;
    // The repair round runs with full access and the other round without the repair flag, so each
    // condition is shown to prevent the first member on its own.
    SetAccessLevel(repair ? alFullAccess : alLearnOnly);
    TCategoryRegistry c;
    TTasklistRegistry t;
    // The flag is global and is cleared at once, so that it cannot affect the second round or
    // later tests.
    RepairCopyMode = false;
    EXPECT_EQ(c.HighestPosition, 0);
    EXPECT_EQ(t.HighestPosition, 0);
    EXPECT_EQ(neighbours.currentCategory, 0);
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  }
}

TEST_F(CategoryTasklistTest, NewTasklistRegistryGetsTasksWithADefaultRecordOnNextOpen) {
  // Set before the registry is built, because a default tasklist record takes both its category
  // and its archive from the current category.
  neighbours.currentCategory = 3;
  TTasklistRegistry r;
  ASSERT_EQ(r.HighestPosition, 1);
  EXPECT_EQ(Text(r, 1), "Tasks");
  EXPECT_EQ(neighbours.currentTasklist, 1);
  std::int32_t p = 1;
  TTasklistRecord rec;
  GetTasklist(r, p, rec);
  EXPECT_EQ(rec.Category, 3);
  EXPECT_EQ(rec.Archive, 3);
  EXPECT_EQ(rec.Value, 100.0);
  EXPECT_EQ(rec.Time, 1.0);
  EXPECT_EQ(Bytes(RegFile("tasklist.dat")).size(), kTasklistRecordSize);
}

TEST_F(CategoryTasklistTest, ShortRecordFileIsPaddedWithDefaults) {
  TCategoryRegistry r;
  // Adding only the text leaves category.dat at one record while the registry grows to five
  // members.
  for (const char* name : {"b", "c", "d", "e"}) r.AddText(name);  // no records of their own
  ASSERT_EQ(r.HighestPosition, 5);
  TCategoryRecord custom;
  custom.Root = custom.Hook = 9;
  // Three records: the first, then two written directly.
  std::array<std::uint8_t, kCategoryRecordSize> b{};
  EncodeCategoryRecord(custom, b);
  {
    auto bytes = Bytes(RegFile("category.dat"));
    bytes.resize(kCategoryRecordSize);
    // The file now holds three records, 129 bytes, where five members need 215.
    for (int k = 0; k < 2; ++k) bytes.insert(bytes.end(), b.begin(), b.end());
    WriteText(RegFile("category.dat"), std::string(bytes.begin(), bytes.end()));
  }
  std::int32_t p = 3;
  TCategoryRecord rec;
  // Reading any member of a file that is too short first fills it up to the member count. Record 3
  // already exists and must come through unchanged; only 4 and 5 receive defaults.
  GetCategory(r, p, rec);
  EXPECT_EQ(rec, custom);
  const auto bytes = Bytes(RegFile("category.dat"));
  ASSERT_EQ(bytes.size(), 5 * kCategoryRecordSize);
  p = 5;
  GetCategory(r, p, rec);
  EXPECT_EQ(rec, TCategoryRecord{});
  // Member 5 is the fifth record, so it starts at 4 * 43 = 172, and Root is its first field.
  EXPECT_EQ(I32At(bytes, 4 * kCategoryRecordSize), 1);  // Root of a default record
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(CategoryTasklistTest, MissingOrDeletedMembersGiveDefaultsAndClearThePosition) {
  TCategoryRegistry c;
  TCategoryRecord custom;
  custom.Root = 4;
  const std::int32_t second = c.AddCategory(custom, "Second", false);
  ASSERT_EQ(second, 2);
  c.DeleteMember(second, false);
  TTasklistRegistry t;
  const std::int32_t list = t.AddTasklist(TTasklistRecord{}, "Later", false);
  // A current tasklist cannot be deleted, so member 1 is made current before the second one goes.
  neighbours.currentTasklist = 1;
  t.DeleteMember(list, false);
  sink.Clear();

  // Position 0 means no member and stays silent, a position past the end is an access error, and a
  // deleted member is named by its number. All of them must give a default record and position 0.
  struct Case {
    TRegistry* registry;
    std::int32_t position;
    std::string message;  // "" none; otherwise the start of the one message shown
  };
  const Case cases[] = {
      {&c, 0, ""},
      {&c, 7, "Category registry access error!"},
      {&c, second, "Category #2 has been deleted"},
      {&t, 9, "Tasklist registry access error!"},
      {&t, list, "Tasklist #2 has been deleted"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.position) + " " + k.message);
    sink.Clear();
    std::int32_t p = k.position;
    if (k.registry == &c) {
      TCategoryRecord rec;
      // Starts with a foreign value, so the test fails if the call leaves the record as it found
      // it instead of filling in defaults.
      rec.Root = 99;
      GetCategory(c, p, rec);
      EXPECT_EQ(rec, TCategoryRecord{});
    } else {
      TTasklistRecord rec;
      rec.Value = 5;
      GetTasklist(t, p, rec);
      EXPECT_EQ(rec.Value, 100.0);
    }
    EXPECT_EQ(p, 0);
    if (k.message.empty()) {
      EXPECT_TRUE(sink.shown.empty());
    } else {
      ASSERT_EQ(sink.shown.size(), 1u);
      // Searching backwards from index 0 can match only at the very start, so this compares the
      // beginning of the message and leaves its remainder open.
      EXPECT_EQ(sink.Last().rfind(k.message, 0), 0u) << sink.Last();
    }
  }
}

TEST_F(CategoryTasklistTest, WritingACategoryUpdatesTheCollectionsCopies) {
  TCategoryRegistry r;
  const std::int32_t second = r.AddCategory(TCategoryRecord{}, "Second", false);
  // The collection keeps two copies, one for the current category and one for the category of the
  // tasklist. With these pointing at members 1 and 2, each write below must reach just the copy
  // that belongs to its member.
  neighbours.tasklistCategory = second;
  TCategoryRecord changed;
  changed.Hook = 42;
  changed.Ordinal = 7.25;

  // Position 0 is no member: the write is dropped and the current copy keeps the default Hook of
  // 1.
  WriteCategory(r, 0, changed);
  EXPECT_EQ(neighbours.currentCategoryRecord.Hook, 1);

  WriteCategory(r, 1, changed);
  EXPECT_EQ(neighbours.currentCategoryRecord, changed);
  EXPECT_NE(neighbours.tasklistCategoryRecord, changed);
  WriteCategory(r, second, changed);
  EXPECT_EQ(neighbours.tasklistCategoryRecord, changed);

  const auto bytes = Bytes(RegFile("category.dat"));
  ASSERT_EQ(bytes.size(), 2 * kCategoryRecordSize);
  // The second record starts at 43 and Hook follows the 4 bytes of Root, so it lies at offset 47.
  EXPECT_EQ(I32At(bytes, kCategoryRecordSize + 4), 42);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(CategoryTasklistTest, AddedNamesAreMadeUniqueAndACancelAddsNothing) {
  TCategoryRegistry r;
  TCategoryRecord rec;
  rec.Root = 5;
  const std::int32_t p = r.AddCategory(rec, "coll", false);
  ASSERT_EQ(p, 2);
  EXPECT_NE(Text(r, p), "coll");
  // The clashing name is extended, not replaced: it differs from "coll" but still begins with it.
  EXPECT_EQ(Text(r, p).rfind("coll", 0), 0u);
  std::int32_t q = p;
  TCategoryRecord back;
  GetCategory(r, q, back);
  EXPECT_EQ(back.Root, 5);

  // A cancelled name question must leave neither a text nor a record behind, so the result is 0
  // and the member count stays 2.
  sink.CancelInput();
  EXPECT_EQ(r.AddCategory(rec, "Asked", true), 0);
  EXPECT_EQ(r.HighestPosition, 2);

  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(r.AddCategory(rec, "Refused", false), 0);
  EXPECT_EQ(sink.Last(), "Cannot add category: Refused");
}

TEST_F(CategoryTasklistTest, ElementsInTheBranchOfTheRootBelongToTheCategory) {
  TCategoryRegistry r;
  TCategoryRecord rec;
  rec.Root = rec.Hook = 10;
  const std::int32_t p = r.AddCategory(rec, "Branch", false);
  // Maps each element to its parent. Element 12 climbs over 11 to the root 10 and belongs to the
  // category; 20 goes straight to 1 and does not.
  neighbours.parents = {{10, 1}, {11, 10}, {12, 11}, {20, 1}};
  EXPECT_TRUE(IsElementInCategory(r, 10, p));
  EXPECT_TRUE(IsElementInCategory(r, 12, p));
  EXPECT_FALSE(IsElementInCategory(r, 20, p));
  EXPECT_TRUE(IsElementInCategory(r, 20, 1));  // the first category spans the whole tree
}

TEST_F(CategoryTasklistTest, RenamingACategoryRefillsTheComboAndKeepsNamesUnique) {
  TCategoryRegistry r;
  const std::int32_t p = r.AddCategory(TCategoryRecord{}, "Other", false);
  r.RenameMember(p, "coll", false);
  EXPECT_NE(Text(r, p), "coll");
  EXPECT_EQ(neighbours.categoryComboFills, 1);
}

TEST_F(CategoryTasklistTest, DeletingACategoryRemovesItsReferencesFirst) {
  TCategoryRegistry r;
  const std::int32_t p = r.AddCategory(TCategoryRecord{}, "Other", false);
  // Access is checked before references are removed. In the other order a refused deletion would
  // leave the category in place with its references gone.
  SetAccessLevel(alLearnOnly);
  r.DeleteMember(p, false);
  EXPECT_TRUE(neighbours.removedCategories.empty());  // nothing happens below full access
  SetAccessLevel(alFullAccess);
  r.DeleteMember(p, false);
  EXPECT_EQ(neighbours.removedCategories, std::vector<std::int32_t>{p});
  EXPECT_TRUE(r.IsDeletedMember(p));
  EXPECT_EQ(neighbours.categoryComboFills, 1);
}

TEST_F(CategoryTasklistTest, RenamingATasklistCapitalizesMovesItsTaskFilesAndRefillsTheBox) {
  TTasklistRegistry r;
  const std::int32_t p = r.AddTasklist(TTasklistRecord{}, "Reading", false);
  neighbours.currentTasklist = p;
  // Each file holds its own extension as content, so the 4 bytes found later in the renamed .dat
  // show that it was moved and not created empty.
  for (const char* ext : {".dat", ".ptr", ".txt"}) WriteText(TaskFile(std::string("Reading") + ext), ext);

  r.RenameMember(p, "BOOKS TO READ", false);
  EXPECT_EQ(Text(r, p), "Books to read");
  EXPECT_EQ(Bytes(TaskFile("Books to read.dat")).size(), 4u);
  EXPECT_TRUE(fs::exists(TaskFile("Books to read.ptr")));
  EXPECT_FALSE(fs::exists(TaskFile("Reading.dat")));
  EXPECT_FALSE(fs::exists(TaskFile("Reading.ptr")));
  // A rename moves only the .dat and .ptr files; a .txt file of that name stays where it is.
  EXPECT_TRUE(fs::exists(TaskFile("Reading.txt")));
  EXPECT_FALSE(fs::exists(TaskFile("Books to read.txt")));
  // The renamed list is the current one, so it is released once and then made current again under
  // its new name.
  EXPECT_EQ(neighbours.tasklistFrees, 1);
  EXPECT_EQ(neighbours.currentTasklist, p);
  EXPECT_GE(neighbours.tasklistLoads, 2);  // made current on creation and set again
  // The main window's box shows the new name.
  EXPECT_EQ(neighbours.tasklistComboFills, 1);
  // A rename to the same name changes nothing there.
  r.RenameMember(p, "books to read", false);
  // "books to read" is capitalized to the name the member already has, so there is nothing to
  // refill.
  EXPECT_EQ(neighbours.tasklistComboFills, 1);
}

TEST_F(CategoryTasklistTest, DeletingATasklistRefusesTheCurrentOneAndDeletesTaskFiles) {
  TTasklistRegistry r;
  const std::int32_t p = r.AddTasklist(TTasklistRecord{}, "Old", false);
  for (const char* ext : {".dat", ".ptr", ".txt"}) WriteText(TaskFile(std::string("Old") + ext), "x");

  // Being current blocks the deletion even with full access, and the member stays.
  neighbours.currentTasklist = p;
  r.DeleteMember(p, false);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information), std::vector<std::string>{"Cannot delete current tasklist"});
  EXPECT_FALSE(r.IsDeletedMember(p));

  neighbours.currentTasklist = 1;
  SetAccessLevel(alLearnOnly);
  r.DeleteMember(p, false);
  EXPECT_TRUE(fs::exists(TaskFile("Old.dat")));  // below full access the tasks stay with the member
  EXPECT_TRUE(neighbours.removedTasklists.empty());

  SetAccessLevel(alFullAccess);
  r.DeleteMember(p, false);
  EXPECT_TRUE(r.IsDeletedMember(p));
  EXPECT_EQ(neighbours.removedTasklists, std::vector<std::int32_t>{p});
  // Deleting removes the .txt file as well, unlike renaming, which leaves it.
  for (const char* ext : {".dat", ".ptr", ".txt"}) EXPECT_FALSE(fs::exists(TaskFile(std::string("Old") + ext))) << ext;
  EXPECT_EQ(neighbours.tasklistComboFills, 1);
}

TEST_F(CategoryTasklistTest, DeletingAUsedTasklistOrCategoryAsksBeforeAnythingGoes) {
  TTasklistRegistry t;
  const std::int32_t list = t.AddTasklist(TTasklistRecord{}, "Used", false);
  for (const char* ext : {".dat", ".ptr", ".txt"}) WriteText(TaskFile(std::string("Used") + ext), "x");
  std::int32_t p = list;
  // One user is enough to make the confirmed deletion ask. The position is passed as a copy, so
  // that list keeps its number.
  t.AddUser(p, 7);
  neighbours.currentTasklist = 1;

  sink.Answer(mrNo);
  // The answer No must arrive before any step that cannot be undone: member, references, task
  // files and combo box are all checked to be untouched.
  t.DeleteMember(list, true);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Deleted member has 1 user(s)", 0), 0u);
  EXPECT_FALSE(t.IsDeletedMember(list));
  EXPECT_TRUE(neighbours.removedTasklists.empty());
  for (const char* ext : {".dat", ".ptr", ".txt"}) EXPECT_TRUE(fs::exists(TaskFile(std::string("Used") + ext))) << ext;
  EXPECT_EQ(neighbours.tasklistComboFills, 0);

  sink.Answer(mrYes);
  t.DeleteMember(list, true);
  // The messages are not cleared in between, so two means one question for each attempt.
  EXPECT_EQ(sink.Texts().size(), 2u);  // asked once, not again by the common deletion
  EXPECT_TRUE(t.IsDeletedMember(list));
  EXPECT_EQ(neighbours.removedTasklists, std::vector<std::int32_t>{list});
  EXPECT_FALSE(fs::exists(TaskFile("Used.dat")));

  TCategoryRegistry c;
  const std::int32_t category = c.AddCategory(TCategoryRecord{}, "Used", false);
  p = category;
  c.AddUser(p, 7);
  sink.Answer(mrNo);
  c.DeleteMember(category, true);
  EXPECT_FALSE(c.IsDeletedMember(category));
  EXPECT_TRUE(neighbours.removedCategories.empty());
  sink.Answer(mrYes);
  c.DeleteMember(category, true);
  EXPECT_TRUE(c.IsDeletedMember(category));
  EXPECT_EQ(neighbours.removedCategories, std::vector<std::int32_t>{category});
}

TEST_F(CategoryTasklistTest, TasklistRecordsAreWrittenInPlace) {
  TTasklistRegistry r;
  const std::int32_t p = r.AddTasklist(TTasklistRecord{}, "Two", false);
  TTasklistRecord rec;
  rec.Category = 2;
  rec.Value = 50;
  WriteTasklistRecord(r, p, rec);
  // Writing at position 0 does nothing: member 2 keeps its record and the file stays at two
  // records, 58 bytes.
  WriteTasklistRecord(r, 0, TTasklistRecord{});
  std::int32_t q = p;
  TTasklistRecord back;
  GetTasklist(r, q, back);
  EXPECT_EQ(back, rec);
  EXPECT_EQ(Bytes(RegFile("tasklist.dat")).size(), 2 * kTasklistRecordSize);
}

// Filespace slots: numbering, folders, the free list and its file, slot paths and copies into slots.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collection/slots.h"
#include "collection/bulk_add.h"
#include "collection/collection_links.h"
#include "collection_fixture.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "registries/collection_link.h"

namespace fs = std::filesystem;

namespace {

// Reads the list file as consecutive 32-bit little-endian numbers, in stored order. Order matters
// to the tests because allocation takes from the end of the list.
std::vector<std::int32_t> QueueFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  std::vector<std::int32_t> values;
  // The bound needs four whole bytes, so one to three trailing bytes are ignored and an empty file
  // gives an empty vector.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    values.push_back(std::int32_t(std::uint32_t(bytes[i]) | std::uint32_t(bytes[i + 1]) << 8 |
                                  std::uint32_t(bytes[i + 2]) << 16 | std::uint32_t(bytes[i + 3]) << 24));
  return values;
}

// Creates the parent folders first, since writing a file does not create them and slots above 10
// live in numbered subfolders. One byte is enough to make a slot count as taken.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  WriteBytes(path, {'x'});
}

class SlotsTest : public CollectionTest {
protected:
  // Must run before List() and FilespaceOnDisk(), which depend on the paths it sets.
  void OpenCollection(TDatabase& db) {
    kno = MakeCollection("Geo");
    base = dir.File("Geo");
    ASSERT_TRUE(Open(db, kno));
    sink.Clear();  // what the opening itself reported
    // Both file spaces start out as the same folder. Tests that need a separate second one set
    // SecondaryPath after this call.
    db.SecondaryPath = db.BasePath;
  }
  std::string List() const { return base + "/info/emptyslots.dat"; }
  // Decodes the header from the .Kno file instead of reading db.Header, so a test can tell a saved
  // count from one changed in memory alone.
  std::int32_t FilespaceOnDisk() const {
    const auto bytes = FileBytes(kno);
    return DecodeDataRecord(std::span<const std::uint8_t>(bytes.data(), bytes.size())).Filespace;
  }

  std::string kno, base;
};

}  // namespace

// A new collection has Filespace 0 and no list file, so loading creates slot 1 and saves both.
// Taking the last listed number makes the next one at once: after 1 is handed out the list holds 2
// and Filespace is 2. Filespace therefore counts the listed spare slot as well as those handed
// out.
TEST_F(SlotsTest, NewCollectionListsSlotOneAndHandsOutNumbersInOrder) {
  TDatabase db;
  OpenCollection(db);
  ASSERT_EQ(db.Header.Filespace, 0);
  db.LoadEmptySlots();
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{1});
  EXPECT_EQ(FilespaceOnDisk(), 1);

  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 1);
  // Allocation also leaves the slot's folder in the global ScratchPath, with a closing slash and
  // without the slot number.
  EXPECT_EQ(ScratchPath, base + "/elements/");
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{2});
  EXPECT_EQ(FilespaceOnDisk(), 2);
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 2);
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{3});
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// With both flags false, numbers advance in memory while the disk still shows list {1} and
// Filespace 1. SaveEmptySlots then writes list and header together: after 1 and 2 are gone, both
// say 3.
TEST_F(SlotsTest, AllocationWithoutSaveLeavesFilesAloneUntilTheNextSave) {
  TDatabase db;
  OpenCollection(db);
  db.LoadEmptySlots();
  EXPECT_EQ(db.AllocateFilespaceSlot(false, false), 1);
  EXPECT_EQ(db.AllocateFilespaceSlot(false, false), 2);
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{1});
  EXPECT_EQ(FilespaceOnDisk(), 1);
  db.SaveEmptySlots();
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{3});
  EXPECT_EQ(FilespaceOnDisk(), 3);
}

TEST_F(SlotsTest, SlotFoldersFollowTheNumber) {
  TDatabase db;
  OpenCollection(db);
  struct Case {
    std::int32_t slot;
    const char* folder;
  };
  // Ten slots share a folder and a folder has up to 30 subfolders, numbered from 1. The block is
  // (slot - 1) / 10, and block 0 is the elements folder itself. For 12345 the block is 1234 =
  // 1*900 + 11*30 + 4, hence 1/11/4. Four levels end at 10 * (1 + 30 + 900 + 27000 + 810000) =
  // 8379310, the last case.
  for (const Case& c : {Case{7, ""}, Case{11, "1/"}, Case{310, "30/"}, Case{311, "1/1/"}, Case{12345, "1/11/4/"},
                        Case{8379310, "30/30/30/30/"}}) {
    SCOPED_TRACE(c.slot);
    db.PrepareSlotFolder(c.slot);
    const std::string folder = base + "/elements/" + c.folder;
    EXPECT_EQ(ScratchPath, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(db.GetSlotPath(c.slot, "jpg", 0), folder + std::to_string(c.slot) + ".jpg");
  }
  // A slot beyond the folders' capacity has no place.
  db.PrepareSlotFolder(8379311);
  // The failed call clears ScratchPath instead of leaving the previous slot's folder there. Both
  // calls on the oversized number report, hence two errors.
  EXPECT_EQ(ScratchPath, "");
  EXPECT_EQ(db.GetSlotPath(8379311, "jpg", 0), "");
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 2u);

  // A new number gets its folders at allocation.
  db.Header.Filespace = 12344;
  // An empty queue in memory leaves nothing to reuse, so allocation has to extend Filespace from
  // 12344 to 12345.
  db.EmptySlots = std::make_unique<TQueue>();
  EXPECT_EQ(db.AllocateFilespaceSlot(false, false), 12345);
  EXPECT_EQ(ScratchPath, base + "/elements/1/11/4/");
}

// No list file exists yet, so loading rebuilds it by looking for files in slots 1 to 6 of both
// file spaces. Slots 1, 2 and 5 are taken in the primary space and 4 in the secondary, which
// leaves 3 and 6.
TEST_F(SlotsTest, RebuildListsOnlySlotsWithoutFilesAndAllocationReusesThem) {
  TDatabase db;
  OpenCollection(db);
  db.SecondaryPath = dir.File("Second");
  db.Header.Filespace = 6;
  Touch(base + "/elements/1.jpg");
  Touch(base + "/elements/2.PAR");  // any file keeps a slot taken
  Touch(dir.File("Second") + "/elements/4.mp3");
  Touch(base + "/elements/5.del");
  db.LoadEmptySlots();
  EXPECT_EQ(QueueFile(List()), (std::vector<std::int32_t>{3, 6}));

  // Numbers come off the end of the list, so 6 goes before 3. Taking 3 empties the list, and 7 is
  // created to refill it.
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 6);
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 3);
  EXPECT_EQ(QueueFile(List()), std::vector<std::int32_t>{7});
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 7);

  // A freed slot goes back on the list once, and only when it holds nothing.
  db.AddEmptySlot(3);
  db.AddEmptySlot(3);
  db.AddEmptySlot(1);
  // The 8 was listed when 7 was taken. The second 3 is a duplicate and slot 1 still holds 1.jpg,
  // so neither is added.
  EXPECT_EQ(QueueFile(List()), (std::vector<std::int32_t>{8, 3}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(SlotsTest, VerifiedAllocationSkipsAListedSlotThatHoldsAFile) {
  TDatabase db;
  OpenCollection(db);
  db.Header.Filespace = 5;
  db.LoadEmptySlots();
  ASSERT_EQ(QueueFile(List()), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  // The file appears after the list was built, so the list now wrongly offers 5, the first number
  // allocation will try.
  Touch(base + "/elements/5.gif");
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 4);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u);
  EXPECT_EQ(sink.Last(), "Non-empty filespace slot #5\r\nPath=" + base + "/elements/\r\n"
                         "Use File : Repair collection to check your data");
  // Slot 5 was dropped along with the allocated 4, so the same stale entry cannot be met again.
  EXPECT_EQ(QueueFile(List()), (std::vector<std::int32_t>{1, 2, 3}));
}

namespace {

// The free list as its file stores it: raw little-endian numbers.
void WriteSlotList(const std::string& path, const std::vector<std::int32_t>& numbers) {
  // The inverse of QueueFile. The cast to unsigned keeps the bit pattern of negative numbers: -7
  // is stored as F9 FF FF FF.
  std::vector<std::uint8_t> bytes;
  for (const std::int32_t v : numbers)
    for (int b = 0; b < 4; ++b) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * b)));
  WriteBytes(path, bytes);
}

}  // namespace

// Read from the end, the entries ahead of 6 all name slots that hold files. Passing over them
// costs a single message, and 6 is then handed out. The next call gives 7 silently, which shows
// that the used numbers have left the list.
TEST_F(SlotsTest, AListNamingUsedSlotsGivesOneMessageAndLosesThemAll) {
  TDatabase db;
  OpenCollection(db);
  db.Header.Filespace = 6;
  for (int slot = 1; slot <= 5; ++slot) Touch(base + "/elements/" + std::to_string(slot) + ".htm");
  WriteSlotList(List(), {6, 1, 2, 3, 4, 5, 1, 2, 3});
  db.LoadEmptySlots();
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 6);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
  sink.Clear();
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 7);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(SlotsTest, ListedNumbersThatAreNoSlotsAreDroppedAtTheOpening) {
  TDatabase db;
  OpenCollection(db);
  db.Header.Filespace = 3;
  // With Filespace 3 the valid slots are 1 to 3, so 2000000000, 0, -7 and 4 are dropped, as is the
  // repeated 3. That leaves {2, 3}, handed out as 3, then 2. The 4 that follows is a new number:
  // had the listed 4 survived, it would have come out first.
  WriteSlotList(List(), {2, 3, 2000000000, 0, -7, 3, 4});
  db.LoadEmptySlots();
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 3);
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 2);
  EXPECT_EQ(db.AllocateFilespaceSlot(true, true), 4);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  // A page stored with such a list lands in a slot of its own.
  const std::string page = dir.File("page.htm");
  WriteBytes(page, {'<', 'p', '>'});
  EXPECT_EQ(db.CopyFileToNewSlot(page), 5);
  EXPECT_EQ(db.SlotFileNameOfNumber(5, 2), base + "/elements/5.htm");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(SlotsTest, SlotPathsAndFileNames) {
  TDatabase db;
  OpenCollection(db);
  db.SecondaryPath = dir.File("Second");
  const std::string primary = base + "/elements/";
  const std::string secondary = dir.File("Second") + "/elements/";
  Touch(primary + "1.jpg");
  Touch(secondary + "2.png");
  Touch(primary + "3.lnk");
  Touch(primary + "4.PAR");
  Touch(primary + "4");
  Touch(primary + "4.wav");
  Touch(primary + "5.PAR");

  EXPECT_EQ(db.GetSlotPath(1, "jpg", 2), primary + "1.jpg");
  EXPECT_EQ(db.GetSlotPath(2, "png", 2), secondary + "2.png");
  // The slot holds no .htm file, but its .lnk file is found in place of the requested extension.
  EXPECT_EQ(db.GetSlotPath(3, "htm", 2), primary + "3.lnk");
  // Nothing is stored in slot 6, so the result is the bare number without the requested extension.
  EXPECT_EQ(db.GetSlotPath(6, "jpg", 2), primary + "6");
  EXPECT_EQ(db.GetSlotPath(2, "png", 3), secondary + "2.png");
  EXPECT_EQ(db.GetSlotPath(0, "png", 0), "");

  EXPECT_EQ(db.SlotFileNameOfNumber(1, 2), primary + "1.jpg");
  EXPECT_EQ(db.SlotFileNameOfNumber(2, 2), secondary + "2.png");
  // Mode 0 does not look in the secondary space, where the slot's file is; mode 2 in the line
  // above finds it.
  EXPECT_EQ(db.SlotFileNameOfNumber(2, 0), "");
  // Slot 4 also has a .PAR file and one without an extension. Neither counts as the slot's file,
  // and for slot 5, with a .PAR alone, the answer is empty.
  EXPECT_EQ(db.SlotFileNameOfNumber(4, 0), primary + "4.wav");
  EXPECT_EQ(db.SlotFileNameOfNumber(5, 2), "");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(SlotsTest, CopyIntoSlotsNormalizesExtensions) {
  TDatabase db;
  OpenCollection(db);
  db.LoadEmptySlots();
  struct Case {
    const char* source;
    const char* stored;
  };
  std::int32_t expected = 1;
  // The long forms of jpg, mpg and htm are shortened whatever their case. Other extensions keep
  // their spelling, so PNG stays in capitals.
  for (const Case& c : {Case{"a.JPEG", "jpg"}, Case{"b.Jpeg", "jpg"}, Case{"c.MPEG", "mpg"}, Case{"d.HTML", "htm"},
                        Case{"e.htm", "htm"}, Case{"f.PNG", "PNG"}}) {
    SCOPED_TRACE(c.source);
    const std::string source = dir.File(c.source);
    WriteBytes(source, {'d', 'a', 't', 'a'});
    const std::int32_t slot = db.CopyFileToNewSlot(source);
    EXPECT_EQ(slot, expected++);
    // After a copy ScratchPath holds the slot's path without extension, not just the folder that a
    // plain allocation leaves.
    EXPECT_EQ(ScratchPath, base + "/elements/" + std::to_string(slot));
    EXPECT_EQ(FileBytes(ScratchPath + "." + c.stored), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
  }
  // Into a given slot, replacing its file.
  WriteBytes(dir.File("g.jpg"), {'n', 'e', 'w'});
  EXPECT_EQ(db.CopyFileToSlot(dir.File("g.jpg"), 1), 1);
  EXPECT_EQ(FileBytes(base + "/elements/1.jpg"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(SlotsTest, FailedCopyReportsAndReturnsTheSlotToTheList) {
  TDatabase db;
  OpenCollection(db);
  db.LoadEmptySlots();
  const std::string missing = dir.File("missing.jpg");
  EXPECT_EQ(db.CopyFileToNewSlot(missing), 0);
  const auto errors = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors.back().rfind("Cannot copy to filespace \r\n" + missing + "\r\n", 0), 0u) << errors.back();
  // Slot 1 was taken for the copy, which put 2 on the list. The failure then appended 1 again, so
  // the number is not lost.
  EXPECT_EQ(QueueFile(List()), (std::vector<std::int32_t>{2, 1}));
  EXPECT_TRUE(VerifySlotAllocation(db, 1));
}

// A copy into the file space that fails is told once, in the file space's words with the copy's reason,
// by the collection and by the standalone link alike; after the full disk closed the collection's writes,
// a further copy says nothing more.
TEST_F(SlotsTest, AFailedCopyIntoTheFilespaceIsToldOnce) {
  enum TFault { Vanished, Unreadable, DiskFull };
  struct Case {
    const char* name;
    bool link;
    TFault fault;
    const char* reason;  // a text the one message holds
  };
  int round = 0;
  for (const Case& c : {Case{"link, vanished source", true, Vanished, "Cannot open file for copying"},
                        Case{"link, unreadable source", true, Unreadable, "Permission denied"},
                        Case{"link, disk full", true, DiskFull, "No space left on device"},
                        Case{"collection, vanished source", false, Vanished, "Cannot open file for copying"},
                        Case{"collection, unreadable source", false, Unreadable, "Permission denied"},
                        Case{"collection, disk full", false, DiskFull, "No space left on device"}}) {
    SCOPED_TRACE(c.name);
    const std::string name = "Fill" + std::to_string(++round);
    const std::string source = dir.File(name + ".jpg");
    if (c.fault != Vanished) WriteBytes(source, std::vector<std::uint8_t>(5000, 'p'));
    TDatabase db;
    TStandaloneCollectionLink link;
    if (c.link) {
      link.basePath = dir.File(name);
    } else {
      ASSERT_TRUE(Open(db, MakeCollection(name)));
      db.SecondaryPath = db.BasePath;
      db.LoadEmptySlots();
      ResumeWrites(db);
    }
    sink.Clear();
    // Faults are armed after the collection is open and its list saved, so that they strike the
    // copy and not the preparation.
    if (c.fault == Unreadable) ArmWriteFault({EACCES, fcOpenForRead, source, 1, -1});
    if (c.fault == DiskFull) ArmWriteFault({ENOSPC, fcEveryCall, dir.File(name) + "/elements/", 1, -1});
    const auto copy = [&] { return c.link ? link.CopyFileToSlot(source, 0) : db.CopyFileToNewSlot(source); };
    EXPECT_EQ(copy(), 0);
    const auto told = sink.Texts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind("Cannot copy to filespace \r\n" + source + "\r\n", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(c.reason), std::string::npos) << told[0];
    if (!c.link && c.fault == DiskFull) {
      EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
      DisarmWriteFault();
      sink.Clear();
      // The fault is already disarmed here, so this second failure comes from the collection's
      // stopped writes and not from the disk.
      EXPECT_EQ(copy(), 0);
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    }
    DisarmWriteFault();
    if (!c.link) EndWriteGuard(db);
  }
}

namespace {

// Cancels at the third poll of the progress box.
class CancellingView : public IProgressView {
public:
  // Static because the factory creates the view and the test has no handle on it. It must be reset
  // to 0 before use.
  static inline int polls = 0;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  // True at the third poll alone. A rebuild that carried on after it would poll further and push
  // the count past 3.
  bool PollCancel() override { return ++polls == 3; }
  void HideBox() override {}
};

std::unique_ptr<IProgressView> MakeCancellingView() { return std::make_unique<CancellingView>(); }

}  // namespace

// The third poll stops the rebuild after slots 1 to 299. Without the taken slot 4 that makes 298
// entries, so index 2 holds 3 and index 3 holds 5. The partial list goes to the file, while
// EmptySlots stays null in memory.
TEST_F(SlotsTest, CancelledRebuildListsTheSlotsCheckedSoFar) {
  TDatabase db;
  OpenCollection(db);
  db.Header.Filespace = 1500;
  Touch(base + "/elements/4.jpg");
  CancellingView::polls = 0;
  SetProgressViewFactory(&MakeCancellingView);
  db.RebuildEmptySlots();
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(CancellingView::polls, 3);
  EXPECT_EQ(db.EmptySlots, nullptr);
  const auto listed = QueueFile(List());
  ASSERT_EQ(listed.size(), 298u);
  EXPECT_EQ(listed[2], 3);
  EXPECT_EQ(listed[3], 5);
  EXPECT_EQ(listed.back(), 299);
}

// A number passes if it is listed or lies above Filespace. Slots 5 and 10 hold no file and still
// fail, because they are within the 10 counted slots but not on the list; 11 is the first number
// beyond them.
TEST_F(SlotsTest, VerifySlotAllocation) {
  TDatabase db;
  OpenCollection(db);
  db.Header.Filespace = 10;
  db.EmptySlots = std::make_unique<TQueue>();
  db.EmptySlots->Add(4, false);
  EXPECT_TRUE(VerifySlotAllocation(db, 4));
  EXPECT_TRUE(VerifySlotAllocation(db, 11));
  EXPECT_FALSE(VerifySlotAllocation(db, 5));
  EXPECT_FALSE(VerifySlotAllocation(db, 10));
}

TEST_F(SlotsTest, ReadOnlyAccessWritesNoListAndNoHeader) {
  TDatabase db;
  OpenCollection(db);
  // Set after the opening, so the load is what runs read-only. With write access the same call
  // would create the list and raise Filespace to 1.
  SetAccessLevel(alReadOnly);
  db.LoadEmptySlots();
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_EQ(db.Header.Filespace, 0);
  EXPECT_EQ(FilespaceOnDisk(), 0);
}

TEST_F(SlotsTest, OldMpegSlotFileMovesToItsMpgName) {
  TDatabase db;
  OpenCollection(db);
  Touch(base + "/elements/1/12.mpeg");
  // Starts as an unrelated path to show that the call replaces it with the slot's own. Slot 12 is
  // in block 1, hence the folder 1/.
  std::string path = dir.File("elsewhere.mpg");
  TCollectionRegistryLink link(db);
  RenameMpegToMpg(link, path, 12, "mpg");
  EXPECT_EQ(path, base + "/elements/1/12.mpg");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(base + "/elements/1/12.mpeg"));
}

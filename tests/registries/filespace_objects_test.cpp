// Object files in the filespace: slot files, link files, deleted markers, imports.
#include <filesystem>
#include <set>

#include "registry_fixture.h"

namespace fs = std::filesystem;

// Keeps two places apart: Source writes a file into a folder outside the filespace, and Slot names
// the file a slot should hold. Tests import the first and then look for the second.
class FilespaceTest : public RegistryTest {
protected:
  std::string Source(const std::string& name, const std::string& content = "data") {
    const std::string path = (dir.path() / "outside" / name).string();
    WriteText(path, content);
    return path;
  }
  std::string Slot(std::int32_t slot, const std::string& ext) { return link.GetSlotPath(slot, ext, 0); }
};

// The result "*" for a sound stands for an extension that the format does not determine, and an
// empty one means the member keeps no slot file. HTML text gives upper-case "HTM", so lookups on
// case-sensitive file systems cannot rely on the exact spelling.
TEST(SlotExtensions, ByKindAndFormat) {
  EXPECT_EQ(SlotFileExtension(rkImage, 5), "png");
  EXPECT_EQ(SlotFileExtension(rkImage, 3), "bmp");
  EXPECT_EQ(SlotFileExtension(rkSound, 0), "*");
  EXPECT_EQ(SlotFileExtension(rkScript, 0), "scr");
  EXPECT_EQ(SlotFileExtension(rkStyle, 0), "css");
  EXPECT_EQ(SlotFileExtension(rkText, tfHTML), "HTM");
  EXPECT_EQ(SlotFileExtension(rkText, tfRTF), "");
  EXPECT_EQ(SlotFileExtension(rkOLE, 0), "ole");
  EXPECT_EQ(SlotFileExtension(rkFont, 0), "");
}

TEST_F(FilespaceTest, ImportedFilesAreFoundByKindAndFormat) {
  SilentRegistryChanges = true;
  // Fixes the next slot number: the first import takes 12 and the second 13, even though they
  // belong to different registries.
  link.highestSlot = 11;
  TImageRegistry images;
  // The file arrives as "photo.PNG" but is stored with a lower-case extension. The last argument
  // is the element using the image, which gives the member one user.
  const std::int32_t img = ImportFileAsMember(images, Source("photo.PNG"), "photo", false, true, 3);
  ASSERT_NE(img, 0);
  EXPECT_EQ(images.GetFilespaceSlot(img), 12);
  EXPECT_EQ(images.GetMemberFormat(img), 5);
  EXPECT_EQ(images.GetUserCount(img), 1);
  std::string name;
  // Starts at -1 so that a call which sets no status is noticed.
  int status = -1;
  std::int32_t p = img;
  images.GetSlotFile(p, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(name, Slot(12, "png"));

  TSoundRegistry sounds;
  const std::int32_t snd = sounds.ImportObject(Source("Tune.WAV"), "tune");
  p = snd;
  sounds.GetSlotFile(p, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(name, Slot(13, "wav"));
  EXPECT_EQ(link.importFolders[rkSound], (dir.path() / "outside").string());
}

TEST_F(FilespaceTest, LinkFilesNameOutsideFilesWhateverTheirCase) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string outside = Source("far.jpg");
  const std::int32_t p = images.LinkExternalFile(outside);
  ASSERT_NE(p, 0);
  const std::int32_t slot = images.GetFilespaceSlot(p);
  // A link file written elsewhere in upper case is found as well.
  fs::rename(Slot(slot, "lnk"), Slot(slot, "LNK"));
  std::string name;
  int status = -1;
  std::int32_t q = p;
  // Returns the path written in the link file and not the link file itself.
  images.GetMemberFile(q, 2, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(name, outside);
  EXPECT_TRUE(images.IsLinkMember(p));
  EXPECT_TRUE(images.IsExternalMember(p));
  fs::remove(outside);
  // The link file is still there, but the status follows its target, so a vanished outside file
  // reads as missing.
  images.GetMemberFile(q, 2, name, false, status);
  EXPECT_EQ(status, sfMissing);
}

TEST_F(FilespaceTest, DeletingKeepsTheSlotWithAMarkerWhileUsersRemain) {
  SilentRegistryChanges = true;
  link.highestSlot = 11;
  TImageRegistry images;
  // This member gets users 1 and 2. The other is imported with user 0, which means none, so the
  // two deletions below take different paths.
  std::int32_t used = ImportFileAsMember(images, Source("a.gif"), "a", false, true, 1);
  images.AddUser(used, 2);
  std::int32_t unused = ImportFileAsMember(images, Source("b.gif"), "b", false, true, 0);
  ASSERT_EQ(images.GetFilespaceSlot(used), 12);
  ASSERT_EQ(images.GetFilespaceSlot(unused), 13);

  images.DeleteMember(used, false);
  EXPECT_TRUE(fs::exists(Slot(12, "del")));
  EXPECT_FALSE(fs::exists(Slot(12, "gif")));
  // Elements still refer to the member, so its record keeps slot 12 and the .del marker takes the
  // place of the picture. A lookup can then answer "deleted" instead of "missing".
  EXPECT_EQ(Record(images, used).FilespaceSlot, 12);
  std::string name;
  int status = -1;
  std::int32_t q = used;
  images.GetSlotFile(q, 0, name, true, status);
  EXPECT_EQ(status, sfDeleted);
  EXPECT_EQ(name, Slot(12, "del"));
  // The lookup also clears the position it was given, which is why a copy is passed.
  EXPECT_EQ(q, 0);

  images.DeleteMember(unused, false);
  EXPECT_FALSE(fs::exists(Slot(13, "gif")));
  EXPECT_EQ(Record(images, unused).FilespaceSlot, 0);
  // With no users left nothing needs a marker: file and slot number are dropped from the member,
  // and 13 can be handed out again.
  EXPECT_EQ(link.freeSlots, (std::set<std::int32_t>{13}));
}

TEST_F(FilespaceTest, SlotsWithSeveralFilesAreNotCleaned) {
  SilentRegistryChanges = true;
  TScriptRegistry scripts;
  const std::int32_t p = scripts.ImportObject(Source("run.scr"), "run");
  const std::int32_t slot = scripts.GetFilespaceSlot(p);
  // A second file makes it unclear what the slot holds, so deleting the member reports the slot
  // and leaves its files alone.
  WriteText(Slot(slot, "bak"), "x");
  sink.Clear();
  scripts.DeleteMember(p, false);
  EXPECT_EQ(sink.Last(), "Multiple files at filespace slot:\r\n" + Slot(slot, ""));
  EXPECT_TRUE(fs::exists(Slot(slot, "scr")));
}

TEST_F(FilespaceTest, HtmlTextMembersAreFoundWhateverTheExtensionCase) {
  TTextRegistry texts;
  const std::int32_t p = texts.AddText("page");
  texts.SetMemberFormat(p, tfHTML);
  texts.SetFilespaceSlot(p, 5);
  WriteText(Slot(5, "htm"), "<p>page</p>");
  std::string name;
  int status = -1;
  std::int32_t q = p;
  texts.GetSlotFile(q, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  // The name comes back in the case found on disk, "htm", and not as the "HTM" that the format
  // asks for.
  EXPECT_EQ(name, Slot(5, "htm"));
  // A plain text member has no file.
  const std::int32_t plain = texts.AddText("plain");
  q = plain;
  texts.GetSlotFile(q, 0, name, false, status);
  // A member that is not expected to have a file is told apart from one whose file is lost.
  EXPECT_EQ(status, sfNoFileExpected);
}

TEST_F(FilespaceTest, OleMembersKeepTheirDocumentUnderTheOleExtension) {
  SilentRegistryChanges = true;
  TOLERegistry ole;
  const std::int32_t p = ImportFileAsMember(ole, Source("sheet.ods"), "sheet", false, true, 0);
  ASSERT_NE(p, 0);
  std::string name;
  int status = -1;
  std::int32_t q = p;
  ole.GetSlotFile(q, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  // The original .ods extension is not kept in the slot; lookups for this kind expect .ole.
  EXPECT_EQ(ExtractFileExt(name), ".ole");
}

TEST_F(FilespaceTest, TheSameWebSourceIsImportedOnce) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string name = "cat (source=http://example.org/cat.jpg)";
  const std::int32_t a = images.ImportObject(Source("cat.jpg"), name);
  // The file differs but the source given in the name is the same, so the existing member is
  // returned and no second one is created.
  const std::int32_t b = images.ImportObject(Source("cat2.jpg"), name);
  EXPECT_EQ(a, b);
  EXPECT_EQ(images.SubsetCount(0), 1);
}

TEST_F(FilespaceTest, EmptyAndTinyFiles) {
  TImageRegistry images;
  const std::string empty = Source("empty.gif", "");
  EXPECT_FALSE(images.ImportFile(empty));
  EXPECT_EQ(sink.Last(), "File is empty: " + empty);
  SilentRegistryChanges = true;
  const std::int32_t p = images.ImportObject(Source("tiny.gif", "ab"), "tiny");
  ASSERT_NE(p, 0);
  // Two bytes are accepted on import and only draw a warning here, whereas an empty file is
  // refused outright.
  images.CheckObjectFileSize(p, Source("tiny.gif", "ab"));
  EXPECT_EQ(sink.Last().rfind("Warning! File size is 2 bytes", 0), 0u);
}

TEST_F(FilespaceTest, OverwritingAMemberFileKeepsOneFileInItsSlot) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string first = (dir.path() / "outside" / "a.jpg").string(), second = (dir.path() / "outside" / "b.png").string();
  WriteText(first, "jpeg bytes");
  WriteText(second, "png bytes");
  const std::int32_t p = images.ImportObject(first, "picture");
  ASSERT_GT(p, 0);
  const std::int32_t slot = images.GetFilespaceSlot(p);
  const std::string jpg = link.GetSlotPath(slot, "jpg", 0);
  ASSERT_TRUE(fs::exists(jpg));

  // Declined: nothing changes.
  sink.Answer(mrNo);
  images.OverwriteMemberFile(p, second, true);
  EXPECT_TRUE(fs::exists(jpg));
  // Format 2 is the .jpg that was imported; it becomes 5 only when the .png really replaces it.
  EXPECT_EQ(images.GetMemberFormat(p), 2);
  ASSERT_FALSE(sink.shown.empty());

  images.OverwriteMemberFile(p, second, false);
  EXPECT_EQ(images.GetFilespaceSlot(p), slot);
  EXPECT_EQ(images.GetMemberFormat(p), 5);
  // The new file has another extension and so does not overwrite the old one by name. The .jpg has
  // to be removed, or the slot would hold two files and could no longer be cleaned.
  EXPECT_FALSE(fs::exists(jpg));
  std::string name;
  int status = -1;
  std::int32_t q = p;
  images.GetSlotFile(q, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(Bytes(name), Bytes(second));
  int files = 0;
  // Adds 1 for each regular file in the folder of the slot.
  for (const auto& e : fs::directory_iterator(fs::path(name).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // The member's own file chosen again, and a file that cannot be copied: the file stays.
  images.OverwriteMemberFile(p, name, false);
  // Source and target are the same file here. Removing the old file before copying would lose the
  // only copy.
  EXPECT_EQ(Bytes(name), Bytes(second));
  sink.Clear();
  images.OverwriteMemberFile(p, (dir.path() / "outside" / "missing.png").string(), false);
  EXPECT_EQ(Bytes(name), Bytes(second));
  EXPECT_FALSE(sink.shown.empty());
}

TEST_F(FilespaceTest, FilesLyingInASlotAreTakenOverWithTheirSlot) {
  SilentRegistryChanges = true;
  link.highestSlot = 10;
  TImageRegistry images;
  // The file of slot 15 already lies in the filespace: the slot is claimed, 11..14 become free.
  const std::string inSlot = link.GetSlotPath(15, "png", 1);
  WriteText(inSlot, "png bytes");
  // The slot number is taken from the file's name. Claiming 15 while the highest slot is 10 raises
  // the highest to 15, and the numbers skipped, 11 to 14, go to the free slots instead of being
  // lost.
  const std::int32_t p = images.ImportStorageFile(inSlot);
  ASSERT_GT(p, 0);
  EXPECT_EQ(images.GetFilespaceSlot(p), 15);
  EXPECT_EQ(images.GetMemberFormat(p), 5);
  EXPECT_EQ(link.highestSlot, 15);
  EXPECT_EQ(link.freeSlots, (std::set<std::int32_t>{11, 12, 13, 14}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Another file of slot 15 (from elsewhere): the slot is taken, so it comes in as a new object.
  const std::string other = (dir.path() / "outside" / "15.png").string();
  WriteText(other, "other bytes");
  const std::int32_t q = images.ImportStorageFile(other);
  ASSERT_GT(q, 0);
  // The new object takes the lowest free slot, 11, rather than extending the filespace to 16.
  EXPECT_EQ(images.GetFilespaceSlot(q), 11);
  EXPECT_EQ(sink.Last(), "Slot already allocated\r\nImporting file: " + other);
  // The file already in slot 15 must not be overwritten by the outside file with the same number.
  EXPECT_EQ(Bytes(inSlot), std::vector<std::uint8_t>({'p', 'n', 'g', ' ', 'b', 'y', 't', 'e', 's'}));

  // A file of a free slot that lies outside the filespace is copied into that slot.
  const std::string outside13 = (dir.path() / "outside" / "13.jpg").string();
  WriteText(outside13, "jpeg bytes");
  const std::int32_t r = images.ImportStorageFile(outside13);
  ASSERT_GT(r, 0);
  // Slot 13 was freed by the first import and is still unused, so the number in the name can be
  // honoured.
  EXPECT_EQ(images.GetFilespaceSlot(r), 13);
  EXPECT_EQ(Bytes(link.GetSlotPath(13, "jpg", 0)), Bytes(outside13));

  // No number: a new object, and the log says so.
  sink.Clear();
  const std::string named = (dir.path() / "outside" / "photo.png").string();
  WriteText(named, "photo");
  EXPECT_GT(images.ImportStorageFile(named), 0);
  EXPECT_EQ(sink.Last(), "File absent from integrated storage:\r\n" + named);
}

// Takes one member through the states of its slot in turn: sound, beyond the filespace, shared
// with a stray file, and missing. Each step builds on what the one before left behind.
// VerifyMemberSlot receives the slot by reference and may change it, so the variable has to be
// followed along with the record.
TEST_F(FilespaceTest, TheRepairChecksEachMembersSlot) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string source = (dir.path() / "outside" / "a.png").string();
  WriteText(source, "png bytes");
  const std::int32_t p = images.ImportObject(source, "picture");
  ASSERT_GT(p, 0);
  std::int32_t slot = images.GetFilespaceSlot(p);

  // A sound slot: nothing to say.
  images.VerifyMemberSlot(p, slot);
  EXPECT_EQ(slot, images.GetFilespaceSlot(p));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_TRUE(link.reports.empty());

  // Beyond the filespace: reported, and the slot is claimed so that it is never handed out again.
  link.highestSlot = slot - 1;
  images.VerifyMemberSlot(p, slot);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).at(0).rfind("Slot beyond file space\r\nExtending the filespace to ", 0), 0u);
  EXPECT_EQ(link.highestSlot, slot);

  // A second file in the slot: the member's file moves to a new slot, the stray one stays.
  const std::string stray = link.GetSlotPath(slot, "txt", 0);
  WriteText(stray, "stray");
  const std::int32_t old = slot;
  link.repairing = true;
  images.VerifyMemberSlot(p, slot);
  // The stray file's owner is unknown, so it is left untouched and the member is the one that
  // moves.
  EXPECT_NE(slot, old);
  EXPECT_EQ(Bytes(link.GetSlotPath(slot, "png", 0)), Bytes(source));
  EXPECT_FALSE(fs::exists(link.GetSlotPath(old, "png", 0)));
  EXPECT_TRUE(fs::exists(stray));
  ASSERT_EQ(link.reports.size(), 1u);
  EXPECT_EQ(link.reports[0].rfind("Stray files at filespace slot #" + std::to_string(old) + "\r\n   Moving", 0), 0u);
  // The new number came back through the variable. It is stored in the member here, so that the
  // next steps check the slot the file has moved to.
  images.SetFilespaceSlot(p, slot);

  // A missing file: reported; while repairing the slot is reset.
  fs::remove(link.GetSlotPath(slot, "png", 0));
  link.reports.clear();
  // A copy, because repairing sets it to 0 while the expected messages still need the number.
  std::int32_t kept = slot;
  link.repairing = false;
  images.VerifyMemberSlot(p, kept);
  // Without repairing, a missing file is only reported and the slot number stays.
  EXPECT_EQ(kept, slot);
  ASSERT_EQ(link.reports.size(), 1u);
  EXPECT_EQ(link.reports[0].rfind("Missing filespace slot #" + std::to_string(slot) + " at:", 0), 0u);
  link.repairing = true;
  images.VerifyMemberSlot(p, kept);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(link.reports.back().rfind("Resetting a missing filespace slot #", 0), 0u);
}

// A member whose slot lies beyond the filespace and whose file is gone does not stretch the filespace to its
// number: it takes a new slot, which the repair lets go again with the missing file.
TEST_F(FilespaceTest, AMissingFileBeyondTheFilespaceTakesANewSlot) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::int32_t p = images.ImportObject(Source("a.png", "png bytes"), "picture");
  ASSERT_GT(p, 0);
  const std::int32_t highest = link.highestSlot;
  const std::int32_t beyond = highest + 50;
  // Only the number in the record changes. The picture stays in its old slot, so nothing lies in
  // the slot the member now names.
  images.SetFilespaceSlot(p, beyond);
  for (const bool repairing : {false, true}) {
    SCOPED_TRACE(repairing ? "repairing" : "checking");
    link.repairing = repairing;
    link.reports.clear();
    sink.Clear();
    // Each round starts again from the distant number, because the call replaces it.
    std::int32_t slot = beyond;
    images.VerifyMemberSlot(p, slot);
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).at(0).rfind("Slot beyond file space\r\n", 0), 0u);
    // Claiming the distant slot would have opened some fifty empty ones for a file that does not
    // exist.
    EXPECT_LT(link.highestSlot, beyond);
    ASSERT_EQ(link.reports.size(), 1u);
    if (repairing) {
      EXPECT_EQ(slot, 0);
      // The report names the original number and not the new slot taken in between, so it can be
      // matched with the member's record.
      EXPECT_EQ(link.reports[0].rfind("Resetting a missing filespace slot #" + std::to_string(beyond) + " at:", 0), 0u)
          << link.reports[0];
    } else {
      // When only checking, the member ends with a real slot inside the filespace; when repairing,
      // that slot is given up again and 0 remains.
      EXPECT_GT(slot, 0);
      EXPECT_LE(slot, link.highestSlot);
      EXPECT_EQ(link.reports[0].rfind("Missing filespace slot #" + std::to_string(beyond) + " at:", 0), 0u)
          << link.reports[0];
    }
  }
}

// A video slot file kept under the old ".mpeg" name is found under its ".mpg" name, moved there once.
TEST_F(FilespaceTest, AnOldMpegVideoFileIsFoundUnderItsMpgName) {
  SilentRegistryChanges = true;
  TVideoRegistry videos;
  const std::int32_t clip = videos.ImportObject(Source("clip.mpg"), "clip");
  ASSERT_NE(clip, 0);
  const std::int32_t slot = videos.GetFilespaceSlot(clip);
  // Puts the file back under the old extension by hand, as an older collection would hold it.
  fs::rename(Slot(slot, "mpg"), Slot(slot, "mpeg"));
  std::string name;
  int status = -1;
  std::int32_t p = clip;
  // This lookup has a side effect: finding only the .mpeg file, it renames it to .mpg and returns
  // the new name, so the old name is gone afterwards.
  videos.GetSlotFile(p, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(name, Slot(slot, "mpg"));
  EXPECT_TRUE(fs::exists(Slot(slot, "mpg")));
  EXPECT_FALSE(fs::exists(Slot(slot, "mpeg")));
}

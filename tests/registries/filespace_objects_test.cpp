// Object files in the filespace: slot files, link files, deleted markers, imports.
#include <filesystem>

#include "registry_fixture.h"

namespace fs = std::filesystem;

class FilespaceTest : public RegistryTest {
protected:
  std::string Source(const std::string& name, const std::string& content = "data") {
    const std::string path = (dir.path() / "outside" / name).string();
    WriteText(path, content);
    return path;
  }
  std::string Slot(std::int32_t slot, const std::string& ext) { return link.GetSlotPath(slot, ext, 0); }
};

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
  link.highestSlot = 11;
  TImageRegistry images;
  const std::int32_t img = ImportFileAsMember(images, Source("photo.PNG"), "photo", false, true, 3);
  ASSERT_NE(img, 0);
  EXPECT_EQ(images.GetFilespaceSlot(img), 12);
  EXPECT_EQ(images.GetMemberFormat(img), 5);
  EXPECT_EQ(images.GetUserCount(img), 1);
  std::string name;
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
  images.GetMemberFile(q, 2, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(name, outside);
  EXPECT_TRUE(images.IsLinkMember(p));
  EXPECT_TRUE(images.IsExternalMember(p));
  fs::remove(outside);
  images.GetMemberFile(q, 2, name, false, status);
  EXPECT_EQ(status, sfMissing);
}

TEST_F(FilespaceTest, DeletingKeepsTheSlotWithAMarkerWhileUsersRemain) {
  SilentRegistryChanges = true;
  link.highestSlot = 11;
  TImageRegistry images;
  std::int32_t used = ImportFileAsMember(images, Source("a.gif"), "a", false, true, 1);
  images.AddUser(used, 2);
  std::int32_t unused = ImportFileAsMember(images, Source("b.gif"), "b", false, true, 0);
  ASSERT_EQ(images.GetFilespaceSlot(used), 12);
  ASSERT_EQ(images.GetFilespaceSlot(unused), 13);

  images.DeleteMember(used, false);
  EXPECT_TRUE(fs::exists(Slot(12, "del")));
  EXPECT_FALSE(fs::exists(Slot(12, "gif")));
  EXPECT_EQ(Record(images, used).FilespaceSlot, 12);
  std::string name;
  int status = -1;
  std::int32_t q = used;
  images.GetSlotFile(q, 0, name, true, status);
  EXPECT_EQ(status, sfDeleted);
  EXPECT_EQ(name, Slot(12, "del"));
  EXPECT_EQ(q, 0);

  images.DeleteMember(unused, false);
  EXPECT_FALSE(fs::exists(Slot(13, "gif")));
  EXPECT_EQ(Record(images, unused).FilespaceSlot, 0);
  EXPECT_EQ(link.freeSlots, (std::set<std::int32_t>{13}));
}

TEST_F(FilespaceTest, SlotsWithSeveralFilesAreNotCleaned) {
  SilentRegistryChanges = true;
  TScriptRegistry scripts;
  const std::int32_t p = scripts.ImportObject(Source("run.scr"), "run");
  const std::int32_t slot = scripts.GetFilespaceSlot(p);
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
  EXPECT_EQ(name, Slot(5, "htm"));
  // A plain text member has no file.
  const std::int32_t plain = texts.AddText("plain");
  q = plain;
  texts.GetSlotFile(q, 0, name, false, status);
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
  EXPECT_EQ(ExtractFileExt(name), ".ole");
}

TEST_F(FilespaceTest, TheSameWebSourceIsImportedOnce) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string name = "cat (source=http://example.org/cat.jpg)";
  const std::int32_t a = images.ImportObject(Source("cat.jpg"), name);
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
  images.CheckObjectFileSize(p, Source("tiny.gif", "ab"));
  EXPECT_EQ(sink.Last().rfind("Warning! File size is 2 bytes", 0), 0u);
}

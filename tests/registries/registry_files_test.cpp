// Member, text, user and index files: byte layouts, the class family, opening and closing.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <limits>
#include <memory>

#include "foundation/file_copy.h"
#include "foundation/record_file.h"
#include "foundation/shell_services.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registry_fixture.h"
#include "support/stat_calls.h"

namespace fs = std::filesystem;

TEST(RegistryRecords, MemberRecordFieldsLieAtTheirOffsets) {
  TRegistryMember m;
  m.UserCount = 0x01020304;
  m.Format = 5;
  m.Redirected = 1;
  m.RedirectTo = 7;
  m.TextOffset = 8;
  m.TextLength = 9;
  m.UserListHead = 10;
  m.FilespaceSlot = 11;
  m.SlotData = -1;
  std::array<std::uint8_t, kRegistryMemberSize> b{};
  EncodeRegistryMember(m, b);
  const std::array<std::uint8_t, 30> expected{4, 3, 2, 1, 5, 1, 7, 0, 0, 0, 8, 0, 0, 0, 9,
                                              0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(b, expected);
  EXPECT_EQ(DecodeRegistryMember(b), m);

  std::array<std::uint8_t, kRegistryUserSize> u{};
  EncodeRegistryUser({300, 2}, u);
  EXPECT_EQ(u, (std::array<std::uint8_t, 8>{0x2C, 1, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(DecodeRegistryUser(u), (TRegistryUser{300, 2}));
}

TEST(RegistryRecords, TextRecordEndsInZeroPositionAndOne) {
  EXPECT_EQ(EncodeRegistryTextRecord("abc", 7), std::string("abc\0\x07\0\0\0\x01", 9));
}

TEST(RegistryRecords, NormalizedTextsHoldNoDelimiters) {
  EXPECT_EQ(TRegistry::NormalizeText("a\x01" "b\x1A" "c \r\n"), "a\x03" "b\x03" "c");
  EXPECT_EQ(TRegistry::NormalizeText(std::string("x\0y  ", 5)), "x\x03y");
}

TEST_F(RegistryTest, EveryKindCreatesItsFilesInItsFolder) {
  link.basePath = (dir.path() / "coll").string();
  struct Case {
    std::function<std::unique_ptr<TRegistry>()> make;
    std::uint8_t kind;
    std::string path;  // base path relative to the temp folder
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TTextRegistry>(); }, rkText, "coll/registry/text"},
      {[] { return std::make_unique<TFontRegistry>(); }, rkFont, "coll/registry/font"},
      {[] { return std::make_unique<TLexiconRegistry>(); }, rkLexicon, "coll/registry/lexicon"},
      {[] { return std::make_unique<TImageRegistry>(); }, rkImage, "coll/registry/image"},
      {[] { return std::make_unique<TSoundRegistry>(); }, rkSound, "coll/registry/sound"},
      {[] { return std::make_unique<TVideoRegistry>(); }, rkVideo, "coll/registry/video"},
      {[] { return std::make_unique<TScriptRegistry>(); }, rkScript, "coll/registry/script"},
      {[] { return std::make_unique<TStyleRegistry>(); }, rkStyle, "coll/registry/style"},
      {[] { return std::make_unique<TBinaryRegistry>(); }, rkBinary, "coll/registry/program"},
      {[] { return std::make_unique<TTemplateRegistry>(); }, rkTemplate, "coll/registry/template"},
      {[] { return std::make_unique<TTranslationRegistry>("German"); }, rkTranslation, "coll/translat/German"},
      {[] { return std::make_unique<TOneTwinRegistry>(rkFirstTwin, "ipa1"); }, rkFirstTwin, "program/phonetic/ipa1"},
      {[] { return std::make_unique<TOneTwinRegistry>(rkSecondTwin, "ipa2"); }, rkSecondTwin, "program/phonetic/ipa2"},
      {[] { return std::make_unique<TCommentRegistry>(); }, rkComment, "coll/registry/comment"},
      {[] { return std::make_unique<TOLERegistry>(); }, rkOLE, "coll/registry/ole"},
      {[] { return std::make_unique<TCategoryRegistry>(); }, rkCategory, "coll/registry/category"},
      {[] { return std::make_unique<TTasklistRegistry>(); }, rkTasklist, "coll/registry/tasklist"},
      {[] { return std::make_unique<TReferenceRegistry>(); }, rkReference, "coll/registry/reference"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = c.make();
    EXPECT_EQ(r->Kind, c.kind);
    const std::string base = (dir.path() / c.path).string();
    EXPECT_EQ(r->BasePath(), base);
    for (const char* ext : {".mem", ".rtx", ".lst", ".ptr"}) EXPECT_TRUE(fs::exists(base + ext)) << ext;
    const bool textKind = c.kind == rkText || c.kind == rkComment || c.kind == rkFirstTwin || c.kind == rkSecondTwin;
    EXPECT_EQ(fs::exists(base + ".rtf"), textKind);
    EXPECT_EQ(r->CurrentSubset, 0);
    // A new category or tasklist registry starts with its first member, the template registry with the
    // predefined templates.
    const std::int32_t initial = c.kind == rkCategory || c.kind == rkTasklist ? 1 : c.kind == rkTemplate ? 14 : 0;
    EXPECT_EQ(r->HighestPosition, initial);
    // Keep the files: an empty registry removes them when it goes.
    r->AddText("x");
    bool opened = false;
    r->OpenFiles(opened);
    const bool dataKind = c.kind == rkFont || c.kind == rkCategory || c.kind == rkTasklist || c.kind == rkReference;
    EXPECT_EQ(r->DataOpen, dataKind);
    r->CloseFiles(opened);
    EXPECT_FALSE(r->DataOpen);
  }
  // The font registry's record file is there from its first opening, empty until a font is added.
  ASSERT_TRUE(fs::exists(RegFile("font.dat")));
  EXPECT_EQ(fs::file_size(RegFile("font.dat")), 0u);
  EXPECT_TRUE(fs::exists(RegFile("category.dat")));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A collection that may not be written gets no record file by being opened, and says nothing about it;
// a font member then reads as the default font.
TEST_F(RegistryTest, AReadOnlyCollectionGetsNoFontFileByOpening) {
  TFontRegistry fonts;
  link.registries[rkFont] = &fonts;
  const std::int32_t member = fonts.AddObjectMember("Recordless", 0);
  fs::remove(RegFile("font.dat"));
  sink.Clear();
  SetAccessLevel(alReadOnly);
  {
    bool opened = false;
    fonts.OpenFiles(opened);
    EXPECT_FALSE(fonts.DataOpen);
    TFontRecord read;
    std::int32_t p = member;
    fonts.GetFontRecord(p, read);
    EXPECT_EQ(read, link.DefaultFontRecord());
    fonts.CloseFiles(opened);
  }
  SetAccessLevel(alFullAccess);
  EXPECT_FALSE(fs::exists(RegFile("font.dat")));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The registry folder is made with the file utilities' prompts: a file standing in its way is offered for
// deletion, and the registry is created once it has gone.
TEST_F(RegistryTest, AFileInTheWayOfTheRegistryFolderIsOfferedForDeletion) {
  const std::string folder = link.basePath + "/registry";
  WriteText(folder, "not a folder");
  sink.Answer(mrYes);
  {
    TCommentRegistry r;
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::YesNo);
    EXPECT_EQ(sink.shown[0].text, "Delete obstructing file:\r\n" + folder);
    EXPECT_EQ(sink.shown.size(), 1u) << sink.Last();
    EXPECT_TRUE(fs::is_directory(folder));
    for (const char* ext : {".mem", ".rtx", ".lst", ".ptr", ".rtf"}) EXPECT_TRUE(fs::exists(RegFile("comment") + ext)) << ext;
    EXPECT_NE(r.AddText("kept"), 0);
  }
  // Kept: the file is the user's, and the registry is not made.
  const std::string other = link.basePath + "/translat";
  WriteText(other, "mine");
  sink.Clear();
  sink.Answer(mrNo);
  TTranslationRegistry t("German");
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown[0].text, "Delete obstructing file:\r\n" + other);
  const auto texts = sink.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot create directory\r\nFile already exists:\r\n" + other),
            texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_EQ(Bytes(other), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST_F(RegistryTest, RepairCopiesUseNamesOfTheirOwn) {
  RepairCopyMode = true;
  TTextRegistry r;
  RepairCopyMode = false;
  EXPECT_EQ(r.Name, "Rtext");
  for (const char* ext : {".mem", ".rtx", ".lst", ".ptr"}) EXPECT_TRUE(fs::exists(RegFile(std::string("Rtext") + ext)));
  EXPECT_FALSE(fs::exists(RegFile("text.mem")));
  r.AddText("kept");
  EXPECT_EQ(r.GetMemberCaption(1), "Text #1: \"kept\"");
}

// A repair's rebuild appends the members it carries over in rows: the files and the name index come out
// as AddItem leaves them for the same texts one at a time, a text not in normal form normalised too.
TEST_F(RegistryTest, MembersAppendedInARowAreTheMembersAddItemAppends) {
  const std::vector<std::string> texts = {"alpha", "b\x01ta \r\n", "gamma   ", std::string("de\0l\x1Ata", 8), "epsilon"};
  struct TMade {
    std::vector<std::uint8_t> text, members;
    std::vector<std::int32_t> index;
    std::vector<std::string> captions;
  };
  const auto make = [&](bool inARow) {
    TMade made;
    {
      RepairCopyMode = true;
      TTextRegistry r;
      RepairCopyMode = false;
      bool opened = false;
      r.OpenFiles(opened);
      r.AddItem(std::numeric_limits<std::int32_t>::max(), "first", 0);
      if (inARow) {
        EXPECT_EQ(r.AppendMembers(texts), 2);
      } else {
        for (const std::string& t : texts) r.AddItem(std::numeric_limits<std::int32_t>::max(), t, 0);
      }
      EXPECT_EQ(r.HighestPosition, 6);
      made.index = r.SubsetIndex[0]->ToVector();
      for (std::int32_t p = 1; p <= r.HighestPosition; ++p) made.captions.push_back(r.GetMemberCaption(p));
      r.CloseFiles(opened);
    }
    made.text = Bytes(RegFile("Rtext.rtx"));
    made.members = Bytes(RegFile("Rtext.mem"));
    for (const char* ext : {".mem", ".rtx", ".lst", ".ptr"}) fs::remove(RegFile(std::string("Rtext") + ext));
    return made;
  };
  const TMade single = make(false), row = make(true);
  EXPECT_EQ(row.text, single.text);
  EXPECT_EQ(row.members, single.members);
  EXPECT_EQ(row.index, single.index);
  EXPECT_EQ(row.captions, single.captions);
  EXPECT_EQ(row.captions[2], "Text #3: \"b\x03ta\"");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(RegistryTest, OlderTextFileIsRenamedAndNothingElseChanges) {
  WriteText(RegFile("text.mem"), std::string(30, '\0'));
  WriteText(RegFile("text.REG"), "hello");
  {
    TTextRegistry r;
    EXPECT_EQ(r.HighestPosition, 1);
    EXPECT_FALSE(fs::exists(RegFile("text.REG")));
    EXPECT_EQ(Bytes(RegFile("text.rtx")).size(), 5u);
    r.AddText("keep");  // so that the files stay
  }
  EXPECT_FALSE(fs::exists(RegFile("text.rtf")));
}

TEST_F(RegistryTest, AFailedRenameOfTheOlderTextFileHaltsThroughTheShell) {
  class THaltRecorder : public IShellServices {
  public:
    void HaltProgram() override { ++halts; }
    int halts = 0;
  } shell;
  SetShellServices(&shell);
  // A folder cannot take the place of what the link stands for, so the move fails, as root too.
  WriteText(RegFile("text.mem"), std::string(30, '\0'));
  fs::create_directories(RegFile("text.reg"));
  fs::create_symlink(RegFile("nowhere"), RegFile("text.rtx"));
  { TTextRegistry r; }
  SetShellServices(nullptr);
  EXPECT_EQ(shell.halts, 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text,
            "Cannot rename registry extensions from REG to RTX\r\nKorvantis will now abort to protect your data\r\n"
            "Contact Korvantis support urgently");
  EXPECT_TRUE(fs::is_directory(RegFile("text.reg")));
}

TEST_F(RegistryTest, ARecordFileThatCannotBeCreatedIsNamedByItsKind) {
  struct Case {
    const char* file;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"category.dat", [] { TCategoryRegistry r; }, "Cannot create category file\r\n"},
      {"tasklist.dat", [] { TTasklistRegistry r; }, "Cannot create tasklist file\r\n"},
  };
  for (const Case& c : cases) {
    sink.Clear();
    // A link into a folder that does not exist: the file cannot be made there, as root too.
    fs::create_directories(RegFile(""));
    fs::create_symlink(dir.path() / "missing" / c.file, RegFile(c.file));
    c.make();
    ASSERT_FALSE(sink.shown.empty()) << c.file;
    EXPECT_EQ(sink.shown[0].text, c.message + RegFile(c.file)) << c.file;
  }
}

TEST_F(RegistryTest, AnEmptyRegistryLeavesNoFilesBehind) {
  {
    TImageRegistry r;
    WriteText(RegFile("image.xyz"), "stray");
    WriteText(RegFile("imagery.mem"), "other registry");
  }
  EXPECT_FALSE(fs::exists(RegFile("image.mem")));
  EXPECT_FALSE(fs::exists(RegFile("image.xyz")));
  EXPECT_TRUE(fs::exists(RegFile("imagery.mem")));
}

TEST_F(RegistryTest, TwinPairNamesComeFromSevenLetters) {
  TTwinRegistries pair("phonetics");
  EXPECT_EQ(pair.First->Name, "phoneti1");
  EXPECT_EQ(pair.Second->Name, "phoneti2");
  EXPECT_EQ(pair.First->Twin, pair.Second.get());
  EXPECT_EQ(pair.Second->Owner, &pair);
  EXPECT_FALSE(HasTranslationRegistry("none"));
  EXPECT_FALSE(HasTranslationRegistry("NONE"));
  EXPECT_TRUE(HasTranslationRegistry("German"));
}

TEST_F(RegistryTest, NestedOperationsOpenOnceAndSaveTheIndexAtTheOuterClose) {
  TTextRegistry r;
  bool outer = false, inner = false;
  r.OpenFiles(outer);
  EXPECT_TRUE(outer);
  r.OpenFiles(inner);
  EXPECT_FALSE(inner);
  r.AddText("alpha");  // a complete public operation inside the outer pair
  r.CloseFiles(inner);
  EXPECT_TRUE(r.FilesOpen);
  EXPECT_TRUE(Bytes(RegFile("text.ptr")).empty());
  r.CloseFiles(outer);
  EXPECT_FALSE(r.FilesOpen);
  EXPECT_EQ(Bytes(RegFile("text.ptr")), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST_F(RegistryTest, MissingMemberFileLeavesTheRegistryClosed) {
  TImageRegistry r;
  r.AddText("one");
  fs::remove(RegFile("image.mem"));
  sink.Clear();
  bool opened = false;
  r.OpenFiles(opened);
  EXPECT_FALSE(r.FilesOpen);
  EXPECT_FALSE(r.TextFile.IsOpen());
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts()[0].rfind("Error accessing file\r\n" + RegFile("image") + ".mem", 0), 0u);
  r.CloseFiles(opened);
  // Record access on the closed registry reports and yields the neutral value.
  EXPECT_EQ(r.GetUserCount(1), 0);
}

TEST_F(RegistryTest, PositionsOutsideTheRegistryYieldNeutralValues) {
  TTextRegistry r;
  r.AddText("a");
  r.AddText("b");
  sink.Clear();
  EXPECT_EQ(r.GetUserCount(0), 0);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(r.GetMemberFormat(3), 0);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0],
            "Text registry access error!\r\n   Accessing registry member that does not exist\r\n   Position=3\r\n   "
            "Highest position=2");
  EXPECT_EQ(link.modificationFlags & 4, 4);
}

// A report that cannot be shown at all falls back to the plain system box, captioned so that the user knows
// to quit.
TEST_F(RegistryTest, ARegistryErrorThatCannotBeShownBecomesAPlainFatalBox) {
  TTextRegistry r;
  struct TBrokenLog : IMessageTarget {
    void LogMessage(const std::string&, bool) override { throw std::runtime_error("log is gone"); }
  } broken;
  ActiveProgressBox = &broken;
  r.ReportError("Cannot access registry text pointer");
  ActiveProgressBox = nullptr;
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(sink.systemMessages, std::vector<std::string>{"Fatal error!"});
  EXPECT_EQ(sink.systemCaptions, std::vector<std::string>{"Quit Korvantis!"});
}

TEST_F(RegistryTest, AllocationProbesOnlyExistingRecords) {
  TTextRegistry r;
  for (const char* t : {"a", "b", "c", "d", "e"}) r.AddText(t);
  bool opened = false;
  r.OpenFiles(opened);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.AllocatePosition(), 6);
  r.CloseFiles(opened);
}

TEST_F(RegistryTest, DeletedMemberWithUsersIsNeverReused) {
  TTextRegistry r;
  const std::int32_t used = r.AddWideItem("used", 5);
  for (const char* t : {"b", "c"}) r.AddText(t);
  r.DeleteMember(used, false);
  EXPECT_TRUE(r.IsDeletedMember(used));
  EXPECT_EQ(Record(r, used).UserCount, 1);
  for (int i = 0; i < 30; ++i) EXPECT_NE(r.AddText("new " + std::to_string(i)), used);
}

// The image of a registry file: blocks read at their first use, no size limit, a bounded number held,
// every write kept in step (also writes that extend the file or leave a gap before their bytes).
TEST_F(RegistryTest, AFileImageHoldsTheBlocksUsedAndStaysInStepWithWrites) {
  constexpr std::size_t kB = TRegistryFile::kImageBlock;
  const std::size_t savedLimit = TRegistryFile::ImageLimit;
  TRegistryFile::ImageLimit = 3 * kB;
  const std::string path = (dir.path() / "image.bin").string();
  std::vector<std::uint8_t> model(7 * kB + 100);
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  WriteText(path, std::string(model.begin(), model.end()));

  TRegistryFile f;
  f.KeepImage(true);
  f.Open(path, true, false);
  std::uint8_t byte = 0;
  f.ReadAt(5 * kB + 3, &byte, 1);
  EXPECT_EQ(byte, model[5 * kB + 3]);
  EXPECT_EQ(f.ImageBytes(), kB) << "one read holds its block alone";

  struct Write {
    std::int64_t offset;
    std::size_t n;
  };
  const std::vector<Write> writes = {
      {3 * kB - 5, 10},          // across a block border
      {7 * kB + 90, 30},         // over the end, in the last held block
      {7 * kB + 200, 20},        // a gap of zeros before the bytes
      {9 * kB + 10, 5},          // blocks beyond the old end, the last one's tail zeros
      {0, 1},                    // the first byte
  };
  // Reads [from, to) through the image and compares it with the model.
  const auto check = [&](std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> got(to - from);
    f.ReadAt(static_cast<std::int64_t>(from), got.data(), got.size());
    return std::equal(got.begin(), got.end(), model.begin() + static_cast<std::ptrdiff_t>(from));
  };
  std::uint8_t fill = 1;
  for (const Write& w : writes) {
    SCOPED_TRACE(w.offset);
    // The blocks the write meets and the block of the file's end are held when it comes.
    const std::size_t oldEnd = model.size();
    const std::size_t from = std::min<std::size_t>(w.offset, oldEnd - 1) / kB * kB;
    ASSERT_TRUE(check(oldEnd - 1, oldEnd));
    ASSERT_TRUE(check(from, std::min(oldEnd, w.offset + w.n)));
    const std::vector<std::uint8_t> bytes(w.n, fill++);
    f.WriteAt(w.offset, bytes.data(), bytes.size());
    if (model.size() < w.offset + w.n) model.resize(w.offset + w.n, 0);
    std::copy(bytes.begin(), bytes.end(), model.begin() + w.offset);
    EXPECT_TRUE(check(std::min(from, oldEnd / kB * kB), model.size()));
    EXPECT_LE(f.ImageBytes(), TRegistryFile::ImageLimit);
  }
  std::vector<std::uint8_t> all(model.size());
  f.ReadAt(0, all.data(), all.size());
  EXPECT_EQ(all, model);
  EXPECT_EQ(Bytes(path), model);
  // Kept while closed; gone when the file has changed its size meanwhile.
  f.Close();
  EXPECT_TRUE(f.ReadImage(static_cast<std::int64_t>(model.size()) - 4, &byte, 1));
  EXPECT_EQ(byte, model[model.size() - 4]);
  std::ofstream(path, std::ios::binary | std::ios::app) << "x";
  f.Open(path, false, false);
  EXPECT_FALSE(f.HasImage());
  f.Close();
  TRegistryFile::ImageLimit = savedLimit;
}

// In a pass a range comes straight from the file's mapping unless the image holds all of it (a read then
// takes it from the image); outside a pass, past the end or with nothing asked there is no view.
TEST_F(RegistryTest, APassViewsARangeTheImageDoesNotHoldWhole) {
  constexpr std::size_t kB = TRegistryFile::kImageBlock;
  const std::string path = (dir.path() / "view.bin").string();
  std::vector<std::uint8_t> model(4 * kB + 10);
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<std::uint8_t>(i * 13 + i / 97);
  WriteText(path, std::string(model.begin(), model.end()));
  TRegistryFile f;
  f.KeepImage(true);
  f.Open(path, true, false);
  std::uint8_t byte = 0;
  f.ReadAt(kB + 1, &byte, 1);  // the image holds block 1 alone
  EXPECT_EQ(f.ViewAt(kB, 10), nullptr);
  TBulkReadScope bulk;
  const auto viewed = [&](std::size_t from, std::size_t n) {
    const std::uint8_t* p = f.ViewAt(static_cast<std::int64_t>(from), n);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>{};
  };
  const auto expected = [&](std::size_t from, std::size_t n) {
    return std::vector<std::uint8_t>(model.begin() + std::ptrdiff_t(from), model.begin() + std::ptrdiff_t(from + n));
  };
  EXPECT_EQ(f.ViewAt(kB + 5, 10), nullptr) << "held whole by the image";
  EXPECT_EQ(viewed(kB - 5, 10), expected(kB - 5, 10)) << "a block the image does not hold";
  EXPECT_EQ(viewed(3 * kB, kB + 10), expected(3 * kB, kB + 10));
  EXPECT_EQ(f.ViewAt(static_cast<std::int64_t>(model.size()) - 4, 5), nullptr) << "past the end";
  EXPECT_EQ(f.ViewAt(0, 0), nullptr);
  // A write reaches the file and the image together: the view shows it.
  const std::vector<std::uint8_t> bytes(20, 0xEE);
  f.WriteAt(2 * kB - 10, bytes.data(), bytes.size());
  std::copy(bytes.begin(), bytes.end(), model.begin() + std::ptrdiff_t(2 * kB - 10));
  EXPECT_EQ(viewed(2 * kB - 12, 30), expected(2 * kB - 12, 30));
  f.Close();
}

// A file replaced under its name by one of the same size (a rebuilt registry renamed into place) is read
// afresh, not from the image of the old one.
TEST_F(RegistryTest, AFileReplacedByOneOfTheSameSizeIsReadAfresh) {
  const std::string path = (dir.path() / "replaced.bin").string();
  WriteText(path, "old bytes");
  TRegistryFile f;
  f.KeepImage(true);
  f.Open(path, false, false);
  std::string got(9, '\0');
  f.ReadAt(0, got.data(), got.size());
  EXPECT_EQ(got, "old bytes");
  f.Close();
  WriteText(path + ".new", "new bytes");
  fs::rename(path + ".new", path);
  f.Open(path, false, false);
  f.ReadAt(0, got.data(), got.size());
  EXPECT_EQ(got, "new bytes");
}

// A kept file opened again for the next use asks the system nothing while the program changed no file's
// name; after its own repair, restore or rewrite replaced or deleted the file, the new file is opened and
// read, and writes reach it, not the old one.
TEST_F(RegistryTest, AKeptFileIsOpenedAgainAfterTheProgramReplacedIt) {
  const std::string path = (dir.path() / "kept.rtx").string();
  const std::string spare = (dir.path() / "spare.rtx").string();
  struct Case {
    const char* how;
    std::function<void()> change;
    bool kept;             // the kept handle still serves
    std::string contents;  // what is read next
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, true, "old bytes+"},
      {"renamed over", [&] { WriteText(spare, "new bytes"); ASSERT_EQ(FileRename(spare, path), 0); }, false, "new bytes"},
      {"moved over", [&] { WriteText(spare, "new bytes"); ASSERT_TRUE(MoveFileOrCopy(spare, path)); }, false,
       "new bytes"},
      {"written whole", [&] { WriteFileAtomically(path, "new bytes"); }, false, "new bytes"},
      {"replaced without waiting",
       [&] { ReplaceFileWithoutWaiting(path, reinterpret_cast<const std::uint8_t*>("new bytes"), 9); }, false,
       "new bytes"},
      {"deleted", [&] { ASSERT_TRUE(DeleteOneFile(path)); WriteText(path, "new bytes"); }, false, "new bytes"},
      // The same file emptied and written again: its new length.
      {"emptied", [&] { WriteFileData(path, "new"); }, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    WriteText(path, "old bytes");
    TRegistryFile f;
    f.Open(path, true, false);
    std::string got(9, '\0');
    f.ReadAt(0, got.data(), got.size());
    ASSERT_EQ(got, "old bytes");
    // Grown by the handle itself: the length it keeps is the file's.
    f.WriteAt(9, "+", 1);
    f.Close();
    c.change();
    StatCalls().Arm("kept.rtx");
    const bool kept = f.Reopen(true);
    StatCalls().Disarm();
    EXPECT_EQ(kept, c.kept);
    if (std::string(c.how) == "nothing") { EXPECT_EQ(StatCalls().handleCount + StatCalls().count, 0); }
    if (!kept) f.Open(path, true, false);
    EXPECT_EQ(f.Size(), std::int64_t(c.contents.size()));
    got.assign(c.contents.size(), '\0');
    f.ReadAt(0, got.data(), got.size());
    EXPECT_EQ(got, c.contents);
    f.WriteAt(0, "N", 1);
    f.Close();
    const std::vector<std::uint8_t> bytes = Bytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 'N');
    EXPECT_EQ(bytes.size(), c.contents.size());
  }
}

TEST_F(RegistryTest, AFileAboveSixteenMegabytesIsHeldInMemoryWhereItIsRead) {
  const std::string path = (dir.path() / "large.bin").string();
  {
    TRegistryFile w;
    w.Open(path, true, true);
    const std::uint8_t tail[] = {1, 2, 3};
    w.WriteAt(std::int64_t(20) << 20, tail, sizeof tail);
    w.Close();
  }
  TRegistryFile f;
  f.KeepImage(true);
  f.Open(path, false, false);
  std::uint8_t got[3] = {};
  f.ReadAt((std::int64_t(20) << 20) + 1, got, 2);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(got[1], 3);
  EXPECT_EQ(f.ImageBytes(), TRegistryFile::kImageBlock);
  f.Close();
  // Read from memory with the file closed, as the name searches do.
  EXPECT_TRUE(f.ReadImage(std::int64_t(20) << 20, got, 3));
  EXPECT_EQ(got[0], 1);
}

TEST_F(RegistryTest, ATextBeyondItsFileIsRefusedBeforeItsLengthIsAllocated) {
  // A damaged record once made every read of its member allocate what the record claims, up to 2 GB.
  TTextRegistry r;
  for (const char* t : {"alpha", "beta", "gamma", "delta"}) r.AddText(t);
  const struct {
    std::int32_t position, offset, length;
  } cases[] = {{1, 0, 0x7FFFFFF0}, {2, 0x7FFFFF00, 40}, {3, -5, 40}};
  bool opened = false;
  r.OpenFiles(opened);
  for (const auto& c : cases) {
    TRegistryMember m;
    r.ReadMember(c.position, m);
    if (c.offset != 0) m.TextOffset = c.offset;
    m.TextLength = c.length;
    r.WriteMember(c.position, m);
  }
  r.CloseFiles(opened);
  sink.Clear();
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) EXPECT_EQ(Text(r, c.position), "") << c.position;
  EXPECT_EQ(Text(r, 4), "delta");
  // One message for the registry, not one per read.
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts()[0].find("lies beyond the end of"), std::string::npos) << sink.Texts()[0];
}

// A member whose text lay beyond the end of a cut text file is renamed: the new text goes where the
// file now ends, so the old text's place overlaps it and must not be blanked over it.
TEST_F(RegistryTest, ARenameOfATextBeyondACutFileKeepsTheNewText) {
  std::string texts;
  {
    TTextRegistry before;
    before.AddText("Tasks");
    before.AddText("Other");
    texts = before.TextFile.Path();
  }
  std::filesystem::resize_file(texts, 0);
  TTextRegistry r;
  sink.Clear();
  EXPECT_TRUE(r.IsMemberTextLost(1));
  r.RenameMember(1, "Invalid Name", false);
  EXPECT_EQ(Text(r, 1), "Invalid Name");
  EXPECT_FALSE(r.IsMemberTextLost(1));
}

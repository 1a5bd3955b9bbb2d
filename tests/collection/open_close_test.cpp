// Opening, creating and closing collections on disk: the lock, the files of a new collection, read-only
// media, a close whose writes fail, the backup question.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "collection/algorithm_optimization_record.h"
#include "collection/collection_links.h"
#include "components/collection_link.h"
#include "collection/collection_fixture.h"
#include "collection/open_close.h"
#include "collection/record_fields.h"
#include "foundation/access_level.h"
#include "foundation/collection_services.h"
#include "foundation/progress_box.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "navigation/contents_tree.h"
#include "foundation/queue.h"
#include "foundation/shell_services.h"
#include "platform/file_system.h"
#include "platform/ini.h"
#include "platform/password_hash.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "support/program_runner.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// The shell's answers: titles are kept, the registry-folder probe can be made to fail.
class TTestOpeningNeighbours : public IOpeningNeighbours {
public:
  bool TestRegistryFolderWritable(const std::string& headerPath, bool& newWindows) override {
    if (registryWritable) return IOpeningNeighbours::TestRegistryFolderWritable(headerPath, newWindows);
    newWindows = false;
    return false;
  }
  // An activity with a report, run in the middle of the opening.
  void LoadInterfaceTranslation() override {
    if (!reportWhileOpening) return;
    TProgressBox box;
    reportOpened = box.OpenReportFile("Opening activity", false);
    box.Start("Opening activity", 1);
    box.LogMessage("checked while opening", false);
    box.Finish();
  }
  bool registryWritable = true;
  bool reportWhileOpening = false;
  bool reportOpened = false;
};

class OpenCloseTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetOpeningNeighbours(&opening);
    SetCollectionObject(&db);
  }
  void TearDown() override {
    db.CloseCollection();
    SetCollectionObject(nullptr);
    SetOpeningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  // Creates a collection through the question and closes it again.
  std::string CreateClosed(const std::string& name) {
    std::string path = dir.File(name);
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
    sink.Clear();
    return path;
  }

  TDatabase db;
  TTestOpeningNeighbours opening;
};

bool ContainsText(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(OpenCloseTest, CreateOpenLockCloseReopen) {
  // A path without extension names the header file with ".Kno"; Yes creates it.
  std::string path = dir.File("Biology");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(path, dir.File("Biology.Kno"));
  EXPECT_EQ(sink.prompts.size() + sink.shown.size() >= 1, true);
  EXPECT_TRUE(ContainsText(sink.Texts(), "Collection " + dir.File("Biology.Kno") + " does not exist\r\nDo you want to create it?"));
  EXPECT_EQ(opening.ApplicationTitle, "Biology (Korvantis 2008: " + IncludeTrailingSeparator(dir.str()) + ")");
  EXPECT_EQ(opening.StatisticsCaption, "Statistics [Biology]");
  // While open, the registries and the foundation reach this collection.
  EXPECT_TRUE(RegistryCollection().Exists());
  EXPECT_EQ(RegistryCollection().BasePath(), db.BasePath);
  EXPECT_TRUE(CollectionServices().Exists());
  EXPECT_EQ(CollectionServices().Today(), db.Today());
  EXPECT_EQ(CollectionServices().PriorityPosition(1), 1);
  EXPECT_NE(db.TextRegistry, nullptr);
  EXPECT_NE(db.PriorityQueue, nullptr);
  EXPECT_EQ(&CollectionLink(), static_cast<ICollectionLink*>(&db.Links->components));
  EXPECT_EQ(&HistoryServices(), static_cast<IHistoryServices*>(&db.Links->history));

  // A second object cannot open the locked collection.
  sink.Clear();
  {
    TDatabase other;
    std::string again = path;
    other.OpenCollection(again, false);
    EXPECT_FALSE(other.IsOpen);
    EXPECT_TRUE(ContainsText(sink.Texts(), "This collection has already been locked for use"));
  }
  EXPECT_EQ(&RegistryCollection(), static_cast<IRegistryCollection*>(&db.Links->registry));

  db.CloseCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(db.KnoHandle, -1);
  EXPECT_FALSE(RegistryCollection().Exists());
  EXPECT_FALSE(CollectionServices().Exists());
  EXPECT_TRUE(fs::exists(dir.File("Biology/collection.ini")));
  EXPECT_NE(&HistoryServices(), static_cast<IHistoryServices*>(&db.Links->history));
  // Closing twice does nothing.
  sink.Clear();
  db.CloseCollection();
  EXPECT_TRUE(sink.shown.empty());

  // Once closed, the collection opens again (here in another object, then in the first).
  {
    TDatabase other;
    std::string again = path;
    other.OpenCollection(again, false);
    EXPECT_TRUE(other.IsOpen) << ::testing::PrintToString(sink.Texts());
    other.CloseCollection();
  }
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  // Reopening the open collection closes it first.
  db.OpenCollection(path, false);
  EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
}

// Closing lets go every file of the collection, the learning model kept open for its changes too: a
// drive that holds only closed collections can be taken out.
TEST_F(OpenCloseTest, ClosingLeavesNoFileOfTheCollectionOpen) {
  const auto openUnder = [](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(entry.path(), ec).string();
      if (!ec && target.rfind(folder, 0) == 0) found.push_back(target);
    }
    return found;
  };
  std::string path = CreateClosed("Unmounted");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  const std::string folder = dir.File("Unmounted");
  // While open the model file is held (the check shows it is looked for where it lives).
  EXPECT_FALSE(openUnder(folder).empty());
  db.CloseCollection();
  EXPECT_EQ(openUnder(folder), std::vector<std::string>{});
  EXPECT_EQ(openUnder(dir.File("Unmounted.Kno")), std::vector<std::string>{});
}

// A collection without any text yet keeps its empty text registry when it closes: its files are what the
// opening's check of the collection's files looks for.
TEST_F(OpenCloseTest, ACollectionWithoutTextsOpensAgainWithItsFilesChecked) {
  std::string path = dir.File("Empty");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(db.TextRegistry->SubsetCount(0), 0);
  db.CloseCollection();
  EXPECT_TRUE(fs::exists(dir.File("Empty/registry/text.ptr")));
  EXPECT_TRUE(db.VerifyCollectionFiles(path));
  sink.Clear();
  db.OpenCollection(path, true);
  EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The debugging option of the main settings reaches the open collection's registries: a reference to a
// merged member is reported there, and only there.
TEST_F(OpenCloseTest, RedirectedReferencesAreReportedOnlyInTheDebuggingVersion) {
  std::string path = dir.File("Merged");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t merged = texts.AddText("merged"), survivor = texts.AddText("survivor");
  ASSERT_EQ(texts.Redirect(merged, survivor), survivor);
  struct TDebuggingShell : IShellServices {
    bool debugging = false;
    bool DebuggingVersion() override { return debugging; }
  } shell;
  SetShellServices(&shell);
  for (const bool debugging : {false, true}) {
    shell.debugging = debugging;
    sink.Clear();
    std::int32_t p = merged;
    std::string text;
    texts.GetMemberText(p, text);
    EXPECT_EQ(text, "survivor");
    EXPECT_EQ(sink.Texts(), debugging ? std::vector<std::string>{"Redirected registry reference:\r\nFrom Member #" +
                                                                 std::to_string(merged) + "\r\nTo Member #" +
                                                                 std::to_string(survivor)}
                                      : std::vector<std::string>{});
  }
  SetShellServices(nullptr);
}

TEST_F(OpenCloseTest, NewCollectionFilesByteByByte) {
  std::string path = dir.File("Chem.Kno");
  const std::string base = dir.File("Chem");
  // The header and the learning model are written by the creation itself.
  ASSERT_TRUE(db.CreateCollectionFiles(path));
  TDatabase expected;
  expected.NewDataRecord();
  EXPECT_EQ(FileBytes(path), HeaderBytes(expected.Header));
  EXPECT_EQ(expected.Header.Version, 16);
  EXPECT_EQ(expected.Header.Total, 1);
  EXPECT_EQ(expected.Header.Filespace, 0);

  TOptimizationRecord model;
  CreateOptimizationRecord(model);
  std::vector<std::uint8_t> modelBytes(kOptimizationRecordSize);
  EncodeOptimizationRecord(model, std::span<std::uint8_t, kOptimizationRecordSize>(modelBytes.data(), modelBytes.size()));
  EXPECT_EQ(FileBytes(base + "/info/kr8opt.dat"), modelBytes);

  // The first opening makes the other files.
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(FileBytes(base + "/info/contents.dat"), std::vector<std::uint8_t>(37, 0));
  EXPECT_TRUE(fs::exists(base + "/info/workload.dat"));
  EXPECT_EQ(fs::file_size(base + "/info/workload.dat"), 0u);

  TElementInfo root;
  expected.NewElementInfo(root, ElementType::Topic);
  root.Status = ElementStatus::Dismissed;
  root.TitlePtr = 0;
  root.Ordinal = 0;
  std::vector<std::uint8_t> rootBytes(kElementInfoSize);
  EncodeElementInfo(root, std::span<std::uint8_t, kElementInfoSize>(rootBytes.data(), rootBytes.size()));
  EXPECT_EQ(FileBytes(base + "/info/elinfo.dat"), rootBytes);
  // The root heads the priority queue.
  EXPECT_EQ(FileBytes(base + "/info/priority.sub"), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());

  // The template registry puts its predefined layouts behind the component file's start.
  const std::vector<std::uint8_t> components = FileBytes(base + "/info/compon.dat");
  ASSERT_GE(components.size(), 2u);
  EXPECT_EQ(components[0] | components[1] << 8, 54321);
  db.CloseCollection();
  EXPECT_TRUE(fs::exists(base + "/collection.ini"));
  const std::vector<std::uint8_t> header = FileBytes(path);
  ASSERT_EQ(header.size(), kDataRecordSize);
  const DataRecord written = DecodeDataRecord(std::span<const std::uint8_t>(header.data(), header.size()));
  EXPECT_EQ(written.Total, 1);
  EXPECT_EQ(written.FirstDay, expected.Header.FirstDay);
  EXPECT_EQ(FileBytes(base + "/info/kr8opt.dat"), modelBytes);

  // A component file made on its own holds the two 16-bit values 54321 and 0.
  fs::remove(base + "/info/compon.dat");
  db.BasePath = base;
  db.CreateComponentFile();
  EXPECT_EQ(FileBytes(base + "/info/compon.dat"), (std::vector<std::uint8_t>{0x31, 0xD4, 0, 0}));
}

TEST_F(OpenCloseTest, ANewCollectionKeepsItsLearningKeysInTheirOwnOrder) {
  std::string path = dir.File("Order");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  // What the start-up does after the opening writes single keys of the section at once.
  db.AutoPostponeAndSort(false);
  db.CloseCollection();
  const std::vector<std::string> order = {
      "Sound Mode",     "Success Sound", "Failure Sound", "Randomize drill",  "Skip drill",
      "Auto-sort",      "Auto-postpone", "Last Auto-sort", "Last Auto-postpone", "Branch root",
      "Subset title",   "Subset date",   "Subset file",   "Highlight string", "Learning mode",
      "Leech mode",     "Hunt SemiLeeches", "Z-Sorting",  "T-Sorting"};
  TIniFile ini(dir.File("Order/collection.ini"), true);
  std::vector<std::string> keys = ini.ReadSection("Learning");
  std::erase_if(keys, [&](const std::string& k) { return std::find(order.begin(), order.end(), k) == order.end(); });
  EXPECT_EQ(keys, order);
}

TEST_F(OpenCloseTest, CreatingNeverDeletesAFileWithTheFolderName) {
  const std::string userFile = dir.File("Notes");
  WriteBytes(userFile, {'m', 'i', 'n', 'e'});
  std::string path = dir.File("Notes.Kno");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(FileBytes(userFile), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(ContainsText(sink.Texts(TMsgDlgKind::Error), "A file has the name of the collection folder"));
}

TEST_F(OpenCloseTest, CollectionFontsAreOfferedOnce) {
  std::string path = CreateClosed("Fonts.Kno");
  fs::create_directories(dir.File("Fonts/font"));
  WriteBytes(dir.File("Fonts/font/Greek.ttf"), {1, 2});
  WriteBytes(dir.File("Fonts/font/_Old.ttf"), {3});
  sink.Answer(mrNo);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Install font Greek.ttf?\r\n" +
                                                    JoinPath(dir.File("Fonts/font"), "Greek.ttf")}));
  EXPECT_FALSE(fs::exists(dir.File("Fonts/font/Greek.ttf")));
  EXPECT_EQ(FileBytes(dir.File("Fonts/font/_Greek.ttf")), (std::vector<std::uint8_t>{1, 2}));
  // The next opening asks nothing.
  db.CloseCollection();
  sink.Clear();
  db.OpenCollection(path, false);
  EXPECT_TRUE(db.IsOpen);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// Read-only access writes nothing in the collection, so its own fonts are not offered (offering one renames
// it); the phonetic fonts of the program's folder are offered as in full access.
TEST_F(OpenCloseTest, ReadOnlyAccessOffersTheProgramsPhoneticFontsOnly) {
  std::string path = CreateClosed("Shelf.Kno");
  fs::create_directories(dir.File("Shelf/font"));
  WriteBytes(dir.File("Shelf/font/Greek.ttf"), {1, 2});
  // A phonetic pair in the program's folder (made beside it while no collection is open).
  TTwinRegistries("english").AddPair("a", "b");
  const std::string phonetic = dir.File("program/phonetic");
  fs::create_directories(phonetic);
  for (const auto& e : fs::directory_iterator(dir.File("program")))
    if (e.path().filename().string().rfind("english", 0) == 0) fs::rename(e.path(), phonetic / e.path().filename());
  ::chmod(path.c_str(), 0444);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(CurrentAccessLevel(), alReadOnly);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(FileBytes(dir.File("Shelf/font/Greek.ttf")), (std::vector<std::uint8_t>{1, 2}));

  WriteBytes(JoinPath(phonetic, "IPA.ttf"), {3});
  db.PhoneticName = "english";
  sink.Answer(mrNo);
  db.CreatePhoneticRegistries();
  EXPECT_NE(db.PhoneticRegistries, nullptr);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Install font IPA.ttf?\r\n" + JoinPath(phonetic, "IPA.ttf")}));
  EXPECT_TRUE(fs::exists(JoinPath(phonetic, "_IPA.ttf")));
  db.PhoneticRegistries.reset();
  db.PhoneticName = "NONE";
  db.CloseCollection();
  ::chmod(path.c_str(), 0644);
}

TEST_F(OpenCloseTest, AnInstalledCollectionFontStaysWithTheUserAfterItIsMarkedOffered) {
  TEnvVar data("XDG_DATA_HOME", dir.File("data"));
  RecordingProgramRunner runner;
  std::string path = CreateClosed("Fonts.Kno");
  fs::create_directories(dir.File("Fonts/font"));
  WriteBytes(dir.File("Fonts/font/Greek.ttf"), {1, 2});
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Install font Greek.ttf?\r\n" +
                                                    JoinPath(dir.File("Fonts/font"), "Greek.ttf")}));
  // The user's fonts folder holds it for every later start; the collection's copy is marked offered.
  const std::string installed = dir.File("data") + "/fonts/Greek.ttf";
  EXPECT_EQ(FileBytes(installed), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(FileBytes(dir.File("Fonts/font/_Greek.ttf")), (std::vector<std::uint8_t>{1, 2}));
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].arguments, std::vector<std::string>{dir.File("data") + "/fonts"});
  db.CloseCollection();
  sink.Clear();
  db.OpenCollection(path, false);
  EXPECT_TRUE(db.IsOpen);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(FileBytes(installed), (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(OpenCloseTest, MissingCollectionDeclinedOrProposedInSystems) {
  // A bare name that exists nowhere is proposed in the program's "systems" folder; No creates nothing.
  std::string path = "Geography";
  sink.Answer(mrNo);
  db.OpenCollection(path, false);
  EXPECT_FALSE(db.IsOpen);
  const std::string proposed = JoinPath(dir.File("program"), "\\systems\\Geography.Kno");
  EXPECT_TRUE(ContainsText(sink.Texts(), "Collection " + proposed + " does not exist"));
  EXPECT_FALSE(fs::exists(proposed));
}

TEST_F(OpenCloseTest, BackupQuestion) {
  const std::string name = "Bio(((Backup of Bio created on 2024-03-01)))";
  CreateClosed(name + ".Kno");
  struct Case {
    int answer;
    bool opens;
  };
  for (const Case& c : {Case{mrYes, true}, Case{mrNo, false}, Case{mrCancel, false}}) {
    SCOPED_TRACE(c.answer);
    sink.Clear();
    sink.Answer(c.answer);
    std::string path = dir.File(name + ".Kno");
    db.OpenCollection(path, false);
    EXPECT_EQ(db.IsOpen, c.opens);
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown.front().text,
              "This is a backup collection!\r\nAre you sure you want to open it?\r\nCollection name: \r\n"
              "(((BACKUP OF BIO CREATED ON 2024-03-01))).KNO");
    db.CloseCollection();
    // Nothing stays locked.
    TDatabase other;
    std::string again = path;
    sink.Answer(mrYes);
    other.OpenCollection(again, false);
    EXPECT_TRUE(other.IsOpen);
    other.CloseCollection();
  }
  // A name that only looks a little like a backup is opened without a question.
  CreateClosed("Plain(((Backup of nothing)))");
  sink.Clear();
  std::string plain = dir.File("Plain(((Backup of nothing))).Kno");
  db.OpenCollection(plain, false);
  EXPECT_TRUE(db.IsOpen);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(OpenCloseTest, ReadOnlyMediaIsRefusedAndLeftAsItWas) {
  std::string path = CreateClosed("Media.Kno");
  ::chmod(path.c_str(), 0444);
  opening.registryWritable = false;  // the medium refuses every write
  const auto header = FileBytes(path);
  const auto settings = FileBytes(dir.File("Media/collection.ini"));
  const auto stamp = fs::last_write_time(path);

  db.OpenCollection(path, false);
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(db.KnoHandle, -1);
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].text.rfind("You do not have administrative permissions to write to this collection:\r\n" + path, 0),
            0u);
  db.CloseCollection();
  EXPECT_EQ(FileBytes(path), header);
  EXPECT_EQ(fs::last_write_time(path), stamp);
  EXPECT_EQ(FileBytes(dir.File("Media/collection.ini")), settings);
  ::chmod(path.c_str(), 0644);
}

TEST_F(OpenCloseTest, UnwritableRegistryFolderOfAWritableCollectionIsRefused) {
  std::string path = CreateClosed("Locked.Kno");
  opening.registryWritable = false;
  db.OpenCollection(path, false);
  EXPECT_FALSE(db.IsOpen);
  EXPECT_TRUE(ContainsText(sink.Texts(), "You do not have administrative permissions to write to this collection:\r\n" + path));
  EXPECT_EQ(db.KnoHandle, -1);
  // The header file is not left locked.
  opening.registryWritable = true;
  TDatabase other;
  std::string again = path;
  other.OpenCollection(again, false);
  EXPECT_TRUE(other.IsOpen);
  other.CloseCollection();
}

TEST_F(OpenCloseTest, FailedCloseLeavesTheObjectClosed) {
  std::string path = CreateClosed("Vanish.Kno");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  // The collection folder disappears under the open collection: the writes of the close fail.
  fs::rename(dir.File("Vanish"), dir.File("Elsewhere"));
  WriteBytes(dir.File("Vanish"), {1});
  db.CloseCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(db.KnoHandle, -1);
  EXPECT_EQ(db.Settings, nullptr);
  EXPECT_EQ(db.PendingQueue, nullptr);
  EXPECT_EQ(db.PriorityQueue, nullptr);
  EXPECT_EQ(db.OutstandingQueue, nullptr);
  EXPECT_EQ(db.EmptySlots, nullptr);
  EXPECT_EQ(db.History, nullptr);
  EXPECT_EQ(db.TextRegistry, nullptr);
  EXPECT_EQ(db.TemplateRegistry, nullptr);
  EXPECT_FALSE(OptimizationRecordAllocated());
  EXPECT_FALSE(RegistryCollection().Exists());
  // Closing again is harmless, and the lock is gone.
  sink.Clear();
  db.CloseCollection();
  EXPECT_TRUE(sink.shown.empty());
  fs::remove(dir.File("Vanish"));
  fs::rename(dir.File("Elsewhere"), dir.File("Vanish"));
  TDatabase other;
  std::string again = path;
  other.OpenCollection(again, false);
  EXPECT_TRUE(other.IsOpen) << ::testing::PrintToString(sink.Texts());
  other.CloseCollection();
}

namespace {

// Every file below root with its bytes: what an opening must leave as it was.
std::map<std::string, std::vector<std::uint8_t>> TreeBytes(const std::string& root) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = FileBytes(e.path().string());
  return out;
}

}  // namespace

TEST_F(OpenCloseTest, FileThatIsNotAHeaderIsRefusedWithOneMessageAndLeftAsItIs) {
  std::string path = CreateClosed("Damaged.Kno");
  const auto good = FileBytes(path);
  std::vector<std::uint8_t> random(kDataRecordSize);
  std::uint32_t x = 12345;
  for (auto& b : random) b = std::uint8_t((x = x * 1103515245u + 12345u) >> 16);
  random[12] = 16;  // even with the current version byte
  const std::string text = "Shopping list\nbread\nmilk\n" + std::string(1200, 'x');
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"random bytes", random},
      {"a text file", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"truncated to 8 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"truncated to 400 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 400)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    const auto before = TreeBytes(dir.path().string());
    sink.Clear();
    // Beside the collection's folder with its records too: no question, whatever would be answered.
    sink.Answer(mrYes);
    std::string again = path;
    db.OpenCollection(again, false);
    EXPECT_FALSE(db.IsOpen);
    EXPECT_EQ(db.KnoHandle, -1);
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    sink.answers.clear();
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Fatal).empty());
    EXPECT_EQ(TreeBytes(dir.path().string()), before);
  }
  // The real header opens again.
  WriteBytes(path, good);
  sink.Clear();
  db.OpenCollection(path, false);
  EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
}

// A fatal finding of an opening is shown in the fatal box like any other: Enter takes its default, Abort,
// which records the finding and halts.
TEST_F(OpenCloseTest, EnterOnAFatalFindingOfAnOpeningAborts) {
  std::string path = CreateClosed("Figures.Kno");
  // A real header whose figures disagree: more memorized than elements, no burden.
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  db.Header.Memorized = 3;
  db.CloseCollection();
  struct THaltingShell : IShellServices {
    std::string settings;
    int halts = 0;
    void HaltProgram() override { ++halts; }
    std::string MainSettingsFileName() override { return settings; }
  } shell;
  shell.settings = dir.File("korvantis.ini");
  SetShellServices(&shell);
  TMsgDialogSink boxes;
  SetMessageSink(&boxes);
  // Every box of the opening is answered with Enter, as a user who only wanted the collection open would.
  std::vector<std::pair<std::string, std::string>> answered;  // caption, text
  QTimer enter;
  QObject::connect(&enter, &QTimer::timeout, [&] {
    if (!CurrentMsgDialog || !CurrentMsgDialog->isVisible()) return;
    answered.push_back({CurrentMsgDialog->windowTitle().toStdString(), CurrentMsgDialog->MsgLabel->text().toStdString()});
    QTest::keyClick(CurrentMsgDialog, Qt::Key_Return);
  });
  enter.start(0);
  db.OpenCollection(path, false);
  enter.stop();
  SetMessageSink(&sink);
  EXPECT_FALSE(CollectionOpening);
  int fatal = 0;
  bool figures = false;
  for (const auto& [caption, text] : answered)
    if (caption == "Fatal Error!!!") {
      ++fatal;
      figures = figures || text.find("Total is less than Memorized") != std::string::npos;
    }
  EXPECT_TRUE(figures) << ::testing::PrintToString(answered);
  EXPECT_EQ(shell.halts, fatal) << "Enter in the fatal box is Abort";
  std::string collection, message;
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
  SetShellServices(nullptr);
  EXPECT_EQ(collection, ChangeFileExt(path, ""));
  EXPECT_FALSE(message.empty());
}

TEST_F(OpenCloseTest, ActivitiesOfTheOpeningReportIntoTheCollectionsReportsFolder) {
  std::string path = CreateClosed("Reporting.Kno");
  EXPECT_TRUE(fs::is_directory(dir.File("Reporting/reports"))) << "a new collection has its reports folder";
  fs::remove_all(dir.File("Reporting/reports"));
  opening.reportWhileOpening = true;
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(opening.reportOpened);
  const auto report = FileBytes(dir.File("Reporting/reports/Opening activity.txt"));
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("checked while opening"), std::string::npos);
  EXPECT_NE(text.find("Collection: " + dir.File("Reporting")), std::string::npos);
}

// Only the header file's own read-only attribute makes the collection read-only: folders without the write
// bit (the collection folder, the folder holding the header) leave full access.
TEST_F(OpenCloseTest, OnlyTheHeadersReadOnlyAttributeDecidesTheAccessLevel) {
  std::string path = CreateClosed("Shelf.Kno");
  ::chmod(dir.File("Shelf").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0555);
  db.OpenCollection(path, false);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(dir.File("Shelf").c_str(), 0755);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(db.IsKnoReadOnly());
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
  EXPECT_FALSE(db.RecordFilesReadOnly);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  // Showing the untitled root takes the collection's name without storing it.
  EXPECT_EQ(RootCaption(db), "Shelf");
  db.CloseCollection();

  // The header's read-only attribute alone opens it read-only, quietly, and nothing is written.
  ::chmod(path.c_str(), 0444);
  const auto before = TreeBytes(dir.path().string());
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
  EXPECT_TRUE(db.RecordFilesReadOnly);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  db.CloseCollection();
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(TreeBytes(dir.path().string()), before);
}

TEST_F(OpenCloseTest, ASecondaryStorageOnADiscAsksForTheDiscByItsLabel) {
  std::string path = CreateClosed("Atlas.Kno");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  SetMountInfoForTests("27 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                       "41 27 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n");
  db.SecondaryPath = "/mnt/cd/Atlas";
  db.CDLabel = "ATLAS_1";
  sink.Clear();
  db.VerifySecondaryStorage();
  // A disc in no drive without a label is named by its folder.
  db.CDLabel.clear();
  db.VerifySecondaryStorage();
  SetMountInfoForTests(std::nullopt);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information),
            (std::vector<std::string>{"Insert CD-ROM labelled ATLAS_1", "Cannot find Atlas files in drive /mnt/cd/Atlas:"}));
  db.SecondaryPath = db.BasePath;
}

TEST_F(OpenCloseTest, PhoneticTwinsAreRegistriesOfTheirKinds) {
  std::string path = CreateClosed("Twins.Kno");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(db.RegistryOfKind(12), nullptr);
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("Phon");
  EXPECT_EQ(db.RegistryOfKind(12), db.PhoneticRegistries->First.get());
  EXPECT_EQ(db.RegistryOfKind(13), db.PhoneticRegistries->Second.get());
  EXPECT_EQ(RegistryCollection().RegistryOfKind(13), db.PhoneticRegistries->Second.get());
  EXPECT_EQ(db.RegistryOfKind(0), nullptr);
  EXPECT_EQ(db.RegistryOfKind(19), nullptr);
  db.PhoneticRegistries.reset();
}

// The password guards the collection from its header: a lost settings file lifts nothing, and the
// forms older versions kept (scrambled in the header, a hash in collection.ini) are taken over.
TEST_F(OpenCloseTest, ThePasswordLivesInTheHeaderAndOlderFormsAreTakenOver) {
  const std::string path = CreateClosed("Guarded");
  const std::string base = ChangeFileExt(path, "");
  const std::string settings = base + "/collection.ini";
  auto reopen = [&] {
    std::string p = path;
    db.OpenCollection(p, false);
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  };
  auto headerText = [&] {
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };

  reopen();
  db.SetPassword("secret");
  db.CloseCollection();
  EXPECT_EQ(headerText().find("secret"), std::string::npos);
  fs::remove(settings);
  reopen();
  EXPECT_TRUE(VerifyPassword(db.PasswordHash(), "secret"));
  db.SetPassword("");
  EXPECT_EQ(db.PasswordHash(), "");
  db.CloseCollection();

  struct TOldForm {
    const char* name;
    bool inHeader;  // scrambled in the header, else a hash in the settings
  };
  for (const TOldForm& form : {TOldForm{"scrambled in an older header", true},
                               TOldForm{"hash in collection.ini", false}}) {
    SCOPED_TRACE(form.name);
    if (form.inHeader) {
      std::vector<std::uint8_t> bytes = FileBytes(path);
      std::string scrambled = "old";
      ScrambleString(scrambled);
      constexpr std::size_t kPassword = kDataRecordFields.OffsetOf<&DataRecord::Password>();
      bytes[kPassword] = std::uint8_t(scrambled.size());
      std::copy(scrambled.begin(), scrambled.end(), bytes.begin() + kPassword + 1);
      WriteBytes(path, bytes);
    } else {
      TIniFile ini(settings);
      ini.WriteString("Access", "Password hash", HashPassword("old"));
      ini.UpdateFile();
    }
    reopen();
    EXPECT_TRUE(VerifyPassword(db.PasswordHash(), "old"));
    EXPECT_FALSE(db.Settings->ValueExists("Access", "Password hash"));
    db.CloseCollection();
    // The header now holds the hash itself.
    EXPECT_NE(headerText().find("$argon2"), std::string::npos);
    fs::remove(settings);
    reopen();
    EXPECT_TRUE(VerifyPassword(db.PasswordHash(), "old"));
    db.SetPassword("");
    db.CloseCollection();
  }
}

namespace {

// A collection received from someone else may hold links that lead out of its folder: it is refused
// before anything is written, with the link named; links that stay inside it are its own business.
TEST_F(OpenCloseTest, LinksLeadingOutOfTheCollectionFolderKeepItClosed) {
  const std::string path = CreateClosed("Linked.Kno");
  const std::string base = ChangeFileExt(path, "");
  const std::string outside = dir.File("outside");
  fs::create_directories(outside + "/folder");
  const struct {
    const char* link;
    std::string target;
    bool opens;
  } cases[] = {
      {"collection.ini", outside + "/victim.txt", false},
      {"stats/time.tim", outside + "/victim.txt", false},
      {"reports", outside + "/folder", false},
      {"reports", outside + "/absent", false},  // dangling: writing through it would make the folder
      {"subsets", "../outside/folder", false},  // relative
      {"info/kr8opt.dat", "../../outside/victim.txt", false},
      {"reports", "../Linked/../outside/folder", false},
      {"reports", base + "/stats", true},  // stays inside
      {"reports", "stats", true},
      {"recover", "../Linked/stats/../info", true},
      // The documents folder of the temporary files is no exception; a document link to a member stays inside.
      {"temp/documents", outside + "/folder", false},
      {"temp/documents/letter.doc", outside + "/victim.txt", false},
      {"temp/documents/letter.doc", base + "/info/kr8opt.dat", true},
  };
  std::error_code ec;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    const std::string link = base + "/" + c.link;
    const std::vector<std::uint8_t> saved = fs::is_regular_file(link) ? FileBytes(link) : std::vector<std::uint8_t>();
    fs::remove_all(link, ec);
    fs::create_directories(fs::path(link).parent_path(), ec);
    fs::create_symlink(c.target, link, ec);
    ASSERT_FALSE(ec) << ec.message();
    { std::ofstream(outside + "/victim.txt", std::ios::binary | std::ios::trunc) << "the user's own file\n"; }
    const auto before = TreeBytes(outside);
    sink.Clear();
    std::string again = path;
    db.OpenCollection(again, false);
    EXPECT_EQ(db.IsOpen, c.opens) << ::testing::PrintToString(sink.Texts());
    if (!c.opens) {
      ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_NE(sink.Last().find("Link=" + link), std::string::npos) << sink.Last();
      EXPECT_EQ(db.KnoHandle, -1);
    }
    db.CloseCollection();
    EXPECT_EQ(TreeBytes(outside), before);
    EXPECT_FALSE(fs::exists(outside + "/absent"));
    fs::remove(link, ec);
    if (!saved.empty()) WriteBytes(link, saved);
  }
}

}  // namespace

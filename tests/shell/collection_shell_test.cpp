// Opening and closing collections from the shell: the pick list, failures, the sample fall-back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "collection/database.h"
#include "collection/repair.h"
#include "foundation/shell_services.h"
#include "platform/password_hash.h"
#include "shell/collection_shell.h"
#include "shell/sample_collection.h"
#include "shell/ui/sample_resource.h"
#include "shell_fixture.h"
#include "support/recording_system_ui.h"
#include "support/write_trap.h"

namespace {

class CollectionShellTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetCollectionObject(&db);
    ini = std::make_unique<TIniFile>(MainSettingsFileName());
  }
  void TearDown() override {
    shell.reset();
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    ShellTest::TearDown();
  }
  TCollectionShell& Shell(bool readOnly = false) {
    shell = std::make_unique<TCollectionShell>(db, *ini, readOnly, windows);
    return *shell;
  }
  static std::string Base(const std::string& kno) { return ChangeFileExt(kno, ""); }

  TDatabase db;
  std::unique_ptr<TIniFile> ini;
  TRecordingWindows windows;
  std::unique_ptr<TCollectionShell> shell;
};

TEST_F(CollectionShellTest, PickListFollowsOpeningAndClosing) {
  const std::string a = MakeCollection("A"), b = MakeCollection("B"), c = MakeCollection("C");
  AddToPickList(*ini, c, false);
  AddToPickList(*ini, a, false);
  TCollectionShell& s = Shell();
  std::string path = b;
  ASSERT_TRUE(s.OpenCollection(path, true));
  ASSERT_EQ(db.BasePath, Base(b)) << ::testing::PrintToString(sink.Texts());
  // While B is open it is off the list; the termination record names it.
  EXPECT_EQ(PickList(*ini), (std::vector<std::string>{Base(a), Base(c)}));
  EXPECT_EQ(ini->ReadString("Termination", "Collection", ""), Base(b));
  EXPECT_EQ(windows.posted, 1);
  s.CloseCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(windows.closing, 1);
  EXPECT_EQ(PickList(*ini), (std::vector<std::string>{Base(b), Base(a), Base(c)}));

  // Opening the open collection again (any case, with ".kno") does nothing and posts nothing.
  path = b;
  ASSERT_TRUE(s.OpenCollection(path, true));
  std::string same = UpperCaseAscii(db.BasePath) + ".kno";
  EXPECT_FALSE(s.OpenCollection(same, true));
  EXPECT_EQ(windows.posted, 2);
  // Another collection closes this one first, which goes back on top.
  path = c;
  ASSERT_TRUE(s.OpenCollection(path, true));
  EXPECT_EQ(PickList(*ini), (std::vector<std::string>{Base(b), Base(a)}));
}

// A run killed while B was open never put B back on the pick list: the next start opens the collection
// used before it. B keeps the mark of its unfinished session, so its own next opening checks it.
TEST_F(CollectionShellTest, AfterAKillTheCollectionUsedBeforeItOpensNext) {
  const std::string a = MakeCollection("A"), b = MakeCollection("B");
  AddToPickList(*ini, a, false);
  TCollectionShell& s = Shell();
  std::string path = b;
  ASSERT_TRUE(s.OpenCollection(path, true));
  // What a kill leaves: B off the list, its session mark still there.
  db.CloseCollection();
  MarkSessionOpen(Base(b));
  ASSERT_EQ(PickList(*ini), std::vector<std::string>{Base(a)});

  TCollectionShell& next = Shell();
  next.FinishInterruptedFileCommands();
  EXPECT_EQ(PickList(*ini), std::vector<std::string>{Base(a)});
  next.OpenLastCollection();
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.BasePath, Base(a));
  EXPECT_TRUE(EndedWithoutClosing(Base(b)));
}

TEST_F(CollectionShellTest, EmptyPickListOpensTheSampleCollection) {
  db.CreateWithoutAsking = true;
  ASSERT_TRUE(BuildSampleCollection(db, TutorialCollectionPath(), ShippedSampleContent()));
  TCollectionShell& s = Shell();
  s.OpenLastCollection();
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(SameText(db.BasePath, Base(TutorialCollectionPath())));
  EXPECT_EQ(db.Header.Items, 30);
  EXPECT_EQ(s.FirstElement(), 1);
}

TEST_F(CollectionShellTest, FailedEntryLeavesThePickListAndTheNextOneOpens) {
  const std::string a = MakeCollection("A");
  AddToPickList(*ini, a, false);
  AddToPickList(*ini, dir.File("Gone"), false);
  // "Gone" does not exist and the user declines to create it.
  TCollectionShell& s = Shell();
  db.CreateWithoutAsking = false;
  sink.Answer(mrNo);  // "does not exist, create it?"
  s.OpenLastCollection();
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.BasePath, Base(a));
  EXPECT_EQ(PickList(*ini), std::vector<std::string>{});
}

TEST_F(CollectionShellTest, StartUpCreatesAMissingCollectionWithoutAsking) {
  TCollectionShell& s = Shell();
  db.CreateWithoutAsking = true;
  std::string path = dir.File("New.kno");
  ASSERT_TRUE(s.OpenCollection(path, true)) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(db.IsOpen);
  EXPECT_TRUE(std::filesystem::exists(ResolveCaseInsensitive(dir.File("New.kno"))));
  EXPECT_FALSE(db.CreateWithoutAsking) << "the first opening ends the start-up";
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::YesNo).empty());
}

// At start-up the first pick-list entry's collection may be gone (moved, renamed or deleted while the program
// was closed). It is not made anew, empty, under its old name: the user is told where it was looked for, and
// locates it, opens another, creates a new one or starts with none open.
TEST_F(CollectionShellTest, AMissingLastCollectionAtStartUpIsNotMadeAnew) {
  const std::string moved = MakeCollection("LPIC");
  const std::string gone = dir.File("data3/LPIC");
  AddToPickList(*ini, gone, false);
  TCollectionShell& s = Shell();

  // None open: nothing is created, the entry stays (its drive may come back), later openings ask first.
  db.CreateWithoutAsking = true;
  sink.AnswerChoice(3);
  s.OpenLastCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data3")));
  EXPECT_EQ(PickList(*ini), std::vector<std::string>{gone});
  EXPECT_FALSE(db.CreateWithoutAsking);
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_NE(sink.prompts[0].find("The collection opened last was not found:\r\n" + gone + ".kno"), std::string::npos)
      << sink.prompts[0];

  // The open command and the new-collection command, both left without a collection here, bring the
  // question back, and so does a located file that is no collection; located, the collection opens and its
  // old entry leaves the list.
  db.CreateWithoutAsking = true;
  sink.Clear();
  sink.AnswerChoice(1);
  sink.AnswerChoice(2);
  sink.AnswerChoice(0);
  sink.AnswerChoice(0);
  const std::string junk = dir.File("notes.kno");
  std::ofstream(junk) << "not a collection";
  windows.locatedAnswers = {junk, moved};
  s.OpenLastCollection();
  EXPECT_EQ(windows.openCommands, 1);
  EXPECT_EQ(windows.newCommands, 1);
  EXPECT_EQ(windows.located, (std::vector<std::string>{gone + ".kno", gone + ".kno"}));
  EXPECT_EQ(sink.prompts.size(), 4u) << ::testing::PrintToString(sink.prompts);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.BasePath, Base(moved));
  EXPECT_EQ(PickList(*ini), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(dir.File("data3")));
}

TEST_F(CollectionShellTest, ReadOnlySettingsTryAFailingEntryOnceThenTheSample) {
  db.CreateWithoutAsking = true;
  ASSERT_TRUE(BuildSampleCollection(db, TutorialCollectionPath(), ShippedSampleContent()));
  db.CreateWithoutAsking = false;
  AddToPickList(*ini, dir.File("Gone"), false);
  TCollectionShell& s = Shell(/*readOnly=*/true);
  sink.Answer(mrNo);  // do not create "Gone"
  s.OpenLastCollection();
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(SameText(db.BasePath, Base(TutorialCollectionPath())));
  // Nothing was written to the read-only file.
  EXPECT_EQ(PickList(*ini), std::vector<std::string>{Base(dir.File("Gone"))});
}

TEST_F(CollectionShellTest, FailingSampleAsksToQuit) {
  // A file where the sample's folder belongs: the sample cannot be created.
  std::filesystem::create_directories(program + "/systems");
  { std::ofstream(program + "/systems/korvantis") << "x"; }
  db.CreateWithoutAsking = true;
  TCollectionShell& s = Shell();
  sink.Answer(mrYes);  // Quit Korvantis?
  s.OpenLastCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(windows.halts, 1);
  EXPECT_TRUE(s.Halted());
  bool asked = false;
  for (const std::string& t : sink.Texts()) asked = asked || t.find("Cannot open default collection") == 0;
  EXPECT_TRUE(asked) << ::testing::PrintToString(sink.Texts());

  // Declining: the open command, then the offer of a new collection; nothing loops on its own.
  TCollectionShell& again = Shell();
  sink.Clear();
  sink.Answer(mrNo);
  sink.Answer(mrNo);
  std::string path;
  EXPECT_FALSE(again.OpenCollection(path, true));
  EXPECT_EQ(windows.openCommands, 1);
  EXPECT_EQ(windows.newCommands, 0);
}

// The main window's halt as the collection object reaches it: the shell hears of it first; the test
// program then goes on where the real one would have ended.
class THaltThroughShell : public IShellServices {
 public:
  explicit THaltThroughShell(std::unique_ptr<TCollectionShell>& shell) : shell_(shell) {}
  void HaltProgram() override {
    ++halts;
    if (shell_) shell_->Halting();
  }
  int halts = 0;

 private:
  std::unique_ptr<TCollectionShell>& shell_;
};

// A last collection whose opening ends the program (a newer or damaged version, an upgrade declined or
// quit) leaves the pick list as the program ends, with its header as it was: the next start opens the
// collection used before it instead of ending the same way at every start.
TEST_F(CollectionShellTest, ALastCollectionWhoseOpeningEndsTheProgramIsNotOpenedAtTheNextStart) {
  const struct {
    int version, answer, choice;  // answer, choice: -1 when none is asked
    const char* text;
  } cases[] = {
      {17, -1, -1, "To open this collection you need a newer version of Korvantis!"},
      {255, -1, -1, "To open this collection you need a newer version of Korvantis!"},
      {14, mrNo, -1, "Old collection format detected!"},  // the upgrade declined
      {14, mrYes, 2, "Old collection format detected!"},  // "Quit the upgrade"
  };
  const std::string a = MakeCollection("A"), halting = MakeCollection("Halting");
  THaltThroughShell services(shell);
  TRecordingSystemUi desktop;
  struct TInstalled {
    TInstalled(IShellServices& services, TRecordingSystemUi& desktop) {
      SetShellServices(&services);
      SetSystemUi(&desktop);
    }
    ~TInstalled() {
      SetSystemUi(nullptr);
      SetShellServices(nullptr);
    }
  } installed(services, desktop);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    if (db.IsOpen) db.CloseCollection();
    {
      std::fstream f(halting, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(12);  // the version byte
      f.put(char(c.version));
    }
    const std::string header = [&] {
      std::ifstream in(halting, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    AddToPickList(*ini, a, false);
    AddToPickList(*ini, halting, false);
    services.halts = 0;
    desktop.opened.clear();
    sink.Clear();
    if (c.answer >= 0) sink.Answer(c.answer);
    if (c.choice >= 0) sink.AnswerChoice(c.choice);
    TCollectionShell& s = Shell();
    s.OpenLastCollection();
    EXPECT_TRUE(sink.answers.empty() && sink.choices.empty()) << "every answer was asked for";
    EXPECT_EQ(services.halts, 1);
    EXPECT_TRUE(s.Halted());
    EXPECT_FALSE(db.IsOpen) << "nothing more is opened once the program ends";
    db.CloseKnoFile();
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts()[0].rfind(c.text, 0), 0u) << sink.Texts()[0];
    // The page about versions opens once, for a newer version only.
    EXPECT_EQ(desktop.opened.size(), c.version > 16 ? 1u : 0u);
    EXPECT_EQ(PickList(*ini), std::vector<std::string>{Base(a)});
    std::ifstream in(halting, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), header) << "the header was written";

    sink.Clear();
    Shell().OpenLastCollection();
    EXPECT_EQ(services.halts, 1);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.BasePath, Base(a));
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  }
}

TEST_F(CollectionShellTest, ShortFailingPathIsNotMistakenForTheSample) {
  const std::string a = MakeCollection("A");
  AddToPickList(*ini, a, false);
  TCollectionShell& s = Shell();
  db.CreateWithoutAsking = false;
  sink.Answer(mrNo);  // do not create "a"
  std::string path = "a";  // a part of the sample's path, but not the sample
  EXPECT_TRUE(s.OpenCollection(path, true));
  EXPECT_EQ(windows.halts, 0);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(db.BasePath, Base(a));
}

}  // namespace

namespace {

TEST_F(CollectionShellTest, CollectionCreatedAtStartUpOpensAgainLater) {
  TCollectionShell& s = Shell();
  db.CreateWithoutAsking = true;
  std::string path = dir.File("Empty.kno");
  ASSERT_TRUE(s.OpenCollection(path, true));
  std::string title;
  db.GetDisplayTitle(1, title);
  EXPECT_EQ(title, "Empty");
  s.CloseCollection();
  std::string again = dir.File("Empty.kno");
  sink.Clear();
  EXPECT_TRUE(s.OpenCollection(again, true));
  EXPECT_EQ(db.BasePath, dir.File("Empty")) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The password is asked before the opening writes anything: refused, the collection is left exactly as
// it was, however its password is kept (the header, or the settings of an older program).
TEST_F(CollectionShellTest, ARefusedPasswordLeavesEveryFileAsItWas) {
  const std::string b = MakeCollection("B");
  for (const bool inSettings : {false, true}) {
    SCOPED_TRACE(inSettings ? "kept in the settings" : "kept in the header");
    const std::string name = inSettings ? "Older" : "Locked";
    const std::string a = MakeCollection(name);
    {
      TDatabase owner;
      const TCollectionObjectScope inPlace(&owner);
      std::string p = a;
      owner.OpenCollection(p, false);
      ASSERT_TRUE(owner.IsOpen);
      if (!inSettings) owner.SetPassword("secret");
      owner.CloseCollection();
    }
    if (inSettings) {
      TIniFile settings(Base(a) + "/collection.ini");
      settings.WriteString("Access", "Password hash", HashPassword("secret"));
    }
    const auto before = FilesBelow(Base(a));
    std::ifstream header(a, std::ios::binary);
    const std::string headerBytes(std::istreambuf_iterator<char>(header), {});
    for (const bool wrongFirst : {false, true}) {
      AddToPickList(*ini, b, false);
      TCollectionShell& s = Shell();
      sink.Clear();
      if (wrongFirst) sink.TypePassword("wrong");
      std::string path = a;
      s.OpenCollection(path, true);
      ASSERT_EQ(sink.prompts.size(), 1u);
      EXPECT_EQ(sink.prompts[0], "Enter collection password:");
      // The refused collection counts as failed: the next entry of the pick list opens.
      EXPECT_TRUE(db.IsOpen);
      EXPECT_EQ(db.BasePath, Base(b));
      s.CloseCollection();
      EXPECT_EQ(FilesBelow(Base(a)), before);
      std::ifstream again(a, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), headerBytes);
    }
    // The right password opens it.
    TCollectionShell& s = Shell();
    sink.Clear();
    sink.TypePassword("secret");
    std::string path = a;
    s.OpenCollection(path, true);
    EXPECT_TRUE(db.IsOpen);
    EXPECT_EQ(db.BasePath, Base(a));
    s.CloseCollection();
  }
}

// A header that cannot be written (a full disk) says how much of it was written, in the header's own
// words, and leaves the header file as it was.
TEST_F(CollectionShellTest, AHeaderWriteOnAFullDiskSaysHowMuchWasWritten) {
  std::string kno = MakeCollection("Full");
  db.OpenCollection(kno, true);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  std::ifstream in(kno, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  sink.Clear();
  WriteTrap().Arm(0, 1, ChangeFileExt(kno, ""));
  db.Header.TotalRepetitions += 1;
  db.WriteDataRecord(false);
  WriteTrap().Disarm();
  // The refusal closes the collection to writes until it opens again, and the one message says so.
  // The header's words, then the closed gate's: which write failed and why.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot write all data to KNO file\r\nData written: 0 bytes\r\n"
                                                   "Cannot write " + kno + ": No space left on device\r\n"
                                                   "Nothing more is written to the collection until it is opened "
                                                   "again"});
  std::ifstream again(kno, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

}  // namespace

// The collection settings file: the new file key by key, damaged values, read-only access, taking over
// old settings files and the round trip.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "collection/settings.h"
#include "collection_fixture.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/ini.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Some settings live in the database object, others in the globals CollectionSettings and
// ChildrenPerBranchLimit, which outlive a test. They are put back to their defaults both before
// and after each test, so that none starts from another's values.
class SettingsTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    CollectionSettings = TCollectionSettings{};
    ChildrenPerBranchLimit = 100;
    neighbours.hints = true;
  }
  void TearDown() override {
    CollectionSettings = TCollectionSettings{};
    ChildrenPerBranchLimit = 100;
    CollectionTest::TearDown();
  }

  // A collection with its header read; the settings file is not read yet.
  void OpenCollection(TDatabase& db, const std::string& name = "Biology", std::int32_t memorized = 0) {
    kno = MakeCollection(name, {0, 0}, memorized);
    base = dir.File(name);
    // A failed ASSERT here ends only this helper, not the test that called it.
    ASSERT_TRUE(Open(db, kno));
    sink.Clear();  // what the opening itself reported
  }
  std::string Ini() const { return base + "/collection.ini"; }

  std::string kno, base;
};

std::string FontKeys(const std::string& prefix, int color, const std::string& style) {
  return prefix + " Name=MS Sans Serif\n" + prefix + " Size=8\n" + prefix + " Color=" + std::to_string(color) +
         "\n" + prefix + " Style=" + style + "\n" + prefix + " Charset=1\n";
}

}  // namespace

TEST_F(SettingsTest, NewCollectionWritesEveryKeyWithItsDefaultInTableOrder) {
  TDatabase db;
  OpenCollection(db);
  db.LoadSettings();
  EXPECT_FALSE(fs::exists(Ini()));  // written at the close only
  db.WriteSettings();

  // The whole text is compared, so a key that is added, renamed or moved needs the same change
  // here. Two defaults depend on the collection's folder, the Text path and the FAQ file.
  // Secondary is empty because a secondary path equal to that folder is not written out.
  const std::string expected =
      "[Defaults]\n" + FontKeys("Question Font", 0, "") + FontKeys("Answer Font", 0, "") +
      FontKeys("Contents Font", 0, "") + FontKeys("Highlighter Font", 255, "B") +
      "Use HTML font=1\nHints=1\nMark status borders=0\nText Font=0\nText Align=0\n"
      "Text Background Color=-1\nBackground=0\nSound Display At=255\n"
      "\n[Registry]\nX=154\nY=115\nW=0\nH=0\nMaximized=0\nMembersWidth=200\nElementsHeight=150\n"
      "\n[Learning]\nSound Mode=0\nSuccess Sound=0\nFailure Sound=0\nRandomize drill=1\nSkip drill=0\n"
      "Auto-sort=1\nAuto-postpone=1\nLast Auto-sort=0\nLast Auto-postpone=0\nBranch root=0\nSubset title=\n"
      "Subset date=\nSubset file=\nHighlight string=\nLearning mode=0\nLeech mode=1\nHunt SemiLeeches=1\n"
      "Z-Sorting=8\nT-Sorting=20\n"
      "\n[Stats]\nDay=1\nItem Burden=0\nTopic Burden=0\nRepetitions=0\nLapses=0\nTime=0\nRepTime=0\n"
      "Max outstanding=0\n"
      "\n[Navigation]\nSynchronize Element with Contents=0\nSynchronize Item Data with Contents=0\n"
      "Auto-Scroll Contents=0\nAuto-Sort Contents=0\nSynchronize Contents with Element=1\nNext Element Mode=1\n"
      "\n[Append]\nCurrent Category=1\nCurrent Tasklist=1\nChildren Limit=100\n"
      "\n[Access]\nMode=2\nEdit On Click=1\nActivate on mouse move=0\nLevel=0\nHide Navigation=0\nHide Level=0\n"
      "Compile Lexicon=0\nDefault Element=0\nBlock players=0\n"
      "\n[Storage]\nSecondary=\n"
      "\n[Path]\nText=" + base + "/reports\nHTML=\nXML=\nOLE=\nImage=\nSound=\nVideo=\nStyle=\nScript=\nBinary=\n"
      "Imports=\nBackup=\nTransfer=\nCD Label=\nReplace filter=\n"
      "\n[Language]\nSystem Translation=None\nTranslation Font=\nTranslation Font Charset=1\n"
      "Phonetic Transcription=NONE\nPhonetic Transcription Font=Arial\nPhonetic transcription on mouse move=0\n"
      "Translation on mouse move=0\nTranslate sounds on mouse move=1\nPhonetic transcription on middle click=0\n"
      "Translation on middle click=0\n"
      "\n[Default]\nUse RTL=0\n"
      "\n[Search]\nLast string=\nLast defnition=\n"
      "\n[E-mail]\nFAQ file=" + base + "/reports/faq.htm\nUser=User of Korvantis\nPrefixes=1\n"
      "\n[Security]\nFilter HTML=1\n";
  EXPECT_EQ(FileText(Ini()), expected);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(SettingsTest, NewCollectionDoesNotInheritThePreviousCollectionsValues) {
  TDatabase db;
  OpenCollection(db);
  // These values stand for what an earlier collection left behind. Loading without a settings file
  // returns them to their defaults, 55 to 0 and 3 to 1, but the default of Z-Sorting is whatever
  // it holds already, so 2.5 stays.
  db.SecondaryPath = "/elsewhere/Other";
  db.DayRepetitions = 55;
  CollectionSettings.LeechMode = 3;
  CollectionSettings.ZSorting = 2.5;  // "the value in use" keys keep theirs
  db.LoadSettings();
  // Without a Secondary key the path is the collection's own folder.
  EXPECT_EQ(db.SecondaryPath, base);
  EXPECT_EQ(db.DayRepetitions, 0);
  EXPECT_EQ(CollectionSettings.LeechMode, 1);
  EXPECT_EQ(CollectionSettings.ZSorting, 2.5);
}

TEST_F(SettingsTest, OutOfRangeValuesAreReportedReplacedAndLaterKeysStillRead) {
  TDatabase db;
  OpenCollection(db);
  // Damaged and good keys are mixed, and the good ones differ from their defaults, so a reader
  // that stopped at the first damaged value or gave up a whole section would fail. Children
  // Limit=70000, for example, becomes 100, while Current Category after it is still read as 4.
  WriteText(Ini(),
            "[Learning]\nLast Auto-sort=-1\nLeech mode=300\nHunt SemiLeeches=0\nZ-Sorting=3.5\n"
            "[Append]\nChildren Limit=70000\nCurrent Category=4\n"
            "[Access]\nMode=7\nLevel=2\n"
            "[Language]\nTranslation Font Charset=256\nPhonetic Transcription=IPA\n"
            "[E-mail]\nUser=Ann\n"
            "[Security]\nFilter HTML=0\n"
            "[Mercy]\nRecency=999\nMode=4\n");
  db.LoadSettings();

  const auto errors = sink.Texts(TMsgDlgKind::Error);
  // The damaged values of one load are gathered in a single error message instead of one message
  // each.
  ASSERT_EQ(errors.size(), 1u);
  for (const char* line : {"Learning/Last Auto-sort=-1, default 0", "Learning/Leech mode=300, default 1",
                           "Append/Children Limit=70000, default 100", "Access/Mode=7, default 2",
                           "Language/Translation Font Charset=256, default 1", "Mercy/Recency=999, default 8"})
    EXPECT_NE(errors[0].find(line), std::string::npos) << line;

  // Defaults in place of the damaged values ...
  EXPECT_EQ(db.LastAutoSort, 0);
  EXPECT_EQ(CollectionSettings.LeechMode, 1);
  EXPECT_EQ(ChildrenPerBranchLimit, 100);
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
  EXPECT_EQ(db.TranslationCharset, 1);
  EXPECT_EQ(CollectionSettings.Mercy[mwRecency], 8);
  // ... and every key after them read.
  EXPECT_FALSE(CollectionSettings.HuntSemiLeeches);
  EXPECT_EQ(CollectionSettings.ZSorting, 3.5);
  EXPECT_EQ(CollectionSettings.CurrentCategory, 4);
  EXPECT_EQ(CollectionSettings.UserLevel, 2);
  EXPECT_EQ(db.PhoneticName, "IPA");
  EXPECT_EQ(CollectionSettings.MailUser, "Ann");
  EXPECT_FALSE(CollectionSettings.FilterHTML);
  EXPECT_EQ(CollectionSettings.Mercy[mwMode], 4);

  // The close keeps what was read instead of overwriting it with defaults.
  db.WriteSettings();
  TIniFile ini(Ini());
  // The close writes the value in use, so the damaged 300 is replaced by 1 on disk.
  EXPECT_EQ(ini.ReadInteger("Learning", "Leech mode", -5), 1);
  EXPECT_FALSE(ini.ReadBool("Learning", "Hunt SemiLeeches", true));
  EXPECT_EQ(ini.ReadString("E-mail", "User", ""), "Ann");
  EXPECT_FALSE(ini.ReadBool("Security", "Filter HTML", true));
  EXPECT_EQ(ini.ReadInteger("Mercy", "Recency", 0), 999);  // not the collection's to write
}

TEST_F(SettingsTest, ReadOnlyAccessWritesNothing) {
  struct Case {
    const char* name;
    bool readOnlyHeader;
    std::string ini;  // empty: no settings file
  };
  // Access becomes read-only in two ways: by Mode=0 in the settings file, or by a collection file
  // without write permission. The second case has no settings file, so the default Mode of 2, full
  // access, must not win over the file's permission.
  for (const Case& c : {Case{"ModeZero", false, "[Access]\nMode=0\n[Learning]\nLeech mode=2\n"},
                        Case{"ReadOnlyHeader", true, ""}}) {
    SCOPED_TRACE(c.name);
    // The access level is global and the first case leaves it read-only. Without raising it again,
    // the second case could pass on that leftover level.
    SetAccessLevel(alFullAccess);
    TDatabase db;
    kno = MakeCollection(c.name);
    base = dir.File(c.name);
    if (c.readOnlyHeader) ::chmod(kno.c_str(), 0444);
    if (!c.ini.empty()) WriteText(Ini(), c.ini);
    ASSERT_TRUE(Open(db, kno));
    db.LoadSettings();
    EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
    // The record files follow the final level: opened for reading only, a write changes nothing.
    EXPECT_TRUE(db.RecordFilesReadOnly);
    const std::string elinfo = base + "/info/elinfo.dat";
    const auto records = FileBytes(elinfo);
    TElementInfo e;
    db.ReadElementInfo(1, e);
    e.Repetitions = 5;
    db.WriteElementInfo(1, e);
    EXPECT_EQ(FileBytes(elinfo), records);
    // A setting is changed first, so that a write at the close would show in the file.
    CollectionSettings.LeechMode = 3;
    db.WriteSettings();
    if (c.ini.empty())
      EXPECT_FALSE(fs::exists(Ini()));
    else
      EXPECT_EQ(FileText(Ini()), c.ini);
    db.CloseKnoFile();
    ::chmod(kno.c_str(), 0644);
  }
}

TEST_F(SettingsTest, StatsCountersBelongToTheirDay) {
  // The counters in the file are taken only when its Day is today, here day 6. With Day=5 the
  // burdens come from the header, 7.25 and 1.5, and the counts start at 0.
  struct Case {
    int storedDay;
    bool sameDay;
  };
  for (const Case& c : {Case{6, true}, Case{5, false}}) {
    SCOPED_TRACE(c.storedDay);
    // The clock is set anew for each case because the one before moved it on by 5.25 days. The
    // collection is made on its day 1, so five days later it is day 6.
    clock.now = EncodeDate(2024, 3, 10) + 0.5;
    TDatabase db;
    const std::string name = "Day" + std::to_string(c.storedDay);
    kno = MakeCollection(name, {0, 0}, 1);
    base = dir.File(name);
    clock.now += 5;  // the collection's day 6
    ASSERT_TRUE(Open(db, kno));
    ASSERT_EQ(db.Today(), 6);
    // The header's burdens differ from those in the file, so the checks show which source was
    // used.
    db.Header.ItemBurden = 7.25;
    db.Header.TopicBurden = 1.5;
    WriteText(Ini(), "[Stats]\nDay=" + std::to_string(c.storedDay) +
                         "\nItem Burden=3.5\nTopic Burden=0.5\nRepetitions=40\nLapses=4\nTime=0.125\n"
                         "RepTime=0.0625\nMax outstanding=12\n");
    db.LoadSettings();
    EXPECT_EQ(db.DayItemBurden, c.sameDay ? 3.5 : 7.25);
    EXPECT_EQ(db.DayTopicBurden, c.sameDay ? 0.5 : 1.5);
    EXPECT_EQ(db.DayRepetitions, c.sameDay ? 40 : 0);
    EXPECT_EQ(db.DayLapses, c.sameDay ? 4 : 0);
    EXPECT_EQ(db.DayRepTime, c.sameDay ? 0.0625 : 0);

    // The close adds the time since opening; nothing outstanding clears the day's maximum.
    clock.now += 0.25;
    // Time grows by the quarter of a day just passed: 0.125 + 0.25 = 0.375 on the same day, 0.25
    // otherwise. Starting from noon this does not cross midnight, so the Day written is still 6.
    db.WriteSettings();
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Stats", "Day", 0), 6);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Stats", "Time", -1), (c.sameDay ? 0.125 : 0) + 0.25);
    EXPECT_EQ(ini.ReadInteger("Stats", "Max outstanding", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Stats", "Repetitions", -1), c.sameDay ? 40 : 0);
  }
}

TEST_F(SettingsTest, SpecialKeys) {
  TDatabase db;
  OpenCollection(db);
  db.OldFormat = true;  // an old header needs full access for its upgrade
  // Several rules meet in this file. The trailing slash of Secondary is dropped, an empty System
  // Translation becomes None and an empty Sound Display At becomes 255. Phonetic transcription and
  // translation cannot share a trigger: with both set, translation keeps the mouse move and
  // transcription keeps the middle click.
  WriteText(Ini(),
            "[Access]\nMode=0\n[Storage]\nSecondary=" + base + "/\n"
            "[Language]\nSystem Translation=\nPhonetic transcription on mouse move=1\nTranslation on mouse move=1\n"
            "Phonetic transcription on middle click=1\nTranslation on middle click=1\n"
            "[Defaults]\nHints=0\nSound Display At=\n");
  db.LoadSettings();
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
  EXPECT_EQ(db.SecondaryPath, base);
  EXPECT_EQ(db.TranslationName, "None");
  EXPECT_FALSE(CollectionSettings.PhoneticOnMouseMove);
  EXPECT_TRUE(CollectionSettings.TranslationOnMouseMove);
  EXPECT_TRUE(CollectionSettings.PhoneticOnMiddleClick);
  EXPECT_FALSE(CollectionSettings.TranslationOnMiddleClick);
  EXPECT_FALSE(neighbours.hints);
  EXPECT_EQ(db.SoundDisplayAt, 255);

  db.WriteSettings();
  TIniFile ini(Ini());
  // The path equals the collection's folder, so it is written as empty; the fallback x tells that
  // from a key that is not there.
  EXPECT_EQ(ini.ReadString("Storage", "Secondary", "x"), "");
  EXPECT_EQ(ini.ReadString("Defaults", "Hints", "x"), "0");
}

TEST_F(SettingsTest, TranslatedInterfaceForcesHintsAndLeavesTheKeyAlone) {
  // A neighbour that reports a translated interface, which turns the hints on whatever the key
  // says.
  struct Translated : TStandInNeighbours {
    bool InterfaceTranslated() override { return true; }
  } translated;
  translated.hints = false;
  SetCollectionNeighbours(&translated);
  TDatabase db;
  OpenCollection(db);
  WriteText(Ini(), "[Defaults]\nHints=0\n");
  db.LoadSettings();
  EXPECT_TRUE(translated.hints);
  db.WriteSettings();
  // The hints in use are on, yet the key keeps its 0: writing the forced value would lose the
  // choice stored in the file.
  EXPECT_EQ(TIniFile(Ini()).ReadString("Defaults", "Hints", "x"), "0");
}

TEST_F(SettingsTest, OldSettingsFileIsTakenOverWithAllItsSections) {
  for (const char* old : {"ks.ini", "system.ini"}) {
    SCOPED_TRACE(old);
    TDatabase db;
    // Each case gets its own collection, Oldk and Olds, so the second does not find the
    // collection.ini made by the first.
    const std::string name = std::string("Old") + old[0];
    OpenCollection(db, name);
    WriteText(base + "/" + old, "[Learning]\nLeech mode=2\n[Layouts]\nDefault=Warrior\n");
    db.LoadSettings();
    EXPECT_EQ(CollectionSettings.LeechMode, 2);
    // The old file is removed during the load, so collection.ini has to be complete on disk by
    // then. The fresh TIniFile below checks this before WriteSettings runs.
    EXPECT_FALSE(fs::exists(base + "/" + old));
    ASSERT_TRUE(db.Settings);
    // Other windows' sections come along, and nothing waits for the close to be safe.
    EXPECT_EQ(db.Settings->ReadString("Layouts", "Default", ""), "Warrior");
    EXPECT_EQ(TIniFile(Ini()).ReadInteger("Learning", "Leech mode", 0), 2);
    db.WriteSettings();
    EXPECT_EQ(TIniFile(Ini()).ReadString("Layouts", "Default", ""), "Warrior");
    EXPECT_EQ(TIniFile(Ini()).ReadInteger("Learning", "Leech mode", 0), 2);
  }
}

TEST_F(SettingsTest, ReadOnlyCollectionKeepsItsOldSettingsFile) {
  TDatabase db;
  OpenCollection(db);
  // The old file itself carries the Mode=0 that makes the collection read-only. Its values are
  // still used, but taking it over would mean writing a new file and deleting this one.
  WriteText(base + "/ks.ini", "[Access]\nMode=0\n[Learning]\nLeech mode=2\n");
  db.LoadSettings();
  EXPECT_EQ(CollectionSettings.LeechMode, 2);
  EXPECT_TRUE(fs::exists(base + "/ks.ini"));
  EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(SettingsTest, RoundTrip) {
  {
    TDatabase db;
    OpenCollection(db, "Trip");
    db.LoadSettings();
    // The values set in this block differ from their defaults, so a key that is not written or not
    // read back fails the checks below.
    db.QuestionFont.Name = "DejaVu Serif";
    db.QuestionFont.SetSize(14);
    db.QuestionFont.Style = fsItalic | fsUnderline;
    db.HighlighterFont.Color = 0x00FF00;
    db.SecondaryPath = dir.File("Secondary");
    db.TextPath = "/home/u/texts";
    db.TranslationName = "German";
    db.TranslationCharset = 238;
    db.TextBackgroundColor = 0x123456;
    db.SoundDisplayAt = 2;
    db.LastAutoSort = 65535;
    db.DayRepetitions = 17;
    db.DayItemBurden = 2.75;
    TCollectionSettings& c = CollectionSettings;
    c.RegistryWindow = {10, 20, 300, 400, true, 220, 170};
    c.ContentsFont.Name = "Noto Sans";
    // The brackets here and the equals sign in the search definition have a meaning in an ini
    // file, but must come back as plain text.
    c.SubsetTitle = "Chapter, 1 [draft]";
    c.LeechMode = 3;
    // 0.001 has no exact binary form and the check below asks for the same double, so it must be
    // written with enough digits.
    c.ZSorting = 0.001;
    c.TSorting = 37.5;
    c.CurrentTasklist = 9;
    c.UserLevel = 3;
    c.UseRTL = true;
    c.LastSearchDefinition = "a=b";
    c.MailPrefixes = false;
    ChildrenPerBranchLimit = 65535;
    db.OutstandingQueue = std::make_unique<TQueue>();
    // With nothing outstanding the close would write 0 for the day's maximum, so the queue needs
    // an element for the 8 to be kept.
    db.OutstandingQueue->Add(5, false);
    db.DayMaxOutstanding = 8;
    db.WriteSettings();
    db.CloseKnoFile();
  }
  const std::string written = FileText(base + "/collection.ini");
  // The globals outlive the block above. Left as they were, they would match the checks below
  // without anything being read from the file.
  CollectionSettings = TCollectionSettings{};
  ChildrenPerBranchLimit = 100;

  TDatabase db;
  std::string path = kno;
  ASSERT_TRUE(Open(db, path));
  sink.Clear();
  db.LoadSettings();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(db.QuestionFont.Name, "DejaVu Serif");
  EXPECT_EQ(db.QuestionFont.Size(), 14);
  EXPECT_EQ(db.QuestionFont.Style, fsItalic | fsUnderline);
  EXPECT_EQ(db.HighlighterFont.Color, 0x00FF00);
  EXPECT_EQ(db.SecondaryPath, dir.File("Secondary"));
  EXPECT_EQ(db.TextPath, "/home/u/texts");
  EXPECT_EQ(db.TranslationName, "German");
  EXPECT_EQ(db.TranslationCharset, 238);
  EXPECT_EQ(db.TextBackgroundColor, 0x123456);
  EXPECT_EQ(db.SoundDisplayAt, 2);
  EXPECT_EQ(db.LastAutoSort, 65535);
  // The test has not moved the clock, so the stored Day is still today and the day's counters are
  // taken from the file.
  EXPECT_EQ(db.DayRepetitions, 17);
  EXPECT_EQ(db.DayItemBurden, 2.75);
  EXPECT_EQ(db.DayMaxOutstanding, 8);
  const TCollectionSettings& c = CollectionSettings;
  EXPECT_EQ(c.RegistryWindow.X, 10);
  EXPECT_EQ(c.RegistryWindow.H, 400);
  EXPECT_TRUE(c.RegistryWindow.Maximized);
  EXPECT_EQ(c.RegistryWindow.ElementsHeight, 170);
  EXPECT_EQ(c.ContentsFont.Name, "Noto Sans");
  EXPECT_EQ(c.SubsetTitle, "Chapter, 1 [draft]");
  EXPECT_EQ(c.LeechMode, 3);
  EXPECT_EQ(c.ZSorting, 0.001);
  EXPECT_EQ(c.TSorting, 37.5);
  EXPECT_EQ(c.CurrentTasklist, 9);
  EXPECT_EQ(c.UserLevel, 3);
  EXPECT_TRUE(c.UseRTL);
  EXPECT_EQ(c.LastSearchDefinition, "a=b");
  EXPECT_FALSE(c.MailPrefixes);
  EXPECT_EQ(ChildrenPerBranchLimit, 65535);

  // Written again unchanged, the file stays the same byte for byte.
  db.OutstandingQueue = std::make_unique<TQueue>();
  // The queue is not part of the settings file, so this database needs its own; without it Max
  // outstanding would be written as 0 and the two texts would differ.
  db.OutstandingQueue->Add(5, false);
  db.WriteSettings();
  EXPECT_EQ(FileText(base + "/collection.ini"), written);
}

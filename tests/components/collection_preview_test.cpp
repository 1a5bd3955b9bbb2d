// The preview of a collection before it is opened: golden texts and colours of each state, and that
// looking writes nothing.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "components/collection_preview.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "shell/ui/collection_chooser_dialog.h"
#include "platform/ini.h"

namespace {

namespace fs = std::filesystem;

class CollectionPreviewTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    FormatSettings() = TFormatSettings();
  }
  void TearDown() override {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  // A new collection on disk, closed again, with the header figures given.
  std::string Make(const std::string& name, std::int32_t total = 12) {
    std::string path = dir.File(name);
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    EXPECT_TRUE(db.IsOpen);
    db.TextRegistry->AddText("a first text");  // a collection with texts has all its files
    db.Header.Total = total;
    db.Header.Items = 8;
    db.Header.Memorized = 5;
    db.Header.MemorizedItems = 4;
    db.Header.ItemBurden = 0.25;
    db.Header.TopicBurden = 0.125;
    db.Header.TotalRepetitions = 1234567;
    db.Header.MeasuredFI = 9.5;
    db.Header.FirstDay = 15706;  // 2023-01-01
    db.Header.LastDay = 3;
    db.Header.Filespace = 40;
    db.Header.TotalTime = 0;
    std::string base = db.BasePath;
    db.CloseCollection();
    sink.Clear();
    return ResolveCaseInsensitive(base + ".kno");
  }
  static std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) files.insert(e.path().string());
    return files;
  }
  static std::string Figures(const std::string& name, const std::string& total, const std::string& items,
                             const std::string& rest) {
    return "Name=" + name + "\r\nTotal=" + total + "\r\nItems=" + items + rest;
  }
  TDatabase db;
};

const std::string kFigures =
    "\r\nTopics/Tasks=4\r\nMemorized=5\r\nMemorized items=4\r\nItem burden=0.25\r\nTopic burden=0.125\r\n"
    "Total time=0 sec.\r\nRepetitions=1,234,567\r\nMeasured FI=9.5\r\nFirst day=2023-01-01\r\nLast day=2023-01-03\r\n"
    "Filespace=40\r\nVersion=";

TEST_F(CollectionPreviewTest, AClosedCollectionShowsItsFiguresWithoutWritingAnything) {
  const std::string kno = Make("Geography");
  const auto before = Listing(dir.File("Geography"));
  // Another extension previews the header of the same name.
  const TCollectionPreview p = BuildCollectionPreview(ChangeFileExt(kno, ".txt"), nullptr);
  EXPECT_EQ(p.Text.rfind(Figures("Geography", "12", "8", kFigures), 0), 0u) << p.Text;
  EXPECT_FALSE(p.Problem());
  EXPECT_FALSE(p.OldFormat);
  EXPECT_TRUE(p.WindowColours);
  EXPECT_EQ(Listing(dir.File("Geography")), before);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(CollectionPreviewTest, EachStateHasItsTextAndColours) {
  const std::string kno = Make("Geography");
  {  // not found
    const std::string missing = dir.File("Nowhere.kno");
    const TCollectionPreview p = BuildCollectionPreview(missing, nullptr);
    EXPECT_EQ(p.Text, "FILE NOT FOUND!\r\n\r\n" + CapitalizeText(missing));
    EXPECT_TRUE(p.Problem());
    EXPECT_EQ(p.Background, kPreviewNavy);
    EXPECT_EQ(p.Foreground, kPreviewWhite);
    EXPECT_TRUE(p.Bold);
  }
  {  // locked by another program: a lock on another open of the file
    const int fd = ::open(kno.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const TCollectionPreview p = BuildCollectionPreview(kno, nullptr);
    ::close(fd);
    EXPECT_EQ(p.Text, "Collection IN USE: \r\n" + kno + "\r\n");
    EXPECT_TRUE(p.InUse);
    EXPECT_TRUE(p.Problem());
    EXPECT_EQ(p.Background, kPreviewRed);
    EXPECT_TRUE(p.Bold);
  }
  {  // the open collection: from memory, though its header is locked
    std::string path = kno;
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    db.Header.Total = 99;
    const TCollectionPreview p = BuildCollectionPreview(kno, &db);
    EXPECT_EQ(p.Text.rfind("Name=Geography\r\nTotal=99\r\n", 0), 0u) << p.Text;
    EXPECT_EQ(p.Text.substr(p.Text.size() - 22), "\r\n\r\n\r\nCURRENTLY OPENED");
    EXPECT_FALSE(p.Problem());
    EXPECT_EQ(p.Background, kPreviewYellow);
    EXPECT_EQ(p.Foreground, kPreviewBlack);
    // Seen from elsewhere it is in use.
    EXPECT_TRUE(BuildCollectionPreview(kno, nullptr).InUse);
    db.CloseCollection();
  }
  sink.Clear();
  {  // a 700-byte header: old format, figures of zeros, on lime
    fs::resize_file(kno, 700);
    const TCollectionPreview p = BuildCollectionPreview(kno, nullptr);
    EXPECT_EQ(p.Text, "OLD DATA FORMAT!\r\n" + kno + "\r\n" +
                          "Name=Geography\r\nTotal=0\r\nItems=0\r\nTopics/Tasks=0\r\nMemorized=0\r\nMemorized items=0\r\n"
                          "Item burden=0\r\nTopic burden=0\r\nTotal time=0 sec.\r\nRepetitions=0\r\nMeasured FI=0\r\n"
                          "First day=1980-01-01\r\nFilespace=0\r\nVersion=0");
    EXPECT_TRUE(p.OldFormat);
    EXPECT_FALSE(p.Problem());
    EXPECT_EQ(p.Background, kPreviewLime);
  }
  {  // too old to read at all: an old format, on lime, no figures; the opening refuses it
    fs::resize_file(kno, 600);
    const TCollectionPreview p = BuildCollectionPreview(kno, nullptr);
    EXPECT_EQ(p.Text, "CANNOT READ from this old file format\r\n" + kno + "\r\n");
    EXPECT_TRUE(p.OldFormat);
    EXPECT_FALSE(p.Problem());
    EXPECT_EQ(p.Background, kPreviewLime);
    EXPECT_EQ(p.Foreground, kPreviewBlack);
    EXPECT_FALSE(p.Bold);
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(CollectionPreviewTest, DaysZeroMissingFoldersAndFiguresThatCannotBe) {
  const std::string kno = Make("History");
  {  // first day 1, number of days 0
    std::fstream f(kno, std::ios::binary | std::ios::in | std::ios::out);
    const char days[4] = {1, 0, 0, 0};
    f.seekp(19);
    f.write(days, 4);
  }
  TCollectionPreview p = BuildCollectionPreview(kno, nullptr);
  EXPECT_EQ(p.Text.find("Last day="), std::string::npos) << p.Text;
  EXPECT_NE(p.Text.find("First day=1980-01-02\r\nFilespace=40"), std::string::npos) << p.Text;

  // A burden above the total is reported once per figure, the preview still shown.
  const std::string odd = Make("Odd", 0);
  p = BuildCollectionPreview(odd, nullptr);
  const std::vector<std::string> sanity{"Burden is greater than Total!\r\nItem burden: 0.25\r\nTopic burden: 0.125\r\nTotal: 0",
                                        "Memorized is greater than Total!"};
  EXPECT_EQ(sink.Texts(), sanity);
  sink.Clear();

  fs::remove_all(dir.File("History") + "/registry");
  p = BuildCollectionPreview(kno, nullptr);
  EXPECT_TRUE(p.MissingFolders);
  EXPECT_TRUE(p.Problem());
  EXPECT_EQ(p.Text.rfind("Name=History\r\nMISSING FOLDERS!!!\r\nThis collection is incomplete!\r\n\r\n\r\nTotal=12", 0), 0u)
      << p.Text;
  EXPECT_EQ(p.Background, kPreviewRed);
  EXPECT_FALSE(fs::exists(dir.File("History") + "/registry"));
}

// A header of an older layout too short to read may be chosen: the chooser shows it as an old format on
// lime, and the opening then refuses it with one message and leaves the file as it was.
TEST_F(CollectionPreviewTest, AnUnreadableOldHeaderIsChosenAndTheOpeningRefusesItUntouched) {
  const std::string kno = Make("Ancient");
  {
    std::fstream f(kno, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(12);
    f.put(char(10));  // an older layout's version
  }
  fs::resize_file(kno, 600);
  const std::vector<std::uint8_t> before = FileBytes(kno);
  const auto stamp = fs::last_write_time(kno);
  TIniFile ini(dir.File("korvantis.ini"));
  TRecentCollections list;
  list.Add(kno);
  TTargetDlg dlg(list, ini, nullptr);
  dlg.Select(0);
  EXPECT_EQ(dlg.RichEdit1->toPlainText().toStdString().rfind("CANNOT READ from this old file format", 0), 0u);
  EXPECT_EQ(dlg.RichEdit1->palette().color(QPalette::Base), QColor(0, 0xFF, 0));  // lime
  ASSERT_TRUE(dlg.OK->isEnabled());
  dlg.OKClick();
  std::string chosen = dlg.ChosenPath();
  ASSERT_EQ(chosen, kno);
  sink.Clear();
  db.OpenCollection(chosen, false);
  EXPECT_FALSE(db.IsOpen);
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].text, "Cannot open collection!\r\nCANNOT READ from this old file format\r\n" + kno);
  EXPECT_EQ(FileBytes(kno), before);
  EXPECT_EQ(fs::last_write_time(kno), stamp);
}

}  // namespace

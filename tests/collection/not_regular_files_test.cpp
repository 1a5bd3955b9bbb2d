// A FIFO or socket where the collection keeps one of its files is never opened and waited on. In place of
// the settings, the session marker or a report it is named once and left as it was; in place of a file the
// collection reads it (or a folder at that name) keeps the collection from opening (named once), and the
// repair replaces it.
#include "collection/repair_fixture.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "platform/file_calls.h"
#include "support/fifo_watch.h"
#include "support/write_trap.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

namespace {

TEST_F(RepairTest, AFifoInPlaceOfACollectionFileIsNamedOnceAndLeftAsItIs) {
  Build();
  struct Case {
    const char* file;
    bool repair;  // met by the repair the user runs (after "Delete the previous report?"), else by the opening
    bool once;    // one message only (an element record file that cannot be opened is fatal at each use)
  };
  const Case cases[] = {
      {"\\collection.ini", false, true},
      {"\\info\\session.run", false, true},
      {"\\reports\\Recover.txt", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string fifo = File(c.file);
    const std::string saved = fifo + ".saved";
    std::error_code ec;
    fs::rename(fifo, saved, ec);
    ASSERT_TRUE(MakeFifo(fifo));
    sink.Clear();
    {
      TFifoWatch watch({fifo});
      Open();
      if (c.repair) {
        ASSERT_TRUE(fs::exists(File("\\reports")));
        sink.Answer(mrYes);
        TRepairTestHost host(db, path);
        RepairCollection(host);
        EXPECT_TRUE(db.IsOpen);
      }
      EXPECT_FALSE(watch.Released()) << "the program waited on the FIFO";
    }
    EXPECT_TRUE(IsFifo(fifo));
    const auto errors = sink.Texts(TMsgDlgKind::Error);
    const auto shown = sink.Texts();
    EXPECT_FALSE(shown.empty());
    if (c.once) {
      EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(shown);
    }
    bool named = false;
    for (const std::string& text : shown)
      named = named || (text.find(fifo) != std::string::npos && text.find("not a regular file") != std::string::npos);
    EXPECT_TRUE(named) << ::testing::PrintToString(shown);
    if (db.IsOpen) db.CloseCollection();
    fs::remove(fifo, ec);
    fs::rename(saved, fifo, ec);
  }
  // With its files back the collection opens as before.
  sink.Clear();
  Open();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

// What stands in place of a file: a FIFO, a socket, a folder (holding a file) or a link to a device.
enum class TOdd { Fifo, Socket, Folder, DeviceLink };

bool MakeOdd(const std::string& path, TOdd kind) {
  std::error_code ec;
  fs::remove(path, ec);
  if (kind == TOdd::Fifo) return MakeFifo(path);
  if (kind == TOdd::DeviceLink) {
    fs::create_symlink("/dev/zero", path, ec);
    return !ec;
  }
  if (kind == TOdd::Folder) {
    fs::create_directories(path, ec);
    std::ofstream(path + "/inside") << "x";
    return !ec && fs::is_directory(path);
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

bool IsRegular(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct TOddCase {
  const char* file;
  TOdd kind;
};

// Every file the collection reads at its opening, in place of which something else stands.
const TOddCase kOddCases[] = {
    {"\\registry\\template.mem", TOdd::Fifo}, {"\\registry\\tasklist.lst", TOdd::Fifo},
    {"\\registry\\category.dat", TOdd::Fifo}, {"\\info\\elinfo.dat", TOdd::Fifo},
    {"\\info\\workload.dat", TOdd::Fifo},     {"\\stats\\retention.dat", TOdd::Fifo},
    {"\\info\\kr8opt.dat", TOdd::Fifo},       {"\\registry\\category.dat", TOdd::Socket},
    {"\\info\\contents.dat", TOdd::Socket},     {"\\registry\\template.mem", TOdd::Folder},
    {"\\info\\elinfo.dat", TOdd::Folder},       {"\\info\\compon.dat", TOdd::Folder},
    {"\\info\\kr8opt.dat", TOdd::Folder},       {"\\stats\\retention.dat", TOdd::Folder},
    {"\\tasks\\Tasks.dat", TOdd::Folder},       {"\\info\\elinfo.dat", TOdd::DeviceLink},
    {"\\registry\\template.mem", TOdd::DeviceLink},
};

// The opening refuses the collection with one message naming the entry, which it leaves as it is; the
// repair moves it aside into its recover folder, says so once in its report, and the collection then opens
// with a regular file in its place and without a word.
TEST_F(RepairTest, AnEntryThatIsNoRegularFileIsRefusedOnceAtOpeningAndReplacedByTheRepair) {
  int number = 0;
  for (const TOddCase& c : kOddCases) {
    SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(int(c.kind)));
    path = dir.File("Odd" + std::to_string(++number) + ".Kno");
    Build();
    const std::string odd = File(c.file);
    ASSERT_TRUE(MakeOdd(odd, c.kind));
    {
      TFifoWatch watch({odd});
      // Asked whether to repair, the user says no: nothing changes.
      sink.Answer(mrNo);
      std::string p = path;
      SetCollectionObject(&db);
      db.OpenCollection(p, false);
      EXPECT_FALSE(db.IsOpen);
      const auto shown = sink.Texts();
      ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
      EXPECT_NE(shown[0].find(odd), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find("not a regular file"), std::string::npos) << shown[0];
      EXPECT_FALSE(IsRegular(odd));
      EXPECT_TRUE(fs::exists(fs::symlink_status(odd)));

      sink.Clear();
      TRepairTestHost host(db, path);
      RepairCollection(host);
      EXPECT_FALSE(watch.Released()) << "the program waited on the FIFO";
    }
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(IsRegular(odd));
    const std::string report = Report();
    EXPECT_EQ(Count(report, "Not a regular file"), 1u) << report;
    EXPECT_NE(report.find(odd), std::string::npos) << report;
    bool setAside = false;
    for (const auto& entry : fs::recursive_directory_iterator(File("\\recover")))
      setAside = setAside || (entry.path().filename() == fs::path(odd).filename() &&
                              entry.path().parent_path().parent_path().filename() == "Not regular files" &&
                              !fs::is_regular_file(fs::symlink_status(entry.path())));
    // A link is removed (set aside inside the folder it would still lead out of it); the rest is kept.
    EXPECT_EQ(setAside, c.kind != TOdd::DeviceLink) << "moved into the recover folder";
    if (c.kind == TOdd::DeviceLink) EXPECT_NE(report.find("A link to /dev/zero, removed"), std::string::npos) << report;
    db.CloseCollection();
    sink.Clear();
    Open();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    ExpectConsistent();
    db.CloseCollection();
    sink.Clear();
  }
}

// A link in place of a collection file that leads round in a loop (x -> x.b -> x) is refused at the
// opening with one message naming the link as a loop, left as it is, and removed by the repair as a link to
// a device is; a loop elsewhere in the collection is named as a loop too, never as leading outside.
TEST_F(RepairTest, ALinkLoopIsNamedAsALoopAndRemovedByTheRepair) {
  int number = 0;
  for (const char* file : {"\\info\\intact.dat", "\\info\\elinfo.dat", "\\registry\\template.mem"}) {
    SCOPED_TRACE(file);
    path = dir.File("Loop" + std::to_string(++number) + ".Kno");
    Build();
    const std::string loop = File(file);
    std::error_code ec;
    fs::remove(loop, ec);
    fs::create_symlink(loop + ".b", loop);
    fs::create_symlink(loop, loop + ".b");
    sink.Answer(mrNo);
    std::string p = path;
    SetCollectionObject(&db);
    db.OpenCollection(p, false);
    EXPECT_FALSE(db.IsOpen);
    const auto shown = sink.Texts();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(loop + " (a link that leads round in a loop)"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("outside"), std::string::npos) << shown[0];
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(loop)));

    sink.Clear();
    TRepairTestHost host(db, path);
    RepairCollection(host);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(IsRegular(loop));
    const std::string report = Report();
    EXPECT_NE(report.find(loop), std::string::npos) << report;
    EXPECT_NE(report.find("A link to " + loop + ".b, removed"), std::string::npos) << report;
    db.CloseCollection();
    sink.Clear();
    Open();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    ExpectConsistent();
    db.CloseCollection();
    sink.Clear();
  }
  // Beside the files the collection reads.
  path = dir.File("LoopBeside.Kno");
  Build();
  const std::string loop = File("\\beside");
  fs::create_symlink(loop + ".b", loop);
  fs::create_symlink(loop, loop + ".b");
  sink.Clear();
  std::string p = path;
  SetCollectionObject(&db);
  db.OpenCollection(p, false);
  EXPECT_FALSE(db.IsOpen);
  const auto shown = sink.Texts();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_NE(shown[0].find("a link in it leads round in a loop"), std::string::npos) << shown[0];
  EXPECT_TRUE(shown[0].find("Link=" + loop) != std::string::npos ||
              shown[0].find("Link=" + loop + ".b") != std::string::npos)
      << shown[0];
}

// Asked at the opening, the user may have the collection repaired there and then: it opens with the entry
// replaced.
TEST_F(RepairTest, TheOpeningRepairsAnEntryThatIsNoRegularFileWhenTheUserAgrees) {
  int number = 0;
  for (const char* file : {"\\registry\\template.mem", "\\info\\elinfo.dat", "\\info\\kr8opt.dat"}) {
    SCOPED_TRACE(file);
    path = dir.File("Agreed" + std::to_string(++number) + ".Kno");
    Build();
    const std::string odd = File(file);
    ASSERT_TRUE(MakeFifo(odd));
    {
      TFifoWatch watch({odd});
      sink.Answer(mrYes);
      Open();
      EXPECT_FALSE(watch.Released()) << "the program waited on the FIFO";
    }
    EXPECT_TRUE(IsRegular(odd));
    const auto shown = sink.Texts();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(odd), std::string::npos) << shown[0];
    EXPECT_NE(Report().find("Not a regular file"), std::string::npos) << Report();
    ExpectConsistent();
    ExpectASilentReopening();
  }
}

// A FIFO, a socket or a folder standing at the header's name: the collection exists, so nothing asks to
// create it and nothing tries to; the opening names the entry once. The repair moves it aside and rebuilds
// the header from the collection's records, saying so once in its report.
TEST_F(RepairTest, AnEntryThatIsNoRegularFileAtTheHeaderIsNamedOnceAndReplacedByTheRepair) {
  enum class TKind { Fifo, Socket, Folder };
  int number = 0;
  for (const TKind kind : {TKind::Fifo, TKind::Socket, TKind::Folder}) {
    SCOPED_TRACE(int(kind));
    path = dir.File("Header" + std::to_string(++number) + ".Kno");
    Build();
    std::error_code ec;
    fs::remove(path, ec);
    if (kind == TKind::Folder) {
      ASSERT_TRUE(fs::create_directory(path));
    } else {
      ASSERT_TRUE(MakeOdd(path, kind == TKind::Fifo ? TOdd::Fifo : TOdd::Socket));
    }
    {
      TFifoWatch watch(kind == TKind::Fifo ? std::vector<std::string>{path} : std::vector<std::string>{});
      // Were the creation asked, the user would agree: nothing must be made over the entry.
      sink.Answer(mrYes);
      std::string p = path;
      SetCollectionObject(&db);
      db.CreateWithoutAsking = false;
      db.OpenCollection(p, false);
      EXPECT_FALSE(db.IsOpen);
      const auto shown = sink.Texts();
      ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
      EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find("not a regular file"), std::string::npos) << shown[0];
      EXPECT_FALSE(IsRegular(path));

      sink.Clear();
      TRepairTestHost host(db, path);
      RepairCollection(host);
      EXPECT_FALSE(watch.Released()) << "the program waited on the FIFO";
    }
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(IsRegular(path));
    const std::string report = Report();
    EXPECT_EQ(Count(report, "Not a regular file"), 1u) << report;
    EXPECT_EQ(db.ElementCount(), std::int32_t(1 + folders.size() + items.size()));
    db.CloseCollection();
    sink.Clear();
    Open();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    ExpectConsistent();
    db.CloseCollection();
    sink.Clear();
    folders.clear();
    items.clear();
    memorized.clear();
  }
}

// Settings that cannot be read (a FIFO, a socket, a file far too large for settings) are said once at the
// opening; the repair then says it once in its report, not again in a box, moves the entry into its
// recover folder and writes the settings anew, so that the opening after finds nothing to say.
TEST_F(RepairTest, UnreadableSettingsAreSaidOnceByTheRepairAndWrittenAnew) {
  enum class TKind { Fifo, Socket, Sparse };
  int number = 0;
  for (const TKind kind : {TKind::Fifo, TKind::Socket, TKind::Sparse}) {
    SCOPED_TRACE(int(kind));
    path = dir.File("Settings" + std::to_string(++number) + ".Kno");
    Build();
    const std::string settings = File("\\collection.ini");
    std::error_code ec;
    fs::remove(settings, ec);
    if (kind == TKind::Sparse) {
      std::ofstream(settings).close();
      fs::resize_file(settings, std::uintmax_t(3) << 30);
    } else {
      ASSERT_TRUE(MakeOdd(settings, kind == TKind::Fifo ? TOdd::Fifo : TOdd::Socket));
    }
    {
      TFifoWatch watch(kind == TKind::Fifo ? std::vector<std::string>{settings} : std::vector<std::string>{});
      Open();
      ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
      sink.Clear();
      Repair();
      EXPECT_FALSE(watch.Released()) << "the program waited on the FIFO";
    }
    for (const std::string& text : sink.Texts())
      EXPECT_EQ(text.find("collection.ini"), std::string::npos) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Count(Report(), "replaced by a new file"), 1u) << Report();
    EXPECT_TRUE(IsRegular(settings));
    EXPECT_LT(fs::file_size(settings), std::uintmax_t(1) << 20);
    bool setAside = false;
    for (const auto& entry : fs::recursive_directory_iterator(File("\\recover")))
      setAside = setAside || entry.path().filename() == "collection.ini";
    EXPECT_TRUE(setAside) << "moved into the recover folder";
    ExpectASilentReopening();
    folders.clear();
    items.clear();
    memorized.clear();
  }
}

// A file of the open collection whose name a folder takes (record files and queues replaced whole, the
// settings written at the close): the first write that finds no file there stops the
// collection's writes as a full disk does. One message says so, nothing reaches the disk after it, and the
// next opening says once that the settings are no regular file.
TEST_F(RepairTest, AFileReplacedByAFolderWhileOpenStopsTheWritesWithOneMessage) {
  const std::vector<std::vector<const char*>> cases = {
      {"\\registry\\text.ptr"},
      {"\\info\\intact.dat"},
      {"\\info\\priority.sub"},
      {"\\stats\\time.tim"},
      {"\\info\\emptyslots.dat"},
      {"\\collection.ini"},
      {"\\collection.ini", "\\info\\intact.dat", "\\info\\priority.sub", "\\stats\\time.tim",
       "\\registry\\text.ptr", "\\info\\emptyslots.dat"},
  };
  int number = 0;
  for (const auto& files : cases) {
    SCOPED_TRACE(std::string(files[0]) + " and " + std::to_string(files.size() - 1) + " more");
    path = dir.File("Taken" + std::to_string(++number) + ".Kno");
    // The refusal before left the program read-only, as every refused write does.
    SetAccessLevel(alFullAccess);
    Build();
    Open();
    const std::int32_t folder = db.AddElement(0, 1, ElementType::Topic, 2);
    db.PendingQueue->Add(folder, false);
    bool settingsTaken = false;
    for (const char* file : files) {
      std::error_code ec;
      fs::remove(File(file), ec);
      ASSERT_TRUE(fs::create_directory(File(file)));
      settingsTaken = settingsTaken || std::string(file) == "\\collection.ini";
    }
    sink.Clear();
    const long refusedBefore = RefusedWriteCount();
    long writesPastTheGate = 0;
    struct TTrapOff {
      ~TTrapOff() { WriteTrap().Disarm(); }
    } trapOff;
    WriteTrap().Arm(0, 0, base);
    WriteTrap().beforeWrite = [&](long) {
      if (WriteGateClosed()) ++writesPastTheGate;
    };
    const auto add = [&](int count) {
      for (int i = 0; i < count; ++i) {
        const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
        if (e <= 0) continue;
        db.PendingQueue->Add(e, false);
        TItemTexts texts;
        texts.Question = "Question " + std::to_string(i);
        texts.Answers[0] = "Answer";
        db.LoadImportedComponentData(e, texts);
        db.SetElementTitle(e, "Added " + std::to_string(i));
        db.CommitElement(e, 3, true);
      }
      db.PendingQueue->Save();
    };
    add(5);
    add(3);
    db.CloseCollection();
    WriteTrap().Disarm();
    EXPECT_GT(RefusedWriteCount(), refusedBefore);
    EXPECT_EQ(writesPastTheGate, 0);
    const auto shown = sink.Texts();
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    const std::string first = shown.empty() ? std::string() : shown[0];
    EXPECT_NE(first.find("Is a directory"), std::string::npos) << first;
    EXPECT_NE(first.find(kWritesStoppedLine), std::string::npos) << first;
    if (settingsTaken) {
      // The other folders are moved aside by the repair the opening offers.
      sink.Clear();
      sink.Answer(mrYes);
      std::string p = path;
      db.OpenCollection(p, false);
      std::size_t told = 0;
      for (const std::string& text : sink.Texts()) told += Count(text, "Error reading collection.ini file");
      EXPECT_EQ(told, 1u) << ::testing::PrintToString(sink.Texts());
      if (db.IsOpen) db.CloseCollection();
    }
    sink.Clear();
    folders.clear();
    items.clear();
    memorized.clear();
  }
}

}  // namespace

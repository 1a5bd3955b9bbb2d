// A FIFO where the collection keeps one of its files is never opened and waited on: the opening and the
// repair go on with one message naming the file, and leave it as it was.
#include "collection/repair_fixture.h"
#include "support/fifo_watch.h"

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
      {"\\info\\elinfo.dat", false, false},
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

}  // namespace

// Element records or tree nodes cut short (fewer than the header or the element records count): the
// opening says so once and offers the repair; declined, the collection stays shut and no file changes
// (nothing is cut on the word of the damaged file); accepted, the repair rebuilds what is missing and every
// element is reachable again.
#include "collection/repair_fixture.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

// Every file of the collection but its reports and temporary files.
std::map<std::string, std::string> ShortFilesSnapshot(const std::string& kno, const std::string& base) {
  const auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::map<std::string, std::string> files{{kno, bytes(kno)}};
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string p = entry.path().string();
    if (entry.is_regular_file() && p.find("/reports/") == std::string::npos && p.find("/temp/") == std::string::npos)
      files[p] = bytes(p);
  }
  return files;
}

struct TShortCase {
  const char* file;
  std::int64_t bytes;  // the size it is cut to; negative: that many bytes off its end
};

TEST_F(RepairTest, ARecordFileCutShortIsToldOnceAndRepairedWhenTheUserAgrees) {
  const TShortCase cases[] = {
      {"\\info\\contents.dat", -1},
      {"\\info\\contents.dat", 13 * std::int64_t(kContentsNodeSize) + 20},
      {"\\info\\elinfo.dat", 0},
      {"\\info\\elinfo.dat", 5 * std::int64_t(kElementInfoSize) + 10},
  };
  int number = 0;
  for (const TShortCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.bytes));
    path = dir.File("Short" + std::to_string(++number) + ".Kno");
    folders.clear();
    items.clear();
    memorized.clear();
    Build();
    const std::int32_t elements = std::int32_t(fs::file_size(File("\\info\\elinfo.dat")) / kElementInfoSize);
    const std::string cut = File(c.file);
    Truncate(c.file, c.bytes < 0 ? fs::file_size(cut) + c.bytes : std::uintmax_t(c.bytes));
    const auto before = ShortFilesSnapshot(path, base);

    // Declined: one message naming the file, the collection shut, every file as it was.
    SetCollectionObject(&db);
    sink.Answer(mrNo);
    std::string p = path;
    db.OpenCollection(p, false);
    EXPECT_FALSE(db.IsOpen);
    auto shown = sink.Texts();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(fs::path(cut).filename().string()), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Repair the collection?"), std::string::npos) << shown[0];
    EXPECT_TRUE(ShortFilesSnapshot(path, base) == before) << "a file changed though the repair was declined";

    // Agreed: the repair runs, every element is there and reachable from the root.
    sink.Clear();
    sink.Answer(mrYes);
    Open();
    shown = sink.Texts();
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(Report().find("held fewer records than it counts"), std::string::npos) << Report();
    // (The repair may add a branch that holds what it found detached.)
    EXPECT_GE(db.ElementCount(), elements) << Report();
    for (std::int32_t e = 1; e <= elements; ++e) EXPECT_FALSE(db.IsDeleted(e)) << "element " << e;
    ExpectConsistent();
    ExpectASilentReopening();
  }
}

// Cut short by a session that was not closed in order: the checks after such an end mend it without a
// question.
TEST_F(RepairTest, ARecordFileCutShortAfterAnUncleanEndIsMendedWithoutAQuestion) {
  Build();
  const std::int32_t elements = std::int32_t(fs::file_size(File("\\info\\elinfo.dat")) / kElementInfoSize);
  Truncate("\\info\\contents.dat", fs::file_size(File("\\info\\contents.dat")) - 1);
  MarkSessionOpen(base);
  Open();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_GE(db.ElementCount(), elements);
  ExpectConsistent();
}

}  // namespace

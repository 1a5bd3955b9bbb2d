// The writers of collection files outside the record files meet a full disk as the record files do: the
// write fails with one plain error naming the refusal, and the refusal is counted, so that the collection
// that missed it is checked at its next opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/file_copy.h"
#include "foundation/huge_array.h"
#include "foundation/text_files.h"
#include "platform/file_calls.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

class RefusedWrites : public ::testing::Test {
protected:
  void TearDown() override { DisarmWriteFault(); }
  TempDir dir;
  ScriptedSink sink;
};

TEST_F(RefusedWrites, EachWriterFailsWithOnePlainError) {
  const std::string big(20000, 'x');
  std::ofstream(dir.File("source.bin"), std::ios::binary) << big;
  struct TCase {
    const char* what;
    TWriteFault fault;
    std::function<bool()> write;
  };
  const TWriteFault full{ENOSPC, fcEveryCall, dir.str(), 1, 100};
  const TWriteFault noInodes{ENOSPC, fcCreate, dir.str(), 1, -1};
  const std::vector<TCase> cases{
      {"a file copy", full, [&] { return CopyFileData(dir.File("source.bin"), dir.File("copy.bin"), nullptr); }},
      {"a text file", full, [&] { return WriteStringToTextFile(dir.File("text.txt"), big); }},
      {"an empty file", noInodes, [&] { return CreateEmptyFile(dir.File("empty.dat")); }},
      {"a huge array's new file", noInodes,
       [&] {
         THugeArray array(10);
         array.LoadFromFile(dir.File("array.dat"));
         return std::filesystem::exists(dir.File("array.dat"));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    sink.Clear();
    const long refused = RefusedWriteCount();
    ArmWriteFault(c.fault);
    EXPECT_FALSE(c.write());
    DisarmWriteFault();
    EXPECT_GT(RefusedWriteCount(), refused);
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
    EXPECT_NE(sink.shown[0].text.find("No space left on device"), std::string::npos) << sink.shown[0].text;
  }
}

}  // namespace

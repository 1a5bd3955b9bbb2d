// A collection with one of its files damaged (header, element records, tree, queues, registries,
// settings, history ...) is opened read-only and walked without a crash or a hang, and nothing in it is
// written; opened with full access it is refused or opened without a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "collection/database.h"
#include "collection/history.h"
#include "collection/organise_fixture.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/file_mutations.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DamagedCollectionFiles : public OrganiseTest {
protected:
  // Every file of the collection but the reports and temporary files, which a read-only opening may write.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files{{kno, Bytes(kno)}};
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string p = e.path().string();
      if (e.is_regular_file() && p.find("/reports/") == std::string::npos && p.find("/temp/") == std::string::npos)
        files[p] = Bytes(p);
    }
    return files;
  }
  // Reads what a user's first steps read: every element's record, node, title and texts.
  // The reads throw on records beyond their files, as the windows' handlers expect.
  void Walk() {
    const std::int32_t count = std::min<std::int32_t>(db.ElementCount(), 200);
    for (std::int32_t n = 1; n <= count; ++n) try {
      TElementInfo r;
      db.ReadElementInfo(n, r);
      TContentsNode node;
      db.ReadContentsNode(n, node);
      std::string title, q, a;
      db.GetTitle(n, false, title);
      db.GetQuestionAnswerTexts(n, q, a);
      TElementHistory history;
      ReadElementHistory(db, n, history);
    } catch (const std::exception&) {
    }
  }

  // Twelve items with their texts; the collection closed, its files kept as good.
  void MakeGood() {
    for (int i = 0; i < 12; ++i)
      ASSERT_GT(AddQA("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i)), 0);
    kno = db.BasePath + ".Kno";
    base = db.BasePath;
    db.CloseCollection();
    good = Files();
  }
  // Opens the collection as it lies (read-only when asked), walks it and closes it; then puts the good
  // files back.
  void OpenAndWalk(bool readOnly) {
    if (readOnly) ::chmod(kno.c_str(), 0444);
    const std::map<std::string, std::string> before = Files();
    sink.Clear();
    std::string path = kno;
    db.OpenCollection(path, false);
    if (db.IsOpen) Walk();
    db.CloseCollection();
    ::chmod(kno.c_str(), 0644);
    if (readOnly) {
      const std::map<std::string, std::string> after = Files();
      std::vector<std::string> changed;
      for (const auto& [file, bytes] : after)
        if (!before.count(file) || before.at(file) != bytes) changed.push_back(file);
      for (const auto& [file, bytes] : before)
        if (!after.count(file)) changed.push_back(file + " (gone)");
      EXPECT_EQ(changed, std::vector<std::string>{}) << "a read-only opening wrote to the collection";
    }
    for (const auto& [file, bytes] : Files())
      if (!good.count(file)) fs::remove(file);
    for (const auto& [file, bytes] : good) {
      fs::create_directories(fs::path(file).parent_path());
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
  }

  std::string kno, base;
  std::map<std::string, std::string> good;
};

TEST_F(DamagedCollectionFiles, AreReadWithoutWritingAnything) {
  MakeGood();
  ForEachDamagedFileAmong(good, 120, 5331, [&](const std::string&, const std::string&, int round) {
    OpenAndWalk(round % 4 != 0);
  });
}

// Damages the damaged-file rounds found, each once a fault.
TEST_F(DamagedCollectionFiles, FoundDamagesWriteNothingReadOnly) {
  MakeGood();
  const struct {
    const char* file;
    const char* find;
    const char* replacement;
  } cases[] = {
      // The current task list got another name: a read-only opening created that list's files.
      {"registry/tasklist.rtx", "Task", "T]]a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = base + "/" + c.file;
    std::string bytes = good.at(file);
    const std::size_t at = bytes.find(c.find);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(c.find), c.replacement);
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
    OpenAndWalk(true);
  }
}

}  // namespace

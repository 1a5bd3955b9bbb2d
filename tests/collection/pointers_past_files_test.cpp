// Member files and compon.dat cut or emptied under the files that point into them: the opening tells of
// it once (offering the repair where it mends it), reading writes nothing, and an add takes no position
// that elements still name. After a refused write, later renames and memorizings are its echo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "collection/database.h"
#include "collection/organise_fixture.h"
#include "platform/file_calls.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

std::string PointerTestBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PointersPastFiles : public OrganiseTest {
protected:
  // Twelve items, the collection closed.
  void MakeItems() {
    for (int i = 0; i < 12; ++i)
      ASSERT_GT(AddQA("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i)), 0);
    kno = db.BasePath + ".Kno";
    base = db.BasePath;
    db.CloseCollection();
  }
  bool Reopen() {
    std::string path = kno;
    db.OpenCollection(path, false);
    return db.IsOpen;
  }
  // What a user's first look reads: every element's title and texts.
  void ReadAll() {
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
      std::string title, q, a;
      db.GetTitle(n, false, title);
      db.GetQuestionAnswerTexts(n, q, a);
    }
  }
  std::string kno, base;
};

struct TPointerCase {
  const char* file;
  long long size;  // bytes kept; negative: that many cut from the end
  int answer;      // to the repair offer (when asked)
};

TEST_F(PointersPastFiles, CutFilesAreToldOnceReadWithoutWritesAndNoAddCrossLinks) {
  const TPointerCase cases[] = {
      {"registry/template.mem", 0, mrNo},  {"registry/template.mem", 0, mrYes}, {"registry/text.mem", 0, mrNo},
      {"registry/text.mem", 0, mrYes},     {"registry/text.mem", -31, mrNo},   {"registry/text.mem", -31, mrYes},
      {"info/compon.dat", 0, mrNo},        {"info/compon.dat", -400, mrNo},
  };
  MakeItems();
  std::map<std::string, std::string> good;
  for (const auto& e : fs::recursive_directory_iterator(base))
    if (e.is_regular_file()) good[e.path().string()] = PointerTestBytes(e.path().string());
  good[kno] = PointerTestBytes(kno);
  for (const TPointerCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(c.size) + " answer " + std::to_string(c.answer));
    for (const auto& e : fs::recursive_directory_iterator(base))
      if (e.is_regular_file() && !good.count(e.path().string())) fs::remove(e.path());
    for (const auto& [file, bytes] : good) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const std::string cut = base + "/" + c.file;
    const long long size = c.size >= 0 ? c.size : (long long)good.at(cut).size() + c.size;
    ASSERT_EQ(::truncate(cut.c_str(), size), 0);
    sink.Clear();
    sink.Answer(c.answer);
    ASSERT_TRUE(Reopen()) << ::testing::PrintToString(sink.Texts());
    EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    // The built-in templates are not added again over a name index that names the lost ones.
    if (std::string(c.file) == "registry/template.mem" && c.answer == mrNo)
      EXPECT_EQ(db.TemplateRegistry->HighestPosition, 0);

    const std::string elinfo = PointerTestBytes(base + "/info/elinfo.dat");
    const std::string templateMembers = PointerTestBytes(base + "/registry/template.mem");
    ReadAll();
    ReadAll();
    EXPECT_EQ(PointerTestBytes(base + "/info/elinfo.dat"), elinfo) << "reading wrote element records";
    EXPECT_EQ(PointerTestBytes(base + "/registry/template.mem"), templateMembers) << "reading wrote templates";
    // Told once: a name index at the opening, a block past compon.dat's end by the first read meeting it.
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    sink.Clear();

    std::string q2, a2;
    db.GetQuestionAnswerTexts(2, q2, a2);
    const std::int32_t added = AddQA("Added question?", "Added answer");
    EXPECT_GT(added, 0);
    EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    std::string q, a;
    db.GetQuestionAnswerTexts(2, q, a);
    EXPECT_EQ(q, q2);
    EXPECT_EQ(a, a2);
    EXPECT_NE(q, "Added question?");
    EXPECT_NE(a, "Added answer");
    db.CloseCollection();
    sink.Clear();
    ASSERT_TRUE(Reopen());
    db.GetQuestionAnswerTexts(2, q, a);
    EXPECT_NE(q, "Added question?");
    EXPECT_NE(a, "Added answer");
    db.CloseCollection();
  }
}

// A refused write closes the collection's writes: the renames and the memorizing after it say nothing
// more and report no success.
TEST_F(PointersPastFiles, RefusalsAfterTheFirstAreItsEcho) {
  for (int i = 0; i < 6; ++i) ASSERT_GT(AddQA("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i)), 0);
  sink.Clear();
  TWriteFault fault;
  fault.pathPart = db.BasePath;
  // Room for the first new name, none for the name index saved after it.
  fault.spaceLeft = 3030;
  ArmWriteFault(fault);
  for (int round = 0; round < 5; ++round)
    db.TextRegistry->RenameMember(1 + round, std::string(3000 + round, char('A' + round)), true);
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(db.CommitElement(3, 3, true));
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  DisarmWriteFault();
}

}  // namespace

namespace {

// One wrong number in a registry file: the bytes written over it at an offset.
struct TRegistryDamage {
  const char* file;
  long long at;            // -1: the file emptied
  std::uint32_t word;      // written little-endian at `at`
  std::size_t toldAtOpen;  // messages of the declined opening (and of the accepted one)
  const char* named = "";  // a file the message names
};

std::map<std::string, std::string> DamageTestFiles(const std::string& base, const std::string& kno) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(base))
    if (e.is_regular_file()) files[e.path().string()] = PointerTestBytes(e.path().string());
  files[kno] = PointerTestBytes(kno);
  return files;
}

// A damaged name index or member record is told once with the repair offered; declined, nothing is
// written; the repair's work is bounded by what the files hold; one repair leaves a silent opening.
TEST_F(PointersPastFiles, DamagedRegistryNumbersAreToldOnceAndOneBoundedRepairMendsThem) {
  const TRegistryDamage cases[] = {
      {"registry/category.ptr", 0, 0x00FF0001u, 1},  // the index names member #16711681 of 1
      {"registry/category.mem", 10, 0x00100000u, 1},  // member 1's text far past category.rtx
      {"registry/category.mem", 14, 0xFFFFFF0Bu, 1},  // member 1's text length negative
      {"registry/category.mem", 8, 0x00000100u, 1},  // member 1 deleted under the index
      {"registry/category.mem", -1, 0, 1},  // emptied: the task list's category is lost, not deleted
      {"registry/text.mem", 10, 0x00100000u, 1},
      {"registry/tasklist.mem", 14, 0xFFFFFF0Bu, 1},  // a task list's name length negative
      {"registry/tasklist.dat", 4, 0x80000000u, 1, "registry/tasklist.dat"},  // its archive category negative
      {"registry/tasklist.dat", 0, 0x7FFFFFFFu, 1, "registry/tasklist.dat"},  // its category far past the members
      {"registry/tasklist.mem", -1, 0, 1},            // emptied: the current task list lost, not deleted
  };
  MakeItems();
  const std::map<std::string, std::string> good = DamageTestFiles(base, kno);
  for (const TRegistryDamage& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
    for (const auto& e : fs::recursive_directory_iterator(base))
      if (e.is_regular_file() && !good.count(e.path().string())) fs::remove(e.path());
    for (const auto& [file, bytes] : good) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const std::string damaged = base + "/" + c.file;
    if (c.at < 0) {
      ASSERT_EQ(::truncate(damaged.c_str(), 0), 0);
    } else {
      std::string bytes = good.at(damaged);
      ASSERT_LE(std::size_t(c.at) + 4, bytes.size());
      for (int k = 0; k < 4; ++k) bytes[std::size_t(c.at) + k] = char((c.word >> (8 * k)) & 0xFF);
      std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::map<std::string, std::string> before = DamageTestFiles(base, kno);

    sink.Clear();
    sink.Answer(mrNo);
    ASSERT_TRUE(Reopen()) << ::testing::PrintToString(sink.Texts());
    ReadAll();
    EXPECT_EQ(sink.Texts().size(), c.toldAtOpen) << ::testing::PrintToString(sink.Texts());
    if (*c.named && !sink.Texts().empty())
      EXPECT_NE(sink.Texts()[0].find(c.named), std::string::npos) << sink.Texts()[0];
    std::string changed;
    // (Registries the collection never used are created empty by every opening.)
    for (const auto& [file, bytes] : DamageTestFiles(base, kno))
      if ((file.find("/registry/") != std::string::npos && before.count(file) && before.at(file) != bytes) ||
          (file.find("/tasks/") != std::string::npos && !before.count(file)))
        changed += " " + file.substr(base.size());
    EXPECT_EQ(changed, "") << "written after the repair was declined";
    db.CloseCollection();

    sink.Clear();
    sink.Answer(mrYes);
    ASSERT_TRUE(Reopen()) << ::testing::PrintToString(sink.Texts());
    ReadAll();
    // The offer is the one message: the repair mends what it told of.
    EXPECT_EQ(sink.Texts().size(), c.toldAtOpen) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
    for (const auto& e : fs::recursive_directory_iterator(base))
      if (e.is_regular_file()) EXPECT_LT(e.file_size(), 1u << 20) << e.path();

    sink.Clear();
    ASSERT_TRUE(Reopen()) << ::testing::PrintToString(sink.Texts());
    ReadAll();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_GE(db.CategoryRegistry->SubsetCount(0), 1);
    db.CloseCollection();
  }
}

}  // namespace

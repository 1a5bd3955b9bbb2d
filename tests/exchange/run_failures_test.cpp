// The failure that ends a run with a report is told once: counted in the report, which is then opened, or,
// when the report itself cannot be written (a full disk), shown in one box. A run never ends its report
// "NO ERRORS" after a failure, nor ends without a word.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "collection/bulk_add.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "exchange/filter_collection.h"
#include "exchange/registry_text_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/progress_box.h"
#include "platform/file_calls.h"
#include "registries/registry.h"

namespace {

// Bytes that arrive until the system refuses the next read.
class TRunFailureReadBuffer : public std::streambuf {
public:
  explicit TRunFailureReadBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
  std::string bytes_;
};

// Neighbours of an import whose statistics refresh fails: a failure that is no refused write.
class TFailingStatistics : public IImportNeighbours {
public:
  void RefreshStatistics() override { throw std::runtime_error("statistics went wrong"); }
};

class RunFailures : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    filterFile = dir.File("f.flt");
    Write(filterFile, "[REPLACE]\r\nParis Lutetia\r\n");
    ChooseExportFilterHook = [this] {
      db.ReplaceFilterPath = filterFile;
      return true;
    };
  }
  void TearDown() override {
    DisarmWriteFault();
    ChooseExportFilterHook = nullptr;
    FilterWindowHooks() = TFilterWindowHooks();
    SetImportNeighbours(nullptr);
    ExchangeTest::TearDown();
  }
  // Entries renaming members of the text registry, one for each of count new members.
  std::string RenamingEntries(int count) {
    std::string entries;
    for (int i = 0; i < count; ++i) {
      const std::int32_t member = db.TextRegistry->AddText("colour " + std::to_string(i));
      entries += "***** #" + std::to_string(i + 1) + " Text (Pos=" + std::to_string(member) + ")\r\ncolor " +
                 std::to_string(i) + "\r\n**********\r\n";
    }
    return entries;
  }
  void ImportRegistryTextsInBox(std::istream& in) {
    TProgressBox progress;
    progress.StartWithReport("Importing registry text", "Importing registry text", true, false, 100);
    ImportRegistryTexts(*db.TextRegistry, in);
    progress.Finish();
  }
  std::string filterFile;
};

TEST_F(RunFailures, TheFailureThatEndsARunIsToldOnceAndNeverReportedAsSuccess) {
  struct TCase {
    const char* name;
    const char* failure;                 // the words the user is told
    std::string report;                  // the run's report file
    std::function<void()> run;
  };
  const std::string reports = db.ReportsFolder();
  const std::string base = db.BasePath;
  const TCase cases[] = {
      {"registry texts on a full disk that refuses the report too", "No space left on device",
       JoinPath(reports, "Importing registry text.txt"),
       [&] {
         std::istringstream in(RenamingEntries(5));
         ArmWriteFault({ENOSPC, fcEveryCall, base, 1, -1});
         ImportRegistryTextsInBox(in);
       }},
      {"registry texts on a full disk that leaves room for the report", "No space left on device",
       JoinPath(reports, "Importing registry text.txt"),
       [&] {
         std::istringstream in(RenamingEntries(5));
         ArmWriteFault({ENOSPC, fcEveryCall, JoinPath(base, "\\registry"), 1, 0});
         ImportRegistryTextsInBox(in);
       }},
      {"registry texts from a file whose read fails", "Error importing registry texts",
       JoinPath(reports, "Importing registry text.txt"),
       [&] {
         TRunFailureReadBuffer failing(RenamingEntries(1));
         std::istream in(&failing);
         ImportRegistryTextsInBox(in);
       }},
      {"translation texts from a file whose read fails part-way", "Error importing translation text",
       JoinPath(reports, "Importing registry text.txt"),
       [&] {
         TRunFailureReadBuffer failing("***** #1 Text\r\ncolour\r\n***** #1 Transl\r\nKolor\r\n**********\r\n");
         std::istream in(&failing);
         TProgressBox progress;
         progress.StartWithReport("Importing registry text", "Importing registry text", true, false, 100);
         ImportTranslations(in);
         progress.Finish();
       }},
      {"filter over the collection", "Error applying filter to the collection", JoinPath(reports, "Apply filter.txt"),
       [&] {
         QAItem("Capital of France?", "Paris");
         FilterWindowHooks().ReleaseElement = [] { throw std::runtime_error("the window kept its element"); };
         FilterCollection();
       }},
      {"XML import that fails otherwise than by a refused write", "Error importing XML",
       JoinPath(reports, "XML Import.txt"),
       [&] {
         TQueue list;
         for (int i = 0; i < 25; ++i) list.Add(QAItem("Question " + std::to_string(i), "Answer"), true);
         const std::string file = dir.File("material.xml");
         ASSERT_TRUE(WriteXMLExport(list, file, nullptr));
         static TFailingStatistics failing;
         SetImportNeighbours(&failing);
         sink.Clear();
         systemUi.opened.clear();
         ReadXMLLearningMaterial(file, false);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(c.report);
    sink.Clear();
    systemUi.opened.clear();
    c.run();
    DisarmWriteFault();
    const auto errors = sink.Texts(TMsgDlgKind::Error);
    const std::string report = Read(c.report);
    EXPECT_EQ(report.find("NO ERRORS"), std::string::npos) << report;
    if (errors.empty()) {
      // Told through the report: the failure is counted there and the report is opened.
      EXPECT_NE(report.find("ERROR #1"), std::string::npos) << report;
      EXPECT_NE(report.find(c.failure), std::string::npos) << report;
      EXPECT_EQ(systemUi.opened, std::vector<std::string>{c.report});
    } else {
      // No report to hold it: one box, and no report opened beside it.
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
      EXPECT_NE(errors[0].find(c.failure), std::string::npos) << errors[0];
      EXPECT_TRUE(systemUi.opened.empty()) << ::testing::PrintToString(systemUi.opened);
    }
    // A collection whose writes a refusal stopped is opened again for the next case.
    if (WritesStopped(db)) {
      std::string path = db.BasePath + ".Kno";
      db.CloseCollection();
      db.OpenCollection(path, false);
      ASSERT_TRUE(db.IsOpen);
    }
  }
}

// A full disk stops the registry text import at its first refused rename: its report counts the failure,
// names the refusal and is opened, no member is counted as replaced, and the next import, whose report
// the closed writes refuse, says in one box that nothing more is written.
TEST_F(RunFailures, ARegistryTextImportOnAFullDiskStopsAndNamesTheFullDisk) {
  std::istringstream in(RenamingEntries(6));
  const std::string reportFile = JoinPath(db.ReportsFolder(), "Importing registry text.txt");
  sink.Clear();
  systemUi.opened.clear();
  ArmWriteFault({ENOSPC, fcEveryCall, db.BasePath, 1, 0});
  ImportRegistryTextsInBox(in);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  const std::string report = Read(reportFile);
  EXPECT_NE(report.find("ONE ERROR (Importing registry text)"), std::string::npos) << report;
  EXPECT_NE(report.find(std::strerror(ENOSPC)), std::string::npos) << report;
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{reportFile});
  EXPECT_EQ(RegistryImportCounts().Replaced, 0);
  sink.Clear();
  systemUi.opened.clear();
  std::istringstream again("***** #1 Text (Pos=1)\r\nother\r\n**********\r\n");
  ImportRegistryTextsInBox(again);
  const auto errors = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(errors[0].find(std::strerror(ENOSPC)), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(kWritesStoppedLine), std::string::npos) << errors[0];
  EXPECT_TRUE(systemUi.opened.empty());
  DisarmWriteFault();
}

}  // namespace

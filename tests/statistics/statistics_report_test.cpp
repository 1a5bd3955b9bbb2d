// The statistics report and the diagnostic details on a real collection: labels padded to 17 characters,
// the statistics window's row order and cells, the report file command, the details with and without a
// collection and an element window.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "element_window/element_window_fixture.h"
#include "statistics/statistics_report.h"
#include "statistics/statistics_rows.h"
#include "support/recording_system_ui.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StatisticsReportTest : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    ResetStatisticsRowNames();
    SetSystemUi(&systemUi);
    ReportSources() = TReportSources();
  }
  void TearDown() override {
    ReportSources() = TReportSources();
    SetSystemUi(nullptr);
    ResetStatisticsRowNames();
    ElementWindowTest::TearDown();
  }
  TRecordingSystemUi systemUi;
};

}  // namespace

TEST_F(StatisticsReportTest, StatisticsTextFollowsTheWindowsRowsAndPadsLabels) {
  ReportSources().StatisticsCell = [](const std::string& name) { return "<" + name + ">"; };
  // A row dragged to the top in the window comes first.
  auto& names = StatisticsRowNames();
  const auto pending = std::find(names.begin(), names.end(), "Pending");
  std::rotate(names.begin(), pending, pending + 1);
  const std::string text = CollectionStatisticsText(db);
  EXPECT_EQ(text.rfind("COLLECTION STATISTICS\r\nCollection       " + db.BasePath + "\r\nPending          <Pending>\r\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\r\nText Registry    "), std::string::npos);
  EXPECT_NE(text.find(" entries\r\nLexicon          0 words\r\nFI Cases         0"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  // A label of 17 characters or more is followed directly by its value.
  names[0] = "Seventeen letters";
  EXPECT_NE(CollectionStatisticsText(db).find("\r\nSeventeen letters<Seventeen letters>"), std::string::npos);

  // Without a window the cells are computed as the window computes them.
  ReportSources() = TReportSources();
  ResetStatisticsRowNames();
  EXPECT_NE(CollectionStatisticsText(db).find("\r\nDate             " + db.TodayText()), std::string::npos);
}

TEST_F(StatisticsReportTest, ReportFileCommand) {
  std::string folder = dir.File("old reports");
  std::string proposed;
  // Cancelled: nothing written, the folder kept.
  EXPECT_FALSE(GenerateStatisticsReport(db, folder, [&](const std::string&, const std::string& name) {
    proposed = name;
    return std::string();
  }));
  EXPECT_EQ(folder, dir.File("old reports"));
  EXPECT_EQ(proposed, "Learn_Mar_10_2024");

  // A file named in a folder that exists, or in one that does not yet: written without a question.
  const std::string fresh = dir.File("new reports/stats.txt");
  sink.Clear();
  EXPECT_TRUE(GenerateStatisticsReport(db, folder, [&](const std::string&, const std::string&) { return fresh; }));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  const std::string file = dir.File("reports/stats.txt");
  std::filesystem::create_directories(dir.File("reports"));
  EXPECT_TRUE(GenerateStatisticsReport(db, folder, [&](const std::string&, const std::string&) { return file; }));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  systemUi.opened.clear();
  std::filesystem::remove(file);
  EXPECT_TRUE(GenerateStatisticsReport(db, folder, [&](const std::string&, const std::string&) { return file; }));
  EXPECT_EQ(folder, dir.File("reports"));
  const std::string written = FileText(file);
  EXPECT_EQ(written, CollectionStatisticsText(db) + "\r\n");
  EXPECT_EQ(systemUi.opened.size(), 1u);

  // An existing file is replaced only after a yes; refused, nothing is written, nothing opened, but the
  // folder of the chosen file is kept for the next report.
  const std::string other = dir.File("other reports/stats.txt");
  std::filesystem::create_directories(dir.File("other reports"));
  for (const int answer : {mrNo, mrYes}) {
    std::ofstream(other, std::ios::binary | std::ios::trunc) << "mine";
    folder = dir.File("reports");
    systemUi.opened.clear();
    sink.Clear();
    sink.Answer(answer);
    EXPECT_EQ(GenerateStatisticsReport(db, folder, [&](const std::string&, const std::string&) { return other; }),
              answer == mrYes);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Texts()[0].rfind("Do you want to replace report?", 0), 0u) << sink.Texts()[0];
    EXPECT_EQ(folder, dir.File("other reports"));
    EXPECT_EQ(FileText(other), answer == mrYes ? CollectionStatisticsText(db) + "\r\n" : "mine");
    EXPECT_EQ(systemUi.opened.size(), answer == mrYes ? 1u : 0u);
  }
}

TEST_F(StatisticsReportTest, DiagnosticDetailsWithAndWithoutCollection) {
  const std::int32_t n = AddElement(1, ElementType::Item);
  ReportSources().ElementWindowExists = [] { return true; };
  ReportSources().ShownElement = [n] { return n; };
  ReportSources().ElementWindowCaption = [] { return std::string("Question one"); };
  ReportSources().ElementTexts = [] { return std::string("\r\n  Q: capital?\r\nA: Paris \r\n\r\n"); };
  std::string text = "Error text";
  AppendDiagnosticDetails(text, &db, clock.now);
  const std::string dashes(20, '-');
  EXPECT_EQ(text.rfind("Error text\r\n\r\n" + dashes + "DETAILS" + dashes + "\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nTime: Mar 10, 2024, 12:00\r\n" + dashes + "COLLECTION STATISTICS\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(dashes + "WORKLOAD DATA\r\n"), std::string::npos);
  EXPECT_NE(text.find(dashes + "ELEMENT DATA\r\nElement: " + std::to_string(n) + ": Question one\r\nType: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nLastDate: "), std::string::npos);
  EXPECT_NE(text.find(dashes + "ELEMENT CONTENT\r\nQ: capital?\r\nA: Paris\r\n" + dashes + "SYSTEM DATA\r\n"),
            std::string::npos)
      << text;

  // Without a collection: version, time, element content and system data only.
  std::string bare;
  AppendDiagnosticDetails(bare, nullptr, clock.now);
  EXPECT_EQ(bare.find("COLLECTION STATISTICS"), std::string::npos);
  EXPECT_EQ(bare.find("ELEMENT DATA"), std::string::npos);
  EXPECT_NE(bare.find("ELEMENT CONTENT"), std::string::npos);
  EXPECT_NE(bare.find("SYSTEM DATA"), std::string::npos);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

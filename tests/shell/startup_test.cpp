// The command line and the report of an aborted run.
#include <gtest/gtest.h>

#include "shell/startup.h"

namespace {

// One command line with the kind and text expected from it. The arguments leave out the program
// name, so an empty list is a plain start.
struct TArgCase {
  std::vector<std::string> args;
  TStartKind kind;
  std::string text;
};

TEST(StartArgument, KindAndTextAsGiven) {
  const std::vector<TArgCase> cases = {
      {{}, TStartKind::None, ""},
      {{""}, TStartKind::None, ""},
      // A path keeps its case: on this system /home/Ann/Bio.kno and /HOME/ANN/BIO.KNO differ.
      {{"/home/Ann/Bio.kno"}, TStartKind::Collection, "/home/Ann/Bio.kno"},
      {{"relative/Name", "ignored"}, TStartKind::Collection, "relative/Name"},
      // An address in any case is handed on unchanged (upper-casing would break its path and query).
      {{"http://example.org/Page?Id=Ab"}, TStartKind::Address, "http://example.org/Page?Id=Ab"},
      {{"HTTPS://example.org/x"}, TStartKind::Address, "HTTPS://example.org/x"},
      {{"File:///tmp/Notes.txt"}, TStartKind::Address, "File:///tmp/Notes.txt"},
      {{"/data/httpd/col.kno"}, TStartKind::Collection, "/data/httpd/col.kno"},
      {{"/home/Ann/sleep/Nights.TIM"}, TStartKind::SleepLog, "/home/Ann/sleep/Nights.TIM"},
      {{"http://example.org/log.tim"}, TStartKind::Address, "http://example.org/log.tim"},
  };
  for (const TArgCase& c : cases) {
    const TStartArgument a = ParseStartArgument(c.args);
    EXPECT_EQ(a.Kind, c.kind) << ::testing::PrintToString(c.args);
    EXPECT_EQ(a.Text, c.text) << ::testing::PrintToString(c.args);
  }
}

TEST(TerminationReport, NamesCollectionNextCollectionAndError) {
  // The bar inside the error text must come through unsplit, and no line break follows the error.
  EXPECT_EQ(TerminationReportText("/c/Bio", "Disk full | retry", "/c/Chem"),
            "There were problems with terminating the most recent session\r\n\r\nCollection: /c/Bio\r\n"
            "Next collection to open: /c/Chem\r\nError: Disk full | retry");
  // Empty names get placeholder words. Only two lines are searched for, so the wording for an
  // empty next collection is left open here.
  const std::string blank = TerminationReportText("", "", "");
  EXPECT_NE(blank.find("Collection: Unknown\r\n"), std::string::npos);
  EXPECT_NE(blank.find("Error: Not recorded"), std::string::npos);
}

TEST(StartArgument, SingleInstanceTestOnlyForTheProgramsOwnName) {
  EXPECT_TRUE(ExecutableHasProgramName("/usr/bin/korvantis"));
  EXPECT_TRUE(ExecutableHasProgramName("/opt/Korvantis-2/KorvantisApp"));
  EXPECT_FALSE(ExecutableHasProgramName("/home/me/build/test_shell"));
  // Only the file name counts: a matching folder is not enough.
  EXPECT_FALSE(ExecutableHasProgramName("/korvantis/bin/other"));
}

}  // namespace

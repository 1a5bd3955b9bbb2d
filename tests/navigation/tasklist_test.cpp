// Task list files on a real collection: the record codec, numbering, sorting, typed edits, the text and
// HTML exports, the text import and the verification against the elements.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collection/collection_fixture.h"
#include "collection/task_priority.h"
#include "foundation/formats.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/read_calls.h"
#include "tasklist_fixture.h"

namespace {
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(TaskData, CodecIsByteExact) {
  std::array<std::uint8_t, kTaskRecordSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37 + 11);
  // Field boundaries: element, description, added, reserved, value, time, deadline, function, half-time.
  TTaskData r = DecodeTaskData(bytes);
  EXPECT_EQ(r.TaskElement, std::int32_t(0x7A55300B));
  EXPECT_EQ(r.DeadlineFunction, std::uint8_t(48 * 37 + 11));
  std::array<std::uint8_t, kTaskRecordSize> again{};
  EncodeTaskData(r, again);
  EXPECT_EQ(again, bytes);
}

TEST(TasklistNames, PlainFileNamesOnly) {
  for (const char* good : {"Work", "My tasks", "v1.2", ".hidden", "Notes..old", "x.."})
    EXPECT_TRUE(IsValidTasklistName(good)) << good;
  for (const char* bad : {"", ".", "..", "...", "a/b", "a\\b", "a:b", "a/../b", "\"q\""})
    EXPECT_FALSE(IsValidTasklistName(bad)) << bad;
  EXPECT_EQ(TasklistFileName("a/b"), "a_b");
  EXPECT_EQ(TasklistFileName(".."), "_.");
  EXPECT_EQ(TasklistFileName("a/../b"), "a__._b");
  EXPECT_EQ(TasklistFileName("Notes..old"), "Notes..old");
  EXPECT_EQ(TasklistFileName(""), "Invalid Name");
  // Names no file can carry map to bounded plain names, the same name always to the same one.
  const std::string longest(251, 'z');
  EXPECT_EQ(TasklistFileName(longest), longest);
  for (const std::string& name : {std::string(252, 'z'), std::string(5000, 'y'), std::string(200, '\xff'),
                                   std::string("a\nb\x01" "c"), std::string(300, '/')}) {
    const std::string file = TasklistFileName(name);
    EXPECT_FALSE(TasklistNameFitsFiles(name));
    EXPECT_LE(file.size(), 251u);
    EXPECT_TRUE(IsValidTasklistName(file)) << file;
    EXPECT_EQ(file.find_first_of("\n\x01"), std::string::npos);
    EXPECT_EQ(TasklistFileName(name), file);
  }
  EXPECT_NE(TasklistFileName(std::string(300, 'x')), TasklistFileName(std::string(301, 'x')));
}

TEST_F(TasklistTest, NumbersAreKeptAndTheFileRoundTrips) {
  EXPECT_EQ(std::filesystem::file_size(List().BasePath() + ".dat"), 0u);
  EXPECT_EQ(List().PriorityQueue().Count(), 0);
  EXPECT_EQ(List().TopTaskElement(), 0);

  const std::int32_t a = Task("Low", 10, 10), b = Task("High", 100, 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(std::filesystem::file_size(List().BasePath() + ".dat"), 2 * kTaskRecordSize);
  // A new task stands last until the list is sorted.
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{1, 2}));
  List().Sort();
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{2, 1}));
  // The queue file holds the order.
  const auto ptr = FileBytes(List().BasePath() + ".ptr");
  EXPECT_EQ(ptr, (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));

  // Byte-exact: a record read and written back leaves the file as it was (reserved bytes included).
  TTaskData r;
  ASSERT_TRUE(List().ReadTask(1, r));
  r.Reserved = {1, 2, 3, 4, 5, 6, 7, 8};
  List().WriteTask(1, r);
  const auto before = FileBytes(List().BasePath() + ".dat");
  TTaskData again;
  ASSERT_TRUE(List().ReadTask(1, again));
  EXPECT_EQ(again, r);
  List().WriteTask(1, again);
  EXPECT_EQ(FileBytes(List().BasePath() + ".dat"), before);
  EXPECT_EQ(before[16], 1);

  // Deleting keeps the record, so the next task gets the next number.
  List().DeleteTask(1);
  EXPECT_FALSE(List().TaskExists(1));
  EXPECT_EQ(List().TaskCount(), 2);
  EXPECT_EQ(Task("Next", 1, 1), 3);
  TTaskData deleted;
  List().ReadTask(1, deleted);
  EXPECT_EQ(deleted.TaskElement, 0);
  EXPECT_EQ(deleted.Value, 10);

  // Invalid positions are refused before any description is read.
  sink.Clear();
  EXPECT_EQ(List().ReadDescription(0), "Task");
  EXPECT_EQ(List().ReadDescription(9), "Task");
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot access task at position #0",
                                                     "Task position beyond the end of taskinfo file\r\nPosition: #9\r\n"
                                                     "File size: 3"}));
}

TEST_F(TasklistTest, ValueZeroSortsFirstAndTypedEditsChangeTheTask) {
  std::int32_t element = 0;
  const std::int32_t a = Task("Plain", 100, 2, &element), b = Task("Unvalued", 0, 1), c = Task("Cheap", 10, 1);
  List().Sort();
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{b, a, c}));
  EXPECT_EQ(List().GetTaskPriority(b), kMaxTaskPriority);
  EXPECT_EQ(List().TopTaskElement(), List().GetTaskElement(b));

  // Twice the priority doubles the value; the element's ordinal follows the priority.
  EXPECT_TRUE(List().SetPriorityText(a, "100"));
  TTaskData r;
  List().ReadTask(a, r);
  EXPECT_DOUBLE_EQ(r.Value, 200);
  TElementInfo info;
  db.ReadElementInfo(element, info);
  EXPECT_DOUBLE_EQ(info.Ordinal, 100);
  EXPECT_EQ(neighbours.refreshed.back(), element);
  // Text that is no number, or the same number, changes nothing.
  EXPECT_FALSE(List().SetValueText(a, "lots"));
  EXPECT_FALSE(List().SetValueText(a, "200"));
  EXPECT_TRUE(List().SetValueText(a, "150,5"));
  EXPECT_TRUE(List().SetTimeText(a, "0.5"));
  List().ReadTask(a, r);
  EXPECT_EQ(r.Value, 150.5);
  EXPECT_EQ(r.Time, 0.5);

  // Where a priority would stand: after every task above it.
  List().Sort();
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{b, a, c}));
  EXPECT_EQ(List().FindPriorityPosition(700000), 1);
  EXPECT_EQ(List().FindPriorityPosition(50), 3);
  EXPECT_EQ(List().FindPriorityPosition(301), 2);  // before an equal one
  EXPECT_EQ(List().FindPriorityPosition(5), 4);

  // A read makes the dates fit the function without touching the file.
  TTaskData raw = r;
  raw.DeadlineFunction = dfNone;
  raw.Deadline = 45000;
  List().WriteTask(a, raw);
  List().ReadTask(a, r);
  EXPECT_EQ(r.Deadline, 0);
  const auto bytes = FileBytes(List().BasePath() + ".dat");
  double stored = 0;
  std::memcpy(&stored, bytes.data() + (a - 1) * kTaskRecordSize + 40, 8);
  EXPECT_EQ(stored, 45000);
}

// An edit writes the record as a read gives it: the dates brought to the deadline function are stored.
TEST_F(TasklistTest, AnEditStoresTheDatesAsAReadGivesThem) {
  clock.now = 40000.5;
  const auto storedDates = [&](std::int32_t k) {
    const auto bytes = FileBytes(List().BasePath() + ".dat");
    double deadline = 0, halfTime = 0;
    std::memcpy(&deadline, bytes.data() + (k - 1) * kTaskRecordSize + 40, 8);
    std::memcpy(&halfTime, bytes.data() + (k - 1) * kTaskRecordSize + 49, 8);
    return std::pair{deadline, halfTime};
  };
  struct Case {
    std::uint8_t function;
    double deadline, halfTime;
    std::pair<double, double> stored;
  };
  for (const Case& c : {Case{dfStandard, 40010, 40010, {40010, 40009}}, Case{dfDecline, 40010, 40005, {0, 40005}},
                        Case{dfPostDate, 40010, 40003, {40010, 0}}}) {
    SCOPED_TRACE(int(c.function));
    const std::int32_t k = Task("Dated", 3, 1);
    TTaskData raw;
    ASSERT_TRUE(List().ReadTask(k, raw));
    raw.DeadlineFunction = c.function;
    raw.Deadline = c.deadline;
    raw.HalfTime = c.halfTime;
    List().WriteTask(k, raw);
    ASSERT_TRUE(List().SetValueText(k, "4"));
    EXPECT_EQ(storedDates(k), c.stored);
  }
}

// A long list reaches its export file in a few large writes, not one per few kilobytes of tasks.
TEST_F(TasklistTest, ExportOfALongListWritesInBlocks) {
  const std::string words(200, 'w');
  for (int i = 0; i < 400; ++i) Task(words + std::to_string(i), 10 + i, 1);
  const std::string text = dir.File("long.txt");
  const long before = WriteCalls();
  List().Export(text, false);
  EXPECT_LE(WriteCalls() - before, 2);
  const std::string written = FileText(text);
  EXPECT_GT(written.size(), 400u * 100u);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 400);
}

TEST_F(TasklistTest, TextExportImportsBack) {
  const std::int32_t a = Task("Write the report", 100, 2), b = Task("Call <Bob>", 30, 1);
  TTaskData r;
  List().ReadTask(a, r);
  r.DeadlineFunction = dfPostDate;
  r.Deadline = clock.now - 1;
  List().WriteTask(a, r);
  List().Sort();
  const std::string text = dir.File("tasks.txt");
  List().Export(text, false);
  EXPECT_EQ(FileText(text), "        50.000      100.0       2.00    Write the report\r\n"
                            "        30.000       30.0       1.00    Call <Bob>\r\n");
  EXPECT_EQ(systemUi.opened.size(), 1u);

  // Importing the export back updates both tasks (clearing their deadline data) and makes none.
  std::ofstream(text, std::ios::app) << "\r\n  Buy milk\r\n";
  std::ofstream(dir.File("more.txt")) << "           7.0        1.5    0.25    Call <Bob>\n";
  std::int32_t lines = 0, added = 0;
  List().ImportText(dir.File("more"), lines, added);  // ".txt" is tried when the name is missing
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(added, 0);
  List().ReadTask(b, r);
  EXPECT_EQ(r.Value, 1.5);
  EXPECT_EQ(r.Time, 0.25);
  List().ImportText(text, lines, added);
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(added, 1);
  List().ReadTask(a, r);
  EXPECT_EQ(r.DeadlineFunction, dfNone);
  EXPECT_EQ(r.Deadline, 0);
  // "Buy milk": the longer second word takes the description; value and time 0.
  const std::int32_t milk = List().TaskCount();
  EXPECT_EQ(List().ReadDescription(milk), "milk");
  List().ReadTask(milk, r);
  EXPECT_EQ(r.Value, 0);

  sink.Clear();
  List().ImportText(dir.File("missing"), lines, added);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"File not found: \r\n" + dir.File("missing")});
}

// A line that cannot become a task is reported, and the lines after it are imported all the same.
TEST_F(TasklistTest, ImportGoesOnAfterALineThatFails) {
  neighbours.refused = "Refused";
  const std::string text = dir.File("three.txt");
  std::ofstream(text) << "First 10 1\r\nRefused 20 1\r\nThird 30 1\r\n";
  std::int32_t lines = 0, added = 0;
  List().ImportText(text, lines, added);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(List().ReadDescription(List().TaskCount()), "Third");
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts()[0].find("Error processing task string: Refused 20 1"), std::string::npos) << sink.Texts()[0];
}

TEST_F(TasklistTest, HtmlExportAtEachDetailAndCancelled) {
  Task("Plan <week>", 100, 4);
  const std::string html = dir.File("tasks.htm");
  sink.AnswerChoice(2);
  List().Export(html, true);
  const std::string page = FileText(html);
  EXPECT_NE(page.find("<title>Korvantis Tasklist: " + List().Name() + "</title>\r\n"), std::string::npos);
  EXPECT_NE(page.find(" (1 tasks)</font></b><br>\r\n"), std::string::npos);
  EXPECT_NE(page.find("<li><b><font size=\"4\" color=\"#FF00FF\">100.0</font>/<font size=\"4\" color=\"#0000FF\">"
                      "4.00</font>=</b><b><font size=\"4\" color=\"#FF0000\">25.00</b></font> - Plan [week]</li>\r\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.substr(page.size() - 25), "</ol>\r\n</body>\r\n</html>\r\n");

  sink.AnswerChoice(0);
  List().Export(html, true);
  EXPECT_NE(FileText(html).find("<li>Plan [week]</li>"), std::string::npos);
  sink.AnswerChoice(-1);
  List().Export(html, true);
  EXPECT_EQ(std::filesystem::file_size(html), 0u);
}

TEST_F(TasklistTest, VerifyKeepsTheConsistentOfTwoTasksOnOneElement) {
  std::int32_t element = 0;
  const std::int32_t a = Task("Shared", 10, 1, &element);
  // A second task names the same element, whose own data point at the second one.
  const std::int32_t b = List().AddTask(element, "Shared again", 10, 1);
  db.SetElementTask(element, b, CollectionSettings.CurrentTasklist);
  const std::int32_t c = Task("Fine", 10, 1);
  List().Verify();
  EXPECT_FALSE(List().TaskExists(a));
  EXPECT_TRUE(List().TaskExists(b));
  EXPECT_TRUE(List().TaskExists(c));
  EXPECT_EQ(Order().size(), 2u);
  const std::string report = FileText(db.ReportsFolder() + "/Tasklist verification.txt");
  EXPECT_NE(report.find("Task position mismatch:"), std::string::npos) << report;
  EXPECT_NE(report.find("Deleting mismatched Task at Pos=" + std::to_string(a)), std::string::npos) << report;
}

// A new list gets its folder, an empty record file and an empty queue file; a file standing where the folder
// goes is removed when the user agrees, and left, with the list's failure reported, when not.
TEST_F(TasklistTest, ANewListMakesItsFolderAndBothFilesAskingAboutAnObstructingFile) {
  const std::filesystem::path folder = std::filesystem::path(db.BasePath) / "lists";
  std::ofstream(folder.string()) << "in the way";
  const struct {
    int answer;
    bool made;
  } cases[] = {{mrNo, false}, {mrYes, true}};
  for (const auto& c : cases) {
    sink.Clear();
    sink.Answer(c.answer);
    const std::string base = (folder / "Mine").string();
    TTasklist list(db, base);
    EXPECT_EQ(list.PriorityQueue().Count(), 0);
    EXPECT_EQ(sink.Texts().front().rfind("Delete obstructing file:", 0), 0u) << sink.Texts().front();
    EXPECT_EQ(std::filesystem::is_directory(folder), c.made);
    if (c.made) {
      EXPECT_EQ(std::filesystem::file_size(base + ".dat"), 0u);
      ASSERT_TRUE(std::filesystem::exists(base + ".ptr"));
      EXPECT_EQ(std::filesystem::file_size(base + ".ptr"), 0u);
    } else {
      EXPECT_EQ(sink.Texts().back().rfind("Error creating tasklist files:", 0), 0u) << sink.Texts().back();
    }
  }
}

// The element text import on real collections: a branch carried into a new collection, a learning backup
// restored, and files that are not what they claim refused with the collection left byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "collection/history.h"
#include "components/element_text_reader.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/folder_import.h"
#include "exchange/qa_import.h"
#include "exchange/exchange_fixture.h"
#include "exchange/xml_exchange.h"
#include "foundation/bytes_input.h"
#include "foundation/html_text.h"
#include "foundation/progress_box.h"
#include "platform/clock.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/record_calls.h"
#include "support/read_calls.h"
#include "support/element_window_imports.h"

namespace {

class TextImport : public ExchangeTest {
protected:
  void TearDown() override {
    SetImportNeighbours(nullptr);
    ExchangeTest::TearDown();
  }
  // The file is refused with one message that names it and says why.
  void ExpectRefused(const std::string& name, const std::string& bytes, const std::string& why) {
    sink.Clear();
    const std::string path = dir.File(name + ".txt");
    Write(path, bytes);
    ImportCollectionText(imElementText, path);
    ASSERT_EQ(sink.Texts().size(), 1u) << name << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Last().find("Error importing text\r\nFile: " + path), std::string::npos) << name;
    EXPECT_NE(sink.Last().find(why), std::string::npos) << name << ": " << sink.Last();
  }
  // Learning data, type and title of element n, for comparing across collections.
  std::string Summary(std::int32_t n) {
    const TElementInfo r = Record(n);
    std::string title;
    db.GetTitle(n, false, title);
    const auto qa = QA(n);
    return title + "|" + qa.first + "|" + qa.second + "|" + std::to_string(int(r.Type)) + "/" +
           std::to_string(int(r.Status)) + "/" + std::to_string(r.Interval) + "/" + std::to_string(r.Repetitions) +
           "/" + std::to_string(r.Lapses) + "/" + std::to_string(r.AFactor) + "/" + std::to_string(r.UFactor) + "/" +
           std::to_string(db.Today() - r.LastRepetition);
  }
  // The element exported alone (with its root's block before it) as element text; the file's bytes.
  std::string ExportOne(std::int32_t element, const std::string& file) {
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    TQueue list;
    list.Add(element, true);
    EXPECT_TRUE(ExportElementsAsText(list, file));
    return Read(file);
  }
  void OpenOther(const std::string& name) {
    db.CloseCollection();
    std::string path = dir.File(name);
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
  }
};

TEST_F(TextImport, ABranchComesBackIntoANewCollectionWithItsTextsAndLearningData) {
  const std::int32_t t = Topic(1, "Geography");
  const std::int32_t a = QAItem("Capital of France?", "Paris", t);
  const std::int32_t b = QAItem("Capital of Spain?", "Madrid", t);
  const std::int32_t neutral = Add(t, ElementType::Neutral);
  db.SetElementTitle(neutral, "A neutral note");
  db.SetElementTitle(a, "France");
  Memorize(a, 12, 3, 3200, 3, 1, 2500);
  std::vector<std::string> before;
  for (std::int32_t n : {t, a, b, neutral}) before.push_back(Summary(n));

  const std::string file = dir.File("branch.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(t, file));
  OpenOther("Beta");
  ImportCollectionText(imElementText, file);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{}) << sink.Last();
  // The branch lands under the root with its shape: the topic, then its three children.
  const auto top = Children(1);
  ASSERT_EQ(top.size(), 1u);
  const auto kids = Children(top[0]);
  ASSERT_EQ(kids.size(), 3u);
  std::vector<std::string> after{Summary(top[0])};
  for (std::int32_t k : kids) after.push_back(Summary(k));
  EXPECT_EQ(after, before);
  ExpectTreeConsistent();

  // Importing the same file again adds the elements a second time.
  ImportCollectionText(imElementText, file);
  EXPECT_EQ(Children(1).size(), 2u);
}

// A stored date with a day of 0 is read as the month's first day; each is said in the import's report,
// and only the first is told when the import ends, never a box per element.
TEST_F(TextImport, ALastRepetitionWithAWrongDayIsReadAsTheFirstAndReportedInTheLog) {
  const std::int32_t a = QAItem("First?", "one");
  const std::int32_t b = QAItem("Second?", "two");
  Memorize(a, 12, 3, 3200, 3);
  Memorize(b, 20, 4, 3000, 5);
  const std::string file = dir.File("days.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  TQueue list;
  list.Add(a, true);
  list.Add(b, true);
  ASSERT_TRUE(ExportElementsAsText(list, file));
  std::string text = Read(file);
  int replaced = 0;
  for (std::size_t at = text.find("LastRepetition="); at != std::string::npos; at = text.find("LastRepetition=", at + 1)) {
    const std::size_t value = at + std::strlen("LastRepetition="), end = text.find("\r\n", value);
    text.replace(value, end - value, "0.3.07");
    ++replaced;
  }
  ASSERT_EQ(replaced, 3);  // the root's block and the two items
  Write(file, text);
  OpenNewCollection();
  ImportCollectionText(imElementText, file);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong day: 0.3.07"});
  const std::int16_t march1 = std::int16_t(db.WordDate(EncodeDate(2007, 3, 1)));
  int found = 0;
  for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
    if (Record(n).Type != ElementType::Item) continue;
    ++found;
    EXPECT_EQ(Record(n).LastRepetition, march1) << QA(n).first;
  }
  EXPECT_EQ(found, 2);
  const std::string report = Read(db.BasePath + "/reports/Importing text.txt");
  std::size_t count = 0;
  for (std::size_t at = report.find("Wrong day: 0.3.07"); at != std::string::npos; at = report.find("Wrong day: 0.3.07", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << report;
}

TEST_F(TextImport, TheLastBlockWithoutAFollowingLineIsImported) {
  const std::int32_t a = QAItem("Alone?", "yes");
  const std::string file = dir.File("one.txt");
  std::string text = ExportOne(a, file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  Write(file, text);
  const std::int32_t count = db.ElementCount();
  sink.Answer(mrYes);  // a second copy of this collection's item is what the test makes
  ImportCollectionText(imElementText, file);
  // Root and item written; both come back (the root as a new topic under the shown element).
  EXPECT_EQ(db.ElementCount(), count + 2) << sink.Last();
  EXPECT_EQ(QA(db.ElementCount()).first, "Alone?");
}

// A file larger than the import holds is read again by each pass: a block that changed after the file was
// checked is left out, never imported unchecked.
TEST_F(TextImport, ABlockChangedAfterTheCheckIsLeftOut) {
  ImportHeldLimit = 0;
  const std::int32_t t = Topic(1, "Capitals");
  QAItem("Capital of France?", "Paris", t);
  QAItem("Capital of Spain?", "Madrid", t);
  QAItem("Capital of Italy?", "Rome", t);
  const std::string file = dir.File("capitals.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(t, file));
  // The file changes while the collection is closed for the import, after the check.
  class TChangingNeighbours : public IImportNeighbours {
  public:
    TChangingNeighbours(TextImport& test, std::string file) : test_(test), file_(std::move(file)) {}
    void CloseCollection() override {
      IImportNeighbours::CloseCollection();
      std::string text = test_.Read(file_);
      const std::size_t at = text.find("Madrid");
      ASSERT_NE(at, std::string::npos);
      test_.Write(file_, text.replace(at, 6, "Madryt"));
    }

  private:
    TextImport& test_;
    std::string file_;
  } neighbours(*this, file);
  SetImportNeighbours(&neighbours);
  OpenOther("Beta");
  ImportCollectionText(imElementText, file);
  ASSERT_TRUE(db.IsOpen);
  const auto top = Children(1);
  ASSERT_EQ(top.size(), 1u);
  std::vector<std::string> answers;
  for (std::int32_t k : Children(top[0])) answers.push_back(QA(k).second);
  EXPECT_EQ(answers, (std::vector<std::string>{"Paris", "Rome"}));
  ExpectTreeConsistent();
}

TEST_F(TextImport, MalformedFilesAreRefusedAndLeaveTheCollectionUnchanged) {
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  const std::string good = dir.File("good.txt");
  TQueue list;
  list.Add(a, true);
  ASSERT_TRUE(ExportElementsAsText(list, good));
  const std::string text = Read(good);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"binary", std::string("Begin Element #1\r\n\0\x01\x02", 21), "not a text file"},
      {"empty", "", "no element blocks"},
      {"no block", "Hello\r\nworld\r\n", "Line 1: expected \"Begin Element #\""},
      {"number 0", replaced("Begin Element #1\r\n", "Begin Element #0\r\n"), "with an element number"},
      {"huge number", replaced("Begin Element #1\r\n", "Begin Element #99999999999\r\n"), "with an element number"},
      {"missing key", replaced("ParentTitle=", "ParentName="), "expected \"ParentTitle=\""},
      {"bad interval", replaced("Interval=0", "Interval=many"), "whole number from 0 to 65535"},
      {"unclosed component", replaced("End Component #1", "Ending"), "expected a key line (key=value), found \"Ending\""},
      {"cut short", text.substr(0, text.size() / 2), "\"End Element #"},
      // Another block's opener inside one is told before the block's other faults, wherever it stands.
      {"opener as priority", replaced("Priority=", "Begin Element #7 Priority="),
       "expected \"End Element #1\", found \"Begin Element #7 Priority="},
      {"opener in a component", replaced("End Component #1", "Begin Element #7"),
       "expected \"End Element #2\", found \"Begin Element #7\""},
      {"opener after a fault", [&] {
         std::string t = replaced("ParentTitle=", "ParentName=");
         return t.replace(t.find("Priority="), 9, "Begin Element #7 Priority=");
       }(), "expected \"End Element #1\", found \"Begin Element #7 Priority="},
  };
  const auto snapshot = Snapshot();
  for (const auto& c : cases) {
    ExpectRefused(std::string("bad-") + c.name, c.bytes, c.why);
    EXPECT_TRUE(db.IsOpen);
  }
  // A file that is not there (or a folder) cannot be opened: one message, nothing read.
  for (const std::string& path : {dir.File("missing.txt"), dir.str()}) {
    sink.Clear();
    ImportCollectionText(imElementText, path);
    ASSERT_EQ(sink.Texts().size(), 1u) << path;
    EXPECT_EQ(sink.Last().rfind("Error setting up text import\r\nFile: " + path, 0), 0u) << sink.Last();
  }
  EXPECT_EQ(Snapshot(), snapshot);
}

// An export of this very collection imported back would give every element a twin: the user is told so,
// in those words, before anything is added; only Yes doubles them, as an import does with any file.
// The box's bar goes on through the second pass: the first counts the file's bytes once, the second
// five times, of a total of six times the file's size.
TEST_F(TextImport, TheProgressBarGoesOnThroughTheCreationPass) {
  static std::vector<std::pair<std::int64_t, std::int64_t>> shown;  // done, total
  struct TDoneView : IProgressView {
    void ShowBox(const std::string&) override {}
    void Refresh(const TProgressBox& box) override { shown.emplace_back(box.DoneCount(), box.TotalCount()); }
    bool PollCancel() override { return false; }
    void HideBox() override {}
  };
  shown.clear();
  SetProgressViewFactory([]() -> std::unique_ptr<IProgressView> { return std::make_unique<TDoneView>(); });
  struct TReset {
    ~TReset() { SetProgressViewFactory(nullptr); }
  } reset;
  const std::int32_t t = Topic(1, "Geography");
  for (int i = 0; i < 20; ++i) QAItem("Capital number " + std::to_string(i) + "?", "City", t);
  const std::string file = dir.File("branch.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(t, file));
  const std::int64_t size = std::int64_t(std::filesystem::file_size(file));
  ImportCollectionText(imElementText, file);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().second, 6 * size);
  // The blank lines between blocks are not counted: all but a few bytes of the total.
  EXPECT_GT(shown.back().first, 6 * size - 6 * 2 * 25) << shown.back().first << " of " << 6 * size;
}

TEST_F(TextImport, ReimportingAnExportOfThisCollectionAddsItsElementsAgainWithoutAsking) {
  QAItem("Capital of France?", "Paris");
  QAItem("Capital of Italy?", "Rome");
  const std::string file = dir.File("whole.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  TQueue list;
  for (std::int32_t n = 1; n <= db.ElementCount(); ++n) list.Add(n, true);
  ASSERT_TRUE(ExportElementsAsText(list, file));
  const std::int32_t count = db.ElementCount();
  for (int run = 1; run <= 2; ++run) {
    sink.Clear();
    sink.Answer(mrNo);  // a question would refuse the import
    ImportCollectionText(imElementText, file);
    // The collection's own files are no outside files to ask about, and nothing else is asked.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    EXPECT_EQ(db.ElementCount(), (run + 1) * count);
  }
}

// A question-and-answer file with answers before any question, a stray line between two answer lines and
// the lines the program's own export writes around its items: every answer comes in, and the import ends
// without a message of its own.
TEST_F(TextImport, AQAFilePassesOverStrayLinesAndKeepsAnswersWithoutAQuestion) {
  const std::string file = dir.File("stray.txt");
  Write(file, "A: orphan answer\r\nQ: Capital of France?\r\nA: Paris\r\n-- a stray line\r\nA: on the Seine\r\n"
              "<HR>\r\nT: Branch\r\nE: 12\r\nQ: Never answered?\r\n");
  const std::int32_t before = db.ElementCount();
  EXPECT_EQ(ImportQAText(file, true), 2);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  ASSERT_EQ(db.ElementCount(), before + 2);
  EXPECT_NE(QA(before + 1).second.find("orphan answer"), std::string::npos) << QA(before + 1).second;
  EXPECT_EQ(QA(before + 2).first, "Capital of France?");
  const std::string answer = QA(before + 2).second;
  EXPECT_NE(answer.find("Paris"), std::string::npos) << answer;
  EXPECT_NE(answer.find("on the Seine"), std::string::npos) << answer;
}

// The box's bar counts the file's bytes line by line and shows the line it has reached; Cancel leaves the
// item being read out.
TEST_F(TextImport, AQAImportShowsItsProgressByTheFilesBytesAndLines) {
  static std::vector<std::pair<std::int64_t, std::string>> shown;  // done, the message line
  static std::int64_t total = 0;
  static int cancelAt = 0;  // the poll that cancels, 0 never
  static int polls = 0;
  struct TLinesView : IProgressView {
    void ShowBox(const std::string&) override {}
    void Refresh(const TProgressBox& box) override {
      total = box.TotalCount();
      shown.emplace_back(box.DoneCount(), box.Display().ReportLabel);
    }
    bool PollCancel() override { return ++polls == cancelAt; }
    void HideBox() override {}
  };
  // Each look at the clock is a second later: every step of the bar is drawn.
  struct TStepClock : IClock {
    TFakeClock& base;
    explicit TStepClock(TFakeClock& c) : base(c) {}
    TDateTime Now() override { return base.now += 1.0 / 86400; }
    std::uint64_t TickMs() override { return base.ticks += 1000; }
  } step(clock);
  SetClock(&step);
  SetProgressViewFactory([]() -> std::unique_ptr<IProgressView> { return std::make_unique<TLinesView>(); });
  struct TReset {
    TFakeClock& clock;
    ~TReset() {
      SetProgressViewFactory(nullptr);
      SetClock(&clock);
    }
  } reset{clock};
  const std::string text = "Q: One?\r\nA: 1\r\n\r\nQ: Two?\r\nA: 2\r\nQ: Three?\r\nA: 3\r\n";
  const std::string file = dir.File("three.txt");
  Write(file, text);
  shown.clear();
  polls = 0;
  cancelAt = 0;
  const std::int32_t before = db.ElementCount();
  EXPECT_EQ(ImportQAText(file, true), 3);
  EXPECT_EQ(total, std::int64_t(text.size()));
  // Each line with the bytes of the lines up to its end; an empty line counts none.
  const std::vector<std::pair<std::int64_t, std::string>> lines = {
      {9, " Q: One?"}, {15, " A: 1"}, {24, " Q: Two?"}, {30, " A: 2"}, {41, " Q: Three?"}, {47, " A: 3"}};
  for (const auto& line : lines)
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line.second;
  // Cancelled at the fourth line (the fourth look), the second item is not complete yet: one item comes in.
  shown.clear();
  polls = 0;
  cancelAt = 4;
  EXPECT_EQ(ImportQAText(file, true), 1);
  EXPECT_EQ(db.ElementCount(), before + 4);
}

// An imported item is titled by its question read as HTML: plain questions as they stand, markup,
// entities, line breaks and folded blanks as the reading gives them.
TEST_F(TextImport, AnImportedItemIsTitledByItsQuestionReadAsHTML) {
  const std::string questions[] = {"Plain question?",     "Two  blanks",      "a &amp; b &lt; c", "<b>Bold</b> word",
                                   "x < y and y > z",     "zzzapersandzzz",   "\xC3\x9C" "ber alles",  "Tab\tinside",
                                   "First line\r\nSecond"};
  std::string text;
  for (const std::string& q : questions) {
    std::string lines = q;
    ReplaceAll(lines, "\r\n", "\r\nQ: ");
    text += "Q: " + lines + "\r\nA: answer\r\n\r\n";
  }
  const std::string file = dir.File("titles.txt");
  Write(file, text);
  const std::int32_t before = db.ElementCount();
  ASSERT_EQ(ImportQAText(file, true), int(std::size(questions)));
  for (std::size_t k = 0; k < std::size(questions); ++k) {
    std::string expected, title;
    HTMLToUTF8Text(questions[k], expected);
    if (expected.empty()) expected = questions[k];
    // A title is one line.
    if (expected.find_first_of("\r\n") != std::string::npos) ToSingleLineWide(std::string(expected), expected);
    db.GetTitle(before + 1 + std::int32_t(k), false, title);
    EXPECT_EQ(title, expected) << questions[k];
  }
}

// A file larger than an import reads as text is refused with one message before it is read: a Q&A file of one
// long line, and a text file of a folder import (which asks no size question of its own).
TEST_F(TextImport, ATextFileBeyondTheLimitIsRefusedWithAMessage) {
  struct TLimit {
    std::int64_t saved = ImportedTextLimit;
    ~TLimit() { ImportedTextLimit = saved; }
  } limit;
  ImportedTextLimit = 1000;
  const std::string file = dir.File("long.txt");
  Write(file, "Q: " + std::string(1100, 'q') + "\r\nA: a\r\n");
  const std::int32_t before = db.ElementCount();
  EXPECT_EQ(ImportQAText(file, true), 0);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Last().find("The file is larger than 1000 bytes, the most that is read as text"), std::string::npos)
      << sink.Last();
  EXPECT_EQ(db.ElementCount(), before);

  std::filesystem::create_directories(dir.File("Folder"));
  Write(dir.File("Folder/long.txt"), std::string(1100, 'x'));
  Write(dir.File("Folder/short.txt"), "short");
  sink.Clear();
  TFolderImportRun run;
  const TElementWindowImports imports(db);
  ASSERT_GT(ImportFolderTree(db, 1, dir.File("Folder"), true, run), 0);
  EXPECT_EQ(run.Imported, 1);
  const auto errors = sink.Texts(TMsgDlgKind::Error);
  ASSERT_FALSE(errors.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(errors[0].find("the most that is read as text"), std::string::npos) << errors[0];
}

// Titles with quotes, "<", "&", "€" and runs of blanks come back exactly, through element text and
// through XML.
TEST_F(TextImport, EveryTitleSurvivesTheRoundTripThroughTextAndXML) {
  const std::vector<std::string> titles{"\"\"<Neutralx=<", "a  b", "x & y \u20ac 10", "<b>not bold</b> &amp;",
                                        "  lead   and trail  x", "quote \"s\" 'single'"};
  const std::int32_t branch = Topic(1, "Titles");
  for (const std::string& t : titles) QAItem("q " + t, "a", Topic(branch, t));
  std::vector<std::string> before;
  for (std::int32_t k : Children(branch)) {
    std::string title;
    db.GetTitle(k, false, title);
    before.push_back(title);
  }
  const std::string text = dir.File("titles.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(branch, text));
  TQueue items;
  for (std::int32_t k : Children(branch)) items.Add(Children(k).at(0), true);
  const std::string xml = dir.File("titles.xml");
  ASSERT_TRUE(WriteXMLExport(items, xml));

  for (const bool viaXML : {false, true}) {
    OpenOther(viaXML ? "ViaXML" : "ViaText");
    if (viaXML)
      ReadXMLLearningMaterial(xml, false);
    else
      ImportCollectionText(imElementText, text);
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{}) << viaXML;
    // The imported branch: under the root (text), or under the copy of the other collection's root (XML).
    std::int32_t top = Children(1).at(0);
    if (viaXML) top = Children(top).at(0);
    std::vector<std::string> after;
    for (std::int32_t k : Children(top)) {
      std::string title;
      db.GetTitle(k, false, title);
      after.push_back(title);
    }
    EXPECT_EQ(after, before) << (viaXML ? "XML" : "element text");
  }
}

// A block whose parent is not in the file goes under the default parent (the element shown when the
// import began), whatever element of the collection its ParentTitle names; the title is only compared.
TEST_F(TextImport, ABlockWhoseParentIsNotInTheFileGoesUnderTheDefaultParentWhateverItsParentTitle) {
  const std::int32_t geography = Topic(1, "Geography");
  const std::int32_t item = QAItem("Capital of Spain?", "Madrid", geography);
  const std::int32_t shown = Topic(1, "Inbox");
  struct TShown : IImportNeighbours {
    std::int32_t element = 1;
    std::int32_t ShownElement() override { return element; }
  } neighbours;
  neighbours.element = shown;
  SetImportNeighbours(&neighbours);
  const std::string file = dir.File("one.txt");
  std::string hand = ExportOne(item, file);
  const std::string parent = "Parent=" + std::to_string(geography) + "\r\n";
  struct Case {
    const char* what;
    std::string parent;
  };
  // No parent, and a parent the file holds no block of before this one (beyond the map).
  for (const Case& c : {Case{"no parent", "Parent=0\r\n"}, Case{"parent not in the file", "Parent=999\r\n"}}) {
    SCOPED_TRACE(c.what);
    std::string changed = hand;
    changed.replace(changed.find(parent), parent.size(), c.parent);
    Write(file, changed);
    const std::size_t before = Children(shown).size();
    ImportCollectionText(imElementText, file);
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
    EXPECT_EQ(Children(geography).size(), 1u) << "the title names it, but it is not the parent";
    ASSERT_EQ(Children(shown).size(), before + 2) << "the root's block and the item";
    EXPECT_EQ(QA(Children(shown).back()).first, "Capital of Spain?");
  }
}

// The files an import writes stay byte for byte those it always wrote: a digest of each file of a
// collection after a branch (a topic, items with texts, one with learning data and history, a neutral
// note) was imported into it twice. The temporary folder's name is taken out first.
TEST_F(TextImport, AnImportWritesTheFilesItAlwaysWrote) {
  TFixedRandom random;
  random.values = {123456789u, 42u, 3000000000u, 77777u};
  SetRandomSource(&random);
  const std::int32_t t = Topic(1, "Geography");
  const std::int32_t a = QAItem("Capital of France?", "Paris", t);
  QAItem("Capital of Spain?", "Madrid", t);
  const std::int32_t c = QAItem("Capital of \u00c5land?", "Mariehamn", Topic(t, "Islands"));
  db.SetElementTitle(Add(t, ElementType::Neutral), "A neutral note");
  Memorize(a, 12, 3, 3200, 3, 1, 2500);
  Memorize(c, 4, 1, 2500, 1);
  const std::string file = dir.File("branch.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(t, file));
  OpenOther("Beta");
  QAItem("Capital of Spain?", "Madrid");  // a text the import finds in the registry
  ImportCollectionText(imElementText, file);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
  ImportCollectionText(imElementText, file);
  std::string digests;
  for (const auto& [path, bytes] : Snapshot()) {
    std::string b = bytes;
    for (std::size_t at; (at = b.find(dir.str())) != std::string::npos;) b.replace(at, dir.str().size(), "<dir>");
    std::uint64_t h = 1469598103934665603ull;
    for (const char ch : b) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    digests += path.substr(dir.str().size()) + " " + std::to_string(b.size()) + " " + std::to_string(h) + "\n";
  }
  EXPECT_EQ(digests, R"(/Beta.Kno 950 8514331487883053833
/Beta/collection.ini 2189 16086259392047314089
/Beta/info/BackRet.dat 0 1469598103934665603
/Beta/info/RepetitionHist.dat 100 4285482992476642847
/Beta/info/Ret.dat 0 1469598103934665603
/Beta/info/compon.dat 2595 12338244335829242339
/Beta/info/contents.dat 518 10369983199036010252
/Beta/info/elinfo.dat 658 17266387769425616635
/Beta/info/emptyslots.dat 4 10473572386864919714
/Beta/info/intact.dat 36 13718387658163118073
/Beta/info/kr8opt.dat 18876 6438518806165539956
/Beta/info/priority.sub 56 462667853633044780
/Beta/info/repetitions.dat 52 4939874100383190835
/Beta/info/session.run 0 1469598103934665603
/Beta/info/workload.dat 80 14743245427479907779
/Beta/registry/category.dat 43 13709494092533337953
/Beta/registry/category.lst 0 1469598103934665603
/Beta/registry/category.mem 30 6592590905764334832
/Beta/registry/category.ptr 4 10473572386864919714
/Beta/registry/category.rtx 10 9551425344059581793
/Beta/registry/comment.lst 0 1469598103934665603
/Beta/registry/comment.mem 0 1469598103934665603
/Beta/registry/comment.ptr 0 1469598103934665603
/Beta/registry/comment.rtf 0 1469598103934665603
/Beta/registry/comment.rtx 0 1469598103934665603
/Beta/registry/font.lst 0 1469598103934665603
/Beta/registry/font.mem 0 1469598103934665603
/Beta/registry/font.ptr 0 1469598103934665603
/Beta/registry/font.rtx 0 1469598103934665603
/Beta/registry/image.lst 0 1469598103934665603
/Beta/registry/image.mem 0 1469598103934665603
/Beta/registry/image.ptr 0 1469598103934665603
/Beta/registry/image.rtx 0 1469598103934665603
/Beta/registry/lexicon.lst 0 1469598103934665603
/Beta/registry/lexicon.mem 0 1469598103934665603
/Beta/registry/lexicon.ptr 0 1469598103934665603
/Beta/registry/lexicon.rtx 0 1469598103934665603
/Beta/registry/ole.lst 0 1469598103934665603
/Beta/registry/ole.mem 0 1469598103934665603
/Beta/registry/ole.ptr 0 1469598103934665603
/Beta/registry/ole.rtx 0 1469598103934665603
/Beta/registry/program.lst 0 1469598103934665603
/Beta/registry/program.mem 0 1469598103934665603
/Beta/registry/program.ptr 0 1469598103934665603
/Beta/registry/program.rtx 0 1469598103934665603
/Beta/registry/reference.lst 0 1469598103934665603
/Beta/registry/reference.mem 0 1469598103934665603
/Beta/registry/reference.ptr 0 1469598103934665603
/Beta/registry/reference.rtx 0 1469598103934665603
/Beta/registry/script.lst 0 1469598103934665603
/Beta/registry/script.mem 0 1469598103934665603
/Beta/registry/script.ptr 0 1469598103934665603
/Beta/registry/script.rtx 0 1469598103934665603
/Beta/registry/sound.lst 0 1469598103934665603
/Beta/registry/sound.mem 0 1469598103934665603
/Beta/registry/sound.ptr 0 1469598103934665603
/Beta/registry/sound.rtx 0 1469598103934665603
/Beta/registry/style.lst 0 1469598103934665603
/Beta/registry/style.mem 0 1469598103934665603
/Beta/registry/style.ptr 0 1469598103934665603
/Beta/registry/style.rtx 0 1469598103934665603
/Beta/registry/tasklist.dat 29 4779780887049794401
/Beta/registry/tasklist.lst 0 1469598103934665603
/Beta/registry/tasklist.mem 30 12284601833865012529
/Beta/registry/tasklist.ptr 4 10473572386864919714
/Beta/registry/tasklist.rtx 11 16056708483409262395
/Beta/registry/template.lst 0 1469598103934665603
/Beta/registry/template.mem 420 3409921366126415594
/Beta/registry/template.ptr 56 15030040550949806604
/Beta/registry/template.rtx 209 1212575413048160567
/Beta/registry/text.lst 160 4309549784920506597
/Beta/registry/text.mem 270 4570246990708963220
/Beta/registry/text.ptr 36 8705662955548874418
/Beta/registry/text.rtf 0 1469598103934665603
/Beta/registry/text.rtx 157 1600508614752315354
/Beta/registry/video.lst 0 1469598103934665603
/Beta/registry/video.mem 0 1469598103934665603
/Beta/registry/video.ptr 0 1469598103934665603
/Beta/registry/video.rtx 0 1469598103934665603
/Beta/stats/burden.dat 4 7269184888941338094
/Beta/stats/fi.dat 4 3554543661169652019
/Beta/stats/itemburden.dat 4 7269184888941338094
/Beta/stats/itemmemorized.dat 4 12771916905807684471
/Beta/stats/itemprioritymissed.dat 4 3465630378427706157
/Beta/stats/itemtotal.dat 4 10473572386864919714
/Beta/stats/memorized.dat 4 12771916905807684471
/Beta/stats/retention.dat 4 11548660309109360444
/Beta/stats/time.tim 12 9242042743977265758
/Beta/stats/time.~ti 12 9242042743977265758
/Beta/stats/topicburden.dat 4 3554543661169652019
/Beta/stats/topicprioritymissed.dat 4 3465630378427706157
/Beta/stats/total.dat 4 10473572386864919714
/Beta/tasks/Tasks.dat 0 1469598103934665603
)");
}

// A file of many blocks is read once, in a few large reads, and held for the three passes (the check, the
// new elements and their components); one beyond the bound is read again by each pass, still in a few
// large reads, not in a read per few kilobytes.
// The second pass passes over the element record to the components: a title that holds the record's or
// the block's end words ends neither.
TEST_F(TextImport, ATitleHoldingTheEndWordsOfItsBlockComesBackWithItsTexts) {
  const std::int32_t item = QAItem("Capital of Peru?", "Lima");
  const std::string title = "End ElementInfo #" + std::to_string(item) + " End Element #" + std::to_string(item);
  db.SetElementTitle(item, title);
  const std::string file = dir.File("title.txt");
  ExportOne(item, file);
  OpenOther("Beta");
  const std::int32_t count = db.ElementCount();
  ImportCollectionText(imElementText, file);
  ASSERT_EQ(db.ElementCount(), count + 2) << sink.Last();
  EXPECT_EQ(QA(db.ElementCount()), std::make_pair(std::string("Capital of Peru?"), std::string("Lima")));
  std::string back;
  db.GetTitle(db.ElementCount(), false, back);
  EXPECT_EQ(back, title);
}

// Each pass of a held file takes only the lines of a block its reading uses: the element read from them,
// the messages and the lines left for the components are those read from all the block's lines.
TEST_F(TextImport, APassReadsFromTheLinesItTakesWhatItReadsFromAllOfTheBlock) {
  const struct {
    std::int32_t number;
    bool priority;
    std::string info;  // the record block's opener after its "#"; empty: none
    std::string parentTitle, title, text;
    int keys;  // element keys before the components
  } cases[] = {
      {5, true, "5", "Top", "Plain", "Answer", 11},
      // The words the passes look for, in values.
      {6, true, "6", "Top", "Begin RepHist #6 End Element #6", "End Element #6", 11},
      {7, true, "7", "Top", "End ElementInfo #7", "Begin RepHist #7", 11},
      {8, true, "8", "Top", "Plain", "End Element #8", 11},
      {9, true, "9", "End Element #9", "Plain", "Answer", 11},
      // No record block: the history follows many keys or few.
      {10, false, "", "Top", "", "Answer", 30},
      {11, false, "", "Top", "", "Answer", 0},
      // A record opener the reader does not take as this block's.
      {12, true, "0012", "Top", "Plain", "Answer", 11},
  };
  std::string bytes;
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.number);
    bytes += "Begin Element #" + n + "\r\n  Source=/s\r\n  Parent=0\r\n  ParentTitle=" + c.parentTitle + "\r\n";
    if (c.priority) bytes += "  Priority=1.5\r\n";
    if (!c.info.empty()) {
      bytes += "  Begin ElementInfo #" + c.info + "\r\n    Title=" + c.title +
               "\r\n    Type=Item\r\n    Status=Memorized\r\n    FirstGrade=8\r\n    Ordinal=1.000000\r\n"
               "    Repetitions=1\r\n    Lapses=0\r\n    Interval=3\r\n    LastRepetition=04.12.26\r\n"
               "    AFactor=2.500\r\n    UFactor=2.000\r\n    RepetitionHistory=0\r\n    ForgettingIndex=10\r\n"
               "    Reference=r" + n + "\r\n  End ElementInfo #" + c.info + "\r\n";
    }
    for (int k = 0; k < c.keys; ++k) bytes += "  Key" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    bytes += "  ComponentNo=1\r\n  Begin Component #1\r\n    Type=HTML\r\n    Text=" + c.text +
             "\r\n  End Component #1\r\n\r\n  Begin RepHist #" + n + "\r\n    Rep=1 Date=04.12.26 Int=0 Grade=3 Laps=0 ElNo=" +
             n + " AFactor=2.5 UFactor=2 FI=10 Priority=" + n + "\r\n  End RepHist #" + n + "\r\nEnd Element #" + n +
             "\r\n\r\n";
  }
  std::string path = dir.File("passes.txt");
  Write(path, bytes);
  TImportFile file;
  TBlockInputFile in;
  ASSERT_TRUE(OpenImportFile(imElementText, path, file.Size, in));
  THeldBytes held;
  ASSERT_TRUE(ReadHeldImportFile(in, file.Size, held));
  TBytesInput input(std::string_view(held.data(), held.size()));
  std::string error;
  ASSERT_TRUE(ReadImportFile(input, false, file, error)) << error;
  ASSERT_EQ(file.Blocks.size(), std::size(cases));
  // What the pass's reading gives: the element, the messages and the lines it leaves.
  const auto read = [&](TElementTextLines lines, TBlockLines part) {
    TElementData data;
    const bool first = part == TBlockLines::RecordAndHistory;
    InitElementData(data, db, 0, false, first, first, false, nullptr);
    data.ReadInfo = first;
    sink.Clear();
    const bool ok = ReadElementFromList(db, lines, data);
    const TElementInfo& r = data.ElementInfo;
    std::string seen = std::to_string(ok) + "|" + data.Source + "|" + std::to_string(data.Parent) + "|" +
                       data.ParentTitle + "|" + std::to_string(data.Priority) + "|" + data.Title + "|" +
                       data.Reference + "|" + std::to_string(int(r.Type)) + "/" + std::to_string(int(r.Status)) + "/" +
                       std::to_string(r.Interval) + "/" + std::to_string(r.AFactor) + "|" +
                       std::to_string(data.History.size());
    for (const THistoryRecord& h : data.History)
      seen += "|" + std::to_string(h.Element) + "/" + std::to_string(h.Grade) + "/" + std::to_string(h.Priority);
    for (const std::string& text : sink.Texts()) seen += "|message " + text;
    for (const std::string& line : lines) seen += "|left " + line;
    return seen;
  };
  for (std::size_t b = 0; b < file.Blocks.size(); ++b) {
    for (const TBlockLines part : {TBlockLines::RecordAndHistory, TBlockLines::Components}) {
      SCOPED_TRACE("block " + std::to_string(cases[b].number) + (part == TBlockLines::Components ? ", components" : ""));
      TElementTextLines all, some;
      std::int64_t pos = -1, allSize = 0, someSize = 0;
      ASSERT_TRUE(ReadBlockLines(input, pos, file.Blocks[b], all, true, TBlockLines::All, &allSize));
      pos = -1;
      ASSERT_TRUE(ReadBlockLines(input, pos, file.Blocks[b], some, true, part, &someSize));
      EXPECT_EQ(someSize, allSize);
      EXPECT_EQ(read(some, part), read(all, part));
      // A plain block: the lines the pass passes over are not taken at all.
      if (b == 0) {
        EXPECT_LT(some.size(), all.size());
      }
    }
  }
}

// The lines a pass splits out of the held bytes are those the reading of the file gives: blank lines of
// blanks, a line of a lone CR, a key line with a CR more or blanks at its end, and a last line with no break.
TEST_F(TextImport, HeldBlocksGiveThePassesTheLinesTheFileGives) {
  const std::string block =
      "Begin Element #N\r\n  Source=/s\r\n   \r\n  Parent=0\r\n\r\n  ParentTitle=Top  \r\n\r\r\n"
      "  ComponentNo=1\r\n  Begin Component #1\r\n    Type=HTML\r\n    Text=a\r\r\n    \tHyperlink=0\n"
      "  End Component #1\r\n  Begin RepHist #N\r\n  End RepHist #N\r\nEnd Element #N";
  std::string bytes;
  for (const char* n : {"1", "2", "3"}) {
    std::string b = block;
    for (std::size_t at = 0; (at = b.find('N', at)) != std::string::npos;) b.replace(at, 1, n);
    // The first with a line whose size takes three bytes where the check keeps the places, the second too
    // long for them.
    if (std::string(n) != "3") b.replace(b.find("Text=a") + 5, 1, std::string(n[0] == '2' ? 70000 : 20000, 'a'));
    bytes += "  \r\n" + b + (std::string(n) == "3" ? "" : "\r\n");
  }
  std::string path = dir.File("odd.txt"), samePath = path;
  Write(path, bytes);
  // The same file checked from held bytes and read by each pass from the file.
  TImportFile heldFile, readFile;
  TBlockInputFile in, again;
  ASSERT_TRUE(OpenImportFile(imElementText, path, heldFile.Size, in));
  THeldBytes held;
  ASSERT_TRUE(ReadHeldImportFile(in, heldFile.Size, held));
  TBytesInput input(std::string_view(held.data(), held.size()));
  std::string error;
  ASSERT_TRUE(ReadImportFile(input, false, heldFile, error)) << error;
  ASSERT_TRUE(OpenImportFile(imElementText, samePath, readFile.Size, again));
  ASSERT_TRUE(ReadImportFile(again, false, readFile, error)) << error;
  ASSERT_EQ(heldFile.Blocks.size(), 3u);
  ASSERT_EQ(readFile.Blocks.size(), 3u);
  std::int64_t heldPos = -1, readPos = -1;
  for (std::size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE("block " + std::to_string(b + 1));
    TElementTextLines storage, fromFile;
    TElementTextView view;
    std::int64_t heldSize = 0, readSize = 0;
    ASSERT_TRUE(ReadBlockLines(input, heldPos, heldFile.Blocks[b], storage, view, true, TBlockLines::All, &heldSize));
    ASSERT_TRUE(ReadBlockLines(again, readPos, readFile.Blocks[b], fromFile, false, TBlockLines::All, &readSize));
    EXPECT_EQ(std::vector<std::string>(view.begin(), view.end()),
              std::vector<std::string>(fromFile.begin(), fromFile.end()));
    EXPECT_EQ(heldSize, readSize);
    EXPECT_EQ(view.size(), 14u);
    EXPECT_EQ(heldFile.Blocks[b].Lines.empty(), b == 1);  // both ways of taking the lines
  }
}

TEST_F(TextImport, AFileOfManyBlocksIsReadInFewReads) {
  for (int i = 0; i < 8; ++i) Add(1, ElementType::Topic);  // the item's number has two digits
  const std::int32_t item = QAItem("Capital of France?", "Paris");
  const std::string number = std::to_string(item);
  // The item's block alone (the export writes its root's before it).
  std::string block = ExportOne(item, dir.File("one.txt"));
  block.erase(0, block.find("Begin Element #" + number + "\r\n"));
  constexpr int kBlocks = 2000;
  std::string text;
  for (int i = 1; i <= kBlocks; ++i) {
    std::string b = block;
    for (const std::string key : {"Element #", "ElementInfo #", "RepHist #"})
      for (std::size_t at = 0; (at = b.find(key + number + "\r\n", at)) != std::string::npos; at += key.size())
        b.replace(at + key.size(), number.size(), std::to_string(1000 + i));
    text += b;
  }
  const std::string file = dir.File("many.txt");
  Write(file, text);
  ASSERT_GT(text.size(), 1000000u);
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "read by each pass");
    OpenOther(held ? "Gamma" : "Beta");
    ImportHeldLimit = held ? std::int64_t(text.size()) : std::int64_t(text.size()) - 1;
    const std::int32_t count = db.ElementCount();
    const long before = ReadCalls(), bytesBefore = IoCalls("rchar:");
    ImportCollectionText(imElementText, file);
    const long reads = ReadCalls() - before, bytes = IoCalls("rchar:") - bytesBefore;
    ASSERT_EQ(db.ElementCount(), count + kBlocks) << sink.Last();
    EXPECT_EQ(QA(db.ElementCount()).second, "Paris");
    // A read per twenty blocks at most; the collection's openings in the import add a read of each small
    // registry file for their checks.
    EXPECT_LE(reads, kBlocks / 20 + 10) << reads << " reads";
    // The file's bytes are read once when held, three times otherwise (the collection's reads are few).
    if (held) EXPECT_LT(bytes, long(text.size()) * 3 / 2) << bytes << " bytes read";
    else EXPECT_GT(bytes, long(text.size()) * 5 / 2) << bytes << " bytes read";
  }
}

TEST_F(TextImport, ALearningBackupIsRestoredOverTheSameElements) {
  const std::int32_t a = QAItem("one?", "1");
  const std::int32_t b = QAItem("two?", "2");
  Memorize(a, 10, 2, 3000, 3, 1, 2500);
  const std::string before = Summary(a), beforeB = Summary(b);
  const std::string backup = JoinPath(ProgramFolder(), "backup/Org.txt");
  saveAnswers = {backup};
  sink.AnswerChoice(1);  // all material
  ExportLearningProcess(1);
  ASSERT_TRUE(std::filesystem::exists(backup)) << sink.Last();

  Memorize(a, 40, 5, 2000, 3, 1, 2500);  // learning went on after the backup
  db.SetElementTitle(b, "Renamed");
  ASSERT_NE(Summary(a), before);
  sink.Clear();
  sink.Answer(mrYes);  // import the user profile
  ImportCollectionText(imLearning, backup);
  EXPECT_EQ(Summary(a), before);
  // A title changed since is reported, the element's own title stays.
  EXPECT_EQ(Summary(b).substr(0, 8), "Renamed|");
  EXPECT_EQ(Summary(b).substr(Summary(b).find('|', 8)), beforeB.substr(beforeB.find('|', 1)));
  // The profile is copied over the collection's; nothing else is written beside it.
  const std::string profile = db.CollectionFile("\\info\\kr8opt.dat");
  EXPECT_EQ(Read(profile), Read(ChangeFileExt(backup, ".LR1")));
  EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(profile, ".bak")));
}

TEST_F(TextImport, ABackupOfAnotherCollectionAsksAndNoChangesNothing) {
  const std::int32_t a = QAItem("one?", "1");
  Memorize(a, 10, 2, 3000, 3, 1, 2500);
  const std::string backup = JoinPath(ProgramFolder(), "backup/Org.txt");
  saveAnswers = {backup};
  sink.AnswerChoice(0);  // memorized only
  ExportLearningProcess(1);
  std::string text = Read(backup);
  text.replace(text.find(db.BasePath), db.BasePath.size(), "/elsewhere/Other");
  Write(backup, text);
  Memorize(a, 40, 5, 2000, 3, 1, 2500);
  const auto snapshot = Snapshot();
  sink.Clear();
  sink.Answer(mrNo);
  ImportCollectionText(imLearning, backup);
  EXPECT_NE(sink.Texts().front().find("Warning! System and backup source differ:\r\nOriginal system=/elsewhere/Other"),
            std::string::npos)
      << sink.Texts().front();
  EXPECT_EQ(Record(a).Interval, 40);
  // Declined before the collection was closed: its files are as they were.
  EXPECT_EQ(Snapshot(), snapshot);
}

}  // namespace

// One endless line, or one element of countless lines, is refused with one message before anything of it
// is held whole: the import reads no further than the limit of text it holds.
TEST_F(TextImport, AnElementTextBeyondTheLimitIsRefusedUnread) {
  struct TLimit {
    std::int64_t saved = ImportedTextLimit;
    ~TLimit() { ImportedTextLimit = saved; }
  } limit;
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  const std::string good = dir.File("good.txt");
  TQueue list;
  list.Add(a, true);
  ASSERT_TRUE(ExportElementsAsText(list, good));
  const std::string text = Read(good);
  const std::size_t title = text.find("\r\n", text.find("Begin Element #")) + 2;
  ImportedTextLimit = std::int64_t(text.size()) + 100;
  std::string manyLines;
  for (std::size_t i = 0; i * 12 < text.size() + 200; ++i) manyLines += "Comment=abc\r\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"long line", std::string(text).insert(title, std::string(text.size() + 200000, 'x') + "\r\n"),
       "Line 2: A line is longer than"},
      {"many lines", std::string(text).insert(title, manyLines), "An element is longer than"},
  };
  const auto snapshot = Snapshot();
  for (const auto& c : cases) ExpectRefused(std::string("big-") + c.name, c.bytes, c.why);
  EXPECT_EQ(Snapshot(), snapshot);
  // Within the limit the same file imports.
  sink.Clear();
  sink.Answer(mrYes);
  const std::int32_t count = db.ElementCount();
  ImportCollectionText(imElementText, good);
  EXPECT_GT(db.ElementCount(), count) << ::testing::PrintToString(sink.Texts());
}

// Each new element used to rewrite every ancestor: a branch n deep cost n * n / 2 node writes. A deep
// branch now costs about what a flat branch of the same size costs, in either import.
TEST_F(TextImport, ADeepBranchImportsAtTheCostOfAFlatOneOfItsSize) {
  constexpr int kSize = 100;  // a hook takes 100 items before it opens a folder
  std::int32_t tops[2] = {};
  for (const bool deep : {false, true}) {
    tops[deep] = Topic(1, deep ? "Deep" : "Flat");
    std::int32_t parent = tops[deep];
    for (int i = 0; i < kSize; ++i) {
      const std::int32_t item = QAItem("q" + std::to_string(i), "a" + std::to_string(i), parent);
      if (deep) parent = item;
    }
  }
  ExpectTreeConsistent();
  const std::string texts[2] = {dir.File("flat.txt"), dir.File("deep.txt")};
  const std::string xmls[2] = {dir.File("flat.xml"), dir.File("deep.xml")};
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  for (const bool deep : {false, true}) {
    ASSERT_TRUE(ExportBranchAsText(tops[deep], texts[deep]));
    TQueue branch;
    ASSERT_TRUE(db.CollectDescendants(tops[deep], branch));
    ASSERT_TRUE(WriteXMLExport(branch, xmls[deep])) << sink.Last();
  }
  for (const bool xml : {false, true}) {
    std::uint64_t calls[2] = {};
    for (const bool deep : {false, true}) {
      SCOPED_TRACE(std::string(xml ? "XML" : "element text") + (deep ? ", deep" : ", flat"));
      OpenOther(std::string(xml ? "X" : "T") + (deep ? "Deep" : "Flat"));
      const std::int32_t count = db.ElementCount();
      const std::uint64_t before = RecordCallCount();
      if (xml) ReadXMLLearningMaterial(xmls[deep], false);
      else ImportCollectionText(imElementText, texts[deep]);
      calls[deep] = RecordCallCount() - before;
      EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
      EXPECT_GE(db.ElementCount(), count + kSize) << ::testing::PrintToString(sink.Texts());
      ExpectTreeConsistent();
    }
    EXPECT_LT(calls[true], calls[false] * 5 / 4) << "flat " << calls[false] << ", deep " << calls[true];
  }
}

// A branch deeper than the exchanged depth: the XML export writes its deeper elements at that depth and its
// report says how many; the element text keeps them where they are and ends silently; each import reads the
// file back whole, builds nothing deeper, and its report says how many it placed higher.
TEST_F(TextImport, ABranchDeeperThanTheExchangedDepthIsWrittenAndReadBackAtThatDepth) {
  constexpr int kItems = kMaxExchangedDepth + 10;
  const std::int32_t top = Topic(1, "Deep");
  std::int32_t parent = top;
  for (int i = 0; i < kItems; ++i) parent = QAItem("q" + std::to_string(i), "a" + std::to_string(i), parent);
  const auto deepest = [&] {
    int most = 0;
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
      int depth = 1;
      for (std::int32_t a = n; a != 1 && depth <= db.ElementCount(); a = Node(a).Parent) ++depth;
      most = std::max(most, depth);
    }
    return most;
  };
  ASSERT_EQ(deepest(), kItems + 2);
  TQueue branch;
  ASSERT_TRUE(db.CollectDescendants(top, branch));
  const std::string xml = dir.File("deep.xml"), text = dir.File("deep.txt");
  sink.Clear();
  ASSERT_TRUE(WriteXMLExport(branch, xml));
  // The XML file's top is the root: the items lie at levels 3 and below. The export's report says so.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  const std::string report = Read(JoinPath(db.ReportsFolder(), "XML Export Report.txt"));
  EXPECT_NE(report.find(DeepElementsNote(kItems + 2 - kMaxExchangedDepth)), std::string::npos) << report;
  sink.Clear();
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(top, text));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  for (const bool isXml : {true, false}) {
    SCOPED_TRACE(isXml ? "XML" : "element text");
    OpenOther(isXml ? "XDeep" : "TDeep");
    if (isXml) ReadXMLLearningMaterial(xml, false);
    else ImportCollectionText(imElementText, text);
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
    std::set<std::string> questions;
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n)
      if (db.IsItem(n)) questions.insert(QA(n).first);
    EXPECT_EQ(questions.size(), std::size_t(kItems));
    // The file's top goes under this collection's root.
    EXPECT_EQ(deepest(), kMaxExchangedDepth + 1);
    ExpectTreeConsistent();
    if (!isXml) {
      const std::string told = Read(JoinPath(db.ReportsFolder(), "Importing text.txt"));
      EXPECT_NE(told.find(DeepElementsNote(kItems + 1 - kMaxExchangedDepth)), std::string::npos) << told;
    }
  }
}

// The text exports of a set (HTML, questions and answers, texts) and the element text exports of
// branches, lists and subsets, on a real collection.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/interrupted_runs.h"
#include "collection/element_file_scope.h"
#include "collection/priority_queue.h"
#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "exchange/element_text_export.h"
#include "exchange/exchange_fixture.h"
#include "exchange/qa_import.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/progress_box.h"
#include "support/write_trap.h"
#include "foundation/queue.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"
#include "support/read_calls.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"

namespace {

class TextExport : public ExchangeTest {
protected:
  std::string RunExport(int code, const std::vector<std::int32_t>& elements) {
    const std::string out = dir.File("export" + std::to_string(++runs) + ".txt");
    saveAnswers = {out};
    if (!db.StartTextExport(code)) return "<cancelled>";
    for (std::int32_t e : elements) db.ExportElementText(e);
    db.FinishTextExport();
    return Read(out);
  }
  int runs = 0;
};

TEST_F(TextExport, QuestionsAndAnswersFollowTheChosenOptions) {
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  const std::int32_t b = QAItem("Two lines?", "one\r\ntwo");
  const std::int32_t empty = Add(1, ElementType::Topic);  // no components: writes nothing
  db.SetElementTitle(a, "France");
  struct Case {
    std::string letters, expected;
  } cases[] = {
      {"hfti", "Q: Capital of France?\r\nA: Paris\r\nQ: Two lines?\r\nA: one\x02two\r\n"},
      {"hfTI", "\r\nT: France\r\nE: " + std::to_string(a) +
                   "\r\nQ: Capital of France?\r\nA: Paris\r\n\r\nT: #3 (Org)\r\nE: " + std::to_string(b) +
                   "\r\nQ: Two lines?\r\nA: one\x02two\r\n"},
  };
  for (const Case& c : cases) {
    sink.AnswerChecks(c.letters);
    EXPECT_EQ(RunExport(SubsetOp::ExportQA, {a, empty, b}), c.expected) << c.letters;
  }
  // The proposed name follows the kind and the HTML option; the file was opened afterwards.
  EXPECT_NE(proposedSave.back().find("Org (Q&A).txt"), std::string::npos) << proposedSave.back();
  EXPECT_EQ(systemUi.opened.size(), 2u);

  sink.AnswerChecks("");  // cancelled: no file chosen, nothing written
  proposedSave.clear();
  EXPECT_EQ(RunExport(SubsetOp::ExportQA, {a}), "<cancelled>");
  EXPECT_TRUE(proposedSave.empty());
}

// Answers cut from documentation pages (a term and its definition, list items, table rows), as a cloze
// turns its fragment into the text of a plain answer: each answer is one line of the file, its line
// breaks written as character 2, and the import reads each item back as it was.
TEST_F(TextExport, QuestionsAndAnswersOfPageStructuresAreLinesOfPlainText) {
  const struct {
    const char* html;
    std::vector<std::string> lines;
  } pages[] = {
      {"<dl class=\"simple\"><dt><code class=\"docutils literal\">default-version</code></dt>"
       "<dd><p>The name of the default Python version.</p></dd></dl>",
       {"default-version", "The name of the default Python version."}},
      {"<ul class=\"simple\"><li><p>Matthias Klose</p></li>\n<li><p>Gregor Hoffleit</p></li>\n"
       "<li><p>Loïc Minier</p></li></ul>",
       {"Matthias Klose", "Gregor Hoffleit", "Loïc Minier"}},
      {"<table><thead><tr><th>target</th><th>notes</th></tr></thead><tbody>"
       "<tr><td>aarch64-apple-darwin</td><td>ARM64 macOS</td></tr>"
       "<tr><td>x86_64-pc-windows-gnu</td><td>64-bit MinGW</td></tr></tbody></table>",
       // Only line breaks and paragraphs break lines: the cells of a table run together.
       {"targetnotesaarch64-apple-darwinARM64 macOSx86_64-pc-windows-gnu64-bit MinGW"}},
  };
  std::vector<std::int32_t> items;
  std::string expected;
  for (const auto& page : pages) {
    std::string answer;
    HTMLToAnsiText(page.html, answer);
    items.push_back(QAItem("[...]", answer));
    expected += "Q: [...]\r\n";
    std::string joined;
    for (const std::string& line : page.lines) joined += (joined.empty() ? "" : "\x02") + line;
    expected += "A: " + joined + "\r\n";
  }
  sink.AnswerChecks("hfti");
  const std::string file = RunExport(SubsetOp::ExportQA, items);
  EXPECT_EQ(file, expected);

  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(ReadQAFile(dir.File("export" + std::to_string(runs) + ".txt"), true, lines, error)) << error;
  const std::vector<TItemTexts> read = ParseQAText(lines);
  ASSERT_EQ(read.size(), std::size(pages));
  for (std::size_t i = 0; i < read.size(); ++i) {
    std::string joined;
    for (const std::string& line : pages[i].lines) joined += (joined.empty() ? "" : "\r\n") + line;
    EXPECT_EQ(read[i].Answers[0], joined) << i;
  }
}

TEST_F(TextExport, HTMLDocumentAndAllTexts) {
  const std::int32_t a = QAItem("A <b>bold</b> question", "answer");
  const std::string html = RunExport(SubsetOp::ExportHTML, {a});
  EXPECT_EQ(html.rfind("<hr><h2>", 0), 0u) << html;
  EXPECT_NE(html.find("A <b>bold</b> question"), std::string::npos) << html;
  EXPECT_NE(proposedSave.back().find("Org.htm"), std::string::npos);

  sink.AnswerChecks("hfti");
  const std::string texts = RunExport(SubsetOp::ExportTexts, {a});
  EXPECT_NE(texts.find("A bold question"), std::string::npos) << texts;
  EXPECT_NE(texts.find("answer"), std::string::npos) << texts;
}

TEST_F(TextExport, TheExportFilterReplacesAndCounts) {
  const std::string flt = dir.File("f.flt");
  Write(flt, "[REPLACE]\r\nParis Lutetia\r\n");
  db.ReplaceFilterPath = flt;
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  sink.AnswerChecks("hFti");
  sink.Answer(mrYes);  // use the default filter
  EXPECT_EQ(RunExport(SubsetOp::ExportQA, {a}), "Q: Capital of France?\r\nA: Lutetia\r\n");
  EXPECT_NE(sink.Last().find("Strings replaced: 1"), std::string::npos) << sink.Last();
  ReplaceFilter() = TReplaceFilter();
}

// The texts pass the export's filter once, though a rule's result holds its own pattern; a later export
// without the filter writes them as they are, though the filter was loaded before.
TEST_F(TextExport, TheExportFilterChangesEachTextOnceAndOnlyWhenChosen) {
  const std::string flt = dir.File("g.flt");
  Write(flt, "[REPLACE]\r\nParis ParisX\r\n");
  db.ReplaceFilterPath = flt;
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  db.SetElementTitle(a, "Paris");
  sink.AnswerChecks("hFTi");
  sink.Answer(mrYes);  // use the default filter
  EXPECT_EQ(RunExport(SubsetOp::ExportQA, {a}), "\r\nT: ParisX\r\nQ: Capital of France?\r\nA: ParisX\r\n");
  EXPECT_NE(sink.Last().find("Strings replaced: 2"), std::string::npos) << sink.Last();
  sink.AnswerChecks("hfti");
  const std::string plain = RunExport(SubsetOp::ExportTexts, {a});
  EXPECT_NE(plain.find("Paris"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("ParisX"), std::string::npos) << "no filter chosen: the texts as stored\n" << plain;
  ReplaceFilter() = TReplaceFilter();
}

// The export filters each element's text lines whole: a begin marker without its end marker cuts
// nothing there (only a title is cut to its end).
TEST_F(TextExport, TheExportFilterCutsTextLinesOnlyBetweenBothMarkers) {
  const std::string flt = dir.File("d.flt");
  Write(flt, "[DELIMITERS]\r\n[[ ]]\r\n");
  db.ReplaceFilterPath = flt;
  const std::int32_t a = QAItem("Capital [[of]] France?", "Paris [[ open");
  db.SetElementTitle(a, "Paris [[ open");
  sink.AnswerChecks("hFTi");
  sink.Answer(mrYes);  // use the default filter
  EXPECT_EQ(RunExport(SubsetOp::ExportQA, {a}), "\r\nT: Paris\r\nQ: Capital  France?\r\nA: Paris [[ open\r\n");
  EXPECT_NE(sink.Last().find("Strings replaced: 2"), std::string::npos) << sink.Last();
  ReplaceFilter() = TReplaceFilter();
}

TEST_F(TextExport, ListsCarryTheirAncestorsOnceAndRestoreTheOptions) {
  const std::int32_t parent = Topic(1, "Geography");
  const std::int32_t child = QAItem("Capital of Spain?", "Madrid", parent);
  TQueue list;
  list.Add(child, true);
  list.Add(parent, true);
  list.Add(child, true);
  ElementExportOptions() = TElementExportOptions{0, false, false, false};
  const std::string out = dir.File("list.txt");
  ASSERT_TRUE(ExportElementsAsText(list, out));
  const std::string text = Read(out);
  std::vector<std::size_t> at;
  for (std::int32_t n : {1, parent, child}) {
    const std::string begin = "Begin Element #" + std::to_string(n) + "\r\n";
    at.push_back(text.find(begin));
    EXPECT_NE(at.back(), std::string::npos) << n;
    EXPECT_EQ(text.find(begin, at.back() + 1), std::string::npos) << n << " written twice";
  }
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_NE(text.find("  Begin Component #1"), std::string::npos) << "components written, indented";
  EXPECT_FALSE(ElementExportOptions().Components) << "options restored";
}

TEST_F(TextExport, BranchExportWalksTheTreeAndSkipsDeleted) {
  const std::int32_t t = Topic(1, "Branch");
  const std::int32_t a = QAItem("one?", "1", t);
  const std::int32_t b = QAItem("two?", "2", t);
  const std::int32_t outside = QAItem("three?", "3", 1);
  // Deleted as the element window deletes it: out of the tree, the queues and its status.
  ASSERT_TRUE(db.DeleteElementNode(a));
  ASSERT_TRUE(db.IsDeleted(a));
  ASSERT_FALSE(db.PendingQueue->Contains(a));
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  const std::string out = dir.File("branch.txt");
  ASSERT_TRUE(ExportBranchAsText(t, out));
  const std::string text = Read(out);
  EXPECT_NE(text.find("Begin Element #" + std::to_string(t) + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Begin Element #" + std::to_string(b) + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Begin Element #" + std::to_string(a) + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Begin Element #" + std::to_string(outside) + "\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << "each block ends with an empty line";
}

// An export only reads: the collection's files are byte for byte as they were. (The font and reference
// registries make their record files on their first opening; the reference registry brings the element
// records up to it then.)
TEST_F(TextExport, ABranchExportLeavesTheCollectionsFilesAsTheyWere) {
  const std::int32_t t = Topic(1, "Branch");
  QAItem("one?", "1", t);
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  {
    TRegistryFilesScope references(db.ReferenceRegistry.get());
    TRegistryFilesScope fonts(db.FontRegistry.get());
  }
  const auto before = Snapshot();
  ASSERT_TRUE(ExportBranchAsText(t, dir.File("branch.txt")));
  const auto after = Snapshot();
  for (const auto& [file, bytes] : after) {
    const auto it = before.find(file);
    EXPECT_TRUE(it != before.end() && it->second == bytes) << file;
  }
  EXPECT_EQ(after.size(), before.size());
}

// The tree of many items: the collection is read in bulk, not a read per element and field, and the
// file is written in large blocks, not once per element.
TEST_F(TextExport, ATreeOfManyItemsIsReadInBulkAndWrittenInLargeBlocks) {
  constexpr int kItems = 300;
  const std::int32_t t = Topic(1, "Branch");
  for (int i = 0; i < kItems; ++i) QAItem("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i), t);
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  // In a folder of its own: the file is written under a scratch name beside its own first.
  std::filesystem::create_directories(dir.File("many"));
  const std::string out = dir.File("many/many.txt");
  const long readsBefore = ReadCalls();
  WriteTrap().Arm(0, 0, dir.File("many"));
  const bool exported = ExportBranchAsText(1, out);
  const long writes = WriteTrap().count;
  WriteTrap().Disarm();
  const long reads = ReadCalls() - readsBefore;
  ASSERT_TRUE(exported);
  const std::string text = Read(out);
  int elements = 0;
  for (std::size_t at = text.find("Begin Element #"); at != std::string::npos; at = text.find("Begin Element #", at + 1))
    ++elements;
  EXPECT_GE(elements, kItems + 2);  // the root, the topic (and any folder made for its items)
  EXPECT_LE(writes, 2) << "file of " << text.size() << " bytes";
  EXPECT_LT(reads, kItems) << "read system calls";
}

// The root stands in the priority queue like every other element: a new collection's whole tree
// exports with its priorities and no message.
TEST_F(TextExport, TheWholeTreeOfANewCollectionExportsWithoutAMessage) {
  QAItem("one?", "1");
  QAItem("two?", "2");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  const std::string out = dir.File("all.txt");
  sink.Clear();
  ASSERT_TRUE(ExportBranchAsText(1, out));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Read(out).rfind("Begin Element #1\r\n", 0), 0u);
  EXPECT_GT(PriorityPosition(1), 0);
}

// A registry nothing was stored in keeps no files after the closing; open read-only, nothing may make them,
// and the export reads it as empty without a word.
TEST_F(TextExport, AReadOnlyCollectionWithoutEmptyRegistryFilesExportsWithoutAMessage) {
  for (int i = 0; i < 3; ++i) QAItem("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i));
  std::string kno = db.BasePath + ".Kno";
  const std::string base = db.BasePath;
  db.CloseCollection();
  ASSERT_FALSE(std::filesystem::exists(base + "/registry/image.mem")) << "the closing keeps empty registries";
  ::chmod(kno.c_str(), 0444);
  sink.Clear();
  db.OpenCollection(kno, false);
  ::chmod(kno.c_str(), 0644);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(CurrentAccessLevel(), alReadOnly);
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  const std::string out = dir.File("readonly.txt");
  EXPECT_TRUE(ExportBranchAsText(1, out));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_NE(Read(out).find("Answer 2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(base + "/registry/image.mem"));
}

TEST_F(TextExport, LearningBackupOfTheWholeCollectionCopiesTheProfile) {
  QAItem("one?", "1");
  const std::string out = JoinPath(ProgramFolder(), "backup/Org.txt");
  saveAnswers = {out};
  sink.AnswerChoice(1);  // all material
  ExportLearningProcess(1);
  const std::string text = Read(out);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
  EXPECT_EQ(text.rfind("Learning process backup for: " + db.BasePath + "\r\nCreated on: ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n\r\nFirstDay="), std::string::npos);
  EXPECT_NE(text.find("UserProfileFile=" + JoinPath(ProgramFolder(), "backup/Org.LR1") + "\r\n\r\nBegin Element #1"),
            std::string::npos);
  EXPECT_EQ(text.find("Begin Component"), std::string::npos) << "a backup carries no components";
  EXPECT_EQ(std::filesystem::file_size(JoinPath(ProgramFolder(), "backup/Org.LR1")), std::uintmax_t(kUserProfileSize));
  EXPECT_EQ(Read(JoinPath(ProgramFolder(), "backup/Org.LR1")), Read(db.CollectionFile("\\info\\kr8opt.dat")));
}

}  // namespace

namespace {

TEST_F(TextExport, AnOperationOverASetExportsEveryLiveElementAndCountsThem) {
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  const std::int32_t gone = QAItem("Capital of Spain?", "Madrid");
  const std::int32_t b = QAItem("Capital of Peru?", "Lima");
  db.WriteStatus(gone, ElementStatus::Deleted);
  const std::string out = dir.File("set.txt");
  saveAnswers = {out};
  sink.AnswerChecks("hfti");
  TQueue set;
  for (std::int32_t e : {a, gone, b}) set.Add(e, false);
  db.ExecuteSubsetOperation(set, SubsetOp::ExportQA);
  EXPECT_EQ(Read(out), "Q: Capital of France?\r\nA: Paris\r\nQ: Capital of Peru?\r\nA: Lima\r\n");
  EXPECT_EQ(sink.Last(), "2 element(s) exported");
  EXPECT_EQ(systemUi.opened.size(), 1u) << "the file is opened once it is complete";

  // Cancelled options: no file, no run.
  sink.Clear();
  sink.AnswerChecks("");
  saveAnswers = {dir.File("never.txt")};
  db.ExecuteSubsetOperation(set, SubsetOp::ExportTexts);
  EXPECT_FALSE(std::filesystem::exists(dir.File("never.txt")));
  EXPECT_EQ(systemUi.opened.size(), 1u);

  // Every live element of the set counts, also a topic with no question and answer that wrote nothing.
  const std::int32_t topic = Topic(1, "Geography");
  saveAnswers = {dir.File("set2.txt")};
  sink.AnswerChecks("hfti");
  set.Add(topic, false);
  db.ExecuteSubsetOperation(set, SubsetOp::ExportQA);
  EXPECT_EQ(Read(dir.File("set2.txt")), "Q: Capital of France?\r\nA: Paris\r\nQ: Capital of Peru?\r\nA: Lima\r\n");
  EXPECT_EQ(sink.Last(), "3 element(s) exported");
}

}  // namespace

namespace {

// The lines of each element block of an element text: its number, "Parent=", "ParentTitle=" and "Title=".
struct TBlockLines {
  std::int32_t parent = 0;
  std::string parentTitle, title;
};
std::map<std::int32_t, TBlockLines> BlockLines(const std::string& text) {
  std::map<std::int32_t, TBlockLines> blocks;
  std::istringstream in(text);
  std::string line;
  TBlockLines* block = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto value = [&](const std::string& key) { return line.substr(line.find(key) + key.size()); };
    if (line.rfind("Begin Element #", 0) == 0) block = &blocks[std::stoi(value("#"))];
    else if (!block) continue;
    else if (line.rfind("  Parent=", 0) == 0) block->parent = std::stoi(value("="));
    else if (line.rfind("  ParentTitle=", 0) == 0) block->parentTitle = value("=");
    else if (line.rfind("    Title=", 0) == 0) block->title = value("=");
  }
  return blocks;
}

// A block names its parent's title: the one its parent's block wrote when that came before it (coming
// back up from a deep branch, in a list, in a second run after a renaming), else the collection's.
TEST_F(TextExport, EachBlockNamesItsParentsTitleAsTheParentsBlockWroteIt) {
  db.SetElementTitle(1, "Root");
  const std::int32_t a = Topic(1, "Alpha\r\nsecond line");
  const std::int32_t a1 = Topic(a, "A one");
  const std::int32_t a1a = QAItem("a1a?", "x", a1);
  const std::int32_t a1b = QAItem("a1b?", "x", a1);
  const std::int32_t a2 = QAItem("a2?", "x", a);
  const std::int32_t b = Topic(1, "Beta");
  const std::int32_t b1 = QAItem("b1?", "x", b);
  db.SetElementTitle(a2, "A two");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  const auto check = [&](const std::string& file, std::size_t count, const char* title) {
    const std::map<std::int32_t, TBlockLines> blocks = BlockLines(Read(file));
    EXPECT_EQ(blocks.size(), count) << title;
    for (const auto& [n, block] : blocks) {
      EXPECT_EQ(block.parent, db.Parent(n)) << title << " #" << n;
      std::string expected;
      if (block.parent > 0) db.GetTitle(block.parent, false, expected);
      for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n"))
        expected.replace(at, 2, " ");
      EXPECT_EQ(block.parentTitle, expected) << title << " #" << n;
      if (blocks.count(block.parent)) {
        EXPECT_EQ(block.parentTitle, blocks.at(block.parent).title) << title << " #" << n;
      }
    }
  };
  ASSERT_TRUE(ExportBranchAsText(1, dir.File("branch.txt")));
  check(dir.File("branch.txt"), 8, "branch");

  db.SetElementTitle(a, "Alpha renamed");
  db.SetElementTitle(a1, "A one renamed");
  TQueue list;
  for (std::int32_t e : {b1, a1b, a2, a1a, b}) list.Add(e, false);
  ASSERT_TRUE(ExportElementsAsText(list, dir.File("list.txt")));
  check(dir.File("list.txt"), 8, "list");
  EXPECT_EQ(BlockLines(Read(dir.File("list.txt")))[a1a].parentTitle, "A one renamed");
  ASSERT_TRUE(ExportBranchAsText(a1, dir.File("inner.txt")));
  check(dir.File("inner.txt"), 3, "inner branch");
  EXPECT_EQ(BlockLines(Read(dir.File("inner.txt")))[a1].parentTitle, "Alpha renamed");
}

// The element record's real number is written as the C library's "%.6f" writes it, whole numbers and
// fractions, large and tiny, either sign.
TEST_F(TextExport, AnOrdinalIsWrittenAsTheCLibraryWritesIt) {
  const std::int32_t n = QAItem("q?", "a");
  for (const double ordinal : {0.0, -0.0, 3.0, -3.0, 12.625, 0.0078125, -0.0078125, 2.5e-7, 999999999999999.0, 1e15,
                               -1e15, 1e20, -1.7e38, 123456.0000005, 0.1}) {
    TElementInfo info = Record(n);
    info.Ordinal = ordinal;
    TElementTextLines lines;
    TElementTextWriter out(lines);
    ElementInfoToText(db, n, info, out);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Ordinal=%.6f", ordinal);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(expected)), lines.end()) << expected;
  }
}

// The writer into a file's text indents as the block rule says, for lines of every length, blocks
// deeper than its room of blanks, values made in place and blocks closed that never opened.
TEST(ElementTextWriter, TheFileTextIsIndentedByTheBlockRuleWhateverTheLinesLengthOrDepth) {
  const std::string longValue(700, 'v');
  std::string text = "kept\r\n", expected = text;
  std::size_t indent = 0;
  const auto expect = [&](const std::string& line) {
    if (line.rfind("End", 0) == 0) indent -= std::min<std::size_t>(indent, 2);
    expected += std::string(indent, ' ') + line + "\r\n";
    if (line.rfind("Begin", 0) == 0) indent += 2;
  };
  {
    TElementTextWriter out(text);
    out.Line("End Element #", 0);
    expect("End Element #0");
    for (int level = 1; level <= 40; ++level) {
      out.Line("Begin Level #", level);
      expect("Begin Level #" + std::to_string(level));
      out.Line("Key=", level, ',', std::string_view("view"), ',', -1234567890123LL, ',', true);
      expect("Key=" + std::to_string(level) + ",view,-1234567890123,1");
      out.Line("Long=", longValue.substr(0, std::size_t(level) * 17));
      expect("Long=" + longValue.substr(0, std::size_t(level) * 17));
      out.Start("Made=") += longValue.substr(0, std::size_t(level));
      out.Put();
      expect("Made=" + longValue.substr(0, std::size_t(level)));
      out.Line(std::string("Endless"));
      expect("Endless");
    }
    for (int level = 40; level >= 1; --level) {
      out.Line(std::string("End Level #") + std::to_string(level));
      expect("End Level #" + std::to_string(level));
    }
    out.Line("");
    expect("");
  }
  EXPECT_EQ(text, expected);

  // Straight down into a new text: every blank of a deep line is written, none left from the room.
  std::string deep;
  {
    TElementTextWriter out(deep);
    for (int level = 0; level < 20; ++level) out.Line("Begin Level");
    out.Line("Deep=", 40);
  }
  EXPECT_EQ(deep.substr(deep.size() - 49), std::string(40, ' ') + "Deep=40\r\n");
}

}  // namespace

namespace {

// An export interrupted half-way by a write the disk refuses leaves nothing under the chosen name, or the
// file that was there as it was; one cancelled in its progress box keeps the whole blocks it wrote. No
// scratch file is left beside it.
TEST_F(TextExport, AnInterruptedExportLeavesTheOldFileOrNothingACancelledOneWhatItWrote) {
  const std::int32_t t = Topic(1, "Branch");
  // Texts enough for more than one block of the file.
  for (int i = 0; i < 120; ++i) QAItem("Question " + std::to_string(i) + "?", std::string(12000, 'a' + i % 26), t);
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  const std::string folder = dir.File("out");
  std::filesystem::create_directories(folder);
  const std::string out = folder + "/branch.txt";
  struct TCase {
    const char* name;
    bool existing, cancel;
  };
  for (const TCase& c : {TCase{"refused write", false, false}, TCase{"refused write over a file", true, false},
                         TCase{"cancel", false, true}, TCase{"cancel over a file", true, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (c.existing) Write(out, "the export of last week");
    const auto before = FolderEntries(folder);
    sink.Clear();
    if (c.cancel) {
      TCancelPartway::polls = 0;
      SetProgressViewFactory(&TCancelPartway::Make);
    } else {
      WriteTrap().Arm(0, 2, folder);
    }
    const bool exported = ExportBranchAsText(1, out);
    WriteTrap().Disarm();
    SetProgressViewFactory(nullptr);
    EXPECT_FALSE(exported);
    if (c.cancel) {
      // Cancel is seen at the second look, at the fourth element walked: the root, the topic and the first
      // item are in the file.
      const auto entries = FolderEntries(folder);
      ASSERT_EQ(entries.size(), 1u);
      const std::string& text = entries.at("branch.txt");
      EXPECT_EQ(text.rfind("Begin Element #1\r\n", 0), 0u);
      std::size_t blocks = 0;
      for (std::size_t at = 0; (at = text.find("\r\nEnd Element #", at)) != std::string::npos; ++at) ++blocks;
      EXPECT_EQ(blocks, 3u);
      EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    } else {
      EXPECT_EQ(FolderEntries(folder), before);
    }
    // A refusal is told once; a cancel needs no word.
    EXPECT_EQ(sink.Texts().size(), c.cancel ? 0u : 1u) << ::testing::PrintToString(sink.Texts());
  }
  // Uninterrupted, the export replaces the file.
  ASSERT_TRUE(ExportBranchAsText(1, out));
  EXPECT_EQ(Read(out).rfind("Begin Element #1\r\n", 0), 0u);
}

// A text export over a set that the user cancels partway keeps what it wrote before the cancel: the
// file takes its name, opens and the count of exported elements is told.
TEST_F(TextExport, ACancelledExportOverASetKeepsWhatWasExported) {
  TQueue set;
  for (int i = 0; i < 12; ++i) set.Add(QAItem("Question " + std::to_string(i) + "?", "Answer"), false);
  const std::string folder = dir.File("out");
  std::filesystem::create_directories(folder);
  const std::string out = folder + "/set.txt";
  Write(out, "the export of last week");
  saveAnswers = {out};
  sink.AnswerChecks("hfti");
  sink.Answer(mrYes);  // replace the file of last week
  TCancelPartway::polls = 0;
  SetProgressViewFactory(&TCancelPartway::Make);
  db.ExecuteSubsetOperation(set, SubsetOp::ExportQA);
  SetProgressViewFactory(nullptr);
  // Cancel is seen at the second element: the first two are in the file, the rest not, and nothing is
  // left beside it.
  const std::map<std::string, std::string> expected{
      {"set.txt", "Q: Question 0?\r\nA: Answer\r\nQ: Question 1?\r\nA: Answer\r\n"}};
  EXPECT_EQ(FolderEntries(folder), expected);
  EXPECT_EQ(systemUi.opened.size(), 1u);
  EXPECT_EQ(sink.Last(), "2 element(s) exported");
}

// An export chosen to go to a pipe (with a reader waiting on it) or to a device is refused by its type
// before anything opens it, in one message that says why; the pipe stays a pipe and gets nothing.
TEST_F(TextExport, AnExportToAPipeOrADeviceIsRefusedUnopenedWithOneMessage) {
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  const std::string pipe = dir.File("pipe.txt"), device = dir.File("null.txt");
  ASSERT_TRUE(MakeFifo(pipe));
  std::filesystem::create_symlink("/dev/null", device);
  // A reader on the pipe: an opening for writing would succeed at once.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TOpenWatch opens(pipe);
  ASSERT_TRUE(opens.Watching());
  TQueue list;
  list.Add(a, true);
  for (const std::string& target : {pipe, device}) {
    for (const bool branch : {true, false}) {
      SCOPED_TRACE(target + (branch ? " branch" : " elements"));
      sink.Clear();
      ElementExportOptions() = TElementExportOptions{1, true, true, true};
      EXPECT_FALSE(branch ? ExportBranchAsText(a, target) : ExportElementsAsText(list, target));
      const auto errors = sink.Texts(TMsgDlgKind::Error);
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_NE(errors[0].find("The file cannot be created: not a regular file"), std::string::npos) << errors[0];
    }
  }
  EXPECT_FALSE(opens.Opened()) << "the pipe was opened for writing";
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe got bytes";
  ::close(reader);
  EXPECT_TRUE(IsFifo(pipe));
}

// A full disk is named in the one message of a failed export, not only "cannot be written".
TEST_F(TextExport, AFullDiskIsNamedInTheExportsMessage) {
  const std::int32_t a = QAItem("Capital of France?", "Paris");
  TQueue list;
  list.Add(a, true);
  const std::string target = dir.File("out/full.txt");
  std::filesystem::create_directories(dir.File("out"));
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  sink.Clear();
  ArmWriteFault({ENOSPC, fcEveryCall, dir.File("out"), 1, 0});
  EXPECT_FALSE(ExportElementsAsText(list, target));
  DisarmWriteFault();
  const auto errors = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(errors[0].find(std::strerror(ENOSPC)), std::string::npos) << errors[0];
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

namespace {

// An element shown through its template is exported as shown: a text of the element that no component of
// the template takes is added after the template's, unless the element or the template says to skip the
// element's extras.
TEST_F(TextExport, AnElementsExtraTextIsExportedUnlessItsTemplateOrItSkipsExtras) {
  const struct {
    const char* name;
    std::uint8_t templateFlags, elementFlags;
    bool extraExported;
  } cases[] = {{"no switch", 0, 0, true},
               {"the template skips extras", tfSkipSourceExtras, 0, false},
               {"the element skips extras", 0, tfSkipSourceExtras, false}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TComponentData layout(&db);
    layout.ResetParameters(true);
    ASSERT_TRUE(layout.AddComponent(1, ctText));
    ASSERT_TRUE(layout.AddComponent(2, ctText));
    layout.Parameters.TemplateFlags = c.templateFlags;
    const std::int32_t templ = db.TemplateRegistry->AddTemplate("Two texts " + std::to_string(++run), 0, false, layout);
    ASSERT_GT(templ, 0);
    const std::int32_t n = Add(1, ElementType::Topic);
    {
      TComponentData own(&db);
      own.ElementNo = n;
      own.ResetParameters(true);
      own.Parameters.TemplateFlags = c.elementFlags;
      const char* texts[] = {"Quokka first", "Quokka second", "Quokka extra"};
      for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(own.AddComponent(i, ctText));
        own.SetComponentText(i, texts[i - 1]);
      }
      ASSERT_TRUE(own.Save(n));
    }
    db.SetElementTemplate(n, templ);
    const std::string out = dir.File("extras" + std::to_string(run) + ".txt");
    saveAnswers = {out};
    sink.AnswerChecks("hfti");
    TQueue set;
    set.Add(n, false);
    db.ExecuteSubsetOperation(set, SubsetOp::ExportTexts);
    const std::string text = Read(out);
    EXPECT_NE(text.find("Quokka second"), std::string::npos) << text;
    EXPECT_EQ(text.find("Quokka extra") != std::string::npos, c.extraExported) << text;
  }
}

}  // namespace

// XML learning material on real collections: the written document, a round trip into another
// collection, refused files, and the learning import's rules.
#include <gtest/gtest.h>

#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "exchange/qa_import.h"
#include "exchange/file_choosers.h"
#include "exchange/ui/file_browser.h"
#include "exchange/ui/import_txt_dlg.h"
#include "exchange/xml_exchange.h"
#include "foundation/formats.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/contents_model.h"
#include "foundation/help.h"
#include "foundation/pictures.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/ui/help_key.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/xml_document.h"
#include "registries/media_members.h"
#include "support/fifo_watch.h"
#include "support/interrupted_runs.h"
#include "support/open_watch.h"
#include "support/read_calls.h"
#include "support/source_folder.h"

#include "registries/replace_filter.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <QPushButton>

namespace {

class XMLExchange : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    XMLExportOptions() = TXMLExportOptions();
  }
  std::string Export(const std::vector<std::int32_t>& elements) {
    TQueue list;
    for (std::int32_t e : elements) list.Add(e, true);
    const std::string file = dir.File("out" + std::to_string(++runs) + ".xml");
    EXPECT_TRUE(WriteXMLExport(list, file)) << sink.Last();
    return file;
  }
  // What the last import logged in its report.
  std::string Report() { return Read(JoinPath(db.ReportsFolder(), "XML Import.txt")); }
  int runs = 0;
  // Imports the file into a new collection "Beta" in place of the open one.
  void ImportIntoNewCollection(const std::string& file) {
    OpenNewCollection();
    if (HasFatalFailure()) return;
    ReadXMLLearningMaterial(file, false);
  }
};

TEST_F(XMLExchange, OneItemThreeLevelsDeepWritesItsPath) {
  db.SetElementTitle(1, "Root");
  const std::int32_t a = Topic(1, "Science");
  const std::int32_t b = Topic(a, "Physics");
  const std::int32_t item = QAItem("Unit of force?", "newton", b);
  Memorize(item, 5, 2, 3000, 1);
  const std::string text = Read(Export({item}));
  const std::string last = FormatDateTime("dd.mm.yyyy", db.DayNumberToDate(db.Today() - 1));
  const std::string expected =
      "<KorvantisCollection><Count>4</Count>"
      "<KorvantisElement><ID>1</ID><Title>Root</Title><Type>Topic</Type>"
      "<KorvantisElement><ID>" + std::to_string(a) + "</ID><Title>Science</Title><Type>Topic</Type>"
      "<KorvantisElement><ID>" + std::to_string(b) + "</ID><Title>Physics</Title><Type>Topic</Type>"
      "<KorvantisElement><ID>" + std::to_string(item) + "</ID><Type>Item</Type>"
      "<Content><Question>Unit of force?</Question><Answer>newton</Answer></Content>"
      "<LearningData><Interval>5</Interval><Repetitions>2</Repetitions><Lapses>0</Lapses>"
      "<LastRepetition>" + last + "</LastRepetition><AFactor>3.000</AFactor><UFactor>2.000</UFactor></LearningData>"
      "</KorvantisElement></KorvantisElement></KorvantisElement></KorvantisElement></KorvantisCollection>";
  EXPECT_EQ(text, expected);
  // The parent exported after its child reuses its node and adds its second Type.
  const std::string both = Read(Export({item, 1}));
  EXPECT_NE(both.find("<ID>1</ID><Title>Root</Title><Type>Topic</Type>"), std::string::npos) << both;
  EXPECT_NE(both.find("<Count>4</Count>"), std::string::npos);
}

// With the filter chosen, question and answer pass the loaded filter once, as they are read.
TEST_F(XMLExchange, TheFilterChangesEachExportedTextOnce) {
  const std::string flt = dir.File("g.flt");
  Write(flt, "[REPLACE]\r\nParis ParisX\r\n");
  const std::int32_t item = QAItem("Where is Paris?", "Paris");
  ASSERT_TRUE(LoadReplaceFilter(flt)) << sink.Last();
  XMLExportOptions().Filter = true;
  const std::string text = Read(Export({item}));
  EXPECT_NE(text.find("<Question>Where is ParisX?</Question><Answer>ParisX</Answer>"), std::string::npos) << text;

  // A question kept as a page is filtered as its page.
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(item));
  auto& texts = static_cast<TTextRegistry&>(*db.TextRegistry);
  set.SetTextItem(1, texts.SaveHTMLPage("<p>Where is <b>Paris</b>?</p>", "Where is Paris?", 0), false);
  set.SetModified(true);
  ASSERT_TRUE(set.Save(item));
  const std::string page = Read(Export({item}));
  EXPECT_NE(page.find("&lt;b&gt;ParisX&lt;/b&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("&lt;b&gt;Paris&lt;/b&gt;"), std::string::npos) << page;
  ReplaceFilter() = TReplaceFilter();
}

// A scored case tells its verdict either way: an older, shorter repetition in the document is rejected.
TEST_F(XMLExchange, AScoredRepetitionCaseReportsItsVerdict) {
  const std::int32_t item = QAItem("Q?", "A");
  clock.now += 100;
  TElementInfo a = Record(item), b = a;
  a.LastRepetition = std::int16_t(db.Today() - 10);
  b.LastRepetition = std::int16_t(db.Today() - 40);
  a.Interval = 20;
  b.Interval = 100;
  a.Repetitions = b.Repetitions = 5;
  a.Lapses = b.Lapses = 0;
  sink.Clear();
  EXPECT_FALSE(RecommendRepetitionUpdate(item, a, b));
  EXPECT_EQ(sink.Last(), "SPECIAL REPETITION CASE CONSIDERED\r\n   Recency=25%\r\n   Interval Boost=43.6%\r\n   "
                         "Repetition Sequence=11.7%\r\n   Advice=24.32%\r\n   UPDATE REJECTED");
}

// The export command saves what the element window holds of the shown element before it writes the file.
TEST_F(XMLExchange, TheExportCommandSavesTheShownElementFirst) {
  const std::int32_t item = QAItem("Old question?", "answer");
  struct TSavingWindow : IImportNeighbours {
    TDatabase* db = nullptr;
    std::int32_t shown = 0;
    void SaveShownElement() override { db->SetQuestionAnswerTexts(shown, "Edited question?", "answer"); }
  } window;
  window.db = &db;
  window.shown = item;
  SetImportNeighbours(&window);
  struct TReset {
    ~TReset() { SetImportNeighbours(nullptr); }
  } reset;
  const std::string file = dir.File("shown.xml");
  saveAnswers = {file};
  TQueue list;
  list.Add(item, true);
  ExportToXML(list);
  EXPECT_NE(Read(file).find("<Question>Edited question?</Question>"), std::string::npos) << Read(file);
}

// A memorized item keeps its learning data; an item never learned comes back dismissed: its learning data
// are written whole, its last repetition the day it holds (day 0 when never repeated), and bring no word
// about old repetitions; texts come back as they were, markup and "&" included.
TEST_F(XMLExchange, MaterialImportBuildsTheSameItemsInAnotherCollection) {
  const std::int32_t t = Topic(1, "Capitals");
  const std::int32_t a = QAItem("Capital of France?", "Paris & <Île-de-France>", t);
  const std::int32_t b = QAItem("Capital of Spain?", "Madrid", t);
  const std::int32_t c = QAItem("salt & pepper", "spices", t);
  db.SetQuestionAnswerTexts(c, "<font face=\"Arial\">salt &amp; pepper</font>", "spices");
  Memorize(a, 9, 3, 3000, 2);
  const std::string file = Export({a, b, c});
  const std::string xml = Read(file);
  const auto learning = [&](const std::string& answer, std::int32_t day) {
    return xml.find("<Repetitions>0</Repetitions><Lapses>0</Lapses><LastRepetition>" +
                        FormatDateTime("dd.mm.yyyy", db.DayNumberToDate(day)),
                    xml.find("<Answer>" + answer + "</Answer>"));
  };
  // Never repeated: the date of day 0, the day before the collection began.
  ASSERT_EQ(Record(b).LastRepetition, 0);
  EXPECT_NE(learning("Madrid", 0), std::string::npos) << xml;
  EXPECT_NE(learning("spices", 0), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LastRepetition>", xml.find("<ID>" + std::to_string(a) + "</ID>")), std::string::npos) << xml;
  ImportIntoNewCollection(file);
  if (HasFatalFailure()) return;
  EXPECT_EQ(XMLImportCounts().Added, 5);
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<ElementStatus> statuses;
  for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
    statuses.push_back(Record(n).Status);
    if (db.IsItem(n)) {
      texts.push_back(QA(n));
      EXPECT_EQ(db.PendingQueue->Contains(n), Record(n).Status == ElementStatus::Pending) << n;
    }
  }
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{
                       {"Capital of France?", "Paris & <Île-de-France>"},
                       {"Capital of Spain?", "Madrid"},
                       {"<font face=\"Arial\">salt &amp; pepper</font>", "spices"}}));
  // The new root, the source's root and its folder, then the three items.
  EXPECT_EQ(statuses, (std::vector<ElementStatus>{ElementStatus::Dismissed, ElementStatus::Dismissed,
                                                  ElementStatus::Dismissed, ElementStatus::Memorized,
                                                  ElementStatus::Dismissed, ElementStatus::Dismissed}));
  ExpectTreeConsistent();
}

// The learning data a new element gets are told with their values, not as a change from the new element's
// empty record.
TEST_F(XMLExchange, AMemorizedItemAddedIsToldWithItsLearningData) {
  const std::int32_t item = QAItem("Capital of Peru?", "Lima");
  Memorize(item, 9, 3, 3000, 2);
  const std::string file = Export({item});
  ImportIntoNewCollection(file);
  if (HasFatalFailure()) return;
  const std::string report = Report();
  const std::size_t at = report.find("Adding: ");
  ASSERT_NE(at, std::string::npos) << report;
  const std::size_t end = report.find("AF: ", at);
  ASSERT_NE(end, std::string::npos) << report;
  const std::string told = report.substr(at, report.find('\r', end) - at);
  EXPECT_NE(told.find("\r\n   Reps: 3\r\n   Lapses: 0\r\n   Interval: 9\r\n   Last rep: "), std::string::npos)
      << told;
  EXPECT_EQ(told.find("->"), std::string::npos) << told;
}

// Nothing of a material import is matched against the elements already there: the same file imported
// twice adds its nodes twice.
TEST_F(XMLExchange, AMaterialImportOfTheSameFileTwiceAddsItsNodesTwice) {
  const std::int32_t t = Topic(1, "Capitals");
  const std::string file = Export({QAItem("Capital of Chile?", "Santiago", t), QAItem("Capital of Peru?", "Lima", t)});
  ImportIntoNewCollection(file);
  if (HasFatalFailure()) return;
  const std::int32_t once = db.ElementCount();
  EXPECT_EQ(XMLImportCounts().Added, 4);
  ReadXMLLearningMaterial(file, false);
  EXPECT_EQ(XMLImportCounts().Added, 4);
  EXPECT_EQ(db.ElementCount(), once + 4);
  EXPECT_EQ(sink.Last().find("earlier run"), std::string::npos) << sink.Last();
}

// An export given up in its progress box saves the document built so far, counted; the caller goes no
// further with it.
TEST_F(XMLExchange, ACancelledExportSavesTheDocumentBuiltSoFar) {
  TQueue list;
  for (int i = 0; i < 12; ++i) list.Add(QAItem("Question " + std::to_string(i) + "?", "Answer"), true);
  const std::string file = dir.File("cancelled.xml");
  TCancelPartway::polls = 0;
  SetProgressViewFactory(&TCancelPartway::Make);
  const bool written = WriteXMLExport(list, file);
  SetProgressViewFactory(nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
  // Cancel is seen at the second look, at the tenth position: the root and the nine items before it.
  const std::string xml = Read(file);
  EXPECT_EQ(xml.rfind("<KorvantisCollection><Count>10</Count>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<Question>Question 8?</Question>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<Question>Question 9?</Question>"), std::string::npos) << xml;
}

// The export command opens what it saved, also the part a cancelled export wrote; a file it could not
// save is not opened, its report is.
TEST_F(XMLExchange, TheExportCommandOpensTheFileItSaved) {
  TQueue list;
  for (int i = 0; i < 12; ++i) list.Add(QAItem("Question " + std::to_string(i) + "?", "Answer"), true);
  const std::string file = dir.File("cancelled.xml");
  saveAnswers = {file};
  systemUi.opened.clear();
  TCancelPartway::polls = 0;
  SetProgressViewFactory(&TCancelPartway::Make);
  ExportToXML(list);
  SetProgressViewFactory(nullptr);
  EXPECT_NE(Read(file).find("<Question>Question 8?</Question>"), std::string::npos) << Read(file);
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{file});

  // A folder in the file's place: the document cannot be saved and is not opened; the report that
  // tells the failure is.
  const std::string blocked = dir.File("blocked.xml");
  std::filesystem::create_directories(blocked + "/inside");
  saveAnswers = {blocked};
  sink.Answer(mrYes);
  systemUi.opened.clear();
  ExportToXML(list);
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{JoinPath(db.ReportsFolder(), "XML Export Report.txt")});
}

// An export that a full disk stops tells it once, through its report: the failure is counted there, so
// the report does not end "NO ERRORS" and is opened; no box comes on top of it.
TEST_F(XMLExchange, AnExportOnAFullDiskIsToldOnceInItsOpenedReport) {
  TQueue list;
  for (int i = 0; i < 8; ++i) list.Add(QAItem("Question " + std::to_string(i) + "?", std::string(500, 'a')), true);
  const std::string folder = dir.File("full");
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/out.xml";
  struct TDisarmXmlFault {
    ~TDisarmXmlFault() { DisarmWriteFault(); }
  } disarm;
  sink.Clear();
  systemUi.opened.clear();
  TWriteFault fault;
  fault.pathPart = folder;
  fault.spaceLeft = 0;
  ArmWriteFault(fault);
  bool saved = true;
  EXPECT_FALSE(WriteXMLExport(list, file, &saved));
  DisarmWriteFault();
  EXPECT_FALSE(saved);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  const std::string reportFile = JoinPath(db.ReportsFolder(), "XML Export Report.txt");
  const std::string report = Read(reportFile);
  EXPECT_NE(report.find("ERROR #1"), std::string::npos) << report;
  EXPECT_NE(report.find("Error exporting XML"), std::string::npos) << report;
  EXPECT_NE(report.find("ONE ERROR (Exporting to " + file + ")"), std::string::npos) << report;
  EXPECT_EQ(report.find("NO ERRORS"), std::string::npos) << report;
  EXPECT_EQ(systemUi.opened.size(), 1u) << ::testing::PrintToString(systemUi.opened);
}

// Material never repeated, taken to a collection months later: it comes in dismissed, and the import says
// nothing of old repetitions that never happened.
TEST_F(XMLExchange, NeverRepeatedMaterialComesMonthsLaterWithoutAWord) {
  const std::int32_t item = QAItem("Capital of Chile?", "Santiago");
  const std::string file = Export({item});
  EXPECT_NE(Read(file).find("<LastRepetition>"), std::string::npos);
  clock.now += 100;
  ImportIntoNewCollection(file);
  if (HasFatalFailure()) return;
  EXPECT_EQ(XMLImportCounts().Added, 2);
  EXPECT_EQ(Report().find("Ignoring"), std::string::npos) << Report();
  EXPECT_EQ(Record(db.ElementCount()).Status, ElementStatus::Dismissed);
  EXPECT_FALSE(db.PendingQueue->Contains(db.ElementCount()));
}

// What the export writes, the import reads back: characters XML does not allow (control characters, a
// NUL, bytes that are not UTF-8) never reach the file.
TEST_F(XMLExchange, TitlesAndTextsWithControlCharactersComeBackFromTheirExport) {
  const struct {
    std::string written, read;
  } titles[] = {
      {std::string("Null\0inside", 11), "Nullinside"},
      {"Control\x03\x01\x1F\x0B\x0C characters", "Control characters"},
      {"Tab\tkept", "Tab\tkept"},
      {"Broken \xFF\xC3 byte", "Broken \xEF\xBF\xBD\xEF\xBF\xBD byte"},
      {"Non-character \xEF\xBF\xBF end", "Non-character \xEF\xBF\xBD end"},
  };
  std::vector<std::int32_t> items;
  for (const auto& t : titles) {
    const std::int32_t topic = Topic(1, t.written);
    items.push_back(QAItem("Question " + t.written, "Answer " + t.written, topic));
  }
  const std::string file = Export(items);
  std::unique_ptr<TXmlElement> root;
  std::string error;
  ASSERT_TRUE(ReadXmlFile(file, root, error)) << error;
  ImportIntoNewCollection(file);
  if (HasFatalFailure()) return;
  EXPECT_EQ(XMLImportCounts().Added, 1 + 2 * int(std::size(titles))) << ::testing::PrintToString(sink.Texts());
  std::vector<std::string> topics, questions, answers, expectedTopics, expectedQuestions, expectedAnswers;
  for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
    if (db.IsItem(n)) {
      questions.push_back(QA(n).first);
      answers.push_back(QA(n).second);
    } else {
      std::string title;
      db.GetDisplayTitle(n, title);
      topics.push_back(title);
    }
  }
  // The source's root comes in first, as a topic of its own.
  ASSERT_FALSE(topics.empty());
  topics.erase(topics.begin());
  for (const auto& t : titles) {
    expectedTopics.push_back(t.read);
    expectedQuestions.push_back("Question " + t.read);
    expectedAnswers.push_back("Answer " + t.read);
  }
  EXPECT_EQ(topics, expectedTopics);
  EXPECT_EQ(questions, expectedQuestions);
  EXPECT_EQ(answers, expectedAnswers);
}

// A material document of a few folders of items, some with learning data, a reference and texts to
// escape, as the export writes it.
std::string MaterialDocument(TDatabase& db) {
  std::string xml = "<KorvantisCollection><Count>100</Count><KorvantisElement><ID>1</ID><Title>Atlas</Title>"
                    "<Type>Topic</Type>";
  std::int32_t id = 1;
  for (int f = 1; f <= 3; ++f) {
    xml += "<KorvantisElement><ID>" + std::to_string(++id) + "</ID><Title>Folder " + std::to_string(f) +
           "</Title><Type>Topic</Type>";
    for (int i = 1; i <= 32; ++i) {
      const std::string k = std::to_string(f) + "." + std::to_string(i);
      xml += "<KorvantisElement><ID>" + std::to_string(++id) + "</ID><Type>" + (i % 8 == 0 ? "Topic" : "Item") +
             "</Type><Content><Question>Question " + k + (i % 5 == 0 ? " &lt;b&gt;x&amp;y&lt;/b&gt;" : "") +
             (i == 7 ? "\n#Korvantis Reference:\n#Author: Ann Lee" : "") + "</Question><Answer>Answer " + k +
             "</Answer></Content>";
      if (i % 3 != 0) {
        const std::string last = FormatDateTime("dd.mm.yyyy", db.DayNumberToDate(db.Today() - (i % 20) - 1));
        xml += "<LearningData><Interval>" + std::to_string(2 + i) + "</Interval><Repetitions>" +
               std::to_string(1 + i % 4) + "</Repetitions><Lapses>" + std::to_string(i % 7 == 0 ? 1 : 0) +
               "</Lapses><LastRepetition>" + last + "</LastRepetition><AFactor>" + (i % 2 ? "2.500" : "3.120") +
               "</AFactor><UFactor>1.800</UFactor></LearningData>";
      }
      xml += "</KorvantisElement>";
    }
    xml += "</KorvantisElement>";
  }
  return xml + "</KorvantisElement></KorvantisCollection>";
}

// Every file of the collection by its path under the test's folder: its size and a 64-bit FNV-1a digest
// of its bytes, one line each.
std::string FileDigests(const std::map<std::string, std::string>& files, const std::string& folder) {
  std::string out;
  for (const auto& [path, bytes] : files) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    out += path.substr(folder.size()) + " " + std::to_string(bytes.size()) + " " + digest + "\n";
  }
  return out;
}

// A material import into a collection whose root is full (its first children go into a new folder) leaves
// the collection's files byte for byte as they always were.
TEST_F(XMLExchange, MaterialImportWritesTheFilesItAlwaysWrote) {
  const std::int32_t saved = ChildrenPerBranchLimit;
  struct TReset {
    std::int32_t limit;
    ~TReset() { ChildrenPerBranchLimit = limit; }
  } reset{saved};
  ChildrenPerBranchLimit = 5;
  clock.now += 100;  // the repetitions lie on days of the collection
  TFixedRandom random;
  random.values = {7, 123456789, 42, 2024};
  SetRandomSource(&random);
  for (int t = 1; t <= 3; ++t) Topic(1, "Old " + std::to_string(t));
  for (int t = 1; t <= 3; ++t) Add(1, ElementType::Topic);
  const std::string file = dir.File("material.xml");
  Write(file, MaterialDocument(db));
  struct TCountingNeighbours : IImportNeighbours {
    void RefreshStatistics() override { ++refreshed; }
    int refreshed = 0;
  } neighbours;
  SetImportNeighbours(&neighbours);
  ReadXMLLearningMaterial(file, false);
  SetImportNeighbours(nullptr);
  EXPECT_EQ(neighbours.refreshed, 5) << "the statistics follow every 20th node";
  EXPECT_EQ(XMLImportCounts().Added, 100);
  int memorized = 0;
  for (std::int32_t n = 1; n <= db.ElementCount(); ++n) memorized += Record(n).Status == ElementStatus::Memorized;
  EXPECT_EQ(memorized, 66);
  EXPECT_EQ(db.PendingQueue->Count(), 0) << "the nodes without learning data come in dismissed";
  ExpectTreeConsistent();
  const std::string got = FileDigests(Snapshot(), dir.str());
  const std::string golden = (SourceFolder() / "tests" / "exchange" / "golden" / "xml_import_files.txt").string();
  if (std::getenv("KORVANTIS_UPDATE_GOLDEN")) Write(golden, got);
  EXPECT_EQ(got, Read(golden));
}

// Many items brought back into the collection they came from: the document and the collection are read
// in large blocks, not a read per element.
TEST_F(XMLExchange, AMaterialImportOfManyItemsReadsInBulk) {
  constexpr int kItems = 300;
  const std::int32_t t = Topic(1, "Branch");
  std::vector<std::int32_t> items;
  for (int i = 0; i < kItems; ++i) {
    items.push_back(QAItem("Question " + std::to_string(i) + "? " + std::string(200, 'q'), "Answer " + std::to_string(i), t));
    if (i % 2 == 0) Memorize(items.back(), 5, 2, 3000, 1);
  }
  const std::string file = Export(items);
  const long before = ReadCalls();
  ReadXMLLearningMaterial(file, false);
  const long reads = ReadCalls() - before;
  EXPECT_GT(XMLImportCounts().Added, kItems);
  EXPECT_LT(reads, 21) << "read system calls";  // the pending queue that takes the new items is read once
}

// A node takes the first of each of its parts wherever it stands among them, only their own text, an
// "Item" from any of its types; a node inside another element hangs from the hook, and a node without an
// ID is told with its whole text.
TEST_F(XMLExchange, NodesTakeTheirFirstPartsAndTheirOwnTexts) {
  const std::string file = dir.File("odd.xml");
  const std::string noID = "<KorvantisElement><Type>Item</Type><Content><Question>No id</Question>"
                           "<Answer>x &amp; y</Answer></Content></KorvantisElement>";
  Write(file, "<KorvantisCollection>\n <KorvantisElement><Title>Outer</Title><Type>Topic</Type><ID>5</ID>\n"
              "  <KorvantisElement><ID>6</ID><Type>Top<b>x</b>ic</Type><Type>It<i/>em</Type><Title>First</Title>"
              "<Title>Second</Title><Content><Question>Q <b>bold</b> six</Question><Question>other</Question>"
              "<Answer>A6</Answer></Content><Content><Answer>not this</Answer></Content></KorvantisElement>\n"
              "  <Wrapper><KorvantisElement><ID>7</ID><Type>Item</Type><Content><Question>Q7</Question></Content>"
              "</KorvantisElement></Wrapper>\n  " + noID + "\n </KorvantisElement>\n</KorvantisCollection>\n");
  const std::vector<std::int32_t> before = Children(1);
  ReadXMLLearningMaterial(file, false);
  EXPECT_EQ(XMLImportCounts().Added, 4);
  EXPECT_NE(Report().find("Element does not have an ID number\r\n" + noID + "\r\n"), std::string::npos) << Report();
  std::vector<std::int32_t> added = Children(1);
  added.erase(added.begin(), added.begin() + std::ptrdiff_t(before.size()));
  ASSERT_EQ(added.size(), 2u);
  const auto title = [&](std::int32_t n) {
    std::string t;
    db.GetDisplayTitle(n, t);
    return t;
  };
  const std::int32_t outer = added[0], seven = added[1];
  EXPECT_EQ(title(outer), "Outer");
  EXPECT_TRUE(db.IsTopic(outer));
  EXPECT_TRUE(db.IsItem(seven));
  EXPECT_EQ(QA(seven), (std::pair<std::string, std::string>{"Q7", ""}));
  const std::vector<std::int32_t> inner = Children(outer);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_TRUE(db.IsItem(inner[0]));
  EXPECT_EQ(title(inner[0]), "First");
  EXPECT_EQ(QA(inner[0]), (std::pair<std::string, std::string>{"Q  six", "A6"}));
  EXPECT_TRUE(db.IsItem(inner[1]));
  EXPECT_EQ(QA(inner[1]), (std::pair<std::string, std::string>{"No id", "x &amp; y"}));
  ExpectTreeConsistent();
}

// Each entity ten of the one before, used in an attribute value after a declaration and a comment.
std::string LaughsInAnAttribute() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!-- exported -->\n<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    doc += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  return doc + "]><KorvantisCollection><KorvantisElement><ID a=\"&lol9;\">1</ID></KorvantisElement>"
               "</KorvantisCollection>";
}

std::string Utf16(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// Elements without an ID, each in the one before.
std::string Nested(int depth) {
  std::string doc = "<KorvantisCollection>";
  for (int i = 0; i < depth; ++i) doc += "<KorvantisElement><Title>t</Title>";
  for (int i = 0; i < depth; ++i) doc += "</KorvantisElement>";
  return doc + "</KorvantisCollection>";
}

// One KorvantisElement with n attributes.
std::string ManyAttributesOnAnElement(int n) {
  std::string doc = "<KorvantisCollection><KorvantisElement";
  for (int i = 0; i < n; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
  return doc + "><ID>1</ID><Title>x</Title></KorvantisElement></KorvantisCollection>";
}

TEST_F(XMLExchange, MalformedDocumentsAndEntitiesAreRefused) {
  QAItem("q?", "a");
  const auto snapshot = Snapshot();
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"not xml", "Hello", "\r\nThis is not an XML file\r\n"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "\r\nThis is not an XML file\r\n"},
      {"empty", "", "\r\nThe file is empty\r\n"},
      {"blanks before the root", "\xEF\xBB\xBF \r\n <Other/>", "expected the element KorvantisCollection"},
      {"unclosed", "<KorvantisCollection><KorvantisElement><ID>1</ID>", "Line 1:"},
      {"wrong root", "<Other><KorvantisElement/></Other>", "expected the element KorvantisCollection"},
      {"external entity",
       "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><KorvantisCollection><KorvantisElement><ID>1</ID>"
       "<Title>&e;</Title></KorvantisElement></KorvantisCollection>",
       "DOCTYPE"},
      {"undeclared entity", "<KorvantisCollection><KorvantisElement><Title>&e;</Title></KorvantisElement></KorvantisCollection>",
       "Line 1:"},
      // Refused before the parser reads the declarations: nothing is expanded, not even inside an attribute.
      {"entities growing inside an attribute", LaughsInAnAttribute(), "DOCTYPE"},
      {"a DOCTYPE as UTF-16", Utf16("<!-- x --><!DOCTYPE x><KorvantisCollection/>"), "DOCTYPE"},
      {"a DOCTYPE after a long comment", "<!--" + std::string(5000, 'c') + "-->" + LaughsInAnAttribute().substr(22),
       "DOCTYPE"},
      // libxml2's bound on nesting holds; neither reading nor telling a node's text goes deeper.
      {"nested 100,000 deep", Nested(100000), "nested more than 256 deep"},
      // Refused before libxml2 compares them with each other, which took 25 s.
      {"100,000 attributes on one element", ManyAttributesOnAnElement(100000),
       "\r\nLine 1: an element has more than 256 attributes\r\n"},
  };
  for (const auto& c : cases) {
    sink.Clear();
    const std::string file = dir.File(std::string(c.name) + ".xml");
    Write(file, c.text);
    ReadXMLLearningMaterial(file, false);
    EXPECT_EQ(Read(file), c.text) << c.name;
    ASSERT_EQ(sink.Texts().size(), 1u) << c.name << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Last().find("Error importing XML\r\nFile: " + file), std::string::npos) << c.name;
    EXPECT_NE(sink.Last().find(c.why), std::string::npos) << c.name << ": " << sink.Last();
  }
  EXPECT_EQ(Snapshot(), snapshot);
}

// Attributes up to the bound are no reason to refuse a file (ours carry none; they are not read).
TEST_F(XMLExchange, AnElementWithAttributesUpToTheBoundIsImported) {
  const std::string file = dir.File("attributes.xml");
  Write(file, ManyAttributesOnAnElement(256));
  ReadXMLLearningMaterial(file, false);
  EXPECT_EQ(XMLImportCounts().Added, 1) << ::testing::PrintToString(sink.Texts());
}

// The learning-process command given a pipe (no writer), a link to it or a link to a device: each ends with one
// message naming the file, the pipe is never opened (nor waited on) and the collection is left as it was.
TEST_F(XMLExchange, TheLearningImportRefusesAPipeOrADeviceWithoutOpeningIt) {
  QAItem("q?", "a");
  const std::string pipe = dir.File("pipe.xml"), toPipe = dir.File("to-pipe.xml"), toDevice = dir.File("null.xml");
  ASSERT_TRUE(MakeFifo(pipe));
  std::filesystem::create_symlink(pipe, toPipe);
  std::filesystem::create_symlink("/dev/null", toDevice);
  TFifoWatch waits({pipe});
  TOpenWatch opens(pipe);
  ASSERT_TRUE(opens.Watching());
  const auto snapshot = Snapshot();
  for (const std::string& file : {pipe, toPipe, toDevice}) {
    SCOPED_TRACE(file);
    sink.Clear();
    sink.choices.clear();
    sink.AnswerChoice(3);  // do not update texts, should the question come
    openAnswers = {file};
    ImportXMLLearningProcess();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error importing XML\r\nFile: " + file +
                                                     "\r\nnot a regular file\r\nThe collection was not changed"});
  }
  sink.choices.clear();
  EXPECT_FALSE(waits.Released());
  EXPECT_FALSE(opens.Opened()) << "the pipe was opened";
  // Nobody holds the pipe open: a writer finds no reader.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(IsFifo(pipe));
  EXPECT_EQ(Snapshot(), snapshot);
}

TEST_F(XMLExchange, LearningImportTakesRepetitionsUpTo62DaysOld) {
  const std::int32_t item = QAItem("Unit of force?", "newton");
  Memorize(item, 3, 1, 3000, 80);
  const auto learningFile = [&](int daysAgo, const std::string& answer) {
    const std::string last = FormatDateTime("dd.mm.yyyy", db.DayNumberToDate(db.Today() - daysAgo));
    const std::string file = dir.File("learn" + std::to_string(daysAgo) + ".xml");
    Write(file, "<KorvantisCollection><Count>1</Count><KorvantisElement><ID>" + std::to_string(item) +
                    "</ID><Type>Item</Type><Content><Question>Unit of force?</Question><Answer>" + answer +
                    "</Answer></Content><LearningData><Interval>10</Interval><Repetitions>2</Repetitions>"
                    "<Lapses>0</Lapses><LastRepetition>" + last + "</LastRepetition><AFactor>3,5</AFactor>"
                    "<UFactor>3.3</UFactor></LearningData></KorvantisElement></KorvantisCollection>");
    return file;
  };
  sink.AnswerChoice(3);  // do not update texts
  ReadXMLLearningMaterial(learningFile(63, "newton"), true);
  EXPECT_EQ(XMLImportCounts().LearningUpdated, 0);
  EXPECT_EQ(Record(item).Repetitions, 1);
  EXPECT_NE(Report().find("Ignoring repetitions older than 2 months"), std::string::npos) << Report();

  sink.Clear();
  sink.AnswerChoice(3);
  ReadXMLLearningMaterial(learningFile(62, "newton"), true);
  EXPECT_EQ(XMLImportCounts().LearningUpdated, 1) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Record(item).Repetitions, 2);
  EXPECT_EQ(Record(item).LastRepetition, db.Today() - 62);
  EXPECT_EQ(Record(item).AFactor, 3500) << "a decimal comma is read too";
}

// A material import brings an item's learning data with it, a lapse and many repetitions included.
TEST_F(XMLExchange, MaterialImportKeepsTheLearningDataOfARecentRepetition) {
  const std::string last = FormatDateTime("dd.mm.yyyy", db.DayNumberToDate(db.Today() - 1));
  const std::string file = dir.File("material.xml");
  Write(file, "<KorvantisCollection><Count>1</Count><KorvantisElement><ID>7</ID><Type>Item</Type><Content>"
              "<Question>Unit of force?</Question><Answer>newton</Answer></Content><LearningData><Interval>400"
              "</Interval><Repetitions>10</Repetitions><Lapses>1</Lapses><LastRepetition>" + last +
              "</LastRepetition><AFactor>2.5</AFactor><UFactor>1.9</UFactor></LearningData></KorvantisElement>"
              "</KorvantisCollection>");
  ReadXMLLearningMaterial(file, false);
  const std::int32_t n = db.ElementCount();
  ASSERT_EQ(QA(n).first, "Unit of force?");
  const TElementInfo r = Record(n);
  EXPECT_EQ(r.Status, ElementStatus::Memorized) << Report();
  EXPECT_EQ(r.Repetitions, 10);
  EXPECT_EQ(r.Lapses, 1);
  EXPECT_EQ(r.Interval, 400);
  EXPECT_EQ(r.LastRepetition, db.Today() - 1);
  EXPECT_EQ(XMLImportCounts().Added, 1);
}

TEST_F(XMLExchange, TextUpdatesFollowTheModeAndSimilarity) {
  const std::int32_t item = QAItem("The capital of France", "Paris");
  const auto file = [&](const std::string& q, const std::string& a) {
    const std::string path = dir.File("t" + std::to_string(++runs) + ".xml");
    Write(path, "<KorvantisCollection><KorvantisElement><ID>" + std::to_string(item) +
                    "</ID><Type>Item</Type><Content><Question>" + q + "</Question><Answer>" + a +
                    "</Answer></Content></KorvantisElement></KorvantisCollection>");
    return path;
  };
  sink.AnswerChoice(1);  // update all texts
  ReadXMLLearningMaterial(file("The capital of France", "Paris, on the Seine"), true);
  EXPECT_EQ(QA(item).second, "Paris, on the Seine");
  EXPECT_EQ(XMLImportCounts().TextsUpdated, 1);

  sink.Clear();
  sink.AnswerChoice(1);
  ReadXMLLearningMaterial(file("Quantum chromodynamics", "zzz"), true);
  EXPECT_EQ(QA(item).second, "Paris, on the Seine") << "unrelated texts are not taken";
  EXPECT_NE(Report().find("Reason: Low similarity"), std::string::npos) << Report();

  sink.Clear();
  sink.AnswerChoice(4);  // suggestions only
  ReadXMLLearningMaterial(file("The capital of France", "Paris!"), true);
  EXPECT_EQ(QA(item).second, "Paris, on the Seine");
  EXPECT_NE(Report().find("Reason: Only suggestions requested"), std::string::npos) << Report();
}

// What a progress box's window was told, in order.
std::vector<std::string> boxWindowEvents;
struct TRecordingProgressView : IProgressView {
  void ShowBox(const std::string&) override { boxWindowEvents.push_back("show"); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override { boxWindowEvents.push_back("hide"); }
};

// Deciding one by one, the progress box steps aside while the question is asked and comes back after it.
TEST_F(XMLExchange, TheProgressBoxStepsAsideForAOneByOneQuestion) {
  boxWindowEvents.clear();
  SetProgressViewFactory([]() -> std::unique_ptr<IProgressView> { return std::make_unique<TRecordingProgressView>(); });
  struct TReset {
    ~TReset() { SetProgressViewFactory(nullptr); }
  } reset;
  const std::int32_t item = QAItem("The capital of France", "Paris");
  const std::string path = dir.File("one.xml");
  Write(path, "<KorvantisCollection><KorvantisElement><ID>" + std::to_string(item) +
                  "</ID><Type>Item</Type><Content><Question>The capital of France</Question><Answer>Paris, on the "
                  "Seine</Answer></Content></KorvantisElement></KorvantisCollection>");
  sink.AnswerChoice(2);  // one by one
  sink.Answer(mrYes);
  ReadXMLLearningMaterial(path, true);
  EXPECT_EQ(QA(item).second, "Paris, on the Seine");
  EXPECT_EQ(boxWindowEvents, (std::vector<std::string>{"show", "hide", "show", "hide"}));
}

TEST_F(XMLExchange, ANodeWithoutIDIsSkippedInALearningImport) {
  const std::int32_t item = QAItem("keep?", "yes");
  const std::string path = dir.File("noid.xml");
  Write(path, "<KorvantisCollection><KorvantisElement><Type>Item</Type><Content><Question>other</Question>"
              "<Answer>x</Answer></Content></KorvantisElement></KorvantisCollection>");
  const std::string rootQA = QA(1).first;
  sink.AnswerChoice(1);
  ReadXMLLearningMaterial(path, true);
  EXPECT_EQ(QA(1).first, rootQA);
  EXPECT_EQ(QA(item).first, "keep?");
  EXPECT_EQ(XMLImportCounts().Added, 0);
}

// The XML import's browser lists XML files only and takes a typed path: a path typed at once and Enter
// import that file, and a file that is not XML says so.
TEST_F(XMLExchange, TheXMLImportTakesTheTypedPathAndSaysWhenAFileIsNotXML) {
  QAItem("q?", "a");
  const std::string folder = ExtractFilePath(db.BasePath);
  ASSERT_TRUE(std::filesystem::exists(db.KnoFileName()));
  Write(folder + "material.xml", "<KorvantisCollection/>");
  const std::string binary = dir.File("elsewhere/data.bin");
  std::filesystem::create_directories(dir.File("elsewhere"));
  Write(binary, std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 12));
  // The browser keeps its placement in the program's settings.
  std::filesystem::create_directories(JoinPath(ProgramFolder(), "bin"));
  FileBrowserHook = &RunFileBrowser;
  const TFileChoosersInstalled choosers;
  const auto snapshot = Snapshot();
  std::string focused, filter, chosen;
  QStringList rows;
  int tries = 0;
  std::function<void()> importTheChosenFile = [&] {
    auto* dialog = qobject_cast<TImportTXTDlg*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (++tries < 6000) QTimer::singleShot(10, importTheChosenFile);
      return;
    }
    chosen = dialog->FileEdit->text().toStdString();
    dialog->OKBtnClick();
  };
  QTimer::singleShot(0, [&] {
    auto* browser = qobject_cast<TFileBrowser*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser, 60000));
    ASSERT_NE(browser->focusWidget(), nullptr);
    focused = browser->focusWidget()->objectName().toStdString();
    // Opening starts in the file list; a path is typed into the name field.
    QWidget* typing = browser->FileNameEdit;
    QTest::mouseClick(typing, Qt::LeftButton);
    typing->setFocus();
    static_cast<QLineEdit*>(typing)->clear();
    filter = browser->FilterBox->currentText().toStdString();
    for (int i = 0; i < browser->FileBox->count(); ++i) rows << browser->FileBox->item(i)->text();
    QTest::keyClicks(typing, QString::fromStdString(binary));
    QTest::keyClick(typing, Qt::Key_Return);
    QTimer::singleShot(0, importTheChosenFile);
  });
  ShowTextImport(true, nullptr);
  EXPECT_EQ(focused, "FileBox");
  EXPECT_EQ(filter.rfind("Text files", 0), 0u) << filter;
  EXPECT_EQ(rows, QStringList{"material.xml"});
  EXPECT_EQ(chosen, binary);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error importing XML\r\nFile: " + binary +
                                                   "\r\nThis is not an XML file\r\nThe collection was not changed"});
  EXPECT_EQ(Snapshot(), snapshot);
}

// When the import dialog closes, the contents window shows the new items.
TEST_F(XMLExchange, TheContentsShowTheItemsTheQAImportAdded) {
  const std::string file = dir.File("qa.txt");
  Write(file, "Q: Shown in the tree?\r\nA: yes\r\n");
  TContentsWindow contents(db);
  contents.show();
  contents.ReloadTree();
  TContentsModel& tree = contents.Model();
  const int before = tree.rowCount(tree.TopIndex());
  FileBrowserHook = [&](const TFileBrowserRequest&) { return TFileBrowserReply{file, {}}; };
  const TFileChoosersInstalled choosers;
  int tries = 0;
  std::function<void()> import = [&] {
    if (auto* dialog = qobject_cast<TImportTXTDlg*>(QApplication::activeModalWidget()))
      dialog->OKBtnClick();
    else if (++tries < 6000)
      QTimer::singleShot(10, import);
  };
  QTimer::singleShot(0, import);
  ShowTextImport(false, nullptr);
  ASSERT_EQ(QA(db.ElementCount()).first, "Shown in the tree?") << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(tree.rowCount(tree.TopIndex()), before + 1);
  EXPECT_EQ(tree.ElementAt(tree.index(before, 0, tree.TopIndex())), db.ElementCount());
}

// The dialog's help (its Help button, or F1 anywhere in it) is the section that explains the file format.
TEST_F(XMLExchange, TheQADialogsHelpExplainsTheFileFormat) {
  const std::string program = dir.File("program");
  SetProgramFolderForTests(program);
  const THelpSettings saved = HelpSettings;
  HelpSettings = THelpSettings();
  HelpSettings.Source = 3;
  struct TReset {
    const THelpSettings& saved;
    ~TReset() {
      HelpSettings = saved;
      SetProgramFolderForTests("");
    }
  } reset{saved};
  InstallHelpPages();
  TImportTXTDlg dialog(false, dir.File("qa.txt"));
  EXPECT_EQ(HelpContextToTopic(HelpContextOf(dialog.FileEdit)), "file");
  systemUi.opened.clear();
  dialog.HelpBtn->click();
  const std::string page = program + "/help/help/index.htm";
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + page + "#file"});
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  const std::string html = Read(page);
  const std::size_t from = html.find("<h2 id=\"file\">");
  ASSERT_NE(from, std::string::npos);
  const std::string section = html.substr(from, html.find("<h2", from + 1) - from);
  for (const char* shown : {"Q: What is the capital of France?\nA: Paris", "<code>A1:</code>", "passed over",
                             "read as HTML", "&amp;lt;legal&amp;gt;"})
    EXPECT_NE(section.find(shown), std::string::npos) << shown;
}

TEST_F(XMLExchange, TheQADialogImportsItsFileAsPendingItems) {
  struct TCountingNeighbours : IImportNeighbours {
    void RefreshStatistics() override { ++refreshed; }
    int refreshed = 0;
  } neighbours;
  SetImportNeighbours(&neighbours);
  struct TReset {
    ~TReset() { SetImportNeighbours(nullptr); }
  } reset;
  const std::string file = dir.File("qa.txt");
  Write(file, "Q: First?\r\nA: one\r\n\r\nQ: Second?\r\nA: two\r\n");
  const std::int32_t before = db.ElementCount();
  const std::int32_t pending = db.PendingQueue->Count();
  TImportTXTDlg dialog(false, file);
  EXPECT_TRUE(dialog.DecodeUTFBox->isChecked());
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.Added, 2);
  EXPECT_EQ(db.ElementCount(), before + 2);
  EXPECT_EQ(db.PendingQueue->Count(), pending + 2);
  EXPECT_EQ(QA(db.ElementCount()), (std::pair<std::string, std::string>{"Second?", "two"}));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Each item is titled by its question; the import ends without a message.
  for (std::int32_t n : {db.ElementCount() - 1, db.ElementCount()}) {
    std::string title;
    db.GetDisplayTitle(n, title);
    EXPECT_EQ(title, n == db.ElementCount() ? "Second?" : "First?");
  }
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_EQ(neighbours.refreshed, 1) << "the status bar's counts follow at once";

  TImportTXTDlg missing(false, dir.File("none.txt"));
  missing.OKBtnClick();
  EXPECT_EQ(sink.Last(), "File not found: " + dir.File("none.txt"));

  TImportTXTDlg xml(true, file);
  EXPECT_FALSE(xml.DecodeUTFBox->isEnabled());
  EXPECT_EQ(xml.windowTitle(), "Import XML learning material");
}

}  // namespace

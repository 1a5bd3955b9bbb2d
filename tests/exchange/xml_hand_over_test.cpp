// A collection handed to a new one through the XML export and the material import, along the user's
// path: every element comes back in its place with its type, state and learning data, but for what the
// file cannot carry; the dates stay the same days although the new collection counts its days from
// another first day, also through a later check of the collection.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collection/algorithm_repetition_data.h"
#include "collection/history.h"
#include "collection/repair.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "exchange/exchange_fixture.h"
#include "exchange/ui/import_txt_dlg.h"
#include "exchange/xml_exchange.h"
#include "foundation/formats.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

// What a user sees of one element, dates as dates.
struct TSeen {
  std::string type, status, last, next;
  int interval = 0, repetitions = 0, lapses = 0;
  std::vector<std::string> history;  // the days of its repetition history, oldest first
  bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s) {
  out << s.type << " " << s.status << " last " << s.last << " next " << s.next << " interval " << s.interval
      << " repetitions " << s.repetitions << " lapses " << s.lapses << " history";
  for (const std::string& day : s.history) out << " " << day;
  return out;
}

class XMLHandOver : public XMLExchangeTest {
protected:
  void Advance(int days) {
    clock.now += days;
    db.TodayCache = 0;
  }
  // An element of the type whose one HTML component holds its title.
  std::int32_t TextElement(std::int32_t parent, ElementType type, const std::string& title) {
    const std::int32_t n = Add(parent, type);
    db.SetElementTitle(n, title);
    TComponentData cd(&db);
    cd.ElementNo = n;
    cd.AddComponent(1, ctHTML);
    cd.SetComponentText(1, title);
    cd.SetModified(true);
    cd.Save(n);
    return n;
  }
  std::int32_t Item(std::int32_t parent, const std::string& title) {
    const std::int32_t n = QAItem(title, "answer", parent);
    db.SetElementTitle(n, title);
    return n;
  }
  void Repeat(std::int32_t n, int grade) {
    TRepetitionData d;
    db.ComputeRepetitionResults(n, std::uint8_t(grade), d, false);
    db.CommitItemOptimizationData(n, d, false);
  }
  std::string Date(std::int32_t day) { return FormatDateTime("yyyy-mm-dd", db.DayNumberToDate(day)); }
  std::string Title(std::int32_t n) {
    std::string title;
    db.GetTitle(n, false, title);
    TrimCharSet(title, MakeCharSet("\r\n "), true, true);
    return title;
  }
  // Every element of the open collection but its root, by title.
  std::map<std::string, TSeen> Seen() {
    std::map<std::string, TSeen> seen;
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      if (db.IsDeleted(n)) continue;
      const TElementInfo r = Record(n);
      TSeen s;
      s.type = ElementTypeName(std::uint8_t(r.Type));
      s.status = ElementStatusName(std::uint8_t(r.Status));
      if (r.Status == ElementStatus::Memorized) {
        s.last = Date(r.LastRepetition);
        s.next = Date(r.LastRepetition + r.Interval);
        s.interval = r.Interval;
        s.repetitions = r.Repetitions;
        s.lapses = r.Lapses;
      }
      TElementHistory history;
      ReadElementHistory(db, n, history);
      for (const THistoryRecord& h : history) s.history.push_back(Date(h.Day));
      seen[Title(n)] = s;
    }
    return seen;
  }
  // The collection's check, run by the repair command.
  void CheckCollection() {
    struct THost : IRepairHost {
      TDatabase* db = nullptr;
      std::string path;
      std::string OpenCollectionPath() override { return path; }
      void CloseCollection() override { db->CloseCollection(); }
      void OpenCollection(const std::string& p) override {
        std::string q = p;
        db->OpenCollection(q, false);
      }
      void HaltProgram() override {}
    } host;
    host.db = &db;
    host.path = db.BasePath + ".Kno";
    PresetRepairOptions(0);
    RepairCollection(host);
  }

};

TEST_F(XMLHandOver, EveryElementComesBackWithItsLearningButForWhatTheFileCannotCarry) {
  const std::int32_t folder = Topic(1, "Folder");
  Topic(1, "Empty topic");
  const std::int32_t shelf = Topic(1, "Shelf");
  db.DismissElement(shelf);
  db.DismissElement(Topic(shelf, "Inner folder"));
  const std::int32_t alpha = Item(folder, "Alpha");
  const std::int32_t bravo = Item(folder, "Bravo");
  TextElement(folder, ElementType::Task, "Charlie");
  const std::int32_t delta = TextElement(folder, ElementType::Topic, "Delta");
  const std::int32_t echo = Item(folder, "Echo");
  Item(folder, "Foxtrot");
  // Echo learned long ago, due months after the hand-over; Alpha repeated on three days, Delta once.
  ASSERT_TRUE(db.CommitElement(echo, 250, false));
  Advance(90);
  ASSERT_TRUE(db.CommitElement(alpha, 0, false));
  Advance(3);
  Repeat(alpha, 4);
  Advance(5);
  Repeat(alpha, 5);
  ASSERT_TRUE(db.CommitElement(delta, 30, false));
  ASSERT_TRUE(db.DismissElement(bravo));
  Advance(1);
  const std::map<std::string, TSeen> before = Seen();
  ASSERT_EQ(before.at("Alpha").history.size(), 3u);
  const std::string firstDay = Date(1);

  // The main window's export of every element, then the material import into a collection made days later.
  TQueue all;
  for (std::int32_t n = 1; n <= db.ElementCount(); ++n) all.Add(n, true);
  const std::string file = dir.File("hand-over.xml");
  saveAnswers = {file};
  sink.AnswerChecks("cf");
  ExportToXML(all);
  // The export shows no message and its report lists nothing of what the file holds or not.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  const std::string report = Read(JoinPath(db.ReportsFolder(), "XML Export Report.txt"));
  EXPECT_EQ(report.find("Not in the file"), std::string::npos) << report;
  Advance(3);
  OpenNewCollection();
  if (HasFatalFailure()) return;
  ASSERT_NE(Date(1), firstDay);
  const std::string importDay = Date(db.Today());
  TImportTXTDlg(true, file).OKBtnClick();
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});

  // What the file cannot carry of each element: the file holds the question, the answer and the learning
  // data; an element without components has no node, a task comes back a topic, a pending item comes back
  // dismissed, and of a history at most the last repetition.
  const std::map<std::string, std::string> lost = {
      {"Folder", "element without components"},
      {"Empty topic", "element without components"},
      {"Shelf", "element without components"},
      {"Inner folder", "element without components"},
      {"Alpha", "repetition history"},
      {"Bravo", "repetition history"},  // the dismissal's
      {"Charlie", "pending state, task type"},
      {"Delta", "repetition history"},
      {"Echo", "repetition history"},
      {"Foxtrot", "pending state"}};
  const auto named = [&](const std::string& title) { return lost.at(title); };
  // Each element is in the new collection, equal to what it was but for what the file cannot carry.
  const auto expectHandedOver = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::map<std::string, TSeen> after = Seen();
    // The old root comes too; the three elements without components on no exported element's path do not.
    EXPECT_EQ(after.size(), before.size() + 1 - 3);
    for (const auto& [title, was] : before) {
      SCOPED_TRACE(title);
      const std::string kinds = named(title);
      const bool withoutComponents = kinds.find("element without components") != std::string::npos;
      if (withoutComponents && title != "Folder") {
        EXPECT_EQ(after.count(title), 0u);
        continue;
      }
      if (after.count(title) != 1) {
        ADD_FAILURE() << "not in the new collection";
        continue;
      }
      TSeen expected = was;
      TSeen is = after.at(title);
      if (withoutComponents) {
        // In the file only as the path of the elements under it: made as a new element is, dismissed.
        EXPECT_EQ(is.status, "Dismissed");
        expected.status = is.status;
        expected.history = is.history;
      }
      if (kinds.find("state") != std::string::npos) {
        // The state the import gives comes with its own history (a dismissal's two records).
        EXPECT_NE(is.status, was.status);
        expected.status = is.status;
        expected.history = is.history;
      }
      if (kinds.find("task type") != std::string::npos) {
        EXPECT_EQ(is.type, "Topic");
        expected.type = is.type;
      }
      if (kinds.find("repetition history") != std::string::npos) {
        // Of a learned element at most the last repetition comes back, and nothing of the import's own.
        if (is.status == "Memorized")
          for (const std::string& day : is.history) EXPECT_LT(day, importDay);
        expected.history = is.history;
      }
      EXPECT_EQ(is, expected) << "named: " << kinds;
    }
  };
  expectHandedOver("imported");
  // The check of the collection finds nothing wrong in learning data older than the collection.
  Advance(1);
  CheckCollection();
  ASSERT_TRUE(db.IsOpen);
  expectHandedOver("checked");
}

// An export of elements without components alone (folders, an empty topic) writes no node; the import of
// that file says it holds no tree, adds nothing and ends with its statistics, as it ends every run.
TEST_F(XMLHandOver, ElementsWithoutComponentsAloneMakeAFileOfNoNodesTheImportReadsAsNothingToDo) {
  const std::int32_t shelf = Topic(1, "Shelf");
  const std::int32_t inner = Topic(shelf, "Inner & <folder>");
  const std::int32_t empty = Topic(1, "Empty topic");
  TQueue list;
  for (const std::int32_t n : {inner, empty}) list.Add(n, true);
  const std::string file = dir.File("folders.xml");
  ASSERT_TRUE(WriteXMLExport(list, file));
  EXPECT_EQ(Read(file), "<KorvantisCollection><Count>0</Count></KorvantisCollection>");
  OpenNewCollection();
  if (HasFatalFailure()) return;
  const std::int32_t before = db.ElementCount();
  sink.Clear();
  ReadXMLLearningMaterial(file, false);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                              "This file does not form a correct KorvantisElement tree structure\r\n   Please "
                              "inspect the file for damaged content\r\n   ",
                              "XML UPDATE STATISTICS:\r\n   New elements added: 0\r\n   Learning updated: 0\r\n   "
                              "Texts updated: 0\r\n"}));
  EXPECT_EQ(db.ElementCount(), before);
  ExpectTreeConsistent();
}

}  // namespace

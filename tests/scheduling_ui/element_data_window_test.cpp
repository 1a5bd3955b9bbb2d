// The element data window against a real collection: the rows of new, memorized, dismissed and deleted
// elements, the prediction of a grade (which must leave the collection as it was), the topic preview,
// the in-place edits, moved rows and the cell colours.
#include <QHeaderView>
#include <QTableWidget>
#include <filesystem>
#include <map>

#include "collection/algorithm_optimization_record.h"
#include "collection/priority_queue.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "element_window/element_window_fixture.h"
#include "foundation/access_level.h"
#include "scheduling/element_data.h"
#include "scheduling/ui/element_data_window.h"

namespace {

// Records what the window asks of the element window.
class TRecordingDataNeighbours : public TStandInElementDataNeighbours {
 public:
  // Tests set this value by hand to decide which element the element window claims to show; it
  // starts at 0, which stands for no element.
  std::int32_t ElementWindowElement() override { return shown; }
  bool NextRepetitionPageShown() override { return nextRepetitionPage; }
  void SetPriorityPanel(const std::string& t) override { priorityPanel = t; }
  void SetDatePanel(const std::string& t) override { datePanel = t; }
  void SetNavigationHint(const std::string& t) override { navigationHint = t; }
  void SetStatusHint(const std::string& t) override { statusHint = t; }
  // The call is recorded first and then passed to the base class, so a test can check both the
  // request itself and what it did to the element record and the header counts.
  void SetElementType(std::int32_t element, ElementType type) override {
    typeChanges.push_back({element, int(type)});
    TStandInElementDataNeighbours::SetElementType(element, type);
  }
  void EditElementParameters(std::int32_t element) override { parameterDialogs.push_back(element); }
  void ShowRepetitionHistory(std::int32_t element) override { histories.push_back(element); }

  std::int32_t shown = 0;
  bool nextRepetitionPage = false;
  std::string priorityPanel, datePanel, navigationHint, statusHint;
  std::vector<std::pair<std::int32_t, int>> typeChanges;
  std::vector<std::int32_t> parameterDialogs, histories;
};

// The collection's repetition preview goes to the window, as the shell wires it.
class TWindowCommitLink : public TStandInCommitNeighbours {
 public:
  // The pointer stays null until SetUp has built the window, so a preview arriving earlier is
  // dropped. Afterwards every preview the collection sends lands in the prediction column.
  void ShowItemRepetitionData(const TRepetitionData& data) override {
    if (window) window->ShowItemRepetitionData(data);
  }
  TElementDataWindow* window = nullptr;
};

// Every file of the collection folder and its bytes.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Directories are skipped and the full path is the key, so comparing two snapshots catches a
  // changed byte as well as a file that was added or removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path().string());
  return files;
}

// Queue positions run from 1 to Count() inclusive, unlike the vector they are copied into. An
// empty queue gives an empty vector.
std::vector<std::int32_t> QueueItems(const TQueue& q) {
  std::vector<std::int32_t> items;
  for (std::int32_t i = 1; i <= q.Count(); ++i) items.push_back(q.Get(i));
  return items;
}

class ElementDataWindowTest : public ElementWindowTest {
 protected:
  // The order matters: the base fixture comes first because the window is built on its collection,
  // and the link receives its window before it is installed.
  void SetUp() override {
    ElementWindowTest::SetUp();
    // The row order lives outside the window, so a row dragged in one test would carry over to the
    // next. It is therefore reset both here and in TearDown.
    ResetElementDataRowNames();
    SetElementDataNeighbours(&neighbours);
    window = std::make_unique<TElementDataWindow>(db);
    window->showNormal();
    link.window = window.get();
    SetCommitNeighbours(&link);
  }
  // The link is detached first because it holds a plain pointer to the window. The window then
  // goes while its neighbours and the base fixture's collection still exist.
  void TearDown() override {
    SetCommitNeighbours(nullptr);
    window.reset();
    SetElementDataNeighbours(nullptr);
    ResetElementDataRowNames();
    ElementWindowTest::TearDown();
  }

  // Column 0 of the grid holds the labels, column 1 the values of the shown element and column 2
  // the prediction for a grade. Both helpers look a row up by label and not by number.
  std::string Cell(const std::string& label) { return window->CellText(1, label); }
  std::string Predicted(const std::string& label) { return window->CellText(2, label); }
  // Rows are searched by label, so the result does not depend on the row order. A label that is
  // not found gives an invalid QColor, which equals none of the expected colours, so a misspelt
  // label fails the test.
  QColor Background(const std::string& label) {
    for (int r = 0; r < window->StringGrid1->rowCount(); ++r)
      if (window->StringGrid1->item(r, 0)->text().toStdString() == label)
        return window->StringGrid1->item(r, 1)->background().color();
    return {};
  }

  // Learns the first new item through the element window's core with the grade and commits it.
  void LearnNew(int grade) {
    core->StartLearning(lsOutstanding);
    core->ShowAnswerClick();
    core->GradeClick(grade);
    // Grading alone leaves the record pending; only this last click commits the repetition and
    // makes the element memorized.
    core->NextRepetitionClick();
  }

  TRecordingDataNeighbours neighbours;
  TWindowCommitLink link;
  std::unique_ptr<TElementDataWindow> window;
};

TEST_F(ElementDataWindowTest, NewItemShowsItsPendingData) {
  // Two items are needed to see both ends of the pending queue: the first reads "1 (0.0%)" and the
  // second, being last, "2 (100.0%)".
  const std::int32_t first = AddElement(1, ElementType::Item);
  const std::int32_t item = AddElement(1, ElementType::Item);
  neighbours.shown = item;
  window->ShowElement(item);

  struct Row {
    const char* label;
    std::string expected;
  };
  const Row rows[] = {
      {"Repetitions", "0"},
      {"Interval", "-"},
      {"Last repetition", "-"},
      {"Next repetition", "Pending: 2 (100.0%)"},
      {"A-Factor", "-"},
      {"U-Factor", "-"},
      {"Delay", "- not postponed."},
      {"Forgetting index", std::to_string(db.Header.DefaultForgettingIndex) + "%"},
      {"Type", "Pending Item"},
      {"Difficulty", "(ordinal " + std::to_string(int(Record(item).Ordinal)) + ")"},
  };
  for (const Row& r : rows) EXPECT_EQ(Cell(r.label), r.expected) << r.label;
  EXPECT_NE(Cell("Future repetitions").find("in 30 years"), std::string::npos);
  const std::string priority = Cell("Priority");
  EXPECT_NE(priority.find("% (Pos="), std::string::npos);
  EXPECT_EQ(neighbours.priorityPanel, priority);
  EXPECT_EQ(window->windowTitle().toStdString(), ElementCaption(item));
  // The summaries follow the rows in their order.
  EXPECT_EQ(ElementSummaryText(), " Priority=" + priority + " Reps=0");
  EXPECT_EQ(neighbours.statusHint, ElementSummaryText());
  // The navigation hint keeps unset values and prints them as "-", while the one-line summary
  // above leaves the interval and both dates out when they are unset.
  EXPECT_EQ(neighbours.navigationHint, "Interval=-\r\nPriority=" + priority +
                                           "\r\nReps=0\r\nLast rep=-\r\nNext rep=Pending: 2 (100.0%)");
  // "-" under the last repetition is coloured aqua.
  EXPECT_EQ(Background("Last repetition"), QColor(0, 255, 255));

  window->ShowElement(first);
  EXPECT_EQ(Cell("Next repetition"), "Pending: 1 (0.0%)");
  // A failure during the fill is reported as a message and not thrown at the caller, so the empty
  // sink is what shows that the rows were filled without one.
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElementDataWindowTest, AloneInThePendingQueueIsFirstAndHundredPercent) {
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  // Clearing the queue leaves the topic as its only entry. A share between first and last place
  // has no meaning there, so the cell shows a plain "100%" without the decimal that longer queues
  // get.
  db.PendingQueue->Clear(false);
  db.PendingQueue->Add(topic, false);
  window->ShowElement(topic);
  EXPECT_EQ(Cell("Next repetition"), "Pending: 1 (100%)");
  // A topic shows its A-Factor even with no interval.
  EXPECT_EQ(Cell("A-Factor"), "1.300");
  EXPECT_EQ(Cell("Type"), "Pending Topic");
  EXPECT_EQ(Background("Type"), QColor(0, 255, 0));
}

TEST_F(ElementDataWindowTest, MemorizedItemShowsItsSchedule) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  LearnNew(4);
  const TElementInfo r = Record(item);
  // Every expectation below is built from this record, so the test stops here if the learning
  // steps did not memorize the item.
  ASSERT_EQ(r.Status, ElementStatus::Memorized);
  window->ShowElement(item);

  EXPECT_EQ(Cell("Repetitions"), "1");
  EXPECT_EQ(Cell("Interval"), std::to_string(r.Interval) + " days");
  EXPECT_EQ(Cell("Last repetition"), DayToDateText(r.LastRepetition) + " (today)");
  EXPECT_EQ(Cell("Next repetition"), DayToDateText(r.LastRepetition + r.Interval) + " (1 reps)");
  EXPECT_EQ(Cell("A-Factor"), FormatFloat("0.000", r.AFactor / 1000.0));
  // With a start position of 0, rfind can only match at the very beginning, so comparing it with 0
  // is a prefix test. Here it fixes the U-Factor and leaves the value after "(R=" open.
  EXPECT_EQ(Cell("U-Factor").rfind(FormatFloat("0.000", r.UFactor / 1000.0) + " (R=", 0), 0u);
  EXPECT_EQ(Cell("Type"), "Memorized Item");
  EXPECT_NE(Cell("Difficulty").find("% (ordinal "), std::string::npos);
  EXPECT_NE(Cell("Delay").find(" days, not postponed."), std::string::npos);
  EXPECT_EQ(Background("Type"), QColor(0, 255, 255));
  EXPECT_EQ(ElementSummaryText().rfind(" Int=" + std::to_string(r.Interval) + " Priority=", 0), 0u);
  EXPECT_NE(ElementSummaryText().find(" Last=[" + DayToDateText(r.LastRepetition) + "]"), std::string::npos);
  EXPECT_NE(ElementSummaryText().find(" Next=["), std::string::npos);

  // A day later the last repetition counts its days; a failed grade adds a lapse on the next round.
  AdvanceDays(3);
  window->ShowElement(item);
  EXPECT_EQ(Cell("Last repetition"), DayToDateText(r.LastRepetition) + " (3 d.a.)");
}

TEST_F(ElementDataWindowTest, GradePreviewLeavesTheCollectionUntouched) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  LearnNew(4);
  // Advancing by exactly the stored interval brings the item to its due day, so the preview is of
  // a repetition made on time.
  AdvanceDays(Record(item).Interval);
  sink.Clear();
  // The header is written before the snapshot is taken, so the files start out in step with what
  // is in memory.
  db.WriteDataRecord(true);
  const auto before = Snapshot(db.BasePath);
  // The header, the record and the priority order are kept as well, because a change made only in
  // memory would not show in the files.
  const DataRecord header = db.Header;
  const TElementInfo record = Record(item);
  const std::vector<std::int32_t> priorities = QueueItems(*db.PriorityQueue);

  // All six grades are previewed in a row and the comparison comes after the loop, so a trace left
  // by any one of them is caught.
  for (int grade = 0; grade <= 5; ++grade) {
    SCOPED_TRACE(grade);
    const TRepetitionData data = PreviewItemRepetition(db, item, grade);
    window->ShowItemRepetitionData(data);
    // The item has one repetition behind it. Grades 3 to 5 pass and make it 2; grades 0 to 2 fail
    // and the count starts again at 1.
    EXPECT_EQ(data.NewRepetitions, grade >= 3 ? 2 : 1);
    EXPECT_EQ(Predicted("New interval").rfind(std::to_string(data.UsedInterval) + "->", 0), 0u);
    EXPECT_EQ(Predicted("New Priority"), Cell("Priority"));
    EXPECT_EQ(Predicted("Repetitions").rfind(std::to_string(data.NewRepetitions) + ":", 0), 0u);
    EXPECT_LE(Predicted("Repetitions").size(), 20u);
    EXPECT_EQ(Predicted("New A-Factor"),
              FormatFloat("0.000", data.AFactor) + "->" + FormatFloat("0.000", data.NewAFactor));
    EXPECT_EQ(Predicted("New U-Factor").find("->") != std::string::npos, true);
    EXPECT_EQ(neighbours.datePanel, NextRepetitionDateText(db, data.NextRepetition));
  }
  EXPECT_EQ(Snapshot(db.BasePath), before);
  EXPECT_EQ(db.Header, header);
  EXPECT_EQ(Record(item), record);
  EXPECT_EQ(QueueItems(*db.PriorityQueue), priorities);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElementDataWindowTest, GradingInTheElementWindowFillsThePredictionUntilTheElementChanges) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  // The grade sends its prediction to the window through the commit link. No NextRepetitionClick
  // follows, which is why the record is still pending further down.
  core->GradeClick(5);
  ASSERT_EQ(core->ElementNo, item);
  // A new item: no old factors to change, no expected forgetting index.
  EXPECT_EQ(Predicted("Expected FI"), "-");
  EXPECT_EQ(Predicted("Normalized grade"), "-");
  EXPECT_EQ(Predicted("R-Factor change"), "- (0)");
  EXPECT_EQ(Predicted("New U-Factor").find("->"), std::string::npos);
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);

  // Refreshing the same element on the page "Next Repetition" keeps the prediction; any other clears it.
  neighbours.shown = item;
  neighbours.nextRepetitionPage = true;
  window->ShowElement(item);
  EXPECT_FALSE(Predicted("New interval").empty());
  neighbours.nextRepetitionPage = false;
  window->ShowElement(item);
  EXPECT_EQ(Predicted("New interval"), "");
  EXPECT_EQ(neighbours.datePanel, "");
}

TEST_F(ElementDataWindowTest, TopicPreviewNeverMovesThePriority) {
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  // The five items give the topic neighbours in the priority queue, and priority 50 places it
  // among them, so a shift in either direction would change its position.
  for (int i = 0; i < 5; ++i) AddElement(1, ElementType::Item);
  SetPriority(topic, 50);
  const std::int32_t position = PriorityPosition(topic);
  neighbours.shown = topic;
  const TElementInfo info = Record(topic);
  window->ShowTopicRepetitionData(info);
  EXPECT_EQ(PriorityPosition(topic), position);
  EXPECT_EQ(Predicted("Repetitions"), "1");
  EXPECT_EQ(Predicted("Optimum interval"), "N/A");
  EXPECT_EQ(Predicted("O-Factor change"), "N/A");
  EXPECT_EQ(Predicted("New U-Factor"), Predicted("New A-Factor"));
  // The topic has had no repetition yet, so the old interval on the left of the arrow is 0.
  EXPECT_EQ(Predicted("New interval").rfind("0->", 0), 0u);
  EXPECT_NE(Predicted("New Priority").find("% ("), std::string::npos);
  EXPECT_FALSE(neighbours.datePanel.empty());
}

// The window's delay is the collection's: a memorized topic without an A-Factor has no ratio, which the
// window reports as it does any failure of its fill, never a ratio of 1.
TEST_F(ElementDataWindowTest, ATopicWithoutAnAFactorHasNoDelayToShow) {
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  ASSERT_TRUE(db.CommitElement(topic, 5, false));
  window->ShowElement(topic);
  // The first fill has to pass without a message. Only then can the single message counted below
  // be put down to the zero A-Factor.
  ASSERT_TRUE(sink.shown.empty()) << sink.Last();
  TElementInfo r = Record(topic);
  r.AFactor = 0;
  db.WriteElementInfo(topic, r);
  window->ShowElement(topic);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Error displaying element data", 0), 0u) << sink.Last();
}

TEST_F(ElementDataWindowTest, DismissedAndDeletedElements) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  // Both memorized: dismissing the only memorized element would restart the learning process.
  LearnNew(4);
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->NextRepetitionClick();
  ASSERT_EQ(db.Header.Memorized, 2);
  sink.Clear();
  AdvanceDays(1);
  ASSERT_TRUE(db.DismissElement(item));
  window->ShowElement(item);
  EXPECT_EQ(Cell("Last repetition").rfind("[dsm: ", 0), 0u) << Cell("Last repetition");
  EXPECT_EQ(Background("Last repetition"), QColor(255, 255, 0));
  EXPECT_EQ(Cell("Next repetition"), "Not scheduled");
  EXPECT_EQ(Cell("Future repetitions"), "None");
  EXPECT_EQ(Cell("Type"), "Dismissed Item");

  // A deleted element fills nothing and leaves the summary empty.
  TElementInfo r = Record(item);
  // The status is written straight into the record, so only the window's handling of a deleted
  // element is tested, not the deletion itself.
  r.Status = ElementStatus::Deleted;
  db.WriteElementInfo(item, r);
  window->ShowElement(item);
  // The text is left from the previous call. Its survival shows that the fill was skipped and did
  // not blank the cells.
  EXPECT_EQ(Cell("Type"), "Dismissed Item");
  EXPECT_EQ(ElementSummaryText(), "");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElementDataWindowTest, ElementZeroAndAClosedCollectionOnlySetTheCaption) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  window->ShowElement(item);
  const std::string type = Cell("Type");
  window->ShowElement(0);
  EXPECT_EQ(window->windowTitle().toStdString(), "Element data");
  EXPECT_EQ(Cell("Type"), type);
  db.CloseCollection();
  window->ShowElement(item);
  EXPECT_EQ(Cell("Type"), type);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // The collection is opened again so that the shared TearDown finds it open, as it does after the
  // other tests.
  std::string path = dir.File("Learn");
  db.OpenCollection(path, false);
}

// The boundary lies between 200 and 201: 200 is still printed as a number, 201 becomes ">200". The
// item is pending, so the delay itself stays "-" and only the tail varies.
TEST_F(ElementDataWindowTest, PostponeCounterAbove200) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  const struct {
    std::uint8_t postpones;
    const char* tail;
  } cases[] = {{0, " not postponed."}, {1, " 1 postpones."}, {200, " 200 postpones."}, {201, " >200 postpones."}};
  for (const auto& c : cases) {
    TElementInfo r = Record(item);
    r.Postpones = c.postpones;
    db.WriteElementInfo(item, r);
    window->ShowElement(item);
    EXPECT_EQ(Cell("Delay"), std::string("-") + c.tail);
  }
}

// The cases run in sequence on one item, each compared with the record just before it. A-Factors
// are stored in thousandths, so 1.06 becomes 1060, while 1.05 and 6.3 are refused. Forgetting
// indexes 2 and 21 are refused and 15 is taken. "default" is stored as 0, which is why -1 has to
// mean unchanged.
TEST_F(ElementDataWindowTest, EditsOfAFactorAndForgettingIndex) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  LearnNew(4);
  window->ShowElement(item);
  const struct {
    const char* label;
    const char* typed;
    int aFactor;  // expected stored value, -1 unchanged
    int fi;
  } cases[] = {
      {"A-Factor", "1.05", -1, -1}, {"A-Factor", "6.3", -1, -1},   {"A-Factor", "1.06", 1060, -1},
      {"A-Factor", "abc", -1, -1},  {"Forgetting index", "2", -1, -1}, {"Forgetting index", "21", -1, -1},
      {"Forgetting index", "15", -1, 15}, {"Forgetting index", "default", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + "=" + c.typed);
    const TElementInfo before = Record(item);
    const std::int32_t memorized = db.Header.Memorized;
    for (int row = 0; row < kElementDataRows; ++row)
      if (window->StringGrid1->item(row, 0)->text().toStdString() == c.label)
        window->StringGrid1->item(row, 1)->setText(c.typed);  // the editor's commit applies it
    const TElementInfo after = Record(item);
    EXPECT_EQ(after.AFactor, c.aFactor < 0 ? before.AFactor : c.aFactor);
    EXPECT_EQ(after.ForgettingIndex, c.fi < 0 ? before.ForgettingIndex : c.fi);
    EXPECT_EQ(db.Header.Memorized, memorized);
  }
  // Following the default reads as the default.
  EXPECT_EQ(Cell("Forgetting index"), "Default (" + std::to_string(db.Header.DefaultForgettingIndex) + "%)");
  EXPECT_EQ(Cell("A-Factor"), "1.060");

  // Learn-only access writes element records as learning does: a typed value is stored there too, and
  // the cell keeps showing it.
  SetAccessLevel(alLearnOnly);
  for (const auto& [label, typed] : {std::pair{"A-Factor", "2.5"}, std::pair{"Forgetting index", "12"}})
    for (int row = 0; row < kElementDataRows; ++row)
      if (window->StringGrid1->item(row, 0)->text().toStdString() == label)
        window->StringGrid1->item(row, 1)->setText(typed);
  EXPECT_EQ(Record(item).AFactor, 2500);
  EXPECT_EQ(Record(item).ForgettingIndex, 12);
  EXPECT_EQ(Cell("A-Factor"), "2.500");

  // Read-only access edits nothing.
  SetAccessLevel(alReadOnly);
  // The edit function is called directly here because its return value, false for a refused edit,
  // cannot be seen through the grid.
  EXPECT_FALSE(ApplyElementDataEdit(db, item, "A-Factor", "3.5"));
  EXPECT_EQ(Record(item).AFactor, 2500);
  SetAccessLevel(alFullAccess);
}

TEST_F(ElementDataWindowTest, TypeEditGoesThroughTheElementWindow) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  LearnNew(4);
  const std::int32_t memorized = db.Header.Memorized;
  const std::int32_t memorizedItems = db.Header.MemorizedItems;
  window->ShowElement(item);
  window->StringGrid1->setCurrentCell(11, 1);
  // The typed text may be in lower case and carry the status word. Since it names the type the
  // element already has, the edit reports false and asks nothing of the element window.
  EXPECT_FALSE(ApplyElementDataEdit(db, item, "Type", "pending item"));  // already an item
  EXPECT_TRUE(neighbours.typeChanges.empty());
  EXPECT_TRUE(ApplyElementDataEdit(db, item, "Type", "Topic"));
  ASSERT_EQ(neighbours.typeChanges.size(), 1u);
  EXPECT_EQ(neighbours.typeChanges[0], (std::pair<std::int32_t, int>{item, int(ElementType::Topic)}));
  EXPECT_EQ(Record(item).Type, ElementType::Topic);
  EXPECT_TRUE(neighbours.parameterDialogs.empty());
  // The type change moves the element's share of the statistics once, not twice.
  EXPECT_EQ(db.Header.Memorized, memorized);
  // The element stays memorized, so the total holds, but as a topic it no longer counts among the
  // memorized items. Moving its share twice would take off 2.
  EXPECT_EQ(db.Header.MemorizedItems, memorizedItems - 1);
  // A task opens the element parameters.
  EXPECT_TRUE(ApplyElementDataEdit(db, item, "Type", "task"));
  EXPECT_EQ(neighbours.parameterDialogs, std::vector<std::int32_t>{item});
}

TEST_F(ElementDataWindowTest, MovedRowStillGetsItsValue) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  // "Priority" (row 1) dragged below "Type".
  window->StringGrid1->verticalHeader()->moveSection(1, 11);
  EXPECT_EQ(ElementDataRowNames()[11], "Priority");
  EXPECT_EQ(ElementDataRowNames()[0], "Interval");
  window->ShowElement(item);
  EXPECT_EQ(window->StringGrid1->item(1, 0)->text().toStdString(), "Priority");
  EXPECT_NE(window->StringGrid1->item(1, 1)->text().toStdString().find("% (Pos="), std::string::npos);
  // The summaries follow the new order.
  EXPECT_EQ(ElementSummaryText().rfind(" Reps=0 Priority=", 0), 0u);
  // A double click opens the history of the shown element.
  emit window->StringGrid1->cellDoubleClicked(1, 1);
  EXPECT_EQ(neighbours.histories, std::vector<std::int32_t>{item});
}

TEST_F(ElementDataWindowTest, DifficultyMessage) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  EXPECT_EQ(ElementDifficultyText(db, item), "Element not memorized");
  LearnNew(4);
  const std::string text = ElementDifficultyText(db, item);
  EXPECT_EQ(text.rfind("ELEMENT DIFFICULTY\r\n\r\nInterval: ", 0), 0u) << text;
  // Only the line labels are checked, since the figures after them depend on the learning
  // algorithm.
  for (const char* line : {"\r\nLapses: ", "\r\nRepetitions: ", "\r\nA-Factor: ", "\r\nFirst grade: ",
                           "%\r\n\r\nWeighted Overall: "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // ShowElement is not called in this test, so the element the menu command works on is set by
  // hand.
  window->ShownElement = item;
  window->MIDifficulty->trigger();
  EXPECT_EQ(sink.Last(), text);
}

TEST(ElementDataCellColorTest, ColoursFollowLabelAndText) {
  // These colours are stored as 0x00BBGGRR with red in the lowest byte, so 0x0000FFFF is yellow,
  // the same as QColor(255, 255, 0).
  const std::int32_t aqua = 0x00FFFF00, yellow = 0x0000FFFF, lime = 0x0000FF00, red = 0x000000FF;
  // The table also fixes precedence: a dismissed topic is lime like any other topic, while a
  // dismissed item is yellow. Empty cells and a difficulty without a percentage get no colour.
  const struct {
    const char* label;
    const char* text;
    bool coloured;
    std::int32_t color;
  } cases[] = {
      {"Last repetition", "-", true, aqua},
      {"Last repetition", "[add: 2024-03-10]", true, aqua},
      {"Last repetition", "[dsm: 2024-03-10]", true, yellow},
      {"Last repetition", "2024-03-10 (today)", false, 0},
      {"Last repetition", "", false, 0},
      {"Type", "Dismissed Topic", true, lime},
      {"Type", "Dismissed Item", true, yellow},
      {"Type", "Memorized Item", true, aqua},
      {"Type", "Pending Task", true, red},
      {"Type", "Pending Item", false, 0},
      {"Priority", "12.5% (Pos=3)", true, PriorityToColor(12.5)},
      {"New Priority", "80% (Pos=9)", true, PriorityToColor(80)},
      {"Priority", "", false, 0},
      {"Difficulty", "55% (ordinal 3)", true, PercentTextToColor("55%")},
      {"Difficulty", "(ordinal 3)", false, 0},
      {"Interval", "5 days", false, 0},
  };
  for (const auto& c : cases) {
    // The start value is none of the four colours named above, so a call that returns true without
    // setting the colour fails in those rows.
    std::int32_t color = -7;
    EXPECT_EQ(ElementDataCellColor(c.label, c.text, color), c.coloured) << c.label << " " << c.text;
    if (c.coloured) {
      EXPECT_EQ(color, c.color) << c.label << " " << c.text;
    }
  }
  // This makes sure the percentage helper gives a real colour; if it fell back to the window
  // colour, the Difficulty row above would prove little.
  EXPECT_NE(PercentTextToColor("55%"), clWindow);
}

TEST(ElementDataHintTest, LabelsWithoutHintsAreTheirOwnHint) {
  EXPECT_EQ(ElementDataHint("Delay"), "Degree of delay of the planned review of the element");
  EXPECT_EQ(ElementDataHint("New Priority"), "New Priority");
  // The empty label is the exception: it yields the general hint for the window and not an empty
  // string.
  EXPECT_EQ(ElementDataHint(""), "Element Data window displays item and repetition parameters");
}

}  // namespace

/*
 * Gives each test a new, open collection and a core to drive, and lets it look at the results from
 * two sides: the stored records and the calls the view has collected. SetUp installs the
 * program-wide pieces first, then opens the collection and builds the core last; TearDown releases
 * the core before the collection it works on. AddElement writes through the database without
 * telling the core, so a test has to go to a new element to make it current. The temporary folder,
 * the clock and the message sink come from CollectionTest.
 */
#pragma once
// A collection created on disk the way the program creates one, elements appended under the root as
// the collection stores them (record, tree node, pending and priority queues), and the element
// window's core driven against it through a recording view.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "collection/collection_fixture.h"
#include "collection/commit.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/open_close.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/filled_elements.h"
#include "element_window/element_window_core.h"
#include "foundation/element_history.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/registry.h"

// Records what the core asks of the window.
class TRecordingView : public IElWindView {
 public:
  void ShowPage(const std::string& page) override { pages.push_back(page); }
  void SetComponentStates(int mode) override { componentModes.push_back(mode); }
  // The answers to the core's questions are plain fields, so a test sets hasAnswer, webBack,
  // videoPrompt or htmlLoading before the call that asks.
  bool HasAnswerComponents() override { return hasAnswer; }
  void SetDefaultFocus() override { ++focus; }
  void PostAutoplay(std::int32_t element) override { autoplays.push_back(element); }
  void ActivateElement(std::int32_t element) override { activated.push_back(element); }
  void DeactivateElement(std::int32_t element) override { deactivated.push_back(element); }
  void ResetElementState() override {}
  void CloseElementDialogs() override {}
  void SetViewSource(bool) override {}
  // Items and topics bring their new interval in different arguments; Outcome keeps the one that
  // applies, so tests can compare a single field.
  void ShowRepetitionOutcome(bool item, int grade, const TRepetitionData& data, int topicInterval) override {
    outcomes.push_back({item, grade, item ? data.NewInterval : topicInterval});
  }
  void GiveRepetitionFeedback() override { ++feedback; }
  void ClearShownRepetitionData(bool) override { ++cleared; }
  void StartRepetitionStopwatch() override { stopwatchRunning = true; }
  void StopRepetitionStopwatch() override { stopwatchRunning = false; }
  void UpdateHistoryButtons(bool back, bool forward) override { historyButtons = {back, forward}; }
  void UpdateDisplayButtons() override {}
  bool GoBackInWebPages() override { return webBack; }
  void SaveEditors() override { ++editorsSaved; }
  void ReleasePaintingLock() override { ++paintingReleases; }
  void SetTemplateFlags(std::uint8_t flags) override { templateFlags = flags; }
  void WriteComponentData(const TSaveRoute& route) override { routes.push_back(route); }
  void ShowElementData(std::int32_t) override {}
  void ActivateWindow() override { ++windowActivations; }
  bool VideoPromptOpen() override { return videoPrompt; }
  void RefreshAnalysisWindows() override { ++analysisRefreshes; }
  bool HTMLLoading() override { return htmlLoading; }
  // Also clears the flag, so the core is told that nothing is loading when it asks again.
  void AbandonHTMLLoading() override {
    htmlLoading = false;
    ++abandoned;
  }
  // Messages are only stored and not delivered; whatever handling one would cause does not happen
  // by itself.
  void PostMessage(int n, std::int32_t wParam, std::int32_t lParam) override { posted.push_back({n, wParam, lParam}); }

  struct Outcome {
    bool item;
    int grade;
    int interval;
  };
  // The page shown last, or an empty text before the first one, since back() must not be called on
  // an empty vector.
  std::string Page() const { return pages.empty() ? std::string() : pages.back(); }

  bool hasAnswer = true;
  bool webBack = false;
  bool htmlLoading = false;
  bool videoPrompt = false;
  int analysisRefreshes = 0;
  int windowActivations = 0, abandoned = 0;
  bool stopwatchRunning = false;
  int focus = 0, feedback = 0, cleared = 0, editorsSaved = 0, paintingReleases = 0;
  // -1 means that no flags were set yet; a real value comes from an 8-bit number and lies between
  // 0 and 255.
  int templateFlags = -1;
  std::array<bool, 2> historyButtons{};
  std::vector<std::string> pages;
  std::vector<int> componentModes;
  std::vector<std::int32_t> autoplays, activated, deactivated;
  std::vector<Outcome> outcomes;
  std::vector<TSaveRoute> routes;
  std::vector<std::array<std::int32_t, 3>> posted;
};

class ElementWindowTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetLearningNeighbours(&learning);
    // As fractions of 2^32 these are 0.5, 0.25 and 0.125, so random choices come out the same in
    // each run.
    random.values = {0x80000000u, 0x40000000u, 0x20000000u};
    SetRandomSource(&random);
    SetCollectionObject(&db);
    // Lets OpenCollection create the missing collection without a question that no test has
    // answered.
    db.CreateWithoutAsking = true;
    std::string path = dir.File("Learn");
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    CollectionSettings.SkipDrill = false;
    // Drops the messages of creating and opening, so tests see just what they cause themselves.
    sink.Clear();
    core = std::make_unique<TElWindCore>(db, view);
  }
  void TearDown() override {
    // The core was built on db and must be gone before the collection closes.
    core.reset();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    HistoryRecordingSuspended = false;
    // The settings are program-wide, so changes made by one test would otherwise carry over to the
    // next.
    CollectionSettings = TCollectionSettings();
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  // A new item whose question and answer are text components of its own.
  std::int32_t AddItem(const std::string& question, const std::string& answer) {
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetClassicTemplate();
    set.SetComponentText(1, question);
    set.SetComponentText(2, answer);
    // EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(set.Save(n));
    return n;
  }

  // Appends a pending element as the last child of parent; returns its number.
  std::int32_t AddElement(std::int32_t parent, ElementType type) {
    // Elements are numbered from 1 without gaps, so the next one gets the count plus 1.
    const std::int32_t n = db.ElementCount() + 1;
    TElementInfo record;
    db.NewElementInfo(record, type);
    db.WriteElementInfo(n, record);
    bool opened = false;
    db.OpenContentsFile(opened);
    TContentsNode p, node;
    db.ReadContentsNode(parent, p);
    node.Parent = parent;
    // Links the new node behind the present last child. If the parent's last child is 5 and n is
    // 6, node 5 gets NextSibling 6, node 6 gets PrevSibling 5, and FirstChild stays. A first child
    // becomes both FirstChild and LastChild.
    if (p.LastChild != 0) {
      TContentsNode last;
      db.ReadContentsNode(p.LastChild, last);
      last.NextSibling = n;
      node.PrevSibling = p.LastChild;
      WriteNode(p.LastChild, last);
    } else {
      p.FirstChild = n;
    }
    p.LastChild = n;
    ++p.Children;
    // Must come before the loop below, which reads the parent again to raise Descendants. Written
    // afterwards, this older copy would undo that increase.
    WriteNode(parent, p);
    WriteNode(n, node);
    // Climbs from the parent to the root, whose Parent is 0, adding 1 to the Descendants of each
    // ancestor; Children changes in the direct parent alone.
    for (std::int32_t a = parent; a != 0;) {
      TContentsNode up;
      db.ReadContentsNode(a, up);
      ++up.Descendants;
      WriteNode(a, up);
      a = up.Parent;
    }
    db.CloseContentsFile(opened);
    ++db.Header.Total;
    db.PendingQueue->Add(n, false);
    db.PriorityQueue->Add(n, false);
    PriorityQueueChanged();
    return n;
  }

  void WriteNode(std::int32_t n, const TContentsNode& node) {
    std::array<std::uint8_t, kContentsNodeSize> bytes{};
    // Node numbers start at 1 and file records at 0, so node 1 is record 0.
    EncodeContentsNode(node, bytes);
    db.ContentsFile.Write(n - 1, bytes.data());
  }

  // Reads the record anew on each call, so a test sees what was stored and not an earlier copy.
  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }

  // Today moves on by days; the outstanding queues are collected again.
  void AdvanceDays(int days) {
    clock.now += days;
    // Today must be brought up to date first, since the outstanding elements are chosen by it.
    db.RecomputeToday();
    db.LoadOrCollectOutstanding(true);
  }

  TStandInLearningNeighbours learning;
  TFixedRandom random;
  TDatabase db;
  TRecordingView view;
  // Declared after db and view and therefore destroyed before them, even without the reset in
  // TearDown.
  std::unique_ptr<TElWindCore> core;
};

// Operations over element sets that need the element window: a picture inserted into every element,
// Execute Done deleting an element or emptying a folder, and the window letting go of its element.
#include <QImage>
#include <filesystem>

#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "components/component_records.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "registries/registry.h"

namespace {

// Each test passes a queue of element numbers to the collection's subset operation while the
// fixture's window is open, then checks the stored component data, the window and the messages
// caught by the sink. Answers to questions must be queued in the sink before Run, because the
// operation asks them while it runs. A picture insertion also needs its registry member in the
// shared SubsetOperation.Picture beforehand.
class SubsetWindowTest : public ElWindTest {
 protected:
  void Run(std::initializer_list<std::int32_t> elements, int code) {
    TQueue q;
    for (std::int32_t e : elements) q.Add(e, false);
    db.ExecuteSubsetOperation(q, code);
  }
  // Writes an 8 by 8 red PNG and imports it into the image registry. The checks here are EXPECT
  // because ASSERT cannot be used in a function that returns a value, so the caller must test for
  // a member above 0 itself.
  std::int32_t Picture() {
    const std::string file = dir.File("red.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    SilentRegistryChanges = true;
    const std::int32_t member = db.ImageRegistry->ImportObject(file, "Red square");
    SilentRegistryChanges = false;
    EXPECT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
    return member;
  }
};

TEST_F(SubsetWindowTest, InsertPictureAddsAnImageShowingTheMemberToEveryLiveElement) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  const std::int32_t gone = AddItem("Capital of Chile?", "Santiago");
  const std::int32_t b = AddItem("Capital of Ghana?", "Accra");
  std::int64_t processed = 0;
  ASSERT_TRUE(db.DeleteBranch(gone, nullptr, processed));
  ASSERT_TRUE(db.IsDeleted(gone));
  const std::int32_t picture = Picture();
  ASSERT_GT(picture, 0);
  ASSERT_TRUE(SubsetOperationNeighbours().OperationAvailable(SubsetOp::InsertPicture));
  SubsetOperation.Picture = picture;
  sink.Clear();
  // The deleted element sits between two live ones, so the run has to pass over it and still reach
  // the last: three queued, two converted.
  Run({a, gone, b}, SubsetOp::InsertPicture);
  EXPECT_EQ(sink.Last(), "2 conversion(s) done");
  for (std::int32_t e : {a, b}) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    // The question and answer are components 1 and 2, so the picture becomes component 3.
    ASSERT_EQ(set.ComponentNo, 3) << e;
    EXPECT_EQ(set.GetComponentType(3), ctImage);
    EXPECT_EQ(set.GetImageMember(3), picture);
    EXPECT_EQ(StoredText(e, 1).empty(), false) << "the texts stay";
  }
  // The window shows the last element again, with its picture on screen.
  EXPECT_EQ(window->ElementNo(), b);
  EXPECT_EQ(window->Components().ComponentData().ComponentNo, 3);
}

TEST_F(SubsetWindowTest, ExecuteDoneDeletesALeafAndEmptiesAFolderAfterAsking) {
  const std::int32_t leaf = AddItem("Capital of Peru?", "Lima");
  const std::int32_t folder = AddItem("Countries", "");
  // The child is what sets the folder apart from the leaf: with it, Yes removes the components but
  // not the element.
  const std::int32_t child = AddElement(folder, ElementType::Topic);
  const std::int32_t kept = AddItem("Capital of Ghana?", "Accra");
  // Starting on an element outside the set lets the last check show that the run itself moved the
  // window.
  window->GoToElement(kept);
  sink.Clear();
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  Run({leaf, folder}, SubsetOp::ExecuteDone);
  const std::vector<std::string> asked = sink.Texts(TMsgDlgKind::Question);
  ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(sink.Texts());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(asked[0].rfind("Execute done?", 0), 0u);
  EXPECT_TRUE(db.IsDeleted(leaf));
  EXPECT_FALSE(db.IsDeleted(folder));
  EXPECT_FALSE(db.IsDeleted(child));
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(folder));
  EXPECT_EQ(set.ComponentNo, 0) << "the folder keeps its place and loses its components";
  EXPECT_EQ(window->ElementNo(), folder);
}

TEST_F(SubsetWindowTest, ExecuteDoneCancelledAtTheSecondElementStopsAfterIt) {
  const std::int32_t a = AddItem("One", "1");
  const std::int32_t b = AddItem("Two", "2");
  const std::int32_t c = AddItem("Three", "3");
  sink.Clear();
  // No leaves the first element and goes on, while Cancel at the second ends the run, so three
  // elements give only two questions.
  sink.Answer(mrNo);
  sink.Answer(mrCancel);
  Run({a, b, c}, SubsetOp::ExecuteDone);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question).size(), 2u) << ::testing::PrintToString(sink.Texts());
  for (std::int32_t e : {a, b, c}) EXPECT_FALSE(db.IsDeleted(e));
}

}  // namespace

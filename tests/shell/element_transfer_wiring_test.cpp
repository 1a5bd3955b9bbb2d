// An element carried to another collection through the program's own opening of the target, whose
// posted "collection opened" handling shows the target's root before the text is read.
#include <gtest/gtest.h>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"

namespace {

// Transfers one element through the element window's command, then destroys the main window and
// reads the target back with a separate database object. The checks therefore rest on what was
// stored in the collection, not on what a window still shows. ShapeOf reduces an element to its
// component count, first text and title, so the root and the appended element can be checked
// alike.
class ElementTransferWiring : public ProgramStartTest {
 protected:
  struct TTransferShape {
    int components = 0;
    std::string question, title;
  };
  static TTransferShape ShapeOf(TDatabase& d, std::int32_t e) {
    TComponentData own(&d), templ(&d), merged(&d);
    d.MergeTemplateComponents(e, own, templ, merged);
    TTransferShape s;
    s.components = merged.ComponentNo;
    // Components count from 1; with none, question stays empty.
    if (merged.ComponentNo > 0) merged.GetComponentPlainText(1, s.question);
    d.GetDisplayTitle(e, s.title);
    return s;
  }
};

TEST_F(ElementTransferWiring, TheTextGoesIntoTheAppendedElementNotTheTargetsRoot) {
  const std::string source = MakeCollection("Source");
  const std::string target = MakeCollection("Target");
  Start({source});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  TDatabase& db = TheCollection();
  const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
  ASSERT_GT(n, 0);
  {
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetClassicTemplate();
    set.SetComponentText(1, "Transferred question?");
    set.SetComponentText(2, "Transferred answer");
    ASSERT_TRUE(set.Save(n));
    db.SetElementTitle(n, "Transferred question?");
  }
  ElWind->GoToElement(n);
  Drain();
  ElWind->OnChooseTransferTarget = [&] { return target; };
  // Cleared after the setup, so the error check below sees only messages from the transfer
  // onwards.
  sink.Clear();
  sink.Answer(mrYes);  // back to the source
  ElWind->MITransferElementClick();
  Drain();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  // The program's window must be gone before the test opens the target itself.
  main.reset();
  Drain();

  TDatabase t;
  TCollectionObjectScope object(&t);
  std::string p = target;
  t.OpenCollection(p, false);
  ASSERT_TRUE(t.IsOpen) << ::testing::PrintToString(sink.Texts());
  // The root plus one appended element makes 2, so the transferred element is number 2.
  ASSERT_EQ(t.ElementCount(), 2);
  const TTransferShape root = ShapeOf(t, 1);
  EXPECT_EQ(root.title, "Target");
  // Text written into the root by mistake would show up here as components.
  EXPECT_EQ(root.components, 0);
  const TTransferShape added = ShapeOf(t, 2);
  EXPECT_EQ(added.components, 2);
  EXPECT_EQ(added.question, "Transferred question?");
  EXPECT_EQ(added.title, "Transferred question?");
  t.CloseCollection();
}

}  // namespace

// Edit > Add component for a picture or a sound: the component is added at once, empty and in the
// dragging state, beside the components the element has; no file is asked for.
#include <gtest/gtest.h>

#include <QAction>

#include <cmath>
#include <string>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "shell/ui/main_actions.h"

namespace {

// Triggers the main window's add commands on a displayed item and compares the element, the
// registry and the message sink before and after. SetUp finds the item and stores its number for
// the test to return to. A replaced file chooser reports whether a file was asked for, and Drain
// lets pending work finish before results are read.
class AddComponentTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(3);
    element = ShowFirstItem();
    ASSERT_NE(element, 0);
  }
  void TearDown() override {
    // The chooser captures locals of the loop by reference; clearing it here also covers a test
    // left early by an ASSERT.
    ChooseRegistryFile = nullptr;
    MainWindowTest::TearDown();
  }
  TComponentHost& Host() { return ElWind->Components(); }

  std::int32_t element = 0;
};

TEST_F(AddComponentTest, APictureOrSoundIsAddedEmptyBesideTheOtherComponentsWithoutAskingForAFile) {
  // The fraction is the share of the canvas width that the new component is expected to take.
  const struct {
    const char* command;
    std::uint8_t type;
    double fraction;
  } cases[] = {{"MIAddImage", ctImage, 0.5}, {"MIAddSound", ctSound, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ElWind->GoToElement(element);
    Drain();
    TDatabase& db = TheCollection();
    TRegistry& registry = *db.RegistryOfKind(ComponentTypeToRegistryKind(c.type));
    const int before = Host().ComponentCount();
    ASSERT_GT(before, 0) << "the sample item has its question and answer";
    // The position checked below holds for the first component of its type, so none may exist yet.
    ASSERT_EQ(Host().ComponentData().CountComponentsOfType(c.type), 0);
    const std::int32_t members = registry.SubsetCount(0);
    bool fileAsked = false;
    // Notes the call and returns an empty name, so an unexpected request shows up as a failed
    // check without blocking the test on a dialog.
    ChooseRegistryFile = [&](int, const std::string&) {
      fileAsked = true;
      return std::string();
    };
    sink.Clear();
    QAction* add = FindMainAction(c.command);
    ASSERT_NE(add, nullptr);
    add->trigger();
    Drain();
    EXPECT_FALSE(fileAsked);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    ASSERT_EQ(Host().ComponentCount(), before + 1);
    // Components are numbered from 1, so the count is also the number of the one just added.
    const int n = Host().ComponentCount();
    EXPECT_EQ(Host().GetType(n), c.type);
    EXPECT_EQ(Host().ComponentData().GetRegistryMember(n, registry.Kind), 0) << "empty";
    EXPECT_EQ(registry.SubsetCount(0), members) << "nothing imported";
    EXPECT_EQ(Host().ComponentData().GetComponentState(n), 1) << "dragging";
    // The first of its type takes the right part of the canvas, the fraction wide.
    const int cw = Host().CanvasWidth();
    int left = 0, top = 0, width = 0, height = 0;
    Host().ComponentData().GetCoordinates(n, left, top, width, height);
    // A margin of 10 is kept on both sides. On a canvas 1000 wide the picture starts at 510 and is
    // 480 wide, the sound starts at 710 and is 280 wide; both end at 990.
    EXPECT_EQ(left, int(std::nearbyint((1 - c.fraction) * cw)) + 10);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(width, int(std::nearbyint(c.fraction * cw)) - 20);
    // Takes the component off again, so the next round meets the item with its original
    // components.
    Host().DeleteComponent(n, false);
    Drain();
  }
}

}  // namespace

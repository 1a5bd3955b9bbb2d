// Groups of components: the registry they share, whether they take fonts, and a component found by
// its member's name.
#include <gtest/gtest.h>

#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/component_groups.h"
#include "element_window/element_window_core.h"
#include "element_window_fixture.h"
#include "registries/registry.h"

namespace {

// A set of components with their states, and what the two group functions must answer for it.
struct TGroupCase {
  const char* what;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> components;  // type, state
  bool linkable;
  std::uint8_t kind;
  bool fonts;
};

// The two functions treat a dragged component differently. It is left out when the common registry
// is sought, so the text alone decides on rkText, yet it counts for fonts, where the dragged image
// turns the answer to false. Components merely displayed count for neither.
TEST(ComponentGroups, KindsAndFontsOfTheComponentsBeingEdited) {
  const TGroupCase cases[] = {
      {"no components", {}, false, 0, false},
      {"none being edited", {{ctText, emDisplay}, {ctText, emDisplay}}, false, 0, false},
      {"two texts", {{ctText, emEditing}, {ctText, emEditing}}, true, rkText, true},
      {"a text and an image", {{ctText, emEditing}, {ctImage, emEditing}}, false, 0, false},
      {"a dragged image stays out of a link", {{ctImage, emDragging}, {ctText, emEditing}}, true, rkText, false},
      {"a text, a spell pad and a sound take fonts", {{ctText, emEditing}, {ctSpell, emDragging}, {ctSound, emEditing}},
       false, 0, true},
      {"images", {{ctImage, emEditing}, {ctImage, emEditing}}, true, rkImage, false},
  };
  for (const TGroupCase& c : cases) {
    TComponentData data(nullptr);
    int n = 0;
    for (auto [type, state] : c.components) {
      data.AddComponent(++n, type);
      data.SetComponentState(n, state);
    }
    std::uint8_t kind = 0;
    EXPECT_EQ(GetGroupPrimaryRegistry(data, kind), c.linkable) << c.what;
    // The kind means something only when the group can be linked, so it is not checked otherwise.
    if (c.linkable) { EXPECT_EQ(kind, c.kind) << c.what; }
    EXPECT_EQ(GroupUsesFonts(data), c.fonts) << c.what;
  }
  // The order is part of the result, with the sound registry first. The font kind fits with sounds
  // being accepted among components that take fonts.
  EXPECT_EQ(MemberKindsOfType(ctSound), (std::vector<std::uint8_t>{rkSound, rkText, rkFont}));
  EXPECT_TRUE(MemberKindsOfType(ctDownLine).empty());
}

using ComponentNames = ElementWindowTest;

// Components 1 and 3 share a name, and the search returns 1. A result of 0 means no match, which
// cannot be confused with a component because their numbers start at 1; an empty name finds
// nothing either.
TEST_F(ComponentNames, TheLowerNumberWinsForASharedName) {
  TComponentData data(&db);
  for (int n = 1; n <= 3; ++n) data.AddComponent(n, ctText);
  data.SetComponentText(1, "first");
  data.SetComponentText(2, "second");
  data.SetComponentText(3, "first");
  EXPECT_EQ(FindComponentByName(data, "first"), 1);
  EXPECT_EQ(FindComponentByName(data, "second"), 2);
  EXPECT_EQ(FindComponentByName(data, "First"), 0) << "names are compared case-sensitively";
  EXPECT_EQ(FindComponentByName(data, ""), 0);
}

}  // namespace

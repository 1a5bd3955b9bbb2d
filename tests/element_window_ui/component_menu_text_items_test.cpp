// The component menu's page and text items as the menu opens: the insert-link items, the reference
// submenu, the picture download and the text search, by the component's type and state and by whether an
// element is shown (the template pane shows none).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <functional>

#include "element_window/ui/menu_items.h"
#include "element_window/ui/template_el_wind.h"
#include "element_window_ui/el_wind_fixture.h"
#include "registries/registry.h"

namespace {

// Checks which page and text items the component menu offers by opening it on component 1 and
// reading each named item's visible and enabled flags. The fixture swaps the static element-number
// question for a stub that returns its start number, and puts the kept one back before the base
// teardown. The single test walks through four situations in order, each reusing or replacing the
// component the previous one left, and ends by checking that no message was shown.
class ComponentMenuTextItemsTest : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    keptAsk_ = TElWind::OnAskElementNumber;
    TElWind::OnAskElementNumber = [](std::int32_t start) { return start; };
  }
  void TearDown() override {
    TElWind::OnAskElementNumber = keptAsk_;
    ElWindTest::TearDown();
  }

 private:
  std::function<std::int32_t(std::int32_t)> keptAsk_;
};

struct TMenuItemCase {
  const char* name;
  bool visible, enabled;
};

// Opens the menu on component 1 of w (closing it again) and checks each item.
void ExpectComponentMenuItems(TElWind& w, std::initializer_list<TMenuItemCase> items) {
  // Opening the menu is what brings the items up to date, so it comes before any flag is read; the
  // flags are still readable once the menu is hidden.
  w.OpenComponentMenu(1, 0, 0);
  w.ComponentMenu->hide();
  for (const TMenuItemCase& item : items) {
    SCOPED_TRACE(item.name);
    QAction* a = NamedMenuItem(&w, item.name);
    // A missing item ends this helper only, skipping the items after it; the calling test goes on
    // to its next block.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->isVisible(), item.visible);
    EXPECT_EQ(a->isEnabled(), item.enabled);
  }
}

TEST_F(ComponentMenuTextItemsTest, PageItemsFollowTheTypeTheEditingStateAndTheShownElement) {
  {
    SCOPED_TRACE("a page in display");
    ShowOne(ctHTML, "<p>The page</p>");
    ASSERT_GE(window->Components().ComponentData().GetComponentState(1), emDisplay);
    ExpectComponentMenuItems(*window, {{"MILinkToURL", true, false},
                                       {"MILinkToElementNo", true, false},
                                       {"MIComponentReference", true, true},
                                       {"MIDownloadImages", true, true},
                                       {"MISearchText", true, true}});
  }
  {
    SCOPED_TRACE("a page being edited");
    // The page is the one shown above and only its state changes, so the two link items becoming
    // enabled is due to editing alone.
    window->Components().SetComponentState(1, emEditing);
    ExpectComponentMenuItems(*window, {{"MILinkToURL", true, true},
                                       {"MILinkToElementNo", true, true},
                                       {"MIComponentReference", true, true},
                                       {"MIDownloadImages", true, true},
                                       {"MISearchText", true, true}});
  }
  {
    SCOPED_TRACE("a text being edited");
    // This replaces the page as component 1, so the editing state has to be set again for the
    // text.
    ShowOne(ctText, "Paris");
    window->Components().SetComponentState(1, emEditing);
    ExpectComponentMenuItems(*window, {{"MILinkToURL", false, false},
                                       {"MILinkToElementNo", false, false},
                                       {"MIComponentReference", false, false},
                                       {"MIDownloadImages", false, false},
                                       {"MISearchText", true, true}});
  }
  {
    SCOPED_TRACE("a page of a template: no element shown");
    QWidget pane;
    auto* templates = new TTemplateElWind(db, &pane);
    templates->ShowTemplate(db.TemplateRegistry->FindTemplate("Article"));
    ASSERT_EQ(templates->ElementNo(), 0);
    ASSERT_EQ(templates->Components().GetType(1), ctHTML);
    // Same type and state as the edited page above, where all five items were enabled; with
    // element number 0 they stay visible but disabled, so the missing element alone accounts for
    // the difference.
    templates->Components().SetComponentState(1, emEditing);
    ExpectComponentMenuItems(*templates, {{"MILinkToURL", true, false},
                                          {"MILinkToElementNo", true, false},
                                          {"MIComponentReference", true, false},
                                          {"MIDownloadImages", true, false},
                                          {"MISearchText", true, false}});
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

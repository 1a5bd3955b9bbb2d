// A text's translation shown in place and its own text restored: by call, by the middle button.
#include "collection/settings.h"
#include "components/component_records.h"
#include "el_wind_fixture.h"
#include "support/eventually.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/el_wind_scripts.h"
#include "registries/registry.h"

namespace {

// Checks when a text component shows its translation and when it gets its own words back. Each
// test starts on an item whose first text, cat, has the translation Katze and whose second, house,
// has only a question mark. Translations are filed under the text's registry member, and the
// component host swaps what the label shows while the stored text stays. The tests change the
// global settings, so these are saved in setup and put back in teardown.
class Translation : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    saved = CollectionSettings;
    db.TranslationName = "german";
    db.CreateTranslationRegistry();
    ASSERT_TRUE(db.TranslationRegistry);
    element = AddItem("cat", "house");
    // The item must be shown first: the registry members used below are read from the window's
    // component data.
    window->GoToElement(element);
    TComponentData& data = window->Components().ComponentData();
    db.TextRegistry->ReplaceTranslation(data.GetRegistryMember(1, rkText), "cat", "Katze");
    db.TextRegistry->ReplaceTranslation(data.GetRegistryMember(2, rkText), "house", "?");
  }
  void TearDown() override {
    CollectionSettings = saved;
    ElWindTest::TearDown();
  }
  // Returns a marker instead of failing on a null label, so a component that is no longer a text
  // label shows up as a readable mismatch.
  QString Shown(int n) {
    auto* label = qobject_cast<TTextLabel*>(window->Components().Control(n));
    return label ? label->text() : QString("<no label>");
  }
  TCollectionSettings saved;
  std::int32_t element = 0;
};

TEST_F(Translation, TheTranslationReplacesTheTextUntilItIsRestored) {
  TComponentHost& host = window->Components();
  ASSERT_EQ(Shown(1), "cat");
  EXPECT_TRUE(host.TranslateComponent(1, false));
  EXPECT_EQ(Shown(1), "Katze");
  EXPECT_FALSE(host.TranslateComponent(1, false)) << "already translated";
  // The second argument forces a translation where hovering would be refused, but even then a
  // question mark counts as none and the call returns false.
  EXPECT_FALSE(host.TranslateComponent(2, true)) << "a translation of \"?\" keeps the text";
  EXPECT_EQ(Shown(2), "house");
  host.UntranslateAll(true);
  EXPECT_EQ(Shown(1), "cat");
  EXPECT_EQ(StoredText(element, 1), "cat") << "nothing is written";

  host.ComponentData().SetTestElement(1, 1);
  EXPECT_FALSE(host.TranslateComponent(1, false)) << "a test component is not translated on hover";
  EXPECT_TRUE(host.TranslateComponent(1, true));
  host.UntranslateAll(true);
}

// A text whose member lies beyond the end of the translation registry has no translation: nothing is
// shown and nothing is reported.
TEST_F(Translation, ATextBeyondTheTranslationsEndIsNotTranslated) {
  TComponentHost& host = window->Components();
  const std::int32_t later = AddItem("a word added after the translations", "answer");
  window->GoToElement(later);
  const std::int32_t member = host.ComponentData().GetRegistryMember(1, rkText);
  // Guards the premise: with a member inside the registry the test would pass without reaching the
  // case it is for.
  ASSERT_GT(member, db.TranslationRegistry->HighestPosition);
  // Messages from adding and showing the item are dropped, so that the last check sees only what
  // the translation attempt reports.
  sink.Clear();
  EXPECT_FALSE(host.TranslateComponent(1, true));
  EXPECT_EQ(Shown(1), "a word added after the translations");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(Translation, TheMiddleButtonTranslatesAndRestores) {
  TComponentHost& host = window->Components();
  CollectionSettings.TranslationOnMiddleClick = true;
  CollectionSettings.PhoneticOnMiddleClick = false;
  QWidget* label = host.Control(1);
  ASSERT_NE(label, nullptr);
  QTest::mouseClick(label, Qt::MiddleButton);
  EXPECT_EQ(Shown(1), "Katze");
  QTest::mouseClick(label, Qt::MiddleButton);
  EXPECT_EQ(Shown(1), "cat");
  // The label shows cat again at this point, so with the switch off a third click must leave it
  // unchanged.
  CollectionSettings.TranslationOnMiddleClick = false;
  QTest::mouseClick(label, Qt::MiddleButton);
  EXPECT_EQ(Shown(1), "cat");
}

// A left click on a text showing its translation gives it its own words back.
TEST_F(Translation, ALeftClickRestoresTheText) {
  TComponentHost& host = window->Components();
  CollectionSettings.TranslationOnMiddleClick = true;
  CollectionSettings.EditOnClick = false;  // the click only uses the text
  QWidget* label = host.Control(1);
  ASSERT_NE(label, nullptr);
  QTest::mouseClick(label, Qt::MiddleButton);
  ASSERT_EQ(Shown(1), "Katze");
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(Shown(1), "cat");
  // The left click that restores the text must not also put the component into editing.
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDisplay);
}

TEST_F(Translation, HoverTranslatesOnlyWithTheSwitchOn) {
  TComponentHost& host = window->Components();
  CollectionSettings.TranslationOnMouseMove = false;
  EXPECT_FALSE(host.TranslateOnHover(1));
  CollectionSettings.TranslationOnMouseMove = true;
  EXPECT_TRUE(host.TranslateOnHover(1));
  // Read straight away, before events are processed again, because the translation lasts only
  // until the next check of the pointer.
  EXPECT_EQ(Shown(1), "Katze");
  // The pointer is not over the label: the next check restores the text.
  EXPECT_TRUE(Eventually([&] { return Shown(1) == "cat"; })) << Shown(1).toStdString();
}

TEST_F(Translation, AltUTranslatesEveryTextAndAgainRestoresThem) {
  TComponentHost& host = window->Components();
  host.ComponentData().SetTestElement(1, 1);  // a test component too: the command forces it
  // The key goes to the window as a shortcut, and Qt matches shortcuts against the active window.
  window->activateWindow();
  QTest::keyClick(window.get(), Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(Shown(1), "Katze");
  EXPECT_EQ(Shown(2), "house") << "a translation of \"?\" keeps the text";
  // The second press restores, although the second text never showed a translation: one translated
  // text is enough to turn the command round.
  QTest::keyClick(window.get(), Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(Shown(1), "cat");
  EXPECT_EQ(StoredText(element, 1), "cat") << "nothing is written";
}

TEST_F(Translation, TheTranslationShowsInTheTranslationFont) {
  TComponentHost& host = window->Components();
  db.TranslationFontName = "Courier";
  // Taken before translating, as the size to compare with once the font family has changed.
  const int size = host.Control(1)->font().pointSize();
  EXPECT_TRUE(host.TranslateComponent(1, true));
  EXPECT_EQ(host.Control(1)->font().family(), "Courier");
  EXPECT_EQ(host.Control(1)->font().pointSize(), size) << "the component's own size stays";
  host.UntranslateAll(true);
  db.TranslationFontName.clear();
}

TEST_F(Translation, ALabelOfARunningDragTestIsNotTranslatedOnHover) {
  TComponentHost& host = window->Components();
  TDragMatchSetup setup;
  setup.Mode = 1;
  setup.Picture = 2;
  // Component 1 is a label of the drag test, so the unforced call below is refused and the forced
  // one goes through.
  setup.Labels = {1};
  setup.Rectangles = {{0, 0}, {10, 10}};
  TElWindScripts::Of(*window).SetDragMatch(setup);
  EXPECT_FALSE(host.TranslateComponent(1, false));
  EXPECT_EQ(Shown(1), "cat");
  EXPECT_TRUE(host.TranslateComponent(1, true)) << "a middle click still translates";
  // The text is restored first, since a component already translated would make the last unforced
  // call return false for another reason.
  host.UntranslateAll(true);
  // Clears the drag test, after which the same unforced call on component 1 succeeds.
  TElWindScripts::Of(*window).ResetElementState();
  EXPECT_TRUE(host.TranslateComponent(1, false));
  host.UntranslateAll(true);
}

}  // namespace

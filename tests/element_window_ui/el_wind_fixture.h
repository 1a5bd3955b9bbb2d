#pragma once
// The element window on screen (offscreen platform) over a real collection, with helpers to make
// items, read what was stored and type keys as the user does.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>

#include "components/component_data.h"
#include "element_window/element_window_fixture.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "navigation/ui/contents_window.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "support/rtf_member.h"

class ElWindTest : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    core.reset();  // the window brings its own core
    window = std::make_unique<TElWind>(db);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  }
  void TearDown() override {
    // Registry windows read the collection; as when a collection closes, they go before it.
    CloseRegistryWindows();
    window.reset();
    // Contents windows are bound to this test's collection.
    while (TContentsWindow* contents = ContentsWindow()) delete contents;
    HTMLLoading = false;
    ElementWindowTest::TearDown();
  }

  // The collection closed and opened again as at the next start; the window stays.
  void ReopenCollection() {
    std::string path = db.BasePath;
    window->CollectionClosed();
    db.CloseCollection();
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
  }

  // An item of one component of the type holding text, shown in the window and made current.
  std::int32_t ShowOne(std::uint8_t type, const std::string& text, int height = 150) {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, type));
    set.SetCoordinates(1, 10, 10, 500, height);
    if (type == ctRTF) {
      const std::int32_t member = AddRtfMember(*db.TextRegistry, text);
      EXPECT_GT(member, 0);
      set.SetTextItem(1, member, false);
    } else {
      set.SetComponentText(1, text);
    }
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    EXPECT_EQ(window->ElementNo(), e);
    window->Components().SetCurrentComponent(1);
    return e;
  }

  // Element e gets a third component: a button running a script that waits a minute, so that it is still
  // running when the test acts.
  void AddWaitingScript(std::int32_t e) {
    const std::int32_t member = AddEmptyObjectMember(*db.ScriptRegistry, "Long");
    std::int32_t p = member;
    ASSERT_TRUE(SaveScript(*db.ScriptRegistry, {"WAIT 60000", "HIDE 1"}, p, false));
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(3, ctScript));
    set.SetScriptMember(3, member);
    set.SetCoordinates(3, 10, 300, 120, 40);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }

  // A topic of one rich text, "Line 1" .. "Line n" a paragraph each, in a box of 400 x 200 at 10,10.
  std::int32_t AddLongRichTextTopic(int lines) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    for (int line = 1; line <= lines; ++line) rtf += "Line " + std::to_string(line) + "\\par ";
    rtf += "}";
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctRTF));
    set.SetCoordinates(1, 10, 10, 400, 200);
    set.SetTextItem(1, AddRtfMember(*db.TextRegistry, rtf), false);
    EXPECT_TRUE(set.Save(e));
    return e;
  }

  // A topic on the video layout: the player page with its markup and a page of notes.
  std::int32_t AddVideoTopic(const std::string& markup) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    set.SetYouTubeTemplate();
    set.SetComponentText(1, markup);
    set.SetComponentText(2, "<p>Notes on the talk</p>");
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  std::string StoredText(std::int32_t element, int component) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(element));
    std::string text;
    if (component <= set.ComponentNo) set.GetComponentText(component, text);
    return text;
  }
  // A key as the user types it: to the widget with the focus.
  void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window.get(), Qt::Key(key), modifiers);
  }
  bool Visible(int n) {
    QWidget* c = window->Components().Control(n);
    return c && c->isVisible();
  }

  std::unique_ptr<TElWind> window;
};

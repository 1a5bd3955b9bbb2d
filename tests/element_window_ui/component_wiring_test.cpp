// The element window and its components: links followed from a component, the component menu and
// the element menu's component items, the selection keys, the dialogs the components ask through,
// playing and deleting every component.
#include <QAction>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScrollArea>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "support/main_window_font.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/align_dialog.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/access_level.h"
#include "foundation/open_external.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/screen_cursors.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "support/eventually.h"
#include "support/local_http_server.h"
#include "support/recording_system_ui.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

namespace fs = std::filesystem;

namespace {

class ComponentWiringTest : public ElWindTest {
 protected:
  void TearDown() override {
    if (window && window->ComponentMenu) window->ComponentMenu->hide();
    ElWindTest::TearDown();
  }
  // An element whose own components have the given types, one under the other.
  std::int32_t AddElementWith(std::initializer_list<std::uint8_t> types, const std::string& text = "") {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    for (std::uint8_t t : types) {
      EXPECT_TRUE(set.AddComponent(set.ComponentNo + 1, t));
      set.SetCoordinates(set.ComponentNo, 10, 10 + 60 * (set.ComponentNo - 1), 300, 50);
    }
    if (!text.empty()) set.SetComponentText(1, text);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  QAction* Item(const char* name) {
    if (auto* a = window->findChild<QAction*>(name)) return a;
    if (auto* m = window->findChild<QMenu*>(name)) return m->menuAction();
    ADD_FAILURE() << "no item " << name;
    static QAction none;
    return &none;
  }
  // A right click on the control of component n, as the mouse gives it.
  void RightClick(int n) {
    QWidget* control = window->Components().Control(n);
    ASSERT_NE(control, nullptr);
    const QPoint at(5, 5);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &e);
  }
  void Deliver() {
    for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(window.get());
  }
};

// Ctrl+click on a page browsed away from stores the editors, shows the component's own document again and
// opens its file.
TEST_F(ComponentWiringTest, ACtrlClickOnABrowsedPageShowsItsOwnDocumentAgain) {
  TLocalHttpServer server;
  server.answers["/next.htm"].body = "<html><head><title>next</title></head><body><p>Next</p></body></html>";
  const std::int32_t page =
      AddElementWith({ctHTML}, "<p>Own words <a id=\"go\" href=\"" + server.Url("/next.htm") + "\">next</a></p>");
  window->GoToElement(page);
  const auto web = [&] { return qobject_cast<TWeb*>(window->Components().Control(1)); };
  ASSERT_TRUE(web() && web()->WaitForDocument());
  QTest::keyRelease(window.get(), Qt::Key_Shift);
  QVariant v;
  ASSERT_TRUE(web()->Run("document.getElementById('go').click(); true", v));
  ASSERT_TRUE(Eventually([&] { return web() && web()->title() == "next"; }));
  ASSERT_EQ(web()->NavigationDepth, 1);
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  ASSERT_TRUE(window->ComponentCtrlClick(1));
  EXPECT_EQ(web()->NavigationDepth, 0);
  EXPECT_TRUE(Eventually([&] { return !ui.opened.empty(); }));  // the page's file
  SetSystemUi(nullptr);
  ASSERT_TRUE(Eventually([&] { return web() && web()->Loaded() && web()->url().scheme() != "http"; }));
  std::string shown;
  ASSERT_TRUE(web()->StoredText(shown));
  EXPECT_NE(shown.find("Own words"), std::string::npos) << shown;
}

// A plain click on a web link in a page being read follows it inside the component; Back steps back through
// the pages followed, then shows the component's own page again, and only then leaves the element. Nothing
// of the pages followed is stored. (The pages come from a server of the test's own on this computer.)
TEST_F(ComponentWiringTest, WebLinksAreFollowedInsideThePageAndBackReturnsToIt) {
  TLocalHttpServer server;
  server.answers["/next.htm"].body = QByteArray::fromStdString(
      "<html><head><title>next</title></head><body><p><a id=\"on\" href=\"" + server.Url("/third.htm") +
      "\">on</a></p></body></html>");
  server.answers["/third.htm"].body = "<html><head><title>third</title></head><body><p>Third</p></body></html>";
  const std::int32_t before = AddElementWith({ctHTML}, "<p>Before</p>");
  const std::int32_t page =
      AddElementWith({ctHTML}, "<p>Own words <a id=\"go\" href=\"" + server.Url("/next.htm") + "\">next</a></p>");
  window->GoToElement(before);
  window->GoToElement(page);
  const auto web = [&] { return qobject_cast<TWeb*>(window->Components().Control(1)); };
  ASSERT_TRUE(web() && web()->WaitForDocument());
  const auto click = [&](const char* id) {
    QVariant v;
    return web()->Run(QString("document.getElementById('%1').click(); true").arg(id), v);
  };
  const auto shows = [&](const QString& title) {
    return Eventually([&] { return web() && web()->title() == title; });
  };
  // The click below is a plain one: no Shift an earlier key click may have left held.
  QTest::keyRelease(window.get(), Qt::Key_Shift);
  ASSERT_EQ(int(QGuiApplication::keyboardModifiers()), 0);
  ASSERT_TRUE(click("go"));
  ASSERT_TRUE(shows("next")) << web()->url().toString().toStdString() << " depth " << web()->NavigationDepth
                             << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(web()->NavigationDepth, 1);
  EXPECT_FALSE(window->Components().UsesOwnMenuOf(1)) << "the engine's menu shows";
  ASSERT_TRUE(Eventually([&] { return click("on"); }));
  ASSERT_TRUE(shows("third")) << web()->title().toStdString();
  EXPECT_EQ(web()->NavigationDepth, 2);
  window->SaveElement();

  window->BackButton->click();
  EXPECT_EQ(window->ElementNo(), page);
  ASSERT_TRUE(shows("next")) << web()->title().toStdString();
  EXPECT_EQ(web()->NavigationDepth, 1);
  window->BackButton->click();
  Deliver();
  EXPECT_EQ(window->ElementNo(), page);
  ASSERT_TRUE(Eventually([&] { return web() && web()->Loaded() && web()->url().scheme() != "http"; }))
      << web()->url().toString().toStdString();
  EXPECT_EQ(web()->NavigationDepth, 0);
  std::string shown;
  ASSERT_TRUE(web()->StoredText(shown));
  EXPECT_NE(shown.find("Own words"), std::string::npos) << shown;
  window->SaveElement();
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(page));
  std::string stored;
  set.GetComponentHTML(1, stored);
  EXPECT_NE(stored.find("Own words"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("Third"), std::string::npos) << stored;

  window->BackButton->click();
  EXPECT_EQ(window->ElementNo(), before);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentWiringTest, CollectionLinksClickedInAComponentAreFollowed) {
  const std::int32_t target = AddItem("Target", "T");
  const std::int32_t member = db.TextRegistry->AddText("A note");
  const std::int32_t page = AddElementWith({ctHTML}, "<a href=\"x\">link</a>");
  struct Case {
    std::string address;
    std::int32_t shown;   // the element shown afterwards
    std::string message;  // the last message shown, "" none
  };
  const Case cases[] = {
      {"KorvantisElementNo=(" + std::to_string(target) + ")", target, ""},
      {"file:///somewhere/KorvantisElementNo=(" + std::to_string(target) + ")", target, ""},
      // A number that is not one stops the whole address: the slot file is not opened either.
      {"KorvantisElementNo=(abc)KorvantisSlotFile=(1)", page, ""},
      {"KorvantisElementNo=(-3)", page, ""},
      {"KorvantisRegistryMember=(" + std::to_string(member) + ",text)", page, "Registry reference:\r\n\"A note\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    window->GoToElement(page);
    sink.Clear();
    auto* html = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(html->LinkClicked);
    html->LinkClicked(c.address);
    EXPECT_EQ(window->ElementNo(), page);  // the click's own event finishes first
    Deliver();
    EXPECT_EQ(window->ElementNo(), c.shown);
    EXPECT_EQ(sink.Last(), c.message);
  }
  // A slot that holds no file is reported once, not passed over in silence.
  {
    window->GoToElement(page);
    sink.Clear();
    auto* html = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_NE(html, nullptr);
    html->LinkClicked("KorvantisSlotFile=(999)");
    Deliver();
    EXPECT_EQ(window->ElementNo(), page);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.Last(), "Cannot process Korvantis filespace slot");
  }
  sink.Clear();
  EXPECT_FALSE(window->ProcessInternalHyperlink("https://example.org/"));
  EXPECT_TRUE(window->ProcessInternalHyperlink("KorvantisElementTitle=(no such title)"));
  Deliver();
  EXPECT_EQ(window->ElementNo(), page);
  EXPECT_TRUE(sink.shown.empty());
}

// The alignment last set on a text is the collection's "Text Align", which new texts and sounds take.
// Each control shows the cursor of what a click on it does: the rocket where a click starts something, the
// sound where it plays one, the hand where it follows a hyperlink, else the arrow; a sound's caption keeps the
// arrow while it is edited.
TEST_F(ComponentWiringTest, EachComponentShowsTheCursorOfWhatAClickDoes) {
  // The main window registers the program's cursors at its creation.
  ASSERT_TRUE(LoadCursorResource("ROCKET", crRocket));
  ASSERT_TRUE(LoadCursorResource("SOUND", crSound));
  TempDir dir;
  const std::string wav = dir.File("tone.wav");
  WriteToneWav(wav, 200, 8000, 40, 8000);
  SilentRegistryChanges = true;
  const std::int32_t sound = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, "tone", false, true, 0);
  SilentRegistryChanges = false;
  ASSERT_GT(sound, 0);
  const std::int32_t e = AddElementWith({ctScript, ctText, ctText, ctText, ctSound, ctSound});
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.SetClickPlay(2, 5);
    set.SetHyperlink(3, 1);
    set.SetSoundMember(5, sound);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  const auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() && (a.shape() != Qt::BitmapCursor || a.pixmap().toImage() == b.pixmap().toImage());
  };
  const QCursor rocket = ScreenCursor(crRocket), play = ScreenCursor(crSound), arrow(Qt::ArrowCursor),
                hand(Qt::PointingHandCursor);
  ASSERT_EQ(rocket.shape(), Qt::BitmapCursor);
  ASSERT_FALSE(same(rocket, play));
  const struct {
    int n;
    const QCursor& cursor;
  } cases[] = {{1, rocket}, {2, rocket}, {3, hand}, {4, arrow}, {5, play}, {6, arrow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_NE(host.Control(c.n), nullptr);
    EXPECT_TRUE(same(host.Control(c.n)->cursor(), c.cursor));
  }
  auto* panel = qobject_cast<TMediaPanel*>(host.Control(5));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(same(panel->PlayButton->cursor(), play));
  EXPECT_TRUE(same(panel->Caption->cursor(), play)) << "shown, the caption plays too";
  host.SetComponentState(5, emEditing);
  EXPECT_TRUE(same(panel->Caption->cursor(), arrow));
  host.SetComponentState(5, emDisplay);
  EXPECT_TRUE(same(panel->Caption->cursor(), play));
}

TEST_F(ComponentWiringTest, NewTextsAndSoundsTakeTheAlignmentLastSet) {
  window->GoToElement(AddElementWith({ctText}, "aligned"));
  TComponentHost& host = window->Components();
  host.SetCurrentComponent(1);
  Item("MIAlignRight")->trigger();
  EXPECT_EQ(host.ComponentData().GetAlignment(1), taRightJustify);
  // The alignment submenu shows the text's alignment.
  emit window->findChild<QMenu*>("MITextAlignment")->aboutToShow();
  EXPECT_TRUE(Item("MIAlignRight")->isChecked());
  EXPECT_FALSE(Item("MIAlignLeft")->isChecked());
  EXPECT_FALSE(Item("MIAlignCenter")->isChecked());
  for (std::uint8_t type : {ctText, ctSound}) {
    ASSERT_TRUE(host.AddComponentRecord(10, 300, 200, 40, type));
    EXPECT_EQ(host.ComponentData().GetAlignment(host.ComponentData().ComponentNo), taRightJustify)
        << "type " << int(type);
  }
}

// A text being edited shows in its editor with the alignment it shows with on the page, and an alignment
// chosen while it is edited shows there at once.
TEST_F(ComponentWiringTest, TheEditorOfATextShowsItsAlignment) {
  window->GoToElement(AddElementWith({ctText}, "aligned"));
  TComponentHost& host = window->Components();
  host.SetCurrentComponent(1);
  Item("MIAlignCenter")->trigger();
  host.SetComponentState(1, emEditing);
  ASSERT_TRUE(host.Editor(1) && host.Editor(1)->Memo);
  QPlainTextEdit* memo = host.Editor(1)->Memo;
  const auto shown = [&] { return memo->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask; };
  EXPECT_EQ(shown(), Qt::AlignHCenter);
  Item("MIAlignRight")->trigger();
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  EXPECT_EQ(shown(), Qt::AlignRight);
  Item("MIAlignLeft")->trigger();
  EXPECT_EQ(shown(), Qt::AlignLeft);
}

// An alignment is part of a text's look: on an element that takes its texts from a template it goes into
// the template and is still there when the element is shown again.
TEST_F(ComponentWiringTest, AnAlignmentChosenOnATemplatedElementIsKept) {
  const std::int32_t t = db.TemplateRegistry->AddText("One text");
  db.TemplateRegistry->SetMemberFormat(t, 1);
  db.TemplateRegistry->SetFilespaceSlot(t, -1);
  TComponentData layout(&db);
  ASSERT_TRUE(layout.AddComponent(1, ctText));
  layout.SetCoordinates(1, 10, 10, 300, 60);
  ASSERT_TRUE(layout.SaveAsTemplate(t));
  const std::int32_t item = AddElement(1, ElementType::Item);
  db.SetElementTemplate(item, t);
  const std::int32_t other = AddItem("Other", "Thing");
  window->GoToElement(item);
  TComponentHost& host = window->Components();
  int n = 0;
  for (int c = host.ComponentCount(); c >= 1; --c)
    if (host.GetType(c) == ctText) n = c;
  ASSERT_GT(n, 0);
  host.SetCurrentComponent(n);
  Item("MIAlignCenter")->trigger();
  window->GoToElement(other);
  window->GoToElement(item);
  EXPECT_EQ(host.ComponentData().GetAlignment(n), taCenter);
}

TEST_F(ComponentWiringTest, RightClickOnATextOpensItsMenuAndTheAnswerSideIsSaved) {
  const std::int32_t a = AddItem("Question", "Answer");
  const std::int32_t b = AddItem("Other", "Thing");
  window->GoToElement(a);
  RightClick(1);
  ASSERT_TRUE(window->ComponentMenu->isVisible());
  EXPECT_EQ(window->Components().CurrentComponent, 1);
  // A text: click-to-play, colours and the registry link items; no sound menu.
  for (const char* name : {"MICompMode", "MIDisplayAt", "MIAnswer", "MIClickPlay", "MICompColor", "MIDefaultColor",
                           "MILinksMenu", "MIDeleteLink", "MIRenameMember", "MISendToBack", "MIDeleteComponent"}) {
    EXPECT_TRUE(Item(name)->isVisible()) << name;
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(Item("MISoundMenu")->isVisible());
  EXPECT_FALSE(Item("MIPlayAt")->isVisible());
  // Hyperlinks and registry links share one link submenu.
  EXPECT_EQ(window->ComponentMenu->findChildren<QMenu*>("MILinksMenu").size(), 1);
  EXPECT_FALSE(Item("MIAnswer")->isChecked());
  EXPECT_FALSE(Item("MIDefaultColor")->isChecked());  // the classic layout colours its texts
  EXPECT_EQ(Item("MIClickPlay")->text(), "P&lay None On Click");
  window->ComponentMenu->hide();

  Item("MIAnswer")->trigger();
  EXPECT_TRUE(window->Core().Modified);
  window->OpenComponentMenu(2, 0, 0);
  EXPECT_TRUE(Item("MIAnswer")->isChecked());
  window->ComponentMenu->hide();

  window->GoToElement(b);
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(a));
  EXPECT_TRUE(stored.IsAnswerComponent(1));
  EXPECT_TRUE(stored.IsAnswerComponent(2));
}

TEST_F(ComponentWiringTest, MenuItemsFollowTheComponentType) {
  const std::int32_t e = AddElementWith({ctImage, ctSound, ctRect, ctDownLine});
  window->GoToElement(e);
  struct Case {
    int component;
    bool clickPlay, sound, colour, links;
  };
  // A shape keeps the link submenu for its hyperlink; only lines have none.
  const Case cases[] = {{1, true, false, false, true},
                        {2, false, true, true, true},
                        {3, true, false, true, true},
                        {4, false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    window->OpenComponentMenu(c.component, 0, 0);
    EXPECT_TRUE(window->ComponentMenu->isVisible());
    EXPECT_EQ(Item("MIClickPlay")->isVisible(), c.clickPlay);
    EXPECT_EQ(Item("MISoundMenu")->isVisible(), c.sound);
    EXPECT_EQ(Item("MIPlayAt")->isVisible(), c.sound);
    EXPECT_EQ(Item("MICompColor")->isVisible(), c.colour);
    EXPECT_EQ(Item("MILinksMenu")->isVisible(), c.links);
    EXPECT_TRUE(Item("MIHyperlink")->isVisible());
    window->ComponentMenu->hide();
  }
  // The frames-per-step item stays hidden, on a video too.
  window->GoToElement(AddElementWith({ctVideo}));
  window->OpenComponentMenu(1, 0, 0);
  EXPECT_FALSE(Item("MIFrames")->isVisible());
  window->ComponentMenu->hide();
  window->GoToElement(e);
  // Without full access no component menu opens.
  SetAccessLevel(alLearnOnly);
  RightClick(1);
  EXPECT_FALSE(window->ComponentMenu->isVisible());
}

// A sound's player pane opens the component menu only from user level 2 on.
TEST_F(ComponentWiringTest, APlayerPaneOpensTheComponentMenuFromTheMiddleUserLevel) {
  window->GoToElement(AddElementWith({ctSound}, ""));
  const int kept = CollectionSettings.UserLevel;
  for (int level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    CollectionSettings.UserLevel = level;
    window->ComponentMenu->hide();
    RightClick(1);
    EXPECT_EQ(window->ComponentMenu->isVisible(), level >= 2);
  }
  window->ComponentMenu->hide();
  CollectionSettings.UserLevel = kept;
}

// Below full access the pane's menu still opens by the user level: the pane's component becomes current
// and the commands that would change it are shown disabled; full access offers them again.
TEST_F(ComponentWiringTest, APlayerPaneOpensItsMenuAtLearnOnlyAccessByTheUserLevel) {
  window->GoToElement(AddElementWith({ctText, ctSound, ctVideo}, "Caption"));
  const int kept = CollectionSettings.UserLevel;
  SetAccessLevel(alLearnOnly);
  for (const int n : {2, 3})
    for (const int level : {0, 1, 2, 3}) {
      SCOPED_TRACE("component " + std::to_string(n) + ", user level " + std::to_string(level));
      CollectionSettings.UserLevel = std::uint8_t(level);
      window->Components().SetCurrentComponent(1);
      window->ComponentMenu->hide();
      RightClick(n);
      EXPECT_EQ(window->ComponentMenu->isVisible(), level >= 2);
      EXPECT_EQ(window->Components().CurrentComponent, level >= 2 ? n : 1);
      if (level < 2) continue;
      EXPECT_TRUE(Item("MISoundMenu")->isVisible());
      EXPECT_EQ(Item("MIPlayAt")->isVisible(), n == 2);
      for (const char* name : {"MIAnswer", "MIDisplayAt", "MISoundMenu", "MILinksMenu", "MIDeleteComponent"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
      for (const char* name : {"MIEditMenu", "MISendToBack"}) EXPECT_TRUE(Item(name)->isEnabled()) << name;
    }
  window->ComponentMenu->hide();
  // A text keeps its own menu below full access.
  RightClick(1);
  EXPECT_FALSE(window->ComponentMenu->isVisible());
  SetAccessLevel(alFullAccess);
  RightClick(2);
  ASSERT_TRUE(window->ComponentMenu->isVisible());
  for (const char* name : {"MIAnswer", "MIDisplayAt", "MISoundMenu", "MILinksMenu", "MIDeleteComponent"})
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  window->ComponentMenu->hide();
  CollectionSettings.UserLevel = kept;
}

TEST_F(ComponentWiringTest, DialogsRunThroughTheWindowWithTheElementHeld) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentData& data = window->Components().ComponentData();
  const std::uint8_t before = data.GetDisplayAt(1);
  std::vector<std::string> captions;
  std::vector<int> given;
  bool heldDuringDialog = false;
  window->DisplayTimeDialog = [&](std::uint8_t flags, const std::string& caption) {
    captions.push_back(caption);
    given.push_back(flags);
    heldDuringDialog = window->Core().DeactivationLock;
    return std::uint8_t(3);  // editing and dragging only: the Clear button's set
  };
  window->OpenComponentMenu(1, 0, 0);
  Item("MIDisplayAt")->trigger();
  window->ComponentMenu->hide();
  ASSERT_EQ(captions, std::vector<std::string>{"Display at"});
  EXPECT_EQ(given[0], before);
  EXPECT_TRUE(heldDuringDialog);
  EXPECT_FALSE(window->Core().DeactivationLock);
  EXPECT_EQ(data.GetDisplayAt(1), 3);
  EXPECT_FALSE(Visible(1));  // hidden at once in display
  EXPECT_TRUE(window->Core().Modified);

  window->ColorDialog = [&](std::int32_t& color) {
    heldDuringDialog = window->Core().DeactivationLock;
    color = 0x00123456;
    return true;
  };
  heldDuringDialog = false;
  window->OpenComponentMenu(2, 0, 0);
  Item("MICompColor")->trigger();
  window->ComponentMenu->hide();
  EXPECT_TRUE(heldDuringDialog);
  EXPECT_EQ(data.GetColor(2), 0x00123456);
  EXPECT_EQ(db.TextBackgroundColor, 0x00123456) << "a text's colour is the collection's text background";
}

// While the component numbers are shown the caption leads with the element's number.
TEST_F(ComponentWiringTest, TheNumberOverlayPutsTheElementsNumberInTheCaption) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  const QString title = window->windowTitle();
  ASSERT_FALSE(title.isEmpty());
  window->Components().ShowComponentNumbers(true);
  EXPECT_EQ(window->windowTitle(), QString::number(a) + ": " + title);
  window->Components().ShowComponentNumbers(false);
  EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(ComponentWiringTest, ModeItemsAndShiftTabMoveTheSelection) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  window->OpenComponentMenu(1, 0, 0);
  Item("MIDrag")->trigger();
  window->ComponentMenu->hide();
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDragging);
  EXPECT_EQ(host.MICompModeChecked(), 1);
  // Shift+Tab puts the dragged component back and edits the one before it (wrapping to the last).
  window->Learn->setFocus();
  QTest::keyClick(window->Learn, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDisplay);
  EXPECT_EQ(host.CurrentComponent, 2);
  EXPECT_EQ(host.ComponentData().GetComponentState(2), emEditing);
  // The element's mode items set every component.
  Item("MIEditingmode")->trigger();
  EXPECT_EQ(window->Core().ElementMode, emEditing);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  Item("MIDraggingmode")->trigger();
  EXPECT_EQ(window->Core().ElementMode, emDragging);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDragging);
  Item("MIPresentationmode")->trigger();
  EXPECT_EQ(window->Core().ElementMode, emDisplay);
}

TEST_F(ComponentWiringTest, DeletingEveryComponentOffersToDismissTheElement) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  sink.AnswerChecks("AA");
  sink.Answer(mrYes);  // delete both
  sink.Answer(mrYes);  // ignore the empty element in learning
  Item("MIDeleteAll")->trigger();
  EXPECT_EQ(window->Components().ComponentCount(), 0);
  ASSERT_GE(sink.prompts.size(), 1u);
  EXPECT_EQ(sink.prompts[0], "Choose components to delete");
  EXPECT_EQ(Record(a).Status, ElementStatus::Dismissed);
}

TEST_F(ComponentWiringTest, AScriptWithoutMemberStartsNothingAndBlockedPlayersPlayNothing) {
  const std::int32_t e = AddElementWith({ctScript});
  window->GoToElement(e);
  sink.Clear();
  window->Components().PlayComponent(1);
  EXPECT_FALSE(TElWindScripts::Of(*window).Interpreter().Running);
  EXPECT_TRUE(sink.shown.empty());
  sink.Clear();
  CollectionSettings.BlockPlayers = true;
  window->Components().PlayComponent(1);
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace

namespace {

// The shape menu: brushes only for Ellipse, Rect and RRect, widths for lines; both stored and drawn.
TEST_F(ComponentWiringTest, ShapeMenuSetsBrushesAndLineWidths) {
  const std::int32_t e = AddElementWith({ctEllipse, ctText, ctDownLine, ctRRect});
  window->GoToElement(e);
  struct Case {
    int comp;
    const char* item;
    std::uint8_t brush;  // the shape's brush afterwards
    std::uint8_t width;  // the line's width afterwards
    const char* message;
  };
  const Case cases[] = {
      {1, "Cross1", 6, 1, ""},         {1, "Horizontal1", 2, 1, ""}, {4, "Vertical1", 3, 1, ""},
      {4, "Clear1", 1, 1, ""},         {2, "Solid2", 0, 1, "Wrong element type"},
      {3, "N51", 0, 6, ""},            {3, "N91", 0, 25, ""},        {2, "N21", 0, 1, ""},
  };
  TComponentData& data = window->Components().ComponentData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    sink.Clear();
    window->Components().SetCurrentComponent(c.comp);
    Item(c.item)->trigger();
    EXPECT_EQ(sink.Last(), c.message);
    auto* shape = qobject_cast<TShapeControl*>(window->Components().Control(c.comp));
    if (c.comp == 2) continue;  // a text: nothing changed
    ASSERT_NE(shape, nullptr);
    if (c.comp == 3) {
      EXPECT_EQ(data.GetLineWidth(3), c.width);
      EXPECT_EQ(shape->LineWidth, c.width);
    } else {
      EXPECT_EQ(data.GetShapeStyle(c.comp), c.brush);
      EXPECT_EQ(shape->BrushStyle, c.brush);
    }
  }
  EXPECT_EQ(data.GetComponentType(2), ctText);
  // The styles are kept with the element.
  window->SaveElement();
  window->ReloadElement();
  EXPECT_EQ(window->Components().ComponentData().GetShapeStyle(4), 1);
  EXPECT_EQ(window->Components().ComponentData().GetLineWidth(3), 25);
}

// A brush chosen for a shape of an element that takes its look from a template stays when the element
// is shown again, as the shape's colour does: it is kept with the template's look.
TEST_F(ComponentWiringTest, ABrushChosenOnATemplatedElementStaysLikeTheShapesColour) {
  const std::int32_t e = AddElementWith({ctRect});
  const std::int32_t other = AddElementWith({ctText});
  window->GoToElement(e);
  const std::int32_t look = window->SaveNamedTemplate("Shapes", false);
  ASSERT_GT(look, 0) << sink.Last();
  ASSERT_EQ(db.GetElementTemplate(e), look);
  window->Components().SetCurrentComponent(1);
  Item("Cross1")->trigger();
  window->GoToElement(other);
  window->GoToElement(e);
  EXPECT_EQ(window->Components().ComponentData().GetShapeStyle(1), 6);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Programs open from their button also while players are blocked, asked once per file; a script
// button says it cannot run rather than doing nothing.
TEST_F(ComponentWiringTest, ProgramButtonsAskOnceAndScriptButtonsRunScripts) {
  std::vector<std::string> started;
  auto saved = ProgramStarter;
  ProgramStarter = [&](const std::string& program, const std::vector<std::string>&) {
    started.push_back(program);
    return true;
  };
  const std::string tool = dir.File("tool.desktop");
  { std::ofstream(tool) << "#!/bin/sh\necho hi\n"; }
  TRegistry& programs = *db.RegistryOfKind(rkBinary);
  SilentRegistryChanges = true;
  const std::int32_t member = ImportFileAsMember(programs, tool, "tool", false, true, 0);
  SilentRegistryChanges = false;
  ASSERT_NE(member, 0) << sink.Last();
  const std::int32_t e = AddElementWith({ctBinary, ctScript});
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.SetProgramMember(1, member);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  CollectionSettings.BlockPlayers = true;
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(1));
  ASSERT_NE(button, nullptr);
  sink.Answer(mrNo);
  button->click();
  EXPECT_TRUE(started.empty());
  EXPECT_NE(sink.Last().find("has not been verified as secure"), std::string::npos);
  sink.Answer(mrYes);
  button->click();
  EXPECT_EQ(started.size(), 1u);
  sink.Clear();
  button->click();
  EXPECT_EQ(started.size(), 2u);
  EXPECT_TRUE(sink.shown.empty());
  auto* script = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(script->isEnabled());
  // Both kinds wear the same glyph, drawn above the caption.
  ASSERT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->icon().pixmap(16).toImage(), script->icon().pixmap(16).toImage());
  auto* program = qobject_cast<TProgramButton*>(button);
  ASSERT_NE(program, nullptr);
  program->resize(140, 80);
  QRect glyph, caption;
  program->GlyphAndCaptionRects(glyph, caption);
  EXPECT_LE(glyph.bottom(), caption.top());
  EXPECT_LE(std::abs(glyph.center().x() - caption.center().x()), 1);
  const QImage shot = program->grab().toImage();
  const auto inked = [&shot](const QRect& box) {
    const QRgb face = shot.pixel(3, box.center().y());
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) n += shot.pixel(x, y) != face;
    return n;
  };
  EXPECT_GT(inked(glyph), 0) << "the glyph is drawn in its place";
  EXPECT_GT(inked(caption), 0) << "the caption is drawn below it";
  CollectionSettings.BlockPlayers = false;
  ProgramStarter = saved;
}

}  // namespace

namespace {

// An OLE component holds a document chosen on disk: stored as its member's file, shown by its own
// name, handed to the desktop under that name, and described by its properties.
TEST_F(ComponentWiringTest, InsertedObjectsAreDocumentsOpenedUnderTheirOwnName) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  const std::string document = dir.File("report.odt");
  { std::ofstream(document, std::ios::binary) << "PK\x03\x04 a document"; }
  const std::int32_t e = AddElementWith({ctOLE, ctText});
  window->GoToElement(e);
  window->Components().SetCurrentComponent(1);
  sink.Clear();
  window->MIOLEPropertiesClick();
  EXPECT_EQ(sink.Last(), "No object associated");

  // The document's name is the member's: no name is asked for.
  ChooseRegistryFile = [&](int kind, const std::string&) { return kind == rkOLE ? document : std::string(); };
  Item("MIInsertOLE")->trigger();
  ChooseRegistryFile = nullptr;
  EXPECT_TRUE(sink.prompts.empty()) << sink.prompts.front();
  TComponentData& data = window->Components().ComponentData();
  const std::int32_t member = data.GetOLEMember(1);
  ASSERT_GT(member, 0) << sink.Last();
  TRegistry& ole = *db.RegistryOfKind(rkOLE);
  std::string name;
  std::int32_t named = member;
  ole.GetMemberText(named, name);
  EXPECT_EQ(name, document);
  std::string file;
  int status = -1;
  std::int32_t p = member;
  ole.GetMemberFile(p, 0, file, false, status);
  ASSERT_EQ(status, sfFound);
  EXPECT_EQ(fs::path(file).extension(), ".ole");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("PK\x03\x04 a document"));
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / "temp.ole"));  // the scratch file is gone

  auto* view = qobject_cast<TOleView*>(window->Components().Control(1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->FileLabel->text(), "report.odt");
  sink.Clear();
  window->MIOLEPropertiesClick();
  EXPECT_NE(sink.Last().find("report.odt\"\r\nSize="), std::string::npos) << sink.Last();
  view->OpenButton->click();
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(fs::path(ui.opened[0]).filename(), "report.odt");
  EXPECT_TRUE(fs::equivalent(ui.opened[0], file));
  // The other component types have no object.
  window->Components().SetCurrentComponent(2);
  sink.Clear();
  window->MIInsertOLEClick();
  EXPECT_TRUE(sink.shown.empty());
  SetSystemUi(nullptr);
}

}  // namespace

namespace {

// A filespace file named by a link: a document opens at once, a program only after the user agreed.
TEST_F(ComponentWiringTest, SlotFileLinksOpenDocumentsAndAskBeforePrograms) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  std::vector<std::string> started;
  auto saved = ProgramStarter;
  ProgramStarter = [&](const std::string& program, const std::vector<std::string>&) {
    started.push_back(program);
    return true;
  };
  const std::string tool = dir.File("tool.sh");
  { std::ofstream(tool) << "#!/bin/sh\necho hi\n"; }
  const std::string picture = dir.File("map.png");
  { std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n"; }
  SilentRegistryChanges = true;
  const std::int32_t program = db.BinaryRegistry->ImportObject(tool, "tool");
  const std::int32_t image = db.ImageRegistry->ImportObject(picture, "map");
  SilentRegistryChanges = false;
  ASSERT_GT(program, 0);
  ASSERT_GT(image, 0);
  const std::int32_t page = AddElementWith({ctText});
  window->GoToElement(page);
  const auto follow = [&](std::int32_t member, TRegistry& r) {
    ASSERT_TRUE(window->ProcessInternalHyperlink("KorvantisSlotFile=(" + std::to_string(r.GetFilespaceSlot(member)) + ")"));
    Deliver();
  };
  follow(image, *db.ImageRegistry);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_NE(ui.opened[0].find(".png"), std::string::npos);
  sink.Clear();
  sink.Answer(mrNo);
  follow(program, *db.BinaryRegistry);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(ui.opened.size(), 1u) << ::testing::PrintToString(ui.opened);
  EXPECT_NE(sink.Last().find("about to start a program"), std::string::npos) << sink.Last();
  sink.Answer(mrYes);
  follow(program, *db.BinaryRegistry);
  EXPECT_EQ(started.size() + ui.opened.size(), 2u);  // started, or handed over as the script it is
  ProgramStarter = saved;
  SetSystemUi(nullptr);
}

}  // namespace

namespace {

TEST_F(ComponentWiringTest, FontKeysAndItemsChangeTheTextsOfTheElement) {
  db.QuestionFont.SetSize(10);
  db.QuestionFont.Style = 0;
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  window->Learn->setFocus();
  const int before = db.QuestionFont.Size();
  QTest::keyClick(window->Learn, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_GT(db.QuestionFont.Size(), before);
  QTest::keyClick(window->Learn, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(db.QuestionFont.Size(), before);
  QTest::keyClick(window->Learn, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(db.QuestionFont.Style & fsBold);

  // The font items show for texts; Default font only with a linked member; Transparent on texts.
  window->OpenComponentMenu(1, 0, 0);
  EXPECT_TRUE(Item("MIFontMenu")->isVisible());
  EXPECT_FALSE(Item("MIDefaultFont")->isEnabled());
  EXPECT_TRUE(Item("MITransparent")->isVisible());
  const bool transparent = host.ComponentData().GetTransparent(1);
  Item("MITransparent")->trigger();
  window->ComponentMenu->hide();
  EXPECT_NE(host.ComponentData().GetTransparent(1), transparent);
  // The font dialog keeps the shown element in place, as the other dialogs of the commands do.
  bool lockedWhileAsking = false;
  window->FontDialog = [&](TFont& font) {
    lockedWhileAsking = window->Core().DeactivationLock;
    font.Style = fsItalic;
    return true;
  };
  window->OpenComponentMenu(1, 0, 0);
  Item("MIEditFont")->trigger();
  window->ComponentMenu->hide();
  EXPECT_TRUE(lockedWhileAsking);
  EXPECT_FALSE(window->Core().DeactivationLock);
  host.AskFont = [](TFont& font) {
    font.Style = fsItalic;
    return true;
  };
  window->OpenComponentMenu(1, 0, 0);
  Item("MINewFont")->trigger();
  window->ComponentMenu->hide();
  EXPECT_GT(host.ComponentData().GetFontMember(1), 0);
  window->OpenComponentMenu(1, 0, 0);
  EXPECT_TRUE(Item("MIDefaultFont")->isEnabled());
  window->ComponentMenu->hide();
}

}  // namespace

namespace {

// New font on a page: the font chosen becomes a member of the font registry and the page's font member,
// and the page takes the font; the element keeps the link when it is shown again.
TEST_F(ComponentWiringTest, NewFontOnAPageLinksTheNewMember) {
  const std::int32_t e = ShowOne(ctHTML, "<p>alpha beta</p>");
  TComponentHost& host = window->Components();
  auto* web = qobject_cast<TWeb*>(host.Control(1));
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_EQ(host.ComponentData().GetFontMember(1), 0);
  const std::int32_t before = db.FontRegistry->HighestPosition;
  host.AskFont = [](TFont& font) {
    font.Name = "DejaVu Serif";
    font.Style = fsBold;
    return true;
  };
  window->OpenComponentMenu(1, 0, 0);
  Item("MINewFont")->trigger();
  window->ComponentMenu->hide();
  const std::uint16_t member = host.ComponentData().GetFontMember(1);
  EXPECT_GT(member, 0);
  EXPECT_GT(db.FontRegistry->HighestPosition, before);
  std::string page;
  ASSERT_TRUE(web->StoredText(page));
  EXPECT_NE(FindNoCase(page, "<b>"), std::string::npos) << page;
  window->GoToElement(1);
  window->GoToElement(e);
  EXPECT_EQ(window->Components().ComponentData().GetFontMember(1), member);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A rich text whose member has lost its document says so when the element is shown, and shows the
// member's words instead.
TEST_F(ComponentWiringTest, ARichTextWithAnEmptyDocumentSaysSoAndShowsItsWords) {
  const std::int32_t member = AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi Lost words\\par}");
  ASSERT_GT(member, 0);
  db.TextRegistry->SetFilespaceSlotData(member, 0);
  const std::string caption = db.TextRegistry->GetMemberCaption(member);
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctRTF));
    set.SetCoordinates(1, 10, 10, 400, 120);
    set.SetTextItem(1, member, false);
    ASSERT_TRUE(set.Save(e));
  }
  sink.Clear();
  window->GoToElement(e);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Empty RTF text found\r\n" + caption});
  auto* rtf = qobject_cast<TRtfView*>(window->Components().Control(1));
  ASSERT_NE(rtf, nullptr);
  EXPECT_EQ(rtf->toPlainText().toStdString().find("Lost words"), 0u) << rtf->toPlainText().toStdString();
  EXPECT_FALSE(rtf->document()->isModified());
}

TEST_F(ComponentWiringTest, TheAlignmentDialogLinesUpTheComponentsBeingEdited) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  ASSERT_GE(host.ComponentCount(), 2);
  int l1, t1, w1, h1, l2, t2, w2, h2;
  host.SetComponentState(1, emDragging);
  host.SetComponentState(2, emDragging);
  host.ComponentRect(1, l1, t1, w1, h1);
  host.ComponentRect(2, l2, t2, w2, h2);
  int asked = 0;
  const TLargerMainWindowFont main;
  window->RunDialog = [&asked, &main](QDialog& dialog) {
    ++asked;
    auto* align = dynamic_cast<TAlignDlg*>(&dialog);
    if (!align) return int(QDialog::Rejected);
    EXPECT_EQ(align->font().pointSize(), main.font.pointSize()) << "the dialog speaks in the main window's font";
    align->SetChoices({3, 0, 1, 0});  // right sides after the smallest width
    return int(QDialog::Accepted);
  };
  Item("MIAlignment")->trigger();
  EXPECT_EQ(asked, 1);
  int l, t, w, h;
  const int width = std::min(w1, w2), right = std::max(l1 + width, l2 + width);
  host.ComponentRect(1, l, t, w, h);
  EXPECT_EQ(w, width);
  EXPECT_EQ(l + w, right);
  EXPECT_EQ(t, t1) << "tops stay";
  host.ComponentRect(2, l, t, w, h);
  EXPECT_EQ(l + w, right);
}

}  // namespace

// Keys typed right after a command reach the field the command opens, whatever the machine's speed:
// the keys of a new item's question come in the same breath as Alt+A, before its page has loaded.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include <QWindow>

#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "foundation/element_history.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "plan_sleep/ui/plan_window.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "shell/shell_commands.h"
#include "shell/ui/options_dialog.h"
#include <QCheckBox>
#include "navigation/text_search.h"
#include "navigation/ui/find_dialog.h"
#include "foundation/ui/text_search_dialog.h"
#include "support/eventually.h"
#include <QLineEdit>

namespace {

class TypingAheadTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(2);
    Drain();
    ASSERT_TRUE(ElementWindowInFront());
    sink.Clear();
  }

  // Keys as the window system hands them over: to the window in front, which gives them to its focus
  // widget or takes them as shortcuts. No event is handled between two keys.
  static void Type(const QString& text) {
    for (const QChar c : text) {
      QWindow* front = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : ElWind->windowHandle();
      QTest::keyClick(front, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
  }
  static void AltA() {
    QWindow* front = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : ElWind->windowHandle();
    QTest::keyClick(front, Qt::Key_A, Qt::AltModifier);
  }

  // The new item's question as the page shows it.
  static QString Shown(TWeb* page) {
    QVariant v;
    // A page left for the next component shows its text again: the page is loaded anew.
    return page && page->WaitForDocument() && page->Run("document.body.innerText", v) ? v.toString().trimmed()
                                                                                      : QString();
  }

  static std::string StoredQuestion(std::int32_t element) { return StoredText(element, true); }
  static std::string StoredAnswer(std::int32_t element) { return StoredText(element, false); }
  static std::string StoredText(std::int32_t element, bool question) {
    TComponentData data(&TheCollection());
    if (!data.Load(element)) return "?";
    std::string text;
    for (int n = 1; n <= data.ComponentNo; ++n)
      if (data.IsQuestionComponent(n) == question && data.GetComponentType(n) == ctHTML) {
        data.GetComponentText(n, text);
        return text;
      }
    return "?";
  }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* front = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : ElWind->windowHandle();
    QTest::keyClick(front, Qt::Key(key), modifiers);
  }
};

TEST_F(TypingAheadTest, AQuestionTypedAtOnceAfterAltAIsStoredWhole) {
  const std::int32_t other = ElWind->ElementNo();
  const std::int32_t before = TheCollection().ElementCount();
  AltA();
  Type("Capital of Peru?");
  ASSERT_EQ(TheCollection().ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
  const std::int32_t added = TheCollection().ElementCount();
  ASSERT_EQ(ElWind->ElementNo(), added);
  TComponentHost& host = ElWind->Components();
  auto* question = qobject_cast<TWeb*>(host.Control(1));
  ASSERT_NE(question, nullptr) << "the new item's question is a page";
  ASSERT_TRUE(Eventually([&] { return Shown(question) == "Capital of Peru?"; })) << Shown(question).toStdString();
  ElWind->GoToElement(other);
  Drain();
  EXPECT_EQ(StoredQuestion(added), "Capital of Peru?");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// The Tab typed between them waits until the question has taken the keys before it; the keys after it go
// to the answer, however long the pages take to load.
TEST_F(TypingAheadTest, AQuestionAndAnswerTypedAtOnceWithATabBetweenThemAreStoredApart) {
  const std::int32_t other = ElWind->ElementNo();
  AltA();
  Type("Capital of Peru?");
  Key(Qt::Key_Tab);
  Type("Lima");
  const std::int32_t added = TheCollection().ElementCount();
  ASSERT_EQ(ElWind->ElementNo(), added);
  TComponentHost& host = ElWind->Components();
  auto* question = qobject_cast<TWeb*>(host.Control(1));
  auto* answer = qobject_cast<TWeb*>(host.Control(2));
  ASSERT_TRUE(question && answer) << "the new item's question and answer are pages";
  ASSERT_TRUE(Eventually([&] { return Shown(answer) == "Lima"; }))
      << "question: " << Shown(question).toStdString() << ", answer: " << Shown(answer).toStdString();
  EXPECT_EQ(Shown(question), "Capital of Peru?");
  ElWind->GoToElement(other);
  Drain();
  EXPECT_EQ(StoredQuestion(added), "Capital of Peru?");
  EXPECT_EQ(StoredAnswer(added), "Lima");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// The next Alt+A comes before the pages of the first item have taken what was typed for them: the keys
// typed before it are typed into the first item and stored with it, the keys after it go to the second.
TEST_F(TypingAheadTest, TwoItemsTypedAtOnceEachKeepTheirQuestionAndAnswer) {
  const std::int32_t other = ElWind->ElementNo();
  const std::int32_t before = TheCollection().ElementCount();
  AltA();
  Type("Capital of Chile?");
  Key(Qt::Key_Tab);
  Type("Santiago");
  AltA();
  Type("Capital of Peru?");
  Key(Qt::Key_Tab);
  Type("Lima");
  ASSERT_EQ(TheCollection().ElementCount(), before + 2) << ::testing::PrintToString(sink.Texts());
  const std::int32_t first = before + 1, second = before + 2;
  ASSERT_EQ(ElWind->ElementNo(), second);
  auto* answer = qobject_cast<TWeb*>(ElWind->Components().Control(2));
  ASSERT_NE(answer, nullptr);
  ASSERT_TRUE(Eventually([&] { return Shown(answer) == "Lima"; })) << Shown(answer).toStdString();
  ElWind->GoToElement(other);
  Drain();
  EXPECT_EQ(StoredQuestion(first), "Capital of Chile?");
  EXPECT_EQ(StoredAnswer(first), "Santiago");
  EXPECT_EQ(StoredQuestion(second), "Capital of Peru?");
  EXPECT_EQ(StoredAnswer(second), "Lima");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

// What a run that ends without closing (a crash, a kill, a halt) leaves for the next start: the collection's
// options taken with OK are in its file; the level is written only when the program ends in order.
class SettingsKeptTest : public ProgramStartTest {
 protected:
  // The run ends as a killed program does: nothing is written at its end.
  void EndUncleanly() {
    main->Halted = true;
    main.reset();
    Drain();
  }
};

TEST_F(SettingsKeptTest, TheLevelChosenInAHaltedRunIsNotKept) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(main->UserLevel(), 0);
  const std::string collectionIni = TheCollection().Settings->FileName();
  const auto levels = [&] {
    return std::pair{TIniFile(MainSettingsFileName()).ReadInteger("Korvantis", "Level", -1),
                     TIniFile(collectionIni).ReadInteger("Access", "Level", -1)};
  };
  const auto before = levels();
  main->SetLevel(2);
  Drain();
  EXPECT_EQ(levels(), before) << "written while the program runs";
  main->HaltProgram();
  EXPECT_EQ(exits, std::vector<int>{0});
  main.reset();
  Drain();
  EXPECT_EQ(levels(), before) << "written by the halted run";
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(main->UserLevel(), 0);
}

TEST_F(SettingsKeptTest, OptionsTakenWithOkSurviveAnUncleanEnd) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  ASSERT_FALSE(CollectionSettings.PhoneticOnMouseMove);
  {
    TOptions dialog(*main);
    QTest::mouseClick(static_cast<QCheckBox*>(dialog.Control("TranscriptionOnMouseMove")), Qt::LeftButton);
    dialog.OKBtnClick();
  }
  ASSERT_TRUE(CollectionSettings.PhoneticOnMouseMove);
  EndUncleanly();
  CollectionSettings.PhoneticOnMouseMove = false;
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(CollectionSettings.PhoneticOnMouseMove);
}

}  // namespace

namespace {

// Opened from a page being edited, Find elements shows the last search text selected: what is typed
// replaces it. The element left is saved all the same.
TEST_F(TypingAheadTest, FindElementsOpenedWhileEditingAPageReplacesTheLastTextWithWhatIsTyped) {
  AltA();
  Type("Capital of Peru?");
  const std::int32_t added = TheCollection().ElementCount();
  auto* question = qobject_cast<TWeb*>(ElWind->Components().Control(1));
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(Eventually([&] { return Shown(question) == "Capital of Peru?"; })) << Shown(question).toStdString();
  Search.SearchText = "capital";
  Key(Qt::Key_F, Qt::ControlModifier);
  TFindDlg& dialog = FindDlg();
  ASSERT_TRUE(Eventually([&] { return dialog.isActiveWindow() && QApplication::focusWidget() == dialog.FindText; }));
  Drain();
  EXPECT_EQ(dialog.FindText->selectedText().toStdString(), "capital");
  Type("river");
  EXPECT_EQ(dialog.FindText->text().toStdString(), "river");
  CloseSearchDialog();
  EXPECT_EQ(StoredQuestion(added), "Capital of Peru?");
}

}  // namespace

namespace {

// The keys of a page being edited that are the window's, each pressed with "beta" of "Alpha beta"
// selected, as the keyboard hands it to the window in front. The main menu's commands are watched
// under their names; the rest is seen in what the window does.
struct PageKey {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  bool picture;           // a picture alone on the clipboard (else a text)
  const char* command;    // the main menu's command run or the dialog opened (empty: none of those watched)
  bool endsEditing;       // the page is saved and no longer edited afterwards
};

class PageKeysTest : public TypingAheadTest, public ::testing::WithParamInterface<PageKey> {};

TEST_P(PageKeysTest, TheWindowsKeysActFromAPageBeingEdited) {
  const PageKey row = GetParam();
  const std::int32_t other = ElWind->ElementNo();
  std::vector<std::string> ran;
  const std::vector<std::string> watched = {"MIWarriorLayout", "Defaultlayout1", "ActApplyDefaultLayout",
                                            "Savelayout1", "ActSaveDefaultLayout"};
  for (const std::string& name : watched) RegisterShellCommand(name, [&ran, name] { ran.push_back(name); });
  struct TUnwatch {
    const std::vector<std::string>& names;
    ~TUnwatch() {
      for (const std::string& name : names) RegisterShellCommand(name, {});
    }
  } unwatch{watched};
  // Reopening a collection asks for its file (there is no list of recent ones to choose from).
  main->ChooseCollectionFileHook = [&ran] {
    ran.push_back("ChooseCollectionFile");
    return std::string();
  };
  AltA();
  Type("Alpha beta");
  const std::int32_t added = TheCollection().ElementCount();
  ASSERT_EQ(ElWind->ElementNo(), added);
  auto* page = qobject_cast<TWeb*>(ElWind->Components().Control(1));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Eventually([&] { return Shown(page) == "Alpha beta"; })) << Shown(page).toStdString();
  ASSERT_TRUE(page->SetSelection(6, 4));
  if (row.picture) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QApplication::clipboard()->setImage(picture);
  } else {
    QApplication::clipboard()->setText("clip");
  }
  ElWind->KeepSelection = false;
  if (std::string(row.name) == "AltRight") {
    // Back here from the element before: that element is ahead again.
    TheCollection().History->Forward.PushFirst(other);
    ElWind->Core().UpdateHistoryButtons();
  }
  Drain();
  sink.Clear();
  sink.Answer(mrCancel);  // a picture: no image component, nothing pasted
  struct TEscCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      const auto* m = dynamic_cast<const TPostedMessageEvent*>(e);
      if (m && m->number == int(TPrivateMessage::ElEscape)) ++count;
      return false;
    }
  } escapes;
  ElWind->installEventFilter(&escapes);
  // A dialog the key opens is named and closed once it is up.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ran.push_back(dialog->objectName().toStdString());
      dialog->reject();
    }
  });
  closer.start(1);
  Key(row.key, row.modifiers);
  Drain();
  closer.stop();
  ElWind->removeEventFilter(&escapes);
  EXPECT_EQ(escapes.count, std::string(row.name).find("F5") != std::string::npos ? 1 : 0) << "the Esc procedure";
  EXPECT_EQ(::testing::PrintToString(ran), ::testing::PrintToString(*row.command ? std::vector<std::string>{row.command}
                                                                                 : std::vector<std::string>{}));
  const std::string key = row.name;
  if (row.picture) {
    EXPECT_EQ(::testing::PrintToString(sink.Texts()), "{ \"Do you want to create an image component?\" }");
    QVariant v;
    ASSERT_TRUE(page->Run("document.body.innerHTML", v));
    EXPECT_FALSE(v.toString().contains("<img")) << v.toString().toStdString();
  } else if (key == "AltLeft") {
    EXPECT_EQ(ElWind->ElementNo(), other);
  } else if (key == "CtrlUp") {
    EXPECT_EQ(ElWind->ElementNo(), TheCollection().Parent(added));
  } else if (key == "CtrlL") {
    EXPECT_NE(ElWind->ElementNo(), added) << "learning shows the first element due";
  } else if (key == "CtrlF") {
    EXPECT_TRUE(ElWind->KeepSelection) << "the read-point is not selected again after the search";
    EXPECT_TRUE(FindDlg().isVisible());
    CloseSearchDialog();
  } else if (key == "CtrlAltI") {
    QVariant v;
    ASSERT_TRUE(page->Run("document.querySelector('.Ignore') ? document.querySelector('.Ignore').innerText : ''", v));
    EXPECT_EQ(v.toString(), "beta");
  } else if (key == "CtrlS") {
    auto* find = main->findChild<TTextSearchDlg*>("MainFindDialog");
    EXPECT_TRUE(find && find->isVisible()) << "the texts are searched";
    CloseSearchDialog();
  } else if (key == "CtrlP") {
    TPlanDlg* plan = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPlanDlg*>(w); p && p->isVisible()) plan = p;
    EXPECT_NE(plan, nullptr);
    // The plan window outlives the test's main window: left open, it would take the activation later tests wait for.
    if (plan) plan->close();
    Drain();
  } else if (key == "CtrlShiftP") {
    EXPECT_EQ(StoredQuestion(added), "Alpha beta") << "the parameters read the element as stored";
  } else if (key == "CtrlShiftF") {
    TRegistryForm* fonts = RegistryWindow(rkFont);
    EXPECT_TRUE(fonts && fonts->isVisible() && fonts->LinkType == ltLinkComponent) << "fonts offered for the page";
  } else if (key == "AltRight") {
    EXPECT_EQ(ElWind->ElementNo(), other);
  } else if (key == "AltA") {
    EXPECT_EQ(ElWind->ElementNo(), added + 1) << "a new item";
    EXPECT_EQ(StoredQuestion(added), "Alpha beta");
  } else if (key == "CtrlShiftF6") {
    EXPECT_EQ(systemUi.edited.size(), 1u) << "the page's source goes to the text editor";
  } else if (key == "CtrlShiftJ") {
    EXPECT_EQ(sink.Last(), "Element has been reviewed already\r\nUse Ctrl+Shift+D instead (Add to Drill)");
  }
  const bool moves = key == "AltLeft" || key == "AltRight" || key == "AltA" || key == "CtrlUp" || key == "CtrlL";
  EXPECT_EQ(ElWind->ElementNo() == added, !moves) << "one Esc procedure: editing ends, the element stays";
  if (row.endsEditing && !moves) {
    EXPECT_NE(ElWind->Components().ComponentData().GetComponentState(1), emEditing);
    EXPECT_EQ(StoredQuestion(added), "Alpha beta") << "saved before the command";
  }
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier, kShift = Qt::ShiftModifier, kAlt = Qt::AltModifier,
                            kNone = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeysTest,
    ::testing::Values(PageKey{"ShiftInsertPicture", Qt::Key_Insert, kShift, true, "", false},
                      PageKey{"CtrlVPicture", Qt::Key_V, kCtrl, true, "", false},
                      PageKey{"F5", Qt::Key_F5, kNone, false, "MIWarriorLayout", true},
                      PageKey{"CtrlF5", Qt::Key_F5, kCtrl, false, "ActApplyDefaultLayout", true},
                      PageKey{"CtrlShiftF5", Qt::Key_F5, kCtrl | kShift, false, "ActSaveDefaultLayout", true},
                      PageKey{"AltLeft", Qt::Key_Left, kAlt, false, "", true},
                      PageKey{"CtrlF", Qt::Key_F, kCtrl, false, "", false},
                      PageKey{"CtrlAltI", Qt::Key_I, kCtrl | kAlt, false, "", false},
                      PageKey{"CtrlShiftJ", Qt::Key_J, kCtrl | kShift, false, "", false},
                      PageKey{"CtrlL", Qt::Key_L, kCtrl, false, "", true},
                      PageKey{"CtrlO", Qt::Key_O, kCtrl, false, "ChooseCollectionFile", true},
                      PageKey{"CtrlS", Qt::Key_S, kCtrl, false, "", false},
                      PageKey{"CtrlUp", Qt::Key_Up, kCtrl, false, "", true},
                      PageKey{"CtrlP", Qt::Key_P, kCtrl, false, "", false},
                      PageKey{"CtrlShiftP", Qt::Key_P, kCtrl | kShift, false, "ElementPars", false},
                      PageKey{"CtrlShiftF", Qt::Key_F, kCtrl | kShift, false, "", false},
                      PageKey{"CtrlShiftF6", Qt::Key_F6, kCtrl | kShift, false, "", true},
                      PageKey{"AltRight", Qt::Key_Right, kAlt, false, "", true},
                      PageKey{"AltA", Qt::Key_A, kAlt, false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Keys typed right after a command reach the field the command opens, whatever the machine's speed:
// the keys of a new item's question come in the same breath as Alt+A, before its page has loaded.
#include <QApplication>
#include <QTest>
#include <QWindow>

#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "shell/ui/options_dialog.h"
#include <QCheckBox>
#include "navigation/text_search.h"
#include "navigation/ui/find_dialog.h"
#include "support/eventually.h"
#include <QLineEdit>

namespace {

class TypingAheadTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(2);
    Drain();
    ElWind->showNormal();
    ElWind->raise();
    ElWind->activateWindow();
    ASSERT_TRUE(Eventually([] { return ElWind->isActiveWindow(); }));
    // Windows the level change showed settle first: the keys go to the element window in front.
    Drain();
    ElWind->activateWindow();
    ASSERT_TRUE(Eventually([] { return ElWind->isActiveWindow() && QGuiApplication::focusWindow() == ElWind->windowHandle(); }));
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

// Settings reach their files when they change: a run that ends without closing (a crash, a kill) starts
// again at the level and with the options the user chose.
class SettingsKeptTest : public ProgramStartTest {
 protected:
  // The run ends as a killed program does: nothing is written at its end.
  void EndUncleanly() {
    main->Halted = true;
    main.reset();
    Drain();
  }
};

TEST_F(SettingsKeptTest, TheLevelChosenSurvivesAnUncleanEnd) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(main->UserLevel(), 0);
  main->SetLevel(2);
  Drain();
  EndUncleanly();
  Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(main->UserLevel(), 2) << "the level fell back to what the collection kept at its last closing";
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

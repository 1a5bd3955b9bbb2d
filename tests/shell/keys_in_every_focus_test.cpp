// The element window's keys reach their commands whichever control has the focus: the page's buttons
// while learning, and a page of text (the engine's view) with the caret in it, learning or not.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <tuple>

#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "shell/shell_commands.h"
#include "support/eventually.h"

namespace {

class KeysInEveryFocusTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(3);
    Drain();
    ASSERT_TRUE(ElementWindowInFront());
    sink.Clear();
  }

  // The key as the window system hands it over: to the window in front, with the text an X server gives
  // it (Ctrl with a letter types a control character, which a page being edited takes for itself).
  static void Press(int key, Qt::KeyboardModifiers modifiers) {
    QWindow* front = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : ElWind->windowHandle();
    QString text;
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
      text = QChar(char16_t(key - Qt::Key_A + 1));
    else if (!(modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
      text = QChar(char16_t(key));
    QTest::sendKeyEvent(QTest::Press, front, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, front, Qt::Key(key), text, modifiers);
    Drain();
  }

  // A new item whose question page has the caret in it.
  static TWeb* EditedPage() {
    QTest::keyClick(ElWind->windowHandle(), Qt::Key_A, Qt::AltModifier);
    Drain();
    for (const QChar c : QString("Alpha beta"))
      QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    Drain();
    auto* page = qobject_cast<TWeb*>(ElWind->Components().Control(1));
    if (!page) return nullptr;
    Eventually([page] {
      QVariant v;
      return page->WaitForDocument() && page->Run("document.body.innerText", v) &&
             v.toString().trimmed() == "Alpha beta";
    });
    return page;
  }
};

struct FocusKey {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* command;  // the element window's action or the main menu's command the key runs
};

class FocusKeysTest : public KeysInEveryFocusTest, public ::testing::WithParamInterface<FocusKey> {};

// The engine as it acts on an X display while a page is edited: it claims every key that types a character
// (Ctrl with a letter included) before any shortcut of the window may run.
class TEngineClaimsTypingKeys : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride || static_cast<QKeyEvent*>(e)->text().isEmpty()) return false;
    e->accept();
    return true;
  }
};

// With the caret in a page of text the engine would take these keys for its own editing.
TEST_P(FocusKeysTest, AKeyReachesItsCommandFromAPageWithTheCaret) {
  const FocusKey row = GetParam();
  TWeb* page = EditedPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Eventually([page] { return page->hasFocus() || page->isAncestorOf(QApplication::focusWidget()); }));
  // Behind the page's own filter, as the engine's view is.
  TEngineClaimsTypingKeys engine;
  QWidget* view = QApplication::focusWidget();
  view->removeEventFilter(page);
  view->installEventFilter(&engine);
  view->installEventFilter(page);
  int ran = 0;
  QAction* action = ElWind->findChild<QAction*>(row.command);
  if (action) {
    QObject::connect(action, &QAction::triggered, action, [&ran] { ++ran; });
  } else {
    RegisterShellCommand(row.command, [&ran] { ++ran; });
  }
  const std::int32_t element = ElWind->ElementNo();
  Press(row.key, row.modifiers);
  if (!action) RegisterShellCommand(row.command, {});
  EXPECT_EQ(ran, 1) << row.name;
  EXPECT_EQ(ElWind->ElementNo(), element);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FocusKeysTest,
    ::testing::Values(FocusKey{"CtrlShiftUp", Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, "MIIncreasePriority"},
                      FocusKey{"CtrlShiftDown", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "MIDecreasePriority"},
                      FocusKey{"CtrlShiftA", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "ImportWebPages"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Home and Ctrl+End go to the first and last element, but in a page being edited they move the caret,
// as the word keys do, and the element stays.
TEST_F(KeysInEveryFocusTest, CaretKeysStayWithAnEditedPage) {
  TWeb* page = EditedPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Eventually([page] { return page->hasFocus() || page->isAncestorOf(QApplication::focusWidget()); }));
  const std::int32_t element = ElWind->ElementNo();
  auto caret = [page] {
    QVariant v;
    page->Run("(function(){var s=getSelection();var r=document.createRange();r.selectNodeContents(document.body);"
              "r.setEnd(s.focusNode,s.focusOffset);return r.toString().length;})()", v);
    return v.toInt();
  };
  for (const auto& [key, modifiers, at] :
       {std::tuple{Qt::Key_Home, Qt::KeyboardModifiers(Qt::ControlModifier), 0},
        std::tuple{Qt::Key_Right, Qt::KeyboardModifiers(Qt::ControlModifier), 5},
        std::tuple{Qt::Key_End, Qt::KeyboardModifiers(Qt::ControlModifier), 10},
        std::tuple{Qt::Key_Home, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier), 0}}) {
    Press(key, modifiers);
    EXPECT_EQ(ElWind->ElementNo(), element) << QKeySequence(key | modifiers).toString().toStdString();
    EXPECT_TRUE(Eventually([&] { return caret() == at; })) << QKeySequence(key | modifiers).toString().toStdString();
  }
}

// While learning, the priority keys raise or lower the priority of the element shown, from the page's
// buttons and from a page of text, and the repetition goes on where it was.
TEST_F(KeysInEveryFocusTest, PriorityKeysActDuringLearningWithoutEndingIt) {
  const std::int32_t element = LearnUntilAnItemIsShown(*main);
  ASSERT_NE(element, 0);
  const std::string page = ElWind->ActivePage();
  ASSERT_NE(page, PageDisplay);
  TWeb* article = nullptr;
  for (int n = 1; n <= ElWind->Components().ComponentCount() && !article; ++n)
    article = qobject_cast<TWeb*>(ElWind->Components().Control(n));
  ASSERT_NE(article, nullptr) << "the item shows a page";
  ASSERT_TRUE(article->WaitForDocument());
  for (const auto& [name, step, inArticle] :
       {std::tuple{"MIIncreasePriority", 1, false}, std::tuple{"MIDecreasePriority", -1, false},
        std::tuple{"MIIncreasePriority", 1, true}, std::tuple{"MIDecreasePriority", -1, true}}) {
    int ran = 0;
    QAction* action = ElWind->findChild<QAction*>(name);
    ASSERT_TRUE(action);
    const auto connection = QObject::connect(action, &QAction::triggered, action, [&ran] { ++ran; });
    ElWind->activateWindow();
    ASSERT_TRUE(Eventually([] { return ElWind->isActiveWindow(); }));
    if (inArticle) {
      // The caret put into the page's text, as a click there does.
      QWidget* view = article->focusProxy() ? article->focusProxy() : article;
      view->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(Eventually([view] { return view->hasFocus(); }));
      QVariant v;
      article->Run("(function(){var r=document.createRange();r.setStart(document.body,0);r.collapse(true);"
                   "var s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()", v);
    }
    Press(step > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QObject::disconnect(connection);
    EXPECT_EQ(ran, 1) << name << (inArticle ? " in the article" : "") << " with the focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_EQ(ElWind->ElementNo(), element) << name;
    EXPECT_EQ(ElWind->ActivePage(), page) << name << ": the repetition goes on";
  }
}

// Shift+F10 and the Menu key open the component menu of the page holding the caret, where a right click
// there opens it.
TEST_F(KeysInEveryFocusTest, ShiftF10AndTheMenuKeyOpenTheComponentMenu) {
  TWeb* page = EditedPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->OwnMenu);
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                       std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
    const std::string name = QKeySequence(key | modifiers).toString().toStdString();
    QWidget* view = page->focusProxy() ? page->focusProxy() : page;
    view->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Eventually([view] { return view->hasFocus(); })) << name;
    Press(key, modifiers);
    EXPECT_TRUE(Eventually([] { return ElWind->ComponentMenu->isVisible(); })) << name;
    ElWind->ComponentMenu->close();
    ASSERT_TRUE(Eventually([] { return !QApplication::activePopupWidget(); }));
    ElWind->activateWindow();
    ASSERT_TRUE(Eventually([] { return ElWind->isActiveWindow(); }));
  }
}

// Alt+F4 in the element window and its close box both ask "Quit Korvantis?", whether the dock shows or the
// element window holds the menus (and with them Exit, whose key is Alt+F4); No keeps the program running.
TEST_F(KeysInEveryFocusTest, AltF4AndTheCloseBoxAskBeforeQuitting) {
  for (const bool dock : {false, true}) {
    for (const bool key : {true, false}) {
      SCOPED_TRACE(std::string(dock ? "dock shown" : "menus in the element window") + (key ? ", Alt+F4" : ", close box"));
      main->ShowDock(dock);
      ASSERT_TRUE(ElementWindowInFront());
      sink.Clear();
      sink.Answer(mrNo);
      if (key)
        Press(Qt::Key_F4, Qt::AltModifier);
      else
        ElWind->close();
      Drain();
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Quit Korvantis?"});
      EXPECT_TRUE(CollectionIsOpen());
      EXPECT_TRUE(ElWind && ElWind->isVisible());
      if (!CollectionIsOpen()) return;
    }
  }
}

}  // namespace

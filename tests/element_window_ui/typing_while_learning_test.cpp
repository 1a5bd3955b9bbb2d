// Typing into a text of the element shown for learning edits that text: the learning keys (Space, Enter,
// the grades) act only where no text box takes them, nothing typed reaches another element, and what is
// typed shows as it is typed.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include "components/component_data.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/rtf_reader.h"
#include "support/eventually.h"
#include "support/rtf_member.h"

namespace {

class TypingWhileLearningTest : public ElWindTest {
 protected:
  // An item of a question and an answer of the type, each a component of its own, without colours.
  std::int32_t AddItemOf(std::uint8_t type, const std::string& question, const std::string& answer) {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    for (int n = 1; n <= 2; ++n) {
      EXPECT_TRUE(set.AddComponent(n, type));
      set.SetCoordinates(n, 10, 10 + (n - 1) * 160, 500, 150);
      const std::string text = n == 1 ? question : answer;
      if (type == ctRTF)
        set.SetTextItem(n, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "}"), false);
      else
        set.SetComponentText(n, type == ctHTML ? "<p>" + text + "</p>" : text);
    }
    set.SetAnswerDisplay(2);
    EXPECT_TRUE(set.Save(e));
    return e;
  }

  // Learn from the Display page: the first item on "Show Answer".
  void StartLearning(std::int32_t first) {
    window->Learn->setFocus();
    Type(Qt::Key_Return);
    ASSERT_EQ(window->ElementNo(), first);
    ASSERT_EQ(window->ActivePage(), "Show Answer");
  }

  // A click into component n as the user clicks into it, then the caret at the end of its text.
  void ClickInto(int n) {
    TComponentHost& host = window->Components();
    QWidget* control = host.Control(n);
    ASSERT_TRUE(control);
    if (auto* web = qobject_cast<TWeb*>(control)) {
      ASSERT_TRUE(web->WaitForDocument());
      QWidget* view = web->focusProxy() ? web->focusProxy() : web;
      QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
    } else if (auto* box = qobject_cast<QAbstractScrollArea*>(control)) {
      QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
    } else {
      QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
    }
    DrainPostedEvents();
    ASSERT_EQ(host.ComponentData().GetComponentState(n), emEditing) << "the click edits the text";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && ComponentTag(focus) == n) << "the caret is in component " << n;
    Type(Qt::Key_End, Qt::ControlModifier);
  }
  // Typed as the user types; a page is given the time to take the keys (the engine takes them in turn).
  void Keys(const QString& text) {
    QPointer<TWeb> page;
    for (QWidget* w = QApplication::focusWidget(); w && !page; w = w->parentWidget()) page = qobject_cast<TWeb*>(w);
    for (const QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    DrainPostedEvents();
    if (page && !text.trimmed().isEmpty())
      EXPECT_TRUE(Eventually([&] {
        QVariant v;
        return page && page->Run("document.body.innerText", v) && v.toString().simplified().contains(text.simplified());
      })) << text.toStdString();
  }

  // What component n of the element holds, as stored, once what was typed has been saved.
  std::string Saved(std::int32_t element, int n) {
    window->Components().SaveEditors();
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(element));
    if (set.GetComponentType(n) == ctRTF) {
      TRtfDocument doc;
      EXPECT_TRUE(ParseRtf(db.TextRegistry->ReadRTFDocument(set.GetTextItem(n)), doc));
      std::string text;
      for (const TRtfParagraph& p : doc.paragraphs) {
        if (!text.empty()) text += "\n";
        for (const TRtfRun& r : p.runs) text += r.format.bold ? "<b>" + r.text + "</b>" : r.text;
      }
      return text;
    }
    std::string text;
    if (set.GetComponentType(n) == ctHTML)
      set.GetComponentHTML(n, text);
    else
      set.GetComponentText(n, text);
    return text;
  }

  // Nothing was graded: no repetition in the element's record or the day's count.
  void ExpectNoGrade(std::int32_t e) {
    const TElementInfo r = Record(e);
    EXPECT_EQ(r.Repetitions, 0);
    EXPECT_EQ(r.RepHist, 0) << "a repetition was written into the history";
    EXPECT_EQ(db.DayRepetitions, 0);
  }
};

class TypingWhileLearningTypeTest : public TypingWhileLearningTest, public ::testing::WithParamInterface<std::uint8_t> {};

// The road of the report: learning, the answer shown, a click at the end of the question and a remark
// typed with a bold word. The remark is in that item, nothing is graded, the next item stays as it was.
TEST_P(TypingWhileLearningTypeTest, ARemarkTypedIntoTheQuestionIsInThatItemAndGradesNothing) {
  const std::uint8_t type = GetParam();
  const std::int32_t a = AddItemOf(type, "muessen", "must");
  const std::int32_t b = AddItemOf(type, "Schmerz", "pain");
  std::string titleB;
  db.GetDisplayTitle(b, titleB);
  StartLearning(a);
  Type(Qt::Key_Space);
  ASSERT_EQ(window->ActivePage(), "Grade");
  ClickInto(1);
  if (type == ctRTF) {
    // With nothing selected bold would go to the whole rich text: the word is selected and made bold.
    Keys(" (Pl. meist: Schmerzen)");
    Type(Qt::Key_Left);
    Type(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    Type(Qt::Key_B, Qt::ControlModifier);
  } else {
    Keys(" (Pl. meist: ");
    Type(Qt::Key_B, Qt::ControlModifier);
    Keys("Schmerzen");
    Type(Qt::Key_B, Qt::ControlModifier);
    Keys(")");
  }
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_EQ(window->ActivePage(), "Grade") << "the keys typed were the text's";
  const std::string question = Saved(a, 1);
  if (type == ctText)  // a plain text holds no bold of its own
    EXPECT_EQ(question, "muessen (Pl. meist: Schmerzen)");
  else
    EXPECT_NE(question.find("muessen (Pl. meist: <b>Schmerzen</b>)"), std::string::npos) << question;
  if (type != ctText) EXPECT_EQ(Saved(a, 2).find("<b>"), std::string::npos) << "the answer turned bold: " << Saved(a, 2);
  ExpectNoGrade(a);
  ExpectNoGrade(b);
  EXPECT_NE(Saved(b, 1).find("Schmerz"), std::string::npos);
  EXPECT_EQ(Saved(b, 1).find("Schmerzen"), std::string::npos) << Saved(b, 1);
  std::string title;
  db.GetDisplayTitle(b, title);
  EXPECT_EQ(title, titleB);
}

// Space, the grade digits and Enter typed into a text that has the caret go into the text on every page:
// the question, the answer, the next repetition and the display page. The page stays, nothing is graded
// or committed.
TEST_P(TypingWhileLearningTypeTest, LearningKeysTypedIntoATextGoIntoTheText) {
  const std::uint8_t type = GetParam();
  const std::int32_t a = AddItemOf(type, "Capital of Peru", "Lima");
  const struct {
    const char* page;
    int key;
    QChar typed;  // what the key puts into the text (null: a new line)
  } keys[] = {{"Show Answer", Qt::Key_Space, ' '}, {"Show Answer", Qt::Key_3, '3'}, {"Show Answer", Qt::Key_Return, {}},
              {"Grade", Qt::Key_Space, ' '},       {"Grade", Qt::Key_0, '0'},       {"Grade", Qt::Key_5, '5'},
              {"Grade", Qt::Key_Return, {}},       {"Next Repetition", Qt::Key_Space, ' '},
              {"Next Repetition", Qt::Key_4, '4'}, {"Next Repetition", Qt::Key_Return, {}},
              {"Display", Qt::Key_Space, ' '},     {"Display", Qt::Key_Return, {}}};
  int row = 0;
  for (const auto& c : keys) {
    const std::string page = c.page;
    SCOPED_TRACE(page + " " + QKeySequence(c.key).toString().toStdString());
    window->Core().StopLearning(false);
    window->GoToElement(1);
    if (page == "Display") {
      window->GoToElement(a);
    } else {
      StartLearning(a);
      if (page != "Show Answer") Type(Qt::Key_Space);
      if (page == "Next Repetition") Type(Qt::Key_4);
    }
    ASSERT_EQ(window->ActivePage(), page);
    ClickInto(1);
    const QString mark = "k" + QString::number(++row);
    Type(c.key);
    Keys(mark);
    EXPECT_EQ(window->ElementNo(), a);
    EXPECT_EQ(window->ActivePage(), page) << "the key acted on the page";
    const std::string text = Saved(a, 1);
    const std::size_t at = text.find(mark.toStdString());
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_GT(at, 0u);
    if (c.typed.isNull())
      EXPECT_TRUE(text[at - 1] == '\n' || text[at - 1] == '>') << "no new line before the mark: " << text;
    else
      EXPECT_EQ(text[at - 1], char(c.typed.unicode())) << text;
    ExpectNoGrade(a);
  }
}

// The window moves on while the caret is in a text: what was typed is stored with its own item, and the
// next item starts as it was stored, shown, with no bold waiting for what is typed next.
TEST_P(TypingWhileLearningTypeTest, MovingOnStoresTheEditWithItsItemAndTheNextStartsClean) {
  const std::uint8_t type = GetParam();
  const std::int32_t a = AddItemOf(type, "muessen", "must");
  const std::int32_t b = AddItemOf(type, "Schmerz", "pain");
  StartLearning(a);
  Type(Qt::Key_Space);
  ClickInto(1);
  Keys(" abc");
  Type(Qt::Key_B, Qt::ControlModifier);  // bold for what is typed next
  QTest::mouseClick(window->GradeButton(3), Qt::LeftButton);
  ASSERT_EQ(window->ActivePage(), "Next Repetition");
  QTest::mouseClick(window->NextRepetition, Qt::LeftButton);
  DrainPostedEvents();
  ASSERT_EQ(window->ElementNo(), b);
  EXPECT_NE(Saved(a, 1).find("muessen abc"), std::string::npos) << Saved(a, 1);
  TComponentHost& host = window->Components();
  for (int n = 1; n <= 2; ++n) EXPECT_GE(host.ComponentData().GetComponentState(n), emDisplay) << n;
  QWidget* focus = QApplication::focusWidget();
  EXPECT_FALSE(focus && host.TakesTyping(focus)) << "the caret waits in a text of the next item";
  Keys("xyz");
  EXPECT_EQ(window->ActivePage(), "Show Answer");
  ClickInto(1);
  Keys("q");
  const std::string next = Saved(b, 1);
  EXPECT_EQ(next.find("xyz"), std::string::npos) << next;
  EXPECT_EQ(next.find("abc"), std::string::npos) << next;
  EXPECT_NE(next.find("Schmerzq"), std::string::npos) << "what is typed next is not bold: " << next;
}

// Editing mode: every text shows its text whether or not it has the caret, and what is typed into the
// answer shows as it is typed, before the editing ends.
TEST_P(TypingWhileLearningTypeTest, EveryTextBeingEditedShowsWhatItHoldsAsItIsTyped) {
  const std::uint8_t type = GetParam();
  const std::int32_t a = AddItemOf(type, "Capital of Peru", "Lima");
  window->GoToElement(a);
  QTest::mouseClick(window->BottomNotebook->currentWidget(), Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
  ASSERT_EQ(window->Core().ElementMode, emEditing);
  DrainPostedEvents();
  TComponentHost& host = window->Components();
  // The box that shows component n's text while it is edited: an editor's memo, else the control.
  const auto box = [&](int n) -> QWidget* {
    if (TComponentEditor* e = host.Editor(n); e && e->Memo) return e->Memo;
    return host.Control(n);
  };
  // The box is what lies on top in the middle of the component.
  const auto onTop = [&](int n) {
    QWidget* b = box(n);
    if (!b || !b->isVisible()) return false;
    QWidget* canvas = host.Canvas();
    QWidget* top = canvas->childAt(b->mapTo(canvas, b->rect().center()));
    return top && (top == b || b->isAncestorOf(top));
  };
  const auto shown = [&](int n) {
    QWidget* b = box(n);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(b)) return memo->toPlainText().toStdString();
    if (auto* rich = qobject_cast<QTextEdit*>(b)) return rich->toPlainText().toStdString();
    QVariant v;
    auto* web = qobject_cast<TWeb*>(b);
    return web && web->Run("document.body.innerText", v) ? v.toString().toStdString() : std::string();
  };
  for (int n = 1; n <= 2; ++n) {
    if (auto* web = qobject_cast<TWeb*>(host.Control(n))) ASSERT_TRUE(web->WaitForDocument());
    ASSERT_EQ(host.ComponentData().GetComponentState(n), emEditing);
    EXPECT_TRUE(onTop(n)) << "component " << n << " is covered";
  }
  if (TComponentEditor* e = host.Editor(2); e && e->Memo)
    QTest::mouseClick(e->Memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 8));
  else
    ClickInto(2);
  DrainPostedEvents();
  Type(Qt::Key_End, Qt::ControlModifier);
  Keys(" typed");
  for (int n = 1; n <= 2; ++n) EXPECT_TRUE(onTop(n)) << "component " << n << " is covered";
  EXPECT_NE(shown(2).find("Lima typed"), std::string::npos) << shown(2);
  EXPECT_NE(shown(1).find("Capital of Peru"), std::string::npos) << shown(1);
}

INSTANTIATE_TEST_SUITE_P(Texts, TypingWhileLearningTypeTest, ::testing::Values(ctHTML, ctRTF, ctText),
                         [](const ::testing::TestParamInfo<std::uint8_t>& info) {
                           return std::string(info.param == ctHTML ? "Page" : info.param == ctRTF ? "RichText" : "PlainText");
                         });

}  // namespace

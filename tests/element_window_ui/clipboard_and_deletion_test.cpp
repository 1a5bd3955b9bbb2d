// The component menu's clipboard commands and Ctrl+A as the user reaches them, and deleting a component
// of an element that keeps its template.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

#include "collection/templates.h"
#include "components/component_records.h"
#include "el_wind_fixture.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/menu_items.h"
#include "registries/registry.h"
#include "support/rtf_member.h"

namespace {

// Triggers the component menu's copy, cut, paste, case, select and delete items and reads the
// result from the editors, the clipboard and the message sink. Elements are built in a
// TComponentData and saved before GoToElement or ReloadElement shows them, because the window
// works from what the collection holds. The menu items act on the current component, so
// SetCurrentComponent comes before the trigger, and a memo is reached through Editor(n) once the
// component is in the editing state. Replies to dialogs are queued in sink ahead of the command
// that asks.
class ClipboardAndDeletionTest : public ElWindTest {
 protected:
  // A topic with a text component (1) and, with `rtf`, a rich text component (2); shown.
  std::int32_t ShowTopic(bool rtf) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    // EXPECT is used here because ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(set.AddComponent(1, ctText));
    set.SetComponentText(1, "plain words");
    set.SetCoordinates(1, 10, 10, 300, 60);
    if (rtf) {
      EXPECT_TRUE(set.AddComponent(2, ctRTF));
      set.SetCoordinates(2, 10, 100, 300, 100);
      // Rich text lives in the text registry and the component refers to it by member number,
      // unlike the plain text set directly above.
      set.SetTextItem(2, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rich words of the topic\\par}"), false);
    }
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    return e;
  }
  TComponentHost& host() { return window->Components(); }
  // The caret at the start of component 1's editor, nothing selected.
  void Editor1Caret() {
    // Component 1 must be in the editing state, as its editor is used without a check.
    QPlainTextEdit* memo = host().Editor(1)->Memo;
    QTextCursor cursor = memo->textCursor();
    // Without KeepAnchor the anchor moves along with the position, which drops any selection.
    // textCursor() gives a copy, so the change counts only after setTextCursor.
    cursor.setPosition(0);
    memo->setTextCursor(cursor);
  }
};

TEST_F(ClipboardAndDeletionTest, MenuPasteTakesTheTextWhenAPictureComesWithIt) {
  ShowTopic(false);
  host().SetCurrentComponent(1);
  host().SetComponentState(1, emEditing);
  // The clipboard takes ownership of the mime data in setMimeData, so the test does not delete it.
  auto* mime = new QMimeData;
  mime->setText(" and more");
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  mime->setImageData(picture);
  QApplication::clipboard()->setMimeData(mime);
  QPlainTextEdit* memo = host().Editor(1) ? host().Editor(1)->Memo : nullptr;
  ASSERT_NE(memo, nullptr);
  // Pasting goes in at the caret; at the end it turns "plain words" into "plain words and more".
  memo->moveCursor(QTextCursor::End);

  NamedMenuItem(window.get(), "MIComponentPaste")->trigger();
  EXPECT_EQ(host().ComponentCount(), 1) << "no image component for a text paste";
  EXPECT_EQ(memo->toPlainText().toStdString(), "plain words and more");
}

TEST_F(ClipboardAndDeletionTest, PasteIsOfferedByTheComponentsTypeAndWhatTheClipboardHolds) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctText));
    set.SetCoordinates(1, 10, 10, 300, 60);
    EXPECT_TRUE(set.AddComponent(2, ctImage));
    set.SetCoordinates(2, 10, 100, 100, 100);
    EXPECT_TRUE(set.AddComponent(3, ctRect));
    set.SetCoordinates(3, 150, 100, 100, 100);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QMenu* clip = window->findChild<QMenu*>("MICopyCutPaste");
  ASSERT_NE(clip, nullptr);
  QAction* paste = NamedMenuItem(window.get(), "MIComponentPaste");
  // For components 1 and 2 the item starts in the opposite of the expected state, so a menu that
  // updated nothing would fail. For component 3 both states are equal, and one row for each value
  // shows that the state is left as it was.
  const struct {
    int component;
    bool text, image;
    bool before, enabled;  // the item's state before the menu opens, and after
  } cases[] = {{1, true, false, false, true},   {1, false, true, true, false},  // a text needs text
               {2, false, true, false, true},   {2, true, false, true, false},  // a picture needs a bitmap
               {3, true, true, false, false},   {3, false, false, true, true}};  // a shape keeps the state
  for (const auto& c : cases) {
    // Packs the case into one number for the failure message: component 2 with only a picture
    // gives 2 * 100 + 0 + 1 = 201.
    SCOPED_TRACE(c.component * 100 + c.text * 10 + c.image);
    // Made anew for each case, since the clipboard owns the one it was given before.
    auto* mime = new QMimeData;
    if (c.text) mime->setText("words");
    if (c.image) mime->setImageData(picture);
    QApplication::clipboard()->setMimeData(mime);
    host().SetCurrentComponent(c.component);
    paste->setEnabled(c.before);
    // Emitting the signal runs the menu's own update without opening a popup that would wait for
    // the user.
    emit clip->aboutToShow();
    EXPECT_EQ(paste->isEnabled(), c.enabled);
  }
}

TEST_F(ClipboardAndDeletionTest, CtrlASelectsTheCurrentRichTextWhereverTheFocusIs) {
  ShowTopic(true);
  host().SetCurrentComponent(2);
  window->activateWindow();
  // The focus is put on the window and not on the rich text, so the key has to find the current
  // component by itself.
  window->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
  auto* rtf = qobject_cast<TRtfView*>(host().Control(2));
  ASSERT_NE(rtf, nullptr);
  // Selecting all can take in the paragraph end that closes the RTF, which trimmed() removes.
  EXPECT_EQ(rtf->textCursor().selectedText().trimmed().toStdString(), "Rich words of the topic");
  // The key does more than select: it also moves the component from display to editing.
  EXPECT_EQ(host().ComponentData().GetComponentState(2), emEditing);

  // A plain text component is not the key's: the menu's Select all serves it.
  host().SetComponentState(2, emDisplay);
  host().SetCurrentComponent(1);
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(host().ComponentData().GetComponentState(1), emDisplay);
  // The component is still in display here, so the menu item has to open the editor as well as
  // select in it.
  NamedMenuItem(window.get(), "MISelectAll")->trigger();
  ASSERT_NE(host().Editor(1), nullptr);
  EXPECT_EQ(host().Editor(1)->Memo->textCursor().selectedText().toStdString(), "plain words");
}

TEST_F(ClipboardAndDeletionTest, CopyEmptiesTheClipboardsTextFirst) {
  const std::int32_t e = ShowTopic(false);
  TComponentData set(&db);
  // The saved set is loaded and extended, so component 1 keeps its text; component 2 is given no
  // image member.
  ASSERT_TRUE(set.Load(e));
  ASSERT_TRUE(set.AddComponent(2, ctImage));
  set.SetCoordinates(2, 10, 100, 100, 100);
  ASSERT_TRUE(set.Save(e));
  // The window still shows the element with one component until it is read again.
  window->ReloadElement();
  // An image component without a picture copies nothing: what the clipboard held before is gone.
  QApplication::clipboard()->setText("copied long ago");
  host().SetCurrentComponent(2);
  NamedMenuItem(window.get(), "MICopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
  // A text with nothing selected: its whole text.
  host().SetCurrentComponent(1);
  NamedMenuItem(window.get(), "MICopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "plain words");
}

TEST_F(ClipboardAndDeletionTest, CopyFromARichTextKeepsItsFormatting) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctRTF));
    set.SetCoordinates(1, 10, 10, 300, 100);
    set.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain \\b bold\\b0  end\\par}"), false);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  host().SetCurrentComponent(1);
  host().SetComponentState(1, emEditing);
  auto* rtf = qobject_cast<TRtfView*>(host().Control(1));
  ASSERT_NE(rtf, nullptr);
  QTextCursor c = rtf->textCursor();
  // "plain " fills positions 0 to 5, so "bold" runs from 6 up to 10. KeepAnchor on the second call
  // makes the two positions a selection.
  c.setPosition(6);
  c.setPosition(10, QTextCursor::KeepAnchor);
  rtf->setTextCursor(c);
  ASSERT_EQ(c.selectedText().toStdString(), "bold");
  NamedMenuItem(window.get(), "MICopy")->trigger();
  // The returned data belongs to the clipboard and is only read here.
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text().toStdString(), "bold");
  // Qt writes bold into HTML as a font-weight style, so finding it shows that the formatting came
  // along with the words.
  EXPECT_TRUE(copied->hasHtml() && copied->html().contains("font-weight")) << copied->html().toStdString();
  EXPECT_EQ(host().ComponentData().GetComponentState(1), emEditing);
}

TEST_F(ClipboardAndDeletionTest, TheSubmenusTextCommandsActOnTheSelection) {
  ShowTopic(false);
  host().SetCurrentComponent(1);
  // Positions count in "plain words": 0 to 6 is "plain " with its space, 6 to 11 is "words", and 5
  // to 11 is " words", which is why the cut leaves "plain" and puts a leading space on the
  // clipboard. The last case runs two items in a row and must end where it began.
  const struct {
    std::vector<const char*> items;
    int from, to;  // the selection
    const char* text;
    const char* clipboard;
  } cases[] = {{{"MICaseUpper"}, 6, 11, "plain WORDS", "before"},
               {{"MICaseCapitalized"}, 0, 11, "Plain words", "before"},
               {{"MIDeleteContent"}, 0, 6, "words", "before"},
               {{"MICut"}, 5, 11, "plain", " words"},
               {{"MIDeleteContent", "MIUndo"}, 0, 11, "plain words", "before"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items.back());
    // The text is reset in display and editing is entered afterwards, so each case starts from
    // "plain words" whatever the last one did. The memo is fetched again for the same reason: an
    // earlier pointer may belong to a closed editor.
    host().SetComponentState(1, emDisplay);
    host().SetComponentText(1, "plain words");
    host().SetComponentState(1, emEditing);
    QPlainTextEdit* memo = host().Editor(1) ? host().Editor(1)->Memo : nullptr;
    ASSERT_NE(memo, nullptr);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    // A known value on the clipboard shows which commands touch it; of these only the cut replaces
    // it.
    QApplication::clipboard()->setText("before");
    for (const char* item : c.items) NamedMenuItem(window.get(), item)->trigger();
    EXPECT_EQ(memo->toPlainText().toStdString(), c.text);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard);
  }
  // Nothing selected: the case commands say so and change nothing.
  sink.Clear();
  // Setting the caret removes the selection left by the cases above.
  Editor1Caret();
  NamedMenuItem(window.get(), "MICaseLower")->trigger();
  // Comparing the whole list also proves that the message came once and nothing else was said.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Selection is empty"});
}

TEST_F(ClipboardAndDeletionTest, TextPastedWhereNoTextGoesIsOfferedANewPage) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    // A spelling component takes no pasted text, which is what leads to the question.
    ASSERT_TRUE(set.AddComponent(1, ctSpell));
    set.SetCoordinates(1, 10, 10, 300, 60);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  // The refusal runs first because the acceptance adds a component; in the other order the count
  // of 1 could not be checked.
  const struct {
    int answer;
    int components;
  } cases[] = {{mrNo, 1}, {mrYes, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Made current again in each round, so that both answers are given for a paste on the spelling
    // component.
    host().SetCurrentComponent(1);
    QApplication::clipboard()->setText("pasted words");
    sink.Clear();
    sink.Answer(c.answer);
    NamedMenuItem(window.get(), "MIComponentPaste")->trigger();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Create new text component?"});
    ASSERT_EQ(host().ComponentCount(), c.components);
  }
  // Looks at what the accepted round left: the new component is a page, is current and is open for
  // typing.
  EXPECT_EQ(host().GetType(2), ctHTML);
  EXPECT_EQ(host().CurrentComponent, 2);
  EXPECT_EQ(host().ComponentData().GetComponentState(2), emEditing);
}

TEST_F(ClipboardAndDeletionTest, DeletingAComponentForAllElementsOfTheTemplateChangesTheTemplate) {
  const std::int32_t first = AddItem("What is 2+2?", "4");
  window->GoToElement(first);
  // The name is queued first, as saving the template asks for it.
  sink.AnswerInput("Pair");
  const std::int32_t member = window->SaveAsNamedTemplate(false);
  ASSERT_GT(member, 0);
  const std::int32_t other = AddItem("Capital of Peru?", "Lima");
  // The second item takes over the template's components and is then recorded as using it, so two
  // elements depend on the member when the deletion comes.
  db.ApplyTemplateOperation(other, member, toMerge);
  db.SetElementTemplate(other, member);

  window->GoToElement(first);
  ASSERT_EQ(host().ComponentCount(), 2);
  // Component 2 is the one to go; the question in component 1 has to survive in both elements.
  host().SetCurrentComponent(2);
  sink.Clear();
  // Both replies must be waiting before the trigger: the confirmation and then the choice of how
  // far the change reaches.
  sink.Answer(mrYes);       // "Delete ... component?"
  sink.AnswerChoice(1);     // "Modify all elements using this template"
  // A component was being drawn: its frame goes with the deletion.
  window->StartDrawing(QPoint(10, 10), ctText);
  window->TrackDrawing(200, 150);
  // Without a visible frame at this point, the later check that it is hidden would prove nothing.
  ASSERT_TRUE(window->Shadow->isVisible());
  NamedMenuItem(window.get(), "MIDeleteComponent")->trigger();
  EXPECT_FALSE(window->Shadow->isVisible());
  EXPECT_EQ(host().ComponentCount(), 1);
  EXPECT_EQ(db.GetElementTemplate(first), member) << "the element stays on its template";
  EXPECT_EQ(window->Core().TemplateUsed, member);

  // The template itself lost the component; the other element on it keeps it as its template.
  window->GoToElement(other);
  EXPECT_EQ(db.GetElementTemplate(other), member);
  TComponentData own(&db), templ(&db), merged(&db);
  // Splits the element into its own components, the template's and the two combined. The count in
  // templ shows that the stored template shrank, not just the element on screen, while merged
  // shows that the second item still has its own question text.
  db.MergeTemplateComponents(other, own, templ, merged);
  EXPECT_EQ(int(templ.ComponentNo), 1);
  std::string text;
  merged.GetComponentText(1, text);
  EXPECT_EQ(text, "Capital of Peru?");
}

}  // namespace

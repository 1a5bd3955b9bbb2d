// Fonts of the text components: the question and answer fonts, font members chosen and unlinked,
// size steps and bold on every visible text, the font of HTML and rich text selections, and the
// Transparent attribute of texts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTextCursor>

#include "collection/ui/qt_fonts.h"
#include "component_controls/component_host_fixture.h"
#include "components/ui/web_control.h"
#include "foundation/text_helpers.h"
#include "registries/rtf_texts.h"
#include "support/rtf_member.h"

namespace {

// Tests steer the host in the same way: Answer sets what the font dialog will do, a handler or
// step method of the host runs, and Label or GetComponentFont shows the outcome. The member asked
// keeps the font that the last dialog opened with.
class TextFontsTest : public ComponentHostTest {
 protected:
  void SetUp() override {
    ComponentHostTest::SetUp();
    // The two fonts differ in family and size (DejaVu Sans 10, DejaVu Serif 16), so a label shows
    // at once which of them it took. The answer font is copied first and changed afterwards, so
    // everything else, such as style 0, is equal in both.
    db.QuestionFont.Name = "DejaVu Sans";
    db.QuestionFont.SetSize(10);
    db.QuestionFont.Style = 0;
    db.AnswerFont = db.QuestionFont;
    db.AnswerFont.Name = "DejaVu Serif";
    db.AnswerFont.SetSize(16);
  }
  static int Pixels(const TFont& font) { return ToQFont(font, QFont()).pixelSize(); }
  QLabel* Label(int n) { return qobject_cast<QLabel*>(host->Control(n)); }
  // Answers the font dialog with `answer` (nothing changed when empty) or cancels it.
  void Answer(bool ok, std::function<void(TFont&)> answer = {}) {
    // The lambda runs later, from inside a menu handler, when Answer has already returned, so ok
    // and answer are captured by value. The font is copied to asked before answer edits it. An
    // empty answer must be skipped, since calling an empty std::function throws.
    host->AskFont = [this, ok, answer](TFont& font) {
      asked = font;
      if (answer) answer(font);
      return ok;
    };
  }
  TFont asked;
};

// Component 1 goes through a whole cycle: the question font, an edit of that shared font, a member
// of its own, an edit of the member, and back. The steps build on each other: the edit to size 20
// must come after the member is linked, or it would change the question font.
TEST_F(TextFontsTest, TextsShowTheQuestionOrAnswerFontUntilAMemberIsLinkedAndUnlinked) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  TFont font;
  ASSERT_TRUE(host->GetComponentFont(1, font));
  EXPECT_EQ(font, db.QuestionFont);
  ASSERT_TRUE(host->GetComponentFont(2, font));
  EXPECT_EQ(font, db.AnswerFont) << "the answer text";
  EXPECT_FALSE(host->GetComponentFont(3, font)) << "an image has no font";
  ASSERT_NE(Label(1), nullptr);
  EXPECT_EQ(Label(1)->font().family(), "DejaVu Sans");
  EXPECT_EQ(Label(1)->font().pixelSize(), Pixels(db.QuestionFont));

  // Edit font without a member changes the question font, not the answer font.
  host->SetCurrentComponent(1);
  Answer(true, [](TFont& f) { f.Style = fsBold | fsItalic; });
  host->MIEditFontClick();
  EXPECT_EQ(asked.Name, "DejaVu Sans") << "the dialog starts from the component's font";
  EXPECT_EQ(db.QuestionFont.Style, fsBold | fsItalic);
  EXPECT_EQ(db.AnswerFont.Style, 0);
  EXPECT_TRUE(Label(1)->font().bold());
  EXPECT_FALSE(Label(2)->font().bold());

  // New font cancelled links nothing; confirmed, it becomes a member the text shows.
  Answer(false);
  host->MINewFontClick();
  // Member 0 means that no font is linked, so the text falls back on the question or answer font.
  EXPECT_EQ(host->ComponentData().GetFontMember(1), 0);
  Answer(true, [](TFont& f) {
    f.Name = "DejaVu Sans Mono";
    f.SetSize(14);
    f.Style = 0;
  });
  host->MINewFontClick();
  const std::uint16_t member = host->ComponentData().GetFontMember(1);
  ASSERT_GT(member, 0);
  EXPECT_EQ(host->LastFontMember, member) << "new texts take it";
  EXPECT_TRUE(modified & msOwnData);
  ASSERT_TRUE(host->GetComponentFont(1, font));
  EXPECT_EQ(font.Name, "DejaVu Sans Mono");
  EXPECT_EQ(font.Size(), 14);
  EXPECT_EQ(Label(1)->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(db.QuestionFont.Name, "DejaVu Sans") << "the question font stays";

  // Edit font on a linked text changes the member itself.
  Answer(true, [](TFont& f) { f.SetSize(20); });
  host->MIEditFontClick();
  ASSERT_TRUE(host->GetComponentFont(1, font));
  // The registry is read directly as well, which proves that size 20 went into the member's record
  // and not just into the label.
  TFontRecord record;
  std::int32_t p = member;
  db.FontRegistry->GetFontRecord(p, record);
  EXPECT_EQ(record.Size, 20);
  EXPECT_EQ(Label(1)->font().pixelSize(), Pixels(font));

  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Default font unlinks it.
  host->MIDefaultFontClick();
  EXPECT_EQ(host->ComponentData().GetFontMember(1), 0);
  EXPECT_EQ(Label(1)->font().family(), "DejaVu Sans");
}

TEST_F(TextFontsTest, SizeStepsAndBoldChangeEachSharedFontOnce) {
  // Two question texts share the question font: one step, not two.
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  ASSERT_TRUE(set.AddComponent(2, ctText));
  set.SetComponentText(1, "one");
  set.SetComponentText(2, "two");
  ASSERT_TRUE(set.Save(e));
  host->LoadComponents(e, false);
  ASSERT_TRUE(host->ComponentData().IsComponentVisible(1));
  ASSERT_TRUE(host->ComponentData().IsComponentVisible(2));

  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<void(TFont&)> expect;
  };
  const Case cases[] = {
      {"larger", [this] { host->StepVisibleFontSizes(1); }, [](TFont& f) { ScaleFontSize(f, 1); }},
      {"smaller", [this] { host->StepVisibleFontSizes(-1); }, [](TFont& f) { ScaleFontSize(f, -1); }},
      {"bold", [this] { host->ToggleVisibleBold(); }, [](TFont& f) { f.Style ^= fsBold; }},
      {"bold again", [this] { host->ToggleVisibleBold(); }, [](TFont& f) { f.Style ^= fsBold; }},
  };
  for (const Case& c : cases) {
    // Taken before the run, because the run changes db.QuestionFont itself. The cases go on from
    // each other: smaller starts at the size that larger left, and bold again starts from bold.
    TFont expected = db.QuestionFont;
    c.expect(expected);
    c.run();
    EXPECT_EQ(db.QuestionFont.Size(), expected.Size()) << c.what;
    // Bold is a toggle, so a change made once per text instead of once per font would cancel
    // itself with two texts: 0, fsBold, 0.
    EXPECT_EQ(db.QuestionFont.Style, expected.Style) << c.what;
    for (int n : {1, 2}) {
      EXPECT_EQ(Label(n)->font().pixelSize(), Pixels(expected)) << c.what << " " << n;
      EXPECT_EQ(Label(n)->font().bold(), (expected.Style & fsBold) != 0) << c.what << " " << n;
      EXPECT_EQ(host->ComponentData().GetComponentState(n), emDisplay) << c.what;
    }
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextFontsTest, HtmlAndRichTextFontsApplyToTheWholeTextWhenNothingIsSelected) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctHTML));
  ASSERT_TRUE(set.AddComponent(2, ctRTF));
  set.SetCoordinates(1, 10, 10, 400, 120);
  set.SetCoordinates(2, 10, 150, 400, 120);
  set.SetComponentText(1, "<p>alpha beta</p>");
  const std::int32_t rich = AddRtfMember(*db.TextRegistry, PlainTextToRtf("gamma delta epsilon zeta\neta theta iota kappa lambda"));
  set.SetTextItem(2, rich, false);
  ASSERT_TRUE(set.Save(e));
  host->LoadComponents(e, false);
  auto* web = qobject_cast<TWeb*>(host->Control(1));
  ASSERT_TRUE(web && web->WaitForDocument());

  // Each attribute of the dialog's font reaches the page on its own.
  struct Case {
    // Tells ApplyFont which attribute to pass on; the cases use 2 for the style, 3 for the colour
    // and 1 for the size.
    int kind;
    std::function<void(TFont&)> change;
    const char* marker;
  };
  const Case cases[] = {
      {2, [](TFont& f) { f.Style = fsBold; }, "<b>"},
      {3, [](TFont& f) { f.Color = 0x0000FF; }, "ff0000"},
      {1, [](TFont& f) { f.SetSize(24); }, "size="},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host->PrepareFontTarget(1, false));
    ASSERT_TRUE(web->WaitForDocument());
    TFont font;
    ASSERT_TRUE(host->GetComponentFont(1, font));
    c.change(font);
    host->ApplyFont(1, font, c.kind);
    std::string stored;
    ASSERT_TRUE(web->StoredText(stored));
    // The colour is held with red in the low byte, so 0x0000FF appears in the page as ff0000.
    EXPECT_NE(FindNoCase(stored, c.marker), std::string::npos) << c.kind << ": " << stored;
  }
  TFont font;
  ASSERT_TRUE(host->GetComponentFont(1, font));
  EXPECT_TRUE(font.Style & fsBold) << "the selection's font is read back";
  EXPECT_EQ(font.Color, 0x0000FF);

  // Increasing a rich text with nothing selected enlarges all of it.
  host->SetComponentState(1, emDisplay);
  host->SetCurrentComponent(2);
  auto* rtf = qobject_cast<TRtfView*>(host->Control(2));
  ASSERT_NE(rtf, nullptr);
  host->SetComponentState(2, emEditing);
  // textCursor gives a copy, so clearing its selection changes nothing in the view until
  // setTextCursor puts it back.
  QTextCursor caret = rtf->textCursor();
  caret.clearSelection();
  rtf->setTextCursor(caret);
  const double before = QTextCursor(rtf->document()).charFormat().fontPointSize();
  host->SetFontSize(1);
  QTextCursor end(rtf->document());
  end.movePosition(QTextCursor::End);
  EXPECT_GT(end.charFormat().fontPointSize(), before);
  QTextCursor second(rtf->document());
  // Position 2 lies in the first paragraph and the end in the second, so equal sizes show that the
  // step reached both, not just the word or paragraph at the caret.
  second.setPosition(2);
  EXPECT_EQ(second.charFormat().fontPointSize(), end.charFormat().fontPointSize());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextFontsTest, ARichTextWhoseMemberHasNoDocumentShowsItsWordsInTheQuestionOrAnswerFont) {
  db.QuestionFont.Color = 0x0000FF;  // red
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRTF));
  ASSERT_TRUE(set.AddComponent(2, ctRTF));
  ASSERT_TRUE(set.AddComponent(3, ctRTF));
  for (int n = 1; n <= 3; ++n) set.SetCoordinates(n, 10, 10 + 130 * (n - 1), 400, 120);
  // A plain wide text, not an RTF document, so the view has no formatting to read and must take
  // the font from outside. Its line break is stored as \r\n and comes back from the view as a
  // single \n.
  set.SetTextItem(1, db.TextRegistry->AddWideItem("Which river flows\r\nthrough Paris?", 0), false);
  set.SetTextItem(2, db.TextRegistry->AddWideItem("The Seine", 0), false);
  set.SetAnswerDisplay(2);
  set.SetTextItem(3, AddRtfMember(*db.TextRegistry, PlainTextToRtf("formatted words")), false);
  set.SetAnswerDisplay(3);
  ASSERT_TRUE(set.Save(e));
  host->LoadComponents(e, false);

  struct Case {
    int n;
    const char* text;
    const TFont* font;  // null: the member's own document
  };
  const Case cases[] = {{1, "Which river flows\nthrough Paris?", &db.QuestionFont},
                        {2, "The Seine", &db.AnswerFont},
                        {3, "formatted words", nullptr}};
  for (const Case& c : cases) {
    auto* rtf = qobject_cast<TRtfView*>(host->Control(c.n));
    ASSERT_NE(rtf, nullptr) << c.n;
    EXPECT_EQ(rtf->toPlainText().toStdString().find(c.text), 0u) << c.n << ": " << rtf->toPlainText().toStdString();
    // Filling the view with the fallback font must leave no trace of editing: not modified,
    // nothing selected, the caret at the start.
    EXPECT_FALSE(rtf->document()->isModified()) << c.n;
    EXPECT_FALSE(rtf->textCursor().hasSelection()) << c.n;
    EXPECT_EQ(rtf->textCursor().position(), 0) << c.n;
    // The format is taken at the end of the text, so a font applied only to the beginning would be
    // noticed.
    QTextCursor last(rtf->document());
    last.movePosition(QTextCursor::End);
    const QFont shown = last.charFormat().font();
    if (!c.font) {
      // Component 3 is shown as an answer, so DejaVu Serif here would mean that the answer font
      // had replaced the document's own.
      EXPECT_NE(shown.family(), "DejaVu Serif") << "a document keeps its own fonts";
      continue;
    }
    EXPECT_EQ(shown.family().toStdString(), c.font->Name) << c.n;
    EXPECT_EQ(shown.pixelSize(), Pixels(*c.font)) << c.n;
  }
  QTextCursor first(qobject_cast<TRtfView*>(host->Control(1))->document());
  // charFormat describes the character before the cursor, so one step forward makes it the first
  // letter.
  first.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(first.charFormat().foreground().color(), QColor(255, 0, 0)) << "the font's colour too";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextFontsTest, TransparentTogglesOnTextsAndImagesOnly) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  struct Case {
    int n;
    bool changes;
  };
  for (const Case c : {Case{1, true}, Case{3, true}, Case{4, false}}) {
    host->SetCurrentComponent(c.n);
    const bool before = host->ComponentData().GetTransparent(c.n);
    host->MITransparentClick();
    // The first click must flip the value or, for component 4, leave it alone; the second must
    // bring every case back to its starting value.
    EXPECT_EQ(host->ComponentData().GetTransparent(c.n), c.changes ? !before : before) << c.n;
    host->MITransparentClick();
    EXPECT_EQ(host->ComponentData().GetTransparent(c.n), before) << c.n;
  }
}

}  // namespace

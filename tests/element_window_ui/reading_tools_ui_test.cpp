// The reading tools in the element window over a real collection: read-points, splitting,
// decomposing, dismembering, Done taking the extracted texts out, and the whole road of an article
// from reading to learning its extract and cloze.
#include <QTextEdit>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "collection/history.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "el_wind_fixture.h"
#include "element_window/reading_tools.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "foundation/ui/system_ui.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "navigation/ui/browser.h"
#include "platform/paths.h"
#include "support/eventually.h"
#include "support/rtf_member.h"

namespace {

class ReadingToolsUiTest : public ElWindTest {
 protected:
  std::int32_t AddArticle(const std::string& html, int components = 1) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    for (int n = 1; n <= components; ++n) {
      EXPECT_TRUE(set.AddComponent(n, ctHTML));
      set.SetCoordinates(n, 10, 10 + 110 * (n - 1), 500, 100);
      set.SetComponentText(n, n == 1 ? html : "<p>part " + std::to_string(n) + "</p>");
    }
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  TWeb* Page(int n = 1) {
    auto* web = qobject_cast<TWeb*>(window->Components().Control(n));
    return web && web->WaitForDocument() ? web : nullptr;
  }
  TWeb* Edit(std::int32_t e, int n = 1) {
    if (window->ElementNo() != e) window->GoToElement(e);
    window->Components().SetCurrentComponent(n);
    window->Components().SetComponentState(n, emEditing);
    return Page(n);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers) {
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key(key), modifiers);
  }
  std::vector<std::int32_t> Children(std::int32_t e) {
    std::vector<std::int32_t> out;
    for (std::int32_t c = db.FirstChild(e); c != 0; c = db.NextSibling(c)) out.push_back(c);
    return out;
  }
  // The stored markup of component n.
  std::string Text(std::int32_t e, int n = 1) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    std::string html;
    if (n <= set.ComponentNo) set.GetComponentHTML(n, html);
    return html;
  }
};

// Going to a read-point far down a rich text brings it into view with three lines of its text below it,
// not at the view's very edge.
TEST_F(ReadingToolsUiTest, TheReadPointOfARichTextComesIntoViewWithLinesAfterIt) {
  const std::int32_t e = AddLongRichTextTopic(120);
  window->GoToElement(e);
  auto* view = qobject_cast<QTextEdit*>(window->Components().Control(1));
  ASSERT_NE(view, nullptr);
  TElementParameters& p = window->Components().ComponentData().Parameters;
  p.ReadPointComponent = 1;
  p.ReadPointStart = std::int32_t(view->toPlainText().indexOf("Line 90"));
  p.ReadPointLength = 7;
  ASSERT_GT(p.ReadPointStart, 0);
  window->SelectReadPoint();
  EXPECT_EQ(view->textCursor().selectedText(), QString("Line 90"));
  const int below = view->viewport()->height() - view->cursorRect().bottom();
  EXPECT_GE(below, 3 * view->fontMetrics().lineSpacing()) << "lines after the read-point";
}

// The reading left in an element without a read-point: a page counts with its markup, a plain text as
// it stands.
TEST_F(ReadingToolsUiTest, TheReadingLeftInAPageCountsItsMarkup) {
  const std::string markup = "<p>Hello <b>there</b></p>";
  ShowOne(ctHTML, markup);
  ASSERT_EQ(window->Components().ComponentData().Parameters.ReadPointComponent, 0);
  std::string stored;
  window->Components().ComponentData().GetComponentHTML(1, stored);
  ASSERT_NE(stored.find(markup), std::string::npos) << stored;
  const double amount = window->RemainingReadingAmount();
  EXPECT_DOUBLE_EQ(amount, QString::fromStdString(stored).size() / 1000.0);
  EXPECT_GE(amount, markup.size() / 1000.0) << "more than the words \"Hello there\"";
  ShowOne(ctText, "Hello there");
  EXPECT_DOUBLE_EQ(window->RemainingReadingAmount(), 0.011);
}

TEST_F(ReadingToolsUiTest, DecomposingTheExampleEnumeration) {
  const std::int32_t e = AddArticle("<p>{water/beer/juice} helps avoid kidney stones</p>");
  window->GoToElement(e);
  window->MIDecomposeClick();
  const std::vector<std::int32_t> items = Children(e);
  ASSERT_EQ(items.size(), 3u) << ::testing::PrintToString(sink.Texts());
  const char* words[] = {"water", "beer", "juice"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(Text(items[i]).find(std::string(words[i]) + " helps avoid kidney stones"), std::string::npos) << i;
    EXPECT_EQ(Text(items[i]).find("{"), std::string::npos) << i;
    EXPECT_TRUE(db.IsMemorized(items[i])) << i;
  }
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_EQ(window->windowTitle().toStdString().rfind("Decomposed: ", 0), 0u);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // A whole page: the braces and slashes of its stylesheet are no enumeration, and each item keeps the head.
  const std::int32_t page = AddArticle(
      "<html><head><style>p { background: url(/a/b.png) }</style></head><body>"
      "<p>{tea/milk} at noon</p></body></html>");
  window->GoToElement(page);
  window->MIDecomposeClick();
  const std::vector<std::int32_t> drinks = Children(page);
  ASSERT_EQ(drinks.size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(Text(drinks[0]).find("<p>tea at noon</p>"), std::string::npos) << Text(drinks[0]);
  EXPECT_NE(Text(drinks[1]).find("<p>milk at noon</p>"), std::string::npos) << Text(drinks[1]);
  EXPECT_NE(Text(drinks[1]).find("p { background: url(/a/b.png) }"), std::string::npos) << Text(drinks[1]);

  // Braces without a slash only inform.
  const std::int32_t plain = AddArticle("<p>{water} helps</p>");
  window->GoToElement(plain);
  window->MIDecomposeClick();
  EXPECT_TRUE(Children(plain).empty());
  EXPECT_EQ(sink.Last(), kNoEnumerationMessage);
}

TEST_F(ReadingToolsUiTest, SplittingAndDismembering) {
  const std::int32_t article = AddArticle("<p>First part</p>###SplitMark###<p>Second part</p>");
  Edit(article);
  window->MISplitArticleClick();
  const std::vector<std::int32_t> parts = Children(article);
  ASSERT_EQ(parts.size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(Text(parts[0]).find("First part"), std::string::npos);
  EXPECT_EQ(Text(parts[0]).find("Second"), std::string::npos);
  EXPECT_NE(Text(parts[1]).find("Second part"), std::string::npos);
  EXPECT_TRUE(db.IsMemorized(parts[1]));
  EXPECT_EQ(window->ElementNo(), article);
  // The article is marked processed as a whole.
  window->SaveElement();
  EXPECT_NE(Text(article).find("class=\"extract\""), std::string::npos) << Text(article);

  // Three components, the second propagated: two children of two components each.
  const std::int32_t multi = AddArticle("<p>part 1</p>", 3);
  window->GoToElement(multi);
  sink.AnswerChecks("aAa");
  sink.Answer(mrNo);  // not dismissed
  window->MIDismemberClick();
  const std::vector<std::int32_t> pieces = Children(multi);
  ASSERT_EQ(pieces.size(), 2u) << ::testing::PrintToString(sink.Texts());
  for (std::int32_t piece : pieces) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(piece));
    EXPECT_EQ(set.ComponentNo, 2);
  }
  EXPECT_NE(Text(pieces[0], 1).find("part 1"), std::string::npos);
  EXPECT_NE(Text(pieces[0], 2).find("part 2"), std::string::npos);
  EXPECT_NE(Text(pieces[1], 1).find("part 2"), std::string::npos);
  EXPECT_NE(Text(pieces[1], 2).find("part 3"), std::string::npos);
  EXPECT_EQ(window->windowTitle().toStdString().rfind("Dismembered: ", 0), 0u);
}

TEST_F(ReadingToolsUiTest, DoneTakesTheExtractedTextsOut) {
  const std::int32_t article = AddArticle("<p>Keep this. Extract this. Keep that.</p>");
  ASSERT_TRUE(Edit(article)->SetSelection(11, 13));
  Key(Qt::Key_X, Qt::AltModifier);
  ASSERT_EQ(Children(article).size(), 1u) << ::testing::PrintToString(sink.Texts());
  window->SaveElement();
  EXPECT_NE(Text(article).find("class=\"extract\""), std::string::npos) << Text(article);
  window->Core().ExecuteDone("Dr");
  const std::string left = Text(article);
  EXPECT_EQ(left.find("Extract this."), std::string::npos) << left;
  EXPECT_NE(left.find("Keep this."), std::string::npos) << left;
  EXPECT_NE(left.find("Keep that."), std::string::npos) << left;
}

TEST_F(ReadingToolsUiTest, FirstEditKeysPassOverPicturesAndReadOnlyPages) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  const std::uint8_t types[] = {ctImage, ctHTML, ctText, ctText, ctText};
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(set.AddComponent(n, types[n - 1]));
    set.SetCoordinates(n, 10, 10 + 60 * (n - 1), 300, 50);
  }
  set.SetComponentText(2, "<p>fixed page</p>");
  set.SetReadOnly(2, 1);
  set.SetComponentText(3, "shown only as a question");
  set.SetDisplayAt(3, kQuestionBits);
  set.SetComponentText(4, "question");
  set.SetComponentText(5, "answer");
  set.SetAnswerDisplay(5);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentData& shown = window->Components().ComponentData();
  const auto editing = [&] {
    std::vector<int> out;
    for (int n = 1; n <= shown.ComponentNo; ++n)
      if (shown.GetComponentState(n) == emEditing) out.push_back(n);
    return out;
  };
  EXPECT_TRUE(window->IsNotEditableText(1));
  EXPECT_TRUE(window->IsNotEditableText(2));
  EXPECT_FALSE(window->IsNotEditableText(4));
  const struct {
    int key;
    int current;
    std::vector<int> editing;
  } cases[] = {{Qt::Key_Q, 4, {4}}, {Qt::Key_A, 5, {5}}, {Qt::Key_E, 2, {2, 3, 4, 5}}};
  for (const auto& c : cases) {
    Type(c.key);
    EXPECT_EQ(window->Components().CurrentComponent, c.current) << c.key;
    EXPECT_EQ(editing(), c.editing) << c.key;
    // Esc, typed into the edited text, ends the editing of the current component, a second Esc that of the
    // others; the next key comes to the window again.
    Type(Qt::Key_Escape);
    std::vector<int> others = c.editing;
    others.erase(std::remove(others.begin(), others.end(), c.current), others.end());
    EXPECT_EQ(editing(), others) << c.key;
    if (!others.empty()) Type(Qt::Key_Escape);
    EXPECT_TRUE(editing().empty()) << c.key;
  }
  // The keys edit nothing below full access.
  SetAccessLevel(alLearnOnly);
  Type(Qt::Key_Q);
  EXPECT_TRUE(editing().empty());
  SetAccessLevel(alFullAccess);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ReadingToolsUiTest, EscPastTheElementGoesBackToTheMainWindowsFirst) {
  const std::int32_t home = AddElement(1, ElementType::Topic);
  const std::int32_t e = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetComponentText(1, "notes");
  ASSERT_TRUE(set.Save(e));
  CollectionSettings.DefaultElement = home;
  window->GoToElement(e);
  int asked = 0;
  bool acts = true;
  window->OnEscapeToWindows = [&] {
    ++asked;
    return acts;
  };
  // A component in editing leaves it first; the windows are not asked.
  window->EditFirst('E');
  window->ExecuteEscProcedure();
  EXPECT_EQ(asked, 0);
  // Then the main window's windows come back before the default element is shown.
  window->ExecuteEscProcedure();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->ElementNo(), e);
  acts = false;
  window->ExecuteEscProcedure();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(window->ElementNo(), home);
  CollectionSettings.DefaultElement = 0;
}

// The road of an article: a read-point kept over closing the collection, an extract (Alt+X), a cloze
// in the extract (Alt+Z), and both learned and graded on their day.
TEST_F(ReadingToolsUiTest, ReadExtractClozeAndLearn) {
  const std::string sentence = "Lima is the capital of Peru.";
  const std::int32_t article = AddArticle("<p>Peru lies in South America. " + sentence + " It has a coast.</p>");
  // Ctrl+F7 leaves a read-point at "South".
  ASSERT_TRUE(Edit(article)->SetSelection(13, 5));
  Key(Qt::Key_F7, Qt::ControlModifier);
  window->GoToElement(1);
  ASSERT_NO_FATAL_FAILURE(ReopenCollection());
  window->GoToElement(article);
  ASSERT_TRUE(Page());
  int start = 0, length = 0;
  ASSERT_TRUE(Eventually([&] { return Page()->GetSelection(start, length) && length == 5; }));
  EXPECT_EQ(start, 13);

  // Alt+X on the sentence.
  ASSERT_TRUE(Edit(article)->SetSelection(28, int(sentence.size())));
  Key(Qt::Key_X, Qt::AltModifier);
  ASSERT_EQ(Children(article).size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t extract = Children(article)[0];
  EXPECT_TRUE(db.IsMemorized(extract));
  // Alt+Z on "Peru" in the extract.
  ASSERT_TRUE(Edit(extract)->SetSelection(int(sentence.find("Peru")), 4));
  Key(Qt::Key_Z, Qt::AltModifier);
  ASSERT_EQ(Children(extract).size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t cloze = Children(extract)[0];
  EXPECT_NE(Text(cloze, 1).find("[...]"), std::string::npos);
  EXPECT_NE(Text(cloze, 2).find("Peru"), std::string::npos) << Text(cloze, 1) << "|" << Text(cloze, 2) << "|" << Text(extract, 1);

  // Their day comes: both are learned, the item graded Good, the topic read on.
  const std::int32_t day = std::max(db.RepetitionSchedule->Get(extract), db.RepetitionSchedule->Get(cloze));
  clock.now += day - db.Today();
  db.RecomputeToday();
  window->GoToElement(1);
  window->LearnClick();
  std::vector<std::int32_t> learned;
  for (int step = 0; step < 6 && window->Core().LearningMode != lmNone; ++step) {
    const std::int32_t shown = window->ElementNo();
    learned.push_back(shown);
    if (window->ActivePage() == "Show Answer") {
      window->ShowAnswerClick();
      window->GradeClick(4);
    }
    window->NextRepetitionClick();
    if (window->ElementNo() == shown && window->Core().LearningMode != lmNone) break;
  }
  EXPECT_NE(std::find(learned.begin(), learned.end(), extract), learned.end());
  EXPECT_NE(std::find(learned.begin(), learned.end(), cloze), learned.end());
  EXPECT_EQ(Record(cloze).Repetitions, 2);
  EXPECT_EQ(Record(cloze).LastRepetition, db.Today());
  EXPECT_EQ(Record(extract).LastRepetition, db.Today());
}

}  // namespace

// Locate extracts, from an extract of an extract: the browser opens on the source article and every
// element made from it, extracts of extracts too; the subsets folder is made when missing.
TEST_F(ReadingToolsUiTest, LocatingExtractsFindsTheArticleAndEveryElementMadeFromIt) {
  const std::int32_t article = AddArticle("<p>Alpha beta gamma. Delta epsilon zeta.</p>");
  AddArticle("<p>Elsewhere</p>");
  ASSERT_TRUE(Edit(article)->SetSelection(0, 19));  // "Alpha beta gamma."
  Key(Qt::Key_X, Qt::AltModifier);
  ASSERT_EQ(Children(article).size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t extract = Children(article).front();
  ASSERT_TRUE(Edit(extract)->SetSelection(0, 5));  // "Alpha"
  Key(Qt::Key_X, Qt::AltModifier);
  ASSERT_EQ(Children(extract).size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t inner = Children(extract).front();
  std::filesystem::remove_all(db.SubsetsFolder());
  const auto keep = BrowserServices.BrowseSubsetFile;
  std::string browsed;
  BrowserServices.BrowseSubsetFile = [&browsed](const std::string& path) { browsed = path; };
  window->GoToElement(inner);
  window->MILocateExtractsClick();
  BrowserServices.BrowseSubsetFile = keep;
  ASSERT_EQ(browsed, JoinPath(db.SubsetsFolder(), "extracts.sub")) << ::testing::PrintToString(sink.Texts());
  TQueue found;
  found.LoadFromFile(browsed);
  std::vector<std::int32_t> elements;
  for (std::int32_t i = 1; i <= found.Count(); ++i) elements.push_back(found.Get(i));
  EXPECT_EQ(elements, (std::vector<std::int32_t>{article, extract, inner}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The parts of a split article do not carry the element's reference block, which the shown page has
// beside its text: each child keeps the reference and shows its block once.
TEST_F(ReadingToolsUiTest, SplitPartsLeaveTheShownReferenceBlockBehind) {
  const std::int32_t article = AddArticle("<p>By: John Smith</p><p>First part</p>###SplitMark###<p>Second part</p>");
  ASSERT_TRUE(Edit(article)->SetSelection(0, 14));  // "By: John Smith"
  window->SetReferenceField("Author");
  window->SaveElement();
  ASSERT_GT(db.GetElementReference(article), 0) << ::testing::PrintToString(sink.Texts());
  window->MISplitArticleClick();
  const std::vector<std::int32_t> parts = Children(article);
  ASSERT_EQ(parts.size(), 2u) << ::testing::PrintToString(sink.Texts());
  for (std::int32_t part : parts) {
    const std::string stored = Text(part);
    EXPECT_EQ(FindNoCase(stored, "KorvantisReference"), std::string::npos) << stored;
    EXPECT_EQ(db.GetElementReference(part), db.GetElementReference(article));
  }
  EXPECT_NE(Text(parts[1]).find("Second part"), std::string::npos) << Text(parts[1]);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A page without split marks is not split: no child copies it whole and the article is not marked as
// processed; the user is told why.
TEST_F(ReadingToolsUiTest, AnArticleWithoutSplitMarksIsLeftAsItIsAndTheUserIsTold) {
  const std::int32_t article = AddArticle("<p>One</p><p>Two</p>");
  Edit(article);
  window->MISplitArticleClick();
  EXPECT_TRUE(Children(article).empty());
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("This article has no split marks: nothing was split.", 0), 0u) << sink.Last();
  window->SaveElement();
  EXPECT_EQ(Text(article).find("extract"), std::string::npos) << Text(article);
}

// A word found by the search is marked in the shown page; the parts of a split are pages of their own and
// never keep the mark, as extracts do not.
TEST_F(ReadingToolsUiTest, SplitPartsLeaveTheSearchMarkBehind) {
  const std::int32_t article = AddArticle("<p>First part</p>###SplitMark###<p>Memcheck is a memory error detector.</p>");
  Edit(article);
  ASSERT_TRUE(Page() && Page()->HighlightSearchText("Memcheck"));
  window->MISplitArticleClick();
  const std::vector<std::int32_t> parts = Children(article);
  ASSERT_EQ(parts.size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(Text(parts[1]).find("Memcheck is a memory"), std::string::npos) << Text(parts[1]);
  for (const std::int32_t part : parts) EXPECT_EQ(Text(part).find("SearchHighlight"), std::string::npos) << Text(part);
}

// An Esc typed just before Split ends the page's editing and shows it anew while the split begins: the
// split reads the page as it then stands, instead of reading nothing, making no child and marking the
// whole article as processed.
TEST_F(ReadingToolsUiTest, SplitReadsThePageAsItStandsWhenAKeyEndedItsEditing) {
  const std::int32_t article = AddArticle("<p>One</p>###SplitMark###<p>Two</p>###SplitMark###<p>Three</p>");
  Edit(article);
  QCoreApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  window->MISplitArticleClick();
  EXPECT_EQ(Children(article).size(), 3u) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Esc during a split, answered Yes: the children made so far stay, the user is reminded of the rest,
// and the article is not marked as processed.
TEST_F(ReadingToolsUiTest, EscDuringASplitStopsItAfterTheChildrenMadeSoFar) {
  const std::int32_t article = AddArticle("<p>One</p>###SplitMark###<p>Two</p>###SplitMark###<p>Three</p>");
  Edit(article);
  // The key arrives while the first child is being made.
  bool typed = false;
  const auto keep = window->OnSetElementTitle;
  window->OnSetElementTitle = [&](std::int32_t e, const std::string& title) {
    if (!std::exchange(typed, true))
      QCoreApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    db.SetElementTitle(e, title);
  };
  sink.Answer(mrYes);
  TQtSystemUi ui;  // the desktop's keyboard, where the waiting Esc is found
  SetSystemUi(&ui);
  window->MISplitArticleClick();
  SetSystemUi(nullptr);
  window->OnSetElementTitle = keep;
  EXPECT_EQ(Children(article).size(), 1u);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Esc pressed. Do you want to interrupt?",
                                                    "Remember to split the rest of the article manually or delete "
                                                    "the newly created children"}));
  window->SaveElement();
  EXPECT_EQ(Text(article).find("extract"), std::string::npos) << Text(article);
}

// Text marked as less important in a rich text keeps its strike-out once the text is stored and shown
// again, as the reference lines of a rich text's extracts do.
TEST_F(ReadingToolsUiTest, IgnoredRichTextKeepsItsStrikeOutWhenStored) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRTF));
  set.SetCoordinates(1, 10, 10, 400, 200);
  set.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rivers run. Read on.\\par}"),
                  false);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  window->Components().SelectText(1, 0, 11);  // "Rivers run."
  Key(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  window->SaveElement();
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(e));
  EXPECT_NE(db.TextRegistry->ReadRTFDocument(stored.GetTextItem(1)).find("\\strike"), std::string::npos);
  window->GoToElement(AddElement(1, ElementType::Topic));
  window->GoToElement(e);
  auto* view = qobject_cast<QTextEdit*>(window->Components().Control(1));
  ASSERT_NE(view, nullptr);
  QTextCursor at(view->document());
  at.setPosition(3);
  EXPECT_TRUE(at.charFormat().fontStrikeOut());
  at.setPosition(15);
  EXPECT_FALSE(at.charFormat().fontStrikeOut());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

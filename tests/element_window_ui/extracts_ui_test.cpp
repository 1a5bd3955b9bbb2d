// Extracts, clozes and the reading tools in the element window over a real collection, with the page
// engine showing the articles.
#include <QToolButton>
#include <QVariant>

#include "support/rtf_member.h"
#include "collection/algorithm_services.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "el_wind_fixture.h"
#include "element_window/extracts.h"
#include "element_window/references_text.h"
#include "element_window/ui/child_creation.h"
#include "element_window/ui/web_control.h"
#include "foundation/access_level.h"
#include "foundation/text_helpers.h"
#include "scheduling/priority_queue.h"
#include "support/eventually.h"

namespace {

class ExtractsUiTest : public ElWindTest {
 protected:
  // A topic holding one HTML component with the page.
  std::int32_t AddArticle(const std::string& html) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 500, 300);
    set.SetComponentText(1, html);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  // A topic holding one plain text at the given top.
  std::int32_t AddTextTopic(const std::string& text, int top) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctText));
    set.SetCoordinates(1, 10, top, 500, 200);
    set.SetComponentText(1, text);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  TWeb* Page(int n = 1) {
    auto* web = qobject_cast<TWeb*>(window->Components().Control(n));
    return web && web->WaitForDocument() ? web : nullptr;
  }
  // The article shown with component n in editing and the text range selected.
  TWeb* SelectInArticle(std::int32_t e, int start, int length, int n = 1) {
    window->GoToElement(e);
    window->Components().SetCurrentComponent(n);
    window->Components().SetComponentState(n, emEditing);
    TWeb* web = Page(n);
    EXPECT_TRUE(web && web->SetSelection(start, length));
    return web;
  }
  void Key(int key, Qt::KeyboardModifiers modifiers) {
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key(key), modifiers);
  }
  std::string PageHtml(TWeb* web) { return web ? web->GetHTMLText(false) : std::string(); }
};

TEST_F(ExtractsUiTest, FrameRestoresTheSourceAndRemovesAChildThatFailed) {
  const std::int32_t article = AddArticle("<p>Short article</p>");
  window->GoToElement(article);
  window->Core().SetElementMode(emEditing);
  const std::int32_t before = db.ElementCount();
  // A fill that fails: reported once, and no copy stays in the tree.
  TChildRequest request;
  request.ErrorMessage = "Error extracting selection";
  bool restored = false;
  request.Restore = [&] { restored = true; };
  std::int32_t seen = 0;
  const std::int32_t failed = CreateChildElement(*window, request, [&](std::int32_t child) -> TChildOutcome {
    seen = child;
    EXPECT_EQ(window->ElementNo(), child);
    EXPECT_EQ(window->windowTitle().toStdString().rfind("Child: ", 0), 0u);
    throw std::runtime_error("disk full");
  });
  EXPECT_EQ(failed, 0);
  ASSERT_GT(seen, 0);
  EXPECT_TRUE(db.IsDeleted(seen));
  EXPECT_FALSE(db.HasChildren(article));
  EXPECT_EQ(sink.Last(), "Error extracting selection\r\ndisk full");
  EXPECT_TRUE(restored);
  EXPECT_EQ(window->ElementNo(), article);
  EXPECT_EQ(window->Core().ElementMode, emEditing);
  EXPECT_FALSE(window->PaintingLock());
  EXPECT_GE(db.ElementCount(), before);

  // Kept: the child stays under the source with the source's components.
  sink.Clear();
  const std::int32_t kept = CreateChildElement(*window, request, [](std::int32_t) { return TChildOutcome::Keep; });
  ASSERT_GT(kept, 0);
  EXPECT_EQ(db.Parent(kept), article);
  EXPECT_NE(StoredText(kept, 1).find("Short article"), std::string::npos);
  EXPECT_EQ(window->ElementNo(), article);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Below full access nothing is made.
  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(CreateChildElement(*window, request, [](std::int32_t) { return TChildOutcome::Keep; }), 0);
  SetAccessLevel(alFullAccess);
}

TEST_F(ExtractsUiTest, HtmlExtractThenClozeInTheChild) {
  const std::int32_t article = AddArticle("<p>Alpha beta gamma. The capital of Peru is Lima. Delta epsilon.</p>");
  TElementInfo info;
  db.ReadElementInfo(article, info);
  info.AFactor = 2010;
  info.Ordinal = 7;
  db.WriteElementInfo(article, info);
  SetPriority(article, 40);
  // "The capital of Peru is Lima." starts at 18 and is 28 characters long.
  ASSERT_TRUE(SelectInArticle(article, 18, 28));
  Key(Qt::Key_X, Qt::AltModifier);
  ASSERT_TRUE(db.HasChildren(article)) << ::testing::PrintToString(sink.Texts());
  const std::int32_t extract = db.LastChild(article);
  EXPECT_EQ(window->ElementNo(), article);
  EXPECT_EQ(db.GetElementType(extract), ElementType::Topic);
  EXPECT_TRUE(db.IsMemorized(extract));
  EXPECT_NE(StoredText(extract, 1).find("The capital of Peru is Lima."), std::string::npos) << StoredText(extract, 1);
  EXPECT_EQ(StoredText(extract, 1).find("Alpha"), std::string::npos);
  EXPECT_DOUBLE_EQ(db.GetOrdinal(extract), ChildOrdinal(7, 0, db.Header.Total));
  EXPECT_NEAR(db.GetAFactor(article), SourceAFactorAfterExtract(2.01), 0.001);
  EXPECT_EQ(db.GetComponentReference(extract), article);
  // The source shows the fragment marked as extracted; the read-point is its last character.
  TWeb* web = Page();
  ASSERT_TRUE(web);
  const std::string marked = PageHtml(web);
  EXPECT_NE(marked.find("class=\"extract\""), std::string::npos) << marked;
  EXPECT_NE(marked.find("background-color: rgb(123, 225, 225)"), std::string::npos) << marked;
  const TElementParameters& p = window->Components().ComponentData().Parameters;
  EXPECT_EQ(p.ReadPointComponent, 1);
  EXPECT_EQ(p.ReadPointStart, 45);
  EXPECT_EQ(p.ReadPointLength, 1);

  // In the extract, Alt+Z on "Lima" makes an item with the marker and the answer.
  window->GoToElement(extract);
  const std::string text = "The capital of Peru is Lima.";
  ASSERT_TRUE(SelectInArticle(extract, int(text.find("Lima")), 4));
  Key(Qt::Key_Z, Qt::AltModifier);
  ASSERT_TRUE(db.HasChildren(extract)) << ::testing::PrintToString(sink.Texts());
  const std::int32_t cloze = db.LastChild(extract);
  EXPECT_EQ(db.GetElementType(cloze), ElementType::Item);
  EXPECT_TRUE(db.IsMemorized(cloze));
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(cloze));
  ASSERT_EQ(set.ComponentNo, 2);
  std::string question, answer;
  set.GetComponentText(1, question);
  set.GetComponentText(2, answer);
  EXPECT_NE(question.find("[...]"), std::string::npos) << question;
  EXPECT_EQ(question.find("Lima"), std::string::npos) << question;
  EXPECT_NE(answer.find("Lima"), std::string::npos) << answer;
  EXPECT_TRUE(set.IsAnswerComponent(2));
  EXPECT_EQ(window->ElementNo(), extract);
  EXPECT_NE(PageHtml(Page()).find("background-color: rgb(223, 189, 189)"), std::string::npos);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A shown article goes into editing when a click on it ends, keeping what the drag selected, so the
// selection is extracted at once; the option, the page's read-only flag and the access level hold it back.
TEST_F(ExtractsUiTest, AClickOnAShownPageEditsItAndKeepsTheSelection) {
  struct Case {
    const char* name;
    bool editOnClick, readOnly;
    TAccessLevel access;
    bool edits;
  };
  const Case cases[] = {{"edits", true, false, alFullAccess, true},
                        {"option off", false, false, alFullAccess, false},
                        {"read-only page", true, true, alFullAccess, false},
                        {"learn only", true, false, alLearnOnly, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t article = AddArticle("<p>Alpha beta gamma. The capital of Peru is Lima. Delta epsilon.</p>");
    if (c.readOnly) {
      TComponentData set(&db);
      ASSERT_TRUE(set.Load(article));
      set.SetReadOnly(1, 1);
      ASSERT_TRUE(set.Save(article));
    }
    CollectionSettings.EditOnClick = c.editOnClick;
    SetAccessLevel(c.access);
    window->GoToElement(article);
    TWeb* web = Page();
    ASSERT_TRUE(web);
    ASSERT_GE(window->Components().ComponentData().GetComponentState(1), emDisplay);
    ASSERT_TRUE(web->SetSelection(18, 28));
    emit web->Clicked(QPoint(2, 2));  // the left button released over the page
    EXPECT_EQ(window->Components().ComponentData().GetComponentState(1) == emEditing, c.edits);
    if (c.edits) {
      int start = 0, length = 0;
      ASSERT_TRUE(Eventually([&] { return web->GetSelection(start, length) && length == 28; }));
      EXPECT_EQ(start, 18);
      Key(Qt::Key_X, Qt::AltModifier);
      EXPECT_TRUE(db.HasChildren(article)) << ::testing::PrintToString(sink.Texts());
    }
    SetAccessLevel(alFullAccess);
    CollectionSettings.EditOnClick = true;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ExtractsUiTest, ClozeItemsAreAlikeWhetherMadeInPlaceOrShown) {
  // A cloze that asks nothing is made without leaving the article; one that asks for the interval shows
  // the item. Both must give the same item: the marker across the bold boundary, the fragment as the
  // answer, the answer below and the question moved up to make room.
  struct Case {
    bool remember, schedule;
    bool pending;
  };
  const Case cases[] = {{true, false, false}, {false, false, true}, {true, true, false}};
  std::string firstQuestion, firstAnswer;
  int firstBox[4] = {0, 0, 0, 0};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "remember " << c.remember << " schedule " << c.schedule);
    // Articles of their own words: pages of the same words would be one shared page.
    const std::int32_t article =
        AddArticle("<p>Alpha <b>beta gamma</b> delta.</p><p>Second line " + std::to_string(++row) + "</p>");
    {
      TComponentData set(&db);
      ASSERT_TRUE(set.Load(article));
      set.SetCoordinates(1, 10, 300, 500, 300);
      ASSERT_TRUE(set.Save(article));
    }
    // "gamma delta" runs from inside the bold words to the plain ones.
    TWeb* web = SelectInArticle(article, 11, 11);
    ASSERT_TRUE(web);
    if (c.schedule) sink.AnswerInterval(3);
    const std::int32_t item = window->ExecuteClozeDeletion(c.remember, c.schedule);
    ASSERT_GT(item, 0) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(window->ElementNo(), article);
    EXPECT_EQ(db.GetElementType(item), ElementType::Item);
    EXPECT_EQ(db.IsMemorized(item), c.remember);
    EXPECT_EQ(db.PendingQueue->Contains(item), c.pending);
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(item));
    ASSERT_EQ(set.ComponentNo, 2);
    EXPECT_TRUE(set.IsAnswerComponent(2));
    EXPECT_EQ(set.GetComponentType(2), ctHTML);
    std::string question, answer;
    set.GetComponentHTML(1, question);
    set.GetComponentHTML(2, answer);
    EXPECT_NE(question.find("<b>beta </b><span class=\"cloze\">[...]</span>.</p>"), std::string::npos) << question;
    EXPECT_NE(question.find("Second line " + std::to_string(row)), std::string::npos) << question;
    EXPECT_EQ(question.find("gamma"), std::string::npos) << question;
    EXPECT_NE(answer.find("gamma"), std::string::npos) << answer;
    EXPECT_NE(answer.find("delta"), std::string::npos) << answer;
    int box[4];
    set.GetCoordinates(1, box[0], box[1], box[2], box[3]);
    EXPECT_LT(box[1], 300) << "the question moves up above the answer";
    question.erase(question.find("Second line"));
    if (firstQuestion.empty()) {
      firstQuestion = question;
      firstAnswer = answer;
      std::copy(box, box + 4, firstBox);
    } else {
      EXPECT_EQ(question, firstQuestion);
      EXPECT_EQ(answer, firstAnswer);
      EXPECT_TRUE(std::equal(box, box + 4, firstBox));
    }
    std::string title;
    db.GetTitle(item, false, title);
    EXPECT_EQ(title.rfind("Alpha beta [...]", 0), 0u) << title;
    // The article keeps its text, shows the fragment as clozed and its last character selected.
    const std::string page = PageHtml(Page());
    EXPECT_NE(page.find("background-color: rgb(223, 189, 189)"), std::string::npos) << page;
    EXPECT_NE(page.find("gamma"), std::string::npos) << page;
    EXPECT_EQ(Page()->SelectedText(), "a");
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  }
}

TEST_F(ExtractsUiTest, ReferencesTravelWithExtracts) {
  const auto shownText = [&](std::int32_t e) {
    window->GoToElement(e);
    QVariant v;
    TWeb* web = Page();
    return web && web->Run("document.body.innerText", v) ? v.toString().toStdString() : std::string();
  };
  // A label marked in an article: the extract shares the article's reference and shows its block.
  const std::int32_t article = AddArticle("<p>By: John Smith, wrote this. Rivers run to the sea.</p>");
  TWeb* web = SelectInArticle(article, 0, 15);  // "By: John Smith,"
  ASSERT_TRUE(web);
  window->SetReferenceField("Author");
  ASSERT_TRUE(web->FindText("Rivers run"));
  const std::int32_t extract = window->ExtractSelection(0, true, false);
  ASSERT_GT(extract, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_GT(db.GetElementReference(article), 0);
  EXPECT_EQ(db.GetElementReference(extract), db.GetElementReference(article));
  EXPECT_EQ(FindNoCase(StoredText(extract, 1), "KorvantisReference"), std::string::npos) << "the block is the element's";
  EXPECT_NE(shownText(extract).find("#Author: John Smith"), std::string::npos) << shownText(extract);
  window->UpdateReferenceButtonHint();
  EXPECT_NE(window->HyperlinkBtn->toolTip().toStdString().find("CURRENT REFERENCE DATA:\r\n#Author: John Smith"),
            std::string::npos)
      << window->HyperlinkBtn->toolTip().toStdString();

  // A page that came with a block of its own (not yet saved as the element's reference).
  const std::int32_t imported =
      AddArticle("<p>Deltas form where rivers meet the sea.</p>" + ReferenceBlock(ReferenceBlockLine("Source", "Nature")));
  ASSERT_TRUE(SelectInArticle(imported, 0, 6));
  const std::int32_t deltas = window->ExtractSelection(0, true, false);
  ASSERT_GT(deltas, 0) << ::testing::PrintToString(sink.Texts());
  const std::string shown = shownText(deltas);
  EXPECT_NE(shown.find("Deltas"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("rivers meet"), std::string::npos) << shown;
  EXPECT_NE(shown.find("#Source: Nature"), std::string::npos) << shown;

  // A plain text: the reference line follows the fragment, and goes on into the extract's extracts.
  const std::int32_t topic = AddTextTopic("Rivers run to the sea.\r\n#Title: Rivers\r\n#Author: Ann Lee", 10);
  std::int32_t from = topic;
  for (const char* expected : {"Rivers run\r\n#Title: Rivers\r\n#Author: Ann Lee", "Rivers\r\n#Title: Rivers\r\n#Author: Ann Lee"}) {
    window->GoToElement(from);
    window->Components().SetCurrentComponent(1);
    window->Components().SetComponentState(1, emEditing);
    window->Components().SelectText(1, 0, from == topic ? 10 : 6);
    const std::int32_t child = window->ExtractSelection(0, true, false);
    ASSERT_GT(child, 0) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(StoredText(child, 1), expected);
    EXPECT_EQ(window->ElementNo(), from);
    EXPECT_EQ(ReferenceTagAsText(window->CurrentReferenceTag), "#Title: Rivers\r\n#Author: Ann Lee");
    from = child;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ExtractsUiTest, NothingWithoutSelectionOrBelowFullAccess) {
  const std::int32_t article = AddArticle("<p>Some text to read</p>");
  ASSERT_TRUE(SelectInArticle(article, 5, 0));
  Key(Qt::Key_X, Qt::AltModifier);
  Key(Qt::Key_Z, Qt::AltModifier);
  EXPECT_FALSE(db.HasChildren(article));
  ASSERT_TRUE(SelectInArticle(article, 5, 4));
  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(window->ExtractSelection(0, true, false), 0);
  EXPECT_EQ(window->ExecuteClozeDeletion(true, false), 0);
  SetAccessLevel(alFullAccess);
  EXPECT_FALSE(db.HasChildren(article));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ExtractsUiTest, PlainTextExtractAndCloze) {
  // A topic of one plain text: the extract keeps the fragment, the cloze adds an answer below.
  const std::int32_t topic = AddTextTopic("Rivers: the Amazon is the largest river.", 400);
  window->GoToElement(topic);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  window->Components().SelectText(1, 8, 32);  // "the Amazon is the largest river."
  const std::int32_t extract = window->ExtractSelection(0, true, false);
  ASSERT_GT(extract, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(extract, 1), "the Amazon is the largest river.");
  EXPECT_TRUE(db.IsMemorized(extract));

  window->GoToElement(extract);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  window->Components().SelectText(1, 4, 6);  // "Amazon"
  const std::int32_t cloze = window->ExecuteClozeDeletion(false, false);
  ASSERT_GT(cloze, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(cloze, 1), "the [...] is the largest river.");
  EXPECT_EQ(StoredText(cloze, 2), "Amazon");
  EXPECT_TRUE(db.PendingQueue->Contains(cloze));
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(cloze));
  EXPECT_TRUE(set.IsAnswerComponent(2));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ExtractsUiTest, ARichTextClozeKeepsTheFragmentsFormattingInTheAnswer) {
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = topic;
    ASSERT_TRUE(set.AddComponent(1, ctRTF));
    set.SetCoordinates(1, 10, 400, 500, 200);
    set.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 The river "
                                                   "{\\b Amazon} is long.\\par}"), false);
    ASSERT_TRUE(set.Save(topic));
  }
  window->GoToElement(topic);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  window->Components().SelectText(1, 10, 6);  // "Amazon", in bold
  const std::int32_t cloze = window->ExecuteClozeDeletion(false, false);
  ASSERT_GT(cloze, 0) << ::testing::PrintToString(sink.Texts());
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(cloze));
  ASSERT_EQ(set.ComponentNo, 2);
  EXPECT_EQ(set.GetComponentType(2), ctRTF);
  const std::string answer = db.TextRegistry->ReadRTFDocument(set.GetTextItem(2));
  EXPECT_NE(answer.find("Amazon"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\\b"), std::string::npos) << "the answer keeps the bold: " << answer;
  EXPECT_EQ(answer.find("river"), std::string::npos) << answer;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

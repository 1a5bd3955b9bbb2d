// What HTML components carry beside their text: the element's reference block shown with the page and
// never stored in it, the stylesheet applied without becoming markup, formatted texts made plain, and
// font members linked to formatted texts without losing what was typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "collection/database.h"
#include "collection/settings.h"
#include "component_controls/html_fixture.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "registries/references.h"
#include "support/eventually.h"

namespace {

// Puts an element into the database, shows it through the host and acts on it there, then compares
// three views that must agree: the live page questioned by script, the member kept in the
// registry, and the messages gathered in the sink. Edits are made in editing state and reach the
// member with SaveEditors, so what is stored is read after that call. A page must have finished
// loading before script or selection is used on it. Menu commands act on the current component,
// and their answers are queued before the command runs.
class HtmlContentTest : public HtmlComponentTest {
 protected:
  // Hides the helper of the same name that takes an answer text as its second argument: here that
  // argument is the component type, and the element gets one component only. The data is saved
  // before the number is returned, so the host can load the element at once.
  std::int32_t MakeHtmlElement(const std::string& question, std::uint8_t type = ctHTML) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, type));
    set.SetCoordinates(1, 10, 10, 400, 200);
    // An empty question sets no text at all; the rich text test relies on this and fills the view
    // itself.
    if (!question.empty()) set.SetComponentText(1, question);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  // A script that could not be run gives "(no answer)" instead of an empty string, so a failed
  // comparison shows whether the page was silent or answered with something else.
  static QString Js(TWeb* web, const QString& script) {
    QVariant v;
    return web->Run(script, v) ? v.toString() : "(no answer)";
  }
  // Casting to a reference throws when the registry is of another class, so a wrong setup stops
  // the test here instead of going on with a null pointer.
  TReferenceRegistry& References() { return dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry); }
  // Returns the number the element holds after the update, read back from the database; 0 stands
  // for an element without a reference.
  std::int32_t GiveReference(std::int32_t e, const std::string& title) {
    TReference ref;
    ref.Title = title;
    ref.Author = "Ann Author";
    EXPECT_TRUE(References().UpdateReferences(e, ref));
    return db.GetElementReference(e);
  }
  // Loads the element's data afresh instead of asking the host, so the answer is the format of the
  // stored member and not of what is on the screen.
  std::uint8_t MemberFormat(std::int32_t e) {
    TComponentData set(&db);
    set.Load(e);
    return db.TextRegistry->GetMemberFormat(set.GetTextItem(1));
  }
};

TEST_F(HtmlContentTest, TheReferenceBlockShowsWithThePageAndFollowsItsEdits) {
  const std::int32_t e = MakeHtmlElement("<p>Body of the <b>article</b></p>");
  const std::int32_t reference = GiveReference(e, "Rivers & lakes");
  ASSERT_GT(reference, 0);
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(html->ReferenceShown);
  const QString text = Js(html, "document.body.innerText");
  EXPECT_TRUE(text.contains("#Title: Rivers & lakes")) << text.toStdString();
  EXPECT_TRUE(text.contains("#Author: Ann Author")) << text.toStdString();

  // An edit saves the page alone; an unchanged block changes nothing and asks nothing.
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->Editable());
  // Start and length: these are the four letters of "Body", which the paste then replaces.
  ASSERT_TRUE(html->SetSelection(0, 4));
  ASSERT_TRUE(html->PasteHTML("<i>Text</i>"));
  host->SaveEditors();
  const std::string page = StoredText(e, 1, true);
  EXPECT_NE(page.find("<i>Text</i>"), std::string::npos) << page;
  // Case is ignored because the engine writes tag names in lower case when it turns a document
  // back into text. The search for "#Title" below catches the block's words left behind without
  // their tag.
  EXPECT_EQ(FindNoCase(page, "KorvantisReference"), std::string::npos) << page;
  EXPECT_EQ(FindNoCase(page, "#Title"), std::string::npos) << page;
  EXPECT_EQ(db.GetElementReference(e), reference);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // A title changed in the block changes the element's reference.
  Js(html, "var f = document.querySelectorAll('korvantisreference font'); "
           "for (var i = 0; i < f.length; ++i) f[i].innerHTML = f[i].innerHTML.replace('Rivers', 'Seas'); 1");
  // The paste goes through the control's own editing, so the save meets an edited page and not
  // just a document altered by script.
  ASSERT_TRUE(html->PasteHTML(" "));
  host->SaveEditors();
  TReference now;
  // The number is read again, not taken from above, so the check holds whether the edit changed
  // the old record or gave the element another one.
  std::int32_t p = db.GetElementReference(e);
  References().GetReference(p, now);
  EXPECT_EQ(now.Title, "Seas & lakes");

  // The user deleted the block: the element has no reference any more.
  Js(html, "var b = document.querySelector('korvantisreference'); b.parentNode.removeChild(b); 1");
  ASSERT_TRUE(html->PasteHTML(" "));
  host->SaveEditors();
  EXPECT_EQ(db.GetElementReference(e), 0);
  EXPECT_FALSE(html->ReferenceShown);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The component's stylesheet styles what the page's own sheet leaves alone; the page's own rules stay in force
// and in the page, and the component's sheet is never stored.
TEST_F(HtmlContentTest, TheStylesheetLiesUnderThePagesOwnAndIsNeverStored) {
  TRegistry* styles = db.RegistryOfKind(rkStyle);
  ASSERT_NE(styles, nullptr);
  // Each call needs the one before it: the member needs a slot, the file name needs the member,
  // and the file must have its rules before the member is linked to the component.
  const std::int32_t slot = db.AllocateFilespaceSlot(true, true);
  const std::int32_t member = styles->AddObjectMember("Green", slot);
  ASSERT_GT(member, 0);
  const std::string file = styles->GetStylesheetFile(member);
  ASSERT_TRUE(WriteStringToTextFile(file, "BODY { color: rgb(0, 128, 0); }"));

  // The div has no rule in the page, so it inherits the body's green from the component's sheet.
  // The p has its own rule, and a colour set on an element beats an inherited one, so it stays
  // red.
  const std::int32_t e = MakeHtmlElement("<style>p { color: red; }</style><p>Styled words</p><div>Plain words</div>");
  host->LoadComponents(e, false);
  host->SetRegistryLink(1, rkStyle, member);
  EXPECT_EQ(host->GetStylesheet(1), member);
  TWeb* html = Html(1);
  ASSERT_TRUE(html && html->WaitForDocument());
  // The sheet may take effect only after the link call has returned, hence the wait. The check of
  // the p needs none, as the sheet is on the page by then.
  EXPECT_TRUE(Eventually([&] { return Js(html, "getComputedStyle(document.querySelector('div')).color") == "rgb(0, 128, 0)"; }))
      << Js(html, "getComputedStyle(document.querySelector('div')).color").toStdString();
  EXPECT_EQ(Js(html, "getComputedStyle(document.querySelector('p')).color").toStdString(), "rgb(255, 0, 0)");
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->PasteHTML("<b>New</b> "));
  host->SaveEditors();
  const std::string page = StoredText(e, 1, true);
  EXPECT_NE(page.find("<b>New</b>"), std::string::npos) << page;
  EXPECT_EQ(page.find("0, 128, 0"), std::string::npos) << page;
  EXPECT_NE(page.find("color: red"), std::string::npos) << "the page's own sheet stays in the page";

  // The default stylesheet again (the registry offers to drop the sheet nobody uses now).
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  host->CurrentComponent = 1;
  // Queued before the click because the question comes up while the command is still running.
  sink.Answer(mrNo);
  host->Defaultstyle1Click();
  EXPECT_EQ(host->GetStylesheet(1), 0);
  EXPECT_TRUE(Eventually([&] { return Js(html, "getComputedStyle(document.querySelector('div')).color") != "rgb(0, 128, 0)"; }));
  ASSERT_EQ(sink.Texts().size(), 1u);
  // With position 0, rfind can match only at the very start, so this tests the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(sink.Last().rfind("Remove unused member from style registry?", 0), 0u) << sink.Last();
}

TEST_F(HtmlContentTest, FormattedTextsBecomePlainOnlyWhenConfirmed) {
  const std::int32_t e = MakeHtmlElement("<p>Nile <b>delta</b></p>");
  // The reference is there to be kept out: the plain text must come to exactly "Nile delta", with
  // no title or author from the block.
  GiveReference(e, "Egypt");
  ASSERT_NE(LoadedHtml(e), nullptr);
  ASSERT_EQ(MemberFormat(e), tfHTML);
  host->CurrentComponent = 1;

  sink.Answer(mrNo);
  host->MIPlainTextClick();
  EXPECT_EQ(MemberFormat(e), tfHTML);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Convert formatted text to plain text?\r\nNile delta", 0), 0u) << sink.Last();

  sink.Answer(mrYes);
  EXPECT_TRUE(host->ConvertToPlainText(1, true));
  const std::uint8_t format = MemberFormat(e);
  // Either plain format will do, since these letters are the same bytes in both.
  EXPECT_TRUE(format == tfAnsiText || format == tfUTF8Text) << int(format);
  EXPECT_EQ(host->GetComponentText(1), "Nile delta");
  EXPECT_TRUE(host->HasUnformattedText());

  // Empties the list of earlier questions, so that the whole of it can be compared with the one
  // refusal. A text that is already plain gives false and a message.
  sink.Clear();
  EXPECT_FALSE(host->ConvertToPlainText(1, true));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"This text contains no formatting"});
}

TEST_F(HtmlContentTest, ALinkedFontFormatsTheSelectionAndKeepsWhatWasTyped) {
  TFontRecord record;
  record.Name = "Liberation Mono";
  record.Size = 18;
  const std::int32_t font = db.FontRegistry->AddFont(record, "Mono 18", false);
  ASSERT_GT(font, 0);

  const std::int32_t e = MakeHtmlElement("<p>Old words</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->SetSelection(0, 3));
  ASSERT_TRUE(html->PasteHTML("New"));
  // "Old" has become "New", so nine characters cover "New words": three letters, a space and five
  // letters.
  ASSERT_TRUE(html->SetSelection(0, 9));
  host->CurrentComponent = 1;
  std::uint8_t asked = 0;
  // Takes the place of the choice a user would make: it is told the registry kind, hands the
  // member back through its reference and returns true for chosen, false for cancelled.
  host->ChooseMember = [&](std::uint8_t kind, std::int32_t& member) {
    asked = kind;
    member = font;
    return true;
  };
  host->MILinkFontClick();
  EXPECT_EQ(asked, rkFont);
  EXPECT_EQ(host->ComponentData().GetFontMember(1), font);
  EXPECT_EQ(Html(1), html) << "the page was not loaded again";
  EXPECT_TRUE(Js(html, "document.body.innerText").startsWith("New words"));
  EXPECT_TRUE(Js(html, "document.body.innerHTML").contains("Liberation Mono"));
  host->SaveEditors();
  // Saved with the element, as the window does when it leaves it: the page stored before the link held
  // no markup once peeled and became a plain text member, so the element's data names a new member.
  TSaveRoute route;
  route.Element = e;
  route.WriteOwn = true;
  host->WriteComponentData(route);
  const std::string page = StoredText(e, 1, true);
  EXPECT_NE(page.find("New words"), std::string::npos) << page;
  EXPECT_NE(page.find("Liberation Mono"), std::string::npos) << page;

  // Cancelled: nothing changes.
  host->ChooseMember = [](std::uint8_t, std::int32_t&) { return false; };
  // The edits and the link above have already raised this flag; only from zero does it show that
  // the cancelled choice changed nothing.
  modified = 0;
  host->MILinkFontClick();
  EXPECT_EQ(modified, 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlContentTest, ALinkedFontOnRichTextChangesOnlyTheSelection) {
  TFontRecord record;
  record.Name = "DejaVu Sans Mono";
  record.Size = 14;
  const std::int32_t font = db.FontRegistry->AddFont(record, "Mono 14", false);
  const std::int32_t e = MakeHtmlElement("", ctRTF);
  host->LoadComponents(e, false);
  auto* rtf = qobject_cast<TRtfView*>(host->Control(1));
  ASSERT_NE(rtf, nullptr);
  host->SetComponentState(1, emEditing);
  rtf->setPlainText("typed here");
  // textCursor gives a copy, so the selection of the first five characters, "typed", takes effect
  // only when the cursor is set back into the view.
  QTextCursor c = rtf->textCursor();
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  rtf->setTextCursor(c);
  host->LinkRegistryMember(1, font, rkFont);
  EXPECT_EQ(rtf->toPlainText(), "typed here") << "not reloaded";
  QTextCursor first = rtf->textCursor();
  // A cursor reports the format of the character before it, so position 1 speaks for the "t" of
  // "typed". Asking for value 0 of an empty family list gives an empty string and a plain failure.
  first.setPosition(1);
  EXPECT_EQ(first.charFormat().fontFamilies().toStringList().value(0), "DejaVu Sans Mono");
  EXPECT_EQ(host->LastFontMember, font);
}

}  // namespace

namespace {

TEST_F(HtmlContentTest, AnHTMLTextShowsItsTranscriptionAsTextAndLetsTheTwinsGo) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  // The transcription carries tags on purpose: they must be seen as written, not turn the word
  // bold.
  db.PhoneticRegistries->AddPair("nile", "<b>nail</b>");
  db.PhoneticRegistries->AddPair("delta", "deltah");
  std::string words;
  // Sixty words, well above the 25 handled at once, so 35 are left for the event queue. A text of
  // 25 words or fewer would never exercise that part.
  for (int i = 0; i < 30; ++i) words += "nile delta ";
  const std::int32_t e = MakeHtmlElement("<p>" + words + "</p>");
  const std::int32_t other = MakeHtmlElement("<p>Other page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  const std::string page = StoredText(e, 1, true);
  TOneTwinRegistry& first = *db.PhoneticRegistries->First;

  host->MITransliterateClick();
  EXPECT_TRUE(host->IsTextSubstituted(1));
  // The first 25 words at once, the rest through the event queue; then the twins are let go.
  EXPECT_TRUE(Eventually([&] { return !first.FilesOpen; }));
  const QString shown = Js(html, "document.body.innerText");
  EXPECT_TRUE(shown.startsWith("<b>nail</b> deltah <b>nail</b>")) << shown.toStdString();
  // The first 25 words hold only 12 of these, so a count of 30 proves that the queued rest was
  // done too.
  EXPECT_EQ(shown.count("deltah"), 30) << shown.toStdString();
  // String() makes a missing element the word "null", which a bare null would not give once it is
  // turned into text here.
  EXPECT_EQ(Js(html, "String(document.querySelector('b'))"), "null") << "transcriptions are text, never markup";
  EXPECT_TRUE(Js(html, "getComputedStyle(document.querySelector('div')).fontFamily").contains(
      QString::fromStdString(db.PhoneticFontName)));
  host->SaveEditors();
  EXPECT_EQ(StoredText(e, 1, true), page) << "the member keeps its page";

  // Again: the page's own words come back.
  host->MITransliterateClick();
  EXPECT_FALSE(host->IsTextSubstituted(1));
  ASSERT_TRUE(Html(1)->WaitForDocument());
  EXPECT_TRUE(Js(Html(1), "document.body.innerText").startsWith("nile delta"));

  // Moving on in the middle of a transcription lets the twins go too.
  host->MITransliterateClick();
  // No events have been handled since the click, so the words beyond the first 25 are still
  // waiting and the files must be open; the next load therefore interrupts real work.
  EXPECT_TRUE(first.FilesOpen);
  host->LoadComponents(other, false);
  EXPECT_TRUE(Eventually([&] { return !first.FilesOpen; }));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlContentTest, UTF8ConversionsAskWithBothTextsAndChangeOnlyOnYes) {
  // The letter é is C3 A9 in UTF-8. Read as two separate characters and encoded again, these
  // become C3 83 C2 A9. Decoding takes that step back, and encoding repeats it.
  const std::int32_t e = MakeHtmlElement("Caf\xC3\x83\xC2\xA9 au lait", ctText);  // "CafÃ© au lait"
  host->LoadComponents(e, false);
  host->CurrentComponent = 1;

  sink.Answer(mrNo);
  host->MIDecodeUTF8Click();
  EXPECT_EQ(sink.Last(), "Do you want to convert?\r\nFrom: Caf\xC3\x83\xC2\xA9 au lait\r\nTo: Café au lait\r\n");
  EXPECT_EQ(host->GetComponentText(1), "Caf\xC3\x83\xC2\xA9 au lait");

  sink.Answer(mrYes);
  host->MIDecodeUTF8Click();
  EXPECT_EQ(host->GetComponentText(1), "Café au lait");

  sink.Clear();
  // Nothing is left to undo: é as the single byte E9 followed by a space is no valid UTF-8
  // sequence. The text stays, and a message comes in place of the question.
  host->MIDecodeUTF8Click();
  EXPECT_EQ(sink.Last(), "UTF-8 decoding yields no change\r\nText: Café au lait");

  sink.Answer(mrYes);
  host->MIEncodeUTF8Click();
  EXPECT_EQ(host->GetComponentText(1), "Caf\xC3\x83\xC2\xA9 au lait");

  // Plain English letters are encoded as themselves, so encoding has nothing to change.
  const std::int32_t plain = MakeHtmlElement("Nile delta", ctText);
  host->LoadComponents(plain, false);
  host->CurrentComponent = 1;
  sink.Clear();
  host->MIEncodeUTF8Click();
  EXPECT_EQ(sink.Last(), "UTF-8 encoding yields no change");
  host->MIUnicodeClick();
  EXPECT_EQ(sink.Last(), "Unicode conversions are only possible in HTML components");
}

TEST_F(HtmlContentTest, ACodePageConversionReplacesThePageWithTheChosenReading) {
  // Ï has the code CF, which code page 1251 reads as П; the other five letters follow in the same
  // way and give Привет. The escaped <1> must come through as text and not be lost as a tag.
  const std::int32_t e = MakeHtmlElement("<p>\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2 &lt;1&gt;</p>");  // "Ïðèâåò <1>"
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->CurrentComponent = 1;

  // Cancelled at the code page: nothing changes.
  host->MIUnicodeClick();
  EXPECT_EQ(host->GetComponentText(1), "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2 <1>");

  sink.Clear();
  // The answers are laid out in the order the command needs them: the code page, the reading
  // picked from the list, then the consent to replace the page.
  sink.AnswerInput("1251");
  sink.AnswerChoice(1);  // "Unicode"
  sink.Answer(mrYes);
  host->MIUnicodeClick();
  ASSERT_GE(sink.prompts.size(), 2u);
  EXPECT_NE(sink.prompts[0].find("Provide Code Page for Unicode conversions"), std::string::npos) << sink.prompts[0];
  EXPECT_NE(sink.prompts[1].find("Choose the correct conversion:"), std::string::npos) << sink.prompts[1];
  host->SaveEditors();
  EXPECT_EQ(host->GetComponentText(1), "Привет <1>");
  EXPECT_TRUE(Shown(Html(1)).contains(QString::fromUtf8("Привет <1>"))) << Shown(Html(1)).toStdString();
}

// The converted page shows without a frame, also where it is not a whole page and with state borders on,
// after the display that follows the conversion.
TEST_F(HtmlContentTest, ACodePageConversionLeavesThePageWithoutAFrame) {
  // Puts the shared setting back on every way out, also when a failed ASSERT returns early, so
  // later tests do not inherit it. It must be declared before the setting is changed, since it
  // takes the old value when it is made.
  struct Restore {
    bool kept = CollectionSettings.MarkStatusBorders;
    ~Restore() { CollectionSettings.MarkStatusBorders = kept; }
  } restore;
  CollectionSettings.MarkStatusBorders = true;
  const std::int32_t e = MakeHtmlElement("<p>\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2</p>");  // "Ïðèâåò"
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(e));
  set.SetFullHTML(1, false);
  ASSERT_TRUE(set.Save(e));
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  // Without a frame at the start, its absence at the end would prove nothing.
  ASSERT_NE(html->ShownFrame(), 0) << "a page that is not whole has its frame";
  host->CurrentComponent = 1;
  sink.AnswerInput("1251");
  sink.AnswerChoice(1);  // "Unicode"
  sink.Answer(mrYes);
  host->MIUnicodeClick();
  // The control is asked for again, in case the display after the conversion made another one.
  html = Html(1);
  ASSERT_NE(html, nullptr);
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(host->GetComponentText(1), "Привет");
  EXPECT_EQ(html->BorderMode, 0);
  EXPECT_EQ(html->ShownFrame(), 0);
  // The two checks above ask the control what it has recorded; this one asks the page what is
  // really drawn, which may follow a little later.
  EXPECT_TRUE(Eventually([&] { return Js(html, "getComputedStyle(document.body).boxShadow") == "none"; }))
      << Js(html, "getComputedStyle(document.body).boxShadow").toStdString();
}

}  // namespace

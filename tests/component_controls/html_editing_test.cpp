// HTML components in the web engine control: typing and formatting in editing state saved into the
// member on moving on, nothing saved for an unchanged page or below full access, and a stored page
// whose scripts, event attributes and refreshes never run while its links go to the owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include "support/eventually.h"
#include "support/local_http_server.h"
#include "support/rtf_member.h"

#include "collection/settings.h"
#include "component_controls/html_fixture.h"
#include "components/ui/web_control.h"
#include "exchange/web_import.h"
#include "foundation/access_level.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"

namespace {

class HtmlEditingTest : public HtmlComponentTest {};

TEST_F(HtmlEditingTest, TypedAndFormattedTextIsSavedAndShownAgain) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  EXPECT_FALSE(html->Editable()) << "display state";
  EXPECT_FALSE(html->ExecCommand("bold"));

  host->SetComponentState(1, emEditing);
  EXPECT_TRUE(html->Editable());
  host->SetDefaultFocus();
  QWidget* keys = html->focusProxy() ? html->focusProxy() : html;
  ASSERT_TRUE(TypeUntil(
      html, [&] { QTest::keyClicks(keys, "Capital of Peru?"); },
      [&] { return Shown(html) == QString("Capital of Peru?"); }));
  host->SaveEditors();
  EXPECT_TRUE(modified & msOwnData);
  EXPECT_EQ(host->GetComponentText(1), "Capital of Peru?") << "plain words stay a plain text";

  // A second line made bold turns it into HTML.
  QTest::keyClick(keys, Qt::Key_Return);
  QTest::keyClicks(keys, "Lima");
  ASSERT_TRUE(Eventually([&] { return Shown(html).endsWith("Lima"); }));
  int start = -1, length = -1;
  ASSERT_TRUE(html->SetSelection(16, 4));  // offsets count characters, not line ends
  ASSERT_TRUE(html->GetSelection(start, length));
  EXPECT_EQ(start, 16);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(html->SelectedText(), "Lima");
  EXPECT_TRUE(html->ExecCommand("bold"));
  host->SaveEditors();
  // The page goes into an HTML member named by its words; the member keeps its number.
  const std::int32_t member = host->ComponentData().GetTextItem(1);
  ASSERT_GT(member, 0);
  EXPECT_EQ(db.TextRegistry->GetMemberFormat(member), tfHTML);
  EXPECT_EQ(host->GetComponentText(1), "Capital of Peru?\r\nLima") << "the two lines stay apart";
  std::string stored;
  host->ComponentData().GetComponentHTML(1, stored);
  EXPECT_NE(FindNoCase(stored, "<b>Lima</b>"), std::string::npos) << stored;
  EXPECT_EQ(FindNoCase(stored, "contenteditable"), std::string::npos) << stored;

  TSaveRoute route;
  route.Element = e;
  route.WriteOwn = true;
  host->WriteComponentData(route);
  EXPECT_EQ(StoredText(e, 1, true), stored);

  // Shown again read-only, identical.
  host->SetComponentState(1, emDisplay);
  EXPECT_FALSE(html->Editable());
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(Shown(html), QString("Capital of Peru?\nLima"));
  host->ApplyElementModeToComponents(emQuestion);
  EXPECT_FALSE(html->Editable());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlEditingTest, AClickBelowAShortTextTypesAtItsEnd) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("Santiago");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->WaitForDocument());
  QVariant v;
  // The click lands on the page around the body, as a click in the empty part of the box does.
  ASSERT_TRUE(html->Run("document.body.blur(); document.documentElement.dispatchEvent(new MouseEvent('mousedown', "
                        "{bubbles: true, cancelable: true, button: 0})); document.activeElement === document.body",
                        v));
  EXPECT_TRUE(v.toBool()) << "the body takes the caret";
  QWidget* keys = html->focusProxy() ? html->focusProxy() : html;
  html->setFocus();
  ASSERT_TRUE(TypeUntil(html, [&] { QTest::keyClicks(keys, "!"); }, [&] { return Shown(html) == QString("Santiago!"); }))
      << Shown(html).toStdString();
  // Outside editing the click changes nothing.
  host->SetComponentState(1, emDisplay);
  ASSERT_TRUE(html->WaitForDocument());
  ASSERT_TRUE(html->Run("document.documentElement.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, "
                        "cancelable: true, button: 0}))",
                        v));
  EXPECT_TRUE(v.toBool()) << "not cancelled";
}

// A click on a page shown for reading starts editing with the caret at the point clicked, not where the
// engine last left it.
TEST_F(HtmlEditingTest, AClickOnAShownPageEditsItWithTheCaretWhereTheClickWas) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Alpha beta gamma</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  ASSERT_GE(host->ComponentData().GetComponentState(1), emDisplay);
  ASSERT_TRUE(html->SetSelection(0, 0));
  QVariant v;
  // Just inside the "g" of "gamma", in the page's coordinates.
  ASSERT_TRUE(html->Run("(function () { var t = document.querySelector('p').firstChild, r = document.createRange();"
                        " r.setStart(t, 11); r.setEnd(t, 12); var b = r.getBoundingClientRect();"
                        " return [Math.floor(b.left) + 1, Math.floor(b.top + b.height / 2)]; })()",
                        v));
  const QVariantList point = v.toList();
  ASSERT_EQ(point.size(), 2);
  emit html->Clicked(QPoint(point[0].toInt(), point[1].toInt()));  // the left button released there
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emEditing);
  int start = -1, length = -1;
  ASSERT_TRUE(Eventually([&] { return html->GetSelection(start, length) && start == 11; })) << start;
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Editing starts with the component's font at the caret: its font member's, else the question font or
// the answer font on the answer side; never on a selection (that would change its text), and with the
// option off only a member's.
TEST_F(HtmlEditingTest, EditingStartsWithTheComponentsFontAtTheCaret) {
  ShowActive();
  const TCollectionSettings saved = CollectionSettings;
  db.QuestionFont.Name = "Courier New";
  db.QuestionFont.Style = fsBold;
  db.AnswerFont.Name = "Times New Roman";
  db.AnswerFont.Style = 0;
  TFontRecord record;
  record.Name = "Liberation Mono";
  record.Size = 14;
  const std::int32_t member = db.FontRegistry->AddFont(record, "Mono 14", false);
  ASSERT_GT(member, 0);
  struct Case {
    int component;
    bool option, selected, linked;
    const char* face;  // nullptr: no font of ours in the page
    bool bold;
  } cases[] = {{1, true, false, false, "Courier New", true},
               {2, true, false, false, "Times New Roman", false},
               {1, true, true, false, nullptr, false},
               {1, false, false, false, nullptr, false},
               {1, false, false, true, "Liberation Mono", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.component << (c.option ? " option" : "") << (c.selected ? " selected" : "")
                                    << (c.linked ? " linked" : ""));
    CollectionSettings.UseHTMLFont = c.option;
    const std::int32_t e = MakeHtmlElement("<p>abc</p>", "<p>def</p>");
    if (c.linked) {
      TComponentData set(&db);
      ASSERT_TRUE(set.Load(e));
      ASSERT_TRUE(set.SetFontMember(c.component, std::uint16_t(member)));
      ASSERT_TRUE(set.Save(e));
    }
    host->LoadComponents(e, false);
    TWeb* web = Html(c.component);
    ASSERT_TRUE(web && web->WaitForDocument());
    ASSERT_TRUE(web->SetSelection(0, c.selected ? 3 : 0));
    host->SetComponentState(c.component, emEditing);
    ASSERT_TRUE(Eventually([&] { return web->Editable() && web->ExecCommand("insertText", "X"); }));
    const std::string body = web->GetHTMLText(false);
    if (c.face) {
      EXPECT_NE(body.find(std::string("face=\"") + c.face + "\""), std::string::npos) << body;
      EXPECT_EQ(FindNoCase(body, "<b>X") != std::string::npos, c.bold) << body;
    } else {
      EXPECT_EQ(FindNoCase(body, "face="), std::string::npos) << body;
    }
  }
  CollectionSettings = saved;
}

// A font linked to a page being edited, with nothing selected, leaves its words as they are: the page is
// saved with its font all the same.
TEST_F(HtmlEditingTest, APageGivenAFontCountsAsChanged) {
  TFontRecord record;
  record.Name = "Liberation Serif";
  record.Size = 16;
  const std::int32_t member = db.FontRegistry->AddFont(record, "Serif 16", false);
  ASSERT_GT(member, 0);
  TWeb* web = LoadedHtml(MakeHtmlElement("<p>abc</p>"));
  ASSERT_NE(web, nullptr);
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(Eventually([&] { return web->Editable() && web->SetSelection(3, 0); }));
  ASSERT_FALSE(web->Modified());
  host->SetRegistryLink(1, rkFont, member);
  DrainPostedEvents();
  EXPECT_EQ(host->ComponentData().GetFontMember(1), member);
  EXPECT_TRUE(web->Modified());
}

// A page read down to the middle stays there when it goes into the editor window to be edited, and
// follows the editor's inner box there; back on the canvas it is read only.
TEST_F(HtmlEditingTest, APageEditedInTheEditorWindowKeepsItsScrollPosition) {
  ShowActive();
  std::string page;
  for (int i = 0; i < 200; ++i) page += "<p>Line " + std::to_string(i) + "</p>";
  TWeb* web = LoadedHtml(MakeHtmlElement(page));
  ASSERT_NE(web, nullptr);
  ASSERT_GE(host->ComponentData().GetComponentState(1), emDisplay);
  ASSERT_TRUE(web->ScrollTo(600));
  ASSERT_TRUE(Eventually([&] { return web->GetScrollTop() == 600; }));
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(Eventually([&] { return web->Editable(); }));
  EXPECT_EQ(web->GetScrollTop(), 600);
  ASSERT_NE(host->Editor(1), nullptr);
  EXPECT_EQ(web->geometry(), host->Editor(1)->InnerGeometry());
  host->SetComponentState(1, emDisplay);
  EXPECT_FALSE(web->Editable());
}

TEST_F(HtmlEditingTest, NothingIsSavedForAnUnchangedPageOrBelowFullAccess) {
  ShowActive();
  const std::string original = "Old <B>text</B>";
  const std::int32_t e = MakeHtmlElement(original);
  host->LoadComponents(e, false);
  const std::int32_t member = host->ComponentData().GetTextItem(1);
  ASSERT_GT(member, 0);
  TWeb* html = Html(1);
  ASSERT_NE(html, nullptr);
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(Shown(html), QString("Old text"));

  // Entering and leaving editing, and an edit undone, store nothing.
  host->SetComponentState(1, emEditing);
  host->SaveEditors();
  QWidget* keys = html->focusProxy() ? html->focusProxy() : html;
  html->setFocus();
  ASSERT_TRUE(html->SetSelection(8, 0));  // the caret after "Old text"
  ASSERT_TRUE(TypeUntil(html, [&] { QTest::keyClicks(keys, "x"); }, [&] { return Shown(html).endsWith("x"); }))
      << Shown(html).toStdString();
  ASSERT_TRUE(TypeUntil(
      html, [&] { QTest::keyClick(keys, Qt::Key_Backspace); }, [&] { return Shown(html) == QString("Old text"); }))
      << Shown(html).toStdString();
  host->SaveEditors();
  host->SetComponentState(1, emDisplay);
  EXPECT_EQ(host->ComponentData().GetTextItem(1), member);
  EXPECT_EQ(modified, 0);

  // Below full access the editing state leaves the page read-only and nothing is written.
  SetAccessLevel(alReadOnly);
  host->SetComponentState(1, emEditing);
  EXPECT_FALSE(html->Editable());
  EXPECT_FALSE(html->PasteHTML("<b>x</b>"));
  host->SaveEditors();
  host->SetComponentState(1, emDisplay);
  SetAccessLevel(alFullAccess);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(StoredText(e, 1, true), original);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// What a paste (or a delete) brought into a page is cleaned when the page is saved: scripts, form controls
// and frames go. A page only typed into keeps its markup as it was.
TEST_F(HtmlEditingTest, APastedPageIsSavedWithoutFormControlsAndFrames) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Own words and a <button>knob</button></p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  const auto stored = [&] {
    std::string text;
    host->ComponentData().GetComponentHTML(1, text);
    return text;
  };
  host->SetCurrentComponent(1);
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->SetSelection(0, 3));
  ASSERT_TRUE(html->ExecCommand("bold"));
  host->SaveEditors();
  EXPECT_NE(FindNoCase(stored(), "<button"), std::string::npos) << "typed, not pasted: " << stored();

  auto* mime = new QMimeData;
  mime->setHtml("<p>Pasted <input value=\"v\"> between <iframe src=\"about:blank\"></iframe> words</p>");
  mime->setText("Pasted between words");
  QApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(html->SetSelection(4, 0));
  host->PasteIntoComponent();
  ASSERT_TRUE(Eventually([&] { return Shown(html).contains("Pasted"); })) << Shown(html).toStdString();
  host->SaveEditors();
  const std::string after = stored();
  EXPECT_NE(FindNoCase(after, "Pasted"), std::string::npos) << after;
  for (const char* tag : {"<input", "<iframe", "<button"})
    EXPECT_EQ(FindNoCase(after, tag), std::string::npos) << tag << " in " << after;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlEditingTest, StoredScriptsNeverRunAndLinksGoToTheOwner) {
  const std::string page =
      "<html><head><title>start</title><meta http-equiv=\"refresh\" content=\"0;url=file:///moved.htm\">"
      "<script>document.title = 'script ran';</script></head>"
      "<body><img src=\"missing.png\" onerror=\"document.title = 'event ran'\">"
      "<p><a id=\"go\" href=\"file:///elsewhere/page.htm\">out</a></p></body></html>";
  TWeb web(nullptr);
  web.resize(300, 200);
  web.show();  // a page shown draws frames: the checks below come after the page's pending work
  std::vector<std::string> links;
  web.LinkClicked = [&](const std::string& url) { links.push_back(url); };
  web.SetStoredText(page);
  ASSERT_TRUE(web.WaitForDocument());
  ASSERT_TRUE(PageSettles(&web)) << "the refresh the page asks for at once has come";
  EXPECT_EQ(web.title(), QString("start"));
  EXPECT_FALSE(web.url().toString().contains("moved"));
  // Our own routines do run, in their own world.
  std::string text;
  ASSERT_TRUE(web.StoredText(text));
  EXPECT_NE(FindNoCase(text, "<title>start</title>"), std::string::npos) << "a whole page is kept whole";

  QVariant v;
  ASSERT_TRUE(web.Run("document.getElementById('go').click(); true", v));
  ASSERT_TRUE(Eventually([&] { return links.size() == std::size_t(1); }));
  EXPECT_EQ(links[0], "file:///elsewhere/page.htm");
  ASSERT_TRUE(PageSettles(&web));
  EXPECT_EQ(web.title(), QString("start")) << "the page stays";
  EXPECT_FALSE(web.url().toString().contains("elsewhere"));
  EXPECT_EQ(web.NavigationDepth, 0);

  // A page that has not loaded answers nothing and is never saved.
  web.SetStoredText("<p>new</p>");
  EXPECT_FALSE(web.Loaded());
  EXPECT_FALSE(web.StoredText(text));
  EXPECT_FALSE(web.Modified());
}

// A plain click on a web link in a page that is not edited is followed inside the control; from then on
// the control neither edits, nor gives the window's menu, nor stores what it shows, until a page is given
// again. Other links, a link in a page being edited and a new window the page asks for go to the owner.
// (The decision is asked as the engine asks it; no page is fetched.)
TEST_F(HtmlEditingTest, APlainClickOnAWebLinkIsFollowedInsideAndNothingElseIs) {
  TWeb web(nullptr);
  web.resize(300, 200);
  web.show();
  std::vector<std::string> links;
  web.LinkClicked = [&](const std::string& url) { links.push_back(url); };
  web.SetStoredText("<p><a href=\"https://example.org/x\">out</a></p>");
  ASSERT_TRUE(web.WaitForDocument());
  web.SetEditMode(true);
  ASSERT_TRUE(web.Editable());
  bool cancel = false;
  web.BrowserBeforeNavigate(QUrl("https://example.org/x"), cancel, true);
  EXPECT_TRUE(cancel) << "a page being edited follows no link";
  web.SetEditMode(false);
  const struct {
    const char* url;
    bool inPage;
  } outside[] = {{"file:///etc/passwd", true},          {"mailto:me@example.org", true},
                 {"javascript:alert(1)", true},         {"ftp://example.org/f", true},
                 {"KorvantisElementNo=(12)", true},     {"https://example.org/new", false}};
  for (const auto& link : outside) {
    SCOPED_TRACE(link.url);
    cancel = false;
    web.BrowserBeforeNavigate(QUrl(link.url), cancel, link.inPage);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(web.NavigationDepth, 0);
  }
  ASSERT_TRUE(Eventually([&] { return links.size() == std::size(outside) + 1; })) << links.size();
  EXPECT_EQ(links.back(), "https://example.org/new");
  EXPECT_TRUE(web.OwnMenu);

  for (const char* url : {"https://example.org/x", "HTTP://example.org/y"}) {
    cancel = true;
    web.BrowserBeforeNavigate(QUrl(url), cancel, true);
    EXPECT_FALSE(cancel) << url;
  }
  EXPECT_EQ(web.NavigationDepth, 2);
  EXPECT_FALSE(web.OwnMenu) << "the engine's menu shows";
  web.SetEditMode(true);
  EXPECT_FALSE(web.Editable());
  web.MarkModified();
  std::string text;
  EXPECT_FALSE(web.Modified());
  EXPECT_FALSE(web.StoredText(text));
  // A collection link brings the control back to its own page's count.
  web.BrowserBeforeNavigate(QUrl("KorvantisElementNo=(3)"), cancel, true);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(web.NavigationDepth, 0);

  // Giving a page starts the count again: it edits and is stored.
  web.BrowserBeforeNavigate(QUrl("https://example.org/x"), cancel, true);
  ASSERT_EQ(web.NavigationDepth, 1);
  web.SetStoredText("<p>own</p>");
  EXPECT_EQ(web.NavigationDepth, 0);
  ASSERT_TRUE(web.WaitForDocument());
  web.SetEditMode(true);
  EXPECT_TRUE(web.Editable());
  ASSERT_TRUE(web.StoredText(text));
  EXPECT_NE(text.find("own"), std::string::npos) << text;
}

TEST_F(HtmlEditingTest, TextCommandsChangeTheSelectionsTextNeverItsMarkup) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Run <a href=\"Page.htm\" class=\"Key\">fast</a> now</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetCurrentComponent(1);
  host->SetComponentState(1, emEditing);
  ASSERT_TRUE(html->SetSelection(0, 12));
  host->ChangeCase(0);
  std::string stored;
  ASSERT_TRUE(html->StoredText(stored));
  EXPECT_NE(stored.find("RUN <a href=\"Page.htm\" class=\"Key\">FAST</a> NOW"), std::string::npos) << stored;

  // A quantity becomes metric; "sp" before the caret becomes the split mark.
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("12 inches sp"));
  ASSERT_TRUE(html->SetSelection(0, 2));
  host->ConvertUnits(3);
  EXPECT_EQ(Shown(html), QString("30.48 cm inches sp"));
  ASSERT_TRUE(html->SetSelection(18, 0));
  host->MIdeHTMLizeClick();
  EXPECT_EQ(Shown(html), QString("30.48 cm inches ###SplitMark###"));
  ASSERT_TRUE(html->SetSelection(0, 5));
  host->ApplyStyleClass("Cloze");
  ASSERT_TRUE(html->StoredText(stored));
  EXPECT_NE(stored.find("<span class=\"Cloze\">30.48</span>"), std::string::npos) << stored;

  // Right alignment with "Use RTL" also turns the text right to left, and the page whole.
  CollectionSettings.UseRTL = true;
  host->SetFullHTML(1, false);
  host->SetHTMLAlignment(1, 1);
  CollectionSettings.UseRTL = false;
  EXPECT_TRUE(host->IsRTL(1));
  EXPECT_TRUE(host->IsFullHTML(1));
  host->MIRTLClick();
  EXPECT_FALSE(host->IsRTL(1));

  // A time of no length has no speed; nothing is asked.
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("0:00"));
  ASSERT_TRUE(html->SelectAll());
  sink.Clear();
  host->MITimeToSpeedClick();
  EXPECT_NE(sink.Last().find("Wrong time"), std::string::npos) << sink.Last();
  EXPECT_TRUE(sink.prompts.empty());
  sink.Clear();

  // deHTMLize: other letters before the caret stay as typed, the caret where it was; a selection becomes
  // its plain text, pasted as source (written markup becomes markup, the shown markup goes).
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("ab xy"));
  ASSERT_TRUE(html->SetSelection(5, 0));
  host->MIdeHTMLizeClick();
  EXPECT_EQ(Shown(html), QString("ab xy"));
  int start = -1, length = -1;
  ASSERT_TRUE(html->GetSelection(start, length));
  EXPECT_EQ(start, 5);
  EXPECT_EQ(length, 0);
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("<b>bold</b> &lt;i&gt;it&lt;/i&gt;"));
  ASSERT_TRUE(html->SelectAll());
  host->MIdeHTMLizeClick();
  ASSERT_TRUE(html->StoredText(stored));
  EXPECT_EQ(stored.find("<b>bold"), std::string::npos) << stored;  // the engine may leave an empty shell
  EXPECT_NE(stored.find("<i>it</i>"), std::string::npos) << stored;
  // From the top of the page the tags that open it go too: the plain text takes no look from them.
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("<b>bold</b> rest"));
  ASSERT_TRUE(html->SetSelection(0, 4));
  host->MIdeHTMLizeClick();
  ASSERT_TRUE(html->StoredText(stored));
  EXPECT_EQ(stored.find("<b>"), std::string::npos) << stored;
  EXPECT_EQ(Shown(html), QString("bold rest"));
  ASSERT_TRUE(html->SelectAll());
  ASSERT_TRUE(html->PasteHTML("0:00"));

  // Below full access no command changes the page.
  ASSERT_TRUE(html->SelectAll());
  SetAccessLevel(alReadOnly);
  host->ChangeCase(1);
  SetAccessLevel(alFullAccess);
  EXPECT_EQ(Shown(html), QString("0:00"));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlEditingTest, AnRTFTextShownInAnHTMLComponentBecomesAPage) {
  const std::int32_t e = MakeHtmlElement("");
  const std::int32_t rtf = AddRtfMember(*db.TextRegistry, 
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\f0\\fs24 {\\b Bold} words\\par}");
  ASSERT_GT(rtf, 0);
  ASSERT_EQ(db.TextRegistry->GetMemberFormat(rtf), tfRTF);
  {
    TComponentData set(&db);
    set.Load(e);
    set.SetTextItem(1, rtf, false);
    ASSERT_TRUE(set.Save(e));
  }
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(Shown(html), QString("Bold words"));
  const std::int32_t member = host->ComponentData().GetTextItem(1);
  EXPECT_EQ(member, rtf) << "its words are its own, so the member stays";
  EXPECT_EQ(db.TextRegistry->GetMemberFormat(member), tfHTML);
  EXPECT_NE(FindNoCase(db.TextRegistry->ReadHTMLPage(member), "Bold</"), std::string::npos);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlEditingTest, EveryTextAlignsAndReadOnlyPagesAreNeverEdited) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetReadOnly(1, true);
  EXPECT_TRUE(host->IsReadOnly(1));
  host->SetComponentState(1, emEditing);
  EXPECT_FALSE(html->Editable()) << "a read-only page is never edited";
  host->SetComponentState(1, emDisplay);
  host->SetReadOnly(1, false);
  host->SetComponentState(1, emEditing);
  EXPECT_TRUE(html->Editable());
  ASSERT_TRUE(html->WaitForDocument()) << "shown again after leaving editing";
  ASSERT_TRUE(html->SetSelection(0, 4));
  host->SetAlignment(1, 2);
  std::string stored;
  ASSERT_TRUE(html->StoredText(stored));
  EXPECT_NE(FindNoCase(stored, "center"), std::string::npos) << stored;

  // A text label stores its alignment, which new texts then take.
  const std::uint8_t keep = CollectionSettings.TextAlign;
  const std::int32_t t = MakeElement();
  host->LoadComponents(t, false);
  host->SetAlignment(1, 1);
  EXPECT_EQ(host->ComponentData().GetAlignment(1), taRightJustify);
  EXPECT_EQ(CollectionSettings.TextAlign, AlignmentToCenter(taRightJustify));
  auto* label = qobject_cast<QLabel*>(host->Control(1));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->alignment() & Qt::AlignRight);
  CollectionSettings.TextAlign = keep;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // Only a text or a sound caption takes a text alignment.
  host->SetTXTAlignment(3, 2);
  EXPECT_EQ(sink.Last(), "Wrong component type at SetTXTAlignment");
  EXPECT_EQ(CollectionSettings.TextAlign, keep);
}

// The frame tells a page's state: an edited page always has its blue frame; with the option of state
// borders a page that is not a whole document shows a silver one and a plain text a yellow one. The
// frame is never stored with the page.
TEST_F(HtmlEditingTest, AnEditedPageIsFramedAndTheStateBordersFollowTheOption) {
  struct Restore {
    bool kept = CollectionSettings.MarkStatusBorders;
    ~Restore() { CollectionSettings.MarkStatusBorders = kept; }
  } restore;
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Rivers carry silt</p>", "Silt");
  const auto frame = [&](int n) {
    QVariant v;
    // Drawn around the body without taking room in it: the colour of its shadow lines.
    Html(n)->Run("(function(){var s=getComputedStyle(document.body).boxShadow;"
                 "return s==='none'?'none':s.substring(0,s.indexOf(')')+1);})()",
                 v);
    return v.toString().toStdString();
  };
  const auto shows = [&](int n, const std::string& expected) {
    return Eventually([&] { return frame(n) == expected; }) ? expected : frame(n);
  };
  const std::string none = "none", blue = "rgb(0, 0, 255)", silver = "rgb(192, 192, 192)",
                    yellow = "rgb(255, 255, 0)";
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "state borders on" : "state borders off");
    CollectionSettings.MarkStatusBorders = option;
    ASSERT_NE(LoadedHtml(e), nullptr);
    ASSERT_TRUE(Html(2)->WaitForDocument());
    host->SetFullHTML(1, true);
    EXPECT_EQ(shows(1, none), none) << "a whole page";
    host->SetFullHTML(1, false);
    EXPECT_EQ(shows(1, option ? silver : none), option ? silver : none) << "a page that is not whole";
    EXPECT_EQ(shows(2, option ? yellow : none), option ? yellow : none) << "a plain text";
    for (const int n : {1, 2}) {
      host->SetComponentState(n, emEditing);
      EXPECT_EQ(shows(n, blue), blue) << "editing " << n;
      host->SetComponentState(n, emDisplay);
      ASSERT_TRUE(Html(n)->WaitForDocument()) << "shown again after editing";
    }
    EXPECT_EQ(shows(1, option ? silver : none), option ? silver : none) << "after editing";
  }
  std::string stored;
  ASSERT_TRUE(Html(1)->StoredText(stored));
  EXPECT_EQ(FindNoCase(stored, "border"), std::string::npos) << stored;
  EXPECT_EQ(FindNoCase(stored, "shadow"), std::string::npos) << stored;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Enter over a selection of an edited page ends the editing and leaves the selected text as it was; Enter
// at a caret goes on into the page.
TEST_F(HtmlEditingTest, EnterOverASelectionEndsEditingInsteadOfReplacingIt) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Rivers carry silt</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetCurrentComponent(1);
  host->SetComponentState(1, emEditing);
  host->SetDefaultFocus();
  QWidget* keys = html->focusProxy() ? html->focusProxy() : html;
  ASSERT_TRUE(html->SetSelection(0, 6));  // "Rivers"
  ASSERT_TRUE(Eventually([&] { return html->page()->hasSelection(); }));
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emDisplay);
  EXPECT_FALSE(html->Editable());
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(Shown(html), QString("Rivers carry silt"));

  host->SetComponentState(1, emEditing);
  host->SetDefaultFocus();
  ASSERT_TRUE(html->SetSelection(6, 0));
  ASSERT_TRUE(Eventually([&] { return !html->page()->hasSelection(); }));
  ASSERT_TRUE(TypeUntil(html, [&] { QTest::keyClick(keys, Qt::Key_Return); },
                        [&] { return Shown(html).startsWith("Rivers\n"); }))
      << Shown(html).toStdString();
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emEditing);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Two pages given one right after the other, the first one's load reported by the engine only after the
// second was given: the control counts as loaded only once the second page has come, and its stylesheet
// is on that page. The second page's server holds it back until the first page has answered.
TEST_F(HtmlEditingTest, APageGivenRightAfterAnotherCountsAsLoadedOnlyOnceItCame) {
  TLocalHttpServer server;
  server.answers["/second"] = {"<html><body><p>Second page</p></body></html>", -1, false, true};
  const std::int32_t e = MakeHtmlElement("<p>First page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  html->SetStylesheet("body { color: rgb(1, 2, 3); }");
  html->SetStoredText(LinkPageHTML(server.Url("/second"), "Second", true));
  emit html->page()->loadFinished(true);  // the first page's load, reported late
  QVariant v;
  // The first page's document answers this after the attach the late report asked of it.
  ASSERT_TRUE(html->Run("document.body.innerText", v));
  EXPECT_EQ(v.toString().trimmed(), "First page");
  EXPECT_FALSE(html->Loaded()) << "the first page's document was taken for the second page";
  server.Release("/second");
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(Shown(html), QString("Second page"));
  ASSERT_TRUE(html->Run("getComputedStyle(document.body).color", v));
  EXPECT_EQ(v.toString(), "rgb(1, 2, 3)");
}

// While the control waits for its page, the element window knows it loads (and asks before changing the
// element); the flag is down again once the page came.
TEST_F(HtmlEditingTest, WhileTheControlWaitsForItsPageTheElementWindowIsToldItLoads) {
  TLocalHttpServer server;
  server.answers["/held"] = {"<html><body><p>Held page</p></body></html>", -1, false, true};
  const std::int32_t e = MakeHtmlElement("<p>First page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  EXPECT_FALSE(HTMLLoading);
  html->SetStoredText(LinkPageHTML(server.Url("/held"), "Held", true));
  bool flagDuringTheWait = false;
  QTimer::singleShot(0, html, [&] {
    flagDuringTheWait = HTMLLoading;
    server.Release("/held");
  });
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_TRUE(flagDuringTheWait);
  EXPECT_FALSE(HTMLLoading);
  EXPECT_EQ(Shown(html), QString("Held page"));
}

// Something handled while the control waits for its page (a timer) shows another element: once the wait
// is over that is reported, naming both elements, with the help page; a wait over which the element stays
// reports nothing.
TEST_F(HtmlEditingTest, AnElementChangedWhileThePageLoadedIsReportedAfterTheWait) {
  struct TShownElement : IShellServices {
    std::int32_t shown = 7;
    std::int32_t ShownElement() override { return shown; }
    std::string ElementCaption(std::int32_t element) override { return "Element " + std::to_string(element); }
  } shell;
  SetShellServices(&shell);
  struct TRestore {
    ~TRestore() { SetShellServices(nullptr); }
  } restore;
  TLocalHttpServer server;
  const std::int32_t e = MakeHtmlElement("<p>First page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  for (const bool changes : {false, true}) {
    SCOPED_TRACE(changes ? "changed" : "kept");
    sink.Clear();
    const QByteArray path = changes ? "/changed" : "/kept";
    server.answers[path] = {"<html><body><p>Held page</p></body></html>", -1, false, true};
    html->SetStoredText(LinkPageHTML(server.Url(path.toStdString()), "Held", true));
    QTimer::singleShot(0, html, [&] {
      if (changes) shell.shown = 9;
      server.Release(path);
    });
    ASSERT_TRUE(html->WaitForDocument());
    if (!changes) {
      EXPECT_TRUE(sink.shown.empty()) << sink.Last();
      continue;
    }
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::ErrorLink);
    EXPECT_EQ(sink.shown[0].text, "Element changed while loading HTML\r\nLoading: Element 7\r\nChanged to: Element 9");
    EXPECT_EQ(sink.shown[0].extra, "https://korvantis.org/help/faq/html.htm");
  }
}

// The program's clock, moved ahead of the machine's by a test.
struct TMovedClock : IClock {
  IClock* system = &Clock();
  std::uint64_t moved = 0;
  TDateTime Now() override { return system->Now(); }
  std::uint64_t TickMs() override { return system->TickMs() + moved; }
};

// Lets a held-back page come after ms on the machine's clock: only a wait that ignores the program's clock
// meets it.
struct TPageGuard {
  TPageGuard(TLocalHttpServer& server, const std::string& path, int ms) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this, &server, path] {
      fired = true;
      server.Release(QByteArray::fromStdString(path));
    });
    timer.start(ms);
  }
  QTimer timer;
  bool fired = false;
};

// A page that never completes (its server holds it back): the wait for it gives up once the program's
// clock has passed the bound, however long the bound is on the machine's clock, and the control goes on
// with the page as it stands: it is not taken as loaded, and shows the page once it does come.
TEST_F(HtmlEditingTest, TheWaitForAPageThatNeverCompletesGivesUpWhenTheProgramsClockPassesItsBound) {
  TMovedClock clock;
  TLocalHttpServer server;
  server.answers["/never"] = {"<html><body><p>Late page</p></body></html>", -1, false, true};
  const std::int32_t e = MakeHtmlElement("<p>First page</p>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  html->SetStoredText(LinkPageHTML(server.Url("/never"), "Never", true));
  const int bound = TWeb::LoadTimeoutMs;
  TWeb::LoadTimeoutMs = 600000;
  SetClock(&clock);
  // Inside the wait the program's time passes the bound; only a wait that ignores it meets the guard,
  // which lets the page come.
  QTimer::singleShot(0, html, [&] { clock.moved = 600001; });
  TPageGuard guard(server, "/never", 60000);
  const bool loaded = html->WaitForDocument();
  guard.timer.stop();
  SetClock(clock.system);
  TWeb::LoadTimeoutMs = bound;
  EXPECT_FALSE(guard.fired) << "the wait went on past the program's clock";
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(html->Loaded());
  EXPECT_FALSE(HTMLLoading);
  server.Release("/never");
  ASSERT_TRUE(html->WaitForDocument());
  EXPECT_EQ(Shown(html), QString("Late page"));
}

// A page that never finishes, through the element's whole use: shown, edited, typed into, saved, left for the
// next element. Every wait on it gives up once the program's clock passes its bound (the clock jumps past it
// while the waits run), however long the bound is on the machine's clock; leaving it waits for nothing
// more, and the next element shows.
TEST_F(HtmlEditingTest, EveryWaitOnAPageThatNeverFinishesGivesUpAtItsBound) {
  TMovedClock clock;
  ShowActive();
  TLocalHttpServer server;
  server.answers["/never"] = {"<html><body><p>Late page</p></body></html>", -1, false, true};
  const int keepLoad = TWeb::LoadTimeoutMs, keepRun = TWeb::TimeoutMs;
  TWeb::LoadTimeoutMs = TWeb::TimeoutMs = 600000;
  SetClock(&clock);
  QTimer jump;
  QObject::connect(&jump, &QTimer::timeout, [&] { clock.moved += 2 * 600000 + 1; });
  jump.start(20);
  TPageGuard guard(server, "/never", 120000);
  const std::int32_t e = MakeHtmlElement(LinkPageHTML(server.Url("/never"), "Never", true), "<p>Answer</p>");
  host->LoadComponents(e, false);
  TWeb* question = Html(1);
  ASSERT_NE(question, nullptr);
  host->SetComponentState(1, emEditing);
  host->SetDefaultFocus();
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClicks(focus, "lost");
  host->SaveEditors();
  EXPECT_FALSE(question->WaitForDocument());
  // The next element's page loads on its own time: the clock stops jumping, and leaving the page that never
  // finished must not wait for it again.
  jump.stop();
  const std::int32_t next = MakeHtmlElement("<p>Next page</p>");
  host->LoadComponents(next, false);
  TWeb* shown = Html(1);
  ASSERT_NE(shown, nullptr);
  const bool nextLoaded = shown->WaitForDocument();
  guard.timer.stop();
  SetClock(clock.system);
  TWeb::LoadTimeoutMs = keepLoad;
  TWeb::TimeoutMs = keepRun;
  server.Release("/never");
  EXPECT_FALSE(guard.fired) << "a wait went on past the program's clock";
  EXPECT_FALSE(HTMLLoading);
  EXPECT_TRUE(nextLoaded);
  EXPECT_EQ(Shown(shown), QString("Next page"));
}

// An edited page is stored without the paragraph marks, breaks and rules the engine leaves at its ends.
TEST_F(HtmlEditingTest, AnEditedPageIsStoredWithoutTheBreaksAndRulesAtItsEnds) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Alpha <b>beta</b></p><p><br></p><hr>");
  TWeb* html = LoadedHtml(e);
  ASSERT_NE(html, nullptr);
  host->SetComponentState(1, emEditing);
  host->SetDefaultFocus();
  QWidget* keys = html->focusProxy() ? html->focusProxy() : html;
  ASSERT_TRUE(TypeUntil(
      html, [&] { QTest::keyClicks(keys, "X"); }, [&] { return Shown(html).contains(QString("X")); }));
  host->SaveEditors();
  std::string stored;
  host->ComponentData().GetComponentHTML(1, stored);
  EXPECT_NE(stored.find("Alpha <b>beta</b>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("X"), std::string::npos) << stored;
  EXPECT_FALSE(StartsWithNoCase(stored, "<p>")) << stored;
  EXPECT_TRUE(stored.ends_with("<b>beta</b>")) << stored;
}

// A page that is slow to load (a long article, loaded from a file): keys typed while it loads, a few
// at a time with the program busy between them, reach it in their order at its caret.
TEST_F(HtmlEditingTest, KeysTypedWhileALongPageLoadsAreTypedIntoItInOrder) {
  ShowActive();
  std::string article = "<p>";
  while (article.size() < 600 * 1024) article += "Quiet words about the long history of the river. ";
  article += "</p>";
  const std::int32_t e = MakeHtmlElement(article);
  host->LoadComponents(e, false);
  TWeb* html = Html(1);
  ASSERT_NE(html, nullptr);
  host->SetComponentState(1, emEditing);
  host->SetDefaultFocus();
  const QString typed = "Note: ok";
  int beforeLoad = 0;
  for (const QChar c : typed) {
    if (html->Loaded()) break;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == html || html->isAncestorOf(focus)) << "the page has the keyboard while it loads";
    QTest::keyClick(focus, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    ++beforeLoad;
    // The program goes on with its work between two keys: the engine makes its view meanwhile.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  ASSERT_GT(beforeLoad, 2) << "the page loaded before the keys came";
  const QString expected = typed.left(beforeLoad);
  ASSERT_TRUE(Eventually([&] { return Shown(html).startsWith(expected + "Quiet words"); }))
      << Shown(html).left(40).toStdString();
  host->SaveEditors();
  EXPECT_EQ(host->GetComponentText(1).substr(0, std::size_t(beforeLoad) + 5), expected.toStdString() + "Quiet");
  std::string stored;
  host->ComponentData().GetComponentHTML(1, stored);
  // Into the paragraph, in the font the component gives the caret: no paragraph starts between the keys and
  // the page's words (the paragraph's own marks at the page's ends are peeled off when it is stored).
  const std::size_t typedAt = stored.find(expected.toStdString()), quiet = stored.find("Quiet words");
  EXPECT_LT(typedAt, quiet) << stored.substr(0, 80);
  EXPECT_EQ(FindNoCase(stored.substr(0, quiet), "<p"), std::string::npos) << stored.substr(0, 80);
  EXPECT_TRUE(StartsWithNoCase(stored, "<font")) << stored.substr(0, 80);
}

// The pages are saved (the element is left, a new one added) while keys typed before still wait for them:
// the keys are typed first, those after a Tab into the next page, and stored with their pages.
TEST_F(HtmlEditingTest, KeysStillWaitingWhenThePagesAreSavedAreStoredWithThem) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("");
  host->LoadComponents(e, false);
  TWeb* question = Html(1);
  TWeb* answer = Html(2);
  ASSERT_TRUE(question && answer);
  host->SetComponentState(1, emEditing);
  host->SetComponentState(2, emEditing);
  host->SetDefaultFocus();
  ASSERT_FALSE(question->Loaded());
  const auto type = [](int key) {
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key(key));
  };
  for (const QChar c : QString("quito")) type(c.toUpper().unicode());
  type(Qt::Key_Tab);
  for (const QChar c : QString("ecuador")) type(c.toUpper().unicode());
  host->SaveEditors();
  EXPECT_EQ(host->GetComponentText(1), "quito");
  EXPECT_EQ(host->GetComponentText(2), "ecuador");
  EXPECT_FALSE(question->HoldsKeys() || answer->HoldsKeys());
}

// The question's page never comes (its server answers part of it, then stays silent); "lost", Tab, "lima"
// are typed at once, to whichever widget has the focus, while keys wait for a page only so long.
class NeverLoadingPageTest : public HtmlEditingTest {
 protected:
  void TypeIntoTheQuestion(bool answerEdited) {
    ShowActive();
    server.answers["/slow"] = {"<html><body><p>Half", 1 << 20, true};
    const std::int32_t e = MakeHtmlElement(LinkPageHTML(server.Url("/slow"), "Slow", true));
    host->LoadComponents(e, false);
    question = Html(1);
    answer = Html(2);
    ASSERT_TRUE(question && answer);
    ASSERT_TRUE(answer->WaitForDocument());
    host->SetComponentState(1, emEditing);
    if (answerEdited) host->SetComponentState(2, emEditing);
    host->SetDefaultFocus();
    ASSERT_FALSE(question->Loaded());
    const int keep = TWeb::LoadTimeoutMs;
    TWeb::LoadTimeoutMs = 500;
    const auto type = [](int key) {
      if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key(key));
    };
    for (const QChar c : QString("lost")) type(c.toUpper().unicode());
    type(Qt::Key_Tab);
    for (const QChar c : QString("lima")) type(c.toUpper().unicode());
    TWeb::LoadTimeoutMs = keep;
  }
  TLocalHttpServer server;
  TWeb* question = nullptr;
  TWeb* answer = nullptr;
};

// The keys are held for a bounded time only: the Tab among them still moves on, and the keys after it reach
// the next page.
TEST_F(NeverLoadingPageTest, KeysTypedIntoAPageThatNeverLoadsMoveOnWithTheirTab) {
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheQuestion(false));
  EXPECT_TRUE(Eventually([&] { return host->CurrentComponent == 2 && Shown(answer) == "lima"; }))
      << "component " << int(host->CurrentComponent) << ", answer: " << Shown(answer).toStdString();
  EXPECT_FALSE(question->Loaded());
}

// A save waits for the page only as long as keys wait for it: the keys after the Tab are stored with the
// next page.
TEST_F(NeverLoadingPageTest, ASaveWaitsForAPageThatNeverLoadsOnlySoLong) {
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheQuestion(true));
  host->SaveEditors();
  EXPECT_FALSE(question->Loaded());
  EXPECT_EQ(host->GetComponentText(2), "lima");
}

}  // namespace


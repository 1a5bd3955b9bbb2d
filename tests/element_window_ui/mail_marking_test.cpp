// A mailed fragment is marked in its text: the read-point, the fragment's style, and behind it the
// addressee, the question and the answer of the FAQ form, each in its own style.
#include <QAction>
#include <QColor>
#include <QMenu>
#include <QTextCursor>

#include "support/rtf_member.h"
#include "el_wind_fixture.h"
#include "components/component_records.h"
#include "element_window/extracts.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/page_access.h"
#include "foundation/mail.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "support/eventually.h"
#include "support/fake_mail_program.h"

namespace {

const std::string kRule(50, '_');

class MailMarkingTest : public ElWindTest {
 protected:
  void TearDown() override {
    window->SetFAQDialog(nullptr);
    ElWindTest::TearDown();
  }
  // A topic of one component of the type holding the text, shown with the component being edited.
  std::int32_t ShowOne(std::uint8_t type, const std::string& text) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, type));
    set.SetCoordinates(1, 10, 10, 600, 300);
    if (type == ctRTF) {
      set.SetTextItem(1, AddRtfMember(*db.TextRegistry, text), false);
    } else {
      set.SetComponentText(1, text);
    }
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    window->Components().SetCurrentComponent(1);
    window->Components().SelectText(1, 0, 0);
    return e;
  }
  TWeb* Web() { return PageOf(window->Components(), 1, false); }
  // The page's text as its selection offsets count it (line breaks count nothing).
  std::string PageText() {
    QVariant v;
    return Web() && Web()->Run("document.body.textContent", v) ? v.toString().toStdString() : "(none)";
  }
  // The background of the mark around the first occurrence of the text on the page.
  QColor MarkOf(const std::string& text) {
    QVariant v;
    const QString script = QString("(function(t){var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),n;"
                                   "while((n=w.nextNode()))if(n.data.indexOf(t)>=0){var f=n.parentNode.closest('font');"
                                   "return f?getComputedStyle(f).backgroundColor:'none';}return 'missing';})('%1')")
                               .arg(QString::fromStdString(text));
    if (!Web() || !Web()->Run(script, v)) return {};
    const QStringList rgb = v.toString().remove("rgb(").remove(")").split(",");
    return rgb.size() == 3 ? QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()) : QColor();
  }
  static QColor StyleColor(int style) {
    const auto c = std::uint32_t(ProcessedBackColor(style));
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  }
  std::string Comment(std::int32_t e) {
    std::string text;
    std::int32_t p = Record(e).ComPtr;
    if (p > 0) db.CommentRegistry->GetMemberText(p, text);
    return text;
  }
  QAction* FAQItem() { return NamedMenuItem(window.get(), "MIEMailFAQ"); }

  std::string seenQuestion;
  int dialogs = 0;
  // The answer form as a user fills it: the question edited, the answer mailed (or not).
  void InstallAnswerForm(bool mails) {
    window->SetFAQDialog([this, mails](std::string& question, TReference& reference) -> std::string {
      ++dialogs;
      seenQuestion = question;
      question = "Where do rivers go?";
      if (!mails) return "never sent";
      EXPECT_TRUE(SendMail(reference.Sender, "ann@x.org", "FAQ", false, "answer"));
      return "To the sea.";
    });
  }
};

TEST_F(MailMarkingTest, TheFAQFormIsOfferedOnlyWithTheShellsAnswerForm) {
  ASSERT_TRUE(FAQItem());
  EXPECT_FALSE(FAQItem()->isEnabled());
  InstallAnswerForm(true);
  EXPECT_TRUE(FAQItem()->isEnabled());
  window->SetFAQDialog(nullptr);
  EXPECT_FALSE(FAQItem()->isEnabled());
}

// Opening the Mail submenu offers the questions-and-answers form only for a text question with a text
// answer, and the texts form only where there are texts; sounds and pictures count for neither.
TEST_F(MailMarkingTest, TheMailMenuOffersTheTextFormsOnlyForTexts) {
  constexpr std::uint8_t question = kQuestionBits | kAnswerBits, answer = kAnswerBits;
  const struct {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> components;  // type, display-at
    bool qa, texts;
  } cases[] = {
      {"text and text", {{ctText, question}, {ctText, answer}}, true, true},
      {"page and spell pad", {{ctHTML, question}, {ctSpell, answer}}, true, true},
      {"text and sound", {{ctText, question}, {ctSound, answer}}, false, true},
      {"sound and sound", {{ctSound, question}, {ctSound, answer}}, false, false},
      {"picture and text", {{ctImage, question}, {ctText, answer}}, false, true},
  };
  QMenu* menu = window->findChild<QMenu*>("MIEMailElement");
  ASSERT_NE(menu, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    int n = 0;
    for (const auto& [type, displayAt] : c.components) {
      ASSERT_TRUE(set.AddComponent(++n, type));
      set.SetCoordinates(n, 10, 10 + 110 * (n - 1), 300, 100);
      set.SetDisplayAt(n, displayAt);
    }
    ASSERT_TRUE(set.Save(e));
    window->GoToElement(e);
    emit menu->aboutToShow();
    EXPECT_EQ(window->findChild<QAction*>("MIMailQA")->isEnabled(), c.qa);
    EXPECT_EQ(window->findChild<QAction*>("MIMailTexts")->isEnabled(), c.texts);
  }
}

TEST_F(MailMarkingTest, AnAnsweredFragmentOfAPageIsFollowedByTheMailtoTheQuestionAndTheAnswer) {
  FakeMailProgram mail(dir.File("mail"));
  const std::int32_t e = ShowOne(ctHTML, "<p>Rivers run to the sea. Lakes stay.</p>");
  InstallAnswerForm(true);
  ASSERT_TRUE(Web() && Web()->SetSelection(0, 22));  // "Rivers run to the sea."
  sink.AnswerInput("ann@x.org");  // the addressee the mark names
  FAQItem()->trigger();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(seenQuestion, "Rivers run to the sea.");
  ASSERT_TRUE(Eventually([&] { return PageText().find("mailto:") != std::string::npos; }))
      << PageText() << ::testing::PrintToString(sink.Texts());
  const std::string mailto = "---[mailto:ann@x.org](";
  const std::string text = PageText();
  // fragment, mailto, question block, answer block; the rest of the text after them.
  const std::size_t m = text.find(mailto), q = text.find(kRule + "Where do rivers go?"),
                    a = text.find(kRule + "To the sea." + kRule), rest = text.find(" Lakes stay.");
  EXPECT_EQ(m, 22u) << text;
  EXPECT_LT(m, q) << text;
  EXPECT_LT(q, a) << text;
  EXPECT_LT(a, rest) << text;
  EXPECT_EQ(MarkOf("Rivers run"), StyleColor(5));
  EXPECT_EQ(MarkOf("mailto:"), StyleColor(3));
  EXPECT_EQ(MarkOf("Where do rivers go?"), StyleColor(6));
  EXPECT_EQ(MarkOf("To the sea."), StyleColor(7));
  EXPECT_EQ(MarkOf(" Lakes stay."), QColor()) << "the text behind the marks keeps its look";
  // The caret stands right after the mailto text.
  int start = 0, length = 0;
  ASSERT_TRUE(Web()->GetSelection(start, length));
  EXPECT_EQ(start, int(text.find(")", m) + 1));
  EXPECT_EQ(length, 0);
  // The mailed fragment is the read-point and the mail is in the element's comment.
  EXPECT_EQ(window->Components().ComponentData().Parameters.ReadPointComponent, 1);
  EXPECT_EQ(window->Components().ComponentData().Parameters.ReadPointStart, 0);
  const std::string comment = Comment(e);
  EXPECT_NE(comment.find("    To: ann@x.org"), std::string::npos) << comment;
  EXPECT_NE(comment.find("    Text: Rivers run to the sea."), std::string::npos) << comment;
}

TEST_F(MailMarkingTest, AnAnswerThatWasNotMailedMarksAndRecordsNothing) {
  FakeMailProgram mail(dir.File("mail"));
  const std::int32_t e = ShowOne(ctHTML, "<p>Rivers run to the sea.</p>");
  InstallAnswerForm(false);
  ASSERT_TRUE(Web());
  FAQItem()->trigger();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(seenQuestion, "Question") << "without a selection the form asks the word";
  DrainPostedEvents();
  EXPECT_EQ(PageText(), "Rivers run to the sea.");
  EXPECT_EQ(Comment(e), "");
  EXPECT_TRUE(sink.prompts.empty()) << "no addressee is asked";
}

TEST_F(MailMarkingTest, AMailedRichTextFragmentIsStyledAndAPlainTextOnlyKeepsItsText) {
  FakeMailProgram mail(dir.File("mail"));
  ShowOne(ctRTF, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rivers run to the sea. Lakes stay.\\par}");
  auto* rtf = qobject_cast<TRtfView*>(window->Components().Control(1));
  ASSERT_TRUE(rtf);
  window->Components().SelectText(1, 0, 22);
  sink.AnswerInput("bo@example.org");  // the mail's address
  sink.AnswerInput("bo@example.org");  // the addressee the mark names
  window->SendElementMail(2);
  ASSERT_TRUE(Eventually([&] { return rtf->document()->toPlainText().contains("mailto:"); }))
      << ::testing::PrintToString(sink.Texts());
  const QString text = rtf->document()->toPlainText();
  EXPECT_TRUE(text.startsWith("Rivers run to the sea.---[mailto:bo@example.org](")) << text.toStdString();
  EXPECT_TRUE(text.contains(") Lakes stay.")) << text.toStdString();
  const auto formatAt = [&](int position) {
    QTextCursor c(rtf->document());
    c.setPosition(position + 1);
    return c.charFormat();
  };
  EXPECT_TRUE(formatAt(3).fontUnderline()) << "the fragment in the mailed style";
  EXPECT_TRUE(formatAt(26).fontStrikeOut()) << "the mailto text in its style";
  EXPECT_FALSE(formatAt(int(text.indexOf("Lakes"))).fontStrikeOut());
  int start = 0, length = 0;
  ASSERT_TRUE(window->Components().GetTextSelection(1, start, length));
  EXPECT_EQ(start, int(text.indexOf(")")) + 1) << "the caret right after the mailto text";
  EXPECT_EQ(length, 0);

  // In a plain text the mail leaves no mark and no read-point.
  const std::int32_t plain = ShowOne(ctText, "Rivers run to the sea.");
  window->Components().SelectText(1, 0, 6);
  sink.AnswerInput("bo@example.org");
  window->SendElementMail(2);
  DrainPostedEvents();
  EXPECT_EQ(StoredText(plain, 1), "Rivers run to the sea.");
  EXPECT_EQ(window->Components().ComponentData().Parameters.ReadPointComponent, 0);
}

}  // namespace

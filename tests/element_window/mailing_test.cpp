// The texts of a mailed element, case by case.
#include <gtest/gtest.h>

#include "element_window/mailing.h"
#include "registries/references.h"
#include "foundation/messages.h"
#include "support/scripted_sink.h"

namespace {

// Each row gives a requested form, the facts about the element and the scripted reply to the
// prompt, and names the form that EffectiveMailForm must return. Several rows differ in one fact
// only, so a failing row points at the rule that moved.
TEST(Mailing, TheFormSent) {
  const struct {
    const char* name;
    int form;
    TMailFormFacts facts;
    int answer;  // to "Include unformatted texts ...?"; 0: not asked
    // A form constant, or -1 when the user cancels and no mail goes out.
    int sent;
  } cases[] = {
      {"a video element always goes as the video", mfSelection, {.video = true, .selection = true}, 0, mfVideo},
      {"no selection sends the element", mfSelection, {.textComponent = true}, 0, mfElement},
      {"without text components the selection form is the element", mfSelection, {}, 0, mfElement},
      {"a selection turns the element into the selection", mfElement, {.textComponent = true, .selection = true}, 0,
       mfSelection},
      {"the FAQ form keeps itself without a selection", mfFAQ, {.textComponent = true}, 0, mfFAQ},
      {"attachments form without attachments", mfAttachments, {}, 0, mfElement},
      {"formatted texts with attachments: No attaches only", mfElement, {.attachments = true, .html = true}, mrNo,
       mfAttachments},
      {"formatted texts with attachments: Yes keeps the body", mfElement, {.attachments = true, .html = true}, mrYes,
       mfElement},
      {"formatted texts with attachments: Cancel stops", mfElement, {.attachments = true, .html = true}, mrCancel, -1},
      {"an unformatted text goes in the body unasked", mfElement,
       {.attachments = true, .html = true, .unformatted = true}, 0, mfElement},
      {"questions and answers stay", mfQA, {.selection = true}, 0, mfQA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    // The question is passed as a callback, so EffectiveMailForm itself decides whether to put it.
    // The lambda counts its calls in asked by reference and returns the reply of the row.
    EXPECT_EQ(EffectiveMailForm(c.form, c.facts, [&] { ++asked; return c.answer; }), c.sent);
    // A row with a reply expects exactly one question, a row with 0 expects none. Without this
    // check a needless prompt would go unnoticed, because the form returned could still be right.
    EXPECT_EQ(asked, c.answer != 0 ? 1 : 0);
  }
}

TEST(Mailing, SubjectFooterAndBody) {
  // The title has 101 characters. The expected subject breaks it after the whole word "level", at
  // 74 characters, and the added " ..." makes 78. The bracketed suffix comes after the cut and is
  // kept in full.
  const std::string longTitle =
      "Rivers of the northern plains and the deltas they build when the sea level stays where it is for ages";
  const struct {
    std::string title, caption, subject;
  } subjects[] = {
      {"Rivers", "Caption", "Rivers [Korvantis geo#12]"},
      {"", "Caption", "Caption [Korvantis geo#12]"},
      {longTitle, "", "Rivers of the northern plains and the deltas they build when the sea level ... [Korvantis geo#12]"},
  };
  // The caption is used only when the title is empty: the first row has both and takes "Rivers".
  for (const auto& s : subjects) EXPECT_EQ(MailSubject(s.title, s.caption, "geo", 12), s.subject);

  // Without attachments the footer opens with an empty line in place of the list. The last
  // argument is appended as it stands, so it must bring its own line break.
  EXPECT_EQ(MailFooter({}, "Ann", "#Title: Rivers\r\n"), "\r\nSender ID: Ann\r\n#Title: Rivers\r\n");
  EXPECT_EQ(MailFooter({"map.jpg", "song.mp3"}, "Ann", ""),
            "Attachments:\r\nmap.jpg\r\nsong.mp3\r\nSender ID: Ann\r\n");

  // A one-letter footer makes the line breaks that MailBody puts in front of it easy to see in the
  // expected strings.
  const std::string footer = "F";
  EXPECT_EQ(MailBody(mfElement, "Q\r\nA", "", true, "", footer), "Q\r\nA\r\nF");
  // With no body text the footer stands alone, without a leading line break.
  EXPECT_EQ(MailBody(mfAttachments, "", "", true, "", footer), "F");
  // The fourth argument turns on quoting: ">>>" goes before both lines of the selection, not just
  // the first. The selection form also leaves an empty line before the footer, which the element
  // form above does not.
  EXPECT_EQ(MailBody(mfSelection, "", "line 1\r\nline 2", true, "", footer), ">>>line 1\r\n>>>line 2\r\n\r\nF");
  EXPECT_EQ(MailBody(mfSelection, "", "line 1", false, "", footer), "line 1\r\n\r\nF");
  EXPECT_EQ(MailBody(mfVideo, "", "", true, "Watch", footer), "Watch\r\nF");

  // Text files are recognised by their extension in any mix of case and are not attached. The path
  // "/c/txt" has no dot, so it doesn't count as a text file and is attached.
  for (const auto& [path, attached] : std::vector<std::pair<std::string, bool>>{
           {"/c/a.TXT", false}, {"/c/a.txt", false}, {"/c/a.Txt", false}, {"/c/a.htm", true}, {"/c/txt", true}})
    EXPECT_EQ(IsMailAttachment(path), attached) << path;
}

TEST(Mailing, VideoInvitation) {
  // The video id is joined directly to the address, so the address must already end in "v=". The
  // checks look for fragments, which leaves the rest of the wording free to change.
  const std::string text = VideoMailText("https://video.example/watch?v=", "abc", "01:05", "1:02:05");
  EXPECT_NE(text.find("https://video.example/watch?v=abc"), std::string::npos);
  EXPECT_NE(text.find("See the fragment from 01:05 to 1:02:05."), std::string::npos);
  EXPECT_NE(text.find("3. Paste it into Korvantis with Ctrl+Alt+N"), std::string::npos);
}

TEST(Mailing, MarkingPiecesAndTheirOrder) {
  const std::string rule(50, '_');
  const struct {
    const char* name;
    std::string answer, question;
    // The pieces run opposite to the finished text. Styles 7, 6, 3 belong to answer, question and
    // sender, while the text shows sender, question, answer. Sorting the list into reading order
    // would break the marking.
    std::vector<int> styles;
    std::string text;
  } cases[] = {
      {"plain mail", "", "", {3}, "Fragment---[mailto:bo@x.org](Sunday, 10:00)"},
      {"FAQ answer",
       "Yes.",
       "Why?",
       {7, 6, 3},
       "Fragment---[mailto:bo@x.org](Sunday, 10:00)\r\n" + rule + "\r\nWhy?\r\n" + rule + "\r\nYes.\r\n" + rule + "\r\n"},
      {"question only", "", "Why?", {6, 3}, "Fragment---[mailto:bo@x.org](Sunday, 10:00)\r\n" + rule + "\r\nWhy?\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = MailMarkPieces(c.answer, c.question, "bo@x.org", "Sunday, 10:00");
    std::vector<int> styles;
    for (const auto& p : pieces) styles.push_back(p.style);
    EXPECT_EQ(styles, c.styles);
    // The pieces are applied to a sample fragment to check the joined text. A closing rule follows
    // an answer, but a question on its own ends without one.
    EXPECT_EQ(MarkedFragment("Fragment", pieces), c.text);
  }
}

TEST(Mailing, TitleFromMailHeaders) {
  ScriptedSink sink;
  // "[list] " has 7 characters and the filler 148, which gives exactly 155, the longest subject in
  // the table that keeps its bracketed prefix.
  const std::string subject155 = "[list] " + std::string(148, 'x');
  // Stops the test if the prefix or the filler is edited and the sum no longer meets the limit,
  // since the rows below would then prove nothing.
  ASSERT_EQ(subject155.size(), 155u);
  // One character over the limit: 7 + 149 = 156. The prefix is dropped and the 149 letters remain
  // whole.
  const std::string longer = "[list] " + std::string(149, 'y');
  const struct {
    const char* name;
    std::string text, title;
  } cases[] = {
      {"sender and subject", "From: Ann Lee <ann@x.org>\r\nSubject: Rivers.\r\n", "Ann Lee (Rivers)"},
      {"a long sender is cut", "From: Bartholomew Maximilian Featherstonehaugh\r\nSubject: Hi\r\n",
       "Bartholomew ... (Hi)"},
      {"a subject of 155 keeps its brackets", "From: Bo\r\nSubject: " + subject155 + "\r\n",
       "Bo (" + subject155 + ")"},
      {"a longer subject loses them", "From: Bo\r\nSubject: " + longer + "\r\n", "Bo (" + std::string(149, 'y') + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The title is the sender followed by the subject in parentheses. The first row also shows
    // that the address in angle brackets and the full stop ending the subject are left out.
    EXPECT_EQ(MailTitleOfText(c.text), c.title);
  }
}

}  // namespace

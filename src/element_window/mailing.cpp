// The texts of mailed elements.
#include "element_window/mailing.h"

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/paths.h"
#include "registries/references.h"

// Composes the texts of a mailed element: the subject, the body with its footer, and the mark
// added to a mailed fragment. EffectiveMailForm first settles what is sent, and MailBody lays out
// the text by that form, taking the finished footer and video text as arguments. MailMarkPieces
// and MarkedFragment belong together, as the second depends on the order in which the first lists
// its pieces.
std::string VideoWatchAddress = "https://www.youtube.com/watch?v=";

// Fits the wanted form to what the element has; a video overrides every other wish. Returns -1
// when the user cancels, so the result must be checked before use.
int EffectiveMailForm(int form, const TMailFormFacts& f, const std::function<int()>& askUnformatted) {
  if (f.video) return mfVideo;
  if (form == mfSelection && !f.textComponent) form = mfElement;
  // The two tests exclude each other through f.selection, so neither undoes the other.
  if (form < 4) {
    if (!f.selection && form == mfSelection) form = mfElement;
    if (f.selection && form == mfElement) form = mfSelection;
  }
  if (form == mfAttachments && !f.attachments) form = mfElement;
  if (form == mfElement && f.attachments && f.html && !f.unformatted) {
    // Yes keeps the element form, No sends attachments only. Without a callback the answer counts
    // as Yes.
    const int answer = askUnformatted ? askUnformatted() : mrYes;
    if (answer == mrCancel) return -1;
    if (answer == mrNo) form = mfAttachments;
  }
  return form;
}

std::string MailSubject(const std::string& title, const std::string& caption, const std::string& collection,
                        std::int32_t element) {
  std::string subject = title.empty() ? caption : title;
  // Shortened before the tag is added, so a long title never cuts off the collection and element
  // number.
  ShortenAnsiString(subject, 80);
  return subject + " [Korvantis " + collection + "#" + std::to_string(element) + "]";
}

std::string MailFooter(const std::vector<std::string>& attachmentNames, const std::string& user,
                       const std::string& referenceLines) {
  std::string footer;
  if (!attachmentNames.empty()) {
    footer = "Attachments:";
    for (const std::string& name : attachmentNames) footer += "\r\n" + name;
  }
  return footer + "\r\nSender ID: " + user + "\r\n" + referenceLines;
}

// "a\r\nb" becomes ">>>a\r\n>>>b". A closing line break leaves a bare ">>>" at the end, as does an
// empty text.
std::string QuotedLines(const std::string& text) {
  std::string out = ">>>";
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n') out += ">>>";
  }
  return out;
}

std::string MailBody(int form, const std::string& texts, const std::string& selection, bool quoting,
                     const std::string& videoText, const std::string& footer) {
  switch (form) {
    case mfSelection:
    case mfFAQ:
      return (quoting ? QuotedLines(selection) : selection) + "\r\n\r\n" + footer;
    case mfVideo:
      return videoText + "\r\n" + footer;
    case mfAttachments:
      // The texts travel as the attached files only.
      return footer;
    default:
      // Empty texts add no line break before the footer.
      return (texts.empty() ? texts : texts + "\r\n") + footer;
  }
}

bool IsMailAttachment(const std::string& path) {
  // The extension is compared without a dot and in capitals, so "note.txt" is no attachment.
  return UpperCaseAscii(ExtractExtension(path)) != "TXT";
}

std::string VideoMailText(const std::string& watchAddress, const std::string& id, const std::string& start,
                          const std::string& stop) {
  // The id follows the address directly, so the address must end where the id belongs.
  return "You are invited to watch this video:\r\n" + watchAddress + id + "\r\n\r\nSee the fragment from " + start +
         " to " + stop +
         ".\r\n\r\nIf you use Korvantis, you can play the fragment in your collection:\r\n"
         "1. Select the markup that starts with {KorvantisYouTube: below, up to its closing brace\r\n"
         "2. Copy it to the clipboard (Ctrl+C)\r\n"
         "3. Paste it into Korvantis with Ctrl+Alt+N\r\n";
}

// Pieces are listed from the last to the first, because MarkedFragment reverses them. Empty
// answers and questions are left out; the mail line is always there.
std::vector<TMailMarkPiece> MailMarkPieces(const std::string& answer, const std::string& question,
                                           const std::string& addressee, const std::string& now) {
  const std::string rule(50, '_');
  std::vector<TMailMarkPiece> pieces;
  if (!answer.empty()) pieces.push_back({rule + "\r\n" + answer + "\r\n" + rule + "\r\n", 7});
  if (!question.empty()) pieces.push_back({"\r\n" + rule + "\r\n" + question + "\r\n", 6});
  pieces.push_back({"---[mailto:" + addressee + "](" + now + ")", 3});
  return pieces;
}

std::string MarkedFragment(const std::string& fragment, const std::vector<TMailMarkPiece>& pieces) {
  std::string text = fragment;
  // Each piece goes in right behind the fragment and pushes the earlier ones back: answer,
  // question, mail line come out as mail line, question, answer.
  for (const TMailMarkPiece& p : pieces) text.insert(fragment.size(), p.text);
  return text;
}

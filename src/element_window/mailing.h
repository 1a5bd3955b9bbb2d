#pragma once
// The texts of a mailed element: its form, subject, body and footer, the comment it leaves, the
// pieces that mark a mailed fragment, and the title taken from a mailed text's headers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The mail forms: the element, as attachments, the selected text, an answer through the FAQ form,
// questions and answers, plain texts, an online video.
enum : int { mfElement = 0, mfAttachments = 1, mfSelection = 2, mfFAQ = 3, mfQA = 5, mfTexts = 6, mfVideo = 7 };

// What decides the form actually sent.
struct TMailFormFacts {
  bool video = false;          // the element shows an online-video page
  bool textComponent = false;  // it has a Text, RTF or HTML component
  bool selection = false;      // the current component has selected text
  bool attachments = false;    // component files would be attached
  bool html = false;           // it has HTML components
  bool unformatted = false;    // some text component has a plain-text member
};
// The form to send; -1 when the user cancelled. askUnformatted is the question whether to include
// unformatted texts in the body (mrYes, mrNo or mrCancel).
int EffectiveMailForm(int form, const TMailFormFacts& facts, const std::function<int()>& askUnformatted);

// The title (the caption when there is none) shortened to 80 characters and the collection's tag.
std::string MailSubject(const std::string& title, const std::string& caption, const std::string& collection,
                        std::int32_t element);
// The attached files, the sender and the element's reference lines.
std::string MailFooter(const std::vector<std::string>& attachmentNames, const std::string& user,
                       const std::string& referenceLines);
// Every line of the text starts with ">>>".
std::string QuotedLines(const std::string& text);
// The body of a form: texts for the element forms, the (quoted) selection, or the video invitation.
std::string MailBody(int form, const std::string& texts, const std::string& selection, bool quoting,
                     const std::string& videoText, const std::string& footer);
// Component files are attached except plain texts (".TXT" in any case).
bool IsMailAttachment(const std::string& path);

// The invitation to watch a fragment of an online video at the site's watch address.
std::string VideoMailText(const std::string& watchAddress, const std::string& id, const std::string& start,
                          const std::string& stop);
extern std::string VideoWatchAddress;

// A piece put behind a mailed fragment and its processed-text style.
struct TMailMarkPiece {
  std::string text;
  int style = 0;
};
// In the order they are inserted, each at the fragment's end: the answer block (style 7), the question
// block (6), the mailto text (3). The text then reads fragment, mailto, question, answer.
std::vector<TMailMarkPiece> MailMarkPieces(const std::string& answer, const std::string& question,
                                           const std::string& addressee, const std::string& now);
// The fragment followed by the pieces as the insertions leave them.
std::string MarkedFragment(const std::string& fragment, const std::vector<TMailMarkPiece>& pieces);

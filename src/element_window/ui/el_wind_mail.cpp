// TElWind: mailing the shown element, a selected fragment, its questions and answers or an online
// video through the desktop's mail program; the mail recorded in the element's comment and the
// mailed fragment marked in its text.
#include <QAction>
#include "element_window/ui/program_state.h"
#include <QMenu>
#include <QMetaObject>
#include <QToolButton>
#include <filesystem>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "components/video_markup.h"
#include "element_window/extracts.h"
#include "element_window/mailing.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/page_access.h"
#include "exchange/html_export.h"
#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/mail.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

// Turns the shown element into mail and records what was sent. SendElementMail saves the editors,
// gathers facts about the components, lets EffectiveMailForm settle the form, then sends through
// FAQDialog or SendFiles. Marking comes later: ElementMailSent or the FAQ branch queues
// MarkMailedFragment, which uses the question and answer left in mailQuestion_ and mailAnswer_ and
// first checks that the same element and component are still current. CollectAttachments notes
// temporary copies in mailFiles_, and they are deleted when the sending ends.
bool IsTextComponent(std::uint8_t type) { return type == ctText || type == ctRTF || type == ctHTML; }

// While the answer form is open its mail is only noted: the marking is posted once the form is closed,
// with the question and answer it returned.
bool answerFormOpen = false;
// Set by ElementMailSent while the form is open. SendElementMail clears it before opening the form
// and reads it afterwards to learn whether a mail went out.
bool answerFormMailed = false;

// The processed-text style of a fragment that was mailed.
constexpr int kMailedFragmentStyle = 5;

// Characters as the texts count them (a page's or editor's offsets).
int CharacterCount(const std::string& text) { return int(QString::fromStdString(text).size()); }

}  // namespace

// The flags have file scope and so are shared by all windows of the program; they do not go away
// with the window that set them.
void ResetMailFormState() {
  answerFormOpen = false;
  answerFormMailed = false;
}

void TElWind::CreateMailMenu(QMenu* parent) {
  QMenu* menu = AddSubmenu(parent, "MIEMailElement", "&Mail");
  auto add = [&](const char* name, const char* text, const QKeySequence& key, const char* hint, auto handler) {
    return AddKeyedMenuItem(this, menu, name, text, key, hint, handler);
  };
  add("MISendElement", "&Element", QKeySequence(), "Send the element via e-mail", [this] { SendElementMail(mfElement); });
  add("MISendAsAttachment", "As &attachment", QKeySequence(), "Send the files of the element as attachments",
      [this] { SendElementMail(mfAttachments); });
  add("MIEMail", "&Selected text", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "Send the selected text via e-mail",
      [this] { SendElementMail(mfSelection); });
  QAction* faq = add("MIEMailFAQ", "&FAQ", QKeySequence(), "Respond to the selected fragment via an FAQ dialog",
                     [this] { SendElementMail(mfFAQ); });
  // The answer form is the shell's: without it the item stays disabled.
  faq->setEnabled(bool(FAQDialog));
  QAction* qa = add("MIMailQA", "&Questions and answers", QKeySequence(), "Send the texts as questions and answers",
                    [this] { SendElementMail(mfQA); });
  QAction* texts = add("MIMailTexts", "&Texts", QKeySequence(), "Send the texts of the element",
                       [this] { SendElementMail(mfTexts); });
  add("MIMailHTML", "&HTML", QKeySequence(), "Send the element as an HTML page", [this] { MailElementAsHTML(); });
  // The two items are worked out anew each time the menu opens, because the components may have
  // changed since. An element with a question text but no answer gets Texts enabled and Questions
  // and answers disabled.
  connect(menu, &QMenu::aboutToShow, this, [this, qa, texts] {
    // Only texts count here: a sound's caption makes neither a question nor an answer to mail.
    TComponentData& data = host_->ComponentData();
    bool any = false, question = false, answer = false;
    for (int n = 1; n <= data.ComponentNo; ++n) {
      const std::uint8_t t = data.GetComponentType(n);
      // Spell pads count here although IsTextComponent leaves them out, so an element whose only
      // text is a spell pad can still mail its texts.
      if (!IsTextComponent(t) && t != ctSpell) continue;
      any = true;
      question = question || data.IsQuestionComponent(n);
      answer = answer || data.IsAnswerComponent(n);
    }
    texts->setEnabled(any);
    qa->setEnabled(question && answer);
  });
  MailButton->setEnabled(true);
  connect(MailButton, &QToolButton::clicked, this, [this] { MailButtonClick(); });
  // A mail that marks its fragment posts the marking, so that it runs after the mail program's wait.
  ElementMailSent = [this] {
    if (answerFormOpen) {
      answerFormMailed = true;
      return;
    }
    // Both numbers are taken now, not when the queued call runs: MarkMailedFragment compares them
    // with what is current by then.
    const int comp = host_->CurrentComponent;
    const std::int32_t element = core_->ElementNo;
    QMetaObject::invokeMethod(this, [this, comp, element] { MarkMailedFragment(comp, element); }, Qt::QueuedConnection);
  };
}

// Returns the lowest-numbered page that holds video markup. Zero means there is none, or that
// reading the texts failed.
int TElWind::FindVideoComponent() {
  try {
    TComponentData& data = host_->ComponentData();
    for (int n = 1; n <= data.ComponentNo; ++n)
      if (data.GetComponentType(n) == ctHTML && IsYouTubeMarkup(StoredTextOf(*host_, n))) return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot locate YouTube components", &e);
  }
  return 0;
}

std::string TElWind::VideoMailText(int compNo) {
  std::string before, id, start, stop, resume;
  ParseYouTubeMarkup(StoredTextOf(*host_, compNo), before, id, start, stop, resume);
  // The leading :: is needed: without it the name would find this method instead of the free
  // function. The text before the video and the resume point are parsed but do not go into the
  // mail.
  return ::VideoMailText(VideoWatchAddress, id, start, stop);
}

std::string TElWind::GetMailTexts(int form) {
  TComponentData& data = host_->ComponentData();
  // An element mailed whole is laid out as questions and answers as soon as it has an answer text;
  // mfTexts keeps the plain layout.
  const bool qa = form == mfQA || (form == mfElement && data.FirstAnswerText() != 0);
  std::vector<std::string> lines;
  GetTexts(lines, qa);
  std::string text;
  // The separator depends on what has been gathered, not on the position, so empty texts at the
  // start leave no blank lines: "", "A", "B" gives "A\r\nB".
  for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  RemoveTaggedBlocks(text, "{KorvantisYouTube:", "}");
  return text;
}

void TElWind::CollectAttachments(std::vector<std::string>& files, std::vector<std::string>& names) {
  files.clear();
  names.clear();
  // Working copies are recognised by their path: for element 12 and component 1 it starts with the
  // temporary folder and "12-1.". The dot added in the loop keeps component 1 from matching a file
  // of component 10.
  const std::string working = (fs::path(db_.TempFolder()) / (std::to_string(core_->ElementNo) + "-")).string();
  for (int n = 1; n <= host_->ComponentCount(); ++n) {
    std::string path, name;
    if (!GetComponentFile(n, false, path, name) || path.empty()) continue;
    // The working copies of texts are ours to delete; members' own files never are.
    if (path.rfind(working + std::to_string(n) + ".", 0) == 0) mailFiles_.push_back(path);
    // This test comes after the copy is noted in mailFiles_, so a working copy that is not fit to
    // attach is still deleted.
    if (!IsMailAttachment(path)) continue;
    files.push_back(path);
    // names stays parallel to files, one entry for each path; a component without a name gives its
    // file name.
    names.push_back(name.empty() ? ExtractFileName(path) : name);
  }
}

void TElWind::DeleteTemporaryMailFiles() {
  for (const std::string& f : mailFiles_) {
    // With an error code a missing or locked file raises no exception. The list is emptied in any
    // case, so a failed deletion is not tried again.
    std::error_code ec;
    fs::remove(f, ec);
  }
  mailFiles_.clear();
}

void TElWind::MailElementAsHTML() {
  TComponentData& data = host_->ComponentData();
  const std::int32_t element = core_->ElementNo;
  if (element == 0) return;
  try {
    // StoredTextOf reads the stored texts, so what is still in the editors has to be saved first.
    host_->SaveEditors();
    std::string texts;
    for (int n = 1; n <= data.ComponentNo; ++n)
      if (IsTextComponent(data.GetComponentType(n))) texts += StoredTextOf(*host_, n) + "\r\n";
    TReference ref;
    ParseMailHeaders(element, ref, texts, 0);
    // The window title stands in for a missing reference title. Title "Tides" on element 12 gives
    // "Tides [Korvantis HTML Element #12]".
    const std::string subject = (ref.Title.empty() ? windowTitle().toStdString() : ref.Title) +
                                " [Korvantis HTML Element #" + std::to_string(element) + "]";
    const std::string file = JoinPath(db_.TempFolder(), std::to_string(element) + ".htm");
    if (!WriteElementHTMLPage(db_, element, file)) return;
    // No sends the page without showing it; Cancel gives up the mail.
    const int preview = AskYesNoCancel("Preview HTML file?");
    if (preview == mrCancel) return;
    if (preview == mrYes) ShellOpenFile(file);
    SendFile(ref.Sender, ref.SenderEMail, subject, file,
             "The attachment contains an HTML Korvantis element\r\n\r\n" + ReferenceToText(ref, 1));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sending element template via e-mail", &e);
  }
}

void TElWind::SendElementMail(int form) {
  TComponentData& data = host_->ComponentData();
  if (core_->ElementNo == 0 || data.ComponentNo == 0) return;
  const std::int32_t element = core_->ElementNo;
  std::vector<std::string> files, names;
  try {
    // Texts, selection and attachments are gathered below, so pending edits are saved before the
    // rest.
    host_->SaveEditors();
    TMailFormFacts facts;
    const int video = FindVideoComponent();
    facts.video = video != 0;
    for (int n = 1; n <= data.ComponentNo; ++n) {
      const std::uint8_t t = data.GetComponentType(n);
      facts.textComponent = facts.textComponent || IsTextComponent(t);
      facts.html = facts.html || t == ctHTML;
    }
    int from = 0;
    std::string selection = form < 4 ? host_->ReadSelection(false, &from) : std::string();
    // ReadSelection reports the component it read from. A selection in another component is
    // ignored, because the marking later works on the current one.
    if (from != 0 && from != host_->CurrentComponent) selection.clear();
    facts.selection = !selection.empty();
    // The files are collected before the form is settled, because EffectiveMailForm needs to know
    // whether there are attachments.
    if (form == mfElement || form == mfAttachments) {
      CollectAttachments(files, names);
      facts.attachments = !files.empty();
    }
    facts.unformatted = facts.attachments && host_->HasUnformattedText();
    form = EffectiveMailForm(form, facts,
                             [] { return AskYesNoCancelDefaultNo("Include unformatted texts in the body of the message?"); });
    if (form < 0) {
      // A negative form means the mail was given up. This return skips the cleanup at the end, so
      // the working copies are deleted here.
      DeleteTemporaryMailFiles();
      return;
    }
    // The form can change in EffectiveMailForm. If it no longer carries files, both lists are
    // emptied so that the footer does not name attachments that are not sent; mailFiles_ keeps the
    // copies to delete.
    if (form != mfElement && form != mfAttachments) files.clear(), names.clear();
    if (form == mfFAQ && selection.empty()) selection = "Question";
    // The element's reference: its reference member, else what its texts say of themselves.
    TReference ref;
    const std::int32_t member = db_.GetElementReference(element);
    auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get());
    if (member > 0 && references) {
      std::int32_t p = member;
      references->GetReference(p, ref);
    } else {
      std::string texts;
      for (int n = 1; n <= data.ComponentNo; ++n)
        if (IsTextComponent(data.GetComponentType(n))) texts += StoredTextOf(*host_, n) + "\r\n";
      ParseMailHeaders(element, ref, texts, 0);
    }
    // Cleared for each mail, so that marking a plain selection does not add the question and
    // answer of an earlier FAQ.
    mailQuestion_.clear();
    mailAnswer_.clear();
    // Set only for the two forms that mail a fragment of the text, and cleared again at the end.
    ElementMailMark = form == mfSelection || form == mfFAQ;
    const std::string footer = MailFooter(names, CollectionSettings.MailUser, ReferenceToText(ref, 1));
    const std::string body = MailBody(form, form == mfElement || form == mfQA || form == mfTexts ? GetMailTexts(form)
                                                                                               : std::string(),
                                      selection, CollectionSettings.MailPrefixes,
                                      form == mfVideo ? VideoMailText(video) : std::string(), footer);
    const std::string subject = MailSubject(ref.Title, windowTitle().toStdString(), db_.CollectionName, element);
    // The sender's address is preferred to the author's. With neither, the prompt opens blank.
    std::string address = !ref.SenderEMail.empty() ? ref.SenderEMail : ref.AuthorEMail;
    if (form == mfFAQ) {
      if (FAQDialog) {
        // The form mails the answer itself, to the address it shows.
        const int comp = host_->CurrentComponent;
        // The form works on a copy, so selection still holds the original fragment for the
        // element's comment.
        std::string question = selection;
        answerFormOpen = true;
        answerFormMailed = false;
        const std::string answer = FAQDialog(question, ref);
        answerFormOpen = false;
        if (answerFormMailed) {
          // Stored before the marking is posted: the queued call reads these members, not the
          // local strings.
          mailQuestion_ = question;
          mailAnswer_ = answer;
          AddMailComment(LastMailAddress, subject, selection);
          QMetaObject::invokeMethod(
              this, [this, comp, element] { MarkMailedFragment(comp, element); }, Qt::QueuedConnection);
        }
      }
    } else if (MessageSink().InputQuery("Sending mail", "Address:", address) &&
               SendFiles(ref.Sender, address, subject, &files, body)) {
      // The comment is added only when the address was confirmed and SendFiles reported success.
      AddMailComment(address, subject, body);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sending element via e-mail", &e);
  }
  // Reached after an exception too. If answerFormOpen stayed true, later mails would only be noted
  // by ElementMailSent and their fragments not marked.
  answerFormOpen = false;
  ElementMailMark = false;
  DeleteTemporaryMailFiles();
  ActivateWindow();
}

void TElWind::MarkMailedFragment(int compNo, std::int32_t element) {
  // The call was queued, so the user may have moved on in the meantime. Marking then would change
  // the text of another element.
  if (element != core_->ElementNo) {
    ShowInformation("The element changed before mail marking");
    return;
  }
  if (compNo != host_->CurrentComponent || compNo == 0) {
    ShowInformation("The component changed before mail marking");
    return;
  }
  try {
    // Comes before the type and access tests, so the read point is set even where the text gets no
    // marks.
    SetReadPointAtSelection();
    // Plain texts keep no marks: they have no styles to show them. Marks change the text: full access.
    const std::uint8_t type = host_->GetType(compNo);
    if ((type != ctRTF && type != ctHTML) || CurrentAccessLevel() != alFullAccess) return;
    int start = 0, length = 0;
    if (type == ctHTML) {
      int scrollTop = 0;
      host_->GetHTMLSelection(compNo, start, scrollTop, length);
    } else {
      host_->GetTextSelection(compNo, start, length);
    }
    host_->SelectText(compNo, start, length);
    // The fragment is styled before the addressee is asked for, so cancelling the prompt leaves it
    // styled but without the added text.
    SetProcessedFont(compNo, kMailedFragmentStyle);
    std::string addressee = LastMailAddress;
    if (!MessageSink().InputQuery("Mail has been sent to:", "Addressee", addressee)) return;
    const std::vector<TMailMarkPiece> pieces =
        MailMarkPieces(mailAnswer_, mailQuestion_, addressee, FormatDateTime("dddddd, tt", Now()));
    // Each piece goes right behind the fragment, so the last one inserted reads first.
    for (const TMailMarkPiece& piece : pieces) {
      // The insertion point stays the same for each piece. With a fragment at 10 of length 5 they
      // all go in at 15: first A, then B in front of it, which reads fragment, B, A.
      host_->SelectText(compNo, start + length, 0);
      if (!ReplaceSelection(compNo, piece.text, piece.style)) throw std::runtime_error("The text refused the mark");
      host_->SelectText(compNo, start, length);
    }
    // The last piece inserted stands directly behind the fragment, so the caret goes to its end:
    // 10 + 5 + 2 = 17 if it has two characters. Calling back() requires at least one piece.
    host_->SelectText(compNo, start + length + CharacterCount(pieces.back().text), 0);
    host_->EditComponent(compNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot mark processed e-mail fragment", &e);
  }
}

bool TElWind::ReplaceSelection(int compNo, const std::string& text, int style) {
  const std::uint8_t type = host_->GetType(compNo);
  std::string lines = text;
  ReplaceAll(lines, "\r\n", "\n");
  if (type == ctHTML) {
    TWeb* web = PageOf(*host_, compNo, true);
    int start = 0, length = 0;
    if (!web || !web->GetSelection(start, length)) return false;
    // Escaping comes before the breaks are put in; the other way round the <br> tags would be
    // escaped and show as text.
    std::string html = EscapeHTML(lines);
    ReplaceAll(html, "\n", "<br>");
    if (!host_->PutSelectedText(compNo, html)) return false;
    // A page counts the characters of its texts: a line break counts none.
    std::string counted = lines;
    ReplaceAll(counted, "\n", "");
    // Selects the inserted text again so that SetProcessedFont styles it. "a\nb" goes in as a<br>b
    // and counts as 2 characters from start.
    web->SetSelection(start, CharacterCount(counted));
  } else if (!host_->PutSelectedText(compNo, lines)) {
    return false;
  }
  if (type == ctRTF || type == ctHTML) SetProcessedFont(compNo, style);
  return true;
}

// May be called before or after the menu is built: CreateMailMenu looks at FAQDialog itself, and
// this updates an item that already exists. An empty dialog disables the item.
void TElWind::SetFAQDialog(TFAQDialog dialog) {
  FAQDialog = std::move(dialog);
  if (QAction* faq = NamedMenuItem(this, "MIEMailFAQ")) faq->setEnabled(bool(FAQDialog));
}

void TElWind::MakeEMailTag(int compNo) {
  try {
    const std::string title = MailTitleOfText(StoredTextOf(*host_, compNo));
    // A text that yields no mail title leaves the element's title as it was.
    if (title.empty()) return;
    SetElementTitle(title);
    host_->TitleComponent = 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating e-mail tag", &e);
  }
}

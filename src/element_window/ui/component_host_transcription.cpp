// TComponentHost: the phonetic transcription of the shown texts through the collection's twin
// registries, a few words at a time so that the window stays usable, and the transcription copied.
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

#include "collection/database.h"
#include "components/ui/web_control.h"
#include "element_window/transcription.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "registries/registry.h"

namespace {
// These are the same four types for which DisplayComponentText has a branch, so a type added here
// needs a branch there as well.
bool TakesTranscription(std::uint8_t t) { return t == ctText || t == ctSound || t == ctRTF || t == ctHTML; }
}  // namespace

// Calling this repeatedly is harmless: the first call drops the twins, so CloseBoth is not run
// again for the same opening. The two flags are the ones OpenBoth was given, and they go back to
// CloseBoth before being reset.
void TTranscriptionJob::Close() {
  if (twins) twins->CloseBoth(opened1, opened2);
  twins.reset();
  opened1 = opened2 = false;
}

TTranscriptionJob::~TTranscriptionJob() { Close(); }

// The mark is shared by translations and transcriptions, so whichever is shown first blocks the
// other until RestoreMemberText clears it.
bool TComponentHost::IsTextSubstituted(int n) const {
  return n >= 1 && n <= data_->ComponentNo && data_->GetTranslated(n) != 0;
}

// Clearing the mark also ends a transcription still in progress: its next TransliterateStep finds
// the component no longer substituted and closes the job.
void TComponentHost::RestoreMemberText(int n) {
  if (!IsTextSubstituted(n)) return;
  data_->SetTranslated(n, 0);
  data_->SetContentLoaded(n, false);
  LoadComponentContent(n);
}

// Below state 2 this returns without setting the mark, which is why TranslateComponent asks
// IsTextSubstituted afterwards. An empty font name leaves the current font family as it is.
void TComponentHost::DisplayComponentText(int n, const std::string& text, const std::string& fontName) {
  if (data_->GetComponentState(n) < 2) return;
  QWidget* control = Control(n);
  data_->SetTranslated(n, 1);
  const QString shown = QString::fromStdString(text);
  QFont font;
  if (control) font = control->font();
  if (!fontName.empty()) font.setFamily(QString::fromStdString(fontName));
  switch (data_->GetComponentType(n)) {
    case ctText:
      if (auto* label = qobject_cast<TTextLabel*>(control)) label->SetComponentText(text);
      SetDisplayFontName(n, fontName);
      break;
    case ctSound:
      if (auto* panel = qobject_cast<TMediaPanel*>(control)) panel->SetCaption(text);
      SetDisplayFontName(n, fontName);
      break;
    case ctRTF:
      if (auto* rtf = qobject_cast<TRtfView*>(control)) {
        rtf->setPlainText(shown);
        rtf->selectAll();
        // The family is applied to the selection, so everything is selected first; the selection
        // is then cleared so that the text does not stay highlighted.
        rtf->setFontFamily(font.family());
        QTextCursor c = rtf->textCursor();
        c.clearSelection();
        rtf->setTextCursor(c);
      }
      break;
    case ctHTML:
      if (TWeb* web = Web(n); web && web->WaitForDocument()) {
        // The words are text, never markup, whatever the registries hold.
        std::string lines = PlainTextToHTML(text);
        // The font name goes through CssFontName because it lands inside a quoted style attribute.
        if (!fontName.empty()) lines = "<div style=\"font-family: " + CssFontName(fontName) + "\">" + lines + "</div>";
        web->SetHTMLText(lines);
      }
      break;
    default:
      break;
  }
}

// Returns true once a job has been set up, not when the transcription is complete: later words
// arrive through the timer. A failure inside the first step is caught there and still gives true
// here.
bool TComponentHost::TransliterateComponent(int n) {
  try {
    std::shared_ptr<TTwinRegistries> twins = db_.PhoneticRegistries;
    if (!twins || n < 1 || n > data_->ComponentNo || !TakesTranscription(data_->GetComponentType(n)) ||
        IsTextSubstituted(n) || data_->GetComponentState(n) < 2)
      return false;
    TTranscriptionJob& job = jobs_[n];
    // A job left from an earlier run on this component must give its registries back before its
    // fields are overwritten.
    job.Close();
    // The text has to be read before the blank display below replaces it.
    job.rest = GetComponentText(n);
    job.result.clear();
    job.element = loadedElement_;
    job.font = db_.PhoneticFontName;
    // Showing an empty text sets the substituted mark; without it the first TransliterateStep
    // would close the job at once.
    DisplayComponentText(n, "", job.font);
    job.twins = twins;
    twins->OpenBoth(job.opened1, job.opened2);
    TransliterateStep(n);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot transliterate component", &e);
    return false;
  }
}

void TComponentHost::TransliterateStep(int n) {
  // Zero passes this guard on purpose of the next test, which closes the job in slot 0; other
  // values outside the array are turned away before jobs_ is indexed.
  if (n < 0 || n > kMaxComponents) return;
  TTranscriptionJob& job = jobs_[n];
  try {
    // The user moved on, or the text is shown again: the job ends and lets the registries go.
    if (n == 0 || job.element != loadedElement_ || !job.twins) {
      job.Close();
      return;
    }
    if (n > data_->ComponentNo || !IsTextSubstituted(n)) {
      job.Close();
      return;
    }
    TTwinRegistries& twins = *job.twins;
    // The rest and the result live in the job between steps. The display below is replaced by the
    // whole result, which is cleared only when a new job begins.
    TranscriptionStep(job.rest, job.result, kTranscriptionWords,
                      [&](const std::string& word) { return twins.GetWordTranscription(word); });
    DisplayComponentText(n, job.result, job.font);
    if (job.rest.empty()) {
      job.Close();
      return;
    }
    // The next words after the window has handled what is waiting.
    QPointer<TComponentHost> self(this);
    // A zero delay runs the step from the event loop instead of recursing. Only the number is
    // carried over, so the step looks the job up again and repeats all its checks.
    QTimer::singleShot(0, this, [self, n] {
      if (self) self->TransliterateStep(n);
    });
  } catch (const std::exception& e) {
    job.Close();
    ShowErrorWithException("Cannot transliterate texts", &e);
  }
}

// Each component is toggled by itself: if 1 shows its own text and 2 a substituted one, a click
// transcribes 1 and restores 2. A shown translation counts as substituted too.
void TComponentHost::MITransliterateClick() {
  if (!db_.PhoneticRegistries) return;
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    if (!TakesTranscription(data_->GetComponentType(n))) continue;
    if (IsTextSubstituted(n))
      RestoreMemberText(n);
    else
      TransliterateComponent(n);
  }
}

void TComponentHost::MICopyTranscriptionClick() {
  if (!db_.PhoneticRegistries) {
    ShowError("MICopyTranscriptionClick called with PhoneticRegistry=nil");
    return;
  }
  if (!HasCurrentComponent()) return;
  const int n = CurrentComponent;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The component's own text must be back first, or a shown translation or partial transcription
  // would be read and transcribed instead.
  RestoreMemberText(n);
  const std::string transcription = db_.PhoneticRegistries->GetTranscription(GetComponentText(n));
  QApplication::clipboard()->setText(QString::fromStdString(transcription));
  QApplication::restoreOverrideCursor();
}

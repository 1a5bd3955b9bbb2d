// TComponentHost: the spelling of a text checked word by word against the installed dictionary.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/spell_check.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/spell_dialog.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"

namespace {
// A text being checked through a copy of its words: the stepping runs over the copy, the control is
// touched only to replace a word and to show the one asked about.
class TCopiedTextTarget : public ISpellTarget {
 public:
  int TextLength() override { return int(text_.size()); }
  void SelectText(int start, int length) override {
    start_ = std::clamp(start, 0, TextLength());
    length_ = std::clamp(length, 0, TextLength() - start_);
  }
  bool SelectNextWord(int& start, int& length) override {
    FindNextWord(text_, start_, start, length);
    if (start < 0) start = TextLength(), length = 0;
    SelectText(start, length);
    return true;
  }
  int SelectedLength() const { return length_; }
  std::string SelectedText() override {
    return QString(reinterpret_cast<const QChar*>(text_.data() + start_), length_).toStdString();
  }
  int ReplaceSelection(const std::string& text) override {
    const QString inserted = QString::fromStdString(text);
    if (!Replace(inserted)) return length_;
    TakeText(Text());
    SelectText(start_, int(inserted.size()));
    return length_;
  }
  // The control shows the caret at the selection's start, and the selection's first length characters.
  virtual void Reveal(int length) = 0;

 protected:
  virtual QString Text() = 0;
  virtual bool Replace(const QString& text) = 0;
  void TakeText(const QString& s) { text_.assign(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())); }
  std::u16string text_;
  int start_ = 0, length_ = 0;
};

// The document of a text control.
class TDocumentSpellTarget : public TCopiedTextTarget {
 public:
  TDocumentSpellTarget(QPlainTextEdit* plain, QTextEdit* rich) : plain_(plain), rich_(rich) {
    doc_ = plain ? plain->document() : rich->document();
    TakeText(Text());
  }
  void Reveal(int length) override {
    const QTextCursor c = Selection(length);
    if (plain_) {
      plain_->setTextCursor(c);
      plain_->ensureCursorVisible();
    } else {
      rich_->setTextCursor(c);
      rich_->ensureCursorVisible();
    }
  }

 protected:
  QString Text() override { return doc_->toPlainText(); }
  bool Replace(const QString& text) override {
    Selection(length_).insertText(text);
    return true;
  }

 private:
  QTextCursor Selection(int length) {
    QTextCursor c(doc_);
    c.setPosition(start_);
    c.setPosition(start_ + length, QTextCursor::KeepAnchor);
    return c;
  }
  QPlainTextEdit* plain_;
  QTextEdit* rich_;
  QTextDocument* doc_ = nullptr;
};

// A page of an HTML component: its body's text, in the offsets the page's selection uses; a changed
// word is typed over its selection, so that its formatting stays.
class TPageSpellTarget : public TCopiedTextTarget {
 public:
  explicit TPageSpellTarget(TWeb& web) : web_(web) { TakeText(Text()); }
  bool Loaded() const { return loaded_; }
  void Reveal(int length) override { web_.SetSelection(start_, length); }

 protected:
  QString Text() override {
    QVariant v;
    loaded_ = web_.Run("document.body ? document.body.textContent : ''", v);
    return v.toString();
  }
  bool Replace(const QString& text) override {
    return web_.SetSelection(start_, length_) && web_.ExecCommand("insertText", text);
  }

 private:
  TWeb& web_;
  bool loaded_ = false;
};

// One dictionary for the program's run: loading one takes a noticeable moment.
std::unique_ptr<ISpellDictionary>& SharedDictionary() {
  static std::unique_ptr<ISpellDictionary> dictionary;
  return dictionary;
}
}  // namespace

bool TComponentHost::CanSpellCheck(int n) {
  if (!FullAccess() || n < 1 || n > data_->ComponentNo) return false;
  const std::uint8_t t = data_->GetComponentType(n);
  return t == ctText || t == ctSpell || t == ctSound || t == ctRTF || t == ctHTML;
}

void TComponentHost::SpellCheckComponent(int n) {
  if (!CanSpellCheck(n)) return;
  // The text is checked where the user edits it.
  SetComponentState(n, emEditing);
  TComponentEditor* editor = Editor(n);
  QPlainTextEdit* plain = editor ? editor->Memo : nullptr;
  auto* rich = qobject_cast<QTextEdit*>(Control(n));
  auto* web = qobject_cast<TWeb*>(Control(n));
  std::unique_ptr<TDocumentSpellTarget> document;
  std::unique_ptr<TPageSpellTarget> page;
  if (web) {
    if (!web->WaitForDocument() || !(page = std::make_unique<TPageSpellTarget>(*web))->Loaded()) return;
  } else if (plain || rich) {
    document = std::make_unique<TDocumentSpellTarget>(plain, rich);
  } else {
    return;
  }
  TCopiedTextTarget& target = page ? static_cast<TCopiedTextTarget&>(*page) : *document;
  TProgressBox box;
  box.Start("Spell-checking", target.TextLength());
  box.ShowMessage("Connecting to the spell checker");
  ISpellDictionary* dictionary = SpellDictionary ? SpellDictionary() : nullptr;
  if (!dictionary) {
    std::string failure;
    if (!SharedDictionary()) SharedDictionary() = OpenSpellDictionary({}, failure);
    dictionary = SharedDictionary().get();
    if (!dictionary) {
      box.Finish();
      ShowError("Cannot connect to the spell checker\r\n" + failure);
      return;
    }
  }
  TSpellDlg dialog(editor ? static_cast<QWidget*>(editor) : Canvas());
  QElapsedTimer sinceShown;
  sinceShown.start();
  int steps = 0, lastDone = 0;
  TSpellCheckHooks hooks;
  // The box is told and asked every few dozen words: a long text is checked in a second or two.
  hooks.Progress = [&](int done) {
    lastDone = done;
    if (++steps % 64 != 0) return false;
    box.ShowDone(done);
    return box.Break();
  };
  hooks.ShowWord = [&](const std::string& word) {
    if (sinceShown.elapsed() < 100) return;
    sinceShown.restart();
    box.ShowMessage(word);
  };
  hooks.Ask = [&](const TSpellQuestion& question, std::string& replacement) {
    // The word asked about is selected in the control as the user would extend a selection to it.
    target.Reveal(0);
    // A selected word ends at an apostrophe; the speller's word goes on past it and is shown whole.
    const bool apostrophe = question.Word.find('\'') != std::string::npos ||
                            question.Word.find("\xE2\x80\x99") != std::string::npos;
    if (apostrophe || !SelectWord(n)) target.Reveal(target.SelectedLength());
    // The counters stand at the word asked about.
    box.ShowDoneNow(lastDone);
    dialog.Prepare(question.Word, question.Suggestions);
    // The box steps aside while the user answers, and comes back for the rest of the text.
    box.HideWindow();
    RunDialog ? RunDialog(dialog) : dialog.exec();
    box.ShowWindow();
    replacement = dialog.Replacement;
    return dialog.Result == TSpellDlg::rsChange   ? TSpellAnswer::Change
           : dialog.Result == TSpellDlg::rsIgnore ? TSpellAnswer::Ignore
                                                  : TSpellAnswer::Cancel;
  };
  TSpellCheckEnd end = TSpellCheckEnd::Cancelled;
  try {
    end = RunSpellCheck(target, *dictionary, hooks);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting word", &e);
  }
  target.Reveal(0);
  box.Finish();
  if (end != TSpellCheckEnd::Cancelled) ShowInformation("Spelling check complete");
  SetComponentState(n, emDisplay);
}

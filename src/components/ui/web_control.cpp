#include "components/ui/web_control.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include <unistd.h>

#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/ui/control_conversions.h"
#include "components/ui/web_script.h"
#include "exchange/html_filter.h"
#include "exchange/web_import.h"  // LiveLinkAddress
#include "navigation/text_search.h"
#include "foundation/html_editing_rules.h"
#include "foundation/folder_utils.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/posted_messages.h"
#include "registries/html_replace.h"
#include "shell/status_bar.h"

std::string TWeb::LastClickedLink;
int TWeb::TimeoutMs = 3000;
int TWeb::LoadTimeoutMs = 5000;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The page handing its held keys on to the focus (the keys after a Tab), while it does.
const TWeb* passingOnFrom = nullptr;

// The keys that wait for a page by name, as our typing helper takes them.
constexpr std::pair<const char*, int> kHeldKeyNames[] = {
    {"enter", Qt::Key_Return}, {"back", Qt::Key_Backspace}, {"delete", Qt::Key_Delete}, {"left", Qt::Key_Left},
    {"right", Qt::Key_Right},  {"up", Qt::Key_Up},          {"down", Qt::Key_Down},     {"home", Qt::Key_Home},
    {"end", Qt::Key_End},      {"tab", Qt::Key_Tab}};

QString HelperScript() {
  QFile file(":/korvantis/web/web_helpers.js");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// A stored page shows only files inside the open collection and its own folder: every request for a
// local file (a picture, a frame, an object, an embed, a stylesheet, however its path is written, also
// from a drawing the page shows) is blocked unless the file, every link followed, lies there and is a
// regular file. Runs on the GUI thread.
class TLocalFilesGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void Allow(const std::string& pageFolder, const QString& ownPage) {
    roots_.clear();
    for (const std::string& folder : {ShellServices().OpenCollectionBasePath(), pageFolder}) {
      if (folder.empty()) continue;
      std::error_code ec;
      const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
      if (!ec && !real.empty() && real != real.root_path()) roots_.push_back(real.string());
    }
    ownPage_ = ownPage;
  }
  void SetOwnPage(const QString& ownPage) { ownPage_ = ownPage; }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (url.scheme().compare("file", Qt::CaseInsensitive) != 0) return;
    const QString local = url.toLocalFile();
    if (!ownPage_.isEmpty() && local == ownPage_) return;
    std::error_code ec;
    const std::string real = std::filesystem::weakly_canonical(local.toStdString(), ec).string();
    bool inside = false;
    for (const std::string& root : roots_) inside = inside || (!ec && IsCanonicalPathWithin(root, real));
    // Nor is anything there that is no regular file: a FIFO would keep the engine's reader waiting, a
    // folder would show its listing.
    std::error_code typeError;
    const std::filesystem::file_status status = std::filesystem::status(real, typeError);
    if (!inside || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) info.block(true);
  }

 private:
  std::vector<std::string> roots_;
  QString ownPage_;
};

static bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

// Clicked links are decided by the control (TWeb::BrowserBeforeNavigate); once a page has loaded the main
// frame navigates nowhere else (no refresh, no form), except that a web page the user followed a link to
// may be sent on by its site and stepped back through, on the web only.
class TWebPage : public QWebEnginePage {
 public:
  TWebPage(QWebEngineProfile* profile, TWeb* owner) : QWebEnginePage(profile, owner), owner_(owner) {}
  bool ourLoad = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (type == NavigationTypeLinkClicked) {
      bool cancel = true;
      owner_->BrowserBeforeNavigate(url, cancel, isMainFrame);
      // A link the control follows is loaded as the control loads any page, not by the page itself: a
      // stored page has no right to reach the web.
      if (!cancel) {
        const QPointer<TWebPage> self(this);
        QTimer::singleShot(0, this, [self, url] {
          if (!self) return;
          self->ourLoad = true;
          self->load(url);
        });
      }
      return false;
    }
    if (!isMainFrame) return type != NavigationTypeFormSubmitted;
    if (!ourLoad && owner_->NavigationDepth > 0 && IsWebAddress(url) &&
        (type == NavigationTypeRedirect || type == NavigationTypeBackForward))
      return true;
    // Exactly the one load we started.
    const bool ours = ourLoad;
    ourLoad = false;
    return ours;
  }

 private:
  TWeb* owner_;
};

// One wait of the control; the control's end ends it.
struct TWeb::TWait {
  QEventLoop loop;
  bool gone = false;
  void End() {
    gone = true;
    loop.quit();
  }
};

TWeb::TWeb(QWidget* parent) : QWebEngineView(parent) {
  setObjectName("Korvantis HTML");
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  page_ = new TWebPage(profile, this);
  filesGuard_ = new TLocalFilesGuard(this);
  page_->setUrlRequestInterceptor(filesGuard_);
  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);  // the page's own scripts
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  QWebEngineScript helpers;
  helpers.setName("korvantis");
  helpers.setSourceCode(HelperScript());
  helpers.setWorldId(QWebEngineScript::ApplicationWorld);
  helpers.setInjectionPoint(QWebEngineScript::DocumentCreation);
  helpers.setRunsOnSubFrames(false);
  page_->scripts().insert(helpers);
  setPage(page_);
  connect(page_, &QWebEnginePage::loadFinished, this, &TWeb::BrowserNavigateComplete);
  connect(page_, &QWebEnginePage::renderProcessTerminated, this, &TWeb::PageProcessEnded);
  // No step back left: the control is back at its own page.
  QAction* backAction = page_->action(QWebEnginePage::Back);
  connect(backAction, &QAction::changed, this, [this, backAction] {
    if (!backAction->isEnabled()) NavigationDepth = 0;
  });
  connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
    hoveredLink_ = url;
    BrowserStatusText(url);
  });
  connect(page_, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            bool cancel = true;
            BrowserBeforeNavigate(request.requestedUrl(), cancel);
          });
  // The engine asks for its menu here; it shows only where the owner gave up its own (OwnMenu).
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setFocusPolicy(Qt::StrongFocus);
  // Keys wait for a page only so long: a page that does not come gets them no more.
  holdTimer_ = new QTimer(this);
  holdTimer_->setSingleShot(true);
  connect(holdTimer_, &QTimer::timeout, this, [this] {
    if (loaded_ || heldKeys_.isEmpty()) return;
    holdOver_ = true;
    PassOnHeldKeys();
  });
}

TWeb::~TWeb() {
  for (TWait* wait : waits_) wait->End();
  DropPageFile();
  // The page goes before the view it renders into.
  setPage(nullptr);
  delete page_;
}

void TWeb::ShowVideoPage(const std::string& page) {
  NavigationDepth = 0;
  followed_ = false;
  loaded_ = false;
  dirty_ = forced_ = false;
  editing_ = false;
  heldKeys_.clear();
  typingHeld_ = false;
  BeginPage();
  wholeDocument_ = true;
  videoPage_ = true;
  DropPageFile();
  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page_->ourLoad = true;
  // A web origin of no site of ours: the player loads, local files stay out of reach.
  page_->setHtml(QString::fromStdString(page), QUrl("http://localhost/"));
}

void TWeb::SetStoredText(const std::string& text, const std::string& baseFolder) {
  shownText_ = text;
  shownFolder_ = baseFolder;
  NavigationDepth = 0;
  followed_ = false;
  if (videoPage_) {
    videoPage_ = false;
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  }
  loaded_ = false;
  dirty_ = forced_ = false;
  heldKeys_.clear();
  typingHeld_ = false;
  holdOver_ = false;
  holdTimer_->stop();
  HighlightShown = false;
  ContentReplaced = false;
  highlighted_.clear();
  BeginPage();
  wholeDocument_ = FindNoCase(text, "<body") != std::string::npos || FindNoCase(text, "<html") != std::string::npos;
  // A live link: the control itself loads the page from the net; its scripts stay off like any page's.
  if (const std::string live = LiveLinkAddress(text); !live.empty()) {
    DropPageFile();
    page_->ourLoad = true;
    page_->load(QUrl(Q(live)));
    return;
  }
  QString html;
  if (HasHTMLMarkup(text)) {
    if (BorderMode == 2) BorderMode = FullHTML ? 0 : 1;
    html = Q(text);
  } else {
    // A plain text shows its lines as they are, in its own frame.
    BorderMode = 2;
    html = Q(StoredToShown(text));
    EscapeHTMLEntitiesW(html);
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  }
  if (!wholeDocument_) html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + html + "</body></html>";
  SetBorderMode(editing_ ? 3 : BorderMode);
  const QUrl base = baseFolder.empty() ? QUrl("file:///") : QUrl::fromLocalFile(QDir(Q(baseFolder)).absolutePath() + "/");
  DropPageFile();
  filesGuard_->Allow(baseFolder, {});
  page_->ourLoad = true;
  QByteArray bytes = html.toUtf8();
  if (bytes.size() <= kInlinePageLimit) {
    page_->setHtml(html, base);
    return;
  }
  // The engine takes at most 2 MB inline: a long page loads from a file, told its encoding and its
  // folder by two tags of ours that leave again once it has loaded.
  const QByteArray ours = "<meta charset=\"utf-8\" data-korvantis=\"\"><base href=\"" +
                          base.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8() + "\" data-korvantis=\"\">";
  qsizetype at = bytes.indexOf("<head>");
  if (at < 0) at = bytes.toLower().indexOf("<head");
  if (at >= 0) {
    at = bytes.indexOf('>', at);
    at = at < 0 ? 0 : at + 1;
  } else {
    at = 0;
  }
  bytes.insert(at, ours);
  // A new name made there and then: the shared temporary folder may hold a link or a pipe under any
  // name that could be guessed.
  std::string path;
  const int fd = FileCreateUnique(QDir::tempPath().toStdString(), "korvantis-page-", ".htm", path);
  const bool written = fd >= 0 && FileWriteAll(fd, bytes.constData(), std::size_t(bytes.size()));
  if ((fd >= 0 && FileClose(fd) != 0) || !written) {
    if (fd >= 0) ::unlink(path.c_str());
    page_->ourLoad = false;
    return;  // never loaded: nothing is shown, nothing saved
  }
  pageFile_ = QString::fromStdString(path);
  filesGuard_->SetOwnPage(pageFile_);
  page_->load(QUrl::fromLocalFile(pageFile_));
}

void TWeb::BeginPage() {
  ++generation_;
  attachTries_ = 0;
  scriptsPutIn_ = 0;
  // Every document the engine makes from now on carries this page's number: an attach that reaches a
  // document of an earlier page (its load reported late) is told apart by it.
  QWebEngineScriptCollection& scripts = page_->scripts();
  for (const QWebEngineScript& old : scripts.find("korvantis-page")) scripts.remove(old);
  QWebEngineScript number;
  number.setName("korvantis-page");
  number.setSourceCode(QString("var korvantisPage = %1;").arg(generation_));
  number.setWorldId(QWebEngineScript::ApplicationWorld);
  number.setInjectionPoint(QWebEngineScript::DocumentCreation);
  number.setRunsOnSubFrames(false);
  scripts.insert(number);
}

void TWeb::DropPageFile() {
  if (pageFile_.isEmpty()) return;
  QFile::remove(pageFile_);
  pageFile_.clear();
}

void TWeb::BrowserBeforeNavigate(const QUrl& url, bool& cancel, bool inPage) {
  cancel = true;
  const std::string link = url.toString().toStdString();
  const bool collection = IsCollectionLink(link);
  if (collection) NavigationDepth = 0;
  // Only the web is browsed inside the control: a local file, a program's scheme or a script address
  // goes the way every other link goes, with its confirmations.
  if (inPage && !collection && !editing_ && !videoPage_ && IsWebAddress(url) &&
      !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
    cancel = false;
    ++NavigationDepth;
    followed_ = true;
    OwnMenu = false;
    return;
  }
  // Posted: the owner may replace this very page.
  QPointer<TWeb> owner(this);
  QTimer::singleShot(0, this, [owner, link] {
    if (owner && owner->LinkClicked) owner->LinkClicked(link);
  });
}

void TWeb::BrowserNavigateComplete(bool ok) { AttachDocument(ok); }

bool TWeb::GoBack() {
  if (!history()->canGoBack()) return false;
  back();
  return true;
}

void TWeb::PageProcessEnded() {
  if (generation_ == 0) return;
  loaded_ = false;
  if (videoPage_) {
    // Nothing to give again: the waits on it end now.
    lostPage_ = generation_;
    for (TWait* wait : waits_) wait->loop.quit();
    return;
  }
  // The stored page is given again in a new process (posted, as the engine asks): a wait for the page
  // waits for that one, a wait for an answer of the lost page ends with the page's number.
  const QPointer<TWeb> self(this);
  const int lost = generation_;
  QTimer::singleShot(0, this, [self, lost] {
    if (self && self->generation_ == lost) self->SetStoredText(self->shownText_, self->shownFolder_);
  });
}

void TWeb::AttachDocument(bool ok) {
  if (!ok) return;
  const int generation = generation_;
  QPointer<TWeb> self(this);
  // The program's search text is marked on every page shown, so that the hits of a search or of a
  // pass over searched elements stand out; marked before the page's content is taken as unchanged.
  const QString searched = videoPage_ ? QString() : QString::fromStdString(Search.SearchText);
  // Only the document of the page last given, once it has loaded whole, is attached: a load reported
  // late (the page before it, or this page's document still being read) answers -1 and attaches nothing.
  // A document is attached once (-2 when asked again). A complete document without our scripts (-3): the
  // engine made it in a drawing process that never got them (one that took over from a process that died
  // keeps missing them for every later page), so they are put in by hand and the page is asked again.
  page_->runJavaScript(
      QString("if (typeof korvantis === 'undefined' && document.readyState === 'complete' && document.URL !== 'about:blank') "
              "{ -3 } else if (typeof korvantisPage === 'undefined' || korvantisPage !== %7 || document.readyState !== 'complete') "
              "{ -1 } else if (window.korvantisAttached) { -2 } else { window.korvantisAttached = true; "
              "korvantis.settle(); korvantis.applyStylesheet(%3); korvantis.frame(%4); "
              "korvantis.setEditable(%1); var korvantisHits = %6; korvantis.mark(%2)%5; korvantisHits }")
          // One pass: a stylesheet holding "%1" is never taken for a place of the script.
          .arg(editing_ ? "true" : "false", wholeDocument_ ? "true" : "false", JsString(stylesheet_),
               QString::number(frameMode_),
               RevealOnLoad.isEmpty() ? QString() : "; korvantis.revealFirst(" + JsString(RevealOnLoad) + ")",
               searched.isEmpty() ? QString("0") : "korvantis.highlight(" + JsString(searched) + ")",
               QString::number(generation)),
      QWebEngineScript::ApplicationWorld, [self, generation, frame = frameMode_, searched](const QVariant& hits) {
        if (!self || self->generation_ != generation) return;
        // The engine reports one load for pages given in quick succession, at times before the last one's
        // document is complete: no further report comes, so the page is asked again until it is.
        if (hits.toInt() == -1 && !self->loaded_ && self->attachTries_ < kAttachTries) {
          const int delay = std::min(20 << std::min(self->attachTries_++, 5), 500);
          QTimer::singleShot(delay, self, [self, generation] {
            if (self && self->generation_ == generation && !self->loaded_) self->AttachDocument(true);
          });
        }
        if (hits.toInt() == -3 && !self->loaded_ && self->scriptsPutIn_ < 3) {
          ++self->scriptsPutIn_;
          self->page_->runJavaScript(HelperScript() + QString("\n;var korvantisPage = %1;").arg(generation),
                                     QWebEngineScript::ApplicationWorld, [self, generation](const QVariant&) {
                                       if (self && self->generation_ == generation && !self->loaded_)
                                         self->AttachDocument(true);
                                     });
        }
        if (hits.toInt() < 0) return;
        self->loaded_ = true;
        if (hits.toInt() > 0) {
          self->HighlightShown = true;
          self->highlighted_ = searched;
        }
        // A frame asked for while the page was being attached goes on now.
        if (self->frameMode_ != frame) self->SetBorderMode(self->frameMode_);
        self->holdTimer_->stop();
        // Not inside this answer: the font is set through further answers of the page. What was typed
        // while the page loaded follows, in the font of the caret.
        if (self->editing_ && (self->componentFontSet_ || !self->heldKeys_.isEmpty())) {
          self->typingHeld_ = !self->heldKeys_.isEmpty();
          QTimer::singleShot(0, self, [self, generation] {
            if (!self || self->generation_ != generation) return;
            self->ApplyComponentFont();
            if (self) self->TypeHeldKeys();
          });
        }
      });
}

bool TWeb::HoldTypedKey(const QKeyEvent* key) {
  if (!editing_ || videoPage_ || generation_ == 0 || holdOver_) return false;
  // Keys another page hands on wait here as well, so that a command waits for them as for this page's own.
  const bool handedOn = passingOnFrom && passingOnFrom != this;
  if (loaded_ && !typingHeld_ && heldKeys_.isEmpty() && !handedOn) return false;
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (key->type() == QEvent::KeyRelease) return true;
  if (key->type() != QEvent::KeyPress) return false;
  if (!loaded_ && !holdTimer_->isActive()) holdTimer_->start(LoadTimeoutMs);
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const int code = key->key() == Qt::Key_Enter ? int(Qt::Key_Return) : key->key();
  QVariantMap m;
  for (const auto& [name, named] : kHeldKeyNames)
    if (named == code || (named == Qt::Key_Tab && code == Qt::Key_Backtab)) {
      m["key"] = name;
      if (shift || code == Qt::Key_Backtab) m["shift"] = true;
      break;
    }
  if (m.isEmpty()) {
    const QString text = key->text();
    if (text.isEmpty()) return false;
    for (const QChar c : text)
      if (!c.isPrint()) return false;
    QVariantMap last = heldKeys_.isEmpty() ? QVariantMap() : heldKeys_.back().toMap();
    if (last.value("key") == "text") {
      // Runs of characters go in as one text.
      last["text"] = last.value("text").toString() + text;
      heldKeys_.back() = last;
    } else {
      m["key"] = "text";
      m["text"] = text;
    }
  }
  if (!m.isEmpty()) heldKeys_.push_back(m);
  if (loaded_ && !typingHeld_) {
    // Nothing is being typed into the loaded page: these keys start it, once the one handing them on is done.
    typingHeld_ = true;
    const int generation = generation_;
    QPointer<TWeb> self(this);
    QTimer::singleShot(0, this, [self, generation] {
      if (self && self->generation_ == generation) self->TypeHeldKeys();
    });
  }
  return true;
}

namespace {

// The engine claims every key that types a character in a page with the caret, Ctrl and Alt with a letter
// too; only its own editing keys stay with it, so that the window's commands for the others still run.
// A key no command takes comes to the page all the same.
bool WindowKey(const QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  // Ctrl with Alt is how some keyboards type a character of their own.
  if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && !key->text().isEmpty() && key->text().at(0).isPrint())
    return false;
  for (const QKeySequence::StandardKey editing :
       {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::SelectAll, QKeySequence::Bold, QKeySequence::Italic, QKeySequence::Underline,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord})
    if (key->matches(editing)) return false;
  return true;
}

// Keys that move the caret or stretch the selection over words and the whole text: while a page is edited
// they are the page's, as in every text box, even where a window command uses them elsewhere.
bool CaretKey(const QKeyEvent* key) {
  for (const QKeySequence::StandardKey caret :
       {QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument, QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord})
    if (key->matches(caret)) return true;
  return false;
}

}  // namespace

bool TWeb::TabKey(const QKeyEvent* key) {
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
  if (!editing_ || videoPage_ || !MoveFocusHook) return false;
  if (HoldTypedKey(key)) return true;
  // Never to the engine: it would answer later, after the keys typed behind the Tab went into this page.
  if (key->type() != QEvent::KeyPress) return false;
  return MoveFocusHook(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
}

void TWeb::TypeHeldKeys() {
  if (heldKeys_.isEmpty() || !loaded_ || !editing_) {
    typingHeld_ = false;
    return;
  }
  typingHeld_ = true;
  const int generation = generation_;
  const int batch = ++typingBatch_;
  QPointer<TWeb> self(this);
  qsizetype tab = 0;
  while (tab < heldKeys_.size() && heldKeys_[tab].toMap().value("key") != "tab") ++tab;
  if (tab == 0) {
    // Not inside an answer of the page: moving on saves this page, which waits for answers of its own.
    QTimer::singleShot(0, this, [self, generation, batch] {
      if (self && self->generation_ == generation && self->typingBatch_ == batch) self->PassOnHeldKeys();
    });
    return;
  }
  const QByteArray keys = QJsonDocument(QJsonArray::fromVariantList(heldKeys_.mid(0, tab))).toJson(QJsonDocument::Compact);
  heldKeys_.remove(0, tab);
  dirty_ = true;
  // The page's answer types the next keys; so does its time running out (a page that stopped answering),
  // for the page types its calls in their order all the same.
  const auto next = [self, generation, batch] {
    if (!self || self->generation_ != generation || self->typingBatch_ != batch) return;
    ++self->typingBatch_;
    self->TypeHeldKeys();
  };
  page_->runJavaScript("korvantis.typeKeys(" + QString::fromUtf8(keys) + ")", QWebEngineScript::ApplicationWorld,
                       [next](const QVariant&) { next(); });
  QTimer::singleShot(TimeoutMs, this, next);
}

void TWeb::PassOnHeldKeys() {
  holdTimer_->stop();
  typingHeld_ = false;
  ++typingBatch_;
  const QVariantList keys = std::exchange(heldKeys_, {});
  const QPointer<QWidget> top(window());
  const TWeb* const outer = std::exchange(passingOnFrom, this);
  // Each key goes to the focus as it is when the key comes (the page may be gone by then).
  const auto send = [&top](int code, Qt::KeyboardModifiers modifiers, const QString& text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QWidget* to = QApplication::focusWidget();
      if (!to && top) to = top->focusWidget();
      if (!to) return;
      QKeyEvent event(type, code, modifiers, text);
      QCoreApplication::sendEvent(to, &event);
    }
  };
  for (const QVariant& k : keys) {
    const QVariantMap m = k.toMap();
    const QString key = m.value("key").toString();
    Qt::KeyboardModifiers modifiers = m.value("shift").toBool() ? Qt::ShiftModifier : Qt::NoModifier;
    if (key == "text") {
      for (const QChar c : m.value("text").toString()) {
        const QChar up = c.toUpper();
        send(up.unicode() < 0x100 ? up.unicode() : int(Qt::Key_unknown), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
      }
    } else if (key == "tab" && modifiers) {
      send(Qt::Key_Backtab, modifiers, {});
    } else {
      for (const auto& [name, named] : kHeldKeyNames)
        if (key == QLatin1String(name)) send(named, modifiers, {});
    }
  }
  passingOnFrom = outer;
}

bool TWeb::TypeWaitingKeys() {
  // As long as the page moves on (it loads, a batch is typed) the wait goes on; a page that stays silent
  // for as long as an answer may take ends it. A page that does not load hands its keys on by itself
  // after LoadTimeoutMs.
  while (HoldsKeys()) {
    const bool loaded = loaded_;
    const int batch = typingBatch_;
    const qsizetype held = heldKeys_.size();
    const auto moved = [&] { return !HoldsKeys() || loaded_ != loaded || typingBatch_ != batch || heldKeys_.size() != held; };
    if (!ProcessMessagesWhileLoading(moved, loaded ? TimeoutMs : LoadTimeoutMs + TimeoutMs)) return false;
  }
  return true;
}

bool TWeb::WaitForDocument(int timeoutMs) {
  // Only a wait for the page counts as loading (not a script's answer); cleared again even when the control
  // went during the wait, and a wait inside a wait keeps it set.
  struct TLoadingFlag {
    bool before = std::exchange(HTMLLoading, true);
    ~TLoadingFlag() { HTMLLoading = before; }
  } loading;
  // Something handled during the wait (a timer) may show another element: that is reported, not prevented.
  const std::int32_t before = ShellServices().ShownElement();
  const QPointer<TWeb> self(this);
  const bool done = ProcessMessagesWhileLoading([this] { return loaded_; }, timeoutMs < 0 ? LoadTimeoutMs : timeoutMs);
  // A page that never completes is given up with a beep; the control goes on as the page stands.
  if (!done && self) QApplication::beep();
  // The control itself may be gone by now.
  IShellServices& shell = ShellServices();
  if (const std::int32_t after = shell.ShownElement(); before >= 0 && after >= 0 && after != before)
    ShowErrorWithLink("Element changed while loading HTML\r\nLoading: " + shell.ElementCaption(before) +
                          "\r\nChanged to: " + shell.ElementCaption(after),
                      "https://korvantis.org/help/faq/html.htm");
  return done;
}

bool TWeb::WaitUntilDrawn(int timeoutMs) {
  const int bound = timeoutMs < 0 ? LoadTimeoutMs : timeoutMs;
  QElapsedTimer clock;
  clock.start();
  const QPointer<TWeb> self(this);
  if (!WaitForDocument(bound) || !self) return false;
  // The paint is reported once its frame was presented; a blank page never reports one, and is taken as
  // drawn after a dozen frames counted in the page itself.
  static const QString drawn =
      "(function(){var w=window;if(w.korvantisFrames===undefined){w.korvantisFrames=0;"
      "(function tick(){if(++w.korvantisFrames<12)requestAnimationFrame(tick);})();}"
      "return performance.getEntriesByType('paint').length>0||w.korvantisFrames>=12;})()";
  while (self && clock.elapsed() < bound) {
    QVariant answer;
    if (!Run(drawn, answer, int(std::max<qint64>(1, bound - clock.elapsed())))) return false;
    if (answer.toBool()) return true;
  }
  return false;
}

namespace {
// Keeps the program's private messages back while it lives and posts them again, in their order, when
// it ends: a message handled in the middle of a wait could change the element being saved.
class TPrivateMessageHold : public QObject {
 public:
  TPrivateMessageHold() { QCoreApplication::instance()->installEventFilter(this); }
  ~TPrivateMessageHold() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [receiver, event] : kept_)
      if (receiver) QCoreApplication::postEvent(receiver, event.release());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const auto* message = dynamic_cast<const TPostedMessageEvent*>(e);
    if (!message) return false;
    kept_.emplace_back(watched, std::unique_ptr<QEvent>(message->clone()));
    return true;
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> kept_;
};
}  // namespace

bool HTMLLoading = false;

bool TWeb::ProcessMessagesWhileLoading(const std::function<bool()>& done, int timeoutMs, QEventLoop** wake) {
  if (done()) return true;
  if (lostPage_ != 0 && lostPage_ == generation_) return false;
  TPrivateMessageHold hold;
  TWait wait;
  QEventLoop& loop = wait.loop;
  waits_.push_back(&wait);
  if (wake) *wake = &loop;
  QTimer poll;
  poll.setInterval(10);
  // The bound counts on the program's clock as well (the same time in the program; a test moves its own).
  QElapsedTimer clock;
  clock.start();
  const std::uint64_t started = TickCount();
  const auto timeUp = [&] {
    return clock.elapsed() > timeoutMs || std::int64_t(TickCount() - started) > std::int64_t(timeoutMs);
  };
  // A page whose drawing process has ended answers nothing more.
  const auto lost = [&] { return lostPage_ != 0 && lostPage_ == generation_; };
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (wait.gone || done() || lost() || timeUp()) loop.quit();
  });
  poll.start();
  // A wait started by a posted message runs inside the delivery of the posted queue: messages queued
  // behind that one (among them the engine's own "work to do", which it posts once and then waits for)
  // stay put until something new is posted. Waking the dispatcher delivers them in this loop.
  QAbstractEventDispatcher::instance()->wakeUp();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (wake) *wake = nullptr;
  if (wait.gone) return false;
  std::erase(waits_, &wait);
  // Not deleteLater() again: the request taken during the wait counts as made, and Qt drops a second one.
  if (waits_.empty() && std::exchange(goAfterWaits_, false)) QTimer::singleShot(0, this, [this] { GoUnlessWaiting(); });
  return done();
}

void TWeb::BrowserStatusText(const QString& text) {
  ShellServices().SetHintLine(text == "Done" ? std::string() : text.toStdString());
}

void TWeb::SetFocus() {
  // A page still loading takes the focus at once (the engine hands it on once it has laid out); a
  // control that was never given a page has nothing to focus.
  if (generation_ == 0 || BatchMode) return;
  if (!IsComponentVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  // The engine's render view, once it exists, is the one that takes the keys.
  (focusProxy() ? focusProxy() : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
}

int TWeb::GetComponentNo() const { return ComponentTag(this); }

bool TWeb::IsComponentVisible() const { return GetComponentNo() > 0 && isVisible(); }

void TWeb::SetStylesheet(const std::string& css) {
  const QString sheet = Q(css);
  if (sheet == stylesheet_) return;
  stylesheet_ = sheet;
  if (loaded_)
    page_->runJavaScript("korvantis.applyStylesheet(" + JsString(stylesheet_) + ")", QWebEngineScript::ApplicationWorld);
}

void TWeb::SetBorderMode(int mode) {
  if (mode != 3 && !CollectionSettings.MarkStatusBorders) mode = 0;
  if (mode < 0 || mode > 3) mode = 0;
  frameMode_ = mode;
  if (loaded_)
    page_->runJavaScript(QString("korvantis.frame(%1)").arg(mode), QWebEngineScript::ApplicationWorld);
}

void TWeb::SetEditMode(bool on) {
  const bool starts = on && !editing_;
  // A page followed from a link is never edited.
  editing_ = on && !videoPage_ && !followed_;
  if (editing_) OwnMenu = true;
  if (!editing_) heldKeys_.clear();
  // The text under the mouse (or in the middle of the view) stays where it is while editing starts, so
  // that the click that started it, and a Shift+click after it, select what the user saw there.
  const bool keep = starts && loaded_;
  if (keep) page_->runJavaScript("korvantis.holdView()", QWebEngineScript::ApplicationWorld);
  SetBorderMode(editing_ ? 3 : BorderMode);
  if (!loaded_) return;  // applied when the page has loaded
  page_->runJavaScript(QString("korvantis.setEditable(%1)").arg(on ? "true" : "false"),
                       QWebEngineScript::ApplicationWorld);
  if (!starts) return;
  const QPointer<TWeb> self(this);
  ApplyComponentFont();
  if (self && keep) {
    QVariant v;
    Run("korvantis.keepView()", v, TimeoutMs);
  }
}

void TWeb::AssignFont(const TFont& font) {
  componentFont_ = ToQFont(font, this->font());
  componentColor_ = ComponentColorToQColor(font.Color, QColor());
  componentFontSet_ = true;
}

void TWeb::ApplyComponentFont() {
  int start = 0, length = 0;
  if (!componentFontSet_ || !editing_ || !loaded_ || !GetSelection(start, length) || length != 0) return;
  SetFont(componentFont_, componentColor_);
}

bool TWeb::Run(const QString& script, QVariant& result, int timeoutMs) {
  struct State {
    bool done = false;
    QVariant value;
    QEventLoop* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  const int generation = generation_;
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
    state->done = true;
    state->value = v;
    if (state->loop) state->loop->quit();
  });
  if (!ProcessMessagesWhileLoading([this, state, generation] { return state->done || generation_ != generation; },
                                   timeoutMs < 0 ? TimeoutMs : timeoutMs, &state->loop) ||
      generation_ != generation)
    return false;
  result = state->value;
  return true;
}

bool TWeb::StoredText(std::string& text) {
  // A page followed from a link is not the component's: it is never stored.
  if (!loaded_ || videoPage_ || followed_) return false;
  QVariant v;
  if (!Run(QString("korvantis.content(%1)").arg(wholeDocument_ ? "true" : "false"), v, TimeoutMs)) return false;
  const QVariantMap map = v.toMap();
  if (!map.value("ok").toBool()) return false;
  const std::string content = map.value("text").toString().toStdString();
  if (map.value("plain").toBool()) {
    text = ShownToStored(content);
    // Plain text that reads like markup keeps its characters.
    if (HasHTMLMarkup(text)) text = EscapeHTML(text);
  } else {
    text = content;
    // Search marks belong to the view, never to the stored page.
    if (HasSearchHighlights(text)) RemoveSearchHighlights(text);
    if (ContentReplaced && !text.empty()) text = FilterHTMLWith(text, "SBI");
  }
  return true;
}

bool TWeb::Modified() {
  if (!loaded_ || !dirty_ || videoPage_ || followed_) return false;
  if (forced_) return true;
  // The page compares with its own copy of what was loaded: a long page never crosses over twice.
  QVariant v;
  if (!Run(QString("korvantis.changed(%1)").arg(wholeDocument_ ? "true" : "false"), v, TimeoutMs)) return false;
  if (!v.toBool()) {
    dirty_ = false;
    return false;
  }
  return true;
}

void TWeb::ClearModified() {
  if (!loaded_) return;
  QVariant v;
  if (Run(QString("korvantis.mark(%1)").arg(wholeDocument_ ? "true" : "false"), v, TimeoutMs) && v.toBool())
    dirty_ = forced_ = false;
}

bool TWeb::ExecCommand(const QString& command, const QString& value) {
  if (!loaded_ || !editing_) return false;
  QString argument = value;
  const QString name = command.toLower();
  if (name == "createlink" && !IsSafeLinkAddress(value.toStdString())) return false;
  if (name == "inserthtml" && !IsScriptFree(value.toStdString())) return false;
  if (name == "fontsize") argument = QString::number(ClampFontSize(value.toInt()));
  QVariant v;
  if (!Run(QString("korvantis.exec(%1, %2)").arg(JsString(command), argument.isNull() ? "undefined" : JsString(argument)),
           v, TimeoutMs))
    return false;
  dirty_ = true;
  return v.toBool();
}

bool TWeb::PasteHTML(const std::string& html) {
  // Markup that could run is refused whole rather than pasted in part.
  if (!loaded_ || !editing_ || !IsScriptFree(html)) return false;
  QVariant v;
  if (!Run("korvantis.insertHTML(" + JsString(Q(html)) + ")", v, TimeoutMs)) return false;
  dirty_ = true;
  return v.toBool();
}

std::string TWeb::SelectedText() {
  QVariant v;
  if (!loaded_ || !Run("korvantis.selectedText()", v, TimeoutMs)) return {};
  return v.toString().toStdString();
}

std::string TWeb::TextAfterSelection(int max) {
  QVariant v;
  if (!loaded_ || !Run(QString("korvantis.textAfter(%1)").arg(max), v, TimeoutMs)) return {};
  return v.toString().toStdString();
}

bool TWeb::GetSelection(int& start, int& length) {
  QVariant v;
  if (!loaded_ || !Run("korvantis.selection()", v, TimeoutMs)) return false;
  const QVariantMap map = v.toMap();
  start = map.value("start").toInt();
  length = map.value("length").toInt();
  return true;
}

bool TWeb::SetSelection(int start, int length) {
  QVariant v;
  if (!loaded_ || !Run(QString("korvantis.select(%1, %2)").arg(start).arg(length), v, TimeoutMs)) return false;
  return v.toBool();
}

void TWeb::GoUnlessWaiting() {
  if (!waits_.empty()) {
    goAfterWaits_ = true;
    return;
  }
  delete this;
}

// The engine renders into a child widget made after construction: its keys, drops and clicks are ours.
bool TWeb::event(QEvent* e) {
  if (e->type() == QEvent::DeferredDelete && !waits_.empty()) {
    goAfterWaits_ = true;
    return true;
  }
  if (const auto* m = dynamic_cast<const TPostedMessageEvent*>(e); m && m->number == int(TPrivateMessage::ElModified)) {
    WMMarkModified();
    return true;
  }
  if (e->type() == QEvent::ChildPolished) Adopt(static_cast<QChildEvent*>(e)->child());
  // The engine's own request opens its menu (contextMenuEvent); the toolkit's event would open a second.
  if (e->type() == QEvent::ContextMenu) return true;
  // Before the engine made its view, the keys come here.
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
      (TabKey(static_cast<QKeyEvent*>(e)) || HoldTypedKey(static_cast<QKeyEvent*>(e))))
    return true;
  return QWebEngineView::event(e);
}

QPoint TWeb::PagePoint(QObject* watched, const QMouseEvent* mouse) const {
  QPoint at = mouse->position().toPoint();
  if (watched != this && watched->isWidgetType()) at = static_cast<QWidget*>(watched)->mapTo(this, at);
  const qreal zoom = zoomFactor() > 0 ? zoomFactor() : 1;
  return QPoint(qRound(at.x() / zoom), qRound(at.y() / zoom));
}

// The page's own scroll bars (none where it fits), with the two pixels beside them.
bool TWeb::OnScrollBar(QPoint at) {
  QVariant v;
  if (!loaded_ || !Run("(function () { var e = document.scrollingElement || document.documentElement; "
                       "return e ? [innerWidth - e.clientWidth, innerHeight - e.clientHeight, innerWidth, innerHeight] "
                       ": []; })()",
                       v, TimeoutMs))
    return false;
  const QVariantList m = v.toList();
  if (m.size() != 4) return false;
  const int vertical = m[0].toInt(), horizontal = m[1].toInt();
  return (vertical > 0 && at.x() > m[2].toInt() - vertical - 2) ||
         (horizontal > 0 && at.y() > m[3].toInt() - horizontal - 2);
}

void TWeb::contextMenuEvent(QContextMenuEvent* e) {
  // Only for the engine's request, which tells what lies under the mouse; one menu at a time.
  if (OwnMenu || !lastContextMenuRequest() || (engineMenu_ && engineMenu_->isVisible())) return;
  engineMenu_ = createStandardContextMenu();
  engineMenu_->popup(e->globalPos());
}

void TWeb::Adopt(QObject* child) {
  if (child && child->isWidgetType()) {
    child->removeEventFilter(this);
    child->installEventFilter(this);
  }
}

bool TWeb::eventFilter(QObject* watched, QEvent* e) {
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && TabKey(static_cast<QKeyEvent*>(e)))
    return true;
  if (e->type() == QEvent::ShortcutOverride && editing_ && ShortcutHook) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    ShortcutHook(k->key(), k->modifiers());
  }
  // Ctrl+Del is the program's key for deleting the component: the engine's word deletion does not take it.
  if (e->type() == QEvent::ShortcutOverride) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    if (editing_ && CaretKey(k)) {
      e->accept();
      return true;
    }
    if ((k->key() == Qt::Key_Delete && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) ||
        (!videoPage_ && WindowKey(k))) {
      e->ignore();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress && KeyHook) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    if (KeyHook(k->key(), k->modifiers())) return true;
  }
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && HoldTypedKey(static_cast<QKeyEvent*>(e)))
    return true;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ShortcutOverride:
      if (editing_) dirty_ = true;
      break;
    case QEvent::MouseButtonPress: {
      LastClickedLink = hoveredLink_.toStdString();
      const auto* mouse = static_cast<QMouseEvent*>(e);
      if (mouse->button() == Qt::LeftButton) pressedAt_ = PagePoint(watched, mouse);
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(e);
      if (mouse->button() != Qt::LeftButton || (!editing_ && OnScrollBar(pressedAt_))) break;
      // A click on a link of a page being read follows the link and does nothing else.
      if (!editing_ && !LastClickedLink.empty()) break;
      emit Clicked(PagePoint(watched, mouse));
      break;
    }
    default:
      break;
  }
  return QWebEngineView::eventFilter(watched, e);
}

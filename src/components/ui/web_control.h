#pragma once
// The HTML component control: a web engine view that shows a stored page, edits it in place and gives
// its content back. Page scripts and plugins never run; our helpers run in an isolated world. Every
// result of the page is awaited for a bounded time: a timeout gives no result, never a partial one.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QVariant>
#include <QWebEngineView>

class QMenu;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TFont;
class TWebPage;
class TLocalFilesGuard;
class QKeyEvent;

// Set while an HTML control runs the message loop waiting for its page: the element window asks before
// it changes the element meanwhile.
extern bool HTMLLoading;

class TWeb : public QWebEngineView {
  Q_OBJECT
 public:
  explicit TWeb(QWidget* parent);
  ~TWeb() override;

  // Links the control does not follow itself (the collection's own, other schemes, new windows).
  std::function<void(const std::string& url)> LinkClicked;
  // A link followed in the page (inPage) or a new window it asks for. A plain click (no Shift) on a web
  // link (http, https) in a page that is not edited is followed here: cancel is false (the control loads
  // the page as it loads any) and NavigationDepth grows. Every other link goes to LinkClicked.
  void BrowserBeforeNavigate(const QUrl& url, bool& cancel, bool inPage = false);
  // Link navigations away from the page given (0: the control shows its own page). Once a link was
  // followed the control neither edits nor gives the window's menu, and what it shows is never stored,
  // until a page is given again; giving a page, or the engine's back step becoming unavailable, sets it to 0.
  int NavigationDepth = 0;
  // One page back in the control's own browsing; false when there is none.
  bool GoBack();
  // A key pressed in the page goes here first; true when it was used (the element window's learning keys).
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> KeyHook;
  // A key typed into the page being edited, before the window's shortcuts may take it (they act first,
  // and the page never sees what they took).
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> ShortcutHook;
  // Tab (back: Shift+Tab) typed into the page while it is edited moves to another component through
  // this, in its turn behind keys still waiting to be typed; false when the key was not taken.
  std::function<bool(bool back)> MoveFocusHook;

  // Shows a stored text: HTML when it holds markup, plain text otherwise. baseFolder resolves the
  // page's relative pictures. The page loads asynchronously; an incomplete load is never saved.
  void SetStoredText(const std::string& text, const std::string& baseFolder = {});
  bool Loaded() const { return loaded_; }
  // Keys typed into the page still wait for it (it is loading, or keys before them are being typed).
  bool HoldsKeys() const { return typingHeld_ || !heldKeys_.isEmpty(); }
  // Lets the keys waiting for the page reach it before a command leaves or reloads it: waits, bounded by
  // the page's load and answer times, until they are typed (a Tab among them hands the keys after it on);
  // false when some still wait.
  bool TypeWaitingKeys();
  // Waits (bounded) until the page has loaded; false on a timeout (LoadTimeoutMs when none is given).
  bool WaitForDocument(int timeoutMs = -1);
  // Waits (bounded) until the page has loaded and is on screen: the engine has reported its first paint,
  // or, for a page that paints nothing, a few of its frames have passed; false on a timeout. A picture of
  // the control taken earlier may still show the page before it.
  bool WaitUntilDrawn(int timeoutMs = -1);
  // The number of the component the control shows (0 outside an element).
  int GetComponentNo() const;

  // Gives the page the keyboard focus: only once it was given a page (loaded or loading), never during a
  // batch operation, and only while it is a visible component and can take the focus.
  void SetFocus();
  // Whether the control shows a component of an element (the element window's or the template window's)
  // and is on screen; a page of any other window is never counted as a visible component.
  bool IsComponentVisible() const;

  // The font text typed at the caret takes when editing starts (the component's font, which its host
  // chooses).
  void AssignFont(const TFont& font);
  // The font on the selection, every attribute (false where the page is not edited).
  bool SetFont(const QFont& font, const QColor& color) { return ApplyFont(font, color, 0); }

  // Editing is asked for by the component's state; it takes effect once the page has loaded. Editing
  // starts with the assigned font at the caret (never on a selection: that would change its text).
  void SetEditMode(bool on);
  bool Editable() const { return editing_; }

  // Whether the shown content differs from what was loaded or last saved (asks the page only after
  // something could have changed it).
  bool Modified();
  void ClearModified();
  // The next save stores the page even where its words did not change (a font linked from outside).
  void MarkModified() { forced_ = dirty_ = true; }
  // The content in the stored form; false (and nothing) when the page has not loaded or did not answer.
  bool StoredText(std::string& text);

  // Editing commands through the engine's own editing; false where the page is not editable.
  bool ExecCommand(const QString& command, const QString& value = {});
  bool PasteHTML(const std::string& html);
  std::string SelectedText();
  // At most max characters of the page's text that follow the selection.
  std::string TextAfterSelection(int max);
  bool GetSelection(int& start, int& length);
  bool SetSelection(int start, int length);

  // Runs one of our routines in the isolated world and waits for its result for at most timeoutMs
  // (TimeoutMs when none is given). False at once when the page is replaced or the control destroyed
  // meanwhile: an answer from a page no longer shown is no answer.
  bool Run(const QString& script, QVariant& result, int timeoutMs = -1);

  // Editing commands on the selection (false where the page is not editable or did not answer).
  bool Undo();
  bool DeleteSelection();
  bool PasteFromClipboard();
  // A paste that failed asks whether to try again; true for Yes (the caller retries).
  bool PasteFromClipboardAsk();
  bool Subscript() { return ExecCommand("subscript"); }
  bool Superscript() { return ExecCommand("superscript"); }
  bool Indent(bool in) { return ExecCommand(in ? "indent" : "outdent"); }
  bool InsertBulletList() { return ExecCommand("insertUnorderedList"); }
  bool InsertNumberedList() { return ExecCommand("insertOrderedList"); }
  // Marks the selection with a background (invalid: none of its own) and, when given, a class by which
  // the mark is found again; the selection then covers the marked text. then: a script run right after a
  // successful mark in the same call (a long page answers its next call only after laying itself out).
  bool SetBackColor(const QColor& color, const QString& className = {}, const QString& then = {});
  // The engine's command numbers the window's commands use: 57 centre, 59 left, 60 right, 2184 numbered
  // list, 2185 bullets.
  bool ExecCommandID(int id);
  // kind 0 all, 1 size, 2 style (bold, italic, underline exactly as the font), 3 colour, 4 name.
  bool ApplyFont(const QFont& font, const QColor& color, int kind = 0);
  // The selection's font; a value the engine leaves open (mixed) takes the fallback's.
  void GetSelectionFont(QFont& font, QColor& color, const QFont& fallback, const QColor& fallbackColor);
  // The selection's background; invalid where the page has none of its own.
  QColor GetBackColor();
  // Copies the selection; with nothing selected the whole text, the caret left at the start. A copy
  // that fails leaves the clipboard as it was.
  bool CopySelection();
  bool SelectAll();
  // The selection's markup; alone: for a page of its own (an extract, a cloze's answer), with the
  // formatting the text has where it stands (a word in code stays in code).
  std::string GetSelHTML(bool alone = false);
  // Widens the selection over every element whose whole text it covers (its markup then comes out and
  // goes back as a piece).
  bool WidenSelectionToElements();
  std::string GetHTMLText(bool whole);
  bool SetHTMLText(const std::string& html);
  QString GetTextDirection();
  bool SetTextDirection(const QString& direction);
  int GetScrollTop();
  bool ScrollTo(int top);
  bool PlaceCaretAt(int x, int y);
  // Finds `text` after the selection, selects it and brings it into view.
  bool FindText(const QString& text);
  // The page's plain text; a short whole page marks sub- and superscripts and pictures
  // (collectionFolder makes picture paths relative).
  bool ExtractText(std::string& text, const std::string& collectionFolder = {});
  // Marks every hit of a search text; the marks never reach the stored page.
  bool HighlightSearchText(const QString& text);
  bool ClearSearchHighlight();
  bool HighlightShown = false;
  bool FullHTML = false;
  // A right click gives the window's component menu (the window opens it); false: the engine's own
  // menu shows instead. Set again when the page is filled or editing starts.
  bool OwnMenu = true;
  // The link under the mouse at the last button press in any page (empty: none), for the commands that
  // act on "the link clicked".
  static std::string LastClickedLink;
  // A paste or a delete went into the page since it was given: what came in from outside is cleaned
  // of scripts, form controls and frames when the page is saved.
  bool ContentReplaced = false;
  // The frame shown while the page is not edited: 0 none, 1 a component that is not a whole page,
  // 2 plain text. Editing always shows its own frame (3); without the option of state borders only that.
  std::uint8_t BorderMode = 0;
  void SetBorderMode(int mode);
  int ShownFrame() const { return frameMode_; }
  // The element's reference block was added to the shown page.
  bool ReferenceShown = false;
  // The video player page of a video markup: the one page whose own scripts run (its embedded player
  // needs them); it still reads no local file, never edits and is never saved back.
  void ShowVideoPage(const std::string& page);
  bool IsVideoPage() const { return videoPage_; }
  // The component's stylesheet: the page's own sheets are switched off and this one applies, without
  // ever being written into the page.
  void SetStylesheet(const std::string& css);
  // Once a page has loaded, the first element matching this selector (when there is one) is brought into
  // view unless it is in view already: a cloze's question shows its marker however far down it lies.
  QString RevealOnLoad;

  // How long the program waits for the engine's answers and for a page to load; tests, which may run on a
  // fully loaded machine, wait longer.
  static int TimeoutMs;
  static int LoadTimeoutMs;
  // Pages above this many bytes load from a file rather than inline.
  static constexpr int kInlinePageLimit = 256 * 1024;

 signals:
  // A left click released over the page; at: the point in the page's own coordinates.
  void Clicked(QPoint at);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QPointer<QMenu> engineMenu_;
  // The page shown was reached by following a link (until a page is given again): never edited or stored,
  // also while the window steps back to the page given.
  bool followed_ = false;
  QString hoveredLink_;
  // Where the left button last went down, in the page's coordinates: a press on the page's scroll bars
  // scrolls and is no click into the page, wherever the button comes up.
  QPoint pressedAt_;
  bool OnScrollBar(QPoint at);
  QPoint PagePoint(QObject* watched, const QMouseEvent* mouse) const;
  // What follows every load of the page: our marks settle, editing as asked, the loaded copy kept.
  void AttachDocument(bool ok);
  // Times the page last given was asked again whether its document is complete (about a minute in all).
  int attachTries_ = 0;
  static constexpr int kAttachTries = 130;
  // Times the page last given had our scripts put into its document by hand (see AttachDocument).
  int scriptsPutIn_ = 0;
  // Keys typed into a page that is to be edited but cannot take them yet (still loading, or keys held
  // before are still being typed) wait, so that nothing typed right after a command is lost; true when
  // the key was kept. Keys that command the program (with Ctrl, Alt or Meta, Esc) never wait; a Tab
  // waits and moves on in its turn.
  bool HoldTypedKey(const QKeyEvent* key);
  // A Tab typed into the page being edited: held, or handed to MoveFocusHook; true when taken.
  bool TabKey(const QKeyEvent* key);
  // Types the held keys into the page at its caret, in their order, up to a held Tab; keys typed
  // meanwhile wait behind them.
  void TypeHeldKeys();
  // Hands the held keys, from a Tab on, to the focus as the keyboard would: the Tab moves on and the keys
  // after it go where it moved to. Also what happens to keys held for a page that does not come.
  void PassOnHeldKeys();
  QVariantList heldKeys_;
  bool typingHeld_ = false;
  // Keys are held no longer for a page that did not load in time (until the next page is given).
  bool holdOver_ = false;
  // The batch of held keys being typed: its answer, or its time running out, types the next.
  int typingBatch_ = 0;
  class QTimer* holdTimer_ = nullptr;
  // A load of the page ended (ok: it loaded).
  void BrowserNavigateComplete(bool ok);
  // The engine's process that drew the page ended (killed, crashed, out of memory): no answer and no load
  // comes for the page any more. The page is given again, which ends the waits on the lost one; a video
  // page's waits end at once.
  void PageProcessEnded();
  // The number of a page whose drawing process ended and that is not given again.
  int lostPage_ = 0;
  std::string shownText_, shownFolder_;
  // Runs the event loop until done() or the time is up, the user's input held and the program's
  // private messages delivered after the wait, in their order (a wait never starts another command).
  // wake, when given, receives the loop while it runs, so that a result can end the wait at once.
  // A control destroyed meanwhile ends the wait at once with false; nothing of the control is touched
  // after that.
  bool ProcessMessagesWhileLoading(const std::function<bool()>& done, int timeoutMs,
                                   class QEventLoop** wake = nullptr);
  // The waits running on this control, innermost last. A control asked to go (deleteLater) while it
  // waits goes once its waits have ended: the routine that waits still works on it.
  struct TWait;
  std::vector<TWait*> waits_;
  bool goAfterWaits_ = false;
  // Deletes the control asked to go, or leaves it for the end of a wait that began meanwhile.
  void GoUnlessWaiting();
  // The address of a link under the mouse goes to the program's hint line ("Done" shows as empty).
  void BrowserStatusText(const QString& text);
  // The private message "modified" (sent after a font was linked to the component).
  void WMMarkModified() { MarkModified(); }
  bool Call(const QString& script, QVariant& result);
  void ApplyComponentFont();
  QFont componentFont_;
  QColor componentColor_;
  bool componentFontSet_ = false;
  bool EngineAction(int action);
  // A new page is given: its number goes up, and the documents made for it carry it.
  void BeginPage();
  void DropPageFile();
  QString pageFile_;
  TLocalFilesGuard* filesGuard_ = nullptr;
  void Adopt(QObject* child);
  TWebPage* page_;
  bool loaded_ = false;
  bool editing_ = false;
  bool dirty_ = false;
  bool forced_ = false;
  bool wholeDocument_ = false;
  bool videoPage_ = false;
  QString highlighted_;
  QString stylesheet_;
  int frameMode_ = 0;
  int generation_ = 0;
};

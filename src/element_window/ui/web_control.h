#pragma once
// The HTML component control: a web engine view that shows a stored page, edits it in place and gives
// its content back. Page scripts and plugins never run; our helpers run in an isolated world. Every
// result of the page is awaited for a bounded time: a timeout gives no result, never a partial one.
#include <QVariant>
#include <QWebEngineView>

#include <functional>
#include <string>

class TWebPage;

class TWeb : public QWebEngineView {
  Q_OBJECT
 public:
  explicit TWeb(QWidget* parent);
  ~TWeb() override;

  // Links the user follows; the page itself never navigates.
  std::function<void(const std::string& url)> LinkClicked;
  // A key pressed in the page goes here first; true when it was used (the element window's learning keys).
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> KeyHook;

  // Shows a stored text: HTML when it holds markup, plain text otherwise. baseFolder resolves the
  // page's relative pictures. The page loads asynchronously; an incomplete load is never saved.
  void SetStoredText(const std::string& text, const std::string& baseFolder = {});
  bool Loaded() const { return loaded_; }
  // Waits (bounded) until the page has loaded; false on a timeout.
  bool WaitLoaded(int timeoutMs = 5000);

  // Editing is asked for by the component's state; it takes effect once the page has loaded.
  void SetEditing(bool on);
  bool Editable() const { return editing_; }

  // Whether the shown content differs from what was loaded or last saved (asks the page only after
  // something could have changed it).
  bool Modified();
  void ClearModified();
  // The content in the stored form; false (and nothing) when the page has not loaded or did not answer.
  bool StoredText(std::string& text);

  // Editing commands through the engine's own editing; false where the page is not editable.
  bool ExecCommand(const QString& command, const QString& value = {});
  bool PasteHTML(const std::string& html);
  std::string SelectedText();
  bool GetSelection(int& start, int& length);
  bool Select(int start, int length);

  // Runs one of our routines in the isolated world and waits for its result for at most timeoutMs.
  bool Run(const QString& script, QVariant& result, int timeoutMs = 3000);

  static int TimeoutMs;

 signals:
  void Clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void OnLoadFinished(bool ok);
  void Adopt(QObject* child);
  TWebPage* page_;
  bool loaded_ = false;
  bool editing_ = false;
  bool dirty_ = false;
  bool wholeDocument_ = false;
  QString baseline_;
  int generation_ = 0;
};

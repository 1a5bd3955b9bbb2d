#pragma once
// The translation window: a text component's text and its translation edited side by side (or one
// above the other) in a window laid over the component. One window for the program's run; hiding it
// saves the pair.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QMenu;
class QPlainTextEdit;
class TComponentHost;
class TDatabase;
struct TWindowMetrics;

class TTranslationDlg : public QDialog {
  Q_OBJECT
 public:
  TTranslationDlg(TDatabase& db, QWidget* owner);
  ~TTranslationDlg() override;

  QPlainTextEdit* TextMemo = nullptr;
  QPlainTextEdit* TranslationMemo = nullptr;
  QMenu* PopupMenu = nullptr;
  std::int32_t ComponentLeft = 0, ComponentTop = 0, ComponentWidth = 0, ComponentHeight = 0;
  std::uint8_t TranslatedComponent = 0;
  bool ResizeLock = true;
  bool Arranging = false;

  // Fills the window for component n of the host's element (a Text, Spell, Sound or RTF component in a
  // display state) and shows it; false with a message when it cannot.
  bool ShowFor(TComponentHost& host, int n);
  void Prepare();
  void LoadTranslation();
  void PlaceWindow();
  void ArrangeMemos();
  void ApplyAccessLevel();
  // Writes the pair when either memo was edited: the text member holding the text gets the
  // translation, and the component is linked to it.
  void SaveTranslation();
  // Tab, Page Up and Page Down in either memo move to the other one; true when the key was used.
  bool TextMemoKeyDown(QObject* sender, int key);
  // The window's frame and the screen (tests fix them).
  std::function<TWindowMetrics()> Metrics;
  // The element the window shows (the element window's); the pair of another element is linked in its
  // stored components instead of the shown ones.
  std::function<std::int32_t()> ShownElement;
  // The element window saves its element after a new link.
  std::function<void()> OnSaveElement;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TDatabase& db_;
  TComponentHost* host_ = nullptr;
  std::int32_t element_ = 0;
  std::int32_t member_ = 0;
};

// The one translation window (made on first use with owner as its owner).
TTranslationDlg& TranslationEditor(TDatabase& db, QWidget* owner);
// Hides (and so saves) the translation window when it exists.
void HideTranslationEditor();
// The translation window, when it exists, follows the access level.
void ApplyTranslationEditorAccess();

#pragma once
// The title editor: a small tool window above the element window in which the user edits the title of
// one element. The element window's caption follows the typing; Enter saves, Esc restores.
#include <QWidget>
#include <cstdint>
#include <string>

class QPlainTextEdit;
class QToolButton;
class TElWind;

class TTitleEdit : public QWidget {
  Q_OBJECT
 public:
  TTitleEdit(TElWind& window, std::int32_t element, const std::string& title);
  ~TTitleEdit() override;

  QPlainTextEdit* TitleMemo = nullptr;
  QWidget* ButtonPanel = nullptr;
  QToolButton *Save = nullptr, *CloseButton = nullptr, *RestoreTitle = nullptr;
  const std::int32_t TitleElement;

  void TitleMemoChange();
  // Esc cancels, Enter saves; true when the key was used.
  bool TitleMemoKeyDown(int key);
  void SaveTitle();
  void Cancel();
  void RestoreTitleClick();
  // The memo one text line high; the editor above and left of the element window, on screen.
  void FitToFont();
  void PlaceAboveWindow();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Finish();
  TElWind& window_;
};

#pragma once
// The phonetic character picker (ASCII characters beside their look in the transcription font) and
// the dialog that adds a word and its pronunciation to the collection's phonetic twins.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TDatabase;

class TFontForm : public QDialog {
  Q_OBJECT
 public:
  // transcriptionFont: the collection's transcription font name.
  TFontForm(const std::string& transcriptionFont, QWidget* parent = nullptr);
  // The eighteen characters of both lists.
  static const char* const kCharacters[18];
  QListWidget* ListBox1 = nullptr;  // in the window's font
  QListWidget* ListBox2 = nullptr;  // in the transcription font
  QPushButton *OK = nullptr, *Cancel = nullptr;
  void FormShow();
  void SyncLists(QListWidget* from);
  void TakeCharacter();
  void OKClick();
  void ListBox1DblClick();
  // The chosen character; a blank when none.
  char Chosen = ' ';

 protected:
  void showEvent(QShowEvent* e) override;
};

class TAddTranscription : public QDialog {
  Q_OBJECT
 public:
  TAddTranscription(TDatabase& db, QWidget* parent = nullptr);
  QLineEdit* Word = nullptr;
  QLineEdit* Transcription = nullptr;
  QToolButton* CharMap = nullptr;
  QPushButton *OK = nullptr, *Cancel = nullptr;
  std::string WordText, TranscriptionText;
  void CharMapClick();
  void OKClick();
  void CancelClick();

 private:
  TDatabase& db_;
};

// Runs a modal dialog of these two (exec when not set); tests answer the dialogs through it.
extern std::function<int(QDialog& dialog)> PhoneticDialogRunner;

// The picker, modal: the chosen character, a blank when none was chosen.
char PickPhoneticCharacter(TDatabase& db, QWidget* owner);
// The pronunciation dialog on the first word of selected; word and transcription as the user left
// them after OK (empty after Cancel).
void ShowAddPronunciation(TDatabase& db, QWidget* owner, const std::string& selected, std::string& word,
                          std::string& transcription);

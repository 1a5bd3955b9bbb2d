#pragma once
// The mail window: the mail of one Maildir folder (or mbox file) listed by sender and by subject, the
// selected mail previewed, and one mail or all of them imported as topics. Rows keep the message's key,
// so deleting, archiving or new mail never makes a row name another message.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "exchange/mail_import.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDatabase;

class TImportMailDlg final : public QDialog {
  Q_OBJECT
public:
  TImportMailDlg(TDatabase& db, QWidget* owner = nullptr);
  ~TImportMailDlg() override;

  void LoadMailList();
  void ShowMailItem(QListWidget* list, int row);
  // The focused row's message key ("" when none).
  std::string CurrentKey() const;
  void RemoveCurrentMail();
  void ImportClick();
  void ImportAllClick();
  void DeleteClick();
  void ToArchiveClick();
  // Moves the mail into a Maildir folder the user picks.
  void MoveClick();
  void ViewMailClick();
  void ReplyClick();
  void PickInboxClick();
  void PickMboxClick();
  void PickArchiveClick();
  bool OpenImportFolder();

  QListWidget* Senders = nullptr;
  QListWidget* Subjects = nullptr;
  QLineEdit* ImportFolder = nullptr;
  QLineEdit* ArchiveFolder = nullptr;
  QPlainTextEdit* Preview = nullptr;
  QLabel* From = nullptr;
  QLabel* To_ = nullptr;
  QLabel* Sent = nullptr;
  QLabel* Subject = nullptr;
  QLabel* FromLabel = nullptr;
  QPushButton* ImportAll = nullptr;
  QPushButton* Import = nullptr;
  QPushButton* Delete = nullptr;
  QPushButton* ToArchive = nullptr;
  QPushButton* Move = nullptr;
  QPushButton* PickInbox = nullptr;
  QPushButton* PickMbox = nullptr;
  QPushButton* PickArchive = nullptr;
  QPushButton* ViewMail = nullptr;
  QPushButton* Reply = nullptr;
  QPushButton* SortSenders = nullptr;
  QPushButton* SortSubjects = nullptr;
  QPushButton* CloseBtn = nullptr;

  // Runs after topics were added (element: the last one, or the container of an import of all).
  std::function<void(std::int32_t element)> AfterImport;

  TMailFolders Folders;
  std::unique_ptr<TMailFolder> Folder;

protected:
  void showEvent(QShowEvent* event) override;
  // Coming back to the window with no mail listed reads the folder again.
  void changeEvent(QEvent* event) override;
  // Tab switches between the two lists, wherever the focus is.
  bool focusNextPrevChild(bool next) override;
  // The list with the focus is white, the other silver.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateButtons();
  // Lists the folder; one not made yet is said in the preview, not in a box.
  void LoadMailListQuietly();
  TDatabase& db_;
  QListWidget* active_ = nullptr;  // the list the user works in
  bool loading_ = false;
  bool loaded_ = false;
  // Listing as the window opens or comes back: a mail folder not made yet is said in the preview.
  bool quietLoad_ = false;
  // The last listing failed with a message.
  bool loadReported_ = false;
  std::string missingFolder_;
};

// The command: the window over the configured folders, modal. afterImport as above.
void ImportMail(QWidget* owner, const std::function<void(std::int32_t)>& afterImport);

// Lends the main menu its mail and folder imports ("MIImportMail", "MIFolders"); afterImport shows what
// was added.
void RegisterMailAndFolderCommands(QWidget* owner, const std::function<void(std::int32_t)>& afterImport);
void UnregisterMailAndFolderCommands();

/*
 * Fills two lists, senders and subjects, from the mail source held in Folder and turns chosen
 * messages into topics. Each row carries its message's key; the handlers for a single mail take it
 * from CurrentKey, pass it to Folder and, when the mail has been dealt with, drop both rows
 * through RemoveCurrentMail. LoadMailList reopens Folder and refills the lists, so it has to run
 * after Folders.Import changes. ShowMailItem keeps both lists on the same message and notes in
 * active_ which one the user works in. The functions at the end run the window modally and lend it
 * to the main menu.
 */
#include "exchange/ui/mail_import_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "exchange/folder_import.h"
#include "foundation/file_utils.h"
#include "foundation/mail.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "shell/shell_commands.h"
#include "foundation/ui/document_viewer.h"
#include "foundation/ui/ui_helpers.h"
#include "navigation/ui/contents_window.h"

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The key stays attached to its row when the lists are sorted or rows are removed, which a row
// number would not survive.
constexpr int kKeyRole = Qt::UserRole;

// Searches from the top and gives null when no row has the key. Callers either test the result or
// delete it, which is harmless on null.
QListWidgetItem* RowOfKey(QListWidget* list, const QString& key) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(kKeyRole).toString() == key) return list->item(i);
  return nullptr;
}

// New topics come in through the open contents window, so that its tree shows them with their node.
TAddMailTopic ContentsAddChild(TDatabase& db) {
  // The contents window is looked up at each call, so one opened or closed in the meantime is
  // respected; without one the topic goes straight into the database. db is captured by reference
  // and must outlive the returned function.
  return [&db](std::int32_t category, std::int32_t parent) {
    if (TContentsWindow* contents = ContentsWindow()) return contents->AddChild(category, parent, ElementType::Topic);
    return AddMailTopic(db, category, parent);
  };
}

// Where a chooser starts: the folder itself or the nearest one above it that is there, so that nothing
// asks to make a folder before the user has chosen one.
std::string ExistingStart(const std::string& path) {
  std::string folder = RemoveTrailingBackslash(path);
  // With "/home/u/Mail/Inbox" where only "/home/u" exists, the loop climbs two levels and stops
  // there.
  while (!folder.empty() && !IsExistingDirectory(folder)) {
    const std::string parent = ExtractParentDirectory(folder);
    // A path without a parent, or one that is its own parent such as the root, would otherwise
    // keep the loop running for good.
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  if (!folder.empty() && IsExistingDirectory(folder)) return folder;
  // Reached for an empty path, or when no folder on the way up exists.
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

}  // namespace

// Builds the widgets, connects them and loads the configured paths, but does not open the mail
// folder: that waits for the first showEvent. Until then Folder is null, and the handlers that
// need it return early. db is kept by reference and must outlive the dialog.
TImportMailDlg::TImportMailDlg(TDatabase& db, QWidget* owner) : QDialog(owner), db_(db) {
  setObjectName("ImportMailDlg");
  setWindowTitle("Import mail");
  TakeMainWindowFont(this);
  resize(860, 560);
  Senders = new QListWidget(this);
  Senders->setObjectName("Senders");
  Subjects = new QListWidget(this);
  Subjects->setObjectName("Subjects");
  ImportFolder = new QLineEdit(this);
  ImportFolder->setObjectName("ImportFolder");
  ImportFolder->setReadOnly(true);
  ArchiveFolder = new QLineEdit(this);
  ArchiveFolder->setObjectName("ArchiveFolder");
  ArchiveFolder->setReadOnly(true);
  Preview = new QPlainTextEdit(this);
  Preview->setObjectName("Preview");
  Preview->setReadOnly(true);
  From = new QLabel("From:", this);
  To_ = new QLabel("To:", this);
  Sent = new QLabel("Sent:", this);
  Subject = new QLabel("Subject:", this);
  FromLabel = new QLabel("From: (0)", this);
  const auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    return b;
  };
  ImportAll = button("Import &all", "ImportAll");
  ImportAll->setDefault(true);
  Import = button("&Import", "Import");
  Delete = button("&Delete", "Delete");
  ToArchive = button("A&rchive", "ToArchive");
  Move = button("&Move...", "Move");
  PickInbox = button("Mail &folder...", "PickInbox");
  PickMbox = button("m&box file...", "PickMbox");
  PickArchive = button("Archive f&older...", "PickArchive");
  ViewMail = button("&View", "ViewMail");
  Reply = button("R&eply", "Reply");
  SortSenders = button("Sort", "SortSenders");
  SortSubjects = button("Sort", "SortSubjects");
  CloseBtn = button("Close", "CloseBtn");

  auto* folders = new QGridLayout;
  folders->addWidget(new QLabel("Import from:", this), 0, 0);
  folders->addWidget(ImportFolder, 0, 1);
  folders->addWidget(PickInbox, 0, 2);
  folders->addWidget(PickMbox, 0, 3);
  folders->addWidget(new QLabel("Archive to:", this), 1, 0);
  folders->addWidget(ArchiveFolder, 1, 1);
  folders->addWidget(PickArchive, 1, 2);
  auto* lists = new QGridLayout;
  lists->addWidget(FromLabel, 0, 0);
  lists->addWidget(SortSenders, 0, 1);
  lists->addWidget(new QLabel("Subject:", this), 0, 2);
  lists->addWidget(SortSubjects, 0, 3);
  lists->addWidget(Senders, 1, 0, 1, 2);
  lists->addWidget(Subjects, 1, 2, 1, 2);
  lists->setColumnStretch(0, 2);
  lists->setColumnStretch(2, 3);
  auto* header = new QVBoxLayout;
  for (QLabel* l : {From, To_, Sent, Subject}) {
    // Header text comes from the mail itself. Plain format shows any markup in it literally, where
    // QLabel's automatic detection could render it as rich text.
    l->setTextFormat(Qt::PlainText);
    header->addWidget(l);
  }
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ImportAll, Import, Delete, ToArchive, Move, ViewMail, Reply}) buttons->addWidget(b);
  // View is a double click on either list; Move and Reply have no way in of their own.
  for (QPushButton* b : {Move, ViewMail, Reply}) b->hide();
  buttons->addStretch();
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(folders);
  layout->addLayout(lists, 3);
  layout->addLayout(header);
  layout->addWidget(Preview, 2);
  layout->addLayout(buttons);

  // Both lists start silver, since neither has the focus yet; eventFilter changes the colour from
  // then on.
  for (QListWidget* list : {Senders, Subjects}) {
    list->installEventFilter(this);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, QColor(192, 192, 192));
    list->setPalette(p);
  }
  // Clearing and filling the lists can move the current row. The loading_ test keeps LoadMailList
  // from reading and previewing messages halfway through.
  connect(Senders, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!loading_) ShowMailItem(Senders, row);
  });
  connect(Subjects, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!loading_) ShowMailItem(Subjects, row);
  });
  // Set before any handler can run, because CurrentKey uses active_ without a null test.
  active_ = Senders;
  // Clicking the row that is already current sends no currentRowChanged, so the click itself must
  // make this list the active one and refresh the preview.
  connect(Senders, &QListWidget::itemClicked, this, [this] { ShowMailItem(Senders, Senders->currentRow()); });
  connect(Subjects, &QListWidget::itemClicked, this, [this] { ShowMailItem(Subjects, Subjects->currentRow()); });
  connect(Senders, &QListWidget::itemDoubleClicked, this, [this] { ViewMailClick(); });
  connect(Subjects, &QListWidget::itemDoubleClicked, this, [this] { ViewMailClick(); });
  connect(SortSenders, &QPushButton::clicked, this, [this] { Senders->sortItems(); });
  connect(SortSubjects, &QPushButton::clicked, this, [this] { Subjects->sortItems(); });
  connect(ImportAll, &QPushButton::clicked, this, [this] { ImportAllClick(); });
  connect(Import, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(ToArchive, &QPushButton::clicked, this, [this] { ToArchiveClick(); });
  connect(Move, &QPushButton::clicked, this, [this] { MoveClick(); });
  connect(ViewMail, &QPushButton::clicked, this, [this] { ViewMailClick(); });
  connect(Reply, &QPushButton::clicked, this, [this] { ReplyClick(); });
  connect(PickInbox, &QPushButton::clicked, this, [this] { PickInboxClick(); });
  connect(PickMbox, &QPushButton::clicked, this, [this] { PickMboxClick(); });
  connect(PickArchive, &QPushButton::clicked, this, [this] { PickArchiveClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

  Folders = LoadMailFolders(db_);
  ImportFolder->setText(Q(Folders.Import));
  ArchiveFolder->setText(Q(Folders.Archive));
}

TImportMailDlg::~TImportMailDlg() = default;

// Replaces Folder even on failure, so a failed open leaves it null and the earlier folder is
// closed. The failure goes one of two ways: during a quiet load a path that does not exist is only
// noted in missingFolder_, while anything else brings a message box and sets loadReported_.
bool TImportMailDlg::OpenImportFolder() {
  std::string error;
  Folder = TMailFolder::Open(Folders.Import, error);
  std::error_code ec;
  if (!Folder && quietLoad_ && !fs::exists(Folders.Import, ec)) {
    missingFolder_ = error + "\nChoose a Maildir folder or an mbox file to import from.";
  } else if (!Folder) {
    loadReported_ = true;
    ShowError(error);
  }
  return Folder != nullptr;
}

// Runs LoadMailList with quietLoad_ set, which OpenImportFolder reads. The early return keeps this
// flag from being changed under a listing that is still running.
void TImportMailDlg::LoadMailListQuietly() {
  if (loading_) return;
  quietLoad_ = true;
  missingFolder_.clear();
  LoadMailList();
  quietLoad_ = false;
  // The text can go in only now: LoadMailList ends with ShowMailItem, which clears the preview
  // when there is no mail to show.
  if (!Folder && !missingFolder_.empty()) Preview->setPlainText(Q(missingFolder_));
}

void TImportMailDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show reads the folder; showing the window again leaves the lists as they are.
  if (!loaded_) {
    loaded_ = true;
    LoadMailListQuietly();
  }
}

void TImportMailDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // ActivationChange comes both when the window gains and when it loses activation, and
  // isActiveWindow lets only the gain through. Before the first load there is nothing to refresh.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !loaded_) return;
  update();
  // Mail fetched while the window was in the background comes into an empty list when the user is back.
  // A folder whose failure was reported is left until another is chosen: the closing message box gives
  // the window its activation back, and reading again would only bring the same box.
  if (Senders->count() == 0 && !loadReported_) LoadMailListQuietly();
}

bool TImportMailDlg::focusNextPrevChild(bool next) {
  // Shift+Tab keeps Qt's usual order, so the fields and buttons can still be reached with it. Tab
  // goes to Senders from anywhere but Senders itself.
  if (!next) return QDialog::focusNextPrevChild(next);
  (focusWidget() == Senders ? Subjects : Senders)->setFocus(Qt::TabFocusReason);
  return true;
}

bool TImportMailDlg::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Senders || watched == Subjects) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    auto* list = static_cast<QListWidget*>(watched);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, event->type() == QEvent::FocusIn ? QColor(Qt::white) : QColor(192, 192, 192));
    list->setPalette(p);
  }
  // The event is not consumed here, so the list still does its own focus handling.
  return QDialog::eventFilter(watched, event);
}

// Reopens the folder and fills both lists in step, one row each per message. loading_ blocks a
// second listing and silences the row handlers meanwhile; loadReported_ starts afresh, so it
// speaks for this listing alone. An exception is reported and the rows added before it stay.
void TImportMailDlg::LoadMailList() {
  if (loading_) return;
  loading_ = true;
  loadReported_ = false;
  Senders->clear();
  Subjects->clear();
  try {
    if (OpenImportFolder()) {
      const std::vector<TMailSummary> list = Folder->List();
      int count = 0;
      for (const TMailSummary& s : list) {
        // Escape ends a long listing with the mail listed so far.
        if (EscapePressed()) break;
        const QString key = Q(s.Key);
        auto* sender = new QListWidgetItem(Q(s.SenderName.empty() ? s.SenderAddress : s.SenderName));
        sender->setData(kKeyRole, key);
        Senders->addItem(sender);
        auto* subject = new QListWidgetItem(Q(ListedSubject(s.Subject)));
        subject->setData(kKeyRole, key);
        Subjects->addItem(subject);
        // The loop does not return to the event loop, so the lists are repainted directly. With
        // 100 messages the label is set at 40 and 80, and ShowMailItem sets the final 100.
        if (++count % 40 == 0) {
          FromLabel->setText("From: (" + QString::number(count) + ")");
          Senders->repaint();
          Subjects->repaint();
        }
      }
    }
  } catch (const std::exception& e) {
    loadReported_ = true;
    ShowErrorWithException("Error loading mail from the mail folder", &e);
  }
  loading_ = false;
  // On an empty list row 0 becomes -1, and ShowMailItem then resets the header and the preview.
  ShowMailItem(Senders, 0);
  UpdateButtons();
}

void TImportMailDlg::UpdateButtons() {
  const bool any = Senders->count() > 0;
  // Folder is null after a failed open, so it is tested before being asked. Delete, Archive and
  // Move change the folder and need it writable; importing and viewing do not.
  const bool writable = Folder && !Folder->ReadOnly();
  Import->setEnabled(any);
  ViewMail->setEnabled(any);
  Reply->setEnabled(any);
  Delete->setEnabled(any && writable);
  ToArchive->setEnabled(any && writable);
  Move->setEnabled(any && writable);
}

// Falls back to the sender list when the active list has no current row. An empty result means
// nothing is selected, and the handlers test for it before acting.
std::string TImportMailDlg::CurrentKey() const {
  const QListWidgetItem* item = active_->currentItem();
  if (!item) item = Senders->currentItem();
  return item ? item->data(kKeyRole).toString().toStdString() : std::string();
}

// Makes the list active, selects the row, brings the other list to the same message and fills the
// header and preview. It is called by the row handlers, after a removal, after a listing and for
// each mail during an import of all.
void TImportMailDlg::ShowMailItem(QListWidget* list, int row) {
  active_ = list;
  list->setFocus();
  // After the last of five rows is removed, row 4 is asked for while four remain, so row 3 is
  // taken. An empty list gives -1, which selects nothing.
  if (row >= list->count()) row = list->count() - 1;
  if (row >= 0 && row != list->currentRow()) {
    // Without the blocker setCurrentRow would call this method again through currentRowChanged and
    // read the message twice.
    const QSignalBlocker block(list);
    list->setCurrentRow(row);
  }
  FromLabel->setText("From: (" + QString::number(Senders->count()) + ")");
  const QListWidgetItem* item = list->currentItem();
  if (item) {
    // The other list follows to the same message.
    QListWidget* other = list == Senders ? Subjects : Senders;
    if (QListWidgetItem* twin = RowOfKey(other, item->data(kKeyRole).toString())) {
      // An unblocked signal here would run ShowMailItem for the other list, which would take over
      // active_ and the focus.
      const QSignalBlocker block(other);
      other->setCurrentItem(twin);
    }
  }
  TStoredMail m;
  if (!item || !Folder) {
    From->setText("From:");
    To_->setText("To:");
    Sent->setText("Sent:");
    Subject->setText("Subject:");
    Preview->clear();
    return;
  }
  if (!Folder->Read(item->data(kKeyRole).toString().toStdString(), m)) {
    From->setText("From: Unknown");
    To_->setText("To: Unknown");
    Sent->clear();
    Subject->setText("Error!");
    // The row stays when its message cannot be read; the preview gives the folder's reason if it
    // has one.
    Preview->setPlainText(Folder->Refusal().empty() ? QString("Error!") : Q(Folder->Refusal()));
    return;
  }
  From->setText(Q("From: " + m.Summary.SenderName));
  To_->setText(Q("To: " + m.Summary.To));
  Sent->setText(Q("Sent: " + MailDateText(m.Summary.Date, false)));
  std::string subject = m.Summary.Subject;
  // Only the copy for the label is shortened; the message keeps its full subject.
  ShortenAnsiString(subject, 60);
  Subject->setText(Q("Subject: " + subject));
  Preview->setPlainText(Q(MailPlainText(m)));
}

// Takes the message out of both lists only; anything done to the mail itself is the caller's part
// and comes first.
void TImportMailDlg::RemoveCurrentMail() {
  const std::string key = CurrentKey();
  if (key.empty()) return;
  // Deleting a current row makes Qt select another, and the row handler may then change active_.
  // List and row are therefore kept beforehand. Removing row 2 of five shows the mail that was row
  // 3 and has moved up into its place.
  QListWidget* list = active_;
  const int row = list->currentRow();
  for (QListWidget* l : {Senders, Subjects}) delete RowOfKey(l, Q(key));
  ShowMailItem(list, row);
  UpdateButtons();
}

void TImportMailDlg::ImportClick() {
  const std::string key = CurrentKey();
  if (key.empty() || !Folder) return;
  try {
    std::int32_t interval = 1;
    // The interval, 1 to 400, is asked before the message is read, so cancelling leaves everything
    // as it was.
    if (!GetInterval(interval, 1, 400)) return;
    TStoredMail m;
    if (!Folder->Read(key, m)) {
      // A mail still there is one that is no mail message; only a mail gone elsewhere changes the list.
      std::string bytes;
      if (Folder->RawMessage(key, bytes)) {
        ShowError("Cannot read the mail: it is not a mail message");
        return;
      }
      // A folder that gives a reason keeps its list as well. Only when there are neither bytes nor
      // a reason is the mail taken as gone and the list read again.
      if (!Folder->Refusal().empty()) {
        ShowError("Cannot read the mail: " + Folder->Refusal());
        return;
      }
      ShowError("Cannot read the mail: it is no longer in the folder");
      LoadMailList();
      return;
    }
    const std::int32_t n = ImportMailMessage(db_, MailImportParent(db_), m, {interval, ContentsAddChild(db_)});
    if (n > 0 && AfterImport) AfterImport(n);
    raise();
    // Only the rows go: nothing here asks Folder to move or delete the message.
    RemoveCurrentMail();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing mail", &e);
  }
}

void TImportMailDlg::ImportAllClick() {
  if (!Folder) return;
  try {
    // The folder is read again so that mail that came or went since the listing is noticed before
    // anything is imported.
    const std::vector<TMailSummary> now = Folder->List();
    // The mail comes in in the order the user sees it (a list may have been sorted), the list in hand
    // being the one he worked in last.
    QListWidget* list = active_ ? active_ : Senders;
    std::vector<TMailSummary> listed;
    for (int row = 0; row < list->count(); ++row) {
      const std::string key = list->item(row)->data(kKeyRole).toString().toStdString();
      const auto at = std::find_if(now.begin(), now.end(), [&](const TMailSummary& s) { return s.Key == key; });
      if (at == now.end()) break;
      listed.push_back(*at);
    }
    // All these counts are needed. If four rows are listed and the last one's mail is gone, now
    // and listed both hold 3, and only the sender count of 4 shows the change. If one mail went
    // and another came, now still holds 4 but listed is shorter.
    if (now.size() != listed.size() || int(now.size()) != Senders->count() || Senders->count() != Subjects->count()) {
      ShowInformation("Inbox mail count is different from the loaded mail count");
      LoadMailList();
      return;
    }
    if (AskYesNoCancel("Are you sure you want to import all mail?") != mrYes) return;
    // Checked with the full number of mails before the first topic is added.
    if (ChildrenLimitExceeded(static_cast<long long>(listed.size()))) return;
    TImportAllResult result;
    std::int32_t container = 0;
    {
      // The inner block closes the progress box before AfterImport runs and the mail is archived.
      TProgressBox box;
      box.StartReport("Importing mail", std::int64_t(listed.size()));
      // Follows the import in the list the user worked in. A message without a row is passed over,
      // and repaint draws at once rather than waiting for the event loop.
      const auto showing = [this, list](const TMailSummary& s) {
        if (QListWidgetItem* row = RowOfKey(list, Q(s.Key))) ShowMailItem(list, list->row(row));
        repaint();
      };
      result = ImportAllMail(db_, MailImportParent(db_), *Folder, listed, &box, &container, ContentsAddChild(db_),
                             showing);
      db_.SaveOutstandingQueues();
      box.Finish();
    }
    ChildrenLimitOverride = false;
    if (container > 0 && AfterImport) AfterImport(container);
    // Archiving comes after the import and is given the number actually imported, not the number
    // listed. The lists are then read again, since they may no longer match the folder.
    ArchiveAllMail(*Folder, Folders.Archive, result.Imported.size(), result.Unread);
    LoadMailList();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing mail", &e);
  }
}

void TImportMailDlg::DeleteClick() {
  const std::string key = CurrentKey();
  if (key.empty() || !Folder) return;
  // Deleting moves the mail into ".Trash" under the mail root, without asking first. The rows go
  // only when that worked.
  if (!Folder->Delete(key, JoinPath(Folders.Root, ".Trash"))) {
    ShowError("Cannot move the mail into the trash folder:\r\n" + JoinPath(Folders.Root, ".Trash"));
    return;
  }
  RemoveCurrentMail();
}

void TImportMailDlg::ToArchiveClick() {
  const std::string key = CurrentKey();
  if (key.empty() || !Folder) return;
  // One key is passed, so 1 means that this mail was archived; with any other result its rows
  // stay.
  if (ArchiveMail(*Folder, Folders.Archive, {key}) == 1) RemoveCurrentMail();
}

void TImportMailDlg::MoveClick() {
  const std::string key = CurrentKey();
  // UpdateButtons disables Move for a read-only folder too, but this public method can also be
  // called directly.
  if (key.empty() || !Folder || Folder->ReadOnly()) return;
  std::string folder = ExistingStart(Folders.Root);
  if (!ChooseFolder(folder)) return;
  if (!TMailFolder::IsMaildir(folder)) {
    ShowError("Not a Maildir folder (one with \"cur\", \"new\" and \"tmp\"): " + folder);
    return;
  }
  if (!Folder->MoveTo(key, folder)) {
    ShowError("Cannot move the mail into:\r\n" + folder);
    return;
  }
  RemoveCurrentMail();
}

void TImportMailDlg::ViewMailClick() {
  const std::string key = CurrentKey();
  std::string bytes;
  if (key.empty() || !Folder) return;
  // The raw bytes serve both ways of showing the mail, so the folder is read only once.
  if (!Folder->RawMessage(key, bytes)) {
    if (!Folder->Refusal().empty()) ShowError("Cannot show the mail: " + Folder->Refusal());
    return;
  }
  try {
    // The desktop's mail program shows the message as a file of its own; where the desktop has none (or it
    // fails), the program's own viewer shows the mail as a page.
    const std::string file = JoinPath(db_.TempFolder(), PlainAttachmentName(key) + ".eml");
    WriteFileData(file, bytes);
    // A file that fails the test is not handed to the desktop. Both that case and a desktop that
    // cannot open it go on to the page below.
    if (SafeToOpen(file) && SystemUi().OpenDocument(file)) return;
    TStoredMail m;
    if (!ParseMailMessage(bytes, m)) {
      const std::string refusal = MailHeadRefusal(bytes);
      ShowError("Cannot read the mail: " + (refusal.empty() ? std::string("it is not a mail message") : refusal));
      return;
    }
    const std::string page = JoinPath(db_.TempFolder(), PlainAttachmentName(key) + ".htm");
    WriteFileData(page, MailPageHTML(m));
    if (!ShowDocumentInProgram(page)) ShowError("Cannot show the mail: " + page);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show the mail", &e);
  }
}

void TImportMailDlg::ReplyClick() {
  const std::string key = CurrentKey();
  TStoredMail m;
  if (key.empty() || !Folder || !Folder->Read(key, m)) return;
  // A reply address given by the mail takes precedence over its sender.
  const std::string address = m.ReplyToAddress.empty() ? m.Summary.SenderAddress : m.ReplyToAddress;
  std::string subject = m.Summary.Subject;
  // rfind with position 0 matches only at the very start: "Exam" becomes "Re: Exam", while "Re:
  // Exam" and "RE: Exam" stay as they are.
  if (subject.rfind("RE:", 0) != 0 && subject.rfind("Re:", 0) != 0) subject = "Re: " + subject;
  SendMail(m.Summary.SenderName, address, subject, false, "");
}

void TImportMailDlg::PickInboxClick() {
  std::string folder = ExistingStart(Folders.Import.empty() ? Folders.Root : Folders.Import);
  if (!ChooseFolder(folder)) return;
  if (!TMailFolder::IsMaildir(folder)) {
    ShowError("Not a Maildir folder (one with \"cur\", \"new\" and \"tmp\"): " + folder);
    return;
  }
  // The chosen Maildir sets the mail root; the archive follows it unless the user chose one of his own.
  const std::string root = MailRootOf(folder);
  // The comparison needs the old Folders.Root, so it must come before the root is replaced. An
  // archive still at the old root's default moves to the new root's default; another one that is a
  // Maildir is kept.
  if (Folders.Archive.empty() || Folders.Archive == DefaultMailArchive(Folders.Root) ||
      !TMailFolder::IsMaildir(Folders.Archive))
    Folders.Archive = DefaultMailArchive(root);
  Folders.Root = root;
  Folders.Import = folder;
  SaveMailFolders(db_, Folders);
  ImportFolder->setText(Q(folder));
  ArchiveFolder->setText(Q(Folders.Archive));
  LoadMailList();
}

void TImportMailDlg::PickMboxClick() {
  const std::string file = ChooseFileToOpen(ExistingStart(Folders.Root), "", 255, "Choose an mbox file");
  if (file.empty()) return;
  std::string error;
  // A trial open whose result is dropped at once: a file that cannot be opened leaves the
  // configured folders untouched. LoadMailList opens it again for use. The mail root and the
  // archive stay as they were.
  if (!TMailFolder::Open(file, error)) {
    ShowError(error);
    return;
  }
  Folders.Import = file;
  SaveMailFolders(db_, Folders);
  ImportFolder->setText(Q(file));
  LoadMailList();
}

void TImportMailDlg::PickArchiveClick() {
  std::string folder = ExistingStart(Folders.Archive.empty() ? Folders.Root : Folders.Archive);
  if (!ChooseFolder(folder)) return;
  // A new, empty folder becomes a Maildir; any other folder must already be one.
  std::error_code ec;
  // The emptiness test comes first, so no Maildir is created among other files. If the folder
  // cannot be examined, is_empty gives false and the choice is refused. The lists need no reload,
  // as they show the import folder only.
  if (!TMailFolder::IsMaildir(folder) && !(fs::is_empty(folder, ec) && TMailFolder::CreateMaildir(folder))) {
    ShowError("Not a Maildir folder (one with \"cur\", \"new\" and \"tmp\"): " + folder);
    return;
  }
  Folders.Archive = folder;
  SaveMailFolders(db_, Folders);
  ArchiveFolder->setText(Q(folder));
}

// Returns once the window is closed. Exceptions are reported here rather than passed to the
// caller, and the element window, if there is one, gets the focus back in either case.
void ImportMail(QWidget* owner, const std::function<void(std::int32_t)>& afterImport) {
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  try {
    TImportMailDlg dialog(TheCollection(), owner);
    dialog.AfterImport = afterImport;
    dialog.exec();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing mail", &e);
  }
  if (ElWind) ElWind->SetDefaultFocus();
}

// The handlers keep their own copies of afterImport but only a bare pointer to owner, so they must
// be unregistered before owner is destroyed.
void RegisterMailAndFolderCommands(QWidget* owner, const std::function<void(std::int32_t)>& afterImport) {
  RegisterShellCommand("MIImportMail", [owner, afterImport] { ImportMail(owner, afterImport); });
  RegisterShellCommand("MIFolders", [afterImport] {
    if (!CollectionIsOpen()) {
      ShowInformation("No collection is open");
      return;
    }
    // The element window keeps the last file's element, reloaded; it does not go back to the folder's.
    if (ImportFolder() > 0 && afterImport) afterImport(0);
  });
}

void UnregisterMailAndFolderCommands() {
  RegisterShellCommand("MIImportMail", nullptr);
  RegisterShellCommand("MIFolders", nullptr);
}

#pragma once
// Mail of a Maildir folder or an mbox file becomes topics: a coloured header (From, To, Sent, Subject),
// the attachments as registry members in further components, and the body cleaned of scripts and of
// anything that would load from the network. The folders are kept in the collection's "Mail" keys,
// relative to the mail root.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/mail_store.h"

class TDatabase;
class TProgressBox;

struct TMailFolders {
  std::string Root;     // absolute
  std::string Import;   // absolute paths of the two folders
  std::string Archive;
};
// "Mail root" (default ~/Maildir), "Default folder" (the root itself), "Archive folder" (".Archive").
TMailFolders LoadMailFolders(TDatabase& db);
void SaveMailFolders(TDatabase& db, const TMailFolders& folders);
// A folder as the keys store it: relative to the root when inside it, else absolute.
std::string MailFolderKey(const std::string& root, const std::string& folder);
std::string MailFolderPath(const std::string& root, const std::string& key);
// The mail root of a chosen Maildir: the Maildir that holds it when it is one of its "." subfolders,
// else the Maildir itself.
std::string MailRootOf(const std::string& maildir);
// The archive of a mail root when the user has chosen none: its subfolder ".Archive".
std::string DefaultMailArchive(const std::string& root);
// True when the archive can take mail: it is a Maildir, or it was a missing "." subfolder of a Maildir
// and has just been made one.
bool PrepareMailArchive(const std::string& archive);

// The subject as the list shows it: a leading "FW:" or "RE:" (exact case) and the character after it go.
std::string ListedSubject(const std::string& subject);
// "mmm dd, yyyy" and "mmm dd, yyyy, hh:nn:ss" of a mail date in local time.
std::string MailDateText(std::int64_t date, bool withTime);
// The header block, every field escaped; attachments is the attachment line's HTML (may be empty).
std::string MailHeaderHTML(const TStoredMail& message, const std::string& attachments);
// The body: every text of the mail in order, a rule between two; a text's HTML form cleaned
// (CleanMailHTML), else its plain form escaped with "<br>" breaks.
std::string MailBodyHTML(const TStoredMail& message);
// Every text of the mail as plain text (the preview).
std::string MailPlainText(const TStoredMail& message);
// True when a text of the mail shows the part of that content id.
bool MailShowsContent(const TStoredMail& message, const std::string& contentId);
// The mail as one page to read (header, attachments named, body): what the program's own viewer shows.
std::string MailPageHTML(const TStoredMail& message);
// Drops scripts, frames, objects, event handlers, script links and every reference that would load
// from the network (pictures, styles, frames), keeping the text and its layout.
std::string CleanMailHTML(const std::string& html);
// A plain file name for an attachment: no folder part, no control characters, never "." or "..".
std::string PlainAttachmentName(const std::string& name);

// Adds a topic of category (0 none) as the last child of parent and makes it pending; 0 when none was
// added. The mail window adds through the open contents window, so that its tree shows the topic.
using TAddMailTopic = std::function<std::int32_t(std::int32_t category, std::int32_t parent)>;
// addChild's topic when given, else one added to the collection directly.
std::int32_t AddMailTopic(TDatabase& db, std::int32_t category, std::int32_t parent, const TAddMailTopic& addChild = {});
// The interval asked for a single import; 0 leaves the topic pending. Without AddChild the topic is
// added to the collection directly.
struct TMailImportOptions {
  std::int32_t Interval = 0;
  TAddMailTopic AddChild = nullptr;
};
// A topic built from the message as the last child of parent; its number, 0 on failure.
std::int32_t ImportMailMessage(TDatabase& db, std::int32_t parent, const TStoredMail& message,
                               const TMailImportOptions& options = {});

// Imports every listed message, in the list's order, under a new dismissed topic of the current category
// titled after the folder (under parent). Stops when the box is cancelled. The node and every topic are
// added by addChild when given; showing is told of each message before it is imported.
struct TImportAllResult {
  std::vector<std::string> Imported;  // the keys of the messages imported, in order
  std::vector<std::string> Unread;    // the subjects of the listed messages that could not be read
};
TImportAllResult ImportAllMail(TDatabase& db, std::int32_t parent, TMailFolder& folder,
                               const std::vector<TMailSummary>& list, TProgressBox* box,
                               std::int32_t* container = nullptr, const TAddMailTopic& addChild = {},
                               const std::function<void(const TMailSummary&)>& showing = {});
// After Import all of imported messages: when the folder holds more, a warning (naming the unread
// subjects) and nothing moved; otherwise every message of the folder goes into the archive under a
// progress box. The number moved.
int ArchiveAllMail(TMailFolder& folder, const std::string& archive, std::size_t imported,
                   const std::vector<std::string>& unread = {});
// Moves exactly the given messages into the archive; the number moved. A missing archive is reported.
int ArchiveMail(TMailFolder& folder, const std::string& archive, const std::vector<std::string>& keys);

// The parent of imported mail: the root element of the current category.
std::int32_t MailImportParent(TDatabase& db);

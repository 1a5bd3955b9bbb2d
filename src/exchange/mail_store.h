#pragma once
// The user's mail as the mail import sees it: a Maildir folder (listed, read, moved into another Maildir
// folder by rename, deleted into the root's Trash) or an mbox file (listed and read only). Each message
// has a key that stays the same while it lies in its folder: the Maildir file's unique name, or the
// mbox message's position in the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail_reading.h"

class TMailFolder {
 public:
  virtual ~TMailFolder() = default;
  // A Maildir (a folder with "cur", "new" and "tmp") or an mbox file; null with the reason otherwise.
  static std::unique_ptr<TMailFolder> Open(const std::string& path, std::string& error);
  // Makes folder a Maildir (creating its three subfolders); false when that fails.
  static bool CreateMaildir(const std::string& folder);
  static bool IsMaildir(const std::string& folder);

  virtual bool ReadOnly() const = 0;
  const std::string& Path() const { return path_; }
  // The messages, oldest first (ties by key).
  virtual std::vector<TMailSummary> List() = 0;
  virtual bool Read(const std::string& key, TStoredMail& message) = 0;
  // The message's raw bytes (for saving as ".eml"); false when it is gone.
  virtual bool RawMessage(const std::string& key, std::string& bytes) = 0;
  // Why the last Read or RawMessage did not read a message that is there (it is too large to read);
  // empty when it is gone or was read.
  const std::string& Refusal() const { return refusal_; }
  // Maildir only: into the target Maildir by rename (the unique name kept, marked seen); Delete moves
  // it into the trash Maildir, which is made when missing.
  virtual bool MoveTo(const std::string& key, const std::string& targetMaildir) { return false; }
  virtual bool Delete(const std::string& key, const std::string& trashMaildir) { return false; }

 protected:
  // False, with the refusal, for a message whose head is too long to take apart.
  bool HeadReadable(const std::string& bytes) {
    refusal_ = MailHeadRefusal(bytes);
    return refusal_.empty();
  }
  std::string path_;
  std::string refusal_;
};

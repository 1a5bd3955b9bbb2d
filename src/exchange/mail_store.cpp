#include "exchange/mail_store.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/file_streams.h"
#include "exchange/import_files.h"
#include "foundation/numbers.h"
#include "foundation/text_files.h"

namespace fs = std::filesystem;

namespace {

// Reads the head of a message file (up to its first blank line, at most kMostMailHeadBytes).
std::string ReadHead(const std::string& path) {
  TInputFile in(path, std::ios::binary);
  std::string head;
  char buffer[8192];
  while (in && head.size() < kMostMailHeadBytes) {
    in.read(buffer, sizeof buffer);
    head.append(buffer, std::size_t(in.gcount()));
    const std::size_t from = head.size() > sizeof buffer + 3 ? head.size() - sizeof buffer - 3 : 0;
    if (head.find("\n\n", from) != std::string::npos || head.find("\n\r\n", from) != std::string::npos) break;
  }
  return head;
}

// A message larger than an import holds as text is not read: one endless message must not take all memory.
std::string MessageTooLarge() {
  return "The mail message is larger than " + SizeToText(double(ImportedTextLimit)) + ", the most that is read as text";
}

bool ReadAll(const std::string& path, std::string& bytes, std::string& refusal) {
  std::string error;
  if (ReadWholeImportFile(path, bytes, error)) return true;
  bytes.clear();
  // Only a file too large to read is refused; one that cannot be read is gone.
  if (error != "The file cannot be read") refusal = MessageTooLarge();
  return false;
}

// ---- Maildir ----

class TMaildir : public TMailFolder {
 public:
  explicit TMaildir(const std::string& path) { path_ = path; }
  bool ReadOnly() const override { return false; }

  std::vector<TMailSummary> List() override {
    std::vector<TMailSummary> list;
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      for (fs::directory_iterator it(fs::path(path_) / sub, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (!it->is_regular_file(ec)) continue;
        TMailSummary s;
        s.Key = KeyOf(name);
        ReadMailSummary(ReadHead(it->path().string()), s);
        list.push_back(std::move(s));
      }
    }
    std::sort(list.begin(), list.end(), [](const TMailSummary& a, const TMailSummary& b) {
      return a.Date != b.Date ? a.Date < b.Date : a.Key < b.Key;
    });
    return list;
  }

  bool Read(const std::string& key, TStoredMail& message) override {
    std::string bytes;
    if (!RawMessage(key, bytes) || !HeadReadable(bytes)) return false;
    if (!ParseMailMessage(bytes, message)) return false;
    message.Summary.Key = key;
    return true;
  }

  bool RawMessage(const std::string& key, std::string& bytes) override {
    const std::string file = FileOf(key);
    refusal_.clear();
    return !file.empty() && ReadAll(file, bytes, refusal_);
  }

  bool MoveTo(const std::string& key, const std::string& target) override {
    const std::string file = FileOf(key);
    if (file.empty() || !IsMaildir(target)) return false;
    std::string name = fs::path(file).filename().string();
    // A message from "new" has no flags yet; in the archive it is a seen message.
    const std::size_t info = name.find(":2,");
    if (info == std::string::npos)
      name += ":2,S";
    else if (name.find('S', info + 3) == std::string::npos)
      name += "S";
    std::error_code ec;
    const fs::path to = fs::path(target) / "cur" / name;
    if (fs::exists(to, ec)) return false;
    fs::rename(file, to, ec);
    return !ec;
  }

  bool Delete(const std::string& key, const std::string& trash) override {
    if (!IsMaildir(trash) && !CreateMaildir(trash)) return false;
    return MoveTo(key, trash);
  }

 private:
  static std::string KeyOf(const std::string& name) { return name.substr(0, name.find(':')); }

  std::string FileOf(const std::string& key) const {
    if (key.empty() || key.find('/') != std::string::npos) return {};
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      const fs::path exact = fs::path(path_) / sub / key;
      if (fs::is_regular_file(exact, ec)) return exact.string();
      for (fs::directory_iterator it(fs::path(path_) / sub, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code other;
        // Only a message file: a pipe or a device under a message's name is never opened.
        if (name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == ':' &&
            it->is_regular_file(other))
          return it->path().string();
      }
    }
    return {};
  }
};

// ---- mbox (read only) ----

class TMbox : public TMailFolder {
 public:
  explicit TMbox(const std::string& path) { path_ = path; }
  bool ReadOnly() const override { return true; }

  std::vector<TMailSummary> List() override {
    Scan();
    std::vector<TMailSummary> list;
    TInputFile in(path_, std::ios::binary);
    for (const auto& [key, range] : ranges_) {
      TMailSummary s;
      s.Key = key;
      std::string head;
      ReadRange(in, range.first, std::min<std::uint64_t>(range.second, kMostMailHeadBytes), head);
      ReadMailSummary(head, s);
      list.push_back(std::move(s));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TMailSummary& a, const TMailSummary& b) { return a.Date < b.Date; });
    return list;
  }

  bool Read(const std::string& key, TStoredMail& message) override {
    std::string bytes;
    if (!RawMessage(key, bytes) || !HeadReadable(bytes) || !ParseMailMessage(bytes, message)) return false;
    message.Summary.Key = key;
    return true;
  }

  bool RawMessage(const std::string& key, std::string& bytes) override {
    refusal_.clear();
    if (ranges_.empty()) Scan();
    const auto it = ranges_.find(key);
    if (it == ranges_.end()) return false;
    if (std::int64_t(it->second.second) > ImportedTextLimit) {
      refusal_ = MessageTooLarge();
      return false;
    }
    TInputFile in(path_, std::ios::binary);
    std::string raw;
    if (!ReadRange(in, it->second.first, it->second.second, raw)) return false;
    bytes = Unquoted(raw);
    return true;
  }

 private:
  // The mbox file quotes a body line starting with "From " (and one already quoted) by one ">": reading
  // takes that ">" off again.
  static std::string Unquoted(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      std::size_t quotes = at;
      while (quotes < end && text[quotes] == '>') ++quotes;
      const bool quoted = quotes > at && text.compare(quotes, 5, "From ") == 0;
      out.append(text, quoted ? at + 1 : at, end - (quoted ? at + 1 : at));
      at = end;
    }
    return out;
  }

  // length bytes from offset of the file; false when they cannot all be read (the file changed).
  static bool ReadRange(TInputFile& in, std::uint64_t offset, std::uint64_t length, std::string& bytes) {
    bytes.clear();
    in.clear();
    if (!in.seekg(std::streamoff(offset))) return false;
    bytes.resize(std::size_t(length));
    in.read(bytes.data(), std::streamsize(length));
    bytes.resize(std::size_t(in.gcount()));
    return bytes.size() == length;
  }

  // Messages start at lines "From " at the file's start or after an empty line; a key is the
  // message's byte position, zero-padded so that keys sort in file order. The file is read in blocks and
  // only the messages' places are kept: a mailbox of any size takes little memory.
  void Scan() {
    ranges_.clear();
    struct stat st {};
    const int fd = FileOpen(path_, O_RDONLY | O_CLOEXEC, 0666, &st);
    if (fd < 0) return;
    std::vector<std::uint64_t> starts, bodies;
    std::uint64_t pos = 0, lineStart = 0, lineLength = 0;
    std::string head;  // the current line's first bytes
    bool blankBefore = true;
    const auto line = [&](std::uint64_t next) {
      if (blankBefore && head.compare(0, 5, "From ") == 0 && head.size() >= 5) {
        starts.push_back(lineStart);
        bodies.push_back(next);
      }
      blankBefore = lineLength == 0 || (lineLength == 1 && head[0] == '\r');
      lineStart = next;
      lineLength = 0;
      head.clear();
    };
    // A hole reads as zero bytes: it holds no line end, so it only lengthens the line it falls in.
    const auto zeros = [&](std::uint64_t upTo) {
      if (upTo <= pos) return;
      if (head.size() < 5) head.append(std::size_t(std::min<std::uint64_t>(5 - head.size(), upTo - pos)), '\0');
      lineLength += upTo - pos;
      pos = upTo;
    };
    // Only the stored blocks are read: a sparse mailbox costs what it holds, not its stated size.
    const bool whole = ReadStoredBlocks(fd, st.st_size, std::size_t(1) << 20, [&](std::string_view block, off_t offset) {
      zeros(std::uint64_t(offset));
      const std::size_t n = block.size();
      std::size_t at = 0;
      while (at < n) {
        const void* found = std::memchr(block.data() + at, '\n', n - at);
        const std::size_t end = found ? std::size_t(static_cast<const char*>(found) - block.data()) : n;
        if (head.size() < 5) head.append(block.substr(at, std::min<std::size_t>(5 - head.size(), end - at)));
        lineLength += end - at;
        if (!found) break;
        line(pos + end + 1);
        at = end + 1;
      }
      pos += n;
      return true;
    });
    ::close(fd);
    // A read that failed ends the mailbox where the reading stopped.
    if (whole) zeros(std::uint64_t(st.st_size));
    if (lineLength > 0) line(pos);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::uint64_t body = std::min(bodies[i], pos);
      const std::uint64_t stop = i + 1 < starts.size() ? starts[i + 1] : pos;
      char key[24];
      std::snprintf(key, sizeof key, "%012llu", static_cast<unsigned long long>(starts[i]));
      ranges_[key] = {body, stop > body ? stop - body : 0};
    }
  }

  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

}  // namespace

bool TMailFolder::IsMaildir(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(fs::path(folder) / "cur", ec) && fs::is_directory(fs::path(folder) / "new", ec) &&
         fs::is_directory(fs::path(folder) / "tmp", ec);
}

bool TMailFolder::CreateMaildir(const std::string& folder) {
  std::error_code ec;
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(fs::path(folder) / sub, ec);
  return IsMaildir(folder);
}

std::unique_ptr<TMailFolder> TMailFolder::Open(const std::string& path, std::string& error) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    error = "Mail folder not found: " + path;
    return nullptr;
  }
  if (fs::is_directory(path, ec)) {
    if (IsMaildir(path)) return std::make_unique<TMaildir>(path);
    error = "Not a Maildir folder: " + path;
    return nullptr;
  }
  // A pipe or a device under the chosen name is refused by its type before it is ever opened.
  if (const int refusal = NotRegularFileError(path)) {
    error = "Not a mail folder or mbox file: " + path + "\r\n" + FileErrorText(refusal);
    return nullptr;
  }
  TInputFile in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  if (in.gcount() == 5 && std::string(head, 5) == "From ") return std::make_unique<TMbox>(path);
  error = "Not a mail folder or mbox file: " + path;
  return nullptr;
}

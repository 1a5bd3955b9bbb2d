#include "exchange/mail_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// Reads the head of a message file (up to its first blank line, at most 256 KB).
std::string ReadHead(const std::string& path) {
  TInputFile in(path, std::ios::binary);
  std::string head;
  char buffer[8192];
  while (in && head.size() < (256u << 10)) {
    in.read(buffer, sizeof buffer);
    head.append(buffer, std::size_t(in.gcount()));
    const std::size_t from = head.size() > sizeof buffer + 3 ? head.size() - sizeof buffer - 3 : 0;
    if (head.find("\n\n", from) != std::string::npos || head.find("\n\r\n", from) != std::string::npos) break;
  }
  return head;
}

bool ReadAll(const std::string& path, std::string& bytes) {
  TInputFile in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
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
    if (!RawMessage(key, bytes)) return false;
    if (!ParseMailMessage(bytes, message)) return false;
    message.Summary.Key = key;
    return true;
  }

  bool RawMessage(const std::string& key, std::string& bytes) override {
    const std::string file = FileOf(key);
    return !file.empty() && ReadAll(file, bytes);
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
    for (const auto& [key, range] : ranges_) {
      TMailSummary s;
      s.Key = key;
      ReadMailSummary(bytes_.substr(range.first, std::min<std::size_t>(range.second, 256u << 10)), s);
      list.push_back(std::move(s));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TMailSummary& a, const TMailSummary& b) { return a.Date < b.Date; });
    return list;
  }

  bool Read(const std::string& key, TStoredMail& message) override {
    std::string bytes;
    if (!RawMessage(key, bytes) || !ParseMailMessage(bytes, message)) return false;
    message.Summary.Key = key;
    return true;
  }

  bool RawMessage(const std::string& key, std::string& bytes) override {
    if (ranges_.empty()) Scan();
    const auto it = ranges_.find(key);
    if (it == ranges_.end()) return false;
    bytes = Unquoted(bytes_.substr(it->second.first, it->second.second));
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

  // Messages start at lines "From " at the file's start or after an empty line; a key is the
  // message's byte position, zero-padded so that keys sort in file order.
  void Scan() {
    ranges_.clear();
    if (!ReadAll(path_, bytes_)) return;
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    bool blankBefore = true;
    while (at < bytes_.size()) {
      std::size_t end = bytes_.find('\n', at);
      if (end == std::string::npos) end = bytes_.size();
      if (blankBefore && bytes_.compare(at, 5, "From ") == 0) starts.push_back(at);
      const std::size_t length = end - at;
      blankBefore = length == 0 || (length == 1 && bytes_[at] == '\r');
      at = end + 1;
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
      std::size_t body = bytes_.find('\n', starts[i]);
      body = body == std::string::npos ? bytes_.size() : body + 1;
      std::size_t stop = i + 1 < starts.size() ? starts[i + 1] : bytes_.size();
      char key[24];
      std::snprintf(key, sizeof key, "%012zu", starts[i]);
      ranges_[key] = {body, stop > body ? stop - body : 0};
    }
  }

  std::string bytes_;
  std::map<std::string, std::pair<std::size_t, std::size_t>> ranges_;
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

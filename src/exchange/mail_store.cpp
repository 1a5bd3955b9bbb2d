#include "exchange/mail_store.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/mail_compose.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
struct TUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using TGPtr = std::unique_ptr<T, TUnref<T>>;

std::string Take(char* s) {
  std::string r = s ? s : "";
  g_free(s);
  return r;
}

std::string Trim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  return s.substr(b);
}

std::string DecodeText(const std::string& raw) {
  InitGMime();
  return Trim(Take(g_mime_utils_header_decode_text(nullptr, raw.c_str())));
}

// First address of a list: its name (else its address) and its address.
void FirstAddress(InternetAddressList* list, std::string& name, std::string& address) {
  name.clear();
  address.clear();
  if (!list) return;
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
      const char* n = internet_address_get_name(a);
      address = addr ? addr : "";
      name = n && *n ? n : address;
      return;
    }
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      FirstAddress(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), name, address);
      if (!address.empty()) return;
    }
  }
}

std::string ListText(InternetAddressList* list) {
  return list ? Trim(Take(internet_address_list_to_string(list, nullptr, FALSE))) : std::string();
}

// The header block of a message: unfolded "name: value" pairs, names in lower case.
std::multimap<std::string, std::string> ReadHeaderBlock(const std::string& head) {
  std::multimap<std::string, std::string> headers;
  std::string name, value;
  const auto flush = [&] {
    if (!name.empty()) headers.emplace(name, Trim(value));
    name.clear();
    value.clear();
  };
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      value += " " + Trim(line);
      continue;
    }
    flush();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    name = line.substr(0, colon);
    name = LowerCaseAscii(name);
    value = line.substr(colon + 1);
  }
  flush();
  return headers;
}

std::string Header(const std::multimap<std::string, std::string>& h, const char* name) {
  const auto it = h.find(name);
  return it == h.end() ? std::string() : it->second;
}

std::int64_t DecodeDate(const std::string& text) {
  if (text.empty()) return 0;
  GDateTime* d = g_mime_utils_header_decode_date(text.c_str());
  if (!d) return 0;
  const std::int64_t t = g_date_time_to_unix(d);
  g_date_time_unref(d);
  return t;
}

void SummaryFromHeaders(const std::multimap<std::string, std::string>& h, TMailSummary& s) {
  InitGMime();
  TGPtr<InternetAddressList> from(internet_address_list_parse(nullptr, Header(h, "from").c_str()));
  FirstAddress(from.get(), s.SenderName, s.SenderAddress);
  s.SenderName = DecodeText(s.SenderName);
  TGPtr<InternetAddressList> to(internet_address_list_parse(nullptr, Header(h, "to").c_str()));
  s.To = to ? ListText(to.get()) : DecodeText(Header(h, "to"));
  s.Subject = DecodeText(Header(h, "subject"));
  s.Date = DecodeDate(Header(h, "date"));
}

// Reads the head of a message file (up to its first blank line, at most 256 KB).
std::string ReadHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

std::string PartText(GMimeObject* part) {
  if (!GMIME_IS_TEXT_PART(part)) return {};
  return Take(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
}

std::string PartBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  TGPtr<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, mem.get());
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

std::string ObjectBytes(GMimeObject* object) {
  TGPtr<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(object, nullptr, mem.get());
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

void CollectParts(GMimeObject* parent, GMimeObject* part, gpointer data) {
  (void)parent;
  auto& m = *static_cast<TStoredMail*>(data);
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (!inner) return;
    TMailAttachment a;
    const char* subject = g_mime_message_get_subject(inner);
    a.FileName = (subject && *subject ? std::string(subject) : std::string("message")) + ".eml";
    a.Bytes = ObjectBytes(GMIME_OBJECT(inner));
    a.Embedded = true;
    m.Attachments.push_back(std::move(a));
    return;
  }
  if (!GMIME_IS_PART(part)) return;
  GMimePart* p = GMIME_PART(part);
  const char* filename = g_mime_part_get_filename(p);
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(part);
  const bool attachment =
      (disposition && g_mime_content_disposition_is_attachment(disposition)) || (filename && *filename);
  GMimeContentType* type = g_mime_object_get_content_type(part);
  if (!attachment && GMIME_IS_TEXT_PART(part)) {
    if (g_mime_content_type_is_type(type, "text", "html")) {
      if (m.HTMLBody.empty()) m.HTMLBody = PartText(part);
      return;
    }
    if (g_mime_content_type_is_type(type, "text", "plain")) {
      if (m.PlainBody.empty()) m.PlainBody = PartText(part);
      return;
    }
  }
  // A picture the HTML body shows by its content id comes along even when it is not an attachment.
  const char* id = g_mime_object_get_content_id(part);
  if (!attachment && !(id && *id)) return;
  TMailAttachment a;
  a.FileName = filename && *filename ? filename : "attachment";
  if (!(filename && *filename) && type && g_mime_content_type_get_media_type(type) &&
      g_mime_content_type_is_type(type, "image", "*"))
    a.FileName = std::string("picture.") + g_mime_content_type_get_media_subtype(type);
  if (id && *id) a.ContentId = id;
  a.Bytes = PartBytes(p);
  m.Attachments.push_back(std::move(a));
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
        SummaryFromHeaders(ReadHeaderBlock(ReadHead(it->path().string())), s);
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
        if (name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == ':')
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
      SummaryFromHeaders(ReadHeaderBlock(bytes_.substr(range.first, std::min<std::size_t>(range.second, 256u << 10))), s);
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
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  if (in.gcount() == 5 && std::string(head, 5) == "From ") return std::make_unique<TMbox>(path);
  error = "Not a mail folder or mbox file: " + path;
  return nullptr;
}

bool ParseMailMessage(const std::string& bytes, TStoredMail& m) {
  InitGMime();
  m = TStoredMail();
  TGPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  TGPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  TGPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return false;
  GMimeMessage* msg = message.get();
  FirstAddress(g_mime_message_get_from(msg), m.Summary.SenderName, m.Summary.SenderAddress);
  std::string ignored;
  FirstAddress(g_mime_message_get_reply_to(msg), ignored, m.ReplyToAddress);
  FirstAddress(g_mime_message_get_to(msg), ignored, m.FirstRecipientAddress);
  m.Summary.To = ListText(g_mime_message_get_to(msg));
  const char* subject = g_mime_message_get_subject(msg);
  m.Summary.Subject = subject ? Trim(subject) : "";
  if (GDateTime* d = g_mime_message_get_date(msg)) m.Summary.Date = g_date_time_to_unix(d);
  g_mime_message_foreach(msg, CollectParts, &m);
  return true;
}

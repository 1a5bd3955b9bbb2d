#include "platform/mail_reading.h"

#include <gmime/gmime.h>

#include <map>
#include <memory>

#include "platform/mail_compose.h"
#include "platform/paths.h"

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

}  // namespace

void ReadMailSummary(const std::string& head, TMailSummary& summary) {
  SummaryFromHeaders(ReadHeaderBlock(head), summary);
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

#include "platform/mail_reading.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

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

// ---- the message's own text ----
// A message written back by the MIME library is the library's reading of it: a forwarded message whose
// head or body the library cannot read as a message loses them. So a message carried inside another is
// taken as it stands in the outer message, found by the multipart boundaries from the top down.

// The offset after an entity's header block (past its empty line); npos when no empty line ends it.
std::size_t BodyOffset(std::string_view entity) {
  std::size_t at = 0;
  while (at < entity.size()) {
    const std::size_t end = entity.find('\n', at);
    std::size_t stop = end == std::string::npos ? entity.size() : end;
    if (stop > at && entity[stop - 1] == '\r') --stop;
    if (stop == at) return end == std::string::npos ? entity.size() : end + 1;
    if (end == std::string::npos) return std::string::npos;
    at = end + 1;
  }
  return std::string::npos;
}

// The raw parts of a multipart entity: the text between its delimiter lines ("--" + boundary, the last
// followed by "--"), without the line break that belongs to the next delimiter. Views into the entity: a
// message nested a thousand levels deep is held once, not once per level.
std::vector<std::string_view> RawParts(std::string_view entity, const std::string& boundary) {
  std::vector<std::string_view> parts;
  const std::size_t body = BodyOffset(entity);
  if (body == std::string::npos || boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  std::size_t partStart = std::string::npos;
  for (std::size_t at = body; at < entity.size();) {
    const std::size_t end = entity.find('\n', at);
    const std::size_t next = end == std::string::npos ? entity.size() : end + 1;
    std::size_t stop = end == std::string::npos ? entity.size() : end;
    if (stop > at && entity[stop - 1] == '\r') --stop;
    if (entity.compare(at, delimiter.size(), delimiter) == 0) {
      std::size_t rest = at + delimiter.size();
      const bool last = entity.compare(rest, 2, "--") == 0 && rest + 2 <= stop;
      if (last) rest += 2;
      while (rest < stop && (entity[rest] == ' ' || entity[rest] == '\t')) ++rest;
      if (rest == stop) {
        if (partStart != std::string::npos) {
          std::size_t partEnd = at;
          if (partEnd > partStart && entity[partEnd - 1] == '\n') --partEnd;
          if (partEnd > partStart && entity[partEnd - 1] == '\r') --partEnd;
          parts.push_back(entity.substr(partStart, partEnd - partStart));
        }
        if (last) return parts;
        partStart = next;
      }
    }
    at = next;
  }
  // An unclosed multipart ends with the text.
  if (partStart != std::string::npos) parts.push_back(entity.substr(std::min(partStart, entity.size())));
  return parts;
}

// The message a "message/rfc822" part carries, from the part's raw text. Its head normally follows the
// part's own head (MIME fields only); a digest part may also start with the message's head at once.
std::string CarriedMessage(std::string_view part) {
  const std::size_t body = BodyOffset(part);
  const std::string head(part.substr(0, std::min(body, part.size())));
  bool ownHead = false;
  for (const auto& [name, value] : ReadHeaderBlock(head))
    if (name.rfind("content-", 0) != 0 && name != "mime-version") ownHead = true;
  std::string message;
  if (!ownHead) {
    message = body == std::string::npos ? std::string() : part.substr(body);
  } else {
    // Only the field that types the part goes; the rest is the message's head.
    std::size_t at = 0;
    bool dropping = false;
    while (at < part.size()) {
      const std::size_t end = part.find('\n', at);
      const std::size_t next = end == std::string::npos ? part.size() : end + 1;
      const bool continued = part[at] == ' ' || part[at] == '\t';
      if (at >= body) {
        message.append(part, at, std::string::npos);
        break;
      }
      if (!continued) {
        const std::string line = LowerCaseAscii(std::string_view(part).substr(at, next - at));
        dropping = line.rfind("content-type:", 0) == 0 && line.find("message/") != std::string::npos;
      }
      if (!dropping) message.append(part, at, next - at);
      at = next;
    }
  }
  std::size_t first = 0;
  while (first < message.size() && (message[first] == '\r' || message[first] == '\n')) ++first;
  return message.substr(first);
}

// Where the message a "message/rfc822" entity carries begins (CarriedMessage's rule): at the entity itself
// when its head is the message's, else after its head and the blank lines that follow.
std::size_t CarriedMessageStart(std::string_view entity, const std::multimap<std::string, std::string>& headers) {
  for (const auto& [name, value] : headers)
    if (name.rfind("content-", 0) != 0 && name != "mime-version") return 0;
  std::size_t at = BodyOffset(entity);
  while (at < entity.size() && (entity[at] == '\r' || entity[at] == '\n')) ++at;
  return std::min(at, entity.size());
}

// The parts of entity (a whole message, or a part of one) whose head block, or the head of the message a
// part carries, runs past what is read. cuts: the byte ranges of the mail (all) to leave out, so that the
// MIME library never reads such a head; refusal: why the first was left out.
void FindOverlongHeads(std::string_view entity, std::string_view all, bool whole,
                       std::vector<std::pair<std::size_t, std::size_t>>& cuts, std::string& refusal) {
  const auto cut = [&](std::string_view what, std::string why) {
    cuts.emplace_back(std::size_t(what.data() - all.data()), what.size());
    if (refusal.empty()) refusal = std::move(why);
  };
  if (!whole) {
    if (std::string why = MailHeadRefusal(entity); !why.empty()) return cut(entity, std::move(why));
  }
  const std::size_t body = BodyOffset(entity);
  if (body == std::string::npos) return;
  const auto headers = ReadHeaderBlock(std::string(entity.substr(0, body)));
  InitGMime();
  TGPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, Header(headers, "content-type").c_str()));
  if (!type) return;
  if (g_mime_content_type_is_type(type.get(), "multipart", "*")) {
    const char* boundary = g_mime_content_type_get_parameter(type.get(), "boundary");
    if (boundary)
      for (std::string_view part : RawParts(entity, boundary)) FindOverlongHeads(part, all, false, cuts, refusal);
    return;
  }
  const bool message = g_mime_content_type_is_type(type.get(), "message", "rfc822") ||
                       g_mime_content_type_is_type(type.get(), "message", "global");
  // An encoded message is not taken apart by the library; the carried message's own test reads it.
  const std::string encoding = LowerCaseAscii(Header(headers, "content-transfer-encoding"));
  if (!message || encoding == "base64" || encoding == "quoted-printable") return;
  const std::size_t start = CarriedMessageStart(entity, headers);
  if (start == 0) return;  // its head is this entity's, read above
  const std::string_view carried = entity.substr(start);
  if (std::string why = MailHeadRefusal(carried); !why.empty()) return cut(carried, std::move(why));
  FindOverlongHeads(carried, all, true, cuts, refusal);
}

void AddCarriedMessage(TStoredMail& m, std::string bytes) {
  // A carried message is a message: its head is read no further than the mail's own.
  if (std::string refusal = MailHeadRefusal(bytes); !refusal.empty()) {
    if (m.LeftOut.empty()) m.LeftOut = std::move(refusal);
    return;
  }
  TMailAttachment a;
  const std::string subject = DecodeText(Header(ReadHeaderBlock(bytes), "subject"));
  a.FileName = (subject.empty() ? std::string("message") : subject) + ".eml";
  a.Bytes = std::move(bytes);
  a.Embedded = true;
  m.Attachments.push_back(std::move(a));
}

bool IsType(GMimeObject* part, const char* type, const char* subtype) {
  GMimeContentType* t = g_mime_object_get_content_type(part);
  return t && g_mime_content_type_is_type(t, type, subtype);
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

bool IsAttachment(GMimeObject* part) {
  if (!GMIME_IS_PART(part)) return false;
  const char* filename = g_mime_part_get_filename(GMIME_PART(part));
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(part);
  return (disposition && g_mime_content_disposition_is_attachment(disposition)) || (filename && *filename);
}

void Walk(GMimeObject* part, const std::string_view* raw, TStoredMail& m);

// Alternatives are one text: the HTML form (or a multipart holding it) and the plain form.
void WalkAlternative(GMimeMultipart* multipart, const std::vector<std::string_view>* raws, TStoredMail& m) {
  const int n = g_mime_multipart_get_count(multipart);
  int rich = -1, plain = -1;
  for (int i = 0; i < n; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
    if (GMIME_IS_MULTIPART(child) || (IsType(child, "text", "html") && !IsAttachment(child)))
      rich = i;
    else if (IsType(child, "text", "plain") && !IsAttachment(child))
      plain = i;
  }
  const auto rawOf = [&](int i) { return raws ? &(*raws)[std::size_t(i)] : nullptr; };
  if (rich >= 0 && !GMIME_IS_MULTIPART(g_mime_multipart_get_part(multipart, rich))) {
    TMailText text;
    text.HTML = PartText(g_mime_multipart_get_part(multipart, rich));
    if (plain >= 0) text.Plain = PartText(g_mime_multipart_get_part(multipart, plain));
    if (!Blank(text.HTML) || !Blank(text.Plain)) m.Texts.push_back(std::move(text));
  } else if (rich >= 0) {
    Walk(g_mime_multipart_get_part(multipart, rich), rawOf(rich), m);
  } else if (plain >= 0) {
    Walk(g_mime_multipart_get_part(multipart, plain), rawOf(plain), m);
  } else if (n > 0) {
    Walk(g_mime_multipart_get_part(multipart, n - 1), rawOf(n - 1), m);
  }
}

// raw: the part's text as it stands in the message (head and body), null when it could not be found.
void Walk(GMimeObject* part, const std::string_view* raw, TStoredMail& m) {
  if (GMIME_IS_MULTIPART(part)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(part);
    const int n = g_mime_multipart_get_count(multipart);
    std::vector<std::string_view> raws;
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    if (raw && boundary) raws = RawParts(*raw, boundary);
    const bool found = int(raws.size()) == n;
    if (IsType(part, "multipart", "alternative")) {
      WalkAlternative(multipart, found ? &raws : nullptr, m);
      return;
    }
    for (int i = 0; i < n; ++i) Walk(g_mime_multipart_get_part(multipart, i), found ? &raws[std::size_t(i)] : nullptr, m);
    return;
  }
  if (GMIME_IS_MESSAGE_PART(part)) {
    std::string bytes = raw ? CarriedMessage(*raw) : std::string();
    if (Blank(bytes)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
      bytes = inner ? ObjectBytes(GMIME_OBJECT(inner)) : std::string();
    }
    if (!Blank(bytes)) AddCarriedMessage(m, std::move(bytes));
    return;
  }
  if (!GMIME_IS_PART(part)) return;
  GMimePart* p = GMIME_PART(part);
  // A message sent encoded (base64, quoted-printable) is not taken apart by the library: it is one still.
  if (IsType(part, "message", "rfc822") || IsType(part, "message", "global")) {
    std::string bytes = PartBytes(p);
    if (!Blank(bytes)) AddCarriedMessage(m, std::move(bytes));
    return;
  }
  const bool attachment = IsAttachment(part);
  if (!attachment && GMIME_IS_TEXT_PART(part)) {
    TMailText text;
    (IsType(part, "text", "html") ? text.HTML : text.Plain) = PartText(part);
    if (!Blank(text.HTML) || !Blank(text.Plain)) m.Texts.push_back(std::move(text));
    return;
  }
  // A picture the HTML body shows by its content id comes along even when it is not an attachment.
  const char* id = g_mime_object_get_content_id(part);
  if (!attachment && !(id && *id)) return;
  const char* filename = g_mime_part_get_filename(p);
  GMimeContentType* type = g_mime_object_get_content_type(part);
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

std::string MailHeadRefusal(std::string_view bytes) {
  // Only the bound's worth is looked at: a head of millions of lines costs the parser seconds and gigabytes.
  const std::string_view within(bytes.data(), std::min(bytes.size(), kMostMailHeadBytes));
  if (bytes.size() <= kMostMailHeadBytes || BodyOffset(within) != std::string::npos) return {};
  return "The header of the mail message is larger than " + std::to_string(kMostMailHeadBytes >> 10) +
         " KB, the most that is read";
}

bool ParseMailMessage(const std::string& given, TStoredMail& m) {
  m = TStoredMail();
  if (!MailHeadRefusal(given).empty()) return false;
  // A part whose head (or that of the message it carries) is too long to read is left out before the
  // library reads it: a forwarded message's head costs the parser as much as the mail's own.
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  FindOverlongHeads(given, given, true, cuts, m.LeftOut);
  std::string kept;
  if (!cuts.empty()) {
    std::size_t at = 0;  // the cuts come in the mail's order and never overlap
    for (const auto& [from, length] : cuts) {
      kept.append(given, at, from - at);
      at = from + length;
    }
    kept.append(given, at, std::string::npos);
  }
  const std::string& bytes = cuts.empty() ? given : kept;
  InitGMime();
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
  if (GMimeObject* body = g_mime_message_get_mime_part(msg)) {
    if (GMIME_IS_MESSAGE_PART(body)) {
      // A message that is itself a message: what it carries is its body, under a head of its own.
      const std::size_t at = BodyOffset(bytes);
      const std::string carried = at == std::string::npos ? std::string() : "\n" + bytes.substr(at);
      const std::string_view view(carried);
      Walk(body, carried.empty() ? nullptr : &view, m);
    } else {
      const std::string_view view(bytes);
      Walk(body, &view, m);
    }
  }
  return true;
}

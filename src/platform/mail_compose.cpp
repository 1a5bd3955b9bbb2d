#include "platform/mail_compose.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>

void InitGMime() {
  static const bool done = [] {
    g_mime_init();
    return true;
  }();
  (void)done;
}

namespace {

struct TUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using TOwned = std::unique_ptr<T, TUnref>;

// A part whose content is the bytes, sent in base64.
TOwned<GMimePart> Base64Part(GMimePart* part, const std::string& data) {
  TOwned<GMimePart> owned(part);
  TOwned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
  TOwned<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, content.get());
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return owned;
}

bool IsPlainHeaderText(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return text.find("=?") == std::string::npos;
}

// The folded value of an unstructured header (with its leading blank and its line end): plain ASCII as
// it stands, anything else as RFC 2047 encoded words of whole UTF-8 characters, one a line. 39 bytes
// give a word of 64 characters, so even "Subject: " and a word stay within the 76 a line may have.
std::string EncodedHeaderValue(const std::string& text) {
  if (IsPlainHeaderText(text)) return " " + text + "\n";
  constexpr std::size_t kWordBytes = 39;
  std::string value;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + kWordBytes);
    // Never cut inside a character: back up over continuation bytes.
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(text.data() + at), end - at);
    value += (value.empty() ? " " : "\n ") + std::string("=?UTF-8?B?") + base64 + "?=";
    g_free(base64);
    at = end;
  }
  return value + "\n";
}

}  // namespace

std::string ComposeMimeMessage(const TMimeMessage& m) {
  InitGMime();
  TOwned<GMimeMessage> message(g_mime_message_new(TRUE));
  GMimeObject* object = GMIME_OBJECT(message.get());
  g_mime_object_set_header(object, "Date", m.date.c_str(), nullptr);
  InternetAddressList* to = g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO);
  for (const std::string& address : m.to) {
    TOwned<InternetAddressList> parsed(internet_address_list_parse(nullptr, address.c_str()));
    if (parsed) internet_address_list_append(to, parsed.get());
  }
  // GMime's own encoding lets a long run of one word grow past the 75 characters an encoded word may have.
  g_mime_message_set_subject(message.get(), m.subject.c_str(), "utf-8");
  if (GMimeHeader* subject = g_mime_header_list_get_header(g_mime_object_get_header_list(object), "Subject"))
    g_mime_header_set_raw_value(subject, EncodedHeaderValue(m.subject).c_str());
  for (const auto& [name, value] : m.headers) g_mime_object_set_header(object, name.c_str(), value.c_str(), nullptr);

  TOwned<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
  GMimePart* text = GMIME_PART(g_mime_text_part_new_with_subtype("plain"));
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(text), "charset", "UTF-8");
  const TOwned<GMimePart> body = Base64Part(text, m.body);
  g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
  for (const TMimeAttachment& a : m.attachments) {
    const TOwned<GMimePart> part = Base64Part(g_mime_part_new_with_type("application", "octet-stream"), a.data);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part.get(), a.name.c_str());
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
  }
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
  TOwned<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(object, options, out.get());
  g_mime_format_options_free(options);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

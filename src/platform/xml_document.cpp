// The XML element tree over libxml2.
#include "platform/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlerror.h>

#include <fstream>
#include <string_view>
#include <stdexcept>

namespace {

void NoErrorOutput(void*, const char*, ...) {}

// The length of the well-formed UTF-8 sequence at i (0 when there is none), and whether the character it
// encodes is one XML 1.0 allows.
std::size_t Utf8Sequence(const std::string& text, std::size_t i, bool& allowed) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned c = byte(0);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  std::uint32_t code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF) return 0;
  allowed = !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
  return n;
}

// Only characters XML 1.0 allows are written, so that a reader (ours too) takes the file back: other
// control characters are dropped, and bytes that are no such character become U+FFFD.
void Escape(const std::string& text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
      ++i;
      continue;
    }
    bool allowed = false;
    const std::size_t n = Utf8Sequence(text, i, allowed);
    if (allowed) out.append(text, i, n);
    else out += "\xEF\xBF\xBD";
    i += n == 0 ? 1 : n;
  }
}

// With a stream, the text goes to it in pieces of about 64 KB instead of growing whole.
void Write(const TXmlElement& e, std::string& out, std::ostream* stream) {
  if (e.Name.empty()) {
    out += e.Text;  // written already
    return;
  }
  out += '<';
  out += e.Name;
  if (e.Text.empty() && e.Children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  Escape(e.Text, out);
  for (const auto& c : e.Children) Write(*c, out, stream);
  out += "</";
  out += e.Name;
  out += '>';
  if (stream && out.size() >= (std::size_t(1) << 16)) {
    stream->write(out.data(), std::streamsize(out.size()));
    out.clear();
  }
}

}  // namespace

TXmlElement* TXmlElement::Append(const std::string& name, const std::string& text) {
  auto child = std::make_unique<TXmlElement>();
  child->Name = name;
  child->Text = text;
  child->Parent = this;
  Children.push_back(std::move(child));
  return Children.back().get();
}

void TXmlElement::AppendWritten(const std::string& xml) {
  if (!Children.empty() && Children.back()->Name.empty()) {
    Children.back()->Text += xml;
    return;
  }
  auto child = std::make_unique<TXmlElement>();
  child->Text = xml;
  child->Parent = this;
  Children.push_back(std::move(child));
}

TXmlElement* TXmlElement::Child(const std::string& name) const {
  for (const auto& c : Children)
    if (c->Name == name) return c.get();
  return nullptr;
}

TXmlElement* TXmlElement::FirstDescendant(const std::string& name) const {
  for (const auto& c : Children) {
    if (c->Name == name) return c.get();
    if (TXmlElement* d = c->FirstDescendant(name)) return d;
  }
  return nullptr;
}

void TXmlElement::Collect(const std::string& name, std::vector<TXmlElement*>& out) const {
  for (const auto& c : Children) {
    if (c->Name == name) out.push_back(c.get());
    c->Collect(name, out);
  }
}

std::size_t TXmlElement::Count(const std::string& name) const {
  std::size_t n = 0;
  for (const auto& c : Children) n += (c->Name == name ? 1 : 0) + c->Count(name);
  return n;
}

namespace {

// The one walk over a document: libxml2 keeps no document of its own, so a large file costs only what
// the events keep of it.
bool ReadEvents(xmlTextReaderPtr reader, IXmlEvents& events, std::string& error) {
  struct TFirstError {
    std::string text;
    static void Keep(void* self, xmlErrorPtr e) {
      auto& first = static_cast<TFirstError*>(self)->text;
      if (!first.empty() || !e) return;
      std::string message = e->message ? e->message : "not well-formed";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      first = "Line " + std::to_string(e->line) + ": " + message;
    }
  } firstError;
  xmlTextReaderSetStructuredErrorHandler(reader, &TFirstError::Keep, &firstError);
  const auto lineOf = [&] {
    xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    return node ? std::int32_t(xmlGetLineNo(node)) : xmlTextReaderGetParserLineNumber(reader);
  };
  const auto text = [](const xmlChar* v) { return std::string_view(reinterpret_cast<const char*>(v)); };
  try {
    int step = 0;
    int depth = 0;  // elements open; texts outside the root are nobody's
    bool any = false;
    while ((step = xmlTextReaderRead(reader)) == 1) {
      switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_DOCUMENT_TYPE: throw std::runtime_error("a DOCTYPE declaration is not accepted");
        case XML_READER_TYPE_ELEMENT:
          any = true;
          events.Start(text(xmlTextReaderConstName(reader)), lineOf());
          if (xmlTextReaderIsEmptyElement(reader))
            events.End();
          else
            ++depth;
          break;
        case XML_READER_TYPE_END_ELEMENT:
          if (depth > 0) {
            --depth;
            events.End();
          }
          break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
          if (depth > 0)
            if (const xmlChar* v = xmlTextReaderConstValue(reader)) events.Text(text(v));
          break;
        case XML_READER_TYPE_ENTITY_REFERENCE:
          throw std::runtime_error("Line " + std::to_string(lineOf()) + ": the entity reference &" +
                                   reinterpret_cast<const char*>(xmlTextReaderConstName(reader)) +
                                   "; is not accepted");
        default: break;
      }
    }
    if (step != 0) {
      error = firstError.text.empty() ? "Line " + std::to_string(xmlTextReaderGetParserLineNumber(reader)) +
                                            ": not well-formed"
                                      : firstError.text;
      xmlFreeTextReader(reader);
      return false;
    }
    if (!any) throw std::runtime_error("the document has no element");
  } catch (const std::exception& e) {
    error = e.what();
    xmlFreeTextReader(reader);
    return false;
  }
  xmlFreeTextReader(reader);
  return true;
}

// The whole document as a tree of elements.
class TTreeBuilder : public IXmlEvents {
public:
  void Start(std::string_view name, std::int32_t line) override {
    auto e = std::make_unique<TXmlElement>();
    e->Name = name;
    e->Line = line;
    TXmlElement* added = e.get();
    if (current_) {
      e->Parent = current_;
      current_->Children.push_back(std::move(e));
    } else if (!top) {
      top = std::move(e);
    } else {
      return;
    }
    current_ = added;
  }
  void Text(std::string_view text) override {
    if (current_) current_->Text += text;
  }
  void End() override {
    if (current_) current_ = current_->Parent;
  }
  std::unique_ptr<TXmlElement> top;

private:
  TXmlElement* current_ = nullptr;
};

// No network, no DTD loading, no entity substitution; huge documents allowed (large exports).
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

int ReadStream(void* stream, char* buffer, int length) {
  auto& in = *static_cast<std::istream*>(stream);
  in.read(buffer, length);
  return in.bad() ? -1 : int(in.gcount());
}
int CloseStream(void*) { return 0; }

// After a byte-order mark and blanks an XML document's first character is "<"; a UTF-16 document is
// left to the parser.
bool StartsAsXml(std::string_view start) {
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || start[first] == '<';
}

}  // namespace

bool ReadXmlText(const std::string& text, std::unique_ptr<TXmlElement>& root, std::string& error) {
  root.reset();
  xmlSetGenericErrorFunc(nullptr, NoErrorOutput);
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), int(text.size()), nullptr, "UTF-8", kReadOptions);
  if (!reader) {
    error = "The XML parser cannot be started";
    return false;
  }
  TTreeBuilder tree;
  if (!ReadEvents(reader, tree, error)) return false;
  root = std::move(tree.top);
  return true;
}

bool ReadXmlFile(const std::string& path, std::unique_ptr<TXmlElement>& root, std::string& error) {
  root.reset();
  TTreeBuilder tree;
  if (!ReadXmlFile(path, tree, error)) return false;
  root = std::move(tree.top);
  return true;
}

bool ReadXmlFile(const std::string& path, IXmlEvents& events, std::string& error) {
  // Read in large blocks: the parser asks for a few kilobytes at a time.
  std::vector<char> block(std::size_t(1) << 20);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(block.data(), std::streamsize(block.size()));
  in.open(path, std::ios::binary);
  if (!in) {
    error = "The file cannot be read";
    return false;
  }
  // A file that does not start as XML is told as such, not by the parser's first complaint about it.
  char head[512];
  in.read(head, sizeof head);
  const std::string_view start(head, std::size_t(in.gcount()));
  in.clear();
  in.seekg(0);
  if (start.empty()) {
    error = "The file is empty";
    return false;
  }
  if (!StartsAsXml(start)) {
    error = "This is not an XML file";
    return false;
  }
  xmlSetGenericErrorFunc(nullptr, NoErrorOutput);
  // Read as the parser goes, not held whole.
  xmlTextReaderPtr reader = xmlReaderForIO(&ReadStream, &CloseStream, &in, nullptr, "UTF-8", kReadOptions);
  if (!reader) {
    error = "The XML parser cannot be started";
    return false;
  }
  return ReadEvents(reader, events, error);
}

std::string XmlText(const TXmlElement& root) {
  std::string out;
  Write(root, out, nullptr);
  return out;
}

void WriteXml(const TXmlElement& root, std::ostream& out) {
  std::string piece;
  Write(root, piece, &out);
  out.write(piece.data(), std::streamsize(piece.size()));
}

void AppendXmlTextElement(std::string& out, std::string_view name, const std::string& text) {
  out += '<';
  out += name;
  if (text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  Escape(text, out);
  out += "</";
  out += name;
  out += '>';
}

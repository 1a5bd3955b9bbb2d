// The XML element tree over libxml2.
#include "platform/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <fstream>
#include <sstream>

namespace {

void NoErrorOutput(void*, const char*, ...) {}

void Convert(xmlNode* node, TXmlElement& into) {
  for (xmlNode* c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      auto child = std::make_unique<TXmlElement>();
      child->Name = reinterpret_cast<const char*>(c->name);
      child->Line = std::int32_t(xmlGetLineNo(c));
      child->Parent = &into;
      Convert(c, *child);
      into.Children.push_back(std::move(child));
    } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
      into.Text += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ENTITY_REF_NODE) {
      throw std::runtime_error("Line " + std::to_string(xmlGetLineNo(c)) + ": the entity reference &" +
                               reinterpret_cast<const char*>(c->name) + "; is not accepted");
    }
  }
}

void Escape(const std::string& text, std::string& out) {
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
}

void Write(const TXmlElement& e, std::string& out) {
  out += '<';
  out += e.Name;
  if (e.Text.empty() && e.Children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  Escape(e.Text, out);
  for (const auto& c : e.Children) Write(*c, out);
  out += "</";
  out += e.Name;
  out += '>';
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

bool ReadXmlText(const std::string& text, std::unique_ptr<TXmlElement>& root, std::string& error) {
  root.reset();
  xmlSetGenericErrorFunc(nullptr, NoErrorOutput);
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    error = "The XML parser cannot be started";
    return false;
  }
  // No network, no DTD loading, no entity substitution; huge documents allowed (large exports).
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), int(text.size()), nullptr, "UTF-8", options);
  try {
    if (!doc) {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      std::string message = e && e->message ? e->message : "not well-formed";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      error = "Line " + std::to_string(e ? e->line : 0) + ": " + message;
      xmlFreeParserCtxt(ctxt);
      return false;
    }
    if (doc->intSubset || doc->extSubset) throw std::runtime_error("a DOCTYPE declaration is not accepted");
    xmlNode* top = xmlDocGetRootElement(doc);
    if (!top) throw std::runtime_error("the document has no element");
    auto r = std::make_unique<TXmlElement>();
    r->Name = reinterpret_cast<const char*>(top->name);
    r->Line = std::int32_t(xmlGetLineNo(top));
    Convert(top, *r);
    root = std::move(r);
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return false;
  }
}

bool ReadXmlFile(const std::string& path, std::unique_ptr<TXmlElement>& root, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "The file cannot be read";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return ReadXmlText(s.str(), root, error);
}

std::string XmlText(const TXmlElement& root) {
  std::string out;
  Write(root, out);
  return out;
}

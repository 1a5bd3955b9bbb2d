#pragma once
// A small XML element tree for the learning-material exchange: read through libxml2 without network,
// DTD loading or entity expansion (a document that declares a DOCTYPE is refused), written by us as
// UTF-8 without a declaration or indentation. Only elements and their text are kept.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TXmlElement {
  std::string Name;
  std::string Text;  // the element's own text (character data and CDATA, in order)
  std::int32_t Line = 0;
  TXmlElement* Parent = nullptr;
  std::vector<std::unique_ptr<TXmlElement>> Children;

  TXmlElement* Append(const std::string& name, const std::string& text = {});
  // A piece of XML already written (an export's many small elements of one element in one piece rather
  // than a node each): kept as a child without a name and written as it stands; a written last child
  // takes it on.
  void AppendWritten(const std::string& xml);
  // The first child of that name (case-sensitive), null when none.
  TXmlElement* Child(const std::string& name) const;
  // The first element of that name below this one, in document order.
  TXmlElement* FirstDescendant(const std::string& name) const;
  // Every element of that name below this one, in document order (parents before children).
  void Collect(const std::string& name, std::vector<TXmlElement*>& out) const;
  std::size_t Count(const std::string& name) const;
};

// What a reader takes of a document as the parser goes, for documents too large to hold as a tree: each
// element's start (its name and line), its own text in pieces, and its end, in document order.
class IXmlEvents {
public:
  virtual ~IXmlEvents() = default;
  virtual void Start(std::string_view name, std::int32_t line) = 0;
  virtual void Text(std::string_view text) = 0;
  virtual void End() = 0;
};

// Parses the file; false with the reason (and its line) in error.
bool ReadXmlFile(const std::string& path, std::unique_ptr<TXmlElement>& root, std::string& error);
bool ReadXmlFile(const std::string& path, IXmlEvents& events, std::string& error);
bool ReadXmlText(const std::string& text, std::unique_ptr<TXmlElement>& root, std::string& error);
// The document as text ("<" ">" "&" escaped in texts); with a limit, only about its first limit bytes.
std::string XmlText(const TXmlElement& root, std::size_t limit = std::string::npos);
// The same text written to a stream as it is made.
void WriteXml(const TXmlElement& root, std::ostream& out);
// Appends an element with only text, as the writers above write it: "<name>text</name>" or "<name/>".
void AppendXmlTextElement(std::string& out, std::string_view name, const std::string& text);

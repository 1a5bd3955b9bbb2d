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

// The most attributes one element of a file from outside may carry. Our exports write none; drawings and
// pages carry a few tens at most. libxml2 checks an element's attributes against each other, so one
// element's reading costs the square of their count: the bound keeps a reading linear in the file's size.
constexpr std::size_t kMaxXmlAttributes = 256;

// What a guarded text is read as: XML read as UTF-8 (our readers), XML in the encoding its start or
// declaration names (a drawing), or a page for the lenient HTML parser.
enum class TXmlMarkup { Utf8Xml, DeclaredXml, Html };

// Counts the attributes of each start tag as the text passes, in pieces, so that an element with more
// than kMaxXmlAttributes is refused before the parser sees it. Refusal() says where.
class TXmlAttributeGuard {
public:
  explicit TXmlAttributeGuard(TXmlMarkup markup = TXmlMarkup::Utf8Xml) : html_(markup == TXmlMarkup::Html) {}
  // False once refused; the text is taken in code units of width bytes (1, 2 or 4), big-endian or not.
  bool Pass(std::string_view piece);
  const std::string& Refusal() const { return refusal_; }
  void SetUnits(int width, bool bigEndian) { width_ = width, bigEndian_ = bigEndian; }

private:
  void Take(unsigned code);
  void EndOfStartTag();
  bool html_;
  bool subset_ = false;  // inside a DOCTYPE's internal subset
  int width_ = 1;
  bool bigEndian_ = false;
  std::string pending_;  // a code unit cut by the end of a piece
  int state_ = 0;
  std::size_t count_ = 0;
  std::int32_t line_ = 1;
  std::string name_;    // the tag's name, lower-cased and cut short (HTML's script and style are raw text)
  std::string recent_;  // the last few characters, for the ends of comments, sections and raw text
  char quote_ = 0;
  std::string refusal_;
};

// The whole text through the guard; for a drawing, also refused when it names an encoding in which the
// guard cannot see its markup. False with the reason in error.
bool XmlAttributesWithinBound(std::string_view text, TXmlMarkup markup, std::string& error);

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

#pragma once
// HTML from outside read with libxml2's lenient HTML parser (no network), pruned by the caller's rules and
// written back as HTML: the children of its body, or of the whole document less its head when it has no body.
#include <functional>
#include <string>

class IHtmlPruner {
 public:
  virtual ~IHtmlPruner() = default;
  // Whether the element goes with everything inside it. attribute(name) reads one of its attributes ("" when
  // absent), text() its whole text.
  virtual bool DropElement(const std::string& name, const std::function<std::string(const char* attribute)>& attribute,
                           const std::function<std::string()>& text) = 0;
  // Whether an attribute of a kept element goes.
  virtual bool DropAttribute(const std::string& element, const std::string& attribute, const std::string& value) = 0;
};

// False when the text cannot be parsed at all. withHeadStyles: the head's <style> and <link> elements come
// first (a page shown apart from its head keeps its look).
bool PruneHTML(const std::string& html, IHtmlPruner& pruner, std::string& out, bool withHeadStyles = false);

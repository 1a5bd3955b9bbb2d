/*
 * Parses HTML into a libxml2 tree, lets the caller's pruner strike elements and attributes from
 * it, and writes what is left back as HTML. The tree is pruned in place before anything is
 * written, so the head styles and the body both come out already pruned. The root element is
 * neither put to the pruner nor written itself; its children are.
 */
#include "platform/html_pruning.h"
#include "platform/xml_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include "platform/paths.h"

namespace {

// Takes ownership of a string libxml2 allocated: copies it, then frees it. Null, as for an absent
// attribute, becomes "".
std::string Take(xmlChar* raw) {
  std::string s = raw ? reinterpret_cast<const char*>(raw) : "";
  xmlFree(raw);
  return s;
}

bool Named(xmlNodePtr node, const char* name) {
  return SameText(reinterpret_cast<const char*>(node->name), name);
}

void PruneNode(xmlNodePtr node, IHtmlPruner& pruner) {
  for (xmlNodePtr child = node->children; child;) {
    // Read before the child may be freed. The attribute loop below saves its successor for the
    // same reason.
    xmlNodePtr next = child->next;
    if (child->type == XML_ELEMENT_NODE) {
      const std::string name = reinterpret_cast<const char*>(child->name);
      // Both readers look at child when called, so the pruner may use them only during
      // DropElement; the node may be freed right after.
      const auto attribute = [child](const char* a) {
        return Take(xmlGetProp(child, reinterpret_cast<const xmlChar*>(a)));
      };
      const auto text = [child] { return Take(xmlNodeGetContent(child)); };
      if (pruner.DropElement(name, attribute, text)) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      } else {
        for (xmlAttrPtr a = child->properties; a;) {
          xmlAttrPtr nextAttr = a->next;
          const std::string value = Take(xmlNodeListGetString(child->doc, a->children, 1));
          if (pruner.DropAttribute(name, reinterpret_cast<const char*>(a->name), value)) xmlRemoveProp(a);
          a = nextAttr;
        }
        // Only a kept element is entered, after its attributes; a dropped one takes its subtree
        // along unasked.
        PruneNode(child, pruner);
      }
    }
    child = next;
  }
}

}  // namespace

bool PruneHTML(const std::string& html, IHtmlPruner& pruner, std::string& out, bool withHeadStyles) {
  out.clear();
  std::string refusal;
  if (!XmlAttributesWithinBound(html, TXmlMarkup::Html, refusal)) return false;
  htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER);
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // A document without a root still counts as parsed: the result is true and out stays empty.
  if (root) {
    PruneNode(root, pruner);
    xmlNodePtr body = nullptr, head = nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE && Named(c, "body")) body = c;
      if (c->type == XML_ELEMENT_NODE && Named(c, "head")) head = c;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    // The page's own style goes with its text (the pruner has had its say on it already).
    if (withHeadStyles && head)
      for (xmlNodePtr c = head->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (Named(c, "style") || Named(c, "link"))) htmlNodeDump(buffer, doc, c);
    for (xmlNodePtr c = body ? body->children : root->children; c; c = c->next) {
      if (!body && c->type == XML_ELEMENT_NODE && Named(c, "head")) continue;
      htmlNodeDump(buffer, doc, c);
    }
    out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
  }
  xmlFreeDoc(doc);
  return true;
}

// Elements with very many attributes: libxml2 checks them against each other, so every reader of outside
// markup refuses an element beyond the bound before the parser sees it, and reads everything else as before.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/html_pruning.h"
#include "platform/images.h"
#include "platform/xml_document.h"
#include "support/temp_dir.h"

namespace {

// One element with n attributes, each spelled as a file of ours or of others would.
std::string ManyAttributes(std::size_t n, const std::string& open = "<KorvantisCollection><KorvantisElement",
                           const std::string& close = "><Title>x</Title></KorvantisElement></KorvantisCollection>") {
  std::string doc = open;
  for (std::size_t i = 0; i < n; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
  return doc + close;
}

std::string WideLE(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

class XmlAttributeBoundPruner : public IHtmlPruner {
public:
  bool DropElement(const std::string&, const std::function<std::string(const char*)>&,
                   const std::function<std::string()>&) override {
    return false;
  }
  bool DropAttribute(const std::string&, const std::string&, const std::string&) override { return false; }
};

const std::string kRefusal = "Line 1: an element has more than 256 attributes";

TEST(XmlAttributeBound, TheReadersTakeElementsUpToTheBoundAndRefuseMoreWithOneReason) {
  TempDir dir;
  const struct {
    std::size_t attributes;
    bool read;
  } cases[] = {{0, true}, {1, true}, {256, true}, {257, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string doc = ManyAttributes(c.attributes);
    const std::string file = dir.File(std::to_string(c.attributes) + ".xml");
    std::ofstream(file, std::ios::binary) << doc;
    std::unique_ptr<TXmlElement> root;
    std::string error;
    EXPECT_EQ(ReadXmlFile(file, root, error), c.read) << error;
    EXPECT_EQ(error, c.read ? "" : kRefusal);
    if (c.read) {
      EXPECT_EQ(root->Count("Title"), 1u);
    }
    error.clear();
    EXPECT_EQ(ReadXmlText(doc, root, error), c.read) << error;
    EXPECT_EQ(error, c.read ? "" : kRefusal);
  }
}

// Equals signs and markup that are no attributes: in values, texts, comments, sections and instructions.
TEST(XmlAttributeBound, OnlyAttributesCount) {
  const std::string many(2000, '=');
  const std::string doc = "<?xml version=\"1.0\"?><?note " + many + " ?><!-- <a " + many + "> -->" +
                          "<KorvantisCollection b = '&lt;x " + many + ">' c=\"" + many + "\">" + many +
                          "<![CDATA[<a " + many + ">]]><KorvantisElement/></KorvantisCollection>";
  std::unique_ptr<TXmlElement> root;
  std::string error;
  ASSERT_TRUE(ReadXmlText(doc, root, error)) << error;
  EXPECT_EQ(root->Count("KorvantisElement"), 1u);
  // A tag spread over lines is told by the line its attribute passes the bound on.
  EXPECT_FALSE(ReadXmlText("<a\n\n" + ManyAttributes(300, "<b", "/></a>"), root, error));
  EXPECT_EQ(error, "Line 3: an element has more than 256 attributes");
}

TEST(XmlAttributeBound, ADrawingBeyondTheBoundIsRefusedInEveryEncodingTheParserReads) {
  const std::string svg = ManyAttributes(100000, "<svg><rect", "/></svg>");
  std::string drawn;
  const struct {
    const char* name;
    std::string svg;
  } refused[] = {
      {"plain", svg},
      {"UTF-16", WideLE(svg)},
      // Markup the guard could not see: spelled in UTF-7, or hidden in a declaration's quoted value.
      {"UTF-7", "<?xml version='1.0' encoding='UTF-7'?>+ADw-svg/>"},
      {"a comment opened in an entity's value",
       "<!DOCTYPE svg [<!ENTITY c \"<!--\">]>" + ManyAttributes(1000, "<svg><rect", "/></svg>")},
  };
  for (const auto& c : refused) EXPECT_FALSE(SvgWithoutOutsideReferences(c.svg, drawn)) << c.name;
  for (const std::string& kept : std::vector<std::string>{ManyAttributes(40, "<svg><rect", "/></svg>"),
                                  WideLE(ManyAttributes(40, "<svg><rect", "/></svg>")),
                                  "<?xml version='1.0' encoding='ISO-8859-1'?>" + ManyAttributes(40, "<svg><rect", "/></svg>"),
                                  std::string("<!DOCTYPE svg [<!ENTITY c \"x\">]><svg><text>&c;</text></svg>")})
    EXPECT_TRUE(SvgWithoutOutsideReferences(kept, drawn)) << kept.substr(0, 60);
}

TEST(XmlAttributeBound, APageBeyondTheBoundIsNotParsedAndItsScriptsAreNoTags) {
  XmlAttributeBoundPruner pruner;
  std::string out;
  EXPECT_FALSE(PruneHTML(ManyAttributes(100000, "<html><body><p", ">x</p></body></html>"), pruner, out));
  EXPECT_FALSE(PruneHTML(ManyAttributes(300, "<html><body><p", ">x</p></body></html>"), pruner, out));
  // Attributes without values count too; script text and a CDATA the page parser reads as text do not hide tags.
  std::string bare = "<p";
  for (int i = 0; i < 300; ++i) bare += " b" + std::to_string(i);
  EXPECT_FALSE(PruneHTML("<![CDATA[" + bare + ">x", pruner, out));
  std::string script = "<script>x = a <b";
  for (int i = 0; i < 300; ++i) script += " && c";
  script += ";</script>";
  EXPECT_TRUE(PruneHTML("<html><body>" + script + ManyAttributes(40, "<p", ">x</p>") + "</body></html>", pruner, out));
  EXPECT_NE(out.find("a39=\"v\""), std::string::npos) << out.substr(0, 200);
}

}  // namespace

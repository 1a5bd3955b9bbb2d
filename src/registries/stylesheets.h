#pragma once
// Stylesheets of HTML texts: the program's default stylesheet and the class rules the stylesheet
// editor reads and writes. A rule is found by its whole selector (".Cloze" is not ".clozed") and a
// property by its whole name (COLOR is not BACKGROUND-COLOR).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A stylesheet is a few kilobytes: a file stating more than this is not read (it may be sparse or from
// others and state gigabytes).
constexpr std::size_t kStylesheetFileBound = std::size_t(4) << 20;
// The stylesheet file's text, empty when there is no such file (the default look). nullopt when it cannot
// be read or states more than kStylesheetFileBound: refusal is then the one message to show, naming shown
// and, for a larger file, what is not done with it (fate: "used", "changed").
std::optional<std::string> ReadStylesheetFile(const std::string& path, const std::string& shown,
                                              const std::string& fate, std::string& refusal);

// The classes the editor offers, in its order; "Text" stands for BODY.
extern const std::array<const char*, 11> StylesheetClasses;
std::string StylesheetSelector(const std::string& item);

// The look of a class as the editor's sample shows it. Colours are 0x00BBGGRR.
struct TStyleSample {
  std::uint32_t Background = 0xFFFFFF;
  std::uint32_t Color = 0;
  std::string Family = "Arial";
  bool Italic = false;
  bool Bold = false;
  int Size = 10;  // sample points: CSS points x 0.7
  bool operator==(const TStyleSample&) const = default;
};

// Byte range [start, end) of the selector's rule, "}" included; false when the file has none.
bool FindStyleRule(const std::string& css, const std::string& selector, std::size_t& start, std::size_t& end);
std::string StyleRuleText(const std::string& css, const std::string& selector);
// The property's value trimmed and in upper case; empty when the rule does not set it.
std::string StylePropertyValue(const std::string& rule, const std::string& property);
// A missing rule (empty) gives the class's defaults.
TStyleSample ParseStyleRule(const std::string& rule, const std::string& selector);
std::string BuildStyleRule(const std::string& selector, const TStyleSample& sample);
// Every occurrence of the selector's rule becomes newRule; a file without one gets it appended.
std::string PutStyleRule(const std::string& css, const std::string& selector, const std::string& newRule);
std::string RemoveStyleRule(const std::string& css, const std::string& selector);
std::string StyleSampleText(const std::string& selector, const std::string& item);

// "cl" + name of a named colour, else RRGGBB; false when neither reads.
bool StyleColorValue(const std::string& value, std::uint32_t& color);

// The stylesheet as a page applies it: each of the program's classes styles only the program's own marks
// (a span or font whose class is that name, in any case), so that a page's own elements of a class of
// the same name ("reference internal", "highlight") keep their look. Stored sheets keep their selectors.
std::string ScopedStylesheet(const std::string& css);

std::string DefaultStylesheetFile();
std::string DefaultStylesheetText();
// Writes the built-in default stylesheet when the program's own stylesheet file is missing.
void CreateDefaultStylesheet();

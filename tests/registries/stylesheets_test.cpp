// Stylesheet rules: whole selectors and properties, sample sizes, colours, member files.
#include "registries/stylesheets.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "collection/fonts.h"
#include "foundation/system_info.h"
#include "foundation/text_files.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

TEST(Stylesheets, RulesAreFoundByWholeSelectorAndProperty) {
  const std::string css =
      ".clozed {BACKGROUND-COLOR: #E67300; COLOR: black}\r\n.Cloze {background-color: #FFFF00; color: Orange; "
      "FONT-SIZE: 12pt; font-family: Times New Roman; FONT-WEIGHT: lighter; font-style: italic}\r\nBODY {COLOR: "
      "#0000FF}";
  EXPECT_EQ(StyleRuleText(css, ".Cloze").substr(0, 8), ".Cloze {");
  EXPECT_EQ(StyleRuleText(css, ".clozed").substr(0, 9), ".clozed {");
  EXPECT_EQ(StyleRuleText(css, ".Extract"), "");
  const std::string cloze = StyleRuleText(css, ".Cloze");
  EXPECT_EQ(StylePropertyValue(cloze, "COLOR"), "ORANGE");
  EXPECT_EQ(StylePropertyValue(cloze, "BACKGROUND-COLOR"), "#FFFF00");
  EXPECT_EQ(StylePropertyValue(StyleRuleText(css, "BODY"), "COLOR"), "#0000FF");  // up to "}" without ";"

  const TStyleSample s = ParseStyleRule(cloze, ".Cloze");
  EXPECT_EQ(s.Color, 0x3399FFu);  // orange is FF9933
  EXPECT_EQ(s.Background, 0x00FFFFu);
  EXPECT_EQ(s.Size, 8);  // 12pt x 0.7 = 8.4
  // Every value is read in upper case, the family too, and written back so.
  EXPECT_EQ(s.Family, "TIMES NEW ROMAN");
  EXPECT_NE(BuildStyleRule(".Cloze", s).find("FONT-FAMILY: TIMES NEW ROMAN;"), std::string::npos);
  EXPECT_FALSE(s.Bold);
  EXPECT_TRUE(s.Italic);
  EXPECT_NE(BuildStyleRule(".Cloze", s).find("FONT-SIZE: 11pt;"), std::string::npos);  // 8 / 0.7 = 11.4

  // A class without a rule: white, black, 15pt shown at 10 (10.5 to even), Arial, normal.
  TStyleSample none = ParseStyleRule("", ".Extract");
  EXPECT_EQ(none, TStyleSample{});
  TStyleSample highlight = ParseStyleRule("", ".Highlight");
  EXPECT_EQ(highlight.Color, 0x0000FFu);
  EXPECT_TRUE(highlight.Bold);
  EXPECT_EQ(highlight.Size, 13);  // 19 x 0.7 = 13.3

  std::uint32_t c = 0;
  EXPECT_TRUE(StyleColorValue("RED", c));
  EXPECT_EQ(c, 0x0000FFu);
  EXPECT_FALSE(StyleColorValue("#12345", c));
  EXPECT_EQ(ColorToHexRGB(0x3399FF), "FF9933");
}

TEST(Stylesheets, SavingReplacesOrAppendsAndDefaultRemoves) {
  const std::string css = ".Cloze {COLOR: red}\r\nBODY {COLOR: black}";
  const std::string rule = BuildStyleRule(".Extract", TStyleSample{});
  const std::string appended = PutStyleRule(css, ".Extract", rule);
  EXPECT_EQ(appended, css + "\r\n" + rule);
  EXPECT_EQ(rule,
            ".Extract\r\n{\r\nBACKGROUND-COLOR: #FFFFFF;\r\nCOLOR: #000000;\r\nFONT-FAMILY: Arial;\r\nFONT-STYLE: "
            "normal;\r\nFONT-WEIGHT: normal;\r\nFONT-SIZE: 14pt;\r\n}");
  const std::string replaced = PutStyleRule(appended, ".cloze", BuildStyleRule(".Cloze", TStyleSample{}));
  EXPECT_EQ(replaced.find("COLOR: red"), std::string::npos);
  EXPECT_NE(replaced.find("BODY {COLOR: black}"), std::string::npos);
  // "Text" stands for BODY.
  EXPECT_EQ(StylesheetSelector("Text"), "BODY");
  EXPECT_EQ(StylesheetSelector("Cloze"), ".Cloze");
  EXPECT_EQ(RemoveStyleRule(css, StylesheetSelector("Text")), ".Cloze {COLOR: red}\r\n");
  EXPECT_EQ(StyleSampleText(".Cloze", "Cloze"), "Cloze [...] Sample");
  EXPECT_EQ(StyleSampleText("BODY", "Text"), "Text Sample");
}

// As a page applies the sheet, the program's classes style only its own marks (a span or font of exactly
// that class, in any case); other selectors, comments, strings and declarations stay as written.
TEST(Stylesheets, TheProgramsClassesAreScopedToItsOwnMarks) {
  const std::string mark = ":is(span, font)[class=\"";
  const struct {
    std::string css, scoped;
  } cases[] = {
      {".Reference {COLOR: red;}", mark + "Reference\" i] {COLOR: red;}"},
      {".clozed,\r\n.headers{x:y}", mark + "clozed\" i],\r\n" + mark + "headers\" i]{x:y}"},
      {"span.Cloze:hover {}", "span" + mark + "Cloze\" i]:hover {}"},
      {"@media print { .Extract {A: b} }", "@media print { " + mark + "Extract\" i] {A: b} }"},
      {".reference-link, .Text, BODY, .x.Cloze2 {}", ".reference-link, .Text, BODY, .x.Cloze2 {}"},
      {"/* .Cloze */ a[title=\".Cloze {\"] {background: url(x.Cloze);}",
       "/* .Cloze */ a[title=\".Cloze {\"] {background: url(x.Cloze);}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScopedStylesheet(c.css), c.scoped) << c.css;
  // Every class of the default sheet is scoped.
  const std::string scoped = ScopedStylesheet(DefaultStylesheetText());
  for (const char* item : StylesheetClasses) {
    if (StylesheetSelector(item) != "BODY") {
      EXPECT_EQ(StyleRuleText(scoped, StylesheetSelector(item)), "") << item;
    }
  }
}

TEST_F(RegistryTest, DefaultStylesheetAndMemberFiles) {
  CreateDefaultStylesheet();
  const std::string def = DefaultStylesheetFile();
  ASSERT_TRUE(fs::exists(def));
  const std::string text = ReadStringFromTextFile(def);
  EXPECT_EQ(ParseStyleRule(StyleRuleText(text, ".Cloze"), ".Cloze").Size, 11);  // 16pt
  EXPECT_EQ(StylePropertyValue(StyleRuleText(text, ".tablelabel"), "FONT-SIZE"), "6PT");
  // An existing file is never overwritten.
  WriteText(def, ".Cloze {COLOR: blue}");
  CreateDefaultStylesheet();
  EXPECT_EQ(ReadStringFromTextFile(def), ".Cloze {COLOR: blue}");

  SilentRegistryChanges = true;
  TStyleRegistry styles;
  EXPECT_EQ(styles.GetStylesheetFile(0), def);
  EXPECT_EQ(styles.GetStylesheetFile(1), def);  // no members: member 1 is no member
  const std::string source = (dir.path() / "mine.css").string();
  WriteText(source, "BODY {COLOR: red}");
  const std::int32_t m = AddRegistryObject(styles, source, "mine", true, 0);
  ASSERT_NE(m, 0);
  const std::string own = styles.GetStylesheetFile(m);
  EXPECT_EQ(ReadStringFromTextFile(own), "BODY {COLOR: red}");
  // A member whose file is missing gets a copy of the default stylesheet.
  fs::remove(own);
  EXPECT_EQ(ReadStringFromTextFile(styles.GetStylesheetFile(m)), ".Cloze {COLOR: blue}");
}

// The one reading of a stylesheet file that the editor and the element window share: a missing file is the
// default look, not a refusal (the editor makes it); a larger or non-regular one is refused with one text.
TEST_F(RegistryTest, AStylesheetFileIsReadOnlyWhenItIsOne) {
  const fs::path folder = dir.path();
  WriteText((folder / "small.css").string(), "BODY {COLOR: red}");
  WriteText((folder / "big.css").string(), "BODY {}");
  fs::resize_file(folder / "big.css", kStylesheetFileBound + 1);
  ASSERT_EQ(::mkfifo((folder / "pipe.css").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::optional<std::string> text;
    std::string refusalStart;
  } cases[] = {
      {"missing.css", std::string(), ""},
      {"small.css", std::string("BODY {COLOR: red}"), ""},
      {"big.css", std::nullopt, "The stylesheet is larger than 4 MB and is not used:\r\nshown"},
      {"pipe.css", std::nullopt, "Error reading file:\r\nshown\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal = "left over";
    EXPECT_EQ(ReadStylesheetFile((folder / c.name).string(), "shown", "used", refusal), c.text);
    EXPECT_EQ(refusal.substr(0, c.refusalStart.size()), c.refusalStart);
    EXPECT_EQ(refusal.empty(), c.refusalStart.empty()) << refusal;
  }
}

// The element text format on real collections: every component type written, read back and written
// again, within one collection and into another; the line rules and the failures of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/open_close.h"
#include "components/component_data.h"
#include "components/collection_link.h"
#include "components/element_text.h"
#include "components/element_text_golden.h"
#include "components/filled_elements.h"
#include "components/naming.h"
#include "foundation/filespace.h"
#include "foundation/text_files.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/registry.h"

namespace {

class ElementTextTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetCollectionObject(&db);
    OpenNew("Alpha");
    ElementTextImport() = TElementTextImport();
    ElementTextImport().Source = db.BasePath;
  }
  void TearDown() override {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    ElementTextImport() = TElementTextImport();
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  void OpenNew(const std::string& name) {
    std::string path = dir.File(name);
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    sink.Clear();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static TElementTextLines Lines(TComponentData& set) {
    TElementTextLines lines;
    TElementTextWriter out(lines);
    set.ComponentsToText(out);
    return lines;
  }
  // Reads the lines into a fresh set of element n and writes it again.
  TElementTextLines RoundTrip(const TElementTextLines& lines, std::int32_t n = 1) {
    TComponentData read(&db);
    read.ElementNo = n;
    TElementTextLines input = lines;
    EXPECT_TRUE(read.LoadFromList(input, false, false)) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(input.empty());
    return Lines(read);
  }
  static std::string Value(const TElementTextLines& lines, const std::string& key, int nth = 0) {
    for (const std::string& l : lines) {
      std::string k, v;
      SplitKeyLine(l, k, v);
      if (k == key && nth-- == 0) return v;
    }
    return "<none>";
  }
  static TElementTextLines Section(std::initializer_list<std::string> blocks, int count = -1) {
    TElementTextLines lines{"ElementColor=-1", "AutoPlay=1", "ComponentNo=" + std::to_string(count < 0 ? int(blocks.size()) : count)};
    int i = 0;
    for (const std::string& b : blocks) {
      ++i;
      lines.push_back("Begin Component #" + std::to_string(i));
      for (const std::string& l : SplitElementText(b)) lines.push_back(l);
      lines.push_back("End Component #" + std::to_string(i));
    }
    return lines;
  }

  // An element with one component of every type, each with members and fields set.
  void FillAllTypes(TComponentData& set) {
    set.ElementNo = 1;
    FillEveryComponentType(db, set, dir, {"Picture", "Question\r\nsecond line", "answer", "Biology", 1});
    set.SetTextItem(14, db.TextRegistry->AddText("<p>web text</p>"), false);
  }

  TDatabase db;
};

TEST_F(ElementTextTest, EveryComponentTypeComesBackByteForByteWithinOneCollection) {
  TComponentData set(&db);
  FillAllTypes(set);
  const TElementTextLines first = Lines(set);
  // Every type's block with its own type word.
  for (const char* word : {"Text", "Spell", "Image", "Sound", "Video", "ELLIPSE", "RECT", "RRECT", "DownLine",
                           "UpLine", "Script", "Binary", "RTF", "HTML", "OLE"})
    EXPECT_NE(std::find(first.begin(), first.end(), std::string("Type=") + word), first.end()) << word;
  EXPECT_EQ(Value(first, "Text"), "Question\x02second line");
  EXPECT_EQ(Value(first, "FontMember"), "Heading");
  EXPECT_EQ(Value(first, "FontStyle"), "BI");
  EXPECT_EQ(Value(first, "ImageName"), "Picture");
  EXPECT_EQ(Value(first, "BackgroundStyle"), "Stretch");
  EXPECT_EQ(Value(first, "ReadPointLength"), "65534");
  EXPECT_EQ(Value(first, "CategoryName"), "Biology");
  EXPECT_EQ(Value(first, "PlayButtonText", 0), "Run it");
  EXPECT_EQ(Value(first, "Color"), "-16777201");
  EXPECT_EQ(RoundTrip(first, 2), first);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // The same members are found again, not added.
  TComponentData read(&db);
  read.ElementNo = 2;
  TElementTextLines input = first;
  ASSERT_TRUE(read.LoadFromList(input, false, false));
  EXPECT_EQ(read.GetImageMember(3), set.GetImageMember(3));
  EXPECT_EQ(read.GetTextItem(1), set.GetTextItem(1));
  EXPECT_EQ(read.GetFontMember(1), set.GetFontMember(1));
  EXPECT_EQ(read.Parameters.CategoryMember, set.Parameters.CategoryMember);
  EXPECT_EQ(read.Parameters.BackgroundImage, set.Parameters.BackgroundImage);
}

// The lines of every type, and the record bytes they give back, exactly as the format has them.
TEST_F(ElementTextTest, EveryComponentTypeWritesItsLinesAndReadsBackItsRecordBytes) {
  TComponentData filled(&db);
  FillAllTypes(filled);
  // Each record also patterned byte by byte, its member fields cleared, so that every field the text
  // carries differs from its neighbours.
  TComponentData patterned(&db);
  patterned.ElementNo = 1;
  for (std::uint8_t t = 0; t <= kLastComponentType; ++t) {
    std::vector<std::uint8_t> record(ComponentRecordSize(t));
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::uint8_t(31 * t + 7 * i + 3);
    for (const int at : {ComponentField::TextMember(t), ComponentField::OtherMember(t)})
      if (at >= 0) std::fill_n(record.begin() + at, 4, 0);
    if (const int at = ComponentField::FontMember(t); at >= 0) std::fill_n(record.begin() + at, 2, 0);
    patterned.AddComponentRecord(t, record);
  }
  for (const int n : {11, 12}) {
    patterned.SetPlayButtonText(n, "Go " + std::to_string(n));
    patterned.SetStopButtonText(n, "Halt " + std::to_string(n));
  }
  namespace golden = element_text_golden;
  const struct {
    TComponentData* set;
    const std::vector<std::string>& lines;
    const std::vector<std::string>& records;
  } cases[] = {{&filled, golden::kFilledLines, golden::kFilledRecords},
               {&patterned, golden::kPatternedLines, golden::kPatternedRecords}};
  for (const auto& c : cases) {
    TElementTextLines lines = Lines(*c.set);
    for (std::string& l : lines)
      if (const std::size_t at = l.find(dir.path().string()); at != std::string::npos)
        l.replace(at, dir.path().string().size(), "<dir>");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
    TComponentData read(&db);
    read.ElementNo = 2;
    TElementTextLines input = Lines(*c.set);
    ASSERT_TRUE(read.LoadFromList(input, false, false));
    ASSERT_EQ(read.ComponentNo, int(c.records.size()));
    for (int n = 1; n <= read.ComponentNo; ++n) {
      std::string hex;
      for (const std::uint8_t b : read.ComponentRecord(n)) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
      }
      EXPECT_EQ(hex, c.records[std::size_t(n) - 1]) << "component " << n;
    }
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElementTextTest, IntoAnotherCollectionOnlyTheSourceNamingValuesDiffer) {
  TComponentData set(&db);
  FillAllTypes(set);
  const TElementTextLines first = Lines(set);
  db.CloseCollection();
  OpenNew("Beta");  // the source stays "Alpha"
  const TElementTextLines second = RoundTrip(first);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string k1, v1, k2, v2;
    SplitKeyLine(first[i], k1, v1);
    SplitKeyLine(second[i], k2, v2);
    EXPECT_EQ(k1, k2);
    if (k1 == "Hyperlink") EXPECT_EQ(v2, "0");
    else if (k1.size() > 4 && k1.substr(k1.size() - 4) == "File") EXPECT_EQ(v1.empty(), v2.empty()) << k1;
    else EXPECT_EQ(v1, v2) << k1;
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A rich text of another collection brings its document, under the name its element text gives it; a
// name the writer shortened stands for the document's whole words.
TEST_F(ElementTextTest, ARichTextOfAnotherCollectionComesWithItsDocumentUnderItsName) {
  std::string longWords;
  for (int i = 0; i < 500; ++i) longWords += "word" + std::to_string(i) + " ";
  longWords.pop_back();
  const std::string header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs24 ";
  struct Case {
    std::string document, name;  // name: "" keeps the name the writer gave
    std::string member;          // the imported member's words
  } cases[] = {{header + "{\\b Bold} words\\par}", "Bold words, as the other collection named them",
                "Bold words, as the other collection named them"},
               {header + longWords + "\\par}", "", longWords}};
  std::vector<TElementTextLines> written;
  for (const Case& c : cases) {
    const std::int32_t m = db.TextRegistry->ImportRTFFile(File("doc.rtf", c.document));
    ASSERT_GT(m, 0);
    TComponentData set(&db);
    set.ElementNo = 1;
    ASSERT_TRUE(set.AddComponent(1, ctRTF));
    set.SetTextItem(1, m, false);
    TElementTextLines lines = Lines(set);
    ASSERT_NE(Value(lines, "RTFName"), "<none>");
    if (!c.name.empty())
      for (std::string& l : lines)
        if (l.rfind("RTFName=", 0) == 0) l = "RTFName=" + c.name;
    written.push_back(lines);
  }
  EXPECT_LT(Value(written[1], "RTFName").size(), longWords.size()) << "the writer shortens a long name";
  db.CloseCollection();
  OpenNew("Beta");
  for (std::size_t i = 0; i < written.size(); ++i) {
    TComponentData read(&db);
    read.ElementNo = 1;
    TElementTextLines input = written[i];
    ASSERT_TRUE(read.LoadFromList(input, false, false)) << ::testing::PrintToString(sink.Texts());
    const std::int32_t member = read.GetTextItem(1);
    ASSERT_GT(member, 0) << i;
    std::string text;
    std::int32_t p = member;
    db.TextRegistry->GetMemberText(p, text);
    EXPECT_EQ(text, cases[i].member) << i;
    EXPECT_EQ(db.TextRegistry->GetMemberFormat(member), tfRTF) << i;
    EXPECT_EQ(db.TextRegistry->ReadRTFDocument(member), cases[i].document) << i;
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElementTextTest, TextValuesKeepBreaksAndTravelByFileAboveTheThreshold) {
  TRegistry& texts = *db.TextRegistry;
  struct Case {
    std::string text;
    bool fileLines;
  } cases[] = {{std::string(180, 'a'), false}, {std::string(181, 'b'), true}, {"\r\nx\r\n\r\ny\r\n", false}};
  for (const Case& c : cases) {
    TComponentData set(&db);
    set.ElementNo = 1;
    ASSERT_TRUE(set.AddComponent(1, ctText));
    set.SetTextItem(1, texts.AddText(c.text), false);
    const TElementTextLines lines = Lines(set);
    EXPECT_EQ(Value(lines, "TextFile") != "<none>", c.fileLines) << c.text.size();
    EXPECT_EQ(RoundTrip(lines), lines);
  }
  EXPECT_EQ(TextToValue("\r\nx\r\n\r\ny\r\n"), "x\x02\x02y");
  EXPECT_EQ(ValueToText("x\x02\x02y"), "x\r\n\r\ny");
  EXPECT_EQ(ValueToText("\x02" "a b\x02"), "\r\na b\r\n");
  EXPECT_EQ(ValueToText("no break"), "no break");
  EXPECT_EQ(ValueToText(""), "");

  // A long text is shortened in the value and restored in full from the registry file.
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "word" + std::to_string(i) + " ";
  TComponentData set(&db);
  set.ElementNo = 1;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  const std::int32_t member = texts.AddText(longText);
  set.SetTextItem(1, member, false);
  const TElementTextLines lines = Lines(set);
  const std::string value = Value(lines, "Text");
  EXPECT_LE(value.size(), 2100u);
  EXPECT_EQ(value.substr(value.size() - 4), " ...");
  TComponentData read(&db);
  TElementTextLines input = lines;
  ASSERT_TRUE(read.LoadFromList(input, false, false));
  std::string back;
  read.GetComponentText(1, back);
  EXPECT_EQ(back, longText.substr(0, longText.size() - 1));
  // A file that is not a registry's text store is not read: the shortened text is taken.
  TElementTextLines forged;
  for (std::string l : lines) {
    if (l.rfind("TextFile=", 0) == 0) l = "TextFile=" + File("secret.txt", longText);
    forged.push_back(l);
  }
  TComponentData other(&db);
  ASSERT_TRUE(other.LoadFromList(forged, false, false));
  other.GetComponentText(1, back);
  EXPECT_EQ(back, value);
}

TEST_F(ElementTextTest, ReaderRulesForKeysWordsAndIndentation) {
  // Indented file text, parameter keys in any case, component keys only in exact case; a button text is
  // cut to 20 bytes on a character boundary.
  std::string text;
  {
    TElementTextWriter file(text);  // the text is whole once the writer is gone
    for (const std::string& line : Section({"Type=ellipse\nCors=(1,2,3,4)\ncolor=99\nColor=7\nStyle=2",
                                            "Type=Program\nCors=(5,6,7,8)\nPlayButtonText=" + std::string(30, 'p'),
                                            "Type=Script\nStopButtonText=" + std::string(19, 's') + "\u00e9!"}))
      file.Line(line);
  }
  text.replace(text.find("ElementColor"), 12, "elementcolor");
  text.replace(text.find("elementcolor=-1"), 15, "elementcolor=42");
  EXPECT_NE(text.find("  Type=ellipse"), std::string::npos);
  std::istringstream in(text + "End Element #1\r\nBegin Component #9\r\n");
  TComponentData set(&db);
  ASSERT_TRUE(set.LoadFromTemplateFile(in, true, false));
  EXPECT_EQ(set.Parameters.ElementColor, 42);
  ASSERT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetComponentType(1), ctEllipse);
  EXPECT_EQ(set.GetColor(1), 7);
  EXPECT_EQ(set.GetLeft(1) >= 0, true);
  EXPECT_EQ(set.GetComponentType(2), ctBinary);
  EXPECT_EQ(set.GetPlayButtonText(2), std::string(20, 'p'));
  EXPECT_EQ(set.GetStopButtonText(3), std::string(19, 's'));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  EXPECT_EQ(BackgroundStyleFromName("stretch"), 3);
  EXPECT_EQ(BackgroundStyleFromName("sideways"), 0);
  // AutoPlay is on only for "1"; an empty Transparent is true.
  TElementTextLines lines = Section({"Type=Text\nTransparent=\nText=hi"});
  lines[1] = "AutoPlay=yes";
  TComponentData other(&db);
  ASSERT_TRUE(other.LoadFromList(lines, false, false));
  EXPECT_EQ(other.Parameters.AutoPlay, 0);
  EXPECT_TRUE(other.GetTransparent(1));
  EXPECT_EQ(other.GetFontMember(1), 0);
}

// A template file read into a set marks it modified, also when it holds no component.
TEST_F(ElementTextTest, ATemplateFileMarksTheSetModified) {
  std::istringstream in("ElementColor=5\r\nComponentNo=0\r\n");
  TComponentData set(&db);
  ASSERT_FALSE(set.Modified);
  ASSERT_TRUE(set.LoadFromTemplateFile(in, true, false));
  EXPECT_EQ(set.ComponentNo, 0);
  EXPECT_EQ(set.Parameters.ElementColor, 5);
  EXPECT_TRUE(set.Modified);
}

// A template file is read as one element block: bounded in size, ended by the block's end, and refused
// when it opens with an element number that is none.
TEST_F(ElementTextTest, ATemplateFileIsReadUnderTheRulesOfAnElementBlock) {
  const std::string section = "ElementColor=5\r\nComponentNo=1\r\nBegin Component #1\r\nType=Text\r\nText=" +
                              std::string(100, 'x') + "\r\nEnd Component #1\r\n";
  struct Case {
    std::string text;
    std::int64_t limit;
    const char* message;  // the beginning of the one message; none when the file is read
  } cases[] = {
      {section, 100000, nullptr},
      {section + "End Element #3\r\nElementColor=9\r\n", 100000, nullptr},
      // Lines each within the bound, together beyond it.
      {section, 120, "Error loading template from a text file\r\n"},
      {"Begin Element #0\r\n" + section, 100000, ""},
  };
  const std::int64_t limit = ImportedTextLimit;
  for (const Case& c : cases) {
    ImportedTextLimit = c.limit;
    sink.Clear();
    std::istringstream in(c.text);
    TComponentData set(&db);
    const bool read = set.LoadFromTemplateFile(in, true, false);
    ImportedTextLimit = limit;
    EXPECT_EQ(read, c.message == nullptr) << c.text;
    EXPECT_EQ(set.Parameters.ElementColor == 5, read) << c.text;
    EXPECT_EQ(set.ComponentNo, read ? 1 : 0) << c.text;
    if (read) {
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    } else {
      ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(sink.Texts()[0].rfind(c.message, 0), 0u) << sink.Texts()[0];
    }
  }
}

TEST_F(ElementTextTest, FailuresReportOnceAndKeepWhatWasRead) {
  struct Case {
    TElementTextLines lines;
    std::vector<std::string> messages;
    int components;
  } cases[] = {
      // A bad value drops its block; the next block takes the same slot after one report.
      {Section({"Type=Text\nColor=red\nCenter=1\nText=lost", "Type=RECT\nColor=5"}, 2),
       {"Cannot read text element", "Wrong component count"}, 1},
      {Section({"Type=Image\nCors=(1,x,3,4)\nDisplayAt=999\nStretch=1"}),
       {"Cannot read coordinates", "Cannot read Display At parameters"}, 1},
      {Section({"Type=Hologram\nText=x"}), {"Unknown element type: "}, 1},
      {Section({"Kind=Text"}), {"Wrong token found in the parsed text file", "Wrong component count"}, 0},
      {TElementTextLines{"ElementColor=1", "Scaled=1"}, {"Wrong token found in the parsed text file"}, 0},
      {TElementTextLines{"ReadPointLength=70000", "ComponentNo=0"}, {"Error loading template from a string list"}, 0},
  };
  for (Case& c : cases) {
    sink.Clear();
    TComponentData set(&db);
    set.LoadFromList(c.lines, false, false);
    const std::vector<std::string> shown = sink.Texts();
    ASSERT_EQ(shown.size(), c.messages.size()) << ::testing::PrintToString(shown);
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i].rfind(c.messages[i], 0), 0u) << shown[i];
    EXPECT_EQ(set.ComponentNo, c.components);
  }
  // The coordinates after a bad "Cors" are the fallback.
  TElementTextLines lines = Section({"Type=Image\nCors=(1,x,3,4)"});
  TComponentData set(&db);
  set.LoadFromList(lines, false, false);
  EXPECT_EQ(set.GetComponentType(1), ctImage);
  // The parameters read before a bad one are kept.
  TElementTextLines parameters{"ElementColor=5", "READPOINTSTART=9", "ReadPointLength=-1", "Scaled=0"};
  TComponentData partly(&db);
  EXPECT_FALSE(partly.LoadFromList(parameters, false, false));
  EXPECT_EQ(partly.Parameters.ElementColor, 5);
  EXPECT_EQ(partly.Parameters.ReadPointStart, 9);
  EXPECT_EQ(partly.Parameters.Scaled, 1);
}

// A number is read as the library reads it in whatever way it is written: sign, blank before it, leading
// zeros; what the library refuses (or what leaves the field) is reported.
TEST_F(ElementTextTest, NumbersReadTheSameHoweverTheyAreWritten) {
  const struct Case {
    std::string value;
    bool read;
    int number;
  } cases[] = {{"12", true, 12},   {"-3", true, -3},  {"+4", true, 4}, {" 5", true, 5},
               {std::string(20, '0') + "12", true, 12}, {"5x", false, 0}, {"", false, 0},  {"-", false, 0},
               {"99999999999999999999", false, 0},     {"2147483648", false, 0}, {"1.5", false, 0}};
  for (const Case& c : cases) {
    sink.Clear();
    TElementTextLines parameters{"ElementColor=" + c.value, "ComponentNo=0"};
    TComponentData set(&db);
    EXPECT_EQ(set.LoadFromList(parameters, false, false), c.read) << c.value;
    if (c.read) {
      EXPECT_EQ(set.Parameters.ElementColor, c.number) << c.value;
      EXPECT_TRUE(sink.Texts().empty()) << c.value << ::testing::PrintToString(sink.Texts());
    } else {
      ASSERT_EQ(sink.Texts().size(), 1u) << c.value;
      EXPECT_EQ(sink.Texts()[0].rfind("Error loading template from a string list", 0), 0u) << sink.Texts()[0];
    }
    // The same number as the first of a component's coordinates; a refused one gives the fallback.
    sink.Clear();
    TElementTextLines block = Section({"Type=RECT\nCors=(" + c.value + ",2,3,4)"});
    TComponentData shape(&db);
    ASSERT_TRUE(shape.LoadFromList(block, false, false)) << c.value;
    EXPECT_EQ(Value(Lines(shape), "Cors"), c.read ? "(" + std::to_string(c.number) + ",2,3,4)" : "(10,10,300,200)")
        << c.value;
    EXPECT_EQ(sink.Texts().empty(), c.read) << c.value << ::testing::PrintToString(sink.Texts());
  }
}

// Blocks usually give their keys in the order they are written in; any other order reads the same.
TEST_F(ElementTextTest, KeysInAnyOrderReadTheSame) {
  TElementTextLines written = Section({"Type=Sound\nPlayAt=3\nCenter=1\nColor=77\nStartPosition=10\nEndPosition=20"
                                       "\nPanel=1\nContinuous=1\nTransparent=0"});
  written.insert(written.begin() + 1, {"Scaled=1", "ReadPointStart=6", "hyperlink=0", "readpointcomponent=2"});
  TElementTextLines reversed{"readpointcomponent=2", "hyperlink=0", "ReadPointStart=6", "Scaled=1", "AutoPlay=1",
                             "ElementColor=-1", "ComponentNo=1", "Begin Component #1", "Type=Sound", "Transparent=0",
                             "Continuous=1", "Panel=1", "EndPosition=20", "StartPosition=10", "Color=77",
                             "Center=1", "PlayAt=3", "End Component #1"};
  TComponentData inOrder(&db), backwards(&db);
  inOrder.ElementNo = backwards.ElementNo = 1;
  ASSERT_TRUE(inOrder.LoadFromList(written, false, false)) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(backwards.LoadFromList(reversed, false, false)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Lines(backwards), Lines(inOrder));
  EXPECT_EQ(inOrder.Parameters.ReadPointStart, 6);
  EXPECT_EQ(inOrder.Parameters.ReadPointComponent, 2);
  EXPECT_EQ(backwards.GetColor(1), 77);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElementTextTest, AComponentWithoutTextKeysTakesNoTextOfTheBlockBefore) {
  // The blocks of one list are read into one text record: each block starts from an empty one.
  TElementTextLines lines = Section({"Type=Text\nText=first", "Type=Text\nCors=(1,2,3,4)", "Type=HTML\nReadOnly=1"});
  TComponentData set(&db);
  ASSERT_TRUE(set.LoadFromList(lines, false, false)) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(set.ComponentNo, 3);
  std::string text;
  set.GetComponentText(1, text);
  EXPECT_EQ(text, "first");
  EXPECT_EQ(set.GetTextItem(2), 0);
  EXPECT_EQ(set.GetTextItem(3), 0);
}

TEST_F(ElementTextTest, AnElementWithoutComponents) {
  TComponentData set(&db);
  set.ElementNo = 1;
  const TElementTextLines lines = Lines(set);
  EXPECT_EQ(lines.back(), "ComponentNo=0");
  EXPECT_EQ(RoundTrip(lines), lines);
  EXPECT_TRUE(sink.Texts().empty());
}

}  // namespace

namespace {

TEST_F(ElementTextTest, ElementBlockLinesInOrderAndTheComponentReaderStopsAtTheHistory) {
  const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
  ASSERT_GT(n, 1);
  TComponentData set(&db);
  set.ElementNo = n;
  ASSERT_TRUE(set.AddComponent(1, ctRect));
  ElementExportOptions().RepetitionHistory = true;
  TElementTextLines lines;
  TElementTextWriter out(lines);
  set.ElementToText(out);
  ElementExportOptions() = TElementExportOptions();
  std::vector<std::string> keys;
  for (const std::string& l : lines) {
    std::string k, v;
    SplitKeyLine(l, k, v);
    keys.push_back(k);
  }
  const std::string e = std::to_string(n);
  const std::vector<std::string> head{"Begin Element #" + e, "Source", "Parent", "ParentTitle", "Priority",
                                      "Begin ElementInfo #" + e, "Title", "Type", "Status", "FirstGrade", "Ordinal",
                                      "Repetitions", "Lapses", "Interval", "LastRepetition", "AFactor", "UFactor",
                                      "RepetitionHistory", "ForgettingIndex", "Reference", "End ElementInfo #" + e,
                                      "ElementColor"};
  ASSERT_GE(keys.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + long(head.size())), head);
  EXPECT_EQ(Value(lines, "Source"), db.BasePath);
  EXPECT_EQ(Value(lines, "Parent"), "1");
  EXPECT_EQ(Value(lines, "Type"), "Item");
  EXPECT_EQ(keys[keys.size() - 3], "Begin RepHist #" + e);
  EXPECT_EQ(keys.back(), "End Element #" + e);

  // The element reader hands the rest of the list on: the component reader stops at the history.
  TElementTextLines rest(lines.begin() + long(head.size()) - 1, lines.end());
  TComponentData read(&db);
  ASSERT_TRUE(read.LoadFromList(rest, false, false));
  EXPECT_EQ(read.ComponentNo, 1);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), "Begin RepHist #" + e);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

// A task list that keeps its tasks in memory, standing where the task-list files will be.
class TMemoryTasks : public ICollectionLink {
public:
  TMemoryTasks() { SetCollectionLink(this); }
  ~TMemoryTasks() override { SetCollectionLink(nullptr); }
  std::string GetDisplayTitle(TDatabase&, std::int32_t) override { return {}; }
  std::int32_t GetTaskTextMember(TDatabase& db, std::int32_t, std::int32_t task) override {
    return task > 0 && std::size_t(task) <= tasks.size() ? db.TextRegistry->AddText(tasks[std::size_t(task) - 1].text) : 0;
  }
  bool ReadTaskValues(TDatabase&, std::int32_t, std::int32_t task, double& value, double& time) override {
    if (task <= 0 || std::size_t(task) > tasks.size()) return false;
    value = tasks[std::size_t(task) - 1].value;
    time = tasks[std::size_t(task) - 1].time;
    return true;
  }
  std::int32_t AddTask(TDatabase&, std::int32_t tasklist, std::int32_t element, const std::string& description,
                       double value, double time) override {
    tasks.push_back({tasklist, element, description, value, time});
    return std::int32_t(tasks.size());
  }
  struct TTask {
    std::int32_t list, element;
    std::string text;
    double value, time;
  };
  std::vector<TTask> tasks;
};

TEST_F(ElementTextTest, ATaskReadFromTextBecomesATaskOfItsListAgain) {
  TMemoryTasks tasks;
  TStandInRecordRegistryNeighbours neighbours;
  SetRecordRegistryNeighbours(&neighbours);
  const std::int32_t n = db.AddElement(0, 1, ElementType::Task, 2);
  TComponentData set(&db);
  set.ElementNo = n;
  TTasklistRecord defaults;
  SetDefaultTasklist(defaults);
  set.Parameters.TasklistMember =
      static_cast<TTasklistRegistry&>(*db.TasklistRegistry).AddTasklist(defaults, "Reading", false);
  set.Parameters.TaskEntry = tasks.AddTask(db, set.Parameters.TasklistMember, n, "Read chapter 3", 2.5, 0.75);
  const TElementTextLines lines = Lines(set);
  EXPECT_EQ(Value(lines, "TasklistName"), "Reading");
  EXPECT_EQ(Value(lines, "TaskName"), "Read chapter 3");
  EXPECT_EQ(Value(lines, "TaskValue"), "2.5");
  EXPECT_EQ(Value(lines, "TaskTime"), "0.75");

  // Read into another element: the list is found by name, made current, and keeps a new task.
  const std::int32_t m = db.AddElement(0, 1, ElementType::Task, 2);
  TComponentData read(&db);
  read.ElementNo = m;
  TElementTextLines input = lines;
  ASSERT_TRUE(read.LoadFromList(input, false, false));
  ASSERT_EQ(tasks.tasks.size(), 2u);
  EXPECT_EQ(tasks.tasks[1].element, m);
  EXPECT_EQ(tasks.tasks[1].text, "Read chapter 3");
  EXPECT_EQ(tasks.tasks[1].value, 2.5);
  EXPECT_EQ(tasks.tasks[1].time, 0.75);
  EXPECT_EQ(read.Parameters.TasklistMember, set.Parameters.TasklistMember);
  EXPECT_EQ(read.Parameters.TaskEntry, 2);
  EXPECT_EQ(neighbours.currentTasklist, set.Parameters.TasklistMember);
  EXPECT_EQ(neighbours.tasklistComboFills, 1);
  EXPECT_EQ(Lines(read), lines);

  // A list unknown here is added; template mode keeps the element's own task.
  input = lines;
  for (std::string& l : input)
    if (l.rfind("TasklistName=", 0) == 0) l = "TasklistName=Writing";
  TComponentData added(&db);
  added.ElementNo = m;
  ASSERT_TRUE(added.LoadFromList(input, false, false));
  std::int32_t writing = 0;
  EXPECT_TRUE(db.TasklistRegistry->FindMemberPosition("Writing", writing));
  EXPECT_EQ(added.Parameters.TasklistMember, writing);
  input = lines;
  TComponentData templ(&db);
  templ.ElementNo = m;
  templ.Parameters.TasklistMember = writing;
  templ.Parameters.TaskEntry = 4;
  ASSERT_TRUE(templ.LoadFromList(input, true, false));
  EXPECT_EQ(templ.Parameters.TasklistMember, writing);
  EXPECT_EQ(templ.Parameters.TaskEntry, 4);
  EXPECT_EQ(tasks.tasks.size(), 3u);
  SetRecordRegistryNeighbours(nullptr);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// An imported element's category: a known one keeps its root while the element lies in its branch; an
// element outside widens the root to the branch that holds both (reported); a new one is made with the
// file's root, its hook being that root when the file gives none.
TEST_F(ElementTextTest, AnImportedCategoryTakesInItsElementsBranch) {
  const std::int32_t branch = db.AddElement(0, 1, ElementType::Topic, 2);
  const std::int32_t inside = db.AddElement(0, branch, ElementType::Topic, 2);
  const std::int32_t outside = db.AddElement(0, 1, ElementType::Topic, 2);
  TCategoryRecord category;
  SetDefaultCategory(category);
  category.Root = branch;
  category.Hook = branch;
  static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(category, "Biology", false);
  std::int32_t biology = 0;
  ASSERT_TRUE(db.CategoryRegistry->FindMemberPosition("Biology", biology));
  const auto read = [&](std::int32_t element, const std::string& name, std::int32_t root, std::int32_t hook) {
    TElementTextLines lines = Section({});
    lines.insert(lines.end() - 1, {"CategoryName=" + name, "CategoryRoot=" + std::to_string(root),
                                   "CategoryHook=" + std::to_string(hook)});
    TComponentData set(&db);
    set.ElementNo = element;
    EXPECT_TRUE(set.LoadFromList(lines, false, false));
    return set.Parameters.CategoryMember;
  };
  const auto stored = [&](std::int32_t member) {
    TCategoryRecord r;
    GetCategory(*db.CategoryRegistry, member, r);
    return r;
  };

  EXPECT_EQ(read(inside, "Biology", outside, outside), biology);
  EXPECT_EQ(stored(biology).Root, branch) << "the file's root does not move a known category";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  EXPECT_EQ(read(outside, "Biology", branch, branch), biology);
  EXPECT_EQ(stored(biology).Root, 1);
  EXPECT_EQ(stored(biology).Hook, 1) << "the element's parent";
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Category root for category \"Biology\" changed\r\n   From: " + ElementCaption(branch) +
                                 "\r\n   To: " + ElementCaption(1));

  sink.Clear();
  const std::int32_t botany = read(inside, "Botany", branch, 0);
  ASSERT_GT(botany, 0);
  EXPECT_EQ(stored(botany).Root, branch);
  EXPECT_EQ(stored(botany).Hook, branch) << "no hook in the file: the root";
  // Neither root nor hook: both the top of the tree.
  const std::int32_t zoology = read(inside, "Zoology", 0, 0);
  ASSERT_GT(zoology, 0);
  EXPECT_EQ(stored(zoology).Root, 1);
  EXPECT_EQ(stored(zoology).Hook, 1);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElementTextTest, ObjectFilesReuseMembersWarnOfStampsAndKeepOneStorage) {
  namespace fs = std::filesystem;
  TComponentData set(&db);
  set.ElementNo = 1;
  SilentRegistryChanges = true;
  const std::int32_t image = db.ImageRegistry->ImportObject(File("pic.png", "PNGDATA"), "Picture");
  SilentRegistryChanges = false;
  std::string stored;
  int status = 0;
  std::int32_t at = image;
  db.ImageRegistry->GetMemberFile(at, 2, stored, false, status);
  ASSERT_FALSE(stored.empty());

  // Same name, same size, another time stamp: the member is reused, with one warning.
  const std::string copy = File("copy.png", "PNGDATA");
  fs::last_write_time(copy, fs::last_write_time(stored) - std::chrono::hours(30));
  std::int32_t member = 0;
  set.IntegrateFile(rkImage, "Picture", false, member, copy);
  EXPECT_EQ(member, image);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Warning! Reusing an existing registry member\r\n   File time stamping mismatch\r\n   "
                                  "Member=\"Picture\"\r\n   Position=" + std::to_string(image) + "\r\n   Existing file=" + stored,
                                  0),
            0u)
      << sink.Texts()[0];
  EXPECT_NE(sink.Texts()[0].find("\r\n   Imported stamp="), std::string::npos);
  sink.Clear();
  fs::last_write_time(copy, fs::last_write_time(stored));
  member = 0;
  set.IntegrateFile(rkImage, "Picture", false, member, copy);
  EXPECT_EQ(member, image);
  EXPECT_TRUE(sink.Texts().empty());

  // A program brought in by text is never trusted.
  member = 0;
  set.IntegrateFile(rkBinary, "Tool", false, member, File("tool.sh", "#!/bin/sh"));
  ASSERT_GT(member, 0);
  EXPECT_FALSE(IsSafe(*db.BinaryRegistry, member));

  // Files of a filespace brought along stay where they lie, taken over with the slot their name gives:
  // the first foreign storage is announced and kept, a second one is refused (its file is copied), a file
  // in no elements folder changes no storage.
  const auto storageFile = [&](const std::string& root, std::int32_t slot) {
    const std::string file = JoinPath(dir.File(root) + "/elements", GetSlotPath(slot)) + ".png";
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << root;
    return file;
  };
  const std::int32_t slot = db.Header.Filespace + 3;
  const std::string first = storageFile("Store", slot);
  member = 0;
  set.IntegrateFile(rkImage, "A", true, member, first);
  ASSERT_GT(member, 0);
  EXPECT_EQ(db.SecondaryPath, dir.File("Store"));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Warning! Creating secondary storage at:\r\n   " + dir.File("Store")});
  EXPECT_EQ(db.ImageRegistry->GetFilespaceSlot(member), slot);
  std::string file;
  at = member;
  db.ImageRegistry->GetMemberFile(at, 2, file, false, status);
  EXPECT_TRUE(fs::equivalent(file, first)) << file;
  EXPECT_FALSE(fs::exists(db.GetSlotPath(slot, "png", 0))) << "no copy in the collection's own filespace";
  sink.Clear();
  member = 0;
  set.IntegrateFile(rkImage, "B", true, member, storageFile("Other", slot + 1));
  EXPECT_GT(member, 0);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Secondary storage conflict!\r\n   Storage requested: ", 0), 0u);
  at = member;
  db.ImageRegistry->GetMemberFile(at, 2, file, false, status);
  EXPECT_EQ(file.find(dir.File("Other")), std::string::npos) << file;  // copied into the collection
  sink.Clear();
  member = 0;
  const std::string loose = File("loose.png", "LOOSE");
  set.IntegrateFile(rkImage, "C", true, member, loose);
  EXPECT_GT(member, 0);
  EXPECT_EQ(db.SecondaryPath, dir.File("Store"));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"File absent from integrated storage:\r\n" + loose});
}

}  // namespace

#include "collection/history.h"
#include "components/element_text_reader.h"

namespace {

TEST_F(ElementTextTest, AnElementBlockIsReadBackWithItsRecordComponentsAndHistory) {
  const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
  TElementInfo info;
  db.ReadElementInfo(n, info);
  info.Status = ElementStatus::Memorized;
  info.Repetitions = 3;
  info.Lapses = 1;
  info.Interval = 12;
  info.LastRepetition = 2;
  info.AFactor = 2750;
  info.UFactor = 1800;
  info.ForgettingIndex = 8;
  info.Ordinal = 12.5;
  std::int32_t link = 0;
  AddHistoryRecord(db, n, 1, 0, 0, 1, 0, 4, 2.5, 10, 0, link);
  AddHistoryRecord(db, n, 2, 1, 1, 2, 0, 2, 2.75, 10, 1.8, link);
  info.RepHist = link;
  db.WriteElementInfo(n, info);
  TComponentData set(&db);
  set.ElementNo = n;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetTextItem(1, db.TextRegistry->AddText("What is the capital of Peru?"), false);
  ASSERT_TRUE(set.AddComponent(2, ctRect));
  ElementExportOptions().RepetitionHistory = true;
  TElementTextLines lines;
  TElementTextWriter out(lines);
  set.ElementToText(out);
  ElementExportOptions() = TElementExportOptions();

  struct Case {
    const char* what;
    std::int32_t element;  // the element the block is meant for (0: its own number)
    bool history, components;
  } cases[] = {{"everything", 0, true, true}, {"record only", 0, false, false}, {"into another element", 2, true, true}};
  for (const Case& c : cases) {
    TComponentData read(&db);
    TElementData data;
    InitElementData(data, db, c.element, false, false, c.history, c.components, &read);
    TElementTextLines input = lines;
    ASSERT_TRUE(ReadElementFromList(db, input, data)) << c.what;
    EXPECT_EQ(data.NumberInFile, n);
    EXPECT_EQ(data.Element, c.element ? c.element : n) << c.what;
    EXPECT_EQ(data.Source, db.BasePath);
    EXPECT_EQ(data.Parent, 1);
    const TElementInfo& r = data.ElementInfo;
    EXPECT_EQ(r.Type, ElementType::Item);
    EXPECT_EQ(r.Status, ElementStatus::Memorized);
    EXPECT_EQ(r.Repetitions, 3);
    EXPECT_EQ(r.Lapses, 1);
    EXPECT_EQ(r.Interval, 12);
    EXPECT_EQ(r.LastRepetition, 2);
    EXPECT_EQ(r.AFactor, 2750);
    EXPECT_EQ(r.UFactor, 1800);
    EXPECT_EQ(r.ForgettingIndex, 8);
    EXPECT_EQ(r.Ordinal, 12.5);
    EXPECT_EQ(r.RepHist, 0);
    EXPECT_EQ(read.ComponentNo, c.components ? 2 : 0) << c.what;
    EXPECT_EQ(data.History.size(), c.history ? 3u : 0u) << c.what;  // two records and the record's state
    if (c.components) {  // otherwise the component lines are left to whoever reads them
      ASSERT_FALSE(input.empty());
      EXPECT_EQ(input.front(), "End Element #" + std::to_string(n)) << c.what;
    }
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElementTextTest, ElementBlockEdges) {
  // Neutral comes back as Neutral; a block without priority and record keeps a new element's defaults.
  TElementTextLines neutral{"Begin Element #5", "Source=" + db.BasePath, "Parent=1", "ParentTitle=", "Priority=12,5",
                            "Begin ElementInfo #5", "Title=Plain", "Type=Neutral", "Status=Pending", "FirstGrade=0",
                            "Ordinal=1.000000", "Repetitions=0", "Lapses=0", "Interval=0", "LastRepetition=0",
                            "AFactor=3,500", "UFactor=0.000", "RepetitionHistory=77", "ForgettingIndex=0",
                            "Reference=#Title: Plain", "End ElementInfo #5", "End Element #5"};
  TElementData data;
  InitElementData(data, db, 0, false, false, false, false, nullptr);
  ASSERT_TRUE(ReadElementFromList(db, neutral, data));
  EXPECT_EQ(data.ElementInfo.Type, ElementType::Neutral);
  EXPECT_EQ(data.ElementInfo.AFactor, 3500);
  EXPECT_EQ(data.Priority, 12.5);
  EXPECT_EQ(data.Title, "Plain");
  EXPECT_EQ(data.Reference, "#Title: Plain");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  TElementTextLines bare{"Begin Element #9", "Source=/elsewhere/Other", "Parent=x", "ParentTitle=", "ElementColor=1",
                         "ComponentNo=0", "End Element #9"};
  ElementTextImport().RenumberingActive = true;
  ElementTextImport().Renumbering = {{9, 3}};
  TComponentData read(&db);
  InitElementData(data, db, 0, false, false, true, true, &read);
  TElementInfo fresh;
  db.NewElementInfo(fresh, ElementType::Item);
  ASSERT_TRUE(ReadElementFromList(db, bare, data));
  EXPECT_EQ(data.Element, 3);
  EXPECT_EQ(read.ElementNo, 3);
  EXPECT_EQ(data.Priority, 0);
  EXPECT_EQ(data.Parent, 0);
  EXPECT_EQ(ElementTextImport().Source, "/elsewhere/Other");
  fresh.TitlePtr = data.ElementInfo.TitlePtr;
  EXPECT_EQ(data.ElementInfo, fresh);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong parent x"});
  sink.Clear();

  // A wrong key, in the block's head or in its record, ends the block with one report; an empty list is
  // an error of the file.
  const std::vector<TElementTextLines> wrongKeys{
      {"Begin Element #4", "Origin=/x", "Parent=1"},
      {"Begin Element #4", "Source=/x", "Parent=1", "ParentTitle=", "Begin ElementInfo #4", "Title=t", "Typ=Item",
       "Status=Pending", "End ElementInfo #4", "End Element #4"},
      {"Begin Element #4", "Source=/x", "Parent=1", "ParentTitle=", "Begin ElementInfo #4", "Title=t", "Type=Item",
       "Status=Pending", "FirstGrade=8", "Ordinal=1", "Repetitions=0", "Lapses=0", "Interval=0",
       "LastRepetition=0", "AFactor=3", "UFactor=2", "RepetitionHistory=0", "ForgettingIndex=10",
       "Referencex=", "End ElementInfo #4", "End Element #4"}};
  for (const TElementTextLines& lines : wrongKeys) {
    TElementTextLines wrong = lines;
    EXPECT_FALSE(ReadElementFromList(db, wrong, data)) << lines[6 % lines.size()];
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts()[0].find("Wrong token found in the parsed text file"), std::string::npos);
    sink.Clear();
  }
  TElementTextLines empty;
  EXPECT_FALSE(ReadElementFromList(db, empty, data));
  EXPECT_EQ(sink.Texts().size(), 1u);
}

}  // namespace

namespace {

// The record block is the one of the block's own number; the history is found after lines that hold a '#'
// in other words, and a line that holds the element's end line ends the search for it.
TEST_F(ElementTextTest, TheRecordAndHistoryAreFoundByTheirMarkers) {
  const auto block = [&](const std::string& info, const std::string& text) {
    return TElementTextLines{"Begin Element #12", "Source=" + db.BasePath, "Parent=1", "ParentTitle=", info,
                             "Title=Twelve", "Type=Item", "Status=Pending", "FirstGrade=8", "Ordinal=1", "Repetitions=0",
                             "Lapses=0", "Interval=0", "LastRepetition=0", "AFactor=3", "UFactor=2",
                             "RepetitionHistory=0", "ForgettingIndex=10", "Reference=", "End ElementInfo #12",
                             "ComponentNo=1", "Begin Component #1", "Type=Text", text, "End Component #1",
                             "  Begin RepHist #12", "Rep=1 Date=10.03.24 Int=2 Grade=4", "Rep=2 Date=12.03.24 Int=5",
                             "End RepHist #12", "End Element #12"};
  };
  const struct Case {
    std::string info, text, title;
    std::size_t history;
    std::vector<std::string> messages;
  } cases[] = {
      {"Begin ElementInfo #12", "Text=Item #4 of 5", "Twelve", 2, {}},
      {"  Begin ElementInfo #12", "Text=#Begin #End Element", "Twelve", 2, {}},
      {"Begin ElementInfo #12", "Text=#1: see End Element #3", "Twelve", 0, {}},
      {"Begin ElementInfo #13", "Text=plain", "", 2, {"Element #12 started with: Begin ElementInfo #13"}},
  };
  for (const Case& c : cases) {
    sink.Clear();
    TElementData data;
    InitElementData(data, db, 0, false, false, true, false, nullptr);
    TElementTextLines lines = block(c.info, c.text);
    ASSERT_TRUE(ReadElementFromList(db, lines, data)) << c.info << c.text;
    EXPECT_EQ(data.Title, c.title) << c.info;
    EXPECT_EQ(data.History.size(), c.history) << c.text;
    EXPECT_EQ(sink.Texts(), c.messages) << c.info;
  }
}

}  // namespace

namespace {

TEST_F(ElementTextTest, ElementLinesComeOneBlockAtATimeFromAFile) {
  std::istringstream file(
      "Begin Element #3\r\n  Source=/a\r\n\r\n  Parent=1\r\nEnd Element #3\r\n"
      "Begin Element #0\r\nSource=/b\r\nEnd Element #0\r\n"
      "Begin Element #4\r\nEnd Element #4\r\n");
  TElementTextLines lines;
  ASSERT_TRUE(ReadElementLines(file, lines));
  EXPECT_EQ(lines, (TElementTextLines{"Begin Element #3", "  Source=/a", "  Parent=1", "End Element #3"}));
  EXPECT_FALSE(ReadElementLines(file, lines));  // number 0: the block is dropped
  EXPECT_TRUE(lines.empty());
  // What followed the dropped opener up to the next block is an error of the file, reported once.
  ASSERT_TRUE(ReadElementLines(file, lines));
  TElementData data;
  InitElementData(data, db, 0, false, false, false, false, nullptr);
  EXPECT_FALSE(ReadElementFromList(db, lines, data));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Errors in imported text file\r\nElement text: Source=/b\r\nEnd Element #0\r\n");
  ASSERT_TRUE(ReadElementLines(file, lines));
  EXPECT_EQ(lines.front(), "Begin Element #4");
  EXPECT_FALSE(ReadElementLines(file, lines));
}

// The readers take lines from the front and the next block is read into the same list: every step
// leaves the lines a deque would hold, and a line taken keeps its room for the next block.
TEST(ElementTextLinesTest, TakenLinesLeaveWhatADequeWouldHoldAndKeepTheirRoom) {
  const std::string longLine(100, 'x');
  struct TCase {
    const char* name;
    std::vector<std::string> steps;  // "+text" pushes, "-" pops the front, "e" adds an empty line, "c" clears,
                                     // "rN" resizes, "xA,B" erases [A,B), "iK" inserts two lines at K,
                                     // "a" assigns the lines themselves from a copy, "=" copies, "m" moves
  };
  const std::vector<TCase> cases = {
      {"a block read, taken whole, the next read", {"+a", "+" + longLine, "+c", "-", "-", "-", "+d", "+e", "-", "+f"}},
      {"lines left when the next block comes", {"+a", "+b", "+c", "-", "r0", "+d", "e", "r4", "r1"}},
      {"lines before an opener erased", {"+a", "+b", "-", "+c", "+d", "x0,2", "+e", "x1,2", "x0,0"}},
      {"a line erased inside, then pushed behind", {"+a", "+b", "+c", "x1,2", "+d", "-", "i1", "i0", "-", "+f"}},
      {"copied, moved, assigned, cleared", {"+a", "+b", "-", "=", "+c", "m", "a", "-", "c", "e", "+g", "="}},
  };
  for (const TCase& c : cases) {
    TElementTextLines lines;
    std::deque<std::string> expected;
    for (const std::string& step : c.steps) {
      const std::string arg = step.substr(1);
      switch (step[0]) {
        case '+':
          lines.push_back(arg);
          expected.push_back(arg);
          break;
        case '-':
          lines.pop_front();
          expected.pop_front();
          break;
        case 'e':
          lines.emplace_back() = "new";
          expected.emplace_back() = "new";
          break;
        case 'c':
          lines.clear();
          expected.clear();
          break;
        case 'r':
          lines.resize(std::stoul(arg));
          expected.resize(std::stoul(arg));
          break;
        case 'x': {
          const std::size_t a = std::stoul(arg), b = std::stoul(arg.substr(arg.find(',') + 1));
          lines.erase(lines.begin() + std::ptrdiff_t(a), lines.begin() + std::ptrdiff_t(b));
          expected.erase(expected.begin() + std::ptrdiff_t(a), expected.begin() + std::ptrdiff_t(b));
          break;
        }
        case 'i': {
          const auto k = std::ptrdiff_t(std::stoul(arg));
          lines.insert(lines.begin() + k, {"i1", "i2"});
          expected.insert(expected.begin() + k, {"i1", "i2"});
          break;
        }
        case 'a': {
          const std::vector<std::string> copy(lines.begin(), lines.end());
          lines.assign(copy.begin(), copy.end());
          break;
        }
        case '=': {
          const TElementTextLines copy = lines;
          lines = copy;
          break;
        }
        case 'm': {
          TElementTextLines moved = std::move(lines);
          lines = std::move(moved);
          break;
        }
      }
      ASSERT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
                std::vector<std::string>(expected.begin(), expected.end()))
          << c.name << ", after " << step;
      ASSERT_EQ(lines.size(), expected.size()) << c.name;
      ASSERT_EQ(lines.empty(), expected.empty()) << c.name;
      if (!expected.empty()) {
        EXPECT_EQ(lines.front(), expected.front()) << c.name;
        EXPECT_EQ(lines.back(), expected.back()) << c.name;
        EXPECT_EQ(lines[expected.size() - 1], expected.back()) << c.name;
      }
    }
  }
  // A block of long lines taken whole: the next block's lines are read into their room.
  TElementTextLines lines;
  for (int i = 0; i < 3; ++i) lines.push_back(longLine);
  while (!lines.empty()) lines.pop_front();
  const std::string& next = lines.emplace_back();
  EXPECT_TRUE(next.empty());
  EXPECT_GE(next.capacity(), longLine.size());
  // Lines left behind with new ones read after them, block after block: what is held stays bounded.
  for (int block = 0; block < 1000; ++block) {
    for (int i = 0; i < 5; ++i) lines.push_back("line");
    while (lines.size() > 1) lines.pop_front();
  }
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_LE(lines.Held(), 16u);
}

}  // namespace

// A key line is split the same whatever its length, its indent, the bytes around its "=" and where
// that stands: as a reading byte by byte splits it.
TEST(ElementTextKeyLines, SplitAsReadByteByByte) {
  const auto plain = [](std::string_view line, std::string_view& key, std::string_view& value) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    const std::size_t eq = line.find('=');
    const std::size_t keyEnd = eq == std::string_view::npos ? end : eq;
    std::size_t b = 0, e = keyEnd;
    while (b < keyEnd && line[b] == ' ') ++b;
    while (e > b && line[e - 1] == ' ') --e;
    key = line.substr(b, e - b);
    value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1, end - eq - 1);
    return eq != std::string_view::npos;
  };
  // Bytes one bit or one step from "=", and a blank, around it.
  const char fills[] = {'k', '<', '>', '\xbd', '\x01', ' ', '\x3c' + 1};
  std::size_t cases = 0, straightCases = 0;
  for (std::size_t size = 0; size <= 44; ++size)
    for (const std::size_t indent : {0, 1, 3, 7, 8, 9, 16, 17, 33})
      for (const char fill : fills)
        for (const char* tail : {"", "\r", " \r\n"})
          for (std::size_t eq = 0; eq <= size; ++eq) {  // size: none
            if (indent > size) continue;
            std::string line = std::string(indent, ' ') + std::string(size - indent, fill);
            if (eq < size) line[eq] = '=';
            if (eq + 5 < size) line[eq + 5] = '=';  // only the first counts
            line += tail;
            SCOPED_TRACE(::testing::PrintToString(line));
            std::string_view key, value, plainKey, plainValue;
            EXPECT_EQ(SplitKeyLine(line, key, value), plain(line, plainKey, plainValue));
            EXPECT_EQ(key, plainKey);
            EXPECT_EQ(value, plainValue);
            EXPECT_EQ(FindEquals(line), line.find('='));
            EXPECT_EQ(LeadingBlanks(line), std::min(line.find_first_not_of(' '), line.size()));
            // The key spelled as found and followed straight by its "=": the same value.
            std::string_view direct;
            const std::size_t first = line.find('=');
            const bool straight = first != std::string::npos && first == LeadingBlanks(line) + plainKey.size();
            EXPECT_EQ(ValueOfKey(line, plainKey, direct), straight);
            if (straight) {
              EXPECT_EQ(direct, plainValue);
            }
            EXPECT_FALSE(ValueOfKey(line, std::string(plainKey) + "x", direct));
            straightCases += straight;
            ++cases;
          }
  EXPECT_GT(cases, 10000u);
  EXPECT_GT(straightCases, 1000u);
}

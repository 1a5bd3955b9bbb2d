/*
 * Checks the lookups that turn element, registry and file codes into words, icons and colours and
 * back, together with helpers for intervals, factors and item texts. Captions and day texts take
 * no collection argument and reach it through global state, so those tests first put up a test
 * collection, and the caption tests add a title link that registers itself while it lives. A
 * scripted sink records messages, which lets a test show both that a fallback value came back and
 * whether the user was told.
 */
#include "components/naming.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "component_test_support.h"
#include "components/collection_link.h"
#include "foundation/formats.h"
#include "support/scripted_sink.h"

namespace {

// Gives every element a title with a line break in it, so the caption tests can see the break
// replaced by a bar.
class TTitles : public TStandInCollectionLink {
public:
  // The link is registered by address, so the object must outlive every caption call. Declared
  // after the collection in a test, it is destroyed and withdrawn first.
  TTitles() { SetCollectionLink(this); }
  ~TTitles() override { SetCollectionLink(nullptr); }
  std::string GetDisplayTitle(TDatabase&, std::int32_t n) override { return "Line one\r\nline two " + std::to_string(n); }
};

TEST(Naming, TypeAndStatusWords) {
  ScriptedSink sink;
  EXPECT_EQ(ElementTypeName(0), "Topic");
  EXPECT_EQ(ElementTypeName(3), "Neutral");
  // A number outside the list gives an empty name without a message, unlike an unknown word
  // further down.
  EXPECT_EQ(ElementTypeName(4), "");
  EXPECT_EQ(ElementStatusName(1), "Memorized");
  EXPECT_EQ(ElementStatusName(9), "");
  EXPECT_EQ(ElementTypeFromWord("task"), 2);
  EXPECT_EQ(ElementTypeFromWord("Topic"), 0);
  EXPECT_EQ(ElementStatusFromWord("deleted"), 3);
  EXPECT_EQ(ElementTypeFromWord("Neutral"), 3);  // the word written for a neutral element reads back
  EXPECT_TRUE(sink.shown.empty());
  // Unknown words fall back to type 1 and status 2, and the message shows the word in capitals.
  EXPECT_EQ(ElementTypeFromWord("Lecture"), 1);
  EXPECT_EQ(ElementStatusFromWord("lost"), 2);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Wrong element type: LECTURE", "Wrong element status: LOST"}));
  EXPECT_EQ(TriStateName(0), "-");
  EXPECT_EQ(TriStateName(2), "True");
}

TEST(Naming, ElementCaptionsOfTheOpenCollection) {
  ScriptedSink sink;
  TTestCollection collection(2);
  TTitles titles;
  TElementInfo info = collection.Info(2);
  info.Type = ElementType::Topic;
  // Only element 2 is rewritten as a topic, so the two captions below differ just if the type is
  // read from the stored element.
  collection.db.WriteElementInfo(2, info);
  // Numbers outside the two elements of the collection get the bare form, with no message.
  EXPECT_EQ(ElementCaption(0), "Element #0");
  EXPECT_EQ(ElementCaption(3), "Element #3");
  EXPECT_EQ(ElementCaption(1), "Item #1: Line one|line two 1");
  EXPECT_EQ(ElementCaption(2), "Topic #2: Line one|line two 2");
  EXPECT_TRUE(sink.shown.empty());
}

class TUnreadableTitles : public TStandInCollectionLink {
public:
  TUnreadableTitles() { SetCollectionLink(this); }
  ~TUnreadableTitles() override { SetCollectionLink(nullptr); }
  std::string GetDisplayTitle(TDatabase&, std::int32_t) override { throw std::runtime_error("read error 5"); }
};

// An element that cannot be read is named by its number, and the message names only the element.
TEST(Naming, AnElementThatCannotBeReadKeepsItsNumberAsCaption) {
  ScriptedSink sink;
  TTestCollection collection(2);
  TUnreadableTitles titles;
  EXPECT_EQ(ElementCaption(2), "Element #2");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot access element #2"});
}

TEST(Naming, DayTexts) {
  ScriptedSink sink;
  TTestCollection collection(1);
  TFormatSettings saved = FormatSettings();
  // The format settings are global. Defaults are put in so that the date text does not depend on
  // the machine, and the saved ones go back at the end for later tests.
  FormatSettings() = TFormatSettings();
  collection.db.Header.FirstDay = 0;  // day 1 is 1980-01-01
  EXPECT_EQ(DayToDateText(1), "1980-01-01");
  // 1980 is a leap year of 366 days, so day 367 is the first of the next year.
  EXPECT_EQ(DayToDateText(367), "1981-01-01");
  EXPECT_EQ(DayToDateText(-2000000), "-");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong repetition day -2000000"});
  FormatSettings() = saved;
}

TEST(Naming, MemberFormatsAndFileClasses) {
  struct Case {
    std::uint8_t kind, format;
    const char* name;
  };
  // Some kinds ignore the format, as kind 5 does with 77; others name only certain formats and
  // give a dash for the rest. The casts to int make a failure print numbers instead of characters.
  for (const Case c : {Case{1, 3, "UTF8 Text"}, Case{1, 4, "-"}, Case{4, 3, "BMP (KR7)"}, Case{5, 77, "Sound"},
                       Case{9, 88, "Unsafe"}, Case{9, 44, "Safe"}, Case{9, 2, "-"}, Case{10, 3, "Template"},
                       Case{8, 0, "-"}, Case{18, 0, "-"}, Case{0, 0, "-"}, Case{2, 0, "none"}, Case{16, 1, "-"},
                       Case{4, 5, "PNG"}, Case{4, 6, "-"}})
    EXPECT_EQ(MemberFormatName(c.kind, c.format), c.name) << int(c.kind) << "/" << int(c.format);

  // A leading dot and the case of the letters do not matter; 0 means no format is known.
  EXPECT_EQ(ExtensionToFormat(".jpeg"), 2);
  EXPECT_EQ(ExtensionToFormat("Txt"), 3);
  EXPECT_EQ(ExtensionToFormat("png"), 5);
  EXPECT_EQ(ExtensionToFormat("doc"), 0);
  EXPECT_EQ(ExtensionToFormat(".svg"), 0);  // a drawing is no picture format of the registry
  EXPECT_EQ(ExtensionToRegistryKind("svg"), 9);
  EXPECT_EQ(ExtensionToRegistryKind("exe"), 9);
  EXPECT_EQ(ExtensionToRegistryKind("Mp3"), 5);
  EXPECT_EQ(ExtensionToRegistryKind("mpeg"), 6);
  EXPECT_EQ(ExtensionToRegistryKind("flt"), 1);
  EXPECT_EQ(ExtensionToRegistryKind("wmf"), 4);
}

TEST(Naming, IntrusiveFilesLieInTheFilespaceOutsidePageFolders) {
  TTestCollection collection(1);
  const std::string base = collection.db.BasePath;
  EXPECT_TRUE(IsIntrusiveFile(base + "/elements/1/12.htm"));
  // The folder name is compared without regard to case.
  EXPECT_TRUE(IsIntrusiveFile(base + "/ELEMENTS/1/12.htm"));
  EXPECT_FALSE(IsIntrusiveFile(base + "/elements/1/page_files/a.gif"));
  EXPECT_FALSE(IsIntrusiveFile("/somewhere/else/12.htm"));
}

TEST(Naming, IconsColoursIntervalsAndFactors) {
  // (type, status) -> icon: pending topic, item and task 5, 4, 6; memorized ones 2, 1, 3; every dismissed
  // element 7; 2 for neutral and deleted elements and values out of range.
  const struct {
    std::uint8_t type, status;
    int icon;
  } icons[] = {{0, 0, 5}, {0, 1, 2}, {0, 2, 7}, {0, 3, 2}, {1, 0, 4}, {1, 1, 1}, {1, 2, 7}, {1, 3, 2},
               {2, 0, 6}, {2, 1, 3}, {2, 2, 7}, {2, 3, 2}, {3, 0, 2}, {3, 1, 2}, {3, 2, 7}, {3, 3, 2},
               {4, 0, 2}, {0, 4, 2}};
  for (const auto& c : icons)
    EXPECT_EQ(ElementIconIndex(c.type, c.status), c.icon) << int(c.type) << "/" << int(c.status);

  // Text without a readable number gives the plain window colour.
  EXPECT_EQ(PercentTextToColor("abc%"), clWindow);
  EXPECT_EQ(PercentTextToColor("30%"), 0x00FFFFFF);       // the bottom of the scale is white
  EXPECT_EQ(PercentTextToColor("80%"), 0x000000FF);       // kind 0 at the top: red
  EXPECT_EQ(PercentTextToColor("100%", 2), 0x00FF0000);   // kind 1 at the top: blue
  EXPECT_EQ(PriorityToColor(100), 0x00FFFFFF);            // v = 0: below the tinting range

  TElementInfo info;
  info.Repetitions = 2;
  info.Interval = 30;
  info.UFactor = 1500;
  // UFactor is held in thousandths: 1500 is 1.5, and 30 / 1.5 = 20. With a single repetition there
  // is no earlier interval, hence 0.
  EXPECT_EQ(PreviousInterval(info), 20);
  info.Repetitions = 1;
  EXPECT_EQ(PreviousInterval(info), 0);
  ScriptedSink sink;
  info.Repetitions = 3;
  info.UFactor = 0;
  // A zero factor is reported and answered with 0 instead of being divided by.
  EXPECT_EQ(PreviousInterval(info), 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"UFactor=0"});

  // A topic's 2.0 becomes an item's 6.5, and an item's 1.3 becomes a topic's 1.05. Topics and
  // tasks share a scale, so 1.7 passes unchanged, and a change to type 3 leaves the value alone.
  EXPECT_DOUBLE_EQ(ConvertAFactorForType(0, 1, 2.0), 6.5);
  EXPECT_DOUBLE_EQ(ConvertAFactorForType(1, 0, 1.3), 1.05);
  EXPECT_DOUBLE_EQ(ConvertAFactorForType(1, 2, 9.0), 2.0);  // clamped first
  EXPECT_DOUBLE_EQ(ConvertAFactorForType(0, 2, 1.7), 1.7);
  EXPECT_DOUBLE_EQ(ConvertAFactorForType(1, 3, 4.0), 4.0);
  info.Type = ElementType::Topic;
  // The element holds the factor in thousandths, so 2000 is converted as 2.0 and written back as
  // 6500.
  info.AFactor = 2000;
  ConvertElementAFactor(info, 1);
  EXPECT_EQ(info.AFactor, 6500);
}

TEST(Naming, TaskStatusAndItemTexts) {
  TComponentData set(nullptr);
  set.Parameters.TaskEntry = 4;
  set.Parameters.TasklistMember = 2;
  TElementInfo info;
  info.Type = ElementType::Task;
  VerifyTaskStatus(set, info);
  EXPECT_EQ(set.Parameters.TaskEntry, 4);
  EXPECT_FALSE(set.Modified);
  info.Type = ElementType::Item;
  // An element that is not a task may not keep a task entry; clearing it marks the set as
  // modified, while the call for a real task above changed nothing.
  VerifyTaskStatus(set, info);
  EXPECT_EQ(set.Parameters.TaskEntry, 0);
  EXPECT_TRUE(set.Modified);

  TItemTexts texts;
  texts.Question = "  Why?  ";
  texts.Answers = {"", " one", "  ", "two ", "", "", "three"};
  // Answers are trimmed, blank ones dropped and the rest moved up in their order; Count is set
  // from what remains.
  CompactItemTexts(texts);
  EXPECT_EQ(texts.Question, "Why?");
  EXPECT_EQ(texts.Count, 3);
  EXPECT_EQ(texts.Answers[0], "one");
  EXPECT_EQ(texts.Answers[1], "two");
  EXPECT_EQ(texts.Answers[2], "three");
  EXPECT_EQ(texts.Answers[3], "");
  EXPECT_EQ(texts.Answers[6], "") << "the place an answer moved down from is empty";
  ClearItemTexts(texts);
  EXPECT_EQ(texts.Count, 0);
  EXPECT_EQ(texts.Question, "");
}

}  // namespace

/*
 * Checks the predefined component layouts and the merge that brings an element's components into
 * such a layout. A test fills a TComponentData through SetPredefinedTemplate, then reads it back
 * through getters or from the raw component records. In the merge tests ImportTemplateContent is
 * called on the template with the element as its argument, so the template is the side that
 * changes. The mode decides what happens to components without a counterpart and whether the
 * element's parameters are taken. Component numbers start at 1, and click-play references have to
 * follow when the numbers move.
 */
#include <gtest/gtest.h>

#include "component_test_support.h"
#include "components/component_data.h"
#include "support/scripted_sink.h"

namespace {

// One component reduced to what the layout tables fix, so a whole set can be compared with a table
// in a single check.
struct TLayoutRow {
  std::uint8_t type;
  std::int16_t left, top, width, height;  // stored 1/10000 units
  std::uint8_t displayAt;
};

std::vector<TLayoutRow> Layout(const TComponentData& set) {
  std::vector<TLayoutRow> rows;
  for (int n = 1; n <= set.ComponentNo; ++n) {
    const auto r = set.ComponentRecord(n);
    // Coordinates are stored low byte first, two bytes each from offset 0. The cast to 16 bits
    // brings back the sign of a negative one.
    const auto at = [&](int i) { return std::int16_t(r[i] | (r[i + 1] << 8)); };
    rows.push_back({set.GetComponentType(n), at(0), at(2), at(4), at(6), r[8]});
  }
  return rows;
}

// Comparing two vectors of rows needs this operator, and it has to stay in the namespace of
// TLayoutRow to be found from inside the library templates.
bool operator==(const TLayoutRow& a, const TLayoutRow& b) {
  return a.type == b.type && a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
         a.displayAt == b.displayAt;
}
// Lets a failed comparison print readable rows. The int casts matter, since a std::uint8_t would
// go to the stream as a character.
std::ostream& operator<<(std::ostream& os, const TLayoutRow& r) {
  return os << int(r.type) << " (" << r.left << "," << r.top << "," << r.width << "," << r.height << ") "
            << int(r.displayAt);
}

// Kinds run from 1 to 14; the numbers just outside that range give an empty name instead of
// failing.
TEST(PredefinedTemplates, NamesOfTheFourteenKinds) {
  EXPECT_EQ(TemplateKindName(0), "");
  EXPECT_EQ(TemplateKindName(15), "");
  EXPECT_EQ(TemplateKindName(1), "RTF Item");
  EXPECT_EQ(TemplateKindName(7), "Multiple Choice");
  EXPECT_EQ(TemplateKindName(14), "YouTube");
}

// Kind 7 is missing from the table because it has a test of its own below.
TEST(PredefinedTemplates, LayoutsFollowTheirTables) {
  TFakeElementWindow window;
  const std::uint8_t A = 0xD7;  // answer display of a new component
  struct Case {
    std::uint8_t kind;
    std::int32_t color;
    std::vector<TLayoutRow> rows;
  };
  const Case cases[] = {
      {1, -1, {{ctRTF, 200, 400, 9600, 4400, 255}, {ctRTF, 200, 5200, 9600, 4400, A}}},
      {2, 0x00FF0000, {{ctText, 200, 400, 9600, 4400, 255}, {ctText, 200, 5200, 9600, 4400, A}}},
      {3, clWindow,
       {{ctHTML, 200, 400, 5000, 4400, 255}, {ctHTML, 200, 5200, 5000, 4400, A}, {ctImage, 5400, 400, 4400, 9200, 255}}},
      {4, clWindow,
       {{ctHTML, 200, 400, 5000, 4400, 255},
        {ctHTML, 200, 5200, 5000, 4400, A},
        {ctImage, 5400, 400, 4400, 9200, 255},
        {ctRRect, 6000, 3000, 2000, 3000, 47}}},
      {5, clBtnFace, {{ctRTF, 200, 400, 9600, 9200, 255}}},
      {6, 0x000000FF, {{ctHTML, 100, 200, 9700, 9300, 255}}},
      {8, -1, {{ctSound, 200, 400, 9600, 4400, 255}, {ctSound, 200, 5200, 9600, 4400, A}}},
      {9, -1, {{ctText, 200, 400, 9600, 4400, 255}, {ctSpell, 2000, 6000, 5000, 1000, 255}}},
      {10, -1, {{ctText, 200, 400, 9600, 4400, 255}, {ctSound, 200, 5200, 9600, 4400, A}}},
      {11, clWindow, {{ctHTML, 100, 200, 9700, 9300, 255}}},
      {12, clWindow, {{ctHTML, 200, 400, 5000, 9200, 255}, {ctImage, 5400, 400, 4400, 9200, 255}}},
      {13, clWindow, {{ctHTML, 200, 400, 9600, 4400, 255}, {ctHTML, 200, 5200, 9600, 4400, A}}},
      {14, clWindow, {{ctHTML, 200, 400, 6000, 9200, 255}, {ctHTML, 6400, 400, 3400, 9200, 255}}},
  };
  for (const Case& c : cases) {
    TComponentData set(nullptr);
    // Cleared first, so that the 1 expected afterwards can only come from the template and not
    // from a default.
    set.Parameters.Scaled = 0;
    set.SetPredefinedTemplate(c.kind);
    EXPECT_EQ(Layout(set), c.rows) << "kind " << int(c.kind);
    EXPECT_EQ(set.Parameters.ElementColor, c.color) << "kind " << int(c.kind);
    EXPECT_EQ(set.Parameters.Scaled, 1);
  }

  TComponentData set(nullptr);
  set.SetPredefinedTemplate(2);
  EXPECT_EQ(set.GetColor(1), 0x00FFFFFF);
  EXPECT_FALSE(set.GetTransparent(2));
  // Emptying the set between kinds makes the component numbers checked next belong to the new
  // template alone.
  set.Clear();
  set.SetPredefinedTemplate(4);
  EXPECT_EQ(set.GetColor(4), 0x000000FF);
  set.Clear();
  set.SetPredefinedTemplate(8);
  EXPECT_EQ(set.GetPlayAt(1), 44);
  EXPECT_EQ(set.GetPlayAt(2), 80);
  EXPECT_EQ(set.GetColor(2), clWindow);
  set.Clear();
  set.SetPredefinedTemplate(10);
  EXPECT_EQ(set.GetPanel(2), 3);
  set.Clear();
  // An unknown kind adds no components to the cleared set.
  set.SetPredefinedTemplate(99);
  EXPECT_EQ(set.ComponentNo, 0);
}

TEST(PredefinedTemplates, MultipleChoiceHasAQuestionAndFiveOptions) {
  TFakeElementWindow window;
  TComponentData set(nullptr);
  set.SetPredefinedTemplate(7);
  ASSERT_EQ(set.ComponentNo, 6);
  EXPECT_EQ(set.Parameters.ElementColor, clBtnShadow);
  // Six rows 1600 apart: each is 1200 high with a gap of 400, so the last one ends at 8400 + 1200
  // = 9600.
  const std::int16_t tops[] = {400, 2000, 3600, 5200, 6800, 8400};
  for (int n = 1; n <= 6; ++n) {
    const auto r = set.ComponentRecord(n);
    EXPECT_EQ(std::int16_t(r[2] | r[3] << 8), tops[n - 1]);
    EXPECT_EQ(std::int16_t(r[6] | r[7] << 8), 1200);
    EXPECT_EQ(set.GetTestElement(n), n == 1 ? 0 : 1);
    EXPECT_EQ(set.GetColor(n), n == 1 ? clBtnFace : clWindow);
  }
  int question = 0, options = 0;
  // The first result is the number of the question component, the second a count of the options,
  // not a component number.
  EXPECT_TRUE(set.VerifyMCTTemplate(question, options));
  EXPECT_EQ(question, 1);
  EXPECT_EQ(options, 5);
}

// The question and answer numbers are filled in even when the check fails: kind 13 has no sound,
// so asking for one gives false but still 1 and 2. Two sounds (kind 8) offer neither, and a text
// with a sound (kind 10) has no answer. A spell pad serves as the answer in kind 9 and sets the
// spell flag.
TEST(PredefinedTemplates, QuestionAndAnswerChecks) {
  TFakeElementWindow window;
  struct Case {
    std::uint8_t kind;
    bool needSound, needImage, result, spell;
    int question, answer;
  };
  for (const Case c : {Case{13, false, false, true, false, 1, 2}, Case{13, true, false, false, false, 1, 2},
                       Case{8, false, false, false, false, 0, 0}, Case{10, true, false, false, false, 1, 0},
                       Case{9, false, false, true, true, 1, 2}, Case{3, false, true, true, false, 1, 2},
                       Case{11, false, false, false, false, 1, 0}}) {
    TComponentData set(nullptr);
    set.SetPredefinedTemplate(c.kind);
    bool spell = false;
    // Starting at -1 shows that an expected 0 was written by the call and not left over.
    int image = -1, sound = -1, answer = -1, question = -1;
    EXPECT_EQ(set.VerifyQATemplate(c.needSound, c.needImage, spell, image, sound, answer, question), c.result)
        << int(c.kind);
    EXPECT_EQ(spell, c.spell) << int(c.kind);
    EXPECT_EQ(question, c.question) << int(c.kind);
    EXPECT_EQ(answer, c.answer) << int(c.kind);
  }
  TComponentData set(nullptr);
  set.SetPredefinedTemplate(3);
  int question = 0, answer = 0;
  set.FindQuestionAndAnswer(question, answer);
  EXPECT_EQ(question, 1);
  EXPECT_EQ(answer, 2);
}

// An element with an HTML question, an HTML answer and an extra image with a click-play and a read-point.
class TemplateMerge : public ::testing::Test {
protected:
  void SetUp() override {
    element.ElementNo = 5;
    element.SetPredefinedTemplate(13);
    element.SetModified(false);
    // The template is used only to obtain a well-formed HTML record. It must be copied before
    // Clear empties the set, and is then changed at fixed byte offsets and added twice.
    std::vector<std::uint8_t> q(element.ComponentRecord(1).begin(), element.ComponentRecord(1).end());
    q[17] = 21;  // text member
    q[13] = 1;   // read-only
    element.Clear();
    element.AddComponentRecord(ctHTML, q);
    q[17] = 22;
    q[8] = 0xD7;
    element.AddComponentRecord(ctHTML, q);
    element.AddComponent(3, ctSound);
    element.AddComponent(4, ctImage);
    element.SetClickPlay(4, 3);  // the image plays the sound
    // These values differ from the template's own, so a test can tell from which side each
    // parameter came.
    element.Parameters.ReadPointComponent = 2;
    element.Parameters.TaskEntry = 6;
    element.Parameters.Hyperlink = 44;
    element.Parameters.ElementColor = 0x0000AA;
    layout.SetPredefinedTemplate(13);
  }

  TFakeElementWindow window;
  TComponentData element{nullptr};
  TComponentData layout{nullptr};
};

// The two HTML components match the template's by type and bring their texts 21 and 22 along. The
// sound and the image have no counterpart and are appended as 3 and 4, marked as extras with their
// source numbers, so the click-play to 3 still finds the sound.
TEST_F(TemplateMerge, Mode1FillsTheTemplateAndAppendsExtrasWithTheirReferences) {
  layout.ImportTemplateContent(element, 1);
  ASSERT_EQ(layout.ComponentNo, 4);
  EXPECT_EQ(layout.GetTextItem(1), 21);
  EXPECT_EQ(layout.GetTextItem(2), 22);
  EXPECT_EQ(layout.GetReadOnly(1), 1);
  EXPECT_EQ(layout.GetDisplayAt(2), 0xD7);
  EXPECT_EQ(layout.GetTemplateSource(2), 2);
  EXPECT_FALSE(layout.GetStaleMark(1));
  EXPECT_EQ(layout.GetComponentType(3), ctSound);
  EXPECT_TRUE(layout.GetTemplateMark(3));
  EXPECT_TRUE(layout.GetTemplateMark(4));
  EXPECT_EQ(layout.GetTemplateSource(4), 4);
  EXPECT_EQ(layout.GetClickPlay(4), 3);
  EXPECT_EQ(layout.Parameters.TaskEntry, 6);
  EXPECT_EQ(layout.Parameters.Hyperlink, 44);
  EXPECT_EQ(layout.Parameters.ReadPointComponent, 2);
  EXPECT_EQ(layout.Parameters.ElementColor, clWindow);  // the template's own
}

// The merge without the flag gives 2 template components plus the sound and the image, 4 in all.
// In mode 1 the flag on either side holds the count at 2.
TEST_F(TemplateMerge, SkipSourceExtrasInEitherSetKeepsExtrasOut) {
  element.Parameters.TemplateFlags = tfSkipSourceExtras;
  layout.ImportTemplateContent(element, 1);
  EXPECT_EQ(layout.ComponentNo, 2);
  layout.Clear();
  layout.SetPredefinedTemplate(13);
  element.Parameters.TemplateFlags = 0;
  layout.Parameters.TemplateFlags = tfSkipSourceExtras;
  layout.ImportTemplateContent(element, 1);
  EXPECT_EQ(layout.ComponentNo, 2);
  layout.Clear();
  layout.SetPredefinedTemplate(13);
  layout.ImportTemplateContent(element, 0);  // mode 0 looks at the element's switch only
  EXPECT_EQ(layout.ComponentNo, 4);
}

// Mode 3 never adds components, it only removes template components the element has no match for.
// Click-play references are then rewritten to the new numbers, and one that pointed at a removed
// component becomes 0.
TEST_F(TemplateMerge, Mode3DeletesUnmatchedTemplateComponentsAndRenumbers) {
  TComponentData picture(nullptr);
  picture.SetPredefinedTemplate(4);  // HTML, HTML, Image, rounded rectangle
  picture.SetClickPlay(4, 3);        // the occluder "plays" the image: a number that moves
  TComponentData onlyAnswer(nullptr);
  onlyAnswer.AddComponent(1, ctRRect);
  onlyAnswer.Parameters.TaskEntry = 9;
  // Only the rectangle has a match, so components 1 to 3 go and number 4 becomes number 1.
  picture.ImportTemplateContent(onlyAnswer, 3);
  ASSERT_EQ(picture.ComponentNo, 1);
  EXPECT_EQ(picture.GetComponentType(1), ctRRect);
  EXPECT_EQ(picture.GetClickPlay(1), 0);  // the image it pointed to is gone
  EXPECT_EQ(picture.Parameters.TaskEntry, 0);  // mode 3 keeps the template's parameters

  TComponentData item(nullptr);
  item.SetPredefinedTemplate(3);  // HTML, HTML, Image
  item.ImportTemplateContent(element, 3);
  ASSERT_EQ(item.ComponentNo, 3);  // the sound is never added; the image matched
  EXPECT_EQ(item.GetComponentType(3), ctImage);
  EXPECT_EQ(item.GetClickPlay(3), 0);  // an image with no click-play of its own in the template

  TComponentData article(nullptr);
  article.SetPredefinedTemplate(12);  // HTML, Image
  article.SetClickPlay(2, 2);
  TComponentData text(nullptr);
  text.AddComponent(1, ctImage);
  article.ImportTemplateContent(text, 3);
  ASSERT_EQ(article.ComponentNo, 1);
  EXPECT_EQ(article.GetClickPlay(1), 1);  // the image moved from 2 to 1 and keeps pointing at itself
}

// A matched shape gives up the template's left of 6000 for the element's own. The element is
// unscaled, so its pixels are converted: 80 * 10000 / 800 = 1000. Template components that found
// no match, such as the first HTML, carry the stale mark.
TEST_F(TemplateMerge, ShapesTakeTheElementsPositionAndMarksClear) {
  TComponentData occluded(nullptr);
  occluded.Parameters.Scaled = 0;
  occluded.AddComponent(1, ctRRect);
  occluded.SetCoordinates(1, 80, 60, 160, 120);
  TComponentData picture(nullptr);
  picture.SetPredefinedTemplate(4);
  picture.ImportTemplateContent(occluded, 1);
  EXPECT_EQ(picture.ComponentRecord(4)[0] | picture.ComponentRecord(4)[1] << 8, 1000);  // 80 of 800 pixels
  EXPECT_TRUE(picture.GetStaleMark(1));
  EXPECT_FALSE(picture.GetStaleMark(4));

  picture.Parameters.TemplateFlags = 5;
  // The argument says whether the template flags are kept: true leaves the 5, false resets it to
  // 0.
  picture.ClearTemplateMarks(true);
  EXPECT_EQ(picture.Parameters.TemplateFlags, 5);
  // Reset here so that Modified being true below is the work of the next call.
  picture.SetModified(false);
  picture.ClearTemplateMarks(false);
  EXPECT_EQ(picture.Parameters.TemplateFlags, 0);
  EXPECT_TRUE(picture.Modified);
  EXPECT_FALSE(picture.GetStaleMark(1));
}

// A set holds at most 100 components. The failed merge leaves the count alone and shows one
// message; the parameters come after the components, so the element's TaskEntry of 6 never
// arrives.
TEST_F(TemplateMerge, AnExtraBeyondTheHundredthComponentFailsTheMerge) {
  ScriptedSink sink;
  TComponentData full(nullptr);
  for (int i = 1; i <= 100; ++i) full.AddComponent(i, ctText);
  full.ImportTemplateContent(element, 1);
  EXPECT_EQ(full.ComponentNo, 100);
  EXPECT_EQ(full.Parameters.TaskEntry, 0);  // the parameters are not taken after a failure
  ASSERT_EQ(sink.shown.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(sink.Texts()[0].rfind("Error importing template content", 0), 0u);
}

}  // namespace

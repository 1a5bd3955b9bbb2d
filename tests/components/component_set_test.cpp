/*
 * Exercises the component set on its own, each set being made with a null database: adding,
 * deleting, copying and appending components, and the accessors that read and write their record
 * bytes. Component numbers start at 1 and close up after a deletion, so stored references to other
 * components must move with them. Where registry users matter, a TRecordingRegistry created before
 * the set logs each call as sign, registry kind, member and element, so "-1:6@9" withdraws element
 * 9 from member 6 of kind 1. ScriptedSink does the same for messages. Most tests clear the
 * Modified mark after setting up, so that only later calls can set it.
 */
#include <gtest/gtest.h>

#include "component_test_support.h"
#include "components/component_data.h"
#include "support/scripted_sink.h"

namespace {

// A set of the given types, each added with its defaults, with the modified mark cleared.
void Fill(TComponentData& set, std::initializer_list<std::uint8_t> types) {
  for (std::uint8_t t : types) ASSERT_TRUE(set.AddComponent(set.ComponentNo + 1, t));
  set.SetModified(false);
}

TEST(ComponentSet, AddsAtMostOneHundredComponents) {
  TComponentData set(nullptr);
  for (int i = 1; i <= 99; ++i) ASSERT_TRUE(set.AddComponent(i, ctText));
  EXPECT_TRUE(set.AddComponent(100, ctImage));
  EXPECT_EQ(set.ComponentNo, 100);
  set.SetModified(false);
  // A refused addition must leave no trace: the count stays at 100 and the cleared mark stays off.
  EXPECT_FALSE(set.AddComponent(101, ctText));
  EXPECT_EQ(set.ComponentNo, 100);
  EXPECT_FALSE(set.Modified);
  EXPECT_EQ(set.CountComponentsOfType(ctImage), 1);
}

TEST(ComponentSet, DeletingMovesLaterComponentsDownWithTheirRuntimeBytes) {
  TRecordingRegistry registry;
  TComponentData set(nullptr);
  set.ElementNo = 7;
  Fill(set, {ctText, ctSound, ctImage, ctHTML});
  // State 4 and the control flag tag the image and the HTML component. After component 2 is gone
  // they must be read at 2 and 3, which shows that the bytes travelled along with their records.
  set.SetComponentState(3, 4);
  set.SetHasControl(4, true);
  set.DeleteComponent(2);
  EXPECT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetComponentType(1), ctText);
  EXPECT_EQ(set.GetComponentType(2), ctImage);
  EXPECT_EQ(set.GetComponentType(3), ctHTML);
  EXPECT_EQ(set.GetComponentState(2), 4);
  EXPECT_TRUE(set.HasControl(3));
  // Only three components are left, so number 4 throws instead of giving the record that used to
  // be there.
  EXPECT_THROW(set.ComponentRecord(4), std::out_of_range);
  EXPECT_TRUE(set.Modified);
  EXPECT_TRUE(registry.calls.empty());  // a fresh sound has no members
}

TEST(ComponentSet, DeletingRenumbersClickPlayAndReadPointReferences) {
  TRecordingRegistry registry;
  TComponentData set(nullptr);
  Fill(set, {ctText, ctSound, ctImage, ctSound, ctRect});
  set.SetClickPlay(1, 4);  // plays the second sound
  set.SetClickPlay(3, 2);  // plays the sound that goes away
  set.SetClickPlay(5, 4);
  set.Parameters.ReadPointComponent = 4;
  // Numbers above the deleted 2 drop by one and a reference to 2 itself becomes 0. Component 1
  // played 4 and now plays 3, the old 3 is now 2 and plays nothing, and the old 5 is now 4 and
  // plays 3.
  set.DeleteComponent(2);
  EXPECT_EQ(set.GetClickPlay(1), 3);
  EXPECT_EQ(set.GetClickPlay(2), 0);
  EXPECT_EQ(set.GetClickPlay(4), 3);
  EXPECT_EQ(set.Parameters.ReadPointComponent, 3);
  // Now the read point names the very component that is deleted, so it falls to 0 instead of
  // passing to the one that moves into its place.
  set.Parameters.ReadPointComponent = 2;
  set.DeleteComponent(2);
  EXPECT_EQ(set.Parameters.ReadPointComponent, 0);
}

TEST(ComponentSet, DeleteWithdrawsTheElementFromTheComponentsMembers) {
  TRecordingRegistry registry;
  TComponentData set(nullptr);
  set.ElementNo = 9;
  Fill(set, {ctHTML, ctSound});
  set.AddComponentRecord(ctSound, set.ComponentRecord(2));
  // Copied out of the set, because Clear below removes the records the bytes are read from.
  std::vector<std::uint8_t> sound(set.ComponentRecord(2).begin(), set.ComponentRecord(2).end());
  // Members are stored low byte first, so for numbers this small writing the first byte of a field
  // is enough.
  sound[17] = 5;   // sound member 5
  sound[21] = 6;   // caption text 6
  sound[25] = 2;   // font 2
  set.Clear();
  set.AddComponentRecord(ctSound, sound);
  // Only the deletion is logged; Clear and AddComponentRecord registered nothing. The caption text
  // goes first, then the font, then the sound.
  set.DeleteComponent(1);
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"-1:6@9", "-2:2@9", "-5:5@9"}));
}

TEST(ComponentSet, AssignWithoutTheWholeFlagKeepsTheTargetsOwnParameters) {
  TComponentData source(nullptr), target(nullptr);
  Fill(source, {ctText, ctImage});
  // Source and target get different values, so each field tells after the copy which set it came
  // from.
  source.Parameters.ElementColor = 0x123456;
  source.Parameters.AutoPlay = 0;
  source.Parameters.TemplateFlags = 2;
  source.Parameters.BackgroundImage = 8;
  source.Parameters.TaskEntry = 3;
  source.Parameters.CategoryMember = 4;
  source.Parameters.Hyperlink = 99;
  source.Parameters.ReadPointComponent = 1;
  target.Parameters.TasklistMember = 11;
  target.Parameters.TaskEntry = 12;
  target.Parameters.CategoryMember = 13;
  target.Parameters.ReadPointStart = 14;
  target.Parameters.Hyperlink = 15;
  Fill(target, {ctSound, ctSound, ctSound});

  // Look and layout come from the source, while what ties the target to its own element stays:
  // task list, task entry, category, read point start and hyperlink. The components are replaced,
  // not merged, so three sounds become two components.
  target.Assign(source, false);
  EXPECT_EQ(target.ComponentNo, 2);
  EXPECT_EQ(target.GetComponentType(2), ctImage);
  EXPECT_EQ(target.Parameters.ElementColor, 0x123456);
  EXPECT_EQ(target.Parameters.AutoPlay, 0);
  EXPECT_EQ(target.Parameters.TemplateFlags, 2);
  EXPECT_EQ(target.Parameters.BackgroundImage, 8);
  EXPECT_EQ(target.Parameters.TasklistMember, 11);
  EXPECT_EQ(target.Parameters.TaskEntry, 12);
  EXPECT_EQ(target.Parameters.CategoryMember, 13);
  EXPECT_EQ(target.Parameters.ReadPointStart, 14);
  EXPECT_EQ(target.Parameters.Hyperlink, 15);
  EXPECT_TRUE(target.Modified);

  target.Assign(source, true);
  EXPECT_EQ(target.Parameters, source.Parameters);
}

TEST(ComponentSet, AppendStopsAtOneHundredAndShiftsClickPlayNumbers) {
  ScriptedSink sink;
  TComponentData a(nullptr), b(nullptr);
  Fill(a, {ctText, ctSound});
  Fill(b, {ctImage, ctSound});
  b.SetClickPlay(1, 2);
  // The two components of b land at 3 and 4, so its reference to 2 is shifted by the 2 already
  // there and becomes 4.
  a.Append(b);
  EXPECT_EQ(a.ComponentNo, 4);
  EXPECT_EQ(a.GetClickPlay(3), 4);  // still its own sound

  TComponentData full(nullptr);
  for (int i = 1; i <= 99; ++i) full.AddComponent(i, ctRect);
  // Only one place is free: the image takes number 100, the sound is refused, and appending stops
  // with one message.
  full.Append(b);
  EXPECT_EQ(full.ComponentNo, 100);
  EXPECT_EQ(full.GetComponentType(100), ctImage);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Error adding component data", 0), 0u);
}

TEST(ComponentSet, CopyComponentReportsAMissingSourceAndReplacesAnExistingSlot) {
  ScriptedSink sink;
  TComponentData a(nullptr), b(nullptr);
  Fill(a, {ctText});
  Fill(b, {ctVideo, ctHTML});
  // The source number comes before the target number. The set b has no component 3, so a keeps its
  // text and stays unmarked.
  a.CopyComponent(b, 3, 1);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot find component to copy"});
  EXPECT_EQ(a.GetComponentType(1), ctText);
  EXPECT_FALSE(a.Modified);
  // An existing target is overwritten in place: the count stays 1 and the record matches the
  // source byte for byte.
  a.CopyComponent(b, 1, 1);
  EXPECT_EQ(a.ComponentNo, 1);
  EXPECT_EQ(a.GetComponentType(1), ctVideo);
  EXPECT_EQ(Hex(a.ComponentRecord(1)), Hex(b.ComponentRecord(1)));
}

TEST(ComponentSet, VisibilityFollowsTheStateBit) {
  TComponentData set(nullptr);
  Fill(set, {ctText});
  // 0xD0 is 1101 0000 in binary, and the component shows when the bit numbered by its state is
  // set. State 3 finds bit 3 clear, state 4 finds bit 4 set, and state 8 has no bit in a byte.
  set.SetDisplayAt(1, 0xD0);
  set.SetComponentState(1, 3);
  EXPECT_FALSE(set.IsComponentVisible(1));
  set.SetComponentState(1, 4);
  EXPECT_TRUE(set.IsComponentVisible(1));
  set.SetComponentState(1, 8);
  EXPECT_FALSE(set.IsComponentVisible(1));
  EXPECT_TRUE(set.IsAnswerComponent(1));
  EXPECT_FALSE(set.IsQuestionComponent(1));

  set.SetDisplayAt(1, 0x07);
  // From 0x07 the question side sets every bit. The answer side then clears bits 3 and 5 (0x28),
  // which leaves 0xD7.
  set.SetQuestionDisplay(1);
  EXPECT_EQ(set.GetDisplayAt(1), 0xFF);
  set.SetAnswerDisplay(1);
  EXPECT_EQ(set.GetDisplayAt(1), 0xD7);
}

TEST(ComponentSet, SettersTouchOnlyTypesWithTheFieldAndMarkAsTheyShould) {
  TComponentData set(nullptr);
  Fill(set, {ctUpLine, ctImage, ctScript, ctBinary, ctSpell, ctHTML, ctSound});
  // Components 1, 3 and 4 (up line, script and binary) have no hyperlink field, so these calls
  // change nothing and leave the mark off.
  set.SetHyperlink(1, 5);
  set.SetHyperlink(3, 5);
  set.SetHyperlink(4, 5);
  EXPECT_FALSE(set.Modified);
  EXPECT_EQ(set.GetHyperlink(1), 0);
  set.SetHyperlink(2, 5);
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(set.GetHyperlink(2), 5);
  set.SetModified(false);
  set.SetHyperlink(2, 5);  // unchanged
  EXPECT_FALSE(set.Modified);

  const auto before = Hex(set.ComponentRecord(2));
  set.SetColor(2, 0x00FF00);  // an image has no colour, but the call marks the set
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(Hex(set.ComponentRecord(2)), before);
  EXPECT_EQ(set.GetColor(2), -1);
  EXPECT_TRUE(set.GetTransparent(3));
  EXPECT_EQ(set.GetLineWidth(2), 1);
  EXPECT_EQ(set.GetLineWidth(1), 4);
  EXPECT_EQ(set.GetHTMLOptions(2), 1);

  set.SetModified(false);
  set.SetCaseSensitive(5, false);  // already off
  set.SetPanel(7, 4);              // already 4
  set.SetStretch(2, 2);            // already 2
  EXPECT_FALSE(set.Modified);
  set.SetFullHTML(5, false);  // a spell pad is left alone and not marked
  EXPECT_FALSE(set.Modified);
  set.SetFullHTML(6, false);
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(set.GetHTMLOptions(6), 0);

  EXPECT_EQ(set.GetPlayButtonText(3), "&Play");
  EXPECT_EQ(set.GetStopButtonText(3), "&Stop");
  EXPECT_EQ(set.GetPlayButtonText(4), "&Run");
  EXPECT_EQ(set.GetStopButtonText(4), "");
  // Captions are cut to 20 characters, and here the twentieth is the space after "caption".
  set.SetPlayButtonText(3, "A very long caption for a button");
  EXPECT_EQ(set.GetPlayButtonText(3), "A very long caption ");

  // Values that no range would give, so it shows that an image leaves both outputs as they were.
  std::int32_t start = -5, end = -6;
  set.GetPlayRange(2, start, end);  // an image: outputs untouched
  EXPECT_EQ(start, -5);
  set.SetPlayRange(7, 100, 200);
  set.GetPlayRange(7, start, end);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(end, 200);

  set.SetAlignment(7, taRightJustify);
  EXPECT_EQ(set.ComponentRecord(7)[29], 2);
  EXPECT_EQ(set.GetAlignment(7), taRightJustify);
  EXPECT_THROW(set.GetColor(8), std::out_of_range);
}

// Only an image has a stretch mode: asking another component reports the caller's slip and gives 0.
TEST(ComponentSet, GetStretchOnAnotherTypeSaysSoAndGivesZero) {
  ScriptedSink sink;
  TComponentData set(nullptr);
  Fill(set, {ctImage, ctText});
  set.SetStretch(1, 1);
  EXPECT_EQ(set.GetStretch(1), 1);
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(set.GetStretch(2), 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"GetStretch called on non-image object"});
}

TEST(ComponentSet, ComponentNamesAndTheFullReset) {
  TComponentData set(nullptr);
  Fill(set, {ctText, ctRect, ctSound});
  // A number beyond the set gets the plain name instead of an exception, unlike the accessors,
  // which throw.
  EXPECT_EQ(set.ComponentName(5), "Component #5");
  EXPECT_EQ(set.ComponentName(3), "Sound component #3");
  EXPECT_EQ(set.ComponentName(2), "Shape component #2");

  set.Parameters.TasklistMember = 4;
  set.Parameters.TaskEntry = 5;
  set.Parameters.CategoryMember = 6;
  set.Parameters.TemplateFlags = 3;
  set.Parameters.ElementColor = 7;
  set.Parameters.Scaled = 0;
  // The partial reset brings the colour back to -1 but keeps the task entry and the template
  // flags; only the full reset makes the whole block equal to a new one.
  set.ResetParameters(false);
  EXPECT_EQ(set.Parameters.TaskEntry, 5);
  EXPECT_EQ(set.Parameters.TemplateFlags, 3);
  EXPECT_EQ(set.Parameters.ElementColor, -1);
  set.ResetParameters(true);
  EXPECT_EQ(set.Parameters, TElementParameters{});
  EXPECT_EQ(set.Parameters.ElementColor, -1);
  EXPECT_EQ(set.Parameters.AutoPlay, 1);
  EXPECT_EQ(set.Parameters.Scaled, 1);
  EXPECT_EQ(set.Parameters.TasklistMember, 0);
  EXPECT_EQ(set.Parameters.CategoryMember, 0);
}

TEST(ComponentSet, AddUsersRegistersEverythingButATemplateLayout) {
  TRecordingRegistry registry;
  TComponentData set(nullptr);
  Fill(set, {ctHTML});
  // The record is built by hand because its members have to be in place without any setter having
  // logged a user.
  std::vector<std::uint8_t> html(set.ComponentRecord(1).begin(), set.ComponentRecord(1).end());
  html[17] = 3;  // text
  html[24] = 4;  // stylesheet
  html[15] = 2;  // font
  set.Clear();
  set.AddComponentRecord(ctHTML, html);
  set.Parameters.BackgroundImage = 8;
  set.Parameters.CategoryMember = 9;
  // ElementNo is still 0, so nothing is logged even though the record and both parameters name
  // members.
  set.AddUsers();
  EXPECT_TRUE(registry.calls.empty());
  set.ElementNo = 12;
  set.AddUsers();
  // The two parameters come first, background and then category, followed by the component's text,
  // stylesheet and font, all for element 12.
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"+4:8@12", "+16:9@12", "+1:3@12", "+8:4@12", "+2:2@12"}));
}

}  // namespace

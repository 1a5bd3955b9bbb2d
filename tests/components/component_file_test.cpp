/*
 * Checks that component sets survive the trip through the component file, and what loading and
 * saving do with blocks that are older, newer, cut short, misplaced or owned by another element.
 * Some tests save a TComponentData and read it back into a fresh one. Others build raw bytes with
 * TBlock, append them to the file and use PointAt to direct an element's record to them before
 * Load. That record, with its position and allotted size, is what ties an element to its block.
 * Messages gather in the sink, so it is cleared between steps that are judged separately.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "component_test_support.h"
#include "components/component_data.h"
#include "components/pointer_reports.h"
#include "support/scripted_sink.h"

namespace {

// A block as the file holds it: marker, length, element, count, parameter size and bytes, components.
struct TBlock {
  std::int32_t element = 1;
  std::uint8_t count = 0;
  std::vector<std::uint8_t> parameters;
  std::vector<std::uint8_t> components;

  // Each component goes out as its type, two size bytes with the low one first, and the record, so
  // a record can be at most 65535 bytes long. For example, 45000 is 0xAFC8 and becomes C8 AF.
  void Add(std::uint8_t type, const std::vector<std::uint8_t>& record) {
    components.push_back(type);
    components.push_back(std::uint8_t(record.size()));
    components.push_back(std::uint8_t(record.size() >> 8));
    components.insert(components.end(), record.begin(), record.end());
    ++count;
  }
  // The length in bytes 2 and 3 counts the body only, not the marker and the length field
  // themselves. That is why tests pass Bytes().size() - 4 as the allotted size.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> body;
    for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(std::uint32_t(element) >> (8 * i)));
    body.push_back(count);
    body.push_back(std::uint8_t(parameters.size()));
    body.push_back(std::uint8_t(parameters.size() >> 8));
    body.insert(body.end(), parameters.begin(), parameters.end());
    body.insert(body.end(), components.begin(), components.end());
    std::vector<std::uint8_t> out(4 + body.size());
    out[0] = 0x31;
    out[1] = 0xD4;
    out[2] = std::uint8_t(body.size());
    out[3] = std::uint8_t(body.size() >> 8);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
  }
};

// Goes through the program's own encoder, so the bytes have the present layout, 39 bytes long,
// with default values. Tests add bytes at the end to imitate a longer block.
std::vector<std::uint8_t> ResetParameterBytes() {
  std::vector<std::uint8_t> p(kElementParametersSize);
  EncodeElementParameters(TElementParameters{}, std::span<std::uint8_t, kElementParametersSize>(p));
  return p;
}

// Gives the record that AddComponent makes for a new component of this type, with no database
// needed. The bytes are copied into the result because the set ends with the function.
std::vector<std::uint8_t> DefaultRecord(std::uint8_t type) {
  TComponentData set(nullptr);
  set.AddComponent(1, type);
  return {set.ComponentRecord(1).begin(), set.ComponentRecord(1).end()};
}

// Points element n's record at a position with an allotted size.
void PointAt(TTestCollection& c, int n, std::int32_t position, std::uint16_t allotted) {
  TElementInfo info = c.Info(n);
  info.ComponentPtr = position;
  info.MaxCompSize = allotted;
  c.db.WriteElementInfo(n, info);
}

// Each test gets a new fixture with no component file yet, so the first block saved lands at
// position 0. The sink and the window are declared before the collection and so outlive it.
class ComponentFile : public ::testing::Test {
protected:
  ScriptedSink sink;
  TFakeElementWindow window;
  TTestCollection collection;
};

TEST_F(ComponentFile, ANewElementIsAppendedAndItsRecordTakesPositionAndSize) {
  TComponentData set(&collection.db);
  set.ElementNo = 1;
  set.AddComponent(1, ctDownLine);
  set.SetCoordinates(1, 80, 60, 400, 300);  // 1000, 1000, 5000, 5000 in 1/10000 units
  ASSERT_TRUE(set.Save(1));
  EXPECT_FALSE(set.Modified);
  const auto bytes = collection.FileBytes();
  // Length 0x49 is 73: 7 bytes for element, count and parameter size, 39 of parameters, 3 of
  // component head and a record of 24 (0x18). Numbers stand low byte first, so 1000 is e803 and
  // 5000 is 8813.
  EXPECT_EQ(Hex(bytes), NoSpaces("31d4 4900 01000000 01 2700"
                                 "ffffffff 01 00 00000000 00 00000000 00000000 00000000 01 00000000 0000 00 "
                                 "00000000 00000000"
                                 "08 1800 e803 e803 8813 8813 ff 0000000000000000 080000ff 00 04 00"));
  // Position 0 is a valid place; an element with no block has -1.
  EXPECT_EQ(collection.Info(1).ComponentPtr, 0);
  EXPECT_EQ(collection.Info(1).MaxCompSize, 73);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ComponentFile, EveryComponentTypeAndTheParametersComeBackIdentical) {
  TComponentData set(&collection.db);
  set.ElementNo = 2;
  for (std::uint8_t t = 0; t <= kLastComponentType; ++t) {
    // Component n has type n - 1, so there is one of each type from 0 to 14. The values set below
    // vary with t, so that a record read back into the wrong place would show.
    ASSERT_TRUE(set.AddComponent(t + 1, t));
    set.SetCoordinates(t + 1, 10 * t, 20 + t, 300 - t, 40 + 2 * t);
    set.SetDisplayAt(t + 1, std::uint8_t(0x10 + t));
    set.SetHyperlink(t + 1, 1000 + t);
    set.SetColor(t + 1, 0x010203 * t);
    set.SetClickPlay(t + 1, std::uint8_t(t));
  }
  set.SetPlayRange(4, 11, 22);
  set.SetImageScaling(3, {1, 2, 3, 4});
  set.SetPlayButtonText(11, "Go");
  set.Parameters.TasklistMember = 5;
  set.Parameters.ReadPointLength = -3;
  set.Parameters.ReadPointScrollTop = 77;
  set.Parameters.BackgroundStyle = 2;
  ASSERT_TRUE(set.Save(2));

  TComponentData back(&collection.db);
  EXPECT_TRUE(back.Load(2));
  EXPECT_FALSE(back.Modified);
  ASSERT_EQ(back.ComponentNo, 15);
  EXPECT_EQ(back.ElementNo, 2);
  EXPECT_EQ(back.Parameters, set.Parameters);
  for (int n = 1; n <= 15; ++n) {
    EXPECT_EQ(back.GetComponentType(n), set.GetComponentType(n));
    EXPECT_EQ(Hex(back.ComponentRecord(n)), Hex(set.ComponentRecord(n))) << n;
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ComponentFile, TheLargestBlocksComeBackWhole) {
  TComponentData set(&collection.db);
  set.ElementNo = 3;
  for (int i = 1; i <= 100; ++i) {
    set.AddComponent(i, i % 2 ? ctScript : ctBinary);
    set.SetPlayButtonText(i, "Button " + std::to_string(i));
  }
  ASSERT_TRUE(set.Save(3));
  EXPECT_EQ(collection.Info(3).MaxCompSize, 6646);
  TComponentData back(&collection.db);
  back.Load(3);
  ASSERT_EQ(back.ComponentNo, 100);
  EXPECT_EQ(back.GetPlayButtonText(100), "Button 100");
  EXPECT_EQ(back.GetStopButtonText(99), "&Stop");

  // A block beyond the usual buffer capacity (a newer program's long record) is read whole.
  TBlock block;
  block.element = 1;
  block.parameters = ResetParameterBytes();
  // With 45000 bytes in one record the body is 45086 bytes long, past 32767 but still within an
  // unsigned 16-bit length field.
  block.Add(30, std::vector<std::uint8_t>(45000, 0x77));
  block.Add(ctText, DefaultRecord(ctText));
  const auto start = collection.FileBytes().size();
  collection.AppendBytes(block.Bytes());
  PointAt(collection, 1, std::int32_t(start), 0);
  TComponentData big(&collection.db);
  big.Load(1);
  ASSERT_EQ(big.ComponentNo, 2);
  EXPECT_EQ(big.ComponentRecord(1).size(), 45000u);
  EXPECT_EQ(big.ComponentRecord(1)[44999], 0x77);
  EXPECT_EQ(big.GetComponentType(2), ctText);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unregistered component type: 30 at element #1"});
}

TEST_F(ComponentFile, BlocksAreRewrittenInPlaceWhileTheyFitAndAppendedWhenTheyGrow) {
  TComponentData set(&collection.db);
  set.ElementNo = 1;
  for (int i = 1; i <= 3; ++i) set.AddComponent(i, ctText);
  ASSERT_TRUE(set.Save(1));
  const std::uint16_t big = collection.Info(1).MaxCompSize;
  // Each text component takes 37 bytes, 3 of head and 34 of record, which makes 157 in all. With
  // one deleted, 120 bytes are needed and the block can stay where it is.
  EXPECT_EQ(big, 7 + 39 + 3 * 37);

  TComponentData other(&collection.db);  // element 2's block follows element 1's
  other.ElementNo = 2;
  other.AddComponent(1, ctImage);
  ASSERT_TRUE(other.Save(2));

  set.DeleteComponent(3);
  ASSERT_TRUE(set.Save(1));
  EXPECT_EQ(collection.Info(1).ComponentPtr, 0);
  EXPECT_EQ(collection.Info(1).MaxCompSize, big);  // the allotted size never shrinks

  set.AddComponent(3, ctText);
  set.AddComponent(4, ctText);
  const auto sizeBefore = collection.FileBytes().size();
  ASSERT_TRUE(set.Save(1));
  // Four texts need 194 bytes, more than the 157 allotted, and element 2's block lies directly
  // behind. The block therefore moves to the end of the file and the record takes the new position
  // and size.
  EXPECT_EQ(collection.Info(1).ComponentPtr, std::int32_t(sizeBefore));
  EXPECT_EQ(collection.Info(1).MaxCompSize, 7 + 39 + 4 * 37);

  TComponentData back(&collection.db);
  back.Load(2);
  EXPECT_EQ(back.ComponentNo, 1);  // the neighbour was never touched
  back.Clear();
  back.Load(1);
  EXPECT_EQ(back.ComponentNo, 4);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ComponentFile, AnOlderShortParameterBlockLoadsUnscaledAndMarked) {
  TBlock block;
  block.parameters = {0x05, 0x00, 0x00, 0x00, 0x00};  // ElementColor 5, AutoPlay 0 ... the first 5 bytes only
  // A block of 23 bytes instead of 39: it ends just before offset 23, where the reset block in the
  // first test has 01. Scaled has to come back as 0 for such a block, while fields inside the 23
  // bytes, such as TaskEntry at 15, keep their stored values.
  block.parameters.resize(23, 0);
  block.parameters[4] = 0;
  block.parameters[15] = 9;  // TaskEntry
  block.Add(ctImage, DefaultRecord(ctImage));
  collection.AppendBytes(block.Bytes());
  PointAt(collection, 1, 0, 0);

  TComponentData set(&collection.db);
  EXPECT_TRUE(set.Load(1));
  EXPECT_EQ(set.Parameters.Scaled, 0);
  EXPECT_EQ(set.Parameters.ElementColor, 5);
  EXPECT_EQ(set.Parameters.AutoPlay, 0);
  EXPECT_EQ(set.Parameters.TaskEntry, 9);
  EXPECT_EQ(set.Parameters.ReadPointScrollTop, 0);
  EXPECT_EQ(set.ComponentNo, 1);
  EXPECT_TRUE(set.Modified);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ComponentFile, ALongerParameterBlockIsReportedAndItsComponentsReadInPlace) {
  TBlock block;
  block.parameters = ResetParameterBytes();
  // Two bytes more than the 39 expected. The components begin after the stored size of 41, so a
  // reader that skipped only 39 would take AA and BB for the type and size of the first component.
  block.parameters.push_back(0xAA);
  block.parameters.push_back(0xBB);
  auto shape = DefaultRecord(ctRect);
  shape[0] = 42;
  block.Add(ctRect, shape);
  block.Add(ctHTML, DefaultRecord(ctHTML));
  collection.AppendBytes(block.Bytes());
  PointAt(collection, 1, 0, 0);

  TComponentData set(&collection.db);
  set.Load(1);
  ASSERT_EQ(set.ComponentNo, 2);
  EXPECT_EQ(set.GetComponentType(1), ctRect);
  EXPECT_EQ(Hex(set.ComponentRecord(1)), Hex(shape));
  EXPECT_EQ(set.GetComponentType(2), ctHTML);
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(sink.Texts(),
            std::vector<std::string>{"Element parameters size mismatch\r\n   Expected size=39\r\n   Loaded size=41"});
}

TEST_F(ComponentFile, ShortRecordsTakeDefaultsAndLongOnesAreReportedAndKept) {
  TBlock block;
  block.parameters = ResetParameterBytes();
  auto text = DefaultRecord(ctText);
  // This is 14 bytes fewer than the present 34 and ends before the colour; loading fills the rest
  // from the defaults.
  text.resize(20);  // an older, shorter Text record
  text[17] = 7;     // its text member
  block.Add(ctText, text);
  auto sound = DefaultRecord(ctSound);
  sound.push_back(0x5A);  // a newer, longer Sound record
  sound.push_back(0x5B);
  block.Add(ctSound, sound);
  block.Add(ctOLE, DefaultRecord(ctOLE));
  collection.AppendBytes(block.Bytes());
  PointAt(collection, 1, 0, std::uint16_t(block.Bytes().size() - 4));

  TComponentData set(&collection.db);
  set.Load(1);
  ASSERT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetTextItem(1), 7);
  EXPECT_EQ(set.GetColor(1), -1);  // default beyond the stored bytes
  EXPECT_EQ(set.ComponentRecord(1).size(), kTextComponentSize);
  EXPECT_EQ(Hex(set.ComponentRecord(2)), Hex(sound));
  EXPECT_EQ(set.GetComponentType(3), ctOLE);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Component buffer size mismatch\r\n   Expected size=48\r\n   "
                                                   "Loaded size=50\r\n   Element=1"});
  EXPECT_TRUE(set.Modified);

  // The text record grew from 20 to 34 bytes on loading, so the block saved here is larger than
  // the one read, while the sound record keeps all its 50 bytes.
  ASSERT_TRUE(set.Save(1));
  TComponentData back(&collection.db);
  back.Load(1);
  ASSERT_EQ(back.ComponentNo, 3);
  EXPECT_EQ(Hex(back.ComponentRecord(2)), Hex(sound));  // the newer tail survives the save
}

TEST_F(ComponentFile, AnUnregisteredTypeIsReportedAndSurvivesTheNextSave) {
  TBlock block;
  block.parameters = ResetParameterBytes();
  block.Add(ctText, DefaultRecord(ctText));
  block.Add(20, {1, 2, 3, 4, 5});
  block.Add(ctImage, DefaultRecord(ctImage));
  collection.AppendBytes(block.Bytes());
  const auto original = block.Bytes();
  // The allotted size equals the body length, so the unchanged set fits and is written over the
  // same bytes. Comparing the whole file at the end also shows that nothing was appended.
  PointAt(collection, 1, 0, std::uint16_t(original.size() - 4));

  TComponentData set(&collection.db);
  set.Load(1);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unregistered component type: 20 at element #1"});
  ASSERT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetComponentType(2), 20);
  EXPECT_EQ(set.GetComponentType(3), ctImage);
  EXPECT_EQ(set.ComponentName(2), "Unknown component #2");
  ASSERT_TRUE(set.Save(1));
  EXPECT_EQ(Hex(collection.FileBytes()), Hex(original));  // written back as it was
}

TEST_F(ComponentFile, AWrongMarkerLosesThePositionAndAMisplacedSaveAppends) {
  TComponentData first(&collection.db);
  first.ElementNo = 1;
  first.AddComponent(1, ctText);
  ASSERT_TRUE(first.Save(1));

  // Byte 10 is the high byte of the parameter size, which is 0, so the marker 31 D4 cannot be
  // found there.
  PointAt(collection, 2, 10, 500);  // the middle of element 1's block
  TComponentData set(&collection.db);
  EXPECT_FALSE(set.Load(2));
  // One message for the wrong pointer, and none for it again in this opening.
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::ErrorLink);
  EXPECT_EQ(sink.shown[0].text.rfind("Wrong component buffer marker\r\n   File=", 0), 0u);
  TComponentData again(&collection.db);
  EXPECT_FALSE(again.Load(2));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_TRUE(set.Modified);
  sink.Clear();

  set.AddComponent(1, ctImage);
  const auto size = collection.FileBytes().size();
  // Offers the bad place once more, directly and with 500 bytes claimed as allotted. The save must
  // report the location, append the block instead of writing into element 1's, and hand the new
  // place back in position.
  std::int32_t position = 10;
  std::uint16_t allotted = 500;
  ASSERT_TRUE(set.SaveToBuffer(2, "", position, allotted));
  EXPECT_EQ(position, std::int32_t(size));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Writing at illegal location to " + collection.ComponentFile() +
                                                   "\r\n   Element=2"});
  first.Clear();
  first.Load(1);
  EXPECT_EQ(first.ComponentNo, 1);  // element 1's block is intact
}

// An unreadable block gives up its position only when the position leaves no room for the block: one cut
// short by fewer bytes than its length field's keeps its place (and no second message).
TEST_F(ComponentFile, AnUnreadableBlockLosesItsPositionOnlyWhenThereIsNoRoomForIt) {
  // The block is 87 bytes: 4 of marker and length and 83 of body. Cut by 3 it leaves 84, more than
  // the length field says, and still loads; cut by 4 it leaves 83, and the position is set to
  // zero. Position 5000 lies beyond the end of the file.
  struct TCase {
    std::int64_t cut;          // bytes cut from the file's end
    std::int32_t position;     // element 1's recorded position
    const char* positionText;  // as the message shows it
    bool loaded;
  };
  for (const TCase& c : {TCase{3, 0, "0", true}, TCase{4, 0, "0 set to zero", false},
                         TCase{0, 5000, "5000 set to zero", false}}) {
    SCOPED_TRACE(c.cut);
    std::filesystem::remove(collection.ComponentFile());
    TComponentData saved(&collection.db);
    saved.ElementNo = 1;
    saved.AddComponent(1, ctText);
    // The collection lives through all three cases, so the record still holds what the last one
    // left; -1 makes the save append to the new file, at 0.
    PointAt(collection, 1, -1, 0);
    ASSERT_TRUE(saved.Save(1));
    const auto size = std::filesystem::file_size(collection.ComponentFile());
    std::filesystem::resize_file(collection.ComponentFile(), size - c.cut);
    PointAt(collection, 1, c.position, collection.Info(1).MaxCompSize);
    sink.Clear();

    // Told once per opening: a position given up is not told of again.
    ResetComponentPointerReports();
    TComponentData set(&collection.db);
    EXPECT_EQ(set.Load(1), c.loaded);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text.rfind("Cannot load the component buffer\r\n   File=" + collection.ComponentFile() +
                                           "\r\n   Position=" + c.positionText + "\r\n   Element=1",
                                       0),
              0u)
        << sink.shown[0].text;
  }
}

TEST_F(ComponentFile, AnotherElementsBlockIsNeverOverwritten) {
  TComponentData first(&collection.db);
  first.ElementNo = 1;
  for (int i = 1; i <= 3; ++i) first.AddComponent(i, ctText);
  ASSERT_TRUE(first.Save(1));
  const auto before = collection.FileBytes();

  PointAt(collection, 2, 0, collection.Info(1).MaxCompSize);  // element 2 points at element 1's block
  TComponentData second(&collection.db);
  second.Load(2);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Element number mismatch in component data\r\n   Value in "
                                                   "compon.dat=1\r\n   Loading to=2"});
  sink.Clear();
  // With two texts at most, the block would fit in the 157 bytes allotted. So it is the element
  // number in the file, not the size, that must keep this save off element 1's block.
  second.DeleteComponent(1);
  ASSERT_TRUE(second.Save(2));
  EXPECT_EQ(collection.Info(2).ComponentPtr, std::int32_t(before.size()));
  const auto after = collection.FileBytes();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  first.Clear();
  first.Load(1);
  EXPECT_EQ(first.ComponentNo, 3);
}

TEST_F(ComponentFile, AFailedWriteIsReportedAndKeepsTheEdit) {
  TComponentData set(&collection.db);
  set.ElementNo = 1;
  set.AddComponent(1, ctText);
  std::filesystem::create_directory(collection.ComponentFile());  // the file cannot be opened for writing
  EXPECT_FALSE(set.Save(1));
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(collection.Info(1).ComponentPtr, -1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot save the component buffer to " + collection.ComponentFile() +
                                         "\r\n   Element=1\r\n",
                                     0),
            0u);
  // Removing the empty directory clears the way. The same set is then saved with no edit in
  // between, which shows that the failed attempt lost nothing.
  std::filesystem::remove(collection.ComponentFile());
  EXPECT_TRUE(set.Save(1));
  EXPECT_FALSE(set.Modified);
}

TEST_F(ComponentFile, SaveGuardsItsElementNumber) {
  TComponentData set(&collection.db);
  // ElementNo is not set here, and 0 is not an element that Save accepts: it refuses before the
  // file is even created.
  set.AddComponent(1, ctText);
  EXPECT_FALSE(set.Save(0));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"ElementNo=0 at TComponentData.Save"});
  EXPECT_FALSE(std::filesystem::exists(collection.ComponentFile()));
  sink.Clear();
  set.ElementNo = 3;
  // The mismatch is reported, yet the save goes on, under the number passed (2) and not the set's
  // own 3.
  EXPECT_TRUE(set.Save(2));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"ElementNo<>ParentElement in TComponentData.Save\r\nElementNo=2"
                                                   "\r\nParentElement=3"});
  EXPECT_EQ(collection.Info(2).ComponentPtr, 0);
}

TEST_F(ComponentFile, TemplateLayoutsAreSavedUnderElementZeroAndLoadAnywhereSilently) {
  TRecordingRegistry registry;
  registry.templateMember = 4;
  TComponentData layout(&collection.db);
  layout.SetPredefinedTemplate(13);
  ASSERT_TRUE(layout.SaveAsTemplate(4));
  EXPECT_EQ(registry.templatePosition, 0);
  // Two components of 28 bytes, each with a 3-byte head, after the usual 46 bytes: 108 in all.
  EXPECT_EQ(registry.templateAllotted, 7 + 39 + 2 * 31);

  TComponentData back(&collection.db);
  std::int32_t position = registry.templatePosition;
  back.LoadComponentData(0, "", position);
  EXPECT_EQ(back.ComponentNo, 2);
  back.Clear();
  position = registry.templatePosition;
  back.LoadComponentData(3, "", position);  // a block of element 0 loads into any element
  EXPECT_EQ(back.ComponentNo, 2);
  EXPECT_FALSE(back.Modified);
  EXPECT_TRUE(sink.shown.empty());

  // More than 65535, the most that the 16-bit allotted size of an element record can hold; the
  // save refuses with false and a message.
  registry.templateAllotted = 70000;
  layout.SetModified(true);
  EXPECT_FALSE(layout.SaveAsTemplate(4));
  EXPECT_EQ(sink.Last().rfind("Cannot save template component data", 0), 0u);
}

}  // namespace

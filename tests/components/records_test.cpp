/*
 * Pins the byte layout of component records and element parameters, and the tables that link
 * component types, type words and registry kinds. Layouts are tested from several sides: a
 * counting sequence is decoded to show where each field was read, encoding must restore the same
 * bytes, the field accessors must give fixed offsets, and new records must equal hex dumps. In the
 * sequence the byte at offset k is k + 1, so a one-byte field at offset 21 is expected as 22,
 * while Le16 and Le32 take the offset itself. Type numbers index the tables, so the order of rows
 * matters.
 */
#include "components/component_records.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "component_test_support.h"
#include "support/scripted_sink.h"

namespace {

// Bytes 1, 2, 3, ...: a field decoded from offset k holds byte k + 1 as its lowest byte, so every field
// shows the offset it was read from.
template <std::size_t N>
std::array<std::uint8_t, N> Sequence() {
  // The longest record decoded here is far below 256 bytes, so the count does not wrap and each
  // value stands for a single offset.
  std::array<std::uint8_t, N> a{};
  std::iota(a.begin(), a.end(), std::uint8_t(1));
  return a;
}
// The value the sequence gives for a 32-bit field at offset, lowest byte first: offset 9 covers
// the bytes 10, 11, 12 and 13, so 0x0D0C0B0A. The shifts are done unsigned to keep the top byte
// away from the sign bit.
std::int32_t Le32(int offset) {
  return std::int32_t(std::uint32_t(offset + 1) | std::uint32_t(offset + 2) << 8 | std::uint32_t(offset + 3) << 16 |
                      std::uint32_t(offset + 4) << 24);
}
// The same for 16 bits: offset 26 covers 27 and 28, so 0x1C1B.
std::uint16_t Le16(int offset) { return std::uint16_t((offset + 1) | (offset + 2) << 8); }

// Every component record starts with these nine bytes: four 16-bit coordinates, then DisplayAt at
// offset 8, which the sequence fills with 9.
void ExpectHead(const TComponentHead& h) {
  EXPECT_EQ(h.Cors.Left, Le16(0));
  EXPECT_EQ(h.Cors.Top, Le16(2));
  EXPECT_EQ(h.Cors.Width, Le16(4));
  EXPECT_EQ(h.Cors.Height, Le16(6));
  EXPECT_EQ(h.DisplayAt, 9);
}

// Decodes the sequence, checks the fields, and encodes back to the very same bytes.
template <std::size_t N, class Decode, class Encode, class Check>
void RoundTrip(Decode decode, Encode encode, Check check) {
  // The checks passed in need not name every byte. Because the sequence has no zero bytes,
  // comparing whole records also catches a gap or reserved byte that decoding drops or encoding
  // leaves at zero.
  const auto in = Sequence<N>();
  const auto r = decode(std::span<const std::uint8_t, N>(in));
  ExpectHead(r.Head);
  check(r);
  std::array<std::uint8_t, N> out{};
  encode(r, std::span<std::uint8_t, N>(out));
  EXPECT_EQ(Hex(out), Hex(in));
}

TEST(ComponentRecords, EveryRecordReadsItsFieldsAtTheirOffsetsAndWritesThemBack) {
  // Fields are packed without alignment: Center is the single byte at offset 21, and Color follows
  // at 22, an address no aligned 32-bit field would have.
  RoundTrip<kTextComponentSize>(DecodeTextComponent, EncodeTextComponent, [](const TTextComponent& r) {
    EXPECT_EQ(r.Hyperlink, Le32(9));
    EXPECT_EQ(r.TextMember, Le32(17));
    EXPECT_EQ(r.Center, 22);
    EXPECT_EQ(r.Color, Le32(22));
    EXPECT_EQ(r.FontMember, Le16(26));
    EXPECT_EQ(r.ClickPlay, 32);
    EXPECT_EQ(r.TestElement, 33);
    EXPECT_EQ(r.Transparent, 34);
  });
  // Color and FontMember lie one byte further on than in a text record, so the two types cannot
  // share offsets for them.
  RoundTrip<kSpellComponentSize>(DecodeSpellComponent, EncodeSpellComponent, [](const TSpellComponent& r) {
    EXPECT_EQ(r.TextMember, Le32(17));
    EXPECT_EQ(r.Color, Le32(23));
    EXPECT_EQ(r.FontMember, Le16(27));
    EXPECT_EQ(r.CaseSensitive, 33);
  });
  // Trim is four separate bytes at offsets 13 to 16, directly before the image member at 17.
  RoundTrip<kImageComponentSize>(DecodeImageComponent, EncodeImageComponent, [](const TImageComponent& r) {
    EXPECT_EQ(r.Trim, (std::array<std::uint8_t, 4>{14, 15, 16, 17}));
    EXPECT_EQ(r.ImageMember, Le32(17));
    EXPECT_EQ(r.Stretch, 22);
    EXPECT_EQ(r.ClickPlay, 23);
    EXPECT_EQ(r.TestElement, 24);
    EXPECT_EQ(r.Transparent, 25);
  });
  // A sound has two members: the sound itself at 17 and its caption text at 21. Panel, at offset
  // 47, is the last byte of the record.
  RoundTrip<kSoundComponentSize>(DecodeSoundComponent, EncodeSoundComponent, [](const TSoundComponent& r) {
    EXPECT_EQ(r.SoundMember, Le32(17));
    EXPECT_EQ(r.TextMember, Le32(21));
    EXPECT_EQ(r.FontMember, Le16(25));
    EXPECT_EQ(r.Center, 30);
    EXPECT_EQ(r.Color, Le32(31));
    EXPECT_EQ(r.StartPosition, Le32(35));
    EXPECT_EQ(r.EndPosition, Le32(39));
    EXPECT_EQ(r.Continuous, 44);
    EXPECT_EQ(r.Transparent, 46);
    EXPECT_EQ(r.PlayAt, 47);
    EXPECT_EQ(r.Panel, 48);
  });
  // Continuous sits at offset 13, before the member, whereas a sound keeps it at 43. The positions
  // start at 22, leaving the byte at 21 between them and the member.
  RoundTrip<kVideoComponentSize>(DecodeVideoComponent, EncodeVideoComponent, [](const TVideoComponent& r) {
    EXPECT_EQ(r.Continuous, 14);
    EXPECT_EQ(r.VideoMember, Le32(17));
    EXPECT_EQ(r.StartPosition, Le32(22));
    EXPECT_EQ(r.EndPosition, Le32(26));
    EXPECT_EQ(r.Panel, 31);
  });
  // Both expectations below show 17 but mean different places: ClickPlay is the byte at offset 16,
  // whose value is 17, and Color starts at offset 17.
  RoundTrip<kShapeComponentSize>(DecodeShapeComponent, EncodeShapeComponent, [](const TShapeComponent& r) {
    EXPECT_EQ(r.ClickPlay, 17);
    EXPECT_EQ(r.Color, Le32(17));
    EXPECT_EQ(r.Style, 23);
  });
  RoundTrip<kLineComponentSize>(DecodeLineComponent, EncodeLineComponent, [](const TLineComponent& r) {
    EXPECT_EQ(r.Color, Le32(17));
    EXPECT_EQ(r.Width, 23);
    EXPECT_EQ(r.Style, 24);
  });
  // ReadOnly, ClickPlay and TestElement are neighbouring bytes at 25, 26 and 27, right after the
  // colour.
  RoundTrip<kRTFComponentSize>(DecodeRTFComponent, EncodeRTFComponent, [](const TRTFComponent& r) {
    EXPECT_EQ(r.TextMember, Le32(17));
    EXPECT_EQ(r.Color, Le32(21));
    EXPECT_EQ(r.ReadOnly, 26);
    EXPECT_EQ(r.ClickPlay, 27);
    EXPECT_EQ(r.TestElement, 28);
  });
  // Two flags at 13 and 14 come before the font member at 15, so the text member still starts at
  // 17. The style member fills the last four bytes of the record.
  RoundTrip<kHTMLComponentSize>(DecodeHTMLComponent, EncodeHTMLComponent, [](const THTMLComponent& r) {
    EXPECT_EQ(r.ReadOnly, 14);
    EXPECT_EQ(r.FullHTML, 15);
    EXPECT_EQ(r.FontMember, Le16(15));
    EXPECT_EQ(r.TextMember, Le32(17));
    EXPECT_EQ(r.TestElement, 24);
    EXPECT_EQ(r.StyleMember, Le32(24));
  });
  // The bytes between the member and ClickPlay have no check of their own; only the comparison of
  // the whole record covers them.
  RoundTrip<kOLEComponentSize>(DecodeOLEComponent, EncodeOLEComponent, [](const TOLEComponent& r) {
    EXPECT_EQ(r.OLEMember, Le32(17));
    EXPECT_EQ(r.ClickPlay, 27);
    EXPECT_EQ(r.TestElement, 28);
  });
}

// The offsets the set's accessors use, for every type: each is -1 where the type's record lacks the field.
TEST(ComponentRecords, SharedFieldOffsetsOfEveryType) {
  // TextMember, FontMember, Color, ClickPlay, TestElement, Transparent, Center, Continuous, StartPosition,
  // Panel, ReadOnly, Hyperlink, OtherMember
  const std::array<int, 13> kOffsets[] = {
      {17, 26, 22, 31, 32, 33, 21, -1, -1, -1, -1, 9, -1},     // Text
      {17, 27, 23, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1},     // Spell
      {-1, -1, -1, 22, 23, 24, -1, -1, -1, -1, -1, 9, 17},     // Image
      {21, 25, 31, -1, -1, 45, 29, 43, 35, 47, -1, 9, 17},     // Sound
      {-1, -1, -1, -1, -1, -1, -1, 13, 22, 30, -1, 9, 17},     // Video
      {-1, -1, 17, 16, -1, -1, -1, -1, -1, -1, -1, 9, -1},     // Ellipse
      {-1, -1, 17, 16, -1, -1, -1, -1, -1, -1, -1, 9, -1},     // Rect
      {-1, -1, 17, 16, -1, -1, -1, -1, -1, -1, -1, 9, -1},     // RRect
      {-1, -1, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},    // DownLine
      {-1, -1, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},    // UpLine
      {-1, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9},     // Script
      {-1, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9},     // Binary
      {17, -1, 21, 26, 27, -1, -1, -1, -1, -1, 25, 9, -1},     // RTF
      {17, 15, -1, -1, 23, -1, -1, -1, -1, -1, 13, 9, 24},     // HTML
      {-1, -1, -1, 26, 27, -1, -1, -1, -1, -1, -1, 9, 17},     // OLE
      {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};   // none
  // The loop runs up to and including ctNone, whose row is all -1, so a caller asking about no
  // component gets no offset instead of one from a neighbouring type.
  for (std::uint8_t t = 0; t <= ctNone; ++t) {
    namespace cf = ComponentField;
    // The calls must stand in the same order as the columns of the table above, since the arrays
    // are compared place by place.
    const std::array<int, 13> got = {cf::TextMember(t),  cf::FontMember(t),    cf::Color(t),      cf::ClickPlay(t),
                                     cf::TestElement(t), cf::Transparent(t),   cf::Center(t),     cf::Continuous(t),
                                     cf::StartPosition(t), cf::Panel(t),       cf::ReadOnly(t),   cf::Hyperlink(t),
                                     cf::OtherMember(t)};
    EXPECT_EQ(got, kOffsets[t]) << "type " << int(t);
  }
}

// Script records carry texts with a length byte, which a counting sequence would fill with
// arbitrary lengths, so this type is tested with real values instead of the round trip.
TEST(ComponentRecords, ScriptButtonTextsAreShortStringsOfTwenty) {
  TScriptComponent s;
  s.Head.Cors = {1, 2, 3, 4};
  s.ScriptMember = 0x01020304;
  s.Color = -1;
  s.PlayButtonText = "Play me, please, right now";  // 26 bytes: cut to 20
  s.StopButtonText = "";
  std::array<std::uint8_t, kScriptComponentSize> out{};
  EncodeScriptComponent(s, out);
  // Each text takes 21 bytes: the length, here 0x14 = 20, then twenty places filled up with zeros.
  // The whole is 9 bytes of head, 4 of member, 4 of colour, 2 * 21 of texts and 4 more, 63 in all.
  // The member 0x01020304 appears with its lowest byte first.
  EXPECT_EQ(Hex(out), NoSpaces("0100 0200 0300 0400 ff 04030201 ffffffff"
                               "14 506c6179206d652c20706c656173652c20726967"
                               "00 0000000000000000000000000000000000000000"
                               "00000000"));
  const TScriptComponent back = DecodeScriptComponent(out);
  // Characters beyond the twentieth are lost for good; decoding gives back the cut text.
  EXPECT_EQ(back.PlayButtonText, "Play me, please, rig");
  EXPECT_EQ(back.StopButtonText, "");
  EXPECT_EQ(back.ScriptMember, 0x01020304);
}

// Uses the same counting sequence as the component records, but element parameters have no
// component head, so offsets count from ElementColor at 0.
TEST(ComponentRecords, ElementParametersSitAtTheirOffsets) {
  const auto in = Sequence<kElementParametersSize>();
  const TElementParameters p = DecodeElementParameters(in);
  EXPECT_EQ(p.ElementColor, Le32(0));
  EXPECT_EQ(p.AutoPlay, 5);
  EXPECT_EQ(p.TemplateFlags, 6);
  EXPECT_EQ(p.BackgroundImage, Le32(6));
  EXPECT_EQ(p.BackgroundStyle, 11);
  EXPECT_EQ(p.TasklistMember, Le32(11));
  EXPECT_EQ(p.TaskEntry, Le32(15));
  EXPECT_EQ(p.CategoryMember, Le32(19));
  EXPECT_EQ(p.Scaled, 24);
  EXPECT_EQ(p.ReadPointStart, Le32(24));
  // The field is a signed 16-bit number, so the expected value is cast to match; a negative length
  // is possible here.
  EXPECT_EQ(p.ReadPointLength, std::int16_t(Le16(28)));
  EXPECT_EQ(p.ReadPointComponent, 31);
  EXPECT_EQ(p.Hyperlink, Le32(31));
  EXPECT_EQ(p.ReadPointScrollTop, Le32(35));
  std::array<std::uint8_t, kElementParametersSize> out{};
  EncodeElementParameters(p, out);
  EXPECT_EQ(Hex(out), Hex(in));

  // out still holds the sequence from above, so the zeros expected below also show that encoding
  // writes over every byte. Apart from zeros, new parameters have colour -1, AutoPlay 1 and Scaled
  // 1.
  EncodeElementParameters(TElementParameters{}, out);
  EXPECT_EQ(Hex(out), NoSpaces("ffffffff 01 00 00000000 00 00000000 00000000 00000000 01 00000000 0000 00 00000000 "
                               "00000000"));
}

// A new component of each type, as AddComponent makes it: the defaults of the record tables.
TEST(ComponentRecords, NewRecordsHoldTheirTypesDefaults) {
  // The window must be up before a component is added, because the default alignment is taken from
  // it at that moment.
  TFakeElementWindow window;
  window.alignment = 1;  // the collection's default text alignment reaches Text and Sound
  struct Case {
    std::uint8_t type;
    const char* hex;
  };
  // The spaces only group the digits by field and are removed before comparing. All rows start
  // with zero coordinates and a DisplayAt of ff. The alignment of 1 shows as 01 at offset 21 for
  // Text and at 29 for Sound. In the button texts, 05 is a length followed by five characters and
  // fifteen zeros, which fill the twenty places.
  const Case cases[] = {
      {ctText, "0000000000000000 ff 00000000 00000000 00000000 01 ffffffff 0000 000000 00 00 00"},
      {ctSpell, "0000000000000000 ff 00000000 00000000 00000000 0000 ffffffff 0000 000000 00 00"},
      {ctImage, "0000000000000000 ff 00000000 00000000 00000000 02 00 00 00"},
      {ctSound, "0000000000000000 ff 00000000 00000000 00000000 00000000 0000 0000 01 01 ffffffff 00000000 00000000 "
                "00 00 00 d0 04"},
      {ctVideo, "0000000000000000 ff 00000000 00 000000 00000000 01 00000000 00000000 04"},
      {ctEllipse, "0000000000000000 ff 00000000 000000 00 100000ff 00 00 00000000"},
      {ctRRect, "0000000000000000 ff 00000000 000000 00 100000ff 00 00 00000000"},
      {ctUpLine, "0000000000000000 ff 0000000000000000 080000ff 00 04 00"},
      {ctScript, "0000000000000000 ff 00000000 00000000 05 26506c6179 000000000000000000000000000000 "
                 "05 2653746f70 000000000000000000000000000000 00000000"},
      {ctBinary, "0000000000000000 ff 00000000 00000000 04 2652756e 00000000000000000000000000000000 "
                 "00 0000000000000000000000000000000000000000 00000000"},
      {ctRTF, "0000000000000000 ff 00000000 00000000 00000000 ffffffff 00 00 00 00"},
      {ctHTML, "0000000000000000 ff 00000000 00 01 0000 00000000 0000 00 00000000"},
      {ctOLE, "0000000000000000 ff 00000000 00000000 00000000 0000000000 00 00 00"},
  };
  for (const Case& c : cases) {
    // A new set for each type keeps the component number at 1 and rules out effects of earlier
    // records.
    TComponentData set(nullptr);
    ASSERT_TRUE(set.AddComponent(1, c.type));
    EXPECT_EQ(Hex(set.ComponentRecord(1)), NoSpaces(c.hex)) << "type " << int(c.type);
    // The size table and the bytes really reserved must agree, or a record would run into the one
    // after it.
    EXPECT_EQ(set.ComponentRecord(1).size(), ComponentRecordSize(c.type));
  }
  // The struct defaults are the same new records.
  std::array<std::uint8_t, kSoundComponentSize> sound{};
  TSoundComponent s;
  // The structure knows nothing of the window, so the alignment that AddComponent would take from
  // it is set by hand before the two are compared.
  s.Center = 1;
  EncodeSoundComponent(s, sound);
  TComponentData set(nullptr);
  set.AddComponent(1, ctSound);
  EXPECT_EQ(Hex(sound), Hex(set.ComponentRecord(1)));
}

TEST(ComponentTypes, NamesKeywordsSizesAndRegistryKinds) {
  // Both tables are indexed by type number. A kind of 0 marks the shapes and lines, which hold no
  // registry member.
  const std::uint16_t sizes[] = {34, 34, 25, 48, 31, 27, 27, 27, 24, 24, 63, 63, 29, 28, 29};
  const std::uint8_t kinds[] = {1, 1, 4, 5, 6, 0, 0, 0, 0, 0, 7, 9, 1, 1, 15};
  for (std::uint8_t t = 0; t <= 14; ++t) {
    EXPECT_EQ(ComponentRecordSize(t), sizes[t]);
    EXPECT_EQ(ComponentTypeToRegistryKind(t), kinds[t]);
  }
  // The first number after the real types gives 0 from both lookups, so it can stand for no
  // component.
  EXPECT_EQ(ComponentRecordSize(15), 0);
  EXPECT_EQ(ComponentTypeToRegistryKind(15), 0);
  // The display name of a rounded rectangle is the general "Shape", so names are not a way back to
  // the type; the keywords below are.
  EXPECT_EQ(ComponentTypeName(ctRRect), "Shape");
  EXPECT_EQ(ComponentTypeName(ctUpLine), "UpLine");
  std::string name = "kept";
  // The form that fills a string leaves it alone for an unknown type, so the caller keeps its
  // previous text.
  ComponentTypeName(15, name);
  EXPECT_EQ(name, "kept");

  ScriptedSink sink;
  EXPECT_EQ(ComponentTypeFromKeyword("text"), ctText);
  EXPECT_EQ(ComponentTypeFromKeyword("Text"), ctText);
  EXPECT_EQ(ComponentTypeFromKeyword("Binary"), ctBinary);
  EXPECT_EQ(ComponentTypeFromKeyword("program"), ctBinary);
  EXPECT_EQ(ComponentTypeFromKeyword("rrect"), ctRRect);
  EXPECT_TRUE(sink.shown.empty());
  // An unknown word falls back to a text component, with a message that shows the word in
  // capitals.
  EXPECT_EQ(ComponentTypeFromKeyword("Gadget"), ctText);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unknown element type: GADGET"});
}

// The type word of a component block in any case; a word that only starts or ends like one is unknown.
TEST(ComponentTypes, TypeWordsReadInAnyCase) {
  // Two words, "Program" and "BINARY", lead to the same type; the others have one each.
  const struct {
    const char* word;
    std::uint8_t type;
  } known[] = {{"Text", ctText},       {"SPELL", ctSpell},   {"image", ctImage},       {"Sound", ctSound},
               {"vIdEo", ctVideo},     {"Ellipse", ctEllipse}, {"Rect", ctRect},       {"RRect", ctRRect},
               {"DownLine", ctDownLine}, {"upline", ctUpLine}, {"Script", ctScript},   {"Program", ctBinary},
               {"BINARY", ctBinary},   {"rtf", ctRTF},       {"Html", ctHTML},         {"Ole", ctOLE}};
  ScriptedSink sink;
  for (const auto& k : known) EXPECT_EQ(ComponentTypeFromKeyword(k.word), k.type) << k.word;
  EXPECT_TRUE(sink.shown.empty());
  // The word must match as a whole and is not trimmed: "HTML " with its space is unknown, and the
  // message keeps the space. Only ASCII letters are raised to capitals; the two bytes of an
  // accented letter come through unchanged.
  const struct {
    const char* word;
    const char* shown;
  } unknown[] = {{"Tex", "TEX"},       {"Texts", "TEXTS"}, {"HTML ", "HTML "},   {" rtf", " RTF"},
                 {"", ""},             {"R", "R"},         {"Rectangle", "RECTANGLE"},
                 {"H\xc3\xa9", "H\xc3\xa9"}};
  for (const auto& u : unknown) {
    // Messages are dropped before each word, so the comparison below shows that the word caused
    // exactly one.
    sink.shown.clear();
    EXPECT_EQ(ComponentTypeFromKeyword(u.word), ctText) << u.word;
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{std::string("Unknown element type: ") + u.shown}) << u.word;
  }
}

TEST(ComponentTypes, RegistryKindNamesAndMappings) {
  // Names are matched with their case, and the word accepted for kind 15 is "ole", although
  // RegistryKindName writes "OLE". That name therefore does not read back.
  EXPECT_EQ(RegistryKindFromName("OLE"), 0);
  EXPECT_EQ(RegistryKindFromName("ole"), 15);
  EXPECT_EQ(RegistryKindFromName("reference"), 0);
  EXPECT_EQ(RegistryKindFromName("phonetic transcription"), 13);
  EXPECT_EQ(RegistryKindName(15), "OLE");
  EXPECT_EQ(RegistryKindName(18), "reference");
  EXPECT_EQ(RegistryKindName(19), "unknown registry name");
  // Kind 15 is left out because of its capitals, and the loop stops at 17 because "reference", the
  // name of kind 18, reads back as 0.
  for (std::uint8_t k = 1; k <= 17; ++k)
    if (k != 15) {
      EXPECT_EQ(RegistryKindFromName(RegistryKindName(k)), k) << int(k);
    }

  // Several kinds can share a component: texts and styles both go to HTML. A font has no component
  // of its own and gives ctNone.
  EXPECT_EQ(RegistryKindToComponentType(RegistryKindCode::Text), ctHTML);
  EXPECT_EQ(RegistryKindToComponentType(RegistryKindCode::Style), ctHTML);
  EXPECT_EQ(RegistryKindToComponentType(RegistryKindCode::Binary), ctBinary);
  EXPECT_EQ(RegistryKindToComponentType(RegistryKindCode::Font), ctNone);

  // A sound accepts a font for its caption. An HTML component refuses one even though its record
  // has a font member, so acceptance cannot be worked out from the offsets.
  EXPECT_TRUE(ComponentAcceptsRegistryKind(ctSound, RegistryKindCode::Font));
  EXPECT_FALSE(ComponentAcceptsRegistryKind(ctHTML, RegistryKindCode::Font));
  EXPECT_TRUE(ComponentAcceptsRegistryKind(ctSpell, RegistryKindCode::Text));
  EXPECT_FALSE(ComponentAcceptsRegistryKind(ctRect, RegistryKindCode::Image));

  EXPECT_EQ(CenterToAlignment(1), taCenter);
  EXPECT_EQ(CenterToAlignment(2), taRightJustify);
  // A code out of range falls back to left alignment.
  EXPECT_EQ(CenterToAlignment(7), taLeftJustify);
  // The three valid codes survive the way to an alignment and back, so no two of them share an
  // alignment.
  for (std::uint8_t code = 0; code <= 2; ++code) EXPECT_EQ(AlignmentToCenter(CenterToAlignment(code)), code);
}

}  // namespace

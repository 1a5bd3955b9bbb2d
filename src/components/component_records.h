/*
 * Defines the numeric codes, default values and byte sizes that the component code shares. A type
 * code selects a record: ComponentRecordSize gives its length, ComponentField gives the place of a
 * field within the raw bytes, and the matching Encode and Decode pair converts between those bytes
 * and a struct. The codes are also table indexes in component_records.cpp, so renumbering them
 * affects the lookups there as well as stored data. Member initialisers in the structs are the
 * values a newly made record starts with.
 */
#pragma once
// Component types and the fixed packed record of each type, as they are stored in "\info\compon.dat".
//
// A component set keeps every record as its raw bytes (so reserved bytes and the tail of a record written
// by a newer program survive a load and save unchanged); the structs below are typed views with explicit
// little-endian codecs from one field table per record (component_record_fields.h, which also holds the
// offsets of the fields only one type has). The shared field offsets used by the set's accessors are
// found through namespace ComponentField below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// ---- component types ----
enum : std::uint8_t {
  // Types are numbered without gaps because they index kTypes and kSharedByType. The shapes (5 to
  // 7) must also stay together for IsShapeType.
  ctText = 0,
  ctSpell = 1,
  ctImage = 2,
  ctSound = 3,
  ctVideo = 4,
  ctEllipse = 5,
  ctRect = 6,
  ctRRect = 7,
  ctDownLine = 8,
  ctUpLine = 9,
  ctScript = 10,
  ctBinary = 11,
  ctRTF = 12,
  ctHTML = 13,
  ctOLE = 14,
  // Lies just past kLastComponentType, so the lookups treat it like any unknown code: size 0,
  // offset -1, empty name.
  ctNone = 15,  // "no component type fits"
};
// The upper bound tested before each table lookup by type; move it when a type is added at the
// end.
inline constexpr std::uint8_t kLastComponentType = ctOLE;
// The script record: 9 head, 4 member, 4 colour, two texts of 21 and 4 reserved bytes make 63.
inline constexpr std::size_t kMaxComponentRecordSize = 63;

// ---- registry kinds (the byte a component or a member reference names its registry by) ----
namespace RegistryKindCode {
// The values double as indexes into the name table of component_records.cpp.
inline constexpr std::uint8_t None = 0, Text = 1, Font = 2, Lexicon = 3, Image = 4, Sound = 5, Video = 6,
                              Script = 7, Style = 8, Binary = 9, Template = 10, Translation = 11,
                              PhoneticSource = 12, PhoneticTranscription = 13, Comment = 14, OLE = 15,
                              Category = 16, Tasklist = 17, Reference = 18;
}

// ---- text alignment of the display controls (0 left, 1 right, 2 centre) ----
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// ---- window-state bits of DisplayAt and PlayAt ----
inline constexpr std::uint8_t kQuestionBits = 0x28;         // question, resumed question
// The question pair (0x08 and 0x20) and the answer pair (0x10 and 0x40) do not overlap, so each
// can be tested or set without touching the other.
inline constexpr std::uint8_t kAnswerBits = 0x50;           // answer, resumed answer
// Covers bits 3 to 7, which includes both the question and the answer pair.
inline constexpr std::uint8_t kQuestionDisplayOr = 0xF8;
// The mask keeps the low three bits and 0xD0 adds the answer pair and the top bit. Applied to
// 0xFF: 0xFF & 0x07 = 0x07, then | 0xD0 = 0xD7, which has no question bits left.
inline constexpr std::uint8_t kAnswerDisplayAnd = 0x07, kAnswerDisplayOr = 0xD0;

// ---- colours ----
inline constexpr std::int32_t kNoColor = -1;
// With 0xFF in the top byte these are negative as 32-bit signed values (0xFF000005 is -16777211),
// yet distinct from kNoColor. A test for "less than 0" therefore does not mean "no colour";
// compare with kNoColor itself.
inline constexpr std::int32_t clWindow = std::int32_t(0xFF000005u);
inline constexpr std::int32_t clWindowText = std::int32_t(0xFF000008u);
inline constexpr std::int32_t clBtnFace = std::int32_t(0xFF00000Fu);
inline constexpr std::int32_t clBtnShadow = std::int32_t(0xFF000010u);

// ---- the records ----

struct TCors {
  // Signed 16-bit, so each value must fit -32768 to 32767; together they take 8 bytes in the
  // record.
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TCors&) const = default;
};

// The common start of each component record, which lets position and DisplayAt be read without
// knowing the type.
struct TComponentHead {
  TCors Cors;
  // 255 sets each window-state bit, question and answer alike.
  std::uint8_t DisplayAt = 255;
  bool operator==(const TComponentHead&) const = default;
};
// The packed size, 8 + 1. The struct itself is padded to an even size, so sizeof must not be used
// for record lengths, nor the struct copied straight onto the bytes.
inline constexpr std::size_t kComponentHeadSize = 9;

// The number in a Reserved name is its byte offset in the packed record: Reserved13 follows the
// 9-byte head and the 4-byte Hyperlink. This holds for the other records too and helps when
// checking a layout.
struct TTextComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Reserved13{};
  std::int32_t TextMember = 0;
  std::uint8_t Center = 0;
  std::int32_t Color = kNoColor;
  std::uint16_t FontMember = 0;
  std::array<std::uint8_t, 3> Reserved28{};
  std::uint8_t ClickPlay = 0;
  std::uint8_t TestElement = 0;
  std::uint8_t Transparent = 0;
  bool operator==(const TTextComponent&) const = default;
};

// Has the same packed size as TTextComponent but a different layout from byte 21 on, so the size
// cannot tell the two apart; the type code must.
struct TSpellComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Reserved13{};
  std::int32_t TextMember = 0;
  std::array<std::uint8_t, 2> Reserved21{};
  std::int32_t Color = kNoColor;
  std::uint16_t FontMember = 0;
  std::array<std::uint8_t, 3> Reserved29{};
  std::uint8_t CaseSensitive = 0;
  std::uint8_t Reserved33 = 0;
  bool operator==(const TSpellComponent&) const = default;
};

// Has neither a colour nor a font, so ComponentField returns -1 for both with ctImage.
struct TImageComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Trim{};
  std::int32_t ImageMember = 0;
  std::uint8_t Stretch = 2;
  std::uint8_t ClickPlay = 0;
  std::uint8_t TestElement = 0;
  std::uint8_t Transparent = 0;
  bool operator==(const TImageComponent&) const = default;
};

// Refers to up to three members: the sound, a text and a font. ComponentField::OtherMember finds
// the sound and TextMember the text.
struct TSoundComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Reserved13{};
  std::int32_t SoundMember = 0;
  std::int32_t TextMember = 0;
  std::uint16_t FontMember = 0;
  std::array<std::uint8_t, 2> Reserved27{};
  std::uint8_t Center = 0;
  // Starts at 1, not 0, so a new record does not have all its reserved bytes zero. Reserved21 of
  // the video record does the same.
  std::uint8_t Reserved30 = 1;
  std::int32_t Color = kNoColor;
  std::int32_t StartPosition = 0;
  std::int32_t EndPosition = 0;
  std::uint8_t Continuous = 0;
  std::uint8_t Reserved44 = 0;
  std::uint8_t Transparent = 0;
  // Equal to kAnswerDisplayOr: both answer bits are set and the question bits are clear.
  std::uint8_t PlayAt = 0xD0;
  std::uint8_t Panel = 4;
  bool operator==(const TSoundComponent&) const = default;
};

// Shares Continuous, the positions and Panel with the sound record, but at other offsets, so reach
// them through ComponentField with the type.
struct TVideoComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::uint8_t Continuous = 0;
  std::array<std::uint8_t, 3> Reserved14{};
  std::int32_t VideoMember = 0;
  std::uint8_t Reserved21 = 1;
  std::int32_t StartPosition = 0;
  std::int32_t EndPosition = 0;
  std::uint8_t Panel = 4;
  bool operator==(const TVideoComponent&) const = default;
};

// Ellipse, Rect and RRect.
struct TShapeComponent {
  // The type code alone tells the three shapes apart; nothing in the record does.
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 3> Reserved13{};
  std::uint8_t ClickPlay = 0;
  std::int32_t Color = clBtnShadow;
  std::uint8_t Reserved21 = 0;
  std::uint8_t Style = 0;
  std::array<std::uint8_t, 4> Reserved23{};
  bool operator==(const TShapeComponent&) const = default;
};

// DownLine and UpLine.
struct TLineComponent {
  // Has no Hyperlink member, so ComponentField::Hyperlink gives -1 for both line types.
  TComponentHead Head;
  std::array<std::uint8_t, 8> Reserved9{};
  std::int32_t Color = clWindowText;
  std::uint8_t Reserved21 = 0;
  std::uint8_t Width = 4;
  std::uint8_t Style = 0;
  bool operator==(const TLineComponent&) const = default;
};

// Script and Binary buttons.
struct TScriptComponent {
  // No Hyperlink here either: the four bytes after the head hold the member.
  TComponentHead Head;
  std::int32_t ScriptMember = 0;  // the ProgramMember of a Binary button
  std::int32_t Color = 0;
  std::string PlayButtonText = "&Play";  // short strings of at most 20 bytes
  std::string StopButtonText = "&Stop";
  std::array<std::uint8_t, 4> Reserved59{};
  bool operator==(const TScriptComponent&) const = default;
};
// Part of the file layout: each extra character would lengthen the record by two bytes, one per
// button text, and break the size checks.
inline constexpr std::size_t kButtonTextLength = 20;

// Packs to 29 bytes like the OLE record, with Color and ReadOnly where that one has reserved
// bytes.
struct TRTFComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Reserved13{};
  std::int32_t TextMember = 0;
  std::int32_t Color = kNoColor;
  std::uint8_t ReadOnly = 0;
  std::uint8_t ClickPlay = 0;
  std::uint8_t TestElement = 0;
  std::uint8_t Reserved28 = 0;
  bool operator==(const TRTFComponent&) const = default;
};

// Keeps two references besides the font: TextMember for the content and StyleMember, which
// ComponentField::OtherMember finds. It has no colour and no ClickPlay field.
struct THTMLComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::uint8_t ReadOnly = 0;
  std::uint8_t FullHTML = 1;
  std::uint16_t FontMember = 0;
  std::int32_t TextMember = 0;
  std::array<std::uint8_t, 2> Reserved21{};
  std::uint8_t TestElement = 0;
  std::int32_t StyleMember = 0;
  bool operator==(const THTMLComponent&) const = default;
};

// OLEMember sits at byte 17, as do the image, sound and video members in their records.
struct TOLEComponent {
  TComponentHead Head;
  std::int32_t Hyperlink = 0;
  std::array<std::uint8_t, 4> Reserved13{};
  std::int32_t OLEMember = 0;
  std::array<std::uint8_t, 5> Reserved21{};
  std::uint8_t ClickPlay = 0;
  std::uint8_t TestElement = 0;
  std::uint8_t Reserved28 = 0;
  bool operator==(const TOLEComponent&) const = default;
};

// Packed byte counts, used as the span lengths of the codecs below. component_records.cpp checks
// them against the field tables at compile time.
inline constexpr std::size_t kTextComponentSize = 34, kSpellComponentSize = 34, kImageComponentSize = 25,
                             kSoundComponentSize = 48, kVideoComponentSize = 31, kShapeComponentSize = 27,
                             kLineComponentSize = 24, kScriptComponentSize = 63, kRTFComponentSize = 29,
                             kHTMLComponentSize = 28, kOLEComponentSize = 29;

// The span length is part of the parameter type, so a buffer of another fixed size does not
// compile. A view whose size is known only at run time must be cut to exactly this length first.
// No type code is passed: the caller picks the pair that fits the record.
void EncodeTextComponent(const TTextComponent& r, std::span<std::uint8_t, kTextComponentSize> out);
TTextComponent DecodeTextComponent(std::span<const std::uint8_t, kTextComponentSize> in);
void EncodeSpellComponent(const TSpellComponent& r, std::span<std::uint8_t, kSpellComponentSize> out);
TSpellComponent DecodeSpellComponent(std::span<const std::uint8_t, kSpellComponentSize> in);
void EncodeImageComponent(const TImageComponent& r, std::span<std::uint8_t, kImageComponentSize> out);
TImageComponent DecodeImageComponent(std::span<const std::uint8_t, kImageComponentSize> in);
void EncodeSoundComponent(const TSoundComponent& r, std::span<std::uint8_t, kSoundComponentSize> out);
TSoundComponent DecodeSoundComponent(std::span<const std::uint8_t, kSoundComponentSize> in);
void EncodeVideoComponent(const TVideoComponent& r, std::span<std::uint8_t, kVideoComponentSize> out);
TVideoComponent DecodeVideoComponent(std::span<const std::uint8_t, kVideoComponentSize> in);
void EncodeShapeComponent(const TShapeComponent& r, std::span<std::uint8_t, kShapeComponentSize> out);
TShapeComponent DecodeShapeComponent(std::span<const std::uint8_t, kShapeComponentSize> in);
void EncodeLineComponent(const TLineComponent& r, std::span<std::uint8_t, kLineComponentSize> out);
TLineComponent DecodeLineComponent(std::span<const std::uint8_t, kLineComponentSize> in);
void EncodeScriptComponent(const TScriptComponent& r, std::span<std::uint8_t, kScriptComponentSize> out);
TScriptComponent DecodeScriptComponent(std::span<const std::uint8_t, kScriptComponentSize> in);
void EncodeRTFComponent(const TRTFComponent& r, std::span<std::uint8_t, kRTFComponentSize> out);
TRTFComponent DecodeRTFComponent(std::span<const std::uint8_t, kRTFComponentSize> in);
void EncodeHTMLComponent(const THTMLComponent& r, std::span<std::uint8_t, kHTMLComponentSize> out);
THTMLComponent DecodeHTMLComponent(std::span<const std::uint8_t, kHTMLComponentSize> in);
void EncodeOLEComponent(const TOLEComponent& r, std::span<std::uint8_t, kOLEComponentSize> out);
TOLEComponent DecodeOLEComponent(std::span<const std::uint8_t, kOLEComponentSize> in);

// ---- the element parameters (39 bytes after the block head) ----

struct TElementParameters {
  // The initialisers give a new element no colour, AutoPlay and Scaled on, and its references at
  // 0.
  std::int32_t ElementColor = kNoColor;
  std::uint8_t AutoPlay = 1;
  // Holds a combination of the tf bits below; each has its own bit, so 9 means
  // tfDeleteTemplateExtras with tfCheckTemplateExtras.
  std::uint8_t TemplateFlags = 0;
  std::int32_t BackgroundImage = 0;
  std::uint8_t BackgroundStyle = 0;
  std::int32_t TasklistMember = 0;
  std::int32_t TaskEntry = 0;
  std::int32_t CategoryMember = 0;
  std::uint8_t Scaled = 1;
  std::int32_t ReadPointStart = 0;
  std::int16_t ReadPointLength = 0;
  std::uint8_t ReadPointComponent = 0;
  std::int32_t Hyperlink = 0;
  std::int32_t ReadPointScrollTop = 0;
  bool operator==(const TElementParameters&) const = default;
};
// The sum of the packed widths, not sizeof: eight 4-byte values, one 2-byte and five 1-byte
// values.
inline constexpr std::size_t kElementParametersSize = 39;

// TemplateFlags bits.
inline constexpr std::uint8_t tfDeleteTemplateExtras = 1, tfSkipSourceExtras = 2, tfCheckSourceExtras = 4,
                              tfCheckTemplateExtras = 8;

void EncodeElementParameters(const TElementParameters& p, std::span<std::uint8_t, kElementParametersSize> out);
TElementParameters DecodeElementParameters(std::span<const std::uint8_t, kElementParametersSize> in);

// ---- where the set's accessors find the fields that several types share (-1: the type has none) ----
namespace ComponentField {
// Offsets count from the start of the raw record, head included. Test for -1 before using one:
// Color is 22 for ctText, 23 for ctSpell and -1 for ctImage.
int TextMember(std::uint8_t type);
int FontMember(std::uint8_t type);   // 16 bits
int Color(std::uint8_t type);
int ClickPlay(std::uint8_t type);
int TestElement(std::uint8_t type);
int Transparent(std::uint8_t type);
int Center(std::uint8_t type);
int Continuous(std::uint8_t type);
// EndPosition is this offset plus 4, but only when the result is not -1.
int StartPosition(std::uint8_t type);  // EndPosition follows it
int Panel(std::uint8_t type);
int ReadOnly(std::uint8_t type);
int Hyperlink(std::uint8_t type);
// One accessor for differently named fields: 17 for ctImage, 9 for ctScript, 24 for ctHTML and -1
// for ctText, whose only content reference is TextMember.
int OtherMember(std::uint8_t type);  // image, sound, video, script/program, style, OLE member
}  // namespace ComponentField

// ---- mappings between types, registry kinds, names and alignments ----

// The display name; for a code above 14 name is left unchanged.
void ComponentTypeName(std::uint8_t type, std::string& name);
std::string ComponentTypeName(std::uint8_t type);  // "" above 14
// Ignores case; an unknown word is reported as an internal error and gives ctText.
std::uint8_t ComponentTypeFromKeyword(const std::string& keyword);
// 0 for a code above 14.
std::uint16_t ComponentRecordSize(std::uint8_t type);
std::uint8_t ComponentTypeToRegistryKind(std::uint8_t type);
// ctNone when no type fits the kind.
std::uint8_t RegistryKindToComponentType(std::uint8_t kind);
bool ComponentAcceptsRegistryKind(std::uint8_t type, std::uint8_t kind);
std::string RegistryKindName(std::uint8_t kind);
std::uint8_t RegistryKindFromName(const std::string& name);
TAlignment CenterToAlignment(std::uint8_t code);
std::uint8_t AlignmentToCenter(TAlignment alignment);

// The same four types that kTypes gives the registry kind Text. Sound is not among them, although
// its record has a TextMember.
inline bool IsTextType(std::uint8_t type) {
  return type == ctText || type == ctSpell || type == ctRTF || type == ctHTML;
}
// Relies on the shape codes being consecutive; a code inserted between 5 and 7 would count as a
// shape.
inline bool IsShapeType(std::uint8_t type) { return type >= ctEllipse && type <= ctRRect; }
inline bool IsLineType(std::uint8_t type) { return type == ctDownLine || type == ctUpLine; }

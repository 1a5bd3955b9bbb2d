/*
 * Lays out the packed records as compile-time field tables, where the position of a field in its
 * list is its position in the stored bytes. A field's offset is the sum of the codec sizes before
 * it, so inserting, removing or swapping entries moves what follows. The tag in F marks fields
 * that several types have under one meaning; component_records.cpp scans those tags to build its
 * offset lookup by type. Fields found in a single record type get named constants in
 * ComponentField at the end instead.
 */
#pragma once
// The field table of each component record and of the element parameters, in file order. The codecs, the
// record sizes, the offsets of ComponentField and the lines of the element text format all come from them.
#include <cstdint>
#include <span>
#include <type_traits>

#include "components/component_records.h"
#include "platform/field_table.h"

namespace component_fields {

namespace fc = field_codec;

// The fields several types share, found by the set's accessors through ComponentField.
enum class Shared {
  // The enumerators index the offset array that component_records.cpp builds per type, and Count
  // sizes it, so a new tag goes before Count. None marks a field the lookup skips.
  None, TextMember, FontMember, Color, ClickPlay, TestElement, Transparent, Center, Continuous, StartPosition,
  Panel, ReadOnly, Hyperlink, OtherMember, Count
};

// Adds a tag to a plain field without changing its codec or size. Use a tag at most once per
// table: the scan stores one offset per tag, and a second use would overwrite the first.
template <auto Member, class Codec, Shared S = Shared::None>
struct F : fc::Field<Member, Codec> {
  static constexpr Shared kShared = S;
};

// Reserved bytes get a real entry of N bytes, because leaving them out would shift the fields
// behind them.
template <std::size_t N>
using Raw = fc::Raw<N>;
using fc::I16, fc::I32, fc::U8, fc::U16;
using Str = fc::ShortString<kButtonTextLength>;

// Four 16-bit values, 8 bytes together. The nested tables use plain fc::Field because the scan for
// shared tags looks at the outer record tables only.
inline constexpr fc::FieldTable<fc::Field<&TCors::Left, I16>, fc::Field<&TCors::Top, I16>, fc::Field<&TCors::Width, I16>,
                         fc::Field<&TCors::Height, I16>>
    kCorsFields;
// DisplayAt comes after the 8 bytes of Cors, which gives a head of 9 bytes.
inline constexpr fc::FieldTable<fc::Field<&TComponentHead::Cors, fc::Nested<kCorsFields>>,
                         fc::Field<&TComponentHead::DisplayAt, U8>>
    kHeadFields;
static_assert(kHeadFields.kSize == kComponentHeadSize);
using Head = fc::Nested<kHeadFields>;

// The head goes first in each component record, so an offset inside kHeadFields is also valid from
// the start of the record.
template <class T>
using H = F<&T::Head, Head>;
// Follows the head directly, at byte 9, in the records that have a link. The line and script
// records do without it.
template <class T>
using Link = F<&T::Hyperlink, I32, Shared::Hyperlink>;

// Running offsets: head 0, Hyperlink 9, Reserved13 13, TextMember 17, Center 21, Color 22,
// FontMember 26, Reserved28 28, ClickPlay 31, TestElement 32, Transparent 33, end 34.
inline constexpr fc::FieldTable<H<TTextComponent>, Link<TTextComponent>, F<&TTextComponent::Reserved13, Raw<4>>,
                         F<&TTextComponent::TextMember, I32, Shared::TextMember>,
                         F<&TTextComponent::Center, U8, Shared::Center>,
                         F<&TTextComponent::Color, I32, Shared::Color>,
                         F<&TTextComponent::FontMember, U16, Shared::FontMember>,
                         F<&TTextComponent::Reserved28, Raw<3>>,
                         F<&TTextComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TTextComponent::TestElement, U8, Shared::TestElement>,
                         F<&TTextComponent::Transparent, U8, Shared::Transparent>>
    kTextFields;

// As long as the text record, 34 bytes, but two reserved bytes stand where Center is there, so
// Color is at 23 and FontMember at 27, one byte later than in kTextFields.
inline constexpr fc::FieldTable<H<TSpellComponent>, Link<TSpellComponent>, F<&TSpellComponent::Reserved13, Raw<4>>,
                         F<&TSpellComponent::TextMember, I32, Shared::TextMember>,
                         F<&TSpellComponent::Reserved21, Raw<2>>, F<&TSpellComponent::Color, I32, Shared::Color>,
                         F<&TSpellComponent::FontMember, U16, Shared::FontMember>,
                         F<&TSpellComponent::Reserved29, Raw<3>>, F<&TSpellComponent::CaseSensitive, U8>,
                         F<&TSpellComponent::Reserved33, U8>>
    kSpellFields;

// Trim takes bytes 13 to 16 as four raw bytes, which puts ImageMember at 17 and the four
// single-byte settings at 21 to 24.
inline constexpr fc::FieldTable<H<TImageComponent>, Link<TImageComponent>, F<&TImageComponent::Trim, Raw<4>>,
                         F<&TImageComponent::ImageMember, I32, Shared::OtherMember>,
                         F<&TImageComponent::Stretch, U8>,
                         F<&TImageComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TImageComponent::TestElement, U8, Shared::TestElement>,
                         F<&TImageComponent::Transparent, U8, Shared::Transparent>>
    kImageFields;

// SoundMember has byte 17, so TextMember moves to 21 and FontMember to 25. EndPosition has no tag:
// it is reached as StartPosition plus 4 (35 and 39), so the two must stay adjacent.
inline constexpr fc::FieldTable<H<TSoundComponent>, Link<TSoundComponent>, F<&TSoundComponent::Reserved13, Raw<4>>,
                         F<&TSoundComponent::SoundMember, I32, Shared::OtherMember>,
                         F<&TSoundComponent::TextMember, I32, Shared::TextMember>,
                         F<&TSoundComponent::FontMember, U16, Shared::FontMember>,
                         F<&TSoundComponent::Reserved27, Raw<2>>, F<&TSoundComponent::Center, U8, Shared::Center>,
                         F<&TSoundComponent::Reserved30, U8>, F<&TSoundComponent::Color, I32, Shared::Color>,
                         F<&TSoundComponent::StartPosition, I32, Shared::StartPosition>,
                         F<&TSoundComponent::EndPosition, I32>,
                         F<&TSoundComponent::Continuous, U8, Shared::Continuous>,
                         F<&TSoundComponent::Reserved44, U8>,
                         F<&TSoundComponent::Transparent, U8, Shared::Transparent>,
                         F<&TSoundComponent::PlayAt, U8>, F<&TSoundComponent::Panel, U8, Shared::Panel>>
    kSoundFields;

// Continuous comes straight after the link, at 13, unlike in the sound record, where it is at 43.
// StartPosition at 22 and EndPosition at 26 must stay adjacent here too.
inline constexpr fc::FieldTable<H<TVideoComponent>, Link<TVideoComponent>,
                         F<&TVideoComponent::Continuous, U8, Shared::Continuous>,
                         F<&TVideoComponent::Reserved14, Raw<3>>,
                         F<&TVideoComponent::VideoMember, I32, Shared::OtherMember>,
                         F<&TVideoComponent::Reserved21, U8>,
                         F<&TVideoComponent::StartPosition, I32, Shared::StartPosition>,
                         F<&TVideoComponent::EndPosition, I32>, F<&TVideoComponent::Panel, U8, Shared::Panel>>
    kVideoFields;

// One table serves three component types. ClickPlay is at 16, Color at 17 and Style at 22.
inline constexpr fc::FieldTable<H<TShapeComponent>, Link<TShapeComponent>, F<&TShapeComponent::Reserved13, Raw<3>>,
                         F<&TShapeComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TShapeComponent::Color, I32, Shared::Color>, F<&TShapeComponent::Reserved21, U8>,
                         F<&TShapeComponent::Style, U8>, F<&TShapeComponent::Reserved23, Raw<4>>>
    kShapeFields;

// The eight reserved bytes cover the place of the link and of the four bytes after it, so Color
// starts at 17 as in the shape record. Width is at 22 and Style at 23.
inline constexpr fc::FieldTable<H<TLineComponent>, F<&TLineComponent::Reserved9, Raw<8>>,
                         F<&TLineComponent::Color, I32, Shared::Color>, F<&TLineComponent::Reserved21, U8>,
                         F<&TLineComponent::Width, U8>, F<&TLineComponent::Style, U8>>
    kLineFields;

// ScriptMember takes byte 9, where other records keep the link. Each button text occupies 21
// bytes, a length byte and 20 characters, so the texts start at 17 and 38 and the reserved tail at
// 59.
inline constexpr fc::FieldTable<H<TScriptComponent>, F<&TScriptComponent::ScriptMember, I32, Shared::OtherMember>,
                         F<&TScriptComponent::Color, I32, Shared::Color>,
                         F<&TScriptComponent::PlayButtonText, Str>, F<&TScriptComponent::StopButtonText, Str>,
                         F<&TScriptComponent::Reserved59, Raw<4>>>
    kScriptFields;

// TextMember is at 17 and Color at 21; the single-byte fields fill 25 to 28.
inline constexpr fc::FieldTable<H<TRTFComponent>, Link<TRTFComponent>, F<&TRTFComponent::Reserved13, Raw<4>>,
                         F<&TRTFComponent::TextMember, I32, Shared::TextMember>,
                         F<&TRTFComponent::Color, I32, Shared::Color>,
                         F<&TRTFComponent::ReadOnly, U8, Shared::ReadOnly>,
                         F<&TRTFComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TRTFComponent::TestElement, U8, Shared::TestElement>, F<&TRTFComponent::Reserved28, U8>>
    kRTFFields;

// ReadOnly and FullHTML at 13 and 14 and the 16-bit FontMember at 15 fill the four bytes before
// TextMember at 17. StyleMember, at 24, is what the OtherMember tag finds for this type.
inline constexpr fc::FieldTable<H<THTMLComponent>, Link<THTMLComponent>,
                         F<&THTMLComponent::ReadOnly, U8, Shared::ReadOnly>, F<&THTMLComponent::FullHTML, U8>,
                         F<&THTMLComponent::FontMember, U16, Shared::FontMember>,
                         F<&THTMLComponent::TextMember, I32, Shared::TextMember>,
                         F<&THTMLComponent::Reserved21, Raw<2>>,
                         F<&THTMLComponent::TestElement, U8, Shared::TestElement>,
                         F<&THTMLComponent::StyleMember, I32, Shared::OtherMember>>
    kHTMLFields;

// ClickPlay and TestElement land at 26 and 27, the same places as in the RTF record, because five
// reserved bytes replace Color and ReadOnly.
inline constexpr fc::FieldTable<H<TOLEComponent>, Link<TOLEComponent>, F<&TOLEComponent::Reserved13, Raw<4>>,
                         F<&TOLEComponent::OLEMember, I32, Shared::OtherMember>,
                         F<&TOLEComponent::Reserved21, Raw<5>>,
                         F<&TOLEComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TOLEComponent::TestElement, U8, Shared::TestElement>, F<&TOLEComponent::Reserved28, U8>>
    kOLEFields;

// These fields carry no shared tags, Hyperlink included, since element parameters are not a
// component type and have no row in the lookup by type. The widths add up to 39 bytes.
inline constexpr fc::FieldTable<
    F<&TElementParameters::ElementColor, I32>, F<&TElementParameters::AutoPlay, U8>,
    F<&TElementParameters::TemplateFlags, U8>, F<&TElementParameters::BackgroundImage, I32>,
    F<&TElementParameters::BackgroundStyle, U8>, F<&TElementParameters::TasklistMember, I32>,
    F<&TElementParameters::TaskEntry, I32>, F<&TElementParameters::CategoryMember, I32>,
    F<&TElementParameters::Scaled, U8>, F<&TElementParameters::ReadPointStart, I32>,
    F<&TElementParameters::ReadPointLength, I16>, F<&TElementParameters::ReadPointComponent, U8>,
    F<&TElementParameters::Hyperlink, I32>, F<&TElementParameters::ReadPointScrollTop, I32>>
    kElementParametersFields;


}  // namespace component_fields

// ---- offsets of the fields only one record type has ----
namespace ComponentField {
namespace cf = component_fields;
// Taken from the head table, so the value, 8, holds for each component type.
inline constexpr int DisplayAt = int(cf::kHeadFields.OffsetOf<&TComponentHead::DisplayAt>());
// Byte 46, counted from the start of the whole record, head included, like the offsets below.
inline constexpr int SoundPlayAt = int(cf::kSoundFields.OffsetOf<&TSoundComponent::PlayAt>());
// Trim is at 13 and Stretch at 21.
inline constexpr int ImageTrim = int(cf::kImageFields.OffsetOf<&TImageComponent::Trim>()),
                     ImageStretch = int(cf::kImageFields.OffsetOf<&TImageComponent::Stretch>());
inline constexpr int SpellCaseSensitive = int(cf::kSpellFields.OffsetOf<&TSpellComponent::CaseSensitive>());
// The two Style fields differ by one byte, 22 for shapes and 23 for lines, because Width comes
// first in the line record.
inline constexpr int ShapeStyle = int(cf::kShapeFields.OffsetOf<&TShapeComponent::Style>()),
                     LineWidth = int(cf::kLineFields.OffsetOf<&TLineComponent::Width>()),
                     LineStyle = int(cf::kLineFields.OffsetOf<&TLineComponent::Style>());
// Both point at the length byte of the short string, at 17 and 38; the characters start one byte
// later.
inline constexpr int PlayButtonText = int(cf::kScriptFields.OffsetOf<&TScriptComponent::PlayButtonText>()),
                     StopButtonText = int(cf::kScriptFields.OffsetOf<&TScriptComponent::StopButtonText>());
// FullHTML is at 14. StyleMember, at 24, can also be found through OtherMember.
inline constexpr int HTMLFullHTML = int(cf::kHTMLFields.OffsetOf<&THTMLComponent::FullHTML>()),
                     HTMLStyleMember = int(cf::kHTMLFields.OffsetOf<&THTMLComponent::StyleMember>());
}  // namespace ComponentField

#pragma once
// The lines of the element text format that carry record fields: for each component type the lines of its
// block after the head lines ("Type", "Cors", "DisplayAt"), and the element parameter lines, in written
// order. Each line names its field, so where a value is read from or put and how wide it is come from the
// record's field table; the writer and the reader both go through these lists.
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

#include "components/component_record_fields.h"

namespace element_text_fields {

// How a line's value is written and read.
enum class TLineForm : std::uint8_t {
  Number,           // decimal; read within the field's range
  FlagUnlessZero,   // a number; "0" reads as 0, anything else as 1
  FlagIfOne,        // a number; "1" reads as 1, anything else as 0
  TestElement,      // a wrong value is reported and the field kept
  Hyperlink,        // an element of the source collection
  Stylesheet,       // a style member number: written, never read back
  ShortText,        // a short string
  BackgroundStyle,  // the style's word
  ObjectName,       // the name of the object member in the field
  ObjectFile,       // that member's file; the pair is resolved after the lines
  // Groups of lines for the member in the field, without a key of their own; resolved after the lines.
  TextLines,        // the text member: "Text=", or the RTF or HTML references; the reader takes them all
  PlainTextLines,   // the same lines, of which the reader takes "Text=" alone
  FontLines,        // the font member's lines, none for member 0
  FontLinesOrNone,  // the same, 65535 also standing for none
};

struct TFieldLine {
  std::string_view Key;  // empty for a group
  TLineForm Form;
  std::uint8_t Offset;
  std::uint8_t Size;
  bool Signed;
};

namespace cf = component_fields;

// The field table of each record (for its type only).
decltype(cf::kTextFields) FieldsOf(const TTextComponent*);
decltype(cf::kSpellFields) FieldsOf(const TSpellComponent*);
decltype(cf::kImageFields) FieldsOf(const TImageComponent*);
decltype(cf::kSoundFields) FieldsOf(const TSoundComponent*);
decltype(cf::kVideoFields) FieldsOf(const TVideoComponent*);
decltype(cf::kShapeFields) FieldsOf(const TShapeComponent*);
decltype(cf::kLineFields) FieldsOf(const TLineComponent*);
decltype(cf::kScriptFields) FieldsOf(const TScriptComponent*);
decltype(cf::kRTFFields) FieldsOf(const TRTFComponent*);
decltype(cf::kHTMLFields) FieldsOf(const THTMLComponent*);
decltype(cf::kOLEFields) FieldsOf(const TOLEComponent*);
decltype(cf::kElementParametersFields) FieldsOf(const TElementParameters*);

template <class T>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Record = C;
  using Value = V;
};

template <auto Member>
consteval TFieldLine Line(std::string_view key, TLineForm form = TLineForm::Number) {
  using M = MemberOf<decltype(Member)>;
  using Table = std::remove_cvref_t<decltype(FieldsOf(static_cast<const typename M::Record*>(nullptr)))>;
  constexpr std::size_t size = Table::template SizeOf<Member>();
  // Every line but a short text holds a whole number of at most 32 bits.
  if (form != TLineForm::ShortText && size > 4) throw "a number line wider than 32 bits";
  return {key, form, std::uint8_t(Table::template OffsetOf<Member>()), std::uint8_t(size),
          std::is_signed_v<typename M::Value>};
}
template <auto Member>
consteval TFieldLine Group(TLineForm form) {
  return Line<Member>({}, form);
}
// A number written and read without sign whatever the field's type.
template <auto Member>
consteval TFieldLine UnsignedLine(std::string_view key) {
  TFieldLine line = Line<Member>(key);
  line.Signed = false;
  return line;
}

using F = TLineForm;

inline constexpr TFieldLine kTextLines[] = {
    Line<&TTextComponent::Hyperlink>("Hyperlink", F::Hyperlink), Group<&TTextComponent::TextMember>(F::TextLines),
    Group<&TTextComponent::FontMember>(F::FontLines), Line<&TTextComponent::Center>("Center"),
    Line<&TTextComponent::Color>("Color"), Line<&TTextComponent::ClickPlay>("ClickPlay"),
    Line<&TTextComponent::TestElement>("TestElement", F::TestElement),
    Line<&TTextComponent::Transparent>("Transparent", F::FlagUnlessZero)};
inline constexpr TFieldLine kSpellLines[] = {
    Line<&TSpellComponent::Hyperlink>("Hyperlink", F::Hyperlink),
    Group<&TSpellComponent::TextMember>(F::PlainTextLines), Group<&TSpellComponent::FontMember>(F::FontLines),
    Line<&TSpellComponent::CaseSensitive>("CaseSensitive", F::FlagUnlessZero), Line<&TSpellComponent::Color>("Color")};
inline constexpr TFieldLine kImageLines[] = {
    Line<&TImageComponent::Hyperlink>("Hyperlink", F::Hyperlink),
    Line<&TImageComponent::ImageMember>("ImageName", F::ObjectName),
    Line<&TImageComponent::ImageMember>("ImageFile", F::ObjectFile), Line<&TImageComponent::Stretch>("Stretch"),
    Line<&TImageComponent::ClickPlay>("ClickPlay"), Line<&TImageComponent::TestElement>("TestElement", F::TestElement),
    Line<&TImageComponent::Transparent>("Transparent", F::FlagUnlessZero)};
inline constexpr TFieldLine kSoundLines[] = {
    Line<&TSoundComponent::PlayAt>("PlayAt"), Line<&TSoundComponent::Hyperlink>("Hyperlink", F::Hyperlink),
    Line<&TSoundComponent::SoundMember>("SoundName", F::ObjectName),
    Line<&TSoundComponent::SoundMember>("SoundFile", F::ObjectFile),
    Group<&TSoundComponent::TextMember>(F::PlainTextLines), Group<&TSoundComponent::FontMember>(F::FontLines),
    Line<&TSoundComponent::Center>("Center"), Line<&TSoundComponent::Color>("Color"),
    Line<&TSoundComponent::StartPosition>("StartPosition"), Line<&TSoundComponent::EndPosition>("EndPosition"),
    Line<&TSoundComponent::Panel>("Panel"), Line<&TSoundComponent::Continuous>("Continuous", F::FlagUnlessZero),
    Line<&TSoundComponent::Transparent>("Transparent", F::FlagUnlessZero)};
inline constexpr TFieldLine kVideoLines[] = {
    Line<&TVideoComponent::Hyperlink>("Hyperlink", F::Hyperlink),
    Line<&TVideoComponent::VideoMember>("VideoName", F::ObjectName),
    Line<&TVideoComponent::VideoMember>("VideoFile", F::ObjectFile), Line<&TVideoComponent::Panel>("Panel"),
    Line<&TVideoComponent::Continuous>("Continuous", F::FlagUnlessZero),
    Line<&TVideoComponent::StartPosition>("StartPosition"), Line<&TVideoComponent::EndPosition>("EndPosition")};
inline constexpr TFieldLine kShapeLines[] = {
    Line<&TShapeComponent::Hyperlink>("Hyperlink", F::Hyperlink), Line<&TShapeComponent::ClickPlay>("ClickPlay"),
    Line<&TShapeComponent::Color>("Color"), Line<&TShapeComponent::Style>("Style")};
inline constexpr TFieldLine kLineLines[] = {Line<&TLineComponent::Color>("Color"), Line<&TLineComponent::Width>("Width"),
                                            Line<&TLineComponent::Style>("Style")};
inline constexpr TFieldLine kScriptLines[] = {
    Line<&TScriptComponent::ScriptMember>("ScriptName", F::ObjectName),
    Line<&TScriptComponent::ScriptMember>("ScriptFile", F::ObjectFile),
    Line<&TScriptComponent::PlayButtonText>("PlayButtonText", F::ShortText),
    Line<&TScriptComponent::StopButtonText>("StopButtonText", F::ShortText)};
// A program button has the script's record and no stop button.
inline constexpr TFieldLine kBinaryLines[] = {
    Line<&TScriptComponent::ScriptMember>("ProgramName", F::ObjectName),
    Line<&TScriptComponent::ScriptMember>("ProgramFile", F::ObjectFile),
    Line<&TScriptComponent::PlayButtonText>("PlayButtonText", F::ShortText)};
inline constexpr TFieldLine kRTFLines[] = {
    Line<&TRTFComponent::Hyperlink>("Hyperlink", F::Hyperlink), Group<&TRTFComponent::TextMember>(F::TextLines),
    Line<&TRTFComponent::Color>("Color"), Line<&TRTFComponent::ClickPlay>("ClickPlay"),
    Line<&TRTFComponent::TestElement>("TestElement", F::TestElement)};
inline constexpr TFieldLine kHTMLLines[] = {
    Line<&THTMLComponent::Hyperlink>("Hyperlink", F::Hyperlink), Group<&THTMLComponent::TextMember>(F::TextLines),
    Line<&THTMLComponent::TestElement>("TestElement", F::TestElement), Line<&THTMLComponent::ReadOnly>("ReadOnly"),
    Line<&THTMLComponent::FullHTML>("FullHTML"), Group<&THTMLComponent::FontMember>(F::FontLinesOrNone),
    Line<&THTMLComponent::StyleMember>("Style", F::Stylesheet)};
inline constexpr TFieldLine kOLELines[] = {
    Line<&TOLEComponent::Hyperlink>("Hyperlink", F::Hyperlink),
    Line<&TOLEComponent::OLEMember>("OLEName", F::ObjectName),
    Line<&TOLEComponent::OLEMember>("OLEFile", F::ObjectFile), Line<&TOLEComponent::ClickPlay>("ClickPlay"),
    Line<&TOLEComponent::TestElement>("TestElement", F::TestElement)};

struct TComponentLines {
  std::string_view Word;  // after "Type="
  std::span<const TFieldLine> Lines;
};
// By component type.
inline constexpr TComponentLines kComponentLines[] = {
    {"Text", kTextLines},      {"Spell", kSpellLines},   {"Image", kImageLines},   {"Sound", kSoundLines},
    {"Video", kVideoLines},    {"ELLIPSE", kShapeLines}, {"RECT", kShapeLines},    {"RRECT", kShapeLines},
    {"DownLine", kLineLines},  {"UpLine", kLineLines},   {"Script", kScriptLines}, {"Binary", kBinaryLines},
    {"RTF", kRTFLines},        {"HTML", kHTMLLines},     {"OLE", kOLELines}};
static_assert(std::size(kComponentLines) == kLastComponentType + 1);

// The element parameter lines; the task and category lines, when there are any, stand after the first
// kParameterLinesBeforeTask of them. Their keys are read in any case.
inline constexpr TFieldLine kParameterLines[] = {
    Line<&TElementParameters::ElementColor>("ElementColor"),
    Line<&TElementParameters::AutoPlay>("AutoPlay", F::FlagIfOne),
    Line<&TElementParameters::BackgroundImage>("BackgroundImage", F::ObjectName),
    Line<&TElementParameters::BackgroundImage>("BackgroundFile", F::ObjectFile),
    Line<&TElementParameters::BackgroundStyle>("BackgroundStyle", F::BackgroundStyle),
    Line<&TElementParameters::Scaled>("Scaled", F::FlagIfOne),
    Line<&TElementParameters::ReadPointComponent>("ReadPointComponent"),
    Line<&TElementParameters::ReadPointStart>("ReadPointStart"),
    UnsignedLine<&TElementParameters::ReadPointLength>("ReadPointLength"),
    Line<&TElementParameters::ReadPointScrollTop>("ReadPointScrollTop"),
    Line<&TElementParameters::Hyperlink>("Hyperlink", F::Hyperlink)};
inline constexpr std::size_t kParameterLinesBeforeTask = 6;

}  // namespace element_text_fields

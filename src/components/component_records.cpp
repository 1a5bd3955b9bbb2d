#include "components/component_records.h"

#include "foundation/messages.h"
#include "platform/field_table.h"
#include "platform/paths.h"

namespace {

namespace fc = field_codec;

// The fields several types share, found by the set's accessors through ComponentField.
enum class Shared {
  None, TextMember, FontMember, Color, ClickPlay, TestElement, Transparent, Center, Continuous, StartPosition,
  Panel, ReadOnly, Hyperlink, OtherMember, Count
};

template <auto Member, class Codec, Shared S = Shared::None>
struct F : fc::Field<Member, Codec> {
  static constexpr Shared kShared = S;
};

template <std::size_t N>
using Raw = fc::Raw<N>;
using fc::I16, fc::I32, fc::U8, fc::U16;
using Str = fc::ShortString<kButtonTextLength>;

constexpr fc::FieldTable<fc::Field<&TCors::Left, I16>, fc::Field<&TCors::Top, I16>, fc::Field<&TCors::Width, I16>,
                         fc::Field<&TCors::Height, I16>>
    kCorsFields;
constexpr fc::FieldTable<fc::Field<&TComponentHead::Cors, fc::Nested<kCorsFields>>,
                         fc::Field<&TComponentHead::DisplayAt, U8>>
    kHeadFields;
static_assert(kHeadFields.kSize == kComponentHeadSize);
using Head = fc::Nested<kHeadFields>;

template <class T>
using H = F<&T::Head, Head>;
template <class T>
using Link = F<&T::Hyperlink, I32, Shared::Hyperlink>;

constexpr fc::FieldTable<H<TTextComponent>, Link<TTextComponent>, F<&TTextComponent::Reserved13, Raw<4>>,
                         F<&TTextComponent::TextMember, I32, Shared::TextMember>,
                         F<&TTextComponent::Center, U8, Shared::Center>,
                         F<&TTextComponent::Color, I32, Shared::Color>,
                         F<&TTextComponent::FontMember, U16, Shared::FontMember>,
                         F<&TTextComponent::Reserved28, Raw<3>>,
                         F<&TTextComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TTextComponent::TestElement, U8, Shared::TestElement>,
                         F<&TTextComponent::Transparent, U8, Shared::Transparent>>
    kTextFields;

constexpr fc::FieldTable<H<TSpellComponent>, Link<TSpellComponent>, F<&TSpellComponent::Reserved13, Raw<4>>,
                         F<&TSpellComponent::TextMember, I32, Shared::TextMember>,
                         F<&TSpellComponent::Reserved21, Raw<2>>, F<&TSpellComponent::Color, I32, Shared::Color>,
                         F<&TSpellComponent::FontMember, U16, Shared::FontMember>,
                         F<&TSpellComponent::Reserved29, Raw<3>>, F<&TSpellComponent::CaseSensitive, U8>,
                         F<&TSpellComponent::Reserved33, U8>>
    kSpellFields;

constexpr fc::FieldTable<H<TImageComponent>, Link<TImageComponent>, F<&TImageComponent::Trim, Raw<4>>,
                         F<&TImageComponent::ImageMember, I32, Shared::OtherMember>,
                         F<&TImageComponent::Stretch, U8>,
                         F<&TImageComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TImageComponent::TestElement, U8, Shared::TestElement>,
                         F<&TImageComponent::Transparent, U8, Shared::Transparent>>
    kImageFields;

constexpr fc::FieldTable<H<TSoundComponent>, Link<TSoundComponent>, F<&TSoundComponent::Reserved13, Raw<4>>,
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

constexpr fc::FieldTable<H<TVideoComponent>, Link<TVideoComponent>,
                         F<&TVideoComponent::Continuous, U8, Shared::Continuous>,
                         F<&TVideoComponent::Reserved14, Raw<3>>,
                         F<&TVideoComponent::VideoMember, I32, Shared::OtherMember>,
                         F<&TVideoComponent::Reserved21, U8>,
                         F<&TVideoComponent::StartPosition, I32, Shared::StartPosition>,
                         F<&TVideoComponent::EndPosition, I32>, F<&TVideoComponent::Panel, U8, Shared::Panel>>
    kVideoFields;

constexpr fc::FieldTable<H<TShapeComponent>, Link<TShapeComponent>, F<&TShapeComponent::Reserved13, Raw<3>>,
                         F<&TShapeComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TShapeComponent::Color, I32, Shared::Color>, F<&TShapeComponent::Reserved21, U8>,
                         F<&TShapeComponent::Style, U8>, F<&TShapeComponent::Reserved23, Raw<4>>>
    kShapeFields;

constexpr fc::FieldTable<H<TLineComponent>, F<&TLineComponent::Reserved9, Raw<8>>,
                         F<&TLineComponent::Color, I32, Shared::Color>, F<&TLineComponent::Reserved21, U8>,
                         F<&TLineComponent::Width, U8>, F<&TLineComponent::Style, U8>>
    kLineFields;

constexpr fc::FieldTable<H<TScriptComponent>, F<&TScriptComponent::ScriptMember, I32, Shared::OtherMember>,
                         F<&TScriptComponent::Color, I32, Shared::Color>,
                         F<&TScriptComponent::PlayButtonText, Str>, F<&TScriptComponent::StopButtonText, Str>,
                         F<&TScriptComponent::Reserved59, Raw<4>>>
    kScriptFields;

constexpr fc::FieldTable<H<TRTFComponent>, Link<TRTFComponent>, F<&TRTFComponent::Reserved13, Raw<4>>,
                         F<&TRTFComponent::TextMember, I32, Shared::TextMember>,
                         F<&TRTFComponent::Color, I32, Shared::Color>,
                         F<&TRTFComponent::ReadOnly, U8, Shared::ReadOnly>,
                         F<&TRTFComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TRTFComponent::TestElement, U8, Shared::TestElement>, F<&TRTFComponent::Reserved28, U8>>
    kRTFFields;

constexpr fc::FieldTable<H<THTMLComponent>, Link<THTMLComponent>,
                         F<&THTMLComponent::ReadOnly, U8, Shared::ReadOnly>, F<&THTMLComponent::FullHTML, U8>,
                         F<&THTMLComponent::FontMember, U16, Shared::FontMember>,
                         F<&THTMLComponent::TextMember, I32, Shared::TextMember>,
                         F<&THTMLComponent::Reserved21, Raw<2>>,
                         F<&THTMLComponent::TestElement, U8, Shared::TestElement>,
                         F<&THTMLComponent::StyleMember, I32, Shared::OtherMember>>
    kHTMLFields;

constexpr fc::FieldTable<H<TOLEComponent>, Link<TOLEComponent>, F<&TOLEComponent::Reserved13, Raw<4>>,
                         F<&TOLEComponent::OLEMember, I32, Shared::OtherMember>,
                         F<&TOLEComponent::Reserved21, Raw<5>>,
                         F<&TOLEComponent::ClickPlay, U8, Shared::ClickPlay>,
                         F<&TOLEComponent::TestElement, U8, Shared::TestElement>, F<&TOLEComponent::Reserved28, U8>>
    kOLEFields;

constexpr fc::FieldTable<
    F<&TElementParameters::ElementColor, I32>, F<&TElementParameters::AutoPlay, U8>,
    F<&TElementParameters::TemplateFlags, U8>, F<&TElementParameters::BackgroundImage, I32>,
    F<&TElementParameters::BackgroundStyle, U8>, F<&TElementParameters::TasklistMember, I32>,
    F<&TElementParameters::TaskEntry, I32>, F<&TElementParameters::CategoryMember, I32>,
    F<&TElementParameters::Scaled, U8>, F<&TElementParameters::ReadPointStart, I32>,
    F<&TElementParameters::ReadPointLength, I16>, F<&TElementParameters::ReadPointComponent, U8>,
    F<&TElementParameters::Hyperlink, I32>, F<&TElementParameters::ReadPointScrollTop, I32>>
    kElementParametersFields;

using SharedOffsets = std::array<int, std::size_t(Shared::Count)>;

// Where each shared field sits in a table's record (-1: not there).
template <class... Fields>
constexpr SharedOffsets SharedOffsetsOf(fc::FieldTable<Fields...>) {
  SharedOffsets at{};
  at.fill(-1);
  int pos = 0;
  ((Fields::kShared != Shared::None ? void(at[std::size_t(Fields::kShared)] = pos) : void(),
    pos += int(Fields::codec::kSize)),
   ...);
  return at;
}

// By component type; the three shapes share one record, as do the two lines and the two buttons.
constexpr SharedOffsets kSharedByType[] = {
    SharedOffsetsOf(kTextFields),   SharedOffsetsOf(kSpellFields),  SharedOffsetsOf(kImageFields),
    SharedOffsetsOf(kSoundFields),  SharedOffsetsOf(kVideoFields),  SharedOffsetsOf(kShapeFields),
    SharedOffsetsOf(kShapeFields),  SharedOffsetsOf(kShapeFields),  SharedOffsetsOf(kLineFields),
    SharedOffsetsOf(kLineFields),   SharedOffsetsOf(kScriptFields), SharedOffsetsOf(kScriptFields),
    SharedOffsetsOf(kRTFFields),    SharedOffsetsOf(kHTMLFields),   SharedOffsetsOf(kOLEFields)};
static_assert(std::size(kSharedByType) == kLastComponentType + 1);

int SharedOffset(std::uint8_t type, Shared field) {
  return type <= kLastComponentType ? kSharedByType[type][std::size_t(field)] : -1;
}

}  // namespace

static_assert(kTextFields.kSize == kTextComponentSize && kSpellFields.kSize == kSpellComponentSize &&
              kImageFields.kSize == kImageComponentSize && kSoundFields.kSize == kSoundComponentSize &&
              kVideoFields.kSize == kVideoComponentSize && kShapeFields.kSize == kShapeComponentSize &&
              kLineFields.kSize == kLineComponentSize && kScriptFields.kSize == kScriptComponentSize &&
              kRTFFields.kSize == kRTFComponentSize && kHTMLFields.kSize == kHTMLComponentSize &&
              kOLEFields.kSize == kOLEComponentSize && kElementParametersFields.kSize == kElementParametersSize);
static_assert(kMaxComponentRecordSize == kScriptComponentSize);
static_assert(ComponentField::SoundPlayAt == kSoundFields.OffsetOf<&TSoundComponent::PlayAt>() &&
              ComponentField::ImageTrim == kImageFields.OffsetOf<&TImageComponent::Trim>() &&
              ComponentField::ImageStretch == kImageFields.OffsetOf<&TImageComponent::Stretch>() &&
              ComponentField::SpellCaseSensitive == kSpellFields.OffsetOf<&TSpellComponent::CaseSensitive>() &&
              ComponentField::ShapeStyle == kShapeFields.OffsetOf<&TShapeComponent::Style>() &&
              ComponentField::LineWidth == kLineFields.OffsetOf<&TLineComponent::Width>() &&
              ComponentField::LineStyle == kLineFields.OffsetOf<&TLineComponent::Style>() &&
              ComponentField::PlayButtonText == kScriptFields.OffsetOf<&TScriptComponent::PlayButtonText>() &&
              ComponentField::StopButtonText == kScriptFields.OffsetOf<&TScriptComponent::StopButtonText>() &&
              ComponentField::HTMLFullHTML == kHTMLFields.OffsetOf<&THTMLComponent::FullHTML>() &&
              ComponentField::HTMLStyleMember == kHTMLFields.OffsetOf<&THTMLComponent::StyleMember>() &&
              ComponentField::DisplayAt == kHeadFields.OffsetOf<&TComponentHead::DisplayAt>());

#define KV_RECORD_CODEC(Name, Table)                                                          \
  void Encode##Name(const T##Name& c, std::span<std::uint8_t, k##Name##Size> out) {           \
    Table.Encode(c, out);                                                                     \
  }                                                                                           \
  T##Name Decode##Name(std::span<const std::uint8_t, k##Name##Size> in) {                     \
    return Table.Decode<T##Name>(in);                                                         \
  }
KV_RECORD_CODEC(TextComponent, kTextFields)
KV_RECORD_CODEC(SpellComponent, kSpellFields)
KV_RECORD_CODEC(ImageComponent, kImageFields)
KV_RECORD_CODEC(SoundComponent, kSoundFields)
KV_RECORD_CODEC(VideoComponent, kVideoFields)
KV_RECORD_CODEC(ShapeComponent, kShapeFields)
KV_RECORD_CODEC(LineComponent, kLineFields)
KV_RECORD_CODEC(ScriptComponent, kScriptFields)
KV_RECORD_CODEC(RTFComponent, kRTFFields)
KV_RECORD_CODEC(HTMLComponent, kHTMLFields)
KV_RECORD_CODEC(OLEComponent, kOLEFields)
KV_RECORD_CODEC(ElementParameters, kElementParametersFields)
#undef KV_RECORD_CODEC

// ---- shared field offsets ----

namespace ComponentField {

int TextMember(std::uint8_t t) { return SharedOffset(t, Shared::TextMember); }
int FontMember(std::uint8_t t) { return SharedOffset(t, Shared::FontMember); }
int Color(std::uint8_t t) { return SharedOffset(t, Shared::Color); }
int ClickPlay(std::uint8_t t) { return SharedOffset(t, Shared::ClickPlay); }
int TestElement(std::uint8_t t) { return SharedOffset(t, Shared::TestElement); }
int Transparent(std::uint8_t t) { return SharedOffset(t, Shared::Transparent); }
int Center(std::uint8_t t) { return SharedOffset(t, Shared::Center); }
int Continuous(std::uint8_t t) { return SharedOffset(t, Shared::Continuous); }
int StartPosition(std::uint8_t t) { return SharedOffset(t, Shared::StartPosition); }
int Panel(std::uint8_t t) { return SharedOffset(t, Shared::Panel); }
int ReadOnly(std::uint8_t t) { return SharedOffset(t, Shared::ReadOnly); }
int Hyperlink(std::uint8_t t) { return SharedOffset(t, Shared::Hyperlink); }
int OtherMember(std::uint8_t t) { return SharedOffset(t, Shared::OtherMember); }

}  // namespace ComponentField

// ---- mappings ----

namespace {

struct TTypeInfo {
  const char* name;
  std::uint16_t size;
  std::uint8_t kind;
};

constexpr TTypeInfo kTypes[] = {
    {"Text", 34, RegistryKindCode::Text},    {"Spell", 34, RegistryKindCode::Text},
    {"Image", 25, RegistryKindCode::Image},  {"Sound", 48, RegistryKindCode::Sound},
    {"Video", 31, RegistryKindCode::Video},  {"Shape", 27, 0},
    {"Shape", 27, 0},                        {"Shape", 27, 0},
    {"DownLine", 24, 0},                     {"UpLine", 24, 0},
    {"Script", 63, RegistryKindCode::Script}, {"Binary", 63, RegistryKindCode::Binary},
    {"RTF", 29, RegistryKindCode::Text},     {"HTML", 28, RegistryKindCode::Text},
    {"OLE", 29, RegistryKindCode::OLE},
};

constexpr const char* kRegistryNames[] = {"none",   "text",   "font",     "lexicon",     "image",
                                          "sound",  "video",  "script",   "style",       "binary",
                                          "template", "translation", "phonetic source",
                                          "phonetic transcription", "comment", "OLE", "category",
                                          "tasklist", "reference"};

}  // namespace

static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kLastComponentType + 1);

void ComponentTypeName(std::uint8_t type, std::string& name) {
  if (type <= kLastComponentType) name = kTypes[type].name;
}

std::string ComponentTypeName(std::uint8_t type) {
  std::string name;
  ComponentTypeName(type, name);
  return name;
}

std::uint8_t ComponentTypeFromKeyword(const std::string& keyword) {
  static constexpr struct {
    const char* word;
    std::uint8_t type;
  } kWords[] = {{"TEXT", ctText},         {"SPELL", ctSpell},   {"IMAGE", ctImage},   {"SOUND", ctSound},
                {"VIDEO", ctVideo},       {"ELLIPSE", ctEllipse}, {"RECT", ctRect},   {"RRECT", ctRRect},
                {"DOWNLINE", ctDownLine}, {"UPLINE", ctUpLine}, {"SCRIPT", ctScript}, {"PROGRAM", ctBinary},
                {"BINARY", ctBinary},     {"RTF", ctRTF},       {"HTML", ctHTML},     {"OLE", ctOLE}};
  const std::string upper = UpperCaseAscii(keyword);
  for (const auto& w : kWords)
    if (upper == w.word) return w.type;
  ShowInternalError("Unknown element type: " + upper);
  return ctText;
}

std::uint16_t ComponentRecordSize(std::uint8_t type) { return type <= kLastComponentType ? kTypes[type].size : 0; }

std::uint8_t ComponentTypeToRegistryKind(std::uint8_t type) {
  return type <= kLastComponentType ? kTypes[type].kind : 0;
}

std::uint8_t RegistryKindToComponentType(std::uint8_t kind) {
  namespace rk = RegistryKindCode;
  switch (kind) {
    case rk::Text: case rk::Style: return ctHTML;
    case rk::Image: return ctImage;
    case rk::Sound: return ctSound;
    case rk::Video: return ctVideo;
    case rk::Script: return ctScript;
    case rk::Binary: return ctBinary;
    case rk::OLE: return ctOLE;
    default: return ctNone;
  }
}

bool ComponentAcceptsRegistryKind(std::uint8_t type, std::uint8_t kind) {
  namespace rk = RegistryKindCode;
  switch (type) {
    case ctText: case ctSpell: return kind == rk::Text || kind == rk::Font;
    case ctSound: return kind == rk::Text || kind == rk::Font || kind == rk::Sound;
    case ctImage: return kind == rk::Image;
    case ctVideo: return kind == rk::Video;
    case ctScript: return kind == rk::Script;
    case ctBinary: return kind == rk::Binary;
    case ctRTF: case ctHTML: return kind == rk::Text;
    case ctOLE: return kind == rk::OLE;
    default: return false;
  }
}

std::string RegistryKindName(std::uint8_t kind) {
  if (kind < sizeof(kRegistryNames) / sizeof(kRegistryNames[0])) return kRegistryNames[kind];
  return "unknown registry name";
}

std::uint8_t RegistryKindFromName(const std::string& name) {
  static constexpr struct {
    const char* name;
    std::uint8_t kind;
  } kNames[] = {{"text", 1},      {"image", 4},        {"sound", 5},       {"binary", 9},
                {"video", 6},     {"script", 7},       {"ole", 15},        {"font", 2},
                {"lexicon", 3},   {"template", 10},    {"translation", 11}, {"phonetic source", 12},
                {"phonetic transcription", 13},        {"category", 16},   {"tasklist", 17},
                {"style", 8},     {"comment", 14}};
  for (const auto& n : kNames)
    if (name == n.name) return n.kind;
  return 0;
}

TAlignment CenterToAlignment(std::uint8_t code) {
  if (code == 1) return taCenter;
  if (code == 2) return taRightJustify;
  return taLeftJustify;
}

std::uint8_t AlignmentToCenter(TAlignment alignment) {
  if (alignment == taRightJustify) return 2;
  if (alignment == taCenter) return 1;
  return 0;
}


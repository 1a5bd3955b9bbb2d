/*
 * Turns component type codes into record layouts, names and registry kinds by table lookup. At
 * compile time the field tables are scanned into one offset array per type, and the ComponentField
 * accessors read from those arrays. Static assertions tie the tables to the sizes declared in the
 * header and to the number of types, so many layout mistakes stop the build. The remaining
 * functions map between types, registry kinds, names and alignments, and answer unknown input with
 * a fixed fallback value.
 */
#include "components/component_records.h"

#include <string_view>

#include "components/component_record_fields.h"

#include "foundation/messages.h"
#include "platform/paths.h"

namespace {

using namespace component_fields;

using SharedOffsets = std::array<int, std::size_t(Shared::Count)>;

// Where each shared field sits in a table's record (-1: not there).
template <class... Fields>
constexpr SharedOffsets SharedOffsetsOf(fc::FieldTable<Fields...>) {
  SharedOffsets at{};
  // 0 is a valid offset, the start of the head, so absence needs a value of its own.
  at.fill(-1);
  // The comma fold runs left to right: a tagged field stores pos before its own size is added. For
  // the text record pos goes 0, 9, 13, 17, so TextMember gets 17.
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
// Checks the number of rows only; their order must follow the ct codes by hand.
static_assert(std::size(kSharedByType) == kLastComponentType + 1);

// A code past the last type, ctNone included, gives the same -1 as a type without the field. The
// field itself is not range-checked and must lie below Shared::Count.
int SharedOffset(std::uint8_t type, Shared field) {
  return type <= kLastComponentType ? kSharedByType[type][std::size_t(field)] : -1;
}

}  // namespace

// Catches a wrong codec width or a forgotten field: for text, 9+4+4+4+1+4+2+3+1+1+1 = 34. Swapping
// two fields of equal width still passes, so the order needs care.
static_assert(kTextFields.kSize == kTextComponentSize && kSpellFields.kSize == kSpellComponentSize &&
              kImageFields.kSize == kImageComponentSize && kSoundFields.kSize == kSoundComponentSize &&
              kVideoFields.kSize == kVideoComponentSize && kShapeFields.kSize == kShapeComponentSize &&
              kLineFields.kSize == kLineComponentSize && kScriptFields.kSize == kScriptComponentSize &&
              kRTFFields.kSize == kRTFComponentSize && kHTMLFields.kSize == kHTMLComponentSize &&
              kOLEFields.kSize == kOLEComponentSize && kElementParametersFields.kSize == kElementParametersSize);
// The script record is the longest, 63 bytes against 48 for sound. A longer new record has to
// raise the maximum and change this check.
static_assert(kMaxComponentRecordSize == kScriptComponentSize);
// Each line ties a record name to the table its codec is made from.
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

// ---- shared field offsets ----

namespace ComponentField {

// The accessors differ only in the tag they look up. TextMember gives 17 for ctText, 21 for
// ctSound and -1 for ctImage.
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

// One row of kTypes: display name, record size in bytes, and the registry kind, which is 0 for
// types that refer to no registry.
struct TTypeInfo {
  const char* name;
  std::uint16_t size;
  std::uint8_t kind;
};

namespace cf = component_fields;
constexpr std::uint16_t kTextSize = cf::kTextFields.kSize, kShapeSize = cf::kShapeFields.kSize,
                        kLineSize = cf::kLineFields.kSize, kButtonSize = cf::kScriptFields.kSize;
// Indexed by component type, so the rows follow the ct codes 0 to 14. Ellipse, Rect and RRect
// share the name "Shape", so a display name does not always identify a type.
constexpr TTypeInfo kTypes[] = {
    {"Text", kTextSize, RegistryKindCode::Text},
    {"Spell", cf::kSpellFields.kSize, RegistryKindCode::Text},
    {"Image", cf::kImageFields.kSize, RegistryKindCode::Image},
    {"Sound", cf::kSoundFields.kSize, RegistryKindCode::Sound},
    {"Video", cf::kVideoFields.kSize, RegistryKindCode::Video},
    {"Shape", kShapeSize, 0},
    {"Shape", kShapeSize, 0},
    {"Shape", kShapeSize, 0},
    {"DownLine", kLineSize, 0},
    {"UpLine", kLineSize, 0},
    {"Script", kButtonSize, RegistryKindCode::Script},
    {"Binary", kButtonSize, RegistryKindCode::Binary},
    {"RTF", cf::kRTFFields.kSize, RegistryKindCode::Text},
    {"HTML", cf::kHTMLFields.kSize, RegistryKindCode::Text},
    {"OLE", cf::kOLEFields.kSize, RegistryKindCode::OLE},
};

// Indexed by RegistryKindCode, 0 to 18; a new kind needs its name at the matching position.
constexpr const char* kRegistryNames[] = {"none",   "text",   "font",     "lexicon",     "image",
                                          "sound",  "video",  "script",   "style",       "binary",
                                          "template", "translation", "phonetic source",
                                          "phonetic transcription", "comment", "OLE", "category",
                                          "tasklist", "reference"};

}  // namespace

// Guards the unchecked indexing below: with a row for each code up to kLastComponentType, the
// range test in each function is enough.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kLastComponentType + 1);

void ComponentTypeName(std::uint8_t type, std::string& name) {
  if (type <= kLastComponentType) name = kTypes[type].name;
}

std::string ComponentTypeName(std::uint8_t type) {
  std::string name;
  ComponentTypeName(type, name);
  return name;
}

// Finds the type for a keyword, ignoring case; PROGRAM and BINARY both give ctBinary. These words
// are separate from the display names: a keyword tells ELLIPSE from RECT, while both display as
// "Shape".
std::uint8_t ComponentTypeFromKeyword(const std::string& keyword) {
  static constexpr struct {
    std::string_view word;
    std::uint8_t type;
  } kWords[] = {{"TEXT", ctText},         {"SPELL", ctSpell},   {"IMAGE", ctImage},   {"SOUND", ctSound},
                {"VIDEO", ctVideo},       {"ELLIPSE", ctEllipse}, {"RECT", ctRect},   {"RRECT", ctRRect},
                {"DOWNLINE", ctDownLine}, {"UPLINE", ctUpLine}, {"SCRIPT", ctScript}, {"PROGRAM", ctBinary},
                {"BINARY", ctBinary},     {"RTF", ctRTF},       {"HTML", ctHTML},     {"OLE", ctOLE}};
  // The words are upper case: compared without case, the keyword needs no upper-cased copy.
  for (const auto& w : kWords)
    if (w.word.size() == keyword.size() && SameText(keyword, w.word)) return w.type;
  // An unknown word is reported, then treated as text, so the return value alone does not show the
  // failure.
  ShowInternalError("Unknown element type: " + UpperCaseAscii(keyword));
  return ctText;
}

// 0 means an unknown type; the known records have at least 24 bytes.
std::uint16_t ComponentRecordSize(std::uint8_t type) { return type <= kLastComponentType ? kTypes[type].size : 0; }

std::uint8_t ComponentTypeToRegistryKind(std::uint8_t type) {
  return type <= kLastComponentType ? kTypes[type].kind : 0;
}

// Picks one type for a kind, so it is no exact inverse of ComponentTypeToRegistryKind: ctText maps
// to Text, but Text maps back to ctHTML. Kinds with no case here, such as Font or Category, give
// ctNone.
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

// Tells whether a component of this type takes a member of this kind. Types may take several
// kinds: sound accepts text and font besides sound, matching the three member fields in its
// record. Shapes, lines and unknown codes accept none.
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

// Kinds above 18 get a fixed text rather than an empty string.
std::string RegistryKindName(std::uint8_t kind) {
  if (kind < sizeof(kRegistryNames) / sizeof(kRegistryNames[0])) return kRegistryNames[kind];
  return "unknown registry name";
}

// Compares exactly, with case. A name missing from the table gives 0, which equals
// RegistryKindCode::None.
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

// The stored code and TAlignment number right and centre the opposite way round (stored 1 is
// centre, taCenter is 2), so a plain cast would swap them. Unknown codes become left.
TAlignment CenterToAlignment(std::uint8_t code) {
  if (code == 1) return taCenter;
  if (code == 2) return taRightJustify;
  return taLeftJustify;
}

// Reverses CenterToAlignment for codes 0 to 2. An unknown code does not survive the round trip: 7
// becomes left, then 0.
std::uint8_t AlignmentToCenter(TAlignment alignment) {
  if (alignment == taRightJustify) return 2;
  if (alignment == taCenter) return 1;
  return 0;
}


#include "components/component_records.h"

#include "foundation/messages.h"
#include "platform/paths.h"
#include "platform/records.h"

namespace {

void PutHead(TByteWriter& w, const TComponentHead& h) {
  w.I16(h.Cors.Left);
  w.I16(h.Cors.Top);
  w.I16(h.Cors.Width);
  w.I16(h.Cors.Height);
  w.U8(h.DisplayAt);
}

TComponentHead GetHead(TByteReader& r) {
  TComponentHead h;
  h.Cors.Left = r.I16();
  h.Cors.Top = r.I16();
  h.Cors.Width = r.I16();
  h.Cors.Height = r.I16();
  h.DisplayAt = r.U8();
  return h;
}

template <std::size_t N>
void PutBytes(TByteWriter& w, const std::array<std::uint8_t, N>& a) {
  w.Bytes(a.data(), N);
}
template <std::size_t N>
void GetBytes(TByteReader& r, std::array<std::uint8_t, N>& a) {
  r.Bytes(a.data(), N);
}

}  // namespace

static_assert(kComponentHeadSize == 9);
static_assert(kMaxComponentRecordSize == kScriptComponentSize);

void EncodeTextComponent(const TTextComponent& c, std::span<std::uint8_t, kTextComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.I32(c.TextMember);
  w.U8(c.Center);
  w.I32(c.Color);
  w.U16(c.FontMember);
  PutBytes(w, c.Reserved28);
  w.U8(c.ClickPlay);
  w.U8(c.TestElement);
  w.U8(c.Transparent);
}

TTextComponent DecodeTextComponent(std::span<const std::uint8_t, kTextComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TTextComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.TextMember = r.I32();
  c.Center = r.U8();
  c.Color = r.I32();
  c.FontMember = r.U16();
  GetBytes(r, c.Reserved28);
  c.ClickPlay = r.U8();
  c.TestElement = r.U8();
  c.Transparent = r.U8();
  return c;
}

void EncodeSpellComponent(const TSpellComponent& c, std::span<std::uint8_t, kSpellComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.I32(c.TextMember);
  PutBytes(w, c.Reserved21);
  w.I32(c.Color);
  w.U16(c.FontMember);
  PutBytes(w, c.Reserved29);
  w.U8(c.CaseSensitive);
  w.U8(c.Reserved33);
}

TSpellComponent DecodeSpellComponent(std::span<const std::uint8_t, kSpellComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TSpellComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.TextMember = r.I32();
  GetBytes(r, c.Reserved21);
  c.Color = r.I32();
  c.FontMember = r.U16();
  GetBytes(r, c.Reserved29);
  c.CaseSensitive = r.U8();
  c.Reserved33 = r.U8();
  return c;
}

void EncodeImageComponent(const TImageComponent& c, std::span<std::uint8_t, kImageComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Trim);
  w.I32(c.ImageMember);
  w.U8(c.Stretch);
  w.U8(c.ClickPlay);
  w.U8(c.TestElement);
  w.U8(c.Transparent);
}

TImageComponent DecodeImageComponent(std::span<const std::uint8_t, kImageComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TImageComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Trim);
  c.ImageMember = r.I32();
  c.Stretch = r.U8();
  c.ClickPlay = r.U8();
  c.TestElement = r.U8();
  c.Transparent = r.U8();
  return c;
}

void EncodeSoundComponent(const TSoundComponent& c, std::span<std::uint8_t, kSoundComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.I32(c.SoundMember);
  w.I32(c.TextMember);
  w.U16(c.FontMember);
  PutBytes(w, c.Reserved27);
  w.U8(c.Center);
  w.U8(c.Reserved30);
  w.I32(c.Color);
  w.I32(c.StartPosition);
  w.I32(c.EndPosition);
  w.U8(c.Continuous);
  w.U8(c.Reserved44);
  w.U8(c.Transparent);
  w.U8(c.PlayAt);
  w.U8(c.Panel);
}

TSoundComponent DecodeSoundComponent(std::span<const std::uint8_t, kSoundComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TSoundComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.SoundMember = r.I32();
  c.TextMember = r.I32();
  c.FontMember = r.U16();
  GetBytes(r, c.Reserved27);
  c.Center = r.U8();
  c.Reserved30 = r.U8();
  c.Color = r.I32();
  c.StartPosition = r.I32();
  c.EndPosition = r.I32();
  c.Continuous = r.U8();
  c.Reserved44 = r.U8();
  c.Transparent = r.U8();
  c.PlayAt = r.U8();
  c.Panel = r.U8();
  return c;
}

void EncodeVideoComponent(const TVideoComponent& c, std::span<std::uint8_t, kVideoComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  w.U8(c.Continuous);
  PutBytes(w, c.Reserved14);
  w.I32(c.VideoMember);
  w.U8(c.Reserved21);
  w.I32(c.StartPosition);
  w.I32(c.EndPosition);
  w.U8(c.Panel);
}

TVideoComponent DecodeVideoComponent(std::span<const std::uint8_t, kVideoComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TVideoComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  c.Continuous = r.U8();
  GetBytes(r, c.Reserved14);
  c.VideoMember = r.I32();
  c.Reserved21 = r.U8();
  c.StartPosition = r.I32();
  c.EndPosition = r.I32();
  c.Panel = r.U8();
  return c;
}

void EncodeShapeComponent(const TShapeComponent& c, std::span<std::uint8_t, kShapeComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.U8(c.ClickPlay);
  w.I32(c.Color);
  w.U8(c.Reserved21);
  w.U8(c.Style);
  PutBytes(w, c.Reserved23);
}

TShapeComponent DecodeShapeComponent(std::span<const std::uint8_t, kShapeComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TShapeComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.ClickPlay = r.U8();
  c.Color = r.I32();
  c.Reserved21 = r.U8();
  c.Style = r.U8();
  GetBytes(r, c.Reserved23);
  return c;
}

void EncodeLineComponent(const TLineComponent& c, std::span<std::uint8_t, kLineComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  PutBytes(w, c.Reserved9);
  w.I32(c.Color);
  w.U8(c.Reserved21);
  w.U8(c.Width);
  w.U8(c.Style);
}

TLineComponent DecodeLineComponent(std::span<const std::uint8_t, kLineComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TLineComponent c;
  c.Head = GetHead(r);
  GetBytes(r, c.Reserved9);
  c.Color = r.I32();
  c.Reserved21 = r.U8();
  c.Width = r.U8();
  c.Style = r.U8();
  return c;
}

void EncodeScriptComponent(const TScriptComponent& c, std::span<std::uint8_t, kScriptComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.ScriptMember);
  w.I32(c.Color);
  w.ShortString(c.PlayButtonText, kButtonTextLength);
  w.ShortString(c.StopButtonText, kButtonTextLength);
  PutBytes(w, c.Reserved59);
}

TScriptComponent DecodeScriptComponent(std::span<const std::uint8_t, kScriptComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TScriptComponent c;
  c.Head = GetHead(r);
  c.ScriptMember = r.I32();
  c.Color = r.I32();
  c.PlayButtonText = r.ShortString(kButtonTextLength);
  c.StopButtonText = r.ShortString(kButtonTextLength);
  GetBytes(r, c.Reserved59);
  return c;
}

void EncodeRTFComponent(const TRTFComponent& c, std::span<std::uint8_t, kRTFComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.I32(c.TextMember);
  w.I32(c.Color);
  w.U8(c.ReadOnly);
  w.U8(c.ClickPlay);
  w.U8(c.TestElement);
  w.U8(c.Reserved28);
}

TRTFComponent DecodeRTFComponent(std::span<const std::uint8_t, kRTFComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TRTFComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.TextMember = r.I32();
  c.Color = r.I32();
  c.ReadOnly = r.U8();
  c.ClickPlay = r.U8();
  c.TestElement = r.U8();
  c.Reserved28 = r.U8();
  return c;
}

void EncodeHTMLComponent(const THTMLComponent& c, std::span<std::uint8_t, kHTMLComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  w.U8(c.ReadOnly);
  w.U8(c.FullHTML);
  w.U16(c.FontMember);
  w.I32(c.TextMember);
  PutBytes(w, c.Reserved21);
  w.U8(c.TestElement);
  w.I32(c.StyleMember);
}

THTMLComponent DecodeHTMLComponent(std::span<const std::uint8_t, kHTMLComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  THTMLComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  c.ReadOnly = r.U8();
  c.FullHTML = r.U8();
  c.FontMember = r.U16();
  c.TextMember = r.I32();
  GetBytes(r, c.Reserved21);
  c.TestElement = r.U8();
  c.StyleMember = r.I32();
  return c;
}

void EncodeOLEComponent(const TOLEComponent& c, std::span<std::uint8_t, kOLEComponentSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  PutHead(w, c.Head);
  w.I32(c.Hyperlink);
  PutBytes(w, c.Reserved13);
  w.I32(c.OLEMember);
  PutBytes(w, c.Reserved21);
  w.U8(c.ClickPlay);
  w.U8(c.TestElement);
  w.U8(c.Reserved28);
}

TOLEComponent DecodeOLEComponent(std::span<const std::uint8_t, kOLEComponentSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TOLEComponent c;
  c.Head = GetHead(r);
  c.Hyperlink = r.I32();
  GetBytes(r, c.Reserved13);
  c.OLEMember = r.I32();
  GetBytes(r, c.Reserved21);
  c.ClickPlay = r.U8();
  c.TestElement = r.U8();
  c.Reserved28 = r.U8();
  return c;
}

void EncodeElementParameters(const TElementParameters& p, std::span<std::uint8_t, kElementParametersSize> out) {
  TByteWriter w{std::span<std::uint8_t>(out)};
  w.I32(p.ElementColor);
  w.U8(p.AutoPlay);
  w.U8(p.TemplateFlags);
  w.I32(p.BackgroundImage);
  w.U8(p.BackgroundStyle);
  w.I32(p.TasklistMember);
  w.I32(p.TaskEntry);
  w.I32(p.CategoryMember);
  w.U8(p.Scaled);
  w.I32(p.ReadPointStart);
  w.I16(p.ReadPointLength);
  w.U8(p.ReadPointComponent);
  w.I32(p.Hyperlink);
  w.I32(p.ReadPointScrollTop);
}

TElementParameters DecodeElementParameters(std::span<const std::uint8_t, kElementParametersSize> in) {
  TByteReader r{std::span<const std::uint8_t>(in)};
  TElementParameters p;
  p.ElementColor = r.I32();
  p.AutoPlay = r.U8();
  p.TemplateFlags = r.U8();
  p.BackgroundImage = r.I32();
  p.BackgroundStyle = r.U8();
  p.TasklistMember = r.I32();
  p.TaskEntry = r.I32();
  p.CategoryMember = r.I32();
  p.Scaled = r.U8();
  p.ReadPointStart = r.I32();
  p.ReadPointLength = r.I16();
  p.ReadPointComponent = r.U8();
  p.Hyperlink = r.I32();
  p.ReadPointScrollTop = r.I32();
  return p;
}

// ---- shared field offsets ----

namespace ComponentField {

int TextMember(std::uint8_t t) {
  switch (t) {
    case ctText: case ctSpell: case ctRTF: case ctHTML: return 17;
    case ctSound: return 21;
    default: return -1;
  }
}

int FontMember(std::uint8_t t) {
  switch (t) {
    case ctText: return 26;
    case ctSpell: return 27;
    case ctSound: return 25;
    case ctHTML: return 15;
    default: return -1;
  }
}

int Color(std::uint8_t t) {
  switch (t) {
    case ctText: return 22;
    case ctSpell: return 23;
    case ctSound: return 31;
    case ctEllipse: case ctRect: case ctRRect: case ctDownLine: case ctUpLine: return 17;
    case ctScript: case ctBinary: return 13;
    case ctRTF: return 21;
    default: return -1;
  }
}

int ClickPlay(std::uint8_t t) {
  switch (t) {
    case ctText: return 31;
    case ctImage: return 22;
    case ctEllipse: case ctRect: case ctRRect: return 16;
    case ctRTF: case ctOLE: return 26;
    default: return -1;
  }
}

int TestElement(std::uint8_t t) {
  switch (t) {
    case ctText: return 32;
    case ctImage: return 23;
    case ctRTF: case ctOLE: return 27;
    case ctHTML: return 23;
    default: return -1;
  }
}

int Transparent(std::uint8_t t) {
  switch (t) {
    case ctText: return 33;
    case ctImage: return 24;
    case ctSound: return 45;
    default: return -1;
  }
}

int Center(std::uint8_t t) {
  switch (t) {
    case ctText: return 21;
    case ctSound: return 29;
    default: return -1;
  }
}

int Continuous(std::uint8_t t) {
  switch (t) {
    case ctSound: return 43;
    case ctVideo: return 13;
    default: return -1;
  }
}

int StartPosition(std::uint8_t t) {
  switch (t) {
    case ctSound: return 35;
    case ctVideo: return 22;
    default: return -1;
  }
}

int Panel(std::uint8_t t) {
  switch (t) {
    case ctSound: return 47;
    case ctVideo: return 30;
    default: return -1;
  }
}

int ReadOnly(std::uint8_t t) {
  switch (t) {
    case ctRTF: return 25;
    case ctHTML: return 13;
    default: return -1;
  }
}

int Hyperlink(std::uint8_t t) {
  if (t > kLastComponentType || IsLineType(t) || t == ctScript || t == ctBinary) return -1;
  return 9;
}

int OtherMember(std::uint8_t t) {
  switch (t) {
    case ctImage: case ctSound: case ctVideo: case ctOLE: return 17;
    case ctScript: case ctBinary: return 9;
    case ctHTML: return 24;
    default: return -1;
  }
}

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

// The layouts field by field, as the codecs above walk them.
static_assert(kTextComponentSize == 9 + 4 + 4 + 4 + 1 + 4 + 2 + 3 + 1 + 1 + 1);
static_assert(kSpellComponentSize == 9 + 4 + 4 + 4 + 2 + 4 + 2 + 3 + 1 + 1);
static_assert(kImageComponentSize == 9 + 4 + 4 + 4 + 1 + 1 + 1 + 1);
static_assert(kSoundComponentSize == 9 + 4 + 4 + 4 + 4 + 2 + 2 + 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1 + 1 + 1);
static_assert(kVideoComponentSize == 9 + 4 + 1 + 3 + 4 + 1 + 4 + 4 + 1);
static_assert(kShapeComponentSize == 9 + 4 + 3 + 1 + 4 + 1 + 1 + 4);
static_assert(kLineComponentSize == 9 + 8 + 4 + 1 + 1 + 1);
static_assert(kScriptComponentSize == 9 + 4 + 4 + (1 + kButtonTextLength) * 2 + 4);
static_assert(kRTFComponentSize == 9 + 4 + 4 + 4 + 4 + 1 + 1 + 1 + 1);
static_assert(kHTMLComponentSize == 9 + 4 + 1 + 1 + 2 + 4 + 2 + 1 + 4);
static_assert(kOLEComponentSize == 9 + 4 + 4 + 4 + 5 + 1 + 1 + 1);
static_assert(kElementParametersSize == 4 + 1 + 1 + 4 + 1 + 4 + 4 + 4 + 1 + 4 + 2 + 1 + 4 + 4);

// TComponentData: the accessors of the component fields. A setter on a type without the field changes
// nothing; a getter on such a type returns the neutral value of the field.
#include <stdexcept>

#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "foundation/messages.h"
#include "platform/records.h"

namespace CF = ComponentField;

// The offset is the same for every component type, so neither this getter nor its setter looks at
// the type first.
std::uint8_t TComponentData::GetDisplayAt(int n) const { return Get8(n, CF::DisplayAt); }

void TComponentData::SetDisplayAt(int n, std::uint8_t value) {
  Put8(n, CF::DisplayAt, value);
  // Modified is what Save looks at: while it is 0, Save returns at once and writes nothing. A
  // setter that changes a record has to set it, or the edit is lost.
  Modified = 1;
}

// ORs the question bits into the byte already stored, so the other display bits survive.
void TComponentData::SetQuestionDisplay(int n) { SetDisplayAt(n, GetDisplayAt(n) | kQuestionDisplayOr); }

void TComponentData::SetAnswerDisplay(int n) {
  // The AND comes first and drops the bits outside its mask, then the OR sets the answer bits. In
  // the other order the mask could clear bits just set. The cast brings the int result of the bit
  // operations back to one byte.
  SetDisplayAt(n, std::uint8_t((GetDisplayAt(n) & kAnswerDisplayAnd) | kAnswerDisplayOr));
}

// The offset holds for sound records alone, so the type is tested before the byte is read.
std::uint8_t TComponentData::GetPlayAt(int n) const {
  return Rec(n).Type == ctSound ? Get8(n, CF::SoundPlayAt) : 0;
}

void TComponentData::SetPlayAt(int n, std::uint8_t value) {
  if (Rec(n).Type == ctSound) Put8(n, CF::SoundPlayAt, value);
  // Set whatever the type, so even a call that stores nothing makes the next Save write the block
  // again.
  Modified = 1;
}

TAlignment TComponentData::GetAlignment(int n) const {
  // The offset of this field depends on the record type, and a negative one means that the type
  // has no such field. The same lookup guards most accessors below; it must be tested before any
  // Get or Put.
  const int at = CF::Center(Rec(n).Type);
  // The record holds its own code for centering, not a TAlignment value; the setter converts back
  // with AlignmentToCenter.
  return at < 0 ? taLeftJustify : CenterToAlignment(Get8(n, at));
}

void TComponentData::SetAlignment(int n, TAlignment alignment) {
  const int at = CF::Center(Rec(n).Type);
  if (at >= 0) Put8(n, at, AlignmentToCenter(alignment));
  Modified = 1;
}

std::int32_t TComponentData::GetColor(int n) const {
  const int at = CF::Color(Rec(n).Type);
  return at < 0 ? kNoColor : Get32(n, at);
}

void TComponentData::SetColor(int n, std::int32_t color) {
  const int at = CF::Color(Rec(n).Type);
  if (at >= 0) Put32(n, at, color);
  Modified = 1;
}

// A type without the field counts as transparent, so true does not prove that a flag is stored.
bool TComponentData::GetTransparent(int n) const {
  const int at = CF::Transparent(Rec(n).Type);
  return at < 0 ? true : Get8(n, at) != 0;
}

void TComponentData::SetTransparent(int n, bool on) {
  const int at = CF::Transparent(Rec(n).Type);
  if (at >= 0) Put8(n, at, on ? 1 : 0);
  Modified = 1;
}

std::uint16_t TComponentData::GetFontMember(int n) const {
  const int at = CF::FontMember(Rec(n).Type);
  // The value is handed out as unsigned: stored bytes FF FF give 65535, not -1.
  return at < 0 ? 0 : std::uint16_t(Get16(n, at));
}

std::uint8_t TComponentData::GetClickPlay(int n) const {
  const int at = CF::ClickPlay(Rec(n).Type);
  return at < 0 ? 0 : Get8(n, at);
}

void TComponentData::SetClickPlay(int n, std::uint8_t component) {
  const int at = CF::ClickPlay(Rec(n).Type);
  if (at >= 0) Put8(n, at, component);
  Modified = 1;
}

// Any kind but 1 and 2 gives "-", including the 0 that GetTestElement returns for a type without
// the field.
std::string TestElementName(std::uint8_t kind) { return kind == 1 ? "W" : kind == 2 ? "C" : "-"; }

std::uint8_t TComponentData::GetTestElement(int n) const {
  const int at = CF::TestElement(Rec(n).Type);
  return at < 0 ? 0 : Get8(n, at);
}

void TComponentData::SetTestElement(int n, std::uint8_t value) {
  const int at = CF::TestElement(Rec(n).Type);
  if (at >= 0) Put8(n, at, value);
  Modified = 1;
}

std::int32_t TComponentData::GetHyperlink(int n) const {
  const int at = CF::Hyperlink(Rec(n).Type);
  return at < 0 ? 0 : Get32(n, at);
}

void TComponentData::SetHyperlink(int n, std::int32_t element) {
  const int at = CF::Hyperlink(Rec(n).Type);
  // Setting the value already stored leaves Modified alone and so causes no rewrite. The offset
  // test stands first because the comparison reads at that offset.
  if (at < 0 || Get32(n, at) == element) return;
  Put32(n, at, element);
  Modified = 1;
}

bool TComponentData::GetCaseSensitive(int n) const {
  return Rec(n).Type == ctSpell && Get8(n, CF::SpellCaseSensitive) != 0;
}

void TComponentData::SetCaseSensitive(int n, bool on) {
  // Compared as true or false, not byte by byte: a stored 5 already counts as on, so setting true
  // leaves the 5 in place.
  if (Rec(n).Type != ctSpell || (Get8(n, CF::SpellCaseSensitive) != 0) == on) return;
  Put8(n, CF::SpellCaseSensitive, on ? 1 : 0);
  Modified = 1;
}

std::uint8_t TComponentData::GetStretch(int n) const {
  if (Rec(n).Type == ctImage) return Get8(n, CF::ImageStretch);
  // Unlike most getters here, this one reports a wrong type, so callers should test for an image
  // first.
  ShowError("GetStretch called on non-image object");
  return 0;
}

void TComponentData::SetStretch(int n, std::uint8_t mode) {
  if (Rec(n).Type != ctImage || Get8(n, CF::ImageStretch) == mode) return;
  Put8(n, CF::ImageStretch, mode);
  Modified = 1;
}

std::array<std::uint8_t, 4> TComponentData::GetImageScaling(int n) const {
  // Zero-initialised, so a component that is not an image yields four zeros.
  std::array<std::uint8_t, 4> trim{};
  if (Rec(n).Type == ctImage)
    for (int i = 0; i < 4; ++i) trim[i] = Get8(n, CF::ImageTrim + i);
  return trim;
}

void TComponentData::SetImageScaling(int n, const std::array<std::uint8_t, 4>& trim) {
  if (Rec(n).Type == ctImage)
    for (int i = 0; i < 4; ++i) Put8(n, CF::ImageTrim + i, trim[i]);
  Modified = 1;
}

void TComponentData::GetPlayRange(int n, std::int32_t& start, std::int32_t& end) const {
  const int at = CF::StartPosition(Rec(n).Type);
  // Without the field, start and end keep what the caller put in them; give both a value before
  // the call.
  if (at < 0) return;
  start = Get32(n, at);
  // The end position directly follows the four bytes of the start: with the start at offset 20,
  // the end is read from 24 to 27.
  end = Get32(n, at + 4);
}

void TComponentData::SetPlayRange(int n, std::int32_t start, std::int32_t end) {
  const int at = CF::StartPosition(Rec(n).Type);
  if (at >= 0) {
    Put32(n, at, start);
    Put32(n, at + 4, end);
  }
  Modified = 1;
}

std::uint8_t TComponentData::GetContinuous(int n) const {
  const int at = CF::Continuous(Rec(n).Type);
  return at < 0 ? 0 : Get8(n, at);
}

void TComponentData::SetContinuous(int n, std::uint8_t value) {
  const int at = CF::Continuous(Rec(n).Type);
  if (at < 0 || Get8(n, at) == value) return;
  Put8(n, at, value);
  Modified = 1;
}

std::uint8_t TComponentData::GetPanel(int n) const {
  const int at = CF::Panel(Rec(n).Type);
  return at < 0 ? 0 : Get8(n, at);
}

void TComponentData::SetPanel(int n, std::uint8_t value) {
  const int at = CF::Panel(Rec(n).Type);
  if (at < 0 || Get8(n, at) == value) return;
  Put8(n, at, value);
  Modified = 1;
}

std::uint8_t TComponentData::GetShapeStyle(int n) const {
  return IsShapeType(Rec(n).Type) ? Get8(n, CF::ShapeStyle) : 0;
}

std::uint8_t TComponentData::GetLineStyle(int n) const {
  return IsLineType(Rec(n).Type) ? Get8(n, CF::LineStyle) : 0;
}

void TComponentData::SetShapeStyle(int n, std::uint8_t style) {
  if (IsShapeType(Rec(n).Type)) Put8(n, CF::ShapeStyle, style);
  Modified = 1;
}

std::uint8_t TComponentData::GetLineWidth(int n) const {
  // The neutral width is 1, not 0.
  return IsLineType(Rec(n).Type) ? Get8(n, CF::LineWidth) : 1;
}

void TComponentData::SetLineWidth(int n, std::uint8_t width) {
  if (IsLineType(Rec(n).Type)) Put8(n, CF::LineWidth, width);
  Modified = 1;
}

void TComponentData::SetLineStyle(int n, std::uint8_t style) {
  if (IsLineType(Rec(n).Type)) Put8(n, CF::LineStyle, style);
  Modified = 1;
}

namespace {

// Both button texts, play and stop, exist in these two types only; their four accessors share this
// test.
bool IsButtonType(std::uint8_t type) { return type == ctScript || type == ctBinary; }

}  // namespace

std::string TComponentData::GetPlayButtonText(int n) const {
  const auto& s = Rec(n);
  if (!IsButtonType(s.Type)) return {};
  // One byte more than the longest text, for the length byte in front of the characters.
  TByteReader r(s.Record.data() + CF::PlayButtonText, kButtonTextLength + 1);
  return r.ShortString(kButtonTextLength);
}

void TComponentData::SetPlayButtonText(int n, const std::string& text) {
  // Must be a reference: the writer below works directly on the record's bytes, and a copy of the
  // slot would lose the text.
  auto& s = Rec(n);
  if (IsButtonType(s.Type)) {
    // The span covers this one field, not the rest of the record.
    TByteWriter w(std::span<std::uint8_t>(s.Record.data() + CF::PlayButtonText, kButtonTextLength + 1));
    w.ShortString(text, kButtonTextLength);
  }
  Modified = 1;
}

std::string TComponentData::GetStopButtonText(int n) const {
  const auto& s = Rec(n);
  if (!IsButtonType(s.Type)) return {};
  TByteReader r(s.Record.data() + CF::StopButtonText, kButtonTextLength + 1);
  return r.ShortString(kButtonTextLength);
}

void TComponentData::SetStopButtonText(int n, const std::string& text) {
  auto& s = Rec(n);
  if (IsButtonType(s.Type)) {
    TByteWriter w(std::span<std::uint8_t>(s.Record.data() + CF::StopButtonText, kButtonTextLength + 1));
    w.ShortString(text, kButtonTextLength);
  }
  Modified = 1;
}

std::uint8_t TComponentData::GetReadOnly(int n) const {
  const int at = CF::ReadOnly(Rec(n).Type);
  return at < 0 ? 0 : Get8(n, at);
}

void TComponentData::SetReadOnly(int n, std::uint8_t value) {
  const int at = CF::ReadOnly(Rec(n).Type);
  if (at >= 0) Put8(n, at, value);
  Modified = 1;
}

std::uint8_t TComponentData::GetHTMLOptions(int n) const {
  // Other types answer 1, the same value SetFullHTML stores for on.
  return Rec(n).Type == ctHTML ? Get8(n, CF::HTMLFullHTML) : 1;
}

void TComponentData::SetFullHTML(int n, bool on) {
  try {
    // Returns before Modified is set, so a call on another type does not cause a save.
    if (Rec(n).Type != ctHTML) return;
    Put8(n, CF::HTMLFullHTML, on ? 1 : 0);
    Modified = 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting full HTML attribute for component #" + std::to_string(n), &e);
  }
}

// An exception is reported and turned into 0, so the caller cannot tell a failure from a type
// without a text member.
std::int32_t TComponentData::GetTextItem(int n) const {
  try {
    const int at = CF::TextMember(Rec(n).Type);
    return at < 0 ? 0 : Get32(n, at);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get text item for " + ComponentName(n), &e);
    return 0;
  }
}

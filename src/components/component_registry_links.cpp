// TComponentData: which registry member each component shows, and keeping the members' user lists in
// step when a component's reference changes. The collection's own link to its registries lives here too.
#include "components/component_registry_links.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "collection/database.h"
#include "collection/fonts.h"
#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "registries/registry.h"

namespace CF = ComponentField;
namespace rk = RegistryKindCode;

// ---- the collection's registry link ----

void TComponentRegistryLink::AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) {
  // Member numbers count from 1, so zero or less stands for no member. Ignoring it here lets the
  // setters below pass on an old or new reference without testing whether it was set.
  if (member <= 0) return;
  if (TRegistry* r = collection_.RegistryOfKind(kind)) r->AddUser(member, element);
}

void TComponentRegistryLink::RemoveUser(std::uint8_t kind, std::int32_t member, std::int32_t element) {
  if (member <= 0) return;
  if (TRegistry* r = collection_.RegistryOfKind(kind)) r->RemoveUser(member, element);
}

// Both outputs are written only on success. On false the caller's position and size keep the
// values they had.
bool TComponentRegistryLink::GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) {
  TRegistry* r = collection_.TemplateRegistry.get();
  if (!r || member <= 0) return false;
  // The check gets a copy, so the member number used for the two reads below stays the one the
  // caller gave.
  std::int32_t p = member;
  if (r->IsInvalidPosition(p)) return false;
  position = r->GetFilespaceSlot(member);
  allotted = r->GetFilespaceSlotData(member);
  return true;
}

// The member must already exist, since only a positive number is checked here. The size goes into
// 32 bits, so the allotted size must not exceed 2147483647.
void TComponentRegistryLink::SetTemplateBlock(std::int32_t member, std::int32_t position, std::int64_t allotted) {
  TRegistry* r = collection_.TemplateRegistry.get();
  if (!r || member <= 0) return;
  r->SetFilespaceSlot(member, position);
  r->SetFilespaceSlotData(member, std::int32_t(allotted));
}

namespace {
// Owns the link, while SetRegistryLink receives only a plain pointer to it.
std::unique_ptr<TComponentRegistryLink> installedLink;
}  // namespace

// The old link is taken out of use before it is destroyed, so the shared pointer does not refer to
// a dead object at any point. The link keeps a reference to the collection, so this must be called
// with null, or with another collection, before the collection itself goes.
void InstallCollectionRegistryLink(TDatabase* collection) {
  SetRegistryLink(nullptr);
  installedLink.reset();
  if (!collection) return;
  installedLink = std::make_unique<TComponentRegistryLink>(*collection);
  SetRegistryLink(installedLink.get());
}

// ---- members of one component ----

std::uint8_t TComponentData::GetRegistryKind(int n) const { return ComponentTypeToRegistryKind(Rec(n).Type); }

// The four text types share one registry. A Sound component gives the sound registry here,
// although it also carries a text and a font. Shapes, lines and a component set without a
// collection give null, which callers must test.
TRegistry* TComponentData::GetComponentRegistry(int n) const {
  if (!Database) return nullptr;
  switch (Rec(n).Type) {
    case ctText: case ctSpell: case ctRTF: case ctHTML: return Database->TextRegistry.get();
    case ctImage: return Database->ImageRegistry.get();
    case ctSound: return Database->SoundRegistry.get();
    case ctVideo: return Database->VideoRegistry.get();
    case ctScript: return Database->ScriptRegistry.get();
    case ctBinary: return Database->BinaryRegistry.get();
    case ctOLE: return Database->OLERegistry.get();
    default: return nullptr;
  }
}

// Apart from fonts, the kind is not checked against the component's type. The caller must ask for
// a kind the type carries: offset 17 holds the picture of an Image but the text of a Text
// component, so asking a Text component for its image would return a text number.
std::int32_t TComponentData::GetRegistryMember(int n, std::uint8_t kind) const {
  try {
    const std::uint8_t type = Rec(n).Type;
    switch (kind) {
      case rk::Text: return GetTextItem(n);
      case rk::Font:
        return type == ctText || type == ctSpell || type == ctSound ? GetFontMember(n) : 0;
      case rk::Image: case rk::Sound: case rk::Video: case rk::OLE: return Get32(n, 17);
      case rk::Script: case rk::Binary: return Get32(n, 9);
      default: return 0;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get component item number", &e);
    return 0;
  }
}

namespace {
// The member field of one registry kind on the types that carry it.
bool HasOwnMember(std::uint8_t type, std::uint8_t kind) {
  // Text and font are left out because they have setters of their own, with further effects. A
  // style belongs to HTML components alone.
  switch (kind) {
    case rk::Image: return type == ctImage;
    case rk::Sound: return type == ctSound;
    case rk::Video: return type == ctVideo;
    case rk::Script: return type == ctScript;
    case rk::Binary: return type == ctBinary;
    case rk::OLE: return type == ctOLE;
    case rk::Style: return type == ctHTML;
    default: return false;
  }
}
}  // namespace

// These getters test the type first because one offset serves several kinds: 17 is a picture, a
// sound, a video or an OLE object depending on the component. Any other type gives 0.
std::int32_t TComponentData::GetImageMember(int n) const { return Rec(n).Type == ctImage ? Get32(n, 17) : 0; }
std::int32_t TComponentData::GetSoundMember(int n) const { return Rec(n).Type == ctSound ? Get32(n, 17) : 0; }
std::int32_t TComponentData::GetVideoMember(int n) const { return Rec(n).Type == ctVideo ? Get32(n, 17) : 0; }
std::int32_t TComponentData::GetScriptMember(int n) const { return Rec(n).Type == ctScript ? Get32(n, 9) : 0; }
std::int32_t TComponentData::GetProgramMember(int n) const { return Rec(n).Type == ctBinary ? Get32(n, 9) : 0; }
std::int32_t TComponentData::GetOLEMember(int n) const { return Rec(n).Type == ctOLE ? Get32(n, 17) : 0; }
std::int32_t TComponentData::GetStyleMember(int n) const {
  return Rec(n).Type == ctHTML ? Get32(n, CF::HTMLStyleMember) : 0;
}

// The kind is derived from the component's own type, which is what GetRegistryMember needs. An
// unset member, a type without a registry and a failure all give an empty name. Unless raw is
// asked for, the name is folded into a single line.
std::string TComponentData::GetRegisteredName(int n, bool raw) const {
  try {
    const std::uint8_t type = Rec(n).Type;
    if (IsShapeType(type) || IsLineType(type)) return {};
    TRegistry* r = GetComponentRegistry(n);
    if (!r) return {};
    std::int32_t member = GetRegistryMember(n, ComponentTypeToRegistryKind(type));
    if (member <= 0) return {};
    std::string name;
    r->GetMemberText(member, name);
    if (!raw) ToSingleLine(name);
    return name;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get registered name of component #" + std::to_string(n), &e);
    return {};
  }
}

namespace {
// One setter for the object members: the field of the kind on its own type, users moved.
bool SetObjectMember(TComponentData& set, std::int32_t member, std::uint8_t kind, std::int32_t old,
                     const std::function<void(std::int32_t)>& store) {
  // An unchanged reference ends here, so the set is not marked modified and no user list is
  // touched.
  if (member == old) return false;
  store(member);
  set.SetModified(true);
  // The old number was read before the store, so it is still known here. Going from 0 to 7, the
  // collection's link ignores the removal and adds the element to 7; going from 7 to 0, it only
  // removes.
  RegistryLink().RemoveUser(kind, old, set.ElementNo);
  RegistryLink().AddUser(kind, member, set.ElementNo);
  return true;
}
}  // namespace

// Each generated setter refuses a component of another type before reading or writing, because the
// same offset would hold some other field there. The old value is read from the very offset the
// new one is stored at.
#define KR_OBJECT_SETTER(Name, Kind, Offset)                                                                   \
  bool TComponentData::Name(int n, std::int32_t member) {                                                       \
    if (!HasOwnMember(Rec(n).Type, Kind)) return false;                                                         \
    return SetObjectMember(*this, member, Kind, Get32(n, Offset), [&](std::int32_t m) { Put32(n, Offset, m); }); \
  }

// The offsets must agree with the getters above and with ClearRegistryMembers: 9 for scripts and
// programs, 17 for the other objects, and a named constant for the style.
KR_OBJECT_SETTER(SetImageMember, rk::Image, 17)
KR_OBJECT_SETTER(SetSoundMember, rk::Sound, 17)
KR_OBJECT_SETTER(SetVideoMember, rk::Video, 17)
KR_OBJECT_SETTER(SetScriptMember, rk::Script, 9)
KR_OBJECT_SETTER(SetProgramMember, rk::Binary, 9)
KR_OBJECT_SETTER(SetOLEMember, rk::OLE, 17)
KR_OBJECT_SETTER(SetStyleMember, rk::Style, CF::HTMLStyleMember)
#undef KR_OBJECT_SETTER

bool TComponentData::SetTextItem(int n, std::int32_t member, bool takeFont) {
  try {
    const std::uint8_t type = Rec(n).Type;
    const std::int32_t old = GetTextItem(n);
    if (member == old) return false;
    Modified = 1;
    const int at = CF::TextMember(type);
    // The text is stored before the font is taken over, because SetFontMember reads the
    // component's text again to associate the font with it. In the other order it would change the
    // font of the old text.
    if (at >= 0) Put32(n, at, member);
    if (takeFont && (type == ctText || type == ctSpell || type == ctSound) && member > 0 && Database &&
        Database->TextRegistry) {
      TRegistry& texts = *Database->TextRegistry;
      const std::uint8_t format = texts.GetMemberFormat(member);
      // Only for these two formats is the slot read as a font number; for an RTF text the same
      // slot gives its place in the RTF store. A slot of 0 leaves the component's font as it is.
      if (format == tfAnsiText || format == tfUTF8Text) {
        const std::int32_t font = texts.GetFilespaceSlot(member);
        if (font > 0 && font < 65536) SetFontMember(n, std::uint16_t(font));
      }
    }
    RegistryLink().RemoveUser(rk::Text, old, ElementNo);
    RegistryLink().AddUser(rk::Text, member, ElementNo);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set text item #" + std::to_string(member), &e);
    return false;
  }
}

// Text, Spell and Sound components keep the font's user list and the font associated with their
// text in step. For HTML the number is stored without adding a user or touching the text's font.
bool TComponentData::SetFontMember(int n, std::uint16_t font) {
  const std::uint8_t type = Rec(n).Type;
  if (type != ctText && type != ctSpell && type != ctSound && type != ctHTML) return false;
  const std::uint16_t old = GetFontMember(n);
  if (font == old) return false;
  Modified = 1;
  RegistryLink().RemoveUser(rk::Font, old, ElementNo);
  if (type != ctHTML) RegistryLink().AddUser(rk::Font, font, ElementNo);
  // The cast keeps the bits of the unsigned number: font 40000 is stored as -25536 and is 40000
  // again when read as unsigned. For HTML, 65535 is not written.
  if (type != ctHTML || font < 65535) Put16(n, CF::FontMember(type), std::int16_t(font));
  if (type != ctHTML && Database && Database->TextRegistry) {
    const std::int32_t text = GetTextItem(n);
    // A Text component asks before it changes the font of a shared text; the others only fill a gap.
    if (text > 0) Database->TextRegistry->ChangeAssociatedFont(text, font, type == ctText, false);
  }
  return true;
}

// Routes each kind to its own setter, which decides whether the component's type carries it.
// Styles are not routed here and give false; they are set through SetStyleMember. A text set this
// way also brings its font along.
bool TComponentData::SetRegistryMember(int n, std::int32_t member, std::uint8_t kind) {
  try {
    switch (kind) {
      case rk::Text: return SetTextItem(n, member, true);
      // The range is checked before narrowing to 16 bits: 65537 would otherwise become font 1.
      case rk::Font: return member >= 0 && member < 65536 && SetFontMember(n, std::uint16_t(member));
      case rk::Image: return SetImageMember(n, member);
      case rk::Sound: return SetSoundMember(n, member);
      case rk::Video: return SetVideoMember(n, member);
      case rk::Script: return SetScriptMember(n, member);
      case rk::Binary: return SetProgramMember(n, member);
      case rk::OLE: return SetOLEMember(n, member);
      default: return false;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get component #" + std::to_string(n) + " item number", &e);
    return false;
  }
}

// Both values are read before either is written. When both components carry a text, the element
// uses the same two texts afterwards, so the user lists need no change. A type without a text
// field counts as 0, and its partner ends up with no text.
void TComponentData::SwapTextItems(int a, int b) {
  try {
    const int at = CF::TextMember(Rec(a).Type), bt = CF::TextMember(Rec(b).Type);
    const std::int32_t ta = at >= 0 ? Get32(a, at) : 0, tb = bt >= 0 ? Get32(b, bt) : 0;
    if (at >= 0) Put32(a, at, tb);
    if (bt >= 0) Put32(b, bt, ta);
    Modified = 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot swap text items", &e);
  }
}

void TComponentData::SwapFontMembers(int a, int b) {
  const auto fontAt = [this](int n) {
    const std::uint8_t t = Rec(n).Type;
    // HTML is left out and treated as having no font, so the other component of such a pair
    // receives 0.
    return t == ctText || t == ctSpell || t == ctSound ? CF::FontMember(t) : -1;
  };
  const int fa = fontAt(a), fb = fontAt(b);
  const std::int16_t va = fa >= 0 ? Get16(a, fa) : 0, vb = fb >= 0 ? Get16(b, fb) : 0;
  if (fa >= 0) Put16(a, fa, vb);
  if (fb >= 0) Put16(b, fb, va);
  Modified = 1;
}

// Zeroes the references directly, without the setters, so the registries are not told: their user
// lists still name this element afterwards.
void TComponentData::ClearRegistryMembers() {
  Modified = 1;
  for (int n = 1; n <= ComponentNo; ++n) {
    const std::uint8_t type = Slot(n).Type;
    // A slot without a record has no bytes to write to, and an unknown type has no known offsets.
    if (!Slot(n).HasRecord || type > kLastComponentType) continue;
    switch (type) {
      case ctText: case ctSpell: case ctRTF: case ctHTML: Put32(n, 17, 0); break;
      case ctImage: case ctVideo: case ctOLE: Put32(n, 17, 0); break;
      // A Sound component holds a second reference at 21, besides its sound at 17.
      case ctSound: Put32(n, 17, 0); Put32(n, 21, 0); break;
      case ctScript: case ctBinary: Put32(n, 9, 0); break;
      default: break;
    }
  }
}

// ---- element parameters ----

void TComponentData::SetTask(std::int32_t task, std::int32_t tasklist, bool moveUsers) {
  Modified = 1;
  // The removal reads the old tasklist from the parameters, so it must come before they are
  // overwritten. With moveUsers false, the caller answers for the user list.
  if (moveUsers) RegistryLink().RemoveUser(rk::Tasklist, Parameters.TasklistMember, ElementNo);
  Parameters.TaskEntry = task;
  Parameters.TasklistMember = tasklist;
  if (moveUsers) RegistryLink().AddUser(rk::Tasklist, Parameters.TasklistMember, ElementNo);
}

void TComponentData::ClearTask(bool moveUsers) {
  // The entry is deleted first, because SetTask zeroes the two numbers needed to find it.
  if (Parameters.TaskEntry != 0 && Database) Database->DeleteTaskEntry(Parameters.TasklistMember, Parameters.TaskEntry);
  SetTask(0, 0, moveUsers);
}

std::int32_t TComponentData::AddNewTask(std::int32_t tasklist, bool moveUsers) {
  try {
    const std::int32_t task = Database ? Database->AddTask(ElementNo, tasklist) : 0;
    // The parameters change only once the collection has created the task. A result of 0 leaves
    // the element's earlier task in place.
    if (task != 0) SetTask(task, tasklist, moveUsers);
    return task;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new task to tasklist #" + std::to_string(tasklist), &e);
    return 0;
  }
}

void TComponentData::SetCategory(std::int32_t category, bool moveUsers) {
  // An equal category changes nothing, not even the user list. LoadFromList therefore zeroes the
  // field before calling this, so that the category it has just found counts as new and gets its
  // user.
  if (category == Parameters.CategoryMember) return;
  Modified = 1;
  if (moveUsers) RegistryLink().RemoveUser(rk::Category, Parameters.CategoryMember, ElementNo);
  Parameters.CategoryMember = category;
  if (moveUsers) RegistryLink().AddUser(rk::Category, category, ElementNo);
}

// Byte 0x02 stands for a line break in a one-line value. The three bytes "a", 0x02, "b" become
// four: "a", CR, LF, "b". Without a text registry the result is 0, meaning no member.
std::int32_t TComponentData::ReadTextMember(const std::string& text) {
  if (!Database || !Database->TextRegistry) return 0;
  std::string t;
  t.reserve(text.size());
  for (char c : text) {
    if (c == '\x02')
      t += "\r\n";
    else
      t += c;
  }
  return Database->TextRegistry->AddText(t);
}

// fontMember is written only when a font is found or added, so the caller must set it beforehand;
// ResolveNamedMembers starts it at 0 and leaves the record's field alone if it stays there.
void TComponentData::ImportFont(const std::string& name, std::int32_t& fontMember, const TFontRecord& record) {
  try {
    if (!Database || !Database->FontRegistry) throw std::logic_error("No font registry");
    TRegistry& fonts = *Database->FontRegistry;
    std::int32_t found = 0;
    if (!name.empty() && fonts.FindMemberPosition(name, found)) {
      fontMember = found;
      TFontRecord existing;
      std::int32_t p = found;
      fonts.GetFontRecord(p, existing);
      // The same name with the same font is simply reused.
      if (!FontRecordsDiffer(existing, record)) return;
      // Same name, another font: the imported font goes under its own description.
      std::string description = FontRecordText(record);
      std::int32_t described = 0;
      // The description is made from the font itself, so importing the same differing font again
      // finds the member added the first time instead of adding another.
      if (fonts.FindMemberPosition(description, described)) {
        fontMember = described;
        return;
      }
      fonts.MakeNameUnique(description);
      fontMember = fonts.AddFont(record, description, false);
      if (fontMember != 0) fonts.RenameMember(fontMember, description, false);
      return;
    }
    std::string face = record.Name;
    for (char& c : face)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // A font without a face name, or with the face "Default" in any letter case, adds nothing.
    // This is tested only after the search by name, so a known name is still matched.
    if (record.Name.empty() || face == "DEFAULT") return;
    fontMember = fonts.AddFont(record, name, false);
    if (fontMember != 0 && !name.empty()) fonts.RenameMember(fontMember, name, false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import font from a text file", &e);
  }
}

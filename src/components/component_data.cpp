// TComponentData: lifecycle, slots, whole-set operations and the parameters.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "collection/database.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "components/element_window_link.h"
#include "components/registry_link.h"
#include "foundation/messages.h"

namespace {

std::string Num(long long v) { return std::to_string(v); }

// The throws stand apart, so that the checks and field reads stay small enough to be inlined into the
// loops over every component of every element.
[[noreturn, gnu::noinline, gnu::cold]] void NumberOutOfRange(int n) {
  throw std::out_of_range("Component number out of range: " + Num(n));
}
[[noreturn, gnu::noinline, gnu::cold]] void NoComponent(int n, int count) {
  throw std::out_of_range("No component #" + Num(n) + " (components: " + Num(count) + ")");
}
[[noreturn, gnu::noinline, gnu::cold]] void OffsetOutOfRange(int offset) {
  throw std::out_of_range("Record offset " + Num(offset));
}

// Components count from 1, so slot 0 is refused as well as numbers above the maximum.
void CheckNumber(int n) {
  if (n < 1 || n > kMaxComponents) NumberOutOfRange(n);
}

}  // namespace

TComponentData::TComponentData(TDatabase* database) : Database(database) { ResetParameters(true); }

// ---- slots ----

TComponentSlot& TComponentData::Slot(int n) {
  // Only the capacity is checked here, so a slot after the last component can be reached too. Use
  // Rec where the component must exist.
  CheckNumber(n);
  return slots_[n];
}

const TComponentSlot& TComponentData::Slot(int n) const {
  CheckNumber(n);
  return slots_[n];
}

// The stricter access: the number must lie within the current count and the slot must hold a
// record. The field reads and writes below all pass through it.
TComponentSlot& TComponentData::Rec(int n) {
  CheckNumber(n);
  if (n > ComponentNo || !slots_[n].HasRecord) NoComponent(n, ComponentNo);
  return slots_[n];
}

// The cast serves to share the checks with the other overload, which changes nothing in the
// object.
const TComponentSlot& TComponentData::Rec(int n) const {
  return const_cast<TComponentData*>(this)->Rec(n);
}

std::uint8_t TComponentData::Get8(int n, int offset) const {
  const auto& r = Rec(n).Record;
  // The sign is tested first, because a negative offset would turn into a huge size_t. The length
  // compared is that of the stored record, which may be shorter than its type's.
  if (offset < 0 || std::size_t(offset) + 1 > r.size()) OffsetOutOfRange(offset);
  return r[offset];
}

std::int16_t TComponentData::Get16(int n, int offset) const {
  const auto& r = Rec(n).Record;
  if (offset < 0 || std::size_t(offset) + 2 > r.size()) OffsetOutOfRange(offset);
  // The low byte comes first: the bytes 34 12 read as 0x1234, and FF FF as -1.
  return std::int16_t(std::uint16_t(r[offset] | (r[offset + 1] << 8)));
}

std::int32_t TComponentData::Get32(int n, int offset) const {
  const auto& r = Rec(n).Record;
  if (offset < 0 || std::size_t(offset) + 4 > r.size()) OffsetOutOfRange(offset);
  // The bytes are widened to unsigned before the shift, so that a high top byte is not shifted
  // into the sign of an int.
  return std::int32_t(std::uint32_t(r[offset]) | (std::uint32_t(r[offset + 1]) << 8) |
                      (std::uint32_t(r[offset + 2]) << 16) | (std::uint32_t(r[offset + 3]) << 24));
}

void TComponentData::Put8(int n, int offset, std::uint8_t v) {
  auto& r = Rec(n).Record;
  if (offset < 0 || std::size_t(offset) + 1 > r.size()) OffsetOutOfRange(offset);
  r[offset] = v;
}

void TComponentData::Put16(int n, int offset, std::int16_t v) {
  auto& r = Rec(n).Record;
  if (offset < 0 || std::size_t(offset) + 2 > r.size()) OffsetOutOfRange(offset);
  // The low byte goes first, as Get16 expects it: -2 is stored as FE FF.
  r[offset] = std::uint8_t(v);
  r[offset + 1] = std::uint8_t(std::uint16_t(v) >> 8);
}

void TComponentData::Put32(int n, int offset, std::int32_t v) {
  auto& r = Rec(n).Record;
  if (offset < 0 || std::size_t(offset) + 4 > r.size()) OffsetOutOfRange(offset);
  // The value is shifted as unsigned, so a negative number is cut into its plain bytes, lowest
  // first: -2 becomes FE FF FF FF.
  for (int i = 0; i < 4; ++i) r[offset + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// Prepares a slot but leaves ComponentNo and Modified to the callers, which also have to check n.
// Slots are used again after a component has gone, so a new slot field that must not carry over
// has to be reset here too.
void TComponentData::NewSlot(int n, std::uint8_t type, std::size_t size) {
  TComponentSlot& s = slots_[n];
  s.Type = type;
  s.HasRecord = true;
  s.Record.assign(size, 0);  // keeps the capacity of an earlier record
  s.State = 2;
  s.HasControl = s.HasEditor = s.ContentLoaded = s.Editing = s.Translated = 0;
  s.TemplateSource = std::uint8_t(n);
  s.StaleMark = s.TemplateMark = 0;
}

// Reads through Slot, so a number after the last component is no error and gives the type last set
// in that slot. A number outside the range is reported and answered with 0.
std::uint8_t TComponentData::GetComponentType(int n) const {
  try {
    return Slot(n).Type;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error testing component type", &e);
    return 0;
  }
}

// The view points into the slot's own bytes and must not be kept across a call that replaces or
// clears the record.
std::span<const std::uint8_t> TComponentData::ComponentRecord(int n) const { return Rec(n).Record; }

bool TComponentData::IsComponentVisible(int n) const {
  try {
    const std::uint8_t state = Slot(n).State;
    // The byte at DisplayAt has one bit for each state from 0 to 7, so a higher state has no bit
    // and is not shown. In state 2 the byte 00000100 shows the component and 00000011 hides it.
    if (state > 7) return false;
    return (Get8(n, ComponentField::DisplayAt) >> state) & 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine component visibility #" + Num(n), &e);
    return false;
  }
}

bool TComponentData::IsQuestionComponent(int n) const {
  return (Get8(n, ComponentField::DisplayAt) & kQuestionBits) != 0;
}

// The question bits take precedence: a component shown with both question and answer counts as a
// question component, so the two tests are never true together.
bool TComponentData::IsAnswerComponent(int n) const {
  const std::uint8_t d = Get8(n, ComponentField::DisplayAt);
  return (d & kQuestionBits) == 0 && (d & kAnswerBits) != 0;
}

// ---- whole set ----

void TComponentData::Clear() {
  // Components go from the last to the first, so the numbers of those remaining stay contiguous.
  // Their registry users are not removed here; that is for RemoveUsers, while the records still
  // exist.
  try {
    while (ComponentNo > 0) DisposeComponent(ComponentNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error disposing component data memory", &e);
  }
}

void TComponentData::ResetParameters(bool full) {
  // The partial reset below keeps the template flags, the task list and its entry, and the
  // category. Neither form sets Modified.
  if (full) {
    Parameters = TElementParameters{};
    Parameters.TemplateFlags = 0;
    Parameters.TasklistMember = Parameters.TaskEntry = Parameters.CategoryMember = 0;
  }
  Parameters.ElementColor = kNoColor;
  Parameters.AutoPlay = 1;
  Parameters.BackgroundImage = 0;
  Parameters.BackgroundStyle = 0;
  Parameters.Scaled = 1;
  Parameters.ReadPointStart = 0;
  Parameters.ReadPointLength = 0;
  Parameters.ReadPointComponent = 0;
  Parameters.Hyperlink = 0;
  Parameters.ReadPointScrollTop = 0;
}

// Takes the next slot with a zeroed record and returns the record's size. A 0 stands both for a
// failure, which is reported, and for a type whose record size is 0.
std::uint16_t TComponentData::AllocateComponent(int n, std::uint8_t type) {
  try {
    // Components are kept contiguous: a new one always comes right after the last.
    if (n != ComponentNo + 1 || n > kMaxComponents)
      throw std::out_of_range("Component #" + Num(n) + " cannot follow component #" + Num(ComponentNo));
    const std::uint16_t size = ComponentRecordSize(type);
    NewSlot(n, type, size);
    // A type without a record still takes a number, but Rec refuses it.
    if (size == 0) slots_[n].HasRecord = false;
    ++ComponentNo;
    Modified = 1;
    return size;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error allocating component", &e);
    return 0;
  }
}

bool TComponentData::AddComponent(int n, std::uint8_t type) {
  // A full set is answered without a message, while the failures below are reported.
  if (ComponentNo >= kMaxComponents) return false;
  try {
    // The type is checked before anything is allocated, so an unregistered type leaves the set
    // unchanged.
    if (type > kLastComponentType) throw std::invalid_argument("Unregistered component type: " + Num(type));
    if (AllocateComponent(n, type) == 0) return false;
    InitComponentDefaults(n);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error allocating new component", &e);
    return false;
  }
}

// Each case builds the type's structure with its default values, puts the present head into it and
// lets fill encode it over the record's bytes. A type without a case keeps the bytes it has.
void TComponentData::InitComponentDefaults(int n) {
  const std::uint8_t type = Rec(n).Type;
  // The encoders write the full size of their type, so they work on a buffer, and only as much as
  // the record can hold is copied from it.
  const auto fill = [&](auto record, auto encode, std::size_t size) {
    std::vector<std::uint8_t>& bytes = Rec(n).Record;
    std::array<std::uint8_t, kMaxComponentRecordSize> tmp{};
    encode(record, std::span<std::uint8_t>(tmp.data(), size));
    // Only the type's own bytes take defaults; a longer stored tail stays as it is.
    std::memcpy(bytes.data(), tmp.data(), std::min(size, bytes.size()));
  };
  const std::uint8_t center = ElementWindowLink().DefaultTextAlignment();
  // The head keeps the coordinates the record already holds.
  TComponentHead head;
  // The coordinates are the first four 16-bit values. They are read before fill overwrites the
  // head, so giving defaults to a placed component does not move it; a freshly allocated record
  // has zeros here.
  head.Cors = TCors{Get16(n, 0), Get16(n, 2), Get16(n, 4), Get16(n, 6)};
  switch (type) {
    case ctText: {
      TTextComponent r;
      r.Head = head;
      r.Center = center;
      // The encoder takes a span of fixed length. first makes one from the buffer, which fill has
      // cut to the same size.
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeTextComponent(c, s.first<kTextComponentSize>()); },
           kTextComponentSize);
      break;
    }
    case ctSpell: {
      TSpellComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeSpellComponent(c, s.first<kSpellComponentSize>()); },
           kSpellComponentSize);
      break;
    }
    case ctImage: {
      TImageComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeImageComponent(c, s.first<kImageComponentSize>()); },
           kImageComponentSize);
      break;
    }
    case ctSound: {
      TSoundComponent r;
      r.Head = head;
      r.Center = center;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeSoundComponent(c, s.first<kSoundComponentSize>()); },
           kSoundComponentSize);
      break;
    }
    case ctVideo: {
      TVideoComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeVideoComponent(c, s.first<kVideoComponentSize>()); },
           kVideoComponentSize);
      break;
    }
    // The three shapes share one record layout, and only the slot's type tells them apart.
    case ctEllipse: case ctRect: case ctRRect: {
      TShapeComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeShapeComponent(c, s.first<kShapeComponentSize>()); },
           kShapeComponentSize);
      break;
    }
    case ctDownLine: case ctUpLine: {
      TLineComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeLineComponent(c, s.first<kLineComponentSize>()); },
           kLineComponentSize);
      break;
    }
    // Both types share one record layout, but a binary gets its own button texts: "&Run" to start
    // and none to stop.
    case ctScript: case ctBinary: {
      TScriptComponent r;
      r.Head = head;
      if (type == ctBinary) {
        r.PlayButtonText = "&Run";
        r.StopButtonText.clear();
      }
      fill(r,
           [](const auto& c, std::span<std::uint8_t> s) { EncodeScriptComponent(c, s.first<kScriptComponentSize>()); },
           kScriptComponentSize);
      break;
    }
    case ctRTF: {
      TRTFComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeRTFComponent(c, s.first<kRTFComponentSize>()); },
           kRTFComponentSize);
      break;
    }
    case ctHTML: {
      THTMLComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeHTMLComponent(c, s.first<kHTMLComponentSize>()); },
           kHTMLComponentSize);
      break;
    }
    case ctOLE: {
      TOLEComponent r;
      r.Head = head;
      fill(r, [](const auto& c, std::span<std::uint8_t> s) { EncodeOLEComponent(c, s.first<kOLEComponentSize>()); },
           kOLEComponentSize);
      break;
    }
    default:
      break;
  }
}

// Returns the number of the last component. After a failed allocation that is the old count, so a
// caller can recognise the failure only by comparing it with the count before.
int TComponentData::AddComponentRecord(std::uint8_t type, std::span<const std::uint8_t> record) {
  const int n = ComponentNo + 1;
  const std::uint16_t size = AllocateComponent(n, type);
  // A record shorter than its type's size leaves zeros at the end, and a longer one is cut.
  // AddRawComponent keeps the full length.
  if (size > 0) std::memcpy(slots_[n].Record.data(), record.data(), std::min<std::size_t>(size, record.size()));
  return ComponentNo;
}

// Keeps a component the way it was read (an unregistered type, or a record longer than its type's).
void TComponentData::AddRawComponent(std::uint8_t type, std::span<const std::uint8_t> bytes) {
  // The length comes from the bytes and not from the type. Modified is left alone, and a full set
  // throws to the caller.
  const int n = ComponentNo + 1;
  if (n > kMaxComponents) throw std::out_of_range("Component number overflow");
  NewSlot(n, type, bytes.size());
  // An empty record is passed over, because the data pointer of an empty span may be null.
  if (!bytes.empty()) std::memcpy(slots_[n].Record.data(), bytes.data(), bytes.size());
  ++ComponentNo;
}

// Gives up the record and lowers the count, nothing more. Slots after n are not moved up and
// registry users are not removed, so for a component other than the last the caller has to close
// the gap.
void TComponentData::DisposeComponent(int n) {
  CheckNumber(n);
  // The count falls before the record is looked at, so even a slot without a record takes Clear
  // one step on.
  --ComponentNo;
  TComponentSlot& s = slots_[n];
  if (!s.HasRecord) {
    FatalError("Error disposing of component #" + Num(n) + " buffer memory");
    return;
  }
  s.HasRecord = false;
  s.Record.clear();
  s.HasControl = s.HasEditor = 0;
}

void TComponentData::DeleteComponent(int n) {
  Rec(n);  // a component that is not there is the caller's error
  // The old count is needed below for moving the slots and for the map, after DisposeComponent has
  // lowered ComponentNo.
  const int oldCount = ComponentNo;
  // This must come before the disposal: the member numbers are read from the record, and Rec would
  // refuse the slot afterwards.
  RemoveComponentUsers(n);
  DisposeComponent(n);
  // The emptied slot is swapped to the end: with 4 components and n = 2, components 3 and 4 become
  // 2 and 3 and the hole ends in slot 4.
  for (int i = n; i < oldCount; ++i) std::swap(slots_[i], slots_[i + 1]);
  slots_[oldCount].HasRecord = false;
  slots_[oldCount].Record.clear();
  Modified = 1;
  std::vector<int> map(oldCount + 1);
  // Old numbers lead to new ones. For 4 components and n = 2 the map is 1 to 1, 2 to 0, 3 to 2 and
  // 4 to 3, where 0 drops the reference to the deleted component.
  for (int i = 1; i <= oldCount; ++i) map[i] = i < n ? i : (i == n ? 0 : i - 1);
  RenumberReferences(map);
}

// Copies component a of source over component b of this set, or behind the last one. No registry
// users are added or removed, so that is the caller's task.
void TComponentData::CopyComponent(const TComponentData& source, int a, int b) {
  if (a < 1 || source.ComponentNo < a) {
    ShowError("Cannot find component to copy");
    return;
  }
  CheckNumber(b);
  const TComponentSlot& from = source.slots_[a];
  // An existing component is replaced under its number and the count stays. Otherwise b has to be
  // the next number, or the set would have a gap.
  if (b <= ComponentNo && slots_[b].HasRecord) {
    NewSlot(b, from.Type, from.Record.size());
  } else {
    if (b != ComponentNo + 1) throw std::out_of_range("Component #" + Num(b) + " cannot follow #" + Num(ComponentNo));
    NewSlot(b, from.Type, from.Record.size());
    ++ComponentNo;
  }
  slots_[b].Record = from.Record;
  Modified = 1;
  // The copied coordinates were stored under the source's Scaled setting. Where this set's
  // differs, they are read again through the source and set through this object. A record too
  // short for a head has no coordinates to convert.
  if (source.Parameters.Scaled != Parameters.Scaled && from.Record.size() >= kComponentHeadSize) {
    int left = 0, top = 0, width = 0, height = 0;
    source.GetCoordinates(a, left, top, width, height);
    SetCoordinates(b, left, top, width, height);
  }
}

void TComponentData::Append(const TComponentData& other) {
  Modified = 1;
  // The count before the first copy is the distance by which the added components' numbers move.
  const int offset = ComponentNo;
  try {
    for (int k = 1; k <= other.ComponentNo; ++k) {
      // The exception is caught in this same method, so the components copied up to then stay in
      // the set.
      if (ComponentNo >= kMaxComponents) throw std::out_of_range("More than 100 components");
      CopyComponent(other, k, ComponentNo + 1);
      // A click-play number of the other set counts its own components.
      const int at = ComponentField::ClickPlay(slots_[ComponentNo].Type);
      if (at >= 0 && slots_[ComponentNo].Record.size() > std::size_t(at)) {
        // With 3 components already here, a click-play number 2 becomes 5. It is set to 0 when it
        // pointed to no component of the other set or would exceed the maximum.
        const int target = slots_[ComponentNo].Record[at];
        slots_[ComponentNo].Record[at] =
            std::uint8_t(target == 0 || target > other.ComponentNo || target + offset > kMaxComponents
                             ? 0 : target + offset);
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding component data", &e);
  }
}

void TComponentData::Assign(const TComponentData& other, bool wholeParameters) {
  try {
    Clear();
    Modified = 1;
    // The parameters come before the components: both branches take over Scaled, so CopyComponent
    // finds equal settings and leaves the coordinates as they are. A merge keeps this element's
    // own task list, category, read point and hyperlink.
    if (wholeParameters)
      Parameters = other.Parameters;
    else
      MergeParameters(other.Parameters);
    for (int k = 1; k <= other.ComponentNo; ++k) CopyComponent(other, k, k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging component data", &e);
  }
}

int TComponentData::CountComponentsOfType(std::uint8_t type) const {
  int count = 0;
  for (int i = 1; i <= ComponentNo; ++i)
    if (slots_[i].Type == type) ++count;
  return count;
}

// A number outside the set gets a name without a type and not an exception, so the method can be
// used in error messages.
std::string TComponentData::ComponentName(int n) const {
  if (n >= 1 && n <= ComponentNo) {
    std::string name = "Unknown";
    ComponentTypeName(slots_[n].Type, name);
    return name + " component #" + Num(n);
  }
  return "Component #" + Num(n);
}

// The index into map is the old number and the entry the new one. Numbers that map does not cover
// stay as they are, and so does 0, which means no component.
void TComponentData::RenumberReferences(const std::vector<int>& map) {
  const auto mapped = [&](int number) {
    if (number <= 0 || std::size_t(number) >= map.size()) return number;
    return map[number];
  };
  for (int i = 1; i <= ComponentNo; ++i) {
    TComponentSlot& s = slots_[i];
    const int at = ComponentField::ClickPlay(s.Type);
    // ClickPlay gives a negative offset for a type without that field. The length is tested too,
    // because a component kept as it was read may have a shorter record.
    if (at >= 0 && s.HasRecord && s.Record.size() > std::size_t(at))
      s.Record[at] = std::uint8_t(mapped(s.Record[at]));
  }
  // When the component of the read point was deleted, its number becomes 0 here.
  Parameters.ReadPointComponent = std::uint8_t(mapped(Parameters.ReadPointComponent));
}

// ---- parameters ----

void TComponentData::SetElementColor(std::int32_t color) {
  Parameters.ElementColor = color;
  Modified = 1;
}

void TComponentData::SetAutoPlay(bool on) {
  Parameters.AutoPlay = on ? 1 : 0;
  Modified = 1;
}

void TComponentData::ClearReadPoint() {
  Parameters.ReadPointComponent = 0;
  Parameters.ReadPointStart = 0;
  Parameters.ReadPointLength = 0;
  Modified = 1;
}

// Takes over the parameters of appearance and playing and the template flags. Modified is not set;
// Assign does that for its own call.
void TComponentData::MergeParameters(const TElementParameters& other) {
  Parameters.ElementColor = other.ElementColor;
  Parameters.AutoPlay = other.AutoPlay;
  Parameters.TemplateFlags = other.TemplateFlags;
  Parameters.BackgroundImage = other.BackgroundImage;
  Parameters.BackgroundStyle = other.BackgroundStyle;
  Parameters.Scaled = other.Scaled;
}

// ---- member users ----

void TComponentData::AddComponentUsers(int n) {
  namespace rk = RegistryKindCode;
  IRegistryLink& reg = RegistryLink();
  const std::uint8_t type = Rec(n).Type;
  // A negative offset means that the type has no such field, and nothing is registered for it.
  const int text = ComponentField::TextMember(type), font = ComponentField::FontMember(type),
            other = ComponentField::OtherMember(type);
  if (text >= 0) reg.AddUser(rk::Text, Get32(n, text), ElementNo);
  // In an HTML component the other member is its style sheet, so it is registered as a style here
  // and left out of the general case below.
  if (type == ctHTML) reg.AddUser(rk::Style, Get32(n, other), ElementNo);
  // The font number fills 16 bits and is read as unsigned: a font 40000 would otherwise arrive as
  // -25536.
  if (font >= 0) reg.AddUser(rk::Font, std::uint16_t(Get16(n, font)), ElementNo);
  if (other >= 0 && type != ctHTML) reg.AddUser(ComponentTypeToRegistryKind(type), Get32(n, other), ElementNo);
}

void TComponentData::RemoveComponentUsers(int n) {
  namespace rk = RegistryKindCode;
  // Mirrors AddComponentUsers field by field, and a change to one has to be made in the other. It
  // reads the numbers now in the record, so it must run before they are changed, or the former
  // members keep this element as a user.
  IRegistryLink& reg = RegistryLink();
  const std::uint8_t type = Rec(n).Type;
  const int text = ComponentField::TextMember(type), font = ComponentField::FontMember(type),
            other = ComponentField::OtherMember(type);
  if (text >= 0) reg.RemoveUser(rk::Text, Get32(n, text), ElementNo);
  if (type == ctHTML) reg.RemoveUser(rk::Style, Get32(n, other), ElementNo);
  if (font >= 0) reg.RemoveUser(rk::Font, std::uint16_t(Get16(n, font)), ElementNo);
  if (other >= 0 && type != ctHTML) reg.RemoveUser(ComponentTypeToRegistryKind(type), Get32(n, other), ElementNo);
}

void TComponentData::AddUsers() {
  namespace rk = RegistryKindCode;
  if (ElementNo == 0) return;  // a template layout registers nothing
  IRegistryLink& reg = RegistryLink();
  reg.AddUser(rk::Image, Parameters.BackgroundImage, ElementNo);
  reg.AddUser(rk::Tasklist, Parameters.TasklistMember, ElementNo);
  // The text of a task is found through its task list in the open collection, so it is skipped
  // without a database or without a task entry.
  if (Database && Parameters.TaskEntry != 0)
    reg.AddUser(rk::Text,
                CollectionLink().GetTaskTextMember(*Database, Parameters.TasklistMember, Parameters.TaskEntry),
                ElementNo);
  reg.AddUser(rk::Category, Parameters.CategoryMember, ElementNo);
  // Components of an unregistered type are passed over, since the places of their member numbers
  // are not known.
  for (int n = 1; n <= ComponentNo; ++n)
    if (slots_[n].Type <= kLastComponentType) AddComponentUsers(n);
}

void TComponentData::RemoveUsers() {
  namespace rk = RegistryKindCode;
  // Call this while the parameters and records still hold the values that AddUsers registered.
  // After a change, other members would lose the user and the former ones would keep it.
  IRegistryLink& reg = RegistryLink();
  reg.RemoveUser(rk::Image, Parameters.BackgroundImage, ElementNo);
  if (Database && Parameters.TaskEntry != 0)
    reg.RemoveUser(rk::Text,
                   CollectionLink().GetTaskTextMember(*Database, Parameters.TasklistMember, Parameters.TaskEntry),
                   ElementNo);
  reg.RemoveUser(rk::Category, Parameters.CategoryMember, ElementNo);
  reg.RemoveUser(rk::Tasklist, Parameters.TasklistMember, ElementNo);
  // The limit on the type is the same as in AddUsers, so a component that registered nothing there
  // removes nothing here.
  for (int n = 1; n <= ComponentNo; ++n)
    if (slots_[n].Type <= kLastComponentType) RemoveComponentUsers(n);
}

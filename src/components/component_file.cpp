// The component file "\info\compon.dat": one block per element and per stored template layout, read
// into and assembled in a TComponentBuffer. Blocks are overwritten in place while they fit their allotted
// space and appended when they grow; space is never reclaimed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "components/component_data.h"
#include "components/kept_component_file.h"
#include "components/naming.h"
#include "components/pointer_reports.h"
#include "components/registry_link.h"
#include "foundation/messages.h"
#include "platform/paths.h"

namespace {

std::string Num(long long v) { return std::to_string(v); }

// The plain name; the opening falls back to a case-insensitive search. Made once per base folder (a pass
// over every element's components asks for it twice an element) and kept for the run, so a name handed
// out stays valid.
const std::string& ComponentFilePath(const TDatabase* collection) {
  if (!collection) throw std::logic_error("No collection for the component file");
  static std::map<std::string, std::string, std::less<>> made;
  static const std::pair<const std::string, std::string>* last = nullptr;
  if (!last || last->first != collection->BasePath)
    last = &*made.try_emplace(collection->BasePath, JoinPath(collection->BasePath, "\\info\\compon.dat")).first;
  return last->second;
}

// The file of one load or save. The open collection's component file stays open from its first use to
// the closing; any other file is opened for the one load or save. A name missing in its exact case is
// looked for case-insensitively before it is created.
TKeptComponentFile* keptFiles = nullptr;  // the innermost kept file; each knows the one around it

class TFileHandle {
public:
  TFileHandle(const std::string& path, bool write) {
    for (TKeptComponentFile* k = keptFiles; k; k = k->Outer())
      if (k->FileName() == path && k->File().IsOpen() && (!write || !k->File().ReadOnly())) {
        file_ = &k->File();
        return;
      }
    TDatabase* db = CollectionIsOpen() ? &TheCollection() : nullptr;
    if (db && !db->BasePath.empty() && path == ComponentFilePath(db)) {
      TRecordFile& kept = db->ComponentFile;
      if (kept.IsOpen() && (!write || !kept.ReadOnly())) {
        file_ = &kept;
        return;
      }
      try {
        OpenAt(kept, path, !write && db->RecordFilesReadOnly, write);
        file_ = &kept;
        return;
      } catch (const std::exception&) {
        // Left to the handle of this one operation, which reports what fails.
      }
    }
    OpenAt(own_.emplace(1), path, !write, write);
    file_ = &*own_;
  }
  TRecordFile& operator*() { return *file_; }
  TRecordFile* operator->() { return file_; }
  // Closes a handle of this one operation; the collection's stays open.
  void Close() {
    if (own_ && file_ == &*own_) own_->Close();
  }

private:
  static void OpenAt(TRecordFile& file, const std::string& path, bool readOnly, bool create) {
    try {
      file.Open(path, readOnly, false);
    } catch (const std::system_error& e) {
      if (e.code().value() != ENOENT) throw;
      file.Open(ResolveCaseInsensitive(path), readOnly, create);
    }
  }
  // Made only for a file other than the kept ones: nearly every load reads the collection's own.
  std::optional<TRecordFile> own_;
  TRecordFile* file_ = nullptr;
};

std::uint16_t U16At(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::int32_t I32At(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24));
}

// Bytes read ahead with the block head: most blocks come in with the one read.
constexpr std::size_t kReadAhead = 2048;

}  // namespace

// ---- TKeptComponentFile ----

TKeptComponentFile::TKeptComponentFile(const std::string& fileName) : fileName_(fileName), outer_(keptFiles) {
  try {
    file_.Open(ResolveCaseInsensitive(fileName), false, true);
  } catch (const std::exception&) {
    // Each load or save then opens the file itself and reports what fails.
  }
  keptFiles = this;
}

TKeptComponentFile::~TKeptComponentFile() {
  keptFiles = outer_;
  try {
    file_.Close();
  } catch (...) {
    // A destructor must not throw; the handle is gone either way.
  }
}

// ---- TComponentBuffer ----

namespace {

// The storage of the last buffer that went: a pass loads one block per element, and a fresh allocation
// of a few kilobytes each time costs more than reading the block.
struct TSpareStorage {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};
TSpareStorage& Spare() {
  thread_local TSpareStorage spare;
  return spare;
}

}  // namespace

TComponentBuffer::TComponentBuffer(std::uint16_t capacity, std::int32_t elementNo)
    : ElementNo(elementNo), capacity_(capacity) {
  TSpareStorage& spare = Spare();
  if (spare.data && spare.size >= kHead + capacity) {
    data_ = std::move(spare.data);
    allocated_ = spare.size;
    spare.size = 0;
  } else {
    data_ = std::make_unique_for_overwrite<std::uint8_t[]>(kHead + capacity);
    allocated_ = kHead + capacity;
  }
}

TComponentBuffer::~TComponentBuffer() {
  TSpareStorage& spare = Spare();
  if (data_ && allocated_ > spare.size) {
    spare.data = std::move(data_);
    spare.size = allocated_;
  }
}

void TComponentBuffer::Reserve(std::size_t bytes, std::size_t keep) {
  if (bytes <= capacity_) return;
  if (kHead + bytes > allocated_) {
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(kHead + bytes);
    std::memcpy(bigger.get(), data_.get(), keep);
    data_ = std::move(bigger);
    allocated_ = kHead + bytes;
  }
  capacity_ = bytes;
}

namespace {
// Apart from the buffer's reads and writes, so that they stay small enough to be inlined where a block is
// encoded or loaded.
[[noreturn, gnu::noinline, gnu::cold]] void BeyondCapacity(std::size_t count) {
  throw std::length_error("Error writing to component buffer: " + Num(count) + " bytes");
}
[[noreturn, gnu::noinline, gnu::cold]] void BeyondBlock(std::size_t count, std::size_t cursor) {
  throw std::out_of_range("Component data beyond the end of the block: " + Num(count) + " bytes at offset " +
                          Num(cursor));
}
}  // namespace

void TComponentBuffer::Write(const void* bytes, std::size_t count) {
  if (count > capacity_ - cursor_) BeyondCapacity(count);
  if (count) std::memcpy(data_.get() + kHead + cursor_, bytes, count);
  cursor_ += count;
}

std::span<const std::uint8_t> TComponentBuffer::Take(std::size_t count) {
  if (count > loaded_ - cursor_) BeyondBlock(count, cursor_);
  const std::span<const std::uint8_t> bytes(data_.get() + kHead + cursor_, count);
  cursor_ += count;
  return bytes;
}

void TComponentBuffer::Read(void* destination, std::size_t count) {
  const std::span<const std::uint8_t> bytes = Take(count);
  if (count) std::memcpy(destination, bytes.data(), count);
}

namespace {
bool wrongPointerTold = false;
}  // namespace

void ResetComponentPointerReports() { wrongPointerTold = false; }

std::uint16_t TComponentBuffer::LoadFromFile(const std::string& fileName, std::int32_t& position) {
  cursor_ = loaded_ = 0;
  wrongPointer_ = false;
  if (position == -1) return 0;
  std::uint16_t length = 0;  // 0 until the block's length is read
  std::int64_t fileSize = 0;  // a missing file has no bytes
  try {
    if (position < 0) throw std::out_of_range("Negative position");
    TFileHandle file(fileName, false);
    try {
      Reserve(kReadAhead, 0);
      // In a pass over the collection the head is looked at in the file's mapping: only the block itself
      // is copied, not the bytes read ahead. Anything unusual takes the read below, which reports it.
      if (const std::uint8_t* head = file->ViewAt(position, kHead); head && U16At(head) == kComponentBlockMarker) {
        length = U16At(head + 2);
        if (const std::uint8_t* block = file->ViewAt(position, kHead + length)) {
          Reserve(length, 0);
          std::memcpy(data_.get(), block, kHead + length);
          loaded_ = length;
          return length;
        }
        length = 0;
      }
      const std::size_t got = file->ReadAt(position, data_.get(), kHead + kReadAhead);
      if (got >= 2 && U16At(data_.get()) != kComponentBlockMarker) {
        // Told once per opening, as a block beyond the file's end is.
        wrongPointer_ = true;
        if (std::exchange(wrongPointerTold, true)) {
          position = -1;
          return 0;
        }
        ShowErrorWithLink("Wrong component buffer marker\r\n   File=" + fileName + "\r\n   " + "Position=" +
                              Num(position) + "\r\n   " + ElementCaption(ElementNo),
                          RecoveryPageAddress());
        position = -1;
        return 0;
      }
      if (got >= kHead) length = U16At(data_.get() + 2);
      std::size_t have = got;
      if (got >= kHead && have < kHead + length) {
        // A block longer than the read-ahead: the rest of it, whatever its stored length.
        Reserve(length, got);
        have += file->ReadAt(position + std::int64_t(got), data_.get() + got, kHead + length - got);
      }
      if (got < kHead || have < kHead + length) throw std::out_of_range("Read beyond end of file");
      loaded_ = length;
    } catch (...) {
      // The file's size tells a position beyond the end from a block cut short.
      try {
        fileSize = file->Size();
      } catch (const std::exception&) {
        // Unknown: taken as no bytes.
      }
      throw;
    }
    return length;
  } catch (const std::exception& e) {
    // Only a position that leaves no room for the block is given up; a block cut short keeps its place.
    std::string positionText = Num(position);
    if (position < 0 || std::int64_t(position) + length >= fileSize) {
      positionText += " set to zero";
      wrongPointer_ = position >= 0;
      position = -1;
    }
    loaded_ = 0;
    // A file that ends before the block or inside it (cut or emptied): told once per opening, not once
    // per read.
    if (wrongPointer_ && std::exchange(wrongPointerTold, true)) return 0;
    ShowErrorWithException("Cannot load the component buffer\r\n   File=" + fileName + "\r\n   " + "Position=" +
                               positionText + "\r\n   " + "Element=" + Num(ElementNo),
                           &e);
    return 0;
  }
}

std::uint16_t TComponentBuffer::LoadFromComponentFile(TDatabase& collection, std::int32_t& position) {
  return LoadFromFile(ComponentFilePath(&collection), position);
}

std::int32_t TComponentBuffer::SaveToFile(const std::string& fileName, std::int32_t position,
                                          std::uint16_t& allotted) {
  failed_ = false;
  try {
    TFileHandle file(fileName, true);
    const auto append = [&] {
      const std::int64_t size = file->Size();
      if (size > 0x7FFFFFFF - 4 - std::int64_t(cursor_)) throw std::overflow_error("The component file is full");
      position = std::int32_t(size);
      allotted = Length();
    };
    if (position < 0) {
      append();
    } else {
      std::uint8_t head[8] = {};
      const std::size_t got = file->ReadAt(position, head, sizeof head);
      if (got < 2 || U16At(head) != kComponentBlockMarker) {
        ShowError("Writing at illegal location to " + fileName + "\r\n   " + "Element=" + Num(ElementNo));
        append();
      } else if (got == sizeof head && I32At(head + 4) != ElementNo) {
        // The block there belongs to another element or to a template layout: never overwrite it.
        if (I32At(head + 4) != 0)
          ShowError("Writing at illegal location to " + fileName + "\r\n   " + "Element=" + Num(ElementNo));
        append();
      }
    }
    const std::span<const std::uint8_t> block = Block();
    file->WriteAt(position, block.data(), block.size());
    file.Close();
    if (allotted < Length()) allotted = Length();
    return position;
  } catch (const std::exception& e) {
    failed_ = true;
    ShowErrorWithException("Cannot save the component buffer to " + fileName + "\r\n   " + "Element=" + Num(ElementNo),
                           &e);
    return position;
  }
}

std::span<const std::uint8_t> TComponentBuffer::Block() {
  std::uint8_t* block = data_.get();
  block[0] = std::uint8_t(kComponentBlockMarker & 0xFF);
  block[1] = std::uint8_t(kComponentBlockMarker >> 8);
  block[2] = std::uint8_t(cursor_ & 0xFF);
  block[3] = std::uint8_t(cursor_ >> 8);
  return {block, kHead + cursor_};
}

// ---- loading a block into the set ----

void TComponentData::LoadComponentData(std::int32_t n, const std::string& fileName, std::int32_t& position) {
  Modified = 0;
  ElementNo = n;
  if (ComponentNo != 0) {
    ShowInternalError("DComponentNo<>0 in LoadComponentData");
    Clear();  // the loaded components take slots 1 onwards
  }
  ResetParameters(true);
  if (position < 0) return;
  try {
    // Loading grows the buffer to the block it finds: most blocks are far smaller than the largest.
    TComponentBuffer buffer(kReadAhead, n);
    const std::uint16_t length =
        fileName.empty() ? buffer.LoadFromComponentFile(*Database, position) : buffer.LoadFromFile(fileName, position);
    if (position == -1) {
      if (!buffer.WrongPointer()) ShowError("Wrong component data pointer at element #" + Num(n));
      Modified = 1;
      return;
    }
    if (length == 0) return;
    std::uint8_t b4[4];
    buffer.Read(b4, 4);
    const std::int32_t stored = I32At(b4);
    if (stored != n && stored != 0 && n != 0) {
      ShowError("Element number mismatch in component data\r\n   Value in compon.dat=" + Num(stored) + "\r\n   " +
                "Loading to=" + Num(n));
      Modified = 1;
    }
    std::uint8_t count = 0;
    buffer.Read(&count, 1);
    if (count > kMaxComponents) {
      ShowError("Component number overflow: " + Num(count) + "\r\n   " + "Element=" + Num(n));
      count = kMaxComponents;
      Modified = 1;
    }
    std::uint8_t b2[2];
    buffer.Read(b2, 2);
    const std::uint16_t p = U16At(b2);
    std::array<std::uint8_t, kElementParametersSize> params{};
    if (p >= kElementParametersSize + 1) {
      ShowError("Element parameters size mismatch\r\n   Expected size=" + Num(kElementParametersSize) + "\r\n   " +
                "Loaded size=" + Num(p));
      Modified = 1;
      buffer.Read(params.data(), kElementParametersSize);
      // The components begin after all the stored parameter bytes, whatever their number.
      std::vector<std::uint8_t> skipped(p - kElementParametersSize);
      buffer.Read(skipped.data(), skipped.size());
      Parameters = DecodeElementParameters(params);
    } else if (p < kElementParametersSize) {
      // An older, shorter layout: unscaled unless its own bytes say otherwise.
      Parameters.Scaled = 0;
      EncodeElementParameters(Parameters, params);
      buffer.Read(params.data(), p);
      Parameters = DecodeElementParameters(params);
      Modified = 1;
    } else {
      buffer.Read(params.data(), kElementParametersSize);
      Parameters = DecodeElementParameters(params);
    }
    try {
      for (int i = 1; i <= count; ++i) {
        std::uint8_t head[3];
        buffer.Read(head, 3);
        const std::uint8_t type = head[0];
        const std::uint16_t s = U16At(head + 1);
        // The record's bytes stay in the buffer until they are copied to their slot.
        const std::span<const std::uint8_t> bytes = buffer.Take(s);
        if (type > kLastComponentType) {
          // Kept as it was read, so that saving the element never drops it.
          ShowError("Unregistered component type: " + Num(type) + " at element #" + Num(n));
          Modified = 1;
          AddRawComponent(type, bytes);
          continue;
        }
        const std::uint16_t e = ComponentRecordSize(type);
        if (s != e) Modified = 1;
        if (s > e) {
          ShowError("Component buffer size mismatch\r\n   Expected size=" + Num(e) + "\r\n   " + "Loaded size=" +
                    Num(s) + "\r\n   " + "Element=" + Num(n));
          AddRawComponent(type, bytes);  // the tail a newer program wrote is kept
          continue;
        }
        const int c = ComponentNo + 1;
        const std::uint8_t marked = Modified;  // a component read is no change
        AllocateComponent(c, type);
        // A record of the type's full size covers every default: only a shorter one takes them (and a
        // type without a record, or a slot not made, is reported as before).
        if (s < e || e == 0 || ComponentNo != c) InitComponentDefaults(c);
        Modified = marked;
        if (s) std::memcpy(slots_[c].Record.data(), bytes.data(), s);
      }
    } catch (const std::out_of_range& e) {
      ShowErrorWithException("Cannot load component data for element #" + Num(n), &e);
      Modified = 1;
    }
    if (ComponentNo != count) {
      Modified = 1;
      ShowWrongCount("component", count, ComponentNo);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load component data for element #" + Num(n), &e);
  }
}

bool TComponentData::Load(std::int32_t n) {
  if (!Database) {
    ShowError("Cannot load component data for element #" + Num(n));
    return false;
  }
  TElementInfo record;
  Database->ReadElementInfo(n, record);
  std::int32_t position = record.ComponentPtr;
  if (position == -1) {
    LoadComponentData(n, "", position);
    return false;
  }
  LoadComponentData(n, "", position);
  return position != -1;
}

// ---- writing the set ----

void TComponentData::EncodeBlock(std::int32_t elementNumber, TComponentBuffer& buffer) const {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(std::uint32_t(elementNumber) >> (8 * i));
  buffer.Write(b, 4);
  buffer.Write(&ComponentNo, 1);
  b[0] = kElementParametersSize;
  b[1] = 0;
  buffer.Write(b, 2);
  std::array<std::uint8_t, kElementParametersSize> params{};
  EncodeElementParameters(Parameters, params);
  buffer.Write(params.data(), params.size());
  for (int i = 1; i <= ComponentNo; ++i) {
    const TComponentSlot& s = slots_[i];
    const std::size_t size = s.HasRecord ? s.Record.size() : 0;
    const std::uint8_t head[3] = {s.Type, std::uint8_t(size & 0xFF), std::uint8_t(size >> 8)};
    buffer.Write(head, 3);
    if (size) buffer.Write(s.Record.data(), size);
  }
}

bool TComponentData::SaveToBuffer(std::int32_t elementNumber, const std::string& fileName, std::int32_t& position,
                                  std::uint16_t& allotted) {
  try {
    TComponentBuffer buffer(kComponentBufferCapacity, elementNumber);
    EncodeBlock(elementNumber, buffer);
    const std::string file = fileName.empty() ? ComponentFilePath(Database) : fileName;
    const std::int32_t written = buffer.SaveToFile(file, allotted < buffer.Length() ? -1 : position, allotted);
    if (buffer.Failed()) return false;  // reported; the edit stays marked
    position = written;
    Modified = 0;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save data to component buffer", &e);
    return false;
  }
}

bool TComponentData::Save(std::int32_t n) {
  if (n < 1) {
    ShowError("ElementNo=" + Num(n) + " at TComponentData.Save");
    return false;
  }
  if (!Modified) return true;
  if (Database && Database->RefusesChange("save the element's components")) return false;
  try {
    if (n != ElementNo)
      ShowError("ElementNo<>ParentElement in TComponentData.Save\r\nElementNo=" + Num(n) + "\r\n" + "ParentElement=" +
                Num(ElementNo));
    TElementFileScope scope(*Database);
    TElementInfo record;
    Database->ReadElementInfo(n, record);
    std::int32_t position = record.ComponentPtr;
    std::uint16_t allotted = record.MaxCompSize;
    if (!SaveToBuffer(n, "", position, allotted)) return false;
    record.ComponentPtr = position;
    record.MaxCompSize = allotted;
    Database->WriteElementInfo(n, record);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save component data", &e);
    return false;
  }
}

bool TComponentData::SaveAsTemplate(std::int32_t templateMember) {
  if (!Modified) return true;
  if (Database && Database->RefusesChange("save the template")) return false;
  try {
    if (ElementNo != 0)
      ShowError("ParentElement<>0 in TComponentData.SaveAsTemplate\r\nParentElement=" + Num(ElementNo));
    std::int32_t position = -1;
    std::int64_t allotted64 = 0;
    if (!RegistryLink().GetTemplateBlock(templateMember, position, allotted64))
      throw std::runtime_error("Cannot read template member #" + Num(templateMember));
    if (allotted64 < 0 || allotted64 > 65535) throw std::range_error("Range check error");
    std::uint16_t allotted = std::uint16_t(allotted64);
    if (!SaveToBuffer(0, "", position, allotted)) return false;
    RegistryLink().SetTemplateBlock(templateMember, position, allotted);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save template component data", &e);
    return false;
  }
}

#pragma once
// Shared pieces of the component tests: a real collection folder with an element file, a fake element
// window (scroll box size, default alignment, tiling answer) and a registry that records user changes.
#include <optional>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/element_window_link.h"
#include "components/registry_link.h"
#include "support/temp_dir.h"

class TFakeElementWindow : public IElementWindowLink {
public:
  TFakeElementWindow(int width = 800, int height = 600) : viewport{width, height} { SetElementWindowLink(this); }
  ~TFakeElementWindow() override { SetElementWindowLink(nullptr); }
  TViewport ScrollBoxSize() override { return viewport; }
  std::uint8_t DefaultTextAlignment() override { return alignment; }
  // Counts the call before deciding, so refused dialogs are counted too; on refusal the caller's
  // rows and columns stay as they were.
  bool ComputeTiling(int, std::uint16_t& rows, std::uint16_t& columns) override {
    ++tilingDialogs;
    if (!acceptTiling) return false;
    if (tilingRows) rows = tilingRows;
    if (tilingColumns) columns = tilingColumns;
    return true;
  }

  TViewport viewport;
  std::uint8_t alignment = 0;
  bool acceptTiling = true;
  // Zero leaves the caller's number alone: with 3 rows and 0 columns set here, only rows is
  // overwritten.
  std::uint16_t tilingRows = 0, tilingColumns = 0;
  int tilingDialogs = 0;
};

class TRecordingRegistry : public IRegistryLink {
public:
  TRecordingRegistry() { SetRegistryLink(this); }
  ~TRecordingRegistry() override { SetRegistryLink(nullptr); }
  void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    // Member 0 leaves no entry. Kind 2, member 7, element 1 is recorded as "+2:7@1"; removals
    // start with "-", and both share one list, so their order can be checked.
    if (member) calls.push_back("+" + std::to_string(kind) + ":" + std::to_string(member) + "@" + std::to_string(element));
  }
  void RemoveUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    if (member) calls.push_back("-" + std::to_string(kind) + ":" + std::to_string(member) + "@" + std::to_string(element));
  }
  bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) override {
    // For a member other than templateMember the output arguments are left untouched.
    if (member != templateMember) return false;
    position = templatePosition;
    allotted = templateAllotted;
    return true;
  }
  void SetTemplateBlock(std::int32_t member, std::int32_t position, std::int64_t allotted) override {
    templatePosition = position;
    templateAllotted = allotted;
  }

  std::vector<std::string> calls;
  std::int32_t templateMember = 1;
  std::int32_t templatePosition = -1;
  std::int64_t templateAllotted = 0;
};

// A collection folder with an element file of `elements` records whose components have no block yet;
// it is the program's collection object while the object lives.
class TTestCollection {
public:
  explicit TTestCollection(int elements = 3) {
    db.BasePath = dir.str();
    std::filesystem::create_directories(dir.path() / "info");
    // The temporary stream creates an empty file and closes it at the end of the statement, before
    // records are written.
    std::ofstream(dir.path() / "info" / "elinfo.dat", std::ios::binary);
    // Element numbers start at 1.
    for (int n = 1; n <= elements; ++n) {
      TElementInfo info;
      db.NewElementInfo(info, ElementType::Item);
      db.WriteElementInfo(n, info);
    }
    inPlace_.emplace(&db);
  }
  ~TTestCollection() { inPlace_.reset(); }

  std::string ComponentFile() const { return (dir.path() / "info" / "compon.dat").string(); }
  TElementInfo Info(int n) {
    TElementInfo info;
    db.ReadElementInfo(n, info);
    return info;
  }
  std::vector<std::uint8_t> FileBytes() const {
    // If the file cannot be opened, the iterators are equal at once and the result is empty.
    std::ifstream in(ComponentFile(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void AppendBytes(const std::vector<std::uint8_t>& bytes) const {
    // Append mode creates the file when it is absent; the stream closes on return, so a following
    // read sees the bytes.
    std::ofstream out(ComponentFile(), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  TempDir dir;
  TDatabase db;

private:
  // Declared last, so it ends before db, and db before dir.
  std::optional<TCollectionObjectScope> inPlace_;
};

// "0a ff ..." for a byte span; spaces in the expected texts are ignored by SameHex.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    // High half first and no separator: bytes 0a ff give "0aff", which NoSpaces also makes of "0a
    // ff".
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
inline std::string NoSpaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

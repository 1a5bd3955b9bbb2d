#pragma once
// The fixed records of the category and tasklist registries ("category.dat", "tasklist.dat": record n
// belongs to member position n, no header), the routines that read and write them, and what these
// registries and the template registry ask of the collection and the main window.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "collection/records.h"
#include "registries/files_scope.h"

class TRegistry;

inline constexpr std::size_t kCategoryRecordSize = 43;
inline constexpr std::size_t kTasklistRecordSize = 29;

// The default templates are the positions of "Item", "Article" and "Task" in a new collection's
// template registry (the predefined templates are added in kind order).
struct TCategoryRecord {
  std::int32_t Root = 1;
  std::int32_t Hook = 1;
  std::int32_t ItemTemplate = 13;  // 0 = the classic layout
  std::int32_t TopicTemplate = 11;
  std::int32_t TaskTemplate = 6;
  // Compared with the parent of a newly appended element: when equal, the element takes this
  // category's forgetting index and ordinal.
  std::int32_t AppendParent = 0;
  std::uint8_t AutoMerge = 1;        // 0 never, 1 ask first, 2 apply the template without asking
  std::uint8_t ForgettingIndex = 0;  // percent; 0 = the collection default
  double Ordinal = 0;
  std::array<std::uint8_t, 9> Reserved{};  // written back as read

  bool operator==(const TCategoryRecord&) const = default;
};

// The category's template for new elements of the type (none for Neutral).
inline std::int32_t CategoryTemplateFor(const TCategoryRecord& record, ElementType type) {
  switch (type) {
    case ElementType::Item: return record.ItemTemplate;
    case ElementType::Topic: return record.TopicTemplate;
    case ElementType::Task: return record.TaskTemplate;
    default: return 0;
  }
}

struct TTasklistRecord {
  std::int32_t Category = 0;  // category position of the list
  std::int32_t Archive = 0;   // category position that receives the list's dismissed tasks
  double Value = 100.0;
  double Time = 1.0;
  std::int32_t Reserved = 0;
  std::uint8_t AutoEvaluate = 0;

  bool operator==(const TTasklistRecord&) const = default;
};

void EncodeCategoryRecord(const TCategoryRecord& r, std::span<std::uint8_t, kCategoryRecordSize> out);
TCategoryRecord DecodeCategoryRecord(std::span<const std::uint8_t, kCategoryRecordSize> in);
void EncodeTasklistRecord(const TTasklistRecord& r, std::span<std::uint8_t, kTasklistRecordSize> out);
TTasklistRecord DecodeTasklistRecord(std::span<const std::uint8_t, kTasklistRecordSize> in);

// Reading a deleted member shows an error and clears position; position 0 or one beyond the registry
// gives the defaults.
void SetDefaultCategory(TCategoryRecord& record);
void GetCategory(TRegistry& registry, std::int32_t& position, TCategoryRecord& record);
void WriteCategory(TRegistry& registry, std::int32_t position, const TCategoryRecord& record);
// Both category members are the current category.
void SetDefaultTasklist(TTasklistRecord& record);
// Task lists are named like plain files: not empty, no separators or characters files cannot have, not
// only dots.
bool IsValidTasklistName(const std::string& name);
// The plain file name of a list's files in "\tasks\" (a name that is no valid file name is mended).
std::string TasklistFileName(std::string name);
// Whether a new or changed name can have its files: no control characters, not too long for a file name.
bool TasklistNameFitsFiles(const std::string& name);
void GetTasklist(TRegistry& registry, std::int32_t& position, TTasklistRecord& record);
void WriteTasklistRecord(TRegistry& registry, std::int32_t position, const TTasklistRecord& record);
// Called on the category registry: the element is the category's root or lies in its branch.
bool IsElementInCategory(TRegistry& registry, std::int32_t element, std::int32_t category);

// What the category, tasklist and template registries need of the collection (its current category
// and task list, its elements) and of the main window's combo boxes.
class IRecordRegistryNeighbours {
public:
  virtual ~IRecordRegistryNeighbours() = default;
  virtual std::int32_t CurrentCategory() = 0;
  // The category becomes current; the collection keeps a copy of its record.
  virtual void SetCurrentCategory(std::int32_t position, const TCategoryRecord& record) = 0;
  virtual void SetCurrentCategoryRecord(const TCategoryRecord& record) = 0;
  virtual std::int32_t CurrentTasklist() = 0;
  // TDatabase.SetCurrentTasklist: makes the list current and reloads it with its category's record.
  virtual void SetCurrentTasklist(std::int32_t tasklist) = 0;
  // The category of the current task list and the collection's copy of its record.
  virtual std::int32_t CurrentTasklistCategory() = 0;
  virtual void SetCurrentTasklistCategoryRecord(const TCategoryRecord& record) = 0;
  // Frees and clears the collection's task list object (its files are about to move).
  virtual void FreeTasklist() = 0;
  virtual void RemoveCategoryReferences(std::int32_t category) = 0;
  virtual void RemoveTasklistReferences(std::int32_t tasklist) = 0;
  // Imposes the template's layout on every element that uses it, or detaches them.
  virtual void ImposeTemplate(std::int32_t templatePosition, bool impose) = 0;
  virtual ElementType GetElementType(std::int32_t element) = 0;  // Neutral for element 0
  // TDatabase.IsDescendant: true when ancestor is the root (1) or among child's ancestors.
  virtual bool IsDescendant(std::int32_t child, std::int32_t ancestor) = 0;
  virtual void FillCategoryCombo() = 0;
  virtual void FillTasklistCombo() = 0;
};

IRecordRegistryNeighbours& RecordRegistryNeighbours();
// Installs the collection's implementation; null restores the stand-in.
void SetRecordRegistryNeighbours(IRecordRegistryNeighbours* neighbours);
// False while the stand-in answers.
bool RecordRegistryNeighboursInstalled();

// Stands in until the collection keeps a current category and task list: it keeps them itself, has
// a tree given by a parent map, and counts the calls that would reach other windows. Tests use it.
class TStandInRecordRegistryNeighbours : public IRecordRegistryNeighbours {
public:
  std::int32_t CurrentCategory() override { return currentCategory; }
  void SetCurrentCategory(std::int32_t position, const TCategoryRecord& record) override {
    currentCategory = position;
    currentCategoryRecord = record;
  }
  void SetCurrentCategoryRecord(const TCategoryRecord& record) override { currentCategoryRecord = record; }
  std::int32_t CurrentTasklist() override { return currentTasklist; }
  void SetCurrentTasklist(std::int32_t tasklist) override {
    currentTasklist = tasklist;
    ++tasklistLoads;
  }
  std::int32_t CurrentTasklistCategory() override { return tasklistCategory; }
  void SetCurrentTasklistCategoryRecord(const TCategoryRecord& record) override { tasklistCategoryRecord = record; }
  void FreeTasklist() override { ++tasklistFrees; }
  void RemoveCategoryReferences(std::int32_t category) override { removedCategories.push_back(category); }
  void RemoveTasklistReferences(std::int32_t tasklist) override { removedTasklists.push_back(tasklist); }
  void ImposeTemplate(std::int32_t templatePosition, bool impose) override {
    imposed.push_back({templatePosition, impose});
  }
  ElementType GetElementType(std::int32_t element) override {
    const auto it = elementTypes.find(element);
    return it == elementTypes.end() ? ElementType::Neutral : it->second;
  }
  bool IsDescendant(std::int32_t child, std::int32_t ancestor) override;
  void FillCategoryCombo() override { ++categoryComboFills; }
  void FillTasklistCombo() override { ++tasklistComboFills; }

  std::int32_t currentCategory = 0, currentTasklist = 0, tasklistCategory = 0;
  TCategoryRecord currentCategoryRecord, tasklistCategoryRecord;
  std::map<std::int32_t, std::int32_t> parents;  // element -> parent
  std::map<std::int32_t, ElementType> elementTypes;
  std::vector<std::int32_t> removedCategories, removedTasklists;
  std::vector<std::pair<std::int32_t, bool>> imposed;
  int tasklistLoads = 0, tasklistFrees = 0, categoryComboFills = 0, tasklistComboFills = 0;
};

// The record file beside a registry's common files (category.dat, tasklist.dat), used inside an open
// bracket. Records lacking at the end of a read-only file read as the caller's defaults.
namespace RecordFile {
using TScope = TFilesScope;
void Require(TRegistry& r);
// Appends `defaults` until the file holds a record for every position up to the highest.
void Pad(TRegistry& r, std::span<const std::uint8_t> defaults);
void Read(TRegistry& r, std::int32_t position, std::span<std::uint8_t> record);
void Write(TRegistry& r, std::int32_t position, std::span<const std::uint8_t> record);
// Adds a member named name with its record (the file padded with defaults first); 0 after showing
// failure + the requested name when it cannot.
std::int32_t AddMember(TRegistry& r, std::string name, bool ask, std::span<const std::uint8_t> defaults,
                       std::span<const std::uint8_t> record, const std::string& failure);
}  // namespace RecordFile

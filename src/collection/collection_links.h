#pragma once
// The open collection answers the links that the lower modules declared (registries, components,
// foundation, repetition history). The opening installs them once the collection's paths are known and the closing
// removes them after the last object that asks them has gone.
#include <cstdint>
#include <string>

#include "collection/history_services.h"
#include "collection/templates.h"
#include "components/collection_link.h"
#include "foundation/collection_services.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"

class TDatabase;

class TCollectionRegistryLink : public IRegistryCollection {
public:
  explicit TCollectionRegistryLink(TDatabase& db) : db_(db) {}
  bool Exists() override { return true; }
  std::string BasePath() override;
  std::string SecondaryPath() override;
  TRegistry* RegistryOfKind(int kind) override;
  std::int32_t AllocateFilespaceSlot(bool save, bool check) override;
  void AddEmptySlot(std::int32_t slot) override;
  std::string GetSlotPath(std::int32_t slot, const std::string& extension, int mode) override;
  void PrepareSlotFolder(std::int32_t slot) override;
  std::int32_t CopyFileToSlot(const std::string& file, std::int32_t slot) override;
  bool ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) override;
  std::int32_t HighestSlot() override;
  void ReportCollectionMessage(const std::string& text) override;
  void AddElementComment(std::int32_t element, const std::string& text) override;
  std::string TempFolder() override;
  std::string DefaultImportFolder(int kind) override;
  void SetDefaultImportFolder(int kind, const std::string& folder) override;
  std::int32_t TextFontSetting() override;
  void SetTextFontSetting(std::int32_t position) override;
  TFontRecord DefaultFontRecord() override;
  void SetDefaultFontRecord(const TFontRecord& record) override;
  TFontRecord AnswerFontRecord() override;
  bool IsElementDeleted(std::int32_t element) override;
  std::string ElementCaption(std::int32_t element) override;
  std::string ElementDisplayTitle(std::int32_t element) override;
  // The element window does not register these yet: nothing to tell.
  void AddModificationFlag(int) override {}
  void ReloadComponents() override {}
  bool DebuggingVersion() override;
  bool RepairRunning() override;
  bool CompileLexicon() override;
  bool FilterImportedHTML() override;
  bool ElementExists(std::int32_t element) override;
  std::string ElementTitle(std::int32_t element) override;
  std::int32_t GetElementReference(std::int32_t element) override;
  void SetElementReference(std::int32_t element, std::int32_t member) override;
  std::string CollectionName() override;
  void UpgradeElementInfoReferences() override;

private:
  std::string* ImportFolderField(int kind);
  TDatabase& db_;
};

class TCollectionServicesLink : public ICollectionServices {
public:
  explicit TCollectionServicesLink(TDatabase& db) : db_(db) {}
  bool Exists() override { return true; }
  std::int32_t Today() override;
  TDateTime DayNumberToDate(std::int32_t day) override;
  std::int32_t WordDate(TDateTime date) override;
  std::int32_t DayNumberOfDateTime(TDateTime date) override;
  std::string SettingsFileName() override;
  std::string BasePath() override;
  // One guard: the level the collection set when it opened.
  int AccessLevel() override;
  std::int32_t PriorityPosition(std::int32_t element) override;
  std::string TempFolder() override;

private:
  TDatabase& db_;
};

// The history's neighbours: priorities from the scheduling module and the learning timeline; the rest
// as the stand-in answers them from the collection.
class TCollectionHistoryLink : public TStandInHistoryServices {
public:
  std::int32_t PriorityPosition(TDatabase& db, std::int32_t element) override;
  double GetPriority(TDatabase& db, std::int32_t element) override;
  int PriorityCategory(double percent) override;
  void RegisterTimelineActivity(TDateTime moment) override;
};

// The category and tasklist registries ask the collection for its current category and task list and
// for the removal of a deleted member's references; the combo boxes stay with the stand-in's counts.
class TCollectionRecordRegistryLink : public TStandInRecordRegistryNeighbours {
public:
  explicit TCollectionRecordRegistryLink(TDatabase& db) : db_(db) {}
  std::int32_t CurrentCategory() override;
  void SetCurrentCategory(std::int32_t position, const TCategoryRecord& record) override;
  std::int32_t CurrentTasklist() override;
  void SetCurrentTasklist(std::int32_t tasklist) override;
  // The category the current task list names, as the collection read it with the list.
  std::int32_t CurrentTasklistCategory() override;
  void SetCurrentTasklistCategoryRecord(const TCategoryRecord& record) override;
  void FreeTasklist() override;
  void RemoveCategoryReferences(std::int32_t category) override;
  void RemoveTasklistReferences(std::int32_t tasklist) override;
  void ImposeTemplate(std::int32_t templatePosition, bool impose) override;
  ElementType GetElementType(std::int32_t element) override;
  bool IsDescendant(std::int32_t child, std::int32_t ancestor) override;
  // The boxes are the main window's.
  void FillCategoryCombo() override;
  void FillTasklistCombo() override;

private:
  TDatabase& db_;
};

// The links of one collection object; Install puts them in place, Uninstall restores the stand-ins
// (only where this object's links are still the installed ones).
class TCollectionLinks {
public:
  explicit TCollectionLinks(TDatabase& db) : registry(db), services(db), records(db), db_(db) {}
  // An object destroyed while still open frees its registries while they can still find their folder.
  ~TCollectionLinks();
  TCollectionLinks(const TCollectionLinks&) = delete;
  TCollectionLinks& operator=(const TCollectionLinks&) = delete;
  void Install();
  void Uninstall();
  bool Installed() const { return installed_; }

  TCollectionRegistryLink registry;
  TCollectionServicesLink services;
  TCollectionHistoryLink history;
  TDatabaseCollectionLink components;
  TCollectionRecordRegistryLink records;

private:
  TDatabase& db_;
  bool installed_ = false;
};

#pragma once
// What the registries need of the open collection and of the windows above them. The collection
// installs its implementation when it exists; until then (and in tests) TStandaloneCollectionLink
// stands in: a collection that is just a base path with a filespace kept in memory.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "collection/records.h"

class TRegistry;

class IRegistryCollection {
public:
  virtual ~IRegistryCollection() = default;
  // Whether a collection object exists (otherwise registries live in the program folder).
  virtual bool Exists() = 0;
  // Folder and collection name without extension; the base of every collection path.
  virtual std::string BasePath() = 0;
  // The secondary filespace's base path (equal to BasePath when none is named).
  virtual std::string SecondaryPath() = 0;
  // The collection's registry of a kind 1..18; null when it has none.
  virtual TRegistry* RegistryOfKind(int kind) = 0;

  // ---- filespace (slots) ----
  virtual std::int32_t AllocateFilespaceSlot(bool save, bool check) = 0;
  virtual void AddEmptySlot(std::int32_t slot) = 0;
  // Slot path + "." + extension (none when empty); mode 0/1 primary, 2 primary else its link else
  // secondary, 3 secondary. Creates nothing.
  virtual std::string GetSlotPath(std::int32_t slot, const std::string& extension, int mode) = 0;
  // Creates the folders of a slot.
  virtual void PrepareSlotFolder(std::int32_t slot) = 0;
  // Copies a file into a new slot keeping its extension (JPEG -> jpg, MPEG -> mpg, HTML -> htm);
  // returns the slot, 0 on failure.
  // Copies the file into the slot (0: a new slot), the extension normalised; the slot, 0 on failure.
  virtual std::int32_t CopyFileToSlot(const std::string& file, std::int32_t slot) = 0;
  std::int32_t CopyFileToNewSlot(const std::string& file) { return CopyFileToSlot(file, 0); }
  // Takes a slot that is still free (on the free list or above the highest slot) for a file that comes
  // with it; false when the slot is in use or the user cancelled (cancelled then tells).
  virtual bool ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) = 0;
  // The highest slot number handed out so far.
  virtual std::int32_t HighestSlot() = 0;
  // The collection's report of what a check found (the repair collects it).
  virtual void ReportCollectionMessage(const std::string& text) = 0;
  virtual std::string TempFolder() = 0;

  // ---- settings and neighbours ----
  virtual std::string DefaultImportFolder(int kind) = 0;
  virtual void SetDefaultImportFolder(int kind, const std::string& folder) = 0;
  // "Text Font" of the collection settings: a font member position, 0 for none.
  virtual std::int32_t TextFontSetting() = 0;
  virtual void SetTextFontSetting(std::int32_t position) = 0;
  // The collection's "Question Font" as a font record.
  virtual TFontRecord DefaultFontRecord() = 0;
  virtual void SetDefaultFontRecord(const TFontRecord& record) = 0;
  // The collection's "Answer Font" as a font record.
  virtual TFontRecord AnswerFontRecord() = 0;
  virtual bool IsElementDeleted(std::int32_t element) = 0;
  virtual std::string ElementCaption(std::int32_t element) = 0;
  // Flag bits of the element window's modification status (4: a registry reference was cleared).
  virtual void AddModificationFlag(int flag) = 0;
  // The element window reloads its components (a member it shows was renamed or merged).
  virtual void ReloadComponents() = 0;
  // "Debugging version" of the main settings ("System" section).
  virtual bool DebuggingVersion() = 0;
  // The repair of a collection is running.
  virtual bool RepairRunning() = 0;

  // ---- elements, references and the lexicon (answered by the open collection) ----
  // "Compile Lexicon" of the collection settings: new texts feed the lexicon.
  virtual bool CompileLexicon() { return false; }
  // "Filter HTML" of the collection settings: imported pages lose scripts and frames.
  virtual bool FilterImportedHTML() { return true; }
  virtual bool ElementExists(std::int32_t element) { return element > 0 && !IsElementDeleted(element); }
  // Appends text to the element's comment.
  virtual void AddElementComment(std::int32_t, const std::string&) {}
  // The element's display title; empty when it has none.
  virtual std::string ElementTitle(std::int32_t) { return {}; }
  // The element's display title as the lists of users show it: a deleted element reads as one, an element
  // without a title by its default title; a number beyond the collection by its caption.
  virtual std::string ElementDisplayTitle(std::int32_t element) { return ElementCaption(element); }
  virtual std::int32_t GetElementReference(std::int32_t) { return 0; }
  virtual void SetElementReference(std::int32_t, std::int32_t) {}
  // The hyperlink element of the element window's shown element when it shows this one; 0 else.
  virtual std::int32_t ShownElementHyperlink(std::int32_t) { return 0; }
  virtual std::string CollectionName() { return {}; }
  // The reference registry made its record file: older element references are cleared.
  virtual void UpgradeElementInfoReferences() {}
  // Opens a browser on the elements of a subset file; false when none opened.
  virtual bool BrowseFoundElements(const std::string&) { return false; }
};

IRegistryCollection& RegistryCollection();
// Installs the collection's implementation; null restores the stand-in.
void SetRegistryCollection(IRegistryCollection* link);

// A collection that is only a base path: slots are handed out from a free list kept in memory,
// above the highest slot used so far. Tests derive from it.
class TStandaloneCollectionLink : public IRegistryCollection {
public:
  bool Exists() override { return !basePath.empty(); }
  std::string BasePath() override { return basePath; }
  std::string SecondaryPath() override { return secondaryPath.empty() ? basePath : secondaryPath; }
  TRegistry* RegistryOfKind(int kind) override;
  std::int32_t AllocateFilespaceSlot(bool save, bool check) override;
  void AddEmptySlot(std::int32_t slot) override;
  std::string GetSlotPath(std::int32_t slot, const std::string& extension, int mode) override;
  void PrepareSlotFolder(std::int32_t slot) override;
  std::int32_t CopyFileToSlot(const std::string& file, std::int32_t slot) override;
  bool ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) override;
  std::int32_t HighestSlot() override { return highestSlot; }
  void ReportCollectionMessage(const std::string& text) override { reports.push_back(text); }
  std::string TempFolder() override;
  std::string DefaultImportFolder(int kind) override { return importFolders[kind]; }
  void SetDefaultImportFolder(int kind, const std::string& folder) override { importFolders[kind] = folder; }
  std::int32_t TextFontSetting() override { return textFont; }
  void SetTextFontSetting(std::int32_t position) override { textFont = position; }
  TFontRecord DefaultFontRecord() override;
  void SetDefaultFontRecord(const TFontRecord& record) override { defaultFont = record; }
  TFontRecord AnswerFontRecord() override;
  bool IsElementDeleted(std::int32_t element) override { return deletedElements.count(element) != 0; }
  std::string ElementCaption(std::int32_t element) override { return "Element #" + std::to_string(element); }
  void AddModificationFlag(int flag) override { modificationFlags |= flag; }
  void ReloadComponents() override { ++reloads; }
  bool DebuggingVersion() override { return debugging; }
  bool RepairRunning() override { return repairing; }
  bool CompileLexicon() override { return compileLexicon; }
  bool FilterImportedHTML() override { return filterHTML; }
  bool ElementExists(std::int32_t element) override {
    return element > 0 && element <= elementCount && !IsElementDeleted(element);
  }
  std::string ElementTitle(std::int32_t element) override {
    auto it = titles.find(element);
    return it == titles.end() ? std::string() : it->second;
  }
  std::string ElementDisplayTitle(std::int32_t element) override {
    auto it = titles.find(element);
    return it == titles.end() ? ElementCaption(element) : it->second;
  }
  std::int32_t GetElementReference(std::int32_t element) override {
    auto it = elementReferences.find(element);
    return it == elementReferences.end() ? 0 : it->second;
  }
  void SetElementReference(std::int32_t element, std::int32_t member) override;
  std::string CollectionName() override { return "coll"; }
  void AddElementComment(std::int32_t element, const std::string& text) override { comments[element] += text; }

  std::string basePath;
  std::string secondaryPath;
  bool filterHTML = false;
  std::map<int, TRegistry*> registries;
  std::int32_t highestSlot = 0;
  std::set<std::int32_t> freeSlots;
  std::map<int, std::string> importFolders;
  std::int32_t textFont = 0;
  std::optional<TFontRecord> defaultFont;
  std::optional<TFontRecord> answerFont;
  std::set<std::int32_t> deletedElements;
  int modificationFlags = 0;
  int reloads = 0;
  bool debugging = false;
  bool repairing = false;
  bool compileLexicon = false;
  std::int32_t elementCount = 0;
  std::map<std::int32_t, std::string> titles;
  std::map<std::int32_t, std::int32_t> elementReferences;
  std::map<std::int32_t, std::string> comments;
  std::vector<std::string> reports;
};

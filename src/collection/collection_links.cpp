// The open collection's answers to the links of the registries, the foundation and the history.
#include "collection/collection_links.h"

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/open_close.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "components/component_registry_links.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/queue.h"
#include "foundation/shell_services.h"
#include "registries/registry.h"

// ---- registries ----

std::string TCollectionRegistryLink::BasePath() { return db_.BasePath; }

// Falls back to the base path, so a collection without a second location keeps using its main one.
std::string TCollectionRegistryLink::SecondaryPath() {
  return db_.SecondaryPath.empty() ? db_.BasePath : db_.SecondaryPath;
}

TRegistry* TCollectionRegistryLink::RegistryOfKind(int kind) { return db_.RegistryOfKind(kind); }

// The slot calls here pass through unchanged; allocation and checking rules live in TDatabase, and
// the registries hold just the slot number.
std::int32_t TCollectionRegistryLink::AllocateFilespaceSlot(bool save, bool check) {
  return db_.AllocateFilespaceSlot(save, check);
}

void TCollectionRegistryLink::AddEmptySlot(std::int32_t slot) { db_.AddEmptySlot(slot); }

std::string TCollectionRegistryLink::GetSlotPath(std::int32_t slot, const std::string& extension, int mode) {
  return db_.GetSlotPath(slot, extension, mode);
}

void TCollectionRegistryLink::PrepareSlotFolder(std::int32_t slot) { db_.PrepareSlotFolder(slot); }

std::int32_t TCollectionRegistryLink::CopyFileToSlot(const std::string& file, std::int32_t slot) {
  return db_.CopyFileToSlot(file, slot);
}

// The cancelled flag is the caller's own variable, handed on by reference for TDatabase to set.
bool TCollectionRegistryLink::ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) {
  return db_.ClaimFilespaceSlot(slot, cancelled);
}

// Read from the header at each call, so a slot allocated in between is reflected at once.
std::int32_t TCollectionRegistryLink::HighestSlot() { return db_.Header.Filespace; }

void TCollectionRegistryLink::ReportCollectionMessage(const std::string& text) { db_.ReportMessage(text); }

void TCollectionRegistryLink::AddElementComment(std::int32_t element, const std::string& text) {
  db_.AddComment(element, text);
}

std::string TCollectionRegistryLink::TempFolder() { return db_.TempFolder(); }

// The one mapping from registry kind to folder field, shared by the getter and the setter below.
// The pointer leads into db_ itself, so it must not be kept beyond the life of that object, and a
// new kind with an import folder needs a case here.
std::string* TCollectionRegistryLink::ImportFolderField(int kind) {
  switch (kind) {
    case rkText: return &db_.TextPath;
    case rkImage: return &db_.ImagePath;
    case rkSound: return &db_.SoundPath;
    case rkVideo: return &db_.VideoPath;
    case rkScript: return &db_.ScriptPath;
    case rkStyle: return &db_.StylePath;
    case rkBinary: return &db_.BinaryPath;
    case rkOLE: return &db_.OLEPath;
    // Kinds without an import folder yield null, which both callers test before use.
    default: return nullptr;
  }
}

// Returns a copy, empty for a kind without a folder, so changing the result does not alter the
// collection.
std::string TCollectionRegistryLink::DefaultImportFolder(int kind) {
  const std::string* field = ImportFolderField(kind);
  return field ? *field : std::string();
}

// A kind without a folder is ignored without a message.
void TCollectionRegistryLink::SetDefaultImportFolder(int kind, const std::string& folder) {
  if (std::string* field = ImportFolderField(kind)) *field = folder;
}

std::int32_t TCollectionRegistryLink::TextFontSetting() { return db_.TextFont; }

void TCollectionRegistryLink::SetTextFontSetting(std::int32_t position) { db_.TextFont = position; }

// Starts from an initialised record and then lays the question font over it. The default font is
// thus the question font, and SetDefaultFontRecord writes back to the same field.
TFontRecord TCollectionRegistryLink::DefaultFontRecord() {
  TFontRecord record;
  InitFontRecord(record);
  FontToRecord(db_.QuestionFont, record);
  return record;
}

// Built the same way from the answer font, which SetDefaultFontRecord leaves alone.
TFontRecord TCollectionRegistryLink::AnswerFontRecord() {
  TFontRecord record;
  InitFontRecord(record);
  FontToRecord(db_.AnswerFont, record);
  return record;
}

void TCollectionRegistryLink::SetDefaultFontRecord(const TFontRecord& record) { RecordToFont(db_.QuestionFont, record); }

bool TCollectionRegistryLink::IsElementDeleted(std::int32_t element) { return db_.IsDeleted(element); }

// The caption comes from the installed neighbours and not from db_, so it depends on what is
// installed there at the time of the call.
std::string TCollectionRegistryLink::ElementCaption(std::int32_t element) {
  return CollectionNeighbours().ElementCaption(element);
}

bool TCollectionRegistryLink::DebuggingVersion() { return ShellServices().DebuggingVersion(); }

// A program-wide flag, so it also answers true while the repair concerns another collection
// object.
bool TCollectionRegistryLink::RepairRunning() { return RepairInProgress; }

// This setting and the next are read afresh at each call, so a change applies from the next import
// step that asks.
bool TCollectionRegistryLink::CompileLexicon() { return CollectionSettings.CompileLexicon; }
bool TCollectionRegistryLink::FilterImportedHTML() { return CollectionSettings.FilterHTML; }

bool TCollectionRegistryLink::ElementExists(std::int32_t element) { return db_.ElementExists(element); }

// An element that does not exist gives an empty title, so callers can test for emptiness;
// ElementDisplayTitle gives a caption instead.
std::string TCollectionRegistryLink::ElementTitle(std::int32_t element) {
  std::string title;
  if (db_.ElementExists(element)) db_.GetDisplayTitle(element, title);
  return title;
}

// Tests the number's range without asking ElementExists. With 50 elements, 0 and 51 get the
// caption, while 1 to 50 go to GetDisplayTitle.
std::string TCollectionRegistryLink::ElementDisplayTitle(std::int32_t element) {
  if (element < 1 || element > db_.ElementCount()) return ElementCaption(element);
  std::string title;
  db_.GetDisplayTitle(element, title);
  return title;
}

std::int32_t TCollectionRegistryLink::GetElementReference(std::int32_t element) {
  return db_.GetElementReference(element);
}

void TCollectionRegistryLink::SetElementReference(std::int32_t element, std::int32_t member) {
  db_.SetElementReference(element, member);
}

std::string TCollectionRegistryLink::CollectionName() { return db_.CollectionName; }

// ---- foundation ----

std::int32_t TCollectionServicesLink::Today() { return db_.Today(); }

TDateTime TCollectionServicesLink::DayNumberToDate(std::int32_t day) { return db_.DayNumberToDate(day); }

std::int32_t TCollectionServicesLink::WordDate(TDateTime date) { return db_.WordDate(date); }

std::int32_t TCollectionServicesLink::DayNumberOfDateTime(TDateTime date) { return db_.DayNumberOfDateTime(date); }

// An empty name tells the caller that no collection is open, so there is no settings file to read
// or write.
std::string TCollectionServicesLink::SettingsFileName() {
  return db_.IsOpen ? db_.CollectionFile("\\collection.ini") : std::string();
}

std::string TCollectionServicesLink::BasePath() { return db_.BasePath; }

// The access level is held for the whole program and not per collection object.
int TCollectionServicesLink::AccessLevel() { return CurrentAccessLevel(); }

// The leading :: in the call below is essential: without it the name would resolve to this method
// and recurse without end.
std::int32_t TCollectionServicesLink::PriorityPosition(std::int32_t element) {
  // The position index belongs to the program's collection object; another object scans its queue.
  if (IsTheCollection(db_)) return ::PriorityPosition(element);
  // IndexOf searches this object's own queue; without a queue the answer is 0.
  return db_.PriorityQueue ? db_.PriorityQueue->IndexOf(element) : 0;
}

// The qualified call runs the interface's own version; an unqualified one would dispatch back to
// this override.
std::string TCollectionServicesLink::TempFolder() {
  // Without its paths the object has no working folder of its own.
  return db_.BasePath.empty() ? ICollectionServices::TempFolder() : db_.TempFolder();
}

// ---- repetition history ----

std::int32_t TCollectionHistoryLink::PriorityPosition(TDatabase& db, std::int32_t element) {
  // The object to ask is the db argument, not a stored one, because the history can serve several
  // collection objects. Only the program's collection may use the global index; for another one
  // its positions would describe the wrong queue.
  if (IsTheCollection(db)) return ::PriorityPosition(element);
  return TStandInHistoryServices::PriorityPosition(db, element);
}

// Splits the same way as PriorityPosition, so that position and priority for one element come from
// the same source.
double TCollectionHistoryLink::GetPriority(TDatabase& db, std::int32_t element) {
  if (IsTheCollection(db)) return ::GetPriority(element);
  return TStandInHistoryServices::GetPriority(db, element);
}

// Needs no collection test, as the category depends on the percentage alone. The :: keeps the call
// from recursing into this method.
int TCollectionHistoryLink::PriorityCategory(double percent) { return ::PriorityCategory(percent); }

void TCollectionHistoryLink::RegisterTimelineActivity(TDateTime moment) { ::RegisterTimelineActivity(moment); }

void TCollectionRegistryLink::UpgradeElementInfoReferences() { db_.UpgradeElementInfoReferences(); }

// ---- the category and tasklist registries ----

std::int32_t TCollectionRecordRegistryLink::CurrentCategory() { return CollectionSettings.CurrentCategory; }

// The base class handles the position and record first, then the setting is updated. While this
// link is installed, TDatabase::RefreshCurrentCategory arrives here too, and GetCategoryName reads
// the setting when it is given member 0.
void TCollectionRecordRegistryLink::SetCurrentCategory(std::int32_t position, const TCategoryRecord& record) {
  TStandInRecordRegistryNeighbours::SetCurrentCategory(position, record);
  CollectionSettings.CurrentCategory = position;
}

std::int32_t TCollectionRecordRegistryLink::CurrentTasklist() { return CollectionSettings.CurrentTasklist; }

// Unlike SetCurrentCategory, this does not touch CollectionSettings itself; the whole change is
// left to TDatabase.
void TCollectionRecordRegistryLink::SetCurrentTasklist(std::int32_t tasklist) { db_.SetCurrentTasklist(tasklist, false); }

std::int32_t TCollectionRecordRegistryLink::CurrentTasklistCategory() { return db_.TasklistCategory; }

void TCollectionRecordRegistryLink::SetCurrentTasklistCategoryRecord(const TCategoryRecord& record) {
  // Allocated on first use and afterwards overwritten in place, so whoever already shares the
  // pointer sees the new values.
  if (!db_.TasklistCategoryRecord) db_.TasklistCategoryRecord = std::make_shared<TCategoryRecord>();
  *db_.TasklistCategoryRecord = record;
}

void TCollectionRecordRegistryLink::FreeTasklist() { db_.Tasklist.reset(); }

void TCollectionRecordRegistryLink::RemoveCategoryReferences(std::int32_t category) {
  db_.RemoveCategoryReferences(category);
}

void TCollectionRecordRegistryLink::RemoveTasklistReferences(std::int32_t tasklist) {
  db_.RemoveTasklistReferences(tasklist);
}

void TCollectionRecordRegistryLink::ImposeTemplate(std::int32_t templatePosition, bool impose) {
  db_.ImposeTemplate(templatePosition, impose);
}

// Zero stands for no element and is answered here, so TDatabase is not asked about a number
// outside its elements.
ElementType TCollectionRecordRegistryLink::GetElementType(std::int32_t element) {
  return element == 0 ? ElementType::Neutral : db_.GetElementType(element);
}

// Element 1 counts as the ancestor of everything, itself included, and is answered without a walk
// up the tree. The child is not checked in that case.
bool TCollectionRecordRegistryLink::IsDescendant(std::int32_t child, std::int32_t ancestor) {
  return ancestor == 1 || db_.IsDescendant(child, ancestor);
}

void TCollectionRecordRegistryLink::FillCategoryCombo() { CollectionNeighbours().FillCategoryCombo(); }

void TCollectionRecordRegistryLink::FillTasklistCombo() { CollectionNeighbours().FillTasklistCombo(); }

// ---- installing ----

void TCollectionLinks::Install() {
  // The setters receive addresses of this object's own members, so the object must stay in place
  // and alive until Uninstall has run.
  SetRegistryCollection(&registry);
  SetCollectionServices(&services);
  SetHistoryServices(&history);
  SetCollectionLink(&components);
  InstallCollectionRegistryLink(&db_);
  // A test's own stand-in stays in place.
  if (!RecordRegistryNeighboursInstalled()) SetRecordRegistryNeighbours(&records);
  // Set once everything is in place; Uninstall and the destructor do nothing without it.
  installed_ = true;
}

// The registries are freed before the links are removed, so anything they ask of the collection
// while going away is still answered. That requires db_ to outlive this object.
TCollectionLinks::~TCollectionLinks() {
  // After an explicit Uninstall the flag is down and this returns early, so the registries are not
  // freed here and remain the business of whoever called it.
  if (!installed_) return;
  FreeCollectionRegistries(db_);
  Uninstall();
}

void TCollectionLinks::Uninstall() {
  if (!installed_) return;
  // The address comparison withdraws a link only while it is still this object's own. If a second
  // TCollectionLinks has been installed since, its registry link stays in use.
  if (&RegistryCollection() == &registry) SetRegistryCollection(nullptr);
  if (&CollectionServices() == &services) SetCollectionServices(nullptr);
  if (&HistoryServices() == &history) SetHistoryServices(nullptr);
  if (&CollectionLink() == &components) SetCollectionLink(nullptr);
  InstallCollectionRegistryLink(nullptr);
  // Install may have left another object's neighbours in place; the comparison then fails and they
  // remain installed.
  if (&RecordRegistryNeighbours() == &records) SetRecordRegistryNeighbours(nullptr);
  // Lowering the flag makes a repeated call harmless and allows a later Install.
  installed_ = false;
}

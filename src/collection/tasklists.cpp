// Task lists and the tasks of elements: names, opening lists (the current one stays open), adding,
// deleting and moving tasks, creating a list and making one current, checking a list's record.
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// An element without a component block yet starts from an empty set, which its save creates.
bool LoadOrEmpty(TDatabase& db, TComponentData& data, std::int32_t n) {
  if (data.Load(n)) return true;
  TElementInfo r;
  db.ReadElementInfo(n, r);
  if (r.Status == ElementStatus::Deleted || r.ComponentPtr != -1) return false;
  data.Clear();
  return true;
}

}  // namespace

std::string NameForLostTasklist(TDatabase& db, TRegistry& lists, bool& kept) {
  kept = false;
  std::vector<std::string> unclaimed;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\tasks")), ec)) {
    const std::filesystem::path& p = e.path();
    if (LowerCaseAscii(p.extension().string()) != ".dat" || !e.is_regular_file(ec)) continue;
    const std::string stem = p.stem().string();
    std::int32_t other = 0;
    if (TasklistFileName(stem) == stem && !lists.FindMemberPosition(stem, other)) unclaimed.push_back(stem);
  }
  if (unclaimed.size() == 1) {
    kept = true;
    return unclaimed.front();
  }
  std::string name = "Tasks";
  lists.MakeNameUnique(name);
  return name;
}

namespace {

// A list whose name text lies beyond the end of the registry's texts: told once with the mending offered,
// which names it after its own files so that its tasks stay. True when it has a readable name now.
bool RestoreLostTasklistName(TDatabase& db, TRegistry& lists, std::int32_t t) {
  if (lists.DamagedTextTold()) return false;
  if (CurrentAccessLevel() != alFullAccess || db.RecordFilesReadOnly) {
    std::string unread;
    db.GetTasklistName(t, unread);  // the read tells it, with the repair
    return false;
  }
  // The lookups below meet the lost text too: this question is its one message.
  lists.NoteDamagedTextTold();
  bool kept = false;
  const std::string name = NameForLostTasklist(db, lists, kept);
  const std::string text = "The name of task list #" + std::to_string(t) +
                           " cannot be read: registry/tasklist.rtx ends before it\r\n\r\nRepair the task list? " +
                           (kept ? "It is named \"" + name + "\" after the files that hold its tasks, and keeps them"
                                 : "No files of its tasks were found: it is named \"" + name + "\"");
  if (AskYesNo(text) != mrYes) return false;
  lists.RenameMember(t, name, false);
  return !lists.IsMemberTextLost(t);
}

}  // namespace

namespace {

// True when record k of a task file is a task (a deleted one has neither element nor description).
bool IsLiveTask(const TTaskData& r) { return r.TaskElement > 0 || r.DescriptionMember != 0; }

// A rename cut short between writing the name and moving the files leaves list t without its files, which
// lie under a name no list claims. The file one of whose tasks is named by its element as that task of
// list t is the list's own: it comes back under the list's name. Only when the list's own file is missing.
void TakeBackTaskFiles(TDatabase& db, std::int32_t t, const std::string& base) {
  namespace fs = std::filesystem;
  if (t <= 0 || !db.TasklistRegistry || db.RecordFilesReadOnly || CurrentAccessLevel() != alFullAccess) return;
  std::error_code ec;
  if (fs::exists(base + ".dat", ec)) return;
  const auto namesThisList = [&](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, kTaskRecordSize> bytes{};
    for (std::int32_t k = 1; in.read(reinterpret_cast<char*>(bytes.data()), kTaskRecordSize); ++k) {
      const TTaskData r = DecodeTaskData(bytes);
      if (!IsLiveTask(r) || r.TaskElement < 1 || r.TaskElement > db.Header.Total || db.IsDeleted(r.TaskElement))
        continue;
      std::int32_t task = 0, list = 0;
      db.GetTaskData(r.TaskElement, task, list);
      if (list == t && task == k) return true;
    }
    return false;
  };
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(fs::path(base).parent_path(), ec)) {
    const fs::path& p = e.path();
    if (LowerCaseAscii(p.extension().string()) != ".dat" || !e.is_regular_file(ec)) continue;
    std::int32_t other = 0;
    if (db.TasklistRegistry->FindMemberPosition(p.stem().string(), other)) continue;
    if (namesThisList(p)) found.push_back((p.parent_path() / p.stem()).string());
  }
  if (found.size() != 1) return;
  // The queue first: a list whose ".dat" is in place has its ".ptr" too.
  if (fs::exists(found.front() + ".ptr", ec)) MoveFileOrCopy(found.front() + ".ptr", base + ".ptr");
  MoveFileOrCopy(found.front() + ".dat", base + ".dat");
}

}  // namespace

std::string TDatabase::TasklistBasePath(const std::string& name) const {
  return JoinPath(BasePath, "tasks/" + TasklistFileName(name));
}

void TDatabase::GetTasklistName(std::int32_t t, std::string& name) {
  name.clear();
  try {
    if (t == 0 || !TasklistRegistry) {
      name = CollectionName;
      return;
    }
    TasklistRegistry->GetMemberText(t, name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error checking tasklist name", &e);
  }
}

void TDatabase::CurrentTasklistName(std::string& name) { GetTasklistName(CollectionSettings.CurrentTasklist, name); }

std::shared_ptr<TTasklist> TDatabase::OpenTasklist(std::int32_t t) {
  try {
    if (Tasklist && t == CollectionSettings.CurrentTasklist) return Tasklist;
    std::string name;
    GetTasklistName(t, name);
    TakeBackTaskFiles(*this, t, TasklistBasePath(name));
    return std::make_shared<TTasklist>(*this, TasklistBasePath(name));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error opening a temporary tasklist", &e);
    return nullptr;
  }
}

void TDatabase::ReleaseTasklist(std::int32_t, std::shared_ptr<TTasklist>& tasklist) {
  try {
    tasklist.reset();  // the current list stays alive in Tasklist
  } catch (const std::exception& e) {
    ShowErrorWithException("Error freeing a temporary tasklist", &e);
  }
}

namespace {
// Opens list t for one operation and lets it go afterwards.
class TOpenTasklist {
public:
  TOpenTasklist(TDatabase& db, std::int32_t t) : db_(db), t_(t), list_(db.OpenTasklist(t)) {
    if (!list_) throw std::runtime_error("Tasklist not open");
  }
  ~TOpenTasklist() { db_.ReleaseTasklist(t_, list_); }
  TTasklist* operator->() { return list_.get(); }

private:
  TDatabase& db_;
  std::int32_t t_;
  std::shared_ptr<TTasklist> list_;
};

std::string TaskDetails(TDatabase& db, std::int32_t t, std::int32_t k) {
  std::string name;
  db.GetTasklistName(t, name);
  return "\r\nTasklist=" + name + "\r\nTask=#" + std::to_string(k);
}
}  // namespace

bool TDatabase::TaskExists(std::int32_t t, std::int32_t k) {
  try {
    TOpenTasklist list(*this, t);
    return list->HasDescription(k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error locating task" + TaskDetails(*this, t, k), &e);
    return false;
  }
}

bool TDatabase::EnsureTaskQueued(std::int32_t t, std::int32_t k) {
  try {
    TOpenTasklist list(*this, t);
    if (list->PriorityQueue().Contains(k)) return true;
    list->PriorityQueue().Add(k, false);
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error locating task" + TaskDetails(*this, t, k), &e);
    return false;
  }
}

std::int32_t TDatabase::GetTaskTextMember(std::int32_t t, std::int32_t k) {
  try {
    if (t == 0 || k == 0) return 0;
    TOpenTasklist list(*this, t);
    const std::int32_t member = list->GetDescriptionMember(k);
    if (member == 0 || !TextRegistry || TextRegistry->IsDeletedMember(member)) return 0;
    return member;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get task description\r\nTasklist=#" + std::to_string(t) + "\r\nTask=#" +
                               std::to_string(k),
                           &e);
    return 0;
  }
}

void TDatabase::GetTaskDescription(std::int32_t t, std::int32_t k, std::string& text) {
  text = "#Wrong description#";
  try {
    std::int32_t member = GetTaskTextMember(t, k);
    if (member != 0 && TextRegistry) TextRegistry->GetMemberText(member, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get task description", &e);
  }
}

std::int32_t TDatabaseCollectionLink::GetTaskTextMember(TDatabase& collection, std::int32_t tasklist,
                                                       std::int32_t task) {
  return collection.GetTaskTextMember(tasklist, task);
}

std::int32_t TDatabaseCollectionLink::AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t element,
                                             const std::string& description, double value, double time) {
  try {
    if (tasklist <= 0 || element <= 0) return 0;
    TOpenTasklist list(collection, tasklist);
    return list->AddTask(element, description, value, time);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new task to tasklist #" + std::to_string(tasklist), &e);
    return 0;
  }
}

bool TDatabaseCollectionLink::ReadTaskValues(TDatabase& collection, std::int32_t tasklist, std::int32_t task,
                                             double& value, double& time) {
  try {
    if (tasklist <= 0 || task <= 0) return false;
    TOpenTasklist list(collection, tasklist);
    std::uint8_t function = 0;
    double halfTime = 0, deadline = 0;
    return list->ReadTaskData(task, value, function, halfTime, deadline, time);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading task info" + TaskDetails(collection, tasklist, task), &e);
    return false;
  }
}

bool TDatabase::GetTaskInfo(std::int32_t t, std::int32_t k, TTaskData& record) {
  try {
    TOpenTasklist list(*this, t);
    return list->ReadTask(k, record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading task info" + TaskDetails(*this, t, k), &e);
    return false;
  }
}

void TDatabase::ReadCurrentTasklistRecord(TTasklistRecord& record) {
  std::int32_t t = CollectionSettings.CurrentTasklist;
  if (TasklistRegistry) GetTasklist(*TasklistRegistry, t, record);
}

void TDatabase::GetTaskData(std::int32_t n, std::int32_t& task, std::int32_t& tasklist) {
  task = tasklist = 0;
  try {
    TComponentData data(this);
    if (!data.Load(n)) return;
    task = data.Parameters.TaskEntry;
    tasklist = data.Parameters.TasklistMember;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting task data\r\n" + Caption(n), &e);
  }
}

void TDatabase::SetElementTask(std::int32_t n, std::int32_t task, std::int32_t tasklist) {
  try {
    TComponentData data(this);
    if (!LoadOrEmpty(*this, data, n)) return;
    if (ElementNeighbours().DisplayedElement() == n) OrganisingNeighbours().SetShownTask(task, tasklist);
    data.SetTask(task, tasklist, true);
    data.Save(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting task data\r\n" + Caption(n), &e);
  }
}

void TDatabase::ClearElementTask(std::int32_t n) {
  try {
    TComponentData data(this);
    if (!LoadOrEmpty(*this, data, n)) return;
    data.ElementNo = n;
    data.ClearTask(true);
    if (ElementNeighbours().DisplayedElement() == n) OrganisingNeighbours().SetShownTask(0, 0);
    data.Save(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting associated task\r\n" + Caption(n), &e);
  }
}

std::int32_t TDatabase::MakeElementTask(std::int32_t n, std::int32_t t) {
  if (RefusesChange("make a task")) return 0;
  try {
    TComponentData data(this);
    if (!LoadOrEmpty(*this, data, n)) return 0;
    data.ElementNo = n;
    const std::int32_t k = data.AddNewTask(t, true);
    if (k == 0) return 0;
    if (ElementNeighbours().DisplayedElement() == n) OrganisingNeighbours().SetShownTask(k, t);
    data.Save(n);
    // A refused save was told: the element does not name the task in its files.
    if (WritesStopped(*this)) return 0;
    return k;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting task data\r\n" + Caption(n), &e);
    return 0;
  }
}

std::int32_t TDatabase::AddTask(std::int32_t n, std::int32_t t) {
  try {
    std::string title;
    GetDisplayTitle(n, title);
    TOpenTasklist list(*this, t);
    return list->AddTask(n, title, 0.1, 0);
  } catch (const std::exception& e) {
    std::string name;
    GetTasklistName(t, name);
    ShowErrorWithException("Error adding task\r\nTasklist=" + name, &e);
    return 0;
  }
}

void TDatabase::DeleteTaskEntry(std::int32_t t, std::int32_t k) {
  try {
    TOpenTasklist list(*this, t);
    list->DeleteTask(k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting task" + TaskDetails(*this, t, k), &e);
  }
}

void TDatabase::DeleteTask(std::int32_t n, std::int32_t t, std::int32_t k) {
  try {
    ClearElementTask(n);
    DismissElement(n);
    ChangeElementType(n, ElementType::Topic, false, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting task\r\n" + Caption(n) + TaskDetails(*this, t, k), &e);
  }
}

void TDatabase::MoveToCategory(std::int32_t n, std::int32_t category, bool applyTemplate, std::int32_t templ) {
  try {
    if (!CategoryRegistry || category < 1) return;
    if (OrganisingNeighbours().MoveToCategory(n, category, applyTemplate, templ)) return;
    TCategoryRecord record;
    std::int32_t position = category;
    GetCategory(*CategoryRegistry, position, record);
    if (position < 1) return;
    StoreCategory(position, record);
    if (!MoveElement(n, record.Hook, 2)) return;
    if (applyTemplate) ApplyCategoryTemplate(n, templ, record);
    if (ElementNeighbours().DisplayedElement() == n) ElementNeighbours().ReloadElement();
    SetElementCategory(n, position);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot move element to category", &e);
  }
}

bool TDatabase::MoveTask(std::int32_t n, std::int32_t from, std::int32_t& k, std::int32_t to) {
  if (RefusesChange("move a task")) return false;
  const std::int32_t remembered = CollectionSettings.CurrentTasklist;
  // A refused write was told once: the steps after it would only echo it.
  const auto restore = [&] {
    if (CollectionSettings.CurrentTasklist == remembered) return;
    std::int32_t back = remembered;
    SetCurrentTasklist(back, false);
  };
  const auto stopped = [&] {
    if (!WritesStopped(*this)) return false;
    restore();
    return true;
  };
  try {
    std::int32_t list = from;
    SetCurrentTasklist(list, false);
    if (!Tasklist) throw std::runtime_error("Tasklist not open");
    TTaskData old;
    if (!Tasklist->ReadTask(k, old)) throw std::runtime_error("Task not found");
    std::string description;
    if (old.DescriptionMember != 0 && TextRegistry) {
      std::int32_t member = old.DescriptionMember;
      TextRegistry->GetMemberText(member, description);
    }
    list = to;
    SetCurrentTasklist(list, false);
    if (!Tasklist) throw std::runtime_error("Tasklist not open");
    // The task exists in the target before it leaves the source, so a failure never loses it.
    const std::int32_t added = Tasklist->AddTask(n, description, old.Value, old.Time);
    if (added == 0 && stopped()) return false;
    if (added == 0) throw std::runtime_error("Task not added");
    TTaskData fresh;
    Tasklist->ReadTask(added, fresh);
    old.TaskElement = n;
    old.DescriptionMember = fresh.DescriptionMember;
    if (!Tasklist->WriteTask(added, old) && stopped()) return false;
    // Through the current list's own object when the task stays in its list, so that its priority order
    // does not bring the old task back.
    DeleteTaskEntry(from, k);
    if (stopped()) return false;
    k = added;
    SetElementTask(n, k, to);
    if (stopped()) return false;
    TTasklistRecord record;
    ReadCurrentTasklistRecord(record);
    MoveToCategory(n, record.Category);
    ReadCurrentTasklistRecord(record);
    SetElementCategory(n, record.Category);
    if (stopped()) return false;
    restore();
    return true;
  } catch (const std::exception& e) {
    if (!WritesStopped(*this)) ShowErrorWithException("Error changing tasklist affiliation", &e);
    restore();
    return false;
  }
}

void TDatabase::CreateTasklist(const std::string& name) {
  try {
    if (!TasklistRegistry) throw std::runtime_error("No tasklist registry");
    TTasklistRecord record;
    SetDefaultTasklist(record);
    auto* registry = dynamic_cast<TTasklistRegistry*>(TasklistRegistry.get());
    if (!registry) throw std::runtime_error("No tasklist registry");
    std::int32_t t = registry->AddTasklist(record, name, false);
    if (t == 0) return;
    SetCurrentTasklist(t, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new tasklist: " + name, &e);
  }
}

void TDatabase::SetCurrentTasklist(std::int32_t& t, bool fillCombo) {
  try {
    Tasklist.reset();
    // The registry's first member, made while the registry is created: the opening makes it current.
    if (!TasklistRegistry) {
      if (t > 0) CollectionSettings.CurrentTasklist = t;
      return;
    }
    // A list the member file lost under a name index that still names it was told by the opening with
    // the repair offered: it is not replaced, renamed or given new files meanwhile; it stays closed.
    if (TasklistRegistry->IsNamedBeyondMembers(t)) {
      CollectionSettings.CurrentTasklist = t;
      if (fillCombo) RecordRegistryNeighbours().FillTasklistCombo();
      return;
    }
    if (t < 1 || t > TasklistRegistry->HighestPosition || TasklistRegistry->IsDeletedMember(t)) {
      const std::int32_t first = TasklistRegistry->GetSubsetPosition(1);
      if (first < 1 || TasklistRegistry->IsNamedBeyondMembers(first)) return;
      t = first;
      std::string name;
      GetTasklistName(t, name);
      ShowInformation("Current tasklist is marked as deleted\r\nChoosing new tasklist: \r\n\"" + name + "\"");
    }
    CollectionSettings.CurrentTasklist = t;
    // A name whose text lies beyond the end of the registry's texts is lost, not invalid: renaming it or
    // opening files under a made-up name would bury the list's own files before the repair can find
    // them. The read has told it once, with the repair; the list stays closed until then.
    if (TasklistRegistry->IsMemberTextLost(t) && !RestoreLostTasklistName(*this, *TasklistRegistry, t)) {
      if (fillCombo) RecordRegistryNeighbours().FillTasklistCombo();
      return;
    }
    std::string name;
    GetTasklistName(t, name);
    // The rename makes the list current again through the registry: that call must not rename once more
    // (a name that still cannot be read would recurse without end).
    static bool renaming = false;
    if (!renaming && !IsValidTasklistName(name) && CurrentAccessLevel() == alFullAccess) {
      renaming = true;
      struct TDone {
        ~TDone() { renaming = false; }
      } done;
      // Renamed only where the user may change the collection; otherwise the files use a plain form.
      std::string renamed = "Invalid Name";
      TasklistRegistry->MakeNameUnique(renamed);
      TasklistRegistry->RenameMember(t, renamed, false);
      // The message names the name the member holds now (the registry capitalises what it stores).
      const std::string old = name;
      GetTasklistName(t, name);
      if (name.empty()) name = renamed;
      ShowInformation("Tasklist registry renamed\r\nOld name: \"" + old + "\"\r\nNew name: \"" + name + "\"");
    }
    TTasklistRecord record;
    std::int32_t position = t;
    GetTasklist(*TasklistRegistry, position, record);
    VerifyTasklistRecord(t, record);
    TasklistCategory = record.Category;
    TasklistCategoryRecord = std::make_shared<TCategoryRecord>();
    if (CategoryRegistry && record.Category > 0) {
      std::int32_t c = record.Category;
      GetCategory(*CategoryRegistry, c, *TasklistCategoryRecord);
    }
    TakeBackTaskFiles(*this, t, TasklistBasePath(name));
    Tasklist = std::make_shared<TTasklist>(*this, TasklistBasePath(name));
    if (fillCombo) RecordRegistryNeighbours().FillTasklistCombo();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting current tasklist", &e);
  }
}

void TDatabase::VerifyTasklistRecord(std::int32_t t, TTasklistRecord& record) {
  bool changed = false;
  for (std::int32_t* member : {&record.Category, &record.Archive}) {
    if (*member == 0 || !CategoryRegistry) continue;
    // A number no category can have is not asked of the registry (its access error would name the
    // category registry for a task list's record).
    const bool none = *member < 0 || *member > CategoryRegistry->HighestPosition;
    if (none || CategoryRegistry->IsDeletedMember(*member)) {
      *member = 0;
      changed = true;
    }
  }
  // Categories the category registry does not hold were told by the opening with the repair offered: the
  // list goes on without them, and no record is written on the damaged files' word before the repair.
  if (!RepairInProgress && DamagedTextsTold("tasklist.dat")) return;
  if (changed && t != 0 && TasklistRegistry) WriteTasklistRecord(*TasklistRegistry, t, record);
}

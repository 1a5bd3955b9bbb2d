// Task lists and the tasks of elements, and the category routines that grow hooks, mend templates and
// forget deleted categories, on a real collection with its registries.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "collection/tasklist.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "organise_fixture.h"
#include "repair_test_host.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "platform/file_calls.h"
#include "support/write_trap.h"

class TasksCategoriesTest : public OrganiseTest {
protected:
  std::pair<std::int32_t, std::int32_t> TaskOf(std::int32_t n) {
    std::int32_t task = 0, list = 0;
    db.GetTaskData(n, task, list);
    return {task, list};
  }
  std::int32_t CategoryOf(std::int32_t n) {
    std::int32_t m = 0;
    db.GetElementCategory(n, m);
    return m;
  }
  std::int32_t AddList(const std::string& name, std::int32_t category) {
    TTasklistRecord record;
    SetDefaultTasklist(record);
    record.Category = category;
    return static_cast<TTasklistRegistry&>(*db.TasklistRegistry).AddTasklist(record, name, false);
  }
  std::int32_t AddCategory(const std::string& name, std::int32_t root) {
    TCategoryRecord record;
    SetDefaultCategory(record);
    record.Root = record.Hook = root;
    return static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(record, name, false);
  }
  TCategoryRecord Category(std::int32_t m) {
    TCategoryRecord record;
    GetCategory(*db.CategoryRegistry, m, record);
    return record;
  }
};

TEST_F(TasksCategoriesTest, ElementsBecomeTasksAndStopBeingTasks) {
  std::string name;
  db.GetTasklistName(0, name);
  EXPECT_EQ(name, db.CollectionName);
  // The current list is open on its files from the opening.
  ASSERT_TRUE(db.Tasklist);
  const std::int32_t current = CollectionSettings.CurrentTasklist;
  EXPECT_TRUE(std::filesystem::exists(db.Tasklist->BasePath() + ".dat"));

  const std::int32_t a = Add(1, ElementType::Task), b = Add(1, ElementType::Task);
  db.SetElementTitle(a, "Write the report");
  const std::int32_t k = db.MakeElementTask(a, current);
  ASSERT_GT(k, 0) << ::testing::PrintToString(sink.Texts()) << current;
  EXPECT_EQ(TaskOf(a), std::make_pair(k, current));
  EXPECT_TRUE(db.TaskExists(current, k));
  std::string description;
  db.GetTaskDescription(current, k, description);
  EXPECT_EQ(description, "Write the report");

  // A task missing from the priority order is queued once.
  db.Tasklist->PriorityQueue().Remove(k);
  EXPECT_FALSE(db.EnsureTaskQueued(current, k));
  EXPECT_TRUE(db.EnsureTaskQueued(current, k));

  // Deleted: the record stays (zeroed), the element is a dismissed topic without a task, and the next
  // task takes the next number.
  db.DeleteTask(a, current, k);
  EXPECT_EQ(TaskOf(a), std::make_pair(0, 0));
  EXPECT_EQ(db.GetElementType(a), ElementType::Topic);
  EXPECT_TRUE(db.IsDismissed(a));
  EXPECT_FALSE(db.TaskExists(current, k));
  EXPECT_EQ(db.MakeElementTask(b, current), k + 1);
  EXPECT_TRUE(db.TaskExists(current, k + 1));

  // Stopping being a task takes the entry off the list too.
  db.ClearElementTask(b);
  EXPECT_EQ(TaskOf(b), std::make_pair(0, 0));
  EXPECT_FALSE(db.TaskExists(current, k + 1));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TasksCategoriesTest, MovingATaskKeepsItsDataAndPutsTheElementInTheListsCategory) {
  const std::int32_t folder = Add(1, ElementType::Topic);
  const std::int32_t category = AddCategory("Work", folder);
  ASSERT_GT(category, 0);
  const std::int32_t from = CollectionSettings.CurrentTasklist;
  const std::int32_t to = AddList("Work tasks", category);
  ASSERT_GT(to, 0);
  std::int32_t current = from;
  db.SetCurrentTasklist(current, false);

  const std::int32_t n = Add(1, ElementType::Task);
  std::int32_t k = db.MakeElementTask(n, from);
  db.MakeElementTask(Add(1, ElementType::Task), to);  // the target already holds task 1
  TTaskData record;
  ASSERT_TRUE(db.GetTaskInfo(from, k, record));
  record.Value = 42;
  record.Deadline = 45000;
  record.DeadlineFunction = 1;  // a deadline needs a function that keeps it on reading
  db.Tasklist->WriteTask(k, record);

  const std::int32_t old = k;
  ASSERT_TRUE(db.MoveTask(n, from, k, to));
  EXPECT_EQ(k, 2);
  EXPECT_EQ(CollectionSettings.CurrentTasklist, from);  // the remembered list is current again
  TTaskData moved;
  ASSERT_TRUE(db.GetTaskInfo(to, k, moved));
  EXPECT_EQ(moved.Value, 42);
  EXPECT_EQ(moved.Deadline, 45000);
  EXPECT_EQ(moved.TaskElement, n);
  EXPECT_FALSE(db.TaskExists(from, old));
  EXPECT_EQ(TaskOf(n), std::make_pair(k, to));
  EXPECT_EQ(db.Parent(n), Category(category).Hook);
  EXPECT_EQ(CategoryOf(n), category);
  ExpectTreeConsistent();
}

// Moved within its own list, a task is taken out and added anew: a new number, its record kept, the old
// number gone from the list and its order, and the element in the list's category.
TEST_F(TasksCategoriesTest, MovingATaskWithinItsListGivesItANewNumber) {
  const std::int32_t folder = Add(1, ElementType::Topic);
  const std::int32_t category = AddCategory("Home", folder);
  ASSERT_GT(category, 0);
  const std::int32_t list = AddList("Home tasks", category);
  ASSERT_GT(list, 0);
  std::int32_t current = list;
  db.SetCurrentTasklist(current, false);
  const std::int32_t n = Add(1, ElementType::Task);
  std::int32_t k = db.MakeElementTask(n, list);
  ASSERT_GT(k, 0) << ::testing::PrintToString(sink.Texts());
  TTaskData record;
  ASSERT_TRUE(db.GetTaskInfo(list, k, record));
  record.Value = 7;
  db.Tasklist->WriteTask(k, record);
  ASSERT_NE(db.Parent(n), folder);

  const std::int32_t old = k;
  ASSERT_TRUE(db.MoveTask(n, list, k, list)) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(k, old);
  EXPECT_EQ(CollectionSettings.CurrentTasklist, list);
  TTaskData moved;
  ASSERT_TRUE(db.GetTaskInfo(list, k, moved));
  EXPECT_EQ(moved.Value, 7);
  EXPECT_EQ(moved.TaskElement, n);
  EXPECT_TRUE(db.TaskExists(list, k));
  EXPECT_FALSE(db.TaskExists(list, old));
  EXPECT_FALSE(db.Tasklist->PriorityQueue().Contains(old));
  EXPECT_TRUE(db.Tasklist->PriorityQueue().Contains(k));
  EXPECT_EQ(TaskOf(n), std::make_pair(k, list));
  EXPECT_EQ(db.Parent(n), Category(category).Hook);
  EXPECT_EQ(CategoryOf(n), category);
  // The list as its files hold it: the old number stays out of the order.
  TTasklist reopened(db, db.Tasklist->BasePath());
  EXPECT_FALSE(reopened.PriorityQueue().Contains(old));
  EXPECT_TRUE(reopened.PriorityQueue().Contains(k));
  ExpectTreeConsistent();
}

// A name holding ".." but no separator is a file name in "tasks" and stays; names that are only dots or
// hold a separator are renamed, and no name leads the files out of "tasks".
TEST_F(TasksCategoriesTest, ATasklistNameIsRenamedOnlyWhenItIsNoFileName) {
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  const std::filesystem::path tasks = std::filesystem::path(db.BasePath) / "tasks";
  const struct {
    const char* name;
    bool kept;
  } cases[] = {{"Notes..old", true}, {"..", false}, {"a/../../b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t list = AddList(c.name, 0);
    ASSERT_GT(list, 0);
    sink.Clear();
    std::int32_t t = list;
    db.SetCurrentTasklist(t, false);
    std::string name;
    db.GetTasklistName(list, name);
    ASSERT_NE(db.Tasklist, nullptr);
    EXPECT_EQ(std::filesystem::path(db.Tasklist->BasePath()).parent_path(), tasks);
    if (c.kept) {
      EXPECT_EQ(name, c.name);
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
      EXPECT_TRUE(std::filesystem::exists(tasks / (std::string(c.name) + ".dat")));
    } else {
      EXPECT_EQ(name.rfind("Invalid", 0), 0u) << name;
      // The message names the name the member was given.
      EXPECT_EQ(sink.Last(), "Tasklist registry renamed\r\nOld name: \"" + std::string(c.name) +
                                 "\"\r\nNew name: \"" + name + "\"");
    }
  }
  std::int32_t t = first;
  db.SetCurrentTasklist(t, false);
}

TEST_F(TasksCategoriesTest, ADeletedOrBadlyNamedCurrentListIsReplacedAndReported) {
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  const std::int32_t second = AddList("Second", 0);
  std::int32_t t = first;
  db.SetCurrentTasklist(t, false);
  db.TasklistRegistry->DeleteMember(second, false);
  ASSERT_TRUE(db.TasklistRegistry->IsDeletedMember(second));
  sink.Clear();
  t = second;
  db.SetCurrentTasklist(t, false);
  EXPECT_EQ(t, db.TasklistRegistry->GetSubsetPosition(1));
  EXPECT_NE(t, second);
  EXPECT_EQ(sink.Last().rfind("Current tasklist is marked as deleted\r\nChoosing new tasklist: \r\n\"", 0), 0u);

  // A name that cannot be a file name: renamed at full access, and the files stay inside "tasks".
  const std::int32_t bad = AddList("a/../../b", 0);
  ASSERT_GT(bad, 0);
  t = bad;
  db.SetCurrentTasklist(t, false);
  std::string name;
  db.GetTasklistName(bad, name);
  EXPECT_EQ(name.rfind("Invalid", 0), 0u) << name;
  EXPECT_EQ(std::filesystem::path(db.Tasklist->BasePath()).parent_path(), std::filesystem::path(db.BasePath) / "tasks");
  // Below full access the member keeps its name; only the files use a plain form.
  const std::int32_t other = AddList("c:d", 0);
  SetAccessLevel(alLearnOnly);
  t = other;
  db.SetCurrentTasklist(t, false);
  SetAccessLevel(alFullAccess);
  db.GetTasklistName(other, name);
  EXPECT_EQ(name, "c:d");
  EXPECT_EQ(std::filesystem::path(db.Tasklist->BasePath()).parent_path(), std::filesystem::path(db.BasePath) / "tasks");
  t = first;
  db.SetCurrentTasklist(t, false);
}

TEST_F(TasksCategoriesTest, ACurrentListWhoseNameCannotBeReadIsToldOnceAndKeptAsItIs) {
  // A text length beyond the file: the name cannot be read. It is lost, not invalid: renaming it once
  // recursed without end (a full disk) or blanked the old text over the length the record claimed,
  // writing gigabytes, and files under a made-up name hid the list's own. Nothing is renamed or opened.
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  const std::string texts = db.BasePath + "/registry/tasklist.rtx";
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "room to write");
    const std::int32_t list = AddList(fullDisk ? "Unreadable two" : "Unreadable one", 0);
    TRegistry& registry = *db.TasklistRegistry;
    bool opened = false;
    registry.OpenFiles(opened);
    TRegistryMember m;
    registry.ReadMember(list, m);
    m.TextLength = 0x7FFFFFF0;
    registry.WriteMember(list, m);
    registry.CloseFiles(opened);
    sink.Clear();
    sink.Answer(mrNo);  // the mending offered is declined
    // No file may grow: what the rename writes at the end of the texts fails as on a full disk.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (fullDisk) {
      rlimit limited = saved;
      limited.rlim_cur = std::filesystem::file_size(texts);
      ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    std::int32_t t = list;
    db.SetCurrentTasklist(t, false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(t, list);
    EXPECT_EQ(db.Tasklist, nullptr);
    // Told once per opening by the read; no rename.
    EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("renamed"), std::string::npos) << text;
    EXPECT_LT(std::filesystem::file_size(texts), 4096u);
    registry.OpenFiles(opened);
    TRegistryMember after;
    registry.ReadMember(list, after);
    registry.CloseFiles(opened);
    EXPECT_EQ(after, m);
  }
  std::int32_t t = first;
  db.SetCurrentTasklist(t, false);
}

TEST_F(TasksCategoriesTest, AMissingTemplateReusesThePredefinedOneOfItsKind) {
  TRegistry& templates = *db.TemplateRegistry;
  const std::int32_t before = templates.HighestPosition;
  TCategoryRecord record = Category(CollectionSettings.CurrentCategory);
  const std::int32_t item = record.ItemTemplate;
  ASSERT_GT(item, 0);
  record.ItemTemplate = before + 5;  // beyond the registry
  std::string message;
  EXPECT_TRUE(db.ReplaceMissingTemplate(record.ItemTemplate, 13, message, "item"));
  EXPECT_EQ(record.ItemTemplate, item);
  EXPECT_EQ(templates.HighestPosition, before);
  EXPECT_NE(message.find("Missing item template replaced with"), std::string::npos);
}

TEST_F(TasksCategoriesTest, HooksGrowBesideAFullHookAndAtAFullRoot) {
  ChildrenPerBranchLimit = 3;
  const std::int32_t root = Add(1, ElementType::Topic);
  const std::int32_t category = AddCategory("Notes", root);
  const std::int32_t hook = Add(root, ElementType::Topic);
  for (int i = 0; i < 3; ++i) Add(hook);
  TCategoryRecord record = Category(category);
  record.Hook = hook;
  // The hook is full, its parent (the root) has room: a folder beside the hook becomes the hook.
  db.StoreCategory(category, record);
  EXPECT_EQ(db.Parent(record.Hook), root);
  EXPECT_NE(record.Hook, hook);
  EXPECT_EQ(Category(category).Hook, record.Hook);
  Add(root);  // the root now holds 3 children
  for (int i = 0; i < 3; ++i) Add(record.Hook);

  // Every level full: the root's first three children move into one folder and a fresh chain as deep as
  // the old hook starts under the root.
  const std::vector<std::int32_t> firstThree = Children(root);
  db.StoreCategory(category, record);
  const std::vector<std::int32_t> now = Children(root);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(Children(now[0]), firstThree);
  EXPECT_EQ(db.Parent(record.Hook), now[1]);
  EXPECT_TRUE(db.IsDismissed(now[0]));
  // Each new folder is titled with the outline number of the place it ends up in.
  const auto title = [this](std::int32_t n) {
    std::string t;
    db.GetDisplayTitle(n, t);
    return t;
  };
  EXPECT_EQ(title(now[0]), "[1] Notes");
  EXPECT_EQ(title(now[1]), "[2] Notes");
  EXPECT_EQ(title(record.Hook), "[2.1] Notes");
  ExpectTreeConsistent();
  ChildrenPerBranchLimit = 100;
}

TEST_F(TasksCategoriesTest, DeletedCategoriesLeaveEveryElementAndTemplatesFollowTheMode) {
  const std::int32_t root = Add(1, ElementType::Topic);
  const std::int32_t category = AddCategory("Old", root);
  std::vector<std::int32_t> members;
  for (int i = 0; i < 4; ++i) {
    members.push_back(Add(root));
    db.SetElementCategory(members.back(), category);
  }
  db.WriteStatus(members[1], ElementStatus::Deleted);  // skipped
  db.RemoveCategoryReferences(category);
  for (std::int32_t e : {members[0], members[2], members[3]}) EXPECT_EQ(CategoryOf(e), 0) << e;

  TCategoryRecord record = Category(category);
  const std::int32_t item = Add(root, ElementType::Item);
  record.AutoMerge = 0;
  db.SetElementTemplate(item, 0);
  db.ApplyCategoryTemplate(item, 0, record);  // mode 0, none given: nothing
  EXPECT_EQ(db.GetElementTemplate(item), 0);
  record.AutoMerge = 1;
  sink.Answer(mrNo);
  db.ApplyCategoryTemplate(item, record.ItemTemplate, record);  // its own template: asked first
  EXPECT_EQ(sink.Last().rfind("Apply category template?\r\nTemplate=", 0), 0u);
  EXPECT_EQ(db.GetElementTemplate(item), 0);
  sink.Answer(mrYes);
  db.ApplyCategoryTemplate(item, record.ItemTemplate, record);
  EXPECT_EQ(db.GetElementTemplate(item), record.ItemTemplate);
}

TEST(TaskRecordTest, FiftySevenBytesInTheFileOrder) {
  TTaskData r;
  r.TaskElement = 0x01020304;
  r.DescriptionMember = 7;
  r.DateAdded = 45000.5;
  r.Reserved = {1, 2, 3, 4, 5, 6, 7, 8};
  r.Value = 2.5;
  r.Time = 0.25;
  r.Deadline = 45100;
  r.DeadlineFunction = 4;
  r.HalfTime = 45200;
  std::array<std::uint8_t, kTaskRecordSize> bytes{};
  EncodeTaskData(r, bytes);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[4], 7);
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(bytes[48], 4);
  EXPECT_EQ(DecodeTaskData(bytes), r);
}

TEST_F(TasksCategoriesTest, OlderCategoryNodesAndTitleRegistriesAreTakenOver) {
  const std::int32_t branch = Add(1, ElementType::Topic);
  const std::int32_t inside = Add(branch);
  // One appnodes record: the name as a short string, 81 the third field, 85 the node, 89 the hook.
  std::vector<std::uint8_t> record(93, 0);
  const std::string name = "Biology";
  record[0] = std::uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  auto put = [&](std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) record[at + std::size_t(i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
  };
  put(81, 0);
  put(85, branch);
  put(89, inside);
  const std::string appnodes = db.BasePath + "/info/appnodes.dat";
  WriteBytes(appnodes, record);
  db.UpgradeAppnodes();
  std::int32_t m = 0;
  ASSERT_TRUE(db.CategoryRegistry->FindMemberPosition("Biology", m));
  EXPECT_EQ(Category(m).Root, branch);
  EXPECT_EQ(Category(m).Hook, inside);
  EXPECT_GE(db.CategoryRegistry->GetUserCount(m), 1);
  EXPECT_FALSE(std::filesystem::exists(appnodes));

  // A title kept in the old title registry becomes a text member.
  std::int32_t old = 0;
  {
    TTextRegistry titles(rkText, nullptr, "title");
    old = titles.AddText("Cell biology");
  }
  TElementInfo r;
  db.ReadElementInfo(inside, r);
  r.TitlePtr = old;
  db.WriteElementInfo(inside, r);
  db.TransferTitleRegistry();
  std::string title;
  db.GetTitle(inside, false, title);
  EXPECT_EQ(title, "Cell biology");
  for (const auto& e : std::filesystem::directory_iterator(db.BasePath + "/registry"))
    EXPECT_NE(e.path().stem().string(), "title") << e.path();
}

TEST_F(TasksCategoriesTest, ANewElementTakesTheCategoryItIsGivenOrItsTargets) {
  const std::int32_t root = Add(1, ElementType::Topic);
  const std::int32_t branch = AddCategory("Branch", root), other = AddCategory("Other", root);
  db.SetElementCategory(root, branch);
  ASSERT_EQ(CategoryOf(root), branch) << "an element without components yet takes a category too";
  struct TCase {
    const char* name;
    std::int32_t given, target;
    int mode;
    std::int32_t expected;
  };
  for (const TCase& c : {TCase{"the target's, as its last child", -1, root, 2, branch},
                         TCase{"the target's, before it", -1, root, 1, branch},
                         TCase{"the one given", other, root, 2, other},
                         TCase{"none given", 0, root, 2, 0},
                         TCase{"the target has none", -1, 1, 2, 0}}) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = db.AddElement(c.given, c.target, ElementType::Item, c.mode);
    ASSERT_GT(n, 0);
    EXPECT_EQ(CategoryOf(n), c.expected);
  }
}

namespace {
// The task lists' files: the "tasks" folder and the tasklist registry (other registries' empty files come
// and go with every opening).
bool IsTasklistFile(const std::filesystem::path& p) {
  return p.parent_path().filename() == "tasks" || p.stem() == "tasklist";
}
std::map<std::string, std::uintmax_t> TasksFolderFiles(const std::string& base) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(base))
    if (e.is_regular_file() && IsTasklistFile(e.path())) files[e.path().string()] = e.file_size();
  return files;
}
std::map<std::string, std::filesystem::file_time_type> TasklistFileTimes(const std::string& base) {
  std::map<std::string, std::filesystem::file_time_type> times;
  for (const auto& e : std::filesystem::recursive_directory_iterator(base))
    if (e.is_regular_file() && IsTasklistFile(e.path())) times[e.path().string()] = e.last_write_time();
  return times;
}
template <typename V>
std::string ChangedFiles(const std::map<std::string, V>& before, const std::map<std::string, V>& after) {
  std::string changed;
  for (const auto& [file, v] : after)
    if (!before.count(file) || before.at(file) != v) changed += " " + file;
  for (const auto& [file, v] : before)
    if (!after.count(file)) changed += " gone:" + file;
  return changed;
}
// The task-list registry's texts in the collection at base ("" when there is none).
std::string TasklistTextsFile(const std::string& base) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(base))
    if (LowerCaseAscii(e.path().filename().string()) == "tasklist.rtx") return e.path().string();
  return {};
}

}  // namespace

// A list name whose text lies beyond the end of the registry's texts (the file emptied or cut) cannot be
// read: it is not renamed, and the opening writes no file under a made-up name, told once.
TEST_F(TasksCategoriesTest, AnUnreadableListNameIsNeitherRenamedNorGivenFiles) {
  const std::int32_t a = Add(1, ElementType::Task);
  db.SetElementTitle(a, "Kept task");
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  ASSERT_GT(db.MakeElementTask(a, list), 0) << ::testing::PrintToString(sink.Texts());
  const std::string base = db.BasePath;
  std::string path = dir.File("Org");
  for (const std::uintmax_t keep : {std::uintmax_t(0), std::uintmax_t(3)}) {
    SCOPED_TRACE(keep);
    db.CloseCollection();
    const std::string rtx = TasklistTextsFile(base);
    ASSERT_FALSE(rtx.empty());
    std::string whole;
    {
      std::ifstream in(rtx, std::ios::binary);
      whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::resize_file(rtx, keep);
    const auto sizes = TasksFolderFiles(base);
    const auto times = TasklistFileTimes(base);
    sink.Clear();
    for (int i = 0; i < 4; ++i) sink.Answer(mrNo);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Last().find("Repair"), std::string::npos) << sink.Last();
    EXPECT_EQ(db.Tasklist, nullptr);
    EXPECT_EQ(ChangedFiles(sizes, TasksFolderFiles(base)), "");
    EXPECT_EQ(ChangedFiles(times, TasklistFileTimes(base)), "");
    // The texts come back (as a repair from a copy would): the list and its task are there as before.
    db.CloseCollection();
    {
      std::ofstream out(rtx, std::ios::binary | std::ios::trunc);
      out << whole;
    }
    sink.Clear();
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    std::string name;
    db.GetTasklistName(list, name);
    EXPECT_EQ(name, "Tasks");
    EXPECT_EQ(TaskOf(a).second, list);
    EXPECT_TRUE(db.TaskExists(list, TaskOf(a).first));
  }
}

// The opening offers to mend a list name that cannot be read: on Yes the list is named after the files
// that hold its tasks, its tasks shown again, and the next opening says nothing.
TEST_F(TasksCategoriesTest, AnUnreadableListNameIsMendedAtTheOpeningKeepingItsTasks) {
  const std::int32_t a = Add(1, ElementType::Task);
  db.SetElementTitle(a, "Kept task");
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  ASSERT_GT(db.MakeElementTask(a, list), 0) << ::testing::PrintToString(sink.Texts());
  const std::string base = db.BasePath;
  const std::string path = dir.File("Org");
  for (const std::uintmax_t keep : {std::uintmax_t(0), std::uintmax_t(3)}) {
    SCOPED_TRACE(keep);
    db.CloseCollection();
    const std::string rtx = TasklistTextsFile(base);
    ASSERT_FALSE(rtx.empty());
    std::filesystem::resize_file(rtx, keep);
    sink.Clear();
    sink.Answer(mrYes);
    std::string opened = path;
    db.OpenCollection(opened, false);
    ASSERT_TRUE(db.IsOpen);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Last().find("Repair"), std::string::npos) << sink.Last();
    std::string name;
    db.GetTasklistName(list, name);
    EXPECT_EQ(name, "Tasks");
    ASSERT_NE(db.Tasklist, nullptr);
    EXPECT_EQ(CollectionSettings.CurrentTasklist, list);
    EXPECT_EQ(TaskOf(a).second, list);
    EXPECT_TRUE(db.TaskExists(list, TaskOf(a).first));
    db.CloseCollection();
    sink.Clear();
    opened = path;
    db.OpenCollection(opened, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    ASSERT_NE(db.Tasklist, nullptr);
    EXPECT_TRUE(db.TaskExists(list, TaskOf(a).first));
  }
}

// Declined at the opening, the full repair keeps a list whose name text was lost and its tasks, with or
// without its rebuild of the registries; every question after it is declined, so that it is the repair
// that mends it, the same way as the opening.
TEST_F(TasksCategoriesTest, AnUnreadableListNameIsMendedByTheFullRepairKeepingItsTasks) {
  const std::int32_t a = Add(1, ElementType::Task);
  db.SetElementTitle(a, "Kept task");
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  ASSERT_GT(db.MakeElementTask(a, list), 0) << ::testing::PrintToString(sink.Texts());
  const std::int32_t task = TaskOf(a).first;
  const std::string base = db.BasePath;
  const std::string path = dir.File("Org");
  const TRepairOptions kept = RepairOptions;
  for (const bool registries : {false, true}) {
    // Cut past the name's start first: a rebuild may leave the name within the first bytes.
    for (const std::uintmax_t keep : {std::uintmax_t(3), std::uintmax_t(0)}) {
      SCOPED_TRACE(std::string(registries ? "registries rebuilt, " : "basic, ") + std::to_string(keep));
      db.CloseCollection();
      // The copies an earlier repair set aside hold a tasklist.rtx of their own.
      std::filesystem::remove_all(base + "/recover");
      const std::string rtx = TasklistTextsFile(base);
      ASSERT_FALSE(rtx.empty());
      std::filesystem::resize_file(rtx, keep);
      sink.Clear();
      sink.answers.clear();
      for (int i = 0; i < 20; ++i) sink.Answer(mrNo);
      std::string opened = path;
      db.OpenCollection(opened, false);
      ASSERT_TRUE(db.IsOpen);
      ASSERT_EQ(db.Tasklist, nullptr) << ::testing::PrintToString(sink.Texts());
      PresetRepairOptions(0);
      RepairOptions.Registries = RepairOptions.Tasklists = registries;
      TRepairTestHost host(db);
      RepairCollection(host);
      RepairOptions = kept;
      ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
      std::string name;
      db.GetTasklistName(list, name);
      EXPECT_EQ(name, "Tasks");
      ASSERT_NE(db.Tasklist, nullptr) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(CollectionSettings.CurrentTasklist, list);
      EXPECT_EQ(TaskOf(a), std::make_pair(task, list));
      EXPECT_TRUE(db.TaskExists(list, task));
    }
  }
}

// A name that could never be a file name (too long, control characters, bytes read back three times as
// long) is refused when a list is made, with one message; stored already, it maps to a bounded file name
// of its own and opens without a word, keeping its tasks.
TEST_F(TasksCategoriesTest, ListNamesThatCannotBeFileNamesAreRefusedOrMapped) {
  const struct {
    const char* label;
    std::string name;
  } cases[] = {{"long", std::string(300, 'x')},
               {"very long", std::string(5000, 'y')},
               {"bad UTF-8", std::string(200, '\xff')},
               {"control characters", "a\nb\x01" "c"}};
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::int32_t before = db.TasklistRegistry->HighestPosition;
    sink.Clear();
    db.CreateTasklist(c.name);
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.TasklistRegistry->HighestPosition, before);
    EXPECT_EQ(CollectionSettings.CurrentTasklist, first);
    // Renaming to it is refused the same way.
    sink.Clear();
    EXPECT_EQ(db.TasklistRegistry->RenameMember(first, c.name, false), 0);
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    std::string name;
    db.GetTasklistName(first, name);
    EXPECT_EQ(name, "Tasks");
  }
  // Stored by an older program: each list gets files of its own inside "tasks", and keeps its task.
  std::vector<std::pair<std::int32_t, std::int32_t>> tasks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Stored around the check, as an older program did.
    const std::int32_t list = db.TasklistRegistry->AddText(c.name);
    ASSERT_GT(list, 0);
    std::int32_t t = list;
    sink.Clear();
    db.SetCurrentTasklist(t, false);
    ASSERT_NE(db.Tasklist, nullptr);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    const std::filesystem::path file(db.Tasklist->BasePath() + ".dat");
    EXPECT_EQ(file.parent_path(), std::filesystem::path(db.BasePath) / "tasks");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_LE(file.filename().string().size(), 255u);
    const std::int32_t e = Add(1, ElementType::Task);
    const std::int32_t k = db.MakeElementTask(e, list);
    ASSERT_GT(k, 0) << ::testing::PrintToString(sink.Texts());
    tasks.emplace_back(e, list);
  }
  std::string path = dir.File("Org");
  for (const auto& [e, list] : tasks) {
    // The opening makes the list current again, silently and without writing in "tasks".
    std::int32_t l = list;
    db.SetCurrentTasklist(l, false);
    db.CloseCollection();
    const auto times = TasklistFileTimes(db.BasePath + "/tasks");
    sink.Clear();
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(CollectionSettings.CurrentTasklist, list);
    EXPECT_NE(db.Tasklist, nullptr);
    EXPECT_EQ(ChangedFiles(times, TasklistFileTimes(db.BasePath + "/tasks")), "");
    EXPECT_EQ(TaskOf(e).second, list);
    EXPECT_TRUE(db.TaskExists(list, TaskOf(e).first));
  }
  std::int32_t t = first;
  db.SetCurrentTasklist(t, false);
}

// Task edits killed before each of their writes: after the opening and one repair every list and every
// element agree (each task is named back by its element, each element's task is live), a rename keeps
// the list's tasks, and a second repair finds nothing.
TEST_F(TasksCategoriesTest, TaskEditsKilledAtEveryWriteLeaveListsAndElementsAgreeing) {
  const std::int32_t l1 = CollectionSettings.CurrentTasklist;
  TTasklistRecord defaults;
  SetDefaultTasklist(defaults);
  const std::int32_t l2 = AddList("Second list", defaults.Category);
  ASSERT_GT(l2, 0);
  std::vector<std::int32_t> el;
  for (int i = 0; i < 4; ++i) {
    el.push_back(Add(1, ElementType::Task));
    ASSERT_GT(db.MakeElementTask(el.back(), i < 3 ? l1 : l2), 0);
  }
  const std::int32_t spare = Add(1, ElementType::Task);
  std::int32_t current = l1;
  db.SetCurrentTasklist(current, false);
  const std::string kno = db.KnoFileName(), base = db.BasePath, kept = dir.File("kept");
  db.CloseCollection();
  std::filesystem::create_directories(kept);
  std::filesystem::copy(kno, kept + "/x.Kno");
  std::filesystem::copy(base, kept + "/x", std::filesystem::copy_options::recursive);
  const auto restore = [&] {
    std::filesystem::remove_all(base);
    std::filesystem::copy_file(kept + "/x.Kno", kno, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(kept + "/x", base, std::filesystem::copy_options::recursive);
  };
  const auto reopen = [&] {
    std::string p = kno;
    db.OpenCollection(p, false);
    return db.IsOpen;
  };
  // Writes the run made (killAt 0), or -1 when it was killed.
  const auto runKilledAt = [&](long killAt, const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::string p = kno;
      db.OpenCollection(p, false);
      if (!db.IsOpen) ::_exit(255);
      WriteTrap().Arm(killAt, 0, base);
      work();
      const long count = WriteTrap().count;
      WriteTrap().Disarm();
      db.CloseCollection();
      ::_exit(count > 250 ? 250 : int(count));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -1L : long(WEXITSTATUS(status));
  };
  const auto repairReport = [&] {
    const std::string report = JoinPath(db.BasePath, "\\reports\\Recover.txt");
    std::filesystem::remove(report);
    const TRepairOptions before = RepairOptions;
    RepairOptions.Registries = true;
    TRepairTestHost host(db, kno);
    RepairCollection(host);
    RepairOptions = before;
    std::ifstream in(report, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Where the lists and the elements disagree, or a list lost a task no edit touched.
  const auto disagreement = [&] {
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> held;
    for (const std::int32_t t : {l1, l2}) {
      std::int32_t c = t;
      db.SetCurrentTasklist(c, false);
      if (!db.Tasklist) return std::string("list not open");
      for (std::int32_t k = 1; k <= db.Tasklist->TaskCount(); ++k)
        if (db.Tasklist->TaskExists(k)) held[db.Tasklist->GetTaskElement(k)].push_back({t, k});
    }
    std::string why;
    std::vector<std::int32_t> all = el;
    all.push_back(spare);
    for (const std::int32_t n : all) {
      const auto [k, t] = TaskOf(n);
      const auto& h = held[n];
      if (k != 0 ? h.size() != 1 || h[0] != std::make_pair(t, k) : !h.empty())
        why += " element " + std::to_string(n) + " names " + std::to_string(t) + "/" + std::to_string(k) +
               ", held " + std::to_string(h.size()) + ";";
    }
    if (held[el[3]].empty() || held[el[2]].empty() || held[el[0]].empty()) why += " a task lost;";
    return why;
  };
  const auto taskOf = [&](std::int32_t n) { return TaskOf(n); };
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"add", [&] { db.MakeElementTask(spare, l1); }},
      {"delete", [&] { const auto [k, t] = taskOf(el[1]); db.DeleteTask(el[1], t, k); }},
      {"move", [&] { auto [k, t] = taskOf(el[0]); db.MoveTask(el[0], t, k, l2); }},
      {"move within", [&] { auto [k, t] = taskOf(el[2]); db.MoveTask(el[2], t, k, t); }},
      {"rename", [&] { db.TasklistRegistry->RenameMember(l2, "Renamed list", true); }},
  };
  for (const auto& [name, edit] : edits) {
    restore();
    const long total = runKilledAt(0, edit);
    ASSERT_GT(total, 0) << name;
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string(name) + " killed before write " + std::to_string(k) + " of " + std::to_string(total));
      restore();
      ASSERT_EQ(runKilledAt(k, edit), -1);
      ASSERT_TRUE(reopen()) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(disagreement(), "") << "at the opening";
      repairReport();
      if (!db.IsOpen) ASSERT_TRUE(reopen());
      EXPECT_EQ(disagreement(), "");
      const std::string second = repairReport();
      EXPECT_NE(second.find("NO ERRORS"), std::string::npos) << second.substr(0, 3000);
      db.CloseCollection();
    }
  }
}

// On a full disk a task edit tells the refused write once and stops: no box about a task the file lacks,
// the list's order holds only tasks its file has, and the same edit after it writes and says nothing.
TEST_F(TasksCategoriesTest, OnAFullDiskATaskEditSaysOnceAndTheNextSaysNothing) {
  struct TDisarm {
    ~TDisarm() { DisarmWriteFault(); }
  } disarm;
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  const std::int32_t second = AddList("Second list", 0);
  ASSERT_GT(second, 0);
  enum TEdit { MakeTask, MoveToOther, MoveWithin };
  for (const TEdit edit : {MakeTask, MoveToOther, MoveWithin}) {
    for (const long long space : {0LL, 10LL, 100LL, 300LL}) {
      SCOPED_TRACE("edit " + std::to_string(int(edit)) + " space " + std::to_string(space));
      std::int32_t current = first;
      db.SetCurrentTasklist(current, false);
      const std::int32_t moved = Add(1, ElementType::Task);
      ASSERT_GT(db.MakeElementTask(moved, first), 0);
      std::vector<std::int32_t> spare;
      for (int i = 0; i < 10; ++i) spare.push_back(Add(1, ElementType::Task));
      sink.Clear();
      ArmWriteFault({ENOSPC, fcEveryCall, db.BasePath, 1, space});
      const long refused = RefusedWriteCount();
      std::size_t next = 0;
      // True when the edit reported success.
      const auto doEdit = [&] {
        if (edit == MakeTask) return db.MakeElementTask(spare.at(next++), first) > 0;
        std::int32_t k = 0, list = 0;
        db.GetTaskData(moved, k, list);
        return db.MoveTask(moved, list, k, edit == MoveWithin ? list : (list == first ? second : first));
      };
      bool succeeded = true;
      for (int i = 0; i < 8 && RefusedWriteCount() == refused; ++i) {
        sink.Clear();
        succeeded = doEdit();
      }
      ASSERT_NE(RefusedWriteCount(), refused) << "the disk never filled";
      EXPECT_FALSE(succeeded);
      const auto told = sink.Texts();
      EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
      if (!told.empty()) EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
      // What the list's order holds, its file has.
      ASSERT_TRUE(db.Tasklist);
      const TQueue& order = db.Tasklist->PriorityQueue();
      for (std::int32_t i = 1; i <= order.Count(); ++i) EXPECT_LE(order.Get(i), db.Tasklist->TaskCount()) << i;
      sink.Clear();
      const long calls = WriteFaultCalls();
      EXPECT_FALSE(doEdit());
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(WriteFaultCalls(), calls);
      std::string path = db.KnoFileName();
      db.CloseCollection();
      DisarmWriteFault();
      db.OpenCollection(path, false);
      ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
      sink.Clear();
    }
  }
}

/*
 * Keeps a task list as fixed-size records in one file and the order of their numbers in a queue
 * beside it. Operations open the record file through a scope object, so nested calls share one
 * opening, and they turn exceptions into messages and a fallback result. Adding writes the record
 * first, then the queue entry, then the description; deleting blanks the record and takes its
 * number from the queue, so task numbers never shift. Priorities are computed from the records on
 * demand, and Sort reorders the queue by them. Position searches rely on that order.
 */
#include "collection/tasklist.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/task_priority.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/field_table.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace {
ITasklistNeighbours standIn;
// Not owned: whoever installs an implementation must keep it alive until another one or null is
// set.
ITasklistNeighbours* installed = nullptr;
}  // namespace

ITasklistNeighbours& TasklistNeighbours() { return installed ? *installed : standIn; }
void SetTasklistNeighbours(ITasklistNeighbours* neighbours) { installed = neighbours; }

void ITasklistNeighbours::SetElementTitle(TDatabase& collection, std::int32_t element, const std::string& title) {
  collection.SetElementTitle(element, title);
}

namespace {
namespace fc = field_codec;
// The order of the fields here is the byte layout in the file, without padding: 4 + 4 + 8 + 8 + 8
// + 8 + 8 + 1 + 8 = 57. The size check below would not notice two swapped fields of equal width,
// yet existing files would then be misread.
constexpr fc::FieldTable<fc::Field<&TTaskData::TaskElement, fc::I32>, fc::Field<&TTaskData::DescriptionMember, fc::I32>,
                         fc::Field<&TTaskData::DateAdded, fc::F64>, fc::Field<&TTaskData::Reserved, fc::Raw<8>>,
                         fc::Field<&TTaskData::Value, fc::F64>, fc::Field<&TTaskData::Time, fc::F64>,
                         fc::Field<&TTaskData::Deadline, fc::F64>, fc::Field<&TTaskData::DeadlineFunction, fc::U8>,
                         fc::Field<&TTaskData::HalfTime, fc::F64>>
    kTaskDataFields;
static_assert(kTaskDataFields.kSize == kTaskRecordSize);
}  // namespace

void EncodeTaskData(const TTaskData& r, std::span<std::uint8_t, kTaskRecordSize> out) { kTaskDataFields.Encode(r, out); }

TTaskData DecodeTaskData(std::span<const std::uint8_t, kTaskRecordSize> in) {
  return kTaskDataFields.Decode<TTaskData>(in);
}

long double RecordPriority(const TTaskData& record, TPriorityNotes* notes) {
  // Worked on as a copy because AdjustDeadline and TaskPriority write their limits back into their
  // arguments. The stored value and time therefore stay as entered, even beyond those limits.
  TTaskData r = record;
  AdjustDeadline(r.Deadline, r.HalfTime, r.DeadlineFunction);
  return TaskPriority(r.Value, r.Time, r.DeadlineFunction, r.HalfTime, r.Deadline, Now(), notes);
}

TTasklist::TTasklist(TDatabase& collection, const std::string& basePath) : db_(collection), basePath_(basePath) {
  try {
    const std::string dat = basePath_ + ".dat";
    // A read-only collection gets no files: a list without them reads as empty.
    if (!db_.RecordFilesReadOnly && CurrentAccessLevel() != alReadOnly && !std::filesystem::exists(dat)) {
      // The folder through the routine that offers to remove a file standing in its way.
      const std::string folder = std::filesystem::path(dat).parent_path().string();
      // Both files live in this folder, so a failure here goes to the handler below before
      // anything is created.
      if (!std::filesystem::is_directory(folder) && !CreateDirectoryWithPrompts(folder, false, false))
        throw std::runtime_error("Cannot create the folder " + folder);
      // Opened and closed once only to bring the file into being. The queue file is emptied along
      // with it, since numbers left from an earlier list would point at records that do not exist.
      TRecordFile created(kTaskRecordSize);
      created.Open(dat, false, true);
      created.Close();
      // An empty queue file beside it.
      TOutputFile(basePath_ + ".ptr", std::ios::binary | std::ios::trunc);
    }
    priorityQueue_ = std::make_unique<TQueue>(basePath_ + ".ptr", true);
  } catch (const std::exception& e) {
    // The other methods use the queue without a null test, so a failed start still needs one, here
    // without a file path.
    if (!priorityQueue_) priorityQueue_ = std::make_unique<TQueue>();
    ShowErrorWithException("Error creating tasklist files:\r\n" + basePath_, &e);
  }
}

TTasklist::~TTasklist() {
  // An exception leaving a destructor would end the program, so failures while saving or closing
  // are dropped here.
  try {
    priorityQueue_->Save();
    if (file_.IsOpen()) file_.Close();
  } catch (const std::exception&) {
  }
}

std::string TTasklist::Name() const { return std::filesystem::path(basePath_).filename().string(); }

// Sets opened only for the call that really opened the file. A nested call finds it open, gets
// false, and its CloseFile then does nothing, so the file stays open for the outer operation.
void TTasklist::OpenFile(bool& opened) {
  opened = false;
  if (file_.IsOpen()) return;
  try {
    file_.Open(basePath_ + ".dat", db_.RecordFilesReadOnly, true);
  } catch (const std::exception& e) {
    FatalError("Cannot open files " + basePath_ + ".*", &e);
    // Passed on after the message so that the calling operation stops instead of working on a
    // closed file.
    throw;
  }
  opened = true;
}

void TTasklist::CloseFile(bool opened) {
  if (!opened || !file_.IsOpen()) return;
  // Errors are told but not thrown, because the scope below calls this from its destructor.
  try {
    file_.Close();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot close files " + basePath_ + ".*", &e);
  }
}

namespace {
// Ties OpenFile and CloseFile to a block, so early returns and exceptions close the file too. When
// opening throws, the destructor does not run and there is nothing to close.
class TTaskFileScope {
public:
  explicit TTaskFileScope(TTasklist& list) : list_(list) { list_.OpenFile(opened_); }
  ~TTaskFileScope() { list_.CloseFile(opened_); }

private:
  TTasklist& list_;
  bool opened_ = false;
};
}  // namespace

std::int32_t TTasklist::TaskCount() {
  // An open file is asked directly; otherwise the size on disk decides. An incomplete record at
  // the end is not counted: 120 bytes give 120 / 57 = 2 tasks. A missing file counts as 0.
  if (file_.IsOpen()) return std::int32_t(file_.Count());
  std::error_code ec;
  const auto size = std::filesystem::file_size(basePath_ + ".dat", ec);
  return ec ? 0 : std::int32_t(size / kTaskRecordSize);
}

// Task numbers start at 1 and file positions at 0, hence k - 1. On failure the user is told and
// the record is reset to its defaults, so the caller never sees old contents.
bool TTasklist::ReadRecord(std::int32_t k, TTaskData& record) {
  try {
    TTaskFileScope scope(*this);
    std::array<std::uint8_t, kTaskRecordSize> bytes{};
    if (k < 1 || !file_.Read(k - 1, bytes.data())) throw std::out_of_range("no such task");
    record = DecodeTaskData(bytes);
    return true;
  } catch (const std::exception& e) {
    FatalError("Cannot read task data for task #" + std::to_string(k), &e);
    record = TTaskData();
    return false;
  }
}

// Reads the whole file in one block, which spares Sort a read for each task. It has no handler of
// its own: exceptions reach the caller.
std::vector<TTaskData> TTasklist::ReadAll() {
  TTaskFileScope scope(*this);
  const std::int64_t count = file_.Count();
  std::vector<std::uint8_t> bytes(std::size_t(count) * kTaskRecordSize);
  const std::int64_t read = count ? file_.ReadRange(0, count, bytes.data()) : 0;
  // Sized by what was read, not by the count, so a short read yields fewer records rather than
  // blank ones.
  std::vector<TTaskData> records(static_cast<std::size_t>(read));
  for (std::int64_t i = 0; i < read; ++i)
    records[std::size_t(i)] = DecodeTaskData(
        std::span<const std::uint8_t, kTaskRecordSize>(bytes.data() + std::size_t(i) * kTaskRecordSize, kTaskRecordSize));
  return records;
}

bool TTasklist::ReadTask(std::int32_t k, TTaskData& record) {
  if (!ReadRecord(k, record)) return false;
  AdjustDeadline(record.Deadline, record.HalfTime, record.DeadlineFunction);
  return true;
}

bool TTasklist::ReadTaskData(std::int32_t k, double& value, std::uint8_t& function, double& halfTime,
                             double& deadline, double& time) {
  TTaskData r;
  // The outputs are filled even on failure; they are then the zeros that ReadRecord leaves.
  const bool ok = ReadTask(k, r);
  value = r.Value;
  function = r.DeadlineFunction;
  halfTime = r.HalfTime;
  deadline = r.Deadline;
  time = r.Time;
  return ok;
}

// Also serves to append: AddTask passes the number just past the last record.
bool TTasklist::WriteTask(std::int32_t k, const TTaskData& record) {
  try {
    if (k < 1) throw std::out_of_range("no such task");
    TTaskFileScope scope(*this);
    std::array<std::uint8_t, kTaskRecordSize> bytes{};
    EncodeTaskData(record, bytes);
    file_.Write(k - 1, bytes.data());
    return true;
  } catch (const std::exception& e) {
    FatalError("Cannot write task data for task #" + std::to_string(k), &e);
    return false;
  }
}

void TTasklist::UpdateTask(std::int32_t k, std::uint8_t function, double value, double time, double deadline,
                           double halfTime) {
  if (WritesStopped(db_)) return;  // a refused write was told
  try {
    TTaskFileScope scope(*this);
    // Read as every read gives it, so the write stores the dates corrected for the function.
    TTaskData r;
    if (!ReadTask(k, r)) return;
    r.Value = value;
    r.Time = time;
    // Here -1 means keep, while 0 is a real entry that clears the date. Dates passed in are stored
    // as given; RecordPriority and later calls of ReadTask fit them to the function.
    if (deadline != -1) r.Deadline = deadline;
    if (halfTime != -1) r.HalfTime = halfTime;
    if (function != dfKeep) r.DeadlineFunction = function;
    WriteTask(k, r);
    // A deleted task has element 0, and an element may be deleted while its task remains. In both
    // cases there is no ordinal to set.
    if (r.TaskElement > 0 && !db_.IsDeleted(r.TaskElement)) {
      db_.SetOrdinal(r.TaskElement, double(RecordPriority(r)));
      TasklistNeighbours().RefreshElementData(r.TaskElement);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write task description", &e);
  }
}

std::int32_t TTasklist::AddTask(std::int32_t element, const std::string& description, double value, double time) {
  // After a refused write nothing more is added: the refusal was told, and this one would be its echo.
  if (WritesStopped(db_)) return 0;
  try {
    TTaskFileScope scope(*this);
    // Numbers are not reused: blanked records still count, so with 5 records, 2 of them deleted,
    // the new task is number 6.
    const std::int32_t k = std::int32_t(file_.Count()) + 1;
    TTaskData record;
    record.TaskElement = element;
    record.Value = value;
    record.Time = time;
    record.DateAdded = Now();
    // A refused write was told: the priority order gets no task the file lacks, and the caller stops.
    if (!WriteTask(k, record)) return 0;
    // The queue may already hold this number; a second entry would list the task twice.
    if (!priorityQueue_->Contains(k)) priorityQueue_->Add(k, false);
    // Must follow WriteTask, because it checks k against the file and reads the record back to put
    // the description member into it.
    WriteDescription(k, description);
    if (WritesStopped(db_)) return 0;
    return k;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new task\r\n" + description, &e);
    return 0;
  }
}

// Mind the sense of the result: true means the position is bad and the caller should give up.
bool TTasklist::CheckPosition(std::int32_t k) {
  if (k <= 0) {
    ShowError("Cannot access task at position #" + std::to_string(k));
    return true;
  }
  const std::int32_t count = TaskCount();
  if (k > count) {
    ShowError("Task position beyond the end of taskinfo file\r\nPosition: #" + std::to_string(k) +
              "\r\nFile size: " + std::to_string(count));
    return true;
  }
  return false;
}

std::string TTasklist::ReadDescription(std::int32_t k) {
  try {
    TTaskFileScope scope(*this);
    if (CheckPosition(k)) return "Task";
    TTaskData r;
    if (!ReadRecord(k, r) || r.DescriptionMember == 0 || !db_.TextRegistry) return "";
    // A copy goes to the registry, which may change it; comparing it with the record afterwards
    // reveals a redirection.
    std::int32_t member = r.DescriptionMember;
    std::string text;
    db_.TextRegistry->GetMemberText(member, text);
    if (member != r.DescriptionMember && member > 0) {
      // The registry redirected the member: the record follows it.
      r.DescriptionMember = member;
      WriteTask(k, r);
      ShowInformation("Modifying task description\r\nNew description: " + text + "\r\nNew description pointer: " +
                      std::to_string(member));
    }
    return text;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read task description of task #" + std::to_string(k), &e);
    return "";
  }
}

std::int32_t TTasklist::WriteDescription(std::int32_t k, std::string text) {
  if (WritesStopped(db_)) return 0;  // a refused write was told
  try {
    TTaskFileScope scope(*this);
    if (CheckPosition(k)) return 0;
    TTaskData record;
    if (!ReadRecord(k, record)) return 0;
    if (text.empty()) text = "-";
    std::int32_t member = record.DescriptionMember;
    // The registry gets the old member, the new text and the element using it, and answers with
    // the member to store. Without a registry the old member stays, though the element's title is
    // still set below.
    if (db_.TextRegistry) member = db_.TextRegistry->UpdateUserText(record.DescriptionMember, text, record.TaskElement);
    record.DescriptionMember = member;
    WriteTask(k, record);
    if (record.TaskElement > 0 && !db_.IsDeleted(record.TaskElement))
      TasklistNeighbours().SetElementTitle(db_, record.TaskElement, text);
    return member;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write task description: " + text, &e);
    return 0;
  }
}

// The record is blanked rather than removed, since taking it out would renumber the tasks behind
// it. Its element is needed to release the description text, so that happens before the fields are
// cleared.
void TTasklist::DeleteTask(std::int32_t k) {
  if (WritesStopped(db_)) return;  // a refused write was told
  try {
    TTaskData record;
    if (!ReadRecord(k, record)) {
      // With no readable record there is nothing to blank, but the number must still leave the
      // priority order.
      priorityQueue_->Remove(k);
      return;
    }
    if (db_.TextRegistry && record.DescriptionMember != 0) {
      std::int32_t member = record.DescriptionMember;
      db_.TextRegistry->RemoveUser(member, record.TaskElement);
    }
    record.TaskElement = 0;
    record.DescriptionMember = 0;
    // A refused write leaves the task in its file: the priority order keeps it too.
    if (!WriteTask(k, record) || WritesStopped(db_)) return;
    priorityQueue_->Remove(k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting task #" + std::to_string(k), &e);
  }
}

std::int32_t TTasklist::GetDescriptionMember(std::int32_t k) {
  try {
    if (k == 0) return 0;
    TTaskFileScope scope(*this);
    // Checked before reading, so a number outside the file quietly gives 0 instead of the message
    // ReadRecord would show.
    if (k < 1 || k > file_.Count()) return 0;
    TTaskData record;
    return ReadRecord(k, record) ? record.DescriptionMember : 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get task description pointer for Task #" + std::to_string(k), &e);
    return 0;
  }
}

std::int32_t TTasklist::GetTaskElement(std::int32_t k) {
  try {
    TTaskFileScope scope(*this);
    if (k < 1 || k > file_.Count()) throw std::out_of_range("no such task");
    TTaskData record;
    if (!ReadRecord(k, record)) throw std::runtime_error("unreadable task");
    return record.TaskElement;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read task #" + std::to_string(k) + " element number", &e);
    // After a failure the answer is 1, not the 0 that a deleted task gives, so callers cannot take
    // the one for the other.
    return 1;
  }
}

bool TTasklist::HasDescription(std::int32_t k) {
  try {
    TTaskFileScope scope(*this);
    if (k < 1 || k > file_.Count()) return false;
    TTaskData record;
    // A deleted task has member 0 and so counts as having none; TaskExists relies on this.
    return ReadRecord(k, record) && record.DescriptionMember != 0;
  } catch (const std::exception& e) {
    FatalError("Cannot verify task #" + std::to_string(k), &e);
    return false;
  }
}

// Takes the order as it stands, so the answer is only as fresh as the last sort. TopTaskElement
// sorts first.
std::int32_t TTasklist::FirstTaskElement() {
  if (priorityQueue_->Count() == 0) return 0;
  TTaskData record;
  return ReadRecord(priorityQueue_->Get(1), record) ? record.TaskElement : 0;
}

std::int32_t TTasklist::TopTaskElement() {
  if (priorityQueue_->Count() == 0) return 0;
  Sort();
  return FirstTaskElement();
}

void TTasklist::Sort() {
  try {
    const std::vector<TTaskData> records = ReadAll();
    // One moment serves the whole run; reading the clock for each task would weight them at
    // slightly different times.
    const TDateTime now = Now(), today = Date();
    TPriorityNotes notes;
    TQueue keys;
    const std::int32_t count = priorityQueue_->Count();
    keys.SetCount(count);
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::int32_t k = priorityQueue_->Get(i);
      // Keys are stored by queue position i, not by task number k, to run parallel to the queue. A
      // number without a record keeps key 0, which ranks below the positive priorities and above
      // the negative ones.
      std::int32_t key = 0;
      if (k >= 1 && std::size_t(k) <= records.size()) {
        TTaskData r = records[std::size_t(k - 1)];
        AdjustDeadline(r.Deadline, r.HalfTime, r.DeadlineFunction, today);
        // A task with value 0 gets the top priority and so the key 600,000,000, which brings
        // unevaluated tasks to the front.
        key = PriorityKey(TaskPriority(r.Value, r.Time, r.DeadlineFunction, r.HalfTime, r.Deadline, now, &notes));
      }
      keys.Put(i, key);
    }
    priorityQueue_->SortQueue(keys);
    priorityQueue_->SaveNow();
    // One bad half-time is told once, not once per task.
    notes.ShowCollected();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sorting tasklist", &e);
  }
}

long double TTasklist::GetTaskPriority(std::int32_t k) {
  TTaskData r;
  if (!ReadRecord(k, r)) return 0;
  const long double p = RecordPriority(r);
  return p == 0 ? kMaxTaskPriority : p;
}

// A binary search that holds only while the queue is in descending order of priority. With
// priorities 9, 5, 5, 2 and x = 5 it tries positions 3, 2 and 1 and returns 2, so a new task
// stands before its equals.
std::int32_t TTasklist::FindPriorityPosition(long double x) {
  try {
    const std::int32_t n = priorityQueue_->Count();
    if (n == 0) return 1;
    // Held for the whole search, so that the reads in GetTaskPriority do not each open and close
    // the file.
    TTaskFileScope scope(*this);
    // The first position whose task is not above x: a priority above every task stands first, one
    // below every task after the last.
    std::int32_t lo = 1, hi = n + 1;
    while (lo < hi) {
      // The middle stays below hi, so position n + 1, which the queue does not have, is never
      // looked up.
      const std::int32_t m = lo + (hi - lo) / 2;
      if (GetTaskPriority(priorityQueue_->Get(m)) > x)
        lo = m + 1;
      else
        hi = m;
    }
    return lo;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error locating priority position", &e);
    return 1;
  }
}

namespace {
bool ReadNumber(const std::string& text, double& value) {
  int code = 0;
  return TextToReal(text, value, code);
}
}  // namespace

bool TTasklist::SetValueText(std::int32_t k, const std::string& text) {
  double v = 0;
  TTaskData r;
  // An unchanged value counts as no edit and writes nothing, just like text that is not a number.
  if (!ReadNumber(text, v) || !ReadRecord(k, r) || v == r.Value) return false;
  UpdateTask(k, dfKeep, v, r.Time, -1, -1);
  return true;
}

bool TTasklist::SetTimeText(std::int32_t k, const std::string& text) {
  double t = 0;
  TTaskData r;
  if (!ReadNumber(text, t) || !ReadRecord(k, r) || t == r.Time) return false;
  UpdateTask(k, r.DeadlineFunction, r.Value, t, r.Deadline, r.HalfTime);
  return true;
}

bool TTasklist::SetPriorityText(std::int32_t k, const std::string& text) {
  double q = 0;
  TTaskData r;
  if (!ReadNumber(text, q) || !ReadRecord(k, r)) return false;
  const long double p = RecordPriority(r);
  // A task held back to priority 0 has no value that would give it another one.
  if (p == 0 || q == p) return false;
  // With time and dates fixed, priority grows in proportion to value, so the value is scaled by
  // wanted over current priority. A value of 30 at priority 12, raised to 20, becomes 30 x 20 / 12
  // = 50.
  const double value = double((long double)r.Value * q / p);
  // This also catches an unevaluated task: its value of 0 stays 0 under any scaling, so nothing is
  // written.
  if (value == r.Value) return false;
  UpdateTask(k, dfKeep, value, r.Time, -1, -1);
  return true;
}

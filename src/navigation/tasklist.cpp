/*
 * Keeps tasks as fixed-size records in a ".dat" file and their order as a queue of task numbers in
 * a ".ptr" file. Task k is record k - 1, and a deleted task keeps its record, so the numbers of
 * other tasks never shift. Methods that touch records hold the file open through TTaskFileScope,
 * which lets them call one another without closing it early. Descriptions live in the collection's
 * text registry; the record holds only the member number.
 */
#include "navigation/tasklist.h"

#include <filesystem>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/records.h"
#include "registries/registry.h"

// The record carries no field names, so the order and widths here are the file format.
// DecodeTaskData must read in the same order, or existing files would be misread.
void EncodeTaskData(const TTaskData& r, std::span<std::uint8_t, kTaskRecordSize> out) {
  TByteWriter w(out);
  w.I32(r.TaskElement);
  w.I32(r.DescriptionMember);
  w.F64(r.DateAdded);
  w.Bytes(r.Reserved);
  w.F64(r.Value);
  w.F64(r.Time);
  w.F64(r.Deadline);
  w.U8(r.DeadlineFunction);
  w.F64(r.HalfTime);
}

TTaskData DecodeTaskData(std::span<const std::uint8_t, kTaskRecordSize> in) {
  TByteReader b(in);
  TTaskData r;
  r.TaskElement = b.I32();
  r.DescriptionMember = b.I32();
  r.DateAdded = b.F64();
  // The reserved bytes are carried along so that rewriting a task puts them back unchanged.
  b.Bytes(r.Reserved.data(), r.Reserved.size());
  r.Value = b.F64();
  r.Time = b.F64();
  r.Deadline = b.F64();
  r.DeadlineFunction = b.U8();
  r.HalfTime = b.F64();
  return r;
}

TTasklist::TTasklist(TDatabase& collection, const std::string& basePath) : db_(collection), basePath_(basePath) {
  try {
    const std::string dat = basePath_ + ".dat";
    if (!std::filesystem::exists(dat)) {
      std::filesystem::create_directories(std::filesystem::path(dat).parent_path());
      TRecordFile created(kTaskRecordSize);
      created.Open(dat, false, true);
      created.Close();
    }
    priorityQueue_ = std::make_unique<TQueue>(basePath_ + ".ptr", true);
  } catch (const std::exception& e) {
    // Other methods use the queue without a null check, so a failed start still has to leave one,
    // here without a file behind it.
    if (!priorityQueue_) priorityQueue_ = std::make_unique<TQueue>();
    ShowErrorWithException("Error creating tasklist files:\r\n" + basePath_, &e);
  }
}

// Exceptions are swallowed because one leaving a destructor would end the program.
TTasklist::~TTasklist() {
  try {
    priorityQueue_->Save();
    if (file_.IsOpen()) file_.Close();
  } catch (const std::exception&) {
  }
}

// Reports true only when this call opened the file. A nested call finds it open, gets false, and
// its CloseFile then does nothing.
void TTasklist::OpenFile(bool& opened) {
  opened = false;
  if (file_.IsOpen()) return;
  file_.Open(basePath_ + ".dat", db_.RecordFilesReadOnly, true);
  opened = true;
}

void TTasklist::CloseFile(bool opened) {
  if (opened && file_.IsOpen()) file_.Close();
}

namespace {
// In AddTask the outer scope opens the file, and the scopes inside WriteTask and ReadTask leave it
// open for the steps that follow.
class TTaskFileScope {
public:
  explicit TTaskFileScope(TTasklist& list) : list_(list) { list_.OpenFile(opened_); }
  ~TTaskFileScope() {
    try {
      list_.CloseFile(opened_);
    } catch (const std::exception&) {
    }
  }

private:
  TTasklist& list_;
  bool opened_ = false;
};
}  // namespace

// Counts records, so deleted tasks are included.
std::int32_t TTasklist::TaskCount() {
  TTaskFileScope scope(*this);
  return std::int32_t(file_.Count());
}

bool TTasklist::ReadTask(std::int32_t k, TTaskData& record) {
  try {
    TTaskFileScope scope(*this);
    std::array<std::uint8_t, kTaskRecordSize> bytes{};
    if (k < 1 || !file_.Read(k - 1, bytes.data())) throw std::out_of_range("no such task");
    record = DecodeTaskData(bytes);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read task data for task #" + std::to_string(k), &e);
    // Clears the record, so a caller that ignores the result sees an empty task and not leftovers.
    record = TTaskData();
    return false;
  }
}

// Sets no upper limit on k, because AddTask writes a new task at one past the last record.
void TTasklist::WriteTask(std::int32_t k, const TTaskData& record) {
  try {
    if (k < 1) throw std::out_of_range("no such task");
    TTaskFileScope scope(*this);
    std::array<std::uint8_t, kTaskRecordSize> bytes{};
    EncodeTaskData(record, bytes);
    file_.Write(k - 1, bytes.data());
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write task data for task #" + std::to_string(k), &e);
  }
}

// The record has to be written before the description, since WriteDescription reads it back to
// find the element. The first task in an empty file gets number 1; 0 reports an error.
std::int32_t TTasklist::AddTask(std::int32_t element, const std::string& description, double value, double time) {
  try {
    TTaskFileScope scope(*this);
    const std::int32_t k = std::int32_t(file_.Count()) + 1;
    TTaskData record;
    record.TaskElement = element;
    record.Value = value;
    record.Time = time;
    record.DateAdded = Now();
    WriteTask(k, record);
    if (!priorityQueue_->Contains(k)) priorityQueue_->Add(k, false);
    WriteDescription(k, description);
    return k;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new task\r\n" + description, &e);
    return 0;
  }
}

// An empty text is stored as "-". The registry may answer with another member number than before,
// so the record is written again with it.
std::int32_t TTasklist::WriteDescription(std::int32_t k, std::string text) {
  try {
    TTaskData record;
    if (!ReadTask(k, record)) return 0;
    if (text.empty()) text = "-";
    std::int32_t member = record.DescriptionMember;
    if (db_.TextRegistry) member = db_.TextRegistry->UpdateUserText(record.DescriptionMember, text, record.TaskElement);
    record.DescriptionMember = member;
    WriteTask(k, record);
    return member;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write task description: " + text, &e);
    return 0;
  }
}

// The task leaves the queue first, so it is out of the order even if its record cannot be read.
void TTasklist::DeleteTask(std::int32_t k) {
  try {
    priorityQueue_->Remove(k);
    TTaskData record;
    if (!ReadTask(k, record)) return;
    if (db_.TextRegistry && record.DescriptionMember != 0) {
      std::int32_t member = record.DescriptionMember;
      // Must run before the fields are zeroed, as it needs both the member and the element that
      // used it.
      db_.TextRegistry->RemoveUser(member, record.TaskElement);
    }
    record.TaskElement = 0;
    record.DescriptionMember = 0;
    WriteTask(k, record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting task #" + std::to_string(k), &e);
  }
}

std::int32_t TTasklist::GetDescriptionMember(std::int32_t k) {
  try {
    if (k == 0) return 0;
    TTaskFileScope scope(*this);
    // Tested before ReadTask, which would show an error for a number out of range; here that
    // simply means no description.
    if (k < 1 || k > file_.Count()) return 0;
    TTaskData record;
    return ReadTask(k, record) ? record.DescriptionMember : 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get task description pointer for Task #" + std::to_string(k), &e);
    return 0;
  }
}

bool TTasklist::HasDescription(std::int32_t k) {
  try {
    TTaskFileScope scope(*this);
    if (k < 1 || k > file_.Count()) return false;
    TTaskData record;
    return ReadTask(k, record) && record.DescriptionMember != 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify task #" + std::to_string(k), &e);
    return false;
  }
}

// The first queue position holds the task meant; 0 stands for an empty queue, an unreadable record
// or a task without an element.
std::int32_t TTasklist::FirstTaskElement() {
  if (priorityQueue_->Count() == 0) return 0;
  TTaskData record;
  return ReadTask(priorityQueue_->Get(1), record) ? record.TaskElement : 0;
}

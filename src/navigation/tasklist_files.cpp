// The task list's verification against its elements, and its text and HTML exports and text import.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/task_priority.h"
#include "collection/tasklist.h"
#include "foundation/block_output.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "foundation/bytes_input.h"
#include "foundation/text_files.h"
#include "platform/file_streams.h"

namespace {

// Each use starts a new indented line in a report message. The one that closes a message leaves a
// blank-looking line between two findings.
constexpr const char* kIndent = "\r\n   ";

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// Characters beyond ASCII as numeric references, so the page reads right whatever charset it declares.
std::string HtmlAscii(const std::string& utf8) {
  std::string out;
  // ASCII passes through unchanged, markup characters included, so a caller deals with those
  // itself. An "é" (U+00E9) comes out as "&#233;".
  for (char16_t c : Utf8ToUtf16(EnsureUtf8(utf8))) {
    if (c < 0x80)
      out += char(c);
    else
      out += "&#" + std::to_string(unsigned(c)) + ";";
  }
  return out;
}

// Text already as wide as the column is returned whole, so a long number pushes the rest of its
// line to the right instead of losing digits.
std::string PadLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// ---- verification ----

std::string TTasklist::TaskCaption(std::int32_t k, const std::string& description) {
  return "Task at Pos=" + std::to_string(k) + ": " + description;
}

// Chooses which of two positions claiming an element is to be deleted, n being preferred unless
// only n is consistent. If task 3's element says it is at position 7, then 3 fails the test below
// and is listed, whatever 7 holds.
void TTasklist::ResolvePositionConflict(std::int32_t n, std::int32_t m, std::vector<std::int32_t>& conflicts) {
  const auto consistent = [this](std::int32_t k) {
    // The position may come from element data and so be any number. It is checked against the file
    // before a record is read.
    if (k <= 0 || k > TaskCount()) return false;
    TTaskData r;
    // A deleted task keeps its record with a zero element, so it never counts as consistent.
    if (!ReadRecord(k, r) || r.TaskElement <= 0 || db_.IsDeleted(r.TaskElement)) return false;
    std::int32_t task = 0, list = 0;
    db_.GetTaskData(r.TaskElement, task, list);
    return task == k;
  };
  const bool a = consistent(n), b = consistent(m);
  if (a && b) return;
  if (a)
    conflicts.push_back(m);
  else
    conflicts.push_back(n);
}

// The tests run from the most basic to the finest: the element exists, it belongs to this list, it
// names this position. Each needs the one before it, as a position means nothing in another list.
// The first two findings are only logged; a wrong position can also lead to a deletion.
void TTasklist::VerifyTask(std::int32_t k, const TTaskData& record, std::vector<std::int32_t>& conflicts,
                           TProgressBox& box) {
  const std::int32_t n = record.TaskElement;
  const std::string task = TaskCaption(k, ReadDescription(k));
  // The range is tested first, so IsDeleted is asked only about numbers from 1 to the collection's
  // total.
  if (n <= 0 || n > db_.Header.Total || db_.IsDeleted(n)) {
    box.LogMessage(std::string("Tasklist element does not exist") + kIndent + task + kIndent + Caption(n) + kIndent,
                   true);
    return;
  }
  std::int32_t elementTask = 0, elementList = 0;
  db_.GetTaskData(n, elementTask, elementList);
  std::string listName;
  db_.GetTasklistName(elementList, listName);
  // List number 0 is a mismatch whatever name was returned. Otherwise the name is compared in the
  // form TasklistFileName gives it.
  if (elementList == 0 || TasklistFileName(listName) != Name()) {
    box.LogMessage(std::string("Tasklist mismatach:") + kIndent + task + kIndent + "Current list: \"" + Name() +
                       "\"" + kIndent + "In element data: \"" + listName + "\"" + kIndent + Caption(n) + kIndent,
                   true);
  } else if (elementTask != k) {
    box.LogMessage(std::string("Task position mismatch:") + kIndent + task + kIndent + "Position in tasklist: " +
                       std::to_string(k) + kIndent + "Position in element data: " + std::to_string(elementTask) +
                       kIndent + Caption(n) + kIndent,
                   true);
    ResolvePositionConflict(k, elementTask, conflicts);
  }
}

// Works in two passes with the task file held open: the walk checks each queued task and collects
// conflicts, then the collected tasks are deleted.
void TTasklist::Verify() {
  bool opened = false;
  TProgressBox box;
  try {
    OpenFile(opened);
    const std::int32_t count = priorityQueue_->Count();
    // The box takes the messages, so a long list of findings is one report, not a row of boxes.
    box.StartWithReport("Recovering tasklist " + basePath_, "Tasklist verification", true, false, count);
    std::vector<std::int32_t> conflicts;
    // Deleting conflicts changes the queue, so the walk goes over a copy.
    std::vector<std::int32_t> tasks;
    for (std::int32_t i = 1; i <= count; ++i) tasks.push_back(priorityQueue_->Get(i));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const std::int32_t k = tasks[i];
      // A task that cannot be read or checked is reported by itself, and the walk goes on to the
      // next one.
      try {
        TTaskData r;
        if (!ReadRecord(k, r)) throw std::runtime_error("unreadable task");
        VerifyTask(k, r, conflicts, box);
      } catch (const std::exception& e) {
        ShowErrorWithException("Error verifying task #" + std::to_string(k), &e);
      }
      if ((i + 1) % 100 == 0) {
        box.ShowDone(std::int64_t(i + 1));
        // Stopping ends only the walk. Conflicts collected up to then are still deleted below.
        if (box.Break()) break;
      }
    }
    std::vector<std::int32_t> done;
    for (std::int32_t k : conflicts) {
      // Different tasks can put the same number on the list, and a task must be deleted only once.
      if (k == 0 || std::find(done.begin(), done.end(), k) != done.end()) continue;
      done.push_back(k);
      // The caption has to be built before the deletion, which clears the record's description.
      ShowInformation("Deleting mismatched " + TaskCaption(k, ReadDescription(k)));
      DeleteTask(k);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying tasklist " + basePath_, &e);
  }
  // Reached after success and after a reported error alike. When an outer caller had opened the
  // file, opened is false and the file stays open for it.
  CloseFile(opened);
  box.Finish();
}

// ---- exports ----

bool TTasklist::ChooseExportDetail() {
  std::string chosen;
  ChooseOption("Export options", {"D", "P", "F"}, chosen,
               {"&Descriptions only", "&Priorities and description", "&Full priority information"});
  // No choice means the user cancelled; ExportDetail then keeps its earlier value.
  if (chosen.empty()) return false;
  // The levels build on each other: Export prints the priority from 1 upwards, and value and time
  // only at 2.
  ExportDetail = chosen == "D" ? 0 : chosen == "P" ? 1 : 2;
  return true;
}

void TTasklist::Export(const std::string& fileName, bool html) {
  try {
    TBlockOutputFile out(fileName);
    if (!out) throw std::runtime_error("Cannot create " + fileName);
    bool opened = false;
    OpenFile(opened);
    // Closes the task file on every way out from here, including the early return below and an
    // exception from a read or write.
    struct TClose {
      TTasklist& list;
      bool opened;
      ~TClose() { list.CloseFile(opened); }
    } closer{*this, opened};
    if (html && !ChooseExportDetail()) {
      out.close();  // the file stays, empty
      return;
    }
    const std::string name = Name();
    const std::int32_t count = priorityQueue_->Count();
    if (html) {
      for (const char* line :
           {"<html>", "<head>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
            "<meta name=\"GENERATOR\" content=\"Korvantis for Windows (Build 14.04)\">"})
        out << line << CRLF;
      out << "<title>Korvantis Tasklist: " << HtmlAscii(name) << "</title>" << CRLF;
      out << "</head>" << CRLF << "<body>" << CRLF;
      out << "<p><font size=\"6\"><b>Tasklist: " << HtmlAscii(name) << "</b></font> <b><font size=\"5\"> ("
          << count << " tasks)</font></b><br>" << CRLF;
      out << "Generated with: Korvantis 2008 Build: 14.04 of Vev 18, 2010<br>" << CRLF;
      out << "Date: " << FormatDateTime("c", Now()) << "<br>" << CRLF;
      out << "Source path: " << HtmlAscii(basePath_) << "<br>" << CRLF;
      out << "</a></p>" << CRLF << "<ol>" << CRLF;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::int32_t k = priorityQueue_->Get(i);
      TTaskData r;
      // An unreadable task is skipped, though the page heading's count still includes it. The
      // numbers of the HTML list then close up over the gap.
      if (!ReadTask(k, r)) continue;
      std::string description = ReadDescription(k);
      // The priority is worked out afresh from the record's fields, while the order of the lines
      // comes from the queue.
      const long double p = TaskPriority(r.Value, r.Time, r.DeadlineFunction, r.HalfTime, r.Deadline);
      if (html) {
        // HtmlAscii leaves angle brackets alone, so "<b>" in a description becomes "[b]" here and
        // is shown as text. The plain text export keeps the original characters.
        std::replace(description.begin(), description.end(), '<', '[');
        std::replace(description.begin(), description.end(), '>', ']');
        out << "<li>";
        if (ExportDetail == 2)
          out << "<b><font size=\"4\" color=\"#FF00FF\">" << FormatFloat("0.0", r.Value) << "</font>/"
              << "<font size=\"4\" color=\"#0000FF\">" << FormatFloat("0.00", r.Time) << "</font>=</b>";
        if (ExportDetail >= 1)
          out << "<b><font size=\"4\" color=\"#FF0000\">" << FormatFloat("0.00", double(p)) << "</b></font> - ";
        out << HtmlAscii(description) << "</li>" << CRLF;
      } else {
        // Columns of 14, 10 and 10 characters with their blanks take 40 characters, so the
        // description starts in column 41 unless a number overflows its column.
        out << PadLeft(FormatFloat("0.000", double(p)), 14) << ' ' << PadLeft(FormatFloat("0.0", r.Value), 10) << ' '
            << PadLeft(FormatFloat("0.00", r.Time), 10) << "    " << description << CRLF;
      }
    }
    if (html) out << "</ol>" << CRLF << "</body>" << CRLF << "</html>" << CRLF;
    // Closing comes before the test so that a failure in writing the last buffered data is noticed
    // too, and the file is complete before it is opened for the user.
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + fileName);
    ShellOpenFile(fileName);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting tasklist to " + fileName, &e);
  }
}

// ---- text import ----

void TTasklist::ImportTask(const std::string& description, double value, double time,
                           std::vector<std::int32_t>& titles, std::int32_t& newTasks) {
  std::int32_t member = 0;
  // The member must be above 0 because deleted tasks stand in titles with a zero description
  // member, and a 0 would match one of them.
  if (db_.TextRegistry && db_.TextRegistry->FindMemberPosition(description, member) && member > 0) {
    const auto it = std::find(titles.begin(), titles.end(), member);
    if (it != titles.end()) {
      // Index 4 is task 5. If several tasks share the description, the first one is updated. The
      // update passes no deadline function and zeros for the last two arguments.
      UpdateTask(std::int32_t(it - titles.begin()) + 1, dfNone, value, time, 0, 0);
      TasklistNeighbours().RefreshStatistics();
      return;
    }
  }
  std::int32_t element = 0, task = 0;
  if (!TasklistNeighbours().AddTaskElement(element, task, description, value, time))
    throw std::runtime_error("No task element could be made");
  // Counted only once the element has been made; ImportText compares this count before and after
  // to see whether a line added a task.
  ++newTasks;
  TasklistNeighbours().RefreshStatistics();
}

void TTasklist::ImportText(std::string fileName, std::int32_t& linesRead, std::int32_t& newTasks) {
  // Set before any return, so the caller gets zeros when the file is not found.
  linesRead = newTasks = 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    if (!std::filesystem::is_regular_file(fileName + ".txt", ec)) {
      ShowError("File not found: \r\n" + fileName);
      return;
    }
    fileName += ".txt";
  }
  TProgressBox box;
  try {
    // A list from elsewhere costs what it stores: one stating far more, or over the text limit, is refused.
    std::string bytes, why;
    if (!ReadTextFileWithin(fileName, bytes, why)) throw std::runtime_error(why);
    TBytesInput in(bytes);
    const auto size = std::filesystem::file_size(fileName, ec);
    box.StartReport("Importing tasklist", std::int64_t(ec ? 0 : size) + 2);
    // The description member of every task, task k at index k - 1.
    std::vector<std::int32_t> titles;
    try {
      // If ReadAll throws, titles stays empty, no line matches an existing task, and each goes on
      // to be added as new.
      for (const TTaskData& r : ReadAll()) titles.push_back(r.DescriptionMember);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error reading tasklist title pointers", &e);
    }
    std::string line;
    while (std::getline(in, line)) {
      ++linesRead;
      // getline cuts at the line feed only; a carriage return left over from a Windows line end
      // would become part of the description.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bool made = false;
      if (line.find_first_not_of(" \t") != std::string::npos) {
        try {
          std::string rest = line, description, word;
          // The first word is only a provisional description. "5.0 10 2 Buy milk" gives value 10
          // and time 2, and the remaining "Buy milk" replaces "5.0", which matches the column
          // order of the text export. "Milk 3 1" leaves nothing over and keeps "Milk".
          NextToken(rest, ' ', description);
          double value = 0, time = 0;
          for (double* number : {&value, &time}) {
            NextToken(rest, ' ', word);
            int code = 0;
            if (!TextToReal(word, *number, code)) *number = 0;
            // Serves short lines with the text last: in "3 1 Groceries" the longest word,
            // "Groceries", becomes the description. It is no number, so time is 0, while value is
            // 1.
            if (word.size() > description.size()) description = word;
          }
          if (rest.find_first_not_of(' ') != std::string::npos) description = rest;
          TrimCharSet(description, MakeCharSet(" "), true, true);
          const std::int32_t before = newTasks;
          ImportTask(description, value, time, titles, newTasks);
          made = newTasks != before;
        } catch (const std::exception& e) {
          // The line is reported and left out; the lines after it are still tasks.
          ShowErrorWithException("Error processing task string: " + line, &e);
        }
      }
      if (linesRead % 50 == 0 || made) {
        // tellg gives a negative result once the last line has run into the end of the input; the
        // full size is shown then.
        box.ShowDone(in.tellg() < 0 ? std::int64_t(size) : std::int64_t(in.tellg()));
        box.ShowCount("Tasks", newTasks);
        // Stopping keeps the tasks already imported, as each line is stored when it is processed.
        if (box.Break()) break;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing task text file: " + fileName, &e);
  }
  box.Finish();
}

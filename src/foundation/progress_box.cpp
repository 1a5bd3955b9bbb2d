#include "foundation/progress_box.h"
#include "platform/file_calls.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "foundation/collection_services.h"
#include "foundation/formats.h"
#include "foundation/memory_status.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

// The collection whose "reports" folder takes the report: the open one, or the one being opened.
std::string ReportCollection() {
  std::string base = CollectionServices().BasePath();
  if (base.empty()) base = ShellServices().OpenCollectionBasePath();
  return base;
}

TProgressViewFactory viewFactory = nullptr;
int boxesAlive = 0;

constexpr std::int64_t kMaxErrors = 65535;

// Sets the element window's deactivation guard for the lifetime of the object.
class DeactivationGuard {
public:
  DeactivationGuard() : changed_(ShellServices().LockElementWindowDeactivation(true)) {}
  ~DeactivationGuard() { ShellServices().UnlockElementWindowDeactivation(changed_); }

private:
  bool changed_;
};

// Keeps a report inside the reports folder whatever the caption holds.
std::string ReportFileName(const std::string& activity) {
  std::string name = activity;
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return name;
}

std::string ErrorBlock(std::int64_t number, const std::string& text) {
  return std::string(22, '+') + "    ERROR #" + std::to_string(number) + "   " + std::string(22, '+') + CRLF +
         "   " + text;
}

// The heap figure the boxes show. Reading it walks the whole heap, and a pass can start a box for each
// of a thousand branches: one reading serves every box for as long as a box waits between refreshes.
std::string ShownMemoryText() {
  static std::string text;
  static std::chrono::steady_clock::time_point readAt;
  const auto now = std::chrono::steady_clock::now();
  if (text.empty() || now - readAt >= std::chrono::milliseconds(500)) {
    text = UsedMemoryText();
    readAt = now;
  }
  return text;
}

}  // namespace

TProgressBox* CurrentProgressBox = nullptr;

void SetProgressViewFactory(TProgressViewFactory factory) { viewFactory = factory; }
int ProgressBoxesAlive() { return boxesAlive; }
namespace {
int runsPolling = 0;
}  // namespace

bool ProgressRunGoing() { return boxesAlive > 0 || runsPolling > 0; }
TRunPollMark::TRunPollMark() { ++runsPolling; }
TRunPollMark::~TRunPollMark() { --runsPolling; }

void ProgressBoxPosition(int alive, int width, int height, int& left, int& top) {
  const int n = alive < 1 ? 1 : alive;
  left = (ScreenWidth - width) / 2 + (n - 1) * 15;
  top = (ScreenHeight - height) / 2 + (n - 1) * 83;
}

std::string ProgressPercentText(double fraction) {
  return std::to_string(static_cast<long long>(std::nearbyint(fraction * 100))) + "%";
}

int ProgressBarFill(int barWidth, double fraction) { return static_cast<int>(std::nearbyint(barWidth * fraction)); }

TProgressBox::TProgressBox() {
  ++boxesAlive;
  counted_ = true;
  if (viewFactory) view_ = viewFactory();
}

TProgressBox::~TProgressBox() {
  try {
    DeactivationGuard guard;
    if (CurrentProgressBox == this) CurrentProgressBox = nullptr;
    // A box freed without Finish must not stay the message target.
    if (ActiveProgressBox == this) ActiveProgressBox = nullptr;
    ReleaseView();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error disposing of progress box", &e);
  }
}

void TProgressBox::HideWindow() {
  if (view_) view_->HideBox();
}

void TProgressBox::ShowWindow() {
  if (!view_) return;
  DeactivationGuard guard;
  view_->ShowBox(caption_);
  view_->Refresh(*this);
}

void TProgressBox::ReleaseView() {
  if (view_) {
    view_->HideBox();
    view_.reset();
  }
  if (counted_) {
    counted_ = false;
    --boxesAlive;
  }
}

void TProgressBox::StartWithReport(const std::string& caption, const std::string& activity, bool becomeMessageTarget,
                                   bool askAboutPrevious, std::int64_t total) {
  OpenReportFile(activity, askAboutPrevious);
  if (becomeMessageTarget) ActiveProgressBox = this;
  Start(caption, total);
}

void TProgressBox::StartReport(const std::string& caption, std::int64_t total) {
  StartWithReport(caption, caption, false, false, total);
}

bool TProgressBox::OpenReportFile(const std::string& activity, bool askAboutPrevious) {
  if (!reportName_.empty()) {
    ShowError("OpenReportFile called twice in TProgressBox");
    return false;
  }
  const std::string base = ReportCollection();
  // Reports belong to a collection; without one the run goes on without a report.
  if (base.empty()) return false;
  const std::string folder = ResolveCaseInsensitive(JoinPath(base, "\\reports"));
  try {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec))
      throw std::runtime_error("Cannot create folder " + folder + (ec ? ": " + ec.message() : std::string()));
    reportName_ = ResolveCaseInsensitive(JoinPath(folder, ReportFileName(activity) + ".txt"));
    // Nothing is asked about what is no report: a FIFO or a device under its name is refused as it is.
    if (std::filesystem::exists(reportName_, ec) && !std::filesystem::is_regular_file(reportName_, ec))
      throw std::runtime_error(reportName_ + " is not a regular file");
    bool keep = false;
    if (askAboutPrevious && std::filesystem::exists(reportName_, ec)) {
      const int answer = AskYesNoCancel(std::string("Delete the previous report?") + CRLF + "File=" + reportName_);
      if (answer == mrYes) {
        keep = false;
      } else if (answer == mrNo) {
        keep = true;
      } else {
        reportName_.clear();
        return false;
      }
    }
    reportFile_.open(reportName_, std::ios::binary | (keep ? std::ios::app : std::ios::trunc));
    if (!reportFile_) throw std::runtime_error("Cannot open " + reportName_ + ": " + FileErrorText(reportFile_.Error()));
    if (keep) WriteReportLine(std::string(60, '='));
    return true;
  } catch (const std::exception& e) {
    reportFile_.close();
    reportName_.clear();
    ShowErrorWithException("Cannot set up report file: " + folder, &e);
    return false;
  }
}

void TProgressBox::WriteReportLine(const std::string& line) {
  reportFile_ << line << CRLF;
  if (!reportFile_) throw std::runtime_error("Cannot write to " + reportName_);
}

void TProgressBox::Start(const std::string& caption, std::int64_t total) {
  try {
    caption_ = caption;
    overrunShown_ = false;
    if (!reportName_.empty()) {
      startTime_ = lastUpdate_ = Now();
      WriteReportLine("Korvantis Report");
      WriteReportLine("   Activity: " + caption);
      WriteReportLine("   Collection: " + ReportCollection());
      WriteReportLine("   Date: " + FormatDateTime("dddddd, tt", startTime_));
      WriteReportLine("   " + ShellServices().ProgramVersionTitle());
      WriteReportLine("");
    }
    if (view_) {
      DeactivationGuard guard;
      view_->ShowBox(caption);
    }
    SetTotal(total);
    display_.ReportLabel = caption;
    display_.Memory = ShownMemoryText();
    display_.Fraction = 0;
    stopWatch_.Start();
    Redraw();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying progress box", &e);
  }
}

void TProgressBox::SetTotal(std::int64_t total) {
  totalCount_ = total;
  display_.Total = total == 0 ? std::string("Searching") : std::to_string(total);
}

bool TProgressBox::CountShowsErrors() const { return FindNoCase(display_.CountLabel, "ERROR") != std::string::npos; }

void TProgressBox::ShowDone(std::int64_t done) {
  try {
    if (done > totalCount_) {
      // Once per run: the raised total is passed again at the next step, and each would say it anew.
      if (!overrunShown_)
        ShowError("Done>TotalItems in TProgressBox.ShowDone: " + std::to_string(done) + ">" +
                  std::to_string(totalCount_));
      overrunShown_ = true;
      SetTotal(done);
    }
    // The count is always kept; only the display waits for half a second to pass.
    doneCount_ = done;
    const TDateTime now = Now();
    const double sinceMs = std::nearbyint((now - lastUpdate_) * 86400000.0);
    if (sinceMs >= 0 && sinceMs < 500) return;  // a clock set back refreshes at once
    lastUpdate_ = now;
    RefreshTimes();
    ++refreshes_;
    Redraw();
    ProcessPaint();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating progress", &e);
  }
}

void TProgressBox::ShowDoneNow(std::int64_t done) {
  lastUpdate_ = 0;
  ShowDone(done);
}

void TProgressBox::RefreshTimes() {
  try {
    const std::int64_t done = doneCount_;
    display_.Passed = std::to_string(done);
    display_.ToDo = "      " + std::to_string(totalCount_ - done);
    const double elapsed = stopWatch_.Elapsed();
    const double expected = done == 0 ? 0.0 : elapsed / double(done) * double(totalCount_);
    double left = expected - elapsed;
    if (left < 0) left = 0;
    display_.TimePassed = stopWatch_.ElapsedText();
    display_.TimeExpected = FormatDateTime("hh:nn:ss", expected);
    display_.TimeLeft = FormatDateTime("hh:nn:ss", left);
    display_.Memory = ShownMemoryText();
    if (errors_ > 0 && CountShowsErrors()) display_.CountValue = std::to_string(errors_);
    display_.Fraction = totalCount_ == 0 ? 0.0 : double(done) / double(totalCount_);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error testing progress time") + CRLF + "Check for availability of memory", &e);
  }
}

void TProgressBox::Advance(std::int64_t by) { ShowDone(doneCount_ + by); }

void TProgressBox::ShowMessage(const std::string& text) {
  // While the box is the message target, reporting a failure here would come back here.
  if (inShowMessage_) return;
  inShowMessage_ = true;
  try {
    std::string line = text;
    ShortenAnsiString(line, 120);
    JoinLines(line, "|");
    display_.ReportLabel = " " + line;
    Redraw();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying progress message", &e);
  }
  inShowMessage_ = false;
}

void TProgressBox::LogMessage(const std::string& text, bool isError) {
  if (isError && errors_ < kMaxErrors) ++errors_;
  if (!reportName_.empty()) {
    try {
      WriteReportLine(isError ? ErrorBlock(errors_, text) : text);
    } catch (const std::exception&) {
      // The message still shows in the box; reporting the failure would come back here.
    }
  }
  if (isError && CountShowsErrors()) display_.CountValue = std::to_string(errors_);
  ShowMessage(text);  // redraws the box
}

bool TProgressBox::HoldsReport() {
  if (reportName_.empty() || !reportFile_) return false;
  // What waits in the buffer must reach the file: a full disk refuses it only then.
  reportFile_.flush();
  return bool(reportFile_);
}

void TProgressBox::ShowCount(const std::string& caption, std::int64_t value) {
  try {
    if (display_.CountLabel != caption) display_.CountLabel = caption;
    display_.CountValue = std::to_string(value);
    Redraw();
  } catch (const std::exception&) {
    ShowError("Error updating progress count");
  }
}

void TProgressBox::FlushReport() {
  if (reportName_.empty()) return;
  reportFile_.flush();
}

bool TProgressBox::Break() {
  if (cancelled_) return true;
  try {
    if (view_ && view_->PollCancel()) cancelled_ = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error at ProgressBox.Break", &e);
    cancelled_ = true;
  }
  return cancelled_;
}

void TProgressBox::KeepCancelDisabled(bool keep) {
  cancelKeptDisabled_ = keep;
  if (view_) view_->KeepCancelDisabled(keep);
}

void TProgressBox::ProcessPaint() {
  if (view_) view_->ProcessPaint();
}

void TProgressBox::Redraw() {
  if (view_) view_->Refresh(*this);
}

void TProgressBox::CloseReport() {
  if (reportName_.empty()) return;
  const bool whole = bool(reportFile_);
  try {
    const TDateTime now = Now();
    double duration = now - startTime_;
    if (duration < 0) duration = 0;
    const std::string endTime = FormatDateTime("tt", now);
    const std::string took = FormatDateTime("hh:mm:ss", duration);
    const std::string endDate = FormatDateTime("dddddd", now);
    WriteReportLine("");
    if (cancelled_)
      WriteReportLine("PROCESS INTERRUPTED AT " + endTime + " AFTER " + took + " sec" + " (" + endDate + ")");
    else
      WriteReportLine("Process completed at " + endTime + " in " + took + " sec" + " (" + endDate + ")");
    WriteReportLine("");
    std::string summary;
    if (errors_ == 0) summary = "NO ERRORS (" + caption_ + ")";
    else if (errors_ == 1) summary = "ONE ERROR (" + caption_ + ")";
    else summary = std::to_string(errors_) + " ERRORS (" + caption_ + ")";
    if (cancelled_) summary += " PRIOR TO INTERRUPTION";
    WriteReportLine(summary);
    WriteReportLine("");
    WriteReportLine(std::string(60, '_'));
    reportFile_.close();
    if (!reportFile_) throw std::runtime_error("Cannot close " + reportName_);
    const std::string name = reportName_;
    reportName_.clear();
    if ((errors_ > 0 || AlwaysOpenReport) && !ShellServices().OpenCollectionOldFormat())
      ShellServices().OpenFileWithShell(name);
  } catch (const std::exception& e) {
    reportFile_.close();
    reportName_.clear();
    // A counted error the unopened report holds would go unseen, and so would this message in the log of
    // the box whose report failed: it is shown. A report broken before was told when it broke.
    if (ActiveProgressBox == this && whole && errors_ > 0) ActiveProgressBox = nullptr;
    ShowErrorWithException("Cannot close report file", &e);
  }
}

void TProgressBox::Finish() {
  CloseReport();
  DeactivationGuard guard;
  ReleaseView();
  if (ActiveProgressBox == this) ActiveProgressBox = nullptr;
}

#pragma once
// The progress box of one long activity. The core keeps the counts, the texts the box shows, the
// cancel state and the activity report; it drives a view that the user interface installs. Without
// a view (tests, batch) it runs headless.
//
// Calling order: create (keep it in CurrentProgressBox when the main window should stack it),
// StartWithReport / StartReport / Start, then ShowDone or Advance, LogMessage (or the message
// layer) and Break in the loop, then Finish.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/messages.h"
#include "foundation/stopwatch.h"
#include "platform/clock.h"
#include "platform/file_streams.h"

class TProgressBox;

// What the box shows; the view copies it into its labels.
struct TProgressDisplay {
  std::string Total = "Searching";
  std::string Passed = "0";
  std::string ToDo;
  std::string TimePassed = "00:00:00";
  std::string TimeExpected = "00:00:00";
  std::string TimeLeft = "00:00:00";
  std::string MemoryLabel = "Memory:";
  std::string Memory;
  std::string CountLabel = "Errors:";
  std::string CountValue = "0";
  std::string ReportLabel;  // the message line
  double Fraction = 0;      // of the bar
};

// The window of a progress box; the Qt form implements it.
class IProgressView {
public:
  virtual ~IProgressView() = default;
  // Shows the box (not modally, on top); caption is its window caption.
  virtual void ShowBox(const std::string& caption) = 0;
  // Shows the box's current texts and bar, and repaints at once.
  virtual void Refresh(const TProgressBox& box) = 0;
  // Enables Cancel, discards pending keyboard and mouse input and tells whether Esc or a click
  // on Cancel was among it (or reached the box since the last poll).
  virtual bool PollCancel() = 0;
  virtual void HideBox() = 0;
  // While kept, Cancel is disabled at once and PollCancel leaves it disabled (Esc is still detected).
  virtual void KeepCancelDisabled(bool keep) {}
  // Lets every window repaint what is waiting to be painted, and nothing else.
  virtual void ProcessPaint() {}
};

using TProgressViewFactory = std::unique_ptr<IProgressView> (*)();
void SetProgressViewFactory(TProgressViewFactory factory);

class TProgressBox : public IMessageTarget {
public:
  TProgressBox();
  ~TProgressBox() override;
  TProgressBox(const TProgressBox&) = delete;
  TProgressBox& operator=(const TProgressBox&) = delete;

  // OpenReportFile (activity, askAboutPrevious); when asked, the box becomes the message target
  // (ActiveProgressBox) until its Finish; then Start.
  void StartWithReport(const std::string& caption, const std::string& activity, bool becomeMessageTarget,
                       bool askAboutPrevious, std::int64_t total);
  // StartWithReport with the caption as the activity, not the message target, no question.
  void StartReport(const std::string& caption, std::int64_t total);
  // Opens "\reports\<activity>.txt" of the open collection; true when a report is open.
  bool OpenReportFile(const std::string& activity, bool askAboutPrevious);
  // Writes the report header when a report is open and shows the box.
  void Start(const std::string& caption, std::int64_t total);
  void SetTotal(std::int64_t total);
  // Records progress; the display is refreshed at most every half second.
  void ShowDone(std::int64_t done);
  void SetProgress(std::int64_t done) { ShowDone(done); }
  // Records progress and shows it at once, as before the run waits for the user.
  void ShowDoneNow(std::int64_t done);
  void Advance(std::int64_t by = 1);
  void ShowMessage(const std::string& text);
  // A report line and the message line; errors are counted (up to 65535).
  void LogMessage(const std::string& text, bool isError) override;
  // A report is open and every line so far reached its file (what waits is written first).
  bool HoldsReport() override;
  void ShowCount(const std::string& caption, std::int64_t value);
  // The error count of the run when errors are counted past what is logged (the summary line tells it).
  void SetErrors(std::int64_t count) { errors_ = count; }
  // Makes what was written reach the disk.
  void FlushReport();
  // True when the run is to stop.
  bool Break();
  // A stage that offers no Cancel: while kept, Break polls without enabling the button.
  void KeepCancelDisabled(bool keep);
  bool CancelKeptDisabled() const { return cancelKeptDisabled_; }
  void ProcessPaint();
  // Writes the closing lines, closes the report and opens it when it holds errors (or always).
  void CloseReport();
  // Closes the report, closes the window and ends the box's part as the message target.
  void Finish();

  // Open the report after the run even without errors.
  bool AlwaysOpenReport = false;

  const std::string& Caption() const { return caption_; }
  std::int64_t TotalCount() const { return totalCount_; }
  std::int64_t DoneCount() const { return doneCount_; }
  std::int64_t Errors() const { return errors_; }
  bool Cancelled() const { return cancelled_; }
  const std::string& ReportName() const { return reportName_; }
  TDateTime StartTime() const { return startTime_; }
  TDateTime LastUpdate() const { return lastUpdate_; }
  const TStopWatch& StopWatch() const { return stopWatch_; }
  const TProgressDisplay& Display() const { return display_; }
  // How often the display was refreshed by ShowDone (tests watch the throttle with it).
  int Refreshes() const { return refreshes_; }
  // The window steps aside while the user answers a question about one step of the run, and comes back.
  void HideWindow();
  void ShowWindow();
  // Behave as if the user pressed Esc.
  void RequestCancel() { cancelled_ = true; }

private:
  void WriteReportLine(const std::string& line);
  void RefreshTimes();
  void Redraw();
  void ReleaseView();
  bool CountShowsErrors() const;

  std::string caption_;
  TDateTime startTime_ = 0;
  TDateTime lastUpdate_ = 0;
  TStopWatch stopWatch_;
  TOutputFile reportFile_;
  std::string reportName_;
  std::int64_t errors_ = 0;
  std::int64_t totalCount_ = 0;
  std::int64_t doneCount_ = 0;
  bool overrunShown_ = false;  // "Done>TotalItems" was said in this run of the box
  bool cancelled_ = false;
  bool cancelKeptDisabled_ = false;
  bool counted_ = false;   // among the boxes alive
  bool inShowMessage_ = false;
  int refreshes_ = 0;
  TProgressDisplay display_;
  std::unique_ptr<IProgressView> view_;
};

// The box that the code creating one keeps (the main window's stacking code uses it).
extern TProgressBox* CurrentProgressBox;
// Boxes alive; each further box opens 15 pixels right of and 83 below the previous one.
int ProgressBoxesAlive();
// True while a long run has a box open or polls for Esc. The run lets timers fire while it polls; the
// program's own timers then only show, and leave the work they would start (a day change, the alarm, a
// script line) to their first tick after the run.
bool ProgressRunGoing();
// Held while a run without a box polls for Esc.
struct TRunPollMark {
  TRunPollMark();
  ~TRunPollMark();
  TRunPollMark(const TRunPollMark&) = delete;
  TRunPollMark& operator=(const TRunPollMark&) = delete;
};
// The top-left corner of a box of the given size when `alive` boxes are open.
void ProgressBoxPosition(int alive, int width, int height, int& left, int& top);
// The percentage drawn in the bar and the bar's filled width.
std::string ProgressPercentText(double fraction);
int ProgressBarFill(int barWidth, double fraction);

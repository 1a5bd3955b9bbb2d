#pragma once
// The "Sleep & Learning Timeline" window: the sleep log and the learning timeline day by day, entering
// and marking sleep blocks, and the analysis pages over the sleep model; and the small sleep propensity
// window of three days.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plan_sleep/sleep_files.h"
#include "statistics/graph.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTabWidget;
class QToolButton;
class TGraphBox;

class TSleepForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSleepForm(QWidget* parent = nullptr);
  ~TSleepForm() override;

  // The sleep log shown (the collection's, or one of the window's own while no collection is open).
  TSleepClass* Sleep() const;
  TSleepGeometry Geo;
  TSleepSettings Settings;
  struct TSelection {
    std::int32_t Day = 0;
    std::int32_t Block = 0;
  } Selection;
  bool Info = false, Trace = false, Consolidate = false, Approximations = false;
  bool RelativeHours = false, ClearStart = false, ClearFinish = false;
  int Picking = 0;
  // The first click of a block being entered; AddDay 0 when none.
  std::int32_t AddDay = 0;
  double AddHour = 0;
  int AddX = 0;
  bool Blink = false;
  QTimer AddingTimer;
  double MinimumSleep = 0.2;
  THomeostaticResult Homeostatic;
  double Slope = 0, Intercept = 0;

  QTabWidget* Pages = nullptr;
  TGraphBox* TimelineBox = nullptr;
  TGraphBox* CircadianBox = nullptr;
  TGraphBox* PhaseBox = nullptr;
  TGraphBox* AlertnessBox = nullptr;
  TGraphBox* DistributionBox = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QLabel* FromLabel = nullptr;
  QLabel* ToLabel = nullptr;
  QLabel* CasesLabel = nullptr;
  QLabel* FormulaLabel = nullptr;
  QLineEdit* MinLengthE = nullptr;
  QToolButton* AbsoluteBtn = nullptr;
  QToolButton* InfoBtn = nullptr;   // down while Info is on
  QToolButton* TraceBtn = nullptr;  // down while Trace is on
  std::vector<QToolButton*> ConsolidateButtons;
  QMenu* PopupMenu = nullptr;
  QAction* MIForcedAwakening = nullptr;
  QAction* MIDelayedRetirement = nullptr;
  TGraph Graph;
  std::string StatusText;

  // Hooks for the file dialogs (tests answer them): the chosen path, empty when cancelled.
  std::function<std::string(const std::string& folder, const std::string& proposed)> ChooseImportFile;
  std::function<std::string(const std::string& folder, const std::string& proposed)> ChooseSaveAsFile;
  std::function<void()> OnBeep;

  void FormShow();
  void ComputeGeometry();
  void ComputeSleepModelNow();
  void RefreshScrollRange();
  void ScrollToEnd();
  void SetTopDay(std::int32_t d);
  void RepaintPages();
  void PageChanged(int index);
  void ShowRangeCaptions();

  // Mouse on the timeline (box coordinates).
  void TimelineMouseDown(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void TimelineMouseMove(int x, int y);
  void CancelAdding();
  void EndPicking();
  void StepSelection(bool forward);
  void ToggleFlag(bool awakening);
  void DeleteSelectedBlock();
  void CloseCommand();

  // Commands.
  void Save();
  void SaveAs();
  void ImportTimelineFile();
  void GoToDay();
  void TestForOverlaps();
  void MailData();
  void ShowAlertnessPage();
  void SaveAlertnessFile();
  void FillDistribution();
  void OpenPropensity(std::int32_t day);

  // Painting (also used by the tests on an image).
  void PaintTimeline(QPainter& p);
  void PaintCircadian(QPainter& p, QSize size);
  void PaintPhaseShift(QPainter& p, QSize size);
  std::string BlockDataText() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void reject() override;
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildMenus();
  void Beep();
  void PaintBlock(QPainter& p, const TTimeBlock& b, std::int32_t day, QColor c);
  void AddingTick();
  std::int32_t FirstVisibleDay() const;
  std::int32_t LastDayOfBoth() const;
  std::unique_ptr<TSleepClass> ownSleep_;
  bool shown_ = false;
};

// The sleep propensity window of three days around a center day.
class TSleepGraph : public QDialog {
  Q_OBJECT
 public:
  TSleepGraph(const TSleepClass& log, std::int32_t center, int dayWidth, QWidget* parent = nullptr);
  std::int32_t Center = 1;
  int DayWidth = 200;
  int CursorX = 0;
  TGraphBox* Upper = nullptr;
  TGraphBox* Bottom = nullptr;
  std::function<void()> OnBeep;
  void PaintUpper(QPainter& p, QSize size);
  void PaintBottom(QPainter& p, QSize size);
  void NextDay();
  void PreviousDay();

 private:
  const TSleepClass& log_;
};

// Flushes the open learning block and shows the window modally.
void ShowSleepTimeline(QWidget* parent = nullptr);

// The shell's answers to the collection, the element data window and the statistics window.
#include "shell/ui/window_links.h"

#include "collection/ui/rep_history_form.h"
#include "foundation/ui/ui_helpers.h"
#include "scheduling/ui/element_parameters_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QToolBar>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "navigation/ui/browser.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/layouts.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/status_bar_window.h"

namespace {
// fromStdString reads the bytes as UTF-8, so the strings handed to these links have to be UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// ---- the collection ----

void TCommitLink::ShowItemRepetitionData(const TRepetitionData& data) {
  // With no element data window there is nowhere to show the repetition, and the data is simply
  // dropped.
  if (TElementDataWindow* window = ElementDataWindow()) window->ShowItemRepetitionData(data);
}

// ---- the element data window ----

std::int32_t TElementDataLink::ElementWindowElement() { return ElWind ? ElWind->ElementNo() : 0; }

// The links are installed before the element window is created, so ElWind can be null here;
// without it the answer is false, and the setters below do nothing.
bool TElementDataLink::NextRepetitionPageShown() { return ElWind && ElWind->ActivePage() == PageNextRepetition; }

void TElementDataLink::SetPriorityPanel(const std::string& text) {
  if (ElWind) ElWind->PriorityPanel->setText(Q(text));
}

void TElementDataLink::SetDatePanel(const std::string& text) {
  if (ElWind) ElWind->DatePanel->setText(Q(text));
}

void TElementDataLink::SetNavigationHint(const std::string& text) {
  // Qt shows a tooltip that looks like HTML as rich text, so the hint goes through PlainToolTip
  // rather than being set directly.
  if (ElWind) ElWind->NavigationBar->setToolTip(PlainToolTip(Q(text)));
}

void TElementDataLink::SetStatusHint(const std::string& text) { main_.ShowStatusText(text); }

void TElementDataLink::SetElementType(std::int32_t element, ElementType type) {
  // With no open collection the request is dropped here, before the element window's mode is
  // touched or TheCollection() is asked for.
  if (!CollectionIsOpen()) return;
  // A graded repetition of the element is dropped before its type changes under it.
  if (ElWind && ElWind->ElementNo() == element) ElWind->Core().SetElementMode(emDisplay);
  TheCollection().ChangeElementType(element, type, true, true);
}

void TElementDataLink::EditElementParameters(std::int32_t element) {
  // The shown element through the element window, which commits its graded repetition first.
  if (ElWind && ElWind->ElementNo() == element)
    ElWind->EditElementParameters();
  else
    ::EditElementParameters(ElWind, element);
}

void TElementDataLink::ActivateElementWindow() {
  if (ElWind) ElWind->ActivateWindow();
}

// ---- the statistics window ----

void TStatsWindowLink::SetStatusCounters(const std::string& memorized, const std::string& outstanding) {
  // The base class keeps its own copy of the counters, so they are stored even when there is no
  // status bar window to show them; without this call only the window would know them.
  TStandInStatsWindowNeighbours::SetStatusCounters(memorized, outstanding);
  if (TStatBar* bar = StatBar()) bar->SetCounters(memorized, outstanding);
}

// The alarm lives in the main window's timers, which TPlanLink reads and sets as well, so the
// statistics window and the plan see one and the same alarm.
TDateTime TStatsWindowLink::AlarmTime() { return main_.Timers().AlarmTime(); }

void TStatsWindowLink::SetAlarm(double minutes) { main_.Timers().SetAlarm(minutes); }

void TPlanLink::SetAlarm(double minutes) { main_.Timers().SetAlarm(minutes); }
void TPlanLink::PostCancelAlarm() { main_.Timers().PostCancelAlarm(); }
TDateTime TPlanLink::AlarmTime() { return main_.Timers().AlarmTime(); }
std::string TPlanLink::AlarmSoundFile() { return main_.Timers().AlarmSoundPath(); }
void TPlanLink::SetAlarmSoundFile(const std::string& path) { main_.Timers().SetAlarmSoundPath(path); }
void TPlanLink::HideUndockedToolbars() { main_.HideUndockedToolbars(); }
void TPlanLink::ShowToolbars() { main_.ShowToolbars(); }

void TStatsWindowLink::CancelAlarm() {
  // Cancelled at once so the window's alarm row shows it; the posted part also frees the alarm dialog.
  main_.Timers().CancelAlarm();
  main_.Timers().PostCancelAlarm();
}

void TStatsWindowLink::ActivateElementWindow() {
  if (ElWind) ElWind->ActivateWindow();
}

void TStatsWindowLink::HideUndockedToolbars() { main_.HideUndockedToolbars(); }

void TStatsWindowLink::ShowToolbars() { main_.ShowToolbars(); }

void TStatsWindowLink::GenerateStatisticsReport() { main_.GenerateStatisticsReport(); }
// The leading :: picks the free function. Without it the member would call itself without end;
// SaveLastUsedLayout below needs it for the same reason.
void TStatsWindowLink::OpenWorkload() { ::OpenWorkload(); }

void TStatsWindowLink::ApplyReadingLayout() {
  if (TWindowLayouts* layouts = Layouts()) layouts->ApplyReadingLayout();
}

// Gives the number of elements now in the random test queue and the count the main window holds in
// RandomTestCount. When there is no collection or no queue it returns false and leaves both
// arguments as they were, so a caller may read them only after true.
bool TStatsWindowLink::RandomSetCounts(std::int32_t& current, std::int32_t& initial) {
  if (!CollectionExists() || !TheCollection().RandomTestQueue) return false;
  current = TheCollection().RandomTestQueue->Count();
  initial = main_.RandomTestCount;
  return true;
}

// ---- the workload window ----

bool TWorkloadLink::ChooseFileToSave(const std::string& folder, const std::string& name, std::string& path) {
  // The main window does the asking and fills in path; the result is handed on unchanged, so the
  // caller has to test it before writing to path.
  return main_.ChooseFileToSave(folder, name, path, {}, "workload data");
}

void TWorkloadLink::BrowseSubsetFile(const std::string& path) { main_.BrowseSubsetFile(path); }

void TWorkloadLink::BrowseOutstanding(std::int32_t first, std::int32_t last, int type) {
  // The casts keep only the low bits, so first and last have to lie within 0 to 65535 and type
  // within 0 to 255.
  main_.OpenOutstandingBrowser(std::uint16_t(first), std::uint16_t(last), std::uint8_t(type));
  // The element window takes the keys; the browser of the day stays in front of it.
  if (ElWind) ElWind->ActivateWindow();
  if (TBrowser* browser = BrowserOfKind(ikOutstanding)) browser->raise();
}

void TWorkloadLink::ActivateElementWindow() {
  if (ElWind) ElWind->ActivateWindow();
}

std::string TWorkloadLink::StoredDateFormat() { return main_.Settings.Workload.DateFormat; }

void TWorkloadLink::StoreDateFormat(const std::string& format) { main_.Settings.Workload.DateFormat = format; }

std::array<int, 3> TWorkloadLink::ColumnWidths(bool monthly) {
  return monthly ? main_.Settings.Workload.MColWidth : main_.Settings.Workload.ColWidth;
}

// Monthly and daily views keep separate widths. The conditional yields a reference to one of the
// two arrays, so the assignment writes straight into the settings, and ColumnWidths reads the same
// array back for the same flag.
void TWorkloadLink::StoreColumnWidths(bool monthly, const std::array<int, 3>& widths) {
  (monthly ? main_.Settings.Workload.MColWidth : main_.Settings.Workload.ColWidth) = widths;
}

bool TWorkloadLink::StoredBounds(std::array<int, 4>& bounds) {
  const TWorkloadSettings& w = main_.Settings.Workload;
  // A width or height of zero or less counts as no stored position: 0 by 300 returns false and
  // leaves bounds untouched. Left and Top are not tested, since a window on a second screen can
  // have negative coordinates.
  if (w.Width <= 0 || w.Height <= 0) return false;
  bounds = {w.Left, w.Top, w.Width, w.Height};
  return true;
}

// The order is left, top, width, height, the same as StoredBounds returns; changing one without
// the other would swap positions and sizes.
void TWorkloadLink::StoreBounds(const std::array<int, 4>& bounds) {
  TWorkloadSettings& w = main_.Settings.Workload;
  w.Left = bounds[0];
  w.Top = bounds[1];
  w.Width = bounds[2];
  w.Height = bounds[3];
}

void TWorkloadLink::HideUndockedToolbars() { main_.HideUndockedToolbars(); }

void TWorkloadLink::ShowToolbars() { main_.ShowToolbars(); }

void TWorkloadLink::SaveLastUsedLayout() { ::SaveLastUsedLayout(); }

void TTextSearchLink::HideUndockedToolbars() { main_.HideUndockedToolbars(); }

void TTextSearchLink::ShowToolbars() { main_.ShowToolbars(); }

// The result has to be kept and passed to UnlockDeactivation, which hands it back to the main
// window.
bool TTextSearchLink::LockDeactivation() { return main_.LockDeactivation(true); }

void TTextSearchLink::UnlockDeactivation(bool locked) { main_.UnlockDeactivation(locked); }

void TTextSearchLink::ElementWindowDefaultFocus() {
  if (ElWind) ElWind->SetDefaultFocus();
}

// ---- installing ----

void TWindowLinks::Install() {
  SetCommitNeighbours(&Commit);
  SetElementDataNeighbours(&ElementData);
  SetStatsWindowNeighbours(&Stats);
  SetWorkloadNeighbours(&Workload);
  SetTextSearchNeighbours(&TextSearch);
  SetPlanMainWindow(&Plan);
  SetTasklistNeighbours(&Tasklist);
  SetTaskManagerNeighbours(&TaskManager);
  SetElementNeighbours(&TaskElements);
  SetAlgorithmNeighbours(&Algorithm);
  installed_ = true;
}

// Safe to repeat, as the destructor calls it again after an explicit call. Each link is compared
// by address with the one now in use, so a link that someone else installed later stays in place,
// and only our own are replaced by null.
void TWindowLinks::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  if (&CommitNeighbours() == &Commit) SetCommitNeighbours(nullptr);
  if (&ElementDataNeighbours() == &ElementData) SetElementDataNeighbours(nullptr);
  if (&StatsWindowNeighbours() == &Stats) SetStatsWindowNeighbours(nullptr);
  if (&WorkloadNeighbours() == &Workload) SetWorkloadNeighbours(nullptr);
  if (&TextSearchNeighbours() == &TextSearch) SetTextSearchNeighbours(nullptr);
  if (&PlanMainWindow() == &Plan) SetPlanMainWindow(nullptr);
  if (&TasklistNeighbours() == &Tasklist) SetTasklistNeighbours(nullptr);
  if (&TaskManagerNeighbours() == &TaskManager) SetTaskManagerNeighbours(nullptr);
  if (&ElementNeighbours() == &TaskElements) SetElementNeighbours(nullptr);
  if (&AlgorithmNeighbours() == &Algorithm) SetAlgorithmNeighbours(nullptr);
}

void TAlgorithmLink::Beep() { QApplication::beep(); }

// The history form gets the element window as its parent widget, or the main window when there is
// none. Both are cast to QWidget* because the conditional needs one common type.
void TElementDataLink::ShowRepetitionHistory(std::int32_t element) {
  ::ShowRepetitionHistory(element, ElWind ? static_cast<QWidget*>(ElWind) : static_cast<QWidget*>(&main_));
}

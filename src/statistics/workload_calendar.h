#pragma once
// The texts of the workload calendar: per day (one column group per month) and per month (one block per
// year) the scheduled work or the recorded learning in six views, their sums and averages, where a day
// lies in the daily grid, and the CSV export of all days.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDatabase;

enum TWorkloadViewType : int {
  wvWorkload = 0, wvItemsOnly, wvTopicsOnly, wvRetention, wvRepetitions, wvNewItems
};
const std::array<std::string, 6>& WorkloadTypeNames();
// Colour of the type combo, 0x00BBGGRR.
std::int32_t WorkloadTypeColour(int type);
// Index of the name; -1 for an unknown one.
int WorkloadTypeOfName(const std::string& name);

// Names and patterns of the date formats ("Default" "c, ddd", "Full", "Classic", "Weekday", "Simple").
const std::vector<std::pair<std::string, std::string>>& WorkloadDateFormats();
// The pattern of a name; the current pattern for an unknown name.
std::string WorkloadDateFormatOfName(const std::string& name, const std::string& current);

struct TWorkloadTotals {
  double Total = 0;  // scheduled (types 0 to 2)
  std::int32_t GradedByDay = 0, AllByDay = 0, GradedByPrevious = 0, AllByPrevious = 0, NewItems = 0;
  double RecallSum = 0, ConsolidationSum = 0;  // graded x retention
};

struct TDayCell {
  std::int32_t Day = 0;  // collection day number (0 for a blank row)
  std::string Number, Date, Value;
  std::int32_t Colour = -1;  // background of the number cell (0x00BBGGRR), -1 the type's own
};

struct TMonthColumn {
  std::string Header;              // "mmm yyyy"
  std::array<TDayCell, 31> Days;   // rows 1..31; after the month's end blank
  std::string Sum, Average;        // rows 33 and 34
};

// One month of the daily grid.
TMonthColumn FillMonthColumn(TDatabase& db, int type, int month, int year, const std::string& dateFormat);
std::string DailySumText(int type, const TWorkloadTotals& t);
std::string DailyAverageText(int type, int firstRow, const TWorkloadTotals& t, int lastRow);

struct TMonthCell {
  std::int32_t Month = 0;  // collection month number
  std::string Number, Date, Value;
};
struct TYearBlock {
  std::string Year;
  std::array<TMonthCell, 12> Months;
  std::string Annual, Monthly, Daily;
};
TYearBlock FillYearBlock(TDatabase& db, int type, int year);

// Group (1-based) and row (the day of the month) of day d in a daily grid whose first month is
// firstMonth/firstYear with that many groups; false when d is not shown.
bool FocusDayCell(TDatabase& db, int firstMonth, int firstYear, int groups, std::int32_t d, int& group, int& row);

// The CSV export: the header line and the line of one day.
std::string WorkloadCsvHeader();
std::string WorkloadCsvLine(TDatabase& db, std::int32_t day);
// Writes lines 1..LastWorkloadDay to path; progress(done, total) returns false to stop. False when the
// file cannot be written (reported).
bool ExportWorkloadCsv(TDatabase& db, const std::string& path,
                       const std::function<bool(std::int32_t, std::int32_t)>& progress = {});

// What the workload window asks of the windows around it; the stand-in has no browser and no file
// chooser, so the view and export commands are shown disabled. Tests derive from it.
class IWorkloadNeighbours {
 public:
  virtual ~IWorkloadNeighbours() = default;
  virtual bool CanBrowse() { return false; }
  // A day's repetition history subset, or the elements outstanding on days first..last of a view type.
  virtual void BrowseSubsetFile(const std::string& path) {}
  virtual void BrowseOutstanding(std::int32_t first, std::int32_t last, int type) {}
  virtual bool CanChooseFile() { return false; }
  // The main window's save chooser, which asks before an existing file is replaced.
  virtual bool ChooseFileToSave(const std::string& folder, const std::string& name, std::string& path) {
    return false;
  }
  virtual void ActivateElementWindow() {}
  // The date format kept with the program's settings.
  virtual std::string StoredDateFormat();
  virtual void StoreDateFormat(const std::string& format) {}
  // The kept widths of the three columns of a month's group (daily grid) or a year's block (monthly).
  virtual std::array<int, 3> ColumnWidths(bool monthly) {
    return monthly ? std::array<int, 3>{30, 100, 70} : std::array<int, 3>{60, 140, 50};
  }
  virtual void StoreColumnWidths(bool monthly, const std::array<int, 3>& widths) {}
  // The window's left, top, width and height kept with the program's settings (false: none kept).
  virtual bool StoredBounds(std::array<int, 4>& bounds) { return false; }
  virtual void StoreBounds(const std::array<int, 4>& bounds) {}
  // The main window's floating toolbars step aside while the calendar is the active window.
  virtual void HideUndockedToolbars() {}
  virtual void ShowToolbars() {}
  // The window layout "Last used" saved as the calendar opens, so closing it gives the arrangement back.
  virtual void SaveLastUsedLayout() {}
};
IWorkloadNeighbours& WorkloadNeighbours();
void SetWorkloadNeighbours(IWorkloadNeighbours* neighbours);

// The date format of the daily grid (kept in the main settings by the shell).
extern std::string WorkloadDateFormat;

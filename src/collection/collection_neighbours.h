#pragma once
// What the collection asks of the windows above it (main window, element window, contents, statistics).
// The shell installs its implementation at start-up; the collection never includes window code.
#include <cstdint>
#include <string>

#include "collection/fonts.h"

class ICollectionNeighbours {
public:
  virtual ~ICollectionNeighbours() = default;
  // Main settings "Learning"/"Midnight shift": hours (0..255) by which the collection's day starts late.
  virtual int MidnightShift() = 0;
  // The main window's font: the default of the collection's fonts.
  virtual TFont MainWindowFont() = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // Whether the interface labels come from a translation table (hints are then forced on).
  virtual bool InterfaceTranslated() = 0;
  virtual bool HintsShown() = 0;
  virtual void SetHintsShown(bool shown) = 0;
  virtual void UpdateHintsBox() = 0;
  // The layout chosen for a new collection, taken (and forgotten) by its first settings load.
  virtual std::string TakeNewCollectionLayout() = 0;
  virtual void SetDefaultLayout(const std::string& layout) = 0;
  // WM_USER+14 to the main window: the clock and the header file's date disagree.
  virtual void PostClockWarning() = 0;
  // The element filters "Last used" and "Leech" of the collection's filter file.
  virtual void ReadFilters() = 0;
  // ElementCaption of the element components: "Element #n" when it cannot say more.
  virtual std::string ElementCaption(std::int32_t n) = 0;
  // TElWind.StopLearning.
  virtual void StopLearning() = 0;
  // TStats.RefreshStatistics.
  virtual void RefreshStatistics() = 0;
  // TKRMain.CopyCollection: the header file and folder of the collection at sourceBase copied (moved) to
  // targetBase; false, after its own message, when the copy failed.
  virtual bool CopyCollection(const std::string& sourceBase, const std::string& targetBase, bool move) = 0;
  // The element data window shows the element anew when it shows it.
  virtual void RefreshElementData(std::int32_t element) {}
  // After the reset of the whole collection: the contents windows take the caption and read their trees
  // anew (TContents.UpdateCaption), every open browser shows its elements anew (TKRMain.RefreshBrowsers),
  // the element data window refills for the shown element when there is one (TParams.ShowElementData) and
  // shows no predicted repetition (TParams.ClearRepetitionData), and the element window leaves any
  // learning page (TElWind.SetElementMode with the display mode).
  virtual void ShowCollectionReset(std::int32_t shown) {}
  // TKRMain.FillCategoryCombo and TKRMain.FillTasklistCombo on the main window's own boxes, around the
  // current category and task list.
  virtual void FillCategoryCombo() {}
  virtual void FillTasklistCombo() {}
};

ICollectionNeighbours& CollectionNeighbours();
// Installs the shell's implementation; null restores the stand-in.
void SetCollectionNeighbours(ICollectionNeighbours* neighbours);

// Stand-in until the main and element windows register theirs; also what tests derive from.
class TStandInNeighbours : public ICollectionNeighbours {
public:
  int MidnightShift() override { return midnightShift; }
  TFont MainWindowFont() override { return TFont{}; }
  int ScreenWidth() override { return 1024; }
  int ScreenHeight() override { return 768; }
  bool InterfaceTranslated() override { return false; }
  bool HintsShown() override { return hints; }
  void SetHintsShown(bool shown) override { hints = shown; }
  void UpdateHintsBox() override {}
  std::string TakeNewCollectionLayout() override { return {}; }
  void SetDefaultLayout(const std::string&) override {}
  void PostClockWarning() override { ++clockWarnings; }
  void ReadFilters() override {}
  std::string ElementCaption(std::int32_t n) override { return "Element #" + std::to_string(n); }
  void StopLearning() override {}
  void RefreshStatistics() override {}
  // No main window copies here: nothing is copied, and the caller hears of a failure.
  bool CopyCollection(const std::string&, const std::string&, bool) override { return false; }

  int midnightShift = 0;
  bool hints = true;
  int clockWarnings = 0;
};

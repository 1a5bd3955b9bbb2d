#pragma once
// TElWind: the element window. Shows one element of the open collection as its component controls,
// with the learning pages at the bottom and the navigation bar on top. The decisions live in
// TElWindCore; a private view object of this window carries them out on screen (IElWindView).
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>

#include "element_window/element_window_core.h"

class TComponentHost;
class TDatabase;

class TElWind : public QMainWindow {
  Q_OBJECT
 public:
  explicit TElWind(TDatabase& db, QWidget* parent = nullptr);
  ~TElWind() override;

  TElWindCore& Core();
  TComponentHost& Components();
  std::int32_t ElementNo() const;

  void NewElement(std::int32_t element, int mode, std::int32_t previous);
  void GoToElement(std::int32_t element);
  void ActivateElement(bool resetMode);
  void DeactivateElement();
  void SaveElement();
  void FreeElement();
  void InvalidateComponents(bool forget);
  void ReloadElement();
  void ApplyUserLevel();
  // The Learn button: outstanding material, then new material, then the final drill.
  void LearnClick();

  // What the shell listens to.
  std::function<void()> OnQuit;                        // TElWind.QuitProgram
  std::function<void(std::int32_t)> OnElementShown;    // the contents window follows
  std::function<void()> OnRepetitionCommitted;         // the statistics window refreshes
  std::function<bool()> MainWindowVisible;             // FormClose asks only while it is visible
};

// The one element window of the run; null before the main block creates it.
extern TElWind* ElWind;

#pragma once
// The imports that build their elements in the element window (the folder import) run as the main window
// runs them: the element window's import steps installed for the scope, over the test's own element window
// or, without one, over a window made for the scope.
#include <memory>

#include "element_window/ui/el_wind.h"
#include "exchange/element_text_import.h"
#include "exchange/ui/element_window_neighbours.h"

struct TElementWindowImports {
  explicit TElementWindowImports(TDatabase& db) : own(ElWind ? nullptr : std::make_unique<TElWind>(db)) {
    SetImportNeighbours(&neighbours);
  }
  ~TElementWindowImports() { SetImportNeighbours(nullptr); }
  TElementWindowImports(const TElementWindowImports&) = delete;
  TElementWindowImports& operator=(const TElementWindowImports&) = delete;

  std::unique_ptr<TElWind> own;
  TElementWindowImportNeighbours neighbours;
};

#pragma once
// The statistics window shown over a real collection with the element window's learning core.
#include "element_window/element_window_fixture.h"
#include "statistics/statistics_rows.h"
#include "statistics/ui/statistics_window.h"

class TRecordingStatsNeighbours : public TStandInStatsWindowNeighbours {
 public:
  void ActivateElementWindow() override { ++activations; }
  int activations = 0;
};

class StatisticsWindowFixture : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    ResetStatisticsRowNames();
    SetStatsWindowNeighbours(&neighbours);
    window = std::make_unique<TStatisticsWindow>(db);
    window->showNormal();
  }
  void TearDown() override {
    window.reset();
    SetStatsWindowNeighbours(nullptr);
    ResetStatisticsRowNames();
    ElementWindowTest::TearDown();
  }

  std::string Row(const std::string& name) { return window->CellText(name); }
  // An item added as the collection adds one: the header counts it among its items.
  std::int32_t AddItem() {
    ++db.Header.Items;
    return AddElement(1, ElementType::Item);
  }

  TRecordingStatsNeighbours neighbours;
  std::unique_ptr<TStatisticsWindow> window;
};

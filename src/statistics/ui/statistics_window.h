#pragma once
// The statistics window: the open collection's counters, renewed after every repetition.
#include <QWidget>

class TDatabase;

class TStatisticsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TStatisticsWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TStatisticsWindow() override;
  // Recomputes and shows every counter.
  void RefreshStatistics();
};

TStatisticsWindow* StatisticsWindow();
TStatisticsWindow& EnsureStatisticsWindow(TDatabase& db, QWidget* parent = nullptr);

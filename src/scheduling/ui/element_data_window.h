#pragma once
// The element data window: the learning data of the element shown in the element window and the
// outcome a grade would have.
#include <QWidget>
#include <cstdint>
#include <string>

#include "collection/algorithm_repetition_data.h"
#include "collection/records.h"

class TDatabase;
class QAction;
class QMenu;
class QTableWidget;

class TElementDataWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TElementDataWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TElementDataWindow() override;
  // Shows the data of the element (0: none); the element window calls it whenever its element changes.
  void ShowElement(std::int32_t element);
  // Renews the shown data (after a commit).
  void Refresh();

  // The predicted outcome of grading the shown item (a computed, uncommitted repetition).
  void ShowItemRepetitionData(const TRepetitionData& data);
  // The predicted outcome of a repetition of the topic the element window shows.
  void ShowTopicRepetitionData(const TElementInfo& info);
  // Empties the prediction and the element window's date panel.
  void ClearRepetitionData();
  // Applies the edited value of the current row of the stored-parameter grid.
  void ApplyCellEdit();

  // The value of the row with that label in the stored-parameter grid (grid 1) or the prediction (grid 2).
  std::string CellText(int grid, const std::string& label) const;

  // The element of the last fill; edits and the difficulty command act on it.
  std::int32_t ShownElement = 0;

  QTableWidget* StringGrid1 = nullptr;
  QTableWidget* StringGrid2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MIDifficulty = nullptr;
  QAction* MINextWindow = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void FitGrids();
  template <class Texts>
  void FillPrediction(const Texts& texts);
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetInitialBounds();
  void StringGrid1RowMoved();
  void StringGrid1DblClick();
  void MIDifficultyClick();
  void MINextWindowClick();
  void ValueEdited(int row, int column);
  // Colours and hints of the value cells after a fill.
  void DecorateGrid(QTableWidget* grid);
  int RowOfLabel(const QTableWidget* grid, const std::string& label) const;

  TDatabase& db_;
  bool filling_ = false;
};

// The window of the run, created on first use; null until then.
TElementDataWindow* ElementDataWindow();
TElementDataWindow& EnsureElementDataWindow(TDatabase& db, QWidget* parent = nullptr);

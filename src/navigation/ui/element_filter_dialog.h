#pragma once
// The element filter dialog: ranges of repetition data, admitted types and statuses, and named filters
// kept in the collection's "filter.ini". Mode 0 edits the browser filter, mode 1 the leech filter.
#include <QDialog>
#include <array>

#include "navigation/element_filter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TElementFilter : public QDialog {
  Q_OBJECT
 public:
  explicit TElementFilter(int mode, QWidget* parent = nullptr);

  const int Mode;
  TElementFilterRecord Filter;

  // The ranges in the order of the dialog; each a box and its min and max edits.
  enum Range { rgPriority, rgRep, rgLap, rgLastRep, rgNextRep, rgInt, rgOrd, rgAF, rgUF, rgFI, rgPost, RangeCount };
  std::array<QCheckBox*, RangeCount> Boxes{};
  std::array<QLineEdit*, RangeCount> MinEdits{}, MaxEdits{};
  QCheckBox *TopicBox, *ItemBox, *TaskBox, *PendingBox, *MemorizedBox, *DismissedBox;
  QComboBox* FilterCombo;
  QPushButton *SaveFilterBtn, *DeleteFilterBtn, *SetMinLastRep, *SetMaxLastRep, *SetMinNextRep, *SetMaxNextRep,
      *OKBtn, *CancelBtn;

  // Loads the filter of the mode (with its stored section) and shows it.
  void FormShow();
  void ShowFilter();
  // Reads the controls into Filter; false after "Cannot compute filter data".
  bool ReadDialog();
  // The checks of closing with OK; false keeps the dialog open.
  bool CanClose();
  void OKClick();
  void SaveFilterClick();
  void DeleteFilterClick();
  void FilterComboChange();
  void BoxClick(int range);
  void DateButtonClick(QLineEdit* edit);
  void done(int result) override;

 private:
  void SetRangeTexts(int range);
};

// Shows the dialog modally; true when it closed with OK.
bool EditElementFilter(int mode, QWidget* parent);

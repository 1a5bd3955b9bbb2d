#pragma once
// TRepHistoryForm: the repetition history of one element, newest first, in a small stay-on-top window.
#include <QDialog>
#include <cstdint>

class QAction;
class QMenu;
class QTableWidget;

class TRepHistoryForm : public QDialog {
  Q_OBJECT
 public:
  TRepHistoryForm(std::int32_t element, QWidget* parent = nullptr);
  ~TRepHistoryForm() override;

  void FormShow();
  void Close1Click();
  void MICopyClick();
  // Asks, then deletes the element's repetition history and closes.
  void MIDeleteClick();
  // The grid as text: each cell followed by one blank, each row ended by CR LF.
  std::string GridText() const;

  QTableWidget* StringGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Close1 = nullptr;
  QAction* MICopy = nullptr;
  QAction* MIDelete = nullptr;
  std::int32_t Element = 0;
};

// Brings the open window to the front, else opens it on element (refused outside 1..N).
void ShowRepetitionHistory(std::int32_t element, QWidget* owner);
// The open window, null when none.
TRepHistoryForm* RepetitionHistoryWindow();

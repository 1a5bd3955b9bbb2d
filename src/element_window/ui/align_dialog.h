#pragma once
// The dialog that lines up the selected components of the element window.
#include <QDialog>

#include "element_window/box_alignment.h"

class QButtonGroup;

class TAlignDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAlignDlg(QWidget* parent);
  TAlignChoices Choices() const;
  // Checks the choices' buttons (tests and callers that remember them).
  void SetChoices(const TAlignChoices& choices);

 private:
  QButtonGroup *horizontal_ = nullptr, *vertical_ = nullptr, *width_ = nullptr, *height_ = nullptr;
};

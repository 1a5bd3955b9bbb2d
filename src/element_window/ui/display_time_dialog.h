#pragma once
// TShowTimeDialog: edits a display-time set (DisplayAt, or PlayAt of a sound) as eight check boxes, one
// per element mode. The boxes of editing and dragging stay checked.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QPushButton;

class TShowTimeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TShowTimeDialog(QWidget* parent = nullptr);

  // The set being edited; after OK the edited set.
  std::uint8_t Flags = 0;

  // Shows the bits of Flags in the boxes (done when the dialog is shown).
  void FormShow();
  // Takes the boxes into Flags and closes with OK.
  void OKClick();
  // Unchecks the boxes of bits 2..7; the dialog stays open.
  void ClearClick();

  // Box of bit n (0..7).
  QCheckBox* Box(int bit) const { return boxes_[std::size_t(bit)]; }
  QCheckBox *AtEditing = nullptr, *AtDragging = nullptr, *AtBrowsing = nullptr, *CheckBox4 = nullptr,
            *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr;
  QPushButton *OK = nullptr, *Cancel = nullptr, *Clear = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::array<QCheckBox*, 8> boxes_{};
};

// Runs the dialog modally near the mouse and returns the edited set, or flags unchanged after Cancel.
std::uint8_t ShowDisplayTimeDialog(std::uint8_t flags, const std::string& caption);

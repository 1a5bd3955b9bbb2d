#pragma once
// A small chooser of one registry member: the members by name, the current one selected, a typed
// beginning jumping to the first member that starts with it.
#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;
class QListWidget;
class TRegistry;

class TMemberChooser : public QDialog {
  Q_OBJECT
 public:
  TMemberChooser(QWidget* parent, TRegistry& registry, const QString& caption, std::int32_t current);
  // The member taken with OK (0 when none was selected).
  std::int32_t Chosen() const;
  QLineEdit* NameEdit = nullptr;
  QListWidget* Members = nullptr;

 private:
  void JumpTo(const QString& typed);
};

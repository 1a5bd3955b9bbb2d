#pragma once
// TTasklistEditor: the pane beside the tasklist registry's member list that edits the selected list's
// record: its category, its archive category, and the default value and time of its tasks. Every change
// is written to tasklist.dat at once.
#include <QWidget>
#include <cstdint>
#include <functional>

#include "registries/category_tasklist.h"
#include "registries/ui/registry_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TRegistry;

class TTasklistEditor : public QWidget, public IRegistryChooserClient {
  Q_OBJECT
 public:
  TTasklistEditor(TRegistry& tasklists, QWidget* parent = nullptr);

  // The list being edited; the registry window fills both and calls ShowTasklist.
  std::int32_t Member = 0;
  TTasklistRecord EditedTasklist;

  // Opens the category chooser (20 category, 21 archive) from the current member; the choice comes back
  // through SetCategory.
  std::function<void(int mode, std::int32_t current)> PickCategory;
  // Esc: the focus goes back to the member list; after a pick the registry window comes to the front.
  std::function<void()> FocusMemberList, BringRegistryToFront;

  void ShowTasklist();
  void SetCategory(std::int32_t member, int mode);
  void RegistryMemberChosen(std::int32_t member, std::uint8_t linkType) override { SetCategory(member, linkType); }
  void TimeEditExit();
  void ValueEditExit();
  void AutoEvaluateClick();

  QLineEdit *CategoryEdit, *ArchiveEdit, *ValueEdit, *TimeEdit;
  QLabel* PriorityLabel;
  QToolButton *CategoryBtn, *ArchiveBtn;
  QCheckBox* AutoEvaluate;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Write();
  std::string CategoryName(std::int32_t member) const;

  TRegistry& tasklists_;
  bool showing_ = false;
};

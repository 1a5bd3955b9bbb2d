#pragma once
// TCategoryEditor: the pane beside the category registry's member list that edits the selected
// category's record (templates, root and hook, AutoMerge, forgetting index, ordinal). Every change is
// written to category.dat at once.
#include <QCheckBox>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "registries/category_tasklist.h"

class QLineEdit;
class QMenu;
class QToolButton;
class TRegistry;

// A three-state box that goes unchecked, checked, grayed and round again.
class TThreeStateBox : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override;
};

// Codes with which the editor asks other windows to pick something.
enum : int { ceItemTemplate = 22, ceTopicTemplate = 23, ceTaskTemplate = 24, ceRoot = 25, ceHook = 26 };

class TCategoryEditor : public QWidget {
  Q_OBJECT
 public:
  // templates may be null (then every template shows as its number).
  TCategoryEditor(TRegistry& categories, TRegistry* templates, QWidget* parent = nullptr);
  ~TCategoryEditor() override;

  // The category being edited; the registry window fills both and calls ShowCategoryData.
  std::int32_t Member = 0;
  TCategoryRecord Record;

  // The element's display title (root and hook).
  std::function<std::string(std::int32_t)> ElementTitle;
  // Opens the template chooser (codes 22..24) or the contents window's branch picking (25, 26),
  // starting from the current value; the answer comes back through SetTemplate or SetBranch. A
  // button without its chooser is disabled.
  std::function<void(int code, std::int32_t current)> PickTemplate, PickBranch;
  // Where the template chooser opens: the screen point below the lower left corner of the button
  // that asked for it.
  QPoint ChooserPlace;
  std::function<void()> EndPicking;
  // MIQuit: focus goes back to the member list.
  std::function<void()> FocusMemberList;

  void ShowCategoryData();
  void SetTemplate(std::int32_t member, int code);
  void SetBranch(std::int32_t element, int code);
  void LinkTemplateClick();
  void LinkTopicTemplateClick();
  void LinkTaskTemplateClick();
  void LinkRootClick();
  void LinkHookClick();
  void TemplateEditExit();
  void OrdinalEditExit();
  void FIEditExit();
  void AutoMergeBoxClick();
  void MIQuitClick();
  // Enables the link buttons by the choosers that are there.
  void UpdateLinkButtons();

  QToolButton *LinkTemplate = nullptr, *LinkTopicTemplate = nullptr, *LinkTaskTemplate = nullptr,
              *LinkRoot = nullptr, *LinkHook = nullptr;
  QLineEdit *TemplateEdit = nullptr, *RootEdit = nullptr, *HookEdit = nullptr, *OrdinalEdit = nullptr,
            *FIEdit = nullptr;
  TThreeStateBox* AutoMergeBox = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* MIQuit = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Write();
  void PickTemplateBelow(QToolButton* button, int code, std::int32_t current);
  std::string TemplateName(std::int32_t position);
  TRegistry& categories_;
  TRegistry* templates_;
};

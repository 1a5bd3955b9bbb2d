#pragma once
// TCatWizDlg: the wizard that creates a category (and, when asked, a task list of the same name): a
// place in the knowledge tree picked in the contents window's own tree, borrowed while the wizard is
// open, a name, and the templates.
#include <QDialog>
#include <QPointer>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <string>

#include "registries/category_tasklist.h"
#include "registries/ui/registry_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TContentsModel;
class TContentsWindow;
class TDatabase;

// What the wizard asks of the windows around it; a missing one leaves its button disabled or the step
// done by the collection alone.
struct TCategoryWizardLinks {
  // The template registry window as a chooser (22 item, 23 topic) over the wizard.
  std::function<bool(QObject* caller, int mode, std::int32_t current)> ChooseTemplate;
  // The new category's hook shown and selected in the contents window, the element shown in the element
  // window and dismissed without a question, its node image renewed.
  std::function<void(std::int32_t element)> ShowNewCategory;
  // The new element titled by the main window, which shows the title in every view.
  std::function<void(std::int32_t element, const std::string& title)> SetElementTitle;
  // The main window's category combo filled again.
  std::function<void()> FillCategoryCombo;
  // The contents window's own layout, applied once the wizard is gone.
  std::function<void()> ApplyContentsLayout;
};
TCategoryWizardLinks& CategoryWizardLinks();

class TCatWizDlg : public QDialog, public IRegistryChooserClient {
  Q_OBJECT
 public:
  explicit TCatWizDlg(TDatabase& db, QWidget* parent = nullptr);
  ~TCatWizDlg() override;

  TCategoryRecord WizardCategory;

  void SetTemplate(std::int32_t member, int mode);
  void RegistryMemberChosen(std::int32_t member, std::uint8_t linkType) override { SetTemplate(member, linkType); }
  void ShowPage(int page);
  int Page() const;
  void BackClick();
  void NextClick();
  // Creates the category, or returns to the name page after telling why not; true when created.
  bool FinishClick();
  // The element selected as the place (1, the root, when none is).
  std::int32_t SelectedElement() const;
  void SelectElement(std::int32_t element);

  QStackedWidget* Pages;
  // The contents window's tree, placed on the first page until the wizard closes.
  QPointer<QTreeView> Tree;
  QLineEdit* NameEdit;
  QCheckBox* TasklistBox;
  QLabel *ItemTemplateLabel, *TopicTemplateLabel;
  QPushButton *ChangeItemTemplate, *ChangeTopicTemplate, *BackBtn, *NextBtn, *FinishBtn, *CancelBtn, *HelpBtn;

 protected:
  // Closing, whichever way, gives the tree back to the contents window.
  void done(int result) override;

 private:
  void ShowTemplateNames();
  void CreateCategory(const std::string& name);
  void GiveTreeBack();
  TContentsModel* Model() const;

  TDatabase& db_;
  QPointer<TContentsWindow> contents_;
};

// The wizard shown modally; with createTasklist the task list box starts ticked.
void CategoryWizard(TDatabase& db, bool createTasklist, QWidget* parent);
void NewCategoryWizard(TDatabase& db, QWidget* parent);
void NewTasklistWizard(TDatabase& db, QWidget* parent);

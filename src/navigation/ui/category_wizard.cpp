/*
 * A modal dialog of three pages gathers a place in the tree, a name and two templates, then
 * creates a topic there and a category record whose root and hook are that topic. WizardCategory
 * carries the record from the constructor, where it is preset, through the template choices to
 * CreateCategory, which completes and stores it. The tree on the first page is on loan from the
 * contents window and must go back before the dialog is destroyed. Steps that touch other windows
 * go through the shared links, and CategoryWizard frames the dialog's whole life with the changes
 * to the contents window.
 */
#include "navigation/ui/category_wizard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "collection/database.h"
#include "foundation/ui/ui_helpers.h"
#include "collection/settings.h"
#include "foundation/access_level.h"
#include "foundation/help.h"
#include "foundation/ui/help_key.h"
#include "foundation/messages.h"
#include "foundation/ui/window_placement_ui.h"
#include "navigation/contents_tree.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "registries/registry.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// One object serves the whole program, built at the first call. ChooseTemplate has to be filled in
// before a wizard is constructed, because the constructor reads it once to enable the template
// buttons; the other links are looked up when they are needed.
TCategoryWizardLinks& CategoryWizardLinks() {
  static TCategoryWizardLinks links;
  return links;
}

TCatWizDlg::TCatWizDlg(TDatabase& db, QWidget* parent) : QDialog(parent), db_(db) {
  setObjectName("CatWizDlg");
  setWindowTitle("New category");
  Pages = new QStackedWidget(this);

  // Location: the contents window's tree, as the user left it (its open branches, its selected element,
  // its font); the contents window closes meanwhile.
  auto* location = new QWidget;
  auto* l = new QVBoxLayout(location);
  l->addWidget(new QLabel("Choose the place of the new category in the knowledge tree:"));
  // Held through a QPointer, so Model() turns null, rather than dangling, if the contents window
  // is destroyed while the wizard is open.
  contents_ = &EnsureContentsWindow(db_);
  Tree = contents_->LendTree(this);
  l->addWidget(Tree, 1);
  // A tree that comes without a selected element starts at the top node, so the first page has a
  // place to offer.
  if (!Model()->ElementAt(Tree->currentIndex())) Tree->setCurrentIndex(Model()->TopIndex());
  Pages->addWidget(location);

  auto* naming = new QWidget;
  auto* n = new QFormLayout(naming);
  NameEdit = new QLineEdit(naming);
  NameEdit->setObjectName("NameEdit");
  TasklistBox = new QCheckBox("create &tasklist", naming);
  TasklistBox->setObjectName("TasklistBox");
  // One letter per control across the pages and the buttons: N belongs to Next.
  n->addRow("Na&me:", NameEdit);
  n->addRow(TasklistBox);
  Pages->addWidget(naming);

  auto* templates = new QWidget;
  auto* t = new QFormLayout(templates);
  ItemTemplateLabel = new QLabel(templates);
  TopicTemplateLabel = new QLabel(templates);
  ChangeItemTemplate = new QPushButton("&Change", templates);
  ChangeItemTemplate->setObjectName("ChangeItemTemplate");
  ChangeTopicTemplate = new QPushButton("Ch&ange", templates);
  ChangeTopicTemplate->setObjectName("ChangeTopicTemplate");
  auto row = [](QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(a, 1);
    h->addWidget(b);
    return h;
  };
  t->addRow("Item template:", row(ItemTemplateLabel, ChangeItemTemplate));
  t->addRow("Topic template:", row(TopicTemplateLabel, ChangeTopicTemplate));
  Pages->addWidget(templates);

  auto* buttons = new QHBoxLayout;
  BackBtn = new QPushButton("< &Back", this);
  NextBtn = new QPushButton("&Next >", this);
  FinishBtn = new QPushButton("&Finish", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("&Help", this);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the name box would
  // then press one of them.
  for (QPushButton* b : {BackBtn, NextBtn, FinishBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages, 1);
  layout->addLayout(buttons);

  connect(BackBtn, &QPushButton::clicked, this, &TCatWizDlg::BackClick);
  connect(NextBtn, &QPushButton::clicked, this, &TCatWizDlg::NextClick);
  connect(FinishBtn, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetHelpContext(this, kCategoryRegistryHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kCategoryRegistryHelpContext)); });
  const bool choosing = CategoryWizardLinks().ChooseTemplate != nullptr;
  ChangeItemTemplate->setEnabled(choosing);
  ChangeTopicTemplate->setEnabled(choosing);
  // The chooser opens just below the pressed button.
  const auto choose = [this](QPushButton* button, int mode, std::int32_t current) {
    // The link is called without a test because the buttons that lead here stay disabled when it
    // is empty. A false answer means there is no chooser to move.
    if (!CategoryWizardLinks().ChooseTemplate(this, mode, current)) return;
    // Kept inside the screen: below a button near the right edge the chooser would open past it.
    if (TRegistryForm* chooser = RegistryWindow(rkTemplate))
      SetFrameBounds(chooser, QRect(button->mapToGlobal(QPoint(0, button->height())), chooser->frameGeometry().size()));
  };
  connect(ChangeItemTemplate, &QPushButton::clicked, this,
          [this, choose] { choose(ChangeItemTemplate, 22, WizardCategory.ItemTemplate); });
  connect(ChangeTopicTemplate, &QPushButton::clicked, this,
          [this, choose] { choose(ChangeTopicTemplate, 23, WizardCategory.TopicTemplate); });

  // The current category's record is the starting point.
  SetDefaultCategory(WizardCategory);
  if (db_.CategoryRegistry) {
    std::int32_t current = CollectionSettings.CurrentCategory;
    // The defaults set above remain when the current position is 0, lies past the registry's
    // highest or belongs to a deleted category.
    if (current > 0 && current <= db_.CategoryRegistry->HighestPosition && !db_.CategoryRegistry->IsDeletedMember(current))
      GetCategory(*db_.CategoryRegistry, current, WizardCategory);
  }
  ShowTemplateNames();
  ShowPage(0);
  resize(420, 480);
}

// Covers a dialog destroyed without passing through done, where the borrowed tree would be deleted
// along with the dialog's other children. After an ordinary close this is the second call.
TCatWizDlg::~TCatWizDlg() { GiveTreeBack(); }

// Accept, reject and the window's close button all end here, so one override covers them. Tree is
// not cleared: it keeps pointing at the widget as long as that exists, and CreateCategory still
// reads the selection through it.
void TCatWizDlg::done(int result) {
  GiveTreeBack();
  QDialog::done(result);
}

void TCatWizDlg::GiveTreeBack() {
  if (contents_) contents_->TakeTreeBack(this);
}

TContentsModel* TCatWizDlg::Model() const { return contents_ ? &contents_->Model() : nullptr; }

int TCatWizDlg::Page() const { return Pages->currentIndex(); }

// Page runs from 0 to 2. Back is enabled on 1 and 2, Next on 0 and 1, and Finish on 2 alone, so
// the user passes the name and the templates before finishing.
void TCatWizDlg::ShowPage(int page) {
  Pages->setCurrentIndex(page);
  BackBtn->setEnabled(page > 0);
  NextBtn->setEnabled(page < Pages->count() - 1);
  FinishBtn->setEnabled(page == Pages->count() - 1);
  // The title of the chosen place is proposed only for a blank name. Going back and picking
  // another place therefore keeps what the box holds, be it typed or proposed earlier.
  if (page == 1 && NameEdit->text().trimmed().isEmpty() && Tree && Model()) {
    const QModelIndex current = Tree->currentIndex();
    if (current.isValid()) NameEdit->setText(Q(Model()->TitleAt(current)));
  }
  if (page == 1) {
    // The proposed name is selected: typing replaces it.
    NameEdit->setFocus();
    NameEdit->selectAll();
  }
}

void TCatWizDlg::BackClick() {
  if (Page() > 0) ShowPage(Page() - 1);
}

void TCatWizDlg::NextClick() {
  if (Page() < Pages->count() - 1) ShowPage(Page() + 1);
}

// The root is also the answer when the tree or the contents window no longer exists, so
// CreateCategory gets a usable place in that case too.
std::int32_t TCatWizDlg::SelectedElement() const {
  const std::int32_t n = Tree && Model() ? Model()->ElementAt(Tree->currentIndex()) : 0;
  return n > 0 ? n : 1;
}

void TCatWizDlg::SelectElement(std::int32_t element) {
  TContentsModel* model = Model();
  if (!Tree || !model) return;
  // The branches down to the element are read and opened, so the place is seen where it lies.
  std::vector<std::int32_t> path;
  QModelIndex node = model->TopIndex();
  if (element > 1 && node.isValid() && PathFromRoot(db_, element, path))
    for (const std::int32_t step : path) {
      // The children must be loaded before IndexOf can be expected to find the next step among
      // them. For a path of 7 then 12, the top node is loaded and opened to find 7, then 7 is
      // loaded and opened to find 12. A step that is not found ends the descent, and the selection
      // stays as it was unless the lookup below finds the element.
      model->LoadChildren(node);
      Tree->expand(node);
      const QModelIndex child = model->IndexOf(step);
      if (!child.isValid()) break;
      node = child;
    }
  const QModelIndex index = model->IndexOf(element);
  if (index.isValid()) {
    Tree->setCurrentIndex(index);
    Tree->scrollTo(index);
  }
}

void TCatWizDlg::ShowTemplateNames() {
  const auto name = [this](std::int32_t member) {
    TRegistry* templates = db_.TemplateRegistry.get();
    if (member == 0 || !templates) return std::string("None");
    // The range is tested first, so IsDeletedMember is not asked about a position beyond the
    // registry. With a highest position of 40, member 57 reads "#deleted template# (Pos=57)".
    if (member > templates->HighestPosition || templates->IsDeletedMember(member))
      return "#deleted template# (Pos=" + std::to_string(member) + ")";
    std::string text;
    std::int32_t p = member;
    templates->GetMemberText(p, text);
    return text;
  };
  SetPlainText(ItemTemplateLabel, Q(name(WizardCategory.ItemTemplate)));
  SetPlainText(TopicTemplateLabel, Q(name(WizardCategory.TopicTemplate)));
}

// The modes are those the Change buttons pass to the chooser, and the choice returns here through
// RegistryMemberChosen. A topic template also becomes the task template if the task list box is
// ticked at that moment. Another mode changes nothing in the record.
void TCatWizDlg::SetTemplate(std::int32_t member, int mode) {
  if (mode == 22) {
    WizardCategory.ItemTemplate = member;
  } else if (mode == 23) {
    WizardCategory.TopicTemplate = member;
    if (TasklistBox->isChecked()) WizardCategory.TaskTemplate = member;
  }
  ShowTemplateNames();
}

bool TCatWizDlg::FinishClick() {
  std::string name = NameEdit->text().trimmed().toStdString();
  if (name.empty()) name = "New category";
  // Checked while the dialog is still open, so a name unfit for a file sends the user back to the
  // name page with the other choices intact. Without a task list the name is free of this rule.
  if (TasklistBox->isChecked() && !IsValidTasklistName(name)) {
    ShowInformation("Tasklist name must be a valid filename\r\nWrong name: " + name);
    ShowPage(1);
    return false;
  }
  // Accepting runs done, which returns the tree to the contents window before CreateCategory adds
  // a topic through that window.
  accept();
  CreateCategory(name);
  return true;
}

// The order follows from what each step needs: the topic's number goes into the record as root and
// hook, and adding the record yields the position used to make the category current and to assign
// the topic to it. The root takes no sibling, so with the root as the place the topic becomes its
// child.
void TCatWizDlg::CreateCategory(const std::string& name) {
  if (CurrentAccessLevel() != alFullAccess || !db_.CategoryRegistry) return;
  try {
    const std::int32_t place = SelectedElement();
    std::int32_t n = 0;
    if (TContentsWindow* contents = ContentsWindow()) {
      // The contents window's own path: the children limit is told and both contents windows show the topic.
      n = place == 1 ? contents->AddChild(0, 1, ElementType::Topic) : contents->AddSibling(0, place, ElementType::Topic);
    } else if (place == 1) {
      n = db_.AddElement(0, 1, ElementType::Topic, 2);
    } else {
      // After the selected element: before its next sibling, else last under its parent.
      const std::int32_t next = db_.NextSibling(place);
      // If parent 10 has the children 4 and 9, choosing 4 puts the topic before 9 with mode 1,
      // while choosing 9, which has no next sibling, puts it last under 10 with mode 2.
      n = next > 0 ? db_.AddElement(0, next, ElementType::Topic, 1)
                   : db_.AddElement(0, db_.Parent(place), ElementType::Topic, 2);
    }
    if (n <= 0) return;
    if (CategoryWizardLinks().SetElementTitle)
      CategoryWizardLinks().SetElementTitle(n, name);
    else
      db_.SetElementTitle(n, name);
    WizardCategory.Root = WizardCategory.Hook = n;
    std::string message;
    // Run before AddCategory, so the record goes into the registry with its templates already
    // checked.
    db_.ReplaceMissingTemplate(WizardCategory.ItemTemplate, 13, message, "item");
    db_.ReplaceMissingTemplate(WizardCategory.TopicTemplate, 11, message, "topic");
    db_.ReplaceMissingTemplate(WizardCategory.TaskTemplate, 11, message, "task");
    WizardCategory.Ordinal = 100.0;
    auto& categories = static_cast<TCategoryRegistry&>(*db_.CategoryRegistry);
    const std::int32_t m = categories.AddCategory(WizardCategory, name, false);
    if (m <= 0) return;
    RecordRegistryNeighbours().SetCurrentCategory(m, WizardCategory);
    CollectionSettings.CurrentCategory = m;
    db_.SetElementCategory(n, m);
    db_.StoreCategory(m, WizardCategory);
    if (CategoryWizardLinks().FillCategoryCombo)
      CategoryWizardLinks().FillCategoryCombo();
    else
      RecordRegistryNeighbours().FillCategoryCombo();
    if (CategoryWizardLinks().ShowNewCategory)
      CategoryWizardLinks().ShowNewCategory(WizardCategory.Hook);
    else
      db_.DismissElement(n);
    // Comes last, when the category is already stored. FinishClick has let the name through as a
    // valid file name.
    if (TasklistBox->isChecked()) db_.CreateTasklist(name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new category: " + name, &e);
  }
}

void CategoryWizard(TDatabase& db, bool createTasklist, QWidget* parent) {
  if (!db.IsOpen || CurrentAccessLevel() != alFullAccess) return;
  // The contents window leaves its tree to the wizard meanwhile.
  QPointer<TContentsWindow> contents = &EnsureContentsWindow(db);
  // Stays set across the whole modal run and the layout step, and is cleared only after both.
  contents->Updating = true;
  {
    // The inner block destroys the wizard, and so ends the loan of the tree, before the contents
    // window's layout is applied.
    TCatWizDlg wizard(db, parent);
    wizard.TasklistBox->setChecked(createTasklist);
    wizard.exec();
  }
  if (CategoryWizardLinks().ApplyContentsLayout) CategoryWizardLinks().ApplyContentsLayout();
  // The modal loop may have seen the contents window destroyed, hence the test.
  if (contents) contents->Updating = false;
}

void NewCategoryWizard(TDatabase& db, QWidget* parent) { CategoryWizard(db, false, parent); }
void NewTasklistWizard(TDatabase& db, QWidget* parent) { CategoryWizard(db, true, parent); }

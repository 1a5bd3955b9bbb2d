// The category wizard on a real collection: its pages, the place picked in the contents window's tree, the
// name rules, the category and task list it creates, and the templates chosen.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <map>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include "contents_fixture.h"
#include "support/eventually.h"
#include "foundation/ui/window_placement_ui.h"
#include "collection/tasklist.h"
#include "navigation/ui/category_wizard.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "navigation/ui/contents_window.h"

namespace {
class CategoryWizardTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    CategoryWizardLinks() = TCategoryWizardLinks();
    Window();
    wizard = std::make_unique<TCatWizDlg>(db);
  }
  void TearDown() override {
    wizard.reset();
    CategoryWizardLinks() = TCategoryWizardLinks();
    ContentsTest::TearDown();
  }
  std::int32_t CategoryNamed(const std::string& name) {
    std::int32_t m = 0;
    return db.CategoryRegistry->FindMemberPosition(name, m) ? m : 0;
  }
  TCategoryRecord Category(std::int32_t m) {
    TCategoryRecord r;
    GetCategory(*db.CategoryRegistry, m, r);
    return r;
  }
  std::unique_ptr<TCatWizDlg> wizard;
};
}  // namespace

TEST_F(CategoryWizardTest, PagesAndAnEmptyNameUnderTheRoot) {
  EXPECT_EQ(wizard->Page(), 0);
  EXPECT_FALSE(wizard->BackBtn->isEnabled());
  EXPECT_FALSE(wizard->FinishBtn->isEnabled());
  // Without a template chooser the Change buttons are disabled, never silent.
  EXPECT_FALSE(wizard->ChangeItemTemplate->isEnabled());
  wizard->NextClick();
  wizard->NextClick();
  EXPECT_EQ(wizard->Page(), 2);
  EXPECT_FALSE(wizard->NextBtn->isEnabled());
  EXPECT_TRUE(wizard->FinishBtn->isEnabled());
  // The name page took the selected node's title; an emptied name gives "New category".
  wizard->NameEdit->clear();
  const std::int32_t before = db.Header.Total;
  EXPECT_TRUE(wizard->FinishClick());
  const std::int32_t m = CategoryNamed("New category");
  ASSERT_GT(m, 0) << ::testing::PrintToString(sink.Texts());
  const TCategoryRecord r = Category(m);
  EXPECT_EQ(db.Header.Total, before + 1);
  EXPECT_EQ(db.Parent(r.Root), 1);
  EXPECT_EQ(r.Root, r.Hook);
  EXPECT_EQ(r.Ordinal, 100.0);
  EXPECT_EQ(CollectionSettings.CurrentCategory, m);
  std::string title;
  db.GetDisplayTitle(r.Root, title);
  EXPECT_EQ(title, "New category");
  std::int32_t of = 0;
  db.GetElementCategory(r.Root, of);
  EXPECT_EQ(of, m);
  EXPECT_TRUE(db.IsDismissed(r.Root));
}

TEST_F(CategoryWizardTest, ASiblingWithATasklistOfItsName) {
  const std::int32_t a = Add(1, "Alpha"), b = Add(1, "Beta");
  wizard.reset();
  Window().ReloadTree();  // the tree reads the collection as it is now
  wizard = std::make_unique<TCatWizDlg>(db);
  wizard->SelectElement(a);
  ASSERT_EQ(wizard->SelectedElement(), a);
  wizard->NextClick();
  EXPECT_EQ(wizard->NameEdit->text().toStdString(), "Alpha");
  // The name typed takes the place of the one proposed.
  QTest::keyClicks(wizard->NameEdit, "Errands");
  wizard->TasklistBox->setChecked(true);
  // A template picked for topics serves tasks too when a task list comes with the category.
  wizard->SetTemplate(12, 23);
  EXPECT_EQ(wizard->WizardCategory.TaskTemplate, 12);
  wizard->ShowPage(2);
  EXPECT_TRUE(wizard->FinishClick());
  const TCategoryRecord r = Category(CategoryNamed("Errands"));
  EXPECT_EQ(db.Parent(r.Root), 1);
  EXPECT_EQ(db.NextSibling(a), r.Root);
  EXPECT_EQ(db.NextSibling(r.Root), b);
  std::string list;
  db.CurrentTasklistName(list);
  EXPECT_EQ(list, "Errands");
}

TEST_F(CategoryWizardTest, ATasklistNameThatIsNoFileNameIsRefused) {
  const std::int32_t before = db.Header.Total;
  wizard->NextClick();
  wizard->NameEdit->setText("Work: home");
  wizard->TasklistBox->setChecked(true);
  wizard->ShowPage(2);
  EXPECT_FALSE(wizard->FinishClick());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Tasklist name must be a valid filename\r\nWrong name: Work: home"});
  EXPECT_EQ(wizard->Page(), 1);
  EXPECT_EQ(db.Header.Total, before);
  EXPECT_EQ(CategoryNamed("Work: home"), 0);
  // Without a task list the name is only a category's.
  wizard->TasklistBox->setChecked(false);
  wizard->ShowPage(2);
  EXPECT_TRUE(wizard->FinishClick());
  EXPECT_GT(CategoryNamed("Work: home"), 0);
}

// A name with two dots in a row is a file name: the category and its task list take it.
TEST_F(CategoryWizardTest, ATasklistNameWithTwoDotsIsAFileName) {
  wizard->NextClick();
  wizard->NameEdit->setText("Notes..old");
  wizard->TasklistBox->setChecked(true);
  wizard->ShowPage(2);
  EXPECT_TRUE(wizard->FinishClick());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_GT(CategoryNamed("Notes..old"), 0);
  std::string list;
  db.CurrentTasklistName(list);
  EXPECT_EQ(list, "Notes..old");
  ASSERT_NE(db.Tasklist, nullptr);
  EXPECT_EQ(db.Tasklist->BasePath(), JoinPath(db.BasePath, "tasks/Notes..old"));
}

// The wizard picks the place in the tree as the contents window shows it (its font and its selected
// element, down a closed branch), and a template chooser opens just below the pressed button.
TEST_F(CategoryWizardTest, StartsAtTheContentsWindowsElementAndPlacesTheChooserBelowTheButton) {
  const std::int32_t branch = Add(1, "Branch"), leaf = Add(branch, "Leaf");
  TContentsWindow& contents = Window();
  QFont font = contents.Tree->font();
  font.setPixelSize(21);
  contents.Tree->setFont(font);
  contents.ReloadTree();
  contents.MakeVisible(leaf, true);
  ASSERT_EQ(contents.ContentsCurrentElement(), leaf);
  wizard = std::make_unique<TCatWizDlg>(db);
  EXPECT_EQ(wizard->SelectedElement(), leaf);
  EXPECT_EQ(wizard->Tree->font().pixelSize(), 21);
  wizard->NextClick();
  EXPECT_EQ(wizard->NameEdit->text().toStdString(), "Leaf");

  CategoryWizardLinks().ChooseTemplate = [](QObject*, int, std::int32_t) {
    return OpenRegistryWindow(rkTemplate, 0, nullptr);
  };
  wizard = std::make_unique<TCatWizDlg>(db);
  wizard->move(200, 150);
  wizard->ShowPage(2);
  wizard->show();
  wizard->ChangeTopicTemplate->click();
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_TRUE(chooser);
  const QPoint below = wizard->ChangeTopicTemplate->mapToGlobal(QPoint(0, wizard->ChangeTopicTemplate->height()));
  // Below the button, as far left as the screen needs to keep it whole.
  const QRect area = AvailableArea(chooser);
  EXPECT_EQ(chooser->pos(), QPoint(std::min(below.x(), area.right() + 1 - chooser->frameGeometry().width()), below.y()));
  CloseRegistryWindows();
}

// Below a Change button near the screen's right edge the chooser still opens inside the screen.
TEST_F(CategoryWizardTest, TheTemplateChooserBelowAButtonAtTheEdgeStaysInsideTheScreen) {
  CategoryWizardLinks().ChooseTemplate = [](QObject*, int, std::int32_t) {
    return OpenRegistryWindow(rkTemplate, 0, nullptr);
  };
  wizard = std::make_unique<TCatWizDlg>(db);
  wizard->ShowPage(2);
  wizard->show();
  const QRect area = AvailableArea(wizard.get());
  wizard->move(area.right() + 1 - wizard->frameGeometry().width(), area.top() + area.height() / 3);
  wizard->ChangeItemTemplate->click();
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(area.contains(chooser->frameGeometry()))
      << chooser->frameGeometry().x() << "," << chooser->frameGeometry().y() << " "
      << chooser->frameGeometry().width() << "x" << chooser->frameGeometry().height();
  CloseRegistryWindows();
}

// The new topic is added as the contents window adds one: the children limit is told, and a second
// contents window shows it too.
TEST_F(CategoryWizardTest, TheNewTopicIsAddedThroughTheContentsWindow) {
  Add(1, "Alpha");
  const std::int32_t beta = Add(1, "Beta");
  Window().ReloadTree();
  Window().SplitWithContents();
  TContentsWindow* second = SecondContents();
  ASSERT_NE(second, nullptr);
  second->ReloadTree();
  ChildrenPerBranchLimit = 1;
  wizard = std::make_unique<TCatWizDlg>(db);
  wizard->SelectElement(beta);
  wizard->NextClick();
  wizard->NameEdit->setText("Sports");
  wizard->NextClick();
  sink.Clear();
  EXPECT_TRUE(wizard->FinishClick());
  ChildrenPerBranchLimit = 100;
  const std::int32_t m = CategoryNamed("Sports");
  ASSERT_GT(m, 0) << ::testing::PrintToString(sink.Texts());
  const std::int32_t topic = Category(m).Root;
  EXPECT_EQ(db.NextSibling(beta), topic);
  const std::vector<std::string> texts = sink.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Too many children\r\nYour current children limit is: 1\r\n"
                      "You can change the limit at Tools:Options:Korvantis"),
            texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(Window().Model().IndexOf(topic).isValid());
  EXPECT_TRUE(second->Model().IndexOf(topic).isValid());
  delete second;
  ForgetSecondContents();
}

// Each underlined letter of the wizard does one thing on every page: Alt+N is Next, also on the name page,
// whose field takes another letter.
TEST_F(CategoryWizardTest, EachUnderlinedLetterDoesOneThing) {
  std::map<QString, QStringList> owners;
  for (QAbstractButton* b : wizard->findChildren<QAbstractButton*>()) owners[QKeySequence::mnemonic(b->text()).toString()] << b->text();
  for (QLabel* l : wizard->findChildren<QLabel*>())
    if (l->buddy()) owners[QKeySequence::mnemonic(l->text()).toString()] << l->text();
  owners.erase(QString());
  for (const auto& [letter, texts] : owners) EXPECT_EQ(texts.size(), 1) << letter.toStdString() << ": " << texts.join(", ").toStdString();

  wizard->show();
  wizard->activateWindow();
  ASSERT_TRUE(Eventually([this] { return wizard->isActiveWindow(); }));
  for (const auto& [key, page] : {std::pair{Qt::Key_N, 1}, std::pair{Qt::Key_N, 2}, std::pair{Qt::Key_B, 1}}) {
    QTest::keyClick(wizard->windowHandle(), key, Qt::AltModifier);
    // A button's letter clicks it as a short press does.
    EXPECT_TRUE(Eventually([&, page = page] { return wizard->Page() == page; }))
        << QKeySequence(key | Qt::AltModifier).toString().toStdString() << " left page " << wizard->Page();
  }
  QTest::keyClick(wizard->windowHandle(), Qt::Key_M, Qt::AltModifier);
  EXPECT_TRUE(wizard->NameEdit->hasFocus());
}

// The wizard opened from the menu takes the contents window's own tree, with the branches the user had
// open, and the contents window closes meanwhile; the tree's keys do not reach the contents window's
// commands. Closing the wizard gives the tree back, and the contents window opens again with it.
TEST_F(CategoryWizardTest, TheWizardBorrowsTheContentsWindowsTreeAndGivesItBack) {
  wizard.reset();
  const std::int32_t branch = Add(1, "Branch"), leaf = Add(branch, "Leaf");
  TContentsWindow& contents = Window();
  contents.show();
  contents.ReloadTree();
  ASSERT_TRUE(contents.MakeVisible(leaf, true).isValid());
  const QModelIndex open = contents.Model().IndexOf(branch);
  ASSERT_TRUE(contents.Tree->isExpanded(open));
  QTreeView* tree = contents.Tree;
  const std::int32_t total = db.Header.Total;

  struct Seen {
    bool ran = false, contentsHidden = false, sameTree = false, inWizard = false, branchOpen = false;
    bool updating = false, showRefused = false;
    std::int32_t place = 0;
    QString box;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TCatWizDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.ran = true;
    seen.contentsHidden = !contents.isVisible();
    seen.sameTree = dialog->Tree == tree;
    seen.inWizard = dialog->isAncestorOf(tree);
    seen.branchOpen = tree->isExpanded(contents.Model().IndexOf(branch));
    seen.updating = contents.Updating;
    seen.place = dialog->SelectedElement();
    seen.box = dialog->TasklistBox->text();
    // The contents window cannot show up empty while the wizard has its tree.
    contents.show();
    seen.showRefused = !contents.isVisible();
    // Delete in the borrowed tree deletes nothing.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    dialog->CancelBtn->click();
  });
  sink.Answer(mrYes);  // a question the Delete key would ask
  NewCategoryWizard(db, nullptr);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.contentsHidden);
  EXPECT_TRUE(seen.sameTree);
  EXPECT_TRUE(seen.inWizard);
  EXPECT_TRUE(seen.branchOpen);
  EXPECT_TRUE(seen.updating);
  EXPECT_TRUE(seen.showRefused);
  EXPECT_EQ(seen.place, leaf);
  EXPECT_EQ(QKeySequence::mnemonic(seen.box), QKeySequence(Qt::ALT | Qt::Key_T));
  seen.box.remove('&');
  EXPECT_EQ(seen.box.toStdString(), "create tasklist");
  EXPECT_FALSE(db.IsDeleted(leaf));
  EXPECT_EQ(db.Header.Total, total);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // Back home, still open where the user left it.
  EXPECT_FALSE(contents.Updating);
  EXPECT_EQ(tree->parentWidget(), &contents);
  EXPECT_EQ(contents.Tree, tree);
  contents.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&contents, 60000));
  EXPECT_TRUE(tree->isVisible());
  EXPECT_TRUE(tree->isExpanded(contents.Model().IndexOf(branch)));
  EXPECT_EQ(contents.ContentsCurrentElement(), leaf);
}

// In the borrowed tree Enter opens and closes the focused branch and nothing else: the wizard keeps its
// page, and E, which in the contents window views and edits the element, does nothing there. The arrows
// still move through the tree to pick the place.
TEST_F(CategoryWizardTest, EnterInTheBorrowedTreeOpensAndClosesTheFocusedBranch) {
  wizard.reset();
  const std::int32_t branch = Add(1, "Branch"), leaf = Add(branch, "Leaf");
  TContentsWindow& contents = Window();
  std::vector<std::int32_t> viewed, edited;
  contents.OnElementChosen = [&](std::int32_t e) { viewed.push_back(e); };
  contents.OnEditElement = [&](std::int32_t e, int) { edited.push_back(e); };
  contents.show();
  contents.ReloadTree();
  ASSERT_TRUE(contents.MakeVisible(branch, true).isValid());
  QTreeView* tree = contents.Tree;
  const QModelIndex open = contents.Model().IndexOf(branch);
  ASSERT_FALSE(tree->isExpanded(open));

  struct Seen {
    bool ran = false, opened = false, closed = false;
    int page = -1;
    std::int32_t picked = 0;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TCatWizDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.ran = true;
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    seen.opened = tree->isExpanded(contents.Model().IndexOf(branch));
    QTest::keyClick(tree, Qt::Key_Down);
    seen.picked = dialog->SelectedElement();
    QTest::keyClick(tree, Qt::Key_E);
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Enter);
    seen.closed = !tree->isExpanded(contents.Model().IndexOf(branch));
    seen.page = dialog->Page();
    dialog->CancelBtn->click();
  });
  NewCategoryWizard(db, nullptr);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.opened);
  EXPECT_EQ(seen.picked, leaf);
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(seen.page, 0) << "Enter stays in the tree";
  EXPECT_TRUE(viewed.empty()) << ::testing::PrintToString(viewed);
  EXPECT_TRUE(edited.empty()) << ::testing::PrintToString(edited);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

#include "contents_fixture.h"
#include "components/naming.h"
#include "navigation/ui/contents_model.h"
#include "foundation/access_level.h"
#include "foundation/shell_services.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/ui/ancestors_window.h"
#include "platform/ini.h"

namespace {

// The tree's picture of an element tells its type and whether it is pending or memorized; every dismissed
// element shares one picture, and a neutral or deleted element shows as a memorized topic does.
TEST(ContentsIcons, EachKindOfElementHasItsOwnPicture) {
  const auto picture = [](std::uint8_t type, std::uint8_t status) {
    return TContentsModel::NodeIcon(ElementIconIndex(type, status)).pixmap(16, 16).toImage();
  };
  std::vector<QImage> kinds;
  for (std::uint8_t type : {0, 1, 2})
    for (std::uint8_t status : {0, 1}) kinds.push_back(picture(type, status));
  kinds.push_back(picture(0, 2));
  for (std::size_t i = 0; i < kinds.size(); ++i)
    for (std::size_t j = i + 1; j < kinds.size(); ++j) EXPECT_NE(kinds[i], kinds[j]) << i << " and " << j;
  for (std::uint8_t type : {1, 2, 3}) EXPECT_EQ(picture(type, 2), picture(0, 2)) << int(type);
  EXPECT_EQ(picture(3, 0), picture(0, 1));
  EXPECT_EQ(picture(1, 3), picture(0, 1));
}

// 1 Tree
// +- 2 Alpha
// |  +- 4 Alpha one
// |  |  +- 6 Deep
// |  +- 5 Alpha two
// +- 3 Beta (item)
class ContentsWindowTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ASSERT_EQ(Add(1, "Alpha"), 2);
    ASSERT_EQ(Add(1, "Beta", ElementType::Item), 3);
    ASSERT_EQ(Add(2, "Alpha one"), 4);
    ASSERT_EQ(Add(2, "Alpha two", ElementType::Item), 5);
    ASSERT_EQ(Add(4, "Deep", ElementType::Item), 6);
    sink.Clear();
    Window().ReloadTree();
  }
};

TEST_F(ContentsWindowTest, ReloadShowsTheTopNodeAndItsChildrenOnly) {
  TContentsModel& m = Model();
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_EQ(m.ElementAt(m.TopIndex()), 1);
  EXPECT_EQ(m.TitleAt(m.TopIndex()), "Tree");
  EXPECT_EQ(Window().windowTitle(), "Tree");
  EXPECT_TRUE(Window().Tree->isExpanded(m.TopIndex()));
  EXPECT_EQ(ChildTitles(1), (std::vector<std::string>{"Alpha", "Beta"}));

  // Alpha shows an expand button but its children are not read until it opens.
  const QModelIndex alpha = m.IndexOf(2), beta = m.IndexOf(3);
  EXPECT_TRUE(m.hasChildren(alpha));
  EXPECT_TRUE(m.canFetchMore(alpha));
  EXPECT_EQ(m.rowCount(alpha), 0);
  EXPECT_FALSE(m.IsRestored(alpha));
  EXPECT_FALSE(m.hasChildren(beta));
  EXPECT_TRUE(m.IsRestored(beta));
  EXPECT_EQ(m.LoadedCount(), 3u);
  EXPECT_FALSE(m.IsLoaded(4));
  // A topic and an item carry different images.
  EXPECT_NE(m.data(alpha, Qt::DecorationRole).value<QIcon>().cacheKey(),
            m.data(beta, Qt::DecorationRole).value<QIcon>().cacheKey());

  // Opening the branch in the view reads exactly one more level.
  Window().Tree->expand(alpha);
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one", "Alpha two"}));
  EXPECT_TRUE(m.IsLoaded(4));
  EXPECT_FALSE(m.IsLoaded(6));
  EXPECT_EQ(m.LoadedCount(), 5u);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsWindowTest, SynchronizeToOpensOnlyTheAncestorChain) {
  Window().SynchronizeTo(6);
  EXPECT_EQ(Current(), 6);
  const QModelIndex deep = Model().IndexOf(6);
  EXPECT_TRUE(Window().Tree->selectionModel()->isSelected(deep));
  EXPECT_TRUE(Window().Tree->isExpanded(Model().IndexOf(2)));
  EXPECT_TRUE(Window().Tree->isExpanded(Model().IndexOf(4)));
  EXPECT_EQ(Model().LoadedCount(), 6u);  // 1, 2, 3, 4, 5, 6: one level per ancestor
  EXPECT_NE(Window().NodeDataLabel->text().toStdString().find("Child=0 Desc=0 Pending item (FI="), std::string::npos)
      << Window().NodeDataLabel->text().toStdString();

  // Going up, then to a sibling branch; the selection follows and is never doubled.
  Window().SynchronizeTo(3);
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(Window().Tree->selectionModel()->selectedIndexes().size(), 1);

  // The selected element again: a closed branch above it opens, nothing else is read.
  Window().SynchronizeTo(6);
  Window().Tree->collapse(Model().IndexOf(2));
  const std::size_t loaded = Model().LoadedCount();
  Window().SynchronizeTo(6);
  EXPECT_TRUE(Window().Tree->isExpanded(Model().IndexOf(2)));
  EXPECT_EQ(Model().LoadedCount(), loaded);
  Window().SynchronizeTo(3);

  // Switched off, the tree stays where it is.
  CollectionSettings.SynchronizeContentsWithElement = false;
  Window().SynchronizeTo(5);
  EXPECT_EQ(Current(), 3);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsWindowTest, ElementsThatCannotBeShown) {
  Window().SynchronizeTo(3);
  TElementInfo r;
  db.ReadElementInfo(5, r);
  r.Status = ElementStatus::Deleted;
  db.WriteElementInfo(5, r);
  Window().MakeVisible(5, false);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information), (std::vector<std::string>{"Cannot display deleted element #5"}));
  EXPECT_EQ(Current(), 3);
  // Beyond the collection: the path cannot be followed and the top node is selected.
  sink.Clear();
  Window().MakeVisible(99, true);
  EXPECT_EQ(Current(), 1);
}

TEST_F(ContentsWindowTest, TheUsersChoiceReachesTheElementWindow) {
  std::vector<std::int32_t> chosen, edited;
  int activations = 0;
  Window().OnElementChosen = [&](std::int32_t e) { chosen.push_back(e); };
  Window().OnEditElement = [&](std::int32_t e, int) { edited.push_back(e); };
  Window().ActivateElementWindow = [&] { ++activations; };
  QTreeView* tree = Window().Tree;

  // A program-made selection does not call back.
  Window().SynchronizeTo(3);
  EXPECT_TRUE(chosen.empty());

  // Enter on a leaf views it; on a node with children it opens and closes the branch.
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(activations, 0);  // the element window did not show Beta yet
  Window().SynchronizeTo(2);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(tree->isExpanded(Model().IndexOf(2)));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_FALSE(tree->isExpanded(Model().IndexOf(2)));
  EXPECT_EQ(chosen.size(), 1u);

  // Double click views with activation; E views and asks for editing.
  emit tree->doubleClicked(Model().IndexOf(3));  // the view's signal, as a double click on Beta gives it
  EXPECT_EQ(chosen.back(), 3);
  EXPECT_EQ(activations, 1);
  Window().SynchronizeTo(2);
  QTest::keyClick(tree, Qt::Key_E);
  EXPECT_EQ(chosen.back(), 2);
  EXPECT_EQ(edited, (std::vector<std::int32_t>{2}));

  // Synch pressed shows the selected element at once and presses SynchPar.
  chosen.clear();
  Window().SetSynch(true);
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(CollectionSettings.SynchronizeElementWithContents);
  EXPECT_TRUE(CollectionSettings.SynchronizeItemDataWithContents);
  Window().SetSynchPar(false);
  EXPECT_FALSE(CollectionSettings.SynchronizeElementWithContents);
}

TEST_F(ContentsWindowTest, SynchFollowsTheSelectionButNotWhilePicking) {
  std::vector<std::int32_t> chosen;
  Window().OnElementChosen = [&](std::int32_t e) { chosen.push_back(e); };
  Window().SetSynch(true);
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), 60000));
  chosen.clear();
  Window().Tree->setCurrentIndex(Model().IndexOf(3));
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{3}));
  // A picking for the element window: moving through the tree leaves the element window where it is.
  Window().StartPicking(PickMode::Hyperlink, &Window(), 3, 1, 0);
  chosen.clear();
  Window().Tree->setCurrentIndex(Model().IndexOf(2));
  EXPECT_TRUE(chosen.empty()) << ::testing::PrintToString(chosen);
  Window().EndPicking();
  Window().SetSynch(false);
}

// Synch ends a picking whether it is pressed or released.
TEST_F(ContentsWindowTest, SynchEitherWayEndsPicking) {
  QAction* synch = nullptr;
  for (QAction* a : Window().findChild<QToolBar*>("UpperBar")->actions())
    if (a->text() == "Synch") synch = a;
  ASSERT_NE(synch, nullptr);
  for (const bool wasDown : {false, true}) {
    SCOPED_TRACE(wasDown ? "released" : "pressed");
    Window().SetSynch(wasDown);
    Window().StartPicking(PickMode::Move, &Window(), 2, 0, 0);
    ASSERT_TRUE(Window().Pick.Picking());
    synch->trigger();
    EXPECT_EQ(synch->isChecked(), !wasDown);
    EXPECT_FALSE(Window().Pick.Picking());
    EXPECT_FALSE(Window().Pick.AcceptEnabled);
  }
  Window().SetSynch(false);
}

TEST_F(ContentsWindowTest, FindingLoadedNodesAndTheCaptionFollowingTheRoot) {
  TContentsModel& m = Model();
  EXPECT_EQ(Window().FindContentsNode(1), m.TopIndex());
  EXPECT_EQ(m.ElementAt(Window().FindContentsNode(3)), 3);
  EXPECT_FALSE(Window().FindContentsNode(6).isValid());  // not loaded: nothing is opened to find it
  EXPECT_FALSE(Window().Tree->isExpanded(m.IndexOf(2)));

  db.SetElementTitle(1, "Renamed tree");
  Window().UpdateCaption();
  EXPECT_EQ(Window().windowTitle(), "Renamed tree");
  EXPECT_EQ(m.TitleAt(m.TopIndex()), "Renamed tree");
  EXPECT_EQ(ChildTitles(1), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(ContentsWindowTest, TreeCommandsMoveTheSelection) {
  const struct {
    std::int32_t from;
    void (TContentsWindow::*command)();
    std::int32_t to;
  } cases[] = {
      {6, &TContentsWindow::GoToParentClick, 4},
      {1, &TContentsWindow::GoToParentClick, 1},
      {2, &TContentsWindow::GoToFirstChildClick, 4},
      {5, &TContentsWindow::GoToFirstChildClick, 3},  // a leaf: the next element in tree order
      {3, &TContentsWindow::GoToFirstChildClick, 1},  // the last leaf: back to the root
      {6, &TContentsWindow::CollapseClick, 4},
  };
  for (const auto& c : cases) {
    Window().MakeVisible(c.from, true);
    (Window().*c.command)();
    EXPECT_EQ(Current(), c.to) << "from " << c.from;
  }
  EXPECT_FALSE(Window().Tree->isExpanded(Model().IndexOf(4)));
  // Collapse on the top node toggles it.
  Window().MakeVisible(1, true);
  Window().CollapseClick();
  EXPECT_FALSE(Window().Tree->isExpanded(Model().TopIndex()));

  Window().MakeVisible(4, true);
  Window().InfoClick();
  EXPECT_EQ(sink.Last(),
            "Element no 4\r\nDescendants 1\r\nChildren 1\r\nParent 2\r\nFirst child 6\r\nLast child 6\r\n"
            "Previous sibling 0\r\nNext sibling 5\r\n");
}

TEST_F(ContentsWindowTest, RefreshAfterAddingAndRetitling) {
  Window().SynchronizeTo(4);
  ASSERT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one", "Alpha two"}));
  const std::int32_t added = Add(2, "Alpha three");
  const std::int32_t under = Add(3, "Under Beta");

  RefreshContentsNode(2);
  RefreshContentsNode(3);
  // The changed branch is closed and dropped; its descendants are gone from memory.
  EXPECT_FALSE(Window().Tree->isExpanded(Model().IndexOf(2)));
  EXPECT_FALSE(Model().IsLoaded(4));
  EXPECT_TRUE(Model().hasChildren(Model().IndexOf(3)));  // Beta gained an expand button
  Window().SynchronizeTo(added);
  EXPECT_EQ(Current(), added);
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one", "Alpha two", "Alpha three"}));
  Window().SynchronizeTo(under);
  EXPECT_EQ(ChildTitles(3), (std::vector<std::string>{"Under Beta"}));

  // Titles change in place; an empty one falls back to the display title.
  db.SetElementTitle(5, "Renamed");
  SetContentsTitle(5, "");
  EXPECT_EQ(Model().TitleAt(Model().IndexOf(5)), "Renamed");
  SetContentsTitle(1, "New name");
  EXPECT_EQ(Window().windowTitle(), "New name");
  // A node that is not loaded is left alone.
  RefreshContentsNode(6);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsWindowTest, RefreshAfterMovingABranch) {
  Window().SynchronizeTo(5);
  // Alpha one (with Deep) moves from Alpha to the end of Beta's children, as a move links it.
  auto change = [&](std::int32_t n, auto edit) {
    TContentsNode node;
    db.ReadContentsNode(n, node);
    edit(node);
    db.WriteContentsNode(n, node);
  };
  change(2, [](TContentsNode& n) { n.FirstChild = n.LastChild = 5; n.Children = 1; n.Descendants = 1; });
  change(5, [](TContentsNode& n) { n.PrevSibling = 0; });
  change(3, [](TContentsNode& n) { n.FirstChild = n.LastChild = 4; n.Children = 1; n.Descendants = 2; });
  change(4, [](TContentsNode& n) { n.Parent = 3; n.PrevSibling = n.NextSibling = 0; });
  RefreshContentsNode(2);
  RefreshContentsNode(3);
  Window().SynchronizeTo(6);
  EXPECT_EQ(Current(), 6);
  EXPECT_EQ(Model().parent(Model().IndexOf(4)), Model().IndexOf(3));
  EXPECT_EQ(ChildTitles(3), (std::vector<std::string>{"Alpha one"}));
  Window().SynchronizeTo(5);
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha two"}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsWindowTest, FindTitleWalksTheVisibleNodes) {
  Window().SynchronizeTo(4);  // 1, 2, 4, 5, 3 are visible; 6 is not
  Window().MakeVisible(1, true);
  Window().FindTitle("alpha T");
  EXPECT_EQ(Current(), 5);
  Window().FindDialog().UpButton->setChecked(true);
  Window().FindTitle("ALPHA");
  EXPECT_EQ(Current(), 4);
  Window().FindDialog().DownButton->setChecked(true);
  Window().FindTitle("Deep");
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"Deep\"");
}

// F3 with no text to look for changes nothing; a search that finds nothing leaves nothing selected.
TEST_F(ContentsWindowTest, FindNextWithoutTextDoesNothingAndAMissClearsTheSelection) {
  Window().SynchronizeTo(4);
  Window().MakeVisible(5, true);
  Window().Tree->selectionModel()->select(Model().IndexOf(4), QItemSelectionModel::Select);
  ASSERT_EQ(Window().Tree->selectionModel()->selectedIndexes().size(), 2);
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), 60000));
  Window().Tree->setFocus();
  QTest::keyClick(Window().Tree, Qt::Key_F3);
  EXPECT_FALSE(Window().FindDialog().isVisible()) << "F3 with no text opened the find dialog";
  EXPECT_EQ(Current(), 5);
  EXPECT_EQ(Window().Tree->selectionModel()->selectedIndexes().size(), 2);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());

  Window().FindTitle("Nowhere");
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"Nowhere\"");
  EXPECT_TRUE(Window().Tree->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_EQ(Current(), 5) << "the search goes on from the focused node";
}

// While the tree is written as text, the status line says how to stop; the Data line keeps its text.
TEST_F(ContentsWindowTest, SavingTheTreeTellsInTheStatusLineHowToStop) {
  struct THints : IShellServices {
    void SetHintLine(const std::string& text) override { hints.push_back(text); }
    std::vector<std::string> hints;
  } shell;
  Window().SynchronizeTo(5);
  const QString data = Window().NodeDataLabel->text();
  ASSERT_FALSE(data.isEmpty());
  SetShellServices(&shell);
  sink.AnswerChecks("eDbc");
  Window().MISaveClick();
  SetShellServices(nullptr);
  EXPECT_NE(std::find(shell.hints.begin(), shell.hints.end(), "Press Esc to interrupt the process"),
            shell.hints.end())
      << ::testing::PrintToString(shell.hints);
  ASSERT_FALSE(shell.hints.empty());
  EXPECT_EQ(shell.hints.back(), "") << "the hint stays after the tree is written";
  EXPECT_EQ(Window().NodeDataLabel->text(), data);
  EXPECT_EQ(systemUi.opened.size(), 1u);
}

// Each activation hands the keys to the tree, whichever control of the window had them before.
TEST_F(ContentsWindowTest, ActivationGivesTheTreeTheFocus) {
  SetAccessLevel(alFullAccess);
  CollectionSettings.UserLevel = 3;
  Window().UpdateAccess();
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), 60000));
  auto* combo = Window().findChild<QComboBox*>("TypeCombo");
  ASSERT_TRUE(combo && combo->isVisible());
  combo->setFocus();
  ASSERT_TRUE(combo->hasFocus());
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), 60000));
  EXPECT_TRUE(Window().Tree->hasFocus()) << "focus on "
                                         << (QApplication::focusWidget()
                                                 ? QApplication::focusWidget()->objectName().toStdString()
                                                 : std::string("nothing"));
}

TEST_F(ContentsWindowTest, EscClosesTheSearchDialogThenEndsPickingThenClosesTheWindow) {
  Window().MakeVisible(2, true);
  Window().FindClick();
  ASSERT_TRUE(Window().FindDialog().isVisible());
  Window().StartPicking(PickMode::Move, &Window(), 2, 0, 0);
  db.SetElementTitle(2, "Alpha renamed");
  // The open dialog goes first, and nothing else happens.
  QTest::keyClick(Window().Tree, Qt::Key_Escape);
  EXPECT_FALSE(Window().FindDialog().isVisible());
  EXPECT_TRUE(Window().Pick.Picking());
  EXPECT_EQ(Model().TitleAt(Model().IndexOf(2)), "Alpha");
  // Then the selected node reads its title again and the picking ends; the window stays.
  QTest::keyClick(Window().Tree, Qt::Key_Escape);
  EXPECT_FALSE(Window().Pick.Picking());
  EXPECT_EQ(Model().TitleAt(Model().IndexOf(2)), "Alpha renamed");
  EXPECT_TRUE(Window().isVisible());
  // With nothing left to end, Esc closes the window.
  QTest::keyClick(Window().Tree, Qt::Key_Escape);
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(ContentsWindowTest, SavesTheTreeAsText) {
  Window().SynchronizeTo(5);
  sink.AnswerChecks("eDbc");
  Window().MISaveClick();
  const std::string file = dir.File("Tree/reports/Contents.txt");
  const auto bytes = FileBytes(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Tree (5 el.)\n....Alpha (3 el.)\n........Alpha one (1 el.)\n........Alpha two\n....Beta\n");
  ASSERT_EQ(systemUi.opened.size(), 1u);
  EXPECT_EQ(ExtractFileName(systemUi.opened[0]), "Contents.txt");

  sink.AnswerChecks("");  // cancelled: nothing is written
  Window().MISaveClick();
  EXPECT_EQ(systemUi.opened.size(), 1u);
}

TEST_F(ContentsWindowTest, ClosedCollectionLeavesAnEmptyTree) {
  db.CloseCollection();
  Window().ReloadTree();
  EXPECT_EQ(Model().rowCount(), 0);
  EXPECT_EQ(Window().ContentsCurrentElement(), 1);
  Window().SynchronizeTo(2);
  EXPECT_FALSE(Window().Tree->currentIndex().isValid());
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsWindowTest, FontIsKeptOnlyAboveReadOnly) {
  TAncestors path(db);
  QFont font = Window().Tree->font();
  font.setPixelSize(20);
  Window().SynchronizeTo(4);
  Window().ApplyTreeFont(font);
  EXPECT_EQ(CollectionSettings.ContentsFont.Height, -20);
  EXPECT_EQ(path.ListBox1->font().pixelSize(), 20);  // the ancestors list takes the font too
  EXPECT_EQ(Current(), 4);  // the selected element is shown again in the rebuilt tree
  EXPECT_EQ(Model().data(Model().IndexOf(4), Qt::SizeHintRole).toSize().height(),
            qRound(QFontMetrics(Window().Tree->font()).height() * 1.5));
  // Cancelling the dialog still writes the font in use.
  int dialogs = 0;
  Window().PickFont = [&](QFont&) { ++dialogs; return false; };
  Window().ChooseFont();
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(db.Settings);
  EXPECT_EQ(db.Settings->ReadString("Defaults", "Contents Font Name", ""), font.family().toStdString());
  EXPECT_EQ(db.Settings->ReadInteger("Defaults", "Contents Font Size", 0), CollectionSettings.ContentsFont.Size());
  SetAccessLevel(alReadOnly);
  Window().UpdateAccess();
  Window().ChooseFont();  // no dialog at all
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(CollectionSettings.ContentsFont.Height, -20);
}

// A collection as created: the root alone.
TEST_F(ContentsTest, NewCollectionShowsTheRootAlone) {
  Window().ReloadTree();
  ASSERT_EQ(Model().rowCount(), 1);
  EXPECT_FALSE(Model().hasChildren(Model().TopIndex()));
  EXPECT_EQ(Window().ContentsCurrentElement(), 1);
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsTest, RootTitledDashTakesTheCollectionName) {
  db.SetElementTitle(1, "-");
  Window().ReloadTree();
  EXPECT_EQ(Window().windowTitle(), "Tree");
  std::string title;
  db.GetDisplayTitle(1, title);
  EXPECT_EQ(title, "Tree");
}

TEST_F(ContentsTest, LongChildListsOpenWhole) {
  for (int i = 0; i < 600; ++i) Add(1, "Child " + std::to_string(i));
  const std::int32_t last = db.ElementCount();
  Add(last, "Grandchild");
  sink.Clear();
  Window().ReloadTree();
  EXPECT_EQ(Model().rowCount(Model().TopIndex()), 600);
  // The 600th child still has its expand button and opens.
  const QModelIndex node = Model().IndexOf(last);
  EXPECT_EQ(node.row(), 599);
  EXPECT_TRUE(Model().hasChildren(node));
  Window().SynchronizeTo(last + 1);
  EXPECT_EQ(Current(), last + 1);
  // A long list that ends is a sound branch: nothing is reported.
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// What the window shows follows the access level and the user level (0 Beginner .. 3 Professional).
TEST_F(ContentsWindowTest, AccessAndUserLevelDecideWhatTheWindowShows) {
  struct Case {
    TAccessLevel access;
    std::uint8_t level;
    bool upperBar, bottomBar, addInsertDelete, acceptAndType, contextMenu;
  };
  const Case cases[] = {
      {alFullAccess, 0, false, false, true, false, true},   // a Beginner: the tree and its context menu
      {alFullAccess, 1, false, true, true, false, true},
      {alFullAccess, 2, true, true, true, true, true},
      {alFullAccess, 3, true, true, true, true, true},
      {alLearnOnly, 3, false, true, false, false, false},
      {alReadOnly, 3, false, false, false, false, false},
  };
  TContentsWindow& w = Window();
  auto shown = [&](const char* name) {
    auto* a = w.findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a && a->isVisible();
  };
  auto bar = [&](const char* name) {
    auto* b = w.findChild<QToolBar*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b && b->isVisibleTo(&w);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << " level " << int(c.level));
    SetAccessLevel(c.access);
    CollectionSettings.UserLevel = c.level;
    w.UpdateAccess();
    EXPECT_EQ(bar("UpperBar"), c.upperBar);
    EXPECT_EQ(bar("EditBar"), c.bottomBar);
    QAction* learn = w.findChild<QAction*>("LearnBtn");
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->isEnabled(), c.access != alReadOnly);
    for (const char* name : {"AddBtn", "InsertBtn", "DeleteBtn"}) {
      EXPECT_EQ(shown(name), c.addInsertDelete) << name;
    }
    for (const char* name : {"AcceptBtn", "TypeComboBtn", "FindBtn", "ResetBtn", "DismissBtn", "CommitBtn"}) {
      EXPECT_EQ(shown(name), c.acceptAndType) << name;
    }
    EXPECT_EQ(w.Tree->contextMenuPolicy() == Qt::CustomContextMenu, c.contextMenu);
  }
  // The context menu is the edit menu; a translated interface does not pop it up on its own.
  SetAccessLevel(alFullAccess);
  w.UpdateAccess();
  auto* menu = w.findChild<QMenu*>("MIEdit");
  ASSERT_NE(menu, nullptr);
  bool translated = true;
  w.InterfaceTranslated = [&] { return translated; };
  emit w.Tree->customContextMenuRequested(QPoint(5, 5));
  EXPECT_FALSE(menu->isVisible());
  translated = false;
  emit w.Tree->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(menu->isVisible());
  menu->close();
}

// The toolbar's Dismiss runs on this window's branch even when the last batch source was the collection.
TEST_F(ContentsWindowTest, ToolbarDismissAsksAboutTheSelectedBranchOnly) {
  SetAccessLevel(alFullAccess);
  CollectionSettings.UserLevel = 3;
  Window().UpdateAccess();
  ProcessSource = 0;
  Window().MakeVisible(4, true);
  sink.Answer(mrYes);
  auto* dismiss = Window().findChild<QAction*>("DismissBtn");
  ASSERT_NE(dismiss, nullptr);
  dismiss->trigger();
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts()[0], "Do you want to dismiss all descendants of \"Alpha one\"");
  TElementInfo info;
  db.ReadElementInfo(6, info);
  EXPECT_EQ(info.Status, ElementStatus::Dismissed);
  db.ReadElementInfo(5, info);
  EXPECT_NE(info.Status, ElementStatus::Dismissed);
  ProcessForm = nullptr;
}

}  // namespace


namespace {

// The right button brings the node under the pointer forward so that the context menu acts on it; pressed
// beside every node it leaves the selection alone.
TEST_F(ContentsWindowTest, TheRightButtonFocusesTheNodeUnderThePointerForTheMenu) {
  SetAccessLevel(alFullAccess);
  CollectionSettings.UserLevel = 3;
  Window().UpdateAccess();
  QTreeView* tree = Window().Tree;
  Window().MakeVisible(5, true);
  Window().MakeVisible(2, false);
  auto selected = [&] { return Window().SelectionQueue(); };
  ASSERT_EQ(selected(), (std::vector<std::int32_t>{2, 5}));
  auto rightPress = [&](const QPoint& at) {
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
  };
  // Beside every node: the selection the menu acts on stays.
  rightPress(QPoint(5, tree->viewport()->height() - 5));
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{2, 5}));
  // On a selected node: it gets the focus, the selection stays.
  rightPress(tree->visualRect(Model().IndexOf(5)).center());
  EXPECT_EQ(Current(), 5);
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{2, 5}));
  // On another node: the menu acts on that node alone.
  rightPress(tree->visualRect(Model().IndexOf(3)).center());
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

// A title with markup is its own tooltip: Qt would take it for a page, draw it and read the picture it
// names (a FIFO there would hang the window).
TEST_F(ContentsWindowTest, ATitleWithMarkupIsShownAsItsTooltipWordForWord) {
  const std::string title = "<img src=\"" + dir.File("picture.png") + "\"> <b>bold</b> title";
  const std::int32_t n = Add(1, title);
  Window().ReloadTree();
  const QString tip = Model().data(Model().IndexOf(n), Qt::ToolTipRole).toString();
  QTextDocument drawn;  // as the tooltip draws it
  if (Qt::mightBeRichText(tip)) drawn.setHtml(tip); else drawn.setPlainText(tip);
  EXPECT_EQ(drawn.toPlainText().toStdString(), title);
}

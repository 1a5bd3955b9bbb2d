// The contents window's editing commands on a real collection: adding, folders, renaming, deleting,
// moving by drop (within and between windows), by picking and into categories, arranging in folders,
// and the operations, learning and postponing of a branch.
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <tuple>

#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "collection/element_operations.h"
#include "collection/organising.h"
#include "collection/repair.h"
#include "collection/repair_test_host.h"
#include "collection/subset_operations.h"
#include "collection/tree_consistency.h"
#include "components/component_data.h"
#include "contents_fixture.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "navigation/ui/contents_tree_view.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "scheduling/postpone.h"
#include "support/eventually.h"

namespace {

// 1 Tree
// +- 2 Alpha
// |  +- 4 Alpha one
// |  |  +- 6 Deep (item)
// |  +- 5 Alpha two (item)
// +- 3 Beta
class ContentsEditingWindowTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ASSERT_EQ(Add(1, "Alpha"), 2);
    ASSERT_EQ(Add(1, "Beta"), 3);
    ASSERT_EQ(Add(2, "Alpha one"), 4);
    ASSERT_EQ(Add(2, "Alpha two", ElementType::Item), 5);
    ASSERT_EQ(Add(4, "Deep", ElementType::Item), 6);
    SubsetOperation = TSubsetOperationRecord();
    Window().ReloadTree();
    Window().ShownElement = [this] { return shown; };
    Window().OnElementChosen = [this](std::int32_t e) { shown = e; };
    sink.Clear();
  }
  void TearDown() override {
    if (TContentsWindow* second = SecondContents()) {
      delete second;
      ForgetSecondContents();
    }
    ChildrenPerBranchLimit = 100;
    SubsetOperation = TSubsetOperationRecord();
    ContentsTest::TearDown();
  }
  std::vector<std::int32_t> Children(std::int32_t e) {
    std::vector<std::int32_t> out;
    for (std::int32_t c = db.FirstChild(e); c != 0; c = db.NextSibling(c)) out.push_back(c);
    return out;
  }
  void SelectOnly(std::vector<std::int32_t> elements) {
    Window().MakeVisible(elements.front(), true);
    for (std::int32_t e : elements) {
      const QModelIndex node = Window().MakeVisible(e, false);
      Window().Tree->selectionModel()->select(node, QItemSelectionModel::Select);
    }
  }
  std::string Title(std::int32_t e) {
    std::string t;
    db.GetDisplayTitle(e, t);
    return t;
  }
  std::int32_t shown = 0;
};

TEST_F(ContentsEditingWindowTest, AddInsertFolderAndRenameShowInTheTreeAndTheCollection) {
  Window().MakeVisible(4, true);
  DefaultNewType = 1;
  Window().AddNewElementClick();  // a child of the selection
  const std::int32_t child = Current();
  EXPECT_EQ(db.Parent(child), 4);
  EXPECT_EQ(Children(4).back(), child);
  EXPECT_EQ(db.GetElementType(child), ElementType::Item);
  EXPECT_EQ(shown, child) << "the element window shows the new element";
  EXPECT_TRUE(static_cast<TContentsTreeView*>(Window().Tree)->Editing()) << "its title goes into editing";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  // Insert: right after the selected element.
  Window().MakeVisible(4, true);
  DefaultNewType = 0;
  const std::int32_t inserted = Window().InsertAtSelection(ElementType::Topic);
  EXPECT_EQ(Children(2), (std::vector<std::int32_t>{4, inserted, 5}));
  EXPECT_EQ(ChildTitles(2).size(), 3u) << "shown without reloading the tree";

  // A folder is a dismissed topic titled after its parent.
  Window().MakeVisible(5, true);
  Window().NewFolder();
  const std::int32_t folder = Current();
  EXPECT_EQ(db.Parent(folder), 2);
  EXPECT_TRUE(db.IsDismissed(folder));
  EXPECT_NE(Title(folder).find("Alpha (folder)"), std::string::npos) << Title(folder);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  // Renaming through the tree stores the title.
  const QModelIndex node = Model().IndexOf(3);
  EXPECT_TRUE(Model().setData(node, QString("Beta renamed"), Qt::EditRole));
  EXPECT_EQ(Title(3), "Beta renamed");
  EXPECT_EQ(Model().TitleAt(node), "Beta renamed");

  // Below full access nothing is added and titles cannot be edited.
  SetAccessLevel(alLearnOnly);
  Window().UpdateAccess();
  const std::int32_t count = db.ElementCount();
  EXPECT_EQ(Window().InsertAtSelection(ElementType::Topic), 0);
  EXPECT_EQ(db.ElementCount(), count);
  EXPECT_FALSE(Model().flags(node) & Qt::ItemIsEditable);
  DefaultNewType = 0;
}

TEST_F(ContentsEditingWindowTest, EveryAddCommandShowsTheNewElementInTheLayoutOfItsTypeWithItsTitleInEditing) {
  std::vector<std::pair<std::int32_t, int>> layouts;  // the element shown, the layout it was given
  Window().ApplyBuiltInLayout = [&](std::int32_t element, std::uint8_t layout) {
    EXPECT_EQ(element, shown) << "the element window shows the new element first";
    layouts.emplace_back(element, layout);
  };
  auto trigger = [this](const char* name) {
    auto* a = Window().findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  };
  const struct {
    const char* what;
    std::uint8_t defaultType;
    std::function<void()> run;
    ElementType type;
    int layout;
  } cases[] = {
      {"Add with Item chosen", 1, [&] { trigger("AddBtn"); }, ElementType::Item, 13},
      {"Add element with Topic chosen", 0, [&] { trigger("MIAddElement"); }, ElementType::Topic, 11},
      {"Add item", 0, [&] { trigger("MIAddItem"); }, ElementType::Item, 13},
      {"Add topic", 1, [&] { trigger("MIAddTopic"); }, ElementType::Topic, 11},
      {"the Insert key", 1, [&] { QTest::keyClick(Window().Tree, Qt::Key_Insert); }, ElementType::Item, 13},
  };
  for (const auto& c : cases) {
    layouts.clear();
    Window().MakeVisible(4, true);
    DefaultNewType = c.defaultType;
    c.run();
    const std::int32_t added = Current();
    ASSERT_GT(added, 6) << c.what;
    EXPECT_EQ(db.GetElementType(added), c.type) << c.what;
    EXPECT_EQ(layouts, (std::vector<std::pair<std::int32_t, int>>{{added, c.layout}})) << c.what;
    const bool editing = static_cast<TContentsTreeView*>(Window().Tree)->Editing();
    EXPECT_TRUE(editing) << c.what << ": its title goes into editing";
    if (editing) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }
  DefaultNewType = 0;
}

TEST_F(ContentsEditingWindowTest, CtrlF6CtrlPAndCtrlF4WorkFromTheTree) {
  int next = 0, options = 0;
  Window().NextWindow = [&] { ++next; };
  Window().OpenOptions = [&] {
    EXPECT_FALSE(Window().isVisible()) << "the contents window closes before the options open";
    ++options;
  };
  Window().activateWindow();
  QTest::keyClick(Window().Tree, Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(options, 0);
  QTest::keyClick(Window().Tree, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(options, 1);
  EXPECT_FALSE(Window().isVisible());
  // Close (Ctrl+F4).
  Window().OpenOptions = nullptr;
  Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), 60000));
  Window().activateWindow();
  QTest::keyClick(Window().Tree, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(ContentsEditingWindowTest, DismissGoesThroughTheElementWindow) {
  int asked = 0;
  Window().DismissShownElement = [&] {
    ++asked;
    db.DismissElement(shown);
  };
  Window().MakeVisible(5, true);
  const QVariant before = Model().data(Model().IndexOf(5), Qt::DecorationRole);
  Window().DismissClick();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(shown, 5);
  EXPECT_TRUE(db.IsDismissed(5));
  EXPECT_NE(Model().data(Model().IndexOf(5), Qt::DecorationRole).value<QIcon>().cacheKey(),
            before.value<QIcon>().cacheKey())
      << "the node shows the dismissed image";
}

TEST_F(ContentsEditingWindowTest, DuplicateAndPasteWaitForTheElementWindowAndSelectTheResult) {
  Window().MakeVisible(5, true);
  Window().UpdateAccess();
  EXPECT_FALSE(Window().findChild<QAction*>("MIDuplicate")->isEnabled()) << "no element window command yet";
  Window().DuplicateShownElement = [&] {
    std::int32_t place = shown;
    std::uint8_t mode = 3;
    db.FindDropTarget(place, mode);
    shown = db.AddElement(0, place, ElementType::Item, mode);
    db.SetElementTitle(shown, "Alpha two (copy)");
  };
  Window().UpdateAccess();
  EXPECT_TRUE(Window().findChild<QAction*>("MIDuplicate")->isEnabled());
  Window().DuplicateClick();
  EXPECT_EQ(Current(), shown);
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one", "Alpha two", "Alpha two (copy)"}));

  // Paste takes only element text: a new topic under the selection receives it.
  int pasted = 0;
  Window().PasteElementData = [&] { ++pasted; };
  QApplication::clipboard()->setText("Some other text");
  Window().MakeVisible(3, true);
  Window().PasteClick();
  EXPECT_EQ(pasted, 0);
  QApplication::clipboard()->setText("Begin Element #7\r\nTitle=X");
  Window().PasteClick();
  EXPECT_EQ(pasted, 1);
  EXPECT_EQ(Children(3).size(), 1u);
  EXPECT_EQ(shown, Children(3).front());
}

TEST_F(ContentsEditingWindowTest, ATemplateOperationRunsWhenTheChosenMemberArrives) {
  Window().MakeVisible(4, true);
  Window().ProcessContentsBranch(SubsetOp::ApplyTemplate);
  EXPECT_TRUE(sink.shown.empty()) << "nothing runs before a template is chosen";
  EXPECT_NE(RegistryWindow(rkTemplate), nullptr);
  const std::int32_t member = 11;
  sink.Answer(mrYes);
  PostPrivateMessage(&Window(), TPrivateMessage::ContentsTemplateChosen, 0, member);
  QApplication::processEvents();
  EXPECT_EQ(sink.shown.front().text, "Do you want to apply a template all descendants of \"Alpha one\"");
  EXPECT_EQ(db.GetElementTemplate(4), member);
  EXPECT_EQ(db.GetElementTemplate(6), member);
  EXPECT_NE(db.GetElementTemplate(5), member);
  CloseRegistryWindows();
}

TEST_F(ContentsEditingWindowTest, TooManyChildrenIsReportedAndTheElementAddedAllTheSame) {
  ChildrenPerBranchLimit = 1;
  Window().MakeVisible(2, true);
  EXPECT_NE(Window().AddChild(-1, 2, ElementType::Item), 0);
  EXPECT_EQ(sink.Last(), "Too many children\r\nYour current children limit is: 1\r\n"
                         "You can change the limit at Tools:Options:Korvantis");
  EXPECT_EQ(Children(2).size(), 3u);
}

TEST_F(ContentsEditingWindowTest, DeleteTakesTheSelectionInTreeOrderAndStopsAtTheFirstRefusal) {
  SelectOnly({5, 3});
  // 5: no descendants, one question. 3: refused.
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  Window().DeleteSelection();
  EXPECT_TRUE(db.IsDeleted(5));
  EXPECT_FALSE(db.IsDeleted(3));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text.rfind("Delete element?\r\n", 0), 0u) << sink.shown[0].text;
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one"}));

  // A branch: warned about its descendants first; the root cannot go.
  sink.Clear();
  SelectOnly({4});
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  Window().DeleteSelection();
  EXPECT_TRUE(db.IsDeleted(4));
  EXPECT_TRUE(db.IsDeleted(6));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text.rfind("Warning! This element has a child!\r\n", 0), 0u) << sink.shown[0].text;
  EXPECT_EQ(sink.shown[1].text.rfind("Delete element and a child?\r\n", 0), 0u) << sink.shown[1].text;
  sink.Clear();
  SelectOnly({1});
  Window().DeleteSelection();
  EXPECT_EQ(sink.Last().rfind("Cannot delete the tree root", 0), 0u) << sink.Last();
}

// Each element to delete is shown without clearing the selection: a refusal leaves the whole selection.
TEST_F(ContentsEditingWindowTest, DeleteKeepsTheSelectionWhileItAsks) {
  SelectOnly({3, 5});
  sink.Answer(mrNo);
  QTest::keyClick(Window().Tree, Qt::Key_Delete);
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].text.rfind("Delete element?\r\n", 0), 0u) << sink.shown[0].text;
  EXPECT_FALSE(db.IsDeleted(5));
  EXPECT_EQ(Current(), 5) << "the first in tree order is asked about";
  EXPECT_EQ(Window().SelectionQueue(), (std::vector<std::int32_t>{5, 3}));
}

TEST_F(ContentsEditingWindowTest, ADroppedMultiSelectionMovesInTreeOrderAfterTheDrag) {
  SelectOnly({6, 5});
  Window().StartDrag();
  ASSERT_EQ(Window().DraggedElement, 5);
  EXPECT_TRUE(Window().DragOverAccepted(&Window(), 3, 2));
  EXPECT_FALSE(Window().DragOverAccepted(&Window(), 5, 2)) << "onto the dragged element";
  EXPECT_TRUE(Window().DragOverAccepted(&Window(), 6, 2)) << "onto another selected element: the move refuses it";
  EXPECT_FALSE(Window().DragOverAccepted(&Window(), 1, 1)) << "beside the root";
  Window().DropOn(&Window(), 3, 2);
  EXPECT_EQ(Children(3), std::vector<std::int32_t>{}) << "the move waits until the drag has ended";
  QApplication::processEvents();
  EXPECT_EQ(Children(3), (std::vector<std::int32_t>{6, 5}));
  EXPECT_EQ(ChildTitles(3), (std::vector<std::string>{"Deep", "Alpha two"}));
  EXPECT_EQ(ChildTitles(2), (std::vector<std::string>{"Alpha one"}));
  EXPECT_EQ(Window().DraggedElement, 0);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());

  // A drop into the dragged element's own branch is refused while dragging; one into the branch of
  // another selected element is not.
  SelectOnly({2, 3});
  Window().StartDrag();
  ASSERT_EQ(Window().DraggedElement, 3);
  EXPECT_FALSE(Window().DragOverAccepted(&Window(), 6, 2));
  EXPECT_TRUE(Window().DragOverAccepted(&Window(), 4, 3));

  // "Below" the last child: appended at the end of its parent's children.
  SelectOnly({4});
  Window().StartDrag();
  Window().DropOn(&Window(), 5, 3);
  QApplication::processEvents();
  EXPECT_EQ(Children(3), (std::vector<std::int32_t>{6, 5, 4}));

  // Dropped into the branch of a selected element that was not dragged: the collection refuses that one
  // element with its message and the others move; the tree stays whole.
  sink.Clear();
  SelectOnly({3, 2});
  Window().StartDrag();
  ASSERT_EQ(Window().DraggedElement, 2);
  ASSERT_TRUE(Window().DragOverAccepted(&Window(), 6, 2));
  Window().DropOn(&Window(), 6, 2);
  QApplication::processEvents();
  EXPECT_EQ(Children(6), std::vector<std::int32_t>{2});
  EXPECT_EQ(db.Parent(3), 1);
  EXPECT_EQ(Children(1), std::vector<std::int32_t>{3});
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("Cannot move an element to its own descendant:\r\n", 0), 0u) << sink.Last();
  ExpectTreeConsistent(db);
}

// After a move the tree shows the target as it stood: a closed target stays closed with its new children
// read, an open one shows the moved element; the window a drag came from shows the moved element's successor.
TEST_F(ContentsEditingWindowTest, AMoveLeavesTheTargetAsItWasAndTheDragSourceShowsTheSuccessor) {
  auto expanded = [this](std::int32_t e) { return Window().Tree->isExpanded(Model().IndexOf(e)); };
  // Move (picking): Beta is closed and on screen.
  Window().MakeVisible(6, true);
  Window().MoveClick();
  Window().MakeVisible(3, true);
  Window().AcceptClick();
  ASSERT_EQ(db.Parent(6), 3);
  EXPECT_EQ(Current(), 3);
  EXPECT_FALSE(expanded(3));
  EXPECT_EQ(ChildTitles(3), std::vector<std::string>{"Deep"});

  // A drop on an open target on screen: the moved element is shown under it, then the target.
  Window().MakeVisible(6, true);  // opens Beta
  ASSERT_TRUE(expanded(3));
  SelectOnly({5});
  Window().StartDrag();
  Window().DropOn(&Window(), 3, 2);
  QApplication::processEvents();
  ASSERT_EQ(Children(3), (std::vector<std::int32_t>{6, 5}));
  EXPECT_TRUE(expanded(3));
  EXPECT_TRUE(Model().IndexOf(5).isValid());
  // The drag came from this window: it shows the successor of Alpha two, its previous sibling.
  EXPECT_EQ(Current(), 4);

  // A drop on a closed target: it stays closed; the drag source shows the successor (the old parent of an
  // only child).
  Window().Tree->collapse(Model().IndexOf(3));
  SelectOnly({4});
  Window().StartDrag();
  Window().DropOn(&Window(), 3, 2);
  QApplication::processEvents();
  ASSERT_EQ(Children(3), (std::vector<std::int32_t>{6, 5, 4}));
  EXPECT_FALSE(expanded(3));
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsEditingWindowTest, ADropInTheSecondWindowMovesTheFirstWindowsSelection) {
  Window().SplitWithContents();
  TContentsWindow* second = SecondContents();
  ASSERT_NE(second, nullptr);
  // Both halves lie inside the screen's free area, title bars included.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QWidget* half : {static_cast<QWidget*>(&Window()), static_cast<QWidget*>(second)}) {
    EXPECT_TRUE(area.contains(half->frameGeometry())) << half->frameGeometry().top();
    EXPECT_EQ(half->frameGeometry().top(), area.top());
  }
  EXPECT_NE(second, &Window());
  EXPECT_EQ(ContentsWindow(), &Window());
  EXPECT_EQ(second->OtherWindow(), &Window());
  second->MakeVisible(3, true);
  Window().MakeVisible(4, true);  // 4 and 6 loaded in the first window only

  SelectOnly({5, 4});
  Window().StartDrag();
  EXPECT_TRUE(second->DragOverAccepted(&Window(), 3, 2));
  second->DropOn(&Window(), 3, 2);
  QApplication::processEvents();
  EXPECT_EQ(Children(3), (std::vector<std::int32_t>{4, 5}));
  // Both windows follow without a full reload.
  EXPECT_EQ(ChildTitles(2), std::vector<std::string>{});
  second->ExpandElement(3);
  std::vector<std::string> titles;
  const QModelIndex beta = second->Model().IndexOf(3);
  for (int r = 0; r < second->Model().rowCount(beta); ++r)
    titles.push_back(second->Model().TitleAt(second->Model().index(r, 0, beta)));
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha one", "Alpha two"}));

  // A drop with no valid place says so.
  PostPrivateMessage(&Window(), TPrivateMessage::ContentsMoveSelection, 0, 3);
  QApplication::processEvents();
  EXPECT_EQ(sink.Last(), "No valid destination selected");

  // The second window closes through the first.
  second->CloseSecondWindow();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SecondContents(), nullptr);
}

// With the tree split in two, a deletion takes only the element's node away, leaving the branches open
// beside it open in both windows, and an inserted element is selected in both windows.
TEST_F(ContentsEditingWindowTest, DeleteAndInsertFollowInBothWindowsKeepingOpenBranchesOpen) {
  Window().SplitWithContents();
  TContentsWindow* second = SecondContents();
  ASSERT_NE(second, nullptr);
  for (TContentsWindow* w : {&Window(), second}) {
    ASSERT_TRUE(w->MakeVisible(6, true).isValid());
    ASSERT_TRUE(w->Tree->isExpanded(w->Model().IndexOf(4)));
  }
  second->MakeVisible(5, true);
  SelectOnly({5});
  sink.Answer(mrYes);
  Window().DeleteSelection();
  ASSERT_TRUE(db.IsDeleted(5));
  for (TContentsWindow* w : {&Window(), second}) {
    SCOPED_TRACE(w == second ? "second window" : "first window");
    TContentsModel& m = w->Model();
    EXPECT_FALSE(m.IsLoaded(5));
    EXPECT_EQ(m.rowCount(m.IndexOf(2)), 1);
    EXPECT_TRUE(w->Tree->isExpanded(m.IndexOf(2)));
    EXPECT_TRUE(w->Tree->isExpanded(m.IndexOf(4))) << "the deletion closed the branch beside it";
  }
  EXPECT_EQ(Current(), 4) << "the successor is selected";
  EXPECT_TRUE(sink.shown.size() == 1) << ::testing::PrintToString(sink.Texts());

  // Inserted after Alpha one: both windows show the new node, selected alone.
  Window().MakeVisible(4, true);
  second->MakeVisible(3, true);
  const std::int32_t inserted = Window().InsertAtSelection(ElementType::Topic);
  ASSERT_GT(inserted, 0);
  for (TContentsWindow* w : {&Window(), second}) {
    SCOPED_TRACE(w == second ? "second window" : "first window");
    EXPECT_EQ(w->Model().ElementAt(w->Tree->currentIndex()), inserted);
    const QModelIndexList selected = w->Tree->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(w->Model().ElementAt(selected.front()), inserted);
    EXPECT_TRUE(w->Tree->isExpanded(w->Model().IndexOf(4)));
  }
}

// The window's menu finds titles and drops the batch menu over the branch 15 pixels up and left of the
// pointer, at every user level.
TEST_F(ContentsEditingWindowTest, TheWindowMenuFindsTitlesAndPopsTheProcessMenuAtThePointer) {
  SetAccessLevel(alFullAccess);
  CollectionSettings.UserLevel = 0;
  Window().UpdateAccess();
  auto* edit = Window().findChild<QMenu*>("MIEdit");
  ASSERT_NE(edit, nullptr);
  auto item = [edit](const char* name) {
    for (QAction* a : edit->actions())
      if (a->objectName() == name) return a;
    return static_cast<QAction*>(nullptr);
  };
  QAction* find = item("MIFindTitle");
  QAction* process = item("MIProcessBranch");
  ASSERT_TRUE(find && process) << "the window's menu offers Find and Process branch";
  ASSERT_TRUE(item("MIFindNextTitle"));
  EXPECT_EQ(item("MIFindNextTitle")->shortcut(), QKeySequence(Qt::Key_F3));

  find->trigger();
  EXPECT_TRUE(Window().FindDialog().isVisible());
  EXPECT_EQ(Window().FindDialog().Kind(), 4);
  Window().FindDialog().close();

  Window().MakeVisible(4, true);
  ProcessSource = 0;
  ProcessForm = nullptr;
  const QPoint pointer(200, 120);
  QCursor::setPos(pointer);
  ASSERT_EQ(QCursor::pos(), pointer);
  ASSERT_TRUE(process->isEnabled());
  process->trigger();
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(ProcessSource, 1);
  EXPECT_EQ(ProcessForm, &Window());
  EXPECT_EQ(menu->pos().x(), pointer.x() - 15);
  if (menu->height() + pointer.y() - 15 <= menu->screen()->availableGeometry().bottom())
    EXPECT_EQ(menu->pos().y(), pointer.y() - 15);
  menu->hide();

  // Read-only: nothing to process.
  SetAccessLevel(alReadOnly);
  Window().UpdateAccess();
  EXPECT_FALSE(process->isEnabled());
  SetAccessLevel(alFullAccess);
}

// The second window is for dragging between two views: it offers no choice of the type of new elements,
// even when the access is applied to it again.
TEST_F(ContentsEditingWindowTest, SplitWithContentsHidesTheSecondWindowsTypeChoice) {
  SetAccessLevel(alFullAccess);
  CollectionSettings.UserLevel = 3;
  Window().UpdateAccess();
  auto typeShown = [](TContentsWindow& w) { return w.findChild<QAction*>("TypeComboBtn")->isVisible(); };
  ASSERT_TRUE(typeShown(Window()));
  QAction* split = Window().findChild<QAction*>("SplitContentsBtn");
  ASSERT_TRUE(split && split->isEnabled());
  split->trigger();
  TContentsWindow* second = SecondContents();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(typeShown(*second));
  EXPECT_TRUE(typeShown(Window()));
  second->UpdateAccess();
  EXPECT_FALSE(typeShown(*second));
  EXPECT_FALSE(second->findChild<QAction*>("SplitContentsBtn")->isEnabled());
}

TEST_F(ContentsEditingWindowTest, MovePicksTheNewParentAndAcceptEndsThePicking) {
  Window().MakeVisible(6, true);
  Window().MoveClick();
  EXPECT_TRUE(Window().Pick.Picking());
  EXPECT_EQ(Window().Pick.Mode, PickMode::Move);
  Window().MakeVisible(3, true);
  Window().AcceptClick();
  EXPECT_EQ(db.Parent(6), 3);
  EXPECT_FALSE(Window().Pick.Picking());
  // Accept after the picking ended: an error, and Accept is disabled.
  Window().AcceptClick();
  EXPECT_EQ(sink.Last(), "LinkStatus=lsInactive at TContents.LinkClick");
  EXPECT_FALSE(Window().Pick.AcceptEnabled);

  // Move to branch takes the whole selection; Esc ends a picking.
  SelectOnly({5, 4});
  Window().MoveToBranchClick();
  EXPECT_EQ(Window().Pick.Picked, (std::vector<std::int32_t>{4, 5}));
  Window().MakeVisible(3, true);
  Window().AcceptClick();
  EXPECT_EQ(Children(3), (std::vector<std::int32_t>{6, 4, 5}));
  Window().MoveClick();
  QTest::keyClick(Window().Tree, Qt::Key_Escape);
  EXPECT_FALSE(Window().Pick.Picking());
}

TEST_F(ContentsEditingWindowTest, AnElementLinkGoesToTheElementThatAskedForIt) {
  std::vector<std::string> links;
  Window().InsertLink = [&](std::int32_t flag, const std::string& target) {
    links.push_back(std::to_string(flag) + " " + target);
  };
  shown = 5;
  Window().StartPicking(PickMode::ElementLink, &Window(), 5, 1, 0);
  Window().MakeVisible(6, true);
  shown = 3;  // the element window moved on meanwhile
  Window().AcceptClick();
  EXPECT_EQ(sink.Last().rfind("The element has changed:\r\nExpected: ", 0), 0u) << sink.Last();
  EXPECT_TRUE(links.empty());

  shown = 5;
  Window().StartPicking(PickMode::ElementLink, &Window(), 5, 1, 6);
  EXPECT_EQ(Current(), 6) << "the start element is selected";
  Window().AcceptClick();
  EXPECT_EQ(links, std::vector<std::string>{"1 KorvantisElementNo=(6)"});
}

TEST_F(ContentsEditingWindowTest, TheSelectionMovesUnderACategorysHook) {
  const std::int32_t beta = AddCategoryAt(3, "Beta");
  ASSERT_GT(beta, 0);
  // Move to category opens the category registry as a chooser; the chosen member moves the selection.
  SelectOnly({5, 6});
  Window().MoveToCategoryClick();
  TRegistryForm* chooser = RegistryWindow(rkCategory);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->LinkStatus, lsActive);
  ASSERT_TRUE(RegistryFormLinks().MoveToCategory);
  RegistryFormLinks().MoveToCategory(&Window(), beta);
  EXPECT_EQ(Children(3), (std::vector<std::int32_t>{6, 5}));
  EXPECT_EQ(ChildTitles(3), (std::vector<std::string>{"Deep", "Alpha two"}));
  CloseRegistryWindows();
}

// The collection's move into a category (the element parameters window's, a task's archive) goes through
// the contents window: the graded repetition is committed first, the element window's history keeps the way
// back, the picture-template question comes before the template, and an only child leaves its parent shown
// with the last-child warning.
TEST_F(ContentsEditingWindowTest, AMoveIntoACategoryGoesThroughTheContentsWindowWithTheElementWindowFollowing) {
  struct TRouting : TStandInOrganising {
    TContentsWindow* window = nullptr;
    bool MoveToCategory(std::int32_t n, std::int32_t category, bool ask, std::int32_t templ) override {
      return window->MoveToCategory(n, category, ask, templ);
    }
  } routing;
  routing.window = &Window();
  SetOrganisingNeighbours(&routing);
  const std::int32_t beta = AddCategoryAt(3, "Beta");
  ASSERT_GT(beta, 0);
  std::vector<std::string> steps;
  shown = 6;
  Window().ExecuteUncommittedRepetition = [&] { steps.push_back("commit"); };
  Window().RecordInHistory = [&](std::int32_t e) { steps.push_back("history " + std::to_string(e)); };
  Window().AskPictureTemplate = [&](std::int32_t e, std::int32_t&) {
    steps.push_back("picture? " + std::to_string(e) + " under " + std::to_string(db.Parent(e)));
    return int(mrCancel);
  };
  Window().OnLastChildRemoved = [&](std::int32_t parent) { steps.push_back("last child " + std::to_string(parent)); };
  Window().MakeVisible(6, true);
  db.MoveToCategory(6, beta, true, 0);
  SetOrganisingNeighbours(nullptr);
  EXPECT_EQ(db.Parent(6), 3);
  EXPECT_EQ(steps, (std::vector<std::string>{"commit", "history 4", "picture? 6 under 3", "last child 4"}));
  EXPECT_EQ(shown, 4) << "the element window shows the parent";
  EXPECT_EQ(Current(), 4);
  std::int32_t category = 0;
  db.GetElementCategory(6, category);
  EXPECT_EQ(category, beta);
  EXPECT_EQ(ChildTitles(3), std::vector<std::string>{"Deep"}) << "the tree follows";
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ContentsEditingWindowTest, ABranchBecomesACategoryAndTheCategoryTakesNewRootsAndHooks) {
  TRegistry* categories = db.RegistryOfKind(rkCategory);
  ASSERT_NE(categories, nullptr);
  Window().MakeVisible(2, true);
  sink.CancelInput();
  Window().ConvertToCategory(2);
  const std::int32_t before = categories->HighestPosition;
  std::vector<std::int32_t> changed;
  Window().OnElementChanged = [&](std::int32_t e) { changed.push_back(e); };
  sink.AnswerInput("Greek letters");
  Window().ConvertToCategory(2);
  EXPECT_EQ(changed, std::vector<std::int32_t>{2}) << "the element window follows the dismissal";
  ASSERT_EQ(categories->HighestPosition, before + 1);
  const std::int32_t category = categories->HighestPosition;
  EXPECT_EQ(sink.prompts.back(), "New Category|Input name|Alpha");
  std::string name;
  db.GetCategoryName(category, name);
  EXPECT_EQ(name, "Greek letters");
  std::int32_t position = category;
  TCategoryRecord record;
  GetCategory(*categories, position, record);
  EXPECT_EQ(record.Root, 2);
  EXPECT_EQ(record.Hook, 2);
  EXPECT_EQ(record.ForgettingIndex, 10);
  EXPECT_EQ(record.Ordinal, 100.0);
  EXPECT_TRUE(db.IsDismissed(2));
  EXPECT_EQ(Title(2), "Alpha") << "an element with its own title keeps it";

  // Make hook on the category's own hook: "No change"; on another element, asked first.
  CollectionSettings.CurrentCategory = category;
  Window().MakeVisible(2, true);
  auto* hookButton = Window().findChild<QAction*>("MakeHookBtn");
  ASSERT_NE(hookButton, nullptr);
  hookButton->trigger();
  EXPECT_EQ(sink.Last(), "No change");
  Window().MakeVisible(4, true);
  sink.Answer(mrYes);
  Window().MakeHookClick();
  EXPECT_EQ(sink.Last(), "Change hook?\r\nCategory: \"Greek letters\"\r\nOld Hook: \"Alpha\"\r\n"
                         "New Hook: \"Alpha one\"\r\nRoot: Alpha");
  position = category;
  GetCategory(*categories, position, record);
  EXPECT_EQ(record.Hook, 4);
  // Make root on an element outside the hook's branch moves the hook with it.
  Window().MakeVisible(5, true);
  sink.Answer(mrYes);
  Window().MakeRootClick();
  position = category;
  GetCategory(*categories, position, record);
  EXPECT_EQ(record.Root, 5);
  EXPECT_EQ(record.Hook, 5);
}

TEST_F(ContentsEditingWindowTest, ArrangingInFoldersChecksTheBranchAndTheChildrenLimit) {
  Window().MakeVisible(2, true);
  Window().ArrangeInFolders(2, false);
  EXPECT_EQ(sink.Last().rfind("Nothing to arrange\r\n", 0), 0u) << sink.Last();

  for (int i = 0; i < 12; ++i) Add(3, "Leaf " + std::to_string(i), ElementType::Item);
  Window().ReloadTree();
  // A children limit below 5 cannot hold a folder: said, nothing asked.
  ChildrenPerBranchLimit = 4;
  sink.Clear();
  Window().ArrangeInFolders(3, false);
  EXPECT_EQ(sink.Last(), "Cannot arrange in folders\r\nYour current children limit is: 4\r\n"
                         "A folder holds at least 5 children\r\nYou can change the limit at Tools:Options:Korvantis");
  EXPECT_TRUE(sink.prompts.empty());
  EXPECT_EQ(Children(3).size(), 12u);

  ChildrenPerBranchLimit = 5;
  sink.AnswerInput("5");
  Window().ArrangeInFolders(3, false);
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_NE(sink.prompts.back().find("Number of children per folder: Beta"), std::string::npos) << sink.prompts.back();
  const auto folders = Children(3);
  EXPECT_LE(folders.size(), 5u);
  EXPECT_GT(db.GetDescendantCount(3), 12);
  EXPECT_EQ(Model().rowCount(Model().IndexOf(3)), int(folders.size())) << "the tree shows the folders";
}

// At read-only access a branch operation that would change the collection says so once before its
// question or parameter, the postpone too; the statistics of the branch only read and still run.
TEST_F(ContentsEditingWindowTest, AtReadOnlyAccessABranchChangeIsRefusedOnceAndStatisticsRun) {
  Window().MakeVisible(2, true);
  SetAccessLevel(alReadOnly);
  const struct {
    const char* action;
    std::function<void()> run;
  } commands[] = {
      {"run \"dismiss\" on the elements", [&] { Window().ProcessContentsBranch(SubsetOp::Dismiss); }},
      {"run \"change ordinals\" on the elements", [&] { Window().ProcessContentsBranch(SubsetOp::ChangeOrdinals); }},
      {"run \"apply a template\" on the elements", [&] { Window().ProcessContentsBranch(SubsetOp::ApplyTemplate); }},
      {"postpone the branch", [&] { Window().PostponeBranch(false); }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.action);
    sink.Clear();
    command.run();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot " + std::string(command.action) +
                                                     ": the collection is open read-only\r\n" + db.KnoFileName()});
    EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  }
  EXPECT_FALSE(db.IsDismissed(6));
  sink.Clear();
  sink.Answer(mrYes);  // skip the text sizes
  SubsetOperation.Processed = 0;
  Window().ProcessContentsBranch(SubsetOp::CollectStatistics);
  EXPECT_GT(SubsetOperation.Processed, 0);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  SetAccessLevel(alFullAccess);
}

TEST_F(ContentsEditingWindowTest, ABranchOperationAsksWhereTheTableSaysAndRunsOnTheWholeBranch) {
  Window().MakeVisible(2, true);
  sink.Answer(mrNo);
  Window().ProcessContentsBranch(SubsetOp::Dismiss);
  EXPECT_EQ(sink.Last(), "Do you want to dismiss all descendants of \"Alpha\"");
  EXPECT_FALSE(db.IsDismissed(6));
  sink.Answer(mrYes);
  Window().ProcessContentsBranch(SubsetOp::Dismiss);
  for (std::int32_t e : {2, 4, 5, 6}) EXPECT_TRUE(db.IsDismissed(e)) << e;
  EXPECT_FALSE(db.IsDismissed(3));

  // Set ordinal: the ordinal is asked, no question follows; a cancel runs nothing.
  sink.Clear();
  sink.CancelInput();
  Window().ProcessContentsBranch(SubsetOp::ChangeOrdinals);
  EXPECT_EQ(sink.shown.size(), 0u);
  sink.AnswerInput("42");
  Window().ProcessContentsBranch(SubsetOp::ChangeOrdinals);
  TElementInfo r;
  db.ReadElementInfo(6, r);
  EXPECT_EQ(r.Ordinal, 42);

  // The whole collection as the source runs on the root's branch.
  ProcessSource = 0;
  ProcessForm = &Window();
  sink.AnswerInput("7");
  ProcessSubset(SubsetOp::ChangeOrdinals);
  db.ReadElementInfo(3, r);
  EXPECT_EQ(r.Ordinal, 7);
  EXPECT_EQ(CurrentOperation, 0);
  ProcessForm = nullptr;
  sink.Clear();
  ProcessSubset(SubsetOp::ChangeOrdinals);
  EXPECT_EQ(sink.Last(), "Subset not specified for subset operation");
}

// The process menu works on the source named when it popped up: from the main window the whole collection
// (the root's branch; Learn and the moves are disabled), from the contents window's button the selected branch.
TEST_F(ContentsEditingWindowTest, TheProcessMenuWorksOnTheSourceItWasOpenedFor) {
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  auto item = [&](const char* name) {
    auto* a = menu->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  int started = 0;
  Window().StartBranchLearning = [&](int mode) { started = mode; };
  TElementInfo r;
  Window().MakeVisible(4, true);
  Window().PopupProcessMenu(0, QPoint(0, 0));
  menu->close();
  EXPECT_EQ(ProcessSource, 0);
  sink.AnswerInput("7");
  item("MISetOrdinal")->trigger();
  db.ReadElementInfo(3, r);
  EXPECT_EQ(r.Ordinal, 7) << "the whole collection, not the selected branch";
  // Learning and the moves have no meaning there: shown disabled, not a silent no-op.
  for (const char* name : {"MILearnBranch", "MIReviewAll", "MIReviewTopics", "MIMoveToBranchProcess",
                           "MIMoveToCategoryProcess"}) {
    EXPECT_FALSE(item(name)->isEnabled()) << name;
  }
  item("MILearnBranch")->trigger();
  EXPECT_EQ(started, 0);

  Window().MakeVisible(4, true);
  Window().findChild<QAction*>("ProcessBranch")->trigger();
  menu->close();
  EXPECT_EQ(ProcessSource, 1);
  EXPECT_EQ(ProcessForm, &Window());
  sink.AnswerInput("9");
  item("MISetOrdinal")->trigger();
  db.ReadElementInfo(6, r);
  EXPECT_EQ(r.Ordinal, 9);
  db.ReadElementInfo(3, r);
  EXPECT_EQ(r.Ordinal, 7);
  EXPECT_TRUE(item("MIMoveToCategoryProcess")->isEnabled());
  item("MILearnBranch")->trigger();
  EXPECT_EQ(started, 3);
  db.FreeBranchLearning();
  ProcessForm = nullptr;
}

// The branch exports hand the selected element to the main window's exports; without them they are disabled.
TEST_F(ContentsEditingWindowTest, TheBranchExportsActOnTheSelectedElement) {
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  const char* names[] = {"MIExportBranchHTML", "MIExportBranchLearning", "MIExportBranchSource", "MITransferBranch"};
  Window().MakeVisible(4, true);
  emit menu->aboutToShow();
  for (const char* name : names) {
    QAction* a = menu->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->isEnabled()) << name;
  }
  std::vector<std::pair<std::string, std::int32_t>> calls;
  const auto record = [&](const char* what) { return [&calls, what](std::int32_t e) { calls.emplace_back(what, e); }; };
  Window().ExportBranchHTML = record("html");
  Window().ExportBranchLearning = record("learning");
  Window().ExportBranchSource = record("source");
  Window().TransferBranch = record("transfer");
  emit menu->aboutToShow();
  for (const char* name : names) {
    QAction* a = menu->findChild<QAction*>(name);
    EXPECT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"html", 4}, {"learning", 4}, {"source", 4}, {"transfer", 4}};
  EXPECT_EQ(calls, expected);
}

TEST_F(ContentsEditingWindowTest, LearningAChildlessElementOffersItsParentsBranch) {
  int started = 0;
  Window().StartBranchLearning = [&](int mode) { started = mode; };
  TElementInfo r;
  db.ReadElementInfo(6, r);
  Window().MakeVisible(6, true);
  sink.Answer(mrNo);
  Window().LearnBranch(3);
  EXPECT_EQ(sink.Last(), "Do you want to learn branch elements?\r\nBranch: Alpha one");
  EXPECT_EQ(started, 0);

  Window().MakeVisible(6, true);
  sink.Answer(mrYes);
  Window().LearnBranch(3);
  EXPECT_EQ(started, 3);
  EXPECT_EQ(CollectionSettings.BranchRoot, 4);
  EXPECT_EQ(CollectionSettings.LearningMode, 3);
  EXPECT_TRUE(db.IsSubsetLearningActive());
  db.FreeBranchLearning();
}

TEST_F(ContentsEditingWindowTest, ABranchIsSavedAsASubsetFile) {
  const std::string file = dir.File("branch.sub");
  auto saved = [&] {
    TQueue q;
    q.LoadFromFile(file);
    std::vector<std::int32_t> out;
    for (std::int32_t i = 1; i <= q.Count(); ++i) out.push_back(q.Get(i));
    return out;
  };
  Window().MakeVisible(2, true);
  Window().SaveBranchSubset(file, false);
  EXPECT_EQ(saved(), (std::vector<std::int32_t>{2, 4, 6, 5}));
  Window().SaveBranchSubset(file, true);
  EXPECT_EQ(saved(), (std::vector<std::int32_t>{4, 5}));
  // A childless element has no children to save: the file goes.
  Window().MakeVisible(6, true);
  Window().SaveBranchSubset(file, true);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ContentsEditingWindowTest, PostponingABranchOpensTheDialogOnItsSettings) {
  TPostponeData seen;
  int opened = 0;
  Window().OpenPostponeDialog = [&](const TPostponeData& data) {
    seen = data;
    ++opened;
  };
  Window().MakeVisible(2, true);
  Window().PostponeBranch(true);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(seen.Branch, 2);
  EXPECT_EQ(seen.Scope, 1);
  EXPECT_FALSE(seen.PriorityMethod);
  EXPECT_TRUE(seen.Dilute);
  // The Postpone button and Ctrl+Alt+P name this window's branch as the source.
  ProcessSource = 0;
  Window().MakeVisible(4, true);
  for (const char* name : {"PostponeBtn", "InvPostpone"}) {
    auto* a = Window().findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    EXPECT_EQ(seen.Branch, 4) << name;
    EXPECT_FALSE(seen.Dilute) << name;
  }
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(ProcessSource, 1);
  EXPECT_EQ(Window().findChild<QAction*>("InvPostpone")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
  ProcessForm = nullptr;
}

}  // namespace

TEST_F(ContentsEditingWindowTest, NewElementsJoinTheirBranchsCategoryAndThePendingQueueAndTheCheckFindsThemClean) {
  for (std::int32_t e = 2; e <= 6; ++e) db.PendingQueue->Add(e, false);
  const std::int32_t beta = AddCategoryAt(3, "Beta");
  ASSERT_GT(beta, 0);
  db.SetElementCategory(3, beta);
  auto menu = [&](const char* name) {
    QAction* action = Window().findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  };
  auto category = [&](std::int32_t e) {
    std::int32_t c = -2;
    db.GetElementCategory(e, c);
    return c;
  };

  // Add, with the title typed and Enter; then Insert, Add item, Add topic and Folder, all in Beta's branch.
  Window().MakeVisible(3, true);
  menu("MIAddElement");
  const std::int32_t added = Current();
  QLineEdit* editor = Window().Tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "the new title is being edited";
  editor->selectAll();
  QTest::keyClicks(editor, "Typed");
  QTest::keyClick(editor, Qt::Key_Return);
  // The view commits the edit once the key has been handled.
  EXPECT_TRUE(Eventually([&] { return Title(added) == "Typed"; })) << Title(added);
  Window().MakeVisible(added, true);
  const std::int32_t inserted = Window().InsertAtSelection(ElementType::Topic);
  Window().MakeVisible(3, true);
  menu("MIAddItem");
  const std::int32_t item = Current();
  Window().MakeVisible(3, true);
  menu("MIAddTopic");
  const std::int32_t topic = Current();
  Window().MakeVisible(added, true);
  menu("MIFolder");
  const std::int32_t folder = Current();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  for (const std::int32_t e : {added, inserted, item, topic, folder}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(db.Parent(e), 3);
    EXPECT_EQ(category(e), beta) << "the branch's category";
    EXPECT_EQ(db.PendingQueue->Contains(e), e != folder) << "new elements wait in the pending queue; a folder is dismissed";
  }

  // Outside any category: none. The user's own folder: an empty topic under the root holding a child.
  Window().MakeVisible(1, true);
  menu("MIAddTopic");
  const std::int32_t own = Current();
  EXPECT_EQ(category(own), 0);
  Window().MakeVisible(own, true);
  menu("MIAddItem");
  const std::int32_t inOwn = Current();
  EXPECT_EQ(db.Parent(inOwn), own);
  window.reset();

  PresetRepairOptions(1);
  RepairOptions.Tasklists = RepairOptions.Filespace = true;
  TRepairTestHost host(db);
  RepairCollection(host);
  PresetRepairOptions(0);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  std::ifstream in(JoinPath(db.BasePath, "\\reports\\Recover.txt"));
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(report.find("missing from the pending queue"), std::string::npos) << report;
  // Without components or a comment it is an empty element, children or not; its child stays in place.
  EXPECT_TRUE(db.IsDismissed(own)) << "an empty topic is dismissed also when it holds children";
  EXPECT_EQ(db.Parent(inOwn), own);
}

namespace {

// Each operation of the process menu, popped up by the window's Process button, reaches every element of
// the selected branch (Alpha one and Deep) with what the collection does to one element, and no other.
TEST_F(ContentsEditingWindowTest, EachProcessMenuOperationActsOnEveryElementOfTheBranchAlone) {
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  TElementInfo r;
  auto info = [&](std::int32_t e) {
    db.ReadElementInfo(e, r);
    return r;
  };
  struct Case {
    const char* item;
    std::function<void()> script;
    std::function<bool(std::int32_t)> changed;  // whether an element shows the operation's effect
  };
  // What the operations may change in an element outside the branch.
  auto state = [&](std::int32_t e) {
    info(e);
    return testing::PrintToString(std::make_tuple(int(r.Status), int(r.Type), r.Ordinal, int(r.ForgettingIndex),
                                                  r.Interval, Title(e), db.PendingQueue->IndexOf(e),
                                                  db.DrillQueue && db.DrillQueue->Contains(e)));
  };
  const Case cases[] = {
      {"MIDismissBranch", [&] { sink.Answer(mrYes); }, [&](std::int32_t e) { return db.IsDismissed(e); }},
      {"MIUndismissBranch", [&] { sink.Answer(mrYes); },
       [&](std::int32_t e) { return info(e).Status == ElementStatus::Pending; }},
      {"MIForgetBranch", [&] { sink.Answer(mrYes); },
       [&](std::int32_t e) {
         const std::int32_t n = db.PendingQueue->Count();
         return db.PendingQueue->Get(n - 1) == 4 && db.PendingQueue->Get(n) == 6 && (e == 4 || e == 6);
       }},
      {"MIRememberBranch", [&] { sink.AnswerChoice(3); },  // one day interval
       [&](std::int32_t e) { return info(e).Status == ElementStatus::Memorized && r.Interval == 1; }},
      {"MIMakeTopics", [&] { sink.Answer(mrYes); }, [&](std::int32_t e) { return info(e).Type == ElementType::Topic; }},
      {"MIMakeItems", [&] { sink.Answer(mrYes); }, [&](std::int32_t e) { return info(e).Type == ElementType::Item; }},
      {"MIPositionOrdinal", [] {}, [&](std::int32_t e) { return info(e).Ordinal == e; }},
      {"MISetForgettingIndex", [&] { sink.AnswerInput("15"); sink.Answer(mrYes); },
       [&](std::int32_t e) { return info(e).ForgettingIndex == 15; }},
      {"MISetTitle", [&] { sink.AnswerInput("T"); sink.Answer(mrYes); },
       [&](std::int32_t e) { return Title(e) == (e == 4 ? "[1] T" : "[2] T"); }},
      {"MIAddToDrillBranch", [&] { sink.Answer(mrYes); },
       [&](std::int32_t e) { return db.DrillQueue && db.DrillQueue->Contains(e); }},
  };
  // Without a way to pick its subset file, Blend ordinals is shown disabled.
  Window().findChild<QAction*>("ProcessBranch")->trigger();
  menu->close();
  EXPECT_FALSE(menu->findChild<QAction*>("MIBlendOrdinals")->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>("MISetOrdinal")->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Window().MakeVisible(4, true);
    Window().findChild<QAction*>("ProcessBranch")->trigger();
    menu->close();
    auto* item = menu->findChild<QAction*>(c.item);
    ASSERT_NE(item, nullptr);
    sink.Clear();
    c.script();
    const std::string parent = state(2), sibling = state(5);
    item->trigger();
    EXPECT_TRUE(c.changed(4));
    EXPECT_TRUE(c.changed(6));
    EXPECT_EQ(state(2), parent);
    EXPECT_EQ(state(5), sibling);
    EXPECT_NE(sink.Last().find("conversion(s) done"), std::string::npos) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Current(), 4);
  }
  ProcessForm = nullptr;
}

}  // namespace

namespace {

// Impose template asks for no template: every element of the branch takes its own template's layout in
// for good, whatever template an earlier Apply template chose.
TEST_F(ContentsEditingWindowTest, ImposeTemplateImposesEachElementsOwnTemplate) {
  auto components = [&](std::int32_t e) {
    TComponentData set(&db);
    set.Load(e);
    return set.ComponentNo;
  };
  const std::int32_t other = 11, own = 13;
  db.SetElementTemplate(6, own);
  // Deep's layout as it shows it: its template's components with its own content.
  TComponentData mine(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(6, mine, templ, merged);
  const int withOwn = merged.ComponentNo, without = components(4);
  ASSERT_GT(withOwn, 0);
  ASSERT_EQ(components(6), 0);
  // Apply template on Alpha two chooses another template member.
  Window().MakeVisible(5, true);
  Window().ProcessContentsBranch(SubsetOp::ApplyTemplate);
  sink.Answer(mrYes);
  PostPrivateMessage(&Window(), TPrivateMessage::ContentsTemplateChosen, 0, other);
  QApplication::processEvents();
  CloseRegistryWindows();
  ASSERT_EQ(db.GetElementTemplate(5), other);

  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  Window().MakeVisible(4, true);
  Window().findChild<QAction*>("ProcessBranch")->trigger();
  menu->close();
  sink.Clear();
  sink.Answer(mrYes);
  menu->findChild<QAction*>("MIImposeTemplate")->trigger();
  EXPECT_EQ(sink.shown.front().text, "Do you want to impose a template all descendants of \"Alpha one\"");
  EXPECT_EQ(db.GetElementTemplate(6), 0);
  EXPECT_EQ(components(6), withOwn) << "Deep's own template, now its own layout";
  EXPECT_EQ(components(4), without) << "Alpha one has no template to impose";
  EXPECT_EQ(db.GetElementTemplate(5), other);
  ProcessForm = nullptr;
}

}  // namespace

namespace {

// Remember over a branch takes the interval chosen for the whole run: the default optimum one, a fixed
// interval (asked with 7 proposed in 1..100), a range (1 to 10 proposed in 1..365) or one day; a
// cancelled interval memorizes nothing.
TEST_F(ContentsEditingWindowTest, RememberTakesTheIntervalChosenForTheBranch) {
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  const auto record = [this](std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  };
  const struct {
    const char* answer;
    std::function<void()> script;
    int interval;  // 0: memorized with the default optimum interval; -1: not memorized
  } cases[] = {
      {"D", [this] { sink.AnswerChoice(0); }, 0},
      {"F", [this] { sink.AnswerChoice(1); sink.AnswerInterval(12); }, 12},
      {"R", [this] { sink.AnswerChoice(2); sink.AnswerInput("4-4"); }, 4},
      {"O", [this] { sink.AnswerChoice(3); }, 1},
      {"F cancelled", [this] { sink.AnswerChoice(1); sink.CancelInterval(); }, -1},
      {"C", [this] { sink.AnswerChoice(4); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    for (const std::int32_t e : {4, 6})
      if (db.GetStatus(e) == ElementStatus::Memorized) db.ForgetElement(e, ElementStatus::Memorized);
    ASSERT_EQ(record(4).Status, ElementStatus::Pending);
    ASSERT_EQ(record(6).Status, ElementStatus::Pending);
    Window().MakeVisible(4, true);
    Window().findChild<QAction*>("ProcessBranch")->trigger();
    menu->close();
    sink.Clear();
    c.script();
    menu->findChild<QAction*>("MIRememberBranch")->trigger();
    ASSERT_FALSE(sink.shown.empty() && sink.prompts.empty());
    EXPECT_EQ(sink.prompts.front(), "Which interval should be chosen in scheduling elements?");
    if (c.interval == 4) {
      ASSERT_EQ(sink.prompts.size(), 2u);
      EXPECT_EQ(sink.prompts[1], "Range [1..365]|Input range|1-10");
    }
    for (const std::int32_t e : {4, 6}) {
      if (c.interval < 0) {
        EXPECT_EQ(record(e).Status, ElementStatus::Pending) << e;
        continue;
      }
      EXPECT_EQ(record(e).Status, ElementStatus::Memorized) << e;
      if (c.interval > 0) {
        EXPECT_EQ(record(e).Interval, c.interval) << e;
      }
    }
    if (c.interval >= 0) {
      EXPECT_EQ(sink.Last(), "2 conversion(s) done");
    } else {
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    }
  }
  ASSERT_EQ(sink.intervalRequests.size(), 2u) << "the two fixed-interval answers";
  EXPECT_EQ(sink.intervalRequests[0].interval, 7);
  EXPECT_EQ(sink.intervalRequests[0].min, 1);
  EXPECT_EQ(sink.intervalRequests[0].max, 100);
  ProcessForm = nullptr;
}

// Statistics asks whether to skip the text sizes (Cancel runs it too) and reports; the text exports ask
// for their options (not the HTML document), propose their file by kind, write it, report and open it.
TEST_F(ContentsEditingWindowTest, StatisticsAndTextExportsAskTheirQuestionsThenReportOnTheBranch) {
  auto* menu = Window().findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  const auto run = [&](const char* item) {
    Window().MakeVisible(4, true);
    Window().findChild<QAction*>("ProcessBranch")->trigger();
    menu->close();
    menu->findChild<QAction*>(item)->trigger();
  };
  for (const auto& [answer, textSizes] : {std::pair{mrYes, false}, std::pair{mrNo, true}, std::pair{mrCancel, true}}) {
    SCOPED_TRACE(answer);
    sink.Clear();
    sink.Answer(answer);
    run("MIBranchStatistics");
    ASSERT_GE(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown.front().text, "Skip text size statistics?\r\nThis can speed up this operation 20 times");
    EXPECT_EQ(SubsetOperation.Statistics.TextSizes, textSizes);
    EXPECT_EQ(SubsetOperation.Processed, 2);
  }

  std::vector<std::string> proposed;
  ChooseSaveFileHook = [&](const std::string& file, const std::string&) {
    proposed.push_back(file);
    return dir.File("export" + std::to_string(proposed.size()));
  };
  const struct {
    const char* item;
    const char* options;  // empty: not asked
    const char* name;
  } exports[] = {{"MIExportDocument", "", "Tree.htm"},
                 {"MIExportQA", "hfti", "Tree (Q&A).txt"},
                 {"MIExportTexts", "Hfti", "Tree (Texts).htm"}};
  for (const auto& c : exports) {
    SCOPED_TRACE(c.item);
    sink.Clear();
    systemUi.opened.clear();
    if (*c.options) sink.AnswerChecks(c.options);
    run(c.item);
    EXPECT_EQ(!sink.prompts.empty() && sink.prompts.front() == "Question&&Answer export options:", *c.options != 0)
        << ::testing::PrintToString(sink.prompts);
    ASSERT_FALSE(proposed.empty());
    EXPECT_EQ(std::filesystem::path(proposed.back()).filename(), c.name);
    EXPECT_TRUE(std::filesystem::exists(dir.File("export" + std::to_string(proposed.size()))));
    EXPECT_NE(sink.Last().find(" element(s) exported"), std::string::npos) << sink.Last();
    EXPECT_EQ(systemUi.opened.size(), 1u);
  }
  ChooseSaveFileHook = nullptr;
  ProcessForm = nullptr;
}

}  // namespace

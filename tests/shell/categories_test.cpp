// The current category on the main window with the sample collection: checking category records
// against the tree, the category box, selecting categories, and the FAQ and filter choosers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/ui/category_wizard.h"
#include "navigation/ui/contents_window.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/toolbar_dock.h"
#include "main_window_fixture.h"

namespace {

// Drives the current category from several sides: the collection's checking and storing of
// records, the main window's boxes and menu actions, the registry windows and the new-category
// wizard. SetUp picks two neighbouring topics as material; tests then register categories through
// the helper and act. They compare four places that must agree: the stored record,
// CollectionSettings, the element shown in ElWind, and the box text. Messages gather in the shared
// sink, so a step that expects silence or an exact list needs a sink emptied, or proved empty,
// beforehand.
class CategoriesTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would run on a window or collection that was never set up.
    if (HasFatalFailure()) return;
    // Two topics under the root, each holding items.
    topicA = TheCollection().FirstChild(1);
    // NextSibling gives 0 when there is no further sibling, which is why the value is tested
    // against 0 below.
    topicB = TheCollection().NextSibling(topicA);
    ASSERT_TRUE(TheCollection().HasChildren(topicA));
    ASSERT_NE(topicB, 0);
    // Drops whatever was reported while the window and collection came up, so that tests can
    // demand an empty sink.
    sink.Clear();
  }

  // A cast to a reference throws std::bad_cast when the registry is of another type, so the result
  // never has to be tested for null.
  TCategoryRegistry& Categories() { return dynamic_cast<TCategoryRegistry&>(*TheCollection().CategoryRegistry); }
  // Registers the record as given; a hook that names no element is accepted here and only mended
  // later, when the category is selected. The check inside is non-fatal because ASSERT macros need
  // a void function: on failure the test goes on with position 0 and the gathered messages are
  // printed.
  std::int32_t AddCategory(const std::string& name, std::int32_t root, std::int32_t hook) {
    TCategoryRecord record;
    record.Root = root;
    record.Hook = hook;
    const std::int32_t position = Categories().AddCategory(record, name, false);
    EXPECT_NE(position, 0) << ::testing::PrintToString(sink.Texts());
    return position;
  }
  // Reads the record afresh from the registry. Comparing with this, rather than with a local
  // record passed to a call, proves that a change was written back.
  TCategoryRecord Stored(std::int32_t position) {
    TCategoryRecord record;
    GetCategory(Categories(), position, record);
    return record;
  }

  std::int32_t topicA = 0, topicB = 0;
};

// Feeds damaged root and hook pairs through the check and compares the mended pair, the return
// value and the message. The result is false whenever something had to be mended, even though the
// record is valid afterwards.
TEST_F(CategoriesTest, VerifyCategoryMendsRootAndHookAndNamesTheLastProblem) {
  const std::int32_t item = TheCollection().FirstChild(topicA);
  struct Case {
    const char* what;
    std::int32_t root, hook;
    std::int32_t wantRoot, wantHook;
    const char* problem;  // null: nothing to mend
  };
  // Lies past the last element, so neither this number nor the one after it names an element.
  const std::int32_t beyond = TheCollection().ElementCount() + 5;
  // A missing root is taken from the hook's parent: a hook on an item of topicA gives topicA. A
  // missing hook becomes the root's last child, or the root itself when that is a leaf. A hook
  // that exists outside the root's branch becomes the root. When both are missing, both become 1.
  const Case cases[] = {
      {"root and hook missing", beyond, beyond + 1, 1, 1, "Root and hook have been deleted"},
      {"root missing", beyond, item, topicA, item, "Root does not exist"},
      {"root 0, hook is the root", 0, 1, 1, 1, "Root does not exist"},
      {"hook missing", topicA, beyond, topicA, TheCollection().LastChild(topicA), "Hook does not exist"},
      {"hook missing under a leaf", item, -3, item, item, "Hook does not exist"},
      {"hook outside the root", topicA, topicB, topicA, topicA, "Hook not a child of root"},
      {"valid", topicA, item, topicA, item, nullptr},
      {"hook is the root", topicA, topicA, topicA, topicA, nullptr},
      {"root is the collection's root", 1, item, 1, item, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.Clear();
    TCategoryRecord record;
    record.Root = c.root;
    record.Hook = c.hook;
    // The check mends the record in place, so the copy is needed to show that a valid record comes
    // back untouched in all its fields.
    const TCategoryRecord before = record;
    // The last argument is the position whose name appears in the message. The record tested here
    // is a separate one and does not have to be stored at that position.
    const bool ok = TheCollection().VerifyCategory(record, true, 1);
    EXPECT_EQ(record.Root, c.wantRoot);
    EXPECT_EQ(record.Hook, c.wantHook);
    if (!c.problem) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(record, before);
      EXPECT_TRUE(sink.Texts().empty());
      continue;
    }
    EXPECT_FALSE(ok);
    // One message is expected even when root and hook are both missing. The assertion is fatal
    // because the lines below read the last message.
    ASSERT_EQ(sink.Texts().size(), 1u);
    std::string name;
    TheCollection().GetCategoryName(1, name);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test. The text after "Root: " is left unchecked.
    EXPECT_EQ(sink.Last().rfind("Category verification:\r\n" + std::string(c.problem) +
                                    "!\r\n\r\nNew category settings:\r\nCategory: " + name + "\r\nRoot: ",
                                0),
              0u)
        << sink.Last();
  }
  // Without report the record is mended quietly.
  sink.Clear();
  TCategoryRecord record;
  // The missing hook alone makes the check fail; the false result still tells the caller that the
  // record was changed although nothing is reported.
  record.Hook = beyond;
  EXPECT_FALSE(TheCollection().VerifyCategory(record, false));
  EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(CategoriesTest, VerifyCategoryReplacesMissingTemplates) {
  TCategoryRecord record;
  // Any position above the highest one names no template, whatever the sample registry holds.
  record.ItemTemplate = TheCollection().TemplateRegistry->HighestPosition + 7;
  record.TopicTemplate = 0;  // none is left alone
  EXPECT_FALSE(TheCollection().VerifyCategory(record, true));
  std::int32_t item = 0;
  // The replacement is looked up by name, so the test does not depend on where "Item" stands in
  // the registry.
  ASSERT_TRUE(TheCollection().TemplateRegistry->FindMemberPosition("Item", item));
  EXPECT_EQ(record.ItemTemplate, item);
  EXPECT_EQ(record.TopicTemplate, 0);
  EXPECT_NE(sink.Last().find("\r\nMissing item template replaced with \"Item\""), std::string::npos) << sink.Last();
}

// Collects the direct children in tree order, stopping at the first number that is not positive; a
// leaf gives an empty vector. Comparing two such vectors therefore checks the order as well as the
// members.
std::vector<std::int32_t> ChildrenOf(std::int32_t n) {
  std::vector<std::int32_t> v;
  for (std::int32_t c = TheCollection().FirstChild(n); c > 0; c = TheCollection().NextSibling(c)) v.push_back(c);
  return v;
}

TEST_F(CategoriesTest, StoreCategoryGrowsAFullHookWithAFolderBesideIt) {
  // Each sample topic holds ten items; the root holds three topics.
  struct TLimit {
    // The limit is a global. Restoring it in a destructor also covers the early return of a failed
    // ASSERT, which would otherwise leave the lowered limit to the tests that follow.
    std::uint16_t kept = ChildrenPerBranchLimit;
    ~TLimit() { ChildrenPerBranchLimit = kept; }
  } restore;
  // Setting the limit to topicA's own count makes topicA exactly full without adding elements.
  // With ten items there and three topics under the root, the root still has room for the folder,
  // as the next line makes sure.
  ChildrenPerBranchLimit = TheCollection().GetChildrenCount(topicA);
  ASSERT_LT(TheCollection().GetChildrenCount(1), ChildrenPerBranchLimit);
  const std::int32_t topics = AddCategory("Topics", 1, topicA);
  TCategoryRecord record = Stored(topics);
  // StoreCategory changes the hook in the record it is given and writes it to the registry; both
  // are checked, the first through the local record and the second through Stored.
  TheCollection().StoreCategory(topics, record);
  const std::int32_t folder = record.Hook;
  // The category's root is element 1, so a folder next to topicA is still inside the category's
  // branch.
  EXPECT_EQ(folder, TheCollection().LastChild(1));
  EXPECT_NE(folder, topicA);
  EXPECT_EQ(Stored(topics).Hook, folder);
  EXPECT_TRUE(TheCollection().IsDismissed(folder));
  std::string title;
  TheCollection().GetDisplayTitle(folder, title);
  EXPECT_EQ(title, "[4] Topics");

  // A full hook that is its category's root: its children move into one folder and a fresh folder
  // beside it becomes the hook.
  const std::vector<std::int32_t> items = ChildrenOf(topicA);
  // topicA is still full, since the first folder was placed beside it and not in it. As it is now
  // also the category's root, a folder beside it would lie outside the category, so the room has
  // to be made inside.
  const std::int32_t closed = AddCategory("Closed", topicA, topicA);
  record = Stored(closed);
  TheCollection().StoreCategory(closed, record);
  const std::vector<std::int32_t> now = ChildrenOf(topicA);
  // Fatal, because both entries are indexed below.
  ASSERT_EQ(now.size(), 2u);
  // The moved items must keep their order, not only their number.
  EXPECT_EQ(ChildrenOf(now[0]), items);
  EXPECT_EQ(record.Hook, now[1]);
  EXPECT_EQ(Stored(closed).Hook, now[1]);
  EXPECT_TRUE(TheCollection().IsDismissed(now[0]));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(CategoriesTest, CategoryComboListsLiveCategoriesAndNamesDeletedOnes) {
  const std::int32_t beta = AddCategory("Beta", 1, 1);
  const std::int32_t alpha = AddCategory("Alpha", topicA, topicA);
  const std::int32_t gone = AddCategory("Gone", 1, 1);
  // Deleting marks the member and leaves its position taken, so the box has to tell a deleted
  // position from a live one.
  Categories().DeleteMember(gone, false);
  ASSERT_TRUE(Categories().IsDeletedMember(gone));

  QComboBox combo;
  // The position is passed by reference and may be rewritten: a live category keeps its number,
  // anything else comes back as 0.
  std::int32_t category = alpha;
  main->FillCategoryCombo(&combo, category);
  EXPECT_EQ(category, alpha);
  EXPECT_EQ(combo.currentText(), "Alpha");
  // The box carries the shown category's position in its "tag" property, with 0 when no live
  // category is shown.
  EXPECT_EQ(combo.property("tag").toInt(), alpha);
  ASSERT_EQ(combo.count(), 3);  // the collection's own category, Alpha, Beta
  // Alpha was registered after Beta and still comes first, so the list does not follow the order
  // of registration.
  EXPECT_EQ(combo.itemText(0), "Alpha");
  EXPECT_EQ(combo.itemData(0).toInt(), alpha);
  // The name and the position stored with it must be found in the same row, or a choice from the
  // list would select another category.
  EXPECT_EQ(combo.findText("Beta"), combo.findData(beta));
  EXPECT_EQ(combo.findText("Gone"), -1);

  struct Case {
    std::int32_t category;
    std::string text;
  };
  // Three ways of having no live category: a deleted position, a position the registry never
  // reached, and 0. The first two are named with their position, while 0 reads "None".
  for (const Case& c : {Case{gone, "#deleted category# (Pos=" + std::to_string(gone) + ")"},
                        Case{gone + 40, "#deleted category# (Pos=" + std::to_string(gone + 40) + ")"},
                        Case{0, "None"}}) {
    std::int32_t n = c.category;
    main->FillCategoryCombo(&combo, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(combo.currentText().toStdString(), c.text);
    EXPECT_EQ(combo.property("tag").toInt(), 0);
    // The substitute text is shown without being added as a row, so the list still holds the three
    // live categories.
    EXPECT_EQ(combo.count(), 3);
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(CategoriesTest, SelectCategoryShowsTheLastElementUnderItsHook) {
  QComboBox combo;
  // Lends the main window a box local to this test, so that SelectCategory has one to fill.
  main->CategoryCombo = &combo;
  const std::int32_t biology = AddCategory("Biology", 1, topicA);
  main->SelectCategory(biology);
  EXPECT_EQ(CollectionSettings.CurrentCategory, biology);
  // Selecting goes to the last element anywhere below the hook, not to the hook itself.
  EXPECT_EQ(ElWind->ElementNo(), TheCollection().LastDescendant(topicA));
  EXPECT_EQ(combo.currentText(), "Biology");
  std::string name;
  TheCollection().CurrentCategoryName(name);
  EXPECT_EQ(name, "Biology");
  EXPECT_TRUE(sink.Texts().empty());

  // A hook that went away is mended, written back and reported before the category is used.
  const std::int32_t broken = AddCategory("Broken", topicB, TheCollection().ElementCount() + 3);
  main->SelectCategory(broken);
  // The same rule as for a missing hook in the verification: the root's last child, or the root
  // when it has none.
  const std::int32_t hook = TheCollection().HasChildren(topicB) ? TheCollection().LastChild(topicB) : topicB;
  EXPECT_EQ(Stored(broken).Hook, hook);
  EXPECT_EQ(ElWind->ElementNo(), TheCollection().LastDescendant(hook));
  // The sink was proved empty before this category was added, so the single message comes from
  // adding and selecting it.
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Category verification:\r\nHook does not exist!", 0), 0u) << sink.Last();

  // A deleted member is reported by the reading and never becomes current.
  sink.Clear();
  Categories().DeleteMember(biology, false);
  main->SelectCategory(biology);
  // The earlier choice stays current when the requested category is deleted.
  EXPECT_EQ(CollectionSettings.CurrentCategory, broken);
  // The box is destroyed when this function ends, so the main window must let go of the pointer
  // first.
  main->CategoryCombo = nullptr;
}

// Typing a category's whole name, in any case, in the main window's box makes it current at once; only a
// choice from the list (or Enter) goes to its place in the tree.
TEST_F(CategoriesTest, TypingACategorysNameMakesItCurrentWithoutGoingThere) {
  const std::int32_t biology = AddCategory("Biology", 1, topicA);
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo);
  QComboBox* box = main->Dock->CategoryCombo;
  // A copy is passed on purpose, since filling the box may write 0 through its reference and would
  // otherwise alter the setting itself.
  std::int32_t current = CollectionSettings.CurrentCategory;
  main->FillCategoryCombo(box, current);
  // Element 1 lies outside the branch of topicA, so any jump to the category's place would show in
  // the element number below.
  ElWind->GoToElement(1);
  Drain();
  // With the old text selected, the first key replaces it instead of adding to it.
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "biology");
  EXPECT_EQ(CollectionSettings.CurrentCategory, biology);
  EXPECT_EQ(box->currentText(), "Biology");
  EXPECT_EQ(ElWind->ElementNo(), 1);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Typing "biology 2" where "Biology" names a category too: every key stays in the main window's box, which
// keeps the focus; the element window is not activated before Enter.
TEST_F(CategoriesTest, TypingANameThatPassesAnotherCategoryKeepsTheKeysInTheBox) {
  const std::int32_t biology = AddCategory("Biology", 1, topicA);
  const std::int32_t second = AddCategory("Biology 2", 1, topicA);
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo);
  QComboBox* box = main->Dock->CategoryCombo;
  std::int32_t current = CollectionSettings.CurrentCategory;
  main->FillCategoryCombo(box, current);
  main->ShowDock(true);
  Drain();
  box->window()->activateWindow();
  box->setFocus();
  Drain();
  // A window is activated asynchronously, so the state is polled for and not read once.
  ASSERT_TRUE(Eventually([&] { return QApplication::activeWindow() == box->window(); }));
  // An editable QComboBox is the focus proxy of its line edit, so the box itself is reported as
  // the focus widget.
  ASSERT_EQ(QApplication::focusWidget(), box);
  box->lineEdit()->selectAll();
  for (const QChar c : QString("biology 2")) {
    // Keys go to whatever has the focus at that moment, not to the box directly. If the focus
    // moved after "biology", the remaining " 2" would land elsewhere and the text check below
    // would fail.
    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    Drain();
    // At this key the text reads "biology", the whole name of the first category, so that one
    // becomes current for a moment. The next two keys lead on to the second.
    if (c == 'y') {
      EXPECT_EQ(CollectionSettings.CurrentCategory, biology);
    }
  }
  EXPECT_EQ(QApplication::focusWidget(), box);
  EXPECT_EQ(QApplication::activeWindow(), box->window());
  EXPECT_EQ(box->currentText(), "Biology 2");
  EXPECT_EQ(CollectionSettings.CurrentCategory, second);
  QTest::keyClick(box, Qt::Key_Return);
  Drain();
  EXPECT_TRUE(Eventually([&] { return QApplication::activeWindow() == ElWind; }));
  main->ShowDock(false);
}

// The main window's category and task list boxes are filled with the current member: Tab out of a
// box whose typed text names no member gives that member's name back, before any member was applied
// through the box.
TEST_F(CategoriesTest, TabAfterANameOfNothingGivesTheFilledMemberBack) {
  AddCategory("Biology", 1, topicA);
  TheCollection().CreateTasklist("Chores");
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo && main->Dock->TaskCombo);
  // Only the boxes are filled here; no member is chosen through them, so the name that comes back
  // must stem from the filling.
  std::int32_t current = CollectionSettings.CurrentCategory;
  main->FillCategoryCombo(main->Dock->CategoryCombo, current);
  main->FillTasklistCombo();
  std::string category, tasklist;
  TheCollection().CurrentCategoryName(category);
  TheCollection().CurrentTasklistName(tasklist);
  ASSERT_FALSE(category.empty());
  ASSERT_FALSE(tasklist.empty());
  const struct {
    QComboBox* box;
    std::string name;
  } cases[] = {{main->Dock->CategoryCombo, category}, {main->Dock->TaskCombo, tasklist}};
  for (const auto& c : cases) {
    // Without the right name to begin with, finding it again after Tab would prove nothing.
    ASSERT_EQ(c.box->currentText().toStdString(), c.name);
    c.box->lineEdit()->selectAll();
    QTest::keyClicks(c.box->lineEdit(), "no such member");
    QTest::keyClick(c.box->lineEdit(), Qt::Key_Tab);
    Drain();
    EXPECT_EQ(c.box->currentText().toStdString(), c.name) << c.box->objectName().toStdString();
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A task list added in the task list registry window becomes current and the main window's box shows
// it at once; a category renamed in the category registry window shows its new name in the category box.
TEST_F(CategoriesTest, TheRegistryWindowsRefillTheMainWindowsBoxes) {
  SetAccessLevel(alFullAccess);
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo && main->Dock->TaskCombo);
  ASSERT_TRUE(OpenRegistryWindow(rkTasklist, 0, nullptr));
  // QPointer turns null if the window is deleted while events are processed.
  QPointer<TRegistryForm> tasklists = RegistryWindow(rkTasklist);
  ASSERT_NE(tasklists, nullptr);
  sink.Clear();
  // Both replies are queued before the click, because the click itself runs through the questions.
  sink.AnswerInput("chores");
  sink.Answer(mrYes);
  tasklists->Add->click();
  Drain();
  // The name is asked in the one-line input box.
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.front(), "Tasklist name|New name|New tasklist");
  EXPECT_EQ(sink.memoInputs, 0);
  std::int32_t chores = 0;
  ASSERT_TRUE(TheCollection().TasklistRegistry->FindMemberPosition("Chores", chores)) << sink.Last();
  EXPECT_EQ(CollectionSettings.CurrentTasklist, chores);
  // The name was typed as "chores"; the box must show it as stored, with its capital.
  EXPECT_EQ(main->Dock->TaskCombo->currentText().toStdString(), "Chores");
  EXPECT_GE(main->Dock->TaskCombo->findText("Chores"), 0);

  const std::int32_t biology = AddCategory("Biology", 1, topicA);
  // Biology has to be current, since the box shows the current category and could not reveal the
  // renaming otherwise.
  main->SelectCategory(biology);
  Drain();
  ASSERT_EQ(main->Dock->CategoryCombo->currentText().toStdString(), "Biology");
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  QPointer<TRegistryForm> categories = RegistryWindow(rkCategory);
  ASSERT_NE(categories, nullptr);
  // Rename works on the member selected in the registry window, so the selection has to be set
  // first.
  categories->GoToMemberIndex(biology, true);
  sink.AnswerInput("Zoology");
  categories->Rename->click();
  Drain();
  std::string renamed;
  TheCollection().GetCategoryName(biology, renamed);
  ASSERT_EQ(renamed, "Zoology") << sink.Last();
  EXPECT_EQ(main->Dock->CategoryCombo->currentText().toStdString(), "Zoology");
  // The old name must be gone from the rows too, which shows that the list was refilled and not
  // only the text replaced.
  EXPECT_LT(main->Dock->CategoryCombo->findText("Biology"), 0);
  CloseRegistryWindows();
  Drain();
}

// A category added in the category registry window is named in the one-line input box, and the main
// window's category box lists it at once, selected, as the current category.
TEST_F(CategoriesTest, ACategoryAddedInTheRegistryWindowIsListedSelectedInTheMainWindowsBox) {
  SetAccessLevel(alFullAccess);
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo);
  QComboBox* box = main->Dock->CategoryCombo;
  std::int32_t current = CollectionSettings.CurrentCategory;
  main->FillCategoryCombo(box, current);
  // Counted after filling, so that one more row at the end can only be the new category.
  const int listed = box->count();
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  QPointer<TRegistryForm> categories = RegistryWindow(rkCategory);
  ASSERT_NE(categories, nullptr);
  sink.Clear();
  sink.Answer(mrYes);
  sink.AnswerInput("Botany");
  sink.AnswerInput("Botany");  // the registry's own question for a unique name, when it asks
  categories->Add->click();
  Drain();
  ASSERT_FALSE(sink.prompts.empty());
  // The first prompt is checked and not the last, because a second question for a unique name may
  // follow it.
  EXPECT_EQ(sink.prompts.front(), "Category name|New name|New category");
  EXPECT_EQ(sink.memoInputs, 0);
  std::int32_t botany = 0;
  ASSERT_TRUE(Categories().FindMemberPosition("Botany", botany)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(CollectionSettings.CurrentCategory, botany);
  EXPECT_EQ(box->count(), listed + 1);
  EXPECT_GE(box->findText("Botany"), 0);
  EXPECT_EQ(box->findData(botany), box->findText("Botany"));
  EXPECT_EQ(box->currentText().toStdString(), "Botany");
  CloseRegistryWindows();
  Drain();
}

// Tab in the main window's category box goes on to the element window.
TEST_F(CategoriesTest, TabInTheCategoryBoxGoesOnToTheElementWindow) {
  ASSERT_TRUE(main->Dock && main->Dock->CategoryCombo);
  QComboBox* box = main->Dock->CategoryCombo;
  main->ShowDock(true);
  Drain();
  box->window()->activateWindow();
  box->lineEdit()->setFocus();
  Drain();
  ASSERT_TRUE(Eventually([&] { return QApplication::activeWindow() == box->window(); }));
  QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
  Drain();
  // Here Tab has to change the active window, not just the focus inside the dock, and that again
  // takes a while to come through.
  EXPECT_TRUE(Eventually([&] { return QApplication::activeWindow() == ElWind; }));
  main->ShowDock(false);
}

// Choosing a task list in the main window's box shows the element of its top task.
TEST_F(CategoriesTest, ChoosingATasklistShowsItsTopTask) {
  TheCollection().CreateTasklist("Chores");
  // Creating a task list also makes it current, so its position can be read from the settings.
  const std::int32_t chores = CollectionSettings.CurrentTasklist;
  ASSERT_GT(chores, 0) << ::testing::PrintToString(sink.Texts());
  std::int32_t element = 0, task = 0;
  ASSERT_TRUE(ElWind->AddTaskElement(element, task, "Sweep the floor", 1, 5));
  ASSERT_GT(element, 1);
  // Moves away from the task's element, which was proved to be above 1, so that choosing the list
  // has to move the window back.
  ElWind->GoToElement(1);
  ASSERT_EQ(ElWind->ElementNo(), 1);
  ASSERT_TRUE(main->Dock && main->Dock->OnSelectTasklist);
  // Calls the dock's callback directly. The list is already current, so the test turns on the
  // element shown; with one task in the list, that task is the top one.
  main->Dock->OnSelectTasklist(chores, true);
  EXPECT_EQ(CollectionSettings.CurrentTasklist, chores);
  EXPECT_EQ(ElWind->ElementNo(), element);
}

TEST_F(CategoriesTest, SelectOtherCategoryNeedsASecondLiveCategory) {
  // The sample starts with a single category, the condition for the refusal that follows.
  ASSERT_EQ(Categories().HighestPosition, 1);
  EXPECT_FALSE(main->SelectOtherCategory(1));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot change category! Only one category available"});

  const std::int32_t gone = AddCategory("Gone", 1, 1);
  const std::int32_t next = AddCategory("Next", 1, topicB);
  // Gone was registered before Next, so a step of one has to pass over the deleted member to reach
  // Next.
  Categories().DeleteMember(gone, false);
  sink.Clear();
  EXPECT_TRUE(main->SelectOtherCategory(1));
  EXPECT_EQ(CollectionSettings.CurrentCategory, next);
  EXPECT_EQ(ElWind->ElementNo(), TheCollection().LastDescendant(topicB));
  EXPECT_TRUE(sink.Texts().empty());

  ASSERT_EQ(TheCollection().TasklistRegistry->HighestPosition, 1);
  EXPECT_FALSE(main->SelectOtherTasklist(1));
  EXPECT_EQ(sink.Last(), "Cannot change tasklist! Only one tasklist available");
}

TEST_F(CategoriesTest, DeletedCurrentCategoryGivesWayWhenTheCollectionOpens) {
  const std::int32_t next = AddCategory("Next", 1, topicB);
  // Sets the value directly, without SelectCategory, as though it had been read from a
  // collection's settings; RefreshCurrentCategory then has to bring the registry neighbours in
  // line.
  CollectionSettings.CurrentCategory = next;
  TheCollection().RefreshCurrentCategory();
  EXPECT_EQ(RecordRegistryNeighbours().CurrentCategory(), next);
  EXPECT_TRUE(sink.Texts().empty());

  Categories().DeleteMember(next, false);
  sink.Clear();
  TheCollection().RefreshCurrentCategory();
  // The replacement is the first member of the registry's subset, looked up after the deletion so
  // that the deleted one is no candidate.
  const std::int32_t first = Categories().GetSubsetPosition(1);
  EXPECT_EQ(CollectionSettings.CurrentCategory, first);
  EXPECT_EQ(RecordRegistryNeighbours().CurrentCategory(), first);
  std::string name;
  TheCollection().GetCategoryName(first, name);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Current category is marked as deleted\r\nChoosing new category: "
                                                   "\r\n\"" + name + "\""});
}

TEST_F(CategoriesTest, ViewFAQOpensTheFileOrExplainsHowToMakeOne) {
  const std::string faq = dir.File("faq/faq.htm");
  CollectionSettings.FAQFile = faq;
  main->MIViewFAQClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"You have not created any FAQs yet\r\nFile does not exist: " + faq +
                                                   "\r\nUse Reading : E-Mail FAQ on the component menu"});
  // The missing file is reported instead of being handed to the system.
  EXPECT_TRUE(systemUi.opened.empty());

  // A file stream does not create folders: without this one the write below would fail silently
  // and the file would still be missing.
  std::filesystem::create_directories(dir.File("faq"));
  { std::ofstream(faq) << "<p>Q</p>"; }
  sink.Clear();
  main->MIViewFAQClick();
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{faq});
}

TEST_F(CategoriesTest, ExportFilterAsksBeforeAMissingFileAndKeepsTheChoice) {
  const std::string before = TheCollection().ReplaceFilterPath;
  std::string offeredFolder;
  std::string chosen = dir.File("missing.flt");
  // Stands in for the file dialog. It captures the local variables by reference, so later changes
  // to the chosen path take effect in the same hook, and the offered folder can be inspected
  // afterwards.
  main->ChooseFilterFileHook = [&](const std::string& folder, const std::string&) {
    offeredFolder = folder;
    return chosen;
  };
  // Answering no to exporting unfiltered text makes the choice fail, and the former filter path
  // stays.
  sink.Answer(mrNo);
  EXPECT_FALSE(main->ChooseExportFilter());
  EXPECT_EQ(TheCollection().ReplaceFilterPath, before);
  EXPECT_EQ(sink.Last(), "Filter file does not exist\r\nDo you want to export unfiltered text?\r\nFile: " + chosen);
  EXPECT_TRUE(std::filesystem::is_directory(offeredFolder));
  EXPECT_EQ(offeredFolder, JoinPath(ProgramFolder(), "filters"));

  chosen = JoinPath(offeredFolder, "words.flt");
  { std::ofstream(chosen) << "a=b\n"; }
  sink.Clear();
  EXPECT_TRUE(main->ChooseExportFilter());
  EXPECT_EQ(TheCollection().ReplaceFilterPath, chosen);
  EXPECT_TRUE(sink.Texts().empty());

  // An empty path from the hook counts as a cancelled dialog: the result is false, with the last
  // accepted filter kept.
  chosen.clear();  // cancelled
  EXPECT_FALSE(main->ChooseExportFilter());
  EXPECT_EQ(TheCollection().ReplaceFilterPath, JoinPath(offeredFolder, "words.flt"));
}

TEST_F(CategoriesTest, HighlightFontChangesOnlyWhenConfirmed) {
  const TFont before = TheCollection().HighlighterFont;
  // Alters the font and then refuses, so the test would fail if the dialog worked on the
  // collection's own font instead of a copy.
  main->FontDialogHook = [](TFont& font) {
    font.Name = "Serif";
    return false;
  };
  main->ChooseHighlightFont();
  EXPECT_EQ(TheCollection().HighlighterFont, before);
  main->FontDialogHook = [](TFont& font) {
    font.Name = "Serif";
    return true;
  };
  main->ChooseHighlightFont();
  EXPECT_EQ(TheCollection().HighlighterFont.Name, "Serif");
  // The hook touches only the name, so an unchanged colour shows that the dialog started from the
  // current font.
  EXPECT_EQ(TheCollection().HighlighterFont.Color, before.Color);
}

}  // namespace

namespace {

TEST_F(CategoriesTest, NewElementTakesTheCurrentCategorysForgettingIndexAndOrdinal) {
  TCategoryRecord record;
  record.Root = 1;
  record.Hook = topicA;
  record.ForgettingIndex = 7;
  record.Ordinal = 42;
  const std::int32_t special = Categories().AddCategory(record, "Special", false);
  ASSERT_NE(special, 0);
  // The category must be current as well as passed to AddElement, for only the current one hands
  // its values to new elements.
  main->SelectCategory(special);
  ASSERT_EQ(CollectionSettings.CurrentCategory, special);
  const std::int32_t n = TheCollection().AddElement(special, topicA, ElementType::Item, 2);
  ASSERT_GT(n, 0);
  TElementInfo r;
  TheCollection().ReadElementInfo(n, r);
  EXPECT_EQ(r.ForgettingIndex, 7);
  EXPECT_EQ(r.Ordinal, 42);
  // Another category than the current one gives nothing of its own.
  const std::int32_t other = TheCollection().AddElement(0, topicA, ElementType::Item, 2);
  TheCollection().ReadElementInfo(other, r);
  // The same parent and type are used with category 0, so a difference in these values can only
  // come from the category.
  EXPECT_NE(r.ForgettingIndex, 7);
  EXPECT_NE(r.Ordinal, 42);
}

// New category from the menu takes the open contents window's tree for its first page; the contents
// window closes meanwhile and comes back with its tree when the wizard is cancelled.
TEST_F(CategoriesTest, NewCategoryBorrowsTheContentsTreeAndTheContentsWindowComesBack) {
  SetAccessLevel(alFullAccess);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents && contents->isVisible());
  // Kept separately because the tree is moved to another parent while the wizard is open.
  QTreeView* tree = contents->Tree;
  bool ran = false, hidden = false, borrowed = false;
  // The menu action blocks in the wizard's own event loop. A timer set beforehand fires inside
  // that loop, which is the only chance to look at the wizard and press its buttons.
  QTimer::singleShot(0, [&] {
    auto* wizard = qobject_cast<TCatWizDlg*>(QApplication::activeModalWidget());
    // If another window or none is modal, the flag stays false and the assertion after the click
    // reports it.
    if (!wizard) return;
    ran = true;
    hidden = !contents->isVisible();
    borrowed = wizard->isAncestorOf(tree);
    // Ends the modal loop; the menu action cannot return before the wizard is closed.
    wizard->CancelBtn->click();
  });
  const std::int32_t categories = Categories().HighestPosition;
  main->MINewCategoryClick(false);
  Drain();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(borrowed);
  // Cancelling must register nothing, not even a deleted position.
  EXPECT_EQ(Categories().HighestPosition, categories);
  EXPECT_EQ(tree->parentWidget(), contents);
  EXPECT_FALSE(contents->Updating);
  main->OpenContents(false);
  Drain();
  EXPECT_TRUE(contents->isVisible());
  EXPECT_TRUE(tree->isVisible());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Finishing the wizard titles the new topic through the main window, so the contents tree shows it where it
// was added: the branches the user had open stay open.
TEST_F(CategoriesTest, TheNewCategoryLeavesTheOpenBranchesOpen) {
  SetAccessLevel(alFullAccess);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents && contents->isVisible());
  // An element without a valid index in the model counts as not expanded.
  const auto expanded = [&](std::int32_t e) {
    const QModelIndex node = contents->Model().IndexOf(e);
    return node.isValid() && contents->Tree->isExpanded(node);
  };
  contents->MakeVisible(TheCollection().FirstChild(topicA), true);
  contents->ExpandElement(topicB);
  // Leaves topicA as the selected element, and the new category's topic is then placed right after
  // it.
  contents->MakeVisible(topicA, true);
  ASSERT_TRUE(expanded(topicA));
  // A leaf has nothing to expand, so the condition is waived when topicB has no children.
  ASSERT_TRUE(expanded(topicB) || !TheCollection().HasChildren(topicB));
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* wizard = qobject_cast<TCatWizDlg*>(QApplication::activeModalWidget());
    if (!wizard) return;
    ran = true;
    // The first page is accepted as it stands, the name is given on the second, and a further step
    // leads to the page where the wizard can finish.
    wizard->NextClick();
    wizard->NameEdit->setText("Errands");
    wizard->NextClick();
    wizard->FinishBtn->click();
  });
  main->MINewCategoryClick(false);
  Drain();
  ASSERT_TRUE(ran);
  std::int32_t m = 0;
  ASSERT_TRUE(Categories().FindMemberPosition("Errands", m)) << ::testing::PrintToString(sink.Texts());
  const std::int32_t hook = Stored(m).Hook;
  // The new topic lands between topicA and topicB, which were neighbours before.
  EXPECT_EQ(TheCollection().NextSibling(topicA), hook);
  EXPECT_TRUE(expanded(topicA));
  EXPECT_EQ(expanded(topicB), TheCollection().HasChildren(topicB));
  EXPECT_EQ(contents->ContentsCurrentElement(), hook);
  EXPECT_EQ(contents->Model().TitleAt(contents->Model().IndexOf(hook)), "Errands");
  EXPECT_EQ(ElWind->ElementNo(), hook);
  EXPECT_EQ(ElWind->windowTitle(), "Errands");
}

// Deleting the branch that holds a category's root and hook mends the category at once: the main window's
// category box is filled again, which checks every category.
TEST_F(CategoriesTest, DeletingACategorysBranchMendsTheCategory) {
  SetAccessLevel(alFullAccess);
  // Root and hook are both the topic to be deleted, so neither can serve to mend the other and
  // both have to fall back to 1.
  const std::int32_t biology = AddCategory("Biology", topicB, topicB);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents && contents->isVisible());
  // Selects topicB, so that the Delete key in the tree applies to it.
  contents->MakeVisible(topicB, true);
  sink.Answer(mrYes);
  // A branch with children takes a second confirmation, which has to be queued before the key is
  // pressed.
  if (TheCollection().HasChildren(topicB)) sink.Answer(mrYes);
  QTest::keyClick(contents->Tree, Qt::Key_Delete);
  Drain();
  ASSERT_TRUE(TheCollection().IsDeleted(topicB)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Stored(biology).Root, 1);
  EXPECT_EQ(Stored(biology).Hook, 1);
  // Only the record is mended; the category itself survives and stays in the list.
  EXPECT_NE(main->Dock->CategoryCombo->findText("Biology"), -1);
}

}  // namespace

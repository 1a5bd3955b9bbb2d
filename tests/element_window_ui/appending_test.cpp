// The AddNew button: a learner's own item appended under the current category's hook, memorized at
// 13 % priority and shown in editing with its category's template or a question and an answer text.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "support/eventually.h"
#include <QTreeView>
#include <memory>

#include "collection/organising.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/access_level.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

enum class Place { None, Hook };
enum class Layout { Predefined, Classic, Own };

struct AddCase {
  const char* name;
  Place place;
  Layout layout;
};

}  // namespace

class AddNewTest : public ElWindTest {
 protected:
  // The current category: its hook a topic under the root (none: no category, so the root), its
  // item template a two-HTML layout or none.
  void SetUpCategory(const AddCase& c) {
    hook = 1;
    if (c.place == Place::Hook) {
      AddElement(1, ElementType::Topic);
      hook = AddElement(1, ElementType::Topic);
    }
    if (c.layout == Layout::Own) {
      itemTemplate = db.TemplateRegistry->AddText("Picture item");
      db.TemplateRegistry->SetMemberFormat(itemTemplate, 1);
      db.TemplateRegistry->SetFilespaceSlot(itemTemplate, -1);
      TComponentData layout(&db);
      layout.SetItemPictureTemplate();
      ASSERT_TRUE(layout.SaveAsTemplate(itemTemplate));
    }
    ASSERT_TRUE(db.CategoryRegistry);
    std::int32_t category = db.CategoryRegistry->AddText("Own items");
    ASSERT_GT(category, 0);
    TCategoryRecord record;
    record.Root = record.Hook = hook;
    record.ItemTemplate = itemTemplate;
    WriteCategory(*db.CategoryRegistry, category, record);
    CollectionSettings.CurrentCategory = c.place == Place::Hook ? category : 0;
    // Without a category the default record names the predefined item template.
    if (c.layout == Layout::Predefined) {
      ASSERT_TRUE(db.TemplateRegistry->FindMemberPosition("Item", itemTemplate));
    }
  }

  // The layout the new item is expected to show.
  void ExpectedLayout(Layout layout, TComponentData& set) {
    if (layout == Layout::Predefined)
      set.SetItemTemplate();
    else if (layout == Layout::Own)
      set.SetItemPictureTemplate();
    else
      set.SetClassicTemplate();
  }

  // The current category gives new items the template.
  void UseItemTemplate(std::int32_t templ) {
    TCategoryRecord record;
    std::int32_t category = CollectionSettings.CurrentCategory;
    GetCategory(*db.CategoryRegistry, category, record);
    record.ItemTemplate = templ;
    WriteCategory(*db.CategoryRegistry, category, record);
  }

  std::int32_t ClickAddNew() {
    const std::int32_t before = db.ElementCount();
    QTest::mouseClick(window->AddNew, Qt::LeftButton);
    return db.ElementCount() > before ? db.ElementCount() : 0;
  }
  // Types a question into the focused editor of the new item n, moves on to other, and checks what the
  // collection kept: the question, an empty answer, and the question as the title.
  void TypeQuestionAndMoveOn(std::int32_t n, std::int32_t other) {
    QTest::keyClicks(QApplication::focusWidget(), "Capital of Peru?");
    MoveOn(n, other);
  }
  void MoveOn(std::int32_t n, std::int32_t other) {
    window->GoToElement(other);
    EXPECT_EQ(window->ElementNo(), other);
    EXPECT_EQ(StoredText(n, 1), "Capital of Peru?");
    EXPECT_EQ(StoredText(n, 2), "");
    std::string title;
    db.GetDisplayTitle(n, title);
    EXPECT_EQ(title, "Capital of Peru?") << "the automatic title gives way to the question";
  }

  std::int32_t hook = 1;
  std::int32_t itemTemplate = 0;
};

class AddNewPlaceTest : public AddNewTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddNewPlaceTest, AppendsAMemorizedItemInEditing) {
  const AddCase c = GetParam();
  SetUpCategory(c);
  // Enough elements for a priority to land within a percent of where it was set.
  for (int i = 0; i < 99; ++i) AddElement(1, ElementType::Topic);
  const std::int32_t other = AddItem("Other", "Thing");
  window->GoToElement(other);
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  TContentsWindow& contents = *tree;
  contents.ReloadTree();
  contents.MakeVisible(hook == 1 ? other : hook, true);
  ASSERT_TRUE(contents.Model().LoadChildren(contents.Model().IndexOf(hook)));
  sink.Clear();

  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  // Without a category the root is the hook: holding the children limit, its children go into one
  // folder and the new item into a fresh folder beside it.
  std::int32_t parent = hook;
  if (c.place == Place::None) {
    parent = db.LastChild(1);
    EXPECT_EQ(db.GetChildrenCount(1), 2);
    EXPECT_EQ(db.GetChildrenCount(db.FirstChild(1)), ChildrenPerBranchLimit);
    EXPECT_TRUE(db.IsDismissed(parent));
  }
  EXPECT_EQ(db.Parent(n), parent);
  EXPECT_EQ(db.LastChild(parent), n);
  EXPECT_EQ(db.GetElementType(n), ElementType::Item);
  EXPECT_NEAR(GetPriority(n), 13.0, 1.0);
  // Memorized with the algorithm's first interval: out of the pending queue.
  const TElementInfo r = Record(n);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_GE(r.Interval, 1);
  EXPECT_FALSE(db.PendingQueue->Contains(n));

  EXPECT_EQ(window->ElementNo(), n);
  EXPECT_EQ(window->Core().ElementMode, emEditing);
  EXPECT_EQ(window->ActivePage(), PageDisplay);
  TComponentData& shown = window->Components().ComponentData();
  TComponentData own(&db), layout(&db);
  ASSERT_TRUE(own.Load(n));
  ExpectedLayout(c.layout, layout);
  // The template stays recorded; its layout was imposed, so it is the item's own as well.
  EXPECT_EQ(db.GetElementTemplate(n), itemTemplate);
  EXPECT_EQ(window->Core().TemplateUsed, itemTemplate);
  ASSERT_EQ(shown.ComponentNo, layout.ComponentNo);
  EXPECT_EQ(own.ComponentNo, layout.ComponentNo);
  for (int i = 1; i <= layout.ComponentNo; ++i) {
    EXPECT_EQ(shown.GetComponentType(i), layout.GetComponentType(i));
    EXPECT_EQ(shown.IsAnswerComponent(i), layout.IsAnswerComponent(i));
  }
  for (int i = 1; i <= shown.ComponentNo; ++i) EXPECT_EQ(shown.GetComponentState(i), emEditing);

  // The contents tree shows the new node, selected.
  EXPECT_EQ(contents.Model().ElementAt(contents.Tree->currentIndex()), n);
}

INSTANTIATE_TEST_SUITE_P(Categories, AddNewPlaceTest,
                         ::testing::Values(AddCase{"RootWithoutCategory", Place::None, Layout::Predefined},
                                           AddCase{"HookWithoutTemplate", Place::Hook, Layout::Classic},
                                           AddCase{"HookWithTemplate", Place::Hook, Layout::Own}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddNewTest, TypedQuestionIsStoredWhenMovingOn) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  const std::int32_t other = AddItem("Other", "Thing");
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0);
  // The question has the focus at once.
  TComponentEditor* editor = window->Components().Editor(1);
  ASSERT_TRUE(editor && editor->Memo);
  EXPECT_EQ(QApplication::focusWidget(), editor->Memo);
  TypeQuestionAndMoveOn(n, other);
}

TEST_F(AddNewTest, PredefinedHtmlQuestionTakesTheFocusAndTheTypedTextIsStored) {
  SetUpCategory({"", Place::None, Layout::Predefined});
  const std::int32_t other = AddItem("Other", "Thing");
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0);
  TComponentData& shown = window->Components().ComponentData();
  ASSERT_EQ(shown.GetComponentType(1), ctHTML);
  auto* question = qobject_cast<TWeb*>(window->Components().Control(1));
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->Editable());
  ASSERT_TRUE(question->WaitForDocument());
  // The window's posted messages (focus, read-point, autoplay) run as they do after a real click.
  DrainPostedEvents();
  ASSERT_TRUE(Eventually([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus == question || question->isAncestorOf(focus);
  }));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClicks(focus, "Capital of Peru?");
  // The engine takes keys in its own process: the words are on the page before moving on.
  const auto onPage = [question] {
    QVariant v;
    return question->Run("document.body.innerText", v) ? v.toString() : QString();
  };
  ASSERT_TRUE(Eventually([&] { return onPage() == QString("Capital of Peru?"); }));
  MoveOn(n, other);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// A template that carries a text names the new element at once, as loading that template would.
TEST_F(AddNewTest, ATextTheCategorysTemplateCarriesTitlesTheNewItem) {
  SetUpCategory({"", Place::Hook, Layout::Own});
  TComponentData layout(&db);
  layout.SetItemPictureTemplate();
  layout.SetComponentText(1, "Name the bird");
  ASSERT_TRUE(layout.SaveAsTemplate(itemTemplate));
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.GetElementTemplate(n), itemTemplate);
  std::string title;
  db.GetDisplayTitle(n, title);
  EXPECT_EQ(title, "Name the bird");
}

TEST_F(AddNewTest, BelowFullAccessNothingIsAdded) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  for (TAccessLevel access : {alLearnOnly, alReadOnly}) {
    SCOPED_TRACE(int(access));
    SetAccessLevel(access);
    CollectionSettings.UserLevel = 2;
    window->ApplyUserLevel();
    EXPECT_FALSE(window->AddNew->isEnabled());
    const std::int32_t count = db.ElementCount();
    window->AddNewClick();  // the handler guards itself too
    EXPECT_EQ(window->AppendElement(1, bkCategory, false, true), 0);
    EXPECT_EQ(db.ElementCount(), count);
    EXPECT_EQ(window->ElementNo(), a);
  }
  SetAccessLevel(alFullAccess);
}

TEST_F(AddNewTest, TypeDecidesHowTheNewElementEntersLearning) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  // Tasks go to the category of the current task list: here the same one.
  std::int32_t list = CollectionSettings.CurrentTasklist;
  ASSERT_TRUE(db.TasklistRegistry);
  TTasklistRecord tasks;
  GetTasklist(*db.TasklistRegistry, list, tasks);
  ASSERT_GT(list, 0);
  tasks.Category = CollectionSettings.CurrentCategory;
  WriteTasklistRecord(*db.TasklistRegistry, list, tasks);
  db.SetCurrentTasklist(list, false);
  struct Case {
    std::uint8_t type, branch;
    std::int32_t parent;
    ElementStatus status;
    int interval;  // 0: the algorithm's
  };
  const Case cases[] = {{0, bkCategory, hook, ElementStatus::Memorized, 1},
                        {1, bkRoot, 1, ElementStatus::Memorized, 0},
                        {2, bkTasklistCategory, hook, ElementStatus::Dismissed, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    const std::int32_t n = window->AppendElement(c.type, c.branch, false, true);
    ASSERT_NE(n, 0);
    EXPECT_EQ(db.Parent(n), c.parent);
    EXPECT_EQ(std::uint8_t(db.GetElementType(n)), c.type);
    const TElementInfo r = Record(n);
    EXPECT_EQ(r.Status, c.status);
    if (c.interval != 0) {
      EXPECT_EQ(r.Interval, c.interval);
    }
    EXPECT_FALSE(db.PendingQueue->Contains(n));
    EXPECT_EQ(window->ElementNo(), n);
    EXPECT_EQ(window->Core().ElementMode, emEditing);
  }
}

TEST_F(AddNewTest, OrganisingReachesTheShownElementAndTheTree) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  const std::int32_t b = AddItem("Capital of Chile?", "Santiago");
  const std::int32_t category = db.CategoryRegistry->AddText("Geography");
  window->GoToElement(a);
  // Moving the collection to another element shows it.
  OrganisingNeighbours().ShowElement(b);
  EXPECT_EQ(window->ElementNo(), b);
  // The shown copy takes the new category, so saving it later keeps the category.
  db.SetElementCategory(b, category);
  EXPECT_EQ(window->Components().ComponentData().Parameters.CategoryMember, category);
  window->Components().ComponentData().SetModified(true);
  window->GoToElement(a);
  std::int32_t kept = 0;
  db.GetElementCategory(b, kept);
  EXPECT_EQ(kept, category);

  // A branch re-read and expanded in the contents window shows the children added since.
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  const std::int32_t folder = AddElement(1, ElementType::Topic);
  const std::int32_t inside = AddElement(folder, ElementType::Topic);
  OrganisingNeighbours().RefreshContentsNode(1);
  OrganisingNeighbours().ExpandElement(1);
  OrganisingNeighbours().ExpandElement(folder);
  EXPECT_TRUE(tree->Model().IndexOf(inside).isValid());
  EXPECT_TRUE(tree->Tree->isExpanded(tree->Model().IndexOf(folder)));
}

namespace {

// The three answers to "Template type differs from the element type" when the category's item
// template was saved from a topic.
struct TypeAnswerCase {
  const char* name;
  int choice;  // 0 retain the element's type, 1 use the template's, 2 cancel
  bool made;
  ElementType type;
};

class AddNewTemplateTypeTest : public AddNewTest, public ::testing::WithParamInterface<TypeAnswerCase> {};

}  // namespace

TEST_P(AddNewTemplateTypeTest, CancelAtTheTypeQuestionLeavesNoElement) {
  const TypeAnswerCase c = GetParam();
  SetUpCategory({"", Place::Hook, Layout::Own});
  db.TemplateRegistry->SetMemberFormat(itemTemplate, 0);
  const std::int32_t other = AddItem("Other", "Thing");
  window->GoToElement(other);
  const std::int32_t children = db.GetChildrenCount(hook);
  const auto memorizedCount = [&] {
    int count = 0;
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) count += !db.IsDeleted(e) && db.IsMemorized(e);
    return count;
  };
  const int memorized = memorizedCount();
  const std::int32_t before = db.ElementCount();
  sink.Clear();
  sink.AnswerChoice(c.choice);
  const std::int32_t n = window->AppendNewElement(std::uint8_t(ElementType::Item), false);
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.back().rfind("Template type differs from the element type", 0), 0u);
  if (!c.made) {
    EXPECT_EQ(n, 0);
    EXPECT_EQ(db.GetChildrenCount(hook), children);
    EXPECT_EQ(memorizedCount(), memorized) << "nothing blank enters learning";
    EXPECT_EQ(window->ElementNo(), other);
    for (std::int32_t e = before + 1; e <= db.ElementCount(); ++e) EXPECT_TRUE(db.IsDeleted(e)) << e;
    return;
  }
  ASSERT_NE(n, 0);
  EXPECT_EQ(db.GetElementType(n), c.type);
  EXPECT_EQ(Record(n).Status, ElementStatus::Memorized);
  EXPECT_GT(window->Components().ComponentData().ComponentNo, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, AddNewTemplateTypeTest,
                         ::testing::Values(TypeAnswerCase{"Retain", 0, true, ElementType::Item},
                                           TypeAnswerCase{"UseTemplate", 1, true, ElementType::Topic},
                                           TypeAnswerCase{"Cancel", 2, false, ElementType::Item}),
                         [](const auto& info) { return std::string(info.param.name); });

// The predefined rich-text item: what is typed into its question names the item, as a plain text does.
TEST_F(AddNewTest, ARichTextQuestionTitlesTheNewItem) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  ASSERT_TRUE(db.TemplateRegistry->FindMemberPosition("RTF Item", itemTemplate));
  UseItemTemplate(itemTemplate);
  const std::int32_t other = AddItem("Other", "Thing");
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0) << ::testing::PrintToString(sink.Texts());
  std::string title;
  db.GetDisplayTitle(n, title);
  EXPECT_EQ(title.rfind("Child: ", 0), 0u) << title;
  ASSERT_EQ(window->Components().ComponentData().GetComponentType(1), ctRTF);
  ASSERT_TRUE(Eventually([&] { return QApplication::focusWidget() == window->Components().Control(1); }));
  QTest::keyClicks(QApplication::focusWidget(), "Capital of Peru?");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  DrainPostedEvents();
  // Stored on leaving the question: the title follows it, and the element holds it already.
  db.GetDisplayTitle(n, title);
  EXPECT_EQ(title, "Capital of Peru?");
  TComponentData own(&db);
  ASSERT_TRUE(own.Load(n));
  std::string question;
  own.GetComponentPlainText(1, question);
  EXPECT_EQ(question, "Capital of Peru?");
  window->GoToElement(other);
  db.GetDisplayTitle(n, title);
  EXPECT_EQ(title, "Capital of Peru?");
}

// A template only named in the template registry (no layout yet, of no element type) as the category's
// item template: no question, and the new item still has its question and answer to type into.
TEST_F(AddNewTest, ATemplateWithoutLayoutStillGivesTheItemItsTexts) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  itemTemplate = db.TemplateRegistry->AddText("My items");
  db.TemplateRegistry->SetFilespaceSlot(itemTemplate, -1);
  db.TemplateRegistry->SetMemberFormat(itemTemplate, 3);
  UseItemTemplate(itemTemplate);
  sink.Clear();
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0);
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  TComponentData own(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(n, own, templ, merged);
  TComponentData classic(&db);
  classic.SetClassicTemplate();
  ASSERT_EQ(merged.ComponentNo, classic.ComponentNo);
  EXPECT_TRUE(merged.IsQuestionComponent(1));
  EXPECT_EQ(window->Components().ComponentData().ComponentNo, classic.ComponentNo);
}

// A template named in the registry by an older Add kept the member's first values: the type of a topic
// and the first block of the component file as its layout. As the category's item template it neither
// asks about the type nor lends the new item another element's layout.
TEST_F(AddNewTest, ATemplateNamedByAnOlderAddGivesTheItemItsTexts) {
  SetUpCategory({"", Place::Hook, Layout::Classic});
  const std::int32_t other = AddItem("Other", "Thing");
  itemTemplate = db.TemplateRegistry->AddText("My old items");
  ASSERT_EQ(db.TemplateRegistry->GetMemberFormat(itemTemplate), 0);
  ASSERT_EQ(db.TemplateRegistry->GetFilespaceSlot(itemTemplate), 0);
  UseItemTemplate(itemTemplate);
  ASSERT_NO_FATAL_FAILURE(ReopenCollection());
  window->GoToElement(other);
  sink.Clear();
  const std::int32_t n = ClickAddNew();
  ASSERT_NE(n, 0);
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  EXPECT_EQ(db.GetElementType(n), ElementType::Item);
  TComponentData own(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(n, own, templ, merged);
  TComponentData classic(&db);
  classic.SetClassicTemplate();
  ASSERT_EQ(merged.ComponentNo, classic.ComponentNo);
  for (int c = 1; c <= classic.ComponentNo; ++c) {
    EXPECT_EQ(merged.GetComponentType(c), classic.GetComponentType(c)) << c;
    std::string text;
    merged.GetComponentPlainText(c, text);
    EXPECT_EQ(text, "") << "nothing of another element: " << c;
  }
  EXPECT_EQ(db.TemplateRegistry->GetMemberFormat(itemTemplate), 3);
  EXPECT_EQ(db.TemplateRegistry->GetFilespaceSlot(itemTemplate), -1);
}

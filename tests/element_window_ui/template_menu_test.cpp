// The Template submenu of the element window: attaching, detaching, imposing and pasting templates,
// a template type that differs from the element's, and the picture-template question.
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "el_wind_fixture.h"
#include "element_window/ui/el_wind_scripts.h"
#include "registries/media_members.h"
#include <QPushButton>
#include "foundation/queue.h"
#include "foundation/access_level.h"
#include "registries/registry.h"

namespace {

class TemplateMenuTest : public ElWindTest {
 protected:
  // The item template (two texts) t to apply, and the own item e shown with a button running a waiting script.
  void ShowOwnItemWithAWaitingScript(std::int32_t& t, std::int32_t& e) {
    TComponentData layout(&db);
    t = AddItemTemplate(db, "Two texts", &layout);
    e = OwnItem();
    ASSERT_NO_FATAL_FAILURE(AddWaitingScript(e));
    window->GoToElement(1);
    window->GoToElement(e);
  }
  // A shown item with texts of its own (the question alone without withAnswer).
  std::int32_t OwnItem(bool withAnswer = true) {
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetClassicTemplate();
    set.SetComponentText(1, "Own question");
    if (withAnswer)
      set.SetComponentText(2, "Own answer");
    else
      set.DeleteComponent(2);
    EXPECT_TRUE(set.Save(n));
    window->GoToElement(n);
    return n;
  }
};

TEST_F(TemplateMenuTest, AttachDetachAndImpose) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t e = OwnItem();
  window->LoadTemplate(t, 1);
  EXPECT_EQ(db.GetElementTemplate(e), t);
  EXPECT_EQ(window->Components().TemplateUsed(), t);
  // Detaching shows the element's own data at once.
  window->LoadTemplate(0, 1);
  EXPECT_EQ(db.GetElementTemplate(e), 0);
  EXPECT_EQ(window->Components().TemplateUsed(), 0);
  EXPECT_EQ(StoredText(e, 1), "Own question");
  // Imposing makes the merged look the element's own; No to detaching keeps the template on top.
  window->LoadTemplate(t, 1);
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  window->ImposeTemplate(true, true);
  EXPECT_EQ(db.GetElementTemplate(e), t);
  EXPECT_EQ(StoredText(e, 1), "Own question");
  // Yes detaches.
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  window->ImposeTemplate(true, true);
  EXPECT_EQ(db.GetElementTemplate(e), 0);
}

// Loading a template stops the element's running script first: its lines name components that change.
TEST_F(TemplateMenuTest, LoadingATemplateStopsTheRunningScript) {
  std::int32_t t = 0, e = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOwnItemWithAWaitingScript(t, e));
  qobject_cast<QPushButton*>(window->Components().Control(3))->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  window->LoadTemplate(t, 1);
  EXPECT_FALSE(script.Running);
}

TEST_F(TemplateMenuTest, DetachingATemplateFromTheMenuStopsTheRunningScript) {
  std::int32_t t = 0, e = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOwnItemWithAWaitingScript(t, e));
  window->LoadTemplate(t, 1);
  ASSERT_EQ(db.GetElementTemplate(e), t);
  int n = 0;
  for (int i = 1; i <= window->Components().ComponentCount(); ++i)
    if (qobject_cast<QPushButton*>(window->Components().Control(i))) n = i;
  ASSERT_GT(n, 0);
  qobject_cast<QPushButton*>(window->Components().Control(n))->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  // The detached element is shown again from its own data: the script must not run on.
  window->UpdateTemplateMenu();
  window->findChild<QAction*>("MIDetachTemplate")->trigger();
  EXPECT_EQ(db.GetElementTemplate(e), 0);
  EXPECT_FALSE(script.Running);
}
TEST_F(TemplateMenuTest, APreviewShowsTheMergeAndRecordsNothing) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t e = OwnItem();
  const int ownCount = window->Components().ComponentData().ComponentNo;
  window->LoadTemplate(t, 2);
  EXPECT_EQ(window->Components().TemplateUsed(), t);
  EXPECT_EQ(window->Components().ComponentData().ComponentNo, layout.ComponentNo);
  EXPECT_EQ(db.GetElementTemplate(e), 0) << "the element does not take the template";
  // Leaving and coming back shows the element as it was.
  window->GoToElement(1);
  window->GoToElement(e);
  EXPECT_EQ(window->Components().TemplateUsed(), 0);
  EXPECT_EQ(window->Components().ComponentData().ComponentNo, ownCount);
  EXPECT_EQ(StoredText(e, 1), "Own question");
}

TEST_F(TemplateMenuTest, ADifferentTemplateTypeAsksAndCancelKeepsTheElement) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  window->GoToElement(topic);
  sink.AnswerChoice(2);
  window->LoadTemplate(t, 1);
  EXPECT_EQ(db.GetElementTemplate(topic), 0);
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.back().rfind("Template type differs from the element type", 0), 0u);
  // A template of type 3 never asks.
  db.TemplateRegistry->SetMemberFormat(t, 3);
  sink.prompts.clear();
  window->LoadTemplate(t, 1);
  EXPECT_TRUE(sink.prompts.empty());
  EXPECT_EQ(db.GetElementTemplate(topic), t);
}

TEST_F(TemplateMenuTest, PastingATemplateOntoAnEmptyElementAsksNothing) {
  const std::int32_t source = OwnItem();
  window->CopyElementTextToClipboard();
  const std::int32_t empty = AddElement(1, ElementType::Item);
  window->GoToElement(empty);
  ASSERT_EQ(window->Components().ComponentCount(), 0);
  sink.Clear();
  window->PasteTemplateFromClipboard();
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->Components().ComponentCount(), 2);
  EXPECT_EQ(StoredText(empty, 1), "Own question");
  EXPECT_NE(source, empty);
  // With components, "Overwrite components?" must be answered Yes.
  sink.Answer(mrNo);
  window->PasteTemplateFromClipboard();
  EXPECT_EQ(sink.Last(), "Overwrite components?");
}

TEST_F(TemplateMenuTest, ALayoutChangeAsksWhetherItIsForThisElementOrAllUsingTheTemplate) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  OwnItem();
  window->LoadTemplate(t, 1);
  TComponentHost& host = window->Components();
  sink.Clear();
  sink.AnswerChoice(1);  // all elements using the template
  EXPECT_EQ(host.LayoutChangeKind(false, true), msTemplateExtras);
  EXPECT_EQ(sink.prompts, std::vector<std::string>{"What do you want to change?"});
  sink.AnswerChoice(0);  // this element only
  EXPECT_EQ(host.LayoutChangeKind(false, true), std::uint8_t(msBreaksTemplate | msDetachOnSave));
}

TEST_F(TemplateMenuTest, PictureTemplatesAreFoundAsPictureThenP) {
  const std::int32_t e = OwnItem();
  const std::int32_t lesson = db.TemplateRegistry->AddText("Lesson");
  std::int32_t templ = lesson;
  // Neither name exists: no question.
  EXPECT_EQ(window->AskPictureTemplate(e, templ, false), mrNo);
  const std::int32_t p = db.TemplateRegistry->AddText("LessonP");
  sink.Answer(mrYes);
  EXPECT_EQ(window->AskPictureTemplate(e, templ, false), mrYes);
  EXPECT_EQ(templ, p);
  const std::int32_t picture = db.TemplateRegistry->AddText("Lesson Picture");
  templ = lesson;
  sink.Answer(mrYes);
  EXPECT_EQ(window->AskPictureTemplate(e, templ, false), mrYes);
  EXPECT_EQ(templ, picture);
  EXPECT_EQ(sink.Last(), "Do you want to use a picture template?\r\nTemplate: Lesson Picture");
  // A picture template asks nothing; without an image component checkImage gives No.
  EXPECT_EQ(window->AskPictureTemplate(e, templ, false), mrNo);
  templ = lesson;
  EXPECT_EQ(window->AskPictureTemplate(e, templ, true), mrNo);
}

TEST_F(TemplateMenuTest, InsertingPicturesTakesThePictureTemplateWithoutAsking) {
  const std::int32_t e = OwnItem();
  const std::int32_t lesson = db.TemplateRegistry->AddText("Lesson");
  const std::int32_t picture = db.TemplateRegistry->AddText("Lesson Picture");
  // The picture step asks the question the way the window would, on each element of the run.
  struct TAskingRun : TStandInSubsetOperations {
    TElWind* window = nullptr;
    std::int32_t proposed = 0;
    std::vector<int> answers;
    std::vector<std::int32_t> chosen;
    bool OperationAvailable(int code) override { return code == SubsetOp::InsertPicture; }
    void InsertPicture(std::int32_t element, std::int32_t) override {
      window->GoToElement(element);
      std::int32_t t = proposed;
      answers.push_back(window->AskPictureTemplate(element, t, false));
      chosen.push_back(t);
    }
  } run;
  run.window = window.get();
  run.proposed = lesson;
  ISubsetOperationNeighbours* before = SubsetOperationNeighboursInstalled() ? &SubsetOperationNeighbours() : nullptr;
  SetSubsetOperationNeighbours(&run);
  TQueue set;
  set.Add(e, true);
  SubsetOperation.Picture = 1;
  sink.Clear();
  db.ExecuteSubsetOperation(set, SubsetOp::InsertPicture);
  SetSubsetOperationNeighbours(before);
  EXPECT_EQ(run.answers, std::vector<int>{mrYes});
  EXPECT_EQ(run.chosen, std::vector<std::int32_t>{picture});
  for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("picture template"), std::string::npos) << text;
  // After the run the same operation code no longer answers for the user.
  EXPECT_FALSE(SubsetOperation.Running);
  EXPECT_EQ(SubsetOperation.Operation, SubsetOp::InsertPicture);
  window->GoToElement(e);
  std::int32_t templ = lesson;
  sink.Answer(mrNo);
  EXPECT_EQ(window->AskPictureTemplate(e, templ, false), mrNo);
  EXPECT_EQ(sink.Last(), "Do you want to use a picture template?\r\nTemplate: Lesson Picture");
  EXPECT_EQ(templ, lesson);
}

}  // namespace

// Each template flag item toggles its bit in the element's own data: the tick follows the stored flags
// after the element is shown again, with or without a template the element is shown through.
TEST_F(TemplateMenuTest, TemplateFlagItemsToggleTheStoredBits) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  for (const bool templated : {false, true}) {
    SCOPED_TRACE(templated ? "with a template" : "without a template");
    const std::int32_t e = OwnItem();
    if (templated) {
      window->LoadTemplate(t, 1);
      ASSERT_EQ(db.GetElementTemplate(e), t);
    }
    const auto stored = [&] {
      TComponentData set(&db);
      set.Load(e);
      return int(set.Parameters.TemplateFlags);
    };
    QMenu* flags = window->findChild<QMenu*>("MIFlags");
    ASSERT_NE(flags, nullptr);
    const std::pair<const char*, int> items[] = {
        {"MIDeleteTemplateExtras", 1}, {"MISkipSourceExtras", 2}, {"MICheckSourceExtras", 4}, {"MICheckTemplateExtras", 8}};
    for (const bool on : {true, false})
      for (const auto& [name, bit] : items) {
        SCOPED_TRACE(name);
        QMetaObject::invokeMethod(flags, "aboutToShow");
        QAction* item = window->findChild<QAction*>(name);
        ASSERT_TRUE(item && item->isEnabled());
        EXPECT_EQ(item->isChecked(), !on);
        item->trigger();
        EXPECT_EQ((stored() & bit) != 0, on);
        window->GoToElement(1);
        window->GoToElement(e);
        QMetaObject::invokeMethod(flags, "aboutToShow");
        EXPECT_EQ(item->isChecked(), on);
      }
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(StoredText(e, 1), "Own question");
    EXPECT_EQ(db.GetElementTemplate(e), templated ? t : 0);
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// "Delete source extras" on an element shown through its template: the element's components that the
// template has no place for are no longer shown, and come back when the flag is cleared.
TEST_F(TemplateMenuTest, SkippingSourceExtrasHidesTheElementsExtrasUnderItsTemplate) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t e = OwnItem();
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(3, ctRect));
    set.SetCoordinates(3, 10, 300, 120, 40);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(1);
  window->GoToElement(e);
  window->LoadTemplate(t, 1);
  const int withExtras = window->Components().ComponentCount();
  ASSERT_EQ(withExtras, layout.ComponentNo + 1);
  QMenu* flags = window->findChild<QMenu*>("MIFlags");
  QAction* skip = window->findChild<QAction*>("MISkipSourceExtras");
  ASSERT_TRUE(flags && skip);
  QMetaObject::invokeMethod(flags, "aboutToShow");
  skip->trigger();
  EXPECT_EQ(window->Components().ComponentCount(), layout.ComponentNo);
  QMetaObject::invokeMethod(flags, "aboutToShow");
  skip->trigger();
  EXPECT_EQ(window->Components().ComponentCount(), withExtras);
}

// Template > Add template... through the template registry's chooser: the chosen template's components
// follow the element's own, whatever the template's type (a type that differs is asked about first).
TEST_F(TemplateMenuTest, AddTemplateAppendsTheChosenTemplatesComponents) {
  const std::int32_t classic = db.TemplateRegistry->FindTemplate("Classic");
  ASSERT_GT(classic, 0);
  TComponentData layout(&db);
  std::int32_t slot = db.TemplateRegistry->GetFilespaceSlot(classic);
  layout.LoadComponentData(0, "", slot);
  ASSERT_GT(layout.ComponentNo, 0);
  const struct {
    int format;  // the template's element type
    int answer;  // the choice for "Template type differs from the element type" (-1: not asked)
  } cases[] = {{db.TemplateRegistry->GetMemberFormat(classic), -1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    db.TemplateRegistry->SetMemberFormat(classic, c.format);
    const std::int32_t e = OwnItem();
    const int own = window->Components().ComponentCount();
    sink.Clear();
    if (c.answer >= 0) sink.AnswerChoice(c.answer);
    window->UpdateTemplateMenu();
    QAction* add = window->findChild<QAction*>("MIAddTemplate");
    ASSERT_TRUE(add && add->isEnabled());
    add->trigger();
    TRegistryForm* form = RegistryWindow(rkTemplate);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->LinkType, ltAddTemplate);
    form->GoToMemberIndex(classic, true);
    form->Accept->click();
    EXPECT_EQ(window->Components().ComponentCount(), own + layout.ComponentNo);
    TComponentData stored(&db);
    ASSERT_TRUE(stored.Load(e));
    EXPECT_EQ(stored.ComponentNo, own + layout.ComponentNo);
    EXPECT_EQ(StoredText(e, 1), "Own question");
    EXPECT_EQ(db.GetElementType(e), ElementType::Item);
    std::vector<std::string> asked;
    for (const std::string& p : sink.prompts) asked.push_back(p.substr(0, p.find('\r')));
    EXPECT_EQ(asked, c.answer >= 0 ? std::vector<std::string>{"Template type differs from the element type"}
                                   : std::vector<std::string>{});
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    form->close();
  }
}

// Esc leaves the source view as the menu item does: the element is shown through its template again.
TEST_F(TemplateMenuTest, EscLeavesTheSourceViewAndShowsTheTemplateAgain) {
  const std::int32_t t = AddItemTemplate(db, "Two texts");
  // One text of its own, so that its own look and the template's differ.
  const std::int32_t e = OwnItem(false);
  window->LoadTemplate(t, 1);
  const auto count = [&] { return window->Components().ComponentCount(); };
  const int merged = count();
  window->UpdateTemplateMenu();
  QAction* view = window->findChild<QAction*>("MISwapSourceView");
  ASSERT_TRUE(view && view->isEnabled());
  view->trigger();
  ASSERT_TRUE(window->Core().SourceView);
  ASSERT_EQ(count(), 1);
  ASSERT_NE(merged, 1);
  Type(Qt::Key_Escape);
  EXPECT_FALSE(window->Core().SourceView);
  EXPECT_EQ(count(), merged);
  window->UpdateTemplateMenu();
  EXPECT_FALSE(view->isChecked());
  EXPECT_EQ(db.GetElementTemplate(e), t);
  EXPECT_EQ(StoredText(e, 1), "Own question");
}

// Templates in the element window: saving a named template, template files, the swap of question and
// answer, and the template window embedded in the template registry's window.
#include <QAction>
#include <QRadioButton>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QSplitter>
#include <filesystem>
#include <fstream>

#include "collection/settings.h"
#include "collection/templates.h"
#include "el_wind_fixture.h"
#include "element_window/element_templates.h"
#include "element_window/ui/format_bar.h"
#include "element_window/ui/template_el_wind.h"
#include "exchange/file_choosers.h"
#include "exchange/ui/import_txt_dlg.h"
#include "foundation/access_level.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace fs = std::filesystem;

namespace {
std::string FileText(const std::string& path) { return ReadSmallFile(path, std::size_t(1) << 30).value_or(""); }
}  // namespace

class TemplatesUiTest : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    // The program's file browser, as the load command asks it.
    FileBrowserHook = [this](const TFileBrowserRequest& r) {
      dialogs.push_back(std::string(r.OpenMode ? "open|" : "save|") + r.Title + "|" + r.Folder + "/" + r.FileName +
                        "|" + r.Filter);
      return TFileBrowserReply{chosen, {}};
    };
    // The main window's save dialog.
    TElWind::OnChooseTemplateFileToSave = [this] {
      dialogs.push_back("save");
      return chosen;
    };
  }
  void TearDown() override {
    TElWind::OnChooseTemplateFileToSave = nullptr;
    FileBrowserHook = nullptr;
    CloseRegistryWindows();
    for (auto& form : RegistryForms) delete form.data();
    ElWindTest::TearDown();
  }
  std::string chosen;
  std::vector<std::string> dialogs;
};

TEST_F(TemplatesUiTest, SavingANamedTemplateAttachesItAndAnExistingNameIsAsked) {
  const std::int32_t n = AddItem("What is 2+2?", "4");
  window->GoToElement(n);
  sink.Clear();
  sink.AnswerInput("Sums");
  const std::int32_t member = window->SaveAsNamedTemplate(false);
  ASSERT_GT(member, 0);
  EXPECT_EQ(sink.prompts.at(0).rfind("Template Registry|Input template name|", 0), 0u);
  EXPECT_EQ(db.GetElementTemplate(n), member);
  EXPECT_EQ(window->Core().TemplateUsed, member);
  // The element still shows its own texts, now through the template.
  std::string text;
  window->Components().ComponentData().GetComponentText(1, text);
  EXPECT_EQ(text, "What is 2+2?");

  // The same name on another element: Cancel saves nothing.
  const std::int32_t other = AddItem("Capital of Peru?", "Lima");
  window->GoToElement(other);
  sink.Clear();
  sink.AnswerInput("Sums");
  sink.Answer(mrCancel);
  EXPECT_EQ(window->SaveAsNamedTemplate(true), 0);
  EXPECT_EQ(db.GetElementTemplate(other), 0);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question), std::vector<std::string>{"Template Sums already exists\r\nDo you want to replace?"});

  // Applied to another element, the saved layout shows that element's own texts.
  db.ApplyTemplateOperation(other, member, toMerge);
  db.SetElementTemplate(other, member);
  window->ReloadElement();
  window->Components().ComponentData().GetComponentText(1, text);
  EXPECT_EQ(text, "Capital of Peru?");
  EXPECT_EQ(window->Components().ComponentCount(), 2);
}

TEST_F(TemplatesUiTest, ATemplateSavedAsDefaultServesNewItemsOfTheCategory) {
  window->GoToElement(AddItem("la casa", "the house"));
  sink.AnswerInput("Vocabulary");
  window->UseTemplateAsDefault();
  const std::int32_t member = db.TemplateRegistry->FindTemplate("Vocabulary");
  ASSERT_GT(member, 0);
  TCategoryRecord record;
  std::int32_t category = CollectionSettings.CurrentCategory;
  GetCategory(*db.CategoryRegistry, category, record);
  EXPECT_EQ(record.ItemTemplate, member);
  // Cancelled: the category keeps its template.
  window->GoToElement(AddElement(1, ElementType::Topic));
  sink.CancelInput();
  window->UseTemplateAsDefault();
  category = CollectionSettings.CurrentCategory;
  GetCategory(*db.CategoryRegistry, category, record);
  EXPECT_EQ(record.TopicTemplate, TCategoryRecord().TopicTemplate);
}

TEST_F(TemplatesUiTest, SavingToAFileAsksOnlyBeforeReplacingAndNoWritesNothing) {
  const std::int32_t n = AddItem("dog", "Hund");
  window->GoToElement(n);
  sink.Clear();
  // Cancelled in the dialog.
  chosen.clear();
  EXPECT_FALSE(window->SaveToFile());
  EXPECT_EQ(dialogs, std::vector<std::string>{"save"});
  const std::string folder = TemplateFilesFolder(db, true);

  // A new file: no question.
  const std::string file = folder + "/words.TPL";
  chosen = file;
  EXPECT_TRUE(window->SaveToFile());
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  const std::string first = FileText(file);
  EXPECT_NE(first.find("ComponentNo=2"), std::string::npos);

  // Over an existing file: one question; No leaves the file as it was, and is no failure.
  window->GoToElement(AddItem("cat", "Katze"));
  chosen = file;
  sink.Answer(mrNo);
  EXPECT_TRUE(window->SaveToFile());
  EXPECT_EQ(sink.Texts(TMsgDlgKind::QuestionDefaultNo).size(), 1u);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::QuestionDefaultNo)[0].rfind("Do you want to replace template?", 0), 0u);
  EXPECT_EQ(FileText(file), first);
  sink.Answer(mrYes);
  EXPECT_TRUE(window->SaveToFile());
  EXPECT_NE(FileText(file), first);

  // Without the main window's dialog there is no file to write: the command is off.
  TElWind::OnChooseTemplateFileToSave = nullptr;
  QAction* command = window->findChild<QAction*>("MISaveToFile");
  ASSERT_NE(command, nullptr);
  window->UpdateTemplateMenu();
  EXPECT_FALSE(command->isEnabled());
  EXPECT_FALSE(window->SaveToFile());
}

TEST_F(TemplatesUiTest, LoadingATemplateFileReplacesTheComponents) {
  const std::int32_t source = AddItem("rouge", "red");
  window->GoToElement(source);
  const std::string folder = TemplateFilesFolder(db, true);
  chosen = folder + "/colours.tpl";
  ASSERT_TRUE(window->SaveToFile());

  // A target with a template and three components of its own.
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t target = AddItem("old question", "old answer");
  db.SetElementTemplate(target, t);
  window->GoToElement(target);
  const std::int32_t oldText = window->Components().ComponentData().GetTextItem(1);
  sink.Clear();
  dialogs.clear();
  // A name that does not exist does nothing.
  chosen = folder + "/none.tpl";
  window->LoadTemplateFromFile();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "open|Select a template file|" + folder + "/Noname.tpl|Template file|*.TPL");
  EXPECT_EQ(StoredText(target, 1), "old question");
  EXPECT_TRUE(sink.Texts().empty());

  chosen = folder + "/colours.tpl";
  window->LoadTemplateFromFile();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(target, 1), "rouge");
  EXPECT_EQ(StoredText(target, 2), "red");
  EXPECT_EQ(db.GetElementTemplate(target), 0);  // the file's layout is the element's own now
  std::string shown;
  window->Components().ComponentData().GetComponentText(1, shown);
  EXPECT_EQ(shown, "rouge");
  EXPECT_FALSE(window->Core().Modified);
  // The replaced text no longer counts the element among its users.
  EXPECT_TRUE(db.TextRegistry->IsDeletedMember(oldText) || db.TextRegistry->GetUserCount(oldText) == 0);
}

TEST_F(TemplatesUiTest, AFileThatIsNoTemplateIsRefusedAndTheElementStays) {
  const std::int32_t n = AddItem("kept question", "kept answer");
  window->GoToElement(n);
  const std::string bad = TemplateFilesFolder(db, true) + "/notes.tpl";
  std::ofstream(bad) << "shopping list\r\nmilk\r\nbread\r\n";
  sink.Clear();
  EXPECT_FALSE(window->LoadTemplateFile(bad));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot load template from: " + bad});
  EXPECT_EQ(StoredText(n, 1), "kept question");
  EXPECT_EQ(StoredText(n, 2), "kept answer");
  // The window still shows the element's components, not an emptied set.
  ASSERT_EQ(window->Components().ComponentCount(), 2);
  std::string shown;
  window->Components().ComponentData().GetComponentText(2, shown);
  EXPECT_EQ(shown, "kept answer");
}

TEST_F(TemplatesUiTest, TheSwapExchangesTheTextsAndTheTitleFollows) {
  const std::int32_t n = AddItem("Hauptstadt?", "Berlin");
  db.SetElementTitle(n, "Hauptstadt?");
  window->GoToElement(n);
  sink.Clear();
  window->MISwapClick();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(n, 1), "Berlin");
  EXPECT_EQ(StoredText(n, 2), "Hauptstadt?");
  std::string title;
  db.GetDisplayTitle(n, title);
  EXPECT_EQ(title, "Berlin");

  // A title typed by hand (no title component) stays, though it reads as the question.
  const std::int32_t typed = AddItem("Hauptstadt?", "Paris");
  db.SetElementTitle(typed, "Hauptstadt?");
  window->GoToElement(typed);
  window->Components().TitleComponent = 0;
  sink.Clear();
  window->findChild<QAction*>("MISwapQA")->trigger();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(typed, 1), "Paris");
  db.GetDisplayTitle(typed, title);
  EXPECT_EQ(title, "Hauptstadt?");

  // Text only on the question side: told, nothing changes.
  const std::int32_t single = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = single;
  set.SetClassicTemplate();
  set.SetComponentText(1, "alone");
  set.DeleteComponent(2);
  ASSERT_TRUE(set.Save(single));
  window->GoToElement(single);
  sink.Clear();
  window->MISwapClick();
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information), std::vector<std::string>{"No answer components"});
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"No answer components"});
  EXPECT_EQ(StoredText(single, 1), "alone");
}

TEST_F(TemplatesUiTest, TheTemplateWindowEditsMembersNotElements) {
  const std::int32_t n = AddItem("q", "a");
  window->GoToElement(n);
  QWidget pane;
  auto* templates = new TTemplateElWind(db, &pane);
  EXPECT_EQ(ElWind, window.get());
  EXPECT_EQ(ElementNeighbours().DisplayedElement(), n);  // the collection still asks the element window
  EXPECT_FALSE(templates->isWindow());
  // Its keys stay inside the pane and never move to an element.
  for (QAction* a : templates->findChildren<QAction*>()) {
    EXPECT_NE(a->shortcutContext(), Qt::WindowShortcut) << a->objectName().toStdString();
    if (a->objectName() == "FirstElement1" || a->objectName() == "MIRemember") { EXPECT_FALSE(a->isEnabled()); }
  }

  TRegistry& registry = *db.TemplateRegistry;
  const std::int32_t classic = registry.FindTemplate("Classic");
  const std::int32_t item = registry.FindTemplate("Item");
  ASSERT_GT(classic, 0);
  ASSERT_GT(item, 0);
  templates->ShowTemplate(classic);
  EXPECT_EQ(templates->TemplateNo, classic);
  EXPECT_EQ(templates->ElementNo(), 0);
  EXPECT_EQ(templates->Core().ElementMode, emDisplay);
  ASSERT_EQ(templates->Components().ComponentCount(), 2);
  EXPECT_FALSE(templates->NavigationBar->isVisible());
  EXPECT_FALSE(templates->BottomNotebook->isVisible());

  // An edit of one template is stored into its member before the next is shown.
  templates->Components().SetComponentColor(1, 0x0000FF, msTemplateLook);
  templates->ShowTemplate(item);
  EXPECT_EQ(templates->TemplateNo, item);
  TComponentData stored(&db);
  std::int32_t slot = registry.GetFilespaceSlot(classic);
  stored.LoadComponentData(0, "", slot);
  EXPECT_EQ(stored.GetColor(1), 0x0000FF);

  // The type belongs to the member.
  const ElementType before = db.GetElementType(n);
  templates->SetElementType(2, true);
  EXPECT_EQ(registry.GetMemberFormat(item), 2);
  EXPECT_EQ(templates->GetElementType(), 2);
  EXPECT_EQ(db.GetElementType(n), before);

  // None of the template commands is offered here.
  for (const char* name : {"MISaveAsTemplate", "MIApplyTemplate", "MISwapSourceView", "MIPasteTemplate1"}) {
    auto* a = new QAction(name, templates);
    a->setObjectName(name);
  }
  templates->UpdateTemplateMenu();
  for (QAction* a : templates->findChildren<QAction*>())
    if (a->objectName() == "MISaveAsTemplate" || a->objectName() == "MIPasteTemplate1") { EXPECT_FALSE(a->isEnabled()); }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(TemplatesUiTest, TheTemplateRegistryWindowShowsTheTemplateAsAnElement) {
  CollectionSettings.UserLevel = 3;
  ASSERT_TRUE(OpenRegistryWindow(rkTemplate, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkTemplate);
  ASSERT_NE(form->TemplateView, nullptr);
  EXPECT_EQ(form->TextEdit, nullptr);
  const std::int32_t article = db.TemplateRegistry->FindTemplate("Article");
  form->GoToMemberIndex(article, true);
  auto* view = qobject_cast<TTemplateElWind*>(form->TemplateView->Widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TemplateNo, form->CurrentPosition());
  EXPECT_GT(view->Components().ComponentCount(), 0);
  EXPECT_NE(form->PathLabel->text().toStdString().find("compon.dat"), std::string::npos);
  EXPECT_EQ(form->PathLabel->text().toStdString().find("Not found"), std::string::npos);
  // The chooser of the element window preselects nothing for an element without a template.
  const std::int32_t n = AddItem("q", "a");
  window->GoToElement(n);
  window->MIApplyTemplateClick();
  EXPECT_EQ(form->LinkType, ltApplyTemplate1);
  EXPECT_EQ(form->LinkElement, n);
  window->MIAddTemplateClick();
  EXPECT_EQ(form->LinkType, ltAddTemplate);
  form->close();
}

// A template's pages and pictures are empty: the pane outlines every component so that the layout shows.
TEST_F(TemplatesUiTest, TheTemplatePaneOutlinesTheComponentsOfTheChosenTemplate) {
  CollectionSettings.UserLevel = 3;
  ASSERT_TRUE(OpenRegistryWindow(rkTemplate, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkTemplate);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
  for (const char* name : {"Article", "Item Picture"}) {
    SCOPED_TRACE(name);
    form->GoToMemberIndex(db.TemplateRegistry->FindTemplate(name), true);
    TComponentHost& host = qobject_cast<TTemplateElWind*>(form->TemplateView->Widget())->Components();
    ASSERT_GT(host.ComponentCount(), 0);
    QWidget* canvas = host.Canvas();
    // The template keeps the element window's scale; the pane scrolls to what lies beyond its view.
    QRect all;
    for (int n = 1; n <= host.ComponentCount(); ++n) all |= host.Control(n)->geometry();
    EXPECT_GE(canvas->width(), all.right());
    EXPECT_GE(canvas->height(), all.bottom());
    const QImage shot = canvas->grab().toImage();
    const QColor background = canvas->palette().color(canvas->backgroundRole());
    for (int n = 1; n <= host.ComponentCount(); ++n) {
      QWidget* c = host.Control(n);
      ASSERT_TRUE(c && c->isVisible()) << n;
      // The column just left of the component: mostly drawn, not the bare background.
      const QRect r = c->geometry();
      int drawn = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (shot.pixelColor(r.left() - 1, y) != background) ++drawn;
      EXPECT_GT(drawn, r.height() / 2) << "component " << n;
    }
  }
  form->close();
}

// At the Basic level the Format bar's Load template still opens the template registry for the shown
// element; the menu's Apply template waits for the Middle level.
TEST_F(TemplatesUiTest, TheFormatBarsLoadTemplateOpensTheRegistryAtEveryUserLevel) {
  const std::int32_t n = AddItem("q", "a");
  window->GoToElement(n);
  CollectionSettings.UserLevel = 1;
  window->findChild<QAction*>("MIApplyTemplate")->trigger();
  EXPECT_FALSE(RegistryWindow(rkTemplate) && RegistryWindow(rkTemplate)->isVisible());
  QToolButton* load = window->FormatBar->findChild<QToolButton*>("ToolButton48");
  ASSERT_NE(load, nullptr);
  load->click();
  TRegistryForm* form = RegistryWindow(rkTemplate);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->LinkType, ltApplyTemplate1);
  EXPECT_EQ(form->LinkElement, n);
  CollectionSettings.UserLevel = 3;
}

// The shown element's layout serves the imported items: each text lands in the component that plays its
// part there, wherever that stands; a multiple-choice layout with enough choices is taken as it is.
TEST_F(TemplatesUiTest, ImportedItemsTakeTheLayoutOfTheShownElement) {
  // The answer stands first, the question second.
  const std::int32_t qa = AddItem("Ich", "Wer?");
  {
    TComponentData own(&db), templ(&db), set(&db);
    db.MergeTemplateComponents(qa, own, templ, set);
    const std::uint8_t first = set.GetDisplayAt(1);
    set.SetDisplayAt(1, set.GetDisplayAt(2));
    set.SetDisplayAt(2, first);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(qa));
  }
  const std::int32_t mc = AddElement(1, ElementType::Item);
  {
    TComponentData set(&db);
    set.ElementNo = mc;
    set.SetMultipleChoiceTemplate(5);
    set.SetComponentText(1, "Pick one");
    ASSERT_TRUE(set.Save(mc));
  }
  const auto import = [&](std::int32_t shownElement, QRadioButton* TImportTXTDlg::*current, const std::string& text) {
    const std::string file = TemplateFilesFolder(db, true) + "/import.txt";
    std::ofstream(file) << text;
    window->GoToElement(shownElement);
    TImportTXTDlg dialog(false, file);
    (dialog.*current)->setChecked(true);
    sink.Clear();
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.Added, 1) << sink.Last();
    return db.ElementCount();
  };
  const std::int32_t item = import(qa, &TImportTXTDlg::QACurrent, "Q: First?\r\nA: one\r\n");
  window->GoToElement(item);
  TComponentData& shown = window->Components().ComponentData();
  int q = 0, a = 0;
  shown.FindQuestionAndAnswer(q, a);
  ASSERT_EQ(std::pair(q, a), std::pair(2, 1));
  std::string text;
  shown.GetComponentText(q, text);
  EXPECT_EQ(text, "First?");
  shown.GetComponentText(a, text);
  EXPECT_EQ(text, "one");

  const std::int32_t choice =
      import(mc, &TImportTXTDlg::MCTCurrent, "Q: Which?\r\nA: right\r\nA1: wrong\r\nA2: other\r\n");
  TComponentData own(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(choice, own, templ, merged);
  int question = 0, choices = 0;
  ASSERT_TRUE(own.VerifyMCTTemplate(question, choices));
  EXPECT_EQ(choices, 5);
  own.GetComponentText(question, text);
  EXPECT_EQ(text, "Which?");
  std::vector<std::string> answers;
  for (int i = 2; i <= 4; ++i) {
    own.GetComponentText(i, text);
    answers.push_back(text);
    EXPECT_GE(own.GetTestElement(i), 1) << i;
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"other", "right", "wrong"}));
  ImportTemplates() = {};
}

TEST_F(TemplatesUiTest, TheTextImportTakesTheShownElementOrAChosenTemplate) {
  const std::int32_t n = AddItem("Wer?", "Ich");
  window->GoToElement(n);
  const std::string file = TemplateFilesFolder(db, true) + "/qa.txt";
  std::ofstream(file) << "Q: First?\r\nA: one\r\n";
  sink.Clear();
  {
    TImportTXTDlg dialog(false, file);
    ASSERT_TRUE(dialog.QACurrent->isEnabled());
    dialog.QACurrent->setChecked(true);
    dialog.OKBtnClick();
    ASSERT_EQ(dialog.Added, 1);
  }
  const std::int32_t qa = db.TemplateRegistry->FindTemplate("Q&A import");
  ASSERT_GT(qa, 0);
  EXPECT_EQ(ImportTemplates().QAMember, qa);
  EXPECT_EQ(ImportTemplates().QASlot, db.TemplateRegistry->GetFilespaceSlot(qa));
  EXPECT_EQ(db.GetElementTemplate(db.ElementCount()), qa);  // the new item uses it
  // Nothing is shown: the template is taken without a word.
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  sink.Clear();

  // The shown item is no multiple-choice layout: told, and the default is kept.
  {
    TImportTXTDlg dialog(false, file);
    dialog.MCTCurrent->setChecked(true);
    dialog.ApplyTemplateChoice();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{
                                "Current template is not a valid MCT template!\r\nDefault MCT template will be used instead"});
    EXPECT_EQ(ImportTemplates().MCTMember, 0);
    // A template picked in the registry window is shown and used; the default choice drops it again.
    const std::int32_t mc = db.TemplateRegistry->FindTemplate("Multiple Choice");
    dialog.SetImportTemplate(mc, 2, "Multiple Choice");
    EXPECT_TRUE(dialog.MCTRegistry->isChecked());
    EXPECT_EQ(dialog.MCTRegistry->text().toStdString(), "Multiple Choice");
    EXPECT_EQ(ImportTemplates().MCTMember, mc);
    EXPECT_EQ(ElementNeighbours().ImportItemTemplate(true), mc);
    // The registry choice opens the template registry as a chooser for the dialog.
    CollectionSettings.UserLevel = 3;
    dialog.QARegistry->setChecked(true);
    dialog.QAChoiceGroupClick();
    TRegistryForm* chooser = RegistryWindow(rkTemplate);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->LinkType, ltImportTemplate);
    const std::int32_t classic = db.TemplateRegistry->FindTemplate("Classic");
    chooser->GoToMemberIndex(classic, true);
    chooser->AcceptClick();
    EXPECT_EQ(dialog.QARegistry->text().toStdString(), "Classic");
    EXPECT_EQ(ImportTemplates().QAMember, classic);
    dialog.QADefault->setChecked(true);
    dialog.ApplyTemplateChoice();
    EXPECT_EQ(ImportTemplates().QAMember, 0);
    EXPECT_EQ(ImportTemplates().MCTMember, mc);
  }
  ImportTemplates() = {};
}

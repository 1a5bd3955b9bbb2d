// New articles from the clipboard and from HTML files, task elements, reference labels and mail, on
// the element window over a real collection.
#include <QClipboard>
#include <QToolButton>
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "collection/algorithm_services.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "el_wind_fixture.h"
#include "exchange/open_pages.h"
#include "foundation/text_helpers.h"
#include "element_window/ui/page_access.h"
#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/mail.h"
#include "navigation/ui/task_manager.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/references.h"
#include "shell/status_bar.h"
#include "support/eventually.h"
#include "support/fake_mail_program.h"

namespace {

class ArticlesTest : public ElWindTest {
 protected:
  void TearDown() override {
    ChooseRegistryFile = nullptr;
    SetAccessLevel(alFullAccess);
    ElWindTest::TearDown();
  }
  // The newest element of the collection.
  std::int32_t Newest() { return db.ElementCount(); }
  // A page as stored (the fixture's StoredText gives an HTML member's name, its plain text).
  std::string StoredPage(std::int32_t element, int component) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(element));
    std::string text;
    if (component <= set.ComponentNo) set.GetComponentHTML(component, text);
    return text;
  }
  std::int32_t DueDay(std::int32_t e) {
    const TElementInfo r = Record(e);
    return r.LastRepetition + r.Interval;
  }
  // A topic with one page of HTML, shown.
  std::int32_t ShowPage(const std::string& html) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 600, 300);
    set.SetComponentText(1, html);
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    return e;
  }
  TWeb* Page(int n = 1) {
    TWeb* web = PageOf(window->Components(), n, false);
    EXPECT_TRUE(web);
    return web;
  }
  // A page file imported unfiltered, left where it is: the new article (0 when the import failed).
  std::int32_t ImportPageFileAsItIs(const std::string& file) {
    ChooseRegistryFile = [file](int, const std::string&) { return file; };
    CollectionSettings.FilterHTML = false;
    sink.Answer(mrYes);  // keep the original format
    sink.Answer(mrYes);  // and the file where it is
    std::int32_t article = 0;
    return window->ImportHTMLFile(0, 0, &article) ? article : 0;
  }
  // What a script gives on the shown page, as text ("no page" when it cannot run).
  std::string PageText(const QString& script) {
    QVariant v;
    TWeb* web = Page();
    if (!web || !web->Run(script, v)) return "no page";
    return v.toString().toStdString();
  }
  // Alt+X on the first place the shown page's text holds `words`: the new extract (0 when none was made).
  std::int32_t ExtractWords(std::int32_t article, const QString& words) {
    TWeb* web = Page();
    if (!web) return 0;
    window->Components().SetCurrentComponent(1);
    window->Components().SetComponentState(1, emEditing);
    QVariant text;
    if (!web->Run("korvantis.textOf(document.body)", text)) return 0;
    const auto from = text.toString().indexOf(words);
    if (from < 0 || !web->SetSelection(int(from), int(words.size()))) return 0;
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
    return db.HasChildren(article) ? db.LastChild(article) : 0;
  }
};

TEST_F(ArticlesTest, CtrlAltNPastesAnArticleThatBecomesATopicDueTomorrow) {
  auto* mime = new QMimeData;
  mime->setHtml("<p>Rivers carry <b>silt</b> to the sea.</p>");
  mime->setText("Rivers carry silt to the sea.");
  QApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasHtml()) << QApplication::clipboard()->mimeData()->formats().join(",").toStdString();
  const std::int32_t before = db.ElementCount();
  QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(db.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
  const std::int32_t e = Newest();
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_EQ(db.GetElementType(e), ElementType::Topic);
  const std::string text = StoredPage(e, 1);
  EXPECT_NE(text.find("<b>silt</b>"), std::string::npos) << text;
  EXPECT_EQ(DueDay(e), db.Today() + 1);
  EXPECT_EQ(Record(e).AFactor, std::uint16_t(std::nearbyint(NewTopicAFactor(std::int32_t(text.size())) * 1000)));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A part of a page copied in the browser names its pictures and links as its page does: pasted, they are
// found from the page's address, which the browser gives beside the copy; in-page links stay in the page.
// The topic is titled by its first text, as every new article is.
TEST_F(ArticlesTest, APastedPartOfAPageFindsItsPicturesAndLinksAndIsTitledByItsPage) {
  struct TListedPages : IOpenPages {
    bool ListPages(std::vector<TOpenPage>& pages, std::string&) override {
      pages = {{"1", "Other page", "https://www.example.org/other.html"},
               {"2", "Chapter 4. Configuration", "https://www.example.org/manual/ch04.en.html#s-tips"}};
      return true;
    }
    bool ReadPage(const TOpenPage&, TPageText&, std::string&) override { return false; }
    bool ReadBody(const TOpenPage&, std::string&, std::string&) override { return false; }
    bool ListPictures(const TOpenPage&, std::vector<TPagePicture>&, std::string&) override { return false; }
    bool SavePicture(const TOpenPage&, const TPagePicture&, const std::string&, std::string&) override { return false; }
    bool ActivatePage(const TOpenPage&, std::string&) override { return false; }
    bool ClosePage(const TOpenPage&, std::string&) override { return false; }
    bool OpenAddress(const std::string&, std::string&) override { return false; }
  } browser;
  const std::string section = "<meta charset='utf-8'><div class=\"warning\"><h3>Warning</h3><img src=\"images/warning.png\" "
                              "alt=\"[Warning]\"><p>See <a href=\"ch05.en.html\">chapter 5</a>, <a href=\"/index.html\">the "
                              "start</a> and <a href=\"#s-tips\">the tips</a>.</p></div>";
  const auto paste = [&](const std::string& address, const std::string& html) {
    auto* mime = new QMimeData;
    mime->setHtml(QString::fromStdString(html));
    mime->setData("chromium/x-source-url", QByteArray::fromStdString(address));
    QApplication::clipboard()->setMimeData(mime);
    const std::int32_t before = db.ElementCount();
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(db.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
    return Newest();
  };
  SetOpenPages(&browser);
  const std::int32_t web = paste("https://www.example.org/manual/ch04.en.html", section);
  SetOpenPages(nullptr);
  const std::string html = StoredPage(web, 1);
  EXPECT_NE(html.find("src=\"https://www.example.org/manual/images/warning.png\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://www.example.org/manual/ch05.en.html\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://www.example.org/index.html\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"#s-tips\""), std::string::npos) << html;
  std::string title;
  db.GetTitle(web, false, title);
  EXPECT_EQ(title, "Warning See chapter 5, the start and the tips.");

  // A page saved on this computer: its pictures beside it, its title in its file.
  const std::string folder = dir.File("manual");
  std::filesystem::create_directories(folder + "/images");
  std::ofstream(folder + "/ch04.en.html") << "<html><head><title>Chapter 4. Local</title></head><body></body></html>";
  std::ofstream(folder + "/images/warning.png") << "PNG";
  std::ofstream(dir.File("elsewhere.png")) << "PNG";
  const std::string copied = section + "<img src=\"../elsewhere.png\">";
  const std::int32_t local = paste("file://" + folder + "/ch04.en.html", copied);
  // What lies beside the page comes into the collection with it; what lies elsewhere stays named by its address.
  const std::string page = StoredPage(local, 1);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(local));
  std::string file;
  int status = 0;
  std::int32_t member = set.GetTextItem(1);
  db.TextRegistry->GetMemberFile(member, 2, file, false, status);
  const std::string parts = std::filesystem::path(file).stem().string() + "_files/";
  EXPECT_NE(page.find("src=\"" + parts + "warning.png\""), std::string::npos) << page;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).parent_path() / parts / "warning.png"));
  EXPECT_NE(page.find("src=\"file://" + folder + "/../elsewhere.png\""), std::string::npos) << page;
  db.GetTitle(local, false, title);
  EXPECT_EQ(title, "Warning See chapter 5, the start and the tips.");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A page the web import hands over comes in as the user would write it: the new topic's page is edited and
// holds the focus as it is given its text, and has loaded when the window saves it. While a batch runs
// (everything it posted handled meanwhile) the pages take no focus. Each page keeps its own text.
TEST_F(ArticlesTest, AnAddedPageIsEditedFocusedAndLoadedWhenSavedAndTakesNoFocusInABatch) {
  const auto focusedPage = [this]() -> TWeb* {
    const QWidget* focus = QApplication::focusWidget();
    for (TWeb* web : window->findChildren<TWeb*>())
      if (focus && (focus == web || web->isAncestorOf(focus))) return web;
    return nullptr;
  };
  const std::vector<std::string> pages = {"<p>First page</p>", "<p>Second page</p>", "<p>Third page</p>"};
  std::vector<std::int32_t> added;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    // The last page comes in during a batch, the focus elsewhere.
    const bool batch = i + 1 == pages.size();
    if (batch) {
      window->Learn->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), window->Learn);
    }
    BatchMode = batch;
    const std::int32_t e = window->AddHTMLPage(pages[i], 0, false, 11);
    TWeb* focused = focusedPage();
    if (batch) {
      DrainPostedEvents();
      focused = focusedPage();
    }
    BatchMode = false;
    ASSERT_GT(e, 0) << ::testing::PrintToString(sink.Texts());
    added.push_back(e);
    ASSERT_EQ(window->ElementNo(), e);
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_TRUE(web);
    EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), 0);
    EXPECT_TRUE(web->Loaded());
    EXPECT_TRUE(web->Editable());
    EXPECT_EQ(focused, batch ? nullptr : web);
  }
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_NE(StoredPage(added[i], 1).find(pages[i]), std::string::npos) << StoredPage(added[i], 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ArticlesTest, AnEmptyClipboardAndTheAccessLevels) {
  // An empty clipboard, or one of blanks only: the new article is made all the same, and its first
  // component says that the clipboard held no text.
  for (const char* held : {"", " \r\n "}) {
    if (*held)
      QApplication::clipboard()->setText(held);
    else
      QApplication::clipboard()->clear();
    const std::int32_t before = db.ElementCount();
    sink.Clear();
    window->PasteArticleClick();
    ASSERT_EQ(db.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(window->ElementNo(), Newest());
    EXPECT_NE(StoredText(Newest(), 1).find("No text was found in the clipboard"), std::string::npos)
        << StoredText(Newest(), 1);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
  }

  QApplication::clipboard()->setText("Deltas");
  window->PasteArticleClick();
  const std::int32_t e = Newest();
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_NE(StoredText(e, 1).find("Deltas"), std::string::npos);
  const std::int32_t count = db.ElementCount();
  for (TAccessLevel level : {alLearnOnly, alReadOnly}) {
    SetAccessLevel(level);
    window->PasteArticleClick();
    EXPECT_EQ(db.ElementCount(), count) << int(level);
  }
  // At read-only nothing is even tried; learn-only cannot append either.
  EXPECT_EQ(window->AddNewTextTopic(0, 0), 0);
  EXPECT_EQ(DueDay(e), db.Today() + 1);
}

TEST_F(ArticlesTest, AnHTMLFileBecomesATopicAndItsScriptsNeverRun) {
  const std::string file = dir.File("page.htm");
  std::ofstream(file) << "<html><body><p id=\"p\">Glaciers</p>"
                         "<script>document.getElementById('p').textContent='ran';</script></body></html>";
  ChooseRegistryFile = [&](int, const std::string&) { return file; };
  CollectionSettings.FilterHTML = false;
  sink.Answer(mrYes);  // keep the original format
  std::int32_t appended = 0;
  ASSERT_TRUE(window->ImportHTMLFile(0, 0, &appended)) << ::testing::PrintToString(sink.Texts()) << appended;
  EXPECT_EQ(appended, Newest());
  EXPECT_EQ(sink.Texts(TMsgDlgKind::YesNo),
            std::vector<std::string>{"Skip HTML filtering to retain the orignal format?"});
  EXPECT_FALSE(CollectionSettings.FilterHTML);
  std::string title;
  db.GetDisplayTitle(appended, title);
  EXPECT_EQ(title, "-");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  QVariant v;
  ASSERT_TRUE(web->Run("document.getElementById('p') ? document.getElementById('p').textContent : ''", v));
  EXPECT_EQ(v.toString().toStdString(), "Glaciers");

  // A box closed without Yes or No leaves the setting; No turns it over.
  for (const auto& [answer, after] : std::vector<std::pair<int, bool>>{{mrCancel, false}, {mrNo, true}}) {
    sink.Answer(answer);
    ASSERT_TRUE(window->ImportHTMLFile(0, 0));
    EXPECT_EQ(CollectionSettings.FilterHTML, after) << answer;
  }

  // A cancelled file choice leaves the appended element, and says which it was.
  ChooseRegistryFile = [](int, const std::string&) { return std::string(); };
  const std::int32_t count = db.ElementCount();
  sink.Answer(mrYes);
  EXPECT_FALSE(window->ImportHTMLFile(0, 0, &appended));
  EXPECT_EQ(appended, count + 1);
  // Nothing appended at learn-only: no element is named for deletion.
  SetAccessLevel(alLearnOnly);
  EXPECT_FALSE(window->ImportHTMLFile(0, 0, &appended));
  EXPECT_EQ(appended, 0);
}

TEST_F(ArticlesTest, HTMLTextsCountAsAThousandCharacters) {
  window->AddHTMLTopic("<p>Link list</p>", 0, 2);
  const std::int32_t e = Newest();
  EXPECT_EQ(Record(e).AFactor, 1375) << e << " " << window->ElementNo() << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(StoredPage(e, 1).find("Link list"), std::string::npos);
}

class TaskElementsTest : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(db.Tasklist) << "the new collection has its task list";
    window->ParametersDialog = [this](std::int32_t element) {
      opened.push_back(element);
      return accept;
    };
  }
  std::vector<std::int32_t> opened;
  bool accept = true;
};

TEST_F(TaskElementsTest, AnHTMLFileAsATaskAndANewTask) {
  const std::string file = dir.File("task.htm");
  std::ofstream(file) << "<p>" << std::string(1993, 'x') << "</p>";  // 2000 characters
  ChooseRegistryFile = [&](int, const std::string&) { return file; };
  CollectionSettings.FilterHTML = false;
  sink.Answer(mrYes);
  ASSERT_TRUE(window->ImportHTMLFile(1, 2));
  const std::int32_t e = Newest();
  std::int32_t k = 0, list = 0;
  db.GetTaskData(e, k, list);
  ASSERT_GT(k, 0);
  double value = 0, halfTime = 0, deadline = 0, time = 0;
  std::uint8_t function = 0;
  ASSERT_TRUE(db.Tasklist->ReadTaskData(k, value, function, halfTime, deadline, time));
  EXPECT_DOUBLE_EQ(value, 1);
  EXPECT_DOUBLE_EQ(time, 2);
  EXPECT_EQ(Record(e).AFactor, std::uint16_t(std::nearbyint(NewTopicAFactor(2000) * 1000)));
  EXPECT_EQ(opened, std::vector<std::int32_t>{e});

  std::int32_t element = 0, task = 0;
  bool cancelled = true;
  accept = true;
  ASSERT_TRUE(window->AddElementWithParameters(element, task, cancelled));
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(window->ElementNo(), element);
  ASSERT_TRUE(db.Tasklist->ReadTaskData(task, value, function, halfTime, deadline, time));
  EXPECT_DOUBLE_EQ(value, 0);
  EXPECT_DOUBLE_EQ(time, 0.1);
  EXPECT_EQ(db.GetElementType(element), ElementType::Task);
}

TEST_F(TaskElementsTest, AFailedTaskAddsNothing) {
  const std::int32_t shown = ShowPage("<p>Kept</p>");
  db.Tasklist.reset();
  std::int32_t element = 7, task = 7;
  bool cancelled = false;
  const std::int32_t count = db.ElementCount();
  EXPECT_FALSE(window->AddElementWithParameters(element, task, cancelled));
  EXPECT_EQ(element, 0);
  EXPECT_EQ(db.ElementCount(), count);
  EXPECT_TRUE(opened.empty()) << "no parameters dialog";
  EXPECT_EQ(window->ElementNo(), shown);
  EXPECT_EQ(window->Components().ComponentCount(), 1);
}

// The task manager's Add task through a neighbour that lends the element window's routine.
class TElWindTaskNeighbours : public ITaskManagerNeighbours {
 public:
  explicit TElWindTaskNeighbours(TElWind& w) : w_(w) {}
  bool CanAddTask() override { return w_.CanAddTaskElements(); }
  bool AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& abandoned) override {
    return w_.AddElementWithParameters(element, task, abandoned);
  }
  bool CanDismissTask() override { return true; }
  bool DismissTask(std::int32_t element) override {
    w_.GoToElement(element);
    return w_.DismissTask(element);
  }

 private:
  TElWind& w_;
};

TEST_F(TaskElementsTest, TheTaskManagerAddsAndDismissesTasks) {
  TElWindTaskNeighbours neighbours(*window);
  SetTaskManagerNeighbours(&neighbours);
  {
    TTaskManager manager(db);
    manager.show();
    ASSERT_TRUE(manager.findChild<QAction*>("AddTaskAction")->isEnabled());
    const std::int32_t before = db.Tasklist->PriorityQueue().Count();
    manager.AddTaskClick();
    EXPECT_EQ(db.Tasklist->PriorityQueue().Count(), before + 1);
    const std::int32_t k = manager.SelectedTask();
    ASSERT_GT(k, 0);
    const std::int32_t element = db.Tasklist->GetTaskElement(k);
    EXPECT_EQ(window->ElementNo(), element);

    // Cancelling the parameters takes the task off the list again.
    accept = false;
    manager.AddTaskClick();
    EXPECT_EQ(db.Tasklist->PriorityQueue().Count(), before + 1);

    // The list has an archive: the task is dismissed without moving (the second choice); Cancel keeps it.
    ASSERT_TRUE(manager.findChild<QAction*>("DismissAction")->isEnabled());
    sink.AnswerChoice(2);
    EXPECT_FALSE(neighbours.DismissTask(element));
    EXPECT_EQ(db.GetElementType(element), ElementType::Task);
    sink.AnswerChoice(1);
    EXPECT_TRUE(neighbours.DismissTask(element));
    EXPECT_EQ(sink.prompts.back().rfind("What do you want to do with:\r\nTask: \"", 0), 0u) << sink.prompts.back();
    EXPECT_NE(db.GetElementType(element), ElementType::Task);

    // Enter in the choice takes the preselected "Dismiss the task": the task leaves its list and
    // stays out of the archive.
    accept = true;
    manager.AddTaskClick();
    const std::int32_t second = db.Tasklist->GetTaskElement(manager.SelectedTask());
    TCategoryRecord archive;
    SetDefaultCategory(archive);
    archive.Root = archive.Hook = AddElement(1, ElementType::Topic);
    const std::int32_t archiveCategory =
        static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(archive, "Done tasks", false);
    std::int32_t list = CollectionSettings.CurrentTasklist;
    TTasklistRecord listRecord;
    GetTasklist(*db.TasklistRegistry, list, listRecord);
    ASSERT_GT(list, 0);
    listRecord.Archive = archiveCategory;
    WriteTasklistRecord(*db.TasklistRegistry, list, listRecord);
    std::int32_t categoryBefore = -1, categoryAfter = -1;
    db.GetElementCategory(second, categoryBefore);
    EXPECT_TRUE(neighbours.DismissTask(second));
    db.GetElementCategory(second, categoryAfter);
    EXPECT_NE(db.GetElementType(second), ElementType::Task);
    ASSERT_NE(categoryBefore, archiveCategory);
    EXPECT_EQ(categoryAfter, categoryBefore) << "moved into the archive";
    EXPECT_NE(db.Parent(second), archive.Hook);
  }
  SetTaskManagerNeighbours(nullptr);
}

// Alt+T over a selection in a page being edited marks the selection as the title reference: no
// question which title to take.
TEST_F(ArticlesTest, TitleCommandOverASelectedTextMarksItAsTheTitleReference) {
  const std::int32_t e = ShowPage("<p>Rivers of Peru, a survey.</p>");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  window->Components().SetCurrentComponent(1);
  window->Components().StartEditing(1);
  ASSERT_TRUE(web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(0, 14));  // "Rivers of Peru"
  sink.Clear();
  window->findChild<QAction*>("MITitle")->trigger();
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  EXPECT_NE(web->GetHTMLText(false).find("#Title: Rivers of Peru"), std::string::npos);
  std::string title;
  db.GetDisplayTitle(e, title);
  EXPECT_EQ(title, "Rivers of Peru");
}

TEST_F(ArticlesTest, MarkingAnAuthorWritesTheLabelAndTheReferenceBlock) {
  const std::int32_t e = ShowPage("<p>By: John Smith, wrote this.</p>");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  window->Components().SetCurrentComponent(1);
  window->Components().StartEditing(1);
  ASSERT_TRUE(web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(0, 15));  // "By: John Smith,"
  window->SetReferenceField("Author");
  const std::string body = web->GetHTMLText(false);
  EXPECT_NE(body.find("Author:</span></b><span class=\"RefText\"> John Smith</span>"), std::string::npos) << body;
  EXPECT_NE(body.find("#Author: John Smith"), std::string::npos) << body;
  EXPECT_NE(body.find("#Korvantis Reference:"), std::string::npos);
  // Saved with the page, the block becomes the element's reference.
  window->SaveElement();
  const std::int32_t member = db.GetElementReference(e);
  ASSERT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
  TReference ref;
  auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get());
  std::int32_t p = member;
  references->GetReference(p, ref);
  EXPECT_EQ(ref.Author, "John Smith");
  EXPECT_EQ(window->GetCitation(), "John Smith ");
  window->UpdateReferenceButtonHint();
  EXPECT_NE(window->HyperlinkBtn->toolTip().toStdString().find("#Author: John Smith"), std::string::npos);

  // An empty selection is refused with a message (a Date would take now instead).
  ASSERT_TRUE(web->SetSelection(2, 0));
  sink.Clear();
  window->SetReferenceField("Source");
  EXPECT_EQ(sink.Last(), "The selection is empty");
}

// Alt+Q, Title over a chapter's heading puts the label in place of the heading's words and keeps the
// heading, however the heading was selected: its words, a triple click that reaches to the next paragraph,
// or the whole heading element.
TEST_F(ArticlesTest, AltQTitleOverAHeadingKeepsTheHeading) {
  const struct {
    const char* name;
    const char* select;  // a script that selects the heading
  } cases[] = {
      {"its words", "var t = document.querySelector('h1 em').firstChild, r = document.createRange();"
                    " r.setStart(document.querySelector('h1 a').nextSibling, 0); r.setEnd(t, t.data.length);"},
      {"a triple click", "var r = document.createRange(); r.setStart(document.querySelector('h1 a').nextSibling, 0);"
                         " r.setEnd(document.querySelector('p').firstChild, 0);"},
      {"the whole element", "var r = document.createRange(); r.selectNode(document.querySelector('h1'));"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPage(std::string("<!DOCTYPE html><html><head><style>h1 { font-size: 30px; }</style></head><body>"
                         "<div class=\"titlepage\"><h1 class=\"title\"><a name=\"ch10\"></a>Chapter&nbsp;10.&nbsp;"
                         "<em>Archives</em></h1></div><p>Text of the chapter (") +
             c.name + ").</p></body></html>");
    TWeb* web = Page();
    ASSERT_TRUE(web);
    window->Components().SetCurrentComponent(1);
    window->Components().StartEditing(1);
    ASSERT_TRUE(web->WaitForDocument());
    QVariant v;
    ASSERT_TRUE(web->Run(QString(c.select) + " getSelection().removeAllRanges(); getSelection().addRange(r); 1", v));
    sink.Clear();
    sink.AnswerChoice(0);  // Title
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
    ASSERT_EQ(sink.prompts.size(), 1u);
    EXPECT_EQ(sink.prompts[0], "Select the reference label");
    ASSERT_TRUE(web->Run("var h = document.querySelector('h1'); h ? h.innerText : '(no heading)'", v));
    EXPECT_EQ(v.toString().toStdString(), "Title: Chapter 10. Archives");
    ASSERT_TRUE(web->Run("document.querySelector('div.titlepage').nextElementSibling.nodeName", v));
    EXPECT_EQ(v.toString().toStdString(), "P") << "nothing comes between the heading and its paragraph";
    std::string title;
    db.GetDisplayTitle(window->ElementNo(), title);
    EXPECT_EQ(title, "Chapter 10. Archives");
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  }
}

// A label marked where the read-point is: reading goes on right behind the label, however many bytes its
// letters take, and the read-point there is stored as any read-point is (the character before the caret).
TEST_F(ArticlesTest, ALabelMarkedAtTheReadPointLeavesItBehindTheLabel) {
  ShowPage("<p>By: J\u00fcrgen Wei\u00df, wrote this.</p>");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  TComponentHost& host = window->Components();
  host.SetCurrentComponent(1);
  host.StartEditing(1);
  ASSERT_TRUE(web->WaitForDocument());
  host.ComponentData().Parameters.ReadPointComponent = 1;
  ASSERT_TRUE(web->SetSelection(0, 16));  // "By: Jürgen Weiß,"
  window->SetReferenceField("Author");
  int start = -1, length = -1;
  ASSERT_TRUE(web->GetSelection(start, length));
  EXPECT_EQ(start, 19) << "behind \"Author: J\u00fcrgen Wei\u00df\"";
  const TElementParameters& p = host.ComponentData().Parameters;
  EXPECT_EQ(p.ReadPointComponent, 1);
  EXPECT_EQ(p.ReadPointStart, 18);
  EXPECT_EQ(p.ReadPointLength, 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A label marked in one page while the read-point is in another: the read-point no longer tells where the
// reading stopped and is cleared.
TEST_F(ArticlesTest, ALabelMarkedAwayFromTheReadPointClearsIt) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 600, 200);
    set.SetComponentText(1, "<p>By: John Smith, wrote this.</p>");
    ASSERT_TRUE(set.AddComponent(2, ctHTML));
    set.SetCoordinates(2, 10, 220, 600, 200);
    set.SetComponentText(2, "<p>Notes read so far.</p>");
    set.Parameters.ReadPointComponent = 2;
    set.Parameters.ReadPointStart = 5;
    set.Parameters.ReadPointLength = 4;
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  ASSERT_EQ(host.ComponentData().Parameters.ReadPointComponent, 2);
  host.SetCurrentComponent(1);
  host.StartEditing(1);
  TWeb* web = Page();
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(0, 15));  // "By: John Smith,"
  window->SetReferenceField("Author");
  EXPECT_NE(web->GetHTMLText(false).find("#Author: John Smith"), std::string::npos);
  EXPECT_EQ(host.ComponentData().Parameters.ReadPointComponent, 0);
  window->SaveElement();
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(e));
  EXPECT_EQ(stored.Parameters.ReadPointComponent, 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A second label renews the block the page shows as the page engine wrote it back: the old block goes
// with its rule, so the page keeps one rule and one block however many labels are marked.
TEST_F(ArticlesTest, ASecondLabelLeavesOneRuleAndOneBlock) {
  const std::int32_t e = ShowPage("<p>Rivers of Peru. Deltas of Chile.</p>");
  TComponentHost& host = window->Components();
  const auto mark = [&](int start, int length) {
    host.SetCurrentComponent(1);
    host.StartEditing(1);
    TWeb* web = Page();
    ASSERT_TRUE(web && web->WaitForDocument());
    ASSERT_TRUE(web->SetSelection(start, length));
    window->SetReferenceField("Title");
    window->SaveElement();
  };
  mark(0, 14);  // "Rivers of Peru"
  sink.AnswerChoice(0);  // old : new
  mark(23, 15);  // "Deltas of Chile", behind the first label
  std::string stored;
  host.ComponentData().GetComponentHTML(1, stored);
  EXPECT_EQ(FindNoCase(stored, "<hr"), std::string::npos) << stored;
  window->GoToElement(0);
  window->GoToElement(e);
  const std::string shown = Page()->GetHTMLText(false);
  const auto count = [&shown](const std::string& what) {
    int n = 0;
    for (std::size_t at = shown.find(what); at != std::string::npos; at = shown.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<hr"), 1) << shown;
  EXPECT_EQ(count("<korvantisreference>"), 1) << shown;
  EXPECT_EQ(count("class=\"reference\""), 3) << "the wrapper and two lines: " << shown;
  EXPECT_NE(shown.find("#Title: Rivers of Peru : Deltas of Chile"), std::string::npos) << shown;
  EXPECT_NE(shown.find("#OldTitle: Rivers of Peru"), std::string::npos) << shown;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ArticlesTest, AMailIsComposedAndRecorded) {
  FakeMailProgram mail(dir.File("mail"));
  const std::int32_t e = ShowPage("<p>From: Ann Lee [mailto:ann@x.org]<br>Date: May 1, 2026<br>Subject: Rivers<br>Rivers run.</p>");
  sink.AnswerInput("bo@example.org");
  window->SendElementMail(0);
  const std::string args = mail.Arguments();
  EXPECT_NE(args.find("bo@example.org"), std::string::npos) << args;
  EXPECT_NE(args.find("[Korvantis Learn#" + std::to_string(e) + "]"), std::string::npos) << args;
  EXPECT_NE(args.find("Sender ID: User of Korvantis"), std::string::npos) << args;
  // The address proposed was the sender's.
  EXPECT_NE(sink.prompts.front().find("ann@x.org"), std::string::npos) << ::testing::PrintToString(sink.prompts);
  const std::int32_t comment = Record(e).ComPtr;
  ASSERT_GT(comment, 0);
  std::string text;
  std::int32_t p = comment;
  db.CommentRegistry->GetMemberText(p, text);
  EXPECT_EQ(text.rfind("Mail sent on ", 0), 0u) << text;
  EXPECT_NE(text.find("    To: bo@example.org"), std::string::npos) << text;

  // A cancelled address sends nothing and records nothing.
  sink.CancelInput();
  std::filesystem::remove(dir.File("mail") + "/args");
  window->SendElementMail(0);
  EXPECT_EQ(mail.Arguments(), "");

  // The mail is addressed with the sender's name: a name that is an address stands in for a typed
  // address without an at sign.
  ShowPage("<p>From: ann@x.org<br>Date: May 1, 2026<br>Subject: Rivers<br>Rivers run.</p>");
  sink.AnswerInput("ann");
  window->SendElementMail(0);
  // The program is given the recipient as an argument of its own (one a line).
  EXPECT_NE(("\n" + mail.Arguments()).find("\nann@x.org\n"), std::string::npos) << mail.Arguments();
}

// Mailed as an attachment, the page goes only as its file: the body is the footer. Declining the
// texts in the body of a page mail gives the same mail; accepting them puts them in.
TEST_F(ArticlesTest, AnAttachmentMailCarriesNoTextsInItsBody) {
  FakeMailProgram mail(dir.File("mail"));
  ShowPage("<p>Glaciers carve valleys.</p>");
  struct Case {
    int form;
    int reply;  // the answer to the texts question, 0 when none is asked
    bool texts;
  } cases[] = {{1, 0, false}, {0, mrNo, false}, {0, mrYes, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form * 10 + c.reply);
    std::filesystem::remove(dir.File("mail") + "/args");
    sink.Clear();
    if (c.reply != 0) sink.Answer(c.reply);
    sink.AnswerInput("bo@example.org");
    window->SendElementMail(c.form);
    const std::string args = mail.Arguments();
    ASSERT_NE(args.find("Sender ID: User of Korvantis"), std::string::npos) << args;
    // Without the texts the body opens with the footer's list of attached files.
    const std::string body = args.substr(args.find("--body\n") + 7);
    EXPECT_EQ(body.rfind(c.texts ? "Glaciers carve valleys." : "Attachments:", 0), 0u) << args;
    const std::vector<std::string> shown = sink.Texts();
    const bool asked =
        std::find(shown.begin(), shown.end(), "Include unformatted texts in the body of the message?") != shown.end();
    EXPECT_EQ(asked, c.reply != 0) << ::testing::PrintToString(shown);
  }
}

TEST_F(ArticlesTest, AnElementIsMailedAsAnHTMLPage) {
  FakeMailProgram mail(dir.File("mail"));
  const std::int32_t e = ShowPage("<p>Subject: Rivers<br>Rivers run &amp; fall.</p>");
  sink.Answer(mrNo);  // no preview
  window->MailElementAsHTML();
  const std::string args = mail.Arguments();
  EXPECT_NE(args.find("[Korvantis HTML Element #" + std::to_string(e) + "]"), std::string::npos) << args;
  EXPECT_NE(args.find(std::to_string(e) + ".htm"), std::string::npos) << "the page goes as the attachment: " << args;
  EXPECT_TRUE(std::filesystem::exists(JoinPath(db.TempFolder(), std::to_string(e) + ".htm")));
  // Cancel at the preview question sends nothing.
  std::filesystem::remove(dir.File("mail") + "/args");
  sink.Answer(mrCancel);
  window->MailElementAsHTML();
  EXPECT_EQ(mail.Arguments(), "");
}

// A pasted manual with wide preformatted examples opens at its left edge: its text wraps to the window,
// and each example keeps its lines, scrolling sideways inside itself; a read-point at the far end of an
// example line does not take the page sideways either.
TEST_F(ArticlesTest, APastedPageWithWideExamplesWrapsToTheWindow) {
  const std::string wide = "valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all --track-origins=yes "
                           "--log-file=valgrind-out.txt ./prog";
  std::string html = "<html><head><title>Valgrind User Manual</title></head><body>"
                     "<h1>2. Using and understanding the Valgrind core</h1>";
  for (int i = 0; i < 6; ++i)
    html += "<p>Valgrind tools can automatically detect many memory management\nand threading bugs, and profile "
            "your programs in detail.</p>\n<pre class=\"programlisting\">" + wide + " " + std::to_string(i) +
            "\n==12345== HEAP SUMMARY: in use at exit: 0 bytes in 0 blocks</pre>\n";
  html += "</body></html>";
  auto* mime = new QMimeData;
  mime->setHtml(QString::fromStdString(html));
  QApplication::clipboard()->setMimeData(mime);
  QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
  const std::int32_t e = Newest();
  ASSERT_EQ(window->ElementNo(), e) << ::testing::PrintToString(sink.Texts());
  const auto layout = [&] {
    QVariant v;
    TWeb* web = Page();
    if (!web || !web->Run("(function () { var root = document.scrollingElement, pre = document.querySelector('pre');"
                          " var p = document.querySelector('p');"
                          " return { x: window.scrollX, wide: root.scrollWidth > root.clientWidth,"
                          " paragraph: p.getBoundingClientRect().right <= root.clientWidth,"
                          " lines: pre.scrollWidth > pre.clientWidth && pre.innerText.split('\\n').length === 2 }; })()",
                          v))
      return std::string("no page");
    const QVariantMap m = v.toMap();
    return "x " + std::to_string(m.value("x").toInt()) + (m.value("wide").toBool() ? ", page wider than the window" : "") +
           (m.value("paragraph").toBool() ? "" : ", text beyond the window") +
           (m.value("lines").toBool() ? "" : ", example lines lost");
  };
  EXPECT_EQ(layout(), "x 0");

  TWeb* web = Page();
  ASSERT_TRUE(web);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  QVariant at;
  ASSERT_TRUE(web->Run("korvantis.textOf(document.body).indexOf('./prog 3')", at));
  ASSERT_TRUE(web->SetSelection(at.toInt() + 7, 1));
  window->SetReadPointAtSelection();
  window->GoToElement(1);
  window->GoToElement(e);
  window->SelectReadPoint();
  EXPECT_EQ(layout(), "x 0");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A pasted documentation page is titled by its <title>; a page without one by its first text the page
// shows, never by a help popup the page hides.
TEST_F(ArticlesTest, APastedPageIsTitledByItsTitleOrItsFirstShownText) {
  const std::string help =
      "<div id=\"mdbook-help-container\" hidden><div id=\"mdbook-help-popup\">"
      "<h2 class=\"mdbook-help-title\">Keyboard shortcuts</h2><div><p>Press <kbd>\u2190</kbd> or "
      "<kbd>\u2192</kbd> to navigate between chapters</p></div></div></div>"
      "<div class=\"sidebar-toggle\" aria-hidden=\"true\">Toggle Table of Contents</div>"
      "<nav style=\"display: none\">1. Getting Started</nav>";
  const struct {
    std::string html, title;
  } pages[] = {
      {"<html><head><title>Installation - The Cargo Book</title></head><body>" + help +
           "<main><h1 id=\"installation\">Installation</h1><p>The easiest way to get Cargo is to install "
           "the current stable release of Rust by using rustup.</p></main></body></html>",
       "Installation - The Cargo Book"},
      {"<html><body>" + help + "<main><h1 id=\"cargo-toml\">The Manifest Format</h1><p>The Cargo.toml file for "
           "each package is called its manifest.</p></main></body></html>",
       "The Manifest Format"},
  };
  for (const auto& page : pages) {
    auto* mime = new QMimeData;
    mime->setHtml(QString::fromStdString(page.html));
    QApplication::clipboard()->setMimeData(mime);
    window->PasteArticleClick();
    const std::int32_t e = Newest();
    ASSERT_EQ(window->ElementNo(), e) << ::testing::PrintToString(sink.Texts());
    std::string title;
    db.GetTitle(e, false, title);
    EXPECT_EQ(title.substr(0, page.title.size()), page.title) << title;
    EXPECT_EQ(title.find("Keyboard"), std::string::npos) << title;
  }
}

// A page's own inline icons, without the stylesheet that sized them, are drawn small, not window-wide;
// an icon the page sizes keeps its size.
TEST_F(ArticlesTest, InlineIconsWithoutTheirStylesheetAreDrawnSmall) {
  ShowPage("<h2>Trait Implementations<a href=\"#impl\" class=\"anchor\"><svg viewBox=\"0 0 16 16\">"
           "<path d=\"M4 9h1v1H4c-1.5 0-3-1.69-3-3.5S2.55 3 4 3h4c1.45 0 3 1.69 3 3.5 0 1.41-.91 2.72-2 3.25V8.59\"/>"
           "</svg></a></h2><p>Text <svg width=\"40\" viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"8\"/></svg></p>");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  QVariant v;
  ASSERT_TRUE(web->Run("Array.from(document.querySelectorAll('svg')).map(function (s) {"
                       " return Math.round(s.getBoundingClientRect().width); }).join(' ')", v));
  const QStringList widths = v.toString().split(' ');
  ASSERT_EQ(widths.size(), 2) << v.toString().toStdString();
  EXPECT_LE(widths[0].toInt(), 32) << "an unsized icon";
  EXPECT_EQ(widths[1].toInt(), 40) << "an icon the page sizes";
}

}  // namespace

namespace {

// An imported documentation page looks the same after its first extract: it stays in standards mode, and
// the program's own stylesheet classes style only the program's marks, never the page's elements of the
// same class name; the cloze made from it shows its marker in the program's cloze style.
TEST_F(ArticlesTest, AnImportedPageKeepsItsLookAfterItsFirstExtract) {
  const std::string file = dir.File("tutorial.html");
  std::ofstream(file) << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Logging HOWTO</title>"
                         "</head><body><div class=\"body\" role=\"main\"><h1>Logging HOWTO</h1>"
                         "<p>See the <a class=\"reference internal\" href=\"#basic\">basic tutorial</a> and the "
                         "<a class=\"reference\" href=\"#advanced\">advanced tutorial</a> first.</p>"
                         "<div class=\"highlight\"><pre><span class=\"kn\">import</span> logging</pre></div>"
                         "<p>Logging is a means of tracking events that happen when some software runs.</p>"
                         "</div></body></html>";
  const std::int32_t article = ImportPageFileAsItIs(file);
  ASSERT_GT(article, 0) << ::testing::PrintToString(sink.Texts());
  sink.Clear();
  // The page's mode and how its own classed elements and the program's marks are drawn.
  const auto look = [&] {
    return PageText("(function () { function of(q) { var e = document.querySelector(q);"
                    " if (!e) return q + ' missing'; var s = getComputedStyle(e);"
                    " return s.fontStyle + ' ' + s.backgroundColor; }"
                    " return [document.compatMode, of('a.reference.internal'), of('a[href=\"#advanced\"]'),"
                    " of('div.highlight'), of('pre span'), of('span.cloze')].join(', '); })()");
  };
  const std::string plain = "normal rgba(0, 0, 0, 0)";
  const std::string before = look();
  EXPECT_EQ(before, "CSS1Compat, " + plain + ", " + plain + ", " + plain + ", " + plain + ", span.cloze missing");

  const std::int32_t extract = ExtractWords(article, "Logging is a means of tracking events");
  ASSERT_GT(extract, 0) << ::testing::PrintToString(sink.Texts());
  window->GoToElement(1);
  const std::string stored = StoredPage(article, 1);
  EXPECT_NE(stored.find("<font class=\"extract\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find("<!DOCTYPE html>"), 0u) << stored.substr(0, 80);
  window->GoToElement(article);
  EXPECT_EQ(look(), before);

  // A cloze from the extract: its question draws the marker in the program's cloze style.
  window->GoToElement(extract);
  TWeb* web = Page();
  ASSERT_TRUE(web);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, emEditing);
  QVariant text;
  ASSERT_TRUE(web->Run("korvantis.textOf(document.body)", text));
  ASSERT_TRUE(web->SetSelection(int(text.toString().indexOf("tracking")), 8));
  window->activateWindow();
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::AltModifier);
  ASSERT_TRUE(db.HasChildren(extract)) << ::testing::PrintToString(sink.Texts());
  window->GoToElement(db.LastChild(extract));
  QVariant marker;
  web = Page();
  ASSERT_TRUE(web && web->Run("(function () { var e = document.querySelector('span.cloze');"
                              " return e ? getComputedStyle(e).backgroundColor : 'no marker'; })()", marker));
  EXPECT_EQ(marker.toString().toStdString(), "rgb(255, 255, 0)");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

namespace {

// A stored page with its own stylesheet shows as the browser shows it: its navigation bar in a row, its
// folded contents folded. The program's marks keep their look over any rule of the page, and the program's
// classes never style the page's own elements of a like name.
TEST_F(ArticlesTest, APageShowsWithItsOwnStyleAndTheProgramsMarksOverIt) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>Manual</title><style>"
      "nav ul { list-style: none; display: flex; } .toc .fold { display: none; }"
      " p span, p font { background-color: white; color: gray; } .extract-box { font-style: italic; }"
      "</style></head><body><nav><ul><li>Home</li><li>Docs</li><li>Blog</li></ul></nav>"
      "<div class=\"toc\"><b>Contents</b><ul class=\"fold\"><li>Part one</li></ul></div>"
      "<p>Read <font class=\"extract\">this part</font> and <span class=\"Highlight\">that</span>.</p>"
      "<p class=\"extract-box\">Boxed text.</p></body></html>";
  const auto look = [&] {
    return PageText("(function () { function s(q) { return getComputedStyle(document.querySelector(q)); }"
                    " return [s('nav ul').display, s('nav li').listStyleType, s('.toc .fold').display,"
                    " s('font.extract').backgroundColor, s('span.Highlight').backgroundColor,"
                    " s('span.Highlight').color, s('p.extract-box').fontStyle].join(', '); })()");
  };
  const std::string shown = "flex, none, none, rgb(68, 194, 255), rgb(255, 255, 134), rgb(255, 0, 0), italic";
  ShowPage(page);
  EXPECT_EQ(look(), shown);
  // The same page pasted as an article.
  auto* mime = new QMimeData;
  mime->setHtml(QString::fromStdString(page));
  QApplication::clipboard()->setMimeData(mime);
  QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(window->ElementNo(), Newest()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(look(), shown);
}

// Drawings in the page (a diagram given only its viewBox, in a division or a figure, one drawn from a symbol
// the page defines elsewhere) are drawn as wide as the page gives them, not at the size of a letter.
TEST_F(ArticlesTest, DrawingsInThePageShowAtTheirSize) {
  ShowPage("<html><body><svg style=\"display: none\"><symbol id=\"box\" viewBox=\"0 0 40 10\">"
           "<rect width=\"40\" height=\"10\"/></symbol></svg>"
           "<div class=\"imgcontainer\"><div style=\"max-width: 400px\"><svg class=\"pikchr\" viewBox=\"0 0 400 100\">"
           "<path d=\"M2,50L398,50\" stroke=\"black\"/><text x=\"200\" y=\"40\">select-stmt</text></svg></div></div>"
           "<figure><svg viewBox=\"0 0 300 60\"><use href=\"#box\" width=\"300\" height=\"60\"/></svg>"
           "<figcaption>Figure 1</figcaption></figure>"
           "<h3>Anchor<a href=\"#a\"><svg viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"8\"/></svg></a></h3>"
           "</body></html>");
  TWeb* web = Page();
  ASSERT_TRUE(web);
  QVariant v;
  ASSERT_TRUE(web->Run("Array.from(document.querySelectorAll('svg')).slice(1).map(function (s) {"
                       " return Math.round(s.getBoundingClientRect().width); }).join(' ') + ' use ' +"
                       " Math.round(document.querySelector('use').getBoundingClientRect().width)", v));
  const QStringList widths = v.toString().split(' ');
  ASSERT_EQ(widths.size(), 5) << v.toString().toStdString();
  EXPECT_GE(widths[0].toInt(), 200) << "a diagram in a division: " << v.toString().toStdString();
  EXPECT_GE(widths[1].toInt(), 200) << "a figure drawn from a symbol: " << v.toString().toStdString();
  EXPECT_LE(widths[2].toInt(), 32) << "an icon in a link";
  EXPECT_GE(widths[4].toInt(), 200) << "the symbol is drawn";
}

}  // namespace

namespace {

// A page file imported with its stylesheet beside it shows with it, and an extract of it keeps the look the
// page's sheets give it.
TEST_F(ArticlesTest, AnImportedPagesStylesheetShowsAndGoesWithItsExtracts) {
  const std::string file = dir.File("guide.html");
  std::ofstream(dir.File("site.css")) << "nav ul { list-style: none; display: flex; } p.note { font-style: italic; }"
                                       " body { letter-spacing: 1px; }";
  std::ofstream(file) << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Guide</title>"
                         "<link rel=\"stylesheet\" href=\"site.css\"><style>p.note { color: rgb(0, 128, 0); }</style>"
                         "</head><body><nav><ul><li>Home</li><li>Docs</li></ul></nav>"
                         "<p class=\"note\">Logging is a means of tracking events that happen when software runs.</p>"
                         "</body></html>";
  const std::int32_t article = ImportPageFileAsItIs(file);
  ASSERT_GT(article, 0) << ::testing::PrintToString(sink.Texts());
  sink.Clear();
  const auto look = [&](const char* what) {
    return PageText(QString("(function () { var e = document.querySelector('%1');"
                            " if (!e) return 'missing'; var s = getComputedStyle(e);"
                            " return s.display + ' ' + s.fontStyle + ' ' + s.color; })()").arg(what));
  };
  const auto spacing = [&] { return PageText("getComputedStyle(document.body).letterSpacing"); };
  EXPECT_EQ(look("nav ul"), "flex normal rgb(0, 0, 0)");
  EXPECT_EQ(look("p.note"), "block italic rgb(0, 128, 0)");
  EXPECT_EQ(spacing(), "1px");

  const std::int32_t extract = ExtractWords(article, "tracking events");
  ASSERT_GT(extract, 0) << ::testing::PrintToString(sink.Texts());
  window->GoToElement(extract);
  EXPECT_EQ(spacing(), "1px") << StoredPage(extract, 1);
  std::string title;
  db.GetTitle(extract, false, title);
  EXPECT_EQ(title.find('{'), std::string::npos) << title;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

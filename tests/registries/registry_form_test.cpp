// The registry window offscreen: paging, the name box, the chooser, commands, subsets, sorting, find
// and replace, and the panes of the kinds, with scripted answers.
#include "foundation/text_find.h"
#include "registries/ui/registry_form.h"
#include "foundation/help.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/ui/window_placement_ui.h"

#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QDialog>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QVideoWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "components/ui/web_control.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/progress_box.h"
#include "foundation/rtf_reader.h"
#include "platform/images.h"
#include "registries/registry_fixture.h"
#include "platform/file_calls.h"
#include "platform/media_device.h"
#include "support/tone_wav.h"
#include "registries/registry_window.h"
#include "registries/rtf_texts.h"
#include "navigation/text_search.h"
#include "registries/category_tasklist.h"
#include "registries/ui/category_editor.h"
#include "registries/ui/phonetic_dialogs.h"
#include "support/eventually.h"
#include "support/fifo_watch.h"
#include "support/rtf_member.h"

#include <filesystem>
#include <functional>
#include <fstream>

namespace {
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class RegistryFormTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    TRegistryForm::UseWebPane = false;
    CollectionSettings.UserLevel = 3;
    CollectionSettings.RegistryWindow = {};
    CollectionSettings.RegistryWindow.W = 700;
    CollectionSettings.RegistryWindow.H = 500;
    RegistryCascadeCount = 0;
    link.elementCount = 1000;
  }
  void TearDown() override {
    CloseRegistryWindows();
    for (auto& form : RegistryForms) delete form.data();
    RegistryFormLinks() = {};
    link.registries.clear();
    owned.clear();
    ownedTwins.clear();
    SetCollectionObject(nullptr);
    TRegistryForm::UseWebPane = true;
    RegistryTest::TearDown();
  }
  // Opens the window of the registry's kind with a known page height.
  TRegistryForm* Open(TRegistry& r, int rows = 20) {
    link.registries[r.Kind] = &r;
    EXPECT_TRUE(OpenRegistryWindow(r.Kind, 0, nullptr));
    TRegistryForm* form = RegistryWindow(r.Kind);
    form->PageRows = rows;
    form->SetupScrollBar();
    form->Redraw();
    return form;
  }
  // Registries live until the windows on them are closed.
  template <class T, class... A>
  T& Reg(A&&... args) {
    owned.push_back(std::make_unique<T>(std::forward<A>(args)...));
    return static_cast<T&>(*owned.back());
  }
  // Shows the window and makes it the active one; false when it never became active.
  static bool MakeActive(QWidget& w) {
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w, 60000);
  }
  // The category editor's template chooser, opened as Link template does and made the active window; the
  // category window comes back in cats. Null when it did not open.
  TRegistryForm* OpenTemplateChooser(TRegistry& templates, TRegistryForm*& cats) {
    link.registries[rkTemplate] = &templates;
    cats = Open(Reg<TCategoryRegistry>());
    if (!cats->CategoryEditor) return nullptr;
    cats->CategoryEditor->LinkTemplateClick();
    TRegistryForm* chooser = RegistryWindow(rkTemplate);
    return chooser && MakeActive(*chooser) ? chooser : nullptr;
  }
  std::vector<std::unique_ptr<TRegistry>> owned;
  std::vector<std::unique_ptr<TTwinRegistries>> ownedTwins;
  static std::string Row(TRegistryForm* f, int row) { return f->MemberListBox->item(row)->text().toStdString(); }
};
}  // namespace

TEST_F(RegistryFormTest, PagesAFewRowsOfALargeSubset) {
  auto& r = Reg<TCommentRegistry>();
  for (int i = 0; i < 100; ++i) r.AddText("m" + std::string(i < 10 ? "00" : "0") + std::to_string(i));
  TRegistryForm* f = Open(r);
  EXPECT_EQ(f->windowTitle().toStdString(), "Comments registry (100 members)");
  EXPECT_EQ(f->MemberListBox->count(), 20);
  f->ListKey(Qt::Key_End);
  EXPECT_EQ(f->TopIndex, 83);
  EXPECT_EQ(f->CurrentIndex, 100);
  EXPECT_EQ(f->MemberListBox->count(), 18);
  EXPECT_EQ(Row(f, 17), "m099");
  f->ListKey(Qt::Key_Home);
  EXPECT_EQ(f->TopIndex, 1);
  f->ListKey(Qt::Key_PageDown);
  EXPECT_EQ(f->TopIndex, 20);
  // Down on the last rows scrolls by one.
  f->MemberListBox->setCurrentRow(19);
  f->CurrentIndex = 39;
  f->ListKey(Qt::Key_Down);
  EXPECT_EQ(f->CurrentIndex, 40);
  EXPECT_EQ(f->TopIndex, 21);
  EXPECT_EQ(f->IndexLabel->text(), "40.");
}

// A row shows its member's name as one line of at most 180 characters, whatever their bytes.
TEST_F(RegistryFormTest, ARowShowsUpTo180CharactersOfItsName) {
  auto& r = Reg<TCommentRegistry>();
  std::string cyrillic;
  for (int i = 0; i < 100; ++i) cyrillic += "ж";  // 100 characters, 200 bytes
  r.AddText(cyrillic + "\r\nsecond line");
  TRegistryForm* f = Open(r);
  EXPECT_EQ(Row(f, 0), cyrillic + " second line");
}

// The tooltip of a row shows the member's name as it is: markup in it is no page, and a picture it names
// is not read (a FIFO there would hang the window).
TEST_F(RegistryFormTest, ARowsTooltipShowsTheNameAsItIsAndReadsNoFile) {
  const std::string fifo = dir.File("pipe.png");
  ASSERT_TRUE(MakeFifo(fifo));
  auto& r = Reg<TCommentRegistry>();
  const std::string name = "note <img src=" + fifo + "> & more";
  r.AddText(name);
  TRegistryForm* f = Open(r);
  f->show();
  QListWidgetItem* item = f->MemberListBox->item(0);
  ASSERT_NE(item, nullptr);
  emit f->MemberListBox->itemEntered(item);
  const QString tip = f->MemberListBox->toolTip();
  QTextDocument shown;
  shown.setHtml(tip);
  EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, ' ').toStdString(), name);
  // Shown as the pointer rests on the row.
  TFifoWatch waited({fifo}, std::chrono::seconds(20));
  QToolTip::showText(f->MemberListBox->mapToGlobal(QPoint(5, 5)), tip, f->MemberListBox);
  QCoreApplication::processEvents();
  QToolTip::hideText();
  EXPECT_FALSE(waited.Released()) << "the tooltip drew the name as a page and opened the FIFO it names";
}

TEST_F(RegistryFormTest, NameBoxJumpsToTheFirstNameNotBelow) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"Aa", "abc", "Abd", "b1", "b2", "b3"}) r.AddText(name);
  TRegistryForm* f = Open(r, 3);
  struct Case {
    const char* typed;
    std::int32_t top;
    const char* first;
  } cases[] = {{"ab", 2, "abc"}, {"AB", 2, "abc"}, {"abd", 3, "Abd"}, {"b", 4, "b1"}, {"zzz", 6, "b3"}};
  for (const Case& c : cases) {
    f->ComboBox1->setEditText(c.typed);
    EXPECT_EQ(f->TopIndex, c.top) << c.typed;
    EXPECT_EQ(Row(f, 0), c.first) << c.typed;
  }
}

TEST_F(RegistryFormTest, ScrollBarCoversLargeSubsetsAtHalfScale) {
  auto& r = Reg<TCommentRegistry>();
  // The index alone decides the scroll range: a subset file of 40000 positions.
  for (int i = 0; i < 5; ++i) r.AddText("x" + std::to_string(i));
  TRegistryForm* f = Open(r);
  std::vector<std::int32_t> many(40000, 1);
  {
    std::ofstream out(r.IndexFileName(1), std::ios::binary);
    for (std::int32_t p : many) out.write(reinterpret_cast<const char*>(&p), 4);
  }
  f->SetSubset(1);
  EXPECT_EQ(f->ScrollScale, 2);
  EXPECT_EQ(f->ScrollBar1->maximum(), 20000);
  f->ScrollBar1->setValue(20000);
  EXPECT_EQ(f->TopIndex, 40000);
  EXPECT_EQ(f->windowTitle().toStdString(), "Comments registry Subset 1 (40000 members)");
}

TEST_F(RegistryFormTest, ChooserAcceptLinksOnTheElementThatAsked) {
  auto& r = Reg<TCommentRegistry>();
  const std::int32_t a = r.AddText("first"), b = r.AddText("second");
  std::int32_t shown = 7, wentTo = 0;
  std::vector<std::tuple<int, int, std::int32_t>> linked;
  TRegistryFormLinks& links = RegistryFormLinks();
  links.ShownElement = [&] { return shown; };
  links.GoToElement = [&](std::int32_t e) { wentTo = e; };
  links.SetRegistryLink = [&](int c, std::uint8_t k, std::int32_t m) { linked.emplace_back(c, k, m); };

  struct Case {
    std::int32_t linkPosition;
    std::uint8_t component;
    std::int32_t element;
    bool linkMade;
    const char* message;
  } cases[] = {
      {0, 2, 5, true, "The linking element has changed:\r\nExpected: Element #5\r\nFound:    Element #7"},
      {a, 2, 7, false, ""},  // the member in use already: nothing changes, the window still closes
      {0, 0, 7, false, "Links cannot be associated with component #0"},
  };
  for (const Case& c : cases) {
    TRegistryForm* f = Open(r);
    f->OpenForLink(ltLinkComponent, nullptr, c.linkPosition, c.component, c.element);
    EXPECT_TRUE(f->Accept->isEnabled());
    // Position 0: no row selected; Accept takes the first row.
    if (c.linkPosition == 0) {
      EXPECT_EQ(f->MemberListBox->currentRow(), -1);
    }
    linked.clear();
    wentTo = 0;
    f->AcceptClick();
    EXPECT_EQ(linked.size(), c.linkMade ? 1u : 0u);
    if (c.linkMade) {
      EXPECT_EQ(linked[0], std::make_tuple(2, int(rkComment), a));
      EXPECT_EQ(wentTo, 5);
    }
    if (*c.message) {
      EXPECT_TRUE(Contains(sink.Texts(), c.message)) << c.message;
    }
    EXPECT_FALSE(RegistryKindOpen(rkComment));
    QApplication::processEvents();
    sink.Clear();
  }
  (void)b;
  // Accept while browsing is an internal error; a deactivated chooser has Accept disabled.
  TRegistryForm* f = Open(r);
  f->AcceptClick();
  EXPECT_TRUE(Contains(sink.Texts(), "LinkStatus=lsInactive at TRegistryForm.LinkClick"));
  f->OpenForLink(ltLinkComponent, nullptr, 0, 2, 7);
  f->FormDeactivate();
  EXPECT_FALSE(f->Accept->isEnabled());
  EXPECT_EQ(f->LinkStatus, lsActive);
}

TEST_F(RegistryFormTest, CategoryEditorPicksItsTemplateThroughTheChooser) {
  auto& categories = Reg<TCategoryRegistry>();
  auto& templates = Reg<TTemplateRegistry>();
  link.registries[rkTemplate] = &templates;
  TRegistryForm* cats = Open(categories);
  ASSERT_NE(cats->CategoryEditor, nullptr);
  EXPECT_TRUE(cats->CategoryEditor->LinkTemplate->isEnabled());
  cats->CategoryEditor->LinkTemplateClick();
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_NE(chooser, nullptr);
  chooser->PageRows = 10;
  chooser->Redraw();
  chooser->MemberListBox->setCurrentRow(1);
  chooser->ShowMember(chooser->GetCurrentIndex(), true, true, false);
  const std::int32_t picked = chooser->CurrentPosition();
  chooser->AcceptClick();
  EXPECT_EQ(cats->CategoryEditor->Record.ItemTemplate, picked);
}

// The root and the hook are shown by the elements' display titles.
TEST_F(RegistryFormTest, CategoryEditorShowsTheBranchesByTheirTitles) {
  auto& categories = Reg<TCategoryRegistry>();
  link.titles[1] = "All my knowledge";
  TRegistryForm* cats = Open(categories);
  ASSERT_NE(cats->CategoryEditor, nullptr);
  ASSERT_EQ(cats->CategoryEditor->Record.Root, 1);
  EXPECT_EQ(cats->CategoryEditor->RootEdit->text(), "All my knowledge");
  cats->CategoryEditor->SetBranch(1, ceHook);
  EXPECT_EQ(cats->CategoryEditor->HookEdit->text(), "All my knowledge");
}

// F1 in a registry window opens the registry topic; in the category registry's window, the categories'.
TEST_F(RegistryFormTest, HelpContextsOfTheRegistryWindows) {
  auto& comments = Reg<TCommentRegistry>();
  auto& categories = Reg<TCategoryRegistry>();
  EXPECT_EQ(HelpContextOf(Open(comments)->MemberListBox), 27);
  EXPECT_EQ(HelpContextToTopic(27), "reguse");
  EXPECT_EQ(HelpContextOf(Open(categories)->MemberListBox), 11);
  EXPECT_EQ(HelpContextToTopic(11), "categs");
}

TEST_F(RegistryFormTest, AddRenameDeleteAndTheUsedMemberQuestion) {
  auto& r = Reg<TCommentRegistry>();
  r.AddText("beta");
  std::int32_t used = r.AddText("used");
  r.AddUser(used, 3);
  TRegistryForm* f = Open(r);
  sink.AnswerInput("alpha");
  f->AddClick();
  EXPECT_EQ(Row(f, 0), "alpha");
  EXPECT_EQ(f->ComboBox1->itemText(0), "alpha");  // into the name history
  sink.AnswerInput("gamma");
  f->RenameClick();
  EXPECT_EQ(f->windowTitle().toStdString(), "Comments registry (3 members)");
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"beta", "gamma", "used"}));
  // Deleting a used member asks twice (this member? and its users); No to the second keeps it.
  f->LocateByName("used");
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  f->DeleteClick();
  EXPECT_FALSE(r.IsDeletedMember(used));
  EXPECT_TRUE(Contains(sink.Texts(), "Do you want to delete this member:"));
  f->LocateByName("beta");
  sink.Answer(mrYes);
  f->DeleteClick();
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"gamma", "used"}));
}

// The question about a used member's users comes while the pane still shows the member, as a plain Yes/No
// question; a member kept stays in the pane.
TEST_F(RegistryFormTest, TheUsedMemberQuestionComesWithThePreviewStillShown) {
  auto& r = Reg<TCommentRegistry>();
  std::int32_t used = r.AddText("used note");
  r.AddUser(used, 3);
  TRegistryForm* f = Open(r);
  f->LocateByName("used note");
  ASSERT_EQ(f->EditedPosition, used);
  ASSERT_NE(f->TextEdit, nullptr);
  struct WatchingSink : ScriptedSink {
    TRegistryForm* form = nullptr;
    std::string shownAtQuestion;
    int Show(const TMessageRequest& r) override {
      if (r.text.rfind("Deleted member has", 0) == 0) shownAtQuestion = form->TextEdit->toPlainText().toStdString();
      return ScriptedSink::Show(r);
    }
  };
  {
    WatchingSink watching;
    watching.form = f;
    watching.Answer(mrYes);  // this member?
    watching.Answer(mrNo);   // and its users: kept
    f->DeleteClick();
    EXPECT_EQ(watching.shown.size(), 2u);
    if (watching.shown.size() == 2u) {
      EXPECT_EQ(watching.shown[1].kind, TMsgDlgKind::YesNo) << watching.shown[1].text;
    }
    EXPECT_EQ(watching.shownAtQuestion, "used note");
  }
  SetMessageSink(&sink);  // the watching sink took the place of the test's own until it went
  EXPECT_FALSE(r.IsDeletedMember(used));
  EXPECT_EQ(f->EditedPosition, used);
  EXPECT_EQ(f->TextEdit->toPlainText().toStdString(), "used note");
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  f->DeleteClick();
  EXPECT_TRUE(r.IsDeletedMember(used));
  EXPECT_EQ(f->TextEdit->toPlainText().toStdString(), "") << "a deleted member leaves the pane";
}

TEST_F(RegistryFormTest, DeleteUnusedNeedsFullAccess) {
  auto& r = Reg<TCommentRegistry>();
  r.AddText("unused");
  TRegistryForm* f = Open(r);
  SetAccessLevel(alLearnOnly);
  f->MIDeleteUnusedClick();
  EXPECT_FALSE(r.IsDeletedMember(1));
  EXPECT_TRUE(Contains(sink.Texts(), "Deleting members needs full access"));
  SetAccessLevel(alFullAccess);
  sink.Answer(mrAll);
  f->MIDeleteUnusedClick();
  EXPECT_TRUE(r.IsDeletedMember(1));
}

TEST_F(RegistryFormTest, BrowseListsAtMostFiveHundredUsers) {
  auto& r = Reg<TCommentRegistry>();
  std::int32_t many = r.AddText("many");
  std::int32_t none = r.AddText("none");
  for (std::int32_t e = 1; e <= 520; ++e) r.AddUser(many, e);
  std::string browsed;
  RegistryFormLinks().BrowseSubsetFile = [&](const std::string& file, const std::string&) {
    browsed = file;
    return true;
  };
  TRegistryForm* f = Open(r);
  f->BrowseMemberUsers(many);
  ASSERT_FALSE(browsed.empty());
  // The user list holds at most 499 records; the rest are only counted.
  EXPECT_EQ(std::filesystem::file_size(browsed), 499u * 4);
  EXPECT_TRUE(Contains(sink.Texts(), "Only first 499 will be displayed"));
  sink.Clear();
  browsed.clear();
  f = Open(r);
  f->BrowseMemberUsers(none);
  EXPECT_TRUE(browsed.empty());
  EXPECT_TRUE(Contains(sink.Texts(), "No elements found"));

  // From the 500th use on a use is only counted: the notice comes with 500 uses, not with 499, nor for
  // an element that uses a member twice, nor where the interface texts are translated.
  std::int32_t five = r.AddText("five hundred"), four = r.AddText("four hundred ninety-nine"), twice = r.AddText("twice");
  for (std::int32_t e = 1; e <= 500; ++e) r.AddUser(five, e);
  for (std::int32_t e = 1; e <= 499; ++e) r.AddUser(four, e);
  for (std::int32_t e : {7, 7, 8}) r.AddUser(twice, e);
  TStandInLearningNeighbours translated;
  translated.translated = true;
  const struct {
    std::int32_t member;
    bool translated, notice;
  } cases[] = {{five, false, true}, {four, false, false}, {twice, false, false}, {many, true, false}};
  for (const auto& c : cases) {
    sink.Clear();
    browsed.clear();
    SetLearningNeighbours(c.translated ? &translated : nullptr);
    f = Open(r);
    f->BrowseMemberUsers(c.member);
    SetLearningNeighbours(nullptr);
    EXPECT_FALSE(browsed.empty());
    EXPECT_EQ(Contains(sink.Texts(), "Only first 499 will be displayed"), c.notice) << Text(r, c.member);
  }
}

TEST_F(RegistryFormTest, SortedViewReusesItsCacheAndLeavesThroughTheStack) {
  auto& r = Reg<TCommentRegistry>();
  std::int32_t a = r.AddText("a"), b = r.AddText("b");
  r.AddText("c");
  r.AddUser(b, 1);
  r.AddUser(b, 2);
  r.AddUser(a, 3);
  TRegistryForm* f = Open(r);
  f->SortRegistry(stUseFrequency);
  EXPECT_TRUE(r.SortedSubset);
  EXPECT_EQ(r.CurrentSubset, 1);
  EXPECT_FALSE(f->ComboBox1->isEnabled());
  EXPECT_EQ(Row(f, 0), "b");
  EXPECT_EQ(Row(f, 1), "a");
  f->SuperSetClick();
  EXPECT_EQ(r.CurrentSubset, 0);
  EXPECT_FALSE(r.SortedSubset);
  EXPECT_TRUE(f->ComboBox1->isEnabled());
  EXPECT_FALSE(std::filesystem::exists(r.IndexFileName(1)));
  // A member added since: the old result is offered and used with the size warning.
  r.AddText("d");
  sink.Answer(mrYes);
  f->SortRegistry(stUseFrequency);
  EXPECT_TRUE(Contains(sink.Texts(), "Warning! Size mismatch!\r\nRegistry: 16\r\nSorted: 12"));
  EXPECT_EQ(f->RegistrySize(), 3);
  // SubSet in a sorted view shows the subset that followed the sorted one.
  {
    std::ofstream out(r.IndexFileName(2), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&a), 4);
  }
  f->SubSetClick();
  EXPECT_EQ(r.CurrentSubset, 1);
  EXPECT_EQ(f->RegistrySize(), 1);
  EXPECT_FALSE(r.SortedSubset);
}

// The old sort result taken up after the collection's writing stopped: nothing is written, and the one
// report is the one that says that writing stopped.
TEST_F(RegistryFormTest, TheOldSortResultIsNotCopiedOnceWritingStopped) {
  auto& r = Reg<TCommentRegistry>();
  std::int32_t a = r.AddText("a"), b = r.AddText("b");
  r.AddText("c");
  r.AddUser(b, 1);
  r.AddUser(a, 3);
  TRegistryForm* f = Open(r);
  f->SortRegistry(stUseFrequency);
  f->SuperSetClick();
  ASSERT_FALSE(std::filesystem::exists(r.IndexFileName(1)));
  struct TUngate { ~TUngate() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  GuardWrites({link.basePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(link.basePath + "/registry/closer.dat", "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  sink.Clear();
  sink.Answer(mrYes);
  f->SortRegistry(stUseFrequency);
  EXPECT_FALSE(std::filesystem::exists(r.IndexFileName(1)));
  const std::vector<std::string> told = sink.Texts();
  EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const std::string& t) { return t.rfind("Cannot", 0) == 0; }),
            1)
      << ::testing::PrintToString(told);
  EXPECT_FALSE(r.SortedSubset);
}

// The old sort result taken up on a full disk leaves no cut subset behind and says so once; the window
// keeps showing the whole registry.
TEST_F(RegistryFormTest, TheOldSortResultOnAFullDiskLeavesNoCutSubset) {
  auto& r = Reg<TCommentRegistry>();
  for (int i = 0; i < 3000; ++i) r.AddText("m" + std::to_string(100000 + i));
  std::int32_t five = 5;
  r.AddUser(five, 1);
  TRegistryForm* f = Open(r);
  f->SortRegistry(stUseFrequency);
  f->SuperSetClick();
  ASSERT_EQ(std::filesystem::file_size(r.BasePath() + ".SRT"), 12000u);
  const std::string folder = std::filesystem::path(r.BasePath()).parent_path().string();
  const auto before = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  struct TDisarm { ~TDisarm() { DisarmWriteFault(); } } disarm;
  ArmWriteFault({ENOSPC, fcEveryCall, "", 1, 4096});
  sink.Clear();
  sink.Answer(mrYes);
  f->SortRegistry(stUseFrequency);
  DisarmWriteFault();
  EXPECT_FALSE(std::filesystem::exists(r.IndexFileName(1)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), before);
  const std::vector<std::string> told = sink.Texts();
  EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const std::string& t) { return t.rfind("Cannot", 0) == 0; }),
            1)
      << ::testing::PrintToString(told);
  EXPECT_EQ(f->RegistrySize(), 3000);
}

// Closing the window ends its sorted view as leaving it does: the window opens again with its name box
// finding names, and no subset in sort order is left where a name search would go astray.
TEST_F(RegistryFormTest, AWindowClosedInASortedViewOpensInNameOrder) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"a", "b", "c", "d"}) r.AddText(name);
  std::int32_t d = 4;
  r.AddUser(d, 1);
  TRegistryForm* f = Open(r, 3);
  f->SortRegistry(stUseFrequency);
  ASSERT_TRUE(r.SortedSubset);
  EXPECT_EQ(Row(f, 0), "d");
  for (const bool deactivated : {false, true}) {
    if (deactivated) {
      f = Open(r, 3);
      f->SortRegistry(stUseFrequency);
      ASSERT_TRUE(r.SortedSubset);
      f->FormDeactivate();
    }
    f->close();
    EXPECT_FALSE(r.SortedSubset) << deactivated;
    EXPECT_FALSE(std::filesystem::exists(r.IndexFileName(1))) << deactivated;
    f = Open(r, 3);
    EXPECT_TRUE(f->ComboBox1->isEnabled());
    f->ComboBox1->setEditText("c");
    EXPECT_EQ(Row(f, 0), "c") << deactivated;
  }
}

TEST_F(RegistryFormTest, SubsetsOfCheckedMembersAndTheStackLimit) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"a", "b", "c", "d"}) r.AddText(name);
  TRegistryForm* f = Open(r);
  // Nothing checked: the view stays.
  f->MISelectedSubsetClick();
  EXPECT_EQ(r.CurrentSubset, 0);
  f->MemberListBox->item(1)->setCheckState(Qt::Checked);
  f->MemberListBox->item(3)->setCheckState(Qt::Checked);
  f->MISelectedSubsetClick();
  EXPECT_EQ(r.CurrentSubset, 1);
  EXPECT_EQ(f->RegistrySize(), 2);
  EXPECT_EQ(Row(f, 0), "b");
  EXPECT_TRUE(f->SuperSet->isEnabled());
  f->SuperSetClick();
  EXPECT_TRUE(f->SubSet->isEnabled());
  f->SubSetClick();
  EXPECT_EQ(r.CurrentSubset, 1);
  for (int n = 2; n <= 5; ++n) {
    f->MemberListBox->item(0)->setCheckState(Qt::Checked);
    f->MISelectedSubsetClick();
  }
  EXPECT_EQ(r.CurrentSubset, 5);
  f->MISelectedSubsetClick();
  EXPECT_TRUE(Contains(sink.Texts(), "Last registry subset in use"));
}

// The element window's translation window is hidden (saving its pair) whenever the window puts a subset
// other than the whole registry in force: chosen, or restored as the window comes back.
TEST_F(RegistryFormTest, ASubsetInForceHidesTheTranslationWindow) {
  int hidden = 0;
  struct TUnhook {
    ~TUnhook() { HideTranslationEditorHook = nullptr; }
  } unhook;
  HideTranslationEditorHook = [&] {
    EXPECT_EQ(RegistryForms[rkText]->Registry->CurrentSubset, 0) << "hidden before the switch";
    ++hidden;
  };
  auto& texts = Reg<TTextRegistry>();
  for (const char* name : {"a", "b", "c"}) texts.AddText(name);
  TRegistryForm* f = Open(texts);
  EXPECT_EQ(hidden, 0);
  f->MemberListBox->item(1)->setCheckState(Qt::Checked);
  f->MISelectedSubsetClick();
  ASSERT_EQ(texts.CurrentSubset, 1);
  EXPECT_EQ(hidden, 1);
  f->SuperSetClick();
  EXPECT_EQ(hidden, 1) << "back to the whole registry";
  f->SubSetClick();
  EXPECT_EQ(hidden, 2);
  f->FormDeactivate();
  EXPECT_EQ(texts.CurrentSubset, 0);
  f->FormActivate();
  EXPECT_EQ(texts.CurrentSubset, 1);
  EXPECT_EQ(hidden, 3);
}

TEST_F(RegistryFormTest, FindComparesDecodedTextBeyondAscii) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"apple", "ÉCOLE normale", "pear", "école", "zebra"}) r.AddText(name);
  TRegistryForm* f = Open(r);
  f->ShowPage(1, 1, true);
  EXPECT_TRUE(f->FindNextMember("écol", true, false, false));
  EXPECT_EQ(Row(f, 0).substr(0, 6), "école");
  EXPECT_NE(FindStringInText("normale", "ÉCOLE normale", frDown | frWholeWord), 0);
  EXPECT_EQ(FindStringInText("norm", "ÉCOLE normale", frDown | frWholeWord), 0);
  EXPECT_EQ(FindStringInText("école", "ÉCOLE", frDown | frMatchCase), 0);
  // Into a subset: a short text over a large subset goes through the whole registry; both paths give the
  // members in name order.
  for (const char* text : {"e", "ecol"}) {
    f->SetSubset(0);
    f->MIFindAllClick();
    f->SearchText = text;
    f->RunSearch(0);
    std::vector<std::string> rows;
    for (int i = 0; i < f->MemberListBox->count(); ++i) rows.push_back(Row(f, i));
    if (std::string(text) == "e")
      EXPECT_EQ(rows, NamesInOrder(r));
    else
      EXPECT_TRUE(Contains(sink.Texts(), "Text not found\r\n\"ecol\""));
  }
}

// Names the boxes shown, and never cancels.
class TFindBoxCaptions : public IProgressView {
 public:
  static inline std::vector<std::string> captions;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TFindBoxCaptions>(); }
};

// Finding into a subset through the registry's whole text file is the search unit's scan: over a text file
// of more than 200,000 bytes it shows its box named after the pattern, and the hits (whole words when
// asked) come as the new subset in name order.
TEST_F(RegistryFormTest, FindIntoASubsetScansTheTextFileAsTheTextSearchDoes) {
  ResetSearch();
  auto& r = Reg<TCommentRegistry>();
  const std::string filler(600, 'x');
  for (int i = 0; i < 400; ++i) r.AddText(filler + " " + std::to_string(i));
  for (const char* name : {"the Cat sat", "category", "Cat", "dog"}) r.AddText(name);
  TRegistryForm* f = Open(r);
  f->MIFindAllClick();
  f->SearchText = "cat";
  f->SearchWholeWord = true;
  TFindBoxCaptions::captions.clear();
  SetProgressViewFactory(&TFindBoxCaptions::Make);
  f->RunSearch(0);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(TFindBoxCaptions::captions, std::vector<std::string>{"Searching for \"CAT\""});
  EXPECT_EQ(r.CurrentSubset, 1);
  std::vector<std::string> rows;
  for (int i = 0; i < f->MemberListBox->count(); ++i) rows.push_back(Row(f, i));
  EXPECT_EQ(rows, (std::vector<std::string>{"Cat", "the Cat sat"}));
  EXPECT_EQ(f->FoundCount, 2);
  EXPECT_FALSE(std::filesystem::exists(r.BasePath() + ".ord"));
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
  ResetSearch();
}

TEST_F(RegistryFormTest, ReplaceAllRefusesRecursionAndCounts) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"cat one", "cat two", "dog"}) r.AddText(name);
  TRegistryForm* f = Open(r);
  struct Case {
    const char* find;
    const char* with;
    const char* report;
  } cases[] = {{"a", "ab", "Cannot run Replace All on infinitely recursive replacements"},
               {"dog", "hound", "1 substitution done"},
               {"cat", "lion", "2 substitutions done"},
               {"cat", "x", "Text not found\r\n\"cat\""}};
  // Every run that got as far as replacing has the element window and the contents tree reloaded.
  int components = 0, trees = 0;
  RegistryFormLinks().InvalidateComponents = [&](bool) { ++components; };
  RegistryFormLinks().ReloadContentsTree = [&] { ++trees; };
  for (const Case& c : cases) {
    f->ShowPage(1, 1, true);
    f->SearchText = c.find;
    f->ReplaceText = c.with;
    f->SearchDown = true;
    f->ReplaceAll();
    EXPECT_EQ(sink.Last(), c.report);
  }
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"hound", "lion one", "lion two"}));
  EXPECT_EQ(components, 3);
  EXPECT_EQ(trees, 3);
}

// A click on the video pane rewinds the open player and plays it again.
TEST_F(RegistryFormTest, AClickOnTheVideoPaneReplaysFromTheStart) {
  const std::string wav = (dir.path() / "tone.wav").string();
  WriteToneWav(wav, 3000, 8000, 40, 300);
  auto& videos = Reg<TVideoRegistry>();
  SilentRegistryChanges = true;
  link.highestSlot = 11;
  ASSERT_NE(AddRegistryObject(videos, wav, "tone", true, 0), 0);
  TRegistryForm* f = Open(videos);
  ASSERT_NE(f->VideoView, nullptr);
  f->show();
  f->ShownIndex = -1;
  f->ShowMember(f->CurrentIndex, false, false, false);
  QTRY_VERIFY_WITH_TIMEOUT(f->MediaPlayer1 && f->MediaPlayer1->IsOpen(), 10000);
  f->MediaPlayer1->SetMuted(true);
  f->MediaPlayer1->Stop();
  f->MediaPlayer1->SetPosition(1500);
  QTRY_VERIFY_WITH_TIMEOUT(f->MediaPlayer1->Mode() != 2, 10000);
  QTest::mouseClick(f->VideoView, Qt::LeftButton, {}, f->VideoView->rect().center());
  QTRY_COMPARE_WITH_TIMEOUT(f->MediaPlayer1->Mode(), 2, 10000);
  EXPECT_LT(f->MediaPlayer1->Position(), 1500);
}

// Typing and pasting stop at 500000 characters; a longer member's text is still shown whole.
TEST_F(RegistryFormTest, TheTextPaneTakesAtMost500000Characters) {
  auto& comments = Reg<TCommentRegistry>();
  comments.AddText("note");
  TRegistryForm* f = Open(comments);
  ASSERT_NE(f->TextEdit, nullptr);
  // Short lines keep the layout quick.
  const QString line = QString(99, 'a') + '\n';
  f->TextEdit->setPlainText(line.repeated(4999) + QString(98, 'a'));
  f->TextEdit->moveCursor(QTextCursor::End);
  QTest::keyClicks(f->TextEdit, "bcde");
  EXPECT_EQ(f->TextEdit->toPlainText().size(), 500000);
  EXPECT_TRUE(f->TextEdit->toPlainText().endsWith("aabc"));
  f->TextEdit->setPlainText(line.repeated(5001));
  EXPECT_EQ(f->TextEdit->toPlainText().size(), 500100);
}

TEST_F(RegistryFormTest, PanesShowAndSaveTheirKinds) {
  auto& comments = Reg<TCommentRegistry>();
  comments.AddText("note");
  TRegistryForm* f = Open(comments);
  ASSERT_NE(f->TextEdit, nullptr);
  EXPECT_EQ(f->TextEdit->toPlainText(), "note");
  EXPECT_EQ(f->EditedPosition, 1);
  f->TextEdit->setPlainText("note edited");
  f->TextEdit->document()->setModified(true);
  f->CommitEdits(f->EditedPosition);
  EXPECT_EQ(Text(comments, 1), "note edited");

  auto& fonts = Reg<TFontRegistry>();
  TFontRecord record;
  record.Name = "Sans";
  record.Size = 12;
  fonts.AddFont(record, "Sans 12", false);
  f = Open(fonts);
  ASSERT_NE(f->TextEdit, nullptr);
  const QStringList lines = f->TextEdit->toPlainText().split('\n');
  EXPECT_EQ(lines.last().size(), 223);
  // The font button edits the member's font in the font dialog; the pane shows the new font.
  RegistryFormLinks().ChooseFont = [](TFont& font) {
    font.Name = font.Name == "Sans" ? "Mono" : "wrong start";
    return true;
  };
  f->FontButtonClick();
  std::int32_t shownFont = f->CurrentPosition();
  fonts.GetFontRecord(shownFont, record);
  EXPECT_EQ(record.Name, "Mono");
  EXPECT_EQ(record.Size, 12);
  EXPECT_TRUE(f->TextEdit->toPlainText().contains("Mono")) << f->TextEdit->toPlainText().toStdString();
  // Add: the dialog's font becomes a member under the name the user gives it.
  RegistryFormLinks().ChooseFont = [](TFont& font) {
    font.Name = "Serif";
    return true;
  };
  sink.AnswerInput("Chosen font");
  f->AddClick();
  std::int32_t added = 0;
  ASSERT_TRUE(fonts.FindMemberPosition("Chosen font", added)) << ::testing::PrintToString(sink.prompts);
  fonts.GetFontRecord(added, record);
  EXPECT_EQ(record.Name, "Serif");

  auto& texts = Reg<TTextRegistry>();
  const std::int32_t t = texts.AddText("hello");
  auto& translations = Reg<TTranslationRegistry>("french");
  link.registries[rkTranslation] = &translations;
  f = Open(texts);
  ASSERT_NE(f->TranslationMemo, nullptr);
  f->TranslationMemo->setPlainText("bonjour");
  f->TranslationMemo->document()->setModified(true);
  f->CommitEdits(f->EditedPosition);
  EXPECT_EQ(Text(translations, t), "bonjour");
  // Leaving the translation pane saves it and gives the member list the focus.
  f->show();
  f->activateWindow();
  QApplication::setActiveWindow(f);
  f->TranslationMemo->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(f->TranslationMemo->hasFocus());
  f->TranslationMemo->setPlainText("salut");
  f->TranslationMemo->document()->setModified(true);
  f->TextEdit->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(Text(translations, t), "salut");
  EXPECT_TRUE(f->MemberListBox->hasFocus());
  EXPECT_TRUE(f->PathLabel->text().contains("Text format: "));

  // A sound member without a file shows its name and "(Not found)".
  auto& sounds = Reg<TSoundRegistry>();
  const std::int32_t s = sounds.AddObjectMember("bell", 99);
  f = Open(sounds);
  EXPECT_EQ(f->CurrentPosition(), s);
  EXPECT_TRUE(f->PathLabel->text().endsWith("(Not found)"));
  EXPECT_EQ(f->TextEdit->toPlainText(), "bell");
}

// The font pane describes the member in the lines an element's text gives its font, then shows one line of
// the characters 33 to 255.
TEST_F(RegistryFormTest, TheFontSampleShowsTheMembersFontLinesAndItsCharacters) {
  auto& fonts = Reg<TFontRegistry>();
  TFontRecord record;
  record.Name = "Sans";
  record.Size = 12;
  record.Color = 0x0000FF;
  record.Style = 0b0011;  // bold, italic
  record.Charset = 238;
  ASSERT_GT(fonts.AddFont(record, "Headline", false), 0);
  TRegistryForm* f = Open(fonts);
  ASSERT_NE(f->TextEdit, nullptr);
  const QStringList lines = f->TextEdit->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 7) << f->TextEdit->toPlainText().toStdString();
  const QStringList description = {"FontMember=Headline", "FontName=Sans", "FontSize=12", "FontColor=255",
                                   "FontStyle=BI",        "FontCharset=238"};
  EXPECT_EQ(lines.mid(0, 6), description);
  ASSERT_EQ(lines.last().size(), 223);
  for (int c = 33; c <= 255; ++c)
    if (c != 0xA0) EXPECT_EQ(lines.last()[c - 33], QChar(c)) << c;  // the pane gives a no-break space as a blank
  EXPECT_EQ(f->TextEdit->textCursor().position(), 0);
}

// A comment shown in its pane: the name box takes the pane's font name.
TEST_F(RegistryFormTest, TheNameBoxTakesTheCommentPanesFontName) {
  auto& comments = Reg<TCommentRegistry>();
  const std::int32_t c = comments.AddText("a plain comment");
  ASSERT_GT(c, 0);
  TRegistryForm* f = Open(comments);
  ASSERT_NE(f->TextEdit, nullptr);
  QFont pane = f->TextEdit->font();
  pane.setFamily("Korvantis Comment Sans");
  f->TextEdit->setFont(pane);
  ASSERT_NE(f->ComboBox1->font().family(), pane.family());
  f->ShowKindMember(c);
  EXPECT_EQ(f->ComboBox1->font().family(), pane.family());
}

TEST_F(RegistryFormTest, AFormattedCommentIsEditedWithItsFormatting) {
  auto& comments = Reg<TCommentRegistry>();
  const std::int32_t c = AddRtfMember(comments, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Bold} and plain words of a comment\\par}");
  ASSERT_GT(c, 0);
  TRegistryForm* f = Open(comments);
  ASSERT_NE(f->TextEdit, nullptr);
  EXPECT_EQ(f->TextEdit->toPlainText().trimmed().toStdString(), "Bold and plain words of a comment");
  EXPECT_FALSE(f->TextEdit->document()->isModified());
  QTextCursor cursor = f->TextEdit->document()->find("comment");
  ASSERT_FALSE(cursor.isNull());
  cursor.insertText("comment, edited");
  f->CommitEdits(f->EditedPosition);
  EXPECT_EQ(Text(comments, c), "Bold and plain words of a comment, edited");
  const std::string document = comments.ReadRTFDocument(c);
  EXPECT_EQ(TRegistry::NormalizeText(RtfToPlainText(document)), "Bold and plain words of a comment, edited");
  EXPECT_NE(RtfTextToHtml(document).find("<b>Bold</b>"), std::string::npos) << document;
}

TEST_F(RegistryFormTest, CascadePlacesAndTheStoredPlacement) {
  CollectionSettings.RegistryWindow.X = 100;
  CollectionSettings.RegistryWindow.Y = 50;
  CollectionSettings.RegistryWindow.W = 300;
  CollectionSettings.RegistryWindow.H = 200;
  auto& a = Reg<TCommentRegistry>();
  auto& b = Reg<TFontRegistry>();
  auto& c = Reg<TScriptRegistry>();
  // A window closed and opened again comes back where it was, title bar included.
  Open(a);
  QApplication::processEvents();
  const QPoint first = RegistryWindow(rkComment)->frameGeometry().topLeft();
  EXPECT_EQ(first, QPoint(100, 50));
  CloseRegistryWindows();
  Open(a);
  QApplication::processEvents();
  EXPECT_EQ(RegistryWindow(rkComment)->frameGeometry().topLeft(), first);
  CloseRegistryWindows();
  for (TRegistry* r : std::initializer_list<TRegistry*>{&a, &b, &c}) Open(*r);
  QApplication::processEvents();
  TRegistryForm* third = RegistryWindow(rkScript);
  EXPECT_EQ(third->frameGeometry().x(), 160);
  EXPECT_EQ(third->frameGeometry().y(), 170);
  EXPECT_EQ(RegistryCascadeCount, 3);
  // Opening an open kind only brings it to the front.
  EXPECT_TRUE(OpenRegistryWindow(rkScript, 0, nullptr));
  EXPECT_EQ(RegistryCascadeCount, 3);
  CloseRegistryWindows();
  EXPECT_EQ(RegistryCascadeCount, 0);
  EXPECT_EQ(OpenRegistryKinds, 0u);
  // With no size stored the window takes the element window's.
  CollectionSettings.RegistryWindow.W = CollectionSettings.RegistryWindow.H = 0;
  RegistryFormLinks().ElementWindowSize = [] { return QSize(720, 530); };
  Open(a);
  EXPECT_EQ(RegistryWindow(rkComment)->size(), QSize(720, 530));
}

// The window's keys reach their commands from the member list, the user list and the text pane: the
// keys without a menu line (Del, Alt+A, Alt+B, Alt+F10) and those the buttons also show (Alt+R).
TEST_F(RegistryFormTest, TheWindowsKeysReachTheirCommandsFromEachList) {
  auto& r = Reg<TCommentRegistry>();
  std::int32_t used = r.AddText("alpha");
  r.AddUser(used, 3);
  r.AddText("beta");
  std::string browsed;
  RegistryFormLinks().BrowseSubsetFile = [&](const std::string& file, const std::string&) {
    browsed = file;
    return false;
  };
  TRegistryForm* f = Open(r);
  f->show();
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* asked;  // the question or the input box's caption the command opens
  } keys[] = {
      {"Del", Qt::Key_Delete, Qt::NoModifier, "Do you want to delete this member:"},
      {"Alt+A", Qt::Key_A, Qt::AltModifier, "Add member|Name:|"},
      {"Alt+R", Qt::Key_R, Qt::AltModifier, "Name Comment registry member|New member name:|alpha"},
      {"Alt+B", Qt::Key_B, Qt::AltModifier, nullptr},
  };
  for (QWidget* place : {static_cast<QWidget*>(f->MemberListBox), static_cast<QWidget*>(f->ElementListBox),
                         static_cast<QWidget*>(f->TextEdit)}) {
    ASSERT_NE(place, nullptr);
    for (const auto& k : keys) {
      // Del belongs to the text in the text pane.
      if (place == f->TextEdit && k.key == Qt::Key_Delete) continue;
      const std::string where = k.name + std::string(" in ") + place->objectName().toStdString();
      f->activateWindow();
      QApplication::setActiveWindow(f);
      f->GoToMemberIndex(used, true);
      place->setFocus(Qt::OtherFocusReason);
      sink.Clear();
      sink.CancelInput();
      sink.Answer(mrNo);
      browsed.clear();
      QTest::keyClick(place, k.key, k.modifiers);
      if (k.asked) {
        EXPECT_TRUE(Contains(sink.Texts(), k.asked) || Contains(sink.prompts, k.asked)) << where;
      } else {
        EXPECT_FALSE(browsed.empty()) << where;
      }
      sink.inputs.clear();
      sink.inputCancels.clear();
      sink.answers.clear();
    }
  }
  EXPECT_FALSE(r.IsDeletedMember(used));
  // Alt+F10 opens the registry menu.
  f->activateWindow();
  QApplication::setActiveWindow(f);
  f->MemberListBox->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(f->MemberListBox, Qt::Key_F10, Qt::AltModifier);
  EXPECT_TRUE(f->PopupMenu1->isVisible());
  f->PopupMenu1->hide();
}

TEST_F(RegistryFormTest, SmallCommandsOfTheRegistryMenu) {
  auto& r = Reg<TCommentRegistry>();
  const std::int32_t a = r.AddText("a b");
  const std::int32_t b = r.AddText("other");
  TRegistryForm* f = Open(r);
  // UTF-8 codes of the current member.
  f->ShowPage(1, 1, true);
  f->MIUTF8codesClick();
  EXPECT_TRUE(Contains(sink.Texts(), "UTF-8 Codes:\r\na=97 Space=32 b=98"));
  // A random pick in a subset of two always shows the other member.
  for (int i = 0; i < 5; ++i) {
    const std::int32_t before = f->CurrentPosition();
    f->RandomButtonClick();
    EXPECT_NE(f->CurrentPosition(), before);
  }
  // Member by position; a deleted one is named.
  sink.intervals.clear();
  r.DeleteMember(b, false);
  f->ReloadList({});
  EXPECT_EQ(f->RegistrySize(), 1);
  f->GoToMemberIndex(a, true);
  EXPECT_EQ(f->CurrentPosition(), a);
  // The format subsets belong to their kind.
  f->SelectFormat(rkImage, 2);
  EXPECT_EQ(sink.Last(), "No members found");
  EXPECT_EQ(r.CurrentSubset, 0);
}

// An empty registry shows its member commands disabled, and the first member enables them.
TEST_F(RegistryFormTest, MemberCommandsFollowAnEmptyRegistry) {
  auto& r = Reg<TCommentRegistry>();
  TRegistryForm* f = Open(r);
  const std::vector<QWidget*> member{f->Go, f->Rename, f->GoToButton, f->RandomButton, f->SpeedButton1};
  for (QWidget* w : member) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(f->Add->isEnabled());
  r.AddText("first");
  f->ReloadList({});
  for (QWidget* w : member) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(RegistryFormTest, TranslationsFollowTheirTexts) {
  auto& texts = Reg<TTextRegistry>();
  auto& translations = Reg<TTranslationRegistry>("french");
  link.registries[rkTranslation] = &translations;
  const std::int32_t t = texts.AddText("hello");
  texts.AddText("world");
  translations.FillOutUpTo(t);
  translations.RenameMember(t, "bonjour", false);
  TRegistryForm* f = Open(texts);
  // Deleting a text deletes its translation without asking more.
  f->GoToMemberIndex(t, true);
  sink.Answer(mrYes);
  f->DeleteClick();
  EXPECT_TRUE(texts.IsDeletedMember(t));
  EXPECT_TRUE(translations.IsDeletedMember(t));
}

TEST_F(RegistryFormTest, TheLastCategoryCannotBeDeleted) {
  auto& categories = Reg<TCategoryRegistry>();
  TRegistryForm* f = Open(categories);
  ASSERT_EQ(f->RegistrySize(), 1);
  f->ShowPage(1, 1, true);
  f->DeleteClick();
  EXPECT_EQ(sink.Last(), "Cannot delete the last member");
  EXPECT_FALSE(categories.IsDeletedMember(1));
}

TEST_F(RegistryFormTest, ExportProposesTheMemberNameAndCopiesTheFile) {
  auto& images = Reg<TImageRegistry>();
  const std::string source = (dir.path() / "pic.jpg").string();
  WriteText(source, "jpegdata");
  SilentRegistryChanges = true;
  std::int32_t p = AddRegistryObject(images, source, "a.b:c", true, 0);
  ASSERT_GT(p, 0);
  std::string proposed;
  const std::string target = (dir.path() / "out.jpg").string();
  RegistryFormLinks().ChooseRegistryFile = [&](const std::string& name, std::uint8_t kind, bool openMode) {
    // The chooser of the registry's kind, saving.
    if (kind == rkImage && !openMode) proposed = name;
    return target;
  };
  TRegistryForm* f = Open(images);
  f->ExportButtonClick();
  EXPECT_EQ(proposed, "a_b_c.jpg");
  EXPECT_EQ(Bytes(target).size(), 8u);
  EXPECT_TRUE(Contains(sink.Texts(), "Object saved as:\r\n" + target));
}

TEST_F(RegistryFormTest, APictureMemberShowsInThePaneWithItsDescription) {
  auto& images = Reg<TImageRegistry>();
  const std::string source = (dir.path() / "pic.png").string();
  ASSERT_TRUE(TPicture::Pattern(40, 20).SaveAs(source, "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t p = AddRegistryObject(images, source, "leaf", true, 0);
  ASSERT_GT(p, 0);
  TRegistryForm* f = Open(images);
  f->ShowPage(1, 1, true);
  ASSERT_NE(f->ImageView, nullptr);
  EXPECT_FALSE(f->ImageView->pixmap().isNull());
  EXPECT_TRUE(f->ModeButton->isEnabled());
  const std::string hint = f->ImageView->statusTip().toStdString();
  EXPECT_EQ(hint.rfind("\"leaf\"\r\nSize=", 0), 0u) << hint;
  EXPECT_NE(hint.find(" (40x20)"), std::string::npos) << hint;
  // With the stretch button up a bitmap keeps its size; other pictures still fit the pane.
  const std::string bitmap = (dir.path() / "pic.bmp").string();
  ASSERT_TRUE(TPicture::Pattern(40, 20).SaveAs(bitmap, "BMP"));
  const std::int32_t b = AddRegistryObject(images, bitmap, "bitmap leaf", true, 0);
  ASSERT_GT(b, 0);
  f->ImageView->resize(200, 200);
  f->ModeButton->setChecked(false);
  f->GoToMemberIndex(b, true);
  f->ModeButtonClick();
  EXPECT_EQ(f->ImageView->pixmap().size(), QSize(40, 20));
  f->GoToMemberIndex(p, true);
  f->ModeButtonClick();
  EXPECT_EQ(f->ImageView->pixmap().size(), QSize(200, 100));
}

// A category whose root and hook are gone is mended when the category window shows it, and kept mended.
TEST_F(RegistryFormTest, ACategoryWithoutItsBranchIsMendedWhenShown) {
  TDatabase db;
  SetCollectionObject(&db);
  auto& categories = Reg<TCategoryRegistry>();
  std::int32_t first = 1;
  TCategoryRecord record;
  GetCategory(categories, first, record);
  record.Root = 70;
  record.Hook = 90;
  WriteCategory(categories, 1, record);
  TRegistryForm* f = Open(categories);
  f->ShowPage(1, 1, true);
  std::int32_t p = 1;
  GetCategory(categories, p, record);
  EXPECT_EQ(record.Root, 1);
  EXPECT_EQ(record.Hook, 1);
}

// The translation window shows the original in its font member's font, colour included.
TEST_F(RegistryFormTest, TheTranslationWindowShowsTheOriginalInItsFontsColour) {
  auto& fonts = Reg<TFontRegistry>();
  link.registries[rkFont] = &fonts;
  TFontRecord red;
  red.Name = "Sans";
  red.Size = 12;
  red.Color = 0x0000FF;
  const std::int32_t font = fonts.AddFont(red, "red", false);
  ASSERT_GT(font, 0);
  auto& texts = Reg<TTextRegistry>();
  auto& translations = Reg<TTranslationRegistry>("french");
  link.registries[rkText] = &texts;
  link.registries[rkTranslation] = &translations;
  const std::int32_t t = texts.AddText("hello");
  const std::int32_t plain = texts.AddText("world");  // in the collection's default font, black
  texts.SetFilespaceSlot(t, font);
  translations.FillOutUpTo(plain);
  translations.RenameMember(t, "bonjour", false);
  translations.RenameMember(plain, "monde", false);
  TRegistryForm* f = Open(translations);
  ASSERT_NE(f->TextEdit, nullptr);
  const auto shownColour = [&] {
    QTextCursor shown(f->TextEdit->document());
    shown.movePosition(QTextCursor::NextCharacter);
    return shown.charFormat().foreground().color();
  };
  // From one original to the other and back: each in its own font's colour on the inverted background.
  for (const std::int32_t p : {t, plain, t}) {
    f->GoToMemberIndex(p, true);
    ASSERT_EQ(f->TextEdit->toPlainText(), p == t ? "hello" : "world");
    EXPECT_EQ(shownColour(), p == t ? QColor(Qt::red) : QColor(Qt::black)) << p;
    EXPECT_EQ(f->TextEdit->palette().color(QPalette::Base), p == t ? QColor(Qt::cyan) : QColor(Qt::white)) << p;
    EXPECT_FALSE(f->TextEdit->document()->isModified());
  }
}

// The priority sort of pictures: a member whose ordinals cannot be read is told of and sorted among the
// members of its user count, not before all of them.
TEST_F(RegistryFormTest, APriorityKeyThatFailsAfterTheUserCountKeepsItsBase) {
  auto& images = Reg<TImageRegistry>();
  const std::string source = (dir.path() / "pic.png").string();
  ASSERT_TRUE(TPicture::Pattern(40, 20).SaveAs(source, "PNG"));
  SilentRegistryChanges = true;
  std::int32_t p = AddRegistryObject(images, source, "leaf", true, 0);
  ASSERT_GT(p, 0);
  images.AddUser(p, 5);
  images.AddUser(p, 6);
  TRegistryForm* f = Open(images);
  RegistryFormLinks().ElementOrdinal = [](std::int32_t e) -> double { return e * 100.0; };
  const std::int32_t key = f->SortKey(stPriority, p);
  EXPECT_GT(key, RegistryPriorityBase(2));
  EXPECT_LE(key, RegistryPriorityBase(3));
  sink.Clear();
  RegistryFormLinks().ElementOrdinal = [](std::int32_t) -> double { throw std::runtime_error("record unreadable"); };
  EXPECT_EQ(f->SortKey(stPriority, p), RegistryPriorityBase(2));
  EXPECT_TRUE(Contains(sink.Texts(), "Cannot get member priority for ")) << ::testing::PrintToString(sink.Texts());
}

TEST_F(RegistryFormTest, CommandsThatChangeMembersNeedFullAccess) {
  auto& r = Reg<TCommentRegistry>();
  r.AddText("a");
  struct Case {
    TAccessLevel level;
    bool changes, find;
  } cases[] = {{alFullAccess, true, true}, {alLearnOnly, false, true}, {alReadOnly, false, false}};
  for (const Case& c : cases) {
    SetAccessLevel(c.level);
    TRegistryForm* f = Open(r);
    for (const char* name : {"MIApplyFilter", "MIImportText", "MIReplace", "MIDeleteUnused", "MIRename"})
      EXPECT_EQ(f->MenuItem(name)->isEnabled(), c.changes) << name << " " << c.level;
    EXPECT_EQ(f->Add->isEnabled(), c.changes);
    EXPECT_EQ(f->MenuItem("MIFindAll")->isEnabled(), c.find);
    CloseRegistryWindows();
    QApplication::processEvents();
  }
  SetAccessLevel(alFullAccess);
}

namespace {

// Translations show in the collection's translation font, transcriptions in its phonetic font.
TEST_F(RegistryFormTest, TranslationsAndTranscriptionsShowInTheCollectionsFonts) {
  TDatabase db;
  db.TranslationFontName = "Trans Serif";
  db.PhoneticFontName = "Phonetic Sans";
  SetCollectionObject(&db);
  auto& texts = Reg<TTextRegistry>();
  auto& translations = Reg<TTranslationRegistry>("french");
  link.registries[rkText] = &texts;
  link.registries[rkTranslation] = &translations;
  const std::int32_t t = texts.AddText("hello");
  translations.FillOutUpTo(t);
  translations.RenameMember(t, "bonjour", false);
  TRegistryForm* f = Open(texts);
  ASSERT_NE(f->TranslationMemo, nullptr);
  EXPECT_EQ(f->TranslationMemo->toPlainText(), "bonjour");
  EXPECT_EQ(f->TranslationMemo->font().family(), "Trans Serif");
  f = Open(translations);
  f->GoToMemberIndex(t, true);
  ASSERT_NE(f->TranslationMemo, nullptr);
  EXPECT_EQ(f->TranslationMemo->font().family(), "Trans Serif");
  EXPECT_EQ(f->MemberListBox->font().family(), "Trans Serif");

  auto& twins = *ownedTwins.emplace_back(std::make_unique<TTwinRegistries>("english"));
  twins.AddPair("cat", "kaet");
  link.registries[rkFirstTwin] = twins.First.get();
  link.registries[rkSecondTwin] = twins.Second.get();
  f = Open(*twins.First);
  ASSERT_NE(f->TextEdit, nullptr);
  EXPECT_EQ(f->TextEdit->toPlainText(), "kaet");
  EXPECT_EQ(f->TextEdit->textCursor().charFormat().font().family(), "Phonetic Sans");
  EXPECT_EQ(f->TextEdit->textCursor().selectedText(), "kaet");
  f = Open(*twins.Second);
  EXPECT_EQ(f->MemberListBox->font().family(), "Phonetic Sans");

  auto& lexicon = Reg<TLexiconRegistry>();
  link.registries[rkLexicon] = &lexicon;
  lexicon.AddText("cat");
  f = Open(lexicon);
  ASSERT_NE(f->TranslationMemo, nullptr);
  EXPECT_EQ(f->TranslationMemo->toPlainText(), "kaet");
  EXPECT_EQ(f->TranslationMemo->font().family(), "Phonetic Sans");
}

// The lexicon window bears the interface's search label without its accelerator; a translated interface
// counts the members without the English word.
TEST_F(RegistryFormTest, TheLexiconWindowBearsTheSearchLabel) {
  struct TTranslated : TStandInLearningNeighbours {
    std::string InterfaceText(int n) override { return n == 10 ? "&Suchen" : TStandInLearningNeighbours::InterfaceText(n); }
  } translated;
  translated.translated = true;
  auto& lexicon = Reg<TLexiconRegistry>();
  for (const char* word : {"cat", "dog", "owl"}) lexicon.AddText(word);
  TRegistryForm* f = Open(lexicon);
  EXPECT_EQ(f->windowTitle().toStdString(), "Search (3 members)");
  SetLearningNeighbours(&translated);
  f->UpdateCaption();
  SetLearningNeighbours(nullptr);
  EXPECT_EQ(f->windowTitle().toStdString(), "Suchen (3)");
}

// The registry menu speaks English: with a translated interface its button is disabled and a right click
// opens nothing; untranslated, with full access, the right click opens it.
TEST_F(RegistryFormTest, ATranslatedInterfaceDoesWithoutTheRegistryMenu) {
  TStandInLearningNeighbours translated;
  translated.translated = true;
  auto& r = Reg<TCommentRegistry>();
  r.AddText("alpha");
  for (const bool isTranslated : {false, true}) {
    SCOPED_TRACE(isTranslated);
    if (isTranslated) SetLearningNeighbours(&translated);
    TRegistryForm* f = Open(r);
    f->show();
    f->activateWindow();
    QApplication::setActiveWindow(f);
    EXPECT_EQ(f->PopUpButton->isEnabled(), !isTranslated);
    const QPoint at = f->MemberListBox->visualItemRect(f->MemberListBox->item(0)).center();
    emit f->MemberListBox->customContextMenuRequested(at);
    EXPECT_EQ(f->PopupMenu1->isVisible(), !isTranslated);
    f->PopupMenu1->hide();
    SetLearningNeighbours(nullptr);
    CloseRegistryWindows();
    QApplication::processEvents();
  }
}

// The transcription windows name the collection's phonetic transcription.
TEST_F(RegistryFormTest, TheTranscriptionWindowsNameTheTranscription) {
  TDatabase db;
  db.PhoneticName = "ENGLISH";
  SetCollectionObject(&db);
  auto& twins = *ownedTwins.emplace_back(std::make_unique<TTwinRegistries>("english"));
  twins.AddPair("cat", "kaet");
  link.registries[rkFirstTwin] = twins.First.get();
  link.registries[rkSecondTwin] = twins.Second.get();
  EXPECT_EQ(Open(*twins.First)->windowTitle().toStdString(), "Phonetic Transcription for ENGLISH (1 members)");
  EXPECT_EQ(Open(*twins.Second)->windowTitle().toStdString(), "Phonetic Transcription for ENGLISH (1 members)");
}

// Add in either twin window opens the pronunciation dialog on the first word selected in the element window.
TEST_F(RegistryFormTest, TheTwinWindowsAddStartsFromTheSelectedWord) {
  TDatabase db;
  SetCollectionObject(&db);
  auto& twins = *ownedTwins.emplace_back(std::make_unique<TTwinRegistries>("english"));
  RegistryFormLinks().SelectedText = [] { return std::string("  kitten cat\r\n"); };
  std::string opened;
  PhoneticDialogRunner = [&](QDialog& dialog) {
    auto& add = dynamic_cast<TAddTranscription&>(dialog);
    opened = add.Word->text().toStdString();
    add.Cancel->click();
    return 0;
  };
  for (TRegistry* r : {static_cast<TRegistry*>(twins.First.get()), static_cast<TRegistry*>(twins.Second.get())}) {
    opened = "(not opened)";
    Open(*r)->Add->click();
    EXPECT_EQ(opened, "kitten") << int(r->Kind);
  }
  PhoneticDialogRunner = nullptr;
}

// Editing the partner in either twin window relinks the edited member: the old partner loses it, the new
// one takes it, and the edited member keeps only the new partner.
TEST_F(RegistryFormTest, EditingATwinsPartnerRelinksTheEditedMember) {
  auto& twins = *ownedTwins.emplace_back(std::make_unique<TTwinRegistries>("english"));
  twins.AddPair("cat", "kaet");
  twins.AddPair("dog", "dog");
  link.registries[rkFirstTwin] = twins.First.get();
  link.registries[rkSecondTwin] = twins.Second.get();
  const auto partners = [&](int twin, const std::string& name) {
    TRegistry& r = twin == 1 ? static_cast<TRegistry&>(*twins.First) : *twins.Second;
    std::int32_t p = 0;
    std::vector<std::string> out;
    if (!r.FindMemberPosition(name, p)) return std::vector<std::string>{"(missing)"};
    std::vector<std::pair<std::string, std::int32_t>> list;
    twins.ListPartners(twin, p, list);
    for (auto& row : list) out.push_back(row.first);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto edit = [&](TRegistry& r, const std::string& member, const char* typed) {
    TRegistryForm* f = Open(r);
    std::int32_t p = 0;
    ASSERT_TRUE(r.FindMemberPosition(member, p));
    f->GoToMemberIndex(p, true);
    ASSERT_EQ(f->EditedPosition, p);
    f->TextEdit->selectAll();
    QTest::keyClicks(f->TextEdit, typed);
    f->CommitEdits(f->EditedPosition);
  };

  edit(*twins.Second, "kaet", "kat");
  EXPECT_EQ(partners(2, "kaet"), std::vector<std::string>{"kat"});
  EXPECT_EQ(partners(1, "kat"), std::vector<std::string>{"kaet"});
  std::int32_t kaet = 0, kat = 0;
  ASSERT_TRUE(twins.Second->FindMemberPosition("kaet", kaet));
  ASSERT_TRUE(twins.First->FindMemberPosition("kat", kat));
  EXPECT_EQ(twins.PartnerText2(kaet), "kat");
  EXPECT_EQ(twins.PartnerText1(kat), "kaet");

  edit(*twins.First, "dog", "dawg");
  EXPECT_EQ(partners(1, "dog"), std::vector<std::string>{"dawg"});
  EXPECT_EQ(partners(2, "dawg"), std::vector<std::string>{"dog"});
}

// The phonetic character button of the lexicon window works only where the collection has twin registries.
TEST_F(RegistryFormTest, TheTranscriptionButtonNeedsTheTwinRegistries) {
  auto& lexicon = Reg<TLexiconRegistry>();
  lexicon.AddText("cat");
  EXPECT_FALSE(Open(lexicon)->TranscrButton->isEnabled());
  CloseRegistryWindows();
  auto& twins = *ownedTwins.emplace_back(std::make_unique<TTwinRegistries>("english"));
  link.registries[rkFirstTwin] = twins.First.get();
  link.registries[rkSecondTwin] = twins.Second.get();
  EXPECT_TRUE(Open(lexicon)->TranscrButton->isEnabled());
}

// A text edited in the HTML pane takes the page's words as its name, as they stand.
TEST_F(RegistryFormTest, ATextEditedInTheHtmlPaneIsNamedAsTyped) {
  TRegistryForm::UseWebPane = true;
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t alpha = texts.AddText("alpha");
  texts.AddText("beta");
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(alpha, true);
  ASSERT_NE(f->HTMLView, nullptr);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  ASSERT_TRUE(f->HTMLView->SetHTMLText("beta"));
  f->HTMLView->MarkModified();
  f->CommitEdits(f->EditedPosition);
  EXPECT_EQ(Text(texts, alpha), "beta");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

// A plain text is shown in the contents window's font and is not edited in the pane; a page is.
TEST_F(RegistryFormTest, APlainTextIsShownInTheContentsFontAndNotEdited) {
  TRegistryForm::UseWebPane = true;
  const TFont kept = CollectionSettings.ContentsFont;
  CollectionSettings.ContentsFont.Name = "Korvantis Tree Serif";
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t plain = texts.AddText("alpha");
  const std::int32_t page = texts.SaveHTMLPage("<p>beta</p>", "beta", 0);
  ASSERT_GT(page, 0);
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(plain, true);
  ASSERT_NE(f->HTMLView, nullptr);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  QVariant family;
  ASSERT_TRUE(f->HTMLView->Run("getComputedStyle(document.body).fontFamily", family));
  EXPECT_TRUE(family.toString().contains("Korvantis Tree Serif")) << family.toString().toStdString();
  EXPECT_FALSE(f->HTMLView->Editable());
  f->GoToMemberIndex(page, true);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  EXPECT_TRUE(f->HTMLView->Editable());
  CollectionSettings.ContentsFont = kept;
}

// A click on a user in the user list shows that element (the registry window stays active); in the
// lexicon window a click or a key there shows the text of the chosen user in the text pane instead.
TEST_F(RegistryFormTest, AClickInTheUserListVisitsTheUserOrPreviewsTheText) {
  auto& comments = Reg<TCommentRegistry>();
  std::int32_t note = comments.AddText("note");
  comments.AddUser(note, 5);
  comments.AddUser(note, 9);
  std::int32_t shown = 5, wentTo = 0;
  int activated = 0;
  TRegistryFormLinks& links = RegistryFormLinks();
  links.ShownElement = [&] { return shown; };
  links.GoToElement = [&](std::int32_t e) { wentTo = e; };
  links.ActivateElementWindow = [&] { ++activated; };
  comments.AddText("notes");
  TRegistryForm* f = Open(comments);
  f->show();
  // Typed "no", the list is at "note"; List shows its users and puts the whole name into the name box.
  f->ComboBox1->setEditText("no");
  ASSERT_EQ(f->CurrentPosition(), note);
  f->ListClick();
  EXPECT_EQ(f->ComboBox1->currentText(), "note");
  ASSERT_EQ(f->ElementListBox->count(), 2);
  const auto click = [&](int row) {
    QTest::mouseClick(f->ElementListBox->viewport(), Qt::LeftButton, {},
                      f->ElementListBox->visualItemRect(f->ElementListBox->item(row)).center());
  };
  const int nine = f->UserNumbers[0] == 9 ? 0 : 1;
  click(nine);
  EXPECT_EQ(wentTo, 9);
  EXPECT_EQ(activated, 0);
  EXPECT_TRUE(RegistryKindOpen(rkComment));

  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  std::int32_t cat = texts.AddText("the cat sat");
  std::int32_t mat = texts.AddText("a cat on the mat");
  auto& lexicon = Reg<TLexiconRegistry>();
  std::int32_t word = lexicon.AddText("cat");
  lexicon.AddUser(word, cat);
  lexicon.AddUser(word, mat);
  f = Open(lexicon);
  f->show();
  ASSERT_NE(f->TextEdit, nullptr);
  f->ListClick();
  ASSERT_EQ(f->ElementListBox->count(), 2);
  EXPECT_EQ(f->TextEdit->toPlainText().toStdString(), Text(texts, f->UserNumbers[0])) << "the first user previewed";
  click(1);
  EXPECT_EQ(f->TextEdit->toPlainText().toStdString(), Text(texts, f->UserNumbers[1]));
  f->ElementListBox->setCurrentRow(0);
  QTest::keyClick(f->ElementListBox, Qt::Key_Home);
  EXPECT_EQ(f->TextEdit->toPlainText().toStdString(), Text(texts, f->UserNumbers[0]));
}

// Going to a user (Enter or a double click in the user list, or Go) visits it and closes the registry
// window, in every kind: the lexicon window too leaves the text window it opened at the user's text.
TEST_F(RegistryFormTest, GoingToAUserClosesTheWindowInEveryKind) {
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t cat = texts.AddText("the cat sat");
  const std::int32_t mat = texts.AddText("a cat on the mat");
  auto& lexicon = Reg<TLexiconRegistry>();
  const std::int32_t word = lexicon.AddText("cat");
  for (std::int32_t t : {cat, mat}) {
    std::int32_t w = word;
    lexicon.AddUser(w, t);
  }
  auto& comments = Reg<TCommentRegistry>();
  std::int32_t note = comments.AddText("note");
  comments.AddUser(note, 5);
  std::int32_t wentTo = 0;
  RegistryFormLinks().GoToElement = [&](std::int32_t e) { wentTo = e; };
  const std::function<void(TRegistryForm*)> ways[] = {
      [](TRegistryForm* f) { QTest::keyClick(f->ElementListBox, Qt::Key_Return); },
      [](TRegistryForm* f) {
        QListWidget* users = f->ElementListBox;
        const QPoint at = users->visualItemRect(users->item(users->count() - 1)).center();
        QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(users->viewport(), Qt::LeftButton, {}, at);
      },
      [](TRegistryForm* f) { f->Go->click(); }};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    if (TRegistryForm* open = RegistryWindow(rkText)) open->close();
    TRegistryForm* f = Open(lexicon);
    f->show();
    f->ListClick();
    ASSERT_EQ(f->ElementListBox->count(), 2);
    f->ElementListBox->setCurrentRow(1);
    const std::int32_t user = f->UserNumbers[1];
    ways[way](f);
    EXPECT_FALSE(RegistryKindOpen(rkLexicon));
    ASSERT_TRUE(RegistryKindOpen(rkText)) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(RegistryWindow(rkText)->CurrentPosition(), user);

    wentTo = 0;
    f = Open(comments);
    f->show();
    f->ListClick();
    ASSERT_EQ(f->ElementListBox->count(), 1);
    ways[way](f);
    EXPECT_EQ(wentTo, 5);
    EXPECT_FALSE(RegistryKindOpen(rkComment));
  }
}

// The list of users shows each element by its display title, the title the element window bears.
TEST_F(RegistryFormTest, TheUserListShowsTheElementsDisplayTitles) {
  auto& comments = Reg<TCommentRegistry>();
  std::int32_t note = comments.AddText("note");
  for (std::int32_t e : {5, 9}) {
    std::int32_t n = note;
    comments.AddUser(n, e);
  }
  link.titles[5] = "Cats and mats";
  link.titles[9] = "Dogs";
  TRegistryForm* f = Open(comments);
  f->show();
  f->ListClick();
  std::vector<std::pair<std::string, std::int32_t>> rows;
  for (int row = 0; row < f->ElementListBox->count(); ++row)
    rows.emplace_back(f->ElementListBox->item(row)->text().toStdString(), f->UserNumbers[std::size_t(row)]);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int32_t>>{{"Cats and mats", 5}, {"Dogs", 9}}));
}

// Esc in the HTML pane ends its editing and hands the keys to the member list.
TEST_F(RegistryFormTest, EscInTheHtmlPaneEndsItsEditing) {
  TRegistryForm::UseWebPane = true;
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t page = texts.SaveHTMLPage("<p>beta</p>", "beta", 0);
  ASSERT_GT(page, 0);
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(page, true);
  ASSERT_NE(f->HTMLView, nullptr);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  ASSERT_TRUE(f->HTMLView->Editable());
  f->show();
  f->activateWindow();
  QApplication::setActiveWindow(f);
  static_cast<QWidget*>(f->HTMLView)->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(Eventually([&] { return f->HTMLView->isAncestorOf(QApplication::focusWidget()) ||
                                      QApplication::focusWidget() == static_cast<QWidget*>(f->HTMLView); }));
  f->ClearClick();
  EXPECT_FALSE(f->HTMLView->Editable());
  EXPECT_TRUE(f->MemberListBox->hasFocus());
  // Edit text (Ctrl+E) takes the page back into editing; a plain text stays read.
  f->MenuItem("MIEditText")->trigger();
  EXPECT_TRUE(f->HTMLView->Editable());
  const std::int32_t plain = texts.AddText("alpha");
  f->ReloadList("alpha");
  f->GoToMemberIndex(plain, true);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  f->MenuItem("MIEditText")->trigger();
  EXPECT_FALSE(f->HTMLView->Editable());
}

// A page shown in the HTML pane finds the pictures of its parts folder, as in the element window.
TEST_F(RegistryFormTest, AnHtmlPageInThePaneShowsThePicturesOfItsPartsFolder) {
  namespace fs = std::filesystem;
  TRegistryForm::UseWebPane = true;
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t map = texts.SaveHTMLPage("<p>map</p>", "map", 0);
  ASSERT_GT(map, 0);
  std::string file;
  int status = 0;
  std::int32_t p = map;
  texts.GetMemberFile(p, 2, file, false, status);
  ASSERT_EQ(status, sfFound);
  const fs::path page(file);
  const std::string parts = page.stem().string() + "_files";
  fs::create_directories(page.parent_path() / parts);
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString((page.parent_path() / parts / "map.png").string()), "PNG"));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "<p>map <img id=\"pic\" src=\"" + parts + "/map.png\"></p>";
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(map, true);
  ASSERT_NE(f->HTMLView, nullptr);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  const auto js = [&](const QString& script) {
    QVariant v;
    return f->HTMLView->Run(script, v) ? v.toString().toStdString() : std::string("(no answer)");
  };
  ASSERT_TRUE(Eventually([&] { return js("document.getElementById('pic') != null && document.getElementById('pic').complete") == "true"; }));
  EXPECT_EQ(js("document.getElementById('pic').naturalWidth"), "3");
}

TEST_F(RegistryFormTest, AnOriginalRenamedInTheTranslationWindowKeepsTheNameTyped) {
  auto& texts = Reg<TTextRegistry>();
  auto& translations = Reg<TTranslationRegistry>("french");
  link.registries[rkText] = &texts;
  link.registries[rkTranslation] = &translations;
  const std::int32_t hello = texts.AddText("hello");
  const std::int32_t world = texts.AddText("world");
  translations.FillOutUpTo(world);
  translations.RenameMember(hello, "bonjour", false);
  translations.RenameMember(world, "monde", false);
  TRegistryForm* f = Open(translations);
  f->GoToMemberIndex(hello, true);
  ASSERT_NE(f->TextEdit, nullptr);
  ASSERT_EQ(f->TextEdit->toPlainText(), "hello");
  // Typed over the original, as a user does, then another member is chosen.
  f->TextEdit->setFocus();
  f->TextEdit->selectAll();
  QTest::keyClicks(f->TextEdit, "world");
  f->GoToMemberIndex(world, true);
  EXPECT_EQ(Text(texts, hello), "world") << "the name typed, not made unique";
  EXPECT_EQ(Text(texts, world), "world");
}

}  // namespace

// Add in the template chooser of a category: the name dialog takes the activation and gives it back,
// and the new template is ready to be accepted; named here it belongs to no element type.
TEST_F(RegistryFormTest, ATemplateAddedInTheChooserCanBeAcceptedAtOnce) {
  auto& templates = Reg<TTemplateRegistry>();
  TRegistryForm* cats = nullptr;
  TRegistryForm* chooser = OpenTemplateChooser(templates, cats);
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->Accept->isEnabled());
  // The name dialog of Add, as the window sees it: the window goes inactive while the modal dialog is up.
  QWidget dialog;
  dialog.setWindowModality(Qt::ApplicationModal);
  ASSERT_TRUE(MakeActive(dialog));
  sink.AnswerInput("My items");
  chooser->AddClick();
  dialog.hide();
  ASSERT_TRUE(MakeActive(*chooser));
  std::int32_t added = 0;
  ASSERT_TRUE(templates.FindMemberPosition("My items", added));
  EXPECT_EQ(chooser->CurrentPosition(), added);
  EXPECT_EQ(templates.GetMemberFormat(added), 3) << "a template of no element type";
  EXPECT_EQ(templates.GetFilespaceSlot(added), -1) << "no layout block yet";
  ASSERT_TRUE(chooser->Accept->isEnabled());
  QTest::mouseClick(chooser->Accept, Qt::LeftButton);
  EXPECT_EQ(cats->CategoryEditor->Record.ItemTemplate, added);
}

// A chooser left for another window gives up Accept and does not take it back when it is active again:
// the choice is made by opening the chooser anew. Its own modal questions leave Accept as it was.
TEST_F(RegistryFormTest, AChooserLeftForAnotherWindowNeedsOpeningAgain) {
  auto& templates = Reg<TTemplateRegistry>();
  templates.AddText("Items");
  TRegistryForm* cats = nullptr;
  TRegistryForm* chooser = OpenTemplateChooser(templates, cats);
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(chooser->Accept->isEnabled());
  QWidget question;
  question.setWindowModality(Qt::ApplicationModal);
  ASSERT_TRUE(MakeActive(question));
  EXPECT_TRUE(chooser->Accept->isEnabled()) << "a modal question of the window";
  question.hide();
  ASSERT_TRUE(MakeActive(*chooser));
  EXPECT_TRUE(chooser->Accept->isEnabled());

  QWidget other;
  ASSERT_TRUE(MakeActive(other));
  EXPECT_FALSE(chooser->Accept->isEnabled());
  ASSERT_TRUE(MakeActive(*chooser));
  EXPECT_FALSE(chooser->Accept->isEnabled()) << "left for another window";
  EXPECT_EQ(chooser->LinkStatus, lsActive);
  // Opened again, the chooser takes the choice.
  cats->CategoryEditor->LinkTemplateClick();
  EXPECT_TRUE(chooser->Accept->isEnabled());
}

// The active registry window stays above the other windows, and gives that up when another is activated.
TEST_F(RegistryFormTest, TheActiveWindowStaysOnTop) {
  auto& texts = Reg<TTextRegistry>();
  texts.AddText("on top");
  TRegistryForm* f = Open(texts);
  const auto onTop = [f] {
    return f->windowHandle() && (f->windowHandle()->flags() & Qt::WindowStaysOnTopHint) != 0;
  };
  QWidget other;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(MakeActive(*f));
    EXPECT_TRUE(onTop()) << round;
    EXPECT_TRUE(f->isVisible());
    ASSERT_TRUE(MakeActive(other));
    EXPECT_FALSE(onTop()) << round;
    EXPECT_TRUE(f->isVisible());
  }
}

// A chooser owned by a modal dialog (as the text import dialog's template chooser is) and left for that
// dialog is left for another window: it needs opening again.
TEST_F(RegistryFormTest, AChooserLeftForItsModalOwnerNeedsOpeningAgain) {
  auto& templates = Reg<TTemplateRegistry>();
  templates.AddText("Items");
  link.registries[rkTemplate] = &templates;
  QDialog owner;
  owner.setWindowModality(Qt::ApplicationModal);
  ASSERT_TRUE(MakeActive(owner));
  ASSERT_TRUE(OpenRegistryWindow(rkTemplate, 0, &owner));
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_NE(chooser, nullptr);
  chooser->OpenForLink(ltImportTemplate, &owner, 0, 1, 0);
  ASSERT_TRUE(MakeActive(*chooser));
  EXPECT_TRUE(chooser->Accept->isEnabled());
  QWidget question;
  question.setWindowModality(Qt::ApplicationModal);
  ASSERT_TRUE(MakeActive(question));
  EXPECT_TRUE(chooser->Accept->isEnabled()) << "a modal question of the window";
  question.hide();
  ASSERT_TRUE(MakeActive(*chooser));
  // The owner counts as active while the chooser is: wait for the owner's own activation.
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 60000));
  EXPECT_FALSE(chooser->Accept->isEnabled()) << "left for the dialog that owns it";
  EXPECT_EQ(chooser->LinkStatus, lsActive);
  chooser->close();
}

// Going to a member puts it at the top of the page, even near the end of the list.
TEST_F(RegistryFormTest, GoingToAMemberShowsItAtTheTop) {
  auto& r = Reg<TCommentRegistry>();
  std::vector<std::int32_t> positions;
  for (int i = 0; i < 30; ++i) positions.push_back(r.AddText("m" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
  TRegistryForm* f = Open(r, 10);
  for (const int i : {5, 27, 29}) {
    const std::string name = "m" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    f->GoToMemberIndex(positions[std::size_t(i)], true);
    EXPECT_EQ(f->TopIndex, i + 1) << i;
    EXPECT_EQ(f->CurrentIndex, i + 1) << i;
    EXPECT_EQ(Row(f, 0), name) << i;
    EXPECT_EQ(f->ComboBox1->currentText().toStdString(), name) << i;
  }
}

// The status line gives a member file's date and time in the program's short date-time format.
TEST_F(RegistryFormTest, TheStatusLineDatesTheFileInTheShortDateTimeFormat) {
  auto& images = Reg<TImageRegistry>();
  const std::string source = (dir.path() / "pic.png").string();
  ASSERT_TRUE(TPicture::Pattern(40, 20).SaveAs(source, "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t p = AddRegistryObject(images, source, "leaf", true, 0);
  ASSERT_GT(p, 0);
  std::string file;
  int status = 0;
  std::int32_t q = p;
  images.GetMemberFile(q, 0, file, false, status);
  ASSERT_TRUE(std::filesystem::exists(file));
  FormatSettings().ShortDateFormat = "d/m/yyyy";
  FormatSettings().DateSeparator = ".";
  TDateTime written = 0;
  ASSERT_TRUE(FileModifiedDate(file, written));
  int year = 0, month = 0, day = 0;
  DecodeDate(written, year, month, day);
  TRegistryForm* f = Open(images);
  f->ShowPage(1, 1, true);
  const std::string label = f->PathLabel->text().toStdString();
  FormatSettings() = TFormatSettings();
  const std::string date = std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year) + " ";
  EXPECT_NE(label.find(")(" + date), std::string::npos) << label;
  EXPECT_EQ(label.back(), ')') << label;
}

// The status line groups a member file's size in thousands.
TEST_F(RegistryFormTest, TheStatusLineGroupsTheFileSizeInThousands) {
  auto& images = Reg<TImageRegistry>();
  const std::string source = (dir.path() / "pic.png").string();
  ASSERT_TRUE(TPicture::Pattern(120, 80).SaveAs(source, "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t p = AddRegistryObject(images, source, "leaf", true, 0);
  ASSERT_GT(p, 0);
  std::string file;
  int status = 0;
  std::int32_t q = p;
  images.GetMemberFile(q, 0, file, false, status);
  const std::uintmax_t size = std::filesystem::file_size(file);
  ASSERT_GE(size, 1000u);
  std::string grouped = std::to_string(size);
  for (int at = int(grouped.size()) - 3; at > 0; at -= 3) grouped.insert(std::size_t(at), ",");
  TRegistryForm* f = Open(images);
  f->ShowPage(1, 1, true);
  const std::string label = f->PathLabel->text().toStdString();
  EXPECT_NE(label.find(" (" + grouped + " bytes)("), std::string::npos) << label;
}

// A command that reloads the full list without a name shows it from its first member again.
TEST_F(RegistryFormTest, ReloadingWithoutANameShowsTheFirstMember) {
  auto& r = Reg<TCommentRegistry>();
  std::vector<std::int32_t> positions;
  for (int i = 0; i < 100; ++i) {
    positions.push_back(r.AddText("m" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    if (i != 50) r.AddUser(positions.back(), i + 1);
  }
  TRegistryForm* f = Open(r, 10);
  f->GoToMemberIndex(positions[80], true);
  ASSERT_EQ(f->TopIndex, 81);
  sink.Answer(mrAll);
  f->MIDeleteUnusedClick();
  ASSERT_TRUE(r.IsDeletedMember(positions[50]));
  EXPECT_EQ(f->TopIndex, 1);
  EXPECT_EQ(Row(f, 0), "m00");
}

// The name box's panel is as high as the box's font in points + 26, and follows a change of the font.
TEST_F(RegistryFormTest, TheNameBoxPanelFollowsTheFontSize) {
  auto& r = Reg<TCommentRegistry>();
  r.AddText("a");
  TRegistryForm* f = Open(r);
  EXPECT_EQ(f->ComboPanel->maximumHeight(), f->ComboBox1->font().pointSize() + 26);
  EXPECT_EQ(f->ComboPanel->minimumHeight(), f->ComboBox1->font().pointSize() + 26);
  QFont font = f->ComboBox1->font();
  font.setPointSize(20);
  f->ComboBox1->setFont(font);
  EXPECT_EQ(f->ComboPanel->maximumHeight(), 46);
  EXPECT_EQ(f->ComboPanel->minimumHeight(), 46);
}

// A registry window asked for a narrow place at the screen's right edge stays inside the screen: a long path
// in its status line and its row of buttons made it wider than its place, so it opened past the edge.
TEST_F(RegistryFormTest, ANarrowPlaceAtTheScreensEdgeKeepsTheWindowInside) {
  auto& templates = Reg<TTemplateRegistry>();
  TRegistryForm* form = Open(templates);
  form->PathLabel->setText("   " + QString("/home/teacher/collections/").repeated(12) + "info/compon.dat");
  const QRect area = AvailableArea(form);
  const int width = std::min(560, area.width() - 40), height = std::min(400, area.height() - 40);
  SetFormBounds(form, area.right() + 1 - width, area.top() + 10, width, height);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
  EXPECT_LE(form->width(), width);
  EXPECT_TRUE(area.contains(form->frameGeometry()))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " " << form->frameGeometry().width() << "x"
      << form->frameGeometry().height();
  form->close();
}

namespace {

// An RTF text is shown as the page of its document, not as its bare words.
TEST_F(RegistryFormTest, AnRtfTextIsShownAsThePageOfItsDocument) {
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t rtf = AddRtfMember(texts, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Bold} and plain words\\par}");
  ASSERT_GT(rtf, 0);
  ASSERT_EQ(texts.GetMemberFormat(rtf), tfRTF);
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(rtf, true);
  ASSERT_NE(f->TextEdit, nullptr);
  EXPECT_EQ(f->TextEdit->toPlainText().trimmed(), "Bold and plain words");
  QTextCursor bold(f->TextEdit->document());
  bold.setPosition(1);
  EXPECT_GE(bold.charFormat().fontWeight(), QFont::Bold) << f->TextEdit->toHtml().toStdString();
  bold.setPosition(8);
  EXPECT_LT(bold.charFormat().fontWeight(), QFont::Bold);
}

// An RTF text edited in the HTML pane is saved as a page: the text becomes an HTML text named by the
// page's words, and the element window reloads it.
TEST_F(RegistryFormTest, AnRtfTextEditedInTheHtmlPaneBecomesAnHtmlText) {
  TRegistryForm::UseWebPane = true;
  int reloads = 0;
  RegistryFormLinks().InvalidateComponents = [&](bool) { ++reloads; };
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  const std::int32_t rtf = AddRtfMember(texts, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Bold} and plain words\\par}");
  const std::int32_t other = texts.AddText("zeta");
  TRegistryForm* f = Open(texts);
  f->GoToMemberIndex(rtf, true);
  ASSERT_NE(f->HTMLView, nullptr);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  std::string page;
  ASSERT_TRUE(f->HTMLView->StoredText(page));
  EXPECT_NE(page.find("<b>Bold</b>"), std::string::npos) << page;
  EXPECT_TRUE(f->HTMLView->Editable());
  ASSERT_TRUE(f->HTMLView->SetHTMLText("<p>Edited <b>words</b></p>"));
  f->HTMLView->MarkModified();
  f->GoToMemberIndex(other, true);
  EXPECT_EQ(texts.GetMemberFormat(rtf), tfHTML);
  EXPECT_NE(texts.ReadHTMLPage(rtf).find("Edited <b>words</b>"), std::string::npos) << texts.ReadHTMLPage(rtf);
  EXPECT_EQ(Text(texts, rtf), "Edited words");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

// The lexicon window's preview of a text is edited with full access (only read otherwise); its edits go
// into that text when another text is previewed and when the window closes.
TEST_F(RegistryFormTest, TheLexiconPreviewIsEditedIntoItsText) {
  TRegistryForm::UseWebPane = true;
  auto& texts = Reg<TTextRegistry>();
  link.registries[rkText] = &texts;
  std::int32_t cat = texts.SaveHTMLPage("<p>the cat sat</p>", "the cat sat", 0);
  std::int32_t mat = texts.SaveHTMLPage("<p>a cat on the mat</p>", "a cat on the mat", 0);
  ASSERT_GT(cat, 0);
  ASSERT_GT(mat, 0);
  auto& lexicon = Reg<TLexiconRegistry>();
  std::int32_t word = lexicon.AddText("cat");
  lexicon.AddUser(word, cat);
  lexicon.AddUser(word, mat);
  TRegistryForm* f = Open(lexicon);
  f->show();
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f, 60000));
  ASSERT_NE(f->HTMLView, nullptr);
  f->ListClick();
  ASSERT_EQ(f->ElementListBox->count(), 2);
  const std::int32_t first = f->UserNumbers[0], second = f->UserNumbers[1];
  ASSERT_EQ(f->HTMLMember, first);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  EXPECT_TRUE(f->HTMLView->Editable());
  ASSERT_TRUE(f->HTMLView->SetHTMLText("<p>the dog sat</p>"));
  f->HTMLView->MarkModified();
  QTest::mouseClick(f->ElementListBox->viewport(), Qt::LeftButton, {},
                    f->ElementListBox->visualItemRect(f->ElementListBox->item(1)).center());
  EXPECT_EQ(f->HTMLMember, second);
  EXPECT_NE(texts.ReadHTMLPage(first).find("the dog sat"), std::string::npos) << texts.ReadHTMLPage(first);
  EXPECT_EQ(Text(texts, first), "the dog sat");
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  ASSERT_TRUE(f->HTMLView->SetHTMLText("<p>a dog on the mat</p>"));
  f->HTMLView->MarkModified();
  f->close();
  EXPECT_EQ(Text(texts, second), "a dog on the mat");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  // Without full access the preview is only read.
  SetAccessLevel(alLearnOnly);
  f = Open(lexicon);
  ASSERT_TRUE(f->HTMLView->WaitForDocument());
  EXPECT_FALSE(f->HTMLView->Editable());
  SetAccessLevel(alFullAccess);
}

// A program member has no pane: the window shows its status line only.
TEST_F(RegistryFormTest, AProgramMemberShowsOnlyItsStatusLine) {
  auto& programs = Reg<TBinaryRegistry>();
  programs.AddText("tool");
  TRegistryForm* f = Open(programs);
  EXPECT_EQ(f->EditedPosition, 1);
  EXPECT_EQ(f->OLEView, nullptr);
  EXPECT_EQ(f->TextEdit, nullptr);
  EXPECT_EQ(f->findChild<QPushButton*>("OpenDocument"), nullptr);
  EXPECT_FALSE(f->PathLabel->text().isEmpty());
}

// Ctrl+A adds a member from the name box too, where the focus is when the window opens; adding in a
// subset, or in a sorted view, returns to it.
TEST_F(RegistryFormTest, AddRunsFromTheNameBoxAndReturnsToTheSubset) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"alpha", "gamma"}) r.AddText(name);
  std::int32_t beta = r.AddText("beta");
  r.AddUser(beta, 7);
  TRegistryForm* f = Open(r);
  f->show();
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f, 60000));
  ASSERT_TRUE(f->ComboBox1->hasFocus());
  f->ComboBox1->setEditText("al");
  sink.AnswerInput("delta");
  QTest::keyClick(f->ComboBox1, Qt::Key_A, Qt::ControlModifier);
  std::int32_t delta = 0;
  EXPECT_TRUE(r.FindMemberPosition("delta", delta)) << ::testing::PrintToString(sink.prompts);
  EXPECT_EQ(f->CurrentPosition(), delta);

  f->MemberListBox->item(0)->setCheckState(Qt::Checked);
  f->MISelectedSubsetClick();
  ASSERT_EQ(r.CurrentSubset, 1);
  sink.AnswerInput("epsilon");
  QTest::mouseClick(f->Add, Qt::LeftButton);
  EXPECT_TRUE(Contains(NamesInOrder(r), "epsilon"));
  EXPECT_EQ(r.CurrentSubset, 1);
  EXPECT_EQ(f->RegistrySize(), 1);
  EXPECT_EQ(f->SavedSubset, 1);

  f->SortRegistry(stUseFrequency);
  ASSERT_TRUE(r.SortedSubset);
  const int sorted = r.CurrentSubset;
  sink.AnswerInput("zeta");
  QTest::mouseClick(f->Add, Qt::LeftButton);
  EXPECT_TRUE(Contains(NamesInOrder(r), "zeta"));
  EXPECT_EQ(r.CurrentSubset, sorted);
  EXPECT_TRUE(r.SortedSubset);
  EXPECT_FALSE(f->ComboBox1->isEnabled());
  EXPECT_EQ(Row(f, 0), "beta") << "the sort order is kept";
  f->close();
}

// The find dialog comes back to the top after a search, also when nothing was found; the replace
// dialog opens with the search text in both its boxes.
TEST_F(RegistryFormTest, TheSearchDialogsFollowTheSearchText) {
  auto& r = Reg<TCommentRegistry>();
  for (const char* name : {"cat one", "dog"}) r.AddText(name);
  TRegistryForm* f = Open(r);
  f->show();
  f->MenuItem("MIFindFirst")->trigger();
  ASSERT_NE(f->FindDialog, nullptr);
  ASSERT_TRUE(f->FindDialog->isVisible());
  struct TRaises : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ZOrderChange) ++count;
      return false;
    }
  } raises;
  f->FindDialog->installEventFilter(&raises);
  f->FindEdit->setText("bird");
  QTest::mouseClick(f->FindDialog->findChild<QPushButton*>("FindNextBtn"), Qt::LeftButton);
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"bird\"");
  EXPECT_GE(raises.count, 1);
  f->FindEdit->setText("cat");
  QTest::mouseClick(f->FindDialog->findChild<QPushButton*>("FindNextBtn"), Qt::LeftButton);
  f->MenuItem("MIReplace")->trigger();
  ASSERT_NE(f->ReplaceDialog1, nullptr);
  EXPECT_EQ(f->ReplaceFindEdit->text(), "cat");
  EXPECT_EQ(f->ReplaceWithEdit->text(), "cat");
  f->close();
}

// The template chooser of a category opens below the button that asked for it, inside the screen.
TEST_F(RegistryFormTest, TheTemplateChooserOpensBelowItsButton) {
  auto& categories = Reg<TCategoryRegistry>();
  auto& templates = Reg<TTemplateRegistry>();
  link.registries[rkTemplate] = &templates;
  CollectionSettings.RegistryWindow.W = 300;
  CollectionSettings.RegistryWindow.H = 200;
  TRegistryForm* cats = Open(categories);
  ASSERT_NE(cats->CategoryEditor, nullptr);
  const QRect area = AvailableArea(cats);
  SetFormBounds(cats, area.left(), area.top(), 300, 200);
  cats->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cats, 60000));
  QToolButton* button = cats->CategoryEditor->LinkTemplate;
  QTest::mouseClick(button, Qt::LeftButton);
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_NE(chooser, nullptr);
  const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
  ASSERT_TRUE(area.contains(QRect(below, chooser->frameGeometry().size())));
  EXPECT_EQ(chooser->frameGeometry().topLeft(), below);
  // Asked from near the screen's lower right corner, the chooser stays inside.
  SetFormBounds(cats, area.right() - 300, area.bottom() - 200, 300, 200);
  QTest::mouseClick(cats->CategoryEditor->LinkTaskTemplate, Qt::LeftButton);
  EXPECT_TRUE(area.contains(chooser->frameGeometry()))
      << chooser->frameGeometry().x() << "," << chooser->frameGeometry().y();
  chooser->close();
  cats->close();
}

}  // namespace

namespace {

// Deleting the whole registry on a full disk: the first refused write is told once, and the members after
// it are left as they are without a box each.
TEST_F(RegistryFormTest, DeletingTheWholeRegistryOnAFullDiskSaysSoOnce) {
  auto& r = Reg<TCommentRegistry>();
  for (int i = 0; i < 30; ++i) r.AddText("comment " + std::to_string(i));
  TRegistryForm* f = Open(r);
  struct TUngateAll { ~TUngateAll() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  GuardWrites({link.basePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "", 1, 200});
  sink.Clear();
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  f->MIDeleteAllMembersClick();
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  std::vector<std::string> told;
  for (const auto& s : sink.shown)
    if (s.kind == TMsgDlgKind::Error || s.kind == TMsgDlgKind::Fatal) told.push_back(s.text);
  EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  EXPECT_FALSE(r.IsDeletedMember(30));
}

}  // namespace

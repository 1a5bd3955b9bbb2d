// The Help menu's small windows and the FAQ answer form, driven offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>

#include "collection/settings.h"
#include "exchange/file_choosers.h"
#include "exchange/ui/file_browser.h"
#include "foundation/desktop_files.h"
#include "foundation/pictures.h"
#include "registries/media_members.h"
#include "element_window/element_templates.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/mail.h"
#include "main_window_fixture.h"
#include "platform/ini.h"
#include "shell/questionnaire.h"
#include "shell/collection_chooser.h"
#include "shell/ui/about_box.h"
#include "shell/ui/collection_chooser_dialog.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/faq_dialog.h"
#include "shell/ui/questionnaire_dialog.h"
#include "shell/ui/tips_dialog.h"
#include "support/fake_mail_program.h"

namespace fs = std::filesystem;

namespace {

class ShellDialogsTest : public MainWindowTest {
 protected:
  void TearDown() override {
    QODDialogHook = nullptr;
    MainWindowTest::TearDown();
  }
  std::string Tips() { return program + "/bin/tips.txt"; }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ShellDialogsTest, TipOfTheDayStepsRemembersAndDeletes) {
  std::ofstream(Tips()) << "Q: Capital of France?\r\nA: Paris\r\nQ: 2+2?\r\nA: 4\r\nQ: Red planet?\r\nA: Mars\r\n";
  const std::int32_t count = TheCollection().ElementCount();
  QODDialogHook = [](TQODDlg& d) {
    EXPECT_EQ(d.Question->toPlainText(), "Capital of France?");
    d.NextQuestion->click();
    EXPECT_EQ(d.Question->toPlainText(), "2+2?");
    d.Remember->click();  // becomes an item
    EXPECT_EQ(d.Question->toPlainText(), "Red planet?");
    d.DeleteBtn->click();
    EXPECT_EQ(d.Question->toPlainText(), "Capital of France?");
    d.ShowTipsBox->setChecked(false);
    d.CloseBtn->click();
  };
  QAction* item = main->findChild<QAction*>("MITipOfTheDay");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  Drain();
  EXPECT_FALSE(main->Settings.ShowTips);
  // The shown tip went to the end; the remembered and the deleted ones left the file.
  EXPECT_EQ(ReadFile(Tips()), " \r\nq: Capital of France?\r\na: Paris\r\n \r\n");
  ASSERT_EQ(TheCollection().ElementCount(), count + 1);
  EXPECT_EQ(ElWind->Components().GetComponentText(1), "2+2?");
  EXPECT_EQ(ElWind->Components().GetComponentText(2), "4");
  std::string title;
  TheCollection().GetDisplayTitle(TheCollection().ElementCount(), title);
  EXPECT_EQ(title, "2+2?");

  // The last tip deleted: "No more questions", the option off, the file gone.
  main->Settings.ShowTips = true;
  QODDialogHook = [](TQODDlg& d) { d.DeleteBtn->click(); };
  item->trigger();
  EXPECT_EQ(sink.Last(), "No more questions");
  EXPECT_FALSE(main->Settings.ShowTips);
  EXPECT_FALSE(fs::exists(Tips()));
}

// Without a tips file the command is there all the same: it says so and turns the start-up tips off.
TEST_F(ShellDialogsTest, TipOfTheDayWithoutATipsFileSaysNoMoreQuestions) {
  fs::remove(Tips());
  main->Settings.ShowTips = true;
  QAction* item = main->findChild<QAction*>("MITipOfTheDay");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(main->HelpMenu, nullptr);
  emit main->HelpMenu->aboutToShow();
  EXPECT_TRUE(item->isEnabled());
  sink.Clear();
  item->trigger();
  Drain();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"No more questions"});
  EXPECT_FALSE(main->Settings.ShowTips);
  EXPECT_FALSE(fs::exists(Tips()));
}

// Escape closes the tip as Close does: the next start begins with the following tip, and the keys go
// to the element window at once, also when the main window was the last one active (as at start-up).
TEST_F(ShellDialogsTest, TipOfTheDayClosedByEscapeMovesOnAndGivesTheElementWindowTheKeys) {
  std::ofstream(Tips()) << "Q: Capital of France?\r\nA: Paris\r\nQ: 2+2?\r\nA: 4\r\n";
  main->show();
  main->activateWindow();
  Drain();
  bool closed = false;
  QTimer::singleShot(0, [&] {
    auto* tip = dynamic_cast<TQODDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Question->toPlainText(), "Capital of France?");
    QTest::keyClick(tip, Qt::Key_Escape);
    closed = true;
  });
  ShowQuestionOfTheDay(false);
  Drain();
  ASSERT_TRUE(closed);
  const std::string file = ReadFile(Tips());
  EXPECT_LT(file.find("2+2?"), file.find("Capital of France?")) << file;
  EXPECT_EQ(QApplication::activeWindow(), ElWind);
  EXPECT_TRUE(ElWind->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ShellDialogsTest, QuestionnaireSavesSendsAndReads) {
  FakeMailProgram mail(dir.File("mail"));
  {
    TQuestions d;
    d.Lines["Country"]->setText("Norway");
    d.Memos["Like"]->setPlainText("first\nsecond");
    d.VersionBoxes[2]->setChecked(true);
    d.ProgramButtons[1]->setChecked(true);
    d.OK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_NE(mail.Arguments().find(QuestionnaireSubject), std::string::npos) << mail.Arguments();
  EXPECT_NE(mail.Arguments().find("________PROGRAM GRADE:\r\nReliable product"), std::string::npos);
  TIniFile ini(program + "/bin/questionnaire.ini");
  EXPECT_EQ(ini.ReadString("Q", "Like", ""), "first\xC2\xA9second");
  TQuestions again;
  EXPECT_EQ(again.Memos["Like"]->toPlainText(), "first\nsecond");
  EXPECT_TRUE(again.VersionBoxes[2]->isChecked());
  EXPECT_TRUE(again.ProgramButtons[1]->isChecked());
  EXPECT_TRUE(again.MethodButtons[5]->isChecked());
  // Cancel keeps nothing of what was typed.
  again.Lines["Country"]->setText("Chile");
  again.Cancel->click();
  EXPECT_EQ(TIniFile(program + "/bin/questionnaire.ini").ReadString("Q", "Country", ""), "Norway");
  TAddressDlg contact;
  EXPECT_NE(contact.Reseller->toPlainText().indexOf("E-mail: "), -1);
}

// The FAQ file is chosen in the program's own file browser, starting where the typed path points.
TEST_F(ShellDialogsTest, FAQFileIsChosenInTheProgramsFileBrowser) {
  TReference ref;
  TFAQDlg d("Why?", ref);
  const std::string chosen = dir.File("faq.htm");
  std::ofstream(chosen) << "<p>faq</p>";
  TFileBrowserRequest asked;
  FileBrowserHook = [&](const TFileBrowserRequest& request) {
    asked = request;
    return TFileBrowserReply{chosen, {}};
  };
  d.FAQPath->setText(QString::fromStdString(dir.File("old.htm")));
  QTest::mouseClick(d.ChooseFAQPath, Qt::LeftButton);
  FileBrowserHook = nullptr;
  EXPECT_EQ(d.FAQPath->text().toStdString(), chosen);
  EXPECT_TRUE(asked.OpenMode);
  EXPECT_TRUE(std::filesystem::equivalent(asked.Folder, dir.File("."))) << asked.Folder;
}

// The element window's Save to file asks for the template file in the main window's save dialog: in the
// collection's files folder (made for it), proposing "Noname.tpl"; a name without extension gets ".TPL".
TEST_F(ShellDialogsTest, ATemplateFileIsNamedInTheMainWindowsSaveDialog) {
  ASSERT_NE(ShowFirstItem(), 0);
  sink.Clear();
  const std::string folder = TemplateFilesFolder(TheCollection(), false);
  std::error_code ec;
  fs::remove(folder, ec);  // only an empty one
  QAction* save = ElWind->findChild<QAction*>("MISaveToFile");
  ASSERT_NE(save, nullptr);
  ElWind->UpdateTemplateMenu();
  ASSERT_TRUE(save->isEnabled());

  std::vector<TFileBrowserRequest> asked;
  std::string reply;
  FileBrowserHook = [&](const TFileBrowserRequest& request) {
    asked.push_back(request);
    return TFileBrowserReply{reply, {}};
  };
  struct TCase {
    std::string reply, written;
  };
  for (const TCase& c : {TCase{"", ""}, TCase{folder + "/words", folder + "/words.TPL"},
                         TCase{folder + "/cards.tpl", folder + "/cards.tpl"}}) {
    reply = c.reply;
    asked.clear();
    save->trigger();
    Drain();
    ASSERT_EQ(asked.size(), 1u) << c.reply;
    EXPECT_FALSE(asked[0].OpenMode);
    EXPECT_EQ(asked[0].Title, "Name for a template file");
    EXPECT_EQ(asked[0].Filter, "Item Template|*.TPL");
    EXPECT_EQ(asked[0].FileName, "Noname.tpl");
    EXPECT_TRUE(fs::is_directory(asked[0].Folder)) << asked[0].Folder;
    EXPECT_TRUE(fs::equivalent(asked[0].Folder, folder, ec)) << asked[0].Folder;
    if (!c.written.empty()) { EXPECT_NE(ReadFile(c.written).find("ComponentNo="), std::string::npos) << c.written; }
  }
  // Loading asks in the same browser, under its own title and filter.
  asked.clear();
  reply.clear();
  QAction* load = ElWind->findChild<QAction*>("MILoadTemplateFromFile");
  ASSERT_NE(load, nullptr);
  load->trigger();
  Drain();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].OpenMode);
  EXPECT_EQ(asked[0].Title, "Select a template file");
  EXPECT_EQ(asked[0].Filter, "Template file|*.TPL");
  EXPECT_EQ(asked[0].FileName, "Noname.tpl");
  FileBrowserHook = nullptr;
  EXPECT_FALSE(fs::exists(folder + "/words")) << "the name without extension is not written as typed";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ShellDialogsTest, FAQAnswerIsMailedAndKept) {
  FakeMailProgram mail(dir.File("mail"));
  TReference ref;
  ref.SenderEMail = "hans@uni.de";
  ref.Title = "Intervals <why>";
  ref.Date = "Jan 02, 2026, 10:00:00";
  TFAQDlg d("How long?", ref);
  // One of the two forms stays on.
  EXPECT_TRUE(d.HTMLFAQBox->isChecked());
  d.HTMLFAQBox->setChecked(false);
  EXPECT_TRUE(d.WikiFAQBox->isChecked());
  d.HTMLFAQBox->setChecked(true);
  d.WikiFAQBox->setChecked(false);
  d.Answer->setFocus();
  QTest::keyClicks(d.Answer, "As long as needed & more");
  // Cancel with a modified answer asks; No keeps the dialog open.
  sink.Answer(mrNo);
  d.Cancel->click();
  EXPECT_EQ(sink.Last(), "Abandon message?");
  d.OK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const std::string faq = ReadFile(TheCollection().BasePath + "/reports/faq.htm");
  EXPECT_NE(faq.find("(hans, Germany, Jan 02, 2026, 10:00:00)"), std::string::npos) << faq;
  EXPECT_NE(faq.find("Intervals &lt;why&gt;"), std::string::npos);
  EXPECT_NE(faq.find("As long as needed &amp; more"), std::string::npos);
  EXPECT_NE(mail.Arguments().find("FAQ #"), std::string::npos) << mail.Arguments();
  EXPECT_NE(mail.Arguments().find("---------- hans, Germany, asked:"), std::string::npos) << mail.Arguments();
}

// The FAQ file typed in the form is kept for the next answer, whichever of the two forms is written.
TEST_F(ShellDialogsTest, TheTypedFAQFileIsKeptWhenOnlyTheWikiPageIsWritten) {
  FakeMailProgram mail(dir.File("mail"));
  TReference ref;
  ref.SenderEMail = "ann@example.org";
  const std::string typed = dir.File("answers.htm");
  {
    TFAQDlg d("Why?", ref);
    d.HTMLFAQBox->setChecked(false);
    ASSERT_TRUE(d.WikiFAQBox->isChecked());
    d.FAQPath->setText(QString::fromStdString(typed));
    d.Answer->setPlainText("Because.");
    d.OK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  TFAQDlg again("Why?", ref);
  EXPECT_EQ(again.FAQPath->text().toStdString(), typed);
  EXPECT_FALSE(fs::exists(typed)) << "no HTML entry was asked for";
}

TEST_F(ShellDialogsTest, TipOfTheDayHelpKeyShowsItsPage) {
  std::ofstream(Tips()) << "Q: Capital of France?\r\nA: Paris\r\n";
  const std::string folder = program + "/help/help/";
  std::ofstream(folder + "qod.htm") << "<html>question of the day</html>";
  systemUi.opened.clear();
  QODDialogHook = [](TQODDlg& d) {
    QTest::keyClick(d.NextQuestion, Qt::Key_F1);
    d.CloseBtn->click();
  };
  ShowQuestionOfTheDay(false);
  Drain();
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + folder + "qod.htm"});
}

TEST_F(ShellDialogsTest, FAQFormComesBackWhereItWasLeft) {
  TReference ref;
  ref.SenderEMail = "ann@example.org";
  QWidget other;
  other.show();
  QPoint left;
  {
    TFAQDlg d("Why?", ref);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 60000));
    d.setGeometry(40, 30, 500, 400);
    Drain();
    left = d.pos();
    // Leaving it keeps its placement.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
    d.hide();
  }
  TFAQDlg again("Why?", ref);
  again.show();
  again.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again, 60000));
  Drain();
  EXPECT_EQ(again.pos(), left);
  EXPECT_EQ(again.size(), QSize(500, 400));
  again.hide();
}

// The Help menu's windows, the status bar and the collection chooser speak in the main window's font, not
// in their owner's: the element window owns most of them.
TEST_F(ShellDialogsTest, TheSmallWindowsSpeakInTheMainWindowsFont) {
  QFont font = main->font();
  font.setPointSize(font.pointSize() + 5);
  main->setFont(font);
  std::ofstream(Tips()) << "Q: Capital of France?\r\nA: Paris\r\n";
  bool showTips = true;
  TRecentCollections recent;
  TIniFile ini(dir.File("chooser.ini"));
  QWidget* owner = ElWind;
  std::vector<std::unique_ptr<QWidget>> windows;
  windows.push_back(std::make_unique<TQODDlg>(showTips, owner));
  windows.push_back(std::make_unique<TAddressDlg>(owner));
  windows.push_back(std::make_unique<TFAQDlg>("Why?", TReference{}, owner));
  windows.push_back(std::make_unique<TContributions>(owner));
  windows.push_back(std::make_unique<TTargetDlg>(recent, ini, nullptr, owner));
  windows.push_back(std::make_unique<TStatBar>(owner));
  for (const auto& w : windows) EXPECT_EQ(w->font().pointSize(), font.pointSize()) << w->objectName().toStdString();
}

}  // namespace

// The collection and export commands choose their files in the program's file browser, which opens
// under the name of its kind of file (the files it previews then name it).
TEST_F(ShellDialogsTest, FileDialogsAreTitledByTheirKindOfFile) {
  std::vector<std::string> titles;
  FileBrowserHook = [&](const TFileBrowserRequest& request) {
    TFileBrowser browser(nullptr, request);
    Drain();
    titles.push_back(browser.windowTitle().toStdString());
    return TFileBrowserReply{};
  };
  InstallFileChooserHooks();
  struct TCase {
    std::function<void()> command;
    std::string title;
  };
  for (const TCase& c : {TCase{[&] { main->MIOpenClick(); }, "Korvantis collection"},
                         TCase{[&] { main->MINewClick(); }, "Korvantis collection"},
                         TCase{[&] { main->findChild<QAction*>("MIExportText")->trigger(); }, "Text files"}}) {
    titles.clear();
    c.command();
    Drain();
    ASSERT_EQ(titles.size(), 1u) << c.title;
    EXPECT_EQ(titles[0], c.title);
  }
  FileBrowserHook = nullptr;
  ChooseAnyFile = nullptr;
  ChooseSaveFileHook = nullptr;
  ChoosePictureFile = nullptr;
  ChooseRegistryFile = nullptr;
}

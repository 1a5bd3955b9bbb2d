// The options dialog on the running program with scripted answers: what acts at once and stays after
// Cancel, what OK applies, the collection password, the fonts, the languages and the default element
// picked in the contents window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "support/rtf_member.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "main_window_fixture.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/password_hash.h"
#include "registries/registry.h"
#include "registries/stylesheets.h"
#include "registries/ui/stylesheet_editor.h"
#include "shell/localization.h"
#include "shell/options_table.h"
#include "shell/ui/localization_ui.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/toolbar_dock.h"
#include "foundation/help.h"
#include "foundation/ui/ui_helpers.h"
#include "support/open_watch.h"

namespace {

// The base fixture has already started the program and opened its sample collection, so the tests
// build TOptions straight on the running main window. What they queue in sink answers the
// questions and password prompts that the program asks.
class OptionsUiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Start-up may leave messages in the sink. They go here, because several tests later expect it
    // to be empty or read its last message.
    sink.Clear();
  }
  // The cast is unchecked, so the name must be that of a check box.
  QCheckBox* Box(TOptions& d, const char* name) { return static_cast<QCheckBox*>(d.Control(name)); }
  // Runs act while polling for the modal box it opens; then runs inModal on it (it must close it).
  void WhileModal(const std::function<void()>& act, const std::function<void(QWidget*)>& inModal) {
    // A modal box holds act in its own event loop, so the code after act cannot reach it. The
    // timer goes on firing inside that loop and hands the box to inModal. If inModal leaves the
    // box open, act does not return.
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // Polls of 10 ms give the box about two seconds. The 200th empty poll gives up without
      // running inModal, so a test that depends on inModal has to check for itself that it ran.
      if (!modal && ++tries < 200) return;
      // The timer stops before inModal runs, because inModal may process events itself and a
      // further tick would start it a second time.
      poll.stop();
      if (modal) inModal(modal);
    });
    poll.start(10);
    act();
    // Ends the polling when act returned before any poll found a box.
    poll.stop();
  }
};

// Whether a contents window last heard that a modal window blocks it.
class BlockWatch : public QObject {
 public:
  // The last event wins: a window that is blocked and then released ends up false, which is also
  // the value when no such event came.
  bool blocked = false;
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The filter sits on the application and sees the events of every object, so those of windows
    // other than the contents window have to be sorted out here.
    if ((e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked) &&
        qobject_cast<TContentsWindow*>(watched))
      blocked = e->type() == QEvent::WindowBlocked;
    // The watch only listens: false lets the event go on to its receiver.
    return false;
  }
};

// The access button changes the running program at once, so reject has nothing to undo. The
// forgetting index and the children limit are brought into range by their bars, and OK stores the
// values in range.
TEST_F(OptionsUiTest, ReadOnlyAccessStaysAfterCancelAndOkClampsTheForgettingIndex) {
  {
    TOptions dialog(*main);
    QTest::mouseClick(dialog.ReadOnlyButton, Qt::LeftButton);
    EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
    dialog.reject();
  }
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
  // Full access has to be back before the second dialog, whose OK is expected to write to the
  // collection.
  SetAccessLevel(alFullAccess);

  // 25 lies above the bar's maximum of 20. The dialog opens at 20, and OK then replaces the stored
  // 25 by 20 although nobody moved the bar.
  TheCollection().Header.DefaultForgettingIndex = 25;
  TOptions dialog(*main);
  EXPECT_EQ(dialog.FI->value(), 20);
  EXPECT_EQ(dialog.FILabel->text(), "20 %");
  dialog.ChildrenLimit->setValue(2);  // below the bar's minimum
  EXPECT_EQ(dialog.Control("ChildrenLimitLabel")->property("text").toString(), "5");
  // Return pressed in the bar counts as OK. The 2 set above was raised to the bar's minimum, so 5
  // is what arrives in ChildrenPerBranchLimit.
  QTest::keyClick(dialog.ChildrenLimit, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(TheCollection().Header.DefaultForgettingIndex, 20);
  EXPECT_EQ(ChildrenPerBranchLimit, 5);
}

// The exclusions work inside the open dialog, between controls of different kinds too: ticking the
// semi-leech box moves the radio choice from LeechForget to LeechWizard. The collection's settings
// change when OK is pressed.
TEST_F(OptionsUiTest, SwitchesThatExcludeEachOtherAndTheirValuesOnOk) {
  TOptions dialog(*main);
  QTest::mouseClick(Box(dialog, "TranslationOnMouseMove"), Qt::LeftButton);
  QTest::mouseClick(Box(dialog, "TranscriptionOnMouseMove"), Qt::LeftButton);
  EXPECT_FALSE(Box(dialog, "TranslationOnMouseMove")->isChecked());
  auto* forget = static_cast<QRadioButton*>(dialog.Control("LeechForget"));
  QTest::mouseClick(forget, Qt::LeftButton);
  EXPECT_FALSE(Box(dialog, "UseSemiLeechesBox")->isChecked());
  QTest::mouseClick(Box(dialog, "UseSemiLeechesBox"), Qt::LeftButton);
  EXPECT_TRUE(static_cast<QRadioButton*>(dialog.Control("LeechWizard"))->isChecked());
  // Cancelled: the collection's switches are as they were.
  dialog.reject();
  EXPECT_FALSE(CollectionSettings.PhoneticOnMouseMove);
  // A new dialog reads the settings again, so the leech choice made in the cancelled one is gone
  // and OK carries just the transcription click.
  TOptions again(*main);
  QTest::mouseClick(Box(again, "TranscriptionOnMouseMove"), Qt::LeftButton);
  again.OKBtnClick();
  EXPECT_TRUE(CollectionSettings.PhoneticOnMouseMove);
  EXPECT_EQ(CollectionSettings.LeechMode, 1);
}

// The custom sounds' edits, play buttons and their labels are there only with custom sounds, from the
// opening on.
TEST_F(OptionsUiTest, TheCustomSoundControlsAndTheirLabelsFollowTheSoundMode) {
  // The mode is set before the dialog is built, because the first loop checks the state at
  // opening, before any click.
  CollectionSettings.SoundMode = 1;
  TOptions dialog(*main);
  const char* names[] = {"SuccessSoundEdit", "FailureSoundEdit", "PlaySuccess", "PlayFailure", "SuccessSoundLabel",
                         "FailureSoundLabel"};
  for (const char* name : names) {
    QWidget* w = dialog.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    // What follows the mode is whether a control is enabled; its visibility is not looked at.
    EXPECT_FALSE(w->isEnabled()) << name;
  }
  // Custom enables the six controls and None disables them again, so the change is checked in both
  // directions within one dialog.
  QTest::mouseClick(static_cast<QRadioButton*>(dialog.Control("smCustomButton")), Qt::LeftButton);
  for (const char* name : names) EXPECT_TRUE(dialog.findChild<QWidget*>(name)->isEnabled()) << name;
  QTest::mouseClick(static_cast<QRadioButton*>(dialog.Control("smNoneButton")), Qt::LeftButton);
  for (const char* name : names) EXPECT_FALSE(dialog.findChild<QWidget*>(name)->isEnabled()) << name;
  dialog.reject();
}

// Runs a password through its whole life: set with a confirmation, stored as a hash, asked for by
// an access button, and cleared. Each step depends on the one before, since the second dialog
// needs the password that the first one stored.
TEST_F(OptionsUiTest, ThePasswordIsVerifiedStoredAsAHashAndGuardsTheAccessButtons) {
  {
    TOptions dialog(*main);
    QTest::keyClicks(dialog.PasswordEdit, "abc");
    EXPECT_TRUE(sink.prompts.empty()) << "no password yet: nothing to confirm";
    // One answer is queued. After the mismatch the next prompt finds no answer left, which counts
    // as cancelling.
    sink.TypePassword("abd");  // a mismatch, then the verification is cancelled
    dialog.OKBtnClick();
    // A cancelled verification keeps the dialog open with "abc" still in the field, so the second
    // OK can go on with the same dialog.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(TheCollection().PasswordHash(), "");
    sink.TypePassword("abc");
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const std::string hash = TheCollection().PasswordHash();
  // The hash is checked through VerifyPassword and not against a fixed text, so the test does not
  // depend on the form of the hash.
  EXPECT_TRUE(VerifyPassword(hash, "abc"));
  // The hash belongs to the collection and must not appear in its settings file as well.
  EXPECT_FALSE(TheCollection().Settings->ValueExists("Access", "Password hash"));

  sink.Clear();
  TOptions dialog(*main);
  // Just a hash is kept, so the field cannot show the password and opens empty even when one is
  // set.
  EXPECT_TRUE(dialog.PasswordEdit->text().isEmpty());
  // The access buttons ask it; a wrong answer leaves the access as it was.
  sink.TypePassword("wrong");
  QTest::mouseClick(dialog.LearnOnlyButton, Qt::LeftButton);
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
  // The click alone would leave LearnOnlyButton checked. After a refused password the buttons have
  // to show the access still in force.
  EXPECT_TRUE(dialog.FullAccessButton->isChecked());
  // The first keystroke asks the old one; the right one lets the password be cleared without more.
  sink.TypePassword("abc");
  QTest::keyClick(dialog.PasswordEdit, Qt::Key_X);
  EXPECT_EQ(sink.prompts.back(), "Enter old password:");
  dialog.PasswordEdit->clear();
  QTest::keyClick(dialog.PasswordEdit, Qt::Key_Backspace);
  // No further answer is queued here. The click succeeds because the old password, once given,
  // holds for the rest of this dialog.
  QTest::mouseClick(dialog.LearnOnlyButton, Qt::LeftButton);
  EXPECT_EQ(CurrentAccessLevel(), alLearnOnly);
  // OK with the emptied field removes the password, and no confirmation is asked for an empty one.
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(TheCollection().PasswordHash(), "");
}

// Covers the change of an existing password through real focus and real keys, because the prompt
// for the old password is tied to entering the field.
TEST_F(OptionsUiTest, ChangingAPasswordAsksTheOldOneOnceBeforeTypingAndADifferentRepeatSaysSo) {
  TheCollection().SetPassword("abc");
  TOptions dialog(*main);
  // Entering the field asks, before any key reaches it; the keys then all go to the field.
  sink.TypePassword("abc");
  dialog.show();
  dialog.activateWindow();
  // A widget gets the keyboard focus only in an active window, and the prompt hangs on that focus,
  // so the test waits for activation first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
  // The field's page has to be the current one, as a widget on a hidden page cannot take the
  // focus.
  dialog.PageControl->setCurrentWidget(dialog.PasswordEdit->parentWidget());
  dialog.PasswordEdit->setFocus(Qt::TabFocusReason);
  // The prompt may come after setFocus has returned, so it is waited for and not expected at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.prompts.empty(); }, 60000));
  ASSERT_EQ(sink.prompts, (std::vector<std::string>{"Enter old password:"}));
  EXPECT_TRUE(dialog.PasswordEdit->text().isEmpty());
  // The prompt takes the focus away for a while. It has to come back to the field, or the keys
  // that follow would be lost.
  EXPECT_TRUE(dialog.PasswordEdit->hasFocus());
  QTest::keyClicks(dialog.PasswordEdit, "xyz12");
  EXPECT_EQ(dialog.PasswordEdit->text(), "xyz12");
  EXPECT_EQ(sink.prompts.size(), 1u) << "asked once";
  // A repeat that differs says so (no error box, no wrong password); the right one is then taken.
  sink.Clear();
  // Both repeats are used up by a single OK: "xyz13" differs from "xyz12" and brings one
  // information message, then the verification asks again and "xyz12" passes.
  sink.TypePassword("xyz13");
  sink.TypePassword("xyz12");
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty());
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Information).size(), 1u);
  EXPECT_NE(sink.Texts(TMsgDlgKind::Information)[0].find("differ"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(TheCollection().PasswordHash(), "xyz12"));
}

TEST_F(OptionsUiTest, ReadOnlyAccessWritesNothingToTheCollectionSettings) {
  SetAccessLevel(alReadOnly);
  // The key is removed first, so finding it after OK could only mean that the dialog wrote it.
  TheCollection().Settings->DeleteKey("Learning", "Sound mode");
  TOptions dialog(*main);
  QTest::mouseClick(static_cast<QRadioButton*>(dialog.Control("smDefaultButton")), Qt::LeftButton);
  dialog.OKBtnClick();
  // The setting in memory and the one in the file are checked apart: the mode is 1 for the running
  // program, while the file stays without the key.
  EXPECT_EQ(CollectionSettings.SoundMode, 1);
  EXPECT_FALSE(TheCollection().Settings->ValueExists("Learning", "Sound mode"));
}

TEST_F(OptionsUiTest, TheHelpSourceChosenIsTheOneTheHelpKeyUsesAndTheSettingsFileKeeps) {
  HelpSettings.OnlineAddress = "https://help.example.org/";
  const std::string local = "file://" + program + "/help/help/";
  systemUi.opened.clear();
  // The state before any choice: the help key opens the local page, at the place for the element
  // window.
  QTest::keyClick(ElWind, Qt::Key_F1);
  ASSERT_EQ(systemUi.opened, std::vector<std::string>{local + "index.htm#element"});

  // Choice 1 leads to the online page and choice 3 back to the local one, so each pass changes the
  // source. Choice 3 has to come last, because the end of the test expects 3 in the settings file.
  for (const auto& [choice, opened] : {std::pair{1, std::string("https://help.example.org/help/element.htm")},
                                       std::pair{3, local + "index.htm#element"}}) {
    {
      TOptions dialog(*main);
      auto* help = static_cast<QComboBox*>(dialog.Control("HelpSystem"));
      help->setCurrentIndex(choice);
      QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    }
    systemUi.opened.clear();
    QTest::keyClick(ElWind, Qt::Key_F1);
    EXPECT_EQ(systemUi.opened, std::vector<std::string>{opened}) << choice;
    // The default of -1 stands for a missing key, so this shows that OK changed the source in
    // memory without writing the file.
    EXPECT_EQ(TIniFile(program + "/bin/korvantis.ini").ReadInteger("Help", "Source", -1), -1)
        << "written while the program runs";
    // The next dialog shows the source in use.
    TOptions again(*main);
    EXPECT_EQ(static_cast<QComboBox*>(again.Control("HelpSystem"))->currentIndex(), choice);
    again.reject();
  }
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  // The settings file has it once the program ends.
  main->close();
  // The settings are read after the main window is gone, when the end-of-run save is over. The
  // fixture's TearDown resets the pointer again, which does nothing once it is empty.
  main.reset();
  EXPECT_EQ(TIniFile(program + "/bin/korvantis.ini").ReadInteger("Help", "Source", -1), 3);
}

// The limits apply to whatever the font dialog returns: 20 becomes 14 and 4 becomes 6. Both
// windows, the saved setting and the text measuring have to agree on the limited size.
TEST_F(OptionsUiTest, AnInterfaceFontIsKeptBetweenSixAndFourteenPoints) {
  TOptions dialog(*main);
  for (auto [chosen, applied] : {std::pair{20, 14}, std::pair{4, 6}}) {
    // The copy in the capture is needed because chosen is a structured binding, which a C++17
    // lambda may not capture directly. Returning true stands for OK in the font dialog.
    main->FontDialogHook = [chosen = chosen](TFont& font) {
      font.SetSize(chosen);
      return true;
    };
    dialog.InterfaceFontButtonClick();
    for (QWidget* w : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(ElWind)}) {
      TFont shown;
      FromQFont(w->font(), shown);
      EXPECT_EQ(shown.Size(), applied);
    }
    EXPECT_EQ(main->Settings.Font.Size(), applied);
    // A single letter in a width of 1000 leaves room to spare, so the result is the interface
    // font's own size, 14 and then 6.
    EXPECT_EQ(FitFontSize("x", 1000), applied) << "measured in points";
  }
}

// Follows a language from its name to the changed menus: the name is asked for, the table is
// filled in and saved, and the choice in the list then translates the main window.
TEST_F(OptionsUiTest, ANewInterfaceLanguageIsEditedAndThenChosen) {
  TOptions dialog(*main);
  dialog.LocalizationCombo->setCurrentText("None");
  // The name becomes a file name in the translation folder, so one that leads out of that folder
  // has to be refused.
  sink.AnswerInput("../evil");
  dialog.LocalizationClick();
  EXPECT_EQ(sink.Last(), "Invalid file name: ../evil");
  sink.AnswerInput("Deutsch");
  // Takes the place of the table's modal run: it edits the cells, presses OK and returns the
  // result that the caller would have got from the user.
  dialog.RunDialog = [](QDialog& d) {
    auto& table = static_cast<TTranslationTable&>(d);
    // Column 1 holds the translations. Row 0 is the File menu's caption and row 3 is Exit, as the
    // checks further down show.
    table.StringGrid->item(0, 1)->setText("&Datei");
    table.StringGrid->item(3, 1)->setText("&Beenden");
    table.OKClick();
    return int(QDialog::Accepted);
  };
  dialog.LocalizationClick();
  // The level matters for the captions below, because the interface is translated at the lower
  // levels.
  EXPECT_EQ(main->UserLevel(), 0);
  TIniFile file(TranslationFileName("Deutsch"));
  // The file's key is the English caption without its "&", while the value keeps the "&" that
  // marks the underlined letter.
  EXPECT_EQ(file.ReadString("Translation", "Exit", ""), "&Beenden");
  // The list offers it; choosing it switches the interface at once.
  ASSERT_GE(dialog.LocalizationCombo->findText("Deutsch"), 0);
  dialog.LocalizationCombo->setCurrentIndex(dialog.LocalizationCombo->findText("Deutsch"));
  dialog.LocalizationComboClick();
  EXPECT_EQ(main->FileMenu->title(), "&Datei");
  EXPECT_EQ(main->findChild<QAction*>("MIExit")->text(), "&Beenden");
  EXPECT_EQ(main->Language, "Deutsch");
  EXPECT_TRUE(InterfaceTranslated(*main));
  // Back to none: the File menu speaks English again.
  dialog.LocalizationCombo->setCurrentIndex(dialog.LocalizationCombo->findText("None"));
  dialog.LocalizationComboClick();
  EXPECT_EQ(main->FileMenu->title(), "&File");
}

// A language chosen below Middle translates the interface: the hints go off with it, and the contents
// window's bottom bar, the one the lower levels see, speaks the language.
TEST_F(OptionsUiTest, ALanguageAtBeginnerTurnsTheHintsOffAndTranslatesTheContentsBottomBar) {
  std::filesystem::create_directories(TranslationFolder());
  // Insert is left out on purpose: a caption without an entry keeps its English text, which the
  // last row of the table below expects.
  std::ofstream(TranslationFileName("Deutsch")) << "[Translation]\nView=Zeigen\nLearn=Lernen\nAdd=Neu\n";
  main->SetLevel(0);
  // The hints are turned on and checked first; otherwise finding them off afterwards would prove
  // nothing.
  main->SetHints(true);
  ASSERT_TRUE(main->Dock->HintsBox->isChecked());
  SetLanguage(*main, "Deutsch", true, false);
  EXPECT_TRUE(InterfaceTranslated(*main));
  EXPECT_FALSE(main->Dock->HintsBox->isChecked());
  EXPECT_FALSE(main->Dock->HintsOn());
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  const struct {
    const char* name;
    const char* text;
  } captions[] = {{"ViewBtn", "Zeigen"}, {"LearnBtn", "Lernen"}, {"AddBtn", "Neu"}, {"InsertBtn", "Insert"}};
  for (const auto& c : captions) {
    QAction* a = contents->findChild<QAction*>(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text().toStdString(), c.text) << c.name;
  }
  SetLanguage(*main, "None", true, false);
  EXPECT_EQ(contents->findChild<QAction*>("ViewBtn")->text(), "View");
}

// The translation table from the options dialog, control by control: its caption and font, Export with
// its replace question, Import of a file from elsewhere (its language's file is read), and Delete, which
// closes it and empties the list.
TEST_F(OptionsUiTest, TheTranslationTableExportsImportsChoosesAFontAndDeletes) {
  // This file says "&Quitter", while the file of the same name in the translation folder will say
  // "&Fermer", so the text in the grid tells which of the two Import read.
  const std::string outside = dir.File("elsewhere/Francais.tra");
  std::filesystem::create_directories(std::filesystem::path(outside).parent_path());
  std::ofstream(outside) << "[Translation]\nExit=&Quitter\n";
  std::vector<TFileBrowserRequest> asked;
  std::string chosen;
  // The hook is global and the one set below refers to local variables, so the old one is kept and
  // put back once the table has closed.
  const auto browser = FileBrowserHook;
  // Answers with whatever chosen holds at that moment and records each request, so the titles,
  // filters and folders can be compared after the run.
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{chosen, {}};
  };
  main->FontDialogHook = [](TFont& font) {
    font.Name = "Serif Test";
    font.SetSize(12);
    return true;
  };
  const std::string copy = JoinPath(TranslationFolder(), "Kopie.tra");
  TOptions dialog(*main);
  dialog.LocalizationCombo->setCurrentText("None");
  sink.AnswerInput("Deutsch");
  int result = -1;
  dialog.RunDialog = [&](QDialog& d) {
    auto& table = static_cast<TTranslationTable&>(d);
    EXPECT_TRUE(table.windowTitle().endsWith(QString::fromStdString(" Deutsch (" + TranslationFileName("Deutsch") + ")")))
        << table.windowTitle().toStdString();
    EXPECT_EQ(table.FontName->text(), main->font().family());
    table.FontButton->click();
    EXPECT_EQ(table.FontName->text(), "Serif Test");
    EXPECT_EQ(table.StringGrid->item(3, 1)->font().family(), "Serif Test");
    EXPECT_EQ(InterfaceTranslation().Font.Name, "Serif Test");
    // Export: a new file is written at once; an existing one only after Yes.
    table.StringGrid->item(3, 1)->setText("&Beenden");
    chosen = copy;
    table.Export->click();
    EXPECT_EQ(TIniFile(copy).ReadString("Translation", "Exit", ""), "&Beenden");
    EXPECT_EQ(TIniFile(copy).ReadString("Font", "Interface Font Name", ""), "Serif Test");
    // The text differs from the one exported before, so the copy would show it if No had failed to
    // stop the writing.
    table.StringGrid->item(3, 1)->setText("&Schliessen");
    sink.Answer(mrNo);
    table.Export->click();
    EXPECT_NE(sink.Last().find("Do you want to replace translation table?"), std::string::npos) << sink.Last();
    EXPECT_EQ(TIniFile(copy).ReadString("Translation", "Exit", ""), "&Beenden");
    // Import: the chosen file names the language whose file in the translation folder fills the grid.
    std::ofstream(JoinPath(TranslationFolder(), "Francais.tra")) << "[Translation]\nExit=&Fermer\n";
    chosen = outside;
    table.Import->click();
    EXPECT_EQ(table.StringGrid->item(3, 1)->text(), "&Fermer");
    // Import fills the grid but does not change the language being edited: the table still belongs
    // to Deutsch, the language that Delete removes next.
    EXPECT_EQ(InterfaceTranslation().Language(), "Deutsch");
    // Delete: asked, the file goes, the language is none and the table closes.
    const std::string file = TranslationFileName(InterfaceTranslation().Language());
    std::ofstream(file) << "[Translation]\n";  // as OK would have saved it
    sink.Answer(mrYes);
    table.Delete->click();
    EXPECT_EQ(sink.Last(), "Do you want to delete " + file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(InterfaceTranslation().LanguageIsSet()) << InterfaceTranslation().Language();
    EXPECT_FALSE(table.isVisible());
    // The result is read while the table still exists. Delete closes it as rejected, so the caller
    // does not take it for an OK.
    result = table.result();
    return result;
  };
  dialog.LocalizationClick();
  FileBrowserHook = browser;
  EXPECT_EQ(result, int(QDialog::Rejected));
  // Two exports and one import. The count also keeps the index into requests below within its
  // three rows.
  ASSERT_EQ(asked.size(), 3u);
  const struct {
    const char* title;
    const char* fileName;
    bool open;
  } requests[] = {{"Save translation table", "Deutsch.tra", false},
                  {"Save translation table", "Deutsch.tra", false},
                  {"Load translation table", "*.TRA", true}};
  for (std::size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asked[i].Title, requests[i].title);
    EXPECT_EQ(asked[i].Filter, "Translation|*.TRA");
    EXPECT_EQ(asked[i].FileName, requests[i].fileName);
    EXPECT_EQ(asked[i].Folder, TranslationFolder());
    EXPECT_EQ(asked[i].OpenMode, requests[i].open);
  }
  // findText gives -1 for a missing entry. Deutsch went with its file, while Francais and Kopie
  // are listed because the test put files of those names in the translation folder.
  EXPECT_LT(dialog.LocalizationCombo->findText("Deutsch"), 0);
  EXPECT_GE(dialog.LocalizationCombo->findText("Francais"), 0);
  EXPECT_GE(dialog.LocalizationCombo->findText("Kopie"), 0);
}

// Each time the translation table becomes the active window the translations have the focus, wherever
// it was before (a button that opened a dialog, another window).
TEST_F(OptionsUiTest, TheTranslationTableGivesTheFocusToTheTranslationsOnActivation) {
  TTranslationTable table(*main);
  table.show();
  table.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&table, 60000));
  EXPECT_EQ(table.focusWidget(), table.StringGrid);
  // Column 0 is chosen so that the return can be seen to move the cell to the translations in
  // column 1 while it keeps row 5.
  table.StringGrid->setCurrentCell(5, 0);
  table.OK->setFocus();
  // A second window has to take over the activation first, since activating a window that is
  // already active would bring no new event.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  table.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&table, 60000));
  EXPECT_EQ(table.focusWidget(), table.StringGrid);
  EXPECT_EQ(table.StringGrid->currentRow(), 5);
  EXPECT_EQ(table.StringGrid->currentColumn(), 1);
}

// A language's interface font is the element window's own font, not only its learning buttons'; without a
// language the element window speaks in the main window's font again.
TEST_F(OptionsUiTest, TheInterfaceFontIsTheElementWindowsFont) {
  std::filesystem::create_directories(TranslationFolder());
  std::ofstream(TranslationFileName("Deutsch"))
      << "[Translation]\nExit=&Beenden\n[Font]\nInterface Font Name=Serif Test\nInterface Font Size=13\n";
  // Reads the size through TFont, so it is compared in the same unit as the 13 in the translation
  // file.
  const auto size = [](const QFont& font) {
    TFont shown;
    FromQFont(font, shown);
    return shown.Size();
  };
  SetLanguage(*main, "Deutsch", true, false);
  EXPECT_EQ(ElWind->font().family(), "Serif Test");
  EXPECT_EQ(size(ElWind->font()), 13);
  // The return to None also shows that the language's font is not left behind in the element
  // window.
  SetLanguage(*main, "None", true, false);
  EXPECT_EQ(ElWind->font().family(), main->font().family());
  EXPECT_EQ(size(ElWind->font()), size(main->font()));
}

TEST_F(OptionsUiTest, DeletingATranslationTakesOnlyFilesOfThatName) {
  const std::string folder = JoinPath(TheCollection().BasePath, "translat");
  std::filesystem::create_directories(folder);
  // For the name "de" the files de.ptr, de.idx and DE.txt belong together, whatever their
  // extension or case, while de2.ptr and dex.ptr are other names. Read as a pattern, "d*" would
  // have matched the whole set.
  for (const char* name : {"de.ptr", "de.idx", "de2.ptr", "dex.ptr", "DE.txt", "d*.ptr"})
    std::ofstream(JoinPath(folder, name)) << "x";
  TOptions dialog(*main);
  // A name with a pattern character is a name, not a pattern.
  dialog.TranslationCombo->setCurrentText("d*");
  // One deletion is given two answers, so Yes is queued twice before each click.
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  dialog.DeleteTranslationClick();
  EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "d*.ptr")));
  EXPECT_TRUE(std::filesystem::exists(JoinPath(folder, "de.ptr")));
  dialog.TranslationCombo->setCurrentText("de");
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  dialog.DeleteTranslationClick();
  EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "de.ptr")));
  EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "de.idx")));
  EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "DE.txt")));
  EXPECT_TRUE(std::filesystem::exists(JoinPath(folder, "de2.ptr")));
  EXPECT_TRUE(std::filesystem::exists(JoinPath(folder, "dex.ptr")));
  // After the deletion the collection must not go on naming a translation whose files are gone.
  EXPECT_EQ(TheCollection().TranslationName, "NONE");
}

// The default element's title and the collection's font names are shown as they are: markup in them is no
// page, and a picture it names is not read.
TEST_F(OptionsUiTest, TitlesAndFontNamesFromTheCollectionAreShownAsTheyAreAndReadNoFile) {
  const std::string secret = dir.File("secret.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The picture has to be a real, readable file; otherwise a label that did treat the markup as a
  // page would have nothing to open and the test would pass for the wrong reason.
  ASSERT_TRUE(image.save(QString::fromStdString(secret), "PNG"));
  const std::string markup = "<img src=" + secret + "> & more";
  const std::int32_t chosen = TheCollection().FirstChild(1);
  ASSERT_GT(chosen, 0);
  TheCollection().SetElementTitle(chosen, markup);
  CollectionSettings.DefaultElement = chosen;
  TheCollection().PhoneticFontName = markup;
  // The watch starts after the picture is written, so the test's own access does not count, and
  // before the dialog exists, so a read while it is built does.
  TOpenWatch watch(secret);
  ASSERT_TRUE(watch.Watching());
  TOptions dialog(*main);
  dialog.show();
  for (QLabel* label : {dialog.DefaultElement, dialog.PhoneticFontName}) {
    SCOPED_TRACE(label->objectName().toStdString());
    // Grabbing forces the label to be painted even when its page is not the one on view. Rich text
    // would load its picture by then at the latest.
    label->grab();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(dialog.DefaultElement->text().toStdString(), ElementCaption(chosen));
  EXPECT_NE(ElementCaption(chosen).find(markup), std::string::npos);
  EXPECT_EQ(dialog.PhoneticFontName->text().toStdString(), markup);
  EXPECT_FALSE(watch.Opened()) << "a label drew a name as a page and read the picture it names";
  dialog.reject();
}

// The dialog is modal, yet the user has to work in the contents window to choose. The test accepts
// one choice, then starts a second and cancels the dialog in the middle of it, and checks that no
// picking is left over.
TEST_F(OptionsUiTest, TheDefaultElementIsPickedInTheContentsWindowWhileTheDialogIsModal) {
  const std::int32_t chosen = TheCollection().FirstChild(1);
  ASSERT_GT(chosen, 0);
  CollectionSettings.DefaultElement = chosen;
  BlockWatch watch;
  // Installed on the application before the dialog opens, so the block that its opening may bring
  // is seen as well as the release that picking needs.
  qApp->installEventFilter(&watch);
  bool reached = false;
  WhileModal([&] { OpenOptionsDialog(*main); }, [&](QWidget* modal) {
    auto* dialog = qobject_cast<TOptions*>(modal);
    ASSERT_NE(dialog, nullptr);
    // WhileModal gives up silently when no box appears, so the flag is what proves that the checks
    // in this function ran.
    reached = true;
    // Picked: the contents window answers the modal dialog.
    QTest::mouseClick(dialog->SelectDefaultElement, Qt::LeftButton);
    // The click clears the old choice at once, before a new one is made: 0 is stored and shown as
    // "Last used".
    EXPECT_EQ(CollectionSettings.DefaultElement, 0);
    EXPECT_EQ(dialog->DefaultElement->text(), "Last used");
    TContentsWindow* contents = ContentsWindow();
    ASSERT_NE(contents, nullptr);
    EXPECT_TRUE(contents->isVisible());
    EXPECT_FALSE(watch.blocked) << "the modal dialog leaves its picker usable";
    EXPECT_TRUE(contents->Pick.Picking());
    EXPECT_EQ(contents->Pick.Mode, PickMode::DefaultElement);
    // MakeVisible goes to the element in the tree and AcceptClick takes it, which writes the
    // setting, updates the dialog's label and minimizes the contents window.
    contents->MakeVisible(chosen, true);
    contents->AcceptClick();
    EXPECT_EQ(CollectionSettings.DefaultElement, chosen);
    EXPECT_EQ(dialog->DefaultElement->text().toStdString(), ElementCaption(chosen));
    EXPECT_TRUE(contents->isMinimized());
    // Picking again and cancelling the dialog: the picking ends with it, "Last used" stays.
    QTest::mouseClick(dialog->SelectDefaultElement, Qt::LeftButton);
    // Another page is chosen just before Cancel, to be compared with the page at the next opening:
    // the page is remembered even from a cancelled dialog.
    dialog->PageControl->setCurrentIndex(1);
    dialog->reject();
  });
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(reached);
  // The second click had already cleared the setting, and cancelling does not bring back the
  // element accepted before.
  EXPECT_EQ(CollectionSettings.DefaultElement, 0);
  ASSERT_NE(ContentsWindow(), nullptr);
  EXPECT_FALSE(ContentsWindow()->Pick.Picking());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // The next opening shows the page the user left.
  TOptions again(*main);
  EXPECT_EQ(again.PageControl->currentIndex(), 1);
}

TEST_F(OptionsUiTest, TranslationAndPhoneticFontsAndTheFontSamples) {
  // The hook below changes the font's name alone, so this value has to survive both the choice and
  // OK.
  TheCollection().TranslationCharset = 238;
  main->FontDialogHook = [](TFont& font) {
    font.Name = "DejaVu Serif";
    return true;
  };
  {
    TOptions dialog(*main);
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Control("ChooseTransFont")), Qt::LeftButton);
    // The label shows the new font at once, although the collection gets it later; the two are
    // checked apart.
    EXPECT_EQ(dialog.TransFontName->text(), "DejaVu Serif");
    EXPECT_EQ(TheCollection().TranslationFontName, "") << "the translation font is stored on OK";
    // The phonetic font is taken at once, Cancel or not.
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Control("ChoosePhoneticFont")), Qt::LeftButton);
    EXPECT_EQ(TheCollection().PhoneticFontName, "DejaVu Serif");
    // The highlighter font's sample shows the font chosen.
    QTest::mouseClick(dialog.HighlightFontButton, Qt::LeftButton);
    EXPECT_EQ(TheCollection().HighlighterFont.Name, "DejaVu Serif");
    EXPECT_EQ(dialog.HighlightSample->font().family(), "DejaVu Serif");
    dialog.reject();
  }
  // After Cancel the translation font is still unset while the phonetic font has stayed, which is
  // the difference between the two buttons.
  EXPECT_EQ(TheCollection().TranslationFontName, "");
  EXPECT_EQ(TheCollection().PhoneticFontName, "DejaVu Serif");
  TOptions dialog(*main);
  QTest::mouseClick(static_cast<QPushButton*>(dialog.Control("ChooseTransFont")), Qt::LeftButton);
  dialog.OKBtnClick();
  EXPECT_EQ(TheCollection().TranslationFontName, "DejaVu Serif");
  EXPECT_EQ(TheCollection().TranslationCharset, 238) << "the character set is not the font dialog's to change";
}

TEST_F(OptionsUiTest, ThePhoneticListNamesEachPairOnceAndKeepsAMissingChoice) {
  const std::string folder = JoinPath(ProgramFolder(), "phonetic");
  std::filesystem::create_directories(folder);
  // A name is listed when its files 1 and 2 are both there: ENGLISH1 and ENGLISH2 give ENGLISH,
  // german1 and german2 give german. The .rtx file adds no second german, and x.ptr, without a
  // number, gives no entry.
  for (const char* name : {"ENGLISH1.PTR", "ENGLISH2.PTR", "german1.ptr", "german2.ptr", "german1.rtx", "x.ptr"})
    std::ofstream(JoinPath(folder, name)) << "x";
  // No file has this name. It is added at the end of the list and selected, so that OK does not
  // replace the collection's choice with another entry.
  TheCollection().PhoneticName = "GONE";
  TOptions dialog(*main);
  QStringList shown;
  for (int i = 0; i < dialog.PhoneticCombo->count(); ++i) shown << dialog.PhoneticCombo->itemText(i);
  EXPECT_EQ(shown, QStringList({"NONE", "ENGLISH", "german", "GONE"}));
  EXPECT_EQ(dialog.PhoneticCombo->currentText(), "GONE");
  dialog.OKBtnClick();
  EXPECT_EQ(TheCollection().PhoneticName, "GONE") << "OK alone changes no transcription";
}

TEST_F(OptionsUiTest, TheStylesheetButtonEditsTheTextOfTheDefaultStylesheet) {
  TOptions dialog(*main);
  std::string shown;
  WhileModal([&] { QTest::mouseClick(dialog.StylesheetBtn, Qt::LeftButton); }, [&](QWidget* modal) {
    if (auto* editor = qobject_cast<TStylesheetEditor*>(modal)) {
      // The member, the style's name and the file are joined into one text, so a single comparison
      // shows that the editor opened on member 0, "Text", of the default stylesheet.
      shown = std::to_string(editor->Member) + " " + editor->ComboBox1->currentText().toStdString() + " " +
              editor->FileName;
      editor->CloseBtnClick();
    } else {
      // Any other box is closed too, so that the click can return. shown then stays empty and the
      // comparison below fails.
      modal->close();
    }
  });
  EXPECT_EQ(shown, "0 Text " + DefaultStylesheetFile());
}

TEST_F(OptionsUiTest, TheReadToolbarChoosesTheHighlighterOfTheElementWindow) {
  QAction* choose = nullptr;
  // The action is recognised by its shellItem property, which carries the menu item's name; the
  // object name is not consulted.
  for (QAction* a : main->findChildren<QAction*>())
    if (a->property("shellItem").toString() == "MIChooseHighlighter") choose = a;
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(choose->isEnabled());
  // With rich text current, the main window's highlighter font choice runs.
  const std::int32_t e = TheCollection().FirstChild(1);
  // Builds an element with one rich text component. It is saved before the element window goes
  // there, so the window loads the new component and can make it the current one.
  TComponentData set(&TheCollection());
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRTF));
  set.SetCoordinates(1, 10, 10, 400, 120);
  set.SetTextItem(1,
                  AddRtfMember(*TheCollection().TextRegistry, 
                      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rich words long enough to be stored as rich text\\par}"),
                  false);
  ASSERT_TRUE(set.Save(e));
  ElWind->GoToElement(e);
  // The choice depends on the current component, so the rich text is made current before the
  // action is triggered.
  ElWind->Components().SetCurrentComponent(1);
  main->FontDialogHook = [](TFont& font) {
    font.Name = "DejaVu Sans Mono";
    return true;
  };
  choose->trigger();
  EXPECT_EQ(TheCollection().HighlighterFont.Name, "DejaVu Sans Mono");
}

}  // namespace

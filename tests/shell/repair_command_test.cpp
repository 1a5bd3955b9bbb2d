// The repair from the main window: the options dialog and its presets, File > Repair collection with
// its key, the refusal on a read-only header, and the collection open again afterwards with its report.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/file_calls.h"
#include "shell/ui/main_actions.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/repair.h"
#include "collection/ui/recovery_dialog.h"
#include "components/naming.h"
#include "support/eventually.h"
#include "support/interrupted_runs.h"
#include "collection/ui/rep_history_form.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/ui/window_placement_ui.h"
#include "shell/ui/kr_main.h"
#include "main_window_fixture.h"
#include "shell/ui/main_actions.h"

namespace {

class RepairCommandTest : public ProgramStartTest {
 protected:
  void SetUp() override {
    ProgramStartTest::SetUp();
    RepairOptionsHook = [](int kind) {
      kinds().push_back(kind);
      return answer();
    };
    kinds().clear();
    answer() = 1;
  }
  void TearDown() override {
    ProgramStartTest::TearDown();
    RepairOptionsHook = nullptr;
  }
  static std::vector<int>& kinds() {
    static std::vector<int> k;
    return k;
  }
  static int& answer() {
    static int a = 1;
    return a;
  }
};

TEST(RecoveryDialogTest, PresetsEnablingAndOK) {
  // The command: only Basic; the upgrade also the registries, translation and history.
  PresetRepairOptions(1);
  {
    TRecoveryDialog d(false, true, nullptr);
    d.FormShow();
    EXPECT_TRUE(d.BasicRecoveryButton->isChecked());
    EXPECT_TRUE(d.VerifyRepHistButton->isChecked());
    EXPECT_TRUE(d.RecoverRegistriesButton->isChecked());
    EXPECT_FALSE(d.RebuildTranslationButton->isEnabled()) << "no translation registry";
    EXPECT_FALSE(d.Backup->isChecked());
    EXPECT_FALSE(d.CancelBtn->isEnabled()) << "an upgrade cannot be left unrepaired";
  }
  PresetRepairOptions(0);
  TRecoveryDialog d(true, false, nullptr);
  d.FormShow();
  EXPECT_TRUE(d.CancelBtn->isEnabled());
  EXPECT_FALSE(d.VerifyRepHistButton->isChecked());
  // With a translation registry the Translation box follows the Registries box.
  d.RecoverRegistriesButton->setEnabled(true);
  d.RecoverRegistriesButton->setChecked(true);
  EXPECT_TRUE(d.RebuildTranslationButton->isEnabled());
  d.RebuildTranslationButton->setChecked(true);
  d.RecoverRegistriesButton->setChecked(false);
  EXPECT_FALSE(d.RebuildTranslationButton->isEnabled());
  EXPECT_FALSE(d.RebuildTranslationButton->isChecked());
  // Ticked again, Registries gives the Translation box back as it left it, cleared, whatever the preset.
  RepairOptions.Translation = true;
  d.RecoverRegistriesButton->setChecked(true);
  EXPECT_TRUE(d.RebuildTranslationButton->isEnabled());
  EXPECT_FALSE(d.RebuildTranslationButton->isChecked());
  EXPECT_FALSE(d.CheckAll->icon().isNull());
  // Check all: everything but the lexicon (and the backup, which this build cannot make).
  d.CheckAllClick();
  EXPECT_TRUE(d.BasicRecoveryButton->isChecked());
  EXPECT_TRUE(d.CheckFilespaceButton->isChecked());
  EXPECT_TRUE(d.RecoverRegistriesButton->isChecked());
  EXPECT_TRUE(d.VerifyTasklistsButton->isChecked());
  EXPECT_FALSE(d.RebuildLexiconButton->isChecked());
  d.VerifyRepHistButton->setChecked(true);
  d.OKBtn->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(RepairOptions.Basic);
  EXPECT_TRUE(RepairOptions.RepetitionHistory);
  EXPECT_TRUE(RepairOptions.Filespace);
  EXPECT_TRUE(RepairOptions.Registries && RepairOptions.Tasklists);
  EXPECT_FALSE(RepairOptions.Lexicon || RepairOptions.Backup);
}

// With a translation registry the Translation box can be chosen from the start, whatever the Registries
// box shows; its tick comes from the preset.
TEST(RecoveryDialogTest, TranslationIsOfferedWhenTheCollectionHasATranslationRegistry) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    PresetRepairOptions(kind);
    TRecoveryDialog d(true, kind == 1, nullptr);
    d.FormShow();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    EXPECT_TRUE(d.RebuildTranslationButton->isEnabled());
    EXPECT_EQ(d.RebuildTranslationButton->isChecked(), kind == 1);
    EXPECT_EQ(d.RecoverRegistriesButton->isChecked(), kind == 1);
    if (kind == 0) {
      // Each underlined letter belongs to one control.
      std::map<QString, QStringList> owners;
      for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        owners[QKeySequence::mnemonic(b->text()).toString()] << b->text();
      owners.erase(QString());
      for (const auto& [letter, texts] : owners)
        EXPECT_EQ(texts.size(), 1) << letter.toStdString() << ": " << texts.join(", ").toStdString();
      // Ticked by the user with its letter and kept by OK, with Registries left off.
      d.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 60000));
      QTest::keyClick(d.windowHandle(), QKeySequence::mnemonic(d.RebuildTranslationButton->text())[0].key(), Qt::AltModifier);
      // A box's letter clicks it as a short press does.
      EXPECT_TRUE(Eventually([&] { return d.RebuildTranslationButton->isChecked(); }));
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_TRUE(RepairOptions.Translation);
      EXPECT_FALSE(RepairOptions.Registries);
    }
  }
}

// With Cancel disabled (an upgrade to complete) neither Esc nor the close box leave the dialog.
TEST(RecoveryDialogTest, EscAndTheCloseBoxLeaveOnlyWhereCancelDoes) {
  for (const bool upgrade : {true, false}) {
    SCOPED_TRACE(upgrade);
    PresetRepairOptions(upgrade ? 1 : 0);
    TRecoveryDialog d(false, upgrade, nullptr);
    d.FormShow();
    d.setResult(-1);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    EXPECT_EQ(d.CancelBtn->isEnabled(), !upgrade);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.isVisible(), upgrade);
    EXPECT_EQ(d.result(), upgrade ? -1 : int(QDialog::Rejected));
    if (upgrade) {
      EXPECT_FALSE(d.close());
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(d.result(), -1);
      QTest::keyClick(d.OKBtn, Qt::Key_Space);
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_FALSE(d.isVisible());
    }
  }
}

TEST_F(RepairCommandTest, FileMenuRepairsTheOpenCollectionAndOpensItAgain) {
  const std::string a = MakeCollection("Alpha");
  Start({a});
  ASSERT_TRUE(CollectionIsOpen());
  main->SetLevel(2);
  QAction* item = main->FileMenu->findChild<QAction*>("MIRecover");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F12));
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(item->isEnabled());
  // A damaged counter, mended by the repair.
  TheCollection().Header.Memorized = 7;
  TheCollection().WriteDataRecord(false);
  const std::string base = TheCollection().BasePath;
  sink.Clear();
  item->trigger();
  Drain();
  EXPECT_EQ(kinds(), std::vector<int>{0});
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_TRUE(SameText(TheCollection().BasePath, base));
  EXPECT_EQ(TheCollection().Header.Memorized, 0);
  EXPECT_FALSE(RepairInProgress);
  EXPECT_TRUE(std::filesystem::exists(base + "/reports/Recover.txt"));
  // The report is opened for the user after the run.
  bool opened = false;
  for (const auto& f : systemUi.opened) opened = opened || f.find("Recover.txt") != std::string::npos;
  EXPECT_TRUE(opened);

  // Cancelled: nothing runs.
  answer() = 0;
  std::filesystem::remove(base + "/reports/Recover.txt");
  main->MIRecoverClick();
  EXPECT_FALSE(std::filesystem::exists(base + "/reports/Recover.txt"));
  EXPECT_TRUE(CollectionIsOpen());

  // Below Middle the command is not in the menu.
  main->SetLevel(0);
  EXPECT_FALSE(item->isVisible());
}

// The repair, run from the main window, leaves the user in the element window, whether it ran or not.
TEST_F(RepairCommandTest, TheRepairLeavesTheUserInTheElementWindow) {
  Start({MakeCollection("Gamma")});
  ASSERT_TRUE(CollectionIsOpen());
  main->SetLevel(2);
  main->ShowDock(true);
  for (const int given : {0, 1}) {
    answer() = given;
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 60000));
    main->FileMenu->findChild<QAction*>("MIRecover")->trigger();
    Drain();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == ElWind; }, 60000)) << "answer " << given;
  }
}

// The options dialog of File > Repair speaks in the main window's font, though the element window owns it.
TEST_F(RepairCommandTest, TheRepairOptionsTakeTheMainWindowsFont) {
  Start({MakeCollection("Delta")});
  ASSERT_TRUE(CollectionIsOpen());
  main->SetLevel(2);
  QFont font = main->font();
  font.setPointSize(font.pointSize() + 7);
  main->setFont(font);
  ASSERT_NE(ElWind->font().pointSize(), font.pointSize());
  RepairOptionsHook = nullptr;
  int shown = -1;
  bool found = false;
  // The dialog is answered once it is up (the command lets pending events run before it shows it).
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TRecoveryDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      found = true;
      shown = d->font().pointSize();
      answer.stop();
      d->reject();
    }
  });
  answer.start(20);
  main->FileMenu->findChild<QAction*>("MIRecover")->trigger();
  Drain();
  answer.stop();
  ASSERT_TRUE(found);
  EXPECT_EQ(shown, font.pointSize());
}

// A header with the read-only attribute, and one the system does not let this user write (whoever runs
// the test, root too).
TEST_F(RepairCommandTest, AReadOnlyHeaderIsRefusedBeforeTheOptions) {
  struct TDisarm {
    ~TDisarm() { DisarmWriteFault(); }
  } disarm;
  const std::string collections[] = {MakeCollection("Beta"), MakeCollection("Beta2")};
  for (const bool attribute : {true, false}) {
    SCOPED_TRACE(attribute ? "read-only attribute" : "no right to write");
    const std::string& a = collections[attribute ? 0 : 1];
    if (attribute) ::chmod(a.c_str(), 0444);
    else ArmWriteFault({EACCES, fcOpenForWrite, a, 1, -1});
    Start({a});
    ASSERT_TRUE(CollectionIsOpen());
    sink.Clear();
    EXPECT_FALSE(main->RepairCollection(false));
    DisarmWriteFault();
    EXPECT_TRUE(kinds().empty());
    EXPECT_NE(sink.Last().find("Cannot turn on full access mode!"), std::string::npos);
    main.reset();
    Drain();
  }
}

TEST_F(RepairCommandTest, AnUpgradedCollectionAsksForTheRepairUntilItRan) {
  const std::string a = MakeCollection("Gamma");
  Start({a});
  ASSERT_TRUE(CollectionIsOpen());
  TheCollection().OldFormat = true;
  answer() = 0;  // dismissed once, then confirmed
  RepairOptionsHook = [](int kind) {
    kinds().push_back(kind);
    const int a = answer();
    answer() = 1;
    return a;
  };
  main->CompleteUpgrade();
  Drain();
  EXPECT_EQ(kinds(), (std::vector<int>{1, 1}));
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_FALSE(TheCollection().OldFormat);
}

TEST_F(RepairCommandTest, HistoryWindowExportAndImportFromTheMenus) {
  const std::string a = MakeCollection("Delta");
  Start({a});
  ASSERT_TRUE(CollectionIsOpen());
  main->SetLevel(3);
  const std::int32_t e = TheCollection().AddElement(0, 1, ElementType::Item, 2);
  ASSERT_TRUE(TheCollection().CommitElement(e, 3, true));
  ASSERT_NE(ElWind, nullptr);
  ElWind->GoToElement(e);
  Drain();
  // One action serves the command in both windows: the element window's.
  QAction* show = FindMainAction("Repetitionhistory2");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
  // The window speaks in the main window's font, though the element window owns it.
  QFont larger = main->font();
  larger.setPointSize(larger.pointSize() + 3);
  main->setFont(larger);
  show->trigger();
  TRepHistoryForm* form = RepetitionHistoryWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->font().pointSize(), larger.pointSize());
  EXPECT_EQ(form->Element, e);
  EXPECT_TRUE(form->windowTitle().startsWith("Repetition history for \""));
  EXPECT_GE(form->StringGrid1->rowCount(), 2);
  EXPECT_EQ(form->StringGrid1->item(0, 0)->text(), "Next");
  EXPECT_NE(form->GridText().find("No Rep Date "), std::string::npos);
  // The columns keep their widths, and the window is sized so that every row shows without scrolling.
  const int widths[10] = {40, 50, 120, 60, 40, 55, 60, 50, 50, 50};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(form->StringGrid1->columnWidth(c), widths[c]) << c;
  Drain();
  EXPECT_EQ(form->StringGrid1->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(form->StringGrid1->horizontalScrollBar()->maximum(), 0);
  show->trigger();  // brought to the front, not opened twice
  EXPECT_EQ(RepetitionHistoryWindow(), form);
  form->Close1Click();
  Drain();
  EXPECT_EQ(RepetitionHistoryWindow(), nullptr);
  // A history longer than the screen is tall: the window stays on the screen and scrolls.
  {
    const std::int32_t long_ = TheCollection().AddElement(0, 1, ElementType::Item, 2);
    TElementInfo record;
    TheCollection().ReadElementInfo(long_, record);
    std::int32_t link = 0;
    for (int rep = 1; rep <= 120; ++rep)
      AddHistoryRecord(TheCollection(), long_, rep, 0, 3, 3 * rep, 0, 4, 2.5, 10, 1.5, link);
    record.RepHist = link;
    TheCollection().WriteElementInfo(long_, record);
    ShowRepetitionHistory(long_, ElWind);
    TRepHistoryForm* tall = RepetitionHistoryWindow();
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->StringGrid1->rowCount(), 121);
    Drain();
    EXPECT_TRUE(AvailableArea(tall).contains(tall->frameGeometry()))
        << ::testing::PrintToString(AvailableArea(tall)) << " " << ::testing::PrintToString(tall->frameGeometry());
    EXPECT_GT(tall->StringGrid1->verticalScrollBar()->maximum(), 0);
    tall->Close1Click();
    Drain();
  }
  // Numbers outside the collection are refused.
  ShowRepetitionHistory(9999, nullptr);
  EXPECT_EQ(RepetitionHistoryWindow(), nullptr);
  EXPECT_NE(sink.Last().find("Element #9999 not found"), std::string::npos);

  // The export proposes its file in the transfer folder, which is offered for creation when it is missing.
  const std::string transfer = dir.File("transfer/history");
  TheCollection().TransferPath = transfer;
  const std::string file = dir.File("elsewhere/history.txt");
  std::filesystem::create_directories(dir.File("elsewhere"));
  std::string proposed, title;
  ChooseSaveFileHook = [&](const std::string& path, const std::string& caption) {
    proposed = path;
    title = caption;
    return file;
  };
  sink.Answer(mrYes);
  QMenu* exportMenu = main->FileMenu->findChild<QMenu*>("MIExport");
  ASSERT_NE(exportMenu, nullptr);
  exportMenu->findChild<QAction*>("MIExportRepHistory")->trigger();
  ChooseSaveFileHook = nullptr;
  const auto texts = sink.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Create folder?\r\n" + transfer + "/"), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(std::filesystem::is_directory(transfer));
  EXPECT_EQ(proposed, transfer + "/Repetition History.txt");
  EXPECT_EQ(title, "Repetition History");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(TheCollection().TransferPath, dir.File("elsewhere")) << "the chosen folder becomes the transfer folder";
  EXPECT_NE(sink.Last().find("Records exported: "), std::string::npos) << sink.Last();
  // The import chooses a text file in the transfer folder, made first when it is missing.
  const std::string incoming = dir.File("transfer/incoming");
  TheCollection().TransferPath = incoming;
  std::vector<TFileBrowserRequest> asked;
  const auto browser = FileBrowserHook;
  FileBrowserHook = [&](const TFileBrowserRequest& request) {
    asked.push_back(request);
    return TFileBrowserReply{file, {}};
  };
  QMenu* importMenu = main->FileMenu->findChild<QMenu*>("MIImport");
  ASSERT_NE(importMenu, nullptr);
  EXPECT_TRUE(importMenu->menuAction()->isVisible());
  sink.Clear();
  importMenu->findChild<QAction*>("MIImportRepHistory")->trigger();
  Drain();
  FileBrowserHook = browser;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(RemoveTrailingBackslash(asked[0].Folder), incoming);
  EXPECT_EQ(asked[0].FileName, "*.txt");
  EXPECT_TRUE(asked[0].OpenMode);
  EXPECT_TRUE(std::filesystem::is_directory(incoming));
  EXPECT_TRUE(CollectionIsOpen());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

// A history export cancelled in its progress box keeps the histories written before the cancel and
// leaves out the stray records; the count is told and the file opened, as after a whole run.
TEST_F(RepairCommandTest, ACancelledHistoryExportKeepsWhatWasWritten) {
  Start({MakeCollection("Delta")});
  ASSERT_TRUE(CollectionIsOpen());
  main->SetLevel(3);
  TDatabase& db = TheCollection();
  // The box is looked at every hundred elements: two histories before the first look, one after it, and
  // a record of no chain.
  const auto history = [&](std::int32_t e, int repetitions, bool linked) {
    TElementInfo record;
    db.ReadElementInfo(e, record);
    std::int32_t link = 0;
    for (int rep = 1; rep <= repetitions; ++rep)
      AddHistoryRecord(db, e, rep, 0, 3, 3 * rep, 0, 4, 2.5, 10, 1.5, link);
    if (!linked) return;
    record.RepHist = link;
    db.WriteElementInfo(e, record);
  };
  std::vector<std::int32_t> added;
  while (db.ElementCount() < 150) added.push_back(db.AddElement(0, 1, ElementType::Item, 2));
  const std::int32_t early = added[0], strayed = added[1], late = added.back();
  ASSERT_LT(strayed, 100);
  history(early, 2, true);
  history(strayed, 1, false);
  history(late, 1, true);
  const std::string file = dir.File("history.txt");
  ChooseSaveFileHook = [&](const std::string&, const std::string&) { return file; };
  const std::size_t opened = systemUi.opened.size();
  sink.Clear();
  TCancelPartway::polls = 1;  // Cancel at the first look
  SetProgressViewFactory(&TCancelPartway::Make);
  main->FileMenu->findChild<QMenu*>("MIExport")->findChild<QAction*>("MIExportRepHistory")->trigger();
  Drain();
  SetProgressViewFactory(nullptr);
  ChooseSaveFileHook = nullptr;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\r\n\r\n\r\n" + ElementCaption(early) + "\r\nRep=2 "), std::string::npos) << text;
  EXPECT_EQ(text.find(ElementCaption(late)), std::string::npos) << text;
  EXPECT_EQ(text.find("Stray"), std::string::npos) << text;
  EXPECT_EQ(sink.Last(), "Records exported: 2");
  ASSERT_EQ(systemUi.opened.size(), opened + 1);
  EXPECT_NE(systemUi.opened.back().find("history.txt"), std::string::npos) << systemUi.opened.back();
}

}  // namespace

// The collection chooser's list: order, duplicates, access letters, keys, pane widths, the 30-entry limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ini.h"
#include "shell/collection_chooser.h"
#include "support/temp_dir.h"

namespace {

TEST(RecentCollections, SortedWithoutCaseDuplicatesKeepingCase) {
  TRecentCollections list;
  EXPECT_TRUE(list.Add("/data/Zoo.kno"));
  EXPECT_TRUE(list.Add("/data/bio.kno"));
  // A path differing only in case counts as a duplicate: Add returns false and the spelling
  // entered first stays.
  EXPECT_FALSE(list.Add("/DATA/BIO.KNO"));
  EXPECT_TRUE(list.Add("/Data/Algebra.kno"));
  // The order ignores case as well; plain byte order would put Zoo before bio, since 'Z' sorts
  // below 'b'.
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/Data/Algebra.kno", "/data/bio.kno", "/data/Zoo.kno"}));
}

TEST(RecentCollections, ReadAndWriteKeepAtMostThirty) {
  TempDir dir;
  TIniFile ini(dir.File("korvantis.ini"));
  TRecentCollections list;
  // The numbers are padded to two digits so that text order equals number order, and added from 30
  // down so that the list has to sort them itself.
  for (int i = 30; i >= 0; --i) list.Add("/c/n" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".kno");
  // The list in memory may exceed thirty; the limit applies on writing, where the last in order,
  // n30, is dropped.
  ASSERT_EQ(list.Size(), 31u);
  list.WriteRecentCollections(ini);
  EXPECT_EQ(ini.ReadString("Collections", "Collection #1", ""), "/c/n00.kno");
  EXPECT_EQ(ini.ReadString("Collections", "Collection #30", ""), "/c/n29.kno");
  EXPECT_FALSE(ini.ValueExists("Collections", "Collection #31"));
  // Reading back folds case duplicates and restores the order.
  ini.WriteString("Collections", "Collection #2", "/C/N00.KNO");
  TRecentCollections again;
  again.ReadRecentCollections(ini);
  // Thirty entries are stored, but #2, formerly n01, now repeats n00 in capitals, so 29 remain and
  // the spelling read first is kept.
  EXPECT_EQ(again.Size(), 29u);
  EXPECT_EQ(again.Entries().front(), "/c/n00.kno");
}

TEST(ChooserLines, AccessLettersNamesAndKeys) {
  // Each line takes the first free letter of its own name, in the order given: Anatomy gets a,
  // Algebra finds a taken and gets l. The name "a" has no other letter, so it falls back to the
  // first one free in the alphabet, b.
  const auto lines = ChooserLines({"/x/Anatomy.kno", "/y/ALGEBRA.kno", "/z/a.kno"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Caption(), "a. Anatomy");
  EXPECT_EQ(lines[1].Caption(), "l. Algebra");
  EXPECT_EQ(lines[2].Caption(), "b. A");
  EXPECT_EQ(lines[1].Folder, "/y");
  EXPECT_EQ(EntryOfKey(lines, 'B'), 2);
  EXPECT_EQ(EntryOfKey(lines, 'q'), -1);
  // Once letters and digits are used up, the letter is ".".
  std::vector<std::string> many;
  // 37 is one more than 26 letters plus 10 digits. The first entry gets x from its name, the next
  // 25 the remaining letters, entries 26 to 35 the digits, and entry 36 finds nothing left.
  for (int i = 0; i < 37; ++i) many.push_back("/m/x.kno");
  const auto full = ChooserLines(many);
  EXPECT_EQ(full[0].Letter, 'x');
  EXPECT_EQ(full[35].Letter, '9');
  EXPECT_EQ(full[36].Letter, '.');
}

TEST(ChooserPanes, ClampedAndScaledHalfToEven) {
  // Widths are clamped first, then scaled to a sum of 75 if they exceed it. 80 and 80 give 37.5
  // each, which rounds to the even 38; 5 is raised to 10. For 90 and 10, scaling alone would give
  // 67.5 and so 68; with 90 first cut to 80, 80 * 75 / 90 gives 67, and the other pane may end at
  // 8, below the minimum.
  struct TCase {
    int a, b, wantA, wantB;
  } cases[] = {{80, 80, 38, 38}, {20, 70, 17, 58}, {20, 55, 20, 55}, {5, 33, 10, 33}, {90, 10, 67, 8}, {33, 33, 33, 33}};
  for (const TCase& c : cases) {
    int a = c.a, b = c.b;
    ChooserPaneWidths(a, b);
    EXPECT_EQ(a, c.wantA) << c.a << "," << c.b;
    EXPECT_EQ(b, c.wantB) << c.a << "," << c.b;
  }
}

}  // namespace

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "shell/ui/collection_chooser_dialog.h"

namespace {

// The files a collection's preview looks at: a 950-byte header of this format and the folders.
void WriteCollectionFiles(const std::string& kno, std::int32_t total) {
  namespace fs = std::filesystem;
  std::string header(950, '\0');
  // Only the lowest byte of the total is set, so this helper suits small totals.
  header[0] = char(total);
  header[12] = 16;  // version
  // The temporary stream closes at the end of the statement, so the header is on disk before a
  // dialog reads it.
  std::ofstream(kno, std::ios::binary) << header;
  // Drops the four characters of ".kno"; the path passed in must end with such an extension.
  const std::string folder = kno.substr(0, kno.size() - 4);
  fs::create_directories(folder + "/info");
  fs::create_directories(folder + "/registry");
  std::ofstream(folder + "/info/compon.dat", std::ios::binary) << "KV\0\0";
  std::ofstream(folder + "/registry/text.ptr", std::ios::binary);
}

TEST(ChooserDialog, KeysSelectDeletionWritesBackMissingCannotBeOpened) {
  TempDir dir;
  TIniFile ini(dir.File("korvantis.ini"));
  const std::string real = dir.File("Botany.kno");
  WriteCollectionFiles(real, 7);
  TRecentCollections list;
  // Only Botany has files on disk; the other two are listed but missing. Sorted, Botany comes
  // last, at index 2.
  for (const std::string& p : {real, dir.File("anatomy.kno"), dir.File("Algebra.kno")}) list.Add(p);
  list.WriteRecentCollections(ini);
  TTargetDlg dlg(list, ini, nullptr);
  ASSERT_EQ(dlg.ListBox1->count(), 3);
  EXPECT_EQ(dlg.ListBox1->item(0)->text().toStdString(), "a. Algebra");
  EXPECT_EQ(dlg.ListBox1->item(2)->text().toStdString(), "b. Botany");
  QTest::keyClick(&dlg, Qt::Key_B);
  EXPECT_EQ(dlg.Selected(), 2);
  EXPECT_EQ(dlg.ListBox2->currentRow(), 2);
  EXPECT_TRUE(dlg.OK->isEnabled());
  EXPECT_NE(dlg.RichEdit1->toPlainText().toStdString().find("Name=Botany\nTotal=7\n"), std::string::npos);
  dlg.Select(0);
  EXPECT_FALSE(dlg.OK->isEnabled()) << "a collection that is not there cannot be opened";
  // rfind from position 0 matches only at the very start, so this checks the text's beginning.
  EXPECT_EQ(dlg.RichEdit1->toPlainText().toStdString().rfind("FILE NOT FOUND!", 0), 0u);
  EXPECT_EQ(dlg.RichEdit1->palette().color(QPalette::Base), QColor(0, 0, 0x80));  // navy
  EXPECT_TRUE(dlg.RichEdit1->font().bold());
  dlg.DeleteTargetClick();
  EXPECT_EQ(dlg.ListBox1->count(), 2);
  // A fresh list read from the ini shows that the deletion was stored at once, without closing the
  // dialog.
  TRecentCollections stored;
  stored.ReadRecentCollections(ini);
  EXPECT_EQ(stored.Entries(), (std::vector<std::string>{dir.File("anatomy.kno"), real}));
  // With Algebra gone, Botany has moved up from index 2 to 1.
  dlg.Select(1);
  dlg.OKClick();
  EXPECT_EQ(dlg.ChosenPath(), real);
}

// The user types into the focused list: each letter picks its entry, however fast they follow each other.
TEST(ChooserDialog, LettersTypedIntoTheListPickTheirEntriesAndCloseCancels) {
  TempDir dir;
  TIniFile ini(dir.File("korvantis.ini"));
  TRecentCollections list;
  for (const std::string& p : {dir.File("Botany.kno"), dir.File("anatomy.kno"), dir.File("Algebra.kno")}) list.Add(p);
  TTargetDlg dlg(list, ini, nullptr);
  ASSERT_EQ(dlg.ListBox1->item(1)->text().toStdString(), "n. Anatomy");
  dlg.show();
  dlg.ListBox1->setFocus();
  // The keys go to the list widget itself, whose built-in search would join quickly typed letters
  // into one prefix, "bn", that no line starts with.
  QTest::keyClick(dlg.ListBox1, Qt::Key_B);
  EXPECT_EQ(dlg.Selected(), 2);
  QTest::keyClick(dlg.ListBox1, Qt::Key_N);
  EXPECT_EQ(dlg.Selected(), 1);
  QTest::keyClick(dlg.ListBox2, Qt::Key_A, Qt::ShiftModifier);
  EXPECT_EQ(dlg.Selected(), 0);
  ASSERT_NE(dlg.Close1, nullptr);
  EXPECT_TRUE(dlg.ListBox1->actions().contains(dlg.Close1));
  dlg.Close1->trigger();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg.isVisible());
}

TEST(ChooserDialog, EmptyListGoesToTheFileBrowserAndRemembersTheChoice) {
  TempDir dir;
  TIniFile ini(dir.File("korvantis.ini"));
  const std::string chosen = dir.File("Work/Physics.Kno");
  EXPECT_EQ(ChooseCollection(ini, nullptr, nullptr, [&] { return chosen; }), chosen);
  EXPECT_EQ(ini.ReadString("Collections", "Collection #1", ""), chosen);
  TempDir other;
  TIniFile empty(other.File("korvantis.ini"));
  // An empty path from the browser means no choice: it is returned as it is and nothing is written
  // to the ini.
  EXPECT_EQ(ChooseCollection(empty, nullptr, nullptr, [] { return std::string(); }), "");
  EXPECT_FALSE(empty.SectionExists("Collections"));
}

}  // namespace

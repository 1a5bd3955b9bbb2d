// The translation export by occurrence on a real collection, and its dialog driven as a user would.
#include "registries/ui/translation_export_dlg.h"

#include <optional>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/translation_export.h"
#include "support/main_window_font.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {
std::string Entry(int n, std::int32_t element, std::int32_t p, const std::string& text, const std::string& tr) {
  const std::string head = "***** #" + std::to_string(n);
  return head + " Text (El=" + std::to_string(element) + ")\r\n" + text + "\r\n" + head + " Transl (Pos=" +
         std::to_string(p) + ")\r\n" + tr + "\r\n" + std::string(21, '*') + "\r\n\r\n";
}

// A click on a button's label, as a user would (the middle of a wide box may lie beyond its text).
void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

// Builds a small collection in a temporary folder with a "german" translation registry, three
// items of plain texts and one of HTML components. Each plain item has one translated and one
// untranslated text, so every filter has something to take and something to leave.
class TranslationCollection : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the collection is opened, so that the program folder in use lies in the
    // temporary folder as well.
    SetProgramFolderForTests(dir.File("program"));
    SetAccessLevel(alFullAccess);
    inPlace.emplace(&db);
    // coll.Kno does not exist yet; without this the opening would ask before creating it.
    db.CreateWithoutAsking = true;
    std::string path = dir.File("coll.Kno");
    db.OpenCollection(path, false);
    // A failure here ends SetUp and skips the test body, but TearDown still runs, which is why it
    // asks IsOpen before closing.
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    db.SetElementTitle(1, "Root");
    db.TranslationName = "german";
    db.CreateTranslationRegistry();
    ASSERT_TRUE(db.TranslationRegistry);
    // Three items: "cat" is shared by the first and the third.
    e1 = Add("cat", "house");
    e2 = Add("dog", "tree");
    e3 = Add("cat", "mouse");
    // An item of HTML components, as new items are: formatted texts are not exported.
    htmlItem = db.AddElement(0, 1, ElementType::Item, 2);
    TItemTexts texts;
    texts.Question = "formatted";
    texts.Count = 1;
    texts.Answers[0] = "answer";
    db.LoadImportedComponentData(htmlItem, texts);
    // Looked up after the items are saved, since the texts enter the registry through them.
    cat = Position("cat");
    house = Position("house");
    dog = Position("dog");
    tree = Position("tree");
    mouse = Position("mouse");
    // Translates "cat" for e1 and e3 at once, as they share the member. "house", "dog" and "mouse"
    // stay without a translation.
    db.TextRegistry->ReplaceTranslation(cat, "cat", "Katze");
    db.TextRegistry->ReplaceTranslation(tree, "tree", "Baum");
    out = dir.File("out.txt");
  }
  void TearDown() override {
    // The collection is closed while the object scope still holds; the scope ends next, and db
    // itself goes last with the fixture.
    if (db.IsOpen) db.CloseCollection();
    inPlace.reset();
    SetProgramFolderForTests("");
  }
  // An item of two plain Text components.
  std::int32_t Add(const char* question, const char* answer) {
    const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
    TComponentData set(&db);
    set.ElementNo = n;
    set.ResetParameters(true);
    set.AddComponent(1, ctText);
    set.AddComponent(2, ctText);
    set.SetComponentText(1, question);
    set.SetComponentText(2, answer);
    set.SetModified(true);
    set.Save(n);
    return n;
  }
  // Gives 0 when no member has this text, because p keeps its starting value.
  std::int32_t Position(const std::string& text) {
    std::int32_t p = 0;
    db.TextRegistry->FindMemberPosition(text, p);
    return p;
  }

  // Members are destroyed from the last to the first, so db is gone before the sink it may report
  // to and the folder that holds its files.
  TempDir dir;
  ScriptedSink sink;
  TDatabase db;
  std::optional<TCollectionObjectScope> inPlace;
  std::int32_t e1 = 0, e2 = 0, e3 = 0, htmlItem = 0, cat = 0, house = 0, dog = 0, tree = 0, mouse = 0;
  std::string out;
};
}  // namespace

TEST_F(TranslationCollection, ByOccurrenceWithItsFilters) {
  // The true argument leaves out duplicates: "cat" is listed under e1 and not again under e3,
  // which makes five entries of six texts.
  ASSERT_TRUE(ExportCollectionTranslations(db, out, true, teAll));
  EXPECT_EQ(ReadStringFromTextFile(out),
            Entry(1, e1, cat, "cat", "Katze") + Entry(2, e1, house, "house", "???") + Entry(3, e2, dog, "dog", "???") +
                Entry(4, e2, tree, "tree", "Baum") + Entry(5, e3, mouse, "mouse", "???"));
  // Untranslated in context: every text of each element with an untranslated one, once per element.
  ASSERT_TRUE(ExportCollectionTranslations(db, out, false, teUntranslatedInContext));
  const std::string context = ReadStringFromTextFile(out);
  // Duplicates are allowed here, so "cat" comes under both e1 and e3. "Katze" and "Baum" appear
  // although they are translations, because their elements also hold an untranslated text.
  EXPECT_EQ(context, Entry(1, e1, cat, "cat", "Katze") + Entry(2, e1, house, "house", "???") +
                         Entry(3, e2, dog, "dog", "???") + Entry(4, e2, tree, "tree", "Baum") +
                         Entry(5, e3, cat, "cat", "Katze") + Entry(6, e3, mouse, "mouse", "???"));
  // Both ends of the range are included, and the numbering starts at 1 again for each export.
  // "tree" and "cat" drop out as translated.
  ASSERT_TRUE(ExportRangeTranslations(db, out, e2, e3, teUntranslated, true));
  EXPECT_EQ(ReadStringFromTextFile(out), Entry(1, e2, dog, "dog", "???") + Entry(2, e3, mouse, "mouse", "???"));

  const std::string subset = dir.File("some.sub");
  {
    TQueue q;
    // e3 is queued before e1 on purpose. The export follows the order of the subset, so the shared
    // "cat" is listed under e3, and its second occurrence in e1 is dropped as a duplicate.
    q.Add(e3, false);
    q.Add(e1, false);
    q.SaveToFile(subset);
  }
  ASSERT_TRUE(ExportSubsetTranslations(db, out, subset, true, teTranslated));
  EXPECT_EQ(ReadStringFromTextFile(out), Entry(1, e3, cat, "cat", "Katze"));
  // The earlier output is removed first, so that the check below can tell that a missing subset
  // file creates no output.
  std::filesystem::remove(out);
  EXPECT_FALSE(ExportSubsetTranslations(db, out, dir.File("missing.sub"), true, teAll));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(sink.Last(), "File not found: \r\n" + dir.File("missing.sub"));
}

// By occurrence the texts of Text, Spell and Sound components are exported, in component order; the
// texts of RTF and HTML components are not.
TEST_F(TranslationCollection, ByOccurrenceTakesThePlainTextsOfAnElement) {
  const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    set.ResetParameters(true);
    // Exported and skipped types alternate, so the result shows both the order and the numbering:
    // "spelled", "spoken" and "plain" become entries 1, 2 and 3, and the skipped components use up
    // no number.
    const std::pair<std::uint8_t, const char*> parts[] = {
        {ctRTF, "rich"}, {ctSpell, "spelled"}, {ctHTML, "page"}, {ctSound, "spoken"}, {ctText, "plain"}};
    int n = 0;
    for (const auto& [type, text] : parts) {
      set.AddComponent(++n, type);
      set.SetComponentText(n, text);
    }
    set.SetModified(true);
    set.Save(e);
  }
  // All five texts are in the text registry, so when "rich" and "page" are not in the output it is
  // the export that left them out.
  for (const char* text : {"rich", "spelled", "page", "spoken", "plain"}) ASSERT_NE(Position(text), 0) << text;
  // None of these texts is translated, so the three modes must give the same output.
  for (const std::uint8_t mode : {teAll, teUntranslated, teUntranslatedInContext}) {
    ASSERT_TRUE(ExportRangeTranslations(db, out, e, e, mode, true));
    EXPECT_EQ(ReadStringFromTextFile(out), Entry(1, e, Position("spelled"), "spelled", "???") +
                                               Entry(2, e, Position("spoken"), "spoken", "???") +
                                               Entry(3, e, Position("plain"), "plain", "???"))
        << int(mode);
  }
}

TEST_F(TranslationCollection, DialogSpeaksInTheMainWindowsFont) {
  // The larger font has to be in place before the dialog is built, since the dialog is expected to
  // take it over.
  TLargerMainWindowFont mainWindow;
  TTranslationExportDlg dlg(db);
  EXPECT_EQ(dlg.font(), mainWindow.font);
}

TEST_F(TranslationCollection, DialogEnablesItsControlsAndRunsTheChosenOrder) {
  TTranslationExportDlg dlg(db);
  std::string opened;
  // Stands in for the file dialog: it checks the proposed name and folder, then hands back the
  // fixture's output path. Returning true means that a file was chosen.
  dlg.ChooseFileToSave = [&](const std::string& folder, const std::string& name, std::string& path) {
    EXPECT_EQ(name, "translat");
    EXPECT_NE(folder.find("translat"), std::string::npos);
    path = out;
    return true;
  };
  dlg.OpenOutput = [&](const std::string& file) { opened = file; };
  dlg.show();
  // Click aims at real positions inside the buttons, so the dialog gets its full size and is on
  // screen before the first click.
  dlg.resize(dlg.sizeHint());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 60000));
  // The order by translation is the starting choice, and in it the filters and the scope have no
  // use and stay disabled.
  EXPECT_TRUE(dlg.ByTranslation->isChecked());
  EXPECT_FALSE(dlg.Translated->isEnabled());
  EXPECT_FALSE(dlg.WholeSystem->isEnabled());
  EXPECT_TRUE(dlg.NotDuplicated->isChecked());
  EXPECT_FALSE(dlg.NotDuplicated->isEnabled());
  EXPECT_TRUE(dlg.HelpBtn->isHidden());

  Click(dlg.ByOccurrence);
  EXPECT_TRUE(dlg.WholeSystem->isEnabled());
  EXPECT_TRUE(dlg.Translated->isEnabled());
  EXPECT_FALSE(dlg.Context->isEnabled());
  // Context depends on this choice: it was disabled until now, and choosing the untranslated texts
  // both enables and checks it.
  Click(dlg.Untranslated);
  EXPECT_TRUE(dlg.Context->isEnabled());
  EXPECT_TRUE(dlg.Context->isChecked());
  Click(dlg.NotDuplicated);  // off
  Click(dlg.NotDuplicated);  // on again: no context
  EXPECT_TRUE(dlg.NotDuplicated->isChecked());
  EXPECT_FALSE(dlg.Context->isChecked());
  // The two boxes push each other out: checking NotDuplicated cleared Context above, and checking
  // Context now clears NotDuplicated.
  Click(dlg.Context);
  EXPECT_TRUE(dlg.Context->isChecked());
  EXPECT_FALSE(dlg.NotDuplicated->isChecked());

  Click(dlg.Range);
  EXPECT_TRUE(dlg.RangeEdit->isEnabled());
  EXPECT_FALSE(dlg.SubsetFileEdit->isEnabled());
  // Text that is not a range blocks OK; two element numbers joined by a dash release it.
  QTest::keyClicks(dlg.RangeEdit, "x");
  EXPECT_FALSE(dlg.OK->isEnabled());
  dlg.RangeEdit->setText(QString::number(e2) + "-" + QString::number(e3));
  EXPECT_TRUE(dlg.OK->isEnabled());
  Click(dlg.Subset);
  // A subset needs a file that exists: OK stays disabled with the field empty and also with a name
  // that no file has.
  EXPECT_FALSE(dlg.OK->isEnabled());
  dlg.SubsetFileEdit->setText(QString::fromStdString(dir.File("none.sub")));
  EXPECT_FALSE(dlg.OK->isEnabled());

  // The range typed earlier is still in its field, so going back to it makes OK usable again, and
  // the export covers e2 to e3 with Context checked.
  Click(dlg.Range);
  Click(dlg.OK);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The file handed to OpenOutput is the one that was just written.
  EXPECT_EQ(opened, out);
  // Untranslated in context: every text of each element that has an untranslated one.
  EXPECT_EQ(ReadStringFromTextFile(out), Entry(1, e2, dog, "dog", "???") + Entry(2, e2, tree, "tree", "Baum") +
                                             Entry(3, e3, cat, "cat", "Katze") + Entry(4, e3, mouse, "mouse", "???"));
}

TEST_F(TranslationCollection, ByOriginalAndByTranslationAndTheOverwriteQuestion) {
  WriteStringToTextFile(out, "old");
  {
    TTranslationExportDlg dlg(db);
    dlg.ChooseFileToSave = [&](const std::string&, const std::string&, std::string& path) {
      path = out;
      return true;
    };
    dlg.OpenOutput = [](const std::string&) {};
    // Answers are queued before OKClick, because the overwrite question is asked inside it.
    sink.Answer(mrNo);
    dlg.OKClick();
    // After No the old file is untouched and the dialog is not accepted, so OKClick can be called
    // on it again with the other answer.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ReadStringFromTextFile(out), "old");
    EXPECT_NE(sink.Last().find("Do you want to replace translation?"), std::string::npos);
    sink.Answer(mrYes);
    dlg.OKClick();
    const std::string written = ReadStringFromTextFile(out);
    // Entries are ordered by their translations: "Baum" sorts before "Katze", so "tree" is the
    // first entry and "cat" the second.
    EXPECT_NE(written.find("cat\r\n***** #2 Transl (Pos=" + std::to_string(cat) + ")\r\nKatze"), std::string::npos);
    EXPECT_NE(written.find("tree"), std::string::npos);
    // "house" has no translation to be ordered by and is left out.
    EXPECT_EQ(written.find("house"), std::string::npos);
  }
  // Without a translation registry the order by translation is not offered.
  db.TranslationRegistry.reset();
  // Built after the translation registry is gone, as the dialog sets up its choices from the state
  // of db: it falls back to the order by original, where the Translated filter can be used.
  TTranslationExportDlg dlg(db);
  EXPECT_FALSE(dlg.ByTranslation->isEnabled());
  EXPECT_TRUE(dlg.ByOriginal->isChecked());
  EXPECT_TRUE(dlg.Translated->isEnabled());
}

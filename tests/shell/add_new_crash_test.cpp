// A new item typed into from the main window's Add new and the program killed at any of its writes: the
// next opening finds the item whole with what was saved of its texts, or finds no item.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <map>

#include "collection/database.h"
#include "collection/repair.h"
#include "components/component_data.h"
#include "components/ui/web_control.h"
#include "collection/settings.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/write_trap.h"

namespace fs = std::filesystem;

namespace {

class AddNewCrashTest : public ProgramStartTest {
 protected:
  void TearDown() override {
    WriteTrap().Disarm();
    ProgramStartTest::TearDown();
  }
  // The collection's files (header and folder) copied into to.
  void CopyCollection(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy(from + ".Kno", fs::path(to) / "C.Kno");
    fs::copy(from, fs::path(to) / "C", fs::copy_options::recursive);
  }
  void RestoreCollection(const std::string& from, const std::string& base) {
    fs::remove_all(base);
    fs::remove(base + ".Kno");
    fs::copy(fs::path(from) / "C.Kno", base + ".Kno");
    fs::copy(fs::path(from) / "C", base, fs::copy_options::recursive);
  }
  // Types text into the component n (an HTML page or a rich text), waiting until it holds it.
  void TypeInto(int n, const char* text) {
    QWidget* control = ElWind->Components().Control(n);
    ASSERT_NE(control, nullptr);
    auto* page = qobject_cast<TWeb*>(control);
    if (page) {
      ASSERT_TRUE(page->WaitForDocument());
      Drain();
    }
    ASSERT_TRUE(Eventually([&] {
      QWidget* focus = QApplication::focusWidget();
      return focus == control || control->isAncestorOf(focus);
    })) << n;
    QTest::keyClicks(QApplication::focusWidget(), text);
    ASSERT_TRUE(Eventually([&] {
      if (auto* rtf = qobject_cast<TRtfView*>(control)) return rtf->toPlainText() == QString(text);
      QVariant v;
      return page->Run("document.body.innerText", v) && v.toString() == QString(text);
    }));
  }
};

// The item templates a category may give a new item: the default page item and the rich-text item.
struct TItemTemplateCase {
  const char* name;
  const char* templateName;  // nullptr: the collection's default
};

class AddNewCrashTemplateTest : public AddNewCrashTest, public ::testing::WithParamInterface<TItemTemplateCase> {};

// Add new from the Edit menu (Alt+A), a question typed, Tab, an answer typed: a kill before any write
// of it, or after the last one.
TEST_P(AddNewCrashTemplateTest, AnAddNewKilledAtAnyWriteLeavesTheItemWithItsSavedQuestionOrNoItem) {
  const std::string path = MakeCollection("Typing");
  const std::string base = ChangeFileExt(path, "");
  Start({path});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  if (const char* name = GetParam().templateName) {
    TDatabase& db = TheCollection();
    std::int32_t templ = 0;
    ASSERT_TRUE(db.TemplateRegistry->FindMemberPosition(name, templ));
    std::int32_t category = CollectionSettings.CurrentCategory;
    TCategoryRecord record;
    GetCategory(*db.CategoryRegistry, category, record);
    ASSERT_GT(category, 0);
    record.ItemTemplate = templ;
    WriteCategory(*db.CategoryRegistry, category, record);
  }
  const std::string snaps = dir.File("snaps");
  WriteTrap().Arm(0, 0, base);
  WriteTrap().beforeWrite = [&](long n) { CopyCollection(base, snaps + "/" + std::to_string(n)); };
  QAction* add = main->findChild<QAction*>("MIAddItem");
  ASSERT_NE(add, nullptr);
  add->trigger();
  Drain();
  ASSERT_GT(ElWind->ElementNo(), 1);
  TypeInto(1, "Capital of Peru?");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  Drain();
  TypeInto(2, "Lima");
  const long total = WriteTrap().count;
  WriteTrap().Disarm();
  ASSERT_GT(total, 3);
  CopyCollection(base, snaps + "/" + std::to_string(total + 1));
  main.reset();
  Drain();

  bool questionSeen = false;
  for (long k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE(k <= total ? "killed at write " + std::to_string(k) + " of " + std::to_string(total)
                            : std::string("killed after the last write"));
    RestoreCollection(snaps + "/" + std::to_string(k), base);
    TDatabase db;
    TCollectionObjectScope object(&db);
    std::string p = path;
    sink.Clear();
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    int items = 0;
    for (std::int32_t e = 2; e <= db.ElementCount(); ++e) {
      if (db.IsDeleted(e) || db.IsDismissed(e)) continue;
      TComponentData own(&db), templ(&db), merged(&db);
      db.MergeTemplateComponents(e, own, templ, merged);
      // Nothing without components comes up in learning.
      EXPECT_GT(merged.ComponentNo, 0) << "element " << e << " is blank";
      if (!db.IsItem(e) || merged.ComponentNo == 0) continue;
      ++items;
      std::string question;
      merged.GetComponentPlainText(1, question);
      if (question.empty()) {
        EXPECT_FALSE(questionSeen) << "the stored question is lost again";
      } else {
        EXPECT_EQ(question, "Capital of Peru?");
        std::string title;
        db.GetDisplayTitle(e, title);
        EXPECT_EQ(title, question) << "the title follows the first text";
        questionSeen = true;
      }
    }
    EXPECT_LE(items, 1);
    db.CloseCollection();
    if (HasFailure()) return;
  }
  EXPECT_TRUE(questionSeen) << "the question typed and left with Tab is the item's";
}

INSTANTIATE_TEST_SUITE_P(Templates, AddNewCrashTemplateTest,
                         ::testing::Values(TItemTemplateCase{"Html", nullptr}, TItemTemplateCase{"RichText", "RTF Item"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

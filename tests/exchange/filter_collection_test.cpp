// Replace filters over a whole collection and over a registry.
#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"
#include "exchange/filter_collection.h"
#include "exchange/registry_text_import.h"
#include "registries/replace_filter.h"

#include <sstream>
#include "registries/registry.h"

namespace {

class FilterRun : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    filterFile = dir.File("f.flt");
    Write(filterFile, "[REPLACE]\r\nParis Lutetia\r\n[DELIMITERS]\r\n{{ }} COMMENT\r\n");
    ChooseExportFilterHook = [this] {
      db.ReplaceFilterPath = filterFile;
      return true;
    };
  }
  void TearDown() override {
    ChooseExportFilterHook = nullptr;
    ReplaceFilter() = TReplaceFilter();
    ExchangeTest::TearDown();
  }
  std::string filterFile;
};

TEST_F(FilterRun, TheCollectionsTitlesAndTextsPassThroughTheFilter) {
  const std::int32_t a = QAItem("Capital of France?", "Paris {{old name}}");
  db.SetElementTitle(a, "Paris");
  const std::int32_t b = QAItem("Capital of Spain?", "Madrid");
  FilterCollection();
  EXPECT_EQ(QA(a).second, "Lutetia {{old name}}");
  std::string title;
  db.GetTitle(a, false, title);
  EXPECT_EQ(title, "Lutetia");
  EXPECT_EQ(QA(b).second, "Madrid");
  EXPECT_NE(Read(JoinPath(db.ReportsFolder(), "Apply filter.txt")).find("2 registry members have been modified"),
            std::string::npos);
  EXPECT_EQ(FilterResultText(0), "Nothing changed");
  EXPECT_EQ(FilterResultText(1), "1 registry member has been modified");
}

TEST_F(FilterRun, ARuleThatKeepsChangingAMemberStillEnds) {
  Write(filterFile, "[REPLACE]\r\na aa\r\n");
  QAItem("a", "b");
  sink.Clear();
  FilterRegistry(*db.TextRegistry);  // "a" grows on every visit; the revisits are bounded
  EXPECT_NE(sink.Last().find("been modified"), std::string::npos) << sink.Last();
}

}  // namespace

namespace {

TEST_F(FilterRun, EditedRegistryTextsComeBackByPosition) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t colour = texts.AddText("colour");
  const std::int32_t gone = texts.AddText("to be deleted");
  const std::int32_t same = texts.AddText("unchanged");
  texts.DeleteMember(gone, false);
  std::istringstream file("***** #1 Text (Pos=" + std::to_string(colour) + ")\r\ncolor\r\n*********************\r\n\r\n"
                          "***** #2 Text (Pos=" + std::to_string(gone) + ")\r\nback\r\n*********************\r\n\r\n"
                          "***** #3 Text (Pos=" + std::to_string(same) + ")\r\nunchanged\r\n*********************\r\n");
  ImportRegistryTexts(texts, file);
  std::int32_t p = colour;
  std::string text;
  texts.GetMemberText(p, text);
  EXPECT_EQ(text, "color");
  EXPECT_TRUE(texts.IsDeletedMember(gone));
  EXPECT_EQ(RegistryImportCounts().Imported, 2) << "the deleted member is neither replaced nor counted";
  EXPECT_EQ(RegistryImportCounts().Replaced, 1);
}

}  // namespace

// Replace filters over a whole collection and over a registry.
#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"
#include "exchange/filter_collection.h"
#include "exchange/registry_text_import.h"
#include "registries/replace_filter.h"

#include <sstream>
#include "registries/registry.h"
#include "foundation/progress_box.h"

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

  // A text that another member holds already is made a name of its own in the text registry; a translation
  // comes back as it stands, since two texts may share one.
  db.TranslationName = "French";
  db.CreateTranslationRegistry();
  TRegistry& translations = *db.TranslationRegistry;
  ASSERT_TRUE(translations.FillOutUpTo(2));
  ASSERT_GT(translations.RenameMember(1, "chat", false), 0);
  ASSERT_GT(translations.RenameMember(2, "chien", false), 0);
  for (TRegistry* r : {&texts, &translations}) {
    const std::int32_t target = r == &texts ? same : 2;
    std::istringstream again("***** #1 Text (Pos=" + std::to_string(target) + ")\r\n" + (r == &texts ? "color" : "chat") +
                             "\r\n*********************\r\n");
    ImportRegistryTexts(*r, again);
    p = target;
    r->GetMemberText(p, text);
    if (r == &texts)
      EXPECT_NE(text, "color") << "two text members never share a name";
    else
      EXPECT_EQ(text, "chat");
    EXPECT_EQ(RegistryImportCounts().Replaced, 1);
  }
}

// A translation import run from the main window reports to the window's box: the box counts the file's
// bytes as the lines go, and a cancel stops the run before the next entry.
TEST_F(FilterRun, TranslationsFollowTheRunsBoxAndStopWhenItIsCancelled) {
  db.TranslationName = "French";
  db.CreateTranslationRegistry();
  ASSERT_TRUE(db.TranslationRegistry);
  const std::int32_t colour = db.TextRegistry->AddText("colour");
  ASSERT_GT(colour, 0);
  const std::string text = "***** #1 Text\r\ncolour\r\n***** #1 Transl\r\ncouleur\r\n*********************\r\n";
  for (const bool cancel : {true, false}) {
    std::istringstream file(text);
    TProgressBox box;
    box.StartWithReport("Importing", "Importing text registry", true, false, std::int64_t(text.size()));
    if (cancel) box.RequestCancel();
    ImportTranslations(file);
    EXPECT_EQ(box.DoneCount(), cancel ? std::int64_t(std::string("***** #1 Text").size() + 2) : std::int64_t(text.size()))
        << cancel;
    EXPECT_EQ(RegistryImportCounts().Imported, cancel ? 0 : 1) << cancel;
    // The member the fill-out made holds no translation: nothing is merged into it.
    EXPECT_EQ(RegistryImportCounts().Merged, 0) << cancel;
    box.Finish();
  }
  std::int32_t p = colour;
  std::string translation;
  db.TranslationRegistry->GetMemberText(p, translation);
  EXPECT_EQ(translation, "couleur");
}

// A present transcription that is empty is neither "?" nor "???": the new one is merged with it (and
// comes out alone), counted as merged.
TEST_F(FilterRun, AnEmptyPresentTranscriptionIsMergedWith) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("Phon");
  TTwinRegistries& twins = *db.PhoneticRegistries;
  twins.AddPair("cat", "");
  ASSERT_EQ(twins.GetTranscription("cat"), "");
  std::istringstream file("***** #1 Text\r\ncat\r\n***** #1 Transcr\r\nkaet\r\n*********************\r\n");
  ImportTranscriptions(file);
  EXPECT_EQ(RegistryImportCounts().Merged, 1);
  EXPECT_EQ(RegistryImportCounts().Imported, 0);
  EXPECT_EQ(twins.GetTranscription("cat"), "kaet");
  db.PhoneticRegistries.reset();
}

// The registry window's text import asks for a "*.txt" file in the folder it names, made when missing.
TEST_F(FilterRun, TheRegistryTextImportAsksForATextFileInTheReportsFolder) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t colour = texts.AddText("colour");
  const std::string file = dir.File("edited.txt");
  Write(file, "***** #1 Text (Pos=" + std::to_string(colour) + ")\r\ncolor\r\n*********************\r\n");
  const std::string reports = dir.File("reports") + "/";
  std::vector<TFileBrowserRequest> asked;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{file, {}};
  };
  ImportRegistryTextFile(texts, reports);
  FileBrowserHook = nullptr;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileName, "*.txt");
  EXPECT_TRUE(std::filesystem::is_directory(reports));
  std::int32_t p = colour;
  std::string text;
  texts.GetMemberText(p, text);
  EXPECT_EQ(text, "color");
}

}  // namespace

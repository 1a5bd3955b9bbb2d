// Interface localization: the translation file's keys, reading (empty, long and missing labels, a file
// chosen elsewhere, which names only its language), creating and writing under a reserved name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/localization.h"
#include "shell_settings_support.h"

namespace {

// The program folder is a process-wide setting. Pointing it into the temporary directory keeps the
// translation files written here away from a real installation, and TearDown clears it for the
// tests that follow.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolderForTests(dir.File("program")); }
  void TearDown() override { SetProgramFolderForTests(""); }
  // The folders are made first because a stream does not create them. The stream is a temporary,
  // so the text is written out and the file closed when the statement ends.
  void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }
  TempDir dir;
  ScriptedSink sink;
  TInterfaceTranslation t;
};

// A key is the English label without its "&", so "E&xit" is looked up as "Exit". Labels run from 0
// to 49, and a number past the end gives an empty text.
TEST(LocalizationKeys, KeysAreTheEnglishLabelsWithoutAccelerators) {
  const struct {
    int n;
    const char* key;
  } cases[] = {{0, "File"}, {3, "Exit"}, {11, "Back"}, {21, "Review"}, {39, "Do you want to learn new material?"},
               {49, "Insert CD-ROM labelled"}};
  for (const auto& c : cases) EXPECT_EQ(InterfaceLabelKey(c.n), c.key) << c.n;
  EXPECT_STREQ(EnglishInterfaceLabel(3), "E&xit");
  EXPECT_STREQ(EnglishInterfaceLabel(50), "");
  // An empty name means no language, just like "None" in upper or lower case.
  for (const char* name : {"None", "ENGLISH", "", "none"}) EXPECT_TRUE(IsNoLanguage(name)) << name;
  EXPECT_FALSE(IsNoLanguage("Deutsch"));
  // Parts of paths, the two dot names and line breaks are refused; a blank inside the name is
  // allowed.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a\nb"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  EXPECT_TRUE(IsPlainFileName("Deutsch 2"));
}

TEST_F(LocalizationTest, WithoutALanguageTheFileMenuNamesCollections) {
  t.SetLanguageName("None");
  // Even with creation allowed, "None" makes no file: the result is false, no message appears and
  // the English labels stay.
  EXPECT_FALSE(t.LoadInterfaceTranslation("None", true));
  EXPECT_EQ(t.InterfaceText(1), "&New collection");
  EXPECT_EQ(t.InterfaceText(2), "&Open collection");
  EXPECT_EQ(t.InterfaceText(3), "E&xit");
  EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(LocalizationTest, LabelsAreReadByTheirKeysEmptyOnesStayEnglishLongOnesAreCut) {
  // "File" is present but empty, so its English label stays. The 50 letters of "Learn" are cut to
  // 42.
  WriteFile(TranslationFileName("Deutsch"),
            "[Translation]\nExit=Be&enden\nReview=Wieder&holen\nFile=\nLearn=" + std::string(50, 'x') +
                "\n[Font]\nInterface Font Name=Serif\nInterface Font Size=12\n");
  // A full path is accepted, but only the bare name without folder and extension is kept as the
  // language.
  t.SetLanguageName("/somewhere/Deutsch.tra");
  EXPECT_EQ(t.Language(), "Deutsch");
  ASSERT_TRUE(t.LoadInterfaceTranslation(t.Language(), false));
  EXPECT_EQ(t.InterfaceText(3), "Be&enden");
  EXPECT_EQ(t.InterfaceText(21), "Wieder&holen");
  EXPECT_EQ(t.InterfaceText(0), "&File");
  EXPECT_EQ(t.InterfaceText(19), std::string(42, 'x'));
  EXPECT_EQ(t.Font.Name, "Serif");
  EXPECT_EQ(t.Font.Size(), 12);
}

TEST_F(LocalizationTest, AMissingFileIsCreatedOnlyWhenAsked) {
  t.SetLanguageName("Polski");
  // Without leave to create the file the language falls back to "None", which is why the name has
  // to be set again before the second attempt.
  EXPECT_FALSE(t.LoadInterfaceTranslation("Polski", false));
  EXPECT_NE(sink.Last().find("English interface will be used"), std::string::npos);
  EXPECT_EQ(t.Language(), "None");
  t.SetLanguageName("Polski");
  EXPECT_TRUE(t.LoadInterfaceTranslation("Polski", true));
  EXPECT_NE(sink.Last().find("Creating new localization file"), std::string::npos);
  TIniFile file(TranslationFileName("Polski"));
  // The new file holds the English labels with their "&" as values, under keys without it. All 50
  // are there, ready to be translated.
  EXPECT_EQ(file.ReadString("Translation", "Exit", "?"), "E&xit");
  EXPECT_EQ(file.ReadString("Translation", "Insert CD-ROM labelled", "?"), "Insert CD-ROM labelled");
  EXPECT_EQ(file.ReadSection("Translation").size(), 50u);
}

TEST_F(LocalizationTest, AReservedNameAsksForAnotherAndCancelWritesNothing) {
  const std::string none = TranslationFileName("none");
  // The reserved name leads to a question for another one. Cancelling ends the call with false
  // before any file is made.
  sink.CancelInput();
  EXPECT_FALSE(t.WriteTranslationFile(none));
  EXPECT_EQ(sink.Texts().front(), "The name \"none\" is reserved");
  EXPECT_FALSE(std::filesystem::exists(none));
  // The typed name is checked too, so an answer with folders in it cannot lead out of the
  // translation folder.
  sink.AnswerInput("../../outside");
  EXPECT_FALSE(t.WriteTranslationFile(none));
  EXPECT_EQ(sink.Last(), "Invalid file name: ../../outside");
  // An accepted answer decides both the file that is written and the language in use from then on.
  sink.AnswerInput("Svenska");
  EXPECT_TRUE(t.WriteTranslationFile(none));
  EXPECT_TRUE(std::filesystem::exists(TranslationFileName("Svenska")));
  EXPECT_EQ(t.Language(), "Svenska");
}

// A file chosen elsewhere only names its language: the language's file in the translation folder is read,
// made from the English labels when it is missing; the language in use stays.
TEST_F(LocalizationTest, AnImportReadsTheTranslationFolderFileOfTheChosenFilesLanguage) {
  // The two files for the same language differ in this one label, so the text that comes back
  // tells which of them was read.
  const std::string chosen = dir.File("downloads/Deutsch.tra");
  WriteFile(chosen, "[Translation]\nExit=Beenden\n");
  WriteFile(TranslationFileName("Deutsch"), "[Translation]\nExit=Schliessen\n");
  t.SetLanguageName("Polski");
  ASSERT_TRUE(t.LoadInterfaceTranslation(chosen, true));
  EXPECT_EQ(t.InterfaceText(3), "Schliessen");
  EXPECT_EQ(t.Language(), "Polski");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // This language has no file in the translation folder yet. One is made from the English labels,
  // so "Avsluta" is not taken over and the label stays "E&xit".
  const std::string other = dir.File("downloads/Svenska.tra");
  WriteFile(other, "[Translation]\nExit=Avsluta\n");
  ASSERT_TRUE(t.LoadInterfaceTranslation(other, true));
  EXPECT_NE(sink.Last().find("Creating new localization file"), std::string::npos);
  EXPECT_EQ(t.InterfaceText(3), "E&xit");
  EXPECT_EQ(TIniFile(TranslationFileName("Svenska")).ReadString("Translation", "Exit", "?"), "E&xit");
  EXPECT_EQ(TIniFile(other).ReadString("Translation", "Exit", "?"), "Avsluta") << "the chosen file is left as it is";
  EXPECT_EQ(t.Language(), "Polski");
}

}  // namespace

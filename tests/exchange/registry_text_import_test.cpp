// Registry text imports (member texts, translations) read no more than an import holds as text, refuse
// what is no regular file unopened, and tell a failed read: each in one message.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "exchange/exchange_fixture.h"
#include "exchange/file_choosers.h"
#include "exchange/registry_text_import.h"
#include "foundation/text_files.h"
#include "registries/registry.h"
#include "registries/translation_export.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"

namespace fs = std::filesystem;

namespace {

class RegistryTextImportFiles : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The registry window's chooser answers with the next of openAnswers.
    FileBrowserHook = [this](const TFileBrowserRequest&) {
      std::string a = openAnswers.empty() ? std::string() : openAnswers.front();
      if (!openAnswers.empty()) openAnswers.erase(openAnswers.begin());
      return TFileBrowserReply{a, {}};
    };
  }
  void TearDown() override {
    FileBrowserHook = nullptr;
    ImportedTextLimit = savedLimit;
    ExchangeTest::TearDown();
  }
  std::string MemberText(std::int32_t member) {
    std::string text;
    db.TextRegistry->GetMemberText(member, text);
    return text;
  }
  std::int64_t savedLimit = ImportedTextLimit;
};

// Bytes that arrive until the system refuses the next read.
class TFailingBuffer : public std::streambuf {
public:
  explicit TFailingBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
  std::string bytes_;
};

// The file the registry window's import is given: a file larger than an import holds (an empty sparse one
// of a gigabyte, one long line, many short lines), a pipe or a device. Each is refused at once with one
// message, the pipe never opened, and no member changes.
TEST_F(RegistryTextImportFiles, AFileBeyondTheLimitOrNoRegularFileIsRefusedWithOneMessage) {
  const std::int32_t colour = db.TextRegistry->AddText("colour");
  const std::string entry = "***** #1 Text (Pos=" + std::to_string(colour) + ")\r\ncolor\r\n**********\r\n";
  const std::string sparse = dir.File("sparse.txt"), longLine = dir.File("long.txt"), many = dir.File("many.txt");
  {
    std::ofstream(sparse).close();
    fs::resize_file(sparse, std::uintmax_t(1) << 30);
  }
  std::string lines;
  while (lines.size() < 2000) lines += entry;
  Write(many, lines);
  Write(longLine, entry + std::string(2000, 'x') + "\r\n");
  const std::string pipe = dir.File("pipe.txt"), device = dir.File("zero.txt");
  ASSERT_TRUE(MakeFifo(pipe));
  fs::create_symlink("/dev/zero", device);
  TFifoWatch waits({pipe});
  TOpenWatch opens(pipe);
  ASSERT_TRUE(opens.Watching());
  const struct {
    std::string path;
    std::int64_t limit;
    const char* why;
  } cases[] = {
      {longLine, 1000, "The file is larger than 1000 bytes, the most that is read as text"},
      {many, 1000, "The file is larger than 1000 bytes, the most that is read as text"},
      {pipe, savedLimit, "not a regular file"},
      {device, savedLimit, "not a regular file"},
      {sparse, savedLimit, "The file is larger than 100 MB, the most that is read as text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ImportedTextLimit = c.limit;
    sink.Clear();
    openAnswers = {c.path};
    ImportRegistryTextFile(*db.TextRegistry, dir.str());
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Last(), "Error importing registry text\r\nFile: " + c.path + "\r\n" + c.why);
    EXPECT_EQ(MemberText(colour), "colour");
  }
  EXPECT_FALSE(waits.Released());
  EXPECT_FALSE(opens.Opened()) << "the pipe was opened";
  EXPECT_TRUE(IsFifo(pipe));
  // Within the limit the same entries import.
  ImportedTextLimit = savedLimit;
  sink.Clear();
  openAnswers = {many};
  ImportRegistryTextFile(*db.TextRegistry, dir.str());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(MemberText(colour), "color");
}

// What the reader holds is bounded by the text read, not by the size the file gave when it opened (a file
// that grows while it is read), and a read the system refused is told, not taken for the end of the file.
TEST_F(RegistryTextImportFiles, TextBeyondTheLimitOrAFailedReadEndsTheImportWithOneMessage) {
  const std::int32_t colour = db.TextRegistry->AddText("colour");
  const std::string entry = "***** #1 Text (Pos=" + std::to_string(colour) + ")\r\ncolor\r\n**********\r\n";
  const std::string translation = "***** #1 Text\r\ncolour\r\n***** #1 Transl\r\ncouleur\r\n**********\r\n";
  std::string lines;
  while (lines.size() < 2000) lines += entry;
  ImportedTextLimit = 1000;
  for (const bool translations : {false, true}) {
    SCOPED_TRACE(translations ? "translations" : "member texts");
    const char* title = translations ? "Error importing translation text" : "Error importing registry texts";
    const auto run = [&](std::istream& in) {
      if (translations)
        ImportTranslations(in);
      else
        ImportRegistryTexts(*db.TextRegistry, in);
    };
    sink.Clear();
    std::istringstream large(std::string(translations ? "" : entry) + std::string(2000, 'x') + "\r\n");
    run(large);
    ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find(title), std::string::npos);
    EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find("longer than 1000 bytes"), std::string::npos)
        << sink.Texts(TMsgDlgKind::Error)[0];
    sink.Clear();
    std::istringstream many(lines);
    run(many);
    ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find("The file is larger than 1000 bytes"), std::string::npos)
        << sink.Texts(TMsgDlgKind::Error)[0];
    sink.Clear();
    TFailingBuffer failing(translations ? translation : entry);
    std::istream broken(&failing);
    run(broken);
    ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find(std::string(title) + "\r\nThe file cannot be read"),
              std::string::npos)
        << sink.Texts(TMsgDlgKind::Error)[0];
  }
}

// Texts from a mail, a web page or a Q&A file come back unchanged from an unedited export, whatever their
// lines look like: a line of asterisks does not end the entry early and a line shaped like a header does
// not start the entry of another member. Each dump that writes the same entries (texts with their
// translations, words with their transcriptions) does the same.
TEST_F(RegistryTextImportFiles, AnUneditedExportImportsBackUnchanged) {
  const std::vector<std::string> texts = {
      "Five stars: ********** and more after the stars",
      "Line one\r\n*********************\r\n\r\n***** #99 Text (Pos=1)\r\nHACKED",
      "**********",
      "  ***** #2 Transl (Pos=3)\t",
      "***** #7 Text",
      "\\***** #1 Text (Pos=1)",
      "\\\\**********\r\nsecond",
      "\\ plain backslash\r\n\\",
      "\\",
      "CR LF lines\r\nsecond\r\n\r\nfourth",
      "LF lines\nsecond\n\nfourth",
      "\r\nan empty first line",
      "\r\n\r\n\\",
  };
  std::vector<std::int32_t> members;
  for (const std::string& t : texts) {
    members.push_back(db.TextRegistry->AddText(t));
    ASSERT_GT(members.back(), 0) << t;
    ASSERT_EQ(MemberText(members.back()), t);
  }
  const auto unchanged = [&] {
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(MemberText(members[i]), texts[i]) << i;
  };
  const std::string file = dir.File("texts.txt");
  ASSERT_TRUE(db.TextRegistry->ExportTexts(file, false, 0));
  {
    sink.Clear();
    std::ifstream in(file, std::ios::binary);
    ImportRegistryTexts(*db.TextRegistry, in);
  }
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(RegistryImportCounts().Replaced, 0);
  EXPECT_GE(RegistryImportCounts().Imported, std::int32_t(texts.size()));
  unchanged();

  // Texts with their translations: each entry finds its text and its translation as it was.
  db.TranslationName = "French";
  db.CreateTranslationRegistry();
  ASSERT_TRUE(db.TranslationRegistry);
  const std::vector<std::pair<std::size_t, std::string>> translated = {
      {0, "**********\r\ncinq etoiles"}, {1, "***** #1 Transl (Pos=1)\r\nHACKED"}, {5, "\\**********"}, {10, "LF\nligne"}};
  ASSERT_TRUE(db.TranslationRegistry->FillOutUpTo(db.TextRegistry->HighestPosition));
  for (const auto& [i, translation] : translated)
    ASSERT_GT(db.TranslationRegistry->RenameMember(members[i], translation, false), 0);
  ASSERT_TRUE(db.TextRegistry->ExportTexts(file, true, teTranslated));
  {
    sink.Clear();
    std::ifstream in(file, std::ios::binary);
    ImportTranslations(in);
  }
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(RegistryImportCounts().Unchanged, std::int32_t(translated.size()));
  EXPECT_EQ(RegistryImportCounts().Merged + RegistryImportCounts().Imported + RegistryImportCounts().NotFound, 0);
  for (const auto& [i, translation] : translated) EXPECT_EQ(GetTranslationText(members[i]), translation) << i;
  unchanged();

  // Words with their transcriptions, an empty transcription among them.
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("Phon");
  TTwinRegistries& twins = *db.PhoneticRegistries;
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"star", "**********"}, {"forged", "x\r\n***** #1 Text (Pos=1)"}, {"empty", ""}, {"backslash", "\\"}};
  for (const auto& [word, transcription] : pairs) ASSERT_GT(twins.AddPair(word, transcription), 0) << word;
  ASSERT_TRUE(twins.First->ExportTexts(file, true, teAll));
  {
    sink.Clear();
    std::ifstream in(file, std::ios::binary);
    ImportTranscriptions(in);
  }
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(RegistryImportCounts().Unchanged, std::int32_t(pairs.size()));
  EXPECT_EQ(RegistryImportCounts().Merged + RegistryImportCounts().Imported, 0);
  for (const auto& [word, transcription] : pairs) EXPECT_EQ(twins.GetTranscription(word), transcription) << word;
  db.PhoneticRegistries.reset();
}

// A file the export wrote before it marked such lines reads as it always did: entries of ordinary texts,
// header and end lines with extra blanks, a short header with no position, backslashes in a text.
TEST_F(RegistryTextImportFiles, AFileOfTheEarlierExportImportsAsBefore) {
  const std::int32_t colour = db.TextRegistry->AddText("colour");
  const std::int32_t grey = db.TextRegistry->AddText("grey cat");
  const std::int32_t path = db.TextRegistry->AddText("C:/folder/file");
  const std::int32_t rated = db.TextRegistry->AddText("rated");
  const auto at = [](std::int32_t p) { return std::to_string(p); };
  const std::string file = "***** #1 Text (Pos=" + at(colour) + ")\r\ncolor\r\n*********************\r\n\r\n"
                           "*****  #2  Text  (Pos=" + at(grey) + ")  \r\n\r\ngray\r\ncat\r\n\r\n  *********************  \r\n\r\n"
                           "***** #3 Text (Pos=" + at(path) + ")\r\nC:\\folder\\file\r\n\\\r\n*********************\r\n\r\n"
                           "***** #4 Text (Pos=" + at(rated) + ")\nrated ***** of five\n**********\n";
  std::istringstream in(file);
  ImportRegistryTexts(*db.TextRegistry, in);
  EXPECT_EQ(RegistryImportCounts().Replaced, 4);
  EXPECT_EQ(MemberText(colour), "color");
  EXPECT_EQ(MemberText(grey), "gray\r\ncat");  // the registry keeps no trailing break
  EXPECT_EQ(MemberText(path), "C:\\folder\\file\r\n\\");
  EXPECT_EQ(MemberText(rated), "rated ***** of five");

  db.TranslationName = "French";
  db.CreateTranslationRegistry();
  ASSERT_TRUE(db.TranslationRegistry);
  std::istringstream translations("***** #1 Text (El=5)\r\ncolor\r\n***** #1 Transl (Pos=" + at(colour) +
                                  ")\r\ncouleur\r\n*********************\r\n\r\n"
                                  "***** #2 Text\r\nrated ***** of five\r\n***** #2 Transl\r\nnot\\e\r\n**********\r\n");
  ImportTranslations(translations);
  EXPECT_EQ(RegistryImportCounts().Imported, 2);
  EXPECT_EQ(GetTranslationText(colour), "couleur");
  EXPECT_EQ(GetTranslationText(rated), "not\\e");
}

}  // namespace

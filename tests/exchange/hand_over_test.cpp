// Element text handed to another computer: an import that cannot find the collection's files the lines
// name keeps what the lines carry and says which elements lost what.
#include <gtest/gtest.h>

#include "components/component_data.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "foundation/queue.h"
#include "registries/registry.h"
#include "support/rtf_member.h"

namespace fs = std::filesystem;

namespace {

class HandOver : public ExchangeTest {
protected:
  void TearDown() override {
    SetImportNeighbours(nullptr);
    ExchangeTest::TearDown();
  }
  // A sound component with a sound member made from a file of the collection's filespace.
  void AddSound(std::int32_t n, const std::string& file) {
    Write(dir.File(file), std::string("RIFF\x24\x00\x00\x00WAVE", 12));
    SilentRegistryChanges = true;
    const std::int32_t member = AddRegistryObject(*db.SoundRegistry, dir.File(file), file, true, 0);
    SilentRegistryChanges = false;
    ASSERT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
    TComponentData cd(&db);
    ASSERT_TRUE(cd.Load(n));
    const int k = cd.ComponentNo + 1;
    ASSERT_TRUE(cd.AddComponent(k, ctSound));
    cd.SetSoundMember(k, member);
    cd.SetModified(true);
    cd.Save(n);
  }
  std::int32_t SoundMemberOf(std::int32_t n) {
    TComponentData cd(&db);
    if (!cd.Load(n)) return -1;
    for (int k = 1; k <= cd.ComponentNo; ++k)
      if (cd.GetComponentType(k) == ctSound) return cd.GetSoundMember(k);
    return -1;
  }
  // The collection closed and its folder moved away, as on the computer the file is handed to; another
  // collection opened there.
  void OnAnotherComputer() {
    const std::string folder = db.BasePath;
    db.CloseCollection();
    fs::rename(folder, folder + "-stays-at-home");
    std::string path = dir.File("Sister");
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
  }
  // The plain text of a rich text member made from rtf.
  std::string RichText(const std::string& rtf) {
    std::int32_t member = AddRtfMember(*db.TextRegistry, rtf);
    std::string text;
    db.TextRegistry->GetMemberText(member, text);
    EXPECT_EQ(db.TextRegistry->GetMemberFormat(member), tfRTF);
    return text;
  }
  std::vector<std::string> Shown(TMsgDlgKind kind) {
    std::vector<std::string> texts;
    for (const auto& s : sink.shown)
      if (s.kind == kind) texts.push_back(s.text);
    return texts;
  }
};

// The vocabulary of a nurse: a question in rich text and a sound, exported as a branch for her sister.
TEST_F(HandOver, AnExportNamingTheCollectionsFilesEndsSilentlyAndTheImportTellsWhatEachElementLost) {
  const std::int32_t topic = Topic(1, "Deutsch");
  // The questions are rich texts, stored as the rich edit stores them.
  const std::string dogText = RichText("{\\rtf1\\ansi {\\b der Hund}}");
  const std::string openText = RichText("{\\rtf1\\ansi {\\i \\u246?ffnen}}");
  ASSERT_EQ(dogText, "der Hund");
  const std::int32_t dog = QAItem(dogText, "the dog", topic);
  const std::int32_t open = QAItem(openText, "to open", topic);
  const std::int32_t sleep = QAItem("schlafen", "to sleep", topic);
  for (const auto& [n, title] : {std::pair{dog, dogText}, {open, openText}, {sleep, std::string("schlafen")}})
    db.SetElementTitle(n, title);
  AddSound(dog, "hund.wav");
  AddSound(open, "oeffnen.wav");
  if (HasFatalFailure()) return;

  const std::string file = dir.File("handover/Deutsch.txt");
  fs::create_directories(dir.File("handover"));
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  sink.Clear();
  ASSERT_TRUE(ExportBranchAsText(topic, file));
  // Two elements name files of the collection, which the file does not hold: the import tells of them.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  const std::string home = db.BasePath;

  OnAnotherComputer();
  if (HasFatalFailure()) return;
  ImportCollectionText(imElementText, file);
  ASSERT_TRUE(db.IsOpen);
  // Files that are not on this computer cannot be copied: no question about copying them.
  EXPECT_EQ(Shown(TMsgDlgKind::YesNo), std::vector<std::string>{});
  // One closing message, an error, names each element with what it came without.
  const auto errors = Shown(TMsgDlgKind::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::string& told = errors[0];
  EXPECT_NE(told.find("Imported elements without their files: 2 of 4\r\nFile: " + file), std::string::npos) << told;
  const auto top = Children(1);
  ASSERT_EQ(top.size(), 1u);
  const auto kids = Children(top[0]);
  ASSERT_EQ(kids.size(), 3u);
  const std::string dogLine = "#" + std::to_string(kids[0]) + " der Hund: ";
  EXPECT_NE(told.find(dogLine + "rich text (kept as plain text): " + home), std::string::npos) << told;
  EXPECT_NE(told.find(dogLine + "sound: " + home), std::string::npos) << told;
  EXPECT_NE(told.find("#" + std::to_string(kids[1]) + " " + openText + ": sound: "), std::string::npos) << told;
  EXPECT_EQ(told.find("#" + std::to_string(kids[2]) + " "), std::string::npos) << told;
  // The questions keep the plain text their lines carry; the sounds stay without a member.
  EXPECT_EQ(QA(kids[0]).first, "der Hund");
  EXPECT_EQ(QA(kids[1]).first, openText);
  EXPECT_EQ(QA(kids[2]), (std::pair<std::string, std::string>{"schlafen", "to sleep"}));
  EXPECT_EQ(SoundMemberOf(kids[0]), 0);
}

// A long text travels shortened in its line, whole only by its store: imported without the store, the
// element keeps the text's start and the message says it lost the end.
// A text of a few hundred characters travels whole and names nothing.
TEST_F(HandOver, ALongTextWithoutItsStoreKeepsItsStartAndTheMessageSaysSo) {
  std::string article;
  while (article.size() < 3000) article += "Die Pflege am Bett ist ein Teil der Arbeit. ";
  const std::string medium(400, 'm');
  const std::int32_t topic = Topic(1, "Texte");
  const std::int32_t longOne = QAItem(article, "long", topic);
  db.SetElementTitle(longOne, "Pflege");
  QAItem(medium, "medium", topic);
  const std::string file = dir.File("handover/Texte.txt");
  fs::create_directories(dir.File("handover"));
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  sink.Clear();
  ASSERT_TRUE(ExportBranchAsText(topic, file));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});

  OnAnotherComputer();
  if (HasFatalFailure()) return;
  ImportCollectionText(imElementText, file);
  const auto errors = Shown(TMsgDlgKind::Error);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const auto kids = Children(Children(1).at(0));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_NE(errors[0].find("Imported elements without their files: 1 of 3"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("#" + std::to_string(kids[0]) + " Pflege: the end of a long text: "), std::string::npos)
      << errors[0];
  const std::string kept = QA(kids[0]).first;
  EXPECT_LT(kept.size(), article.size());
  EXPECT_EQ(article.rfind(kept.substr(0, 2000), 0), 0u);
  EXPECT_EQ(QA(kids[1]).first, medium);
}

// An export ends without a message, whether its elements name files of the collection or not: the import
// that misses them tells of them.
TEST_F(HandOver, NoExportEndsWithAMessage) {
  const std::int32_t dog = QAItem("der Hund", "the dog");
  const std::int32_t plain = QAItem("schlafen", "to sleep");
  AddSound(dog, "hund.wav");
  if (HasFatalFailure()) return;
  struct TCase {
    const char* what;
    std::uint8_t mode;
    std::int32_t element;
  } cases[] = {{"transfer", 2, dog}, {"a file named", 1, dog}, {"no file named", 1, plain}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    sink.Clear();
    ElementExportOptions() = TElementExportOptions{c.mode, true, true, true};
    ASSERT_TRUE(ExportBranchAsText(c.element, dir.File("out.txt")));
    TQueue list;
    list.Add(c.element, true);
    ElementExportOptions() = TElementExportOptions{c.mode, true, true, true};
    ASSERT_TRUE(ExportElementsAsText(list, dir.File("list.txt")));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  }
}

}  // namespace

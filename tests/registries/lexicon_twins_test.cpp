// The lexicon fed by the text registry, translations kept parallel, phonetic twins and their recovery.
#include <filesystem>
#include <memory>

#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "collection/database.h"
#include "registries/files_scope.h"
#include "registry_fixture.h"

namespace {
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (std::string w = NextLexiconWord(text); !w.empty(); w = NextLexiconWord(text)) words.push_back(w);
  return words;
}

std::vector<std::int32_t> Users(TRegistry& r, const std::string& name) {
  std::int32_t p = 0;
  if (!r.FindMemberPosition(name, p)) return {-1};
  TQueue q;
  r.GetUsers(p, q, false);
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= q.Count(); ++i) out.push_back(q.Get(i));
  std::sort(out.begin(), out.end());
  return out;
}

class TwinTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    twins = std::make_unique<TTwinRegistries>("english");
    for (auto [word, sound] : {std::pair{"cat", "kaet"}, {"dog", "dog"}, {"Hello", "helou"}, {"B", "bi:"},
                               {"C", "si:"}, {"well", "wel"}, {"known", "noun"}})
      twins->AddPair(word, sound);
  }
  void TearDown() override {
    twins.reset();
    RegistryTest::TearDown();
  }
  std::unique_ptr<TTwinRegistries> twins;
};
}  // namespace

TEST(Lexicon, WordsAreRunsOfWordCharacters) {
  EXPECT_EQ(Words("  Hello, wörld_1 -- x2!!"), (std::vector<std::string>{"Hello", "wörld_1", "x2"}));
  EXPECT_EQ(Words("...;;"), std::vector<std::string>{});
  EXPECT_EQ(Words("a'b-c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RegistryTest, LexiconFollowsTheTextsAddedAndDeleted) {
  TLexiconRegistry lexicon;
  TTextRegistry texts(rkText, &lexicon, "text");
  link.registries[rkText] = &texts;
  link.registries[rkLexicon] = &lexicon;
  const std::int32_t off = texts.AddText("not compiled while the switch is off");
  EXPECT_NE(off, 0);
  EXPECT_EQ(lexicon.SubsetCount(0), 0);

  link.compileLexicon = true;
  const std::int32_t a = texts.AddText("The cat sat");
  const std::int32_t b = texts.AddText("the dog, the CAT");
  EXPECT_EQ(Users(lexicon, "cat"), (std::vector<std::int32_t>{a}));
  EXPECT_EQ(Users(lexicon, "CAT"), (std::vector<std::int32_t>{b}));
  EXPECT_EQ(Users(lexicon, "the"), (std::vector<std::int32_t>{b}));
  std::int32_t the = 0;
  ASSERT_TRUE(lexicon.FindMemberPosition("the", the));
  EXPECT_EQ(lexicon.GetUserCount(the), 2);  // once per occurrence
  EXPECT_EQ(Users(lexicon, "The"), (std::vector<std::int32_t>{a}));

  texts.DeleteMember(b, false);
  EXPECT_EQ(Users(lexicon, "the"), std::vector<std::int32_t>{});
  EXPECT_EQ(lexicon.GetUserCount(the), 0);
  EXPECT_EQ(Users(lexicon, "dog"), std::vector<std::int32_t>{});
  EXPECT_EQ(Users(lexicon, "cat"), (std::vector<std::int32_t>{a}));
  // A word whose last text went stays in the lexicon.
  EXPECT_EQ(Text(lexicon, [&] {
              std::int32_t p = 0;
              lexicon.FindMemberPosition("dog", p);
              return p;
            }()),
            "dog");
  EXPECT_TRUE(sink.shown.empty());

  // The elements that use the texts holding a word.
  const std::int32_t c = texts.AddWideItem("a cat again", 7);
  texts.AddWideItem("no such animal", 8);
  std::int32_t cat = 0;
  ASSERT_TRUE(lexicon.FindMemberPosition("cat", cat));
  EXPECT_EQ(Users(lexicon, "cat"), (std::vector<std::int32_t>{a, c}));
  // The texts holding the word are put in force as a subset: the translation window is hidden first.
  std::vector<int> subsetsAtHiding;
  HideTranslationEditorHook = [&] { subsetsAtHiding.push_back(texts.CurrentSubset); };
  EXPECT_FALSE(lexicon.BrowseWordUsers(cat));  // no browser to open here
  HideTranslationEditorHook = nullptr;
  EXPECT_EQ(subsetsAtHiding, (std::vector<int>{0}));
  const auto found = Bytes(link.basePath + "/subsets/lexicon.sub");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(I32At(found, 0), 7);
  EXPECT_EQ(texts.CurrentSubset, 0);
  link.registries.clear();
}

namespace {
// Records the captions of the boxes shown.
class TCaptionView : public IProgressView {
 public:
  static inline std::vector<std::string> captions;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TCaptionView>(); }
};
}  // namespace

// A long text's progress box counts characters, not bytes, and its caption ends on a whole character.
TEST_F(RegistryTest, TheLexiconsProgressBoxCountsCharacters) {
  TLexiconRegistry lexicon;
  TTextRegistry texts(rkText, &lexicon, "text");
  link.registries[rkText] = &texts;
  link.registries[rkLexicon] = &lexicon;
  link.compileLexicon = true;
  SetProgressViewFactory(&TCaptionView::Make);
  std::string head;
  for (int i = 0; i < 12; ++i) head += "\u00e9\u00e9\u00e9 ";
  head += "\u00e9\u00e9";
  struct Case {
    int repeats;  // of a word of three two-byte characters and a blank
    bool box;
  } cases[] = {{3000, false}, {4000, true}};  // 12000 characters in 21000 bytes; 16000 characters
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.repeats; ++i) text += "\u00e9\u00e9\u00e9 ";
    TCaptionView::captions.clear();
    const std::int32_t p = texts.AddText(text + std::to_string(c.repeats));
    ASSERT_GT(p, 0);
    if (c.box) {
      EXPECT_EQ(TCaptionView::captions,
                std::vector<std::string>{"Lexicon (" + std::to_string(p) + " of " + std::to_string(texts.HighestPosition) + ")=" + head});
    } else {
      EXPECT_TRUE(TCaptionView::captions.empty()) << c.repeats;
    }
  }
  SetProgressViewFactory(nullptr);
  link.registries.clear();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(RegistryTest, TranslationsStayParallelToTheTexts) {
  TTextRegistry texts;
  TTranslationRegistry translations("german");
  link.registries[rkText] = &texts;
  link.registries[rkTranslation] = &translations;
  texts.AddText("one");
  texts.AddText("two");
  const std::int32_t p = texts.ReplaceTranslation(0, "three", "drei");
  EXPECT_EQ(translations.HighestPosition, p);
  EXPECT_EQ(Text(translations, p), "drei");
  EXPECT_EQ(texts.ReplaceTranslation(p, "three", "?"), p);
  EXPECT_TRUE(translations.IsDeletedMember(p));
  EXPECT_EQ(Text(texts, p), "three");
  // Deleting the text deletes its translation.
  texts.ReplaceTranslation(0, "three", "drei");
  texts.DeleteMember(p, false);
  EXPECT_TRUE(translations.IsDeletedMember(p));
  link.registries.clear();
}

TEST_F(TwinTest, TranscriptionRules) {
  struct Case {
    std::string word, transcription;
  } words[] = {
      {"cat", "kaet"},           // exact
      {"HELLO", "helou"},        // differs only in case: the preceding entry in name order
      {"well-known", "wel-noun"},  // hyphen joins the parts
      {"cat's", "kaetz"},        // "'s"
      {"dogs'", "????"},         // trailing apostrophe dropped, then unknown
      {"dog'", "dog"},
      {"BC", "\"bi: si:\""},     // acronym spelled letter by letter
      {"BX2", "\"bi: ? 2\""},
      {"mouse", "?????"},        // unknown lower-case word
      {std::string(31, 'a'), "?"},
  };
  for (const Case& c : words) EXPECT_EQ(twins->GetWordTranscription(c.word), c.transcription) << c.word;
  // A text is cut at hyphens and apostrophes first.
  EXPECT_EQ(twins->GetTranscription("well-known cat's, dog!"), "wel noun kaet ? dog");
  EXPECT_EQ(twins->PartnerText1(1), "kaet");
  // The partner is the whole text the twin window edits and stores back, not a shortened caption.
  const std::string longTranscription(200, 'e');
  const std::int32_t phrase = twins->AddPair("a long phrase", longTranscription);
  ASSERT_GT(phrase, 0);
  EXPECT_EQ(twins->PartnerText1(phrase), longTranscription);
  std::vector<std::pair<std::string, std::int32_t>> partners;
  twins->ListPartners(2, twins->First->GetFilespaceSlot(1), partners);
  ASSERT_EQ(partners.size(), 1u);
  EXPECT_EQ(partners[0].first, "cat");
}

// A word whose partner cannot be read (its stored partner lies past the end of twin 2) reads as an unknown
// word, one mark a character, after the read's own message: never as an empty transcription, which a
// text's transcription would silently drop. "HELLO" is found through the entry before it in name order.
TEST_F(TwinTest, AWordWhosePartnerCannotBeReadReadsAsUnknown) {
  for (const char* source : {"cat", "Hello"}) {
    std::int32_t p = 0;
    ASSERT_TRUE(twins->First->FindMemberPosition(source, p)) << source;
    twins->First->SetFilespaceSlot(p, twins->Second->HighestPosition + 3);
  }
  struct TCase {
    std::string word, transcription, text, textTranscription;
  } cases[] = {{"cat", "???", "a cat", "? ???"}, {"HELLO", "?????", "HELLO dog", "????? dog"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.word);
    sink.Clear();
    EXPECT_EQ(twins->GetWordTranscription(c.word), c.transcription);
    EXPECT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    sink.Clear();
    EXPECT_EQ(twins->GetTranscription(c.text), c.textTranscription);
    EXPECT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  }
}

TEST_F(TwinTest, ReplacingATranscriptionMovesTheLinks) {
  twins->SetTranscription("cat", "kat");
  EXPECT_EQ(twins->GetWordTranscription("cat"), "kat");
  const std::int32_t cat = 1;
  const std::int32_t kat = twins->First->GetFilespaceSlot(cat);
  EXPECT_EQ(twins->Second->GetFilespaceSlot(kat), cat);
  EXPECT_EQ(Users(*twins->First, "cat"), (std::vector<std::int32_t>{kat}));
  EXPECT_EQ(Users(*twins->Second, "kat"), (std::vector<std::int32_t>{cat}));
  EXPECT_EQ(RecoverTwinRegistry(*twins, 1), 0);
}

TEST_F(TwinTest, DeletingATwinMemberUnlinksItsPartnersOnlyWhenItIsGone) {
  const std::int32_t cat = 1;
  const std::int32_t kaet = twins->First->GetFilespaceSlot(cat);
  // The member has users (its partners), so deletion asks first.
  sink.Answer(mrNo);
  twins->First->DeleteTwinMember(cat, true);
  EXPECT_FALSE(twins->First->IsDeletedMember(cat));
  EXPECT_EQ(Users(*twins->Second, "kaet"), (std::vector<std::int32_t>{cat}));
  EXPECT_EQ(twins->GetWordTranscription("cat"), "kaet");

  sink.Answer(mrYes);  // delete it, users and all
  twins->First->DeleteTwinMember(cat, true);
  EXPECT_TRUE(twins->First->IsDeletedMember(cat));
  // Its only partner lost its last user and went with it.
  EXPECT_TRUE(twins->Second->IsDeletedMember(kaet));
}

TEST_F(TwinTest, RecoveryRepairsMissingUsersOnceAndWarnsOfLoneMembers) {
  // Break two links: the partner of "dog" no longer lists it; "lone" has no partner at all.
  const std::int32_t dog = [&] {
    std::int32_t p = 0;
    twins->First->FindMemberPosition("dog", p);
    return p;
  }();
  const std::int32_t sound = twins->First->GetFilespaceSlot(dog);
  {
    TFilesScope f(*twins->Second);
    TRegistryMember m;
    twins->Second->ReadMember(sound, m);
    m.UserListHead = 0;  // counted, but no longer listed
    twins->Second->WriteMember(sound, m);
  }
  twins->First->AddText("lone");
  TProgressBox box;
  EXPECT_EQ(RecoverTwinLinks(*twins->First, *twins->Second, 0, &box), 1);
  EXPECT_EQ(box.Errors(), 1);
  EXPECT_EQ(Users(*twins->Second, "dog"), (std::vector<std::int32_t>{dog}));
  TProgressBox again;
  EXPECT_EQ(RecoverTwinLinks(*twins->First, *twins->Second, 0, &again), 0);
  EXPECT_EQ(again.Errors(), 0);
  EXPECT_EQ(RecoverTwinRegistry(*twins, 2), 0);
}

namespace {
// Records the message lines the progress boxes show.
class TMessageLineView : public IProgressView {
public:
  static inline std::vector<std::string> lines;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox& box) override {
    const std::string& shown = box.Display().ReportLabel;  // the line's text after a margin blank
    const std::string line = shown.empty() ? shown : shown.substr(1);
    if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(line);
  }
  bool PollCancel() override { return false; }
  void HideBox() override {}
};
std::unique_ptr<IProgressView> MakeMessageLineView() { return std::make_unique<TMessageLineView>(); }
}  // namespace

// A partner that is deleted, or lies beyond the other twin, cannot list anyone: each such link is reported
// and counted as an error on every run, and nothing is added to the other twin.
TEST_F(TwinTest, RecoveryReportsEveryLinkToAPartnerThatIsGone) {
  const auto position = [&](const char* word) {
    std::int32_t p = 0;
    twins->First->FindMemberPosition(word, p);
    return p;
  };
  const std::int32_t cat = position("cat"), well = position("well");
  const std::int32_t beyond = twins->Second->HighestPosition + 3;
  twins->First->SetFilespaceSlot(cat, beyond);
  const std::int32_t gone = twins->Second->AddText("zzz");
  std::int32_t w = well;
  twins->First->AddUser(w, gone);
  twins->Second->DeleteTwinMember(gone, false);
  ASSERT_TRUE(twins->Second->IsDeletedMember(gone));
  const std::int32_t highest = twins->Second->HighestPosition;
  const std::vector<std::string> expected = {
      "Cannot find " + twins->First->GetMemberCaption(cat) + " among users of " + twins->Second->DisplayName() +
          " #" + std::to_string(beyond),
      "Cannot find " + twins->First->GetMemberCaption(well) + " among users of " +
          twins->Second->GetMemberCaption(gone)};
  sink.Clear();
  SetProgressViewFactory(&MakeMessageLineView);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    TMessageLineView::lines.clear();
    TProgressBox box;
    box.StartReport("Recovering twin registry", 100);
    EXPECT_EQ(RecoverTwinLinks(*twins->First, *twins->Second, 0, &box), 2);
    EXPECT_EQ(box.Errors(), 2);
    box.Finish();
    std::vector<std::string> found;
    for (const std::string& line : TMessageLineView::lines)
      if (line.rfind("Cannot find ", 0) == 0) found.push_back(line);
    EXPECT_EQ(found, expected);
  }
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(twins->Second->HighestPosition, highest);
  EXPECT_TRUE(twins->Second->IsDeletedMember(gone));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A pair's registries are named by its first 7 characters, never half a character; a pair that earlier
// versions found by its first 7 bytes is still found when a collection names it.
TEST_F(RegistryTest, TwinRegistriesAreNamedBySevenCharacters) {
  const std::pair<const char*, const char*> names[] = {
      {"english", "english"}, {"englishes", "english"}, {"español", "español"},
      {"españolas", "español"}, {"русский язык", "русский"}, {"日本語", "日本語"}};
  for (const auto& [name, stem] : names) {
    TTwinRegistries twins(name);
    EXPECT_EQ(twins.First->Name, std::string(stem) + "1") << name;
    EXPECT_EQ(twins.Second->Name, std::string(stem) + "2") << name;
    twins.AddPair("a", "b");
  }
  TDatabase db;
  db.PhoneticName = "русский";
  db.CreatePhoneticRegistries();
  ASSERT_NE(db.PhoneticRegistries, nullptr);
  EXPECT_EQ(db.PhoneticRegistries->First->Name, "русский1");
  // Files an earlier version named "españo1" and "españo2" for the name "españolas".
  namespace fs = std::filesystem;
  const fs::path folder = dir.path() / "program" / "phonetic";
  for (const char* ext : {".rtx", ".mem"}) {
    fs::rename(folder / (std::string("español1") + ext), folder / (std::string("españo1") + ext));
    fs::rename(folder / (std::string("español2") + ext), folder / (std::string("españo2") + ext));
  }
  db.PhoneticName = "españolas";
  db.CreatePhoneticRegistries();
  ASSERT_NE(db.PhoneticRegistries, nullptr);
  EXPECT_EQ(db.PhoneticRegistries->First->Name, "españo1");
  db.PhoneticRegistries.reset();
}

TEST_F(RegistryTest, TwinNamesBecomePlainFileNames) {
  EXPECT_EQ(PlainRegistryFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(PlainRegistryFileName("..\\x:y"), "xy");
  EXPECT_EQ(PlainRegistryFileName("english"), "english");
  TTwinRegistries twins("../../outside");
  twins.AddPair("a", "b");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "program" / "phonetic" / "outside1.mem"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside1.mem"));
}

// Registry statistics, selections, text and translation export blocks.
#include <filesystem>

#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "registries/translation_export.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

namespace {
// Builds the export format with CRLF line ends. Block(1, "Text (Pos=2)", "alpha") gives the line
// "***** #1 Text (Pos=2)", the text, a line of 21 asterisks and an empty line.
std::string Block(int n, const std::string& head, const std::string& text) {
  return "***** #" + std::to_string(n) + " " + head + "\r\n" + text + "\r\n" + std::string(21, '*') + "\r\n\r\n";
}
// A text with its translation or transcription forms one block: both headers carry the same
// number, and a single line of asterisks closes the pair.
std::string Pair(int n, const std::string& head, const std::string& text, const std::string& second,
                 const std::string& translation) {
  return "***** #" + std::to_string(n) + " " + head + "\r\n" + text + "\r\n***** #" + std::to_string(n) + " " + second +
         "\r\n" + translation + "\r\n" + std::string(21, '*') + "\r\n\r\n";
}

// Sets up the three states a text can be in: "one" has a translation, "two" never had one, and the
// translation of "three" was deleted. A translation sits at the same position as its text, which
// is why a text's position can be used to delete from the translation registry.
class TranslationTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    texts = std::make_unique<TTextRegistry>();
    translations = std::make_unique<TTranslationRegistry>("german");
    // GetTranslationText and IsTextTranslated receive only a position, so they depend on the
    // registries entered here.
    link.registries[rkText] = texts.get();
    link.registries[rkTranslation] = translations.get();
    one = texts->ReplaceTranslation(0, "one", "eins");
    two = texts->AddText("two");
    three = texts->ReplaceTranslation(0, "three", "drei");
    translations->DeleteMember(three, false);  // reads "?" now
  }
  void TearDown() override {
    // The link holds plain pointers, so they are dropped before the registries they point to.
    link.registries.clear();
    translations.reset();
    texts.reset();
    RegistryTest::TearDown();
  }
  std::unique_ptr<TTextRegistry> texts;
  std::unique_ptr<TTranslationRegistry> translations;
  std::int32_t one = 0, two = 0, three = 0;
};
}  // namespace

TEST_F(RegistryTest, TextExportWritesOneBlockPerMemberInNameOrder) {
  TTextRegistry r;
  // "beta" is added before "alpha", so the expected file shows that blocks are numbered in name
  // order while Pos still gives the member's position.
  const std::int32_t b = r.AddText("beta");
  const std::int32_t a = r.AddText("alpha");
  const std::int32_t c = r.AddText("gamma\r\nsecond line");
  const std::string file = (dir.path() / "out.txt").string();
  ASSERT_TRUE(r.ExportTexts(file, false, 0));
  EXPECT_EQ(ReadStringFromTextFile(file), Block(1, "Text (Pos=" + std::to_string(a) + ")", "alpha") +
                                              Block(2, "Text (Pos=" + std::to_string(b) + ")", "beta") +
                                              Block(3, "Text (Pos=" + std::to_string(c) + ")", "gamma\r\nsecond line"));
  r.DeleteMember(b, false);
  ASSERT_TRUE(r.ExportTexts(file, false, 0));
  EXPECT_EQ(ReadStringFromTextFile(file).find("beta"), std::string::npos);
}

TEST_F(TranslationTest, LookupAndDumpModes) {
  EXPECT_EQ(GetTranslationText(one), "eins");
  EXPECT_EQ(GetTranslationText(two), "???");
  EXPECT_EQ(GetTranslationText(three), "???");  // a deleted translation reads "?"
  EXPECT_EQ(GetTranslationText(999), "???");
  EXPECT_TRUE(IsTextTranslated(one));
  EXPECT_FALSE(IsTextTranslated(two));
  EXPECT_FALSE(IsTextTranslated(three));

  const auto entry = [&](int n, std::int32_t p, const std::string& t) {
    return Pair(n, "Text (Pos=" + std::to_string(p) + ")", t, "Transl (Pos=" + std::to_string(p) + ")",
                GetTranslationText(p));
  };
  // Names sort as one, three, two, and the number counts the blocks written, not the members
  // visited: "three" is #1 among the untranslated but #2 among all.
  struct Case {
    std::uint8_t mode;
    std::string expected;
  } cases[] = {
      {teTranslated, entry(1, one, "one")},
      {teUntranslated, entry(1, three, "three") + entry(2, two, "two")},
      {teAll, entry(1, one, "one") + entry(2, three, "three") + entry(3, two, "two")},
  };
  const std::string file = (dir.path() / "dump.txt").string();
  for (const Case& c : cases) {
    ASSERT_TRUE(texts->ExportTexts(file, true, c.mode));
    EXPECT_EQ(ReadStringFromTextFile(file), c.expected) << int(c.mode);
  }
  // By translation: the translation registry walks its own names.
  ASSERT_TRUE(translations->ExportTexts(file, true, teTranslated));
  EXPECT_EQ(ReadStringFromTextFile(file), entry(1, one, "one"));
  // A text with nothing in it has nothing to translate.
  texts->DeleteMember(two, false);
  // A deleted text counts as translated, although the same position was untranslated just before.
  EXPECT_TRUE(IsTextTranslated(two));
}

TEST_F(RegistryTest, TranscriptionDumpOfTheLexicon) {
  TLexiconRegistry lexicon;
  TTwinRegistries twins("english");
  link.registries[rkLexicon] = &lexicon;
  link.registries[rkFirstTwin] = twins.First.get();
  twins.AddPair("cat", "kaet");
  const std::int32_t cat = lexicon.AddText("cat");
  const std::int32_t dog = lexicon.AddText("dog");
  const std::int32_t digits = lexicon.AddText("42nd");
  std::string out;
  std::int32_t n = 0;
  // Only "dog" is written. "cat" has a transcription, and "42nd", which starts with digits, is
  // left out although it has none. Skipped entries do not advance the counter, so "dog" is #1.
  for (std::int32_t p : {cat, dog, digits}) WriteTranscriptionEntry(out, rkLexicon, p, n, teUntranslated);
  EXPECT_EQ(out, Pair(1, "Text (Pos=" + std::to_string(dog) + ")", "dog", "Transcr (Pos=" + std::to_string(dog) + ")",
                      "?"));
  out.clear();
  n = 0;
  WriteTranscriptionEntry(out, rkLexicon, cat, n, teAll);
  EXPECT_EQ(out, Pair(1, "Text (Pos=" + std::to_string(cat) + ")", "cat", "Transcr (Pos=" + std::to_string(cat) + ")",
                      "kaet"));
  out.clear();
  // The counter belongs to the caller and was not reset after the last entry, so this one is
  // expected as #2. Position 1 of the first twin registry finds its partner "kaet" in the second.
  WriteTranscriptionEntry(out, rkFirstTwin, 1, n, teAll);
  EXPECT_NE(out.find("cat\r\n***** #2 Transcr (Pos=1)\r\nkaet\r\n"), std::string::npos);
  // The lexicon and the twins are locals of this test, so the link must let go of them before they
  // are destroyed.
  link.registries.clear();
}

TEST_F(RegistryTest, StatisticsCountFormatsFilesAndLinksInAnyCase) {
  {
    TTextRegistry empty;
    TRegistry::TStatistics s;
    ASSERT_TRUE(empty.CollectStatistics(s));
    EXPECT_EQ(s[22], 1);  // the RTF store
    EXPECT_EQ(s[0] + s[3], 0);
  }
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string picture = (dir.path() / "p.png").string();
  WriteText(picture, std::string(100, 'x'));
  const std::int32_t a = AddRegistryObject(images, picture, "a", true, 0);
  const std::int32_t b = AddRegistryObject(images, picture, "b", true, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  // Member b becomes a link (upper-case extension) to an outside file of 250 bytes.
  const std::string outside = (dir.path() / "outside.png").string();
  WriteText(outside, std::string(250, 'y'));
  std::string file;
  int status = 0;
  std::int32_t q = b;
  // Asks for the real file of member b, so that it can be swapped for a link file in the same
  // slot.
  images.GetSlotFile(q, 0, file, false, status);
  fs::remove(file);
  const std::string lnk = ChangeFileExt(file, ".LNK");
  // A link file is plain text holding the path of the outside file.
  WriteText(lnk, outside);
  TRegistry::TStatistics s;
  ASSERT_TRUE(images.CollectStatistics(s));
  const auto f = images.GetMemberFormat(a);
  // Both members still count under the image format, though one is now a link.
  EXPECT_EQ(s[f], 2);
  EXPECT_EQ(s[10], 2);
  EXPECT_EQ(s[21 + f], 2);
  EXPECT_EQ(s[43 + f], 1);
  EXPECT_EQ(s[78], 250);
  EXPECT_EQ(s[79 + f], 250);
  // The bytes inside the filespace are the 100 of the ordinary picture plus the small link file
  // itself. The 250 bytes of the outside file are counted apart, in the two entries above.
  EXPECT_EQ(s[54], 100 + static_cast<std::int64_t>(fs::file_size(lnk)));
  EXPECT_EQ(images.SecondaryFilesSize(), 0);
}

TEST_F(RegistryTest, SelectionsWriteSubsetIndexesAndLeaveNoFileWhenEmpty) {
  TTextRegistry r;
  const std::int32_t a = r.AddText("a");
  r.AddText("bb");
  const std::int32_t c = r.AddText("ccc");
  // The formats are set in reverse, so the order found in the index file comes from the names and
  // not from these calls.
  r.SetMemberFormat(c, tfHTML);
  r.SetMemberFormat(a, tfHTML);
  r.SelectFormatMembers(1, tfHTML);
  // An index file is a plain row of 4-byte positions, so two members make 8 bytes.
  EXPECT_EQ(Bytes(r.IndexFileName(1)).size(), 8u);
  EXPECT_EQ(I32At(Bytes(r.IndexFileName(1)), 0), a);  // name order of subset 0
  EXPECT_EQ(I32At(Bytes(r.IndexFileName(1)), 4), c);
  r.SelectFormatMembers(1, tfRTF);
  // The earlier selection left a file here. An empty result has to remove it, or the old members
  // would still appear selected.
  EXPECT_FALSE(fs::exists(r.IndexFileName(1)));
  // Sizes from 2 to 3 go into subset 2, which takes "bb" and "ccc" but not "a".
  r.SelectBySize(2, 3, 2);
  EXPECT_EQ(Bytes(r.IndexFileName(2)).size(), 8u);
}

namespace {
// Records the box's count line at each refresh.
class TCountLineView : public IProgressView {
 public:
  // The views are created through the factory and the test never gets hold of one, so the lines
  // are static. They outlive each view and have to be cleared before every recording.
  static inline std::vector<std::string> lines;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox& box) override { lines.push_back(box.Display().CountLabel + box.Display().CountValue); }
  bool PollCancel() override { return false; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TCountLineView>(); }
};
}  // namespace

// The size selection counts each member it finds as it finds it; the selection by users shows no count.
TEST_F(RegistryTest, SelectionsCountWhatTheyFindAsTheirKindAsks) {
  TTextRegistry r;
  // Only k1 to k9 have two characters; k10 and above are longer.
  for (int i = 1; i <= 120; ++i) r.AddText("k" + std::to_string(i));  // 9 texts of two characters
  SetProgressViewFactory(&TCountLineView::Make);
  TCountLineView::lines.clear();
  r.SelectBySize(2, 2, 1);
  const std::vector<std::string> bySize = TCountLineView::lines;
  TCountLineView::lines.clear();
  const std::string elements = (dir.path() / "elements.sub").string();
  {
    TQueue q;
    q.Add(1, true);
    q.SaveToFile(elements);
  }
  r.SelectMembersUsedBySubset(elements, 2);
  const std::vector<std::string> byUsers = TCountLineView::lines;
  // Restores the default, so that later tests do not record into this view.
  SetProgressViewFactory(nullptr);
  for (int n = 1; n <= 9; ++n)
    EXPECT_NE(std::find(bySize.begin(), bySize.end(), "Found:" + std::to_string(n)), bySize.end()) << n;
  for (const std::string& line : byUsers) EXPECT_EQ(line.find("Found:"), std::string::npos) << line;
  // Without this check the loop above would also pass if no line had been recorded.
  EXPECT_FALSE(byUsers.empty());
}

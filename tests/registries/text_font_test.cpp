// RTF texts of the text registry and font members.
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/rtf_member.h"
#include "collection/fonts.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "foundation/text_find.h"
#include "registries/member_controls.h"
#include "registries/rtf_texts.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string kLongRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
    "{\\b Bold} and {\\cf1 red} text that is long enough to pass the warning limit\\par}";
}  // namespace

TEST(RtfTexts, DocumentsConvertToHtmlAndBackToRtf) {
  const std::string html = RtfTextToHtml(kLongRtf);
  EXPECT_NE(html.find("<b>Bold</b>"), std::string::npos);
  EXPECT_NE(html.find("color: #FF0000;"), std::string::npos);
  EXPECT_NE(html.find("font-family: 'Arial';"), std::string::npos);
  TRtfDocument doc;
  ASSERT_TRUE(ParseRtf(kLongRtf, doc));
  const std::string again = WriteRtfDocument(doc);
  EXPECT_EQ(RtfToPlainText(again), RtfToPlainText(kLongRtf));
  EXPECT_EQ(RtfTextToHtml(again), html);
  EXPECT_EQ(RtfToPlainText(PlainTextToRtf("Grüße {x}\r\nzweite\\Zeile")), "Grüße {x}\r\nzweite\\Zeile");
  EXPECT_EQ(RtfTextToHtml("a<b"), "<p>a&lt;b</p>");
}

TEST_F(RegistryTest, RtfDocumentsAreRewrittenInPlaceOrAppended) {
  TTextRegistry r;
  const std::int32_t p = r.ImportRTFFile([&] {
    const std::string f = (dir.path() / "doc.rtf").string();
    WriteText(f, kLongRtf);
    return f;
  }());
  ASSERT_NE(p, 0);
  EXPECT_EQ(Text(r, p), "Bold and red text that is long enough to pass the warning limit");
  TRegistryMember m = Record(r, p);
  EXPECT_EQ(m.Format, tfRTF);
  EXPECT_EQ(m.FilespaceSlot, 1);
  EXPECT_EQ(m.SlotData, static_cast<std::int32_t>(kLongRtf.size()));
  EXPECT_EQ(r.ReadRTFDocument(p), kLongRtf);

  const std::string edited = (dir.path() / "edited.rtf").string();
  std::string shorter = kLongRtf;
  shorter.replace(shorter.find("Bold"), 4, "Bol");
  WriteText(edited, shorter);
  r.IntegrateRTFFile(p, edited, false);
  m = Record(r, p);
  EXPECT_EQ(m.FilespaceSlot, 1);
  EXPECT_EQ(m.SlotData, static_cast<std::int32_t>(shorter.size()));
  EXPECT_EQ(r.ReadRTFDocument(p), shorter);

  WriteText(edited, kLongRtf + " ");
  r.IntegrateRTFFile(p, edited, false);
  m = Record(r, p);
  EXPECT_EQ(m.FilespaceSlot, static_cast<std::int32_t>(kLongRtf.size()) + 1);
  EXPECT_EQ(Bytes(RegFile("text.rtf")).size(), 2 * kLongRtf.size() + 1);

  sink.Clear();
  WriteText(edited, "{\\rtf1 tiny\\par}");
  r.IntegrateRTFFile(p, edited, false);
  EXPECT_EQ(sink.Last().rfind("Warning! RTF file is only 16 bytes long!\r\nText #", 0), 0u);
  // A short document the program wrote itself (a rich text saved from its editor) is no warning.
  sink.Clear();
  EXPECT_GT(AddRtfMember(r, "{\\rtf1 small\\par}"), 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  r.ConvertMemberToText(p);
  m = Record(r, p);
  EXPECT_EQ(m.Format, tfUTF8Text);
  EXPECT_EQ(m.FilespaceSlot, 0);
  // The text is converted for the element that shows it: a count of none becomes one.
  EXPECT_EQ(m.UserCount, 1);
  EXPECT_EQ(Text(r, p), "Bold and red text that is long enough to pass the warning limit");
}

// A formatted text converted to plain text keeps its users; one counted by none is counted as used once.
TEST_F(RegistryTest, ConvertingToPlainTextKeepsTheUsersAndCountsAtLeastOne) {
  TTextRegistry r;
  for (const std::int32_t users : {0, 1, 3}) {
    SCOPED_TRACE(users);
    const std::int32_t p = AddRtfMember(r, "{\\rtf1 users " + std::to_string(users) + "\\par}");
    ASSERT_GT(p, 0);
    for (std::int32_t u = 1; u <= users; ++u) {
      std::int32_t q = p;
      r.AddUser(q, 100 + u);
    }
    ASSERT_EQ(Record(r, p).UserCount, users);
    r.ConvertMemberToText(p);
    const TRegistryMember m = Record(r, p);
    EXPECT_EQ(m.Format, tfUTF8Text);
    EXPECT_EQ(m.FilespaceSlot, 0);
    EXPECT_EQ(m.SlotData, 0);
    EXPECT_EQ(m.UserCount, users == 0 ? 1 : users);
  }
}

TEST_F(RegistryTest, RichEditorsLoadAndSaveTheMembersDocument) {
  TTextRegistry r;
  TRtfText editor("{\\rtf1 left over\\par}");
  // The editor's words name the member; the same words again are the same member with the new document.
  TRtfText source(kLongRtf);
  const std::int32_t p = r.AddRTFFromEditor(source);
  ASSERT_GT(p, 0);
  EXPECT_EQ(Text(r, p), "Bold and red text that is long enough to pass the warning limit");
  r.LoadRTFIntoEditor(editor, p);
  EXPECT_EQ(editor.SaveRTF(), kLongRtf);
  std::string changed = kLongRtf;
  changed.replace(changed.find("\\b Bold"), 7, "\\i Bold");
  editor.LoadRTF(changed);
  EXPECT_EQ(r.AddRTFFromEditor(editor), p);
  EXPECT_EQ(r.ReadRTFDocument(p), changed);
  // Nothing to load empties the editor: a plain text member, and any member with read-only access.
  const std::int32_t plain = r.AddText("plain words");
  struct Case {
    std::int32_t member;
    TAccessLevel access;
  } cases[] = {{plain, alFullAccess}, {p, alReadOnly}};
  for (const Case& c : cases) {
    editor.LoadRTF(kLongRtf);
    SetAccessLevel(c.access);
    r.LoadRTFIntoEditor(editor, c.member);
    SetAccessLevel(alFullAccess);
    EXPECT_EQ(editor.SaveRTF(), "") << c.member;
  }
}

namespace {

// Records the cursor changes.
class TCursorUi : public ISystemUi {
 public:
  void SetWaitCursor(bool wait) override { waits.push_back(wait); }
  std::vector<bool> waits;
};

// An editor that notes whether the hourglass was up when the document came in.
class TWatchedRtfText : public TRtfText {
 public:
  explicit TWatchedRtfText(const TCursorUi& ui) : ui_(ui) {}
  void LoadRTF(const std::string& rtf) override {
    loadedUnderHourglass = !ui_.waits.empty() && ui_.waits.back();
    TRtfText::LoadRTF(rtf);
  }
  std::string SaveRTF() override {
    savedUnderHourglass = !ui_.waits.empty() && ui_.waits.back();
    return TRtfText::SaveRTF();
  }
  bool loadedUnderHourglass = false;
  bool savedUnderHourglass = false;

 private:
  const TCursorUi& ui_;
};

}  // namespace

// A stored document is loaded under the hourglass and the arrow comes back; nothing to load leaves the
// cursor alone.
TEST_F(RegistryTest, LoadingAStoredDocumentShowsTheHourglass) {
  TTextRegistry r;
  const std::int32_t p = AddRtfMember(r, kLongRtf);
  ASSERT_GT(p, 0);
  const std::int32_t plain = r.AddText("plain words");
  TCursorUi ui;
  SetSystemUi(&ui);
  struct Case {
    std::int32_t member;
    TAccessLevel access;
    std::vector<bool> waits;
  } cases[] = {{p, alFullAccess, {true, false}}, {plain, alFullAccess, {}}, {p, alReadOnly, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    ui.waits.clear();
    TWatchedRtfText editor(ui);
    SetAccessLevel(c.access);
    r.LoadRTFIntoEditor(editor, c.member);
    SetAccessLevel(alFullAccess);
    EXPECT_EQ(ui.waits, c.waits);
    EXPECT_EQ(editor.loadedUnderHourglass, !c.waits.empty());
  }
  SetSystemUi(nullptr);
}

// An editor's document is taken and stored under the hourglass, and the arrow comes back; position 0 is
// refused before anything is shown.
TEST_F(RegistryTest, SavingAnEditorsDocumentShowsTheHourglass) {
  TTextRegistry r;
  const std::int32_t p = r.AddText("Bold and red text that is long enough to pass the warning limit");
  ASSERT_GT(p, 0);
  TCursorUi ui;
  SetSystemUi(&ui);
  struct Case {
    std::int32_t member;
    std::vector<bool> waits;
  } cases[] = {{p, {true, false}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    ui.waits.clear();
    TWatchedRtfText editor(ui);
    editor.LoadRTF(kLongRtf);
    r.SaveRTFFromEditor(editor, c.member);
    EXPECT_EQ(ui.waits, c.waits);
    EXPECT_EQ(editor.savedUnderHourglass, c.member != 0);
  }
  SetSystemUi(nullptr);
  EXPECT_EQ(r.ReadRTFDocument(p), kLongRtf);
}

// The same words saved again plain after bold: the shorter document takes the longer one's place, and
// nothing of the longer one stays behind it, so that its old length still reads a whole document.
TEST_F(RegistryTest, AShorterDocumentSavedOverALongerOneLeavesNothingOfIt) {
  TTextRegistry r;
  const std::string bold = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Sans Serif;}}\r\n{\\plain\\f0\\fs18\\b What does }}";
  const std::string plain = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Sans Serif;}}\r\n{\\plain\\f0\\fs18 What does }}";
  const std::int32_t p = AddRtfMember(r, bold);
  ASSERT_GT(p, 0);
  const TRegistryMember before = Record(r, p);
  ASSERT_EQ(before.SlotData, std::int32_t(bold.size()));
  EXPECT_EQ(AddRtfMember(r, plain), p);
  EXPECT_EQ(r.ReadRTFDocument(p), plain);
  const TRegistryMember after = Record(r, p);
  EXPECT_EQ(after.FilespaceSlot, before.FilespaceSlot);
  const std::vector<std::uint8_t> store = Bytes(RegFile("text.rtf"));
  ASSERT_GE(store.size(), std::size_t(before.FilespaceSlot - 1 + before.SlotData));
  const std::string extent(store.begin() + before.FilespaceSlot - 1,
                           store.begin() + before.FilespaceSlot - 1 + before.SlotData);
  EXPECT_EQ(extent, plain + std::string(bold.size() - plain.size(), ' '));
}

TEST_F(RegistryTest, ARichTextThatCannotTakeAMembersWordsIsReportedOnce) {
  // An editor that refuses the words, as a control gone from under its component would.
  class TRefusingEditor : public TRtfText {
   public:
    void SetPlainText(const std::string&, const TFont&) override { throw std::runtime_error("control gone"); }
  } editor;
  TTextRegistry r;
  const std::int32_t plain = r.AddText("plain words");
  r.LoadRTFText(editor, plain, true);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Error setting RTF component text", 0), 0u) << sink.shown[0].text;
  sink.Clear();
  r.LoadRTFText(editor, 0, false);
  EXPECT_TRUE(sink.shown.empty()) << "position 0 does nothing";
}

// A text whose letters carry two formats is replaced all the same, and the replacement takes the format
// of the first letter it replaces; words are told apart across formats too.
TEST_F(RegistryTest, ReplacingTextSpanningTwoFormatsTakesTheFirstLettersFormat) {
  TTextRegistry r;
  const std::string f = (dir.path() / "split.rtf").string();
  WriteText(f, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
               "{\\b Bold re}{\\cf1 d} text, not {\\b sh}red, long enough to pass the warning limit\\par}");
  const std::int32_t p = r.ImportRTFFile(f);
  ASSERT_NE(p, 0);
  const std::string before = Text(r, p);
  ASSERT_EQ(before, "Bold red text, not shred, long enough to pass the warning limit");
  // The registry window's replacement: the member's words, then its document.
  ASSERT_EQ(r.ReplaceInMember(p, before, 0, "blue", "red"), 2);
  TRtfText document(r.ReadRTFDocument(p));
  EXPECT_EQ(document.PlainText(), "Bold blue text, not shblue, long enough to pass the warning limit\r\n");
  TRtfDocument doc;
  ASSERT_TRUE(ParseRtf(document.SaveRTF(), doc));
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  std::vector<std::pair<std::string, bool>> runs;
  for (const auto& run : doc.paragraphs[0].runs) {
    runs.push_back({run.text, run.format.bold});
    EXPECT_EQ(run.format.color, 0) << run.text << ": the red letter went with the text it was part of";
  }
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, bool>>{
                      {"Bold blue", true}, {" text, not ", false}, {"sh", true},
                      {"blue, long enough to pass the warning limit", false}}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Whole words: a word split by a format change is still one word.
  TRtfText words("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b con}cat cat\\par}");
  EXPECT_TRUE(ReplaceAllInRichEdit(words, "cat", "dog", frWholeWord));
  EXPECT_EQ(words.PlainText(), "concat dog\r\n");
}

TEST_F(RegistryTest, ReplacingTextReachesTheRtfDocument) {
  TTextRegistry r;
  const std::string f = (dir.path() / "doc.rtf").string();
  WriteText(f, kLongRtf);
  const std::int32_t p = r.ImportRTFFile(f);
  EXPECT_EQ(r.ReplaceInMember(p, Text(r, p), 0, "blue", "red"), 1);
  EXPECT_EQ(Text(r, p), "Bold and blue text that is long enough to pass the warning limit");
  EXPECT_EQ(RtfToPlainText(r.ReadRTFDocument(p)), "Bold and blue text that is long enough to pass the warning limit\r\n");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The scratch file cannot be written: the document's failure is named with the member, once.
  const fs::path scratch = fs::path(link.TempFolder()) / "temp.rtf";
  fs::remove(scratch);
  fs::create_directories(scratch / "held");
  EXPECT_EQ(r.ReplaceInMember(p, Text(r, p), 0, "green", "blue"), 1);
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("Error on RTF replacement\r\n" + r.GetMemberCaption(p), 0), 0u) << sink.Last();
  EXPECT_EQ(RtfToPlainText(r.ReadRTFDocument(p)), "Bold and blue text that is long enough to pass the warning limit\r\n");
  fs::remove_all(scratch);
}

TEST_F(RegistryTest, FontMembersKeepTheirRecordsInFontDat) {
  SilentRegistryChanges = true;
  TFontRegistry fonts;
  link.registries[rkFont] = &fonts;
  // A member without a record reads as the default font; the first opening makes font.dat, empty.
  const std::int32_t recordless = fonts.AddObjectMember("Recordless", 0);
  TFontRecord read;
  std::int32_t p = recordless;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, link.DefaultFontRecord());
  ASSERT_TRUE(fs::exists(RegFile("font.dat")));
  EXPECT_EQ(fs::file_size(RegFile("font.dat")), 0u);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  TFontRecord arial{"Arial", 1, 0x0000FF, 12, 0};
  const std::int32_t a = fonts.AddFont(arial, "Heading", false);
  const std::int32_t b = fonts.AddFont(arial, "Heading", false);
  EXPECT_NE(a, b);
  EXPECT_EQ(Text(fonts, b).rfind("Heading", 0), 0u);
  EXPECT_GT(Text(fonts, b).size(), 7u) << "a unique variant of the name";
  const auto dat = Bytes(RegFile("font.dat"));
  ASSERT_EQ(dat.size(), 2 * kFontRecordSize);
  EXPECT_EQ(dat[0], 5);
  EXPECT_EQ(std::string(dat.begin() + 1, dat.begin() + 6), "Arial");

  p = a;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, arial);
  p = 0;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, link.DefaultFontRecord());
  p = 99;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(p, 0);
  // A member's font is read into a font; no member (or one that is not there) leaves the font given.
  TFont font;
  font.Name = "Given";
  p = a;
  EXPECT_TRUE(fonts.LoadFont(p, font));
  EXPECT_EQ(font.Name, "Arial");
  EXPECT_EQ(font.Size(), 12);
  for (std::int32_t none : {0, 99}) {
    font.Name = "Given";
    p = none;
    EXPECT_FALSE(fonts.LoadFont(p, font)) << none;
    EXPECT_EQ(font.Name, "Given") << none;
  }

  // Only the style changes; a member without a record gets a whole one.
  fonts.WriteFont(a, TFontRecord{"Other", 2, 0, 30, 0}, 2);
  p = a;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, (TFontRecord{"Arial", 2, 0x0000FF, 12, 0}));
  const std::int32_t bare = fonts.AddText("bare");
  fonts.WriteFont(bare, TFontRecord{"Mono", 4, 0, 9, 0}, 2);
  p = bare;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, (TFontRecord{"Mono", 4, 0, 9, 0}));
}

TEST_F(RegistryTest, EditingAFontWritesWhatTheDialogChangedWhereItBelongs) {
  SilentRegistryChanges = true;
  TFontRegistry fonts;
  link.registries[rkFont] = &fonts;
  const TFontRecord arial{"Arial", 1, 0x0000FF, 12, 0};
  const std::int32_t a = fonts.AddFont(arial, "Heading", false);
  std::string shownName;
  const auto larger = [&](TFont& font) {
    shownName = font.Name;
    font.Name = "Courier";
    font.SetSize(20);
    return true;
  };
  TFontRecord read;
  std::int32_t p = a;
  // Cancelled: nothing changes.
  EXPECT_FALSE(fonts.EditFont(a, 0, [](TFont&) { return false; }));
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, arial);
  // The dialog starts from the member's font; kind 1 writes only the size.
  EXPECT_TRUE(fonts.EditFont(a, 1, larger));
  EXPECT_EQ(shownName, "Arial");
  p = a;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read, (TFontRecord{"Arial", 1, 0x0000FF, 20, 0}));
  EXPECT_TRUE(fonts.EditFont(a, 0, larger));
  p = a;
  fonts.GetFontRecord(p, read);
  EXPECT_EQ(read.Name, "Courier");
  // No member: the collection's default font takes the dialog's font; font.dat is left alone.
  const auto before = Bytes(RegFile("font.dat"));
  EXPECT_TRUE(fonts.EditFont(0, 0, larger));
  EXPECT_EQ(link.DefaultFontRecord().Name, "Courier");
  EXPECT_EQ(link.DefaultFontRecord().Size, 20);
  EXPECT_EQ(Bytes(RegFile("font.dat")), before);
}

TEST_F(RegistryTest, ChangingAnAssociatedFontAsksWhenSharedAndSet) {
  SilentRegistryChanges = true;
  TFontRegistry fonts;
  link.registries[rkFont] = &fonts;
  const std::int32_t f1 = fonts.AddFont(TFontRecord{"A", 0, 0, 10, 0}, "Small", false);
  const std::int32_t f2 = fonts.AddFont(TFontRecord{"B", 0, 0, 20, 0}, "Large", false);
  TTextRegistry texts;
  std::int32_t t = texts.AddWideItem("shared text", 1);
  texts.AddUser(t, 2);
  texts.ChangeAssociatedFont(t, f1, true, false);
  EXPECT_TRUE(sink.shown.empty()) << "no font yet: no question";
  EXPECT_EQ(Record(texts, t).FilespaceSlot, f1);
  sink.Answer(mrNo);
  texts.ChangeAssociatedFont(t, f2, true, false);
  EXPECT_EQ(sink.Last(), "Change associated font?\r\nText=shared text\r\nOld font=Small\r\nNew font=Large");
  EXPECT_EQ(Record(texts, t).FilespaceSlot, f1);
  texts.ChangeAssociatedFont(t, f2, false, false);
  EXPECT_EQ(Record(texts, t).FilespaceSlot, f1) << "a set font stays without asking or forcing";
  texts.ChangeAssociatedFont(t, f2, false, true);
  EXPECT_EQ(Record(texts, t).FilespaceSlot, f2);

  // A long text is shown by its first 80 characters, whatever their bytes.
  std::string word, first80;
  for (int i = 0; i < 100; ++i) word += "\u00e9";
  for (int i = 0; i < 80; ++i) first80 += "\u00e9";
  std::int32_t u = texts.AddWideItem(word, 1);
  texts.AddUser(u, 2);
  texts.ChangeAssociatedFont(u, f1, false, true);
  sink.Answer(mrNo);
  texts.ChangeAssociatedFont(u, f2, true, false);
  EXPECT_EQ(sink.Last(), "Change associated font?\r\nText=" + first80 + "\r\nOld font=Small\r\nNew font=Large");
}

// A font name cannot leave its CSS string: a quote and a semicolon in it would add declarations of its own
// to the style (a background picture the view reads from a local file).
TEST(RtfTexts, AFontNameStaysInsideItsCssString) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial\\'27\\'3b background-image: url(/x/y.png)\\'3b x: "
      "\\'27y\\'22\\'3e\\'5c\\'7b;}}\r\n{\\f0\\fs24 Hello}}";
  const std::string html = RtfTextToHtml(rtf);
  EXPECT_NE(html.find("<span style=\"font-family: 'Arial background-image: url(/x/y.png) x: y'; font-size: 12pt;\">"
                      "Hello</span>"),
            std::string::npos)
      << html;
}

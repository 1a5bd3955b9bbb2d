// Damaged files handed to every reader of outside material: element text, XML, Q&A, mail, HTML filters,
// replace filters, registry texts and translations, the files of a folder import, and imported web pages. Each ends without a crash or a hang, leaves the file as it was and leaves the
// elements that were in the collection before as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/encyclopedia_cleanup.h"
#include "exchange/exchange_fixture.h"
#include "exchange/folder_import.h"
#include "exchange/html_filter.h"
#include "exchange/mail_fixture.h"
#include "exchange/mail_import.h"
#include "exchange/mail_store.h"
#include "exchange/qa_import.h"
#include "exchange/registry_text_import.h"
#include "exchange/web_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/queue.h"
#include "registries/html_replace.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"
#include "support/file_mutations.h"
#include "support/element_window_imports.h"

namespace {

class DamagedFiles : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    branch = Topic(1, "Geography");
    const std::int32_t a = QAItem("Capital of France?", "Paris", branch);
    const std::int32_t b = QAItem("Capital of <b>Spain</b>?", "Madrid &amp; more", branch);
    // Titles of their own: a full root renumbers the automatic ones into a folder, as it should.
    db.SetElementTitle(a, "France");
    db.SetElementTitle(b, "Spain");
    Memorize(a, 12, 3, 3200, 3, 1, 2500);
    Remember();
    sink.Clear();
  }
  // What the elements hold now; an export may name the untitled root.
  void Remember() {
    before.clear();
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) before.push_back(Summary(n));
  }
  void TearDown() override {
    SetImportNeighbours(nullptr);
    HTMLFilterOptions() = savedFilterOptions;
    ExchangeTest::TearDown();
  }
  std::string Summary(std::int32_t n) {
    TElementInfo r = Record(n);
    const auto qa = QA(n);
    std::string title;
    db.GetTitle(n, false, title);
    // The tree links of the branch's parent may take new children; its own data may not change.
    return title + "|" + qa.first + "|" + qa.second + "|" + std::to_string(int(r.Type)) + "/" +
           std::to_string(int(r.Status)) + "/" + std::to_string(r.Interval) + "/" + std::to_string(r.AFactor) + "/" +
           std::to_string(r.LastRepetition) + "/" + std::to_string(r.RepHist);
  }
  // The input file as written, the elements that were there before, and a collection still whole.
  void ExpectNothingOldChanged(const std::string& path, const std::string& bytes) {
    EXPECT_EQ(Read(path), bytes) << "the reader changed its input";
    for (std::int32_t n = 1; n <= std::int32_t(before.size()); ++n)
      EXPECT_EQ(Summary(n), before[std::size_t(n - 1)]) << "element " << n;
    EXPECT_TRUE(db.IsOpen);
  }
  // Each reader gets this many damaged files; a few seconds on a slow machine.
  static constexpr int kRounds = 400;

  std::int32_t branch = 0;
  std::vector<std::string> before;
  std::string savedFilterOptions = HTMLFilterOptions();
};

TEST_F(DamagedFiles, ElementTextImportAndLearningBackup) {
  const std::string good = dir.File("good.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(branch, good));
  Remember();
  const std::string text = Read(good);
  const std::string path = dir.File("damaged.txt");
  ForEachDamagedFile({text}, kRounds, 5301, [&](const std::string& bytes, int round) {
    Write(path, bytes);
    // The backup's reader on every file; the import, which writes, on every fourth.
    std::istringstream in(bytes);
    TImportFile file;
    std::string error;
    ReadImportFile(in, true, file, error);
    if (round % 4 == 0) ImportCollectionText(imElementText, path);
    ExpectNothingOldChanged(path, bytes);
  });
  ExpectTreeConsistent();
}

TEST_F(DamagedFiles, XMLImport) {
  TQueue items;
  for (std::int32_t k : Children(branch)) items.Add(k, true);
  const std::string good = dir.File("good.xml");
  ASSERT_TRUE(WriteXMLExport(items, good));
  Remember();
  const std::string text = Read(good);
  const std::string path = dir.File("damaged.xml");
  ForEachDamagedFile({text}, kRounds * 2, 5302, [&](const std::string& bytes, int) {
    Write(path, bytes);
    ReadXMLLearningMaterial(path, false);
    ExpectNothingOldChanged(path, bytes);
  });
  ExpectTreeConsistent();
}

TEST_F(DamagedFiles, QAImport) {
  const std::string text = "Q: First?\r\nA: one\r\n\r\nQ: Second\xC3\xA9?\r\nA: two\r\nA: \r\n\r\nQ: Third\r\nA: three\r\n";
  const std::string path = dir.File("damaged-qa.txt");
  ForEachDamagedFile({text}, kRounds * 2, 5303, [&](const std::string& bytes, int round) {
    Write(path, bytes);
    std::vector<std::string> lines;
    std::string error;
    if (ReadQAFile(path, round % 2 == 0, lines, error)) ParseQAText(lines);
    if (round % 4 == 0) ImportQAText(path, round % 8 == 0);
    ExpectNothingOldChanged(path, bytes);
  });
}

TEST_F(DamagedFiles, MailMessagesAndMboxFiles) {
  const std::string mbox = dir.File("damaged.mbox");
  ForEachDamagedFile({mail_fixture::kMultipart, mail_fixture::kForward, mail_fixture::Mbox()}, kRounds, 5304,
                     [&](const std::string& bytes, int round) {
                       TStoredMail message;
                       if (ParseMailMessage(bytes, message)) {
                         MailBodyHTML(message);
                         if (round % 4 == 0) ImportMailMessage(db, branch, message);
                       }
                       Write(mbox, bytes);
                       std::string error;
                       if (auto folder = TMailFolder::Open(mbox, error))
                         for (const TMailSummary& s : folder->List()) {
                           TStoredMail m;
                           if (folder->Read(s.Key, m)) MailBodyHTML(m);
                         }
                       ExpectNothingOldChanged(mbox, bytes);
                     });
}

TEST_F(DamagedFiles, HTMLFilters) {
  const std::string page =
      "<html><head><style>p{color:red}</style><script>x()</script></head><body><table><tr><th>H</th><td>c"
      "<table><tr><td>inner</td></tr></table></td></tr><tr><td colspan=2>d</td></tr></table><font size=7>f</font>"
      "<p style=\"margin:0\">p<!-- comment --></p><button>b</button><iframe src=x></iframe>"
      "<span class=\"help\">h</span><ul><li>l</li></ul>#Korvantis Reference:<br>#Title: t</body></html>";
  const std::string path = dir.File("page.htm");
  ForEachDamagedFile({page}, kRounds * 2, 5305, [&](const std::string& bytes, int round) {
    HTMLFilterOptions() = round % 2 == 0 ? "TFPCYBSIXE" : "OfpcySbiUxe";
    std::string result;
    FilterHTML(bytes, result);
    std::string tables = bytes;
    BulletizeTables(tables);
    Write(path, bytes);
    ExpectNothingOldChanged(path, bytes);
  });
}

TEST_F(DamagedFiles, ReplaceFilters) {
  const std::string filter =
      "[Replace]\r\ncolour color\r\n'grey cat' 'gray cat'\r\n[cut] junk\r\n#13 COMMENT\r\n[DELIMITERS]\r\n{{ }}\r\n"
      "<< >> comment\r\n[OPTIONS]\r\n  full reverse\r\nslim\r\n[EXCLUDE]\r\nskip this line\r\n[INCLUDE]\r\nkeep\r\n";
  const std::string path = dir.File("damaged.flt");
  ForEachDamagedFile({filter}, kRounds * 2, 5306, [&](const std::string& bytes, int) {
    Write(path, bytes);
    if (LoadReplaceFilter(path)) {
      std::string text = "A grey cat, {{cut}} << noted >> colour junk\r\nkeep skip this line", comment;
      ApplyReplaceFilter(text, true, comment);
    }
    // The stored texts are looked at as they are, not through the filter loaded.
    PrepareExportFilter(true);
    ExpectNothingOldChanged(path, bytes);
  });
  ReplaceFilter() = TReplaceFilter();
}

// Registry texts come back by position and replace what is there, so the old texts may change; the file
// stays as it was and every member stays readable and findable by its text.
TEST_F(DamagedFiles, RegistryTextsAndTranslations) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t colour = texts.AddText("colour");
  const std::int32_t grey = texts.AddText("grey cat");
  const std::string text = "***** #1 Text (Pos=" + std::to_string(colour) + ")\r\ncolor\r\n*********************\r\n\r\n"
                           "***** #2 Text (Pos=" + std::to_string(grey) + ")\r\ngray\r\ncat\r\n*********************\r\n";
  const std::string translations =
      "***** #1 Text\r\ncolour\r\n***** #1 Transl\r\ncouleur / Farbe\r\n*********************\r\n"
      "***** #2 Text\r\ngrey cat\r\n***** #2 Transl\r\n???\r\n*********************\r\n";
  const std::string path = dir.File("damaged-registry.txt");
  ForEachDamagedFile({text, translations}, kRounds, 5307, [&](const std::string& bytes, int round) {
    Write(path, bytes);
    {
      std::ifstream in(path, std::ios::binary);
      if (round % 2 == 0)
        ImportRegistryTexts(texts, in);
      else
        ImportTranslations(in);
    }
    EXPECT_EQ(Read(path), bytes) << "the reader changed its input";
    ASSERT_TRUE(db.IsOpen);
    const std::int32_t highest = std::min<std::int32_t>(texts.HighestPosition, 200);
    for (std::int32_t k = 1; k <= highest; ++k) {
      if (texts.IsDeletedMember(k)) continue;
      std::int32_t p = k;
      std::string member;
      texts.GetMemberText(p, member);
      std::int32_t index = 0;
      EXPECT_TRUE(texts.FindMember(member, index)) << "member " << k << " is not found by its text";
    }
    sink.Clear();
  });
  ExpectTreeConsistent();
}

// The files a folder import takes one by one: a page with its pictures beside it, a text, a picture.
TEST_F(DamagedFiles, FolderImportFiles) {
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
                                      "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                      43);
  const std::string page =
      "<html><head><meta charset=\"windows-1250\"><title>Page</title></head><body><p>Leaf \xE8</p>"
      "<img src=\"pic.gif\"><IMG alt=x SRC='sub/b%20c.gif'><img src=\"../pic.gif\"><a href=\"file:///etc/passwd\">x</a>"
      "</body></html>";
  const std::string text = "\xEF\xBB\xBF" "A text file\r\nwith two lines \xC3\xA9\r\n";
  const std::string folder = dir.File("Import");
  std::filesystem::create_directories(folder + "/sub");
  Write(folder + "/pic.gif", gif);
  Write(folder + "/sub/b c.gif", gif);
  const char* names[] = {"page.htm", "notes.txt", "photo.gif"};
  const TElementWindowImports imports(db);
  const std::int32_t count = db.ElementCount();
  ForEachDamagedFile({page, text, gif}, kRounds, 5308, [&](const std::string& bytes, int round) {
    const std::string path = folder + "/" + names[round % 3];
    Write(path, bytes);
    TFolderImportRun run;
    // A picture whose bytes read as another kind is renamed to it first.
    std::string imported = path;
    ImportFile(db, branch, imported, run);
    ExpectNothingOldChanged(imported, bytes);
    EXPECT_EQ(Read(folder + "/pic.gif"), gif);
    EXPECT_LE(db.ElementCount(), count + round + 1);
    std::filesystem::remove(imported);
    sink.Clear();
  });
  ExpectTreeConsistent();
}

// The address of a live link page is read from its JSON string; damaged escapes are no address, never an
// exception out of the reader, and escaped characters beyond the 16-bit range come back whole.
TEST(DamagedLinkPages, AreReadAsNoAddress) {
  const std::string marker = "<script type=\"application/json\" id=\"korvantis-live\">";
  const struct {
    const char* json;
    const char* address;
  } cases[] = {
      {"\"http://a.org/\\u00e9\"", "http://a.org/\xC3\xA9"},
      {"\"http://a.org/\\ud83d\\ude00\"", "http://a.org/\xF0\x9F\x98\x80"},
      {"\"http://a.org/\\uZZZZ\"", ""},   // found by the damaged-file run of the web pages
      {"\"http://a.org/\\u12\"x\"", ""},  // fewer than four digits
      {"\"http://a.org/\\u 12f\"", ""},
      {"\"http://a.org/\\ud83d\"", ""},   // a lone surrogate
      {"\"http://a.org/\\ude00\"", ""},
      {"\"http://a.org/\\u", ""},
  };
  for (const auto& c : cases) {
    std::string address = "unset";
    EXPECT_NO_THROW(address = LiveLinkAddress(marker + c.json + "</script>")) << c.json;
    EXPECT_EQ(address, c.address) << c.json;
  }
}

// Pages of the web import: the article cleanups of the known sites, the text replacement in HTML and the
// link page's address.
TEST_F(DamagedFiles, WebPages) {
  const std::string article =
      "<!DOCTYPE html><html><head><title>Paris - Wikipedia</title></head><body><div id=\"mw-navigation\">nav</div>"
      "<h1 id=firstHeading class='firstHeading'>Paris</h1><div id=\"toc\"><ul><li>1 History</li></ul></div>"
      "<span class=\"mw-editsection\">[<a href=\"/w/index.php?action=edit\">edit</a>]</span>"
      "<p>Paris is the <a href=\"/wiki/Capital\">capital</a> &amp; <b>largest</b> city.<sup>[1]</sup></p>"
      "<table class=\"infobox\"><tr><td><img src=\"//upload.wikimedia.org/x.png\"></td></tr></table>"
      "<!-- comment --><script>var x = '<p>';</script><style>p{}</style><div class=printfooter>f</div></body></html>";
  const std::string link = LinkPageHTML("https://korvantis.org/wiki/Help?a=1&b=<2>", "Help \"page\"", true);
  const std::string path = dir.File("page.htm");
  ForEachDamagedFile({article, link}, kRounds, 5309, [&](const std::string& bytes, int round) {
    const std::uint8_t kind = round % 3 == 0 ? pkEncyclopedia : round % 3 == 1 ? pkHelpWiki : pkOther;
    NormaliseArticleHTML(bytes);
    CleanArticleByKind(bytes, kind);
    std::string title = bytes.substr(0, 200);
    CleanArticleTitle(title, kind);
    PageKind(bytes.substr(0, 300), title);
    LiveLinkAddress(bytes);
    std::string replaced;
    ReplaceTextInHTML(bytes, round % 2 == 0 ? "Paris" : "a", "<&>", replaced, round % 4 < 2 ? 32 : 0);
    Write(path, bytes);
    ExpectNothingOldChanged(path, bytes);
    sink.Clear();
  });
}

}  // namespace

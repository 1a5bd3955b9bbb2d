/*
 * Checks text files from their raw bytes up to filtered text: encodings told by their marks, line
 * reading that counts bytes, indented output, the RTF filter and parser, and sparse or oversized
 * files. Most tests share TextFilesTest, whose TempDir holds the files and whose ScriptedSink
 * collects messages, so an empty sink shows that nothing was reported. Filter letters, progress
 * view and text file services are global and are reset after each of these tests, while a system
 * UI or shell is taken out by the test that installs it. The last test runs TBytesInput beside a
 * standard stream over the same bytes.
 */
#include "foundation/text_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/bytes_input.h"
#include "foundation/progress_box.h"
#include "foundation/rtf_reader.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "platform/codepage.h"
#include "support/recording_system_ui.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text as UTF-16 bytes in either order.
std::string Utf16Bytes(const std::string& utf8, bool littleEndian) {
  std::string bytes;
  // A character beyond 16 bits comes as two units. Each unit is split on its own, so the byte
  // order changes within a unit but the order of the units stays.
  for (char16_t u : Utf8ToUtf16(utf8)) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes += littleEndian ? lo : hi;
    bytes += littleEndian ? hi : lo;
  }
  return bytes;
}

class TextFilesTest : public ::testing::Test {
protected:
  // Tests install services that live on their own stack and are gone by now, so the pointer to
  // them has to be cleared before the next test runs.
  void TearDown() override {
    RTFFilterLetters = DefaultRTFFilterLetters;
    SetProgressViewFactory(nullptr);
    SetTextFileServices(nullptr);
  }
  std::string P(const std::string& rel) const { return tmp.File(rel); }
  TempDir tmp;
  ScriptedSink sink;
};

TEST_F(TextFilesTest, WholeFilesRoundTripExactly) {
  const std::string bytes = std::string("line 1\r\nz\xC3\xA9ro\0byte\n", 20);
  EXPECT_TRUE(WriteStringToTextFile(P("a.txt"), bytes));
  // The file was written as a.txt, so this also checks that the name is found regardless of case.
  EXPECT_EQ(ReadStringFromTextFile(P("A.TXT")), bytes);
  EXPECT_TRUE(WriteStringToTextFile(P("a.txt"), ""));
  EXPECT_EQ(fs::file_size(P("a.txt")), 0u);
  EXPECT_EQ(ReadStringFromTextFile(P("a.txt")), "");
  // A missing file reads as an empty text without any message, whereas the failed writes further
  // down do report.
  EXPECT_EQ(ReadStringFromTextFile(P("missing.txt")), "");
  EXPECT_TRUE(sink.shown.empty());

  EXPECT_FALSE(WriteStringToTextFile("", "text"));
  EXPECT_EQ(sink.Last(), "WriteStringToTextFile error\r\nFile=\r\nText=text");
  EXPECT_FALSE(WriteStringToTextFile(P("no/folder/x.txt"), "text"));
  EXPECT_EQ(sink.Last().rfind("Error writing to file:\r\n" + P("no/folder/x.txt") + "\r\n", 0), 0u);
}

TEST_F(TextFilesTest, DetectEncodingByMark) {
  // Only a whole mark counts: two of the three UTF-8 bytes, or UTF-8 letters without a mark, give
  // teAnsi. The "a" is a literal of its own because it would otherwise join the hex escape before
  // it.
  const std::pair<std::string, int> cases[] = {
      {"\xEF\xBB\xBFtext", teUtf8}, {"\xFF\xFE" "a", teUtf16LE}, {"\xFE\xFF", teUtf16BE},
      {"\xEF\xBB", teAnsi},         {"plain", teAnsi},           {"z\xC3\xA9ro", teAnsi},
      {"", teAnsi}};
  for (const auto& [content, code] : cases) {
    WriteFile(P("e.txt"), content);
    EXPECT_EQ(DetectTextEncoding(P("e.txt")), code) << content;
  }
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(DetectTextEncoding(P("missing.txt")), teAnsi);
  EXPECT_EQ(sink.Last(), "Error determining text encoding\r\nFile: " + P("missing.txt"));
}

TEST_F(TextFilesTest, EncodedLinesRoundTripInEveryEncoding) {
  const std::vector<std::string> lines = {"first Ünïcode", "", "emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC", "last"};
  for (int encoding : {teAnsi, teUtf8, teUtf16LE, teUtf16BE}) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::to_string(encoding) + (eol[0] == '\n' ? " LF" : eol[1] ? " CRLF" : " CR"));
      std::string text;
      for (const std::string& l : lines) text += l + eol;
      std::string bytes;
      // The three bytes are U+FEFF in UTF-8, which Utf16Bytes turns into FF FE or FE FF, so one
      // prefix gives the mark of each encoding that has one.
      if (encoding == teUtf8) bytes = "\xEF\xBB\xBF" + text;
      else if (encoding == teUtf16LE) bytes = Utf16Bytes("\xEF\xBB\xBF" + text, true);
      else if (encoding == teUtf16BE) bytes = Utf16Bytes("\xEF\xBB\xBF" + text, false);
      else bytes = text;
      WriteFile(P("lines.txt"), bytes);
      ASSERT_EQ(DetectTextEncoding(P("lines.txt")), encoding);
      std::ifstream in(P("lines.txt"), std::ios::binary);
      std::int64_t counter = 0;
      std::vector<std::string> read;
      // peek() sees the end before another line is tried, so no extra empty line follows the last
      // line end.
      while (in.peek() != std::char_traits<char>::eof()) {
        std::string line;
        ReadEncodedLine(in, encoding, counter, line);
        read.push_back(line);
      }
      EXPECT_EQ(read, lines);
      // The counter takes in the mark and the line ends, so after the last line it equals the size
      // of the file.
      EXPECT_EQ(counter, static_cast<std::int64_t>(bytes.size()));
    }
  }
}

TEST_F(TextFilesTest, EncodedLineSamples) {
  std::istringstream in(std::string("\xFF\xFE\x41\x00\x0D\x00\x0A\x00\x42\x00", 10));
  std::int64_t counter = 0;
  std::string line;
  ReadEncodedLine(in, teUtf16LE, counter, line);
  EXPECT_EQ(line, "A");
  // The mark, A, CR and LF take 2 bytes each, 8 in all; the B then brings the counter to 10.
  EXPECT_EQ(counter, 8);
  ReadEncodedLine(in, teUtf16LE, counter, line);
  EXPECT_EQ(line, "B");  // the last line needs no line end
  EXPECT_EQ(counter, 10);

  // Byte 2 inside a line stands for a break within it and comes out as CR LF, while the real line
  // end still ends the line.
  std::istringstream fields("a\x02" "b\r\nnext");
  counter = 0;
  ReadEncodedLine(fields, teAnsi, counter, line);
  EXPECT_EQ(line, "a\r\nb");

  std::istringstream odd(std::string("\x41\x00\x42", 3), std::ios::binary);  // an odd byte at the end
  counter = 0;
  ReadEncodedLine(odd, teUtf16LE, counter, line);
  EXPECT_EQ(line, "AB");
  EXPECT_EQ(counter, 3);

  std::istringstream unknown("anything\r\nmore");
  counter = 0;
  // An unknown code gives an empty line yet uses up the whole stream: 8 + 2 + 4 = 14 bytes.
  ReadEncodedLine(unknown, 7, counter, line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(counter, 14);
  EXPECT_EQ(unknown.peek(), std::char_traits<char>::eof());
}

TEST_F(TextFilesTest, IndentedLinesAndTokens) {
  struct Case {
    std::vector<std::string> lines;
    const char* text;
  } cases[] = {
      {{"Begin", "x", "End"}, "Begin\r\n  x\r\nEnd\r\n"},
      {{"Begin", "x", "Begin Inner", "y", "End", "End"}, "Begin\r\n  x\r\n  Begin Inner\r\n    y\r\n  End\r\nEnd\r\n"},
      {{"End", "x"}, "End\r\nx\r\n"},  // a block closed that never opened takes nothing from the margin
      {{"Beginning", "Endless", ""}, "Beginning\r\nEndless\r\n\r\n"},
  };
  for (const Case& c : cases) {
    std::string text = "kept";
    TIndentedLines indented(text);
    for (const std::string& line : c.lines) {
      // Start() hands out the line before its words are known, so the step back of the margin for
      // an End line can only be made in End().
      indented.Start() += line;
      indented.End();
    }
    EXPECT_EQ(text, std::string("kept") + c.text) << c.lines.front();
    std::ostringstream file;
    WriteIndentedLines(file, std::deque<std::string>(c.lines.begin(), c.lines.end()));
    EXPECT_EQ(file.str(), c.text) << c.lines.front();
  }

  EXPECT_FALSE(TokenMismatch("begin", "BEGIN"));
  EXPECT_TRUE(sink.shown.empty());
  // The word found comes first and the expected one second. True means a mismatch, which is also
  // reported; letter case does not count.
  EXPECT_TRUE(TokenMismatch("Bgn", "Begin"));
  EXPECT_EQ(sink.Last(), "Wrong token found in the parsed text file\r\n   Expected=Begin\r\n   Found=Bgn");
}

struct FilterCase {
  const char* letters;
  std::string input;
  std::string output;
};

TEST_F(TextFilesTest, RtfFilterSteps) {
  // No case sets more than one letter, so the effect of each is seen alone. A text that is nothing
  // but a tag becomes "RTF code" instead of an empty text. W turns each 255 of the colour table
  // into 210. The letters themselves keep case: R removes tags and r leaves them.
  const FilterCase cases[] = {
      {"", "{\\rtf1 <a> \\tab}", "{\\rtf1 <a> \\tab}"},
      {"R", "{\\rtf1 x<tag one>y<TWO>z}", "{\\rtf1 xyz}"},
      {"R", "<everything>", "RTF code"},
      {"H", "a<http://x.org>b<mailto:me@x>c</page.HTML>d\\ul e\\ul\\b0 f", "abcd e\\b0 f"},
      {"T", "\\trowd\\trgaph108\\cellx200\\intbl x\\cell\\row", " x  |  \\row"},
      {"B", "{\\pntext\\'b7\\tab}\\pnlvlblt x", "{\\pntext\\tab} x"},
      {"A", "a\\tab b\\TAB", "a* b*"},
      {"S", "a      b   c", "a  b c"},
      {"W", "{\\colortbl;\\red255\\green255\\blue255;}", "{\\colortbl;\\red210\\green210\\blue210;}"},
      {"r", "<kept>", "<kept>"},
  };
  for (const FilterCase& c : cases) {
    RTFFilterLetters = c.letters;
    EXPECT_EQ(FilterRTFText(c.input), c.output) << c.letters << ": " << c.input;
  }
  EXPECT_TRUE(sink.shown.empty());

  RTFFilterLetters = "";
  // The \protect word goes and the warning comes, while the rest of the text stays as it was.
  EXPECT_EQ(FilterRTFText("{\\rtf1\\protect\\b x}"), "{\\rtf1\\b x}");
  EXPECT_EQ(sink.Last(),
            "Warning! This text is marked as read-only\r\nThe changes will take place only when you reenter this element");
}

// Records the box that the filter shows, to read its counts when it closes.
struct RecordingView : IProgressView {
  static inline const TProgressBox* box = nullptr;
  static inline std::int64_t done = -1, total = -1;
  static inline std::string caption;
  void ShowBox(const std::string& c) override { caption = c; }
  // Only the address of the box is kept. HideBox reads the counts from it, after the last step, so
  // the box must live until then.
  void Refresh(const TProgressBox& b) override { box = &b; }
  bool PollCancel() override { return false; }
  void HideBox() override {
    if (box) {
      done = box->DoneCount();
      total = box->TotalCount();
    }
  }
};

TEST_F(TextFilesTest, RtfFilterProgressEndsFull) {
  SetProgressViewFactory([]() -> std::unique_ptr<IProgressView> { return std::make_unique<RecordingView>(); });
  // A run with one letter and a run with many both end at 7 of 7, so steps that are switched off
  // count as done too.
  for (const char* letters : {"R", "TWBASHrd"}) {
    RecordingView::box = nullptr;
    RecordingView::done = RecordingView::total = -1;
    RTFFilterLetters = letters;
    FilterRTFText("{\\rtf1 " + std::string(2000, 'x') + "}");
    EXPECT_EQ(RecordingView::caption, "Filtering");
    EXPECT_EQ(RecordingView::total, 7) << letters;
    EXPECT_EQ(RecordingView::done, 7) << letters;
  }
  EXPECT_TRUE(sink.shown.empty());  // no "Done>TotalItems" complaint
  RecordingView::caption.clear();
  FilterRTFText("{\\rtf1 short}");
  EXPECT_EQ(RecordingView::caption, "");
}

// Filtering a text and cutting tagged blocks out of one show the hourglass while they work and give the
// arrow back, also when nothing was found.
TEST_F(TextFilesTest, FilteringAndCuttingShowTheHourglassUntilDone) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  RTFFilterLetters = "R";
  FilterRTFText("{\\rtf1 <a>x}");
  // Here true is the hourglass and false the arrow, and exactly this pair means that it was shown
  // once and given back.
  EXPECT_EQ(ui.waits, (std::vector<bool>{true, false}));
  ui.waits.clear();
  std::string text = "no tags", cut;
  EXPECT_FALSE(ExtractTaggedText(text, cut, "<a", false, false, true, "", ">"));
  EXPECT_EQ(ui.waits, (std::vector<bool>{true, false}));
  // The recording UI is a local of this test and TearDown does not touch the system UI, so it has
  // to be taken out here.
  SetSystemUi(nullptr);
}

TEST_F(TextFilesTest, FilterTextFileRewritesOnlyChangedTexts) {
  struct Services : ITextFileServices {
    std::string FilterHTML(const std::string& text, const std::string&) override { return "<p>filtered</p>"; }
  } services;
  SetTextFileServices(&services);
  RTFFilterLetters = "A";
  WriteFile(P("a.rtf"), "{\\rtf1 a\\tab b}");
  // Kind 1 runs the RTF filter with the letters set above; kind 2, further down, goes through the
  // FilterHTML service.
  FilterTextFile(P("a.rtf"), 1);
  EXPECT_EQ(ReadFile(P("a.rtf")), "{\\rtf1 a* b}");
  // An hour back, so that a rewrite would show whatever the resolution of the file clock. The tab
  // is already replaced, so the second run finds nothing to change and must not write.
  const auto stamp = fs::last_write_time(P("a.rtf")) - std::chrono::hours(1);
  fs::last_write_time(P("a.rtf"), stamp);
  FilterTextFile(P("a.rtf"), 1);
  EXPECT_EQ(fs::last_write_time(P("a.rtf")), stamp);
  FilterTextFile(P("a.rtf"), 3);
  EXPECT_EQ(ReadFile(P("a.rtf")), "{\\rtf1 a* b}");
  WriteFile(P("b.htm"), "<p>raw</p>");
  FilterTextFile(P("b.htm"), 2);
  EXPECT_EQ(ReadFile(P("b.htm")), "<p>filtered</p>");
  FilterTextFile(P("missing.htm"), 2);
  EXPECT_FALSE(fs::exists(P("missing.htm")));
}

// A file of the given stated size holding each piece at its offset, the rest holes; false when the file
// system shows no holes in it (the file would then be all data).
bool MakeSparseTextFile(const std::string& path, std::int64_t size,
                        const std::vector<std::pair<std::int64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // ftruncate sets the size without storing data, so what is not written below stays a hole.
  // Failures are collected in made instead of returned at once, so that close() is reached.
  bool made = ::ftruncate(fd, off_t(size)) == 0;
  for (const auto& [at, bytes] : pieces)
    made = made && ::pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
  struct stat st {};
  // st_blocks counts units of 512 bytes. One stored block of 4 KB is 8 units, or 4096 bytes, far
  // below a stated 256 MiB; a file system that stores the zeros reaches the full size.
  made = made && ::fstat(fd, &st) == 0 && std::int64_t(st.st_blocks) * 512 < size;
  ::close(fd);
  return made;
}

// A whole text is the file's data: a sparse file's trailing hole (and the zero bytes of the block before it)
// is not read, a hole between data reads as zero bytes, zero bytes the file really ends with stay, and data
// reaching past the reader's limit is refused with one message.
TEST_F(TextFilesTest, WholeTextsAreReadAsFarAsTheirData) {
  constexpr std::int64_t MiB = std::int64_t(1) << 20;
  const std::string page = "<html><body>x";
  struct TCase {
    const char* name;
    std::int64_t size;  // stated, the rest holes; 0: the pieces written out whole
    std::vector<std::pair<std::int64_t, std::string>> pieces;
    std::int64_t limit;  // 0: the plain reader (4 GB)
    std::string expected;
    bool read;
  };
  // The limit is held against the end of the data, not the stated size. With the b at 2 MiB a
  // limit of 1 MiB refuses and one of 4 MiB accepts, though both files state 64 MiB. The hole
  // between a and b reads as 2 MiB - 1 zero bytes.
  const std::vector<TCase> cases = {
      {"page with a trailing hole", 256 * MiB, {{0, page}}, 0, page, true},
      {"past 4 GB stated, little stored", 5 * 1024 * MiB, {{0, "hello\n"}}, 0, "hello\n", true},
      {"hole between data", 2 * MiB + 1, {{0, "a"}, {2 * MiB, "b"}}, 0, "a" + std::string(2 * MiB - 1, '\0') + "b", true},
      {"ends in written zeros", 0, {{0, "A\0\n\0"s}}, 0, "A\0\n\0"s, true},
      {"data past the limit", 64 * MiB, {{0, "a"}, {2 * MiB, "b"}}, MiB, "", false},
      {"data within the limit", 64 * MiB, {{0, "a"}, {2 * MiB, "b"}}, 4 * MiB, "a" + std::string(2 * MiB - 1, '\0') + "b", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P("case.htm");
    if (c.size == 0) {
      std::string bytes;
      for (const auto& [at, piece] : c.pieces) bytes.resize(std::size_t(at)), bytes += piece;
      WriteFile(path, bytes);
    } else if (!MakeSparseTextFile(path, c.size, c.pieces)) {
      // GTEST_SKIP returns from the test, so the cases that are left are skipped too.
      GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    }
    sink.Clear();
    // Starts as the wrong answer, so the reader has to set it whether it succeeds or fails.
    bool read = !c.read;
    const std::string text = c.limit == 0 ? ReadStringFromTextFile(path, read) : ReadStringFromTextFile(path, read, c.limit);
    EXPECT_EQ(read, c.read);
    // Compared as a bool, so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(text == c.expected) << text.size() << " bytes read";
    if (c.read) {
      EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
    } else {
      ASSERT_EQ(sink.shown.size(), 1u);
      EXPECT_NE(sink.Last().find("larger than"), std::string::npos) << sink.Last();
    }
  }
}

TEST_F(TextFilesTest, LimitedHtmlTextAndOpeningFromAFolder) {
  WriteFile(P("page.htm"), "<html><body><p>Caf\xC3\xA9 &amp; <b>menu</b></p></body></html>");
  const std::string limited = ReadTextFileLimited(P("page.htm"));
  EXPECT_NE(limited.find("Caf\xC3\xA9 & menu"), std::string::npos) << limited;

  struct Services : ITextFileServices {
    std::string ChooseFileToOpen(const std::string& mask, const std::string& filter, int) override {
      asked = mask + "|" + filter;
      return chosen;
    }
    std::string asked, chosen;
  } services;
  struct Shell : IShellServices {
    void OpenFileWithShell(const std::string& f) override { opened.push_back(f); }
    std::vector<std::string> opened;
  } shell;
  SetTextFileServices(&services);
  SetShellServices(&shell);
  OpenTextFileFromFolder(P("reports"));
  EXPECT_EQ(services.asked, P("reports/*.txt") + "|*.txt");
  // With no file chosen nothing reaches the shell; the second call opens the chosen one.
  EXPECT_TRUE(shell.opened.empty());
  services.chosen = P("reports/Recover.txt");
  OpenTextFileFromFolder(P("reports"));
  EXPECT_EQ(shell.opened, std::vector<std::string>{P("reports/Recover.txt")});
  // TearDown resets the text file services but not the shell.
  SetShellServices(nullptr);
}

// ---- RTF reading ----

TEST(RtfReaderTest, PlainTextSamples) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "\\pard Hello \\b world\\b0 .\\par Second\\par}",
       "Hello world.\r\nSecond\r\n"},
      {"{\\rtf1\\ansi\\ansicpg1250 \\'9akoda \\'e8aj}", "\xC5\xA1koda \xC4\x8D" "aj"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Times;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c0\\'e1\\f0 \\'e9}",
       "\xD0\x90\xD0\xB1\xC3\xA9"},
      {"{\\rtf1\\uc1 \\u8364?\\u-10179?\\u-8704? \\uc2\\u946\\'3f\\'3f!}", "\xE2\x82\xAC\xF0\x9F\x98\x80 \xCE\xB2!"},
      {"{\\rtf1 a\\tab b\\line c\\~d\\{e\\}\\\\f\\emdash\\ldblquote q\\rdblquote}",
       "a\tb\r\nc\xC2\xA0" "d{e}\\f\xE2\x80\x94\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"{\\rtf1 {\\*\\generator Writer;}{\\info{\\title T}}{\\pict\\wmetafile8 0a0b}"
       "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} kept}",
       "link kept"},
      {"{\\rtf1 a\\bin3 {}x}", "a"},
      {"{\\rtf1 {\\pntext\\'b7\\tab}item\\par}", "item\r\n"},
      {"{\\rtf1 x\\par\n\\par y}", "x\r\n\r\ny"},
      {"not rtf at all", "not rtf at all"},
  };
  // \bin3 makes the next three bytes raw data, so the braces in "{}x" neither open nor close a
  // group. Groups such as \info, \pict and those marked \* give no text, while a field gives its
  // result. Input without the RTF header comes back unchanged.
  for (const auto& [rtf, text] : cases) EXPECT_EQ(RtfToPlainText(rtf), text) << rtf;
}

TEST(RtfReaderTest, DocumentKeepsFormattingForLaterConversions) {
  TRtfDocument doc;
  ASSERT_TRUE(ParseRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 Courier;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                       "plain {\\b\\i bold}{\\ul\\cf2\\f1\\fs32 blue}\\par next}",
                       doc));
  ASSERT_EQ(doc.fonts.size(), 2u);
  EXPECT_EQ(doc.fonts[0].name, "Times New Roman");
  EXPECT_EQ(doc.fonts[1].number, 1);
  // The empty first entry of the colour table is the automatic colour and keeps index 0, so two
  // stated colours make three entries and \cf2 means the blue one.
  ASSERT_EQ(doc.colors.size(), 3u);
  EXPECT_TRUE(doc.colors[0].automatic);
  EXPECT_EQ(doc.colors[2].blue, 255);
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  const std::vector<TRtfRun>& runs = doc.paragraphs[0].runs;
  // A new run starts where the formatting changes, so one paragraph with plain, bold italic and
  // blue text has three.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "plain ");
  EXPECT_TRUE(runs[1].format.bold && runs[1].format.italic && !runs[1].format.underline);
  EXPECT_EQ(runs[2].text, "blue");
  EXPECT_TRUE(runs[2].format.underline);
  EXPECT_EQ(runs[2].format.color, 2);
  EXPECT_EQ(runs[2].format.font, 1);
  // \fs counts half points, so 32 is a 16 point font.
  EXPECT_EQ(runs[2].format.sizeHalfPoints, 32);
  // A paragraph is closed by its \par; the second one just ends with the text.
  EXPECT_TRUE(doc.paragraphs[0].closed);
  EXPECT_FALSE(doc.paragraphs[1].closed);
  EXPECT_FALSE(doc.paragraphs[1].runs[0].format.bold);  // the group's formatting ended with it
  EXPECT_FALSE(ParseRtf("plain", doc));
}

TEST_F(TextFilesTest, RtfFileToText) {
  WriteFile(P("a.rtf"), "{\\rtf1\\ansi \\'e9t\\'e9\\par}");
  EXPECT_EQ(RTFFileToText(P("A.rtf")), "\xC3\xA9t\xC3\xA9\r\n");
  // Unlike ReadStringFromTextFile, which gives an empty text for a missing file, this one throws.
  EXPECT_THROW(RTFFileToText(P("missing.rtf")), std::exception);
}

}  // namespace

// Bytes held in memory give the lines, results and stream states a stream's GetLineWithin gives, seeks
// included, and refuse a line over the limit alike.
TEST(BytesInputTest, HeldBytesReadAsTheirStream) {
  // Longer bytes too: lines are found 64 bytes at a time, so lines that cross those steps, lines longer
  // than one, breaks at their edges and a short rest after the last whole step.
  std::string steps;
  for (int n = 0; n < 40; ++n) steps += std::string(std::size_t(n * 7 % 23), char('a' + n % 26)) + (n % 5 ? "\n" : "\r\n");
  // The first break is byte 64, the last of a step. After 64 more letters the next break is byte
  // 129, the first of a step. The 130 letters after it are longer than two steps, and the final
  // 200 have no break at all.
  const std::string edges = std::string(63, 'e') + "\n" + std::string(64, 'f') + "\n" + std::string(130, 'g') +
                            "\n\n" + std::string(200, 'h');
  const std::string cases[] = {"",         "\n",           "a",          "a\n",      "a\nb",       "a\r\nb\r\n",
                               "\n\nx\n\n", "one\0two\nz"s, "  lead \n ", "x\n\n\ny", steps,        edges,
                               std::string(64, '\n'), std::string(129, 'x')};
  for (const std::string& bytes : cases) {
    // -1 means no seek, so the first lines are read from where a new stream stands.
    for (const std::int64_t seek : {std::int64_t(-1), std::int64_t(0), std::int64_t(bytes.size() / 2),
                                    std::int64_t(bytes.size() / 3), std::int64_t(bytes.size())}) {
      std::istringstream stream(bytes);
      TBytesInput held(bytes);
      if (seek >= 0) {
        stream.seekg(seek);
        held.seekg(seek);
      }
      std::string a, b;
      for (int step = 0; step < 70; ++step) {
        // Back and forth in the bytes after some lines read: the lines are those from the new place.
        if (step == 5 || step == 9) {
          const std::int64_t to = step == 5 ? std::int64_t(bytes.size() * 2 / 3) : 1;
          // A stream in a failed state does not seek, so both are cleared first. The target is
          // held to the size, which puts it at 0 for the empty text.
          stream.clear();
          held.clear();
          stream.seekg(std::min<std::int64_t>(to, std::int64_t(bytes.size())));
          held.seekg(std::min<std::int64_t>(to, std::int64_t(bytes.size())));
        }
        const bool gotA = GetLineWithin(stream, a), gotB = held.GetLine(b);
        SCOPED_TRACE("bytes \"" + bytes + "\" from " + std::to_string(seek) + ", line " + std::to_string(step));
        EXPECT_EQ(gotA, gotB);
        EXPECT_EQ(a, b);
        EXPECT_EQ(stream.eof(), held.eof());
        EXPECT_EQ(stream.fail(), held.fail());
        // tellg() gives -1 on a failed stream, so the real position after a failed read is
        // compared below, once both are cleared.
        EXPECT_EQ(std::int64_t(stream.tellg()), std::int64_t(held.tellg()));
        if (!gotA) {
          // A stream cleared after its end (as a seek back does) reads from where it stands.
          stream.clear();
          held.clear();
          EXPECT_EQ(std::int64_t(stream.tellg()), std::int64_t(held.tellg()));
        }
      }
    }
  }
  // The destructor puts the limit back however the test is left, also when an exception passes
  // through.
  struct TLimit {
    std::int64_t saved = ImportedTextLimit;
    ~TLimit() { ImportedTextLimit = saved; }
  } limit;
  ImportedTextLimit = 10;
  // The limit counts the characters without the line break: the first line has ten and passes, the
  // second has eleven and is refused.
  const std::string bytes = "0123456789\n0123456789x\n";
  std::istringstream stream(bytes);
  TBytesInput held(bytes);
  std::string a, b;
  EXPECT_TRUE(GetLineWithin(stream, a) && held.GetLine(b) && a == b);
  EXPECT_THROW(GetLineWithin(stream, a), TTextTooLarge);
  EXPECT_THROW(held.GetLine(b), TTextTooLarge);
}

// Damaged files handed to the foundation's readers of outside files: subset files (element lists a user
// keeps and loads), and texts in their encodings, RTF among them. Each is read without a crash or a
// hang, and an input is never changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/rtf_reader.h"
#include "foundation/subset_files.h"
#include "foundation/text_files.h"
#include "queue_file_support.h"
#include "support/file_mutations.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

TEST(DamagedFiles, SubsetFiles) {
  TempDir dir;
  ScriptedSink sink;
  const std::string first = Image({3, 1, 2, 7, 7, 40, -1, 0, 12}), second = Image({5, 9, 1, 7, 2});
  const std::string ordinal = Image({10, 50, 20, 0, -3, 7, 7, 1000, 3, 9, 11, 12});
  const std::string a = dir.File("a.sub"), b = dir.File("b.sub"), r = dir.File("r.sub");
  ForEachDamagedFile({first, second, ordinal}, 400, 5361, [&](const std::string& bytes, int round) {
    // The damaged file takes each place in turn; the other is good.
    const bool damagedFirst = round % 2 == 0;
    WriteBytes(a, damagedFirst ? bytes : first);
    WriteBytes(b, damagedFirst ? second : bytes);
    const std::string inA = ReadBytes(a), inB = ReadBytes(b);
    AddSubsetFiles(a, b, r);
    SubtractSubsetFiles(a, b, r);
    IntersectSubsetFiles(a, b, r);
    IntersperseSubsetFiles(a, b, r, round % 3 == 0 ? 0.0 : 2.5);
    EXPECT_EQ(ReadBytes(a), inA);
    EXPECT_EQ(ReadBytes(b), inB);
    // Sorting rewrites the subset file itself, by the keys of the (damaged) ordinal file.
    WriteBytes(r, first);
    SortSubsetFile(r, damagedFirst ? b : a);
    EXPECT_EQ(ReadBytes(damagedFirst ? b : a), damagedFirst ? inB : inA);
    EXPECT_LE(ReadBytes(r).size(), first.size());
    sink.Clear();
  });
}

TEST(DamagedFiles, TextsInTheirEncodings) {
  TempDir dir;
  ScriptedSink sink;
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\froman\\fcharset238 Times;}{\\f1\\fcharset204 Arial;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator x;}\\uc1 plain \\'e8 {\\b\\i bold}{\\f1\\'c0}"
      "{\\ul\\cf1\\fs32 \\u8364?\\u-3913?}\\par{\\pict\\pngblip 89504e47}\\line\\tab next\\~\\emdash}";
  const std::string utf16 = std::string("\xFF\xFE" "A\0b\0\r\0\n\0\x3D\xD8\x00\xDE\n\0", 14);
  const std::string html = "<html><head><meta charset=\"koi8-r\"></head><body><p>\xF0\xD2\xC9&amp;&#x41;&#0;</p></body></html>";
  const std::string plain = "\xEF\xBB\xBF" "first line\r\nsecond\x02 line\rthird\n";
  const std::string path = dir.File("damaged.txt"), rtfPath = dir.File("damaged.rtf");
  ForEachDamagedFile({rtf, utf16, html, plain}, 400, 5362, [&](const std::string& bytes, int) {
    WriteBytes(path, bytes);
    WriteBytes(rtfPath, bytes);
    TRtfDocument doc;
    if (ParseRtf(bytes, doc)) RtfDocumentText(doc);
    RtfToPlainText(bytes);
    FilterRTFText(bytes);
    RTFFileToText(rtfPath);
    ReadTextFileLimited(path);
    ReadStringFromTextFile(path);
    const int encoding = DetectTextEncoding(path);
    {
      std::ifstream in(path, std::ios::binary);
      std::int64_t counter = 0;
      std::string line;
      for (int lines = 0; lines < 10000 && in.peek() != EOF; ++lines) ReadEncodedLine(in, encoding, counter, line);
      EXPECT_LE(counter, std::int64_t(bytes.size()));
    }
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ReadBytes(rtfPath), bytes);
    sink.Clear();
  });
}

}  // namespace

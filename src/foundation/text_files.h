#pragma once
// Whole text files, the four encodings the importers accept, block text, token checks while a text
// file is parsed, and the RTF and HTML filters on disk.
#include <cstdint>
#include <deque>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Encodings of text files, told by their byte-order mark.
inline constexpr int teAnsi = 0;       // the system code page (UTF-8 on Linux), no mark
inline constexpr int teUtf8 = 1;       // EF BB BF
inline constexpr int teUtf16LE = 2;    // FF FE
inline constexpr int teUtf16BE = 3;    // FE FF

// The RTF filter's option letters (main settings "Reading"/"RTF filter"): a step runs when its
// upper-case letter is present. The main window loads and saves the value.
extern std::string RTFFilterLetters;
inline constexpr const char* DefaultRTFFilterLetters = "TWBASHrd";

// What the text-file routines need of the import subsystem; it installs its implementation at
// start-up. Until then the stand-in changes nothing and chooses nothing.
class ITextFileServices {
public:
  virtual ~ITextFileServices() = default;
  // Cleans an HTML text by the filter's option letters; empty letters: the current HTML filter options.
  virtual std::string FilterHTML(const std::string& text, const std::string& letters) { return text; }
  // The program's file browser in open mode; empty when cancelled.
  virtual std::string ChooseFileToOpen(const std::string& folderMask, const std::string& filter, int mode) {
    return {};
  }
};
ITextFileServices& TextFileServices();
void SetTextFileServices(ITextFileServices* services);

// The file gets exactly the bytes of text; false when nothing could be written.
bool WriteStringToTextFile(const std::string& path, const std::string& text);
// The whole file; empty when there is no such file.
std::string ReadStringFromTextFile(const std::string& path);
// The most bytes of one file an import holds as text (a Q&A file, a text file becoming a member): a larger
// file is refused with TextFileTooLarge's message instead of being read. Tests lower it.
extern std::int64_t ImportedTextLimit;
// Why the file is not read as text (it is larger than ImportedTextLimit); empty when it may be read.
std::string TextFileTooLarge(const std::string& path);
std::string TextLimitExceeded();
// Text read from an import beyond ImportedTextLimit: a line, or the lines of one element.
class TTextTooLarge : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// As std::getline, but a line longer than ImportedTextLimit is not read on: TTextTooLarge is thrown
// with the part read so far dropped, so that one endless line cannot take all memory.
bool GetLineWithin(std::istream& in, std::string& line);
// The first 500000 bytes (whole characters) as the UTF-8 plain text of their HTML; only they are read.
std::string ReadTextFileLimited(const std::string& path);
// The plain text (UTF-8) of an RTF file; a file that is not RTF gives its text as it is.
std::string RTFFileToText(const std::string& path);
// Writes the lines to the file by the rule of TIndentedLines below.
void WriteIndentedLines(std::ostream& file, const std::deque<std::string>& lines);
// Indented lines, made in place at the end of a text: lines beginning "Begin" open a block, lines
// beginning "End" close one; two blanks per open block. Start appends the blanks and gives the text to
// append the line to, End closes the line with its break.
class TIndentedLines {
public:
  explicit TIndentedLines(std::string& text) : text_(text) {}
  std::string& Start() {
    start_ = text_.size();
    text_.append(indent_, ' ');
    return text_;
  }
  void End();

private:
  std::string& text_;
  std::size_t start_ = 0, indent_ = 0;
};
// True (with an error message) when the two tokens differ, a-z case folded.
bool TokenMismatch(const std::string& found, const std::string& expected);
// mode 1: the RTF filter, mode 2: the HTML filter (with the given option letters, else the current
// ones); the file is rewritten only when its text changed.
void FilterTextFile(const std::string& path, int mode, const std::string& htmlLetters = {});
std::string FilterRTFText(const std::string& text);
int DetectTextEncoding(const std::string& path);
// Reads one line of an open file (binary mode) in the encoding, as UTF-8 (encoding 0 and 1 lines
// keep their bytes). A line ends at CR, LF or CR LF; the byte-order mark is dropped; the character 2
// becomes "\r\n". counter grows by the bytes read.
void ReadEncodedLine(std::istream& file, int encoding, std::int64_t& counter, std::string& line);
// The same for a file of encoding 0 or 1 held whole in memory: the line that starts at bytes[counter]
// (a large import splits its lines without a stream call per byte).
void ReadEncodedLine(std::string_view bytes, int encoding, std::int64_t& counter, std::string& line);
// Lets the user choose a ".txt" file of the folder and opens it in the desktop's program.
void OpenTextFileFromFolder(const std::string& folder);

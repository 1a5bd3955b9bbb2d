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
// The same; read false when the file could not be read (reported), the text then empty.
std::string ReadStringFromTextFile(const std::string& path, bool& read);
// The same, refused (reported, read false, nothing returned) when the file's data reaches past limit bytes.
// Only the data is read: a trailing hole and the zero bytes before it are no part of the text.
std::string ReadStringFromTextFile(const std::string& path, bool& read, std::int64_t limit);
// The most bytes of one file an import holds as text (a Q&A file, a text file becoming a member): a larger
// file is refused with TextFileTooLarge's message instead of being read. Tests lower it.
extern std::int64_t ImportedTextLimit;
// Why the file is not read as text (it is larger than ImportedTextLimit); empty when it may be read.
std::string TextFileTooLarge(const std::string& path);
std::string TextLimitExceeded();
// Why a text file of the collection (a page, a stylesheet) is not read whole: it is larger than
// ImportedTextLimit, or it states far more bytes than it stores (a sparse file, whose read would cost what
// it states); empty when it may be read.
std::string TextFileBeyondContent(const std::string& path);
// Why a file is not read at the cost it states: it states far more bytes than it stores (a sparse file);
// empty when it may be, and for what is no regular file (its opening tells). For the files whose size has
// no bound of its own (a collection's export, a repetition history).
std::string FileBeyondStored(const std::string& path);
// The whole of a text file that comes from others (a template, a script, a list of tools) at the cost of
// what it stores: false, with why in error and text empty, when TextFileBeyondContent refuses it or it
// cannot be read. Nothing is shown: the caller tells it in its own one message.
bool ReadTextFileWithin(const std::string& path, std::string& text, std::string& error);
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
// The plain text (UTF-8) of an RTF file; a file that is not RTF gives its text as it is. A file larger
// than ImportedTextLimit is not read: TTextTooLarge with TextLimitExceeded's message.
std::string RTFFileToText(const std::string& path);
// Writes the lines to the file by the rule of TIndentedLines below.
void WriteIndentedLines(std::ostream& file, const std::deque<std::string>& lines);
// Indented lines, made in place at the end of a text: lines beginning "Begin" open a block, lines
// beginning "End" close one; two blanks per open block. Start appends the blanks and gives the text to
// append the line to, End closes the line with its break. An export writes millions of lines: Open and
// Close make one in place with no call per part, the text then running ahead with room that the
// destructor (or the next Start) cuts off, so the text is whole once the object is gone.
class TIndentedLines {
public:
  explicit TIndentedLines(std::string& text) : text_(text), used_(text.size()) {}
  ~TIndentedLines() { Trim(); }
  TIndentedLines(const TIndentedLines&) = delete;
  TIndentedLines& operator=(const TIndentedLines&) = delete;

  std::string& Start() {
    Trim();
    start_ = used_;
    text_.append(indent_, ' ');
    return text_;
  }
  void End() {
    const std::size_t fewer = Closes(text_.data() + start_ + indent_, text_.size() - start_ - indent_);
    if (fewer > 0) text_.erase(start_, fewer);
    text_.append("\r\n", 2);
    used_ = text_.size();
  }
  // Room for a line of at most room bytes after its indentation: the line's characters go from the
  // pointer returned, and Close takes the end of them.
  char* Open(std::size_t room) {
    const std::size_t need = (indent_ > kBlanks ? indent_ : kBlanks) + room + 2;
    // Room is added a few hundred bytes at a time: the text's growth keeps its own pace, and what is
    // filled in before use stays small.
    if (text_.size() - used_ < need) text_.resize(used_ + need + 512);
    char* at = text_.data() + used_;
    if (indent_ <= kBlanks) std::char_traits<char>::copy(at, kBlankRow, kBlanks);
    else std::char_traits<char>::assign(at, indent_, ' ');
    start_ = used_;
    return at + indent_;
  }
  void Close(char* end) {
    char* line = text_.data() + start_ + indent_;
    const std::size_t length = std::size_t(end - line);
    if (const std::size_t fewer = Closes(line, length); fewer > 0) {
      std::char_traits<char>::move(line - fewer, line, length);
      end -= fewer;
    }
    end[0] = '\r';
    end[1] = '\n';
    used_ = std::size_t(end + 2 - text_.data());
  }
  void Add(std::string_view line) {
    char* at = Open(line.size());
    std::char_traits<char>::copy(at, line.data(), line.size());
    Close(at + line.size());
  }

private:
  static constexpr std::size_t kBlanks = 32;
  static constexpr char kBlankRow[kBlanks + 1] = "                                ";

  // The blanks an "End" line gives back (taken off indent_), after which a "Begin" line widens it.
  std::size_t Closes(const char* line, std::size_t length) {
    if (length >= 3 && line[0] == 'E' && line[1] == 'n' && line[2] == 'd') {
      const std::size_t fewer = indent_ < 2 ? indent_ : 2;
      indent_ -= fewer;
      return fewer;
    }
    if (length >= 5 && line[0] == 'B' && line[1] == 'e' && line[2] == 'g' && line[3] == 'i' && line[4] == 'n')
      indent_ += 2;
    return 0;
  }
  void Trim() {
    if (text_.size() > used_) text_.resize(used_);
  }
  std::string& text_;
  std::size_t used_;  // the text's end; the bytes after it are room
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

// Whole text files, encodings, block text and the RTF and HTML filters on disk.
#include "foundation/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bytes_input.h"
#include "foundation/file_utils.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/record_file.h"
#include "foundation/rtf_reader.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

std::string RTFFilterLetters = DefaultRTFFilterLetters;

namespace {

ITextFileServices standInServices;
ITextFileServices* installedServices = nullptr;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

ITextFileServices& TextFileServices() { return installedServices ? *installedServices : standInServices; }
void SetTextFileServices(ITextFileServices* services) { installedServices = services; }

bool WriteStringToTextFile(const std::string& path, const std::string& text) {
  if (path.empty()) {
    ShowError(std::string("WriteStringToTextFile error") + CRLF + "File=" + path + CRLF + "Text=" + text);
    return false;
  }
  try {
    const std::string resolved = ResolvePath(path);
    // The file is replaced whole: a kill leaves the old text or the new, never a part. A name that is no
    // regular file (a device, a pipe), or a file this process may not write, is written in place (and
    // refused as such).
    std::error_code ec;
    const fs::file_status status = fs::status(resolved, ec);
    if (!ec && fs::exists(status) && (!fs::is_regular_file(status) || !FileWritable(resolved)))
      WriteFileData(resolved, text);
    else
      WriteFileAtomically(resolved, text);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error writing to file:") + CRLF + path, &e);
    return false;
  }
}

std::string ReadStringFromTextFile(const std::string& path) {
  bool read = false;
  return ReadStringFromTextFile(path, read);
}

std::string ReadStringFromTextFile(const std::string& path, bool& read) {
  return ReadStringFromTextFile(path, read, 0xFFFFFFFFu);
}

namespace {
// The file's data (see ReadFileData), opened as a regular file only; false with errno set when it is not.
bool ReadDataOf(const std::string& resolved, std::int64_t limit, std::string& text) {
  struct stat st {};
  const int fd = FileOpen(resolved, O_RDONLY | O_CLOEXEC, 0666, &st);
  if (fd < 0) return false;
  // Only the file's data is read: a sparse file costs what it stores, not what it states.
  const bool whole = ReadFileData(fd, st.st_size, std::size_t(std::max<std::int64_t>(limit, 0)), text);
  const int err = errno;
  ::close(fd);
  errno = err;
  return whole;
}
}  // namespace

std::string ReadStringFromTextFile(const std::string& path, bool& read, std::int64_t limit) {
  std::string text;
  read = false;
  try {
    if (!IsExistingFile(path)) {
      read = true;
      return text;
    }
    const bool whole = ReadDataOf(ResolvePath(path), limit, text);
    const int err = errno;
    if (!whole && err == EFBIG)
      throw std::runtime_error("the file is larger than " +
                               (limit == 0xFFFFFFFFu ? std::string("4 GB") : SizeToText(double(limit))));
    if (!whole) throw std::runtime_error(FileErrorText(err));
    read = true;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error reading file:") + CRLF + path, &e);
  }
  return text;
}

bool ReadTextFileWithin(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  error = TextFileBeyondContent(path);
  if (error.empty()) {
    if (ReadDataOf(ResolvePath(path), ImportedTextLimit, text)) return true;
    error = errno == EFBIG ? TextLimitExceeded() : FileErrorText(errno);
  }
  text.clear();
  text.shrink_to_fit();
  return false;
}

std::int64_t ImportedTextLimit = 100000000;

std::string TextFileTooLarge(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(ResolvePath(path), ec);
  return ec || size <= std::uintmax_t(ImportedTextLimit) ? std::string() : TextLimitExceeded();
}

namespace {

// Why a regular file's data cannot be read at the cost it states: it stores far less than it states.
std::string StoresFarLess(const struct stat& st) {
  const std::int64_t stored = std::int64_t(st.st_blocks) * 512;
  if (st.st_size > stored + TRecordFile::kDenseSlack)
    return "The file states " + std::to_string(st.st_size) + " bytes and stores " + std::to_string(stored);
  return {};
}

}  // namespace

std::string TextFileBeyondContent(const std::string& path) {
  struct stat st {};
  if (::stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (st.st_size > ImportedTextLimit) return TextLimitExceeded();
  return StoresFarLess(st);
}

std::string FileBeyondStored(const std::string& path) {
  struct stat st {};
  if (::stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return StoresFarLess(st);
}

bool GetLineWithin(std::istream& in, std::string& line) {
  line.clear();
  char chunk[65536];
  for (;;) {
    in.getline(chunk, sizeof chunk, '\n');
    auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return false;
    if (!in.fail()) {
      // The break ends the line (counted in gcount), or the file ends after some characters.
      if (!in.eof() && got > 0) --got;
      line.append(chunk, got);
      break;
    }
    if (in.eof()) {
      // The file ended with nothing read by this call: a line only when an earlier chunk was read.
      if (line.empty()) return false;
      in.clear(std::ios::eofbit);
      break;
    }
    // The chunk filled before the break: the line goes on.
    line.append(chunk, got);
    in.clear();
    if (std::int64_t(line.size()) > ImportedTextLimit) {
      line.clear();
      line.shrink_to_fit();
      throw TTextTooLarge("A line is longer than " + SizeToText(double(ImportedTextLimit)) +
                          ", the most that is read as text");
    }
  }
  if (std::int64_t(line.size()) > ImportedTextLimit)
    throw TTextTooLarge("A line is longer than " + SizeToText(double(ImportedTextLimit)) +
                        ", the most that is read as text");
  return true;
}

TBytesInputBuffer::TBytesInputBuffer(std::string_view bytes) {
  char* begin = const_cast<char*>(bytes.data());
  setg(begin, begin, begin + bytes.size());
}

TBytesInputBuffer::pos_type TBytesInputBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                       std::ios_base::openmode which) {
  const off_type base = from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
  return seekpos(pos_type(base + offset), which);
}

TBytesInputBuffer::pos_type TBytesInputBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  const off_type at = off_type(position);
  if (!(which & std::ios_base::in) || at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + at, egptr());
  return position;
}

bool TBytesInput::GetLine(std::string& line) {
  line.clear();
  std::string_view view;
  const bool got = GetLineView(view);
  line.assign(view);
  return got;
}

namespace {

#if defined(__SSE2__)
// A bit for each of the 64 bytes at p that is a line break.
std::uint64_t BreaksIn64(const char* p) {
  const __m128i nl = _mm_set1_epi8('\n');
  const auto bits = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl))));
  };
  return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
}
#endif

}  // namespace

void TBytesInput::LineTooLong() {
  throw TTextTooLarge("A line is longer than " + SizeToText(double(ImportedTextLimit)) +
                      ", the most that is read as text");
}

const char* TBytesInput::FindBreakOnward(const char* at, const char* end) {
#if defined(__SSE2__)
  for (;;) {
    if (chunk_ == nullptr || at < chunk_ || at >= chunk_ + 64) {
      // The place moved (a seek, another read), or the start.
      if (end - at < 64) {
        chunk_ = nullptr;
        break;
      }
      chunk_ = at;
      breaks_ = BreaksIn64(at);
    }
    const std::uint64_t rest = breaks_ >> unsigned(at - chunk_);
    if (rest != 0) return at + __builtin_ctzll(rest);
    at = chunk_ + 64;
    if (end - at < 64) {
      chunk_ = nullptr;
      break;
    }
    chunk_ = at;
    breaks_ = BreaksIn64(at);
  }
#endif
  return static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
}

bool TBytesInput::GetLineView(std::string_view& line) {
  line = {};
  // As GetLineWithin: nothing more after the end or a bad stream; a stream failed short of its end reads on.
  if (bad() || eof()) {
    setstate(std::ios::failbit);
    return false;
  }
  if (fail()) clear();
  return NextLineView(line);
}

std::string TextLimitExceeded() {
  return "The file is larger than " + SizeToText(double(ImportedTextLimit)) + ", the most that is read as text";
}

std::string ReadTextFileLimited(const std::string& path) {
  constexpr std::size_t kShown = 500000;
  std::string content;
  {
    // A character cut at the end is dropped by the prefix below.
    TInputFile in(ResolvePath(path), std::ios::binary);
    content.resize(kShown + 3);
    in.read(content.data(), std::streamsize(content.size()));
    content.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
  }
  std::string text;
  HTMLToUTF8Text(std::string(Utf8Prefix(content, kShown)), text);
  return text;
}

// An RTF file is read as its bytes (its header names the code page of its text); a file that cannot be
// read throws, for the caller to report.
std::string RTFFileToText(const std::string& path) {
  const std::string file = ResolvePath(path);
  // A document is held whole twice while it is read: one larger than a text import holds is not read.
  if (const std::string refused = TextFileTooLarge(file); !refused.empty()) throw TTextTooLarge(refused);
  return RtfToPlainText(ReadWholeFile(file));
}

void WriteIndentedLines(std::ostream& file, const std::deque<std::string>& lines) {
  std::string text;
  {
    TIndentedLines indented(text);
    for (const std::string& line : lines) indented.Add(line);
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool TokenMismatch(const std::string& found, const std::string& expected) {
  if (SameText(found, expected)) return false;
  ShowError(std::string("Wrong token found in the parsed text file") + CRLF + "   Expected=" + expected + CRLF +
            "   " + "Found=" + found);
  return true;
}

void FilterTextFile(const std::string& path, int mode, const std::string& htmlLetters) {
  const std::string text = ReadStringFromTextFile(path);
  if (text.empty()) return;
  std::string filtered = text;
  if (mode == 1)
    filtered = FilterRTFText(text);
  else if (mode == 2)
    filtered = TextFileServices().FilterHTML(text, htmlLetters);
  if (filtered != text) WriteStringToTextFile(path, filtered);
}

std::string FilterRTFText(const std::string& text) {
  std::string t = text;
  if (ReplaceAll(t, "\\protect\\", "\\") > 0)
    ShowInformation(std::string("Warning! This text is marked as read-only") + CRLF +
                    "The changes will take place only when you reenter this element");
  const std::string& letters = RTFFilterLetters;
  auto on = [&](char letter) { return letters.find(letter) != std::string::npos; };
  constexpr int kSteps = 7;
  const THourglassScope hourglass;
  TProgressBox box;
  const bool showBox = t.size() > 1000;
  // One step of the bar per filter step, so the bar ends full.
  if (showBox) box.Start("Filtering", kSteps);
  auto stepDone = [&] {
    if (showBox) box.Advance(1);
  };
  std::string cut;
  if (on('R')) RemoveTaggedBlocks(t, "<", ">");
  stepDone();
  if (on('H')) {
    for (const char* open : {"<HELP=", "<MS-ITS", "<http", "<ftp:", "<file://", "<CHM=", "<EXEC=", "<../"})
      RemoveTaggedBlocks(t, open, ">");
    for (const char* close : {".html>", ".htm>", ".asp>", ".exe>", ".jpg>", ".jpeg>", ".gif>"})
      RemoveTaggedBlocks(t, "</", close);
    for (const char* open : {"<javascript", "<mailto:"}) RemoveTaggedBlocks(t, open, ">");
    ReplaceAll(t, "\\ul ", " ");
    ReplaceAll(t, "\\ul\\", "\\");
  }
  stepDone();
  if (on('T')) {
    for (const char* word : {"\\trgaph", "\\brdrw", "\\cellx"}) CutTaggedText(t, cut, word, false, true, "\\", "\\");
    for (const char* word : {"\\trowd", "\\clbrdrt", "\\brdrs", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr", "\\intbl"})
      ReplaceAll(t, word, "");
    ReplaceAll(t, "\\cell", "  |  ");
  }
  stepDone();
  if (on('B')) {
    ReplaceAll(t, "\\'b7", "");
    ReplaceAll(t, "\\pnlvlblt", "");
  }
  stepDone();
  if (on('A')) ReplaceAll(t, "\\tab", "*");
  stepDone();
  if (on('S')) ReplaceAll(t, "   ", " ");
  stepDone();
  if (on('W')) ReplaceAll(t, "\\red255\\green255\\blue255", "\\red210\\green210\\blue210");
  stepDone();
  if (t.empty()) t = "RTF code";
  if (showBox) box.Finish();
  return t;
}

int DetectTextEncoding(const std::string& path) {
  TInputFile in(ResolvePath(path), std::ios::binary);
  if (!in) {
    ShowError(std::string("Error determining text encoding") + CRLF + "File: " + path);
    return teAnsi;
  }
  unsigned char mark[3] = {0, 0, 0};
  in.read(reinterpret_cast<char*>(mark), 3);
  const std::streamsize n = in.gcount();
  if (n >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return teUtf8;
  if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) return teUtf16LE;
  if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) return teUtf16BE;
  return teAnsi;
}

void ReadEncodedLine(std::string_view bytes, int encoding, std::int64_t& counter, std::string& line) {
  line.clear();
  std::size_t at = std::size_t(std::max<std::int64_t>(counter, 0));
  std::size_t start = at;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c != '\n' && c != '\r' && c != '\x02') {
      ++at;
      continue;
    }
    line.append(bytes, start, at - start);
    ++at;
    if (c == '\x02') {
      line += CRLF;
      start = at;
      continue;
    }
    // A CR LF pair is one line end.
    if (c == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    start = at;
    break;
  }
  line.append(bytes, start, at - start);
  counter = std::int64_t(at);
  if (encoding == teUtf8 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
}

void ReadEncodedLine(std::istream& file, int encoding, std::int64_t& counter, std::string& line) {
  line.clear();
  if (encoding == teAnsi || encoding == teUtf8) {
    for (int c; (c = file.get()) != std::char_traits<char>::eof();) {
      ++counter;
      // Linux files end lines in LF alone; a CR LF pair is one line end.
      if (c == 10) break;
      if (c == 13) {
        if (file.peek() == 10) {
          file.get();
          ++counter;
        }
        break;
      }
      if (c == 2)
        line += CRLF;
      else
        line += static_cast<char>(c);
    }
    if (encoding == teUtf8 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    return;
  }
  if (encoding == teUtf16LE || encoding == teUtf16BE) {
    std::u16string wide;
    auto readUnit = [&](char16_t& unit) {
      const int a = file.get();
      if (a == std::char_traits<char>::eof()) return false;
      ++counter;
      int b = file.get();
      if (b == std::char_traits<char>::eof())
        b = 0;
      else
        ++counter;
      unit = encoding == teUtf16LE ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
      return true;
    };
    for (char16_t u; readUnit(u);) {
      if (u == 10) break;
      if (u == 13) {
        // A following LF belongs to this line end.
        const std::streampos at = file.tellg();
        char16_t next;
        const std::int64_t before = counter;
        if (readUnit(next) && next != 10) {
          file.clear();
          file.seekg(at);
          counter = before;
        }
        break;
      }
      if (u == 2)
        wide += u"\r\n";
      else
        wide += u;
    }
    if (!wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
    line = Utf16ToUtf8(wide);
    return;
  }
  // An unknown encoding: the rest of the file is consumed and the line is empty.
  std::int64_t rest = 0;
  while (file.get() != std::char_traits<char>::eof()) ++rest;
  counter += rest;
}

void OpenTextFileFromFolder(const std::string& folder) {
  const std::string chosen = TextFileServices().ChooseFileToOpen(JoinPath(folder, "*.txt"), "*.txt", 0);
  if (!chosen.empty()) ShellServices().OpenFileWithShell(chosen);
}

#pragma once
// An input stream over bytes held in memory (a file read whole, as the element text import holds it),
// whose lines can be taken straight from the bytes instead of through the stream's own reading.
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "foundation/text_files.h"

class TBytesInputBuffer : public std::streambuf {
public:
  explicit TBytesInputBuffer(std::string_view bytes);
  const char* Next() const { return gptr(); }
  const char* End() const { return egptr(); }
  void MoveTo(const char* at) { setg(eback(), const_cast<char*>(at), egptr()); }

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

// The bytes must outlive the stream.
class TBytesInput : private TBytesInputBuffer, public std::istream {
public:
  explicit TBytesInput(std::string_view bytes) : TBytesInputBuffer(bytes), std::istream(this) {}
  // The same line, stream state and limit as GetLineWithin(*this, line) (text_files.h), in one copy.
  bool GetLine(std::string& line);
  // The same as a view of the bytes, without a copy.
  bool GetLineView(std::string_view& line);
  // GetLineView's lines one after another, each given to take until it returns false, for a reader that
  // takes many: the stream then stands as after as many GetLineView calls, and one more that failed
  // when the lines ran out.
  template <class Take>
  void TakeLines(Take&& take);
  // The bytes not read yet.
  std::string_view Rest() const { return std::string_view(Next(), std::size_t(End() - Next())); }

private:
  // The first line break at or after at, else nullptr.
  const char* FindBreak(const char* at, const char* end) {
    if (chunk_ != nullptr && at >= chunk_ && at < chunk_ + 64)
      if (const std::uint64_t rest = breaks_ >> unsigned(at - chunk_)) return at + __builtin_ctzll(rest);
    return FindBreakOnward(at, end);
  }
  const char* FindBreakOnward(const char* at, const char* end);
  // The line from the stream's place on, with the place moved past it; false (eof and fail set) at the end.
  bool NextLineView(std::string_view& line);
  [[noreturn]] static void LineTooLong();
  // Lines run some tens of bytes: the breaks of 64 bytes from chunk_ are found at once, a bit each, and
  // the next lines taken from them.
  const char* chunk_ = nullptr;
  std::uint64_t breaks_ = 0;
};

template <class Take>
void TBytesInput::TakeLines(Take&& take) {
  std::string_view line;
  if (!GetLineView(line)) return;
  while (take(line))
    if (!NextLineView(line)) return;
}

inline bool TBytesInput::NextLineView(std::string_view& line) {
  const char* at = Next();
  const char* end = End();
  if (at == end) {
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  // A last line without its break ends the stream, as a getline that meets the end does.
  const char* brk = FindBreak(at, end);
  const char* stop = brk ? brk : end;
  if (stop - at > ImportedTextLimit) LineTooLong();
  line = std::string_view(at, std::size_t(stop - at));
  MoveTo(brk ? brk + 1 : end);
  if (!brk) setstate(std::ios::eofbit);
  return true;
}

#pragma once
// An input stream over bytes held in memory (a file read whole, as the element text import holds it),
// whose lines can be taken straight from the bytes instead of through the stream's own reading.
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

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
};

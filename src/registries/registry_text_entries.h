#pragma once
// The entry format that the registry text exports write and the registry text import reads: header lines
// ("***** #k Text (Pos=n)"), end lines (asterisks) and the lines of each part. A text's own line that the
// import would take for a header or an end line is written with a backslash before it, and the import
// takes exactly that backslash off, so texts from outside (mail, web pages, Q&A files) cannot end an
// entry early or forge the header of another member, and an unedited file gives back the texts it holds.
#include <cstdint>
#include <string>
#include <string_view>

// A header: blank-separated words "*****" (five or more asterisks), "#k", the part's name and, when given,
// "(Pos=n)" or "(El=n)"; nothing else on the line but blanks.
struct TEntryHeader {
  std::string Name;
  bool HasPosition = false;  // "(Pos=n)"
  std::int32_t Position = 0;
};
bool ParseEntryHeader(std::string_view line, TEntryHeader& header);
// Ten or more asterisks and nothing else on the line but blanks.
bool IsEntryEndLine(std::string_view line);

// Appends the lines of text, each as the import reads it back, and the CR LF that ends the part.
void AppendEntryText(std::string& out, std::string_view text);

// One part of an entry read back line by line (without the line's CR). join is the break that ended the
// previous line of the file.
class TEntryPart {
public:
  void Add(std::string_view line, std::string_view join);
  const std::string& Text() const { return text_; }
  void Clear() {
    text_.clear();
    started_ = false;
  }

private:
  std::string text_;
  bool started_ = false;  // an empty line adds nothing to a part with no line yet
};

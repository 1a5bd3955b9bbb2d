#pragma once
// Import files are read whole before anything is written.
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/text_files.h"
#include "platform/file_streams.h"

// False with "The file cannot be read" when it cannot be opened, and with the reason when it is larger than
// an import reads as text.
inline bool ReadWholeImportFile(const std::string& fileName, std::string& bytes, std::string& error) {
  TInputFile in(fileName, std::ios::binary);
  if (!in) {
    error = "The file cannot be read";
    return false;
  }
  error = TextFileTooLarge(fileName);
  if (!error.empty()) return false;
  // Read no further than the limit, also from a file that grows while it is read.
  bytes.clear();
  std::string block(std::size_t(1) << 20, '\0');
  while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
    bytes.append(block, 0, std::size_t(in.gcount()));
    if (std::int64_t(bytes.size()) > ImportedTextLimit) {
      bytes.clear();
      error = TextLimitExceeded();
      return false;
    }
  }
  return true;
}

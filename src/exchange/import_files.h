#pragma once
// Import files are read whole before anything is written.
#include <fstream>
#include <sstream>
#include <string>

// False with "The file cannot be read" when it cannot be opened.
inline bool ReadWholeImportFile(const std::string& fileName, std::string& bytes, std::string& error) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    error = "The file cannot be read";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

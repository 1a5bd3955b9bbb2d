#pragma once
// What the tests of interrupted exports share: a Cancel pressed partway and a look at a whole folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "foundation/progress_box.h"

// A progress box whose Cancel the user presses at its second look: partway through a run.
class TCancelPartway : public IProgressView {
public:
  static inline int polls = 0;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return ++polls == 2; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TCancelPartway>(); }
};

// The bytes of a file ("" when it cannot be read).
inline std::string FileAsString(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of a folder and the files below it, hidden ones too, with their bytes (folders with none).
inline std::map<std::string, std::string> FolderEntries(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    entries[std::filesystem::relative(e.path(), folder).string()] = e.is_regular_file() ? FileAsString(e.path().string()) : "";
  return entries;
}

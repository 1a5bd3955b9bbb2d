/*
 * Checks a typed registry name and lists the files that belong to it; a refused name gives an
 * empty list without touching the folder.
 */
#include "shell/translation_names.h"

#include <filesystem>
#include <string_view>

#include "platform/paths.h"

bool ValidTranslationName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.front() == ' ' || name.back() == ' ') return false;
  // Read as unsigned, the bytes of UTF-8 letters are above 127 and pass the control character
  // test.
  for (unsigned char c : name)
    if (c < 32 || std::string_view("/\\:*?\"<>|[]").find(char(c)) != std::string_view::npos) return false;
  return true;
}

std::vector<std::string> TranslationRegistryFiles(const std::string& folder, const std::string& name) {
  std::vector<std::string> files;
  if (!ValidTranslationName(name)) return files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string file = it->path().filename().string();
    // For "deu", "Deu.reg" and "deu.a.b" match; "deu." has no extension and "deutsch.reg" has no
    // dot at index 3.
    if (file.size() > name.size() + 1 && file[name.size()] == '.' && SameText(file.substr(0, name.size()), name))
      files.push_back(it->path().string());
  }
  return files;
}

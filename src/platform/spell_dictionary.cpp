/*
 * Finds pairs of .aff and .dic files in a list of folders, picks one by language and wraps it so
 * that callers pass and get UTF-8. Open chooses a name from InstalledLanguages, locates its folder
 * and hands the path without extension to OpenFiles, which builds the speller and records its
 * encoding. Check and Suggest then convert words through TImpl.
 */
#include "platform/spell_dictionary.h"

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/codepage.h"

namespace fs = std::filesystem;

struct THunspellDictionary::TImpl {
  std::unique_ptr<Hunspell> speller;
  std::string encoding;  // empty for UTF-8
  std::string In(const std::string& word) const { return encoding.empty() ? word : ConvertToCharset(word, encoding); }
  std::string Out(const std::string& word) const {
    return encoding.empty() ? word : ConvertFromCharset(word, encoding);
  }
};

// Defined here because the unique_ptr can destroy TImpl only where that type is complete.
THunspellDictionary::~THunspellDictionary() = default;

namespace {
// The order is the priority: Open takes the first folder that holds the chosen name, so DICPATH
// comes before the home folder and both before the system's.
std::vector<fs::path> DictionaryFolders() {
  std::vector<fs::path> folders;
  if (const char* own = std::getenv("DICPATH"); own && *own) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home) folders.emplace_back(fs::path(home) / ".local/share/hunspell");
  for (const char* f : {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts", "/usr/local/share/hunspell"})
    folders.emplace_back(f);
  return folders;
}

// The user's language from the locale settings, as "en_US".
std::string LocaleLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s = v;
    // Both de_DE.UTF-8 and de_DE@euro become de_DE; C.UTF-8 becomes C, which the next line passes
    // over.
    s = s.substr(0, s.find_first_of(".@"));
    if (s != "C" && s != "POSIX") return s;
  }
  return {};
}
}  // namespace

std::vector<std::string> THunspellDictionary::InstalledLanguages() {
  // The set sorts the names and merges one found in several folders.
  std::set<std::string> names;
  std::error_code ec;
  for (const fs::path& folder : DictionaryFolders()) {
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".dic") continue;
      fs::path aff = entry.path();
      aff.replace_extension(".aff");
      // A .dic without its .aff is left out, since OpenFiles needs both.
      if (fs::exists(aff, ec)) names.insert(entry.path().stem().string());
    }
  }
  return {names.begin(), names.end()};
}

std::unique_ptr<THunspellDictionary> THunspellDictionary::OpenFiles(const std::string& basePath, std::string& failure) {
  const std::string aff = basePath + ".aff", dic = basePath + ".dic";
  std::error_code ec;
  if (!fs::exists(aff, ec) || !fs::exists(dic, ec)) {
    failure = "No dictionary at " + basePath;
    return nullptr;
  }
  std::unique_ptr<THunspellDictionary> d(new THunspellDictionary);
  d->impl_ = std::make_unique<TImpl>();
  d->impl_->speller = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
  std::string encoding = d->impl_->speller->get_dict_encoding();
  for (char& c : encoding) c = char(std::toupper(static_cast<unsigned char>(c)));
  // With encoding left empty, In and Out pass words through unchanged.
  if (encoding != "UTF-8" && encoding != "UTF8" && !encoding.empty()) d->impl_->encoding = encoding;
  d->language_ = fs::path(basePath).filename().string();
  return d;
}

std::unique_ptr<THunspellDictionary> THunspellDictionary::Open(const std::string& language, std::string& failure) {
  const std::vector<std::string> installed = InstalledLanguages();
  if (installed.empty()) {
    failure = "No spelling dictionary is installed";
    return nullptr;
  }
  // The language asked for, else its main language ("en" for "en_GB"), else the locale's, else the
  // first English one, else any.
  std::vector<std::string> wanted;
  for (const std::string& l : {language, LocaleLanguage()}) {
    if (l.empty()) continue;
    wanted.push_back(l);
    wanted.push_back(l.substr(0, l.find('_')));
  }
  wanted.push_back("en_US");
  wanted.push_back("en");
  std::string chosen;
  for (const std::string& w : wanted) {
    // A wanted name without a region also takes a regional dictionary, the first in sorted order.
    // With only de_CH and de_DE installed, de_AT finds nothing, then de gives de_CH.
    for (const std::string& i : installed)
      if (i == w || (w.find('_') == std::string::npos && i.rfind(w + "_", 0) == 0)) {
        chosen = i;
        break;
      }
    if (!chosen.empty()) break;
  }
  // The list is not empty here, so front() exists.
  if (chosen.empty()) chosen = installed.front();
  std::error_code ec;
  for (const fs::path& folder : DictionaryFolders())
    if (fs::exists(folder / (chosen + ".dic"), ec)) return OpenFiles((folder / chosen).string(), failure);
  // Reached when the chosen .dic is no longer found, such as when it was removed after the
  // listing.
  failure = "No spelling dictionary is installed";
  return nullptr;
}

bool THunspellDictionary::Check(const std::string& word) { return impl_->speller->spell(impl_->In(word)); }

std::vector<std::string> THunspellDictionary::Suggest(const std::string& word) {
  std::vector<std::string> out = impl_->speller->suggest(impl_->In(word));
  for (std::string& s : out) s = impl_->Out(s);
  return out;
}

#pragma once
// The installed Hunspell dictionaries: found by language in the system's dictionary folders, words
// checked and suggestions asked in UTF-8 whatever the dictionary's own encoding.
#include <memory>
#include <string>
#include <vector>

class THunspellDictionary {
 public:
  ~THunspellDictionary();
  // The dictionary of language ("en_US", "de"; empty: the user's locale, then any installed one);
  // null with the reason when none is installed.
  static std::unique_ptr<THunspellDictionary> Open(const std::string& language, std::string& failure);
  // The .aff and .dic pair named by a path without its extension.
  static std::unique_ptr<THunspellDictionary> OpenFiles(const std::string& basePath, std::string& failure);
  // The languages of the installed dictionaries ("en_US", ...), sorted.
  static std::vector<std::string> InstalledLanguages();
  const std::string& Language() const { return language_; }
  bool Check(const std::string& word);
  std::vector<std::string> Suggest(const std::string& word);

 private:
  THunspellDictionary() = default;
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::string language_;
};

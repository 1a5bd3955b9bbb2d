#pragma once
// Interface localization: fifty fixed interface texts (menu captions, learning buttons, grade names, a
// few questions), each with its built-in English form and a translated form read from a translation
// file "<language>.tra" in the program's "translat" folder, together with the interface font of the
// learning controls. GUI-free; the main window applies the texts to its controls.
#include <array>
#include <string>

#include "collection/fonts.h"

inline constexpr int InterfaceLabelCount = 50;
inline constexpr std::size_t InterfaceLabelLength = 42;

// The English label n (0..49) as built in, with its accelerator "&".
const char* EnglishInterfaceLabel(int n);
// The key of label n in a translation file: the English label without "&".
std::string InterfaceLabelKey(int n);
// A translated text cut to the label length on a character boundary.
std::string CutLabel(const std::string& text);
// A label's text without "&" (for captions that show no accelerator).
std::string WithoutAccelerator(const std::string& text);

// "None", "English" (in any case) and an empty name mean: no translation.
bool IsNoLanguage(const std::string& name);
std::string TranslationFolder();
std::string TranslationFileName(const std::string& language);
// A typed name that can stand as a file name in the translation folder: not empty, no folder part,
// no "." or "..", no control characters.
bool IsPlainFileName(const std::string& name);

class TInterfaceTranslation {
 public:
  std::array<std::string, InterfaceLabelCount> Translated;
  TFont Font;
  // The main window's font: the interface font where the file has none.
  TFont FormFont;

  TInterfaceTranslation();
  // The language name; "None" when none is set.
  const std::string& Language() const { return language_; }
  // SetLanguage's naming step: the file name without folder and extension; empty becomes "None".
  void SetLanguageName(const std::string& name);
  bool LanguageIsSet();
  // Translated label n, else the English one.
  std::string InterfaceText(int n) const;

  // English labels everywhere, with "&New collection" and "&Open collection" for labels 1 and 2.
  void ResetInterfaceTranslation();
  // Reads the translation of the language named by file (a path or a language name): always that
  // language's file in the translation folder, wherever the named file lies. A missing file is created
  // from the English labels when create is set, else the language falls back to none. Returns false
  // when English is in use afterwards.
  bool LoadInterfaceTranslation(const std::string& file, bool create);
  // Writes the labels and the interface font; false when nothing was written. A reserved name ("None")
  // asks for another one (input box "Saving translation").
  bool WriteTranslationFile(std::string path);

 private:
  bool Read(const std::string& path);
  std::string language_ = "None";
};

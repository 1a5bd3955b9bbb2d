/*
 * Holds the interface texts and font of one language and moves them between memory and a
 * translation file. LoadInterfaceTranslation turns a name into a file path and hands it to Read,
 * which fills Translated and Font; a missing file is first written from the English labels, then
 * read back. The built-in table serves twice, as the text shown for an empty entry and as the
 * source of the file keys. The language name must be set before loading, because loading without
 * one just restores English.
 */
#include "shell/localization.h"

#include <filesystem>
#include <system_error>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {

// The position is the label number, and the text without "&" is the key in translation files
// ("E&xit" is stored under "Exit"). Rewording a label therefore cuts it off from entries in
// existing files, and two labels of equal text would share one entry.
const char* const Labels[InterfaceLabelCount] = {
    "&File", "&New", "&Open", "E&xit", "&Level", "Beginner", "Basic", "Middle", "Professional", "Contents",
    "Search", "&Back", "Next", "History", "Navigate", "Compose", "Edit", "Path", "Title", "Learn",
    "Add new", "Rev&iew", "Remember", "Forget", "Dismiss", "Show answer", "Cancel", "Next repetition", "Bright", "Good",
    "Pass", "Fail", "Bad", "Null", "View", "Add", "Sibling", "Insert", "Delete",
    "Do you want to learn new material?", "Final drill?", "Nothing more to learn", "Stop", "Cancel grade", "Error",
    "Invalid path", "Overwrite?", "Not enough disk space", "Language", "Insert CD-ROM labelled"};

const char* const Section = "Translation";
const char* const FontSection = "Font";
const char* const FontPrefix = "Interface Font";

}  // namespace

std::string CutLabel(const std::string& text) {
  if (text.size() <= InterfaceLabelLength) return text;
  // text[n] is the first byte dropped. While it is a UTF-8 continuation byte, the cut would split
  // a character, so n moves back: with 41 ASCII bytes and then a two-byte letter, n goes from 42
  // to 41 and the whole letter is dropped.
  std::size_t n = InterfaceLabelLength;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

const char* EnglishInterfaceLabel(int n) { return n >= 0 && n < InterfaceLabelCount ? Labels[n] : ""; }

std::string WithoutAccelerator(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '&') s += c;
  return s;
}

std::string InterfaceLabelKey(int n) { return WithoutAccelerator(EnglishInterfaceLabel(n)); }

bool IsNoLanguage(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  return upper.empty() || upper == "NONE" || upper == "ENGLISH";
}

std::string TranslationFolder() { return JoinPath(ProgramFolder(), "translat"); }

std::string TranslationFileName(const std::string& language) {
  return JoinPath(TranslationFolder(), language + ".tra");
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes of UTF-8 letters such as 0xC3 are negative and would pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
  }
  return true;
}

TInterfaceTranslation::TInterfaceTranslation() { ResetInterfaceTranslation(); }

void TInterfaceTranslation::SetLanguageName(const std::string& name) {
  language_ = ExtractNameWithoutExt(name);
  if (language_.empty()) language_ = "None";
}

// Not const, because an empty name is turned into "None" on the way.
bool TInterfaceTranslation::LanguageIsSet() {
  if (language_.empty()) language_ = "None";
  return !IsNoLanguage(language_);
}

std::string TInterfaceTranslation::InterfaceText(int n) const {
  if (n < 0 || n >= InterfaceLabelCount) return {};
  // An entry left empty by Read falls back here to the built-in label, so label 1 then shows
  // "&New", not the "&New collection" of a reset.
  return Translated[std::size_t(n)].empty() ? std::string(Labels[n]) : Translated[std::size_t(n)];
}

// Font is copied from FormFont at this moment. The constructor runs this too, so a FormFont
// assigned later reaches Font only at the next reset or load.
void TInterfaceTranslation::ResetInterfaceTranslation() {
  for (int n = 0; n < InterfaceLabelCount; ++n) Translated[std::size_t(n)] = Labels[n];
  Translated[1] = "&New collection";
  Translated[2] = "&Open collection";
  Font = FormFont;
}

bool TInterfaceTranslation::Read(const std::string& path) {
  try {
    TIniFile ini(path, true);
    for (int n = 0; n < InterfaceLabelCount; ++n)
      Translated[std::size_t(n)] = CutLabel(ini.ReadString(Section, InterfaceLabelKey(n), ""));
    ReadFontFromIni(ini, Font, FontSection, FormFont, FontPrefix);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read the translation table from:\r\n" + path, &e);
    return false;
  }
}

bool TInterfaceTranslation::LoadInterfaceTranslation(const std::string& file, bool create) {
  if (LanguageIsSet()) {
    // Found whatever its case; a new file takes the name as the user wrote it.
    std::string language = ExtractNameWithoutExt(file);
    if (language.empty()) language = language_;
    std::error_code ec;
    // A file chosen elsewhere only names the language: its file in the translation folder is read.
    const std::string path = ResolveCaseInsensitive(TranslationFileName(language));
    // With the error code the test does not throw, and a folder of that name counts as a missing
    // file.
    if (std::filesystem::is_regular_file(path, ec)) return Read(path);
    if (create) {
      ShowInformation("Creating new localization file:\r\nLanguage: " + language + "\r\nFile: " + path +
                      "\r\n(English will be used for empty entries)");
      // Clears out the texts of a language loaded earlier, which would otherwise be written into
      // the new file.
      ResetInterfaceTranslation();
      // A reserved name was written under the name typed instead, which became the language's.
      const bool reserved = UpperCaseAscii(ExtractNameWithoutExt(path)) == "NONE";
      if (WriteTranslationFile(path))
        return Read(ResolveCaseInsensitive(TranslationFileName(reserved ? language_ : language)));
      return true;
    }
    ShowInformation("File not found\r\n" + path + "\r\nEnglish interface will be used");
    // Makes LanguageIsSet answer false from now on, so a later load goes straight to English
    // without looking for the file again.
    language_ = "None";
  }
  ResetInterfaceTranslation();
  return false;
}

// path is the function's own copy, so a name typed here does not reach the caller through it. The
// caller learns the name from language_, which SetLanguageName updates.
bool TInterfaceTranslation::WriteTranslationFile(std::string path) {
  try {
    std::string name = ExtractNameWithoutExt(path);
    // Asks again as long as the typed name is still "none" in some case. Cancelling the box ends
    // the write before a folder or file is touched.
    while (UpperCaseAscii(name) == "NONE") {
      ShowInformation("The name \"" + name + "\" is reserved");
      std::string typed = name;
      if (!MessageSink().InputQuery("Saving translation", "Filename;", typed)) return false;
      if (!IsPlainFileName(typed)) {
        ShowError("Invalid file name: " + typed);
        return false;
      }
      name = ExtractNameWithoutExt(typed);
      SetLanguageName(name);
      path = JoinPath(ExtractFilePath(path), name + ".tra");
    }
    const std::string folder = ExtractFilePath(path);
    std::error_code ec;
    // create_directories also answers false for a folder that already exists, so that case is
    // tested first.
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)) {
      ShowError("Cannot create folder " + folder);
      return false;
    }
    if (std::filesystem::exists(path, ec) && !RemoveReadOnlyAttribute(path)) return false;
    TIniFile ini(path);
    ini.BeginUpdate();
    for (int n = 0; n < InterfaceLabelCount; ++n) ini.WriteString(Section, InterfaceLabelKey(n), Translated[std::size_t(n)]);
    WriteFontToIni(ini, Font, FontSection, FontPrefix);
    ini.EndUpdate();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save translation table to " + path, &e);
    return false;
  }
}

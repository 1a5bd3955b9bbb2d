#pragma once
// Edited registry texts back from the entry files the registry exports write: replacement texts for the
// members of a registry, translations for the translation registry and transcriptions for the phonetic
// twins. Entries whose member is gone are skipped; each run ends with its statistics in the log.
#include <cstdint>
#include <iosfwd>
#include <string>

class TRegistry;

// "***** #k Text (Pos=n)": member n; false when the line is no such header.
bool IsPositionHeader(const std::string& line, std::int32_t& member);
bool IsNamedHeader(const std::string& line, const std::string& name);
// Alternatives separated by "/" joined without repetition (old ones first), logged.
void MergeTranslations(const std::string& text, const std::string& oldText, std::string& newText);

struct TRegistryImportCounts {
  std::int32_t Imported = 0, Merged = 0, Unchanged = 0, NotFound = 0, Untranslated = 0, Replaced = 0;
};
const TRegistryImportCounts& RegistryImportCounts();

void ImportRegistryTexts(TRegistry& registry, std::istream& file);
void ImportTranslations(std::istream& file);
void ImportTranscriptions(std::istream& file);
// Opens the file of a registry text import: false, told in one message that begins with failure, when it
// does not open as a regular file or holds more than an import reads as text.
class TInputFile;
bool OpenRegistryTextFile(const std::string& path, TInputFile& file, const std::string& failure);
// Lets the user choose the file (from folder) and runs the import that fits the registry.
void ImportRegistryTextFile(TRegistry& registry, const std::string& folder);

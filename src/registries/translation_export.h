#pragma once
// Texts with their translations (words with their transcriptions) as a plain text file for a
// translator, in four orders: by original text, by translation, and by occurrence in the elements of
// the whole collection, of a subset file or of an element range.
#include <cstdint>
#include <string>

class TDatabase;

// Which texts a run writes.
enum : std::uint8_t { teTranslated = 0, teUntranslated = 1, teUntranslatedInContext = 2, teAll = 3 };

// "???" when text member n has no translation.
std::string GetTranslationText(std::int32_t n);
// An empty text has nothing to translate and counts as translated.
bool IsTextTranslated(std::int32_t n);

// Blocks appended to out; counter numbers the written blocks. element 0 gives the "Pos=" header.
void WriteTranslationEntry(std::string& out, std::int32_t position, std::int32_t element, std::int32_t& counter,
                           std::uint8_t mode);
// kind 3 (lexicon) or 12 (first twin).
void WriteTranscriptionEntry(std::string& out, std::uint8_t kind, std::int32_t position, std::int32_t& counter,
                             std::uint8_t mode);

// Each returns false after a failure (reported) and writes nothing for a missing subset file.
bool ExportCollectionTranslations(TDatabase& db, const std::string& file, bool notDuplicated, std::uint8_t mode);
bool ExportRangeTranslations(TDatabase& db, const std::string& file, std::int32_t first, std::int32_t last,
                             std::uint8_t mode, bool notDuplicated);
bool ExportSubsetTranslations(TDatabase& db, const std::string& file, const std::string& subsetFile,
                              bool notDuplicated, std::uint8_t mode);

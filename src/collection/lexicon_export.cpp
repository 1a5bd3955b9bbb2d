/*
 * Gathers the whole export in memory while walking the positions from 1 to the highest, and writes
 * it in one go once the walk ends.
 */
#include "collection/lexicon_export.h"

#include <stdexcept>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

bool ExportLexicon(TDatabase& db, const std::function<std::string(const std::string&, const std::string&)>& chooseFile) {
  if (!db.IsOpen || !db.LexiconRegistry) return false;
  const std::string file = chooseFile(db.ReportsFolder(), "lexicon.txt");
  if (file.empty()) return false;
  TRegistry& lexicon = *db.LexiconRegistry;
  TProgressBox box;
  try {
    // Lives only inside the try block, so it has ended before an error is shown or the file is
    // opened.
    TFilesScope files(lexicon);
    const std::int32_t count = lexicon.HighestPosition;
    box.Start("Exporting lexicon to " + file, count);
    std::string out;
    for (std::int32_t p = 1; p <= count; ++p) {
      // With 120 positions this runs at 50 and 100; a break keeps the entries gathered so far,
      // which are still written and opened, and the result is true.
      if (p % 50 == 0) {
        box.SetProgress(p);
        if (box.Break()) {
          out += std::string(CRLF) + "Lexicon export interrupted" + CRLF;
          break;
        }
      }
      if (lexicon.IsDeletedMember(p)) continue;
      std::int32_t position = p;
      std::string text;
      lexicon.GetMemberText(position, text);
      out += std::string("Q: ") + CRLF + "A: " + text + CRLF + CRLF;
    }
    // Thrown so that a failed write takes the same way out as other exceptions.
    if (!WriteStringToTextFile(file, out)) throw std::runtime_error("write failed");
  } catch (const std::exception& e) {
    box.Finish();
    ShowErrorWithException("Cannot save the lexicon text file", &e);
    return false;
  }
  box.Finish();
  ShellOpenFile(file);
  return true;
}

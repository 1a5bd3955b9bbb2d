// Translation export: the lookup of translations, the two block writers and the runs by occurrence.
#include "registries/translation_export.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/registry_text_entries.h"

namespace {
// Builds a translator's text file in memory: numbered blocks pairing a text with its translation,
// or a word with its transcription. The three exports check their input and differ only in how
// entry i maps to an element; RunExport walks the entries and passes each existing element to one
// TOccurrenceRun, which collects its text members and calls WriteTranslationEntry. Blocks gather
// in one string that is written to disk once, after the loop. The code relies on a translation
// having the same position in its registry as its text has in the text registry.
const char* const kStars = "*********************";  // 21

std::string DisplayText(TRegistry* r, std::int32_t position) {
  std::string t;
  if (!r || position == 0) return t;
  std::int32_t p = position;
  r->GetMemberText(p, t);
  return t;
}

bool StartsWithQuestionMark(const std::string& s) { return !s.empty() && s[0] == '?'; }

// One run by occurrence: the output, the texts already written and the filters.
class TOccurrenceRun {
public:
  TOccurrenceRun(TDatabase& db, bool notDuplicated, std::uint8_t mode) : db_(db), notDuplicated_(notDuplicated), mode_(mode) {
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    // Positions start at 1 and index the flags directly, so one extra place is needed for the
    // unused 0.
    written_.assign(static_cast<std::size_t>(texts ? texts->HighestPosition : 0) + 1, false);
  }

  void ExportElementTranslations(std::int32_t e) {
    TComponentData set(&db_);
    if (!set.Load(e)) return;
    std::vector<std::int32_t> members;
    // Plain texts only: formatted (RTF, HTML) texts are not offered to a translator as plain text.
    for (int c = 1; c <= set.ComponentNo; ++c) {
      const std::uint8_t type = set.GetComponentType(c);
      if (type == ctText || type == ctSpell || type == ctSound) members.push_back(set.GetTextItem(c));
    }
    // In this mode the element is judged as a whole: if members 5 and 9 are used and only 9 lacks
    // a translation, both are written, so that 9 is seen in its context. Empty positions do not
    // count, and an element with no texts is skipped.
    if (mode_ == teUntranslatedInContext) {
      bool all = true;
      for (std::int32_t p : members)
        if (p != 0 && !IsTextTranslated(p)) all = false;
      if (all) return;
    }
    for (std::int32_t p : members) ExportMemberTranslation(p, e);
  }

  std::string out;
  std::int32_t counter = 0;

private:
  void ExportMemberTranslation(std::int32_t p, std::int32_t e) {
    if (p <= 0) return;
    const auto at = static_cast<std::size_t>(p);
    // A position above the highest one known at construction gets its flag here instead of
    // indexing past the end.
    if (at >= written_.size()) written_.resize(at + 1, false);
    if (notDuplicated_ && written_[at]) return;
    // The text is marked before the mode is applied, so one that the mode leaves out is marked as
    // well.
    written_[at] = true;
    WriteTranslationEntry(out, p, e, counter, mode_);
  }

  TDatabase& db_;
  bool notDuplicated_;
  std::uint8_t mode_;
  std::vector<bool> written_;
};

// Runs the elements through one export: total entries, the step at which the box advances, and the
// element of entry i.
template <typename ElementAt>
bool RunExport(TDatabase& db, const std::string& file, const std::string& caption, std::int32_t total, int step,
               bool notDuplicated, std::uint8_t mode, ElementAt elementAt) {
  // Declared outside the try block so that the failure path can still finish the box.
  TProgressBox box;
  try {
    TElementFileScope scope(db);
    TOccurrenceRun run(db, notDuplicated, mode);
    box.Start(caption, total);
    for (std::int32_t i = 1; i <= total; ++i) {
      if (i % step == 0) box.SetProgress(i);
      // A break ends only the loop: the entries gathered so far are still written to the file and
      // the run returns true.
      if (box.Break()) break;
      const std::int32_t e = elementAt(i);
      if (!db.ElementExists(e)) continue;
      run.ExportElementTranslations(e);
    }
    // A failed write is thrown so that it shares the clean-up and message of the other failures.
    if (!WriteStringToTextFile(file, run.out)) throw std::runtime_error("write failed");
  } catch (const std::exception&) {
    box.Finish();
    ShowError("Error exporting translation to " + file);
    return false;
  }
  box.Finish();
  return true;
}
}  // namespace

std::string GetTranslationText(std::int32_t n) {
  TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
  // The translation registry may be shorter than the text registry; a text beyond its end is
  // untranslated.
  if (!translations || translations->HighestPosition < n || n <= 0) return "???";
  const std::string t = DisplayText(translations, n);
  return t.empty() || t == "?" ? "???" : t;
}

bool IsTextTranslated(std::int32_t n) {
  TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
  std::string line;
  if (texts && n > 0) {
    std::int32_t p = n;
    texts->GetMemberAnsiText(p, line);
  }
  // A line of nothing but spaces counts as empty, and so does a position of 0 or below, for which
  // nothing was read.
  if (line.find_first_not_of(' ') == std::string::npos) return true;
  return GetTranslationText(n) != "???";
}

void WriteTranslationEntry(std::string& out, std::int32_t p, std::int32_t e, std::int32_t& n, std::uint8_t mode) {
  const std::string tr = GetTranslationText(p);
  // The modes other than these two write each text they are given; the choice by context has
  // already been made per element in ExportElementTranslations.
  const bool write = (mode == teTranslated && tr != "???") || (mode == teUntranslated && tr == "???") ||
                     (mode != teTranslated && mode != teUntranslated);
  if (!write) return;
  const std::string t = DisplayText(RegistryCollection().RegistryOfKind(rkText), p);
  // The number grows only for blocks really written. With n at 4, text 12 of element 7 gives
  // "***** #5 Text (El=7)" and then "***** #5 Transl (Pos=12)".
  ++n;
  const std::string number = "***** #" + std::to_string(n);
  out += number + (e != 0 ? " Text (El=" + std::to_string(e) + ")" : " Text (Pos=" + std::to_string(p) + ")") + CRLF;
  AppendEntryText(out, t);
  out += number + " Transl (Pos=" + std::to_string(p) + ")" + CRLF;
  AppendEntryText(out, tr);
  out += std::string(kStars) + CRLF + CRLF;
}

void WriteTranscriptionEntry(std::string& out, std::uint8_t kind, std::int32_t p, std::int32_t& n, std::uint8_t mode) {
  std::string t, tr;
  IRegistryCollection& c = RegistryCollection();
  if (kind == rkLexicon) {
    t = DisplayText(c.RegistryOfKind(rkLexicon), p);
    auto* first = dynamic_cast<TOneTwinRegistry*>(c.RegistryOfKind(rkFirstTwin));
    // A lexicon entry has no stored partner, so its transcription is put together word by word
    // through the twins; a first twin member below simply reads its linked partner.
    if (first && first->Owner && !t.empty()) tr = first->Owner->GetTranscription(t);
  } else if (kind == rkFirstTwin) {
    auto* first = dynamic_cast<TOneTwinRegistry*>(c.RegistryOfKind(rkFirstTwin));
    if (!first || !first->Owner) return;
    t = DisplayText(first, p);
    tr = first->Owner->PartnerText1(p);
  } else {
    return;
  }
  if (t.empty()) return;
  if (mode == teUntranslated) {
    const char initial = static_cast<char>(AsciiUpper(t[0]));
    if (!(tr.empty() || StartsWithQuestionMark(tr)) || initial < 'A' || initial > 'Z') return;
    tr = "?";
  }
  ++n;
  const std::string number = "***** #" + std::to_string(n);
  out += number + " Text (Pos=" + std::to_string(p) + ")" + CRLF;
  AppendEntryText(out, t);
  out += number + " Transcr (Pos=" + std::to_string(p) + ")" + CRLF;
  AppendEntryText(out, tr);
  out += std::string(kStars) + CRLF + CRLF;
}

bool ExportCollectionTranslations(TDatabase& db, const std::string& file, bool notDuplicated, std::uint8_t mode) {
  const std::int32_t total = db.ElementCount();
  return RunExport(db, file, "Exporting system translations", total, 8, notDuplicated, mode,
                   [](std::int32_t i) { return i; });
}

bool ExportRangeTranslations(TDatabase& db, const std::string& file, std::int32_t first, std::int32_t last,
                             std::uint8_t mode, bool notDuplicated) {
  if (last < first) return false;
  // Both ends are included: a range of 10 to 14 has 5 entries, entry 1 being element 10 and entry
  // 5 element 14.
  return RunExport(db, file, "Exporting range translations", last - first + 1, 4, notDuplicated, mode,
                   [first](std::int32_t i) { return first + i - 1; });
}

bool ExportSubsetTranslations(TDatabase& db, const std::string& file, const std::string& subsetFile,
                              bool notDuplicated, std::uint8_t mode) {
  // With an error code the existence check does not throw, which matters because it runs outside
  // the try block of RunExport.
  std::error_code ec;
  if (!std::filesystem::exists(ResolveCaseInsensitive(subsetFile), ec)) {
    ShowInformation("File not found: \r\n" + subsetFile);
    return false;
  }
  TQueue subset(subsetFile, false);
  return RunExport(db, file, "Exporting subset translations", subset.Count(), 3, notDuplicated, mode,
                   [&subset](std::int32_t i) { return subset.Get(i); });
}

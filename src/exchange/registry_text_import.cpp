// Registry text import.
#include "exchange/registry_text_import.h"

#include "exchange/program_state.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <stdexcept>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "foundation/desktop_files.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "registries/registry.h"
#include "registries/registry_text_entries.h"
#include "platform/file_calls.h"
#include "platform/file_streams.h"

namespace {

TRegistryImportCounts counts;

// The box of the run (the registry window's and the main window's both report to theirs); none in a
// run without one.
TProgressBox* RunBox() { return dynamic_cast<TProgressBox*>(ActiveProgressBox); }

std::string Trim(const std::string& s, const char* set) {
  const std::size_t b = s.find_first_not_of(set);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(set) - b + 1);
}

std::string TrimEnd(const std::string& s) {
  const std::size_t e = s.find_last_not_of("\r\n ");
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string OneLine(std::string s) {
  ToSingleLine(s);
  return s;
}

// Reads the file line by line, counting progress, until it ends or the box is cancelled. No more text is
// read than an import holds (also from a file that grows while it is read): beyond it the run ends with
// TTextTooLarge. A read the system refused ends it with an error, not as the end of the file.
// Each line is handed over with the break that joins it to the line before: CR LF, or a bare LF where a
// file of CR LF lines has one (a text's own LF, written as it stands); a file of LF lines joins by CR LF.
template <class F>
void ReadLines(std::istream& file, F handle) {
  std::string line;
  std::int64_t done = 0;
  TProgressBox* box = RunBox();
  bool decided = false, crlfFile = false;
  std::string_view join = "\r\n";
  while (GetLineWithin(file, line)) {
    // The break counts unless the file ended the line.
    const bool broken = !file.eof();
    done += std::int64_t(line.size()) + (broken ? 1 : 0);
    if (done > ImportedTextLimit) throw TTextTooLarge(TextLimitExceeded());
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    if (box) {
      box->ShowDone(done);
      if (box->Break()) break;
    }
    handle(line, join);
    if (broken) {
      if (!decided) crlfFile = cr;
      decided = true;
      join = crlfFile && !cr ? "\n" : "\r\n";
    }
  }
  if (file.bad()) throw std::runtime_error("The file cannot be read");
}

void Log(const std::string& text, bool error) {
  if (error)
    ShowError(text);
  else
    LogInformation(text);
}

// The new translation (or transcription) against the present one: false when they are equal; a present
// one of "?" or "???" is replaced, any other is merged with the new one. Counted either way.
bool MergedText(const std::string& text, const std::string& present, const std::string& translation,
                std::string& result) {
  if (present == translation) {
    ++counts.Unchanged;
    return false;
  }
  result = translation;
  if (present != "?" && present != "???") {
    MergeTranslations(text, present, result);
    ++counts.Merged;
  } else {
    ++counts.Imported;
  }
  return true;
}

void ImportPair(const std::string& rawText, std::string translation, bool transcription) {
  if (Trim(translation, "\r\n ") == "???") {
    ++counts.Untranslated;
    return;
  }
  TDatabase& db = TheCollection();
  const std::string text = TrimEnd(rawText);
  std::int32_t position = 0;
  try {
    translation = Trim(translation, "\r\n ");
    if (transcription) {
      TTwinRegistries* twins = db.PhoneticRegistries.get();
      if (!twins || !twins->First) return;
      std::int32_t index = 0;
      if (!twins->First->FindMember(text, index)) {
        twins->AddPair(text, translation);
        ++counts.Imported;
        Log("New transcription: " + OneLine(text) + "\r\n   " + "Text: " + translation, false);
        if (TProgressBox* box = RunBox()) box->ShowCount("New", counts.Imported);
        return;
      }
      std::string result;
      if (MergedText(text, twins->GetTranscription(text), translation, result)) twins->SetTranscription(text, result);
      return;
    }
    TRegistry* texts = db.TextRegistry.get();
    TRegistry* translations = db.TranslationRegistry.get();
    if (!texts || !translations) return;
    std::int32_t index = 0;
    if (!texts->FindMember(text, index)) {
      Log("Text not found: " + OneLine(text) + "\r\n   " + "Transl: " + translation, true);
      ++counts.NotFound;
      return;
    }
    position = texts->GetSubsetPosition(index);
    if (translations->HighestPosition < position)
      translations->FillOutUpTo(std::min(texts->HighestPosition, position + 500));
    std::int32_t p = position;
    std::string present, result;
    translations->GetMemberText(p, present);
    if (MergedText(text, present, translation, result)) translations->RenameMember(position, result, false);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string(transcription ? "Error adding transcription" : "Error adding translation") +
                               "\r\nText: " + text + "\r\n" + (transcription ? "Transcr: " : "Transl: ") +
                               translation + "\r\n" + "Posit: " + std::to_string(position),
                           &e);
  }
}

void ImportPairs(std::istream& file, bool transcription) {
  counts = TRegistryImportCounts();
  const char* partName = transcription ? "Transcr" : "Transl";
  TEntryPart text, other;
  bool inOther = false;
  try {
    ReadLines(file, [&](const std::string& line, std::string_view join) {
      if (IsNamedHeader(line, "Text")) {
        inOther = false;
      } else if (IsNamedHeader(line, partName)) {
        inOther = true;
      } else if (IsEntryEndLine(line)) {
        ImportPair(text.Text(), other.Text(), transcription);
        text.Clear();
        other.Clear();
        inOther = false;
      } else {
        (inOther ? other : text).Add(line, join);
      }
    });
    const auto n = [](std::int32_t v) { return std::to_string(v); };
    if (transcription)
      LogInformation("\r\nSTATISTICS\r\n   Imported transcriptions: " + n(counts.Imported) + "\r\n   " +
                     "Merged transcriptions: " + n(counts.Merged) + "\r\n   " + "Texts not found: " +
                     n(counts.NotFound) + "\r\n   " + "Unchanged: " + n(counts.Unchanged) + "\r\n   " +
                     "Unmatched texts:" + n(counts.Untranslated));
    else
      LogInformation("\r\nSTATISTICS\r\n   Imported translations: " + n(counts.Imported) + "\r\n   " +
                     "Merged translations: " + n(counts.Merged) + "\r\n   " + "Texts not found: " +
                     n(counts.NotFound) + "\r\n   " + "Unchanged: " + n(counts.Unchanged) + "\r\n   " +
                     "Untranslated texts:" + n(counts.Untranslated));
  } catch (const std::exception& e) {
    ReportRunFailure("Error importing translation text", &e);
  }
}

}  // namespace

void ResetRegistryTextImportState() { counts = TRegistryImportCounts(); }

const TRegistryImportCounts& RegistryImportCounts() { return counts; }

// Only the exact forms the exports write are markers: a text's line that merely holds asterisks stays text.
bool IsNamedHeader(const std::string& line, const std::string& name) {
  TEntryHeader header;
  return ParseEntryHeader(line, header) && header.Name == name;
}

bool IsPositionHeader(const std::string& line, std::int32_t& member) {
  TEntryHeader header;
  if (!ParseEntryHeader(line, header) || !header.HasPosition) return false;
  member = header.Position;
  return true;
}

void MergeTranslations(const std::string& text, const std::string& oldText, std::string& newText) {
  std::string result, working = oldText + " / " + newText;
  while (!working.empty()) {
    const std::size_t slash = working.find('/');
    std::string part = Trim(working.substr(0, slash), "\r\n ");
    working = slash == std::string::npos ? std::string() : working.substr(slash + 1);
    if (!part.empty() && result.find(part) == std::string::npos && working.find(part) == std::string::npos)
      result += " / " + part;
  }
  result = Trim(result, "\r\n /");
  std::string a, b, c;
  ShortenString(text, 70, a);
  ShortenString(oldText, 70, b);
  ShortenString(newText, 70, c);
  LogInformation("Merging\r\n   Text: " + a + "\r\n   " + "Old: " + b + "\r\n   " + "New: " + c + "\r\n   " +
                 "Merged: " + result);
  newText = result;
}

void ImportRegistryTexts(TRegistry& registry, std::istream& file) {
  counts = TRegistryImportCounts();
  const std::string texts = registry.BasePath() + ".mem";
  try {
    bool collecting = false;
    std::int32_t member = 0;
    TEntryPart part;
    ReadLines(file, [&](const std::string& line, std::string_view join) {
      std::int32_t m = 0;
      if (IsPositionHeader(line, m)) {
        member = m;
        part.Clear();
        collecting = true;
      } else if (IsEntryEndLine(line)) {
        const std::string& collected = part.Text();
        if (collecting && member >= 1 && member <= registry.HighestPosition && !registry.IsDeletedMember(member)) {
          std::int32_t p = member;
          std::string old;
          registry.GetMemberText(p, old);
          if (old != collected) {
            // After a refused write no rename reaches the files: the import stops rather than count them.
            if (WriteGateClosed(texts)) throw std::runtime_error(WriteGateReason());
            // Two texts may share a translation or a comment: only names elsewhere are kept apart.
            registry.RenameMember(member, collected, registry.Kind != rkTranslation && registry.Kind != rkComment);
            if (WriteGateClosed(texts)) throw std::runtime_error(WriteGateReason());
            ++counts.Replaced;
            LogInformation("Replacing:\r\n   Old=" + OneLine(old) + "\r\n   " + "New=" + OneLine(collected));
            if (TProgressBox* box = RunBox()) box->ShowCount("Replaced:", counts.Replaced);
          }
          ++counts.Imported;
        }
        part.Clear();
        collecting = false;
      } else if (collecting) {
        part.Add(line, join);
      }
    });
    LogInformation("\r\nSTATISTICS\r\n   Imported texts: " + std::to_string(counts.Imported) + "\r\n   " +
                   "Replaced texts:" + std::to_string(counts.Replaced));
  } catch (const std::exception& e) {
    ReportRunFailure("Error importing registry texts", &e);
  }
}

void ImportTranslations(std::istream& file) { ImportPairs(file, false); }
void ImportTranscriptions(std::istream& file) { ImportPairs(file, true); }

bool OpenRegistryTextFile(const std::string& path, TInputFile& file, const std::string& failure) {
  // The user's choice may name a pipe or a device: refused by its type before it is ever opened.
  if (const int refusal = NotRegularFileError(path)) {
    ShowError(failure + "\r\nFile: " + path + "\r\n" + FileErrorText(refusal));
    return false;
  }
  file.open(path, std::ios::binary);
  if (!file) {
    ShowError(failure + "\r\nFile: " + path + "\r\n" + FileErrorText(file.Error()));
    return false;
  }
  // Refused unread, as every import refuses a text file larger than it holds.
  if (const std::string large = TextFileTooLarge(path); !large.empty()) {
    ShowError(failure + "\r\nFile: " + path + "\r\n" + large);
    return false;
  }
  return true;
}

void ImportRegistryTextFile(TRegistry& registry, const std::string& folder) {
  const std::string path = ChooseTextFileToOpen(folder);
  if (path.empty()) return;
  TInputFile file;
  if (!OpenRegistryTextFile(path, file, "Error importing registry text")) return;
  TProgressBox progress;
  std::error_code ec;
  progress.StartWithReport("Importing registry text", "Importing registry text", true, false,
                           std::int64_t(std::filesystem::file_size(path, ec)));
  if (registry.Kind == 12)
    ImportTranscriptions(file);
  else
    ImportRegistryTexts(registry, file);
  progress.Finish();
}

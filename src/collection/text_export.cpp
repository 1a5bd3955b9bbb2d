// TDatabase: the text exports over a set of elements (an HTML document, questions and answers, all
// texts): options and file first, then one element at a time, then the file is opened.
#include <filesystem>
#include "collection/program_state.h"
#include <memory>
#include <string>

#include "collection/database.h"
#include "collection/element_operations.h"
#include "components/component_data.h"
#include "components/texts_export.h"
#include "foundation/block_output.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/small_dialogs.h"
#include "platform/paths.h"
#include "registries/replace_filter.h"

namespace {

// The export's state from StartTextExport to FinishTextExport.
struct TTextExportRun {
  TTextExportSettings settings;
  std::string fileName;
  // Owned here while settings.File keeps a plain pointer to it, so the two must go together.
  std::unique_ptr<TBlockOutputFile> file;
  std::unique_ptr<TComponentData> own, templ, merged;
  TExportLeftOut leftOut;
};
// Null whenever no export is under way; ExportElementText and FinishTextExport then do nothing.
std::unique_ptr<TTextExportRun> run;

}  // namespace

// Builds the whole state in a local object and hands it to run as the last step, so a cancelled
// dialog or an exception leaves no half-started export. Code 34 gives Mode 0, 35 gives Mode 1 and
// any other code Mode 2.
bool TDatabase::StartTextExport(int code) {
  TextExportLeftOut().clear();
  try {
    run.reset();
    auto r = std::make_unique<TTextExportRun>();
    TTextExportSettings& s = r->settings;
    s.Mode = std::uint8_t(code == 34 ? 0 : code == 35 ? 1 : 2);
    if (s.Mode != 0) {
      std::string answer;
      ChooseCheckedLetters("Question&&Answer export options:", "Hfti",
                           {"Allow HTML", "Use export filter", "Export branch titles", "Export element IDs"}, answer);
      if (answer.empty()) return false;
      s.HTML = answer.find('H') != std::string::npos;
      s.Filter = answer.find('F') != std::string::npos;
      s.Titles = answer.find('T') != std::string::npos;
      s.NumberLine = answer.find('I') != std::string::npos;
    }
    // Without the filter chosen, a filter loaded before is emptied: the texts are exported as they are.
    if (s.Mode != 0 && !PrepareExportFilter(!s.Filter)) return false;
    // For a collection named Bio, Mode 0 proposes "Bio.htm", Mode 1 with HTML "Bio (Q&A).htm" and
    // Mode 2 without HTML "Bio (Texts).txt".
    std::string name = CollectionName;
    if (s.Mode == 0) name += ".htm";
    else name += std::string(s.Mode == 1 ? " (Q&A)" : " (Texts)") + (s.HTML ? ".htm" : ".txt");
    const std::string folder = ImportsPath.empty() ? ExtractFilePath(BasePath) : ImportsPath;
    std::string path;
    if (!ChooseSaveFile(folder, name, path)) return false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !ConfirmReplaceFile(path, path, "Exported text file")) return false;
    // Remembered only once the file is chosen and any replacement confirmed, so a cancelled export
    // keeps the earlier folder.
    ImportsPath = ExtractFilePath(path);
    r->file = std::make_unique<TBlockOutputFile>(path);
    if (!*r->file) throw std::runtime_error("Cannot create " + path + ": " + r->file->failure());
    r->fileName = path;
    s.File = r->file.get();
    r->own = std::make_unique<TComponentData>(this);
    r->templ = std::make_unique<TComponentData>(this);
    r->merged = std::make_unique<TComponentData>(this);
    run = std::move(r);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot initialize text export", &e);
    return false;
  }
}

// Works on the three component sets kept in run, which are filled and emptied again for each
// element, so calls must come one at a time between start and finish.
void TDatabase::ExportElementText(std::int32_t element) {
  if (!run || IsDeleted(element)) return;
  TTextExportRun& r = *run;
  MergeTemplateComponents(element, *r.own, *r.templ, *r.merged);
  r.merged->ElementNo = element;
  // Counted before the texts are written, so an element that yields no text counts too.
  ++SubsetOperation.Changes;
  const bool written = ExportElementTexts(*r.merged, r.settings);
  // A question-and-answer file holds an item's two texts and nothing else: the rest is told.
  if (r.settings.Mode == 1) {
    if (written) r.leftOut.AddElement(element, *r.own, false);
    else if (r.own->ComponentNo > 0) r.leftOut.Add("element without a question and an answer");
    r.leftOut.ElementDone(element);
  }
  r.own->Clear();
  r.templ->Clear();
  r.merged->Clear();
}

// Publishes the summary of what was left out whether or not the export is whole, but only a whole
// one is closed, checked and opened. The values needed later are copied first because run is reset
// before they are used.
void TDatabase::FinishTextExport(bool whole) {
  if (!run) return;
  const std::string file = run->fileName;
  const bool filtered = run->settings.Filter;
  const std::int32_t replaced = run->settings.Replaced;
  TextExportLeftOut() = run->leftOut.Summary(kLeftOutTitle);
  if (!whole) {
    run.reset();  // the file is dropped with its writer
    return;
  }
  // Closing comes before the check so that an error in writing the last buffered data is seen as
  // well; the failure text is taken before the reset destroys the writer.
  run->file->close();
  const bool failed = run->file->fail();
  const std::string failure = run->file->failure();
  run.reset();
  if (failed) {
    ShowError("Cannot write the exported text file\r\n" + file + (failure.empty() ? "" : "\r\n" + failure));
    return;
  }
  ShellOpenFile(file);
  if (filtered && replaced > 0) ShowInformation("Strings replaced: " + std::to_string(replaced));
}

// Drops an unfinished export without a summary or message; harmless when none is running.
void ResetTextExportState() { run.reset(); }

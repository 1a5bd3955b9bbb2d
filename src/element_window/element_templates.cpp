// Named templates and template files of the element window.
#include "element_window/element_templates.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

TImportTemplates& ImportTemplates() {
  static TImportTemplates templates;
  return templates;
}

std::string TemplateFilesFolder(const TDatabase& db, bool create) {
  if (db.BasePath.empty()) return {};
  // Loading and saving name the folder in different cases: one folder serves both.
  const std::string wanted = JoinPath(db.BasePath, "\\files");
  const std::string found = ResolveCaseInsensitive(wanted);
  std::error_code ec;
  if (fs::is_directory(found, ec)) return found;
  if (create) fs::create_directories(wanted, ec);
  return wanted;
}

bool WriteTemplateFile(TComponentData& data, const std::string& path) {
  try {
    std::ostringstream text;
    data.SaveAsText(text);
    WriteFileAtomically(path, text.str());
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot write components text to: " + path);
    return false;
  }
}

bool ReadTemplateFile(TComponentData& data, const std::string& path, std::int32_t element) {
  // Its lines are scanned through all the bytes it states: a file that states far more than it stores
  // is refused before that.
  if (const std::string why = TextFileBeyondContent(path); !why.empty()) {
    ShowError("Cannot load template from: " + path + "\r\n" + why);
    return false;
  }
  try {
    TInputFile file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open " + path);
    // A file without the component count is no template file: refused before anything is read.
    bool counted = false;
    for (std::string line; !counted && GetLineWithin(file, line);) {
      const auto start = line.find_first_not_of(' ');
      counted = start != std::string::npos && UpperCaseAscii(line.substr(start, 12)) == "COMPONENTNO=";
    }
    if (!counted) throw std::runtime_error("No component count in " + path);
    file.clear();
    file.seekg(0);
    // The element keeps its place among the task lists and categories whatever the file says.
    const TElementParameters kept = data.Parameters;
    data.ElementNo = element;
    if (!data.LoadFromTemplateFile(file, true, false)) throw std::runtime_error("The file was not read");
    data.Parameters.TasklistMember = kept.TasklistMember;
    data.Parameters.TaskEntry = kept.TaskEntry;
    data.Parameters.CategoryMember = kept.CategoryMember;
    data.ElementNo = element;
    data.SetModified(true);
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot load template from: " + path);
    return false;
  }
}

bool AskTemplateName(TRegistry& templates, const std::string& proposed, std::string& name) {
  name = proposed;
  for (;;) {
    if (!MessageSink().InputQuery("Template Registry", "Input template name", name)) return false;
    if (templates.FindTemplate(name) == 0) return true;
    switch (AskYesNoCancel("Template " + name + " already exists\r\nDo you want to replace?")) {
      case mrYes: return true;
      case mrNo: continue;
      default: return false;
    }
  }
}

std::int32_t StoreNamedTemplate(TDatabase& db, TComponentData& data, const std::string& name, bool withObjects,
                                std::int32_t element) {
  if (!db.TemplateRegistry) {
    ShowError("Error saving named template");
    return 0;
  }
  // The registry reports its own failure; a second box would only repeat it.
  const std::int32_t member = db.TemplateRegistry->AddTemplate(name, element, withObjects, data);
  if (member == 0) return 0;
  try {
    if (element != 0) db.SetElementTemplate(element, member);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving named template", &e);
  }
  return member;
}

bool SetCategoryDefaultTemplate(TDatabase& db, std::int32_t type, std::int32_t member) {
  if (!db.CategoryRegistry || CurrentAccessLevel() != alFullAccess) return false;
  std::int32_t category = CollectionSettings.CurrentCategory;
  if (category < 1) return false;
  TCategoryRecord record;
  GetCategory(*db.CategoryRegistry, category, record);
  if (category < 1) return false;  // a deleted category reads as none
  switch (type) {
    case 0: record.TopicTemplate = member; break;
    case 1: record.ItemTemplate = member; break;
    case 2: record.TaskTemplate = member; break;
    default: return false;
  }
  WriteCategory(*db.CategoryRegistry, category, record);
  if (RecordRegistryNeighbours().CurrentCategory() == category) RecordRegistryNeighbours().SetCurrentCategoryRecord(record);
  return true;
}

TSwapOutcome SwapQuestionAndAnswer(TComponentData& data, int& question, int& answer) {
  question = data.FirstQuestionText();
  answer = data.FirstAnswerText();
  // The answer search falls back on a spell pad or a sound wherever it lies: one shown with the
  // question is no answer side.
  if (answer != 0 && (answer == question || data.IsQuestionComponent(answer))) answer = 0;
  if (question == 0) return TSwapOutcome::NoQuestion;
  if (answer == 0) return TSwapOutcome::NoAnswer;
  data.SwapTextItems(question, answer);
  data.SwapFontMembers(question, answer);
  return TSwapOutcome::Swapped;
}

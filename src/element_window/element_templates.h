#pragma once
// An element's layout kept for other elements: as a named member of the template registry or as a
// ".TPL" file holding the component section of the element text format. No window here: the element
// window, the template window and the text import share these routines, and tests drive them through
// the message layer.
#include <cstdint>
#include <string>

class TComponentData;
class TDatabase;
class TRegistry;

// The dialogs' defaults for template files.
inline constexpr const char* TemplateFileDefaultName = "Noname.tpl";
inline constexpr const char* TemplateFileExtension = "TPL";

// The collection's "files" folder (an existing one is found whatever its case); with create it is made
// when missing. Empty when the collection has no folder.
std::string TemplateFilesFolder(const TDatabase& db, bool create);

// Writes the components' text form into path, replacing the file as a whole (a failed write leaves the
// old file). False after "Cannot write components text to: " + path.
bool WriteTemplateFile(TComponentData& data, const std::string& path);

// Reads a template file into data, which the caller gives empty: the components become element's,
// which keeps its task, task list and category. False after "Cannot load template from: " + path.
bool ReadTemplateFile(TComponentData& data, const std::string& path, std::int32_t element);

// The name of a new template: "Input template name" under "Template Registry", starting with proposed.
// A name the registry holds asks whether to replace it (No asks for another name). False when the user
// cancelled; name then holds nothing useful.
bool AskTemplateName(TRegistry& templates, const std::string& proposed, std::string& name);

// Stores the components as the template member name (replacing a member of that name), with their
// registry members when withObjects, typed after element; element (when not 0) then uses the template.
// The member, 0 when nothing was stored (the registry told the user why).
std::int32_t StoreNamedTemplate(TDatabase& db, TComponentData& data, const std::string& name, bool withObjects,
                                std::int32_t element);

// The current category's default template for elements of the type (0 topic, 1 item, 2 task) becomes
// member. False when there is no category to change.
bool SetCategoryDefaultTemplate(TDatabase& db, std::int32_t type, std::int32_t member);

// The first text component of the question side and the first of the answer side exchange their text
// and font members. The outcome, with the two components.
enum class TSwapOutcome { Swapped, NoQuestion, NoAnswer };
TSwapOutcome SwapQuestionAndAnswer(TComponentData& data, int& question, int& answer);

// The templates that the text import gives new items (program-wide, set by the import dialog): a
// member of the template registry and its filespace slot for question-and-answer items and for
// multiple-choice items, and the component numbers the texts go into. Member 0 and slot -1 stand for
// the default layouts. QAShown and MCTShown tell that the member was saved from the element shown in
// the element window, whose layout the imported items then take (MCTChoices: its number of choices).
struct TImportTemplates {
  std::int32_t QAMember = 0, QASlot = -1;
  std::int32_t MCTMember = 0, MCTSlot = -1;
  bool QAShown = false, MCTShown = false;
  int MCTChoices = 0;
  int Question = 1, Answer = 2, MCTQuestion = 1, MCTAnswer = 0;
};
TImportTemplates& ImportTemplates();

#pragma once
// What titles, texts and templates of elements ask of the element window, of the running subset
// operation and of the task lists, and the collection's answer to the components' collection link.
#include <cstdint>
#include <string>

#include "collection/fonts.h"
#include "components/collection_link.h"

class TDatabase;

// Template operation codes, shared with the subset operations.
inline constexpr int toImpose = 23, toDetach = 24, toMerge = 25, toAppend = 26;

// Set while a template operation builds a component set.
extern bool MergingComponents;

class IElementNeighbours {
public:
  virtual ~IElementNeighbours() = default;
  // The element the element window shows (0: none).
  virtual std::int32_t DisplayedElement() = 0;
  // TElWind.ReloadElement.
  virtual void ReloadElement() = 0;
  // The element window's current template.
  virtual void SetCurrentTemplate(std::int32_t member) = 0;
  // The import settings: the element window's element as the template of imported items, and the
  // template members given to imported items (answers <= 1) and multiple-choice items.
  virtual std::int32_t ImportItemTemplate(bool multipleChoice) = 0;
  // When the import uses the element shown in the element window as the template of imported items
  // (of imported multiple-choice items when asked): the position of the block saved from it and, for
  // multiple choice, its number of choices. False when it does not.
  virtual bool ImportShownTemplate(bool multipleChoice, std::int32_t& slot, int& choices) { return false; }
  // One more element processed by the current subset operation.
  virtual void CountProcessed() = 0;
  // Task lists: the current one, its name, and making or clearing an element's task.
  virtual std::int32_t CurrentTasklist() = 0;
  virtual std::string TasklistName(std::int32_t tasklist) = 0;
  virtual void MakeElementTask(TDatabase& collection, std::int32_t n, std::int32_t tasklist) = 0;
  virtual void ClearElementTask(TDatabase& collection, std::int32_t n) = 0;
  // Adds an element as a new task of a task list; the task number, 0 when none was added.
  virtual std::int32_t AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t n) = 0;
  // TElWind.MIResetRepHistClick for an element (the repetition history window's Delete); nothing
  // without an element window.
  virtual void ResetRepetitionHistory(std::int32_t element) {}
};

class TComponentData;
struct TElementInfo;

// MergeTemplateComponents without its copy and its task check: the element's own block and its template's
// layout loaded, and merged into `merged` when it has a template. The set the element shows: `merged`, or
// `own` itself when it has no template (`merged` untouched); null after a failure, which it reports.
const TComponentData* LoadMergedComponents(TDatabase& db, std::int32_t n, TElementInfo& r, TComponentData& own,
                                           TComponentData& templ, TComponentData& merged,
                                           std::int32_t templateOverride = -1);

// The element's own components followed by the template's, saved as the element's (whatever the types of
// the element and the template); the element becomes a user of what the added components use. False when
// the save failed (reported); throws when the template registry is not open.
bool AppendTemplateComponents(TDatabase& db, std::int32_t n, std::int32_t member);

IElementNeighbours& ElementNeighbours();
// Installs an implementation; null restores the stand-in.
void SetElementNeighbours(IElementNeighbours* neighbours);

// Stands in until the element window, the subset operations and the task lists register: no element
// shown, no import templates, no task lists; counts what it is told.
class TStandInElementNeighbours : public IElementNeighbours {
public:
  std::int32_t DisplayedElement() override { return displayed; }
  void ReloadElement() override { ++reloads; }
  void SetCurrentTemplate(std::int32_t member) override { currentTemplate = member; }
  std::int32_t ImportItemTemplate(bool multipleChoice) override { return multipleChoice ? mcTemplate : itemTemplate; }
  void CountProcessed() override;
  std::int32_t CurrentTasklist() override { return tasklist; }
  std::string TasklistName(std::int32_t) override { return {}; }
  void MakeElementTask(TDatabase&, std::int32_t, std::int32_t) override { ++tasksMade; }
  void ClearElementTask(TDatabase&, std::int32_t) override { ++tasksCleared; }
  std::int32_t AddTask(TDatabase&, std::int32_t, std::int32_t) override { return 0; }

  std::int32_t displayed = 0, currentTemplate = 0, itemTemplate = 0, mcTemplate = 0, tasklist = 0;
  int reloads = 0, processed = 0, tasksMade = 0, tasksCleared = 0;
};

// The font becomes a copy of the collection's answer font (answer set) or of its question font.
void AssignQuestionAnswerFont(const TDatabase& collection, TFont& font, bool answer);

// The collection's answer to the components: display titles and task descriptions.
class TDatabaseCollectionLink : public ICollectionLink {
public:
  std::string GetDisplayTitle(TDatabase& collection, std::int32_t element) override;
  std::int32_t GetTaskTextMember(TDatabase& collection, std::int32_t tasklist, std::int32_t task) override;
  std::int32_t AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t element,
                       const std::string& description, double value, double time) override;
  bool ReadTaskValues(TDatabase& collection, std::int32_t tasklist, std::int32_t task, double& value,
                      double& time) override;
};

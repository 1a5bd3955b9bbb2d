#pragma once
// The element data window without the window: which rows it shows, their texts, hints and colours, the
// one-line and multi-line summaries of an element, the outcome a grade or a topic repetition would have
// (computed without committing anything), the difficulty message and the in-place edits.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "collection/algorithm_repetition_data.h"
#include "collection/records.h"

class TDatabase;

inline constexpr int kElementDataRows = 12;
inline constexpr const char* kElementDataCaption = "Element data";

// The labels of the stored-parameter grid in the user's order (a dragged row changes it for the run).
std::array<std::string, kElementDataRows>& ElementDataRowNames();
// Restores the default order (tests; a new run).
void ResetElementDataRowNames();
// The labels of the prediction grid, in their fixed order.
const std::array<std::string, kElementDataRows>& RepetitionDataRowNames();

// The hint of a row label of either grid; a label without its own hint is its own hint, an empty one
// gives the window's general hint.
std::string ElementDataHint(const std::string& label);

// The summary of the shown element for the status bar's hint line; renewed by every fill.
std::string& ElementSummaryText();

// What the window and the element window do for the element data window.
class IElementDataNeighbours {
 public:
  virtual ~IElementDataNeighbours() = default;
  // The element the element window shows (0 none) and whether its bottom notebook is on the page
  // "Next Repetition".
  virtual std::int32_t ElementWindowElement() = 0;
  virtual bool NextRepetitionPageShown() = 0;
  // The element window's PriorityPanel, DatePanel and the hint of its NavigationBar.
  virtual void SetPriorityPanel(const std::string& text) = 0;
  virtual void SetDatePanel(const std::string& text) = 0;
  virtual void SetNavigationHint(const std::string& text) = 0;
  // The status bar's hint line (HintBar).
  virtual void SetStatusHint(const std::string& text) = 0;
  // TElWind.SetElementType of the shown element, then (for a task) TElWind.EditElementParameters.
  virtual void SetElementType(std::int32_t element, ElementType type) = 0;
  virtual void EditElementParameters(std::int32_t element) = 0;
  // TElWind.ActivateWindow.
  virtual void ActivateElementWindow() = 0;
  // ShowRepetitionHistory: the repetition history window of the element.
  virtual void ShowRepetitionHistory(std::int32_t element) = 0;
};

IElementDataNeighbours& ElementDataNeighbours();
// Installs the element window's implementation; null restores the stand-in.
void SetElementDataNeighbours(IElementDataNeighbours* neighbours);

// Stand-in until the element window registers its own: no element shown, panels nowhere, the type changed by the collection itself, no history window. Tests derive from it.
class TStandInElementDataNeighbours : public IElementDataNeighbours {
 public:
  std::int32_t ElementWindowElement() override { return 0; }
  bool NextRepetitionPageShown() override { return false; }
  void SetPriorityPanel(const std::string&) override {}
  void SetDatePanel(const std::string&) override {}
  void SetNavigationHint(const std::string&) override {}
  void SetStatusHint(const std::string&) override {}
  void SetElementType(std::int32_t element, ElementType type) override;
  void EditElementParameters(std::int32_t) override {}
  void ActivateElementWindow() override {}
  void ShowRepetitionHistory(std::int32_t) override {}
};

// ---- the stored parameters ----

struct TElementDataFill {
  // False for element 0 and for a deleted element: the grid keeps what it had.
  bool Filled = false;
  // Values by row label; a fill that failed half-way holds the rows done before the failure.
  std::map<std::string, std::string> Values;
  std::string Summary;           // " Reps=.. Int=.. Last=[..] Next=[..] Priority=.."
  std::string MultiLineSummary;  // "Reps=..\r\nInterval=..\r\n.." trimmed
};

// The rows of the element's record in the order of ElementDataRowNames. Failures are reported ("Error
// displaying element data", "Error inspecting Final Drill") and leave what was filled so far.
TElementDataFill ComputeElementData(TDatabase& db, std::int32_t element);

// ---- the predicted outcome ----

// The outcome of grading the item now: the repetition computed on the algorithm's scratch model, with
// nothing written to the collection. Throws when the element cannot be previewed.
TRepetitionData PreviewItemRepetition(TDatabase& db, std::int32_t element, int grade);

// Texts of the prediction grid by label. priorityText: the current text of the "Priority" row.
std::map<std::string, std::string> ItemRepetitionTexts(TDatabase& db, const TRepetitionData& data,
                                                        const std::string& priorityText);
// The predicted topic repetition of the record shown in the element window (element); the date of the
// next repetition goes to datePanel. Throws std::out_of_range for a next day beyond 65535.
std::map<std::string, std::string> TopicRepetitionTexts(TDatabase& db, std::int32_t element,
                                                        const TElementInfo& info, int learningMode,
                                                        std::string& datePanel);
// The date panel's text for a next-repetition day: the system's short date.
std::string NextRepetitionDateText(TDatabase& db, std::int32_t day);

// ---- difficulty, colours, edits ----

// "Element not memorized", or the difficulty estimate with its five terms.
std::string ElementDifficultyText(TDatabase& db, std::int32_t element);
// ShowElementDifficulty: the text above as an information message.
void ShowElementDifficulty(TDatabase& db, std::int32_t element);

// The colour (0x00BBGGRR) of a value cell from its label and text; false when the grid draws it itself.
bool ElementDataCellColor(const std::string& label, const std::string& text, std::int32_t& color);

// Applies an edited value of the stored-parameter grid: "A-Factor" (1.05 < value < 6.3), "Forgetting
// index" ("default" or 3..20), "Type" (item, topic, task). Other rows are left to the next fill. True when
// the element's data changed. Failures report "Cannot modify element parameters".
bool ApplyElementDataEdit(TDatabase& db, std::int32_t element, const std::string& label, const std::string& text);

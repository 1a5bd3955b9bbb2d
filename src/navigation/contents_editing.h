#pragma once
// The window-free rules behind the contents window's editing, picking and branch operations: which
// operations ask first and what, where a drop may land, a move that keeps the category in step, the
// folder size a branch can be arranged in and the lines of the ancestors window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDatabase;

// ---- batch operations over a branch ----

// Operations that change or reset learning data ask before they run over a whole branch.
bool OperationNeedsConfirmation(int code);
// "Do you want to dismiss all descendants of "Title"" (the title in double quotes).
std::string BranchOperationQuestion(int code, const std::string& title);
// Asks before a branch operation when the code needs it; only Yes goes ahead.
bool ConfirmBranchOperation(TDatabase& db, std::int32_t element, int code);

// What an operation asks for before it runs (the template and picture members come from a chooser).
enum class TOperationPrompt {
  None, Ordinal, DifficultyRange, BlendSubset, AFactor, AFactorModifier, Template, Title, Picture,
  ForgettingIndex
};
TOperationPrompt OperationPrompt(int code);

// The questions of OperationPrompt (all but the choosers), filling the parameters of the run
// (SubsetOperation). element: the branch, whose title Set title proposes. defaultForgettingIndex: the
// Default item, which passes 0 without asking. chooseSubsetFile picks the blend subset (false: cancelled).
// False when a question was cancelled: then nothing runs.
bool AskOperationParameter(TDatabase& db, int code, std::int32_t element, bool defaultForgettingIndex,
                           const std::function<bool(std::string&)>& chooseSubsetFile);

// The element and its descendants in tree order (a progress box above 100 elements can stop the
// collecting), then the operation on them. False when the collecting failed or was stopped.
bool RunBranchOperation(TDatabase& db, std::int32_t element, int code);

// ---- picking an element for another window ----

enum class TPickLinkStatus : std::uint8_t { Active = 0, Inactive = 1 };

namespace PickMode {
enum : int {
  Hyperlink = 6, MoveToBranch = 8, BrowserMoveToBranch = 11, Move = 12, BrowserBranch = 13, ElementLink = 14,
  CategoryRoot = 25, CategoryHook = 26, DefaultElement = 27
};
}

// The one state of a picking: idle (Inactive, Accept disabled) or picking (Active, Accept enabled).
struct TPickState {
  TPickLinkStatus LinkStatus = TPickLinkStatus::Inactive;
  bool AcceptEnabled = false;
  int Mode = 0;
  void* Caller = nullptr;
  std::int32_t Element = 0;  // PickElement
  std::int32_t Flag = 0;     // PickFlag
  std::int32_t Start = 0;    // PickStart
  std::vector<std::int32_t> Picked;  // PickedElements (mode 8: the selection when the picking began)

  void Begin(int mode, void* caller, std::int32_t element, std::int32_t flag, std::int32_t start);
  // True when a picking was ended; false (nothing done) when there was none.
  bool End();
  bool Picking() const { return LinkStatus == TPickLinkStatus::Active; }
  // Modes whose picking ends when the contents window loses the focus.
  bool EndsOnDeactivation() const;
};

// ---- moving ----

// Whether the dragged element may drop on target in mode (1 above, 2 on, 3 below): never in mode 0,
// onto itself, above or below the root, or into its own branch.
bool DropAccepted(TDatabase& db, std::int32_t dragged, std::int32_t target, int mode);

// Moves element before target (mode 1) or as its last child (mode 2); only a move that succeeded
// brings the element's category in line with its new place. False when the collection refused.
bool MoveElementToPlace(TDatabase& db, std::int32_t element, std::int32_t target, int mode);

// ---- arranging in folders ----

// The children per folder the user may choose: 5 up to the children limit, proposing 70 per cent of
// the limit (at least 5). Possible is false when the limit is below 5.
struct TFolderSizeRange {
  bool Possible = false;
  std::int32_t Low = 5, High = 5, Proposal = 5;
};
TFolderSizeRange ChildrenPerFolderRange(std::int32_t childrenLimit);

// ---- the ancestors window ----

struct TPathLine {
  std::string Text;
  std::int32_t Element = 0;
};
// The root first down to the element, four dots per level (deep paths indented in full), then the
// element's first child, or "... [childless]".
std::vector<TPathLine> AncestorLines(TDatabase& db, std::int32_t element);

#pragma once
// The option set edited by the options dialog, as one table: each row names its control, page, kind,
// limits and default and reaches the program's value through a getter and a setter (collection
// settings, main settings, the collection header). The dialog is built from the table; OK writes every
// row back through its setter, clamped to its limits. GUI-free.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TCollectionSettings;
struct TMainSettings;
struct DataRecord;

enum class TOptionPage { Learning, DataAccess, Language, Program, Mouse, Leeches, Fonts };
// Check: a check box (0/1); Bar: a track bar Min..Max; Choice: radio buttons 0..Choices-1; List: a combo.
enum class TOptionKind { Check, Bar, Choice, List };

struct TOptionSpec {
  std::string Control;  // the form's control name (the first button of a choice)
  std::string Caption;
  TOptionPage Page = TOptionPage::Learning;
  TOptionKind Kind = TOptionKind::Check;
  int Min = 0, Max = 1;
  int Default = 0;
  std::vector<std::string> Choices;        // captions of the buttons or list entries
  std::vector<std::string> ChoiceControls;  // the buttons' control names
  // True when the control acts at once (also when the dialog is cancelled).
  bool Immediate = false;
  std::function<int()> Get;
  std::function<void(int)> Set;
};

// Where the rows' values live.
struct TOptionTargets {
  TCollectionSettings* Collection = nullptr;
  TMainSettings* Main = nullptr;
  DataRecord* Header = nullptr;  // null while no collection is open
  std::uint16_t* ChildrenLimit = nullptr;
};

std::vector<TOptionSpec> OptionTable(const TOptionTargets& targets);
const char* OptionPageCaption(TOptionPage page);
// The row's value brought into its limits.
int ClampOption(const TOptionSpec& row, int value);
// The forgetting index a collection keeps: 3..20.
int ClampForgettingIndex(int value);
// Interface fonts: 6..14 points by absolute value.
int ClampInterfaceFontSize(int points);

// The exclusions between the mouse switches: ticking one of the four unticks the two it conflicts with.
// Values by control name; only ticking (value 1) changes the others.
struct TMouseSwitches {
  bool TranslationOnMiddleClick = false, TranscriptionOnMiddleClick = false;
  bool TranslationOnMouseMove = false, TranscriptionOnMouseMove = false;
};
void ApplyMouseExclusions(const std::string& ticked, TMouseSwitches& s);
// Semi-leeches go with the leech wizard (mode 1): ticking them above 1 sets 1; a mode above 1 unticks them.
void SemiLeechesTicked(bool ticked, int& leechMode);
void LeechModeChosen(int leechMode, bool& semiLeeches);

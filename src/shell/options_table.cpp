/*
 * Describes the program's options as rows, each tying a named control to a stored value through
 * Get and Set. Check and Number build single rows, and OptionTable lists them page by page over
 * the settings objects it is given. The rows refer to those objects and hold no copy, so the
 * objects must outlive the table. Limits are not applied by Set; the clamp functions do that
 * separately. The functions at the end settle options that exclude each other, working on plain
 * values instead of rows.
 */
#include "shell/options_table.h"

#include <algorithm>
#include <cstdlib>

#include "collection/records.h"
#include "collection/settings.h"
#include "foundation/help.h"
#include "shell/main_settings.h"

namespace {

// Building a row leaves the option itself unchanged: def is only recorded in Default, while Get
// and Set work on the caller's variable by reference.
TOptionSpec Check(const char* control, const char* caption, TOptionPage page, bool def, bool& value) {
  TOptionSpec r;
  r.Control = control;
  r.Caption = caption;
  r.Page = page;
  r.Kind = TOptionKind::Check;
  r.Default = def ? 1 : 0;
  r.Get = [&value] { return value ? 1 : 0; };
  r.Set = [&value](int v) { value = v != 0; };
  return r;
}

template <class T>
TOptionSpec Number(const char* control, const char* caption, TOptionPage page, TOptionKind kind, int min, int max,
                  int def, T& value) {
  TOptionSpec r;
  r.Control = control;
  r.Caption = caption;
  r.Page = page;
  r.Kind = kind;
  r.Min = min;
  r.Max = max;
  r.Default = def;
  r.Get = [&value] { return int(value); };
  // The conversion to T checks no range: 300 stored in a std::uint8_t would become 44. Pass the
  // value through ClampOption first.
  r.Set = [&value](int v) { value = T(v); };
  return r;
}

}  // namespace

// Without a default case a compiler can warn when a new page has no caption; the last return
// serves values outside the enumeration.
const char* OptionPageCaption(TOptionPage page) {
  switch (page) {
    case TOptionPage::Learning: return "Learning";
    case TOptionPage::DataAccess: return "Data access";
    case TOptionPage::Language: return "Language";
    case TOptionPage::Program: return "Korvantis";
    case TOptionPage::Mouse: return "Mouse";
    case TOptionPage::Leeches: return "Leeches";
    case TOptionPage::Fonts: return "Fonts";
  }
  return "";
}

int ClampOption(const TOptionSpec& row, int value) {
  // Check rows get no Min and Max of their own, so they are settled before the clamp: -5 becomes
  // 1. For other kinds the limits apply, so 20 hours of midnight shift become 16.
  if (row.Kind == TOptionKind::Check) return value != 0 ? 1 : 0;
  return std::clamp(value, row.Min, row.Max);
}

// The same limits as the "FI" row in OptionTable; change both together.
int ClampForgettingIndex(int value) { return std::clamp(value, 3, 20); }

// The sign is dropped before the limits apply: -12 gives 12 and -20 gives 14, where a plain clamp
// would turn both into 6.
int ClampInterfaceFontSize(int points) { return std::clamp(std::abs(points), 6, 14); }

// Collection and Main must be set, as they are dereferenced at once. Header and ChildrenLimit may
// be null, and their rows are then left out, which shifts the later ones; find a row by its
// Control name, not by its position.
std::vector<TOptionSpec> OptionTable(const TOptionTargets& t) {
  using P = TOptionPage;
  using K = TOptionKind;
  TCollectionSettings& c = *t.Collection;
  TMainSettings& m = *t.Main;
  std::vector<TOptionSpec> rows;

  if (t.Header) {
    TOptionSpec fi = Number("FI", "Forgetting index", P::Learning, K::Bar, 3, 20, 10, t.Header->DefaultForgettingIndex);
    rows.push_back(fi);
  }
  rows.push_back(Check("RandomizeDrillBtn", "Randomize final drill", P::Learning, true, c.RandomizeDrill));
  rows.push_back(Check("SkipDrillBtn", "Skip final drill", P::Learning, false, c.SkipDrill));
  // The bar ends at 16, but loading the main settings accepts 0 to 255, so Get can return a value
  // above Max.
  rows.push_back(Number("MidnightShiftBar", "Midnight shift (hours)", P::Learning, K::Bar, 0, 16, 0, m.MidnightShift));
  // The stored number is the index into both lists below: 2 means "Custom sounds" and
  // smCustomButton. The lists must keep the same order and have Max + 1 entries.
  TOptionSpec sounds = Number("smNoneButton", "Sounds", P::Learning, K::Choice, 0, 2, 0, c.SoundMode);
  sounds.Choices = {"No sounds", "Default sounds", "Custom sounds"};
  sounds.ChoiceControls = {"smNoneButton", "smDefaultButton", "smCustomButton"};
  // push_back copies the row, so extra fields have to be filled in before it.
  sounds.Immediate = true;
  rows.push_back(sounds);

  TOptionSpec hide = Check("HideNavigation", "Hide navigation bar", P::DataAccess, false, c.HideNavigation);
  hide.Immediate = true;
  rows.push_back(hide);
  rows.push_back(Check("HideLevelBox", "Hide level menu", P::DataAccess, false, c.HideLevel));
  TOptionSpec debug = Check("DebugBox", "Debugging version", P::DataAccess, false, m.DebuggingVersion);
  debug.Immediate = true;
  rows.push_back(debug);
  rows.push_back(Check("CompileLexiconBox", "Compile lexicon while adding texts", P::DataAccess, false, c.CompileLexicon));

  rows.push_back(Check("TranslateSoundsBox", "Play translated sounds on mouse move", P::Language, true,
                       c.TranslateSoundsOnMouseMove));

  // This value belongs to the help unit and not to the targets passed in, so every table built
  // works on the same one.
  TOptionSpec help = Number("HelpSystem", "Help", P::Program, K::List, 0, 3, 3, HelpSettings.Source);
  help.Choices = {"Wiki on the web", "HTML files on the web", "Help file on this computer",
                  "HTML files on this computer"};
  rows.push_back(help);
  if (t.ChildrenLimit)
    rows.push_back(Number("ChildrenLimit", "Children limit", P::Program, K::Bar, 5, 500, 100, *t.ChildrenLimit));
  TOptionSpec formatting = Check("RemoveFormattingBox", "Remove hidden formatting", P::Program, true, m.RemoveFormatting);
  formatting.Immediate = true;
  rows.push_back(formatting);
  TOptionSpec borders = Check("StatusBordersBox", "Mark component states by borders", P::Program, false, c.MarkStatusBorders);
  borders.Immediate = true;
  rows.push_back(borders);

  rows.push_back(Check("TranslationOnMouseMove", "Translation on mouse move", P::Mouse, false, c.TranslationOnMouseMove));
  rows.push_back(Check("TranslationOnMiddleClick", "Translation on middle click", P::Mouse, false,
                       c.TranslationOnMiddleClick));
  rows.push_back(Check("TranscriptionOnMouseMove", "Phonetic transcription on mouse move", P::Mouse, false,
                       c.PhoneticOnMouseMove));
  rows.push_back(Check("TranscriptionOnMiddleClick", "Phonetic transcription on middle click", P::Mouse, false,
                       c.PhoneticOnMiddleClick));
  rows.push_back(Check("EditTextsOnClick", "Start editing a text on click", P::Mouse, true, c.EditOnClick));
  rows.push_back(Check("ActivateOnMouseMoveBox", "Activate windows on mouse move", P::Mouse, false, c.ActivateOnMouseMove));

  // The order matters beyond the captions: SemiLeechesTicked and LeechModeChosen treat every mode
  // above 1, here "Auto-forget" and "Auto-postpone", as incompatible with semi-leeches.
  TOptionSpec leeches = Number("LeechChoices", "Leeches", P::Leeches, K::Choice, 0, 3, 1, c.LeechMode);
  leeches.Choices = {"Ignore leeches", "Leech wizard", "Auto-forget", "Auto-postpone"};
  leeches.ChoiceControls = {"LeechNone", "LeechWizard", "LeechForget", "LeechPostpone"};
  rows.push_back(leeches);
  rows.push_back(Check("UseSemiLeechesBox", "Include semi-leeches", P::Leeches, true, c.HuntSemiLeeches));

  TOptionSpec html = Check("DefaultFontInHTML", "Use the question and answer fonts in HTML", P::Fonts, true, c.UseHTMLFont);
  html.Immediate = true;
  rows.push_back(html);
  return rows;
}

// Call it after the ticked switch has its new value; a switch turned off, or a name not listed
// here, changes nothing. Each switch clears the same function on the other gesture and the other
// function on the same gesture. Translation on mouse move can thus stay on together with
// transcription on middle click, but not with transcription on mouse move.
void ApplyMouseExclusions(const std::string& ticked, TMouseSwitches& s) {
  if (ticked == "TranslationOnMiddleClick" && s.TranslationOnMiddleClick) {
    s.TranslationOnMouseMove = false;
    s.TranscriptionOnMiddleClick = false;
  } else if (ticked == "TranscriptionOnMiddleClick" && s.TranscriptionOnMiddleClick) {
    s.TranslationOnMiddleClick = false;
    s.TranscriptionOnMouseMove = false;
  } else if (ticked == "TranslationOnMouseMove" && s.TranslationOnMouseMove) {
    s.TranslationOnMiddleClick = false;
    s.TranscriptionOnMouseMove = false;
  } else if (ticked == "TranscriptionOnMouseMove" && s.TranscriptionOnMouseMove) {
    s.TranslationOnMouseMove = false;
    s.TranscriptionOnMiddleClick = false;
  }
}

// Ticking wins over an automatic mode: 3 becomes 1, while 0 and 1 stay. Unticking leaves the mode
// alone.
void SemiLeechesTicked(bool ticked, int& leechMode) {
  if (ticked && leechMode > 1) leechMode = 1;
}

// The opposite direction of the same rule: here the mode wins and the tick goes. Returning to mode
// 1 later does not bring the tick back.
void LeechModeChosen(int leechMode, bool& semiLeeches) {
  if (leechMode > 1) semiLeeches = false;
}

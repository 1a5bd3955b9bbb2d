#pragma once
// Replace filters: a text file of rules that cut delimited passages out of texts and replace or cut
// strings. One filter at a time is loaded into the program-wide record; registry members and element
// texts are passed through it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxFilterEntries = 130;

struct TReplaceFilter {
  enum TSection : std::uint8_t { Include, Exclude, Delimiters, Options, Replace, Cut };
  struct TDelimiter {
    std::string Begin, End;
    bool Comment = false;  // the passages go to the comment; the text keeps them
  };
  struct TReplacement {
    std::string Find, Replacement;  // the replacement is empty for a CUT entry
    bool Comment = false;           // the text found also goes to the comment
  };

  std::uint8_t Section = Include;
  // The options in their order: NO-WAV, NO-BMP, RESET, SLIM (FULL clears it), ORDATA, REVERSE, KEEP-NULL.
  bool NoWav = false, NoBmp = false, Reset = false, Slim = false, OrData = false, Reverse = false, KeepNull = false;
  std::vector<std::string> IncludeList, ExcludeList;
  std::vector<TDelimiter> DelimiterList;
  std::vector<TReplacement> ReplaceList;  // REPLACE and CUT entries together
  // The kind code of the text being filtered ("C" a title, "T1" the first component's text, ...):
  // passages collected for the comment are tagged with it.
  std::string KindCode;
};

// The loaded filter.
TReplaceFilter& ReplaceFilter();

// Loads the filter file; false (with a message) when it cannot be read. The lists, ORDATA, REVERSE and
// KEEP-NULL start anew; the section and the other options keep what an earlier load left.
bool LoadReplaceFilter(const std::string& fileName);
// One line of a filter file; false when the reading must stop.
bool ParseReplaceFilterLine(const std::string& line);
// Passes text through the loaded filter; passages of comment rules are added to comment (" | "
// between them). cutToEnd: a begin marker without its end marker cuts to the end of the text.
bool ApplyReplaceFilter(std::string& text, bool cutToEnd, std::string& comment);

// ApplyReplaceFilter with its comment dropped; a change is shown in the open progress box, logged as
// "Replacing: ..." and counted.
bool ReplaceFilterString(std::string& text, bool cutToEnd, std::int32_t& count);
// ReplaceFilterString on every string of the list, the changed ones written back.
void ReplaceFilterStrings(std::vector<std::string>& list, bool cutToEnd, std::int32_t& count);
// The main window's filter choice (it makes the chosen file the collection's default filter); false when
// the user declines. Without it an empty filter name cannot be loaded.
extern std::function<bool()> ChooseExportFilterHook;
// The export's filter: the loaded filter is emptied first; with the filter wanted and a default named by
// the collection, "Use the default filter" is asked (Cancel: false, No: another one is chosen). False
// when the user cancels or the filter cannot be loaded.
bool PrepareExportFilter(bool filterLeftOut);

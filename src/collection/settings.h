#pragma once
// The keys of the collection settings file "collection.ini" that belong to the windows and tools above
// the collection (registry window, element window, contents window, learning options, mercy, mail ...).
// The collection reads them when it opens and writes them when it closes; the owners read and change
// them here. They are program-wide and keep their values while no collection is open, so a key whose
// default is "the value in use" takes it from the previous collection or from these start values.
#include <array>
#include <cstdint>
#include <string>

#include "collection/fonts.h"

// Section "Registry": the registry window.
struct TRegistryWindowSettings {
  std::int32_t X = 0, Y = 0, W = 0, H = 0;
  bool Maximized = false;
  std::int32_t MembersWidth = 200;
  std::int32_t ElementsHeight = 150;
};

// Mercy weights in the order the rescheduling keeps them.
enum TMercyWeight : int { mwImportance = 0, mwLateness, mwInvestment, mwEasiness, mwRecency, mwMode };

struct TCollectionSettings {
  TFont ContentsFont;  // the contents window's tree font
  TRegistryWindowSettings RegistryWindow;

  // "Learning"
  std::uint8_t SoundMode = 0;
  std::int32_t SuccessSound = 0, FailureSound = 0;  // sound members; 0 plays nothing
  bool RandomizeDrill = true;
  bool SkipDrill = false;
  bool AutoSort = true, AutoPostpone = true;
  std::int32_t BranchRoot = 0;
  std::string SubsetTitle, SubsetDate, SubsetFile, HighlightString;
  std::uint8_t LearningMode = 0;
  std::uint8_t LeechMode = 1;
  bool HuntSemiLeeches = true;
  double ZSorting = 8;   // randomization of outstanding sorting
  double TSorting = 20;  // share of topics in outstanding sorting, percent

  // "Navigation"
  bool SynchronizeElementWithContents = false;
  bool SynchronizeItemDataWithContents = false;
  bool AutoScrollContents = false;
  bool AutoSortContents = false;
  bool SynchronizeContentsWithElement = true;
  std::uint8_t NextElementMode = 1;

  // "Append" (the children limit is ChildrenPerBranchLimit of the message layer)
  std::int32_t CurrentCategory = 1;
  std::int32_t CurrentTasklist = 1;

  // "Access" (the access level itself is the guard of access_level.h)
  bool EditOnClick = true;
  bool ActivateOnMouseMove = false;
  std::uint8_t UserLevel = 0;  // 0 Beginner .. 3 Professional
  bool HideNavigation = false;
  bool HideLevel = false;
  bool CompileLexicon = false;
  std::int32_t DefaultElement = 0;
  bool BlockPlayers = false;

  // "Language"
  bool PhoneticOnMouseMove = false;
  bool TranslationOnMouseMove = false;
  bool TranslateSoundsOnMouseMove = true;
  bool PhoneticOnMiddleClick = false;
  bool TranslationOnMiddleClick = false;

  // "Defaults" and "Default" (the hint state belongs to the main window)
  bool UseHTMLFont = true;
  bool MarkStatusBorders = false;
  std::uint8_t TextAlign = 0;
  bool UseRTL = false;
  std::int32_t Background = 0;
  std::int32_t BackgroundColor = -16777200;  // read here, written by the background window

  // "Search"
  std::string LastSearchString, LastSearchDefinition;

  // "E-mail"
  std::string FAQFile;
  std::string MailUser = "User of Korvantis";
  bool MailPrefixes = true;

  // "Security"
  bool FilterHTML = true;

  // "Mercy": read here, written by the mercy rescheduling.
  std::array<std::int32_t, 6> Mercy{5, 1, 10, 6, 8, 3};
};

extern TCollectionSettings CollectionSettings;

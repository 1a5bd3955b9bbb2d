#pragma once
// The short preview of a collection before it is opened: whether it exists, can be written and is in
// use, whether its format is old, its main totals and days, and whether it is the open one; colours
// tell the state at a glance. It only looks: nothing is written into the collection it previews.
#include <cstdint>
#include <string>

class TDatabase;

struct TCollectionPreview {
  std::string Text;  // lines joined by CR LF
  bool Stop = false, NotFound = false, OldFormat = false, InUse = false, MissingFolders = false,
       NoWritePermission = false, Opened = false;
  bool Failed = false;  // reported; the shown preview stays as it was
  // Colours as 0x00BBGGRR; WindowColours: the window's own colours (no colour of its own).
  bool WindowColours = false;
  std::uint32_t Background = 0, Foreground = 0;
  bool Bold = false;
  // The collection cannot be opened as it is. An old format is the opening's to upgrade or refuse, with
  // its own words.
  bool Problem() const { return InUse || NotFound || MissingFolders || NoWritePermission; }
};

// open: the collection open now (null when none); its header is taken from memory.
TCollectionPreview BuildCollectionPreview(const std::string& path, TDatabase* open);

inline constexpr std::uint32_t kPreviewYellow = 0x00FFFF, kPreviewLime = 0x00FF00, kPreviewNavy = 0x800000,
                               kPreviewRed = 0x0000FF, kPreviewBlack = 0x000000, kPreviewWhite = 0xFFFFFF;

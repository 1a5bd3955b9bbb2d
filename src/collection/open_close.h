#pragma once
// What opening a collection asks of the shell and the windows beyond ICollectionNeighbours: titles, the
// interface translation, the find dialog, the registry-folder probe and font installation. The shell
// installs its implementation; the base class stands in until then (titles are kept, the rest is quiet).
#include <string>

class TDatabase;

class IOpeningNeighbours {
public:
  virtual ~IOpeningNeighbours() = default;
  // The main window's caption and the application title; the statistics window's caption.
  virtual void SetTitles(const std::string& application, const std::string& statistics) {
    ApplicationTitle = application;
    StatisticsCaption = statistics;
  }
  // TKRMain.LoadInterfaceTranslation (without creating a missing file) and TKRMain.TranslateInterface.
  virtual void LoadInterfaceTranslation() {}
  // TFindDlg.HideDetails.
  virtual void HideFindDetails() {}
  // Whether the collection folder's "registry" folder beside the header can be written: a probe file is
  // created and deleted there (a folder made for the probe is removed again).
  virtual bool TestRegistryFolderWritable(const std::string& headerPath, bool& newWindows);
  // Registers a font file for this program (for this run).
  virtual void InstallFontFile(const std::string& path);

  std::string ApplicationTitle;
  std::string StatisticsCaption;
};

IOpeningNeighbours& OpeningNeighbours();
// Whether a collection cannot be written: its header, the header's folder or the collection folder
// lacks the write right. Such a collection opens read-only.
bool CollectionReadOnly(const std::string& knoPath);
// Installs the shell's implementation; null restores the stand-in.
void SetOpeningNeighbours(IOpeningNeighbours* neighbours);

// The bare name opened for an empty path: the sample collection in the program's "systems" folder.
inline constexpr const char* SampleCollectionName = "korvantis";

// Frees the open collection's registries in the closing's order and clears every reference to them.
void FreeCollectionRegistries(TDatabase& db);

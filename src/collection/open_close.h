#pragma once
// What opening a collection asks of the shell and the windows beyond ICollectionNeighbours: titles, the
// interface translation, the find dialog, the registry-folder probe and font installation. The shell
// installs its implementation; the base class stands in until then (titles are kept, the rest is quiet).
#include <functional>
#include <string>
#include <vector>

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
  // Installs a font file for the user (InstallFontFile).
  virtual void InstallFontFile(const std::string& path);

  std::string ApplicationTitle;
  std::string StatisticsCaption;
};

IOpeningNeighbours& OpeningNeighbours();
// Grows at each opening that is not made inside another (a repair's opening is part of the one it serves).
unsigned long OuterOpeningCount();
// Whether the collection's header file is read-only (it lacks the write right). Such a collection opens
// read-only.
bool CollectionReadOnly(const std::string& knoPath);
// Ends the creation of the collection whose header kno names: its first opening made it whole.
void MarkCollectionCreated(const std::string& kno);
// Installs the shell's implementation; null restores the stand-in.
void SetOpeningNeighbours(IOpeningNeighbours* neighbours);

// The bare name opened for an empty path: the sample collection in the program's "systems" folder.
inline constexpr const char* SampleCollectionName = "korvantis";

// Asked by the opening once the header is read and before anything is written: false ends the opening
// as a refused header does, every file left as it was. The shell sets it for one opening (its collection
// password question); the first opening that reaches the question uses it up.
using TOpeningConsent = std::function<bool(TDatabase& db)>;
void SetOpeningConsent(TOpeningConsent consent);
// The password hash that guards the collection as the opening finds it, before anything is written: the
// header's, else one made from the scrambled password of an older program, else the one its settings
// file kept.
std::string OpeningPasswordHash(const TDatabase& db);

// Frees the open collection's registries in the closing's order and clears every reference to them.
void FreeCollectionRegistries(TDatabase& db);

// Cuts the record files of the collection whose header is read (BasePath set) that are longer than their
// real records: a sparse or zero-filled tail (a damaged or planted file) would cost its stated size in time,
// memory and messages at every opening and pass. The element records keep those up to the last that holds
// anything, the tree as many nodes as there are elements, a learning queue longer than the elements its
// entries up to the last that names one, the workload one record per day a collection can count. Said once, listing what was cut; nothing at read-only access.
// Element records fewer than the header counts are damaged: the others are then bounded by the header's
// count and the tree's real nodes, never by those records.
void CutOversizedRecordFiles(TDatabase& db);
// The element records and the tree nodes of the collection whose header is read, when they are fewer than
// the header's count of elements or the tree fewer than the element records: one line for each such file
// (its size and what it should hold), empty when neither is short. Nothing is cut or written.
std::string ShortRecordFiles(const TDatabase& db);
// The files of the collection whose header is kno (in its folders info, registry, stats and tasks) that
// are no regular file nor folder: a FIFO, socket or device, which every reader would refuse at each use.
// Outside a repair the collection does not open with them (false): one message names them and leaves them
// as they are, with write access a question whether to repair (repairAsked: yes). A repair moves each
// into its recover folder (the opening then makes the file anew, as a missing one) and reports it. True
// when there are none, or all were moved.
bool SetAsideNonRegularFiles(TDatabase& db, const std::string& kno, bool& repairAsked);
// The entries SetAsideNonRegularFiles meets in the collection folder basePath (a link among them: where it
// leads), without opening any.
std::vector<std::string> NonRegularFiles(const std::string& basePath);

// The collection settings file "collection.ini": read when the collection opens, written when it closes.
#include "collection/settings.h"
#include "foundation/file_copy.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/open_close.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

// Loads the settings of a collection into the program-wide CollectionSettings and into members of
// TDatabase, and writes them back. LoadSettings creates the Settings object for "collection.ini",
// or first takes over an older file through MigrateOldSettings, and ReadSettings then distributes
// the keys. ReadSettings also fixes the access level, on which the later writes depend:
// WriteSettings and SaveDayStatistics do nothing in a read-only collection. The day counters
// resume if the stored day is today and start anew otherwise. Both writers bundle their keys
// between BeginUpdate and EndUpdate and share one way of giving up after a failure. Section and
// key names are repeated in the reading and the writing code and must stay equal.
TCollectionSettings CollectionSettings;

namespace {

// Reads keys with the range of the field they go to. A value outside that range is noted and gives the
// default, and reading goes on: one damaged key must not cost the keys after it (they would otherwise be
// overwritten with defaults when the collection closes).
class TSettingsReader {
public:
  // The reader keeps a reference, so the TIniFile must outlive it; the methods below use it as a
  // local over *Settings and do not replace Settings meanwhile.
  explicit TSettingsReader(const TIniFile& ini) : ini_(ini) {}

  // The bounds are inclusive and the default is tested like a stored value, so a caller must pass
  // a default inside its own range, or an absent key would be reported as damage.
  std::int32_t Integer(const char* section, const char* key, std::int32_t def,
                       std::int64_t low = std::numeric_limits<std::int32_t>::min(),
                       std::int64_t high = std::numeric_limits<std::int32_t>::max()) {
    const int value = ini_.ReadInteger(section, key, def);
    if (value >= low && value <= high) return value;
    // The text is fetched a second time as a string so that the message shows what the file holds,
    // not the number made from it.
    problems_.push_back(std::string(section) + "/" + key + "=" + ini_.ReadString(section, key, "") +
                        ", default " + std::to_string(def));
    return def;
  }
  // The range check comes before the cast, so the cast cannot wrap: a stored 300 gives the default
  // and a line in the report, where a bare cast would give 44.
  std::uint8_t Byte(const char* section, const char* key, std::uint8_t def) {
    return static_cast<std::uint8_t>(Integer(section, key, def, 0, 255));
  }
  std::uint16_t Word(const char* section, const char* key, std::uint16_t def) {
    return static_cast<std::uint16_t>(Integer(section, key, def, 0, 65535));
  }
  bool Bool(const char* section, const char* key, bool def) { return ini_.ReadBool(section, key, def); }
  // Floats, like booleans and strings, pass without a range check and so never add to the report.
  double Float(const char* section, const char* key, double def) { return ini_.ReadFloat(section, key, def); }
  std::string String(const char* section, const char* key, const std::string& def) {
    return ini_.ReadString(section, key, def);
  }
  // Fonts live in the section "Defaults", and the prefix tells one font's keys from another's.
  // Target and default may be the same object, as ReadSettings does for the highlighter font.
  void Font(TFont& target, const char* prefix, const TFont& def) {
    ReadFontFromIni(ini_, target, "Defaults", def, prefix);
  }

  // One message for all the values replaced.
  void Report() const {
    // Const and without side effects on the list: a second call would show the same message again,
    // so each reader reports once, when its reading has ended.
    if (problems_.empty()) return;
    std::string text = "Values out of range in collection.ini were replaced by their defaults:";
    for (const std::string& p : problems_) text += "\r\n" + p;
    ShowError(text);
  }

private:
  const TIniFile& ini_;
  std::vector<std::string> problems_;
};

// Removes one final separator, so "D:\data\" becomes "D:\data" and can be compared with other
// paths as text. A path of a single character is kept, so "\" does not become empty.
std::string WithoutFinalSeparator(std::string path) {
  if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

namespace {
// How often a read of the open collection's settings looks for a change made outside.
constexpr std::uint64_t kSettingsCheckMs = 1000;
}  // namespace

// Three cases: something other than a regular file stands under the name, the regular file exists,
// or nothing is found there. The first two return early; the last tries an older settings file and
// then prepares a new "collection.ini".
void TDatabase::LoadSettings() {
  try {
    const std::string path = CollectionFile("\\collection.ini");
    std::error_code ec;
    // A directory of that name is such a case. The error_code overloads are used so that a failing
    // file query does not throw.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
      // Neither read nor replaced: the session runs on the defaults and keeps its changes in memory only.
      Settings = std::make_unique<TIniFile>(path, true);
      ReadSettings();
      // Once per opening: a repair's opening inside it meets the same file.
      static unsigned long toldOpening = 0;
      // Opening count and path are compared together: the same path in a later opening is reported
      // again, and so is another path in the same opening. ReadSettings has already run by then,
      // so the early return skips nothing but the message.
      static std::string toldPath;
      if (toldOpening == OuterOpeningCount() && toldPath == path) return;
      toldOpening = OuterOpeningCount();
      toldPath = path;
      ShowError("Error reading collection.ini file" + std::string(CRLF) + path + " is not a regular file" + CRLF +
                "The settings of this session are not saved");
      return;
    }
    if (fs::is_regular_file(path, ec)) {
      Settings = std::make_unique<TIniFile>(path);
      // The open collection is locked: its settings change through this program only.
      Settings->SetChangeCheckInterval(kSettingsCheckMs);
      // A file that cannot be read (too large to be settings) is said once and left as it is: the
      // defaults serve, and nothing is written over it.
      if (const std::string error = Settings->LoadError(); !error.empty()) {
        // Set before ReadSettings, so the object is already barred from writing when the first key
        // is asked for.
        Settings->SetReadOnly(true);
        ShowError("Error reading collection.ini file\r\n" + path + ": " + error +
                  "\r\nThe defaults are used and the file is left as it is");
      }
      ReadSettings();
      return;
    }
    // This must come before the new Settings object is made, because the migration uses Settings
    // for the old file and may itself create the "collection.ini" that the next line opens.
    const bool migrated = MigrateOldSettings();
    // Still absent (unless taken over just now); it is written at the close.
    Settings = std::make_unique<TIniFile>(CollectionFile("\\collection.ini"));
    // The same interval as for an existing file, because this object serves the whole session once
    // the file has been written.
    Settings->SetChangeCheckInterval(kSettingsCheckMs);
    // A new collection starts from the defaults, not from what the collection open before left behind
    // (its secondary storage, its day counters).
    if (!migrated) ReadSettings();
    // Reached for collections that had no "collection.ini", migrated ones included. An empty
    // layout name leaves the default layout as it is.
    ICollectionNeighbours& n = CollectionNeighbours();
    const std::string layout = n.TakeNewCollectionLayout();
    if (!layout.empty()) n.SetDefaultLayout(layout);
  } catch (const std::exception& e) {
    // The error is shown and not passed on, so the caller continues. Settings can be null after a
    // failed construction, which is why the read and write methods test it first.
    ShowErrorWithException("Error reading collection.ini file", &e);
  }
}

// Returns true once ReadSettings has run on the old file, and LoadSettings then does not read
// again. False means that no old file was found or that it was not taken over, and the defaults
// have to be loaded.
bool TDatabase::MigrateOldSettings() {
  bool read = false;
  try {
    std::string old;
    // The order is the priority: with both "ks.ini" and "system.ini" present, the first is taken
    // and the second is not looked at. "collection.ini" can still turn up here as a link whose
    // target is gone: LoadSettings, which follows links, saw nothing.
    for (const char* name : {"\\ks.ini", "\\system.ini", "\\collection.ini"}) {
      const std::string path = CollectionFile(name);
      std::error_code ec;
      // What stands under the name itself: a link is not followed to a file elsewhere.
      if (fs::exists(fs::symlink_status(path, ec))) {
        old = path;
        break;
      }
    }
    if (old.empty()) return false;
    // An old file that is no plain file here, states far more than it stores, or that the settings reader
    // refuses is neither read nor taken over: the defaults serve and the file stays as it is.
    std::error_code ec;
    // An empty string means that there is no objection. symlink_status does not follow links, so a
    // link is refused here even if it leads to a regular file.
    std::string refused = fs::is_regular_file(fs::symlink_status(old, ec)) ? FileBeyondStored(old)
                                                                          : std::string("not a regular file");
    if (refused.empty()) {
      Settings = std::make_unique<TIniFile>(old, true);
      refused = Settings->LoadError();
      // Dropped so that ReadSettings cannot take values from a refused file; LoadSettings puts a
      // new object in its place.
      if (!refused.empty()) Settings.reset();
    }
    if (!refused.empty()) {
      // Once per opening: a repair's opening inside it meets the same file.
      static unsigned long toldOpening = 0;
      static std::string toldPath;
      if (toldOpening != OuterOpeningCount() || toldPath != old) {
        toldOpening = OuterOpeningCount();
        toldPath = old;
        ShowError("Error reading from ks.ini" + std::string(CRLF) + old + ": " + refused + CRLF +
                  "The defaults are used and the file is left as it is");
      }
      return false;
    }
    // ReadSettings works on whatever Settings points to, here the old file for a moment. The
    // object is released before that file is copied and removed.
    ReadSettings();
    Settings.reset();
    read = true;
    // The old file goes only when its contents are safe in "collection.ini": all of its sections are
    // taken over (the windows keep theirs in it too), a crash before the close loses nothing, and a
    // collection opened read-only keeps its old file.
    if (CurrentAccessLevel() == alReadOnly || SameText(ExtractFileName(old), "collection.ini")) return true;
    // The copy is made from the raw bytes, not from the keys read above, so keys unknown to
    // ReadSettings survive. A file that cannot be read within the size limit throws, and the old
    // file stays.
    const std::optional<std::string> bytes = ReadSmallFile(old, TIniFile::kMostIniBytes);
    if (!bytes) throw std::runtime_error("Cannot read " + old);
    // Write first, remove second: if the write throws, the removal is not reached and the old file
    // is still there.
    WriteFileAtomically(JoinPath(BasePath, "\\collection.ini"), *bytes);
    RemovePath(old);
  } catch (const std::exception&) {
    ShowError("Error reading from ks.ini");
  }
  // An error after ReadSettings still returns true. The values just read remain in use, and
  // reading the defaults would overwrite them.
  return read;
}

// Has its own reader, its own try block and its own report, so a failure among these keys does not
// stop the rest of ReadSettings, and damaged window values come in a separate message.
void TDatabase::ReadRegistryWindowSettings() {
  if (!Settings) return;
  TSettingsReader r(*Settings);
  TRegistryWindowSettings& w = CollectionSettings.RegistryWindow;
  ICollectionNeighbours& n = CollectionNeighbours();
  try {
    // Without a stored position the window starts 15 percent in from the left and the top: on a
    // screen of 1920 by 1080 that is X 288 and Y 162.
    w.X = r.Integer("Registry", "X", std::int32_t(std::nearbyint(0.15 * n.ScreenWidth())));
    w.Y = r.Integer("Registry", "Y", std::int32_t(std::nearbyint(0.15 * n.ScreenHeight())));
    w.W = r.Integer("Registry", "W", 0);
    w.H = r.Integer("Registry", "H", 0);
    w.Maximized = r.Bool("Registry", "Maximized", false);
    w.MembersWidth = r.Integer("Registry", "MembersWidth", 200);
    w.ElementsHeight = r.Integer("Registry", "ElementsHeight", 150);
  } catch (const std::exception&) {
    ShowError("Cannot read collection.ini file");
  }
  r.Report();
}

// Tests that Settings exists and nothing more. The access level and exceptions are left to the
// caller; WriteSettings calls this after its read-only test and inside its try block.
void TDatabase::WriteRegistryWindowSettings() {
  if (!Settings) return;
  TIniFile& ini = *Settings;
  const TRegistryWindowSettings& w = CollectionSettings.RegistryWindow;
  ini.WriteInteger("Registry", "X", w.X);
  ini.WriteInteger("Registry", "Y", w.Y);
  ini.WriteInteger("Registry", "W", w.W);
  ini.WriteInteger("Registry", "H", w.H);
  ini.WriteBool("Registry", "Maximized", w.Maximized);
  ini.WriteInteger("Registry", "MembersWidth", w.MembersWidth);
  ini.WriteInteger("Registry", "ElementsHeight", w.ElementsHeight);
}

// Header, BasePath and OldFormat must be set before the call, since defaults and the access level
// are taken from them. A value out of range costs that key alone, but an exception leaves the keys
// after it unread, with their previous values.
void TDatabase::ReadSettings() {
  if (!Settings) return;
  TSettingsReader r(*Settings);
  TCollectionSettings& c = CollectionSettings;
  ICollectionNeighbours& n = CollectionNeighbours();
  try {
    const TFont main = n.MainWindowFont();
    r.Font(QuestionFont, "Question Font", main);
    r.Font(AnswerFont, "Answer Font", main);
    r.Font(c.ContentsFont, "Contents Font", main);
    // The default is built in the target itself: the main window's font with colour 255 and bold
    // added. Passing it as target and default lets stored keys replace parts of it.
    HighlighterFont = main;
    HighlighterFont.Color = 255;
    HighlighterFont.Style |= fsBold;
    r.Font(HighlighterFont, "Highlighter Font", HighlighterFont);

    ReadRegistryWindowSettings();

    c.SoundMode = r.Byte("Learning", "Sound Mode", 0);
    // The default is the value in use, not a constant, so a file without the key keeps the sound
    // set before. The keys below that pass their own field as default work the same way.
    c.SuccessSound = r.Integer("Learning", "Success Sound", c.SuccessSound);
    c.FailureSound = r.Integer("Learning", "Failure Sound", c.FailureSound);
    c.RandomizeDrill = r.Bool("Learning", "Randomize drill", true);
    c.SkipDrill = r.Bool("Learning", "Skip drill", false);
    c.AutoSort = r.Bool("Learning", "Auto-sort", c.AutoSort);
    c.AutoPostpone = r.Bool("Learning", "Auto-postpone", c.AutoPostpone);
    LastAutoSort = r.Word("Learning", "Last Auto-sort", 0);
    LastAutoPostpone = r.Word("Learning", "Last Auto-postpone", 0);
    c.BranchRoot = r.Integer("Learning", "Branch root", 0);
    c.SubsetTitle = r.String("Learning", "Subset title", "");
    c.SubsetDate = r.String("Learning", "Subset date", "");
    c.SubsetFile = r.String("Learning", "Subset file", "");
    c.HighlightString = r.String("Learning", "Highlight string", "");
    c.LearningMode = r.Byte("Learning", "Learning mode", 0);
    c.LeechMode = r.Byte("Learning", "Leech mode", 1);
    c.HuntSemiLeeches = r.Bool("Learning", "Hunt SemiLeeches", true);
    c.ZSorting = r.Float("Learning", "Z-Sorting", c.ZSorting);
    c.TSorting = r.Float("Learning", "T-Sorting", c.TSorting);

    // A missing or damaged day becomes 0. That does not match today's number, so the counters
    // start anew rather than continue from an unknown day.
    const std::int32_t day = r.Integer("Stats", "Day", 0, 0, 65535);
    // The session clock starts here on both paths; WriteDayStatistics adds the time since then to
    // DayTime.
    SessionStart = Now();
    if (day == Today()) {
      // Burdens missing from the file fall back to those in the collection header, the same values
      // with which a new day begins.
      DayItemBurden = r.Float("Stats", "Item Burden", Header.ItemBurden);
      DayTopicBurden = r.Float("Stats", "Topic Burden", Header.TopicBurden);
      DayRepetitions = r.Word("Stats", "Repetitions", 0);
      DayLapses = r.Word("Stats", "Lapses", 0);
      DayTime = r.Float("Stats", "Time", 0);
      DayRepTime = r.Float("Stats", "RepTime", 0);
      DayMaxOutstanding = r.Integer("Stats", "Max outstanding", 0);
    } else {
      // A new day begins.
      DayItemBurden = Header.ItemBurden;
      DayTopicBurden = Header.TopicBurden;
      DayRepetitions = DayLapses = 0;
      DayTime = DayRepTime = 0;
      DayMaxOutstanding = 0;
    }

    c.SynchronizeElementWithContents = r.Bool("Navigation", "Synchronize Element with Contents", false);
    c.SynchronizeItemDataWithContents = r.Bool("Navigation", "Synchronize Item Data with Contents", false);
    c.AutoScrollContents = r.Bool("Navigation", "Auto-Scroll Contents", false);
    c.AutoSortContents = r.Bool("Navigation", "Auto-Sort Contents", false);
    c.SynchronizeContentsWithElement = r.Bool("Navigation", "Synchronize Contents with Element", true);
    c.NextElementMode = r.Byte("Navigation", "Next Element Mode", 1);

    c.CurrentCategory = r.Integer("Append", "Current Category", 1);
    c.CurrentTasklist = r.Integer("Append", "Current Tasklist", 1);
    ChildrenPerBranchLimit = r.Word("Append", "Children Limit", 100);

    // Only the three access levels exist; anything else in the file is damage.
    TAccessLevel level = static_cast<TAccessLevel>(r.Integer("Access", "Mode", alFullAccess, 0, 2));
    if (OldFormat) level = alFullAccess;  // the upgrade must be able to write
    // Placed after the upgrade rule so that it has the last word: a read-only collection stays
    // read-only even in the old format.
    if (IsKnoReadOnly()) level = alReadOnly;
    // MigrateOldSettings asks for the access level right after this method to decide whether it
    // may replace the old file, so the level has to be set here.
    SetAccessLevel(level);
    // The record files are opened in the mode of the final level.
    RecordFilesReadOnly = level == alReadOnly;
    c.EditOnClick = r.Bool("Access", "Edit On Click", true);
    c.ActivateOnMouseMove = r.Bool("Access", "Activate on mouse move", false);
    c.UserLevel = r.Byte("Access", "Level", c.UserLevel);
    c.HideNavigation = r.Bool("Access", "Hide Navigation", false);
    c.HideLevel = r.Bool("Access", "Hide Level", false);
    c.CompileLexicon = r.Bool("Access", "Compile Lexicon", false);
    c.DefaultElement = r.Integer("Access", "Default Element", 0);
    c.BlockPlayers = r.Bool("Access", "Block players", false);

    SecondaryPath = r.String("Storage", "Secondary", BasePath);
    // WriteSettings stores an empty string when the secondary storage is the collection's own
    // folder. Read back, it becomes the current BasePath, so a collection moved from "D:\Coll" to
    // "E:\Coll" does not point to its former place.
    if (SecondaryPath.empty()) SecondaryPath = BasePath;
    SecondaryPath = WithoutFinalSeparator(SecondaryPath);

    TextPath = r.String("Path", "Text", JoinPath(BasePath, "\\reports"));
    HTMLPath = r.String("Path", "HTML", "");
    XMLPath = r.String("Path", "XML", "");
    OLEPath = r.String("Path", "OLE", "");
    ImagePath = r.String("Path", "Image", "");
    SoundPath = r.String("Path", "Sound", "");
    VideoPath = r.String("Path", "Video", "");
    StylePath = r.String("Path", "Style", "");
    ScriptPath = r.String("Path", "Script", "");
    BinaryPath = r.String("Path", "Binary", "");
    ImportsPath = r.String("Path", "Imports", "");
    BackupPath = r.String("Path", "Backup", "");
    TransferPath = r.String("Path", "Transfer", "");
    CDLabel = r.String("Path", "CD Label", "");
    ReplaceFilterPath = r.String("Path", "Replace filter", "");

    TranslationName = r.String("Language", "System Translation", "None");
    // The default covers a missing key, this line a key that is present but empty.
    if (TranslationName.empty()) TranslationName = "None";
    TranslationFontName = r.String("Language", "Translation Font", "");
    TranslationCharset = r.Byte("Language", "Translation Font Charset", 1);
    PhoneticName = r.String("Language", "Phonetic Transcription", "NONE");
    PhoneticFontName = r.String("Language", "Phonetic Transcription Font", "Arial");
    c.PhoneticOnMouseMove = r.Bool("Language", "Phonetic transcription on mouse move", false);
    c.TranslationOnMouseMove = r.Bool("Language", "Translation on mouse move", false);
    // The two mouse-move actions exclude each other, and translation wins if the file sets both.
    // For the middle click below it is the other way round: the phonetic transcription wins.
    if (c.TranslationOnMouseMove) c.PhoneticOnMouseMove = false;
    c.TranslateSoundsOnMouseMove = r.Bool("Language", "Translate sounds on mouse move", true);
    c.PhoneticOnMiddleClick = r.Bool("Language", "Phonetic transcription on middle click", false);
    c.TranslationOnMiddleClick = r.Bool("Language", "Translation on middle click", false);
    if (c.PhoneticOnMiddleClick) c.TranslationOnMiddleClick = false;

    c.UseHTMLFont = r.Bool("Defaults", "Use HTML font", true);
    // A translated interface shows hints whatever the file says.
    if (n.InterfaceTranslated())
      n.SetHintsShown(true);
    else
      n.SetHintsShown(r.Bool("Defaults", "Hints", n.HintsShown()));
    c.MarkStatusBorders = r.Bool("Defaults", "Mark status borders", false);
    TextFont = r.Integer("Defaults", "Text Font", 0);
    c.TextAlign = r.Byte("Defaults", "Text Align", 0);
    // This section is "Default", not "Defaults" as for the neighbours. WriteSettings uses the same
    // name; changing it in one place would lose the stored choice.
    c.UseRTL = r.Bool("Default", "Use RTL", false);
    TextBackgroundColor = r.Integer("Defaults", "Text Background Color", -1);
    c.Background = r.Integer("Defaults", "Background", 0);
    c.BackgroundColor = r.Integer("Defaults", "Background Color", -16777200);
    SoundDisplayAt = 255;
    SoundDisplayAt = r.Byte("Defaults", "Sound Display At", SoundDisplayAt);

    c.LastSearchString = r.String("Search", "Last string", "");
    // The key's spelling is part of the file format and the same in WriteSettings; correcting it
    // would leave existing values unread.
    c.LastSearchDefinition = r.String("Search", "Last defnition", "");

    c.FAQFile = r.String("E-mail", "FAQ file", JoinPath(BasePath, "\\reports\\faq.htm"));
    c.MailUser = r.String("E-mail", "User", "User of Korvantis");
    c.MailPrefixes = r.Bool("E-mail", "Prefixes", true);

    c.FilterHTML = r.Bool("Security", "Filter HTML", true);

    // The slots follow TMercyWeight, not the order of these lines: Easiness, default 6, goes to
    // slot 3 and Investment, default 10, to slot 2. The defaults match the start values in
    // TCollectionSettings.
    c.Mercy[mwImportance] = r.Byte("Mercy", "Importance", 5);
    c.Mercy[mwLateness] = r.Byte("Mercy", "Lateness", 1);
    c.Mercy[mwEasiness] = r.Byte("Mercy", "Easiness", 6);
    c.Mercy[mwInvestment] = r.Byte("Mercy", "Investment", 10);
    c.Mercy[mwRecency] = r.Byte("Mercy", "Recency", 8);
    c.Mercy[mwMode] = r.Integer("Mercy", "Mode", 3);

    n.ReadFilters();
    n.UpdateHintsBox();
  } catch (const std::exception&) {
    ShowError("Cannot read collection.ini file");
  }
  // Outside the try block, so the values replaced before an exception are still reported.
  r.Report();
}

namespace {
// A bulk write that failed: the values stay in the object; its next write tries again.
void AbandonSettingsUpdate(TIniFile& ini, const std::exception& e) {
  // The exception may come from a single write or from EndUpdate itself, so the update is closed
  // only if it is still open. A second failure while closing is swallowed, and the first one is
  // reported.
  if (ini.Updating()) {
    try {
      ini.EndUpdate();
    } catch (const std::exception&) {
    }
  }
  ShowErrorWithException("Cannot write system configuration", &e);
}
}  // namespace

// A queue that does not exist counts as empty, so with neither queue loaded the day's work is
// done.
bool TDatabase::DayWorkDone() const {
  const std::int32_t outstanding = OutstandingQueue ? OutstandingQueue->Count() : 0;
  const std::int32_t drill = DrillQueue ? DrillQueue->Count() : 0;
  return outstanding + drill == 0;
}

// Expects the caller to have opened the update and to handle exceptions. It changes no member, so
// it can run many times in a session.
void TDatabase::WriteDayStatistics(TIniFile& ini) {
  ini.WriteInteger("Stats", "Day", Today());
  ini.WriteFloat("Stats", "Item Burden", DayItemBurden);
  ini.WriteFloat("Stats", "Topic Burden", DayTopicBurden);
  ini.WriteInteger("Stats", "Repetitions", DayRepetitions);
  ini.WriteInteger("Stats", "Lapses", DayLapses);
  // The sum is written but DayTime stays as it was. With DayTime 0.02, saves at 0.01 and 0.03 into
  // the session write 0.03 and 0.05; adding to the member would count the first stretch twice.
  ini.WriteFloat("Stats", "Time", DayTime + (Now() - SessionStart));
  ini.WriteFloat("Stats", "RepTime", DayRepTime);
  // A day whose work is done starts its next opening from nothing, as a close leaves it.
  ini.WriteInteger("Stats", "Max outstanding", DayWorkDone() ? 0 : DayMaxOutstanding);
}

void TDatabase::SaveDayStatistics() {
  if (!Settings || CurrentAccessLevel() == alReadOnly) return;
  const std::uint64_t now = TickCount();
  // While work remains, a save follows the last one after 60000 ms at the earliest: after a save
  // at tick 100000, a call at 130000 returns and one at 160000 writes. The flag lets the first
  // call through, and with the work done no call is held back.
  if (dayStatisticsSaved_ && now - dayStatisticsSavedAt_ < 60000 && !DayWorkDone()) return;
  dayStatisticsSaved_ = true;
  // Noted before the write, so a failing write also waits out the minute while work remains,
  // instead of showing its error at each call.
  dayStatisticsSavedAt_ = now;
  TIniFile& ini = *Settings;
  ini.BeginUpdate();
  try {
    WriteDayStatistics(ini);
    ini.EndUpdate();
  } catch (const std::exception& e) {
    AbandonSettingsUpdate(ini, e);
  }
}

// In a read-only collection nothing is written, not even the access mode. Otherwise the keys go
// out as one update, with the names that ReadSettings expects.
void TDatabase::WriteSettings() {
  if (!Settings || CurrentAccessLevel() == alReadOnly) return;
  TIniFile& ini = *Settings;
  const TCollectionSettings& c = CollectionSettings;
  ICollectionNeighbours& n = CollectionNeighbours();
  ini.BeginUpdate();
  try {
    WriteFontToIni(ini, QuestionFont, "Defaults", "Question Font");
    WriteFontToIni(ini, AnswerFont, "Defaults", "Answer Font");
    WriteFontToIni(ini, c.ContentsFont, "Defaults", "Contents Font");
    WriteFontToIni(ini, HighlighterFont, "Defaults", "Highlighter Font");

    WriteRegistryWindowSettings();

    // Keys written at once during the session (the days of the last auto-postpone and auto-sort) would
    // otherwise stand before the others: the section's own keys are written anew, in their order.
    for (const char* key : {"Sound Mode", "Success Sound", "Failure Sound", "Randomize drill", "Skip drill", "Auto-sort",
                            "Auto-postpone", "Last Auto-sort", "Last Auto-postpone", "Branch root", "Subset title",
                            "Subset date", "Subset file", "Highlight string", "Learning mode", "Leech mode",
                            "Hunt SemiLeeches", "Z-Sorting", "T-Sorting"})
      ini.DeleteKey("Learning", key);
    ini.WriteInteger("Learning", "Sound Mode", c.SoundMode);
    ini.WriteInteger("Learning", "Success Sound", c.SuccessSound);
    ini.WriteInteger("Learning", "Failure Sound", c.FailureSound);
    ini.WriteBool("Learning", "Randomize drill", c.RandomizeDrill);
    ini.WriteBool("Learning", "Skip drill", c.SkipDrill);
    ini.WriteBool("Learning", "Auto-sort", c.AutoSort);
    ini.WriteBool("Learning", "Auto-postpone", c.AutoPostpone);
    ini.WriteInteger("Learning", "Last Auto-sort", LastAutoSort);
    ini.WriteInteger("Learning", "Last Auto-postpone", LastAutoPostpone);
    ini.WriteInteger("Learning", "Branch root", c.BranchRoot);
    ini.WriteString("Learning", "Subset title", c.SubsetTitle);
    ini.WriteString("Learning", "Subset date", c.SubsetDate);
    ini.WriteString("Learning", "Subset file", c.SubsetFile);
    ini.WriteString("Learning", "Highlight string", c.HighlightString);
    ini.WriteInteger("Learning", "Learning mode", c.LearningMode);
    ini.WriteInteger("Learning", "Leech mode", c.LeechMode);
    ini.WriteBool("Learning", "Hunt SemiLeeches", c.HuntSemiLeeches);
    ini.WriteFloat("Learning", "Z-Sorting", c.ZSorting);
    ini.WriteFloat("Learning", "T-Sorting", c.TSorting);

    // The member itself is cleared here, whereas SaveDayStatistics writes the 0 and leaves the
    // member for the running session.
    if (DayWorkDone()) DayMaxOutstanding = 0;
    WriteDayStatistics(ini);

    ini.WriteBool("Navigation", "Synchronize Element with Contents", c.SynchronizeElementWithContents);
    ini.WriteBool("Navigation", "Synchronize Item Data with Contents", c.SynchronizeItemDataWithContents);
    ini.WriteBool("Navigation", "Auto-Scroll Contents", c.AutoScrollContents);
    ini.WriteBool("Navigation", "Auto-Sort Contents", c.AutoSortContents);
    ini.WriteBool("Navigation", "Synchronize Contents with Element", c.SynchronizeContentsWithElement);
    ini.WriteInteger("Navigation", "Next Element Mode", c.NextElementMode);

    ini.WriteInteger("Append", "Current Category", c.CurrentCategory);
    ini.WriteInteger("Append", "Current Tasklist", c.CurrentTasklist);
    ini.WriteInteger("Append", "Children Limit", ChildrenPerBranchLimit);

    ini.WriteInteger("Access", "Mode", CurrentAccessLevel());
    ini.WriteBool("Access", "Edit On Click", c.EditOnClick);
    ini.WriteBool("Access", "Activate on mouse move", c.ActivateOnMouseMove);
    ini.WriteInteger("Access", "Level", c.UserLevel);
    ini.WriteBool("Access", "Hide Navigation", c.HideNavigation);
    ini.WriteBool("Access", "Hide Level", c.HideLevel);
    ini.WriteBool("Access", "Compile Lexicon", c.CompileLexicon);
    ini.WriteInteger("Access", "Default Element", c.DefaultElement);
    ini.WriteBool("Access", "Block players", c.BlockPlayers);

    ini.WriteString("Storage", "Secondary", SecondaryPath == BasePath ? std::string() : SecondaryPath);

    ini.WriteString("Path", "Text", TextPath);
    ini.WriteString("Path", "HTML", HTMLPath);
    ini.WriteString("Path", "XML", XMLPath);
    ini.WriteString("Path", "OLE", OLEPath);
    ini.WriteString("Path", "Image", ImagePath);
    ini.WriteString("Path", "Sound", SoundPath);
    ini.WriteString("Path", "Video", VideoPath);
    ini.WriteString("Path", "Style", StylePath);
    ini.WriteString("Path", "Script", ScriptPath);
    ini.WriteString("Path", "Binary", BinaryPath);
    ini.WriteString("Path", "Imports", ImportsPath);
    ini.WriteString("Path", "Backup", BackupPath);
    ini.WriteString("Path", "Transfer", TransferPath);
    ini.WriteString("Path", "CD Label", CDLabel);
    ini.WriteString("Path", "Replace filter", ReplaceFilterPath);

    ini.WriteString("Language", "System Translation", TranslationName);
    ini.WriteString("Language", "Translation Font", TranslationFontName);
    ini.WriteInteger("Language", "Translation Font Charset", TranslationCharset);
    ini.WriteString("Language", "Phonetic Transcription", PhoneticName);
    ini.WriteString("Language", "Phonetic Transcription Font", PhoneticFontName);
    ini.WriteBool("Language", "Phonetic transcription on mouse move", c.PhoneticOnMouseMove);
    ini.WriteBool("Language", "Translation on mouse move", c.TranslationOnMouseMove);
    ini.WriteBool("Language", "Translate sounds on mouse move", c.TranslateSoundsOnMouseMove);
    ini.WriteBool("Language", "Phonetic transcription on middle click", c.PhoneticOnMiddleClick);
    ini.WriteBool("Language", "Translation on middle click", c.TranslationOnMiddleClick);

    ini.WriteBool("Defaults", "Use HTML font", c.UseHTMLFont);
    // With a translated interface the hints are forced on, so their state is not the user's
    // choice. Skipping the key keeps the choice stored earlier.
    if (!n.InterfaceTranslated()) ini.WriteBool("Defaults", "Hints", n.HintsShown());
    ini.WriteBool("Defaults", "Mark status borders", c.MarkStatusBorders);
    ini.WriteInteger("Defaults", "Text Font", TextFont);
    ini.WriteInteger("Defaults", "Text Align", c.TextAlign);
    ini.WriteBool("Default", "Use RTL", c.UseRTL);
    ini.WriteInteger("Defaults", "Text Background Color", TextBackgroundColor);
    ini.WriteInteger("Defaults", "Background", c.Background);
    ini.WriteInteger("Defaults", "Sound Display At", SoundDisplayAt);

    ini.WriteString("Search", "Last string", c.LastSearchString);
    ini.WriteString("Search", "Last defnition", c.LastSearchDefinition);

    ini.WriteString("E-mail", "FAQ file", c.FAQFile);
    ini.WriteString("E-mail", "User", c.MailUser);
    ini.WriteBool("E-mail", "Prefixes", c.MailPrefixes);

    ini.WriteBool("Security", "Filter HTML", c.FilterHTML);
    // Inside the try block, so a failure while the update is being completed also reaches
    // AbandonSettingsUpdate.
    ini.EndUpdate();
  } catch (const std::exception& e) {
    AbandonSettingsUpdate(ini, e);
  }
}

#pragma once
// INI files with the Windows private-profile semantics the program relies on (QSettings is not compatible).
//
// - Section and key names are compared case-insensitively, folding only a-z; names are trimmed of blanks.
// - Values are kept verbatim (commas, brackets, '=' and quotes included); like Windows, blanks and tabs
//   around a value are trimmed when it is read. A line break in a written value ends it (what Windows
//   would read back). Bytes are kept as they are (UTF-8); a UTF-8 byte-order mark and CR LF line ends of an
//   existing file are kept.
// - Every write reaches the file at once (as WritePrivateProfileString does), so two objects on one path
//   see each other's writes: a read reloads the file when it changed (inode, size, modification time, or a
//   write by another object of this process). BeginUpdate/EndUpdate (nested) defer the writes of a bulk
//   save to the outer EndUpdate.
// - The file is written atomically (a temporary file in the same folder, then rename), so a crash leaves
//   the old or the new contents. A failed write throws std::runtime_error with the file name and reason;
//   the values stay in memory, are still read from memory, and the next write or UpdateFile tries again.
//   A file that exists but cannot be read reads as empty, and writing to it throws rather than replace it.
// - Order of sections and keys, comments (';') and blank lines are preserved; a new key goes after the
//   last key of its section, a new section at the end of the file. A missing file reads as empty; the
//   first write creates it (not its folder).
// - Lines before the first section, and lines without '=' are kept but are not keys. With duplicate
//   sections or keys the first one counts (EraseSection and DeleteKey remove all of them).
// - In read-only mode writes, erasures and UpdateFile are ignored silently.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TIniFile {
public:
  explicit TIniFile(std::string fileName, bool readOnly = false);
  // Writes changes still deferred by an unfinished BeginUpdate; errors are swallowed here.
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Decimal, or hexadecimal with "$" or "0x" (up to 32 bits; "$FFFFFFFF" is -1), optionally signed;
  // anything else, and decimal values outside 32 bits, give def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Read as ReadInteger(..., def ? 1 : 0) != 0; written as 1 or 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // '.' as decimal separator whatever the locale ("1,5" with a comma and no point is accepted on reading);
  // written in the shortest form that reads back exactly ("0.5", "1E-30", "1.7E38").
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  void WriteFloat(std::string_view section, std::string_view key, double value);

  // True when the section has at least one key (as the original library answers).
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Key names of a section, in file order, each once.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Section names in file order, each once (empty sections included).
  std::vector<std::string> ReadSections() const;
  // "key=value" lines of a section (the values as ReadString gives them).
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Writes pending changes now (nothing when there are none).
  void UpdateFile();
  void BeginUpdate() { ++updateCount_; }
  // The outer EndUpdate writes the deferred changes (and may throw like a write).
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  // Why the existing file could not be read ("": it was read, or is missing). Such a file reads as empty
  // and is never replaced; a file larger than kMostIniBytes is not read at all.
  std::string LoadError() const;
  static constexpr std::uint64_t kMostIniBytes = std::uint64_t(16) << 20;
  // True while changes have not reached the file (deferred, or a write failed).
  bool Modified() const { return dirty_; }
  // A file no other program is expected to change while it is open (the collection's own settings):
  // reads look at the file for outside changes at most once per interval instead of at every read.
  // Writes of other objects of this process are still seen at once. 0 (the default): every read.
  void SetChangeCheckInterval(std::uint64_t milliseconds) { checkInterval_ = milliseconds; }
  // While one lives, reads of a file with a check interval take values only this process writes (the
  // day counters of a locked collection, read after every repetition): they look for no outside change,
  // whatever the interval; writes of other objects of this process are still seen at once.
  class TOwnValuesScope {
  public:
    explicit TOwnValuesScope(const TIniFile& ini) : ini_(ini) { ++ini_.ownValues_; }
    ~TOwnValuesScope() { --ini_.ownValues_; }
    TOwnValuesScope(const TOwnValuesScope&) = delete;
    TOwnValuesScope& operator=(const TOwnValuesScope&) = delete;

  private:
    const TIniFile& ini_;
  };

private:
  struct Line {
    std::string text;   // as in the file
    bool isKey = false;
    std::string key;    // trimmed, as spelled in the file
    std::string value;  // trimmed
    std::string ending;  // the line's own break as read ("\r\n" or "\n"); empty: the file's
  };
  struct Section {
    std::string name;    // trimmed, as spelled in the file; empty for the lines before the first section
    std::string header;  // the "[name]" line as in the file
    std::string headerEnding;
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> keys;  // folded key -> first line
  };
  struct Stamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0, size = 0, generation = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0;
    // False after this process's own write: the time and size are known, the new file's device and
    // inode are taken from the next look.
    bool identified = true;
    bool operator==(const Stamp&) const = default;
  };

  void Refresh() const;
  void Load() const;
  void Parse(const std::string& content) const;
  Stamp CurrentStamp() const;
  void Reindex(Section& s) const;
  void ReindexSections() const;
  const Section* FindSection(std::string_view section) const;
  const Line* FindKey(std::string_view section, std::string_view key) const;
  Section& GetOrAddSection(std::string_view section);
  std::string Serialize() const;
  void Changed();
  void Flush();

  std::string fileName_;
  std::string generationKey_;
  bool readOnly_ = false;
  int updateCount_ = 0;
  bool dirty_ = false;

  // The file's contents as last loaded or written (mutable: reads reload them).
  mutable std::vector<Section> sections_;  // [0] holds the lines before the first section
  mutable std::unordered_map<std::string, size_t> sectionIndex_;  // folded name -> first section
  mutable bool loaded_ = false;
  mutable bool loadFailed_ = false;
  mutable std::string loadError_;
  mutable std::string eol_ = "\n";
  mutable bool bom_ = false;
  mutable Stamp stamp_;
  // The file's permissions as last loaded or written (-1: not known, or the name is a symbolic link),
  // while no change of this process concerned its name (NameChangeCount): a write then needs no look at
  // them nor at the name.
  mutable int mode_ = -1;
  mutable std::uint64_t modeSeen_ = 0;
  std::uint64_t checkInterval_ = 0;
  mutable std::uint64_t lastCheck_ = 0;  // Clock().TickMs() of the last look at the file
  mutable int ownValues_ = 0;            // TOwnValuesScope objects alive
};

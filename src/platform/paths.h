#pragma once
// Path and name helpers in place of the Windows path routines, and the program folder.
//
// Stored names such as "\info\elinfo.dat" are joined to a folder with JoinPath. Files that exist are found
// case-insensitively by ResolveCaseInsensitive (collections copied from other systems have mixed case).
// All comparisons fold only the ASCII letters a-z; nothing here depends on the locale.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// ---- ASCII case folding (the one helper for case-insensitive names) ----
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
// True when a and b are equal after folding a-z to A-Z (bytes outside ASCII compare exactly).
bool SameText(std::string_view a, std::string_view b);
// <0, 0 or >0 like strcmp, after folding a-z to A-Z.
int CompareText(std::string_view a, std::string_view b);

// ---- joining and separators ----
// base + "/" + rel with exactly one separator between; backslashes of rel become '/', leading separators of
// rel are dropped and base is used without its final separator. An empty base gives rel without its leading
// separators; an empty rel gives base without its final separator. JoinPath("/", "a") is "/a".
std::string JoinPath(std::string_view base, std::string_view rel);
// Backslashes become '/'.
std::string ToNativePath(std::string_view path);
// The path without final separators ('/' or '\'); the root "/" stays "/".
std::string ExcludeTrailingSeparator(std::string_view path);
// The path with one final '/' (nothing added when it already ends in '/' or '\', or is empty).
std::string IncludeTrailingSeparator(std::string_view path);

// ---- parts of a name ----
// Both '/' and '\' count as separators here, so names from Windows collections split as expected.
std::string ExtractFileName(std::string_view path);  // "a/b.txt" -> "b.txt"
std::string ExtractFilePath(std::string_view path);  // "a/b.txt" -> "a/" (with the final separator)
std::string ExtractFileDir(std::string_view path);   // "a/b.txt" -> "a"  (without; "/x" -> "/")
// The extension with its dot, from the last '.' of the name part ("" when none); like the original,
// ".bashrc" gives ".bashrc" and "file." gives ".".
std::string ExtractFileExt(std::string_view path);
// The name with its extension replaced by ext (ext given with its dot, or empty to remove it).
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// ---- finding existing files ----
// The existing path whose components match those of path case-insensitively (ASCII folding). An exact
// match is preferred at every level; among several case-insensitive matches the one first in byte order is
// taken. Returns path unchanged when it exists already (one stat) or when no matching path exists.
std::string ResolveCaseInsensitive(const std::string& path);
// The entry of folder named name in any case, the least of several ("" when none), only folders when
// wantFolder; false when the folder cannot be listed.
bool FindNameInFolder(const std::string& folder, const std::string& name, bool wantFolder, std::string& found);

// ---- writing files that must not be torn ----
// A name for a temporary file in dir that is renamed over one of its files when whole: ".~" pid "-" counter
// ".tmp". The first call for a folder in a run removes the temporaries that killed writers left there.
std::string TemporaryNameIn(const std::string& dir);
// Tests: the process goes on as a new run, as after a kill: every folder is swept again at its next
// temporary, this process's temporaries made so far counted as a killed writer's.
void EndRunOfTemporaryWritersForTests();
// Writes content to a file in the same folder that has no name yet (a named temporary where the file
// system makes none), flushes it to disk and names it path when whole: a new file takes the name at once,
// a replacement is named beside path and renamed over it. A crash leaves the old or the new contents, and
// a kill during the write leaves nothing beside them. An existing file keeps its permissions; through a symbolic link
// the file it points to is replaced. The folder is not created. Failure: std::runtime_error naming the file
// and the reason; the old file is then untouched and no temporary file is left.
void WriteFileAtomically(const std::string& path, std::string_view content);
// The same, for a caller that knows the permissions of the file there and that the name is no symbolic
// link (knownMode, -1: not known, both looked up); returns the permissions the file was written with, -1
// when it did not exist before (the umask chose them) or was reached through a link.
int WriteFileAtomically(const std::string& path, std::string_view content, int knownMode);
// The modification time a replacement gave its file (nsec -1: the system's own, not known).
struct TFileModified {
  std::int64_t sec = 0, nsec = -1;
};
// The same, the new file stamped with the time now, which modified tells: a caller comparing time stamps
// later knows the file's without a look at it.
int WriteFileAtomically(const std::string& path, std::string_view content, int knownMode, TFileModified& modified);
// The same replacement written in pieces, for a file too large to be built in memory first: Write adds
// to the unnamed (or temporary) file, Commit flushes it and puts it under path. Destroyed uncommitted (after a
// failure or an interruption), it removes the temporary file and leaves path as it was. Failures throw
// std::runtime_error as WriteFileAtomically's do.
class TAtomicFileWriter {
public:
  // knownMode: the permissions of the file at path when the caller knows them and that path is no
  // symbolic link (-1: both looked up).
  explicit TAtomicFileWriter(const std::string& path, int knownMode = -1);
  ~TAtomicFileWriter();
  // The permissions of the file replaced, given to the new one; -1 when there was none or it was reached
  // through a symbolic link (the name then needs the look again at the next replacement).
  int Mode() const { return mode_; }
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;
  void Write(std::string_view bytes);
  // Writes at offset, and sets the length: a copy keeps a sparse file's holes as holes.
  void WriteAt(std::string_view bytes, off_t offset);
  void Resize(off_t length);
  // Gives the new file the time now as its modification time (no write may follow); false when the
  // system refused, the time then being the last write's.
  bool StampModified(TFileModified& modified);
  // Gives the new file this modification time (no write may follow); false when the system refused.
  bool SetModified(const struct timespec& modified);
  // flush false: the new file is not flushed to the device first (a kill still leaves the old or the new
  // file; a power cut may not), for a copy whose source stays.
  void Commit(bool flush = true);

private:
  [[noreturn]] void Fail(const std::string& what, int err) const;
  [[noreturn]] void Abandon(const std::string& what);
  std::string path_, target_, tmp_, dir_;
  int fd_ = -1;
  int mode_ = -1;
  bool exists_ = false;
  // The new contents are in a file with no name until Commit: a kill leaves no temporary behind.
  bool unnamed_ = false;
};
// The whole file as bytes; std::runtime_error ("Cannot read " + path) when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The whole file as bytes when it holds at most bound bytes; nullopt with errno set when it cannot be read,
// EFBIG when it states or holds more (nothing beyond the bound is read).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t bound);

// ---- the program folder ----
// $KORVANTIS_HOME, else $XDG_DATA_HOME/korvantis (when absolute), else ~/.local/share/korvantis;
// without a final separator. Not created here.
std::string ProgramFolder();
// ProgramFolder(), created with its parents when missing; throws std::runtime_error when that fails.
std::string EnsureProgramFolder();
// Tests: a fixed program folder instead of the environment's; an empty string restores the normal rule.
void SetProgramFolderForTests(const std::string& folder);
// Tests: called whenever ProgramFolder() falls back past KORVANTIS_HOME to the user's own folder, so that a
// test that set no folder of its own fails instead of touching the user's. Null: no watch. Returns the
// watch it replaces.
using TFolderWatch = void (*)();
TFolderWatch WatchProgramFolderFallback(TFolderWatch watch);

#pragma once
// The system calls that change files, as the file layer makes them: each is the call of the same name
// unless a test has armed a fault, which makes the matching calls fail the way a full disk (or a
// refused folder) makes them fail, whoever runs the test. A write that reaches the end of the space
// stores what fits and returns the short count; the next one fails, as on a real full disk.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

enum TFileCall : unsigned {
  fcOpenForWrite = 1,  // open of an existing file for writing
  fcCreate = 2,        // open that creates the file
  fcWrite = 4,
  fcFlush = 8,         // fsync, fdatasync
  fcRename = 16,
  fcResize = 32,       // ftruncate
  fcEveryCall = 63,
  fcOpenForRead = 64,  // open of a file for reading only (never part of fcEveryCall)
};

struct TWriteFault {
  int error = ENOSPC;
  unsigned calls = fcEveryCall;  // the kinds of call that can fail
  std::string pathPart;          // only files whose path holds this text ("": every file)
  long fromCall = 1;             // the matching call of this number (1-based) and every later one fail
  // >= 0: a full disk with this many bytes free. Writes store what fits beyond the files' ends (a
  // write inside a file needs no space), growing resizes fail when it does not fit; opens, flushes and
  // renames pass (fromCall is not used).
  long long spaceLeft = -1;
};

// Arms the fault for the calls made from now on; the counts start at 0.
void ArmWriteFault(const TWriteFault& fault);
void DisarmWriteFault();
// The matching calls seen since the fault was armed (made or failed).
long WriteFaultCalls();
// Free bytes of the file system holding folder; with a full disk armed (spaceLeft >= 0) for files the
// folder's path would hold, the room left on it. Throws std::filesystem::filesystem_error.
long long FreeSpace(const std::string& folder);

// The errno of an open refused because the name is no regular file: a FIFO, a device or a socket
// (a folder gives EISDIR). Reading one could wait for ever or never end.
inline constexpr int kNotRegularFile = EMEDIUMTYPE;
// The reason a call failed with err, as a message names it: "not a regular file" for kNotRegularFile,
// else the system's text.
std::string FileErrorText(int err);
// Why a name from outside is refused before it is opened: EISDIR for a folder, kNotRegularFile for a pipe,
// a device or a socket (through links); 0 for a regular file or a name that holds nothing.
int NotRegularFileError(const std::string& path);
// The category of errno values as this layer tells them: the generic one (its conditions are generic
// ones), whose message for kNotRegularFile is FileErrorText's.
const std::error_category& FileErrorCategory();

// Opens only regular files (unless flags ask for O_DIRECTORY): what is found under the name is asked
// its type without waiting on it, and anything else is refused with kNotRegularFile (EISDIR for a
// folder) before a read or write could block on it. st, when given, receives the opened file's status
// from that look (the caller need not ask again). Emptying (O_TRUNC) a file that has other names too
// (hard links) in a guarded place (see GuardWrites) gives the name a new file with the same permissions
// instead, and opening such a file to write it in place (to append, to update) gives the name a copy of its
// own first (FileOpenOwnCopy), so that the other names keep the old contents.
int FileOpen(const std::string& path, int flags, mode_t mode = 0666, struct stat* st = nullptr);
// Hands put each block of the data the open file in stores (size bytes long, at most block bytes at a
// time) with its offset, the holes passed over: a sparse file costs only what it holds; a file system
// without holes gives it all as data. False with errno set when a read fails or put refuses.
bool ReadStoredBlocks(int in, off_t size, std::size_t block, const std::function<bool(std::string_view, off_t)>& put);
// The open file's bytes (size of them stated) as far as the end of its last stretch of data, read by
// ReadStoredBlocks: a hole between stretches reads as zero bytes; a hole at the end is not read, nor the zero
// bytes that end the data before it (the file system rounds data to whole blocks). False with errno set when
// a read fails, EFBIG when the data reaches past limit bytes (nothing past the limit is held).
bool ReadFileData(int in, off_t size, std::size_t limit, std::string& out);
// Gives path, whose file is open for reading as from and has other names too, a copy of its own (same
// contents, holes and permissions, flushed) put under the name by a rename, and returns the copy opened
// with flags (st, when given, its status); the other names keep the old file. -1 with errno when the copy
// could not be made (the name is then unchanged) or the file is locked by an opener (EWOULDBLOCK).
int FileOpenOwnCopy(const std::string& path, int from, int flags, struct stat* st = nullptr);
// FileOpen for reading as a stdio stream ("rb"); null with errno set when it does not open.
std::FILE* FileOpenForReading(const std::string& path);
// FileOpen without following a symbolic link first, then through it when the name is one (throughLink):
// a file opened under its own name can later be replaced without a look at the name.
int FileOpenOwnName(const std::string& path, int flags, bool& throughLink, mode_t mode = 0666,
                    struct stat* st = nullptr);
// Makes a new file in folder named prefix, six random letters and suffix, opened for reading and
// writing. The name is made there and then (O_EXCL, O_NOFOLLOW): a file, link or pipe that another user
// placed in a shared folder is never opened or followed. Returns the descriptor and sets path; -1 with
// errno when none could be made.
int FileCreateUnique(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path, mode_t mode = 0600);
// This run's own temporary folder, made (mode 0700, a new name under TMPDIR or /tmp) at the first call and
// removed with what it holds when the program ends; made again when TMPDIR changed or it was removed. For
// working files that have no place in a collection that takes no writes. exists tells whether it is there.
std::string SessionTempFolder(bool* exists = nullptr);
// A new file in folder that has no name yet (O_TMPFILE), open for reading and writing: a process killed
// before it is named leaves nothing behind. -1 with errno set; EOPNOTSUPP, EISDIR or EINVAL say the file
// system makes none, and the caller falls back to a named temporary. Gated and faulted as a create.
int FileOpenUnnamed(const std::string& folder, mode_t mode = 0666);
// Gives the unnamed file open as fd the name to, which must not exist yet (EEXIST otherwise). Gated and
// faulted as a rename to that name.
int FileLinkUnnamed(int fd, const std::string& to);
ssize_t FileWrite(int fd, const void* data, size_t count);
ssize_t FileWriteAt(int fd, const void* data, size_t count, off_t offset);
int FileSync(int fd);  // fdatasync
int FileSyncAll(int fd);  // fsync
int FileRename(const std::string& from, const std::string& to);
// renameat2 with RENAME_EXCHANGE: swaps the two names in one step. Faulted as a rename to b, and nothing
// else (the caller gates and notes the change).
int FileExchangeNames(const std::string& a, const std::string& b);
int FileResize(int fd, off_t length);
// Writes all count bytes at the descriptor's position (offset < 0) or at offset, going on after short
// writes; false with errno set when the system refused the rest.
bool FileWriteAll(int fd, const void* data, size_t count, off_t offset = -1);
// Reads count bytes at offset, going on after short reads and interruptions, up to the end of the file.
// Returns the bytes read; error is the errno of a read the system refused, 0 when none was.
size_t FileReadAt(int fd, void* data, size_t count, off_t offset, int& error);
// Writes data as the file at path (created when missing; emptied first, or appended to when append);
// throws std::system_error naming the file. Files that must not be torn are replaced with
// WriteFileAtomically instead.
void WriteFileData(const std::string& path, std::string_view data, bool append = false);
// Whether this process may write the file or folder (access W_OK); an armed fault on opening it for
// writing answers no.
bool FileWritable(const std::string& path);

// Closes a descriptor; writes of it still waiting in a gathering go to the system first.
int FileClose(int fd);
// fstat after the waiting writes went out, so the length it gives counts them.
int FileStat(int fd, struct stat* st);

// While one is open on a thread, that thread's positioned writes (FileWriteAt, FileWriteAll at an
// offset) wait in memory and go to the system together, as one chain of linked io_uring writes in the
// order they were made: the kernel runs each only after the one before it stored all its bytes, so a
// crash leaves the files as the single writes would. The caller hears of a waiting write as written.
// Every other call of this layer (opens, reads, flushes, resizes, renames, closes of a descriptor that
// has writes waiting, FileStat) sends what waits first. A write that the chain did not complete, and
// every one after it, goes again as single calls in order: the files end as the single calls leave them
// and a refusal counts (RefusedWriteCount) as theirs do. Without io_uring (an older kernel, a refused
// setup), with ForcePlainWrites or for the files an armed fault reaches, each write is its own call.
class TGatheredWrites {
public:
  TGatheredWrites();
  ~TGatheredWrites();  // sends what waits
  TGatheredWrites(const TGatheredWrites&) = delete;
  TGatheredWrites& operator=(const TGatheredWrites&) = delete;
  // The message of the first write the system refused since the outermost gathering opened ("": none).
  std::string FirstRefusal() const;
};
// Sends the writes waiting on this thread now; false when one was refused.
bool SubmitGatheredWrites();
// Tests: true makes every write a call of its own, as without io_uring.
void ForcePlainWrites(bool plain);
// Whether a gathering opened now would gather (io_uring set up, not forced off).
bool WritesGather();
// The io_uring_enter calls this layer has made so far.
long GatheredSubmitCalls();
// Tests: called after the kernel's completions of a chain and before what it did not complete goes
// again (the moment a crash could pick).
extern std::function<void()> GatheredCompletionsHook;

// Whether err is the system refusing to store data (a full disk or quota, a read-only or failing
// device, no permission), not a fault of the program.
bool IsRefusedWrite(int err);
// Calls of this layer that the system refused so far (see IsRefusedWrite), faults included, and in a
// guarded place (see GuardWrites) those whose file had no place there (a folder or a pipe under its name,
// a file where its folder should be): a collection that met one is checked at its next opening, as after
// a crash.
long RefusedWriteCount();

// The gate of an open collection's writes. After the first write the system refuses in one of the guarded
// places (a folder ending in '/', or a file), or one whose file has no place there (EISDIR, ENOTDIR,
// kNotRegularFile), every later call of this layer that would change a file
// there (a write, a resize, a rename, an opening that creates or empties a file, a deletion through the
// file helpers) fails at once with the refusal's error, touching nothing, even when space has come back,
// until GuardWrites is called again (the collection opened again). A write refused so stops every write
// path at once: no file gets the half of a change whose other half was refused.
void GuardWrites(const std::vector<std::string>& places);
void UnguardWrites();
// Whether path lies under a guarded place.
bool WriteGateGuards(const std::string& path);
// Whether the gate closed after a refusal, for path under a guarded place ("": any).
bool WriteGateClosed(const std::string& path = {});
// The refusal that closed the gate ("Cannot write PATH: ..."; "" while open).
std::string WriteGateReason();
// Refusals in the guarded places since the gate was set: the one that closed it and every call refused
// after it.
long WriteGateRefusals();
// Grows each time the gate is set or closes: what was said of one closing is not said again.
unsigned long WriteGateGeneration();
// For paths outside this layer's calls (deletions, moves): true, with errno set and the call counted as
// refused, when the closed gate refuses a change of path.
bool WriteGateRefuses(const std::string& path);
// While one lives, the gate lets this thread's calls pass: putting back what a refused write left
// (cutting a torn record, a bulk add's take-back) belongs to the refusal, not to a later write.
class TWriteGateBypass {
public:
  TWriteGateBypass();
  ~TWriteGateBypass();
  TWriteGateBypass(const TWriteGateBypass&) = delete;
  TWriteGateBypass& operator=(const TWriteGateBypass&) = delete;
};

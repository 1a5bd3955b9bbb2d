#pragma once
// The one way the program hands files and addresses to the desktop, and the policy that decides what
// may go there. Web and mail addresses and plain documents open at once; anything that could start a
// program (executables, launchers, scripts, unknown schemes) opens only after the user agreed; a
// program is started with an argument list, never through a shell. Names that come from outside files
// are reduced to plain names inside a known folder before they are used.
#include <functional>
#include <string>
#include <vector>

// ---- the policy ----
// Addresses that may be handed to the desktop without asking: web and mail links, and existing
// documents that are neither programs nor launchers.
bool SafeToOpen(const std::string& address);
// An address that could start a program when the desktop opens it.
bool CouldStartProgram(const std::string& address);
// The address holds one of the keys "KorvantisElementNo=(", "KorvantisElementTitle=(",
// "KorvantisRegistryMember=(", "KorvantisSlotFile=(" (the element window follows those itself).
bool IsCollectionLink(const std::string& address);
// folder + name when name is a plain file name (no folder part, not "." or ".."); empty otherwise.
std::string PlainNameInFolder(const std::string& folder, const std::string& name);
// folder + name when name is a plain file name (no folder part, not "." or "..") whose extension is
// one of extensions (compared without case, given with their dots); empty otherwise.
std::string PlainFileInFolder(const std::string& folder, const std::string& name,
                              const std::vector<std::string>& extensions);

// Local files that outside content names beyond its own folder (an imported file's parts, a page's
// pictures, a local page's "file:" references) come in only when the user agrees. One question names
// them (the first twenty and how many more): subject says what names them ("The page to import"),
// without what comes in on No ("the page"). True when the user agreed or nothing is named.
bool OutsideFilesAgreed(const std::string& subject, const std::vector<std::string>& files, const std::string& without);
// A file that outside content names: the caller's key for it, its path (as shown in the question) and
// whether that path was resolved to its real place (an unresolved one counts as outside).
struct TNamedFile {
  std::string Key;
  std::string Path;
  bool Resolved = true;
};
// The keys of the files that lie outside every folder given, and the user's answer about them.
struct TOutsideFiles {
  std::vector<std::string> Keys;
  bool Agreed = true;
};
// Sorts files into inside (a resolved path within one of folders, both canonical) and outside, and asks
// about the outside ones in one question (OutsideFilesAgreed).
TOutsideFiles AskAboutOutsideFiles(const std::string& subject, const std::vector<TNamedFile>& files,
                                   const std::vector<std::string>& folders, const std::string& without);
// The local path of a "file:" address ("file:///p", "file://localhost/p", percent escapes decoded);
// empty for any other address.
std::string FileAddressToPath(const std::string& address);

// ---- the service ----
// Opens an outside address by the policy above, asking before anything that could run a program;
// true when it was handed to the desktop or started.
bool OpenExternal(const std::string& address);
inline bool OpenExternalLink(const std::string& address) { return OpenExternal(address); }
// Opens only what is safe to open; anything else is refused with "Cannot access this URL:".
void OpenURL(const std::string& address);
// Runs the program or script file of a component after asking; true when started.
bool StartProgramFile(const std::string& file);

// The shell verbs. Results: above 32 success; 32 or less a failure code of ShowDosError (2 file not
// found, 5 access denied, 31 nothing to open it with); 0 when the user declined to run a program.
// "Edit" opens a document as "Open" does and never runs anything (the desktop has no edit verb).
int ShellExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder,
                     const std::string& verb, int showCommand);
int ShellExecuteDefault(const std::string& file);
int ShellEditFile(const std::string& file);
int ShellOpenFile(const std::string& file);
// Opens a regular local file as text in the desktop's text editor (never runs it); false when it was not
// opened.
bool OpenInTextEditor(const std::string& file);

// Starts a program file with arguments; tests replace it. True when started.
extern std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> ProgramStarter;

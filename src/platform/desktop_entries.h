#pragma once
// The desktop's program for a local file, read from its desktop entry: the default application that the
// desktop's MIME database names for the file's type, looked up in the XDG data folders, and started by us
// with an argument list. In place of handing the file to the desktop's opener, which falls back on
// programs that run in the terminal the program was started from, and which cannot tell that the program
// it handed the file to refused to run (a browser started by root).
#include <string>
#include <vector>

struct TDesktopHandler {
  std::string Entry;                   // the desktop entry's file
  std::string Name;                    // its "Name"
  std::string Program;                 // the program's full path
  std::vector<std::string> Arguments;  // the Exec line after the program, field codes still in
  bool Terminal = false;               // the program runs in a terminal
};

// Reads an application entry; false when the file is no entry of an installed program to run.
bool ReadDesktopEntry(const std::string& entryFile, TDesktopHandler& handler);
// The entry file of a desktop file id ("vim.desktop", "kde4-kate.desktop" for "kde4/kate.desktop") in the
// applications folders of the XDG data folders; empty when there is none.
std::string FindDesktopEntry(const std::string& desktopId);
// The desktop's default program for the local file at path: the entry named for its MIME type, else for
// the nearest type it is a kind of; false when the desktop names none that is installed.
bool FindDesktopHandler(const std::string& path, TDesktopHandler& handler);
// The desktop's default program for plain text (its text editor), for any file shown as its text.
bool FindTextEditorHandler(TDesktopHandler& handler);
// Whether the program takes an address (%u, %U) rather than a file path (an address keeps an anchor).
bool DesktopHandlerTakesAddress(const TDesktopHandler& handler);
// The arguments that start the program on one file: path for %f and %F, address for %u and %U, the path
// appended when the line names no file; the other field codes filled or dropped as the entry format says.
std::vector<std::string> DesktopHandlerArguments(const TDesktopHandler& handler, const std::string& path,
                                                 const std::string& address);
// Starts the program on the file; true when it took it: it ended well, or it still runs after waitMs.
bool OpenWithDesktopHandler(const TDesktopHandler& handler, const std::string& path, const std::string& address,
                            int waitMs = 1500);
// The arguments of an Exec value by the entry format's quoting; false when a quote is left open.
bool SplitDesktopExec(const std::string& exec, std::vector<std::string>& arguments);

#pragma once
// The desktop's registrations in place of the Windows registry: the ".kno" file type (a .desktop file and
// a shared-mime-info entry in the XDG data folder) and the one-shot restart at the next logon (an XDG
// autostart entry that the next start removes). GUI-free.
//
// What this offers start-up and shutdown:
// - RegisterKnoAssociation(executable): at each start (errors are silent). Asks before taking the file type
//   over from another installed executable.
// - WriteRunOnceEntry(executable): when the desktop session ends (QGuiApplication::commitDataRequest).
// - RemoveRunOnceEntry(): early at each start, so the entry starts the program once only.
#include <string>
#include <vector>

#include "platform/xdg_folders.h"

// The files written.
std::string KnoDesktopFilePath();   // <data>/applications/korvantis.desktop
std::string KnoMimeFilePath();      // <data>/mime/packages/korvantis.xml
std::string RunOnceEntryPath();     // <config>/autostart/korvantis-runonce.desktop
inline constexpr const char* KnoMimeType = "application/x-korvantis-collection";

// The executable named by the Exec line of an existing korvantis.desktop (empty when none).
std::string RegisteredExecutable();
// ConfirmDefaultProgramChange: empty -> true; the running executable itself -> false; an existing other
// file -> asks "Do you want to change your default Korvantis?"; a missing one -> true.
bool ConfirmDefaultProgramChange(const std::string& registered, const std::string& executable);
// Writes the .desktop file and the mime entry when confirmed, and refreshes the desktop's databases when
// their tools are installed. Returns whether the association now names executable. Failures are silent.
bool RegisterKnoAssociation(const std::string& executable);

// The autostart entry that starts executable once at the next logon (atomic write). False on failure.
bool WriteRunOnceEntry(const std::string& executable);
// Removes the entry; true when one was removed.
bool RemoveRunOnceEntry();

// The user's desktop folder (XDG user dirs), else ~/Desktop.
std::string XdgDesktopFolder();
// Launchers of the executable on the desktop ("korvantis.desktop", executable) and in the menu (the
// file type's launcher, written when missing). Returns the files written; failures throw.
std::vector<std::string> InstallShortcuts(const std::string& executable);

// A path quoted for a .desktop Exec line (reserved characters escaped).
std::string DesktopExecQuote(const std::string& path);

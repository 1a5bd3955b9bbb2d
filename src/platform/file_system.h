#pragma once
// What the file routines need of Linux beyond std::filesystem: the mount table (in place of drive
// letters, drive types and mapped network drives) and exclusive locks on open files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TMountEntry {
  std::string source;      // "/dev/sda1", "//server/share", "server:/export", "tmpfs"
  std::string mountPoint;  // "/", "/media/usb"
  std::string fsType;      // "ext4", "cifs", "iso9660", ...
};

// The lines of /proc/self/mountinfo (or of a text in that format), with the octal escapes of names
// ("\040" for a blank) decoded. Unreadable lines are skipped.
std::vector<TMountEntry> ParseMountInfo(std::string_view text);
// The mounts of this process; empty when /proc cannot be read.
std::vector<TMountEntry> ReadMountTable();
// Tests: the mounts read from this text (in the format of /proc/self/mountinfo) until reset with nullopt.
void SetMountInfoForTests(std::optional<std::string> text);
// The mount that holds path (the longest mount point that is a folder prefix of it); null when the
// table has none. path must be absolute and normalised.
const TMountEntry* MountOfPath(const std::vector<TMountEntry>& mounts, const std::string& path);

// Opens path for reading and takes an exclusive lock on it, without waiting. Returns the descriptor,
// or -1 with error set: "busy" when another holder has the lock, else the system's reason.
int OpenWithExclusiveLock(const std::string& path, std::string& error);
// Closes a descriptor from OpenWithExclusiveLock (which ends the lock); false with error on failure.
bool CloseLockedFile(int handle, std::string& error);

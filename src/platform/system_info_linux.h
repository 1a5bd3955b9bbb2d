#pragma once
// What the system tells about itself on Linux: the distribution and kernel, the user, the host,
// file-system ids and network interfaces. Parsers take texts so that tests can feed samples.
#include <cstdint>
#include <string>

// PRETTY_NAME of an os-release text, else NAME and VERSION joined by a blank; empty when neither.
std::string ParseOsReleaseName(const std::string& text);
// The distribution's name from /etc/os-release (or /usr/lib/os-release).
std::string ReadOsReleaseName();

struct TKernelInfo {
  std::string sysname;   // "Linux"
  std::string release;   // "6.8.0-45-generic"
  std::string machine;   // "x86_64"
};
bool ReadKernelInfo(TKernelInfo& info);

// The full name of a passwd GECOS field: its first comma-separated part, with "&" standing for the
// login name with its first letter in upper case.
std::string GecosFullName(const std::string& gecos, const std::string& login);
// The login name of the effective user (from passwd, else $USER / $LOGNAME).
std::string LoginUserName();
// The user's full name from the passwd GECOS field; empty when none is set.
std::string UserFullName();

// The host name, at most maxLength bytes; empty when unknown.
std::string LocalHostName(std::size_t maxLength = 255);
// The dotted IPv4 address of the host's first address; empty when the name does not resolve.
std::string FirstIPv4Address(const std::string& host);
// The id of the file system holding path (as the system reports it); false when unreadable.
bool FileSystemId(const std::string& path, std::uint32_t& id);
// True when an interface other than the loopback is up.
bool NetworkInterfaceUp();
// The running program's file.
std::string ExecutablePath();

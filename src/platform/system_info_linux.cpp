/*
 * Asks the C library and a few system files about the distribution, kernel, user, host and
 * network. Most functions stand alone; the distribution's name goes from file text through
 * ParseOsReleaseName to OsReleaseValue, and both user names come from one passwd lookup in
 * ReadPasswd. A failed system call is reported as an empty string or false.
 */
#include "platform/system_info_linux.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/paths.h"

namespace {

// The value of KEY=value in an os-release text, with shell-style quotes removed.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The comparison starts at the line's first character and includes the equals sign, so NAME
    // matches neither PRETTY_NAME nor a longer key that begins with NAME.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      const char q = v.front();
      v = v.substr(1, v.size() - 2);
      if (q == '"') {
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
          // Drops the backslash and keeps the character after it; a lone backslash at the end
          // stays. Single-quoted values skip this, as in a shell.
          if (v[i] == '\\' && i + 1 < v.size()) ++i;
          out += v[i];
        }
        v = out;
      }
    }
    return v;
  }
  return {};
}

struct PasswdEntry {
  std::string name;
  std::string gecos;
};

bool ReadPasswd(PasswdEntry& entry) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size.
  std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  // ERANGE means the buffer was too small. Starting from 16384 bytes it doubles at most six times,
  // to 1 MiB, where the last attempt is made.
  while (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (!result) return false;
  // The pw fields point into buf, which ends with this function, so the texts are copied.
  entry.name = pw.pw_name ? pw.pw_name : "";
  entry.gecos = pw.pw_gecos ? pw.pw_gecos : "";
  return true;
}

}  // namespace

std::string ParseOsReleaseName(const std::string& text) {
  std::string pretty = OsReleaseValue(text, "PRETTY_NAME");
  if (!pretty.empty()) return pretty;
  std::string name = OsReleaseValue(text, "NAME");
  const std::string version = OsReleaseValue(text, "VERSION");
  if (!name.empty() && !version.empty()) return name + " " + version;
  return name.empty() ? version : name;
}

std::string ReadOsReleaseName() {
  constexpr std::size_t kOsReleaseBound = 1 << 16;
  std::string text = ReadSmallFile("/etc/os-release", kOsReleaseBound).value_or("");
  // A missing and an empty first file both lead to the second.
  if (text.empty()) text = ReadSmallFile("/usr/lib/os-release", kOsReleaseBound).value_or("");
  return ParseOsReleaseName(text);
}

bool ReadKernelInfo(TKernelInfo& info) {
  struct utsname u {};
  if (uname(&u) != 0) return false;
  info.sysname = u.sysname;
  info.release = u.release;
  info.machine = u.machine;
  return true;
}

std::string GecosFullName(const std::string& gecos, const std::string& login) {
  const std::string first = gecos.substr(0, gecos.find(','));
  std::string out;
  for (char c : first) {
    // With login root, the field "& Admin" becomes "Root Admin". Only the letters a to z are
    // raised, whatever the locale.
    if (c == '&') {
      std::string cap = login;
      if (!cap.empty() && cap[0] >= 'a' && cap[0] <= 'z') cap[0] = char(cap[0] - 32);
      out += cap;
    } else {
      out += c;
    }
  }
  return out;
}

std::string LoginUserName() {
  PasswdEntry e;
  if (ReadPasswd(e) && !e.name.empty()) return e.name;
  for (const char* var : {"USER", "LOGNAME"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return {};
}

std::string UserFullName() {
  PasswdEntry e;
  if (!ReadPasswd(e)) return {};
  return GecosFullName(e.gecos, e.name);
}

std::string LocalHostName(std::size_t maxLength) {
  char buf[256] = {};
  // The last byte is held back and stays zero, so the text is terminated even if the name was cut.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string host(buf);
  if (host.size() > maxLength) host.resize(maxLength);
  return host;
}

std::string FirstIPv4Address(const std::string& host) {
  if (host.empty()) return {};
  struct addrinfo hints {};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return {};
  char text[INET_ADDRSTRLEN] = {};
  std::string address;
  const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
  freeaddrinfo(list);
  return address;
}

bool FileSystemId(const std::string& path, std::uint32_t& id) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return false;
  // Keeps the low 32 bits where f_fsid is wider.
  id = std::uint32_t(st.f_fsid);
  return true;
}

bool NetworkInterfaceUp() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  // IFF_UP tells that the interface is enabled, not that it reaches a network.
  for (auto* a = list; a; a = a->ifa_next)
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) {
      up = true;
      break;
    }
  freeifaddrs(list);
  return up;
}

std::string ExecutablePath() {
  std::error_code ec;
  // The error_code form turns an unreadable link into an empty result instead of an exception.
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

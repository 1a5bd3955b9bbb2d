#pragma once
// Downloads a web address into a file while the caller waits in a local event loop (windows, timers
// and input are served meanwhile). Only http and https; redirects may not leave them. The data goes
// to a temporary file in the target's folder that is renamed over the target only when the download
// arrived whole, so a failed download keeps the old file.
#include <cstdint>
#include <functional>
#include <string>

struct TDownloadLimits {
  int timeoutMs = 120000;                       // the whole download
  std::int64_t maxBytes = 512ll * 1024 * 1024;  // more is refused
  // Asked a few times a second: true stops the download (the user pressed Esc).
  std::function<bool()> cancelled;
};

// received and total (-1 when unknown) bytes, as data arrives.
using TDownloadProgress = std::function<void(std::int64_t received, std::int64_t total)>;

// True when the file now holds the download; otherwise error says why and the old file is untouched.
bool HttpDownloadToFile(const std::string& address, const std::string& file, const TDownloadLimits& limits,
                        const TDownloadProgress& progress, std::string& error);

#pragma once
// The free space of a file system as EnoughDiskSpace sees it; tests put a probe of their own in place.
#include <cstdint>
#include <functional>
#include <string>

// Free bytes of the file system holding folder; the system's figure unless a test replaces it.
extern std::function<std::int64_t(const std::string& folder)> FreeSpaceProbe;

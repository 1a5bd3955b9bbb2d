#pragma once
#include <string>

// The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
std::string FileSha256Hex(const std::string& path);

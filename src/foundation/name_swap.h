#pragma once
// Two names of the file layer swapped in one step.
#include <string>
#include <system_error>

// Swaps two existing names (files or folders) at once, so that neither is ever missing, noting the change
// of both names for the handles kept open on files. Refused by a closed write gate as a rename is. False
// with ec set; EINVAL, ENOSYS or EXDEV say the file system cannot swap them (the caller then renames one
// after the other).
bool ExchangePaths(const std::string& a, const std::string& b, std::error_code& ec);

#pragma once
// The bytes a file really holds, where its stated length is more and the file may not be cut (a collection
// opened read-only): its readers take no more than that, so a file that only states a large size (a sparse
// one) costs what it stores. A bound holds for the file (device and inode) at the length it had when
// bounded; a file changed since is read whole again.
#include <sys/stat.h>

#include <cstdint>
#include <string>

// Bounds the reads of the file at path to bytes (nothing when the file is not there).
void BoundFileReads(const std::string& path, std::int64_t bytes);
void ForgetFileReadBounds();
// The bytes of the file st describes that its readers take: its length or its bound.
std::int64_t ReadableBytes(const struct stat& st);
// The same by name; -1 when there is no file.
std::int64_t ReadableBytes(const std::string& path);

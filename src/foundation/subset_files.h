#pragma once
// File-level operations on subset files (".sub": the queue file format). Names are full paths; a
// missing input reads as an empty list; inputs are never changed. The result is written with
// TQueue::SaveToFile, whatever the access level, and an empty result deletes the result file.
#include <string>

// Orders the subset's entries by the ordinal file's keys (entry i has key i), largest first, and
// writes them back to the subset file. A missing key counts as 0.
void SortSubsetFile(const std::string& subsetFile, const std::string& ordinalFile);
// The first file's entries, then each entry of the second not yet present.
void AddSubsetFiles(const std::string& first, const std::string& second, const std::string& result);
// The first file's entries less the first occurrence of each entry of the second.
void SubtractSubsetFiles(const std::string& first, const std::string& second, const std::string& result);
// The second file's entries, in their order, that occur in the first; each value once.
void IntersectSubsetFiles(const std::string& first, const std::string& second, const std::string& result);
// All entries of both files, each value once, mixed at random: ratio first-file entries per
// second-file entry (not negative).
void IntersperseSubsetFiles(const std::string& first, const std::string& second, const std::string& result,
                            double ratio);

#pragma once
// The project's source folder, for tests that compare with files kept beside them. Compiler-cache hits
// across clones keep absolute paths out of every other file, so the folder comes from this one.
#include <filesystem>

std::filesystem::path SourceFolder();

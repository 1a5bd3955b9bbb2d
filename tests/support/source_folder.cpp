/*
 * The folder comes from KORVANTIS_SOURCE_DIR, fixed when this file is compiled.
 */
#include "support/source_folder.h"

std::filesystem::path SourceFolder() { return KORVANTIS_SOURCE_DIR; }

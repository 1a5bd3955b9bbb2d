#pragma once
// The sample collection's text as shipped with the program (built into the executable).
#include "shell/sample_collection.h"

// The parsed content of resources/sample/korvantis.txt; empty when the text is missing from the build.
TSampleContent ShippedSampleContent();

#pragma once
// Links and files that components hand to the desktop go through the one opening service.
#include "foundation/open_external.h"

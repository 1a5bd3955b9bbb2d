// The main block lives with the shell; this is the process's entry.
#include "shell/ui/main_block.h"

int main(int argc, char** argv) { return RunKorvantis(argc, argv); }

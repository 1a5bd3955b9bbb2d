#pragma once
// The program's main block: the single-instance test, the splash, the start-up windows in their order,
// the first collection, the message loop and the orderly end.
int RunKorvantis(int argc, char** argv);

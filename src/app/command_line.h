// The command line: the window or the headless run, and the program's exit code.
#pragma once

// Returns the exit code: 0 normal; 1 no display, or a headless run whose file could not be opened or
// whose --shot could not be written; 2 wrong usage or an unknown script token.
int programMain(int argc, char** argv);

// The command line: the window or the headless run, their options, and the program's exit code.
#pragma once

// Returns the exit code: 0 normal, 1 no display, 2 wrong usage or an unknown script token.
int programMain(int argc, char** argv);

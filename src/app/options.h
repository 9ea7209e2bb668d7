// The command line's options and files, as read from the arguments.
#pragma once
#include <cstdint>

#include "app/viewer.h"

// What the command line asks for.
struct Options {
    int headless;
    const char* keys;
    const char* shot;
    const char* clipboard;  // --clipboard OUT: what the last copy put on the clipboard, written at exit
    int print;
    int noState;      // --no-state: the window keeps no positions
    int32_t scale;    // 1 to 4; 0 chosen from the screen
    int32_t frameWidth, frameHeight;  // --size WIDTHxHEIGHT for the headless run; 0 x 0: 640 x 400
    int diff;         // --diff: print the hunks of FILE1 against FILE2
    int sameOffset;   // --same-offset: at equal offsets instead of aligned
    const char* files[MaxFiles];
    int32_t fileCount;
};

// Reads the options and files of the command line into options. Returns -1 when they are good, else
// the exit code to end with at once (0 after --help and --version, which print their text; 2 after a
// wrong usage, which is reported on standard error).
int parseOptions(int argc, char** argv, Options* options);

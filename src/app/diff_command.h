// quillark --diff: the hunks of two files as lines of text, for scripts.
#pragma once
#include <cstdio>

// Prints to out the hunks of the alignment of the file at pathX against the one at pathY (with
// sameOffset, the runs of differing bytes at equal offsets and the longer file's tail), one a line:
// "X_OFFSET X_LENGTH Y_OFFSET Y_LENGTH" in upper-case hexadecimal, the offsets at least 8 digits wide.
// Progress goes to standard error only when it is a terminal. Returns the exit code: 0 when the files
// are the same, 1 when they differ, 2 when either cannot be opened or read or out cannot be written
// (said on standard error).
int runDiff(const char* pathX, const char* pathY, int sameOffset, FILE* out);

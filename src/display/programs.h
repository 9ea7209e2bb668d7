// Helper programs (the open-file dialogs): finding one in the search path without ever running one
// from the working folder, and running one while the caller goes on serving its window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Finds name in the absolute entries of searchPath (a PATH value; null: the system's default path).
// An empty or relative entry is never searched, so no program is taken from the working folder.
// Returns 1 with the program's path in out (size bytes), 0 when no such entry holds an executable
// file of that name.
int findProgram(const char* name, const char* searchPath, char* out, size_t size);

// A program started with its standard output into a pipe.
struct RunningProgram {
    pid_t pid;
    int output;                // the pipe's reading end; -1 once it ended
    char text[4096 + 2];       // what the program wrote
    size_t length;
    int32_t overflow;          // it wrote more than text holds
};
// Starts the program at path (no shell) with argv, its standard output into a pipe, its errors
// into /dev/null. Returns 1 on success, 0 when it cannot be started.
int startProgram(const char* path, const char* const argv[], RunningProgram* program);
// Takes what the program wrote, waiting at most timeoutMs for it. Returns 1 while its output goes
// on, 0 once the output has ended.
int readProgram(RunningProgram* program, int32_t timeoutMs);
// Waits for the program's end, after asking it to end (SIGTERM) when stop is set. Returns its exit
// code, or -1 when it did not exit by itself (a signal ended it) or its end cannot be learnt.
int endProgram(RunningProgram* program, int stop);
// Whether the program has ended, without waiting. Returns 1 with its exit code in *exitCode (-1 as
// endProgram says), 0 while it runs.
int programEnded(RunningProgram* program, int* exitCode);

// What a dialog program's run came to, from its exit code and what it wrote: a path (its line feeds
// removed) copied into buffer (size bytes) on exit code 0; cancelled on exit code 1 (both dialog
// programs' cancel), or when it chose nothing; too long when the path does not fit; failed on any
// other end (its window could not be shown, it crashed): then there is no dialog to speak of.
enum DialogOutcome : int32_t { DialogChosen, DialogCancelled, DialogTooLong, DialogFailed };
DialogOutcome dialogOutcome(int exitCode, const RunningProgram* program, char* buffer, int32_t size);

// Helper programs: a search of the absolute PATH entries, and a program run with its output in a
// pipe that is read a little at a time, so that the caller's window goes on being served meanwhile.
#include "display/programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Finds a helper program and runs it as a child process whose standard output comes back through a
// pipe. RunningProgram carries the state between calls: startProgram fills it, readProgram is
// repeated until it returns 0, then endProgram or repeated programEnded calls collect the exit
// code for dialogOutcome. An output of -1 means the pipe is closed, and a pid of 0 that no child
// is left to wait for.
extern char** environ;

int findProgram(const char* name, const char* searchPath, char* out, size_t size) {
    char fallback[256];
    if (!searchPath) {
        size_t n = confstr(_CS_PATH, fallback, sizeof fallback);
        searchPath = n > 0 && n <= sizeof fallback ? fallback : "/usr/bin:/bin";
    }
    const size_t nameLength = strlen(name);
    for (const char* entry = searchPath;;) {
        const char* end = strchr(entry, ':');
        size_t length = end ? (size_t)(end - entry) : strlen(entry);
        // The sum counts the slash and the terminating zero: /usr/bin with ls needs 8 + 1 + 2 + 1
        // = 12 bytes. An entry that would not fit is skipped.
        if (length > 0 && entry[0] == '/' && length + 1 + nameLength + 1 <= size) {
            memcpy(out, entry, length);
            out[length] = '/';
            memcpy(out + length + 1, name, nameLength + 1);
            struct stat st;
            // Directories can pass the X_OK test too, hence the check for a regular file.
            if (stat(out, &st) == 0 && S_ISREG(st.st_mode) && access(out, X_OK) == 0) return 1;
        }
        if (!end) break;
        entry = end + 1;
    }
    if (size > 0) out[0] = 0;
    return 0;
}

int startProgram(const char* path, const char* const argv[], RunningProgram* program) {
    program->pid = 0;
    program->output = -1;
    program->length = 0;
    program->overflow = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int started = posix_spawn(&program->pid, path, &actions, nullptr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the writing end; if this one stayed open, readProgram would
    // never see the output end.
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        return 0;
    }
    program->output = fds[0];
    return 1;
}

int readProgram(RunningProgram* program, int32_t timeoutMs) {
    if (program->output < 0) return 0;
    struct pollfd waiting = {program->output, POLLIN, 0};
    int ready = poll(&waiting, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 1;
    char chunk[512];
    ssize_t got = ready > 0 ? read(program->output, chunk, sizeof chunk) : -1;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 1;
    if (got <= 0) {
        close(program->output);
        program->output = -1;
        return 0;
    }
    // A chunk that does not fit is dropped whole, but reading goes on so that the child does not
    // block on a full pipe.
    if (program->length + (size_t)got < sizeof program->text) {
        memcpy(program->text + program->length, chunk, (size_t)got);
        program->length += (size_t)got;
    } else {
        program->overflow = 1;
    }
    return 1;
}

int endProgram(RunningProgram* program, int stop) {
    // Closed before the wait, since a child blocked on a full pipe might otherwise never end, nor
    // would waitpid return.
    if (program->output >= 0) {
        close(program->output);
        program->output = -1;
    }
    if (program->pid <= 0) return -1;
    if (stop) kill(program->pid, SIGTERM);
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(program->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Once the child is reaped, the system may give its number to another process.
    program->pid = 0;
    if (ended < 0) return -1;  // no status to read: not a success
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int programEnded(RunningProgram* program, int* exitCode) {
    if (program->pid <= 0) {
        *exitCode = -1;
        return 1;
    }
    int status = 0;
    pid_t ended = waitpid(program->pid, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return 0;
    program->pid = 0;
    *exitCode = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 1;
}

DialogOutcome dialogOutcome(int exitCode, const RunningProgram* program, char* buffer, int32_t size) {
    if (exitCode == 1) return DialogCancelled;
    if (exitCode != 0) return DialogFailed;
    // After a dropped chunk a smaller one may still have been appended, so the text can have a gap
    // and is not used.
    if (program->overflow) return DialogTooLong;
    size_t length = program->length;
    while (length > 0 && (program->text[length - 1] == '\n' || program->text[length - 1] == '\r')) length--;
    if (length == 0) return DialogCancelled;
    if (size <= 0 || length + 1 > (size_t)size) return DialogTooLong;
    memcpy(buffer, program->text, length);
    buffer[length] = 0;
    return DialogChosen;
}

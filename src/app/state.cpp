// The positions file: its path, reading it strictly (anything odd and it is ignored), writing it
// as a new file renamed over the old, and the entries of views.
#include "app/state.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "view/navigation.h"

namespace {

// Keeps a list of files with the mode, font cell and position each was left with, and carries it
// between a text file and the views. After this header line each entry is one line, most recently
// left first, and that order is the order of the array. positionOfView makes an entry from a view,
// rememberPosition moves it to the front and savePositions writes the list. On the way back
// loadPositions fills the list, findPosition looks up a path and restorePosition applies the
// entry. Paths are compared byte by byte, so a lookup needs the canonical form positionOfView
// gives.
const char Header[] = "quillark positions 1\n";

// A font cell missing here is not remembered, and a line naming it makes loadPositions reject the
// whole file.
int knownFont(int32_t w, int32_t h) { return (w == 8 && (h == 8 || h == 16)) || (w == 4 && h == 6); }

// A path as one field of a line: %, line feeds and carriage returns as %25, %0A and %0D.
void escapePath(const char* path, FILE* out) {
    for (const char* p = path; *p; p++) {
        // The percent sign is escaped too, so a name that really contains "%0A" is written as
        // "%250A" and comes back unchanged.
        if (*p == '%') fputs("%25", out);
        else if (*p == '\n') fputs("%0A", out);
        else if (*p == '\r') fputs("%0D", out);
        else fputc(*p, out);
    }
}

// The path of an escaped field. Returns 1, or 0 for a bad escape or a path too long.
int unescapePath(const char* field, char* out, size_t size) {
    size_t n = 0;
    for (const char* p = field; *p; p++) {
        char c = *p;
        if (c == '%') {
            if (strncmp(p, "%25", 3) == 0) c = '%';
            else if (strncmp(p, "%0A", 3) == 0) c = '\n';
            else if (strncmp(p, "%0D", 3) == 0) c = '\r';
            else return 0;
            // Skips the two digits of the escape; the loop's own step moves past the percent sign.
            p += 2;
        }
        // Keeps one byte free for the terminator.
        if (n + 1 >= size) return 0;
        out[n++] = c;
    }
    out[n] = 0;
    return n > 0;
}

// Makes every folder of path up to its last slash (0700). Returns 1, or 0 with errno set.
int makeFolders(const char* path) {
    char folder[PathSize];
    snprintf(folder, sizeof folder, "%s", path);
    // Starts after the first character, so the root slash is not cut to an empty name. The last
    // part has no slash behind it and is not made: for /a/b/positions the folders are /a and /a/b.
    for (char* p = folder + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        if (mkdir(folder, 0700) != 0 && errno != EEXIST) return 0;
        *p = '/';
    }
    return 1;
}

}  // namespace

int positionsPath(char* out, size_t size) {
    const char* state = getenv("XDG_STATE_HOME");
    // snprintf returns the length it needed, so a path that does not fit gives 0 here, without a
    // try at HOME.
    if (state && state[0] == '/') return snprintf(out, size, "%s/quillark/positions", state) < (int)size;
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return snprintf(out, size, "%s/.local/state/quillark/positions", home) < (int)size;
    return 0;
}

int loadPositions(PositionState* state, const char* file) {
    state->count = 0;
    FILE* in = fopen(file, "r");
    if (!in) return 0;
    // Escaping turns one byte into at most three; the extra 64 hold the numbers, spaces and line
    // end.
    char line[PathSize * 3 + 64];
    int good = fgets(line, sizeof line, in) && strcmp(line, Header) == 0;
    while (good && fgets(line, sizeof line, in)) {
        size_t n = strlen(line);
        if (n == 0 || line[n - 1] != '\n') {
            good = 0;  // cut short, or longer than any entry
            break;
        }
        line[n - 1] = 0;
        PositionEntry e;
        int consumed = 0;
        long long position = -1;
        // %n is not counted in the result, hence 4. For "2 8 16 4096 /a" consumed becomes 12, the
        // index of the slash where the path starts.
        if (sscanf(line, "%" SCNd32 " %" SCNd32 " %" SCNd32 " %lld %n", &e.mode, &e.cellWidth, &e.cellHeight,
                   &position, &consumed) != 4 ||
            consumed <= 0 || e.mode < TEXT || e.mode > OCT || !knownFont(e.cellWidth, e.cellHeight) || position < 0 ||
            line[consumed] != '/' || !unescapePath(line + consumed, e.path, sizeof e.path)) {
            good = 0;
            break;
        }
        e.position = position;
        // Entries beyond the capacity are still checked but dropped; being last, they are the
        // oldest.
        if (state->count < PositionCapacity) state->entries[state->count++] = e;
    }
    if (ferror(in)) good = 0;
    fclose(in);
    if (!good) state->count = 0;
    return good;
}

int savePositions(const PositionState* state, const char* file) {
    if (!makeFolders(file)) return 0;
    char temporary[PathSize + 16];
    // The new file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", file) >= (int)sizeof temporary) {
        errno = ENAMETOOLONG;
        return 0;
    }
    int fd = mkstemp(temporary);
    if (fd < 0) return 0;
    FILE* out = fdopen(fd, "w");
    if (!out) {
        // close and unlink may change errno, so the reason is saved first.
        int error = errno;
        close(fd);
        unlink(temporary);
        errno = error;
        return 0;
    }
    fputs(Header, out);
    for (int32_t k = 0; k < state->count; k++) {
        const PositionEntry& e = state->entries[k];
        // The order of the fields must match the sscanf in loadPositions.
        fprintf(out, "%d %d %d %lld ", (int)e.mode, (int)e.cellWidth, (int)e.cellHeight, (long long)e.position);
        escapePath(e.path, out);
        fputc('\n', out);
    }
    // The data is forced to disk before the rename, so the name does not pass to a file whose
    // content is still unwritten.
    int written = fflush(out) == 0 && !ferror(out) && fsync(fileno(out)) == 0;
    int error = errno;
    // fclose runs even after a failure, to release the descriptor; its error counts only when
    // nothing failed before.
    if (fclose(out) != 0 && written) {
        written = 0;
        error = errno;
    }
    if (written && rename(temporary, file) == 0) return 1;
    if (written) error = errno;
    unlink(temporary);
    errno = error;
    return 0;
}

// entry must not point into state, because the entries are shifted before it is copied.
void rememberPosition(PositionState* state, const PositionEntry* entry) {
    int32_t at = state->count < PositionCapacity ? state->count : PositionCapacity - 1;  // the place freed
    for (int32_t k = 0; k < state->count; k++)
        if (strcmp(state->entries[k].path, entry->path) == 0) {
            at = k;
            break;
        }
    // True only for a new path with room left. With 3 entries and a match at index 2, two entries
    // move down and count stays 3; in a full list the last one is overwritten.
    if (at == state->count) state->count++;
    memmove(&state->entries[1], &state->entries[0], (size_t)at * sizeof(PositionEntry));
    state->entries[0] = *entry;
}

// The result points into state and holds only until rememberPosition shifts the entries.
const PositionEntry* findPosition(const PositionState* state, const char* path) {
    for (int32_t k = 0; k < state->count; k++)
        if (strcmp(state->entries[k].path, path) == 0) return &state->entries[k];
    return nullptr;
}

int positionOfView(const FileView* view, PositionEntry* entry) {
    if (view->isInternal || !view->reopenable || view->windowStart == InMemoryText || view->fd < 0) return 0;
    char canonical[PATH_MAX];
    // realpath needs the file to exist still, so a deleted one gives no entry. Symbolic links to
    // one file share its entry.
    if (!realpath(view->path, canonical) || strlen(canonical) >= sizeof entry->path) return 0;
    memcpy(entry->path, canonical, strlen(canonical) + 1);
    entry->mode = view->mode;
    entry->cellWidth = view->canvas.cellWidth;
    entry->cellHeight = view->canvas.cellHeight;
    entry->position = view->position;
    return knownFont(entry->cellWidth, entry->cellHeight);
}

void restorePosition(FileView* view, const PositionEntry* entry) {
    view->mode = (ViewMode)entry->mode;
    if (knownFont(entry->cellWidth, entry->cellHeight)) layoutView(view, entry->cellWidth, entry->cellHeight);
    view->position = entry->position;
    // The upper bound comes first: with length 0 it gives -1, which the next line raises to 0.
    // With length 100 a kept 4096 becomes 99.
    if (view->position > view->length - 1) view->position = view->length - 1;
    if (view->position < 0) view->position = 0;
}

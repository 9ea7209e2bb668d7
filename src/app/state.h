// Back where you left off: the mode, font and position of the last files opened in a window, kept
// in the positions file of the user's state folder and written atomically.
#pragma once
#include <cstddef>
#include <cstdint>

#include "view/file_view.h"

// Files the positions file remembers at most; the least recently left go first.
const int32_t PositionCapacity = 200;

// What is kept of one file: its canonical path, the view's mode, the font's cell and the position.
struct PositionEntry {
    char path[PathSize];
    int32_t mode;
    int32_t cellWidth, cellHeight;  // 8 x 8, 8 x 16 or 4 x 6
    int64_t position;
};

// The remembered files, most recently left first.
struct PositionState {
    int32_t count;
    PositionEntry entries[PositionCapacity];
};

// The positions file's path: $XDG_STATE_HOME/quillark/positions, or with XDG_STATE_HOME unset or
// not absolute $HOME/.local/state/quillark/positions. Returns 1 with it in out (size bytes), 0 when
// neither names a folder.
int positionsPath(char* out, size_t size);
// Reads the positions file into state. A missing, unreadable or damaged file (any line that is not
// an entry, a header of another kind) leaves state empty. Returns 1 when it was read, else 0.
int loadPositions(PositionState* state, const char* file);
// Writes state to the file, as a new file beside it renamed over the old, making the folders to it.
// Returns 1 on success; 0 with errno set on failure, when the old file (if any) is left as it was.
int savePositions(const PositionState* state, const char* file);
// Puts entry first, in the place of an earlier one of the same path; past PositionCapacity the
// oldest is dropped.
void rememberPosition(PositionState* state, const PositionEntry* entry);
// The entry of path, or null.
const PositionEntry* findPosition(const PositionState* state, const char* path);

// The entry of what a view shows now: 1 when it shows a file that can be opened again by its path
// (whose canonical path goes into the entry), else 0.
int positionOfView(const FileView* view, PositionEntry* entry);
// Puts the view back as entry says: its mode, font and position, the position brought within the
// content.
void restorePosition(FileView* view, const PositionEntry* entry);

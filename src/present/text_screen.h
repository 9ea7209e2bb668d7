// The text screen of a view: a grid of characters written through a cursor that clips as it goes.
#pragma once
#include <cstdint>
#include "view/file_view.h"

// Writes one character at the cursor: CR nothing, LF next row at column -hShift, TAB four spaces,
// anything else stored when on the screen; the cursor moves on either way.
void putChar(FileView* view, uint8_t character);
// printf-style text (at most 4,096 characters) through putChar.
void screenPrintf(FileView* view, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Fills the screen with spaces and puts the cursor at row 0, column -hShift.
void resetScreen(FileView* view);

// putChar for a byte that is neither CR, LF nor TAB: stored when the cursor is on the screen; the
// cursor moves one column on either way (it stops growing at the largest column, so that a line of
// any length cannot wrap it round).
inline void putPlainChar(FileView* view, uint8_t character) {
    int32_t column = view->cursorColumn;
    if (column >= 0 && column < view->screenColumns && view->cursorRow >= 0 &&
        view->cursorRow < view->screenRows)
        view->screen[view->cursorRow * view->screenColumns + column] = (char)character;
    if (column < INT32_MAX) view->cursorColumn = column + 1;
}

// The text screen of a view: a grid of characters written through a cursor that clips as it goes.
#pragma once
#include "view/file_view.h"

// Writes one character at the cursor: CR nothing, LF next row at column -hShift, TAB four spaces,
// anything else stored when on the screen; the cursor moves on either way.
void putChar(FileView* view, uint8_t character);
// printf-style text (at most 4,096 characters) through putChar.
void screenPrintf(FileView* view, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Fills the screen with spaces and puts the cursor at row 0, column -hShift.
void resetScreen(FileView* view);

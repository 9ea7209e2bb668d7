// View commands: moving by lines and pages in each mode, mode and font changes, the horizontal
// shift, start and end; the clamp that keeps the position in the content is the view's own.
#pragma once
#include <cstdint>
#include "view/file_view.h"

enum ViewCommand : int32_t {
    PageUp = 2, PageDown = 3, LineUp = 4, LineDown = 5, NextMode = 12, ToggleFont = 13, SmallFont = 14,
    ShiftLeft = 15, ShiftRight = 16, GoHome = 17, GoEnd = 18,
    ByteLeft = 20, ByteRight = 21  // one byte back or on, never past the first or the last byte
};

// Applies the command (20 times for the steps when fast is set), then clamps position.
void viewCommand(FileView* view, int32_t command);
// Moves position by one line forward (direction > 0) or back (< 0); no clamp.
void lineStep(FileView* view, int32_t direction);
// Moves position by one page forward or back; no clamp.
void pageStep(FileView* view, int32_t direction);
// Forward: the bytes from position to the top of the next page; back: from the top of the previous
// page to position. With direction +1 and one extra row: the bytes the page shows.
int64_t pageSpan(FileView* view, int32_t direction, int32_t extraRows);

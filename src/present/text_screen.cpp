// The text screen of a view: putChar, screenPrintf and the reset at the start of a frame.
#include "present/text_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "present/cells.h"

namespace {

// Stores the cells of a step on the screen at the cursor's row and column, where they are on it.
struct CursorSink {
    FileView* view;
    int step(const CellStep& s) {
        for (int32_t k = 0; k < s.cells; k++) {
            int32_t column = s.column + k;
            if (column >= 0 && column < view->screenColumns && s.row >= 0 && s.row < view->screenRows)
                view->screen[s.row * view->screenColumns + column] = (char)s.glyph;
        }
        return 1;
    }
};

}  // namespace

void putChar(FileView* view, uint8_t character) {
    if (character == 0) {  // a text's end for the walker, a plain character here
        putPlainChar(view, character);
        return;
    }
    // At the largest row or column the cursor stops growing, so that nothing can wrap it round.
    if (character == 10 && view->cursorRow == INT32_MAX) {
        view->cursorColumn = -view->hShift;
        return;
    }
    if (view->cursorColumn > INT32_MAX - 4 && character != 10) {
        if (character == 9)
            for (int i = 0; i < 4; i++) putPlainChar(view, ' ');
        else if (character != 13)
            putPlainChar(view, character);
        return;
    }
    // The one cell walker's rules (a TAB four spaces, a CR nothing, an LF the next row at -hShift),
    // one byte at a time.
    CellWalk walk = textWalkStart(0);
    walk.lineStart = -view->hShift;
    walk.column = view->cursorColumn;
    walk.row = view->cursorRow;
    CursorSink sink = {view};
    const uint8_t bytes[8] = {character};  // the walker may look at a word of bytes, though only one counts
    walkCellBlock(&walk, bytes, 1, sink);
    view->cursorColumn = walk.column;
    view->cursorRow = walk.row;
}

void screenPrintf(FileView* view, const char* format, ...) {
    char text[4097];
    va_list arguments;
    va_start(arguments, format);
    int n = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (n < 0) return;
    if (n > 4096) n = 4096;  // a longer result is cut to the first 4,096 characters
    for (int i = 0; i < n; i++) putChar(view, (uint8_t)text[i]);
}

void resetScreen(FileView* view) {
    if (view->screen && view->screenSize > 0) memset(view->screen, ' ', (size_t)view->screenSize);
    if (view->screenExtraUsed && view->screenExtra)
        memset(view->screenExtra, 0, (size_t)view->screenSize * sizeof(CellExtra));
    view->screenExtraUsed = 0;
    view->cursorRow = 0;
    view->cursorColumn = -view->hShift;
}

// The text screen of a view: putChar, screenPrintf and the reset at the start of a frame.
#include "present/text_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void putChar(FileView* view, uint8_t character) {
    switch (character) {
    case 13:  // a carriage return leaves the cursor where it is
        return;
    case 10:
        if (view->cursorRow < INT32_MAX) view->cursorRow++;
        view->cursorColumn = -view->hShift;
        return;
    case 9:  // a fixed width of four spaces, not a tab stop
        for (int i = 0; i < 4; i++) putPlainChar(view, ' ');
        return;
    default:
        putPlainChar(view, character);
        return;
    }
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
    view->cursorRow = 0;
    view->cursorColumn = -view->hShift;
}

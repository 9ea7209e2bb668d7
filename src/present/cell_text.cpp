// Text in character cells: shortenPath, drawCellText and drawRightAligned.
#include "present/cell_text.h"

#include <cstring>

#include "canvas/font.h"

const char* shortenPath(const char* text, int32_t limit) {
    static char shortened[4096];
    size_t length = strlen(text);
    if (limit > 0 && length < (size_t)limit) return text;
    if (limit <= 3) return "";
    // Only a text of 4,096 characters or more could ask for more than the buffer holds.
    if (limit > (int32_t)sizeof shortened - 1) limit = (int32_t)sizeof shortened - 1;
    memcpy(shortened, "...", 3);
    memcpy(shortened + 3, text + length - (size_t)limit + 3, (size_t)limit - 3);
    shortened[limit] = 0;
    return shortened;
}

void drawCellText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text) {
    if (canvas->cellWidth >= 8) drawText(canvas, x, y, colour, text);
    else drawSmallText(canvas, x, y, colour, text);
}

void drawRightAligned(CWin* canvas, const char* text, int32_t reserved) {
    if (canvas->cellWidth <= 0) return;
    int32_t limit = canvas->width / canvas->cellWidth - reserved - 4;
    const char* s = shortenPath(text, limit);
    if (!*s) return;
    int32_t x = canvas->width - (int32_t)strlen(s) * canvas->cellWidth - 1;
    drawCellText(canvas, x, 0, StatusTextColour, s);
}

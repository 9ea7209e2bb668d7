// The prompt line in the status bar, and the red marks behind every occurrence of the search
// pattern among the bytes of the page, in the TEXT layouts and the dump layouts.
//
// Sections: the prompt line; marking a cell; the marks of the TEXT layouts; the marks of the dump
// layouts; the searched bytes of a page; drawSearchMarks.
#include "present/prompt_marks.h"

#include <cstring>

#include "present/frame_render.h"
#include "present/page_format.h"
#include "view/navigation.h"
#include "view/prompt.h"

void drawPromptLine(FileView* view) {
    CWin* canvas = &view->canvas;
    char line[PromptSize];
    memcpy(line, view->promptText, PromptSize - 1);
    line[PromptSize - 1] = 0;
    // The underscore first, so that it stays visible under the character at the cursor.
    drawCellText(canvas, view->promptCursor * canvas->cellWidth, 0, StatusTextColour, "_");
    drawCellText(canvas, 0, 0, StatusTextColour, line);
    drawRightAligned(canvas, promptTitle(view), (int32_t)strlen(line));
}

namespace {

// The bytes of the page that are searched; one frame's worth, reused by every frame.
uint8_t searchScratch[MatchCapacity];

// Keeps a coordinate within a little more than the canvas, so that far-off marks stay off the
// canvas and marks that reach into it are clipped as before.
int32_t clampCoordinate(int64_t v, int32_t size) {
    if (v < -2) return -2;
    if (v > (int64_t)size + 1) return size + 1;
    return (int32_t)v;
}

void mark(CWin* canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    fillRect(canvas, clampCoordinate(x1, canvas->width), clampCoordinate(y1, canvas->height),
             clampCoordinate(x2, canvas->width), clampCoordinate(y2, canvas->height), MarkColour);
}

// Other content in TEXT mode: byte q of the page stands in row q / columns, column q mod columns.
void markTextRows(FileView* view, const int32_t* matches, int32_t count, int32_t k) {
    const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    const int32_t columns = view->columns;
    if (columns <= 0) return;
    for (int32_t m = 0; m < count; m++) {
        for (int32_t j = 0; j < k; j++) {
            int64_t q = (int64_t)matches[m] + j;
            int64_t x = (q % columns - view->hShift) * cw, y = (q / columns + 1) * ch;
            mark(&view->canvas, x, y, x + cw, y + ch);
        }
    }
}

// A text in TEXT mode: the screen place of a byte depends on the bytes before it, so the page is
// walked as putChar moves the cursor, up to the last byte of the last occurrence.
void markTextLines(FileView* view, const uint8_t* page, const int32_t* matches, int32_t count, int32_t k) {
    if (count <= 0 || view->position >= view->length || view->rows <= 0) return;
    const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    int64_t i = view->position;
    int64_t x = -(int64_t)view->hShift * cw, y = ch;
    int32_t line = 0;
    int32_t current = 0;
    int64_t nextToMark = matches[0];
    int32_t marked = 0;
    for (;;) {
        if (i - view->position == nextToMark) {
            mark(&view->canvas, x, y, x + cw, y + ch);
            nextToMark++;
            marked++;
            if (marked == k || (current + 1 < count && nextToMark == matches[current + 1])) {
                current++;
                if (current < count) {
                    nextToMark = matches[current];
                    marked = 0;
                }
            }
        }
        if (current >= count) return;
        int b = page[i - view->position];  // the walk ends before the end of the searched bytes
        i++;
        if (b == 10) {
            line++;
            y += ch;
            x = -(int64_t)view->hShift * cw;
        } else if (b == 9) {
            x += 4 * cw;
        } else if (b != 13) {
            x += cw;
        }
        if (i >= view->length || line >= view->rows) return;
    }
}

// The dump layouts: the digit cells of each byte and, in HEX and DEC, its character cell.
void markDump(FileView* view, int64_t start, const int32_t* matches, int32_t count, int32_t k) {
    const int32_t n = bytesPerLine(view);
    if (n <= 0) return;
    const int32_t w = view->mode == BIN ? 9 : view->mode == HEX ? 3 : 4;
    const int32_t characterColumn = view->mode == HEX || view->mode == DEC;
    const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    for (int32_t m = 0; m < count; m++) {
        for (int32_t j = 0; j < k; j++) {
            int64_t q = (int64_t)matches[m] + j;
            int64_t row = q / n, column = q % n;
            int64_t e = extraOffsetDigits(start + row * n);
            int64_t y = (row + 2) * ch;
            int64_t x = (column * w + e - view->hShift + 7) * cw;
            mark(&view->canvas, x, y, x + (w - 1) * cw, y + ch);
            if (characterColumn) {
                int64_t xc = (column + (int64_t)n * w + e - view->hShift + 8) * cw;
                mark(&view->canvas, xc, y, xc + cw, y + ch);
            }
        }
    }
}

// Copies the bytes from start on, at most limit, up to and including the line feed that ends the
// rows-th line, and no further. Returns the number of bytes copied.
int64_t copyTextPage(FileView* view, int64_t start, int64_t limit, int32_t rows, uint8_t* out) {
    int64_t copied = 0;
    int32_t feeds = 0;
    while (copied < limit) {
        int64_t available = 0;
        const uint8_t* bytes = bytesFrom(view, start + copied, &available);
        if (!bytes) {
            int b = readByte(view, start + copied);
            out[copied++] = (uint8_t)b;
            if (b == 10 && ++feeds == rows) break;
            continue;
        }
        int64_t n = available < limit - copied ? available : limit - copied;
        bool lastRow = false;
        for (const uint8_t* at = bytes; at < bytes + n;) {
            const uint8_t* feed = (const uint8_t*)memchr(at, 10, (size_t)(bytes + n - at));
            if (!feed) break;
            if (++feeds == rows) {
                n = feed - bytes + 1;
                lastRow = true;
                break;
            }
            at = feed + 1;
        }
        memcpy(out + copied, bytes, (size_t)n);
        copied += n;
        if (lastRow) break;
    }
    return copied;
}

}  // namespace

void drawSearchMarks(FileView* view) {
    if (view->pattern[0] == 0) return;
    if (view->mode != TEXT && bytesPerLine(view) <= 0) return;
    const int64_t start = pageStart(view);
    int64_t range;
    if (view->mode == TEXT && view->isText) {
        // The bytes through the line feed that ends the page's last row, as pageSpan(view, +1, 1)
        // counts them, read only as far as the scratch holds: a page of one long line is not walked
        // to its end only to search its first bytes.
        range = view->length - start;
        if (range > MatchCapacity) range = MatchCapacity;
        if (range <= 0 || view->rows <= 0) return;
        range = copyTextPage(view, start, range, view->rows, searchScratch);
    } else {
        range = pageSpan(view, +1, 1);
        if (range > view->length - start) range = view->length - start;
        if (range > MatchCapacity) range = MatchCapacity;
        if (range <= 0) return;
        copyViewBytes(view, start, range, searchScratch);
    }
    const int32_t* matches = nullptr;
    int32_t count = findMatches(view->pattern, searchScratch, (int32_t)range, &matches);
    if (count <= 0 || !matches) return;
    const int32_t k = (int32_t)strnlen(view->pattern, PromptSize);
    if (view->mode == TEXT) {
        if (view->isText) markTextLines(view, searchScratch, matches, count, k);
        else markTextRows(view, matches, count, k);
    } else {
        markDump(view, start, matches, count, k);
    }
}

// The frame of a comparison: the two panes painted one above the other, each by the page renderer
// over its own part of the frame, with the differing bytes of its page marked under its search marks.
//
// A page full of differences has a mark behind every cell, so the marks are not filled rectangle by
// rectangle: each pane's marks become an underlay, the colours under each page row's pixel rows, and
// the page renderer paints every row over its underlay in one pass. The underlay holds exactly the
// pixels the rectangles would fill: a byte's marks span the columns of its digit cell and of its
// character cell (the dump lines' geometry), reach one pixel into the cell on their right and one
// pixel row into the row below, and the search marks lie over the difference marks. A line whose
// marks and cells stand where those of the line above stand shares that line's colours, so a page
// full of differences paints one row, and its bands need no merge of two lines.
#include "present/compare_render.h"

#include <algorithm>
#include <cstring>

#include "canvas/cpu.h"
#include "canvas/cwin.h"
#include "canvas/font.h"
#include "display/display.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present/prompt_marks.h"
#include "view/dump_line.h"
#include "view/navigation.h"

namespace {

// What covers a byte of the page.
const uint8_t Differs = 1;
const uint8_t Found = 2;
const uint8_t OnlyHere = 4;   // aligned: a byte of this pane's file only
const uint32_t OnlyHereMarkColour = 0x008080;
const uint32_t GapColour = 0x808080;

// The most data lines and pixels a row of a pane can have (a pane of the largest frame has at most
// 358 data lines, in the small font); further lines are left unmarked.
const int32_t MaxLines = 384;
const int32_t MaxWidth = MaxFrameWidth;

// The marks of one pane's page: a byte of flags for each byte shown, and for each data line with
// marks the colours under its pixel rows (lines with the same colours share them).
struct PaneMarks {
    FileView* view;
    DumpLine line;
    int64_t start;            // the page start
    int64_t shown;            // bytes of the page that the view's file has
    int64_t marked;           // bytes with a flag
    uint8_t flags[1 << 18];   // more than a page of the largest frame shows; line l's from l x n
    int32_t lines;            // data lines with their row below
    int64_t lineAt[MaxLines];     // the offset that places each line's cells
    int32_t lineCells[MaxLines];  // the cells each line has
    uint8_t lineMarked[MaxLines];
    uint16_t lineRow[MaxLines];  // the index of a marked line's colours in rows
    uint32_t rows[MaxLines][MaxWidth];
};

PaneMarks paneMarks;

// Fills the columns x1 to x2 (both included, clipped to the row) with the colour.
inline void span(uint32_t* row, int32_t width, int64_t x1, int64_t x2, uint32_t colour) {
    if (x1 < 0) x1 = 0;
    if (x2 > width - 1) x2 = width - 1;
    const uint32_t quad[4] = {colour, colour, colour, colour};
    int64_t x = x1;
    for (; x + 3 <= x2; x += 4) memcpy(row + x, quad, sizeof quad);
    for (; x <= x2; x++) row[x] = colour;
}

// The cells shown on data line index, at most a line.
int64_t lineCount(const PaneMarks* marks, int64_t index) { return marks->lineCells[index]; }

// Data line index has the marks of the line above, in the same cells: as many bytes with the same
// flags, its digit cells in the same columns (the offset column can grow by a digit between them).
int32_t sameMarks(const PaneMarks* marks, int64_t index) {
    const int64_t n = marks->line.bytes;
    const int64_t count = lineCount(marks, index);
    if (count != lineCount(marks, index - 1)) return 0;
    if (dumpDigitColumn(marks->line, marks->lineAt[index], 0) != dumpDigitColumn(marks->line, marks->lineAt[index - 1], 0))
        return 0;
    return memcmp(marks->flags + index * n, marks->flags + (index - 1) * n, (size_t)count) == 0;
}

// Where the cells of data line index stand, in pixels before the clip: the cells of a line are
// evenly spaced, so the columns of its first two bytes give all the others.
struct LineColumns {
    int64_t digit0, digitStep, character0, characterStep;
};

LineColumns lineColumns(const PaneMarks* marks, int64_t index) {
    const DumpLine& line = marks->line;
    const int64_t cw = marks->view->canvas.cellWidth, shift = marks->view->hShift;
    const int64_t lineOffset = marks->lineAt[index];
    const int64_t digit0 = dumpDigitColumn(line, lineOffset, 0);
    const int64_t character0 = dumpCharacterColumn(line, lineOffset, 0);
    return LineColumns{(digit0 - shift) * cw, line.cellWidth * cw, (character0 - shift) * cw, cw};
}

// Paints the marks of the bytes with the flag on data line index into row. Returns 1 when the line
// has any.
int32_t paintLine(const PaneMarks* marks, int64_t index, const LineColumns& at, uint8_t flag, uint32_t colour,
                  uint32_t* row) {
    const DumpLine& line = marks->line;
    const int64_t first = index * line.bytes;
    const CWin& canvas = marks->view->canvas;
    const int64_t digitWidth = (line.cellWidth - 1) * canvas.cellWidth;
    const int64_t count = lineCount(marks, index);
    const uint8_t* flags = marks->flags + first;
    int32_t any = 0;
    for (int64_t i = 0; i < count; i++) {
        if (!(flags[i] & flag)) continue;
        // A run of marked bytes: the digit cell of each, and their character cells as one span (each
        // reaches one pixel into the next, which the next one's span starts with).
        int64_t j = i;
        for (; j < count && (flags[j] & flag); j++) {
            const int64_t x = at.digit0 + j * at.digitStep;
            span(row, canvas.width, x, x + digitWidth, colour);
        }
        if (line.characterColumn)
            span(row, canvas.width, at.character0 + i * at.characterStep,
                 at.character0 + (j - 1) * at.characterStep + canvas.cellWidth, colour);
        any = 1;
        i = j;
    }
    return any;
}

void paintRows(PaneMarks* marks);

void findPaneMarks(Comparison* c, FileView* view, PaneMarks* marks) {
    marks->view = view;
    marks->line = dumpLine(view);
    marks->start = pageStart(view);
    marks->marked = 0;
    marks->lines = 0;
    int64_t count = marks->line.bytes > 0 ? pageSpan(view, +1, 1) : 0;
    if (count > view->length - marks->start) count = view->length - marks->start;
    if (count > (int64_t)sizeof marks->flags) count = (int64_t)sizeof marks->flags;
    if (count < 0) count = 0;
    marks->shown = count;
    if (count == 0 || view->canvas.width > MaxWidth) return;
    // The differences with the other file, where this one has its bytes.
    marks->marked = pageDifferences(c, marks->start, count, marks->flags);
    // The occurrences of the view's own pattern, piece by piece as the search marks find them.
    const int64_t end = marks->start + count;
    for (int64_t from = marks->start; view->patternLength > 0 && from < end;) {
        PagePiece piece = findInPage(view, from, end);
        if (piece.length <= 0) break;
        for (int32_t m = 0; m < piece.count; m++) {
            const int64_t at = piece.start + piece.matches[m] - marks->start;
            const int64_t to = pieceMatchEnd(piece, m) + piece.start - marks->start;
            for (int64_t q = at; q < to && q < count; q++) {
                marks->marked += marks->flags[q] == 0;
                marks->flags[q] |= Found;
            }
        }
        from += piece.length;
    }
    if (marks->marked == 0) return;
    const int64_t lines = (count + marks->line.bytes - 1) / marks->line.bytes;
    marks->lines = lines < MaxLines ? (int32_t)lines : MaxLines;
    for (int32_t l = 0; l < marks->lines; l++) {
        const int64_t left = count - (int64_t)l * marks->line.bytes;
        marks->lineAt[l] = marks->start + (int64_t)l * marks->line.bytes;
        marks->lineCells[l] = (int32_t)(left < marks->line.bytes ? left : marks->line.bytes);
    }
    paintRows(marks);
}

// Each line's row: the difference marks, the search marks over them.
void paintRows(PaneMarks* marks) {
    FileView* view = marks->view;
    const int32_t width = view->canvas.width;
    int32_t used = 0;  // rows painted
    for (int32_t l = 0; l < marks->lines; l++) {
        if (l > 0 && marks->lineMarked[l - 1] && sameMarks(marks, l)) {
            marks->lineMarked[l] = 1;
            marks->lineRow[l] = marks->lineRow[l - 1];
            continue;
        }
        uint32_t* row = marks->rows[used];
        fill32(row, BackgroundColour, (size_t)width);
        const LineColumns at = lineColumns(marks, l);
        int32_t any = paintLine(marks, l, at, OnlyHere, OnlyHereMarkColour, row);
        any |= paintLine(marks, l, at, Differs, DifferenceMarkColour, row);
        any |= paintLine(marks, l, at, Found, MarkColour, row);
        marks->lineMarked[l] = (uint8_t)any;
        marks->lineRow[l] = (uint16_t)used;
        used += any;
    }
}

// Where marks of two lines meet in a pixel row, the search marks stay over the difference marks and
// both over the background: the colours are in that order, so the larger colour is the one that shows.
static_assert(MarkColour > DifferenceMarkColour && DifferenceMarkColour > OnlyHereMarkColour &&
                  OnlyHereMarkColour > BackgroundColour && MarkColour < (1u << 31),
              "the merge keeps the larger colour");

uint32_t plainRow[MaxWidth];
uint32_t mergedRow[MaxWidth];

// The larger colour of a and b in each column, into merged. The colours are below 2^31, so they
// compare as signed numbers too, which vectors of any width do. Always inlined, so that its vectors
// are those of the caller's target.
__attribute__((always_inline)) inline void mergeRows(uint32_t* merged, const uint32_t* a, const uint32_t* b,
                                                     int32_t width) {
    int32_t* m = (int32_t*)merged;
    const int32_t* p = (const int32_t*)a;
    const int32_t* q = (const int32_t*)b;
    for (int32_t x = 0; x < width; x++) m[x] = p[x] > q[x] ? p[x] : q[x];
}

__attribute__((target("avx2"))) void mergeRowsWide(uint32_t* merged, const uint32_t* a, const uint32_t* b,
                                                   int32_t width) {
    mergeRows(merged, a, b, width);
}

// Screen row band holds data line band - 2: under its pixel rows lies that line's row; its top pixel
// row also has the bottom edge of the marks of the line above.
int32_t underlayRows(void* context, int32_t band, const uint32_t** first, const uint32_t** rest) {
    const PaneMarks* marks = (const PaneMarks*)context;
    const int32_t width = marks->view->canvas.width;
    const int64_t line = band - 2;
    const int32_t here = line >= 0 && line < marks->lines && marks->lineMarked[line];
    const int32_t above = line >= 1 && line - 1 < marks->lines && marks->lineMarked[line - 1];
    if (!here && !above) return 0;
    if (plainRow[0] != BackgroundColour) fill32(plainRow, BackgroundColour, MaxWidth);
    *rest = here ? marks->rows[marks->lineRow[line]] : plainRow;
    if (!above) {
        *first = *rest;
        return 1;
    }
    const uint32_t* up = marks->rows[marks->lineRow[line - 1]];
    // Over the background, or over the same colours, the line above's colours are the merge.
    if (!here || up == *rest) {
        *first = up;
        return 1;
    }
    if (hasWideVectors()) mergeRowsWide(mergedRow, up, *rest, width);
    else mergeRows(mergedRow, up, *rest, width);
    *first = mergedRow;
    return 1;
}

// The occurrences of the view's own pattern among the bytes an aligned page shows (from its first
// byte to its last, as the search marks find them), each byte's cell marked Found.
int64_t shownOffsets[AlignedMaxLines * AlignedMaxCells];
int32_t shownCells[AlignedMaxLines * AlignedMaxCells];

void markAlignedMatches(const AlignedPage* page, FileView* view, PaneMarks* marks) {
    if (view->patternLength <= 0) return;
    const int32_t n = marks->line.bytes;
    // The page's bytes in offset order (they ascend along the lines), with their places in flags.
    int64_t shown = 0;
    for (int32_t l = 0; l < marks->lines; l++)
        for (int32_t i = 0; i < marks->lineCells[l]; i++)
            if (page->offset[l][i] >= 0) {
                shownOffsets[shown] = page->offset[l][i];
                shownCells[shown++] = l * n + i;
            }
    if (shown == 0) return;
    const int64_t first = shownOffsets[0], end = shownOffsets[shown - 1] + 1;
    for (int64_t from = first; from < end;) {
        PagePiece piece = findInPage(view, from, end);
        if (piece.length <= 0) break;
        for (int32_t m = 0; m < piece.count; m++) {
            const int64_t at = piece.start + piece.matches[m], to = piece.start + pieceMatchEnd(piece, m);
            for (int64_t k = std::lower_bound(shownOffsets, shownOffsets + shown, at) - shownOffsets;
                 k < shown && shownOffsets[k] < to; k++) {
                uint8_t* flag = &marks->flags[shownCells[k]];
                marks->marked += *flag == 0;
                *flag |= Found;
            }
        }
        from += piece.length;
    }
}

// A cell of an aligned page whose byte either file could not read is a changed pair: no unreadable
// byte is ever taken for equal.
void markUnreadableCells(Comparison* c, PaneMarks* marks) {
    AlignCell cells[AlignedMaxCells];
    const int32_t n = marks->line.bytes;
    for (int32_t l = 0; l < marks->lines; l++) {
        const int64_t known = alignmentCells(&c->alignment, (c->topLine + l) * c->alignedN, marks->lineCells[l], cells);
        uint8_t* flags = marks->flags + (int64_t)l * n;
        for (int64_t i = 0; i < known; i++) {
            if (cells[i].kind != CellEqual && cells[i].kind != CellChanged) continue;
            if (!unreadableAt(c->top, cells[i].x) && !unreadableAt(c->bottom, cells[i].y)) continue;
            marks->marked += flags[i] == 0;
            flags[i] = Differs;
        }
    }
}

// The marks of an aligned pane: a changed pair in both panes, a byte of one file only in its pane.
void findAlignedMarks(Comparison* c, const AlignedPage* page, FileView* view, PaneMarks* marks) {
    marks->view = view;
    marks->line = dumpLine(view);
    marks->marked = 0;
    marks->lines = 0;
    const int32_t n = marks->line.bytes;
    if (n <= 0 || view->canvas.width > MaxWidth) return;
    marks->lines = page->lines < MaxLines ? page->lines : MaxLines;
    if ((int64_t)marks->lines * n > (int64_t)sizeof marks->flags) marks->lines = (int32_t)(sizeof marks->flags / n);
    for (int32_t l = 0; l < marks->lines; l++) {
        marks->lineAt[l] = page->widthOffset[l];
        marks->lineCells[l] = page->cellCount[l] < n ? page->cellCount[l] : n;
        uint8_t* flags = marks->flags + (int64_t)l * n;
        // A changed pair is marked in both panes, a byte of one side only where the pane has it.
        static const uint8_t kindFlags[CellNone + 1] = {0, Differs, OnlyHere, OnlyHere, 0};
        const uint8_t* kinds = page->kind[l];
        const int64_t* offsets = page->offset[l];
        int64_t marked = 0;
        for (int32_t i = 0; i < marks->lineCells[l]; i++) {
            const uint8_t flag = (uint8_t)(kindFlags[kinds[i]] & (offsets[i] >= 0 ? 0xFF : 0));
            flags[i] = flag;
            marked += flag != 0;
        }
        marks->marked += marked;
    }
    if ((c->top->readError || c->bottom->readError) && c->alignedN == n) markUnreadableCells(c, marks);
    markAlignedMatches(page, view, marks);
    if (marks->marked == 0) {
        marks->lines = 0;
        return;
    }
    paintRows(marks);
}

// The gaps' digits drawn again in grey over the page text's, glyph for glyph: the dash's glyph in
// the large style's gradient of grey (made once), or the small style's dashes.
void drawGaps(const AlignedPage* page, FileView* view) {
    const DumpLine line = dumpLine(view);
    CWin* canvas = &view->canvas;
    const int64_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int32_t tall = ch > 15;  // the large style's font, as drawText picks it
    static uint32_t greyBlocks[2][8 * 16];
    static int32_t greyMade = 0;
    if (!greyMade) {
        buildColourBlock(greyBlocks[0], 8, GapColour);
        buildColourBlock(greyBlocks[1], 16, GapColour);
        greyMade = 1;
    }
    char dashes[9] = "--------";
    dashes[line.digits < 8 ? line.digits : 8] = 0;
    for (int32_t l = 0; l < page->lines && l < view->rows - 1; l++) {
        const int64_t y = (int64_t)(l + 2) * ch;
        if (y >= canvas->height) break;
        const int64_t* offsets = page->offset[l];
        const int32_t count = page->cellCount[l] < line.bytes ? page->cellCount[l] : line.bytes;
        for (int32_t i = 0; i < count; i++) {
            if (offsets[i] >= 0) continue;
            const int64_t x = (dumpDigitColumn(line, page->widthOffset[l], i) - view->hShift) * cw;
            if (x + (int64_t)line.digits * cw <= 0 || x >= canvas->width) continue;
            if (cw < 8) {
                drawSmallText(canvas, (int32_t)x, (int32_t)y, GapColour, dashes);
                continue;
            }
            for (int32_t d = 0; d < line.digits; d++) {
                const int64_t at = x + d * cw;
                if (at <= -8 || at >= canvas->width) continue;
                if (tall) drawGlyph8x16(canvas, (int32_t)at, (int32_t)y, greyBlocks[1], '-');
                else drawGlyph8x8(canvas, (int32_t)at, (int32_t)y, greyBlocks[0], '-');
            }
        }
    }
}

AlignedPage panePages[2];

void renderPane(Comparison* c, FileView* view, const char* override) {
    if (c->aligned) {
        AlignedPage* page = &panePages[view == c->top ? 0 : 1];
        findAlignedMarks(c, page, view, &paneMarks);
        PageUnderlay underlay = {underlayRows, &paneMarks};
        renderPage(view, override, &underlay);
        drawGaps(page, view);
        return;
    }
    findPaneMarks(c, view, &paneMarks);
    PageUnderlay underlay = {underlayRows, &paneMarks};
    renderPage(view, override, &underlay);
}

}  // namespace

void formatComparison(Comparison* c) {
    if (!c->top || !c->bottom) return;
    if (c->aligned) {
        alignedPages(c, c->top->rows - 1, c->bottom->rows - 1, &panePages[0], &panePages[1]);
        formatAlignedPage(c->top, &panePages[0]);
        formatAlignedPage(c->bottom, &panePages[1]);
    } else {
        formatPage(c->top);
        formatPage(c->bottom);
    }
}

void drawComparison(Comparison* c, const char* override) {
    if (!c->top || !c->bottom) return;
    setWindowTitle(windowTitle(c->top));
    renderPane(c, c->top, override);
    renderPane(c, c->bottom, nullptr);
}

void renderComparison(Comparison* c, const char* override) {
    formatComparison(c);
    drawComparison(c, override);
}

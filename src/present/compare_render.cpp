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

struct DigitStrips;

// A painted row of mark colours: those of data lines first to last, which have the same marks.
struct PaintedRow {
    int32_t first, last;  // no line: first > last
    int32_t marked;       // 0: the lines have no marks, and the pixels are not painted
    uint32_t pixels[MaxWidth];
};

// The marks of one pane's page: a byte of flags for each byte shown, and the colours under the pixel
// rows of the data lines, each line's row painted when its band is drawn into one of two rows (the
// line's and the line above's), so that the rows stay in the nearest cache; lines with the same
// colours share a row.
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
    const DigitStrips* strips;    // the digit steps of the page's geometry, or null
    PaintedRow painted[2];
};

// The marks of the top pane and of the bottom one, found while the panes are formatted.
PaneMarks paneMarks[2];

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

// The colour that shows in a byte's own pixels for its flags: the search marks over the difference
// marks over the marks of a byte of one file only (the larger colour of those it has), else the
// background.
const uint32_t FlagColour[8] = {
    BackgroundColour,   DifferenceMarkColour, MarkColour, MarkColour, OnlyHereMarkColour, DifferenceMarkColour,
    MarkColour,         MarkColour,
};

// Fills the columns x1 to x2 (both included, at least four, within the row) with the colour: four
// at a time, the last four ending at x2.
__attribute__((always_inline)) inline void fillWide(uint32_t* row, int64_t x1, int64_t x2, uint32_t colour) {
    const uint32_t quad[4] = {colour, colour, colour, colour};
    int64_t x = x1;
    for (; x + 3 < x2; x += 4) memcpy(row + x, quad, sizeof quad);
    memcpy(row + x2 - 3, quad, sizeof quad);
}

// Fills the columns x1 to x2 (both included, clipped to the row) with the colour.
__attribute__((always_inline)) inline void fillClipped(uint32_t* row, int32_t width, int64_t x1, int64_t x2, uint32_t colour) {
    if (x1 < 0) x1 = 0;
    if (x2 > width - 1) x2 = width - 1;
    if (x2 - x1 >= 3) fillWide(row, x1, x2, colour);
    else
        for (int64_t x = x1; x <= x2; x++) row[x] = colour;
}

// Copies the count pixels (at least eight) of from to at, eight at a time, the last eight ending at
// the last pixel.
typedef uint32_t Pixels8 __attribute__((vector_size(32)));

// Eight pixels of from to at, as one vector where the caller's target has them that wide.
__attribute__((always_inline)) inline void copyEight(uint32_t* at, const uint32_t* from) {
    Pixels8 v;
    memcpy(&v, from, sizeof v);
    memcpy(at, &v, sizeof v);
}

__attribute__((always_inline)) inline void copyPixels(uint32_t* at, const uint32_t* from, int64_t count) {
    int64_t x = 0;
    for (; x + 8 < count; x += 8) copyEight(at + x, from + x);
    copyEight(at + count - 8, from + count - 8);
}

const int64_t MaxDigitStep = 128;

// The pixels of a digit cell's step (its digits and the space after them) for each byte's flags: its
// digit span, which reaches one pixel into the space, in the flags' colour, then the background.
// And the pixels of a character cell of four or eight for the flags of the byte on its left and its
// own: its own colour, the first pixel the larger of both.
struct DigitStrips {
    int64_t step, digitWidth, cellWidth;
    uint32_t pixels[8][MaxDigitStep];
    uint32_t characters[8][8][8];
};

void makeDigitStrips(DigitStrips* strips, int64_t step, int64_t digitWidth, int64_t cellWidth) {
    strips->step = step;
    strips->digitWidth = digitWidth;
    strips->cellWidth = cellWidth;
    for (int32_t f = 0; f < 8; f++)
        for (int64_t x = 0; x < step; x++) strips->pixels[f][x] = x <= digitWidth ? FlagColour[f] : BackgroundColour;
    for (int32_t left = 0; left < 8; left++)
        for (int32_t f = 0; f < 8; f++)
            for (int32_t x = 0; x < 8; x++)
                strips->characters[left][f][x] = x == 0 && FlagColour[left] > FlagColour[f] ? FlagColour[left] : FlagColour[f];
}

// Paints the marks of data line index into row over the background, in one walk of its
// bytes: each byte's digit cell and one pixel into the cell on its right, and its character cell and
// one pixel into the next, in the colour of its flags (the background for none). The digit spans do
// not meet; where a character span reaches into the next one's first pixel, the larger colour shows,
// as when the marks of each kind are filled in turn. A line wholly within the row, of cells four or
// eight pixels wide, takes each byte's digit step whole from the strips. Returns 1 when the line has
// any; a line without marks leaves the row as it was.
__attribute__((always_inline)) inline int32_t paintLine(const PaneMarks* marks, int64_t index, const LineColumns& at,
                                                         const DigitStrips* strips, uint32_t* row) {
    const DumpLine& line = marks->line;
    const CWin& canvas = marks->view->canvas;
    const int32_t width = canvas.width;
    const int64_t cw = canvas.cellWidth;
    const int64_t digitWidth = (line.cellWidth - 1) * cw;
    const int64_t count = lineCount(marks, index);
    const uint8_t* flags = marks->flags + index * line.bytes;
    uint64_t any = 0;  // eight flags at a time
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t eight;
        memcpy(&eight, flags + k, sizeof eight);
        any |= eight;
    }
    for (; k < count; k++) any |= flags[k];
    if (!any) return 0;
    const int64_t lastCharacter = at.character0 + count * at.characterStep;  // the pixel right of the last
    const int32_t inside = at.digit0 >= 0 && at.digit0 + count * at.digitStep <= width &&
                           (!line.characterColumn || (at.character0 >= 0 && lastCharacter < width));
    if (inside && (cw == 4 || cw == 8) && strips && strips->step == at.digitStep) {
        // Every pixel once: the background left of the digits, the digit steps, the background up to
        // the characters, the characters, the background right of them.
        const int64_t digitEnd = at.digit0 + count * at.digitStep;
        fill32(row, BackgroundColour, (size_t)at.digit0);
        const int64_t step = at.digitStep;
        uint32_t* digits = row + at.digit0;
        if (step <= 16) {  // a step in two copies of eight pixels
            for (int64_t i = 0; i < count; i++, digits += step) {
                const uint32_t* strip = strips->pixels[flags[i] & 7];
                copyEight(digits, strip);
                copyEight(digits + step - 8, strip + step - 8);
            }
        } else {
            for (int64_t i = 0; i < count; i++, digits += step) copyPixels(digits, strips->pixels[flags[i] & 7], step);
        }
        if (!line.characterColumn) fill32(row + digitEnd, BackgroundColour, (size_t)(width - digitEnd));
        if (line.characterColumn) {
            fill32(row + digitEnd, BackgroundColour, (size_t)(at.character0 - digitEnd));
            fill32(row + lastCharacter, BackgroundColour, (size_t)(width - lastCharacter));
            uint32_t* cell = row + at.character0;
            uint32_t left = 0;  // the flags of the byte on the left
            if (cw == 4)
                for (int64_t i = 0; i < count; i++, cell += 4) {
                    const uint32_t f = flags[i] & 7;
                    memcpy(cell, strips->characters[left][f], 4 * sizeof(uint32_t));
                    left = f;
                }
            else
                for (int64_t i = 0; i < count; i++, cell += 8) {
                    const uint32_t f = flags[i] & 7;
                    copyEight(cell, strips->characters[left][f]);
                    left = f;
                }
            if (FlagColour[left] > *cell) *cell = FlagColour[left];
        }
        return 1;
    }
    fill32(row, BackgroundColour, (size_t)width);
    for (int64_t i = 0; i < count; i++) {
        const int64_t x = at.digit0 + i * at.digitStep;
        fillClipped(row, width, x, x + digitWidth, FlagColour[flags[i] & 7]);
    }
    if (line.characterColumn) {
        uint32_t before = BackgroundColour;
        for (int64_t i = 0; i < count; i++) {
            const uint32_t colour = FlagColour[flags[i] & 7];
            const int64_t x = at.character0 + i * at.characterStep;
            fillClipped(row, width, x, x + cw - 1, colour);
            if (x >= 0 && x < width) row[x] = colour > before ? colour : before;
            before = colour;
        }
        if (lastCharacter >= 0 && lastCharacter < width && before > row[lastCharacter]) row[lastCharacter] = before;
    }
    return 1;
}

void prepareRows(PaneMarks* marks);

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
}

// The row of data line l: painted, or shared with the line above when their marks stand alike,
// into the row that does not hold the line above. Returns its colours, or null when the line has no
// marks (or is no line of the page). Always inlined, so that its vectors are those of the caller's
// target.
__attribute__((always_inline)) inline const uint32_t* paintedLine(PaneMarks* marks, int32_t l) {
    if (l < 0 || l >= marks->lines) return nullptr;
    int32_t above = -1;  // the painted row holding the line above
    for (int32_t k = 0; k < 2; k++) {
        const PaintedRow& p = marks->painted[k];
        if (p.first <= l && l <= p.last) return p.marked ? p.pixels : nullptr;
        if (p.first <= l - 1 && l - 1 <= p.last) above = k;
    }
    if (above >= 0 && marks->painted[above].marked && marks->painted[above].last == l - 1 && sameMarks(marks, l)) {
        marks->painted[above].last = l;
        return marks->painted[above].pixels;
    }
    PaintedRow& p = marks->painted[above == 0 ? 1 : 0];
    p.marked = paintLine(marks, l, lineColumns(marks, l), marks->strips, p.pixels);
    p.first = p.last = l;
    return p.marked ? p.pixels : nullptr;
}

__attribute__((target("avx2"))) const uint32_t* paintedLineWide(PaneMarks* marks, int32_t l) {
    return paintedLine(marks, l);
}

// Gets the page's lines ready for painting: the digit steps of its geometry, no row painted yet.
void prepareRows(PaneMarks* marks) {
    FileView* view = marks->view;
    static DigitStrips digitStrips;
    const int64_t cw = view->canvas.cellWidth, step = marks->line.cellWidth * cw;
    marks->strips = nullptr;
    if (step >= 8 && step <= MaxDigitStep) {
        const int64_t digitWidth = (marks->line.cellWidth - 1) * cw;
        if (digitStrips.step != step || digitStrips.digitWidth != digitWidth || digitStrips.cellWidth != cw)
            makeDigitStrips(&digitStrips, step, digitWidth, cw);
        marks->strips = &digitStrips;
    }
    for (PaintedRow& p : marks->painted) {
        p.first = 0;
        p.last = -1;
        p.marked = 0;
    }
}

// Where marks of two lines meet in a pixel row, the search marks stay over the difference marks and
// both over the background: the colours are in that order, so the larger colour is the one that shows.
static_assert(MarkColour > DifferenceMarkColour && DifferenceMarkColour > OnlyHereMarkColour &&
                  OnlyHereMarkColour > BackgroundColour && MarkColour < (1u << 31),
              "the merge keeps the larger colour");

uint32_t plainRow[MaxWidth];

// Screen row band holds data line band - 2: under its pixel rows lies that line's row; its top pixel
// row also has the bottom edge of the marks of the line above.
int32_t underlayRows(void* context, int32_t band, const uint32_t** first, const uint32_t** rest,
                     const uint32_t** over) {
    PaneMarks* marks = (PaneMarks*)context;
    const int32_t line = band - 2;
    const int32_t wide = hasWideVectors();
    const uint32_t* up = wide ? paintedLineWide(marks, line - 1) : paintedLine(marks, line - 1);
    const uint32_t* here = wide ? paintedLineWide(marks, line) : paintedLine(marks, line);
    *over = nullptr;
    if (!here && !up) return 0;
    if (plainRow[0] != BackgroundColour) fill32(plainRow, BackgroundColour, MaxWidth);
    *rest = here ? here : plainRow;
    // Over the background, or over the same colours, the line above's colours are the top row's;
    // else the larger of both.
    *first = up && (!here || up == here) ? up : *rest;
    if (up && here && up != here) *over = up;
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
    // A changed pair is marked in both panes, a byte of one side only in the pane that has it (the
    // top pane holds the bytes of X, the bottom one those of Y); sixteen cells at a time.
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    const uint8_t here = view == c->top ? CellOnlyX : CellOnlyY;
    for (int32_t l = 0; l < marks->lines; l++) {
        marks->lineAt[l] = page->widthOffset[l];
        marks->lineCells[l] = page->cellCount[l] < n ? page->cellCount[l] : n;
        uint8_t* flags = marks->flags + (int64_t)l * n;
        const uint8_t* kinds = page->kind[l];
        const int32_t cells = marks->lineCells[l];
        int64_t marked = 0;
        int32_t i = 0;
        for (; i + 16 <= cells; i += 16) {
            Bytes16 k;
            memcpy(&k, kinds + i, sizeof k);
            const Bytes16 f = ((Bytes16)(k == (uint8_t)CellChanged) & Differs) | ((Bytes16)(k == here) & OnlyHere);
            memcpy(flags + i, &f, sizeof f);
            const Bytes16 ones = (Bytes16)(f != 0) & 1;
            uint64_t halves[2];
            memcpy(halves, &ones, sizeof halves);
            marked += __builtin_popcountll(halves[0]) + __builtin_popcountll(halves[1]);
        }
        for (; i < cells; i++) {
            const uint8_t flag = kinds[i] == CellChanged ? Differs : kinds[i] == here ? OnlyHere : 0;
            flags[i] = flag;
            marked += flag != 0;
        }
        marks->marked += marked;
    }
    if ((c->top->readError || c->bottom->readError) && c->alignedN == n) markUnreadableCells(c, marks);
    markAlignedMatches(page, view, marks);
    if (marks->marked == 0) marks->lines = 0;
}

// The gaps' digits (the cells of gapKind, the bytes of the other file only) drawn again in grey over
// the page text's, glyph for glyph: the dash's glyph in the large style's gradient of grey (made
// once), or the small style's dashes.
void drawGaps(const AlignedPage* page, FileView* view, uint8_t gapKind) {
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
    // The small style's dash: where its glyph's pixels lie from the cell's top left pixel, for the
    // gaps wholly on the canvas, whose pixels are set here.
    const int32_t dashCount = line.digits < 8 ? line.digits : 8;
    int64_t dashPixels[15];
    int32_t dashSet = 0;
    for (int32_t r = 0; r < 5; r++)
        for (int32_t col = 0; col < 3; col++)
            if ((font3x5ByCode['-'] >> (r * 3 + col)) & 1) dashPixels[dashSet++] = r * canvas->pitch + col;
    for (int32_t l = 0; l < page->lines && l < view->rows - 1; l++) {
        const int64_t y = (int64_t)(l + 2) * ch;
        if (y >= canvas->height) break;
        const uint8_t* kinds = page->kind[l];
        const int32_t count = page->cellCount[l] < line.bytes ? page->cellCount[l] : line.bytes;
        for (int32_t i = 0; i < count; i++) {
            if (kinds[i] != gapKind) continue;
            const int64_t x = (dumpDigitColumn(line, page->widthOffset[l], i) - view->hShift) * cw;
            if (x + (int64_t)line.digits * cw <= 0 || x >= canvas->width) continue;
            if (cw < 8) {
                if (x < 0 || x + (int64_t)dashCount * 4 > canvas->width || y + 5 > canvas->height) {
                    drawSmallText(canvas, (int32_t)x, (int32_t)y, GapColour, dashes);
                    continue;
                }
                uint32_t* at = canvas->pixels + y * canvas->pitch + x;
                for (int32_t d = 0; d < dashCount; d++, at += 4)
                    for (int32_t k = 0; k < dashSet; k++) at[dashPixels[k]] = GapColour;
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

// The marks of the pane, found as formatComparison formats it.
void findMarks(Comparison* c, FileView* view) {
    PaneMarks* marks = &paneMarks[view == c->top ? 0 : 1];
    if (c->aligned) findAlignedMarks(c, &panePages[view == c->top ? 0 : 1], view, marks);
    else findPaneMarks(c, view, marks);
}

// The pane painted over the marks found for it: painting reads no byte.
void renderPane(Comparison* c, FileView* view, const char* override) {
    PaneMarks* marks = &paneMarks[view == c->top ? 0 : 1];
    if (marks->lines > 0) prepareRows(marks);
    PageUnderlay underlay = {underlayRows, marks};
    renderPage(view, override, &underlay);
    if (c->aligned) drawGaps(&panePages[view == c->top ? 0 : 1], view, view == c->top ? CellOnlyY : CellOnlyX);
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
    findMarks(c, c->top);
    findMarks(c, c->bottom);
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

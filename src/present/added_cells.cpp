// The screen cells drawn over the page: added glyphs, their halves, marks, inverted glyphs and the
// grey cells of unreadable bytes.
#include "present/added_cells.h"

#include <cstring>

#include "canvas/font.h"
#include "present/cell_text.h"
#include "present/unifont.h"

int addedGlyphRows(const Unifont* font, uint32_t cp, int32_t right, int32_t h, uint8_t* out) {
    const uint8_t* rows = font ? unifontCell(font, cp, right ? 1 : 0, h) : nullptr;
    if (!rows) return 0;
    memcpy(out, rows, (size_t)h);
    return 1;
}

int addedGlyphCell(uint32_t cp, int32_t right, int32_t h, uint8_t* out) {
    return addedGlyphRows(installedUnifont(), cp, right, h, out);
}

namespace {

// The rows of the screen that drawExtraBand drew whole, up to the largest screen it serves: 0 not
// drawn, BandWhole drawn with all its cells, BandOver drawn with cells left for drawExtraCells.
const int32_t BandRows = 1024, BandColumns = 1024;
const uint8_t BandWhole = 1, BandOver = 2;
uint8_t bandDone[BandRows];

}  // namespace

// Must come before the frame's first band: a mark left from the last frame would make
// drawExtraCells pass over added glyphs that were not drawn.
void startExtraCells(FileView*) { memset(bandDone, 0, sizeof bandDone); }

void blankExtraRow(FileView* view, int32_t r) {
    if (!view->screenExtraUsed || !view->screen || r < 0 || r >= view->screenRows) return;
    const int64_t first = (int64_t)r * view->screenColumns;
    for (int64_t k = first; k < first + view->screenColumns; k++) {
        CellExtra& e = view->screenExtra[k];
        if (!(e.flags & (ExtraGlyph | ExtraInverted | ExtraUnreadable))) continue;
        // A second call before drawExtraCells has run would save the space itself and lose the
        // glyph byte, so a row is blanked once a frame.
        e.byte = (uint8_t)view->screen[k];
        view->screen[k] = ' ';
    }
}

void blankExtraCells(FileView* view) {
    if (!view->screenExtraUsed || !view->screen) return;
    for (int32_t r = 0; r < view->screenRows; r++) blankExtraRow(view, r);
}

void extraPaintStart(ExtraPaint* paint, const CWin* canvas, uint32_t colour, uint32_t background) {
    paint->colour = colour;
    paint->background = background;
    paint->h = canvas->cellHeight > 15 ? 16 : 8;  // the large style's font
    paint->small = canvas->cellWidth < 8;
    paint->opaque = 0;
    paint->font = installedUnifont();
    buildColourBlock(paint->gradient, paint->h, colour);
    for (uint32_t& c : paint->flat) c = background;
}

// Layers go from the bottom up: the inverted cell, the added glyph, then the marks. A grey cell
// ends at once and takes none of the others.
void drawExtraCell(CWin* canvas, int32_t x, int32_t y, const ExtraPaint& paint, uint8_t byte, const CellExtra& e) {
    const int32_t h = paint.h;
    if (e.flags & ExtraUnreadable) {  // the glyph in grey, flat
        if (paint.small) {
            const char text[2] = {(char)byte, 0};
            drawSmallText(canvas, x, y, UnreadableColour, text);
        } else {
            uint32_t grey[8 * 16];
            for (uint32_t& c : grey) c = UnreadableColour;
            if (h == 16) drawGlyph8x16(canvas, x, y, grey, byte);
            else drawGlyph8x8(canvas, x, y, grey, byte);
        }
        return;
    }
    if (e.flags & ExtraInverted) {  // the glyph in the background colour, flat, on the text colour
        fillRect(canvas, x, y, x + canvas->cellWidth - 1, y + canvas->cellHeight - 1, paint.colour);
        if (paint.small) {
            const char text[2] = {(char)byte, 0};
            drawSmallText(canvas, x, y, paint.background, text);
        } else if (h == 16) {
            drawGlyph8x16(canvas, x, y, paint.flat, byte);
        } else {
            drawGlyph8x8(canvas, x, y, paint.flat, byte);
        }
    }
    if (paint.small) return;  // the small style shows no added glyph
    uint8_t rows[16];
    if ((e.flags & ExtraGlyph) && addedGlyphRows(paint.font, e.glyph, e.flags & ExtraRightHalf, h, rows)) {
        if (paint.opaque) drawCellOpaque(canvas, x, y, paint.colour, paint.background, rows);
        else drawGlyphRows(canvas, x, y, paint.gradient, rows, h);
    }
    // Marks come after the glyph because an opaque glyph cell would cover them. Each slot has its
    // own right-half flag, and 0 means an empty slot.
    for (int32_t m = 0; m < 2; m++) {
        const int32_t right = e.flags & (m == 0 ? ExtraMark0Right : ExtraMark1Right);
        if (e.marks[m] && addedGlyphRows(paint.font, e.marks[m], right, h, rows))
            drawGlyphRows(canvas, x, y, paint.gradient, rows, h);
    }
}

int drawExtraBand(FileView* view, int32_t r) {
    if (!view->screenExtraUsed || r < 0 || r >= view->screenRows || r >= BandRows) return 0;
    const int32_t columns = view->screenColumns;
    if (columns > BandColumns) return 0;
    const CellExtra* extra = view->screenExtra + (int64_t)r * columns;
    int32_t any = 0;
    for (int32_t c = 0; c < columns && !any; c++) any = extra[c].flags || extra[c].marks[0];
    if (!any) return 0;
    CWin* canvas = &view->canvas;
    const int32_t h = canvas->cellHeight > 15 ? 16 : 8;
    const uint8_t* font = h == 16 ? font8x16 : font8x8;
    const Unifont* added = installedUnifont();
    const uint8_t* cells = (const uint8_t*)view->screen + (int64_t)r * columns;
    // Each cell's glyph rows: the built-in font's, the added font's, or (with marks over it) rows of
    // its own, made here. A cell drawn over later (inverted, grey) is blank in the band.
    static const uint8_t* glyphs[BandColumns];
    static uint8_t made[BandColumns][16];
    uint8_t done = BandWhole;
    // Where a cell's rows lie in its glyph of the added font, by the glyph's width and the cell's half.
    const int32_t form[2][2] = {{h == 16 ? 0 : 16, -1}, {h == 16 ? 0 : 32, h == 16 ? 16 : 40}};
    // An entry read as one word: the part that tells its kind (the first mark and the flags), and
    // that part of a cell that shows a glyph of the added font alone, its left or its right half.
    static_assert(sizeof(CellExtra) == sizeof(uint64_t), "a cell's entry is one word");
    const CellExtra kindPart = {0, {0xFFFF, 0}, 0xFF, 0}, glyphLeft = {0, {0, 0}, ExtraGlyph, 0},
                    glyphRight = {0, {0, 0}, ExtraGlyph | ExtraRightHalf, 0};
    uint64_t kindMask, leftWord, rightWord;
    memcpy(&kindMask, &kindPart, sizeof kindMask);
    memcpy(&leftWord, &glyphLeft, sizeof leftWord);
    memcpy(&rightWord, &glyphRight, sizeof rightWord);
    if (!added) leftWord = rightWord = ~(uint64_t)0;  // no cell is one
    for (int32_t c = 0; c < columns; c++) {
        const CellExtra& e = extra[c];
        uint64_t word;
        memcpy(&word, &e, sizeof word);
        const uint64_t kind = word & kindMask;
        if (kind == 0) {
            glyphs[c] = font + (ptrdiff_t)cells[c] * h;
            continue;
        }
        if (kind == leftWord || kind == rightWord) {  // most of them: a glyph alone
            const uint32_t entry = added->index[e.glyph];
            const int32_t at = form[entry & UnifontWide][kind == rightWord ? 1 : 0];
            if (entry && at >= 0) {
                glyphs[c] = added->cells + (int64_t)(entry >> 2) * 8 + at;
                continue;
            }
        }
        const uint8_t* from = font + (ptrdiff_t)cells[c] * h;
        if (e.flags & (ExtraInverted | ExtraUnreadable)) {
            glyphs[c] = font + ' ' * h;  // drawExtraCells draws it, and its marks
            done = BandOver;
            continue;
        }
        if (e.flags & ExtraGlyph) {
            const uint8_t* rows = added ? unifontCell(added, e.glyph, (e.flags & ExtraRightHalf) ? 1 : 0, h) : nullptr;
            from = rows ? rows : font + ' ' * h;
        }
        if (!e.marks[0]) {
            glyphs[c] = from;
            continue;
        }
        memcpy(made[c], from, (size_t)h);
        for (int32_t m = 0; m < 2; m++) {
            const int32_t right = e.flags & (m == 0 ? ExtraMark0Right : ExtraMark1Right);
            const uint8_t* mark = e.marks[m] && added ? unifontCell(added, e.marks[m], right ? 1 : 0, h) : nullptr;
            if (mark)
                for (int32_t k = 0; k < h; k++) made[c][k] |= mark[k];
        }
        glyphs[c] = made[c];
    }
    if (!drawGlyphBand(canvas, r * canvas->cellHeight, PageTextColour, BackgroundColour, glyphs, columns)) return 0;
    bandDone[r] = done;
    return 1;
}

void drawExtraCells(FileView* view, int32_t opaque) {
    if (!view->screenExtraUsed || !view->screen) return;
    CWin* canvas = &view->canvas;
    const int32_t columns = view->screenColumns;
    ExtraPaint paint;
    extraPaintStart(&paint, canvas, PageTextColour, BackgroundColour);
    paint.opaque = opaque;
    for (int32_t k = 0; k < view->screenSize; k++) {
        const int32_t r = k / columns;
        if (r < BandRows && bandDone[r] == BandWhole) {  // its band holds all its cells
            k = (r + 1) * columns - 1;
            continue;
        }
        CellExtra& e = view->screenExtra[k];
        if (!e.flags && !e.marks[0]) continue;
        if (r < BandRows && bandDone[r]) {  // its band holds all but an inverted or a grey glyph
            if (!(e.flags & (ExtraInverted | ExtraUnreadable))) continue;
            CellExtra inverted = e;  // drawn over the band's blank cell, and the marks over it
            inverted.flags = e.flags & (uint8_t)~(ExtraGlyph | ExtraRightHalf);
            drawExtraCell(canvas, (k % columns) * canvas->cellWidth, r * canvas->cellHeight, paint,
                          (uint8_t)view->screen[k], inverted);
            continue;
        }
        if (e.flags & (ExtraGlyph | ExtraInverted | ExtraUnreadable)) view->screen[k] = (char)e.byte;
        drawExtraCell(canvas, (k % columns) * canvas->cellWidth, (k / columns) * canvas->cellHeight, paint,
                      (uint8_t)view->screen[k], e);
    }
}

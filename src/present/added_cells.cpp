// The screen cells drawn over the page: added glyphs, their halves, marks, inverted glyphs and the
// grey cells of unreadable bytes.
#include "present/added_cells.h"

#include "canvas/font.h"
#include "present/cell_text.h"
#include "present/unifont.h"

int addedGlyphCell(uint32_t cp, int32_t right, int32_t h, uint8_t* out) {
    const Unifont* font = installedUnifont();
    int32_t wide = 0;
    const uint8_t* rows = font ? unifontRows(font, cp, &wide) : nullptr;
    if (!rows) return 0;
    uint8_t full[16];
    for (int32_t r = 0; r < 16; r++) full[r] = wide ? rows[2 * r + (right ? 1 : 0)] : right ? 0 : rows[r];
    if (h == 16) {
        for (int32_t r = 0; r < 16; r++) out[r] = full[r];
    } else {
        for (int32_t r = 0; r < 8; r++) out[r] = (uint8_t)(full[2 * r] | full[2 * r + 1]);
    }
    return 1;
}

void blankExtraCells(FileView* view) {
    if (!view->screenExtraUsed || !view->screen) return;
    for (int32_t k = 0; k < view->screenSize; k++) {
        CellExtra& e = view->screenExtra[k];
        if (!(e.flags & (ExtraGlyph | ExtraInverted | ExtraUnreadable))) continue;
        e.byte = (uint8_t)view->screen[k];
        view->screen[k] = ' ';
    }
}

void drawExtraCell(CWin* canvas, int32_t x, int32_t y, uint32_t colour, uint32_t background, uint8_t byte,
                   const CellExtra& e) {
    const int32_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int32_t h = ch > 15 ? 16 : 8;  // the large style's font
    if (e.flags & ExtraUnreadable) {  // the glyph in grey, flat
        if (cw < 8) {
            const char text[2] = {(char)byte, 0};
            drawSmallText(canvas, x, y, UnreadableColour, text);
        } else {
            uint32_t flat[8 * 16];
            for (uint32_t& c : flat) c = UnreadableColour;
            if (h == 16) drawGlyph8x16(canvas, x, y, flat, byte);
            else drawGlyph8x8(canvas, x, y, flat, byte);
        }
        return;
    }
    if (e.flags & ExtraInverted) {  // the glyph in the background colour, flat, on the text colour
        fillRect(canvas, x, y, x + cw - 1, y + ch - 1, colour);
        if (cw < 8) {
            const char text[2] = {(char)byte, 0};
            drawSmallText(canvas, x, y, background, text);
        } else {
            uint32_t flat[8 * 16];
            for (uint32_t& c : flat) c = background;
            if (h == 16) drawGlyph8x16(canvas, x, y, flat, byte);
            else drawGlyph8x8(canvas, x, y, flat, byte);
        }
    }
    if (cw < 8) return;  // the small style shows no added glyph
    uint32_t block[8 * 16];
    buildColourBlock(block, h, colour);
    uint8_t rows[16];
    if ((e.flags & ExtraGlyph) && addedGlyphCell(e.glyph, e.flags & ExtraRightHalf, h, rows))
        drawGlyphRows(canvas, x, y, block, rows, h);
    for (int32_t m = 0; m < 2; m++) {
        const int32_t right = e.flags & (m == 0 ? ExtraMark0Right : ExtraMark1Right);
        if (e.marks[m] && addedGlyphCell(e.marks[m], right, h, rows)) drawGlyphRows(canvas, x, y, block, rows, h);
    }
}

void drawExtraCells(FileView* view) {
    if (!view->screenExtraUsed || !view->screen) return;
    CWin* canvas = &view->canvas;
    const int32_t columns = view->screenColumns;
    for (int32_t k = 0; k < view->screenSize; k++) {
        CellExtra& e = view->screenExtra[k];
        if (!e.flags && !e.marks[0]) continue;
        if (e.flags & (ExtraGlyph | ExtraInverted | ExtraUnreadable)) view->screen[k] = (char)e.byte;
        drawExtraCell(canvas, (k % columns) * canvas->cellWidth, (k / columns) * canvas->cellHeight,
                      PageTextColour, BackgroundColour, (uint8_t)view->screen[k], e);
    }
}

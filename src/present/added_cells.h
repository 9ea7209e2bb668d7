// The cells of the text screen that show more than their glyph byte: glyphs of the added font (and
// the halves of its wide glyphs), combining marks over a cell, glyphs drawn inverted. The frame
// renderer draws the screen with those cells blanked, then draws them over it.
#pragma once
#include <cstdint>

#include "present/unifont.h"
#include "view/file_view.h"

// The pixel rows of one cell of the added font's glyph of cp: the left or right half (right) of a
// wide glyph, rows of 16, or of 8 with each row the or of two (rows 2i and 2i + 1). Returns 1 with
// the h rows in out, 0 when no font is installed or it has no glyph for cp.
int addedGlyphCell(uint32_t cp, int32_t right, int32_t h, uint8_t* out);
// The same from font (may be null: no glyph).
int addedGlyphRows(const Unifont* font, uint32_t cp, int32_t right, int32_t h, uint8_t* out);
// Lays the combining mark code over the cell of e (right: the right half of a wide mark): into its
// first free place, else in place of its second mark.
inline void addCellMark(CellExtra* e, uint16_t code, int32_t right) {
    const int32_t slot = e->marks[0] == 0 ? 0 : 1;
    const uint8_t flag = slot == 0 ? ExtraMark0Right : ExtraMark1Right;
    e->marks[slot] = code;
    e->flags = (uint8_t)(right ? e->flags | flag : e->flags & ~flag);
}
// Starts a frame of the view's cells: no row drawn by drawExtraBand yet.
void startExtraCells(FileView* view);
// Blanks the glyph bytes of the cells drawn over later (added glyphs, inverted and grey cells),
// keeping them in their entries: of screen row r, or of every row. A row that drawExtraBand draws is
// not blanked.
void blankExtraRow(FileView* view, int32_t r);
void blankExtraCells(FileView* view);
// Draws screen row r opaque over the background, as drawTextBand draws it, with the added glyphs and
// marks of its cells, when it has any and its band tiles the canvas in the large style; drawExtraCells
// then adds only its inverted glyphs. Returns 1 when drawn, 0 when the row is left to drawTextBand.
int drawExtraBand(FileView* view, int32_t r);
// Draws the cells blanked by blankExtraCells and the marks over their cells, and gives the cells
// their glyph bytes back. opaque: nothing but the background lies under the page's cells.
void drawExtraCells(FileView* view, int32_t opaque);
// The colours the cells are drawn in, made once for many cells: the text colour's gradient of the
// large style, and the flat background an inverted glyph takes.
struct ExtraPaint {
    uint32_t colour, background;
    int32_t h;                 // the large style's glyph rows: 16 or 8
    int32_t small;             // the small style: no added glyph, inverted glyphs of the small font
    const Unifont* font;       // the installed added font, or null
    int32_t opaque;            // the cells of added glyphs lie on the plain background: drawn opaque
    uint32_t gradient[8 * 16];
    uint32_t flat[8 * 16];
};
// The paint of text colour colour over background on canvas's cells.
void extraPaintStart(ExtraPaint* paint, const CWin* canvas, uint32_t colour, uint32_t background);
// Draws one cell at pixel x, y: its glyph byte inverted, the added glyph, the marks over it.
void drawExtraCell(CWin* canvas, int32_t x, int32_t y, const ExtraPaint& paint, uint8_t byte, const CellExtra& extra);

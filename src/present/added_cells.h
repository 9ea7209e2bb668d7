// The cells of the text screen that show more than their glyph byte: glyphs of the added font (and
// the halves of its wide glyphs), combining marks over a cell, glyphs drawn inverted. The frame
// renderer draws the screen with those cells blanked, then draws them over it.
#pragma once
#include <cstdint>

#include "view/file_view.h"

// The pixel rows of one cell of the added font's glyph of cp: the left or right half (right) of a
// wide glyph, rows of 16, or of 8 with each row the or of two (rows 2i and 2i + 1). Returns 1 with
// the h rows in out, 0 when no font is installed or it has no glyph for cp.
int addedGlyphCell(uint32_t cp, int32_t right, int32_t h, uint8_t* out);
// Blanks the glyph bytes of the cells drawn over later (added glyphs and inverted cells), keeping
// them in their entries.
void blankExtraCells(FileView* view);
// Draws the cells blanked by blankExtraCells and the marks over their cells, and gives the cells
// their glyph bytes back.
void drawExtraCells(FileView* view);
// The same for one cell of row 0 (the status bar), at pixel x of the canvas: inverted and added
// glyphs in colour colour (over the status bar's colour background), marks over it.
void drawExtraCell(CWin* canvas, int32_t x, int32_t y, uint32_t colour, uint32_t background, uint8_t byte,
                   const CellExtra& extra);

// The three built-in bitmap fonts and the two text styles drawn with them.
#pragma once
#include <array>
#include <cstdint>
#include "canvas/cwin.h"

// Code page 437 glyphs, one byte a pixel row, bit 7 the leftmost pixel.
extern const uint8_t font8x8[256 * 8];
extern const uint8_t font8x16[256 * 16];
// 67 glyphs of 5 rows x 3 pixels, one byte (0 or 1) a pixel: codes 33..96, then '{', '|', '}'.
extern const uint8_t font3x5[67 * 15];
// The small glyph shown for each character code as a 15-bit mask, bit row x 3 + col set for a glyph
// pixel: 'a'..'z' show 'A'..'Z', and codes outside '!'..'}' have the empty mask 0.
extern const std::array<uint16_t, 256> font3x5ByCode;

// Draw one glyph with a colour block of 8 x h colours (row-major), clipped at every edge.
void drawGlyph8x8(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, uint8_t code);
void drawGlyph8x16(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, uint8_t code);
// The same for a glyph of h rows (8 or 16; any other draws nothing) given as one byte a pixel row.
void drawGlyphRows(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, const uint8_t* rows, int32_t h);
// The large style: the 8 x 16 font when cellHeight > 15, else 8 x 8, shaded by the fixed gradient.
void drawText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text);
// The small style: the 3 x 5 font in 4-pixel cells, one flat colour, letters in upper case.
void drawSmallText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text);
// One row of character cells drawn opaque: the band of cellHeight pixel rows from y across the whole
// canvas becomes the background, with the count characters of cells drawn over it from x = 0 in the
// text style of the cell (large for cells 8 or more wide, else small). The pixels are exactly those of
// fillRect over the band and then the text; in one pass where the cells tile the canvas.
void drawTextBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const char* cells,
                  int32_t count);
// The same row of cells over an underlay instead of one background: the pixels that no glyph covers
// take the colour the underlay has in their column, first[x] in the band's top pixel row (or, where
// over is not null, the larger of first[x] and over[x] as numbers, all below 2^31) and rest[x] in its
// other rows (each row width pixels). The pixels are exactly those of copying the underlay rows into
// the band and then drawing the text; in one pass where the cells tile the canvas.
void drawTextBandOver(CWin* canvas, int32_t y, uint32_t colour, const char* cells, int32_t count,
                      const uint32_t* first, const uint32_t* rest, const uint32_t* over);
// 1 when the band of cellHeight pixel rows from y lies wholly on the canvas and its cells tile the
// canvas in one of the text styles, as drawTextBand draws them in one pass.
int textBandTiles(const CWin* canvas, int32_t y);
// Fills, within the band of cellHeight pixel rows from y, the pixels of the rectangle with corners
// (x1, y1) and (x2, y2) (both included, x1 <= x2, y1 <= y2, clipped to the band and the canvas) that
// no glyph pixel of the band's text covers: the count characters of cells as drawTextBand draws
// them. After drawTextBand, the band then holds the pixels of the rectangle filled first and the text
// drawn over it. Returns 1 when done, 0 when the band's cells do not tile the canvas (nothing drawn).
int fillUnderBandText(CWin* canvas, int32_t y, const char* cells, int32_t count, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint32_t colour);
// A band of the large style drawn opaque as drawTextBand draws one, from one glyph a cell instead of
// characters: pixel row k of cell c shows the bits glyphs[c][k] (k below the large style's glyph
// height). Returns 1 when drawn, 0 when the band's cells do not tile the canvas in the large style
// (nothing is drawn then).
int drawGlyphBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const uint8_t* const* glyphs,
                  int32_t count);
// One cell of the large style drawn opaque at x, y: its glyph rows (one byte a row, as many as the
// large style's glyph of the cell height has) in colour's gradient over background, the pixels
// drawTextBand gives a glyph. A cell cut by an edge has its glyph pixels drawn over what is there.
void drawCellOpaque(CWin* canvas, int32_t x, int32_t y, uint32_t colour, uint32_t background, const uint8_t* rows);
// Fills block (8 x h entries) with the gradient of drawText for the base colour; h is 8 or 16.
void buildColourBlock(uint32_t* block, int32_t h, uint32_t colour);

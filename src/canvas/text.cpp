// Text drawing on a canvas: the shaded large style (8 x 8 and 8 x 16 glyphs) and the flat small style.
//
// Sections: the colour gradient; pixel vectors; glyph drawing; the large style; the small style;
// opaque text bands; text bands over an underlay.
//
// Speed: a frame is a screenful of text drawn for every key, so the glyphs are not drawn bit by bit.
// A glyph row of the large fonts is eight pixels, handled as two vectors of four: the font byte
// becomes a lane mask, and the old pixels stay where the mask is clear. A line of text is drawn one
// pixel row at a time across all of its characters, so the memory is walked in order and each row's
// colours are loaded once. Only glyphs cut by the canvas's left or right edge go pixel by pixel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/cpu.h"
#include "canvas/font.h"

// ---- The colour gradient ----------------------------------------------------------------------
// Every glyph pixel is the base colour scaled by a factor from 192 (top left) rising to 255 towards
// the bottom right of the cell. The running value b carries the factor in its bits 10 and up.

void buildColourBlock(uint32_t* block, int32_t h, uint32_t colour) {
    if (h <= 0) return;
    const uint32_t red = (colour >> 16) & 0xFF;
    const uint32_t green = (colour >> 8) & 0xFF;
    const uint32_t blue = colour & 0xFF;
    const uint32_t rowStep = 0xFC00 / (uint32_t)h;
    const uint32_t columnStep = 0x7800 / (uint32_t)h;
    for (int32_t row = 0; row < h; row++) {
        uint32_t b = 0x30000 + (uint32_t)row * rowStep;
        for (int32_t col = 0; col < 8; col++) {
            uint32_t f = b >> 10;
            block[row * 8 + col] = ((red * f) >> 8) << 16 | ((green * f) >> 8) << 8 | ((blue * f) >> 8);
            b += columnStep;
            if (b > 0x3FC00) b = 0x3FC00;
        }
    }
}

// ---- Pixel vectors ----------------------------------------------------------------------------
// Four pixels in one 16-byte vector (the compiler's vector extension: SSE2 on x86-64, NEON on ARM).
// Loads and stores go through memcpy, so no alignment is assumed.

namespace {

typedef uint32_t Lanes __attribute__((vector_size(16)));

inline Lanes loadLanes(const uint32_t* at) {
    Lanes v;
    memcpy(&v, at, sizeof v);
    return v;
}

inline void storeLanes(uint32_t* at, Lanes v) { memcpy(at, &v, sizeof v); }

// keep holds all ones in the lanes where the old pixel stays, zero where the new colour goes.
inline void blendLanes(uint32_t* at, Lanes colours, Lanes keep) {
    storeLanes(at, (loadLanes(at) & keep) | (colours & ~keep));
}

// Draws the eight pixels at[0..7] of one large glyph row: bit 7 - col of bits sets pixel col.
inline void drawGlyphRow(uint32_t* at, Lanes leftColours, Lanes rightColours, uint32_t bits) {
    const Lanes leftBits = {0x80, 0x40, 0x20, 0x10};
    const Lanes rightBits = {0x08, 0x04, 0x02, 0x01};
    const Lanes spread = Lanes{} + bits;
    blendLanes(at, leftColours, (Lanes)((spread & leftBits) == 0));
    blendLanes(at + 4, rightColours, (Lanes)((spread & rightBits) == 0));
}

// ---- Glyph drawing ----------------------------------------------------------------------------
// The visible rows and columns are found once per glyph; background pixels are transparent.

template <int32_t H>
inline void drawGlyph(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, const uint8_t* glyph) {
    const int32_t width = canvas->width;
    const int32_t height = canvas->height;
    if (y <= -H || y >= height || x <= -8 || x >= width) return;
    const int32_t firstCol = x < 0 ? -x : 0;
    const int32_t endCol = x > width - 8 ? width - x : 8;
    const int32_t firstRow = y < 0 ? -y : 0;
    const int32_t endRow = y > height - H ? height - y : H;
    uint32_t* pixels = canvas->pixels;
    const int32_t pitch = canvas->pitch;
    ptrdiff_t rowStart = (ptrdiff_t)(y + firstRow) * pitch + x;  // the index of column 0 of the row
    if (firstCol == 0 && endCol == 8) {
        for (int32_t row = firstRow; row < endRow; row++, rowStart += pitch) {
            uint32_t bits = glyph[row];
            if (bits)
                drawGlyphRow(pixels + rowStart, loadLanes(colours + row * 8), loadLanes(colours + row * 8 + 4),
                             bits);
        }
        return;
    }
    // Cut by the left or right edge: only the set bits of the visible columns, pixel by pixel.
    // Bit 7 - col of a font byte is column col; keep the bits of columns firstCol .. endCol - 1.
    const uint32_t visible = (0xFFu >> firstCol) & (0xFFu << (8 - endCol));
    for (int32_t row = firstRow; row < endRow; row++, rowStart += pitch) {
        uint32_t bits = glyph[row] & visible;
        const uint32_t* rowColours = colours + row * 8;
        while (bits) {
            int32_t col = 7 - __builtin_ctz(bits);
            pixels[rowStart + col] = rowColours[col];
            bits &= bits - 1;
        }
    }
}

}  // namespace

void drawGlyph8x8(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, uint8_t code) {
    drawGlyph<8>(canvas, x, y, colours, font8x8 + code * 8);
}

void drawGlyph8x16(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, uint8_t code) {
    drawGlyph<16>(canvas, x, y, colours, font8x16 + code * 16);
}

void drawGlyphRows(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, const uint8_t* rows, int32_t h) {
    if (h == 16) drawGlyph<16>(canvas, x, y, colours, rows);
    else if (h == 8) drawGlyph<8>(canvas, x, y, colours, rows);
}

// ---- The large style --------------------------------------------------------------------------
// One gradient block on the stack serves every character of the call. x runs in 64 bits so that a
// long text cannot overflow it; once it has left the canvas in its direction of travel, no later
// character can show and the walk stops.
//
// With cells at least 8 pixels apart no two glyphs share a pixel, so the order in which glyph
// pixels are written does not matter: the characters whose eight columns are all on the canvas
// (a run of consecutive characters) are drawn row by row across the run, and the few cut by an
// edge glyph by glyph. Closer cells overlap, and then every glyph is drawn whole in text order, so
// that a later character's pixels cover an earlier one's.

namespace {

template <int32_t H>
void drawTextIn(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const unsigned char* text,
                const uint8_t* font) {
    if (y <= -H || y >= canvas->height) return;  // no glyph of this row could show
    uint32_t block[8 * H];
    buildColourBlock(block, H, colour);
    const int64_t step = canvas->cellWidth;
    const int64_t width = canvas->width;

    if (step > -8 && step < 8) {
        for (int64_t at = x; *text; text++, at += step)
            if (at > -8 && at < width) drawGlyph<H>(canvas, (int32_t)at, y, block, font + *text * H);
        return;
    }

    // Find the run of whole characters, drawing the cut ones on the way.
    const unsigned char* run = nullptr;
    int64_t runX = 0;
    size_t runLength = 0;
    for (int64_t at = x; *text; text++, at += step) {
        if (at >= 0 && at <= width - 8) {
            if (runLength++ == 0) {
                run = text;
                runX = at;
            }
        } else if (at >= width) {
            if (step > 0) break;
        } else if (at <= -8) {
            if (step < 0) break;
        } else {
            drawGlyph<H>(canvas, (int32_t)at, y, block, font + *text * H);
        }
    }
    if (runLength == 0) return;

    const int32_t firstRow = y < 0 ? -y : 0;
    const int32_t endRow = y > canvas->height - H ? canvas->height - y : H;
    for (int32_t row = firstRow; row < endRow; row++) {
        const Lanes left = loadLanes(block + row * 8);
        const Lanes right = loadLanes(block + row * 8 + 4);
        const uint8_t* fontRow = font + row;
        ptrdiff_t at = (ptrdiff_t)(y + row) * canvas->pitch + (ptrdiff_t)runX;
        for (size_t i = 0; i < runLength; i++, at += (ptrdiff_t)step) {
            uint32_t bits = fontRow[run[i] * H];
            if (bits) drawGlyphRow(canvas->pixels + at, left, right, bits);
        }
    }
}

}  // namespace

void drawText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text) {
    if (text == nullptr) return;
    const unsigned char* bytes = (const unsigned char*)text;
    if (canvas->cellHeight > 15)
        drawTextIn<16>(canvas, x, y, colour, bytes, font8x16);
    else
        drawTextIn<8>(canvas, x, y, colour, bytes, font8x8);
}

// ---- The small style --------------------------------------------------------------------------
// Never clipped: a text that does not fit vertically is not drawn, a character left of the canvas
// is skipped, and the text ends at the first character that starts at width - 3 or beyond. So a
// drawn character's cell of four pixels, x to x + 3, always lies on the canvas, and each of its five
// rows is one four-pixel vector whose fourth pixel keeps its value. Characters without a glyph have
// the empty mask and change nothing.

void drawSmallText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text) {
    if (text == nullptr) return;
    if (y < 0 || (int64_t)y + 5 > canvas->height) return;
    const unsigned char* p = (const unsigned char*)text;
    const int64_t end = (int64_t)canvas->width - 3;
    int64_t at = x;
    for (; *p && at < 0; p++) at += 4;  // characters starting left of the canvas are skipped
    if (at >= end) return;
    size_t length = 0;
    while (p[length] && at + 4 * (int64_t)length < end) length++;
    if (length == 0) return;

    // keepMasks[bits] keeps the pixels of a glyph row's clear bits (bit col for column col).
    static const Lanes keepMasks[8] = {
        {~0u, ~0u, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, 0, ~0u, ~0u},
        {~0u, ~0u, 0, ~0u},   {0, ~0u, 0, ~0u},   {~0u, 0, 0, ~0u},   {0, 0, 0, ~0u}};
    const Lanes colours = Lanes{} + colour;
    const int32_t pitch = canvas->pitch;
    uint32_t* rowStart = canvas->pixels + (ptrdiff_t)y * pitch + at;
    for (int32_t row = 0; row < 5; row++, rowStart += pitch) {
        uint32_t* cell = rowStart;
        const int32_t shift = row * 3;
        for (size_t i = 0; i < length; i++, cell += 4) {
            uint32_t bits = (font3x5ByCode[p[i]] >> shift) & 7;
            if (bits) blendLanes(cell, colours, keepMasks[bits]);
        }
    }
}

// ---- Opaque text bands ------------------------------------------------------------------------
// A page row is drawn over a background that was just filled, so both are written in one pass:
// every pixel of the band is stored once, the glyph colour where the font bit is set and the
// background elsewhere. This is the same picture as the fill followed by the transparent text.

namespace {

// The eight finished pixels of every font byte on every glyph row, for one colour over one
// background: a glyph row is then one look-up and two stores. Made again when the colours change.
template <int32_t H>
struct BandTable {
    uint32_t colour = 0, background = 0;
    int32_t valid = 0;
    alignas(64) uint32_t pixels[H][256][8];  // no look-up of eight pixels crosses a cache line
};
BandTable<8> bandTable8;
BandTable<16> bandTable16;

template <int32_t H>
const uint32_t (*bandPixels(BandTable<H>* table, uint32_t colour, uint32_t background))[256][8] {
    if (!table->valid || table->colour != colour || table->background != background) {
        uint32_t block[8 * H];
        buildColourBlock(block, H, colour);
        for (int32_t row = 0; row < H; row++)
            for (uint32_t bits = 0; bits < 256; bits++)
                for (int32_t col = 0; col < 8; col++)
                    table->pixels[row][bits][col] = (bits >> (7 - col)) & 1 ? block[row * 8 + col] : background;
        table->colour = colour;
        table->background = background;
        table->valid = 1;
    }
    return table->pixels;
}

// The same finished pixels looked up by character code instead of font byte, for the bands of one
// font: a glyph row is then one look-up of the code, with no font read in between (the table of a
// pixel row stays in the nearest cache while that row is drawn). Made from the band table when the
// colours change.
template <int32_t H>
struct CodeTable {
    uint32_t colour = 0, background = 0;
    int32_t valid = 0;
    alignas(32) uint32_t pixels[H][256][8];
};
CodeTable<8> codeTable8;
CodeTable<16> codeTable16;

template <int32_t H>
const uint32_t (*codePixels(CodeTable<H>* table, BandTable<H>* bits, const uint8_t* font, uint32_t colour,
                            uint32_t background))[256][8] {
    if (!table->valid || table->colour != colour || table->background != background) {
        const uint32_t(*finished)[256][8] = bandPixels(bits, colour, background);
        for (int32_t row = 0; row < H; row++)
            for (int32_t code = 0; code < 256; code++)
                memcpy(table->pixels[row][code], finished[row][font[code * H + row]], sizeof table->pixels[row][code]);
        table->colour = colour;
        table->background = background;
        table->valid = 1;
    }
    return table->pixels;
}

// Eight pixels in one 32-byte move: one store where the processor has 32-byte vectors.
typedef uint32_t Lanes8 __attribute__((vector_size(32)));

inline void copyEight(uint32_t* at, const uint32_t* from) {
    Lanes8 v;
    memcpy(&v, from, sizeof v);
    memcpy(at, &v, sizeof v);
}

// Always inlined, so that its vectors are those of the caller's target.
template <int32_t H>
__attribute__((always_inline)) inline void largeBandRows(CWin* canvas, int32_t y, uint32_t background,
                                                         const unsigned char* cells, int32_t shown,
                                                         const uint32_t (*byCode)[256][8]) {
    const int32_t width = canvas->width;
    for (int32_t row = 0; row < canvas->cellHeight; row++) {
        uint32_t* at = canvas->pixels + (ptrdiff_t)(y + row) * canvas->pitch;
        int32_t done = 0;
        if (row < H) {
            const uint32_t(*rowPixels)[8] = byCode[row];
            // Four cells a step: a loop of one cell runs at the speed of where its few instructions
            // happen to lie, a third slower when they straddle two 64-byte lines of code.
            for (; done + 4 <= shown; done += 4, at += 32) {
                copyEight(at, rowPixels[cells[done]]);
                copyEight(at + 8, rowPixels[cells[done + 1]]);
                copyEight(at + 16, rowPixels[cells[done + 2]]);
                copyEight(at + 24, rowPixels[cells[done + 3]]);
            }
            for (; done < shown; done++, at += 8) copyEight(at, rowPixels[cells[done]]);
        }
        fill32(at, background, (size_t)(width - done * 8));
    }
}

// The band loops of 32-byte vectors begin on a 64-byte boundary, so that their speed does not move
// with the code laid out before them (it did, by up to a third, from one build to the next).
template <int32_t H>
__attribute__((target("avx2"), aligned(64))) void largeBandRowsWide(CWin* canvas, int32_t y, uint32_t background,
                                                       const unsigned char* cells, int32_t shown,
                                                       const uint32_t (*byCode)[256][8]) {
    largeBandRows<H>(canvas, y, background, cells, shown, byCode);
}

template <int32_t H>
void largeBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const unsigned char* cells,
               int32_t shown, const uint8_t* font, BandTable<H>* table, CodeTable<H>* codes) {
    const uint32_t(*byCode)[256][8] = codePixels(codes, table, font, colour, background);
    if (hasWideVectors())
        largeBandRowsWide<H>(canvas, y, background, cells, shown, byCode);
    else
        largeBandRows<H>(canvas, y, background, cells, shown, byCode);
}

// The four finished pixels of every code on each of the five rows of a small glyph (the fourth pixel
// of a cell is always the background), for one colour over one background; made again when the
// colours change.
struct SmallCodeTable {
    uint32_t colour = 0, background = 0;
    int32_t valid = 0;
    alignas(16) uint32_t pixels[5][256][4];
};
SmallCodeTable smallCodeTable;

const uint32_t (*smallCodePixels(uint32_t colour, uint32_t background))[256][4] {
    SmallCodeTable* table = &smallCodeTable;
    if (!table->valid || table->colour != colour || table->background != background) {
        for (int32_t row = 0; row < 5; row++)
            for (int32_t code = 0; code < 256; code++) {
                const uint32_t bits = (font3x5ByCode[code] >> (row * 3)) & 7;
                for (uint32_t col = 0; col < 4; col++)
                    table->pixels[row][code][col] = col < 3 && (bits >> col) & 1 ? colour : background;
            }
        table->colour = colour;
        table->background = background;
        table->valid = 1;
    }
    return table->pixels;
}

// Always inlined, so that its vectors are those of the caller's target.
__attribute__((always_inline)) inline void smallBandRows(CWin* canvas, int32_t y, uint32_t background,
                                                         const unsigned char* cells, int32_t shown,
                                                         const uint32_t (*byCode)[256][4]) {
    const int32_t width = canvas->width;
    uint32_t* const top = canvas->pixels + (ptrdiff_t)y * canvas->pitch;
    const ptrdiff_t pitch = canvas->pitch;
    // The five glyph rows four cells a step (as for the large style, so that the loop's speed does not
    // hang on where its code lies), each cell's code read once for all five, then two cells, then one.
    int32_t done = 0;
    for (; done + 4 <= shown; done += 4) {
        const uint32_t c0 = cells[done], c1 = cells[done + 1], c2 = cells[done + 2], c3 = cells[done + 3];
        uint32_t* at = top + done * 4;
        for (int32_t row = 0; row < 5; row++, at += pitch) {
            const uint32_t(*rowPixels)[4] = byCode[row];
            Lanes8 v = __builtin_shufflevector(loadLanes(rowPixels[c0]), loadLanes(rowPixels[c1]), 0, 1, 2, 3, 4, 5, 6, 7);
            Lanes8 w = __builtin_shufflevector(loadLanes(rowPixels[c2]), loadLanes(rowPixels[c3]), 0, 1, 2, 3, 4, 5, 6, 7);
            memcpy(at, &v, sizeof v);
            memcpy(at + 8, &w, sizeof w);
        }
    }
    for (; done + 2 <= shown; done += 2) {
        const uint32_t c0 = cells[done], c1 = cells[done + 1];
        uint32_t* at = top + done * 4;
        for (int32_t row = 0; row < 5; row++, at += pitch) {
            Lanes8 v = __builtin_shufflevector(loadLanes(byCode[row][c0]), loadLanes(byCode[row][c1]), 0, 1, 2, 3, 4, 5, 6, 7);
            memcpy(at, &v, sizeof v);
        }
    }
    for (; done < shown; done++)
        for (int32_t row = 0; row < 5; row++) storeLanes(top + row * pitch + done * 4, loadLanes(byCode[row][cells[done]]));
    // The rest of the glyph rows, and the rows below them, are the background.
    for (int32_t row = 0; row < canvas->cellHeight; row++)
        fill32(top + row * pitch + (row < 5 ? done * 4 : 0), background, (size_t)(width - (row < 5 ? done * 4 : 0)));
}

__attribute__((target("avx2"), aligned(64))) void smallBandRowsWide(CWin* canvas, int32_t y, uint32_t background,
                                                       const unsigned char* cells, int32_t shown,
                                                       const uint32_t (*byCode)[256][4]) {
    smallBandRows(canvas, y, background, cells, shown, byCode);
}

void smallBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const unsigned char* cells,
               int32_t shown) {
    const uint32_t(*byCode)[256][4] = smallCodePixels(colour, background);
    if (hasWideVectors())
        smallBandRowsWide(canvas, y, background, cells, shown, byCode);
    else
        smallBandRows(canvas, y, background, cells, shown, byCode);
}

// The glyph height of the large style in cells ch pixels high: 16 from 16 pixels on, else 8.
int32_t largeGlyphHeight(int32_t ch) { return ch > 15 ? 16 : 8; }

// The band's cells tile the canvas in one of the two band styles: whole cells of 8 x 8 or 8 x 16
// (or taller) glyphs, or of the 4 x 6 small glyphs, the band wholly on the canvas.
bool bandTiles(const CWin* canvas, int32_t y) {
    const int32_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int32_t glyphHeight = largeGlyphHeight(ch);
    return y >= 0 && ch > 0 && (int64_t)y + ch <= canvas->height && (cw == 8 || cw == 4) &&
           canvas->width % cw == 0 && ch >= (cw == 4 ? 5 : glyphHeight);
}

// The characters of a band up to its first NUL.
int32_t bandLength(const char* cells, int32_t count) {
    if (count <= 0) return 0;
    const char* nul = (const char*)memchr(cells, 0, (size_t)count);
    return nul ? (int32_t)(nul - cells) : count;
}

// A band that does not tile: its characters drawn over what the band holds, in the cell's style.
void drawBandText(CWin* canvas, int32_t y, uint32_t colour, const char* cells, int32_t length) {
    char text[1024];
    if (length > (int32_t)sizeof text - 1) length = (int32_t)sizeof text - 1;
    memcpy(text, cells, (size_t)length);
    text[length] = 0;
    if (canvas->cellWidth >= 8) drawText(canvas, 0, y, colour, text);
    else drawSmallText(canvas, 0, y, colour, text);
}

}  // namespace

void drawTextBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const char* cells,
                  int32_t count) {
    const int32_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int32_t length = bandLength(cells, count);  // the text ends at its first NUL
    if (!bandTiles(canvas, y)) {
        fillRect(canvas, 0, y, canvas->width - 1, y + ch - 1, background);
        drawBandText(canvas, y, colour, cells, length);
        return;
    }
    // The cells tile the canvas: those past its right edge draw nothing.
    const int32_t columns = canvas->width / cw;
    const int32_t shown = length < columns ? length : columns;
    const unsigned char* bytes = (const unsigned char*)cells;
    if (cw == 4) smallBand(canvas, y, colour, background, bytes, shown);
    else if (largeGlyphHeight(ch) == 16)
        largeBand<16>(canvas, y, colour, background, bytes, shown, font8x16, &bandTable16, &codeTable16);
    else largeBand<8>(canvas, y, colour, background, bytes, shown, font8x8, &bandTable8, &codeTable8);
}

int textBandTiles(const CWin* canvas, int32_t y) { return bandTiles(canvas, y); }

namespace {

// Each font byte with its bits in the opposite order: bit col for column col of a large glyph.
struct ReversedBits {
    uint8_t bits[256];
    constexpr uint8_t operator[](uint32_t b) const { return bits[b]; }
};

constexpr ReversedBits makeReversedBits() {
    ReversedBits r{};
    for (uint32_t b = 0; b < 256; b++)
        for (uint32_t col = 0; col < 8; col++)
            if ((b >> (7 - col)) & 1) r.bits[b] = (uint8_t)(r.bits[b] | 1u << col);
    return r;
}

constexpr ReversedBits reversedBits = makeReversedBits();

}  // namespace

int fillUnderBandText(CWin* canvas, int32_t y, const char* cells, int32_t count, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint32_t colour) {
    if (!bandTiles(canvas, y)) return 0;
    const int32_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    if (x1 < 0) x1 = 0;
    if (x2 >= canvas->width) x2 = canvas->width - 1;
    if (y1 < y) y1 = y;
    if (y2 > y + ch - 1) y2 = y + ch - 1;
    if (x1 > x2 || y1 > y2) return 1;
    // Only the cells up to the rectangle's right one matter: whether the text ends before them.
    const int32_t last = x2 / cw;
    const int32_t length = bandLength(cells, count < last + 1 ? count : last + 1);
    const unsigned char* bytes = (const unsigned char*)cells;
    const int32_t small = cw == 4, h = small ? 5 : largeGlyphHeight(ch);
    const uint8_t* font = h == 16 ? font8x16 : font8x8;
    const Lanes index = {0, 1, 2, 3};
    const Lanes fill = Lanes{} + colour;
    for (int32_t py = y1; py <= y2; py++) {
        const int32_t k = py - y;  // the band's pixel row
        uint32_t* row = canvas->pixels + (ptrdiff_t)py * canvas->pitch;
        for (int32_t c = x1 / cw; c <= last; c++) {
            // The glyph pixels of the cell's row, bit col for column col (the large font's bytes
            // hold column col in bit 7 - col), and the columns of the cell within the rectangle.
            uint32_t glyph = 0;
            if (c < length && k < h) {
                if (small) glyph = (font3x5ByCode[bytes[c]] >> (k * 3)) & 7;
                else glyph = reversedBits[font[bytes[c] * h + k]];
            }
            const int32_t left = c * cw;
            const int32_t from = (x1 > left ? x1 : left) - left, to = (x2 < left + cw - 1 ? x2 : left + cw - 1) - left;
            // Four pixels a step: those in the rectangle that no glyph bit covers take the colour.
            for (int32_t quarter = 0; quarter < cw; quarter += 4) {
                const Lanes col = index + (uint32_t)quarter;
                const Lanes bit = Lanes{1, 2, 4, 8} << (uint32_t)quarter;  // 1 << col, by one shift of all four
                const Lanes put = (Lanes)(col >= (uint32_t)from) & (Lanes)(col <= (uint32_t)to) &
                                  (Lanes)(((Lanes{} + glyph) & bit) == 0);
                blendLanes(row + left + quarter, fill, ~put);
            }
        }
    }
    return 1;
}

namespace {

// The 8-row glyphs a cell at a time, all its rows one after the other (its glyph found once, each
// row's part of the table at a fixed place); the 16-row ones two pixel rows at a time across the band,
// so that two rows' part of their table (of 128 KiB) is in use at a time and each glyph is found once
// for the two. Measured, each is the faster for its height (one row or four at a time for the 16-row
// ones were slower).
template <int32_t H>
inline void glyphBandRows(CWin* canvas, int32_t y, uint32_t background, const uint8_t* const* glyphs, int32_t shown,
                          const uint32_t (*finished)[256][8]) {
    const int32_t width = canvas->width;
    const ptrdiff_t pitch = canvas->pitch;
    uint32_t* const top = canvas->pixels + (ptrdiff_t)y * pitch;
    if (H == 8) {
        for (int32_t c = 0; c < shown; c++) {
            const uint8_t* glyph = glyphs[c];
            uint32_t* at = top + (ptrdiff_t)c * 8;
            for (int32_t row = 0; row < H; row++, at += pitch) copyEight(at, finished[row][glyph[row]]);
        }
    } else {
        for (int32_t row = 0; row < H; row += 2) {
            uint32_t* at = top + row * pitch;
            const uint32_t(*upper)[8] = finished[row];
            const uint32_t(*lower)[8] = finished[row + 1];
            int32_t c = 0;
            // Four cells a step: a loop of one cell runs at the speed of where its few instructions
            // happen to lie, a third slower when they straddle two 64-byte lines of code.
            for (; c + 4 <= shown; c += 4, at += 32)
                for (int32_t k = 0; k < 4; k++) {
                    const uint8_t* glyph = glyphs[c + k] + row;
                    copyEight(at + k * 8, upper[glyph[0]]);
                    copyEight(at + k * 8 + pitch, lower[glyph[1]]);
                }
            for (; c < shown; c++, at += 8) {
                const uint8_t* glyph = glyphs[c] + row;
                copyEight(at, upper[glyph[0]]);
                copyEight(at + pitch, lower[glyph[1]]);
            }
        }
    }
    for (int32_t row = 0; row < canvas->cellHeight; row++)
        fill32(top + row * pitch + (row < H ? shown * 8 : 0), background, (size_t)(width - (row < H ? shown * 8 : 0)));
}

template <int32_t H>
__attribute__((target("avx2"), aligned(64))) void glyphBandRowsWide(CWin* canvas, int32_t y, uint32_t background,
                                                       const uint8_t* const* glyphs, int32_t shown,
                                                       const uint32_t (*finished)[256][8]) {
    glyphBandRows<H>(canvas, y, background, glyphs, shown, finished);
}

template <int32_t H>
void glyphBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const uint8_t* const* glyphs,
               int32_t shown, BandTable<H>* table) {
    const uint32_t(*finished)[256][8] = bandPixels(table, colour, background);
    if (hasWideVectors()) glyphBandRowsWide<H>(canvas, y, background, glyphs, shown, finished);
    else glyphBandRows<H>(canvas, y, background, glyphs, shown, finished);
}

}  // namespace

int drawGlyphBand(CWin* canvas, int32_t y, uint32_t colour, uint32_t background, const uint8_t* const* glyphs,
                  int32_t count) {
    if (canvas->cellWidth != 8 || !bandTiles(canvas, y)) return 0;
    const int32_t columns = canvas->width / 8;
    const int32_t shown = count < columns ? count : columns;
    if (largeGlyphHeight(canvas->cellHeight) == 16) glyphBand<16>(canvas, y, colour, background, glyphs, shown, &bandTable16);
    else glyphBand<8>(canvas, y, colour, background, glyphs, shown, &bandTable8);
    return 1;
}

void drawCellOpaque(CWin* canvas, int32_t x, int32_t y, uint32_t colour, uint32_t background, const uint8_t* rows) {
    const int32_t h = largeGlyphHeight(canvas->cellHeight);
    if (x < 0 || y < 0 || (int64_t)x + 8 > canvas->width || (int64_t)y + h > canvas->height) {
        uint32_t block[8 * 16];
        buildColourBlock(block, h, colour);
        if (h == 16) drawGlyph<16>(canvas, x, y, block, rows);
        else drawGlyph<8>(canvas, x, y, block, rows);
        return;
    }
    uint32_t* at = canvas->pixels + (ptrdiff_t)y * canvas->pitch + x;
    if (h == 16) {
        const uint32_t(*finished)[256][8] = bandPixels(&bandTable16, colour, background);
        for (int32_t row = 0; row < 16; row++, at += canvas->pitch) copyEight(at, finished[row][rows[row]]);
    } else {
        const uint32_t(*finished)[256][8] = bandPixels(&bandTable8, colour, background);
        for (int32_t row = 0; row < 8; row++, at += canvas->pitch) copyEight(at, finished[row][rows[row]]);
    }
}

// ---- Text bands over an underlay --------------------------------------------------------------
// Marks lie under a page row (a comparison's differences, the search marks): the band is written in
// one pass from the underlay's rows and the glyphs, each pixel once, a glyph row of eight pixels as
// two vector selects between the glyph's colours and the underlay.

namespace {

// The widest canvas whose top underlay row of the larger colours is made in a row of its own.
const int32_t MaxLargerWidth = 8192;

// at[x] = the larger of a[x] and b[x] as signed numbers (colours are below 2^31), four at a time;
// at may be a or b.
typedef int32_t SignedLanes __attribute__((vector_size(16)));

inline void copyLarger(uint32_t* at, const uint32_t* a, const uint32_t* b, int32_t count) {
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        SignedLanes p, q;
        memcpy(&p, a + x, sizeof p);
        memcpy(&q, b + x, sizeof q);
        const SignedLanes m = p > q ? p : q;
        memcpy(at + x, &m, sizeof m);
    }
    for (; x < count; x++) at[x] = (int32_t)a[x] > (int32_t)b[x] ? a[x] : b[x];
}

// For each font byte, all ones in the lanes of the pixels whose bit is set (bit 7 - col for column col).
struct GlyphMasks {
    alignas(32) uint32_t lanes[256][8];
};

constexpr GlyphMasks makeGlyphMasks() {
    GlyphMasks masks{};
    for (uint32_t bits = 0; bits < 256; bits++)
        for (int32_t col = 0; col < 8; col++) masks.lanes[bits][col] = (bits >> (7 - col)) & 1 ? ~0u : 0u;
    return masks;
}

constexpr GlyphMasks glyphMasks = makeGlyphMasks();

template <int32_t H>
inline void largeBandOverRows(CWin* canvas, int32_t y, const uint32_t* block, const unsigned char* cells,
                              int32_t shown, const uint8_t* font, const uint32_t* first, const uint32_t* rest) {
    const int32_t width = canvas->width;
    for (int32_t row = 0; row < canvas->cellHeight; row++) {
        uint32_t* at = canvas->pixels + (ptrdiff_t)(y + row) * canvas->pitch;
        const uint32_t* under = row == 0 ? first : rest;
        int32_t done = 0;
        if (row < H) {
            Lanes8 colours, on, below;  // loaded through memcpy: no 32-byte vector crosses a call
            memcpy(&colours, block + row * 8, sizeof colours);
            const uint8_t* fontRow = font + row;
            for (; done < shown; done++) {
                memcpy(&on, glyphMasks.lanes[fontRow[cells[done] * H]], sizeof on);
                memcpy(&below, under + done * 8, sizeof below);
                const Lanes8 v = (colours & on) | (below & ~on);
                memcpy(at + done * 8, &v, sizeof v);
            }
        }
        memcpy(at + done * 8, under + done * 8, (size_t)(width - done * 8) * sizeof(uint32_t));
    }
}

template <int32_t H>
__attribute__((target("avx2"), aligned(64))) void largeBandOverRowsWide(CWin* canvas, int32_t y, const uint32_t* block,
                                                           const unsigned char* cells, int32_t shown,
                                                           const uint8_t* font, const uint32_t* first,
                                                           const uint32_t* rest) {
    largeBandOverRows<H>(canvas, y, block, cells, shown, font, first, rest);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The larger of each lane's signed numbers, as the compiler's vectors have it.
typedef int32_t SignedLanes16 __attribute__((vector_size(64)));

__attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline __m512i largerLanes(__m512i a, __m512i b) {
    const SignedLanes16 p = (SignedLanes16)a, q = (SignedLanes16)b;
    return (__m512i)(p > q ? p : q);
}

// Where the processor has lane masks, a glyph row is its own mask: the font byte with its bits
// reversed (bit col for column col) picks the glyph's colours or the underlay lane by lane. Two cells
// (sixteen pixels) a step, all H glyph rows of the step at once: the two glyphs' rows interleave to
// the steps' H masks, the underlay's two rows under the step are loaded once (and stored alone in the
// band's rows below the glyphs), and the rows' colours stay in registers for the whole band. The
// band's rows (cellHeight >= H) are all in the canvas.
template <int32_t H>
__attribute__((target("avx2,avx512f,avx512vl"))) void largeBandOverRowsMasked(
    CWin* canvas, int32_t y, const uint32_t* block, const unsigned char* cells, int32_t shown,
    const uint8_t* reversed, const uint32_t* first, const uint32_t* rest, const uint32_t* over) {
    const int32_t width = canvas->width;
    const ptrdiff_t pitch = canvas->pitch;
    uint32_t* top = canvas->pixels + (ptrdiff_t)y * pitch;
    __m512i colours[H];  // each row's eight colours, twice
    for (int32_t row = 0; row < H; row++) {
        uint32_t twice[16];
        memcpy(twice, block + row * 8, 8 * sizeof(uint32_t));
        memcpy(twice + 8, block + row * 8, 8 * sizeof(uint32_t));
        colours[row] = _mm512_loadu_si512((const void*)twice);
    }
    int32_t done = 0;
    for (; done + 2 <= shown; done += 2) {
        // Row r's mask of the step: the left glyph's row r in its low byte, the right one's in its high.
        uint16_t masks[H];
        const __m128i left = _mm_loadu_si128((const __m128i*)(reversed + cells[done] * H));
        const __m128i right = _mm_loadu_si128((const __m128i*)(reversed + cells[done + 1] * H));
        _mm_storeu_si128((__m128i*)masks, _mm_unpacklo_epi8(left, right));
        if (H == 16) _mm_storeu_si128((__m128i*)(masks + 8), _mm_unpackhi_epi8(left, right));
        __m512i belowFirst = _mm512_loadu_si512((const void*)(first + done * 8));
        if (over) belowFirst = largerLanes(belowFirst, _mm512_loadu_si512((const void*)(over + done * 8)));
        const __m512i belowRest = _mm512_loadu_si512((const void*)(rest + done * 8));
        uint32_t* at = top + done * 8;
        _mm512_storeu_si512((void*)at, _mm512_mask_blend_epi32((__mmask16)masks[0], belowFirst, colours[0]));
#pragma GCC unroll 16
        for (int32_t row = 1; row < H; row++)
            _mm512_storeu_si512((void*)(at + row * pitch),
                                _mm512_mask_blend_epi32((__mmask16)masks[row], belowRest, colours[row]));
        for (int32_t row = H; row < canvas->cellHeight; row++) _mm512_storeu_si512((void*)(at + row * pitch), belowRest);
    }
    if (done * 8 >= width) return;  // the steps cover the band
    for (int32_t row = 0; row < canvas->cellHeight; row++) {
        uint32_t* at = top + row * pitch;
        const uint32_t* under = row == 0 ? first : rest;
        int32_t from = done;
        if (row == 0 && over) {  // the top row's underlay right of the steps, the larger colours
            copyLarger(at + from * 8, under + from * 8, over + from * 8, width - from * 8);
            under = at;
        }
        if (row < H && from < shown) {  // a last cell alone
            const __mmask8 on = (__mmask8)reversed[cells[from] * H + row];
            const __m256i below = _mm256_loadu_si256((const __m256i*)(under + from * 8));
            _mm256_storeu_si256((__m256i*)(at + from * 8), _mm256_mask_blend_epi32(on, below, _mm256_loadu_si256((const __m256i*)(block + row * 8))));
            from++;
        }
        if (under != at) memcpy(at + from * 8, under + from * 8, (size_t)(width - from * 8) * sizeof(uint32_t));
    }
}
#endif

// The font's bytes with their bits reversed (bit col for column col), made on first use; sixteen
// bytes of padding after the last glyph, as a glyph is read sixteen bytes at a time.
template <int32_t H>
const uint8_t* reversedFont(const uint8_t* font) {
    static uint8_t reversed[256 * H + 16];
    static int32_t valid = 0;
    if (!valid) {
        for (int32_t i = 0; i < 256 * H; i++) reversed[i] = reversedBits.bits[font[i]];
        valid = 1;
    }
    return reversed;
}

template <int32_t H>
void largeBandOver(CWin* canvas, int32_t y, uint32_t colour, const unsigned char* cells, int32_t shown,
                   const uint8_t* font, const uint32_t* first, const uint32_t* rest, const uint32_t* over) {
    // The gradient of the last colour, kept: a page's rows all have the same one.
    struct Gradient {
        uint32_t colour;
        int32_t valid;
        alignas(32) uint32_t block[8 * H];
    };
    static Gradient gradient;
    if (!gradient.valid || gradient.colour != colour) {
        buildColourBlock(gradient.block, H, colour);
        gradient.colour = colour;
        gradient.valid = 1;
    }
    const uint32_t* block = gradient.block;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasMaskedVectors()) {
        largeBandOverRowsMasked<H>(canvas, y, block, cells, shown, reversedFont<H>(font), first, rest, over);
        return;
    }
#endif
    if (hasWideVectors())
        largeBandOverRowsWide<H>(canvas, y, block, cells, shown, font, first, rest);
    else
        largeBandOverRows<H>(canvas, y, block, cells, shown, font, first, rest);
}

// For each 3-bit row of a small glyph, all ones in the lanes of its pixels (bit col for column col;
// the fourth column of a cell has no glyph pixel).
struct SmallMasks {
    alignas(16) uint32_t lanes[8][4];
};

constexpr SmallMasks makeSmallMasks() {
    SmallMasks masks{};
    for (uint32_t bits = 0; bits < 8; bits++)
        for (uint32_t col = 0; col < 3; col++) masks.lanes[bits][col] = (bits >> col) & 1 ? ~0u : 0u;
    return masks;
}

constexpr SmallMasks smallMasks = makeSmallMasks();

// The same for two cells side by side: entry left | right << 3 holds the eight lanes of both.
struct SmallPairMasks {
    alignas(32) uint32_t lanes[64][8];
};

constexpr SmallPairMasks makeSmallPairMasks() {
    SmallPairMasks masks{};
    for (uint32_t pair = 0; pair < 64; pair++)
        for (uint32_t col = 0; col < 4; col++) {
            masks.lanes[pair][col] = smallMasks.lanes[pair & 7][col];
            masks.lanes[pair][4 + col] = smallMasks.lanes[pair >> 3][col];
        }
    return masks;
}

constexpr SmallPairMasks smallPairMasks = makeSmallPairMasks();

// The five glyph rows of each code, spread out: row r's three bits at bits 6r to 6r + 2, so that a
// pair of cells packs as left | right << 3 and row r of the pair is bits 6r to 6r + 5, an index of
// smallPairMasks. Made on first use.
const uint32_t* smallSpreadRows() {
    static uint32_t rows[256];
    static int32_t valid = 0;
    if (!valid) {
        for (int32_t code = 0; code < 256; code++) {
            uint32_t v = 0;
            for (int32_t row = 0; row < 5; row++) v |= ((font3x5ByCode[code] >> (row * 3)) & 7u) << (row * 6);
            rows[code] = v;
        }
        valid = 1;
    }
    return rows;
}

// The band's cell pairs a piece at a time: each pair's glyph rows are packed once, then the five
// glyph rows of the piece are drawn; then a last odd cell and what lies right of the cells, and the
// pixel rows below the glyphs, take the underlay. Always inlined, so that its vectors are those of
// the caller's target.
__attribute__((always_inline)) inline void smallBandOverRows(CWin* canvas, int32_t y, uint32_t colour,
                                                             const unsigned char* cells, int32_t shown,
                                                             const uint32_t* first, const uint32_t* rest) {
    const int32_t width = canvas->width;
    Lanes8 colours, below, on;
    const uint32_t spread[8] = {colour, colour, colour, colour, colour, colour, colour, colour};
    memcpy(&colours, spread, sizeof colours);
    const uint32_t* spreadRows = smallSpreadRows();
    const int32_t pairs = shown / 2;
    const int32_t Piece = 256;
    uint32_t packed[Piece];
    for (int32_t from = 0; from < pairs; from += Piece) {
        const int32_t count = pairs - from < Piece ? pairs - from : Piece;
        const unsigned char* pairCells = cells + 2 * from;
        for (int32_t j = 0; j < count; j++)
            packed[j] = spreadRows[pairCells[2 * j]] | spreadRows[pairCells[2 * j + 1]] << 3;
        for (int32_t row = 0; row < 5; row++) {
            uint32_t* at = canvas->pixels + (ptrdiff_t)(y + row) * canvas->pitch + from * 8;
            const uint32_t* under = (row == 0 ? first : rest) + from * 8;
            const int32_t shift = row * 6;
            for (int32_t j = 0; j < count; j++) {
                memcpy(&on, smallPairMasks.lanes[(packed[j] >> shift) & 63], sizeof on);
                memcpy(&below, under + j * 8, sizeof below);
                const Lanes8 v = (colours & on) | (below & ~on);
                memcpy(at + j * 8, &v, sizeof v);
            }
        }
    }
    for (int32_t row = 0; row < canvas->cellHeight; row++) {
        uint32_t* at = canvas->pixels + (ptrdiff_t)(y + row) * canvas->pitch;
        const uint32_t* under = row == 0 ? first : rest;
        int32_t done = 0;
        if (row < 5) {
            done = pairs * 2;
            if (done < shown) {
                const Lanes mask = loadLanes(smallMasks.lanes[(font3x5ByCode[cells[done]] >> (row * 3)) & 7]);
                storeLanes(at + done * 4, ((Lanes{} + colour) & mask) | (loadLanes(under + done * 4) & ~mask));
                done++;
            }
        }
        memcpy(at + done * 4, under + done * 4, (size_t)(width - done * 4) * sizeof(uint32_t));
    }
}

__attribute__((target("avx2"), aligned(64))) void smallBandOverRowsWide(CWin* canvas, int32_t y, uint32_t colour,
                                                           const unsigned char* cells, int32_t shown,
                                                           const uint32_t* first, const uint32_t* rest) {
    smallBandOverRows(canvas, y, colour, cells, shown, first, rest);
}

#if defined(__x86_64__) && defined(__GNUC__)
// With lane masks, four small cells (sixteen pixels) a step: each code's first four glyph rows are
// kept as the lanes of a cell at the left of a step, row r's three bits at bits 16r to 16r + 2 of a
// word, and its fifth row's in a word of their own; the four cells' words shifted by four lanes a cell
// and joined are then the step's lane masks, row r's in bits 16r to 16r + 15.
struct SmallGroupTables {
    uint64_t rows[256];   // rows 0 to 3
    uint16_t last[256];   // row 4
};

const SmallGroupTables* smallGroupTables() {
    static SmallGroupTables tables;
    static int32_t valid = 0;
    if (!valid) {
        for (int32_t code = 0; code < 256; code++) {
            uint64_t v = 0;
            for (int32_t row = 0; row < 4; row++) v |= (uint64_t)((font3x5ByCode[code] >> (row * 3)) & 7u) << (row * 16);
            tables.rows[code] = v;
            tables.last[code] = (uint16_t)((font3x5ByCode[code] >> 12) & 7u);
        }
        valid = 1;
    }
    return &tables;
}

__attribute__((target("avx2,avx512f,avx512vl"))) void smallBandOverRowsMasked(CWin* canvas, int32_t y, uint32_t colour,
                                                                        const unsigned char* cells, int32_t shown,
                                                                        const uint32_t* first, const uint32_t* rest,
                                                                        const uint32_t* over) {
    const int32_t width = canvas->width;
    const ptrdiff_t pitch = canvas->pitch;
    uint32_t* top = canvas->pixels + (ptrdiff_t)y * pitch;
    const SmallGroupTables* tables = smallGroupTables();
    const __m512i colours = _mm512_set1_epi32((int)colour);
    const int32_t groups = shown / 4;
    // A group at a time, its five glyph rows at once over the underlay's two rows under it, loaded once
    // (the band is at least five rows high), and the band's rows below the glyphs.
    for (int32_t j = 0; j < groups; j++) {
        const unsigned char* group = cells + 4 * j;
        const uint64_t packed = tables->rows[group[0]] | tables->rows[group[1]] << 4 | tables->rows[group[2]] << 8 |
                                tables->rows[group[3]] << 12;
        const uint32_t last = (uint32_t)tables->last[group[0]] | (uint32_t)tables->last[group[1]] << 4 |
                              (uint32_t)tables->last[group[2]] << 8 | (uint32_t)tables->last[group[3]] << 12;
        __m512i belowFirst = _mm512_loadu_si512((const void*)(first + j * 16));
        if (over) belowFirst = largerLanes(belowFirst, _mm512_loadu_si512((const void*)(over + j * 16)));
        const __m512i belowRest = _mm512_loadu_si512((const void*)(rest + j * 16));
        uint32_t* at = top + j * 16;
        _mm512_storeu_si512((void*)at, _mm512_mask_blend_epi32((__mmask16)packed, belowFirst, colours));
#pragma GCC unroll 3
        for (int32_t row = 1; row < 4; row++)
            _mm512_storeu_si512((void*)(at + row * pitch),
                                _mm512_mask_blend_epi32((__mmask16)(packed >> (row * 16)), belowRest, colours));
        _mm512_storeu_si512((void*)(at + 4 * pitch), _mm512_mask_blend_epi32((__mmask16)last, belowRest, colours));
        for (int32_t row = 5; row < canvas->cellHeight; row++) _mm512_storeu_si512((void*)(at + row * pitch), belowRest);
    }
    if (groups * 16 >= width) return;  // the groups cover the band
    const __m128i four = _mm_set1_epi32((int)colour);
    for (int32_t row = 0; row < canvas->cellHeight; row++) {
        uint32_t* at = top + row * pitch;
        const uint32_t* under = row == 0 ? first : rest;
        int32_t done = groups * 4;
        if (row == 0 && over) {  // the top row's underlay right of the groups, the larger colours
            copyLarger(at + done * 4, under + done * 4, over + done * 4, width - done * 4);
            under = at;
        }
        if (row < 5)
            for (; done < shown; done++) {  // the last cells, fewer than four
                const __mmask8 on = (__mmask8)((font3x5ByCode[cells[done]] >> (row * 3)) & 7u);
                const __m128i below = _mm_loadu_si128((const __m128i*)(under + done * 4));
                _mm_storeu_si128((__m128i*)(at + done * 4), _mm_mask_blend_epi32(on, below, four));
            }
        if (under != at) memcpy(at + done * 4, under + done * 4, (size_t)(width - done * 4) * sizeof(uint32_t));
    }
}
#endif

void smallBandOver(CWin* canvas, int32_t y, uint32_t colour, const unsigned char* cells, int32_t shown,
                   const uint32_t* first, const uint32_t* rest, const uint32_t* over) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasMaskedVectors()) {
        smallBandOverRowsMasked(canvas, y, colour, cells, shown, first, rest, over);
        return;
    }
#endif
    if (hasWideVectors())
        smallBandOverRowsWide(canvas, y, colour, cells, shown, first, rest);
    else
        smallBandOverRows(canvas, y, colour, cells, shown, first, rest);
}

}  // namespace

void drawTextBandOver(CWin* canvas, int32_t y, uint32_t colour, const char* cells, int32_t count,
                      const uint32_t* first, const uint32_t* rest, const uint32_t* over) {
    const int32_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int32_t length = bandLength(cells, count);  // the text ends at its first NUL
    const int tiles = bandTiles(canvas, y);
    // The lane-mask passes take the larger colours of the top row as they go; the others are given
    // them in a row of their own, or take the copy below when the canvas is wider than that row.
    static uint32_t larger[MaxLargerWidth];
    if (over && tiles && !hasMaskedVectors() && canvas->width <= MaxLargerWidth) {
        copyLarger(larger, first, over, canvas->width);
        first = larger;
        over = nullptr;
    }
    if (!tiles || (over && !hasMaskedVectors())) {
        for (int32_t row = 0; row < ch; row++) {
            if (y + row < 0 || y + row >= canvas->height) continue;
            uint32_t* at = canvas->pixels + (ptrdiff_t)(y + row) * canvas->pitch;
            if (row == 0 && over) copyLarger(at, first, over, canvas->width);
            else memcpy(at, row == 0 ? first : rest, (size_t)canvas->width * sizeof(uint32_t));
        }
        drawBandText(canvas, y, colour, cells, length);
        return;
    }
    const int32_t columns = canvas->width / cw;
    const int32_t shown = length < columns ? length : columns;
    const unsigned char* bytes = (const unsigned char*)cells;
    if (cw == 4) smallBandOver(canvas, y, colour, bytes, shown, first, rest, over);
    else if (largeGlyphHeight(ch) == 16) largeBandOver<16>(canvas, y, colour, bytes, shown, font8x16, first, rest, over);
    else largeBandOver<8>(canvas, y, colour, bytes, shown, font8x8, first, rest, over);
}

// Text drawing on a canvas: the shaded large style (8 x 8 and 8 x 16 glyphs) and the flat small style.
//
// Sections: the colour gradient; glyph drawing; the large style; the small style.
#include <cstddef>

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

// ---- Glyph drawing ----------------------------------------------------------------------------
// The visible rows and columns are found once; each row's font byte is masked to the visible columns
// and only its set bits are visited, so empty rows cost one test. Glyph background is transparent.

namespace {

template <int32_t H>
inline void drawGlyph(CWin* canvas, int32_t x, int32_t y, const uint32_t* colours, const uint8_t* glyph) {
    const int32_t width = canvas->width;
    const int32_t height = canvas->height;
    if (y <= -H || y >= height || x <= -8 || x >= width) return;
    const int32_t firstCol = x < 0 ? -x : 0;
    const int32_t endCol = x > width - 8 ? width - x : 8;
    const int32_t firstRow = y < 0 ? -y : 0;
    const int32_t endRow = y > height - H ? height - y : H;
    // Bit 7 - col of a font byte is column col; keep the bits of columns firstCol .. endCol - 1.
    const uint32_t visible = (0xFFu >> firstCol) & (0xFFu << (8 - endCol));
    uint32_t* pixels = canvas->pixels;
    ptrdiff_t rowStart = (ptrdiff_t)(y + firstRow) * width + x;  // the index of column 0 of the row
    for (int32_t row = firstRow; row < endRow; row++, rowStart += width) {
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

// ---- The large style --------------------------------------------------------------------------
// One gradient block on the stack serves every character of the call. x runs in 64 bits so that a
// long text cannot overflow it; once it has left the canvas in its direction of travel, no later
// character can show and the walk stops.

namespace {

template <int32_t H>
void drawTextIn(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const unsigned char* text,
                const uint8_t* font) {
    if (y <= -H || y >= canvas->height) return;  // no glyph of this row could show
    uint32_t block[8 * H];
    buildColourBlock(block, H, colour);
    const int64_t step = canvas->cellWidth;
    const int64_t width = canvas->width;
    int64_t at = x;
    for (; *text; text++, at += step) {
        if (at >= width) {
            if (step >= 0) return;
            continue;
        }
        if (at <= -8) {
            if (step <= 0) return;
            continue;
        }
        drawGlyph<H>(canvas, (int32_t)at, y, block, font + *text * H);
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
// is skipped, and the text ends at the first character that starts at width - 3 or beyond.

void drawSmallText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text) {
    if (text == nullptr) return;
    if (y < 0 || (int64_t)y + 5 > canvas->height) return;
    const int64_t end = (int64_t)canvas->width - 3;
    const int32_t width = canvas->width;
    uint32_t* pixels = canvas->pixels;
    int64_t at = x;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++, at += 4) {
        if (at >= end) return;
        uint32_t code = *p;
        if (at < 0 || code < 33 || code > 125) continue;
        if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
        uint32_t mask = font3x5Masks[code >= 123 ? code - 123 + 64 : code - 33];
        ptrdiff_t rowStart = (ptrdiff_t)y * width + (ptrdiff_t)at;
        for (int32_t row = 0; row < 5; row++, rowStart += width, mask >>= 3) {
            if (mask & 1) pixels[rowStart] = colour;
            if (mask & 2) pixels[rowStart + 1] = colour;
            if (mask & 4) pixels[rowStart + 2] = colour;
        }
    }
}

// The program's window icon, drawn in code once: a 64 x 40 miniature of the viewer's screen, a grey
// status bar along the top over the dark blue page, with rows of small light hexadecimal dump text.
#include "display/icon.h"

#include <cstring>

namespace {

const uint32_t IconBackground = 0x000080;  // the page's dark blue
const uint32_t IconBar = 0xC0C0C0;         // the status bar
const uint32_t IconBarText = 0x000080;
const uint32_t IconOffsetText = 0x80C0FF;  // the offset column
const uint32_t IconByteText = 0xE0E0E0;    // the bytes
const int32_t IconBarHeight = 7;

// Glyphs of 3 x 5 pixels, one row in the low 3 bits of each byte, bit 2 the leftmost pixel.
struct MiniGlyph {
    char code;
    uint8_t rows[5];
};
const MiniGlyph miniGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'H', {5, 5, 7, 5, 5}}, {'X', {5, 5, 2, 5, 5}},
};

// The page: an offset and three bytes a row, in cells of 4 x 6 pixels (16 cells a row).
const char* const iconRows[] = {
    "00000 4D 5A 90 0",
    "00010 B8 00 40 0",
    "00020 0E 1F BA 0",
    "00030 CD 21 B8 0",
    "00040 69 73 20 7",
};

uint32_t iconBuffer[IconWidth * IconHeight];
bool iconDrawn = false;

void drawMiniGlyph(int32_t x, int32_t y, char code, uint32_t colour) {
    for (const MiniGlyph& glyph : miniGlyphs) {
        if (glyph.code != code) continue;
        for (int32_t row = 0; row < 5; row++) {
            for (int32_t column = 0; column < 3; column++) {
                if (!(glyph.rows[row] & (4 >> column))) continue;
                int32_t px = x + column, py = y + row;
                if (px >= 0 && px < IconWidth && py >= 0 && py < IconHeight)
                    iconBuffer[py * IconWidth + px] = colour;
            }
        }
        return;
    }
}

void drawMiniText(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t firstColour,
                  int32_t firstCount) {
    for (int32_t i = 0; text[i]; i++) drawMiniGlyph(x + 4 * i, y, text[i], i < firstCount ? firstColour : colour);
}

void drawIcon() {
    for (int32_t i = 0; i < IconWidth * IconHeight; i++)
        iconBuffer[i] = i < IconWidth * IconBarHeight ? IconBar : IconBackground;
    drawMiniText(1, 1, "HEX 00000", IconBarText, IconBarText, 0);
    int32_t y = IconBarHeight + 2;
    for (const char* row : iconRows) {
        drawMiniText(0, y, row, IconByteText, IconOffsetText, 5);
        y += 6;
    }
}

}  // namespace

// The icon's pixels, drawn on the first call; the same buffer every time.
const uint32_t* iconPixels() {
    if (!iconDrawn) {
        drawIcon();
        iconDrawn = true;
    }
    return iconBuffer;
}

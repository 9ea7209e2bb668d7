// Tests of a canvas over a part of a larger buffer (one pane of a frame): every drawing operation
// gives inside the part the very pixels it gives on a canvas of the part's own, and leaves every pixel
// outside the part as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/bmp.h"
#include "canvas/cwin.h"
#include "canvas/font.h"

namespace {

const uint32_t Outside = 0xDEADBE;
const uint32_t Old = 0x123456;

// A text that uses every kind of glyph: blanks, full blocks, letters, high code page characters.
std::string sampleText(size_t length) {
    std::string text(length, ' ');
    unsigned seed = 11;
    for (char& c : text) {
        seed = seed * 1103515245 + 12345;
        c = (char)(1 + (seed >> 16) % 255);
    }
    text[length / 3] = ' ';
    return text;
}

struct PartCase {
    const char* name;
    int32_t cellWidth, cellHeight;
    std::function<void(CWin*)> draw;
};

// The part is 64 x 40 pixels at (24, 16) of a 120 x 80 buffer, so that it has pixels of the buffer
// on all four sides.
void expectPartDrawsLikeAWholeCanvas(const PartCase& c) {
    const int32_t bufferWidth = 120, bufferHeight = 80, x0 = 24, y0 = 16, w = 64, h = 40;
    std::vector<uint32_t> alone((size_t)w * h, Old);
    CWin whole(w, h, alone.data());
    whole.setCellSize(c.cellWidth, c.cellHeight);
    c.draw(&whole);

    std::vector<uint32_t> buffer((size_t)bufferWidth * bufferHeight, Outside);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) buffer[(size_t)(y0 + y) * bufferWidth + x0 + x] = Old;
    CWin part(1, 1, nullptr);
    part.setPart(bufferWidth, x0, y0, w, h, buffer.data());
    part.setCellSize(c.cellWidth, c.cellHeight);
    c.draw(&part);

    int wrong = 0;
    for (int32_t y = 0; y < bufferHeight; y++) {
        for (int32_t x = 0; x < bufferWidth; x++) {
            bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            uint32_t want = inside ? alone[(size_t)(y - y0) * w + (x - x0)] : Outside;
            uint32_t got = buffer[(size_t)y * bufferWidth + x];
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                              << ", expected " << want;
        }
    }
}

TEST(CanvasPart, EveryDrawingOperationDrawsOnlyInsideThePartAndAsOnACanvasOfItsOwn) {
    const std::string text = sampleText(40);
    const PartCase cases[] = {
        {"clear", 8, 8, [](CWin* c) { clear(c); }},
        {"fill inside", 8, 8, [](CWin* c) { fillRect(c, 3, 4, 20, 9, 0xFF0000); }},
        {"fill past every edge", 8, 8, [](CWin* c) { fillRect(c, -10, -10, 500, 500, 0x808000); }},
        {"fill past the right and bottom", 8, 8, [](CWin* c) { fillRect(c, 60, 36, 70, 45, 0x00FF00); }},
        {"large text cut left and right", 8, 8,
         [&](CWin* c) { drawText(c, -5, 3, 0x00FFFF, text.c_str()); }},
        {"large text cut at the top", 8, 8, [&](CWin* c) { drawText(c, 2, -3, 0x00FFFF, text.c_str()); }},
        {"tall text cut at the bottom", 8, 16,
         [&](CWin* c) { drawText(c, 0, 30, 0xFFFFFF, text.c_str()); }},
        {"small text", 4, 6, [&](CWin* c) { drawSmallText(c, 1, 7, 0x00FFFF, text.c_str()); }},
        {"tiled band of the large font", 8, 8,
         [&](CWin* c) { drawTextBand(c, 8, 0x00FFFF, 0x000080, text.data(), (int32_t)text.size()); }},
        {"tiled band of the small font", 4, 6,
         [&](CWin* c) { drawTextBand(c, 12, 0x00FFFF, 0x000080, text.data(), (int32_t)text.size()); }},
        {"band cut by the bottom edge", 8, 16,
         [&](CWin* c) { drawTextBand(c, 32, 0x00FFFF, 0x000080, text.data(), (int32_t)text.size()); }},
    };
    for (const PartCase& c : cases) expectPartDrawsLikeAWholeCanvas(c);
}

TEST(CanvasPart, SetPixelsKeepsThePartAndSetSizeAndPixelsMakesItTheWholeBufferAgain) {
    std::vector<uint32_t> first(100 * 50), second(100 * 50);
    CWin canvas(100, 50, first.data());
    canvas.setCellSize(4, 6);
    canvas.setPart(100, 0, 20, 100, 30, first.data());
    EXPECT_EQ(first.data() + 2000, canvas.pixels);
    EXPECT_EQ(100, canvas.width);
    EXPECT_EQ(30, canvas.height);
    canvas.setPixels(second.data());  // the buffer moved: the part stays where it was in it
    EXPECT_EQ(second.data() + 2000, canvas.pixels);
    EXPECT_EQ(30, canvas.height);
    EXPECT_EQ(4, canvas.cellWidth);
    canvas.setSizeAndPixels(100, 50, first.data());
    EXPECT_EQ(first.data(), canvas.pixels);
    EXPECT_EQ(100, canvas.pitch);
    canvas.setPixels(second.data());
    EXPECT_EQ(second.data(), canvas.pixels);
}

TEST(CanvasPart, APartIsSavedAsAPictureOfItsOwnSize) {
    std::vector<uint32_t> buffer(8 * 6, 0xFFFFFF);
    for (int32_t y = 3; y < 6; y++)
        for (int32_t x = 2; x < 5; x++) buffer[(size_t)y * 8 + x] = 0;
    buffer[3 * 8 + 2] = 0x112233;  // the part's top-left pixel
    buffer[5 * 8 + 4] = 0x445566;  // its bottom-right pixel
    CWin part(1, 1, nullptr);
    part.setPart(8, 2, 3, 3, 3, buffer.data());
    std::vector<uint8_t> bmp(bmpFileSize(3, 3));
    ASSERT_EQ(54u + 3 * 12, bmp.size());
    bmpEncode(&part, 0, bmp.data());
    // Rows bottom-up, 9 bytes and 3 of padding each: the bottom-right pixel ends the first row, the
    // top-left one starts the last; every other byte is 0, so nothing outside the part was read.
    std::vector<uint8_t> expected(36, 0);
    expected[6] = 0x66, expected[7] = 0x55, expected[8] = 0x44;
    expected[24] = 0x33, expected[25] = 0x22, expected[26] = 0x11;
    EXPECT_EQ(expected, std::vector<uint8_t>(bmp.begin() + 54, bmp.end()));
}

}  // namespace

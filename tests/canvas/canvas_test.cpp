// Tests of the canvas record, the rectangle fill, the clear and the raw memory fills.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/cwin.h"

namespace {

// Guard, Old and the colours the tests draw all differ, so a pixel tells whether it lies outside,
// was left alone or was written.
const uint32_t Guard = 0xDEADBEEF;
const uint32_t Old = 0x00123456;
const int32_t GuardPixels = 64;

// A canvas over a buffer with guard pixels before and after it, so writes outside can be seen.
struct GuardedCanvas {
    // canvas points into this vector, so a copy of the struct would still draw into the buffer of
    // the one it was copied from.
    std::vector<uint32_t> memory;
    CWin canvas;
    GuardedCanvas(int32_t width, int32_t height, uint32_t fill)
        : memory((size_t)width * height + 2 * GuardPixels, Guard), canvas(width, height, nullptr) {
        // Skips the leading guard pixels; until this line canvas holds a null pointer.
        canvas.pixels = memory.data() + GuardPixels;
        for (size_t i = 0; i < (size_t)width * height; i++) canvas.pixels[i] = fill;
    }
    uint32_t at(int32_t x, int32_t y) const { return canvas.pixels[(size_t)y * canvas.width + x]; }
    bool guardsIntact() const {
        // One loop walks both ends inwards: i = 0 looks at the very first and the very last pixel,
        // i = 63 at the two that touch the canvas.
        for (int32_t i = 0; i < GuardPixels; i++)
            if (memory[i] != Guard || memory[memory.size() - 1 - i] != Guard) return false;
        return true;
    }
};

}  // namespace

TEST(CWin, ConstructionSetsTheSizeThePixelsAndAnEightByEightCell) {
    uint32_t pixels[4];
    CWin canvas(2, 2, pixels);
    EXPECT_EQ(canvas.width, 2);
    EXPECT_EQ(canvas.height, 2);
    EXPECT_EQ(canvas.pixels, pixels);
    EXPECT_EQ(canvas.cellWidth, 8);
    EXPECT_EQ(canvas.cellHeight, 8);
}

TEST(CWin, RepointingLeavesTheCellSizeAndSetPixelsLeavesTheSize) {
    uint32_t a[4], b[6], c[8];
    CWin canvas(2, 2, a);
    // 4 x 6 differs from the 8 x 8 a new canvas starts with, so a setter that resets the cell size
    // shows below.
    canvas.setCellSize(4, 6);
    EXPECT_EQ(canvas.cellWidth, 4);
    EXPECT_EQ(canvas.cellHeight, 6);

    canvas.setPixels(b);
    EXPECT_EQ(canvas.pixels, b);
    EXPECT_EQ(canvas.width, 2);
    EXPECT_EQ(canvas.height, 2);
    EXPECT_EQ(canvas.cellWidth, 4);
    EXPECT_EQ(canvas.cellHeight, 6);

    canvas.setSizeAndPixels(4, 2, c);
    EXPECT_EQ(canvas.pixels, c);
    EXPECT_EQ(canvas.width, 4);
    EXPECT_EQ(canvas.height, 2);
    EXPECT_EQ(canvas.cellWidth, 4);
    EXPECT_EQ(canvas.cellHeight, 6);

    // Called through the base, the operations are the canvas's own.
    CWin* through = &canvas;
    through->setPixels(a);
    through->update();
    EXPECT_EQ(canvas.pixels, a);
}

struct RectCase {
    const char* name;
    int32_t x1, y1, x2, y2;
    // When set, left to bottom are not used; their zeros alone would mean the single pixel at 0,
    // 0.
    bool empty;
    int32_t left, top, right, bottom;  // the pixels expected to change, both included
};

class FillRectCases : public ::testing::TestWithParam<RectCase> {};

// The canvas is 640 x 24, as wide as the viewer's.
TEST_P(FillRectCases, FillsExactlyTheClippedRectangle) {
    const RectCase& c = GetParam();
    const uint32_t colour = 0x00A0B0C0;
    GuardedCanvas g(640, 24, Old);
    fillRect(&g.canvas, c.x1, c.y1, c.x2, c.y2, colour);
    // The two counts check each other: wrong compares pixel by pixel with the expected rectangle,
    // changed compares the painted area with the product of its sides.
    int changed = 0, wrong = 0;
    for (int32_t y = 0; y < 24; y++)
        for (int32_t x = 0; x < 640; x++) {
            bool inside = !c.empty && x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
            uint32_t want = inside ? colour : Old;
            if (g.at(x, y) != want) wrong++;
            if (g.at(x, y) != Old) changed++;
        }
    EXPECT_EQ(wrong, 0) << c.name;
    // Both edges are included, hence the + 1: "over right" is cut from 636..645 to 636..639 and
    // covers 4 x 3 = 12 pixels.
    int expected = c.empty ? 0 : (c.right - c.left + 1) * (c.bottom - c.top + 1);
    EXPECT_EQ(changed, expected) << c.name;
    EXPECT_TRUE(g.guardsIntact()) << c.name;
}

// Besides the order of the corners, the cases stand on the edges and one step past them: column
// 639 is filled, a rectangle from column 640 on is empty. In the case from INT32_MIN to INT32_MAX,
// taking the width before clipping would overflow an int32_t.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FillRectCases,
    ::testing::Values(
        RectCase{"in order", 10, 2, 20, 5, false, 10, 2, 20, 5},
        RectCase{"corners swapped", 20, 5, 10, 2, false, 10, 2, 20, 5},
        RectCase{"x swapped only", 20, 2, 10, 5, false, 10, 2, 20, 5},
        RectCase{"y swapped only", 10, 5, 20, 2, false, 10, 2, 20, 5},
        RectCase{"single pixel", 7, 9, 7, 9, false, 7, 9, 7, 9},
        RectCase{"nine columns", 100, 3, 108, 3, false, 100, 3, 108, 3},
        RectCase{"top cell rows", 0, 0, 639, 7, false, 0, 0, 639, 7},
        RectCase{"over top left", -5, -5, 3, 3, false, 0, 0, 3, 3},
        RectCase{"over right", 636, 10, 645, 12, false, 636, 10, 639, 12},
        RectCase{"over bottom", 5, 20, 6, 30, false, 5, 20, 6, 23},
        RectCase{"last column", 639, 0, 700, 0, false, 639, 0, 639, 0},
        RectCase{"last row", 0, 23, 0, 99, false, 0, 23, 0, 23},
        RectCase{"ends on the last column and row", 600, 20, 639, 23, false, 600, 20, 639, 23},
        RectCase{"the bottom right pixel", 639, 23, 639, 23, false, 639, 23, 639, 23},
        RectCase{"the whole canvas exactly", 0, 0, 639, 23, false, 0, 0, 639, 23},
        RectCase{"beyond every edge", -100, -100, 1000, 1000, false, 0, 0, 639, 23},
        RectCase{"left of the canvas", -9, 0, -1, 5, true, 0, 0, 0, 0},
        RectCase{"right of the canvas", 640, 0, 700, 5, true, 0, 0, 0, 0},
        RectCase{"above the canvas", 0, -9, 5, -1, true, 0, 0, 0, 0},
        RectCase{"below the canvas", 0, 24, 5, 40, true, 0, 0, 0, 0},
        RectCase{"left of the canvas swapped", -1, 0, -9, 5, true, 0, 0, 0, 0},
        RectCase{"below the canvas swapped", 0, 40, 5, 24, true, 0, 0, 0, 0},
        RectCase{"extreme coordinates", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, 0, 0, 639, 23},
        RectCase{"extreme and outside", INT32_MAX, 0, INT32_MAX - 1, 3, true, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RectCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // stay unique: two case names that differ only in punctuation would collide.
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

TEST(Clear, WritesTheBackgroundToEveryPixelAndNothingBeyond) {
    GuardedCanvas g(640, 400, Old);
    clear(&g.canvas);
    size_t background = 0;
    for (size_t i = 0; i < 640 * 400; i++) background += g.canvas.pixels[i] == 0x00000080;
    EXPECT_EQ(background, 640u * 400u);
    EXPECT_TRUE(g.guardsIntact());
}

struct FillCase {
    int unit;  // 1, 2 or 4 bytes
    size_t count;
    size_t offset;  // bytes from an aligned start
    // The narrower fills use only the low 8 or 16 bits. Higher bits are set in several cases to
    // show that they are ignored.
    uint32_t value;
};

class FillCases : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillCases, WriteExactlyCountUnitsOfTheLowBits) {
    const FillCase& c = GetParam();
    alignas(16) uint8_t buffer[256];
    memset(buffer, 0xEE, sizeof buffer);
    // At least 16 guard bytes lie before the start, and the longest case, 40 units of 4 bytes,
    // ends at byte 176 of 256; a longer one must still fit.
    uint8_t* start = buffer + 16 + c.offset;
    if (c.unit == 1) fill8(start, c.value, c.count);
    if (c.unit == 2) fill16(start, c.value, c.count);
    if (c.unit == 4) fill32(start, c.value, c.count);
    const size_t bytes = c.count * c.unit;
    for (size_t i = 0; i < sizeof buffer; i++) {
        uint8_t* p = buffer + i;
        uint8_t want = 0xEE;
        if (p >= start && p < start + bytes) {
            // For 0xABCD1234 filled as 2-byte units this expects 0x34 at even distances from the
            // start and 0x12 at odd ones.
            size_t k = (size_t)(p - start) % c.unit;  // little-endian byte k of the unit
            want = (uint8_t)(c.value >> (8 * k));
        }
        ASSERT_EQ(buffer[i], want) << "byte " << i << " unit " << c.unit << " count " << c.count
                                   << " offset " << c.offset;
    }
}

// No byte that a case writes is 0xEE, so a skipped or extra byte differs from what is expected.
// Odd offsets give the 2-byte and 4-byte fills an unaligned start, and count 0 must write nothing.
INSTANTIATE_TEST_SUITE_P(
    Counts, FillCases,
    ::testing::Values(FillCase{1, 7, 0, 0x12345678}, FillCase{1, 7, 1, 0x000000AB}, FillCase{1, 0, 0, 0x11},
                      FillCase{1, 1, 3, 0xFFFFFF01}, FillCase{1, 33, 2, 0x5A}, FillCase{2, 3, 0, 0xABCD1234},
                      FillCase{2, 3, 1, 0x0000BEEF}, FillCase{2, 0, 0, 0x1234}, FillCase{2, 1, 0, 0x1234},
                      FillCase{2, 17, 3, 0x00007777}, FillCase{4, 0, 0, 0x01020304},
                      FillCase{4, 1, 0, 0x01020304}, FillCase{4, 5, 1, 0xCAFEF00D},
                      FillCase{4, 9, 2, 0x80808080}, FillCase{4, 40, 0, 0x00000080}));

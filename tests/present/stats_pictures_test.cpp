// The statistics page's pictures: a whole small picture against one drawn from the described
// layout, the histogram columns, the entropy and class strips, and the room the fonts leave.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "canvas/font.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present/stats_pictures.h"
#include "view/scan.h"
#include "present_fixture.h"

namespace {

// The profile the statistics pass makes of the bytes.
ByteProfile profileOf(const std::string& bytes) {
    ScanSource source = {(const uint8_t*)bytes.data(), -1, (int64_t)bytes.size()};
    ByteProfile profile;
    EXPECT_EQ(ScanFinished, scanCount(&source, nullptr, nullptr, &profile));
    return profile;
}

std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = (char)(gen() & 0xFF);
    return s;
}

std::string textOfLines(int lines) {
    std::string text;
    for (int i = 0; i < lines; i++) text += "Line " + std::to_string(i) + ": words\n";
    return text;
}

// A statistics page of the given text lines in the font of the cell, rendered; the frame before the
// pictures is kept in before, then the pictures of the profile are drawn.
struct Page {
    TestView tv;
    std::vector<uint32_t> before;
    Page(int32_t cellWidth, int32_t cellHeight, int32_t height, int lines, const ByteProfile& profile)
        : tv(640, height) {
        layoutView(tv.get(), cellWidth, cellHeight);
        loadText(tv.get(), "File statisticts", textOfLines(lines).c_str());
        formatPage(tv.get());
        renderFrame(tv.get());
        before = tv.pixels;
        drawStatsPictures(tv.get(), &profile);
    }
};

// The 8 x 8 font on 640 x 400 under five lines of text: the free room starts at row 7 (y 56) and
// is 344 pixels high, so strips are 24 high and the columns 240 (their limit). From x0 = 64:
const int32_t X0 = 64, LegendY = 56, BarsTop = 64, Baseline = 304, TicksY = 307, EntropyY = 320,
              ClassY = 345, OffsetsY = 371, ClassLegendY = 379, Strip = 24, Bars = 240;

// The height of the histogram column of value v as drawn: rows of its class colour up from the
// baseline, in both of its pixel columns.
int32_t drawnColumn(const TestView& tv, int v, int32_t baseline) {
    int32_t h = 0;
    while (baseline - 1 - h >= 0 && tv.pixel(X0 + 2 * v, baseline - 1 - h) == byteClassColour(v) &&
           tv.pixel(X0 + 2 * v + 1, baseline - 1 - h) == byteClassColour(v))
        h++;
    return h;
}

// Pixels of the bars area that are neither the background nor part of a column.
int strayBarPixels(const TestView& tv, int32_t barsTop, int32_t baseline) {
    int stray = 0;
    for (int v = 0; v < 256; v++) {
        int32_t top = baseline - drawnColumn(tv, v, baseline);
        for (int32_t y = barsTop; y < top; y++)
            for (int32_t x = X0 + 2 * v; x <= X0 + 2 * v + 1; x++) stray += tv.pixel(x, y) != BackgroundColour;
    }
    return stray;
}

void drawEntry(CWin* c, int32_t x, int32_t y, uint32_t colour, const char* name) {
    fillRect(c, x, y, x + 4, y + 4, colour);
    drawSmallText(c, x + 8, y, PageTextColour, name);
}

TEST(StatsPictures, AKnownSmallFileDrawsExactlyTheDescribedPicture) {
    // Zero, 'A' twice, C8: columns of 1, 2 and 1 counts; four one-byte segments of 128 pixels.
    Page page(8, 8, 400, 5, profileOf(std::string("\0AA\xC8", 4)));
    std::vector<uint32_t> expected = page.before;
    CWin c(640, 400, expected.data());
    c.setCellSize(4, 6);
    drawEntry(&c, 64, LegendY, ControlColour, "CONTROL 00-1F 7F");
    drawEntry(&c, 148, LegendY, PrintableColour, "PRINTABLE 20-7E");
    drawEntry(&c, 228, LegendY, HighColour, "HIGH 80-FF");
    // ln 2 / ln 3 of 240 rounds to 151 rows.
    fillRect(&c, 64, Baseline - 151, 65, Baseline - 1, ControlColour);
    fillRect(&c, 64 + 2 * 0x41, BarsTop, 65 + 2 * 0x41, Baseline - 1, PrintableColour);
    fillRect(&c, 64 + 2 * 0xC8, Baseline - 151, 65 + 2 * 0xC8, Baseline - 1, HighColour);
    fillRect(&c, 64, Baseline, 575, Baseline, BaselineColour);
    drawSmallText(&c, 61, TicksY, PageTextColour, "00");
    drawSmallText(&c, 189, TicksY, PageTextColour, "40");
    drawSmallText(&c, 317, TicksY, PageTextColour, "80");
    drawSmallText(&c, 445, TicksY, PageTextColour, "C0");
    drawSmallText(&c, 571, TicksY, PageTextColour, "FF");
    fillRect(&c, 64, EntropyY, 575, EntropyY + Strip - 1, 0x000000);  // every one-byte segment: 0 bits
    fillRect(&c, 64, ClassY, 191, ClassY + Strip - 1, ZeroClassColour);
    fillRect(&c, 192, ClassY, 447, ClassY + Strip - 1, TextClassColour);
    fillRect(&c, 448, ClassY, 575, ClassY + Strip - 1, OtherClassColour);
    drawSmallText(&c, 32, EntropyY + 9, PageTextColour, "ENTROPY");
    drawSmallText(&c, 40, ClassY + 9, PageTextColour, "CLASS");
    drawSmallText(&c, 64, OffsetsY, PageTextColour, "00000");
    drawSmallText(&c, 310, OffsetsY, PageTextColour, "00002");
    drawSmallText(&c, 556, OffsetsY, PageTextColour, "00004");
    drawEntry(&c, 64, ClassLegendY, ZeroClassColour, "ZERO");
    drawEntry(&c, 100, ClassLegendY, TextClassColour, "TEXT");
    drawEntry(&c, 136, ClassLegendY, OtherClassColour, "OTHER");
    drawSmallText(&c, 412, ClassLegendY, PageTextColour, "0");
    for (int32_t i = 0; i < 128; i++)
        fillRect(&c, 420 + i, ClassLegendY, 420 + i, ClassLegendY + 4, entropyColour((uint8_t)(2 * i)));
    drawSmallText(&c, 552, ClassLegendY, PageTextColour, "8 BITS");

    int failures = 0;
    for (int32_t y = 0; y < 400; y++)
        for (int32_t x = 0; x < 640; x++)
            if (page.tv.pixel(x, y) != expected[(size_t)y * 640 + x] && failures++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << page.tv.pixel(x, y)
                              << ", expected " << expected[(size_t)y * 640 + x];
    EXPECT_EQ(0, failures);
}

TEST(StatsPictures, HistogramColumnsAreLogarithmicAndScaledToTheTallest) {
    std::string everyValue;
    for (int v = 0; v < 256; v++) everyValue += (char)v;
    struct Case {
        std::string bytes;
        int onlyValue;  // -1: every value shows
    } cases[] = {
        {std::string(5000, '\0'), 0x00},
        {std::string(5000, 'A'), 0x41},
        {std::string(3, '\x7F'), 0x7F},
        {std::string(70000, '\xC8'), 0xC8},
        {everyValue, -1},
    };
    for (const Case& c : cases) {
        Page page(8, 8, 400, 5, profileOf(c.bytes));
        for (int v = 0; v < 256; v++) {
            int32_t want = c.onlyValue < 0 || c.onlyValue == v ? Bars : 0;
            EXPECT_EQ(want, drawnColumn(page.tv, v, Baseline)) << "value " << v << " of case " << c.onlyValue;
        }
        EXPECT_EQ(0, strayBarPixels(page.tv, BarsTop, Baseline)) << c.onlyValue;
    }
    // Random bytes: every column shows, the tallest is full and none is much lower.
    Page page(8, 8, 400, 5, profileOf(randomBytes(1 << 16, 11)));
    int32_t tallest = 0;
    for (int v = 0; v < 256; v++) {
        int32_t h = drawnColumn(page.tv, v, Baseline);
        EXPECT_GE(h, Bars * 9 / 10) << v;
        tallest = h > tallest ? h : tallest;
    }
    EXPECT_EQ(Bars, tallest);
    // One rare byte among many still shows.
    ByteProfile rare = profileOf(std::string(1000000, 'x') + "\x01");
    Page rarePage(8, 8, 400, 5, rare);
    EXPECT_GE(drawnColumn(rarePage.tv, 1, Baseline), 10);
    EXPECT_EQ(Bars, drawnColumn(rarePage.tv, 'x', Baseline));
}

TEST(StatsPictures, ZerosThenRandomBytesAreDarkThenBrightWithTheBorderAtTheMiddlePixel) {
    Page page(8, 8, 400, 5, profileOf(std::string(1 << 19, '\0') + randomBytes(1 << 19, 5)));
    const uint32_t dark = entropyColour(0);
    for (int32_t x = X0; x < X0 + 512; x++) {
        for (int32_t y = EntropyY; y < EntropyY + Strip; y++) {
            uint32_t p = page.tv.pixel(x, y);
            if (x < X0 + 256) {
                ASSERT_EQ(dark, p) << x;
            } else {
                // At least 7.8 bits: entropy value 249 or more.
                bool bright = false;
                for (int v = 249; v <= 255; v++) bright = bright || p == entropyColour((uint8_t)v);
                ASSERT_TRUE(bright) << x << " " << std::hex << p;
            }
        }
        EXPECT_EQ(x < X0 + 256 ? ZeroClassColour : OtherClassColour, page.tv.pixel(x, ClassY)) << x;
    }
    // The offsets under the strip: start, middle, end.
    std::vector<uint32_t> labels(640 * 400, BackgroundColour);
    CWin c(640, 400, labels.data());
    drawSmallText(&c, 64, OffsetsY, PageTextColour, "00000");
    drawSmallText(&c, 310, OffsetsY, PageTextColour, "80000");
    drawSmallText(&c, 552, OffsetsY, PageTextColour, "100000");
    for (int32_t y = OffsetsY; y < OffsetsY + 5; y++)
        for (int32_t x = 0; x < 640; x++) ASSERT_EQ(labels[(size_t)y * 640 + x], page.tv.pixel(x, y)) << x << "," << y;
}

TEST(StatsPictures, TheEntropyRampRunsFromDarkThroughTheMiddleToBright) {
    EXPECT_EQ(0x000000u, entropyColour(0));
    auto brightness = [](uint32_t c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255); };
    for (int v = 1; v < 256; v++) EXPECT_GE(brightness(entropyColour((uint8_t)v)), brightness(entropyColour((uint8_t)(v - 1)))) << v;
    EXPECT_GT(brightness(entropyColour(255)), 3 * 200u);
    uint32_t middle = entropyColour(128);
    EXPECT_GT(brightness(middle), 150u);
    EXPECT_LT(brightness(middle), 500u);
}

TEST(StatsPictures, AFileSmallerThanTheStripShowsOneSegmentAByte) {
    // Three segments over 512 pixels: 0..169, 170..340, 341..511.
    Page page(8, 8, 400, 5, profileOf(std::string("\0A\xC8", 3)));
    for (int32_t x = X0; x < X0 + 512; x++) {
        int32_t p = x - X0;
        uint32_t want = p < 170 ? ZeroClassColour : p < 341 ? TextClassColour : OtherClassColour;
        ASSERT_EQ(want, page.tv.pixel(x, ClassY + Strip / 2)) << p;
    }
    // An empty content: no column and no segment, only the frame of the pictures.
    Page empty(8, 8, 400, 5, profileOf(""));
    EXPECT_EQ(0, strayBarPixels(empty.tv, BarsTop, Baseline));
    EXPECT_EQ(BackgroundColour, empty.tv.pixel(X0 + 100, EntropyY + 5));
    EXPECT_EQ(BaselineColour, empty.tv.pixel(X0 + 100, Baseline));
}

// Where the one column of a file of 'A' bytes ends up in each font and canvas height, or that the
// pictures are left out (every pixel below the text as the frame had it).
TEST(StatsPictures, TheFontsLeaveTheRoomThePicturesGrowOrShrinkInto) {
    struct Case {
        int32_t cellWidth, cellHeight, height, lines;
        int32_t barsTop, bars;  // bars 0: left out
    } cases[] = {
        {8, 8, 400, 5, 64, 240},     // the room: 344 pixels
        {4, 6, 400, 5, 50, 240},     // 358
        {8, 16, 400, 5, 120, 200},   // 288: shrunk
        {8, 16, 480, 5, 120, 240},   // full screen: 368
        {8, 16, 400, 15, 280, 72},   // 8 rows free: 128 pixels, strips of 8
        {8, 16, 400, 16, 0, 0},      // 7 rows free
        {8, 8, 400, 40, 344, 12},    // 8 rows free: 64 pixels, strips of 6
        {8, 8, 400, 41, 0, 0},       // 7 rows free
        {4, 6, 400, 58, 0, 0},       // 8 rows free, but 48 pixels hold no labelled pictures
    };
    for (const Case& c : cases) {
        Page page(c.cellWidth, c.cellHeight, c.height, c.lines, profileOf(std::string(100, 'A')));
        const int32_t top = (c.lines + 2) * c.cellHeight;
        if (c.bars == 0) {
            int changed = 0;
            for (size_t i = 0; i < page.before.size(); i++) changed += page.tv.pixels[i] != page.before[i];
            EXPECT_EQ(0, changed) << c.cellHeight << " " << c.lines;
            continue;
        }
        EXPECT_EQ(c.barsTop, top + 8);
        EXPECT_EQ(c.bars, drawnColumn(page.tv, 'A', c.barsTop + c.bars)) << c.cellHeight << " " << c.lines;
        EXPECT_EQ(BaselineColour, page.tv.pixel(X0, c.barsTop + c.bars)) << c.cellHeight << " " << c.lines;
        EXPECT_EQ(BackgroundColour, page.tv.pixel(X0 + 2 * 'A', c.barsTop - 1)) << c.cellHeight << " " << c.lines;
    }
}

// While comparing a third strip marks the segments with differences, and the columns give it room:
// 344 pixels with three strips of 24 leave 231 for the columns.
TEST(StatsPictures, WhileComparingADifferenceStripMarksTheSegmentsThatDiffer) {
    ByteProfile profile = profileOf(std::string(4, 'A'));
    profile.hasDifferences = 1;
    profile.differs[1] = 1;
    profile.differs[3] = 1;
    Page page(8, 8, 400, 5, profile);
    const int32_t bars = 231, baseline = 64 + bars, entropyY = baseline + 3 + 5 + 8, classY = entropyY + 25,
                  differenceY = classY + 25;
    EXPECT_EQ(bars, drawnColumn(page.tv, 'A', baseline));
    EXPECT_EQ(BaselineColour, page.tv.pixel(X0, baseline));
    for (int32_t x = X0; x < X0 + 512; x++) {
        const int32_t segment = (x - X0) / 128;
        const uint32_t want = segment == 1 || segment == 3 ? DifferenceColour : SameColour;
        ASSERT_EQ(want, page.tv.pixel(x, differenceY)) << x;
        ASSERT_EQ(want, page.tv.pixel(x, differenceY + Strip - 1)) << x;
        ASSERT_EQ(TextClassColour, page.tv.pixel(x, classY + Strip - 1)) << x;
        ASSERT_EQ(BackgroundColour, page.tv.pixel(x, differenceY - 1)) << x;
        ASSERT_EQ(BackgroundColour, page.tv.pixel(x, differenceY + Strip)) << x;
    }
    std::vector<uint32_t> label(640 * 400, BackgroundColour);
    CWin c(640, 400, label.data());
    drawSmallText(&c, 44, differenceY + 9, PageTextColour, "DIFF");
    for (int32_t y = differenceY; y < differenceY + Strip; y++)
        for (int32_t x = 0; x < X0; x++) ASSERT_EQ(label[(size_t)y * 640 + x], page.tv.pixel(x, y)) << x << "," << y;
}

}  // namespace

namespace {

// A segment whose zero bytes tie with its text or its other bytes is painted as zero; text that ties
// with other bytes as text. 2,048 bytes make 512 segments of four bytes, each the same.
TEST(StatsPictures, TheClassStripPaintsATieOfZeroBytesAsZeroAndOfTextAndOtherAsText) {
    struct Case {
        std::string segment;
        uint32_t colour;
    };
    const Case cases[] = {
        {std::string("\0\0AA", 4), ZeroClassColour},
        {std::string("\0\0\x80\x80", 4), ZeroClassColour},
        {std::string("AA\x80\x80", 4), TextClassColour},
        {std::string("\0AA\x80", 4), TextClassColour},
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (int i = 0; i < 512; i++) bytes += c.segment;
        Page page(8, 8, 400, 5, profileOf(bytes));
        for (int32_t x = X0; x < X0 + 512; x++) ASSERT_EQ(c.colour, page.tv.pixel(x, ClassY + Strip / 2)) << x;
    }
}

// The column of 0x7F has the control colour, as the legend "CONTROL 00-1F 7F" says; 0x7E and 0x80
// beside it are printable and high.
TEST(StatsPictures, TheColumnOf7FIsAControlColumn) {
    Page page(8, 8, 400, 5, profileOf("\x7E\x7F\x80"));
    EXPECT_EQ(PrintableColour, page.tv.pixel(X0 + 2 * 0x7E, Baseline - 1));
    EXPECT_EQ(ControlColour, page.tv.pixel(X0 + 2 * 0x7F, Baseline - 1));
    EXPECT_EQ(ControlColour, page.tv.pixel(X0 + 2 * 0x7F + 1, BarsTop));
    EXPECT_EQ(HighColour, page.tv.pixel(X0 + 2 * 0x80, Baseline - 1));
}

// A value that occurs keeps a column of at least one pixel, however short the histogram and however
// tall its tallest column; one that does not occur has none.
TEST(StatsPictures, AValueThatOccursKeepsAColumnOfOnePixelInAShortHistogram) {
    struct Case {
        int64_t count, tallest;
        int32_t bars, height;
    };
    const Case cases[] = {
        {1, 1000000, 8, 1}, {1, 1LL << 40, 24, 1}, {1, 1000000, 1, 1}, {0, 1000000, 8, 0},
        {1000000, 1000000, 8, 8}, {3, 3, 240, 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.height, columnHeight(c.count, c.tallest, c.bars)) << c.count << " of " << c.tallest << " in " << c.bars;
}

}  // namespace

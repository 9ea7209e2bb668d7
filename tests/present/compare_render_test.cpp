// Tests of the frame of a comparison: the difference marks of both panes, pixel by pixel, under the
// search marks and the page text, the tail of the longer file, and the bottom pane's own status bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "present/compare_render.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present_fixture.h"
#include "support/faulty_reads.h"
#include "view/navigation.h"
#include "support/pattern.h"
#include "present/prompt_marks.h"
#include "view/compare.h"
#include "view/dump_line.h"
#include "view/prompt.h"

namespace {

const uint32_t Olive = 0x808000;
const uint32_t Red = 0xFF0000;
const uint32_t Grey = 0xB0B0B0;

// Two grids on one 640 x 400 frame, compared.
struct Panes {
    TempFolder folder;
    std::vector<uint32_t> frame = std::vector<uint32_t>(640 * 400, 0x123456);
    FileView top{640, 400, frame.data()};
    FileView bottom{640, 400, frame.data()};
    Comparison c;
    Panes(const std::string& a, const std::string& b) {
        EXPECT_EQ(1, openFile(&top, folder.write("top.bin", a).c_str()));
        EXPECT_EQ(1, openFile(&bottom, folder.write("bottom.bin", b).c_str()));
        top.gridNumber = 1;
        bottom.gridNumber = 2;
        EXPECT_EQ(1, beginComparison(&c, &top, &bottom, 640, 400, frame.data()));
    }
    uint32_t pixel(int32_t x, int32_t y) const { return frame[(size_t)y * 640 + x]; }
    // Below the top status bar, the difference colour lies only inside the rectangles (frame
    // coordinates), and inside them every pixel is either that colour or page text (which stands
    // over the marks). Returns the pixels of the difference colour.
    int32_t expectMarksOnlyIn(const std::vector<Rect>& rects) const {
        int32_t olive = 0, wrong = 0;
        for (int32_t y = 8; y < 400; y++)
            for (int32_t x = 0; x < 640; x++) {
                bool inside = false;
                for (const Rect& r : rects) inside = inside || (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2);
                const uint32_t p = pixel(x, y);
                olive += p == 0x808000;
                bool text = (p >> 16) == 0 && p != BackgroundColour;  // the cyan gradient has no red
                if ((inside ? (p != 0x808000 && !text) : p == 0x808000) && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << p;
            }
        return olive;
    }
};

std::string changed(std::string bytes, size_t at, char to) {
    bytes[at] = to;
    return bytes;
}

TEST(DifferenceMarks, OneDifferenceIsMarkedInBothPanesBehindItsDigitsAndItsCharacter) {
    const std::string example = exampleBytes();
    Panes p(example, changed(example, 8, 'x'));  // the o of World
    renderComparison(&p.c, nullptr);
    // Byte 8 in HEX: its digits at column 7 + 8 x 3 = 31 (x 248), its character at 8 + 48 + 8 = 64
    // (x 512), on screen row 2 of each pane; the bottom pane starts 25 rows (200 pixels) down. Each
    // mark reaches one pixel into the next cell and the row below; the glyphs stand over the marks.
    const int32_t olive = p.expectMarksOnlyIn({{248, 16, 264, 24}, {512, 16, 520, 24}, {248, 216, 264, 224}, {512, 216, 520, 224}});
    EXPECT_GT(olive, 4 * 17 * 9 / 2);
    // The corners below and right of the digits lie outside every glyph.
    EXPECT_EQ(Olive, p.pixel(264, 24));
    EXPECT_EQ(Olive, p.pixel(264, 224));
    EXPECT_EQ(BackgroundColour, p.pixel(265, 24));
    EXPECT_EQ(BackgroundColour, p.pixel(264, 25));
}

TEST(DifferenceMarks, TheTailOfTheLongerFileIsMarkedWhereItIsShown) {
    Panes p(std::string(20, 'a'), std::string(18, 'a'));
    p.top.mode = DEC;
    p.top.hShift = 2;
    followTop(&p.c);
    renderComparison(&p.c, nullptr);
    // Bytes 18 and 19 are the ninth and tenth of the second DEC line (10 a line): digits at columns
    // 7 + 8 x 4 = 39 and 43, characters at 8 + 40 + 8 = 56 and 57, all two columns left of that. The
    // bottom file has no such bytes: nothing is marked in its pane.
    EXPECT_GT(p.expectMarksOnlyIn({{296, 24, 320, 32}, {328, 24, 352, 32}, {432, 24, 440, 32}, {440, 24, 448, 32}}), 50);
}

// The page area of a pane as the rectangles would paint it: the background, a mark rectangle for
// every differing byte, the search marks over them, and the page text over everything.
std::vector<uint32_t> referencePane(FileView* view, FileView* other) {
    std::vector<uint32_t> pixels((size_t)view->canvas.width * view->canvas.height);
    CWin canvas(view->canvas.width, view->canvas.height, pixels.data());
    canvas.setCellSize(view->canvas.cellWidth, view->canvas.cellHeight);
    clear(&canvas);
    const DumpLine line = dumpLine(view);
    const int64_t start = pageStart(view);
    for (int64_t q = 0; q < (int64_t)line.bytes * (view->rows - 1); q++) {
        const int64_t at = start + q;
        if (at >= view->length) break;
        if (at >= other->length || readByte(view, at) != readByte(other, at)) {
            // The marks are placed by the view's own fields, drawn on the copy's canvas.
            CWin saved = view->canvas;
            view->canvas = canvas;
            markDumpByte(view, line, start, q, Olive);
            view->canvas = saved;
        }
    }
    CWin saved = view->canvas;
    view->canvas = canvas;
    drawSearchMarks(view);
    view->canvas = saved;
    char row[512];
    for (int32_t r = 1; r < view->screenRows; r++) {
        memcpy(row, view->screen + (size_t)r * view->screenColumns, (size_t)view->screenColumns);
        row[view->screenColumns] = 0;
        drawCellText(&canvas, 0, r * canvas.cellHeight, PageTextColour, row);
    }
    return pixels;
}

// The pixel rows from the pane's page (below its status bar) to its bottom edge.
std::vector<uint32_t> paneArea(const FileView* view, const std::vector<uint32_t>& pixels, int32_t paneTop) {
    const int32_t ch = view->canvas.cellHeight;
    return std::vector<uint32_t>(pixels.begin() + (size_t)(paneTop + ch) * 640,
                                 pixels.begin() + (size_t)(paneTop + view->canvas.height) * 640);
}

struct PaneCase {
    const char* name;
    int32_t cellWidth, cellHeight;
    ViewMode mode;
    int64_t topLength, bottomLength, at, position;  // the files' bytes start at `at` of sparse files
    int32_t hShift;
    std::string pattern;
    int32_t everyByte;  // the bottom file differs in every byte, not in the pattern of gaps
};

TEST(DifferenceMarks, EachPaneHasThePixelsOfItsMarkRectanglesUnderItsSearchMarksAndItsText) {
    const PaneCase cases[] = {
        {"HEX 8 x 8", 8, 8, HEX, 3000, 3000, 0, 0, 0, "", 0},
        {"BIN 8 x 8 shifted", 8, 8, BIN, 3000, 2900, 0, 40, 5, "", 0},
        {"DEC 8 x 16, a pattern", 8, 16, DEC, 3000, 3000, 0, 13, 0, "AB", 0},
        {"OCT small font, the bottom file shorter", 4, 6, OCT, 3000, 1500, 0, 1200, 0, "", 0},
        {"HEX small font, a pattern across lines", 4, 6, HEX, 3000, 3000, 0, 100, 2, "BA", 0},
        {"HEX past 0x1000000: seven offset digits", 8, 8, HEX, 0x1000100, 0x1000100, 0xFFFF00, 0xFFFF80, 0, "A", 0},
        {"DEC, the top file shorter", 8, 8, DEC, 1000, 3000, 0, 900, 1, "", 0},
        // Lines with the same marks, over and over, and where their offsets grow by a digit.
        {"every byte differs, small font, a pattern", 4, 6, BIN, 3000, 3000, 0, 500, 3, "AB", 1},
        {"every byte differs past 0x1000000", 8, 8, HEX, 0x1000100, 0x1000100, 0xFFFF00, 0xFFFF80, 0, "", 1},
        {"every byte differs, the bottom file shorter", 8, 16, DEC, 3000, 2000, 0, 1900, 0, "", 1},
    };
    for (const PaneCase& k : cases) {
        // Bytes A and B in a pattern that puts some differences side by side and leaves gaps.
        std::string a, b;
        for (int64_t i = 0; i < 3000; i++) {
            a += (char)('A' + (i * 7 % 11 == 0));
            b += (char)('A' + (i * 7 % 11 == 0) + (k.everyByte || i % 5 == 0 || i % 13 < 3));
        }
        TempFolder folder;
        std::string pa = folder.writeSparse("a", k.topLength, k.at, a.substr(0, (size_t)(k.topLength - k.at)));
        std::string pb = folder.writeSparse("b", k.bottomLength, k.at, b.substr(0, (size_t)(k.bottomLength - k.at)));
        std::vector<uint32_t> frame(640 * 400, 0x123456);
        FileView top(640, 400, frame.data()), bottom(640, 400, frame.data());
        ASSERT_EQ(1, openFile(&top, pa.c_str())) << k.name;
        ASSERT_EQ(1, openFile(&bottom, pb.c_str())) << k.name;
        layoutView(&top, k.cellWidth, k.cellHeight);
        top.mode = k.mode;
        Comparison c;
        ASSERT_EQ(1, beginComparison(&c, &top, &bottom, 640, 400, frame.data())) << k.name;
        top.position = k.position;
        top.hShift = k.hShift;
        if (!k.pattern.empty()) setPattern(&top, k.pattern.data(), (int32_t)k.pattern.size());
        followTop(&c);
        renderComparison(&c, nullptr);
        const int32_t bottomTop = top.canvas.height;
        EXPECT_TRUE(paneArea(&top, referencePane(&top, &bottom), 0) == paneArea(&top, frame, 0)) << k.name;
        EXPECT_TRUE(paneArea(&bottom, referencePane(&bottom, &top), 0) == paneArea(&bottom, frame, bottomTop))
            << k.name;
        int64_t olive = 0;
        for (uint32_t pixel : frame) olive += pixel == Olive;
        EXPECT_GT(olive, 1000) << k.name;  // the cases do show differences
    }
}

TEST(DifferenceMarks, IdenticalFilesDrawNoMarkAndBothStatusBars) {
    const std::string same(3000, 'z');
    Panes p(same, same);
    renderComparison(&p.c, nullptr);
    for (int32_t y = 0; y < 400; y++)
        for (int32_t x = 0; x < 640; x++) ASSERT_NE(Olive, p.pixel(x, y)) << x << ", " << y;
    // Each pane has its grey status bar: frame rows 0 to 7 and 200 to 207, and the page between.
    EXPECT_EQ(Grey, p.pixel(639, 0));
    EXPECT_EQ(Grey, p.pixel(639, 207));
    EXPECT_EQ(BackgroundColour, p.pixel(639, 8));
    EXPECT_EQ(BackgroundColour, p.pixel(639, 199));
    EXPECT_EQ(BackgroundColour, p.pixel(639, 208));
    std::vector<std::string> rows = screenRows(&p.bottom);
    EXPECT_EQ("00000: 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A  zzzzzzzzzzzzzzzz", rows[2]);
}

TEST(DifferenceMarks, ASearchMarkIsDrawnOverADifferenceAndThePageTextOverBoth) {
    const std::string example = exampleBytes();
    Panes p(example, changed(example, 2, 'L'));
    setPattern(&p.top, "\x6C\x6C", 2);  // the ll of Hello, bytes 2 and 3 of the top file
    renderComparison(&p.c, "Status override");
    // Byte 2's digit cell, (104, 16) to (120, 24): red in the top pane, where the search marks it,
    // olive in the bottom pane, which has no pattern; the glyphs of 6C and 4C stand over them.
    int32_t red = 0, olive = 0, text = 0;
    for (int32_t y = 16; y < 24; y++)
        for (int32_t x = 104; x < 120; x++) {
            red += p.pixel(x, y) == Red;
            olive += p.pixel(x, y + 200) == Olive;
            text += (p.pixel(x, y) >> 16) == 0;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(text, 0);
    EXPECT_EQ(16 * 8, red + text);
    EXPECT_GT(olive, 0);
    EXPECT_EQ(Red, p.pixel(120, 24));  // the bottom-right corner of the mark
    EXPECT_EQ(Olive, p.pixel(120, 224));
    // Byte 3 is the same in both files: red on top, nothing below.
    EXPECT_EQ(Red, p.pixel(144, 24));
    EXPECT_EQ(BackgroundColour, p.pixel(144, 224));
}

}  // namespace

TEST(DifferenceMarks, BytesThatCannotBeReadAreMarkedAsDifferingAtTheSameOffsetAndAligned) {
    const std::string bytes(12288, 'a');
    for (int32_t aligned : {0, 1}) {
        SCOPED_TRACE(aligned);
        Panes p(bytes, bytes);
        // Aligned while every byte reads: then the top file's first piece stops reading.
        if (aligned) {
            ASSERT_EQ(1, setAligned(&p.c, 1, nullptr, nullptr));
        }
        auto olive = [&p](int32_t from, int32_t to) {
            int32_t n = 0;
            for (int32_t y = from; y < to; y++)
                for (int32_t x = 0; x < 640; x++) n += p.pixel(x, y) == Olive;
            return n;
        };
        renderComparison(&p.c, nullptr);
        EXPECT_EQ(0, olive(0, 400));
        FaultyReads faults(p.top.path, 0, 4096);
        p.top.windowStart = NoWindow;
        renderComparison(&p.c, nullptr);
        EXPECT_EQ(EIO, p.top.readError);
        // Every byte of both pages (the top pane's 23 data lines of 16, the bottom pane's 23) is marked.
        EXPECT_GT(olive(16, 200), 23 * 16 * 20);
        EXPECT_GT(olive(216, 400), 23 * 16 * 20);
        // The top pane shows no value of its unreadable bytes, aligned or not.
        std::string q, b1;
        for (int i = 0; i < 16; i++) q += "?? ", b1 += '\xB1';
        const std::vector<std::string> rows = screenRows(&p.top);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ("00000: " + q + " " + b1, rows[2]);
        EXPECT_EQ(0, p.top.pageUnreadableAt);
        // A page away from them shows none, aligned or not.
        if (aligned) {
            EXPECT_EQ(1, alignedCommand(&p.c, GoEnd, 0, nullptr, nullptr));
        } else {
            p.top.position = 8192;
            followTop(&p.c);
        }
        renderComparison(&p.c, nullptr);
        EXPECT_EQ(-1, p.top.pageUnreadableAt);
        EXPECT_EQ(-1, p.bottom.pageUnreadableAt);
    }
}

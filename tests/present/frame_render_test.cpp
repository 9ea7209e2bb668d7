// Tests of the frame renderer: status texts, mode names, shortenPath, the right-aligned path, the
// text that replaces the status text, and the composition of a whole frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "canvas/font.h"
#include "display/display.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present_fixture.h"

namespace {

const uint32_t Grey = 0xB0B0B0;

struct Placed {
    int32_t x;
    std::string text;
};

// The status bar as it must look: grey, with the given texts drawn in black at their places by the
// canvas's own text operations. Compares the top cellHeight rows of the view's canvas with it.
void expectStatusBar(const TestView& tv, const std::vector<Placed>& texts) {
    const CWin& c = tv.view->canvas;
    std::vector<uint32_t> memory((size_t)c.width * c.height, 0);
    CWin reference(c.width, c.height, memory.data());
    reference.setCellSize(c.cellWidth, c.cellHeight);
    fillRect(&reference, 0, 0, c.width - 1, c.cellHeight - 1, Grey);
    for (const Placed& p : texts) {
        if (c.cellWidth >= 8) drawText(&reference, p.x, 0, 0, p.text.c_str());
        else drawSmallText(&reference, p.x, 0, 0, p.text.c_str());
    }
    int failures = 0;
    for (int32_t y = 0; y < c.cellHeight; y++)
        for (int32_t x = 0; x < c.width; x++)
            if (tv.pixel(x, y) != memory[(size_t)y * c.width + x] && failures++ < 8)
                ADD_FAILURE() << "status bar pixel (" << x << ", " << y << ") is " << std::hex << tv.pixel(x, y)
                              << ", expected " << memory[(size_t)y * c.width + x];
}

// The first and last pixel columns of the status bar that hold anything but grey, from x on.
void inkColumns(const TestView& tv, int32_t from, int32_t* first, int32_t* last) {
    *first = -1;
    *last = -1;
    for (int32_t x = from; x < tv.view->canvas.width; x++)
        for (int32_t y = 0; y < tv.view->canvas.cellHeight; y++)
            if (tv.pixel(x, y) != Grey) {
                if (*first < 0) *first = x;
                *last = x;
            }
}

// Runs the test body with the working folder set to folder, and back afterwards.
struct WorkingFolder {
    std::string previous;
    explicit WorkingFolder(const std::string& folder) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) previous = buffer;
        if (chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter the temporary folder";
    }
    ~WorkingFolder() {
        if (!previous.empty() && chdir(previous.c_str()) != 0) ADD_FAILURE() << "cannot return";
    }
};

}  // namespace

TEST(StatusText, GridViewsLeadWithTheirNumberAndOffsetsGrowPastFiveDigits) {
    struct Case {
        int32_t grid;
        ViewMode mode;
        int64_t position;
        int64_t length;
        int32_t hShift;
        int32_t isText;
        const char* text;
    };
    const Case cases[] = {
        {1, HEX, 0, 18, 0, 0, "1 HEX  00000/00012  0  B"},
        {0, TEXT, 0, 684, 0, 1, "TEXT  00000/002AC  0  T"},
        {4, BIN, 0xABC, 0xFFFFF, 0, 1, "4 BIN  00ABC/FFFFF  0  T"},
        {2, DEC, 0x100000, 0x1000000, 25, 0, "2 DEC  100000/1000000  25  B"},
        {3, OCT, 0x13FFFFFF0, 5LL << 30, 120, 0, "3 OCT  13FFFFFF0/140000000  120  B"},
        {0, OCT, 7, 8, 1, 0, "OCT  00007/00008  1  B"},
    };
    for (const Case& c : cases) {
        TestView tv(640, 400);
        tv->gridNumber = c.grid;
        tv->mode = c.mode;
        tv->position = c.position;
        tv->length = c.length;
        tv->hShift = c.hShift;
        tv->isText = c.isText;
        char out[128];
        statusText(tv.get(), out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(ModeName, NamesTheFiveModesAndNothingElse) {
    const char* names[] = {"TEXT", "BIN", "HEX", "DEC", "OCT"};
    for (int32_t mode = 0; mode < 5; mode++) EXPECT_STREQ(modeName(mode), names[mode]);
    EXPECT_STREQ(modeName(5), "");
    EXPECT_STREQ(modeName(-1), "");
}

TEST(ShortenPath, CutsTheFrontToExactlyLimitCharacters) {
    const char* path = "D:\\data\\sample.bin";  // 18 characters
    struct Case {
        int32_t limit;
        const char* result;
    };
    const Case cases[] = {
        {10, "...ple.bin"}, {18, "...data\\sample.bin"}, {19, "D:\\data\\sample.bin"},
        {200, "D:\\data\\sample.bin"}, {4, "...n"}, {3, ""}, {0, ""}, {-5, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(shortenPath(path, c.limit), c.result) << "limit " << c.limit;
    EXPECT_EQ(shortenPath(path, 19), path) << "a text that fits is returned itself";
    EXPECT_STREQ(path, "D:\\data\\sample.bin");
    EXPECT_STREQ(shortenPath("", 1), "");
}

TEST(DrawRightAligned, EndsOnePixelBeforeTheRightEdgeAndShortensFromTheFront) {
    std::string fifty2, hundred;
    for (int i = 0; i < 52; i++) fifty2 += (char)('a' + i % 26);
    for (int i = 0; i < 100; i++) hundred += (char)('A' + i % 26);
    struct Case {
        const char* name;
        std::string text;
        int32_t reserved;
        std::string shown;
        int32_t x;
    };
    const Case cases[] = {
        {"the worked example's path", "D:\\data\\sample.bin", 24, "D:\\data\\sample.bin", 495},
        {"the help title", "Help", 23, "Help", 607},
        {"a path of exactly the limit is shortened", fifty2, 24, "..." + fifty2.substr(3), 223},
        {"one character less stays whole", fifty2.substr(1), 24, fifty2.substr(1), 231},
        {"a long path shows its tail", hundred, 24, "..." + hundred.substr(51), 223},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView tv(640, 400);
        fillRect(&tv->canvas, 0, 0, 639, 7, Grey);
        drawRightAligned(&tv->canvas, c.text.c_str(), c.reserved);
        expectStatusBar(tv, {{c.x, c.shown}});
    }
    TestView tv(640, 400);
    fillRect(&tv->canvas, 0, 0, 639, 7, Grey);
    drawRightAligned(&tv->canvas, "D:\\data\\sample.bin", 73);  // a limit of 3
    expectStatusBar(tv, {});
}

TEST(RenderFrame, TheWorkedExampleInGridOneShowsStatusTextAndPathWhereExpected) {
    TempFolder folder;
    folder.write("D:\\data\\sample.bin", exampleBytes());  // a plain file name on this system
    WorkingFolder inside(folder.path);
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), "D:\\data\\sample.bin"), 1);
    tv->gridNumber = 1;
    tv->mode = HEX;
    formatPage(tv.get());
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "1 HEX  00000/00012  0  B"}, {495, "D:\\data\\sample.bin"}});
    int32_t first, last;
    inkColumns(tv, 24 * 8, &first, &last);
    EXPECT_EQ(first, 495) << "the path's first glyph starts at x = 495";
    EXPECT_LE(last, 638) << "the last character ends one pixel before the right edge";
    EXPECT_NE(strstr(displayTitle(), "D:\\data\\sample.bin"), nullptr) << displayTitle();
    // Below the status bar only the background and the page's cyan gradient appear.
    int32_t cyan = 0, failures = 0;
    for (int32_t y = 8; y < 400; y++)
        for (int32_t x = 0; x < 640; x++) {
            uint32_t p = tv.pixel(x, y);
            if (p == BackgroundColour) continue;
            uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r == 0 && g == b && g >= 0xBF) cyan++;
            else if (failures++ < 8) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << p;
        }
    EXPECT_GT(cyan, 1000);
    // The 4 of the first byte's digits 48 stands in column 7 of screen row 2.
    bool digitInk = false;
    for (int32_t y = 16; y < 24; y++)
        for (int32_t x = 56; x < 64; x++) digitInk |= tv.pixel(x, y) != BackgroundColour;
    EXPECT_TRUE(digitInk);
    EXPECT_EQ(tv.pixel(639, 399), BackgroundColour);
}

TEST(RenderFrame, TheHelpViewLeadsWithTheModeNameAndShowsItsTitleOnTheRight) {
    std::string help;
    while (help.size() < 684) help += "Help text line\n";  // 15 characters a line
    help.resize(684);
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "Help", help.c_str()), 1);
    tv->gridNumber = 0;
    formatPage(tv.get());
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "TEXT  00000/002AC  0  T"}, {607, "Help"}});
}

TEST(RenderFrame, TheSmallFontDrawsASixPixelBarWithTheSmallText) {
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "Help", ""), 1);
    tv->gridNumber = 2;
    layoutView(tv.get(), 4, 6);
    formatPage(tv.get());
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "2 TEXT  00000/00000  0  T"}, {640 - 4 * 4 - 1, "Help"}});
    for (int32_t x = 0; x < 640; x++) {
        ASSERT_EQ(tv.pixel(x, 6), BackgroundColour) << "x " << x;
        ASSERT_EQ(tv.pixel(x, 399), BackgroundColour) << "x " << x;
    }
}

TEST(RenderFrame, AStatusOverrideReplacesTheStatusTextButNotThePromptLine) {
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "D:\\data\\sample.bin", "text"), 1);
    tv->gridNumber = 1;
    statusOverride = "Not found";
    formatPage(tv.get());
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "Not found"}, {495, "D:\\data\\sample.bin"}});
    tv->promptOpen = 1;
    tv->promptKind = PromptFind;
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "_"}, {640 - 11 * 8 - 1, "Find (TEXT)"}});
    statusOverride = nullptr;
    tv->promptOpen = 0;
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "1 TEXT  00000/00004  0  T"}, {495, "D:\\data\\sample.bin"}});
}

TEST(RenderFrame, EveryFrameRepaintsTheWholeCanvas) {
    TestView tv(640, 480);
    ASSERT_EQ(loadText(tv.get(), "t", ""), 1);
    for (uint32_t& p : tv.pixels) p = 0xFFFFFF;
    formatPage(tv.get());
    renderFrame(tv.get());
    for (int32_t y = 8; y < 480; y++)
        for (int32_t x = 0; x < 640; x++) ASSERT_EQ(tv.pixel(x, y), BackgroundColour) << x << ", " << y;
}

// A canvas lower than one cell has a screen of no rows: the page is the status bar alone, in every
// way of painting it (the sanitizers see a read of the row that is not there).
TEST(RenderFrame, ACanvasLowerThanACellPaintsItsStatusBarAndReadsNoScreenRow) {
    for (int32_t withPattern = 0; withPattern < 2; withPattern++) {
        TestView tv(64, 5);
        ASSERT_EQ(loadText(tv.get(), "t", "abc"), 1);
        layoutView(tv.get(), 8, 8);
        ASSERT_EQ(0, tv->screenRows);
        if (withPattern) setPattern(tv.get(), "b", 1);
        formatPage(tv.get());
        renderFrame(tv.get());
        PageUnderlay plain = {[](void*, int32_t, const uint32_t**, const uint32_t**, const uint32_t**) { return 0; },
                              nullptr};
        renderPage(tv.get(), nullptr, &plain);
        for (int32_t y = 0; y < 5; y++)
            for (int32_t x = 0; x < 64; x++)
                if (tv.pixel(x, y) != StatusBarColour) {
                    ASSERT_EQ(StatusTextColour, tv.pixel(x, y)) << x << ", " << y;
                }
    }
}

// A page without search marks is painted in one pass; it must be the same picture as the clear,
// the status bar and the text drawn over the background, which a pattern that matches nothing
// still takes.
TEST(RenderFrame, APageWithoutMarksIsThePictureOfOneWhosePatternMatchesNothing) {
    TempFolder dir;
    std::string bytes;
    for (int i = 0; i < 30000; i++) bytes += (char)(i % 7 == 0 ? '\n' : 32 + (i * 31) % 95);
    bytes[5000] = 0;
    const std::string path = dir.write("page.bin", bytes);
    const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    for (int32_t height : {400, 480}) {
        for (const auto& cell : cells) {
            for (int32_t mode = TEXT; mode <= OCT; mode++) {
                TestView plain(640, height), matched(640, height);
                for (TestView* tv : {&plain, &matched}) {
                    ASSERT_EQ(1, openFile(tv->get(), path.c_str()));
                    layoutView(tv->get(), cell[0], cell[1]);
                    (*tv)->mode = (ViewMode)mode;
                    (*tv)->position = 4321;
                    (*tv)->hShift = 2;
                    (*tv)->gridNumber = 3;
                }
                setPattern(matched.get(), "\x7f\x7f\x7f", 3);  // absent from the file
                formatPage(plain.get());
                renderFrame(plain.get());
                formatPage(matched.get());
                renderFrame(matched.get());
                size_t first = 0;
                while (first < plain.pixels.size() && plain.pixels[first] == matched.pixels[first]) first++;
                ASSERT_EQ(matched.pixels, plain.pixels) << "first difference at (" << first % 640 << ", "
                                                        << first / 640 << ") " << std::hex
                                                        << plain.pixels[first % plain.pixels.size()] << " "
                                                        << matched.pixels[first % plain.pixels.size()] << std::dec << " mode " << mode << " cell " << cell[0] << "x"
                                                        << cell[1] << " height " << height;
            }
        }
    }
}

// A path is UTF-8 whatever its page is: its characters one cell each, a byte of none its own glyph.
TEST(RenderFrame, ThePathAndTheTitleAreDecodedAsUtf8WhicheverWayThePageIsShown) {
    TempFolder folder;
    const std::string name = "Gr\xC3\xBC\xC3\x9F" "e\xFF.txt";  // a byte that begins no character, too
    folder.write(name, "caf\xC3\xA9\n");
    WorkingFolder inside(folder.path);
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), name.c_str()), 1);
    ASSERT_EQ(tv->utf8, 1);
    tv->gridNumber = 1;
    formatPage(tv.get());
    renderFrame(tv.get());
    // Ten cells, not twelve bytes: it ends one pixel before the edge, so it starts at 640 - 80 - 1.
    expectStatusBar(tv, {{0, "1 TEXT  00000/00006  0  T  UTF-8"}, {559, "Gr\x81\xE1" "e\xFF.txt"}});
    EXPECT_STREQ(displayTitle(), "Quillark [Gr\xC3\xBC\xC3\x9F" "e\xEF\xBF\xBD.txt]");  // 0xFF: U+FFFD

    // The page undecoded (a binary file, U turned off): the path is still decoded.
    tv->utf8 = 0;
    formatPage(tv.get());
    renderFrame(tv.get());
    expectStatusBar(tv, {{0, "1 TEXT  00000/00006  0  T"}, {559, "Gr\x81\xE1" "e\xFF.txt"}});
    EXPECT_STREQ(displayTitle(), "Quillark [Gr\xC3\xBC\xC3\x9F" "e\xEF\xBF\xBD.txt]");
}

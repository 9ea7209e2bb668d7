// A frame of another size than 640 x 400: the headless --size, the window dragged larger or smaller,
// full screen at the screen's size and the way back to the window as it was.
#include <vector>

#include "app_fixture.h"
#include "present/stats_pictures.h"
#include "view/dump_line.h"

namespace {

std::string quillark(const std::string& arguments, int* exitCode) {
    return runCommand(std::string(QUILLARK_BINARY) + " " + arguments + " </dev/null 2>&1", exitCode);
}

// Bytes 'A' to 'Z' over and over: every dump line's character column is plain letters.
std::string letters(size_t count) {
    std::string bytes(count, 0);
    for (size_t i = 0; i < count; i++) bytes[i] = (char)('A' + i % 26);
    return bytes;
}

// The dump line at offset of the letters file, as the page shows it: digits of base over width
// places, one space after each, then (with a character column) a space and the letters.
std::string letterLine(int64_t offset, int32_t bytes, int32_t base, int32_t places, int32_t characters) {
    char text[32];
    snprintf(text, sizeof text, "%05llX: ", (long long)offset);
    std::string line = text;
    std::string chars;
    for (int32_t j = 0; j < bytes; j++) {
        uint32_t value = (uint32_t)('A' + (offset + j) % 26);
        std::string digits(places, '0');
        for (int32_t d = places - 1; d >= 0; d--, value /= base) digits[d] = "0123456789ABCDEF"[value % base];
        line += digits + " ";
        chars += (char)('A' + (offset + j) % 26);
    }
    if (characters) line += " " + chars;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

struct DumpCase {
    const char* keys;
    const char* status;
    int32_t bytes, base, places, characters;
    int32_t pageRows;   // the page's rows below the status bar: the header and the data lines
};

// At 1920 x 1080 each dump mode fits its bytes per line to 240 columns (480 in the small font) by
// the same halving rule as at 640 x 400, and the page has as many lines as the frame's rows.
TEST(FrameSize, AHeadlessFrameOf1920x1080ShowsEveryDumpModeAcrossTheWholeFrame) {
    TempDir dir;
    std::string path = dir.file("letters.bin", letters(100000));
    const DumpCase cases[] = {
        {"F5", "1 BIN  00000/186A0  0  T", 16, 2, 8, 0, 134},
        {"F6", "1 HEX  00000/186A0  0  T", 32, 16, 2, 1, 134},
        {"F7", "1 DEC  00000/186A0  0  T", 40, 10, 3, 1, 134},
        {"F8", "1 OCT  00000/186A0  0  T", 32, 8, 3, 0, 134},
        {"F6 Minus", "1 HEX  00000/186A0  0  T", 64, 16, 2, 1, 179},
        {"F7 Equals", "1 DEC  00000/186A0  0  T", 40, 10, 3, 1, 66},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.keys);
        int code = -1;
        std::string out =
            quillark(std::string("--headless --size 1920x1080 --keys '") + c.keys + "' --print '" + path + "'", &code);
        EXPECT_EQ(0, code);
        std::string expected = std::string(c.status) + "\n";
        // The header names the byte index of each column in the mode's base, over its digits.
        std::string header = "POS   +";
        const int32_t left = (c.places - 1) / 2, right = c.places + 1 - 2 - left;
        for (int32_t j = 0; j < c.bytes; j++) {
            char index[8];
            snprintf(index, sizeof index, c.base == 10 ? "%02d" : "%02X", j);
            header += std::string(left, ' ') + index + std::string(right, ' ');
        }
        while (header.back() == ' ') header.pop_back();
        expected += header + "\n";
        for (int32_t line = 0; line < c.pageRows - 1; line++)
            expected += letterLine((int64_t)line * c.bytes, c.bytes, c.base, c.places, c.characters) + "\n";
        EXPECT_EQ(expected, out);
    }
}

TEST(FrameSize, AHeadlessFrameOf1920x1080ShowsTextAcrossAllItsColumnsAndRows) {
    TempDir dir;
    std::string row(300, 'x');
    std::string text;
    for (int i = 0; i < 200; i++) {
        std::string line = std::to_string(i) + row;
        text += line + "\n";
    }
    std::string path = dir.file("wide.txt", text);
    int code = -1;
    std::string out = quillark("--headless --size 1920x1080 --print '" + path + "'", &code);
    EXPECT_EQ(0, code);
    char status[64];
    snprintf(status, sizeof status, "1 TEXT  00000/%05zX  0  T\n", text.size());
    std::string expected = status;
    for (int i = 0; i < 134; i++) expected += (std::to_string(i) + row).substr(0, 240) + "\n";
    EXPECT_EQ(expected, out);
}

// The BMP of a frame: its size, and the pixel (x, y) as 0xRRGGBB (rows are stored bottom-up).
struct Bmp {
    std::vector<unsigned char> bytes;
    int32_t width() const { return bytes.size() < 26 ? 0 : *(const int32_t*)&bytes[18]; }
    int32_t height() const { return bytes.size() < 26 ? 0 : *(const int32_t*)&bytes[22]; }
    uint32_t pixel(int32_t x, int32_t y) const {
        size_t at = 54 + (size_t)(height() - 1 - y) * (size_t)width() * 3 + (size_t)x * 3;
        return (uint32_t)bytes[at + 2] << 16 | (uint32_t)bytes[at + 1] << 8 | bytes[at];
    }
};

Bmp readBmp(const std::string& path) {
    Bmp bmp;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bmp;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bmp.bytes.insert(bmp.bytes.end(), chunk, chunk + n);
    fclose(f);
    return bmp;
}

// The status bar spans the frame: grey across every column of its 8 pixel rows, the page's blue
// below it to the right edge and the bottom row.
TEST(FrameSize, TheShotOfALargerFrameHasItsSizeAndTheStatusBarSpansIt) {
    TempDir dir;
    std::string path = dir.file("t.txt", "hello\n");
    const std::string shot = dir.path + "/frame.bmp";
    int code = -1;
    quillark("--headless --size 1920x1080 --shot '" + shot + "' '" + path + "'", &code);
    EXPECT_EQ(0, code);
    Bmp bmp = readBmp(shot);
    ASSERT_EQ(54u + 1920u * 1080u * 3u, bmp.bytes.size());
    EXPECT_EQ(1920, bmp.width());
    EXPECT_EQ(1080, bmp.height());
    int32_t greyColumns = 0;
    for (int32_t x = 0; x < 1920; x++) greyColumns += bmp.pixel(x, 7) == 0xB0B0B0;
    EXPECT_GT(greyColumns, 1920 - 8 * 14);  // all but the cells of the path's letters, drawn black
    EXPECT_EQ(0xB0B0B0u, bmp.pixel(1919, 0));
    EXPECT_EQ(0x000080u, bmp.pixel(1919, 8));
    EXPECT_EQ(0x000080u, bmp.pixel(1919, 1079));
}

TEST(FrameSize, ASizeThatIsNotMultiplesOfEightWithinTheLimitsIsAUsageError) {
    for (const char* size : {"639x400", "640x392", "644x400", "640x404", "7688x4320", "7680x4328", "1920", "1920x",
                             "x1080", "1920x1080x", "1920X1080", "+640x400", "0640x0400x", "099999x400", ""}) {
        SCOPED_TRACE(size);
        int code = -1;
        std::string out = quillark(std::string("--headless --size '") + size + "' --print", &code);
        EXPECT_EQ(2, code);
        EXPECT_NE(std::string::npos, out.find("--size takes WIDTHxHEIGHT, multiples of 8 from 640x400 to 7680x4320"))
            << out;
    }
    int code = -1;
    std::string out = quillark("--size 1920x1080", &code);
    EXPECT_EQ(2, code);
    EXPECT_NE(std::string::npos, out.find("--size needs --headless")) << out;
    for (const char* size : {"640x400", "7680x4320", "0640x0400"}) {
        out = quillark(std::string("--headless --size ") + size + " --print", &code);
        EXPECT_EQ(0, code) << size << ": " << out;
    }
}

// ---- the window's size, in-process ---------------------------------------------------------------

struct WindowSize : ::testing::Test {
    TempDir dir;
    void SetUp() override { setWindowedFrameSize(640, 400); }
    void TearDown() override {
        setWindowedFrameSize(640, 400);
        displaySetWindowScale(0);
    }
    void run(const char* script, const std::string& path) { runHeadless(script, path.c_str()); }
    int32_t clientWidth() const { return headlessControl.windowWidth - HeadlessFrameWidth; }
    int32_t clientHeight() const { return headlessControl.windowHeight - HeadlessFrameHeight; }
};

TEST(FrameExtent, IsThePixelsOverTheScaleInWholeCellsOfEightWithinItsLimits) {
    struct Case {
        int32_t pixels, scale, least, most, extent;
    };
    const Case cases[] = {
        {1004, 1, 640, 7680, 1000}, {700, 1, 400, 4320, 696}, {2000, 2, 640, 7680, 1000}, {2015, 2, 640, 7680, 1000},
        {2016, 2, 640, 7680, 1008}, {600, 1, 640, 7680, 640},  {1279, 2, 640, 7680, 640}, {99999, 1, 640, 7680, 7680},
        {1920, 0, 640, 7680, 1920}, {-5, 1, 400, 4320, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.extent, fitFrameExtent(c.pixels, c.scale, c.least, c.most)) << c.pixels << " / " << c.scale;
}

// A resize keeps each view's position: a text page stays on its line, a dump page moves to the start
// of the new layout's line that holds the position.
TEST_F(WindowSize, DraggingTheWindowLargerMakesTheFrameItsSizeAndKeepsEachViewsPosition) {
    std::string text = dir.file("lines.txt", numberedLines(400));
    run("PgDn Resize:1000x700", text);
    EXPECT_EQ(1000, displayState.frameWidth);
    EXPECT_EQ(696, displayState.frameHeight);
    FileView* view = viewer.gridViews[0];
    EXPECT_EQ(125, view->columns);
    EXPECT_EQ(86, view->rows);
    EXPECT_EQ(10 * 7 + 38 * 8, view->position);  // "line 48\n" starts the page, as before the resize
    EXPECT_EQ("line 48 ", std::string(view->screen + view->screenColumns, 8));
    EXPECT_EQ(125, viewer.helpView->columns);
    EXPECT_EQ(125, viewer.statsView->columns);

    std::string bytes = dir.file("letters.bin", letters(5000));
    run("F7 PgDn Resize:1000x700", bytes);
    view = viewer.gridViews[0];
    EXPECT_EQ(470, view->position);     // 10 bytes a line x 47 rows at 640 x 400
    EXPECT_EQ(20, view->decPerLine);    // 125 columns fit 20 bytes
    EXPECT_EQ(460, pageStart(view));    // the line start at or before it
    EXPECT_EQ(0, view->hShift);
}

TEST_F(WindowSize, TheFrameNeverBecomesSmallerThanTheWindowedModesSizeNorFollowsTheWindowInFullScreen) {
    std::string path = dir.file("lines.txt", numberedLines(50));
    run("Resize:1000x700 Resize:300x200", path);
    EXPECT_EQ(640, displayState.frameWidth);
    EXPECT_EQ(400, displayState.frameHeight);
    EXPECT_EQ(80, viewer.gridViews[0]->columns);

    run("W Resize:1000x700", path);
    EXPECT_EQ(640, displayState.frameWidth);
    EXPECT_EQ(480, displayState.frameHeight);

    setWindowedFrameSize(1920, 1080);
    run("Resize:1000x700", path);
    EXPECT_EQ(1920, displayState.frameWidth);
    EXPECT_EQ(1080, displayState.frameHeight);
}

TEST_F(WindowSize, AtScaleTwoTheFrameIsHalfTheWindowsSize) {
    std::string path = dir.file("lines.txt", numberedLines(50));
    displaySetWindowScale(2);
    run("Resize:2100x1000", path);
    EXPECT_EQ(1048, displayState.frameWidth);
    EXPECT_EQ(496, displayState.frameHeight);
    EXPECT_EQ(131, viewer.gridViews[0]->columns);
}

// Shift+W: full screen at the screen's size over the scale; W or Shift+W again: the window as it
// was, with its client area, and the frame it had.
TEST_F(WindowSize, ShiftWGoesFullScreenAtTheScreensSizeAndEitherKeyReturnsToTheWindowAsItWas) {
    std::string path = dir.file("lines.txt", numberedLines(50));
    run("Resize:1004x702 Shift+W", path);
    EXPECT_EQ(0, viewer.windowedMode);
    EXPECT_EQ(1024, displayState.frameWidth);  // the headless screen, 1024 x 768
    EXPECT_EQ(768, displayState.frameHeight);
    EXPECT_EQ(128, viewer.gridViews[0]->columns);
    EXPECT_EQ(0, displayState.windowed);

    for (const char* script : {"Resize:1004x702 Shift+W W", "Resize:1004x702 Shift+W Shift+W",
                               "Resize:1004x702 W W", "Resize:1004x702 W Shift+W"}) {
        SCOPED_TRACE(script);
        run(script, path);
        EXPECT_EQ(1, viewer.windowedMode);
        EXPECT_EQ(1000, displayState.frameWidth);
        EXPECT_EQ(696, displayState.frameHeight);
        EXPECT_EQ(1004, clientWidth());
        EXPECT_EQ(702, clientHeight());
        EXPECT_EQ(125, viewer.gridViews[0]->columns);
    }

    run("W W", path);  // never resized: 640 x 400 in a window of that size
    EXPECT_EQ(640, displayState.frameWidth);
    EXPECT_EQ(400, displayState.frameHeight);
    EXPECT_EQ(640, clientWidth());
    EXPECT_EQ(400, clientHeight());
}

TEST_F(WindowSize, ShiftWOnALargeScreenAtScaleTwoTakesHalfTheScreen) {
    std::string path = dir.file("lines.txt", numberedLines(50));
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessControl.screenWidth = 2560;
    headlessControl.screenHeight = 1440;
    displaySetWindowScale(2);
    char bad[64] = "";
    ASSERT_EQ(1, queueScript("Shift+W", bad));
    ASSERT_EQ(0, runViewer(path.c_str()));
    EXPECT_EQ(1280, displayState.frameWidth);
    EXPECT_EQ(720, displayState.frameHeight);
}

// The comparison's panes split the new frame: each pane is the frame's width.
TEST_F(WindowSize, AComparisonSplitsTheResizedFrame) {
    std::string a = dir.file("a.bin", letters(3000)), b = dir.file("b.bin", letters(3000) + "x");
    const char* files[2] = {a.c_str(), b.c_str()};
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript("C Resize:1000x700", bad));
    ASSERT_EQ(0, runViewerFiles(files, 2));
    ASSERT_EQ(1, viewer.comparing);
    EXPECT_EQ(1000, viewer.comparison.frame.width);
    EXPECT_EQ(1000, viewer.comparison.top->canvas.width);
    EXPECT_EQ(1000, viewer.comparison.bottom->canvas.width);
    EXPECT_EQ(696, viewer.comparison.frame.height);
}

// The statistics pictures widen with the frame, by whole pixels a byte value's column.
TEST_F(WindowSize, TheStatisticsPicturesWidenWithTheFrame) {
    std::string path = dir.file("letters.bin", letters(5000));
    setWindowedFrameSize(1920, 1080);
    run("S", path);
    ASSERT_EQ(viewer.statsView, viewer.lastDrawnView);
    PicturesLayout l = layoutPictures(&viewer.statsView->canvas, freeRoomTop(viewer.statsView), 0);
    ASSERT_EQ(1, l.shown);
    EXPECT_EQ(7, l.column);
    EXPECT_EQ(1792, l.width);
    EXPECT_EQ(64, l.x0);
    EXPECT_EQ(840, l.barsHeight);
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    ASSERT_NE(nullptr, frame);
    ASSERT_EQ(1920, width);
    const uint32_t* baseline = frame + (size_t)l.baselineY * 1920;
    EXPECT_EQ(BackgroundColour, baseline[63] & 0xFFFFFF);
    for (int32_t x = 64; x < 64 + 1792; x++) ASSERT_EQ(BaselineColour, baseline[x] & 0xFFFFFF) << x;
    EXPECT_EQ(BackgroundColour, baseline[64 + 1792] & 0xFFFFFF);
    // The letters' columns, 'A' to 'Z', stand in the printable class's colour, each 7 pixels wide.
    const uint32_t* above = baseline - 1920;
    for (int32_t x = 64 + 7 * 'A'; x < 64 + 7 * ('Z' + 1); x++) ASSERT_EQ(PrintableColour, above[x] & 0xFFFFFF) << x;
    EXPECT_EQ(BackgroundColour, above[64 + 7 * 'A' - 1] & 0xFFFFFF);
    EXPECT_EQ(BackgroundColour, above[64 + 7 * ('Z' + 1)] & 0xFFFFFF);
}

TEST(ResizeToken, NamesAClientAreaOfOneToFiveDigitsEachWay) {
    char bad[64] = "";
    for (const char* good : {"Resize:1x1", "Resize:99999x99999", "Resize:1920x1080"}) {
        headlessReset();
        EXPECT_EQ(1, queueScript(good, bad)) << good;
    }
    for (const char* wrong : {"Resize:", "Resize:0x400", "Resize:640x0", "Resize:640", "Resize:640x", "Resize:x400",
                              "Resize:100000x400", "Resize:640x400x", "Resize:640X400", "Resize:-640x400"}) {
        headlessReset();
        EXPECT_EQ(0, queueScript(wrong, bad)) << wrong;
        EXPECT_STREQ(wrong, bad);
    }
}

}  // namespace

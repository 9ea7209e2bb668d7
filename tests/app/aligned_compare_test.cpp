// Aligned comparing in the viewer: A on and off, both panes' aligned lines with their gaps as --print
// shows them, moving by aligned lines, Go to and N/Shift+N by hunks while aligned, Esc during
// "Aligning", and the pixels of a gap and of a byte of one file only in every dump mode and font.
#include <vector>

#include "app_fixture.h"
#include "canvas/cwin.h"
#include "present/cell_text.h"
#include "present/frame_render.h"

namespace {

void runWithFiles(const char* script, const std::vector<std::string>& paths) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script, bad)) << bad;
    std::vector<const char*> files;
    for (const std::string& p : paths) files.push_back(p.c_str());
    ASSERT_EQ(0, runViewerFiles(files.data(), (int32_t)files.size()));
}

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

TEST(AlignedComparing, PrintShowsBothPanesOnTheSameAlignedLinesWithTheirGaps) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "Hello, World! This is a test file.");
    const std::string b = dir.write("b.txt", "Hello, XWorld! This a test file...");
    int code = -1;
    std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'C A' --print " + inQuotes(a) +
                                     " " + inQuotes(b) + " </dev/null 2>&1",
                                 &code);
    EXPECT_EQ(0, code);
    // Each pane: its status, the header, three aligned lines and 20 empty ones. X's "is " on the
    // second line has no partner in Y; Y's "X" and its two last dots none in X.
    auto pane = [](const char* status, const char* line0, const char* line1, const char* line2) {
        std::string text = std::string(status) + "\n" + "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n" +
                           line0 + "\n" + line1 + "\n" + line2 + "\n";
        for (int line = 3; line < 23; line++) text += "\n";
        return text;
    };
    EXPECT_EQ(pane("1 HEX  00000/00022  0  T  ALIGNED",
                   "00000: 48 65 6C 6C 6F 2C 20 -- 57 6F 72 6C 64 21 20 54  Hello,  World! T",
                   "0000F: 68 69 73 20 69 73 20 61 20 74 65 73 74 20 66 69  his is a test fi",
                   "0001F: 6C 65 -- -- 2E                                   le  .") +
                  pane("2 HEX  00000/00022  0  T",
                       "00000: 48 65 6C 6C 6F 2C 20 58 57 6F 72 6C 64 21 20 54  Hello, XWorld! T",
                       "00010: 68 -- -- -- 69 73 20 61 20 74 65 73 74 20 66 69  h   is a test fi",
                       "0001D: 6C 65 2E 2E 2E                                   le..."),
              out);
}

TEST(AlignedComparing, AnAlignedLineWithoutAByteOfAPaneHasABlankOffsetColumn) {
    TempDir dir;
    std::string x(64, 'x'), y = x;
    y.insert(16, std::string(32, 'Y'));  // two whole lines only in Y
    const std::string a = dir.write("a.bin", x), b = dir.write("b.bin", y);
    int code = -1;
    std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'C A' --print " + inQuotes(a) +
                                     " " + inQuotes(b) + " </dev/null 2>&1",
                                 &code);
    const std::string dashes = "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --";
    const std::string xs = "78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx";
    EXPECT_NE(std::string::npos, out.find("00000: " + xs + "\n       " + dashes + "\n       " + dashes +
                                          "\n00010: " + xs + "\n"))
        << out;
}

// X: 4,000 bytes; Y: X with 5 bytes inserted at 1000 and the 3 at 2500 deleted. HEX, 16 cells a
// line, 23 data lines a pane: the hunks' cells are 1000..1004 (only Y) and 2505..2507 (only X).
struct MoveCase {
    const char* script;
    int64_t p, q;           // the panes' positions
    const char* status;     // the top pane's status line, or null
};

TEST(AlignedComparing, KeysMoveByAlignedLinesAndGoToAndNFindTheirLines) {
    TempDir dir;
    std::string x(4000, 0);
    for (int i = 0; i < 4000; i++) x[i] = (char)(i * 7 % 251);
    std::string y = x.substr(0, 1000) + "\x01\x02\x03\x04\x05" + x.substr(1000, 1500) + x.substr(2503);
    const std::string a = dir.write("x.bin", x), b = dir.write("y.bin", y);
    const MoveCase cases[] = {
        {"C A", 0, 0, "1 HEX  00000/00FA0  0  B  ALIGNED"},
        {"C A Down", 16, 16, nullptr},
        {"C A PgDn", 352, 352, nullptr},
        {"C A PgDn PgUp", 0, 0, nullptr},
        {"C A Shift+Down", 320, 320, nullptr},
        {"C A G Type:7D0 Enter", 1995, 2000, "1 HEX  007CB/00FA0  0  B  ALIGNED"},
        {"C A G Type:7D0 Enter F5", 1995, 2000, "1 BIN  007CB/00FA0  0  B  ALIGNED"},
        {"C A End", 3995, 3997, nullptr},
        {"C A End Home", 0, 0, nullptr},
        {"C A N", 992, 992, "Difference 1 of 2 at 0x3E8"},
        {"C A N N", 2491, 2496, "Difference 2 of 2 at 0x9C4"},
        {"C A N N N", 2491, 2496, "No more differences"},
        {"C A N N Shift+N", 992, 992, "Difference 1 of 2 at 0x3E8"},
        {"C A N N Shift+N Shift+N", 992, 992, "No more differences"},
        {"C A N N A", 2491, 2491, "1 HEX  009BB/00FA0  0  B"},  // off: the same offset, at the top's
    };
    for (const MoveCase& k : cases) {
        runWithFiles(k.script, {a, b});
        EXPECT_EQ(k.p, viewer.gridViews[0]->position) << k.script;
        EXPECT_EQ(k.q, viewer.gridViews[1]->position) << k.script;
        if (k.status) {
            EXPECT_STREQ(k.status, viewer.lastStatusLine) << k.script;
        }
    }
}

TEST(AlignedComparing, EscDuringAligningLeavesTheComparisonAtTheSameOffset) {
    TempDir dir;
    // Equal for 16 GiB, different in the last byte: far too long to align before the first
    // progress frame at 100 ms.
    const int64_t size = 16LL << 30;
    const std::string a = dir.writeSparse("a.bin", size, size - 1, "A");
    const std::string b = dir.writeSparse("b.bin", size, size - 1, "B");
    runWithFiles("C A Esc Yes", {a, b});
    EXPECT_EQ(1, viewer.comparing);
    EXPECT_EQ(0, viewer.comparison.aligned);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(nullptr, statusOverride);
    runWithFiles("C A Close", {a, b});
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "Aligning ", 9)) << viewer.lastStatusLine;
}

// The frame pixels of a screen cell of a pane (its canvas starts at pixel row originY).
struct CellPixels {
    std::vector<uint32_t> pixels;
};

CellPixels cellPixels(const FileView* view, int32_t row, int32_t column, int32_t cells) {
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    CellPixels out;
    const int32_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    for (int32_t y = view->canvas.originY + row * ch; y < view->canvas.originY + (row + 1) * ch; y++)
        for (int32_t x = column * cw; x < (column + cells) * cw; x++)
            if (frame && x < width && y < height) out.pixels.push_back(frame[(int64_t)y * width + x] & 0xFFFFFF);
    return out;
}

// The screen column of the first cell of the row that starts with text at column from.
int32_t findOnRow(const FileView* view, int32_t row, const char* text, int32_t from = 0) {
    std::string line(view->screen + (int64_t)row * view->screenColumns, (size_t)view->screenColumns);
    size_t at = line.find(text, (size_t)from);
    return at == std::string::npos ? -1 : (int32_t)at;
}

TEST(AlignedComparing, AGapIsDrawnInGreyAndAByteOfOneFileOnlyIsMarkedInEveryModeAndFont) {
    TempDir dir;
    // Y has 0xAA inserted after the first 2 bytes: the top pane has a gap there, the bottom pane
    // the byte of Y only.
    const std::string a = dir.write("a.bin", std::string("\x10\x11\x12\x13\x14\x15", 6));
    const std::string b = dir.write("b.bin", std::string("\x10\x11\xAA\x12\x13\x14\x15", 7));
    const char* modes[] = {"F5", "F6", "F7", "F8"};
    const char* fonts[] = {"", "Minus ", "Equals "};
    const char* aaDigits[] = {"10101010", "AA", "170", "252"};
    for (int f = 0; f < 3; f++)
        for (int m = 0; m < 4; m++) {
            std::string script = std::string("C ") + fonts[f] + modes[m] + " A";
            SCOPED_TRACE(script);
            runWithFiles(script.c_str(), {a, b});
            const FileView* top = viewer.gridViews[0];
            const FileView* bottom = viewer.gridViews[1];
            ASSERT_EQ(1, viewer.comparison.aligned);
            const int32_t digits = m == 0 ? 8 : m == 1 ? 2 : 3;
            const std::string dashes(digits, '-');
            const int32_t gap = findOnRow(top, 2, dashes.c_str());
            ASSERT_GE(gap, 0);
            // Every pixel of the gap's digits is the background or a shade of grey, and some are grey.
            CellPixels g = cellPixels(top, 2, gap, digits);
            int grey = 0, other = 0;
            for (uint32_t p : g.pixels) {
                if (p == BackgroundColour) continue;
                const uint32_t r = p >> 16, gr = (p >> 8) & 255, bl = p & 255;
                if (r == gr && gr == bl && r > 0) grey++;
                else other++;
            }
            EXPECT_GT(grey, 0);
            EXPECT_EQ(0, other);
            // The bottom pane's byte of Y only, in the same cell, lies on the mark's colour.
            const int32_t only = findOnRow(bottom, 2, aaDigits[m], gap);
            EXPECT_EQ(gap, only);
            CellPixels o = cellPixels(bottom, 2, only, digits);
            int marked = 0;
            for (uint32_t p : o.pixels) marked += p == 0x008080;
            EXPECT_GT(marked, (int)o.pixels.size() / 3);
        }
}

TEST(AlignedComparing, TheStatisticsStripMarksTheSegmentsThatHoldAHunk) {
    TempDir dir;
    // 102,400 bytes: segments of 200. Y has 10 bytes inserted at 5,100 and X's 50,100..50,299 deleted.
    std::string x(102400, 0);
    uint64_t state = 25;
    for (auto& c : x) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        c = (char)(state >> 56);
    }
    std::string y = x.substr(0, 5100) + "0123456789" + x.substr(5100, 45000) + x.substr(50300);
    const std::string a = dir.write("x.bin", x), b = dir.write("y.bin", y);
    auto marked = [] {
        std::vector<int32_t> out;
        for (int32_t s = 0; s < viewer.statsProfile.segmentCount; s++)
            if (viewer.statsProfile.differs[s]) out.push_back(s);
        return out;
    };
    runWithFiles("C A S", {a, b});
    EXPECT_EQ((std::vector<int32_t>{25, 250, 251}), marked());
    // At the same offset everything from the insertion on differs.
    runWithFiles("C S", {a, b});
    EXPECT_EQ(512u - 25u, marked().size());
}

TEST(AlignedComparing, TheTopViewsSearchMarksShowOnItsAlignedPane) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "Hello, World! This is a test file.");
    const std::string b = dir.write("b.txt", "Hello, XWorld! This a test file...");
    // The pixels of the search marks in the top pane: "is" twice, in the cells of its bytes whether
    // the panes are aligned or not (both occurrences lie on the same line of 16 cells either way).
    auto marked = [](const char* script, const std::vector<std::string>& files) {
        runWithFiles(script, files);
        const FileView* top = viewer.gridViews[0];
        int32_t width = 0, height = 0;
        const uint32_t* frame = headlessFrame(&width, &height);
        int count = 0;
        for (int32_t y = 0; frame && y < top->canvas.height; y++)
            for (int32_t x = 0; x < width; x++) count += (frame[(int64_t)y * width + x] & 0xFFFFFF) == MarkColour;
        return count;
    };
    const int aligned = marked("F Type:is Enter C A", {a, b});
    EXPECT_EQ(1, viewer.comparison.aligned);
    const int plain = marked("F Type:is Enter C", {a, b});
    EXPECT_GT(plain, 0);
    EXPECT_EQ(plain, aligned);
}

}  // namespace

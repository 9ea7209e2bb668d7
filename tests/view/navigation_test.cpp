// Tests of the view commands: page steps of every mode and font, line and page steps in texts, the
// position clamp, the shift, start and end, mode and font changes, and the screenshot.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/bmp.h"
#include "view/navigation.h"

#include "support/temp_dir.h"

namespace {



// The views of these tests, 640 pixels wide and at most 400 high, all draw into this one buffer,
// so a test compares positions and layout values, not pixels. A taller view than 480 would need a
// larger buffer.
std::vector<uint32_t> pixels(640 * 480);

// Content that is not text: n bytes of 0.
std::string binary(size_t n) { return std::string(n, '\0'); }

enum Cell { Cell8x8, Cell8x16, Cell4x6 };

// Lays the view out for the cell size, which decides the columns and rows that the page steps are
// computed from. On 640 x 400 pixels the rows are the height over the cell height, less one: 8 x 8
// gives 80 columns and 49 rows, 8 x 16 gives 24 rows, 4 x 6 gives 160 columns and 65 rows.
void setCell(FileView* view, Cell cell) {
    if (cell == Cell8x8) layoutView(view, 8, 8);
    if (cell == Cell8x16) layoutView(view, 8, 16);
    if (cell == Cell4x6) layoutView(view, 4, 6);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page steps of the fixed-width modes

TEST(Navigation, APageStepOfEachModeAndFontIsOneLineLessThanThePage) {
    struct Case {
        ViewMode mode;
        Cell cell;
        // The step is the rows of content less one, times the bytes of a row. TEXT at 8 x 8 has 49
        // rows of 80 bytes, so 48 * 80 = 3840. The number modes show one row less: HEX at 8 x 8
        // has 48 rows of 16 bytes, so 47 * 16 = 752.
        int64_t step;
        int64_t shown;  // pageSpan forward with one extra row
    };
    const Case cases[] = {
        {TEXT, Cell8x8, 3840, 3920},  {TEXT, Cell8x16, 1840, 1920}, {TEXT, Cell4x6, 10240, 10400},
        {BIN, Cell8x8, 376, 384},     {BIN, Cell8x16, 176, 184},    {BIN, Cell4x6, 1008, 1024},
        {HEX, Cell8x8, 752, 768},     {HEX, Cell8x16, 352, 368},    {HEX, Cell4x6, 2016, 2048},
        {OCT, Cell8x8, 752, 768},     {OCT, Cell8x16, 352, 368},    {OCT, Cell4x6, 2016, 2048},
        {DEC, Cell8x8, 470, 480},     {DEC, Cell8x16, 220, 230},    {DEC, Cell4x6, 1260, 1280},
    };
    TempDir dir;
    std::string path = dir.file("data.bin");
    // Zero bytes keep the file from being taken for a text, whose steps would follow line feeds
    // rather than fixed rows; the check of isText below guards this.
    writeFile(path, binary(100000));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cell " << c.cell);
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        ASSERT_EQ(view.isText, 0);
        setCell(&view, c.cell);
        view.mode = c.mode;
        // Far enough from the end that a single page down is not clamped in any mode. The backward
        // span is not cut at the top either: TEXT at 4 x 6 gives 10240 although only 5000 bytes
        // lie before the position.
        view.position = 5000;
        EXPECT_EQ(pageSpan(&view, +1, 0), c.step);
        EXPECT_EQ(pageSpan(&view, -1, 0), c.step);
        EXPECT_EQ(pageSpan(&view, +1, 1), c.shown);
        viewCommand(&view, PageDown);
        EXPECT_EQ(view.position, 5000 + c.step);
        viewCommand(&view, PageUp);
        EXPECT_EQ(view.position, 5000);
        // Fast multiplies the step by 20. TEXT at 8 x 8 goes from 5000 to 81800 and back, while
        // TEXT at 4 x 6 would reach 209800, so it stops at the last byte, 99999, and the way back
        // stops at 0 instead of 5000.
        view.fast = 1;
        viewCommand(&view, PageDown);
        EXPECT_EQ(view.position, std::min<int64_t>(5000 + 20 * c.step, 99999));
        viewCommand(&view, PageUp);
        EXPECT_EQ(view.position, std::max<int64_t>(std::min<int64_t>(5000 + 20 * c.step, 99999) - 20 * c.step, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Commands and their edge cases

TEST(Navigation, CommandsMoveTheTopAndShiftAsEachCaseSays) {
    struct Case {
        const char* name;
        std::string content;
        ViewMode mode;
        int32_t height;  // of the 8 x 8 canvas: 32 gives 3 rows, 400 gives 49
        int64_t position;
        int32_t fast;
        int32_t hShift;
        int32_t command;
        // The position after the command and its closing clamp, so a step that runs off the
        // content shows here as the clamped place: "hello" is left by PageDown at 5, its length,
        // and brought back to 0.
        int64_t position2;
        int32_t hShift2;
    };
    // The lines start at 0, 2, 4, 6 and 8. Position 10, the length, is the empty page after the
    // final line feed, and the clamp lets a text that ends with a line feed rest there.
    const std::string fiveLines = "a\nb\nc\nd\ne\n";
    // The empty line is the line feed at 6, and "d" starts at 7. PageUp with 3 rows reaches 4 from
    // both: its backward count includes the byte at the position itself, so at 6 the empty line's
    // own line feed uses up one of the three.
    const std::string emptyLine = "a\nb\nc\n\nd\n";
    const Case cases[] = {
        {"a line without LF: PageDown stays", "hello", TEXT, 400, 0, 0, 0, PageDown, 0, 0},
        {"a line without LF: LineDown stays", "hello", TEXT, 400, 0, 0, 0, LineDown, 0, 0},
        {"LineDown on the last line of a text ending with LF", "ab\ncd\n", TEXT, 400, 3, 0, 0, LineDown, 6, 0},
        {"LineUp from the empty page after it", "ab\ncd\n", TEXT, 400, 6, 0, 0, LineUp, 3, 0},
        {"LineUp on the second line", "ab\ncd\n", TEXT, 400, 3, 0, 0, LineUp, 0, 0},
        {"LineUp on the first line", "ab\ncd\n", TEXT, 400, 0, 0, 0, LineUp, 0, 0},
        {"LineUp in the middle of the first line", "ab\ncd\n", TEXT, 400, 1, 0, 0, LineUp, 0, 0},
        {"LineUp in the middle of the third line", "ab\ncd\nef", TEXT, 400, 7, 0, 0, LineUp, 3, 0},
        {"LineDown from the middle of a line", "abc\ndef\n", TEXT, 400, 1, 0, 0, LineDown, 4, 0},
        {"LineDown on a last line without LF", "abc\ndef", TEXT, 400, 4, 0, 0, LineDown, 4, 0},
        {"LineDown fast through a text", fiveLines, TEXT, 400, 0, 1, 0, LineDown, 10, 0},
        {"LineUp fast at 3 of a text", fiveLines, TEXT, 400, 3, 1, 0, LineUp, 0, 0},
        {"LineUp fast at 3 of other content", binary(100), TEXT, 400, 3, 1, 0, LineUp, 0, 0},
        {"LineUp fast at 3 in HEX", binary(100), HEX, 400, 3, 1, 0, LineUp, 0, 0},
        {"LineDown in TEXT of other content", binary(100), TEXT, 400, 0, 0, 0, LineDown, 80, 0},
        {"LineDown in BIN", binary(100), BIN, 400, 0, 0, 0, LineDown, 8, 0},
        {"LineDown fast in BIN past the end", binary(100), BIN, 400, 0, 1, 0, LineDown, 99, 0},
        {"LineUp in DEC", binary(100), DEC, 400, 50, 0, 0, LineUp, 40, 0},
        {"LineDown in HEX of a text moves by 16", std::string(20, 'a') + "\nb\n", HEX, 400, 0, 0, 0, LineDown, 16, 0},
        {"PageDown in a text of 3 rows", fiveLines, TEXT, 32, 0, 0, 0, PageDown, 4, 0},
        {"PageDown fast in a text of 3 rows", fiveLines, TEXT, 32, 0, 1, 0, PageDown, 10, 0},
        {"PageUp in a text of 3 rows", fiveLines, TEXT, 32, 8, 0, 0, PageUp, 4, 0},
        {"PageUp to the top", fiveLines, TEXT, 32, 4, 0, 0, PageUp, 0, 0},
        {"PageUp from an empty top line moves one line less", emptyLine, TEXT, 32, 6, 0, 0, PageUp, 4, 0},
        {"PageUp from the line after it", emptyLine, TEXT, 32, 7, 0, 0, PageUp, 4, 0},
        {"PageUp whose last line feed counted is byte 1", "a\nb\nc\nd\n", TEXT, 32, 6, 0, 0, PageUp, 0, 0},
        {"PageDown in HEX past the end of a text", "aaaa\nbbbb\ncc", HEX, 400, 0, 0, 0, PageDown, 10, 0},
        {"GoEnd on an empty view", "", TEXT, 400, 0, 0, 0, GoEnd, 0, 0},
        {"GoEnd on a 10-byte file", binary(10), HEX, 400, 0, 0, 0, GoEnd, 9, 0},
        {"GoEnd on a 10-byte text", "abcdefghij", TEXT, 400, 0, 0, 0, GoEnd, 9, 0},
        {"GoEnd on a text ending with LF", "ab\ncd\n", TEXT, 400, 0, 0, 0, GoEnd, 5, 0},
        {"GoHome", binary(100), TEXT, 400, 7, 0, 9, GoHome, 0, 9},
        {"GoHome fast", binary(100), TEXT, 400, 7, 1, 9, GoHome, 7, 0},
        {"ShiftLeft fast at 5", binary(100), TEXT, 400, 7, 1, 5, ShiftLeft, 7, 0},
        {"ShiftLeft at 5", binary(100), TEXT, 400, 7, 0, 5, ShiftLeft, 7, 4},
        {"ShiftLeft at 0", binary(100), TEXT, 400, 7, 0, 0, ShiftLeft, 7, 0},
        {"ShiftRight fast at 5", binary(100), TEXT, 400, 7, 1, 5, ShiftRight, 7, 25},
        {"ShiftRight has no limit", binary(100), TEXT, 400, 7, 0, 1000, ShiftRight, 7, 1001},
        {"NextMode keeps the place", binary(100), TEXT, 400, 7, 0, 3, NextMode, 7, 3},
        {"any code clamps: past the end of a text", "ab\ncd", TEXT, 400, 100, 0, 0, 0, 3, 0},
    };
    TempDir dir;
    std::string path = dir.file("content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        FileView view(640, c.height, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        // The state is set after the opening, directly before the command, so that the command
        // meets exactly the values of the case.
        view.mode = c.mode;
        view.position = c.position;
        view.fast = c.fast;
        view.hShift = c.hShift;
        viewCommand(&view, c.command);
        EXPECT_EQ(view.position, c.position2);
        EXPECT_EQ(view.hShift, c.hShift2);
    }
}

TEST(Navigation, NextModeCyclesThroughTheFiveModes) {
    FileView view(640, 400, pixels.data());
    // The first step leads to BIN, so a new view starts in TEXT; the sixth shows that the cycle
    // closes after OCT and TEXT.
    const ViewMode order[] = {BIN, HEX, DEC, OCT, TEXT, BIN};
    for (ViewMode next : order) {
        viewCommand(&view, NextMode);
        EXPECT_EQ(view.mode, next);
    }
}

TEST(Navigation, FontCommandsLayTheViewOutAndResetTheShift) {
    struct Case {
        Cell from;
        int32_t command;
        int32_t cellWidth, cellHeight, columns, rows;
    };
    // ToggleFont goes to 8 x 8 from either other size and from 8 x 8 to 8 x 16; SmallFont chooses
    // 4 x 6 and stays there when repeated.
    const Case cases[] = {
        {Cell4x6, ToggleFont, 8, 8, 80, 49},  {Cell8x8, ToggleFont, 8, 16, 80, 24},
        {Cell8x16, ToggleFont, 8, 8, 80, 49}, {Cell8x8, SmallFont, 4, 6, 160, 65},
        {Cell4x6, SmallFont, 4, 6, 160, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " command " << c.command);
        FileView view(640, 400, pixels.data());
        setCell(&view, c.from);
        ASSERT_EQ(loadText(&view, "t", "some text\nmore\n"), 1);
        // Inside the first line and within the 15 bytes of the text, so the clamp has no reason to
        // move it and a font change must keep it, even though it is no line start.
        view.position = 5;
        view.hShift = 6;
        viewCommand(&view, c.command);
        EXPECT_EQ(view.canvas.cellWidth, c.cellWidth);
        EXPECT_EQ(view.canvas.cellHeight, c.cellHeight);
        EXPECT_EQ(view.columns, c.columns);
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(view.hShift, 0);
        EXPECT_EQ(view.position, 5);
    }
}

TEST(Navigation, TheClampBringsThePositionBackIntoTheContent) {
    struct Case {
        std::string content;
        ViewMode mode;
        int64_t position;
        int64_t clamped;
    };
    // Only a position outside the content moves, so 4 in "ab\ncd" stays although it is in the
    // middle of a line. Past the end, a text goes to the start of its last line, or to its length
    // if it ends with a line feed, and other content to its last byte. The mode plays no part: HEX
    // on a text follows the text rule.
    const Case cases[] = {
        {"ab\ncd", TEXT, 100, 3},      {"ab\ncd", HEX, 5, 3},         {"ab\ncd\n", TEXT, 100, 6},
        {"ab\n\n\n", BIN, 5, 5},       {"abc", TEXT, 3, 0},           {"\n\n\n", TEXT, 3, 3},
        {"ab\ncd", TEXT, 4, 4},        {"ab\ncd", TEXT, -7, 0},       {"", TEXT, 0, 0},
        {"", HEX, 12, 0},              {binary(10), TEXT, 10, 9},     {binary(10), HEX, 1000, 9},
        {binary(10), TEXT, -5, 0},     {binary(10), TEXT, 4, 4},      {"\nab", TEXT, 9, 1},
    };
    TempDir dir;
    std::string path = dir.file("content");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.content) << " at " << c.position);
        writeFile(path, c.content);
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        view.mode = c.mode;
        view.position = c.position;
        clampPosition(&view);
        EXPECT_EQ(view.position, c.clamped);
    }
}

// ---------------------------------------------------------------------------------------------
// Text steps over files of many windows, against the byte-at-a-time rules

namespace {

// The rules of the text steps, one readByte at a time.
int64_t byteLineForward(FileView* v) {
    int64_t n = 0;
    // The line feed is counted before the loop stops, so the result is the start of the next line.
    // Without one the result is the length, and a position already past the end stays as it is;
    // nothing is clamped here.
    for (int64_t p = v->position; p < v->length; p++) {
        n++;
        if (readByte(v, p) == 10) break;
    }
    return v->position + n;
}

int64_t byteLineBack(FileView* v) {
    // The first line feed found backwards ends the previous line, and the second ends the line
    // before that, so the byte after the second starts the previous line. From 7 in "ab\ncd\nef"
    // they are at 5 and 2, giving 3.
    int found = 0;
    for (int64_t k = v->position - 1; k >= 0; k--)
        if (readByte(v, k) == 10 && ++found == 2) return k + 1;
    // With fewer than two line feeds before the position, the step overshoots to -1, which the
    // clamp of a view command turns into 0.
    return -1;
}

int64_t byteSpanForward(FileView* v, int32_t e) {
    // With e = 0 one line of the page stays in view after the step; e = 1 spans the whole page.
    // For 3 rows that is 2 and 3 lines.
    int32_t lines = v->rows + e - 1;
    if (v->position >= v->length || lines <= 0) return 0;
    int64_t p = v->position;
    while (p < v->length && lines > 0) {
        if (readByte(v, p) == 10) lines--;
        p++;
    }
    return p - v->position;
}

int64_t byteSpanBack(FileView* v) {
    if (v->position < 0) return 0;
    int64_t i = v->position;
    int32_t n = 0;
    // Starts on the byte at the position, not the one before it, and looks for as many line feeds
    // as there are rows. The last one found ends the line above the new top, so the page normally
    // moves by one line less than its rows.
    while (i >= 0 && n < v->rows) {
        if (readByte(v, i) == 10) n++;
        i--;
    }
    // After the loop i is one before the last line feed counted, so i + 2 starts the line after
    // it. If that line feed is byte 1, i is 0 and the span is the whole position, leading to 0
    // rather than 2. If the start is reached first, i is -1 and the span leads to -1, before any
    // clamp.
    return i > 0 ? v->position - (i + 2) : v->position - i;
}

int64_t byteClamp(FileView* v) {
    int64_t p = v->position;
    if (p >= v->length) {
        p = v->length - 1;
        // The walk back finds the last line feed and the walk forward passes it. When the text
        // ends with line feeds, the first stops at once on the last byte and the second ends at
        // the length.
        if (v->isText) {
            while (p >= 0 && readByte(v, p) != 10) p--;
            // A text without a line feed is one line, and its start is 0.
            if (p < 0) p = 0;
            while (readByte(v, p) == 10) p++;
        }
    }
    // Catches negative positions, and empty content, where length - 1 is -1.
    return p < 0 ? 0 : p;
}

// A text of many windows: short and empty lines, runs of line feeds, and lines of 70,000 and
// 150,000 bytes that cross window edges.
std::string manyWindowsText(bool endsWithLineFeed) {
    // Puts a line feed at byte 1, the place where the backward page span has its special case.
    std::string text = "a\n";
    uint32_t seed = 99;
    // A generator with a fixed seed, so every run tests the same text. The shift drops the low
    // bits, which repeat after short periods in a generator modulo 2 to the 32.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    while (text.size() < 450000) {
        uint32_t r = next() % 100;
        size_t n = r < 60 ? next() % 90 : r < 75 ? 0 : r < 80 ? 300 + next() % 3000 : next() % 10;
        if (text.size() > 100000 && text.size() < 100100) n = 150000;
        if (text.size() > 300000 && text.size() < 300100) n = 70000;
        text.append(n, (char)('a' + next() % 26));
        text.push_back('\n');
    }
    // The unfinished line changes where the clamp goes: to the start of this line instead of the
    // length of the text.
    if (!endsWithLineFeed) text += "last line";
    return text;
}

std::vector<int64_t> probePositions(int64_t length) {
    // Both ends are probed closely, including the length itself and a place beyond it, as the
    // steps have rules of their own there. To these come two bytes either side of each multiple of
    // 32768, and 150 scattered places that are the same in every run.
    std::vector<int64_t> at = {length - 2, length - 1, length, length + 5};
    for (int64_t k = 0; k < 40; k++) at.push_back(k);
    for (int64_t edge = 32768; edge < length; edge += 32768)
        for (int64_t d = -2; d <= 2; d++) at.push_back(edge + d);
    uint32_t seed = 7;
    for (int k = 0; k < 150; k++) {
        seed = seed * 1664525u + 1013904223u;
        at.push_back((int64_t)(seed % (uint32_t)length));
    }
    return at;
}

}  // namespace

TEST(Navigation, TextStepsOverManyWindowsGiveTheByteByByteResults) {
    TempDir dir;
    for (bool endsWithLineFeed : {true, false}) {
        std::string text = manyWindowsText(endsWithLineFeed);
        std::string path = dir.file(endsWithLineFeed ? "lf.txt" : "nolf.txt");
        writeFile(path, text);
        for (int32_t height : {32, 400}) {
            for (bool inMemory : {false, true}) {
                SCOPED_TRACE(testing::Message() << "ends with LF " << endsWithLineFeed << ", height " << height
                                                << ", in memory " << inMemory);
                FileView view(640, height, pixels.data());
                // The byte rules run on a view of their own with the same height, as they count by
                // its rows. It always reads the file, so the text loaded into memory is held
                // against the same reference as the opened one.
                FileView reference(640, height, pixels.data());
                if (inMemory)
                    ASSERT_EQ(loadText(&view, "text", text.c_str()), 1);
                else
                    ASSERT_EQ(openFile(&view, path.c_str()), 1);
                ASSERT_EQ(openFile(&reference, path.c_str()), 1);
                ASSERT_EQ(view.isText, 1);
                for (int64_t at : probePositions((int64_t)text.size())) {
                    SCOPED_TRACE(at);
                    reference.position = at;
                    // The steps and the clamp move the view, so its position is put back before
                    // each of them; the byte rules only read the reference, whose position is set
                    // once.
                    view.position = at;
                    lineStep(&view, +1);
                    EXPECT_EQ(view.position, byteLineForward(&reference));
                    view.position = at;
                    lineStep(&view, -1);
                    // lineStep does not clamp, so near the top both sides are -1.
                    EXPECT_EQ(view.position, byteLineBack(&reference));
                    view.position = at;
                    EXPECT_EQ(pageSpan(&view, +1, 0), byteSpanForward(&reference, 0));
                    EXPECT_EQ(pageSpan(&view, +1, 1), byteSpanForward(&reference, 1));
                    EXPECT_EQ(pageSpan(&view, -1, 0), byteSpanBack(&reference));
                    // No reset is needed before this, since pageSpan only measures and leaves the
                    // position at the probe.
                    clampPosition(&view);
                    EXPECT_EQ(view.position, byteClamp(&reference));
                }
            }
        }
    }
}

TEST(Navigation, EndThenUpInOneLongLineGoesToTheTop) {
    TempDir dir;
    std::string path = dir.file("one_line.txt");
    writeFile(path, std::string(3 * 1024 * 1024, 'w'));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    viewCommand(&view, GoEnd);
    EXPECT_EQ(view.position, 3 * 1024 * 1024 - 1);
    viewCommand(&view, PageDown);  // past the end: the clamp finds no line feed before it
    EXPECT_EQ(view.position, 0);
    viewCommand(&view, GoEnd);
    // No line feed lies before the position, so the step back searches all 3 MiB, and the clamp
    // brings its result to 0.
    viewCommand(&view, LineUp);
    EXPECT_EQ(view.position, 0);
    // The page asks for 49 lines, but the only line has no end, so the span is the whole content.
    EXPECT_EQ(pageSpan(&view, +1, 1), 3 * 1024 * 1024);
}

// ---------------------------------------------------------------------------------------------
// The clamp

TEST(Navigation, EveryCommandEndsWithTheClampEvenOneThatMovesNothing) {
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(loadText(&view, "t", "a\nb\n"), 1);
    // The text is 4 bytes long and ends with a line feed, so the clamp gives 4, the empty page
    // after it. The shift is already 0, so the command itself has nothing to change.
    view.position = 100;
    viewCommand(&view, ShiftLeft);
    EXPECT_EQ(view.position, 4);
}

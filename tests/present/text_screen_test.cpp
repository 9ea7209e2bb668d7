// Tests of the text screen: putChar's cursor rules and clipping, screenPrintf and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "present/text_screen.h"
#include "present_fixture.h"

namespace {

// One row of the table below: where the cursor starts, the bytes that go through putChar, and the
// cells and cursor they must leave. Columns can be negative, because hShift moves the start of a
// line left of the screen.
struct PutCase {
    const char* name;
    int32_t hShift;
    int32_t startRow;
    int32_t startColumn;
    std::string input;
    std::vector<std::string> rows;  // the 3 rows, '.' for untouched cells, trailing dots cut
    int32_t column;
    int32_t row;
};

std::string dots(int n) { return std::string((size_t)n, '.'); }

std::string letters(int n) {
    std::string s;
    // After Z the letters start again at A, and the first 80 of letters(81) are letters(80).
    for (int i = 0; i < n; i++) s += (char)('A' + i % 26);
    return s;
}

}  // namespace

TEST(TextScreen, PutCharMovesTheCursorAndClipsAsTheTableSays) {
    const std::vector<PutCase> cases = {
        {"with hShift 3 a new line drops its first three characters", 3, 0, 0, "ab\ncdefg",
         {"ab", "fg", ""}, 2, 1},
        {"a tab at column 78 of 80 stores two spaces and moves four columns", 0, 1, 78, "\t",
         {"", dots(78) + "  ", ""}, 82, 1},
        {"a carriage return between two characters leaves no gap", 0, 1, 0, "a\rb", {"", "ab", ""}, 2, 1},
        {"line feeds past the last row keep counting and store nothing", 0, 2, 0, "\n\n\nxy",
         {"", "", ""}, 2, 5},
        {"the 81st character of a line is dropped", 0, 1, 0, letters(81), {"", letters(80), ""}, 81, 1},
        {"characters left of the screen are dropped but move the cursor", 0, 1, -2, "abc",
         {"", "c", ""}, 1, 1},
        {"a tab that starts left of the screen stores only its visible spaces", 2, 0, 0, "\n\tx",
         {"", "  x", ""}, 3, 1},
        {"a line feed returns to the shifted column, not to 0", 5, 0, 7, "\nabcdefg", {"", "fg", ""}, 2, 1},
        {"control and high bytes other than TAB, LF and CR are stored as they are", 0, 0, 0,
         std::string("\x01\x1b\x7f\xff\x08", 5), {std::string("\x01\x1b\x7f\xff\x08", 5), "", ""}, 5, 0},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestView tv(640, 24);  // 80 columns, 3 screen rows
        ASSERT_EQ(tv->screenColumns, 80);
        ASSERT_EQ(tv->screenRows, 3);
        // Dots tell a cell nobody wrote from one that holds a stored space, which the tab cases
        // depend on. Just screenSize bytes are filled, so the NUL after them survives for the last
        // check.
        memset(tv->screen, '.', (size_t)tv->screenSize);
        tv->hShift = c.hShift;
        tv->cursorRow = c.startRow;
        tv->cursorColumn = c.startColumn;
        for (char ch : c.input) putChar(tv.get(), (uint8_t)ch);
        EXPECT_EQ(screenRows(tv.get(), '.'), c.rows);
        EXPECT_EQ(tv->cursorColumn, c.column);
        EXPECT_EQ(tv->cursorRow, c.row);
        EXPECT_EQ(tv->screen[tv->screenSize], 0) << "the NUL after the screen stays";
    }
}

TEST(TextScreen, ScreenPrintfPassesEveryFormattedCharacterThroughPutChar) {
    TestView tv(640, 24);
    tv->hShift = 2;
    // hShift has to be set before the reset, which puts the cursor at column -hShift.
    resetScreen(tv.get());
    // The line starts at column -2, so the two leading zeros of "002AC:" are dropped and the colon
    // lands in column 3; the tab then moves from 4 to 8. After the line feed "12345" starts at -2
    // again, leaving "345" and the cursor at 3.
    screenPrintf(tv.get(), "%05X:\t%s\r|\n%d", 0x2AC, "ab", 12345);
    EXPECT_EQ(screenRows(tv.get()), (std::vector<std::string>{"2AC:    ab|", "345", ""}));
    EXPECT_EQ(tv->cursorRow, 1);
    EXPECT_EQ(tv->cursorColumn, 3);
}

TEST(TextScreen, ResetFillsTheScreenWithSpacesAndStartsAtTheShiftedColumn) {
    TestView tv(640, 24);
    memset(tv->screen, 'x', (size_t)tv->screenSize);
    tv->cursorRow = 2;
    tv->cursorColumn = 40;
    tv->hShift = 7;
    resetScreen(tv.get());
    // The string ends at the first NUL, so this checks the terminator's place as well as the
    // spaces.
    EXPECT_EQ(std::string(tv->screen), std::string((size_t)tv->screenSize, ' '));
    EXPECT_EQ(tv->cursorRow, 0);
    EXPECT_EQ(tv->cursorColumn, -7);
}

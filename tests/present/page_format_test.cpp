// Tests of the page formatter: whole text screens of the five modes, shifted and long lines,
// empty files, long offsets, and byteDigits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "present/page_format.h"
#include "present/text_screen.h"
#include "view/follow.h"
#include "present_fixture.h"

namespace {

using Rows = std::vector<std::string>;

std::string spaces(int n) { return std::string((size_t)n, ' '); }

// A view 640 pixels wide and 40 high: 80 columns, a page of 4 rows under the status row.
struct SmallView : TestView {
    // With cells of 8 by 8 pixels this gives 5 screen rows. The expected lists below therefore
    // hold five entries, the first of them empty because formatPage puts nothing in the status
    // row.
    SmallView() : TestView(640, 40) {}
};

}  // namespace

// ---- byteDigits ---------------------------------------------------------------------------------

TEST(ByteDigits, SpellsAByteInTheDigitsThat255TakesInTheBase) {
    struct Case {
        uint8_t value;
        int32_t base;
        const char* digits;
    };
    // The width is fixed by the base, not by the value: 255 is 100110 in base 3, so six digits,
    // and takes three digits in base 11, so 10 is padded to 00A. From base 256 on a single digit
    // is enough. Digits above 9 are capital letters, up to Z for 35.
    const Case cases[] = {
        {0x48, 2, "01001000"}, {0x48, 8, "110"},  {0x48, 10, "072"},    {0x48, 16, "48"},
        {9, 10, "009"},        {0, 2, "00000000"}, {255, 2, "11111111"}, {255, 8, "377"},
        {255, 10, "255"},      {0xAB, 16, "AB"},   {0x0F, 16, "0F"},     {255, 3, "100110"},
        {35, 36, "0Z"},        {10, 11, "00A"},     {7, 300, "7"},        {15, 256, "F"},
    };
    for (const Case& c : cases) {
        char out[16];
        // With the array filled with '#', a zero found after the digits can only be one that
        // byteDigits wrote. The longest result, in base 2, needs eight digits and that zero, which
        // fits in 16 bytes.
        memset(out, '#', sizeof out);
        byteDigits(c.value, c.base, out);
        EXPECT_STREQ(out, c.digits) << "value " << (int)c.value << " base " << c.base;
    }
}

// Dividing 255 by 1 again and again never gets to zero, so no digit count exists for such a base.
// The caller's buffer must keep its old content, terminator included.
TEST(ByteDigits, BaseOneOrLessLeavesTheOutputUntouched) {
    for (int32_t base : {1, 0, -16}) {
        char out[9] = "untouch";
        byteDigits(0x48, base, out);
        EXPECT_STREQ(out, "untouch") << "base " << base;
    }
}

// ---- the worked example in all five modes -------------------------------------------------------

TEST(FormatPage, TheEighteenByteExampleInEveryMode) {
    TempFolder folder;
    const std::string file = folder.write("example.bin", exampleBytes());
    struct Case {
        ViewMode mode;
        Rows rows;
    };
    // A dump has its column header in row 1 and so room for three data lines; text starts in row
    // 1. A short line still keeps its character column in place: in the second HEX line the 14
    // absent cells take 42 columns, the gap 2, and the TAB byte shows as one blank, which makes
    // the 45 spaces before the A. BIN and OCT have no character column.
    const Case cases[] = {
        {HEX,
         {"", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
          "00000: 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 0D 0A 00  Hello, World!",
          "00010: 09 41" + spaces(45) + "A", "00020:"}},
        {DEC,
         {"", "POS   + 00  01  02  03  04  05  06  07  08  09",
          "00000: 072 101 108 108 111 044 032 087 111 114  Hello, Wor",
          "0000A: 108 100 033 013 010 000 009 065" + spaces(10) + "ld!    A", "00014:"}},
        {BIN,
         {"", "POS   +   00       01       02       03       04       05       06       07",
          "00000: 01001000 01100101 01101100 01101100 01101111 00101100 00100000 01010111",
          "00008: 01101111 01110010 01101100 01100100 00100001 00001101 00001010 00000000",
          "00010: 00001001 01000001"}},
        {OCT,
         {"", "POS   + 00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F",
          "00000: 110 145 154 154 157 054 040 127 157 162 154 144 041 015 012 000", "00010: 011 101",
          "00020:"}},
        {TEXT, {"", "Hello, World!    A", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SmallView tv;
        ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
        // The zero byte among the 18 makes the content binary, and the TEXT row depends on that:
        // CR, LF, zero and TAB become one blank each, so there are four blanks before the A and no
        // line break.
        ASSERT_EQ(tv->isText, 0);
        tv->mode = c.mode;
        formatPage(tv.get());
        EXPECT_EQ(screenRows(tv.get()), c.rows);
    }
}

// Row r of a hex page starts at offset (r - 2) * 16, since the status row and the header come
// first: row 48 is 46 * 16 = 0x2E0. Lines past the end of the 18 bytes still show their offset.
TEST(FormatPage, HexOnTheFullWindowKeepsCountingOffsetsDownThePage) {
    TempFolder folder;
    const std::string file = folder.write("example.bin", exampleBytes());
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    tv->mode = HEX;
    formatPage(tv.get());
    const Rows rows = screenRows(tv.get());
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[2], "00000: 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 0D 0A 00  Hello, World!");
    EXPECT_EQ(rows[4], "00020:");
    EXPECT_EQ(rows[48], "002E0:");
    EXPECT_EQ(rows[49], "002F0:") << "the last of the rows - 1 data lines";
}

TEST(FormatPage, TextWithTabAndCarriageReturnLineFeed) {
    TempFolder folder;
    const std::string file = folder.write("lines.txt", "one\r\ntwo\tthree\n");
    SmallView tv;
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    ASSERT_EQ(tv->isText, 1);
    formatPage(tv.get());
    // A TAB becomes four blanks whatever column it stands in, here from column 3 to 7, and the
    // carriage return before the line feed leaves no cell behind.
    EXPECT_EQ(screenRows(tv.get()), (Rows{"", "one", "two    three", "", ""}));
}

TEST(FormatPage, AShiftOfThreeCutsTheFirstThreeCharactersOfEveryHexLine) {
    TempFolder folder;
    const std::string file = folder.write("example.bin", exampleBytes());
    SmallView tv;
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    tv->mode = HEX;
    // The shift applies to the header as well as to the data lines, so the column numbers stay
    // above their bytes.
    tv->hShift = 3;
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get()),
              (Rows{"", "   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                    "00: 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 0D 0A 00  Hello, World!",
                    "10: 09 41" + spaces(45) + "A", "20:"}));
}

TEST(FormatPage, AShiftDropsTheSameCellsOfEveryDumpLineWhereverItCutsThem) {
    // Cuts in the offset, inside a digit cell, between cells, in the character column and past the
    // line: each row is the unshifted row less its first cells, the rows around it untouched.
    TempFolder folder;
    // The unshifted page can serve as the reference because the dump lines of this file fit in the
    // 80 columns, the widest being BIN with 7 + 71 = 78. No cell beyond the right edge can come
    // into view when the page shifts.
    const std::string file = folder.write("example.bin", exampleBytes());
    for (ViewMode mode : {HEX, DEC, BIN, OCT}) {
        SmallView tv;
        ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
        tv->mode = mode;
        formatPage(tv.get());
        const Rows whole = screenRows(tv.get());
        for (int32_t shift : {1, 8, 10, 31, 57, 66, 79}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " shifted by " + std::to_string(shift));
            Rows cut;
            // substr throws when its start lies beyond the end of the string, so rows shorter than
            // the shift are replaced by an empty one.
            for (const std::string& row : whole) cut.push_back(row.size() > (size_t)shift ? row.substr(shift) : "");
            tv->hShift = shift;
            // The same view is formatted again for each shift, so a call must also remove what the
            // page before it left: at a shift of 79 all the rows have to come out empty.
            formatPage(tv.get());
            EXPECT_EQ(screenRows(tv.get()), cut);
        }
    }
}

TEST(FormatPage, AnEmptyFileShowsOnlyTheHeaderAndTheOffsets) {
    TempFolder folder;
    const std::string file = folder.write("empty", "");
    struct Case {
        ViewMode mode;
        Rows rows;
    };
    // With no bytes at all the offsets still advance by the bytes a line holds: 0x10 in HEX, ten
    // (0x0A) in DEC and 8 in BIN.
    const Case cases[] = {
        {HEX, {"", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "00000:", "00010:", "00020:"}},
        {DEC, {"", "POS   + 00  01  02  03  04  05  06  07  08  09", "00000:", "0000A:", "00014:"}},
        {BIN,
         {"", "POS   +   00       01       02       03       04       05       06       07", "00000:",
          "00008:", "00010:"}},
        {TEXT, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SmallView tv;
        ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
        tv->mode = c.mode;
        formatPage(tv.get());
        EXPECT_EQ(screenRows(tv.get()), c.rows);
    }
}

TEST(FormatPage, OffsetsFrom0x100000TakeSixDigitsAndPushTheirLineRight) {
    TempFolder folder;
    // The 42 bytes placed at 0xFFFF0 end exactly at the file size of 0x10001A. They fill one line
    // below 0x100000 and one above it, and ten bytes of a third, whose six absent cells and the
    // gap make 6 * 3 + 2 = 20 spaces.
    std::string bytes = "ABCDEFGHIJKLMNOP" "abcdefghijklmnop" "0123456789";
    const std::string file = folder.writeSparse("big.bin", 0x10001A, 0xFFFF0, bytes);
    SmallView tv;
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    tv->mode = HEX;
    tv->position = 0xFFFF5;  // the middle of a line: the page starts at the line's first byte
    formatPage(tv.get());
    // The offset field widens line by line, not for the page as a whole: FFFF0 keeps five digits
    // and lines up with the header, while the next two lines stand one column further right.
    EXPECT_EQ(screenRows(tv.get()),
              (Rows{"", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                    "FFFF0: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP",
                    "100000: 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70  abcdefghijklmnop",
                    "100010: 30 31 32 33 34 35 36 37 38 39" + spaces(20) + "0123456789"}));
}

TEST(FormatPage, AFileOfFiveGibibytesShowsNineDigitOffsets) {
    TempFolder folder;
    // The LL suffix matters, as 5 << 30 does not fit in an int. The size is 0x140000000, so an
    // offset cut to 32 bits anywhere on the way would show as 40000000.
    const int64_t size = 5LL << 30;
    const std::string file = folder.writeSparse("huge.bin", size, size - 16, "MARKER!!");
    SmallView tv;
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    ASSERT_EQ(tv->length, size);
    tv->mode = HEX;
    // Starting two lines before the end leaves the third data line at the file size itself, where
    // only the offset is shown. The zero bytes around the marker are blank in the character
    // column.
    tv->position = size - 32;
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get()),
              (Rows{"", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                    "13FFFFFE0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                    "13FFFFFF0: 4D 41 52 4B 45 52 21 21 00 00 00 00 00 00 00 00  MARKER!!",
                    "140000000:"}));
}

// The bytes per line in BIN depend on the width of the offset. Eight digits with colon and blank
// take 10 columns and eight cells 8 * 9 - 1 = 71, in sum 81; with four cells the line needs 10 +
// 35 = 45. The header shrinks to four columns with it, and the next offset is 4 further on.
TEST(FormatPage, BinLinesAtOffset0x10000000KeepEveryDigitOfTheirLastCell) {
    TempFolder folder;
    const std::string file = folder.writeSparse("big.bin", 0x10000008, 0x10000000, "\x01\x02\x03\x04\x05\x06\x07\x08");
    SmallView tv;  // 80 columns
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    tv->mode = BIN;
    tv->position = 0x10000000;
    formatPage(tv.get());
    // Eight bytes a line would need 81 columns with eight-digit offsets: the lines hold four.
    EXPECT_EQ(screenRows(tv.get()),
              (Rows{"", "POS   +   00       01       02       03",
                    "10000000: 00000001 00000010 00000011 00000100",
                    "10000004: 00000101 00000110 00000111 00001000",
                    "10000008:"}));
}

TEST(FormatPage, ALineLongerThanTheScreenIsCutAndTheNextRowStartsWithTheNextLine) {
    std::string digits;
    for (int i = 0; i < 10; i++) digits += "0123456789";  // 100 characters
    std::string huge(200000, 'x');                          // runs across several file windows
    struct Case {
        const char* name;
        std::string content;
        int32_t isText;  // set on the view after opening (a zero byte makes a file binary)
        int32_t hShift;
        Rows rows;
    };
    // Cutting a line must not lose the place in the file: the rest of the line is passed over up
    // to its line feed, and the next row begins behind that. With a shift of 30 the first line has
    // 70 characters left, fewer than the screen is wide, and the second line loses its first 30
    // characters too. The case with a zero byte gives its length of 7, as a plain C string would
    // end at that byte.
    const Case cases[] = {
        {"a line of 100 characters", digits + "\nnext\n", 1, 0, {"", digits.substr(0, 80), "next", "", ""}},
        {"the same line shifted by 30", digits + "\nsecond line of the page: visible from here\n", 1, 30,
         {"", digits.substr(30, 70), "le from here", "", ""}},
        {"a line of 200,000 bytes", "ab\n" + huge + "\nsecond\n", 1, 0,
         {"", "ab", std::string(80, 'x'), "second", ""}},
        {"tabs and carriage returns right of the edge", digits + "\t\r\t\nnext", 1, 0,
         {"", digits.substr(0, 80), "next", "", ""}},
        {"a zero byte right of the edge ends the page's text", digits + std::string("\0\nnext\n", 7), 1, 0,
         {"", digits.substr(0, 80), "", "", ""}},
        {"a last line without a line feed", "top\n" + digits, 1, 0, {"", "top", digits.substr(0, 80), "", ""}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.write("long.txt", c.content);
        SmallView tv;
        ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
        // Opening has already classed the content. The case with the zero byte needs the flag put
        // back to 1, because in binary content a line feed does not start a new row.
        tv->isText = c.isText;
        tv->hShift = c.hShift;
        formatPage(tv.get());
        EXPECT_EQ(screenRows(tv.get()), c.rows);
    }
}

TEST(FormatPage, TheTailOfALongLineIsConsumedUpToItsLineFeedOrAZeroByte) {
    // Right of the edge nothing is stored; the tail is skipped, and the cursor stays past the edge.
    std::string edge(80, 'y');
    // mixed is 10,000 times four bytes, and none of them is a line feed or a zero, so that tail
    // runs to the end of the file.
    std::string mixed, tabs;
    for (int i = 0; i < 10000; i++) mixed += "ab\t\r";
    for (int i = 0; i < 5000; i++) tabs += "\t";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a short tail with a TAB and a CR", std::string(100, 'y') + "\t\r"},
        {"a tail of 40,000 bytes of letters, TABs and CRs", edge + mixed},
        {"a tail of TABs that a zero byte ends", edge + tabs + std::string("x\0", 2) + std::string(40, 'z') + "\nnext\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        SmallView tv;
        ASSERT_EQ(openFile(tv.get(), folder.write("line", c.text).c_str()), 1);
        tv->isText = 1;
        formatPage(tv.get());
        // No line feed may be taken here. In the third case one follows the zero byte, and taking
        // it would move the cursor to row 2 and bring "next" onto the page.
        EXPECT_EQ(tv->cursorRow, 1);
        // The exact column is left open; what counts is that the cursor does not return to the
        // visible part. The first case ends in a carriage return, which must not send it back to
        // column 0.
        EXPECT_GE(tv->cursorColumn, 80);
        EXPECT_EQ(screenRows(tv.get()), (Rows{"", std::string(80, 'y'), "", "", ""}));
    }
}

TEST(FormatPage, AnInMemoryTextStartsAtItsPositionAndStopsAfterTheRowsOfThePage) {
    SmallView tv;
    ASSERT_EQ(loadText(tv.get(), "Help", "l1\nl2\nl3\nl4\nl5\nl6\n"), 1);
    // Offset 3 is the first byte of the second line, as "l1" and its line feed take three bytes.
    tv->position = 3;
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get()), (Rows{"", "l2", "l3", "l4", "l5"}));
    // Rows run from 0 to 4, so after a full page cursorRow is one past the last row and is not a
    // valid row to write to.
    EXPECT_EQ(tv->cursorRow, 5) << "the fourth line feed of the page is the last one put";
}

TEST(FormatPage, AModeOutsideTheFiveLaysOutNothing) {
    SmallView tv;
    ASSERT_EQ(loadText(tv.get(), "t", "text"), 1);
    // An unknown mode does not fall back to TEXT, which would have put the loaded word into row 1.
    tv->mode = (ViewMode)7;
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get()), (Rows{"", "", "", "", ""}));
}

TEST(PageGeometry, PageStartAndExtraOffsetDigits) {
    SmallView tv;
    tv->position = 0x123;
    struct StartCase {
        ViewMode mode;
        int64_t start;
    };
    // The start is the position rounded down to a multiple of the bytes per line. 0x123 is 291: by
    // 16 or 8 that gives 288 (0x120), by 10 it gives 290 (0x122). TEXT has no fixed line length
    // and keeps the position.
    for (const StartCase& c : {StartCase{TEXT, 0x123}, StartCase{HEX, 0x120}, StartCase{DEC, 0x122},
                               StartCase{BIN, 0x120}, StartCase{OCT, 0x120}}) {
        tv->mode = c.mode;
        EXPECT_EQ(pageStart(tv.get()), c.start) << "mode " << c.mode;
    }
    struct DigitCase {
        int64_t offset;
        int32_t extra;
    };
    // Five hex digits are the base width, and the result counts those beyond it: 0x100000 has six
    // digits and gives 1, INT64_MAX has sixteen and gives 11.
    const DigitCase digits[] = {
        {0, 0},           {0xFFFFF, 0},          {0x100000, 1},  {0xFFFFFF, 1},
        {0x1000000, 2},   {0x10000000, 3},       {0xFFFFFFFF, 3}, {0x100000000, 4},
        {0x140000000, 4}, {0x1000000000, 5},     {INT64_MAX, 11},
    };
    for (const DigitCase& c : digits)
        EXPECT_EQ(extraOffsetDigits(c.offset), c.extra) << std::hex << c.offset;
}

// ---- UTF-8 text ---------------------------------------------------------------------------------

namespace {

// A page of UTF-8 with a byte-order mark, box drawing, symbols, a TAB after a multi-byte character,
// bytes that begin no well-formed sequence, a combining mark, characters without a glyph, and a line
// of 100 characters that the right edge cuts.
std::string utf8Page() {
    // The literal is split before the e because a hex escape takes in all the hex digits that
    // follow it, so \x9F and an e written together would become one escape.
    std::string page = "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cquotes\xE2\x80\x9D "
                       "\xE2\x86\x92 \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n"
                       "\xE2\x94\x82 x \xE2\x89\xA4 3 \xC2\xB1 0.5\xC2\xB0, \xC2\xB5=5 \xCE\xA9\xE2\x94\x82\n"
                       "\xC3\xBC\t\xC3\x9F\r\n"
                       "bad: \xC3( \x80 e\xCC\x81 \xE6\x97\xA5\xE6\x9C\xAC\n";
    for (int i = 0; i < 100; i++) page += "\xC3\xA9";
    return page + "\nnext\n";
}

}  // namespace

TEST(FormatPage, AUtf8PageInTheTallFontShowsOneGlyphACharacter) {
    TempFolder folder;
    const std::string file = folder.write("utf8.txt", utf8Page());
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
    EXPECT_EQ(tv->utf8, 0);  // its bad bytes keep the detection off; the flag is set as U sets it
    tv->utf8 = 1;
    layoutView(tv.get(), 8, 16);
    formatPage(tv.get());
    // The byte-order mark and the combining mark take no cell, and bytes that form no character
    // show as the glyph of their own value, as \xC3 and \x80 do. The edge cuts by cells, not
    // bytes: the 100 two-byte letters fill 80 cells with one glyph each.
    Rows expected = {"",
                     "Gr\x81\xE1" "e, caf\x82 - \"quotes\" \x1A \xDA\xC4\xBF",
                     "\xB3 x \xF3 3 \xF1 0.5\xF8, \xE6=5 \xEA\xB3",
                     "\x81    \xE1",
                     "bad: \xC3( \x80 e \xFE\xFE\xFE\xFE",  // the added font's wide glyphs: two cells each
                     std::string(80, '\x82'),
                     "next"};
    // 400 pixels over cells 16 high make 25 rows; the rows after "next" must be empty.
    expected.resize(25);
    EXPECT_EQ(screenRows(tv.get()), expected);

    tv->utf8 = 0;  // the same bytes, one glyph each
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get())[3], "\xC3\xBC    \xC3\x9F");
    tv->utf8 = 1;
    tv->hShift = 2;  // the shift counts cells
    formatPage(tv.get());
    EXPECT_EQ(screenRows(tv.get())[1], "\x81\xE1" "e, caf\x82 - \"quotes\" \x1A \xDA\xC4\xBF");
    // The whole row is one glyph, four blanks from the TAB and another glyph. Two cells less
    // leaves three blanks before the last one, so the shift may cut into the blanks of a TAB.
    EXPECT_EQ(screenRows(tv.get())[3], "   \xE1");
}

TEST(FormatPage, TheFlagChangesNeitherTheDumpModesNorTheRowsOfOtherContent) {
    TempFolder folder;
    const std::string text = folder.write("utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e\n");
    // The count of 7 includes the terminator of the literal, so the file ends in a second zero
    // byte. The first one makes it binary.
    const std::string binary = folder.write("utf8.bin", std::string("\xC3\xBC\0\xE2\x94\x80", 7));
    for (const std::string& file : {text, binary}) {
        for (ViewMode mode : {TEXT, HEX, DEC}) {
            // Text content in TEXT mode is the one pairing where the flag does change the rows, so
            // it is left out here.
            if (file == text && mode == TEXT) continue;
            SCOPED_TRACE(file + " " + std::to_string(mode));
            SmallView tv;
            ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
            tv->mode = mode;
            // Opening may set the flag itself for well-formed UTF-8, so the reference page needs
            // it cleared explicitly.
            tv->utf8 = 0;
            formatPage(tv.get());
            const Rows bytes = screenRows(tv.get());
            tv->utf8 = 1;
            formatPage(tv.get());
            EXPECT_EQ(screenRows(tv.get()), bytes);
            // Two blank pages would be equal as well, so the raw bytes must be found in the first
            // content row: row 1 in TEXT, row 2 in a dump, below the header.
            EXPECT_NE(bytes[mode == TEXT ? 1 : 2].find("\xC3\xBC"), std::string::npos);
        }
    }
}

namespace {

// A followed text that gains a zero byte shows the lines after it, as a fresh open of the same bytes
// shows them: it is binary now.
TEST(FormatPage, AFollowedTextThatGainsAZeroByteShowsWhatAFreshOpenShows) {
    TempFolder folder;
    const std::string file = folder.write("log.txt", "first\nsecond\n");
    TestView followed(640, 400);
    ASSERT_EQ(openFile(followed.get(), file.c_str()), 1);
    ASSERT_EQ(followed->isText, 1);
    followed->following = 1;
    {
        int fd = open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        // The explicit length of 20 carries the text past its zero byte; without it the string
        // would end after "third".
        const std::string more("third\0\nfourth\nfifth\n", 20);
        ASSERT_EQ((ssize_t)more.size(), write(fd, more.data(), more.size()));
        close(fd);
    }
    FollowResult result;
    // One call must both notice the added bytes and class the content anew, because formatPage
    // goes by isText when it decides whether line feeds break rows.
    followView(followed.get(), &result);
    EXPECT_EQ(1, result.changed);
    EXPECT_EQ(0, followed->isText);
    formatPage(followed.get());

    TestView fresh(640, 400);
    ASSERT_EQ(openFile(fresh.get(), file.c_str()), 1);
    formatPage(fresh.get());
    const Rows rows = screenRows(followed.get());
    EXPECT_EQ(screenRows(fresh.get()), rows);
    ASSERT_GE(rows.size(), 3u);
    // As binary content the five lines join in one row with a blank for each line feed. After
    // "third" there are two blanks, one for the zero byte and one for the line feed behind it.
    EXPECT_EQ("first second third  fourth fifth", rows[1]);
    EXPECT_EQ("", rows[2]);
}

}  // namespace

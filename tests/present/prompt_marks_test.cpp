// Tests of the prompt line and of the search marks in the TEXT and dump layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "canvas/font.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present/cells.h"
#include "present/prompt_marks.h"
#include "view/dump_line.h"
#include "view/navigation.h"
#include "present_fixture.h"

namespace {

// The colour that the marks are expected in, written out as a number here so that a changed mark
// colour shows up as a failure.
const uint32_t Red = 0xFF0000;
// The colour of the top band that the prompt line is drawn on. The reference canvases are filled
// with it before their text is drawn.
const uint32_t Grey = 0xB0B0B0;

// One view state and the pixels it must turn red. mode, position, hShift and pattern are put into
// the view as they stand; marks lists what must come out, and an empty list means that no pixel
// may be red.
struct MarkCase {
    const char* name;
    // May hold zero bytes, so cases with such content are loaded from a file, which is written
    // from the whole string, and not as a text, which is passed on without a length.
    std::string content;  // a file's bytes (at contentAt in a sparse file of fileSize), or a text
    int32_t asText;       // loaded as an in-memory text instead of a file
    int64_t fileSize;     // 0: the content's own size
    int64_t contentAt;
    ViewMode mode;
    int64_t position;
    int32_t hShift;
    std::string pattern;
    // In pixels with both corners included, so a mark is one pixel wider and higher than its
    // cells: two digits of 8 x 8 at column 13 on row 2 give {104, 16, 120, 24}, which is 17 by 9
    // pixels.
    std::vector<Rect> marks;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

// Draws the marks alone on a cleared canvas, without page text, so that a glyph can't hide a part
// of a mark. formatPage is not called after the view's fields are set, so the marks have to come
// out right from those fields and the content, whatever the text screen holds.
TEST(SearchMarks, AreRedExactlyBehindTheCellsOfEveryOccurrence) {
    const std::string example = exampleBytes();
    // 32 bytes, two full HEX lines. F is byte 15, the last of the first line at column 15 * 3 + 7
    // = 52 (pixel 416), and G is byte 16, the first of the second at column 7 (pixel 56).
    const std::string sixteens = "0123456789ABCDEF" "GHIJKLMNOPQRSTUV";
    const std::string longLine = repeat('x', 100) + "QZ" + repeat('x', 25398) + "QZ" + repeat('x', 500) +
                                 "QZ" + repeat('x', 10) + "\n";  // QZ at 100, 25500 and 26002
    // Q is at offset PieceSize - 1 and Z at PieceSize. Its case shifts by PieceSize - 6, which
    // puts Q at column 5, pixel 40.
    const std::string straddle = repeat('x', PieceSize - 1) + "QZ" + repeat('x', 10);  // QZ across a piece's end
    // A line is 29,990 + 2 + 7 bytes and its line feed. Shifted by 29,985, each of the three rows
    // shows QZ at columns 5 and 6, so a search that stopped partway through the page's bytes would
    // miss the lower rows.
    std::string longLines;  // three lines of 30,000 bytes, QZ at 29,990 of each
    for (int k = 0; k < 3; k++) longLines += repeat('x', 29990) + "QZ" + repeat('x', 7) + "\n";
    // Q stands at column 200, beyond the 80 columns of the canvas, and Z begins the next line.
    // Only Z can be seen, so a search limited to the visible bytes would miss the occurrence.
    const std::string tail = repeat('x', 200) + "Q\nZ\n";
    // 11 alone and 11 00 alone are no occurrence of 11 00 41; the zero bytes at 6 and 7 are one of 00 00.
    const std::string zeroes("\x11\x42\x11\x00\x42\x99\x00\x00\x42\x11\x00\x41", 12);
    // With 8 x 8 cells, byte b of a dump line has its digits at column 7 + 3b in HEX, 7 + 4b in
    // DEC and OCT, and 7 + 9b in BIN; longer offsets move them right and hShift moves them left.
    // Dump data starts on row 2 (y 16), text on row 1 (y 8). In DEC the o is byte 4: column 23,
    // pixel 184, three digits wide. Literals such as "\x9F" "e" are split because e is a
    // hexadecimal digit and would otherwise be read into the escape.
    const std::vector<MarkCase> cases = {
        {"HEX, the worked example's two bytes 6C 6C", example, 0, 0, 0, HEX, 0, 0, "\x6C\x6C",
         {{104, 16, 120, 24}, {128, 16, 144, 24}, {464, 16, 472, 24}, {472, 16, 480, 24}}},
        {"HEX, a match that ends at the last byte of the file", example, 0, 0, 0, HEX, 0, 0, "\x09\x41",
         {{56, 24, 72, 32}, {80, 24, 96, 32}, {448, 24, 456, 32}, {456, 24, 464, 32}}},
        {"HEX, an occurrence that runs on into the next data line", sixteens, 0, 0, 0, HEX, 0, 0, "FG",
         {{416, 16, 432, 24}, {568, 16, 576, 24}, {56, 24, 72, 32}, {448, 24, 456, 32}}},
        {"HEX, a line at 0x100000 is marked one column further right", "ll" + repeat('.', 14) + "ll", 0,
         0x100020, 0xFFFF0, HEX, 0xFFFF0, 0, "ll",
         {{56, 16, 72, 24}, {80, 16, 96, 24}, {448, 16, 456, 24}, {456, 16, 464, 24},
          {64, 24, 80, 32}, {88, 24, 104, 32}, {456, 24, 464, 32}, {464, 24, 472, 32}}},
        {"HEX, a line past 4 GiB has four more offset digits", "MARK", 0, 0x140000000, 0x13FFFFFF0, HEX,
         0x13FFFFFF0, 0, "AR", {{112, 16, 128, 24}, {136, 16, 152, 24}, {488, 16, 496, 24}, {496, 16, 504, 24}}},
        {"HEX, shifted right by 2", example, 0, 0, 0, HEX, 0, 2, "\x6C\x6C",
         {{88, 16, 104, 24}, {112, 16, 128, 24}, {448, 16, 456, 24}, {456, 16, 464, 24}}},
        {"DEC, digits and character column", example, 0, 0, 0, DEC, 0, 0, "o,",
         {{184, 16, 208, 24}, {216, 16, 240, 24}, {416, 16, 424, 24}, {424, 16, 432, 24}}},
        {"BIN, eight digits, no character column", example, 0, 0, 0, BIN, 0, 0, "ll",
         {{200, 16, 264, 24}, {272, 16, 336, 24}}},
        {"OCT, three digits, no character column", example, 0, 0, 0, OCT, 0, 0, "ll",
         {{120, 16, 144, 24}, {152, 16, 176, 24}}},
        {"TEXT of other content, one cell a byte", example, 0, 0, 0, TEXT, 0, 0, "o,",
         {{32, 8, 40, 16}, {40, 8, 48, 16}}},
        {"TEXT of other content, shifted by 2", example, 0, 0, 0, TEXT, 0, 2, "o,",
         {{16, 8, 24, 16}, {24, 8, 32, 16}}},
        {"TEXT of a text: each TAB moves four cells, a carriage return none", "a\tbc\r\nxy bc\n", 1, 0, 0,
         TEXT, 0, 0, "bc", {{40, 8, 48, 16}, {48, 8, 56, 16}, {24, 16, 32, 24}, {32, 16, 40, 24}}},
        {"TEXT of a text: overlapping occurrences mark every byte they cover", "aaa", 1, 0, 0, TEXT, 0, 0,
         "aa", {{0, 8, 24, 16}}},
        {"TEXT of a text from a later position", "skip\nab ab\n", 1, 0, 0, TEXT, 5, 0, "ab",
         {{0, 8, 16, 16}, {24, 8, 40, 16}}},
        {"TEXT of a text: a mark left of the edge leaves its right pixel column", "abc", 1, 0, 0, TEXT, 0, 1,
         "a", {{0, 8, 0, 16}}},
        {"TEXT of a text: a match right of the edge shows once shifted into view", longLine, 1, 0, 0, TEXT, 0,
         95, "QZ", {{40, 8, 48, 16}, {48, 8, 56, 16}}},
        {"TEXT of a text: an occurrence 25,500 bytes into the page is marked", longLine, 1, 0, 0, TEXT, 0,
         25495, "QZ", {{40, 8, 48, 16}, {48, 8, 56, 16}}},
        {"TEXT of a text: an occurrence past 25,600 bytes of the page is marked", longLine, 1, 0, 0, TEXT, 0,
         25997, "QZ", {{40, 8, 48, 16}, {48, 8, 56, 16}}},
        {"TEXT of a text: an occurrence across the end of a searched piece", straddle, 1, 0, 0, TEXT, 0,
         PieceSize - 6, "QZ", {{40, 8, 48, 16}, {48, 8, 56, 16}}},
        {"TEXT of a text: every long line of the page is marked", longLines, 1, 0, 0, TEXT, 0, 29985, "QZ",
         {{40, 8, 56, 16}, {40, 16, 56, 24}, {40, 24, 56, 32}}},
        {"TEXT of a text: past the right edge, an occurrence goes on into the next line", tail, 1, 0, 0, TEXT,
         0, 0, "Q\nZ", {{0, 16, 8, 24}}},
        {"HEX, a pattern with a zero byte is found whole and marked", zeroes, 0, 0, 0, HEX, 0, 0,
         std::string("\x11\x00\x41", 3),
         {{272, 16, 288, 24}, {296, 16, 312, 24}, {320, 16, 336, 24}, {520, 16, 544, 24}}},
        {"TEXT of other content, a pattern of zero bytes", zeroes, 0, 0, 0, TEXT, 0, 0, std::string(2, '\0'),
         {{48, 8, 64, 16}}},
        {"BIN, a line at 0x10000000 has four bytes and all their digits", "\x01\x02", 0, 0x10000010,
         0x10000000, BIN, 0x10000000, 0, "\x01\x02", {{80, 16, 144, 24}, {152, 16, 216, 24}}},
        {"TEXT of UTF-8: a character's cell is marked once, whichever of its bytes match",
         "Gr\xC3\xBC\xC3\x9F" "e", 1, 0, 0, TEXT, 0, 0, "\xC3\x9F" "e", {{24, 8, 40, 16}}},
        {"TEXT of UTF-8: a match of a character's second byte marks its cell", "Gr\xC3\xBC\xC3\x9F" "e", 1, 0,
         0, TEXT, 0, 0, "\xBC", {{16, 8, 24, 16}}},
        {"TEXT of UTF-8: a TAB after multi-byte characters is four cells on from them",
         "\xC3\xBC\t\xE2\x94\x80x", 1, 0, 0, TEXT, 0, 0, "x", {{48, 8, 56, 16}}},
        {"TEXT of UTF-8: the shift counts cells", "\xE2\x94\x80\xE2\x94\x80" "ab", 1, 0, 0, TEXT, 0, 1, "a",
         {{8, 8, 16, 16}}},
        {"TEXT of UTF-8: a combining mark is marked on the letter it follows", "ze\xCC\x81z", 1, 0, 0, TEXT, 0, 0,
         "\xCC\x81", {{8, 8, 16, 16}}},
        {"no occurrence on the page", example, 0, 0, 0, HEX, 0, 0, "xyz", {}},
        {"an empty page: position at the end in TEXT mode", example, 0, 0, 0, TEXT, 18, 0, "A", {}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TestView tv(640, 400);
        if (c.asText) {
            ASSERT_EQ(loadText(tv.get(), "t", c.content.c_str()), 1);
        } else {
            // A nonzero fileSize gives a sparse file with the content at contentAt, so that
            // offsets past 4 GiB can be tested without writing that many bytes.
            std::string file = c.fileSize ? folder.writeSparse("f", c.fileSize, c.contentAt, c.content)
                                          : folder.write("f", c.content);
            ASSERT_EQ(openFile(tv.get(), file.c_str()), 1);
        }
        tv->mode = c.mode;
        tv->position = c.position;
        tv->hShift = c.hShift;
        // The size is passed along with the data because some patterns hold zero bytes, which
        // would end a C string early.
        setPattern(tv.get(), c.pattern.data(), (int32_t)c.pattern.size());
        // TestView fills its pixels with 0x123456, so the background has to be laid down before
        // the marks are drawn over it.
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        // The rows 0 to 399 are the whole canvas, so a mark on the status row or the header row
        // fails as well.
        expectColourExactlyIn(tv, Red, c.marks, 0, 399);
        // The rectangle check tells red from not red only. This one also catches a third colour,
        // such as the initial fill of the canvas or a blended edge.
        for (uint32_t p : tv.pixels) ASSERT_TRUE(p == Red || p == BackgroundColour) << std::hex << p;
    }
}

// Each case gives the marked bytes as offsets into one shared content, and the helpers below turn
// them into rectangles for the layout in use.
TEST(SearchMarks, FollowTheWildcardsAndTheCaseRuleOfThePattern) {
    // The marks of bytes: the digits and the character column in HEX (16 bytes a line), the
    // character's cell on the first row of a TEXT page.
    auto hexMarks = [](std::vector<int32_t> bytes) {
        std::vector<Rect> marks;
        for (int32_t q : bytes) {
            // Two rows, the status bar and the header, lie above the data, hence the + 2. Byte 16
            // gives column 0 and y 24, the second data line.
            const int32_t col = q % 16, y = (q / 16 + 2) * 8;
            // A byte has two marks in HEX, its pair of digits and its character. Byte 5 has digits
            // from pixel (5 * 3 + 7) * 8 = 176 and its character from (5 + 56) * 8 = 488.
            marks.push_back({(col * 3 + 7) * 8, y, (col * 3 + 7) * 8 + 16, y + 8});
            marks.push_back({(col + 56) * 8, y, (col + 56) * 8 + 8, y + 8});
        }
        return marks;
    };
    auto textMarks = [](std::vector<int32_t> bytes) {
        std::vector<Rect> marks;
        // Takes an offset for a column, which holds only on the first text row and where each byte
        // before it fills one cell, as in the content below.
        for (int32_t q : bytes) marks.push_back({q * 8, 8, q * 8 + 8, 16});
        return marks;
    };
    struct Case {
        const char* name;
        ViewMode mode;
        std::string pattern;
        // Must be as long as pattern: its flags are handed over as a bare pointer, and the
        // pattern's size is the only length given. The pattern byte under a '?' is 0 here.
        std::string any;  // '?' where a byte is a wildcard
        int32_t anyCase;
        std::vector<Rect> marks;
        int32_t utf8 = 0;  // the view's UTF-8 flag
    };
    // Bytes 14 and 15 are the code page 437 letters u and U with diaeresis; the line feed starts the
    // second line of HEX.
    const std::string content = "axb AYB a-c xb\x81\x9a\n";
    // The content's offsets are a 0, x 1, b 2, A 4, Y 5, B 6, a 8, - 9, c 10, x 12, b 13, the two
    // letters 14 and 15, and the line feed 16. So a?b marks 0 to 2, in any case 4 to 6 too, and
    // leaves a-c alone because c is not b.
    const std::vector<Case> cases = {
        {"a wildcard in the middle, exact", HEX, std::string("a\0b", 3), ".?.", 0, hexMarks({0, 1, 2})},
        {"a wildcard in the middle, any case", HEX, std::string("a\0b", 3), ".?.", 1, hexMarks({0, 1, 2, 4, 5, 6})},
        {"a wildcard at the start", HEX, std::string("\0b", 2), "?.", 0, hexMarks({1, 2, 12, 13})},
        {"a wildcard at the end", HEX, std::string("x\0", 2), ".?", 0, hexMarks({1, 2, 12, 13})},
        {"wildcards alone mark every byte", HEX, std::string(2, '\0'), "??", 0,
         hexMarks({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"any case in TEXT", TEXT, "ayb", "...", 1, textMarks({4, 5, 6})},
        {"any case in TEXT with the UTF-8 flag", TEXT, "ayb", "...", 1, textMarks({4, 5, 6}), 1},
        {"any case folds the code page 437 letters as bytes", HEX, "\x81", ".", 1, hexMarks({14, 15})},
        {"exact keeps them apart", HEX, "\x9a", ".", 0, hexMarks({15})},
        {"a byte list matches its bytes with the UTF-8 flag too", HEX, "\x9a", ".", 0, hexMarks({15}), 1},
        {"exact case in TEXT", TEXT, "ayb", "...", 0, {}},
        {"any case and a wildcard in TEXT", TEXT, std::string("A\0", 2), ".?", 1, textMarks({0, 1, 4, 5, 8, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TestView tv(640, 400);
        ASSERT_EQ(openFile(tv.get(), folder.write("f", content).c_str()), 1);
        tv->mode = c.mode;
        tv->utf8 = c.utf8;
        std::vector<uint8_t> any;
        // One flag for each pattern byte, 1 for a wildcard: ".?." becomes 0, 1, 0.
        for (char a : c.any) any.push_back(a == '?');
        setPattern(tv.get(), c.pattern.data(), (int32_t)c.pattern.size(), any.data(), c.anyCase);
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        expectColourExactlyIn(tv, Red, c.marks, 0, 399);
    }
}

// A regular expression has no fixed length, so the marks must follow the length of each match. The
// same matches are checked by rows and columns in TEXT and by file offsets in HEX.
TEST(SearchMarks, ARegularExpressionMarksTheBytesOfEachMatchWhateverItsLengthInTextAndHex) {
    // The row counts from the top of the canvas, so row 1 is the first line of text, below the
    // status bar.
    auto textMarks = [](int32_t row, std::vector<int32_t> columns) {
        std::vector<Rect> marks;
        for (int32_t q : columns) marks.push_back({q * 8, row * 8, q * 8 + 8, row * 8 + 8});
        return marks;
    };
    auto hexMarks = [](std::vector<int32_t> bytes) {
        std::vector<Rect> marks;
        for (int32_t q : bytes) {
            const int32_t col = q % 16, y = (q / 16 + 2) * 8;
            marks.push_back({(col * 3 + 7) * 8, y, (col * 3 + 7) * 8 + 16, y + 8});
            marks.push_back({(col + 56) * 8, y, (col + 56) * 8 + 8, y + 8});
        }
        return marks;
    };
    // Overlapping matches of a+b mark the run once; ^ marks only at a line's start; no match
    // takes the line feed, though \s would match it.
    const std::string content = "xaab ab\nab b\n";
    struct Case {
        const char* pattern;
        ViewMode mode;
        std::vector<Rect> marks;
    };
    // The lambdas join the marks of two text rows into one list. In TEXT, b\s* takes the b at
    // column 3 with the space after it, but only the b at column 6, since a line feed follows that
    // one. In HEX, a+b is at offsets 1 to 3, 5 and 6, and 8 and 9: the second line starts at
    // offset 8.
    const std::vector<Case> cases = {
        {"a+b", TEXT, [&] { auto m = textMarks(1, {1, 2, 3, 5, 6}); auto n = textMarks(2, {0, 1}); m.insert(m.end(), n.begin(), n.end()); return m; }()},
        {"^a.", TEXT, textMarks(2, {0, 1})},
        {"b\\s*", TEXT, [&] { auto m = textMarks(1, {3, 4, 6}); auto n = textMarks(2, {1, 2, 3}); m.insert(m.end(), n.begin(), n.end()); return m; }()},
        {"a+b", HEX, hexMarks({1, 2, 3, 5, 6, 8, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TempFolder folder;
        TestView tv(640, 400);
        ASSERT_EQ(openFile(tv.get(), folder.write("f", content).c_str()), 1);
        tv->mode = c.mode;
        char message[128] = "";
        // A pattern that is refused fails here with the message that was filled in, before any
        // pixels are compared.
        ASSERT_EQ(1, setRegexPattern(tv.get(), c.pattern, 0, message, sizeof message)) << message;
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        expectColourExactlyIn(tv, Red, c.marks, 0, 399);
    }
}

TEST(SearchMarks, ATextMarksTheCellsOfTheCharactersItMatchesInAUtf8View) {
    // Texts as the find prompt holds them: glyph bytes (0x82 e with acute, 0x81 u with diaeresis,
    // 0xE4 Sigma, 0xC4 the horizontal line). The file holds them as UTF-8: "café Ü σ" and then a
    // line of 63 horizontal lines, which start less than 189 bytes before the end of the first
    // piece a page is searched in.
    auto cells = [](int32_t row, std::vector<int32_t> columns) {
        // Here row 0 is the first line of text, and the + 1 steps over the status bar.
        std::vector<Rect> marks;
        for (int32_t q : columns) marks.push_back({q * 8, (row + 1) * 8, q * 8 + 8, (row + 2) * 8});
        return marks;
    };
    // Three bytes a character make 189 bytes, while 63 cells fit into the 80 columns of one row.
    std::string lines;
    for (int k = 0; k < 63; k++) lines += "\xE2\x94\x80";
    std::vector<int32_t> all63;
    for (int32_t k = 0; k < 63; k++) all63.push_back(k);
    // The words before the run of x take 15 bytes, so the next line starts at 15 + PieceSize - 100
    // + 1 = PieceSize - 84 and ends 105 bytes past the piece's end. The last character before the
    // x, CF A3, has the first byte of sigma (CF 83) and the second of Sigma (CE A3). An any-case
    // match that folded each byte on its own would mark it.
    const std::string first = "caf\xC3\xA9 \xC3\x9C \xCF\x83 \xCF\xA3 " + std::string(PieceSize - 100, 'x') + "\n";
    const std::string content = first + lines + "\n";
    struct Case {
        const char* name;
        ViewMode mode;
        int32_t utf8;
        std::string text;
        int32_t anyCase;
        std::vector<Rect> marks;
    };
    const std::string boxes(63, '\xC4');
    // Four characters but five bytes, as e with acute is C3 A9; in HEX each of the two has its own
    // marks.
    std::vector<Rect> hexCafe;  // bytes 0 to 4 in HEX: digits and the character column
    for (int32_t q = 0; q < 5; q++) {
        hexCafe.push_back({(q * 3 + 7) * 8, 16, (q * 3 + 7) * 8 + 16, 24});
        hexCafe.push_back({(q + 56) * 8, 16, (q + 56) * 8 + 8, 24});
    }
    const std::vector<Case> cases = {
        {"the characters of a text, in TEXT", TEXT, 1, "caf\x82", 0, cells(0, {0, 1, 2, 3})},
        {"without the UTF-8 flag the glyph byte is sought, which the file does not hold", TEXT, 0, "caf\x82", 0, {}},
        {"their bytes in HEX", HEX, 1, "caf\x82", 0, hexCafe},
        {"exact, the other case is not marked", TEXT, 1, "\x81", 0, {}},
        {"any case, u with diaeresis marks U with diaeresis", TEXT, 1, "\x81", 1, cells(0, {5})},
        {"any case, Sigma marks sigma and not the character of one byte of each", TEXT, 1, "\xE4", 1, cells(0, {7})},
        {"a text of 63 characters of three bytes each, across the end of a piece", TEXT, 1, boxes, 0,
         cells(1, all63)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TestView tv(640, 400);
        ASSERT_EQ(openFile(tv.get(), folder.write("f", content).c_str()), 1);
        // The expected cells hold only for content taken as text. Other content is laid out one
        // cell a byte, and e with acute would then fill two.
        ASSERT_EQ(tv->isText, 1);
        tv->mode = c.mode;
        // Set before the pattern, because it decides which bytes a text stands for: with it 0x82
        // is sought as C3 A9, without it as the single byte 82.
        tv->utf8 = c.utf8;
        setTextPattern(tv.get(), c.text.c_str(), c.anyCase);
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        expectColourExactlyIn(tv, Red, c.marks, 0, 399);
    }
}

// The line feed is at WindowSize - 5, so the second line starts at WindowSize - 4, and the
// letter's two bytes are the last of one window and the first of the next. Its cell must be marked
// once, and the cells after it must not be pushed to the right.
TEST(SearchMarks, ACharacterAcrossTheEndOfAWindowIsMarkedInItsOneCell) {
    // e with acute (C3 A9) at 65535 and 65536, on a page from 65532: "café" in its first four cells.
    const std::string content = std::string(WindowSize - 5, 'x') + "\ncaf\xC3\xA9!\n";
    TempFolder folder;
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), folder.write("f", content).c_str()), 1);
    tv->utf8 = 1;
    tv->position = WindowSize - 4;
    // One text ends with the split character and the other begins with it. The first covers cells
    // 0 to 3, pixels 0 to 32; the second covers cells 3 and 4, pixels 24 to 40.
    for (const char* text : {"caf\x82", "\x82!"}) {
        SCOPED_TRACE(text);
        setTextPattern(tv.get(), text);
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        if (text[0] == 'c') expectColourExactlyIn(tv, Red, {{0, 8, 32, 16}}, 0, 399);
        else expectColourExactlyIn(tv, Red, {{24, 8, 40, 16}}, 0, 399);
    }
}

// The page's bytes are offsets 0 to 8: three lines of two bytes, then xy and its line feed. The z
// at offset 9 lies beyond them, so an occurrence that needs it is not marked, not even for the
// part that shows.
TEST(SearchMarks, ATextPageIsSearchedOnlyThroughTheLineFeedThatEndsItsLastRow) {
    struct Case {
        const char* pattern;
        std::vector<Rect> marks;
    };
    const Case cases[] = {
        {"xy", {{0, 32, 16, 39}}},  // on the fourth and last row, clipped at the canvas's bottom
        {"y\nz", {}},              // runs past the page's end: not wholly among the page's bytes
        {"z", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // 40 pixels make five rows of 8, and the status bar takes the first.
        TestView tv(640, 40);  // a page of 4 rows
        ASSERT_EQ(loadText(tv.get(), "t", "1\n2\n3\nxy\nz"), 1);
        setPattern(tv.get(), c.pattern, (int32_t)strlen(c.pattern));
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        expectColourExactlyIn(tv, Red, c.marks, 0, 39);
    }
}

// The expected marks are read from the formatted text screen and not listed by hand, so this test
// holds the marks and the text to the same cells under shifts, TABs and multi-byte characters.
TEST(SearchMarks, OnAShiftedPageOfLongLinesStandOnTheCellsOfTheirCharacters) {
    // 200 lines of 1,024 bytes, past three windows: each line holds multi-byte characters, a TAB
    // early on in lines 0-31, 64-95, ... only (so that a walk that read a line 32 lines on would put
    // the marks elsewhere), and QZ at places the shifts below put left of, across and on the canvas.
    std::string text;
    const char* const characters[] = {"\xC3\xBC", "\xE2\x94\x80", "\xCE\xA9", "\xF0\x9F\x98\x80"};
    for (int32_t line = 0; line < 200; line++) {
        std::string bytes = line % 64 < 32 ? "ab\t" : "abc";
        for (int32_t k = 0; bytes.size() < 1010; k++) {
            // Checked before the other choices, so that a pair goes in wherever k % 23 is 5. The
            // filler letters are lower case, so capital Q and Z come from these pairs alone and
            // the glyph tells whether a cell belongs to one.
            if (k % 23 == 5) bytes += "QZ";
            else if (k % 3 == 0) bytes += characters[(line + k) % 4];
            else bytes += (char)('a' + k % 26);
        }
        // Cuts the line to 1,010 bytes, perhaps within a character, then adds 13 bytes and a line
        // feed. Each line is thus 1,024 bytes long, and line n starts at offset n * 1024.
        text += bytes.substr(0, 1010) + std::string(13, 'x') + "\n";
    }
    struct Case {
        int32_t utf8, hShift;
        int64_t position;
    };
    std::vector<Case> cases = {{0, 0, 0}, {0, 700, 0}, {1, 0, 51200}, {1, 500, 51200}, {0, 999, 100 * 1024}};
    // Thirty shifts, one cell apart, each with and without the UTF-8 flag. TABs and multi-byte
    // characters put the pairs at different columns from line to line, so the left edge falls
    // before, between and after the two letters.
    for (int32_t hShift = 390; hShift < 420; hShift++) {  // QZ cut by the left edge, and just after it
        cases.push_back({1, hShift, 1024});
        cases.push_back({0, hShift, 1024});
    }
    TempFolder folder;
    const std::string path = folder.write("long.txt", text);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "utf8 " << c.utf8 << ", hShift " << c.hShift << ", position " << c.position);
        TestView tv(640, 400);
        ASSERT_EQ(openFile(tv.get(), path.c_str()), 1);
        tv->utf8 = c.utf8;
        tv->hShift = c.hShift;
        tv->position = c.position;
        setPattern(tv.get(), "QZ", 2);
        // Must come before the comparison, which reads the expected glyphs from the screen that
        // this fills. The view's flag, shift and position have to be set by then.
        formatPage(tv.get());
        clear(&tv->canvas);
        drawSearchMarks(tv.get());
        // The middle pixel of a cell is red exactly when the cell shows Q or Z.
        const int32_t cw = tv->canvas.cellWidth, ch = tv->canvas.cellHeight;
        int32_t failures = 0, marked = 0;
        for (int32_t r = 1; r < tv->screenRows; r++)
            for (int32_t col = 0; col < tv->screenColumns; col++) {
                // The screen includes the status row as row 0, which the loop skips, so the same
                // row number serves for the screen and for the pixels.
                const char glyph = tv->screen[r * tv->screenColumns + col];
                // A mark reaches one pixel into the cell to its right and the one below, so a
                // pixel at a cell's left or top edge could be red from its neighbour. The middle
                // one is not: with cells of 8, a mark at column 0 ends at pixel 8 and the next
                // middle is 12.
                const bool red = tv.pixel(col * cw + cw / 2, r * ch + ch / 2) == Red;
                marked += red;
                if (red != (glyph == 'Q' || glyph == 'Z') && failures++ < 8)
                    ADD_FAILURE() << "row " << r << ", column " << col << " shows " << glyph
                                  << (red ? " and is marked" : " and is not marked");
            }
        // Without this, a page that showed no QZ and drew no marks would pass.
        EXPECT_GT(marked, 40);
    }
}

namespace {

// Every step of the view's page, as the cell walker gives them one at a time.
struct StepList {
    // Copies of the steps in the order of the walk; the random test below reads their offset, row
    // and column once the walk is over.
    std::vector<CellStep> steps;
    int step(const CellStep& s) {
        steps.push_back(s);
        return 1;
    }
};

}  // namespace

TEST(SearchMarks, OnRandomTextPagesMarkEachStepThatAnOccurrenceFoundByAPlainSearchCovers) {
    // Pages of a few letters, spaces, TABs, carriage returns and lines longer than the canvas, so that
    // occurrences overlap, run into each other, stand at line ends and past the right edge; the
    // reference walks the page a step at a time and marks each step that any occurrence within the
    // page's bytes touches, the occurrences found by comparing at every offset.
    const char alphabet[] = "aaaab  \t\rx\n";
    const char* const patterns[] = {"a", "aa", "aba", "aaaa", "a a", "b\ta"};
    // Canvas width and height, then cell width and height. They give 80, 240 and 250 columns.
    const int32_t sizes[][4] = {{640, 400, 8, 8}, {1920, 1080, 8, 16}, {1000, 704, 4, 6}};
    // A fixed seed gives the same pages on each run, so a failing round can be repeated. All
    // random choices draw on this one sequence: an added or removed call to next changes the pages
    // after it.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // Gives 0 to n - 1, so n must not be 0. The shift drops the low bits, which repeat after
        // short periods in a generator of this kind; the unsigned product wraps without harm.
        return (seed >> 8) % n;
    };
    TempFolder folder;
    int32_t markedPages = 0;
    for (int32_t round = 0; round < 36; round++) {
        std::string text;
        // Rounds divisible by 3 also take the first size, so lines of up to 699 bytes meet the
        // canvas of 80 columns and run far past its right edge.
        const uint32_t longest = round % 3 == 0 ? 700 : 120;
        while (text.size() < 60000) {
            const uint32_t length = next(longest);
            // sizeof counts the terminating zero, so the array has 12 elements and next(10) picks
            // among the first ten. The line feed is left out here and comes only at a line's end,
            // which keeps longest a true limit.
            for (uint32_t k = 0; k < length; k++) text += alphabet[next(sizeof alphabet - 2)];
            text += '\n';
        }
        const std::string pattern = patterns[round % 6];
        // The pattern goes by round % 6 and the size by round % 3, so a pattern meets one size
        // only, in six rounds with different text. To try a pattern on another size, change one of
        // the two cycles.
        const int32_t* size = sizes[round % 3];
        SCOPED_TRACE(testing::Message() << "round " << round << ", pattern \"" << pattern << "\", " << size[0] << " x "
                                        << size[1]);
        TestView drawn(size[0], size[1]), plain(size[0], size[1]);
        const std::string path = folder.write("random" + std::to_string(round) + ".txt", text);
        const int32_t hShift = (int32_t)next(3) * 37;
        int64_t position = next(30000);
        while (text[(size_t)position - 1] != '\n') position++;
        // Both views get the same state, so a difference in the pixels can come only from how the
        // marks are drawn. The cell size is set before the page is formatted, as it decides the
        // number of rows and columns.
        for (TestView* tv : {&drawn, &plain}) {
            ASSERT_EQ(1, openFile(tv->get(), path.c_str()));
            layoutView(tv->get(), size[2], size[3]);
            (*tv)->hShift = hShift;
            (*tv)->position = position;
            setPattern(tv->get(), pattern.data(), (int32_t)pattern.size());
            formatPage(tv->get());
            clear(&(*tv)->canvas);
        }
        drawSearchMarks(drawn.get());
        FileView* view = plain.get();
        // The page's bounds come from the view's own functions. What is worked out independently
        // is which bytes within them belong to an occurrence.
        const int64_t start = pageStart(view);
        int64_t end = start + pageSpan(view, +1, 1);
        // Clipped to the text, so that the search below reads and flags only bytes that exist.
        if (end > (int64_t)text.size()) end = (int64_t)text.size();
        // One flag a byte, and one more that stays 0, so that an offset equal to the text's length
        // can still be looked up.
        std::vector<char> covered(text.size() + 1, 0);
        // Moves on by one byte and not by the pattern's length, so overlapping occurrences count:
        // aa in aaa is found at 0 and 1, and all three bytes are flagged. An occurrence must end
        // within the page to count.
        for (int64_t a = start; a + (int64_t)pattern.size() <= end; a++)
            if (text.compare((size_t)a, pattern.size(), pattern) == 0)
                for (size_t k = 0; k < pattern.size(); k++) covered[(size_t)a + k] = 1;
        StepList list;
        CellWalk walk = cellWalkStart(view, view->canvas.width / view->canvas.cellWidth);
        walkCells(&walk, list);
        const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
        // The steps' rows count from the first line of text, so one row is added for the status
        // bar. A step is marked at most once, however many occurrences cover its byte.
        for (const CellStep& s : list.steps)
            if (covered[(size_t)s.offset]) markCell(&view->canvas, s.column * cw, ((int64_t)s.row + 1) * ch, 1);
        int32_t differing = 0, marked = 0;
        for (int32_t y = 0; y < size[1]; y++)
            for (int32_t x = 0; x < size[0]; x++) {
                // Counted on the canvas under test, so the check after the rounds shows that real
                // marks were compared and not two blank pages.
                marked += drawn.pixel(x, y) == Red;
                if (drawn.pixel(x, y) != plain.pixel(x, y) && differing++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << drawn.pixel(x, y) << ", not "
                                  << plain.pixel(x, y);
            }
        EXPECT_EQ(0, differing);
        markedPages += marked > 0;
    }
    // Each of the 36 rounds must have shown at least one mark.
    EXPECT_EQ(36, markedPages);
}

// No pattern is set, so this is the state of a view just after its file is opened. Nothing may be
// drawn, although HEX would show marks for a pattern of any bytes in the file.
TEST(SearchMarks, AnEmptyPatternDrawsNothing) {
    TempFolder folder;
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), folder.write("f", exampleBytes()).c_str()), 1);
    tv->mode = HEX;
    clear(&tv->canvas);
    drawSearchMarks(tv.get());
    for (uint32_t p : tv.pixels) ASSERT_EQ(p, BackgroundColour);
}

TEST(SearchMarks, InAFrameTheyLieUnderThePageTextAndOverTheBackground) {
    TempFolder folder;
    TestView tv(640, 400);
    ASSERT_EQ(openFile(tv.get(), folder.write("f", exampleBytes()).c_str()), 1);
    tv->mode = HEX;
    setPattern(tv.get(), "\x6C\x6C", 2);
    // The page has to be formatted before the frame is rendered, because the frame shows the text
    // screen that this fills.
    formatPage(tv.get());
    renderFrame(tv.get());
    // Column 120 is the pixel that the first mark reaches into the space between the two 6C.
    for (int32_t y = 16; y <= 24; y++) {
        // The first mark spans pixels 104 to 120, and the second begins at 128. Row 24 is the one
        // row that a mark reaches below its cell; the second data line holds only two bytes there,
        // in columns 7 to 11, so no glyph covers column 15.
        EXPECT_EQ(tv.pixel(120, y), Red) << "y " << y;
        EXPECT_EQ(tv.pixel(121, y), BackgroundColour) << "y " << y;
    }
    // Where the glyphs of 6C have pixels the text covers the mark.
    int32_t red = 0, cyan = 0;
    for (int32_t y = 16; y < 24; y++)
        for (int32_t x = 104; x < 120; x++) {
            uint32_t p = tv.pixel(x, y);
            red += p == Red;
            // The page text's colour has no red part, so a pixel that has none and is not
            // background counts as text. Red itself fails this test, so no pixel is counted twice.
            cyan += (p >> 16) == 0 && p != BackgroundColour;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(cyan, 0);
    // All 128 pixels of the two digit cells are mark or text, which means that the background
    // shows nowhere between the glyph's strokes.
    EXPECT_EQ(red + cyan, 16 * 8);
}

TEST(PromptLine, ShowsTheTextWithTheUnderscoreAtTheCursorAndTheTitleOnTheRight) {
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "t", "text"), 1);
    tv->mode = HEX;
    tv->promptOpen = 1;
    tv->promptKind = PromptGoTo;
    strcpy(tv->promptText, "abcdefgh");
    // Counts from 0, so 5 is the cell under f, pixels 40 to 47.
    tv->promptCursor = 5;
    formatPage(tv.get());
    // Goes through the whole frame, so it also shows that the prompt takes the place of the status
    // text.
    renderFrame(tv.get());
    // The underscore is the bottom pixel row of the 8 x 8 cell under the sixth character.
    for (int32_t x = 40; x < 48; x++) EXPECT_EQ(tv.pixel(x, 7), 0u) << "x " << x;
    EXPECT_NE(tv.pixel(33, 7), 0u) << "no underscore under the fifth character";
    // The status text is not shown; the title Enter position(HEX) ends one pixel before the edge.
    std::vector<uint32_t> memory(640 * 400);
    // A second canvas on its own memory, on which the expected line is put together from plain
    // fills and texts.
    CWin reference(640, 400, memory.data());
    fillRect(&reference, 0, 0, 639, 7, Grey);
    drawText(&reference, 40, 0, 0, "_");
    drawText(&reference, 0, 0, 0, "abcdefgh");
    // The title has 19 characters, so it starts at 640 - 19 * 8 - 1 = 487.
    drawText(&reference, 487, 0, 0, "Enter position(HEX)");
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 640; x++) ASSERT_EQ(tv.pixel(x, y), memory[y * 640 + x]) << x << ", " << y;
}

TEST(PromptLine, AFullPromptTextLeavesRoomForTheTitlesTailOnly) {
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "t", "text"), 1);
    // In BIN mode too, the title of this prompt names HEX.
    tv->mode = BIN;
    tv->promptOpen = 1;
    tv->promptKind = PromptGoTo;
    std::string typed = repeat('1', 63);
    strcpy(tv->promptText, typed.c_str());
    // On the last of the 63 characters, so the underscore lies at pixel 62 * 8 = 496, under a
    // digit.
    tv->promptCursor = 62;
    // drawPromptLine is called without a frame around it, so the test lays down the grey band
    // itself.
    fillRect(&tv->canvas, 0, 0, 639, 7, Grey);
    drawPromptLine(tv.get());
    std::vector<uint32_t> memory(640 * 400);
    CWin reference(640, 400, memory.data());
    fillRect(&reference, 0, 0, 639, 7, Grey);
    drawText(&reference, 62 * 8, 0, 0, "_");
    drawText(&reference, 0, 0, 0, typed.c_str());
    // The typed text ends at pixel 504 and leaves 136, less than the 152 that the full title
    // needs. It is cut to its last ten characters behind three dots: 13 cells from 640 - 104 - 1 =
    // 535.
    drawText(&reference, 640 - 13 * 8 - 1, 0, 0, "...ition(HEX)");
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 640; x++) ASSERT_EQ(tv.pixel(x, y), memory[y * 640 + x]) << x << ", " << y;
}

TEST(PromptLine, TheSmallFontDrawsTheUnderscoreInItsFourPixelCell) {
    TestView tv(640, 400);
    ASSERT_EQ(loadText(tv.get(), "t", "text"), 1);
    // Sets cells of 4 x 6 before the prompt is drawn, as the cursor's pixel follows from the cell
    // width: 2 * 4 = 8.
    layoutView(tv.get(), 4, 6);
    tv->promptOpen = 1;
    tv->promptKind = PromptFind;
    strcpy(tv->promptText, "ab");
    // Just after the typed text, whose two cells end at pixel 7, so nothing but the underscore can
    // colour the cell.
    tv->promptCursor = 2;
    fillRect(&tv->canvas, 0, 0, 639, 5, Grey);
    drawPromptLine(tv.get());
    // The 3 x 5 underscore is the bottom row of its glyph: pixels 8 to 10 of row 4.
    for (int32_t x = 8; x <= 10; x++) EXPECT_EQ(tv.pixel(x, 4), 0u) << "x " << x;
    // The fourth pixel column of the cell is the gap between characters and keeps the colour of
    // the band.
    EXPECT_EQ(tv.pixel(11, 4), Grey);
    // The rest of the cell above the underscore stays grey, so neither a glyph nor a part of the
    // title has been drawn into it.
    for (int32_t x = 8; x <= 11; x++)
        for (int32_t y = 0; y < 4; y++) EXPECT_EQ(tv.pixel(x, y), Grey) << x << ", " << y;
}

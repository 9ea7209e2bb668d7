// Tests of the cell walker: the cells of well-formed and ill-formed UTF-8, TABs, carriage returns
// and line feeds, the shift, the right edge, and sequences cut by a window boundary or the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "present/cells.h"
#include "present/glyphs.h"
#include "present_fixture.h"
#include "present/unifont.h"
#include "support/temp_dir.h"

namespace {

struct Step {
    int64_t offset;
    int32_t bytes, column, row, cells;
    int glyph;
    bool operator==(const Step& o) const {
        return offset == o.offset && bytes == o.bytes && column == o.column && row == o.row && cells == o.cells &&
               glyph == o.glyph;
    }
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.offset << ", " << s.bytes << ", col " << s.column << ", row " << s.row << ", "
               << s.cells << " cells, 0x" << std::hex << s.glyph << std::dec << "}";
}

struct Recorder {
    std::vector<Step> steps;
    int step(const CellStep& s) {
        steps.push_back({s.offset, s.bytes, s.column, s.row, s.cells, s.glyph});
        return 1;
    }
};

// The steps of the whole page of a text file holding bytes, decoding as utf8 says.
std::vector<Step> walkFile(TempFolder& folder, const std::string& bytes, int32_t utf8, int32_t hShift = 0,
                           int32_t rightEdge = 1 << 30) {
    TestView tv(640, 400);
    const std::string path = folder.write("cells.txt", bytes);
    EXPECT_EQ(openFile(tv.get(), path.c_str()), 1);
    EXPECT_EQ(tv->isText, 1);
    tv->utf8 = utf8;
    tv->hShift = hShift;
    CellWalk walk = cellWalkStart(tv.get(), rightEdge);
    Recorder recorder;
    walkCells(&walk, recorder);
    return recorder.steps;
}

}  // namespace

TEST(CellWalker, EachCharacterTakesOneCellAndEachBadByteOneOfItsOwn) {
    struct Case {
        std::string bytes;
        std::vector<Step> steps;  // {offset, bytes, column, row, cells, glyph}
    };
    const Case cases[] = {
        {"A\xC3\xBC" "B", {{0, 1, 0, 0, 1, 'A'}, {1, 2, 1, 0, 1, 0x81}, {3, 1, 2, 0, 1, 'B'}}},
        {"\xE2\x94\x80\xE2\x94\x82", {{0, 3, 0, 0, 1, 0xC4}, {3, 3, 1, 0, 1, 0xB3}}},
        {"\xF0\x9F\x98\x80!", {{0, 4, 0, 0, 1, MissingGlyph}, {4, 1, 1, 0, 1, '!'}}},
        {"\xC3\x9F\xCE\xB2", {{0, 2, 0, 0, 1, 0xE1}, {2, 2, 1, 0, 1, 0xE1}}},
        {"\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x94", {{0, 3, 0, 0, 1, '"'}, {3, 1, 1, 0, 1, 'q'},
                                                   {4, 3, 2, 0, 1, '"'}, {7, 3, 3, 0, 1, '-'}}},
        {"\xC0\x80", {{0, 1, 0, 0, 1, 0xC0}, {1, 1, 1, 0, 1, 0x80}}},
        {"\xE0\x80\x80", {{0, 1, 0, 0, 1, 0xE0}, {1, 1, 1, 0, 1, 0x80}, {2, 1, 2, 0, 1, 0x80}}},
        {"\xED\xA0\x80", {{0, 1, 0, 0, 1, 0xED}, {1, 1, 1, 0, 1, 0xA0}, {2, 1, 2, 0, 1, 0x80}}},
        {"\xF4\x90\x80\x80",
         {{0, 1, 0, 0, 1, 0xF4}, {1, 1, 1, 0, 1, 0x90}, {2, 1, 2, 0, 1, 0x80}, {3, 1, 3, 0, 1, 0x80}}},
        {"\xE2\x94\n", {{0, 1, 0, 0, 1, 0xE2}, {1, 1, 1, 0, 1, 0x94}, {2, 1, 2, 0, 0, '\n'}}},
        {"a\xE2\x94", {{0, 1, 0, 0, 1, 'a'}, {1, 1, 1, 0, 1, 0xE2}, {2, 1, 2, 0, 1, 0x94}}},  // cut by the end
        {"\xBC\xC3\xC3\xBC", {{0, 1, 0, 0, 1, 0xBC}, {1, 1, 1, 0, 1, 0xC3}, {2, 2, 2, 0, 1, 0x81}}},
        // A combining mark takes no cell, nor does a byte-order mark at offset 0; one further on does.
        {"e\xCC\x81x", {{0, 1, 0, 0, 1, 'e'}, {1, 2, 1, 0, 0, ' '}, {3, 1, 1, 0, 1, 'x'}}},
        {"\xEF\xBB\xBFx\xEF\xBB\xBF", {{0, 3, 0, 0, 0, ' '}, {3, 1, 0, 0, 1, 'x'}, {4, 3, 1, 0, 1, MissingGlyph}}},
        // A TAB after multi-byte characters is four cells on from them; a CR takes none.
        {"\xC3\xBC\xC3\xBC\tA\r\nB",
         {{0, 2, 0, 0, 1, 0x81}, {2, 2, 1, 0, 1, 0x81}, {4, 1, 2, 0, 4, ' '}, {5, 1, 6, 0, 1, 'A'},
          {6, 1, 7, 0, 0, '\r'}, {7, 1, 7, 0, 0, '\n'}, {8, 1, 0, 1, 1, 'B'}}},
    };
    TempFolder folder;
    for (const Case& c : cases) EXPECT_EQ(walkFile(folder, c.bytes, 1), c.steps) << testing::PrintToString(c.bytes);
}

TEST(CellWalker, WithoutTheFlagEveryByteIsItsOwnCell) {
    TempFolder folder;
    const std::vector<Step> expected = {{0, 1, 0, 0, 1, 0xC3}, {1, 1, 1, 0, 1, 0xBC}, {2, 1, 2, 0, 4, ' '},
                                        {3, 1, 6, 0, 1, 0xE2}};
    EXPECT_EQ(walkFile(folder, "\xC3\xBC\t\xE2", 0), expected);
}

TEST(CellWalker, TheShiftCountsCellsNotBytes) {
    TempFolder folder;
    const std::vector<Step> expected = {{0, 2, -2, 0, 1, 0x81}, {2, 3, -1, 0, 1, 0xC4}, {5, 1, 0, 0, 1, 'z'},
                                        {6, 1, 1, 0, 0, '\n'},   {7, 2, -2, 0 + 1, 1, 0x82}};
    EXPECT_EQ(walkFile(folder, "\xC3\xBC\xE2\x94\x80z\n\xC3\xA9", 1, 2), expected);
}

TEST(CellWalker, TheRestOfALinePastTheRightEdgeIsSkippedToItsLineFeed) {
    TempFolder folder;
    const std::vector<Step> expected = {{0, 2, 0, 0, 1, 0x81}, {2, 2, 1, 0, 1, 0x81}, {8, 1, 2, 0, 0, '\n'},
                                        {9, 1, 0, 1, 1, 'k'}};
    EXPECT_EQ(walkFile(folder, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\nk", 1, 0, 2), expected);
}

TEST(CellWalker, AZeroByteEndsTheTextAndTheRowsEndTheWalk) {
    TestView tv(640, 40);  // 4 page rows
    const char text[] = "1\n2\n3\n4\n5\n";
    ASSERT_EQ(loadText(tv.get(), "t", text), 1);
    CellWalk walk = cellWalkStart(tv.get(), 80);
    Recorder recorder;
    walkCells(&walk, recorder);
    ASSERT_EQ(recorder.steps.size(), 8u);
    EXPECT_EQ(recorder.steps.back(), (Step{7, 1, 1, 3, 0, '\n'}));

    TempFolder folder;
    const std::string path = folder.write("zero.txt", std::string("ab\xC3\0cd", 6));
    ASSERT_EQ(openFile(tv.get(), path.c_str()), 1);
    tv->isText = 1;  // as a text that gained a zero byte after it was classified
    tv->utf8 = 1;
    walk = cellWalkStart(tv.get(), 80);
    Recorder cut;
    walkCells(&walk, cut);
    const std::vector<Step> expected = {{0, 1, 0, 0, 1, 'a'}, {1, 1, 1, 0, 1, 'b'}, {2, 1, 2, 0, 1, 0xC3}};
    EXPECT_EQ(cut.steps, expected);
}

TEST(CellWalker, ACharacterAcrossTheWindowBoundaryIsOneCell) {
    // Lines of 63 letters, then a line whose character of 2, 3 or 4 bytes begins at 65,535: the first
    // window ends after its first byte.
    struct Case { std::string bytes; uint32_t codePoint; };
    const Case cases[] = {{"\xC3\x9F", 0xDF}, {"\xE2\x94\x8C", 0x250C}, {"\xF0\x9F\x98\x80", 0x1F600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        std::string text;
        while (text.size() + 64 <= 65536 - 40) text += std::string(63, 'a') + "\n";
        const int64_t lineStart = (int64_t)text.size();
        text += std::string((size_t)(65535 - lineStart), 'y') + c.bytes + "z\n";

        TempFolder folder;
        TestView tv(640, 400);
        const std::string path = folder.write("boundary.txt", text);
        ASSERT_EQ(openFile(tv.get(), path.c_str()), 1);
        tv->utf8 = 1;
        tv->position = lineStart;
        CellWalk walk = cellWalkStart(tv.get(), 1 << 30);
        Recorder recorder;
        walkCells(&walk, recorder);
        const size_t at = (size_t)(65535 - lineStart);
        ASSERT_EQ(recorder.steps.size(), at + 3);
        EXPECT_EQ(recorder.steps[at], (Step{65535, (int32_t)c.bytes.size(), (int32_t)at, 0, 1,
                                            glyphOfCodePoint(c.codePoint)}));
        EXPECT_EQ(recorder.steps[at + 1], (Step{65535 + (int64_t)c.bytes.size(), 1, (int32_t)at + 1, 0, 1, 'z'}));
        EXPECT_GT(tv->windowStart, 0);  // the walk went on in the next window
    }
}

TEST(CellWalker, APathGivesItsCellsGlyphsAndItsTextForTheWindow) {
    struct Case {
        std::string text;
        int32_t decode;
        std::string glyphs, window;
    };
    const Case cases[] = {
        {"plain/a.txt", 1, "plain/a.txt", "plain/a.txt"},
        {"Gr\xC3\xBC\xC3\x9F" "e", 1, "Gr\x81\xE1" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"Gr\xC3\xBC\xC3\x9F" "e", 0, "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        // A byte that begins no character shows its glyph; the title gets U+FFFD for it.
        {"caf\xE9.txt", 1, "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
        {"\xE6\x97\xA5\xC3", 1, "\xFE\xC3", "\xE6\x97\xA5\xEF\xBF\xBD"},
        // Undecoded, the title keeps the well-formed characters and gives U+FFFD for each ill-formed
        // run: a lone byte, an overlong form, a surrogate, a byte no sequence starts with, a cut one.
        {"caf\xE9.txt", 0, "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
        {"a\xC0\x80" "b", 0, "a\xC0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"\xED\xA0\x80", 0, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF5x", 0, "\xF5x", "\xEF\xBF\xBDx"},
        {"x\xE2\x82", 0, "x\xE2\x82", "x\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", 0, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"e\xCC\x81", 1, "e", "e\xCC\x81"},
        {"a\tb", 1, "a    b", "a    b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        char glyphs[64], window[64];
        textGlyphs(c.text.c_str(), c.decode, glyphs, sizeof glyphs);
        textForWindow(c.text.c_str(), c.decode, window, sizeof window);
        EXPECT_EQ(std::string(glyphs), c.glyphs);
        EXPECT_EQ(std::string(window), c.window);
    }
    char small[4];
    textForWindow("\xC3\xBC\xC3\xBC", 1, small, sizeof small);  // cut between characters
    EXPECT_STREQ(small, "\xC3\xBC");
    textGlyphs("abcdef", 1, small, sizeof small);
    EXPECT_STREQ(small, "abc");
}

namespace {

// The steps of a text walked by walkCellBlock in blocks of the given size (the decoder carries a
// character cut by a block's end over to the next), from column -hShift on.
std::vector<Step> walkInBlocks(const std::string& text, int32_t decode, int32_t hShift, size_t block) {
    CellWalk walk = textWalkStart(decode);
    walk.lineStart = walk.column = -hShift;
    Recorder recorder;
    const uint8_t* bytes = (const uint8_t*)text.data();
    while (walk.offset < (int64_t)text.size()) {
        const int64_t n = std::min<int64_t>((int64_t)block, (int64_t)text.size() - walk.offset);
        if (walkCellBlock(&walk, bytes + walk.offset, n, recorder) < 0) return recorder.steps;
    }
    walkCellEnd(&walk, recorder);
    return recorder.steps;
}

}  // namespace

TEST(CellWalker, WalkingATextWholeGivesTheStepsOfWalkingItAByteAtATime) {
    // Texts of random pieces: runs of letters of every length, so that control bytes, TABs, line
    // feeds and bytes of 0x80 and more fall at every place of the eight-byte steps of a run; well-
    // formed and ill-formed sequences, combining marks, and a zero byte that ends the text.
    const std::vector<std::string> pieces = {
        "\t", "\r", "\n", "\x01", "\x1F", "\x7F", "\x80", "\xBC", "\xC3\xBC", "\xE2\x94\x80", "\xCE\xA9",
        "\xF0\x9F\x98\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xCC\x81",
        "\xE2\x94", "\xFF", " ", "~"};
    std::mt19937 random(11);
    for (int32_t t = 0; t < 40; t++) {
        std::string text;
        while (text.size() < 600) {
            if (random() % 2) text += std::string(random() % 40 + 1, (char)('a' + random() % 26));
            else text += pieces[random() % pieces.size()];
        }
        if (t % 10 == 9) text += std::string("zz\0after", 9);
        for (int32_t decode = 0; decode <= 1; decode++)
            for (int32_t hShift : {0, 13, 250}) {
                SCOPED_TRACE(testing::Message() << "text " << t << ", decode " << decode << ", hShift " << hShift);
                const std::vector<Step> whole = walkInBlocks(text, decode, hShift, text.size());
                EXPECT_EQ(whole, walkInBlocks(text, decode, hShift, 1));
                EXPECT_EQ(whole, walkInBlocks(text, decode, hShift, 37));
            }
    }
}

TEST(CellWalker, ARunOfTwoByteCharactersDecodesAsTheStretchByStretchWay) {
    // A small added font of its own: narrow glyphs for most of the Cyrillic letters, a wide one, a
    // combining mark of two bytes, and letters it has no glyph for; all that the lead byte D1 begins
    // (U+0440-U+047F), so that a run takes such letters together.
    TempDir dir;
    std::string hex;
    const std::string narrow(32, '3'), wide(64, 'C');
    for (uint32_t cp = 0x410; cp < 0x480; cp++) {
        char line[16];
        snprintf(line, sizeof line, "%04X:", cp);
        hex += line + (cp == 0x416 ? wide : narrow) + "\n";
    }
    hex += "0483:" + narrow + "\n";
    const std::string hexPath = dir.file("u.hex", hex), marksPath = dir.file("c.txt", "0483:-8\n");
    std::unique_ptr<Unifont> font(new Unifont{});
    ASSERT_EQ(unifontRead(font.get(), hexPath.c_str(), marksPath.c_str()), 1);
    struct Freed {
        Unifont* font;
        ~Freed() { unifontFree(font); }
    } freed = {font.get()};
    // D0 begins U+0400-U+043F: some without a glyph, and the wide one.
    ASSERT_EQ(font->runWhole[0xD1 - 0xC0], 1);
    ASSERT_EQ(font->runWhole[0xD0 - 0xC0], 0);
    // Texts mostly of long stretches of two-byte letters (with and without a glyph of their own or of
    // the font, the wide one, the mark, the combining marks of CC and CD), broken by ASCII, three-byte
    // characters (U+2B20 among them, whose glyph place lies past the twelve bits of U+2000's) and
    // ill-formed bytes, so that a stretch of 32 bytes is cut at every place; and prose,
    // words of such letters and of ASCII with spaces, signs and the odd DEL between them.
    const std::vector<std::string> pieces = {
        "\xD0\x90", "\xD1\x80", "\xD0\xB5", "\xD1\x8F", "\xD1\xBF", "\xCE\xB1", "\xC3\xA9", "\xC2\xB0", "\xDF\xBF",
        "\xD0\x96", "\xD2\x83", "\xCC\x81", "\xCD\x9C", "a", " ", "\xE4\xB8\xAD", "\xE2\x94\x80",
        "\xE2\xAC\xA0", "\xC0\x80", "\xC1\xBF", "\xE0\xA0\x80", "\xD0", "\x80", "\xBF", "\xF0\x9F\x98\x80", "\xFF"};
    const int32_t wholeLetters[3] = {1, 3, 4};  // the pieces of letters D1 begins
    std::mt19937 random(5);
    for (int32_t t = 0; t < 60; t++) {
        std::string text;
        while (text.size() < 700) {
            const uint32_t kind = random() % 10;
            if (kind < 5) {  // a stretch of plain letters (in two of five only the letters D1 begins)
                const int32_t length = (int32_t)(random() % 60), whole = kind < 2;
                for (int32_t k = 0; k < length; k++) text += pieces[whole ? wholeLetters[random() % 3] : random() % 5];
            } else if (kind < 8) {  // prose: words of letters and ASCII with a space or a sign after each
                // (in a third of it only the letters D1 begins, which a run takes together)
                const int32_t words = (int32_t)(random() % 12), whole = kind == 7;
                for (int32_t w = 0; w < words; w++) {
                    const int32_t length = 1 + (int32_t)(random() % 9);
                    for (int32_t k = 0; k < length; k++)
                        text += random() % 6 ? pieces[whole ? wholeLetters[random() % 3] : random() % 9]
                                             : std::string(1, (char)(0x20 + random() % 95));
                    text += " .,~!\x7F"[random() % 6];
                }
            } else {
                text += pieces[random() % pieces.size()];
            }
        }
        const uint8_t* p = (const uint8_t*)text.data();
        const int64_t n = (int64_t)text.size();
        for (int64_t start = 1; start < 80; start++)
            for (int32_t capacity : {1, 15, 16, 17, 40, 80, 256})
                for (int32_t mode = 0; mode < 3; mode++) {
                    SCOPED_TRACE(testing::Message() << "text " << t << ", start " << start << ", capacity " << capacity
                                                    << ", mode " << mode);
                    const Unifont* added = mode == 2 ? font.get() : nullptr;
                    const int32_t stopMissing = mode == 1;
                    // The long way, the vectors one by one, and shuffled where the processor can.
                    uint8_t glyphs[3][256 + 8];
                    uint32_t codes[3][256 + 8];
                    int32_t count[3] = {-1, -1, -1}, addedCells[3] = {-1, -1, -1};
                    int64_t end[3];
                    // Each way's cells start from other bytes: a cell one leaves unwritten differs.
                    memset(glyphs, 0, sizeof glyphs[0]);
                    memset(glyphs[1], 0x11, sizeof glyphs[0] * 2);
                    memset(codes, 0, sizeof codes[0]);
                    memset(codes[1], 0x11, sizeof codes[0] * 2);
                    for (int32_t way = RunLongWay; way <= RunShuffled; way++)
                        end[way] = decodeRun(p, start, n, capacity, glyphs[way], codes[way], &count[way], added,
                                             stopMissing, &addedCells[way], way);
                    for (int32_t way = RunOneByOne; way <= RunShuffled; way++) {
                        ASSERT_EQ(end[way], end[0]) << "way " << way;
                        ASSERT_EQ(count[way], count[0]) << "way " << way;
                        ASSERT_EQ(addedCells[way], addedCells[0]) << "way " << way;
                        for (int32_t k = 0; k < count[0]; k++) {  // (codes matter only with the font's cells)
                            ASSERT_EQ(glyphs[way][k], glyphs[0][k]) << "way " << way << ", cell " << k;
                            if (addedCells[0]) {
                                ASSERT_EQ(codes[way][k], codes[0][k]) << "way " << way << ", cell " << k;
                            }
                        }
                    }
                }
    }
}

// Tests of the added font's glyphs on a UTF-8 text page: their pixels in both large fonts against
// the installed font file read here, wide glyphs in two cells and cut by either edge, combining marks,
// and the square where no font is installed or the small font is chosen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "canvas/font.h"
#include "present/cell_text.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "view/prompt.h"
#include "present_fixture.h"
#include "support/data_dirs.h"

namespace {

const char* const FontFile = "/usr/share/unifont/unifont.hex";

// The glyph of cp as the font file has it: 16 rows of 8 or 16 pixels (bit 15 the leftmost of a wide
// row, bit 7 of a narrow one); empty when the file has no line for it.
std::vector<uint32_t> glyphFromFile(uint32_t cp, int* wide) {
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%04X:", cp);
    std::ifstream in(FontFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, prefix) != 0) continue;
        const std::string digits = line.substr(5);
        *wide = digits.size() == 64;
        const size_t per = *wide ? 4 : 2;
        std::vector<uint32_t> rows;
        for (size_t r = 0; r < 16; r++) rows.push_back((uint32_t)std::stoul(digits.substr(r * per, per), nullptr, 16));
        return rows;
    }
    return {};
}

// The rows of the cell's eight pixels (bit 7 the leftmost) that are not the background, from the
// cell at column, screen row of a canvas with cells of h rows.
std::vector<uint32_t> cellInk(const TestView& tv, int32_t column, int32_t row, int32_t h) {
    std::vector<uint32_t> rows;
    for (int32_t y = 0; y < h; y++) {
        uint32_t bits = 0;
        for (int32_t x = 0; x < 8; x++)
            if (tv.pixel(column * 8 + x, row * h + y) != BackgroundColour) bits |= 0x80u >> x;
        rows.push_back(bits);
    }
    return rows;
}

// The cell of the file's glyph that the cell half shows (0: the left eight pixels), in h rows: the
// rows as they are for 16, each two or-ed for 8.
std::vector<uint32_t> expectedCell(const std::vector<uint32_t>& glyph, int wide, int half, int32_t h) {
    std::vector<uint32_t> full;
    for (uint32_t row : glyph) full.push_back(wide ? (half ? row & 0xFF : row >> 8) : (half ? 0 : row));
    if (h == 16) return full;
    std::vector<uint32_t> squeezed;
    for (int32_t r = 0; r < 8; r++) squeezed.push_back(full[2 * r] | full[2 * r + 1]);
    return squeezed;
}

std::vector<uint32_t> builtInCell(uint8_t glyph, int32_t h) {
    std::vector<uint32_t> rows;
    for (int32_t r = 0; r < h; r++) rows.push_back(h == 16 ? font8x16[glyph * 16 + r] : font8x8[glyph * 8 + r]);
    return rows;
}

// A UTF-8 text in a 640 x 400 view with cells of 8 x h, its page formatted and drawn.
struct TextPage {
    TestView tv{640, 400};
    // The flag as loading sets it, or, with turnOn, as U turns it on (bad bytes keep it off).
    TextPage(const std::string& text, int32_t h, int32_t shift = 0, int turnOn = 0) {
        EXPECT_EQ(loadText(tv.get(), "t", text.c_str()), 1);
        if (turnOn) tv->utf8 = 1;
        EXPECT_EQ(tv->utf8, 1);
        layoutView(tv.get(), h == 6 ? 4 : 8, h);
        tv->hShift = shift;
        formatPage(tv.get());
        renderFrame(tv.get());
    }
    std::string row(int32_t r) { return screenRows(tv.get())[r]; }
};

const std::string Square = "\xFE";

// The colour of pixel x, y of a cell that shows the large font's glyph inverted.
uint32_t invertedPixel(uint8_t glyph, int32_t h, int32_t x, int32_t y) {
    const uint8_t row = h == 16 ? font8x16[glyph * 16 + y] : font8x8[glyph * 8 + y];
    return (row >> (7 - x) & 1) ? BackgroundColour : PageTextColour;
}

}  // namespace

TEST(AddedGlyphs, GreekCyrillicHebrewAndChineseShowTheFontFilesBitsInBothLargeFonts) {
    DataDirs dirs("/usr/share");
    struct Letter { uint32_t cp; const char* utf8; };
    const Letter letters[] = {{0x3B6, "\xCE\xB6"}, {0x416, "\xD0\x96"}, {0x5D0, "\xD7\x90"}, {0x4E2D, "\xE4\xB8\xAD"}};
    std::string text;
    for (const Letter& l : letters) text += l.utf8;
    text += "x\n";
    for (int32_t h : {16, 8}) {
        SCOPED_TRACE(h);
        TextPage page(text, h);
        // Three narrow glyphs, the wide one in two cells, and the x in the column after them.
        EXPECT_EQ(page.row(1), Square + Square + Square + Square + Square + "x");
        int32_t column = 0;
        for (const Letter& l : letters) {
            int wide = -1;
            const std::vector<uint32_t> glyph = glyphFromFile(l.cp, &wide);
            ASSERT_EQ(glyph.size(), 16u) << std::hex << l.cp;
            EXPECT_EQ(wide, l.cp == 0x4E2D);
            for (int half = 0; half <= wide; half++, column++)
                EXPECT_EQ(cellInk(page.tv, column, 1, h), expectedCell(glyph, wide, half, h))
                    << std::hex << l.cp << " half " << half;
        }
        EXPECT_EQ(cellInk(page.tv, 5, 1, h), builtInCell('x', h));
    }
    // The black square has a glyph of its own, which stays.
    TextPage square("\xE2\x96\xA0\xD0\x96", 16);
    EXPECT_EQ(cellInk(square.tv, 0, 1, 16), builtInCell(0xFE, 16));
}

TEST(AddedGlyphs, AWideGlyphCutByTheRightEdgeIsABlankCellAndEndsTheLine) {
    DataDirs dirs("/usr/share");
    TextPage page(std::string(79, 'a') + "\xE4\xB8\xAD" + "b\nc", 16);
    EXPECT_EQ(page.row(1), std::string(79, 'a'));
    EXPECT_EQ(page.row(2), "c");
    EXPECT_EQ(cellInk(page.tv, 79, 1, 16), std::vector<uint32_t>(16, 0));
    // One column earlier it fits whole.
    TextPage fits(std::string(78, 'a') + "\xE4\xB8\xAD" + "b", 16);
    EXPECT_EQ(fits.row(1), std::string(78, 'a') + Square + Square);
}

TEST(AddedGlyphs, AWideGlyphCutByTheLeftEdgeIsABlankCellAndTheRestFollowsIt) {
    DataDirs dirs("/usr/share");
    TextPage page("\xE4\xB8\xAD" "x\xE4\xB8\xAD" "y", 16, 1);
    EXPECT_EQ(page.row(1), " x" + Square + Square + "y");
    EXPECT_EQ(cellInk(page.tv, 0, 1, 16), std::vector<uint32_t>(16, 0));
    EXPECT_EQ(cellInk(page.tv, 1, 1, 16), builtInCell('x', 16));
    TextPage shifted("\xE4\xB8\xAD" "x", 16, 2);
    EXPECT_EQ(shifted.row(1), "x");
}

TEST(AddedGlyphs, ACombiningAcuteLiesOverTheLetterBeforeItAndAtALineStartTakesNoCell) {
    DataDirs dirs("/usr/share");
    int wide = -1;
    const std::vector<uint32_t> acute = glyphFromFile(0x301, &wide);
    ASSERT_EQ(acute.size(), 16u);
    ASSERT_EQ(wide, 0);
    for (int32_t h : {16, 8}) {
        SCOPED_TRACE(h);
        TextPage page("e\xCC\x81x\n\xCC\x81y\n", h);
        EXPECT_EQ(page.row(1), "ex");
        EXPECT_EQ(page.row(2), "y");
        std::vector<uint32_t> both = builtInCell('e', h);
        const std::vector<uint32_t> mark = expectedCell(acute, 0, 0, h);
        for (int32_t r = 0; r < h; r++) both[r] |= mark[r];
        EXPECT_EQ(cellInk(page.tv, 0, 1, h), both);
        EXPECT_EQ(cellInk(page.tv, 1, 1, h), builtInCell('x', h));
        EXPECT_EQ(cellInk(page.tv, 0, 2, h), builtInCell('y', h));
    }
}

TEST(AddedGlyphs, WithoutTheFontEveryCharacterWithoutAGlyphIsTheSquareInOneCell) {
    TempFolder empty;
    DataDirs dirs(empty.path.c_str());
    TextPage page("\xD0\x96\xE4\xB8\xAD" "x\n" "e\xCC\x81" "y\n" "\xE2\x96\xA0\n", 16);
    EXPECT_EQ(page.row(1), Square + Square + "x");
    EXPECT_EQ(page.row(2), "ey");
    EXPECT_EQ(cellInk(page.tv, 0, 1, 16), builtInCell(0xFE, 16));
    EXPECT_EQ(cellInk(page.tv, 0, 2, 16), builtInCell('e', 16));
}

TEST(AddedGlyphs, TheSmallFontShowsTheSquareInOneCellEvenWithTheFont) {
    DataDirs dirs("/usr/share");
    TextPage page("\xD0\x96\xE4\xB8\xAD" "x\n", 6);
    EXPECT_EQ(page.row(1), Square + Square + "x");
}

TEST(AddedGlyphs, BytesOfNoWellFormedSequenceShowTheirGlyphInvertedInEveryFont) {
    for (int32_t h : {16, 8, 6}) {
        SCOPED_TRACE(h);
        TextPage page("ok \xC3( \x80 \xC3\xA9 \xE2\x82\n", h, 0, 1);
        // The screen keeps the bytes' own glyphs, as a pipe is given them.
        EXPECT_EQ(page.row(1), "ok \xC3( \x80 \x82 \xE2\x82");
        const int32_t cw = h == 6 ? 4 : 8;
        for (int32_t column : {3, 6, 10, 11}) {
            const uint8_t glyph = (uint8_t)page.row(1)[column];
            int failures = 0, filled = 0;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < cw; x++) {
                    const uint32_t p = page.tv.pixel(column * cw + x, h + y);
                    filled += p == PageTextColour;
                    // The small font's glyphs come from a table of their own: there the cell need
                    // only be of the two colours.
                    if (h == 6 ? (p == PageTextColour || p == BackgroundColour) : p == invertedPixel(glyph, h, x, y))
                        continue;
                    if (failures++ < 4)
                        ADD_FAILURE() << "column " << column << " pixel (" << x << ", " << y << ") is " << std::hex << p;
                }
            EXPECT_EQ(failures, 0);
            EXPECT_GT(filled, cw * h / 2) << "column " << column;
        }
        // A well-formed character next to them is drawn as ever.
        if (h != 6) {
            EXPECT_EQ(cellInk(page.tv, 8, 1, h), builtInCell(0x82, h));
        }
    }
}

namespace {

// A UTF-8 text in a 640 x 400 view of 8 x 16 cells with the find prompt open and the characters
// typed into it.
struct FindPage {
    TestView tv{640, 400};
    FindPage(const std::string& text, const std::vector<uint32_t>& typed) {
        EXPECT_EQ(loadText(tv.get(), "t", text.c_str()), 1);
        layoutView(tv.get(), 8, 16);
        openPrompt(tv.get(), PromptFind);
        for (uint32_t cp : typed) typeUtf8IntoLine(tv->promptText, PromptSize, &tv->promptCursor, cp);
    }
    void draw() {
        formatPage(tv.get());
        renderFrame(tv.get());
    }
    // The pixels of cell column of screen row 1 in the mark's colour, from pixel column from on.
    int32_t marked(int32_t column, int32_t from = 0) {
        int32_t n = 0;
        for (int32_t y = 16; y < 32; y++)
            for (int32_t x = from; x < 8; x++) n += tv.pixel(column * 8 + x, y) == MarkColour;
        return n;
    }
};

// The rows of the status bar's cell at column that are not the bar's colour.
std::vector<uint32_t> barInk(const TestView& tv, int32_t column) {
    std::vector<uint32_t> rows;
    for (int32_t y = 0; y < 16; y++) {
        uint32_t bits = 0;
        for (int32_t x = 0; x < 8; x++)
            if (tv.pixel(column * 8 + x, y) != StatusBarColour) bits |= 0x80u >> x;
        rows.push_back(bits);
    }
    return rows;
}

}  // namespace

TEST(AddedGlyphs, TheFindPromptShowsCyrillicAndChineseInTheAddedFontsGlyphs) {
    DataDirs dirs("/usr/share");
    FindPage page("\xD0\x96\xE4\xB8\xAD\n", {0x416, 0x4E2D, 'a'});
    page.tv->promptCursor = 2;  // under the wide glyph, in front of it
    page.draw();
    int wide = -1;
    const std::vector<uint32_t> zhe = glyphFromFile(0x416, &wide);
    EXPECT_EQ(barInk(page.tv, 0), expectedCell(zhe, 0, 0, 16));
    const std::vector<uint32_t> middle = glyphFromFile(0x4E2D, &wide);
    // The cursor's underscore lies in the bottom rows of the cell it stands in.
    std::vector<uint32_t> left = expectedCell(middle, 1, 0, 16), underscore = builtInCell('_', 16);
    for (int32_t r = 0; r < 16; r++) left[r] |= underscore[r];
    EXPECT_EQ(barInk(page.tv, 1), left);
    EXPECT_EQ(barInk(page.tv, 2), expectedCell(middle, 1, 1, 16));
    EXPECT_EQ(barInk(page.tv, 3), builtInCell('a', 16));
}

TEST(AddedGlyphs, AFoundWideCharactersMarkCoversBothItsCellsAndACyrillicOnesItsOne) {
    DataDirs dirs("/usr/share");
    const std::string text = "ab\xE4\xB8\xAD" "c\xD0\x96" "d\n";
    FindPage wide(text, {0x4E2D});
    promptCommit(wide.tv.get(), PromptFind);
    wide.draw();
    EXPECT_EQ(wide.marked(0), 0);
    EXPECT_EQ(wide.marked(1), 0);
    EXPECT_GT(wide.marked(2), 8 * 16 / 2);
    EXPECT_GT(wide.marked(3), 8 * 16 / 2);
    EXPECT_EQ(wide.marked(4, 1), 0);  // a mark reaches one pixel column past its cells
    FindPage cyrillic(text, {0x416});
    promptCommit(cyrillic.tv.get(), PromptFind);
    cyrillic.draw();
    EXPECT_EQ(cyrillic.marked(4, 1), 0);
    EXPECT_GT(cyrillic.marked(5), 8 * 16 / 2);
    EXPECT_EQ(cyrillic.marked(6, 1), 0);
}

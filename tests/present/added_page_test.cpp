// Whole UTF-8 pages of mixed scripts drawn by the frame renderer against a reference drawing made
// here cell by cell: the text decoded by a decoder of the test's own, the added font's glyphs read
// from its file in the test, each cell drawn on its own with the plain glyph primitives. Random
// texts mix ASCII, control bytes, TABs, code page 437 letters, Greek, Cyrillic, Hebrew, Arabic,
// Chinese, Korean, combining marks narrow and wide (one, two or three in a row), characters the
// font lacks, characters past U+FFFF and ill-formed bytes; each is drawn in every font, at several
// shifts and page starts, with and without a search pattern under the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "canvas/font.h"
#include "present/cell_text.h"
#include "present/frame_render.h"
#include "present/glyphs.h"
#include "present/page_format.h"
#include "view/prompt.h"
#include "present_fixture.h"
#include "support/data_dirs.h"

namespace {

// The font file as the test reads it: each code point's 16 rows (bit 15 the leftmost pixel of a wide
// row, bit 7 of a narrow one), its width, and the combining marks.
struct ReferenceFont {
    std::map<uint32_t, std::pair<std::vector<uint32_t>, int>> glyphs;
    std::set<uint32_t> marks;
    ReferenceFont() {
        std::ifstream in("/usr/share/unifont/unifont.hex");
        std::string line;
        while (std::getline(in, line)) {
            const size_t colon = line.find(':');
            const uint32_t cp = (uint32_t)std::stoul(line.substr(0, colon), nullptr, 16);
            const std::string digits = line.substr(colon + 1);
            const int wide = digits.size() == 64;
            std::vector<uint32_t> rows;
            for (size_t r = 0; r < 16; r++)
                rows.push_back((uint32_t)std::stoul(digits.substr(r * (wide ? 4 : 2), wide ? 4 : 2), nullptr, 16));
            glyphs.emplace(cp, std::make_pair(rows, wide));
        }
        std::ifstream combining("/usr/share/unifont/plane00-combining.txt");
        while (std::getline(combining, line))
            if (!line.empty()) marks.insert((uint32_t)std::stoul(line.substr(0, line.find(':')), nullptr, 16));
    }
    // The h rows (16, or 8 each the or of two) of the half of cp's glyph.
    std::vector<uint8_t> cell(uint32_t cp, int half, int32_t h) const {
        const auto& g = glyphs.at(cp);
        std::vector<uint8_t> full;
        for (uint32_t row : g.first) full.push_back((uint8_t)(g.second ? (half ? row & 0xFF : row >> 8) : (half ? 0 : row)));
        if (h == 16) return full;
        std::vector<uint8_t> squeezed;
        for (int32_t r = 0; r < 8; r++) squeezed.push_back((uint8_t)(full[2 * r] | full[2 * r + 1]));
        return squeezed;
    }
};

const ReferenceFont& referenceFont() {
    static const ReferenceFont font;
    return font;
}

// What one screen cell shows.
struct RefCell {
    uint8_t glyph = ' ';
    int inverted = 0;
    uint32_t added = 0;  // the added font's code point, 0: the built-in glyph
    int half = 0;
    std::vector<std::pair<uint32_t, int>> marks;  // at most two: code point and half
};

// The length of the well-formed sequence at p (n bytes left), with its code point; 0 when the byte
// there begins none, with *held the bytes that began one before it went wrong (or the text ended).
int32_t referenceSequence(const uint8_t* p, size_t n, uint32_t* cp, int32_t* held) {
    const uint8_t b = p[0];
    int32_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
    *held = 0;
    if (length == 0) return 0;
    uint32_t value = b & (0x7F >> length);
    for (int32_t k = 1; k < length; k++) {
        if ((size_t)k >= n || p[k] < (k == 1 ? low : 0x80) || p[k] > (k == 1 ? high : 0xBF)) {
            *held = k;
            return 0;
        }
        value = value << 6 | (p[k] & 0x3Fu);
    }
    *cp = value;
    return length;
}

// The cells of the page of text at position, shifted by shift columns, on a screen of columns x
// screenRows cells whose page rows (rows of them) start at screen row 1; large: the style with the
// added font.
std::vector<std::vector<RefCell>> referenceCells(const std::string& text, size_t position, int32_t shift,
                                                 int32_t columns, int32_t screenRows, int32_t rows, int large) {
    const ReferenceFont& font = referenceFont();
    std::vector<std::vector<RefCell>> screen((size_t)screenRows, std::vector<RefCell>((size_t)columns));
    const uint8_t* p = (const uint8_t*)text.data();
    const size_t n = text.size();
    int32_t row = 0, column = -shift;
    // The cell at column of the current row, or null when off the screen.
    auto at = [&](int32_t c) -> RefCell* {
        if (c < 0 || c >= columns || row + 1 >= screenRows) return nullptr;
        return &screen[(size_t)row + 1][(size_t)c];
    };
    auto put = [&](uint8_t glyph, int inverted) {
        if (RefCell* cell = at(column)) cell->glyph = glyph, cell->inverted = inverted;
        column++;
    };
    size_t i = position;
    while (i < n && row < rows) {
        const uint8_t b = p[i];
        if (b == 0) break;
        if (b == '\n') {
            row++;
            column = -shift;
            i++;
            continue;
        }
        if (column >= columns) {  // the rest of the line is not shown
            i++;
            continue;
        }
        if (b == '\r') {
            i++;
            continue;
        }
        if (b == '\t') {
            for (int k = 0; k < 4; k++) put(' ', 0);
            i++;
            continue;
        }
        if (b < 0x80) {
            put(b, 0);
            i++;
            continue;
        }
        uint32_t cp = 0;
        int32_t held = 0;
        const int32_t length = referenceSequence(p + i, n - i, &cp, &held);
        if (length == 0) {  // ill-formed, or cut by the text's end: each byte stands alone
            for (int32_t k = 0; k < (held ? held : 1); k++) put(p[i + k], 1);
            i += (size_t)(held ? held : 1);
            continue;
        }
        const size_t start = i;
        i += (size_t)length;
        int32_t glyph = glyphOfCodePoint(cp);
        if (cp == 0xFEFF && start == 0) continue;  // a byte-order mark at the start
        const auto g = font.glyphs.find(cp);
        if (large && (glyph == MissingGlyph || glyph == NoCell) && cp != 0x25A0 && cp != 0xFEFF && g != font.glyphs.end()) {
            const int wide = g->second.second;
            if (font.marks.count(cp)) {  // over the cell or two before it, never left of the line's start
                for (int k = 0; k <= wide; k++) {
                    const int32_t c = column - 1 - wide + k;
                    RefCell* cell = c >= -shift ? at(c) : nullptr;
                    if (!cell) continue;
                    const std::pair<uint32_t, int> mark(cp, wide && k == 1);
                    if (cell->marks.size() < 2) cell->marks.push_back(mark);
                    else cell->marks[1] = mark;
                }
                continue;
            }
            const int whole = column >= 0 && column + 1 + wide <= columns;
            for (int k = 0; k <= wide; k++) {
                if (RefCell* cell = at(column)) {
                    *cell = RefCell{};
                    if (whole) cell->added = cp, cell->half = k;
                }
                column++;
            }
            continue;
        }
        if (glyph == NoCell) continue;
        put((uint8_t)glyph, 0);
    }
    return screen;
}

// The reference frame: the renderer's status bar, then every cell drawn by itself over the
// background, in the order the page's layers have: an inverted cell's fill and glyph, the glyph,
// the marks.
std::vector<uint32_t> referenceFrame(const TestView& tv, const std::vector<std::vector<RefCell>>& screen) {
    const CWin& shown = tv.view->canvas;
    std::vector<uint32_t> pixels((size_t)shown.width * shown.height, BackgroundColour);
    const int32_t cw = shown.cellWidth, ch = shown.cellHeight;
    for (int32_t y = 0; y < ch && y < shown.height; y++)
        for (int32_t x = 0; x < shown.width; x++) pixels[(size_t)y * shown.width + x] = tv.pixel(x, y);
    CWin canvas(shown.width, shown.height, pixels.data());
    canvas.setCellSize(cw, ch);
    const int small = cw < 8;
    const int32_t h = ch > 15 ? 16 : 8;
    uint32_t gradient[8 * 16], flat[8 * 16];
    buildColourBlock(gradient, h, PageTextColour);
    for (uint32_t& c : flat) c = BackgroundColour;
    const ReferenceFont& font = referenceFont();
    for (size_t r = 1; r < screen.size(); r++) {
        for (size_t c = 0; c < screen[r].size(); c++) {
            const RefCell& cell = screen[r][c];
            const int32_t x = (int32_t)c * cw, y = (int32_t)r * ch;
            const char text[2] = {(char)cell.glyph, 0};
            if (cell.inverted) {
                fillRect(&canvas, x, y, x + cw - 1, y + ch - 1, PageTextColour);
                if (small) drawSmallText(&canvas, x, y, BackgroundColour, text);
                else drawGlyphRows(&canvas, x, y, flat, (h == 16 ? font8x16 : font8x8) + cell.glyph * h, h);
            } else if (cell.added) {
                drawGlyphRows(&canvas, x, y, gradient, font.cell(cell.added, cell.half, h).data(), h);
            } else if (small) {
                drawSmallText(&canvas, x, y, PageTextColour, text);
            } else {
                drawGlyphRows(&canvas, x, y, gradient, (h == 16 ? font8x16 : font8x8) + cell.glyph * h, h);
            }
            for (const auto& mark : cell.marks)
                drawGlyphRows(&canvas, x, y, gradient, font.cell(mark.first, mark.second, h).data(), h);
        }
    }
    return pixels;
}

// A random text of lines of mixed scripts, some longer than the widest screen.
std::string randomText(uint32_t seed) {
    std::mt19937 random(seed);
    static const char* const pieces[] = {
        "a", "Z", "7", " ", "~", "\t", "\r", "\x01", "\x1B", "\x7F",                      // ASCII and control bytes
        "\xC3\xA9", "\xC3\xB1", "\xE2\x94\x80", "\xE2\x96\xA0", "\xCE\xB1", "\xCE\xA3",  // code page 437 glyphs
        "\xCE\xB6", "\xCE\xBB", "\xD0\x96", "\xD0\xBF", "\xD1\x8F", "\xD7\x90", "\xD7\xA9",  // Greek, Cyrillic, Hebrew
        "\xD8\xB9", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xEA\xB0\x80", "\xE3\x81\x82",          // Arabic, CJK, Hangul, kana
        "\xEF\xBC\xA1", "\xEF\xBF\xBD", "\xE2\x82\xAC", "\xE2\x88\x9A",                      // fullwidth A, U+FFFD, euro, root
        "\xCC\x81", "\xCC\x88", "\xCD\x9C", "\xD2\x83", "\xD2\x88", "\xD6\xB0", "\xE0\xB8\xB1", "\xE2\x83\x9D",  // marks
        "\xEE\x80\x80", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80",                 // private use, a BOM, an emoji
        "\x80", "\xBF", "\xC0\x80", "\xC3(", "\xE4\xB8" "a", "\xED\xA0\x80", "\xF0\x90\x80", "\xF5", "\xFF",  // ill-formed
    };
    const size_t count = sizeof pieces / sizeof pieces[0];
    std::string text;
    if (seed % 2) text += "\xEF\xBB\xBF";  // a byte-order mark at the start: no cell
    for (int line = 0; line < 120; line++) {
        const int length = (int)(random() % 5 == 0 ? random() % 400 : random() % 70);
        // Most lines are of one script, as text is, some of nothing else; some mix all.
        const size_t script = random() % count;
        const int pure = random() % 3 == 0;
        for (int k = 0; k < length; k++) {
            const size_t piece = pure ? (script + random() % 2) % count
                                 : random() % 3 == 0 ? random() % count : (script + random() % 4) % count;
            text += pieces[piece];
        }
        text += "\n";
    }
    return text;
}

// Compares the frame with the reference pixel by pixel and reports the first few cells that differ,
// with what the reference has in them.
void expectFrameAsReference(const TestView& tv, const std::vector<std::vector<RefCell>>& cells,
                            const std::vector<uint32_t>& expected) {
    const CWin& canvas = tv.view->canvas;
    int failures = 0;
    for (int32_t y = 0; y < canvas.height; y++)
        for (int32_t x = 0; x < canvas.width; x++) {
            const uint32_t want = expected[(size_t)y * canvas.width + x], got = tv.pixel(x, y);
            if (want == got) continue;
            if (failures++ >= 6) continue;
            const int32_t column = x / canvas.cellWidth, row = y / canvas.cellHeight;
            const RefCell* cell = (size_t)row < cells.size() && (size_t)column < cells[(size_t)row].size()
                                      ? &cells[(size_t)row][(size_t)column] : nullptr;
            ADD_FAILURE() << "cell (" << column << ", " << row << ") pixel (" << x % canvas.cellWidth << ", "
                          << y % canvas.cellHeight << ") is " << std::hex << got << ", expected " << want
                          << "; the cell shows glyph " << (cell ? (int)cell->glyph : -1) << (cell && cell->inverted ? " inverted" : "")
                          << " added " << (cell ? cell->added : 0) << " half " << (cell ? cell->half : 0) << " marks "
                          << (cell ? cell->marks.size() : 0);
            for (size_t m = 0; cell && m < cell->marks.size(); m++)
                ADD_FAILURE() << "  mark " << std::hex << cell->marks[m].first << " half " << cell->marks[m].second;
        }
    EXPECT_EQ(failures, 0);
}

}  // namespace

TEST(AddedPage, RandomPagesOfMixedScriptsDrawAsTheReferenceInEveryFontShiftAndStart) {
    DataDirs dirs("/usr/share");
    ASSERT_FALSE(referenceFont().glyphs.empty());
    struct Font { int32_t w, h; };
    const Font fonts[] = {{8, 16}, {8, 8}, {4, 6}};
    for (uint32_t seed = 1; seed <= 6; seed++) {
        const std::string text = randomText(seed);
        // Page starts: the text's start, a line's start further on, and a byte inside a character.
        const size_t lineStart = text.find('\n', text.size() / 3) + 1;
        size_t inside = text.find("\xE4\xB8\xAD", text.size() / 2);
        inside = inside == std::string::npos ? lineStart : inside + 1;
        for (const Font& f : fonts)
            for (int32_t shift : {0, 1, 3, 37})
                for (size_t position : {(size_t)0, lineStart, inside})
                    for (int searched = 0; searched <= 1; searched++) {
                        SCOPED_TRACE(::testing::Message() << "seed " << seed << " font " << f.w << "x" << f.h << " shift "
                                                          << shift << " position " << position << " searched " << searched);
                        TestView tv(640, 400);
                        ASSERT_EQ(loadText(tv.get(), "t", text.c_str()), 1);
                        tv->isText = 1;
                        tv->utf8 = 1;
                        layoutView(tv.get(), f.w, f.h);
                        tv->hShift = shift;
                        tv->position = (int64_t)position;
                        // A pattern the text never holds: the page is drawn over the search marks' layer.
                        if (searched) setPattern(tv.get(), "\x02\x03\x02", 3);
                        formatPage(tv.get());
                        renderFrame(tv.get());
                        const auto cells = referenceCells(text, position, shift, tv->screenColumns, tv->screenRows,
                                                          tv->rows, f.w >= 8);
                        expectFrameAsReference(tv, cells, referenceFrame(tv, cells));
                        if (HasFailure()) return;
                    }
    }
}

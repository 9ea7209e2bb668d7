// Tests of the font tables, the gradient, the clipped glyphs and the two text styles.
//
// Sections: a small sha256; the font tables; the gradient; glyphs; the large style; the small style.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/font.h"

namespace {

// ---- A small sha256 ---------------------------------------------------------------------------

std::string sha256Hex(const uint8_t* data, size_t size) {
    // One constant for each of the 64 rounds; a single wrong digit here would change every digest,
    // which the test of the known digests would show.
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // The message is copied because the padding is appended to it in place.
    std::vector<uint8_t> m(data, data + size);
    // The padding is a 0x80 byte, zeros up to 56 modulo 64, then the eight-byte length, so the
    // total is a whole number of 64-byte blocks. An empty message grows to 1, 56 and then 64
    // bytes; one of 56 bytes has no room left for the length and grows to 57, 120 and then 128.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    // The length counts the bits of the message itself, so it comes from size and not from m,
    // which the padding has already made longer.
    uint64_t bits = (uint64_t)size * 8;
    // The length goes in most significant byte first, as the words of each block are read.
    for (int i = 7; i >= 0; i--) m.push_back((uint8_t)(bits >> (8 * i)));
    // Valid for n from 1 to 31 only: with 0 the left shift would be by 32, which is undefined for
    // a 32-bit value.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    // Each block starts from the state the block before it left in h, so the blocks must be taken
    // in order.
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[64];
        // Bytes are widened to uint32_t before the shift, since a byte of 0x80 or more promoted to
        // int would be shifted into the sign bit.
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)m[block + 4 * i] << 24 | (uint32_t)m[block + 4 * i + 1] << 16 |
                   (uint32_t)m[block + 4 * i + 2] << 8 | m[block + 4 * i + 3];
        // The other 48 words each build on words 2, 7, 15 and 16 places back, so they must be
        // filled in ascending order.
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The rounds work on copies, because the old state is still needed for the sum after them.
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The variables move along by one place, last first, so that each takes its
            // neighbour's old value. t1 and t2 are computed before any of them changes, and e must
            // take d + t1 before d is overwritten.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    // Eight words of eight digits and a final NUL make 65 bytes. Each snprintf may write nine, and
    // its NUL is overwritten by the next word's first digit; the last call starts at 56 and ends
    // exactly at the array's end.
    char hex[65];
    for (int i = 0; i < 8; i++) snprintf(hex + 8 * i, 9, "%08x", h[i]);
    return hex;
}

// ---- Canvas helpers ---------------------------------------------------------------------------

const uint32_t Back = 0x00000080;
// Differs from Back and, having a non-zero top byte, from the colours the tests draw on these
// canvases, so a stray write into a guard cannot go unnoticed by matching it.
const uint32_t Guard = 0xDEADBEEF;
// The guards lie only before the first row and after the last. A write past the side of a middle
// row lands in a neighbouring row instead, and is left to the pixel comparisons to find.
const int32_t GuardPixels = 64;

// A canvas whose pixels lie between two guards in one allocation. The canvas points into memory,
// so memory must not be resized after construction.
struct TestCanvas {
    std::vector<uint32_t> memory;
    CWin canvas;
    TestCanvas(int32_t width, int32_t height)
        : memory((size_t)width * height + 2 * GuardPixels, Guard), canvas(width, height, nullptr) {
        // The address is known only once memory is allocated, so the canvas is built with a null
        // pointer and gets its pixels here.
        canvas.pixels = memory.data() + GuardPixels;
        for (size_t i = 0; i < (size_t)width * height; i++) canvas.pixels[i] = Back;
    }
    // Rows are taken to be canvas.width apart, which holds because the canvas covers its whole
    // buffer. Nothing is checked: a coordinate outside the canvas reads another row or a guard.
    uint32_t at(int32_t x, int32_t y) const { return canvas.pixels[(size_t)y * canvas.width + x]; }
    // One index walks both guards at once, the front one from the start of memory and the back one
    // from its end.
    bool guardsIntact() const {
        for (int32_t i = 0; i < GuardPixels; i++)
            if (memory[i] != Guard || memory[memory.size() - 1 - i] != Guard) return false;
        return true;
    }
    // The canvas as rows of '.' for background and '#' for anything drawn.
    std::string picture() const {
        // A pixel drawn in exactly the Back colour would show as '.', so tests that compare
        // pictures must draw in another colour.
        std::string s;
        for (int32_t y = 0; y < canvas.height; y++) {
            for (int32_t x = 0; x < canvas.width; x++) s += at(x, y) == Back ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

// Ends each line with a newline, the form picture() gives, so that the two strings can be compared
// directly.
std::string rows(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

// The factor of a block entry built from the base colour 0xFFFFFF: (255 x f) >> 8 is f - 1.
int32_t factorOf(uint32_t entry) { return (int32_t)(entry & 0xFF) + 1; }

}  // namespace

// ---- The font tables --------------------------------------------------------------------------

TEST(FontTables, TheLargeFontsHaveTheirPublishedChecksums) {
    // sizeof covers the whole table, so a change to one bit of one glyph, or to the table's size,
    // changes the digest.
    EXPECT_EQ(sha256Hex(font8x8, sizeof font8x8),
              "75c79a7e7fa423dda67ec6d6d76cec86b63f85677726368750c75b0920ddf319");
    EXPECT_EQ(sha256Hex(font8x16, sizeof font8x16),
              "c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a");
}

// The checksums of the fonts mean something only if the helper is right, so it is checked on
// messages of known digest: an empty one, which is padding alone, and one of 56 bytes, whose
// length field spills into a second block and so tests the carrying of the state.
TEST(FontTables, TheSha256HelperGivesTheKnownDigests) {
    EXPECT_EQ(sha256Hex((const uint8_t*)"", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const char* abc = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // two blocks once padded
    EXPECT_EQ(sha256Hex((const uint8_t*)abc, strlen(abc)),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Later tests rely on glyph 219 being full: every pixel of its cell is then drawn, so clipping and
// gradient can be read at any place in it.
TEST(FontTables, EmptyAndFullGlyphsAreWhereCodePage437HasThem) {
    for (int code : {0, 32, 255}) {
        for (int r = 0; r < 8; r++) EXPECT_EQ(font8x8[code * 8 + r], 0) << code;
        for (int r = 0; r < 16; r++) EXPECT_EQ(font8x16[code * 16 + r], 0) << code;
    }
    for (int r = 0; r < 8; r++) EXPECT_EQ(font8x8[219 * 8 + r], 0xFF);
    for (int r = 0; r < 16; r++) EXPECT_EQ(font8x16[219 * 16 + r], 0xFF);
}

struct SmallGlyphCase {
    char code;
    // Written as the test builds it, with one space between rows, since the two are compared as
    // strings.
    const char* rows;  // five rows of three pixels, top first, left first
};

class SmallGlyphs : public ::testing::TestWithParam<SmallGlyphCase> {};

// Asymmetric glyphs: a mirrored, flipped or transposed table shows here.
TEST_P(SmallGlyphs, HoldTheirRowsLeftPixelFirst) {
    const SmallGlyphCase& c = GetParam();
    unsigned char code = (unsigned char)c.code;
    // The table holds codes 33 to 96 as glyphs 0 to 63 and codes 123 to 125 as glyphs 64 to 66:
    // '!' is 0, '`' is 63 and '{' is 64. A lower-case letter has no entry of its own, and this
    // formula would give it a wrong index ('a' would land on 64), so the cases must not use one.
    int glyph = code >= 123 ? code - 123 + 64 : code - 33;
    std::string got;
    for (int i = 0; i < 15; i++) {
        if (i && i % 3 == 0) got += ' ';
        // Each table element is one pixel holding the number 0 or 1, not a packed bit, so fifteen
        // elements make a glyph.
        got += (char)('0' + font3x5[glyph * 15 + i]);
    }
    EXPECT_EQ(got, c.rows) << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmallGlyphs,
    ::testing::Values(SmallGlyphCase{'!', "010 010 010 000 010"}, SmallGlyphCase{'7', "111 001 001 001 001"},
                      SmallGlyphCase{'F', "111 100 110 100 100"}, SmallGlyphCase{'J', "111 001 001 001 011"},
                      SmallGlyphCase{'Q', "111 101 101 111 001"}, SmallGlyphCase{'`', "010 001 000 000 000"},
                      SmallGlyphCase{'{', "011 010 100 010 011"}, SmallGlyphCase{'|', "010 010 010 010 010"},
                      SmallGlyphCase{'}', "110 010 001 010 110"}, SmallGlyphCase{'\\', "100 100 010 001 001"}));

TEST(FontTables, TheSmallMasksByCodeFollowTheTableAndTheCaseRule) {
    for (int code = 0; code < 256; code++) {
        // Stays -1 for a code without a glyph, whose mask must then be 0.
        int glyph = -1;
        if (code >= 33 && code <= 96) glyph = code - 33;
        // Lower-case letters share the upper-case glyphs: 'a' gives 65 - 33 = 32, the same as 'A'.
        if (code >= 'a' && code <= 'z') glyph = code - 'a' + 'A' - 33;
        if (code >= 123 && code <= 125) glyph = code - 123 + 64;
        uint32_t want = 0;
        if (glyph >= 0) {
            // Bit i of a mask is pixel i of the glyph, row i / 3 and column i % 3. For '!', "010
            // 010 010 000 010", bits 1, 4, 7 and 13 are set, which makes 0x2092.
            for (int i = 0; i < 15; i++) {
                // A value above 1 would spill into the bits of later pixels, so it is ruled out
                // before the shift.
                ASSERT_LE(font3x5[glyph * 15 + i], 1) << glyph;
                want |= (uint32_t)font3x5[glyph * 15 + i] << i;
            }
            // A glyph with no pixel set would have the same mask as a code without a glyph.
            EXPECT_NE(want, 0u) << "code " << code;
        }
        ASSERT_EQ(font3x5ByCode[code], want) << "code " << code;
    }
}

// ---- The gradient -----------------------------------------------------------------------------

TEST(ColourBlock, TheTopRowOfTheShortCellRisesFrom192To218) {
    uint32_t block[64];
    buildColourBlock(block, 8, 0xFFFFFF);
    // The factor grows by 3.75 a column and is cut to a whole number: 192, 195.75, 199.5, 203.25
    // and so on up to 218.25.
    const int32_t want[8] = {192, 195, 199, 203, 207, 210, 214, 218};
    for (int col = 0; col < 8; col++) EXPECT_EQ(factorOf(block[col]), want[col]) << col;
}

TEST(ColourBlock, TheCornersHaveTheirFactorsInBothHeights) {
    uint32_t block[128];
    buildColourBlock(block, 8, 0xFFFFFF);
    EXPECT_EQ(factorOf(block[0]), 192);
    EXPECT_EQ(factorOf(block[7]), 218);
    // Each row of the short cell adds 7.875, so the last one starts at 192 + 55.125, cut to 247.
    EXPECT_EQ(factorOf(block[7 * 8]), 247);
    // Without a limit this corner would reach 192 + 55.125 + 26.25, which is above 273; the factor
    // is held at 255.
    EXPECT_EQ(factorOf(block[7 * 8 + 7]), 255);
    buildColourBlock(block, 16, 0xFFFFFF);
    EXPECT_EQ(factorOf(block[0]), 192);
    // In the tall cell the steps are halved, to 1.875 a column and 3.9375 a row: 192 + 13.125
    // gives 205 here, and 192 + 59.0625 gives 251 at the bottom left.
    EXPECT_EQ(factorOf(block[7]), 205);
    EXPECT_EQ(factorOf(block[15 * 8]), 251);
    EXPECT_EQ(factorOf(block[15 * 8 + 7]), 255);
}

// Every entry against the closed form: the running value is monotonic, so cutting it as it grows
// is the same as cutting each value.
TEST(ColourBlock, EveryEntryScalesEachChannelByItsFactor) {
    const uint32_t colour = 0xAB80FF21;  // the top byte is ignored
    const uint32_t r = 0x80, g = 0xFF, b = 0x21;
    for (int32_t h : {8, 16}) {
        uint32_t block[128];
        buildColourBlock(block, h, colour);
        for (int32_t row = 0; row < h; row++)
            for (int32_t col = 0; col < 8; col++) {
                // The factor is counted in 1024ths: 0x30000 is 192, and the steps across and down
                // shrink as the cell grows taller, so both heights cover nearly the same range.
                uint32_t v = 0x30000 + row * (0xFC00 / h) + col * (0x7800 / h);
                // 0x3FC00 is 255 in the same units; the limit must come before the shift that
                // drops the fraction.
                uint32_t f = (v > 0x3FC00 ? 0x3FC00 : v) >> 10;
                // Each channel is scaled and cut by itself, so nothing carries into its neighbour.
                // With the first factor, 192, the channels 0x80, 0xFF and 0x21 become 0x60, 0xBF
                // and 0x18, and the entry is 0x60BF18 with a zero top byte.
                uint32_t want = ((r * f) >> 8) << 16 | ((g * f) >> 8) << 8 | ((b * f) >> 8);
                ASSERT_EQ(block[row * 8 + col], want) << "h " << h << " row " << row << " col " << col;
            }
    }
}

// ---- Glyphs -----------------------------------------------------------------------------------

struct GlyphPlace {
    // The canvas position of the glyph's top-left pixel, which may lie far outside the canvas.
    int32_t x, y;
    bool tall;
    uint8_t code;
};

class ClippedGlyphs : public ::testing::TestWithParam<GlyphPlace> {};

// Each canvas pixel is compared with what the glyph puts there, found pixel by pixel: the entry of
// the block for a set font bit under it, else the old value. The block's entries are all distinct.
TEST_P(ClippedGlyphs, ShowExactlyTheirVisiblePixels) {
    const GlyphPlace& p = GetParam();
    const int32_t h = p.tall ? 16 : 8;
    // Larger than either glyph both ways, so a glyph can lie wholly inside or be cut at one edge
    // alone.
    TestCanvas t(24, 20);
    uint32_t block[128];
    // The low 16 bits are 7 in every entry, so none equals Back, and the upper part tells which
    // row and column a pixel came from.
    for (int i = 0; i < 128; i++) block[i] = 0x00010000u * (uint32_t)(i + 1) + 7;
    if (p.tall)
        drawGlyph8x16(&t.canvas, p.x, p.y, block, p.code);
    else
        drawGlyph8x8(&t.canvas, p.x, p.y, block, p.code);
    const uint8_t* glyph = p.tall ? font8x16 + p.code * 16 : font8x8 + p.code * 8;
    int drawn = 0;
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 24; x++) {
            // Taken in 64 bits because the cases include INT32_MIN and INT32_MAX: 0 - INT32_MIN
            // does not fit in 32 bits.
            int64_t col = (int64_t)x - p.x, row = (int64_t)y - p.y;
            uint32_t want = Back;
            // The range tests come first, so glyph[row] is read only for a row the glyph has. Bit
            // 7 of a row is its leftmost pixel.
            if (col >= 0 && col < 8 && row >= 0 && row < h && (glyph[row] >> (7 - col) & 1))
                want = block[row * 8 + col];
            drawn += want != Back;
            ASSERT_EQ(t.at(x, y), want) << "pixel " << x << "," << y;
        }
    EXPECT_TRUE(t.guardsIntact());
    // Glyphs that touch the canvas show something; those wholly outside show nothing.
    bool touches = p.x > -8 && p.x < 24 && p.y > -h && p.y < 20;
    // This needs a set font bit in the visible part of each glyph that touches the canvas. A new
    // case that shows only a sliver should therefore use the full block, 219, as a letter may be
    // blank there.
    EXPECT_EQ(drawn > 0, touches);
}

// Most edges are tried on both sides of the limit: at x -7 one column still shows and at -8 none,
// at 23 one and at 24 none, and a tall glyph shows one row at y -15 and none at -16. The INT32
// extremes catch sums that would overflow.
INSTANTIATE_TEST_SUITE_P(
    Edges, ClippedGlyphs,
    ::testing::Values(
        GlyphPlace{4, 4, false, 'F'}, GlyphPlace{-3, 2, false, 'F'}, GlyphPlace{-7, 2, false, 219},
        GlyphPlace{-8, 2, false, 219}, GlyphPlace{19, 2, false, 'R'}, GlyphPlace{23, 2, false, 219},
        GlyphPlace{24, 2, false, 219}, GlyphPlace{3, -3, false, 'F'}, GlyphPlace{3, -7, false, 219},
        GlyphPlace{3, -8, false, 219}, GlyphPlace{3, 16, false, 'F'}, GlyphPlace{3, 19, false, 219},
        GlyphPlace{3, 20, false, 219}, GlyphPlace{-3, -3, false, 219}, GlyphPlace{21, 17, false, 219},
        GlyphPlace{5, 1, true, 'J'}, GlyphPlace{5, 16, true, 219}, GlyphPlace{5, 16, true, 'J'},
        GlyphPlace{5, -15, true, 219}, GlyphPlace{5, -16, true, 219}, GlyphPlace{-5, -9, true, 'g'},
        GlyphPlace{20, 10, true, 'y'}, GlyphPlace{INT32_MIN, 0, false, 219},
        GlyphPlace{INT32_MAX, 0, true, 219}, GlyphPlace{0, INT32_MAX, false, 219},
        GlyphPlace{0, INT32_MIN, true, 219}));

TEST(Glyphs, AGlyphAtMinusThreeShowsItsColumnsThreeToSevenInColumnsZeroToFour) {
    TestCanvas t(8, 8);
    uint32_t block[64];
    for (int i = 0; i < 64; i++) block[i] = 0x00100000u + i;
    drawGlyph8x8(&t.canvas, -3, 0, block, 219);
    // The first row shows entries 3 to 7 in columns 0 to 4; columns 5 to 7 must stay as they were.
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++)
            EXPECT_EQ(t.at(x, y), x < 5 ? block[y * 8 + x + 3] : Back) << x << "," << y;
}

TEST(Glyphs, ATallGlyphFourRowsAboveTheBottomShowsItsTopFourRows) {
    TestCanvas t(8, 20);
    uint32_t block[128];
    for (int i = 0; i < 128; i++) block[i] = 0x00100000u + i;
    // Rows 16 to 19 show entries 0 to 31. The glyph's other twelve rows would run past the
    // buffer's end, first of all into the guard, which is why the guards are checked here.
    drawGlyph8x16(&t.canvas, 0, 16, block, 219);
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 8; x++)
            EXPECT_EQ(t.at(x, y), y >= 16 ? block[(y - 16) * 8 + x] : Back) << x << "," << y;
    EXPECT_TRUE(t.guardsIntact());
}

// ---- The large style --------------------------------------------------------------------------

TEST(DrawText, AFullBlockInCyanRunsFromBFBFToFEFE) {
    TestCanvas t(8, 8);
    drawText(&t.canvas, 0, 0, 0x00FFFF, "\xDB");
    // The first factor is 192 and 255 x 192 >> 8 is 191, or 0xBF; the last is 255, which gives
    // 254, or 0xFE. Even the brightest pixel is thus one below the full colour.
    EXPECT_EQ(t.at(0, 0), 0x00BFBFu);
    EXPECT_EQ(t.at(7, 7), 0x00FEFEu);
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++) EXPECT_EQ(t.at(x, y) & 0xFF0000, 0u) << "red at " << x << "," << y;
}

TEST(DrawText, TheTallCellUsesTheTallFontAndItsGradient) {
    TestCanvas t(8, 16);
    t.canvas.setCellSize(8, 16);
    drawText(&t.canvas, 0, 0, 0xFFFFFF, "\xDB");
    EXPECT_EQ(factorOf(t.at(0, 0)), 192);
    // This corner tells the two gradients apart: the short cell would have 218 here.
    EXPECT_EQ(factorOf(t.at(7, 0)), 205);
    EXPECT_EQ(factorOf(t.at(0, 15)), 251);
    EXPECT_EQ(factorOf(t.at(7, 15)), 255);
}

TEST(DrawText, TheFontFollowsTheCellHeight) {
    // 15 and 16 are the two sides of the switch between the fonts. A cell of 6 still shows all
    // eight rows of the short glyph, and one of 20 uses the 16-row glyph.
    for (int32_t cellHeight : {6, 8, 15, 16, 20}) {
        TestCanvas t(8, 16);
        t.canvas.setCellSize(8, cellHeight);
        drawText(&t.canvas, 0, 0, 0xFFFFFF, "A");
        const bool tall = cellHeight > 15;
        for (int32_t y = 0; y < 16; y++)
            for (int32_t x = 0; x < 8; x++) {
                // The test of y < 8 stops the short font from being read beyond 'A', in the rows
                // of the next glyph.
                bool set = tall ? (font8x16['A' * 16 + y] >> (7 - x) & 1)
                                : (y < 8 && (font8x8['A' * 8 + y] >> (7 - x) & 1));
                ASSERT_EQ(t.at(x, y) != Back, set) << "cell height " << cellHeight << " at " << x << "," << y;
            }
    }
}

// Colour 0 is a colour like the others and not a mark for "leave the pixel alone", so it must
// replace Back.
TEST(DrawText, BlackTextDrawsBlackPixelsAndAnEmptyTextDrawsNothing) {
    TestCanvas t(16, 8);
    drawText(&t.canvas, 0, 0, 0, "\xDB");
    drawText(&t.canvas, 8, 0, 0xFFFFFF, "");
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 16; x++) EXPECT_EQ(t.at(x, y), x < 8 ? 0u : Back) << x << "," << y;
}

TEST(DrawText, CharactersAdvanceByTheCellWidthAndRepeatTheGradient) {
    TestCanvas t(30, 8);
    t.canvas.setCellSize(10, 8);
    drawText(&t.canvas, 1, 0, 0x00FFFF, "\xDB\xDB\xDB");  // cells at 1, 11 and 21
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 30; x++) {
            // At x 0 this is -1 % 10, which is -1 and passes for less than 8; the test of x >= 1
            // below is what keeps that column out of the first cell.
            int32_t inCell = (x - 1) % 10;
            bool glyph = x >= 1 && inCell < 8;
            if (!glyph) {
                EXPECT_EQ(t.at(x, y), Back) << x << "," << y;
                continue;
            }
            // Each cell restarts the gradient, so a pixel must equal the one at the same place in
            // the first cell; the two columns between glyphs keep the background.
            EXPECT_EQ(t.at(x, y), t.at(1 + inCell, y)) << x << "," << y;
        }
    EXPECT_EQ(t.at(1, 0), 0x00BFBFu);
    EXPECT_EQ(t.at(28, 7), 0x00FEFEu);
}

TEST(DrawText, TextPastEitherSideIsClippedAndNothingOutsideIsWritten) {
    TestCanvas t(20, 8);
    std::string longText(100, '\xDB');
    drawText(&t.canvas, -12, 0, 0xFFFFFF, longText.c_str());  // cells at -12, -4, 4, 12, 20, ...
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 20; x++) EXPECT_NE(t.at(x, y), Back) << x << "," << y;
    EXPECT_EQ(factorOf(t.at(0, 0)), 192 + 15);  // column 4 of the cell at -4
    EXPECT_EQ(factorOf(t.at(4, 0)), 192);
    EXPECT_TRUE(t.guardsIntact());

    TestCanvas below(16, 8);
    drawText(&below.canvas, 0, 5, 0xFFFFFF, "\xDB\xDB");  // only the glyphs' top three rows show
    EXPECT_EQ(below.picture(), rows({"................", "................", "................",
                                     "................", "................", "################",
                                     "################", "################"}));
    EXPECT_TRUE(below.guardsIntact());
}

// The large style as the plain per-pixel walk: each character in text order, each set font bit of
// its cell that lies on the canvas taking the block's colour for its place in the cell.
void referenceText(std::vector<uint32_t>& out, int32_t width, int32_t height, int32_t cellWidth,
                   int32_t cellHeight, int32_t x, int32_t y, uint32_t colour, const std::string& text) {
    // The same switch as in drawText: 16 rows from a cell height of 16 up, otherwise 8.
    const int32_t h = cellHeight > 15 ? 16 : 8;
    const uint8_t* font = h == 16 ? font8x16 : font8x8;
    uint32_t block[128];
    buildColourBlock(block, h, colour);
    // Kept in 64 bits so that advancing along a long text cannot overflow.
    int64_t at = x;
    // Taken as unsigned char, since codes above 127 would be negative indexes where char is
    // signed.
    for (unsigned char code : text) {
        for (int32_t row = 0; row < h; row++)
            for (int32_t col = 0; col < 8; col++) {
                int64_t px = at + col, py = (int64_t)y + row;
                if (px < 0 || px >= width || py < 0 || py >= height) continue;
                // Where cells are narrower than eight pixels, glyphs overlap and the later
                // character replaces the earlier one's pixels. The order of the text therefore
                // decides the picture.
                if (font[code * h + row] >> (7 - col) & 1) out[(size_t)py * width + px] = block[row * 8 + col];
            }
        // The position advances for characters off the canvas too, so those after them keep their
        // places.
        at += cellWidth;
    }
}

struct TextCase {
    const char* name;
    int32_t width, height, cellWidth, cellHeight, x, y;
};

class TextCases : public ::testing::TestWithParam<TextCase> {};

// Each placement with a text of mixed glyphs and with one of full blocks, whose every pixel shows
// which character and which cell column drew it.
TEST_P(TextCases, DrawLikeThePerPixelWalk) {
    const TextCase& c = GetParam();
    std::string mixed;
    for (int i = 0; i < 40; i++) mixed += (char)(i * 37 % 255 + 1);  // every kind of glyph, no 0
    for (const std::string& text : {mixed, std::string(40, '\xDB')}) {
        TestCanvas t(c.width, c.height);
        // A patterned background shows a pixel that was moved or restored wrongly, which a flat
        // one would hide. Its low byte is 0x80, while the text's blue is at least 178, so a drawn
        // pixel never looks like background.
        for (int32_t i = 0; i < c.width * c.height; i++) t.canvas.pixels[i] = 0x00010000u * (i % 7) + 0x80;
        // The copy must be taken before drawText changes the canvas, as the reference draws over
        // the same background.
        std::vector<uint32_t> want(t.canvas.pixels, t.canvas.pixels + c.width * c.height);
        t.canvas.setCellSize(c.cellWidth, c.cellHeight);
        drawText(&t.canvas, c.x, c.y, 0x00C0FFEE, text.c_str());
        referenceText(want, c.width, c.height, c.cellWidth, c.cellHeight, c.x, c.y, 0x00C0FFEE, text);
        for (int32_t y = 0; y < c.height; y++)
            for (int32_t x = 0; x < c.width; x++)
                ASSERT_EQ(t.at(x, y), want[(size_t)y * c.width + x])
                    << c.name << (text == mixed ? " mixed" : " blocks") << " at " << x << "," << y;
        EXPECT_TRUE(t.guardsIntact()) << c.name;
    }
}

// Forty characters run past the right edge in each case but the one with cell width 0, even in
// "inside", where 320 pixels of text meet a width of 96. In "last cell one short" the eighth
// character starts at 57 and loses just its last column, 64.
INSTANTIATE_TEST_SUITE_P(
    Placements, TextCases,
    ::testing::Values(TextCase{"inside", 96, 20, 8, 8, 0, 4}, TextCase{"cut left", 96, 20, 8, 8, -13, 4},
                      TextCase{"cut right", 61, 20, 8, 8, 3, 4},
                      TextCase{"last cell one short", 64, 20, 8, 8, 1, 4}, TextCase{"cut top", 96, 20, 8, 8, -2, -5},
                      TextCase{"cut bottom", 96, 20, 8, 8, 5, 15}, TextCase{"tall cut top", 96, 20, 8, 16, 1, -9},
                      TextCase{"tall cut bottom right", 77, 20, 8, 16, -4, 11},
                      TextCase{"wide cells", 200, 10, 11, 8, -20, 1},
                      TextCase{"overlapping cells", 64, 10, 4, 8, -6, 1},
                      TextCase{"one cell for all", 16, 10, 0, 8, 5, 1},
                      TextCase{"seven apart", 100, 20, 7, 16, -3, 2},
                      TextCase{"narrower than a glyph", 5, 8, 8, 8, -2, 0}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the blanks are
        // replaced; the names must also stay distinct.
        std::string s = info.param.name;
        for (char& ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// ---- The small style --------------------------------------------------------------------------

TEST(DrawSmallText, DrawsLettersInUpperCaseInFourPixelCells) {
    TestCanvas lower(12, 5), upper(12, 5);
    drawSmallText(&lower.canvas, 0, 0, 0x00FFFF, "abc");
    drawSmallText(&upper.canvas, 0, 0, 0x00FFFF, "ABC");
    const std::string abc = rows({"###.##..###.",  //
                                  "#.#.#.#.#...",  //
                                  "###.##..#...",  //
                                  "#.#.#.#.#...",  //
                                  "#.#.##..###."});
    EXPECT_EQ(lower.picture(), abc);
    EXPECT_EQ(upper.picture(), abc);
    // The first and last drawn pixels have the very colour passed in, without the gradient of the
    // large style.
    EXPECT_EQ(lower.at(0, 0), 0x00FFFFu);  // one flat colour
    EXPECT_EQ(lower.at(10, 4), 0x00FFFFu);
}

TEST(DrawSmallText, BracesAndBarUseTheLastThreeGlyphs) {
    TestCanvas t(12, 5);
    drawSmallText(&t.canvas, 0, 0, 1, "{|}");
    EXPECT_EQ(t.picture(), rows({".##..#..##..",  //
                                 ".#...#...#..",  //
                                 "#....#....#.",  //
                                 ".#...#...#..",  //
                                 ".##..#..##.."}));
}

TEST(DrawSmallText, CharactersWithoutAGlyphTakeAnEmptyCell) {
    TestCanvas reference(12, 5);
    drawSmallText(&reference.canvas, 0, 0, 1, "A B");
    for (const char* blank : {"\x7E", "\x7F", "\x80", "\xFF", "\x01", "\x1F", " "}) {
        TestCanvas t(12, 5);
        // The pieces are joined at run time because in one literal the hex escape would take in
        // the 'B' after it as another digit.
        std::string text = std::string("A") + blank + "B";
        drawSmallText(&t.canvas, 0, 0, 1, text.c_str());
        EXPECT_EQ(t.picture(), reference.picture()) << "code " << (int)(unsigned char)blank[0];
    }
    // The reference is checked too, otherwise the comparisons above would also pass if nothing
    // were drawn.
    EXPECT_EQ(reference.picture(), rows({"###.....##..",  //
                                         "#.#.....#.#.",  //
                                         "###.....##..",  //
                                         "#.#.....#.#.",  //
                                         "#.#.....##.."}));
}

TEST(DrawSmallText, ACharacterPartlyLeftOfTheCanvasIsSkippedWhole) {
    TestCanvas t(8, 5);
    // 'H' at -2 would have its right leg in column 0, yet nothing of it shows. Skipping it does
    // not end the text: 'I' is still drawn at 2.
    drawSmallText(&t.canvas, -2, 0, 1, "HI");
    EXPECT_EQ(t.picture(), rows({"..###...",  //
                                 "...#....",  //
                                 "...#....",  //
                                 "...#....",  //
                                 "..###..."}));
}

struct SmallEndCase {
    int32_t width;
    int32_t x;
    int drawnCells;  // how many of "HHHH" show
};

class SmallTextEnd : public ::testing::TestWithParam<SmallEndCase> {};

// A character is drawn only when it starts before width - 3; the first that does not ends the text.
TEST_P(SmallTextEnd, StopsAtTheFirstCharacterFromWidthMinusThree) {
    const SmallEndCase& c = GetParam();
    TestCanvas t(c.width, 5);
    drawSmallText(&t.canvas, c.x, 0, 1, "HHHH");
    int cells = 0;
    // Counts the cells whose top-left pixel is drawn, which 'H' sets; x - c.x is a multiple of 4
    // only in a cell's first column.
    for (int32_t x = 0; x < c.width; x++) cells += t.at(x, 0) != Back && (x - c.x) % 4 == 0;
    EXPECT_EQ(cells, c.drawnCells) << "width " << c.width << " x " << c.x;
    EXPECT_TRUE(t.guardsIntact());
}

// At width 16 the limit is 13, so starts 0, 4, 8 and 12 all draw. At 15 the limit is 12, and the
// fourth character is left out although its three columns would fit: its blank column must fit as
// well. With x -4 the first is skipped at the left and three remain.
INSTANTIATE_TEST_SUITE_P(Widths, SmallTextEnd,
                         ::testing::Values(SmallEndCase{16, 0, 4}, SmallEndCase{15, 0, 3}, SmallEndCase{12, 0, 3},
                                           SmallEndCase{11, 0, 2}, SmallEndCase{4, 0, 1}, SmallEndCase{3, 0, 0},
                                           SmallEndCase{16, 1, 3}, SmallEndCase{16, -4, 3},
                                           SmallEndCase{16, 13, 0}));

TEST(DrawSmallText, AFullRowOfTheViewerDrawsOneHundredAndSixtyCharacters) {
    TestCanvas t(640, 5);
    // Longer than the row, so the count is set by the canvas: the last character starts at 636,
    // below the limit of 637, fills columns 636 to 638 and leaves 639 blank.
    std::string text(200, 'H');
    drawSmallText(&t.canvas, 0, 0, 1, text.c_str());
    int cells = 0;
    for (int32_t x = 0; x < 640; x += 4) cells += t.at(x, 0) != Back && t.at(x + 2, 0) != Back;
    EXPECT_EQ(cells, 160);
    EXPECT_NE(t.at(638, 4), Back);
    EXPECT_EQ(t.at(639, 4), Back);
    EXPECT_TRUE(t.guardsIntact());
}

TEST(DrawSmallText, ATextThatDoesNotFitVerticallyIsNotDrawnAtAll) {
    struct Case {
        int32_t y;
        bool drawn;
    };
    // The glyph is five rows high on a canvas of eight: y 3 ends on the last row, and y 4 would
    // need a ninth. Adding 5 to INT32_MAX would overflow in 32 bits.
    for (Case c : {Case{3, true}, Case{0, true}, Case{4, false}, Case{-1, false}, Case{8, false},
                   Case{INT32_MAX, false}, Case{INT32_MIN, false}}) {
        TestCanvas t(8, 8);
        drawSmallText(&t.canvas, 0, c.y, 1, "\x23");
        bool any = t.picture().find('#') != std::string::npos;
        EXPECT_EQ(any, c.drawn) << "y " << c.y;
        if (c.drawn) {
            EXPECT_NE(t.at(0, c.y), Back);
            EXPECT_NE(t.at(2, c.y + 4), Back);
        }
        EXPECT_TRUE(t.guardsIntact());
    }
}

// ---- Opaque text bands --------------------------------------------------------------------------

struct BandCase {
    // Here y is the top row of the band, which is cellHeight rows high and may reach below the
    // canvas.
    int32_t width, height, cellWidth, cellHeight, y;
    uint32_t colour;
};

// A row of random cells, three more than the band's columns, with a space at size / spaceAt.
std::string bandCells(const BandCase& c, unsigned* seed, size_t spaceAt) {
    // The extra cells make the text run beyond the right edge and into a partial last column: at
    // width 637 there are 79 whole cells and five pixels more.
    std::string cells((size_t)(c.width / c.cellWidth + 3), ' ');
    for (char& ch : cells) {
        *seed = *seed * 1103515245 + 12345;
        // Gives 1 to 255 and never 0, which would end the text early. The seed lives with the
        // caller, so each case gets another row of cells.
        ch = (char)(1 + (*seed >> 16) % 255);
    }
    // Makes sure of at least one blank cell. spaceAt must be 2 or more, as 1 would index one past
    // the last cell.
    cells[cells.size() / spaceAt] = ' ';
    return cells;
}

// The case's band of cells drawn by drawTextBand into *actual, and into *expected the picture it must
// be: the band filled with the background and the text drawn over it (both canvases grey first).
void drawBandAndFillWithText(const BandCase& c, const std::string& cells, std::vector<uint32_t>* expected,
                             std::vector<uint32_t>* actual) {
    // With the same grey in both, comparing the whole canvases also shows a write outside the
    // band.
    expected->assign((size_t)c.width * c.height, 0x5A5A5A);
    *actual = *expected;
    CWin want(c.width, c.height, expected->data());
    CWin got(c.width, c.height, actual->data());
    want.setCellSize(c.cellWidth, c.cellHeight);
    got.setCellSize(c.cellWidth, c.cellHeight);
    // The corner given is the band's last column and row: y 8 with cells 8 high ends at row 15. It
    // may lie below the canvas, where fillRect cuts it.
    fillRect(&want, 0, c.y, c.width - 1, c.y + c.cellHeight - 1, 0x000080);
    // The style follows the cell width here: 8 or more takes the large font, less the small one.
    if (c.cellWidth >= 8) drawText(&want, 0, c.y, c.colour, cells.c_str());
    else drawSmallText(&want, 0, c.y, c.colour, cells.c_str());
    drawTextBand(&got, c.y, c.colour, 0x000080, cells.data(), (int32_t)cells.size());
}

// The band must be the very picture of filling it with the background and drawing the text over it.
TEST(DrawTextBand, GivesThePixelsOfAFillFollowedByTheText) {
    // The cases include a band ending on the last row (472 + 8 = 480), one with only four of its
    // eight rows on the canvas (96 of 100), a width that is no multiple of the cell, and cells
    // taller than their glyph. With cells 4 high the small glyph's fifth row falls below the band,
    // and must be drawn there too.
    const BandCase cases[] = {
        {640, 480, 8, 8, 8, 0x00FFFF},   {640, 480, 8, 16, 16, 0x00FFFF}, {640, 480, 4, 6, 6, 0x00FFFF},
        {640, 480, 8, 8, 472, 0xFF8040}, {640, 400, 4, 6, 390, 0x123456}, {637, 100, 8, 12, 40, 0x00FFFF},
        {640, 100, 8, 8, 96, 0x00FFFF},  {40, 30, 4, 4, 8, 0xFFFFFF},    {640, 480, 8, 16, 0, 0xABCDEF},
    };
    unsigned seed = 7;
    for (const BandCase& c : cases) {
        std::vector<uint32_t> expected, actual;
        drawBandAndFillWithText(c, bandCells(c, &seed, 2), &expected, &actual);
        EXPECT_EQ(expected, actual) << c.width << "x" << c.height << " cell " << c.cellWidth << "x"
                                    << c.cellHeight << " at " << c.y;
    }
}

TEST(DrawTextBand, EndsTheTextAtItsFirstNulAndFillsTheRestOfTheBand) {
    std::vector<uint32_t> pixels(64 * 8, 0x5A5A5A);
    CWin canvas(64, 8, pixels.data());
    // As many cells as the canvas has columns, with no terminator after them. The full blocks
    // behind the 0 would show at once if the count alone ended the text.
    const char cells[8] = {'\xdb', '\xdb', 0, '\xdb', '\xdb', '\xdb', '\xdb', '\xdb'};
    drawTextBand(&canvas, 0, 0x00FFFF, 0x000080, cells, 8);
    EXPECT_EQ(0x00BFBFu, pixels[0]);          // the full block's top-left pixel
    EXPECT_EQ(0x00FEFEu, pixels[7 * 64 + 15]);  // the second block's bottom-right pixel
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 16; x < 64; x++) ASSERT_EQ(0x000080u, pixels[y * 64 + x]) << x << "," << y;
}

// Text that ends part way along the band, at each count of cells left over from whole groups of
// cells, in each style: the same picture as the fill followed by the text.
TEST(DrawTextBand, TextOfEveryLengthGivesThePixelsOfAFillFollowedByTheText) {
    const BandCase styles[] = {{96, 16, 8, 8, 8, 0x00FFFF}, {96, 32, 8, 16, 16, 0xFF8040}, {48, 12, 4, 6, 6, 0x123456}};
    unsigned seed = 11;
    for (const BandCase& c : styles)
        for (int32_t length = 0; length <= 11; length++) {
            // Each style has 12 columns and so 15 cells, which leaves room for the 0 at any length
            // up to 11 and at least one column without text.
            std::string cells = bandCells(c, &seed, 2);
            // Length 0 leaves a band of background alone.
            cells[(size_t)length] = 0;
            std::vector<uint32_t> expected, actual;
            drawBandAndFillWithText(c, cells, &expected, &actual);
            EXPECT_EQ(expected, actual) << "cell " << c.cellWidth << "x" << c.cellHeight << ", " << length << " cells";
        }
}

// Over an underlay the band must be the very picture of copying the underlay's rows into it and
// drawing the text over them; with a row over the top one, its top row takes the larger colours.
TEST(DrawTextBandOver, GivesThePixelsOfTheUnderlayRowsFollowedByTheText) {
    const BandCase cases[] = {
        {640, 480, 8, 8, 8, 0x00FFFF},   {640, 480, 8, 16, 16, 0x00FFFF}, {640, 480, 4, 6, 6, 0x00FFFF},
        {640, 400, 4, 6, 390, 0x123456}, {637, 100, 8, 12, 40, 0x00FFFF}, {640, 100, 8, 8, 96, 0x00FFFF},
        {40, 30, 4, 4, 8, 0xFFFFFF},
        // An odd number of small cells, and more than 512 of them (the pairs go in pieces of 256).
        {636, 12, 4, 6, 0, 0x00FFFF},    {2100, 12, 4, 6, 6, 0x00FFFF},
        // An odd number of large cells whose bands tile the canvas, with pixel rows below the glyphs;
        // small cells as high as their glyphs.
        {632, 100, 8, 12, 40, 0x00FFFF}, {632, 100, 8, 18, 36, 0xFF8040}, {640, 100, 4, 5, 10, 0x00FFFF},
    };
    unsigned seed = 5;
    // Each case runs first without and then with the row over the top one.
    for (int32_t withOver = 0; withOver < 2; withOver++)
        for (const BandCase& c : cases) {
            const std::string cells = bandCells(c, &seed, 3);
            std::vector<uint32_t> first((size_t)c.width), rest((size_t)c.width), over((size_t)c.width);
            for (int32_t x = 0; x < c.width; x++) {
                // The three rows repeat every 7, 5 and 11 pixels, none of which divides evenly
                // into cells of 4 or 8, so a row used in another's place or shifted by a cell
                // gives a different picture.
                first[x] = x % 7 < 3 ? 0xFF0000 : 0x000080;
                rest[x] = x % 5 < 2 ? 0x808000 : 0x000080;
                over[x] = x % 11 < 4 ? 0x808000 : x % 11 < 6 ? 0xFF0000 : 0x000080;
            }
            std::vector<uint32_t> top(first);
            if (withOver)
                for (int32_t x = 0; x < c.width; x++) top[x] = std::max(first[x], over[x]);
            // Here the larger is taken of the whole pixel value, not channel by channel. At x 0 it
            // is 0xFF0000 over 0x808000, and at x 3 the 0x808000 of the row over replaces
            // 0x000080.
            std::vector<uint32_t> expected((size_t)c.width * c.height, 0x5A5A5A);
            std::vector<uint32_t> actual(expected);
            CWin want(c.width, c.height, expected.data());
            CWin got(c.width, c.height, actual.data());
            want.setCellSize(c.cellWidth, c.cellHeight);
            got.setCellSize(c.cellWidth, c.cellHeight);
            // memcpy does no clipping, so the loop itself must stop at the canvas's last row: the
            // band at 96 of 100 gets four rows. Only the band's first row takes top; all below it
            // take rest.
            for (int32_t row = 0; row < c.cellHeight && c.y + row < c.height; row++)
                memcpy(&expected[(size_t)(c.y + row) * c.width], row == 0 ? top.data() : rest.data(),
                       (size_t)c.width * sizeof(uint32_t));
            if (c.cellWidth >= 8) drawText(&want, 0, c.y, c.colour, cells.c_str());
            else drawSmallText(&want, 0, c.y, c.colour, cells.c_str());
            // The band gets first and over separately and must combine them itself, while the
            // expected picture used the finished top. A null pointer stands for no row over it.
            drawTextBandOver(&got, c.y, c.colour, cells.data(), (int32_t)cells.size(), first.data(), rest.data(),
                             withOver ? over.data() : nullptr);
            EXPECT_EQ(expected, actual) << c.width << "x" << c.height << " cell " << c.cellWidth << "x"
                                        << c.cellHeight << " at " << c.y << (withOver ? " with a row over" : "");
        }
}

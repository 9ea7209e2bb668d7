// Tests of the glyph table and the UTF-8 encoder.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "present/glyphs.h"

// Glyph 0 is left out, which leaves 255 values. The set drops duplicates, so a size of 255 proves
// that no two glyphs share a code point, and the way back from code point to glyph stays
// unambiguous.
TEST(Glyphs, EveryGlyphButTheBlankOneDrawsItsOwnCharacter) {
    std::set<uint16_t> seen;
    for (int g = 1; g < 256; g++) seen.insert(glyphUnicode[g]);
    EXPECT_EQ(seen.size(), 255u);
    for (int g = 1; g < 256; g++) EXPECT_GE(glyphUnicode[g], 0x20) << "glyph " << g;
}

TEST(Glyphs, PrintableAsciiIsItselfAndTheEndsOfTheTableAreTheKnownOnes) {
    for (int g = 0x20; g < 0x7F; g++) EXPECT_EQ(glyphUnicode[g], g);
    EXPECT_EQ(glyphUnicode[0x01], 0x263A);
    EXPECT_EQ(glyphUnicode[0x7F], 0x2302);
    EXPECT_EQ(glyphUnicode[0x80], 0x00C7);
    EXPECT_EQ(glyphUnicode[0xC4], 0x2500);
    EXPECT_EQ(glyphUnicode[0xE1], 0x00DF);
    EXPECT_EQ(glyphUnicode[0xFF], 0x00A0);
}

TEST(Glyphs, CodePointsEncodeAsUtf8OfEachLength) {
    struct Case { uint32_t cp; std::string bytes; };
    // The cases include the edges where the length changes: 0x7F takes one byte and 0x80 two,
    // 0x7FF two and 0x800 three, 0x10000 four.
    const Case cases[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xFC, "\xC3\xBC"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x2500, "\xE2\x94\x80"}, {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[4];
        int n = encodeUtf8(c.cp, out);
        // The longest encoding fills all four bytes of out and leaves no room for a terminator, so
        // the string is built from the returned length.
        EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
    }
    char out[4];
    // The first and last surrogates and the first value past 0x10FFFF have no UTF-8 form, which a
    // length of 0 reports.
    EXPECT_EQ(encodeUtf8(0xD800, out), 0);
    EXPECT_EQ(encodeUtf8(0xDFFF, out), 0);
    EXPECT_EQ(encodeUtf8(0x110000, out), 0);
}

TEST(Glyphs, EveryGlyphIsTheGlyphOfItsOwnCodePointAndAsciiOfItself) {
    for (int g = 1; g < 256; g++) EXPECT_EQ(glyphOfCodePoint(glyphUnicode[g]), g) << "glyph " << g;
    // Control codes go to the glyph of their own number too, so glyph 1 is reached from both 0x01
    // and 0x263A.
    for (uint32_t cp = 1; cp < 0x80; cp++) EXPECT_EQ(glyphOfCodePoint(cp), (int32_t)cp) << cp;
}

TEST(Glyphs, SecondCodePointsFallbacksCombiningMarksAndMissingCharacters) {
    struct Case { uint32_t cp; int32_t glyph; };
    // Ranges are tested at their ends and just outside: 0x0300 and 0x036F give NoCell, 0x02FF and
    // 0x0370 MissingGlyph.
    const Case cases[] = {
        {0x00DF, 0xE1}, {0x03B2, 0xE1}, {0x00B5, 0xE6}, {0x03BC, 0xE6}, {0x03A9, 0xEA}, {0x2126, 0xEA},
        {0x03A3, 0xE4}, {0x2211, 0xE4},
        {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''}, {0x201B, MissingGlyph},
        {0x201C, '"'}, {0x201D, '"'}, {0x201E, '"'}, {0x201F, MissingGlyph},
        {0x200F, MissingGlyph}, {0x2010, '-'}, {0x2013, '-'}, {0x2015, '-'}, {0x2016, MissingGlyph},
        {0x2212, '-'}, {0x2000, ' '}, {0x200A, ' '}, {0x200B, MissingGlyph}, {0x202F, ' '},
        {0x0300, NoCell}, {0x0301, NoCell}, {0x036F, NoCell}, {0x0370, MissingGlyph}, {0x02FF, MissingGlyph},
        {0x00A4, MissingGlyph}, {0x0410, MissingGlyph}, {0x4E2D, MissingGlyph}, {0xFEFF, MissingGlyph},
        {0xFFFD, MissingGlyph}, {0x1F600, MissingGlyph}, {0x10FFFF, MissingGlyph}, {0x2500, 0xC4},
        {0x263A, 0x01}, {0x2302, 0x7F}, {0x00A0, 0xFF}, {0x00C7, 0x80},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphOfCodePoint(c.cp), c.glyph) << std::hex << c.cp;
}

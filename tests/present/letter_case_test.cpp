// The code page 437 letters that any-case find folds, checked against the Unicode case mapping of
// the characters the glyphs draw.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>

#include "present/glyphs.h"
#include "view/pattern.h"

TEST(LetterCase, TwoGlyphsFoldTogetherExactlyWhenTheirCharactersAreOneLetterInTwoCases) {
    if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale for the Unicode case mapping";
    const uint8_t* fold = letters437Fold();
    for (int a = 1; a < 256; a++) {
        for (int b = a + 1; b < 256; b++) {
            const wint_t ua = glyphUnicode[a], ub = glyphUnicode[b];
            // Glyphs 0x01-0x1F and 0x7F draw pictures, not letters.
            const int pictures = a < 32 || b < 32 || a == 127 || b == 127;
            const int oneLetter = !pictures && (towlower(ua) == ub || towlower(ub) == ua);
            EXPECT_EQ(fold[a] == fold[b], oneLetter) << std::hex << a << " " << b;
        }
    }
    setlocale(LC_CTYPE, "C");
}

TEST(LetterCase, InAnyCaseEveryLetterOfAPairMatchesTheUtf8OfBothItsCharactersAndNoOther) {
    const uint8_t* fold = letters437Fold();
    int32_t pairs = 0;
    for (int g = 0x80; g < 256; g++) {
        const uint8_t glyph = (uint8_t)g;
        SearchPattern p;
        compileUtf8Pattern(&p, &glyph, 1, fold);
        for (int h = 0x80; h < 256; h++) {
            char bytes[4];
            const int n = encodeUtf8(glyphUnicode[h], bytes);
            const int match = n == p.length && matchesAt(&p, (const uint8_t*)bytes);
            EXPECT_EQ(match, fold[g] == fold[h]) << std::hex << g << " " << h;
            pairs += match && g != h;
        }
    }
    EXPECT_EQ(pairs, 2 * 10);  // each of the ten pairs both ways
}

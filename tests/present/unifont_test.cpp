// Tests of the Unifont reader: well-formed and damaged glyph files, the combining marks, and the
// search for the installed font under the data folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "present/unifont.h"
#include "support/data_dirs.h"
#include "support/temp_dir.h"

namespace {

// Owns a zeroed font for one test. The destructor body runs before the members are destroyed, so
// unifontFree still sees the struct that the pointer deletes afterwards.
struct FontHolder {
    std::unique_ptr<Unifont> font{new Unifont{}};
    ~FontHolder() { unifontFree(font.get()); }
};

// The glyph of cp as the file writes it (a row of a wide glyph its left byte, then its right), from
// the font's 16-row cells.
std::string rowsOf(const Unifont* font, uint32_t cp, int32_t* wide) {
    const int32_t cells = unifontGlyphCells(font, cp);
    const uint8_t* left = unifontCell(font, cp, 0, 16);
    const uint8_t* right = unifontCell(font, cp, 1, 16);
    // Here wide is left unset, so callers may pass an uninitialised variable when they expect
    // "none". The right half must be non-null for a narrow glyph too, or that glyph would be
    // reported as missing.
    if (cells == 0 || !left || !right) return "none";
    *wide = cells == 2;
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int r = 0; r < 16; r++)
        for (int half = 0; half <= *wide; half++) {
            const uint8_t b = (half ? right : left)[r];
            // The high four bits come first: 0x3C becomes '3', then 'C'.
            hex += {digits[b >> 4], digits[b & 15]};
        }
    return hex;
}

// A narrow glyph is 32 digits, 16 rows of one byte; a wide one is 64 digits, 16 rows of two.
const std::string narrowA = "00000000183C66C3C3FFC3C3C3C30000";
const std::string wideB = "0000FFFF80018001800180018001800180018001800180018001FFFF00000000";

}  // namespace

TEST(Unifont, NarrowAndWideGlyphsAreReadWithTheirWidth) {
    TempDir dir;
    // The three lines end in three ways: a line feed, a carriage return with a line feed, and the
    // end of the file.
    const std::string hex = dir.file("u.hex", "0041:" + narrowA + "\n4E00:" + wideB + "\r\n00e9:" +
                                                  std::string(32, 'f'));  // lower case, no final line feed
    FontHolder h;
    ASSERT_EQ(unifontRead(h.font.get(), hex.c_str(), nullptr), 1);
    int32_t wide = -1;
    EXPECT_EQ(rowsOf(h.font.get(), 0x41, &wide), narrowA);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(rowsOf(h.font.get(), 0x4E00, &wide), wideB);
    EXPECT_EQ(wide, 1);
    EXPECT_EQ(rowsOf(h.font.get(), 0xE9, &wide), std::string(32, 'F'));
    EXPECT_EQ(rowsOf(h.font.get(), 0x42, &wide), "none");
    // 0x10041 has the same low 16 bits as 0x41, so a look-up that cut the code point to 16 bits
    // would find the A.
    EXPECT_EQ(rowsOf(h.font.get(), 0x10041, &wide), "none");
    EXPECT_EQ(h.font->glyphs, 3);
}

TEST(Unifont, DamagedLinesArePassedOverAndTheGoodOnesAroundThemKept) {
    TempDir dir;
    const std::string lines[] = {
        "0041:" + narrowA,                        // good
        "0042:" + narrowA.substr(0, 31),          // a short line
        "0043:" + narrowA.substr(0, 30) + "G0",   // a bad digit
        "0041:" + wideB,                          // a code point twice: the first stays
        "0044" + narrowA,                         // no colon
        ":" + narrowA,                            // no code point
        "1234567:" + narrowA,                     // seven digits
        "10000:" + narrowA,                       // past the plane
        "0045:" + narrowA + "00",                 // 34 digits
        "0046:" + std::string(500, '0'),          // a line longer than any glyph's
        "",                                       // an empty line
        "0047:" + narrowA,                        // good, after all of them
        "0048:",                                  // cut after the colon, at the end
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Without the final line feed the file ends right at the colon of "0048:".
    text.pop_back();
    const std::string hex = dir.file("bad.hex", text);
    FontHolder h;
    ASSERT_EQ(unifontRead(h.font.get(), hex.c_str(), nullptr), 1);
    int32_t wide = -1;
    EXPECT_EQ(rowsOf(h.font.get(), 0x41, &wide), narrowA);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(rowsOf(h.font.get(), 0x47, &wide), narrowA);
    // Besides the damaged lines' own code points, this asks for the places a wrongly cut number
    // would fill: 0x4567 is the low 16 bits of 0x1234567, and 0 is what 0x10000 or an absent code
    // point would give.
    for (uint32_t cp : {0x42u, 0x43u, 0x44u, 0x45u, 0x46u, 0x48u, 0x4567u, 0x0u})
        EXPECT_EQ(rowsOf(h.font.get(), cp, &wide), "none") << std::hex << cp;
    // The second line for 0041 is not counted, so only 0041 and 0047 remain.
    EXPECT_EQ(h.font->glyphs, 2);
}

TEST(Unifont, AFileCutInTheMiddleOfALineKeepsTheLinesBeforeIt) {
    TempDir dir;
    // The cut leaves 40 digits, more than a narrow glyph has, so the line must not be taken for a
    // narrow glyph with something after it.
    const std::string hex = dir.file("cut.hex", "0041:" + narrowA + "\n4E00:" + wideB.substr(0, 40));
    FontHolder h;
    ASSERT_EQ(unifontRead(h.font.get(), hex.c_str(), nullptr), 1);
    int32_t wide;
    EXPECT_EQ(rowsOf(h.font.get(), 0x41, &wide), narrowA);
    EXPECT_EQ(rowsOf(h.font.get(), 0x4E00, &wide), "none");
}

TEST(Unifont, TheCombiningListMarksItsCodePointsAndPassesOverBadLines) {
    TempDir dir;
    const std::string hex = dir.file("u.hex", "0301:" + narrowA + "\n");
    // The number after the colon may be -8, 0 or -12; each makes a mark. 05B0 and 20DD have no
    // glyph in the font file, so marks do not depend on glyphs.
    const std::string marks = dir.file("c.txt", "0301:-8\n05B0:0\nzz:-8\n20DD:-12\n12345678:-8\n:-8\n");
    FontHolder h;
    ASSERT_EQ(unifontRead(h.font.get(), hex.c_str(), marks.c_str()), 1);
    EXPECT_TRUE(unifontIsMark(h.font.get(), 0x301));
    EXPECT_TRUE(unifontIsMark(h.font.get(), 0x5B0));
    EXPECT_TRUE(unifontIsMark(h.font.get(), 0x20DD));
    EXPECT_FALSE(unifontIsMark(h.font.get(), 0x300));
    EXPECT_FALSE(unifontIsMark(h.font.get(), 0x41));
    EXPECT_FALSE(unifontIsMark(h.font.get(), 0x12345678));
}

TEST(Unifont, AMissingFileIsNotReadAndAMissingCombiningListMarksNothing) {
    TempDir dir;
    FontHolder h;
    EXPECT_EQ(unifontRead(h.font.get(), dir.file("absent.hex").c_str(), nullptr), 0);
    int32_t wide;
    // After a failed read the font can still be asked, and answers that it has no glyph.
    EXPECT_EQ(rowsOf(h.font.get(), 0x41, &wide), "none");
    const std::string hex = dir.file("u.hex", "0301:" + narrowA + "\n");
    FontHolder g;
    ASSERT_EQ(unifontRead(g.font.get(), hex.c_str(), dir.file("absent.txt").c_str()), 1);
    EXPECT_FALSE(unifontIsMark(g.font.get(), 0x301));
}

TEST(Unifont, TheInstalledFontIsTheFirstFoundUnderTheDataFolders) {
    TempDir empty, first, second;
    std::filesystem::create_directories(first.file("unifont"));
    std::filesystem::create_directories(second.file("unifont"));
    writeFile(first.file("unifont/unifont.hex"), "0041:" + narrowA + "\n");
    writeFile(first.file("unifont/plane00-combining.txt"), "0041:-8\n");
    writeFile(second.file("unifont/unifont.hex"), "0042:" + narrowA + "\n");
    // A relative entry, an empty entry and a folder without the font come before the first good
    // one, and the search must get past all three.
    const std::string dirs = "relative/path::" + empty.path + ":" + first.path + ":" + second.path;
    // Declared after the folders, so it is destroyed first: the variable is restored and the font
    // forgotten while the folders still exist.
    DataDirs set(dirs.c_str());
    const Unifont* font = installedUnifont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font, installedUnifont());  // read once
    int32_t wide;
    EXPECT_EQ(rowsOf(font, 0x41, &wide), narrowA);
    // 0x42 is only in the second folder's font, so this shows that the fonts found are not merged.
    EXPECT_EQ(rowsOf(font, 0x42, &wide), "none");
    EXPECT_TRUE(unifontIsMark(font, 0x41));
}

TEST(Unifont, DataFoldersWithoutTheFontGiveNone) {
    TempDir empty;
    // Setting the folders also forgets a font found earlier, which could otherwise be returned
    // here.
    DataDirs set(empty.path.c_str());
    EXPECT_EQ(installedUnifont(), nullptr);
}

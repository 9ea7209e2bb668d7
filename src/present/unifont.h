// The glyphs Unifont adds to the built-in fonts: read once from the installed font's text file (lines
// "XXXX:" and 32 or 64 hexadecimal digits, 8 x 16 or 16 x 16 pixels), looked up by code point, with
// its list of combining marks (lines "XXXX:N").
#pragma once
#include <cstdint>

// A loaded font: every code point of the Basic Multilingual Plane indexed into one block of glyph
// rows. A narrow glyph is 16 bytes (one a pixel row, bit 7 the leftmost pixel), a wide one 32 (two a
// row: the left eight pixels, then the right eight).
struct Unifont {
    uint32_t index[65536];      // 0: no glyph; else its first byte in rows divided by 16, shifted
                                // left once, with bit 0 set for a wide glyph
    uint8_t combining[65536 / 8];  // bit cp % 8 of byte cp / 8: cp is a combining mark
    uint8_t* rows;              // the glyph rows; owned. The first 16 bytes hold no glyph
    int64_t rowsUsed, rowsCapacity;
    int32_t glyphs;             // glyphs taken in
};

// Reads the font file at hexPath, and the combining marks at combiningPath (may be null or missing:
// then no character is a mark), into font, which must be zeroed. A line that is not one code point
// of at most six hexadecimal digits below 0x10000, a colon and 32 or 64 hexadecimal digits is passed
// over, and so is a code point given again. Returns 1 when the font file was read, 0 when it could
// not be opened or read or memory ran out (font then holds no glyph).
int unifontRead(Unifont* font, const char* hexPath, const char* combiningPath);
// Frees the rows of a font read by unifontRead.
void unifontFree(Unifont* font);
// The rows of the glyph of cp (16 or 32 bytes), with *wide set to 1 for a 16-pixel-wide glyph; null
// when the font has none.
inline const uint8_t* unifontRows(const Unifont* font, uint32_t cp, int32_t* wide) {
    if (cp > 0xFFFF || !font->rows) return nullptr;
    const uint32_t entry = font->index[cp];
    if (!entry) return nullptr;
    *wide = (int32_t)(entry & 1);
    return font->rows + (int64_t)(entry >> 1) * 16;
}
// 1 when the font lists cp as a combining mark.
inline int unifontIsMark(const Unifont* font, uint32_t cp) {
    return cp <= 0xFFFF && (font->combining[cp >> 3] >> (cp & 7) & 1);
}

// The installed font of the process (installedUnifont): found at the first call as unifont/unifont.hex (and
// unifont/plane00-combining.txt beside it) under the first folder of XDG_DATA_DIRS (default
// /usr/local/share:/usr/share) that holds it, read once. Returns null when none is installed or
// it could not be read; later calls answer at once.
const Unifont* findInstalledUnifont();
// The process's font as findInstalledUnifont found it: looked for once.
extern const Unifont* unifontFound;
extern int unifontLookedFor;
inline const Unifont* installedUnifont() { return unifontLookedFor ? unifontFound : findInstalledUnifont(); }
// Forgets the installed font, so that the next installedUnifont looks for it again (for tests that
// change XDG_DATA_DIRS).
void forgetInstalledUnifont();

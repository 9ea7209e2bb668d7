// The glyphs Unifont adds to the built-in fonts: read once from the installed font's text file (lines
// "XXXX:" and 32 or 64 hexadecimal digits, 8 x 16 or 16 x 16 pixels), looked up by code point, with
// its list of combining marks (lines "XXXX:N").
#pragma once
#include <cstdint>

// A loaded font: every code point of the Basic Multilingual Plane indexed into one block of glyph
// cells, each in the forms a text cell draws: for a narrow glyph its 16 pixel rows (one byte a row,
// bit 7 the leftmost pixel) and then its 8 squeezed rows (row i the or of rows 2i and 2i + 1), 24
// bytes; for a wide glyph the 16 rows of its left eight pixels, the 16 of its right eight, then the
// 8 squeezed rows of each, 48 bytes. So a cell's rows are found by one look-up in the index.
struct Unifont {
    uint32_t index[65536];      // 0: no glyph; else the glyph's first byte in cells divided by 8,
                                // shifted left by 2, with bit 0 set for a wide glyph and bit 1 for a
                                // combining mark
    uint8_t combining[65536 / 8];  // bit cp % 8 of byte cp / 8: cp is a combining mark
    uint8_t* cells;             // the glyph cells; owned. The first 48 bytes hold no glyph (all clear)
    int64_t cellsUsed, cellsCapacity;
    int32_t glyphs;             // glyphs taken in
    uint32_t runCells[0x800];   // what a decoded run puts for each code point below 0x800
    uint8_t runWhole[64];       // [b - 0xC0] for a lead byte b: 1 when every character it begins shows
                                // the font's glyph in one cell (none has its own): a run takes them all
};
const uint32_t UnifontWide = 1, UnifontMark = 2;  // the flags of an index entry
// An entry of runCells: 0 when a run of one-cell characters cannot take the character (a combining
// mark of the built-in glyphs, or one without a glyph of its own whose glyph of the font is wide or a
// mark, or an ASCII one without a glyph); else
// RunCellTaken, the glyph of its cell in bits 16-23 and, in the low 16 bits, its code point when
// the cell shows the font's glyph, 0 when it shows its own glyph or the square.
const uint32_t RunCellTaken = 1u << 31;

// Reads the font file at hexPath, and the combining marks at combiningPath (may be null or missing:
// then no character is a mark), into font, which must be zeroed. A line that is not one code point
// of at most six hexadecimal digits below 0x10000, a colon and 32 or 64 hexadecimal digits is passed
// over, and so is a code point given again. Returns 1 when the font file was read, 0 when it could
// not be opened or read or memory ran out (font then holds no glyph).
int unifontRead(Unifont* font, const char* hexPath, const char* combiningPath);
// Frees the cells of a font read by unifontRead.
void unifontFree(Unifont* font);
// The cells the glyph of cp takes: 1, 2 for a wide glyph, 0 when the font has none.
inline int32_t unifontGlyphCells(const Unifont* font, uint32_t cp) {
    if (cp > 0xFFFF || !font->cells) return 0;
    const uint32_t entry = font->index[cp];
    return entry ? 1 + (int32_t)(entry & UnifontWide) : 0;
}
// The h rows (16, or 8 squeezed) of the left half (half 0) or the right half (1) of the glyph of cp;
// all clear for the right half of a narrow glyph; null when the font has none.
inline const uint8_t* unifontCell(const Unifont* font, uint32_t cp, int32_t half, int32_t h) {
    if (cp > 0xFFFF || !font->cells) return nullptr;
    const uint32_t entry = font->index[cp];
    if (!entry) return nullptr;
    const uint32_t wide = entry & UnifontWide;
    if (half && !wide) return font->cells;
    const uint8_t* glyph = font->cells + (int64_t)(entry >> 2) * 8;
    return h == 16 ? glyph + half * 16 : glyph + (16 << wide) + half * 8;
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

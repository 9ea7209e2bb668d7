// Code page 437 glyphs and Unicode: the character each glyph of the built-in fonts draws, and UTF-8.
#pragma once
#include <cstdint>

// The Unicode code point each of the 256 glyphs draws. Glyph 0 draws nothing and reads as a space;
// 0x01-0x1F and 0x7F are the pictures (smiling face ... house), 0x80-0xFF the usual code page 437
// letters, lines and symbols.
extern const uint16_t glyphUnicode[256];

const int32_t NoCell = -1;          // glyphOfCodePoint: a combining mark, which takes no cell
const int32_t MissingGlyph = 0xFE;  // the small square shown for a character without a glyph
// The glyph of every code point below 0x800 (all two-byte characters) and from GlyphHighStart on
// for 0x800 more (the three-byte stretch that holds every other character the glyphs draw):
// MissingGlyph where there is none, 0 for a combining mark.
const uint32_t GlyphStretch = 0x800, GlyphHighStart = 0x2000;
struct GlyphTables {
    uint8_t low[GlyphStretch];
    uint8_t high[GlyphStretch];
};
extern const GlyphTables glyphTables;

// The glyph (0x01..0xFF) that shows code point cp: every code point of glyphUnicode but U+0000 (the
// printable ASCII range as itself, 0x01-0x1F and 0x7F as themselves and as their pictures), a
// second code point where Unicode has two for one glyph (beta, mu, ohm, summation), the nearest
// ASCII character for quotation marks, dashes, minus and spaces of other widths; NoCell for a
// combining mark (U+0300-U+036F); MissingGlyph for anything else.
inline int32_t glyphOfCodePoint(uint32_t cp) {
    // Both looked up, one chosen: no branch on the character's stretch, which text mixes freely.
    const uint8_t low = glyphTables.low[cp & (GlyphStretch - 1)];
    const uint8_t high = glyphTables.high[(cp - GlyphHighStart) & (GlyphStretch - 1)];
    const uint8_t glyph = cp < GlyphStretch ? low : cp - GlyphHighStart < GlyphStretch ? high : MissingGlyph;
    return glyph ? glyph : NoCell;
}

// Writes code point cp (at most U+10FFFF, no surrogate) as UTF-8 into out (room for 4 bytes).
// Returns the bytes written (1 to 4), or 0 when cp is no Unicode scalar value.
int encodeUtf8(uint32_t cp, char* out);

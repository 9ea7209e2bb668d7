// Code page 437 glyphs and Unicode: the character each glyph of the built-in fonts draws (glyphUnicode),
// the glyph of a character, and UTF-8.
#pragma once
#include <cstdint>

#include "canvas/glyph_unicode.h"
#include "content/utf8.h"

const int32_t NoCell = -1;          // glyphOfCodePoint: a combining mark, which takes no cell
const int32_t MissingGlyph = 0xFE;  // the small square shown for a character without a glyph
// The glyph of every code point below 0x800 (all two-byte characters) and from GlyphHighStart on
// for 0x1000 more (the three-byte characters that begin with E2, which hold every other character
// the glyphs draw): MissingGlyph where there is none, 0 for a combining mark. The two tables lie one
// after the other, so that the high one can be reached from the low one.
const uint32_t GlyphStretch = 0x800, GlyphHighStart = 0x2000, GlyphHighStretch = 0x1000;
struct GlyphTables {
    uint8_t low[GlyphStretch];
    uint8_t high[GlyphHighStretch];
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
    const uint8_t high = glyphTables.high[(cp - GlyphHighStart) & (GlyphHighStretch - 1)];
    const uint8_t glyph = cp < GlyphStretch ? low : cp - GlyphHighStart < GlyphHighStretch ? high : MissingGlyph;
    return glyph ? glyph : NoCell;
}

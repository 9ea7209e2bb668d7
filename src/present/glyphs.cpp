// Code page 437 glyphs and Unicode: the glyph of a code point.
#include "present/glyphs.h"

namespace {

constexpr void setGlyph(GlyphTables& t, uint32_t cp, uint8_t glyph) {
    if (cp < GlyphStretch) t.low[cp] = glyph;
    else if (cp >= GlyphHighStart && cp - GlyphHighStart < GlyphHighStretch) t.high[cp - GlyphHighStart] = glyph;
}

constexpr GlyphTables makeGlyphTables() {
    GlyphTables t{};
    for (uint32_t k = 0; k < GlyphStretch; k++) t.low[k] = MissingGlyph;
    for (uint32_t k = 0; k < GlyphHighStretch; k++) t.high[k] = MissingGlyph;
    for (uint32_t cp = 0x300; cp <= 0x36F; cp++) t.low[cp] = 0;  // combining marks take no cell
    // Below 0x80 every code point is its own byte: the control bytes keep their pictures.
    for (uint32_t cp = 1; cp < 0x80; cp++) t.low[cp] = (uint8_t)cp;
    for (uint32_t g = 0x80; g < 256; g++) setGlyph(t, glyphUnicode[g], (uint8_t)g);
    for (uint32_t g = 1; g < 0x20; g++) setGlyph(t, glyphUnicode[g], (uint8_t)g);
    setGlyph(t, 0x2302, 0x7F);
    // The second code point of a glyph that Unicode has twice.
    setGlyph(t, 0x03B2, 0xE1);  // beta, drawn as sharp s
    setGlyph(t, 0x03BC, 0xE6);  // mu, drawn as micro sign
    setGlyph(t, 0x2126, 0xEA);  // ohm sign, drawn as omega
    setGlyph(t, 0x2211, 0xE4);  // n-ary summation, drawn as sigma
    // Common characters without a glyph of their own: the nearest ASCII one.
    for (uint32_t cp = 0x2018; cp <= 0x201A; cp++) setGlyph(t, cp, '\'');
    for (uint32_t cp = 0x201C; cp <= 0x201E; cp++) setGlyph(t, cp, '"');
    for (uint32_t cp = 0x2010; cp <= 0x2015; cp++) setGlyph(t, cp, '-');
    setGlyph(t, 0x2212, '-');
    for (uint32_t cp = 0x2000; cp <= 0x200A; cp++) setGlyph(t, cp, ' ');
    setGlyph(t, 0x202F, ' ');
    return t;
}

}  // namespace

constexpr GlyphTables glyphTables = makeGlyphTables();

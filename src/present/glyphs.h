// Code page 437 glyphs and Unicode: the character each glyph of the built-in fonts draws, and UTF-8.
#pragma once
#include <cstdint>

// The Unicode code point each of the 256 glyphs draws. Glyph 0 draws nothing and reads as a space;
// 0x01-0x1F and 0x7F are the pictures (smiling face ... house), 0x80-0xFF the usual code page 437
// letters, lines and symbols.
extern const uint16_t glyphUnicode[256];
// Writes code point cp (at most U+10FFFF, no surrogate) as UTF-8 into out (room for 4 bytes).
// Returns the bytes written (1 to 4), or 0 when cp is no Unicode scalar value.
int encodeUtf8(uint32_t cp, char* out);

// UTF-8 as the Unicode standard's table of well-formed byte sequences has it (no overlong forms, no
// surrogates, nothing above U+10FFFF): a decoder fed one byte at a time, and a validity check of a
// content fed block by block.
#pragma once
#include <cstdint>

// A character being decoded. All zero: between characters.
struct Utf8Decoder {
    uint32_t codePoint;  // the bits gathered so far
    int32_t held;        // bytes of the sequence taken so far (0: none)
    int32_t wanted;      // continuation bytes still wanted
    uint8_t low, high;   // the range the next continuation byte must lie in
};

enum Utf8Step : int32_t {
    Utf8Char = 0,    // the byte ended a character: codePoint holds it, and held its length in bytes
    Utf8More = 1,    // the byte began or continued a sequence that is not complete yet
    Utf8Broken = 2,  // the bytes held (held of them) begin no well-formed sequence and the byte given
                     // was not taken: each held byte stands alone, and the byte is fed again
    Utf8Stray = 3,   // the byte itself begins no well-formed sequence (80-C1, F5-FF); it was taken
};

// Feeds one byte. The decoder is left between characters after Utf8Char, Utf8Broken and Utf8Stray.
inline Utf8Step utf8Feed(Utf8Decoder* d, uint8_t b) {
    if (d->wanted == 0) {
        d->held = 1;
        if (b < 0x80) {
            d->codePoint = b;
            return Utf8Char;
        }
        d->low = 0x80;
        d->high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            d->codePoint = b & 0x1Fu;
            d->wanted = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            d->codePoint = b & 0x0Fu;
            d->wanted = 2;
            if (b == 0xE0) d->low = 0xA0;   // no overlong form
            if (b == 0xED) d->high = 0x9F;  // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            d->codePoint = b & 0x07u;
            d->wanted = 3;
            if (b == 0xF0) d->low = 0x90;   // no overlong form
            if (b == 0xF4) d->high = 0x8F;  // nothing above U+10FFFF
        } else {
            d->held = 0;
            return Utf8Stray;
        }
        return Utf8More;
    }
    if (b < d->low || b > d->high) {
        d->wanted = 0;
        return Utf8Broken;
    }
    d->codePoint = d->codePoint << 6 | (b & 0x3Fu);
    d->held++;
    d->low = 0x80;
    d->high = 0xBF;
    return --d->wanted == 0 ? Utf8Char : Utf8More;
}

// The character at *p (before end), which *p moves past: its code point, or U+FFFD for bytes that
// begin no well-formed sequence (the longest start of one counts as one, as the standard advises)
// and for a sequence cut by end. The one decoder of texts that are not a content: typed text, the
// window title.
inline uint32_t utf8Next(const uint8_t** p, const uint8_t* end) {
    Utf8Decoder d{};
    for (const uint8_t* s = *p; s < end; s++) {
        const Utf8Step step = utf8Feed(&d, *s);
        if (step == Utf8More) continue;
        *p = step == Utf8Broken ? s : s + 1;  // a broken sequence leaves the byte that broke it
        return step == Utf8Char ? d.codePoint : 0xFFFD;
    }
    *p = end;
    return 0xFFFD;
}

// The character that begins at p, when the n bytes there hold all of it and it is well-formed:
// returns its length (2 to 4) with its code point in *cp. Returns 0 for anything else (an ASCII
// byte, a sequence cut by the end of the n bytes, an ill-formed one); utf8Feed handles those.
inline int32_t utf8Whole(const uint8_t* p, int64_t n, uint32_t* cp) {
    const uint8_t b = p[0];
    if (b >= 0xC2 && b <= 0xDF) {
        if (n < 2 || (p[1] & 0xC0) != 0x80) return 0;
        *cp = (uint32_t)(b & 0x1F) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return 0;  // overlong, surrogate
        *cp = (uint32_t)(b & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return 0;  // overlong, too large
        *cp = (uint32_t)(b & 0x07) << 18 | (uint32_t)(p[1] & 0x3F) << 12 | (uint32_t)(p[2] & 0x3F) << 6 |
              (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// The validity check of a content fed in blocks in file order, each with the offset of its first
// byte; the record carries a sequence cut by a block's end over to the next block.
struct Utf8Check {
    int64_t firstBad;       // offset of the first byte that begins no well-formed sequence; -1: none
    int64_t sequenceStart;  // offset of the sequence in progress
    int32_t multiByte;      // a multi-byte sequence was seen (before firstBad)
    Utf8Decoder decoder;
};

// A check before the first byte.
Utf8Check utf8CheckStart();
// Checks the n bytes at p, the first of them at offset. Stops looking once a bad byte is found.
void utf8CheckBlock(Utf8Check* check, const uint8_t* p, int64_t n, int64_t offset);
// The content ended: a sequence still in progress is bad at its start.
void utf8CheckEnd(Utf8Check* check);
// 1 when the n bytes at p are well-formed UTF-8 with at least one multi-byte sequence; a sequence
// cut by their end counts as well-formed (and as multi-byte). Else 0.
int looksLikeUtf8(const uint8_t* p, int64_t n);
// Writes code point cp (at most U+10FFFF, no surrogate) as UTF-8 into out (room for 4 bytes).
// Returns the bytes written (1 to 4), or 0 when cp is no Unicode scalar value.
int encodeUtf8(uint32_t cp, char* out);

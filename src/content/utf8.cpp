// The UTF-8 validity check of a content fed block by block, the test of a file's first window, and
// the encoder.
#include "content/utf8.h"

#include <cstring>

Utf8Check utf8CheckStart() {
    Utf8Check check{};
    check.firstBad = -1;
    return check;
}

// The index of the first byte from i on that is 0x80 or more, or n: eight bytes a step.
static int64_t skipAscii(const uint8_t* p, int64_t i, int64_t n) {
    for (; i + 16 <= n; i += 16) {
        uint64_t a, b;
        memcpy(&a, p + i, 8);
        memcpy(&b, p + i + 8, 8);
        if ((a | b) & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) i++;
    return i;
}

void utf8CheckBlock(Utf8Check* check, const uint8_t* p, int64_t n, int64_t offset) {
    if (check->firstBad >= 0) return;
    Utf8Decoder* d = &check->decoder;
    for (int64_t i = 0; i < n;) {
        if (d->wanted == 0) {
            i = skipAscii(p, i, n);
            if (i >= n) break;
            check->sequenceStart = offset + i;
        }
        switch (utf8Feed(d, p[i])) {
        case Utf8Char:
            if (d->held > 1) check->multiByte = 1;
            i++;
            break;
        case Utf8More:
            i++;
            break;
        case Utf8Broken:
            check->firstBad = check->sequenceStart;
            return;
        case Utf8Stray:
            check->firstBad = offset + i;
            return;
        }
    }
}

void utf8CheckEnd(Utf8Check* check) {
    if (check->firstBad < 0 && check->decoder.wanted > 0) check->firstBad = check->sequenceStart;
    check->decoder = Utf8Decoder{};
}

int looksLikeUtf8(const uint8_t* p, int64_t n) {
    Utf8Check check = utf8CheckStart();
    utf8CheckBlock(&check, p, n, 0);
    // A sequence cut by the end is taken as the start of a multi-byte character.
    return check.firstBad < 0 && (check.multiByte || check.decoder.wanted > 0);
}

int encodeUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

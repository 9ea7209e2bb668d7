// Search patterns as they match: the folding tables, making a pattern of bytes or of a text matched
// as UTF-8, and the searches of a block for its first and last match.
#include "view/pattern.h"

#include <assert.h>
#include <string.h>

#include "canvas/glyph_unicode.h"
#include "content/utf8.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// The folding tables

namespace {

// The code page 437 letters that have both cases, upper-case first: C, U, E, A and A with their
// marks, AE, O with diaeresis, N with tilde, Sigma, Phi.
const uint8_t letters437[][2] = {
    {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
    {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}, {0xE4, 0xE5}, {0xE8, 0xED},
};

struct FoldTables {
    uint8_t exact[256], ascii[256], letters[256];
    FoldTables() {
        for (int b = 0; b < 256; b++) exact[b] = ascii[b] = (uint8_t)b;
        for (int b = 'A'; b <= 'Z'; b++) ascii[b] = (uint8_t)(b + 32);
        memcpy(letters, ascii, sizeof letters);
        for (const auto& pair : letters437) letters[pair[0]] = pair[1];
    }
};

const FoldTables& foldTables() {
    static const FoldTables tables;
    return tables;
}

}  // namespace

const uint8_t* exactFold() { return foldTables().exact; }
const uint8_t* asciiFold() { return foldTables().ascii; }
const uint8_t* letters437Fold() { return foldTables().letters; }

// ---------------------------------------------------------------------------------------------
// Making a pattern

// The other value of each byte that fold maps together with it, or the byte itself: fold maps at
// most two values together, the upper-case letter to the lower-case one.
static void partnersOf(const uint8_t* fold, uint8_t partner[256]) {
    for (int b = 0; b < 256; b++) partner[b] = (uint8_t)b;
    for (int b = 0; b < 256; b++)
        if (fold[b] != b) {
            partner[b] = fold[b];
            partner[fold[b]] = (uint8_t)b;
        }
}

// Sets what is known once every byte's values and wildcard are: the anchors, exact, the ties.
static void finishPattern(SearchPattern* pattern) {
    int32_t wildcards = 0, twoValued = 0;
    pattern->firstAt = pattern->lastAt = -1;
    for (int32_t j = 0; j < pattern->length; j++) {
        if (pattern->any[j]) {
            wildcards++;
            continue;
        }
        twoValued += pattern->want[j] != pattern->also[j];
        pattern->ties |= pattern->tied[j];
        if (pattern->firstAt < 0) pattern->firstAt = j;
        pattern->lastAt = j;
    }
    pattern->exact = wildcards == 0 && twoValued == 0;
    pattern->anyOnly = pattern->length > 0 && wildcards == pattern->length;
}

void compilePattern(SearchPattern* pattern, const uint8_t* bytes, const uint8_t* any, int32_t n,
                    const uint8_t* fold) {
    if (n < 0) n = 0;
    if (n > PatternCapacity) n = PatternCapacity;
    uint8_t partner[256];
    partnersOf(fold ? fold : exactFold(), partner);
    memset(pattern, 0, sizeof *pattern);
    pattern->length = n;
    for (int32_t j = 0; j < n; j++) {
        pattern->any[j] = any && any[j] ? 1 : 0;
        pattern->want[j] = pattern->any[j] ? 0 : bytes[j];
        pattern->also[j] = partner[pattern->want[j]];
    }
    finishPattern(pattern);
}

// The bytes a glyph of a text stands for in UTF-8: below 0x80 itself, else its character's. Returns
// their number.
static int32_t glyphBytes(uint8_t glyph, uint8_t out[4]) {
    if (glyph < 0x80) {
        out[0] = glyph;
        return 1;
    }
    return encodeUtf8(glyphUnicode[glyph], (char*)out);
}

// Appends one character of a text pattern matched as UTF-8: its count bytes one, or the bytes other
// of its other case (otherCount of them; the other case counts only as long in UTF-8, which every
// pair of letters the glyphs draw is).
static void appendCharacter(SearchPattern* pattern, int32_t* length, const uint8_t* one, int32_t count,
                            const uint8_t* other, int32_t otherCount) {
    if (otherCount != count) other = one;
    int32_t earlier = 0;  // a byte of this character with two values came before
    for (int32_t k = 0; k < count; k++, (*length)++) {
        pattern->want[*length] = one[k];
        pattern->also[*length] = other[k];
        if (one[k] == other[k]) continue;
        pattern->tied[*length] = (uint8_t)earlier;
        earlier = 1;
    }
}

void compileUtf8Pattern(SearchPattern* pattern, const uint8_t* glyphs, int32_t n, const uint8_t* fold) {
    if (n < 0) n = 0;
    if (n > PatternCapacity) n = PatternCapacity;
    uint8_t partner[256];
    partnersOf(fold ? fold : exactFold(), partner);
    memset(pattern, 0, sizeof *pattern);
    int32_t length = 0;
    for (int32_t j = 0; j < n; j++) {
        uint8_t one[4], other[4];
        const int32_t count = glyphBytes(glyphs[j], one);
        const int32_t otherCount = glyphBytes(partner[glyphs[j]], other);
        appendCharacter(pattern, &length, one, count, other, otherCount);
    }
    pattern->length = length;
    finishPattern(pattern);
}

// The glyph from 0x80 up that draws code point cp, or -1 when none does.
static int32_t highGlyphOf(uint32_t cp) {
    for (int32_t g = 0x80; g < 256; g++)
        if (glyphUnicode[g] == cp) return g;
    return -1;
}

void compileUtf8TextPattern(SearchPattern* pattern, const uint8_t* text, int32_t n, const uint8_t* fold) {
    if (n < 0) n = 0;
    if (n > PatternCapacity) n = PatternCapacity;
    uint8_t partner[256];
    partnersOf(fold ? fold : exactFold(), partner);
    memset(pattern, 0, sizeof *pattern);
    int32_t length = 0;
    for (int32_t i = 0; i < n;) {
        uint32_t cp = text[i];
        int32_t count = text[i] < 0x80 ? 1 : utf8Whole(text + i, n - i, &cp);
        if (count == 0) count = 1;  // a byte of no sequence stands for itself
        // A character that a glyph draws folds as that glyph; any other matches only itself.
        const int32_t glyph = cp < 0x80 ? (int32_t)cp : count > 1 ? highGlyphOf(cp) : -1;
        uint8_t other[4];
        int32_t otherCount = 0;
        if (glyph >= 0) otherCount = glyphBytes(partner[glyph], other);
        appendCharacter(pattern, &length, text + i, count, other, otherCount);
        i += count;
    }
    pattern->length = length;
    finishPattern(pattern);
}

int tiesHold(const SearchPattern* pattern, const uint8_t* at) {
    int32_t otherCase = 0;  // the last byte with two values matched its also value
    for (int32_t j = 0; j < pattern->length; j++) {
        if (pattern->any[j] || pattern->want[j] == pattern->also[j]) continue;
        const int32_t other = at[j] != pattern->want[j];
        if (pattern->tied[j] && other != otherCase) return 0;
        otherCase = other;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The searches of a block

// An exact pattern: thirty-two starts at a time are tested on the pattern's first and last byte
// together; only where both match are the bytes between compared.
static const uint8_t* firstExact(const uint8_t* data, size_t count, const uint8_t* pattern, size_t n) {
    if (n == 1) return (const uint8_t*)memchr(data, pattern[0], count);
    size_t starts = count - n + 1;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8((char)pattern[0]);
    const __m128i last = _mm_set1_epi8((char)pattern[n - 1]);
    for (; i + 32 <= starts; i += 32) {
        __m128i a0 = _mm_loadu_si128((const __m128i*)(data + i));
        __m128i a1 = _mm_loadu_si128((const __m128i*)(data + i + 16));
        __m128i b0 = _mm_loadu_si128((const __m128i*)(data + i + n - 1));
        __m128i b1 = _mm_loadu_si128((const __m128i*)(data + i + n - 1 + 16));
        unsigned mask0 = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a0, first), _mm_cmpeq_epi8(b0, last)));
        unsigned mask1 = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a1, first), _mm_cmpeq_epi8(b1, last)));
        unsigned mask = mask0 | (mask1 << 16);
        while (mask) {
            unsigned bit = (unsigned)__builtin_ctz(mask);
            if (memcmp(data + i + bit + 1, pattern + 1, n - 2) == 0) return data + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < starts; i++)
        if (data[i] == pattern[0] && memcmp(data + i, pattern, n) == 0) return data + i;
    return nullptr;
}

static int64_t lastExact(const uint8_t* data, int64_t count, const uint8_t* pattern, int32_t n) {
    int64_t end = count - n + 1;  // starts are below end
    while (end > 0) {
        const uint8_t* hit = (const uint8_t*)memrchr(data, pattern[0], (size_t)end);
        if (!hit) return -1;
        if (memcmp(hit, pattern, (size_t)n) == 0) return hit - data;
        end = hit - data;
    }
    return -1;
}

#if defined(__SSE2__)
// The anchors' values, and the starts among 32 from at whose two anchors both match (bit k: at + k).
struct Anchors {
    __m128i first0, first1, last0, last1;
    int32_t firstAt, lastAt;
};

static inline Anchors anchorsOf(const SearchPattern* pattern) {
    Anchors a;
    a.first0 = _mm_set1_epi8((char)pattern->want[pattern->firstAt]);
    a.first1 = _mm_set1_epi8((char)pattern->also[pattern->firstAt]);
    a.last0 = _mm_set1_epi8((char)pattern->want[pattern->lastAt]);
    a.last1 = _mm_set1_epi8((char)pattern->also[pattern->lastAt]);
    a.firstAt = pattern->firstAt;
    a.lastAt = pattern->lastAt;
    return a;
}

static inline unsigned candidates16(const Anchors& a, const uint8_t* at) {
    __m128i x = _mm_loadu_si128((const __m128i*)(at + a.firstAt));
    __m128i y = _mm_loadu_si128((const __m128i*)(at + a.lastAt));
    __m128i fx = _mm_or_si128(_mm_cmpeq_epi8(x, a.first0), _mm_cmpeq_epi8(x, a.first1));
    __m128i fy = _mm_or_si128(_mm_cmpeq_epi8(y, a.last0), _mm_cmpeq_epi8(y, a.last1));
    return (unsigned)_mm_movemask_epi8(_mm_and_si128(fx, fy));
}

static inline unsigned candidates32(const Anchors& a, const uint8_t* at) {
    return candidates16(a, at) | (candidates16(a, at + 16) << 16);
}
#endif

const uint8_t* firstMatch(const SearchPattern* pattern, const uint8_t* data, size_t count) {
    assert(!pattern->regex);
    const size_t n = (size_t)pattern->length;
    if (n == 0 || count < n) return nullptr;
    if (pattern->exact) return firstExact(data, count, pattern->want, n);
    if (pattern->anyOnly) return data;
    const size_t starts = count - n + 1;
    size_t i = 0;
#if defined(__SSE2__)
    const Anchors anchors = anchorsOf(pattern);
    for (; i + 32 <= starts; i += 32) {
        for (unsigned mask = candidates32(anchors, data + i); mask; mask &= mask - 1) {
            const uint8_t* at = data + i + (unsigned)__builtin_ctz(mask);
            if (matchesAt(pattern, at)) return at;
        }
    }
#endif
    for (; i < starts; i++)
        if (matchesAt(pattern, data + i)) return data + i;
    return nullptr;
}

int64_t lastMatch(const SearchPattern* pattern, const uint8_t* data, int64_t count) {
    assert(!pattern->regex);
    const int32_t n = pattern->length;
    if (n == 0 || count < n) return -1;
    if (pattern->exact) return lastExact(data, count, pattern->want, n);
    if (pattern->anyOnly) return count - n;
    int64_t i = count - n + 1;  // the starts below i are left
#if defined(__SSE2__)
    const Anchors anchors = anchorsOf(pattern);
    while (i >= 32) {
        i -= 32;
        for (unsigned mask = candidates32(anchors, data + i); mask;) {
            const unsigned bit = 31u - (unsigned)__builtin_clz(mask);
            if (matchesAt(pattern, data + i + bit)) return i + bit;
            mask &= ~(1u << bit);
        }
    }
#endif
    while (i > 0) {
        i--;
        if (matchesAt(pattern, data + i)) return i;
    }
    return -1;
}

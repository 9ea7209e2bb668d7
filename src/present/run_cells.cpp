// The one-cell characters of a decoded run laid into their cells with 32-byte vectors, where every
// two-byte character of the stretch shows the added font's glyph: their glyphs and code points made
// for every byte at once and packed together by the bits of the characters' starts.
#include "present/cells.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// For each byte of set bits m, the places of its set bits, lowest first: the shuffle that packs the
// bytes those bits choose.
struct PackShuffles {
    uint64_t of[256];
};

constexpr PackShuffles makePackShuffles() {
    PackShuffles t{};
    for (uint32_t m = 0; m < 256; m++) {
        uint64_t places = 0;
        for (uint32_t bit = 0, k = 0; bit < 8; bit++)
            if (m >> bit & 1) places |= (uint64_t)bit << (8 * k++);
        t.of[m] = places;
    }
    return t;
}

constexpr PackShuffles packShuffles = makePackShuffles();

}  // namespace

// The bits of the 32 bytes at q whose byte, taken as a lead byte, is not a whole one of font
// (runWhole): by a shuffle of each byte's low four bits into entries whose bit 0 stands for C0-CF
// and bit 1 for D0-DF.
__attribute__((target("avx2"), always_inline)) inline uint32_t notWholeLeads(const __m256i bytes, const Unifont* font) {
    const __m128i wholeLow = _mm_loadu_si128((const __m128i*)font->runWhole),
                  wholeHigh = _mm_loadu_si128((const __m128i*)(font->runWhole + 16));
    const __m256i entries = _mm256_broadcastsi128_si256(_mm_or_si128(wholeLow, _mm_add_epi8(wholeHigh, wholeHigh)));
    const __m256i lowFour = _mm256_set1_epi8(0x0F), one = _mm256_set1_epi8(1);
    const __m256i half = _mm256_add_epi8(one, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), one));
    const __m256i whole = _mm256_and_si256(_mm256_shuffle_epi8(entries, _mm256_and_si256(bytes, lowFour)), half);
    return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(whole, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) int32_t pairCellsWide(const uint8_t* q, const uint16_t* cps, uint8_t* glyphs,
                                                       uint32_t* codes, int32_t* cells, const Unifont* font,
                                                       int32_t* added) {
    const __m256i bytes = _mm256_loadu_si256((const __m256i*)q);
    if (notWholeLeads(bytes, font) & 0x55555555u)  // the lead bytes are the even ones
        return decodePairs<RunAddedFont>(cps, glyphs, codes, cells, font, added);
    const int32_t n = *cells;
    _mm_storeu_si128((__m128i*)(glyphs + n), _mm_set1_epi8((char)MissingGlyph));
    const __m256i c = _mm256_loadu_si256((const __m256i*)cps);
    _mm256_storeu_si256((__m256i*)(codes + n), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(c)));
    _mm256_storeu_si256((__m256i*)(codes + n + 8), _mm256_cvtepu16_epi32(_mm256_extracti128_si256(c, 1)));
    *cells = n + 16;
    *added += 16;
    return 16;
}

__attribute__((target("avx2,popcnt"))) int32_t runCellsShuffled(const uint8_t* q, const uint16_t* cps, uint64_t starts,
                                                                 uint64_t leads, int32_t end, const Unifont* font,
                                                                 uint8_t* glyphs, uint32_t* codes, int32_t* cells,
                                                                 int32_t* added) {
    const __m256i bytes = _mm256_loadu_si256((const __m256i*)q);
    const uint32_t leadStarts = (uint32_t)(starts & leads);
    if (leadStarts & notWholeLeads(bytes, font)) return runCellsOneByOne(cps, starts, end, font->runCells, glyphs, codes, cells, added);
    // An ASCII character is its own glyph and no code; a two-byte one the square and its code point.
    alignas(32) uint8_t glyphBytes[32];
    alignas(32) uint16_t codeHalves[32];
    const __m256i leadBytes = _mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes);  // a start not ASCII: a lead
    _mm256_store_si256((__m256i*)glyphBytes, _mm256_blendv_epi8(bytes, _mm256_set1_epi8((char)MissingGlyph), leadBytes));
    for (int32_t k = 0; k < 2; k++) {  // a code point of 0x80 or more is a two-byte character's
        const __m256i c = _mm256_loadu_si256((const __m256i*)(cps + 16 * k));
        _mm256_store_si256((__m256i*)(codeHalves + 16 * k), _mm256_and_si256(c, _mm256_cmpgt_epi16(c, _mm256_set1_epi16(0x7F))));
    }
    // Eight bytes a step, each step's chosen ones shuffled to the front and stored whole: a step
    // writes up to seven cells past its last one, which the next step or the caller's room takes.
    int32_t n = *cells;
    for (int32_t k = 0; k < 4; k++) {
        const uint32_t chosen = (uint32_t)(starts >> (8 * k)) & 0xFF;
        const __m128i order = _mm_cvtsi64_si128((long long)packShuffles.of[chosen]);
        const __m128i g = _mm_shuffle_epi8(_mm_loadl_epi64((const __m128i*)(glyphBytes + 8 * k)), order);
        _mm_storel_epi64((__m128i*)(glyphs + n), g);
        const __m256i c = _mm256_cvtepu16_epi32(_mm_load_si128((const __m128i*)(codeHalves + 8 * k)));
        _mm256_storeu_si256((__m256i*)(codes + n), _mm256_permutevar8x32_epi32(c, _mm256_cvtepu8_epi32(order)));
        n += __builtin_popcount(chosen);
    }
    *cells = n;
    *added += __builtin_popcount(leadStarts);
    return end;
}

__attribute__((target("avx2,popcnt"))) int32_t stretchCellsWide(const uint8_t* q, uint8_t* glyphs, uint32_t*,
                                                                  int32_t* cells, int32_t capacity, int* stopped) {
    // What each byte is: printable ASCII and DEL (20-7F), the lead of two bytes (C2-DF but CC and CD),
    // of three (E1-EF but ED), a continuation (80-BF); as signed bytes, the last are below -64.
    uint64_t ascii = 0, two = 0, three = 0, follows = 0;
    for (int32_t k = 0; k < 2; k++) {
        const __m256i b = _mm256_loadu_si256((const __m256i*)(q + 32 * k));
        const __m256i a = _mm256_cmpgt_epi8(b, _mm256_set1_epi8(0x1F));  // 20-7F: above 1F as signed
        const __m256i notMark = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(1)),
                                                                   _mm256_set1_epi8((char)0xCD)),
                                                 _mm256_set1_epi8(-1));
        const __m256i l2 = _mm256_and_si256(notMark, _mm256_and_si256(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(-63)),
                                                                      _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), b)));
        const __m256i l3 = _mm256_andnot_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8((char)0xED)),
                                               _mm256_and_si256(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(-32)),
                                                                _mm256_cmpgt_epi8(_mm256_set1_epi8(-16), b)));
        ascii |= (uint64_t)(uint32_t)_mm256_movemask_epi8(a) << (32 * k);
        two |= (uint64_t)(uint32_t)_mm256_movemask_epi8(l2) << (32 * k);
        three |= (uint64_t)(uint32_t)_mm256_movemask_epi8(l3) << (32 * k);
        follows |= (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), b)) << (32 * k);
    }
    // A character is whole when the bytes its lead promises follow it and a character begins after
    // them. The first start is q[0] whatever it is; the last start's character may end past the 64
    // bytes, so it is never taken.
    const uint64_t starts = ~follows | 1;
    const uint64_t whole = (ascii & starts >> 1) | (two & follows >> 1 & starts >> 2) |
                           (three & follows >> 1 & follows >> 2 & starts >> 3);
    const int32_t last = 63 - __builtin_clzll(starts);
    const uint64_t before = (1ull << last) - 1;
    const uint64_t broken = starts & ~whole & before;
    int32_t end = broken ? __builtin_ctzll(broken) : last;
    uint64_t taken = starts & ((1ull << end) - 1);
    int32_t n = *cells;
    const int32_t count = __builtin_popcountll(taken);
    if (count > capacity - n) {  // the cells run out first: the run ends there, not stopped
        uint64_t rest = taken;
        for (int32_t k = n; k < capacity; k++) rest &= rest - 1;
        end = __builtin_ctzll(rest);
        taken &= ~rest;
    } else if (broken) {
        *stopped = 1;  // a character that is none of a run
    }
    // Each byte's place in glyphTables if a character begins there: an ASCII byte its own, a two-byte
    // character's code point, a three-byte one's last twelve bits after GlyphStretch when its lead is
    // E2, else 0 (the square).
    alignas(32) uint16_t places[64];
    const __m128i zero = _mm_setzero_si128();
    for (int32_t k = 0; k < 4; k++) {
        const __m128i here = _mm_loadu_si128((const __m128i*)(q + 16 * k));
        const __m128i next = k < 3 ? _mm_loadu_si128((const __m128i*)(q + 16 * k + 16)) : zero;
        const __m256i b0 = _mm256_cvtepu8_epi16(here), b1 = _mm256_cvtepu8_epi16(_mm_alignr_epi8(next, here, 1)),
                      b2 = _mm256_cvtepu8_epi16(_mm_alignr_epi8(next, here, 2));
        const __m256i six = _mm256_set1_epi16(0x3F);
        const __m256i twoPlace = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b0, six), 6), _mm256_and_si256(b1, six));
        const __m256i threePlace = _mm256_and_si256(
            _mm256_cmpeq_epi16(b0, _mm256_set1_epi16(0xE2)),
            _mm256_add_epi16(_mm256_set1_epi16((short)GlyphStretch),
                             _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b1, six), 6), _mm256_and_si256(b2, six))));
        const __m256i isAscii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), b0);
        const __m256i isTwo = _mm256_cmpgt_epi16(_mm256_set1_epi16(0xE0), b0);
        const __m256i place = _mm256_blendv_epi8(_mm256_blendv_epi8(threePlace, twoPlace, isTwo), b0, isAscii);
        _mm256_store_si256((__m256i*)(places + 16 * k), place);
    }
    const uint8_t* const table = glyphTables.low;
    for (uint64_t rest = taken; rest != 0; rest &= rest - 1) glyphs[n++] = table[places[__builtin_ctzll(rest)]];
    *cells = n;
    return end;
}

#else

int32_t runCellsShuffled(const uint8_t*, const uint16_t* cps, uint64_t starts, uint64_t, int32_t end,
                         const Unifont* font, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t* added) {
    return runCellsOneByOne(cps, starts, end, font->runCells, glyphs, codes, cells, added);
}

int32_t pairCellsWide(const uint8_t*, const uint16_t* cps, uint8_t* glyphs, uint32_t* codes, int32_t* cells,
                      const Unifont* font, int32_t* added) {
    return decodePairs<RunAddedFont>(cps, glyphs, codes, cells, font, added);
}

int32_t stretchCellsWide(const uint8_t* q, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t capacity,
                         int* stopped) {
    int32_t added = 0;
    if (*cells + 64 <= capacity)
        return decodeStretch<false, RunAddedNone>(q, glyphs, codes, cells, capacity, stopped, nullptr, &added);
    return decodeStretch<true, RunAddedNone>(q, glyphs, codes, cells, capacity, stopped, nullptr, &added);
}

#endif

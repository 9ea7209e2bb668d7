// The one-cell characters of a decoded run laid into their cells with 64-byte vectors, where every
// two-byte character of the stretch shows the added font's glyph: their glyphs and code points made
// for every byte at once and packed together by the bits of the characters' starts.
#include "present/cells.h"

#include "canvas/cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

int hasPackingVectors() {
    static const int packing = hasMaskedVectors() && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")
                                   ? 1
                                   : 0;
    return packing;
}

__attribute__((target("avx2,popcnt,avx512f,avx512vl,avx512bw,avx512vbmi,avx512vbmi2"))) int32_t runCellsPacked(
    const uint8_t* q, const uint16_t* cps, uint64_t starts, uint64_t leads, int32_t end, const Unifont* font,
    uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t* added) {
    const __m256i bytes = _mm256_loadu_si256((const __m256i*)q);
    // The lead bytes' entries of runWhole, one byte each (by the low six bits of the byte).
    // (The masked forms with zeros throughout: the plain ones start from lanes left undefined, which
    // the compiler warns of.)
    const __m512i zero = _mm512_setzero_si512();
    const __m256i whole = _mm512_maskz_extracti64x4_epi64(
        0xF, _mm512_maskz_permutexvar_epi8(~0ull, _mm512_maskz_inserti64x4(~0, zero, bytes, 0), _mm512_loadu_si512(font->runWhole)), 0);
    const uint32_t leadStarts = (uint32_t)(starts & leads);
    if (leadStarts & ~(uint32_t)_mm256_test_epi8_mask(whole, whole))  // some character goes one by one
        return runCellsOneByOne(cps, starts, end, font->runCells, glyphs, codes, cells, added);
    const int32_t count = (int32_t)_mm_popcnt_u64(starts), n = *cells;
    // An ASCII character is its own glyph and no code; a two-byte one the square and its code point.
    const __mmask32 leadBytes = (__mmask32)leads;
    const __m256i glyphBytes = _mm256_mask_blend_epi8(leadBytes, bytes, _mm256_set1_epi8((char)MissingGlyph));
    _mm256_mask_storeu_epi8(glyphs + n, (__mmask32)((1ull << count) - 1),
                            _mm256_maskz_compress_epi8((__mmask32)starts, glyphBytes));
    const __m512i packed = _mm512_maskz_compress_epi16((__mmask32)starts,
                                                       _mm512_maskz_mov_epi16(leadBytes, _mm512_loadu_si512(cps)));
    const __mmask16 low = (__mmask16)(count >= 16 ? 0xFFFF : (1u << count) - 1);
    const __mmask16 high = (__mmask16)(count > 16 ? (1u << (count - 16)) - 1 : 0);
    _mm512_mask_storeu_epi32(codes + n, low, _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xF, packed, 0)));
    _mm512_mask_storeu_epi32(codes + n + 16, high, _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xF, packed, 1)));
    *cells = n + count;
    *added += (int32_t)_mm_popcnt_u32(leadStarts);
    return end;
}

#else

int hasPackingVectors() { return 0; }

int32_t runCellsPacked(const uint8_t*, const uint16_t* cps, uint64_t starts, uint64_t, int32_t end, const Unifont* font,
                       uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t* added) {
    return runCellsOneByOne(cps, starts, end, font->runCells, glyphs, codes, cells, added);
}

#endif

// Block scanners: the tests and counts that the whole-content passes run over one block of bytes at
// a time.
#include "content/scanners.h"

#include "canvas/cpu.h"

#include <string.h>

// ---------------------------------------------------------------------------------------------
// The text test and the line and word counter

static inline int isTextByte(uint8_t b) { return b >= 32 || b == 9 || b == 10 || b == 13; }

// The scanners below are written once over byte vectors of N bytes (the compiler's vector
// extension): 16 everywhere, 32 where the processor has AVX2. The tails go a byte at a time.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLARK_WIDE_TARGET __attribute__((target("avx2")))
#else
#define QUILLARK_WIDE_TARGET
#endif

// Always inlined, so that the 32-byte instances are compiled inside the AVX2 functions that use them;
// no 32-byte vector ever crosses a call, so the compiler's note about the calling convention (given
// at the end of the file, where the templates are instantiated) does not apply.
#define QUILLARK_VECTOR_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

template <int N>
struct ByteVector {
    typedef uint8_t V __attribute__((vector_size(N)));
    static QUILLARK_VECTOR_INLINE V load(const uint8_t* p) {
        V v;
        memcpy(&v, p, N);
        return v;
    }
    static QUILLARK_VECTOR_INLINE V all(uint8_t b) { return V{} + b; }
    static QUILLARK_VECTOR_INLINE int any(V v) {
        uint64_t words[N / 8];
        memcpy(words, &v, N);
        uint64_t bits = 0;
        for (int k = 0; k < N / 8; k++) bits |= words[k];
        return bits != 0;
    }
    static QUILLARK_VECTOR_INLINE int64_t sum(V v) {
        uint8_t lanes[N];
        memcpy(lanes, &v, N);
        int64_t total = 0;
        for (int k = 0; k < N; k++) total += lanes[k];
        return total;
    }
};

template <int N>
static QUILLARK_VECTOR_INLINE int64_t firstNonTextIn(const uint8_t* p, int64_t n) {
    typedef ByteVector<N> B;
    typedef typename B::V V;
    const V c31 = B::all(31), tab = B::all(9), lf = B::all(10), cr = B::all(13);
    int64_t i = 0;
    for (; i + N <= n; i += N) {
        V a = B::load(p + i);
        if (B::any((V)((a <= c31) & ~((a == tab) | (a == lf) | (a == cr))))) break;  // it is in here
    }
    for (; i < n; i++)
        if (!isTextByte(p[i])) return i;
    return n;
}

QUILLARK_WIDE_TARGET static int64_t firstNonTextWide(const uint8_t* p, int64_t n) {
    return firstNonTextIn<32>(p, n);
}

int64_t firstNonText(const uint8_t* p, int64_t n) {
    return hasWideVectors() ? firstNonTextWide(p, n) : firstNonTextIn<16>(p, n);
}

// The same test with the line feeds before the first byte that is not text counted on the way, in
// byte lanes summed before they can overflow: one read of the bytes for both.
template <int N>
static QUILLARK_VECTOR_INLINE int64_t firstNonTextCountingFeedsIn(const uint8_t* p, int64_t n, int64_t* feeds) {
    typedef ByteVector<N> B;
    typedef typename B::V V;
    const V c31 = B::all(31), tab = B::all(9), lf = B::all(10), cr = B::all(13);
    int64_t total = 0, i = 0;
    for (int found = 0; !found && i + N <= n;) {
        V hits = {};
        const int64_t stop = i + N * 255 < n ? i + N * 255 : n;
        for (; i + N <= stop; i += N) {
            const V a = B::load(p + i);
            const V feed = (V)(a == lf);
            if (B::any((V)((a <= c31) & ~((a == tab) | feed | (a == cr))))) {
                found = 1;  // it is in here
                break;
            }
            hits -= feed;
        }
        total += B::sum(hits);
    }
    for (; i < n && isTextByte(p[i]); i++) total += p[i] == 10;
    *feeds = total;
    return i;
}

QUILLARK_WIDE_TARGET static int64_t firstNonTextCountingFeedsWide(const uint8_t* p, int64_t n, int64_t* feeds) {
    return firstNonTextCountingFeedsIn<32>(p, n, feeds);
}

int64_t firstNonTextCountingFeeds(const uint8_t* p, int64_t n, int64_t* feeds) {
    return hasWideVectors() ? firstNonTextCountingFeedsWide(p, n, feeds) : firstNonTextCountingFeedsIn<16>(p, n, feeds);
}

// Counts the bytes equal to value in byte lanes, summed before they can overflow.
template <int N>
static QUILLARK_VECTOR_INLINE int64_t countByteIn(const uint8_t* p, int64_t n, uint8_t value) {
    typedef ByteVector<N> B;
    typedef typename B::V V;
    const V want = B::all(value);
    int64_t total = 0, i = 0;
    while (i + N <= n) {
        V hits = {};
        const int64_t stop = i + N * 255 < n ? i + N * 255 : n;
        for (; i + N <= stop; i += N) hits -= (V)(B::load(p + i) == want);
        total += B::sum(hits);
    }
    for (; i < n; i++) total += p[i] == value;
    return total;
}

QUILLARK_WIDE_TARGET static int64_t countByteWide(const uint8_t* p, int64_t n, uint8_t value) {
    return countByteIn<32>(p, n, value);
}

int64_t countByte(const uint8_t* p, int64_t n, uint8_t value) {
    return hasWideVectors() ? countByteWide(p, n, value) : countByteIn<16>(p, n, value);
}

static inline int isBlank(uint8_t b) { return b == 32 || b == 10 || b == 13; }

// Counts bytes i to n - 1 (i >= 1), each against the byte before it. Returns the next i. The counts
// gather in byte lanes, summed before they can overflow.
template <int N>
static QUILLARK_VECTOR_INLINE int64_t countTextIn(TextCounter* c, const uint8_t* p, int64_t i, int64_t n) {
    typedef ByteVector<N> B;
    typedef typename B::V V;
    const V sp = B::all(32), lf = B::all(10), cr = B::all(13);
    while (i + N <= n) {
        V lines = {}, starts = {};
        int64_t stop = i + N * 255 < n ? i + N * 255 : n;
        for (; i + N <= stop; i += N) {
            V cur = B::load(p + i), prev = B::load(p + i - 1);
            V blank = (V)((cur == sp) | (cur == lf) | (cur == cr));
            V afterSeparator = (V)((prev == sp) | (prev == lf));
            lines -= (V)(cur == lf);
            starts -= afterSeparator & ~blank;
        }
        c->lineFeeds += B::sum(lines);
        c->words += B::sum(starts);
    }
    for (; i < n; i++) {
        if (p[i] == 10) c->lineFeeds++;
        if (!isBlank(p[i]) && separatesWords(p[i - 1])) c->words++;
    }
    return i;
}

QUILLARK_WIDE_TARGET static int64_t countTextWide(TextCounter* c, const uint8_t* p, int64_t i, int64_t n) {
    return countTextIn<32>(c, p, i, n);
}

void countText(TextCounter* c, const uint8_t* p, int64_t n) {
    if (n <= 0) return;
    if (isBlank(p[0]) == 0 && c->previousSeparates) c->words++;
    if (p[0] == 10) c->lineFeeds++;
    if (hasWideVectors())
        countTextWide(c, p, 1, n);
    else
        countTextIn<16>(c, p, 1, n);
    c->previousSeparates = separatesWords(p[n - 1]);
}

// The byte profile: segments, byte counting, entropy and main class.
#include "view/byte_profile.h"

#include <cmath>
#include <cstring>

int32_t segmentCountFor(int64_t length) {
    if (length <= 0) return 0;
    return length < MaxSegments ? (int32_t)length : MaxSegments;
}

int64_t segmentStart(int64_t length, int32_t count, int32_t s) {
    if (count <= 0) return 0;
    return (int64_t)((unsigned __int128)(uint64_t)s * (uint64_t)length / (uint64_t)count);
}

// segmentStart(s) <= pos exactly when s * length < (pos + 1) * count, so the segment of pos is
// ((pos + 1) * count - 1) / length.
int32_t segmentOf(int64_t length, int32_t count, int64_t pos) {
    if (count <= 0 || length <= 0) return 0;
    unsigned __int128 n = (unsigned __int128)(uint64_t)(pos + 1) * (uint64_t)count - 1;
    return (int32_t)(n / (uint64_t)length);
}

uint8_t entropyValue(const int64_t* counts) {
    double total = 0, sum = 0;
    for (int v = 0; v < 256; v++) {
        if (counts[v] <= 0) continue;
        double c = (double)counts[v];
        total += c;
        sum += c * std::log2(c);
    }
    if (total <= 0) return 0;
    double bits = std::log2(total) - sum / total;  // -sum of p log2 p
    long value = std::lround(bits * 255.0 / 8.0);
    return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
}

SegmentClass mainClassOf(const int64_t* counts) {
    int64_t zero = counts[0], text = counts[9] + counts[10] + counts[13], other = 0;
    for (int v = 32; v < 127; v++) text += counts[v];
    for (int v = 1; v < 256; v++) other += counts[v];
    other -= text;
    if (zero >= text && zero >= other) return SegmentZero;
    return text >= other ? SegmentText : SegmentOther;
}

// Long runs go through four tables of 32-bit counts, taking eight bytes a load, so that a run of one
// value does not wait on one counter (about a byte a cycle).
void countByteValues(int64_t* counts, const uint8_t* p, int64_t n) {
    if (n < 4096) {
        for (int64_t i = 0; i < n; i++) counts[p[i]]++;
        return;
    }
    static const int64_t Chunk = (int64_t)1 << 30;  // each table counts at most a quarter of it
    while (n > 0) {
        int64_t take = n < Chunk ? n : Chunk;
        uint32_t t[4][256];
        memset(t, 0, sizeof t);
        int64_t i = 0;
        for (; i + 8 <= take; i += 8) {
            uint64_t w;
            memcpy(&w, p + i, 8);
            t[0][w & 255]++;
            t[1][(w >> 8) & 255]++;
            t[2][(w >> 16) & 255]++;
            t[3][(w >> 24) & 255]++;
            t[0][(w >> 32) & 255]++;
            t[1][(w >> 40) & 255]++;
            t[2][(w >> 48) & 255]++;
            t[3][w >> 56]++;
        }
        for (; i < take; i++) t[0][p[i]]++;
        for (int v = 0; v < 256; v++) counts[v] += (int64_t)t[0][v] + t[1][v] + t[2][v] + t[3][v];
        p += take;
        n -= take;
    }
}

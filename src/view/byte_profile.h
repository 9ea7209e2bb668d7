// The byte profile of a content: what the statistics page's pictures are drawn from (how often each
// byte value occurs; the entropy and the main class of each of up to 512 equal segments), the
// segments, and the counting and measures the statistics pass makes it with. The difference marks
// are the comparison's (view/compare.h).
#pragma once
#include <cstdint>

const int32_t MaxSegments = 512;

// The main class of a segment: the most of its bytes are zero bytes, text (TAB, LF, CR and 32..126)
// or other bytes; a tie goes to the first of zero, text, other.
enum SegmentClass : uint8_t { SegmentZero = 0, SegmentText = 1, SegmentOther = 2 };

// What is kept after the statistics pass (scanCount), which adds up the byte counts of each segment
// slice by slice and then takes each segment's entropy and main class. A content of length bytes is
// cut into segmentCount equal segments (MaxSegments, or one a byte when it is shorter); segment s
// holds the bytes from segmentStart(length, segmentCount, s) up to the start of segment s + 1.
struct ByteProfile {
    int64_t length;
    int32_t segmentCount;             // 0 for an empty content
    int32_t hasDifferences;           // the differs marks are filled (while comparing two views)
    int64_t counts[256];              // occurrences of each byte value in the whole content
    uint8_t entropy[MaxSegments];     // bits a byte x 255 / 8, rounded: 0 one value, 255 all equally often
    uint8_t mainClass[MaxSegments];   // SegmentClass
    uint8_t differs[MaxSegments];     // 1: the segment holds a byte that differs from the other view
};

// MaxSegments, or length when the content is shorter (0 for an empty one).
int32_t segmentCountFor(int64_t length);
// The offset of the first byte of segment s (0 <= s <= count; s = count gives length).
int64_t segmentStart(int64_t length, int32_t count, int32_t s);
// The segment that holds the byte at pos (0 <= pos < length).
int32_t segmentOf(int64_t length, int32_t count, int64_t pos);

// Adds the n bytes at p to counts (256 of them, one a byte value).
void countByteValues(int64_t* counts, const uint8_t* p, int64_t n);
// The entropy of 256 counts, in bits a byte x 255 / 8, rounded (0..255); 0 for no bytes.
uint8_t entropyValue(const int64_t* counts);
// The main class of 256 counts.
SegmentClass mainClassOf(const int64_t* counts);

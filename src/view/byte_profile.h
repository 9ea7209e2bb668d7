// The byte profile of a content: what the statistics page's pictures are drawn from (how often each
// byte value occurs; the entropy and the main class of each of up to 512 equal segments), and the
// counter that makes it from one pass over the content in blocks, whole or in slices.
#pragma once
#include <cstdint>
#include "view/search.h"

struct Comparison;

const int32_t MaxSegments = 512;

// The main class of a segment: the most of its bytes are zero bytes, text (TAB, LF, CR and 32..126)
// or other bytes; a tie goes to the first of zero, text, other.
enum SegmentClass : uint8_t { SegmentZero = 0, SegmentText = 1, SegmentOther = 2 };

// What is kept after the pass. A content of length bytes is cut into segmentCount equal segments
// (MaxSegments, or one a byte when it is shorter); segment s holds the bytes from
// segmentStart(length, segmentCount, s) up to the start of segment s + 1.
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

// The counter of one pass, or of one slice of a sliced pass.
//
// A sequential pass: beginProfile with the content's length, profileBytes for each block in order
// (a block starts where the one before ended; bytes the content no longer has are counted with
// profileZeros), then finishProfile.
//
// A sliced pass: each slice has a counter of its own, begun with the content's length, and feeds
// its blocks in order from wherever the slice starts. When the slices are done, the calling thread
// merges them in content order into the first one: mergeProfile(first, next) for each next slice,
// each starting where the ones merged so far end; then finishProfile(first). Slices may start and
// end anywhere: a segment cut by a slice border is counted in parts, and its entropy is taken once
// the parts are merged, so the profile equals that of one sequential pass. Slices that start at
// segment starts (segmentStart) have no parts to merge.
struct ProfileCounter {
    int64_t length;
    int32_t segmentCount;
    int32_t openSegment;              // the segment holding byte to - 1 while its end is not reached; -1 none
    int32_t headSegment;              // the first segment, finished but begun before from; -1 none
    int32_t started;                  // from and to are set
    int64_t from, to;                 // the bytes counted: from..to - 1
    int64_t counts[256];              // the bytes counted, but for those of the open segment
    int64_t open[256];                // the open segment's bytes counted so far
    int64_t head[256];                // the head segment's bytes (the part from `from` on)
    uint8_t finished[MaxSegments];    // 1: the entropy and class of the segment are taken
    uint8_t entropy[MaxSegments];
    uint8_t mainClass[MaxSegments];
};

void beginProfile(ProfileCounter* counter, int64_t length);
// Counts count bytes that lie at offset in the content (bytes past the content's end are left out).
void profileBytes(ProfileCounter* counter, const uint8_t* bytes, int64_t count, int64_t offset);
// Counts count zero bytes at offset.
void profileZeros(ProfileCounter* counter, int64_t count, int64_t offset);
// Adds the counter next, which starts where into ends, to into.
void mergeProfile(ProfileCounter* into, const ProfileCounter* next);
// The profile of what was counted; segments never counted are given entropy 0 and class zero.
void finishProfile(const ProfileCounter* counter, ByteProfile* profile);

// Adds the n bytes at p to counts (256 of them, one a byte value).
void countByteValues(int64_t* counts, const uint8_t* p, int64_t n);
// The entropy of 256 counts, in bits a byte x 255 / 8, rounded (0..255); 0 for no bytes.
uint8_t entropyValue(const int64_t* counts);
// The main class of 256 counts.
SegmentClass mainClassOf(const int64_t* counts);

// While comparing: sets the differs marks of the top view's profile: the segments that hold a byte
// that differs from the bottom view's (or that the bottom view does not have), found with one
// difference search for each marked segment, which then skips the rest of it. Returns 1 when done
// (hasDifferences is then set), SearchCancelled when progress said so (no marks are shown then).
int32_t markDifferences(ByteProfile* profile, Comparison* c, SearchProgress progress, void* context);

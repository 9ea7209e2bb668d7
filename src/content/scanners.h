// Block scanners: the tests and counts that the whole-content passes run over one block of bytes at
// a time (the pattern searches are the search pattern's own). Each works on the bytes it is given alone (a counter carries what the
// next block needs), so blocks can be scanned in any order and their results joined.
#pragma once
#include <cstddef>
#include <cstdint>

// The index of the first of the n bytes at p that is below 32 and not TAB, LF or CR, or n when all
// are text.
int64_t firstNonText(const uint8_t* p, int64_t n);
// The same, with the line feeds before that byte (all of them when all are text) in *feeds.
int64_t firstNonTextCountingFeeds(const uint8_t* p, int64_t n, int64_t* feeds);

// Lines and words of a text fed block by block. A word starts at a byte that is not LF, CR or
// space and follows a space or an LF; the first byte counts as following a space.
struct TextCounter {
    int64_t lineFeeds;
    int64_t words;
    int previousSeparates;  // the byte before the next one is a space or an LF
};

// A space or an LF: the byte after it starts a word unless it is blank itself.
inline int separatesWords(uint8_t b) { return b == 32 || b == 10; }
// Counts the n bytes at p, each against the byte before it (the last byte of the previous block, as
// previousSeparates says).
void countText(TextCounter* c, const uint8_t* p, int64_t n);

// The number of the n bytes at p that equal value.
int64_t countByte(const uint8_t* p, int64_t n, uint8_t value);

// The one-line input prompt of a view (go to, find), and the search pattern's number lists and matches.
#pragma once
#include <cstdint>
#include "view/file_view.h"

// findMatches lists at most this many offsets, and is given at most this many bytes at a time.
const int32_t MatchCapacity = 25600;

// The line editor: one key (set-1 scan code) into the open prompt; Enter commits, Esc closes.
void promptKey(FileView* view, int32_t scanCode);
// Acts on the prompt text for kind 1 (go to) or 2 (find), then closes and empties the prompt.
void promptCommit(FileView* view, int32_t kind);
// The prompt's title for its kind and the view's mode.
const char* promptTitle(const FileView* view);
// The text read as digits of base (any character counts by the digit rule); 64-bit, wrapping.
// Base below 2 gives 0.
int64_t parseNumber(const char* text, int32_t base);
// Space-separated numbers, each as 1 to 4 bytes least significant first (0 included), in a buffer
// of 256 bytes of the operation's own, valid until the next call; their number goes to *count.
const uint8_t* parseByteList(const char* text, int32_t base, int32_t* count);
// Sets the view's search pattern to the n bytes at bytes, of any value; more than PatternCapacity
// bytes are cut to that many, and n 0 clears the pattern.
void setPattern(FileView* view, const void* bytes, int32_t n);
// Lists the start offsets of every occurrence (overlapping too) of the n bytes of pattern in the
// count bytes at data, in a list of the operation's own (MatchCapacity offsets) stored through list.
// Returns the number of occurrences; none for an empty pattern. count is at most MatchCapacity.
int32_t findMatches(const uint8_t* pattern, int32_t n, const uint8_t* data, int32_t count,
                    const int32_t** list);

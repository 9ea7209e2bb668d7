// Find next and previous: the occurrences of a view's pattern anywhere in its content, read in large
// blocks, and the view moved to the one found.
#pragma once
#include <cstdint>
#include "view/file_view.h"

// Asked now and then during a long search with the share done (0..100). Returns 1 to go on,
// 0 to cancel.
typedef int (*SearchProgress)(void* context, int32_t percent);

const int64_t SearchNotFound = -1;
const int64_t SearchCancelled = -2;

// The offset of the first occurrence of the n bytes of pattern that starts at or after from, or
// SearchNotFound (or SearchCancelled when progress said so). Occurrences straddling block
// boundaries are found.
int64_t searchForward(FileView* view, const uint8_t* pattern, int32_t n, int64_t from,
                      SearchProgress progress, void* context);
// The offset of the last occurrence that starts before the offset before, or SearchNotFound
// (or SearchCancelled).
int64_t searchBackward(FileView* view, const uint8_t* pattern, int32_t n, int64_t before,
                       SearchProgress progress, void* context);
// Moves the view to the next (direction > 0) or previous occurrence of its pattern, by the landing
// rules of its mode. Returns 1 when the view moved, 0 when there is no such occurrence (or no
// pattern), SearchCancelled when progress cancelled it; the view stays then.
int32_t findNext(FileView* view, int32_t direction, SearchProgress progress, void* context);

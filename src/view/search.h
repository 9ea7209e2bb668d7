// Find next and previous: the occurrences of a view's pattern anywhere in its content, found by the
// sliced passes on every core, and the view moved to the one found.
#pragma once
#include <cstdint>
#include "view/file_view.h"
#include "view/pattern.h"
#include "view/scan.h"

// Asked now and then during a long search with the share done (0..100). Returns 1 to go on,
// 0 to cancel.
typedef ScanProgress SearchProgress;

const int64_t SearchNotFound = ScanNone;
const int64_t SearchCancelled = ScanStopped;
// A search met an unreadable byte before any match: it stops there (the view's searchUnreadableAt),
// and the content's readError says why.
const int64_t SearchUnreadable = ScanUnreadableStop;

// The offset of the first match of pattern that starts at from or after it and before to, or
// SearchNotFound (or SearchCancelled when progress said so). A match may reach past to, not past the
// end of the content.
int64_t searchForward(FileView* view, const SearchPattern* pattern, int64_t from, int64_t to,
                      SearchProgress progress, void* context);
// The offset of the last such match (at or after from, before to), or SearchNotFound (or
// SearchCancelled).
int64_t searchBackward(FileView* view, const SearchPattern* pattern, int64_t from, int64_t to,
                       SearchProgress progress, void* context);

// What findNext did besides the cancelled search: moved after searching on from the other end of the
// content, past the page.
const int32_t FindWrapped = 2;
// What findNext did when its search stopped at an unreadable byte (through landed): nothing moved.
const int32_t FindUnreadable = -3;
// Moves the view to the next (direction > 0) or previous match of its pattern, by the landing rules
// of its mode. Forward it searches from after the page's first line (or byte) to the end, then on
// from the start of the content up to there; backward from before the page's start to the start, then
// on from the end back to the page. Returns 1 when the view moved, FindWrapped when it moved to a
// match found after going round, 0 when the pattern stands nowhere in the content (or there is no
// pattern), SearchCancelled when progress cancelled it, FindUnreadable when an unreadable byte came
// first in its way; the view stays then. The start of the match landed on (or the unreadable byte)
// goes to *landed, if not null.
int32_t findNext(FileView* view, int32_t direction, SearchProgress progress, void* context,
                 int64_t* landed = nullptr);

// Counting matches: the starts of the view's pattern over its whole content (overlapping ones
// included, as find next visits them), counted once on every core for the pattern and the content,
// with the counts of each MatchStep bytes kept, so that a match's rank costs a count within one step.
const int64_t MatchStep = 1 << 20;
// The number of matches of the view's pattern in its content: kept from an earlier count of the
// same pattern over the same content, else counted, asking progress now and then. Returns the
// count; SearchCancelled when progress cancelled it, -1 when there is no pattern or no memory.
int64_t countMatches(FileView* view, SearchProgress progress, void* context);
// The rank (1 for the first) among the counted matches of the match that starts at offset; 0 when
// no count of the view's pattern over its content is kept.
int64_t matchRank(FileView* view, int64_t offset);
// Lets the view's kept count go.
void forgetMatchCount(FileView* view);

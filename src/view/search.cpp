// Find next and previous: the occurrences of a view's pattern anywhere in its content, found by the
// sliced passes on every core, and the view moved to the one found.
#include "view/search.h"
#include "view/prompt.h"

#include <stdio.h>
#include <stdlib.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "view/regex.h"
#include "view/scan.h"

// The view's content as a pass reads it, measured again first (a file that shrank shrinks the
// content): its text in memory, or its own descriptor (the file the view shows, whatever the path
// names now). Returns 1 on success, 0 when there is nothing to search.
static int contentSource(FileView* view, ScanSource* source) {
    noticeShrink(view);
    *source = ScanSource{nullptr, -1, view->length};
    if (view->length <= 0) return 0;
    if (view->windowStart == InMemoryText) {
        source->memory = view->buffer;
        return view->buffer != nullptr;
    }
    source->fd = view->fd;
    return source->fd >= 0;
}

// The range of bytes that holds the matches starting from from to to - 1: its end, at the end of the
// content at the latest.
static int64_t rangeEnd(const ScanSource* source, int64_t to, int32_t n) {
    return to > source->length - (n - 1) ? source->length : to + (n - 1);
}


// A search stopped at an unreadable byte: the view keeps where, and the content the error.
static void noteSearchUnreadable(FileView* view, const ScanUnreadable* unreadable) {
    view->searchUnreadableAt = unreadable->first;
    noteReadError(view, unreadable->first, unreadable->error ? unreadable->error : EIO);
}

int64_t searchForward(FileView* view, const SearchPattern* pattern, int64_t from, int64_t to,
                      SearchProgress progress, void* context) {
    const int32_t n = pattern->length;
    if (n <= 0) return SearchNotFound;
    if (from < 0) from = 0;
    if (to > view->length) to = view->length;
    ScanSource source;
    if (from >= to || n > view->length - from || !contentSource(view, &source)) return SearchNotFound;
    ScanControl control = {0, 0, progress, context};
    ScanUnreadable unreadable;
    int64_t found = scanFindForward(&source, from, rangeEnd(&source, to, n), pattern, &control, &unreadable);
    if (found == SearchUnreadable) noteSearchUnreadable(view, &unreadable);
    return found;
}

int64_t searchBackward(FileView* view, const SearchPattern* pattern, int64_t from, int64_t to,
                       SearchProgress progress, void* context) {
    const int32_t n = pattern->length;
    if (n <= 0) return SearchNotFound;
    if (from < 0) from = 0;
    ScanSource source;
    if (from >= to || n > view->length - from || !contentSource(view, &source)) return SearchNotFound;
    ScanControl control = {0, 0, progress, context};
    ScanUnreadable unreadable;
    int64_t found = scanFindBackward(&source, from, rangeEnd(&source, to, n), pattern, &control, &unreadable);
    if (found == SearchUnreadable) noteSearchUnreadable(view, &unreadable);
    return found;
}

// The start of the line that holds the byte at offset: one after the line feed before it, or 0.
static int64_t lineStartOf(FileView* view, int64_t offset) {
    return findByteBackward(view, offset - 1, 10) + 1;
}

// The progress of one of a find's two legs as a share of the whole find: the leg covers `share` of
// the content's bytes after `done` of them.
struct LegProgress {
    SearchProgress progress;
    void* context;
    int64_t done, share, total;
};

static int legProgress(void* context, int32_t percent) {
    const LegProgress* leg = (const LegProgress*)context;
    return leg->progress(leg->context, percentOf(leg->done + (int64_t)((__int128)leg->share * percent / 100), leg->total));
}

int32_t findNext(FileView* view, int32_t direction, SearchProgress progress, void* context, int64_t* landed) {
    if (view->patternLength == 0 || direction == 0) return 0;
    SearchPattern pattern;
    viewPattern(&pattern, view);
    const int32_t textLines = view->mode == TEXT && view->isText;
    const int64_t length = view->length;
    // The searches start after `split` (forward) or before it (backward); going round covers the rest.
    int64_t split = view->position;
    if (direction > 0) {
        split = view->position + 1;
        if (textLines) {
            // The start of the page's second line, so that the next one is always further on.
            int64_t k = findByteForward(view, view->position, length, 10);
            split = k >= 0 ? k + 1 : length;
        }
    }
    if (split > length) split = length;
    LegProgress first = {progress, context, 0, direction > 0 ? length - split : split, length};
    LegProgress second = {progress, context, first.share, length - first.share, length};
    SearchProgress legs = progress ? legProgress : nullptr;
    int32_t wrapped = 0;
    int64_t found;
    if (direction > 0) {
        found = searchForward(view, &pattern, split, length, legs, &first);
        if (found == SearchNotFound) {
            wrapped = 1;
            found = searchForward(view, &pattern, 0, split, legs, &second);
        }
    } else {
        found = searchBackward(view, &pattern, 0, split, legs, &first);
        if (found == SearchNotFound) {
            wrapped = 1;
            found = searchBackward(view, &pattern, split, length, legs, &second);
        }
    }
    if (found == SearchCancelled) return (int32_t)SearchCancelled;
    if (found == SearchUnreadable) {
        if (landed) *landed = view->searchUnreadableAt;
        return FindUnreadable;
    }
    if (found < 0) return 0;
    if (landed) *landed = found;
    view->position = textLines ? lineStartOf(view, found) : found;
    return wrapped ? FindWrapped : 1;
}

// ---------------------------------------------------------------------------------------------
// Counting matches

// What a count was made of: the pattern as the view holds it, the reading it was matched in, and
// the content's generation and length.
struct MatchKey {
    uint8_t pattern[PromptSize];
    uint8_t any[PromptSize];
    int32_t length, anyCase, isText, reading, isRegex;
    char regex[256];
    uint64_t generation;
    int64_t contentLength;
};

// One allocation: the record and its steps after it (so that free alone lets it go).
struct MatchCount {
    MatchKey key;
    int64_t total;
    int64_t steps;      // entries of before
    int64_t* before;    // the matches that start before each step: before[k] for step k
};

static void keyOf(const FileView* view, MatchKey* key) {
    memset(key, 0, sizeof *key);
    memcpy(key->pattern, view->pattern, sizeof key->pattern);
    memcpy(key->any, view->patternAny, sizeof key->any);
    key->length = view->patternLength;
    key->anyCase = view->patternAnyCase;
    key->isText = view->patternIsText;
    key->reading = view->utf8 && view->isText;
    key->isRegex = view->regex != nullptr;
    if (view->regex) snprintf(key->regex, sizeof key->regex, "%s/%d", regexText(view->regex), (int)regexFlags(view->regex));
    key->generation = view->generation;
    key->contentLength = view->length;
}

void forgetMatchCount(FileView* view) {
    free(view->matchCount);
    view->matchCount = nullptr;
}

// The kept count when it is of the view's pattern over its content as they are now, else null.
static MatchCount* keptCount(FileView* view) {
    if (!view->matchCount) return nullptr;
    MatchKey key;
    keyOf(view, &key);
    return memcmp(&key, &view->matchCount->key, sizeof key) == 0 ? view->matchCount : nullptr;
}

int64_t countMatches(FileView* view, SearchProgress progress, void* context) {
    if (view->patternLength == 0) return -1;
    ScanSource source;
    const int hasBytes = contentSource(view, &source);  // measured again first: a shrink is noticed
    if (MatchCount* kept = keptCount(view)) return kept->total;
    forgetMatchCount(view);
    const int64_t steps = (view->length + MatchStep - 1) / MatchStep;
    MatchCount* count = (MatchCount*)calloc(1, sizeof(MatchCount) + (size_t)(steps + 1) * sizeof(int64_t));
    if (!count) return -1;
    keyOf(view, &count->key);
    count->steps = steps;
    count->before = (int64_t*)(count + 1);
    int64_t total = 0;
    if (hasBytes) {
        SearchPattern pattern;
        viewPattern(&pattern, view);
        ScanControl control = {0, 0, progress, context};
        total = scanCountMatches(&source, 0, source.length, &pattern, &control, count->before, MatchStep);
    }
    if (total < 0) {
        free(count);
        return total == ScanStopped ? SearchCancelled : -1;
    }
    // The counts of the steps become the matches before each.
    int64_t sum = 0;
    for (int64_t k = 0; k < count->steps; k++) {
        const int64_t inStep = count->before[k];
        count->before[k] = sum;
        sum += inStep;
    }
    count->total = total;
    view->matchCount = count;
    return total;
}

int64_t matchRank(FileView* view, int64_t offset) {
    MatchCount* count = keptCount(view);
    ScanSource source;
    if (!count || offset < 0 || offset >= view->length || !contentSource(view, &source)) return 0;
    const int64_t step = offset / MatchStep;
    SearchPattern pattern;
    viewPattern(&pattern, view);
    const int64_t within = scanCountMatches(&source, step * MatchStep, offset + 1, &pattern, nullptr);
    return within < 0 ? 0 : count->before[step] + within;
}

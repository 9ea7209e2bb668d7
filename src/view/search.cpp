// Find next and previous: the occurrences of a view's pattern anywhere in its content, read in large
// blocks, and the view moved to the one found.
#include "view/search.h"

#include <string.h>
#include <unistd.h>

#include "view/scanners.h"

// One block of the file at a time (BlockSize bytes, into the shared block buffer); the blocks of a
// search overlap by the pattern's length less one, so that an occurrence across two blocks is found.
// Each block is read afresh, so the progress calls between blocks may use the block buffer too.

// The content to search: a text in memory, or a file read in blocks.
struct Source {
    const uint8_t* memory;   // the in-memory text, or null
    int fd;                  // the view's open file, or -1
    int64_t length;
};

// Opens the view's content for reading, measured again first (a file that shrank shrinks the
// content). Returns 1 on success, 0 when there is nothing to search.
static int openSource(FileView* view, Source* source) {
    noticeShrink(view);
    source->memory = nullptr;
    source->fd = -1;
    source->length = view->length;
    if (view->length <= 0) return 0;
    if (view->windowStart == InMemoryText) {
        source->memory = view->buffer;
        return view->buffer != nullptr;
    }
    source->fd = view->fd;  // the view's own descriptor: the file the view shows, whatever the path names now
    return source->fd >= 0;
}

// The bytes [start, start + count) of the source, and how many of them could be read (a file that
// shrank gives fewer).
static const uint8_t* readBlock(Source* source, int64_t start, int64_t count, int64_t* got) {
    if (source->memory) {
        *got = count;
        return source->memory + start;
    }
    uint8_t* block = blockScratch();
    *got = readAt(source->fd, block, count, start);
    return block;
}

static int32_t percentOf(int64_t done, int64_t total) {
    return total > 0 ? (int32_t)(done * 100 / total) : 100;
}

int64_t searchForward(FileView* view, const uint8_t* pattern, int32_t n, int64_t from,
                      SearchProgress progress, void* context) {
    if (n <= 0) return SearchNotFound;
    if (from < 0) from = 0;
    Source source;
    if (from + n > view->length || !openSource(view, &source)) return SearchNotFound;
    int64_t result = SearchNotFound;
    int64_t total = source.length - from;
    for (int64_t pos = from; pos + n <= source.length;) {
        int64_t want = source.length - pos < BlockSize ? source.length - pos : BlockSize;
        int64_t got = 0;
        const uint8_t* data = readBlock(&source, pos, want, &got);
        if (got < n) break;
        const uint8_t* hit = firstOccurrence(data, (size_t)got, pattern, (size_t)n);
        if (hit) {
            result = pos + (hit - data);
            break;
        }
        if (got < want) break;  // the file ended early
        pos += got - (n - 1);
        if (progress && pos + n <= source.length && !progress(context, percentOf(pos - from, total))) {
            result = SearchCancelled;
            break;
        }
    }
    return result;
}

int64_t searchBackward(FileView* view, const uint8_t* pattern, int32_t n, int64_t before,
                       SearchProgress progress, void* context) {
    if (n <= 0 || before <= 0) return SearchNotFound;
    Source source;
    if (n > view->length || !openSource(view, &source)) return SearchNotFound;
    int64_t result = SearchNotFound;
    // Occurrences that start before `before` lie within the bytes below end.
    int64_t end = before + n - 1 < source.length ? before + n - 1 : source.length;
    int64_t total = end;
    while (end >= n) {
        int64_t start = end - BlockSize > 0 ? end - BlockSize : 0;
        int64_t got = 0;
        const uint8_t* data = readBlock(&source, start, end - start, &got);
        int64_t last = lastOccurrence(data, got, pattern, n);
        if (last >= 0) {
            result = start + last;
            break;
        }
        if (start == 0) break;
        end = start + n - 1;
        if (progress && !progress(context, percentOf(total - end, total))) {
            result = SearchCancelled;
            break;
        }
    }
    return result;
}

// The start of the line that holds the byte at offset: one after the line feed before it, or 0.
static int64_t lineStartOf(FileView* view, int64_t offset) {
    return findByteBackward(view, offset - 1, 10) + 1;
}

int32_t findNext(FileView* view, int32_t direction, SearchProgress progress, void* context) {
    const uint8_t* pattern = view->pattern;
    int32_t n = view->patternLength;
    if (n == 0 || direction == 0) return 0;
    int32_t textLines = view->mode == TEXT && view->isText;
    int64_t found;
    if (direction > 0) {
        int64_t from = view->position + 1;
        if (textLines) {
            // The start of the page's second line, so that the next one is always further on.
            int64_t k = findByteForward(view, view->position, view->length, 10);
            from = k >= 0 ? k + 1 : view->length;
        }
        found = searchForward(view, pattern, n, from, progress, context);
    } else {
        found = searchBackward(view, pattern, n, view->position, progress, context);
    }
    if (found == SearchCancelled) return (int32_t)SearchCancelled;
    if (found < 0) return 0;
    view->position = textLines ? lineStartOf(view, found) : found;
    return 1;
}

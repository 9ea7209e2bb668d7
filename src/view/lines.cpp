// The sparse line index: counting line feeds by steps on every core, and the look-ups that count
// within one step through the view's own reads.
#include "view/lines.h"

#include <cstdlib>
#include <cstring>

#include "content/scanners.h"
#include "view/file_view.h"

namespace {

int64_t* entriesOf(LineIndex* index) { return lineIndexEntries(index); }

// The index when it is of the content as it is now (its generation), else null.
LineIndex* currentIndex(FileView* view) {
    LineIndex* index = view->lines;
    return index && index->generation == view->generation ? index : nullptr;
}

// The line feeds from from to to - 1, through the view's window.
int64_t feedsBetween(FileView* view, int64_t from, int64_t to) {
    int64_t total = 0;
    while (from < to) {
        int64_t n = 0;
        const uint8_t* p = bytesFrom(view, from, &n);
        if (!p || n <= 0) break;
        if (n > to - from) n = to - from;
        total += countByte(p, n, '\n');
        from += n;
    }
    return total;
}

// The offset of the k-th line feed (k from 1) at or after from, before to; -1 when fewer lie there.
int64_t nthFeed(FileView* view, int64_t from, int64_t to, int64_t k) {
    while (from < to && k > 0) {
        int64_t n = 0;
        const uint8_t* p = bytesFrom(view, from, &n);
        if (!p || n <= 0) return -1;
        if (n > to - from) n = to - from;
        const int64_t here = countByte(p, n, '\n');
        if (here < k) {
            k -= here;
            from += n;
            continue;
        }
        for (const uint8_t* q = p;; q++) {
            q = (const uint8_t*)memchr(q, '\n', (size_t)(p + n - q));
            if (--k == 0) return from + (q - p);
        }
    }
    return -1;
}

}  // namespace

int32_t indexLines(FileView* view, ScanProgress progress, void* context) {
    noticeShrink(view);
    LineIndex* index = currentIndex(view);
    if (!index) {
        free(view->lines);
        view->lines = nullptr;
    }
    const int64_t steps = view->length / LineStep;
    if (steps + 2 > LineIndexMostEntries) return -1;  // too large a content for an index
    const int64_t have = index ? index->steps : 0;
    if (index && have >= steps) return 1;
    // Room for the new entries, with some to spare for a content that keeps growing.
    int64_t capacity = index ? index->capacity : 0;
    if (capacity < steps + 2) {
        capacity = steps + 2 + steps / 4 + 16;
        if (capacity > LineIndexMostEntries) capacity = LineIndexMostEntries;
        LineIndex* bigger = (LineIndex*)realloc(index, sizeof(LineIndex) + (size_t)capacity * sizeof(int64_t));
        if (!bigger) return -1;
        if (!index) {
            bigger->steps = 0;
            entriesOf(bigger)[0] = 0;
        }
        bigger->generation = view->generation;
        bigger->capacity = capacity;
        view->lines = index = bigger;
    }
    int64_t* entries = entriesOf(index);
    if (steps > have) {
        ScanSource source = {nullptr, -1, view->length};
        if (view->windowStart == InMemoryText) source.memory = view->buffer;
        else source.fd = view->fd;
        if (!source.memory && source.fd < 0) return -1;
        memset(entries + have + 1, 0, (size_t)(steps - have) * sizeof(int64_t));
        ScanControl control = {0, 0, progress, context};
        // The counts of the new steps land in the entries after the last one kept.
        const int64_t counted = scanCountByte(&source, have * LineStep, steps * LineStep, '\n', &control,
                                              entries + have + 1, LineStep);
        if (counted < 0) return counted == ScanStopped ? 0 : -1;
        for (int64_t k = have + 1; k <= steps; k++) entries[k] += entries[k - 1];
        index->steps = steps;
    }
    return 1;
}

int64_t lineOfOffset(FileView* view, int64_t offset) {
    LineIndex* index = currentIndex(view);
    if (!index) return 0;
    if (offset < 0) offset = 0;
    if (offset > view->length) offset = view->length;
    int64_t step = offset / LineStep;
    if (step > index->steps) step = index->steps;
    return 1 + entriesOf(index)[step] + feedsBetween(view, step * LineStep, offset);
}

int64_t offsetOfLine(FileView* view, int64_t line) {
    LineIndex* index = currentIndex(view);
    if (!index) return -1;
    if (line <= 1 || view->length <= 0) return 0;
    const int64_t* entries = entriesOf(index);
    const int64_t wanted = line - 1;  // the line feed that ends the line before it
    // The last step whose feeds before it are fewer than wanted: the feed lies in it or after.
    int64_t low = 0, high = index->steps;
    while (low < high) {
        const int64_t mid = low + (high - low + 1) / 2;
        if (entries[mid] < wanted) low = mid;
        else high = mid - 1;
    }
    const int64_t from = low * LineStep;
    const int64_t to = low < index->steps ? from + LineStep : view->length;
    int64_t feed = nthFeed(view, from, to, wanted - entries[low]);
    if (feed >= 0 && feed + 1 < view->length) return feed + 1;
    // Past the last line: the start of the last line, after the last line feed that does not end
    // the content.
    int64_t last = findByteBackward(view, view->length - 1, '\n');
    if (last == view->length - 1) last = last > 0 ? findByteBackward(view, last - 1, '\n') : -1;
    return last + 1;
}

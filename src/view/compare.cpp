// Comparing two files: the Comparison record's panes and layout, the partner that follows the top
// view, the differences on a page, and the scans for the next and previous difference.
//
// Sections: the panes; following the top view; the differences on a page; the difference scans over
// two descriptors; next and previous difference; the differing segments of a byte profile.
#include "view/compare.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "canvas/contract.h"
#include "view/dump_line.h"
#include "view/navigation.h"

// ---- the panes ----------------------------------------------------------------------------------

int holdsFile(const FileView* view) {
    return view && !view->isInternal && view->windowStart != InMemoryText && view->fd >= 0;
}

int32_t topPaneRows(int32_t screenRows) { return screenRows <= 0 ? 0 : (screenRows + 1) / 2; }

// Lays a view out for its pane: its canvas becomes the part of the frame from pixel row y on, height
// pixel rows high, in the cell of the top view; the horizontal shift stays.
static void layoutPane(Comparison* c, FileView* view, int32_t y, int32_t height) {
    int32_t shift = view->hShift;
    view->canvas.setPart(c->frame.width, 0, y, c->frame.width, height, c->frame.pixels);
    layoutView(view, c->cellWidth, c->cellHeight);
    view->hShift = shift;
}

// Splits the frame for the top view's cell: R screen rows, the top pane the first ceil(R / 2).
static void splitPanes(Comparison* c) {
    c->cellWidth = c->top->canvas.cellWidth > 0 ? c->top->canvas.cellWidth : 8;
    c->cellHeight = c->top->canvas.cellHeight > 0 ? c->top->canvas.cellHeight : 8;
    c->topRows = topPaneRows(c->frame.height / c->cellHeight);
    int32_t topHeight = c->topRows * c->cellHeight;
    if (topHeight > c->frame.height) topHeight = c->frame.height;
    layoutPane(c, c->top, 0, topHeight);
    layoutPane(c, c->bottom, topHeight, c->frame.height - topHeight);
}

static void stopAligning(Comparison* c);

int beginComparison(Comparison* c, FileView* top, FileView* bottom, int32_t width, int32_t height,
                    uint32_t* pixels) {
    if (!holdsFile(top) || !holdsFile(bottom) || top == bottom) return 0;
    forgetRuns(c);
    stopAligning(c);
    c->top = top;
    c->bottom = bottom;
    c->frame.setSizeAndPixels(width, height, pixels);
    if (top->mode == TEXT) top->mode = HEX;
    splitPanes(c);
    followTop(c);
    return 1;
}

void endComparison(Comparison* c) {
    forgetRuns(c);
    stopAligning(c);
    FileView* views[2] = {c->top, c->bottom};
    for (FileView* view : views) {
        if (!view) continue;
        int32_t shift = view->hShift;
        resizeView(view, c->frame.width, c->frame.height, c->frame.pixels);
        view->hShift = shift;
    }
    c->top = c->bottom = nullptr;
}

void resizeComparison(Comparison* c, int32_t width, int32_t height, uint32_t* pixels) {
    c->frame.setSizeAndPixels(width, height, pixels);
    if (!c->top || !c->bottom) return;
    splitPanes(c);
    followTop(c);
}

// ---- following the top view ---------------------------------------------------------------------

// A dump page past the view's end starts at its last byte instead, as End puts it.
static void keepWithinLength(FileView* view) {
    if (view->position >= view->length) view->position = view->length - 1;
    if (view->position < 0) view->position = 0;
    QK_EXPECT(view->position >= 0 && view->position <= (view->length > 0 ? view->length : 0));
}

void followTop(Comparison* c) {
    FileView* top = c->top;
    FileView* bottom = c->bottom;
    if (!top || !bottom) return;
    // The panes are split for a cell and a frame; a font key or a new frame size asks for a new split.
    if (top->canvas.cellWidth != c->cellWidth || top->canvas.cellHeight != c->cellHeight ||
        top->canvas.pitch != c->frame.width || top->canvas.originY != 0)
        splitPanes(c);
    if (top->mode == TEXT) top->mode = BIN;  // comparing shows the dump modes only
    bottom->mode = top->mode;
    bottom->binPerLine = top->binPerLine;
    bottom->hexPerLine = top->hexPerLine;
    bottom->decPerLine = top->decPerLine;
    bottom->octPerLine = top->octPerLine;
    bottom->hShift = top->hShift;
    if (c->aligned) {
        top->position = c->alignedP;
        bottom->position = c->alignedQ;
        return;
    }
    // The partner shows the top view's offset where it has one; past its own end, its last byte.
    bottom->position = top->position;
    keepWithinLength(bottom);
}

// ---- the differences on a page ------------------------------------------------------------------

// Marks in differs the bytes from p on, count of them (both views have them), that either view
// could not read: they are never equal. Returns the number newly marked.
static int64_t markUnreadable(Comparison* c, int64_t p, int64_t count, uint8_t* differs) {
    int64_t marked = 0;
    FileView* views[2] = {c->top, c->bottom};
    for (FileView* view : views) {
        for (int64_t at = firstUnreadable(view, p, p + count); at >= 0;) {
            const int64_t end = firstReadable(view, at, p + count);
            for (int64_t q = at; q < end; q++) {
                marked += differs[q - p] == 0;
                differs[q - p] = 1;
            }
            at = end < p + count ? firstUnreadable(view, end, p + count) : -1;
        }
    }
    return marked;
}

int64_t pageDifferences(Comparison* c, int64_t start, int64_t count, uint8_t* differs) {
    int64_t found = 0;
    const int64_t lengthA = c->top->length, lengthB = c->bottom->length;
    // The bytes both views have, compared from the views' windows a run at a time.
    const int64_t bothFrom = start > 0 ? start : 0;
    int64_t bothTo = start + count;
    if (bothTo > lengthA) bothTo = lengthA;
    if (bothTo > lengthB) bothTo = lengthB;
    for (int64_t i = 0; i < count; i++) {
        int64_t p = start + i;
        if (p >= bothFrom && p < bothTo) {
            int64_t runA = 0, runB = 0;
            const uint8_t* a = bytesFrom(c->top, p, &runA);
            const uint8_t* b = a ? bytesFrom(c->bottom, p, &runB) : nullptr;
            if (a && b) {
                // bytesFrom of the second view never moves the first one's window.
                int64_t run = bothTo - p;
                if (run > runA) run = runA;
                if (run > runB) run = runB;
                for (int64_t k = 0; k < run; k++) {
                    differs[i + k] = a[k] != b[k];
                    found += differs[i + k];
                }
                if (c->top->readError || c->bottom->readError) found += markUnreadable(c, p, run, differs + i);
                i += run - 1;
                continue;
            }
        }
        int inA = p >= 0 && p < lengthA, inB = p >= 0 && p < lengthB;
        int differ = inA != inB || (inA && (readByte(c->top, p) != readByte(c->bottom, p) ||
                                            unreadableAt(c->top, p) || unreadableAt(c->bottom, p)));
        differs[i] = (uint8_t)differ;
        found += differ;
    }
    return found;
}

// ---- the difference scans over two descriptors --------------------------------------------------

// The range is scanned in slices on every core (view/scan.h), both files' bytes of a slice side by
// side; the earliest slice that differs (the latest, backward) gives the offset. Within a slice the
// first (or last) chunk that differs is found with memcmp, and the byte within that chunk one by one.
static const int64_t DifferenceChunk = 4096;
static int64_t differenceChunk = DifferenceChunk;

void setDifferenceChunk(int64_t bytes) { differenceChunk = bytes > 0 ? bytes : DifferenceChunk; }

static int64_t firstDifferingByte(const uint8_t* a, const uint8_t* b, int64_t count) {
    const int64_t chunk = differenceChunk;
    for (int64_t at = 0; at < count; at += chunk) {
        int64_t n = count - at < chunk ? count - at : chunk;
        if (memcmp(a + at, b + at, (size_t)n) == 0) continue;
        for (int64_t i = at; i < at + n; i++)
            if (a[i] != b[i]) return i;
    }
    return -1;
}

static int64_t lastDifferingByte(const uint8_t* a, const uint8_t* b, int64_t count) {
    const int64_t chunk = differenceChunk;
    for (int64_t end = count; end > 0; end -= chunk) {
        int64_t at = end - chunk > 0 ? end - chunk : 0;
        if (memcmp(a + at, b + at, (size_t)(end - at)) == 0) continue;
        for (int64_t i = end - 1; i >= at; i--)
            if (a[i] != b[i]) return i;
    }
    return -1;
}

// What each worker's difference slice found: a differing byte, or an unreadable byte (of either
// side) before any, which no comparison may take for equal or different.
struct DifferenceFound {
    int64_t offset[ScanMaxWorkers];
    int32_t unreadable[ScanMaxWorkers];
    int32_t error[ScanMaxWorkers];
};

// The first (last, backward) unreadable byte of either side in the slice's own bytes, or -1.
static int64_t unreadableOfEither(const ScanSlice* slice, int32_t backward, int32_t* error) {
    int64_t best = -1;
    for (int32_t k = 0; k < 2; k++) {
        const int64_t origin = slice->origin[k];
        for (int32_t i = 0; i < slice->unreadable[k].count; i++) {
            int64_t a = slice->unreadable[k].start[i] - origin;
            int64_t b = slice->unreadable[k].end[i] - origin;
            if (a < slice->start) a = slice->start;
            if (b > slice->end) b = slice->end;
            if (a >= b) continue;
            int64_t at = backward ? b - 1 : a;
            if (best < 0 || (backward ? at > best : at < best)) {
                best = at;
                *error = slice->unreadable[k].error;
            }
        }
    }
    return best;
}

static int differenceSlice(void* context, const ScanSlice* slice, int32_t backward) {
    DifferenceFound* found = (DifferenceFound*)context;
    const int64_t n = slice->end - slice->start;
    int64_t hit = backward ? lastDifferingByte(slice->data[0], slice->data[1], n)
                           : firstDifferingByte(slice->data[0], slice->data[1], n);
    int32_t error = 0;
    int64_t bad = slice->unreadable[0].count || slice->unreadable[1].count ? unreadableOfEither(slice, backward, &error)
                                                                           : -1;
    if (hit >= 0) hit += slice->start;
    found->unreadable[slice->worker] = bad >= 0 && (hit < 0 || (backward ? bad >= hit : bad <= hit));
    if (found->unreadable[slice->worker]) {
        found->offset[slice->worker] = bad;
        found->error[slice->worker] = error;
        return 1;
    }
    if (hit < 0) return 0;
    found->offset[slice->worker] = hit;
    return 1;
}

static int firstDifferenceSlice(void* context, const ScanSlice* slice) { return differenceSlice(context, slice, 0); }

static int lastDifferenceSlice(void* context, const ScanSlice* slice) { return differenceSlice(context, slice, 1); }

static int64_t differenceIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context,
                            int32_t backward, ScanUnreadable* unreadable) {
    if (from < 0) from = 0;
    if (from >= to) return NoDifference;
    DifferenceFound found;
    ScanPass pass = {};
    // What a read cannot deliver counts as 0.
    pass.sources[0] = ScanSource{nullptr, fdA, to};
    pass.sources[1] = ScanSource{nullptr, fdB, to};
    pass.sourceCount = 2;
    pass.begin = from;
    pass.end = to;
    pass.backward = backward;
    pass.visit = backward ? lastDifferenceSlice : firstDifferenceSlice;
    pass.context = &found;
    ScanControl control = {0, 0, progress, context};
    int32_t hit = -1;
    ScanStatus status = scanRun(&pass, &control, &hit);
    if (status == ScanCancelled) return SearchCancelled;
    if (status != ScanFound) return NoDifference;
    if (found.unreadable[hit]) {
        if (unreadable) *unreadable = ScanUnreadable{1, found.offset[hit], found.error[hit]};
        return DifferenceUnreadable;
    }
    return found.offset[hit];
}

int64_t firstDifferenceIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context,
                          ScanUnreadable* unreadable) {
    return differenceIn(fdA, fdB, from, to, progress, context, 0, unreadable);
}

int64_t lastDifferenceIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context,
                         ScanUnreadable* unreadable) {
    return differenceIn(fdA, fdB, from, to, progress, context, 1, unreadable);
}

// ---- next and previous difference ---------------------------------------------------------------

int64_t findDifference(Comparison* c, int32_t direction, int64_t from, SearchProgress progress, void* context) {
    if (!c->top || !c->bottom || direction == 0) return NoDifference;
    const int64_t lengthA = c->top->length, lengthB = c->bottom->length;
    const int64_t shorter = lengthA < lengthB ? lengthA : lengthB;
    const int64_t longer = lengthA < lengthB ? lengthB : lengthA;
    if (from < 0) from = direction > 0 ? 0 : from;
    // The tail of the longer file, [shorter, longer), differs byte by byte; before it the two files
    // are read and compared.
    if (direction < 0) {
        if (from <= 0) return NoDifference;
        if (from > shorter && longer > shorter) return (from < longer ? from : longer) - 1;
    } else {
        if (from >= longer) return NoDifference;
        if (from >= shorter) return from;
    }
    // Through the views' own descriptors: the files they show, whatever their paths name now.
    const int fdA = c->top->fd, fdB = c->bottom->fd;
    int64_t found = NoDifference;
    if (fdA >= 0 && fdB >= 0) {
        if (direction > 0) found = firstDifferenceIn(fdA, fdB, from, shorter, progress, context);
        else found = lastDifferenceIn(fdA, fdB, 0, from < shorter ? from : shorter, progress, context);
    }
    if (found == NoDifference && direction > 0 && longer > shorter) found = shorter;
    return found;
}

// ---- difference runs at the same offset --------------------------------------------------------

namespace {

// The first (or last) byte of a slice where the two sides are equal.
int64_t firstEqualByte(const uint8_t* a, const uint8_t* b, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (a[i] == b[i]) return i;
    return -1;
}

int64_t lastEqualByte(const uint8_t* a, const uint8_t* b, int64_t count) {
    for (int64_t i = count - 1; i >= 0; i--)
        if (a[i] == b[i]) return i;
    return -1;
}

int firstEqualSlice(void* context, const ScanSlice* slice) {
    int64_t hit = firstEqualByte(slice->data[0], slice->data[1], slice->end - slice->start);
    if (hit < 0) return 0;
    ((int64_t*)context)[slice->worker] = slice->start + hit;
    return 1;
}

int lastEqualSlice(void* context, const ScanSlice* slice) {
    int64_t hit = lastEqualByte(slice->data[0], slice->data[1], slice->end - slice->start);
    if (hit < 0) return 0;
    ((int64_t*)context)[slice->worker] = slice->start + hit;
    return 1;
}

// The first (last, backward) offset in [from, to) where the two descriptors hold equal bytes; the
// results as differenceIn's.
int64_t equalIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context, int32_t backward) {
    if (from < 0) from = 0;
    if (from >= to) return NoDifference;
    int64_t found[ScanMaxWorkers];
    ScanPass pass = {};
    pass.sources[0] = ScanSource{nullptr, fdA, to};
    pass.sources[1] = ScanSource{nullptr, fdB, to};
    pass.sourceCount = 2;
    pass.begin = from;
    pass.end = to;
    pass.backward = backward;
    pass.visit = backward ? lastEqualSlice : firstEqualSlice;
    pass.context = found;
    ScanControl control = {0, 0, progress, context};
    int32_t hit = -1;
    ScanStatus status = scanRun(&pass, &control, &hit);
    if (status == ScanCancelled) return SearchCancelled;
    return status == ScanFound ? found[hit] : NoDifference;
}

// The counts of run starts of each stretch of sliceSize bytes. The count pass reads slices of the
// size of every pass over two sources, whatever the stretches' size (so that the unreadable runs of
// a slice fit their list); a stretch is a whole number of slices, and each slice adds to its own.
struct RunCount {
    int64_t* counts;
    int64_t sliceSize;
};

void addStarts(const RunCount* count, const ScanSlice* slice, int64_t starts) {
    QK_EXPECT(slice->start / count->sliceSize == (slice->end - 1) / count->sliceSize);  // within one stretch
    if (starts) __atomic_fetch_add(&count->counts[slice->start / count->sliceSize], starts, __ATOMIC_RELAXED);
}

// Whether byte at of a slice (or of the bytes before it) could not be read by either side.
int unreadableOfSlice(const ScanSlice* slice, int64_t at) {
    int64_t first;
    return sliceUnreadable(slice, 0, at, at + 1, &first) > 0 || sliceUnreadable(slice, 1, at, at + 1, &first) > 0;
}

// The run starts of a slice that holds bytes either side could not read: those differ throughout.
int64_t countStartsWithUnreadable(const ScanSlice* slice) {
    const uint8_t* a = slice->data[0];
    const uint8_t* b = slice->data[1];
    const int64_t n = slice->end - slice->start;
    int previous = slice->before > 0 ? a[-1] != b[-1] || unreadableOfSlice(slice, slice->start - 1) : 0;
    int64_t starts = 0;
    for (int64_t i = 0; i < n;) {
        int64_t first = -1, bad = -1;
        const int64_t stop = sliceUnreadable(slice, 0, slice->start + i, slice->end, &first) > 0 ? first : slice->end;
        if (sliceUnreadable(slice, 1, slice->start + i, stop, &bad) > 0) first = bad;
        const int64_t end = (first >= 0 ? first : slice->end) - slice->start;
        for (; i < end; i++) {
            const int differ = a[i] != b[i];
            starts += differ && !previous;
            previous = differ;
        }
        // The unreadable byte differs, and so does every byte after it that either side could not read.
        for (; i < n && unreadableOfSlice(slice, slice->start + i); i++) {
            starts += !previous;
            previous = 1;
        }
    }
    return starts;
}

int countSlice(void* context, const ScanSlice* slice) {
    const RunCount* count = (const RunCount*)context;
    if (slice->unreadable[0].count || slice->unreadable[1].count) {
        addStarts(count, slice, countStartsWithUnreadable(slice));
        return 0;
    }
    const uint8_t* a = slice->data[0];
    const uint8_t* b = slice->data[1];
    const int64_t n = slice->end - slice->start;
    // Whether the byte before the slice differs: a run that goes on into the slice starts before it.
    int previous = slice->before > 0 ? a[-1] != b[-1] : 0;
    int64_t starts = 0;
    for (int64_t i = 0; i < n;) {
        if (!previous) {
            int64_t chunk = n - i < 64 ? n - i : 64;
            if (memcmp(a + i, b + i, (size_t)chunk) == 0) {
                i += chunk;
                continue;
            }
        }
        const int differ = a[i] != b[i];
        starts += differ && !previous;
        previous = differ;
        i++;
    }
    addStarts(count, slice, starts);
    return 0;
}

}  // namespace

Comparison::~Comparison() {
    forgetRuns(this);
    alignmentEnd(&alignment);
}

void forgetRuns(Comparison* c) {
    free(c->runCounts);
    c->runCounts = nullptr;
    c->runTotal = -1;
    c->runSliceSize = 0;
    c->runSlices = 0;
}

int64_t countRuns(Comparison* c, SearchProgress progress, void* context) {
    if (c->aligned) {
        // The hunks of the whole alignment.
        AlignStatus status = alignmentExtend(&c->alignment, -1, -1, progress, context);
        return status == AlignFinished ? c->alignment.hunkTotal : SearchCancelled;
    }
    if (c->runTotal >= 0) return c->runTotal;
    if (!c->top || !c->bottom) return 0;
    const int64_t lengthA = c->top->length, lengthB = c->bottom->length;
    const int64_t shorter = lengthA < lengthB ? lengthA : lengthB;
    // Slices of at least 256 KiB, at most 65,536 of them.
    int64_t sliceSize = ScanSliceSize / 2;
    while (shorter / sliceSize > 65536) sliceSize *= 2;
    const int64_t slices = shorter > 0 ? shorter / sliceSize + (shorter % sliceSize != 0) : 0;
    int64_t* counts = (int64_t*)calloc((size_t)(slices > 0 ? slices : 1), sizeof(int64_t));
    if (!counts) return SearchCancelled;
    RunCount count = {counts, sliceSize};
    if (slices > 0) {
        ScanPass pass = {};
        pass.sources[0] = ScanSource{nullptr, c->top->fd, shorter};
        pass.sources[1] = ScanSource{nullptr, c->bottom->fd, shorter};
        pass.sourceCount = 2;
        pass.begin = 0;
        pass.end = shorter;
        pass.before = 1;
        pass.visit = countSlice;
        pass.context = &count;
        ScanControl control = {ScanSliceSize / 2, 0, progress, context};
        ScanStatus status = scanRun(&pass, &control, nullptr);
        if (status != ScanFinished) {
            free(counts);
            return SearchCancelled;
        }
    }
    int64_t total = lengthA != lengthB ? 1 : 0;
    for (int64_t s = 0; s < slices; s++) total += counts[s];
    c->runCounts = counts;
    c->runSliceSize = sliceSize;
    c->runSlices = slices;
    c->runTotal = total;
    return total;
}

int64_t runRank(Comparison* c, int64_t start) {
    if (c->aligned) return c->landedRank;
    if (c->runTotal < 0 || !c->top || !c->bottom) return 0;
    const int64_t lengthA = c->top->length, lengthB = c->bottom->length;
    const int64_t shorter = lengthA < lengthB ? lengthA : lengthB;
    if (start >= shorter) return c->runTotal;  // the tail is the last run
    const int64_t slice = start / c->runSliceSize;
    int64_t rank = 1;
    for (int64_t s = 0; s < slice && s < c->runSlices; s++) rank += c->runCounts[s];
    // The run starts of the slice before start, counted from the bytes.
    const int64_t from = slice * c->runSliceSize;
    // A byte that either side could not read differs, as the count takes it.
    auto differs = [c](int64_t p) {
        return readByte(c->top, p) != readByte(c->bottom, p) || unreadableAt(c->top, p) || unreadableAt(c->bottom, p);
    };
    int previous = from > 0 && differs(from - 1);
    for (int64_t p = from; p < start; p++) {
        const int differ = differs(p);
        rank += differ && !previous;
        previous = differ;
    }
    return rank;
}

int64_t findRun(Comparison* c, int32_t direction, int64_t from, SearchProgress progress, void* context) {
    if (!c->top || !c->bottom || direction == 0) return NoDifference;
    const int64_t lengthA = c->top->length, lengthB = c->bottom->length;
    const int64_t shorter = lengthA < lengthB ? lengthA : lengthB;
    const int64_t longer = lengthA < lengthB ? lengthB : lengthA;
    const int64_t tail = longer > shorter ? shorter : NoDifference;
    const int fdA = c->top->fd, fdB = c->bottom->fd;
    if (direction > 0) {
        if (from < 0) from = 0;
        if (from >= shorter) return from == shorter ? tail : NoDifference;
        int64_t d = firstDifferenceIn(fdA, fdB, from, shorter, progress, context, &c->unreadable);
        if (d == SearchCancelled || d == DifferenceUnreadable) return d;
        // A run that began before from is passed over to its end.
        if (d == from && from > 0 && readByte(c->top, from - 1) != readByte(c->bottom, from - 1)) {
            int64_t e = equalIn(fdA, fdB, from, shorter, progress, context, 0);
            if (e == SearchCancelled) return e;
            d = e == NoDifference ? NoDifference
                                  : firstDifferenceIn(fdA, fdB, e, shorter, progress, context, &c->unreadable);
            if (d == SearchCancelled || d == DifferenceUnreadable) return d;
        }
        return d == NoDifference ? tail : d;
    }
    if (from <= 0) return NoDifference;
    if (tail != NoDifference && from > shorter) return tail;
    int64_t d = lastDifferenceIn(fdA, fdB, 0, from < shorter ? from : shorter, progress, context, &c->unreadable);
    if (d == SearchCancelled || d == NoDifference || d == DifferenceUnreadable) return d;
    int64_t e = equalIn(fdA, fdB, 0, d, progress, context, 1);
    if (e == SearchCancelled) return e;
    return e == NoDifference ? 0 : e + 1;
}

static int32_t nextHunk(Comparison* c, int32_t direction, SearchProgress progress, void* context);

int32_t nextDifference(Comparison* c, int32_t direction, SearchProgress progress, void* context) {
    FileView* top = c->top;
    if (!top || direction == 0) return 0;
    if (c->aligned) return nextHunk(c, direction, progress, context);
    int64_t n = top->mode == TEXT ? top->columns : bytesPerLine(top);
    if (n <= 0) n = 1;
    const int64_t p = top->position;
    int64_t d = findRun(c, direction, direction > 0 ? p + n : p, progress, context);
    if (d == SearchCancelled) return (int32_t)SearchCancelled;
    if (d == DifferenceUnreadable) {
        noteReadError(top, c->unreadable.first, c->unreadable.error ? c->unreadable.error : EIO);
        return (int32_t)DifferenceUnreadable;
    }
    if (d < 0) return 0;
    int64_t landing = direction > 0 ? p + n * ((d - p) / n) : p - n * ((p - d + n - 1) / n);
    if (landing < 0) landing = 0;
    top->position = landing;
    c->landedRun = d;
    keepWithinLength(top);  // a difference that is only the partner's extra bytes can lie at the top's end
    followTop(c);
    return 1;
}

// ---- aligned comparing --------------------------------------------------------------------------

static void stopAligning(Comparison* c) {
    if (c->top) c->top->aligned = 0;
    alignmentEnd(&c->alignment);
    c->aligned = 0;
}

static int32_t alignedBytesPerLine(const Comparison* c) {
    int32_t n = bytesPerLine(c->top);
    if (n > AlignedMaxCells) n = AlignedMaxCells;
    return n > 0 ? n : 1;
}

// The data lines of a pane's page.
static int64_t alignedRows(const Comparison* c) {
    int64_t rows = c->top->rows - 1;
    if (c->bottom->rows - 1 > rows) rows = c->bottom->rows - 1;
    return rows > 1 ? rows : 1;
}

// The bytes of X (side 0) or Y before cell.
static int64_t bytesBefore(const Alignment* a, int32_t side, int64_t cell) {
    int64_t h = alignmentHunkFrom(a, cell + 1) - 1;  // the last hunk starting at or before cell
    if (h < 0) return cell;
    const AlignHunk& k = a->hunks[h];
    const int64_t start = side == 0 ? k.x : k.y, length = side == 0 ? k.xLength : k.yLength;
    const int64_t width = k.xLength > k.yLength ? k.xLength : k.yLength;
    const int64_t into = cell - k.cell;
    if (into < width) return start + (into < length ? into : length);
    return start + length + (into - width);
}

// The page's top line is line: P and Q are where it starts (the next byte of each side at or after
// its first cell).
static void setTopLine(Comparison* c, int64_t line) {
    c->topLine = line > 0 ? line : 0;
    const int64_t cell = c->topLine * c->alignedN;
    const Alignment* a = &c->alignment;
    int64_t p = bytesBefore(a, 0, cell), q = bytesBefore(a, 1, cell);
    if (cell >= a->doneCell) p = a->doneX, q = a->doneY;
    c->alignedP = p;
    c->alignedQ = q;
    c->top->position = p;
    c->bottom->position = q;
}

// The last line that can be the top line, once the alignment is finished.
static int64_t lastLine(const Comparison* c) {
    const int64_t total = alignmentCellTotal(&c->alignment);
    return total > 0 ? (total - 1) / c->alignedN : 0;
}

// Works the alignment out to the end of the page whose top line is line. Returns 1, or 0 when cancelled.
static int coverPage(Comparison* c, int64_t line, SearchProgress progress, void* context) {
    const int64_t until = (line + alignedRows(c) + 1) * c->alignedN;
    AlignStatus status = alignmentExtend(&c->alignment, -1, until, progress, context);
    return status == AlignFinished || status == AlignReached;
}

// Moves the page to top line line (clamped to the last line), the alignment worked out for it.
static int32_t moveToLine(Comparison* c, int64_t line, SearchProgress progress, void* context) {
    if (line < 0) line = 0;
    if (!coverPage(c, line, progress, context)) return (int32_t)SearchCancelled;
    if (c->alignment.finished && line > lastLine(c)) line = lastLine(c);
    setTopLine(c, line);
    return 1;
}

// The line that holds X's byte at offset (the alignment worked out that far), or -1 when cancelled.
static int64_t lineOfX(Comparison* c, int64_t offset, SearchProgress progress, void* context) {
    Alignment* a = &c->alignment;
    if (offset < 0) offset = 0;
    if (offset >= a->x.length) offset = a->x.length > 0 ? a->x.length - 1 : 0;
    AlignStatus status = alignmentExtend(a, a->x.length > 0 ? offset : -1, -1, progress, context);
    if (status != AlignFinished && status != AlignReached) return -1;
    int64_t cell = a->x.length > 0 ? alignmentCellOfX(a, offset) : 0;
    if (cell < 0) cell = 0;
    return cell / c->alignedN;
}

int32_t setAligned(Comparison* c, int32_t on, SearchProgress progress, void* context) {
    if (!c->top || !c->bottom) return 0;
    if (!on) {
        if (!c->aligned) return 1;
        const int64_t p = c->alignedP;
        stopAligning(c);
        c->top->position = p;
        forgetRuns(c);
        followTop(c);
        return 1;
    }
    if (c->aligned) return 1;
    ScanSource x = {nullptr, c->top->fd, c->top->length}, y = {nullptr, c->bottom->fd, c->bottom->length};
    alignmentBegin(&c->alignment, x, y, nullptr, nullptr);
    c->alignedN = alignedBytesPerLine(c);
    const int64_t line = lineOfX(c, c->top->position, progress, context);
    if (line < 0 || moveToLine(c, line, progress, context) != 1) {
        alignmentEnd(&c->alignment);
        return (int32_t)SearchCancelled;
    }
    c->aligned = 1;
    c->top->aligned = 1;
    forgetRuns(c);
    followTop(c);
    return 1;
}

int32_t alignedCommand(Comparison* c, int32_t command, int32_t fast, SearchProgress progress, void* context) {
    if (!c->aligned) return 0;
    const int64_t page = alignedRows(c) > 1 ? alignedRows(c) - 1 : 1;
    int64_t line = c->topLine;
    switch (command) {
    case LineDown: line += fast ? 20 : 1; break;
    case LineUp: line -= fast ? 20 : 1; break;
    case PageDown: line += page; break;
    case PageUp: line -= page; break;
    case GoHome: line = 0; break;
    case GoEnd: {
        AlignStatus status = alignmentExtend(&c->alignment, -1, -1, progress, context);
        if (status != AlignFinished) return (int32_t)SearchCancelled;
        line = lastLine(c);
        break;
    }
    default: return 0;
    }
    int32_t moved = moveToLine(c, line, progress, context);
    followTop(c);
    return moved;
}

int32_t alignedFollow(Comparison* c, SearchProgress progress, void* context) {
    if (!c->aligned) return 1;
    const int32_t n = alignedBytesPerLine(c);
    if (c->top->position == c->alignedP && n == c->alignedN) {
        followTop(c);
        return 1;
    }
    const int64_t before = c->topLine, oldN = c->alignedN;
    c->alignedN = n;
    const int64_t line = lineOfX(c, c->top->position, progress, context);
    int32_t result = line < 0 ? (int32_t)SearchCancelled : moveToLine(c, line, progress, context);
    if (result != 1) {
        c->alignedN = (int32_t)oldN;
        setTopLine(c, before);
    }
    followTop(c);
    return result;
}

// N and Shift+N while aligned: the first hunk whose first cell lies on a line after the top line,
// or the last that starts before it; its line becomes the top line.
static int32_t nextHunk(Comparison* c, int32_t direction, SearchProgress progress, void* context) {
    Alignment* a = &c->alignment;
    const int64_t n = c->alignedN;
    const int64_t topCell = c->topLine * n;
    int64_t found = -1;
    if (direction > 0) {
        const int64_t from = topCell + n;
        for (;;) {
            const int64_t h = alignmentHunkFrom(a, from);
            if (h < a->count) {
                found = h;
                break;
            }
            if (a->finished) break;
            AlignStatus status = alignmentExtend(a, -1, a->doneCell, progress, context);
            if (status != AlignFinished && status != AlignReached) return (int32_t)SearchCancelled;
        }
    } else {
        found = alignmentHunkFrom(a, topCell) - 1;
    }
    if (found < 0) return 0;
    const int64_t line = a->hunks[found].cell / n;
    if (moveToLine(c, line, progress, context) != 1) return (int32_t)SearchCancelled;
    c->landedRun = a->hunks[found].x;
    c->landedRank = found + 1;
    followTop(c);
    return 1;
}

void alignedPages(const Comparison* c, int32_t topLines, int32_t bottomLines, AlignedPage* top, AlignedPage* bottom) {
    const int64_t n = c->alignedN;
    AlignedPage* pages[2] = {top, bottom};
    int32_t lines = 0;
    for (int32_t side = 0; side < 2; side++) {
        int32_t wanted = side == 0 ? topLines : bottomLines;
        if (wanted > AlignedMaxLines) wanted = AlignedMaxLines;
        if (wanted < 0 || n <= 0 || n > AlignedMaxCells) wanted = 0;
        pages[side]->lines = wanted;
        if (wanted > lines) lines = wanted;
    }
    const Alignment* a = &c->alignment;
    // Which kinds of cell hold a byte of each side.
    static const uint8_t holds[2][CellNone + 1] = {{1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}};
    // The kinds of many lines' cells at once, one look-up of the alignment for them all and both
    // panes; each side's offsets are counted along them.
    static uint8_t kinds[AlignedMaxCells * 16 + 16];
    const int32_t chunk = n > 0 ? (int32_t)(AlignedMaxCells * 16 / n) : 1;
    int64_t next[2] = {0, 0};  // each side's next byte
    for (int32_t from = 0; from < lines; from += chunk) {
        const int32_t count = lines - from < chunk ? lines - from : chunk;
        const int64_t known = alignmentKinds(a, (c->topLine + from) * n, count * n, kinds, &next[0], &next[1]);
        for (int32_t side = 0; side < 2; side++) {
            AlignedPage* out = pages[side];
            const uint8_t* has = holds[side];
            int64_t at = next[side];
            for (int32_t k = 0; k < count && from + k < out->lines; k++) {
                const int32_t l = from + k;
                const uint8_t* lineKinds = kinds + (int64_t)k * n;
                const int64_t left = known - (int64_t)k * n;  // the aligned cells come first
                const int32_t here = left <= 0 ? 0 : left < n ? (int32_t)left : (int32_t)n;
                int64_t* offsets = out->offset[l];
                memcpy(out->kind[l], lineKinds, (size_t)here);
                out->cellCount[l] = here;
                out->widthOffset[l] = at;
                const int64_t before = at;
                for (int32_t i = 0; i < here; i++) {
                    const int64_t holdsByte = has[lineKinds[i]];
                    offsets[i] = holdsByte ? at : -1;
                    at += holdsByte;
                }
                // The line's first byte of the side is the one after those of the lines above.
                out->lineOffset[l] = at > before ? before : -1;
            }
        }
    }
}

// The progress of one difference search over [from, to) as a share of the whole [0, total).
struct MarkProgress {
    SearchProgress progress;
    void* context;
    int64_t from, to, total;
};

static int markProgress(void* context, int32_t percent) {
    MarkProgress* m = (MarkProgress*)context;
    double done = (double)m->from + (double)(m->to - m->from) * percent / 100.0;
    return m->progress(m->context, (int32_t)(done * 100.0 / (double)m->total));
}

// While aligned: the segments of the top file that hold a hunk (one of Y's bytes only: the segment
// where it stands), from the whole alignment.
static int32_t markHunks(ByteProfile* profile, Comparison* c, SearchProgress progress, void* context) {
    Alignment* a = &c->alignment;
    if (alignmentExtend(a, -1, -1, progress, context) != AlignFinished) return (int32_t)SearchCancelled;
    const int64_t length = profile->length;
    const int32_t n = profile->segmentCount;
    for (int64_t h = 0; h < a->count && length > 0; h++) {
        const AlignHunk& k = a->hunks[h];
        int64_t first = k.x < length ? k.x : length - 1;
        int64_t last = k.xLength > 0 ? k.x + k.xLength - 1 : first;
        if (last >= length) last = length - 1;
        for (int32_t s = segmentOf(length, n, first); s <= segmentOf(length, n, last); s++) profile->differs[s] = 1;
    }
    profile->hasDifferences = 1;
    return 1;
}

int32_t markDifferences(ByteProfile* profile, Comparison* c, SearchProgress progress, void* context) {
    profile->hasDifferences = 0;
    memset(profile->differs, 0, sizeof profile->differs);
    if (c->aligned) {
        int32_t result = markHunks(profile, c, progress, context);
        if (result != 1) memset(profile->differs, 0, sizeof profile->differs);
        return result;
    }
    const int64_t length = profile->length;
    const int32_t n = profile->segmentCount;
    const int64_t other = c->bottom ? c->bottom->length : 0;
    const int64_t shorter = length < other ? length : other;
    const int fdA = c->top ? c->top->fd : -1, fdB = c->bottom ? c->bottom->fd : -1;
    MarkProgress m = {progress, context, 0, shorter, shorter};
    for (int64_t pos = 0; pos < shorter && fdA >= 0 && fdB >= 0;) {
        m.from = pos;
        ScanUnreadable unreadable = {0, -1, 0};
        int64_t d = firstDifferenceIn(fdA, fdB, pos, shorter, progress ? markProgress : nullptr, &m, &unreadable);
        if (d == SearchCancelled) {
            memset(profile->differs, 0, sizeof profile->differs);
            return (int32_t)SearchCancelled;
        }
        if (d == DifferenceUnreadable) {
            // The bytes that could not be read are left out, as the pictures leave them out: the
            // search goes on after their run (to the end of its piece).
            pos = (unreadable.first / ReadPiece + 1) * ReadPiece;
            continue;
        }
        if (d < 0) break;
        int32_t s = segmentOf(length, n, d);
        profile->differs[s] = 1;
        pos = segmentStart(length, n, s + 1);
    }
    // The top view's bytes past the end of the bottom one's differ throughout.
    for (int32_t s = shorter < length ? segmentOf(length, n, shorter) : n; s < n; s++) profile->differs[s] = 1;
    profile->hasDifferences = 1;
    return 1;
}

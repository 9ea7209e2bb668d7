// The alignment of two contents: the minimal diff of small contents, and for any size the walk
// along equal runs with resynchronisation at each mismatch, the hunk list and its look-ups.
//
// Sections: reading; the hunk list; the minimal diff (the linear-space O(ND) middle-snake diff);
// the equal runs at a shift (on the scan pool); the short resynchronisation (a bounded greedy diff);
// the long resynchronisation (content-defined fingerprints); extending; the look-ups.
#include "view/alignment.h"

#include <cstdlib>
#include <cstring>

#include "content/io.h"

namespace {

// ---- reading ------------------------------------------------------------------------------------

// Reads count bytes of the source from offset on into out (the offsets lie within its length).
// Returns 1 when all were read, 0 when a read failed or the content is shorter now; then, unless
// failure already holds an earlier one, the side, the offset the read stopped at and its errno (0:
// the content ended) go to *failure.
int readSource(const ScanSource& source, int64_t offset, uint8_t* out, int64_t count, AlignReadError* failure,
               int32_t side) {
    if (count <= 0) return 1;
    int64_t got = 0;
    int32_t error = 0;
    if (offset >= 0 && offset + count <= source.length) {
        if (source.memory) {
            memcpy(out, source.memory + offset, (size_t)count);
            return 1;
        }
        // Read as the content reads, so that a failure says where the bytes that cannot be read begin.
        // The alignment's reads are watched by its progress (alignmentExtend): one given up fails
        // with ReadGivenUp, which cancels the step it was read for.
        UnreadablePieces bad;
        got = readPieces(source.fd, out, count, offset, &bad);
        if (got < 0) {
            got = 0;
            error = ReadGivenUp;
        } else if (bad.count) {
            got = bad.start[0] - offset;
            error = bad.error;
        } else if (got == count) {
            return 1;
        }
    }
    if (failure && failure->side < 0) *failure = AlignReadError{side, error, offset + got};
    return 0;
}

// The same for side 0 (X) or 1 (Y) of an alignment, which keeps the first failure.
int readSide(Alignment* a, int32_t side, int64_t offset, uint8_t* out, int64_t count) {
    return readSource(side == 0 ? a->x : a->y, offset, out, count, &a->readError, side);
}

// ---- the hunk list ------------------------------------------------------------------------------

// Hands every kept hunk but the last (which may still grow) to the sink; all when final.
int flushHunks(Alignment* a, int final) {
    if (!a->sink) return 1;
    int64_t keep = final ? 0 : (a->count > 0 ? 1 : 0);
    int64_t give = a->count - keep;
    for (int64_t h = 0; h < give; h++)
        if (!a->sink(a->sinkContext, &a->hunks[h])) {
            memmove(a->hunks, a->hunks + h + 1, (size_t)(a->count - h - 1) * sizeof(AlignHunk));
            a->count -= h + 1;
            return 0;
        }
    if (give > 0) memmove(a->hunks, a->hunks + give, (size_t)keep * sizeof(AlignHunk));
    a->count = keep;
    return 1;
}

// Adds the hunk of xLength bytes of X and yLength of Y at the aligned end, merged with the last hunk
// when no equal run lies between them. Returns 1, or 0 when there is no memory or the sink said stop.
int addHunk(Alignment* a, int64_t xLength, int64_t yLength) {
    if (xLength + yLength <= 0) return 1;
    if (a->count > 0) {
        AlignHunk* last = &a->hunks[a->count - 1];
        if (last->x + last->xLength == a->doneX && last->y + last->yLength == a->doneY) {
            last->xLength += xLength;
            last->yLength += yLength;
            a->doneX += xLength;
            a->doneY += yLength;
            a->doneCell = last->cell + (last->xLength > last->yLength ? last->xLength : last->yLength);
            return 1;
        }
    }
    if (a->sink && !flushHunks(a, 0)) return 0;
    if (a->count == a->capacity) {
        int64_t grown = a->capacity ? a->capacity * 2 : 64;
        AlignHunk* bigger = (AlignHunk*)realloc(a->hunks, (size_t)grown * sizeof(AlignHunk));
        if (!bigger) {
            a->failed = 1;
            return 0;
        }
        a->hunks = bigger;
        a->capacity = grown;
    }
    AlignHunk* h = &a->hunks[a->count++];
    *h = AlignHunk{a->doneX, xLength, a->doneY, yLength, a->doneCell};
    a->hunkTotal++;
    a->doneX += xLength;
    a->doneY += yLength;
    a->doneCell += xLength > yLength ? xLength : yLength;
    return 1;
}

void addEqual(Alignment* a, int64_t length) {
    a->doneX += length;
    a->doneY += length;
    a->doneCell += length;
}

// ---- the minimal diff ---------------------------------------------------------------------------

// Turns the equal runs of a diff, handed over in order, into hunks with their cells.
struct HunkMaker {
    int64_t x, y, cell;       // where the last equal run ended
    int64_t unmatched;
    AlignSink sink;
    void* context;
    int stopped;
};

int makeHunk(HunkMaker* maker, int64_t x, int64_t y) {
    if (maker->stopped) return 0;
    const int64_t xl = x - maker->x, yl = y - maker->y;
    if (xl + yl > 0) {
        AlignHunk h = {maker->x, xl, maker->y, yl, maker->cell};
        maker->unmatched += xl + yl;
        maker->cell += xl > yl ? xl : yl;
        if (maker->sink && !maker->sink(maker->context, &h)) {
            maker->stopped = 1;
            return 0;
        }
    }
    maker->x = x;
    maker->y = y;
    return 1;
}

int equalRun(HunkMaker* maker, int64_t x, int64_t y, int64_t length) {
    if (length <= 0) return 1;
    if (!makeHunk(maker, x, y)) return 0;
    maker->x += length;
    maker->y += length;
    maker->cell += length;
    return 1;
}

// The diagonal arrays of the middle-snake search, and the work done so far against its budget.
struct Differ {
    const uint8_t* a;
    const uint8_t* b;
    int32_t* forward;          // indexed by diagonal k = x - y, from -(m + 1)
    int32_t* backward;
    int64_t base;              // the index of diagonal 0
    int64_t work, budget;
    HunkMaker* maker;
};

const int32_t Unreached = -1;

struct Snake {
    int64_t x0, y0, x1, y1;   // the snake's start and end
    int64_t cost;             // the edit distance of the whole range
};

// The middle snake of a[0, n) against b[0, m) (both not empty, differing at both ends): a stretch of
// equal bytes on a shortest edit path that lies at its middle. Returns 1, or 0 when the distance is
// more than maxCost or the work budget is spent.
int middleSnake(Differ* d, const uint8_t* a, int64_t n, const uint8_t* b, int64_t m, int64_t maxCost, Snake* out) {
    int32_t* vf = d->forward + d->base;
    int32_t* vb = d->backward + d->base;
    const int64_t delta = n - m;
    const int odd = (int)(delta & 1);
    const int64_t lowest = -m, highest = n;
    for (int64_t e = 0; 2 * e - 1 <= maxCost; e++) {
        // Forward: the furthest x reached on each diagonal with e edits from (0, 0).
        for (int64_t k = -e; k <= e; k += 2) {
            if (k < lowest || k > highest) continue;
            int64_t x = -1;
            if (e == 0) {
                x = 0;
            } else {
                // A diagonal of the step before: within -(e - 1)..e - 1 and the range's diagonals.
                if (k + 1 <= e - 1 && k + 1 <= highest && vf[k + 1] != Unreached && vf[k + 1] - k <= m)
                    x = vf[k + 1];  // one byte of b: down from diagonal k + 1
                if (k - 1 >= -(e - 1) && k - 1 >= lowest && vf[k - 1] != Unreached && vf[k - 1] + 1 <= n &&
                    vf[k - 1] + 1 > x)
                    x = vf[k - 1] + 1;  // one byte of a: right from diagonal k - 1
            }
            if (x < 0) {
                vf[k] = Unreached;
                continue;
            }
            int64_t y = x - k;
            const int64_t x0 = x, y0 = y;
            while (x < n && y < m && a[x] == b[y]) x++, y++;
            d->work += 1 + (x - x0);
            vf[k] = (int32_t)x;
            // With an odd delta the paths meet after a forward step.
            if (odd && e > 0) {
                const int64_t c = k - delta;
                if (c >= -(e - 1) && c <= e - 1 && vb[k] != Unreached && x >= vb[k]) {
                    *out = Snake{x0, y0, x, y, 2 * e - 1};
                    return 1;
                }
            }
        }
        // Backward: the smallest x reached on each diagonal with e edits from (n, m).
        const int64_t bLowC = -e, bHighC = e;
        for (int64_t c = bLowC; c <= bHighC; c += 2) {
            const int64_t k = c + delta;
            if (k < lowest || k > highest) continue;
            int64_t x = -1;
            int have = 0;
            if (e == 0) {
                x = n;
                have = 1;
            } else {
                const int64_t cPrevLow = -(e - 1), cPrevHigh = e - 1;
                // Diagonal k + 1 backward by one byte of a (x - 1); diagonal k - 1 by one byte of b.
                if (c + 1 >= cPrevLow && c + 1 <= cPrevHigh && k + 1 <= highest && vb[k + 1] != Unreached &&
                    vb[k + 1] - 1 >= 0) {
                    x = vb[k + 1] - 1;
                    have = 1;
                }
                if (c - 1 >= cPrevLow && c - 1 <= cPrevHigh && k - 1 >= lowest && vb[k - 1] != Unreached &&
                    vb[k - 1] - k >= 0 && (!have || vb[k - 1] < x)) {
                    x = vb[k - 1];
                    have = 1;
                }
            }
            if (!have) {
                vb[k] = Unreached;
                continue;
            }
            int64_t y = x - k;
            const int64_t x1 = x, y1 = y;
            while (x > 0 && y > 0 && a[x - 1] == b[y - 1]) x--, y--;
            d->work += 1 + (x1 - x);
            vb[k] = (int32_t)x;
            // With an even delta they meet after a backward step.
            if (!odd && k >= -e && k <= e && vf[k] != Unreached && x <= vf[k]) {
                *out = Snake{x, y, x1, y1, 2 * e};
                return 1;
            }
        }
        if (d->work > d->budget) return 0;
    }
    return 0;
}

// Diffs a[0, n) against b[0, m), which start at offsets x and y of the whole, handing the equal runs
// in order to the maker. Returns 1, or 0 when the distance is more than maxCost, the work budget is
// spent or the maker stopped.
int diffRange(Differ* d, int64_t x, int64_t n, int64_t y, int64_t m, int64_t maxCost) {
    const uint8_t* a = d->a + x;
    const uint8_t* b = d->b + y;
    int64_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) prefix++;
    int64_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) suffix++;
    d->work += prefix + suffix;
    if (!equalRun(d->maker, x, y, prefix)) return 0;
    const int64_t n2 = n - prefix - suffix, m2 = m - prefix - suffix;
    if (n2 > 0 && m2 > 0) {
        if ((n2 > m2 ? n2 - m2 : m2 - n2) > maxCost) return 0;
        Snake s;
        if (!middleSnake(d, a + prefix, n2, b + prefix, m2, maxCost, &s) || s.cost > maxCost) return 0;
        const int64_t x0 = x + prefix, y0 = y + prefix;
        if (!diffRange(d, x0, s.x0, y0, s.y0, s.cost)) return 0;
        if (!equalRun(d->maker, x0 + s.x0, y0 + s.y0, s.x1 - s.x0)) return 0;
        if (!diffRange(d, x0 + s.x1, n2 - s.x1, y0 + s.y1, m2 - s.y1, s.cost)) return 0;
    }
    return equalRun(d->maker, x + n - suffix, y + m - suffix, suffix);
}

}  // namespace

int64_t alignMinimal(const uint8_t* x, int64_t n, const uint8_t* y, int64_t m, int64_t maxCost, AlignSink sink,
                     void* context) {
    if (n < 0 || m < 0 || n + m >= (int64_t)1 << 30) return -1;
    const int64_t diagonals = n + m + 3;
    int32_t* forward = (int32_t*)malloc((size_t)diagonals * sizeof(int32_t));
    int32_t* backward = (int32_t*)malloc((size_t)diagonals * sizeof(int32_t));
    if (!forward || !backward) {
        free(forward);
        free(backward);
        return -3;
    }
    HunkMaker maker = {0, 0, 0, 0, sink, context, 0};
    Differ d = {x, y, forward, backward, m + 1, 0, 0, &maker};
    // The work of a search to distance D over random bytes is about D * D; repetitive bytes make
    // the snakes long, and the budget cuts such a search short.
    d.budget = 64 * (n + m) + 4 * (maxCost + 1) * (maxCost + 1) + 100000000;
    int ok = diffRange(&d, 0, n, 0, m, maxCost) && makeHunk(&maker, n, m);
    free(forward);
    free(backward);
    if (maker.stopped) return -2;
    if (!ok) return -1;
    return maker.unmatched;
}

namespace {

// ---- the equal runs at a shift ------------------------------------------------------------------

struct ScanShare {
    ScanProgress progress;
    void* context;
    int64_t done, span, total;   // X offsets: where the pass begins, its length, X's length
};

int shareProgress(void* context, int32_t percent) {
    ScanShare* share = (ScanShare*)context;
    if (!share->progress) return 1;
    int64_t at = share->done + share->span * percent / 100;
    return share->progress(share->context, percentOf(at, share->total));
}

int64_t firstUnequal(const uint8_t* p, const uint8_t* q, int64_t count) {
    const int64_t chunk = 4096;
    for (int64_t at = 0; at < count; at += chunk) {
        const int64_t n = count - at < chunk ? count - at : chunk;
        if (memcmp(p + at, q + at, (size_t)n) == 0) continue;
        for (int64_t i = at; i < at + n; i++)
            if (p[i] != q[i]) return i;
    }
    return -1;
}

// What each worker's slice of an equal run found: the first unequal byte, or a byte of either side
// that could not be read before it (no run is equal over it).
struct UnequalFound {
    int64_t offset[ScanMaxWorkers];
    AlignReadError unreadable[ScanMaxWorkers];  // side -1: offset is an unequal byte
};

int unequalSlice(void* context, const ScanSlice* slice) {
    UnequalFound* found = (UnequalFound*)context;
    int64_t hit = firstUnequal(slice->data[0], slice->data[1], slice->end - slice->start);
    if (hit >= 0) hit += slice->start;
    AlignReadError bad = {-1, 0, -1};
    for (int32_t k = 0; k < 2; k++) {
        int64_t first = -1;
        if (slice->unreadable[k].count && sliceUnreadable(slice, k, slice->start, slice->end, &first) > 0 &&
            (bad.side < 0 || first < bad.at))
            bad = AlignReadError{k, slice->unreadable[k].error, first};
    }
    if (bad.side >= 0 && (hit < 0 || bad.at <= hit)) {
        found->offset[slice->worker] = bad.at;
        bad.at += slice->origin[bad.side];  // in that side's own offsets
        found->unreadable[slice->worker] = bad;
        return 1;
    }
    if (hit < 0) return 0;
    found->offset[slice->worker] = hit;
    found->unreadable[slice->worker].side = -1;
    return 1;
}

// Bytes read at once when the pool is not worth starting, and the pieces of a long pass (so that a
// cancelled one keeps what came before).
const int64_t NearRun = 64 << 10;
const int64_t RunPiece = 256 << 20;
const int64_t RunSlice = 128 << 10;
const int64_t RunFirstPiece = 16 << 20;
const int64_t RunFirstSlice = 32 << 10;

// The length of the equal run of X from i and Y from j, at most limit bytes; -3 when a read failed or
// there was no memory. A cancelled pass sets *cancelled and gives the bytes found equal before it.
int64_t equalLength(Alignment* a, int64_t i, int64_t j, int64_t limit, ScanProgress progress, void* context,
                    int* cancelled) {
    *cancelled = 0;
    uint8_t* p = a->work;
    uint8_t* q = a->work + NearRun;
    int64_t first = limit < NearRun ? limit : NearRun;
    if (!readSide(a, 0, i, p, first) || !readSide(a, 1, j, q, first)) return -3;
    int64_t hit = firstUnequal(p, q, first);
    if (hit >= 0) return hit;
    int64_t run = first;
    while (run < limit) {
        // The first piece in small slices: a mismatch soon after the start wastes little of what the
        // workers read ahead; then large ones.
        const int64_t most = run == first ? RunFirstPiece : RunPiece;
        const int64_t piece = limit - run < most ? limit - run : most;
        UnequalFound found;
        ScanPass pass = {};
        pass.sources[0] = a->x;
        pass.sources[0].origin = 0;
        pass.sources[1] = a->y;
        pass.sources[1].origin = j - i;
        pass.sourceCount = 2;
        pass.begin = i + run;
        pass.end = i + run + piece;
        pass.visit = unequalSlice;
        pass.context = &found;
        ScanShare share = {progress, context, i + run, piece, a->x.length};
        // Short stretches are compared on the calling thread; the pool is worth it from a few MiB.
        ScanControl control = {run == first ? RunFirstSlice : RunSlice, piece >= (4 << 20) ? scanWorkers() : 1,
                               shareProgress, &share};
        int32_t worker = -1;
        ScanStatus status = scanRun(&pass, &control, &worker);
        if (status == ScanCancelled) {
            *cancelled = 1;
            return run;
        }
        if (status == ScanFailed) return -3;
        if (status == ScanFound && found.unreadable[worker].side >= 0) {
            if (a->readError.side < 0) a->readError = found.unreadable[worker];
            return -3;
        }
        if (status == ScanFound) return found.offset[worker] - i;
        run += piece;
    }
    return run;
}

// ---- the short resynchronisation ----------------------------------------------------------------

// The greedy diff from a mismatch looks this many edits far, within windows of this many bytes, for
// the first stretch of SnakeLength equal bytes (or the ends of both contents).
const int64_t NearCost = 256;
const int64_t NearWindow = 16 << 10;
const int64_t SnakeLength = 32;
// Equal stretches shorter than this inside a resynchronised gap are left in its hunk.
const int64_t ShortestKeptRun = 8;

struct Gap {
    int64_t x, y;   // the bytes of X and Y before the next equal stretch
};

// The nearest point (by edits) from the mismatch at X offset i, Y offset j at which a stretch of
// SnakeLength equal bytes starts. Returns 1 with the gap, 0 when there is none within NearCost
// edits, -1 when a read failed.
int nearResync(Alignment* a, int64_t i, int64_t j, Gap* gap) {
    const int64_t wn = a->x.length - i < NearWindow ? a->x.length - i : NearWindow;
    const int64_t wm = a->y.length - j < NearWindow ? a->y.length - j : NearWindow;
    const int endX = i + wn == a->x.length, endY = j + wm == a->y.length;
    uint8_t* p = a->work;
    uint8_t* q = a->work + NearWindow;
    if (!readSide(a, 0, i, p, wn) || !readSide(a, 1, j, q, wm)) return -1;
    int32_t* v = (int32_t*)(a->work + 2 * NearWindow) + NearCost + 2;
    for (int64_t e = 0; e <= NearCost; e++) {
        for (int64_t k = -e; k <= e; k += 2) {
            int64_t x = -1;
            if (e == 0) {
                x = 0;
            } else {
                if (k + 1 <= e - 1 && v[k + 1] >= 0 && v[k + 1] - k <= wm) x = v[k + 1];
                if (k - 1 >= -(e - 1) && v[k - 1] >= 0 && v[k - 1] + 1 <= wn && v[k - 1] + 1 > x) x = v[k - 1] + 1;
            }
            if (x < 0 || x - k < 0) {
                v[k] = -1;
                continue;
            }
            int64_t y = x - k;
            const int64_t x0 = x, y0 = y;
            while (x < wn && y < wm && p[x] == q[y]) x++, y++;
            v[k] = (int32_t)x;
            const int bothEnd = x == wn && y == wm && endX && endY;
            if (e > 0 && (x - x0 >= SnakeLength || bothEnd || (x0 == wn && endX) || (y0 == wm && endY))) {
                gap->x = x0;
                gap->y = y0;
                return 1;
            }
        }
    }
    return 0;
}

struct GapHunks {
    AlignHunk hunks[NearCost + 2];
    int32_t count;
};

int collectGapHunk(void* context, const AlignHunk* hunk) {
    GapHunks* g = (GapHunks*)context;
    if (g->count > 0) {
        AlignHunk* last = &g->hunks[g->count - 1];
        // A short equal stretch between two hunks stays in one hunk.
        if (hunk->x - (last->x + last->xLength) < ShortestKeptRun) {
            last->xLength = hunk->x + hunk->xLength - last->x;
            last->yLength = hunk->y + hunk->yLength - last->y;
            return 1;
        }
    }
    if (g->count == NearCost + 2) return 0;
    g->hunks[g->count++] = *hunk;
    return 1;
}

// Adds the gap after the mismatch at i, j as its minimal hunks (short equal stretches kept inside
// them). Returns 1, or 0 when there is no memory or the sink said stop.
int addNearGap(Alignment* a, const Gap& gap) {
    uint8_t* p = a->work;
    uint8_t* q = a->work + NearWindow;
    GapHunks g;
    g.count = 0;
    int64_t unmatched = alignMinimal(p, gap.x, q, gap.y, 2 * NearCost + 2, collectGapHunk, &g);
    if (unmatched < 0 || g.count == 0) return addHunk(a, gap.x, gap.y);
    int64_t atX = 0;
    for (int32_t h = 0; h < g.count; h++) {
        addEqual(a, g.hunks[h].x - atX);
        if (!addHunk(a, g.hunks[h].xLength, g.hunks[h].yLength)) return 0;
        atX = g.hunks[h].x + g.hunks[h].xLength;
    }
    addEqual(a, gap.x - atX);
    return 1;
}

// ---- the long resynchronisation -----------------------------------------------------------------

// A fingerprint ends where the top bits of a gear hash (each byte shifts it by one and adds the
// byte's random word, so it depends on the last 64 bytes) are zero: about one position in 256, the
// same positions in both contents wherever they hold the same bytes.
struct Gear {
    uint64_t table[256];
    Gear() {
        uint64_t s = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 256; i++) {
            s += 0x9E3779B97F4A7C15ull;
            uint64_t z = s;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            table[i] = z ^ (z >> 31);
        }
    }
};
const Gear gear;
const int FingerprintShift = 56;
const int64_t FingerprintSpan = 64;

// The fingerprints of one side found so far: open addressing by the hash, the first position kept.
const int64_t TableSlots = 1 << 19;
const int64_t TableMost = TableSlots / 4 * 3;
struct Entry {
    uint64_t hash;
    int64_t at;     // the fingerprint's last byte; -1: free
};
struct Table {
    Entry* slots;
    int32_t* used;  // the slots taken, to free them after a search
    int64_t count;
};

int64_t tableFind(const Table* t, uint64_t hash) {
    for (uint64_t s = hash & (TableSlots - 1);; s = (s + 1) & (TableSlots - 1)) {
        if (t->slots[s].at < 0) return -1;
        if (t->slots[s].hash == hash) return t->slots[s].at;
    }
}

void tableAdd(Table* t, uint64_t hash, int64_t at) {
    if (t->count >= TableMost) return;
    for (uint64_t s = hash & (TableSlots - 1);; s = (s + 1) & (TableSlots - 1)) {
        if (t->slots[s].at < 0) {
            t->slots[s] = Entry{hash, at};
            t->used[t->count++] = (int32_t)s;
            return;
        }
        if (t->slots[s].hash == hash) return;
    }
}

void tableClear(Table* t) {
    for (int64_t u = 0; u < t->count; u++) t->slots[t->used[u]].at = -1;
    t->count = 0;
}

const int64_t FarChunkMost = 1 << 20;
const int64_t FarChunkFirst = 16 << 10;

struct FarSearch {
    Table tables[2];
    uint8_t* buffers[2];      // a chunk of each side
    uint8_t* check[2];        // bytes read to check a candidate
    int64_t bestX, bestY, bestCost;
    int failed;
};

// The candidate pair of fingerprints ending at X offset px and Y offset py: when their bytes are
// equal, it is kept if it is the nearest so far.
void consider(Alignment* a, FarSearch* f, int64_t i, int64_t j, int64_t px, int64_t py) {
    const int64_t cost = (px - i) + (py - j);
    if (f->bestCost >= 0 && cost >= f->bestCost) return;
    const int64_t from = FingerprintSpan - 1;
    if (px - from < i || py - from < j) return;
    if (!readSide(a, 0, px - from, f->check[0], FingerprintSpan) ||
        !readSide(a, 1, py - from, f->check[1], FingerprintSpan)) {
        f->failed = 1;
        return;
    }
    if (memcmp(f->check[0], f->check[1], FingerprintSpan) != 0) return;
    f->bestX = px;
    f->bestY = py;
    f->bestCost = cost;
}

// Hashes a chunk of one side (side 0: X from its offset start) and looks each fingerprint up among
// the other side's.
void hashChunk(Alignment* a, FarSearch* f, int side, uint64_t* hash, int64_t start, int64_t origin,
               const uint8_t* bytes, int64_t count, int64_t i, int64_t j) {
    Table* own = &f->tables[side];
    const Table* other = &f->tables[1 - side];
    uint64_t h = *hash;
    for (int64_t k = 0; k < count; k++) {
        h = (h << 1) + gear.table[bytes[k]];
        if ((h >> FingerprintShift) != 0) continue;
        const int64_t at = start + k;
        if (at - origin < FingerprintSpan - 1) continue;  // not yet a whole span past the mismatch
        tableAdd(own, h, at);
        const int64_t there = tableFind(other, h);
        if (there < 0) continue;
        if (side == 0) consider(a, f, i, j, at, there);
        else consider(a, f, i, j, there, at);
    }
    *hash = h;
}

// Where, past the mismatch at i, j, the nearest pair of equal fingerprints lies, within AlignWindow
// bytes of each side; the equal stretch that holds it is followed back to its start. Returns 1 with
// the gap, 0 when there is no such pair, -1 when a read failed, -2 when cancelled.
int farResync(Alignment* a, FarSearch* f, int64_t i, int64_t j, Gap* gap, ScanProgress progress, void* context,
               int32_t percent) {
    f->bestCost = -1;
    f->failed = 0;
    uint64_t hashes[2] = {0, 0};
    const int64_t origins[2] = {i, j};
    const int64_t lengths[2] = {a->x.length, a->y.length};
    int64_t radius = 0, chunk = FarChunkFirst;
    int status = 0;
    while (radius < AlignWindow) {
        int any = 0;
        for (int side = 0; side < 2; side++) {
            const int64_t start = origins[side] + radius;
            int64_t count = chunk;
            if (count > lengths[side] - start) count = lengths[side] - start;
            if (count > AlignWindow - radius) count = AlignWindow - radius;
            if (count <= 0) continue;
            any = 1;
            if (!readSide(a, side, start, f->buffers[side], count)) {
                status = -1;
                break;
            }
            hashChunk(a, f, side, &hashes[side], start, origins[side], f->buffers[side], count, i, j);
        }
        if (status < 0 || f->failed) {
            status = -1;
            break;
        }
        radius += chunk;
        if (chunk < FarChunkMost) chunk *= 2;
        // Every pair not seen yet has a side at least radius past the mismatch.
        if (!any || (f->bestCost >= 0 && f->bestCost <= radius)) break;
        if (progress && radius >= (4 << 20) && !progress(context, percent)) {
            status = -2;
            break;
        }
    }
    tableClear(&f->tables[0]);
    tableClear(&f->tables[1]);
    if (status < 0) return status;
    if (f->bestCost < 0) return 0;
    // Back from the fingerprint's end to where the equal stretch begins (never before the mismatch).
    int64_t x = f->bestX + 1, y = f->bestY + 1;
    while (x > i && y > j) {
        int64_t step = x - i < y - j ? x - i : y - j;
        if (step > FarChunkMost) step = FarChunkMost;
        if (!readSide(a, 0, x - step, f->buffers[0], step) || !readSide(a, 1, y - step, f->buffers[1], step))
            return -1;
        int64_t same = 0;
        while (same < step && f->buffers[0][step - 1 - same] == f->buffers[1][step - 1 - same]) same++;
        x -= same;
        y -= same;
        if (same < step) break;
    }
    gap->x = x - i;
    gap->y = y - j;
    return 1;
}

int farSearchReady(Alignment* a, FarSearch* f) {
    uint8_t* base = a->work + 2 * NearWindow + (2 * NearCost + 8) * sizeof(int32_t);
    base = (uint8_t*)(((uintptr_t)base + 63) & ~(uintptr_t)63);
    for (int side = 0; side < 2; side++) {
        f->tables[side].slots = (Entry*)base;
        base += TableSlots * sizeof(Entry);
        f->tables[side].used = (int32_t*)base;
        base += TableMost * sizeof(int32_t);
        f->tables[side].count = 0;
    }
    for (int side = 0; side < 2; side++) {
        f->buffers[side] = base;
        base += FarChunkMost;
        f->check[side] = base;
        base += FingerprintSpan;
    }
    return 1;
}

int64_t workSize() {
    return 2 * NearWindow + (2 * NearCost + 8) * (int64_t)sizeof(int32_t) + 64 +
           2 * (TableSlots * (int64_t)sizeof(Entry) + TableMost * (int64_t)sizeof(int32_t) + FarChunkMost +
                FingerprintSpan);
}

// ---- extending ----------------------------------------------------------------------------------

int minimalSink(void* context, const AlignHunk* hunk) {
    Alignment* a = (Alignment*)context;
    addEqual(a, hunk->x - a->doneX);
    return addHunk(a, hunk->xLength, hunk->yLength);
}

struct Gathered {
    AlignHunk* hunks;
    int64_t count, capacity;
    int failed;
};

int gatherHunk(void* context, const AlignHunk* hunk) {
    Gathered* g = (Gathered*)context;
    if (g->count == g->capacity) {
        const int64_t grown = g->capacity ? 2 * g->capacity : 256;
        AlignHunk* bigger = (AlignHunk*)realloc(g->hunks, (size_t)grown * sizeof(AlignHunk));
        if (!bigger) {
            g->failed = 1;
            return 0;
        }
        g->hunks = bigger;
        g->capacity = grown;
    }
    g->hunks[g->count++] = *hunk;
    return 1;
}

// Small contents: the whole minimal alignment at once. Returns 1 when done, 0 when the contents are
// too far apart for it (nothing is added then), -1 on a failed read or no memory, -2 when the sink
// said stop.
int alignSmall(Alignment* a) {
    const int64_t n = a->x.length, m = a->y.length;
    uint8_t* p = (uint8_t*)malloc((size_t)(n + m + 1));
    if (!p) return -1;
    uint8_t* q = p + n;
    if (!readSide(a, 0, 0, p, n) || !readSide(a, 1, 0, q, m)) {
        free(p);
        return -1;
    }
    // The hunks are gathered first and added only when the diff succeeds within its limits.
    Gathered g = {nullptr, 0, 0, 0};
    const int64_t cost = alignMinimal(p, n, q, m, AlignMinimalCost, gatherHunk, &g);
    int result = 0;
    if (cost >= 0) {
        result = 1;
        for (int64_t h = 0; h < g.count && result == 1; h++)
            if (!minimalSink(a, &g.hunks[h])) result = a->failed ? -1 : -2;
        if (result == 1) addEqual(a, n - a->doneX);
    } else if (cost == -3 || (cost == -2 && g.failed)) {
        result = -1;
    }
    free(g.hunks);
    free(p);
    return result;
}

}  // namespace

static int64_t minimalSize = AlignMinimalSize;

void alignmentSetMinimalSize(int64_t bytes) { minimalSize = bytes > 0 ? bytes : AlignMinimalSize; }

void alignmentBegin(Alignment* a, const ScanSource& x, const ScanSource& y, AlignSink sink, void* sinkContext) {
    *a = Alignment();
    a->readError = AlignReadError{-1, 0, -1};
    a->x = x;
    a->y = y;
    a->sink = sink;
    a->sinkContext = sinkContext;
}

void alignmentEnd(Alignment* a) {
    free(a->hunks);
    free(a->work);
    a->hunks = nullptr;
    a->work = nullptr;
    a->count = a->capacity = 0;
}

static AlignStatus extendAlignment(Alignment* a, int64_t untilX, int64_t untilCell, ScanProgress progress,
                                   void* context);

AlignStatus alignmentExtend(Alignment* a, int64_t untilX, int64_t untilCell, ScanProgress progress, void* context) {
    // The reads wait as its progress says: a read given up (Esc while a file system stalls) is no
    // read error; the step it was read for was not taken, and the alignment goes on from there later.
    const ScanControl control = {0, 0, progress, context};
    ScanWatch watch;
    scanBeginWatch(&watch, &control);
    AlignStatus status = extendAlignment(a, untilX, untilCell, progress, context);
    scanEndWatch(&watch);
    if (status == AlignFailed && a->readError.side >= 0 && a->readError.error == ReadGivenUp) {
        a->failed = 0;
        a->readError = AlignReadError{-1, 0, -1};
        return AlignCancelled;
    }
    return status;
}

static AlignStatus extendAlignment(Alignment* a, int64_t untilX, int64_t untilCell, ScanProgress progress,
                                   void* context) {
    if (a->failed) return AlignFailed;
    const int64_t n = a->x.length, m = a->y.length;
    if (!a->finished && a->doneX == 0 && a->doneY == 0 && n <= minimalSize && m <= minimalSize) {
        if (progress && !progress(context, 0)) return AlignCancelled;
        int small = alignSmall(a);
        if (small == -1) {
            a->failed = 1;
            return AlignFailed;
        }
        if (small == -2) return AlignCancelled;
        if (small == 1) {
            a->finished = 1;
            return flushHunks(a, 1) ? AlignFinished : AlignCancelled;
        }
    }
    if (!a->work) {
        a->work = (uint8_t*)malloc((size_t)workSize());
        if (!a->work) {
            a->failed = 1;
            return AlignFailed;
        }
        Entry* slots = (Entry*)(((uintptr_t)(a->work + 2 * NearWindow + (2 * NearCost + 8) * sizeof(int32_t)) + 63) &
                                ~(uintptr_t)63);
        for (int side = 0; side < 2; side++) {
            for (int64_t s = 0; s < TableSlots; s++) slots[s].at = -1;
            slots = (Entry*)((uint8_t*)(slots + TableSlots) + TableMost * sizeof(int32_t));
        }
    }
    FarSearch far;
    farSearchReady(a, &far);
    while (!a->finished) {
        if (untilX >= 0 && a->doneX > untilX) return AlignReached;
        if (untilCell >= 0 && a->doneCell > untilCell) return AlignReached;
        const int64_t i = a->doneX, j = a->doneY;
        const int32_t percent = n > 0 ? (int32_t)(i * 100 / n) : 100;
        if (progress && !progress(context, percent)) return AlignCancelled;
        // The equal run from here; where it ends, either file ends or the two differ.
        const int64_t limit = (n - i < m - j ? n - i : m - j);
        int cancelled = 0;
        const int64_t run = limit > 0 ? equalLength(a, i, j, limit, progress, context, &cancelled) : 0;
        if (run == -3) {
            a->failed = 1;
            return AlignFailed;
        }
        addEqual(a, run);
        if (cancelled) return AlignCancelled;
        if (untilX >= 0 && a->doneX > untilX && run < limit) return AlignReached;
        if (untilCell >= 0 && a->doneCell > untilCell && run < limit) return AlignReached;
        const int64_t ci = a->doneX, cj = a->doneY;
        if (ci == n || cj == m) {
            if (!addHunk(a, n - ci, m - cj)) return a->failed ? AlignFailed : AlignCancelled;
            a->finished = 1;
            break;
        }
        Gap gap = {0, 0};
        const int near = nearResync(a, ci, cj, &gap);
        if (near < 0) {
            a->failed = 1;
            return AlignFailed;
        }
        if (near == 1) {
            if (!addNearGap(a, gap)) return a->failed ? AlignFailed : AlignCancelled;
            continue;
        }
        const int farFound = farResync(a, &far, ci, cj, &gap, progress, context, percent);
        if (farFound == -1) {
            a->failed = 1;
            return AlignFailed;
        }
        if (farFound == -2) return AlignCancelled;
        if (farFound == 0) {
            // Nothing agrees within the window: its bytes on both sides become one hunk.
            gap.x = n - ci < AlignWindow ? n - ci : AlignWindow;
            gap.y = m - cj < AlignWindow ? m - cj : AlignWindow;
        }
        if (!addHunk(a, gap.x, gap.y)) return a->failed ? AlignFailed : AlignCancelled;
    }
    return flushHunks(a, 1) ? AlignFinished : AlignCancelled;
}

// ---- the look-ups -------------------------------------------------------------------------------

// The index of the last kept hunk whose first cell is at or before cell, or -1.
static int64_t hunkAtOrBefore(const Alignment* a, int64_t cell) {
    int64_t low = 0, high = a->count;  // the answer + 1 lies in [low, high]
    while (low < high) {
        int64_t mid = (low + high) / 2;
        if (a->hunks[mid].cell <= cell) low = mid + 1;
        else high = mid;
    }
    return low - 1;
}

// The cells come a stretch at a time (a hunk's changed pairs, its bytes of one side only, an equal
// run), each stretch written in one loop: a page's cells cost a look-up and a few loops a line.
int64_t alignmentCells(const Alignment* a, int64_t cell, int64_t count, AlignCell* out) {
    int64_t c = 0;
    for (; c < count && cell + c < 0; c++) out[c] = AlignCell{-1, -1, CellNone};
    int64_t h = c < count ? hunkAtOrBefore(a, cell + c) : -1;
    const int64_t done = a->doneCell < cell + count ? a->doneCell : cell + count;  // cells past done: none
    const int64_t firstKnown = c;
    while (cell + c < done) {
        const int64_t at = cell + c;
        while (h + 1 < a->count && a->hunks[h + 1].cell <= at) h++;
        int64_t end, x, y;  // the stretch ends before cell end; its first byte of each side here, or -1
        AlignCellKind kind;
        const AlignHunk* k = h >= 0 ? &a->hunks[h] : nullptr;
        const int64_t width = k ? (k->xLength > k->yLength ? k->xLength : k->yLength) : 0;
        if (k && at < k->cell + width) {
            const int64_t into = at - k->cell;
            const int64_t paired = k->xLength < k->yLength ? k->xLength : k->yLength;
            if (into < paired) {
                end = k->cell + paired;
                x = k->x + into;
                y = k->y + into;
                kind = CellChanged;
            } else {
                end = k->cell + width;
                x = k->xLength > k->yLength ? k->x + into : -1;
                y = k->xLength > k->yLength ? -1 : k->y + into;
                kind = k->xLength > k->yLength ? CellOnlyX : CellOnlyY;
            }
        } else {
            // The equal run after hunk h (before the first hunk: from the start), up to the next one.
            const int64_t runCell = k ? k->cell + width : 0;
            x = (k ? k->x + k->xLength : 0) + (at - runCell);
            y = (k ? k->y + k->yLength : 0) + (at - runCell);
            end = h + 1 < a->count ? a->hunks[h + 1].cell : done;
            kind = CellEqual;
        }
        if (end > done) end = done;
        const int64_t stepX = x >= 0, stepY = y >= 0;
        for (; cell + c < end; c++, x += stepX, y += stepY) out[c] = AlignCell{x, y, kind};
    }
    const int64_t known = c - firstKnown;
    for (; c < count; c++) out[c] = AlignCell{-1, -1, CellNone};
    return known;
}

// A stretch's kinds: sixteen at once when it is that short (the buffer has room past its end).
static inline void fillKinds(uint8_t* kinds, uint8_t kind, int64_t length) {
    if (length <= 16) {
        uint8_t sixteen[16];
        memset(sixteen, kind, sizeof sixteen);
        memcpy(kinds, sixteen, sizeof sixteen);
    } else {
        memset(kinds, kind, (size_t)length);
    }
}

int64_t alignmentKinds(const Alignment* a, int64_t cell, int64_t count, uint8_t* kinds, int64_t* nextX,
                       int64_t* nextY) {
    const int64_t done = a->doneCell < cell + count ? a->doneCell : cell + count;
    *nextX = a->doneX;
    *nextY = a->doneY;
    int64_t h = hunkAtOrBefore(a, cell);
    int64_t at = cell;
    if (at < done) {
        // The first cell's bytes: within hunk h, or in the equal run after it (before the first
        // hunk: from the start).
        const AlignHunk* k = h >= 0 ? &a->hunks[h] : nullptr;
        const int64_t width = k ? (k->xLength > k->yLength ? k->xLength : k->yLength) : 0;
        if (k && at < k->cell + width) {
            const int64_t into = at - k->cell;
            *nextX = into < k->xLength ? k->x + into : k->x + k->xLength;
            *nextY = into < k->yLength ? k->y + into : k->y + k->yLength;
        } else {
            const int64_t runCell = k ? k->cell + width : 0;
            *nextX = (k ? k->x + k->xLength : 0) + (at - runCell);
            *nextY = (k ? k->y + k->yLength : 0) + (at - runCell);
        }
    }
    // Then hunk by hunk: the rest of hunk h (its changed pairs, its bytes of one side only), the
    // equal run up to the next hunk.
    while (at < done) {
        if (h >= 0) {
            const AlignHunk& k = a->hunks[h];
            const int64_t paired = k.xLength < k.yLength ? k.xLength : k.yLength;
            const int64_t pairedEnd = k.cell + paired;
            const int64_t hunkEnd = k.cell + (k.xLength > k.yLength ? k.xLength : k.yLength);
            if (at < pairedEnd) {
                const int64_t end = pairedEnd < done ? pairedEnd : done;
                fillKinds(kinds + (at - cell), CellChanged, end - at);
                at = end;
            }
            if (at < hunkEnd && at < done) {
                const int64_t end = hunkEnd < done ? hunkEnd : done;
                fillKinds(kinds + (at - cell), k.xLength > k.yLength ? CellOnlyX : CellOnlyY, end - at);
                at = end;
            }
        }
        const int64_t next = h + 1 < a->count ? a->hunks[h + 1].cell : done;
        if (at < next && at < done) {
            const int64_t end = next < done ? next : done;
            fillKinds(kinds + (at - cell), CellEqual, end - at);
            at = end;
        }
        h++;
    }
    const int64_t known = at > cell ? at - cell : 0;
    if (known < count) memset(kinds + known, CellNone, (size_t)(count - known));
    return known;
}

int64_t alignmentCellOfX(const Alignment* a, int64_t x) {
    if (x < 0) return -1;
    if (x >= a->x.length) return a->finished ? alignmentCellTotal(a) : -1;
    if (x >= a->doneX) return -1;
    int64_t low = 0, high = a->count;
    while (low < high) {
        int64_t mid = (low + high) / 2;
        if (a->hunks[mid].x <= x) low = mid + 1;
        else high = mid;
    }
    const int64_t h = low - 1;
    if (h < 0) return x;
    const AlignHunk& k = a->hunks[h];
    if (x < k.x + k.xLength) return k.cell + (x - k.x);
    const int64_t width = k.xLength > k.yLength ? k.xLength : k.yLength;
    return k.cell + width + (x - k.x - k.xLength);
}

int64_t alignmentHunkFrom(const Alignment* a, int64_t cell) {
    int64_t low = 0, high = a->count;
    while (low < high) {
        int64_t mid = (low + high) / 2;
        if (a->hunks[mid].cell < cell) low = mid + 1;
        else high = mid;
    }
    return low;
}

int64_t alignmentCellTotal(const Alignment* a) { return a->doneCell; }

int64_t sameOffsetHunks(const ScanSource& x, const ScanSource& y, AlignSink sink, void* context, ScanProgress progress,
                        void* progressContext, AlignReadError* readError) {
    AlignReadError ignored;
    if (!readError) readError = &ignored;
    readError->side = -1;
    const int64_t block = 1 << 20;
    const int64_t shorter = x.length < y.length ? x.length : y.length;
    uint8_t* p = (uint8_t*)malloc((size_t)(2 * block));
    if (!p) return -1;
    uint8_t* q = p + block;
    int64_t hunks = 0, runStart = -1, asked = 0;
    int64_t result = 0;
    for (int64_t at = 0; at < shorter && result == 0; at += block) {
        const int64_t n = shorter - at < block ? shorter - at : block;
        if (!readSource(x, at, p, n, readError, 0) || !readSource(y, at, q, n, readError, 1)) {
            result = -1;
            break;
        }
        for (int64_t i = 0; i < n;) {
            if (runStart < 0) {
                // Equal chunks are passed over whole.
                const int64_t chunk = n - i < 64 ? n - i : 64;
                if (memcmp(p + i, q + i, (size_t)chunk) == 0) {
                    i += chunk;
                    continue;
                }
                while (p[i] == q[i]) i++;
                runStart = at + i;
                i++;
                continue;
            }
            if (p[i] != q[i]) {
                i++;
                continue;
            }
            const AlignHunk h = {runStart, at + i - runStart, runStart, at + i - runStart, runStart};
            runStart = -1;
            hunks++;
            if (!sink(context, &h)) {
                result = -2;
                break;
            }
        }
        if (progress && at - asked >= (64 << 20)) {
            asked = at;
            if (!progress(progressContext, percentOf(at, shorter > 0 ? shorter : 1))) result = -2;
        }
    }
    free(p);
    if (result < 0) return result;
    if (runStart >= 0) {
        const AlignHunk h = {runStart, shorter - runStart, runStart, shorter - runStart, runStart};
        hunks++;
        if (!sink(context, &h)) return -2;
    }
    if (x.length != y.length) {
        const AlignHunk h = {shorter, x.length - shorter, shorter, y.length - shorter, shorter};
        hunks++;
        if (!sink(context, &h)) return -2;
    }
    return hunks;
}

// Fuzz target of the alignment: two contents built from the input, aligned whole (the minimal diff)
// or along the walk of large contents (the short and the long resynchronisation), in one extension
// or in many small ones; the result must be a true alignment, minimal where the minimal diff ran and
// no worse than a plain table of common subsequences finds, and the cell look-ups must agree with
// the hunks.
//
// Input: byte 0: bit 0 the walk of large contents instead of the minimal diff, bit 1 extended a few
// cells at a time, bits 2-3 how Y is made (0: the input's second part; 1: X with the second part's
// edits; 2: X repeated with an edit; 3: zeros with the second part in them); byte 1 the share of the
// rest that is X; the rest the contents.
#include <vector>

#include "fuzz_support.h"
#include "view/alignment.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The n bytes at x[i] and y[j] are equal (nothing to compare when n is 0).
bool same(const Bytes& x, int64_t i, const Bytes& y, int64_t j, int64_t n) {
    return n == 0 || memcmp(x.data() + i, y.data() + j, (size_t)n) == 0;
}

// The least bytes any alignment leaves unmatched.
int64_t leastUnmatched(const Bytes& x, const Bytes& y) {
    std::vector<int32_t> row(y.size() + 1, 0), next(y.size() + 1, 0);
    for (size_t i = 1; i <= x.size(); i++) {
        for (size_t j = 1; j <= y.size(); j++) {
            const int32_t diagonal = x[i - 1] == y[j - 1] ? row[j - 1] + 1 : 0;
            next[j] = std::max(diagonal, std::max(row[j], next[j - 1]));
        }
        std::swap(row, next);
    }
    return (int64_t)(x.size() + y.size()) - 2 * row[y.size()];
}

// Y from X and the second part as byte 0 says.
Bytes makeY(int how, const Bytes& x, const Bytes& part, Bytes* xOut) {
    Bytes y;
    if (how == 0) return part;
    if (how == 1) {
        // Each pair of the part's bytes is an edit: offset, and kind and length.
        y = x;
        for (size_t k = 0; k + 1 < part.size(); k += 2) {
            const size_t at = y.empty() ? 0 : part[k] * y.size() / 256;
            const size_t n = 1 + (part[k + 1] >> 2);
            switch (part[k + 1] & 3) {
            case 0: y.insert(y.begin() + at, n, (uint8_t)(part[k] ^ 0x5A)); break;
            case 1: y.erase(y.begin() + at, y.begin() + std::min(y.size(), at + n)); break;
            default:
                for (size_t i = at; i < std::min(y.size(), at + n); i++) y[i] ^= 0xA5;
            }
        }
        return y;
    }
    if (how == 2) {
        // Repetitive: X repeated, one byte inserted into the copy.
        Bytes repeated;
        for (int r = 0; r < 8; r++) repeated.insert(repeated.end(), x.begin(), x.end());
        *xOut = repeated;
        y = repeated;
        const size_t at = part.empty() || y.empty() ? 0 : part[0] * y.size() / 256;
        y.insert(y.begin() + at, part.empty() ? 1 : part.back());
        return y;
    }
    Bytes zeros(x.size() + part.size() + 64, 0);
    *xOut = Bytes(zeros.size(), 0);
    for (size_t i = 0; i < part.size(); i++) zeros[(i * 37) % zeros.size()] = part[i];
    return zeros;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in = {data, size};
    const uint8_t mode = in.byte();
    const uint8_t share = in.byte();
    const size_t rest = in.size;
    const size_t xSize = rest * share / 256;
    Bytes x(in.data, in.data + xSize), part(in.data + xSize, in.data + rest);
    Bytes y = makeY((mode >> 2) & 3, x, part, &x);
    if (x.size() > 4096 || y.size() > 4096) return 0;
    const int walk = mode & 1, steps = (mode >> 1) & 1;
    alignmentSetMinimalSize(walk ? 1 : 0);
    Alignment a;
    alignmentBegin(&a, ScanSource{x.data(), -1, (int64_t)x.size()}, ScanSource{y.data(), -1, (int64_t)y.size()}, nullptr,
                   nullptr);
    AlignStatus status = AlignReached;
    for (int64_t until = 0; status == AlignReached; until += 7)
        status = alignmentExtend(&a, -1, steps ? until : -1, nullptr, nullptr);
    alignmentSetMinimalSize(0);
    FUZZ_CHECK(status == AlignFinished, "status %d", (int)status);
    // A true alignment: hunks in order, equal runs between them, everything once, cells counted.
    int64_t atX = 0, atY = 0, cell = 0, unmatched = 0;
    for (int64_t h = 0; h < a.count; h++) {
        const AlignHunk& k = a.hunks[h];
        const int64_t run = k.x - atX;
        FUZZ_CHECK(k.xLength >= 0 && k.yLength >= 0 && k.xLength + k.yLength > 0, "hunk %lld empty", (long long)h);
        FUZZ_CHECK(run >= 0 && run == k.y - atY && (h == 0 || run > 0), "hunk %lld at %lld, %lld after %lld, %lld",
                   (long long)h, (long long)k.x, (long long)k.y, (long long)atX, (long long)atY);
        FUZZ_CHECK(same(x, atX, y, atY, run), "run before hunk %lld differs",
                   (long long)h);
        FUZZ_CHECK(k.cell == cell + run, "hunk %lld at cell %lld, not %lld", (long long)h, (long long)k.cell,
                   (long long)(cell + run));
        cell = k.cell + std::max(k.xLength, k.yLength);
        atX = k.x + k.xLength;
        atY = k.y + k.yLength;
        unmatched += k.xLength + k.yLength;
    }
    FUZZ_CHECK((int64_t)x.size() - atX == (int64_t)y.size() - atY, "tails %lld, %lld", (long long)(x.size() - atX),
               (long long)(y.size() - atY));
    FUZZ_CHECK(same(x, atX, y, atY, (int64_t)x.size() - atX), "the tail differs");
    FUZZ_CHECK(alignmentCellTotal(&a) == cell + (int64_t)x.size() - atX, "cells %lld", (long long)alignmentCellTotal(&a));
    // The look-ups: every cell's bytes are those the hunks say, and X's bytes are found in their cells.
    std::vector<AlignCell> cells((size_t)alignmentCellTotal(&a) + 1);
    FUZZ_CHECK(alignmentCells(&a, 0, (int64_t)cells.size(), cells.data()) == alignmentCellTotal(&a), "cells known");
    int64_t nextX = 0, nextY = 0;
    for (size_t c = 0; c + 1 < cells.size(); c++) {
        const AlignCell& k = cells[c];
        if (k.x >= 0) {
            FUZZ_CHECK(k.x == nextX++, "cell %zu holds X %lld", c, (long long)k.x);
            FUZZ_CHECK(alignmentCellOfX(&a, k.x) == (int64_t)c, "X %lld not at cell %zu", (long long)k.x, c);
        }
        if (k.y >= 0) FUZZ_CHECK(k.y == nextY++, "cell %zu holds Y %lld", c, (long long)k.y);
        if (k.kind == CellEqual) FUZZ_CHECK(k.x >= 0 && k.y >= 0 && x[k.x] == y[k.y], "cell %zu not equal", c);
    }
    FUZZ_CHECK(nextX == (int64_t)x.size() && nextY == (int64_t)y.size(), "cells hold %lld, %lld", (long long)nextX,
               (long long)nextY);
    FUZZ_CHECK(cells.back().kind == CellNone, "a cell past the end");
    // Minimal where the minimal diff ran, never better than the least.
    if (x.size() * y.size() <= 1 << 20) {
        const int64_t least = leastUnmatched(x, y);
        FUZZ_CHECK(unmatched >= least, "%lld unmatched, fewer than the least %lld", (long long)unmatched,
                   (long long)least);
        if (!walk && least <= AlignMinimalCost)
            FUZZ_CHECK(unmatched == least, "%lld unmatched, the least is %lld", (long long)unmatched, (long long)least);
    }
    alignmentEnd(&a);
    return 0;
}

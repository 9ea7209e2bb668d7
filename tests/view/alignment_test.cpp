// The alignment of two contents: minimal against a plain dynamic-programming alignment on small
// pairs, planted edits and blocks found exactly in large contents, repetitive and empty contents,
// every result a true alignment, the cell look-ups, and extending only as far as asked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "view/alignment.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The hunks are copied out of the alignment before alignmentEnd, so they can be checked after it
// is gone.
struct Found {
    std::vector<AlignHunk> hunks;
    AlignStatus status;
};

// The source points into b without copying it, so b must outlive the alignment. The -1 stands
// where a source read from a file has its descriptor.
ScanSource inMemory(const Bytes& b) { return ScanSource{b.data(), -1, (int64_t)b.size(), 0}; }

Found alignWhole(const Bytes& x, const Bytes& y) {
    Alignment a;
    alignmentBegin(&a, inMemory(x), inMemory(y), nullptr, nullptr);
    Found f;
    // The two -1 set no limit, so one call runs to the end of both contents; the null callback
    // means nothing can cancel it.
    f.status = alignmentExtend(&a, -1, -1, nullptr, nullptr);
    f.hunks.assign(a.hunks, a.hunks + a.count);
    alignmentEnd(&a);
    return f;
}

// Checks that the hunks are a true alignment of x and y: in order, with equal bytes between them,
// every byte of both in it once, cells counted right, no two hunks touching. Returns the bytes left
// unmatched.
int64_t checkTrue(const Bytes& x, const Bytes& y, const std::vector<AlignHunk>& hunks) {
    // atX and atY are the ends of the previous hunk in each content, and cell is the first cell
    // after it. The equal run before the next hunk starts at all three.
    int64_t atX = 0, atY = 0, cell = 0, unmatched = 0;
    for (size_t h = 0; h < hunks.size(); h++) {
        const AlignHunk& k = hunks[h];
        EXPECT_GT(k.xLength + k.yLength, 0) << "hunk " << h;
        const int64_t run = k.x - atX;
        EXPECT_EQ(run, k.y - atY) << "hunk " << h;
        if (h > 0) {
            EXPECT_GT(run, 0) << "hunk " << h << " touches the one before";
        }
        EXPECT_GE(run, 0);
        // The expectations above only record a failure and go on, so this return keeps the
        // comparison below from running over a negative or uneven range.
        if (run < 0 || run != k.y - atY) return -1;
        EXPECT_TRUE(std::equal(x.begin() + atX, x.begin() + k.x, y.begin() + atY)) << "before hunk " << h;
        EXPECT_EQ(cell + run, k.cell) << "hunk " << h;
        // A hunk takes as many cells as its longer side: two bytes of X against one of Y take two
        // cells, the second without a Y byte.
        cell = k.cell + std::max(k.xLength, k.yLength);
        atX = k.x + k.xLength;
        atY = k.y + k.yLength;
        // Both sides count, so two bytes changed into two others are four unmatched bytes, the
        // same measure as leastUnmatched uses.
        unmatched += k.xLength + k.yLength;
    }
    EXPECT_EQ((int64_t)x.size() - atX, (int64_t)y.size() - atY);
    // Given both ends, std::equal also fails on tails of different lengths instead of reading past
    // the shorter one.
    EXPECT_TRUE(std::equal(x.begin() + atX, x.end(), y.begin() + atY, y.end())) << "after the last hunk";
    return unmatched;
}

// The least number of bytes any alignment leaves unmatched, by the plain table of common subsequences.
int64_t leastUnmatched(const Bytes& x, const Bytes& y) {
    // Two rows are enough, because each cell needs only the row above and the cell to its left.
    // Index 0 is never written and stays 0 in both, the value for an empty Y prefix.
    std::vector<int32_t> row(y.size() + 1, 0), next(y.size() + 1, 0);
    for (size_t i = 1; i <= x.size(); i++) {
        for (size_t j = 1; j <= y.size(); j++)
            next[j] = x[i - 1] == y[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
        // After the swap row holds the finished line; the old values left in next are overwritten
        // from index 1 on.
        std::swap(row, next);
    }
    // Each common byte is matched once in X and once in Y. For "abcXYdef" and "abcPQdef" the
    // longest common subsequence has 6 bytes, so 8 + 8 - 12 = 4 stay unmatched.
    return (int64_t)(x.size() + y.size()) - 2 * row[y.size()];
}

Bytes randomBytes(std::mt19937_64& random, size_t n, int alphabet) {
    Bytes b(n);
    for (auto& v : b) v = (uint8_t)(random() % alphabet);
    return b;
}

// A copy of b with a few random edits (inserts, deletes, changes) of up to most bytes.
Bytes edited(std::mt19937_64& random, Bytes b, int edits, int most, int alphabet) {
    for (int e = 0; e < edits; e++) {
        // The position may be the end of b, where an insert appends and a delete or change touches
        // nothing. The ranges below are cut at the end of b for the same reason.
        size_t at = b.empty() ? 0 : random() % (b.size() + 1);
        size_t n = 1 + random() % most;
        switch (random() % 3) {
            case 0: {
                Bytes add = randomBytes(random, n, alphabet);
                b.insert(b.begin() + at, add.begin(), add.end());
                break;
            }
            case 1:
                b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + n));
                break;
            default:
                // A new value can equal the old one, so a change may alter fewer than n bytes, or
                // none.
                for (size_t i = at; i < std::min(b.size(), at + n); i++) b[i] = (uint8_t)(random() % alphabet);
        }
    }
    return b;
}

TEST(Alignment, LeavesTheLeastBytesUnmatchedOnSmallRandomPairs) {
    std::mt19937_64 random(25);
    for (int round = 0; round < 600; round++) {
        // Alphabets of 2 and 4 values give many alignments of equal quality, while with 256 values
        // chance matches are rare.
        const int alphabet = round % 3 == 0 ? 2 : round % 3 == 1 ? 4 : 256;
        Bytes x = randomBytes(random, random() % 160, alphabet);
        // Odd rounds pair unrelated contents and even rounds a content with an edited copy.
        // Lengths run from 0 to 159, so a side can be empty.
        Bytes y = round % 2 ? randomBytes(random, random() % 160, alphabet)
                            : edited(random, x, 1 + (int)(random() % 5), 12, alphabet);
        Found f = alignWhole(x, y);
        ASSERT_EQ(AlignFinished, f.status);
        // Only the number of unmatched bytes is compared, not the hunks, because several different
        // alignments can be minimal.
        ASSERT_EQ(leastUnmatched(x, y), checkTrue(x, y, f.hunks)) << "round " << round;
    }
}

TEST(Alignment, LeavesTheLeastBytesUnmatchedOnPairsOfSomeKiB) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 12; round++) {
        const int alphabet = round % 2 ? 4 : 256;
        Bytes x = randomBytes(random, 3000 + random() % 3000, alphabet);
        Bytes y = edited(random, x, 20, 60, alphabet);
        Found f = alignWhole(x, y);
        // The reference table takes as many steps as the product of the two lengths, tens of
        // millions a round here, which limits how large these contents can grow.
        ASSERT_EQ(leastUnmatched(x, y), checkTrue(x, y, f.hunks)) << "round " << round;
    }
}

struct EdgeCase {
    const char* name;
    Bytes x, y;
    // Each is written as x, xLength, y, yLength, cell.
    std::vector<AlignHunk> hunks;
};

Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }

TEST(Alignment, AlignsTheEdgeCasesAsExpected) {
    Bytes zeros(5000, 0), zerosWithOne = zeros;
    // The inserted 7 occurs nowhere else, so it has one possible place. An inserted zero could be
    // reported at any offset of the run.
    zerosWithOne.insert(zerosWithOne.begin() + 1234, 7);
    const std::vector<EdgeCase> cases = {
        {"identical", text("abcdef"), text("abcdef"), {}},
        {"both empty", {}, {}, {}},
        {"against an empty file", text("abc"), {}, {{0, 3, 0, 0, 0}}},
        {"an empty file against one", {}, text("abc"), {{0, 0, 0, 3, 0}}},
        {"inserted at offset 0", text("bcdef"), text("Abcdef"), {{0, 0, 0, 1, 0}}},
        {"inserted at the end", text("abcde"), text("abcdeF"), {{5, 0, 5, 1, 5}}},
        {"deleted in the middle", text("abcXYdef"), text("abcdef"), {{3, 2, 3, 0, 3}}},
        {"changed in the middle", text("abcXYdef"), text("abcPQdef"), {{3, 2, 3, 2, 3}}},
        {"zeros with one inserted byte", zeros, zerosWithOne, {{1234, 0, 1234, 1, 1234}}},
    };
    for (const EdgeCase& c : cases) {
        Found f = alignWhole(c.x, c.y);
        EXPECT_EQ(AlignFinished, f.status) << c.name;
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the expected count.
        ASSERT_EQ(c.hunks.size(), f.hunks.size()) << c.name;
        for (size_t h = 0; h < c.hunks.size(); h++) {
            EXPECT_EQ(c.hunks[h].x, f.hunks[h].x) << c.name;
            EXPECT_EQ(c.hunks[h].xLength, f.hunks[h].xLength) << c.name;
            EXPECT_EQ(c.hunks[h].y, f.hunks[h].y) << c.name;
            EXPECT_EQ(c.hunks[h].yLength, f.hunks[h].yLength) << c.name;
            EXPECT_EQ(c.hunks[h].cell, f.hunks[h].cell) << c.name;
        }
    }
}

TEST(Alignment, AlignsAFileAgainstItsReversalMinimally) {
    std::mt19937_64 random(3);
    Bytes x = randomBytes(random, 2000, 16);
    Bytes y(x.rbegin(), x.rend());
    Found f = alignWhole(x, y);
    EXPECT_EQ(leastUnmatched(x, y), checkTrue(x, y, f.hunks));
}

// A planted edit: at X offset x, xLength bytes of X become yLength other bytes in Y.
struct Planted {
    // An xLength of 0 makes an insertion, a yLength of 0 a deletion, and two non-zero lengths a
    // change.
    int64_t x, xLength, yLength;
};

// Random X of size n and Y made from it by the edits (in order, far apart); the new bytes never
// agree with those they replace or with the bytes at either side, so each edit has one place.
void plant(std::mt19937_64& random, int64_t n, const std::vector<Planted>& edits, Bytes* x, Bytes* y) {
    *x = randomBytes(random, (size_t)n, 256);
    y->clear();
    // How far X has been copied or replaced so far; the edits must therefore come in rising order
    // and not overlap.
    int64_t at = 0;
    for (const Planted& e : edits) {
        y->insert(y->end(), x->begin() + at, x->begin() + e.x);
        for (int64_t k = 0; k < e.yLength; k++) {
            uint8_t v;
            // Draws again until the byte cannot extend a neighbouring match. If "b" were inserted
            // before the "b" of "abc", the result "abbc" would fit an insertion at 1 or at 2, and
            // the exact check could not tell which is right. An edit with new bytes needs a byte
            // of X after it, since that byte is compared too.
            do v = (uint8_t)random();
            while ((k < e.xLength && v == (*x)[e.x + k]) || (k == 0 && e.x > 0 && v == (*x)[e.x - 1]) ||
                   (k == e.yLength - 1 && e.x + e.xLength < n && v == (*x)[e.x + e.xLength]) ||
                   (k == 0 && v == (*x)[e.x + e.xLength]) ||
                   (k == e.yLength - 1 && e.x + e.xLength > 0 && v == (*x)[e.x + e.xLength - 1]));
            y->push_back(v);
        }
        at = e.x + e.xLength;
    }
    y->insert(y->end(), x->begin() + at, x->end());
}

void expectPlanted(const std::vector<Planted>& edits, const std::vector<AlignHunk>& hunks, const char* name) {
    // A failed ASSERT returns from this helper alone, so it protects the indexing below while the
    // calling test goes on.
    ASSERT_EQ(edits.size(), hunks.size()) << name;
    // How much longer Y has become than X through the edits so far. After 10 bytes inserted at 1
    // MiB, an edit at 3 MiB of X is expected at 3 MiB + 10 of Y.
    int64_t shift = 0;
    for (size_t h = 0; h < edits.size(); h++) {
        EXPECT_EQ(edits[h].x, hunks[h].x) << name << " hunk " << h;
        EXPECT_EQ(edits[h].xLength, hunks[h].xLength) << name << " hunk " << h;
        EXPECT_EQ(edits[h].x + shift, hunks[h].y) << name << " hunk " << h;
        EXPECT_EQ(edits[h].yLength, hunks[h].yLength) << name << " hunk " << h;
        shift += edits[h].yLength - edits[h].xLength;
    }
}

TEST(Alignment, FindsPlantedEditsOfUpTo4KiBInALargeContentExactly) {
    std::mt19937_64 random(11);
    std::vector<Planted> edits;
    int64_t at = 100000;
    const int64_t sizes[] = {1, 2, 31, 100, 255, 256, 257, 1000, 4096};
    // Every size is planted as an insertion, a deletion and a change, 40,000 bytes apart. The
    // largest is 4,096 bytes, so long equal stretches remain between all of them.
    for (int64_t size : sizes) {
        edits.push_back({at, 0, size});
        edits.push_back({at + 40000, size, 0});
        edits.push_back({at + 80000, size, size});
        at += 200000;
    }
    Bytes x, y;
    // Nine groups of 200,000 bytes after the first 100,000, plus 100,000 at the end, make X
    // 2,000,000 bytes long.
    plant(random, at + 100000, edits, &x, &y);
    // Guards the test's purpose: should AlignMinimalSize grow past this X, the test would no
    // longer cover contents above that size.
    ASSERT_GT(x.size(), (size_t)AlignMinimalSize);
    Found f = alignWhole(x, y);
    EXPECT_EQ(AlignFinished, f.status);
    checkTrue(x, y, f.hunks);
    expectPlanted(edits, f.hunks, "planted");
}

TEST(Alignment, FindsA16MiBBlockInsertedDeletedOrChangedExactly) {
    std::mt19937_64 random(16);
    const int64_t block = 16 << 20;
    const std::vector<std::vector<Planted>> cases = {
        {{3 << 20, 0, block}}, {{3 << 20, block, 0}}, {{3 << 20, block, block}}, {{0, 0, block}}};
    for (const auto& edits : cases) {
        Bytes x, y;
        // X is 22 MiB. A block deleted at 3 MiB ends at 19 MiB, so 3 MiB of equal bytes remain on
        // each side of it.
        plant(random, block + (6 << 20), edits, &x, &y);
        Found f = alignWhole(x, y);
        EXPECT_EQ(AlignFinished, f.status);
        checkTrue(x, y, f.hunks);
        expectPlanted(edits, f.hunks, "block");
    }
}

TEST(Alignment, StaysTrueWhenEveryByteOfAStretchIsChanged) {
    std::mt19937_64 random(5);
    Bytes x = randomBytes(random, 3 << 20, 256), y = x;
    // The XOR value is from 1 to 255 and never 0, so each byte of the second MiB differs from the
    // one at the same offset in X.
    for (int64_t i = 1 << 20; i < 2 << 20; i++) y[i] = (uint8_t)(y[i] ^ (1 + random() % 255));
    Found f = alignWhole(x, y);
    EXPECT_EQ(AlignFinished, f.status);
    checkTrue(x, y, f.hunks);
    // Two random stretches share many scattered bytes, so one hunk over the whole MiB is not the
    // least unmatched. For contents this large, one unbroken hunk is expected instead.
    ASSERT_EQ(1u, f.hunks.size());
    EXPECT_EQ(1 << 20, f.hunks[0].x);
    EXPECT_EQ(1 << 20, f.hunks[0].xLength);
    EXPECT_EQ(1 << 20, f.hunks[0].yLength);
}

TEST(Alignment, AlignsLargeRepetitiveContentsTruly) {
    Bytes zeros(3 << 20, 0), y = zeros;
    // The single 1 among zeros fixes the place of the hunk at 2 MiB.
    y.insert(y.begin() + (2 << 20), 1);
    Found f = alignWhole(zeros, y);
    checkTrue(zeros, y, f.hunks);
    ASSERT_EQ(1u, f.hunks.size());
    EXPECT_EQ(2 << 20, f.hunks[0].x);
    EXPECT_EQ(1, f.hunks[0].yLength);
    // A repeated pattern with a few edits: true, and no worse than its edits.
    std::mt19937_64 random(9);
    Bytes x(3 << 20);
    // The pattern repeats every 6 bytes, so a stretch of X matches Y at many different shifts.
    for (size_t i = 0; i < x.size(); i++) x[i] = (uint8_t)"abcabd"[i % 6];
    Bytes z = edited(random, x, 6, 300, 256);
    // checkTrue returns -1 when the run before a hunk is negative or differs in length between the
    // contents; its own expectations check the rest.
    EXPECT_GE(checkTrue(x, z, alignWhole(x, z).hunks), 0);
}

TEST(Alignment, ReadsFilesThroughTheirDescriptors) {
    std::mt19937_64 random(12);
    Bytes x, y;
    plant(random, 3 << 20, {{1 << 20, 0, 5000}, {2 << 20, 3, 0}}, &x, &y);
    TempDir dir;
    std::string px = dir.write("x.bin", std::string(x.begin(), x.end()));
    std::string py = dir.write("y.bin", std::string(y.begin(), y.end()));
    int fx = open(px.c_str(), O_RDONLY), fy = open(py.c_str(), O_RDONLY);
    Alignment a;
    // With a null data pointer the bytes come from the descriptor. Both descriptors stay open
    // until alignmentEnd has run.
    alignmentBegin(&a, ScanSource{nullptr, fx, (int64_t)x.size(), 0}, ScanSource{nullptr, fy, (int64_t)y.size(), 0},
                   nullptr, nullptr);
    EXPECT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
    expectPlanted({{1 << 20, 0, 5000}, {2 << 20, 3, 0}}, std::vector<AlignHunk>(a.hunks, a.hunks + a.count), "files");
    alignmentEnd(&a);
    close(fx);
    close(fy);
}

TEST(Alignment, ExtendsOnlyAsFarAsAskedAndKeepsWhatItFound) {
    std::mt19937_64 random(13);
    Bytes x, y;
    plant(random, 8 << 20, {{1 << 20, 0, 10}, {3 << 20, 0, 10}, {6 << 20, 0, 10}}, &x, &y);
    Alignment a;
    alignmentBegin(&a, inMemory(x), inMemory(y), nullptr, nullptr);
    EXPECT_EQ(AlignReached, alignmentExtend(&a, 2 << 20, -1, nullptr, nullptr));
    // Of the inserts at 1, 3 and 6 MiB, only the first lies within the 2 MiB asked for.
    EXPECT_EQ(1, a.count);
    // The work may run somewhat past the 2 MiB asked for, so the test only demands that it stops
    // short of the last edit.
    EXPECT_LT(a.doneX, 6 << 20);
    // Extending the same alignment goes on from where it stopped, and the count of 3 includes the
    // hunk found before.
    EXPECT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
    EXPECT_EQ(3, a.count);
    alignmentEnd(&a);
}

// A result of 0 tells the alignment to stop.
int cancelAtOnce(void*, int32_t) { return 0; }

TEST(Alignment, ACancelledExtensionAddsNothingWrong) {
    std::mt19937_64 random(14);
    Bytes x, y;
    plant(random, 8 << 20, {{5 << 20, 0, 10}}, &x, &y);
    Alignment a;
    alignmentBegin(&a, inMemory(x), inMemory(y), nullptr, nullptr);
    EXPECT_EQ(AlignCancelled, alignmentExtend(&a, -1, -1, cancelAtOnce, nullptr));
    EXPECT_EQ(0, a.count);
    // A cancelled alignment stays usable: a second call without the callback must finish and find
    // the edit at its exact place.
    EXPECT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
    expectPlanted({{5 << 20, 0, 10}}, std::vector<AlignHunk>(a.hunks, a.hunks + a.count), "after cancel");
    alignmentEnd(&a);
}

TEST(Alignment, LooksUpCellsAndTheCellOfAnOffset) {
    // X "abcXYdefg", Y "abcPdeQQfg": a changed pair and an X-only byte, then an inserted pair.
    Bytes x = text("abcUVdefg"), y = text("abcPdeQQfg");
    Alignment a;
    alignmentBegin(&a, inMemory(x), inMemory(y), nullptr, nullptr);
    ASSERT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
    ASSERT_EQ(2, a.count);
    AlignCell cells[12];
    // Twelve cells are asked for and eleven exist. The return value counts the existing ones, and
    // the twelfth is still filled in, as kind N with -1 for both offsets.
    EXPECT_EQ(11, alignmentCells(&a, 0, 12, cells));
    const char* kinds = "EEECXEEYYEEN";
    const int64_t xs[] = {0, 1, 2, 3, 4, 5, 6, -1, -1, 7, 8, -1};
    const int64_t ys[] = {0, 1, 2, 3, -1, 4, 5, 6, 7, 8, 9, -1};
    for (int c = 0; c < 12; c++) {
        // The letters stand in the order of the kinds' values: equal, changed, X only, Y only,
        // none.
        const char kind = "ECXYN"[cells[c].kind];
        EXPECT_EQ(kinds[c], kind) << "cell " << c;
        EXPECT_EQ(xs[c], cells[c].x) << "cell " << c;
        EXPECT_EQ(ys[c], cells[c].y) << "cell " << c;
    }
    // Offset 7 of X is in cell 9, because cells 7 and 8 hold the inserted QQ and have no X byte.
    // Offset 9, the end of X, gives 11, the number of cells.
    const int64_t cellOf[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11};
    for (int64_t o = 0; o <= 9; o++) EXPECT_EQ(cellOf[o], alignmentCellOfX(&a, o)) << "offset " << o;
    EXPECT_EQ(0, alignmentHunkFrom(&a, 3));
    // The answer is the first hunk that begins at or after the place asked for. 4 lies inside the
    // first hunk, which begins at 3, so the second is returned; 8 is past both beginnings and
    // gives the count, 2.
    EXPECT_EQ(1, alignmentHunkFrom(&a, 4));
    EXPECT_EQ(2, alignmentHunkFrom(&a, 8));
    alignmentEnd(&a);
}

int collect(void* context, const AlignHunk* hunk) {
    ((std::vector<AlignHunk>*)context)->push_back(*hunk);
    // A result of 1 lets the alignment go on; the hunk is copied into the vector before returning.
    return 1;
}

TEST(Alignment, HandsEveryHunkToASinkAndKeepsNoList) {
    std::mt19937_64 random(15);
    Bytes x, y;
    std::vector<Planted> edits;
    // The edits lie 64 KiB apart and take three forms: e = 0 inserts 7 bytes, e = 1 deletes 5 and
    // e = 2 changes 5 into 7. Whenever xLength is 0, yLength is 7, so no edit is empty.
    for (int e = 0; e < 40; e++) edits.push_back({(int64_t)(e + 1) << 16, e % 3 ? 5 : 0, e % 3 == 0 || e % 2 == 0 ? 7 : 0});
    plant(random, 41 << 16, edits, &x, &y);
    std::vector<AlignHunk> got;
    Alignment a;
    alignmentBegin(&a, inMemory(x), inMemory(y), collect, &got);
    EXPECT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
    // With a sink the alignment holds at most one hunk itself, so the number found has to be read
    // from hunkTotal.
    EXPECT_LE(a.count, 1);
    EXPECT_EQ(40, a.hunkTotal);
    alignmentEnd(&a);
    checkTrue(x, y, got);
    expectPlanted(edits, got, "sink");
}

}  // namespace

// The kinds of a window of cells, as the pages take them, are those of the cells one by one, with the
// first X and Y byte at or after the window's first cell; windows anywhere over many short hunks,
// and past the end.
TEST(Alignment, GivesTheKindsOfAWindowAsTheCellsHaveThem) {
    std::mt19937_64 random(31);
    for (int round = 0; round < 6; round++) {
        const Bytes x = randomBytes(random, 200 + round * 40, 4);
        const Bytes y = edited(random, x, 30 + round * 10, 1 + round, 4);
        Alignment a;
        alignmentBegin(&a, inMemory(x), inMemory(y), nullptr, nullptr);
        ASSERT_EQ(AlignFinished, alignmentExtend(&a, -1, -1, nullptr, nullptr));
        const int64_t total = alignmentCellTotal(&a);
        // Makes sure the edits left enough hunks for the windows to begin, end and cross in the
        // middle of them.
        ASSERT_GT(a.count, 10);
        std::vector<AlignCell> all((size_t)total);
        ASSERT_EQ(total, alignmentCells(&a, 0, total, all.data()));
        // Since the bytes of X lie in the cells in order, the number of them before cell c is also
        // the offset of the first X byte at or after c; the same goes for Y.
        std::vector<int64_t> xBefore(total + 1, 0), yBefore(total + 1, 0);  // each side's bytes in cells [0, c)
        for (int64_t c = 0; c < total; c++) {
            xBefore[c + 1] = xBefore[c] + (all[c].x >= 0);
            yBefore[c + 1] = yBefore[c] + (all[c].y >= 0);
        }
        for (int64_t from = 0; from < total + 3; from += 1 + (int64_t)(random() % 3)) {
            for (int64_t count : {1, 3, 16, 17, 61}) {
                // 0xEE is no cell kind, so an entry that was never written fails the comparison.
                // The 16 spare bytes after count are not checked.
                std::vector<uint8_t> kinds((size_t)count + 16, 0xEE);
                int64_t nextX = -2, nextY = -2;
                const int64_t known = alignmentKinds(&a, from, count, kinds.data(), &nextX, &nextY);
                // Near the end the window is cut: one cell before the end, a count of 3 gives 1.
                // When from lies past the end the difference is negative and becomes 0.
                const int64_t expected = std::max<int64_t>(0, std::min(count, total - from));
                ASSERT_EQ(expected, known) << "round " << round << " from " << from << " count " << count;
                for (int64_t i = 0; i < count; i++) {
                    // The whole window must be filled, with CellNone for the cells past the end.
                    const int kind = from + i < total ? all[from + i].kind : CellNone;
                    ASSERT_EQ(kind, kinds[i]) << "round " << round << " cell " << from + i;
                }
                // For a window that starts past the end, the next offsets are the full lengths of
                // X and Y.
                const int64_t at = std::min(from, total);
                EXPECT_EQ(xBefore[at], nextX) << "round " << round << " from " << from;
                EXPECT_EQ(yBefore[at], nextY) << "round " << round << " from " << from;
            }
        }
        alignmentEnd(&a);
    }
}

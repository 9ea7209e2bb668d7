// Comparing two files: the difference scans over two descriptors (block edges, ranges, cancelling),
// the tail of the longer file, the landing rules of N and Shift+N, and the panes' layout.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "view/compare.h"
#include "view/file_view.h"

namespace {

const int64_t Block = 256 << 10;

int openRead(const std::string& path) { return open(path.c_str(), O_RDONLY); }

// Two files of the same bytes but at the offsets given, where the second has the byte + 1.
struct DifferingPair {
    TempDir dir;
    std::string a, b;
    DifferingPair(int64_t size, std::vector<int64_t> offsets) {
        std::string bytes(size, 'x');
        for (int64_t i = 0; i < size; i++) bytes[i] = (char)(i * 7 % 251);
        a = dir.file("a.bin", bytes);
        for (int64_t at : offsets) bytes[at] = (char)(bytes[at] + 1);
        b = dir.file("b.bin", bytes);
    }
};

struct ScanCase {
    const char* name;
    int64_t size;
    std::vector<int64_t> differences;
    int64_t from, to;
    int64_t first, last;
};

TEST(DifferenceScan, FindsTheFirstAndLastDifferenceOfARangeAcrossBlockEdges) {
    const int64_t size = 3 * Block + 100;
    const ScanCase cases[] = {
        {"identical", size, {}, 0, size, NoDifference, NoDifference},
        {"at offset 0", size, {0}, 0, size, 0, 0},
        {"at the last byte", size, {size - 1}, 0, size, size - 1, size - 1},
        {"either side of a block edge", size, {Block - 1, Block}, 0, size, Block - 1, Block},
        {"first of a block", size, {2 * Block}, 0, size, 2 * Block, 2 * Block},
        {"in two chunks", size, {5000, 9000, 3 * Block + 99}, 0, size, 5000, 3 * Block + 99},
        {"the range leaves out the ends", size, {10, 5000, 9000, size - 2}, 11, size - 2, 5000, 9000},
        {"range ends before the difference", size, {Block + 7}, 0, Block + 7, NoDifference, NoDifference},
        {"range starts at the difference", size, {Block + 7}, Block + 7, Block + 8, Block + 7, Block + 7},
        {"empty range", size, {5}, 5, 5, NoDifference, NoDifference},
        {"a small file", 3, {1}, 0, 3, 1, 1},
        // Large enough to be scanned on every core: slices meet every 128 KiB.
        {"on every core, either side of a slice edge", 9 << 20, {(4 << 20) - 1, 4 << 20}, 0, 9 << 20,
         (4 << 20) - 1, 4 << 20},
        {"on every core, first and last byte", 9 << 20, {0, (9 << 20) - 1}, 0, 9 << 20, 0, (9 << 20) - 1},
        {"on every core, identical", 9 << 20, {}, 0, 9 << 20, NoDifference, NoDifference},
    };
    for (const ScanCase& c : cases) {
        DifferingPair pair(c.size, c.differences);
        int fdA = openRead(pair.a), fdB = openRead(pair.b);
        ASSERT_GE(fdA, 0);
        ASSERT_GE(fdB, 0);
        EXPECT_EQ(c.first, firstDifferenceIn(fdA, fdB, c.from, c.to, nullptr, nullptr)) << c.name;
        EXPECT_EQ(c.last, lastDifferenceIn(fdA, fdB, c.from, c.to, nullptr, nullptr)) << c.name;
        close(fdA);
        close(fdB);
    }
}

struct CancelAfter {
    int calls;
    int allowed;
    int32_t lastShare;
};

int countingProgress(void* context, int32_t share) {
    CancelAfter* c = (CancelAfter*)context;
    c->calls++;
    EXPECT_GE(share, c->lastShare);
    c->lastShare = share;
    return c->calls <= c->allowed;
}

TEST(DifferenceScan, ProgressRisesDuringALongScanAndCancelsIt) {
    // Two sparse files far too large to be compared before progress is first asked (every few tens
    // of milliseconds), differing in the last byte.
    TempDir dir;
    const int64_t size = 16LL << 30;
    std::string a = dir.writeSparse("a.bin", size, size - 1, "a");
    std::string b = dir.writeSparse("b.bin", size, size - 1, "b");
    int fdA = openRead(a), fdB = openRead(b);
    CancelAfter stop = {0, 2, 0};
    EXPECT_EQ(SearchCancelled, firstDifferenceIn(fdA, fdB, 0, size, countingProgress, &stop));
    EXPECT_EQ(3, stop.calls);
    EXPECT_LT(stop.lastShare, 100);
    CancelAfter stopBack = {0, 0, 0};
    EXPECT_EQ(SearchCancelled, lastDifferenceIn(fdA, fdB, 0, size - 1, countingProgress, &stopBack));
    EXPECT_EQ(1, stopBack.calls);
    close(fdA);
    close(fdB);
}

// Two grids of a 640 x 400 frame.
struct Comparing : ::testing::Test {
    TempDir dir;
    std::vector<uint32_t> frame = std::vector<uint32_t>(640 * 400);
    FileView top{640, 400, frame.data()};
    FileView bottom{640, 400, frame.data()};
    Comparison c;

    void open(const std::string& a, const std::string& b) {
        ASSERT_EQ(1, openFile(&top, dir.file("a.bin", a).c_str()));
        ASSERT_EQ(1, openFile(&bottom, dir.file("b.bin", b).c_str()));
        ASSERT_EQ(1, beginComparison(&c, &top, &bottom, 640, 400, frame.data()));
    }
};

TEST_F(Comparing, SplitsTheFrameIntoTwoPanesOfItsScreenRowsAndFollowsTheTopView) {
    open(std::string(100, 'a'), std::string(50, 'b'));
    EXPECT_EQ(HEX, top.mode);  // comparing began in TEXT mode
    // 50 screen rows of 8 pixels: 25 for each pane, each with its status row.
    EXPECT_EQ(25, c.topRows);
    EXPECT_EQ(200, top.canvas.height);
    EXPECT_EQ(frame.data(), top.canvas.pixels);
    EXPECT_EQ(24, top.rows);
    EXPECT_EQ(200, bottom.canvas.height);
    EXPECT_EQ(frame.data() + 200 * 640, bottom.canvas.pixels);
    EXPECT_EQ(24, bottom.rows);
    EXPECT_EQ(HEX, bottom.mode);

    // The small font: 66 rows, 33 on top; the bottom pane takes the rest of the pixels.
    layoutView(&top, 4, 6);
    top.mode = DEC;
    top.position = 33;
    top.hShift = 2;
    followTop(&c);
    EXPECT_EQ(33, c.topRows);
    EXPECT_EQ(198, top.canvas.height);
    EXPECT_EQ(2, top.hShift);  // the new split keeps the shift
    EXPECT_EQ(202, bottom.canvas.height);
    EXPECT_EQ(frame.data() + 198 * 640, bottom.canvas.pixels);
    EXPECT_EQ(4, bottom.canvas.cellWidth);
    EXPECT_EQ(DEC, bottom.mode);
    EXPECT_EQ(33, bottom.position);
    EXPECT_EQ(2, bottom.hShift);
    EXPECT_EQ(top.decPerLine, bottom.decPerLine);

    // A TEXT mode (the Enter cycle after OCT) becomes BIN.
    top.mode = TEXT;
    followTop(&c);
    EXPECT_EQ(BIN, top.mode);
    EXPECT_EQ(BIN, bottom.mode);

    // The 8 x 16 font: 25 rows, 13 on top.
    layoutView(&top, 8, 16);
    followTop(&c);
    EXPECT_EQ(13, c.topRows);
    EXPECT_EQ(208, top.canvas.height);
    EXPECT_EQ(192, bottom.canvas.height);

    endComparison(&c);
    EXPECT_EQ(400, top.canvas.height);
    EXPECT_EQ(400, bottom.canvas.height);
    EXPECT_EQ(frame.data(), bottom.canvas.pixels);
    EXPECT_EQ(24, bottom.rows);  // 8 x 16 over the whole frame
    bottom.canvas.setPixels(frame.data() + 1);
    EXPECT_EQ(frame.data() + 1, bottom.canvas.pixels);  // no origin is left behind
}

TEST_F(Comparing, NeedsTwoDifferentViewsThatHoldFiles) {
    Comparison other;
    EXPECT_EQ(0, beginComparison(&other, &top, &bottom, 640, 400, frame.data()));  // nothing opened
    ASSERT_EQ(1, openFile(&top, dir.file("a.bin", "abc").c_str()));
    EXPECT_EQ(0, beginComparison(&other, &top, &top, 640, 400, frame.data()));
    loadText(&bottom, "No file", "some text");
    EXPECT_EQ(0, beginComparison(&other, &top, &bottom, 640, 400, frame.data()));
    EXPECT_EQ(TEXT, top.mode);  // a refused comparison changes nothing
    EXPECT_EQ(400, top.canvas.height);
}

TEST_F(Comparing, ThePageDifferencesMarkTheTailOfTheLongerFile) {
    open("abcdef", "abXd");
    uint8_t differs[8];
    EXPECT_EQ(3, pageDifferences(&c, 0, 8, differs));
    const uint8_t expected[8] = {0, 0, 1, 0, 1, 1, 0, 0};
    EXPECT_EQ(0, memcmp(expected, differs, 8));
    EXPECT_EQ(2, findDifference(&c, +1, 0, nullptr, nullptr));
    EXPECT_EQ(4, findDifference(&c, +1, 3, nullptr, nullptr));  // in the tail only the longer has
    EXPECT_EQ(5, findDifference(&c, +1, 5, nullptr, nullptr));
    EXPECT_EQ(NoDifference, findDifference(&c, +1, 6, nullptr, nullptr));
    EXPECT_EQ(5, findDifference(&c, -1, 9, nullptr, nullptr));
    EXPECT_EQ(4, findDifference(&c, -1, 5, nullptr, nullptr));
    EXPECT_EQ(2, findDifference(&c, -1, 4, nullptr, nullptr));
    EXPECT_EQ(NoDifference, findDifference(&c, -1, 2, nullptr, nullptr));
}

TEST_F(Comparing, IdenticalFilesHaveNoDifferenceAnywhere) {
    std::string same(1000, 'q');
    open(same, same);
    uint8_t differs[1100];
    EXPECT_EQ(0, pageDifferences(&c, 0, 1100, differs));
    top.position = 500;
    EXPECT_EQ(0, nextDifference(&c, +1, nullptr, nullptr));
    EXPECT_EQ(0, nextDifference(&c, -1, nullptr, nullptr));
    EXPECT_EQ(500, top.position);
}

struct LandingCase {
    ViewMode mode;
    int64_t position;
    int32_t direction;
    int64_t landing;  // -1: no difference, the page stays
};

// Differences at 3, 40 and 1000 of two files of 2,000 bytes; the bytes per line of the 8 x 8 panes
// are BIN 8, HEX 16, DEC 10, OCT 16. Forward: the first difference at or after position + n, the
// page moving by whole lines; back: the last one before position.
TEST_F(Comparing, NAndShiftNLandOnTheLineOfTheDifferenceInEveryDumpMode) {
    std::string a(2000, 'z'), b = a;
    b[3] = b[40] = b[1000] = '!';
    open(a, b);
    const LandingCase cases[] = {
        {HEX, 0, +1, 32},    {HEX, 5, +1, 37},     {HEX, 37, +1, 997},  {HEX, 997, +1, -1},
        {HEX, 990, +1, -1},  {HEX, 997, -1, 37},   {HEX, 37, -1, 0},    {HEX, 41, -1, 25},
        {HEX, 3, -1, -1},    {HEX, 4, -1, 0},      {BIN, 1, +1, 33},    {BIN, 7, -1, 0},
        {DEC, 7, +1, 37},    {DEC, 37, +1, 997},   {DEC, 1001, -1, 991}, {OCT, 9, +1, 25},
        {OCT, 1999, -1, 991}, {BIN, 993, +1, -1},  {DEC, 0, +1, 40},
    };
    for (const LandingCase& k : cases) {
        top.mode = k.mode;
        top.position = k.position;
        followTop(&c);
        int32_t moved = nextDifference(&c, k.direction, nullptr, nullptr);
        EXPECT_EQ(k.landing >= 0 ? 1 : 0, moved) << k.mode << " from " << k.position << " " << k.direction;
        EXPECT_EQ(k.landing >= 0 ? k.landing : k.position, top.position)
            << k.mode << " from " << k.position << " " << k.direction;
        EXPECT_EQ(top.position, bottom.position);
    }
}

TEST_F(Comparing, ADifferencePastFourGibibytesInTwoSparseFilesIsFound) {
    const int64_t size = (5LL << 30), at = (4LL << 30) + 12345;
    std::string a = dir.writeSparse("a.bin", size, at, "A");
    std::string b = dir.writeSparse("b.bin", size, at, "B");
    ASSERT_EQ(1, openFile(&top, a.c_str()));
    ASSERT_EQ(1, openFile(&bottom, b.c_str()));
    ASSERT_EQ(1, beginComparison(&c, &top, &bottom, 640, 400, frame.data()));
    top.position = at - 3 * Block;  // from below 4 GiB, not from 0: the scan crosses 4 GiB quickly
    followTop(&c);
    ASSERT_EQ(1, nextDifference(&c, +1, nullptr, nullptr));
    EXPECT_EQ(at, top.position);  // the position was at - 3 blocks, a whole number of lines before
    top.position = at + 5 * Block + 3;
    ASSERT_EQ(1, nextDifference(&c, -1, nullptr, nullptr));
    EXPECT_EQ(at - 13, top.position);  // the line of 16 bytes from there holds the difference
    uint8_t differs[16];
    EXPECT_EQ(1, pageDifferences(&c, at / 16 * 16, 16, differs));
    EXPECT_EQ(1, differs[at % 16]);
}

// Runs of differing bytes at 3..39, 100 and 500..599 of 2,000 bytes, and the top file's tail of 10
// more: N goes to the first run that starts at or after position + 16 (HEX), passing over the rest of
// a run it starts in; Shift+N to the last run that starts before position.
TEST_F(Comparing, NAndShiftNGoFromRunToRunAndCountThem) {
    std::string a(2000, 'z'), b = a;
    for (int i = 3; i < 40; i++) b[i] = '!';
    b[100] = '!';
    for (int i = 500; i < 600; i++) b[i] = '!';
    b += "0123456789";
    open(b, a);
    struct Step {
        int64_t position;
        int32_t direction;
        int64_t landing;   // -1: it stays
        int64_t run;
    };
    const Step steps[] = {
        {0, +1, 96, 100},    {96, +1, 496, 500},   {496, +1, 2000, 2000}, {2000, +1, -1, 0},
        {2000, -1, 496, 500}, {496, -1, 96, 100},  {96, -1, 0, 3},        {0, -1, -1, 0},
        {10, +1, 90, 100},   {20, -1, 0, 3},       {2005, -1, 1989, 2000},
    };
    for (const Step& k : steps) {
        top.mode = HEX;
        top.position = k.position;
        followTop(&c);
        EXPECT_EQ(k.landing >= 0 ? 1 : 0, nextDifference(&c, k.direction, nullptr, nullptr))
            << k.position << " " << k.direction;
        EXPECT_EQ(k.landing >= 0 ? k.landing : k.position, top.position) << k.position << " " << k.direction;
        if (k.landing >= 0) {
            EXPECT_EQ(k.run, c.landedRun) << k.position << " " << k.direction;
        }
    }
    EXPECT_EQ(4, countRuns(&c, nullptr, nullptr));
    EXPECT_EQ(1, runRank(&c, 3));
    EXPECT_EQ(2, runRank(&c, 100));
    EXPECT_EQ(3, runRank(&c, 500));
    EXPECT_EQ(4, runRank(&c, 2000));
}

TEST_F(Comparing, RunsAcrossTheCountsSlicesAreCountedOnceAndRankedInOrder) {
    std::string a(600 << 10, 'q'), b = a;
    const int64_t runs[][2] = {{0, 1}, {131000, 132000}, {262143, 262145}, {262146, 262147}, {400000, 600 << 10}};
    for (const auto& r : runs)
        for (int64_t i = r[0]; i < r[1]; i++) b[i] = 'Q';
    open(a, b);
    EXPECT_EQ(5, countRuns(&c, nullptr, nullptr));
    for (int k = 0; k < 5; k++) EXPECT_EQ(k + 1, runRank(&c, runs[k][0])) << runs[k][0];
    for (int k = 1; k < 5; k++) EXPECT_EQ(runs[k][0], findRun(&c, +1, runs[k - 1][0] + 1, nullptr, nullptr));
    for (int k = 0; k < 4; k++) EXPECT_EQ(runs[k][0], findRun(&c, -1, runs[k + 1][0], nullptr, nullptr));
    EXPECT_EQ(NoDifference, findRun(&c, +1, 400001, nullptr, nullptr));
}

}  // namespace

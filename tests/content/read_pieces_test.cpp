// Tests of the positioned reads that say when they fail: a failed read is tried again in pieces of
// 4 KiB, only the pieces that still fail are unreadable (filled with 0xB1 and listed with the
// errno), and the end of the file is no error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "content/content.h"
#include "content/io.h"
#include "support/faulty_reads.h"
#include "support/temp_dir.h"

namespace {

std::string counting(int64_t n) {
    std::string s((size_t)n, 0);
    for (int64_t i = 0; i < n; i++) s[(size_t)i] = (char)('a' + i % 26);
    return s;
}

// readPieces of count bytes at offset of a file holding bytes, each read made through read, into
// *out and *bad. Returns what readPieces returned, or -2 when the file could not be made or opened.
int64_t readPiecesThrough(PositionedRead read, const std::string& bytes, int64_t offset, int64_t count,
                          std::vector<uint8_t>* out, UnreadablePieces* bad) {
    TempDir dir;
    const std::string path = dir.file("f", bytes);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -2;
    out->assign((size_t)count, 0);
    setPositionedRead(read);
    const int64_t got = readPieces(fd, out->data(), count, offset, bad);
    setPositionedRead(nullptr);
    close(fd);
    return got;
}

}  // namespace

TEST(ReadPieces, OnlyThePiecesThatFailAreUnreadableAndTheBytesAroundThemAreRead) {
    struct Case {
        int64_t badFrom, badTo;          // the failing range of the file
        int64_t offset, count;           // the read
        int64_t expectGot;
        std::vector<std::pair<int64_t, int64_t>> expectRuns;
    };
    const int64_t size = 40000;
    const std::vector<Case> cases = {
        {8192, 12288, 0, 20000, 20000, {{8192, 12288}}},     // one whole piece
        {9000, 9001, 0, 20000, 20000, {{8192, 12288}}},      // one byte fails: its piece is unreadable
        {4000, 8200, 0, 20000, 20000, {{0, 12288}}},         // three pieces: one run
        {8192, 12288, 10000, 5000, 5000, {{10000, 12288}}},  // the read starts inside the bad piece
        {8192, 12288, 9000, 2000, 2000, {{9000, 11000}}},    // and ends inside it
        {8192, 12288, 0, 8192, 8192, {}},                    // the read ends before it
        {36864, 50000, 30000, 20000, 10960, {{36864, 40960}}},  // a bad last piece counts to its end
        {100000, 100001, 0, 50000, size, {}},                // past the end: no error, a short read
    };
    TempDir dir;
    const std::string bytes = counting(size);
    const std::string path = dir.file("f", bytes);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badFrom);
        FaultyReads faults(path.c_str(), c.badFrom, c.badTo);
        std::vector<uint8_t> out((size_t)c.count, 0);
        UnreadablePieces bad;
        int64_t got = readPieces(fd, out.data(), c.count, c.offset, &bad);
        EXPECT_EQ(got, c.expectGot);
        std::vector<std::pair<int64_t, int64_t>> runs;
        for (int32_t i = 0; i < bad.count; i++) runs.push_back({bad.start[i], bad.end[i]});
        EXPECT_EQ(runs, c.expectRuns);
        EXPECT_EQ(bad.error, c.expectRuns.empty() ? 0 : EIO);
        for (int64_t i = 0; i < got; i++) {
            const int64_t at = c.offset + i;
            const bool unreadable = !c.expectRuns.empty() && at >= c.badFrom / 4096 * 4096 &&
                                    at < (c.badTo + 4095) / 4096 * 4096;
            ASSERT_EQ(out[(size_t)i], unreadable ? 0xB1 : (uint8_t)bytes[(size_t)at]) << at;
        }
    }
    close(fd);
}

namespace {

// Reads of every other piece fail (from the second on): more separate runs than a list holds.
ssize_t everyOtherPieceFails(int fd, void* out, size_t count, off_t offset) {
    for (off_t piece = offset / ReadPiece; piece * ReadPiece < offset + (off_t)count; piece++)
        if (piece % 2 == 1) {
            errno = EIO;
            return -1;
        }
    return pread(fd, out, count, offset);
}

}  // namespace

TEST(ReadPieces, ARunThatFindsNoRoomInTheListTakesInTheRestOfTheRead) {
    // Every other piece fails, more of them than the list holds; the read starts and ends inside a
    // piece.
    const int64_t size = (2 * MaxUnreadablePieces + 8) * ReadPiece, offset = 100, count = size - 200;
    const std::string bytes = counting(size);
    std::vector<uint8_t> out;
    UnreadablePieces bad;
    ASSERT_EQ(readPiecesThrough(everyOtherPieceFails, bytes, offset, count, &out, &bad), count);
    ASSERT_EQ(bad.count, MaxUnreadablePieces);
    EXPECT_EQ(bad.error, EIO);
    // The runs that found room are the failing pieces; the last reaches to the end of the read.
    for (int32_t i = 0; i < bad.count - 1; i++) {
        EXPECT_EQ(bad.start[i], (2 * i + 1) * ReadPiece) << i;
        EXPECT_EQ(bad.end[i], (2 * i + 2) * ReadPiece) << i;
    }
    EXPECT_EQ(bad.start[bad.count - 1], (2 * MaxUnreadablePieces - 1) * ReadPiece);
    EXPECT_EQ(bad.end[bad.count - 1], offset + count);
    // Every byte is either listed and the fill, or read; no failing byte is outside the runs.
    for (int64_t i = 0; i < count; i++) {
        const int64_t at = offset + i;
        bool listed = false;
        for (int32_t r = 0; r < bad.count; r++) listed = listed || (at >= bad.start[r] && at < bad.end[r]);
        if (at / ReadPiece % 2 == 1) {
            ASSERT_TRUE(listed) << at;
        }
        ASSERT_EQ(out[(size_t)i], listed ? 0xB1 : (uint8_t)bytes[(size_t)at]) << at;
    }
}

namespace {

// A file system that fails as the page cache does: a read gives the bytes before the failing range
// (a short read), and one that starts inside it fails. Counts the reads.
std::atomic<int64_t> cacheLikeReads{0};
const int64_t CacheLikeBadFrom = 33 * 4096, CacheLikeBadTo = CacheLikeBadFrom + 4096;
ssize_t failsAsThePageCacheDoes(int fd, void* out, size_t count, off_t offset) {
    cacheLikeReads++;
    if (offset >= CacheLikeBadFrom && offset < CacheLikeBadTo) {
        errno = EIO;
        return -1;
    }
    if (offset < CacheLikeBadFrom && offset + (off_t)count > CacheLikeBadFrom) count = (size_t)(CacheLikeBadFrom - offset);
    return pread(fd, out, count, offset);
}

}  // namespace

TEST(ReadPieces, AFailingPieceCostsItsOwnReadsNotOneForEveryPieceAfterIt) {
    const int64_t size = 1 << 20, offset = 64 * 1024, count = 256 * 1024;
    const std::string bytes = counting(size);
    cacheLikeReads = 0;
    std::vector<uint8_t> out;
    UnreadablePieces bad;
    ASSERT_EQ(readPiecesThrough(failsAsThePageCacheDoes, bytes, offset, count, &out, &bad), count);
    ASSERT_EQ(bad.count, 1);
    EXPECT_EQ(bad.start[0], CacheLikeBadFrom);
    EXPECT_EQ(bad.end[0], CacheLikeBadTo);
    for (int64_t i = 0; i < count; i++) {
        const int64_t at = offset + i;
        ASSERT_EQ(out[(size_t)i], at >= CacheLikeBadFrom && at < CacheLikeBadTo ? 0xB1 : (uint8_t)bytes[(size_t)at]) << at;
    }
    // The read up to the failure and its try at the failing piece, the piece alone, the piece after
    // it, and the rest at once: not one read for each of the 46 pieces after the failing one.
    EXPECT_LE(cacheLikeReads.load(), 5);
}

TEST(ReadPieces, AReadThatFailsSaysWhyAndTheEndOfTheFileIsNoError) {
    TempDir dir;
    const std::string path = dir.file("f", counting(100));
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t out[200];
    int32_t error = -1;
    EXPECT_EQ(readAt(fd, out, 200, 0, &error), 100);
    EXPECT_EQ(error, 0);
    {
        FaultyReads faults(path.c_str(), 0, 100, ENXIO);
        EXPECT_EQ(readAt(fd, out, 200, 0, &error), 0);
        EXPECT_EQ(error, ENXIO);
    }
    close(fd);
}

TEST(ReadPieces, EveryErrnoAFileSystemGivesIsAReadErrorOfItsPiece) {
    // A FUSE or network file system may fail a read with any errno, ECANCELED among them.
    TempDir dir;
    const std::string bytes = counting(20000);
    const std::string path = dir.file("f", bytes);
    for (int error : {EIO, ENXIO, ECANCELED, ETIMEDOUT}) {
        SCOPED_TRACE(strerror(error));
        FaultyReads faults(path.c_str(), 8192, 12288, error);
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> out(20000, 0);
        UnreadablePieces bad;
        EXPECT_EQ(readPieces(fd, out.data(), 20000, 0, &bad), 20000);
        ASSERT_EQ(bad.count, 1);
        EXPECT_EQ(bad.start[0], 8192);
        EXPECT_EQ(bad.error, error);
        EXPECT_EQ(out[8191], (uint8_t)bytes[8191]);
        EXPECT_EQ(out[8192], 0xB1);
        EXPECT_EQ(out[12288], (uint8_t)bytes[12288]);
        close(fd);
        // The window shows the piece as unreadable, never as zeros, and knows why.
        Content content;
        content.fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(content.fd, 0);
        content.length = 20000;
        EXPECT_EQ(readByte(&content, 100), (uint8_t)bytes[100]);
        EXPECT_EQ(readByte(&content, 9000), 0xB1);
        EXPECT_EQ(unreadableAt(&content, 9000), 1);
        EXPECT_EQ(content.readError, error);
        EXPECT_EQ(content.readErrorAt, 8192);
    }
}

TEST(ContentReadErrors, TheWindowKnowsItsUnreadableBytesAndTheFirstReadError) {
    TempDir dir;
    const std::string bytes = counting(100000);
    const std::string path = dir.file("f", bytes);
    FaultyReads faults(path.c_str(), 70000, 70001);
    Content content;
    content.fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(content.fd, 0);
    content.length = 100000;
    EXPECT_EQ(unreadableAt(&content, 1000), 0);
    EXPECT_EQ(content.readError, 0);
    // The window of 65,536 on holds the piece 69,632..73,727.
    EXPECT_EQ(readByte(&content, 69631), (uint8_t)bytes[69631]);
    EXPECT_EQ(readByte(&content, 69632), 0xB1);
    EXPECT_EQ(readByte(&content, 73727), 0xB1);
    EXPECT_EQ(readByte(&content, 73728), (uint8_t)bytes[73728]);
    EXPECT_EQ(content.readError, EIO);
    EXPECT_EQ(content.readErrorAt, 69632);
    std::vector<uint8_t> map(8, 9);
    EXPECT_EQ(unreadableMap(&content, 69628, 8, map.data()), 4);
    EXPECT_EQ(map, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(unreadableAt(&content, 73728), 0);
    EXPECT_EQ(unreadableAt(&content, 1000), 0);  // another window, read whole
    // A line feed search that crosses the unreadable piece finds none of its values.
    EXPECT_EQ(findByteForward(&content, 69632, 73728, bytes[69700]), -1);
}

namespace {

// Reads of every file end at endsAt, as those of a file that shrank do while the status the system
// holds of it still gives its old size.
std::atomic<int64_t> endsAt{0};
ssize_t endingRead(int fd, void* out, size_t count, off_t offset) {
    if (offset >= endsAt.load()) return 0;
    if ((int64_t)offset + (int64_t)count > endsAt.load()) count = (size_t)(endsAt.load() - offset);
    return pread(fd, out, count, offset);
}

}  // namespace

TEST(ContentReadErrors, AWindowReadThatEndsBeforeTheLengthEndsTheContentThere) {
    TempDir dir;
    const std::string bytes = counting(300000);
    const std::string path = dir.file("f", bytes);
    Content content;
    content.fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(content.fd, 0);
    content.length = 300000;
    EXPECT_EQ(bytes[1000], readByte(&content, 1000));
    const uint64_t generation = content.generation;
    endsAt = 150000;
    setPositionedRead(endingRead);
    // The window of 200,000 reaches from 163,840: nothing of it is read, so the file ends at its
    // start or before; the window that serves 140,000 finds the end itself.
    EXPECT_EQ(0, readByte(&content, 200000));
    EXPECT_EQ(163840, content.length);
    EXPECT_NE(generation, content.generation);
    EXPECT_EQ(bytes[140000], readByte(&content, 140000));
    EXPECT_EQ(150000, content.length);
    EXPECT_EQ(bytes[149999], readByte(&content, 149999));
    EXPECT_EQ(0, readByte(&content, 150000));
    // One that ends inside the window: the content ends there, the bytes before it are the file's.
    content.length = 300000;
    endsAt = 60000;
    int64_t count = 0;
    const uint8_t* at = bytesFrom(&content, 59000, &count);
    setPositionedRead(nullptr);  // before any assertion can end the test
    EXPECT_EQ(60000, content.length);
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(1000, count);
    EXPECT_EQ(0, memcmp(at, bytes.data() + 59000, 1000));
}

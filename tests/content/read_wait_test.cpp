// Tests of the reads that may wait: on a thread with a read waiter, a read that takes longer than
// 100 ms is watched by the waiter, which can give it up; a read given up leaves nothing in the
// caller's buffer and records no read error, and until it is cleared the thread's later reads are
// given up at once; quick reads and direct reads never ask the waiter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "content/io.h"
#include "support/temp_dir.h"
#include "support/waiting_reads.h"

namespace {

// Byte k of the fixture is k % 251.
std::string fixture(int64_t size) {
    std::string s((size_t)size, 0);
    for (int64_t k = 0; k < size; k++) s[(size_t)k] = (char)(k % 251);
    return s;
}

// A waiter that notes each call, and gives the read up at the call numbered giveUpAt (never: -1).
struct Waiter {
    std::vector<ReadWaitCall> calls;
    int32_t giveUpAt = -1;
    static int answer(void* context, ReadWaitCall call) {
        Waiter* w = (Waiter*)context;
        w->calls.push_back(call);
        return (int32_t)w->calls.size() - 1 == w->giveUpAt ? 0 : 1;
    }
};

struct ReadWait : ::testing::Test {
    TempDir dir;
    std::string path;
    int fd = -1;
    Waiter waiter;
    void SetUp() override {
        path = dir.file("f.bin", fixture(1 << 20));
        fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        clearReadsGivenUp();
        setReadWaiter(Waiter::answer, &waiter);
    }
    void TearDown() override {
        setReadWaiter(nullptr, nullptr);
        clearReadsGivenUp();
        close(fd);
    }
};

int byteAt(int64_t k) { return (int)(k % 251); }

}  // namespace

TEST_F(ReadWait, AReadThatWaitsIsWatchedFrom100MsOnAndGivenUpWhenTheWaiterSaysSo) {
    WaitingReads waiting(path.c_str(), 0);
    waiter.giveUpAt = 3;
    std::vector<uint8_t> out(4096, 0x55);
    int32_t error = 0;
    EXPECT_EQ(0, readAt(fd, out.data(), 4096, 8192, &error));
    EXPECT_EQ(ReadGivenUp, error);
    EXPECT_EQ(std::vector<uint8_t>(4096, 0x55), out);  // nothing of the read reached the buffer
    const std::vector<ReadWaitCall> expected = {ReadWaitBegins, ReadWaitGoesOn, ReadWaitGoesOn, ReadWaitGoesOn,
                                                ReadWaitEnds};
    EXPECT_EQ(expected, waiter.calls);
    EXPECT_EQ(1, readsGivenUp());

    // Until cleared, the next read is given up at once: not made, the waiter not asked.
    const int64_t waitsBefore = WaitingReads::waits().load();
    waiter.calls.clear();
    EXPECT_EQ(0, readAt(fd, out.data(), 4096, 0, &error));
    EXPECT_EQ(ReadGivenUp, error);
    EXPECT_TRUE(waiter.calls.empty());
    EXPECT_EQ(waitsBefore, WaitingReads::waits().load());
    EXPECT_EQ(2, readsGivenUp());

    // Cleared and let go, reads give their bytes again.
    clearReadsGivenUp();
    waiting.release();
    EXPECT_EQ(4096, readAt(fd, out.data(), 4096, 8192, &error));
    EXPECT_EQ(0, error);
    for (int64_t i = 0; i < 4096; i++) ASSERT_EQ(byteAt(8192 + i), out[(size_t)i]) << i;
    EXPECT_EQ(0, readsGivenUp());
}

TEST_F(ReadWait, AReadThatReturnsLateGivesItsBytesAndTheWaiterHearsItEnd) {
    WaitingReads waiting(path.c_str(), 0, 250);
    std::vector<uint8_t> out(65536);
    int32_t error = -1;
    EXPECT_EQ(65536, readAt(fd, out.data(), 65536, 500000, &error));
    EXPECT_EQ(0, error);
    for (int64_t i = 0; i < 65536; i++) ASSERT_EQ(byteAt(500000 + i), out[(size_t)i]) << i;
    ASSERT_GE(waiter.calls.size(), 3u);
    EXPECT_EQ(ReadWaitBegins, waiter.calls.front());
    EXPECT_EQ(ReadWaitEnds, waiter.calls.back());
    for (size_t k = 1; k + 1 < waiter.calls.size(); k++) EXPECT_EQ(ReadWaitGoesOn, waiter.calls[k]);
    EXPECT_EQ(0, readsGivenUp());
}

TEST_F(ReadWait, QuickReadsAndDirectReadsNeverAskTheWaiter) {
    std::vector<uint8_t> out(65536);
    {
        // The page cache answers these at once (or the reader thread does, well within 100 ms); the
        // end of the file is no error.
        int32_t error = -1;
        EXPECT_EQ(65536, readAt(fd, out.data(), 65536, 0, &error));
        EXPECT_EQ(0, error);
        EXPECT_EQ(1000, readAt(fd, out.data(), 65536, (1 << 20) - 1000, &error));
        EXPECT_EQ(0, error);
        EXPECT_EQ(byteAt((1 << 20) - 1000), out[0]);
    }
    {
        WaitingReads waiting(path.c_str(), 0, 200);
        beginDirectReads();
        int32_t error = -1;
        EXPECT_EQ(65536, readAt(fd, out.data(), 65536, 65536, &error));
        endDirectReads();
        EXPECT_EQ(0, error);
        EXPECT_EQ(byteAt(65536), out[0]);
        EXPECT_EQ(1, WaitingReads::waits().load());
    }
    EXPECT_TRUE(waiter.calls.empty());
}

TEST_F(ReadWait, AGivenUpReadIsNoUnreadablePieceAndAGivenUpWindowLeavesTheLoadedOne) {
    WaitingReads waiting(path.c_str(), 1 << 19);
    waiter.giveUpAt = 0;
    std::vector<uint8_t> out(8192);
    UnreadablePieces bad;
    EXPECT_EQ(-1, readPieces(fd, out.data(), 8192, 600000, &bad));
    EXPECT_EQ(0, bad.count);
    EXPECT_EQ(1, readsGivenUp());
    clearReadsGivenUp();

    Content content;
    content.fd = fd;
    content.length = 1 << 20;
    EXPECT_EQ(byteAt(100), readByte(&content, 100));
    const int64_t start = content.windowStart;
    waiter.calls.clear();
    EXPECT_EQ(0, readByte(&content, 900000));
    EXPECT_EQ(1, readsGivenUp());
    EXPECT_EQ(start, content.windowStart);
    EXPECT_EQ(byteAt(100), readByte(&content, 100));  // the loaded window, not read again
    EXPECT_EQ(byteAt(40000), readByte(&content, 40000));
    EXPECT_EQ(0, content.readError);
    EXPECT_EQ(0, unreadableAt(&content, 900000));
    int64_t count = -1;
    EXPECT_EQ(nullptr, bytesFrom(&content, 900000, &count));
    EXPECT_EQ(0, count);
    // While the reads are given up, every read refused counts: whoever watches the count learns
    // that the 0 or the -1 it got are no bytes of the file. No waiter is asked.
    waiter.calls.clear();
    const int64_t givenUp = readsGivenUp();
    EXPECT_EQ(0, readByte(&content, 300000));  // a window before the bytes that wait
    EXPECT_EQ(givenUp + 1, readsGivenUp());
    EXPECT_EQ(-1, findByteForward(&content, 300000, 1 << 20, byteAt(300500)));
    EXPECT_EQ(givenUp + 2, readsGivenUp());
    EXPECT_EQ(-1, findByteBackward(&content, 900000, byteAt(300500)));
    EXPECT_EQ(givenUp + 3, readsGivenUp());
    EXPECT_TRUE(waiter.calls.empty());

    clearReadsGivenUp();
    waiting.release();
    EXPECT_EQ(byteAt(900000), readByte(&content, 900000));
    EXPECT_EQ(0, content.readError);
    content.fd = -1;  // the test's own
}

// Tests of decoding xz files by blocks: files of many blocks, several streams and stream padding
// against xz's own output, the files that are to be decoded as a stream instead, damage in a middle
// block against what the stream decoder keeps, reads that fail or end after the plan, workers that
// cannot be started, the copy waiting for the view's limit (also when it goes back and on again),
// and a close.
#include "content/decode.h"
#include "content/xz_blocks.h"
#include "support/faulty_reads.h"
#include "support/temp_dir.h"
#include "support/waiting_reads.h"
#include "support/xz_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Lines of a log with numbers that keep it from compressing to nothing.
std::string sample(uint32_t seed, size_t lines) {
    std::mt19937 random(seed);
    std::string s;
    for (size_t i = 0; i < lines; i++) s += "entry " + std::to_string(random() % 1000000) + " of the log\n";
    return s;
}

// What command writes for bytes on its standard input; "" (and a failed test) when it cannot run.
std::string run(const TempDir& dir, const std::string& command, const std::string& bytes) {
    std::string in = dir.file("in", bytes), out = dir.file("out");
    std::string line = command + " < '" + in + "' > '" + out + "'";
    EXPECT_EQ(0, system(line.c_str())) << line;
    return readAll(out);
}

// xz -T2 writes the sizes into every block header, as xz -T0 does; without threads it does not.
const char ManyBlocks[] = "xz -c -T2 --block-size=65536";

// A host whose limit, close and wake-ups the test sets, recording what the run tells it.
struct TestHost {
    std::mutex lock;
    std::condition_variable changed;
    int64_t limit = INT64_MAX;
    int32_t closing = 0;
    int64_t wakes = 0;
    int64_t published = 0;
    int32_t binary = 0;
    int32_t shrank = 0;   // a published count that went back
    int64_t read = 0;
    int64_t heldAt = -1;  // where the run last waited for the limit, while it waits
    int32_t watchHeld = 0;  // the watch's waits do not end until the test lets them
    XzBlockHost host;

    TestHost() { host = {this, limitOf, closingOf, publishedTo, readOf, waitOn, wakeUp}; }
    void setLimit(int64_t to) {
        std::lock_guard<std::mutex> hold(lock);
        limit = to;
        changed.notify_all();
    }
    void close() {
        std::lock_guard<std::mutex> hold(lock);
        closing = 1;
        changed.notify_all();
    }
    void holdWatch(int32_t on) {
        std::lock_guard<std::mutex> hold(lock);
        watchHeld = on;
        changed.notify_all();
    }
    static TestHost* of(void* context) { return (TestHost*)context; }
    static int64_t limitOf(void* c) {
        std::lock_guard<std::mutex> hold(of(c)->lock);
        return of(c)->limit;
    }
    static int32_t closingOf(void* c) {
        std::lock_guard<std::mutex> hold(of(c)->lock);
        return of(c)->closing;
    }
    static void publishedTo(void* c, int64_t count, int32_t binary) {
        std::lock_guard<std::mutex> hold(of(c)->lock);
        if (count <= of(c)->published) of(c)->shrank = 1;
        of(c)->published = count;
        of(c)->binary |= binary;
        of(c)->changed.notify_all();
    }
    static void readOf(void* c, int64_t count) {
        std::lock_guard<std::mutex> hold(of(c)->lock);
        of(c)->read += count;
    }
    static void waitOn(void* c, int64_t heldAt, int32_t timeoutMs) {
        TestHost* h = of(c);
        std::unique_lock<std::mutex> hold(h->lock);
        const int64_t wakes = h->wakes, limit = h->limit;
        auto woken = [&] { return h->closing || (!h->watchHeld && (h->wakes != wakes || h->limit != limit)); };
        if (heldAt >= 0) {
            h->heldAt = heldAt;
            h->changed.notify_all();
            h->changed.wait(hold, [&] { return h->closing || h->limit > heldAt; });
            h->heldAt = -1;
        } else if (timeoutMs < 0) {
            h->changed.wait(hold, woken);
        } else {
            h->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), woken);
            h->changed.wait(hold, [&] { return h->closing || !h->watchHeld; });
        }
    }
    static void wakeUp(void* c) {
        std::lock_guard<std::mutex> hold(of(c)->lock);
        of(c)->wakes++;
        of(c)->changed.notify_all();
    }
};

struct Decoded {
    XzPlan* plan = nullptr;
    XzBlocksOutcome outcome = XzBlocksClosed;
    std::string bytes;   // the copy's published prefix
    std::string reason;
    int32_t error = 0;
    int64_t copySize = 0;  // the copy file's own size at the end
};

// Decodes the file at path by blocks into a fresh copy with host (a fresh one when null), calling
// afterPlan (when given) between the plan and the run. A file that is not to be decoded so gives no
// plan.
Decoded decodeByBlocks(const TempDir& dir, const std::string& path, TestHost* given = nullptr,
                       int64_t memory = XzBlocksMemory, int32_t cores = 4,
                       const std::function<void()>& afterPlan = nullptr) {
    Decoded d;
    TestHost own;
    TestHost* host = given ? given : &own;
    int source = open(path.c_str(), O_RDONLY);
    EXPECT_GE(source, 0);
    struct stat st;
    EXPECT_EQ(0, fstat(source, &st));
    d.plan = planXzBlocks(source, (int64_t)st.st_size, memory, cores);
    if (d.plan) {
        if (afterPlan) afterPlan();
        std::string copyPath = dir.file("copy");
        int copy = open(copyPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        char reason[128];
        d.outcome = runXzBlocks(d.plan, source, copy, &host->host, reason, sizeof reason, &d.error);
        d.reason = reason;
        EXPECT_EQ(0, host->shrank);
        std::string all = readAll(copyPath);
        d.copySize = (int64_t)all.size();
        d.bytes = all.substr(0, (size_t)std::min<int64_t>(host->published, (int64_t)all.size()));
        EXPECT_EQ((int64_t)d.bytes.size(), host->published) << "published bytes not in the copy";
        close(copy);
        closeXzPlan(d.plan);
    }
    close(source);
    return d;
}

// What the stream decoder makes of the whole input: its bytes, and its words when it fails.
std::pair<std::string, std::string> decodeAsStream(const std::string& input) {
    Decoder* d = openDecoder(CompressionXz, 1);
    std::string out, room(1 << 20, '\0');
    int64_t at = 0;
    DecodeStatus status = DecodeGoing;
    while (status == DecodeGoing) {
        int64_t used = 0, made = 0;
        status = decodeSome(d, (const uint8_t*)input.data() + at, (int64_t)input.size() - at, 1, (uint8_t*)&room[0],
                            (int64_t)room.size(), &used, &made);
        at += used;
        out.append(room, 0, (size_t)made);
        if (used == 0 && made == 0 && status == DecodeGoing) break;
    }
    std::string reason = status == DecodeFailed ? decoderError(d) : "";
    closeDecoder(d);
    return {out, reason};
}

TEST(XzBlocks, FilesOfManyBlocksStreamsAndPaddingDecodeAsXzDoes) {
    TempDir dir;
    const std::string a = sample(1, 60000), b = sample(2, 25000) + std::string("\0\x01 binary", 9);
    const std::string packedA = run(dir, ManyBlocks, a);
    const std::string packedB = run(dir, std::string(ManyBlocks) + " -C sha256", b);
    const std::string padding(8, '\0');
    struct Case {
        const char* name;
        std::string file;
        std::string content;
        int32_t binary;
    };
    const Case cases[] = {
        {"many blocks", packedA, a, 0},
        {"two streams of other checks", packedA + packedB, a + b, 1},
        {"stream padding between and after", packedA + padding + packedB + padding, a + b, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("file.xz", c.file);
        ASSERT_EQ(c.content, run(dir, "xz -dc", c.file)) << "the fixture itself";
        TestHost host;
        Decoded d = decodeByBlocks(dir, path, &host);
        ASSERT_NE(nullptr, d.plan) << "decoded as a stream";
        EXPECT_EQ(XzBlocksEnded, d.outcome);
        EXPECT_TRUE(d.bytes == c.content) << d.bytes.size() << " bytes of " << c.content.size();
        EXPECT_EQ((int64_t)c.content.size(), d.copySize);
        EXPECT_EQ(c.binary, host.binary);
        EXPECT_EQ("", d.reason);
        EXPECT_GT(host.read, (int64_t)c.file.size() * 9 / 10);
        EXPECT_LE(host.read, (int64_t)c.file.size());
    }
}

TEST(XzBlocks, FilesWithoutAUsableIndexOrWithOneBlockAreLeftToTheStreamDecoder) {
    TempDir dir;
    const std::string text = sample(3, 40000);
    const std::string many = run(dir, ManyBlocks, text);
    std::string flippedIndex = many;
    flippedIndex[flippedIndex.size() - 20] ^= 0x40;  // inside the index or the footer
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"one block", run(dir, "xz -c -T2", text)},
        {"empty", run(dir, "xz -c -T2", "")},
        {"blocks without their sizes", run(dir, "xz -c -T1 --block-size=65536", text)},
        {"cut in the middle", many.substr(0, many.size() / 2)},
        {"cut before the footer's end", many.substr(0, many.size() - 1)},
        {"damaged index", flippedIndex},
        {"bytes after the last stream", many + "trailing"},
        {"not xz", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, decodeByBlocks(dir, dir.file("file.xz", c.file)).plan);
    }
}

TEST(XzBlocks, WorkersAreAsManyAsTheMemoryTheCoresAndTheBlocksAllow) {
    TempDir dir;
    // The default dictionary of 8 MiB, blocks of 512 KiB: a worker touches about 0.8 MiB.
    const std::string text = sample(4, 120000);
    std::string path = dir.file("file.xz", run(dir, "xz -c -T2 --block-size=512KiB", text));
    int source = open(path.c_str(), O_RDONLY);
    struct stat st;
    ASSERT_EQ(0, fstat(source, &st));
    struct Case {
        int64_t memory;
        int32_t cores;
        int32_t workers;  // 0: no plan
    };
    const Case cases[] = {
        {64 << 20, 3, 3},       // the cores
        {64 << 20, 64, 6},      // the blocks: about 3.1 MB of text
        {2 << 20, 64, 2},       // the memory: two of about 0.8 MiB
        {1 << 20, 64, 0},       // room for one: decoded as a stream
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " bytes, " << c.cores << " cores");
        XzPlan* plan = planXzBlocks(source, (int64_t)st.st_size, c.memory, c.cores);
        EXPECT_EQ(c.workers, plan ? xzPlanWorkers(plan) : 0);
        if (plan) {
            EXPECT_EQ((int64_t)text.size(), xzPlanSize(plan));
        }
        closeXzPlan(plan);
    }
    close(source);
}

TEST(XzBlocks, DamageInAMiddleBlockKeepsWhatTheStreamDecoderKeepsBeforeIt) {
    TempDir dir;
    const std::string text = sample(5, 80000);
    const std::string packed = run(dir, ManyBlocks, text);
    // One byte in the middle of the compressed data of a block halfway, and the block's check.
    for (int64_t at : {(int64_t)packed.size() / 2, (int64_t)packed.size() / 2 + 4000}) {
        SCOPED_TRACE(at);
        std::string damaged = packed;
        damaged[(size_t)at] ^= 0x10;
        auto stream = decodeAsStream(damaged);
        ASSERT_NE("", stream.second) << "the damage went unseen";
        Decoded d = decodeByBlocks(dir, dir.file("damaged.xz", damaged));
        ASSERT_NE(nullptr, d.plan);
        EXPECT_EQ(XzBlocksDamaged, d.outcome);
        EXPECT_EQ(stream.second, d.reason);
        EXPECT_EQ(stream.first.size(), d.bytes.size());
        EXPECT_TRUE(d.bytes == stream.first) << "not the bytes the stream decoder keeps";
        // What the blocks before it hold is the content; the damaged block's bytes decoded before the
        // damage was seen may be wrong, as with every decoder.
        ASSERT_GT(d.bytes.size(), text.size() / 3);
        EXPECT_TRUE(d.bytes.compare(0, text.size() / 3, text, 0, text.size() / 3) == 0) << "not the content's beginning";
        EXPECT_EQ((int64_t)d.bytes.size(), d.copySize) << "the copy ends where its content does";
    }
}

TEST(XzBlocks, AReadThatFailsOrEndsAfterThePlanStopsWithItsOwnReasonAfterTheBlocksBefore) {
    TempDir dir;
    const std::string text = sample(8, 80000);
    const std::string packed = run(dir, ManyBlocks, text);
    const std::string path = dir.file("file.xz", packed);
    const std::vector<XzBlockAt> blocks = xzBlocksOf(path);
    ASSERT_GE(blocks.size(), 8u);
    const XzBlockAt middle = blocks[blocks.size() / 2];
    ASSERT_GT(middle.totalSize, middle.headerSize + 200);
    struct Case {
        const char* name;
        int64_t badFrom, badTo;  // reads of these bytes fail with EIO; badTo 0: none
        int64_t cutAt;           // the file is cut here after the plan; 0: not cut
        XzBlocksOutcome outcome;
        int32_t error;
        const char* reason;
    };
    const Case cases[] = {
        {"a block header unreadable", middle.fileOffset, middle.fileOffset + middle.headerSize, 0, XzBlocksReadFailed,
         EIO, ""},
        {"a block's data unreadable", middle.fileOffset + middle.headerSize + 100,
         middle.fileOffset + middle.headerSize + 101, 0, XzBlocksReadFailed, EIO, ""},
        {"the file cut in a block header", 0, 0, middle.fileOffset + 4, XzBlocksDamaged, 0, "unexpected end of input"},
        {"the file cut in a block's data", 0, 0, middle.fileOffset + middle.headerSize + 100, XzBlocksDamaged, 0,
         "unexpected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, packed);
        std::unique_ptr<FaultyReads> faults;
        Decoded d = decodeByBlocks(dir, path, nullptr, XzBlocksMemory, 4, [&] {
            if (c.badTo) faults.reset(new FaultyReads(path.c_str(), c.badFrom, c.badTo));
            if (c.cutAt) {
                EXPECT_EQ(0, truncate(path.c_str(), c.cutAt));
            }
        });
        faults.reset();
        ASSERT_NE(nullptr, d.plan);
        EXPECT_EQ(c.outcome, d.outcome);
        EXPECT_EQ(c.error, d.error);
        EXPECT_EQ(c.reason, d.reason);
        EXPECT_EQ((size_t)middle.offset, d.bytes.size()) << "not the blocks before it";
        EXPECT_TRUE(text.compare(0, d.bytes.size(), d.bytes) == 0);
        EXPECT_EQ((int64_t)d.bytes.size(), d.copySize) << "the copy ends where its content does";
    }
}

// Starts the first allowedStarts workers, and refuses the rest as a system out of threads does.
std::atomic<int32_t> allowedStarts{0};
int startSome(pthread_t* thread, void* (*main)(void*), void* argument) {
    if (allowedStarts.fetch_sub(1) <= 0) return EAGAIN;
    return pthread_create(thread, nullptr, main, argument);
}

TEST(XzBlocks, WithoutAnyWorkerNothingIsDecodedAndOneWorkerDecodesAll) {
    TempDir dir;
    const std::string text = sample(9, 40000);
    const std::string path = dir.file("file.xz", run(dir, ManyBlocks, text));
    for (int32_t allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        allowedStarts = allowed;
        setXzWorkerStart(startSome);
        TestHost host;
        Decoded d = decodeByBlocks(dir, path, &host);
        setXzWorkerStart(nullptr);
        ASSERT_NE(nullptr, d.plan);
        EXPECT_EQ(allowed ? XzBlocksEnded : XzBlocksNotStarted, d.outcome);
        EXPECT_EQ(0, d.error);
        EXPECT_TRUE(d.bytes == (allowed ? text : "")) << d.bytes.size() << " bytes";
        EXPECT_EQ(allowed ? (int64_t)text.size() : 0, d.copySize);
        if (!allowed) {
            EXPECT_EQ(0, host.read) << "read as if decoding";
        }
    }
}

TEST(XzBlocks, WorkersThatPausedAtALimitThatWentBackGoOnWhenItIsBackBeforeTheWatchLooks) {
    // The view's reading on ends (the limit goes back) and begins again (it is back) while the watch
    // sleeps: the workers paused at the lower limit are to go on all the same.
    TempDir dir;
    const std::string text = sample(10, 60000);
    const std::string path = dir.file("file.xz", run(dir, "xz -c -T2 --block-size=262144", text));
    TestHost host;
    host.watchHeld = 1;
    std::unique_ptr<WaitingReads> waits;
    Decoded d;
    std::atomic<int32_t> finished{0};
    std::thread runner([&] {
        // Two workers; every read waits until the test lets it go.
        d = decodeByBlocks(dir, path, &host, XzBlocksMemory, 2, [&] { waits.reset(new WaitingReads(path.c_str(), 0)); });
        finished = 1;
    });
    auto until = [](const std::function<bool()>& done) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    // Both workers took a block and wait in its header's read, the limit far away.
    ASSERT_TRUE(until([&] { return WaitingReads::waitingNow().load() == 2; }));
    int64_t wakes = 0;
    {
        std::lock_guard<std::mutex> hold(host.lock);
        wakes = host.wakes;
    }
    host.setLimit(100);
    waits->release();
    // Each pauses at the limit once (the first block's worker after a piece, the second's at once),
    // and says so; the watch does not look yet.
    EXPECT_TRUE(until([&] {
        std::lock_guard<std::mutex> hold(host.lock);
        return host.wakes >= wakes + 2;
    }));
    host.setLimit(INT64_MAX);
    host.holdWatch(0);
    const bool done = until([&] { return finished.load() != 0; });
    EXPECT_TRUE(done) << "the workers were not told";
    if (!done) host.close();
    runner.join();
    waits.reset();
    EXPECT_EQ(done ? XzBlocksEnded : XzBlocksClosed, d.outcome);
    if (done) {
        EXPECT_TRUE(d.bytes == text);
    }
}

TEST(XzBlocks, TheCopyWaitsAtTheLimitAndGoesOnWhenItMoves) {
    TempDir dir;
    const std::string text = sample(6, 100000);  // about 2.6 MB in blocks of 64 KiB
    const std::string path = dir.file("file.xz", run(dir, ManyBlocks, text));
    TestHost host;
    host.limit = 500000;
    Decoded d;
    std::thread runner([&] { d = decodeByBlocks(dir, path, &host); });
    {
        std::unique_lock<std::mutex> hold(host.lock);
        ASSERT_TRUE(host.changed.wait_for(hold, std::chrono::seconds(20), [&] { return host.heldAt >= 0; }));
        EXPECT_GE(host.heldAt, 500000);
        EXPECT_GE(host.published, 500000 - (64 << 10));
        EXPECT_LE(host.published, 500000 + (128 << 10));
    }
    host.setLimit(INT64_MAX);
    runner.join();
    EXPECT_EQ(XzBlocksEnded, d.outcome);
    EXPECT_TRUE(d.bytes == text);
}

TEST(XzBlocks, AClosedStreamStopsTheWorkersWhereTheyStand) {
    TempDir dir;
    const std::string text = sample(7, 100000);
    const std::string path = dir.file("file.xz", run(dir, ManyBlocks, text));
    TestHost host;
    host.limit = 300000;
    Decoded d;
    std::thread runner([&] { d = decodeByBlocks(dir, path, &host); });
    {
        std::unique_lock<std::mutex> hold(host.lock);
        ASSERT_TRUE(host.changed.wait_for(hold, std::chrono::seconds(20), [&] { return host.heldAt >= 0; }));
    }
    host.close();
    runner.join();
    EXPECT_EQ(XzBlocksClosed, d.outcome);
    EXPECT_GE(d.bytes.size(), 300000u - (64 << 10));
    EXPECT_LT(d.bytes.size(), text.size());
    EXPECT_TRUE(text.compare(0, d.bytes.size(), d.bytes) == 0);
}

}  // namespace

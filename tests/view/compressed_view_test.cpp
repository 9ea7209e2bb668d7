// Views of compressed files: each format opened as what it decodes to (byte for byte, with its
// format and size), several streams in a row, key Z between decoded and raw at a position, R, T,
// damage, a read of the file that fails, workers that cannot be started and a copy that cannot grow.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/decode.h"
#include "content/stream.h"
#include "content/xz_blocks.h"
#include "view/file_view.h"
#include "view/follow.h"
#include "view/navigation.h"

#include "support/faulty_reads.h"
#include "support/temp_dir.h"
#include "support/view_bytes.h"
#include "support/xz_list.h"

namespace {

std::vector<uint32_t> pixels(640 * 480);

struct Tool {
    CompressionFormat format;
    const char* compress;  // compresses standard input to standard output
};

const Tool Tools[] = {
    {CompressionGzip, "gzip -c"},   {CompressionXz, "xz -c -T0"}, {CompressionZstd, "zstd -q -c"},
    {CompressionBzip2, "bzip2 -c"}, {CompressionLz4, "lz4 -q -c"},
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Writes bytes compressed by command into the folder as name; returns its path.
std::string compressedFile(const TempDir& dir, const std::string& name, const char* command, const std::string& bytes) {
    std::string plain = dir.file(name + ".plain", bytes);
    std::string packed = dir.file(name);
    std::string line = std::string(command) + " < '" + plain + "' > '" + packed + "'";
    EXPECT_EQ(0, system(line.c_str())) << line;
    return packed;
}

// Wake-ups until the view's stream has ended (at most 20 s); the last wake-up's result.
FollowResult wakeToEnd(FileView* view) {
    FollowResult last = {};
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        FollowResult result;
        followView(view, &result);
        if (result.stopped || !last.stopped) last = result;
        if (!view->stream) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return last;
}

std::string sample(uint32_t seed, size_t lines) {
    std::mt19937 random(seed);
    std::string s;
    for (size_t i = 0; i < lines; i++) s += "entry " + std::to_string(random() % 1000000) + " of the log\n";
    return s;
}

TEST(CompressedView, EachFormatOpensAsWhatItDecodesToByteForByte) {
    TempDir dir;
    std::string original = sample(1, 30000) + std::string("\0\x01\xFF binary tail", 15);
    for (const Tool& tool : Tools) {
        SCOPED_TRACE(tool.compress);
        std::string path = compressedFile(dir, "file", tool.compress, original);
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(1, openFile(&view, path.c_str()));
        EXPECT_EQ(tool.format, view.compression);  // known at once, before the first bytes arrive
        EXPECT_STREQ(path.c_str(), view.path);
        EXPECT_EQ(0, view.following);
        FollowResult end = wakeToEnd(&view);
        EXPECT_EQ(0, end.stopped);
        EXPECT_EQ((int64_t)original.size(), view.length);
        EXPECT_TRUE(readAll(&view) == original);
        EXPECT_EQ(0, view.isText);  // the tail's control bytes
        EXPECT_EQ((int64_t)readFile(path).size(), view.compressedSize);
        std::string statistics = fileStatistics(&view);
        EXPECT_NE(std::string::npos,
                  statistics.find("File type: BIN\nFile size: " + std::to_string(original.size()) + "\nCompressed: " +
                                  compressionName(tool.format) + ", " + std::to_string(view.compressedSize) + " bytes\n"))
            << statistics;
    }
}

TEST(CompressedView, StreamsOneAfterAnotherAndAnEmptyFileDecodeAsTheirToolsDo) {
    TempDir dir;
    for (const Tool& tool : Tools) {
        SCOPED_TRACE(tool.compress);
        std::string a = compressedFile(dir, "a", tool.compress, "first part\n");
        std::string b = compressedFile(dir, "b", tool.compress, "second part\n");
        std::string both = dir.file("both", readFile(a) + readFile(b));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(1, openFile(&view, both.c_str()));
        wakeToEnd(&view);
        EXPECT_EQ("first part\nsecond part\n", readAll(&view));
        EXPECT_EQ(1, view.isText);

        std::string empty = compressedFile(dir, "empty", tool.compress, "");
        ASSERT_EQ(1, openFile(&view, empty.c_str()));
        FollowResult end = wakeToEnd(&view);
        EXPECT_EQ(0, end.stopped);
        EXPECT_EQ(0, view.length);
        EXPECT_EQ(tool.format, view.compression);
    }
}

TEST(CompressedView, ZShowsTheFilesOwnBytesAndBackAtTheSamePosition) {
    TempDir dir;
    std::string original = sample(2, 20000);
    std::string path = compressedFile(dir, "log.gz", "gzip -c", original);
    std::string raw = readFile(path);
    FileView view(640, 400, pixels.data());
    view.mode = HEX;
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    wakeToEnd(&view);
    view.position = 0x1230;

    ASSERT_EQ(1, switchDecoding(&view));  // raw: the file itself, no format
    EXPECT_EQ(CompressionNone, view.compression);
    EXPECT_EQ(nullptr, view.stream);
    EXPECT_EQ((int64_t)raw.size(), view.length);
    EXPECT_EQ(0x1230, view.position);
    EXPECT_EQ((uint8_t)raw[0x1230], readByte(&view, 0x1230));
    EXPECT_EQ(HEX, view.mode);

    // Back to decoded: the position is shown once the copy has come that far.
    view.position = (int64_t)raw.size() - 16;
    const int64_t far = view.position;
    ASSERT_EQ(1, switchDecoding(&view));
    EXPECT_EQ(CompressionGzip, view.compression);
    wakeToEnd(&view);
    EXPECT_EQ(far, view.position);
    EXPECT_EQ((int64_t)original.size(), view.length);
    EXPECT_EQ((uint8_t)original[far], readByte(&view, far));

    // R decodes it again, the raw choice kept; another file opened is decoded again.
    ASSERT_EQ(1, switchDecoding(&view));
    ASSERT_EQ(1, reloadView(&view));
    EXPECT_EQ(CompressionNone, view.compression);
    EXPECT_EQ(1, view.showRaw);
    std::string other = compressedFile(dir, "other.zst", "zstd -q -c", "other\n");
    ASSERT_EQ(1, openFile(&view, other.c_str()));
    wakeToEnd(&view);
    EXPECT_EQ(CompressionZstd, view.compression);
    EXPECT_EQ("other\n", readAll(&view));

    // A plain file has nothing to switch; a decoded file cannot be followed.
    EXPECT_EQ(-1, toggleFollow(&view));
    EXPECT_EQ(0, view.following);
    std::string plain = dir.file("plain.txt", "plain\n");
    ASSERT_EQ(1, openFile(&view, plain.c_str()));
    EXPECT_EQ(0, switchDecoding(&view));
    EXPECT_EQ(1, toggleFollow(&view));
}

TEST(CompressedView, ReloadingFarIntoALargeDecodedFileComesBackToThePosition) {
    TempDir dir;
    // 100 MiB of zeros and a last line: far more than the copy reads ahead of a page.
    std::string original = std::string(100 << 20, '\0') + "the end\n";
    std::string path = compressedFile(dir, "big.gz", "gzip -1 -c", original);
    FileView view(640, 400, pixels.data());
    view.mode = HEX;
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    streamReadOn(view.stream, 1);  // as End reads on
    wakeToEnd(&view);
    view.position = (int64_t)original.size() - 8;
    ASSERT_EQ(1, reloadView(&view));
    EXPECT_LT(view.length, view.position + 1) << "the copy is still arriving: the position waits for it";
    wakeToEnd(&view);
    EXPECT_EQ(nullptr, view.stream) << "the copy stopped short of the position";
    EXPECT_EQ((int64_t)original.size() - 8, view.position);
    EXPECT_EQ('t', readByte(&view, view.position));
}

TEST(CompressedView, DamageKeepsTheBytesBeforeItAndSaysWhy) {
    TempDir dir;
    std::string original = sample(3, 60000);
    // Small blocks, so that the cut falls after several of them in every format.
    const Tool smallBlocks[] = {
        {CompressionGzip, "gzip -c"},     {CompressionXz, "xz -c"},         {CompressionZstd, "zstd -q -c"},
        {CompressionBzip2, "bzip2 -1 -c"}, {CompressionLz4, "lz4 -q -B4 -c"},
    };
    for (const Tool& tool : smallBlocks) {
        SCOPED_TRACE(tool.compress);
        std::string packed = readFile(compressedFile(dir, "whole", tool.compress, original));
        std::string cut = dir.file("cut", packed.substr(0, packed.size() / 2));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(1, openFile(&view, cut.c_str()));
        FollowResult end = wakeToEnd(&view);
        EXPECT_EQ(1, end.stopped);
        EXPECT_EQ(1, end.decoding);
        EXPECT_STREQ("unexpected end of input", end.reason);
        EXPECT_EQ(view.length, end.stoppedAfter);
        EXPECT_GT(view.length, 0);
        EXPECT_LT(view.length, (int64_t)original.size());
        std::string shown = readAll(&view);
        EXPECT_TRUE(original.compare(0, shown.size(), shown) == 0) << "not the original's beginning";
        // The view stays usable: End, a page.
        viewCommand(&view, GoEnd);
        EXPECT_LE(view.position, view.length);
    }
}

TEST(CompressedView, AnXzFileOfManyBlocksDecodesOnSeveralThreadsAsXzDoesDamageIncluded) {
    TempDir dir;
    std::string original = sample(4, 100000);
    // xz on two threads writes both sizes into each block's header, as xz -T0 does.
    std::string packed = readFile(compressedFile(dir, "whole.xz", "xz -c -T2 --block-size=65536", original));
    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 0x10;
    struct Case {
        const char* name;
        std::string file;
        const char* reason;  // "" when it decodes to its end
    };
    const Case cases[] = {
        {"whole", packed, ""},
        {"two streams", packed + packed, ""},
        {"a damaged block in the middle", damaged, "compressed data is corrupt"},
        {"cut in the middle", packed.substr(0, packed.size() / 2), "unexpected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("file.xz", c.file);
        // What xz itself writes before it stops.
        std::string expected = readFile(compressedFile(dir, "expected", "{ xz -dc 2>/dev/null; true; }", c.file));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(1, openFile(&view, path.c_str()));
        EXPECT_EQ(CompressionXz, view.compression);
        streamReadOn(view.stream, 1);
        FollowResult end = wakeToEnd(&view);
        EXPECT_EQ(c.reason[0] ? 1 : 0, end.stopped);
        EXPECT_STREQ(c.reason, end.reason);
        if (c.reason[0]) {
            EXPECT_EQ(view.length, end.stoppedAfter);
        }
        EXPECT_EQ((int64_t)expected.size(), view.length);
        EXPECT_TRUE(readAll(&view) == expected) << "not the bytes xz writes";
        EXPECT_EQ((int64_t)c.file.size(), view.compressedSize);
    }
}

TEST(CompressedView, AnXzFileOfManyBlocksWhoseReadFailsStopsWithTheReadsReasonAfterTheBlocksBefore) {
    TempDir dir;
    std::string original = sample(5, 100000);
    std::string path = compressedFile(dir, "file.xz", "xz -c -T2 --block-size=65536", original);
    std::vector<XzBlockAt> blocks = xzBlocksOf(path);
    ASSERT_GE(blocks.size(), 8u);
    // A byte of a middle block's data past what the plan reads of its header.
    const XzBlockAt middle = blocks[blocks.size() / 2];
    ASSERT_GT(middle.totalSize, 3000);
    FaultyReads faults(path.c_str(), middle.fileOffset + 2000, middle.fileOffset + 2001);
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    streamReadOn(view.stream, 1);
    FollowResult end = wakeToEnd(&view);
    EXPECT_GT(FaultyReads::failures().load(), 0) << "decoded as a stream";
    // As a failing read of the compressed file stops the stream decoder: the errno, no decoder's words.
    EXPECT_EQ(1, end.stopped);
    EXPECT_EQ(1, end.decoding);
    EXPECT_EQ(EIO, end.error);
    EXPECT_STREQ("", end.reason);
    EXPECT_EQ(middle.offset, view.length);
    EXPECT_EQ(view.length, end.stoppedAfter);
    EXPECT_TRUE(readAll(&view) == original.substr(0, (size_t)middle.offset));
}

// Refuses every worker as a system out of threads does.
int refuseWorker(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(CompressedView, AnXzFileOfManyBlocksWithoutWorkersDecodesOnOneThread) {
    TempDir dir;
    std::string original = sample(6, 100000);
    std::string path = compressedFile(dir, "file.xz", "xz -c -T2 --block-size=65536", original);
    setXzWorkerStart(refuseWorker);
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    EXPECT_EQ(CompressionXz, view.compression);
    streamReadOn(view.stream, 1);
    FollowResult end = wakeToEnd(&view);
    setXzWorkerStart(nullptr);
    EXPECT_EQ(0, end.stopped) << streamErrorText(end.error);
    EXPECT_EQ((int64_t)original.size(), view.length);
    EXPECT_TRUE(readAll(&view) == original);
}

TEST(CompressedView, ACopyThatCannotGrowStopsTheDecodingWithTheReason) {
    TempDir dir;
    // About 60 MB of zeros: a small file that decodes to far more than the file size limit allows,
    // in one block and in blocks of 1 MiB decoded on several threads.
    for (const char* command : {"xz -c", "xz -c -T2 --block-size=1MiB"}) {
        SCOPED_TRACE(command);
        std::string bomb = compressedFile(dir, "bomb.xz", command, std::string(60 << 20, '\0'));
        ASSERT_LT(readFile(bomb).size(), 100000u);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // In a process of its own: the limit holds for every file it writes.
            struct rlimit limit = {8 << 20, 8 << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
            FileView view(640, 400, pixels.data());
            if (openFile(&view, bomb.c_str()) != 1) _exit(10);
            streamReadOn(view.stream, 1);
            FollowResult end = wakeToEnd(&view);
            if (!end.stopped || !end.decoding || end.error != EFBIG || end.reason[0]) _exit(11);
            if (view.length != 8 << 20 || end.stoppedAfter != view.length) _exit(12);
            if (readByte(&view, view.length - 1) != 0) _exit(13);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

}  // namespace

// Tests of streams: the unnamed temporary file, a pipe copied as it arrives in bursts, its end, the
// classification that turns from text to binary, and files of procfs and sysfs read as streams.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <thread>
#include <vector>

#include "view/file_view.h"
#include "view/follow.h"
#include "content/stream.h"

#include "support/temp_dir.h"
#include "support/view_bytes.h"

namespace {

std::vector<uint32_t> pixels(640 * 480);

// Wake-ups of the view until the stream has copied at least count bytes or has ended; at most 10 s.
void wakeUntil(FileView* view, int64_t count) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        FollowResult result;
        followView(view, &result);
        if (view->length >= count || !view->stream) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void writeAll(int fd, const std::string& bytes) {
    ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Stream, TemporaryFilesHaveNoNameWhetherUnnamedOrCreatedAndUnlinked) {
    for (int allowUnnamed : {1, 0}) {
        SCOPED_TRACE(allowUnnamed);
        TempDir dir;
        int fd = makeTemporaryFile(dir.path.c_str(), allowUnnamed);
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_nlink, 0u);  // gone when the program ends, however it ends
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(pwrite(fd, "abc", 3, 0), 3);
        char back[3];
        EXPECT_EQ(pread(fd, back, 3, 0), 3);
        EXPECT_EQ(std::string(back, 3), "abc");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
        close(fd);
    }
    errno = 0;
    EXPECT_EQ(makeTemporaryFile("/nonexistent-folder-of-quillark", 1), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A pipe fed in bursts: each burst becomes length and bytes at the next wake-up; a control byte turns
// the view binary for good; the end of the input ends the stream and the following.
TEST(Stream, APipeFedInBurstsGrowsTheViewAndItsEndStopsTheFollowing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FileView view(640, 400, pixels.data());
    view.mode = HEX;
    ContentInfo info = {};
    ASSERT_EQ(openStreamView(&view, ends[0], &info, "(standard input)", 0), 1);
    view.following = 1;
    EXPECT_STREQ(view.path, "(standard input)");
    EXPECT_EQ(view.length, 0);
    EXPECT_EQ(view.mode, HEX);
    EXPECT_EQ(view.isText, 1);
    EXPECT_NE(view.stream, nullptr);

    writeAll(ends[1], "first line\n");
    wakeUntil(&view, 11);
    EXPECT_EQ(readAll(&view), "first line\n");
    EXPECT_EQ(view.isText, 1);
    std::string burst(200000, 'x');
    writeAll(ends[1], burst);
    wakeUntil(&view, 11 + 200000);
    EXPECT_EQ(view.length, 11 + 200000);
    EXPECT_EQ(readByte(&view, 11 + 199999), 'x');
    writeAll(ends[1], std::string("\x01tail", 5));
    wakeUntil(&view, 11 + 200000 + 5);
    EXPECT_EQ(view.isText, 0);
    EXPECT_EQ(readByte(&view, 11 + 200000), 1);
    writeAll(ends[1], "more text\n");
    wakeUntil(&view, 11 + 200000 + 15);
    EXPECT_EQ(view.isText, 0);  // never back to text
    EXPECT_NE(view.stream, nullptr);
    EXPECT_EQ(view.following, 1);

    close(ends[1]);
    wakeUntil(&view, INT64_MAX);
    EXPECT_EQ(view.stream, nullptr);
    EXPECT_EQ(view.following, 0);
    EXPECT_EQ(view.length, 11 + 200000 + 15);
    EXPECT_EQ(readByte(&view, view.length - 1), '\n');
    EXPECT_EQ(view.mode, HEX);
}

// Closing a stream whose writer still holds the pipe open returns at once, and the writer then sees
// the reader gone.
TEST(Stream, ClosingAStreamWhileTheWriterStillWritesEndsAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int copy = -1;
    Stream* stream = openStream(ends[0], &copy);
    ASSERT_NE(stream, nullptr);
    writeAll(ends[1], "abc");
    EXPECT_EQ(waitForFirstData(stream, 5000), 1);
    StreamProgress progress;
    streamProgress(stream, &progress);
    EXPECT_EQ(progress.copied, 3);
    EXPECT_EQ(progress.ended, 0);
    closeStream(stream);
    close(copy);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

// The progress once the copy has stood still for a while (held, ended, or nothing arriving).
StreamProgress settled(Stream* stream) {
    StreamProgress before, now;
    streamProgress(stream, &now);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        streamProgress(stream, &now);
    } while ((now.copied != before.copied || !(now.held || now.ended)) &&
             std::chrono::steady_clock::now() < give_up);
    return now;
}

// An endless writer (yes): the copy stops ReadAhead past the farthest byte needed and the writer
// waits on its full pipe; a need further on and reading on move it on, and reading off holds it again.
TEST(Stream, AnEndlessInputIsCopiedOnlyReadAheadPastWhatTheViewNeeds) {
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([fd = ends[1]] {
        std::string lines;
        for (int i = 0; i < 32768; i++) lines += "y\n";
        while (write(fd, lines.data(), lines.size()) > 0) {
        }
        close(fd);
    });
    int copy = -1;
    Stream* stream = openStream(ends[0], &copy);
    ASSERT_NE(stream, nullptr);
    StreamProgress progress = settled(stream);
    EXPECT_EQ(progress.copied, ReadAhead);
    EXPECT_EQ(progress.held, 1);
    EXPECT_EQ(progress.ended, 0);
    struct stat st;
    ASSERT_EQ(fstat(copy, &st), 0);
    EXPECT_EQ(st.st_size, ReadAhead);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(settled(stream).copied, ReadAhead);  // still

    // The reads are of whole pages of 4,096 bytes: the copy ends within one page past the bound.
    streamNeed(stream, 1000);
    EXPECT_EQ(settled(stream).copied, ReadAhead + 4096);
    streamNeed(stream, 500);  // less than before: nothing moves
    EXPECT_EQ(settled(stream).copied, ReadAhead + 4096);
    streamNeed(stream, ReadAhead + 3 * 4096);
    EXPECT_EQ(settled(stream).copied, 2 * ReadAhead + 3 * 4096);

    streamReadOn(stream, 1);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        streamProgress(stream, &progress);
    } while (progress.copied < 4 * ReadAhead && std::chrono::steady_clock::now() < give_up);
    EXPECT_GE(progress.copied, 4 * ReadAhead);
    streamReadOn(stream, 0);  // stops where it stands (within the read under way)
    progress = settled(stream);
    EXPECT_LT(progress.copied, 4 * ReadAhead + (64 << 20));
    EXPECT_EQ(progress.held, 1);

    closeStream(stream);
    close(copy);
    writer.join();  // the writer saw the reader go
}

// Files whose size says nothing (procfs: 0, sysfs: 4,096) show their real bytes, read as a stream.
TEST(Stream, FilesOfProcAndSysShowTheirRealBytes) {
    for (const char* path : {"/proc/version", "/sys/class/net/lo/address", "/proc/self/status"}) {
        SCOPED_TRACE(path);
        if (access(path, R_OK) != 0) continue;
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path), 1);
        EXPECT_EQ(view.contentIsCopy, 1);
        EXPECT_EQ(view.reopenable, 1);
        wakeUntil(&view, INT64_MAX);
        EXPECT_EQ(view.stream, nullptr);
        EXPECT_STREQ(view.path, path);
        std::string bytes = readAll(&view);
        if (strcmp(path, "/proc/self/status") == 0) {
            EXPECT_EQ(bytes.compare(0, 5, "Name:"), 0);  // its numbers change from read to read
        } else {
            EXPECT_EQ(bytes, fileText(path));
        }
        EXPECT_GT(view.length, 0);
        EXPECT_LT(view.length, 4096);
    }
}

TEST(Stream, AnEmptyRegularFileIsReadAsAStreamAndShowsNothing) {
    TempDir dir;
    std::string path = dir.file("empty", "");
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    wakeUntil(&view, INT64_MAX);
    EXPECT_EQ(view.stream, nullptr);
    EXPECT_EQ(view.length, 0);
    EXPECT_EQ(view.isText, 1);
    EXPECT_EQ(std::string(view.path), path);
}

}  // namespace

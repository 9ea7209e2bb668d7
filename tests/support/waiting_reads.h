// A read seam for the tests whose reads wait, as those of a stalled network file system do: while
// a WaitingReads is alive, every positioned read of the file at one inode that reaches past offset
// `from` waits until the test releases it (or, with a delay, for that long), then reads.
#pragma once
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "content/io.h"

struct WaitingReads {
    static std::atomic<ino_t>& inode() { static std::atomic<ino_t> i{0}; return i; }
    static std::atomic<int64_t>& from() { static std::atomic<int64_t> f{0}; return f; }
    static std::atomic<int64_t>& delayMs() { static std::atomic<int64_t> d{0}; return d; }
    static std::atomic<int>& released() { static std::atomic<int> r{0}; return r; }
    static std::atomic<int64_t>& waits() { static std::atomic<int64_t> n{0}; return n; }    // reads that waited
    static std::atomic<int>& waitingNow() { static std::atomic<int> n{0}; return n; }

    static int64_t nowMs() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
    }
    static ssize_t read(int fd, void* out, size_t count, off_t offset) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_ino == inode().load() && (int64_t)offset + (int64_t)count > from().load()) {
            waits()++;
            waitingNow()++;
            const int64_t start = nowMs(), delay = delayMs().load();
            while (!released().load() && (delay == 0 || nowMs() - start < delay)) usleep(1000);
            waitingNow()--;
        }
        return pread(fd, out, count, offset);
    }
    // Reads of the file at path that reach past waitFrom wait: for delay milliseconds, or (delay 0)
    // until release.
    WaitingReads(const char* path, int64_t waitFrom, int64_t delay = 0) {
        struct stat st;
        if (stat(path, &st) == 0) inode() = st.st_ino;
        from() = waitFrom;
        delayMs() = delay;
        released() = 0;
        waits() = 0;
        setPositionedRead(read);
    }
    void release() { released() = 1; }
    // The reads that still wait are let go and have returned before the seam goes.
    ~WaitingReads() {
        release();
        while (waitingNow().load() > 0) usleep(1000);
        setPositionedRead(nullptr);
        inode() = 0;
    }
};

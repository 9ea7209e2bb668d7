// A fault-injecting read seam for the tests: while a FaultyReads is alive, every positioned read of
// content that touches the bytes from..to - 1 that the file has, of the file at one descriptor's inode fails with the
// given errno, as a failing disk fails the reads of a damaged range.
#pragma once
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "content/io.h"

struct FaultyReads {
    static std::atomic<dev_t>& device() { static std::atomic<dev_t> d{0}; return d; }
    static std::atomic<ino_t>& inode() { static std::atomic<ino_t> i{0}; return i; }
    static std::atomic<int64_t>& from() { static std::atomic<int64_t> f{0}; return f; }
    static std::atomic<int64_t>& to() { static std::atomic<int64_t> t{0}; return t; }
    static std::atomic<int>& error() { static std::atomic<int> e{EIO}; return e; }
    static std::atomic<int64_t>& failures() { static std::atomic<int64_t> n{0}; return n; }

    static ssize_t read(int fd, void* out, size_t count, off_t offset) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == device().load() && st.st_ino == inode().load() &&
            (int64_t)offset < std::min<int64_t>(to().load(), (int64_t)st.st_size) &&
            (int64_t)offset + (int64_t)count > from().load()) {
            failures()++;
            errno = error().load();
            return -1;
        }
        return pread(fd, out, count, offset);
    }
    // Reads of the file at path fail in from..to - 1 with error.
    FaultyReads(const char* path, int64_t badFrom, int64_t badTo, int badError = EIO) {
        struct stat st;
        if (stat(path, &st) == 0) {
            device() = st.st_dev;
            inode() = st.st_ino;
        }
        from() = badFrom;
        to() = badTo;
        error() = badError;
        failures() = 0;
        setPositionedRead(read);
    }
    ~FaultyReads() {
        setPositionedRead(nullptr);
        inode() = 0;
    }
};

// Reading content: opening a file safely (a look-up first, then only regular files and block
// devices opened), measuring it again, and positioned reads that take as many reads as it takes.
#include "content/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

static const long ProcMagic = 0x9fa0;        // procfs
static const long SysMagic = 0x62656572;     // sysfs

// Opens the file that the look-up descriptor probe refers to, for reading. Through /proc/self/fd the
// very file of the look-up is opened; without /proc the path is opened again and must still name
// the file the look-up found (dev, ino). Returns the descriptor, or -1 with errno set.
static int openLookedUp(int probe, const char* path, const struct stat* looked) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", probe);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd;
    do {
        fd = open(self, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ENOENT) return fd;
    do {
        fd = open(path, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != looked->st_dev || st.st_ino != looked->st_ino) {
        close(fd);
        errno = ENOENT;  // the path named another file by now
        return -1;
    }
    return fd;
}

int notViewableError(unsigned mode) {
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode)) return ErrorFifo;
    if (S_ISSOCK(mode)) return ErrorSocket;
    if (S_ISCHR(mode)) return ErrorCharacterDevice;
    return ENODEV;
}

const char* openErrorText(int error) {
    switch (error) {
    case ErrorFifo: return "not a regular file (a FIFO)";
    case ErrorSocket: return "not a regular file (a socket)";
    case ErrorCharacterDevice: return "not a regular file (a character device)";
    default: return strerror(error);
    }
}

int openContent(const char* path, ContentInfo* info) {
    memset(info, 0, sizeof *info);
    if (!path || !path[0]) {
        errno = ENOENT;
        return -1;
    }
    if (strnlen(path, PathSize) >= (size_t)PathSize) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int probe;
    do {
        probe = open(path, O_PATH | O_CLOEXEC);
    } while (probe < 0 && errno == EINTR);
    if (probe < 0) return -1;
    struct stat st;
    if (fstat(probe, &st) != 0) {
        int error = errno;
        close(probe);
        errno = error;
        return -1;
    }
    if (!(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        close(probe);
        errno = notViewableError(st.st_mode);
        return -1;
    }
    int fd = openLookedUp(probe, path, &st);
    int error = errno;
    close(probe);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    info->device = (uint64_t)st.st_dev;
    info->inode = (uint64_t)st.st_ino;
    info->isBlock = S_ISBLK(st.st_mode) ? 1 : 0;
    off_t end = lseek(fd, 0, SEEK_END);
    info->size = end < 0 ? 0 : (int64_t)end;
    lseek(fd, 0, SEEK_SET);  // a stream reads from the start
    info->readAsStream = !info->isBlock && (onPseudoFileSystem(fd) || end <= 0);
    return fd;
}

int onPseudoFileSystem(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && ((long)fs.f_type == ProcMagic || (long)fs.f_type == SysMagic);
}

int openContent(const char* path, int64_t* size) {
    ContentInfo info;
    int fd = openContent(path, &info);
    *size = info.size;
    return fd;
}

int64_t measureContent(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return (int64_t)st.st_size;
    off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : (int64_t)end;
}

static std::atomic<PositionedRead> positionedRead{nullptr};

void setPositionedRead(PositionedRead read) { positionedRead.store(read, std::memory_order_release); }

int64_t readAt(int fd, uint8_t* out, int64_t count, int64_t offset, int32_t* error) {
    if (error) *error = 0;
    // No read reaches past the largest offset (the system refuses one whose end would).
    if (offset >= 0 && count > INT64_MAX - offset) count = INT64_MAX - offset;
    PositionedRead read = positionedRead.load(std::memory_order_acquire);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = read ? read(fd, out + done, (size_t)(count - done), (off_t)(offset + done))
                         : pread(fd, out + done, (size_t)(count - done), (off_t)(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && error) *error = errno ? errno : EIO;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t readPieces(int fd, uint8_t* out, int64_t count, int64_t offset, UnreadablePieces* bad) {
    bad->count = 0;
    bad->error = 0;
    int32_t error = 0;
    int64_t done = readAt(fd, out, count, offset, &error);
    if (!error) return done;
    // The piece that holds the failure and every piece after it are read one by one.
    int64_t at = (offset + done) / ReadPiece * ReadPiece;
    if (at < offset) at = offset;
    done = at - offset;
    while (done < count) {
        int64_t pieceEnd = ((offset + done) / ReadPiece + 1) * ReadPiece;
        int64_t want = pieceEnd - (offset + done);
        if (want > count - done) want = count - done;
        int64_t got = readAt(fd, out + done, want, offset + done, &error);
        if (error) {
            memset(out + done + got, UnreadableFill, (size_t)(want - got));
            if (bad->count < MaxUnreadablePieces) bad->start[bad->count++] = offset + done + got;
            if (!bad->error) bad->error = error;
            done += want;
            continue;
        }
        done += got;
        if (got < want) break;  // the end of the file
    }
    return done;
}

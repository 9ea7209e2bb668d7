// Reading content: opening a file safely (a look-up first, then only regular files and block
// devices opened), measuring it again, and positioned reads that take as many reads as it takes.
#include "content/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/uio.h>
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

int64_t measureContentHeld(int fd) {
    struct statx st;
    if (fd < 0) return -1;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &st) != 0)
        return measureContent(fd);  // a system without statx
    if (S_ISREG(st.stx_mode)) return (int64_t)st.stx_size;
    return measureContent(fd);  // a block device: measured by a seek to its end
}

static std::atomic<PositionedRead> positionedRead{nullptr};

void setPositionedRead(PositionedRead read) { positionedRead.store(read, std::memory_order_release); }

// The reads themselves: pread or the test's reader, as many as it takes.
static int64_t readInPlace(PositionedRead read, int fd, uint8_t* out, int64_t count, int64_t offset,
                           int32_t* error) {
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

// ---- Reads that may wait

namespace {

// One reader thread and the read it was handed. Everything but buffer is guarded by readersLock;
// buffer is the reader's alone from the hand-over until it says done.
enum ReaderState : int32_t { ReaderIdle, ReaderAsked, ReaderDone };
struct Reader {
    pthread_cond_t wake;
    ReaderState state;
    int32_t givenUp;          // the waiting thread left: the reader forgets the read when it returns
    PositionedRead read;
    int fd;                   // a copy of the waiting thread's descriptor, the reader's to close: the
                              // original may be closed (and its number reused) while the read waits
    int64_t count, offset;
    uint8_t* buffer;          // the reader's own; grown by the waiting thread while the reader is idle
    int64_t capacity;
    int64_t got;
    int32_t error;
};

// A reader held in a read that never returns stays held; a few more are started for later reads,
// and past this many every reader is busy and a read waits (answering) for one to come free.
const int32_t MaxReaders = 16;
pthread_mutex_t readersLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t readerFinished;  // on the monotonic clock
pthread_once_t readersOnce = PTHREAD_ONCE_INIT;
Reader* readers[MaxReaders];
int32_t readerCount = 0;

thread_local ReadWaiter threadWaiter = nullptr;
thread_local void* threadWaiterContext = nullptr;
thread_local int32_t directReads = 0;
thread_local int64_t givenUpReads = 0;

void startReaders() {
    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&readerFinished, &clock);
    pthread_condattr_destroy(&clock);
}

void* readerMain(void* argument) {
    Reader* r = (Reader*)argument;
    pthread_mutex_lock(&readersLock);
    for (;;) {
        while (r->state != ReaderAsked) pthread_cond_wait(&r->wake, &readersLock);
        const PositionedRead read = r->read;
        const int fd = r->fd;
        const int64_t count = r->count, offset = r->offset;
        uint8_t* buffer = r->buffer;
        pthread_mutex_unlock(&readersLock);
        int32_t error = 0;
        int64_t got = readInPlace(read, fd, buffer, count, offset, &error);
        close(fd);  // the reader's own copy
        pthread_mutex_lock(&readersLock);
        r->got = got;
        r->error = error;
        if (r->givenUp) {
            r->givenUp = 0;
            r->state = ReaderIdle;
        } else {
            r->state = ReaderDone;
        }
        pthread_cond_broadcast(&readerFinished);
    }
    return nullptr;
}

// An idle reader, started when none is idle and fewer than MaxReaders run; null when every one is
// busy. Called with readersLock held.
Reader* idleReader() {
    for (int32_t k = 0; k < readerCount; k++)
        if (readers[k]->state == ReaderIdle) return readers[k];
    if (readerCount >= MaxReaders) return nullptr;
    Reader* r = new Reader();
    pthread_cond_init(&r->wake, nullptr);
    r->state = ReaderIdle;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);  // the signals stay the waiting thread's
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, readerMain, r) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started) {
        pthread_cond_destroy(&r->wake);
        delete r;
        return nullptr;
    }
    readers[readerCount++] = r;
    return r;
}

void deadlineAfter(int64_t ms, timespec* at) {
    clock_gettime(CLOCK_MONOTONIC, at);
    at->tv_sec += (time_t)(ms / 1000);
    at->tv_nsec += (long)(ms % 1000) * 1000000;
    if (at->tv_nsec >= 1000000000) {
        at->tv_sec++;
        at->tv_nsec -= 1000000000;
    }
}

int64_t nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static const long TmpfsMagic = 0x01021994;
static const long RamfsMagic = 0x858458f6;

// 1 when fd's file system keeps its files in memory, where no read waits for a device.
int inMemoryFileSystem(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && ((long)fs.f_type == TmpfsMagic || (long)fs.f_type == RamfsMagic);
}

// The bytes the page cache holds from offset on, read without waiting for the device: the count
// read, up to count (less where the cache ends or the file does). *finished says what the rest needs:
// 1 nothing (the file ended), -1 no reader (a file system that keeps its files in memory and cannot
// say what it holds), 0 a reader.
int64_t readCached(int fd, uint8_t* out, int64_t count, int64_t offset, int* finished) {
    int64_t done = 0;
    *finished = 0;
    while (done < count) {
        struct iovec piece = {out + done, (size_t)(count - done)};
        ssize_t n = preadv2(fd, &piece, 1, (off_t)(offset + done), RWF_NOWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) *finished = 1;
        if (n < 0 && errno == EOPNOTSUPP) *finished = inMemoryFileSystem(fd) ? -1 : 0;
        if (n <= 0) break;  // EAGAIN: not cached; EOPNOTSUPP: the file system cannot tell
        done += n;
    }
    return done;
}

// The read, handed to a reader thread and waited for as the thread's waiter says.
int64_t waitedRead(int fd, uint8_t* out, int64_t count, int64_t offset, int32_t* error) {
    if (givenUpReads) {
        givenUpReads++;
        if (error) *error = ReadGivenUp;
        return 0;
    }
    PositionedRead read = positionedRead.load(std::memory_order_acquire);
    int64_t done = 0;
    if (!read) {
        int finished = 0;
        done = readCached(fd, out, count, offset, &finished);
        if (done == count || finished > 0) return done;
        if (finished < 0) return done + readInPlace(nullptr, fd, out + done, count - done, offset + done, error);
    }
    pthread_once(&readersOnce, startReaders);
    ReadWaiter waiter = threadWaiter;
    void* context = threadWaiterContext;
    const int64_t start = nowMs();
    int waited = 0, goOn = 1;
    pthread_mutex_lock(&readersLock);
    Reader* r = nullptr;
    for (;;) {
        if (!r && (r = idleReader()) != nullptr) {
            const int64_t want = count - done;
            uint8_t* bigger = r->capacity < want ? (uint8_t*)malloc((size_t)want) : nullptr;
            const int copy = r->capacity >= want || bigger ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
            if (copy < 0) {
                // No memory for the reader's buffer, or no descriptor to spare: the read is made here.
                free(bigger);
                pthread_mutex_unlock(&readersLock);
                if (waited) waiter(context, ReadWaitEnds);
                return done + readInPlace(read, fd, out + done, want, offset + done, error);
            }
            if (bigger) {
                free(r->buffer);
                r->buffer = bigger;
                r->capacity = want;
            }
            r->read = read;
            r->fd = copy;
            r->count = want;
            r->offset = offset + done;
            r->state = ReaderAsked;
            pthread_cond_signal(&r->wake);
        }
        if (r && r->state == ReaderDone) break;
        const int64_t now = nowMs();
        if (now - start < ReadWaitStartMs) {
            timespec at;
            deadlineAfter(ReadWaitStartMs - (now - start), &at);
            pthread_cond_timedwait(&readerFinished, &readersLock, &at);
            continue;
        }
        if (waited) {
            timespec at;
            deadlineAfter(ReadWaitPollMs, &at);
            pthread_cond_timedwait(&readerFinished, &readersLock, &at);
            if (r && r->state == ReaderDone) break;
        }
        pthread_mutex_unlock(&readersLock);
        goOn = waiter(context, waited ? ReadWaitGoesOn : ReadWaitBegins);
        waited = 1;
        pthread_mutex_lock(&readersLock);
        if (!goOn && !(r && r->state == ReaderDone)) break;
    }
    if (!r || r->state != ReaderDone) {
        // Given up: the reader finishes the read alone, into its own buffer.
        if (r) r->givenUp = 1;
        pthread_mutex_unlock(&readersLock);
        givenUpReads++;
        waiter(context, ReadWaitEnds);
        if (error) *error = ReadGivenUp;
        return 0;
    }
    memcpy(out + done, r->buffer, (size_t)r->got);
    done += r->got;
    if (error) *error = r->error;
    r->state = ReaderIdle;
    pthread_mutex_unlock(&readersLock);
    if (waited) waiter(context, ReadWaitEnds);
    return done;
}

}  // namespace

void setReadWaiter(ReadWaiter waiter, void* context) {
    threadWaiter = waiter;
    threadWaiterContext = context;
}

ReadWaiter currentReadWaiter(void** context) {
    *context = threadWaiterContext;
    return threadWaiter;
}

int64_t readsGivenUp() { return givenUpReads; }
void clearReadsGivenUp() { givenUpReads = 0; }
void countReadGivenUp() { givenUpReads++; }
void beginDirectReads() { directReads++; }
void endDirectReads() { directReads--; }

int64_t readAt(int fd, uint8_t* out, int64_t count, int64_t offset, int32_t* error) {
    if (error) *error = 0;
    // No read reaches past the largest offset (the system refuses one whose end would).
    if (offset >= 0 && count > INT64_MAX - offset) count = INT64_MAX - offset;
    if (count <= 0) return 0;
    if (threadWaiter && !directReads) return waitedRead(fd, out, count, offset, error);
    return readInPlace(positionedRead.load(std::memory_order_acquire), fd, out, count, offset, error);
}

// Notes the failed bytes at..to - 1 in *bad (the run before goes on when it ends at at). Returns 0
// when the list has no room for another run.
static int noteUnreadable(UnreadablePieces* bad, int64_t at, int64_t to) {
    if (bad->count > 0 && bad->end[bad->count - 1] == at) {
        bad->end[bad->count - 1] = to;
        return 1;
    }
    if (bad->count == MaxUnreadablePieces) return 0;
    bad->start[bad->count] = at;
    bad->end[bad->count++] = to;
    return 1;
}

int64_t readPieces(int fd, uint8_t* out, int64_t count, int64_t offset, UnreadablePieces* bad) {
    bad->count = 0;
    bad->error = 0;
    int64_t done = 0;
    for (;;) {
        int32_t error = 0;
        done += readAt(fd, out + done, count - done, offset + done, &error);
        if (error == ReadGivenUp) return -1;
        if (!error) return done;  // all of it, or up to the end of the file
        // From the piece that holds the failure on, the pieces are read one by one until one fails
        // and then one after it reads whole again: the rest is read at once again.
        int64_t at = (offset + done) / ReadPiece * ReadPiece;
        if (at < offset) at = offset;
        done = at - offset;
        int failed = 0;
        while (done < count) {
            const int64_t pieceEnd = ((offset + done) / ReadPiece + 1) * ReadPiece;
            const int64_t want = pieceEnd - (offset + done) < count - done ? pieceEnd - (offset + done) : count - done;
            const int64_t got = readAt(fd, out + done, want, offset + done, &error);
            if (error == ReadGivenUp) return -1;
            if (error) {
                if (!bad->error) bad->error = error;
                if (!noteUnreadable(bad, offset + done + got, offset + done + want)) {
                    // No room for another run: the last one takes in the rest of the read, the
                    // bytes read since it included.
                    const int64_t rest = bad->end[bad->count - 1] - offset;
                    memset(out + rest, UnreadableFill, (size_t)(count - rest));
                    bad->end[bad->count - 1] = offset + count;
                    return count;
                }
                memset(out + done + got, UnreadableFill, (size_t)(want - got));
                done += want;
                failed = 1;
                continue;
            }
            done += got;
            if (got < want) return done;  // the end of the file
            if (failed) break;
        }
        if (done >= count) return done;
    }
}

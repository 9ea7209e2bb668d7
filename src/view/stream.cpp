// Streams: a reader thread copies a pipe (standard input, or a file whose size cannot be trusted)
// into an unnamed temporary file, which the view reads through its usual window. The thread is the
// only writer of the copy; the main loop asks for the progress and reads the bytes counted.
//
// Sections:
//   1. The temporary file
//   2. The reader thread
//   3. Opening, progress, closing
//   4. Views of streams and of standard input
#include "view/stream.h"
#include "view/scanners.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char StandardInputTitle[] = "(standard input)";

// ---------------------------------------------------------------------------------------------
// 1. The temporary file

int makeTemporaryFile(const char* folder, int allowUnnamed) {
    if (allowUnnamed) {
        int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        // Refused where the file system or the kernel has no unnamed files; a missing folder stays
        // an error.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    char name[PathSize + 32];
    for (int attempt = 0; attempt < 100; attempt++) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        unsigned tag = (unsigned)(t.tv_nsec ^ (t.tv_sec << 20)) ^ (unsigned)getpid() * 2654435761u ^
                       (unsigned)attempt * 40503u;
        int n = snprintf(name, sizeof name, "%s/.quillark-%08x", folder, tag);
        if (n < 0 || n >= (int)sizeof name) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            unlink(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The copy goes to $TMPDIR when it is set and takes one, else to /tmp.
static int makeCopyFile() {
    const char* folder = getenv("TMPDIR");
    if (folder && folder[0]) {
        int fd = makeTemporaryFile(folder, 1);
        if (fd >= 0) return fd;
    }
    return makeTemporaryFile("/tmp", 1);
}

// ---------------------------------------------------------------------------------------------
// 2. The reader thread

// One read at a time into a buffer of this size: the memory of a stream does not grow with its input.
static const int64_t ReadSize = 1 << 20;
static const int64_t PageBytes = 4096;

// The pipe's own buffer is made this large where the system allows it, so the writer can run ahead
// and the reader wakes less often.
static const int PipeSize = 1 << 20;

struct Stream {
    int source;                    // what is read; owned, closed when the thread ends
    int copy;                      // the reader's own descriptor of the copy; owned
    int wake;                      // an eventfd: written when the reader is to look at need,
                                   // readOn and closing again
    pthread_t thread;
    int threadStarted;
    uint8_t* buffer;               // ReadSize bytes
    int64_t spaceLimit;            // the copy never grows past this many bytes
    std::atomic<int64_t> copied;   // bytes written to the copy (released after the write)
    std::atomic<int64_t> need;     // the farthest byte the view has needed, plus one
    std::atomic<int32_t> readOn;   // read on to the end, not only ReadAhead past need
    std::atomic<int32_t> closing;
    std::atomic<int32_t> held;     // the reader waits for the view to need more
    std::atomic<int32_t> sawBinary;
    std::atomic<int32_t> ended;    // 1 once the thread has stopped copying; error is set before
    int32_t error;
    pthread_mutex_t lock;          // with arrived: the first bytes or the end
    pthread_cond_t arrived;
};

// Writes count bytes at offset, as many writes as it takes. Returns 1, or 0 with errno set.
static int writeAll(int fd, const uint8_t* bytes, int64_t count, int64_t offset) {
    while (count > 0) {
        ssize_t n = pwrite(fd, bytes, (size_t)count, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) {
            errno = ENOSPC;
            return 0;
        }
        bytes += n;
        count -= n;
        offset += n;
    }
    return 1;
}

static void signalArrival(Stream* s) {
    pthread_mutex_lock(&s->lock);
    pthread_cond_broadcast(&s->arrived);
    pthread_mutex_unlock(&s->lock);
}

// Empties the wake-up counter.
static void drainWake(Stream* s) {
    uint64_t count;
    ssize_t ignored = read(s->wake, &count, sizeof count);
    (void)ignored;
}

// How far the copy may go now: ReadAhead past the farthest byte needed, or on to the end while the
// view reads on; never past the space limit.
static int64_t copyLimit(const Stream* s) {
    if (s->readOn.load(std::memory_order_acquire)) return s->spaceLimit;
    int64_t limit = s->need.load(std::memory_order_acquire) + ReadAhead;
    return limit < s->spaceLimit ? limit : s->spaceLimit;
}

// Copies until the input ends, a read or write fails, the space limit is reached or the stream is
// closed, and waits whenever the copy is ReadAhead past what the view needs. The part of a read
// that could not be written is lost; copied counts what the copy holds.
static void* readerMain(void* argument) {
    Stream* s = (Stream*)argument;
    int64_t copied = 0;
    int32_t error = 0;
    int first = 1;
    for (;;) {
        if (s->closing.load(std::memory_order_acquire)) break;  // no error to show, nobody will look
        int64_t limit = copyLimit(s);
        if (copied >= limit && limit < s->spaceLimit) {
            // Far enough ahead of the view: the writer waits (its pipe fills) until more is needed.
            s->held.store(1, std::memory_order_seq_cst);
            if (copied >= copyLimit(s) && !s->closing.load(std::memory_order_seq_cst)) {
                pollfd wait = {s->wake, POLLIN, 0};
                if (poll(&wait, 1, -1) < 0 && errno != EINTR) {
                    error = errno;
                    s->held.store(0);
                    break;
                }
                drainWake(s);
            }
            s->held.store(0, std::memory_order_seq_cst);
            continue;
        }
        pollfd waits[2] = {{s->source, POLLIN, 0}, {s->wake, POLLIN, 0}};
        int ready = poll(waits, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = errno;
            break;
        }
        if (waits[1].revents) {
            drainWake(s);
            continue;  // closed, or the limit moved
        }
        // Reads of whole pages (some files of /proc take no other), up to the limit or just past it;
        // at the space limit a read still tells whether the input goes on past it.
        int64_t want = (limit - copied + PageBytes - 1) / PageBytes * PageBytes;
        if (want < PageBytes) want = PageBytes;
        if (want > ReadSize) want = ReadSize;
        ssize_t n = read(s->source, s->buffer, (size_t)want);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;  // the end of the input
        int32_t full = 0;
        if (n > s->spaceLimit - copied) {
            n = (ssize_t)(s->spaceLimit - copied);  // what fits; the rest is not copied
            full = 1;
        }
        if (!s->sawBinary.load(std::memory_order_relaxed) && firstNonText(s->buffer, n) < n)
            s->sawBinary.store(1, std::memory_order_relaxed);
        if (!writeAll(s->copy, s->buffer, n, copied)) {
            error = errno;
            struct stat st;
            if (fstat(s->copy, &st) == 0 && st.st_size > copied) copied = st.st_size;  // a part went in
            s->copied.store(copied, std::memory_order_release);
            break;
        }
        copied += n;
        s->copied.store(copied, std::memory_order_release);
        if (full) {
            error = StreamSpaceLimit;
            break;
        }
        if (first) {
            first = 0;
            signalArrival(s);
        }
    }
    // The input is let go at once: a writer still at the other end of a pipe sees it.
    close(s->source);
    s->source = -1;
    s->error = error;
    s->ended.store(1, std::memory_order_release);
    signalArrival(s);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 3. Opening, progress, closing

// Half of the space that is free for us in the folder of the copy now; no limit when it cannot be
// measured.
static int64_t spaceLimitOf(int fd) {
    struct statvfs fs;
    if (fstatvfs(fd, &fs) != 0) return INT64_MAX;
    unsigned long long free = (unsigned long long)fs.f_bavail * (unsigned long long)fs.f_frsize;
    if (free / 2 > (unsigned long long)INT64_MAX) return INT64_MAX;
    return (int64_t)(free / 2);
}

Stream* openStream(int source, int* copy) {
    *copy = -1;
    // A file size limit must give EFBIG, which stops the copy, not the signal that ends the program.
    signal(SIGXFSZ, SIG_IGN);
    int copyFd = makeCopyFile();
    if (copyFd < 0) {
        int error = errno;
        close(source);
        errno = error;
        return nullptr;
    }
    Stream* s = new Stream();
    s->source = source;
    s->copy = fcntl(copyFd, F_DUPFD_CLOEXEC, 0);
    s->wake = eventfd(0, EFD_CLOEXEC);
    s->buffer = (uint8_t*)malloc((size_t)ReadSize);
    s->copied.store(0);
    s->need.store(0);
    s->readOn.store(0);
    s->closing.store(0);
    s->held.store(0);
    s->spaceLimit = spaceLimitOf(copyFd);
    s->sawBinary.store(0);
    s->ended.store(0);
    s->error = 0;
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->arrived, nullptr);
    fcntl(source, F_SETPIPE_SZ, PipeSize);  // fails quietly for what is no pipe
    if (s->copy < 0 || s->wake < 0 || !s->buffer ||
        pthread_create(&s->thread, nullptr, readerMain, s) != 0) {
        int error = s->copy < 0 || s->wake < 0 ? errno : ENOMEM;
        closeStream(s);
        close(copyFd);
        errno = error;
        return nullptr;
    }
    s->threadStarted = 1;
    *copy = copyFd;
    return s;
}

void streamProgress(Stream* s, StreamProgress* out) {
    out->ended = s->ended.load(std::memory_order_acquire);
    out->copied = s->copied.load(std::memory_order_acquire);
    out->sawBinary = s->sawBinary.load(std::memory_order_relaxed);
    out->error = out->ended ? s->error : 0;
    out->held = s->held.load(std::memory_order_acquire) && !out->ended;
    out->spaceLimit = s->spaceLimit;
}

static void wakeReader(Stream* s) {
    uint64_t one = 1;
    ssize_t ignored = write(s->wake, &one, sizeof one);
    (void)ignored;
}

void streamNeed(Stream* s, int64_t end) {
    int64_t now = s->need.load(std::memory_order_acquire);
    if (end <= now) return;
    s->need.store(end, std::memory_order_seq_cst);
    if (s->held.load(std::memory_order_seq_cst)) wakeReader(s);
}

void streamReadOn(Stream* s, int32_t on) {
    if (s->readOn.load() == (on ? 1 : 0)) return;
    s->readOn.store(on ? 1 : 0, std::memory_order_seq_cst);
    if (on && s->held.load(std::memory_order_seq_cst)) wakeReader(s);
}

const char* streamErrorText(int32_t error) {
    return error == StreamSpaceLimit ? "temporary space limit" : strerror(error);
}

int waitForFirstData(Stream* s, int32_t ms) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (long)(ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000;
    }
    pthread_mutex_lock(&s->lock);
    while (!s->ended.load(std::memory_order_acquire) && s->copied.load(std::memory_order_acquire) == 0)
        if (pthread_cond_timedwait(&s->arrived, &s->lock, &until) == ETIMEDOUT) break;
    int arrived = s->ended.load() || s->copied.load() > 0;
    pthread_mutex_unlock(&s->lock);
    return arrived;
}

void closeStream(Stream* s) {
    if (!s) return;
    if (s->threadStarted) {
        s->closing.store(1, std::memory_order_seq_cst);
        wakeReader(s);
        pthread_join(s->thread, nullptr);
    } else if (s->source >= 0) {
        close(s->source);
    }
    if (s->copy >= 0) close(s->copy);
    if (s->wake >= 0) close(s->wake);
    free(s->buffer);
    pthread_cond_destroy(&s->arrived);
    pthread_mutex_destroy(&s->lock);
    delete s;
}

// ---------------------------------------------------------------------------------------------
// 4. Views of streams and of standard input

// A view of a stream is first drawn when its first bytes or its end have come, or after this long.
static const int32_t FirstDataWaitMs = 200;

int openStreamView(FileView* view, int source, const ContentInfo* info, const char* path, int32_t reopenable) {
    int copy = -1;
    Stream* stream = openStream(source, &copy);
    if (!stream) return 0;
    ContentInfo content = *info;
    content.size = 0;
    openDescriptor(view, copy, &content, path);  // nothing to classify yet: a text of 0 bytes
    view->reopenable = reopenable;
    view->stream = stream;
    view->contentIsCopy = 1;
    waitForFirstData(stream, FirstDataWaitMs);
    return 1;
}

int standardInputViewable() {
    struct stat st;
    if (fstat(0, &st) != 0) return 0;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return 1;
    return 0;
}

int openStandardInput(FileView* view) {
    if (view->isInternal || !standardInputViewable()) {
        errno = ENODEV;
        return 0;
    }
    int source = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (source < 0) return 0;
    // Descriptor 0 reads nothing from now on; the view holds the only reader of the input.
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, 0);
        close(nothing);
    }
    struct stat st;
    ContentInfo info;
    memset(&info, 0, sizeof info);
    if (fstat(source, &st) == 0) {
        info.device = (uint64_t)st.st_dev;
        info.inode = (uint64_t)st.st_ino;
        info.isBlock = S_ISBLK(st.st_mode) ? 1 : 0;
    }
    // A regular file whose size can be trusted, or a block device, is viewed as it is; the rest is read
    // as a stream from where standard input stands.
    int direct = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    if (direct) {
        off_t here = lseek(source, 0, SEEK_CUR);
        off_t end = lseek(source, 0, SEEK_END);
        if (here >= 0) lseek(source, here, SEEK_SET);
        direct = info.isBlock || (end > 0 && !onPseudoFileSystem(source));
        info.size = end < 0 ? 0 : (int64_t)end;
    }
    if (direct) return openDescriptor(view, source, &info, StandardInputTitle);
    // Read as a pager reads: ReadAhead past the page, on to the end only when asked (End, T...).
    return openStreamView(view, source, &info, StandardInputTitle, 0);
}

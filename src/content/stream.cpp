// Streams: a reader thread copies a pipe (standard input, or a file whose size cannot be trusted)
// into an unnamed temporary file, which the view reads through its usual window. The thread is the
// only writer of the copy; the main loop asks for the progress and reads the bytes counted. As a
// pager reads, the copy runs a bounded distance ahead of what the view needs, unless the view asks
// it to read on, and never takes more than half of the space its folder had free.
//
// Sections:
//   1. The temporary file
//   2. The reader thread
//   3. Opening, progress, closing
//   4. Standard input
#include "content/stream.h"
#include "content/scanners.h"
#include "content/xz_blocks.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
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
// Reads are of whole pages where they are bounded (some files of /proc take no other reads).
static const int64_t PageBytes = 4096;

// A decoded piece is at most this large (a slot's size): 1 MiB, and for lz4 as large as its blocks
// can be, so that its library decodes straight into the slot instead of into a buffer of its own and
// copying from there. Larger slots for the others only crowd the processor's cache (bzip2 took a
// tenth longer with slots of 4 MiB).
static const int64_t SlotSize = 1 << 20;
static const int64_t Lz4SlotSize = 4 << 20;
// The first decoded piece is this small, and each next one twice the last up to the slot: the first
// page does not wait for a whole slot (bzip2, whose blocks come out slowly, would take a tenth of a
// second for it).
static const int64_t FirstPieceSize = 64 << 10;

// The copy is written at most this much a write. Writes of 4 MiB made the kernel take larger pieces
// of memory for the page cache, which cost up to five times the system time of writes of 1 MiB on
// a virtual machine.
static const int64_t WriteSize = 1 << 20;

// The pipe's own buffer is made this large where the system allows it, so the writer can run ahead
// and the reader wakes less often.
static const int PipeSize = 1 << 20;

// How the reader thread and the stream part: the thread ends (and closeStream releases the stream),
// or closeStream gives up waiting for it (and the thread releases the stream when its read returns).
enum StreamLife : int32_t { StreamRunning = 0, StreamThreadDone = 1, StreamAbandoned = 2 };
// closeStream waits this long for the reader to stop before it leaves it to end by itself.
static const int32_t CloseWaitMs = 100;

struct Stream;
static void releaseStream(Stream* s);
static void wakeReader(Stream* s);

struct Stream {
    int source;                    // what is read; owned, closed when the thread ends
    int copy;                      // the reader's own descriptor of the copy; owned
    int wake;                      // an eventfd: written when the reader is to look at need,
                                   // readOn and closing again
    pthread_t thread;
    int threadStarted;
    uint8_t* buffer;               // ReadSize bytes
    int32_t detect;                // the input's first bytes decide whether it is decoded
    int32_t byBlocks;              // a regular file from its start: an xz file with an index is
                                   // decoded by blocks on several threads
    Decoder* decoder;              // the decoder of compressed input, or null; the thread's own
    uint8_t* decoded;              // the slot the decoder writes into (one of slots), or null
    int64_t pieceRoom;             // how much of it the next piece may fill (FirstPieceSize, growing)
    int64_t slotSize;              // SlotSize, or Lz4SlotSize
    // A decoded stream's copy is written by a thread of its own, so that decoding the next piece
    // and writing the last one overlap: the reader fills one slot while the writer writes the other.
    uint8_t* slots[2];             // slotSize bytes each, or null
    pthread_t writer;
    int writerStarted;
    pthread_mutex_t writeLock;     // guards the hand-over below and writeError
    pthread_cond_t writeChanged;
    const uint8_t* handed;         // the piece handed to the writer, or null when it is idle
    int64_t handedOffset, handedCount;
    int32_t writerStop;
    int32_t writeError;            // the errno of a write that failed; the writer then takes no more
    int64_t spaceLimit;            // the copy never grows past this many bytes
    std::atomic<int64_t> copied;   // bytes written to the copy (released after the write)
    std::atomic<int64_t> need;     // the farthest byte the view has needed, plus one
    std::atomic<int32_t> readOn;   // read on to the end, not only ReadAhead past need
    std::atomic<int32_t> closing;
    std::atomic<int32_t> life;     // StreamRunning, then StreamThreadDone or StreamAbandoned
    std::atomic<int32_t> held;     // the reader waits for the view to need more
    std::atomic<int32_t> sawBinary;
    std::atomic<int64_t> inputRead;
    std::atomic<int32_t> format;   // the CompressionFormat decoded, once the first bytes showed it
    std::atomic<int32_t> ended;    // 1 once the thread has stopped copying; error is set before
    int32_t error;
    int32_t decodeFailed;          // set before ended, with reason
    char reason[128];
    pthread_mutex_t lock;          // with arrived: the first bytes or the end
    pthread_cond_t arrived;
};

// Writes count bytes at offset, at most WriteSize a write, as many writes as it takes. Returns 1, or
// 0 with errno set.
static int writeAll(int fd, const uint8_t* bytes, int64_t count, int64_t offset) {
    while (count > 0) {
        ssize_t n = pwrite(fd, bytes, (size_t)(count < WriteSize ? count : WriteSize), (off_t)offset);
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

// How far the copy may go now: ReadAhead past the farthest byte needed, or on to the end while the
// view reads on; never past the space limit.
static int64_t copyLimit(const Stream* s) {
    if (s->readOn.load(std::memory_order_acquire)) return s->spaceLimit;
    int64_t limit = s->need.load(std::memory_order_acquire) + ReadAhead;
    return limit < s->spaceLimit ? limit : s->spaceLimit;
}

// 1 when the copy has gone as far past what the view needs as it may (not at the space limit).
static int farEnoughAhead(const Stream* s, int64_t copied) {
    int64_t limit = copyLimit(s);
    return copied >= limit && limit < s->spaceLimit;
}

// Appends count bytes to the copy at *copied and counts them; at the space limit only what fits.
// Returns 1, or 0 with *error set (an errno, or StreamSpaceLimit) when the copy cannot take them all
// (*copied then counts the part that went in).
static int appendToCopy(Stream* s, const uint8_t* bytes, int64_t count, int64_t* copied, int32_t* error) {
    if (count == 0) return 1;
    int32_t full = 0;
    if (count > s->spaceLimit - *copied) {
        count = s->spaceLimit - *copied;  // what fits; the rest is not copied
        full = 1;
    }
    if (!s->sawBinary.load(std::memory_order_relaxed) && firstNonText(bytes, count) < count)
        s->sawBinary.store(1, std::memory_order_relaxed);
    if (!writeAll(s->copy, bytes, count, *copied)) {
        *error = errno;
        struct stat st;
        if (fstat(s->copy, &st) == 0 && st.st_size > *copied) *copied = st.st_size;  // a part went in
        s->copied.store(*copied, std::memory_order_release);
        return 0;
    }
    const int first = *copied == 0;
    *copied += count;
    s->copied.store(*copied, std::memory_order_release);
    if (first) signalArrival(s);
    if (full) *error = StreamSpaceLimit;
    return !full;
}

// The writer of a decoded stream's copy: each piece handed over is written at its offset, then
// counted as copied, until it is told to stop or a write fails.
static void* writerMain(void* argument) {
    Stream* s = (Stream*)argument;
    pthread_mutex_lock(&s->writeLock);
    for (;;) {
        while (!s->handed && !s->writerStop) pthread_cond_wait(&s->writeChanged, &s->writeLock);
        if (!s->handed) break;
        const uint8_t* bytes = s->handed;
        const int64_t offset = s->handedOffset, count = s->handedCount;
        pthread_mutex_unlock(&s->writeLock);
        // Looked for here, beside the decoder rather than in its way; stored before the bytes count.
        if (!s->sawBinary.load(std::memory_order_relaxed) && firstNonText(bytes, count) < count)
            s->sawBinary.store(1, std::memory_order_relaxed);
        int ok = writeAll(s->copy, bytes, count, offset);
        int error = errno;
        int64_t copied = offset + count;
        if (!ok) {
            struct stat st;
            copied = fstat(s->copy, &st) == 0 && st.st_size > offset ? st.st_size : offset;  // a part went in
        }
        s->copied.store(copied, std::memory_order_release);
        if (offset == 0 && copied > 0) signalArrival(s);
        pthread_mutex_lock(&s->writeLock);
        if (!ok) s->writeError = error;
        s->handed = nullptr;
        pthread_cond_broadcast(&s->writeChanged);
        if (!ok) break;
    }
    pthread_mutex_unlock(&s->writeLock);
    return nullptr;
}

// Waits until the writer has written what it was handed. Returns 0, or the errno of a failed write.
static int32_t drainWriter(Stream* s) {
    if (!s->writerStarted) return 0;
    pthread_mutex_lock(&s->writeLock);
    while (s->handed && !s->writeError) pthread_cond_wait(&s->writeChanged, &s->writeLock);
    int32_t error = s->writeError;
    pthread_mutex_unlock(&s->writeLock);
    return error;
}

// Hands the decoder's piece (count bytes at s->decoded) to the writer, once it has written the last
// one, and gives the decoder the other slot; at the space limit only what fits. Returns 1, or 0 with
// *error set (the errno of a failed write, or StreamSpaceLimit).
static int handToWriter(Stream* s, int64_t count, int64_t* copied, int32_t* error) {
    if (count == 0) return 1;
    int32_t full = 0;
    if (count > s->spaceLimit - *copied) {
        count = s->spaceLimit - *copied;  // what fits; the rest is not copied
        full = 1;
    }
    pthread_mutex_lock(&s->writeLock);
    while (s->handed && !s->writeError) pthread_cond_wait(&s->writeChanged, &s->writeLock);
    if (s->writeError) {
        *error = s->writeError;
        pthread_mutex_unlock(&s->writeLock);
        return 0;
    }
    if (count > 0) {
        s->handed = s->decoded;
        s->handedOffset = *copied;
        s->handedCount = count;
        pthread_cond_broadcast(&s->writeChanged);
    }
    pthread_mutex_unlock(&s->writeLock);
    s->decoded = s->decoded == s->slots[0] ? s->slots[1] : s->slots[0];
    if (s->pieceRoom < s->slotSize) s->pieceRoom = s->pieceRoom * 2 < s->slotSize ? s->pieceRoom * 2 : s->slotSize;
    *copied += count;
    if (full) *error = StreamSpaceLimit;
    return !full;
}

// Sets the writer of a stream decoded from format and its two slots up. Returns 1, or 0 when they
// cannot be had.
static int startWriter(Stream* s, CompressionFormat format) {
    s->slotSize = format == CompressionLz4 ? Lz4SlotSize : SlotSize;
    s->slots[0] = (uint8_t*)malloc((size_t)s->slotSize);
    s->slots[1] = (uint8_t*)malloc((size_t)s->slotSize);
    if (!s->slots[0] || !s->slots[1]) return 0;
    s->decoded = s->slots[0];
    s->pieceRoom = FirstPieceSize;
    if (pthread_create(&s->writer, nullptr, writerMain, s) != 0) return 0;
    s->writerStarted = 1;
    return 1;
}

// Writes what is left and ends the writer. Returns 0, or the errno of a failed write.
static int32_t stopWriter(Stream* s) {
    if (!s->writerStarted) return 0;
    int32_t error = drainWriter(s);
    pthread_mutex_lock(&s->writeLock);
    s->writerStop = 1;
    pthread_cond_broadcast(&s->writeChanged);
    pthread_mutex_unlock(&s->writeLock);
    pthread_join(s->writer, nullptr);
    s->writerStarted = 0;
    return error;
}

// The threads a decoder may use: one a processor, as the whole-file passes use them.
static int32_t decoderThreads() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > 16 ? 16 : (int32_t)n;
}

// Decodes the held input bytes into the copy: as much as the decoder takes of them; what it leaves
// (the start of a stream's signature, say) is moved to the buffer's start, *held counting it.
// Returns DecodeGoing while more input is wanted, DecodeEnded or DecodeFailed (reason recorded) at
// the end, and DecodeFailed with *error set when the copy cannot grow. It stops early, with
// *pending set and input left held, when the copy is far enough ahead of the view.
static DecodeStatus decodeHeld(Stream* s, int64_t* held, int32_t inputEnded, int64_t* copied, int32_t* error,
                               int32_t* pending) {
    int64_t at = 0;
    *pending = 0;
    for (;;) {
        // A stream closed in the middle of a long decoding stops between two pieces of output.
        if (s->closing.load(std::memory_order_acquire)) return DecodeEnded;
        if (farEnoughAhead(s, *copied)) {
            *pending = 1;
            break;
        }
        int64_t used = 0, made = 0;
        DecodeStatus status = decodeSome(s->decoder, s->buffer + at, *held - at, inputEnded, s->decoded,
                                         s->pieceRoom, &used, &made);
        at += used;
        if (!handToWriter(s, made, copied, error)) return DecodeFailed;
        if (status == DecodeFailed) {
            s->decodeFailed = 1;
            snprintf(s->reason, sizeof s->reason, "%s", decoderError(s->decoder));
            return status;
        }
        if (status == DecodeEnded) return status;
        if (used == 0 && made == 0) {
            if (!inputEnded) break;
            // A decoder that neither ends nor goes on at the input's end has met a cut.
            s->decodeFailed = 1;
            snprintf(s->reason, sizeof s->reason, "unexpected end of input");
            return DecodeFailed;
        }
    }
    memmove(s->buffer, s->buffer + at, (size_t)(*held - at));
    *held -= at;
    return DecodeGoing;
}

// Empties the wake-up counter.
static void drainWake(Stream* s) {
    uint64_t count;
    ssize_t ignored = read(s->wake, &count, sizeof count);
    (void)ignored;
}

// Waits until the view needs more, reads on, or closes the stream. Returns 0 on a failed wait or a
// failed write of a decoded piece (errno set), else 1.
static int waitForNeed(Stream* s, int64_t copied) {
    // What the view is to see is in the copy before the reader waits.
    if (int32_t failed = drainWriter(s)) {
        errno = failed;
        return 0;
    }
    s->held.store(1, std::memory_order_seq_cst);
    int ok = 1;
    if (farEnoughAhead(s, copied) && !s->closing.load(std::memory_order_seq_cst)) {
        pollfd wait = {s->wake, POLLIN, 0};
        if (poll(&wait, 1, -1) < 0 && errno != EINTR) ok = 0;
        else drainWake(s);
    }
    s->held.store(0, std::memory_order_seq_cst);
    return ok;
}

// An xz file by blocks: the decoding runs on workers of its own (content/xz_blocks), which ask the
// stream how far the copy may go and tell it how far the copy holds the content without a gap.

// The processors this program may run on (taskset and cgroups' sets included).
static int32_t processorsAllowed() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int32_t)n;
}

static int64_t blocksLimit(void* context) { return copyLimit((Stream*)context); }

static int32_t blocksClosing(void* context) { return ((Stream*)context)->closing.load(std::memory_order_acquire); }

static void blocksPublished(void* context, int64_t count, int32_t binary) {
    Stream* s = (Stream*)context;
    if (binary) s->sawBinary.store(1, std::memory_order_relaxed);
    const int first = s->copied.load(std::memory_order_relaxed) == 0;
    s->copied.store(count, std::memory_order_release);
    if (first) signalArrival(s);
}

static void blocksRead(void* context, int64_t count) {
    ((Stream*)context)->inputRead.fetch_add(count, std::memory_order_relaxed);
}

static void blocksWait(void* context, int64_t heldAt, int32_t timeoutMs) {
    Stream* s = (Stream*)context;
    pollfd wait = {s->wake, POLLIN, 0};
    if (heldAt >= 0) {
        // As waitForNeed waits: the view's need wakes the reader only while it is held.
        s->held.store(1, std::memory_order_seq_cst);
        if (copyLimit(s) <= heldAt && !s->closing.load(std::memory_order_seq_cst) && poll(&wait, 1, -1) > 0)
            drainWake(s);
        s->held.store(0, std::memory_order_seq_cst);
        return;
    }
    if (poll(&wait, 1, timeoutMs) > 0) drainWake(s);
}

static void blocksWake(void* context) { wakeReader((Stream*)context); }

// Decodes the stream's source by blocks when it is a regular file holding an xz file with a valid
// index of several blocks, and decodes to no more than the space limit. Returns 1 when it was
// decoded so (to its end, a damaged block, a failed read or write with *error set, or the stream's
// close), 0 when nothing was done and it is to be read as a stream from its start (no worker could
// be started, say).
static int decodeByBlocks(Stream* s, int32_t* error) {
    struct stat st;
    uint8_t head[CompressionSignatureSize];
    if (fstat(s->source, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (pread(s->source, head, sizeof head, 0) != (ssize_t)sizeof head ||
        detectCompression(head, sizeof head) != CompressionXz)
        return 0;
    XzPlan* plan = planXzBlocks(s->source, (int64_t)st.st_size, XzBlocksMemory, processorsAllowed());
    if (!plan) return 0;
    if (xzPlanSize(plan) > s->spaceLimit) {  // the stream's own path stops at the limit
        closeXzPlan(plan);
        return 0;
    }
    s->detect = 0;
    s->format.store(CompressionXz, std::memory_order_release);
    const XzBlockHost host = {s, blocksLimit, blocksClosing, blocksPublished, blocksRead, blocksWait, blocksWake};
    int32_t ioError = 0;  // of a read or a write
    XzBlocksOutcome outcome = runXzBlocks(plan, s->source, s->copy, &host, s->reason, sizeof s->reason, &ioError);
    closeXzPlan(plan);
    if (outcome == XzBlocksNotStarted) {
        s->detect = 1;
        return 0;
    }
    if (outcome == XzBlocksDamaged) s->decodeFailed = 1;
    if (outcome == XzBlocksReadFailed || outcome == XzBlocksWriteFailed) *error = ioError;
    return 1;
}

// Copies until the input ends, a read or write fails, the space limit is reached or the stream is
// closed, and waits whenever the copy is ReadAhead past what the view needs (the writer's pipe then
// fills and it waits too). The part of a read that could not be written is lost; copied counts what
// the copy holds. A decoded input ends where its decoder ends or fails.
static void* readerMain(void* argument) {
    Stream* s = (Stream*)argument;
    int64_t copied = 0;
    int64_t held = 0;  // input bytes in the buffer not yet used: a signature to read, a decoder's rest
    int32_t error = 0;
    int32_t pending = 0;  // the decoder stopped with input held, the copy far enough ahead
    for (;;) {
        if (s->closing.load(std::memory_order_acquire)) break;  // no error to show, nobody will look
        if (s->byBlocks) {
            s->byBlocks = 0;
            if (decodeByBlocks(s, &error)) break;
        }
        if (farEnoughAhead(s, copied)) {
            if (!waitForNeed(s, copied)) {
                error = errno;
                break;
            }
            continue;
        }
        if (pending) {
            DecodeStatus status = decodeHeld(s, &held, 0, &copied, &error, &pending);
            if (status != DecodeGoing) break;
            if (pending) continue;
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
        // Up to the limit in whole pages (a little past it), or at the space limit a read that tells
        // whether the input goes on past it.
        int64_t want = (copyLimit(s) - copied + PageBytes - 1) / PageBytes * PageBytes;
        if (want < PageBytes) want = PageBytes;
        if (want > ReadSize - held) want = ReadSize - held;
        ssize_t n = read(s->source, s->buffer + held, (size_t)want);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        const int32_t inputEnded = n == 0;
        held += n;
        s->inputRead.fetch_add(n, std::memory_order_relaxed);
        if (s->detect) {
            if (held < CompressionSignatureSize && !inputEnded) continue;
            s->detect = 0;
            CompressionFormat format = detectCompression(s->buffer, held);
            if (format != CompressionNone) {
                s->decoder = openDecoder(format, decoderThreads());
                if (!s->decoder || !startWriter(s, format)) {
                    error = ENOMEM;
                    break;
                }
                s->format.store(format, std::memory_order_release);
            }
        }
        if (s->decoder) {
            DecodeStatus status = decodeHeld(s, &held, inputEnded, &copied, &error, &pending);
            if (status != DecodeGoing) break;
            if (pending && inputEnded) {
                // The rest is decoded as the view needs it, with no more input to come.
                while (pending && status == DecodeGoing && !s->closing.load()) {
                    if (farEnoughAhead(s, copied) && !waitForNeed(s, copied)) break;
                    status = decodeHeld(s, &held, 1, &copied, &error, &pending);
                }
                break;
            }
        } else {
            if (!appendToCopy(s, s->buffer, held, &copied, &error)) break;
            held = 0;
        }
        if (inputEnded) break;
    }
    // The input is let go at once: a writer still at the other end of a pipe sees it.
    close(s->source);
    s->source = -1;
    int32_t writeError = stopWriter(s);
    if (writeError && (!error || error == StreamSpaceLimit)) error = writeError;
    s->error = error;
    s->ended.store(1, std::memory_order_release);
    signalArrival(s);
    // A stream given up while this thread was held in a read is the thread's to release.
    if (s->life.exchange(StreamThreadDone) == StreamAbandoned) releaseStream(s);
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

static Stream* startStream(int source, int32_t detect, int32_t byBlocks, int* copy) {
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
    s->detect = detect;
    s->byBlocks = byBlocks;
    s->decoder = nullptr;
    s->decoded = nullptr;
    s->pieceRoom = FirstPieceSize;
    s->slotSize = SlotSize;
    s->slots[0] = s->slots[1] = nullptr;
    s->writerStarted = 0;
    pthread_mutex_init(&s->writeLock, nullptr);
    pthread_cond_init(&s->writeChanged, nullptr);
    s->handed = nullptr;
    s->handedOffset = s->handedCount = 0;
    s->writerStop = 0;
    s->writeError = 0;
    s->copied.store(0);
    s->need.store(0);
    s->readOn.store(0);
    s->closing.store(0);
    s->life.store(StreamRunning);
    s->held.store(0);
    s->spaceLimit = spaceLimitOf(copyFd);
    s->sawBinary.store(0);
    s->inputRead.store(0);
    s->format.store(CompressionNone);
    s->decodeFailed = 0;
    s->reason[0] = 0;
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

Stream* openStream(int source, int* copy) { return startStream(source, 0, 0, copy); }

Stream* openDecodingStream(int source, int* copy) { return startStream(source, 1, 0, copy); }

Stream* openDecodingFileStream(int source, int* copy) { return startStream(source, 1, 1, copy); }

void streamProgress(Stream* s, StreamProgress* out) {
    out->ended = s->ended.load(std::memory_order_acquire);
    out->copied = s->copied.load(std::memory_order_acquire);
    out->sawBinary = s->sawBinary.load(std::memory_order_relaxed);
    out->inputRead = s->inputRead.load(std::memory_order_relaxed);
    out->format = (CompressionFormat)s->format.load(std::memory_order_acquire);
    out->error = out->ended ? s->error : 0;
    out->decodeFailed = out->ended ? s->decodeFailed : 0;
    snprintf(out->reason, sizeof out->reason, "%s", out->decodeFailed ? s->reason : "");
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
        // A read that never returns (a stalled network mount) must not hold the program: after a
        // while the thread is left to end, and release the stream, by itself.
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += (long)CloseWaitMs * 1000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
        if (pthread_timedjoin_np(s->thread, nullptr, &until) != 0) {
            if (s->life.exchange(StreamAbandoned) != StreamThreadDone) {
                pthread_detach(s->thread);
                return;
            }
            pthread_join(s->thread, nullptr);  // it ended just now
        }
    } else if (s->source >= 0) {
        close(s->source);
    }
    releaseStream(s);
}

static void releaseStream(Stream* s) {
    if (s->copy >= 0) close(s->copy);
    if (s->wake >= 0) close(s->wake);
    free(s->buffer);
    free(s->slots[0]);
    free(s->slots[1]);
    pthread_cond_destroy(&s->writeChanged);
    pthread_mutex_destroy(&s->writeLock);
    closeDecoder(s->decoder);
    pthread_cond_destroy(&s->arrived);
    pthread_mutex_destroy(&s->lock);
    delete s;
}

// ---------------------------------------------------------------------------------------------
// 4. Standard input

int standardInputViewable() {
    struct stat st;
    if (fstat(0, &st) != 0) return 0;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return 1;
    return 0;
}

// Whole-content passes on every core: the worker pool, the running of a pass in slices, and the
// passes built on it (classification, counting, finding a pattern forward and backward).
//
// Sections:
//   1. The pool: threads started on first use, waiting on a condition for the next pass
//   2. Running a pass: slices in order, early stop, cancel, progress
//   3. The passes
#include "view/scan.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "canvas/clock.h"
#include "canvas/contract.h"
#include "view/byte_profile.h"
#include "content/content.h"
#include "view/pattern.h"
#include "content/scanners.h"
#include "content/utf8.h"
#include "view/regex.h"

// ---------------------------------------------------------------------------------------------
// 1. The pool

// One pass while it runs: the slices are handed out in the pass's order by one counter, so that
// every slice before the earliest hit has been handed out (and is finished) when the pass ends.
struct ScanJob {
    const ScanPass* pass;
    int64_t sliceSize;
    int64_t slices;
    int64_t stride;                   // bytes of one source's part of a worker's buffer
    std::atomic<int64_t> next;        // the next slice to hand out, in the pass's order
    std::atomic<int64_t> stopAt;      // the earliest slice (in the pass's order) that found its thing
    std::atomic<int64_t> doneBytes;   // bytes of the slices visited or skipped
    std::atomic<int32_t> cancelled;
    int32_t watched;                  // the pass has a progress callback: a read of it that waits is
                                      // watched, and given up once the pass is cancelled
    int64_t hitOrder[ScanMaxWorkers]; // each worker's earliest hit; written by that worker only
};

struct ScanPool {
    pthread_mutex_t lock;
    pthread_cond_t wake;         // a new pass for the threads
    pthread_cond_t done;         // the last thread of a pass finished it
    int32_t threads;             // threads started
    uint64_t generation;         // passes handed to the threads so far
    ScanJob* job;
    int32_t jobWorkers;          // threads 0..jobWorkers - 1 take part in the job
    int32_t active;              // of those, the ones still working on it
    std::atomic<int32_t> busy;   // a pass is running (a nested one runs on the calling thread)
    uint8_t* buffers[ScanMaxWorkers];
    int64_t bufferSizes[ScanMaxWorkers];
};

static ScanPool pool;
// Reads land at the same offset within a memory page as they have within the file's pages: the
// system copies page to page several times faster than into a buffer a few bytes off.
static const int64_t PageSize = 4096;
static pthread_once_t poolOnce = PTHREAD_ONCE_INIT;
// A slice's reads list every piece that fails (a slice, the bytes around it and a piece each side).
static_assert(ScanSliceSize / ReadPiece + 4 <= MaxUnreadablePieces, "a slice's pieces fit the list");

static void runSlices(ScanJob* job, int32_t worker, uint8_t* buffer, const ScanControl* polled, int64_t most);

// The read waiter of a worker during a watched pass: a read that waits goes on until the pass is
// cancelled.
static int workerReadWait(void* context, ReadWaitCall call) {
    return call != ReadWaitEnds && !((const ScanJob*)context)->cancelled.load();
}

// The processors this process may run on: its affinity mask, or the online count without one.
static int32_t processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int32_t n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = (int32_t)sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

static void* workerMain(void* argument) {
    const int32_t worker = (int32_t)(intptr_t)argument;
    uint64_t seen = 0;
    pthread_mutex_lock(&pool.lock);
    for (;;) {
        while (pool.generation == seen) pthread_cond_wait(&pool.wake, &pool.lock);
        seen = pool.generation;
        if (worker >= pool.jobWorkers) continue;  // not taking part in this pass
        ScanJob* job = pool.job;
        uint8_t* buffer = pool.buffers[worker];
        pthread_mutex_unlock(&pool.lock);
        setReadWaiter(job->watched ? workerReadWait : nullptr, job);
        clearReadsGivenUp();
        runSlices(job, worker, buffer, nullptr, INT64_MAX);
        setReadWaiter(nullptr, nullptr);
        pthread_mutex_lock(&pool.lock);
        if (--pool.active == 0) pthread_cond_signal(&pool.done);
    }
    return nullptr;
}

// Starts the threads, one a processor up to ScanMaxWorkers, none with one processor. The threads
// take no signals: those stay with the program's own thread.
static void startPool() {
    pthread_mutex_init(&pool.lock, nullptr);
    pthread_cond_init(&pool.wake, nullptr);
    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&pool.done, &clock);
    pthread_condattr_destroy(&clock);
    int32_t wanted = processorCount();
    if (wanted > ScanMaxWorkers) wanted = ScanMaxWorkers;
    if (wanted < 2) return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (int32_t k = 0; k < wanted; k++) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, workerMain, (void*)(intptr_t)k) != 0) break;
        pool.threads++;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attributes);
}

int32_t scanWorkers() {
    pthread_once(&poolOnce, startPool);
    return pool.threads > 1 ? pool.threads : 1;
}

// Makes worker k's buffer (at the start of a memory page) hold at least size bytes, a multiple of
// PageSize. Returns 1 on success, 0 when there is no memory.
static int holdBuffer(int32_t k, int64_t size) {
    if (pool.bufferSizes[k] >= size) return 1;
    uint8_t* bigger = (uint8_t*)aligned_alloc(PageSize, (size_t)size);
    if (!bigger) return 0;
    free(pool.buffers[k]);
    pool.buffers[k] = bigger;
    pool.bufferSizes[k] = size;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// 2. Running a pass

static int32_t percentDone(const ScanJob* job) {
    return percentOf(job->doneBytes.load(), job->pass->end - job->pass->begin);
}

// Reads slice start..end - 1 of every source, with the bytes the pass wants around it, into buffer
// (a source in memory is read in place when it holds them all). Bytes past a source's length, and
// bytes a file no longer has, are 0. The reads of a pass without progress are made in place, as long
// as they take; those of a watched pass go through the thread's read waiter. Returns 1 when read, 0
// when a read was given up (the pass was cancelled while it waited).
static int readSlice(const ScanJob* job, uint8_t* buffer, int64_t start, int64_t end, ScanSlice* slice) {
    const ScanPass* pass = job->pass;
    int64_t low = start - pass->before > pass->begin ? start - pass->before : pass->begin;
    int64_t high = pass->end - end > pass->after ? end + pass->after : pass->end;
    slice->start = start;
    slice->end = end;
    slice->before = start - low;
    slice->after = high - end;
    for (int32_t k = 0; k < pass->sourceCount; k++) {
        const ScanSource* source = &pass->sources[k];
        const int64_t origin = source->origin;
        slice->unreadable[k].count = 0;
        slice->origin[k] = origin;
        slice->unreadable[k].error = 0;
        if (source->memory && high + origin <= source->length) {
            slice->data[k] = source->memory + origin + start;
            continue;
        }
        uint8_t* region = buffer + k * job->stride + ((low + origin) & (PageSize - 1));
        int64_t want = high - low;
        int64_t inside = source->length - (low + origin) < want ? source->length - (low + origin) : want;
        int64_t got = 0;
        if (inside > 0) {
            if (source->memory) {
                memcpy(region, source->memory + origin + low, (size_t)inside);
                got = inside;
            } else {
                if (!job->watched) beginDirectReads();
                got = readPieces(source->fd, region, inside, low + origin, &slice->unreadable[k]);
                if (!job->watched) endDirectReads();
                if (got < 0) return 0;
            }
        }
        memset(region + got, 0, (size_t)(want - got));
        slice->data[k] = region + (start - low);
    }
    return 1;
}

static void noteHit(ScanJob* job, int32_t worker, int64_t order) {
    if (order < job->hitOrder[worker]) job->hitOrder[worker] = order;
    int64_t seen = job->stopAt.load();
    while (order < seen && !job->stopAt.compare_exchange_weak(seen, order)) {
    }
}

// Takes slices (at most `most` of them) until none is left, a hit before them stops the pass, or it
// is cancelled. With polled set (the calling thread alone), asks its progress callback every
// ScanPollMs.
static void runSlices(ScanJob* job, int32_t worker, uint8_t* buffer, const ScanControl* polled, int64_t most) {
    const ScanPass* pass = job->pass;
    int64_t lastPoll = polled ? monotonicMs() : 0;
    ScanSlice slice;
    slice.worker = worker;
    slice.data[0] = slice.data[1] = nullptr;
    for (int64_t taken = 0; taken < most && !job->cancelled.load(std::memory_order_relaxed); taken++) {
        int64_t order = job->next.fetch_add(1);
        if (order >= job->slices || order > job->stopAt.load()) break;
        int64_t index = pass->backward ? job->slices - 1 - order : order;
        int64_t start = pass->begin + index * job->sliceSize;
        int64_t end = pass->end - start > job->sliceSize ? start + job->sliceSize : pass->end;
        QK_EXPECT(start >= pass->begin && start < end && end <= pass->end);  // a slice within its pass
        slice.index = index;
        if (!readSlice(job, buffer, start, end, &slice)) {
            job->cancelled.store(1);
            break;
        }
        if (pass->visit(pass->context, &slice)) noteHit(job, worker, order);
        job->doneBytes.fetch_add(end - start);
        if (polled && polled->progress) {
            int64_t now = monotonicMs();
            if (now - lastPoll >= ScanPollMs) {
                lastPoll = now;
                if (!polled->progress(polled->context, percentDone(job))) job->cancelled.store(1);
            }
        }
    }
}

// Hands the job to threads 0..workers - 1 and waits for them, asking the progress callback every
// ScanPollMs meanwhile (without the lock: the callback may draw and handle messages).
static void runOnThreads(ScanJob* job, int32_t workers, const ScanControl* control) {
    pthread_mutex_lock(&pool.lock);
    pool.job = job;
    pool.jobWorkers = workers;
    pool.active = workers;
    pool.generation++;
    pthread_cond_broadcast(&pool.wake);
    int64_t nextPoll = monotonicMs() + ScanPollMs;
    while (pool.active > 0) {
        if (!control || !control->progress) {
            pthread_cond_wait(&pool.done, &pool.lock);
            continue;
        }
        timespec deadline;
        deadline.tv_sec = (time_t)(nextPoll / 1000);
        deadline.tv_nsec = (long)(nextPoll % 1000) * 1000000;
        pthread_cond_timedwait(&pool.done, &pool.lock, &deadline);
        if (pool.active == 0 || monotonicMs() < nextPoll) continue;
        nextPoll = monotonicMs() + ScanPollMs;
        pthread_mutex_unlock(&pool.lock);
        if (!job->cancelled.load() && !control->progress(control->context, percentDone(job)))
            job->cancelled.store(1);
        pthread_mutex_lock(&pool.lock);
    }
    pool.job = nullptr;
    pthread_mutex_unlock(&pool.lock);
}

// The read waiter of the calling thread during a watched pass (or a watch of its own): while a read
// waits, the progress callback is asked every ScanPollMs, as between slices, and cancelling gives
// the read up. The reads the callback makes itself (the page of its progress frame) are watched by
// the waiter the thread had before.
static int callerReadWait(void* context, ReadWaitCall call) {
    ScanWatch* c = (ScanWatch*)context;
    if (c->asking) return c->outer ? c->outer(c->outerContext, call) : 1;
    if (call == ReadWaitEnds || (c->job && c->job->cancelled.load())) return 0;
    const int64_t now = monotonicMs();
    if (call == ReadWaitGoesOn && now - c->lastPoll < ScanPollMs) return 1;
    c->lastPoll = now;
    c->asking = 1;
    const int goOn = c->control->progress(c->control->context, c->job ? percentDone(c->job) : 0);
    c->asking = 0;
    if (!goOn && c->job) c->job->cancelled.store(1);
    return goOn;
}

static void watchCallerReads(ScanWatch* c, ScanJob* job, const ScanControl* control) {
    *c = ScanWatch{job, control, nullptr, nullptr, monotonicMs(), 0};
    if (!control || !control->progress) {
        beginDirectReads();
        return;
    }
    c->outer = currentReadWaiter(&c->outerContext);
    setReadWaiter(callerReadWait, c);
}

void scanBeginWatch(ScanWatch* watch, const ScanControl* control) { watchCallerReads(watch, nullptr, control); }

void scanEndWatch(const ScanWatch* c) {
    if (!c->control || !c->control->progress) endDirectReads();
    else setReadWaiter(c->outer, c->outerContext);
}

int64_t scanWatchedRead(int fd, uint8_t* out, int64_t count, int64_t offset, const ScanControl* control,
                        int32_t* error) {
    ScanWatch watch;
    scanBeginWatch(&watch, control);
    const int64_t got = readAt(fd, out, count, offset, error);
    scanEndWatch(&watch);
    return got;
}

// What a control that leaves the slice size or the workers at 0 gets instead of the built-in choice
// (0: the built-in choice); set by scanSetDefaults.
static int64_t defaultSliceSize = 0;
static int32_t defaultWorkers = 0;

void scanSetDefaults(int64_t sliceSize, int32_t workers) {
    defaultSliceSize = sliceSize > 0 ? sliceSize : 0;
    defaultWorkers = workers > 0 ? workers : 0;
}

ScanStatus scanRun(const ScanPass* pass, const ScanControl* control, int32_t* hitWorker) {
    if (hitWorker) *hitWorker = -1;
    if (pass->end <= pass->begin) return ScanFinished;
    int64_t sliceSize = control && control->sliceSize > 0 ? control->sliceSize
                        : defaultSliceSize > 0               ? defaultSliceSize
                                                             : ScanSliceSize / pass->sourceCount;
    ScanJob job;
    job.pass = pass;
    job.sliceSize = sliceSize;
    const int64_t span = pass->end - pass->begin;
    job.slices = span / sliceSize + (span % sliceSize != 0);  // no sum that passes the largest offset
    job.stride = (sliceSize + pass->before + pass->after + 2 * PageSize - 1) / PageSize * PageSize;
    job.next.store(0);
    job.stopAt.store(INT64_MAX);
    job.doneBytes.store(0);
    job.cancelled.store(0);
    job.watched = control && control->progress ? 1 : 0;
    for (int64_t& order : job.hitOrder) order = INT64_MAX;
    const int64_t bufferSize = job.stride * pass->sourceCount;

    int32_t workers = control && control->workers > 0 ? control->workers : defaultWorkers;
    if (workers <= 0) workers = pass->end - pass->begin >= ScanThreadedMinimum ? ScanMaxWorkers : 1;
    if (job.slices < workers) workers = (int32_t)job.slices;
    if (workers > 1) {
        int32_t threads = scanWorkers();
        if (workers > threads) workers = threads;
    }
    // Asked once before anything is read: a pass can be cancelled before it begins.
    if (control && control->progress && !control->progress(control->context, 0)) return ScanCancelled;
    int32_t used = 0;  // workers that ran the pass; 0 when there was no memory for a buffer
    ScanWatch caller;
    if (job.watched) watchCallerReads(&caller, &job, control);
    if (pool.busy.exchange(1) != 0) {
        // A pass inside another's progress callback: on the calling thread, in a buffer of its own.
        uint8_t* buffer = (uint8_t*)aligned_alloc(PageSize, (size_t)bufferSize);
        if (buffer) {
            runSlices(&job, 0, buffer, control, INT64_MAX);
            used = 1;
        }
        free(buffer);
    } else {
        while (used < workers && holdBuffer(used, bufferSize)) used++;
        if (used > 1) {
            // The first slice on the calling thread: when it holds what the pass looks for (a
            // binary file's first bytes, a match near the start), no worker is woken at all.
            runSlices(&job, 0, pool.buffers[0], nullptr, 1);
            if (!job.cancelled.load() && job.stopAt.load() == INT64_MAX && job.next.load() < job.slices)
                runOnThreads(&job, used, control);
        } else if (used == 1) {
            runSlices(&job, 0, pool.buffers[0], control, INT64_MAX);
        }
        pool.busy.store(0);
    }
    if (job.watched) scanEndWatch(&caller);
    if (used == 0) return ScanFailed;
    if (job.cancelled.load()) return ScanCancelled;
    int32_t best = -1;
    for (int32_t k = 0; k < used; k++)
        if (job.hitOrder[k] != INT64_MAX && (best < 0 || job.hitOrder[k] < job.hitOrder[best])) best = k;
    if (hitWorker) *hitWorker = best;
    return best >= 0 ? ScanFound : ScanFinished;
}

// ---------------------------------------------------------------------------------------------
// 3. The passes

// State of one worker, on a cache line of its own.
struct alignas(64) ClassifyPart {
    int64_t firstNonText, firstFeed, lastFeed;
    int64_t firstUnreadable;
    int32_t readError;
};

struct ClassifyWork {
    ClassifyPart parts[ScanMaxWorkers];
    int64_t* feedSteps;  // the line feeds of each step, or null
    int64_t stepSize;
};

// The index of the first of the n bytes at p (at offset start) that is not text, or n; the line
// feeds before it are added to the steps they lie in.
static int64_t firstNonTextCountingSteps(const ClassifyWork* work, const uint8_t* p, int64_t start, int64_t n) {
    for (int64_t at = 0; at < n;) {
        const int64_t step = (start + at) / work->stepSize;
        int64_t stop = (step + 1) * work->stepSize - start;
        if (stop > n) stop = n;
        int64_t feeds = 0;
        const int64_t text = firstNonTextCountingFeeds(p + at, stop - at, &feeds);
        if (feeds) __atomic_fetch_add(&work->feedSteps[step], feeds, __ATOMIC_RELAXED);
        if (text < stop - at) return at + text;
        at = stop;
    }
    return n;
}

static int classifySlice(void* context, const ScanSlice* slice) {
    ClassifyWork* work = (ClassifyWork*)context;
    ClassifyPart* part = work->parts + slice->worker;
    const uint8_t* p = slice->data[0];
    int64_t n = slice->end - slice->start;
    // An unreadable byte (UnreadableFill) is no byte that is not text.
    const int64_t text = work->feedSteps ? firstNonTextCountingSteps(work, p, slice->start, n) : firstNonText(p, n);
    if (slice->unreadable[0].count && part->firstUnreadable < 0) {
        int64_t first = -1;
        if (sliceUnreadable(slice, 0, slice->start, slice->end, &first) > 0) {
            part->firstUnreadable = first;
            part->readError = slice->unreadable[0].error;
        }
    }
    // A worker's slices come in content order: its first line feed is found once, its last one
    // moves on with every slice that has one.
    if (part->firstFeed < 0) {
        const uint8_t* feed = (const uint8_t*)memchr(p, 10, (size_t)text);
        if (feed) part->firstFeed = slice->start + (feed - p);
    }
    const uint8_t* last = (const uint8_t*)memrchr(p, 10, (size_t)text);
    if (last) part->lastFeed = slice->start + (last - p);
    if (text == n) return 0;
    part->firstNonText = slice->start + text;
    return 1;
}

static ScanPass passOver(const ScanSource* source, int64_t begin, int64_t end, ScanVisit visit, void* context) {
    ScanPass pass = {};
    pass.sources[0] = *source;
    pass.sourceCount = 1;
    pass.begin = begin;
    pass.end = end;
    pass.visit = visit;
    pass.context = context;
    return pass;
}

// Reading the content from its start to its end: the system may read ahead further.
static void adviseSequential(const ScanSource* source) {
    if (!source->memory && source->length >= ScanThreadedMinimum)
        posix_fadvise(source->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ScanStatus scanClassify(const ScanSource* source, const ScanControl* control, ScanClassification* result,
                        int64_t* feedSteps, int64_t stepSize) {
    ClassifyWork work;
    ClassifyPart* parts = work.parts;
    work.feedSteps = stepSize > 0 ? feedSteps : nullptr;
    work.stepSize = stepSize;
    for (ClassifyPart& part : work.parts) {
        part.firstNonText = part.firstFeed = part.lastFeed = part.firstUnreadable = ScanNone;
        part.readError = 0;
    }
    adviseSequential(source);
    ScanPass pass = passOver(source, 0, source->length, classifySlice, &work);
    int32_t hit = -1;
    ScanStatus status = scanRun(&pass, control, &hit);
    result->firstNonText = hit >= 0 ? parts[hit].firstNonText : ScanNone;
    result->firstFeed = result->lastFeed = result->firstUnreadable = ScanNone;
    result->readError = 0;
    for (const ClassifyPart& part : work.parts) {
        if (part.firstUnreadable >= 0 && (result->firstUnreadable < 0 || part.firstUnreadable < result->firstUnreadable)) {
            result->firstUnreadable = part.firstUnreadable;
            result->readError = part.readError;
        }
        if (part.firstFeed >= 0 && (result->firstFeed < 0 || part.firstFeed < result->firstFeed))
            result->firstFeed = part.firstFeed;
        if (part.lastFeed > result->lastFeed) result->lastFeed = part.lastFeed;
    }
    return status == ScanFound ? ScanFinished : status;
}

struct alignas(64) CountPart {
    TextCounter counter;
    int64_t firstNotUtf8;
    int32_t multiByte;
    int64_t unreadable;       // bytes that could not be read, left out of every count
    int64_t firstUnreadable;  // the first of them, or ScanNone
    int32_t readError;
};

// The statistics pass: line feeds and words (when a text is counted), and the byte counts of each
// segment of the profile (when one is wanted), which every worker adds its slices' counts to.
struct CountWork {
    int32_t countWords;
    CountPart parts[ScanMaxWorkers];
    int64_t length;
    int32_t segments;
    int64_t (*rows)[256];  // the byte counts of each segment, or null
};

static int isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The bytes at the start of the slice that complete a well-formed UTF-8 sequence begun before it
// (the slice before checks that sequence); 0 when its first byte begins a sequence, or when its
// leading continuation bytes belong to none: then they are bad where they stand, or a bad byte lies
// before them.
static int64_t owedContinuation(const ScanSlice* slice) {
    const uint8_t* p = slice->data[0];
    int64_t available = slice->end - slice->start + slice->after;
    if (available <= 0 || !isContinuation(p[0])) return 0;
    for (int64_t back = 1; back <= 3 && back <= slice->before; back++) {
        if (isContinuation(p[-back])) continue;
        Utf8Decoder d = {};
        for (int64_t i = -back; i < available; i++) {
            Utf8Step step = utf8Feed(&d, p[i]);
            if (step == Utf8Char) return d.held > back ? d.held - back : 0;
            if (step != Utf8More) return 0;
        }
        return 0;
    }
    return 0;
}

// Checks the UTF-8 sequences that begin in the slice: from its first byte that is no owed
// continuation, through the end of the last sequence, which may reach into the bytes after it.
static void checkUtf8(CountPart* part, const ScanSlice* slice, int64_t contentEnd) {
    // A worker's slices come in content order: once it found a bad byte, later ones cannot be first.
    if (part->firstNotUtf8 >= 0) return;
    const uint8_t* p = slice->data[0];
    const int64_t n = slice->end - slice->start;
    int64_t skip = owedContinuation(slice);
    if (skip >= n) return;
    Utf8Check check = utf8CheckStart();
    utf8CheckBlock(&check, p + skip, n - skip, slice->start + skip);
    for (int64_t i = 0; i < slice->after && check.firstBad < 0 && check.decoder.wanted > 0; i++)
        utf8CheckBlock(&check, p + n + i, 1, slice->end + i);
    if (check.decoder.wanted > 0 && slice->end + slice->after >= contentEnd) utf8CheckEnd(&check);
    if (check.firstBad >= 0) part->firstNotUtf8 = check.firstBad;
    if (check.multiByte) part->multiByte = 1;
}

// Counts the readable bytes start..end - 1 of a slice that holds unreadable ones, run by run: each
// run is counted as a text of its own (a run starts a word; no UTF-8 sequence spans a gap), and the
// byte counts leave the unreadable bytes out.
static void countReadableRuns(CountWork* work, const ScanSlice* slice) {
    CountPart* part = &work->parts[slice->worker];
    const uint8_t* p = slice->data[0];
    for (int64_t at = slice->start; at < slice->end;) {
        int64_t first = -1;
        int64_t bad = sliceUnreadable(slice, 0, at, slice->end, &first);
        int64_t stop = bad > 0 ? first : slice->end;
        if (stop > at) {
            if (work->countWords) {
                part->counter.previousSeparates = at == slice->start && slice->before > 0 ? separatesWords(p[-1]) : 1;
                countText(&part->counter, p + (at - slice->start), stop - at);
                if (part->firstNotUtf8 < 0) {
                    Utf8Check check = utf8CheckStart();
                    utf8CheckBlock(&check, p + (at - slice->start), stop - at, at);
                    if (check.firstBad >= 0) part->firstNotUtf8 = check.firstBad;
                    if (check.multiByte) part->multiByte = 1;
                }
            }
            for (int64_t from = at; work->rows && from < stop;) {
                int32_t s = segmentOf(work->length, work->segments, from);
                int64_t end = segmentStart(work->length, work->segments, s + 1);
                if (end > stop) end = stop;
                int64_t counts[256] = {};
                countByteValues(counts, p + (from - slice->start), end - from);
                for (int v = 0; v < 256; v++)
                    if (counts[v]) __atomic_fetch_add(&work->rows[s][v], counts[v], __ATOMIC_RELAXED);
                from = end;
            }
        }
        if (bad <= 0) break;
        // The unreadable run: to the end of its piece (in the file's offsets), within the slice.
        int64_t runEnd = ((first + slice->origin[0]) / ReadPiece + 1) * ReadPiece - slice->origin[0];
        if (runEnd > slice->end) runEnd = slice->end;
        part->unreadable += runEnd - first;
        if (part->firstUnreadable < 0 || first < part->firstUnreadable) part->firstUnreadable = first;
        if (!part->readError) part->readError = slice->unreadable[0].error;
        at = runEnd;
    }
}

static int countSlice(void* context, const ScanSlice* slice) {
    CountWork* work = (CountWork*)context;
    const uint8_t* p = slice->data[0];
    if (slice->unreadable[0].count) {
        countReadableRuns(work, slice);
        return 0;
    }
    if (work->countWords) {
        CountPart* part = &work->parts[slice->worker];
        TextCounter* c = &part->counter;
        // The byte before the slice decides whether its first byte starts a word.
        c->previousSeparates = slice->before > 0 ? separatesWords(p[-1]) : 1;
        countText(c, p, slice->end - slice->start);
        checkUtf8(part, slice, work->length);
    }
    // The slice in pieces that end at segment borders; each piece's counts join its segment's.
    for (int64_t at = slice->start; work->rows && at < slice->end;) {
        int32_t s = segmentOf(work->length, work->segments, at);
        int64_t stop = segmentStart(work->length, work->segments, s + 1);
        if (stop > slice->end) stop = slice->end;
        int64_t counts[256] = {};
        countByteValues(counts, p + (at - slice->start), stop - at);
        for (int v = 0; v < 256; v++)
            if (counts[v]) __atomic_fetch_add(&work->rows[s][v], counts[v], __ATOMIC_RELAXED);
        at = stop;
    }
    return 0;
}

ScanStatus scanCount(const ScanSource* source, const ScanControl* control, ScanCounts* counts, ByteProfile* profile,
                     ScanUnreadable* unreadable) {
    CountWork* work = (CountWork*)calloc(1, sizeof(CountWork));
    if (!work) return ScanFailed;
    work->countWords = counts != nullptr;
    for (CountPart& part : work->parts) {
        part.counter = TextCounter{0, 0, 1};
        part.firstNotUtf8 = ScanNone;
        part.multiByte = 0;
        part.unreadable = 0;
        part.firstUnreadable = ScanNone;
        part.readError = 0;
    }
    work->length = source->length;
    work->segments = segmentCountFor(source->length);
    if (profile && work->segments > 0) {
        work->rows = (int64_t(*)[256])calloc((size_t)work->segments, sizeof *work->rows);
        if (!work->rows) {
            free(work);
            return ScanFailed;
        }
    }
    adviseSequential(source);
    ScanPass pass = passOver(source, 0, source->length, countSlice, work);
    pass.before = 3;  // the word before a slice, and the start of a UTF-8 sequence that reaches into it
    pass.after = 3;   // the end of a sequence that begins in the slice
    ScanStatus status = scanRun(&pass, control, nullptr);
    if (counts) {
        *counts = ScanCounts{0, 0, ScanNone, 0};
        for (const CountPart& part : work->parts) {
            counts->lineFeeds += part.counter.lineFeeds;
            counts->words += part.counter.words;
            if (part.firstNotUtf8 >= 0 && (counts->firstNotUtf8 < 0 || part.firstNotUtf8 < counts->firstNotUtf8))
                counts->firstNotUtf8 = part.firstNotUtf8;
            counts->multiByte |= part.multiByte;
        }
    }
    if (unreadable) {
        *unreadable = ScanUnreadable{0, ScanNone, 0};
        for (const CountPart& part : work->parts) {
            unreadable->bytes += part.unreadable;
            if (part.firstUnreadable >= 0 &&
                (unreadable->first < 0 || part.firstUnreadable < unreadable->first)) {
                unreadable->first = part.firstUnreadable;
                unreadable->error = part.readError;
            }
        }
    }
    if (profile && status == ScanFinished) {
        memset(profile, 0, sizeof *profile);
        profile->length = work->length;
        profile->segmentCount = work->segments;
        for (int32_t s = 0; s < work->segments; s++) {
            for (int v = 0; v < 256; v++) profile->counts[v] += work->rows[s][v];
            profile->entropy[s] = entropyValue(work->rows[s]);
            profile->mainClass[s] = (uint8_t)mainClassOf(work->rows[s]);
        }
    }
    free(work->rows);
    free(work);
    return status;
}

struct alignas(64) FoundPart {
    int64_t offset;
    int32_t unreadable;  // offset is the first unreadable byte in the search's way, not a match
    int32_t error;
};

// The first and the last unreadable byte of source 0 in from..to - 1 of a slice; -1 for none.
static void unreadableBounds(const ScanSlice* slice, int64_t from, int64_t to, int64_t* first, int64_t* last) {
    *first = *last = -1;
    if (!slice->unreadable[0].count) return;
    const int64_t origin = slice->origin[0];
    for (int32_t i = 0; i < slice->unreadable[0].count; i++) {
        int64_t a = slice->unreadable[0].start[i] - origin;
        int64_t b = slice->unreadable[0].end[i] - origin;
        if (a < from) a = from;
        if (b > to) b = to;
        if (a >= b) continue;
        if (*first < 0 || a < *first) *first = a;
        if (b - 1 > *last) *last = b - 1;
    }
}

struct FindWork {
    const SearchPattern* pattern;
    FoundPart found[ScanMaxWorkers];
};

// A slice holds the starts start..end - 1; the bytes after it, up to the pattern's length less one,
// complete a match at its end.
// An unreadable byte in the slice's way stops the search there: forward, a match wholly before the
// first unreadable byte is found first; backward, one that starts after the last.
static int findForwardSlice(void* context, const ScanSlice* slice) {
    FindWork* work = (FindWork*)context;
    FoundPart* part = &work->found[slice->worker];
    int64_t count = slice->end - slice->start + slice->after;
    int64_t firstBad, lastBad;
    unreadableBounds(slice, slice->start, slice->start + count, &firstBad, &lastBad);
    if (firstBad >= 0) count = firstBad - slice->start;
    const uint8_t* hit = count > 0 ? firstMatch(work->pattern, slice->data[0], (size_t)count) : nullptr;
    part->unreadable = !hit && firstBad >= 0;
    if (!hit && firstBad < 0) return 0;
    part->offset = hit ? slice->start + (hit - slice->data[0]) : firstBad;
    part->error = slice->unreadable[0].error;
    return 1;
}

static int findBackwardSlice(void* context, const ScanSlice* slice) {
    FindWork* work = (FindWork*)context;
    FoundPart* part = &work->found[slice->worker];
    int64_t count = slice->end - slice->start + slice->after;
    int64_t firstBad, lastBad;
    unreadableBounds(slice, slice->start, slice->start + count, &firstBad, &lastBad);
    const int64_t skip = lastBad >= 0 ? lastBad + 1 - slice->start : 0;
    int64_t last = count > skip ? lastMatch(work->pattern, slice->data[0] + skip, count - skip) : -1;
    part->unreadable = last < 0 && lastBad >= 0;
    if (last < 0 && lastBad < 0) return 0;
    part->offset = last >= 0 ? slice->start + skip + last : lastBad;
    part->error = slice->unreadable[0].error;
    return 1;
}

// ---- Regular expressions: the starts of a slice in content order, the slice shown with the bytes
// before it that look-behinds read and the bytes after it that its matches may reach.

enum RegexGoal : int32_t { RegexFirst = 0, RegexLast = 1, RegexCount = 2 };

struct alignas(64) RegexPart {
    RegexMatcher* matcher;  // made by the worker on its first slice
    int64_t found;          // its result: the first or last start, or the count
    int32_t unreadable;     // found is the unreadable byte in the search's way, not a match
    int32_t error;
};

struct RegexWork {
    const SearchPattern* pattern;
    int64_t from, to;       // the starts looked for
    int64_t length;         // the content's
    int32_t goal;
    int32_t failed;         // a matcher could not be made
    int64_t* steps;         // counting: the starts of each step of stepSize bytes from `from` on, or null
    int64_t stepSize;
    RegexPart parts[ScanMaxWorkers];
};

// The starts lo..hi - 1 of a slice, in content order, handed to `each` until it returns 0: the
// matches are looked for in the slice's bytes from..to - 1 (a run of them that could be read) alone,
// so that none reads a byte outside them. Returns 0 when no matcher could be made, else 1.
template <class Each>
static int eachRegexStart(RegexWork* work, const ScanSlice* slice, int64_t from, int64_t to, int64_t lo, int64_t hi,
                          Each each) {
    RegexPart* part = &work->parts[slice->worker];
    if (!part->matcher) part->matcher = regexMatcherNew();
    if (!part->matcher) {
        __atomic_store_n(&work->failed, 1, __ATOMIC_RELAXED);
        return 0;
    }
    const uint8_t* data = slice->data[0] + (from - slice->start);
    const int64_t n = to - from;
    // A run that starts after an unreadable byte starts no line that is known.
    const int32_t place = (from == 0 ? RegexLineStart : 0) | (to >= work->length ? RegexContentEnd : 0);
    if (lo < from) lo = from;
    if (hi > to) hi = to;
    for (int64_t s = lo - from; s < hi - from;) {
        s = regexSearch(work->pattern->regex, work->pattern->regexUtf8, part->matcher, data, n, s, hi - from, place,
                        nullptr);
        if (s < 0 || !each(from + s)) break;
        s++;
    }
    return 1;
}

// The readable runs of source 0 within from..to - 1 of a slice, as pairs of bounds into runs (room
// for MaxUnreadablePieces + 1 of them). Returns their number.
static int32_t readableRuns(const ScanSlice* slice, int64_t from, int64_t to, int64_t (*runs)[2]) {
    int32_t count = 0;
    for (int64_t at = from; at < to;) {
        int64_t first = -1;
        const int64_t stop = sliceUnreadable(slice, 0, at, to, &first) > 0 ? first : to;
        if (stop > at) {
            runs[count][0] = at;
            runs[count++][1] = stop;
        }
        if (stop >= to) break;
        // Past the unreadable run: to the end of its piece, in the file's offsets.
        at = ((first + slice->origin[0]) / ReadPiece + 1) * ReadPiece - slice->origin[0];
    }
    return count;
}

// Adds a slice's starts to the steps they lie in, one addition a step.
struct StepTally {
    int64_t* steps;
    int64_t stepSize, origin;
    int64_t step = -1, count = 0;
    void add(int64_t start) {
        if (!steps) return;
        const int64_t k = (start - origin) / stepSize;
        if (k != step) flush();
        step = k;
        count++;
    }
    void flush() {
        if (steps && step >= 0 && count) __atomic_fetch_add(&steps[step], count, __ATOMIC_RELAXED);
        count = 0;
    }
};

// A slice of a regular expression's pass. The starts it looks at are its own that lie in the
// pass's from..to - 1; the bytes it shows are those before it that look-behinds read and those after
// it that its matches may reach. A match never holds an unreadable byte, nor reads one around it:
// the matches are looked for in the runs of bytes that could be read, each on its own. Forward, an
// unreadable byte in the way (from the first start on) stops the search unless a match lies wholly
// before it; backward, unless one starts after it.
static int regexSlice(void* context, const ScanSlice* slice) {
    RegexWork* work = (RegexWork*)context;
    RegexPart* part = &work->parts[slice->worker];
    const int64_t base = slice->start - slice->before, top = slice->end + slice->after;
    const int64_t lo = slice->start > work->from ? slice->start : work->from;
    const int64_t hi = slice->end < work->to ? slice->end : work->to;
    if (lo >= hi) return 0;  // no start of its own: its bytes are seen by the slices before it
    int64_t firstBad = -1, lastBad = -1, lastBefore = -1, unused;
    if (slice->unreadable[0].count) {
        unreadableBounds(slice, lo, top, &firstBad, &lastBad);
        unreadableBounds(slice, base, lo, &unused, &lastBefore);
    }
    if (work->goal == RegexFirst) {
        int64_t first = -1;
        eachRegexStart(work, slice, lastBefore >= 0 ? lastBefore + 1 : base, firstBad >= 0 ? firstBad : top, lo,
                       firstBad >= 0 && firstBad < work->to ? firstBad : hi, [&](int64_t s) {
                           first = s;
                           return 0;
                       });
        if (first < 0 && firstBad >= 0) {
            part->found = firstBad;
            part->unreadable = 1;
            part->error = slice->unreadable[0].error;
            return 1;
        }
        if (first < 0) return 0;
        part->found = first;
        part->unreadable = 0;
        return 1;
    }
    if (work->goal == RegexLast) {
        int64_t last = -1;
        const int64_t from = lastBad >= 0 ? lastBad + 1 : lastBefore >= 0 ? lastBefore + 1 : base;
        eachRegexStart(work, slice, from, top, lo, hi, [&](int64_t s) {
            last = s;
            return 1;
        });
        if (last < 0 && lastBad >= 0) {
            part->found = lastBad;
            part->unreadable = 1;
            part->error = slice->unreadable[0].error;
            return 1;
        }
        if (last < 0) return 0;
        part->found = last;
        part->unreadable = 0;
        return 1;
    }
    StepTally tally{work->steps, work->stepSize, work->from};
    int64_t count = 0;
    auto counted = [&](int64_t s) {
        count++;
        tally.add(s);
        return 1;
    };
    if (!slice->unreadable[0].count) {
        eachRegexStart(work, slice, base, top, lo, hi, counted);
    } else {
        int64_t runs[MaxUnreadablePieces + 1][2];
        const int32_t n = readableRuns(slice, base, top, runs);
        for (int32_t r = 0; r < n; r++) eachRegexStart(work, slice, runs[r][0], runs[r][1], lo, hi, counted);
    }
    tally.flush();
    part->found += count;
    return 0;
}

// Runs a regular expression's pass over the starts from..to - 1; its matches may reach up to
// RegexMatchLimit bytes past to, within the content. Returns the pass's status with the work done.
static ScanStatus regexPass(const ScanSource* source, int64_t from, int64_t to, const ScanControl* control,
                            RegexWork* work, int32_t* hit) {
    const int64_t begin = from - RegexLookBehind > 0 ? from - RegexLookBehind : 0;
    const int64_t end = source->length - to > RegexMatchLimit ? to + RegexMatchLimit : source->length;
    work->from = from;
    work->to = to;
    work->length = source->length;
    ScanPass pass = passOver(source, begin, end, regexSlice, work);
    pass.before = RegexLookBehind;
    pass.after = RegexMatchLimit;
    pass.backward = work->goal == RegexLast;
    // Slices smaller by what they show around them, so that the workers' buffers stay the size
    // every other pass uses.
    ScanControl own = control ? *control : ScanControl{0, 0, nullptr, nullptr};
    if (own.sliceSize <= 0 && defaultSliceSize <= 0) own.sliceSize = ScanSliceSize - RegexMatchLimit - RegexLookBehind;
    ScanStatus status = scanRun(&pass, &own, hit);
    for (RegexPart& part : work->parts) {
        regexMatcherFree(part.matcher);
        part.matcher = nullptr;
    }
    if (status != ScanCancelled && work->failed) status = ScanFailed;
    return status;
}

static int64_t findRegex(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                         const ScanControl* control, int32_t backward, ScanUnreadable* unreadable) {
    if (begin < 0) begin = 0;
    if (end > source->length) end = source->length;
    if (begin >= end) return ScanNone;
    RegexWork* work = (RegexWork*)calloc(1, sizeof(RegexWork));
    if (!work) return ScanNone;
    work->pattern = pattern;
    work->goal = backward ? RegexLast : RegexFirst;
    int32_t hit = -1;
    ScanStatus status = regexPass(source, begin, end, control, work, &hit);
    int64_t result = status == ScanCancelled ? ScanStopped : status == ScanFound ? work->parts[hit].found : ScanNone;
    if (status == ScanFound && work->parts[hit].unreadable) {
        if (unreadable) *unreadable = ScanUnreadable{1, result, work->parts[hit].error};
        result = ScanUnreadableStop;
    }
    free(work);
    return result;
}

static int64_t findPattern(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                           const ScanControl* control, int32_t backward, ScanUnreadable* unreadable) {
    if (pattern->regex) return findRegex(source, begin, end, pattern, control, backward, unreadable);
    const int32_t n = pattern->length;
    if (begin < 0) begin = 0;
    if (end > source->length) end = source->length;
    if (n <= 0 || end - begin < n) return ScanNone;
    FindWork work;
    work.pattern = pattern;
    ScanPass pass = passOver(source, begin, end, backward ? findBackwardSlice : findForwardSlice, &work);
    pass.after = n - 1;
    pass.backward = backward;
    int32_t hit = -1;
    ScanStatus status = scanRun(&pass, control, &hit);
    if (status == ScanCancelled) return ScanStopped;
    if (status != ScanFound) return ScanNone;
    if (work.found[hit].unreadable) {
        if (unreadable) *unreadable = ScanUnreadable{1, work.found[hit].offset, work.found[hit].error};
        return ScanUnreadableStop;
    }
    return work.found[hit].offset;
}

int64_t scanFindForward(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                        const ScanControl* control, ScanUnreadable* unreadable) {
    return findPattern(source, begin, end, pattern, control, 0, unreadable);
}

int64_t scanFindBackward(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                         const ScanControl* control, ScanUnreadable* unreadable) {
    return findPattern(source, begin, end, pattern, control, 1, unreadable);
}

int64_t sliceUnreadable(const ScanSlice* slice, int32_t k, int64_t from, int64_t to, int64_t* first) {
    const UnreadablePieces* bad = &slice->unreadable[k];
    int64_t total = 0;
    *first = -1;
    const int64_t origin = slice->origin[k];
    for (int32_t i = 0; i < bad->count; i++) {
        int64_t a = bad->start[i] - origin, b = bad->end[i] - origin;
        if (a < from) a = from;
        if (b > to) b = to;
        if (a >= b) continue;
        if (*first < 0 || a < *first) *first = a;
        total += b - a;
    }
    return total;
}

// ---- Counting matches

struct alignas(64) CountedPart {
    int64_t count;
};

struct MatchCountWork {
    const SearchPattern* pattern;
    int64_t from, to;
    int64_t* steps;
    int64_t stepSize;
    CountedPart parts[ScanMaxWorkers];
};

static int countFixedSlice(void* context, const ScanSlice* slice) {
    MatchCountWork* work = (MatchCountWork*)context;
    const SearchPattern* pattern = work->pattern;
    const uint8_t* p = slice->data[0];
    const int64_t starts = (slice->end < work->to ? slice->end : work->to) - slice->start;
    const int64_t count = slice->end - slice->start + slice->after;
    StepTally tally{work->steps, work->stepSize, work->from};
    int64_t found = 0;
    for (int64_t at = 0; at < starts;) {
        const uint8_t* hit = firstMatch(pattern, p + at, (size_t)(count - at));
        if (!hit || hit - p >= starts) break;
        at = hit - p;
        int64_t bad = -1;
        if (slice->unreadable[0].count &&
            sliceUnreadable(slice, 0, slice->start + at, slice->start + at + pattern->length, &bad) > 0) {
            // No match holds an unreadable byte: on from the end of its run (the end of its piece).
            at = ((bad + slice->origin[0]) / ReadPiece + 1) * ReadPiece - slice->origin[0] - slice->start;
            continue;
        }
        found++;
        tally.add(slice->start + at);
        at++;
    }
    tally.flush();
    work->parts[slice->worker].count += found;
    return 0;
}

int64_t scanCountMatches(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                         const ScanControl* control, int64_t* steps, int64_t stepSize) {
    if (begin < 0) begin = 0;
    if (end > source->length) end = source->length;
    if (pattern->length <= 0 || begin >= end) return 0;
    if (stepSize <= 0) steps = nullptr;
    if (pattern->regex) {
        RegexWork* work = (RegexWork*)calloc(1, sizeof(RegexWork));
        if (!work) return ScanCountFailed;
        work->pattern = pattern;
        work->goal = RegexCount;
        work->steps = steps;
        work->stepSize = stepSize;
        ScanStatus status = regexPass(source, begin, end, control, work, nullptr);
        int64_t total = 0;
        for (const RegexPart& part : work->parts) total += part.found;
        free(work);
        return status == ScanCancelled ? ScanStopped : status == ScanFailed ? ScanCountFailed : total;
    }
    const int32_t n = pattern->length;
    if (end - begin < 1) return 0;
    MatchCountWork work;
    memset(&work, 0, sizeof work);
    work.pattern = pattern;
    work.from = begin;
    // Starts up to end - 1 whose matches end within the content.
    work.to = end < source->length - (n - 1) ? end : source->length - (n - 1);
    if (work.to <= begin) return 0;
    work.steps = steps;
    work.stepSize = stepSize;
    const int64_t passEnd = work.to + (n - 1);
    ScanPass pass = passOver(source, begin, passEnd, countFixedSlice, &work);
    pass.after = n - 1;
    ScanStatus status = scanRun(&pass, control, nullptr);
    if (status == ScanCancelled) return ScanStopped;
    if (status == ScanFailed) return ScanCountFailed;
    int64_t total = 0;
    for (const CountedPart& part : work.parts) total += part.count;
    return total;
}

// ---- Counting a byte value

struct ByteCountWork {
    uint8_t value;
    int64_t begin;
    int64_t* steps;
    int64_t stepSize;
    CountedPart parts[ScanMaxWorkers];
};

static int countByteSlice(void* context, const ScanSlice* slice) {
    ByteCountWork* work = (ByteCountWork*)context;
    int64_t found = 0;
    // The slice in pieces that end at step borders; each piece's count joins its step's.
    for (int64_t at = slice->start; at < slice->end;) {
        int64_t stop = slice->end;
        int64_t step = -1;
        if (work->steps) {
            step = (at - work->begin) / work->stepSize;
            const int64_t next = work->begin + (step + 1) * work->stepSize;
            if (next < stop) stop = next;
        }
        const int64_t n = countByte(slice->data[0] + (at - slice->start), stop - at, work->value);
        if (step >= 0 && n) __atomic_fetch_add(&work->steps[step], n, __ATOMIC_RELAXED);
        found += n;
        at = stop;
    }
    work->parts[slice->worker].count += found;
    return 0;
}

int64_t scanCountByte(const ScanSource* source, int64_t begin, int64_t end, uint8_t value, const ScanControl* control,
                      int64_t* steps, int64_t stepSize) {
    if (begin < 0) begin = 0;
    if (end > source->length) end = source->length;
    if (begin >= end) return 0;
    ByteCountWork work;
    memset(&work, 0, sizeof work);
    work.value = value;
    work.begin = begin;
    work.steps = stepSize > 0 ? steps : nullptr;
    work.stepSize = stepSize;
    ScanPass pass = passOver(source, begin, end, countByteSlice, &work);
    ScanStatus status = scanRun(&pass, control, nullptr);
    if (status == ScanCancelled) return ScanStopped;
    if (status == ScanFailed) return ScanCountFailed;
    int64_t total = 0;
    for (const CountedPart& part : work.parts) total += part.count;
    return total;
}

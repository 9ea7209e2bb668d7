// Block-parallel decoding of an xz file. The plan comes from the index at the file's end (liblzma's
// file information decoder, which walks every stream and the padding between them backwards) and
// from each block's header. Workers take the blocks in file order; each decodes its block with a
// block decoder of its own and writes the bytes at the block's offset in the copy, piece by piece.
// The calling thread watches: it tells the workers when the view lets the copy go further, and ends
// when every block is in, a block failed with all before it in, or the stream closes.
//
// Sections:
//   1. The plan
//   2. The workers
//   3. The watch
#include "content/xz_blocks.h"
#include "content/decode.h"
#include "content/io.h"
#include "content/scanners.h"

#include <errno.h>
#include <lzma.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. The plan

struct XzBlock {
    int64_t fileOffset;    // where its header begins in the file
    int64_t totalSize;     // its header, compressed data, padding and check
    int64_t unpaddedSize;  // the same without the padding, as the index holds it
    int64_t offset;        // where its bytes begin in the content
    int64_t size;          // the bytes it decodes to
    int32_t check;         // its stream's lzma_check
};

struct XzPlan {
    XzBlock* blocks;
    int32_t count;
    int32_t workers;
    int64_t size;
};

// The index may take this much memory: room for a few hundred thousand blocks.
static const uint64_t IndexMemory = 16u << 20;
// Files of more blocks than this are decoded as a stream: reading every header first would hold up
// the first page.
static const int64_t MostBlocks = 1 << 16;
// Each worker reads this much compressed input at a time and writes decoded pieces of this size.
static const int64_t InputPiece = 32 << 10;
static const int64_t OutputPiece = 64 << 10;
// What a worker takes beside its decoder: its two buffers and the pages of its stack.
static const int64_t WorkerOverhead = InputPiece + OutputPiece + (64 << 10);
// A block header is at most this long.
static const int64_t HeaderMost = 1024;
// Reading the index stops after this many steps whatever the file holds.
static const int32_t IndexStepsMost = 1 << 24;

// Reads count bytes at offset. Returns 1 when all were read, 0 on an error or a short file (errno
// then 0).
static int readExactly(int fd, uint8_t* bytes, int64_t count, int64_t offset) {
    int32_t error = 0;
    if (readAt(fd, bytes, count, offset, &error) == count) return 1;
    errno = error > 0 ? error : 0;
    return 0;
}

// The combined index of every stream of the file, or null when it cannot be read or is not valid.
static lzma_index* readIndex(int fd, int64_t fileSize) {
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&strm, &index, IndexMemory, (uint64_t)fileSize) != LZMA_OK) return nullptr;
    uint8_t buffer[16384];
    int64_t at = 0;  // where the next read begins
    lzma_ret r = LZMA_OK;
    for (int32_t steps = 0; r == LZMA_OK && steps < IndexStepsMost; steps++) {
        if (strm.avail_in == 0) {
            int64_t want = fileSize - at < (int64_t)sizeof buffer ? fileSize - at : (int64_t)sizeof buffer;
            if (want <= 0 || !readExactly(fd, buffer, want, at)) break;
            strm.next_in = buffer;
            strm.avail_in = (size_t)want;
            at += want;
        }
        r = lzma_code(&strm, LZMA_RUN);
        if (r == LZMA_SEEK_NEEDED) {
            at = (int64_t)strm.seek_pos;
            strm.avail_in = 0;
            r = LZMA_OK;
        }
    }
    lzma_end(&strm);
    if (r == LZMA_STREAM_END) return index;
    if (index) lzma_index_end(index, nullptr);
    return nullptr;
}

static void freeFilters(lzma_filter* filters) {
    for (int32_t i = 0; i < LZMA_FILTERS_MAX && filters[i].id != LZMA_VLI_UNKNOWN; i++) {
        free(filters[i].options);
        filters[i].options = nullptr;
    }
}

// Reads and decodes the header of block b into *block (filters the room for its filter chain, to be
// freed with freeFilters on success), checking that it names both sizes and that they are the
// index's. Returns LZMA_OK, or the library's result (LZMA_DATA_ERROR where the header and the index
// differ); *unread is 1 when the header's bytes could not be read (errno set, 0 where the file ends
// before them), else 0.
static lzma_ret readBlockHeader(int fd, const XzBlock* b, lzma_block* block, lzma_filter* filters, int32_t* unread) {
    memset(block, 0, sizeof *block);
    *unread = 0;
    uint8_t header[HeaderMost];
    int64_t want = b->totalSize < HeaderMost ? b->totalSize : HeaderMost;
    if (want < 1) return LZMA_DATA_ERROR;
    if (!readExactly(fd, header, want, b->fileOffset)) {
        *unread = 1;
        return LZMA_DATA_ERROR;
    }
    block->version = 1;
    block->check = (lzma_check)b->check;
    block->header_size = lzma_block_header_size_decode(header[0]);
    block->filters = filters;
    if (header[0] == 0 || (int64_t)block->header_size > want) return LZMA_DATA_ERROR;
    lzma_ret r = lzma_block_header_decode(block, nullptr, header);
    if (r != LZMA_OK) return r;
    if (block->compressed_size == LZMA_VLI_UNKNOWN || block->uncompressed_size == LZMA_VLI_UNKNOWN ||
        (int64_t)block->uncompressed_size != b->size)
        r = LZMA_DATA_ERROR;
    if (r == LZMA_OK) r = lzma_block_compressed_size(block, (lzma_vli)b->unpaddedSize);
    if (r != LZMA_OK) freeFilters(filters);
    return r;
}

// The memory a worker's decoder touches for block: the library's figure, with the dictionary only
// as large as the block's bytes where it is larger (its pages beyond them are never written).
static int64_t decoderMemory(const lzma_filter* filters, int64_t blockSize) {
    uint64_t usage = lzma_raw_decoder_memusage(filters);
    if (usage == UINT64_MAX) return -1;
    int64_t memory = (int64_t)usage;
    for (int32_t i = 0; i < LZMA_FILTERS_MAX && filters[i].id != LZMA_VLI_UNKNOWN; i++) {
        if (filters[i].id != LZMA_FILTER_LZMA2 && filters[i].id != LZMA_FILTER_LZMA1) continue;
        int64_t dictionary = (int64_t)((const lzma_options_lzma*)filters[i].options)->dict_size;
        if (dictionary > blockSize && memory > dictionary) memory -= dictionary - blockSize;
    }
    return memory;
}

XzPlan* planXzBlocks(int source, int64_t fileSize, int64_t memory, int32_t cores) {
    if (fileSize <= 0) return nullptr;
    lzma_index* index = readIndex(source, fileSize);
    if (!index) return nullptr;
    const lzma_vli count = lzma_index_block_count(index);
    XzPlan* plan = nullptr;
    if (count >= 2 && count <= (lzma_vli)MostBlocks) {
        plan = new XzPlan();
        plan->count = 0;
        plan->size = (int64_t)lzma_index_uncompressed_size(index);
        plan->blocks = (XzBlock*)calloc((size_t)count, sizeof(XzBlock));
        int ok = plan->blocks != nullptr;
        int64_t most = 0;  // the most memory one block's decoder takes
        lzma_index_iter iter;
        lzma_index_iter_init(&iter, index);
        while (ok && !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
            XzBlock* b = &plan->blocks[plan->count++];
            b->fileOffset = (int64_t)iter.block.compressed_file_offset;
            b->totalSize = (int64_t)iter.block.total_size;
            b->unpaddedSize = (int64_t)iter.block.unpadded_size;
            b->offset = (int64_t)iter.block.uncompressed_file_offset;
            b->size = (int64_t)iter.block.uncompressed_size;
            ok = iter.stream.flags != nullptr;
            if (!ok) break;
            b->check = (int32_t)iter.stream.flags->check;
            lzma_block block;
            lzma_filter filters[LZMA_FILTERS_MAX + 1];
            int32_t unread = 0;
            ok = readBlockHeader(source, b, &block, filters, &unread) == LZMA_OK;
            if (!ok) break;
            int64_t need = decoderMemory(filters, b->size);
            freeFilters(filters);
            ok = need >= 0;
            if (need > most) most = need;
        }
        int64_t fit = memory / (most + WorkerOverhead);
        int64_t workers = fit < cores ? fit : cores;
        if (workers > (int64_t)count) workers = (int64_t)count;
        plan->workers = (int32_t)workers;
        if (!ok || plan->count != (int32_t)count || workers < 2) {
            closeXzPlan(plan);
            plan = nullptr;
        }
    }
    lzma_index_end(index, nullptr);
    return plan;
}

void closeXzPlan(XzPlan* plan) {
    if (!plan) return;
    free(plan->blocks);
    delete plan;
}

int64_t xzPlanSize(const XzPlan* plan) { return plan->size; }

int32_t xzPlanWorkers(const XzPlan* plan) { return plan->workers; }

// ---------------------------------------------------------------------------------------------
// 2. The workers

struct XzRun;

struct XzWorker {
    XzRun* run;
    pthread_t thread;
    int32_t started;
    lzma_stream strm;     // one block decoder after another
    uint8_t* in;          // InputPiece bytes
    uint8_t* out;         // OutputPiece bytes
    int64_t pausedAt;     // the content offset it waits to write at, or -1 (under the run's lock)
};

struct XzRun {
    const XzPlan* plan;
    int source, copy;
    const XzBlockHost* host;
    pthread_mutex_t lock;  // guards all below but the atomics
    pthread_cond_t changed;
    int32_t next;          // the next block to take
    int32_t front;         // the first block not wholly in the copy
    int32_t busy;          // workers decoding, not waiting
    int32_t idle;          // workers waiting for the limit to pass the next block
    int64_t* done;         // each block's bytes in the copy
    uint8_t* finished;     // each block wholly in
    int64_t firstBinary;   // the content offset of the first byte written that makes it binary
    int64_t published;     // the prefix the host was told of
    XzBlocksOutcome failedAs;  // how the failed block failed: damaged, a read or a write
    int32_t failedError;   // the errno of the failed block's read or write, else 0
    char reason[128];      // the library's words when the failed block is damaged
    std::atomic<int32_t> failed;  // the first block in file order that failed, or the count
    std::atomic<int32_t> stop;
    XzWorker* workers;
};

// Tells the host of the prefix in the copy with no gap, when it grew. Called with the lock held.
static void publish(XzRun* run) {
    const XzPlan* plan = run->plan;
    while (run->front < plan->count && run->finished[run->front]) run->front++;
    int64_t prefix = run->front < plan->count ? plan->blocks[run->front].offset + run->done[run->front] : plan->size;
    if (prefix <= run->published) return;
    run->published = prefix;
    run->host->published(run->host->context, prefix, run->firstBinary < prefix);
}

// Block k failed as how says (damaged, a read or a write), with the errno of a read or a write, or
// else with reason. The first failure in file order counts; blocks after it are no longer decoded.
// Called with the lock held.
static void failBlock(XzRun* run, int32_t k, XzBlocksOutcome how, int32_t error, const char* reason) {
    if (k >= run->failed.load()) return;
    run->failed.store(k);
    run->failedAs = how;
    run->failedError = error;
    snprintf(run->reason, sizeof run->reason, "%s", reason);
    pthread_cond_broadcast(&run->changed);
    run->host->wake(run->host->context);
}

// 1 when the worker of block k is to stop: the run stops, the stream closes or a block before k failed.
static int stopping(XzRun* run, int32_t k) {
    return run->stop.load(std::memory_order_acquire) || run->failed.load(std::memory_order_acquire) < k ||
           run->host->closing(run->host->context);
}

// Writes count decoded bytes of block k after the *written it has in the copy, and counts them.
// Returns 1, or 0 when a write failed (the failure recorded, with what went in counted).
static int writePiece(XzRun* run, int32_t k, const uint8_t* bytes, int64_t count, int64_t* written) {
    const XzBlock* b = &run->plan->blocks[k];
    int64_t binary = firstNonText(bytes, count);
    int32_t writeErrno = 0;
    int64_t at = *written;
    while (at < *written + count) {
        ssize_t n = pwrite(run->copy, bytes + (at - *written), (size_t)(*written + count - at), (off_t)(b->offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeErrno = n == 0 ? ENOSPC : errno;
            break;
        }
        at += n;
    }
    pthread_mutex_lock(&run->lock);
    if (binary < at - *written && b->offset + *written + binary < run->firstBinary)
        run->firstBinary = b->offset + *written + binary;
    *written = at;
    run->done[k] = at;
    if (writeErrno) failBlock(run, k, XzBlocksWriteFailed, writeErrno, "");
    publish(run);
    pthread_mutex_unlock(&run->lock);
    return writeErrno == 0;
}

// Waits while the copy may not take the byte at offset yet (the view has not needed that far).
// Returns 0 when the worker is to stop instead.
static int waitForRoom(XzWorker* w, int32_t k, int64_t offset) {
    XzRun* run = w->run;
    const XzBlockHost* host = run->host;
    if (offset < host->limit(host->context)) return 1;
    pthread_mutex_lock(&run->lock);
    run->busy--;
    w->pausedAt = offset;
    host->wake(host->context);
    while (!stopping(run, k) && offset >= host->limit(host->context)) pthread_cond_wait(&run->changed, &run->lock);
    w->pausedAt = -1;
    run->busy++;
    pthread_mutex_unlock(&run->lock);
    return !stopping(run, k);
}

// Block k could not be read on (errno set, 0 where the file ends, cut after the plan was made): it
// fails with the read's errno, or where the file ends as the stream decoder fails at a cut. Called
// without the lock.
static void failRead(XzRun* run, int32_t k) {
    const int32_t error = errno;
    pthread_mutex_lock(&run->lock);
    if (error) failBlock(run, k, XzBlocksReadFailed, error, "");
    else failBlock(run, k, XzBlocksDamaged, 0, "unexpected end of input");
    pthread_mutex_unlock(&run->lock);
}

// Decodes block k into the copy. A failure is recorded; a stop leaves the block unfinished.
static void decodeBlock(XzWorker* w, int32_t k) {
    XzRun* run = w->run;
    const XzBlock* b = &run->plan->blocks[k];
    lzma_block block;
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    int32_t unread = 0;
    lzma_ret r = readBlockHeader(run->source, b, &block, filters, &unread);
    if (unread) {
        failRead(run, k);
        return;
    }
    if (r == LZMA_OK) {
        r = lzma_block_decoder(&w->strm, &block);
        freeFilters(filters);
    }
    int64_t inAt = b->fileOffset + block.header_size, inEnd = b->fileOffset + b->totalSize;
    int64_t written = 0;
    w->strm.avail_in = 0;
    while (r == LZMA_OK) {
        if (stopping(run, k) || !waitForRoom(w, k, b->offset + written)) return;
        if (w->strm.avail_in == 0 && inAt < inEnd) {
            int64_t want = inEnd - inAt < InputPiece ? inEnd - inAt : InputPiece;
            if (!readExactly(run->source, w->in, want, inAt)) {
                failRead(run, k);
                return;
            }
            run->host->read(run->host->context, want);
            w->strm.next_in = w->in;
            w->strm.avail_in = (size_t)want;
            inAt += want;
        }
        w->strm.next_out = w->out;
        w->strm.avail_out = (size_t)OutputPiece;
        r = lzma_code(&w->strm, inAt == inEnd ? LZMA_FINISH : LZMA_RUN);
        int64_t made = OutputPiece - (int64_t)w->strm.avail_out;
        if (made > 0 && !writePiece(run, k, w->out, made, &written)) return;
    }
    pthread_mutex_lock(&run->lock);
    if (r == LZMA_STREAM_END && written == b->size) run->finished[k] = 1;
    else failBlock(run, k, XzBlocksDamaged, 0, xzErrorText(r == LZMA_STREAM_END ? LZMA_DATA_ERROR : r));
    publish(run);
    pthread_mutex_unlock(&run->lock);
}

// A worker: takes the next block while the copy may hold its start, decodes it, and so on, until no
// block is left to take or the run stops.
static void* workerMain(void* argument) {
    XzWorker* w = (XzWorker*)argument;
    XzRun* run = w->run;
    const XzBlockHost* host = run->host;
    pthread_mutex_lock(&run->lock);
    for (;;) {
        const int32_t last = run->failed.load() < run->plan->count ? run->failed.load() : run->plan->count;
        if (run->stop.load() || run->next >= last || host->closing(host->context)) break;
        if (run->plan->blocks[run->next].offset >= host->limit(host->context)) {
            run->idle++;
            host->wake(host->context);
            pthread_cond_wait(&run->changed, &run->lock);
            run->idle--;
            continue;
        }
        const int32_t k = run->next++;
        run->busy++;
        pthread_mutex_unlock(&run->lock);
        decodeBlock(w, k);
        pthread_mutex_lock(&run->lock);
        run->busy--;
        host->wake(host->context);
    }
    host->wake(host->context);
    pthread_mutex_unlock(&run->lock);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 3. The watch

// While some worker waits for the limit and the copy does not wait for the view as a whole, the
// watch looks at the limit this often (the view's needs wake it only while nothing decodes).
static const int32_t WatchIntervalMs = 10;

static std::atomic<XzWorkerStart> workerStart{nullptr};

void setXzWorkerStart(XzWorkerStart start) { workerStart.store(start, std::memory_order_release); }

static int startWorker(XzWorker* w) {
    XzWorkerStart start = workerStart.load(std::memory_order_acquire);
    return start ? start(&w->thread, workerMain, w) : pthread_create(&w->thread, nullptr, workerMain, w);
}

// The lowest offset a worker waits for the limit to pass: a paused worker's, or the next block's
// while a worker waits to take it; INT64_MAX when no worker waits. Called with the lock held.
static int64_t lowestWait(const XzRun* run) {
    int64_t at = INT64_MAX;
    const int32_t last = run->failed.load() < run->plan->count ? run->failed.load() : run->plan->count;
    if (run->idle > 0 && run->next < last) at = run->plan->blocks[run->next].offset;
    for (int32_t i = 0; i < run->plan->workers; i++)
        if (run->workers[i].pausedAt >= 0 && run->workers[i].pausedAt < at) at = run->workers[i].pausedAt;
    return at;
}

// The offset the copy waits at for the view when nothing decodes and every worker waits for the
// limit to pass a byte at or past it; -1 when the copy does not wait for the view. Called with the
// lock held.
static int64_t heldAt(const XzRun* run, int64_t limit) {
    if (run->busy > 0) return -1;
    int64_t at = INT64_MAX;
    const int32_t last = run->failed.load() < run->plan->count ? run->failed.load() : run->plan->count;
    if (run->next < last) at = run->plan->blocks[run->next].offset;
    for (int32_t i = 0; i < run->plan->workers; i++)
        if (run->workers[i].pausedAt >= 0 && run->workers[i].pausedAt < at) at = run->workers[i].pausedAt;
    return at != INT64_MAX && at >= limit ? at : -1;
}

XzBlocksOutcome runXzBlocks(const XzPlan* plan, int source, int copy, const XzBlockHost* host, char* reason,
                            int64_t reasonSize, int32_t* error) {
    assert(plan && plan->workers >= 1 && reasonSize > 0);
    reason[0] = 0;
    *error = 0;
    XzRun run;
    run.plan = plan;
    run.source = source;
    run.copy = copy;
    run.host = host;
    pthread_mutex_init(&run.lock, nullptr);
    pthread_cond_init(&run.changed, nullptr);
    run.next = run.front = run.busy = run.idle = 0;
    run.done = (int64_t*)calloc((size_t)plan->count, sizeof(int64_t));
    run.finished = (uint8_t*)calloc((size_t)plan->count, 1);
    run.firstBinary = INT64_MAX;
    run.published = 0;
    run.failedAs = XzBlocksDamaged;
    run.failedError = 0;
    run.reason[0] = 0;
    run.failed.store(plan->count);
    run.stop.store(0);
    run.workers = (XzWorker*)calloc((size_t)plan->workers, sizeof(XzWorker));
    int32_t started = 0;
    if (run.done && run.finished && run.workers) {
        for (int32_t i = 0; i < plan->workers; i++) {
            run.workers[i].run = &run;
            run.workers[i].strm = LZMA_STREAM_INIT;
            run.workers[i].pausedAt = -1;
        }
        for (int32_t i = 0; i < plan->workers; i++) {
            XzWorker* w = &run.workers[i];
            w->in = (uint8_t*)malloc((size_t)InputPiece);
            w->out = (uint8_t*)malloc((size_t)OutputPiece);
            if (!w->in || !w->out || startWorker(w) != 0) break;
            w->started = 1;
            started++;
        }
    }
    XzBlocksOutcome outcome = XzBlocksEnded;
    pthread_mutex_lock(&run.lock);
    for (;;) {
        if (started == 0) {
            outcome = XzBlocksNotStarted;  // nothing was decoded: the stream decoder takes the file
            break;
        }
        if (host->closing(host->context)) {
            outcome = XzBlocksClosed;
            break;
        }
        const int32_t failed = run.failed.load();
        if (run.front >= plan->count) break;
        if (run.front == failed) {
            outcome = run.failedAs;
            *error = run.failedError;
            snprintf(reason, (size_t)reasonSize, "%s", run.reason);
            break;
        }
        // Workers that may go on are told whatever the limit was at the last look: it may have
        // gone back and on again between two looks (the view's reading on ended and began again).
        const int64_t limit = host->limit(host->context);
        const int64_t waitsAt = lowestWait(&run);
        if (waitsAt < limit) pthread_cond_broadcast(&run.changed);
        // While a worker waits for the limit and the copy does not wait for the view as a whole,
        // the view's needs do not wake the watch: it looks again soon.
        const int64_t held = heldAt(&run, limit);
        const int32_t timeout = held < 0 && waitsAt != INT64_MAX ? WatchIntervalMs : -1;
        pthread_mutex_unlock(&run.lock);
        host->wait(host->context, held, timeout);
        pthread_mutex_lock(&run.lock);
    }
    run.stop.store(1);
    pthread_cond_broadcast(&run.changed);
    pthread_mutex_unlock(&run.lock);
    for (int32_t i = 0; run.workers && i < plan->workers; i++) {
        XzWorker* w = &run.workers[i];
        if (w->started) pthread_join(w->thread, nullptr);
        lzma_end(&w->strm);
        free(w->in);
        free(w->out);
    }
    // Blocks after the end of what was decoded may have left bytes past it: the copy ends where its
    // content does.
    if (outcome == XzBlocksDamaged || outcome == XzBlocksReadFailed || outcome == XzBlocksWriteFailed ||
        outcome == XzBlocksClosed) {
        int ignored = ftruncate(copy, (off_t)run.published);
        (void)ignored;
    }
    free(run.workers);
    free(run.done);
    free(run.finished);
    pthread_cond_destroy(&run.changed);
    pthread_mutex_destroy(&run.lock);
    return outcome;
}

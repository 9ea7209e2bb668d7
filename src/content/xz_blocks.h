// Block-parallel decoding of an xz file: the blocks, found through the index at the file's end, are
// decoded by several workers at once, each writing its block's bytes into the copy at the block's
// own offset, while the copy's length (what may be shown) is the prefix decoded without a gap.
// It knows no view: what it needs of the stream it decodes for is asked through an XzBlockHost.
#pragma once
#include <pthread.h>

#include <cstdint>

struct XzPlan;

// What the workers of one file may take together (dictionaries and buffers): the program as a
// whole stays within 64 MiB.
const int64_t XzBlocksMemory = 58LL << 20;

// Reads the index (all streams, stream padding between them) from the end of source, a regular
// file of fileSize bytes read with positioned reads (readAt), and the block headers, and sizes the workers: as many as
// fit memory (each one dictionary, as its blocks' headers name, and small buffers), at most cores
// and one a block. Returns the plan, or null when the file is not to be decoded by blocks and is to
// be decoded from its start as a stream: no valid index (a cut or damaged end, bytes after the last
// stream), fewer than two blocks, a block header without its sizes or with sizes that differ from
// the index, a header that cannot be read, or room for fewer than two workers.
XzPlan* planXzBlocks(int source, int64_t fileSize, int64_t memory, int32_t cores);
void closeXzPlan(XzPlan* plan);
// The bytes the file decodes to, by its index.
int64_t xzPlanSize(const XzPlan* plan);
// The workers the plan decodes with (two or more).
int32_t xzPlanWorkers(const XzPlan* plan);

// What decoding by blocks needs of the stream it decodes for. Each function may be called from any
// worker at any time while runXzBlocks runs.
struct XzBlockHost {
    void* context;
    // The copy may hold the bytes before this offset now: a block that begins at or past it waits.
    int64_t (*limit)(void* context);
    // 1 once the stream is closing: the workers stop between two pieces.
    int32_t (*closing)(void* context);
    // The decoded bytes before count are in the copy (count only grows); binary is 1 when a byte
    // among them makes the content binary.
    void (*published)(void* context, int64_t count, int32_t binary);
    // count more bytes of the compressed file were read.
    void (*read)(void* context, int64_t count);
    // Waits until wake is called or the view needs more; for at most timeoutMs (-1: no limit).
    // heldAt >= 0: nothing decodes until the limit passes heldAt (the copy waits for the view).
    void (*wait)(void* context, int64_t heldAt, int32_t timeoutMs);
    // Ends a wait soon.
    void (*wake)(void* context);
};

// How runXzBlocks ended.
enum XzBlocksOutcome : int32_t {
    XzBlocksEnded = 0,       // every block decoded: the copy holds xzPlanSize bytes
    XzBlocksDamaged = 1,     // a block is damaged: the copy holds what was decoded before it
    XzBlocksWriteFailed = 2, // the copy could not grow: *error holds the errno
    XzBlocksClosed = 3,      // the stream closed before the end
    XzBlocksReadFailed = 4,  // a read of the file failed: the copy holds what was decoded before
                             // the block, *error holds the errno
    XzBlocksNotStarted = 5,  // no worker could be started: nothing was decoded, the file is to be
                             // decoded as a stream
};

// Decodes the plan's blocks of source into copy (pwrite at each block's offset) on the plan's
// workers and the calling thread's watch, until every block is in, a block fails, or the host
// closes. The bytes published are always a prefix of the file's content with no gap. Returns the
// outcome, with the library's words in reason (reasonSize bytes) when a block is damaged or the file
// ended before a block's end (cut after the plan was made: "unexpected end of input"), and the errno
// in *error when a read or a write failed.
XzBlocksOutcome runXzBlocks(const XzPlan* plan, int source, int copy, const XzBlockHost* host, char* reason,
                            int64_t reasonSize, int32_t* error);

// The one way the workers are started: pthread_create, or for tests a starter that fails. Null
// restores pthread_create. Set it only while no decoding by blocks runs.
typedef int (*XzWorkerStart)(pthread_t* thread, void* (*main)(void*), void* argument);
void setXzWorkerStart(XzWorkerStart start);

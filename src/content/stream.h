// Streams: standard input, and files whose size cannot be trusted (procfs, sysfs, a size of 0),
// copied by a reader thread into an unnamed temporary file that the view reads through its usual
// window. The copy runs a bounded distance ahead of what the view needs, as a pager reads; the
// copy's progress, its end and its errors are asked for by the main loop.
#pragma once
#include <cstdint>
#include "content/decode.h"
#include "content/io.h"

struct Stream;

// The title and path of a view of standard input.
extern const char StandardInputTitle[];

// What a stream has done so far.
struct StreamProgress {
    int64_t copied;           // bytes in the copy
    int32_t sawBinary;        // a byte below 32 other than TAB, LF, CR arrived
    int32_t ended;            // the input ended, or the copy stopped
    int32_t error;            // why the copy stopped (errno, or StreamSpaceLimit), 0 at the input's end
    int64_t inputRead;        // bytes read of the input (the compressed bytes, when it is decoded)
    CompressionFormat format; // what the input's first bytes showed it to be, when it is decoded
    int32_t decodeFailed;     // the decoder stopped on damage or a cut (reason says why)
    char reason[128];         // the decoder's words when it failed, else ""
    int32_t held;             // the copy waits, ReadAhead past what the view has needed
    int64_t spaceLimit;       // the most the copy may hold
};

// The copy runs at most this many bytes past the farthest byte the view has needed, unless the view
// reads on.
const int64_t ReadAhead = 64LL << 20;
// StreamProgress.error when the copy reached its space limit: half of the space that was free in
// its folder when it started.
const int32_t StreamSpaceLimit = -1;

// Makes a temporary file in folder that has no name (O_TMPFILE), or, when unnamed files are refused
// there or allowUnnamed is 0, one created under a fresh name and unlinked at once. Returns the
// descriptor (read and write), or -1 with errno set.
int makeTemporaryFile(const char* folder, int allowUnnamed);
// Starts copying source (owned by the stream afterwards) into a new temporary file in $TMPDIR, else
// /tmp. Returns the stream, with the copy's descriptor (owned by the caller) in *copy; null with
// errno set when no temporary file could be made or no thread started (source is closed then).
Stream* openStream(int source, int* copy);
// The same, with the input's first bytes deciding: compressed input (gzip, xz, zstd, bzip2, lz4) is
// decoded into the copy, anything else copied as it is.
Stream* openDecodingStream(int source, int* copy);
// The same for a regular file read from its start: an xz file with an index of several blocks is
// decoded by blocks on several threads, as far as the view needs (the bytes in the copy always those
// before a point, with no gap).
Stream* openDecodingFileStream(int source, int* copy);
// The progress so far; the bytes counted are in the copy when this returns.
void streamProgress(Stream* stream, StreamProgress* out);
// The view has needed the bytes before end: the copy may run ReadAhead past it.
void streamNeed(Stream* stream, int64_t end);
// on: the copy reads on to the input's end (End, find, statistics, following); off: only ReadAhead
// past what the view needs again, so reading stops where it stands.
void streamReadOn(Stream* stream, int32_t on);
// The words for a stream's error: "temporary space limit", or the system's text of an errno.
const char* streamErrorText(int32_t error);
// Waits until the first bytes or the end have arrived, for at most ms milliseconds. Returns 1 when
// they have.
int waitForFirstData(Stream* stream, int32_t ms);
// Stops the reader at once (whatever the writer at the other end does) and releases everything but
// the copy's descriptor. A reader held in a read that does not return within 100 ms (a stalled
// network mount) is left to stop, and to release the stream, when its read returns: closing never
// waits longer.
void closeStream(Stream* stream);

// 1 when descriptor 0 holds something to view: a pipe, a socket, a regular file or a block device,
// or a file of procfs or sysfs (not a terminal, another character device, a folder or nothing).
int standardInputViewable();

// The alignment of two contents X and Y: equal runs and hunks, worked out from the start as far as
// it is asked for, kept for looking back, looked up by offset and by cell, and resynchronised after
// inserted, deleted or changed blocks. Used by the comparison, its panes and pictures, and --diff.
//
// Read from the start of both contents, the alignment is a row of cells: an equal run of e bytes
// is e cells, each holding one byte of X and the equal byte of Y; a hunk takes x bytes of X and y
// bytes of Y (x + y > 0) and is max(x, y) cells, its first min(x, y) holding a changed pair and the
// rest a byte of the longer side only.
//
// Quality: where both contents are at most AlignMinimalSize bytes and at most AlignMinimalCost
// bytes are left unmatched, the alignment is minimal (no alignment leaves fewer bytes unmatched).
// Elsewhere, at a mismatch, a short edit is found by a bounded diff of the next few KiB; a longer
// one through content-defined fingerprints of both contents within AlignWindow bytes, so that an
// inserted, deleted or changed block of up to 64 MiB between at least 4 KiB of agreeing bytes on
// either side is found as exactly that block. Beyond that the alignment may leave more bytes
// unmatched than it need, and it is always true: equal runs are equal, and every byte of both
// contents is in it once, in order.
#pragma once
#include <cstdint>
#include "view/scan.h"

const int64_t AlignMinimalSize = 1 << 20;
const int64_t AlignMinimalCost = 20000;
// How far past a mismatch the fingerprints look in each content.
const int64_t AlignWindow = (64 << 20) + (64 << 10);

// x bytes of X from offset x on against y bytes of Y from y on; cell is the index of its first cell.
struct AlignHunk {
    int64_t x, xLength;
    int64_t y, yLength;
    int64_t cell;
};

// Hands a hunk over as it is found (for a caller that does not keep them). Returns 1 to go on, 0 to
// stop (the extension then ends as cancelled).
typedef int (*AlignSink)(void* context, const AlignHunk* hunk);

// A read of one of the two contents that failed: the side (0: X, 1: Y; -1: none), the offset in it
// where the bytes that could not be read begin, and the errno (0: the content ended before its
// length, it shrank).
struct AlignReadError {
    int32_t side = -1;
    int32_t error = 0;
    int64_t at = -1;
};

struct Alignment {
    ScanSource x, y;
    AlignHunk* hunks;         // the hunks found so far, in order (none kept with a sink)
    int64_t count, capacity;
    int64_t hunkTotal;        // hunks found so far, kept or handed over
    int64_t doneX, doneY;     // all of X[0, doneX) and Y[0, doneY) is aligned, and no further
    int64_t doneCell;         // the cells of that
    int32_t finished;         // both contents are aligned to their ends
    int32_t failed;           // no memory, or a read failed: the alignment stops where it is
    AlignReadError readError; // the read that failed, if one did (no byte that could not be read is
                              // ever taken for equal or aligned)
    AlignSink sink;
    void* sinkContext;
    uint8_t* work;            // the buffers of one step, freed when it finishes
};

enum AlignStatus : int32_t { AlignFinished = 1, AlignReached = 2, AlignCancelled = 3, AlignFailed = 0 };

// Begins the alignment of x against y (nothing aligned yet); with a sink, hunks go there instead of
// into the list. Memory contents must stay valid and descriptors open while it is used.
void alignmentBegin(Alignment* a, const ScanSource& x, const ScanSource& y, AlignSink sink, void* sinkContext);
// Frees the hunk list and the work buffers.
void alignmentEnd(Alignment* a);
// Extends the alignment until it reaches past X offset untilX or cell untilCell (whichever comes
// first; -1 for either: no such limit) or to the ends of both. progress is asked now and then with
// the share of X aligned. Returns AlignFinished (all of both aligned), AlignReached (the limit is
// passed), AlignCancelled (progress or the sink said so: what was found is kept), AlignFailed (no
// memory, or a read failed: readError says which).
AlignStatus alignmentExtend(Alignment* a, int64_t untilX, int64_t untilCell, ScanProgress progress, void* context);

// What one cell holds: a byte of both (equal or changed) or of one only; an offset is -1 where that
// side has no byte.
enum AlignCellKind : uint8_t { CellEqual = 0, CellChanged = 1, CellOnlyX = 2, CellOnlyY = 3, CellNone = 4 };
struct AlignCell {
    int64_t x, y;
    AlignCellKind kind;
};
// The cells from cell on, count of them, into out, from what is aligned so far: cells past doneCell
// are CellNone with both offsets -1. Returns the number of cells that are aligned (at most count).
int64_t alignmentCells(const Alignment* a, int64_t cell, int64_t count, AlignCell* out);
// The kinds of the cells from cell (at least 0) on, count of them, into kinds (CellNone past what is
// aligned; kinds has room for count + 16 bytes), and in *nextX and *nextY the offsets of the first
// byte of X and of Y at or after that cell (the bytes of each side in the cells before it): a side's
// offsets follow by counting the cells that hold its bytes. Returns the number of cells that are
// aligned (at most count).
int64_t alignmentKinds(const Alignment* a, int64_t cell, int64_t count, uint8_t* kinds, int64_t* nextX,
                       int64_t* nextY);
// The cell that holds X's byte at offset x (or, for a byte no aligned cell holds yet, -1); for an
// offset at or past X's length, the first cell after all of X's bytes.
int64_t alignmentCellOfX(const Alignment* a, int64_t x);
// The index of the first kept hunk whose first cell is at or after cell (count when there is none).
int64_t alignmentHunkFrom(const Alignment* a, int64_t cell);
// The total number of cells, once finished.
int64_t alignmentCellTotal(const Alignment* a);

// For tests and fuzzing: contents up to this many bytes each get the minimal diff (0: the built-in
// AlignMinimalSize); a small size sends small contents along the walk of large ones.
void alignmentSetMinimalSize(int64_t bytes);

// The minimal alignment of x[0, n) and y[0, m) in memory, its hunks handed to sink in order (their
// cells counted from 0), when at most maxCost bytes are left unmatched and the work stays within
// what maxCost allows. Returns the bytes left unmatched, or -1 when that is more than maxCost (or the
// work would be too long), -2 when the sink said stop, -3 when there is no memory.
int64_t alignMinimal(const uint8_t* x, int64_t n, const uint8_t* y, int64_t m, int64_t maxCost, AlignSink sink,
                     void* context);

// The comparing at equal offsets in the same terms: the runs of differing bytes of x and y within
// the shorter length, each a hunk of as many bytes on both sides, then the tail of the longer as one
// hunk with 0 bytes on the other side; handed to sink in order. progress is asked now and then with
// the share done. Returns the number of hunks, -2 when progress or the sink said stop, -1 when a
// read failed (then in *readError, if given; its side is -1 otherwise) or there was no memory.
int64_t sameOffsetHunks(const ScanSource& x, const ScanSource& y, AlignSink sink, void* context, ScanProgress progress,
                        void* progressContext, AlignReadError* readError = nullptr);

// Whole-content passes on every core: a fixed pool of workers, started on first use, takes the slices
// of a range of content in order, reads each into the worker's own buffer with positioned reads, and
// hands it to the pass; the calling thread waits without spinning and polls the progress. On top of
// it, the passes themselves: classification, the statistics (lines, words, the UTF-8 check, the byte
// profile), and finding a pattern forward and backward. The difference scans of a comparison are
// passes of view/compare.cpp over two sources.
#pragma once
#include <cstdint>
#include "content/io.h"

struct ByteProfile;    // view/byte_profile.h
struct SearchPattern;  // view/pattern.h

const int32_t ScanMaxWorkers = 16;
// The bytes of one slice (and so of one read; half of it from each of two sources); with one read
// buffer a worker, the workers hold about ScanMaxWorkers x this much.
const int64_t ScanSliceSize = 256 << 10;
// Contents smaller than this are scanned on the calling thread: threads would cost more than they save.
const int64_t ScanThreadedMinimum = 8 << 20;
// The calling thread asks the progress callback this often while the workers scan; scanning alone,
// it asks after the first slice that ends this long after the last question.
const int32_t ScanPollMs = 25;

// Asked now and then during a long pass with the share done (0..100). Returns 1 to go on, 0 to cancel.
typedef int (*ScanProgress)(void* context, int32_t percent);

// The share done of done bytes out of total (0..100; 100 when total is 0), for totals up to the
// largest offset without overflow.
inline int32_t percentOf(int64_t done, int64_t total) {
    return total > 0 ? (int32_t)((__int128)done * 100 / total) : 100;
}

// What a pass reads: a text in memory, or a descriptor read with positioned reads. Bytes a file no
// longer has (it shrank since length was measured) read as 0. The pass's offset p reads the source's
// byte p + origin (two sources compared at a shift); origin + the pass's begin is never below 0.
struct ScanSource {
    const uint8_t* memory;  // the content, or null
    int fd;                 // the descriptor when memory is null
    int64_t length;         // the content's length
    int64_t origin = 0;     // unless the pass reads this source shifted
};

// How a pass is run. A null control means the defaults: ScanSliceSize, workers chosen by size, no
// progress.
struct ScanControl {
    int64_t sliceSize;      // bytes a slice; 0 for ScanSliceSize
    int32_t workers;        // 0: all of the pool, or the calling thread alone under ScanThreadedMinimum;
                            // n: at most n workers whatever the size (1: the calling thread)
    ScanProgress progress;  // or null
    void* context;
};

// One slice as a pass sees it: its own bytes start..end - 1, readable at data[k][0..end - start - 1]
// for each source k, with `before` bytes readable ahead of them and `after` bytes past them (within
// the range of the pass).
struct ScanSlice {
    UnreadablePieces unreadable[2]; // the pieces of each source that could not be read (their bytes are
                              // UnreadableFill), in the file's offsets
    int64_t origin[2];        // each source's origin
    int32_t worker;         // 0..workers - 1: which worker runs it (for state of the worker's own)
    int64_t index;          // the slice's number in content order
    int64_t start, end;
    const uint8_t* data[2];
    int64_t before, after;
};

// The bytes of source k in from..to - 1 that the slice's reads could not read, and through first the
// offset of the first of them (-1 when there is none). Pieces are ReadPiece bytes in the file, so an
// unreadable run reaches to the end of its piece.
int64_t sliceUnreadable(const ScanSlice* slice, int32_t k, int64_t from, int64_t to, int64_t* first);

// Visits one slice. Returns 1 when it holds what the pass looks for: slices after it in the pass's
// order are then skipped, those before it are all visited.
typedef int (*ScanVisit)(void* context, const ScanSlice* slice);

// A pass over the range begin..end - 1 of one or two sources, cut into slices.
struct ScanPass {
    ScanSource sources[2];
    int32_t sourceCount;    // 1 or 2
    int64_t begin, end;
    int64_t before, after;  // bytes each slice wants to see ahead of its start and past its end
    int32_t backward;       // 1: the slices are taken from the end of the range to its start
    ScanVisit visit;
    void* context;
};

enum ScanStatus : int32_t { ScanFailed = 0, ScanFinished = 1, ScanFound = 2, ScanCancelled = 3 };

// Runs the pass, asking the progress callback once before it begins and then about every ScanPollMs,
// also while a read of the pass waits (a stalled file system): a cancel gives such a read up. Returns ScanFinished when every slice was visited, ScanFound when a visit found what
// it looked for (through hitWorker, if not null, the worker whose visit of the earliest slice in the
// pass's order found it), ScanCancelled when the progress callback said so, ScanFailed when there
// was no memory for a buffer. One pass runs at a time; a pass started from inside a progress
// callback runs on the calling thread.
ScanStatus scanRun(const ScanPass* pass, const ScanControl* control, int32_t* hitWorker);
// Between scanBeginWatch and scanEndWatch the calling thread's reads are watched as the reads of a
// pass with this control are: while a read waits, the progress callback is asked every ScanPollMs,
// and when it cancels, the read is given up (its error ReadGivenUp). Without a progress callback the
// reads are made in place, as long as they take. Watches nest.
struct ScanJob;
struct ScanWatch {
    ScanJob* job;  // the pass watched, or null
    const ScanControl* control;
    ReadWaiter outer;  // the thread's waiter before
    void* outerContext;
    int64_t lastPoll;
    int32_t asking;  // inside the progress callback
};
void scanBeginWatch(ScanWatch* watch, const ScanControl* control);
void scanEndWatch(const ScanWatch* watch);
// One read as readAt makes it, inside a watch of this control.
int64_t scanWatchedRead(int fd, uint8_t* out, int64_t count, int64_t offset, const ScanControl* control,
                        int32_t* error);
// For tests and fuzzing: the slice size and the workers that a pass gets when its control (or no
// control) leaves them at 0, as if its control said so; 0 and 0 restore the built-in choice. Small
// slices put many slice borders into a small content.
void scanSetDefaults(int64_t sliceSize, int32_t workers);
// The number of workers the pool has (started if it was not): the online processors this process
// may run on, at most ScanMaxWorkers, and 1 when threads cannot be started.
int32_t scanWorkers();

// ---- The passes ----

// The bytes a pass could not read: how many, the first and its errno.
struct ScanUnreadable {
    int64_t bytes;
    int64_t first;         // ScanNone when every byte was read
    int32_t error;
};
// Results of offsets: nothing found, or the pass was cancelled.
const int64_t ScanNone = -1;
const int64_t ScanStopped = -2;
const int64_t ScanUnreadableStop = -3;  // a search met an unreadable byte before any match

// The classification of bytes 0..length - 1: the first byte below 32 that is not TAB, LF or CR (the
// content is a text when there is none), and the first and last line feeds (read in full only for a
// text: the pass stops at the first byte that is not text).
struct ScanClassification {
    int64_t firstNonText;   // ScanNone for a text
    int64_t firstFeed;      // ScanNone when there is none
    int64_t lastFeed;
    int64_t firstUnreadable; // the first byte the pass could not read (no byte that is not text); ScanNone
    int32_t readError;      // ... its errno
};
// Returns ScanFinished, ScanCancelled or ScanFailed (the result is then not complete).
// With feedSteps (not null), the line feeds of each step of stepSize bytes are added to
// feedSteps[offset / stepSize] (the caller zeroes it); complete for a text only.
ScanStatus scanClassify(const ScanSource* source, const ScanControl* control, ScanClassification* result,
                        int64_t* feedSteps = nullptr, int64_t stepSize = 0);

// The statistics of bytes 0..length - 1: line feeds and words as a TextCounter fed the whole content
// in order counts them, the UTF-8 validity as a Utf8Check fed it in order finds it, and the byte
// profile (the counts of every byte value, the entropy and main class of each segment).
struct ScanCounts {
    int64_t lineFeeds;
    int64_t words;
    int64_t firstNotUtf8;  // the first byte that begins no well-formed UTF-8 sequence; ScanNone: none
    int32_t multiByte;     // a multi-byte UTF-8 sequence was seen (meaningful when firstNotUtf8 is none)
};
// Counts into counts unless it is null (a binary content has no lines and words) and fills profile
// unless it is null (only when the pass finished: a cancelled one leaves it as it was). Returns
// ScanFinished, ScanCancelled or ScanFailed (the results are then not complete).
// Unreadable bytes are left out of every count and of the profile, and counted into unreadable
// unless it is null.
ScanStatus scanCount(const ScanSource* source, const ScanControl* control, ScanCounts* counts, ByteProfile* profile,
                     ScanUnreadable* unreadable = nullptr);

// The first start of a match of pattern that lies wholly within begin..end - 1, or ScanNone, or
// ScanStopped when cancelled, or ScanUnreadableStop when an unreadable byte comes first in its way
// (the first such byte and its errno then in *unreadable, if given). A regular expression's matches start within begin..end - 1 and end
// within the content.
int64_t scanFindForward(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                        const ScanControl* control, ScanUnreadable* unreadable = nullptr);
// The last such start, or ScanNone, or ScanStopped.
int64_t scanFindBackward(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                         const ScanControl* control, ScanUnreadable* unreadable = nullptr);

// A count that could not be made: no memory for the pass.
const int64_t ScanCountFailed = -3;
// The number of starts s in begin..end - 1 of matches of pattern (overlapping ones included) that
// end within the content; with steps (not null), also the starts of each step of stepSize bytes
// from begin on, added to steps[(s - begin) / stepSize] (the caller zeroes it). Returns the count,
// ScanStopped when cancelled, or ScanCountFailed.
int64_t scanCountMatches(const ScanSource* source, int64_t begin, int64_t end, const SearchPattern* pattern,
                         const ScanControl* control, int64_t* steps = nullptr, int64_t stepSize = 0);

// The number of bytes equal to value in begin..end - 1; with steps (not null), also those of each
// step of stepSize bytes from begin on, added to steps[(offset - begin) / stepSize] (the caller
// zeroes it). Returns the count, ScanStopped when cancelled, or ScanCountFailed.
int64_t scanCountByte(const ScanSource* source, int64_t begin, int64_t end, uint8_t value, const ScanControl* control,
                      int64_t* steps = nullptr, int64_t stepSize = 0);

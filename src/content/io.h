// Reading content: opening a file safely (regular files and block devices only), measuring it, and
// positioned reads. Knows nothing of views.
#pragma once
#include <cstdint>
#include <sys/types.h>

const int32_t PathSize = 4096;          // a path field, NUL included: the system's own limit

// What openContent learned about the file it opened.
struct ContentInfo {
    int64_t size;             // from a seek to the end (block devices report no size in their status)
    uint64_t device, inode;
    int32_t isBlock;          // a block device
    int32_t readAsStream;     // its size cannot be trusted: a file of procfs or sysfs, a regular file
                              // whose size reads as 0, or one that cannot be sought to its end
};

// Opens path for reading, learning the file's type before anything is opened (a look-up that opens
// nothing, then the same file opened for reading), so only a regular file or a block device is ever
// opened: opening a character device can have effects. No FIFO or device is waited on, since none
// is opened; a regular file on a slow or network file system can still take its time to open and
// read. Returns the descriptor with
// *info filled, or -1 with errno set when the path is empty (ENOENT), of 4,096 characters or more
// (ENAMETOOLONG), cannot be opened, is a directory (EISDIR) or names anything else (ErrorFifo,
// ErrorSocket, ErrorCharacterDevice; ENODEV for any other kind).
int openContent(const char* path, ContentInfo* info);
// errno values beyond the system's own, for what is no regular file: a FIFO, a socket, a character
// device.
const int ErrorFifo = 0x10000;
const int ErrorSocket = ErrorFifo + 1;
const int ErrorCharacterDevice = ErrorFifo + 2;
// The errno for a file of this type (st_mode) that cannot be viewed: EISDIR, ErrorFifo, ErrorSocket,
// ErrorCharacterDevice, else ENODEV.
int notViewableError(unsigned mode);
// The words for an errno that an open gave: "not a regular file (a FIFO)", "(a socket)", "(a
// character device)", or the system's text.
const char* openErrorText(int error);
// The same, for callers that need only the size.
int openContent(const char* path, int64_t* size);
// The size of the open content now (fstat, or a seek to the end for a block device); -1 when it
// cannot be measured.
int64_t measureContent(int fd);
// The same from the status the system holds of the file, without asking a network file system's
// server for a fresh one: a measure that does not wait on a stalled mount (it may be a little
// behind the server's; reads tell the rest). -1 when it cannot be measured.
int64_t measureContentHeld(int fd);
// Reads up to count bytes at offset into out, as many reads as it takes. Returns the bytes read;
// fewer than count only at the end of the file or on a read error, which sets *error (if given) to
// its errno; *error is 0 otherwise. On a thread with a read waiter (below) a read may also be given
// up: it then returns 0 with *error ReadGivenUp, and out holds nothing of it.
int64_t readAt(int fd, uint8_t* out, int64_t count, int64_t offset, int32_t* error = nullptr);

// A read that fails is tried again in pieces of this size, aligned to multiples of it in the file,
// so that only the pieces that really fail are unreadable.
const int64_t ReadPiece = 4096;
// What stands in memory for an unreadable byte: not a line feed, not a zero byte, not below 32, so
// that no text ends or changes its lines there. It is never shown or counted as a value.
const uint8_t UnreadableFill = 0xB1;
// Room for every piece of the longest read that lists them (a whole-content pass's slice of 256 KiB
// with the bytes around it, a block of a long byte search), whatever its alignment.
const int32_t MaxUnreadablePieces = 72;
// The pieces a read could not read, as runs: pieces that fail one after another make one run, from
// start[i] (where the first of them stopped giving bytes) to end[i] - 1 (the end of the last piece,
// or of the read), in the file's offsets and in order; and the first failure's errno. A read that
// meets more separate runs than the list holds counts the rest of itself, from the run that finds
// no room on, as unreadable: the last run reaches to the read's end, and the bytes it covers are
// UnreadableFill whether they could be read or not, so that no byte that failed is taken for a
// value.
struct UnreadablePieces {
    int32_t count;            // runs listed, at most MaxUnreadablePieces
    int32_t error;            // 0: every byte was read
    int64_t start[MaxUnreadablePieces];
    int64_t end[MaxUnreadablePieces];
};
// Reads count bytes at offset into out as readAt does; when a read fails, the rest is read again
// piece by piece, and each piece that still fails is filled with UnreadableFill and listed in *bad.
// Returns the bytes read or filled: fewer than count only at the end of the file (a failing piece
// counts to its end, which a read that stays within the content's length never passes); count when
// its runs overflow the list; -1 when a read waiter gave the read up (nothing is listed in *bad then, and out may hold a part of it).
int64_t readPieces(int fd, uint8_t* out, int64_t count, int64_t offset, UnreadablePieces* bad);

// The one positioned read every content read goes through: pread, or for tests a reader that
// injects faults. Null restores pread. Set it only while no read runs.
typedef ssize_t (*PositionedRead)(int fd, void* out, size_t count, off_t offset);
void setPositionedRead(PositionedRead read);
// 1 when fd lies on procfs or sysfs, where sizes say nothing about the content.
int onPseudoFileSystem(int fd);

// ---- Reads that may wait
// The thread that draws the frames must stay answering while a read of a stalled file system takes
// its time. A thread that installs a read waiter has its reads made by a reader thread whenever the
// bytes cannot be had at once (from the page cache); it waits for them up to ReadWaitStartMs, then
// asks the waiter every ReadWaitPollMs until the read returns or the waiter gives it up. A read
// given up is left to its reader thread, which finishes it into a buffer of its own and forgets it:
// nothing the waiting thread owns is touched after it was given up.
const int64_t ReadWaitStartMs = 100;
const int64_t ReadWaitPollMs = 10;
// The error of a read that was given up: no fault of the file, never recorded as one. No errno has
// this value, so that a read the file system itself fails with ECANCELED is a read error as any other.
const int32_t ReadGivenUp = -1;
enum ReadWaitCall : int32_t {
    ReadWaitBegins = 0,  // the read has taken ReadWaitStartMs
    ReadWaitGoesOn = 1,  // every ReadWaitPollMs after that
    ReadWaitEnds = 2,    // the read that was waited for returned, or was given up
};
// Returns 1 to go on waiting, 0 to give the read up (the answer to ReadWaitEnds is not used). It
// must not read content itself.
typedef int (*ReadWaiter)(void* context, ReadWaitCall call);
// The waiter of the calling thread's reads; null: the thread reads as any other, waiting as long
// as a read takes.
void setReadWaiter(ReadWaiter waiter, void* context);
// The calling thread's waiter (null when it has none), its context through *context.
ReadWaiter currentReadWaiter(void** context);
// The reads the waiter gave up on this thread since the last clearReadsGivenUp. While it is not 0,
// every read the waiter would watch is given up at once, unread, so that the work that asked for
// the bytes ends quickly.
int64_t readsGivenUp();
void clearReadsGivenUp();
// Counts one more read given up: a read its caller did not make because readsGivenUp is not 0. A
// caller that refuses a read so counts it, so that whoever watches the count knows that what came
// back holds no bytes of the file.
void countReadGivenUp();
// Between beginDirectReads and endDirectReads (they nest) the thread's reads are made in place and
// waited for as long as they take: the whole-file passes, which show their own progress, and the
// opening of a file.
void beginDirectReads();
void endDirectReads();

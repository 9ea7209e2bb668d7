// The Content record: what one view shows, apart from how it shows it. The open descriptor (the
// file itself, or the copy of a stream), its length, the 64 KiB window read from it or a text held
// in memory, the memos of long searches, the classification, the stream that still fills it and
// whether it is followed.
#pragma once
#include <cstdint>
#include "content/decode.h"
#include "content/io.h"

const int32_t WindowSize = 65536;       // bytes of one file window
const int64_t NoWindow = -1;            // windowStart: a file is open, no window loaded yet
const int64_t InMemoryText = -2;        // windowStart: the content is an in-memory text
// Long byte searches (a line of a gigabyte skipped) read the file in blocks of this size, small
// enough to stay in the processor's cache while a block is scanned. The whole-file passes read in
// slices of their own (view/scan.h).
const int64_t BlockSize = 256 * 1024;

// The last long forward search of a content, and the state of the file it was made on: the same
// search of an unchanged file (same device, inode, size and modification time) has the same result,
// so a line of a gigabyte that every frame skips is read once, not once a frame.
struct SearchMemo {
    int32_t valid;
    int32_t what;             // the byte searched for, and 256 when a zero byte ends the search too
    int32_t zeroFree;         // the searched bytes hold no zero byte (a text file)
    int64_t from, to, result; // forward: from..to - 1; backward: from down to 0
    uint64_t device, inode;
    int64_t size, modified;   // modification time in nanoseconds
};

struct Stream;  // content/stream.h

// File offsets, lengths and counts are 64-bit signed throughout, so files of 2 GiB and more work.
struct Content {
    uint8_t* buffer;          // file window (65,537 bytes) or the in-memory text and its NUL; owned
    uint8_t* spare;           // the next window is read into this one (65,537 bytes), then the two
                              // change places; owned
    int64_t bufferSize;       // bytes allocated at buffer (a window buffer is reused for the next window)
    int64_t windowStart;      // offset of buffer[0]; NoWindow or InMemoryText
    int64_t windowFill;       // bytes the last window read returned (the rest of the window reads as 0)
    int64_t length;           // content length: measured when the file was opened, smaller when it
                              // shrank, larger only when followed or reloaded
    char path[PathSize];      // file path, or the in-memory text's title
    int32_t isText;           // the content is text (no byte below 32 but TAB, LF, CR)
    int32_t utf8;             // the TEXT page of a text decodes UTF-8: set at opening when the content
                              // starts as UTF-8, toggled by the user; it survives mode changes
    SearchMemo forwardMemo;   // the last long search forward, or what the classification found
    SearchMemo backwardMemo;  // the same backward
    int32_t fd;               // the open content (the file itself, or the copy of a stream); -1: none.
                              // Every read of the content goes through it; owned
    uint64_t fileDevice;      // the file the path named when it was opened, to notice a rename
    uint64_t fileInode;
    int32_t reopenable;       // path names the file (standard input has no path to open again)
    int32_t following;        // the content is followed as it grows
    Stream* stream;           // the reader that is still filling the copy, or null; owned
    int32_t contentIsCopy;    // fd is a copy of a stream (standard input, a file of procfs), not the file
    // Called when the length changed by itself (the file shrank, or the content was emptied for want
    // of memory), for whoever lays the content out; or null.
    void (*changed)(Content* content);
    uint32_t windowUnreadable; // bit p: piece p (ReadPiece bytes) of the window holds unreadable bytes,
    int32_t unreadableFrom[WindowSize / ReadPiece]; // ... from this byte of the piece on
    int32_t readError;        // the errno of the first read error met (the lowest offset), 0: none yet
    int64_t readErrorAt;      // ... the first unreadable offset it left
    // Counts the times the bytes may have stopped being what they were (the content was closed or
    // replaced, or it shrank): what was learned of the bytes under one value holds while it stays,
    // over the bytes that were there (growth adds bytes and leaves it).
    uint64_t generation;
    CompressionFormat compression; // the copy holds what a compressed input decodes to, else none
    int64_t compressedSize;   // the compressed input's bytes (read so far, while it is being decoded)

    Content();
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
};

// Closes what the content holds open: its descriptor and its stream; it is no longer followed.
void closeContent(Content* content);
// Measures the file again through the content's descriptor, from the status the system holds (one
// that does not wait on a stalled network file system); when it shrank, length becomes its size,
// the window is let go and changed is called. Every window load does this, and a window read that
// ends before the content's length shrinks it so too. Returns 1 when it shrank.
int noticeShrink(Content* content);
// The byte at pos (0..255), or 0 outside the content. Loads a new window when pos is outside the
// loaded one; when that read is given up (content/io.h), or not made because the thread's reads are
// given up, the loaded window stays, 0 is returned and readsGivenUp counts one more.
int readByteSlow(Content* content, int64_t pos);
inline int readByte(Content* content, int64_t pos) {
    int64_t k = pos - content->windowStart;
    if (content->windowStart >= 0 && k >= 0 && k < WindowSize && pos < content->length) return content->buffer[k];
    return readByteSlow(content, pos);
}
// The content bytes that lie together in memory from pos on: a pointer to the byte at pos, and
// through count the bytes from there to the end of the loaded window or of the content (pos
// included). Loads the window that serves pos when needed. Returns null with count 0 when pos lies
// outside the content (or the content vanished while loading).
const uint8_t* bytesFrom(Content* content, int64_t pos, int64_t* count);
// The same backward: a pointer to the byte at pos, and through count the bytes that end with it
// (pos included), from the start of the loaded window or of the content on.
const uint8_t* bytesBefore(Content* content, int64_t pos, int64_t* count);
// The offset of the first byte equal to value from from to to - 1 (within the content), read as
// readByte reads; -1 when there is none. A byte that could not be read equals no value.
int64_t findByteForward(Content* content, int64_t from, int64_t to, int value);
// The same for the first byte equal to value or to 0 (a line feed or the end of a text, say).
int64_t findByteOrZeroForward(Content* content, int64_t from, int64_t to, int value);
// The offset of the last byte equal to value from from down to 0 (within the content); -1 when
// there is none.
int64_t findByteBackward(Content* content, int64_t from, int value);
// Makes sure a window or the in-memory text holds pos. Returns 1 when it does, 0 when pos is
// outside the content or the content vanished.
int holdPosition(Content* content, int64_t pos);
// A read met an error at offset: readError and readErrorAt keep the first (lowest) of them.
void noteReadError(Content* content, int64_t offset, int32_t error);
// 1 when the byte at pos could not be read (readByte gives UnreadableFill for it, never its value);
// 0 for every byte while no read of the content has failed. Loads the window that serves pos.
int unreadableAt(Content* content, int64_t pos);
// The first byte in from..to - 1 that could not be read, or -1 when every one was (at once while no
// read has failed). Loads the windows that serve the range.
int64_t firstUnreadable(Content* content, int64_t from, int64_t to);
// The first byte in from..to - 1 that was read, or to when none was.
int64_t firstReadable(Content* content, int64_t from, int64_t to);
// Sets map[i] to 1 for each byte from pos on that could not be read, 0 for the others, for count
// bytes. Returns the number of unreadable ones; 0 at once (map untouched) while no read has failed.
int64_t unreadableMap(Content* content, int64_t pos, int64_t count, uint8_t* map);
// The classification of a text found its first and last line feeds (or ScanNone, -1): remembered as
// the results of the searches for them over the whole content, as it is now.
void rememberLineFeeds(Content* content, int64_t firstFeed, int64_t lastFeed);

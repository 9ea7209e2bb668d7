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
    CompressionFormat compression; // the copy holds what a compressed input decodes to, else none
    int64_t compressedSize;   // the compressed input's bytes (read so far, while it is being decoded)

    Content();
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
};

// Closes what the content holds open: its descriptor and its stream; it is no longer followed.
void closeContent(Content* content);

// The FileView record: one thing to look at (a file through a 64 KiB window, or a text in memory),
// with its mode, position, layout, canvas, text screen, prompt and search state.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "view/scan.h"

struct ByteProfile;  // view/byte_profile.h
struct Regex;        // view/regex.h

enum ViewMode : int32_t { TEXT = 0, BIN = 1, HEX = 2, DEC = 3, OCT = 4 };
enum PromptKind : int32_t { PromptNone = 0, PromptGoTo = 1, PromptFind = 2, PromptGoToLine = 3 };

const int32_t WindowSize = 65536;       // bytes of one file window
const int32_t PathSize = 1024;          // path field, NUL included
const int32_t PromptSize = 64;          // promptText (NUL included) and the pattern's field
const int32_t PatternCapacity = PromptSize - 1;  // bytes a search pattern holds at most
const int64_t NoWindow = -1;            // windowStart: a file is open, no window loaded yet
const int64_t InMemoryText = -2;        // windowStart: the view holds an in-memory text
// Long byte searches (a line of a gigabyte skipped) read the file in blocks of this size, small
// enough to stay in the processor's cache while a block is scanned. The whole-file passes read in
// slices of their own (view/scan.h).
const int64_t BlockSize = 256 * 1024;

// The last long forward search of a view's file, and the state of the file it was made on: the same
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

struct Stream;

// File offsets, lengths and counts are 64-bit signed throughout, so files of 2 GiB and more work.
struct FileView {
    uint8_t* buffer;          // file window (65,537 bytes) or the in-memory text and its NUL; owned
    int64_t windowStart;      // offset of buffer[0]; NoWindow or InMemoryText
    int64_t position;         // offset of the first byte of the page
    int64_t length;           // content length: measured when the file was opened, smaller when it
                              // shrank, larger only when followed or reloaded
    char path[PathSize];      // file path, or the in-memory text's title
    int32_t isInternal;       // help and statistics views: nothing can be opened into them
    int32_t gridNumber;       // 1..4 for the grids, 0 for help and statistics
    int32_t isText;           // the content is text (no byte below 32 but TAB, LF, CR)
    ViewMode mode;
    CWin canvas;              // points at the display's pixels; owned
    int32_t fast;             // a Shift key is held this frame
    int32_t columns;          // character columns of the page
    int32_t rows;             // page rows (the status row not counted)
    int32_t binPerLine;
    int32_t hexPerLine;
    int32_t decPerLine;
    int32_t octPerLine;
    char* screen;             // the text screen: screenSize characters and a NUL; owned
    int32_t screenColumns;
    int32_t screenRows;
    int32_t screenSize;
    int32_t cursorColumn;
    int32_t cursorRow;
    int32_t hShift;           // horizontal shift of the page in columns, >= 0
    int32_t promptOpen;
    char promptText[PromptSize];
    int32_t promptCursor;
    PromptKind promptKind;
    int32_t promptAnyCase;    // the find prompt matches text in any case (Tab cycles it)
    int32_t promptRegex;      // the find prompt's text is a regular expression (Tab cycles it)
    char promptMessage[128];  // shown as the prompt's title until the next key (a bad pattern); or empty
    uint8_t pattern[PromptSize]; // the search pattern: patternLength bytes of any value
    uint8_t patternAny[PromptSize]; // 1: the pattern's byte there matches any value (a wildcard)
    int32_t patternLength;    // 0: no search
    int32_t patternAnyCase;   // the pattern's letters match in either case
    int32_t patternIsText;    // the pattern is a text typed in the find prompt: glyph bytes
    Regex* regex;             // the pattern is this regular expression (pattern holds its text); owned
    int64_t windowFill;       // bytes the last window read returned (the rest of the window reads as 0)
    int64_t bufferSize;       // bytes allocated at buffer (a window buffer is reused for the next window)
    SearchMemo forwardMemo;   // the last long search forward, or what the classification found
    SearchMemo backwardMemo;  // the same backward
    int32_t fd;               // the open content (the file itself, or the copy of a stream); -1: none.
                              // Every read of the view goes through it; owned
    uint64_t fileDevice;      // the file the path named when it was opened, to notice a rename
    uint64_t fileInode;
    int32_t reopenable;       // path names the file (standard input has no path to open again)
    int32_t following;        // the view follows its file as it grows
    Stream* stream;           // the reader that is still filling the copy, or null; owned
    int32_t contentIsCopy;    // fd is a copy of a stream (standard input, a file of procfs), not the file
    int32_t utf8;             // the TEXT page of a text decodes UTF-8: set at opening when the content
                              // starts as UTF-8, toggled by the user; it survives mode changes

    FileView(int32_t width, int32_t height, uint32_t* pixels);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
};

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
// *info filled, or -1 with errno set when the path is empty (ENOENT), of 1,024 characters or more
// (ENAMETOOLONG), cannot be opened, is a directory (EISDIR) or names anything else (FIFO, socket,
// character device: ENODEV).
int openContent(const char* path, ContentInfo* info);
// The same, for callers that need only the size.
int openContent(const char* path, int64_t* size);
// The size of the open content now (fstat, or a seek to the end for a block device); -1 when it
// cannot be measured.
int64_t measureContent(int fd);
// Reads up to count bytes at offset into out, as many reads as it takes. Returns the bytes read;
// fewer than count only at the end of the file or on a read error.
int64_t readAt(int fd, uint8_t* out, int64_t count, int64_t offset);
// Lays the view out for a character cell: columns, rows, bytes per line, a blank screen; hShift 0.
void layoutView(FileView* view, int32_t cellWidth, int32_t cellHeight);
// Opens a regular file or block device through openContent and keeps its descriptor for every later
// read. The classification reads a text whole, asking progress (if given) now and then. Returns 1
// when opened; 0 when not, with errno set as openContent sets it (EPERM for the help and statistics
// views, ECANCELED when progress cancelled it), and the view is left as it was.
// The utf8 flag is set when the file is text and its first window is UTF-8 with a multi-byte
// character in it.
int openFile(FileView* view, const char* path, ScanProgress progress = nullptr, void* context = nullptr);
// Makes the open descriptor fd the view's content, under the title path (which is then not opened
// again: standard input), classified from its bytes. The view owns fd afterwards. Returns 1.
int openDescriptor(FileView* view, int fd, const ContentInfo* info, const char* title);
// Makes the opened fd (described by info) the view's content under path: the file itself, or, when
// its size cannot be trusted, a copy of it made as a stream. Returns 1 on success, 0 with errno set
// when no copy could be started (fd is closed then). The view owns fd afterwards.
// The classification asks progress as openFile does; cancelled, fd is closed and errno is ECANCELED.
int adoptFile(FileView* view, int fd, const ContentInfo* info, const char* path, ScanProgress progress = nullptr,
              void* context = nullptr);
// 1 when fd lies on procfs or sysfs, where sizes say nothing about the content.
int onPseudoFileSystem(int fd);
// Closes what the view holds open: its descriptor and its stream.
void closeContent(FileView* view);
// Sets the content's length, and the dump-line geometry that depends on it.
void setContentLength(FileView* view, int64_t length);
// Measures the file again through the view's descriptor; when it shrank, length becomes its size and
// position is clamped as End clamps it. Every window load does this. Returns 1 when it shrank.
int noticeShrink(FileView* view);
// The byte at pos (0..255), or 0 outside the content. Loads a new window when pos is outside the
// loaded one.
int readByteSlow(FileView* view, int64_t pos);
inline int readByte(FileView* view, int64_t pos) {
    int64_t k = pos - view->windowStart;
    if (view->windowStart >= 0 && k >= 0 && k < WindowSize && pos < view->length) return view->buffer[k];
    return readByteSlow(view, pos);
}
// The content bytes that lie together in memory from pos on: a pointer to the byte at pos, and
// through count the bytes from there to the end of the loaded window or of the content (pos
// included). Loads the window that serves pos when needed. Returns null with count 0 when pos lies
// outside the content (or the content vanished while loading).
const uint8_t* bytesFrom(FileView* view, int64_t pos, int64_t* count);
// The same backward: a pointer to the byte at pos, and through count the bytes that end with it
// (pos included), from the start of the loaded window or of the content on.
const uint8_t* bytesBefore(FileView* view, int64_t pos, int64_t* count);
// The offset of the first byte equal to value from from to to - 1 (within the content), read as
// readByte reads; -1 when there is none.
int64_t findByteForward(FileView* view, int64_t from, int64_t to, int value);
// The same for the first byte equal to value or to 0 (a line feed or the end of a text, say).
int64_t findByteOrZeroForward(FileView* view, int64_t from, int64_t to, int value);
// The offset of the last byte equal to value from from down to 0 (within the content); -1 when
// there is none.
int64_t findByteBackward(FileView* view, int64_t from, int value);
// Copies the text and its title into the view; the utf8 flag as openFile sets it. Returns 1 when
// loaded, 0 when there was no memory.
int loadText(FileView* view, const char* title, const char* text);
// The statistics text of the view's content, in a buffer of the operation's own, valid until the
// next call. With a profile, the same pass fills it for the statistics page's pictures (a binary
// file is then read whole too). A file that shrank is counted at its new length. Asks progress (if
// given) now and then during a long count; returns null when it cancelled the count (the profile is
// then not complete).
const char* fileStatistics(FileView* view, ByteProfile* profile = nullptr, ScanProgress progress = nullptr,
                           void* context = nullptr);
// New canvas size and pixels; the font stays, the layout is redone, hShift becomes 0.
void resizeView(FileView* view, int32_t width, int32_t height, uint32_t* pixels);

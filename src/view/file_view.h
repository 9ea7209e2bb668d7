// The FileView record: one thing to look at (a file through a 64 KiB window, or a text in memory),
// with its mode, position, layout, canvas, text screen, prompt and search state.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "content/content.h"
#include "view/pattern.h"
#include "view/scan.h"

struct ByteProfile;  // view/byte_profile.h
struct Regex;        // view/regex.h
struct MatchCount;   // view/search.h
struct LineIndex;    // view/lines.h

enum ViewMode : int32_t { TEXT = 0, BIN = 1, HEX = 2, DEC = 3, OCT = 4 };
enum PromptKind : int32_t { PromptNone = 0, PromptGoTo = 1, PromptFind = 2, PromptGoToLine = 3 };

// What a cell of the text screen shows besides its glyph byte: a glyph of the added font (the
// cell's byte is then the square, which a pipe is given), combining marks drawn over it, or its glyph
// inverted (an ill-formed byte of a UTF-8 text).
enum CellExtraFlags : uint8_t {
    ExtraGlyph = 1,       // glyph is the code point of the added font's glyph shown in the cell
    ExtraRightHalf = 2,   // the cell shows the right half of glyph's wide glyph
    ExtraInverted = 4,    // the cell's glyph byte is drawn in the background colour on the text colour
    ExtraMark0Right = 8,  // marks[0] is a wide mark's right half
    ExtraMark1Right = 16, // marks[1] likewise
    ExtraUnreadable = 32, // the cell shows an unreadable byte: its glyph byte drawn in grey
};
struct CellExtra {
    uint16_t glyph;       // with ExtraGlyph: the code point
    uint16_t marks[2];    // combining marks drawn over the cell; 0: none
    uint8_t flags;
    uint8_t byte;         // the cell's glyph byte while the frame renderer has it blanked
};

// The page over a content: its mode, position, shift, layout, text screen, prompt and pattern.
struct FileView : Content {
    int64_t position;         // offset of the first byte of the page
    int32_t isInternal;       // help and statistics views: nothing can be opened into them
    int32_t gridNumber;       // 1..4 for the grids, 0 for help and statistics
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
    CellExtra* screenExtra;   // what each screen cell shows besides its glyph (screenSize entries); owned
    int32_t screenExtraUsed;  // some entry of screenExtra is not all zero
    int64_t pageUnreadableAt; // the first unreadable offset the last formatted page shows; -1: none
    int64_t searchUnreadableAt; // where the last search that met an unreadable byte stopped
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
    int32_t promptUtf8;       // the prompt text is UTF-8 (the find prompt of a UTF-8 text page), its
                              // cursor a byte offset at a character's start; else one glyph a character
    uint8_t pattern[PromptSize]; // the search pattern: patternLength bytes of any value
    uint8_t patternAny[PromptSize]; // 1: the pattern's byte there matches any value (a wildcard)
    int32_t patternLength;    // 0: no search
    int32_t patternAnyCase;   // the pattern's letters match in either case
    int32_t patternIsText;    // the pattern is a text typed in the find prompt: glyph bytes
    int32_t patternIsUtf8;    // that text is UTF-8, not glyph bytes
    Regex* regex;             // the pattern is this regular expression (pattern holds its text); owned
    MatchCount* matchCount;   // the pattern's matches counted over the content, or null; owned (one
                              // allocation, let go by free)
    LineIndex* lines;         // the line index of the content, or null; owned (let go by free)
    int64_t promptNowLine;    // the go-to-line prompt's line of the page's start
    int32_t showRaw;          // a compressed file is shown as its own bytes, not decoded (key Z); the
                              // choice holds until another file is opened into the view
    int64_t pendingPosition;  // the page goes here once a stream has come this far; -1: nowhere
    int32_t aligned = 0;      // the top pane of an aligned comparison: its status shows ALIGNED

    FileView(int32_t width, int32_t height, uint32_t* pixels);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
};

// Hexadecimal digits that the offset takes beyond the five of "%05X".
int32_t extraOffsetDigits(int64_t offset);
// Sets binPerLine, hexPerLine, decPerLine and octPerLine for the view's columns, rows and length:
// each the most bytes per line (from the mode's maximum, halving) whose line fits into the columns
// with the widest offset any page of the content shows, so that no digit of a cell is ever cut.
// Called by layout and whenever the content's length changes.
void fitDumpLines(FileView* view);
// Brings position back into the content: a position below 0 becomes 0; one at or past the end
// becomes length - 1, and for a text (in every mode) the start of its last line instead, which is
// length itself when the text ends with a line feed (the empty line after it).
void clampPosition(FileView* view);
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
// Sets the content's length, and the dump-line geometry that depends on it.
void setContentLength(FileView* view, int64_t length);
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
// Makes source (owned afterwards) the view's content under path, copied as it arrives: length 0 at
// first, grown as the main loop takes the progress; returns once the first bytes or the end have
// come, or after 200 ms. reopenable: the path names the file (a /proc
// file, say), else it is a title (standard input). Returns 1 on success, 0 with errno set (the view
// unchanged, source closed).
int openStreamView(FileView* view, int source, const ContentInfo* info, const char* path, int32_t reopenable);
// Opens standard input into the view under the title "(standard input)": a regular file or block
// device directly, anything else as a stream.
// Descriptor 0 is given up (it reads /dev/null afterwards), so a writer sees the reader go when the
// view lets it go. Returns 1 on success, 0 with errno set.
int openStandardInput(FileView* view);

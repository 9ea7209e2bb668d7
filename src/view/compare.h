// Comparing two files: the Comparison record (two views on two panes of one frame), its layout, the
// partner that follows the top view, the differences on a page, the next and previous difference,
// and the segments of a byte profile that differ.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "view/alignment.h"
#include "view/byte_profile.h"
#include "view/file_view.h"
#include "view/search.h"

// Two views shown one above the other: top is the view the keys act on, bottom its partner, which
// follows it (mode, font, horizontal shift, position). Each view's canvas is a part of the frame.
struct Comparison {
    FileView* top;
    FileView* bottom;
    CWin frame;               // the whole frame (both panes), for the screenshot
    int32_t topRows;          // screen rows of the top pane; the bottom pane has the rest
    int32_t cellWidth, cellHeight;  // the cell the panes were split for
    // The difference runs of the two whole files, counted once a comparison: their number (-1 not
    // yet) and the run starts in each slice of runSliceSize bytes.
    int64_t runTotal;
    int64_t* runCounts;
    int64_t runSliceSize, runSlices;
    int64_t landedRun;        // the first byte of the run the last N or Shift+N went to
    ScanUnreadable unreadable = {0, -1, 0}; // where the last scan that returned DifferenceUnreadable stopped
    int64_t landedRank;       // while aligned: its rank (1 for the first hunk)
    // Aligned comparing: the alignment of the top file (X) against the bottom one (Y), worked out as
    // far as the pages shown need it; the page's top aligned line, and the offsets P (top) and Q
    // (bottom) where it starts, for the bytes per line n it was laid out for.
    int32_t aligned;
    Alignment alignment;
    int64_t topLine;
    int64_t alignedP, alignedQ;
    int32_t alignedN;
    Comparison()
        : top(nullptr), bottom(nullptr), frame(0, 0, nullptr), topRows(0), cellWidth(0), cellHeight(0), runTotal(-1),
          runCounts(nullptr), runSliceSize(0), runSlices(0), landedRun(-1), landedRank(0), aligned(0), alignment(),
          topLine(0), alignedP(0), alignedQ(0), alignedN(0) {}
    // The counted runs and the alignment are the record's own (endComparison frees them too; only
    // a record that holds neither may be assigned over).
    ~Comparison();
};

const int64_t NoDifference = -1;
// A difference scan met an unreadable byte (of either file) before any difference: it stops there,
// as the Comparison's unreadable says. Two unreadable bytes are never taken for equal.
const int64_t DifferenceUnreadable = ScanUnreadableStop;

// The view holds an open file (not an in-memory text, not the help or statistics view).
int holdsFile(const FileView* view);
// Screen rows of the top pane for a frame of R screen rows: rows 0 to ceil(R / 2) - 1.
int32_t topPaneRows(int32_t screenRows);

// Begins comparing top with bottom on the frame of width x height pixels at pixels: a top view in
// TEXT mode becomes HEX, the frame is split into the two panes and the partner follows the top.
// Returns 1 on success, 0 when either view holds no file or both are the same view.
int beginComparison(Comparison* c, FileView* top, FileView* bottom, int32_t width, int32_t height,
                    uint32_t* pixels);
// Ends the comparison: both views are laid out over the whole frame again, each with its horizontal
// shift of now.
void endComparison(Comparison* c);
// After a key: the panes are split anew when the frame or the top view's cell changed, a TEXT mode
// of the top view becomes the next dump mode, and the partner takes the top view's mode, font, bytes
// per line, horizontal shift and position.
void followTop(Comparison* c);
// The frame's size changed (full screen and back): the panes are split over the new frame.
void resizeComparison(Comparison* c, int32_t width, int32_t height, uint32_t* pixels);

// Marks in differs[i] (1 or 0) whether the byte at offset start + i differs between the two views,
// for count bytes: a byte differs when the values differ, when only one of the views has a byte
// there, or when either view could not read it (no unreadable byte is ever taken for equal).
// Returns the number of differing bytes.
int64_t pageDifferences(Comparison* c, int64_t start, int64_t count, uint8_t* differs);

// The first offset in [from, to) where the contents of the two descriptors differ, read in slices
// on every core with positioned reads, each worker into a buffer of its own. Returns the offset,
// NoDifference, SearchCancelled when progress (asked now and then with the share of the range done)
// said so, or DifferenceUnreadable when a byte of either side that could not be read comes first
// (where, and why, then in *unreadable if given).
int64_t firstDifferenceIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context,
                          ScanUnreadable* unreadable = nullptr);
// For tests and fuzzing: the chunk within a slice that the difference scans compare at once before
// they look byte by byte (0: the built-in 4,096 bytes); small chunks put chunk borders into a small
// content.
void setDifferenceChunk(int64_t bytes);
// The last offset in [from, to) where they differ; the same results otherwise.
int64_t lastDifferenceIn(int fdA, int fdB, int64_t from, int64_t to, SearchProgress progress, void* context,
                         ScanUnreadable* unreadable = nullptr);

// The first difference of the two views' files at or after from (direction > 0) or the last one
// before from (direction < 0); the tail of the longer file differs throughout. Returns the offset,
// NoDifference, or SearchCancelled.
int64_t findDifference(Comparison* c, int32_t direction, int64_t from, SearchProgress progress, void* context);
// A difference run at the same offset is a stretch of differing bytes within the shorter file's
// length; the tail of the longer file is one run more, the last. The start of the first run that
// starts at or after from (direction > 0), or of the last that starts before from (direction < 0).
// Returns the offset, NoDifference, or SearchCancelled.
int64_t findRun(Comparison* c, int32_t direction, int64_t from, SearchProgress progress, void* context);
// The number of runs of the two whole files, counted once a comparison on every core (kept in c).
// Returns it, or SearchCancelled when cancelled or without memory (nothing is kept).
int64_t countRuns(Comparison* c, SearchProgress progress, void* context);
// The rank (1 for the first) of the run that starts at start, once countRuns has counted them.
int64_t runRank(Comparison* c, int64_t start);
// Forgets the counted runs.
void forgetRuns(Comparison* c);
// N and Shift+N: the page moves by whole lines to the line holding the start of the first run that
// starts at or after position + n, or of the last one that starts before position, as its top line
// (never below 0), and landedRun is that start. Returns 1 when it moved, 0 when there is no such
// run, SearchCancelled when cancelled, DifferenceUnreadable when an unreadable byte came first
// (c->unreadable says where; nothing moves).
int32_t nextDifference(Comparison* c, int32_t direction, SearchProgress progress, void* context);

// ---- aligned comparing ----

// Turns aligning on, at the aligned line that holds the top view's byte at its position (the
// alignment worked out as far as that page needs, asking progress), or off: the panes return to the
// same offset, at the top view's position. Returns 1 when done, SearchCancelled when cancelled or
// the alignment failed (nothing changes).
int32_t setAligned(Comparison* c, int32_t on, SearchProgress progress, void* context);
// While aligned: Down, Up, PgDn, PgUp, Home and End (LineDown, LineUp, PageDown, PageUp, GoHome,
// GoEnd; 20 lines for a line step when fast) move by aligned lines. Returns 1 when the command was
// one of them, 0 when it is not a move, SearchCancelled when the alignment was cancelled (the page
// stays).
int32_t alignedCommand(Comparison* c, int32_t command, int32_t fast, SearchProgress progress, void* context);
// While aligned, after a key: when the top view's position was set (Go to) or its bytes per line
// changed, the aligned line holding X's byte at that position becomes the top line. Then the views'
// positions are P and Q. Returns 1, or SearchCancelled (the page stays where it was).
int32_t alignedFollow(Comparison* c, SearchProgress progress, void* context);

// One pane's page of aligned lines, as the page formatter and the marks draw it.
const int32_t AlignedMaxLines = 384;
const int32_t AlignedMaxCells = 256;
struct AlignedPage {
    int32_t lines;                           // data lines described
    int64_t lineOffset[AlignedMaxLines];     // the pane's first byte on the line, or -1: none
    int64_t widthOffset[AlignedMaxLines];    // the offset whose digits give the offset column's width
    int32_t cellCount[AlignedMaxLines];      // cells on the line (fewer at the alignment's end)
    int64_t offset[AlignedMaxLines][AlignedMaxCells];  // the pane's byte in each cell, or -1: a gap
    uint8_t kind[AlignedMaxLines][AlignedMaxCells];    // AlignCellKind
};
// The pages of the top and the bottom pane from the top line on, topLines and bottomLines data lines,
// from what is aligned so far.
void alignedPages(const Comparison* c, int32_t topLines, int32_t bottomLines, AlignedPage* top, AlignedPage* bottom);

// While comparing: sets the differs marks of the top view's profile: the segments that hold a byte
// that differs from the bottom view's (or that the bottom view does not have), found with one
// difference search for each marked segment, which then skips the rest of it; while aligned, the
// segments that hold a hunk of the whole alignment. Bytes that could not be read are left out, as
// every picture leaves them out: they mark no segment, and the search goes on after them. Returns 1 when done
// (hasDifferences is then set), SearchCancelled when progress said so (no marks are shown then).
int32_t markDifferences(ByteProfile* profile, Comparison* c, SearchProgress progress, void* context);

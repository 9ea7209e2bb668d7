// The prompt line in the status bar and the red marks under the search pattern's occurrences.
#pragma once
#include <cstdint>
#include "present/cell_text.h"
#include "view/dump_line.h"
#include "view/file_view.h"
#include "view/prompt.h"

// The prompt text, an underscore at the cursor, the title on the right.
void drawPromptLine(FileView* view);
// The status bar holding an edited line that may be far longer than the bar (the Open file
// prompt's path): the text with an underscore at its cursor, the title whole on the right. A text too
// long for the room left of the title shows as "..." and its end, or from nearer its start as far
// as keeps the cursor in view. The text as shown goes to shown (shownSize bytes).
void drawLongEditLine(CWin* canvas, const char* text, int32_t cursor, const char* title, char* shown,
                      int32_t shownSize);
// Marks every occurrence of the view's pattern among the bytes of its page.
void drawSearchMarks(FileView* view);

// The rectangles drawSearchMarks fills, in the order it fills them, each clipped to the canvas as
// fillRect clips it (both corners included); a rectangle that continues the one before it on the
// same pixel rows in the same colour is joined to it.
struct MarkRects {
    static const int32_t Capacity = 16384;
    struct Rect {
        int32_t x1, y1, x2, y2;
        uint32_t colour;
    };
    int32_t count;
    int32_t overflow;  // more rectangles than Capacity were filled: the list is incomplete
    Rect rects[Capacity];
};
// The search marks of the view's page as rectangles into out, nothing drawn. Returns 1 when all of
// them fit, 0 when there are more than out holds.
int collectSearchMarks(FileView* view, MarkRects* out);

// A page is searched in pieces of at most this many bytes (a piece and the overlap that finishes
// its occurrences fit in what findMatches takes at a time).
const int64_t PieceSize = MatchCapacity - MatchedCapacity;

// One piece of a page's bytes and the occurrences of the view's pattern that start in it.
struct PagePiece {
    int64_t start;            // file offset of bytes[0]
    int64_t length;           // bytes of the piece (the bytes after them, up to the pattern's
                              // length less one, were read only to finish its occurrences)
    const uint8_t* bytes;     // the piece's bytes, as readByte gives them; valid until the next piece
    const int32_t* matches;   // the occurrences' starts, relative to start, ascending
    int32_t count;
    int32_t span;             // the bytes each occurrence covers: the matched pattern's length; for a
                              // regular expression the most any covers, RegexMatchLimit
    const int32_t* ends;      // a regular expression's: each occurrence's end, relative to start and
                              // cut at the end of the bytes searched; null for bytes (start + span)
};
// The end of occurrence m of a piece, relative to its start.
inline int64_t pieceMatchEnd(const PagePiece& piece, int32_t m) {
    return piece.ends ? piece.ends[m] : (int64_t)piece.matches[m] + piece.span;
}
// The piece of the bytes from `from` to end - 1 that starts at from: at most PieceSize bytes, and
// the occurrences of the view's pattern that start in it and end by end. An empty piece (length
// 0) when from >= end or the pattern is empty. The pattern matches as viewPattern makes it.
PagePiece findInPage(FileView* view, int64_t from, int64_t end);
// Marks cells cells of the canvas from the cell whose top-left pixel is (x, y), one pixel into the
// cell to the right and the row below (fillRect includes both corners), clipped to the canvas; in the
// search marks' red unless told otherwise.
void markCell(CWin* canvas, int64_t x, int64_t y, int64_t cells, uint32_t colour = MarkColour);
// Marks byte q of a dump page that starts at start: the digits of its cell and, in HEX and DEC,
// its cell in the character column.
void markDumpByte(FileView* view, const DumpLine& line, int64_t start, int64_t q, uint32_t colour = MarkColour);
// Marks byte q of a TEXT page of content that is not text (rows of columns bytes).
void markTextRowByte(FileView* view, int64_t q);

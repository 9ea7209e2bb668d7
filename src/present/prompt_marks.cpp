// The prompt line in the status bar, and the red marks behind every occurrence of the search
// pattern among the bytes of the page, in the TEXT layouts and the dump layouts.
//
// Sections: the prompt line; finding the occurrences of a page, piece by piece; marking a cell; the
// marks of the layouts; drawSearchMarks.
#include "present/prompt_marks.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "present/added_cells.h"
#include "present/cell_text.h"
#include "present/cells.h"
#include "present/page_format.h"
#include "view/navigation.h"
#include "view/prompt.h"
#include "view/regex.h"

namespace {

// The cells of a UTF-8 prompt text: a glyph byte each (a space where the added font draws), what
// the added font draws in them, and the cell the cursor (a byte offset) stands in.
struct PromptCells {
    char glyphs[2 * PromptSize];
    CellExtra extra[2 * PromptSize];
    int32_t used;
    int64_t cursorByte;
    int32_t cursorCell;
    int step(const CellStep& s) {
        if (s.offset < cursorByte) cursorCell = s.column + s.cells;
        if (s.kind == CellMark) {  // over the cell (or two) before it, as on the page
            const Unifont* font = installedUnifont();
            const int32_t wide = font && unifontGlyphCells(font, s.code) == 2;
            for (int32_t k = 0; k <= wide; k++) {
                const int32_t at = s.column - 1 - wide + k;
                if (at < 0 || at >= used) continue;
                CellExtra& e = extra[at];
                addCellMark(&e, s.code, wide && k == 1);
            }
            return 1;
        }
        for (int32_t k = 0; k < s.cells && used < (int32_t)sizeof glyphs - 1; k++, used++) {
            extra[used] = CellExtra{};
            glyphs[used] = s.kind == CellAdded ? ' ' : (char)s.glyph;
            if (s.kind == CellAdded) {
                extra[used].glyph = s.code;
                extra[used].flags = (uint8_t)(ExtraGlyph | (k == 1 ? ExtraRightHalf : 0));
            }
        }
        return 1;
    }
};

// The find prompt of a UTF-8 page: its characters in the page's glyphs, the added font's among them.
void drawUtf8PromptLine(FileView* view) {
    CWin* canvas = &view->canvas;
    PromptCells cells{};
    cells.cursorByte = view->promptCursor;
    CellWalk walk = textWalkStart(1);
    walk.added = canvas->cellWidth >= 8;
    const int64_t length = (int64_t)strnlen(view->promptText, PromptSize - 1);
    if (walkCellBlock(&walk, (const uint8_t*)view->promptText, length, cells) >= 0) walkCellEnd(&walk, cells);
    cells.glyphs[cells.used] = 0;
    drawCellText(canvas, cells.cursorCell * canvas->cellWidth, 0, StatusTextColour, "_");
    drawCellText(canvas, 0, 0, StatusTextColour, cells.glyphs);
    ExtraPaint paint;
    extraPaintStart(&paint, canvas, StatusTextColour, StatusBarColour);
    for (int32_t k = 0; k < cells.used; k++)
        if (cells.extra[k].flags || cells.extra[k].marks[0])
            drawExtraCell(canvas, k * canvas->cellWidth, 0, paint, (uint8_t)cells.glyphs[k], cells.extra[k]);
    drawRightAligned(canvas, promptTitle(view), cells.used);
}

}  // namespace

void drawPromptLine(FileView* view) {
    if (view->promptUtf8) {
        drawUtf8PromptLine(view);
        return;
    }
    CWin* canvas = &view->canvas;
    char line[PromptSize];
    memcpy(line, view->promptText, PromptSize - 1);
    line[PromptSize - 1] = 0;
    // The underscore first, so that it stays visible under the character at the cursor.
    drawCellText(canvas, view->promptCursor * canvas->cellWidth, 0, StatusTextColour, "_");
    drawCellText(canvas, 0, 0, StatusTextColour, line);
    drawRightAligned(canvas, promptTitle(view), (int32_t)strlen(line));
}

void drawLongEditLine(CWin* canvas, const char* text, int32_t cursor, const char* title, char* shown,
                      int32_t shownSize) {
    fillRect(canvas, 0, 0, canvas->width - 1, canvas->cellHeight - 1, StatusBarColour);
    const int32_t columns = canvas->cellWidth > 0 ? canvas->width / canvas->cellWidth : 0;
    const int32_t room = columns - 4 - (int32_t)strlen(title) - 1;  // the title then shows whole
    const int32_t length = (int32_t)strlen(text);
    int32_t start = 0, visible = length, dots = 0;
    if (length + 1 > room && room > 4) {  // the text and the cursor's place after it do not fit
        dots = 3;
        visible = room - 4;
        start = length - visible;
        if (cursor < start) start = cursor;
    }
    snprintf(shown, (size_t)shownSize, "%s%.*s", dots ? "..." : "", (int)visible, text + start);
    drawCellText(canvas, (dots + cursor - start) * canvas->cellWidth, 0, StatusTextColour, "_");
    drawCellText(canvas, 0, 0, StatusTextColour, shown);
    drawRightAligned(canvas, title, (int32_t)strlen(shown));
}

// ---- finding the occurrences of a page, piece by piece ------------------------------------------

namespace {

// The bytes of one piece, and the overlap after it; one frame's worth, reused by every frame.
uint8_t pieceBytes[MatchCapacity];
// A regular expression's piece: the bytes before it that look-behinds and line starts read, the
// piece, and the bytes after it its occurrences may reach.
uint8_t regexBytes[RegexLookBehind + PieceSize + RegexMatchLimit];
int32_t regexStarts[MatchCapacity];
int32_t regexEnds[MatchCapacity];

PagePiece findRegexInPage(FileView* view, const SearchPattern* pattern, int64_t from, int64_t end) {
    // A matcher of the call's own: what PCRE2 keeps in one for its next match goes with it.
    RegexMatcher* matcher = regexMatcherNew();
    PagePiece piece = {from, 0, 0, nullptr, 0, (int32_t)RegexMatchLimit, regexEnds};
    const int64_t before = from < RegexLookBehind ? from : RegexLookBehind;
    piece.length = end - from < PieceSize ? end - from : PieceSize;
    int64_t copied = view->length - (from - before);
    if (copied > before + piece.length + RegexMatchLimit) copied = before + piece.length + RegexMatchLimit;
    copyViewBytes(view, from - before, copied, regexBytes);
    piece.bytes = regexBytes + before;
    // The matches are looked for in each run of bytes that could be read on its own, so that none
    // holds or reads an unreadable byte; without a read error the run is all that was copied.
    const int64_t base = from - before, top = base + copied;
    for (int64_t run = base; run < top && matcher;) {
        const int64_t runStart = firstReadable(view, run, top);
        if (runStart >= top) break;
        int64_t runEnd = firstUnreadable(view, runStart, top);
        if (runEnd < 0) runEnd = top;
        run = runEnd;
        const uint8_t* subject = regexBytes + (runStart - base);
        // A run that starts after an unreadable byte starts no line that is known.
        const int32_t place = (runStart == 0 ? RegexLineStart : 0) | (runEnd >= view->length ? RegexContentEnd : 0);
        const int64_t last = (from + piece.length < runEnd ? from + piece.length : runEnd) - runStart;
        for (int64_t s = from > runStart ? from - runStart : 0; s < last;) {
            int64_t e = 0;
            s = regexSearch(pattern->regex, pattern->regexUtf8, matcher, subject, runEnd - runStart, s, last, place, &e);
            if (s < 0) break;
            e += runStart - from;
            if (e > end - from) e = end - from;  // the marks stop at the page's end
            regexStarts[piece.count] = (int32_t)(s + runStart - from);
            regexEnds[piece.count++] = (int32_t)e;
            s++;
        }
    }
    regexMatcherFree(matcher);
    piece.matches = regexStarts;
    return piece;
}

// The occurrences of a piece kept when some of its bytes could not be read: those that hold none.
int32_t keptStarts[MatchCapacity];

}  // namespace

PagePiece findInPage(FileView* view, int64_t from, int64_t end) {
    PagePiece piece = {from, 0, 0, nullptr, 0, 0, nullptr};
    if (from >= end || view->patternLength <= 0) return piece;
    SearchPattern pattern;
    viewPattern(&pattern, view);
    if (pattern.regex) return findRegexInPage(view, &pattern, from, end);
    piece.span = pattern.length;
    const int64_t overlap = pattern.length - 1;
    int64_t copied = end - from;
    if (copied > PieceSize + overlap) copied = PieceSize + overlap;
    copyViewBytes(view, from, copied, pieceBytes);
    piece.bytes = pieceBytes;
    piece.length = copied < PieceSize ? copied : PieceSize;
    piece.count = findMatches(&pattern, pieceBytes, (int32_t)copied, &piece.matches);
    // Occurrences that start in the overlap belong to the next piece.
    while (piece.count > 0 && piece.matches[piece.count - 1] >= piece.length) piece.count--;
    if (view->readError && firstUnreadable(view, from, from + copied) >= 0) {
        int32_t kept = 0;
        for (int32_t m = 0; m < piece.count; m++)
            if (firstUnreadable(view, from + piece.matches[m], from + piece.matches[m] + pattern.length) < 0)
                keptStarts[kept++] = piece.matches[m];
        piece.matches = keptStarts;
        piece.count = kept;
    }
    return piece;
}

// ---- marking a cell -----------------------------------------------------------------------------

namespace {

// Keeps a coordinate within a little more than the canvas, so that far-off marks stay off the
// canvas and marks that reach into it are clipped as before.
int32_t clampCoordinate(int64_t v, int32_t size) {
    if (v < -2) return -2;
    if (v > (int64_t)size + 1) return size + 1;
    return (int32_t)v;
}

}  // namespace

namespace {

// Where the marks go instead of the canvas while collectSearchMarks runs; null otherwise.
MarkRects* collecting = nullptr;

// The rectangle as fillRect would fill it, added to the list (or joined to the last one).
void collectRect(MarkRects* list, const CWin* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 uint32_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 >= canvas->width) x2 = canvas->width - 1;
    if (y2 >= canvas->height) y2 = canvas->height - 1;
    if (x1 > x2 || y1 > y2) return;
    if (list->count > 0) {
        MarkRects::Rect& last = list->rects[list->count - 1];
        if (last.y1 == y1 && last.y2 == y2 && last.colour == colour && x1 >= last.x1 && x1 <= last.x2 + 1) {
            if (x2 > last.x2) last.x2 = x2;
            return;
        }
    }
    if (list->count >= MarkRects::Capacity) {
        list->overflow = 1;
        return;
    }
    list->rects[list->count++] = MarkRects::Rect{x1, y1, x2, y2, colour};
}

}  // namespace

void markCell(CWin* canvas, int64_t x, int64_t y, int64_t cells, uint32_t colour) {
    const int64_t x2 = x + cells * canvas->cellWidth, y2 = y + canvas->cellHeight;
    const int32_t left = clampCoordinate(x, canvas->width), top = clampCoordinate(y, canvas->height);
    const int32_t right = clampCoordinate(x2, canvas->width), bottom = clampCoordinate(y2, canvas->height);
    if (collecting) collectRect(collecting, canvas, left, top, right, bottom, colour);
    else fillRect(canvas, left, top, right, bottom, colour);
}

void markDumpByte(FileView* view, const DumpLine& line, int64_t start, int64_t q, uint32_t colour) {
    if (line.bytes <= 0) return;
    const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    const int64_t row = q / line.bytes;
    const int32_t index = (int32_t)(q % line.bytes);
    const int64_t lineOffset = start + row * line.bytes;
    const int64_t y = (row + 2) * ch;
    const int64_t x = (dumpDigitColumn(line, lineOffset, index) - view->hShift) * cw;
    markCell(&view->canvas, x, y, line.cellWidth - 1, colour);
    if (line.characterColumn) {
        const int64_t xc = (dumpCharacterColumn(line, lineOffset, index) - view->hShift) * cw;
        markCell(&view->canvas, xc, y, 1, colour);
    }
}

void markTextRowByte(FileView* view, int64_t q) {
    if (view->columns <= 0) return;
    const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
    markCell(&view->canvas, (q % view->columns - view->hShift) * cw, (q / view->columns + 1) * ch, 1);
}

// ---- the marks of the layouts -------------------------------------------------------------------

namespace {

// The layouts whose cells follow from the offset alone (the dump modes, other content in TEXT
// mode): every byte of every occurrence among the page's bytes from start to end - 1.
void markByOffset(FileView* view, int64_t start, int64_t end) {
    const DumpLine line = dumpLine(view);
    for (int64_t from = start; from < end;) {
        PagePiece piece = findInPage(view, from, end);
        for (int32_t m = 0; m < piece.count; m++) {
            for (int64_t j = piece.matches[m]; j < pieceMatchEnd(piece, m); j++) {
                int64_t q = piece.start + j - start;
                if (view->mode == TEXT) markTextRowByte(view, q);
                else markDumpByte(view, line, start, q);
            }
        }
        if (piece.length <= 0) break;
        from += piece.length;
    }
}

// A text's page in TEXT mode: the cell of a byte depends on the bytes before it, so the page is
// walked with the cell walker, as the formatter lays it out, and each step that an occurrence covers
// any byte of is marked once, where it stands. The occurrences come piece by piece, ahead of the
// steps; the walk ends when no occurrence is left.
struct TextMarkSink {
    FileView* view;
    int64_t end;            // the page's bytes end here
    int32_t k;              // the bytes an occurrence covers at most
    PagePiece piece;
    int32_t next;           // the piece's next occurrence to take in
    int64_t counted;        // the occurrences that start below this are taken in
    int64_t coveredTo;      // the bytes below this lie in an occurrence taken in
    int32_t exhausted;      // no piece is left

    // Takes in the occurrences that start at or before last.
    void takeIn(int64_t first, int64_t last) {
        while (!exhausted && counted <= last) {
            if (piece.length <= 0 || counted >= piece.start + piece.length) {
                // Occurrences that start before first - (k - 1) end before first.
                int64_t from = first - (k - 1) > counted ? first - (k - 1) : counted;
                piece = findInPage(view, from, end);
                next = 0;
                if (piece.length <= 0) {
                    exhausted = 1;
                    return;
                }
                counted = from;
            }
            for (; next < piece.count && piece.start + piece.matches[next] <= last; next++)
                if (piece.start + pieceMatchEnd(piece, next) > coveredTo)
                    coveredTo = piece.start + pieceMatchEnd(piece, next);
            const int64_t pieceEnd = piece.start + piece.length;
            counted = last + 1 < pieceEnd ? last + 1 : pieceEnd;
        }
    }

    // The steps before offset lie left of the canvas, where no mark shows: the occurrences that
    // end before it are passed over.
    void skipTo(int64_t offset) {
        const int64_t from = offset - (k - 1);  // occurrences that start before this end before offset
        if (counted >= from) return;
        if (piece.length > 0 && from < piece.start + piece.length) {
            while (next < piece.count && piece.start + piece.matches[next] < from) next++;
        } else {
            piece.length = 0;  // the next piece starts at the first step taken in
        }
        counted = from;
    }

    int step(const CellStep& s) {
        takeIn(s.offset, s.offset + s.bytes - 1);
        if (coveredTo > s.offset) {
            const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
            // A decoded character that takes no cell (a combining mark) belongs to the cell before it.
            int64_t column = s.column;
            if (s.cells == 0 && s.bytes > 1 && column > -(int64_t)view->hShift) column--;
            // A wide glyph's mark covers both its cells.
            markCell(&view->canvas, column * cw, ((int64_t)s.row + 1) * ch, s.kind == CellAdded ? s.cells : 1);
        }
        return !(exhausted && coveredTo <= s.offset + s.bytes);
    }

    // A run of count one-cell bytes from offset, the first in column: what step does byte by byte,
    // an occurrence at a time. The bytes that occurrences cover are marked a stretch at a time, and
    // the walk passes over those between them at once: to the next occurrence not yet taken in, or
    // to the end of the piece, where the next one is found. Returns 0 when the walk ends.
    int run(int64_t offset, int64_t count, int32_t column, int32_t row) {
        const int64_t end = offset + count;
        for (int64_t o = offset; o < end;) {
            takeIn(o, o);
            if (coveredTo > o) {
                // The stretch from o that the occurrences taken in cover, with the occurrences
                // that start within it taken in too.
                int64_t to = coveredTo < end ? coveredTo : end;
                for (;;) {
                    takeIn(o, to - 1);
                    const int64_t further = coveredTo < end ? coveredTo : end;
                    if (further <= to) break;
                    to = further;
                }
                const int64_t cw = view->canvas.cellWidth, ch = view->canvas.cellHeight;
                markCell(&view->canvas, ((int64_t)column + (o - offset)) * cw, ((int64_t)row + 1) * ch, to - o);
                o = to;
                if (exhausted && coveredTo <= o) return 0;
                continue;
            }
            if (exhausted) return 0;  // no occurrence is left to cover o or any byte after it
            // No occurrence covers o: the next byte one can cover is the next occurrence's start,
            // or the start of the next piece.
            int64_t target = next < piece.count ? piece.start + piece.matches[next] : piece.start + piece.length;
            if (target <= o) target = o + 1;  // (takeIn has taken in every occurrence that starts at o or before)
            o = target < end ? target : end;
        }
        return 1;
    }
};

// The first of count one-cell steps from column on that can show a mark: a cell left of column -1
// lies wholly left of the canvas (a mark covers its cell and the pixel column after it).
inline int32_t firstMarkable(int32_t column, int32_t count) {
    const int64_t hidden = -1 - (int64_t)column;
    return hidden <= 0 ? 0 : hidden >= count ? count : (int32_t)hidden;
}

// A run of one-cell bytes: the part left of the canvas passed over at once, the rest step by step.
inline int cellRun(TextMarkSink& sink, const uint8_t* p, int64_t count, int64_t offset, int32_t column, int32_t row) {
    const int32_t skipped = firstMarkable(column, count > INT32_MAX ? INT32_MAX : (int32_t)count);
    if (skipped > 0) sink.skipTo(offset + skipped);
    (void)p;
    return sink.run(offset + skipped, count - skipped, column + skipped, row);
}

// A run of decoded characters: the same, a wide glyph's character skipped when both its cells are.
inline int characterRun(TextMarkSink& sink, const uint8_t* p, int64_t bytes, const uint8_t* glyphs,
                        const uint32_t* codes, int32_t count, int64_t offset, int32_t column, int32_t row) {
    const int32_t hidden = firstMarkable(column, count);
    int32_t skipped = 0;  // the cells of the characters skipped
    int64_t at = 0;       // the first byte after them
    while (skipped < hidden) {
        const int32_t cells = codes && (codes[skipped] & RunWideLeft) ? 2 : 1;
        if (skipped + cells > hidden) break;
        skipped += cells;
        for (at++; at < bytes && (p[at] & 0xC0) == 0x80;) at++;
    }
    if (skipped > 0) sink.skipTo(offset + at);
    return ::characterRun<TextMarkSink>(sink, p + at, bytes - at, glyphs + skipped, codes ? codes + skipped : nullptr,
                                        count - skipped, offset + at, column + skipped, row);
}

// Walks the page as walkCells does, over copies of its bytes a piece at a time: finding the
// occurrences reads the view, which can move its window under a walk over the window itself.
template <class Sink>
void walkCopiedCells(CellWalk* w, Sink& sink) {
    static uint8_t bytes[4096];
    FileView* view = w->view;
    while (w->offset < view->length && w->row < w->rows) {
        int64_t n = view->length - w->offset;
        if (n > (int64_t)sizeof bytes) n = (int64_t)sizeof bytes;
        copyViewBytes(view, w->offset, n, bytes);
        if (walkCellBlock(w, bytes, n, sink) < 0) return;
    }
    walkCellEnd(w, sink);
}

void markTextLines(FileView* view, int64_t start, int64_t end) {
    if (view->position >= view->length || view->rows <= 0 || view->canvas.cellWidth <= 0) return;
    SearchPattern pattern;
    viewPattern(&pattern, view);
    const int32_t most = pattern.regex ? (int32_t)RegexMatchLimit : pattern.length;  // the bytes an occurrence covers at most
    TextMarkSink sink = {view, end, most, PagePiece{start, 0, 0, nullptr, 0, 0, nullptr}, 0, start, start, 0};
    CellWalk walk = cellWalkStart(view, view->canvas.width / view->canvas.cellWidth);
    walkCopiedCells(&walk, sink);
}

}  // namespace

// ---- drawSearchMarks ----------------------------------------------------------------------------

void drawSearchMarks(FileView* view) {
    if (view->patternLength <= 0) return;
    if (view->mode != TEXT && bytesPerLine(view) <= 0) return;
    const int64_t start = pageStart(view);
    // The bytes the page shows, up to the end of the content.
    int64_t range = pageSpan(view, +1, 1);
    if (range > view->length - start) range = view->length - start;
    if (range <= 0) return;
    if (view->mode == TEXT && view->isText) markTextLines(view, start, start + range);
    else markByOffset(view, start, start + range);
}

int collectSearchMarks(FileView* view, MarkRects* out) {
    out->count = 0;
    out->overflow = 0;
    collecting = out;
    drawSearchMarks(view);
    collecting = nullptr;
    return !out->overflow;
}

// The one cell walker of a text's TEXT page: the bytes from the page start in, the cells they put on
// the screen out. A TAB is four spaces, a carriage return and a line feed take no cell, a zero byte
// ends the text, and with UTF-8 decoding a character takes one cell (a combining mark and a
// byte-order mark at offset 0 none), a byte that begins no well-formed sequence one cell of its own.
// The page formatter and the search marks both walk with it, so they agree on every cell.
#pragma once
#include <cstdint>

#include "view/file_view.h"
#include "view/utf8.h"

// What one character, or one byte, of the content puts on the screen.
struct CellStep {
    int64_t offset;  // its first byte
    int32_t bytes;   // the bytes it covers (1 to 4)
    int32_t column;  // the column of its first cell: a line starts at -hShift
    int32_t row;     // the page row, from 0
    int32_t cells;   // the cells it puts: 1; 4 for a TAB; 0 for CR, LF, a combining mark, a BOM at 0
    uint8_t glyph;   // the glyph of its cells
};

// A walk in progress.
struct CellWalk {
    FileView* view;
    int32_t decode;      // UTF-8 decoding
    int64_t offset;      // the next byte
    int32_t column;
    int32_t row;
    int32_t lineStart;   // the column a line starts at: -hShift
    int32_t rows;        // the walk ends after this many line feeds
    int32_t rightEdge;   // cells from this column on are never shown: the rest of the line is skipped
    Utf8Decoder decoder;
    uint8_t held[4];     // the bytes of the sequence being decoded
    int64_t heldStart;   // the offset of the first of them
};

// 1 when the view's TEXT page decodes UTF-8: the flag is set and the view is a text in TEXT mode.
int decodesUtf8(const FileView* view);
// A walk from the view's position, at column -hShift of row 0, over its rows lines, that skips what
// lies right of rightEdge.
CellWalk cellWalkStart(FileView* view, int32_t rightEdge);
// The cells of one byte that does not belong to a sequence being decoded, when it is 0x80 or more
// and decoding is on: the byte begins a sequence (no step yet, returns 0) or stands alone (one step,
// returns 1).
int beginSequence(CellWalk* w, uint8_t b, CellStep* step);
// Feeds b to the sequence being decoded. Returns the steps written to steps (at most 4): none while
// the sequence goes on, one for a whole character, or one for each held byte when the sequence is
// ill-formed at b; *taken is 0 in that last case, and b is then walked again on its own.
int continueSequence(CellWalk* w, uint8_t b, CellStep* steps, int* taken);
// One step of each held byte, when the content ends inside a sequence. Returns the steps written.
int flushSequence(CellWalk* w, CellStep* steps);
// Moves the walk past the rest of a line whose cells fall right of the edge, to its line feed (or to
// the zero byte or the end that ends the text). A sequence being decoded is dropped with it.
void skipLineTail(CellWalk* w);

// Walks the page, handing every step to sink.step(const CellStep&), which returns 1 to go on and 0
// to stop. Ends after rows line feeds, at a zero byte (or a byte that cannot be read) or at the end
// of the content.
template <class Sink>
void walkCells(CellWalk* w, Sink& sink) {
    FileView* view = w->view;
    const int64_t length = view->length;
    CellStep steps[4];
    while (w->offset < length && w->row < w->rows) {
        int64_t available = 0;
        const uint8_t* p = bytesFrom(view, w->offset, &available);
        if (!p) return;  // the content vanished: it reads as 0, which ends the text
        const int64_t base = w->offset;
        int64_t i = 0;
        while (i < available) {
            const uint8_t b = p[i];
            if (w->column >= w->rightEdge && b != 10 && b != 0) {
                w->offset = base + i;
                skipLineTail(w);
                i = -1;  // the walk goes on at the line feed
                break;
            }
            if (w->decoder.wanted > 0) {
                int taken = 1;
                w->offset = base + i;
                int n = continueSequence(w, b, steps, &taken);
                for (int k = 0; k < n; k++) {
                    if (!sink.step(steps[k])) return;
                    w->column += steps[k].cells;
                }
                i += taken;
                continue;
            }
            CellStep s = {base + i, 1, w->column, w->row, 1, b};
            if (b < 32) {
                if (b == 0) return;  // a zero byte ends the text
                if (b == 10) {
                    s.cells = 0;
                    if (!sink.step(s)) return;
                    w->row++;
                    w->column = w->lineStart;
                    i++;
                    if (w->row >= w->rows) break;
                    continue;
                }
                if (b == 13) s.cells = 0;
                else if (b == 9) {
                    s.cells = 4;
                    s.glyph = ' ';
                }
            } else if (b >= 0x80 && w->decode) {
                w->offset = base + i;
                if (!beginSequence(w, b, &s)) {
                    i++;
                    continue;
                }
            }
            if (!sink.step(s)) return;
            w->column += s.cells;
            i++;
        }
        if (i >= 0) w->offset = base + i;
    }
    if (w->offset >= length && w->decoder.wanted > 0 && w->row < w->rows) {
        int n = flushSequence(w, steps);
        for (int k = 0; k < n; k++) {
            if (!sink.step(steps[k])) return;
            w->column += steps[k].cells;
        }
    }
}

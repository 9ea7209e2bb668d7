// The cell walker's decoding: the start of a walk, sequences begun, continued, ill-formed or cut by
// the end of the content, and the skip past the hidden rest of a line. The walk itself is in cells.h.
#include "present/cells.h"

#include "present/glyphs.h"

int decodesUtf8(const FileView* view) { return view->utf8 && view->isText && view->mode == TEXT; }

CellWalk cellWalkStart(FileView* view, int32_t rightEdge) {
    CellWalk w{};
    w.view = view;
    w.decode = decodesUtf8(view);
    w.offset = view->position;
    w.lineStart = -view->hShift;
    w.column = w.lineStart;
    w.row = 0;
    w.rows = view->rows;
    w.rightEdge = rightEdge;
    return w;
}

int beginSequence(CellWalk* w, uint8_t b, CellStep* step) {
    w->decoder = Utf8Decoder{};
    if (utf8Feed(&w->decoder, b) == Utf8More) {
        w->held[0] = b;
        w->heldStart = w->offset;
        return 0;
    }
    *step = CellStep{w->offset, 1, w->column, w->row, 1, b};  // a byte that cannot begin a sequence
    return 1;
}

// One step a held byte, each showing its own glyph, one column after the other.
static int heldSteps(CellWalk* w, int32_t count, CellStep* steps) {
    for (int32_t k = 0; k < count; k++)
        steps[k] = CellStep{w->heldStart + k, 1, w->column + k, w->row, 1, w->held[k]};
    return count;
}

int continueSequence(CellWalk* w, uint8_t b, CellStep* steps, int* taken) {
    Utf8Decoder* d = &w->decoder;
    int32_t before = d->held;
    switch (utf8Feed(d, b)) {
    case Utf8More:
        w->held[before] = b;
        *taken = 1;
        return 0;
    case Utf8Char: {
        *taken = 1;
        int32_t glyph = glyphOfCodePoint(d->codePoint);
        int32_t cells = 1;
        if (glyph == NoCell || (d->codePoint == 0xFEFF && w->heldStart == 0)) {
            cells = 0;
            glyph = ' ';
        }
        steps[0] = CellStep{w->heldStart, d->held, w->column, w->row, cells, (uint8_t)glyph};
        return 1;
    }
    default:  // ill-formed at b: the held bytes stand alone, b is walked again
        *taken = 0;
        return heldSteps(w, before, steps);
    }
}

int flushSequence(CellWalk* w, CellStep* steps) {
    int32_t count = w->decoder.held;
    w->decoder = Utf8Decoder{};
    return heldSteps(w, count, steps);
}

void skipLineTail(CellWalk* w) {
    w->decoder = Utf8Decoder{};
    int64_t end = findByteOrZeroForward(w->view, w->offset, w->view->length, 10);
    w->offset = end < 0 ? w->view->length : end;
}

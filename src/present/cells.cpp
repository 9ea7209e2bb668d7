// The cell walker's decoding: the start of a walk, sequences begun, continued, ill-formed or cut by
// the end of the content, the skip past the hidden rest of a line, and the cells of a path (for the
// status bar and the window title). The walk itself is in cells.h.
#include "present/cells.h"

#include <cstdio>
#include <cstring>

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
    w.added = view->canvas.cellWidth >= 8;  // the small style has no room for them
    return w;
}


int beginSequence(CellWalk* w, uint8_t b, CellStep* step) {
    w->decoder = Utf8Decoder{};
    if (utf8Feed(&w->decoder, b) == Utf8More) {
        w->held[0] = b;
        w->heldStart = w->offset;
        return 0;
    }
    *step = CellStep{w->offset, 1, w->column, w->row, 1, b, CellInverted};  // a byte that cannot begin a sequence
    return 1;
}

// One step a held byte, each showing its own glyph inverted, one column after the other.
static int heldSteps(CellWalk* w, int32_t count, CellStep* steps) {
    for (int32_t k = 0; k < count; k++)
        steps[k] = CellStep{w->heldStart + k, 1, w->column + k, w->row, 1, w->held[k], CellInverted};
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
    case Utf8Char:
        *taken = 1;
        steps[0] = CellStep{w->heldStart, d->held, w->column, w->row, 1, 0};
        characterCell(&steps[0], d->codePoint, w->added);
        return 1;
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
    if (!w->view) return;  // a text of the program's own has no edge to pass
    int64_t end = findByteOrZeroForward(w->view, w->offset, w->view->length, 10);
    w->offset = end < 0 ? w->view->length : end;
}

CellWalk textWalkStart(int32_t decode) {
    CellWalk w{};
    w.decode = decode;
    w.rows = INT32_MAX;
    w.rightEdge = INT32_MAX;
    return w;
}

namespace {

// Gathers the glyphs of the cells, as many as fit.
struct GlyphSink {
    char* out;
    int32_t used, capacity;
    int step(const CellStep& s) {
        for (int32_t k = 0; k < s.cells && used < capacity - 1; k++) out[used++] = (char)s.glyph;
        return 1;
    }
};

// Gathers UTF-8 for the window system: a decoded character as its own bytes, a byte that begins no
// character as U+FFFD, every other byte as the character of its glyph (four spaces for a TAB,
// nothing for CR and LF).
struct WindowTextSink {
    const char* text;
    char* out;
    int32_t used, capacity;
    int step(const CellStep& s) {
        char bytes[16];
        int32_t n = 0;
        if (s.bytes > 1) {
            for (int32_t k = 0; k < s.bytes; k++) bytes[n++] = text[s.offset + k];
        } else if ((uint8_t)text[s.offset] >= 0x80) {
            n = encodeUtf8(0xFFFD, bytes);
        } else {
            for (int32_t k = 0; k < s.cells; k++) n += encodeUtf8(glyphUnicode[s.glyph], bytes + n);
        }
        if (used + n > capacity - 1) return 0;  // cut between characters
        for (int32_t k = 0; k < n; k++) out[used++] = bytes[k];
        return 1;
    }
};

template <class Sink>
void walkText(const char* text, int32_t decode, Sink& sink) {
    CellWalk w = textWalkStart(decode);
    if (walkCellBlock(&w, (const uint8_t*)text, (int64_t)strlen(text), sink) >= 0) walkCellEnd(&w, sink);
}

}  // namespace

void textGlyphs(const char* text, int32_t decode, char* out, int32_t capacity) {
    if (capacity <= 0) return;
    GlyphSink sink = {out, 0, capacity};
    walkText(text, decode, sink);
    out[sink.used] = 0;
}

void textForWindow(const char* text, int32_t decode, char* out, int32_t capacity) {
    if (capacity <= 0) return;
    if (!decode) {
        // The text's own characters, where they are well-formed; U+FFFD for each ill-formed run.
        const uint8_t* p = (const uint8_t*)text;
        const uint8_t* end = p + strlen(text);
        int32_t used = 0;
        while (p < end) {
            char bytes[4];
            const int32_t n = encodeUtf8(utf8Next(&p, end), bytes);
            if (used + n > capacity - 1) break;  // cut between characters
            memcpy(out + used, bytes, (size_t)n);
            used += n;
        }
        out[used] = 0;
        return;
    }
    WindowTextSink sink = {text, out, 0, capacity};
    walkText(text, decode, sink);
    out[sink.used] = 0;
}

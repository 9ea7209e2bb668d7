// Fuzz target of the UTF-8 decoding: the cell walker of a text's TEXT page, the block-wise validity
// check and the statistics pass's check in small slices, each against the plain decoder below, which
// decides at every offset from the Unicode standard's table of well-formed sequences alone.
//
// Input: byte 0 decoding on (bit 0), a file or an in-memory text (bit 1); byte 1 the page rows;
// byte 2 the right edge; byte 3 the shift; two bytes the position; one byte the copies of the
// content; one byte the size of the check's blocks and the pass's slices; the rest the content
// (bytes below 32 but TAB, LF and CR become letters, so that it stays a text).
#include "fuzz_support.h"
#include "present/cells.h"
#include "present/glyphs.h"
#include "present/unifont.h"
#include "view/scan.h"
#include "content/utf8.h"

namespace {

// The length of the well-formed sequence at p[0] (n bytes readable), or 0 when none starts there.
int32_t wellFormedAt(const uint8_t* p, size_t n, uint32_t* codePoint) {
    const uint8_t b = p[0];
    if (b < 0x80) {
        *codePoint = b;
        return 1;
    }
    int32_t length;
    uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) length = 3;
    else if (b >= 0xF0 && b <= 0xF4) length = 4;
    else return 0;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    if ((size_t)length > n) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (int32_t k = 2; k < length; k++)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    uint32_t cp = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (int32_t k = 1; k < length; k++) cp = cp << 6 | (p[k] & 0x3F);
    *codePoint = cp;
    return length;
}

const int32_t MaxSteps = 1 << 16;
CellStep walked[MaxSteps];
int32_t walkedCount;

// The walker may hand out the bytes of a broken sequence past the right edge, where no cell is shown;
// the plain decoder skips the rest of the line at the edge. Only steps that can show are compared,
// and the line feeds.
struct Recorder {
    int32_t rightEdge;
    int step(const CellStep& s) {
        if (s.column >= rightEdge && !(s.bytes == 1 && s.cells == 0 && s.glyph == 10)) return 1;
        if (walkedCount >= MaxSteps) return 0;
        walked[walkedCount++] = s;
        return 1;
    }
};

void expectStep(int32_t index, int64_t offset, int32_t bytes, int32_t column, int32_t row, int32_t cells,
                uint8_t glyph) {
    FUZZ_CHECK(index < walkedCount, "the walk ended before step %d (offset %lld)", index, (long long)offset);
    const CellStep& s = walked[index];
    // A line feed takes no cell: its column says nothing (the walker's goes on past the edge).
    const int32_t feed = bytes == 1 && cells == 0 && glyph == 10;
    FUZZ_CHECK(s.offset == offset && s.bytes == bytes && (feed || s.column == column) && s.row == row && s.cells == cells &&
                   s.glyph == glyph,
               "step %d: walked {%lld %d col %d row %d cells %d glyph %d}, expected {%lld %d col %d row %d "
               "cells %d glyph %d}",
               index, (long long)s.offset, s.bytes, s.column, s.row, s.cells, s.glyph, (long long)offset, bytes,
               column, row, cells, glyph);
}

// The walk as the plain decoder sees it, compared step by step with the walker's.
void checkWalk(const uint8_t* c, size_t length, int64_t position, int32_t rows, int32_t rightEdge, int32_t shift,
               int32_t decode, int32_t added) {
    int32_t index = 0, column = -shift, row = 0;
    size_t i = (size_t)position;
    while (i < length && row < rows && index < MaxSteps) {
        const uint8_t b = c[i];
        if (column >= rightEdge && b != 10 && b != 0) {
            while (i < length && c[i] != 10 && c[i] != 0) i++;
            continue;
        }
        if (b == 0) break;
        if (b == 10) {
            expectStep(index++, (int64_t)i, 1, column, row, 0, 10);
            row++;
            column = -shift;
            i++;
            continue;
        }
        if (b < 0x80 || !decode) {
            const int32_t cells = b == 9 ? 4 : b == 13 ? 0 : 1;
            expectStep(index++, (int64_t)i, 1, column, row, cells, b == 9 ? ' ' : b);
            column += cells;
            i++;
            continue;
        }
        uint32_t cp = 0;
        const int32_t n = wellFormedAt(c + i, length - i, &cp);
        if (n == 0) {
            expectStep(index++, (int64_t)i, 1, column, row, 1, b);
            column++;
            i++;
            continue;
        }
        int32_t glyph = glyphOfCodePoint(cp), cells = 1;
        if (glyph == NoCell || (cp == 0xFEFF && i == 0)) {
            glyph = ' ';
            cells = 0;
        }
        // In the large style a character without a glyph of its own (but the black square and a
        // byte-order mark) takes the added font's glyph where that font has one: none for a mark,
        // else one cell or two, showing the square's byte.
        int32_t wide = 0;
        const Unifont* font = installedUnifont();
        if (added && (glyph == MissingGlyph || cells == 0) && cp != 0x25A0 && cp != 0xFEFF && font &&
            (wide = unifontGlyphCells(font, cp) - 1) >= 0) {
            if (unifontIsMark(font, cp)) {
                cells = 0;
            } else {
                cells = 1 + wide;
                glyph = MissingGlyph;
            }
        }
        expectStep(index++, (int64_t)i, n, column, row, cells, (uint8_t)glyph);
        column += cells;
        i += (size_t)n;
    }
    if (index < MaxSteps)
        FUZZ_CHECK(index == walkedCount, "the walker took %d steps, the plain decoder %d", walkedCount, index);
}

// The first offset where no well-formed sequence starts, or -1; and whether a multi-byte sequence
// comes before it (or anywhere, without one).
int64_t firstIllFormed(const uint8_t* c, size_t length, int32_t* multiByte) {
    *multiByte = 0;
    for (size_t i = 0; i < length;) {
        uint32_t cp;
        int32_t n = wellFormedAt(c + i, length - i, &cp);
        if (n == 0) return (int64_t)i;
        if (n > 1) *multiByte = 1;
        i += (size_t)n;
    }
    return -1;
}

// 1 when the rest bytes at p (fewer than 4) begin a well-formed sequence that the end cut: completed
// with continuation bytes (any second byte, 0x80 after it), one of them is well-formed and longer.
int32_t isCutSequence(const uint8_t* p, size_t rest) {
    if (rest == 0 || rest >= 4) return 0;
    uint8_t probe[4];
    memcpy(probe, p, rest);
    for (int32_t second = 0x80; second <= 0xBF; second++) {
        if (rest == 1) probe[1] = (uint8_t)second;
        for (size_t k = rest == 1 ? 2 : rest; k < 4; k++) probe[k] = 0x80;
        uint32_t cp;
        if (wellFormedAt(probe, 4, &cp) > (int32_t)rest) return 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in = {data, size};
    const uint8_t flags = in.byte();
    const int32_t rows = 1 + in.byte() % 48;
    const int32_t rightEdge = (int32_t)in.byte() - 16;
    const int32_t shift = in.byte() % 40;
    const uint32_t position = in.u16();
    const uint32_t copies = 1 + in.byte();
    const int64_t piece = 1 + in.byte() % 64;
    size_t n = in.size;
    const uint8_t* raw = in.take(&n);
    static uint8_t text[FuzzContentMax];
    for (size_t i = 0; i < n; i++) {
        const uint8_t b = raw[i];
        text[i] = b < 32 && b != 9 && b != 10 && b != 13 ? (uint8_t)(b + 64) : b;
    }
    const size_t length = fuzzBuildContent(text, n, copies);
    const uint8_t* c = fuzzContent;

    // The validity check in blocks of `piece` bytes, and the statistics pass in slices of that size,
    // over the start of the content (the walk below covers all of it).
    const size_t checked = length < 1024 + 16 * (size_t)piece ? length : 1024 + 16 * (size_t)piece;
    int32_t multiByte = 0;
    const int64_t bad = firstIllFormed(c, checked, &multiByte);
    Utf8Check check = utf8CheckStart();
    for (size_t at = 0; at < checked; at += (size_t)piece)
        utf8CheckBlock(&check, c + at, checked - at < (size_t)piece ? (int64_t)(checked - at) : piece, (int64_t)at);
    utf8CheckEnd(&check);
    FUZZ_CHECK(check.firstBad == bad, "the check found %lld, the plain decoder %lld", (long long)check.firstBad,
               (long long)bad);
    if (bad < 0) FUZZ_CHECK(check.multiByte == multiByte, "multi-byte %d, expected %d", check.multiByte, multiByte);
    ScanSource source = {c, -1, (int64_t)checked};
    // At most some 32 slices, on the calling thread (the find target runs the pool's threads).
    const int64_t slice = piece > (int64_t)checked / 32 ? piece : (int64_t)checked / 32;
    ScanControl control = {slice, 1, nullptr, nullptr};
    ScanCounts counts;
    FUZZ_CHECK(scanCount(&source, &control, &counts, nullptr) == ScanFinished, "the statistics pass failed");
    FUZZ_CHECK(counts.firstNotUtf8 == bad, "the statistics pass found %lld, the plain decoder %lld",
               (long long)counts.firstNotUtf8, (long long)bad);
    if (bad < 0) FUZZ_CHECK(counts.multiByte == multiByte, "the pass's multi-byte %d", counts.multiByte);
    // A window's start: well-formed with a multi-byte sequence, where a sequence cut by the end counts
    // as well-formed and multi-byte.
    {
        const size_t window = checked;
        int32_t multi = 0;
        const int64_t at = firstIllFormed(c, window, &multi);
        const int32_t expected = at < 0 ? multi : isCutSequence(c + at, window - (size_t)at);
        FUZZ_CHECK(looksLikeUtf8(c, (int64_t)window) == expected, "looksLikeUtf8 says %d", 1 - expected);
    }

    // The walk over the page.
    FileView view(640, 400, nullptr);
    if (!fuzzOpenContent(&view, length, flags & 2)) return 0;
    if (!view.isText) return 0;
    view.mode = TEXT;
    view.utf8 = flags & 1;
    view.hShift = shift;
    view.rows = rows;
    view.position = view.length > 0 ? (int64_t)(position % view.length) : 0;
    walkedCount = 0;
    CellWalk walk = cellWalkStart(&view, rightEdge);
    Recorder recorder = {rightEdge};
    walkCells(&walk, recorder);
    checkWalk(c, (size_t)view.length, view.position, rows, rightEdge, shift, decodesUtf8(&view), walk.added);
    return 0;
}

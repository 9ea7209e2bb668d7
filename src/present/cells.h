// The one cell walker of a text's TEXT page: the bytes from the page start in, the cells they put on
// the screen out. A TAB is four spaces, a carriage return and a line feed take no cell, a zero byte
// ends the text, and with UTF-8 decoding a character takes one cell (a combining mark and a
// byte-order mark at offset 0 none), a byte that begins no well-formed sequence one cell of its own.
// A walk in the large style shows a character without a glyph of its own by the added font's glyph
// (unifont.h) where it has one: in one cell, or in two for a wide glyph; a combining mark of that font
// over the cells before it.
// The page formatter and the search marks both walk with it, so they agree on every cell.
#pragma once
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "canvas/cpu.h"
#include "present/glyphs.h"
#include "present/unifont.h"
#include "view/file_view.h"
#include "content/utf8.h"

enum CellStepKind : uint8_t {
    CellPlain = 0,     // the cells show glyph
    CellAdded = 1,     // the cells show the added font's glyph of code (two cells: its halves)
    CellMark = 2,      // no cell: the added font's mark code is drawn over the cells before it
    CellInverted = 3,  // a byte that belongs to no well-formed sequence: glyph drawn inverted
};

// What one character, or one byte, of the content puts on the screen.
struct CellStep {
    int64_t offset;  // its first byte
    int32_t bytes;   // the bytes it covers (1 to 4)
    int32_t column;  // the column of its first cell: a line starts at -hShift
    int32_t row;     // the page row, from 0
    int32_t cells;   // the cells it puts: 1; 4 for a TAB; 2 for a wide glyph; 0 for CR, LF, a
                     // combining mark, a BOM at 0
    uint8_t glyph;   // the glyph of its cells (the square for a glyph of the added font)
    uint8_t kind = CellPlain;  // CellStepKind
    uint16_t code = 0;         // CellAdded, CellMark: the code point of the added font's glyph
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
    int32_t added;       // characters without a glyph are looked up in the added font (large style)
    Utf8Decoder decoder;
    uint8_t held[4];     // the bytes of the sequence being decoded
    int64_t heldStart;   // the offset of the first of them
};

// What the installed added font shows for a character without a glyph of its own: 0 when no font is
// installed or it has no glyph for cp; else the step's kind (CellAdded, CellMark) and, shifted left by
// 8, its cells (1, 2 for a wide glyph, 0 for a combining mark).
inline uint32_t addedCellOf(uint32_t cp) {
    const Unifont* font = installedUnifont();
    if (!font || cp > 0xFFFF) return 0;
    const uint32_t entry = font->index[cp];
    if (!entry) return 0;
    if (entry & UnifontMark) return CellMark;
    return CellAdded | (entry & UnifontWide ? 2u : 1u) << 8;
}

// The cell of a decoded character whose step s starts at: its glyph, or no cell for a combining
// mark and for a byte-order mark at offset 0; with added, the added font's glyph of a character
// without one.
inline void characterCell(CellStep* s, uint32_t cp, int32_t added) {
    int32_t glyph = glyphOfCodePoint(cp);
    if (glyph == NoCell || (cp == 0xFEFF && s->offset == 0)) {
        s->cells = 0;
        glyph = ' ';
    }
    s->glyph = (uint8_t)glyph;
    if (added && (glyph == MissingGlyph || s->cells == 0) && cp != 0x25A0 && cp != 0xFEFF) {
        if (const uint32_t shown = addedCellOf(cp)) {
            s->code = (uint16_t)cp;
            s->kind = (uint8_t)(shown & 0xFF);
            s->cells = (int32_t)(shown >> 8);
            if (s->kind == CellAdded) s->glyph = MissingGlyph;
        }
    }
}

// 1 when the view's TEXT page decodes UTF-8: the flag is set and the view is a text in TEXT mode.
int decodesUtf8(const FileView* view);
// A walk from the view's position, at column -hShift of row 0, over its rows lines, that skips what
// lies right of rightEdge.
CellWalk cellWalkStart(FileView* view, int32_t rightEdge);
// A walk over a text of the program's own (a path), from column 0, with decoding as asked: one
// row, no edge.
CellWalk textWalkStart(int32_t decode);
// The glyphs of the cells of a text (a path), NUL-terminated, into out (capacity characters with
// the NUL; a longer result is cut). With decode, a UTF-8 character is one glyph.
void textGlyphs(const char* text, int32_t decode, char* out, int32_t capacity);
// The text as UTF-8 for the window system, into out (capacity bytes with the NUL; cut between
// characters): with decode, its well-formed characters as they are and every other byte as the
// character of its glyph; without, the text itself.
void textForWindow(const char* text, int32_t decode, char* out, int32_t capacity);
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
// the zero byte or the end that ends the text). A sequence being decoded is dropped with it. Only
// for a walk over a view.
void skipLineTail(CellWalk* w);

// Hands a run of count bytes at p, each one cell of its own glyph from column on (the first at
// offset), to the sink one step a byte. A sink with a faster way overloads cellRun for its type.
// Returns 0 when the sink stopped the walk.
template <class Sink>
inline int cellRun(Sink& sink, const uint8_t* p, int64_t count, int64_t offset, int32_t column, int32_t row) {
    for (int64_t k = 0; k < count; k++) {
        CellStep s = {offset + k, 1, column + (int32_t)k, row, 1, p[k]};
        if (!sink.step(s)) return 0;
    }
    return 1;
}

// The end of a run of bytes from i on (before stop) that each take one cell of their own glyph:
// the first byte below 32, or of 0x80 or more when decoding, or stop. Eight bytes a step.
inline int64_t oneCellRunEnd(const uint8_t* p, int64_t i, int64_t stop, int32_t decode) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t alsoHigh = decode ? highs : 0;
    for (; i + 8 <= stop; i += 8) {
        uint64_t x;
        memcpy(&x, p + i, 8);
        // A byte below 32 borrows into its high bit (and may spoil the bytes after it, which are
        // then looked at one by one below); a byte of 0x80 or more keeps its own high bit.
        if (((x - 32 * ones) & ~x & highs) | (x & alsoHigh)) break;
    }
    while (i < stop && p[i] >= 32 && (p[i] < 0x80 || !decode)) i++;
    return i;
}

// The cells of a decoded run that show a glyph of the added font: the code point in the low 16 bits,
// and for a wide glyph one of these flags (its left cell, its right cell).
const uint32_t RunWideLeft = 1u << 16, RunWideRight = 1u << 17;

// Hands a run of decoded characters, count cells in all, to the sink one step a character: their
// bytes (printable ASCII and well-formed sequences, bytes of them in all) at p, the first at offset,
// and the glyph of each cell; codes (null: none) says which cells show a glyph of the added font
// (RunWideLeft and RunWideRight for its two cells when wide, one step for both). A sink with a faster
// way overloads characterRun for its type. Returns 0 when the sink stopped the walk.
template <class Sink>
inline int characterRun(Sink& sink, const uint8_t* p, int64_t bytes, const uint8_t* glyphs, const uint32_t* codes,
                        int32_t count, int64_t offset, int32_t column, int32_t row) {
    int64_t at = 0;
    for (int32_t k = 0; k < count; k++) {
        int64_t end = at + 1;  // a character ends where the next byte that is no continuation begins
        while (end < bytes && (p[end] & 0xC0) == 0x80) end++;
        CellStep s = {offset + at, (int32_t)(end - at), column + k, row, 1, glyphs[k]};
        if (const uint32_t code = codes ? codes[k] : 0) {
            s.kind = CellAdded;
            s.code = (uint16_t)code;
            if (code & RunWideLeft) s.cells = 2, k++;
        }
        if (!sink.step(s)) return 0;
        at = end;
    }
    return 1;
}

// What a lead byte begins in a decoded run: the length of its character (0: none of a run, which
// the walker decodes the long way: a control byte, a continuation byte, C0 and C1; CC and CD, which
// begin the combining marks; E0 and ED with their narrower second bytes; and all of F0-FF), and
// where its glyph lies in glyphTables (low, then high after it): at base plus the bits of the
// character's last two bytes kept by mask. The glyph of an ASCII character is the byte itself; a
// three-byte character that does not begin with E2 has none (glyphTables.low[0] is the square).
struct RunLeads {
    uint8_t length[256];
    uint16_t base[256], mask[256];
};

constexpr RunLeads makeRunLeads() {
    RunLeads t{};
    for (int32_t b = 32; b < 0x80; b++) t.length[b] = 1, t.base[b] = (uint16_t)b;
    for (int32_t b = 0xC2; b <= 0xDF; b++) t.length[b] = 2, t.mask[b] = 0xFFF;
    t.length[0xCC] = t.length[0xCD] = 0;
    for (int32_t b = 0xE1; b <= 0xEF; b++) t.length[b] = 3;
    t.base[0xE2] = (uint16_t)GlyphStretch, t.mask[0xE2] = 0xFFF;  // U+2000-U+2FFF: the high table
    t.length[0xED] = 0;
    return t;
}

inline constexpr RunLeads runLeads = makeRunLeads();

// One bit a byte of the 64 at p, set where the byte begins a character (is no continuation byte
// 80-BF): bit k for p[k].
inline uint64_t characterStarts64(const uint8_t* p) {
#ifdef __SSE2__
    uint64_t continuations = 0;
    for (int32_t k = 0; k < 4; k++) {  // 80-BF are the bytes below -64 as signed bytes
        const __m128i v = _mm_loadu_si128((const __m128i*)(p + 16 * k));
        continuations |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << (16 * k);
    }
    return ~continuations;
#else
    uint64_t starts = 0;
    for (int32_t k = 0; k < 8; k++) {
        uint64_t x;
        memcpy(&x, p + 8 * k, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        // A continuation byte has its bit 7 set and its bit 6 clear; bit 7 of byte j goes to bit j.
        const uint64_t high = ~(x & ~(x << 1)) & 0x8080808080808080ull;
        starts |= (((high >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return starts;
#endif
}

// The characters of one 64-byte stretch of decodeRun, from q[0] to the last start in it, their cells
// from *cells on; with Checked, no more than capacity cells. Returns the index after the last one
// taken, with 1 in *stopped when a character that is none of a run stopped it, and the cells of the
// added font's glyphs added to *added. Added says what a character without a glyph of its own
// does: RunAddedNone takes the square, RunAddedStop stops the run, RunAddedFont (font not null)
// takes the added font's glyph where it has one.
enum { RunAddedNone, RunAddedStop, RunAddedFont };
template <bool Checked, int Added>
inline int32_t decodeStretch(const uint8_t* q, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t capacity,
                             int* stopped, const Unifont* font, int32_t* added) {
    const uint8_t* const table = glyphTables.low;
    uint64_t starts = characterStarts64(q) & ~1ull;  // the starts after q[0]
    int32_t at = 0, n = *cells, addedCells = 0;  // in locals: the stores of cells could alias them
    while (starts != 0 && (!Checked || n < capacity)) {
        const int32_t end = __builtin_ctzll(starts);
        starts &= starts - 1;
        const uint32_t lead = q[at];
        if (runLeads.length[lead] != end - at) {
            *stopped = 1;
            break;
        }
        const uint32_t lastTwo = (uint32_t)(q[end - 2] & 0x3F) << 6 | (q[end - 1] & 0x3Fu);
        const uint8_t glyph = table[runLeads.base[lead] + (lastTwo & runLeads.mask[lead])];
        if (Added == RunAddedStop && glyph == MissingGlyph) {  // the added font is not read yet: the long way reads it
            *stopped = 1;
            break;
        }
        if (Added == RunAddedFont && glyph == MissingGlyph) {
            // The added font may draw it (but not the black square, whose glyph this is, nor a
            // byte-order mark): a two-byte character's code point is its last two bytes' bits.
            const uint32_t cp = end - at == 3 ? (lead & 0x0F) << 12 | lastTwo : lastTwo;
            const uint32_t entry = font->index[cp];
            if (entry && cp != 0x25A0 && cp != 0xFEFF) {
                const int32_t wide = (int32_t)(entry & UnifontWide);
                if ((entry & UnifontMark) || (Checked && n + 1 + wide > capacity)) {  // a mark: the long way
                    *stopped = 1;
                    break;
                }
                glyphs[n] = MissingGlyph;
                codes[n++] = cp | (wide ? RunWideLeft : 0);
                if (wide) {
                    glyphs[n] = MissingGlyph;
                    codes[n++] = cp | RunWideRight;
                }
                addedCells += 1 + wide;
                at = end;
                continue;
            }
        }
        glyphs[n] = glyph;
        codes[n++] = 0;
        at = end;
    }
    *cells = n;
    *added += addedCells;
    return at;
}

// The code points of 16 characters of two bytes each that fill the 32 bytes at q, into cps: when
// every even byte is a lead byte C2-DF other than CC and CD (which begin the combining marks, left to
// the long way) and every odd one a continuation byte, and q[32] is none (a continuation byte after
// the last character ends the run there, as decodeStretch ends it). Returns 1 when the bytes are
// such, else 0.
inline int twoByteCodes16(const uint8_t* q, uint16_t* cps) {
    if ((q[32] & 0xC0) == 0x80) return 0;
#ifdef __SSE2__
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    __m128i bad = _mm_setzero_si128();
    for (int32_t k = 0; k < 2; k++) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(q + 16 * k));
        const __m128i lead = _mm_and_si128(v, lowByte), follow = _mm_srli_epi16(v, 8);
        bad = _mm_or_si128(bad, _mm_cmplt_epi16(lead, _mm_set1_epi16(0xC2)));
        bad = _mm_or_si128(bad, _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xDF)));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi16(_mm_or_si128(lead, _mm_set1_epi16(1)), _mm_set1_epi16(0xCD)));
        bad = _mm_or_si128(bad, _mm_cmplt_epi16(follow, _mm_set1_epi16(0x80)));
        bad = _mm_or_si128(bad, _mm_cmpgt_epi16(follow, _mm_set1_epi16(0xBF)));
        const __m128i cp = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6),
                                        _mm_and_si128(follow, _mm_set1_epi16(0x3F)));
        _mm_storeu_si128((__m128i*)(cps + 8 * k), cp);
    }
    return _mm_movemask_epi8(bad) == 0;
#else
    int ok = 1;
    for (int32_t k = 0; k < 16; k++) {
        const uint32_t lead = q[2 * k], follow = q[2 * k + 1];
        ok &= lead >= 0xC2 && lead <= 0xDF && (lead | 1) != 0xCD && (follow & 0xC0) == 0x80;
        cps[k] = (uint16_t)((lead & 0x1F) << 6 | (follow & 0x3F));
    }
    return ok;
#endif
}

// The first of the 16 two-byte characters whose code points are cps (as twoByteCodes16 gives them)
// that one cell of its own cannot show, as decodeStretch would take them: the glyphs and codes of
// those before it from *cells on, the cells of the added font's glyphs among them added to *added.
// Such a one is a character without a glyph when the added font is not read yet (RunAddedStop), and
// with the added font a combining mark or a wide glyph of it. Returns the characters taken.
template <int Added>
inline int32_t decodePairs(const uint16_t* cps, uint8_t* glyphs, uint32_t* codes, int32_t* cells, const Unifont* font,
                           int32_t* added) {
    const uint8_t* const table = glyphTables.low;
    uint8_t* const g = glyphs + *cells;
    uint32_t* const c = codes + *cells;
    int32_t k = 0, addedCells = 0;
    for (; k < 16; k++) {
        const uint32_t cp = cps[k];
        const uint8_t glyph = table[cp];
        uint32_t code = 0;
        if (glyph == MissingGlyph) {
            if (Added == RunAddedStop) break;
            if (Added == RunAddedFont) {
                const uint32_t entry = font->index[cp];
                if (entry & (UnifontMark | UnifontWide)) break;
                if (entry) code = cp, addedCells++;
            }
        }
        g[k] = glyph;
        c[k] = code;
    }
    *cells += k;
    *added += addedCells;
    return k;
}

// The same as decodePairs<RunAddedFont> for the 32 bytes at q, whose code points are cps: when the
// font draws every character their lead bytes begin (runWhole), the 16 squares and code points at
// once with 32-byte vectors, which only hasWideVectors() allows; else one by one.
int32_t pairCellsWide(const uint8_t* q, const uint16_t* cps, uint8_t* glyphs, uint32_t* codes, int32_t* cells,
                      const Unifont* font, int32_t* added);

// The cells of the characters that begin at the set bits of starts (bits below 32 of a stretch of
// bytes), cps[k] the code point of the one at byte k (below 0x800), by the font's run entries run
// (Unifont::runCells): their glyphs and codes from *cells on, up to the first one the run cannot take,
// the cells of the added font's glyphs among them added to *added. Returns that one's byte, or end
// when the run took them all.
inline int32_t runCellsOneByOne(const uint16_t* cps, uint64_t starts, int32_t end, const uint32_t* run,
                                uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t* added) {
    int32_t n = *cells, addedCells = 0;
    while (starts != 0) {
        const int32_t at = __builtin_ctzll(starts);
        starts &= starts - 1;
        const uint32_t cell = run[cps[at]];
        if (!(cell & RunCellTaken)) {
            end = at;
            break;
        }
        glyphs[n] = (uint8_t)(cell >> 16);
        codes[n++] = cell & 0xFFFF;
        addedCells += (cell & 0xFFFF) != 0;
    }
    *cells = n;
    *added += addedCells;
    return end;
}
// The same for the 32 bytes at q, with leads the bits of their two-byte characters' lead bytes and
// font the added font: when all those characters' lead bytes are whole ones of the font (runWhole),
// with 32-byte vectors, which only hasWideVectors() allows, and up to seven cells written past the
// last one laid (the caller's room holds them); else one by one.
int32_t runCellsShuffled(const uint8_t* q, const uint16_t* cps, uint64_t starts, uint64_t leads, int32_t end,
                         const Unifont* font, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t* added);

// The same as decodeStretch<Checked, RunAddedNone> with 32-byte vectors, which only hasWideVectors()
// allows, but codes left unwritten (no cell shows the added font): every byte's kind and glyph place
// found at once, the characters' glyphs then looked up one by one.
int32_t stretchCellsWide(const uint8_t* q, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t capacity,
                         int* stopped);

// The characters at the start of the 32 bytes at q that are printable ASCII (20-7E) or of two bytes
// with a lead byte C2-DF other than CC and CD, as decodeStretch would take them, into the glyphs and
// codes from *cells on, no more than capacity cells: one table look-up a character, without the
// check of each one's length, for prose that mixes words of such letters with spaces and signs. A
// character whose glyph the added font gives as a mark or a wide one, or (RunAddedStop) that has none,
// ends them, as does any other byte; so does a continuation byte after the last one (q[32] is read).
// Returns the bytes taken (0: none, the long way goes on). The added font's cells are laid by way:
// RunShuffled runCellsShuffled, else runCellsOneByOne.
enum { RunLongWay, RunOneByOne, RunShuffled };
template <int Added>
inline int32_t decodeMixed32(const uint8_t* q, uint8_t* glyphs, uint32_t* codes, int32_t* cells, int32_t capacity,
                             const Unifont* font, int32_t* added, int32_t way) {
#ifdef __SSE2__
    uint32_t ascii = 0, lead = 0, follow = 0;
    uint16_t cps[32];
    const __m128i zero = _mm_setzero_si128();
    for (int32_t k = 0; k < 2; k++) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(q + 16 * k));
        // As signed bytes: 20-7E are 32 to 126, C2-DF are -62 to -33, 80-BF are below -64.
        const __m128i a = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
        const __m128i l = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8((char)0xCD)),
                                           _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)),
                                                         _mm_cmplt_epi8(v, _mm_set1_epi8(-32))));
        ascii |= (uint32_t)_mm_movemask_epi8(a) << (16 * k);
        lead |= (uint32_t)_mm_movemask_epi8(l) << (16 * k);
        follow |= (uint32_t)_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << (16 * k);
    }
    const uint64_t follows = follow | (uint64_t)((q[32] & 0xC0) == 0x80) << 32, leads = lead;
    // Bytes that are none of these, continuation bytes after no lead byte, lead bytes before none.
    const uint64_t bad = (~(uint64_t)(ascii | lead | follow) & 0xFFFFFFFFull) | (follows & ~(leads << 1)) |
                         (leads & ~(follows >> 1)) | 1ull << 33;
    const int32_t firstBad = __builtin_ctzll(bad);
    if (firstBad == 0) return 0;  // text of other characters (three-byte ones, say): no code point made
    // The code point a character beginning at each byte would have: the byte itself below 80, else
    // the bits of it and of the byte after it.
    for (int32_t k = 0; k < 2; k++) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(q + 16 * k));
        const __m128i next = _mm_loadu_si128((const __m128i*)(q + 16 * k + 1));
        for (int32_t h = 0; h < 2; h++) {
            const __m128i b = h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
            const __m128i f = h ? _mm_unpackhi_epi8(next, zero) : _mm_unpacklo_epi8(next, zero);
            const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                             _mm_and_si128(f, _mm_set1_epi16(0x3F)));
            const __m128i low = _mm_cmplt_epi16(b, _mm_set1_epi16(0x80));
            _mm_storeu_si128((__m128i*)(cps + 16 * k + 8 * h),
                             _mm_or_si128(_mm_and_si128(low, b), _mm_andnot_si128(low, two)));
        }
    }
    // The bytes before firstBad are whole characters; a continuation byte at firstBad takes the last
    // away, and one that goes past the 32 bytes is left for the next round.
    uint64_t starts = (ascii | leads) & ((1ull << firstBad) - 1);
    int32_t end = firstBad > 32 ? 32 : firstBad;
    if (firstBad > 32 && (leads >> 31)) {  // the last character ends at q[33]: left to the next round
        end = 31;
        starts &= ~(1ull << 31);
    } else if (starts && ((follows >> firstBad) & 1)) {
        end = 63 - __builtin_clzll(starts);
        starts &= ~(1ull << end);
    }
    const uint8_t* const table = glyphTables.low;
    int32_t n = *cells;
    if (capacity - n < 32 && __builtin_popcountll(starts) > capacity - n) {  // the cells run out first
        uint64_t kept = 0, rest = starts;
        for (int32_t k = n; k < capacity; k++) kept |= rest & (0 - rest), rest &= rest - 1;
        starts = kept;
        end = __builtin_ctzll(rest);
    }
    if (Added == RunAddedFont) {  // the font's run entries give each character's cell
        if (way == RunShuffled) return runCellsShuffled(q, cps, starts, leads, end, font, glyphs, codes, cells, added);
        return runCellsOneByOne(cps, starts, end, font->runCells, glyphs, codes, cells, added);
    }
    while (starts != 0) {
        const int32_t at = __builtin_ctzll(starts);
        starts &= starts - 1;
        const uint32_t cp = cps[at];
        const uint8_t glyph = table[cp];
        if (glyph == MissingGlyph && (Added == RunAddedStop || cp < 0x80)) {
            end = at;
            break;
        }
        glyphs[n] = glyph;
        codes[n++] = 0;
    }
    *cells = n;
    return end;
#else
    (void)q, (void)glyphs, (void)codes, (void)cells, (void)capacity, (void)font, (void)added, (void)way;
    return 0;
#endif
}

// Decodes the run of characters that begins at p[i] (a character's first byte, with i >= 1):
// printable ASCII, and well-formed characters of two and three bytes, into at most capacity cells:
// their glyphs into glyphs, and into codes which of them the added font draws (as characterRun
// takes them; without font, codes may be left unwritten), with font (null: none) the glyphs of the characters without one of their own (a wide
// one in two cells; a combining mark ends the run), or, with stopMissing, a character without a
// glyph ending the run (the added font not read yet). Takes only characters that end 64 bytes or more
// before n: those near n are left to the caller. Returns the index after the run's last character,
// with the cells in *count and those of the added font in *added.
//
// The characters' ends come from a mask of the bytes that begin characters, 64 bytes at a time, so
// that no character waits for the length of the one before it; the glyph comes from one table look-up
// without a branch on the length, which text mixes freely, and a glyph of the added font from one
// more look-up in its index. Where 32 bytes are 16 characters of two bytes each (a Cyrillic or a Greek
// text, say), they are checked and decoded together, and only looked up one by one; where they mix
// such characters with ASCII (prose) and the font draws every character of their lead bytes, their
// cells are made all at once and packed together where the processor can. Glyphs and codes hold
// capacity + 8 cells (the last ones may be written past). Ways chooses the fastest way the run may take, for comparing them
// (the same result each time): RunLongWay, RunOneByOne, RunShuffled (where the processor can, else
// one by one).
inline int64_t decodeRun(const uint8_t* p, int64_t i, int64_t n, int32_t capacity, uint8_t* glyphs, uint32_t* codes,
                         int32_t* count, const Unifont* font, int32_t stopMissing, int32_t* added,
                         int32_t ways = RunShuffled) {
    int32_t cells = 0;
    int stopped = 0;
    *added = 0;
    const int mode = stopMissing ? RunAddedStop : font ? RunAddedFont : RunAddedNone;
    const int32_t pairs = ways != RunLongWay;
    const int32_t way = ways == RunShuffled && !hasWideVectors() ? RunOneByOne : ways;
    uint16_t cps[16];
    while (!stopped && cells < capacity && i + 64 <= n) {
        // A stretch of 64 bytes puts at most 64 cells (a wide glyph's character has three bytes).
        const uint8_t* q = p + i;
        if (mode == RunAddedNone && way == RunShuffled) {  // every kind of character together
            const int32_t at = stretchCellsWide(q, glyphs, codes, &cells, capacity, &stopped);
            if (at == 0) break;  // no character ends within the 64 bytes
            i += at;
            continue;
        }
        if (pairs && cells + 16 <= capacity && twoByteCodes16(q, cps)) {  // 16 two-byte characters
            int32_t taken;
            if (mode == RunAddedFont && way == RunShuffled) taken = pairCellsWide(q, cps, glyphs, codes, &cells, font, added);
            else if (mode == RunAddedFont) taken = decodePairs<RunAddedFont>(cps, glyphs, codes, &cells, font, added);
            else if (mode == RunAddedStop) taken = decodePairs<RunAddedStop>(cps, glyphs, codes, &cells, font, added);
            else taken = decodePairs<RunAddedNone>(cps, glyphs, codes, &cells, font, added);
            i += 2 * taken;
            if (taken > 0) continue;  // else the stretch's first character goes the way below
        } else if (pairs) {  // words and the spaces between them
            int32_t taken;
            if (mode == RunAddedFont) taken = decodeMixed32<RunAddedFont>(q, glyphs, codes, &cells, capacity, font, added, way);
            else if (mode == RunAddedStop) taken = decodeMixed32<RunAddedStop>(q, glyphs, codes, &cells, capacity, font, added, way);
            else taken = decodeMixed32<RunAddedNone>(q, glyphs, codes, &cells, capacity, font, added, way);
            i += taken;
            if (taken > 0) continue;
        }
        int32_t at;
        if (cells + 64 <= capacity) {
            if (mode == RunAddedFont) at = decodeStretch<false, RunAddedFont>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
            else if (mode == RunAddedStop) at = decodeStretch<false, RunAddedStop>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
            else at = decodeStretch<false, RunAddedNone>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
        } else {
            if (mode == RunAddedFont) at = decodeStretch<true, RunAddedFont>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
            else if (mode == RunAddedStop) at = decodeStretch<true, RunAddedStop>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
            else at = decodeStretch<true, RunAddedNone>(q, glyphs, codes, &cells, capacity, &stopped, font, added);
        }
        if (at == 0) break;  // no character ends within the 64 bytes
        i += at;
    }
    *count = cells;
    return i;
}

// Walks the n bytes at p, the first of them at offset base (w->offset), handing every step to
// sink.step(const CellStep&), which returns 1 to go on and 0 to stop. Returns the bytes walked, or
// -1 when the walk ended: the sink stopped it, a zero byte ended the text, or the rows are done.
// When the cells pass the right edge, w->offset is set past the rest of the line and the bytes
// walked so far are returned; the caller goes on from w->offset.
template <class Sink>
int64_t walkCellBlock(CellWalk* w, const uint8_t* p, int64_t n, Sink& sink) {
    // The cursor is held in locals (a sink's stores of characters could otherwise be taken to change
    // the walk) and handed back to w before anything else reads it.
    CellStep steps[4];
    const int64_t base = w->offset;
    const int32_t rightEdge = w->rightEdge, lineStart = w->lineStart, rows = w->rows, decode = w->decode;
    const int32_t added = w->added;
    int32_t runPause = 0;  // characters to walk the long way before a run is tried again
    int32_t column = w->column, row = w->row;
    int32_t pending = w->decoder.wanted > 0;  // a sequence is being decoded
    int64_t i = 0;
#define QUILLARK_CELL_SYNC() (w->column = column, w->row = row)
    while (i < n) {
        const uint8_t b = p[i];
        if (column >= rightEdge && b != 10 && b != 0) {
            QUILLARK_CELL_SYNC();
            w->offset = base + i;
            skipLineTail(w);
            return i;
        }
        if (pending) {
            int taken = 1;
            QUILLARK_CELL_SYNC();
            w->offset = base + i;
            int count = continueSequence(w, b, steps, &taken);
            pending = w->decoder.wanted > 0;
            for (int k = 0; k < count; k++) {
                if (!sink.step(steps[k])) return -1;
                column += steps[k].cells;
            }
            i += taken;
            continue;
        }
        if (b >= 32 && (b < 0x80 || !decode)) {
            // A run of bytes that are each one cell of their own glyph, up to the right edge.
            const int64_t limit = i + ((int64_t)rightEdge - column);
            const int64_t stop = limit < n ? limit : n;
            const int64_t end = oneCellRunEnd(p, i + 1, stop, decode);
            if (!cellRun(sink, p + i, end - i, base + i, column, row)) return -1;
            column += (int32_t)(end - i);
            i = end;
            continue;
        }
        CellStep s = {base + i, 1, column, row, 1, b};
        if (b < 32) {
            if (b == 0) {  // a zero byte ends the text
                QUILLARK_CELL_SYNC();
                return -1;
            }
            if (b == 10) {
                s.cells = 0;
                if (!sink.step(s)) return -1;
                row++;
                column = lineStart;
                i++;
                if (row >= rows) {
                    QUILLARK_CELL_SYNC();
                    return -1;
                }
                continue;
            }
            if (b == 13) s.cells = 0;
            else if (b == 9) {
                s.cells = 4;
                s.glyph = ' ';
            }
        } else if (b >= 0x80 && decode) {
            // A run of characters that each take one cell, up to the right edge (a byte-order mark
            // at offset 0 takes none: the first byte of a block goes the long way).
            if (runPause > 0) {
                runPause--;
            } else if (i >= 1 && i + 64 <= n) {
                uint8_t glyphs[256 + 8];
                uint32_t codes[256 + 8];
                const int64_t room = (int64_t)rightEdge - column;
                int32_t count = 0, addedCells = 0;
                // The added font is read at the first character that needs it, which the long way takes.
                const Unifont* font = added && unifontLookedFor ? unifontFound : nullptr;
                const int32_t stopMissing = added && !unifontLookedFor;
                const int64_t end = decodeRun(p, i, n, room < 256 ? (int32_t)room : 256, glyphs, codes, &count, font,
                                              stopMissing, &addedCells);
                if (count > 0) {
                    if (!characterRun(sink, p + i, end - i, glyphs, addedCells ? codes : nullptr, count, base + i,
                                      column, row))
                        return -1;
                    column += count;
                    i = end;
                    continue;
                }
                // A character no run takes (a combining mark, say): a text of them is walked the
                // long way for a while before a run is tried again.
                runPause = 16;
            }
            uint32_t cp;
            if (int32_t length = utf8Whole(p + i, n - i, &cp)) {  // the common case: all of it is here
                s.bytes = length;
                characterCell(&s, cp, added);
                if (!sink.step(s)) return -1;
                column += s.cells;
                i += length;
                continue;
            }
            QUILLARK_CELL_SYNC();
            w->offset = base + i;
            if (!beginSequence(w, b, &steps[0])) {
                pending = 1;
                i++;
                continue;
            }
            s = steps[0];  // a byte that begins no sequence: its own cell
        }
        if (!sink.step(s)) return -1;
        column += s.cells;
        i++;
    }
    QUILLARK_CELL_SYNC();
#undef QUILLARK_CELL_SYNC
    w->offset = base + n;
    return n;
}

// The content ended: each byte of a sequence still being decoded takes a cell of its own.
template <class Sink>
void walkCellEnd(CellWalk* w, Sink& sink) {
    if (w->decoder.wanted == 0 || w->row >= w->rows) return;
    CellStep steps[4];
    int count = flushSequence(w, steps);
    for (int k = 0; k < count; k++) {
        if (!sink.step(steps[k])) return;
        w->column += steps[k].cells;
    }
}

// Walks the page of the view (a walk from cellWalkStart) as walkCellBlock walks bytes. Ends after
// rows line feeds, at a zero byte (or a byte that cannot be read) or at the end of the content.
template <class Sink>
void walkCells(CellWalk* w, Sink& sink) {
    FileView* view = w->view;
    const int64_t length = view->length;
    while (w->offset < length && w->row < w->rows) {
        int64_t available = 0;
        const uint8_t* p = bytesFrom(view, w->offset, &available);
        if (!p) return;  // the content vanished: it reads as 0, which ends the text
        if (walkCellBlock(w, p, available, sink) < 0) return;
    }
    walkCellEnd(w, sink);
}

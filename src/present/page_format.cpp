// The page formatter: the TEXT layouts (lines of a text, rows of bytes of other content), the four
// dump layouts (BIN, HEX, DEC, OCT) with their header and offset column, and byteDigits.
//
// Sections: digit tables and byteDigits; reading the content in blocks; the screen writer; the TEXT
// layouts; the dump layouts; formatPage.
#include "present/page_format.h"

#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "present/added_cells.h"
#include "present/cells.h"
#include "present/text_screen.h"
#include "view/compare.h"

// ---- digit tables and byteDigits ----------------------------------------------------------------

namespace {

// The digits of every byte value in one base, built at compile time so that the formatter never
// converts a byte at run time.
struct DigitTable {
    char digits[256][8];
    int32_t count;
};

constexpr char digitCharacter(int32_t d) { return (char)(d < 10 ? '0' + d : d + 55); }

constexpr int32_t digitCount(int32_t base) {
    int32_t n = 0;
    for (int32_t q = 255; q != 0; q /= base) n++;
    return n;
}

constexpr DigitTable makeDigitTable(int32_t base) {
    DigitTable table{};
    table.count = digitCount(base);
    for (int32_t value = 0; value < 256; value++) {
        int32_t v = value;
        for (int32_t i = table.count - 1; i >= 0; i--) {
            table.digits[value][i] = digitCharacter(v % base);
            v /= base;
        }
    }
    return table;
}

// The glyph of a byte in a character column: the control bytes that would move the cursor (0, TAB,
// LF, CR) show as a space, every other byte as itself.
struct CellTable {
    uint8_t cell[256];
};

constexpr CellTable makeCellTable() {
    CellTable table{};
    for (int32_t b = 0; b < 256; b++)
        table.cell[b] = (uint8_t)((b == 0 || b == 9 || b == 10 || b == 13) ? ' ' : b);
    return table;
}

constexpr CellTable cellTable = makeCellTable();

constexpr DigitTable binTable = makeDigitTable(2);
constexpr DigitTable octTable = makeDigitTable(8);
constexpr DigitTable decTable = makeDigitTable(10);
constexpr DigitTable hexTable = makeDigitTable(16);

const DigitTable* tableForBase(int32_t base) {
    switch (base) {
    case 2: return &binTable;
    case 8: return &octTable;
    case 10: return &decTable;
    case 16: return &hexTable;
    default: return nullptr;
    }
}

}  // namespace

void byteDigits(uint8_t value, int32_t base, char* out) {
    if (base <= 1) return;
    if (const DigitTable* table = tableForBase(base)) {
        memcpy(out, table->digits[value], (size_t)table->count);
        out[table->count] = 0;
        return;
    }
    int32_t n = digitCount(base);
    int32_t v = value;
    for (int32_t i = n - 1; i >= 0; i--) {
        out[i] = digitCharacter(v % base);
        v /= base;
    }
    out[n] = 0;
}

// ---- reading the content in blocks --------------------------------------------------------------

void copyViewBytes(FileView* view, int64_t pos, int64_t count, uint8_t* out) {
    while (count > 0) {
        int64_t available = 0;
        const uint8_t* bytes = bytesFrom(view, pos, &available);
        if (!bytes) {  // outside the content: readByte gives its 0
            *out++ = (uint8_t)readByte(view, pos);
            pos++;
            count--;
            continue;
        }
        int64_t n = available < count ? available : count;
        memcpy(out, bytes, (size_t)n);
        out += n;
        pos += n;
        count -= n;
    }
}

// ---- the screen writer --------------------------------------------------------------------------

namespace {

// The writer of the dump layouts: characters without control bytes and line feeds, each where
// putChar would put it, with the cursor held in locals for the length of a page; finish() hands the
// cursor back to the view. (Writing through the view itself would reload its fields after every
// character, as a character store may alias them.)
struct ScreenWriter {
    FileView* view;
    char* screen;
    int32_t columns;
    int32_t rows;
    int32_t hShift;
    int32_t row;
    int64_t column;
    char* rowCells;   // the cells of the cursor's row
    uint64_t limit;   // columns when the cursor's row is on the screen, else 0

    explicit ScreenWriter(FileView* v)
        : view(v), screen(v->screen), columns(v->screenColumns), rows(v->screenRows), hShift(v->hShift),
          row(v->cursorRow), column(v->cursorColumn) {
        enterRow();
    }

    void enterRow() {
        bool onScreen = screen && row >= 0 && row < rows;
        rowCells = onScreen ? screen + (int64_t)row * columns : nullptr;
        limit = onScreen && columns > 0 ? (uint64_t)columns : 0;
    }
    void finish() {
        view->cursorRow = row;
        view->cursorColumn = column > INT32_MAX ? INT32_MAX : (int32_t)column;
    }
    // A character that is neither CR, LF nor TAB (a negative column compares as far right).
    void plain(uint8_t c) {
        if ((uint64_t)column < limit) rowCells[column] = (char)c;
        column++;
    }
    void newLine() {
        if (row < INT32_MAX) row++;
        column = -(int64_t)hShift;
        enterRow();
    }
    // Writes count characters without control characters at once, where as many plain() calls would.
    void run(const char* t, int64_t count) {
        int64_t from = column < 0 ? -column : 0;  // the part left of the row is dropped
        int64_t to = (int64_t)limit - column;     // and the part past its right edge
        if (to > count) to = count;
        if (from < to) memcpy(rowCells + column + from, t + from, (size_t)(to - from));
        column += count;
    }
    // A text without control characters.
    void text(const char* t) {
        for (; *t; t++) plain((uint8_t)*t);
    }
    // The count cells from column on in the cursor's row show an unreadable byte (the first at offset).
    void unreadable(int64_t column, int32_t count, int64_t offset) {
        if (view->pageUnreadableAt < 0 || offset < view->pageUnreadableAt) view->pageUnreadableAt = offset;
        if (!view->screenExtra) return;
        for (int64_t c = column; c < column + count; c++) {
            if ((uint64_t)c >= limit) continue;
            view->screenExtra[(rowCells - screen) + c].flags |= ExtraUnreadable;
            view->screenExtraUsed = 1;
        }
    }
    void spaces(int32_t count) {
        for (int32_t i = 0; i < count; i++) plain(' ');
    }
    // A byte of a character column: the control bytes that would move the cursor show as a space.
    void characterCell(int b) { plain(cellTable.cell[b & 255]); }
    // "%05X" of an offset: at least five upper-case hexadecimal digits.
    void offset(int64_t value) {
        char digits[16];
        uint64_t v = (uint64_t)value;
        int32_t n = 0;
        do {
            digits[n++] = hexTable.digits[v & 15][1];
            v >>= 4;
        } while (v != 0);
        while (n < 5) digits[n++] = '0';
        while (n > 0) plain((uint8_t)digits[--n]);
    }
    // A header label: the column index as "%02X" or "%02d".
    void label(int32_t index, int32_t decimal) {
        if (index >= 0 && index < 100 && decimal) {
            plain((uint8_t)('0' + index / 10));
            plain((uint8_t)('0' + index % 10));
        } else if (index >= 0 && index < 256 && !decimal) {
            plain((uint8_t)hexTable.digits[index][0]);
            plain((uint8_t)hexTable.digits[index][1]);
        } else {
            char digits[16];
            snprintf(digits, sizeof digits, decimal ? "%02d" : "%02X", (unsigned)index);
            text(digits);
        }
    }
};

// ---- the TEXT layouts ---------------------------------------------------------------------------

// The cells of a text's TEXT page into the screen, at row 1 + the page row; what falls outside the
// screen is dropped.
struct ScreenCellSink {
    FileView* view;
    char* screen;
    int32_t columns, rows;
    int32_t lineStart;  // the column a line starts at
    int32_t row;   // the page row of cells
    char* cells;   // its screen row, or null when it is below the screen
    void enterRow(int32_t r) {
        row = r;
        cells = (int64_t)r + 1 < rows ? screen + ((int64_t)r + 1) * columns : nullptr;
    }
    int step(const CellStep& s) {
        if (s.row != row) enterRow(s.row);
        // Held in locals: a store through the row could otherwise be taken to change s or the sink.
        char* const line = cells;
        if (!line) return 1;
        // A character any of whose bytes could not be read shows none: the fill would complete it
        // as another character.
        int64_t bad = -1;
        if (view->readError && (bad = firstUnreadable(view, s.offset, s.offset + s.bytes)) >= 0) {
            unreadableCells(s.column, s.cells > 0 ? s.cells : 1, bad);
            return 1;
        }
        if (s.kind != CellPlain) {
            extraStep(s);
            return 1;
        }
        const char glyph = (char)s.glyph;
        const int32_t count = s.cells, first = s.column;
        const uint32_t width = (uint32_t)columns;
        if (count == 1) {
            if ((uint32_t)first < width) line[first] = glyph;  // a negative column compares as far right
            return 1;
        }
        for (int32_t k = 0; k < count; k++)
            if ((uint32_t)(first + k) < width) line[first + k] = glyph;
        return 1;
    }
    // The count cells from column on show an unreadable byte at offset: grey 0xB1 cells.
    void unreadableCells(int32_t column, int32_t count, int64_t offset) {
        if (view->pageUnreadableAt < 0 || offset < view->pageUnreadableAt) view->pageUnreadableAt = offset;
        for (int32_t k = 0; k < count; k++) {
            CellExtra* e = extraAt(column + k);
            if (!e) continue;
            cells[column + k] = (char)UnreadableFill;
            e->flags |= ExtraUnreadable;
        }
    }
    // The entry of the cell at column of the current row, or null when the column is off the screen.
    CellExtra* extraAt(int32_t column) {
        if ((uint32_t)column >= (uint32_t)columns) return nullptr;
        view->screenExtraUsed = 1;
        return view->screenExtra + (cells - screen) + column;
    }
    // A step of the added font, or of a byte shown inverted.
    void extraStep(const CellStep& s) {
        const int32_t first = s.column;
        if (s.kind == CellInverted) {
            if (CellExtra* e = extraAt(first)) {
                cells[first] = (char)s.glyph;
                e->flags |= ExtraInverted;
            }
            return;
        }
        if (s.kind == CellMark) {
            // Over the cell before it, or the two before it for a wide mark; at a line's start, nowhere.
            const Unifont* font = installedUnifont();
            const int32_t wide = font && unifontGlyphCells(font, s.code) == 2;
            for (int32_t k = 0; k <= wide; k++) {
                const int32_t column = first - 1 - wide + k;
                if (column < lineStart) continue;
                CellExtra* e = extraAt(column);
                if (!e) continue;
                addCellMark(e, s.code, wide && k == 1);
            }
            return;
        }
        // A glyph of the added font: cut by an edge, a wide glyph shows as a blank cell.
        const int32_t count = s.cells;
        const int whole = first >= 0 && first + count <= columns;
        for (int32_t k = 0; k < count; k++) {
            CellExtra* e = extraAt(first + k);
            if (!e) continue;
            if (!whole) {
                cells[first + k] = ' ';
                continue;
            }
            cells[first + k] = (char)MissingGlyph;
            e->glyph = s.code;
            e->flags |= (uint8_t)(ExtraGlyph | (k == 1 ? ExtraRightHalf : 0));
        }
    }
};

// A run of one-cell bytes: copied into the screen row as they are, clipped to it.
inline int cellRun(ScreenCellSink& sink, const uint8_t* p, int64_t count, int64_t offset, int32_t column,
                   int32_t row) {
    if (row != sink.row) sink.enterRow(row);
    if (!sink.cells) return 1;
    int64_t first = column, last = (int64_t)column + count;  // the columns first..last - 1
    if (first < 0) first = 0;
    if (last > sink.columns) last = sink.columns;
    if (first < last) memcpy(sink.cells + first, p + (first - column), (size_t)(last - first));
    if (sink.view->readError)
        for (int64_t c = first; c < last; c++)
            if (unreadableAt(sink.view, offset + (c - column))) sink.unreadableCells((int32_t)c, 1, offset + (c - column));
    return 1;
}

// A run of decoded characters: their glyphs copied the same way, and the cells of the added font's
// glyphs told so in their entries (the right half of a wide glyph cut by the left edge is a blank
// cell). Near an unreadable byte, a step a character.
inline int characterRun(ScreenCellSink& sink, const uint8_t* p, int64_t bytes, const uint8_t* glyphs,
                        const uint32_t* codes, int32_t count, int64_t offset, int32_t column, int32_t row) {
    if (sink.view->readError) return ::characterRun<ScreenCellSink>(sink, p, bytes, glyphs, codes, count, offset, column, row);
    if (row != sink.row) sink.enterRow(row);
    if (!sink.cells) return 1;
    int32_t first = column, last = column + count;  // the columns first..last - 1
    if (first < 0) first = 0;
    if (last > sink.columns) last = sink.columns;
    if (first >= last) return 1;
    memcpy(sink.cells + first, glyphs + (first - column), (size_t)(last - first));
    if (!codes) return 1;
    // The cells are new to the frame: their entries are written whole.
    CellExtra* const extra = sink.view->screenExtra + (sink.cells - sink.screen);
    const uint32_t* const at = codes - column;
    // Each entry in two stores: the whole of one of two entries made here, then its code point.
    static_assert(sizeof(CellExtra) == sizeof(uint64_t), "a cell's entry is one word");
    const CellExtra left = {0, {0, 0}, ExtraGlyph, 0}, right = {0, {0, 0}, ExtraGlyph | ExtraRightHalf, 0};
    uint64_t words[2];
    memcpy(&words[0], &left, sizeof words[0]);
    memcpy(&words[1], &right, sizeof words[1]);
    for (int32_t c = first; c < last; c++) {
        const uint32_t code = at[c];
        if (!code) continue;
        memcpy(&extra[c], &words[(code & RunWideRight) ? 1 : 0], sizeof words[0]);
        extra[c].glyph = (uint16_t)code;
    }
    if (column < 0 && (at[0] & RunWideRight)) {  // a wide glyph whose left half lies left of the screen
        sink.cells[0] = ' ';
        extra[0] = CellExtra{};
    }
    sink.view->screenExtraUsed = 1;
    return 1;
}

// A text: its lines from position on, one screen row each, cut at the right edge, as the cell
// walker lays them out; a zero byte ends the page's text.
void formatTextLines(ScreenWriter& out) {
    FileView* view = out.view;
    if (view->rows <= 0 || !out.screen) return;
    CellWalk walk = cellWalkStart(view, out.columns);
    ScreenCellSink sink = {view, out.screen, out.columns, out.rows, walk.lineStart, 0, nullptr};
    sink.enterRow(0);
    walkCells(&walk, sink);
    // The cursor stays where the walk left it, as if each character had gone through putChar.
    out.row = walk.row + 1;
    out.column = walk.column;
}

// Other content in TEXT mode: rows of exactly `columns` bytes, one cell a byte.
void formatTextRows(ScreenWriter& out) {
    FileView* view = out.view;
    int64_t p = view->position;
    const int64_t length = view->length;
    uint8_t bytes[1024], bad[1024];
    for (int32_t row = 0; row < view->rows; row++) {
        // The row's bytes that the content still has, in pieces of the local buffer.
        int64_t left = length - p;
        if (left > view->columns) left = view->columns;
        while (left > 0) {
            int64_t n = left < (int64_t)sizeof bytes ? left : (int64_t)sizeof bytes;
            copyViewBytes(view, p, n, bytes);
            const int64_t column = out.column;
            for (int64_t i = 0; i < n; i++) out.characterCell(bytes[i]);
            if (unreadableMap(view, p, n, bad))
                for (int64_t i = 0; i < n; i++)
                    if (bad[i]) out.unreadable(column + i, 1, p + i);
            p += n;
            left -= n;
        }
        out.newLine();
    }
}

// ---- the dump layouts ---------------------------------------------------------------------------

// The texts of a dump layout; where each cell stands comes from the mode's DumpLine.
struct DumpLayout {
    const char* headerStart;
    int32_t labelDecimal;     // the header numbers the columns in decimal (DEC), else hexadecimal
};

const DumpLayout binLayout = {"POS   +   ", 0};
const DumpLayout hexLayout = {"POS   +", 0};
const DumpLayout decLayout = {"POS   + ", 1};
const DumpLayout octLayout = {"POS   + ", 0};

// The header, then one line a group of bytes. The lines with a character column (HEX, DEC) keep
// every cell's space and fill the cells past the end with spaces, so that the column stands where
// the DumpLine puts it; the others end after the last digit and put nothing past the end.
void formatAlignedLines(ScreenWriter& out, const DumpLine& line, const DigitTable* digits, const AlignedPage* page);

void formatDump(ScreenWriter& out, const DumpLayout& layout, const AlignedPage* aligned = nullptr) {
    FileView* view = out.view;
    const DumpLine line = dumpLine(view);
    const int32_t n = line.bytes;
    const DigitTable* digits = tableForBase(line.base);
    out.text(layout.headerStart);
    if (n <= 0 || !digits) return;
    for (int32_t i = 0; i < n; i++) {
        out.label(i, layout.labelDecimal);
        out.spaces(line.cellWidth - 2);
    }
    if (aligned) {
        formatAlignedLines(out, line, digits, aligned);
        return;
    }
    const int64_t length = view->length;
    const int32_t digitCount = digits->count, cellWidth = line.cellWidth;
    int64_t p = pageStart(view);
    // A line's bytes and its cells are gathered a piece at a time and written as runs. A digit cell
    // is its digits and the space after it; a line without a character column leaves out the space
    // after its last cell.
    const int32_t Piece = 256;
    uint8_t bytes[Piece], bad[Piece];
    char cells[Piece * 9 + 8];  // the widest cell is nine characters; a digit copy writes eight
    for (int32_t row = 0; row < view->rows - 1; row++) {
        const int64_t lineStart = p;
        out.newLine();
        out.offset(p);
        out.plain(':');
        out.plain(' ');
        int64_t have = length - lineStart;  // the line's bytes that the content has
        if (have > n) have = n;
        if (have < 0) have = 0;
        for (int64_t done = 0; done < have;) {
            const int32_t k = have - done < Piece ? (int32_t)(have - done) : Piece;
            copyViewBytes(view, lineStart + done, k, bytes);
            char* at = cells;
            for (int32_t i = 0; i < k; i++, at += cellWidth) {
                memcpy(at, digits->digits[bytes[i]], 8);
                at[digitCount] = ' ';
            }
            // An unreadable byte shows a question mark for each digit, in grey.
            const int64_t unreadable = unreadableMap(view, lineStart + done, k, bad);
            const int64_t column = out.column;
            for (int32_t i = 0; unreadable && i < k; i++)
                if (bad[i]) memset(cells + (int64_t)i * cellWidth, '?', (size_t)digitCount);
            // The line's last cell has no space after it unless a character column follows.
            out.run(cells, at - cells - (done + k == n && !line.characterColumn ? 1 : 0));
            for (int32_t i = 0; unreadable && i < k; i++)
                if (bad[i]) out.unreadable(column + (int64_t)i * cellWidth, digitCount, lineStart + done + i);
            done += k;
        }
        if (line.characterColumn) {
            // The cells past the end keep their spaces; then the character column.
            out.spaces((int32_t)(n - have) * cellWidth + 1);
            for (int64_t done = 0; done < have;) {
                const int32_t k = have - done < Piece ? (int32_t)(have - done) : Piece;
                copyViewBytes(view, lineStart + done, k, bytes);
                const int64_t unreadable = unreadableMap(view, lineStart + done, k, bad);
                for (int32_t i = 0; i < k; i++) cells[i] = (char)cellTable.cell[bad[i] && unreadable ? UnreadableFill : bytes[i]];
                const int64_t column = out.column;
                out.run(cells, k);
                for (int32_t i = 0; unreadable && i < k; i++)
                    if (bad[i]) out.unreadable(column + i, 1, lineStart + done + i);
                done += k;
            }
        }
        if (lineStart > INT64_MAX - n) break;  // the next line would start past the largest offset
        p = lineStart + n;
    }
    out.newLine();
}

// Aligned lines: each line's cells from the page's description, a gap as "-" in every digit place
// and a space in the character column; a line without a byte of the pane has a blank offset column.
void formatAlignedLines(ScreenWriter& out, const DumpLine& line, const DigitTable* digits, const AlignedPage* page) {
    FileView* view = out.view;
    const int32_t n = line.bytes, digitCount = digits->count, cellWidth = line.cellWidth;
    char cells[AlignedMaxCells * 9 + 8];
    uint8_t bytes[AlignedMaxCells], bad[AlignedMaxCells];
    for (int32_t row = 0; row < view->rows - 1; row++) {
        out.newLine();
        if (row >= page->lines) continue;
        const int64_t lineOffset = page->lineOffset[row];
        if (lineOffset >= 0) {
            out.offset(lineOffset);
            out.plain(':');
            out.plain(' ');
        } else {
            out.spaces(5 + extraOffsetDigits(page->widthOffset[row]) + 2);
        }
        int32_t count = page->cellCount[row];
        if (count > n) count = n;
        // The pane's bytes on the line are consecutive offsets from its first to its last (the gaps
        // hold none): one copy, each cell's byte (and whether it could be read) at its offset's
        // distance from the first.
        const int64_t* offsets = page->offset[row];
        int32_t last = count - 1;
        while (last >= 0 && offsets[last] < 0) last--;
        int64_t unreadable = 0;
        if (lineOffset >= 0 && last >= 0) {
            const int64_t span = offsets[last] - lineOffset + 1;
            copyViewBytes(view, lineOffset, span, bytes);
            unreadable = unreadableMap(view, lineOffset, span, bad);
        }
        char* at = cells;
        for (int32_t i = 0; i < count; i++, at += cellWidth) {
            if (offsets[i] >= 0) memcpy(at, digits->digits[bytes[offsets[i] - lineOffset]], 8);
            else memset(at, '-', 8);
            at[digitCount] = ' ';
        }
        // An unreadable byte shows a question mark for each digit, in grey.
        for (int32_t i = 0; unreadable && i < count; i++)
            if (offsets[i] >= 0 && bad[offsets[i] - lineOffset]) memset(cells + (int64_t)i * cellWidth, '?', (size_t)digitCount);
        const int64_t column = out.column;
        out.run(cells, at - cells - (count == n && !line.characterColumn ? 1 : 0));
        for (int32_t i = 0; unreadable && i < count; i++)
            if (offsets[i] >= 0 && bad[offsets[i] - lineOffset]) out.unreadable(column + (int64_t)i * cellWidth, digitCount, offsets[i]);
        if (line.characterColumn) {
            out.spaces((n - count) * cellWidth + 1);
            for (int32_t i = 0; i < count; i++)
                cells[i] = offsets[i] < 0 ? ' '
                           : (char)cellTable.cell[unreadable && bad[offsets[i] - lineOffset] ? UnreadableFill : bytes[offsets[i] - lineOffset]];
            const int64_t characters = out.column;
            out.run(cells, count);
            for (int32_t i = 0; unreadable && i < count; i++)
                if (offsets[i] >= 0 && bad[offsets[i] - lineOffset]) out.unreadable(characters + i, 1, offsets[i]);
        }
    }
    out.newLine();
}

}  // namespace

// ---- formatPage ---------------------------------------------------------------------------------

void formatAlignedPage(FileView* view, const AlignedPage* page) {
    resetScreen(view);
    view->pageUnreadableAt = -1;
    ScreenWriter out(view);
    out.newLine();
    switch (view->mode) {
    case BIN: formatDump(out, binLayout, page); break;
    case HEX: formatDump(out, hexLayout, page); break;
    case DEC: formatDump(out, decLayout, page); break;
    case OCT: formatDump(out, octLayout, page); break;
    default: break;
    }
    out.finish();
}

void formatPage(FileView* view) {
    resetScreen(view);
    view->pageUnreadableAt = -1;
    ScreenWriter out(view);
    out.newLine();
    switch (view->mode) {
    case TEXT:
        if (view->isText) formatTextLines(out);
        else formatTextRows(out);
        break;
    case BIN: formatDump(out, binLayout); break;
    case HEX: formatDump(out, hexLayout); break;
    case DEC: formatDump(out, decLayout); break;
    case OCT: formatDump(out, octLayout); break;
    default: break;
    }
    out.finish();
}

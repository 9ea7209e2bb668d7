// The page formatter: the TEXT layouts (lines of a text, rows of bytes of other content), the four
// dump layouts (BIN, HEX, DEC, OCT) with their header and offset column, and byteDigits.
//
// Sections: digit tables and byteDigits; reading the content in blocks; small writers; the TEXT
// layouts; the dump layouts; formatPage.
#include "present/page_format.h"

#include <cstdio>
#include <cstring>

#include "present/text_screen.h"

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

int32_t bytesPerLine(const FileView* view) {
    switch (view->mode) {
    case BIN: return view->binPerLine;
    case HEX: return view->hexPerLine;
    case DEC: return view->decPerLine;
    case OCT: return view->octPerLine;
    default: return 0;
    }
}

int64_t pageStart(const FileView* view) {
    int32_t n = bytesPerLine(view);
    if (n <= 0) return view->position;
    return view->position / n * n;
}

int32_t extraOffsetDigits(int64_t offset) {
    uint64_t v = (uint64_t)offset;
    int32_t digits = 1;
    while (v >= 16) {
        v >>= 4;
        digits++;
    }
    return digits > 5 ? digits - 5 : 0;
}

// ---- reading the content in blocks --------------------------------------------------------------

const uint8_t* bytesInMemory(const FileView* view, int64_t pos, int64_t* count) {
    if (!view->buffer || pos < 0 || pos >= view->length) return nullptr;
    if (view->windowStart == InMemoryText) {
        *count = view->length - pos;
        return view->buffer + pos;
    }
    if (view->windowStart < 0) return nullptr;
    int64_t k = pos - view->windowStart;
    if (k < 0 || k >= WindowSize) return nullptr;
    int64_t n = WindowSize - k;
    if (n > view->length - pos) n = view->length - pos;
    *count = n;
    return view->buffer + k;
}

void copyViewBytes(FileView* view, int64_t pos, int64_t count, uint8_t* out) {
    while (count > 0) {
        int64_t available = 0;
        const uint8_t* bytes = bytesInMemory(view, pos, &available);
        if (!bytes) {
            // One byte the slow way; it loads the window that holds pos, if there is one.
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

// ---- small writers ------------------------------------------------------------------------------

namespace {

// A text without control characters, one cell a character.
void putText(FileView* view, const char* text) {
    for (; *text; text++) putPlainChar(view, (uint8_t)*text);
}

void putCount(FileView* view, char character, int32_t count) {
    for (int32_t i = 0; i < count; i++) putPlainChar(view, (uint8_t)character);
}

// A byte of a character column: the control bytes that would move the cursor show as a space.
inline void putCharacterCell(FileView* view, int b) {
    putPlainChar(view, (uint8_t)((b == 0 || b == 9 || b == 10 || b == 13) ? ' ' : b));
}

// "%05X" of an offset: at least five upper-case hexadecimal digits.
void putOffset(FileView* view, int64_t offset) {
    char digits[16];
    uint64_t v = (uint64_t)offset;
    int32_t n = 0;
    do {
        digits[n++] = hexTable.digits[v & 15][1];
        v >>= 4;
    } while (v != 0);
    while (n < 5) digits[n++] = '0';
    while (n > 0) putPlainChar(view, (uint8_t)digits[--n]);
}

// A header label: the column index as "%02X" or "%02d".
void putLabel(FileView* view, int32_t index, int32_t decimal) {
    if (decimal && index < 100) {
        putPlainChar(view, (uint8_t)('0' + index / 10));
        putPlainChar(view, (uint8_t)('0' + index % 10));
    } else if (!decimal && index < 256) {
        putPlainChar(view, (uint8_t)hexTable.digits[index][0]);
        putPlainChar(view, (uint8_t)hexTable.digits[index][1]);
    } else {
        screenPrintf(view, decimal ? "%02d" : "%02X", index);
    }
}

// ---- the TEXT layouts ---------------------------------------------------------------------------

// The cursor moves of a run of bytes that holds no line feed and no zero byte.
int64_t columnsOfRun(const uint8_t* bytes, int64_t n) {
    int64_t tabs = 0, returns = 0;
    for (int64_t i = 0; i < n; i++) {
        tabs += bytes[i] == 9;
        returns += bytes[i] == 13;
    }
    return n + 3 * tabs - returns;
}

// The rest of a line whose cursor has passed the right edge: nothing of it can be stored, so it is
// skipped in blocks up to its line feed, a zero byte or the end of the content, and the cursor moves
// as putChar would move it. Returns the offset of that line feed or zero byte (not consumed), or
// the length.
int64_t skipLineTail(FileView* view, int64_t p) {
    int64_t advance = 0;
    while (p < view->length) {
        int64_t available = 0;
        const uint8_t* bytes = bytesInMemory(view, p, &available);
        if (!bytes) {
            int b = readByte(view, p);
            if (b == 0 || b == 10) break;
            advance += b == 13 ? 0 : b == 9 ? 4 : 1;
            p++;
            continue;
        }
        const uint8_t* feed = (const uint8_t*)memchr(bytes, 10, (size_t)available);
        int64_t run = feed ? feed - bytes : available;
        const uint8_t* zero = (const uint8_t*)memchr(bytes, 0, (size_t)run);
        if (zero) run = zero - bytes;
        advance += columnsOfRun(bytes, run);
        p += run;
        if (feed || zero) break;
    }
    int64_t column = (int64_t)view->cursorColumn + advance;
    view->cursorColumn = column > INT32_MAX ? INT32_MAX : (int32_t)column;
    return p;
}

// A text: its lines from position on, one screen row each, cut at the right edge; a zero byte ends
// the page's text.
void formatTextLines(FileView* view) {
    int32_t linesLeft = view->rows;
    if (linesLeft <= 0) return;
    int64_t p = view->position;
    const int64_t length = view->length;
    while (p < length) {
        if (view->cursorColumn >= view->screenColumns) {
            p = skipLineTail(view, p);
            if (p >= length) break;
        }
        int b = readByte(view, p);
        if (b == 0) break;
        putChar(view, (uint8_t)b);
        p++;
        if (b == 10 && --linesLeft == 0) break;
    }
}

// Other content in TEXT mode: rows of exactly `columns` bytes, one cell a byte.
void formatTextRows(FileView* view) {
    int64_t p = view->position;
    const int64_t length = view->length;
    for (int32_t row = 0; row < view->rows; row++) {
        for (int32_t column = 0; column < view->columns; column++) {
            if (p < length) putCharacterCell(view, readByte(view, p++));
        }
        putChar(view, 10);
    }
}

// ---- the dump layouts ---------------------------------------------------------------------------

struct DumpLayout {
    const DigitTable* digits;
    const char* headerStart;
    int32_t labelDecimal;
    int32_t labelSpaces;      // spaces after the two digits of a label
    int32_t lastCellSpace;    // the last cell of a line keeps its trailing space
    int32_t fillerWidth;      // spaces for a byte past the end of the content
    int32_t characterColumn;  // the line ends with the bytes as characters
};

const DumpLayout binLayout = {&binTable, "POS   +   ", 0, 7, 0, 0, 0};
const DumpLayout hexLayout = {&hexTable, "POS   +", 0, 1, 1, 3, 1};
const DumpLayout decLayout = {&decTable, "POS   + ", 1, 2, 1, 4, 1};
const DumpLayout octLayout = {&octTable, "POS   + ", 0, 2, 0, 0, 0};

void formatDump(FileView* view, const DumpLayout& layout, int32_t n) {
    putText(view, layout.headerStart);
    if (n <= 0) return;
    for (int32_t i = 0; i < n; i++) {
        putLabel(view, i, layout.labelDecimal);
        putCount(view, ' ', layout.labelSpaces);
    }
    const int64_t length = view->length;
    const int32_t digitCount = layout.digits->count;
    int64_t p = pageStart(view);
    for (int32_t line = 0; line < view->rows - 1; line++) {
        const int64_t lineStart = p;
        putChar(view, 10);
        putOffset(view, p);
        putPlainChar(view, ':');
        putPlainChar(view, ' ');
        for (int32_t i = 0; i < n; i++, p++) {
            if (p < length) {
                const char* digits = layout.digits->digits[readByte(view, p)];
                for (int32_t d = 0; d < digitCount; d++) putPlainChar(view, (uint8_t)digits[d]);
                if (i < n - 1 || layout.lastCellSpace) putPlainChar(view, ' ');
            } else {
                putCount(view, ' ', layout.fillerWidth);
            }
        }
        if (layout.characterColumn) {
            putPlainChar(view, ' ');
            p = lineStart;
            for (int32_t i = 0; i < n; i++, p++) {
                if (p < length) putCharacterCell(view, readByte(view, p));
            }
        }
    }
    putChar(view, 10);
}

}  // namespace

// ---- formatPage ---------------------------------------------------------------------------------

void formatPage(FileView* view) {
    resetScreen(view);
    putChar(view, 10);
    switch (view->mode) {
    case TEXT:
        if (view->isText) formatTextLines(view);
        else formatTextRows(view);
        break;
    case BIN: formatDump(view, binLayout, view->binPerLine); break;
    case HEX: formatDump(view, hexLayout, view->hexPerLine); break;
    case DEC: formatDump(view, decLayout, view->decPerLine); break;
    case OCT: formatDump(view, octLayout, view->octPerLine); break;
    default: break;
    }
}

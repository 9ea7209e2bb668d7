// The geometry of the dump modes' lines: bytes per line fitted to the columns and to the widest
// offset of the content, the page start, and the columns of a line's cells.
#include "view/dump_line.h"

namespace {

// Per mode: the base and digits of a byte, the cell width, the character column, and the layout
// rule: a line of n bytes with five-digit offsets fits when columns >= perByte x n + extra.
struct ModeLine {
    int32_t base, digits, cellWidth, characterColumn;
    int32_t maximum, perByte, extra;
};

const ModeLine binLine = {2, 8, 9, 0, 32, 9, 6};
const ModeLine hexLine = {16, 2, 3, 1, 64, 4, 7};
const ModeLine decLine = {10, 3, 4, 1, 40, 5, 7};
const ModeLine octLine = {8, 3, 4, 0, 64, 4, 7};

const ModeLine* modeLine(ViewMode mode) {
    switch (mode) {
    case BIN: return &binLine;
    case HEX: return &hexLine;
    case DEC: return &decLine;
    case OCT: return &octLine;
    default: return nullptr;
    }
}

// The offset of the last line that a page of n bytes per line can show: the line that holds the
// furthest position (the length itself, where a text's page can rest), and the rows below it.
int64_t widestOffset(const FileView* view, int32_t n) {
    int64_t last = view->length > 0 ? view->length / n * n : 0;
    int64_t below = view->rows > 2 ? (int64_t)(view->rows - 2) * n : 0;
    return last + below;
}

// The most bytes per line, from the maximum halving down, whose line fits; at least 1, so that
// narrow views still move.
int32_t fitLine(const FileView* view, const ModeLine& line) {
    int32_t n = line.maximum;
    while (n > 1 && (int64_t)view->columns <
                        (int64_t)line.perByte * n + line.extra + extraOffsetDigits(widestOffset(view, n)))
        n /= 2;
    return n;
}

}  // namespace

int32_t extraOffsetDigits(int64_t offset) {
    uint64_t v = (uint64_t)offset;
    int32_t digits = 1;
    while (v >= 16) {
        v >>= 4;
        digits++;
    }
    return digits > 5 ? digits - 5 : 0;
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

DumpLine dumpLine(const FileView* view) {
    const ModeLine* line = modeLine(view->mode);
    if (!line) return DumpLine{0, 0, 0, 0, 0};
    return DumpLine{bytesPerLine(view), line->base, line->digits, line->cellWidth, line->characterColumn};
}

int64_t pageStart(const FileView* view) {
    int32_t n = bytesPerLine(view);
    if (n <= 0) return view->position;
    return view->position / n * n;
}

int64_t dumpDigitColumn(const DumpLine& line, int64_t lineOffset, int32_t index) {
    return 7 + extraOffsetDigits(lineOffset) + (int64_t)index * line.cellWidth;
}

int64_t dumpCharacterColumn(const DumpLine& line, int64_t lineOffset, int32_t index) {
    return 8 + extraOffsetDigits(lineOffset) + (int64_t)line.bytes * line.cellWidth + index;
}

void fitDumpLines(FileView* view) {
    view->binPerLine = fitLine(view, binLine);
    view->hexPerLine = fitLine(view, hexLine);
    view->decPerLine = fitLine(view, decLine);
    view->octPerLine = fitLine(view, octLine);
}

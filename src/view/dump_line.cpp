// The geometry of the dump modes' lines: a byte's cell, the page start, and the columns of a line's
// cells.
#include "view/dump_line.h"

namespace {

// Per mode: the base and digits of a byte, the cell width, the character column (the rule that fits
// the bytes per line to the columns is the view's layout).
struct ModeLine {
    int32_t base, digits, cellWidth, characterColumn;
};

const ModeLine binLine = {2, 8, 9, 0};
const ModeLine hexLine = {16, 2, 3, 1};
const ModeLine decLine = {10, 3, 4, 1};
const ModeLine octLine = {8, 3, 4, 0};

const ModeLine* modeLine(ViewMode mode) {
    switch (mode) {
    case BIN: return &binLine;
    case HEX: return &hexLine;
    case DEC: return &decLine;
    case OCT: return &octLine;
    default: return nullptr;
    }
}

}  // namespace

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

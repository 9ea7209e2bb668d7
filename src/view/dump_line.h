// The geometry of the dump modes' lines (BIN, HEX, DEC, OCT), written once for the formatter, the
// search marks and navigation: bytes per line, a byte's cell, and the screen column of every cell.
#pragma once
#include <cstdint>
#include "view/file_view.h"

// One line of a dump mode: "%05X: " and the line's offset, then one cell a byte (its digits and a
// space), then in HEX and DEC a space and the line's bytes as characters, one column each.
struct DumpLine {
    int32_t bytes;            // bytes per line; 0 in TEXT mode
    int32_t base;             // of the digits: 2, 16, 10, 8
    int32_t digits;           // digits of one byte: 8, 2, 3, 3
    int32_t cellWidth;        // a byte's digits and one space: 9, 3, 4, 4
    int32_t characterColumn;  // 1 in HEX and DEC: the line ends with its bytes as characters
};

// The line geometry of the view's mode (bytes 0 in TEXT mode).
DumpLine dumpLine(const FileView* view);
// The bytes per line of the view's dump mode; 0 in TEXT mode.
int32_t bytesPerLine(const FileView* view);
// The first byte shown: position in TEXT mode, else position rounded down to a whole line.
int64_t pageStart(const FileView* view);
// The column (before the shift by hShift) of the first digit of byte index of the line at lineOffset.
int64_t dumpDigitColumn(const DumpLine& line, int64_t lineOffset, int32_t index);
// The column of byte index in the character column of the line at lineOffset (HEX and DEC).
int64_t dumpCharacterColumn(const DumpLine& line, int64_t lineOffset, int32_t index);

// The pictures of the statistics page: a byte histogram and the entropy and class strips, drawn
// from a byte profile into the free rows below the statistics text.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "view/byte_profile.h"
#include "view/file_view.h"

// Colours of the byte classes (histogram columns) and the segment classes (class strip).
const uint32_t ControlColour = 0xE05050;    // 00-1F and 7F
const uint32_t PrintableColour = 0x50D050;  // 20-7E
const uint32_t HighColour = 0xE0B030;       // 80-FF
const uint32_t ZeroClassColour = 0x606060;
const uint32_t TextClassColour = 0x50D050;
const uint32_t OtherClassColour = 0xE08040;
const uint32_t BaselineColour = 0x808080;
const uint32_t DifferenceColour = 0xFF0000;
const uint32_t SameColour = 0x202040;       // a segment without differences in the difference strip
// Labels are drawn in the page text colour with the small font.

// The pictures are w = 256 x k pixels wide, k = (canvas width - 64) / 256 (2 on a 640-pixel canvas:
// 512 pixels), k pixels a byte value's column, from x0 = (width - w) / 2, with the row labels in the
// margin on the left. From the top of the free room (one blank text row
// below the last row of text), in pixels:
//   legend of the byte classes              5, then 3 blank
//   histogram columns, up from the baseline barsHeight
//   baseline                                1
//   tick labels 00 40 80 C0 FF              2 blank, 5
//   blank                                   8
//   entropy strip ("ENTROPY" on its left)   stripHeight
//   class strip ("CLASS")                   1 blank, stripHeight
//   difference strip ("DIFF"), comparing    1 blank, stripHeight
//   offsets at the start, middle and end    2 blank, 5
//   legend of the classes and the ramp      3 blank, 5
// With room pixels free and k strips: stripHeight = (room - 40) / 10 kept within 6..24, and
// barsHeight = room - 38 - k - k x stripHeight, at most 120 x k. The pictures are left out when fewer
// than 8 text rows are free, or barsHeight would be below 8.
// A legend is a row of entries from x0: a 5 x 5 swatch, its name 8 pixels right of the swatch's
// left edge, and the next entry 12 pixels after the name's last cell. The second legend row ends with
// the entropy ramp: "0" 8 pixels left of it, 128 pixels of ramp (pixel i the colour of entropy value
// 2i), 4 blank, "8 BITS" ending at x0 + w.
const int32_t PicturesWidth = 512;       // on a 640-pixel canvas
const int32_t MaxBarsHeight = 240;       // on a 640-pixel canvas

struct PicturesLayout {
    int32_t shown;        // 0: left out
    int32_t x0;
    int32_t width;        // w
    int32_t column;       // k: the width of a byte value's column
    int32_t legendY;      // top rows of each part
    int32_t barsTop;      // the first row a full column covers
    int32_t barsHeight;
    int32_t baselineY;
    int32_t ticksY;
    int32_t stripHeight;
    int32_t entropyY;
    int32_t classY;
    int32_t differenceY;  // -1 without the difference strip
    int32_t offsetsY;
    int32_t classLegendY;
};

// The layout in the canvas from top (the first free pixel row) to the canvas's bottom, with the
// difference strip when differences is set.
PicturesLayout layoutPictures(const CWin* canvas, int32_t top, int32_t differences);
// The first pixel row of the free room of a page: one blank text row below its last row of text.
int32_t freeRoomTop(const FileView* view);
// The height of the column of a byte value counted count times, when the tallest was counted
// tallest times: barsHeight x ln(1 + count) / ln(1 + tallest), rounded, and at least 1 for a count.
int32_t columnHeight(int64_t count, int64_t tallest, int32_t barsHeight);
// The colour of an entropy value (0..255 for 0..8 bits): dark at 0, through a middle colour at 4
// bits, bright at 8.
uint32_t entropyColour(uint8_t value);
// The colour of a byte value's histogram column.
uint32_t byteClassColour(int32_t value);

// Draws the pictures of the profile into the free rows of the view's page (after renderFrame).
void drawStatsPictures(FileView* view, const ByteProfile* profile);

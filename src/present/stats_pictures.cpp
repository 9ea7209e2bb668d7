// The statistics page's pictures: the byte histogram (log heights, three byte classes, ticks), the
// entropy strip, the class strip and, while comparing, the difference strip, with their labels in
// the small font, laid out in the rows the statistics text leaves free.
#include "present/stats_pictures.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "canvas/font.h"
#include "present/frame_render.h"

// Draws the statistics page's charts into whatever space the page text leaves. The entry point
// scans the view's character screen for its last used row, so the text has to be on the screen
// before the pictures are drawn. One layout is then computed from that row, and both drawing
// passes take all their positions from it, which keeps bars, strips and labels lined up. A layout
// that does not fit comes back zeroed, and nothing is drawn.
PicturesLayout layoutPictures(const CWin* canvas, int32_t top, int32_t differences) {
    PicturesLayout l;
    memset(&l, 0, sizeof l);
    const int32_t strips = differences ? 3 : 2;
    const int32_t room = canvas->height - top;
    // The cell height is tested first because the next test divides by it. The width test leaves
    // at least 576 pixels, so column below is at least 2.
    if (canvas->cellHeight <= 0 || room / canvas->cellHeight < 8 || canvas->width < PicturesWidth + 64)
        return l;
    const int32_t column = (canvas->width - 64) / 256;
    int32_t strip = (room - 40) / 10;
    strip = strip < 6 ? 6 : strip > 24 ? 24 : strip;
    // The 38 plus one per strip covers all labels, blanks and the baseline. With 400 pixels free
    // and two strips, strip is 24 and bars 400 - 38 - 2 - 48 = 312, which the next line cuts to
    // 240 when column is 2.
    int32_t bars = room - 38 - strips - strips * strip;
    if (bars > MaxBarsHeight / 2 * column) bars = MaxBarsHeight / 2 * column;
    if (bars < 8) return l;
    l.shown = 1;
    l.column = column;
    l.width = 256 * column;
    l.x0 = (canvas->width - l.width) / 2;
    l.stripHeight = strip;
    l.barsHeight = bars;
    l.legendY = top;
    l.barsTop = top + 8;
    l.baselineY = l.barsTop + bars;
    l.ticksY = l.baselineY + 3;
    l.entropyY = l.ticksY + 5 + 8;
    l.classY = l.entropyY + strip + 1;
    int32_t y = l.classY + strip;
    l.differenceY = -1;
    if (differences) {
        l.differenceY = y + 1;
        y = l.differenceY + strip;
    }
    l.offsetsY = y + 2;
    l.classLegendY = l.offsetsY + 5 + 3;
    return l;
}

// A blank screen leaves last at 0 and so gives the same answer as text in row 0 alone. With text
// down to row 10 and 16-pixel cells the result is 12 * 16 = 192.
int32_t freeRoomTop(const FileView* view) {
    int32_t last = 0;
    for (int32_t r = 0; r < view->screenRows; r++) {
        const char* row = view->screen + (int64_t)r * view->screenColumns;
        for (int32_t c = 0; c < view->screenColumns; c++)
            if (row[c] != ' ') {
                last = r;
                break;
            }
    }
    return (last + 2) * view->canvas.cellHeight;
}

int32_t columnHeight(int64_t count, int64_t tallest, int32_t barsHeight) {
    // A tallest of 0 would make the divisor below ln 1 = 0.
    if (count <= 0 || tallest <= 0) return 0;
    // The log scale keeps rare values visible: count 9 against tallest 99 gives ln 10 / ln 100,
    // half of barsHeight.
    double h = std::log1p((double)count) / std::log1p((double)tallest) * barsHeight;
    int32_t rounded = (int32_t)std::lround(h);
    if (rounded < 1) rounded = 1;
    return rounded > barsHeight ? barsHeight : rounded;
}

// Blends each 8-bit channel separately, in signed arithmetic because b's channel may be the
// smaller. t = 0 gives a and t = steps gives b.
static uint32_t mix(uint32_t a, uint32_t b, int32_t t, int32_t steps) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t ca = (int32_t)((a >> shift) & 0xFF), cb = (int32_t)((b >> shift) & 0xFF);
        out |= (uint32_t)(ca + (cb - ca) * t / steps) << shift;
    }
    return out;
}

uint32_t entropyColour(uint8_t value) {
    const uint32_t dark = 0x000000, middle = 0xA03070, bright = 0xFFF0A0;
    if (value <= 128) return mix(dark, middle, value, 128);
    // The upper half has 127 steps, so that 255 lands exactly on bright.
    return mix(middle, bright, value - 128, 127);
}

uint32_t byteClassColour(int32_t value) {
    // 0x7F has to be caught here, or the next line would class it as high.
    if (value < 0x20 || value == 0x7F) return ControlColour;
    return value < 0x7F ? PrintableColour : HighColour;
}

namespace {

struct LegendEntry {
    uint32_t colour;
    const char* name;
};

// Swatches and names from x0 on; returns the x after the last entry.
int32_t drawLegend(CWin* canvas, int32_t x, int32_t y, const LegendEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        fillRect(canvas, x, y, x + 4, y + 4, entries[i].colour);
        drawSmallText(canvas, x + 8, y, PageTextColour, entries[i].name);
        // Small-font characters are 4 pixels wide, so "ZERO" advances x by 8 + 16 + 12 = 36.
        x += 8 + 4 * (int32_t)strlen(entries[i].name) + 12;
    }
    return x;
}

// A label whose last cell ends at right.
void drawLabelEndingAt(CWin* canvas, int32_t right, int32_t y, const char* text) {
    drawSmallText(canvas, right - 4 * (int32_t)strlen(text), y, PageTextColour, text);
}

void drawHistogram(CWin* canvas, const PicturesLayout& l, const ByteProfile* profile) {
    static const LegendEntry classes[] = {
        {ControlColour, "CONTROL 00-1F 7F"}, {PrintableColour, "PRINTABLE 20-7E"}, {HighColour, "HIGH 80-FF"}};
    drawLegend(canvas, l.x0, l.legendY, classes, 3);
    // The maximum is needed before any column can be scaled. If all counts are zero, every height
    // is 0 and only the baseline appears.
    int64_t tallest = 0;
    for (int v = 0; v < 256; v++)
        if (profile->counts[v] > tallest) tallest = profile->counts[v];
    for (int v = 0; v < 256; v++) {
        int32_t h = columnHeight(profile->counts[v], tallest, l.barsHeight);
        const int32_t x = l.x0 + l.column * v;
        // Rectangle ends are inclusive, so the column fills h rows and stops just above the
        // baseline.
        if (h > 0) fillRect(canvas, x, l.baselineY - h, x + l.column - 1, l.baselineY - 1, byteClassColour(v));
    }
    fillRect(canvas, l.x0, l.baselineY, l.x0 + l.width - 1, l.baselineY, BaselineColour);
    static const char* const ticks[] = {"00", "40", "80", "C0", "FF"};
    static const int32_t tickValues[] = {0x00, 0x40, 0x80, 0xC0, 0xFF};
    for (int i = 0; i < 5; i++)  // centred under the column: its middle is at x0 + kv + k / 2
        drawSmallText(canvas, l.x0 + l.column * tickValues[i] + l.column / 2 - 4, l.ticksY, PageTextColour, ticks[i]);
}

// Fills segment s of count segments in the strip from y, height rows.
void fillSegment(CWin* canvas, const PicturesLayout& l, int32_t y, int32_t s, int32_t count, uint32_t colour) {
    // Multiplying before dividing makes neighbours meet without gaps: 512 pixels in 3 segments
    // give 0-169, 170-340 and 341-511.
    int32_t left = l.x0 + s * l.width / count, right = l.x0 + (s + 1) * l.width / count - 1;
    // With more segments than pixels some get no width and are skipped; of 1024 segments on 512
    // pixels, segment 0 would end at -1.
    if (right >= left) fillRect(canvas, left, y, right, y + l.stripHeight - 1, colour);
}

void drawStrips(CWin* canvas, const PicturesLayout& l, const ByteProfile* profile) {
    static const uint32_t classColours[3] = {ZeroClassColour, TextClassColour, OtherClassColour};
    const int32_t n = profile->segmentCount;
    for (int32_t s = 0; s < n; s++) {
        fillSegment(canvas, l, l.entropyY, s, n, entropyColour(profile->entropy[s]));
        // The remainder keeps a class number of 3 or more inside the table.
        fillSegment(canvas, l, l.classY, s, n, classColours[profile->mainClass[s] % 3]);
        if (l.differenceY >= 0)
            fillSegment(canvas, l, l.differenceY, s, n, profile->differs[s] ? DifferenceColour : SameColour);
    }
    const int32_t labelRight = l.x0 - 4, middle = (l.stripHeight - 5) / 2;
    drawLabelEndingAt(canvas, labelRight, l.entropyY + middle, "ENTROPY");
    drawLabelEndingAt(canvas, labelRight, l.classY + middle, "CLASS");
    if (l.differenceY >= 0) drawLabelEndingAt(canvas, labelRight, l.differenceY + middle, "DIFF");

    char offset[24];
    snprintf(offset, sizeof offset, "%05" PRIX64, (uint64_t)0);
    drawSmallText(canvas, l.x0, l.offsetsY, PageTextColour, offset);
    snprintf(offset, sizeof offset, "%05" PRIX64, (uint64_t)(profile->length / 2));
    // Two pixels per character is half the label's width, which centres it.
    drawSmallText(canvas, l.x0 + l.width / 2 - 2 * (int32_t)strlen(offset), l.offsetsY, PageTextColour,
                  offset);
    snprintf(offset, sizeof offset, "%05" PRIX64, (uint64_t)profile->length);
    drawLabelEndingAt(canvas, l.x0 + l.width, l.offsetsY, offset);

    static const LegendEntry segmentClasses[] = {
        {ZeroClassColour, "ZERO"}, {TextClassColour, "TEXT"}, {OtherClassColour, "OTHER"}};
    drawLegend(canvas, l.x0, l.classLegendY, segmentClasses, 3);
    // The entropy ramp: "0", 128 pixels of ramp, "8 BITS", ending at x0 + w.
    const int32_t bitsX = l.x0 + l.width - 4 * 6, rampX = bitsX - 4 - 128;
    drawSmallText(canvas, rampX - 8, l.classLegendY, PageTextColour, "0");
    for (int32_t i = 0; i < 128; i++)
        fillRect(canvas, rampX + i, l.classLegendY, rampX + i, l.classLegendY + 4, entropyColour((uint8_t)(2 * i)));
    drawSmallText(canvas, bitsX, l.classLegendY, PageTextColour, "8 BITS");
}

}  // namespace

void drawStatsPictures(FileView* view, const ByteProfile* profile) {
    if (!view->screen) return;
    PicturesLayout l = layoutPictures(&view->canvas, freeRoomTop(view), profile->hasDifferences);
    if (!l.shown) return;
    drawHistogram(&view->canvas, l, profile);
    drawStrips(&view->canvas, l, profile);
}

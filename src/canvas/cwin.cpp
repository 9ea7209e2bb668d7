// The pixel canvas CWin: construction, re-pointing, rectangle fill, clear, and the raw memory fills.
#include "canvas/cwin.h"

#include <cstring>

CWin::CWin(int32_t width, int32_t height, uint32_t* pixels)
    : width(width), height(height), pixels(pixels), cellWidth(8), cellHeight(8), pitch(width), originX(0),
      originY(0) {}

void CWin::setSizeAndPixels(int32_t newWidth, int32_t newHeight, uint32_t* newPixels) {
    width = newWidth;
    height = newHeight;
    pitch = newWidth;
    originX = originY = 0;
    pixels = newPixels;
}

void CWin::setPixels(uint32_t* newPixels) {
    pixels = newPixels ? newPixels + (ptrdiff_t)originY * pitch + originX : nullptr;
}

void CWin::setPart(int32_t bufferWidth, int32_t x, int32_t y, int32_t newWidth, int32_t newHeight,
                   uint32_t* buffer) {
    width = newWidth;
    height = newHeight;
    pitch = bufferWidth;
    originX = x;
    originY = y;
    setPixels(buffer);
}

void CWin::update() {}

void CWin::setCellSize(int32_t newCellWidth, int32_t newCellHeight) {
    cellWidth = newCellWidth;
    cellHeight = newCellHeight;
}

// Both corners are part of the rectangle. The clip is done once; each visible row is one fill32.
void fillRect(CWin* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (y1 > y2) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    if (x1 > x2) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    int32_t top = y1 < 0 ? 0 : y1;
    int32_t bottom = y2 >= canvas->height ? canvas->height - 1 : y2;
    int32_t left = x1 < 0 ? 0 : x1;
    int32_t right = x2 >= canvas->width ? canvas->width - 1 : x2;
    // left and top are at least 0 and right and bottom below the canvas size, so no overflow.
    int32_t columns = right - left + 1;
    int32_t rows = bottom - top + 1;
    if (columns <= 0 || rows <= 0) return;
    uint32_t* row = canvas->pixels + (ptrdiff_t)top * canvas->pitch + left;
    for (int32_t r = 0; r < rows; r++) {
        fill32(row, colour, (size_t)columns);
        row += canvas->pitch;
    }
}

// The rows follow each other without gaps when the pitch is the width: then one fill does it all.
void clear(CWin* canvas) {
    if (canvas->width <= 0 || canvas->height <= 0) return;
    if (canvas->pitch == canvas->width) {
        fill32(canvas->pixels, BackgroundColour, (size_t)canvas->width * (size_t)canvas->height);
        return;
    }
    uint32_t* row = canvas->pixels;
    for (int32_t r = 0; r < canvas->height; r++, row += canvas->pitch)
        fill32(row, BackgroundColour, (size_t)canvas->width);
}

void fill8(void* destination, uint32_t value, size_t count) {
    memset(destination, (int)(value & 0xFF), count);
}

void fill16(void* destination, uint32_t value, size_t count) {
    uint8_t* d = (uint8_t*)destination;
    uint16_t unit = (uint16_t)value;
    if ((unit & 0xFF) == (unit >> 8)) {
        memset(d, unit & 0xFF, count * 2);
        return;
    }
    uint32_t word = (uint32_t)unit | ((uint32_t)unit << 16);
    size_t words = count / 2;
    for (size_t i = 0; i < words; i++) memcpy(d + i * 4, &word, 4);
    if (count & 1) memcpy(d + words * 4, &unit, 2);
}

// Eight units at a time as two copies of a 16-byte block, which the compiler turns into two vector
// stores, then the rest one by one; the destination may have any alignment.
void fill32(void* destination, uint32_t value, size_t count) {
    uint8_t* d = (uint8_t*)destination;
    const uint32_t block[4] = {value, value, value, value};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        memcpy(d + i * 4, block, 16);
        memcpy(d + i * 4 + 16, block, 16);
    }
    for (; i < count; i++) memcpy(d + i * 4, &value, 4);
}

// The pixel canvas CWin, its raster operations and the memory fills shared with the display layer.
#pragma once
#include <cstddef>
#include <cstdint>

// A canvas: width x height 32-bit pixels 0x00RRGGBB, top row first, rows without gaps. The canvas
// does not own the pixel memory; the display layer does. The cell size is the character cell that
// text on this canvas uses (8 x 8, 8 x 16 or 4 x 6).
class CWin {
public:
    int32_t width;
    int32_t height;
    uint32_t* pixels;
    int32_t cellWidth;
    int32_t cellHeight;

    CWin(int32_t width, int32_t height, uint32_t* pixels);
    virtual void setSizeAndPixels(int32_t width, int32_t height, uint32_t* pixels);
    virtual void setPixels(uint32_t* pixels);
    virtual void update();
    void setCellSize(int32_t cellWidth, int32_t cellHeight);
};

const uint32_t BackgroundColour = 0x000080;

// Fills the rectangle with corners (x1, y1) and (x2, y2), both included, clipped to the canvas.
void fillRect(CWin* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Fills the whole canvas with the background colour 0x000080.
void clear(CWin* canvas);

// Write exactly count units of 8, 16 or 32 bits, each the low bits of value; any alignment.
void fill8(void* destination, uint32_t value, size_t count);
void fill16(void* destination, uint32_t value, size_t count);
void fill32(void* destination, uint32_t value, size_t count);

// The pixel canvas CWin, its raster operations and the memory fills shared with the display layer.
#pragma once
#include <cstddef>
#include <cstdint>

// A canvas: width x height 32-bit pixels 0x00RRGGBB, top row first, each row pitch pixels after the
// one above it. The canvas does not own the pixel memory; the display layer does. A canvas over a
// whole buffer has pitch = width and its origin at (0, 0); a canvas over a part of a larger buffer
// (one pane of the frame) has the buffer's width as its pitch and the part's top-left corner as its
// origin, and then draws only inside that part. The cell size is the character cell that text on this
// canvas uses (8 x 8, 8 x 16 or 4 x 6).
class CWin {
public:
    int32_t width;
    int32_t height;
    uint32_t* pixels;         // the canvas's pixel (0, 0): the buffer's pixel (originX, originY)
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t pitch;            // pixels from the start of one row to the start of the next, >= width
    int32_t originX, originY; // where the canvas lies in the buffer given to setPixels

    CWin(int32_t width, int32_t height, uint32_t* pixels);
    // The canvas becomes the whole buffer of width x height pixels: pitch width, origin (0, 0).
    virtual void setSizeAndPixels(int32_t width, int32_t height, uint32_t* pixels);
    // The buffer moved: pixels points at the canvas's origin in the new buffer; the size stays.
    virtual void setPixels(uint32_t* pixels);
    virtual void update();
    void setCellSize(int32_t cellWidth, int32_t cellHeight);
    // The canvas becomes the width x height part at (x, y) of a buffer whose rows are bufferWidth
    // pixels long. The part must lie inside the buffer.
    void setPart(int32_t bufferWidth, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* buffer);
};

const uint32_t BackgroundColour = 0x000080;

// Fills the rectangle with corners (x1, y1) and (x2, y2), both included, clipped to the canvas.
void fillRect(CWin* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Fills the whole canvas with the background colour 0x000080 (a part of a buffer: only that part).
void clear(CWin* canvas);

// Write exactly count units of 8, 16 or 32 bits, each the low bits of value; any alignment.
void fill8(void* destination, uint32_t value, size_t count);
void fill16(void* destination, uint32_t value, size_t count);
void fill32(void* destination, uint32_t value, size_t count);

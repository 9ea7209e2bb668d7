// The 24-bit BMP encoder (canvas -> bytes -> file) and the screenshot's file name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include "canvas/cwin.h"

// Bytes of a 24-bit BMP of width x height: 54 + rowSize x height, rowSize = width x 3 rounded up to 4.
size_t bmpFileSize(int32_t width, int32_t height);
// Writes the whole BMP of the canvas into out, which holds bmpFileSize bytes. Inverts the colours
// when invert is non-zero.
void bmpEncode(const CWin* canvas, int32_t invert, uint8_t* out);
// Writes the canvas as a BMP file at path, replacing it. Returns 1 on success, 0 on failure (no file
// is created when the path cannot be opened).
int bmpWriteFile(const CWin* canvas, int32_t invert, const char* path);
// The screenshot name "IMG%s.bmp" for the local time t: asctime's text with ':' and every character
// of code 32 or below turned into a space. out holds at least 64 characters.
void screenshotName(char* out, time_t t);
// Saves the canvas as a BMP named from the current local time in the working directory. Silent.
void writeScreenshot(const CWin* canvas, int32_t invert);

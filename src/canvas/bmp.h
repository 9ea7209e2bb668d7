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
// Writes the canvas as a BMP file at path, replacing it: into a new file beside it, renamed over it
// once written whole. Returns 1 on success, 0 with errno set on failure (the new file removed, an
// older file at path left as it was).
int bmpWriteFile(const CWin* canvas, int32_t invert, const char* path);
// The screenshot name "IMG%s.bmp" for the local time t: asctime's text with ':' and every character
// of code 32 or below turned into a space. out holds at least 64 characters.
void screenshotName(char* out, time_t t);
// Saves the canvas as a new BMP file in the working directory, named for the local time t:
// screenshotName's name, or when a file (or symbolic link) of that name exists the same with " 2",
// " 3" and so on before ".bmp". The file is created only where nothing of its name exists, and
// never through a symbolic link. Returns 1 with the name in name (at least 64 characters); 0 with
// errno set when no name is free or the file cannot be created or written (a partly written file
// is removed).
int saveScreenshot(const CWin* canvas, int32_t invert, time_t t, char* name);
// saveScreenshot at the current time. Returns 1 with the name in name, 0 with errno set.
int writeScreenshot(const CWin* canvas, int32_t invert, char* name);

// Text in character cells: the colours of a frame, the font chosen by the cell width, and the text
// at the right end of the status bar, shortened from its front. The frame renderer, the prompt line
// and the marks all draw through these.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"

// Colours as 0xRRGGBB.
const uint32_t StatusBarColour = 0xB0B0B0;
const uint32_t StatusTextColour = 0x000000;
const uint32_t MarkColour = 0xFF0000;
const uint32_t DifferenceMarkColour = 0x808000;
const uint32_t PageTextColour = 0x00FFFF;
const uint32_t UnreadableColour = 0x808080;  // the cells of bytes that could not be read

// The text itself when shorter than limit, else "..." and its last limit - 3 characters, in a buffer
// of the operation's own; "" when limit is 3 or less.
const char* shortenPath(const char* text, int32_t limit);
// Draws text at the right end of the status bar, shortened to leave room for reserved characters.
void drawRightAligned(CWin* canvas, const char* text, int32_t reserved);
// Draws text with drawText when the cell is 8 or more wide, else with drawSmallText.
void drawCellText(CWin* canvas, int32_t x, int32_t y, uint32_t colour, const char* text);

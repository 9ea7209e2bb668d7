// The program's window icon, drawn in code: a 64 x 40 miniature of the viewer's screen.
#pragma once
#include <cstdint>
const int32_t IconWidth = 64;
const int32_t IconHeight = 40;
// The icon's pixels, 0x00RRGGBB, top row first.
const uint32_t* iconPixels();

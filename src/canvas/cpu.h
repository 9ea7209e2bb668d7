// What the processor offers the byte and pixel loops: whether it has 32-byte vectors, and 64-byte ones
// with lane masks.
#pragma once

// 1 when the processor has AVX2 (asked once), else 0; always 0 on other than x86-64.
int hasWideVectors();
// 1 when the processor also has 64-byte vectors with lane masks (AVX-512 F and VL, asked once), else 0;
// always 0 on other than x86-64.
int hasMaskedVectors();

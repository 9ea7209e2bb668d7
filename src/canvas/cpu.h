// What the processor offers the byte and pixel loops: whether it has 32-byte vectors.
#pragma once

// 1 when the processor has AVX2 (asked once), else 0; always 0 on other than x86-64.
int hasWideVectors();

// The processor's vector width, asked once, for the loops that have a 32-byte or a masked 64-byte form.
#include "canvas/cpu.h"

int hasWideVectors() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const int wide = __builtin_cpu_supports("avx2") ? 1 : 0;
    return wide;
#else
    return 0;
#endif
}

int hasMaskedVectors() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const int masked =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 1 : 0;
    return masked;
#else
    return 0;
#endif
}

// The one clock of the program: monotonic milliseconds.
#include "canvas/clock.h"

#include <ctime>

int64_t monotonicMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

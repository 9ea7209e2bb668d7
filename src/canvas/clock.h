// The one clock of the program: monotonic milliseconds, for waits, progress and timeouts.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock since an arbitrary start; never goes back.
int64_t monotonicMs();

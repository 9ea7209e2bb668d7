// One present of a 640 x 400 frame in a real window (SDL2): the time of displayPresent, which
// unlocks, uploads the frame to the window's texture, presents it and locks the back buffer again.
// Needs a display (an X server such as Xvfb). Prints the median and the minimum of the presents.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "canvas/cwin.h"
#include "display/display.h"
#include "display/input.h"
#include "display/platform.h"

static double nowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    int presents = argc > 1 ? atoi(argv[1]) : 300;
    displayUsePlatform(&platformSdl);
    if (!displayInit() || !displaySetMode(640, 400, 32, DisplayFramed | DisplayWindowed)) {
        fprintf(stderr, "present_bench: no display\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < presents; i++) {
        CWin canvas(640, 400, displayState.framePixels);
        fillRect(&canvas, 0, 0, 639, 399, (uint32_t)(i * 0x010203));
        double start = nowSeconds();
        displayPresent();
        times.push_back(nowSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    printf("one present of a 640 x 400 frame (SDL2, %d presents): median %.3f ms, minimum %.3f ms\n", presents,
           times[times.size() / 2] * 1000, times[0] * 1000);
    displayShutdown();
    return 0;
}

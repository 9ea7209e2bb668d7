// One fuzz input run through the headless viewer: the input is split into a key script and a file's
// bytes, and the viewer runs the script over the file, reaching every mode, font, view and the prompt.
// Shared by the fuzz target and the regression test that replays the inputs it once crashed on.
//
// Input: byte 0 = the number K of script bytes that follow (its low 6 bits: at most 63 events, so
// that a run stays short); bytes 1..K the script (each byte one event of the table below, 128 and
// up with Shift held); the rest the file.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "app/viewer.h"
#include "display/display.h"
#include "display/platform.h"

namespace fuzzinput {

// Set-1 scan codes of every key of the viewer and the prompt (F9 left out: it writes files); C and N
// are among them.
inline const uint8_t keys[] = {
    1,  2,  3,  4,  5,  12, 13, 14, 15, 16, 17, 18, 28, 30, 31, 32, 33, 34, 35, 44, 45, 46, 47, 48,
    49, 50, 52, 53, 57, 59, 61, 62, 63, 64, 65, 66, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 11, 10,
    22, 20, 19,  // U (UTF-8), T (follow), R (reload)
};
inline const int KeyCount = (int)sizeof keys;

inline char filePath[300];
inline char workFolder[256];

inline void setUp() {
    if (filePath[0]) return;
    const char* base = getenv("TMPDIR");
    snprintf(workFolder, sizeof workFolder, "%s/quillark-fuzz-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(workFolder)) abort();
    snprintf(filePath, sizeof filePath, "%s/input.bin", workFolder);
    displayUsePlatform(&platformHeadless);
}

// Removes the input file and its folder; the next setUp makes them again.
inline void tearDown() {
    if (!filePath[0]) return;
    unlink(filePath);
    rmdir(workFolder);
    filePath[0] = 0;
}

inline void queueEvent(uint8_t code) {
    int k = code % (KeyCount + 12);
    if (k < KeyCount) {
        int shifted = code >= 128;
        if (shifted) headlessPushMessage(MsgKeyDown, 42, 0, nullptr);
        headlessPushMessage(MsgKeyDown, keys[k], 0, nullptr);
        headlessPushMessage(MsgKeyUp, keys[k], 0, nullptr);
        if (shifted) headlessPushMessage(MsgKeyUp, 42, 0, nullptr);
        return;
    }
    switch (k - KeyCount) {
    case 0: headlessPushMessage(MsgButtonDown, 0, 0, nullptr); headlessPushMessage(MsgButtonUp, 0, 0, nullptr); break;
    case 1: headlessPushMessage(MsgButtonDown, 0, 1, nullptr); headlessPushMessage(MsgButtonUp, 0, 1, nullptr); break;
    case 2: headlessPushMessage(MsgButtonDown, 0, 2, nullptr); headlessPushMessage(MsgButtonUp, 0, 2, nullptr); break;
    case 3: headlessPushMessage(MsgWheel, 0, 120, nullptr); break;
    case 4: headlessPushMessage(MsgWheel, 0, -120, nullptr); break;
    case 5: headlessPushYesNo(0); break;
    case 6: headlessPushYesNo(1); break;
    case 7: headlessPushOpen(filePath); break;
    case 8: headlessPushOpen(nullptr); break;
    case 9: headlessPushMessage(MsgKeyDown, 42, 0, nullptr); break;
    case 10: headlessPushMessage(MsgKeyUp, 42, 0, nullptr); break;
    default: headlessPushMessage(MsgActivate, 0, code & 1, nullptr); break;
    }
}

}  // namespace fuzzinput

// Runs one input: writes its file, queues its script, runs the viewer headless over both.
inline void runFuzzInput(const uint8_t* data, size_t size) {
    using namespace fuzzinput;
    setUp();
    if (size < 1) return;
    size_t scriptLength = data[0] & 63;
    if (scriptLength > size - 1) scriptLength = size - 1;
    FILE* f = fopen(filePath, "wb");
    if (!f) return;
    fwrite(data + 1 + scriptLength, 1, size - 1 - scriptLength, f);
    fclose(f);

    headlessReset();
    headlessControl.skipFrameCopies = 1;
    for (size_t i = 0; i < scriptLength; i++) queueEvent(data[1 + i]);
    runViewer(filePath);
    releaseViews();
}

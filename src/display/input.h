// The message pump, the window procedure and the key, button and wheel state it records.
#pragma once
#include <cstdint>
#include "display/platform.h"

enum MouseButton : int32_t { ButtonLeft = 0, ButtonMiddle = 1, ButtonRight = 2 };

struct InputState {
    uint8_t keyDown[256];        // by set-1 scan code
    uint8_t buttonDown[3];
    int32_t wheelDelta;
    int32_t dropPending;         // files were dropped onto the window: dropCount paths in dropPaths
    int32_t sizePending;         // the window's size changed
    int32_t exposed;             // the window must be drawn again (set by an expose; cleared by every
                                 // frame presented, which answers it)
    int32_t dropGrouping;        // between the beginning and the end of a drop of several files
    int32_t dropCount;
    char dropPaths[4][4096];     // in the order they came; files past the fourth are left out
    int32_t quitPosted;          // the window was destroyed: the pump's next wait ends the program
    char typed[256];             // text typed since the frame last took it, UTF-8, NUL-terminated
    int32_t holdKeys;            // a long pass runs: key presses (Esc and Shift aside) are kept in
                                 // heldKeys instead of keyDown, to act when it ends
    uint16_t heldKeys[128];      // scan code, | HeldWithShift when Shift was down; oldest first
    int32_t heldCount;
};
extern InputState inputState;

// heldKeys: the key was pressed with Shift held.
const uint16_t HeldWithShift = 0x100;
// Takes the oldest key kept during a long pass into *key. Returns 1 when there was one, 0 when none.
int takeHeldKey(uint16_t* key);

// Waits for one message and handles it, for at most timeoutMs milliseconds (-1: no limit). Returns
// 1 when a frame is to be drawn, 0 when the program is to stop, PumpTimedOut when no message came
// in time.
int pumpMessage(int32_t timeoutMs = -1);
const int PumpTimedOut = 2;
// Handles one waiting message, without blocking (during a long piece of work). Returns 1 when one
// was handled, 0 when none was waiting, -1 once the window has closed.
int pumpWaitingMessage();
// Handles one message as the window procedure; returns its result.
int32_t windowProc(const PlatformMessage* message);
// Returns 1 when the key at the low 8 bits of code is down; changes nothing.
int isKeyDown(uint32_t code);
// Returns 1 when the key was down, and clears it; 0 for codes outside 0..255.
int takeKey(int32_t code);
// Returns 1 when the button (ButtonLeft, ButtonMiddle, ButtonRight) is down; 0 for any other value.
int isButtonDown(int32_t button);
// The text typed since the last call (UTF-8), into out (size bytes, NUL-terminated); then none is
// left. Returns its length.
int32_t takeTyped(char* out, int32_t size);
// Returns wheelDelta and sets it to 0.
int32_t takeWheel();

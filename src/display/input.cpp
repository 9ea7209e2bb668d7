// The message pump, the window procedure and the key, button and wheel state it records; also the
// loss and return of activation and of the display device.
//
// Sections:
//   1. State
//   2. Device recovery
//   3. Window procedure
//   4. Pump
//   5. Queries
#include "display/input.h"

#include <cstdio>
#include <cstring>

#include "canvas/keys.h"
#include "display/display.h"

// ---- 1. State -----------------------------------------------------------------------------------

InputState inputState;

// The waits while the device recovers (the lost device, the repeated reset, the repeated lock) are
// bounded: a device that does not come back within this many questions or tries is left alone, and
// each later present tries the back buffer again.
static const int RecoverTries = 1000;

// ---- 2. Device recovery -------------------------------------------------------------------------

// Gives up the back buffer: unlocked and released, if held. framePixels is not changed.
static void giveUpBackBuffer() {
    DisplayState& d = displayState;
    if (!d.backBuffer) return;
    d.platform->unlockBackBuffer();
    d.platform->releaseBackBuffer();
    d.backBuffer = 0;
}

// Waits while the device is lost, then resets it when it asks for that and locks its back buffer
// again (framePixels may move). With a device that was not lost nothing is re-acquired here: the next
// present gets and locks the back buffer.
static void recoverDevice() {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    DeviceLevel level = p->cooperativeLevel();
    for (int i = 1; i < RecoverTries && level == DeviceLost; i++) level = p->cooperativeLevel();
    if (level == DeviceOk) return;

    giveUpBackBuffer();
    int reset = 0;
    for (int i = 0; i < RecoverTries && !reset; i++) reset = p->resetDevice(&d.presentParameters);
    if (!reset) return;
    if (d.frameBits == 16 || d.frameBits == 32) {
        for (int i = 0; i < RecoverTries; i++) {
            uint32_t* pixels = nullptr;
            int32_t pitch = 0;
            p->getBackBuffer();
            d.backBuffer = 1;
            if (p->lockBackBuffer(&pixels, &pitch)) {
                d.framePitch = pitch;
                d.framePixels = pixels;
                break;
            }
            p->releaseBackBuffer();
            d.backBuffer = 0;
        }
    }
    // The cursor clip would be applied again here; this layer sets none.
}

// Activation lost (active 0) or regained (active 1).
static void activate(int active) {
    DisplayState& d = displayState;
    if (d.device) {
        if (!active) {
            d.status = Inactive;
            giveUpBackBuffer();
        } else if (d.status == Inactive) {
            recoverDevice();
            d.status = Active;
            memset(inputState.keyDown, 0, sizeof inputState.keyDown);
        }
    }
    if (d.status == Active) d.platform->setFocus();
}

// ---- 3. Window procedure ------------------------------------------------------------------------

// Handles one message: keys by scan code, buttons, the wheel, activation, close and destroy, a
// dropped file, a reset of the device by the system. Every message but a wheel message sets
// wheelDelta to 0. Returns the message result, 0 for all of these.
int32_t windowProc(const PlatformMessage* message) {
    InputState& in = inputState;
    const Platform* p = displayState.platform;
    if (message->type != MsgWheel) in.wheelDelta = 0;
    switch (message->type) {
    case MsgKeyDown: {
        int32_t code = p->mapScanCode(message->key) & 0xFF;
        if (in.holdKeys && code != KeyEscape && code != KeyShift && code != KeyCtrl) {
            if (in.keyDown[KeyCtrl]) break;  // with Ctrl a key does nothing: nothing to keep
            // Kept in order for when the pass ends; what does not fit is dropped.
            if (in.heldCount < (int32_t)(sizeof in.heldKeys / sizeof in.heldKeys[0]))
                in.heldKeys[in.heldCount++] = (uint16_t)(code | (in.keyDown[KeyShift] ? HeldWithShift : 0));
            break;
        }
        in.keyDown[code] = 1;
        break;
    }
    case MsgKeyUp:
        in.keyDown[p->mapScanCode(message->key) & 0xFF] = 0;
        break;
    case MsgSysKeyDown:
        // The default handling of system keys: Alt+F4 closes the window; nothing reaches keyDown.
        if (p->mapScanCode(message->key) == KeyF4) {
            PlatformMessage close;
            memset(&close, 0, sizeof close);
            close.type = MsgClose;
            windowProc(&close);
        }
        break;
    case MsgButtonDown:
    case MsgButtonUp:
        if (message->value >= ButtonLeft && message->value <= ButtonRight)
            in.buttonDown[message->value] = message->type == MsgButtonDown ? 1 : 0;
        break;
    case MsgWheel:
        in.wheelDelta = message->value;
        break;
    case MsgActivate:
        activate(message->value != 0);
        break;
    case MsgClose:
        displayShutdown();
        break;
    case MsgDestroy:
        in.quitPosted = 1;
        break;
    case MsgDropBegin:
        if (!in.dropPending) in.dropCount = 0;
        in.dropGrouping = 1;
        break;
    case MsgDropFile:
        // A file dropped alone, or one of a group, which is taken once the group ends.
        if (!in.dropGrouping && !in.dropPending) in.dropCount = 0;
        if (in.dropCount < (int32_t)(sizeof in.dropPaths / sizeof in.dropPaths[0]))
            snprintf(in.dropPaths[in.dropCount++], sizeof in.dropPaths[0], "%s", message->text);
        if (!in.dropGrouping) in.dropPending = 1;
        break;
    case MsgDropComplete:
        in.dropGrouping = 0;
        if (in.dropCount > 0) in.dropPending = 1;
        break;
    case MsgText: {
        // Kept whole: what does not fit is dropped, never a part of a character.
        size_t have = strlen(in.typed), add = strnlen(message->text, sizeof message->text);
        if (have + add < sizeof in.typed) memcpy(in.typed + have, message->text, add + 1);
        break;
    }
    case MsgSize:
        in.sizePending = 1;
        break;
    case MsgExpose:
        in.exposed = 1;
        break;
    case MsgDeviceReset:
        // The system took the device's resources: the same path as a device regained after a loss.
        if (displayState.device) recoverDevice();
        break;
    default:
        // System key-ups, moves and all others: nothing more.
        break;
    }
    return 0;
}

// ---- 4. Pump ------------------------------------------------------------------------------------

// Waits for one message and hands it to the window procedure. Returns 1 when a frame is to be drawn,
// 0 when the program is to stop: the layer is Closed, the quit message came, or the message closed
// the window; PumpTimedOut when timeoutMs (not -1) went by without a message. While the device is
// lost it waits on for the next message, so no frame is drawn; a device that waits for its reset
// while the program is active is reset here.
int pumpMessage(int32_t timeoutMs) {
    DisplayState& d = displayState;
    if (d.status == Closed || !d.platform) return 0;
    for (;;) {
        if (inputState.quitPosted) {
            inputState.quitPosted = 0;
            return 0;
        }
        PlatformMessage message;
        message.type = MsgNone;
        int got = timeoutMs < 0 ? d.platform->waitMessage(&message)
                                : d.platform->waitMessageFor(&message, timeoutMs);
        if (got == WaitTimedOut) return PumpTimedOut;
        if (!got) return 0;
        if (message.type == MsgQuit) return 0;
        windowProc(&message);
        if (d.status == Closed) return 0;
        if (!d.device) return 1;
        DeviceLevel level = d.platform->cooperativeLevel();
        if (level == DeviceLost) continue;
        // A device that an earlier recovery left unreset (its tries ran out) is tried again.
        if (level == DeviceNotReset && d.status == Active) recoverDevice();
        return 1;
    }
}

int pumpWaitingMessage() {
    DisplayState& d = displayState;
    if (d.status == Closed || !d.platform) return -1;
    PlatformMessage message;
    message.type = MsgNone;
    if (!d.platform->pollMessage(&message)) return 0;
    if (message.type == MsgQuit) {
        inputState.quitPosted = 1;
        return -1;
    }
    windowProc(&message);
    return d.status == Closed ? -1 : 1;
}

// ---- 5. Queries ---------------------------------------------------------------------------------

int isKeyDown(uint32_t code) {
    return inputState.keyDown[code & 0xFF] == 1 ? 1 : 0;
}

int takeKey(int32_t code) {
    if (code < 0 || code > 255) return 0;
    int down = inputState.keyDown[code] == 1 ? 1 : 0;
    inputState.keyDown[code] = 0;
    return down;
}

int isButtonDown(int32_t button) {
    if (button < ButtonLeft || button > ButtonRight) return 0;
    return inputState.buttonDown[button] == 1 ? 1 : 0;
}

int32_t takeTyped(char* out, int32_t size) {
    int32_t n = 0;
    if (size > 0) {
        n = (int32_t)strnlen(inputState.typed, (size_t)size - 1);
        memcpy(out, inputState.typed, (size_t)n);
        out[n] = 0;
    }
    inputState.typed[0] = 0;
    return n;
}

int takeHeldKey(uint16_t* key) {
    InputState& in = inputState;
    if (in.heldCount <= 0) return 0;
    *key = in.heldKeys[0];
    in.heldCount--;
    memmove(in.heldKeys, in.heldKeys + 1, (size_t)in.heldCount * sizeof in.heldKeys[0]);
    return 1;
}

int32_t takeWheel() {
    int32_t delta = inputState.wheelDelta;
    inputState.wheelDelta = 0;
    return delta;
}

// The headless backend: no window and no screen. Messages come from a queue filled by the caller (a
// script or a test), the dialogs take queued answers, the device presents into memory and keeps the
// last frame, and failures can be injected through headlessControl to reach every failure path.
//
// Sections:
//   1. State
//   2. Script
//   3. Window
//   4. Device and back buffer
//   5. Messages and dialogs
//   6. The backend
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "canvas/clock.h"
#include "display/platform.h"

// ---- 1. State -----------------------------------------------------------------------------------

HeadlessControl headlessControl;

namespace {

// Two back buffers, each as large as the largest device made on it; a reset moves the device to the
// other one, so a re-lock may give a new address while the old memory stays writable.
std::vector<uint32_t> backBufferMemory[2];

// Makes back buffer which hold at least width x height pixels (of 32 bits, so 16-bit pixels fit too).
void growBackBuffer(int which, int32_t width, int32_t height) {
    size_t count = (size_t)width * (size_t)height;
    if (backBufferMemory[which].size() < count) backBufferMemory[which].resize(count);
}

// A queued message, or a wait that holds the messages after it back.
struct Entry {
    PlatformMessage message;
    int32_t waitMs;       // -1: a message; else a wait of this many milliseconds
    int32_t waitInput;    // a wait until standard input has been read to its end
    int64_t until;        // when the wait ends, once it has begun; 0 before
};

struct HeadlessState {
    std::deque<Entry> messages;
    std::deque<int> answers;                  // exit questions: 1 Yes, 0 No
    std::deque<std::pair<int, std::string>> files;  // open-file dialogs: (chosen, path)
    int exposePending = 0;                    // the window was shown or resized: draw it again
    int closeDelivered = 0;
    int quitDelivered = 0;
    int memory = 0;                           // which back buffer the device uses
    int backBufferHeld = 0;
    int lost = 0;                             // a full-screen device while the program is inactive
    int needsReset = 0;
    PresentParameters parameters = {};
    std::vector<uint32_t> frame;              // the last presented frame, 32-bit
    int32_t frameWidth = 0, frameHeight = 0;
    char* clipboard = nullptr;                // the last text put on the clipboard; owned
    int64_t clipboardLength = 0;
};
HeadlessState state;

int32_t bytesPerPixel(int32_t format) {
    return format == FormatR5G6B5 ? 2 : 4;
}

}  // namespace

// ---- 2. Script ----------------------------------------------------------------------------------

void headlessReset() {
    state.messages.clear();
    state.answers.clear();
    state.files.clear();
    state.exposePending = 0;
    state.closeDelivered = 0;
    state.quitDelivered = 0;
    state.backBufferHeld = 0;
    state.lost = 0;
    state.needsReset = 0;
    memset(&state.parameters, 0, sizeof state.parameters);
    memset(&headlessControl, 0, sizeof headlessControl);
    free(state.clipboard);
    state.clipboard = nullptr;
    state.clipboardLength = 0;
    headlessControl.screenWidth = 1024;
    headlessControl.screenHeight = 768;
}

void headlessPushMessage(MessageType type, int32_t key, int32_t value, const char* text) {
    Entry entry;
    memset(&entry, 0, sizeof entry);
    entry.message.type = type;
    entry.message.key = key;
    entry.message.value = value;
    entry.waitMs = -1;
    if (text) strncpy(entry.message.text, text, sizeof entry.message.text - 1);
    state.messages.push_back(entry);
}

void headlessPushWait(int32_t ms) {
    Entry entry;
    memset(&entry, 0, sizeof entry);
    entry.waitMs = ms < 0 ? 0 : ms;
    state.messages.push_back(entry);
}

void headlessPushWaitInput() {
    Entry entry;
    memset(&entry, 0, sizeof entry);
    entry.waitMs = 0;
    entry.waitInput = 1;
    state.messages.push_back(entry);
}

void headlessPushYesNo(int yes) {
    state.answers.push_back(yes ? 1 : 0);
}

void headlessPushNoQuestionBox() {
    state.answers.push_back(NoQuestionBox);
}

void headlessPushNoDialog() {
    state.files.emplace_back(NoFileDialog, std::string());
}

void headlessPushOpen(const char* path) {
    if (path) {
        state.files.emplace_back(1, path);
    } else {
        state.files.emplace_back(0, std::string());
    }
}

const char* headlessClipboard(int64_t* length) {
    if (length) *length = state.clipboardLength;
    return state.clipboard;
}

const uint32_t* headlessFrame(int32_t* width, int32_t* height) {
    if (width) *width = state.frameWidth;
    if (height) *height = state.frameHeight;
    return state.frame.empty() ? nullptr : state.frame.data();
}

// ---- 3. Window ----------------------------------------------------------------------------------

namespace {

int createWindow() {
    if (headlessControl.failCreateWindow) return 0;
    headlessControl.windowCreated++;
    headlessControl.windowStyle = StylePopup;
    headlessControl.windowWidth = 0;
    headlessControl.windowHeight = 0;
    headlessControl.windowShown = 0;
    return 1;
}

void destroyWindow() {
    headlessControl.windowDestroyed++;
    headlessControl.windowShown = 0;
}

void setWindowStyle(WindowStyle style) {
    headlessControl.windowStyle = style;
    headlessControl.styleChanges++;
}

void adjustWindowRect(WindowStyle style, int32_t width, int32_t height, int32_t* outerWidth,
                      int32_t* outerHeight) {
    int overlapped = style == StyleOverlapped;
    *outerWidth = width + (overlapped ? HeadlessFrameWidth : 0);
    *outerHeight = height + (overlapped ? HeadlessFrameHeight : 0);
}

// Showing or resizing the window asks for it to be drawn.
void placeWindow(int32_t outerWidth, int32_t outerHeight, int onTop) {
    if (!headlessControl.windowShown || outerWidth != headlessControl.windowWidth ||
        outerHeight != headlessControl.windowHeight)
        state.exposePending = 1;
    headlessControl.windowWidth = outerWidth;
    headlessControl.windowHeight = outerHeight;
    headlessControl.windowOnTop = onTop ? 1 : 0;
    headlessControl.windowShown = 1;
}

// The screen: 1024 x 768 unless a test says otherwise.
void screenSize(int32_t* width, int32_t* height) {
    *width = headlessControl.screenWidth > 0 ? headlessControl.screenWidth : 1024;
    *height = headlessControl.screenHeight > 0 ? headlessControl.screenHeight : 768;
}

// The client area of the window's outer size and style.
void clientSize(int32_t* width, int32_t* height) {
    int overlapped = headlessControl.windowStyle == StyleOverlapped;
    *width = headlessControl.windowWidth - (overlapped ? HeadlessFrameWidth : 0);
    *height = headlessControl.windowHeight - (overlapped ? HeadlessFrameHeight : 0);
}

void setTitle(const char* title) {
    headlessControl.titleSets++;
    strncpy(headlessControl.title, title, sizeof headlessControl.title - 1);
    headlessControl.title[sizeof headlessControl.title - 1] = 0;
}

void setIcon(const uint32_t* pixels, int32_t width, int32_t height) {
    headlessControl.iconSets++;
    headlessControl.iconPixels = pixels;
    headlessControl.iconWidth = width;
    headlessControl.iconHeight = height;
}

// ---- 4. Device and back buffer ------------------------------------------------------------------

// Creates the device. Returns 1 on success; 0 when a failure is injected for this kind of device or
// the back buffer would be larger than HeadlessMaxPixels.
int createDevice(const PresentParameters* parameters) {
    HeadlessControl& c = headlessControl;
    c.deviceAttempts++;
    c.lastParameters = *parameters;
    if (c.deviceExists) c.createWhileDeviceExists++;
    if (c.failDeviceCount > 0) {
        c.failDeviceCount--;
        return 0;
    }
    if (parameters->windowed ? c.failWindowedDevice : c.failFullScreenDevice) return 0;
    int64_t pixels = (int64_t)parameters->backBufferWidth * parameters->backBufferHeight;
    if (parameters->backBufferWidth <= 0 || parameters->backBufferHeight <= 0 ||
        pixels > HeadlessMaxPixels)
        return 0;
    growBackBuffer(state.memory, parameters->backBufferWidth, parameters->backBufferHeight);
    state.parameters = *parameters;
    state.backBufferHeld = 0;
    state.lost = 0;
    state.needsReset = 0;
    c.deviceExists = 1;
    c.deviceCreations++;
    return 1;
}

void releaseDevice() {
    headlessControl.deviceReleases++;
    headlessControl.deviceExists = 0;
    state.backBufferHeld = 0;
}

int getBackBuffer() {
    headlessControl.backBufferGets++;
    if (!headlessControl.deviceExists) return 0;
    state.backBufferHeld = 1;
    return 1;
}

// Locks the back buffer. Returns 1 with its memory and a pitch of width x bytes per pixel; 0 without
// a device or back buffer, while the device is lost or waits for a reset, or when a failure is
// injected.
int lockBackBuffer(uint32_t** pixels, int32_t* pitch) {
    HeadlessControl& c = headlessControl;
    if (!c.deviceExists || !state.backBufferHeld || state.lost || state.needsReset ||
        c.failLockCount > 0) {
        if (c.failLockCount > 0) c.failLockCount--;
        c.failedLocks++;
        return 0;
    }
    c.locks++;
    *pixels = backBufferMemory[state.memory].data();
    *pitch = state.parameters.backBufferWidth * bytesPerPixel(state.parameters.backBufferFormat);
    c.lastLockPixels = *pixels;
    c.lastLockPitch = *pitch;
    return 1;
}

void unlockBackBuffer() {
    headlessControl.unlocks++;
}

void releaseBackBuffer() {
    headlessControl.backBufferReleases++;
    state.backBufferHeld = 0;
}

// Keeps a copy of the back buffer, as 32-bit pixels, for headlessFrame.
void present() {
    HeadlessControl& c = headlessControl;
    c.presents++;
    if (!c.deviceExists || state.lost || c.skipFrameCopies) return;
    int32_t width = state.parameters.backBufferWidth, height = state.parameters.backBufferHeight;
    size_t count = (size_t)width * (size_t)height;
    state.frame.resize(count);
    state.frameWidth = width;
    state.frameHeight = height;
    if (state.parameters.backBufferFormat == FormatR5G6B5) {
        const uint16_t* source = (const uint16_t*)backBufferMemory[state.memory].data();
        for (size_t i = 0; i < count; i++) {
            uint32_t v = source[i];
            uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            state.frame[i] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
    } else {
        memcpy(state.frame.data(), backBufferMemory[state.memory].data(), count * 4);
    }
    if (c.presented) c.presented();
}

DeviceLevel cooperativeLevel() {
    HeadlessControl& c = headlessControl;
    c.levelQuestions++;
    if (c.lostLevels > 0) {
        c.lostLevels--;
        if (c.notResetAfterLost) state.needsReset = 1;
        return DeviceLost;
    }
    if (state.lost) return DeviceLost;
    if (state.needsReset) return DeviceNotReset;
    return DeviceOk;
}

// Resets the device onto the other back-buffer memory. Returns 1 on success; 0 without a device,
// while it is still lost, or when a failure is injected.
int resetDevice(const PresentParameters* parameters) {
    HeadlessControl& c = headlessControl;
    c.resets++;
    if (!c.deviceExists || state.lost) return 0;
    if (c.failResetCount > 0) {
        c.failResetCount--;
        return 0;
    }
    growBackBuffer(state.memory ^ 1, parameters->backBufferWidth, parameters->backBufferHeight);
    state.parameters = *parameters;
    state.needsReset = 0;
    state.backBufferHeld = 0;
    state.memory ^= 1;
    return 1;
}

// A new size for the back buffer, as createDevice limits it. Returns 1 on success; 0 without a
// device, for a size it would refuse, or while the device is lost or waits for its reset.
int resizeBackBuffer(int32_t width, int32_t height) {
    HeadlessControl& c = headlessControl;
    c.backBufferResizes++;
    if (!c.deviceExists || state.lost || state.needsReset) return 0;
    if (width <= 0 || height <= 0 || (int64_t)width * height > HeadlessMaxPixels) return 0;
    growBackBuffer(state.memory, width, height);
    state.parameters.backBufferWidth = width;
    state.parameters.backBufferHeight = height;
    return 1;
}

// ---- 5. Messages and dialogs --------------------------------------------------------------------

void sleepMs(int64_t ms) {
    if (ms <= 0) return;
    timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

// Standard input is read to its end for a wait on it: a few milliseconds between the questions.
const int64_t InputPollMs = 5;

// Lets the waits at the front of the queue run in real time, up to the deadline (-1: none). Returns 1
// when a message (or nothing) is at the front, 0 when the deadline came first.
int runWaits(int64_t deadline) {
    while (!state.messages.empty() && state.messages.front().waitMs >= 0) {
        Entry& wait = state.messages.front();
        int64_t now = monotonicMs();
        if (!wait.until) wait.until = now + wait.waitMs;
        int done = wait.waitInput ? !headlessControl.inputPending || !headlessControl.inputPending()
                                  : now >= wait.until;
        if (done) {
            state.messages.pop_front();
            continue;
        }
        if (deadline >= 0 && now >= deadline) return 0;
        int64_t until = wait.waitInput ? now + InputPollMs : wait.until;
        if (deadline >= 0 && deadline < until) until = deadline;
        sleepMs(until - now);
    }
    return 1;
}

// The next queued message. When none is queued: the expose of a window shown or resized since the
// last one (as a paint comes when nothing else waits), then the close box once, then the quit
// message, then nothing more (returns 0). A wait in the queue runs first; when the timeout ends
// first, the answer is WaitTimedOut.
int waitMessageFor(PlatformMessage* message, int32_t timeoutMs) {
    if (!runWaits(timeoutMs >= 0 ? monotonicMs() + timeoutMs : -1)) return WaitTimedOut;
    if (!state.messages.empty()) {
        *message = state.messages.front().message;
        state.messages.pop_front();
        if (message->type == MsgDeviceReset && headlessControl.deviceExists) state.needsReset = 1;
        if (message->type == MsgActivate && headlessControl.deviceExists &&
            !state.parameters.windowed) {
            if (!message->value) {
                state.lost = 1;
            } else if (state.lost) {
                state.lost = 0;
                state.needsReset = 1;
            }
        }
        if (message->type == MsgSize && headlessControl.windowStyle == StyleOverlapped) {
            // The user dragged the frame: the client area the message names.
            headlessControl.windowWidth = message->key + HeadlessFrameWidth;
            headlessControl.windowHeight = message->value + HeadlessFrameHeight;
            state.exposePending = 1;
        }
        return 1;
    }
    memset(message, 0, sizeof *message);
    if (state.exposePending && headlessControl.windowShown) {
        state.exposePending = 0;
        message->type = MsgExpose;
        return 1;
    }
    if (!state.closeDelivered) {
        state.closeDelivered = 1;
        message->type = MsgClose;
        return 1;
    }
    if (!state.quitDelivered) {
        state.quitDelivered = 1;
        message->type = MsgQuit;
        return 1;
    }
    return 0;
}

int waitMessage(PlatformMessage* message) { return waitMessageFor(message, -1); }

// Only what the script queued: the close box and the quit message come when the script is used up.
// A wait at the front holds everything back: nothing is waiting until it has run.
int pollMessage(PlatformMessage* message) {
    if (state.messages.empty() || !runWaits(monotonicMs())) return 0;
    if (state.messages.empty()) return 0;
    return waitMessage(message);
}

// A script's later events were not typed while the dialog was open: nothing is dropped.
void dropQueuedInput() {
    headlessControl.inputDrops++;
}

// Key messages carry set-1 scan codes already.
int32_t mapScanCode(int32_t key) {
    return key >= 0 && key <= 255 ? key : 0;
}

void setFocus() {
    headlessControl.focusCalls++;
}

// The next queued answer; No when none is left.
int askYesNo(const char* caption, const char* text) {
    HeadlessControl& c = headlessControl;
    c.questions++;
    strncpy(c.lastCaption, caption ? caption : "", sizeof c.lastCaption - 1);
    strncpy(c.lastText, text ? text : "", sizeof c.lastText - 1);
    if (state.answers.empty()) return 0;
    int yes = state.answers.front();
    state.answers.pop_front();
    return yes;
}

// The next queued choice; Cancel when none is left, or when the path does not fit the buffer;
// NoFileDialog when that was queued.
int chooseFile(char* buffer, int32_t size) {
    headlessControl.fileDialogs++;
    if (state.files.empty()) return 0;
    std::pair<int, std::string> answer = state.files.front();
    state.files.pop_front();
    if (answer.first == NoFileDialog) return NoFileDialog;
    if (!answer.first) return 0;
    if (answer.second.size() + 1 > (size_t)size) return FileNameTooLong;
    memcpy(buffer, answer.second.c_str(), answer.second.size() + 1);
    return 1;
}

// No window system: typed text never comes, and the script's keys type by the US layout, unless a
// test stands in for a window system that delivers it.
int setTextInput(int on) {
    headlessControl.textInputOn = on ? 1 : 0;
    return headlessControl.deliversText ? 1 : 0;
}

// The clipboard is a copy of the text, kept until the next request or reset.
int setClipboard(const char* text, char* reason, int32_t reasonSize) {
    if (headlessControl.failClipboard) {
        snprintf(reason, (size_t)reasonSize, "%s", "the clipboard refused the text");
        return 0;
    }
    const size_t n = strlen(text);
    char* copy = (char*)malloc(n + 1);
    if (!copy) {
        snprintf(reason, (size_t)reasonSize, "%s", strerror(ENOMEM));
        return 0;
    }
    memcpy(copy, text, n + 1);
    free(state.clipboard);
    state.clipboard = copy;
    state.clipboardLength = (int64_t)n;
    headlessControl.clipboardSets++;
    return 1;
}

}  // namespace

// ---- 6. The backend -----------------------------------------------------------------------------

extern const Platform platformHeadless = {
    "headless",
    createWindow,
    destroyWindow,
    setWindowStyle,
    adjustWindowRect,
    placeWindow,
    screenSize,
    clientSize,
    setTitle,
    setIcon,
    createDevice,
    releaseDevice,
    getBackBuffer,
    lockBackBuffer,
    unlockBackBuffer,
    releaseBackBuffer,
    present,
    cooperativeLevel,
    resetDevice,
    resizeBackBuffer,
    waitMessage,
    waitMessageFor,
    pollMessage,
    dropQueuedInput,
    mapScanCode,
    setFocus,
    askYesNo,
    chooseFile,
    setTextInput,
    setClipboard,
};

// The window and the display device: start-up, mode setting with the full-screen fall-back, the
// per-frame unlock-present-lock cycle, shutdown and the window title, over the platform seam.
//
// Sections:
//   1. State, backend choice and window scale
//   2. Start-up
//   3. Mode setting
//   4. Present
//   5. Shutdown
//   6. Title and icon
//   7. Dialogs
#include "display/display.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/icon.h"
#include "display/input.h"

// ---- 1. State, backend choice and window scale --------------------------------------------------

DisplayState displayState;

// The last title given to the window, for displayTitle.
static char lastTitle[260];
// 1 once the window holds lastTitle and the icon: they are set again only when the title changes
// (the icon with the first title of each window).
static int titleOnWindow = 0;
static int iconOnWindow = 0;

void displayUsePlatform(const Platform* platform) {
    displayState.platform = platform;
}

void displaySetWindowScale(int32_t scale) {
    displayState.windowScale = scale >= 1 && scale <= MaxWindowScale ? scale : 0;
}

int32_t automaticWindowScale(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
    int32_t scale = 1;
    while (scale < MaxWindowScale && (int64_t)width * (scale + 1) * 10 <= (int64_t)screenWidth * 6 &&
           (int64_t)height * (scale + 1) * 10 <= (int64_t)screenHeight * 6)
        scale++;
    return scale;
}

int32_t fitFrameExtent(int32_t pixels, int32_t scale, int32_t least, int32_t most) {
    if (scale < 1) scale = 1;
    int32_t extent = pixels / scale / 8 * 8;
    if (extent > most) extent = most;
    return extent < least ? least : extent;
}

// The scale of a windowed mode's window: the one asked for, else the one the screen suggests.
static int32_t windowScaleNow(int32_t width, int32_t height) {
    DisplayState& d = displayState;
    int32_t scale = d.windowScale;
    if (!scale) {
        int32_t screenWidth = 0, screenHeight = 0;
        d.platform->screenSize(&screenWidth, &screenHeight);
        scale = automaticWindowScale(width, height, screenWidth, screenHeight);
    }
    // A window size must stay a 32-bit number.
    while (scale > 1 &&
           ((int64_t)width * scale > INT32_MAX / 2 || (int64_t)height * scale > INT32_MAX / 2))
        scale--;
    return scale;
}

// ---- 2. Start-up --------------------------------------------------------------------------------

// Creates the window (hidden, no device yet). Returns 1 on success, 0 on failure (status stays
// Closed).
int displayInit() {
    DisplayState& d = displayState;
    d.status = Closed;
    d.clipActive = 0;
    if (!d.platform) return 0;
    if (!d.platform->createWindow()) return 0;
    d.windowCreated = 1;
    titleOnWindow = iconOnWindow = 0;
    d.status = Active;
    return 1;
}

// ---- 3. Mode setting ----------------------------------------------------------------------------

// Gives up whatever the previous mode left: the 8-bit buffer, the back buffer (not unlocked first)
// and the device. A failed lock leaves a device that no completed mode owns; it is released here as
// well, since the window holds one device at a time.
static void releaseMode() {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    d.deviceCreated = 0;
    if (d.frame8) {
        free(d.frame8);
        d.frame8 = nullptr;
    }
    if (d.backBuffer) {
        p->releaseBackBuffer();
        d.backBuffer = 0;
    }
    if (d.device) {
        p->releaseDevice();
        d.device = 0;
    }
}

// Gets and locks the back buffer. Returns 1 on success with pixels and pitch, 0 when the lock fails
// (the back buffer is then still held).
static int acquireBackBuffer(uint32_t** pixels, int32_t* pitch) {
    DisplayState& d = displayState;
    d.platform->getBackBuffer();
    d.backBuffer = 1;
    return d.platform->lockBackBuffer(pixels, pitch);
}

// Releases the previous mode, restyles, places and shows the window, creates the device (falling
// back to a screen-sized windowed device when full screen cannot be had) and locks its back buffer.
// Returns 1 on success; 0 for bits other than 8, 16 or 32, a failed windowed creation, a failed
// creation of both the full-screen and the fall-back device, or a failed lock. On failure the frame
// fields keep their values.
int displaySetMode(int32_t width, int32_t height, int32_t bits, uint32_t flags) {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    if (!p || !d.windowCreated) return 0;
    releaseMode();

    // A windowed mode's window shows the frame enlarged by the window scale; full screen is the
    // frame's size.
    int32_t clientWidth = width, clientHeight = height;
    if (flags & DisplayWindowed) {
        int32_t scale = windowScaleNow(width, height);
        d.scaleInUse = scale;
        clientWidth = width * scale;
        clientHeight = height * scale;
    }
    int32_t outerWidth = clientWidth, outerHeight = clientHeight;
    if (flags & DisplayFramed) {
        p->setWindowStyle(StyleOverlapped);
        p->adjustWindowRect(StyleOverlapped, clientWidth, clientHeight, &outerWidth, &outerHeight);
    }
    p->placeWindow(outerWidth, outerHeight, 0);

    PresentParameters& pp = d.presentParameters;
    memset(&pp, 0, sizeof pp);
    pp.backBufferWidth = width;
    pp.backBufferHeight = height;
    if (bits == 32) {
        pp.backBufferFormat = FormatX8R8G8B8;
    } else if (bits == 16 || bits == 8) {
        pp.backBufferFormat = FormatR5G6B5;
    } else {
        return 0;
    }
    pp.refreshRate = 0;
    pp.presentationInterval =
        (flags & (DisplayVsync | DisplayWindowed)) ? IntervalDefault : IntervalImmediate;
    pp.windowed = (flags & DisplayWindowed) ? 1 : 0;
    d.windowed = pp.windowed;
    pp.swapEffect = SwapCopy;
    pp.flags = PresentLockable;

    if (p->createDevice(&pp)) {
        d.device = 1;
    } else {
        if (flags & DisplayWindowed) return 0;
        // Full screen could not be had: a windowed device on a borderless window over the screen.
        pp.windowed = 1;
        d.windowed = 1;
        pp.presentationInterval = IntervalDefault;
        if (flags & DisplayFramed) p->setWindowStyle(StylePopup);
        if (!p->createDevice(&pp)) return 0;
        d.device = 1;
        int32_t screenWidth = 0, screenHeight = 0;
        p->screenSize(&screenWidth, &screenHeight);
        p->placeWindow(screenWidth, screenHeight, 1);
    }

    if (bits == 8) {
        uint8_t* buffer = (uint8_t*)calloc((size_t)width * (size_t)height, 1);
        if (!buffer) return 0;
        d.frame8 = buffer;
        d.framePixels = (uint32_t*)buffer;
        d.framePitch = width;
    } else {
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (!acquireBackBuffer(&pixels, &pitch)) return 0;
        d.framePitch = pitch;
        d.framePixels = pixels;
    }
    d.frameWidth = width;
    d.frameHeight = height;
    d.frameBits = bits;
    d.deviceCreated = 1;

    for (int i = 0; i < 4; i++) {
        if (p->cooperativeLevel() != DeviceLost) break;
    }
    return 1;
}

int displayResizeFrame(int32_t width, int32_t height) {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    if (!p || !d.device || !d.windowed || d.frameBits != 32) return 0;
    if (width == d.frameWidth && height == d.frameHeight) return 1;
    if (d.backBuffer) {
        p->unlockBackBuffer();
        p->releaseBackBuffer();
        d.backBuffer = 0;
    }
    int resized = p->resizeBackBuffer(width, height);
    if (resized) {
        d.presentParameters.backBufferWidth = width;
        d.presentParameters.backBufferHeight = height;
        d.frameWidth = width;
        d.frameHeight = height;
    }
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (acquireBackBuffer(&pixels, &pitch)) {
        d.framePitch = pitch;
        d.framePixels = pixels;
    }
    return resized;
}

int displayRestoreWindow(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth, int32_t frameHeight) {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    if (!p || !d.device || !d.windowed) return 0;
    int32_t outerWidth = clientWidth, outerHeight = clientHeight;
    p->adjustWindowRect(StyleOverlapped, clientWidth, clientHeight, &outerWidth, &outerHeight);
    p->placeWindow(outerWidth, outerHeight, 0);
    return displayResizeFrame(frameWidth, frameHeight);
}

void displayClientSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (displayState.platform && displayState.windowCreated) displayState.platform->clientSize(width, height);
}

void displayScreenSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (displayState.platform) displayState.platform->screenSize(width, height);
}

// ---- 4. Present ---------------------------------------------------------------------------------

// The 8-bit frame: the back buffer is held only while its bytes are turned into palette values.
static void present8() {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    p->getBackBuffer();
    d.backBuffer = 1;
    if (p->lockBackBuffer(&pixels, &pitch) && d.frame8) {
        uint16_t* out = (uint16_t*)pixels;
        size_t count = (size_t)d.frameWidth * (size_t)d.frameHeight;
        for (size_t i = 0; i < count; i++) out[i] = d.palette8[d.frame8[i]];
        p->unlockBackBuffer();
    }
    p->present();
    p->releaseBackBuffer();
    d.backBuffer = 0;
}

// Unlocks, presents, releases, gets and locks the back buffer again. A step that fails does not stop
// the later ones; a failed lock leaves framePixels and framePitch as they were.
void displayPresent() {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    if (!p || !d.device) return;
    if (d.frameBits == 8 && d.frame8) {
        present8();
        return;
    }
    if (d.backBuffer) p->unlockBackBuffer();
    p->present();
    if (d.backBuffer) {
        p->releaseBackBuffer();
        d.backBuffer = 0;
    }
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (acquireBackBuffer(&pixels, &pitch)) {
        d.framePitch = pitch;
        d.framePixels = pixels;
    }
}

// ---- 5. Shutdown --------------------------------------------------------------------------------

// Releases the 8-bit buffer, the back buffer, the device and the window; status Closed. Destroying
// the window sends it the destroy message, which posts the quit. A second call finds nothing left.
void displayShutdown() {
    DisplayState& d = displayState;
    const Platform* p = d.platform;
    if (d.frame8) {
        free(d.frame8);
        d.frame8 = nullptr;
    }
    if (p) {
        if (d.backBuffer) p->releaseBackBuffer();
        if (d.device) p->releaseDevice();
    }
    d.backBuffer = 0;
    d.device = 0;
    d.deviceCreated = 0;
    d.framePixels = nullptr;  // the memory went with the back buffer: nothing may draw into it
    if (d.windowCreated) {
        d.windowCreated = 0;
        titleOnWindow = iconOnWindow = 0;
        p->destroyWindow();
        PlatformMessage destroy;
        memset(&destroy, 0, sizeof destroy);
        destroy.type = MsgDestroy;
        windowProc(&destroy);
    }
    d.status = Closed;
}

// ---- 6. Title and icon --------------------------------------------------------------------------

// The longest title, without its NUL.
static const size_t TitleMax = sizeof lastTitle - 1;

// "Quillark [text]" in at most 259 characters. A longer text keeps its end, where the file name
// stands: "Quillark [..." then the last characters of the text and "]", never starting inside a
// UTF-8 sequence.
static void formatTitle(char* out, const char* text) {
    static const char prefix[] = "Quillark [";
    static const char cut[] = "...";
    size_t length = strlen(text);
    if (sizeof prefix - 1 + length + 1 <= TitleMax) {
        snprintf(out, TitleMax + 1, "Quillark [%s]", text);
        return;
    }
    size_t keep = TitleMax - (sizeof prefix - 1) - (sizeof cut - 1) - 1;
    const char* tail = text + length - keep;
    while (*tail && ((unsigned char)*tail & 0xC0) == 0x80) tail++;
    snprintf(out, TitleMax + 1, "%s%s%s]", prefix, cut, tail);
}

// Sets "Quillark [text]" as the window's title and the program's icon, when they differ from what
// the window has; results are ignored.
void setWindowTitle(const char* text) {
    char title[sizeof lastTitle];
    formatTitle(title, text ? text : "");
    const int changed = strcmp(title, lastTitle) != 0;
    memcpy(lastTitle, title, sizeof lastTitle);
    const Platform* p = displayState.platform;
    if (!p || !displayState.windowCreated) return;
    if (changed || !titleOnWindow) p->setTitle(lastTitle);
    if (!iconOnWindow) p->setIcon(iconPixels(), IconWidth, IconHeight);
    titleOnWindow = iconOnWindow = 1;
}

int displayTextInput(int on) {
    const Platform* p = displayState.platform;
    if (!p || !displayState.windowCreated) return 0;
    return p->setTextInput(on);
}

int displaySetClipboard(const char* text, char* reason, int32_t reasonSize) {
    const Platform* p = displayState.platform;
    if (!p || !displayState.windowCreated) {
        snprintf(reason, (size_t)reasonSize, "%s", "no window");
        return 0;
    }
    return p->setClipboard(text, reason, reasonSize);
}

const char* displayTitle() {
    return lastTitle;
}

// ---- 7. Dialogs ---------------------------------------------------------------------------------

// After a dialog: the presses that queued up meanwhile are dropped, and no key counts as held any
// more (one released during the dialog would otherwise stay down, Shift making every frame fast).
static void afterDialog() {
    displayState.platform->dropQueuedInput();
    memset(inputState.keyDown, 0, sizeof inputState.keyDown);
}

// The exit question. Returns 1 for Yes, 0 for No (also when no window exists), NoQuestionBox when no
// box can be shown. Input that queued up while the box was open is dropped, and the window is drawn
// again.
int displayAskYesNo(const char* caption, const char* text) {
    const Platform* p = displayState.platform;
    if (!p || !displayState.windowCreated) return 0;
    int yes = p->askYesNo(caption, text);
    if (yes == NoQuestionBox) return NoQuestionBox;
    afterDialog();
    return yes ? 1 : 0;
}

// The open-file dialog. Returns 1 with the chosen path in buffer, 0 when cancelled, NoFileDialog
// when there is none to show. Input that queued up meanwhile is dropped, as after the exit question.
int displayChooseFile(char* buffer, int32_t size) {
    const Platform* p = displayState.platform;
    if (!p || !displayState.windowCreated || !buffer || size <= 0) return 0;
    int chosen = p->chooseFile(buffer, size);
    if (chosen == NoFileDialog) {
        buffer[0] = 0;
        return NoFileDialog;  // no dialog was shown: no input queued behind one, the held keys stay
    }
    afterDialog();
    if (chosen != 1) buffer[0] = 0;
    if (chosen == FileNameTooLong) return FileNameTooLong;
    return chosen == 1 ? 1 : 0;
}

// The SDL2 backend: the one window, a present device made of a renderer and a streaming texture over
// a back buffer of our own memory, SDL events turned into window messages with set-1 scan codes, the
// exit question as an SDL message box and the open-file dialog as an external program. SDL itself is
// loaded at run time (display/sdl_api.h); this file and that one are the only ones that include SDL.
//
// Sections:
//   1. State
//   2. Scan codes
//   3. Window
//   4. Device and back buffer
//   5. Messages
//   6. Dialogs
//   7. The backend
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "canvas/clock.h"
#include "canvas/keys.h"
#include "display/platform.h"
#include "display/programs.h"
#include "display/sdl_api.h"

// ---- 1. State -----------------------------------------------------------------------------------

namespace {

// The smallest back-buffer memory kept: both of the viewer's modes fit, so switching between them
// keeps the address.
const size_t MinimumMemory = 640 * 480 * 4;

struct SdlState {
    int videoStarted;
    SDL_Window* window;
    Uint32 windowId;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    uint8_t* memory;            // the back buffer, pitch = width x bytes per pixel
    size_t capacity;
    PresentParameters parameters;
    int device;
    int fullScreen;             // the device holds a real full-screen display mode
    int lost;                   // that full-screen device while the program is inactive
    int needsReset;             // the device's texture must be made again
    int quitPending;            // SDL_QUIT became the close box; the quit message follows
    int textInput;              // typed text is asked for (a prompt is open)
    const uint32_t* icon;
    char title[300];
};
SdlState sdl;

int32_t bytesPerPixel(int32_t format) {
    return format == FormatR5G6B5 ? 2 : 4;
}

// 1 when SDL chose a video driver that shows nothing.
int invisibleDriver(const char* driver) {
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
}

// ---- 2. Scan codes ------------------------------------------------------------------------------

// SDL scan codes to set-1 codes, as the virtual-key mapping yields them: without the extended prefix,
// so the separate cursor and editing keys share their codes with the keypad, and the right-hand
// Shift, Ctrl and Alt keys give the left-hand codes.
struct ScanPair {
    SDL_Scancode sdlCode;
    ScanCode setOne;
};
const ScanPair scanPairs[] = {
    {SDL_SCANCODE_ESCAPE, KeyEscape},     {SDL_SCANCODE_1, Key1},          {SDL_SCANCODE_2, Key2},
    {SDL_SCANCODE_3, Key3},          {SDL_SCANCODE_4, Key4},          {SDL_SCANCODE_5, Key5},
    {SDL_SCANCODE_6, Key6},          {SDL_SCANCODE_7, Key7},          {SDL_SCANCODE_8, Key8},
    {SDL_SCANCODE_9, Key9},         {SDL_SCANCODE_0, Key0},         {SDL_SCANCODE_MINUS, KeyMinus},
    {SDL_SCANCODE_EQUALS, KeyEquals},    {SDL_SCANCODE_BACKSPACE, KeyBackspace}, {SDL_SCANCODE_TAB, KeyTab},
    {SDL_SCANCODE_Q, KeyQ},         {SDL_SCANCODE_W, KeyW},         {SDL_SCANCODE_E, KeyE},
    {SDL_SCANCODE_R, KeyR},         {SDL_SCANCODE_T, KeyT},         {SDL_SCANCODE_Y, KeyY},
    {SDL_SCANCODE_U, KeyU},         {SDL_SCANCODE_I, KeyI},         {SDL_SCANCODE_O, KeyO},
    {SDL_SCANCODE_P, KeyP},         {SDL_SCANCODE_LEFTBRACKET, KeyLeftBracket}, {SDL_SCANCODE_RIGHTBRACKET, KeyRightBracket},
    {SDL_SCANCODE_RETURN, KeyEnter},    {SDL_SCANCODE_KP_ENTER, KeyEnter},  {SDL_SCANCODE_LCTRL, KeyCtrl},
    {SDL_SCANCODE_RCTRL, KeyCtrl},     {SDL_SCANCODE_A, KeyA},         {SDL_SCANCODE_S, KeyS},
    {SDL_SCANCODE_D, KeyD},         {SDL_SCANCODE_F, KeyF},         {SDL_SCANCODE_G, KeyG},
    {SDL_SCANCODE_H, KeyH},         {SDL_SCANCODE_J, KeyJ},         {SDL_SCANCODE_K, KeyK},
    {SDL_SCANCODE_L, KeyL},         {SDL_SCANCODE_SEMICOLON, KeySemicolon}, {SDL_SCANCODE_APOSTROPHE, KeyApostrophe},
    {SDL_SCANCODE_GRAVE, KeyGrave},     {SDL_SCANCODE_LSHIFT, KeyShift},    {SDL_SCANCODE_RSHIFT, KeyShift},
    {SDL_SCANCODE_BACKSLASH, KeyBackslash}, {SDL_SCANCODE_NONUSHASH, KeyBackslash}, {SDL_SCANCODE_Z, KeyZ},
    {SDL_SCANCODE_X, KeyX},         {SDL_SCANCODE_C, KeyC},         {SDL_SCANCODE_V, KeyV},
    {SDL_SCANCODE_B, KeyB},         {SDL_SCANCODE_N, KeyN},         {SDL_SCANCODE_M, KeyM},
    {SDL_SCANCODE_COMMA, KeyComma},     {SDL_SCANCODE_PERIOD, KeyPeriod},    {SDL_SCANCODE_SLASH, KeySlash},
    {SDL_SCANCODE_KP_DIVIDE, KeySlash}, {SDL_SCANCODE_KP_MULTIPLY, KeyPadMultiply}, {SDL_SCANCODE_LALT, KeyAlt},
    {SDL_SCANCODE_RALT, KeyAlt},      {SDL_SCANCODE_SPACE, KeySpace},     {SDL_SCANCODE_CAPSLOCK, KeyCapsLock},
    {SDL_SCANCODE_F1, KeyF1},        {SDL_SCANCODE_F2, KeyF2},        {SDL_SCANCODE_F3, KeyF3},
    {SDL_SCANCODE_F4, KeyF4},        {SDL_SCANCODE_F5, KeyF5},        {SDL_SCANCODE_F6, KeyF6},
    {SDL_SCANCODE_F7, KeyF7},        {SDL_SCANCODE_F8, KeyF8},        {SDL_SCANCODE_F9, KeyF9},
    {SDL_SCANCODE_F10, KeyF10},       {SDL_SCANCODE_NUMLOCKCLEAR, KeyNumLock}, {SDL_SCANCODE_PAUSE, KeyNumLock},
    {SDL_SCANCODE_SCROLLLOCK, KeyScrollLock}, {SDL_SCANCODE_HOME, KeyHome},     {SDL_SCANCODE_KP_7, KeyHome},
    {SDL_SCANCODE_UP, KeyUp},        {SDL_SCANCODE_KP_8, KeyUp},      {SDL_SCANCODE_PAGEUP, KeyPageUp},
    {SDL_SCANCODE_KP_9, KeyPageUp},      {SDL_SCANCODE_KP_MINUS, KeyPadMinus},  {SDL_SCANCODE_LEFT, KeyLeft},
    {SDL_SCANCODE_KP_4, KeyLeft},      {SDL_SCANCODE_KP_5, KeyPad5},      {SDL_SCANCODE_RIGHT, KeyRight},
    {SDL_SCANCODE_KP_6, KeyRight},      {SDL_SCANCODE_KP_PLUS, KeyPadPlus},   {SDL_SCANCODE_END, KeyEnd},
    {SDL_SCANCODE_KP_1, KeyEnd},      {SDL_SCANCODE_DOWN, KeyDown},      {SDL_SCANCODE_KP_2, KeyDown},
    {SDL_SCANCODE_PAGEDOWN, KeyPageDown},  {SDL_SCANCODE_KP_3, KeyPageDown},      {SDL_SCANCODE_INSERT, KeyInsert},
    {SDL_SCANCODE_KP_0, KeyInsert},      {SDL_SCANCODE_DELETE, KeyDelete},    {SDL_SCANCODE_KP_PERIOD, KeyDelete},
    {SDL_SCANCODE_PRINTSCREEN, KeyPrintScreen}, {SDL_SCANCODE_NONUSBACKSLASH, KeyNonUsBackslash}, {SDL_SCANCODE_F11, KeyF11},
    {SDL_SCANCODE_F12, KeyF12},       {SDL_SCANCODE_LGUI, KeyLeftWindows},      {SDL_SCANCODE_RGUI, KeyRightWindows},
    {SDL_SCANCODE_APPLICATION, KeyMenu},
};

uint8_t scanTable[SDL_NUM_SCANCODES];
bool scanTableBuilt = false;

// The set-1 code of an SDL scan code; 0 for a key without one.
int32_t mapScanCode(int32_t key) {
    if (!scanTableBuilt) {
        for (const ScanPair& pair : scanPairs) scanTable[pair.sdlCode] = pair.setOne;
        scanTableBuilt = true;
    }
    if (key < 0 || key >= SDL_NUM_SCANCODES) return 0;
    return scanTable[key];
}

// ---- 3. Window ----------------------------------------------------------------------------------

// Loads SDL and starts its video. Returns 1 on success, 0 when SDL cannot be loaded, its video fails,
// or it chose a driver that shows nothing (it is stopped again then).
int startVideo() {
    if (!loadSdl() || SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return 0;
    if (invisibleDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    return 1;
}

// Creates the hidden window and its renderer. Returns 1 on success; 0 without a real display.
int createWindow() {
    if (sdl.window) return 1;
    if (!startVideo()) return 0;
    sdl.videoStarted = 1;
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    sdl.window = SDL_CreateWindow("", 0, 0, 640, 400, SDL_WINDOW_HIDDEN);
    if (sdl.window) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdl.window || !sdl.renderer) {
        if (sdl.window) SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdl.videoStarted = 0;
        return 0;
    }
    sdl.windowId = SDL_GetWindowID(sdl.window);
    sdl.icon = nullptr;
    sdl.title[0] = 0;
    return 1;
}

void destroyWindow() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    sdl.texture = nullptr;
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    sdl.renderer = nullptr;
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
    free(sdl.memory);
    sdl.memory = nullptr;
    sdl.capacity = 0;
    sdl.device = 0;
    sdl.fullScreen = 0;
    if (sdl.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl.videoStarted = 0;
}

// Leaves full screen. The window manager gives the window its windowed size back a little later,
// which would undo a size set meanwhile: waits (at most 500 ms) until the window's size changed.
void leaveFullScreen() {
    SDL_SetWindowFullscreen(sdl.window, 0);
    for (int waited = 0; waited < 500; waited += 10) {
        SDL_PumpEvents();
        SDL_Event events[32];
        int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
        for (int i = 0; i < n; i++)
            if (events[i].window.windowID == sdl.windowId && events[i].window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                return;
        SDL_Delay(10);
    }
}

// Overlapped: a frame with a caption that the user can resize; popup: no frame. SDL ignores both
// while the window is full screen, so a desktop-sized full-screen window becomes a window first.
void setWindowStyle(WindowStyle style) {
    if (!sdl.window) return;
    if (!sdl.fullScreen && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN)) leaveFullScreen();
    SDL_bool overlapped = style == StyleOverlapped ? SDL_TRUE : SDL_FALSE;
    SDL_SetWindowBordered(sdl.window, overlapped);
    SDL_SetWindowResizable(sdl.window, overlapped);
}

// SDL sizes a window by its client area.
void adjustWindowRect(WindowStyle, int32_t width, int32_t height, int32_t* outerWidth,
                      int32_t* outerHeight) {
    *outerWidth = width;
    *outerHeight = height;
}

// A window with its frame at the top-left corner, shown; the screen-covering window on top of the
// fall-back is a full-screen-desktop window.
void placeWindow(int32_t outerWidth, int32_t outerHeight, int onTop) {
    if (!sdl.window) return;
    if (onTop) {
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
        return;
    }
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN) leaveFullScreen();
    SDL_SetWindowSize(sdl.window, outerWidth, outerHeight);
    SDL_ShowWindow(sdl.window);
    // SDL places the client area; the frame's extents are known once the window is shown.
    int top = 0, left = 0;
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_BORDERLESS ||
        SDL_GetWindowBordersSize(sdl.window, &top, &left, nullptr, nullptr) != 0) {
        top = 0;
        left = 0;
    }
    SDL_SetWindowPosition(sdl.window, left, top);
}

// The client area now; the mode's size until the window is shown.
void clientSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (sdl.window) SDL_GetWindowSize(sdl.window, &w, &h);
    *width = w;
    *height = h;
}

void screenSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    int display = sdl.window ? SDL_GetWindowDisplayIndex(sdl.window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 640;
        *height = 480;
    }
}

// The title, well-formed UTF-8 as the frame renderer makes it (its one decoder turns what is not
// into U+FFFD); set only when it changed.
void setTitle(const char* title) {
    if (!sdl.window) return;
    if (strncmp(title, sdl.title, sizeof sdl.title) == 0) return;
    snprintf(sdl.title, sizeof sdl.title, "%s", title);
    SDL_SetWindowTitle(sdl.window, sdl.title);
}

// The icon is set once: the pixels never change.
void setIcon(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!sdl.window || !pixels || pixels == sdl.icon) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom((void*)pixels, width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) return;
    SDL_SetWindowIcon(sdl.window, surface);
    SDL_FreeSurface(surface);
    sdl.icon = pixels;
}

// ---- 4. Device and back buffer ------------------------------------------------------------------

void releaseDevice() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    sdl.texture = nullptr;
    if (sdl.fullScreen && sdl.window) leaveFullScreen();
    sdl.fullScreen = 0;
    sdl.device = 0;
    sdl.lost = 0;
    sdl.needsReset = 0;
}

// The texture that shows the back buffer, stretched over the window by whole pixels. Returns 1 on
// success, 0 on failure.
int makeTexture(const PresentParameters* parameters) {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    Uint32 format = parameters->backBufferFormat == FormatR5G6B5 ? SDL_PIXELFORMAT_RGB565
                                                                  : SDL_PIXELFORMAT_RGB888;
    sdl.texture = SDL_CreateTexture(sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                    parameters->backBufferWidth, parameters->backBufferHeight);
    if (!sdl.texture) return 0;
    SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeNearest);
    SDL_RenderSetLogicalSize(sdl.renderer, parameters->backBufferWidth, parameters->backBufferHeight);
    SDL_RenderSetIntegerScale(sdl.renderer, SDL_TRUE);
    // A windowed present never waits for the retrace; full screen waits with the default interval.
    int vsync = !parameters->windowed && parameters->presentationInterval == IntervalDefault;
    SDL_RenderSetVSync(sdl.renderer, vsync);
    return 1;
}

// Creates the device: full screen in a real display mode of exactly the asked size, or windowed.
// Returns 1 on success; 0 when the display has no such mode, or the texture or the memory cannot be
// had.
int createDevice(const PresentParameters* parameters) {
    if (!sdl.window || !sdl.renderer) return 0;
    if (sdl.device) releaseDevice();
    int32_t width = parameters->backBufferWidth, height = parameters->backBufferHeight;
    if (width <= 0 || height <= 0) return 0;
    if (!parameters->windowed) {
        int display = SDL_GetWindowDisplayIndex(sdl.window);
        SDL_DisplayMode want = {0, width, height, 0, nullptr}, closest;
        if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &closest) ||
            closest.w != width || closest.h != height)
            return 0;
        if (SDL_SetWindowDisplayMode(sdl.window, &closest) < 0 ||
            SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN) < 0) {
            SDL_SetWindowFullscreen(sdl.window, 0);
            return 0;
        }
        sdl.fullScreen = 1;
    }
    size_t need = (size_t)width * (size_t)height * (size_t)bytesPerPixel(parameters->backBufferFormat);
    if (need > sdl.capacity) {
        size_t capacity = need > MinimumMemory ? need : MinimumMemory;
        uint8_t* memory = (uint8_t*)calloc(capacity, 1);
        if (!memory) {
            releaseDevice();
            return 0;
        }
        free(sdl.memory);
        sdl.memory = memory;
        sdl.capacity = capacity;
    }
    if (!makeTexture(parameters)) {
        releaseDevice();
        return 0;
    }
    sdl.parameters = *parameters;
    sdl.device = 1;
    sdl.lost = 0;
    sdl.needsReset = 0;
    // The window cannot be made smaller than its picture: the frame is shown whole at scale 1.
    if (parameters->windowed) SDL_SetWindowMinimumSize(sdl.window, width, height);
    return 1;
}

// The back buffer at a new size: more memory when it needs it, and a texture of that size. Returns 1
// on success; 0 without a device, or when the memory or the texture cannot be had (the old size then
// stays, with a texture of its own), and while the device is lost or waits for its reset.
int resizeBackBuffer(int32_t width, int32_t height) {
    if (!sdl.device || sdl.lost || sdl.needsReset || width <= 0 || height <= 0) return 0;
    PresentParameters resized = sdl.parameters;
    resized.backBufferWidth = width;
    resized.backBufferHeight = height;
    size_t need = (size_t)width * (size_t)height * (size_t)bytesPerPixel(resized.backBufferFormat);
    if (need > sdl.capacity) {
        uint8_t* memory = (uint8_t*)calloc(need, 1);
        if (!memory) return 0;
        free(sdl.memory);
        sdl.memory = memory;
        sdl.capacity = need;
    }
    if (!makeTexture(&resized)) {
        makeTexture(&sdl.parameters);
        return 0;
    }
    sdl.parameters = resized;
    return 1;
}

int getBackBuffer() {
    return sdl.device;
}

// The back buffer's memory. Returns 1 with the top-left pixel and the pitch; 0 while the device is
// lost or waits for its reset.
int lockBackBuffer(uint32_t** pixels, int32_t* pitch) {
    if (!sdl.device || sdl.lost || sdl.needsReset || !sdl.memory) return 0;
    *pixels = (uint32_t*)sdl.memory;
    *pitch = sdl.parameters.backBufferWidth * bytesPerPixel(sdl.parameters.backBufferFormat);
    return 1;
}

// The memory is ours and stays put: nothing to unlock or release.
void unlockBackBuffer() {}
void releaseBackBuffer() {}

// The back buffer to the texture and the texture over the window, letterboxed in black.
void present() {
    if (!sdl.device || !sdl.texture || sdl.lost || sdl.needsReset) return;
    int pitch = sdl.parameters.backBufferWidth * bytesPerPixel(sdl.parameters.backBufferFormat);
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.memory, pitch);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

DeviceLevel cooperativeLevel() {
    if (!sdl.device) return DeviceOk;
    if (sdl.lost) return DeviceLost;
    if (sdl.needsReset) return DeviceNotReset;
    return DeviceOk;
}

// Makes the texture again (the system dropped it, or full screen was left while inactive). Returns 1
// on success, 0 on failure.
int resetDevice(const PresentParameters* parameters) {
    if (!sdl.device || sdl.lost) return 0;
    if (!makeTexture(parameters)) return 0;
    if (sdl.fullScreen && !(SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN);
    sdl.parameters = *parameters;
    sdl.needsReset = 0;
    return 1;
}

// ---- 5. Messages --------------------------------------------------------------------------------

void clearMessage(PlatformMessage* message, MessageType type) {
    message->type = type;
    message->key = 0;
    message->value = 0;
    message->text[0] = 0;
}

// Turns one SDL event into a window message. Returns 1 with a message, 0 for an event that is none.
int translate(const SDL_Event& event, PlatformMessage* message) {
    switch (event.type) {
    case SDL_QUIT:
        // The program is asked to end (the last window closed, a signal): as the close box.
        clearMessage(message, MsgClose);
        sdl.quitPending = 1;
        return 1;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != sdl.windowId) return 0;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            clearMessage(message, MsgActivate);
            message->value = 1;
            if (sdl.lost) {
                sdl.lost = 0;
                sdl.needsReset = 1;
            }
            return 1;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            clearMessage(message, MsgActivate);
            if (sdl.device && sdl.fullScreen) sdl.lost = 1;
            return 1;
        case SDL_WINDOWEVENT_CLOSE:
            clearMessage(message, MsgClose);
            return 1;
        case SDL_WINDOWEVENT_EXPOSED:
            clearMessage(message, MsgExpose);
            return 1;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            clearMessage(message, MsgSize);
            return 1;
        case SDL_WINDOWEVENT_RESIZED:
            return 0;  // always followed by SIZE_CHANGED
        default:
            clearMessage(message, MsgNone);
            return 1;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Scancode code = event.key.keysym.scancode;
        // With Num Lock on, a keypad digit or point types its character while typed text is asked
        // for; its key, which shares its code with an arrow or paging key, would move the cursor too.
        if (sdl.textInput && (event.key.keysym.mod & KMOD_NUM) &&
            ((code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) || code == SDL_SCANCODE_KP_PERIOD)) {
            clearMessage(message, MsgNone);
            return 1;
        }
        int system = (event.key.keysym.mod & KMOD_ALT) || code == SDL_SCANCODE_LALT ||
                     code == SDL_SCANCODE_RALT || code == SDL_SCANCODE_F10;
        MessageType type = event.type == SDL_KEYDOWN ? (system ? MsgSysKeyDown : MsgKeyDown)
                                                     : (system ? MsgSysKeyUp : MsgKeyUp);
        clearMessage(message, type);
        message->key = code;
        return 1;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                     : event.button.button == SDL_BUTTON_MIDDLE ? 1
                     : event.button.button == SDL_BUTTON_RIGHT  ? 2
                                                                : -1;
        if (button < 0) {
            clearMessage(message, MsgNone);
            return 1;
        }
        clearMessage(message, event.type == SDL_MOUSEBUTTONDOWN ? MsgButtonDown : MsgButtonUp);
        message->value = button;
        return 1;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) {
            clearMessage(message, MsgNone);  // a sideways wheel
            return 1;
        }
        clearMessage(message, MsgWheel);
        message->value = notches * 120;
        return 1;
    }
    case SDL_MOUSEMOTION:
        clearMessage(message, MsgMouseMove);
        return 1;
    case SDL_DROPFILE: {
        char* file = event.drop.file;
        int fits = file && strlen(file) < sizeof message->text;
        if (fits) {
            clearMessage(message, MsgDropFile);
            memcpy(message->text, file, strlen(file) + 1);
        }
        SDL_free(file);
        return fits;
    }
    case SDL_DROPBEGIN:
        clearMessage(message, MsgDropBegin);
        return 1;
    case SDL_DROPCOMPLETE:
        clearMessage(message, MsgDropComplete);
        return 1;
    case SDL_TEXTINPUT:
        clearMessage(message, MsgText);
        snprintf(message->text, sizeof message->text, "%s", event.text.text);
        return 1;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (!sdl.device) return 0;
        sdl.needsReset = 1;
        clearMessage(message, MsgDeviceReset);
        return 1;
    default:
        return 0;
    }
}

// Blocks until the next event that is a window message. Returns 1 with it; 0 when SDL can wait no
// more.
int waitMessage(PlatformMessage* message) {
    if (sdl.quitPending) {
        sdl.quitPending = 0;
        clearMessage(message, MsgQuit);
        return 1;
    }
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) return 0;
        if (translate(event, message)) return 1;
    }
}

// Waits at most timeoutMs (-1: no limit) for the next event that is a window message. Returns 1
// with it; WaitTimedOut when the time ran out; 0 when SDL can wait no more.
int waitMessageFor(PlatformMessage* message, int32_t timeoutMs) {
    if (timeoutMs < 0) return waitMessage(message);
    if (sdl.quitPending) return waitMessage(message);
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        int64_t left = deadline - monotonicMs();
        if (left < 0) left = 0;
        SDL_Event event;
        // 0 is a timeout or an error; an error is seen by the next blocking wait.
        if (!SDL_WaitEventTimeout(&event, (int)left)) return WaitTimedOut;
        if (translate(event, message)) return 1;
        if (left == 0) return WaitTimedOut;
    }
}

// The next event that is a window message, if one is waiting. Returns 1 with it, 0 when none waits.
int pollMessage(PlatformMessage* message) {
    if (sdl.quitPending) return waitMessage(message);
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (translate(event, message)) return 1;
    return 0;
}

// Drops the key presses, typed text, clicks, moves and wheel turns that queued up while a dialog was
// open, and asks for the frame to be drawn again. Key and button releases stay, so that a key let go
// meanwhile is not left held; so do focus and window events and a request to end the program.
void dropQueuedInput() {
    if (!sdl.window) return;
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
    SDL_FlushEvent(SDL_MOUSEMOTION);
    SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
    SDL_FlushEvent(SDL_MOUSEWHEEL);
    SDL_Event expose;
    memset(&expose, 0, sizeof expose);
    expose.type = SDL_WINDOWEVENT;
    expose.window.windowID = sdl.windowId;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&expose);
}

// The program has one window: while it is active, that window has the keyboard focus, and focus is
// never taken from another program. Nothing to do.
void setFocus() {}

// ---- 6. Dialogs ---------------------------------------------------------------------------------

// The Yes/No question with the information icon; Return answers Yes, Escape No. Returns 1 for Yes,
// 0 for No, NoQuestionBox when no box can be shown.
int askYesNo(const char* caption, const char* text) {
    const SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData data;
    memset(&data, 0, sizeof data);
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = sdl.window;
    data.title = caption;
    data.message = text;
    data.numbuttons = 2;
    data.buttons = buttons;
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) < 0) {
        // Under Wayland SDL shows its box through zenity; where zenity is missing, the desktop's X
        // server (XWayland) can still show SDL's own box, which then belongs to no window.
        data.window = nullptr;
        if (SDL_ShowMessageBox(&data, &answer) < 0) return NoQuestionBox;
    }
    return answer == 1 ? 1 : 0;
}

// The most window events kept back while a dialog runs.
const int KeptEvents = 64;

// While a dialog program runs, the window is served: it is drawn again when it is exposed or resized
// (a dialog moved over it leaves nothing smeared), and a close of the window or a request to end the
// program (SIGTERM, which SDL turns into a quit) ends the dialog. Those and the window's other
// events are kept for the pump, which gets them once the dialog is over. Returns 1 when the program
// is to end.
int serveWindow(SDL_Event* kept, int* keptCount) {
    SDL_PumpEvents();
    SDL_Event event;
    int end = 0;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) {
        end = 1;
        if (*keptCount < KeptEvents) kept[(*keptCount)++] = event;
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
        if (event.window.windowID == sdl.windowId && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                      event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            present();
            continue;
        }
        if (event.window.windowID == sdl.windowId && event.window.event == SDL_WINDOWEVENT_CLOSE) end = 1;
        if (*keptCount < KeptEvents) kept[(*keptCount)++] = event;
    }
    return end;
}

// Runs a dialog program, found in the absolute entries of PATH, from an argument vector (no shell),
// its output in a pipe, its errors discarded, while the window is served until the program has
// ended, whether or not it still holds its output. The outcome as dialogOutcome says, with the path
// in buffer; DialogFailed also when the program is not there or cannot be started. *closed is set
// when the window was closed or the program asked to end meanwhile (the dialog is ended then).
DialogOutcome runDialog(const char* const argv[], char* buffer, int32_t size, int* closed) {
    char path[4096];
    RunningProgram program;
    *closed = 0;
    if (!findProgram(argv[0], getenv("PATH"), path, sizeof path) || !startProgram(path, argv, &program))
        return DialogFailed;
    SDL_Event kept[KeptEvents];
    int keptCount = 0;
    int code = -1, ended = 0;
    for (;;) {
        if (program.output >= 0) readProgram(&program, 50);
        else if (programEnded(&program, &code)) {
            ended = 1;
            break;
        } else {
            SDL_Delay(50);
        }
        if (serveWindow(kept, &keptCount)) {
            *closed = 1;
            break;
        }
    }
    if (!ended) code = endProgram(&program, 1);
    for (int i = 0; i < keptCount; i++) SDL_PushEvent(&kept[i]);
    if (*closed) return DialogCancelled;
    return dialogOutcome(code, &program, buffer, size);
}

// The open-file dialog: zenity, else kdialog; one that is missing or fails to show itself counts as
// none. Returns 1 with the chosen path in buffer, 0 when cancelled, FileNameTooLong when the chosen
// path does not fit, NoFileDialog when neither program shows a dialog.
int chooseFile(char* buffer, int32_t size) {
    static const char* const zenity[] = {"zenity", "--file-selection", "--title=Open", nullptr};
    static const char* const kdialog[] = {"kdialog", "--title", "Open", "--getopenfilename", nullptr};
    int closed = 0;
    DialogOutcome result = runDialog(zenity, buffer, size, &closed);
    if (result == DialogFailed && !closed) result = runDialog(kdialog, buffer, size, &closed);
    if (closed) return 0;
    if (result == DialogFailed) return NoFileDialog;
    if (result == DialogTooLong) return FileNameTooLong;
    return result == DialogChosen ? 1 : 0;
}

// Text input is on only while a prompt is open: the key that opens a prompt types nothing into it,
// and turning it off drops the text still queued.
int setTextInput(int on) {
    if (!sdl.window) return 0;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
    sdl.textInput = on ? 1 : 0;
    return 1;
}

// The clipboard and the primary selection (where the window system has one: X11 and Wayland do;
// an SDL without it leaves a stub that reports success). SDL serves both while the window lives.
int setClipboard(const char* text, char* reason, int32_t reasonSize) {
    if (!sdl.window) {
        snprintf(reason, (size_t)reasonSize, "%s", "no window");
        return 0;
    }
    if (SDL_SetClipboardText(text) != 0) {
        const char* error = SDL_GetError();
        snprintf(reason, (size_t)reasonSize, "%s", error && *error ? error : "the clipboard refused the text");
        return 0;
    }
    SDL_SetPrimarySelectionText(text);
    return 1;
}

}  // namespace

// ---- 7. The backend -----------------------------------------------------------------------------

extern const Platform platformSdl = {
    "sdl",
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

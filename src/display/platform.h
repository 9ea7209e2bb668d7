// The seam between the display layer and a window system: what display.cpp and input.cpp ask of one.
// Two backends implement it, each in its own file: SDL2 (platform_sdl.cpp) and a scripted headless
// one (platform_headless.cpp). Nothing outside those two files knows which one runs.
#pragma once
#include <cstdint>

// Window messages, in the order a backend delivers them.
enum MessageType : int32_t {
    MsgNone = 0,
    MsgKeyDown,        // key: the backend's own key code (mapScanCode turns it into a set-1 code)
    MsgKeyUp,
    MsgSysKeyDown,     // Alt combinations and F10: never reach the key state
    MsgSysKeyUp,
    MsgButtonDown,     // value: ButtonLeft, ButtonMiddle or ButtonRight
    MsgButtonUp,
    MsgWheel,          // value: signed rotation, +120 a notch away from the user
    MsgMouseMove,
    MsgActivate,       // value: 1 gaining activation, 0 losing it
    MsgClose,          // the close box, Alt+F4
    MsgDestroy,        // the window is being destroyed
    MsgQuit,           // the pump's wait ends with this: the program stops
    MsgSize,
    MsgExpose,         // the window must be drawn again
    MsgDropFile,       // text: the path of a file dropped onto the window
    MsgDeviceReset,    // the render device was reset or lost by the system
    MsgText,           // text: characters typed, in UTF-8, by the user's keyboard layout
    MsgDropBegin,      // files are dropped together: their MsgDropFile messages follow
    MsgDropComplete,   // ... and this ends them
};

struct PlatformMessage {
    MessageType type;
    int32_t key;       // backend key code for key messages
    int32_t value;     // button, wheel delta, activation flag
    char text[4096];   // dropped file path (at most the system's 4,095 characters), typed text
};

// Cooperative level answers of the present device.
enum DeviceLevel : int32_t { DeviceOk = 0, DeviceLost = 1, DeviceNotReset = 2 };

// What the device is created with (the present parameters).
struct PresentParameters {
    int32_t backBufferWidth;
    int32_t backBufferHeight;
    int32_t backBufferFormat;     // 22: 32-bit X8R8G8B8, 23: 16-bit R5G6B5
    int32_t backBufferCount;
    int32_t multiSampleType;
    int32_t swapEffect;           // 3: copy
    int32_t deviceWindow;
    int32_t windowed;             // 1 windowed (also after the full-screen fall-back)
    int32_t enableAutoDepthStencil;
    int32_t autoDepthStencilFormat;
    int32_t flags;                // 1: lockable back buffer
    int32_t refreshRate;
    int32_t presentationInterval; // 0 default (waits for the retrace), else immediate
};
const int32_t FormatX8R8G8B8 = 22;
const int32_t FormatR5G6B5 = 23;
const int32_t SwapCopy = 3;
const int32_t PresentLockable = 1;
const int32_t IntervalDefault = 0;
const int32_t IntervalImmediate = (int32_t)0x80000000;

// Window styles.
enum WindowStyle : int32_t { StylePopup = 0, StyleOverlapped = 1 };

// chooseFile's answer when there is no open-file dialog to show.
const int NoFileDialog = -1;
const int FileNameTooLong = -2;  // the open-file dialog's path does not fit the buffer
// askYesNo's answer when no question box can be shown (no window system that can show one).
const int NoQuestionBox = -1;

// waitMessageFor's answer when its time ran out before a message came.
const int WaitTimedOut = 2;

// Each operation: returns 1 on success, 0 on failure, where it has a result.
struct Platform {
    const char* name;
    // Window: create (hidden popup, 0 x 0). Returns 1 on success.
    int (*createWindow)();
    void (*destroyWindow)();
    void (*setWindowStyle)(WindowStyle style);
    // Outer size of a window of this style whose client area is width x height.
    void (*adjustWindowRect)(WindowStyle style, int32_t width, int32_t height, int32_t* outerWidth,
                             int32_t* outerHeight);
    // Places the window at the screen's top-left corner with the given outer size and shows it;
    // onTop: at the top of the z-order, else not topmost. onTop is asked only for the borderless
    // window that covers the whole screen after the full-screen fall-back (a desktop-sized full-screen
    // window where the window system has one).
    void (*placeWindow)(int32_t outerWidth, int32_t outerHeight, int onTop);
    void (*screenSize)(int32_t* width, int32_t* height);
    // The window's client area as it is now (the user may have resized it), in pixels.
    void (*clientSize)(int32_t* width, int32_t* height);
    void (*setTitle)(const char* title);
    // 64 x 40 pixels 0x00RRGGBB, top row first.
    void (*setIcon)(const uint32_t* pixels, int32_t width, int32_t height);
    // Present device: create from the parameters (1 on success), release.
    int (*createDevice)(const PresentParameters* parameters);
    void (*releaseDevice)();
    // Back buffer: get (1 on success), lock (1 on success; the top-left pixel and the pitch in bytes),
    // unlock, release.
    int (*getBackBuffer)();
    int (*lockBackBuffer)(uint32_t** pixels, int32_t* pitch);
    void (*unlockBackBuffer)();
    void (*releaseBackBuffer)();
    void (*present)();
    DeviceLevel (*cooperativeLevel)();
    int (*resetDevice)(const PresentParameters* parameters);
    // Gives the device's back buffer a new size (the window stays as it is). Returns 1 on success; 0
    // on failure, and the back buffer keeps its old size.
    int (*resizeBackBuffer)(int32_t width, int32_t height);
    // Waits for the next message (blocking). Returns 1 with a message, 0 when none can ever come.
    int (*waitMessage)(PlatformMessage* message);
    // Waits for the next message for at most timeoutMs milliseconds of real time (-1: no limit).
    // Returns 1 with a message, 0 when none can ever come, WaitTimedOut when the time ran out.
    int (*waitMessageFor)(PlatformMessage* message, int32_t timeoutMs);
    // The next message if one is waiting, without blocking. Returns 1 with it, 0 when none waits.
    int (*pollMessage)(PlatformMessage* message);
    // Drops the input messages that queued up while a blocking dialog was open (presses, not
    // releases), and asks for the window to be drawn again (an expose message).
    void (*dropQueuedInput)();
    // The set-1 scan code (0..255) of a backend key code; 0 for a key without one.
    int32_t (*mapScanCode)(int32_t key);
    // Keyboard focus to the window, within this program (never taken from another program).
    void (*setFocus)();
    // The Yes/No question with the information icon. Returns 1 for Yes, 0 for No, NoQuestionBox
    // when no box can be shown.
    int (*askYesNo)(const char* caption, const char* text);
    // The open-file dialog. Returns 1 with a path in buffer, 0 when cancelled, FileNameTooLong when
    // the chosen path does not fit the buffer, NoFileDialog when there is no dialog to show.
    int (*chooseFile)(char* buffer, int32_t size);
    // Asks for typed text (text messages, by the user's layout, Shift and Caps Lock) while on is set,
    // and for none while it is not. Returns 1 when the window system delivers typed text, 0 when it
    // has none (the keys then type by the US layout).
    int (*setTextInput)(int on);
    // Puts the text (UTF-8) on the clipboard and the primary selection. Returns 1 on success; 0 on
    // failure, with the window system's reason in reason (reasonSize bytes).
    int (*setClipboard)(const char* text, char* reason, int32_t reasonSize);
};

extern const Platform platformSdl;
extern const Platform platformHeadless;

// The headless backend's script: messages and dialog answers queued by the caller, and failures to
// inject. Key messages carry set-1 scan codes directly. The screen is screenWidth x screenHeight
// (1024 x 768 after headlessReset); an overlapped window's outer size is its client size plus
// HeadlessFrameWidth x HeadlessFrameHeight. A full-screen device is lost while the program is
// inactive: delivering the message that loses activation loses it, delivering the one that regains
// it leaves it waiting for a reset; delivering the device-reset message leaves any device waiting for a
// reset. The back buffer moves to other memory at every reset. A window shown or resized is drawn
// again: an expose message comes when nothing else is queued. A script used up closes the window
// (the close box), then the quit message comes. A queued wait holds the messages after it back for
// its milliseconds of real time, or until inputPending answers 0; waits with a timeout end meanwhile
// with WaitTimedOut, as a window's would. A size message queued with the new client width in key and
// height in value resizes an overlapped window to that client area when it is delivered, as a user
// dragging its frame would.
struct HeadlessControl {
    // Failures to inject.
    int32_t failCreateWindow;
    int32_t failDeviceCount;      // this many device creations fail (full screen and fall-back)
    int32_t failWindowedDevice;   // every windowed device creation fails
    int32_t failFullScreenDevice; // every full-screen device creation fails
    int32_t failLockCount;        // this many back-buffer locks fail
    int32_t failResetCount;       // this many device resets fail
    int32_t lostLevels;           // this many cooperative-level questions answer DeviceLost
    int32_t notResetAfterLost;    // after such a loss, the level answers DeviceNotReset until a reset
    int32_t skipFrameCopies;      // presents keep no copy of the frame (where nobody looks at it)
    int (*inputPending)();        // 1 while standard input is still being read (for Wait:input)
    void (*presented)();          // called after each present, its copy kept (null: none)
    int32_t screenWidth, screenHeight;
    // Counters and records for the tests.
    int32_t deviceAttempts;       // device creations asked for
    int32_t deviceCreations;      // ... and succeeded
    int32_t deviceReleases;
    int32_t createWhileDeviceExists; // creations asked for while another device still existed
    int32_t backBufferGets, backBufferReleases;
    int32_t locks, failedLocks, unlocks;
    int32_t presents;
    int32_t levelQuestions;
    int32_t resets;
    int32_t backBufferResizes;    // back-buffer resizes asked for
    int32_t focusCalls;
    int32_t inputDrops;
    int32_t questions, fileDialogs;
    int32_t textInputOn;          // typed text was last asked for
    int32_t deliversText;         // answer that typed text comes (as a window system's would), so the
                                  // keys do not type: text messages queued by the test do
    int32_t failClipboard;        // every clipboard request fails
    int32_t clipboardSets;        // clipboard requests that succeeded
    int32_t windowCreated, windowDestroyed;
    int32_t windowWidth, windowHeight, windowStyle, windowShown, windowOnTop;
    int32_t styleChanges;
    int32_t titleSets, iconSets;  // calls of setTitle and setIcon
    int32_t deviceExists;
    uint32_t* lastLockPixels;     // what the last successful lock gave
    int32_t lastLockPitch;
    PresentParameters lastParameters; // of the last creation asked for
    const uint32_t* iconPixels;
    int32_t iconWidth, iconHeight;
    char title[300];
    char lastCaption[300], lastText[300];
};
const int32_t HeadlessFrameWidth = 16;
const int32_t HeadlessFrameHeight = 39;
// The largest back buffer the headless device can create, in pixels.
const int32_t HeadlessMaxPixels = 7680 * 4320;
extern HeadlessControl headlessControl;
// Empties the queues, the counters and the injected failures, forgets the window and the device;
// the frame memory and the last presented frame are kept.
void headlessReset();
void headlessPushMessage(MessageType type, int32_t key, int32_t value, const char* text);
void headlessPushYesNo(int yes);
void headlessPushOpen(const char* path);   // null: Cancel
void headlessPushNoDialog();               // the next open-file dialog finds no dialog program
void headlessPushNoQuestionBox();          // the next exit question finds no box to show
// Holds the later messages back for ms milliseconds of real time.
void headlessPushWait(int32_t ms);
// Holds the later messages back until inputPending answers 0 (at once without one).
void headlessPushWaitInput();
// What the last clipboard request put there, and its length; null before any (or after a reset).
const char* headlessClipboard(int64_t* length);
// The pixels of the last presented frame (width x height, rows without gaps), null before any.
const uint32_t* headlessFrame(int32_t* width, int32_t* height);

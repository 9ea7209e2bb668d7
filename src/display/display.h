// The window and the display device: start-up, mode setting, the per-frame present, shutdown, title.
#pragma once
#include <cstdint>
#include "display/platform.h"

enum DisplayStatus : int32_t { Closed = -1, Inactive = 0, Active = 1 };
enum DisplayFlags : uint32_t { DisplayVsync = 1, DisplayWindowed = 2, DisplayFramed = 4 };

struct DisplayState {
    const Platform* platform;    // the backend; set by displayUsePlatform before displayInit
    int32_t windowCreated;
    int32_t device;              // 1 while a present device exists
    int32_t backBuffer;          // 1 while the back buffer is held (and locked)
    uint32_t* framePixels;       // top-left pixel of the frame the program draws into
    int32_t framePitch;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t frameBits;
    DisplayStatus status;
    int32_t deviceCreated;
    int32_t windowed;
    PresentParameters presentParameters;
    uint8_t* frame8;             // the 8-bit frame buffer, when that mode is set
    uint16_t palette8[256];
    int32_t clipActive;
    int32_t clipRect[4];
    int32_t windowScale;         // the windowed mode's window: this many times the frame; 0 automatic
    int32_t scaleInUse;          // the scale the last windowed mode chose (0 before any)
};
extern DisplayState displayState;

// The largest frame, each way.
const int32_t MaxFrameWidth = 7680;
const int32_t MaxFrameHeight = 4320;
// A frame's extent for a window's or screen's extent of pixels shown at scale: pixels / scale
// rounded down to a multiple of 8, at least least (a multiple of 8) and at most most.
int32_t fitFrameExtent(int32_t pixels, int32_t scale, int32_t least, int32_t most);

// Chooses the backend; call once before displayInit.
void displayUsePlatform(const Platform* platform);
// The largest scale asked for or chosen.
const int32_t MaxWindowScale = 4;
// A windowed mode's window shows its frame enlarged by scale whole pixels each way (1 to
// MaxWindowScale); 0 chooses the scale from the screen's size whenever a windowed mode is set. The
// frame itself, and so every screenshot, keeps the size the mode asks for.
void displaySetWindowScale(int32_t scale);
// The largest whole scale, at most MaxWindowScale, at which a window of width x height fits within
// 60 % of a screen of screenWidth x screenHeight each way; 1 when not even that does.
int32_t automaticWindowScale(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);
// Creates the window. Returns 1 on success, 0 on failure.
int displayInit();
// Releases the previous mode, creates the device and locks its back buffer. Returns 1 on success,
// 0 on failure.
int displaySetMode(int32_t width, int32_t height, int32_t bits, uint32_t flags);
// The frame of a windowed mode at a new size, in the window as it is: the back buffer is resized and
// locked again. Returns 1 on success; 0 without a windowed device, or when the size cannot be had
// (the frame then keeps its size, and the back buffer is locked again).
int displayResizeFrame(int32_t width, int32_t height);
// Gives a windowed mode's window the client area clientWidth x clientHeight again and its frame the
// size frameWidth x frameHeight, as they were before the mode was left. Returns 1 on success, 0 as
// displayResizeFrame fails.
int displayRestoreWindow(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth, int32_t frameHeight);
// The window's client area as it is now.
void displayClientSize(int32_t* width, int32_t* height);
// The screen's size.
void displayScreenSize(int32_t* width, int32_t* height);
// Unlocks, presents and locks the back buffer again; framePixels may move.
void displayPresent();
// Releases everything; status Closed. A second call does nothing harmful.
void displayShutdown();
// "Quillark [%s]" as the window title, and the program's icon.
void setWindowTitle(const char* text);
// The exit question. Returns 1 for Yes, 0 for No, NoQuestionBox when no box can be shown.
int displayAskYesNo(const char* caption, const char* text);
// The open-file dialog. Returns 1 with a path in buffer, 0 when cancelled, FileNameTooLong when the
// chosen path does not fit, NoFileDialog when there is no dialog to show. Afterwards no key counts
// as held.
int displayChooseFile(char* buffer, int32_t size);
// Asks the window system for typed text while on is set. Returns 1 when it delivers typed text, 0
// when the keys must type by the US layout (no window system, or no window).
int displayTextInput(int on);
// Puts the text (UTF-8) on the clipboard and the primary selection. Returns 1 on success; 0 with the
// reason in reason (reasonSize bytes), "no window" when there is none.
int displaySetClipboard(const char* text, char* reason, int32_t reasonSize);
// The last title set (for tests and the headless run).
const char* displayTitle();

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
};
extern DisplayState displayState;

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
// Unlocks, presents and locks the back buffer again; framePixels may move.
void displayPresent();
// Releases everything; status Closed. A second call does nothing harmful.
void displayShutdown();
// "Quillark [%s]" as the window title, and the program's icon.
void setWindowTitle(const char* text);
// The exit question. Returns 1 for Yes, 0 for No, NoQuestionBox when no box can be shown.
int displayAskYesNo(const char* caption, const char* text);
// The open-file dialog. Returns 1 with a path in buffer, 0 when cancelled, NoFileDialog when there
// is no dialog to show. Afterwards no key counts as held.
int displayChooseFile(char* buffer, int32_t size);
// Asks the window system for typed text while on is set. Returns 1 when it delivers typed text, 0
// when the keys must type by the US layout (no window system, or no window).
int displayTextInput(int on);
// Puts the text (UTF-8) on the clipboard and the primary selection. Returns 1 on success; 0 with the
// reason in reason (reasonSize bytes), "no window" when there is none.
int displaySetClipboard(const char* text, char* reason, int32_t reasonSize);
// The last title set (for tests and the headless run).
const char* displayTitle();

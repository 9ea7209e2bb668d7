// The viewer: the six views, the frame loop, the key table and its actions.
#pragma once
#include <cstdint>
#include <csignal>
#include <cstdio>
#include "present/inspector_pane.h"
#include "view/byte_profile.h"
#include "view/compare.h"
#include "view/file_view.h"

struct PositionState;  // app/state.h

struct Viewer {
    FileView* gridViews[4];
    FileView* helpView;
    FileView* statsView;
    FileView* currentView;
    int32_t selectedGrid;
    int32_t windowedMode;
    int32_t exitRequested;
    FileView* lastDrawnView;        // the view of the last frame drawn
    char lastStatusLine[256];       // what its status bar said (status text, override or prompt text)
    ByteProfile statsProfile;       // the pictures of the statistics page
    int32_t openFailures;           // files of the command line that could not be opened
    int32_t readErrors;             // reads that failed, met by a page, a search or a pass
    char statusMessage[PathSize + 64];  // the text statusOverride points at for messages made here
    int32_t comparing;              // the current grid is compared with the partner below it
    Comparison comparison;
    FileView* lastDrawnPartner;     // the bottom pane's view of the last frame, or null
    char lastPartnerStatusLine[256];
    int32_t inspecting;             // the inspector pane lies below the current grid
    InspectorPane inspector;
    FileView* inspectorView;        // the pane's page
    int32_t openPromptOpen;         // the Open file prompt (F3 without a dialog program) takes the keys
    int32_t exitQuestionOpen;       // the exit question in the status bar (no box could be shown)
    char openText[PathSize];        // its path, at most 4,095 characters
    int32_t openCursor;
    int32_t copyPromptOpen;         // the Copy bytes prompt (Y) takes the keys
    char copyText[24];              // its count of bytes
    int32_t copyCursor;
    int32_t copyFormat;             // CopyFormat, cycled with Tab; kept for the next copy
    int32_t textInputOn;            // typed text is asked for (a prompt is open)
    int32_t windowTypes;            // ... and the window system delivers it: the keys do not type
    int32_t fullScreenSized;        // full screen takes the screen's size (Shift+W), not 640 x 480
    int32_t leftClientWidth;        // the window's client area and frame when full screen began, to
    int32_t leftClientHeight;       // return to; 0 before the first time
    int32_t leftFrameWidth;
    int32_t leftFrameHeight;
    PositionState* positions;       // the files left, read from the positions file; null: none kept
    char positionsFile[PathSize];
};
extern Viewer viewer;
// With on set, the viewers started from now on keep the mode, font and position of the files they
// show in the positions file (app/state.h): read at the start, written when a file leaves its view
// and at the end of the run. Off by default.
void keepPositions(int32_t on);
// The signal (SIGINT, SIGTERM) that asked the program to end, once watchEndingSignals watches them;
// else 0.
extern volatile sig_atomic_t viewerEndingSignal;
// From the display's start on, SIGINT and SIGTERM set viewerEndingSignal: a long pass is cancelled, and the frame loop
// ends within EndingSignalCheckMs (a window system's own handler, which ends its dialogs, still runs).
void watchEndingSignals();
const int32_t EndingSignalCheckMs = 200;
extern const char helpText[];

// The most files the command line can open: one a grid.
const int32_t MaxFiles = 4;

// Runs the viewer on the display backend chosen before: start-up, the frame loop, shutdown.
// file may be null. Returns 0 when the program ran and ended normally, 1 when the display could
// not be started.
int runViewer(const char* file);
// The same with up to four files, opened into grids 1 to 4 in order (count 0: none).
int runViewerFiles(const char* const* files, int32_t count);
// Start-up: the display, the windowed mode, the six views, the files into grids 1 to 4 ("-" is
// standard input; grid 1 shows the help text under "No file" when its file is missing or cannot be
// opened; each file that cannot be opened is named with its reason on standard error and in the
// status bar, and counted in openFailures). Returns 0 on success, 1 when the display could not be
// started.
int startViewer(const char* file);
int startViewerFiles(const char* const* files, int32_t count);
// The scan codes of the key table's rows, in the table's order, into out (capacity codes at most).
// Returns their number.
int32_t keyTableCodes(uint8_t* out, int32_t capacity);
// One frame after a message: the views' wake-up (streams, following), mouse and wheel to keys, the
// key scan, drawing, presenting.
void viewerFrame();
// 1 while standard input (or another stream, a file of /proc, say) is still being read into a grid
// view: not at its end, and not waiting for the view to need more.
int viewerReadingInput();
// Releases the views of the last run (a new run does it itself).
void releaseViews();
// The open-file dialog into buffer. Returns 1 when a file was chosen, 0 when cancelled,
// NoFileDialog when there is no dialog to show.
int chooseFile(char* buffer, int32_t size);
// The exit question. Returns 1 for yes, 0 for no, NoQuestionBox when no box can be shown.
int confirmExit();
// The windowed mode's frame at start-up (and its smallest): 640 x 400 unless set otherwise before the
// run; width and height are multiples of 8 from 640 x 400 to MaxFrameWidth x MaxFrameHeight.
void setWindowedFrameSize(int32_t width, int32_t height);
// Switches between the windowed mode and full screen, at 640 x 480 or, with screenSized, at the
// screen's size divided by the window's scale (multiples of 8). Back in the window, its client area,
// scale and frame are as they were. Returns 1 on success, 0 when neither mode could be set.
int toggleDisplayMode(int32_t screenSized = 0);
// After the window's size changed: a windowed mode's frame becomes the client area divided by the
// scale, in multiples of 8 and never below the windowed mode's start size, and every view is laid
// out for it, each keeping its position.
void followWindowSize();
// Points every view's canvas at the current frame buffer.
void rebindCanvases();
// Writes the last frame as text: the status line, then rows 1.. of its screen, trailing spaces cut;
// while comparing the same for the bottom pane after the top one; to a terminal as the glyphs' Unicode
// characters in UTF-8, elsewhere as the glyph bytes. Returns 1 when all of it was written, 0 when
// not, with errno saying why.
int printLastFrame(FILE* out);

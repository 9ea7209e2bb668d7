// The viewer: the six views, the frame loop, the key table and its actions.
//
// Index
//   The help text
//   Dialogs and the display mode
//   Actions and the key table
//   The frame
//   Start-up and the loop
//   The last frame as text
#include "app/viewer.h"
#include "app/state.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/copy_format.h"
#include "canvas/bmp.h"
#include "canvas/clock.h"
#include "canvas/keys.h"
#include "display/display.h"
#include "display/input.h"
#include "present/compare_render.h"
#include "present/frame_render.h"
#include "present/glyphs.h"
#include "present/prompt_marks.h"
#include "present/page_format.h"
#include "present/stats_pictures.h"
#include "present/cells.h"
#include "present/text_screen.h"
#include "view/dump_line.h"
#include "view/follow.h"
#include "view/lines.h"
#include "view/navigation.h"
#include "view/prompt.h"
#include "view/search.h"
#include "content/stream.h"

Viewer viewer;
volatile sig_atomic_t viewerEndingSignal = 0;
static int watchingSignals = 0;
// The handlers found when the watch was installed (a window system's own, which turns the signal into
// its quit message, or the default), called after the signal is noted.
static struct sigaction previousInt, previousTerm;

static void noteEndingSignal(int signalNumber) {
    viewerEndingSignal = signalNumber;
    const struct sigaction& previous = signalNumber == SIGINT ? previousInt : previousTerm;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
        previous.sa_handler != noteEndingSignal)
        previous.sa_handler(signalNumber);
}

// Installs the watch over whatever handles the signals now (once the display has started, so the
// window system's own handler is kept behind it).
static void installSignalWatch() {
    if (!watchingSignals) return;
    struct sigaction action, previous;
    memset(&action, 0, sizeof action);
    action.sa_handler = noteEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &previous) == 0 && previous.sa_handler != noteEndingSignal) previousInt = previous;
    if (sigaction(SIGTERM, &action, &previous) == 0 && previous.sa_handler != noteEndingSignal) previousTerm = previous;
}

void watchEndingSignals() { watchingSignals = 1; }  // installed once the display has started

// ---------------------------------------------------------------------------------------------
// The help text
// ---------------------------------------------------------------------------------------------

const char helpText[] =
    "##############\n"
    "###        ###\n"
    "## Quillark ##\n"
    "## OS:LINUX ##\n"
    "###        ###\n"
    "##############\n"
    "\n"
    "[F1]      - This text\n"
    "[F3]      - Open file\n"
    "[F4]      - Text mode\n"
    "[F5]      - Bin mode\n"
    "[F6]      - Hex mode\n"
    "[F7]      - Dec mode\n"
    "[F8]      - Oct mode\n"
    "[F9]      - Screen shoot\n"
    "[ESC]     - Return/Exit\n"
    "[=]       - Change font (8x8 or 8x16)\n"
    "[-]       - Small font (3x5)\n"
    "[Shift]   - Faster!\n"
    "[Enter]   - Change view mode\n"
    "[Home]    - Top of the file\n"
    "[End]     - End of the file\n"
    "[S]       - File statistics\n"
    "[W]       - Windowed (640X400)/Full screen(640X480) mode (Shift: the whole screen)\n"
    "[G]       - Go to...\n"
    "[L]       - Go to line\n"
    "[F]       - Find... (?? any byte; Tab: any case, regex)\n"
    "[N]       - Find next (Shift: previous); next difference when comparing\n"
    "[U]       - UTF-8 text on/off\n"
    "[I]       - Inspector on/off\n"
    "[Y]       - Copy... (Shift: the offset)\n"
    "[C]       - Compare with the next grid\n"
    "[A]       - Align the compared files on/off\n"
    "[T]       - Follow the file as it grows\n"
    "[R]       - Reload the file\n"
    "[Z]       - Compressed file: decoded/raw\n"
    "[Q]       - Exit (asks first)\n"
    "[1]-[4]   - Select grid\n"
    "\n"
    "Version: 0.5\n"
    "Author: the Quillark project\n"
    "Site: https://github.com/quillark/quillark\n";

static FileView* allViews[7];  // the grids, help, statistics, the inspector's pane

static int isPageView(const FileView* view) {
    return view == viewer.helpView || view == viewer.statsView;
}

static void showSelectedGrid() { viewer.currentView = viewer.gridViews[viewer.selectedGrid]; }

// ---------------------------------------------------------------------------------------------
// Dialogs and the display mode
// ---------------------------------------------------------------------------------------------

int chooseFile(char* buffer, int32_t size) {
    buffer[0] = 0;
    return displayChooseFile(buffer, size);
}

int confirmExit() { return displayAskYesNo("Quillark", "Do you want to exit?"); }

// The windowed mode's frame at start-up; it is also the smallest the window's frame becomes.
static int32_t windowedWidth = 640, windowedHeight = 400;

void setWindowedFrameSize(int32_t width, int32_t height) {
    windowedWidth = width;
    windowedHeight = height;
}

// The full-screen frame at the screen's size: the screen divided by the window's scale.
static void screenFrame(int32_t* width, int32_t* height) {
    int32_t screenWidth = 0, screenHeight = 0;
    displayScreenSize(&screenWidth, &screenHeight);
    const int32_t scale = displayState.scaleInUse;
    *width = fitFrameExtent(screenWidth, scale, 640, MaxFrameWidth);
    *height = fitFrameExtent(screenHeight, scale, 400, MaxFrameHeight);
}

// The windowed mode (its window as it was when it was left), or full screen. Returns 1 on success.
static int setMode(int32_t windowed) {
    if (windowed) {
        if (!displaySetMode(windowedWidth, windowedHeight, 32, DisplayFramed | DisplayWindowed)) return 0;
        if (viewer.leftClientWidth > 0)
            displayRestoreWindow(viewer.leftClientWidth, viewer.leftClientHeight, viewer.leftFrameWidth,
                                 viewer.leftFrameHeight);
        return 1;
    }
    int32_t width = 640, height = 480;
    if (viewer.fullScreenSized) screenFrame(&width, &height);
    return displaySetMode(width, height, 32, DisplayFramed);
}

// Every view, and the comparison's panes, laid out for the frame as it is now.
static void resizeAllViews() {
    if (!viewer.currentView) return;
    const int32_t width = displayState.frameWidth, height = displayState.frameHeight;
    for (FileView* view : allViews) resizeView(view, width, height, displayState.framePixels);
    if (viewer.comparing) resizeComparison(&viewer.comparison, width, height, displayState.framePixels);
    if (viewer.inspecting) resizeInspector(&viewer.inspector, width, height, displayState.framePixels);
}

int toggleDisplayMode(int32_t screenSized) {
    int32_t wanted = viewer.windowedMode ? 0 : 1;
    if (!wanted) {
        // The window as it is now, to come back to.
        displayClientSize(&viewer.leftClientWidth, &viewer.leftClientHeight);
        viewer.leftFrameWidth = displayState.frameWidth;
        viewer.leftFrameHeight = displayState.frameHeight;
        viewer.fullScreenSized = screenSized ? 1 : 0;
    }
    if (!setMode(wanted)) {
        // The device of the mode we left is gone: go back to that mode, or give up.
        if (!viewer.currentView || !setMode(!wanted)) return 0;
        wanted = !wanted;
    }
    viewer.windowedMode = wanted;
    resizeAllViews();
    return 1;
}

void followWindowSize() {
    if (!inputState.sizePending) return;
    inputState.sizePending = 0;
    if (!viewer.windowedMode || !viewer.currentView) return;
    int32_t clientWidth = 0, clientHeight = 0;
    displayClientSize(&clientWidth, &clientHeight);
    const int32_t scale = displayState.scaleInUse;
    const int32_t width = fitFrameExtent(clientWidth, scale, windowedWidth, MaxFrameWidth);
    const int32_t height = fitFrameExtent(clientHeight, scale, windowedHeight, MaxFrameHeight);
    if (width == displayState.frameWidth && height == displayState.frameHeight) return;
    if (displayResizeFrame(width, height)) resizeAllViews();
}

void rebindCanvases() {
    for (FileView* view : allViews)
        if (view) view->canvas.setPixels(displayState.framePixels);
    viewer.comparison.frame.setPixels(displayState.framePixels);
    viewer.inspector.frame.setPixels(displayState.framePixels);
}

// ---------------------------------------------------------------------------------------------
// Actions and the key table
// ---------------------------------------------------------------------------------------------

static const char exitQuestionText[] = "Do you want to exit? (Y/N)";

// The exit question: in a box, or in the status bar when no box can be shown.
static void askToExit() {
    int answer = confirmExit();
    if (answer == NoQuestionBox) {
        // No window system box: the status bar asks, and the next key answers.
        viewer.exitQuestionOpen = 1;
        statusOverride = exitQuestionText;
    } else if (answer) {
        viewer.exitRequested = 1;
    }
}

// Esc: from a page back to the grid; in a grid the exit question.
static void actEscape(int32_t) {
    if (isPageView(viewer.currentView))
        showSelectedGrid();
    else
        askToExit();
}

// Q: the exit question, from a grid or a page.
static void actQuit(int32_t) { askToExit(); }

static void actSelectGrid(int32_t grid) { viewer.selectedGrid = grid; }

// W: full screen at 640 x 480; Shift+W at the screen's size; either of them again: the window.
static void actToggleDisplay(int32_t) {
    if (!toggleDisplayMode(viewer.currentView->fast)) viewer.exitRequested = 1;
}

static int drawFrame();

// A long pass (a search, the classification of a file being opened, the count of the statistics)
// shows its progress in the status bar as "LABEL N%", a frame at most every 100 ms from 100 ms on,
// and handles the messages that arrive meanwhile; Esc (or closing the window) cancels it.
struct PassWatch {
    const char* label;  // "Searching", "Opening", "Counting"
    int64_t startMs;
    int64_t lastFrameMs;
};

static PassWatch watchPass(const char* label) { return PassWatch{label, monotonicMs(), monotonicMs()}; }

static char progressText[32];

static int passProgress(void* context, int32_t percent) {
    PassWatch* watch = (PassWatch*)context;
    if (viewerEndingSignal) return 0;
    int64_t now = monotonicMs();
    if (now - watch->startMs < 100) return 1;
    if (now - watch->lastFrameMs >= 100) {
        snprintf(progressText, sizeof progressText, "%s %d%%", watch->label, (int)percent);
        statusOverride = progressText;
        drawFrame();
        watch->lastFrameMs = now;
    }
    // Keys pressed meanwhile are kept to act when the pass ends; Esc cancels it and is used up.
    inputState.holdKeys = 1;
    int goOn = 1;
    for (;;) {
        int handled = pumpWaitingMessage();
        if (handled < 0 || takeKey(KeyEscape)) {
            goOn = 0;
            break;
        }
        if (handled == 0) break;
    }
    inputState.holdKeys = 0;
    return goOn;
}

// The pass ended: its progress leaves the status bar (a message set since stays).
static void endPassStatus() {
    if (statusOverride == progressText) statusOverride = nullptr;
}

// A stream (standard input, a file of /proc) is read on to its end before a pass over all of it, as
// a long pass with its progress; Esc stops the reading where it stands. Returns 1 when it was read
// to its end (or is no stream), 0 when cancelled.
static int readOnFirst(FileView* view, const char* label) {
    if (!view || !view->stream) return 1;
    PassWatch watch = watchPass(label);
    int done = readStreamToEnd(view, passProgress, &watch);
    endPassStatus();
    return done;
}

static void markStatisticsDifferences();
static void endComparing();

// While comparing, the statistics are the top view's, with the segments that differ marked, and the
// comparison ends; a cancelled count leaves it as it was.
static void actStatistics(int32_t) {
    if (viewer.currentView == viewer.statsView) {
        showSelectedGrid();
        return;
    }
    if (!readOnFirst(viewer.currentView, "Counting")) return;
    PassWatch watch = watchPass("Counting");
    const char* text = fileStatistics(viewer.currentView, &viewer.statsProfile, passProgress, &watch);
    endPassStatus();
    if (!text) return;  // cancelled: the view stays
    loadText(viewer.statsView, "File statisticts", text);
    if (viewer.comparing) {
        markStatisticsDifferences();
        endComparing();
    }
    viewer.currentView = viewer.statsView;
}

static void actHelp(int32_t) {
    if (viewer.currentView == viewer.helpView)
        showSelectedGrid();
    else
        viewer.currentView = viewer.helpView;
}

// Shows text in the status bar until the next key.
static void showMessage(const char* format, const char* what) {
    snprintf(viewer.statusMessage, sizeof viewer.statusMessage, format, what);
    statusOverride = viewer.statusMessage;
}

// Opens path into view, with the progress of a long classification (Esc cancels it). Returns 1 on
// success; on failure the view stays as it was and the status bar says why until the next key (a
// cancelled open says nothing), and 0 is returned with errno as the open left it (ECANCELED).
// ---- Back where you left off

static int32_t positionsWanted = 0;

void keepPositions(int32_t on) { positionsWanted = on ? 1 : 0; }

// Reads the positions file, when positions are kept.
static void startPositions() {
    if (!positionsWanted || !positionsPath(viewer.positionsFile, sizeof viewer.positionsFile)) return;
    viewer.positions = new PositionState;
    loadPositions(viewer.positions, viewer.positionsFile);  // a file that cannot be read is replaced
}

// What the grid views show goes into the kept positions (the current grid's last, so first), and
// the file is written; one that cannot be written changes nothing else.
static void writePositions(FileView* only) {
    if (!viewer.positions) return;
    int32_t any = 0;
    for (int32_t k = 0; k < 4; k++) {
        FileView* view = viewer.gridViews[(viewer.selectedGrid + 1 + k) % 4];
        PositionEntry entry;
        if ((only && view != only) || !view || !positionOfView(view, &entry)) continue;
        rememberPosition(viewer.positions, &entry);
        any = 1;
    }
    if (any) savePositions(viewer.positions, viewer.positionsFile);
}

// A file opened into a grid view comes back with the mode, font and position it was left with.
static void restorePositionOf(FileView* view) {
    PositionEntry entry;
    if (!viewer.positions || !positionOfView(view, &entry)) return;
    const PositionEntry* kept = findPosition(viewer.positions, entry.path);
    if (kept) restorePosition(view, kept);
}

static int openIntoView(FileView* view, const char* path) {
    PassWatch watch = watchPass("Opening");
    writePositions(view);  // the file it shows now leaves it
    int opened = openFile(view, path, passProgress, &watch);
    int error = errno;
    endPassStatus();
    if (opened) restorePositionOf(view);
    if (opened) return 1;
    if (error != ECANCELED) showMessage("Cannot open: %s", openErrorText(error));
    errno = error;
    return 0;
}

// A chosen file goes into the current grid; from the help or statistics view into the selected
// grid, which is then shown.
static void openChosen(const char* path) {
    FileView* grid = isPageView(viewer.currentView) ? viewer.gridViews[viewer.selectedGrid] : viewer.currentView;
    if (openIntoView(grid, path)) viewer.currentView = grid;
}

// The open-file dialog; without a dialog program, the Open file prompt in the status bar.
static void actOpenFile(int32_t) {
    char path[PathSize];
    int chosen = chooseFile(path, PathSize);
    if (chosen == NoFileDialog) {
        viewer.openPromptOpen = 1;
        memset(viewer.openText, 0, sizeof viewer.openText);
        viewer.openCursor = 0;
    } else if (chosen == FileNameTooLong) {
        showMessage("Cannot open: %s", strerror(ENAMETOOLONG));
    } else if (chosen) {
        openChosen(path);
    }
}

// A leading "~" (alone or before "/") of the text becomes $HOME, when it is set and the result fits.
static void expandHome(char* text, int32_t capacity) {
    const char* home = getenv("HOME");
    if (text[0] != '~' || (text[1] != 0 && text[1] != '/') || !home || !home[0]) return;
    char expanded[PathSize];
    int n = snprintf(expanded, sizeof expanded, "%s%s", home, text + 1);
    if (n > 0 && n < capacity && n < (int)sizeof expanded) memcpy(text, expanded, (size_t)n + 1);
}

// Tab in the Open file prompt: the text (its "~" expanded) is completed to the longest name that
// every entry of its folder starting with its last part shares, a lone folder with its "/". Names
// starting with "." are offered only for a part starting with one. Returns 1 when the text changed.
static int completePath(char* text, int32_t capacity) {
    expandHome(text, capacity);
    const char* slash = strrchr(text, '/');
    const size_t folderLength = slash ? (size_t)(slash - text) + 1 : 0;
    char folder[PathSize];
    snprintf(folder, sizeof folder, "%.*s", (int)folderLength, text);
    const char* part = text + folderLength;
    const size_t partLength = strlen(part);
    DIR* listing = opendir(folderLength ? folder : ".");
    if (!listing) return 0;
    char common[PathSize] = "";
    int matches = 0, lastIsFolder = 0;
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (strncmp(name, part, partLength) != 0 || (name[0] == '.' && part[0] != '.')) continue;
        if (matches++ == 0) {
            snprintf(common, sizeof common, "%s", name);
        } else {
            size_t k = 0;
            while (common[k] && common[k] == name[k]) k++;
            common[k] = 0;
        }
        struct stat st;
        char full[PathSize * 2];
        snprintf(full, sizeof full, "%s%s", folderLength ? folder : "", name);
        lastIsFolder = stat(full, &st) == 0 && S_ISDIR(st.st_mode);
    }
    closedir(listing);
    if (matches == 0) return 0;
    char completed[PathSize * 2];
    int n = snprintf(completed, sizeof completed, "%s%s%s", folder, common, matches == 1 && lastIsFolder ? "/" : "");
    if (n <= 0 || n >= capacity || strcmp(completed, text) == 0) return 0;
    memcpy(text, completed, (size_t)n + 1);
    return 1;
}

// A key into the Open file prompt: Enter opens the path typed (an empty one opens nothing; a leading
// "~" is the home folder), Tab completes it, Esc closes the prompt, the other keys edit.
static void openPromptKey(int32_t code) {
    if (code == KeyTab) {
        completePath(viewer.openText, PathSize);
        viewer.openCursor = (int32_t)strnlen(viewer.openText, PathSize - 2);
        return;
    }
    int32_t result = editLine(viewer.openText, PathSize, &viewer.openCursor, code, viewer.currentView->fast,
                              !viewer.windowTypes);
    if (result == LineEdited) return;
    viewer.openPromptOpen = 0;
    expandHome(viewer.openText, PathSize);
    if (result == LineEnter && viewer.openText[0]) openChosen(viewer.openText);
}

// The code page 437 glyph (32 to 255 but 127) that shows code point cp; -1 when none does.
static int32_t glyphOfTyped(uint32_t cp) {
    for (int32_t b = 32; b < 256; b++)
        if (b != 127 && glyphUnicode[b] == cp) return b;
    return -1;
}

// Text typed through the window system, by the user's layout, into the open prompt; characters that
// no glyph shows are left out. Without an open prompt the text is dropped.
static void typeText() {
    char typed[sizeof inputState.typed];
    if (takeTyped(typed, (int32_t)sizeof typed) == 0) return;
    FileView* view = viewer.currentView;
    if (!viewer.openPromptOpen && !viewer.copyPromptOpen && !view->promptOpen) return;
    const uint8_t* end = (const uint8_t*)typed + strlen(typed);
    for (const uint8_t* p = (const uint8_t*)typed; p < end;) {
        const uint32_t cp = utf8Next(&p, end);
        if (!viewer.openPromptOpen && view->promptUtf8) {  // any character, as UTF-8
            typeUtf8IntoLine(view->promptText, PromptSize, &view->promptCursor, cp);
            continue;
        }
        int32_t glyph = glyphOfTyped(cp);
        if (glyph < 0) continue;
        if (viewer.openPromptOpen) typeIntoLine(viewer.openText, PathSize, &viewer.openCursor, glyph);
        else if (viewer.copyPromptOpen)
            typeIntoLine(viewer.copyText, (int32_t)sizeof viewer.copyText, &viewer.copyCursor, glyph);
        else typeIntoLine(view->promptText, PromptSize, &view->promptCursor, glyph);
    }
}

// Typed text is asked of the window system while a prompt is open, and only then.
static void followTextInput() {
    int32_t wanted = viewer.openPromptOpen || viewer.copyPromptOpen || viewer.currentView->promptOpen;
    if (wanted == viewer.textInputOn) return;
    viewer.textInputOn = wanted;
    int32_t delivers = displayTextInput(wanted);
    if (wanted) viewer.windowTypes = delivers;
}

// ---- Copy ----

// The most bytes one copy takes.
static const int64_t CopyLimit = 16 << 20;

static const char* copyTitle() {
    static char title[32];
    snprintf(title, sizeof title, "Copy (%s)", copyFormatName(viewer.copyFormat));
    return title;
}

// Puts text on the clipboard and says so in the status bar: what, or why it failed.
static void copyToClipboard(const char* text, const char* what) {
    char reason[256] = "";
    if (displaySetClipboard(text, reason, (int32_t)sizeof reason))
        snprintf(viewer.statusMessage, sizeof viewer.statusMessage, "Copied %s", what);
    else
        snprintf(viewer.statusMessage, sizeof viewer.statusMessage, "Copy failed: %s", reason);
    statusOverride = viewer.statusMessage;
}

static void copyFailed(const char* reason) { showMessage("Copy failed: %s", reason); }

// Reads count bytes of the view from from on into out. Returns 1 when all were read, else 0 with
// errno set (EIO when the content vanished without a reason); a byte that could not be read goes to
// *unreadable (else -1), and errno is then its read error.
static int readViewBytes(FileView* view, int64_t from, int64_t count, uint8_t* out, int64_t* unreadable) {
    *unreadable = -1;
    for (int64_t done = 0; done < count;) {
        int64_t run = 0;
        errno = 0;
        const uint8_t* at = bytesFrom(view, from + done, &run);
        if (!at || run <= 0) {
            if (errno == 0) errno = EIO;
            return 0;
        }
        if (run > count - done) run = count - done;
        const int64_t bad = firstUnreadable(view, from + done, from + done + run);
        if (bad >= 0) {
            *unreadable = bad;
            errno = view->readError ? view->readError : EIO;
            return 0;
        }
        memcpy(out + done, at, (size_t)run);
        done += run;
    }
    return 1;
}

// Enter in the Copy bytes prompt: the count typed (decimal) of bytes from the position on, or with
// none the bytes the page shows, cut where the content ends, in the prompt's format.
static void commitCopy() {
    FileView* view = viewer.currentView;
    int64_t from = view->position, count = 0;
    const char* typed = viewer.copyText;
    while (*typed == ' ') typed++;
    if (!*typed) {
        from = pageStart(view);
        count = pageSpan(view, +1, 1);
    }
    for (const char* p = typed; *p && *p != ' '; p++) {
        if (*p < '0' || *p > '9') {
            copyFailed("the count is not a decimal number");
            return;
        }
        if (count <= CopyLimit) count = count * 10 + (*p - '0');
    }
    if (count > CopyLimit) {
        statusOverride = "Too much to copy (at most 16 MiB)";
        return;
    }
    if (from < 0) from = 0;
    if (count > view->length - from) count = view->length - from > 0 ? view->length - from : 0;
    uint8_t* bytes = (uint8_t*)malloc((size_t)count + 1);
    if (!bytes) {
        copyFailed(strerror(ENOMEM));
        return;
    }
    int64_t unreadable = -1;
    if (!readViewBytes(view, from, count, bytes, &unreadable)) {
        if (unreadable >= 0) {
            // No byte that could not be read is ever copied as a value.
            char reason[160];
            snprintf(reason, sizeof reason, "Read error at 0x%05" PRIX64 ": %s", (uint64_t)unreadable, strerror(errno));
            copyFailed(reason);
            viewer.readErrors++;
        } else {
            copyFailed(strerror(errno));
        }
        free(bytes);
        return;
    }
    const CopyTextRule rule = {view->isText == 1, view->utf8};
    int64_t length = 0;
    char* text = formatCopy(bytes, count, viewer.copyFormat, rule, &length);
    free(bytes);
    if (!text) {
        copyFailed(strerror(ENOMEM));
        return;
    }
    char what[64];
    snprintf(what, sizeof what, "%" PRId64 " bytes as %s", count, copyFormatName(viewer.copyFormat));
    copyToClipboard(text, what);
    free(text);
}

// A key into the Copy bytes prompt: Tab the next format, Enter copies, Esc closes, the others edit.
static void copyPromptKey(int32_t code) {
    if (code == KeyTab) {
        viewer.copyFormat = nextCopyFormat(viewer.copyFormat);
        return;
    }
    int32_t result = editLine(viewer.copyText, (int32_t)sizeof viewer.copyText, &viewer.copyCursor, code,
                              viewer.currentView->fast, !viewer.windowTypes);
    if (result == LineEdited) return;
    viewer.copyPromptOpen = 0;
    if (result == LineEnter) commitCopy();
}

// Y in a grid: the Copy bytes prompt; Shift+Y copies the position as "0xOFFSET".
static void actCopy(int32_t) {
    FileView* view = viewer.currentView;
    if (isPageView(view)) return;
    if (view->fast) {
        char offset[32];
        snprintf(offset, sizeof offset, "0x%05" PRIX64, (uint64_t)view->position);
        copyToClipboard(offset, offset);
        return;
    }
    viewer.copyPromptOpen = 1;
    memset(viewer.copyText, 0, sizeof viewer.copyText);
    viewer.copyCursor = 0;
}

// The screenshot of the current view, and in the status bar until the next key what became of it.
// A screenshot takes the whole frame: both panes while comparing.
static void actScreenshot(int32_t) {
    char name[64];
    CWin* canvas = viewer.comparing    ? &viewer.comparison.frame
                   : viewer.inspecting ? &viewer.inspector.frame
                                       : &viewer.currentView->canvas;
    if (writeScreenshot(canvas, 0, name))
        showMessage("Saved %s", name);
    else
        showMessage("Screenshot failed: %s", strerror(errno));
}

static void actSetMode(int32_t mode) { viewer.currentView->mode = (ViewMode)mode; }

static void showReadError(int64_t offset, int32_t error);

// After a step of the alignment: when it stopped at a byte that could not be read (nothing that
// could not be read is aligned), the status says where and why, and the view of that file knows.
static void showAlignmentReadError() {
    const Alignment* a = &viewer.comparison.alignment;
    if (!a->failed || a->readError.side < 0) return;
    FileView* view = a->readError.side == 0 ? viewer.comparison.top : viewer.comparison.bottom;
    const int32_t error = a->readError.error ? a->readError.error : EIO;
    if (view) noteReadError(view, a->readError.at, error);
    showReadError(a->readError.at, error);
}

static void actCommand(int32_t command) {
    if (command == GoEnd && !readOnFirst(viewer.currentView, "Reading")) return;
    // While aligned the moves go by aligned lines, the alignment worked out as far as they need.
    if (viewer.comparing && viewer.comparison.aligned) {
        PassWatch watch = watchPass("Aligning");
        int32_t moved = alignedCommand(&viewer.comparison, command, viewer.currentView->fast, passProgress, &watch);
        endPassStatus();
        showAlignmentReadError();
        if (moved != 0) return;
    }
    viewCommand(viewer.currentView, command);
}

// A while comparing: aligning on or off (Esc during "Aligning N%" leaves it as it was).
static void actAlign(int32_t) {
    if (!viewer.comparing) return;
    PassWatch watch = watchPass("Aligning");
    setAligned(&viewer.comparison, !viewer.comparison.aligned, passProgress, &watch);
    endPassStatus();
    showAlignmentReadError();
}

// After N or Shift+N while comparing: "Difference K of M at 0xOFFSET", the runs counted once a
// comparison (Esc leaves the message out).
static void showDifferenceRank() {
    Comparison* c = &viewer.comparison;
    PassWatch watch = watchPass("Counting");
    int64_t total = countRuns(c, passProgress, &watch);
    endPassStatus();
    if (total < 0) return;
    snprintf(viewer.statusMessage, sizeof viewer.statusMessage, "Difference %lld of %lld at 0x%llX",
             (long long)runRank(c, c->landedRun), (long long)total, (unsigned long long)c->landedRun);
    statusOverride = viewer.statusMessage;
}

// After N or Shift+N landed on a match: "Match K of M" (after going round "Search wrapped, match K
// of M"), the matches counted once for the pattern and the content (Esc leaves the count out).
static void showMatchRank(FileView* view, int64_t landed, int32_t wrapped) {
    PassWatch watch = watchPass("Counting");
    int64_t total = countMatches(view, passProgress, &watch);
    endPassStatus();
    if (total <= 0) return;
    char rank[32], all[32];
    formatCount(matchRank(view, landed), rank, sizeof rank);
    formatCount(total, all, sizeof all);
    snprintf(viewer.statusMessage, sizeof viewer.statusMessage, "%s %s of %s", wrapped ? "Search wrapped, match" : "Match",
             rank, all);
    statusOverride = viewer.statusMessage;
}


static void actFindNext(int32_t) {
    FileView* view = viewer.currentView;
    if (!viewer.comparing && view->patternLength == 0) return;
    if (!readOnFirst(view, "Searching")) return;
    if (viewer.comparing && !readOnFirst(viewer.comparison.bottom, "Searching")) return;
    PassWatch watch = watchPass("Searching");
    if (viewer.comparing) {
        int32_t result = nextDifference(&viewer.comparison, view->fast ? -1 : +1, passProgress, &watch);
        endPassStatus();
        if (viewer.comparison.aligned && viewer.comparison.alignment.failed) {
            showAlignmentReadError();
            return;
        }
        if (result == (int32_t)DifferenceUnreadable) {
            showReadError(viewer.comparison.unreadable.first, viewer.comparison.unreadable.error);
            return;
        }
        statusOverride = result == 0 ? "No more differences" : nullptr;
        if (result == 1) showDifferenceRank();
        return;
    }
    int64_t landed = -1;
    int32_t result = findNext(view, view->fast ? -1 : +1, passProgress, &watch, &landed);
    endPassStatus();
    if (result == FindUnreadable) {
        showReadError(landed, view->readError);
        return;
    }
    statusOverride = result == 0 ? "Not found" : result == FindWrapped ? "Search wrapped" : nullptr;
    if (result == 1 || result == FindWrapped) showMatchRank(view, landed, result == FindWrapped);
}

// The UTF-8 text flag of a grid view; the help and statistics pages have none to change.
static void actToggleUtf8(int32_t) {
    if (isPageView(viewer.currentView)) return;
    viewer.currentView->utf8 = !viewer.currentView->utf8;
}

static void actToggleFollow(int32_t) {
    if (!isPageView(viewer.currentView) && toggleFollow(viewer.currentView) < 0)
        statusOverride = "Cannot follow a compressed file";
}

// Z: a compressed file between what it decodes to and its own bytes.
static void actSwitchDecoding(int32_t) {
    if (isPageView(viewer.currentView)) return;
    if (switchDecoding(viewer.currentView) >= 0) return;
    if (errno == ESPIPE) statusOverride = "Standard input is read once: its own bytes are not kept";
    else showMessage("Cannot open: %s", openErrorText(errno));
}

static void actReload(int32_t) {
    if (isPageView(viewer.currentView)) return;
    if (reloadView(viewer.currentView) < 0) showMessage("Cannot open: %s", openErrorText(errno));
}

// L in TEXT mode: the go-to-line prompt, its title the line the page starts on, once the line
// feeds are indexed (Esc during the count leaves the page as it was, with no prompt).
static void actGoToLine(int32_t) {
    FileView* view = viewer.currentView;
    if (view->mode != TEXT) return;
    PassWatch watch = watchPass("Counting");
    int32_t indexed = indexLines(view, passProgress, &watch);
    endPassStatus();
    if (indexed != 1) return;
    view->promptNowLine = lineOfOffset(view, view->position);
    openPrompt(view, PromptGoToLine);
}

static void actOpenPrompt(int32_t kind) { openPrompt(viewer.currentView, (PromptKind)kind); }

// The difference marks of the statistics pictures, a part of the count (Esc: no marks).
static void markStatisticsDifferences() {
    PassWatch watch = watchPass("Counting");
    markDifferences(&viewer.statsProfile, &viewer.comparison, passProgress, &watch);
    endPassStatus();
}

static void endComparing() {
    if (!viewer.comparing) return;
    endComparison(&viewer.comparison);
    viewer.comparing = 0;
}

static void endInspecting() {
    if (!viewer.inspecting) return;
    endInspector(&viewer.inspector);
    viewer.inspecting = 0;
}

// I in a grid in a dump mode: the inspector below the page, or away again.
static void actInspector(int32_t) {
    if (viewer.inspecting) {
        endInspecting();
        return;
    }
    if (isPageView(viewer.currentView)) return;
    viewer.inspecting = beginInspector(&viewer.inspector, viewer.currentView, viewer.inspectorView,
                                       displayState.frameWidth, displayState.frameHeight, displayState.framePixels);
}

// C in a grid: the partner is the next grid after it, in the order 1, 2, 3, 4, 1, that holds a file.
static void actCompare(int32_t) {
    if (isPageView(viewer.currentView)) return;
    for (int32_t k = 1; k < 4; k++) {
        FileView* partner = viewer.gridViews[(viewer.selectedGrid + k) % 4];
        if (!holdsFile(partner)) continue;
        if (!readOnFirst(viewer.currentView, "Reading") || !readOnFirst(partner, "Reading")) return;
        if (beginComparison(&viewer.comparison, viewer.currentView, partner, displayState.frameWidth,
                            displayState.frameHeight, displayState.framePixels)) {
            viewer.comparing = 1;
            return;
        }
        break;
    }
    statusOverride = "Nothing to compare";
}

// What a key does while comparing: its action on the top view (which the partner then follows), the
// end of the comparison and then its action, only the end, or nothing.
enum WhileComparing : uint8_t { ActsOnTop = 0, EndsThenActs, OnlyEnds, DoesNothing };
// What a key that closes the inspector does: the close and then its action, or only the close.
enum WhileInspecting : uint8_t { ClosesThenActs = 1, OnlyCloses };

struct CommandKey {
    ScanCode scanCode;
    void (*action)(int32_t argument);
    int32_t argument;
    WhileComparing comparing;
};

// While the inspector is open, Left and Right move the inspected byte instead.
static const CommandKey inspectorKeys[] = {
    {KeyLeft, actCommand, ByteLeft, ActsOnTop},
    {KeyRight, actCommand, ByteRight, ActsOnTop},
};

// The keys that close the inspector: those that change the page kind; a key without a row here
// leaves it open.
static const struct {
    ScanCode scanCode;
    WhileInspecting inspecting;
} inspectorClosing[] = {
    {KeyEscape, OnlyCloses}, {Key1, ClosesThenActs}, {Key2, ClosesThenActs}, {Key3, ClosesThenActs},
    {Key4, ClosesThenActs},  {KeyS, ClosesThenActs}, {KeyC, ClosesThenActs}, {KeyF1, ClosesThenActs},
    {KeyF3, ClosesThenActs},
};

// The command keys by set-1 scan code. A key without a row is consumed and does nothing.
static const CommandKey keyTable[] = {
    {KeyEscape, actEscape, 0, OnlyEnds},
    {Key1, actSelectGrid, 0, EndsThenActs},
    {Key2, actSelectGrid, 1, EndsThenActs},
    {Key3, actSelectGrid, 2, EndsThenActs},
    {Key4, actSelectGrid, 3, EndsThenActs},
    {KeyMinus, actCommand, SmallFont, ActsOnTop},
    {KeyEquals, actCommand, ToggleFont, ActsOnTop},
    {KeyQ, actQuit, 0, ActsOnTop},
    {KeyW, actToggleDisplay, 0, ActsOnTop},
    {KeyR, actReload, 0, ActsOnTop},
    {KeyZ, actSwitchDecoding, 0, ActsOnTop},
    {KeyT, actToggleFollow, 0, ActsOnTop},
    {KeyY, actCopy, 0, ActsOnTop},
    {KeyU, actToggleUtf8, 0, ActsOnTop},
    {KeyI, actInspector, 0, DoesNothing},
    {KeyEnter, actCommand, NextMode, ActsOnTop},
    {KeyS, actStatistics, 0, ActsOnTop},  // it ends the comparison itself, unless cancelled
    {KeyF, actOpenPrompt, PromptFind, ActsOnTop},
    {KeyG, actOpenPrompt, PromptGoTo, ActsOnTop},
    {KeyL, actGoToLine, 0, ActsOnTop},
    {KeyC, actCompare, 0, OnlyEnds},
    {KeyA, actAlign, 0, ActsOnTop},
    {KeyN, actFindNext, 0, ActsOnTop},
    {KeyF1, actHelp, 0, EndsThenActs},
    {KeyF3, actOpenFile, 0, EndsThenActs},
    {KeyF4, actSetMode, TEXT, DoesNothing},
    {KeyF5, actSetMode, BIN, ActsOnTop},
    {KeyF6, actSetMode, HEX, ActsOnTop},
    {KeyF7, actSetMode, DEC, ActsOnTop},
    {KeyF8, actSetMode, OCT, ActsOnTop},
    {KeyF9, actScreenshot, 0, ActsOnTop},
    {KeyHome, actCommand, GoHome, ActsOnTop},
    {KeyUp, actCommand, LineUp, ActsOnTop},
    {KeyPageUp, actCommand, PageUp, ActsOnTop},
    {KeyLeft, actCommand, ShiftLeft, ActsOnTop},
    {KeyRight, actCommand, ShiftRight, ActsOnTop},
    {KeyEnd, actCommand, GoEnd, ActsOnTop},
    {KeyDown, actCommand, LineDown, ActsOnTop},
    {KeyPageDown, actCommand, PageDown, ActsOnTop},
};

int32_t keyTableCodes(uint8_t* out, int32_t capacity) {
    int32_t n = 0;
    for (const CommandKey& row : keyTable)
        if (n < capacity) out[n++] = row.scanCode;
    return n;
}

static void dispatchKey(int32_t scanCode) {
    if (viewer.inspecting)
        for (const CommandKey& row : inspectorKeys)
            if (row.scanCode == scanCode) {
                row.action(row.argument);
                return;
            }
    for (const auto& row : inspectorClosing) {
        if (!viewer.inspecting || row.scanCode != scanCode) continue;
        endInspecting();
        if (row.inspecting == OnlyCloses) return;
    }
    for (const CommandKey& row : keyTable) {
        if (row.scanCode != scanCode) continue;
        if (viewer.comparing && row.comparing != ActsOnTop) {
            if (row.comparing == DoesNothing) return;
            endComparing();
            if (row.comparing == OnlyEnds) return;
        }
        row.action(row.argument);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------

// Held buttons and the wheel become key presses; Shift sets fast on the current view.
static void mouseToKeys() {
    if (isButtonDown(ButtonMiddle)) inputState.keyDown[KeyEnter] = 1;
    if (isButtonDown(ButtonRight)) inputState.keyDown[KeyF1] = 1;
    if (isButtonDown(ButtonLeft)) inputState.keyDown[KeyS] = 1;
    inputState.buttonDown[ButtonLeft] = 0;
    inputState.buttonDown[ButtonMiddle] = 0;
    inputState.buttonDown[ButtonRight] = 0;
    if (inputState.wheelDelta < 0) inputState.keyDown[KeyDown] = 1;
    if (inputState.wheelDelta > 0) inputState.keyDown[KeyUp] = 1;
}

// After a key: the inspector follows a font change of its view, and closes when the view left the
// dump modes.
static void followInspecting() {
    if (!viewer.inspecting) return;
    if (viewer.inspector.top != viewer.currentView || viewer.currentView->mode == TEXT) endInspecting();
    else followInspector(&viewer.inspector);
}

// After a key while comparing: the partner follows the top view; while aligned, a position set by
// Go to or new bytes per line put the aligned line that holds the top view's byte at the top.
static void followComparison() {
    if (viewer.comparison.aligned) {
        PassWatch watch = watchPass("Aligning");
        alignedFollow(&viewer.comparison, passProgress, &watch);
        endPassStatus();
        showAlignmentReadError();
    }
    followTop(&viewer.comparison);
}

// One key's action: the answer of the exit question in the status bar, a key of an open prompt, or
// the key table's action. Returns 1 when the key scan ends with it (a prompt takes every key).
static int actOnKey(int32_t code) {
    statusOverride = nullptr;
    if (viewer.exitQuestionOpen) {
        // Y or Enter exits; any other key stays.
        viewer.exitQuestionOpen = 0;
        if (code == KeyY || code == KeyEnter) viewer.exitRequested = 1;
        return 1;
    }
    if (viewer.openPromptOpen) {
        openPromptKey(code);
        return 0;
    }
    if (viewer.copyPromptOpen) {
        copyPromptKey(code);
        return 0;
    }
    if (viewer.currentView->promptOpen) {
        promptKeyTyping(viewer.currentView, code, !viewer.windowTypes);
        if (viewer.comparing) followComparison();
        followInspecting();
        return 0;
    }
    dispatchKey(code);
    if (viewer.comparing) followComparison();
    followInspecting();
    return 1;
}

// The keys pressed during a long pass, in the order they came, each with the Shift it had; a pass
// one of them starts keeps the keys pressed during it behind them.
static void actOnHeldKeys() {
    uint16_t key;
    while (!viewer.exitRequested && displayState.status != Closed && takeHeldKey(&key)) {
        if (!isPageView(viewer.currentView)) showSelectedGrid();  // a grid key acted: its grid, as after a frame
        const int32_t fast = viewer.currentView->fast;
        viewer.currentView->fast = (key & HeldWithShift) ? 1 : 0;
        actOnKey(key & 0xFF);
        viewer.currentView->fast = fast;
    }
}

// Visits the keys that are down in scan-code order; the first one acts and ends the scan, unless
// the prompt is open, which takes every key. The keys kept during a long pass act first.
static void scanKeys() {
    actOnHeldKeys();
    for (int32_t code = 0; code < 255; code++) {
        if (!isKeyDown(code)) continue;
        if (code == KeyShift) {
            viewer.currentView->fast = 1;
            continue;
        }
        if (code == KeyCtrl) continue;  // held, as Shift is: the keys pressed with it do nothing
        takeKey(code);
        if (isKeyDown(KeyCtrl)) continue;  // no key is bound with Ctrl
        if (actOnKey(code)) break;
    }
}

// "Read error at 0xOFFSET: REASON" until the next key; the run has met a read error.
static void showReadError(int64_t offset, int32_t error) {
    viewer.readErrors++;
    snprintf(viewer.statusMessage, sizeof viewer.statusMessage, "Read error at 0x%05" PRIX64 ": %s",
             (uint64_t)offset, strerror(error ? error : EIO));
    statusOverride = viewer.statusMessage;
}

// A page that shows unreadable bytes says so in the status bar until the next key (unless another
// message stands there), and the run has met a read error.
static void noteUnreadablePage(const FileView* view) {
    if (!view || view->pageUnreadableAt < 0) return;
    if (statusOverride) {
        viewer.readErrors++;
        return;
    }
    showReadError(view->pageUnreadableAt, view->readError);
}

// The prompt line as printed: its text, and a message in its title's place (a bad pattern), or the
// go-to-line prompt's title, ending in the last column (two spaces after the text where it does
// not fit).
static void printedPromptLine(const FileView* view, char* out, int32_t size) {
    if (!view->promptMessage[0] && view->promptKind != PromptGoToLine) {
        snprintf(out, (size_t)size, "%s", view->promptText);
        return;
    }
    const char* title = promptTitle(view);
    const int32_t text = (int32_t)strlen(view->promptText), length = (int32_t)strlen(title);
    const int32_t columns = view->canvas.cellWidth > 0 ? view->canvas.width / view->canvas.cellWidth : 0;
    int32_t gap = columns - text - length;
    if (gap < 2) gap = 2;
    snprintf(out, (size_t)size, "%s%*s%s", view->promptText, (int)gap, "", title);
}

// Formats the pages of the frame and finds their marks (the frame's reads are made here). Returns
// 1; 0 when a read was given up meanwhile (the pages may then show what was not read).
static int formatFrame() {
    const int64_t givenUp = readsGivenUp();
    if (viewer.comparing) {
        formatComparison(&viewer.comparison);
    } else if (viewer.inspecting) {
        formatInspector(&viewer.inspector);
        prepareSearchMarks(viewer.inspector.top);
    } else {
        formatPage(viewer.currentView);
        prepareSearchMarks(viewer.currentView);
    }
    if (readsGivenUp() == givenUp) return 1;
    prepareSearchMarks(nullptr);  // found over bytes that were not read
    return 0;
}

// The frame's pixels are those presented last: a read that waits may show them again. 0 while a
// frame is painted, and after one was painted and not presented.
static int32_t pixelsPresented = 0;

static int drawFrame() {
    // Once the window is gone (closed while a pass ran, say) there is nothing to draw into.
    if (displayState.status == Closed) return 0;
    FileView* view = viewer.currentView;
    // The frame's reads come before its painting: when one is given up, nothing is drawn and the
    // last frame stays as it was.
    if (!formatFrame()) return 0;
    // A read that painting still makes (marks too many to list) and that is given up leaves
    // the frame painted over bytes that were not read: it is not presented.
    const int64_t givenUp = readsGivenUp();
    FileView* const lastView = viewer.lastDrawnView;
    FileView* const lastPartner = viewer.lastDrawnPartner;
    char lastLine[sizeof viewer.lastStatusLine], lastPartnerLine[sizeof viewer.lastPartnerStatusLine];
    memcpy(lastLine, viewer.lastStatusLine, sizeof lastLine);
    memcpy(lastPartnerLine, viewer.lastPartnerStatusLine, sizeof lastPartnerLine);
    pixelsPresented = 0;
    rebindCanvases();
    viewer.lastDrawnPartner = nullptr;
    if (viewer.comparing) {
        // Either pane's unreadable bytes: the message stands in the top pane's status.
        noteUnreadablePage(viewer.comparison.top);
        noteUnreadablePage(viewer.comparison.bottom);
        drawComparison(&viewer.comparison, statusOverride);
        viewer.lastDrawnPartner = viewer.comparison.bottom;
        statusText(viewer.lastDrawnPartner, viewer.lastPartnerStatusLine);
    } else if (viewer.inspecting) {
        noteUnreadablePage(viewer.inspector.top);
        drawInspector(&viewer.inspector, statusOverride);
        viewer.lastDrawnPartner = viewer.inspector.pane;
        inspectorStatus(&viewer.inspector, viewer.lastPartnerStatusLine);
    } else {
        noteUnreadablePage(view);
        renderFrame(view);
        if (view == viewer.statsView) drawStatsPictures(view, &viewer.statsProfile);
    }
    viewer.lastDrawnView = view;
    if (viewer.openPromptOpen)
        drawLongEditLine(&view->canvas, viewer.openText, viewer.openCursor, "Open file", viewer.lastStatusLine,
                         (int32_t)sizeof viewer.lastStatusLine);
    else if (viewer.copyPromptOpen)
        drawLongEditLine(&view->canvas, viewer.copyText, viewer.copyCursor, copyTitle(), viewer.lastStatusLine,
                         (int32_t)sizeof viewer.lastStatusLine);
    else if (view->promptOpen && view->promptUtf8)  // a glyph a character, as a text's path
        textGlyphs(view->promptText, 1, viewer.lastStatusLine, (int32_t)sizeof viewer.lastStatusLine);
    else if (view->promptOpen)
        printedPromptLine(view, viewer.lastStatusLine, (int32_t)sizeof viewer.lastStatusLine);
    else if (statusOverride)
        snprintf(viewer.lastStatusLine, sizeof viewer.lastStatusLine, "%s", statusOverride);
    else
        statusText(view, viewer.lastStatusLine);
    if (readsGivenUp() != givenUp) {
        // What the last frame presented stays what was shown.
        viewer.lastDrawnView = lastView;
        viewer.lastDrawnPartner = lastPartner;
        memcpy(viewer.lastStatusLine, lastLine, sizeof lastLine);
        memcpy(viewer.lastPartnerStatusLine, lastPartnerLine, sizeof lastPartnerLine);
        return 0;
    }
    displayPresent();
    pixelsPresented = 1;
    inputState.exposed = 0;  // the frame drawn answers every expose before it
    return 1;
}

// One wake-up of every grid view: streams' progress and followed files (the view/follow unit does
// the measuring). A stream that stopped on an error, or a followed file of the current view that was
// truncated or replaced, leaves its message in *stopped, to be shown until the next key. Returns 1
// when what the current view shows changed.
static int wakeViews(const char** stopped) {
    static char stopText[PathSize + 128];
    int changed = 0;
    for (FileView* view : viewer.gridViews) {
        FollowResult result;
        followView(view, &result);
        if (result.stopped && result.decoding) {
            snprintf(stopText, sizeof stopText, "Decompression stopped after %lld bytes (%s)",
                     (long long)result.stoppedAfter, result.reason[0] ? result.reason : streamErrorText(result.error));
            *stopped = stopText;
            changed = 1;
        } else if (result.stopped) {
            if (view->reopenable)
                snprintf(stopText, sizeof stopText, "Reading %s stopped after %lld bytes (%s)", view->path,
                         (long long)result.stoppedAfter, streamErrorText(result.error));
            else
                snprintf(stopText, sizeof stopText, "Standard input: stopped after %lld bytes (%s)",
                         (long long)result.stoppedAfter, streamErrorText(result.error));
            *stopped = stopText;
            changed = 1;
        }
        if (result.notice && view == viewer.currentView) {
            *stopped = result.notice;
            changed = 1;
        }
        if (result.changed && view == viewer.currentView) changed = 1;
    }
    return changed;
}

// The wait of the main loop for the next message: FollowIntervalMs while a grid view follows its
// file or reads a stream, EndingSignalCheckMs while the ending signals are watched, else no limit.
static int32_t wakeInterval() {
    for (const FileView* view : viewer.gridViews)
        if (needsWakeUps(view)) return FollowIntervalMs;
    return watchingSignals ? EndingSignalCheckMs : -1;
}

int viewerReadingInput() {
    for (FileView* view : viewer.gridViews) {
        if (!view || !view->stream) continue;
        StreamProgress progress;
        streamProgress(view->stream, &progress);
        if (!progress.ended && !progress.held) return 1;
    }
    return 0;
}

// Files dropped onto the window: as F3 does, they open into the grid alone (no comparison or
// inspector), the first into the current grid (from a page, the selected one) and the others into the
// grids after it, as on the command line; their status replaces any older message.
static void openDropped() {
    inputState.dropPending = 0;
    endComparing();
    endInspecting();
    statusOverride = nullptr;
    FileView* first = isPageView(viewer.currentView) ? viewer.gridViews[viewer.selectedGrid] : viewer.currentView;
    int32_t grid = first->gridNumber - 1;
    for (int32_t k = 0; k < inputState.dropCount && grid + k < 4; k++) {
        FileView* view = viewer.gridViews[grid + k];
        if (openIntoView(view, inputState.dropPaths[k]) && k == 0) viewer.currentView = view;
    }
    inputState.dropCount = 0;
}

// ---- Reads that take long
// A read for a frame that takes longer than ReadWaitStartMs (a stalled file system) leaves the window
// answering: the last frame is shown again with "Reading..." (and again whenever the window is
// exposed), keys pressed meanwhile are kept for later, Esc gives the read up and the page goes back
// to what it was before the key, with "Read cancelled"; closing the window or an ending signal give
// it up too, and the program ends without waiting for it.

static const char readingText[] = "Reading...";
static const char readCancelledText[] = "Read cancelled";

// The last presented frame again, text in its status bar.
static void presentAgain(const char* text) {
    if (displayState.status == Closed || !viewer.lastDrawnView || !displayState.framePixels || !pixelsPresented)
        return;
    rebindCanvases();
    drawStatusBar(viewer.lastDrawnView, text);
    snprintf(viewer.lastStatusLine, sizeof viewer.lastStatusLine, "%s", text);
    displayPresent();
    inputState.exposed = 0;
}

// The read waiter of the frames' thread. Returns 0 to give the read up: Esc, a closed window, an
// ending signal.
static int waitForRead(void*, ReadWaitCall call) {
    if (call == ReadWaitEnds) return 0;
    if (call == ReadWaitBegins) presentAgain(readingText);
    if (viewerEndingSignal || displayState.status == Closed) return 0;
    inputState.holdKeys = 1;
    int goOn = 1;
    for (;;) {
        int handled = pumpWaitingMessage();
        if (handled < 0 || takeKey(KeyEscape)) {
            goOn = 0;
            break;
        }
        if (handled == 0) break;
        if (inputState.exposed) {
            inputState.exposed = 0;
            presentAgain(readingText);
        }
    }
    inputState.holdKeys = 0;
    return goOn && !viewerEndingSignal;
}

// What a frame may change of the pages, to go back to when its reads are given up.
struct PagesBefore {
    FileView* currentView;
    int32_t selectedGrid;
    struct Page {
        uint64_t generation;  // the content it was a page of
        int64_t position;
        ViewMode mode;
        int32_t hShift, cellWidth, cellHeight, utf8;
    } pages[7];
};

static void rememberPages(PagesBefore* before) {
    before->currentView = viewer.currentView;
    before->selectedGrid = viewer.selectedGrid;
    for (int32_t k = 0; k < 7; k++) {
        const FileView* view = allViews[k];
        if (!view) continue;
        before->pages[k] = {view->generation, view->position,       view->mode,
                            view->hShift,     view->canvas.cellWidth, view->canvas.cellHeight,
                            view->utf8};
    }
}

// The pages as they were, where each view still shows the content it showed.
static void restorePages(const PagesBefore* before) {
    viewer.currentView = before->currentView;
    viewer.selectedGrid = before->selectedGrid;
    for (int32_t k = 0; k < 7; k++) {
        FileView* view = allViews[k];
        const PagesBefore::Page& page = before->pages[k];
        if (!view || view->generation != page.generation) continue;
        if (view->canvas.cellWidth != page.cellWidth || view->canvas.cellHeight != page.cellHeight)
            layoutView(view, page.cellWidth, page.cellHeight);
        view->mode = page.mode;
        view->position = page.position;
        view->hShift = page.hShift;
        view->utf8 = page.utf8;
    }
    if (viewer.inspecting) followInspector(&viewer.inspector);
}

// The frame's reads were given up: the pages go back to what they were and are shown so, with
// "Read cancelled" until the next key; a page whose bytes are no longer at hand stays as the last
// frame showed it. The pages before are read again (the page cache has them, as a rule): the reads
// refused for the rest of the frame that gave up would show them without their bytes. After a close
// the pages are only formatted again: the positions kept and the page printed at the end are those
// of the last frame.
static void showPagesBefore(const PagesBefore* before) {
    restorePages(before);
    if (viewerEndingSignal) return;
    clearReadsGivenUp();
    if (displayState.status == Closed) {
        formatFrame();
        return;
    }
    statusOverride = readCancelledText;
    if (!drawFrame()) presentAgain(readCancelledText);
}

void viewerFrame() {
    PagesBefore before;
    rememberPages(&before);
    clearReadsGivenUp();
    viewer.currentView->fast = 0;
    const char* stopped = nullptr;
    wakeViews(&stopped);
    if (inputState.dropPending) openDropped();
    // A file that shrank since the last frame shrinks the view before a key acts on it, even when the
    // page lies inside the loaded window.
    noticeShrink(viewer.currentView);
    followWindowSize();
    mouseToKeys();
    if (isKeyDown(KeyShift)) viewer.currentView->fast = 1;
    scanKeys();
    typeText();
    followTextInput();
    if (stopped) statusOverride = stopped;  // after this frame's key, which ends older messages
    if (displayState.status == Closed) {  // the window closed during a long search: no frame
        if (readsGivenUp()) showPagesBefore(&before);
        return;
    }
    if (!readsGivenUp()) drawFrame();
    if (readsGivenUp()) showPagesBefore(&before);
    clearReadsGivenUp();
    if (!isPageView(viewer.currentView)) showSelectedGrid();
}

// ---------------------------------------------------------------------------------------------
// Start-up and the loop
// ---------------------------------------------------------------------------------------------

void releaseViews() {
    setReadWaiter(nullptr, nullptr);
    clearReadsGivenUp();  // those of the run, whatever ended it
    endComparing();  // its runs and its alignment
    delete viewer.positions;
    viewer.positions = nullptr;
    for (FileView*& view : allViews) {
        delete view;
        view = nullptr;
    }
    viewer = Viewer();
}

// 1 when path names the pipe or socket that standard input is (/dev/stdin, /proc/self/fd/0).
static int namesStandardInputPipe(const char* path) {
    struct stat named, input;
    if (stat(path, &named) != 0 || fstat(0, &input) != 0) return 0;
    if (!(S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode))) return 0;
    return named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

// A file named on the command line; "-" is standard input, and so is a name of its pipe. Returns 1 when opened, else 0 with errno
// set and the reason in the status bar.
static int openCommandLineFile(FileView* view, const char* file) {
    if (strcmp(file, "-") != 0 && !namesStandardInputPipe(file)) return openIntoView(view, file);
    if (openStandardInput(view)) return 1;
    int error = errno;
    showMessage("Cannot open: %s", openErrorText(error));
    errno = error;
    return 0;
}

static FileView* newView() {
    return new FileView(displayState.frameWidth, displayState.frameHeight, displayState.framePixels);
}

int startViewer(const char* file) { return startViewerFiles(&file, file ? 1 : 0); }

int startViewerFiles(const char* const* files, int32_t count) {
    releaseViews();
    memset(&inputState, 0, sizeof inputState);
    statusOverride = nullptr;
    pixelsPresented = 0;
    if (!displayInit()) return 1;
    installSignalWatch();
    setReadWaiter(waitForRead, nullptr);
    if (!toggleDisplayMode()) {
        displayShutdown();
        return 1;
    }
    for (int32_t i = 0; i < 4; i++) {
        allViews[i] = viewer.gridViews[i] = newView();
        viewer.gridViews[i]->gridNumber = i + 1;
    }
    viewer.currentView = viewer.gridViews[0];
    viewer.selectedGrid = 0;
    startPositions();
    allViews[4] = viewer.helpView = newView();
    loadText(viewer.helpView, "Help", helpText);
    viewer.helpView->isInternal = 1;
    allViews[5] = viewer.statsView = newView();
    allViews[6] = viewer.inspectorView = newView();
    viewer.inspectorView->isInternal = 1;
    viewer.statsView->isInternal = 1;
    if (count > MaxFiles) count = MaxFiles;
    // The "No file" page is shown while the files open, and stays when the first is not opened.
    loadText(viewer.gridViews[0], "No file", helpText);
    int opened = 0;
    for (int32_t i = 0; i < count; i++) {
        // A window closed (or a quit asked for) while a file opened: the rest are not opened, and
        // the frame loop ends at once, as after a close.
        if (displayState.status == Closed || inputState.quitPosted) break;
        if (!files[i]) continue;
        clearReadsGivenUp();  // a read of an opening before, given up by Esc, is no cause to give up this one
        if (openCommandLineFile(viewer.gridViews[i], files[i])) {
            if (i == 0) opened = 1;
            continue;
        }
        if (errno == ECANCELED) continue;  // Esc while it opened: not a fault of the file
        fprintf(stderr, "quillark: cannot open %s: %s\n", files[i], openErrorText(errno));
        viewer.openFailures++;
    }
    if (!opened) loadText(viewer.gridViews[0], "No file", helpText);
    return 0;
}

int runViewer(const char* file) { return runViewerFiles(&file, file ? 1 : 0); }

int runViewerFiles(const char* const* files, int32_t count) {
    if (startViewerFiles(files, count) != 0) return 1;
    // Keys pressed while the files opened act at once, before the next message.
    if (inputState.heldCount > 0) viewerFrame();
    for (;;) {
        if (viewer.exitRequested || viewerEndingSignal) break;
        int pumped = pumpMessage(wakeInterval());
        if (viewerEndingSignal) break;
        if (pumped == 0) break;
        if (pumped == PumpTimedOut) {
            // A wake-up without a message: a frame only when the current view changed.
            PagesBefore before;
            rememberPages(&before);
            clearReadsGivenUp();
            const char* stopped = nullptr;
            const int changed = wakeViews(&stopped);
            if (changed && stopped) statusOverride = stopped;
            if (changed && !readsGivenUp()) drawFrame();
            if (readsGivenUp()) showPagesBefore(&before);
            clearReadsGivenUp();
            continue;
        }
        viewerFrame();
        if (viewer.exitRequested) break;
    }
    writePositions(nullptr);
    displayShutdown();
    // A read given up as the run ended (a close while a file opened, say) leaves no refusal behind:
    // this thread's reads after the run are made.
    clearReadsGivenUp();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The last frame as text
// ---------------------------------------------------------------------------------------------

// One row, its trailing spaces cut: to a terminal each glyph as its Unicode character in UTF-8, so
// that no control byte of the content reaches the terminal, a cell of the added font as its own
// character (a wide one once, for its two cells) and the marks over a cell after it; elsewhere the
// glyph bytes themselves. extra: the entries of the row's cells, or null.
static void printTrimmed(FILE* out, const char* text, int32_t size, int terminal, const CellExtra* extra) {
    while (size > 0 && text[size - 1] == ' ') size--;
    if (!terminal) {
        fwrite(text, 1, (size_t)size, out);
    } else {
        for (int32_t i = 0; i < size; i++) {
            char utf8[12];
            int n = 0;
            const CellExtra* e = extra ? &extra[i] : nullptr;
            if (e && (e->flags & ExtraGlyph)) {
                if (!(e->flags & ExtraRightHalf)) n = encodeUtf8(e->glyph, utf8);
            } else {
                n = encodeUtf8(glyphUnicode[(uint8_t)text[i]], utf8);
            }
            // A mark once, after the cell that holds its left part.
            if (e && e->marks[0] && !(e->flags & ExtraMark0Right)) n += encodeUtf8(e->marks[0], utf8 + n);
            if (e && e->marks[1] && !(e->flags & ExtraMark1Right)) n += encodeUtf8(e->marks[1], utf8 + n);
            fwrite(utf8, 1, (size_t)n, out);
        }
    }
    fputc('\n', out);
}

// The status line, then rows 1.. of the view's screen.
static void printPage(FILE* out, const char* statusLine, const FileView* view, int terminal) {
    printTrimmed(out, statusLine, (int32_t)strlen(statusLine), terminal, nullptr);
    if (!view) return;
    for (int32_t row = 1; row < view->screenRows; row++) {
        const size_t first = (size_t)row * view->screenColumns;
        printTrimmed(out, view->screen + first, view->screenColumns, terminal,
                     view->screenExtraUsed ? view->screenExtra + first : nullptr);
    }
}

int printLastFrame(FILE* out) {
    const int terminal = isatty(fileno(out));
    errno = 0;  // a failed write leaves its reason
    printPage(out, viewer.lastStatusLine, viewer.lastDrawnView, terminal);
    if (viewer.lastDrawnPartner) printPage(out, viewer.lastPartnerStatusLine, viewer.lastDrawnPartner, terminal);
    if (fflush(out) == 0 && !ferror(out)) return 1;
    if (errno == 0) errno = EIO;
    return 0;
}

// The viewer's frame loop through the headless backend: the views, the key scan, the prompt branch,
// the mouse and the wheel, the dialogs and the display mode switch.
#include "app_fixture.h"
#include <fcntl.h>

#include "present/frame_render.h"
#include "view/navigation.h"
#include "view/prompt.h"

namespace {

enum Which { Grid1, Grid2, Grid3, Grid4, Help, Stats };

FileView* viewOf(Which which) {
    switch (which) {
    case Help: return viewer.helpView;
    case Stats: return viewer.statsView;
    default: return viewer.gridViews[which];
    }
}

struct ViewCase {
    const char* script;
    Which shown;
};

TEST(Viewer, KeysMoveBetweenTheGridsTheHelpAndTheStatistics) {
    const ViewCase cases[] = {
        {"", Grid1},
        {"F1", Help},
        {"F1 F1", Grid1},
        {"F1 Esc", Grid1},
        {"S", Stats},
        {"S S", Grid1},
        {"S Esc", Grid1},
        {"F1 S", Stats},
        {"S F1", Help},
        {"2", Grid2},
        {"4 3", Grid3},
        {"3 F1 2 Esc", Grid2},
        {"F1 4", Help},
        {"F1 4 F1", Grid4},
        {"MouseRight", Help},
        {"MouseLeft", Stats},
        {"MouseLeft MouseLeft", Grid1},
    };
    for (const ViewCase& c : cases) {
        runHeadless(c.script, nullptr);
        EXPECT_EQ(viewOf(c.shown), viewer.lastDrawnView) << c.script;
    }
}

TEST(Viewer, StartsWithTheHelpTextUnderNoFileAndOpensTheCommandLineFile) {
    runHeadless("", nullptr);
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
    EXPECT_EQ((int64_t)strlen(helpText), viewer.gridViews[0]->length);
    EXPECT_EQ(0, viewer.gridViews[0]->isInternal);
    EXPECT_EQ(1, viewer.helpView->isInternal);

    TempDir dir;
    std::string path = dir.file("a.txt", "hello\n");
    runHeadless("", path.c_str());
    EXPECT_STREQ(path.c_str(), viewer.gridViews[0]->path);
    EXPECT_EQ(6, viewer.gridViews[0]->length);

    runHeadless("", (dir.path + "/missing").c_str());
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
}

TEST(Viewer, TheHelpTextHasItsFortyTwoLines) {
    int lines = 0;
    for (const char* p = helpText; *p; p++) lines += *p == '\n';
    EXPECT_EQ(42, lines);
    EXPECT_NE(nullptr, strstr(helpText, "[Z]       - Compressed file: decoded/raw\n"
                                        "[Q]       - Exit (asks first)\n"
                                        "[1]-[4]   - Select grid\n"));
    EXPECT_NE(nullptr, strstr(helpText, "[G]       - Go to...\n"
                                        "[L]       - Go to line\n"
                                        "[F]       - Find... (?? any byte; Tab: any case, regex)\n"
                                        "[N]       - Find next (Shift: previous); next difference when comparing\n"
                                        "[U]       - UTF-8 text on/off\n"
                                        "[I]       - Inspector on/off\n"
                                        "[Y]       - Copy... (Shift: the offset)\n"
                                        "[C]       - Compare with the next grid\n"
                                        "[A]       - Align the compared files on/off\n"
                                        "[T]       - Follow the file as it grows\n"));
    EXPECT_NE(nullptr, strstr(helpText, "## OS:LINUX ##\n"));
    EXPECT_EQ('\n', helpText[strlen(helpText) - 1]);
}

TEST(Viewer, StatisticsAreComputedAnewEachTimeTheyAreAsked) {
    runHeadless("F1 S", nullptr);
    EXPECT_NE(nullptr, strstr((const char*)viewer.statsView->buffer, "File path: Help\n"));
    EXPECT_STREQ("File statisticts", viewer.statsView->path);
    TempDir dir;
    std::string path = dir.file("b.bin", std::string("a\0b", 3));
    runHeadless("S", path.c_str());
    EXPECT_NE(nullptr, strstr((const char*)viewer.statsView->buffer, "File type: BIN\nFile size: 3\n"));
}

TEST_F(FrameTest, TwoKeysInOneFrameActOneAfterTheOtherLowerScanCodeFirst) {
    start("abc");
    inputState.keyDown[64] = 1;  // F6: HEX
    inputState.keyDown[63] = 1;  // F5: BIN
    viewerFrame();
    EXPECT_EQ(BIN, viewer.gridViews[0]->mode);
    EXPECT_EQ(1, inputState.keyDown[64]);
    EXPECT_EQ(0, inputState.keyDown[63]);
    viewerFrame();
    EXPECT_EQ(HEX, viewer.gridViews[0]->mode);
    EXPECT_EQ(0, inputState.keyDown[64]);
}

TEST_F(FrameTest, AFailedSwitchToFullScreenReturnsToTheWindowAndEndsOnlyWhenNoModeCanBeSet) {
    start(numberedLines(100));
    headlessControl.failDeviceCount = 2;  // the full-screen device and its fall-back
    inputState.keyDown[17] = 1;           // W
    viewerFrame();
    EXPECT_EQ(1, viewer.windowedMode);
    EXPECT_EQ(400, displayState.frameHeight);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(49, viewer.gridViews[0]->rows);

    headlessControl.failDeviceCount = 3;  // and the window's again
    inputState.keyDown[17] = 1;
    viewerFrame();
    EXPECT_EQ(1, viewer.exitRequested);
}

TEST_F(FrameTest, ATruncationIsNoticedAtTheNextFrameWithoutFollowingAndPageDownStaysInside) {
    start(numberedLines(100));  // 690 bytes: one window holds them all
    inputState.keyDown[81] = 1;  // PgDn
    viewerFrame();
    ASSERT_EQ(7 * 10 + 38 * 8, viewer.gridViews[0]->position);  // line 48
    ASSERT_EQ(0, truncate(viewer.gridViews[0]->path, 7 * 10 + 8 * 5 - 1));  // lines 0 to 14, no last LF
    inputState.keyDown[81] = 1;
    viewerFrame();
    EXPECT_EQ(7 * 10 + 8 * 4, viewer.gridViews[0]->position);  // the last line, as End puts it
    EXPECT_STREQ("1 TEXT  00066/0006D  0  T", viewer.lastStatusLine);
    const FileView* view = viewer.gridViews[0];
    EXPECT_EQ("line 14", std::string(view->screen + view->screenColumns, 7));
    EXPECT_EQ(std::string(view->screenColumns, ' '), std::string(view->screen + 2 * view->screenColumns, view->screenColumns));
}

TEST_F(FrameTest, ShiftIsNeverConsumedAndMakesStepsTwentyTimesLonger) {
    start(numberedLines(100));
    inputState.keyDown[42] = 1;
    inputState.keyDown[80] = 1;
    viewerFrame();
    EXPECT_EQ(1, inputState.keyDown[42]);
    EXPECT_EQ(1, viewer.gridViews[0]->fast);
    int64_t twentyLines = (int64_t)numberedLines(20).size();
    EXPECT_EQ(twentyLines, viewer.gridViews[0]->position);
}

TEST_F(FrameTest, WithThePromptOpenEveryKeyOfTheFrameReachesItInScanCodeOrder) {
    start(numberedLines(100));
    viewer.gridViews[0]->promptOpen = 1;
    viewer.gridViews[0]->promptKind = PromptFind;
    inputState.keyDown[30] = 1;  // a
    inputState.keyDown[31] = 1;  // s
    inputState.keyDown[59] = 1;  // F1: no row in the prompt, and no view switch
    viewerFrame();
    EXPECT_STREQ("as", viewer.gridViews[0]->promptText);
    EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView);
    EXPECT_EQ(0, inputState.keyDown[59]);
}

TEST_F(FrameTest, AKeyThatClosesThePromptHandsTheNextKeyToTheKeyTable) {
    start(numberedLines(100));
    viewer.gridViews[0]->promptOpen = 1;
    viewer.gridViews[0]->promptKind = PromptGoTo;
    inputState.keyDown[1] = 1;   // Esc closes the prompt
    inputState.keyDown[59] = 1;  // F1 then acts as a command
    viewerFrame();
    EXPECT_EQ(0, viewer.gridViews[0]->promptOpen);
    EXPECT_EQ(viewer.helpView, viewer.currentView);
}

TEST(Viewer, ThePromptTakesTypedTextAndTheMouseButtonsAsKeys) {
    TempDir dir;
    std::string path = dir.file("p.bin", std::string(300, '\x01'));
    runHeadless("G Type:100 Enter", path.c_str());
    EXPECT_EQ(100, viewer.gridViews[0]->position);
    runHeadless("F6 G Type:ff Enter", path.c_str());
    EXPECT_EQ(255, viewer.gridViews[0]->position);
    // Left is S, middle is Enter: "s" typed, then committed.
    runHeadless("F MouseLeft MouseMiddle", path.c_str());
    EXPECT_EQ("s", patternOf(viewer.gridViews[0]));
    EXPECT_EQ(0, viewer.gridViews[0]->promptOpen);
    // F1, S and Esc inside the prompt do not switch views.
    runHeadless("G F1 S Esc", path.c_str());
    EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView);
    EXPECT_EQ(0, viewer.gridViews[0]->position);
    runHeadless("F Shift+A Type:b Enter", path.c_str());
    EXPECT_EQ("Ab", patternOf(viewer.gridViews[0]));
}

TEST(Viewer, TheExitQuestionEndsTheRunOnYesAndChangesNothingOnNo) {
    runHeadless("Esc Yes F1", nullptr);
    EXPECT_EQ(1, viewer.exitRequested);
    EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView);
    runHeadless("Yes Esc F1", nullptr);
    EXPECT_EQ(1, viewer.exitRequested);
    EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView);
    runHeadless("Esc No F1", nullptr);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(viewer.helpView, viewer.lastDrawnView);
    // No answer left: No.
    runHeadless("Esc F1", nullptr);
    EXPECT_EQ(viewer.helpView, viewer.lastDrawnView);
}

// Where no question box can be shown, the status bar asks and the next key answers; only Y or Enter
// exits, and a key that answers does nothing else.
TEST(Viewer, WithoutAQuestionBoxTheStatusBarAsksTheExitQuestion) {
    runHeadless("NoBox Esc", nullptr);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_STREQ("Do you want to exit? (Y/N)", viewer.lastStatusLine);
    for (const char* yes : {"NoBox Esc Y", "NoBox Esc Enter"}) {
        runHeadless(yes, nullptr);
        EXPECT_EQ(1, viewer.exitRequested) << yes;
    }
    for (const char* no : {"NoBox Esc N", "NoBox Esc Esc", "NoBox Esc F1"}) {
        runHeadless(no, nullptr);
        EXPECT_EQ(0, viewer.exitRequested) << no;
        EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView) << no;
        EXPECT_STRNE("Do you want to exit? (Y/N)", viewer.lastStatusLine) << no;
    }
    // Asked again after a No, it is answered again.
    runHeadless("NoBox Esc N NoBox Esc Y", nullptr);
    EXPECT_EQ(1, viewer.exitRequested);
}

TEST(Viewer, F3OpensTheChosenFileIntoTheCurrentGridAndCancelChangesNothing) {
    TempDir dir;
    std::string path = dir.file("chosen.bin", "xyz");
    std::string script = "2 F3 Open:" + path;
    runHeadless(script.c_str(), nullptr);
    EXPECT_STREQ(path.c_str(), viewer.gridViews[1]->path);
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
    runHeadless("F3 Cancel", nullptr);
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
    // From the help or statistics view the file goes into the selected grid, which is shown.
    for (const char* from : {"3 F1", "3 S"}) {
        script = std::string(from) + " F3 Open:" + path;
        runHeadless(script.c_str(), nullptr);
        EXPECT_STREQ("Help", viewer.helpView->path) << from;
        EXPECT_STREQ(path.c_str(), viewer.gridViews[2]->path) << from;
        EXPECT_EQ(viewer.gridViews[2], viewer.lastDrawnView) << from;
        EXPECT_STREQ("3 TEXT  00000/00003  0  T", viewer.lastStatusLine) << from;
    }
}

TEST(Viewer, WithoutADialogProgramF3OffersTheOpenFilePromptInTheStatusBar) {
    TempDir dir;
    std::string path = dir.file("typed.txt", "typed\n");
    struct Case {
        std::string script;
        const char* gridPath;  // of grid 1 afterwards
        int promptOpen;
    };
    const Case cases[] = {
        {"F3 NoDialog Type:" + path + " Enter", path.c_str(), 0},
        {"F3 NoDialog Type:" + path + " Esc", "No file", 0},
        {"F3 NoDialog Type:" + path + "x Backspace Enter", path.c_str(), 0},
        {"F3 NoDialog Enter", "No file", 0},  // an empty path opens nothing
        {"F3 NoDialog Type:" + path, "No file", 1},
        {"F3 NoDialog F1 S Type:x", "No file", 1},  // the prompt takes every key
    };
    for (const Case& c : cases) {
        runHeadless(c.script.c_str(), nullptr);
        EXPECT_STREQ(c.gridPath, viewer.gridViews[0]->path) << c.script;
        EXPECT_EQ(c.promptOpen, viewer.openPromptOpen) << c.script;
        EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView) << c.script;
    }
    runHeadless(("F3 NoDialog Type:" + path).c_str(), nullptr);
    EXPECT_EQ(path, viewer.lastStatusLine);  // a short path shows whole
    EXPECT_EQ(1, headlessControl.textInputOn);
    runHeadless(("F3 NoDialog Type:" + path + " Enter").c_str(), nullptr);
    EXPECT_EQ(0, headlessControl.textInputOn);  // asked for only while a prompt is open

    // A path of 4,095 characters: the end shows after "...", the title stays whole at the right.
    std::string longPath = "/" + std::string(4094, 'p');
    runHeadless(("F3 NoDialog Type:" + longPath).c_str(), nullptr);
    EXPECT_EQ(longPath, std::string(viewer.openText));
    EXPECT_EQ("..." + std::string(62, 'p'), viewer.lastStatusLine);  // 80 - 4 - 9 - 1 columns
    // One more character replaces the last; Home-wards with Left keeps the cursor in view.
    std::string script = "F3 NoDialog Type:" + longPath + " Type:q";
    for (int k = 0; k < 100; k++) script += " Left";
    runHeadless(script.c_str(), nullptr);
    EXPECT_EQ(longPath.substr(0, 4094) + "q", std::string(viewer.openText));
    EXPECT_EQ(3994, viewer.openCursor);
    EXPECT_EQ("..." + longPath.substr(3994, 62), viewer.lastStatusLine);
}

// The Open file prompt: Tab completes to what the matching names share (a lone folder with its "/"),
// a second Tab keeps the text; a leading "~" is the home folder.
TEST(Viewer, TheOpenFilePromptExpandsTildeAndCompletesWithTab) {
    TempDir dir;
    dir.file("alpha.txt", "alpha\n");
    dir.file("alphabet.bin", "ab");
    dir.file(".hidden", "h");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    dir.file("sub/inner.txt", "inner\n");
    const char* savedHome = getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("HOME", dir.path.c_str(), 1);
    const std::string d = dir.path;
    const struct {
        std::string script;
        std::string text;  // the prompt's text afterwards
    } cases[] = {
        {"F3 NoDialog Type:" + d + "/al Tab", d + "/alpha"},
        {"F3 NoDialog Type:" + d + "/al Tab Tab", d + "/alpha"},
        {"F3 NoDialog Type:" + d + "/su Tab", d + "/sub/"},
        {"F3 NoDialog Type:" + d + "/su Tab Tab", d + "/sub/inner.txt"},
        {"F3 NoDialog Type:" + d + "/alphab Tab", d + "/alphabet.bin"},
        {"F3 NoDialog Type:" + d + "/zz Tab", d + "/zz"},        // nothing matches: kept
        {"F3 NoDialog Type:" + d + "/.h Tab", d + "/.hidden"},   // a hidden name only for a "."
        {"F3 NoDialog Type:~/al Tab", d + "/alpha"},
        {"F3 NoDialog Type:~ Tab", d + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        runHeadless(c.script.c_str(), nullptr);
        EXPECT_EQ(c.text, std::string(viewer.openText));
        EXPECT_EQ((int32_t)c.text.size(), viewer.openCursor);
        EXPECT_EQ(1, viewer.openPromptOpen);
    }
    runHeadless("F3 NoDialog Type:~/sub/inner.txt Enter", nullptr);
    EXPECT_EQ(d + "/sub/inner.txt", std::string(viewer.gridViews[0]->path));
    if (savedHome) setenv("HOME", home.c_str(), 1);
    else unsetenv("HOME");
}

// Released keys: a Shift let go while a dialog was open must not stay held afterwards.
TEST(Viewer, NoKeyStaysHeldAfterADialog) {
    TempDir dir;
    std::string path = dir.file("lines.txt", numberedLines(100));
    std::string chosen = dir.file("other.txt", numberedLines(100));
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessPushMessage(MsgKeyDown, 42, 0, nullptr);  // Shift goes down, and its release is lost
    headlessPushMessage(MsgKeyDown, 61, 0, nullptr);  // F3
    headlessPushMessage(MsgKeyUp, 61, 0, nullptr);
    headlessPushOpen(chosen.c_str());
    headlessPushMessage(MsgKeyDown, 80, 0, nullptr);  // Down: one line, not twenty
    headlessPushMessage(MsgKeyUp, 80, 0, nullptr);
    ASSERT_EQ(0, runViewer(path.c_str()));
    EXPECT_STREQ(chosen.c_str(), viewer.gridViews[0]->path);
    EXPECT_EQ(7, viewer.gridViews[0]->position);
    EXPECT_EQ(1, headlessControl.inputDrops);
}

// In a window the prompts take their characters from the window system's text input (the user's
// layout); the keys then only edit. Characters that no glyph shows are left out.
TEST(Viewer, ThePromptsTakeTypedTextInsteadOfTheKeysWhereTheWindowSystemDeliversIt) {
    TempDir dir;
    std::string path = dir.file("typed.txt", "typed\n");
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessControl.deliversText = 1;
    headlessPushMessage(MsgKeyDown, 33, 0, nullptr);  // F opens the find prompt
    headlessPushMessage(MsgKeyUp, 33, 0, nullptr);
    // On a German layout the key of scan code 21 types z: the key types nothing, the text does.
    headlessPushMessage(MsgKeyDown, 21, 0, nullptr);
    headlessPushMessage(MsgText, 0, 0, "z");
    headlessPushMessage(MsgKeyUp, 21, 0, nullptr);
    headlessPushMessage(MsgText, 0, 0, "\xc3\xa4\xe2\x82\xac!");  // a-umlaut (0x84), euro (no glyph), !
    headlessPushMessage(MsgKeyDown, 14, 0, nullptr);  // Backspace still edits
    headlessPushMessage(MsgKeyUp, 14, 0, nullptr);
    ASSERT_EQ(0, runViewer(path.c_str()));
    EXPECT_EQ("z\x84", std::string(viewer.gridViews[0]->promptText));
    EXPECT_EQ(1, viewer.gridViews[0]->promptOpen);

    // The Open file prompt the same, and typed text with no prompt open types nowhere.
    headlessReset();
    headlessControl.deliversText = 1;
    headlessPushMessage(MsgText, 0, 0, "x");
    headlessPushMessage(MsgKeyDown, 61, 0, nullptr);
    headlessPushMessage(MsgKeyUp, 61, 0, nullptr);
    headlessPushNoDialog();
    headlessPushMessage(MsgKeyDown, 20, 0, nullptr);  // t: nothing
    headlessPushMessage(MsgText, 0, 0, path.c_str());
    headlessPushMessage(MsgKeyDown, 28, 0, nullptr);  // Enter
    ASSERT_EQ(0, runViewer(nullptr));
    EXPECT_STREQ(path.c_str(), viewer.gridViews[0]->path);
}

TEST(Viewer, AFailedOpenKeepsThePageAndSaysWhyUntilTheNextKey) {
    TempDir dir;
    std::string text = dir.file("shown.txt", numberedLines(100));
    std::string folder = dir.path + "/folder";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    std::string locked = dir.file("locked.txt", "secret");
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    const bool root = geteuid() == 0;  // root reads every file
    struct Case {
        std::string open;
        const char* status;
    };
    const Case cases[] = {
        {folder, "Cannot open: Is a directory"},
        {dir.path + "/missing", "Cannot open: No such file or directory"},
        {locked, root ? nullptr : "Cannot open: Permission denied"},
        // A chosen path of 1,024 bytes or more does not fit a path: said so, not dropped.
        {dir.path + "/" + std::string(1030 - dir.path.size(), 'a'), "Cannot open: File name too long"},
        {dir.path + "/" + std::string(1023 - dir.path.size(), 'a'), "Cannot open: File name too long"},
    };
    for (const Case& c : cases) {
        if (!c.status) continue;
        // Down twice first: the page and its position must survive the failed open.
        runHeadless(("Down Down F3 Open:" + c.open).c_str(), text.c_str());
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.open;
        FileView* grid = viewer.gridViews[0];
        EXPECT_STREQ(text.c_str(), grid->path);
        EXPECT_EQ(14, grid->position);
        EXPECT_EQ(0, strncmp(grid->screen + grid->screenColumns, "line 2", 6));
        // The next key ends the message.
        runHeadless(("Down Down F3 Open:" + c.open + " Down").c_str(), text.c_str());
        EXPECT_STREQ("1 TEXT  00015/00316  0  T", viewer.lastStatusLine) << c.open;
    }
    // A folder dropped onto the window: the same.
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessPushMessage(MsgDropFile, 0, 0, folder.c_str());
    ASSERT_EQ(0, runViewer(text.c_str()));
    EXPECT_STREQ("Cannot open: Is a directory", viewer.lastStatusLine);
    EXPECT_STREQ(text.c_str(), viewer.gridViews[0]->path);
    EXPECT_EQ(0x316, viewer.gridViews[0]->length);
}

// The names of the files in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Viewer, F9SavesANewFileEachTimeAndSaysItsNameOrWhyItFailed) {
    TempDir dir;
    std::string shots = dir.path + "/shots";
    ASSERT_EQ(0, mkdir(shots.c_str(), 0755));
    char before[4096];
    ASSERT_NE(nullptr, getcwd(before, sizeof before));
    ASSERT_EQ(0, chdir(shots.c_str()));
    runHeadless("F9 F9", nullptr);
    std::string second = viewer.lastStatusLine;
    runHeadless("F9", nullptr);
    std::string third = viewer.lastStatusLine;
    runHeadless("F9 Down", nullptr);
    std::string afterKey = viewer.lastStatusLine;
    char statusAfterKey[128];
    statusText(viewer.gridViews[0], statusAfterKey);
    std::vector<std::string> names = filesIn(shots);
    // A folder that is gone: the reason.
    std::string gone = dir.path + "/gone";
    ASSERT_EQ(0, mkdir(gone.c_str(), 0755));
    ASSERT_EQ(0, chdir(gone.c_str()));
    ASSERT_EQ(0, rmdir(gone.c_str()));
    runHeadless("F9", nullptr);
    std::string failed = viewer.lastStatusLine;
    ASSERT_EQ(0, chdir(before));

    ASSERT_EQ(4u, names.size());  // two shots in one run, even within one second, are two files
    for (const std::string& name : names) {
        EXPECT_EQ(0u, name.find("IMG")) << name;
        struct stat st;
        ASSERT_EQ(0, stat((shots + "/" + name).c_str(), &st));
        EXPECT_EQ(768054, st.st_size) << name;
    }
    EXPECT_EQ(0u, second.find("Saved IMG")) << second;
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), second.substr(6))) << second;
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), third.substr(6))) << third;
    EXPECT_NE(second, third);
    EXPECT_EQ(statusAfterKey, afterKey);  // the next key ends the message
    EXPECT_EQ(0u, afterKey.find("1 TEXT  0000F/")) << afterKey;
    EXPECT_EQ("Screenshot failed: No such file or directory", failed);
}

TEST(Viewer, WSwitchesToFullScreenAndBackKeepingFontAndPositionAndResettingTheShift) {
    TempDir dir;
    std::string path = dir.file("w.bin", std::string(5000, 'x'));
    runHeadless("F6 PgDn Right Right W", path.c_str());
    FileView* view = viewer.gridViews[0];
    EXPECT_EQ(480, displayState.frameHeight);
    EXPECT_EQ(0, viewer.windowedMode);
    EXPECT_EQ(59, view->rows);
    EXPECT_EQ(752, view->position);
    EXPECT_EQ(0, view->hShift);
    EXPECT_EQ(59, viewer.helpView->rows);

    runHeadless("Equals W W", path.c_str());
    view = viewer.gridViews[0];
    EXPECT_EQ(400, displayState.frameHeight);
    EXPECT_EQ(1, viewer.windowedMode);
    EXPECT_EQ(16, view->canvas.cellHeight);
    EXPECT_EQ(24, view->rows);
}

TEST(Viewer, AWheelNotchMovesOneLineForTheOneFrameThatFollowsIt) {
    TempDir dir;
    std::string path = dir.file("lines.txt", numberedLines(100));
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessPushMessage(MsgWheel, 0, -120, nullptr);
    headlessPushMessage(MsgMouseMove, 0, 0, nullptr);
    headlessPushMessage(MsgMouseMove, 0, 0, nullptr);
    ASSERT_EQ(0, runViewer(path.c_str()));
    EXPECT_EQ(7, viewer.gridViews[0]->position);  // "line 0\n"

    runHeadless("WheelDown WheelDown WheelUp", path.c_str());
    EXPECT_EQ(7, viewer.gridViews[0]->position);
}

TEST(Viewer, AFileDroppedOntoTheWindowOpensIntoTheCurrentView) {
    TempDir dir;
    std::string path = dir.file("dropped.bin", "abc");
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessPushMessage(MsgDropFile, 0, 0, path.c_str());
    ASSERT_EQ(0, runViewer(nullptr));
    EXPECT_STREQ(path.c_str(), viewer.gridViews[0]->path);
}

// Drop tokens in a row drop their files together: into the current grid and the grids after it, as
// on the command line; the status of the drop replaces an older message.
TEST(Viewer, FilesDroppedTogetherOpenIntoTheCurrentGridAndTheGridsAfterIt) {
    TempDir dir;
    const std::string a = dir.file("a.txt", "a\n"), b = dir.file("b.txt", "b\n"), c = dir.file("c.txt", "c\n");
    const std::string missing = dir.file("missing.txt");
    struct Case {
        std::string script;
        const char* grids[4];
        const char* status;
    } cases[] = {
        {"Drop:" + a + " Drop:" + b + " Drop:" + c, {"a.txt", "b.txt", "c.txt", ""}, "1 TEXT  00000/00002  0  T"},
        // From grid 3: grids 3 and 4, the third file left out.
        {"3 Drop:" + a + " Drop:" + b + " Drop:" + c, {"No file", "", "a.txt", "b.txt"}, "3 TEXT  00000/00002  0  T"},
        // Apart, the second replaces the first in the current grid.
        {"Drop:" + a + " Wait:0 Drop:" + b, {"b.txt", "", "", ""}, "1 TEXT  00000/00002  0  T"},
        // "Not found" is replaced by the drop's own status, good or bad.
        {"F Type:zz Enter N Drop:" + a, {"a.txt", "", "", ""}, "1 TEXT  00000/00002  0  T"},
        {"F Type:zz Enter N Drop:" + missing, {"No file", "", "", ""}, "Cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        runHeadless(c.script.c_str(), nullptr);
        for (int g = 0; g < 4; g++) {
            std::string shown = viewer.gridViews[g]->path;
            shown = shown.substr(shown.rfind('/') + 1);
            EXPECT_EQ(c.grids[g], shown) << "grid " << g + 1;
        }
        EXPECT_STREQ(c.status, viewer.lastStatusLine);
    }
}

// A key pressed with Ctrl or Alt held does nothing (no key is bound so); Alt+F4 closes the window.
TEST(Viewer, KeysWithCtrlOrAltDoNothingButAltF4Closes) {
    TempDir dir;
    const std::string path = dir.file("a.txt", numberedLines(100));
    const std::string other = dir.file("b.txt", "b\n");
    const struct {
        std::string script;
        const char* status;
    } cases[] = {
        {"Ctrl+C", "1 TEXT  00000/00316  0  T"},
        {"Ctrl+F Type:x", "1 TEXT  00000/00316  0  T"},
        {"Ctrl+PgDn Alt+PgDn Ctrl+F6 Alt+F6 Ctrl+Esc Alt+Esc", "1 TEXT  00000/00316  0  T"},
        {"Ctrl+S Alt+S Ctrl+F1 Ctrl+2", "1 TEXT  00000/00316  0  T"},
        {"Ctrl+C PgDn", "1 TEXT  00176/00316  0  T"},  // a key after Ctrl is let go acts
        {"Alt+F4 PgDn", "1 TEXT  00000/00316  0  T"},  // closed before the PgDn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        runHeadless(c.script.c_str(), path.c_str());
        EXPECT_STREQ(c.status, viewer.lastStatusLine);
        EXPECT_EQ(0, viewer.comparing);
        EXPECT_EQ(0, viewer.currentView->promptOpen);
        EXPECT_EQ(viewer.gridViews[0], viewer.currentView);
        EXPECT_EQ(0, headlessControl.questions);
    }
}

TEST(Viewer, EveryViewKeepsItsOwnPositionAndMode) {
    TempDir dir;
    std::string path = dir.file("v.bin", std::string(5000, 'x'));
    std::string script = "F6 PgDn 2 F3 Open:" + path + " F7 1";
    runHeadless(script.c_str(), path.c_str());
    EXPECT_EQ(HEX, viewer.gridViews[0]->mode);
    EXPECT_EQ(752, viewer.gridViews[0]->position);
    EXPECT_EQ(DEC, viewer.gridViews[1]->mode);
    EXPECT_EQ(0, viewer.gridViews[1]->position);
    EXPECT_EQ(viewer.gridViews[0], viewer.lastDrawnView);
}

TEST(Viewer, NAndShiftNMoveToTheNextAndPreviousMatchAndGoRoundTheFile) {
    TempDir dir;
    std::string path = dir.file("lines.txt", numberedLines(100));
    struct Case {
        const char* script;
        int64_t position;
        const char* status;
    };
    const Case cases[] = {
        {"F Type:line Enter N", 7, "Match 2 of 100"},
        {"F Type:line Enter N N", 14, nullptr},
        {"F Type:line Enter N N Shift+N", 7, nullptr},
        {"F Type:99 Enter N", 782, nullptr},
        {"F Type:zzz Enter N", 0, "Not found"},
        {"F Type:zzz Enter N Right", 0, "1 TEXT  00000/00316  1  T"},
        {"N", 0, "1 TEXT  00000/00316  0  T"},
        {"F6 F Type:6C Space Type:69 Enter N", 7, nullptr},
        {"F Type:l N", 0, "ln"},
        // Going round, wildcards and any case; "line 5" is at 35, "line 99" at 782.
        {"F Type:line Space Type:0 Enter N", 0, "Search wrapped, match 1 of 1"},
        {"F Type:line Space Type:0 Enter Shift+N", 0, "Search wrapped, match 1 of 1"},
        {"F Type:line Space Type:0 Enter N Right", 0, "1 TEXT  00000/00316  1  T"},
        {"F Type:line Space Type:99 Enter N N", 782, "Search wrapped, match 1 of 1"},
        {"F Type:LINE Space Type:5 Tab Enter N", 35, "Match 1 of 11"},
        {"F Type:LINE Space Type:5 Enter N", 0, "Not found"},
        {"F Tab Tab Type:LINE Space Type:5 Enter N", 0, "Not found"},
        {"F6 F Type:6C Space Type:?? Space Type:6E Enter N N", 14, "Match 3 of 100"},
        {"F6 F Type:6C Space Type:?? Space Type:6E Enter N N Left", 14, "1 HEX  0000E/00316  0  T"},
        {"F6 F Type:6C Space Type:? Space Type:6F Enter N", 0, "Not found"},
        {"F6 F Type:?? Space Type:?? Space Type:39 Space Type:39 Enter Shift+N", 785, "Search wrapped, match 1 of 1"},
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        EXPECT_EQ(c.position, viewer.gridViews[0]->position) << c.script;
        if (c.status) {
            EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
        }
    }
}

TEST(Viewer, TabCyclesTheTextFindThroughFourWaysAndARegularExpressionFindsTheLinesItMatches) {
    TempDir dir;
    // "line 9" is at 63, "line 19" at 142, "line 55" at 430.
    std::string path = dir.file("lines.txt", numberedLines(100));
    struct Case {
        const char* script;
        const char* title;
        int64_t position;
    };
    const Case cases[] = {
        {"F", "Find (TEXT)", 0},
        {"F Tab", "Find (TEXT, any case)", 0},
        {"F Tab Tab", "Find (TEXT, regex)", 0},
        {"F Tab Tab Tab", "Find (TEXT, regex, any case)", 0},
        {"F Tab Tab Tab Tab", "Find (TEXT)", 0},
        {"F Tab Tab Type:9$ Enter N", nullptr, 63},
        {"F Tab Tab Type:9$ Enter N N", nullptr, 142},
        {"F Tab Tab Type:9$ Enter Shift+N", nullptr, 782},
        {"F Tab Tab Type:[5-6]{2} Enter N", nullptr, 430},
        {"F Tab Tab Type:^LINE.55 Enter N", nullptr, 0},
        {"F Tab Tab Tab Type:^LINE.55 Enter N", nullptr, 430},
        // The regular expression stays when the mode changes: HEX lands on the match itself.
        {"F Tab Tab Type:e.55 Enter F6 N", nullptr, 433},
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        const FileView* view = viewer.gridViews[0];
        EXPECT_EQ(c.position, view->position) << c.script;
        if (c.title) {
            EXPECT_EQ(1, view->promptOpen) << c.script;
            EXPECT_STREQ(c.title, promptTitle(view)) << c.script;
        }
    }
}

TEST(Viewer, ABadRegularExpressionSaysWhyAndKeepsThePromptOpenWithItsTextUntilItCompiles) {
    TempDir dir;
    std::string path = dir.file("lines.txt", numberedLines(100));
    const std::string words = "Bad pattern: missing closing parenthesis at 3";
    runHeadless("F Tab Tab Type:a(b Enter", path.c_str());
    const FileView* view = viewer.gridViews[0];
    EXPECT_EQ(1, view->promptOpen);
    EXPECT_STREQ("a(b", view->promptText);
    EXPECT_EQ("a(b" + std::string(80 - 3 - words.size(), ' ') + words, viewer.lastStatusLine);
    EXPECT_EQ(0, view->patternLength);
    // The next key takes the message away; the mended text commits.
    runHeadless("F Tab Tab Type:a(b Enter Right", path.c_str());
    EXPECT_STREQ("a(b", viewer.lastStatusLine);
    EXPECT_STREQ("Find (TEXT, regex)", promptTitle(viewer.gridViews[0]));
    runHeadless("F Tab Tab Type:e.(5 Enter Type:) Enter N", path.c_str());
    EXPECT_EQ(0, viewer.gridViews[0]->promptOpen);
    EXPECT_EQ(35, viewer.gridViews[0]->position);
}

TEST(Viewer, APatternWithZeroBytesIsFoundAtItsOffsetInEveryDumpMode) {
    TempDir dir;
    // 11 00 42 and 11 alone come first; 11 00 41 starts at 0x25.
    std::string bytes(0x40, '\x07');
    bytes.replace(0x10, 3, std::string("\x11\x00\x42", 3));
    bytes[0x20] = '\x11';
    bytes.replace(0x25, 3, std::string("\x11\x00\x41", 3));
    std::string path = dir.file("zeros.bin", bytes);
    struct Case {
        const char* script;
        const char* status;
    };
    const Case cases[] = {
        {"F6 F Type:11 Space Type:00 Space Type:41 Enter N Left", "1 HEX  00025/00040  0  B"},
        {"F7 F Type:17 Space Type:0 Space Type:65 Enter N Left", "1 DEC  00025/00040  0  B"},
        {"F8 F Type:21 Space Type:0 Space Type:101 Enter N Left", "1 OCT  00025/00040  0  B"},
        {"F5 F Type:10001 Space Type:0 Space Type:1000001 Enter N Left", "1 BIN  00025/00040  0  B"},
        {"F6 F Type:00 Enter N N Left", "1 HEX  00026/00040  0  B"},  // the zero bytes at 0x11 and 0x26
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
    }
    runHeadless("F6 F Type:11 Space Type:00 Space Type:41 Enter", path.c_str());
    EXPECT_EQ(std::string("\x11\x00\x41", 3), patternOf(viewer.gridViews[0]));
}

// A sparse file of size bytes whose last byte is A.
static std::string sparseEndingInA(const TempDir& dir, const char* name, int64_t size) {
    std::string path = dir.path + "/" + name;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(0, ftruncate(fd, size));
    EXPECT_EQ(1, pwrite(fd, "A", 1, size - 1));
    close(fd);
    return path;
}

TEST(Viewer, EscCancelsALongCountAndTheGridStays) {
    TempDir dir;
    // The statistics read a binary file whole for its pictures: far longer than 100 ms.
    std::string path = sparseEndingInA(dir, "big.bin", 16LL << 30);
    runHeadless("S Esc Yes", path.c_str());
    EXPECT_EQ(viewer.gridViews[0], viewer.currentView);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(nullptr, statusOverride);
    runHeadless("S Close", path.c_str());
    EXPECT_EQ(Closed, displayState.status);
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "Counting ", 9)) << viewer.lastStatusLine;
    // Not cancelled, a count shows the statistics.
    runHeadless("S", sparseEndingInA(dir, "small.bin", 4096).c_str());
    EXPECT_EQ(viewer.statsView, viewer.currentView);
}

TEST(Viewer, EscCancelsALongSearchAndTheViewStaysWhereItWas) {
    TempDir dir;
    // Far too large to be searched on every core before the first progress frame at 100 ms.
    std::string path = sparseEndingInA(dir, "big.bin", 16LL << 30);
    // Yes would answer an exit question that a leftover Esc opened: none may open.
    runHeadless("F6 F Type:41 Enter N Esc Yes", path.c_str());
    EXPECT_EQ(0, viewer.gridViews[0]->position);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(nullptr, statusOverride);
    // Closing the window during the search cancels it too, and no frame is drawn after the close.
    runHeadless("F6 F Type:41 Enter N Close", path.c_str());
    EXPECT_EQ(0, viewer.gridViews[0]->position);
    EXPECT_EQ(Closed, displayState.status);
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "Searching ", 10)) << viewer.lastStatusLine;
    // Uncancelled, the same search lands on the last byte.
    const int64_t size = 64LL << 20;
    runHeadless("F6 F Type:41 Enter N", sparseEndingInA(dir, "smaller.bin", size).c_str());
    EXPECT_EQ(size - 1, viewer.gridViews[0]->position);
}

}  // namespace

TEST(Viewer, UTogglesTheUtf8FlagOfTheGridViewWhichModesKeepAndThePagesIgnore) {
    TempDir dir;
    std::string path = dir.file("gruesse.txt", "Gr\xC3\xBC\xC3\x9F" "e\n");
    struct Case {
        const char* script;
        int32_t grid1Flag;
        const char* status;
    };
    const Case cases[] = {
        {"", 1, "1 TEXT  00000/00008  0  T  UTF-8"},
        {"U", 0, "1 TEXT  00000/00008  0  T"},
        {"U U", 1, "1 TEXT  00000/00008  0  T  UTF-8"},
        {"F6", 1, "1 HEX  00000/00008  0  T  UTF-8"},
        {"U F6 F4", 0, "1 TEXT  00000/00008  0  T"},
        {"F1 U", 1, nullptr},
        {"F1 U F1", 1, "1 TEXT  00000/00008  0  T  UTF-8"},
        {"S U S", 1, "1 TEXT  00000/00008  0  T  UTF-8"},
        {"2 U", 1, "2 TEXT  00000/00000  0  B  UTF-8"},
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        EXPECT_EQ(c.grid1Flag, viewer.gridViews[0]->utf8) << c.script;
        EXPECT_EQ(0, viewer.helpView->utf8) << c.script;
        if (c.status) {
            EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
        }
    }
    runHeadless("F1 U", path.c_str());
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "TEXT  00000/", 12)) << viewer.lastStatusLine;
    EXPECT_EQ(nullptr, strstr(viewer.lastStatusLine, "UTF-8")) << viewer.lastStatusLine;
}

// Every key of the viewer's key table, pressed headless, and what it did: the status line, the
// page's first row, and where that is not enough the view or the viewer itself. A row removed from
// the table, or a key that stops doing its part, fails here.
#include <algorithm>
#include <functional>
#include <vector>

#include "app_fixture.h"
#include "present/frame_render.h"

namespace {

// Runs the viewer over the script as runViewer does, with a step of the test's own between the
// start-up and the first message.
void runWith(const std::string& script, const char* file, const std::function<void()>& afterStart) {
    // Being a void function, it can use ASSERT_*, but a failed ASSERT_* returns from here alone:
    // the calling test goes on to its own expectations. The queued script supplies the keys, and
    // the state left in viewer is what the callers then inspect.
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script.c_str(), bad)) << bad;
    ASSERT_EQ(0, startViewer(file));
    // The file has been opened by now and no key of the script has been handled yet, so a change
    // made to the file here comes after the viewer's first look at it.
    if (afterStart) afterStart();
    while (pumpMessage()) {
        // One frame follows each successful pump, and the exit test comes after it, so the message
        // that asks for the exit still gets its frame.
        viewerFrame();
        if (viewer.exitRequested) break;
    }
    displayShutdown();
}

std::string firstPageRow() {
    const FileView* view = viewer.lastDrawnView;
    if (!view) return "";
    // The page starts one row into the screen buffer, so row 0 is skipped by adding screenColumns
    // cells.
    std::string row(view->screen + view->screenColumns, (size_t)view->screenColumns);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // "". The cases for the empty views 2, 3 and 4 and for End expect exactly that.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

struct KeyCase {
    // Used only for the coverage check at the end of the test; the run itself is driven by script.
    // A new key in the table therefore needs a case with its code here and a script that really
    // presses it.
    int32_t code;               // the key of the table the case is about
    std::string script;
    std::string status;         // the whole status line; a trailing '*' matches any rest
    std::string firstRow;       // the page's first row; a trailing '*' matches any rest
    std::function<void()> check;  // more to check, or null
    std::function<void()> afterStart;
};

bool matches(const std::string& want, const std::string& got) {
    // Compares just the part before the '*': "Saved IMG*" needs the first 9 characters to agree. A
    // got shorter than that part doesn't match, and without a '*' the strings must be equal.
    if (!want.empty() && want.back() == '*') return got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    return want == got;
}

}  // namespace

TEST(KeyTable, EveryKeyDoesItsPart) {
    TempDir dir;
    const std::string text = numberedLines(300);  // 2,590 bytes: 0xA1E
    const std::string path = dir.file("lines.txt", text);
    const std::string other = dir.file("other.txt", "other\n");
    char before[4096];
    ASSERT_NE(nullptr, getcwd(before, sizeof before));
    ASSERT_EQ(0, chdir(dir.path.c_str()));  // F9's pictures go here

    const std::string top = "1 TEXT  00000/00A1E  0  T";
    FileView* const* grids = viewer.gridViews;
    const std::vector<KeyCase> cases = {
        {1, "Esc Yes", top, "line 0", [] { EXPECT_EQ(1, viewer.exitRequested); }, nullptr},
        {1, "Esc No", top, "line 0", [] { EXPECT_EQ(0, viewer.exitRequested); }, nullptr},
        {1, "F1 Esc", top, "line 0", [] { EXPECT_EQ(0, headlessControl.questions); }, nullptr},
        {2, "2 1", top, "line 0", nullptr, nullptr},
        {3, "2", "2 TEXT  00000/00000  0  B", "", [&] { EXPECT_EQ(grids[1], viewer.lastDrawnView); }, nullptr},
        {4, "3", "3 TEXT  00000/00000  0  B", "", [&] { EXPECT_EQ(grids[2], viewer.lastDrawnView); }, nullptr},
        {5, "4", "4 TEXT  00000/00000  0  B", "", [&] { EXPECT_EQ(grids[3], viewer.lastDrawnView); }, nullptr},
        {12, "Minus", top, "line 0", [&] { EXPECT_EQ(6, grids[0]->canvas.cellHeight); }, nullptr},
        {13, "Equals", top, "line 0", [&] { EXPECT_EQ(16, grids[0]->canvas.cellHeight); }, nullptr},
        {16, "Q Yes", top, "line 0", [] { EXPECT_EQ(1, viewer.exitRequested); }, nullptr},
        {16, "Q No", top, "line 0",
         [] {
             // exitRequested stays 0 as well when Q does nothing; the count of questions tells a
             // declined exit from a dead key.
             EXPECT_EQ(0, viewer.exitRequested);
             EXPECT_EQ(1, headlessControl.questions);
         },
         nullptr},
        {16, "F1 Q NoBox", "Do you want to exit? (Y/N)", "##############", nullptr, nullptr},  // from a page too
        {17, "W", top, "line 0",
         [] {
             EXPECT_EQ(0, viewer.windowedMode);
             EXPECT_EQ(480, displayState.frameHeight);
         },
         nullptr},
        // R after the file grew: the new length.
        {19, "R", "1 TEXT  00000/00A24  0  T", "line 0", nullptr,
         [&] {
             // Six bytes more make 2,596, the 0xA24 in the expected status.
             FILE* f = fopen(path.c_str(), "ab");
             fputs("grown\n", f);
             fclose(f);
         }},
        {20, "T", "1 TEXT  00865/00A1E  0  T  FOLLOW", "line 251", nullptr, nullptr},  // the last line at the bottom
        {21, "Y Type:3 Enter", "Copied 3 bytes as hex", "line 0",
         [] { EXPECT_STREQ("6C 69 6E", headlessClipboard(nullptr)); }, nullptr},
        {22, "U", top + "  UTF-8", "line 0", nullptr, nullptr},
        {23, "F6 I", "1 HEX  00000/00A1E  0  T", "POS   +00 01 02*", [] { EXPECT_EQ(1, viewer.inspecting); }, nullptr},
        {44, "Z", top, "line 0", nullptr, nullptr},  // no compressed file: nothing to switch
        {28, "Enter", "1 BIN  00000/00A1E  0  T", "POS   +   00       01*", nullptr, nullptr},
        {31, "S", "TEXT  00000/*", "File path: " + path, [] { EXPECT_EQ(viewer.statsView, viewer.lastDrawnView); },
         nullptr},
        {33, "F Type:ne", "ne", "line 0", [&] { EXPECT_EQ(PromptFind, grids[0]->promptKind); }, nullptr},
        {34, "G Type:14 Enter", "1 TEXT  0000E/00A1E  0  T", "line 2", nullptr, nullptr},
        {38, "L Type:3 Enter", "1 TEXT  0000E/00A1E  0  T", "line 2", nullptr, nullptr},
        {46, "C", "Nothing to compare", "line 0", nullptr, nullptr},
        {30, "A", top, "line 0", nullptr, nullptr},  // not comparing: nothing to align
        {49, "F Type:line Space Type:5 Enter N", "Match 1 of 11", "line 5", nullptr, nullptr},
        {59, "F1", "TEXT  00000/*", "##############", [] { EXPECT_EQ(viewer.helpView, viewer.lastDrawnView); },
         nullptr},
        {61, "F3 Open:" + other, "1 TEXT  00000/00006  0  T", "other", nullptr, nullptr},
        {62, "F8 F4", top, "line 0", nullptr, nullptr},
        {63, "F5", "1 BIN  00000/00A1E  0  T", "POS   +   00       01*", nullptr, nullptr},
        {64, "F6", "1 HEX  00000/00A1E  0  T", "POS   +00 01 02*", nullptr, nullptr},
        {65, "F7", "1 DEC  00000/00A1E  0  T", "POS   + 00  01  02  03  04  05  06  07  08  09", nullptr, nullptr},
        {66, "F8", "1 OCT  00000/00A1E  0  T", "POS   + 00  01  02  03  04  05  06  07  08  09  0A*", nullptr,
         nullptr},
        {67, "F9", "Saved IMG*", "line 0",
         [&] {
             // Drops the 6 characters of "Saved " and leaves the picture's name, which is relative
             // to the working directory set above.
             std::string name = std::string(viewer.lastStatusLine).substr(6);
             struct stat st;
             EXPECT_EQ(0, stat((dir.path + "/" + name).c_str(), &st)) << name;
         },
         nullptr},
        {71, "Down Down Home", top, "line 0", nullptr, nullptr},
        {71, "Right Right Shift+Home", "1 TEXT  00000/00A1E  0  T", "line 0", nullptr, nullptr},
        {72, "Down Down Up", "1 TEXT  00007/00A1E  0  T", "line 1", nullptr, nullptr},
        {73, "PgDn PgDn PgUp", "1 TEXT  00176/00A1E  0  T", "line 48", nullptr, nullptr},
        {75, "Right Right Left", "1 TEXT  00000/00A1E  1  T", "ine 0", nullptr, nullptr},
        {77, "Right", "1 TEXT  00000/00A1E  1  T", "ine 0", nullptr, nullptr},
        {79, "End", "1 TEXT  00A1D/00A1E  0  T", "", nullptr, nullptr},
        {80, "Down", "1 TEXT  00007/00A1E  0  T", "line 1", nullptr, nullptr},
        {80, "Shift+Down", "1 TEXT  00096/00A1E  0  T", "line 20", nullptr, nullptr},
        {81, "PgDn", "1 TEXT  00176/00A1E  0  T", "line 48", nullptr, nullptr},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Undoes what an earlier case did to the file: without it the 6 bytes added for R would
        // shift the lengths in the cases after it.
        writeFile(path, text);
        runWith(c.script, path.c_str(), c.afterStart);
        EXPECT_TRUE(matches(c.status, viewer.lastStatusLine)) << "status: " << viewer.lastStatusLine;
        EXPECT_TRUE(matches(c.firstRow, firstPageRow())) << "first row: " << firstPageRow();
        if (c.check) c.check();
    }
    // The working directory belongs to the whole process, so it is put back for the tests that run
    // later.
    ASSERT_EQ(0, chdir(before));

    uint8_t codes[256];
    int32_t count = keyTableCodes(codes, 256);
    // Keeps the loop below from passing on an empty or nearly empty list of codes.
    EXPECT_GT(count, 30);
    for (int32_t i = 0; i < count; i++) {
        // Several cases may share a code, as the three for code 1 do; one is enough. A case whose
        // code is no longer in the table isn't noticed here, but by its own expectations.
        bool covered = std::any_of(cases.begin(), cases.end(), [&](const KeyCase& c) { return c.code == codes[i]; });
        EXPECT_TRUE(covered) << "no case for the key of scan code " << (int)codes[i];
    }
}

TEST(KeyTable, TypeTypesCapitalsAndSymbolsWithShift) {
    const std::string typed = "Hello,World!#1~a_B+{x}|\"q\"<?>:`@$%^&*()";  // a token holds no space
    // The script ends without Enter, so the find prompt is still open and both its text and the
    // status line hold what was typed. No file is needed for that.
    runWith("F Type:" + typed, nullptr, nullptr);
    EXPECT_EQ(typed, std::string(viewer.gridViews[0]->promptText));
    EXPECT_EQ(typed, std::string(viewer.lastStatusLine));
}

// Comparing two grids in the viewer: C and its partner, the keys that end it, the keys that act on
// the top view while the partner follows, N and Shift+N, the screenshot of both panes.
#include <fcntl.h>

#include <filesystem>
#include <vector>

#include "app_fixture.h"
#include "canvas/bmp.h"
#include "present/frame_render.h"

namespace {

// Runs the viewer headless over the script with the files in grids 1 to 4.
void runWithFiles(const char* script, const std::vector<std::string>& paths) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script, bad)) << bad;
    std::vector<const char*> files;
    for (const std::string& p : paths) files.push_back(p.c_str());
    ASSERT_EQ(0, runViewerFiles(files.data(), (int32_t)files.size()));
}

enum Shown { Grid1 = 0, Grid2, Grid3, Help, Stats };

FileView* shownView(Shown shown) {
    if (shown == Help) return viewer.helpView;
    if (shown == Stats) return viewer.statsView;
    return viewer.gridViews[shown];
}

struct KeyCase {
    const char* script;
    int32_t comparing;
    Shown shown;
    ViewMode topMode;
    int32_t exitRequested;
};

TEST(Comparing, CBeginsItAndCEscTheGridKeysF1SAndF3EndIt) {
    TempDir dir;
    const std::string a = dir.file("a.bin", std::string(5000, 'a')), b = dir.file("b.bin", std::string(4000, 'b'));
    const KeyCase cases[] = {
        {"C", 1, Grid1, HEX, 0},  // begun in TEXT: HEX
        {"F7 C", 1, Grid1, DEC, 0},
        {"C C", 0, Grid1, HEX, 0},
        {"C Esc Yes", 0, Grid1, HEX, 0},  // Esc only ends it: no exit question for the Yes to answer
        {"C Esc Esc Yes", 0, Grid1, HEX, 1},
        {"C 2", 0, Grid2, HEX, 0},
        {"C 3", 0, Grid3, HEX, 0},
        {"C F1", 0, Help, HEX, 0},
        {"C S", 0, Stats, HEX, 0},
        {"C F3 Cancel", 0, Grid1, HEX, 0},
        {"C F4", 1, Grid1, HEX, 0},        // no TEXT mode while comparing
        {"C F8 Enter", 1, Grid1, BIN, 0},  // the Enter cycle skips TEXT
        {"C F5 Enter Enter", 1, Grid1, DEC, 0},
        {"F1 C", 0, Help, TEXT, 0},        // not in a grid view
    };
    for (const KeyCase& k : cases) {
        runWithFiles(k.script, {a, b});
        EXPECT_EQ(k.comparing, viewer.comparing) << k.script;
        EXPECT_EQ(shownView(k.shown), viewer.currentView) << k.script;
        EXPECT_EQ(k.topMode, viewer.gridViews[0]->mode) << k.script;
        EXPECT_EQ(k.exitRequested, viewer.exitRequested) << k.script;
        if (k.comparing) {
            EXPECT_EQ(viewer.gridViews[1], viewer.lastDrawnPartner) << k.script;
            EXPECT_EQ(viewer.gridViews[0]->mode, viewer.gridViews[1]->mode) << k.script;
        } else {
            EXPECT_EQ(nullptr, viewer.lastDrawnPartner) << k.script;
            // Both views are laid out over the whole frame again.
            EXPECT_EQ(400, viewer.gridViews[0]->canvas.height) << k.script;
            EXPECT_EQ(400, viewer.gridViews[1]->canvas.height) << k.script;
            EXPECT_EQ(headlessControl.lastLockPixels, viewer.gridViews[1]->canvas.pixels) << k.script;
        }
    }
}

// S while comparing shows the top view's statistics and ends the comparison; a count cancelled with
// Esc leaves the comparison as it was.
TEST(Comparing, ACancelledCountKeepsTheComparison) {
    TempDir dir;
    const int64_t size = 16LL << 30;  // far too long to be counted before the first progress frame
    const std::string a = dir.writeSparse("a.bin", size, size - 1, "A"), b = dir.writeSparse("b.bin", size, 0, "B");
    runWithFiles("C S Esc", {a, b});
    EXPECT_EQ(1, viewer.comparing);
    EXPECT_EQ(viewer.gridViews[0], viewer.currentView);
    EXPECT_EQ(viewer.gridViews[1], viewer.lastDrawnPartner);
    EXPECT_EQ(0, viewer.exitRequested);
}

TEST(Comparing, ThePartnerIsTheNextGridThatHoldsAFileAndWithoutOneNothingIsCompared) {
    TempDir dir;
    const std::string a = dir.file("a.bin", "aaaa"), c = dir.file("c.bin", "cc"), missing = dir.file("missing");
    struct Case {
        const char* script;
        std::vector<std::string> files;
        FileView** partner;  // null: nothing to compare
        const char* status;
    };
    const Case cases[] = {
        {"C", {a, missing, c}, &viewer.gridViews[2], "1 HEX  00000/00004  0  T"},
        {"3 C", {a, missing, c}, &viewer.gridViews[0], "3 HEX  00000/00002  0  T"},  // 4 is empty, then 1
        {"C", {a}, nullptr, "Nothing to compare"},
        {"C Right", {a}, nullptr, "1 TEXT  00000/00004  1  T"},  // until the next key
        {"C", {}, nullptr, "Nothing to compare"},                 // grid 1 holds the help text
        {"2 C", {a, missing}, nullptr, "Nothing to compare"},     // the current grid holds no file
    };
    for (const Case& k : cases) {
        runWithFiles(k.script, k.files);
        EXPECT_EQ(k.partner != nullptr, viewer.comparing) << k.script;
        if (k.partner) {
            EXPECT_EQ(*k.partner, viewer.lastDrawnPartner) << k.script;
        }
        EXPECT_STREQ(k.status, viewer.lastStatusLine) << k.script;
    }
}

TEST(Comparing, NavigationMovesTheTopViewAndThePartnerFollowsItsPositionShiftAndFont) {
    TempDir dir;
    const std::string a = dir.file("a.bin", std::string(5000, 'a')), b = dir.file("b.bin", std::string(900, 'b'));
    runWithFiles("C PgDn Down Right Right", {a, b});
    FileView* top = viewer.gridViews[0];
    FileView* bottom = viewer.gridViews[1];
    // The top pane has 24 rows (a header and 23 data lines), so a page step is 22 lines of 16 bytes.
    EXPECT_EQ(352 + 16, top->position);
    EXPECT_EQ(top->position, bottom->position);
    EXPECT_EQ(2, bottom->hShift);
    EXPECT_STREQ("1 HEX  00170/01388  2  T", viewer.lastStatusLine);
    EXPECT_STREQ("2 HEX  00170/00384  2  T", viewer.lastPartnerStatusLine);
    // The 8 x 16 font, then full screen: the panes are split anew each time.
    runWithFiles("C Equals W", {a, b});
    top = viewer.gridViews[0];  // every run makes its views anew
    bottom = viewer.gridViews[1];
    EXPECT_EQ(16, bottom->canvas.cellHeight);
    EXPECT_EQ(240, top->canvas.height);  // 30 rows of 16 pixels, 15 on top
    EXPECT_EQ(240, bottom->canvas.height);
    EXPECT_EQ(headlessControl.lastLockPixels + 240 * 640, bottom->canvas.pixels);
    // Back from full screen and out of the comparison: each view over the whole frame (the switches
    // set the shift to 0 as always; ending keeps it).
    runWithFiles("C W W Right C", {a, b});
    top = viewer.gridViews[0];
    bottom = viewer.gridViews[1];
    EXPECT_EQ(400, top->canvas.height);
    EXPECT_EQ(1, top->hShift);
    EXPECT_EQ(1, bottom->hShift);
    EXPECT_EQ(0, viewer.comparing);
}

TEST(Comparing, NAndShiftNMoveToTheNextAndPreviousDifference) {
    TempDir dir;
    std::string bytes(3000, 'q');
    const std::string a = dir.file("a.bin", bytes);
    bytes[0] = bytes[100] = bytes[2999] = '!';
    const std::string b = dir.file("b.bin", bytes), same = dir.file("same.bin", std::string(3000, 'q'));
    struct Case {
        const char* script;
        std::vector<std::string> files;
        int64_t position;
        const char* status;  // null: not looked at
    };
    const Case cases[] = {
        {"C N", {a, b}, 96, "Difference 2 of 3 at 0x64"},
        {"C N Down Up", {a, b}, 96, "1 HEX  00060/00BB8  0  T"},  // the message stays until the next key
        {"C N N", {a, b}, 2992, "Difference 3 of 3 at 0xBB7"},
        {"C N N N", {a, b}, 2992, "No more differences"},
        {"C N N Shift+N", {a, b}, 96, "Difference 2 of 3 at 0x64"},
        {"C N N Shift+N Shift+N", {a, b}, 0, "Difference 1 of 3 at 0x0"},
        {"C End Shift+N", {a, b}, 87, nullptr},  // from 2999, whole lines back to the line holding 100
        {"C N", {a, same}, 0, "No more differences"},
        {"C N Left", {a, same}, 0, "1 HEX  00000/00BB8  0  T"},
        {"N", {a, b}, 0, "1 TEXT  00000/00BB8  0  T"},  // not comparing, no pattern: nothing
    };
    for (const Case& k : cases) {
        runWithFiles(k.script, k.files);
        EXPECT_EQ(k.position, viewer.gridViews[0]->position) << k.script;
        EXPECT_EQ(k.position, viewer.gridViews[1]->position) << k.script;
        if (k.status) {
            EXPECT_STREQ(k.status, viewer.lastStatusLine) << k.script;
        }
    }
}

TEST(Comparing, EscCancelsALongDifferenceSearchAndTheViewsStay) {
    TempDir dir;
    // Far too large to be compared on every core before the first progress frame at 100 ms.
    const int64_t size = 16LL << 30;
    const std::string a = dir.writeSparse("a.bin", size, size - 1, "A");
    const std::string b = dir.writeSparse("b.bin", size, size - 1, "B");
    runWithFiles("C N Esc Yes", {a, b});
    EXPECT_EQ(0, viewer.gridViews[0]->position);
    EXPECT_EQ(1, viewer.comparing);  // the Esc went to the search, not to the comparison
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(nullptr, statusOverride);
    runWithFiles("C N Close", {a, b});
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "Searching ", 10)) << viewer.lastStatusLine;
}

TEST(Comparing, EscCancelsALongCountOfTheRunsAndTheMoveStaysWithoutItsMessage) {
    TempDir dir;
    const int64_t size = 16LL << 30;
    const std::string a = dir.writeSparse("a.bin", size, size - 1, "A");
    const std::string b = dir.writeSparse("b.bin", size, 100, "B");
    runWithFiles("C N Esc Yes", {a, b});
    EXPECT_EQ(96, viewer.gridViews[0]->position);  // the run at 100 is found at once
    EXPECT_EQ(1, viewer.comparing);
    EXPECT_EQ(nullptr, statusOverride);
    runWithFiles("C N Close", {a, b});
    EXPECT_EQ(0, strncmp(viewer.lastStatusLine, "Counting ", 9)) << viewer.lastStatusLine;
}

TEST(Comparing, AScreenshotTakesBothPanes) {
    TempDir dir;
    const std::string a = dir.file("a.bin", std::string(100, 'a')), b = dir.file("b.bin", std::string(100, 'b'));
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    TempDir shots;
    ASSERT_EQ(0, chdir(shots.path.c_str()));
    runWithFiles("C Down F9", {a, b});
    ASSERT_EQ(0, chdir(previous));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shots.path)) names.push_back(entry.path());
    ASSERT_EQ(1u, names.size());
    FILE* f = fopen(names[0].c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<unsigned char> bmp(bmpFileSize(640, 400) + 1);
    EXPECT_EQ(bmpFileSize(640, 400), fread(bmp.data(), 1, bmp.size(), f));
    fclose(f);
    // Rows bottom-up: frame row 200 (the bottom pane's status bar) is BMP row 199, grey; row 199
    // above it (the top pane's last data line, blank at its right end) the background.
    EXPECT_EQ(0xB0, bmp[54 + 199 * 1920 + 1919]);
    EXPECT_EQ(0x80, bmp[54 + 200 * 1920 + 1917]);
    EXPECT_EQ(0x00, bmp[54 + 200 * 1920 + 1919]);
}

}  // namespace

namespace {

// Each pane's position stays within its own file's length, while comparing and after: a partner
// shorter than where the top view goes shows its last byte, and N on a top view whose only
// difference is its partner's extra bytes stops at its own last line.
TEST(Comparing, EachViewsPositionStaysWithinItsOwnLength) {
    TempDir dir;
    const std::string longer = dir.file("long.bin", std::string(150, 'x'));
    const std::string shorter = dir.file("short.bin", std::string(100, 'x'));
    const std::string even = dir.file("even.bin", std::string(96, 'x'));
    struct Case {
        const char* script;
        std::vector<std::string> files;
        int64_t top, partner;     // the grid views' positions afterwards
        const char* partnerStatus;  // while comparing; nullptr once it ended
    };
    const Case cases[] = {
        {"C End", {longer, shorter}, 149, 99, "2 HEX  00063/00064  0  T"},
        {"C Down Down Down Down Down Down Down Down Down", {longer, shorter}, 144, 99, "2 HEX  00063/00064  0  T"},
        {"C End 2", {longer, shorter}, 149, 99, nullptr},
        {"C End Esc", {longer, shorter}, 149, 99, nullptr},
        {"C N N", {even, longer}, 95, 95, "2 HEX  0005F/00096  0  T"},
    };
    for (const Case& c : cases) {
        runWithFiles(c.script, c.files);
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.top, viewer.gridViews[0]->position);
        EXPECT_EQ(c.partner, viewer.gridViews[1]->position);
        EXPECT_EQ(c.partnerStatus != nullptr, viewer.comparing);
        if (c.partnerStatus) {
            EXPECT_STREQ(c.partnerStatus, viewer.lastPartnerStatusLine);
        }
    }
}

}  // namespace

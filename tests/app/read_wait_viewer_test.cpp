// Tests of the window while a read for a frame waits (a stalled file system, through the read seam):
// the last frame is shown again with "Reading...", and again when the window is exposed; Esc gives
// the read up and the page stays as it was with "Read cancelled"; closing the window ends the run
// without waiting for the read; a read that returns late shows its page, and the keys pressed
// meanwhile act after it.
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/waiting_reads.h"
#include "view/file_view.h"

namespace {

// Byte k of the fixture is k % 251: no text, so its opening reads only its start.
std::string fixture() {
    std::string s(1 << 20, 0);
    for (size_t k = 0; k < s.size(); k++) s[k] = (char)(k % 251);
    return s;
}

std::string screenRow(const FileView* view, int32_t row) {
    std::string line(view->screen + (int64_t)row * view->screenColumns, (size_t)view->screenColumns);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

const char firstLine[] = "00000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";

// Runs the script headless over the file; the frames are kept.
void runScript(const char* script, const std::string& path) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script, bad)) << bad;
    ASSERT_EQ(0, runViewer(path.c_str()));
}

// Lets the waiting reads go after 10 s, should a run wait for them; says whether it had to.
struct Watchdog {
    pthread_t thread;
    std::atomic<int> done{0}, fired{0};
    static void* main(void* context) {
        Watchdog* w = (Watchdog*)context;
        for (int i = 0; i < 10000 && !w->done.load(); i++) usleep(1000);
        if (!w->done.load()) {
            w->fired = 1;
            WaitingReads::released() = 1;
        }
        return nullptr;
    }
    Watchdog() { pthread_create(&thread, nullptr, main, this); }
    ~Watchdog() {
        done = 1;
        pthread_join(thread, nullptr);
    }
};

struct ReadWaitViewer : ::testing::Test {
    TempDir dir;
    std::string path;
    void SetUp() override { path = dir.file("held.bin", fixture()); }
    void TearDown() override { releaseViews(); }
};

}  // namespace

TEST_F(ReadWaitViewer, EscDuringAReadThatWaitsLeavesThePageAsItWasWithReadCancelled) {
    WaitingReads waiting(path.c_str(), 1 << 19);
    Watchdog watchdog;
    runScript("F6 End Wait:300 Esc", path);
    EXPECT_EQ(0, watchdog.fired.load());
    FileView* view = viewer.gridViews[0];
    EXPECT_STREQ("Read cancelled", viewer.lastStatusLine);
    EXPECT_EQ(0, view->position);
    EXPECT_EQ(HEX, view->mode);
    EXPECT_EQ(firstLine, screenRow(view, 2).substr(0, 54));
    EXPECT_EQ(0, view->readError);  // a read given up is no read error
    EXPECT_EQ(0, viewer.readErrors);
    EXPECT_GE(WaitingReads::waits().load(), 1);
}

TEST_F(ReadWaitViewer, ClosingTheWindowDuringAReadThatWaitsEndsTheRunWithReadingOverTheLastPage) {
    runScript("F6", path);
    int32_t width = 0, height = 0;
    const uint32_t* pixels = headlessFrame(&width, &height);
    ASSERT_NE(nullptr, pixels);
    const std::vector<uint32_t> before(pixels, pixels + (size_t)width * height);
    releaseViews();

    WaitingReads waiting(path.c_str(), 1 << 19);
    Watchdog watchdog;
    runScript("F6 End Wait:300 Close", path);
    EXPECT_EQ(0, watchdog.fired.load());  // the run did not wait for the read
    EXPECT_STREQ("Reading...", viewer.lastStatusLine);
    EXPECT_EQ(0, viewer.gridViews[0]->position);  // the page the last frame showed, kept as such
    EXPECT_EQ(firstLine, screenRow(viewer.gridViews[0], 2).substr(0, 54));
    const uint32_t* shown = headlessFrame(&width, &height);
    ASSERT_NE(nullptr, shown);
    ASSERT_EQ(before.size(), (size_t)width * height);
    // The page as it was below the status bar, and another status text in it.
    const size_t bar = (size_t)width * viewer.gridViews[0]->canvas.cellHeight;
    EXPECT_TRUE(std::equal(before.begin() + bar, before.end(), shown + bar));
    EXPECT_FALSE(std::equal(before.begin(), before.begin() + bar, shown));
}

namespace {

int32_t readingPresents = 0;  // frames presented with "Reading..." in their status bar
void countReadingPresent() { readingPresents += strcmp(viewer.lastStatusLine, "Reading...") == 0; }

}  // namespace

TEST_F(ReadWaitViewer, AnExposeDuringTheWaitShowsTheFrameAgain) {
    int64_t presents[2];
    for (int expose = 0; expose < 2; expose++) {
        WaitingReads waiting(path.c_str(), 1 << 19);
        displayUsePlatform(&platformHeadless);
        headlessReset();
        readingPresents = 0;
        headlessControl.presented = countReadingPresent;
        char bad[64] = "";
        // An expose before the key, which the frame loop answers.
        ASSERT_EQ(1, queueScript("F6", bad)) << bad;
        headlessPushMessage(MsgExpose, 0, 0, nullptr);
        ASSERT_EQ(1, queueScript("Wait:50 End Wait:300", bad)) << bad;
        if (expose) headlessPushMessage(MsgExpose, 0, 0, nullptr);
        ASSERT_EQ(1, queueScript("Wait:100 Esc", bad)) << bad;
        ASSERT_EQ(0, runViewer(path.c_str()));
        headlessControl.presented = nullptr;
        EXPECT_STREQ("Read cancelled", viewer.lastStatusLine);
        presents[expose] = headlessControl.presents;
        // Once as the wait begins, and once for the expose during it: the expose the frame loop
        // answered before the wait is not answered again.
        EXPECT_EQ(1 + expose, readingPresents) << (expose ? "with" : "without") << " an expose during the wait";
        releaseViews();
    }
    EXPECT_EQ(presents[0] + 1, presents[1]);
}

TEST_F(ReadWaitViewer, AReadThatReturnsLateShowsItsPageAndTheKeysPressedMeanwhileActAfterIt) {
    {
        WaitingReads waiting(path.c_str(), 1 << 19, 300);
        runScript("F6 End", path);
        EXPECT_STREQ("1 HEX  FFFFF/100000  0  B", viewer.lastStatusLine);
        EXPECT_EQ("FFFF0: 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90 91 92 93 94",
                  screenRow(viewer.gridViews[0], 2).substr(0, 54));
        releaseViews();
    }
    WaitingReads waiting(path.c_str(), 1 << 19, 400);
    runScript("F6 End Wait:200 PgUp", path);  // PgUp comes while End's read waits
    EXPECT_STREQ("1 HEX  FFD0F/100000  0  B", viewer.lastStatusLine);  // as after End PgUp
}

namespace {

// Each frame presented while pagesBefore is set: 1 when its page (the status bar aside) is the one
// of beforePixels, 2 when it is that page with "Reading..." in its status bar.
std::vector<int>* pagesBefore;
const std::vector<uint32_t>* beforePixels;
size_t barPixels;

void notePresented() {
    int32_t w = 0, h = 0;
    const uint32_t* p = headlessFrame(&w, &h);
    const int same = p && (size_t)w * h == beforePixels->size() &&
                     std::equal(beforePixels->begin() + barPixels, beforePixels->end(), p + barPixels);
    pagesBefore->push_back(same && strcmp(viewer.lastStatusLine, "Reading...") == 0 ? 2 : same);
}

}  // namespace

TEST_F(ReadWaitViewer, EscDuringAReadOfTheMarksShowsThePageBeforeWithItsOwnBytes) {
    // A regular expression's marks read up to 64 KiB past the page, into other windows: at 0x75C00
    // they reach the bytes that wait. The page before the Go to (at 0) is in no window loaded then.
    // Alone, and as either pane of a comparison with a copy (the bottom pane is painted after the
    // top one).
    const std::string copy = dir.file("copy.bin", fixture());
    const struct {
        const char* name;
        const char* keys;
        int32_t files;
        int32_t below;  // the file whose reads wait is the bottom pane's
    } cases[] = {
        {"a view", "F Tab Tab Type:\\x05 Enter F6", 1, 0},
        {"the top pane", "F Tab Tab Type:\\x05 Enter F6 C", 2, 0},
        {"the bottom pane", "2 F Tab Tab Type:\\x05 Enter F6 1 F6 C", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* files[] = {c.below ? copy.c_str() : path.c_str(), c.below ? path.c_str() : copy.c_str()};
        displayUsePlatform(&platformHeadless);
        headlessReset();
        char bad[64] = "";
        ASSERT_EQ(1, queueScript(c.keys, bad)) << bad;
        ASSERT_EQ(0, runViewerFiles(files, c.files));
        int32_t width = 0, height = 0;
        const uint32_t* pixels = headlessFrame(&width, &height);
        ASSERT_NE(nullptr, pixels);
        const std::vector<uint32_t> before(pixels, pixels + (size_t)width * height);
        const size_t bar = (size_t)width * viewer.gridViews[0]->canvas.cellHeight;
        releaseViews();

        // The far bytes take 2 s a read: the search's own reads of them end, and Esc comes while
        // the marks' read waits.
        WaitingReads waiting(path.c_str(), 1 << 19, 2000);
        Watchdog watchdog;
        displayUsePlatform(&platformHeadless);
        headlessReset();
        std::vector<int> presented;
        pagesBefore = &presented;
        beforePixels = &before;
        barPixels = bar;
        headlessControl.presented = notePresented;
        ASSERT_EQ(1, queueScript((std::string(c.keys) + " Wait:800 G Type:75C00 Enter Wait:300").c_str(), bad)) << bad;
        // Esc pressed, and the program told to stop before it is let go: the frame Esc ends with
        // is the last one.
        headlessPushMessage(MsgKeyDown, KeyEscape, 0, nullptr);
        headlessPushMessage(MsgQuit, 0, 0, nullptr);
        ASSERT_EQ(0, runViewerFiles(files, c.files));
        headlessControl.presented = nullptr;
        EXPECT_EQ(0, watchdog.fired.load());
        EXPECT_GE(WaitingReads::waits().load(), 1);
        FileView* view = viewer.gridViews[0];
        EXPECT_STREQ("Read cancelled", viewer.lastStatusLine);
        EXPECT_EQ(0, view->position);
        EXPECT_EQ(firstLine, screenRow(view, 2).substr(0, 54));
        const uint32_t* shown = headlessFrame(&width, &height);
        ASSERT_NE(nullptr, shown);
        ASSERT_EQ(before.size(), (size_t)width * height);
        EXPECT_TRUE(std::equal(before.begin() + bar, before.end(), shown + bar)) << "not the page with its own bytes";
        // Once the page before was shown, every frame shows it: "Reading..." over it while the read
        // waits, and no page painted over bytes that were not read, nor one half painted.
        const auto first = std::find(presented.begin(), presented.end(), 1);
        ASSERT_NE(presented.end(), first);
        EXPECT_EQ(presented.end(), std::find(first, presented.end(), 0))
            << "frame " << (std::find(first, presented.end(), 0) - presented.begin()) << " of " << presented.size();
        EXPECT_NE(presented.end(), std::find(first, presented.end(), 2)) << "no Reading... over the page";
        releaseViews();
    }
}

namespace {

// A whole-file pass (or an opening) whose read waits: the window stays answering as between slices.
struct StalledPassCase {
    const char* name;
    int64_t size;       // of a file whose reads wait from its middle on, or from its start (opening)
    const char* keys;
    const char* status; // the last status line starts so
    int opened;         // the file was opened, its view shown
};

// Byte k is k % 251, as in the fixture above: its opening reads only its start.
std::string binaryOf(int64_t size) {
    std::string bytes((size_t)size, 0);
    for (size_t k = 0; k < bytes.size(); k++) bytes[k] = (char)(k % 251);
    return bytes;
}

}  // namespace

// A small file's pass reads on the program's own thread, a large one's on the workers: either way,
// while a read stalls the progress goes on, Esc cancels the pass (the page stays) and closing the
// window ends the run; neither waits for the read. An opening whose first read stalls is the same.
TEST(StalledPass, KeepsItsProgressAndEscAndTheCloseEndItWithoutWaitingForTheRead) {
    const StalledPassCase cases[] = {
        {"statistics, small, Esc", 1 << 20, "S Wait:300 Esc", "", 1},
        {"statistics, small, close", 1 << 20, "S Wait:300 Close", "Counting ", 1},
        {"statistics, large, Esc", 32 << 20, "S Wait:300 Esc", "", 1},
        {"statistics, large, close", 32 << 20, "S Wait:300 Close", "Counting ", 1},
        {"find, small, Esc", 1 << 20, "F Type:zebra Enter N Wait:300 Esc", "", 1},
        {"find, large, close", 32 << 20, "F Type:zebra Enter N Wait:300 Close", "Searching ", 1},
        {"opening, Esc", 1 << 20, "Wait:300 Esc", "", 0},
        {"opening, close", 1 << 20, "Wait:300 Close", "Opening ", 0},
    };
    for (const StalledPassCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("stalled.bin", binaryOf(c.size));
        {
            WaitingReads waiting(path.c_str(), c.opened ? c.size / 2 : 0);
            Watchdog watchdog;
            runScript(c.keys, path);
            EXPECT_EQ(0, watchdog.fired.load()) << "the run waited for the read";
            EXPECT_GE(WaitingReads::waits().load(), 1);
            // The reads given up end with the run: this thread's reads after it are made.
            EXPECT_EQ(0, readsGivenUp());
        }
        EXPECT_EQ(0, strncmp(viewer.lastStatusLine, c.status, strlen(c.status))) << viewer.lastStatusLine;
        EXPECT_EQ(viewer.gridViews[0], viewer.currentView);  // no statistics page, no search result
        EXPECT_EQ(0, viewer.gridViews[0]->position);
        EXPECT_STREQ(c.opened ? path.c_str() : "No file", viewer.gridViews[0]->path);
        EXPECT_EQ(0, viewer.readErrors);  // a read given up is no read error
        releaseViews();
    }
}

// Two files on the command line, the first's opening stalled and given up by Esc: the second still
// opens into its grid, its reads not refused for the first's.
TEST(StalledPass, AnOpeningGivenUpByEscLeavesTheNextFileOfTheCommandLineToOpen) {
    TempDir dir;
    const std::string stalled = dir.file("stalled.bin", binaryOf(1 << 20));
    const std::string next = dir.file("next.bin", binaryOf(4096));
    {
        WaitingReads waiting(stalled.c_str(), 0);
        Watchdog watchdog;
        displayUsePlatform(&platformHeadless);
        headlessReset();
        char bad[64] = "";
        ASSERT_EQ(1, queueScript("Wait:300 Esc", bad)) << bad;
        const char* files[] = {stalled.c_str(), next.c_str()};
        ASSERT_EQ(0, runViewerFiles(files, 2));
        EXPECT_EQ(0, watchdog.fired.load()) << "the run waited for the read";
    }
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
    EXPECT_STREQ(next.c_str(), viewer.gridViews[1]->path);
    EXPECT_EQ(4096, viewer.gridViews[1]->length);
    EXPECT_EQ(0, viewer.readErrors);
    releaseViews();
}

// Comparing a file whose reads stall from its middle on with a copy of it that differs at 100 and
// past the middle: Esc gives up the aligning and the counting of the differences while a read
// waits, closing the window ends the run, and neither is a read error: once the reads are let go,
// the aligning asked again is made.
TEST(StalledPass, AligningAndCountingTheDifferencesOfAComparisonAreGivenUpByEscAndTheClose) {
    struct Case {
        const char* name;
        const char* keys;
        const char* status;  // the last status line starts so
        int aligned;         // the comparison is aligned at the end
        int released;        // the reads are let go 600 ms after the start
    } cases[] = {
        {"aligning, Esc", "C A Wait:300 Esc", "", 0, 0},
        {"aligning, close", "C A Wait:300 Close", "Aligning ", 0, 0},
        {"counting, Esc", "C N Wait:300 Esc", "", 0, 0},
        {"counting, close", "C N Wait:300 Close", "Counting ", 0, 0},
        {"aligning, Esc, then again once let go", "C A Wait:300 Esc Wait:600 A", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string bytes = binaryOf(1 << 20);
        const std::string path = dir.file("stalled.bin", bytes);
        bytes[100] ^= 0x55;
        bytes[700000] ^= 0x55;
        const std::string copy = dir.file("copy.bin", bytes);
        {
            WaitingReads waiting(path.c_str(), 1 << 19);
            Watchdog watchdog;
            pthread_t later;
            if (c.released) {
                auto release = [](void*) -> void* {
                    usleep(600 * 1000);
                    WaitingReads::released() = 1;
                    return nullptr;
                };
                ASSERT_EQ(0, pthread_create(&later, nullptr, release, nullptr));
            }
            displayUsePlatform(&platformHeadless);
            headlessReset();
            char bad[64] = "";
            ASSERT_EQ(1, queueScript(c.keys, bad)) << bad;
            const char* files[] = {path.c_str(), copy.c_str()};
            ASSERT_EQ(0, runViewerFiles(files, 2));
            if (c.released) pthread_join(later, nullptr);
            EXPECT_EQ(0, watchdog.fired.load()) << "the run waited for the read";
            EXPECT_GE(WaitingReads::waits().load(), 1);
            EXPECT_EQ(0, readsGivenUp());  // the reads given up end with the run
        }
        EXPECT_EQ(0, strncmp(viewer.lastStatusLine, c.status, strlen(c.status))) << viewer.lastStatusLine;
        EXPECT_EQ(1, viewer.comparing);
        EXPECT_EQ(c.aligned, viewer.comparison.aligned);
        EXPECT_EQ(0, viewer.comparison.alignment.failed);  // a read given up is no read error
        EXPECT_EQ(-1, viewer.comparison.alignment.readError.side);
        EXPECT_EQ(0, viewer.readErrors);
        releaseViews();
    }
}

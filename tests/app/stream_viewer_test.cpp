// The viewer with standard input, following and reloading: what standard input is viewed and what
// gives the help page, a pipe fed in bursts, its end, a write error on the copy, quitting while the
// writer still holds the pipe, 1 GiB through a pipe, and the T and R keys with a writer at work.
#include "app_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "present/frame_render.h"
#include "view/follow.h"
#include "content/stream.h"

namespace {

// Runs the binary headless through sh (so that standard input can be redirected); the whole output.
std::string headless(const std::string& shellInput, const std::string& arguments, int* code) {
    return runCommand(shellInput + " " + std::string(QUILLARK_BINARY) + " --headless --print " + arguments + " 2>&1",
                      code);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct InputCase {
    std::string input;      // what comes before the program on the shell's command line
    const char* arguments;
    std::string status;     // the first line printed
    const char* firstRow;   // the page's first row
    int exitCode;
};

// The status text of the help page under "No file".
std::string helpStatus() {
    char text[64];
    snprintf(text, sizeof text, "1 TEXT  00000/%05X  0  T", (unsigned)strlen(helpText));
    return text;
}

TEST(StandardInput, PipesAndFilesAreViewedTerminalsDevicesAndNothingGiveTheHelpPage) {
    TempDir dir;
    std::string file = dir.file("in.txt", "from a file\n");
    std::string empty = dir.file("empty", "");
    const InputCase cases[] = {
        {"printf 'hello\\nworld\\n' |", "--keys Wait:input", "1 TEXT  00000/0000C  0  T", "hello", 0},
        {"printf 'hello\\nworld\\n' |", "--keys Wait:input -", "1 TEXT  00000/0000C  0  T", "hello", 0},
        {"printf 'gr\\303\\274n\\n' |", "--keys Wait:input", "1 TEXT  00000/00006  0  T  UTF-8", "gr\x81n", 0},
        {"printf 'a\\001b' |", "--keys 'Wait:input F6'", "1 HEX  00000/00003  0  B", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 0},
        // A regular file is viewed directly: no copy, nothing left to read, nothing to wait for.
        {"<'" + file + "'", "", "1 TEXT  00000/0000C  0  T", "from a file", 0},
        {"<'" + empty + "'", "--keys Wait:input", "1 TEXT  00000/00000  0  T", "", 0},
        {"</dev/null", "", helpStatus(), "##############", 0},
        {"<&-", "", helpStatus(), "##############", 0},
        {"<'" + dir.path + "'", "", helpStatus(), "##############", 0},
        // Asked for by name, standard input that cannot be viewed is a file that cannot be opened.
        {"</dev/null", "-", "quillark: cannot open -: not a regular file (a character device)",
         "Cannot open: not a regular file (a character device)", 1},
    };
    for (const InputCase& c : cases) {
        int code = -1;
        std::string out = headless(c.input, c.arguments, &code);
        SCOPED_TRACE(c.input + " " + c.arguments + ":\n" + out);
        EXPECT_EQ(c.exitCode, code);
        EXPECT_EQ(c.status, firstLine(out));
        std::string rest = out.substr(out.find('\n') + 1);
        EXPECT_EQ(c.firstRow, firstLine(rest));
    }
}

TEST(StandardInput, AFileReadPartlyBeforeIsViewedFromWhereStandardInputStands) {
    TempDir dir;
    std::string file = dir.file("in.txt", "skipped\nfrom here on\n");
    int code = -1;
    std::string out = runCommand("{ head -c 8 >/dev/null; " + std::string(QUILLARK_BINARY) +
                                     " --headless --keys 'Wait:input' --print; } <'" + file + "' 2>&1",
                                 &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ("1 TEXT  00000/0000D  0  T\nfrom here on\n", out.substr(0, out.find("\n", out.find("\n") + 1) + 1));
}

// A file of the control groups' file system says its size is 0 but holds a text: it is read as a
// stream, not shown empty.
TEST(StandardInput, AFileThatReportsNoSizeButHasContentIsStreamed) {
    const char* candidates[] = {"/sys/fs/cgroup/cgroup.controllers", "/sys/fs/cgroup/unified/cgroup.controllers",
                                "/sys/fs/cgroup/cpu/cpu.shares", "/sys/fs/cgroup/memory/memory.stat",
                                "/sys/fs/cgroup/cgroup.stat"};
    std::string chosen, content;
    for (const char* path : candidates) {
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) continue;
        int code = -1;
        content = runCommand(std::string("cat ") + path + " 2>/dev/null", &code);
        if (code == 0 && content.size() > 1 && content.find('\n') != std::string::npos) {
            chosen = path;
            break;
        }
    }
    if (chosen.empty()) GTEST_SKIP() << "no control group file of size 0 with a text here";
    int code = -1;
    std::string out = headless("<" + chosen, "--keys 'Wait:input'", &code);
    EXPECT_EQ(0, code);
    char status[64];
    snprintf(status, sizeof status, "1 TEXT  00000/%05X  0  T", (unsigned)content.size());
    EXPECT_EQ(std::string(status) + "\n" + firstLine(content), out.substr(0, out.find('\n', out.find('\n') + 1)))
        << chosen;
}

TEST(StandardInput, AWriteErrorOnTheCopyStopsItAndWhatWasCopiedStaysViewable) {
    // A file size limit of 100,000 bytes: the copy gets EFBIG (the program ignores SIGXFSZ).
    const std::string input = "head -c 300000 /dev/zero | prlimit --fsize=100000";
    int code = -1;
    std::string out = headless(input, "--keys 'Wait:input'", &code);
    EXPECT_EQ(0, code) << out;
    EXPECT_EQ("Standard input: stopped after 100000 bytes (File too large)", firstLine(out));
    out = headless(input, "--keys 'Wait:input F6 End'", &code);  // the next key ends the message
    EXPECT_EQ("1 HEX  1869F/186A0  0  B", firstLine(out));
}

TEST(StandardInput, AGibibyteThroughAPipeArrivesWhole) {
    const int64_t size = 1LL << 30;
    int code = -1;
    std::string out = headless("{ head -c " + std::to_string(size - 4) + " /dev/zero; printf 'END!'; } |",
                               "--keys 'Wait:input F6 End'", &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ("1 HEX  3FFFFFFF/40000000  0  B", firstLine(out));
    EXPECT_NE(std::string::npos, out.find("3FFFFFF0: 00 00 00 00 00 00 00 00 00 00 00 00 45 4E 44 21")) << out;
}

// The sizes of the files that the process pid holds open in folder, one a line.
std::string openFileSizesCommand(const std::string& folder) {
    return "for f in /proc/$pid/fd/*; do case \"$(readlink \"$f\")\" in " + folder +
           "/*) stat -L -c %s \"$f\";; esac; done";
}

// Three seconds of an endless input: the copy holds ReadAhead past the page's window, no more.
TEST(StandardInput, AnEndlessInputFillsTheCopyOnlyReadAheadPastThePage) {
    TempDir dir, outDir;
    const std::string out = outDir.file("out.txt");
    int code = -1;
    std::string sizes = runCommand("yes | TMPDIR='" + dir.path + "' " + QUILLARK_BINARY +
                                       " --headless --print --keys Wait:3000 - >'" + out + "' & pid=$!; sleep 2; { " +
                                       openFileSizesCommand(dir.path) + "; } | sort -u; wait $pid; echo status $?",
                                   &code);
    // The reader's and the view's descriptor of the one copy.
    EXPECT_EQ(std::to_string(ReadAhead + WindowSize) + "\nstatus 0\n", sizes);
    std::string printed = runCommand("head -1 '" + out + "'", &code);
    EXPECT_EQ("1 TEXT  00000/4010000  0  T  READING\n", printed);
}

// On a small file system the copy stops at half of the space that was free when it started, and says
// so, naming the file when it is not standard input; what was copied stays viewable.
TEST(StandardInput, TheCopyStopsAtHalfTheFreeSpaceOfItsFolder) {
    TempDir dir;
    if (system(("mount -t tmpfs -o size=8m quillark-test '" + dir.path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string tmp = "TMPDIR='" + dir.path + "' ";
    struct Case {
        std::string input, arguments, status;
    } cases[] = {
        {"head -c 20000000 /dev/zero |", "--keys Wait:input",
         "Standard input: stopped after 4194304 bytes (temporary space limit)"},
        {"head -c 20000000 /dev/zero |", "--keys 'Wait:input F6 End'", "1 HEX  3FFFFF/400000  0  B"},
        {"yes |", "--keys 'T Wait:input'", "Standard input: stopped after 4194304 bytes (temporary space limit)"},
        {"", "--keys 'Wait:1000' /proc/self/pagemap",
         "Reading /proc/self/pagemap stopped after 4194304 bytes (temporary space limit)"},
    };
    for (const Case& c : cases) {
        int code = -1;
        std::string out = headless(c.input + " " + tmp, c.arguments, &code);
        SCOPED_TRACE(c.input + " " + c.arguments + ":\n" + out);
        EXPECT_EQ(0, code);
        EXPECT_EQ(c.status, firstLine(out));
    }
    EXPECT_EQ(0, system(("umount '" + dir.path + "'").c_str()));
}

// The program ends at once when its script is used up, though the writer still holds the pipe open
// and writes nothing more, and another file opens into the pipe's view (F3) while its reader waits.
TEST(StandardInput, QuittingWhileTheWriterStillHoldsThePipeEndsAtOnce) {
    TempDir dir;
    const std::string other = dir.file("other.txt", "the other file\n");
    const std::string openOther = "NoDialog F3 Type:" + other + " Enter";
    struct Case {
        const char* name;
        std::string keys;
        const char* firstRow;  // of the page printed at the end, or null
    } cases[] = {
        {"the script ends", "Wait:50 PgDn", nullptr},
        {"another file opened into the view", openOther, "the other file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        ASSERT_EQ(1, write(ends[1], "x", 1));
        const std::string printed = dir.path + "/printed.txt";
        pid_t child = fork();
        if (child == 0) {
            dup2(ends[0], 0);
            close(ends[0]);
            close(ends[1]);
            int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            execl(QUILLARK_BINARY, QUILLARK_BINARY, "--headless", "--print", "--keys", c.keys.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(ends[0]);
        int status = -1;
        pid_t ended = 0;
        for (int i = 0; i < 1000 && ended == 0; i++) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        close(ends[1]);
        EXPECT_EQ(child, ended) << "still running 10 s after its script ended";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string page;
        FILE* f = fopen(printed.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char line[256];
        for (int row = 0; row < 2 && fgets(line, sizeof line, f); row++) page = line;
        fclose(f);
        if (c.firstRow) {
            EXPECT_EQ(std::string(c.firstRow) + "\n", page);
        }
    }
}

// Standard input of the test process becomes a pipe that the test writes; the views read it in-process.
struct PipeInput : ::testing::Test {
    int writer = -1;
    int savedInput = -1;
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        savedInput = dup(0);
        dup2(ends[0], 0);
        close(ends[0]);
        writer = ends[1];
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        displayShutdown();
        releaseViews();
        dup2(savedInput, 0);
        close(savedInput);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ((ssize_t)bytes.size(), write(writer, bytes.data(), bytes.size()));
    }
    // Frames (each a wake-up of the views) until grid 1 holds count bytes; at most 10 s.
    void framesUntil(int64_t count) {
        for (int i = 0; i < 5000 && viewer.gridViews[0]->length < count; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            viewerFrame();
        }
        ASSERT_EQ(count, viewer.gridViews[0]->length);
    }
};

// The text of the page's row (1 is the first below the status bar), trailing spaces cut.
std::string pageRow(const FileView* view, int row) {
    std::string text(view->screen + (size_t)row * view->screenColumns, view->screenColumns);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Read as a pager reads: the page stays where it is while the input arrives, until T follows it.
TEST_F(PipeInput, APipeFedInBurstsKeepsItsPageUntilTFollowsItsNewEndAndItsEndEndsTheReading) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    send(numberedLines(10));
    const char* files[] = {"-"};
    ASSERT_EQ(0, startViewerFiles(files, 1));
    FileView* view = viewer.gridViews[0];
    EXPECT_STREQ(StandardInputTitle, view->path);
    viewerFrame();  // at once: the start waited for the first bytes
    EXPECT_STREQ("1 TEXT  00000/00046  0  T  READING", viewer.lastStatusLine);
    EXPECT_STREQ("Quillark [(standard input)]", displayTitle());

    send(numberedLines(100).substr(70));  // lines 10 to 99
    framesUntil(numberedLines(100).size());
    EXPECT_EQ(0, view->position);
    inputState.keyDown[20] = 1;  // T: the last line at the bottom of the page, at once
    viewerFrame();
    EXPECT_STREQ("1 TEXT  0018E/00316  0  T  FOLLOW  READING", viewer.lastStatusLine);
    EXPECT_EQ("line 51", pageRow(view, 1));
    EXPECT_EQ("line 99", pageRow(view, 49));
    send("line 100\n");  // one new line scrolls the page by one line
    framesUntil(numberedLines(101).size());
    EXPECT_EQ("line 52", pageRow(view, 1));
    EXPECT_EQ("line 100", pageRow(view, 49));

    close(writer);
    writer = -1;
    for (int i = 0; i < 5000 && view->stream; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        viewerFrame();
    }
    EXPECT_STREQ("1 TEXT  00196/0031F  0  T", viewer.lastStatusLine);  // no longer following or reading
    EXPECT_EQ(0, viewerReadingInput());
}

TEST_F(PipeInput, TTwiceStopsTheFollowingOfAPipeWhileItIsStillRead) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    send("first\n");
    const char* files[] = {"-"};
    ASSERT_EQ(0, startViewerFiles(files, 1));
    inputState.keyDown[20] = 1;  // T
    viewerFrame();
    inputState.keyDown[20] = 1;  // T
    viewerFrame();
    EXPECT_STREQ("1 TEXT  00000/00006  0  T  READING", viewer.lastStatusLine);
    send(numberedLines(200));
    framesUntil(6 + numberedLines(200).size());
    EXPECT_EQ(0, viewer.gridViews[0]->position);  // not followed: the page stays
    EXPECT_EQ(1, viewerReadingInput());
}

// The stop is noticed in a frame that also handles a key: the key acts, and the message still shows
// until the next one.
TEST_F(PipeInput, AStopNoticedInTheFrameOfAKeyStaysUntilTheNextKey) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    send(std::string(5000, 'a'));
    const char* files[] = {"-"};
    int started = startViewerFiles(files, 1);
    for (int i = 0; i < 5000 && viewerReadingInput(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(0, started);
    inputState.keyDown[80] = 1;  // Down, in the frame that notices the stop
    viewerFrame();
    EXPECT_STREQ("Standard input: stopped after 1000 bytes (File too large)", viewer.lastStatusLine);
    inputState.keyDown[80] = 1;
    viewerFrame();
    EXPECT_STREQ("1 TEXT  00000/003E8  0  T", viewer.lastStatusLine);
}

// Keys pressed while End reads a slow pipe on: kept, in order, and acted on when the reading ends;
// Esc stops the reading where it stands and is not acted on again (no exit question).
TEST_F(PipeInput, KeysPressedDuringALongPassActInOrderWhenItEndsAndEscOnlyCancelsIt) {
    const struct {
        const char* script;
        const char* status;    // before the length that was read
        const char* after;     // after it
        int wholeInput;
    } cases[] = {
        // End, then HEX, then a page up from the end (0xA1D less 47 lines of 16 bytes).
        {"End F6 PgUp", "1 HEX  0072D/", "00A1E  0  T", 1},
        {"End F6 Esc", "1 HEX  00000/", "  0  T  READING", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        displayUsePlatform(&platformHeadless);
        headlessReset();
        char bad[64];
        ASSERT_EQ(1, queueScript(c.script, bad));
        send("line 0\n");
        std::thread trickle([this] {
            const std::string text = numberedLines(300);
            for (size_t at = 7; at < text.size(); at += 8) {  // over about a second
                if (write(writer, text.data() + at, std::min<size_t>(8, text.size() - at)) < 0) return;
                std::this_thread::sleep_for(std::chrono::microseconds(3000));
            }
            close(writer);
        });
        const char* files[] = {"-"};
        ASSERT_EQ(0, runViewerFiles(files, 1));
        trickle.join();
        writer = -1;
        const std::string status = viewer.lastStatusLine;
        EXPECT_EQ(c.status, status.substr(0, strlen(c.status)));
        EXPECT_EQ(c.after, status.substr(status.size() - std::min(status.size(), strlen(c.after))));
        EXPECT_EQ(0, headlessControl.questions);
        EXPECT_EQ(c.wholeInput, viewer.gridViews[0]->length == (int64_t)numberedLines(300).size());
        releaseViews();
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        dup2(ends[0], 0);
        close(ends[0]);
        writer = ends[1];
    }
}

// Appends bytes to the file at path.
static void appendTo(const char* path, const std::string& bytes) {
    int fd = open(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
    close(fd);
}

// The file grows between frames, each of which wakes the views once: no timing is involved.
TEST_F(FrameTest, AppendingWhileFollowingShowsTheNewestLineAtTheBottomAtTheNextFrame) {
    start(numberedLines(100));
    const FileView* view = viewer.gridViews[0];
    inputState.keyDown[20] = 1;  // T
    viewerFrame();
    for (int burst = 1; burst <= 3; burst++) {
        appendTo(view->path, numberedLines(100 + burst * 100).substr(numberedLines(burst * 100).size()));
        viewerFrame();
        EXPECT_EQ("line " + std::to_string(99 + burst * 100), pageRow(view, 49)) << burst;
        EXPECT_EQ("line " + std::to_string(51 + burst * 100), pageRow(view, 1)) << burst;
    }
    const std::string all = numberedLines(400);
    EXPECT_EQ((int64_t)all.size(), view->length);
    char expected[128];
    snprintf(expected, sizeof expected, "1 TEXT  %05X/%05X  0  T  FOLLOW", (unsigned)numberedLines(351).size(),
             (unsigned)all.size());
    EXPECT_STREQ(expected, viewer.lastStatusLine);
}

// Truncated and replaced while followed: the status bar says so until the next key, and the lines
// written to the new file afterwards are shown.
TEST_F(FrameTest, AFollowedFileTruncatedOrReplacedSaysSoUntilTheNextKey) {
    start(numberedLines(100));
    FileView* view = viewer.gridViews[0];
    const std::string path = view->path;
    inputState.keyDown[20] = 1;  // T
    viewerFrame();
    ASSERT_EQ(0, truncate(path.c_str(), (off_t)numberedLines(20).size()));
    viewerFrame();
    EXPECT_STREQ("File truncated", viewer.lastStatusLine);
    EXPECT_EQ("line 19", pageRow(view, 20));
    ASSERT_EQ(0, rename(path.c_str(), (path + ".1").c_str()));
    writeFile(path, "new 0\n");
    viewerFrame();
    EXPECT_STREQ("File replaced", viewer.lastStatusLine);
    appendTo(path.c_str(), "new 1\n");
    viewerFrame();
    EXPECT_STREQ("File replaced", viewer.lastStatusLine);  // no key yet
    EXPECT_EQ("new 1", pageRow(view, 2));
    inputState.keyDown[77] = 1;  // any key ends the message
    viewerFrame();
    EXPECT_STREQ("1 TEXT  00000/0000C  1  T  FOLLOW", viewer.lastStatusLine);
}

// Without following, the growth waits for R, which keeps the position and classifies anew.
TEST_F(FrameTest, WithoutFollowingAFileKeepsItsLengthUntilRReloadsIt) {
    const struct {
        int32_t key;
        const char* status;
    } cases[] = {
        {77, "1 TEXT  00176/00316  1  T"},  // Right: the length measured at opening
        {19, "1 TEXT  00176/00317  0  B"},  // R
    };
    for (const auto& c : cases) {
        start(numberedLines(100));
        inputState.keyDown[81] = 1;  // PgDn
        viewerFrame();
        appendTo(viewer.gridViews[0]->path, "\x01");
        inputState.keyDown[c.key] = 1;
        viewerFrame();
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.key;
        displayShutdown();
        releaseViews();
    }
}

TEST(Following, TheHelpListsTAndRAfterTheOtherKeysAndTheFlagsFollowTheKind) {
    EXPECT_NE(nullptr, strstr(helpText, "[T]       - Follow the file as it grows\n[R]       - Reload the file\n"));
    TempDir dir;
    std::string path = dir.file("a.txt", "abc\n");
    runHeadless("T", path.c_str());
    EXPECT_STREQ("1 TEXT  00000/00004  0  T  FOLLOW", viewer.lastStatusLine);
    runHeadless("T T", path.c_str());
    EXPECT_STREQ("1 TEXT  00000/00004  0  T", viewer.lastStatusLine);
    runHeadless("T", nullptr);  // the help text under "No file" has no file to follow
    EXPECT_EQ(0, viewer.gridViews[0]->following);
    runHeadless("F1 T R", path.c_str());  // nothing to follow or reload in the help view
    EXPECT_EQ(0, viewer.gridViews[0]->following);
    EXPECT_STREQ(("TEXT  00000/" + helpStatus().substr(14)).c_str(), viewer.lastStatusLine);
}

TEST_F(FrameTest, RReloadingADeletedFileSaysWhyAndKeepsTheView) {
    start("some text\n");
    FileView* view = viewer.gridViews[0];
    ASSERT_EQ(0, unlink(view->path));
    inputState.keyDown[19] = 1;  // R
    viewerFrame();
    EXPECT_STREQ("Cannot open: No such file or directory", viewer.lastStatusLine);
    EXPECT_EQ(10, view->length);
    EXPECT_EQ('s', readByte(view, 0));
    inputState.keyDown[77] = 1;  // any key ends the message
    viewerFrame();
    EXPECT_STREQ("1 TEXT  00000/0000A  1  T", viewer.lastStatusLine);
}

}  // namespace

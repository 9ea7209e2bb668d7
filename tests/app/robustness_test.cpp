// Bad input, changing files and faults: the viewer answers as it should, never hangs or crashes, and
// never writes the file it shows. Every run here is bounded by the test's time limit.
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <random>
#include <vector>

#include "app_fixture.h"
#include "support/waiting_reads.h"
#include "view/scan.h"
#include "fuzz/fuzz_input.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "view/navigation.h"

namespace {

uint32_t pixels[640 * 480];

// Opens path into a fresh view; returns openFile's result and the view's length after it.
int openResult(const std::string& path, int64_t* length) {
    FileView view(640, 400, pixels);
    int result = openFile(&view, path.c_str());
    *length = view.length;
    formatPage(&view);
    renderFrame(&view);
    return result;
}

// A path of exactly n characters naming a file under dir, made of nested folders (a name is at
// most 255 characters). When create is set the file exists.
std::string pathOfLength(const std::string& dir, size_t n, int create) {
    std::string path = dir;
    while (path.size() + 201 < n) {
        path += "/" + std::string(199, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/";
    path += std::string(n - path.size(), 'f');
    if (create) {
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fputs("long path", f);
            fclose(f);
        }
    }
    return path;
}

// What a view shows, before and after one key of a script.
struct ViewState {
    FileView* view;
    int64_t position;
    int32_t mode, hShift, cellWidth, cellHeight, promptOpen;
};

ViewState stateOf(FileView* view) {
    return ViewState{view, view->position, view->mode, view->hShift, view->canvas.cellWidth,
                     view->canvas.cellHeight, view->promptOpen};
}

// Checks what one token of a script did to the current view, by what the token is: the moves go
// their way (or stay at an end), the mode, shift and font keys change what they change, the view
// keys show their view, the prompt takes its text.
void expectTokenDid(const std::string& token, const ViewState& was, const ViewState& now, int64_t length) {
    SCOPED_TRACE(token);
    if (was.promptOpen) {
        if (token == "Enter") EXPECT_EQ(0, now.promptOpen);
        else EXPECT_EQ(1, now.promptOpen);
        return;
    }
    if (token == "PgDn" || token == "Shift+PgDn" || token == "Down" || token == "Shift+Down") {
        // Forward, or past the end of a text back to the start of its last line.
        if (now.position < was.position) {
            EXPECT_EQ(1, now.view->isText);
            EXPECT_TRUE(now.position == 0 || readByte(now.view, now.position - 1) == '\n') << now.position;
        }
    } else if (token == "PgUp" || token == "Shift+PgUp" || token == "Up") {
        EXPECT_LE(now.position, was.position);
    } else if (token == "End") {
        EXPECT_EQ(length > 0 ? length - 1 : 0, now.position);
    } else if (token == "Home") {
        EXPECT_EQ(0, now.position);
    } else if (token == "Shift+Home") {
        EXPECT_EQ(0, now.hShift);
    } else if (token == "Enter") {
        EXPECT_EQ((was.mode + 1) % 5, now.mode);
    } else if (token == "Right") {
        EXPECT_EQ(was.hShift + 1, now.hShift);
    } else if (token == "Left") {
        EXPECT_EQ(was.hShift > 0 ? was.hShift - 1 : 0, now.hShift);
    } else if (token == "Equals") {
        EXPECT_EQ(was.cellHeight == 8 ? 16 : 8, now.cellHeight);
    } else if (token == "Minus") {
        EXPECT_EQ(4, now.cellWidth);
    } else if (token == "F" || token == "G") {
        EXPECT_EQ(1, now.promptOpen);
    } else if (token == "S") {
        EXPECT_EQ(was.view == viewer.statsView ? viewer.gridViews[viewer.selectedGrid] : viewer.statsView, now.view);
    } else if (token == "F1") {
        EXPECT_EQ(was.view == viewer.helpView ? viewer.gridViews[viewer.selectedGrid] : viewer.helpView, now.view);
    } else if (token.size() == 2 && token[0] == 'F' && token[1] >= '4' && token[1] <= '8') {
        EXPECT_EQ(token[1] - '4', now.mode);
    }
    // A key's effect shows in the status line of the frame that follows it.
    if (!now.promptOpen && !statusOverride) {
        char status[128];
        statusText(now.view, status);
        EXPECT_STREQ(status, viewer.lastStatusLine);
    }
}

// Runs the viewer over file headless, one token of the script at a time, checking after each what
// it did. Tokens other than the ones expectTokenDid knows are only run.
void runCheckingEachKey(const std::string& script, const std::string& file) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    ASSERT_EQ(0, startViewer(file.c_str()));
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find(' ', at);
        if (end == std::string::npos) end = script.size();
        std::string token = script.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        char bad[64] = "";
        ASSERT_EQ(1, queueScript(token.c_str(), bad)) << bad;
        ViewState was = stateOf(viewer.currentView);
        while (pumpWaitingMessage() == 1) viewerFrame();
        FileView* grid = viewer.gridViews[viewer.selectedGrid];
        expectTokenDid(token, was, stateOf(viewer.currentView), viewer.currentView == grid ? grid->length
                                                                                            : viewer.currentView->length);
    }
    displayShutdown();
}

TEST(BadInput, MissingEmptyAndOverlongPathsAreOpenFailuresAndLongPathsAreNeverCut) {
    TempDir dir;
    int64_t length = -1;
    EXPECT_EQ(0, openResult(dir.path + "/missing", &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(0, openResult("", &length));

    // The system's limit: 4,095 characters open.
    std::string exact = pathOfLength(dir.path, 4095, 1);
    ASSERT_EQ(4095u, exact.size());
    EXPECT_EQ(1, openResult(exact, &length));
    EXPECT_EQ(9, length);
    // 4,096 characters whose first 4,095 name the file above: refused, so not cut to it.
    EXPECT_EQ(0, openResult(exact + "x", &length));
    EXPECT_EQ(0, length);
    std::string missing4095 = pathOfLength(dir.path + "/other", 4095, 0);
    EXPECT_EQ(0, openResult(missing4095, &length));
    std::string longer = exact + std::string(5000 - exact.size(), 'y');
    EXPECT_EQ(0, openResult(longer, &length));

    // The headless program with such a path starts with the help text under "No file".
    runHeadless("", (exact + "x").c_str());
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);
}

TEST(BadInput, DirectoriesFifosSocketsAndCharacterDevicesAreOpenFailuresAtOnce) {
    TempDir dir;
    std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    std::string socketPath = dir.path + "/socket";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(0, bind(s, (sockaddr*)&address, sizeof address));
    const std::string paths[] = {dir.path, fifo, socketPath, "/dev/zero", "/dev/null"};
    for (const std::string& path : paths) {
        int64_t length = -1;
        EXPECT_EQ(0, openResult(path, &length)) << path;
        EXPECT_EQ(0, length) << path;
    }
    close(s);
}

// Runs fn in a child process as the user nobody (when the test runs as root) and returns its exit code.
template <typename Fn>
int asNobody(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (getuid() == 0) {
            passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(99);
        }
        if (access(QUILLARK_BINARY, X_OK) != 0) _exit(77);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BadInput, AFileTheUserMayNotReadIsAnOpenFailureAndOneHeMayOnlyReadIsViewed) {
    TempDir dir;
    chmod(dir.path.c_str(), 0755);
    std::string secret = dir.file("secret.bin", "hidden");
    chmod(secret.c_str(), 0000);
    std::string readOnly = dir.file("readonly.bin", "shown");
    chmod(readOnly.c_str(), 0444);
    int code = asNobody([&] {
        int64_t length = -1;
        if (openResult(secret, &length) != 0 || length != 0) return 1;
        if (openResult(readOnly, &length) != 1 || length != 5) return 2;
        return 0;
    });
    if (code == 77) GTEST_SKIP() << "the user nobody cannot reach the test folder here";
    EXPECT_EQ(0, code);
}

TEST(ChangingFiles, DeletedAndReplacedFilesStayWholeTruncatedOnesShrinkGrownOnesKeepTheirLength) {
    TempDir dir;
    const int64_t size = 300000;
    std::string bytes(size, 'a');
    for (int64_t i = 0; i < size; i++) bytes[i] = (char)('a' + i % 26);
    struct Case {
        const char* change;
        int64_t readAt;
        int expected;
        int64_t lengthAfter;  // the length the view reports after the read
    };
    const Case cases[] = {
        {"delete", 200000, 'a' + 200000 % 26, size},
        {"truncate0", 200000, 0, 0},
        {"half", 100000, 'a' + 100000 % 26, size / 2},
        {"half", 200000, 0, size / 2},
        {"grow", 299999, 'a' + 299999 % 26, size},
        {"grow", 300000, 0, size},
        {"directory", 200000, 'a' + 200000 % 26, size},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("changing.bin", bytes);
        FileView view(640, 400, pixels);
        ASSERT_EQ(1, openFile(&view, path.c_str()));
        EXPECT_EQ('a', readByte(&view, 0));
        std::string change = c.change;
        if (change == "delete") unlink(path.c_str());
        int64_t newSize = change == "truncate0" ? 0 : change == "half" ? size / 2 : change == "grow" ? size * 2 : -1;
        if (newSize >= 0) {
            EXPECT_EQ(0, truncate(path.c_str(), newSize));
        }
        if (change == "directory") {
            unlink(path.c_str());
            mkdir(path.c_str(), 0755);
        }
        EXPECT_EQ(c.expected, readByte(&view, c.readAt)) << c.change << " at " << c.readAt;
        EXPECT_EQ(c.lengthAfter, view.length) << c.change;
        // Every command still works on what is left, and does its part.
        for (int32_t command : {PageDown, GoEnd, LineUp, PageUp, NextMode, LineDown, GoHome}) {
            const int64_t was = view.position;
            const int32_t mode = view.mode;
            viewCommand(&view, command);
            formatPage(&view);
            renderFrame(&view);
            const int64_t last = view.length > 0 ? view.length - 1 : 0;
            EXPECT_GE(view.position, 0) << c.change << " " << command;
            EXPECT_LE(view.position, view.length) << c.change << " " << command;
            if (command == GoEnd) { EXPECT_EQ(last, view.position) << c.change; }
            if (command == GoHome) { EXPECT_EQ(0, view.position) << c.change; }
            if (command == NextMode) { EXPECT_EQ((mode + 1) % 5, view.mode) << c.change; }
            if (command == PageUp || command == LineUp) { EXPECT_LE(view.position, was) << c.change; }
            if (command == PageDown || command == LineDown) { EXPECT_GE(view.position, std::min(was, last)) << c.change; }
        }
        fileStatistics(&view);
        if (change == "directory") rmdir(path.c_str());
        else unlink(path.c_str());
    }
}

std::string headlessPrint(const std::string& keys, const std::string& file, int* code) {
    return runCommand(std::string(QUILLARK_BINARY) + " --headless --print --keys '" + keys + "' '" + file +
                          "' 2>&1",
                      code);
}

TEST(BigFiles, ASparseFileOfFiveGibibytesShowsItsMarkersAtTheirOffsets) {
    TempDir dir;
    std::string path = dir.path + "/sparse.bin";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const int64_t GiB = 1024LL * 1024 * 1024;
    ASSERT_EQ(0, ftruncate(fd, 5 * GiB));
    ASSERT_EQ(4, pwrite(fd, "MARK", 4, 4 * GiB + 0x10));
    close(fd);
    int code = -1;
    std::string out = headlessPrint("F6 G Type:100000010 Enter F Type:4D Space Type:41 Enter", path, &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ(0u, out.find("1 HEX  100000010/140000000  0  B\n")) << out.substr(0, 200);
    EXPECT_NE(std::string::npos, out.find("\n100000010: 4D 41 52 4B 00")) << out.substr(0, 400);
}

struct ExtremeCase {
    const char* name;
    std::string bytes;
};

TEST(BigFiles, EveryCommandWorksOnALongLineOnlyLineFeedsAndOnlyZeros) {
    TempDir dir;
    const ExtremeCase cases[] = {
        {"longline.txt", std::string(100 << 20, 'q')},
        {"linefeeds.txt", std::string(1 << 20, '\n')},
        {"zeros.bin", std::string(1 << 20, '\0')},
    };
    const char* keys = "PgDn End Up Up PgUp Shift+PgDn Shift+PgUp Home Down Enter PgDn Enter End Enter "
                       "Up Enter Shift+Down Enter Right Equals End Minus Up F Type:qq Enter PgDn "
                       "G Type:5 Enter S S F1 F1";
    for (const ExtremeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name, c.bytes);
        int code = -1;
        std::string out = headlessPrint(keys, path, &code);
        EXPECT_EQ(0, code) << out.substr(0, 200);
        runCheckingEachKey(keys, path);
    }
}

TEST(Faults, AScreenshotInAReadOnlyOrDeletedWorkingFolderWritesNothingAndTheViewerGoesOn) {
    TempDir dir;
    std::string readOnly = dir.path + "/readonly";
    mkdir(readOnly.c_str(), 0555);
    chmod(dir.path.c_str(), 0755);
    std::string command = std::string(QUILLARK_BINARY) + " --headless --print --keys 'F9 F1' </dev/null 2>&1";
    int code = asNobody([&] {
        if (chdir(readOnly.c_str()) != 0) return 10;
        int exitCode = -1;
        std::string out = runCommand(command, &exitCode);
        if (exitCode != 0) return 11;
        if (out.compare(0, 5, "TEXT ") != 0) return 12;  // the help view: the viewer went on
        return 0;
    });
    if (code == 77) GTEST_SKIP() << "the user nobody cannot run the test binary here";
    EXPECT_EQ(0, code);
    std::string listing = runCommand("ls -A '" + readOnly + "'", &code);
    EXPECT_EQ("", listing);

    std::string gone = dir.path + "/gone";
    mkdir(gone.c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(20);
        int exitCode = -1;
        std::string out = runCommand(command, &exitCode);
        _exit(exitCode == 0 && out.compare(0, 5, "TEXT ") == 0 ? 0 : 21);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// Random events (keys with and without Shift, buttons, the wheel, dialog answers) in two rounds:
// 100,000 over a random binary file, 20,000 over a random text file.
TEST(Faults, AHundredThousandRandomKeysOverARandomFileLeaveNoCrashAndNoGrowth) {
    for (uint32_t seed : {1u, 2u}) {
        const int events = seed == 1 ? 50000 : 10000;
        std::mt19937 random(seed);
        std::vector<uint8_t> file(20000);
        for (uint8_t& b : file) b = (uint8_t)(random() % (seed == 2 ? 128 : 256));
        for (size_t i = 0; seed == 2 && i < file.size(); i++)
            if (file[i] < 32 && file[i] != 10 && file[i] != 9) file[i] = 10;  // a text file
        displayUsePlatform(&platformHeadless);
        fuzzinput::setUp();
        FILE* f = fopen(fuzzinput::filePath, "wb");
        ASSERT_NE(nullptr, f);
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
        size_t heapBefore = 0;
        for (int round = 0; round < 2; round++) {
            headlessReset();
            headlessControl.skipFrameCopies = 1;
            for (int i = 0; i < events; i++) {
                uint8_t event = (uint8_t)random();
                // Answers No to every exit question, so that the whole script runs.
                int k = event % (fuzzinput::KeyCount + 12);
                if (k < fuzzinput::KeyCount && fuzzinput::keys[k] == 1) headlessPushYesNo(0);
                if (k == fuzzinput::KeyCount + 6) continue;  // no Yes
                fuzzinput::queueEvent(event);
            }
            runViewer(fuzzinput::filePath);
            releaseViews();
            size_t heapAfter = mallinfo2().uordblks;
            // The first round settles the one-time buffers; the second must not grow the heap.
            if (round == 1) {
                EXPECT_LE(heapAfter, heapBefore + 4096) << "seed " << seed;
            }
            heapBefore = heapAfter;
        }
    }
    fuzzinput::tearDown();
}

// Every key the viewer has, over a file, must leave the file's bytes and modification time as they were.
TEST(NeverWrites, EveryCommandLeavesTheViewedFileAndItsTimeUnchanged) {
    TempDir dir;
    std::string bytes = numberedLines(3000);
    std::string path = dir.file("viewed.txt", bytes);
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), old, 0));
    chmod(path.c_str(), 0444);
    struct stat before;
    ASSERT_EQ(0, stat(path.c_str(), &before));
    std::string keys = "F4 PgDn F5 PgDn F6 PgDn F7 PgDn F8 PgDn Enter End Home Shift+Home Up Down Left Right "
                       "Shift+PgDn Shift+PgUp Equals Minus Equals F Type:line Enter N Shift+N G Type:99 Enter "
                       "S S F1 F1 W W 2 1 F3 Open:" + path + " F9 Esc No";
    int code = -1;
    runCommand("cd '" + dir.path + "' && " + std::string(QUILLARK_BINARY) + " --headless --keys '" + keys +
                   "' '" + path + "' 2>&1",
               &code);
    EXPECT_EQ(0, code);
    char before_[4096];
    ASSERT_NE(nullptr, getcwd(before_, sizeof before_));
    ASSERT_EQ(0, chdir(dir.path.c_str()));  // F9's picture goes into the test's folder
    runCheckingEachKey(keys, path);
    ASSERT_EQ(0, chdir(before_));
    struct stat after;
    ASSERT_EQ(0, stat(path.c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_size, after.st_size);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::string now(bytes.size() + 1, '\0');
    now.resize(fread(&now[0], 1, now.size(), f));
    fclose(f);
    EXPECT_EQ(bytes, now);
}



}  // namespace

namespace {

// A window closed while the command line's files open: nothing draws into it any more, the files
// after the one opening are not opened, and the viewer ends as after a close. One worker reads the
// file, and its reads past the first 16 MiB take 20 ms each, so the opening lasts long enough for
// the progress to handle the close however fast the machine reads.
TEST(Faults, ClosingTheWindowWhileTheFilesOpenStopsTheOpensAndDrawsNothingMore) {
    TempDir dir;
    const std::string path = dir.path + "/big.txt";
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 64; i++) ASSERT_EQ(chunk.size(), fwrite(chunk.data(), 1, chunk.size(), f));
        ASSERT_EQ(0, fclose(f));
    }
    WaitingReads slow(path.c_str(), 16 << 20, 20);
    scanSetDefaults(0, 1);
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript("Close", bad));
    const char* files[] = {path.c_str(), path.c_str(), path.c_str(), path.c_str()};
    const int result = runViewerFiles(files, 4);
    scanSetDefaults(0, 0);
    EXPECT_EQ(0, result);
    EXPECT_EQ(1, headlessControl.windowDestroyed);
    EXPECT_EQ(1, headlessControl.presents) << "the one progress frame before the close, none after it";
    EXPECT_EQ(0, viewer.openFailures);
    EXPECT_STREQ("No file", viewer.gridViews[0]->path);  // its opening was cancelled
    for (int grid = 1; grid < 4; grid++) EXPECT_EQ(-1, viewer.gridViews[grid]->fd) << "grid " << grid + 1;
}

}  // namespace

namespace {

// A sparse file of the largest length, 2^63 - 1 bytes, with a line of text at its end: it needs a
// file system that allows it (tmpfs does; /dev/shm, or one mounted for the test).
std::string largestFile(const std::string& folder) {
    const std::string path = folder + "/largest.bin";
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return "";
    const char tail[] = "TAIL TEXT LINE\n";
    const int64_t length = INT64_MAX;
    const bool made = ftruncate(fd, length) == 0 &&
                      pwrite(fd, tail, sizeof tail - 1, length - (int64_t)(sizeof tail - 1)) == (ssize_t)(sizeof tail - 1);
    close(fd);
    if (!made) unlink(path.c_str());
    return made ? path : "";
}

TEST(BigFiles, AFileOfTheLargestLengthIsBinaryAndItsLastPageShowsItsLastBytesAndNoRowPastIt) {
    // A tmpfs of the test's own where the system lets it mount one, else /dev/shm.
    TempDir dir;
    std::string folder, path;
    const bool mounted = system(("mount -t tmpfs -o size=1m quillark-test '" + dir.path + "' 2>/dev/null").c_str()) == 0;
    if (mounted) {
        folder = dir.path;
    } else {
        char shm[] = "/dev/shm/quillark-test-XXXXXX";
        if (mkdtemp(shm)) folder = shm;
    }
    if (!folder.empty()) path = largestFile(folder);
    if (path.empty()) {
        if (mounted) (void)!system(("umount '" + dir.path + "'").c_str());
        else if (!folder.empty()) rmdir(folder.c_str());
        GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes (a tmpfs does, and none could be mounted)";
    }
    struct Case {
        const char* keys;
        std::string page;  // the status line and the rows up to the first empty one
    };
    const Case cases[] = {
        {"F6 End", "1 HEX  7FFFFFFFFFFFFFFE/7FFFFFFFFFFFFFFF  0  B\nPOS   +00 01 02 03 04 05 06 07\n"
                   "7FFFFFFFFFFFFFF8: 54 20 4C 49 4E 45 0A     T LINE\n"},
        {"F6 End PgDn Down Down", "1 HEX  7FFFFFFFFFFFFFFE/7FFFFFFFFFFFFFFF  0  B\nPOS   +00 01 02 03 04 05 06 07\n"
                                  "7FFFFFFFFFFFFFF8: 54 20 4C 49 4E 45 0A     T LINE\n"},
        {"F5 End", "1 BIN  7FFFFFFFFFFFFFFE/7FFFFFFFFFFFFFFF  0  B\nPOS   +   00       01       02       03\n"
                   "7FFFFFFFFFFFFFFC: 01001110 01000101 00001010\n"},
    };
    for (const Case& c : cases) {
        int code = -1;
        std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --keys '" + c.keys + "' --print '" +
                                         path + "' 2>&1",
                                     &code);
        EXPECT_EQ(0, code) << c.keys;
        EXPECT_EQ(c.page, out.substr(0, out.find("\n\n") + 1)) << c.keys;
        EXPECT_EQ(std::string::npos, out.find("8000000000000000")) << c.keys;
    }
    unlink(path.c_str());
    if (mounted) (void)!system(("umount '" + dir.path + "'").c_str());
    else rmdir(folder.c_str());
}

}  // namespace

namespace {

// BIN fits its bytes per line to the widest offset a page can show: the line at the length itself
// (where a page can rest) and the rows below it. At 640 x 400 in the 8 x 8 font, 8 bytes a line fit
// offsets of up to seven digits; a length of 0xFFFFE88 puts the rows below its own empty last line
// at 0x10000000, eight digits, so its lines hold 4 bytes. Sparse files.
TEST(BigFiles, BinBytesPerLineMakeRoomForTheOffsetOfTheRowsBelowTheLastLine) {
    TempDir dir;
    struct Case {
        int64_t length;
        const char* header;
        const char* lastRow;
    };
    const Case cases[] = {
        {0xFFFFE87, "POS   +   00       01       02       03       04       05       06       07",
         "FFFFE80: 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {0xFFFFE88, "POS   +   00       01       02       03", "FFFFE84: 00000000 00000000 00000000 00000000"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path + "/sparse.bin";
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, c.length));
        close(fd);
        int code = -1;
        std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'F5 End' --print '" + path + "'", &code);
        EXPECT_EQ(0, code);
        const size_t second = out.find('\n') + 1, third = out.find('\n', second) + 1;
        EXPECT_EQ(c.header, out.substr(second, third - second - 1)) << c.length;
        EXPECT_EQ(c.lastRow, out.substr(third, out.find('\n', third) - third)) << c.length;
    }
}

}  // namespace

// The quillark program as a user runs it: options, exit codes, the printed and the saved last frame.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <vector>

#include "app_fixture.h"
#include "present/stats_pictures.h"
#include "support/data_dirs.h"

namespace {

// Standard input reads nothing: without a FILE the help page shows, whatever the test runner gives.
std::string quillark(const std::string& arguments, int* exitCode) {
    return runCommand(std::string(QUILLARK_BINARY) + " " + arguments + " </dev/null 2>&1", exitCode);
}

// The 18-byte file of the worked example: "Hello, World!" CR LF NUL TAB 'A'.
std::string helloBytes() { return std::string("Hello, World!\r\n\0\tA", 18); }

TEST(CommandLine, PrintShowsTheStatusLineAndTheWholePageOfTheLastFrame) {
    TempDir dir;
    std::string path = dir.file("hello.bin", helloBytes());
    int code = -1;
    std::string out = quillark("--headless --keys F6 --print '" + path + "'", &code);
    EXPECT_EQ(0, code);
    std::string expected =
        "1 HEX  00000/00012  0  B\n"
        "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
        "00000: 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 0D 0A 00  Hello, World!\n"
        "00010: 09 41                                             A\n";
    for (int line = 2; line < 48; line++) {
        char offset[16];
        snprintf(offset, sizeof offset, "%05X:\n", line * 16);
        expected += offset;
    }
    EXPECT_EQ(expected, out);
}

TEST(CommandLine, AFileThatCannotBeOpenedIsNamedWithItsReasonAndAHeadlessRunExitsWithOne) {
    TempDir dir;
    std::string good = dir.file("good.txt", "fine\n");
    struct Case {
        std::string files;
        const char* message;  // on standard error, then the status line and the page's first row
        const char* firstRow;
    };
    const Case cases[] = {
        {"'" + dir.path + "/missing'", "No such file or directory", "##############"},
        {"'" + dir.path + "'", "Is a directory", "##############"},
        {"'" + good + "' '" + dir.path + "/missing'", "No such file or directory", "fine"},
    };
    for (const Case& c : cases) {
        int code = -1;
        std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --print " + c.files + " 2>&1", &code);
        EXPECT_EQ(1, code) << c.files;
        std::string missing = c.files.substr(c.files.rfind(" '") == std::string::npos ? 1 : c.files.rfind(" '") + 2);
        missing.pop_back();
        EXPECT_EQ("quillark: cannot open " + missing + ": " + c.message + "\n" + "Cannot open: " + c.message + "\n" +
                      c.firstRow + "\n",
                  out.substr(0, out.find('\n', out.find('\n', out.find('\n') + 1) + 1) + 1))
            << c.files;
    }
    // A file that opens: exit 0.
    int code = -1;
    runCommand(std::string(QUILLARK_BINARY) + " --headless '" + good + "'", &code);
    EXPECT_EQ(0, code);
}

// Runs the program with its standard output on a new pseudo-terminal. Returns what the terminal
// received, and the exit code.
std::string runOnTerminal(const std::vector<std::string>& arguments, int* exitCode) {
    std::string received;
    *exitCode = -1;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return received;
    const char* name = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        int slave = open(name, O_RDWR | O_NOCTTY);
        if (slave < 0) _exit(99);
        dup2(slave, 1);
        std::vector<char*> argv;
        argv.push_back((char*)QUILLARK_BINARY);
        for (const std::string& a : arguments) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(QUILLARK_BINARY, argv.data());
        _exit(98);
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the program has ended and closed the terminal
        received.append(chunk, (size_t)n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return received;
}

TEST(CommandLine, PrintToATerminalWritesTheGlyphsAsUtf8AndNoControlByteIntoAPipeTheRawBytes) {
    TempDir dir;
    // A title change, a bell and a screen clear, as a file might hold them, then code page 437 letters.
    std::string path = dir.file("escapes.bin", std::string("\x1b]0;owned\x07\x1b[2J\x1b" "c\x84\x9a\x01", 19));
    int code = -1;
    std::string terminal = runOnTerminal({"--headless", "--print", path}, &code);
    EXPECT_EQ(0, code);
    for (size_t i = 0; i < terminal.size(); i++) {
        unsigned char c = (unsigned char)terminal[i];
        ASSERT_TRUE(c >= 0x20 || c == '\n' || c == '\r') << "byte " << (int)c << " at " << i;
    }
    // ESC shows as a left arrow, BEL as a bullet, 0x84 as a-umlaut, 0x9A as U-umlaut, 0x01 as a face.
    EXPECT_NE(std::string::npos,
              terminal.find("\u2190]0;owned\u2022\u2190[2J\u2190" "c\u00e4\u00dc\u263a"))
        << terminal;
    std::string piped = quillark("--headless --print '" + path + "'", &code);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, piped.find(std::string("\x1b]0;owned\x07\x1b[2J\x1b" "c\x84\x9a\x01", 19)));
}

TEST(CommandLine, PrintShowsBothPanesOfAComparisonTopToBottom) {
    TempDir dir;
    std::string a = dir.file("hello.bin", helloBytes());
    std::string b = dir.file("other.bin", std::string("Hello, Wxrld!\r\n\0\tABCD", 21));
    int code = -1;
    std::string out = quillark("--headless --keys C --print '" + a + "' '" + b + "'", &code);
    EXPECT_EQ(0, code);
    // Each pane is 25 screen rows of the 8 x 8 font: its status bar, the header, 23 data lines.
    auto pane = [](const char* status, const char* line0, const char* line1) {
        std::string text = std::string(status) + "\n" +
                           "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n" + line0 + "\n" + line1 + "\n";
        for (int line = 2; line < 23; line++) {
            char offset[16];
            snprintf(offset, sizeof offset, "%05X:\n", line * 16);
            text += offset;
        }
        return text;
    };
    std::string expected =
        pane("1 HEX  00000/00012  0  B", "00000: 48 65 6C 6C 6F 2C 20 57 6F 72 6C 64 21 0D 0A 00  Hello, World!",
             "00010: 09 41                                             A") +
        pane("2 HEX  00000/00015  0  B", "00000: 48 65 6C 6C 6F 2C 20 57 78 72 6C 64 21 0D 0A 00  Hello, Wxrld!",
             "00010: 09 41 42 43 44                                    ABCD");
    EXPECT_EQ(expected, out);
}

TEST(CommandLine, PrintOfAUtf8TextEndsTheStatusWithTheFlagAndGivesAGlyphACharacter) {
    TempDir dir;
    std::string path = dir.file("gruesse.txt", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x80\n");
    int code = -1;
    std::string piped = quillark("--headless --print '" + path + "'", &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ(0u, piped.find("1 TEXT  00000/0000C  0  T  UTF-8\nGr\x81\xE1" "e \xC4\n\n")) << piped;
    std::string terminal = runOnTerminal({"--headless", "--keys", "U", "--print", path}, &code);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, terminal.find("1 TEXT  00000/0000C  0  T\r\nGr\u251c\u255d\u251c\u0192e \u0393\u00f6\u00c7"))
        << terminal;
}

TEST(CommandLine, PrintGivesATerminalTheCharactersOfTheAddedFontAndAPipeASquareForEachOfTheirCells) {
    TempDir dir;
    DataDirs dirs("/usr/share");  // for the program started below
    // Cyrillic, a wide CJK character, a combining acute over an e, then a byte of no sequence.
    std::string path = dir.file("mixed.txt", "\xD0\x96\xE4\xB8\xAD" "e\xCC\x81x\n\xD0\x96\xFF\n");
    int code = -1;
    std::string piped = quillark("--headless --keys U --print '" + path + "'", &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ(0u, piped.find("1 TEXT  00000/0000E  0  T  UTF-8\n\xFE\xFE\xFE" "ex\n\xFE\xFF\n\n")) << piped;
    std::string terminal = runOnTerminal({"--headless", "--keys", "U", "--print", path}, &code);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, terminal.find("  UTF-8\r\n\u0416\u4E2D" "e\u0301x\r\n\u0416\u00A0\r\n")) << terminal;
}

TEST(CommandLine, AScriptTypesUtf8IntoTheFindPromptOfAUtf8PageAsTheWindowsTextInputWould) {
    TempDir dir;
    std::string text;
    for (int k = 0; k < 40; k++) text += "line\n";
    text += "\xD0\x96\xD0\xB8\xD0\xBB\xD0\xB8 \xE4\xB8\xAD\xE6\x96\x87\n";  // at 0xC8
    std::string path = dir.file("words.txt", text);
    struct Case { const char* keys; const char* status; };
    const Case cases[] = {
        {"F Type:\xE4\xB8\xAD\xE6\x96\x87 Enter N Left", "1 TEXT  000C8/000D8  0  T  UTF-8\n"},
        {"F Type:\xD0\x96\xD0\xB8\xD0\xBB\xD0\xB8 Enter N", "Match 1 of 1\n"},
        {"F Type:\xD0\x96\xD0\xB8\xD0\xBB\xD0\xB8 Enter N Left", "1 TEXT  000C8/000D8  0  T  UTF-8\n"},
        {"F Type:l\xD0\x96 Left Backspace Enter N Left", "1 TEXT  000C8/000D8  0  T  UTF-8\n"},  // finds the Zhe alone
        {"F Type:x\xE4\xB8\xAD Enter N", "Not found\n"},
    };
    for (const Case& c : cases) {
        int code = -1;
        std::string out = quillark(std::string("--headless --keys '") + c.keys + "' --print '" + path + "'", &code);
        EXPECT_EQ(0, code);
        EXPECT_EQ(0u, out.find(c.status)) << c.keys << "\n" << out.substr(0, 80);
    }
    // A character of no well-formed sequence is no token.
    int code = -1;
    quillark("--headless --keys 'F Type:\xE4\xB8' '" + path + "' 2>/dev/null", &code);
    EXPECT_NE(0, code);
}

TEST(CommandLine, PrintShowsThePromptTextWhileThePromptIsOpen) {
    int code = -1;
    std::string out = quillark("--headless --keys 'G Type:12ab' --print", &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ("12ab\n", out.substr(0, out.find('\n') + 1));
}

// The window scale enlarges the window, never the frame: the shot is 640 x 400 at every scale.
TEST(CommandLine, ShotWritesTheLastFrameAsABmpOfTheWindowedSize) {
    for (const char* scale : {"", "--scale 1 ", "--scale 3 "}) {
        SCOPED_TRACE(scale);
        TempDir dir;
        std::string shot = dir.path + "/frame.bmp";
        int code = -1;
        quillark(std::string(scale) + "--headless --shot '" + shot + "'", &code);
        EXPECT_EQ(0, code);
        FILE* f = fopen(shot.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        std::vector<unsigned char> bmp(800000);
        size_t size = fread(bmp.data(), 1, bmp.size(), f);
        fclose(f);
        ASSERT_EQ(768054u, size);
        // Rows are stored bottom-up: the top-left pixel is the first of the last row, the grey status
        // bar; the bottom-left one the dark blue background.
        size_t topLeft = 54 + 399 * 1920;
        EXPECT_EQ(0xB0, bmp[topLeft]);
        EXPECT_EQ(0xB0, bmp[topLeft + 2]);
        EXPECT_EQ(0x80, bmp[54]);
        EXPECT_EQ(0x00, bmp[54 + 2]);
    }
}

TEST(CommandLine, AShotIntoAMissingFolderSaysSoAndExitsWithOne) {
    TempDir dir;
    std::string shot = dir.path + "/missing/frame.bmp";
    int code = -1;
    std::string out = quillark("--headless --keys F6 --print --shot '" + shot + "'", &code);
    EXPECT_EQ(1, code);
    EXPECT_NE(std::string::npos, out.find("quillark: cannot write " + shot + ": No such file or directory\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\n1 HEX  ")) << out;  // the run itself went on to its end
    struct stat st;
    EXPECT_NE(0, stat((dir.path + "/missing").c_str(), &st));
}

// A disk too small for the picture: the reason is said, an older picture at the path stays whole and
// no part of the new one is left behind.
TEST(CommandLine, AShotIntoAFullDiskSaysWhyAndLeavesTheOlderPictureWhole) {
    TempDir dir;
    if (system(("mount -t tmpfs -o size=256k quillark-test '" + dir.path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string shot = dir.path + "/frame.bmp";
    writeFile(shot, "an older picture");
    int code = -1;
    std::string out = quillark("--headless --keys F6 --shot '" + shot + "'", &code);
    EXPECT_EQ(1, code);
    EXPECT_EQ("quillark: cannot write " + shot + ": No space left on device\n", out);
    std::string listing = runCommand("ls -A '" + dir.path + "'; cat '" + shot + "'", &code);
    EXPECT_EQ("frame.bmp\nan older picture", listing);
    EXPECT_EQ(0, system(("umount '" + dir.path + "'").c_str()));
}

// SIGTERM and SIGINT end the program as a shell reports a signal: 128 + its number, while it waits
// for the next message and during a long pass (End reading an endless input on).
TEST(CommandLine, AnEndingSignalGivesTheStatusAShellReportsForIt) {
    TempDir dir;
    const std::string path = dir.file("a.txt", "some text\n");
    const struct {
        const char* signal;
        std::string run;
        const char* status;
    } cases[] = {
        {"TERM", "'" + path + "' --keys Wait:20000 </dev/null", "143\n"},
        {"INT", "'" + path + "' --keys Wait:20000 </dev/null", "130\n"},
        {"TERM", "--keys 'Wait:100 End' - <&3", "143\n"},  // the pipe of yes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        int code = -1;
        std::string out = runCommand("yes | { exec 3<&0; " + std::string(QUILLARK_BINARY) + " --headless " + c.run +
                                         " & pid=$!; sleep 0.5; kill -" + c.signal +
                                         " $pid; wait $pid; echo $?; }",
                                     &code);
        EXPECT_EQ(c.status, out);
    }
}

// What is no regular file is refused in words that say what it is; /dev/stdin that is a pipe is read
// as standard input.
TEST(CommandLine, AFifoASocketAndACharacterDeviceAreRefusedAsWhatTheyAre) {
    TempDir dir;
    const std::string fifo = dir.file("fifo"), socketPath = dir.file("socket");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(0, bind(sock, (sockaddr*)&address, sizeof address));
    const struct {
        std::string path;
        const char* what;
    } cases[] = {{fifo, "a FIFO"}, {socketPath, "a socket"}, {"/dev/null", "a character device"}};
    for (const auto& c : cases) {
        int code = -1;
        std::string out = quillark("--headless --print '" + c.path + "'", &code);
        EXPECT_EQ(1, code);
        const std::string reason = std::string("not a regular file (") + c.what + ")";
        EXPECT_EQ("quillark: cannot open " + c.path + ": " + reason + "\nCannot open: " + reason + "\n",
                  out.substr(0, out.find('\n', out.find('\n') + 1) + 1));
    }
    close(sock);
    int code = -1;
    std::string out = runCommand("printf 'piped\\n' | " + std::string(QUILLARK_BINARY) +
                                     " --headless --print --keys Wait:input /dev/stdin",
                                 &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ("1 TEXT  00000/00006  0  T\npiped\n", out.substr(0, 32));
}

TEST(CommandLine, APrintIntoAFullDeviceSaysWhyAndExitsWithOne) {
    TempDir dir;
    std::string path = dir.file("hello.bin", helloBytes());
    int code = -1;
    std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --print '" + path +
                                     "' </dev/null 2>&1 >/dev/full",
                                 &code);
    EXPECT_EQ(1, code);
    EXPECT_EQ("quillark: cannot write the frame: No space left on device\n", out);
}

struct ExitCase {
    const char* arguments;
    int exitCode;
    const char* saying;
};

TEST(CommandLine, WrongUsageAndUnknownTokensExitWithTwoAndSayWhy) {
    const ExitCase cases[] = {
        {"--headless --keys 'F6 Bogus'", 2, "Bogus"},
        {"--headless --keys 'Open:'", 2, "Open:"},
        {"--headless --keys 'Wait:60001'", 2, "Wait:60001"},
        {"--headless --keys 'Wait:-5'", 2, "Wait:-5"},
        {"--headless --keys 'Wait:'", 2, "Wait:"},
        {"--headless --keys 'Wait:1s'", 2, "Wait:1s"},
        {"--headless --keys 'Wait:0 Wait:input F6 Nope'", 2, "Nope"},
        {"--help", 0, "Wait:input"},
        {"--headless --keys", 2, "needs a value"},
        {"--frobnicate", 2, "unknown option"},
        {"a b c d e", 2, "at most four files"},
        {"--headless -- a b c d e", 2, "at most four files"},
        {"--print", 2, "--headless"},
        {"--help", 0, "--headless"},
        {"--version", 0, "quillark"},
        {"--scale 0", 2, "--scale takes a whole number from 1 to 4"},
        {"--scale 5", 2, "--scale takes a whole number from 1 to 4"},
        {"--scale 12", 2, "--scale takes a whole number from 1 to 4"},
        {"--scale two", 2, "--scale takes a whole number from 1 to 4"},
        {"--scale", 2, "--scale takes a whole number from 1 to 4"},
    };
    for (const ExitCase& c : cases) {
        int code = -1;
        std::string out = quillark(c.arguments, &code);
        EXPECT_EQ(c.exitCode, code) << c.arguments;
        EXPECT_NE(std::string::npos, out.find(c.saying)) << c.arguments << ": " << out;
    }
}

TEST(CommandLine, UpToFourFilesOpenIntoTheGridsInOrderAndGridOneIsShown) {
    TempDir dir;
    std::string a = dir.file("a.txt", "one\n"), b = dir.file("b.bin", std::string("\x01\x02", 2)),
                c = dir.file("c.txt", "three three\n");
    const std::string files = " '" + a + "' '" + b + "' '" + c + "'";
    struct Case {
        const char* keys;
        const char* status;
    };
    const Case cases[] = {
        {"Right Left", "1 TEXT  00000/00004  0  T"},
        {"2", "2 TEXT  00000/00002  0  B"},
        {"3 F6", "3 HEX  00000/0000C  0  T"},
        {"4", "4 TEXT  00000/00000  0  B"},  // no fourth file: the grid is empty
    };
    for (const Case& k : cases) {
        int code = -1;
        std::string out = quillark(std::string("--headless --keys '") + k.keys + "' --print" + files, &code);
        EXPECT_EQ(0, code) << k.keys;
        EXPECT_EQ(std::string(k.status) + "\n", out.substr(0, out.find('\n') + 1)) << k.keys;
    }
}

// The pixel (x, y) of a 640 x 400 BMP of 24 bits as 0xRRGGBB (rows are stored bottom-up).
uint32_t bmpPixel(const std::vector<unsigned char>& bmp, int x, int y) {
    size_t at = 54 + (size_t)(399 - y) * 1920 + (size_t)x * 3;
    return (uint32_t)bmp[at + 2] << 16 | (uint32_t)bmp[at + 1] << 8 | bmp[at];
}

std::vector<unsigned char> readWhole(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

TEST(CommandLine, TheStatisticsPicturesShowInTheShotAndInF9ButPrintGivesOnlyTheText) {
    TempDir dir;
    std::string path = dir.file("t.txt", "hello\n");
    int code = -1;
    // F2 does nothing but end the message that F9 shows, so the last frame is the one F9 saved.
    std::string out = runCommand("cd '" + dir.path + "' && " + std::string(QUILLARK_BINARY) +
                                     " --headless --keys 'S F9 F2' --shot shot.bmp --print t.txt 2>&1",
                                 &code);
    EXPECT_EQ(0, code);
    std::string expected = "TEXT  00000/00050  0  T\nFile path: t.txt\nFile type: TEXT\nFile size: 6\nLines: 2\n"
                           "Words: 1\nEncoding: ASCII\n";
    expected += std::string(49 - 6, '\n');  // the empty rows of the page
    EXPECT_EQ(expected, out);
    std::vector<unsigned char> shot = readWhole(dir.path + "/shot.bmp");
    ASSERT_EQ(768054u, shot.size());
    std::string listing = runCommand("cd '" + dir.path + "' && ls IMG*.bmp", &code);
    ASSERT_EQ(0, code) << listing;
    std::vector<unsigned char> f9 = readWhole(dir.path + "/" + listing.substr(0, listing.find('\n')));
    EXPECT_TRUE(f9 == shot);
    // Under six lines in the 8 x 8 font the columns stand on the baseline at y 312 and the class
    // strip is at 353..376; x0 is 64. 'l' is the tallest column (twice), 'h' one count, LF a control.
    EXPECT_EQ(PrintableColour, bmpPixel(shot, 64 + 2 * 'l', 72));
    EXPECT_EQ(PrintableColour, bmpPixel(shot, 64 + 2 * 'h', 311));
    EXPECT_EQ(BackgroundColour, bmpPixel(shot, 64 + 2 * 'h', 72));
    EXPECT_EQ(ControlColour, bmpPixel(shot, 64 + 2 * 10, 311));
    EXPECT_EQ(BaselineColour, bmpPixel(shot, 64, 312));
    EXPECT_EQ(TextClassColour, bmpPixel(shot, 64, 358));
    EXPECT_EQ(TextClassColour, bmpPixel(shot, 575, 358));
}

// While comparing, S shows the top file's statistics, and the third strip marks the segments that
// differ from the bottom file; the comparison ends, so S again shows the grid alone.
TEST(CommandLine, StatisticsWhileComparingMarkTheSegmentsWithDifferences) {
    TempDir dir;
    std::string same(1024, '\0'), changed = same;  // 512 segments of two bytes
    changed[700] = 'X';
    changed[1023] = 'Y';
    std::string a = dir.file("a.bin", same), b = dir.file("b.bin", changed);
    std::string shot = dir.path + "/shot.bmp";
    int code = -1;
    std::string out = quillark("--headless --keys 'C S' --shot '" + shot + "' --print '" + a + "' '" + b + "'", &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ("File path: " + a + "\nFile type: BIN\n", out.substr(out.find('\n') + 1, a.size() + 27));
    std::vector<unsigned char> bmp = readWhole(shot);
    ASSERT_EQ(768054u, bmp.size());
    // Under three lines of text in the 8 x 8 font: the room is 360 pixels; three strips of 24, the
    // difference strip at 354..377, one pixel a segment from x0 = 64.
    for (int x = 64; x < 576; x++) {
        const int segment = x - 64;
        const uint32_t want = segment == 350 || segment == 511 ? DifferenceColour : SameColour;
        ASSERT_EQ(want, bmpPixel(bmp, x, 354)) << x;
        ASSERT_EQ(want, bmpPixel(bmp, x, 377)) << x;
        ASSERT_EQ(ZeroClassColour, bmpPixel(bmp, x, 352)) << x;
    }
    out = quillark("--headless --keys 'C S S' --print '" + a + "' '" + b + "'", &code);
    EXPECT_EQ("1 HEX  00000/00400  0  B\n", out.substr(0, out.find('\n') + 1));
    // Without a comparison there is no difference strip.
    quillark("--headless --keys 'S' --shot '" + shot + "' '" + a + "'", &code);
    bmp = readWhole(shot);
    ASSERT_EQ(768054u, bmp.size());
    EXPECT_EQ(BackgroundColour, bmpPixel(bmp, 64 + 350, 361));  // between the offsets and the legend
}

TEST(CommandLine, AnUnknownTokenRunsNothing) {
    TempDir dir;
    std::string shot = dir.path + "/never.bmp";
    int code = -1;
    quillark("--headless --shot '" + shot + "' --keys 'F9 Nope'", &code);
    EXPECT_EQ(2, code);
    EXPECT_NE(0, access(shot.c_str(), F_OK));
}

TEST(CommandLine, WithoutADisplayTheWindowedViewerSaysSoAndExitsWithOne) {
    int code = -1;
    std::string out = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                     std::string(QUILLARK_BINARY) + " </dev/null 2>&1",
                                 &code);
    EXPECT_EQ(1, code);
    EXPECT_NE(std::string::npos, out.find("--headless")) << out;
}

}  // namespace

// Tests of the file views: layout, the window and its placement, classification, statistics,
// in-memory texts, and opening only what can be read safely (never blocking, long paths refused).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "view/file_view.h"

#include "support/pattern.h"
#include "support/temp_dir.h"
#include "support/view_bytes.h"

namespace {



// Opens real files and in-memory texts in a FileView and compares what its functions give back
// with the bytes the tests wrote. Opening a file measures and classifies it but loads no window;
// the first read places a window of up to 65,536 bytes, and later reads move it only when they
// fall outside it. So the order of reads matters in the window tests, which watch windowStart or
// set it back to NoWindow. File changes are made behind an open view to show what it takes over.
// The views share this one pixel buffer, sized for the taller of the two screens.
std::vector<uint32_t> pixels(640 * 480);


// Runs fn in a child process. Returns true when the child ends within the time; a child that
// hangs is killed.
template <class F>
bool endsWithin(std::chrono::milliseconds limit, F fn) {
    // The child works on a copy of the process, so an fn that blocks holds up only the child while
    // the parent keeps the time.
    pid_t child = fork();
    if (child == 0) {
        fn();
        // _exit skips the exit handlers and static destructors copied from the test process. An fn
        // may also end the child itself with a status of its own.
        _exit(0);
    }
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the loop can go on watching the clock.
        // WIFEXITED holds for whatever status the child exits with; a child ended by a signal
        // gives false.
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind for the rest of the run.
    waitpid(child, nullptr, 0);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and layout

TEST(FileView, ConstructionLeavesAnEmptyTextModeViewLaidOutForTheSmallCell) {
    FileView view(640, 400, pixels.data());
    EXPECT_EQ(view.buffer, nullptr);
    EXPECT_EQ(view.windowStart, NoWindow);
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(view.length, 0);
    EXPECT_STREQ(view.path, "");
    EXPECT_EQ(view.mode, TEXT);
    EXPECT_EQ(view.isText, 0);
    EXPECT_EQ(view.promptOpen, 0);
    // The whole array is compared, since a comparison as a C string would stop at the first NUL
    // and miss what lies behind it.
    EXPECT_EQ(std::string(view.promptText, PromptSize), std::string(PromptSize, '\0'));
    EXPECT_EQ(view.patternLength, 0);
    EXPECT_EQ(view.canvas.cellWidth, 8);
    EXPECT_EQ(view.canvas.cellHeight, 8);
    EXPECT_EQ(view.columns, 80);
    // 400 pixels hold 50 rows of 8; one of them is not counted in rows, which leaves 49.
    EXPECT_EQ(view.rows, 49);
    // The buffer is still null here, so a read has to be answered from the length of 0 alone.
    EXPECT_EQ(readByte(&view, 0), 0);
}

TEST(FileView, LayoutGivesTheColumnsRowsAndBytesPerLineOfEachCell) {
    struct Case {
        // The last four are the bytes that one line shows in each dump mode.
        int32_t cellWidth, cellHeight, height, columns, rows, bin, hex, dec, oct;
    };
    // Only whole cells count: with the 4 x 6 cell, 400 / 6 gives 66 rows and so 65 after the one
    // set aside, and 640 / 4 gives 160 columns. Twice the columns double the bytes on a dump line.
    const Case cases[] = {
        {8, 8, 400, 80, 49, 8, 16, 10, 16},   {8, 8, 480, 80, 59, 8, 16, 10, 16},
        {8, 16, 400, 80, 24, 8, 16, 10, 16},  {8, 16, 480, 80, 29, 8, 16, 10, 16},
        {4, 6, 400, 160, 65, 16, 32, 20, 32}, {4, 6, 480, 160, 79, 16, 32, 20, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cellWidth << "x" << c.cellHeight << " at " << c.height);
        FileView view(640, c.height, pixels.data());
        // Values other than 0, so that the checks at the end show that the layout resets them.
        view.hShift = 7;
        view.cursorColumn = 3;
        view.cursorRow = 2;
        layoutView(&view, c.cellWidth, c.cellHeight);
        EXPECT_EQ(view.canvas.cellWidth, c.cellWidth);
        EXPECT_EQ(view.canvas.cellHeight, c.cellHeight);
        EXPECT_EQ(view.columns, c.columns);
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(view.binPerLine, c.bin);
        EXPECT_EQ(view.hexPerLine, c.hex);
        EXPECT_EQ(view.decPerLine, c.dec);
        EXPECT_EQ(view.octPerLine, c.oct);
        EXPECT_EQ(view.screenColumns, c.columns);
        EXPECT_EQ(view.screenRows, c.rows + 1);
        // The screen includes the row that rows leaves out: 80 x 50 = 4,000 characters for the 8 x
        // 8 cell at 400 pixels.
        EXPECT_EQ(view.screenSize, c.columns * (c.rows + 1));
        // The left string is built up to the first NUL, so this also checks that a terminator
        // follows directly after the last cell.
        EXPECT_EQ(std::string(view.screen), std::string(view.screenSize, ' '));
        EXPECT_EQ(view.hShift, 0);
        EXPECT_EQ(view.cursorColumn, 0);
        EXPECT_EQ(view.cursorRow, 0);
    }
}

TEST(FileView, DumpLinesAreFittedToTheWidestOffsetOfTheContent) {
    // 80 columns and 47 data lines (8 x 8 cells): BIN needs 9 x 8 + 6 columns and one more for each
    // offset digit beyond five, so eight bytes a line fit until the last page's offsets take eight digits.
    struct Case {
        int64_t length;
        int32_t bin, hex, dec, oct;
    };
    // 47 lines of 8 bytes are 0x178 bytes, which carries 0x0FFFFF00 over to 0x10000078. Seven
    // digits need 9 x 8 + 6 + 2 = 80 columns and just fit; eight need 81, so BIN drops to 4 bytes
    // a line. The other modes have columns to spare at these lengths.
    const Case cases[] = {
        {0, 8, 16, 10, 16},
        {0x0FFFFE00, 8, 16, 10, 16},   // the last page's last line is at 0x0FFFFF78: seven digits
        {0x0FFFFF00, 4, 16, 10, 16},   // ... at 0x10000078: eight
        {0x140000000, 4, 16, 10, 16},  // nine digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.length);
        TempDir dir;
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, dir.writeSparse("f", c.length, 0, "").c_str()), 1);
        EXPECT_EQ(view.binPerLine, c.bin);
        EXPECT_EQ(view.hexPerLine, c.hex);
        EXPECT_EQ(view.decPerLine, c.dec);
        EXPECT_EQ(view.octPerLine, c.oct);
        layoutView(&view, 4, 6);  // 160 columns hold the widest lines
        EXPECT_EQ(view.binPerLine, 16);
        // Going back to the larger cell has to fit the lines to the content's length again, not
        // keep the 16 bytes of the small cell.
        layoutView(&view, 8, 8);
        EXPECT_EQ(view.binPerLine, c.bin);
        ASSERT_EQ(loadText(&view, "t", "short"), 1);  // a short content gets the widest lines again
        EXPECT_EQ(view.binPerLine, 8);
    }
}

TEST(FileView, ResizeKeepsTheFontAndPositionAndResetsTheShift) {
    FileView view(640, 400, pixels.data());
    layoutView(&view, 4, 6);
    view.position = 1234;
    view.hShift = 9;
    // The pointer one pixel further on differs from the one given at construction, so the check
    // below can tell that the view took over the new one.
    resizeView(&view, 640, 480, pixels.data() + 1);
    EXPECT_EQ(view.canvas.height, 480);
    EXPECT_EQ(view.canvas.pixels, pixels.data() + 1);
    EXPECT_EQ(view.canvas.cellWidth, 4);
    EXPECT_EQ(view.canvas.cellHeight, 6);
    // 480 / 6 gives 80 rows, less the one set aside; with the 8 x 8 cell it would be 59, so this
    // also shows that the font was kept.
    EXPECT_EQ(view.rows, 79);
    EXPECT_EQ(view.screenRows, 80);
    EXPECT_EQ(view.position, 1234);
    EXPECT_EQ(view.hShift, 0);
}

// ---------------------------------------------------------------------------------------------
// The window

// The byte at offset i of the fixture file in its generation g: every rewrite changes every byte,
// so a byte read tells which generation its window was loaded from.
static uint8_t generationByte(int64_t i, int g) { return (uint8_t)((i * 7 + (i >> 9) + g * 101) & 0xFF) | 0x80; }

// Builds the whole file from the formula that the tests compare single bytes with. Bit 7 is set in
// each byte, so none equals the 0 that a read outside the content gives. The lower seven bits move
// on by 101 from one generation to the next, so up to 128 generations stay distinct at the same
// offset.
static std::string generation(int64_t size, int g) {
    std::string bytes((size_t)size, 0);
    for (int64_t i = 0; i < size; i++) bytes[(size_t)i] = (char)generationByte(i, g);
    return bytes;
}

// A read inside the loaded window must leave it alone, and a read outside it must place a new one
// by the position alone, wherever the old one was.
TEST(FileView, WindowsArePlacedOnHalfWindowStepsAroundTheByteRead) {
    // Each row reads one position of a 200,000-byte file; the file is rewritten before every read,
    // so the byte shows whether that read loaded a window.
    struct Step {
        int64_t pos;
        int64_t windowStart;
        bool loads;
    };
    // A new window starts at the position less 32,768, rounded down to a multiple of 32,768 and
    // not below 0. For 100,000 that is 67,232, rounded down to 65,536. For 131,072, the first byte
    // past that window, it is exactly 98,304. The pairs 98,303 and 98,304 lie on either side of a
    // step.
    const std::vector<std::vector<Step>> sequences = {
        {{100000, 65536, true}, {65536, 65536, false}, {131071, 65536, false}, {131072, 98304, true}},
        {{98304, 65536, true}},
        {{98303, 32768, true}},
        {{0, 0, true}, {65535, 0, false}, {65536, 32768, true}, {32767, 0, true}},
        {{199999, 163840, true}, {163840, 163840, false}, {163839, 98304, true}},
    };
    TempDir dir;
    std::string path = dir.file("window.bin");
    for (const auto& steps : sequences) {
        int g = 0;
        writeFile(path, generation(200000, g));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        EXPECT_EQ(view.windowStart, NoWindow);
        // The first step of each sequence loads a window, so this is set before it is used to
        // compute an expected byte.
        int loadedFrom = -1;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "reading " << step.pos);
            // The rewrite keeps the size, so the view's length stays right. A read that loads
            // nothing must still show the generation of the last load, not this one.
            writeFile(path, generation(200000, ++g));
            if (step.loads) loadedFrom = g;
            EXPECT_EQ(readByte(&view, step.pos), generationByte(step.pos, loadedFrom));
            EXPECT_EQ(view.windowStart, step.windowStart);
            // The last window is short: from 163,840 only 36,160 bytes are left in the file.
            EXPECT_EQ(view.windowFill, std::min<int64_t>(65536, 200000 - step.windowStart));
        }
    }
}

TEST(FileView, ReadingOutsideTheContentGivesZero) {
    TempDir dir;
    std::string path = dir.file("ten.bin");
    // No byte of the content is 0, so a 0 can only be the answer for a position outside it.
    writeFile(path, "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff");
    FileView file(640, 400, pixels.data());
    ASSERT_EQ(openFile(&file, path.c_str()), 1);
    FileView text(640, 400, pixels.data());
    ASSERT_EQ(loadText(&text, "Text", "\xff\xff\xff"), 1);
    for (int64_t pos : {int64_t(-1), int64_t(-65536), int64_t(10), int64_t(1) << 40}) {
        EXPECT_EQ(readByte(&file, pos), 0) << pos;
    }
    // A text of three bytes has its terminator at offset 3. That offset is outside the content
    // just as offset 4 is.
    for (int64_t pos : {int64_t(-1), int64_t(3), int64_t(4)}) EXPECT_EQ(readByte(&text, pos), 0) << pos;
    EXPECT_EQ(readByte(&file, 9), 0xff);
    EXPECT_EQ(readByte(&text, 2), 0xff);
}

TEST(FileView, BytesFromAndBeforeGiveTheLoadedWindowAroundAPosition) {
    TempDir dir;
    std::string path = dir.file("window.bin");
    std::string bytes = generation(200000, 0);
    writeFile(path, bytes);
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    struct Case {
        int64_t pos, after, before;
    };
    // after: pos to the end of its window (or of the file); before: the window's start to pos.
    const Case cases[] = {{0, 65536, 1}, {100000, 65536 + 65536 - 100000, 100000 - 65536 + 1},
                          {199999, 1, 199999 - 163840 + 1}, {98303, 1, 98303 - 32768 + 1},
                          {98304, 32768, 98304 - 65536 + 1}};
    // 98,303 is the last byte of its window, which starts at 32,768: one byte from it on, 65,536
    // up to it. 98,304 gets the window from 65,536, with 32,768 bytes from it on and 32,769 up to
    // it. Both counts include the byte at the position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        // Without this, a window left by the call before could still hold the position, and the
        // counts would depend on the order of the cases.
        view.windowStart = NoWindow;
        int64_t count = 0;
        const uint8_t* p = bytesFrom(&view, c.pos, &count);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(count, c.after);
        EXPECT_EQ(std::string((const char*)p, (size_t)count), bytes.substr((size_t)c.pos, (size_t)count));
        view.windowStart = NoWindow;
        p = bytesBefore(&view, c.pos, &count);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(count, c.before);
        // bytesBefore returns a pointer to the byte at pos itself, the last of the run, so the run
        // begins count - 1 bytes before it.
        EXPECT_EQ(std::string((const char*)p - count + 1, (size_t)count),
                  bytes.substr((size_t)(c.pos - count + 1), (size_t)count));
    }
    // A stale value, so that the 0 below shows that the count is written even when there is
    // nothing to return.
    int64_t count = 7;
    EXPECT_EQ(bytesFrom(&view, 200000, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytesBefore(&view, -1, &count), nullptr);
}

TEST(FileView, ByteSearchesFindLineFeedsOnEitherSideOfWindowEdges) {
    TempDir dir;
    std::string path = dir.file("edges.txt");
    // Gaps of a few bytes, of window edges, and of more than a read block. The search back from
    // 2,654,207 goes on in blocks after two windows, from 2,523,135, and its first block ends just
    // above the line feed at 1,474,559.
    const int64_t size = 2700000;
    std::string text((size_t)size, 'x');
    const int64_t feeds[] = {0,      32767,  32768,  65535,  65536,   98304,   131071,
                             131072, 163839, 196608, 250000, 1474559, 2699998, size - 1};
    // The line feeds sit in pairs on either side of window steps, at the file's first and last
    // byte, and with long gaps between the later ones.
    for (int64_t at : feeds) text[(size_t)at] = '\n';
    writeFile(path, text);
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    // The expected results come from plain loops over the string. Forward takes the range from
    // from up to but not including to, with a negative start moved to 0, and gives -1 when nothing
    // is found.
    auto forward = [&](int64_t from, int64_t to) {
        for (int64_t p = std::max<int64_t>(from, 0); p < std::min(to, size); p++)
            if (text[(size_t)p] == '\n') return p;
        return int64_t(-1);
    };
    // Backward includes from itself, and a start past the end is moved to the last byte.
    auto backward = [&](int64_t from) {
        for (int64_t p = std::min(from, size - 1); p >= 0; p--)
            if (text[(size_t)p] == '\n') return p;
        return int64_t(-1);
    };
    // Starts outside the content on both sides are included; below, each line feed adds the
    // positions just before it, on it and just after it.
    std::vector<int64_t> starts = {-5, 1, size, size + 3, 2654207};
    for (int64_t at : feeds)
        for (int64_t d = -1; d <= 1; d++) starts.push_back(at + d);
    for (int64_t from : starts) {
        SCOPED_TRACE(from);
        // The ranges are the rest of the file, a single byte, 40,000 bytes, which is more than a
        // window step, and an empty range, which has to give -1 even when from is on a line feed.
        for (int64_t to : {size, from + 1, from + 40000, from}) EXPECT_EQ(findByteForward(&view, from, to, '\n'), forward(from, to)) << to;
        EXPECT_EQ(findByteBackward(&view, from, '\n'), backward(from));
        // The same search once more with no window loaded: the result must not depend on what
        // happened to be in the buffer.
        view.windowStart = NoWindow;
        EXPECT_EQ(findByteBackward(&view, from, '\n'), backward(from));
    }
}

TEST(FileView, ALongSearchIsMadeAgainWhenTheFileChanged) {
    // The classification of a text notes its line feeds, and long searches remember their result
    // while the file keeps its size and modification time; a change of either searches again.
    TempDir dir;
    std::string path = dir.file("changes.txt");
    writeFile(path, std::string(3 << 20, 'x'));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(view.isText, 1);
    // These two searches find nothing. If their results were remembered past the change below, the
    // new line feed would stay hidden.
    EXPECT_EQ(findByteForward(&view, 5, view.length, '\n'), -1);
    EXPECT_EQ(findByteBackward(&view, view.length - 1, '\n'), -1);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // One byte is overwritten in place, so the size stays 3 MiB and only the modification time can
    // tell that the file changed.
    ASSERT_EQ(pwrite(fd, "\n", 1, 2 << 20), 1);
    close(fd);
    timespec later[2] = {{2000000000, 0}, {2000000000, 0}};  // a time of its own: the clock is coarse
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(findByteForward(&view, 5, view.length, '\n'), 2 << 20);
    // The file holds no zero byte, so the search for either byte has to stop at the same line
    // feed.
    EXPECT_EQ(findByteOrZeroForward(&view, 5, view.length, '\n'), 2 << 20);
    EXPECT_EQ(findByteBackward(&view, view.length - 1, '\n'), 2 << 20);
    // This starts one byte below the line feed, so the result just found from the end must not be
    // handed out for it.
    EXPECT_EQ(findByteBackward(&view, (2 << 20) - 1, '\n'), -1);
}

TEST(FileView, LongByteSearchesSeeTheShorterFileAfterATruncationAndADeletedFileStillReads) {
    TempDir dir;
    std::string path = dir.file("shrinks.bin");
    writeFile(path, std::string(3 << 20, '\xaa'));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 0), 0xaa);  // a window is loaded: the long search goes on in blocks
    ASSERT_EQ(truncate(path.c_str(), 2 << 20), 0);
    // The range still asks for the old 3 MiB. Reads past the end give 0, so a search that treated
    // the missing tail as such bytes would report a match at 2 MiB. The search also brings
    // view.length down to the new size.
    EXPECT_EQ(findByteForward(&view, 0, 3 << 20, 0), -1);  // no zero past the new end
    EXPECT_EQ(view.length, 2 << 20);
    // The start lies past the new end and is moved to the last byte left, which is itself a match.
    EXPECT_EQ(findByteBackward(&view, (3 << 20) - 1, 0xaa), (2 << 20) - 1);
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(findByteBackward(&view, view.length - 1, 0xaa), (2 << 20) - 1);  // the descriptor still reads
    EXPECT_EQ(view.length, 2 << 20);
}

TEST(FileView, StatisticsOfADeletedSmallFileCountTheLoadedWindowAsReadByteWould) {
    TempDir dir;
    std::string path = dir.file("small.txt");
    writeFile(path, "two words\nand three more\n");
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 0), 't');
    ASSERT_EQ(unlink(path.c_str()), 0);
    // The lines are 10 and 15 bytes long, 25 together. Two line feeds make three lines, as the
    // empty one after the last line feed counts too.
    EXPECT_EQ(std::string(fileStatistics(&view)),
              "File path: " + path + "\nFile type: TEXT\nFile size: 25\nLines: 3\nWords: 5\nEncoding: ASCII\n");
}

TEST(FileView, AFileThatShrankShrinksTheContentAtTheNextWindowLoadAndClampsThePosition) {
    TempDir dir;
    std::string path = dir.file("shrinks.bin");
    writeFile(path, std::string(200000, '\0'));  // binary: End puts the position on the last byte
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    // 150,000 less 32,768, rounded down to a window step, gives the window at 98,304 that is
    // checked below. The position will lie past the end once the file is cut.
    view.position = 150000;
    ASSERT_EQ(readByte(&view, 150000), 0);
    ASSERT_EQ(view.windowStart, 98304);
    ASSERT_EQ(truncate(path.c_str(), 70000), 0);

    EXPECT_EQ(readByte(&view, 65536), 0);  // outside the window: a load measures the file again
    EXPECT_EQ(view.length, 70000);
    // In binary content the last valid position is the last byte, so 150,000 is moved to 69,999.
    EXPECT_EQ(view.position, 69999);
    EXPECT_EQ(readByte(&view, 150000), 0);
    EXPECT_EQ(readByte(&view, 70000), 0);
    // The two reads past the new end loaded nothing: the window is still the one placed for
    // 65,536.
    EXPECT_EQ(view.windowStart, 32768);
    EXPECT_EQ(view.windowFill, 70000 - 32768);
    EXPECT_STREQ(fileStatistics(&view),
                 (std::string("File path: ") + path + "\nFile type: BIN\nFile size: 70000\n").c_str());
}

TEST(FileView, StatisticsOfATruncatedTextCountWhatTheFileHoldsNow) {
    TempDir dir;
    std::string path = dir.file("shrinks.txt");
    writeFile(path, "one two\nthree four\nfive\n");
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 0), 'o');
    // The cut falls right after the first line feed and leaves "one two\n": two lines and two
    // words. The window loaded just before still holds the longer text, which must not be counted.
    ASSERT_EQ(truncate(path.c_str(), 8), 0);
    EXPECT_STREQ(fileStatistics(&view),
                 (std::string("File path: ") + path + "\nFile type: TEXT\nFile size: 8\nLines: 2\nWords: 2\nEncoding: ASCII\n")
                     .c_str());
}

TEST(FileView, AFileDeletedAfterOpeningStaysViewableThroughItsDescriptor) {
    TempDir dir;
    std::string path = dir.file("vanishes.bin");
    writeFile(path, generation(100000, 0));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 10), generationByte(10, 0));
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(readByte(&view, 99999), generationByte(99999, 0));  // a new window, from the same file
    EXPECT_EQ(view.length, 100000);
    // The read at 99,999 moved the window to 65,536, so byte 10 has to come from the deleted file
    // once more.
    EXPECT_EQ(readByte(&view, 10), generationByte(10, 0));
}

TEST(FileView, AFileReplacedByRenameKeepsShowingTheOldFileWholeAndNeverMixed) {
    TempDir dir;
    std::string path = dir.file("replaced.bin");
    writeFile(path, generation(300000, 0));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 10), generationByte(10, 0));
    std::string next = dir.file("next.bin");
    writeFile(next, generation(100000, 1));
    // The rename gives the name to another file, while the view's descriptor stays with the old
    // one.
    ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
    // Each of these positions lies outside the window of the read before it, so each makes the
    // view read from the file again. The first two are past the end of the new file's 100,000
    // bytes.
    for (int64_t pos : {299999, 150000, 70000, 5})
        EXPECT_EQ(readByte(&view, pos), generationByte(pos, 0)) << pos;
    EXPECT_EQ(view.length, 300000);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // even a folder under the name changes nothing
    EXPECT_EQ(readByte(&view, 200000), generationByte(200000, 0));
}

TEST(FileView, AGrownFileKeepsTheLengthMeasuredAtOpening) {
    TempDir dir;
    std::string path = dir.file("grows.txt");
    writeFile(path, "abc");
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    writeFile(path, "abcdef");
    EXPECT_EQ(view.length, 3);
    // This loads the window while the file already holds six bytes. A shorter file is taken over
    // at a window load, a longer one is not: the content still ends at the three bytes measured
    // before.
    EXPECT_EQ(readAll(&view), "abc");
    EXPECT_EQ(readByte(&view, 3), 0);
}

// ---------------------------------------------------------------------------------------------
// Opening and classification

TEST(FileView, ClassificationFindsTextByItsControlBytes) {
    std::string high;
    for (int b = 32; b < 256; b++) high.push_back((char)b);
    struct Case {
        const char* name;
        std::string content;
        int32_t isText;
    };
    // Tab, line feed and carriage return are the only bytes below 32 that a text may hold; a
    // single other one makes the content binary. DEL and the bytes from 128 on are allowed, and an
    // empty file is a text. Contents with a NUL give their length, as they would otherwise end at
    // it.
    const Case cases[] = {
        {"empty", "", 1},
        {"tab, CR and LF", "plain text\r\n\tindented\n", 1},
        {"bytes 32 to 255", high, 1},
        {"a NUL in the middle", std::string("abc\0def", 7), 0},
        {"a NUL at the end", std::string("abcdef\0", 7), 0},
        {"escape", "\x1b[0m", 0},
        {"backspace", "a\bb", 0},
        {"vertical tab", "a\vb", 0},
        {"form feed", "a\fb", 0},
        {"unit separator 31", "\x1f", 0},
        {"DEL 127", "\x7f", 1},
    };
    TempDir dir;
    std::string path = dir.file("classify");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        FileView view(640, 400, pixels.data());
        // Starts from the opposite answer, so the check fails if opening leaves the flag alone.
        view.isText = 1 - c.isText;
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        EXPECT_EQ(view.isText, c.isText);
        EXPECT_EQ(view.length, (int64_t)c.content.size());
        EXPECT_EQ(readAll(&view), c.content);
    }
}

TEST(FileView, ClassificationSeesAControlByteAtAnyPlaceOfALargeFile) {
    TempDir dir;
    std::string path = dir.file("large");
    // The 37 extra bytes leave 5 over after the last whole step of 16 or 32, so the end of the
    // file does not fall on a step.
    const int64_t size = 3 * 1024 * 1024 + 37;
    std::string text((size_t)size, 'x');
    // A distance of 61 puts the allowed line feeds at shifting places within the 16- and 32-byte
    // steps, where they must not be taken for binary bytes.
    for (int64_t i = 50; i < size; i += 61) text[(size_t)i] = '\n';
    writeFile(path, text);
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(view.isText, 1);
    // One control byte at the start, across each 16- and 32-byte step, at block edges and at the end.
    std::vector<int64_t> places;
    for (int64_t i = 0; i < 70; i++) places.push_back(i);
    for (int64_t edge : {int64_t(256 * 1024), int64_t(1024 * 1024), int64_t(2 * 1024 * 1024)})
        for (int64_t d = -2; d <= 2; d++) places.push_back(edge + d);
    places.push_back(size - 1);
    for (int64_t at : places) {
        std::string bad = text;
        bad[(size_t)at] = 2;
        writeFile(path, bad);
        FileView other(640, 400, pixels.data());
        ASSERT_EQ(openFile(&other, path.c_str()), 1);
        EXPECT_EQ(other.isText, 0) << "control byte at " << at;
    }
}

TEST(FileView, OpeningKeepsTheModeAndShiftAndStartsAtTheTop) {
    TempDir dir;
    std::string path = dir.file("a.txt");
    writeFile(path, "hello\n");
    FileView view(640, 400, pixels.data());
    view.mode = HEX;
    view.hShift = 4;
    view.position = 99;
    setPattern(&view, "he", 2);
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(view.mode, HEX);
    EXPECT_EQ(view.hShift, 4);
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(patternOf(&view), "he");
    // Classification has read the file by now, but it leaves the window empty; the first readByte
    // loads it.
    EXPECT_EQ(view.windowStart, NoWindow);
    EXPECT_EQ(std::string(view.path), path);
    EXPECT_EQ(readAll(&view), "hello\n");
}

TEST(FileView, WhatCannotBeOpenedSafelyFailsAtOnceSaysWhyAndLeavesTheViewAsItWas) {
    TempDir dir;
    std::string good = dir.file("good.txt");
    writeFile(good, "good content");
    std::string folder = dir.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string socketPath = dir.file("sock");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the copy below has room for the terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, (sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(listen(sock, 1), 0);

    struct Case {
        std::string path;
        int error;
    };
    // The FIFO has no writer, so a plain open for reading would wait, and /dev/zero would never
    // come to an end. The last name has 256 characters, one more than common Linux file systems
    // allow. Things that exist but are of the wrong kind get error values of the view's own,
    // except the folder.
    const Case cases[] = {{dir.file("missing"), ENOENT},       {folder, EISDIR},
                          {fifo, ErrorFifo},                   {socketPath, ErrorSocket},
                          {"/dev/null", ErrorCharacterDevice}, {"/dev/zero", ErrorCharacterDevice},
                          {dir.file(std::string(256, 'n')), ENAMETOOLONG}};
    for (const Case& c : cases) {
        const std::string& path = c.path;
        SCOPED_TRACE(path.substr(0, 120));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, good.c_str()), 1);
        view.mode = DEC;
        view.position = 5;
        // Tried first in a child on a view of its own, so that a blocked open shows as a failure
        // after five seconds.
        EXPECT_TRUE(endsWithin(std::chrono::milliseconds(5000), [&] {
            FileView probe(640, 400, pixels.data());
            _exit(openFile(&probe, path.c_str()) == 0 ? 0 : 1);
        })) << "opening blocks";
        // Successful calls do not clear errno, so a value left from earlier could pass for the
        // expected one.
        errno = 0;
        EXPECT_EQ(openFile(&view, path.c_str()), 0);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(view.length, 12);
        EXPECT_EQ(readAll(&view), "good content");
        EXPECT_EQ(std::string(view.path), good);
        EXPECT_EQ(view.mode, DEC);
        EXPECT_EQ(view.position, 5);
        EXPECT_EQ(view.isText, 1);
    }
    close(sock);
}

// Opening a character device can have effects (a watchdog arms, a tape rewinds): its type is learnt
// before anything is opened. Inotify reports every open of the node, and a look-up opens nothing.
TEST(FileView, ACharacterDeviceOrFifoIsNeverOpenedOnlyLookedAt) {
    TempDir dir;
    std::string device = dir.file("null-device");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/full";  // no right to make one
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {device, fifo}) {
        SCOPED_TRACE(path);
        // With IN_NONBLOCK a read without events returns -1 at once; otherwise the check that
        // nothing was reported would wait for an event.
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_ACCESS), 0);
        FileView view(640, 400, pixels.data());
        errno = 0;
        EXPECT_EQ(openFile(&view, path.c_str()), 0);
        EXPECT_EQ(errno, path == fifo ? ErrorFifo : ErrorCharacterDevice);
        ContentInfo info;
        // Both ways in are tried before the events are read, so the one read below covers them
        // together.
        EXPECT_EQ(openContent(path.c_str(), &info), -1);
        char events[4096];
        EXPECT_EQ(read(watch, events, sizeof events), -1) << "the node was opened";
        // The check itself: an open of the node is reported.
        int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // O_NONBLOCK lets the FIFO be opened for reading though nobody writes to it.
        ASSERT_GE(opened, 0);
        EXPECT_GT(read(watch, events, sizeof events), 0);
        close(opened);
        close(watch);
    }
}

TEST(FileView, OpeningLearnsTheFileAndTellsAFolderFromOtherThings) {
    TempDir dir;
    std::string text = dir.file("text.txt", "abc\n");
    ContentInfo info;
    int fd = openContent(text.c_str(), &info);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(stat(text.c_str(), &st), 0);
    EXPECT_EQ(info.size, 4);
    EXPECT_EQ(info.device, (uint64_t)st.st_dev);
    EXPECT_EQ(info.inode, (uint64_t)st.st_ino);
    EXPECT_EQ(info.isBlock, 0);
    EXPECT_EQ(info.readAsStream, 0);
    // F_GETFL returns the status flags along with the access mode, so the mask is needed before
    // comparing.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    close(fd);
    errno = 0;
    EXPECT_EQ(openContent(dir.path.c_str(), &info), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(openContent(dir.file("missing").c_str(), &info), -1);
    EXPECT_EQ(errno, ENOENT);
    // Sizes that cannot be trusted: an empty file, procfs (size 0) and sysfs (4,096 for a few bytes).
    std::string empty = dir.file("empty", "");
    for (const char* path : {empty.c_str(), "/proc/cpuinfo", "/sys/class/net/lo/address"}) {
        fd = openContent(path, &info);
        if (fd < 0) continue;  // not every machine has them
        EXPECT_EQ(info.readAsStream, 1) << path;
        close(fd);
    }
}

// A file whose path has exactly n characters, in folders of 200-character names under dir.
static std::string longPath(const std::string& dir, size_t n, char last) {
    std::string at = dir;
    // Adds folders of 201 characters, slash included, while more than 250 would be left for the
    // file name. This leaves a name of 50 to 250 characters once a folder was added, within the
    // usual limit of 255. The signed casts keep the difference from wrapping when n is shorter
    // than the folder's path.
    while ((int64_t)n - (int64_t)at.size() - 1 > 250) {
        at += "/" + std::string(200, 'd');
        // The result is not looked at, since a folder may already be there from an earlier call
        // with another length.
        mkdir(at.c_str(), 0755);
    }
    // The slash and the last character take two places. From a dir of 100 characters and n = 1,024
    // the loop makes four folders, 904 characters; 118 times f and the two others bring it to
    // 1,024.
    return at + "/" + std::string(n - at.size() - 2, 'f') + last;
}

// Paths up to the system's limit of 4,095 characters open, their whole path kept; longer ones are
// refused, not cut to a shorter path that names another file.
TEST(FileView, PathsUpToTheSystemsLimitOpenAndLongerOnesAreRefusedNotCut) {
    TempDir dir;
    FileView view(640, 400, pixels.data());
    // Linux counts the terminating NUL in its limit of 4,096, which makes 4,095 the longest path
    // that can be passed.
    for (size_t n : {1024u, 3000u, 4095u}) {
        SCOPED_TRACE(n);
        const std::string path = longPath(dir.path, n, 'f');
        ASSERT_EQ(path.size(), n);
        writeFile(path, "bytes of " + std::to_string(n));
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        EXPECT_EQ(std::string(view.path), path);
        EXPECT_EQ(readAll(&view), "bytes of " + std::to_string(n));
    }
    const std::string path4095 = longPath(dir.path, 4095, 'f');
    // The file at path4095 exists, so a path cut to that length would open and return 1 instead of
    // failing.
    for (const std::string& path : {path4095 + "g", path4095 + std::string(5000 - 4095, 'h')}) {
        SCOPED_TRACE(path.size());
        errno = 0;
        EXPECT_EQ(openFile(&view, path.c_str()), 0);
        EXPECT_EQ(errno, ENAMETOOLONG);
        EXPECT_EQ(std::string(view.path), path4095);
        EXPECT_EQ(readAll(&view), "bytes of 4095");
    }
}

TEST(FileView, InternalViewsAndEmptyPathsOpenNothingAndChangeNothing) {
    TempDir dir;
    std::string path = dir.file("a.txt");
    writeFile(path, "abc");
    FileView help(640, 400, pixels.data());
    ASSERT_EQ(loadText(&help, "Help", "help text"), 1);
    // This flag alone makes openFile refuse; the path given to it is a good one.
    help.isInternal = 1;
    EXPECT_EQ(openFile(&help, path.c_str()), 0);
    EXPECT_STREQ(help.path, "Help");
    EXPECT_EQ(readAll(&help), "help text");

    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(openFile(&view, ""), 0);
    EXPECT_EQ(view.length, 3);
    EXPECT_EQ(readAll(&view), "abc");
}

TEST(FileView, ASparseFileOf5GiBReadsItsMarkersPast4GiB) {
    TempDir dir;
    const int64_t size = int64_t(5) << 30;
    // The offset does not fit in 32 bits. Cut to 32 bits it would be 0x1234, which lies in the
    // hole and reads as zeros, so the marker would not be seen.
    const int64_t marker = (int64_t(1) << 32) + 0x1234;
    std::string path = dir.writeSparse("sparse.bin", size, marker, "MARKER");
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "Z", 1, size - 1), 1);
    close(fd);

    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(view.length, size);
    EXPECT_EQ(view.isText, 0);
    std::string seen;
    // Reads one byte before the marker's six and one after, and both belong to the hole.
    for (int64_t i = -1; i < 7; i++) seen.push_back((char)readByte(&view, marker + i));
    EXPECT_EQ(seen, std::string("\0MARKER\0", 8));
    // The marker lies 4,660 bytes past 4 GiB. Less 32,768 and rounded down to a step, this gives
    // the window start one step below 4 GiB.
    EXPECT_EQ(view.windowStart, (int64_t(1) << 32) - 32768);
    EXPECT_EQ(readByte(&view, size - 1), 'Z');
    EXPECT_EQ(view.windowStart, size - 65536);
    EXPECT_EQ(readByte(&view, size), 0);
    EXPECT_STREQ(fileStatistics(&view),
                 (std::string("File path: ") + path + "\nFile type: BIN\nFile size: 5368709120\n").c_str());
}

// ---------------------------------------------------------------------------------------------
// In-memory texts

TEST(FileView, LoadTextHoldsTheTextAndKeepsThePlaceOfTheView) {
    FileView view(640, 400, pixels.data());
    view.position = 3;
    view.mode = OCT;
    view.hShift = 2;
    ASSERT_EQ(loadText(&view, "Statistics", "ab\ncd"), 1);
    // For a text in memory, windowStart holds this mark instead of an offset: the buffer is the
    // whole content and there is nothing to load.
    EXPECT_EQ(view.windowStart, InMemoryText);
    EXPECT_EQ(view.length, 5);
    EXPECT_EQ(view.isText, 1);
    EXPECT_STREQ(view.path, "Statistics");
    EXPECT_EQ(readAll(&view), "ab\ncd");
    EXPECT_EQ(view.buffer[5], 0);
    // Unlike openFile, which starts at the top, loadText leaves the position alone.
    EXPECT_EQ(view.position, 3);
    EXPECT_EQ(view.mode, OCT);
    EXPECT_EQ(view.hShift, 2);

    std::string longTitle(5000, 't');
    ASSERT_EQ(loadText(&view, longTitle.c_str(), ""), 1);
    // A title that is too long is cut to 4,095 characters, whereas openFile refuses a path of that
    // kind.
    EXPECT_EQ(std::string(view.path), std::string(4095, 't'));
    EXPECT_EQ(view.length, 0);
    EXPECT_EQ(readByte(&view, 0), 0);
}

TEST(FileView, LoadTextAfterAFileReplacesTheWindow) {
    TempDir dir;
    std::string path = dir.file("bin");
    writeFile(path, std::string(100000, '\x01'));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ASSERT_EQ(readByte(&view, 99999), 1);
    ASSERT_EQ(loadText(&view, "No file", "xyz"), 1);
    EXPECT_EQ(readAll(&view), "xyz");
    // The position was valid in the file and held a 1. Now it is past the text's three bytes, so
    // nothing of the old window may show through.
    EXPECT_EQ(readByte(&view, 99999), 0);
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(readByte(&view, 99999), 1);
    EXPECT_EQ(view.isText, 0);
}

// ---------------------------------------------------------------------------------------------
// Statistics

TEST(FileView, StatisticsCountLinesAndWordsOfFilesAndTexts) {
    struct Case {
        std::string content;
        int64_t lines, words;
    };
    // Lines are the line feeds plus one. A word starts at a byte other than space, CR or LF that
    // follows a space, an LF or the beginning. A tab therefore counts as part of a word: "a \tb"
    // has two, "\tx" one. In "a \rb" the CR starts no word, and b does not either, as it follows
    // the CR.
    const Case cases[] = {
        {"one two\nthree", 2, 3},
        {"a\tb", 1, 1},
        {"a\rb", 1, 1},
        {"a\r\nb", 2, 2},
        {"", 1, 0},
        {"  leading  and trailing  ", 1, 3},
        {"a\n\nb\n", 4, 2},
        {"\tx", 1, 1},
        {"a \tb", 1, 2},
        {"a \rb", 1, 1},
        {"\n\n\n", 4, 0},
        {"\xe4\xf6 \xfc", 1, 2},
    };
    TempDir dir;
    std::string path = dir.file("stats.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        // The one content that is not ASCII begins with 0xE4, which opens a three-byte UTF-8
        // sequence; 0xF6 cannot continue it, so the first bad byte is at 0. For the empty content,
        // content[0] is the terminator.
        const std::string counts = "\nFile type: TEXT\nFile size: " + std::to_string(c.content.size()) +
                                   "\nLines: " + std::to_string(c.lines) + "\nWords: " + std::to_string(c.words) +
                                   (c.content[0] == '\xe4' ? "\nEncoding: not UTF-8 (first at 0x00000)\n"
                                                            : "\nEncoding: ASCII\n");
        writeFile(path, c.content);
        FileView file(640, 400, pixels.data());
        ASSERT_EQ(openFile(&file, path.c_str()), 1);
        EXPECT_EQ(std::string(fileStatistics(&file)), "File path: " + path + counts);
        FileView text(640, 400, pixels.data());
        ASSERT_EQ(loadText(&text, "Help", c.content.c_str()), 1);
        EXPECT_EQ(std::string(fileStatistics(&text)), "File path: Help" + counts);
    }
}

TEST(FileView, StatisticsOfOtherContentGiveTypeAndSize) {
    TempDir dir;
    std::string path = dir.file("data.bin");
    // The length is given because of the NUL, which makes the content binary: the line feed in it
    // is then not counted, and no words or encoding are listed.
    writeFile(path, std::string("ab\0\ncd", 6));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(std::string(fileStatistics(&view)), "File path: " + path + "\nFile type: BIN\nFile size: 6\n");
}

// The counts of the definition: every byte through readByte, one at a time.
static std::string countOneByOne(FileView* view) {
    int64_t lines = 1, words = 0;
    // Starting with a space lets the very first byte begin a word.
    int previous = ' ';
    for (int64_t i = 0; i < view->length; i++) {
        int b = readByte(view, i);
        if (b == 10) lines++;
        if (b != 10 && b != 13 && b != 32 && (previous == 32 || previous == 10)) words++;
        previous = b;
    }
    // The encoding is fixed here, so this count only suits texts made of ASCII bytes.
    return "Lines: " + std::to_string(lines) + "\nWords: " + std::to_string(words) + "\nEncoding: ASCII\n";
}

TEST(FileView, StatisticsOfALargeFileMatchTheByteByByteCountAndLeaveTheWindow) {
    TempDir dir;
    std::string path = dir.file("words.txt");
    std::string text;
    uint32_t seed = 12345;
    // Ten characters without the terminator, rich in separators, so that runs and mixtures of them
    // fall on the edges of the blocks read.
    const char alphabet[] = "ab \n\r\t  x\n";
    while (text.size() < 1100000) {
        // The multiplication wraps as unsigned numbers do, and the fixed seed gives the same text
        // in each run. The next line takes the upper bits, as the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        text.push_back(alphabet[(seed >> 16) % 10]);
    }
    writeFile(path, text);
    // Statistics are taken with no window loaded, with the window at the start, and with one in
    // the middle of the file, at 655,360 for position 700,000.
    for (int64_t firstRead : {int64_t(-1), int64_t(0), int64_t(700000)}) {
        SCOPED_TRACE(firstRead);
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        ASSERT_EQ(view.isText, 1);
        if (firstRead >= 0) readByte(&view, firstRead);
        int64_t windowStart = view.windowStart;
        std::string stats = fileStatistics(&view);
        EXPECT_EQ(view.windowStart, windowStart);
        // Counting byte by byte moves the window, so it is done on a second view.
        FileView reference(640, 400, pixels.data());
        ASSERT_EQ(openFile(&reference, path.c_str()), 1);
        EXPECT_EQ(stats, "File path: " + path + "\nFile type: TEXT\nFile size: 1100000\n" + countOneByOne(&reference));
    }
}

// ---------------------------------------------------------------------------------------------
// UTF-8

TEST(FileView, TheUtf8FlagIsSetForTextsWhoseFirstWindowIsUtf8WithAMultiByteCharacter) {
    struct Case {
        const char* what;
        std::string content;
        int32_t utf8;
    };
    const std::string ascii64k(65536, 'a');
    // Only the first 65,536 bytes decide. A character cut by their end does not count against
    // UTF-8, as with 65,535 letters and then 0xC3 0xBC. One bad sequence within them clears the
    // flag, and so does the lack of any multi-byte character. The byte-order mark is itself a
    // character of three bytes and is enough to set it.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "plain text\n", 0},
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cquotes\xE2\x80\x9D \xE2\x86\x92 "
                  "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n", 1},
        {"code page 437 box drawing", "\xDA\xC4\xBF\n\xB3 \xB3\n\xC0\xC4\xD9\n", 0},
        {"binary", std::string("caf\xC3\xA9\0", 6), 0},
        {"cut by the window's end, going on after it", std::string(65535, 'a') + "\xC3\xBC\n", 1},
        {"only after the first window", ascii64k + "\xC3\xBC\n", 0},
        {"bad only after the first window", "\xC3\xBC" + ascii64k + "\xFF\n", 1},
        {"a byte-order mark", "\xEF\xBB\xBFtext\n", 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("enc.txt", c.content);
        FileView view(640, 400, pixels.data());
        view.utf8 = 1 - c.utf8;
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        EXPECT_EQ(view.utf8, c.utf8);
        // loadText takes a C string, which would end at a NUL, so the binary case is tried only as
        // a file.
        if (c.content.find('\0') == std::string::npos) {
            FileView text(640, 400, pixels.data());
            text.utf8 = 1 - c.utf8;
            ASSERT_EQ(loadText(&text, "t", c.content.c_str()), 1);
            EXPECT_EQ(text.utf8, c.utf8);
        }
    }
}

TEST(FileView, StatisticsEndWithTheEncodingAndTheFirstByteThatIsNotUtf8) {
    struct Case {
        const char* what;
        std::string content;
        const char* encoding;
    };
    const std::string block(262144, 'w');
    // Unlike the flag set at opening, this looks at the whole content, and a character cut by the
    // file's end is bad. Characters split between the first window and what follows, or between
    // two blocks, must still be read as one. The last case has 2 + 2 x 262,144 bytes before the
    // bad one, which is 0x80002.
    const Case cases[] = {
        {"empty", "", "ASCII"},
        {"ASCII", "two words\n", "ASCII"},
        {"UTF-8", "\xC3\xBC \xE2\x94\x80 \xF0\x9F\x98\x80\n", "UTF-8"},
        {"code page 437", "ab \xDA\xC4\xBF\n", "not UTF-8 (first at 0x00003)"},
        {"a lone continuation byte", "\xC3\xBC \x80", "not UTF-8 (first at 0x00003)"},
        {"cut by the end", "ok \xE2\x94", "not UTF-8 (first at 0x00003)"},
        {"across the first window's end", std::string(65535, 'a') + "\xE2\x94\x80", "UTF-8"},
        {"across a block's end", std::string(65536 + 262143, 'a') + "\xE2\x94\x80", "UTF-8"},
        {"bad far on", "\xC3\xBC" + block + block + "\xC3\x28", "not UTF-8 (first at 0x80002)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("enc.txt", c.content);
        // Run once with no window and once with the first window loaded, as the split characters
        // must be joined either way.
        for (int windowFirst : {0, 1}) {
            FileView view(640, 400, pixels.data());
            ASSERT_EQ(openFile(&view, path.c_str()), 1);
            ASSERT_EQ(view.isText, 1);
            if (windowFirst) readByte(&view, 0);
            std::string stats = fileStatistics(&view);
            // The statistics end with a line feed. The search starts one byte before it, finds the
            // end of the line above, and so leaves just the last line.
            std::string last = stats.substr(stats.rfind('\n', stats.size() - 2) + 1);
            EXPECT_EQ(last, std::string("Encoding: ") + c.encoding + "\n");
        }
    }
}

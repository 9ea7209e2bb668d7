// Tests of following and reloading: growth with and without the page at the end, truncation, a log
// rotated by rename and create, an unchanged file, growth that cannot all be read, and R on a file
// that grew or turned binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "view/file_view.h"
#include "view/follow.h"
#include "view/navigation.h"

#include "support/faulty_reads.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint32_t> pixels(640 * 480);

std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; i++) text += "line " + std::to_string(i) + "\n";
    return text;
}

void append(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
    close(fd);
}

FollowResult wake(FileView* view) {
    FollowResult result;
    followView(view, &result);
    return result;
}

// The text of the page's first row as formatPage would start it: the line at position.
std::string lineAt(FileView* view, int64_t position) {
    std::string text;
    for (int64_t i = position; i < view->length; i++) {
        int b = readByte(view, i);
        if (b == '\n') break;
        text.push_back((char)b);
    }
    return text;
}

struct GrowthCase {
    const char* name;
    int pageTop;          // the line at the top of the page before the growth
    int following;
    int appended;         // lines appended
    int64_t lengthAfter;  // -1: the new size
    const char* lineShown;  // the line at the top of the page afterwards
    int lastDigit;        // the byte before the new end's line feed, as the view reads it
};

// The page of 640 x 400 in 8 x 8 cells holds 49 lines.
TEST(Follow, GrowthScrollsAPageThatShowedTheEndByLinesSoTheNewestLineStaysAtTheBottom) {
    const int64_t before = (int64_t)lines(0, 100).size();
    const GrowthCase cases[] = {
        // The page shows lines 51..99, the last at the bottom: one more line scrolls it by one line.
        {"one line onto a full page", 51, 1, 1, -1, "line 52", '0'},
        {"three lines onto a full page", 51, 1, 3, -1, "line 54", '2'},
        // The page shows lines 90..99: a few more lines still fit on it, and it stays.
        {"fits on the page", 90, 1, 5, -1, "line 90", '4'},
        // More than a page arrived: the last line at the bottom.
        {"more than a page", 90, 1, 200, -1, "line 251", '9'},
        // The page shows lines 0..48 of 100: it stays where it is.
        {"in the middle", 0, 1, 200, -1, "line 0", '9'},
        // Not following: the length measured at opening stays.
        {"not following", 90, 0, 200, before, "line 90", 0},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("log.txt", lines(0, 100));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        view.following = c.following;
        view.position = (int64_t)lines(0, c.pageTop).size();
        ASSERT_EQ(wake(&view).changed, 0);  // unchanged: nothing to do
        append(path, lines(100, 100 + c.appended));
        FollowResult result = wake(&view);
        int64_t size = (int64_t)lines(0, 100 + c.appended).size();
        EXPECT_EQ(view.length, c.lengthAfter < 0 ? size : c.lengthAfter);
        EXPECT_EQ(result.changed, c.following);
        EXPECT_EQ(result.notice, nullptr);
        EXPECT_EQ(lineAt(&view, view.position), c.lineShown);
        EXPECT_EQ(readByte(&view, size - 2), c.lastDigit);
    }
}

TEST(Follow, TGoesToTheEndAtOnceWithTheLastLineAtTheBottomInEveryMode) {
    const struct {
        ViewMode mode;
        int64_t position;
    } cases[] = {
        {TEXT, (int64_t)lines(0, 251).size()},  // lines 251..299 on the 49 rows
        // 2,590 bytes, 16 a line in HEX: the last line starts at 0xA10; 48 lines under the header.
        {HEX, 0xA10 - 47 * 16},
        {BIN, 2589 / 8 * 8 - 47 * 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::string path = dir.file("log.txt", lines(0, 300));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        view.mode = c.mode;
        ASSERT_EQ(toggleFollow(&view), 1);
        EXPECT_EQ(view.position, c.position);
        ASSERT_EQ(toggleFollow(&view), 1);  // off again: the page stays
        EXPECT_EQ(view.position, c.position);
    }
    // A text shorter than the page is shown from its start.
    TempDir dir;
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, dir.file("short.txt", lines(0, 10)).c_str()), 1);
    ASSERT_EQ(toggleFollow(&view), 1);
    EXPECT_EQ(view.position, 0);
}

TEST(Follow, ATruncationShowsWhatIsLeftAsTheEndAndSaysSo) {
    TempDir dir;
    std::string path = dir.file("log.txt", lines(0, 100));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    view.following = 1;
    view.position = (int64_t)lines(0, 90).size();
    ASSERT_EQ(truncate(path.c_str(), (int64_t)lines(0, 60).size() - 1), 0);  // lines 0..59, no last LF
    FollowResult result = wake(&view);
    EXPECT_EQ(result.changed, 1);
    EXPECT_STREQ(result.notice, "File truncated");
    EXPECT_EQ(view.length, (int64_t)lines(0, 60).size() - 1);
    EXPECT_EQ(lineAt(&view, view.position), "line 11");  // lines 11..59 on the page
    // A log emptied and written again from the start: taken as it comes.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_STREQ(wake(&view).notice, "File truncated");
    EXPECT_EQ(view.length, 0);
    EXPECT_EQ(view.position, 0);
    append(path, "new start\n");
    result = wake(&view);
    EXPECT_EQ(result.notice, nullptr);
    EXPECT_EQ(view.length, 10);
    EXPECT_EQ(lineAt(&view, 0), "new start");
}

TEST(Follow, ALogRotatedByRenameAndCreateIsOpenedAgainUnderItsPath) {
    TempDir dir;
    std::string path = dir.file("app.log", lines(0, 100));
    FileView view(640, 400, pixels.data());
    view.mode = TEXT;
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    view.position = (int64_t)lines(0, 90).size();
    // Not followed: the old file stays shown, whole.
    ASSERT_EQ(rename(path.c_str(), (path + ".1").c_str()), 0);
    writeFile(path, "fresh 0\nfresh 1\n");
    EXPECT_EQ(wake(&view).changed, 0);
    EXPECT_EQ(lineAt(&view, view.position), "line 90");
    // Followed: the path's new file is opened; the page that showed the end shows the new end.
    view.following = 1;
    FollowResult result = wake(&view);
    EXPECT_EQ(result.changed, 1);
    EXPECT_STREQ(result.notice, "File replaced");
    EXPECT_EQ(view.length, 16);
    EXPECT_EQ(view.following, 1);
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(lineAt(&view, 0), "fresh 0");
    append(path, lines(0, 300));
    EXPECT_EQ(wake(&view).notice, nullptr);
    EXPECT_EQ(view.length, 16 + (int64_t)lines(0, 300).size());
    EXPECT_EQ(lineAt(&view, view.position), "line 251");  // line 299 at the bottom
    // Rotated again onto an empty file, which the lines written afterwards fill.
    ASSERT_EQ(rename(path.c_str(), (path + ".2").c_str()), 0);
    writeFile(path, "");
    EXPECT_STREQ(wake(&view).notice, "File replaced");
    EXPECT_EQ(view.length, 0);
    for (int i = 0; i < 3; i++) {
        append(path, lines(1000 + i, 1001 + i));
        for (int k = 0; k < 200 && view.length < (int64_t)lines(1000, 1001 + i).size(); k++) {
            wake(&view);
            usleep(1000);
        }
    }
    EXPECT_EQ(view.length, (int64_t)lines(1000, 1003).size());
    EXPECT_EQ(lineAt(&view, 0), "line 1000");
    EXPECT_EQ(lineAt(&view, view.position), "line 1000");
    EXPECT_EQ(view.following, 1);
    // A path that names nothing for a while: the old file stays.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(wake(&view).changed, 0);
    EXPECT_EQ(readByte(&view, 0), 'l');
}

TEST(Follow, GrowthThatCannotAllBeReadIsClassifiedByWhatCanAndItsFirstUnreadableByteIsNoted) {
    struct Case {
        const char* name;
        std::string growth;
        int32_t isText;
    };
    const Case cases[] = {
        {"a zero byte after the unreadable piece", std::string(8192, 'a') + std::string("\0", 1) + "\n", 0},
        {"text after the unreadable piece", std::string(8192, 'a') + "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string before = lines(0, 3000);
        std::string path = dir.file("log.txt", before);
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        ASSERT_EQ(toggleFollow(&view), 1);
        view.position = 0;  // the page away from the end: growth reads nothing for it
        append(path, c.growth);
        // The first bytes of the growth cannot be read.
        const int64_t grown = (int64_t)before.size();
        FaultyReads faults(path.c_str(), grown, grown + 10);
        FollowResult result = wake(&view);
        EXPECT_EQ(1, result.changed);
        EXPECT_EQ(grown + (int64_t)c.growth.size(), view.length);
        EXPECT_EQ(c.isText, view.isText);
        EXPECT_EQ(EIO, view.readError);
        EXPECT_EQ(grown, view.readErrorAt);
    }
}

TEST(Follow, TKeyOnlyFollowsFilesAndStreams) {
    FileView view(640, 400, pixels.data());
    loadText(&view, "No file", "help\n");
    EXPECT_EQ(toggleFollow(&view), 0);
    EXPECT_EQ(view.following, 0);
    TempDir dir;
    std::string path = dir.file("a.txt", "abc\n");
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(toggleFollow(&view), 1);
    EXPECT_EQ(view.following, 1);
    EXPECT_EQ(needsWakeUps(&view), 1);
    EXPECT_EQ(toggleFollow(&view), 1);
    EXPECT_EQ(needsWakeUps(&view), 0);
}

TEST(Follow, ReloadTakesTheNewLengthAndClassificationAndKeepsModeAndPosition) {
    TempDir dir;
    std::string path = dir.file("data.txt", lines(0, 100));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    view.mode = HEX;
    view.position = 500;
    append(path, lines(100, 200));
    EXPECT_EQ(reloadView(&view), 1);
    EXPECT_EQ(view.length, (int64_t)lines(0, 200).size());
    EXPECT_EQ(view.position, 500);
    EXPECT_EQ(view.mode, HEX);
    EXPECT_EQ(view.isText, 1);
    // Turned binary, and shorter than the position: the position is clamped.
    writeFile(path, std::string("bin\0ary", 7));
    EXPECT_EQ(reloadView(&view), 1);
    EXPECT_EQ(view.length, 7);
    EXPECT_EQ(view.isText, 0);
    EXPECT_EQ(view.position, 6);
    EXPECT_EQ(view.mode, HEX);
    // A path that cannot be opened: the view stays as it was, and says why.
    ASSERT_EQ(unlink(path.c_str()), 0);
    errno = 0;
    EXPECT_EQ(reloadView(&view), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(view.length, 7);
    EXPECT_EQ(readByte(&view, 3), 0);
    EXPECT_EQ(readByte(&view, 4), 'a');
    // A text in memory has nothing to reload.
    loadText(&view, "Help", "text\n");
    EXPECT_EQ(reloadView(&view), 0);
}

}  // namespace

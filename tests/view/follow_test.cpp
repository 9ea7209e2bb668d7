// Tests of following and reloading: growth with and without the page at the end, truncation, a log
// rotated by rename and create, an unchanged file, and R on a file that grew or turned binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "view/file_view.h"
#include "view/follow.h"
#include "view/navigation.h"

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
    int pageAtEnd;        // the page showed the old end before the growth
    int following;
    int appended;         // lines appended
    int64_t lengthAfter;  // -1: the new size
    const char* lineShown;  // the line at the top of the page afterwards
    int lastDigit;        // the byte before the new end's line feed, as the view reads it
};

TEST(Follow, GrowthIsTakenWhileFollowingAndMovesOnlyAPageThatShowedTheEnd) {
    const int64_t before = (int64_t)lines(0, 100).size();
    const GrowthCase cases[] = {
        // The page shows lines 90..99 (the end): 200 more lines move it as End does, to the last line.
        {"at the end", 1, 1, 200, -1, "line 299", '9'},
        // A few more lines still fit on that page: it stays.
        {"fits on the page", 1, 1, 5, -1, "line 90", '4'},
        // The page shows lines 0..48 of 100: it stays where it is.
        {"in the middle", 0, 1, 200, -1, "line 0", '9'},
        // Not following: the length measured at opening stays.
        {"not following", 1, 0, 200, before, "line 90", 0},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("log.txt", lines(0, 100));
        FileView view(640, 400, pixels.data());
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        view.following = c.following;
        if (c.pageAtEnd) view.position = (int64_t)lines(0, 90).size();
        ASSERT_EQ(wake(&view).changed, 0);  // unchanged: nothing to do
        append(path, lines(100, 100 + c.appended));
        FollowResult result = wake(&view);
        int64_t size = (int64_t)lines(0, 100 + c.appended).size();
        EXPECT_EQ(view.length, c.lengthAfter < 0 ? size : c.lengthAfter);
        EXPECT_EQ(result.changed, c.following);
        EXPECT_EQ(lineAt(&view, view.position), c.lineShown);
        EXPECT_EQ(readByte(&view, size - 2), c.lastDigit);
    }
}

TEST(Follow, ATruncationShrinksTheLengthAndClampsThePositionAsEndDoes) {
    TempDir dir;
    std::string path = dir.file("log.txt", lines(0, 100));
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    view.following = 1;
    view.position = (int64_t)lines(0, 90).size();
    ASSERT_EQ(truncate(path.c_str(), (int64_t)lines(0, 20).size() - 1), 0);  // lines 0..19, no last LF
    EXPECT_EQ(wake(&view).changed, 1);
    EXPECT_EQ(view.length, (int64_t)lines(0, 20).size() - 1);
    EXPECT_EQ(lineAt(&view, view.position), "line 19");
    // A log emptied and written again from the start: taken as it comes.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    wake(&view);
    EXPECT_EQ(view.length, 0);
    EXPECT_EQ(view.position, 0);
    append(path, "new start\n");
    wake(&view);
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
    EXPECT_EQ(wake(&view).changed, 1);
    EXPECT_EQ(view.length, 16);
    EXPECT_EQ(view.following, 1);
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(lineAt(&view, 0), "fresh 0");
    append(path, lines(0, 300));
    wake(&view);
    EXPECT_EQ(view.length, 16 + (int64_t)lines(0, 300).size());
    EXPECT_EQ(lineAt(&view, view.position), "line 299");
    // A path that names nothing for a while: the old file stays.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(wake(&view).changed, 0);
    EXPECT_EQ(readByte(&view, 0), 'f');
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

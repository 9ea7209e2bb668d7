// Key L in TEXT mode: the go-to-line prompt, its title the page's line, the jump to a line's start;
// nothing in the dump modes; Esc during the count; a followed file's new lines.
#include "app_fixture.h"
#include <fcntl.h>

#include <chrono>
#include <thread>

#include "view/lines.h"

namespace {

// Lines "line 1\n" .. "line N\n" (each names its own number).
std::string linesFromOne(int count) {
    std::string text;
    for (int i = 1; i <= count; i++) text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(GoToLine, LOpensThePromptWithThePagesLineAndEnterGoesToTheStartOfTheLineTyped) {
    TempDir dir;
    const std::string path = dir.file("lines.txt", linesFromOne(2000));
    struct Case {
        const char* script;
        const char* status;  // the printed status line
        const char* firstRow;
    };
    const Case cases[] = {
        {"L", "                                                              Go to line (now 1)", "line 1"},
        {"L Type:1234 Enter", "1 TEXT  02BD7/049CD  0  T", "line 1234"},
        {"L Type:1234 Enter L", "                                                          Go to line (now 1,234)",
         "line 1234"},
        {"L Type:1234 Enter Down L Type:7", "7                                                         Go to line (now 1,235)",
         "line 1235"},
        {"L Type:1 Enter", "1 TEXT  00000/049CD  0  T", "line 1"},
        {"L Type:2000 Enter", "1 TEXT  049C3/049CD  0  T", "line 2000"},
        {"L Type:2001 Enter", "1 TEXT  049C3/049CD  0  T", "line 2000"},  // past the last: the last
        {"L Type:0 Enter", "1 TEXT  00000/049CD  0  T", "line 1"},
        {"L Type:12x Enter", "1 TEXT  00000/049CD  0  T", "line 1"},  // no number: the page stays
        {"L Type:50 Esc", "1 TEXT  00000/049CD  0  T", "line 1"},
        {"F6 L", "1 HEX  00000/049CD  0  T", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
        {"F6 L Type:5", "1 HEX  00000/049CD  0  T", "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
        const FileView* view = viewer.gridViews[0];
        EXPECT_EQ(0, strncmp(view->screen + view->screenColumns, c.firstRow, strlen(c.firstRow))) << c.script;
    }
}

TEST(GoToLine, EscDuringTheCountLeavesThePageAndOpensNoPrompt) {
    TempDir dir;
    const std::string path = dir.file("big.txt");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, 16LL << 30));  // far longer than 100 ms to count
    close(fd);
    runHeadless("L Esc Yes", path.c_str());
    EXPECT_EQ(0, viewer.gridViews[0]->promptOpen);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_EQ(0, viewer.gridViews[0]->position);
    // Not counted to its end.
    const LineIndex* index = viewer.gridViews[0]->lines;
    EXPECT_TRUE(index == nullptr || index->steps < (16LL << 30) / LineStep);
}

TEST(GoToLine, AFollowedFileThatGrewHasItsNewLinesToGoTo) {
    TempDir dir;
    const std::string path = dir.file("log.txt", linesFromOne(100));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FILE* f = fopen(path.c_str(), "ab");
        const std::string more = linesFromOne(300).substr(linesFromOne(100).size());
        fwrite(more.data(), 1, more.size(), f);
        fclose(f);
    });
    // Counted before the growth and again after it.
    runHeadless("T L Esc Wait:1500 L Type:250 Enter", path.c_str());
    writer.join();
    const FileView* view = viewer.gridViews[0];
    EXPECT_EQ(0, strncmp(view->screen + view->screenColumns, "line 250\n", 8));
    EXPECT_EQ((int64_t)linesFromOne(249).size(), view->position);
}

}  // namespace

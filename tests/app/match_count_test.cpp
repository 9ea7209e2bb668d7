// "Match K of M" after N and Shift+N: the rank of the match landed on among every start in the file,
// overlapping ones included, in every mode and for every kind of pattern; the count kept, and
// cancelled.
#include "app_fixture.h"
#include <fcntl.h>

#include "view/search.h"

namespace {

TEST(MatchCount, NAndShiftNSayTheRankOfTheMatchLandedOnAmongEveryOverlappingStart) {
    TempDir dir;
    // aa starts at 1 and 2 on the first line, at 6, 7 and 8 on the second: five in all.
    const std::string path = dir.file("a.txt", "xaaay\naaaa\n");
    struct Case {
        const char* script;
        int64_t position;
        const char* status;
    };
    const Case cases[] = {
        {"F Type:aa Enter N", 6, "Match 3 of 5"},
        {"F Type:aa Enter N N", 0, "Search wrapped, match 1 of 5"},
        {"F Type:aa Enter Shift+N", 6, "Search wrapped, match 5 of 5"},
        {"F Type:aa Enter N Shift+N", 0, "Match 2 of 5"},
        {"F Type:aa Enter N Right", 6, "1 TEXT  00006/0000B  1  T"},  // until the next key
        {"F6 F Type:61 Space Type:61 Enter N", 1, "Match 1 of 5"},
        {"F6 F Type:61 Space Type:61 Enter N N N", 6, "Match 3 of 5"},
        {"F6 F Type:61 Space Type:?? Enter N N N N N N N", 9, "Match 7 of 7"},  // the last a and its LF
        {"F6 F Type:61 Space Type:?? Enter N N N N N N N N", 1, "Search wrapped, match 1 of 7"},
        {"F Tab Type:AA Enter N", 6, "Match 3 of 5"},
        {"F Tab Tab Type:a+ Enter N", 6, "Match 4 of 7"},  // a regex: every a starts a match
        {"F Tab Tab Type:^a Enter N", 6, "Match 1 of 1"},
        {"F Type:zz Enter N", 0, "Not found"},
    };
    for (const Case& c : cases) {
        runHeadless(c.script, path.c_str());
        EXPECT_EQ(c.position, viewer.gridViews[0]->position) << c.script;
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
    }
}

TEST(MatchCount, TheCountHasItsThousandsSeparatedAndIsKeptForThePatternAndTheContent) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1234567; i++) text += "ab\n";
    const std::string path = dir.file("many.txt", text);
    runHeadless("F Type:b Enter Shift+N", path.c_str());
    EXPECT_STREQ("Search wrapped, match 1,234,567 of 1,234,567", viewer.lastStatusLine);
    runHeadless("F Type:b Enter N N N", path.c_str());
    EXPECT_STREQ("Match 4 of 1,234,567", viewer.lastStatusLine);
    // The count stays with the view while the pattern and the content do; a new pattern counts anew.
    FileView* view = viewer.gridViews[0];
    EXPECT_NE(nullptr, view->matchCount);
    EXPECT_EQ(1234567, countMatches(view, nullptr, nullptr));
    setPattern(view, "ab\nab", 5);
    EXPECT_EQ(1234566, countMatches(view, nullptr, nullptr));
    EXPECT_EQ(2, matchRank(view, 3));
    EXPECT_EQ(1234566, matchRank(view, (int64_t)text.size() - 6));
}

TEST(MatchCount, AFileThatGrowsOrShrinksIsCountedAgain) {
    TempDir dir;
    const std::string path = dir.file("g.txt", "ab\nab\n");
    runHeadless("F Type:ab Enter N", path.c_str());
    EXPECT_STREQ("Match 2 of 2", viewer.lastStatusLine);
    FileView* view = viewer.gridViews[0];
    FILE* f = fopen(path.c_str(), "ab");
    fputs("ab\n", f);
    fclose(f);
    setContentLength(view, 9);  // as following does when the file grew
    EXPECT_EQ(3, countMatches(view, nullptr, nullptr));
    ASSERT_EQ(0, truncate(path.c_str(), 3));
    EXPECT_EQ(1, countMatches(view, nullptr, nullptr));
}

// A sparse file of size bytes with A at offset 1, which N in HEX finds at once.
std::string sparseWithA(const TempDir& dir, int64_t size) {
    const std::string path = dir.file("big.bin");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(0, ftruncate(fd, size));
    EXPECT_EQ(1, pwrite(fd, "A", 1, 1));
    close(fd);
    return path;
}

TEST(MatchCount, EscDuringTheCountLeavesTheLandingWithoutTheCount) {
    TempDir dir;
    const std::string path = sparseWithA(dir, 16LL << 30);
    // Yes would answer an exit question that a leftover Esc opened: none may open.
    runHeadless("F6 F Type:41 Enter N Esc Yes", path.c_str());
    EXPECT_EQ(1, viewer.gridViews[0]->position);
    EXPECT_EQ(0, viewer.exitRequested);
    EXPECT_STREQ("1 HEX  00001/400000000  0  B", viewer.lastStatusLine);
    EXPECT_EQ(nullptr, viewer.gridViews[0]->matchCount);
}

}  // namespace

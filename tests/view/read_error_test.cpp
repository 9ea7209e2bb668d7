// Tests of what the whole-content passes do with bytes that cannot be read: statistics leave them
// out of every count and say how many there are, find next and previous stop at the first of them
// in their way and leave the page where it was, and a comparison never takes two unreadable bytes
// for equal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "content/scanners.h"
#include "support/faulty_reads.h"
#include "support/temp_dir.h"
#include "view/byte_profile.h"
#include "view/compare.h"
#include "view/file_view.h"
#include "view/search.h"

namespace {

// Text lines "line NNNNN\n" of 11 bytes, 20,009 bytes in all.
std::string lines() {
    std::string s;
    for (int i = 0; s.size() < 20000; i++) {
        char line[24];
        snprintf(line, sizeof line, "line %05d\n", i);
        s += line;
    }
    return s;
}

const int64_t BadFrom = 8192, BadTo = 12288;

struct FailingFile : ::testing::Test {
    TempDir dir;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 400);
    FileView view{640, 400, pixels.data()};
    std::string bytes = lines();
    std::string path;
    void SetUp() override { path = dir.file("lines.txt", bytes); }
};

// Line feeds and words of the readable runs, each counted as a text of its own.
void countRun(const std::string& run, int64_t* feeds, int64_t* words) {
    TextCounter c = {0, 0, 1};
    countText(&c, (const uint8_t*)run.data(), (int64_t)run.size());
    *feeds += c.lineFeeds;
    *words += c.words;
}

}  // namespace

TEST_F(FailingFile, StatisticsSayHowManyBytesAreUnreadableAndLeaveThemOutOfEveryCount) {
    FaultyReads faults(path.c_str(), BadFrom, BadTo);
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    EXPECT_EQ(view.isText, 1);
    int64_t feeds = 0, words = 0;
    countRun(bytes.substr(0, BadFrom), &feeds, &words);
    countRun(bytes.substr(BadTo), &feeds, &words);
    ByteProfile profile;
    const char* text = fileStatistics(&view, &profile);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "File path: " + path + "\nFile type: TEXT\nFile size: 20009\nLines: " +
                                     std::to_string(feeds + 1) + "\nWords: " + std::to_string(words) +
                                     "\nEncoding: ASCII\nUnreadable: 4096 bytes (first at 0x02000)\n");
    int64_t expected[256] = {};
    for (size_t i = 0; i < bytes.size(); i++)
        if ((int64_t)i < BadFrom || (int64_t)i >= BadTo) expected[(uint8_t)bytes[i]]++;
    EXPECT_EQ(std::vector<int64_t>(profile.counts, profile.counts + 256), std::vector<int64_t>(expected, expected + 256));
    EXPECT_EQ(view.readError, EIO);
}

TEST_F(FailingFile, AFileThatReadsWholeHasNoUnreadableLine) {
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    const char* text = fileStatistics(&view);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).find("Unreadable"), std::string::npos);
}

TEST_F(FailingFile, FindStopsAtTheFirstUnreadableByteInItsWayAndTheViewStays) {
    FaultyReads faults(path.c_str(), BadFrom, BadTo);
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    struct Case {
        const char* pattern;
        int64_t position;
        int32_t direction;
        int32_t result;
        int64_t landed;
    };
    const std::vector<Case> cases = {
        {"line 00700", 0, +1, 1, 700 * 11},            // before the range: found
        {"line 01500", 0, +1, FindUnreadable, BadFrom},  // behind it: stopped at its first byte
        {"line 01500", 13000, +1, 1, 1500 * 11},       // from past the range: found
        {"line 00100", 15000, -1, FindUnreadable, BadTo - 1},  // backward: stopped at its last byte
        {"line 01200", 15000, -1, 1, 1200 * 11},       // backward, after the range: found
        {"line 00100", 7000, -1, 1, 100 * 11},         // backward from before it: found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.position));
        view.mode = TEXT;
        view.position = c.position;
        view.patternLength = (int32_t)strlen(c.pattern);
        memcpy(view.pattern, c.pattern, (size_t)view.patternLength);
        memset(view.patternAny, 0, sizeof view.patternAny);
        view.patternIsText = 1;
        int64_t landed = -1;
        EXPECT_EQ(findNext(&view, c.direction, nullptr, nullptr, &landed), c.result);
        EXPECT_EQ(landed, c.landed);
        if (c.result == FindUnreadable) {
            EXPECT_EQ(view.position, c.position);
        }
    }
}

TEST_F(FailingFile, TwoUnreadableCopiesAreNeverEqualNextDifferenceStopsAtTheUnreadableBytes) {
    const std::string other = dir.file("other.txt");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);  // the same bytes, the same failing range
    FileView bottom{640, 400, pixels.data()};
    Comparison c;
    {
        FaultyReads faults(path.c_str(), BadFrom, BadTo);
        ASSERT_EQ(openFile(&view, path.c_str()), 1);
        ASSERT_EQ(openFile(&bottom, other.c_str()), 1);
        ASSERT_EQ(beginComparison(&c, &view, &bottom, 640, 400, pixels.data()), 1);
        EXPECT_EQ(firstDifferenceIn(view.fd, bottom.fd, 0, 20009, nullptr, nullptr), DifferenceUnreadable);
        EXPECT_EQ(lastDifferenceIn(view.fd, bottom.fd, 0, 20009, nullptr, nullptr), DifferenceUnreadable);
        EXPECT_EQ(firstDifferenceIn(view.fd, bottom.fd, BadTo, 20009, nullptr, nullptr), NoDifference);
        view.position = 0;
        EXPECT_EQ(nextDifference(&c, +1, nullptr, nullptr), (int32_t)DifferenceUnreadable);
        EXPECT_EQ(c.unreadable.first, BadFrom);
        EXPECT_EQ(c.unreadable.error, EIO);
        EXPECT_EQ(view.position, 0);
    }
    // Read whole, the two are equal.
    EXPECT_EQ(firstDifferenceIn(view.fd, bottom.fd, 0, 20009, nullptr, nullptr), NoDifference);
    EXPECT_EQ(nextDifference(&c, +1, nullptr, nullptr), 0);
    endComparison(&c);
}

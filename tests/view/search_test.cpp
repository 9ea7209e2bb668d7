// Find next and previous over whole files: block boundaries, overlaps, the landing rules, cancelling.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <cstring>
#include <string>

#include "view/file_view.h"
#include "view/prompt.h"
#include "view/search.h"

#include "support/pattern.h"

namespace {

struct SearchFixture : ::testing::Test {
    std::string dir;
    uint32_t pixels[640 * 400];
    FileView view{640, 400, pixels};

    void SetUp() override {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillark-search-XXXXXX";
        char buffer[512];
        snprintf(buffer, sizeof buffer, "%s", pattern.c_str());
        ASSERT_NE(nullptr, mkdtemp(buffer));
        dir = buffer;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) {}
    }
    // A sparse file of the given length with the given bytes written at the given offsets.
    std::string sparse(int64_t length, std::initializer_list<std::pair<int64_t, const char*>> marks) {
        std::string path = dir + "/sparse.bin";
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ftruncate(fd, (off_t)length));
        for (const auto& mark : marks)
            EXPECT_EQ((ssize_t)strlen(mark.second), pwrite(fd, mark.second, strlen(mark.second), (off_t)mark.first));
        close(fd);
        return path;
    }
    std::string file(const std::string& bytes) {
        std::string path = dir + "/file.bin";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    int64_t forward(const char* text, int64_t from) {
        const SearchPattern pattern = makePattern(text);
        return searchForward(&view, &pattern, from, view.length, nullptr, nullptr);
    }
    int64_t backward(const char* text, int64_t before) {
        const SearchPattern pattern = makePattern(text);
        return searchBackward(&view, &pattern, 0, before, nullptr, nullptr);
    }
};

const int64_t MiB = 1 << 20;

TEST_F(SearchFixture, OccurrencesAreFoundAtTheFirstAndLastByteAndAcrossBlockBoundaries) {
    const int64_t length = 9 * MiB;
    // Forward, block k starts at k x (BlockSize - 3) for a pattern of 4 bytes.
    const int64_t straddling = BlockSize - 2;       // crosses the end of the first block
    const int64_t straddling2 = 2 * BlockSize - 5;  // crosses the end of the second
    const int64_t straddlingBack = length - BlockSize - 2;  // the first block read backward
    ASSERT_EQ(1, openFile(&view, sparse(length, {{0, "QRST"}, {straddling, "QRST"}, {straddling2, "QRST"},
                                                  {straddlingBack, "QRST"}, {length - 4, "QRST"}}).c_str()));
    struct Case {
        int direction;
        int64_t at;
        int64_t found;
    };
    const Case cases[] = {
        {+1, 0, 0},
        {+1, 1, straddling},
        {+1, straddling, straddling},
        {+1, straddling + 1, straddling2},
        {+1, straddling2 + 1, straddlingBack},
        {+1, straddlingBack + 1, length - 4},
        {+1, length - 4, length - 4},
        {+1, length - 3, SearchNotFound},
        {-1, length, length - 4},
        {-1, length - 4, straddlingBack},
        {-1, straddlingBack, straddling2},
        {-1, straddling2, straddling},
        {-1, straddling, 0},
        {-1, 1, 0},
        {-1, 0, SearchNotFound},
    };
    for (const Case& c : cases) {
        int64_t got = c.direction > 0 ? forward("QRST", c.at) : backward("QRST", c.at);
        EXPECT_EQ(c.found, got) << (c.direction > 0 ? "forward from " : "backward before ") << c.at;
    }
}

TEST_F(SearchFixture, WildcardsAndAnyCaseAreFoundAcrossBlockBoundaries) {
    const int64_t length = 3 * MiB;
    const int64_t straddling = BlockSize - 2;              // across the end of the first block forward
    const int64_t straddlingBack = length - BlockSize - 2;  // across the start of the first block backward
    ASSERT_EQ(1, openFile(&view, sparse(length, {{straddling, "QrSt"}, {straddlingBack, "QRSt"}}).c_str()));
    struct Case {
        const char* pattern;  // '?' is a wildcard
        const uint8_t* fold;
    };
    const Case cases[] = {
        {"Q?S?", nullptr}, {"??St", nullptr}, {"q?s?", asciiFold()}, {"qrst", asciiFold()},
        {"?RST", asciiFold()}, {"QRS?", asciiFold()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const SearchPattern pattern = makePattern(c.pattern, '?', c.fold);
        EXPECT_EQ(straddling, searchForward(&view, &pattern, 0, length, nullptr, nullptr));
        EXPECT_EQ(straddlingBack, searchForward(&view, &pattern, straddling + 1, length, nullptr, nullptr));
        EXPECT_EQ(SearchNotFound, searchForward(&view, &pattern, straddling + 1, straddlingBack, nullptr, nullptr));
        EXPECT_EQ(straddlingBack, searchBackward(&view, &pattern, 0, length, nullptr, nullptr));
        EXPECT_EQ(straddling, searchBackward(&view, &pattern, 0, straddlingBack, nullptr, nullptr));
        EXPECT_EQ(SearchNotFound, searchBackward(&view, &pattern, straddling + 1, straddlingBack, nullptr, nullptr));
    }
    // Wildcards alone match at every offset, to the last whole one.
    const SearchPattern any = makePattern("????", '?');
    EXPECT_EQ(straddling + 1, searchForward(&view, &any, straddling + 1, length, nullptr, nullptr));
    EXPECT_EQ(length - 4, searchBackward(&view, &any, 0, length, nullptr, nullptr));
    EXPECT_EQ(9, searchBackward(&view, &any, 0, 10, nullptr, nullptr));
}

TEST_F(SearchFixture, OverlappingOccurrencesAndPatternsLongerThanWhatRemains) {
    ASSERT_EQ(1, openFile(&view, file("xaaaay").c_str()));
    EXPECT_EQ(1, forward("aa", 0));
    EXPECT_EQ(2, forward("aa", 2));
    EXPECT_EQ(3, forward("aa", 3));
    EXPECT_EQ(SearchNotFound, forward("aa", 4));
    EXPECT_EQ(3, backward("aa", 4));
    EXPECT_EQ(2, backward("aa", 3));
    EXPECT_EQ(SearchNotFound, backward("aa", 1));
    EXPECT_EQ(SearchNotFound, forward("ayz", 0));
    EXPECT_EQ(SearchNotFound, forward("xaaaayz", 0));
    EXPECT_EQ(SearchNotFound, backward("xaaaayz", 6));
    EXPECT_EQ(0, backward("xaaaay", 1));
}

TEST_F(SearchFixture, EveryPatternLengthFindsWhatAPlainSearchFinds) {
    // Two letters, so that first and last bytes match often and the bytes between decide.
    std::mt19937 random(5);
    std::string text(6000, 'a');
    for (char& c : text) c = random() % 3 ? 'a' : 'b';
    ASSERT_EQ(1, loadText(&view, "letters", text.c_str()));
    for (size_t n = 1; n <= 63; n++) {
        for (int trial = 0; trial < 20; trial++) {
            size_t at = random() % (text.size() - n);
            std::string pattern = text.substr(at, n);
            if (trial % 4 == 0) pattern[n / 2] = 'c';  // absent
            int64_t from = random() % text.size();
            size_t expected = text.find(pattern, (size_t)from);
            int64_t want = expected == std::string::npos ? SearchNotFound : (int64_t)expected;
            ASSERT_EQ(want, forward(pattern.c_str(), from)) << n << " " << pattern << " from " << from;
            size_t last = from == 0 ? std::string::npos : text.rfind(pattern, (size_t)from - 1);
            int64_t wantBack = last == std::string::npos ? SearchNotFound : (int64_t)last;
            ASSERT_EQ(wantBack, backward(pattern.c_str(), from)) << n << " " << pattern << " before " << from;
        }
    }
}

TEST_F(SearchFixture, AnInMemoryTextIsSearchedInPlace) {
    ASSERT_EQ(1, loadText(&view, "Help", "one two\nthree two\n"));
    EXPECT_EQ(4, forward("two", 0));
    EXPECT_EQ(14, forward("two", 5));
    EXPECT_EQ(4, backward("two", 14));
}

TEST_F(SearchFixture, FindsAPatternPastFourGibibytesInASparseFileOfFive) {
    const int64_t GiB = 1024 * MiB;
    const int64_t marker = 4 * GiB + 123457;
    ASSERT_EQ(1, openFile(&view, sparse(5 * GiB, {{marker, "MARK"}}).c_str()));
    view.mode = HEX;
    view.position = 4 * GiB;
    setPattern(&view, "MARK", 4);
    EXPECT_EQ(1, findNext(&view, +1, nullptr, nullptr));
    EXPECT_EQ(marker, view.position);
    view.position = 5 * GiB - 1;
    EXPECT_EQ(1, findNext(&view, -1, nullptr, nullptr));
    EXPECT_EQ(marker, view.position);
}

struct LandingCase {
    ViewMode mode;
    int64_t position;
    int direction;
    int32_t moved;
    int64_t landed;
};

TEST_F(SearchFixture, TheViewLandsOnTheOccurrenceOrOnTheStartOfItsLineInTextMode) {
    // Line starts: 0 "key one\n", 8 "two key\n", 16 "three\n", 22 "key\n"; occurrences at 0, 12, 22.
    ASSERT_EQ(1, openFile(&view, file("key one\ntwo key\nthree\nkey\n").c_str()));
    ASSERT_EQ(1, view.isText);
    setPattern(&view, "key", 3);
    const LandingCase cases[] = {
        {TEXT, 0, +1, 1, 8},    // the occurrence at 12 is on the line that starts at 8
        {TEXT, 8, +1, 1, 22},   // the top line's own occurrence is not "next"
        {TEXT, 22, +1, FindWrapped, 0},  // nothing after the last line: on from the start
        {TEXT, 22, -1, 1, 8},
        {TEXT, 8, -1, 1, 0},
        {TEXT, 0, -1, FindWrapped, 22},  // nothing before the first: on from the end
        {HEX, 0, +1, 1, 12},
        {HEX, 12, +1, 1, 22},
        {HEX, 22, +1, FindWrapped, 0},
        {HEX, 22, -1, 1, 12},
        {HEX, 12, -1, 1, 0},
        {DEC, 5, -1, 1, 0},
        {OCT, 5, +1, 1, 12},
    };
    for (const LandingCase& c : cases) {
        view.mode = c.mode;
        view.position = c.position;
        EXPECT_EQ(c.moved, findNext(&view, c.direction, nullptr, nullptr)) << c.mode << " " << c.position;
        EXPECT_EQ(c.landed, view.position) << c.mode << " " << c.position << " " << c.direction;
    }
}

TEST_F(SearchFixture, FindGoesRoundTheContentWhenNothingLiesAheadOfThePage) {
    // Line starts: 0 "one KEY\n", 8 "two\n", 12 "three key\n"; "key" in any case at 4 and 18.
    ASSERT_EQ(1, openFile(&view, file("one KEY\ntwo\nthree key\n").c_str()));
    struct Case {
        const char* name;
        const char* pattern;
        int32_t anyCase;
        ViewMode mode;
        int64_t position;
        int direction;
        int32_t result;
        int64_t landed;
    };
    const Case cases[] = {
        {"forward past the last", "key", 1, HEX, 19, +1, FindWrapped, 4},
        {"backward before the first", "key", 1, HEX, 3, -1, FindWrapped, 18},
        {"one occurrence only, on the page: forward", "KEY", 0, HEX, 4, +1, FindWrapped, 4},
        {"one occurrence only, on the page: backward", "KEY", 0, HEX, 4, -1, FindWrapped, 4},
        {"one occurrence only, at the page's start, in TEXT", "KEY", 0, TEXT, 0, +1, FindWrapped, 0},
        {"one occurrence only, on the page's first line, in TEXT", "KEY", 0, TEXT, 0, -1, FindWrapped, 0},
        {"forward on the last line in TEXT lands on the first line", "key", 1, TEXT, 12, +1, FindWrapped, 0},
        {"backward on the first line in TEXT lands on the last line", "key", 1, TEXT, 0, -1, FindWrapped, 12},
        {"nowhere in the content", "kez", 1, HEX, 7, +1, 0, 7},
        {"nowhere in the content, backward", "kez", 1, TEXT, 8, -1, 0, 8},
        {"no going round when there is one ahead", "key", 1, HEX, 5, +1, 1, 18},
        {"exact case is kept when going round", "key", 0, HEX, 19, +1, FindWrapped, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPattern(&view, c.pattern, (int32_t)strlen(c.pattern), nullptr, c.anyCase);
        view.mode = c.mode;
        view.position = c.position;
        EXPECT_EQ(c.result, findNext(&view, c.direction, nullptr, nullptr));
        EXPECT_EQ(c.landed, view.position);
    }
}

TEST_F(SearchFixture, ATextIsFoundAsItsCharactersWhileTheUtf8FlagIsSetAndAsItsBytesOtherwise) {
    // The same words as code page 437 bytes and as UTF-8: e with acute (0x82; C3 A9), U with
    // diaeresis (0x9A; C3 9C), Sigma (0xE4; CE A3), and CF A3 (another character, made of one byte
    // of sigma, CF 83, and one of Sigma).
    const std::string content = "caf\x82 \x9a \xE4 | caf\xC3\xA9 \xCF\xA3 \xC3\x9C \xCE\xA3 \xCF\x83\n";
    ASSERT_EQ(1, openFile(&view, file(content).c_str()));
    ASSERT_EQ(1, view.isText);
    struct Case {
        const char* name;
        std::string text;  // glyph bytes, as the find prompt holds them
        int32_t anyCase, utf8;
        int64_t first, last;
    };
    const Case cases[] = {
        {"cafe with acute as UTF-8", "caf\x82", 0, 1, 11, 11},
        {"cafe with acute as its code page 437 bytes", "caf\x82", 0, 0, 0, 0},
        {"U with diaeresis exact", "\x81", 0, 1, -1, -1},
        {"u with diaeresis in any case as UTF-8", "\x81", 1, 1, 20, 20},
        {"u with diaeresis in any case as bytes", "\x81", 1, 0, 5, 5},
        {"sigma in any case as UTF-8: both cases, never the mixed bytes", "\xE5", 1, 1, 23, 26},
        {"Sigma exact as UTF-8", "\xE4", 0, 1, 23, 23},
        {"sigma in any case as bytes", "\xE5", 1, 0, 7, 7},
        {"ASCII letters fold as before", "CAF", 1, 1, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTextPattern(&view, c.text.c_str(), c.anyCase);
        view.utf8 = c.utf8;
        SearchPattern pattern;
        viewPattern(&pattern, &view);
        EXPECT_EQ(c.first, searchForward(&view, &pattern, 0, view.length, nullptr, nullptr));
        EXPECT_EQ(c.last, searchBackward(&view, &pattern, 0, view.length, nullptr, nullptr));
    }
    // A byte list is its bytes whatever the flag: 82 finds the code page 437 byte.
    setPattern(&view, "\x82", 1);
    view.utf8 = 1;
    view.mode = HEX;
    view.position = 0;
    EXPECT_EQ(1, findNext(&view, +1, nullptr, nullptr));
    EXPECT_EQ(3, view.position);
}

TEST_F(SearchFixture, ALongUtf8TextIsFoundAcrossSliceBordersBothWaysAndRound) {
    // Large enough for the whole-content passes to run on several cores. The texts of 63 glyphs
    // (189 and 188 bytes as UTF-8) straddle slice borders, and one ends at the last byte; a decoy
    // of the mixed bytes of sigma and Sigma stands before each of the any-case ones.
    const int64_t length = 9 * MiB;
    std::string boxes, sigmaBoxes, decoy, upper;
    for (int k = 0; k < 63; k++) boxes += "\xE2\x94\x80";  // the horizontal line, U+2500
    sigmaBoxes = "\xCF\x83" + boxes.substr(3);               // sigma and 62 lines
    upper = "\xCE\xA3" + boxes.substr(3);                    // Sigma and 62 lines
    decoy = "\xCF\xA3" + boxes.substr(3);
    std::string content(length, 'a');
    auto put = [&](int64_t at, const std::string& bytes) { content.replace(at, bytes.size(), bytes); };
    const int64_t a = ScanSliceSize - 100, b = 5 * ScanSliceSize - 7, c = length - (int64_t)upper.size();
    put(a - 1000, decoy);
    put(a, sigmaBoxes);
    put(b, boxes);
    put(c - 1000, decoy);
    put(c, upper);
    ASSERT_EQ(1, openFile(&view, file(content).c_str()));
    view.utf8 = 1;
    view.mode = HEX;  // lands on the match itself
    struct Case {
        std::string text;
        int32_t anyCase;
        struct Step {
            int direction;
            int32_t result;
            int64_t landed;
        };
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {std::string(63, '\xC4'), 0, {{+1, 1, b}, {+1, FindWrapped, b}, {-1, FindWrapped, b}}},
        {"\xE5" + std::string(62, '\xC4'), 1,
         {{+1, 1, a}, {+1, 1, c}, {+1, FindWrapped, a}, {-1, FindWrapped, c}, {-1, 1, a}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anyCase);
        setTextPattern(&view, k.text.c_str(), k.anyCase);
        view.position = 0;
        for (const auto& step : k.steps) {
            EXPECT_EQ(step.result, findNext(&view, step.direction, nullptr, nullptr));
            EXPECT_EQ(step.landed, view.position);
        }
    }
}

TEST_F(SearchFixture, ALargeFileIsSearchedWithWildcardsAndAnyCaseBothWaysAndRound) {
    // Large enough for the whole-content passes to run on several cores; the matches straddle
    // block borders.
    const int64_t length = 24 * MiB;
    const int64_t first = 3 * BlockSize - 2, second = 20 * MiB - 1;
    ASSERT_EQ(1, openFile(&view, sparse(length, {{first, "QrSt"}, {second, "qRsT"}}).c_str()));
    view.mode = HEX;
    const uint8_t any[4] = {0, 1, 0, 1};
    setPattern(&view, "Q?S?", 4, any, 1);
    struct Step {
        int direction;
        int32_t result;
        int64_t landed;
    };
    const Step steps[] = {{+1, 1, first}, {+1, 1, second}, {+1, FindWrapped, first},
                          {-1, FindWrapped, second}, {-1, 1, first}};
    view.position = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(step.result, findNext(&view, step.direction, nullptr, nullptr));
        EXPECT_EQ(step.landed, view.position);
    }
}

TEST_F(SearchFixture, TheProgressOfAFindThatGoesRoundRunsOnOverBothParts) {
    // Progress is asked every few tens of milliseconds: each part reads a gigabyte that is not in
    // the cache yet, far longer than that.
    const int64_t GiB = 1024 * MiB, match = GiB - MiB;
    ASSERT_EQ(1, openFile(&view, sparse(2 * GiB, {{match, "ZZZZ"}}).c_str()));
    setPattern(&view, "ZZZZ", 4);
    view.mode = HEX;
    view.position = GiB;
    std::vector<int32_t> seen;
    auto record = [](void* context, int32_t percent) {
        ((std::vector<int32_t>*)context)->push_back(percent);
        return 1;
    };
    EXPECT_EQ(FindWrapped, findNext(&view, +1, record, &seen));
    EXPECT_EQ(match, view.position);
    ASSERT_FALSE(seen.empty());
    for (size_t k = 1; k < seen.size(); k++) EXPECT_GE(seen[k], seen[k - 1]) << k;
    EXPECT_LE(seen.back(), 100);
    EXPECT_GE(seen.back(), 45);  // the first part was half of the file
}

TEST_F(SearchFixture, TextModeOfABinaryFileLandsOnTheOccurrenceItself) {
    ASSERT_EQ(1, openFile(&view, file(std::string("ab\0cd\nab", 8)).c_str()));
    ASSERT_EQ(0, view.isText);
    setPattern(&view, "ab", 2);
    view.mode = TEXT;
    view.position = 0;
    EXPECT_EQ(1, findNext(&view, +1, nullptr, nullptr));
    EXPECT_EQ(6, view.position);
}

TEST_F(SearchFixture, NoPatternDoesNothing) {
    ASSERT_EQ(1, openFile(&view, file("abc").c_str()));
    setPattern(&view, "", 0);
    EXPECT_EQ(0, findNext(&view, +1, nullptr, nullptr));
    EXPECT_EQ(0, view.position);
}

int cancelAtOnce(void* context, int32_t percent) {
    *(int32_t*)context = percent;
    return 0;
}

TEST_F(SearchFixture, ALongSearchAsksForProgressAndCanBeCancelled) {
    // Progress is asked every few tens of milliseconds: the file is far too large to be searched in
    // that time, and the search ends at the first question.
    const int64_t size = 8 * 1024 * MiB;
    ASSERT_EQ(1, openFile(&view, sparse(size, {{size - 4, "ZZZZ"}}).c_str()));
    setPattern(&view, "ZZZZ", 4);
    view.mode = HEX;
    view.position = 16;
    int32_t percent = -1;
    EXPECT_EQ((int32_t)SearchCancelled, findNext(&view, +1, cancelAtOnce, &percent));
    EXPECT_EQ(16, view.position);
    EXPECT_GE(percent, 0);
    EXPECT_LT(percent, 100);
    view.position = size - 4;  // nothing before it: the whole file is read backward
    EXPECT_EQ((int32_t)SearchCancelled, findNext(&view, -1, cancelAtOnce, &percent));
    EXPECT_EQ(size - 4, view.position);
}

}  // namespace

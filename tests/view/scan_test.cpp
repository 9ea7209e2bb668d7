// Whole-content passes in slices: the parallel results equal the sequential ones on contents built
// to hit slice borders, early stop, cancel and progress, files that shrink, a 5 GiB sparse file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/pattern.h"
#include "support/temp_dir.h"
#include "support/reference_profile.h"
#include "view/byte_profile.h"
#include "view/file_view.h"
#include "view/scan.h"
#include "content/utf8.h"

namespace {

// ---- References, written the plain way over the whole content ----

int64_t referenceFirstNonText(const std::string& s) {
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t b = (uint8_t)s[i];
        if (b < 32 && b != 9 && b != 10 && b != 13) return (int64_t)i;
    }
    return ScanNone;
}

int64_t found(size_t at) { return at == std::string::npos ? ScanNone : (int64_t)at; }

ScanCounts referenceCounts(const std::string& s) {
    ScanCounts c = {0, 0, ScanNone, 0};
    uint8_t previous = ' ';
    for (char ch : s) {
        uint8_t b = (uint8_t)ch;
        if (b == 10) c.lineFeeds++;
        if (b != 10 && b != 13 && b != 32 && (previous == 32 || previous == 10)) c.words++;
        previous = b;
    }
    return c;
}

// Starts of the pattern wholly inside begin..end - 1.
int64_t referenceForward(const std::string& s, int64_t begin, int64_t end, const std::string& p) {
    return found(s.substr(0, (size_t)end).find(p, (size_t)begin));
}

int64_t referenceBackward(const std::string& s, int64_t begin, int64_t end, const std::string& p) {
    int64_t at = found(s.substr(0, (size_t)end).rfind(p));
    return at >= begin ? at : ScanNone;
}

// ---- The same content as a file and in memory ----

struct Contents {
    TempDir dir;
    std::string bytes;
    int fd = -1;
    explicit Contents(const std::string& content) : bytes(content) {
        std::string path = dir.write("content.bin", content);
        fd = open(path.c_str(), O_RDONLY);
    }
    ~Contents() {
        if (fd >= 0) close(fd);
    }
    ScanSource file() const { return ScanSource{nullptr, fd, (int64_t)bytes.size()}; }
    ScanSource memory() const { return ScanSource{(const uint8_t*)bytes.data(), -1, (int64_t)bytes.size()}; }
};

// Every way to run a pass that the tests compare: one worker and several, slices of many sizes.
struct Way {
    int32_t workers;
    int64_t sliceSize;
};
const Way ways[] = {{1, 64}, {2, 64}, {16, 64}, {3, 1}, {4, 7}, {5, 63}, {16, 65}, {0, 0}};

std::string describe(const Way& way, int memory) {
    return "workers " + std::to_string(way.workers) + ", slices of " + std::to_string(way.sliceSize) +
           (memory ? ", in memory" : ", from the file");
}

const int64_t Slice = 64;  // the slice size the fixtures are built around

// Offsets at, just before and just after each slice border, and the first and last byte.
std::vector<int64_t> borderOffsets(int64_t length) {
    std::vector<int64_t> offsets = {0, length - 1};
    for (int64_t border = Slice; border < length; border += Slice)
        for (int64_t d = -1; d <= 1; d++) offsets.push_back(border + d);
    return offsets;
}

std::string textOf(int64_t length, uint32_t seed, const char* alphabet) {
    std::mt19937 random(seed);
    std::string s((size_t)length, 'a');
    size_t n = strlen(alphabet);
    for (char& c : s) c = alphabet[random() % n];
    return s;
}

// ---- Classification ----

TEST(Scan, ClassificationFindsTheEarliestNonTextByteAtEverySliceBorder) {
    const int64_t length = 6 * Slice + 5;
    const std::string text = textOf(length, 1, "ab \t\r\n\x7f\xe9");
    for (int64_t at : borderOffsets(length)) {
        std::string s = text;
        s[(size_t)at] = 0x01;
        if (at + 70 < length) s[(size_t)at + 70] = 0;  // a later one, in a later slice
        Contents c(s);
        for (const Way& way : ways) {
            for (int memory = 0; memory < 2; memory++) {
                ScanSource source = memory ? c.memory() : c.file();
                ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
                ScanClassification result;
                ASSERT_EQ(ScanFinished, scanClassify(&source, &control, &result));
                ASSERT_EQ(at, referenceFirstNonText(s));
                EXPECT_EQ(at, result.firstNonText) << "at " << at << ", " << describe(way, memory);
            }
        }
    }
}

TEST(Scan, ClassificationOfATextGivesItsTrueFirstAndLastLineFeeds) {
    const int64_t length = 6 * Slice + 5;
    const std::string none((size_t)length, 'x');
    struct Case {
        int64_t first, last;
    };
    std::vector<Case> cases = {{ScanNone, ScanNone}};
    for (int64_t first : borderOffsets(length))
        for (int64_t last : borderOffsets(length))
            if (first <= last) cases.push_back({first, last});
    for (const Case& k : cases) {
        std::string s = none;
        if (k.first >= 0) s[(size_t)k.first] = s[(size_t)k.last] = '\n';
        Contents c(s);
        for (const Way& way : ways) {
            ScanSource source = c.file();
            ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
            ScanClassification result;
            ASSERT_EQ(ScanFinished, scanClassify(&source, &control, &result));
            EXPECT_EQ(ScanNone, result.firstNonText);
            EXPECT_EQ(k.first, result.firstFeed) << describe(way, 0);
            EXPECT_EQ(k.last, result.lastFeed) << describe(way, 0);
        }
    }
}

TEST(Scan, AnEmptyContentIsATextWithoutLineFeeds) {
    Contents c("");
    ScanSource source = c.file();
    ScanClassification result;
    ASSERT_EQ(ScanFinished, scanClassify(&source, nullptr, &result));
    EXPECT_EQ(ScanNone, result.firstNonText);
    EXPECT_EQ(ScanNone, result.firstFeed);
    ScanCounts counts;
    ASSERT_EQ(ScanFinished, scanCount(&source, nullptr, &counts, nullptr));
    EXPECT_EQ(0, counts.lineFeeds);
    EXPECT_EQ(0, counts.words);
}

// ---- Counting ----

TEST(Scan, CountsEqualTheSequentialCountForEverySliceSizeAndWorkerCount) {
    // Separators and letters mixed so that words, blanks and line feeds fall on every border.
    const char* alphabets[] = {"ab \n", "a \r\n\t", "ab", " \n", "a  \n\r\r\n", "\n"};
    uint32_t seed = 7;
    for (const char* alphabet : alphabets) {
        for (int64_t length : {int64_t(1), Slice - 1, Slice, Slice + 1, 7 * Slice + 13}) {
            Contents c(textOf(length, seed++, alphabet));
            ScanCounts expected = referenceCounts(c.bytes);
            for (const Way& way : ways) {
                for (int memory = 0; memory < 2; memory++) {
                    ScanSource source = memory ? c.memory() : c.file();
                    ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
                    ScanCounts counts;
                    ASSERT_EQ(ScanFinished, scanCount(&source, &control, &counts, nullptr));
                    EXPECT_EQ(expected.lineFeeds, counts.lineFeeds) << describe(way, memory);
                    EXPECT_EQ(expected.words, counts.words) << "'" << c.bytes << "' " << describe(way, memory);
                }
            }
        }
    }
}

TEST(Scan, AWordAcrossASliceBorderCountsOnce) {
    // "ab" on each side of the border at 64, and a word that starts exactly on it.
    struct Case {
        int64_t at;
        const char* word;
        int64_t words;
    };
    const Case cases[] = {{Slice - 1, "ab", 1}, {Slice, "ab", 1}, {Slice - 2, "ab", 1}, {Slice - 1, "a b", 2},
                          {Slice - 1, "a\nb", 2}, {Slice - 1, "a\rb", 1}, {Slice - 1, "a\tb", 1}};
    for (const Case& k : cases) {
        std::string s((size_t)(2 * Slice), ' ');
        s.replace((size_t)k.at, strlen(k.word), k.word);
        Contents c(s);
        ScanSource source = c.file();
        ScanControl control = {Slice, 4, nullptr, nullptr};
        ScanCounts counts;
        ASSERT_EQ(ScanFinished, scanCount(&source, &control, &counts, nullptr));
        EXPECT_EQ(k.words, counts.words) << k.at << " '" << k.word << "'";
    }
}

TEST(Scan, TheUtf8CheckOfSlicesEqualsTheSequentialCheck) {
    // Well-formed sequences of every length, their pieces, overlong and surrogate forms, bytes that
    // begin nothing: mixed so that sequences are cut by every slice border.
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n"};
    const char* faults[] = {"\x80", "\xBF", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF"};
    std::mt19937 random(17);
    for (int round = 0; round < 120; round++) {
        std::string s;
        int64_t length = 1 + (int64_t)(random() % 300);
        while ((int64_t)s.size() < length) s += pieces[random() % 5];
        if (round % 3 != 0) {  // one fault somewhere (or none), maybe a second later
            for (int k = 0; k < 1 + round % 2; k++)
                s.insert(random() % (s.size() + 1), faults[random() % 10]);
        }
        if (round % 10 == 9) s.resize(s.size() - 1 - random() % 3);  // a sequence cut by the end, perhaps
        Utf8Check expected = utf8CheckStart();
        utf8CheckBlock(&expected, (const uint8_t*)s.data(), (int64_t)s.size(), 0);
        utf8CheckEnd(&expected);
        Contents c(s);
        for (const Way& way : ways) {
            ScanSource source = c.memory();
            ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
            ScanCounts counts;
            ASSERT_EQ(ScanFinished, scanCount(&source, &control, &counts, nullptr));
            ASSERT_EQ(expected.firstBad, counts.firstNotUtf8) << "round " << round << ", " << describe(way, 1);
            if (expected.firstBad < 0) {
                ASSERT_EQ(expected.multiByte, counts.multiByte) << "round " << round << ", " << describe(way, 1);
            }
        }
    }
}

TEST(Scan, TheProfileOfSlicesEqualsTheSequentialProfile) {
    // Segments of 1 byte (a content under 512 bytes), of a few bytes, and of more than a slice;
    // zeros, text and random bytes in stretches, so that entropy and classes differ by segment.
    for (int64_t length : {int64_t(1), int64_t(300), int64_t(512), int64_t(5 * 512 + 3), int64_t(70 * 512 + 11)}) {
        std::string s = textOf(length, (uint32_t)length, "ab \n");
        std::mt19937 random(5);
        for (int64_t i = length / 3; i < length / 2; i++) s[(size_t)i] = (char)random();
        for (int64_t i = length / 2; i < 2 * length / 3; i++) s[(size_t)i] = 0;
        Contents c(s);
        const ByteProfile expected = referenceProfile(s);
        for (const Way& way : ways) {
            ScanSource source = c.file();
            ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
            ByteProfile profile;
            ASSERT_EQ(ScanFinished, scanCount(&source, &control, nullptr, &profile));
            EXPECT_EQ(expected.length, profile.length);
            ASSERT_EQ(expected.segmentCount, profile.segmentCount) << length;
            for (int v = 0; v < 256; v++) ASSERT_EQ(expected.counts[v], profile.counts[v]) << v;
            for (int32_t k = 0; k < profile.segmentCount; k++) {
                ASSERT_EQ(expected.entropy[k], profile.entropy[k]) << "segment " << k << " of " << length << ", "
                                                                   << describe(way, 0);
                ASSERT_EQ(expected.mainClass[k], profile.mainClass[k]) << "segment " << k;
            }
        }
    }
}

// ---- Finding ----

TEST(Scan, FindGivesTheFirstAndLastMatchAtAndAcrossEverySliceBorder) {
    const std::string pattern = "abcab";
    const int64_t length = 6 * Slice + 5;
    // A background of near misses: every prefix of the pattern, never the whole.
    std::string background;
    while ((int64_t)background.size() < length) background += "abca-abc-ab-a-";
    background.resize((size_t)length);
    std::vector<int64_t> starts = {0, length - 5};
    for (int64_t border = Slice; border < length; border += Slice)
        for (int64_t d = -5; d <= 1; d++) starts.push_back(border + d);  // -4..-1 straddle the border
    for (int64_t at : starts) {
        if (at < 0 || at + 5 > length) continue;
        std::string s = background;
        s.replace((size_t)at, 5, pattern);
        Contents c(s);
        for (const Way& way : ways) {
            for (int memory = 0; memory < 2; memory++) {
                ScanSource source = memory ? c.memory() : c.file();
                ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
                const SearchPattern p = makePattern(pattern);
                EXPECT_EQ(referenceForward(s, 0, length, pattern), scanFindForward(&source, 0, length, &p, &control))
                    << "at " << at << ", " << describe(way, memory);
                EXPECT_EQ(referenceBackward(s, 0, length, pattern), scanFindBackward(&source, 0, length, &p, &control))
                    << "at " << at << ", " << describe(way, memory);
            }
        }
    }
}

TEST(Scan, FindStaysInsideItsRangeAndGivesTheEarliestOfManyMatches) {
    const std::string s = textOf(9 * Slice, 3, "aab");
    Contents c(s);
    const char* patterns[] = {"a", "ab", "aab", "baaba", "bbbb", "abaabaabab"};
    const int64_t length = (int64_t)s.size();
    const int64_t bounds[][2] = {{0, length}, {1, length}, {Slice - 2, Slice + 3}, {Slice, 3 * Slice + 1},
                                 {100, 101}, {length - 3, length}, {5, 5}};
    for (const char* text : patterns) {
        std::string pattern = text;
        const SearchPattern p = makePattern(pattern);
        for (const auto& range : bounds) {
            for (const Way& way : ways) {
                ScanSource source = c.file();
                ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
                EXPECT_EQ(referenceForward(s, range[0], range[1], pattern),
                          scanFindForward(&source, range[0], range[1], &p, &control))
                    << text << " in " << range[0] << ".." << range[1] << ", " << describe(way, 0);
                EXPECT_EQ(referenceBackward(s, range[0], range[1], pattern),
                          scanFindBackward(&source, range[0], range[1], &p, &control))
                    << text << " in " << range[0] << ".." << range[1] << ", " << describe(way, 0);
            }
        }
    }
}

// The starts of the 4-byte pattern in s, read plainly: every start, every byte, '?' any byte,
// letters in any case.
std::vector<int64_t> anyCaseMatches(const std::string& s, const char* pattern) {
    std::vector<int64_t> matches;
    for (size_t i = 0; i + 4 <= s.size(); i++) {
        int ok = 1;
        for (size_t j = 0; j < 4 && ok; j++) ok = pattern[j] == '?' || tolower((unsigned char)s[i + j]) == tolower(pattern[j]);
        if (ok) matches.push_back((int64_t)i);
    }
    return matches;
}

TEST(Scan, FindHonoursWildcardsAndAnyCaseAtAndAcrossEverySliceBorder) {
    // "aB?d" in any case, the wildcard in the middle; "?bcD" and "ABC?" with it at either end. The
    // background repeats each pattern's near misses (one byte of it changed) and holds no match.
    struct Case {
        const char* pattern;
        const char* match;  // placed in the background
    };
    const Case cases[] = {{"aB?d", "AbXD"}, {"?bcD", "xBCd"}, {"ABC?", "abcY"}, {"????", "wxyz"}};
    const int64_t length = 4 * Slice + 7;
    for (const Case& k : cases) {
        const SearchPattern p = makePattern(k.pattern, '?', asciiFold());
        std::string misses = ".";  // wildcards alone match everywhere anyway
        for (int j = 0; j < 4; j++) {
            if (k.pattern[j] == '?') continue;
            std::string miss = k.match;
            miss[(size_t)j] = '-';
            misses += miss + ".";
        }
        std::string background;
        while ((int64_t)background.size() < length) background += misses;
        background.resize((size_t)length);
        if (strcmp(k.pattern, "????") != 0) {
            ASSERT_TRUE(anyCaseMatches(background, k.pattern).empty()) << k.pattern;
        }
        for (int64_t border = Slice; border < length; border += Slice) {
            for (int64_t at = border - 4; at <= border; at++) {
                std::string s = background;
                s.replace((size_t)at, 4, k.match);
                const std::vector<int64_t> matches = anyCaseMatches(s, k.pattern);
                ASSERT_FALSE(matches.empty());
                Contents c(s);
                for (const Way& way : ways) {
                    ScanSource source = c.file();
                    ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
                    EXPECT_EQ(matches.front(), scanFindForward(&source, 0, length, &p, &control))
                        << k.pattern << " at " << at << ", " << describe(way, 0);
                    EXPECT_EQ(matches.back(), scanFindBackward(&source, 0, length, &p, &control))
                        << k.pattern << " at " << at << ", " << describe(way, 0);
                }
            }
        }
    }
}

// ---- A file that shrinks ----

TEST(Scan, BytesAFileNoLongerHasReadAsZeros) {
    const int64_t length = 20 * Slice;
    std::string s = textOf(length, 11, "ab \n");
    s.replace((size_t)(length - 10), 5, "QRSTU");
    Contents c(s);
    // The file is cut after its length was measured: the rest reads as zeros, as the window shows it.
    ASSERT_EQ(0, truncate((c.dir.path + "/content.bin").c_str(), (off_t)(length / 2 + 3)));
    std::string seen = s.substr(0, (size_t)(length / 2 + 3)) + std::string((size_t)(length / 2 - 3), '\0');
    ScanSource source = c.file();  // still of the old length
    for (const Way& way : ways) {
        ScanControl control = {way.sliceSize, way.workers, nullptr, nullptr};
        ScanClassification classes;
        ASSERT_EQ(ScanFinished, scanClassify(&source, &control, &classes));
        EXPECT_EQ(length / 2 + 3, classes.firstNonText) << describe(way, 0);
        ScanCounts counts;
        ASSERT_EQ(ScanFinished, scanCount(&source, &control, &counts, nullptr));
        EXPECT_EQ(referenceCounts(seen).lineFeeds, counts.lineFeeds) << describe(way, 0);
        EXPECT_EQ(referenceCounts(seen).words, counts.words) << describe(way, 0);
        const SearchPattern qrstu = makePattern("QRSTU"), zeros = makePattern(std::string(3, '\0'));
        EXPECT_EQ(ScanNone, scanFindForward(&source, 0, length, &qrstu, &control));
        EXPECT_EQ(length / 2 + 3, scanFindForward(&source, 0, length, &zeros, &control)) << describe(way, 0);
        EXPECT_EQ(length - 3, scanFindBackward(&source, 0, length, &zeros, &control)) << describe(way, 0);
    }
}

// ---- Early stop, cancel, progress ----

// Records the slices a pass visits; slices listed in hits report a hit.
struct Recorder {
    std::atomic<int32_t> visits[4096];
    int64_t hitSlice[ScanMaxWorkers];
    std::vector<int64_t> hits;
    int32_t sleepUs = 0;
    Recorder() {
        for (auto& v : visits) v.store(0);
        for (int64_t& h : hitSlice) h = -1;
    }
};

int recordSlice(void* context, const ScanSlice* slice) {
    Recorder* r = (Recorder*)context;
    r->visits[slice->index].fetch_add(1);
    if (r->sleepUs) usleep((useconds_t)r->sleepUs);
    for (int64_t h : r->hits) {
        if (h == slice->index) {
            r->hitSlice[slice->worker] = slice->index;
            return 1;
        }
    }
    return 0;
}

ScanPass recorderPass(Recorder* r, int64_t slices, int32_t backward) {
    static const uint8_t zeros[4096] = {};
    ScanPass pass = {};
    pass.sources[0] = ScanSource{zeros, -1, slices};
    pass.sourceCount = 1;
    pass.begin = 0;
    pass.end = slices;
    pass.backward = backward;
    pass.visit = recordSlice;
    pass.context = r;
    return pass;
}

TEST(Scan, TheEarliestHitInThePassOrderWinsAndEverySliceBeforeItIsVisitedOnce) {
    struct Case {
        int32_t backward;
        std::vector<int64_t> hits;
        int64_t winner;
    };
    const Case cases[] = {
        {0, {900, 10, 11, 50}, 10},
        {0, {0}, 0},
        {0, {3999}, 3999},
        {1, {5, 3000, 2999, 100}, 3000},
        {1, {3999}, 3999},
    };
    for (const Case& k : cases) {
        for (int32_t workers : {1, 2, 16}) {
            Recorder r;
            r.hits = k.hits;
            ScanPass pass = recorderPass(&r, 4000, k.backward);
            ScanControl control = {1, workers, nullptr, nullptr};
            int32_t worker = -1;
            ASSERT_EQ(ScanFound, scanRun(&pass, &control, &worker));
            ASSERT_GE(worker, 0);
            EXPECT_EQ(k.winner, r.hitSlice[worker]) << "workers " << workers;
            for (int64_t i = 0; i < 4000; i++) {
                int before = k.backward ? i >= k.winner : i <= k.winner;
                // One worker takes the slices strictly in order: nothing after the hit is read.
                int32_t most = before ? 1 : workers == 1 ? 0 : 1, least = before ? 1 : 0;
                ASSERT_LE(least, r.visits[i].load()) << "slice " << i << ", workers " << workers;
                ASSERT_GE(most, r.visits[i].load()) << "slice " << i << ", workers " << workers;
            }
        }
    }
}

struct Watch {
    std::vector<int32_t> percents;
    int32_t cancelAfter;  // calls before it cancels
};

int watchProgress(void* context, int32_t percent) {
    Watch* w = (Watch*)context;
    w->percents.push_back(percent);
    return (int32_t)w->percents.size() < w->cancelAfter;
}

TEST(Scan, ProgressIsAskedWhileAPassRunsAndCanCancelIt) {
    for (int32_t workers : {1, 4}) {
        // Slow slices: 2,000 of 1 ms take far longer than one poll.
        Recorder r;
        r.sleepUs = 1000;
        ScanPass pass = recorderPass(&r, 2000, 0);
        Watch watch = {{}, 2};
        ScanControl control = {1, workers, watchProgress, &watch};
        EXPECT_EQ(ScanCancelled, scanRun(&pass, &control, nullptr)) << "workers " << workers;
        EXPECT_EQ(2u, watch.percents.size());
        int64_t visited = 0;
        for (int64_t i = 0; i < 2000; i++) visited += r.visits[i].load();
        EXPECT_LT(visited, 2000) << "workers " << workers;
        for (size_t i = 0; i < watch.percents.size(); i++) {
            EXPECT_LE(0, watch.percents[i]);
            EXPECT_GE(100, watch.percents[i]);
            if (i > 0) {
                EXPECT_LE(watch.percents[i - 1], watch.percents[i]);
            }
        }
    }
    // Not cancelled, the same kind of pass visits everything.
    Recorder r;
    r.sleepUs = 100;
    ScanPass pass = recorderPass(&r, 1000, 0);
    Watch watch = {{}, 1 << 30};
    ScanControl control = {1, 4, watchProgress, &watch};
    EXPECT_EQ(ScanFinished, scanRun(&pass, &control, nullptr));
    for (int64_t i = 0; i < 1000; i++) ASSERT_EQ(1, r.visits[i].load());
}

// A pass started by a progress callback (a frame drawn during a long pass may start one) runs on the
// calling thread and gives its full result.
struct Nested {
    ScanCounts counts;
    ScanStatus status;
    int32_t calls;
};

// The first call comes before the pass begins, when no pass runs yet; the second, while the workers
// run the outer pass, starts the nested one.
int nestedProgress(void* context, int32_t) {
    Nested* n = (Nested*)context;
    if (n->calls++ == 1) {
        static const char text[] = "one two\nthree";
        ScanSource source = {(const uint8_t*)text, -1, (int64_t)strlen(text)};
        ScanControl control = {2, 4, nullptr, nullptr};
        n->status = scanCount(&source, &control, &n->counts, nullptr);
    }
    return 1;
}

TEST(Scan, APassStartedFromAProgressCallbackRunsOnTheCallingThread) {
    Recorder r;
    r.sleepUs = 1000;  // 200 slices on at most 4 workers: at least 50 ms, two progress questions
    ScanPass pass = recorderPass(&r, 200, 0);
    Nested nested = {{0, 0, ScanNone, 0}, ScanFailed, 0};
    ScanControl control = {1, 4, nestedProgress, &nested};
    EXPECT_EQ(ScanFinished, scanRun(&pass, &control, nullptr));
    for (int64_t i = 0; i < 200; i++) ASSERT_EQ(1, r.visits[i].load()) << i;
    ASSERT_GE(nested.calls, 2);
    EXPECT_EQ(ScanFinished, nested.status);
    EXPECT_EQ(1, nested.counts.lineFeeds);
    EXPECT_EQ(3, nested.counts.words);
}

TEST(Scan, ThePoolHasOneWorkerAProcessorAtMostSixteen) {
    int32_t workers = scanWorkers();
    EXPECT_GE(workers, 1);
    EXPECT_LE(workers, ScanMaxWorkers);
    cpu_set_t set;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
    int32_t processors = CPU_COUNT(&set);
    EXPECT_EQ(processors < ScanMaxWorkers ? processors : ScanMaxWorkers, workers);
}

// ---- The views' passes cancelled ----

int cancelAtOnce(void*, int32_t) { return 0; }

TEST(Scan, ACancelledOpenLeavesTheViewAsItWasAndACancelledCountGivesNoText) {
    TempDir dir;
    std::string first = dir.write("first.txt", "one two\nthree\n");
    std::string second = dir.write("second.bin", std::string("\x01\x02", 2));
    uint32_t pixels[640 * 400];
    FileView view(640, 400, pixels);
    ASSERT_EQ(1, openFile(&view, first.c_str()));
    view.position = 5;
    errno = 0;
    EXPECT_EQ(0, openFile(&view, second.c_str(), cancelAtOnce, nullptr));
    EXPECT_EQ(ECANCELED, errno);
    EXPECT_STREQ(first.c_str(), view.path);
    EXPECT_EQ(14, view.length);
    EXPECT_EQ(1, view.isText);
    EXPECT_EQ(5, view.position);
    EXPECT_EQ('t', readByte(&view, 4));
    // The count: no text.
    ByteProfile profile = {};
    EXPECT_EQ(nullptr, fileStatistics(&view, &profile, cancelAtOnce, nullptr));
    const char* text = fileStatistics(&view, &profile, nullptr, nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_NE(nullptr, strstr(text, "Lines: 3\nWords: 3\n")) << text;
    EXPECT_EQ(14, profile.length);
    // A help text in memory is counted by the same pass.
    ASSERT_EQ(1, loadText(&view, "Help", "a b\nc"));
    text = fileStatistics(&view, nullptr, nullptr, nullptr);
    EXPECT_STREQ("File path: Help\nFile type: TEXT\nFile size: 5\nLines: 2\nWords: 3\nEncoding: ASCII\n", text);
}

// ---- A 5 GiB sparse file ----

TEST(Scan, ASparseFileOf5GiBIsScannedWithMarkersPast4GiB) {
    TempDir dir;
    const int64_t size = int64_t(5) << 30;
    const int64_t marker = (int64_t(4) << 30) + 12345;
    std::string path = dir.writeSparse("sparse.bin", size, marker, "\nMARKER word\n");
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ScanSource source = {nullptr, fd, size};
    ScanClassification classes;
    ASSERT_EQ(ScanFinished, scanClassify(&source, nullptr, &classes));
    EXPECT_EQ(0, classes.firstNonText);  // the zeros: binary at once
    // The zeros before the marker are one word, the two of the marker two more, the zeros after it
    // the fourth.
    ScanCounts counts;
    ASSERT_EQ(ScanFinished, scanCount(&source, nullptr, &counts, nullptr));
    EXPECT_EQ(2, counts.lineFeeds);
    EXPECT_EQ(4, counts.words);
    const SearchPattern p = makePattern("MARKER");
    EXPECT_EQ(marker + 1, scanFindForward(&source, 0, size, &p, nullptr));
    EXPECT_EQ(marker + 1, scanFindBackward(&source, 0, size, &p, nullptr));
    EXPECT_EQ(ScanNone, scanFindForward(&source, marker + 2, size, &p, nullptr));
    close(fd);
}

}  // namespace

// The byte profile: segments of a content, counts, entropy and main class as the statistics pass
// makes them, and the segments that differ while comparing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/reference_profile.h"
#include "support/temp_dir.h"
#include "view/byte_profile.h"
#include "view/compare.h"
#include "view/file_view.h"
#include "view/scan.h"

namespace {

std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = (char)(gen() & 0xFF);
    return s;
}

// The profile the statistics pass makes of the bytes.
ByteProfile profileOf(const std::string& bytes) {
    ScanSource source = {(const uint8_t*)bytes.data(), -1, (int64_t)bytes.size()};
    ByteProfile profile;
    EXPECT_EQ(ScanFinished, scanCount(&source, nullptr, nullptr, &profile));
    return profile;
}

// An entropy is stored as 0 to 255 for 0 to 8 bits: 255 is 8 bits, 249 about 7.81.
double bits(uint8_t value) { return value * 8.0 / 255.0; }

TEST(ByteProfile, SegmentsCoverTheContentInOrderAndDifferInSizeByAtMostOne) {
    const int64_t lengths[] = {1, 2, 5, 511, 512, 513, 1000, 65537, ((int64_t)1 << 40) + 7};
    for (int64_t length : lengths) {
        const int32_t n = segmentCountFor(length);
        EXPECT_EQ(length < 512 ? length : 512, n);
        EXPECT_EQ(0, segmentStart(length, n, 0));
        EXPECT_EQ(length, segmentStart(length, n, n));
        // For 1,000 bytes in 512 segments small is 1: 488 segments have 2 bytes and 24 have 1.
        const int64_t small = length / n;
        for (int32_t s = 0; s < n; s++) {
            int64_t start = segmentStart(length, n, s), end = segmentStart(length, n, s + 1);
            EXPECT_TRUE(end - start == small || end - start == small + 1) << length << " " << s;
            EXPECT_EQ(s, segmentOf(length, n, start)) << length << " " << s;
            EXPECT_EQ(s, segmentOf(length, n, end - 1)) << length << " " << s;
        }
    }
    // Checked outside the loop, as zero segments would make length / n divide by zero.
    EXPECT_EQ(0, segmentCountFor(0));
}

TEST(ByteProfile, AFileOfOneValueHasOneCountAndNoEntropy) {
    for (int value : {0x00, 0x41, 0xFF}) {
        ByteProfile p = profileOf(std::string(100000, (char)value));
        for (int v = 0; v < 256; v++) EXPECT_EQ(v == value ? 100000 : 0, p.counts[v]) << value;
        ASSERT_EQ(512, p.segmentCount);
        const uint8_t cls = value == 0 ? SegmentZero : value == 0x41 ? SegmentText : SegmentOther;
        for (int32_t s = 0; s < 512; s++) {
            EXPECT_EQ(0, p.entropy[s]);
            EXPECT_EQ(cls, p.mainClass[s]);
        }
    }
}

TEST(ByteProfile, EveryValueOnceInEachSegmentIsEightBits) {
    std::string bytes;
    for (int i = 0; i < 512 * 256; i++) bytes += (char)(i & 0xFF);  // segments of 256 bytes
    ByteProfile p = profileOf(bytes);
    for (int v = 0; v < 256; v++) EXPECT_EQ(512, p.counts[v]);
    for (int32_t s = 0; s < 512; s++) EXPECT_EQ(255, p.entropy[s]) << s;

    // All 256 values once: 256 segments of one byte, each of one value.
    ByteProfile once = profileOf(bytes.substr(0, 256));
    // With one byte a segment, segment v holds just the value v, so mainClass can be read by byte
    // value below: tab and space are text, backspace and 127 are not.
    ASSERT_EQ(256, once.segmentCount);
    for (int v = 0; v < 256; v++) {
        EXPECT_EQ(1, once.counts[v]);
        EXPECT_EQ(0, once.entropy[v]);
    }
    EXPECT_EQ(SegmentZero, once.mainClass[0]);
    EXPECT_EQ(SegmentText, once.mainClass[9]);
    EXPECT_EQ(SegmentOther, once.mainClass[8]);
    EXPECT_EQ(SegmentText, once.mainClass[' ']);
    EXPECT_EQ(SegmentOther, once.mainClass[127]);
    EXPECT_EQ(SegmentOther, once.mainClass[200]);
}

// {3, 1} gives 0.75 * log2(4/3) + 0.25 * 2 = 0.811278 bits, stored as 25.86 rounded to 26. Only
// proportions count, so four fives are 2 bits, and no counts at all must give 0.
TEST(ByteProfile, EntropyOfKnownMixes) {
    struct Case {
        std::vector<int64_t> counts;  // of values 0, 1, 2, ...
        double bits;
    } cases[] = {
        {{1, 1}, 1.0},
        {{5, 5, 5, 5}, 2.0},
        {{3, 1}, 0.811278},
        {{7}, 0.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        int64_t counts[256] = {};
        for (size_t i = 0; i < c.counts.size(); i++) counts[i] = c.counts[i];
        EXPECT_EQ(std::lround(c.bits * 255 / 8), entropyValue(counts)) << c.bits;
    }
}

TEST(ByteProfile, ZerosThenRandomBytesAreNoEntropyThenNearlyEight) {
    // Each segment of this 1 MiB has 2,048 bytes, so the halves meet exactly at the start of
    // segment 256 and no segment mixes them.
    std::string bytes = std::string(1 << 19, '\0') + randomBytes(1 << 19, 7);
    ByteProfile p = profileOf(bytes);
    for (int32_t s = 0; s < 256; s++) {
        EXPECT_EQ(0, p.entropy[s]) << s;
        EXPECT_EQ(SegmentZero, p.mainClass[s]) << s;
    }
    for (int32_t s = 256; s < 512; s++) {
        EXPECT_GT(bits(p.entropy[s]), 7.8) << s;  // 2,048 random bytes a segment
        EXPECT_EQ(SegmentOther, p.mainClass[s]) << s;
    }
    int64_t total = 0;
    for (int v = 0; v < 256; v++) total += p.counts[v];
    EXPECT_EQ((int64_t)bytes.size(), total);
}

TEST(ByteProfile, AFileSmallerThanTheStripHasASegmentForEachByte) {
    // The length 3 is given because the literal begins with a zero byte, at which a plain
    // conversion would stop.
    ByteProfile p = profileOf(std::string("\0A\xC8", 3));
    ASSERT_EQ(3, p.segmentCount);
    EXPECT_EQ(SegmentZero, p.mainClass[0]);
    EXPECT_EQ(SegmentText, p.mainClass[1]);
    EXPECT_EQ(SegmentOther, p.mainClass[2]);
    ByteProfile empty = profileOf("");
    EXPECT_EQ(0, empty.segmentCount);
    for (int v = 0; v < 256; v++) EXPECT_EQ(0, empty.counts[v]);
}

TEST(ByteProfile, TheStatisticsPassFillsTheProfileOfTextAndBinaryFilesAndKeepsItsText) {
    TempDir dir;
    const std::string contents[] = {"two words\nand more\n", std::string("bin\0ary", 7) + randomBytes(300000, 4)};
    for (const std::string& content : contents) {
        std::string path = dir.file("f", content);
        FileView view(640, 400, nullptr);
        ASSERT_EQ(1, openFile(&view, path.c_str()));
        std::string plain = fileStatistics(&view);
        ByteProfile profile;
        // Starts from a value that is not zero, so that a field the pass leaves unset, even for
        // segments past segmentCount, differs from the zeroed reference in the memcmp.
        memset(&profile, 0xAB, sizeof profile);
        EXPECT_EQ(plain, std::string(fileStatistics(&view, &profile)));
        ByteProfile expected = referenceProfile(content);
        EXPECT_EQ(0, memcmp(&expected, &profile, sizeof profile)) << content.size();
    }
}

TEST(ByteProfile, TheProfileOfAFileThatShrankIsThatOfWhatIsLeft) {
    TempDir dir;
    std::string content = randomBytes(400000, 5);
    std::string path = dir.file("f", content);
    FileView view(640, 400, nullptr);
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    // The file is cut after the view has opened it at 400,000 bytes. The profile must go by the
    // bytes that are left: segments of 585 or 586 bytes, not the 781 or 782 of the old size.
    ASSERT_EQ(0, truncate(path.c_str(), 300000));
    ByteProfile profile;
    fileStatistics(&view, &profile);
    ByteProfile expected = referenceProfile(content.substr(0, 300000));
    EXPECT_EQ(0, memcmp(&expected, &profile, sizeof profile));
}

// Two files compared: the segments of the top one that hold a differing byte, or bytes the bottom
// one does not have, are marked; progress can cancel.
TEST(ByteProfile, DifferencesMarkTheSegmentsOfTheTopViewThatHoldThem) {
    TempDir dir;
    const std::string a = randomBytes(102400, 8);  // segments of 200 bytes
    std::string changed = a;
    // Inverting all bits makes sure that the byte differs. Offsets 5000, 5001 and 5199 all lie in
    // segment 25, 0 in segment 0 and 102399 in segment 511.
    for (size_t at : {0, 5000, 5001, 5199, 102399}) changed[at] = (char)~changed[at];
    // A bottom of 80,000 bytes ends where segment 400 starts; one of 5,100 ends inside segment 25,
    // which is then marked for both reasons. Bytes that only the bottom has belong to no segment
    // of the top and mark nothing.
    struct Case {
        std::string bottom;
        std::vector<int32_t> marked;  // the marked segments; -n: all from n on
    } cases[] = {
        {a, {}},
        {changed, {0, 25, 511}},
        {a.substr(0, 80000), {-400}},
        {a + "more", {}},
        {changed.substr(0, 5100), {0, 25, -25}},
    };
    FileView top(640, 400, nullptr);
    ASSERT_EQ(1, openFile(&top, dir.file("a", a).c_str()));
    ByteProfile profile;
    fileStatistics(&top, &profile);
    for (const Case& c : cases) {
        FileView bottom(640, 400, nullptr);
        ASSERT_EQ(1, openFile(&bottom, dir.file("b", c.bottom).c_str()));
        Comparison comparison;
        comparison.top = &top;
        comparison.bottom = &bottom;
        // One profile serves all the cases, so each call must clear the marks of the one before:
        // after the short bottom marks 400 and up, the longer one expects none.
        ASSERT_EQ(1, markDifferences(&profile, &comparison, nullptr, nullptr));
        // This tells that the comparison was made, not that it found something: it is 1 for
        // identical files too.
        EXPECT_EQ(1, profile.hasDifferences);
        std::vector<int32_t> marked;
        for (int32_t s = 0; s < 512; s++)
            if (profile.differs[s]) marked.push_back(s);
        std::vector<int32_t> expected;
        for (int32_t s : c.marked) {
            if (s >= 0) expected.push_back(s);
            // Runs only for a negative s and lists -s to 511. The check of the last entry keeps 25
            // from being listed twice for {0, 25, -25}.
            for (int32_t t = -s; s < 0 && t < 512; t++)
                if (expected.empty() || expected.back() < t) expected.push_back(t);
        }
        EXPECT_EQ(expected, marked) << c.bottom.size();
    }
    // A progress that cancels at once (asked within tens of milliseconds of a scan far longer than
    // that): no marks.
    Comparison comparison;
    // Both files get the same contents, so no difference can end the scan early and only the
    // progress stops it.
    const int64_t size = 16LL << 30;
    FileView bigTop(640, 400, nullptr), bigBottom(640, 400, nullptr);
    ASSERT_EQ(1, openFile(&bigTop, dir.writeSparse("c", size, size - 1, "c").c_str()));
    ASSERT_EQ(1, openFile(&bigBottom, dir.writeSparse("d", size, size - 1, "c").c_str()));
    // The length and segment count are set by hand, which spares a statistics pass over 16 GiB.
    // The zeroed rest lets the last check show that a cancelled scan leaves hasDifferences at 0.
    ByteProfile bigProfile = {};
    bigProfile.length = size;
    bigProfile.segmentCount = segmentCountFor(size);
    comparison.top = &bigTop;
    comparison.bottom = &bigBottom;
    auto cancel = [](void*, int32_t) { return 0; };
    EXPECT_EQ((int32_t)SearchCancelled, markDifferences(&bigProfile, &comparison, cancel, nullptr));
    EXPECT_EQ(0, bigProfile.hasDifferences);
}

}  // namespace

// Tests that nothing takes the fill of an unreadable piece for bytes of the file: the byte searches
// behind the line steps, find next and previous with exact patterns and regular expressions, the
// match count and rank, the inspector's fields, and a comparison's page marks, difference runs,
// differing segments and alignment, over a file whose reads of one piece fail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/faulty_reads.h"
#include "support/temp_dir.h"
#include "view/byte_profile.h"
#include "view/compare.h"
#include "view/navigation.h"
#include "view/file_view.h"
#include "view/inspect.h"
#include "view/prompt.h"
#include "view/search.h"

namespace {

// 300,000 bytes of lines "line NNNNN\n" with the only two pairs of 0xB1 at 2,000 and 280,000; the
// piece 139,264..143,359 cannot be read.
const int64_t Size = 300000, BadFrom = 139264, BadTo = 143360, FirstPair = 2000, SecondPair = 280000;

std::string fixture() {
    std::string s;
    for (int i = 0; (int64_t)s.size() < Size; i++) {
        char line[24];
        snprintf(line, sizeof line, "line %05d\n", i);
        s += line;
    }
    s.resize((size_t)Size);
    for (int64_t at : {FirstPair, SecondPair}) s[(size_t)at] = s[(size_t)at + 1] = '\xB1';
    return s;
}

struct UnreadablePiece : ::testing::Test {
    TempDir dir;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 400);
    FileView view{640, 400, pixels.data()};
    std::string path = dir.file("f.txt", fixture());
    FaultyReads faults{path.c_str(), BadFrom, BadTo};
    void SetUp() override { ASSERT_EQ(openFile(&view, path.c_str()), 1); }
};

}  // namespace

TEST_F(UnreadablePiece, TheByteSearchesNeverFindTheFillOfTheUnreadablePiece) {
    // Through the windows and, past 128 KiB of them, through block reads; forward and backward.
    struct Case {
        int64_t from, to;
        int32_t forward;
        int64_t found;
    };
    const Case cases[] = {
        {0, Size, 1, FirstPair},
        {3000, Size, 1, SecondPair},        // windows, then blocks that hold the piece
        {135000, Size, 1, SecondPair},      // the windows hold it
        {140000, Size, 1, SecondPair},      // from inside it
        {3000, BadTo, 1, -1},               // nothing but the fill
        {Size - 1, 0, 0, SecondPair + 1},
        {SecondPair - 1, 0, 0, FirstPair + 1},  // windows, then blocks that hold the piece
        {150000, 0, 0, FirstPair + 1},      // the windows hold it
        {BadTo - 1, 0, 0, FirstPair + 1},   // from inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.forward ? " forward" : " backward"));
        view.forwardMemo.valid = view.backwardMemo.valid = 0;
        EXPECT_EQ(c.forward ? findByteForward(&view, c.from, c.to, 0xB1) : findByteBackward(&view, c.from, 0xB1),
                  c.found);
    }
    EXPECT_EQ(findByteOrZeroForward(&view, 3000, Size, 0xB1), SecondPair);
    EXPECT_EQ(view.readError, EIO);
    EXPECT_EQ(view.readErrorAt, BadFrom);
}

TEST_F(UnreadablePiece, ANeedleOfTheFillsValueIsNeitherFoundNorCountedInTheUnreadablePiece) {
    struct Case {
        const char* regex;         // or null: the bytes B1 B1 in HEX mode
        int64_t position;
        int32_t direction;
        int32_t result;
        int64_t landed;
        int64_t count;             // every match in the file
    };
    const Case cases[] = {
        {nullptr, 3000, +1, FindUnreadable, BadFrom, 2},
        {nullptr, BadTo, +1, 1, SecondPair, 2},
        {nullptr, SecondPair, -1, FindUnreadable, BadTo - 1, 2},
        {nullptr, BadFrom - 1, -1, 1, FirstPair, 2},
        {"\\xB1\\xB1", 3000, +1, FindUnreadable, BadFrom, 2},
        {"\\xB1\\xB1", BadTo, +1, 1, SecondPair, 2},
        {"\\xB1+", BadFrom - 100, +1, FindUnreadable, BadFrom, 4},
        {"\\xB1\\xB1", SecondPair - 10, -1, FindUnreadable, BadTo - 1, 2},
        // Look-arounds read no byte of the piece either: the bytes before it do not go on into it,
        // and its first readable byte after it (a 3 after "line 1303") starts no line that is known.
        {".(?=\\xB1)", FirstPair + 10, +1, FindUnreadable, BadFrom, 4},
        {"^3\\d\\n", BadTo + 10, -1, FindUnreadable, BadTo - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.regex ? c.regex : "B1 B1") + " from " + std::to_string(c.position));
        char message[128] = "";
        if (c.regex) {
            view.mode = TEXT;
            ASSERT_EQ(setRegexPattern(&view, c.regex, 0, message, (int32_t)sizeof message), 1) << message;
        } else {
            view.mode = HEX;
            setPattern(&view, "\xB1\xB1", 2);
        }
        view.position = c.position;
        int64_t landed = -1;
        EXPECT_EQ(findNext(&view, c.direction, nullptr, nullptr, &landed), c.result);
        EXPECT_EQ(landed, c.landed);
        if (c.result == FindUnreadable) {
            EXPECT_EQ(view.position, c.position);
        }
        if (c.count >= 0) {
            EXPECT_EQ(countMatches(&view, nullptr, nullptr), c.count);
        }
    }
    // The rank counts the matches before it, none in the piece.
    view.mode = HEX;
    setPattern(&view, "\xB1", 1);
    ASSERT_EQ(countMatches(&view, nullptr, nullptr), 4);
    EXPECT_EQ(matchRank(&view, SecondPair + 1), 4);
}

TEST(InspectorFields, AFieldThatWouldReadAnUnreadableByteSaysSoAndTheEndStillCutsIt) {
    const uint8_t bytes[InspectBytes] = {0x80, 0x80, 0xB1, 0xB1};
    const struct {
        const char* field;
        int32_t unreadableNext;
        const char* line;
    } cases[] = {
        {"uint8", 1, "uint8         128 0x80"},
        {"int16", 1, "int16         LE -32640                        BE -32640"},
        {"int32", 1, "int32         LE unreadable                    BE unreadable"},
        {"time64", 1, "time64        LE unreadable                    BE unreadable"},
        {"ULEB128", 1, "ULEB128       unreadable"},
        {"UTF-8", 1, "UTF-8         invalid"},  // its first byte decides: no character starts with 0x80
        {"int32", 0, "int32         LE -                             BE -"},
        {"ULEB128", 0, "ULEB128       -"},
    };
    for (const auto& c : cases) {
        const InspectField* field = nullptr;
        for (int32_t f = 0; f < inspectFieldCount; f++)
            if (std::string(inspectFields[f].name) == c.field) field = &inspectFields[f];
        ASSERT_NE(field, nullptr) << c.field;
        char line[InspectLineSize];
        inspectLine(*field, bytes, 2, line, c.unreadableNext);
        EXPECT_STREQ(line, c.line) << c.field << " " << c.unreadableNext;
    }
}

namespace {

// The fixture file compared with a copy of it (another file) that differs at 1,000, 139,000 and
// 200,000; the first file's piece 139,264..143,359 cannot be read.
struct ComparedWithUnreadable : ::testing::Test {
    TempDir dir;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 400);
    FileView top{640, 400, pixels.data()};
    FileView bottom{640, 400, pixels.data()};
    Comparison c;
    std::string path = dir.file("top.txt", fixture());
    std::string copy = dir.file("bottom.txt", changedCopy());
    FaultyReads faults{path.c_str(), BadFrom, BadTo};
    static std::string changedCopy() {
        std::string s = fixture();
        for (size_t at : {1000, 139000, 200000}) s[at] = '#';
        return s;
    }
    void SetUp() override {
        ASSERT_EQ(openFile(&top, path.c_str()), 1);
        ASSERT_EQ(openFile(&bottom, copy.c_str()), 1);
        ASSERT_EQ(beginComparison(&c, &top, &bottom, 640, 400, pixels.data()), 1);
    }
    void TearDown() override { endComparison(&c); }
};

}  // namespace

TEST_F(ComparedWithUnreadable, APagesUnreadableBytesAreMarkedAsDifferingNeverAsEqual) {
    const int64_t start = 138990, count = BadTo + 40 - start;
    std::vector<uint8_t> differs((size_t)count, 9);
    EXPECT_EQ(pageDifferences(&c, start, count, differs.data()), 1 + (BadTo - BadFrom));
    for (int64_t i = 0; i < count; i++) {
        const int64_t at = start + i;
        ASSERT_EQ(differs[(size_t)i], at == 139000 || (at >= BadFrom && at < BadTo)) << at;
    }
}

TEST_F(ComparedWithUnreadable, TheRunsCountTheUnreadableBytesAsOneRunThatDiffers) {
    // The runs at 1,000, 139,000, the piece and 200,000.
    EXPECT_EQ(countRuns(&c, nullptr, nullptr), 4);
    EXPECT_EQ(runRank(&c, 200000), 4);
    EXPECT_EQ(runRank(&c, BadFrom), 3);
}

TEST_F(ComparedWithUnreadable, TheDifferingSegmentsLeaveTheUnreadableBytesOutAndGoOnPastThem) {
    ByteProfile profile;
    memset(&profile, 0, sizeof profile);
    profile.length = Size;
    profile.segmentCount = segmentCountFor(Size);
    ASSERT_EQ(markDifferences(&profile, &c, nullptr, nullptr), 1);
    std::vector<int32_t> marked;
    for (int32_t s = 0; s < profile.segmentCount; s++)
        if (profile.differs[s]) marked.push_back(s);
    EXPECT_EQ(marked, (std::vector<int32_t>{segmentOf(Size, profile.segmentCount, 1000),
                                            segmentOf(Size, profile.segmentCount, 139000),
                                            segmentOf(Size, profile.segmentCount, 200000)}));
    EXPECT_EQ(profile.hasDifferences, 1);
}

TEST_F(ComparedWithUnreadable, AligningStopsAtTheFirstUnreadableByteAndSaysWhichFileAndWhy) {
    // The minimal diff of small files reads them whole at once: aligning fails.
    EXPECT_EQ(setAligned(&c, 1, nullptr, nullptr), (int32_t)SearchCancelled);
    EXPECT_EQ(c.aligned, 0);
    EXPECT_EQ(c.alignment.readError.side, 0);
    EXPECT_EQ(c.alignment.readError.at, BadFrom);
    EXPECT_EQ(c.alignment.readError.error, EIO);
    // The walk of large files aligns the first page, and stops when End needs the rest.
    alignmentSetMinimalSize(4096);
    EXPECT_EQ(setAligned(&c, 1, nullptr, nullptr), 1);
    EXPECT_EQ(c.alignment.readError.side, -1);
    EXPECT_EQ(alignedCommand(&c, GoEnd, 0, nullptr, nullptr), (int32_t)SearchCancelled);
    EXPECT_EQ(c.alignment.doneX <= BadFrom, true);
    EXPECT_EQ(c.alignment.readError.side, 0);
    EXPECT_EQ(c.alignment.readError.at, BadFrom);
    EXPECT_EQ(c.alignment.readError.error, EIO);
    alignmentSetMinimalSize(0);
}

TEST(UnreadableRange, AFailingRangeLongerThanASliceIsLeftOutOfTheStatisticsWhole) {
    // 1 MiB of lines; the reads of 256 KiB and the pieces around them fail, more pieces than a slice
    // of the statistics pass holds.
    TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < (1u << 20); i++) bytes += "line " + std::to_string(100000 + i) + "\n";
    bytes.resize(1 << 20);
    const std::string path = dir.file("f.txt", bytes);
    const int64_t from = (256 << 10) - 3 * 4096, to = (512 << 10) + 4096;
    FaultyReads faults(path.c_str(), from, to);
    std::vector<uint32_t> pixels(640 * 400);
    FileView view{640, 400, pixels.data()};
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    ByteProfile profile;
    const char* text = fileStatistics(&view, &profile);
    ASSERT_NE(text, nullptr);
    char line[96];
    snprintf(line, sizeof line, "Unreadable: %lld bytes (first at 0x%05llX)\n", (long long)(to - from), (long long)from);
    EXPECT_NE(std::string(text).find(line), std::string::npos) << text;
    int64_t expected[256] = {};
    for (int64_t i = 0; i < (int64_t)bytes.size(); i++)
        if (i < from || i >= to) expected[(uint8_t)bytes[(size_t)i]]++;
    EXPECT_EQ(std::vector<int64_t>(profile.counts, profile.counts + 256), std::vector<int64_t>(expected, expected + 256));
}

// Regular expressions: every start the sliced passes, the page's block search and the count find,
// against Python's re over the same lines (as bytes, and as UTF-8 characters with invalid sequences
// matching nothing); the 64 KiB limit; matches that never hold a line feed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "view/pattern.h"
#include "view/prompt.h"
#include "view/regex.h"
#include "view/scan.h"

#include "support/temp_dir.h"

namespace {

// The lines of the fixture: anchors, classes, repetition, bytes 0x80 and over, UTF-8 with broken
// sequences, an empty line, and a last line without a line feed.
const std::string fixture =
    "ERROR 42 timeout\n"
    "error 7 Timeout in ERROR 9 timeout\n"
    "abc abcabc aaa\n"
    "x\xFFy \xFF\xFE z\n"
    "caf\xC3\xA9 CAF\xC3\x89 na\xC3\xAFve\n"
    "bad \xC3( seq \xE2\x82 end \xF0\x9F\x98\x80 ok\n"
    "tab\there  trailing  \n"
    "\n"
    "last line without feed";

// One row of the table. The pattern is kept as the bytes regexCompile gets, and the two flags are
// 0 or 1, since the Python script compares their digits with '1'.
struct Case {
    const char* pattern;
    int anyCase;
    int utf8;
};

// Row k is checked against line k of the script's output. A row must mean the same to both
// engines, and a pattern with utf8 set must itself be valid UTF-8, because the script decodes it
// strictly.
const Case cases[] = {
    {"^ERROR [0-9]+ timeout$", 0, 0},
    {"ERROR [0-9]+ timeout", 0, 0},
    {"error", 1, 0},
    {"[0-9]+", 0, 0},
    {"a+", 0, 0},
    {"(abc)+", 0, 0},
    {"abc|aaa", 0, 0},
    {"^$", 0, 0},
    {"e$", 0, 0},
    {"^[a-z]", 0, 0},
    {"\\xFF.", 0, 0},
    {"[\\x80-\\xFF]+", 0, 0},
    {"t.*t", 0, 0},
    {"\\s+", 0, 0},
    {"[^a-z]{2}", 0, 0},
    {"o\\b", 0, 0},
    {"caf..", 0, 0},
    {"t(?=ime)", 1, 0},
    {"(?<=ERROR )[0-9]", 0, 0},
    {"caf.", 0, 1},
    {"caf\xC3\xA9", 1, 1},
    {"[\xC3\xA9\xC3\xAF]", 0, 1},
    {"bad .", 0, 1},
    {"d ", 0, 1},
    {".", 0, 1},
    {"\xF0\x9F\x98\x80", 0, 1},
    {"[a-z]+", 1, 1},
    {"na.ve", 0, 1},
    {"\\(", 0, 1},
};

// Python's starts for every case, one line of offsets a case.
std::vector<std::string> pythonStarts(const TempDir& dir) {
    std::string cases_;
    // Patterns travel as hex, so that their spaces, backslashes and bytes over 0x7F survive a text
    // file whose fields are split at spaces.
    for (const Case& c : cases) {
        std::string hex;
        for (const char* p = c.pattern; *p; p++) {
            char two[3];
            snprintf(two, sizeof two, "%02x", (unsigned)(uint8_t)*p);
            hex += two;
        }
        cases_ += hex + " " + std::to_string(c.anyCase) + " " + std::to_string(c.utf8) + "\n";
    }
    // Each line is matched without its line feed, at every position in turn. The position does not
    // cut the text, so ^ and lookbehind still see what stands before it. In UTF-8 each invalid
    // byte becomes one surrogate, which counts one byte and ends the text for matches before it; $
    // or a lookahead would take that for a line end, so a UTF-8 row using them needs care. Starts
    // at the very end of the data are dropped.
    const std::string script = R"(import re, sys
data = open(sys.argv[1], 'rb').read()
for case in open(sys.argv[2]).read().split('\n'):
    if not case:
        continue
    hexed, anycase, utf8 = case.split(' ')
    pattern = bytes.fromhex(hexed)
    flags = re.M | (re.I if anycase == '1' else 0)
    starts = []
    offset = 0
    for line in data.split(b'\n'):
        if utf8 == '1':
            text = line.decode('utf-8', 'surrogateescape')
            rx = re.compile(pattern.decode('utf-8'), flags | (0 if anycase == '1' else re.ASCII))
            at = []
            b = 0
            bad = []
            for i, ch in enumerate(text):
                at.append(b)
                if 0xDC80 <= ord(ch) <= 0xDCFF:
                    bad.append(i)
                    b += 1
                else:
                    b += len(ch.encode('utf-8'))
            at.append(b)
            for pos in range(len(text) + 1):
                if pos in bad:
                    continue
                stop = next((i for i in bad if i >= pos), len(text))
                if rx.match(text, pos, stop):
                    starts.append(offset + at[pos])
        else:
            rx = re.compile(pattern, flags)
            for pos in range(len(line) + 1):
                if rx.match(line, pos):
                    starts.append(offset + pos)
        offset += len(line) + 1
    print(' '.join(str(s) for s in starts if s < len(data)))
)";
    const std::string data = dir.file("fixture", fixture), list = dir.file("cases", cases_),
                      program = dir.file("reference.py", script);
    std::string command = "/usr/bin/python3 '" + program + "' '" + data + "' '" + list + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (!pipe) return lines;
    // The longest answer must fit, or fgets would split it into two entries and shift all later
    // cases. The fixture has 165 bytes, so a line holds at most 165 offsets of up to three digits
    // and a space, 660 bytes.
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        // A case without a match, such as "bad .", prints an empty line. It stays as an empty
        // string, which keeps the numbering of the cases.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    EXPECT_EQ(0, pclose(pipe));
    return lines;
}

// Owns the compiled regex and frees it at the end of its scope; pattern only borrows the pointer
// and must not be used after that.
struct Compiled {
    Regex* regex = nullptr;
    SearchPattern pattern{};
    Compiled(const char* text, int anyCase, int utf8) {
        char message[128];
        int32_t at = 0;
        regex = regexCompile(text, anyCase ? RegexAnyCase : 0, message, sizeof message, &at);
        EXPECT_NE(nullptr, regex) << text << ": " << message << " at " << at;
        pattern.length = 1;
        pattern.regex = regex;
        pattern.regexUtf8 = utf8;
    }
    ~Compiled() { regexFree(regex); }
};

// Written as the script writes its lines, one space between offsets and none at the end, so that
// the two compare as strings; no starts give "".
std::string joined(const std::vector<int64_t>& starts) {
    std::string s;
    for (int64_t v : starts) s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

// Every start, found one after another by the forward pass.
std::vector<int64_t> passStarts(const std::string& bytes, const SearchPattern* pattern) {
    ScanSource source{(const uint8_t*)bytes.data(), -1, (int64_t)bytes.size()};
    std::vector<int64_t> starts;
    for (int64_t from = 0;;) {
        int64_t s = scanFindForward(&source, from, source.length, pattern, nullptr);
        if (s < 0) break;
        starts.push_back(s);
        // Going on one byte after the start, not after the match, also gives starts inside an
        // earlier match: (abc)+ on the third line yields 52, 56 and 59. It also gets past an empty
        // match such as that of ^$.
        from = s + 1;
    }
    return starts;
}

TEST(Regex, EveryStartOfATableOfPatternsIsPythonsOnBytesAndOnUtf8InSlicesOfEverySize) {
    TempDir dir;
    const std::vector<std::string> expected = pythonStarts(dir);
    // Must stop the test here, since expected is indexed by case below.
    ASSERT_EQ(sizeof cases / sizeof cases[0], expected.size()) << "python3 gave no answer for every case";
    for (int64_t slice : {0, 1, 5, 7, 64}) {
        // The passes below get no control of their own, so slice size and workers are set for the
        // whole process and put back to 0, 0 after the loop.
        scanSetDefaults(slice, slice ? 3 : 0);
        for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
            const Case& c = cases[k];
            Compiled compiled(c.pattern, c.anyCase, c.utf8);
            SCOPED_TRACE(std::string(c.pattern) + " any case " + std::to_string(c.anyCase) + " utf8 " +
                         std::to_string(c.utf8) + " slice " + std::to_string(slice));
            const std::vector<int64_t> starts = passStarts(fixture, &compiled.pattern);
            EXPECT_EQ(expected[k], joined(starts));
            ScanSource source{(const uint8_t*)fixture.data(), -1, (int64_t)fixture.size()};
            // The count is of starts too, overlapping ones included: a+ counts three in "aaa".
            EXPECT_EQ((int64_t)starts.size(), scanCountMatches(&source, 0, source.length, &compiled.pattern, nullptr));
            const int64_t last = scanFindBackward(&source, 0, source.length, &compiled.pattern, nullptr);
            EXPECT_EQ(starts.empty() ? ScanNone : starts.back(), last);
            // The block search takes the whole fixture at once and no slice size, so one round is
            // enough.
            if (slice == 0) {
                const int32_t* list = nullptr;
                const int32_t n = findMatches(&compiled.pattern, (const uint8_t*)fixture.data(), (int32_t)fixture.size(), &list);
                EXPECT_EQ(expected[k], joined(std::vector<int64_t>(list, list + n)));
            }
        }
    }
    scanSetDefaults(0, 0);
}

TEST(Regex, AMatchNeverHoldsALineFeedEvenWhereTheWholeBlockWouldMatchAcrossOne) {
    // The offsets 4 and 8 are "a b" and "a, tab, b". The a at 0 has its b only behind a line feed,
    // and \Ra could match only from the feed at 7.
    const std::string bytes = "a\nb a b\na\tb";
    for (const char* text : {"a\\sb", "a[^x]b", "a\\s*b", "\\Ra"}) {
        Compiled compiled(text, 0, 0);
        EXPECT_EQ(std::string(text) == "\\Ra" ? "" : "4 8", joined(passStarts(bytes, &compiled.pattern))) << text;
    }
}

TEST(Regex, AMatchIsAtMost64KiBLongAndIsLookedForWithinThemFromItsStart) {
    // 66,000 letters a and a b: a+b holds at most 65,535 of them.
    const int64_t n = 66000;
    const std::string line = std::string(n, 'a') + "b\n";
    // The first start expected from a forward pass, and the number of starts, where -1 means not
    // counted. For a+b the match from 465 to the b at 66,000 is exactly 65,536 bytes.
    struct Limit {
        const char* pattern;
        int64_t first, count;
    } limits[] = {
        {"a+b", n - 65535, -1},                   // the starts from 465 on (not counted: each costs its line)
        {"a{32768}a{32768}", 0, n - 65536 + 1},   // exactly the limit: every start with room for it
        {"a{32768}a{32769}", ScanNone, 0},        // one more: never
        {"a+", 0, -1},                            // every a, each match cut at the limit
        {"b$", n, 1},
    };
    // With slices of 4,096 bytes a match at the limit is sixteen slices long, so it has to be
    // followed far beyond the slice it starts in.
    for (int64_t slice : {0, 4096}) {
        scanSetDefaults(slice, slice ? 4 : 0);
        for (const Limit& l : limits) {
            Compiled compiled(l.pattern, 0, 0);
            ScanSource source{(const uint8_t*)line.data(), -1, (int64_t)line.size()};
            EXPECT_EQ(l.first, scanFindForward(&source, 0, source.length, &compiled.pattern, nullptr)) << l.pattern;
            if (l.count >= 0) {
                EXPECT_EQ(l.count, scanCountMatches(&source, 0, source.length, &compiled.pattern, nullptr)) << l.pattern;
            }
        }
    }
    scanSetDefaults(0, 0);
    // The match found by a+ runs to the limit and no further.
    Compiled greedy("a+", 0, 0);
    // The search is called directly because the passes return only starts; end is one past the
    // last matched byte, well before the b at 66,000.
    RegexMatcher* matcher = regexMatcherNew();
    int64_t end = 0;
    EXPECT_EQ(10, regexSearch(greedy.regex, 0, matcher, (const uint8_t*)line.data(), (int64_t)line.size(), 10,
                              (int64_t)line.size(), RegexLineStart | RegexContentEnd, &end));
    EXPECT_EQ(10 + RegexMatchLimit, end);
    regexMatcherFree(matcher);
}

// The position counts characters, not bytes: in the second pattern the a is byte 5 but character
// 4. A missing parenthesis is reported one past the last character.
TEST(Regex, APatternThatDoesNotCompileSaysPcre2sWordsAndTheCharacterTheyPointAt) {
    struct Bad {
        const char* pattern;
        const char* words;
        int32_t at;
    } bad[] = {
        {"a(b", "missing closing parenthesis", 3},
        {"\xC3\xA9[z-a]", "range out of order in character class", 4},  // the \xE9 is one character
        {"*x", "quantifier does not follow a repeatable item", 0},
    };
    for (const Bad& b : bad) {
        char message[128];
        // Begins at -1, so the 0 expected for "*x" has to be written by the call.
        int32_t at = -1;
        EXPECT_EQ(nullptr, regexCompile(b.pattern, 0, message, sizeof message, &at)) << b.pattern;
        EXPECT_STREQ(b.words, message) << b.pattern;
        EXPECT_EQ(b.at, at) << b.pattern;
    }
}

}  // namespace

// Tests of the search pattern record: wildcards, the folding tables, and the fast searches of a block
// against a byte-by-byte reading of the same rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "view/pattern.h"
#include "view/prompt.h"

#include "support/pattern.h"

namespace {

// The rule read the slow way, from the pattern's own bytes: every start, every byte folded.
std::vector<int64_t> everyMatch(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& any,
                                const uint8_t* fold, const std::vector<uint8_t>& data) {
    std::vector<int64_t> starts;
    const int64_t n = (int64_t)bytes.size();
    for (int64_t s = 0; s + n <= (int64_t)data.size(); s++) {
        int ok = 1;
        for (int64_t j = 0; j < n && ok; j++) ok = (!any.empty() && any[j]) || fold[data[s + j]] == fold[bytes[j]];
        if (ok) starts.push_back(s);
    }
    return starts;
}

int64_t first(const SearchPattern& p, const std::string& data) {
    const uint8_t* hit = firstMatch(&p, (const uint8_t*)data.data(), data.size());
    return hit ? hit - (const uint8_t*)data.data() : -1;
}

int64_t last(const SearchPattern& p, const std::string& data) {
    return lastMatch(&p, (const uint8_t*)data.data(), (int64_t)data.size());
}

}  // namespace

TEST(SearchPattern, WildcardsAndCaseFindTheFirstAndLastMatch) {
    struct Case {
        const char* name;
        std::string pattern;  // '?' is a wildcard where wild is set
        int32_t wild;
        const uint8_t* fold;
        std::string data;
        int64_t first, last;
    };
    const std::string far =
        std::string(70, '.') + std::string("AFx\0", 4) + std::string(40, '.') + std::string("AFy\0", 4) + "..";
    const Case cases[] = {
        {"a wildcard in the middle", "A?C", 1, nullptr, "ABD AxC AyC A", 4, 8},
        {"a wildcard at the start", "?BC", 1, nullptr, "BC xBC yBC", 3, 7},
        {"a wildcard at the end", "AB?", 1, nullptr, "xAB ABz", 1, 4},
        {"the wildcard at the end needs its byte", "AB?", 1, nullptr, "xxAB", -1, -1},
        {"a magic number with a version byte, beyond one vector", std::string("AF?\0", 4), 1, nullptr, far, 70, 114},
        {"wildcards only match at every offset", "??", 1, nullptr, "abcd", 0, 2},
        {"wildcards only, fewer bytes than the pattern", "???", 1, nullptr, "ab", -1, -1},
        {"a question mark is itself without the flag", "A?C", 0, nullptr, "ABC A?C", 4, 4},
        {"any case, ASCII", "hello", 0, asciiFold(), "say HeLLo to HELLO", 4, 13},
        {"any case does not fold what is not a letter", "[", 0, asciiFold(), "{ ` @ [", 6, 6},
        {"exact keeps the case", "hello", 0, nullptr, "HeLLo hello", 6, 6},
        {"any case with a wildcard", "a?c", 1, asciiFold(), "AxC abd aYc", 0, 8},
        {"ASCII folding leaves code page 437 letters", "\x81", 0, asciiFold(), "\x9a", -1, -1},
        {"code page 437 letters fold", "\x81\x87", 0, letters437Fold(), "x\x9a\x80 \x81\x87", 1, 4},
        {"Sigma and Phi fold", "\xe5\xed", 0, letters437Fold(), "\xe4\xe8", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchPattern p = makePattern(c.pattern, c.wild ? '?' : 0, c.fold);
        EXPECT_EQ(first(p, c.data), c.first);
        EXPECT_EQ(last(p, c.data), c.last);
    }
}

TEST(SearchPattern, AnEmptyPatternMatchesNothing) {
    const SearchPattern p = makePattern("");
    EXPECT_EQ(first(p, "abc"), -1);
    EXPECT_EQ(last(p, "abc"), -1);
}

TEST(SearchPattern, TheFastSearchesAgreeWithEveryStartReadByteByByte) {
    // Random patterns of up to 12 bytes (wildcards anywhere, either folding) over random data of a
    // small alphabet with letters of both cases, at every length around the vectors' widths, so that
    // matches fall at every place of a vector and across its end.
    std::mt19937 random(17);
    const std::string alphabet("aAbB\x81\x9a?\0", 8);
    const uint8_t* folds[] = {exactFold(), asciiFold(), letters437Fold()};
    for (int round = 0; round < 3000; round++) {
        const int32_t n = 1 + (int32_t)(random() % 12);
        std::vector<uint8_t> bytes(n), any(n);
        for (int32_t j = 0; j < n; j++) {
            bytes[j] = (uint8_t)alphabet[random() % alphabet.size()];
            any[j] = random() % 4 == 0;
        }
        if (round % 5 == 0) any.clear();
        SearchPattern p;
        compilePattern(&p, bytes.data(), any.empty() ? nullptr : any.data(), n, folds[round % 3]);
        std::vector<uint8_t> data(random() % 100);
        for (uint8_t& b : data) b = (uint8_t)alphabet[random() % (alphabet.size())];
        const std::vector<int64_t> expected = everyMatch(bytes, any, folds[round % 3], data);
        const uint8_t* hit = firstMatch(&p, data.data(), data.size());
        ASSERT_EQ(hit ? hit - data.data() : -1, expected.empty() ? -1 : expected.front()) << "round " << round;
        ASSERT_EQ(lastMatch(&p, data.data(), (int64_t)data.size()), expected.empty() ? -1 : expected.back())
            << "round " << round;
    }
}

TEST(SearchPattern, TheFastSearchReadsNoByteBeyondTheBlock) {
    // The block ends where the allocation ends, so that a read past it is caught by the sanitizers;
    // the last start is the only match.
    for (int32_t count = 3; count < 80; count++) {
        std::vector<uint8_t> data((size_t)count, 'x');
        data[count - 3] = 'A';
        data[count - 1] = 'C';
        const SearchPattern p = makePattern("a?c", '?', asciiFold());
        const uint8_t* hit = firstMatch(&p, data.data(), data.size());
        ASSERT_NE(hit, nullptr) << count;
        EXPECT_EQ(hit - data.data(), count - 3);
        EXPECT_EQ(lastMatch(&p, data.data(), count), count - 3);
    }
}

TEST(SearchPattern, TheFoldingTablesFoldOnlyTheLettersOfBothCases) {
    int asciiPairs = 0, letterPairs = 0;
    for (int a = 0; a < 256; a++) {
        EXPECT_EQ(exactFold()[a], a);
        const int lower = a >= 'A' && a <= 'Z' ? a + 32 : a;
        EXPECT_EQ(asciiFold()[a], lower) << a;
        asciiPairs += asciiFold()[a] != a;
        letterPairs += letters437Fold()[a] != a;
        // The lower-case letter of a pair folds to itself.
        EXPECT_EQ(letters437Fold()[letters437Fold()[a]], letters437Fold()[a]) << a;
    }
    EXPECT_EQ(asciiPairs, 26);
    EXPECT_EQ(letterPairs, 36);
    EXPECT_EQ(letters437Fold()[0x9A], 0x81);
    EXPECT_EQ(letters437Fold()[0x80], 0x87);
}

TEST(SearchPattern, AViewsByteListFoldsItsBytesByItsCaseRuleWhateverItsUtf8Flag) {
    std::vector<uint32_t> pixels(640 * 400);
    // The pattern is "u" with diaeresis (0x81) and "a" with a wildcard between: 0x81 ? a. Any case
    // folds the code page 437 letters as bytes; the UTF-8 flag changes only texts.
    const char* data = "\x9a-A \x81-A \x81-a";
    for (int32_t utf8 : {0, 1}) {
        for (int32_t anyCase : {0, 1}) {
            FileView view(640, 400, pixels.data());
            const uint8_t any[3] = {0, 1, 0};
            setPattern(&view, "\x81?a", 3, any, anyCase);
            view.utf8 = utf8;
            view.isText = 1;
            SearchPattern p;
            viewPattern(&p, &view);
            EXPECT_EQ(first(p, data), anyCase ? 0 : 8) << "any case " << anyCase << ", UTF-8 " << utf8;
        }
    }
}

TEST(SearchPattern, ATextMatchedAsUtf8TakesTheBytesOfItsCharacters) {
    struct Case {
        const char* name;
        std::string glyphs;
        int32_t anyCase;
        std::string data;
        int64_t first, last;
    };
    std::string boxes, boxGlyphs(63, '\xC4');
    for (int k = 0; k < 63; k++) boxes += "\xE2\x94\x80";
    const Case cases[] = {
        {"ASCII stays one byte, the rest their characters' bytes", "caf\x82", 0, "caf\x82 caf\xC3\xA9", 5, 5},
        {"the pictures' bytes stay themselves", "\x01", 0, "\xE2\x98\xBA \x01", 4, 4},
        {"a character of three bytes", "\xC4\xC4", 0, "\xE2\x94\x80\xE2\x94\x80", 0, 0},
        {"63 glyphs of three bytes each", boxGlyphs, 0, "x" + boxes + "x" + boxes, 1, 191},
        {"any case: the second byte of u with diaeresis has two values", "\x81", 1, "\xC3\x9C \xC3\xBC", 0, 3},
        {"any case: sigma's two bytes are tied", "\xE5", 1, "\xCF\xA3 \xCE\x83 \xCE\xA3", 6, 6},
        {"any case: ASCII letters fold too", "Caf\x82", 1, "CAF\xC3\x89", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchPattern p;
        compileUtf8Pattern(&p, (const uint8_t*)c.glyphs.data(), (int32_t)c.glyphs.size(),
                           c.anyCase ? letters437Fold() : nullptr);
        EXPECT_EQ(first(p, c.data), c.first);
        EXPECT_EQ(last(p, c.data), c.last);
    }
    SearchPattern full;
    compileUtf8Pattern(&full, (const uint8_t*)boxGlyphs.data(), 63, nullptr);
    EXPECT_EQ(full.length, MatchedCapacity);
    EXPECT_EQ(full.exact, 1);
}

// Tests of the search pattern record: wildcards, the folding tables, and the fast searches of a block
// against a byte-by-byte reading of the same rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "view/pattern.h"

#include "support/pattern.h"

namespace {

// The rule read the slow way: every start, every byte.
std::vector<int64_t> everyMatch(const SearchPattern& p, const std::vector<uint8_t>& data) {
    std::vector<int64_t> starts;
    for (int64_t s = 0; s + p.length <= (int64_t)data.size(); s++) {
        int ok = 1;
        for (int32_t j = 0; j < p.length && ok; j++) ok = p.any[j] || p.fold[data[s + j]] == p.want[j];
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
        SearchPattern p;
        compilePattern(&p, bytes.data(), round % 5 == 0 ? nullptr : any.data(), n, folds[round % 3]);
        std::vector<uint8_t> data(random() % 100);
        for (uint8_t& b : data) b = (uint8_t)alphabet[random() % (alphabet.size())];
        const std::vector<int64_t> expected = everyMatch(p, data);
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

TEST(SearchPattern, AViewsPatternFoldsByItsCaseRuleAndItsUtf8Flag) {
    std::vector<uint32_t> pixels(640 * 400);
    struct Case {
        int32_t anyCase, utf8;
        const char* data;
        int64_t first;
    };
    // The pattern is "u" with diaeresis (0x81) and "a" with a wildcard between: 0x81 ? a.
    const Case cases[] = {
        {0, 0, "\x9a-A \x81-A \x81-a", 8}, {1, 0, "\x9a-A \x81-A \x81-a", 4},
        {1, 1, "\x9a-A \x81-A \x81-a", 0}, {0, 1, "\x9a-A \x81-A \x81-a", 8},
    };
    for (const Case& c : cases) {
        FileView view(640, 400, pixels.data());
        const uint8_t any[3] = {0, 1, 0};
        setPattern(&view, "\x81?a", 3, any, c.anyCase);
        view.utf8 = c.utf8;
        SearchPattern p;
        viewPattern(&p, &view);
        EXPECT_EQ(first(p, c.data), c.first) << "any case " << c.anyCase << ", UTF-8 " << c.utf8;
    }
}

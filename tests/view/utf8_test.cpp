// Tests of the UTF-8 decoder and the validity check: the well-formed byte sequences and their
// borders, blocks that cut sequences, and the offset of the first bad byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/utf8.h"

namespace {

// The code points of the bytes, each byte that begins no well-formed sequence as -1 (-2 for each
// byte of a sequence cut by the end), as the decoder's steps say.
std::vector<int64_t> decodeAll(const std::string& bytes) {
    std::vector<int64_t> out;
    Utf8Decoder d{};
    for (size_t i = 0; i < bytes.size();) {
        switch (utf8Feed(&d, (uint8_t)bytes[i])) {
        case Utf8Char: out.push_back(d.codePoint); i++; break;
        case Utf8More: i++; break;
        case Utf8Broken: out.insert(out.end(), (size_t)d.held, -1); break;
        case Utf8Stray: out.push_back(-1); i++; break;
        }
    }
    if (d.wanted > 0) out.insert(out.end(), (size_t)d.held, -2);
    return out;
}

}  // namespace

TEST(Utf8Decoder, TakesTheWellFormedSequencesAndNothingElse) {
    struct Case { std::string bytes; std::vector<int64_t> decoded; };
    const Case cases[] = {
        {"A", {0x41}},
        {"\x7F", {0x7F}},
        {"\xC2\x80", {0x80}},
        {"\xC3\xBC", {0xFC}},
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}},
        {"\xE2\x94\x80", {0x2500}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBD", {0xFFFD}},
        {"\xF0\x90\x80\x80", {0x10000}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xC0\x80", {-1, -1}},              // overlong
        {"\xC1\xBF", {-1, -1}},              // overlong
        {"\xE0\x80\x80", {-1, -1, -1}},      // overlong
        {"\xE0\x9F\xBF", {-1, -1, -1}},      // overlong
        {"\xED\xA0\x80", {-1, -1, -1}},      // a surrogate
        {"\xF0\x8F\xBF\xBF", {-1, -1, -1, -1}},  // overlong
        {"\xF4\x90\x80\x80", {-1, -1, -1, -1}},  // above U+10FFFF
        {"\xF5\x80", {-1, -1}},
        {"\xFF", {-1}},
        {"\x80", {-1}},
        {"\xE2\x82" "A", {-1, -1, 0x41}},    // cut short by a character
        {"\xE2\xC3\xBC", {-1, 0xFC}},        // a new lead byte ends the sequence and begins its own
        {"\xF0\x9F\x98", {-2, -2, -2}},      // cut by the end
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.decoded) << testing::PrintToString(c.bytes);
}

TEST(Utf8Check, NamesTheFirstBadByteWhereverTheBlocksCutTheContent) {
    struct Case { std::string bytes; int64_t firstBad; int32_t multiByte; };
    const Case cases[] = {
        {"", -1, 0},
        {"plain ASCII, more than sixteen bytes of it\n", -1, 0},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x80 \xF0\x9F\x98\x80", -1, 1},
        {"0123456789abcdef0123456789\xC3", 26, 0},                  // cut by the end
        {"0123456789abcdef01234567\xE2\x94\x80 \xE2\x94" "x", 28, 1},  // cut short, after a good one
        {"abc\xED\xA0\x80", 3, 0},
        {"abcdefghijklmnopqrstuvwxyz\x80", 26, 0},
        {"\xC4\xC4\xB3", 0, 0},  // code page 437 box drawing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        for (size_t block = 1; block <= c.bytes.size() + 1; block++) {
            Utf8Check check = utf8CheckStart();
            for (size_t at = 0; at < c.bytes.size(); at += block) {
                size_t n = c.bytes.size() - at < block ? c.bytes.size() - at : block;
                utf8CheckBlock(&check, (const uint8_t*)c.bytes.data() + at, (int64_t)n, (int64_t)at);
            }
            utf8CheckEnd(&check);
            EXPECT_EQ(check.firstBad, c.firstBad) << "blocks of " << block;
            EXPECT_EQ(check.multiByte, c.multiByte) << "blocks of " << block;
        }
    }
}

TEST(Utf8Check, LooksLikeUtf8NeedsAMultiByteCharacterAndForgivesOneCutByTheEnd) {
    struct Case { std::string bytes; int expected; };
    const Case cases[] = {
        {"", 0}, {"ASCII only\n", 0}, {"caf\xC3\xA9\n", 1}, {"abc\xE2\x94", 1}, {"abc\xE2\x94" "x", 0},
        {"\xC4\xC4\xC4\xB3\n", 0}, {"caf\xC3\xA9 \xE9!", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeUtf8((const uint8_t*)c.bytes.data(), (int64_t)c.bytes.size()), c.expected)
            << testing::PrintToString(c.bytes);
}

namespace {

// The one decoder of typed text and titles: each character's code point, U+FFFD for each ill-formed
// run (an overlong form, a surrogate, a byte no sequence starts with, a sequence cut short).
TEST(Utf8Next, GivesEachCharacterAndUFFFDForEachIllFormedRun) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> codePoints;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600}},
        {"\xC0\x80", {0xFFFD, 0xFFFD}},
        {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF5z", {0xFFFD, 'z'}},
        {"\xE2\x82z", {0xFFFD, 'z'}},
        {"z\xE2\x82", {'z', 0xFFFD}},
        {"\x80", {0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        const uint8_t* p = (const uint8_t*)c.bytes.data();
        const uint8_t* end = p + c.bytes.size();
        while (p < end) got.push_back(utf8Next(&p, end));
        EXPECT_EQ(c.codePoints, got) << testing::PrintToString(c.bytes);
    }
}

}  // namespace

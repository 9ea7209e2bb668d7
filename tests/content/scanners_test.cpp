// Tests of the block scanners' text test that counts the line feeds on the way: the same first
// byte that is not text as the plain test, and the line feeds before it, wherever the bytes fall
// against the vector width and the count's lane sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/scanners.h"

namespace {

struct Plain {
    int64_t first;
    int64_t feeds;
};

Plain plainScan(const std::string& s) {
    Plain r = {(int64_t)s.size(), 0};
    for (size_t i = 0; i < s.size(); i++) {
        const uint8_t b = (uint8_t)s[i];
        if (b < 32 && b != 9 && b != 10 && b != 13) {
            r.first = (int64_t)i;
            break;
        }
        r.feeds += b == 10;
    }
    return r;
}

}  // namespace

TEST(Scanners, TheTextTestCountingFeedsFindsWhatThePlainTestFindsAndTheFeedsBeforeIt) {
    // Lengths around the vector widths and around 255 vectors (where the lane sums are taken);
    // every byte a line feed, some, or none; the byte that is not text nowhere, first, in a
    // vector's middle, in the tail, last.
    const std::vector<int64_t> lengths = {0, 1, 15, 16, 17, 31, 32, 33, 255 * 32 - 1, 255 * 32, 255 * 32 + 1,
                                          255 * 16 + 7, 3 * 255 * 32 + 45, 100000};
    const char* fills[] = {"\n", "ab\n", "x\r\t", "\n\n\n\n\n\n\n\n\n\nz"};
    for (int64_t n : lengths)
        for (const char* fill : fills) {
            std::string base;
            for (int64_t i = 0; i < n; i++) base += fill[i % (int64_t)strlen(fill)];
            std::vector<int64_t> places = {-1, 0, n / 2, n - 1, n - 5, 255 * 32 + 3};
            for (int64_t at : places) {
                if (at >= n) continue;
                std::string s = base;
                if (at >= 0) s[(size_t)at] = (char)(at % 2 ? 0x01 : 0x00);
                const Plain want = plainScan(s);
                int64_t feeds = -1;
                const int64_t first = firstNonTextCountingFeeds((const uint8_t*)s.data(), n, &feeds);
                EXPECT_EQ(first, want.first) << n << " " << fill[0] << " " << at;
                EXPECT_EQ(first, firstNonText((const uint8_t*)s.data(), n));
                EXPECT_EQ(feeds, want.feeds) << n << " " << fill[0] << " " << at;
            }
        }
}

// The byte profile of some bytes by its definition, a byte at a time: the counts of each segment,
// then each segment's entropy and main class. The sliced statistics pass must give the same.
#pragma once
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "view/byte_profile.h"

inline ByteProfile referenceProfile(const std::string& bytes) {
    ByteProfile p;
    memset(&p, 0, sizeof p);
    p.length = (int64_t)bytes.size();
    p.segmentCount = segmentCountFor(p.length);
    std::vector<std::array<int64_t, 256>> rows((size_t)p.segmentCount, std::array<int64_t, 256>{});
    for (size_t i = 0; i < bytes.size(); i++) {
        const uint8_t b = (uint8_t)bytes[i];
        rows[(size_t)segmentOf(p.length, p.segmentCount, (int64_t)i)][b]++;
        p.counts[b]++;
    }
    for (int32_t s = 0; s < p.segmentCount; s++) {
        p.entropy[s] = entropyValue(rows[(size_t)s].data());
        p.mainClass[s] = (uint8_t)mainClassOf(rows[(size_t)s].data());
    }
    return p;
}

// The contract checks are on in the test build: a broken one says which and where, and aborts.
#include <gtest/gtest.h>

#include "canvas/contract.h"

namespace {

TEST(Contracts, ABrokenContractSaysWhichAndWhereAndAborts) {
    const int length = 10, position = 12;
    EXPECT_DEATH(QK_EXPECT(position <= length), "quillark: contract broken at .*contract_test.cpp:[0-9]+: position <= length");
    QK_EXPECT(position > length);  // a kept one does nothing
}

}  // namespace

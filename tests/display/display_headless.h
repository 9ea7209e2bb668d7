// A test fixture for the display layer: a fresh display and input state over the headless backend,
// with the window created.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "display/input.h"

class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        memset(&displayState, 0, sizeof displayState);
        memset(&inputState, 0, sizeof inputState);
        displayUsePlatform(&platformHeadless);
        ASSERT_EQ(displayInit(), 1);
    }
    void TearDown() override {
        displayShutdown();
    }
    // A message into the script.
    static void push(MessageType type, int32_t key = 0, int32_t value = 0, const char* text = nullptr) {
        headlessPushMessage(type, key, value, text);
    }
};

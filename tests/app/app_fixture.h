// Shared helpers of the viewer's tests: a temporary folder with fixture files, and headless runs.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/script.h"
#include "support/pattern.h"
#include "support/temp_dir.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/input.h"
#include "display/platform.h"


// Runs the viewer headless over the script; the views stay for inspection until the next run.
inline void runHeadless(const char* script, const char* file) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script, bad)) << bad;
    ASSERT_EQ(0, runViewer(file));
}

// Lines "line 0\n" .. "line N-1\n".
inline std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "line " + std::to_string(i) + "\n";
    return text;
}

// The whole output of a command, and its exit code.
inline std::string runCommand(const std::string& command, int* exitCode) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *exitCode = -1;
        return output;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    int status = pclose(pipe);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Starts the viewer without running its loop, so that single frames can be driven.
struct FrameTest : ::testing::Test {
    TempDir dir;
    void start(const std::string& content) {
        displayUsePlatform(&platformHeadless);
        headlessReset();
        std::string path = dir.file("f.txt", content);
        ASSERT_EQ(0, startViewer(path.c_str()));
    }
    void TearDown() override {
        displayShutdown();
        releaseViews();
    }
};

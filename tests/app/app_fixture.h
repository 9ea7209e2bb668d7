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
#include "app/viewer.h"
#include "display/display.h"
#include "display/input.h"
#include "display/platform.h"

// A folder of its own under the system's temporary folder, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillark-test-XXXXXX";
        char buffer[512];
        snprintf(buffer, sizeof buffer, "%s", pattern.c_str());
        path = mkdtemp(buffer) ? buffer : "";
    }
    ~TempDir() {
        if (path.empty()) return;
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) {}
    }
    // Writes a file of the given bytes; returns its path.
    std::string file(const char* name, const std::string& bytes) const {
        std::string full = path + "/" + name;
        FILE* f = fopen(full.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return full;
    }
};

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

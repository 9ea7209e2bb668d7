// Helper programs: the search of the absolute PATH entries, and a program run with its output read
// a little at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display/programs.h"
#include "support/temp_dir.h"

namespace {

// An executable shell script of the given body.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir.file(name, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(FindProgram, LooksOnlyInAbsoluteEntriesSoNothingRunsFromTheWorkingFolder) {
    TempDir dir;
    ASSERT_EQ(0, mkdir((dir.path + "/bin").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir.path + "/rel").c_str(), 0755));
    script(dir, "dialog", "exit 0");      // in the working folder
    script(dir, "rel/dialog", "exit 0");  // in a relative entry
    std::string plain = dir.file("bin/plain", "not executable");
    char before[4096];
    ASSERT_NE(nullptr, getcwd(before, sizeof before));
    ASSERT_EQ(0, chdir(dir.path.c_str()));
    struct Case {
        std::string searchPath;
        const char* name;
        std::string found;  // empty: none
    };
    const Case cases[] = {
        {"", "dialog", ""},
        {":", "dialog", ""},
        {".", "dialog", ""},
        {"rel:.:", "dialog", ""},
        {"rel::" + dir.path + "/bin", "dialog", ""},
        {"::" + dir.path + "/rel", "dialog", dir.path + "/rel/dialog"},
        {dir.path + "/bin:" + dir.path + "/rel", "dialog", dir.path + "/rel/dialog"},
        {dir.path + "/bin", "plain", ""},  // not executable
        {dir.path, "bin", ""},             // a folder
        {"/usr/bin:/bin", "sh", "/usr/bin/sh"},
    };
    for (const Case& c : cases) {
        char out[4096] = "x";
        int found = findProgram(c.name, c.searchPath.c_str(), out, sizeof out);
        EXPECT_EQ(c.found.empty() ? 0 : 1, found) << c.searchPath << " " << c.name;
        EXPECT_EQ(c.found, std::string(out)) << c.searchPath << " " << c.name;
    }
    ASSERT_EQ(0, chdir(before));
}

TEST(RunProgram, GivesWhatTheProgramWroteAndItsExitCode) {
    TempDir dir;
    std::string path = script(dir, "chooser", "sleep 0.2; echo /chosen/file; exit 3");
    const char* const argv[] = {"chooser", nullptr};
    RunningProgram program;
    ASSERT_EQ(1, startProgram(path.c_str(), argv, &program));
    int rounds = 0;
    while (readProgram(&program, 20)) rounds++;
    EXPECT_GT(rounds, 1);  // the caller got back control while the program ran
    EXPECT_EQ(3, endProgram(&program, 0));
    EXPECT_EQ("/chosen/file\n", std::string(program.text, program.length));
    EXPECT_EQ(0, program.overflow);
    EXPECT_EQ(0, startProgram((dir.path + "/missing").c_str(), argv, &program));
}

TEST(RunProgram, AProgramAskedToEndEndsAtOnce) {
    TempDir dir;
    std::string path = script(dir, "slow", "exec sleep 30");
    const char* const argv[] = {"slow", nullptr};
    RunningProgram program;
    ASSERT_EQ(1, startProgram(path.c_str(), argv, &program));
    EXPECT_EQ(1, readProgram(&program, 10));
    EXPECT_EQ(-1, endProgram(&program, 1));  // the signal ended it, not the end of its sleep
}

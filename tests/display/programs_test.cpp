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

namespace {

// What a dialog's run came to, by its exit code and what it wrote, into a buffer of 16 bytes.
TEST(RunProgram, ADialogsOutcomeIsItsPathItsCancelATooLongPathOrAFailure) {
    struct Case {
        int exitCode;
        std::string written;
        int32_t overflow;
        DialogOutcome outcome;
        const char* path;  // in the buffer when chosen
    };
    const Case cases[] = {
        {0, "/a/file\n", 0, DialogChosen, "/a/file"},
        {0, "/a/file\r\n", 0, DialogChosen, "/a/file"},
        {0, "/fifteen/chars.", 0, DialogChosen, "/fifteen/chars."},
        {0, "/sixteen/chars..", 0, DialogTooLong, ""},
        {0, "/x\n", 1, DialogTooLong, ""},  // more than the program's text holds
        {0, "\n", 0, DialogCancelled, ""},
        {1, "", 0, DialogCancelled, ""},
        {1, "/a/file\n", 0, DialogCancelled, ""},
        {5, "", 0, DialogFailed, ""},    // it could not show its window
        {255, "", 0, DialogFailed, ""},
        {127, "", 0, DialogFailed, ""},  // not there
        {-1, "/a/file\n", 0, DialogFailed, ""},  // a signal ended it
    };
    for (const Case& c : cases) {
        RunningProgram program;
        memset(&program, 0, sizeof program);
        memcpy(program.text, c.written.data(), c.written.size());
        program.length = c.written.size();
        program.overflow = c.overflow;
        char buffer[16] = "";
        EXPECT_EQ(c.outcome, dialogOutcome(c.exitCode, &program, buffer, sizeof buffer)) << c.exitCode << " " << c.written;
        EXPECT_STREQ(c.path, buffer) << c.exitCode << " " << c.written;
    }
}

// A program that closes its output and runs on is seen to run on, without waiting for it; a status
// that cannot be learnt is no success.
TEST(RunProgram, AProgramThatClosesItsOutputIsWatchedWithoutWaitingAndAnUnknownEndIsNoSuccess) {
    TempDir dir;
    std::string path = script(dir, "closer", "exec >&-; exec sleep 30");
    const char* const argv[] = {"closer", nullptr};
    RunningProgram program;
    ASSERT_EQ(1, startProgram(path.c_str(), argv, &program));
    int rounds = 0;
    while (readProgram(&program, 20) && rounds < 250) rounds++;
    EXPECT_EQ(-1, program.output) << "its output ended";
    int code = 7;
    EXPECT_EQ(0, programEnded(&program, &code));
    EXPECT_EQ(7, code);
    EXPECT_EQ(-1, endProgram(&program, 1));
    // A process that is not this one's child: waitpid fails, and that is not exit code 0.
    RunningProgram stranger;
    memset(&stranger, 0, sizeof stranger);
    stranger.output = -1;
    stranger.pid = getppid();
    EXPECT_EQ(-1, endProgram(&stranger, 0));
    stranger.pid = getppid();
    EXPECT_EQ(1, programEnded(&stranger, &code));
    EXPECT_EQ(-1, code);
}

}  // namespace

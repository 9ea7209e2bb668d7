// quillark --diff as a script runs it: the hunks of planted edits line by line, the exit codes, the
// runs at equal offsets against cmp -l.
#include <random>
#include <sstream>
#include <vector>

#include "app_fixture.h"

namespace {

// Standard error is merged into the output, so one string comparison covers both the hunks and the
// error messages; standard input is empty.
std::string quillarkDiff(const std::string& arguments, int* exitCode) {
    return runCommand(std::string(QUILLARK_BINARY) + " --diff " + arguments + " </dev/null 2>&1", exitCode);
}

// Keeps the low byte of each draw. The callers seed with constants, so each run of a test gets the
// same bytes.
std::string randomText(std::mt19937_64& random, size_t n) {
    std::string s(n, 0);
    for (auto& c : s) c = (char)random();
    return s;
}

// Quotes a path for the shell; a path that itself holds a single quote would end the quoting
// early.
std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

TEST(DiffCommand, PrintsTheHunksOfPlantedEditsAndExitsWithOne) {
    std::mt19937_64 random(1);
    TempDir dir;
    std::string x = randomText(random, 3 << 20);
    std::string y = x;
    // From here on Y runs one byte ahead, so X's 0x100000 lies at Y's 0x100001, where the next
    // edit cuts.
    y.insert(0x2000, "Z");                           // one byte inserted at 0x2000
    y.erase(0x100001, 0x10);                          // 16 bytes of X deleted at 0x100000
    // Y is now 1 - 0x10 = -15 bytes off X, which puts X's 0x200000 at Y's 0x1FFFF1. XOR with 0x55
    // changes a byte whatever its value, so all three differ.
    for (int i = 0; i < 3; i++) y[0x200001 - 0x10 + i] = (char)(x[0x200000 + i] ^ 0x55);  // 3 changed
    const std::string px = dir.write("x.bin", x), py = dir.write("y.bin", y);
    int code = -1;
    EXPECT_EQ("00002000 0 00002000 1\n"
              "00100000 10 00100001 0\n"
              "00200000 3 001FFFF1 3\n",
              quillarkDiff(inQuotes(px) + " " + inQuotes(py), &code));
    EXPECT_EQ(1, code);
    // The other way round, the same hunks with the sides swapped.
    EXPECT_EQ("00002000 1 00002000 0\n"
              "00100001 0 00100000 10\n"
              "001FFFF1 3 00200000 3\n",
              quillarkDiff(inQuotes(py) + " " + inQuotes(px), &code));
    EXPECT_EQ(1, code);
}

TEST(DiffCommand, SameFilesPrintNothingAndExitWithZero) {
    TempDir dir;
    std::mt19937_64 random(2);
    const std::string bytes = randomText(random, 5000);
    const std::string a = dir.write("a", bytes), b = dir.write("b", bytes), empty = dir.write("e", "");
    // The option carries its own trailing space, so the empty one leaves the command line as it
    // was.
    for (const char* option : {"", "--same-offset "}) {
        int code = -1;
        EXPECT_EQ("", quillarkDiff(option + inQuotes(a) + " " + inQuotes(b), &code)) << option;
        EXPECT_EQ(0, code) << option;
        EXPECT_EQ("", quillarkDiff(option + inQuotes(empty) + " " + inQuotes(empty), &code)) << option;
        EXPECT_EQ(0, code) << option;
        // An empty file against one of 5000 bytes: everything in one hunk.
        EXPECT_EQ("00000000 0 00000000 1388\n", quillarkDiff(option + inQuotes(empty) + " " + inQuotes(a), &code))
            << option;
        EXPECT_EQ(1, code) << option;
    }
}

TEST(DiffCommand, TroubleExitsWithTwoAndSaysWhy) {
    TempDir dir;
    const std::string a = dir.write("a", "abc");
    struct Case {
        std::string arguments;
        std::string output;
    };
    // The whole output is compared here, so nothing may be printed besides the one message.
    const Case cases[] = {
        {inQuotes(a) + " " + inQuotes(dir.file("missing")),
         "quillark: cannot open " + dir.file("missing") + ": No such file or directory\n"},
        {inQuotes(dir.path) + " " + inQuotes(a), "quillark: cannot open " + dir.path + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(c.output, quillarkDiff(c.arguments, &code)) << c.arguments;
        EXPECT_EQ(2, code) << c.arguments;
    }
    int code = -1;
    std::string out = quillarkDiff(inQuotes(a), &code);
    EXPECT_EQ(2, code);
    // Position 0 means that the output starts with this text; the usage that follows is not
    // compared.
    EXPECT_EQ(0u, out.find("quillark: --diff needs two files\nusage:")) << out;
    // Run without the helper, since that would add the --diff whose absence is tested.
    out = runCommand(std::string(QUILLARK_BINARY) + " --same-offset " + inQuotes(a) + " " + inQuotes(a) + " 2>&1", &code);
    EXPECT_EQ(2, code);
    EXPECT_EQ(0u, out.find("quillark: --same-offset needs --diff\n")) << out;
}

// The runs of cmp -l's differing offsets (1-based, decimal), as --same-offset prints them.
std::string runsOfCmp(const std::string& listing, int64_t shorter, int64_t lengthX, int64_t lengthY) {
    std::istringstream in(listing);
    std::string out;
    // last starts at -2, not -1: with -1, a difference in the very first byte (offset 0) would
    // look like the continuation of a run, and start would never be set.
    int64_t offset, a, b, start = -1, last = -2;
    char line[64];
    // Prints the run from start to last, with the same offset and length for both sides; before
    // the first run there is nothing to print.
    auto flush = [&]() {
        if (start < 0) return;
        snprintf(line, sizeof line, "%08llX %llX %08llX %llX\n", (long long)start, (long long)(last + 1 - start),
                 (long long)start, (long long)(last + 1 - start));
        out += line;
    };
    // a and b are read only to get past the two byte values. Offsets 1 2 3 7 give the lines
    // "00000000 3 00000000 3" and "00000006 1 00000006 1".
    while (in >> offset >> a >> b) {
        if (offset - 1 != last + 1) {
            flush();
            start = offset - 1;
        }
        last = offset - 1;
    }
    // No gap follows the last run, so it is printed here.
    flush();
    // The longer file's tail is a line of its own, even when a run reaches the shorter file's end.
    // One of its two counts is 0: with four bytes more in Y they are 0 and 4.
    if (lengthX != lengthY) {
        snprintf(line, sizeof line, "%08llX %llX %08llX %llX\n", (long long)shorter, (long long)(lengthX - shorter),
                 (long long)shorter, (long long)(lengthY - shorter));
        out += line;
    }
    return out;
}

TEST(DiffCommand, SameOffsetPrintsTheRunsThatCmpListsAndTheTail) {
    std::mt19937_64 random(3);
    TempDir dir;
    for (int round = 0; round < 4; round++) {
        std::string x = randomText(random, (3 << 20) + random() % 1000);
        std::string y = x;
        // Runs of 1 to 300 bytes, some of them at the start, at block edges and at the end.
        std::vector<int64_t> starts = {0, (1 << 20) - 2, (2 << 20) - 1, (int64_t)y.size() - 3};
        for (int k = 0; k < 30; k++) starts.push_back((int64_t)(random() % y.size()));
        // The bound is drawn anew for each byte, so a run stops at the first draw that does not
        // exceed the bytes already changed; its first byte is always changed. Where runs overlap,
        // a byte may get its old value back, which does no harm because the expected runs come
        // from cmp and not from this list.
        for (int64_t s : starts)
            for (int64_t i = s; i < s + 1 + (int64_t)(random() % 300) && i < (int64_t)y.size(); i++)
                y[i] = (char)(y[i] ^ (1 + random() % 255));
        if (round == 1) y += "tail";
        // Cuts off the run planted at the end as well; X is then the longer file, while in round 1
        // it is Y.
        if (round == 2) y.resize(y.size() - 77);
        const std::string px = dir.write("x", x), py = dir.write("y", y);
        int code = -1;
        // The exit code stored here is not checked; the --diff run below overwrites it.
        std::string listing = runCommand("cmp -l " + inQuotes(px) + " " + inQuotes(py) + " 2>/dev/null", &code);
        const int64_t shorter = (int64_t)std::min(x.size(), y.size());
        EXPECT_EQ(runsOfCmp(listing, shorter, (int64_t)x.size(), (int64_t)y.size()),
                  quillarkDiff("--same-offset " + inQuotes(px) + " " + inQuotes(py), &code))
            << "round " << round;
        EXPECT_EQ(1, code);
    }
}

}  // namespace

// Back where you left off: the positions file read, written atomically and strictly checked, and
// the viewer that reopens a file with the mode, font and position it was left with.
#include "app_fixture.h"

#include <climits>
#include <fstream>
#include <sstream>

#include "app/state.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The viewer keeps positions in a state folder of the test's own while it lives.
struct KeptPositions {
    std::string old;
    int hadOld;
    explicit KeptPositions(const std::string& folder) {
        const char* was = getenv("XDG_STATE_HOME");
        hadOld = was != nullptr;
        if (was) old = was;
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
        keepPositions(1);
    }
    ~KeptPositions() {
        keepPositions(0);
        if (hadOld) setenv("XDG_STATE_HOME", old.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }
};

TEST(Positions, TheFileKeepsTheLast200FilesMostRecentFirstAndReadsBackWhatWasWritten) {
    TempDir dir;
    const std::string file = dir.file("state/quillark/positions");
    PositionState* state = new PositionState;
    state->count = 0;
    for (int k = 0; k < 205; k++) {
        PositionEntry e = {};
        snprintf(e.path, sizeof e.path, "/data/file %d%s", k, k == 3 ? "\nwith a line feed and 100%" : "");
        e.mode = k % 5;
        e.cellWidth = k % 3 == 2 ? 4 : 8;
        e.cellHeight = k % 3 == 0 ? 8 : k % 3 == 1 ? 16 : 6;
        e.position = (int64_t)k << 33;
        rememberPosition(state, &e);
    }
    EXPECT_EQ(200, state->count);
    EXPECT_STREQ("/data/file 204", state->entries[0].path);
    EXPECT_EQ(nullptr, findPosition(state, "/data/file 4"));  // the five oldest are gone
    // Leaving a file again moves it to the front.
    PositionEntry again = *findPosition(state, "/data/file 100");
    again.position = 7;
    rememberPosition(state, &again);
    EXPECT_EQ(200, state->count);
    EXPECT_STREQ("/data/file 100", state->entries[0].path);
    EXPECT_STREQ("/data/file 204", state->entries[1].path);
    ASSERT_EQ(1, savePositions(state, file.c_str()));  // the folders are made
    const std::string text = readAll(file);
    EXPECT_EQ(0u, text.find("quillark positions 1\n0 8 16 7 /data/file 100\n4 8 8 1752346656768 /data/file 204\n"))
        << text.substr(0, 200);
    PositionState* back = new PositionState;
    ASSERT_EQ(1, loadPositions(back, file.c_str()));
    ASSERT_EQ(200, back->count);
    for (int k = 0; k < 200; k++) {
        EXPECT_STREQ(state->entries[k].path, back->entries[k].path);
        EXPECT_EQ(state->entries[k].mode, back->entries[k].mode);
        EXPECT_EQ(state->entries[k].cellHeight, back->entries[k].cellHeight);
        EXPECT_EQ(state->entries[k].position, back->entries[k].position);
    }
    // No new file is left beside it.
    int code = -1;
    EXPECT_EQ("positions\n", runCommand("ls '" + dir.file("state/quillark") + "'", &code));
    delete state;
    delete back;
}

TEST(Positions, AMissingOrDamagedFileIsIgnoredWhole) {
    TempDir dir;
    const std::string good = "quillark positions 1\n2 8 8 16 /a\n";
    const char* damaged[] = {
        "",
        "quillark positions 2\n2 8 8 16 /a\n",
        "2 8 8 16 /a\n",
        "quillark positions 1\n2 8 8 16 /a\n5 8 8 0 /b\n",        // no such mode
        "quillark positions 1\n2 8 9 16 /a\n",                    // no such font
        "quillark positions 1\n2 8 8 -1 /a\n",                    // a position before the start
        "quillark positions 1\n2 8 8 16 relative\n",              // not an absolute path
        "quillark positions 1\n2 8 8 16 /a%zz\n",                 // a bad escape
        "quillark positions 1\n2 8 8 16 /a\n1 8 8 3 /b",          // cut short
        "quillark positions 1\n2 8 8 16\n",
    };
    PositionState* state = new PositionState;
    ASSERT_EQ(1, loadPositions(state, dir.file("good", good).c_str()));
    EXPECT_EQ(1, state->count);
    for (const char* text : damaged) {
        state->count = 99;
        EXPECT_EQ(0, loadPositions(state, dir.file("bad", text).c_str())) << text;
        EXPECT_EQ(0, state->count) << text;
    }
    EXPECT_EQ(0, loadPositions(state, dir.file("missing").c_str()));
    EXPECT_EQ(0, state->count);
    delete state;
}

TEST(Positions, AFileIsReopenedWithItsModeFontAndPositionAndAnUnwritableStateChangesNothingElse) {
    TempDir dir;
    const std::string path = dir.file("lines.txt", numberedLines(500));
    char canonical[PATH_MAX];
    ASSERT_NE(nullptr, realpath(path.c_str(), canonical));
    {
        KeptPositions kept(dir.file("state"));
        runHeadless("F6 Equals PgDn PgDn", path.c_str());
        const std::string after = viewer.lastStatusLine;
        const std::string text = readAll(dir.file("state/quillark/positions"));
        EXPECT_EQ("quillark positions 1\n2 8 16 " + std::to_string(viewer.gridViews[0]->position) + " " + canonical + "\n",
                  text);
        runHeadless("", path.c_str());
        EXPECT_EQ(after, viewer.lastStatusLine);
        EXPECT_EQ(16, viewer.gridViews[0]->canvas.cellHeight);
        // The position is brought within a file that shrank since.
        writeFile(path, "short\n");
        runHeadless("", path.c_str());
        EXPECT_STREQ("1 HEX  00005/00006  0  T", viewer.lastStatusLine);
        // Another file opened into the view: the one it leaves is written then.
        const std::string other = dir.file("other.txt", "other\n");
        runHeadless(("F3 Open:" + other + " F4").c_str(), path.c_str());
        char otherPath[PATH_MAX];
        ASSERT_NE(nullptr, realpath(other.c_str(), otherPath));
        EXPECT_EQ("quillark positions 1\n0 8 16 0 " + std::string(otherPath) + "\n2 8 16 5 " + canonical + "\n",
                  readAll(dir.file("state/quillark/positions")));
    }
    {
        // A damaged file is replaced.
        writeFile(dir.file("state/quillark/positions"), "garbage\n");
        KeptPositions kept(dir.file("state"));
        runHeadless("F7", path.c_str());
        EXPECT_EQ("quillark positions 1\n3 8 8 0 " + std::string(canonical) + "\n",
                  readAll(dir.file("state/quillark/positions")));
    }
    {
        // A state folder that is a file: nothing is kept, the run is as without.
        runHeadless("F6 PgDn", path.c_str());
        const std::string without = viewer.lastStatusLine;
        KeptPositions kept(dir.file("plain", "x"));
        runHeadless("F6 PgDn", path.c_str());
        EXPECT_EQ(without, viewer.lastStatusLine);
        EXPECT_EQ("x", readAll(dir.file("plain")));
    }
    // Without keepPositions (the headless program, --no-state) nothing is read or written.
    const std::string before = readAll(dir.file("state/quillark/positions"));
    runHeadless("F5", path.c_str());
    EXPECT_EQ(before, readAll(dir.file("state/quillark/positions")));
    int code = -1;
    runCommand("XDG_STATE_HOME='" + dir.file("headless") + "' " QUILLARK_BINARY " --headless --keys F6 '" + path + "'", &code);
    EXPECT_EQ(0, code);
    EXPECT_NE(0, access(dir.file("headless").c_str(), F_OK));
}

}  // namespace

// Bytes that could not be read in the viewer's copy and inspector, in the panes of a comparison and
// in --diff: a copy over them fails with the read error and copies nothing, Shift+Y still copies the
// offset, the inspector's fields that would read them say "unreadable", a comparison's or the
// inspector's page that shows them says so (and the run has met a read error), and --diff is in
// trouble (exit 2, the file and the reason said) rather than taking them for equal or different.
#include <unistd.h>

#include "app/diff_command.h"
#include "app_fixture.h"
#include "support/faulty_reads.h"
#include "view/alignment.h"

namespace {

// Text lines "line NNNNN\n" of 11 bytes, 20,009 bytes in all; 0x1FFE holds "07" of line 744.
std::string lines() {
    std::string s;
    for (int i = 0; s.size() < 20000; i++) {
        char line[24];
        snprintf(line, sizeof line, "line %05d\n", i);
        s += line;
    }
    return s;
}

std::string clipboard() {
    int64_t length = 0;
    const char* text = headlessClipboard(&length);
    return text ? std::string(text, (size_t)length) : std::string("(nothing)");
}

}  // namespace

TEST(UnreadableBytes, ACopyOverThemFailsWithTheReadErrorAndCopiesNothing) {
    TempDir dir;
    const std::string file = dir.file("f.txt", lines());
    FaultyReads faults(file.c_str(), 8192, 12288);
    const struct {
        const char* script;
        const char* status;
        const char* copied;
    } cases[] = {
        {"F6 G Type:1FFE Enter Y Type:4 Enter", "Copy failed: Read error at 0x02000: Input/output error", "(nothing)"},
        {"F6 G Type:1FFE Enter Y Type:2 Enter", "Copied 2 bytes as hex", "30 37"},
        {"F6 G Type:2100 Enter Y Enter", "Copy failed: Read error at 0x02100: Input/output error", "(nothing)"},
        {"F6 G Type:2100 Enter Shift+Y", "Copied 0x02100", "0x02100"},
        {"F6 G Type:3000 Enter Y Type:3 Enter", "Copied 3 bytes as hex", "69 6E 65"},
    };
    for (const auto& c : cases) {
        runHeadless(c.script, file.c_str());
        EXPECT_STREQ(c.status, viewer.lastStatusLine) << c.script;
        EXPECT_EQ(c.copied, clipboard()) << c.script;
    }
}

TEST(UnreadableBytes, TheInspectorsFieldsThatWouldReadThemSayUnreadable) {
    TempDir dir;
    const std::string file = dir.file("f.txt", lines());
    FaultyReads faults(file.c_str(), 8192, 12288);
    runHeadless("F6 G Type:1FFE Enter I", file.c_str());
    ASSERT_TRUE(viewer.inspecting);
    const std::string pane((const char*)viewer.inspectorView->buffer, (size_t)viewer.inspectorView->length);
    const char* wanted[] = {
        "int8          48\n",
        "int16         LE 14128                         BE 12343\n",
        "int32         LE unreadable                    BE unreadable\n",
        "float64       LE unreadable                    BE unreadable\n",
        "ULEB128       48 (1 byte)\n",
        "GUID          unreadable\n",
    };
    for (const char* line : wanted) EXPECT_NE(std::string::npos, pane.find(line)) << line << pane;
    // Right at the unreadable bytes every field says so.
    runHeadless("F6 G Type:2000 Enter I", file.c_str());
    const std::string at((const char*)viewer.inspectorView->buffer, (size_t)viewer.inspectorView->length);
    EXPECT_NE(std::string::npos, at.find("uint8         unreadable\n")) << at;
    EXPECT_NE(std::string::npos, at.find("binary        unreadable\n")) << at;
}

TEST(UnreadableBytes, DiffSaysWhichFileCannotBeReadAndWhyAndExitsWithTwo) {
    TempDir dir;
    const std::string x = dir.file("x.txt", lines()), y = dir.file("y.txt", lines()), twin = dir.file("twin.txt");
    ASSERT_EQ(0, link(x.c_str(), twin.c_str()));  // the same bytes, the same failing piece
    std::string changed = lines();
    changed[100] = '#';
    const std::string z = dir.file("z.txt", changed);
    struct Case {
        std::string failing, a, b;
        int32_t sameOffset;
        int64_t minimalSize;  // 0: the built-in; small: the walk of large files
    };
    const Case cases[] = {
        {x, x, twin, 0, 0}, {x, x, twin, 0, 4096}, {x, x, twin, 1, 0},
        {y, x, y, 0, 0},    {y, x, y, 0, 4096},    {y, x, y, 1, 0},
        {x, x, z, 0, 4096}, {x, z, x, 1, 0},  // a difference before the piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b + (c.sameOffset ? " same offset" : "") + " " + std::to_string(c.minimalSize));
        alignmentSetMinimalSize(c.minimalSize);
        FaultyReads faults(c.failing.c_str(), 8192, 12288);
        FILE* out = tmpfile();
        ASSERT_NE(nullptr, out);
        testing::internal::CaptureStderr();
        const int code = runDiff(c.a.c_str(), c.b.c_str(), c.sameOffset, out);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(2, code);
        const std::string name = c.failing == x && c.b == twin ? c.a : c.failing;
        EXPECT_EQ("quillark: cannot read " + name + ": Input/output error\n", said);
        fclose(out);
    }
    alignmentSetMinimalSize(0);
    // Read whole, the same files are the same.
    FILE* out = tmpfile();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0, runDiff(x.c_str(), twin.c_str(), 0, out));
    fclose(out);
}

TEST(UnreadableBytes, APageOfAComparisonOrOfTheInspectorThatShowsThemSaysSoAndTheRunHasMetAReadError) {
    TempDir dir;
    const std::string file = dir.file("f.txt", lines()), other = dir.file("g.txt", lines());
    FaultyReads faults(file.c_str(), 8192, 12288);
    const struct {
        const char* script;
        const char* status;
        int32_t metError;
    } cases[] = {
        {"F6 G Type:2000 Enter", "Read error at 0x02000: Input/output error", 1},
        {"F6 C G Type:2000 Enter", "Read error at 0x02000: Input/output error", 1},
        {"F6 G Type:2000 Enter I", "Read error at 0x02000: Input/output error", 1},
        // The bottom pane's bytes too: the unreadable file compared below the other.
        {"2 F6 C G Type:2000 Enter", "Read error at 0x02000: Input/output error", 1},
        {"F6 C", "1 HEX  00000/04E29  0  T", 0},  // a page that shows none
    };
    const char* files[] = {file.c_str(), other.c_str()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        displayUsePlatform(&platformHeadless);
        headlessReset();
        char bad[64] = "";
        ASSERT_EQ(1, queueScript(c.script, bad)) << bad;
        ASSERT_EQ(0, runViewerFiles(files, 2));
        EXPECT_STREQ(c.status, viewer.lastStatusLine);
        EXPECT_EQ(c.metError, viewer.readErrors > 0 ? 1 : 0);
    }
}

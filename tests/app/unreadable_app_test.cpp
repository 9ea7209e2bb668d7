// Bytes that could not be read in the viewer's copy and inspector: a copy over them fails with the
// read error and copies nothing, Shift+Y still copies the offset, and the inspector's fields that
// would read them say "unreadable".
#include "app_fixture.h"
#include "support/faulty_reads.h"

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

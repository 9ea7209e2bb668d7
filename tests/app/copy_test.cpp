// Copying in the viewer: Y's prompt with its count and its formats, the 16 MiB limit, Shift+Y's
// offset, a clipboard that refuses, and --clipboard writing what was copied.
#include <sys/stat.h>

#include "app_fixture.h"

namespace {

std::string clipboard() {
    int64_t length = 0;
    const char* text = headlessClipboard(&length);
    return text ? std::string(text, (size_t)length) : std::string("(nothing)");
}

// The status line wanted: whole, or a trailing '*' matches any rest.
bool statusIs(const std::string& want, const std::string& got) {
    if (!want.empty() && want.back() == '*') return got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    return want == got;
}

// Bytes 0 to n - 1.
std::string counting(int n) {
    std::string bytes;
    for (int i = 0; i < n; i++) bytes += (char)i;
    return bytes;
}

}  // namespace

TEST(Copy, YCopiesTheCountTypedFromThePositionOrThePageInTheFormatTabChooses) {
    TempDir dir;
    const std::string file = dir.file("f.bin", counting(64));
    const struct {
        const char* script;
        const char* status;
        const char* copied;
    } cases[] = {
        {"F6 G Type:1C Enter Y Type:4 Enter", "Copied 4 bytes as hex", "1C 1D 1E 1F"},
        {"F6 G Type:1C Enter Y Type:4 Tab Enter", "Copied 4 bytes as C", "{ 0x1C, 0x1D, 0x1E, 0x1F }"},
        {"F6 G Type:1C Enter Y Type:4 Tab Tab Enter", "Copied 4 bytes as Python", "b'\\x1c\\x1d\\x1e\\x1f'"},
        {"F6 G Type:1C Enter Y Type:4 Tab Tab Tab Enter", "Copied 4 bytes as base64", "HB0eHw=="},
        {"F6 G Type:3E Enter Y Type:9 Tab Tab Tab Tab Tab Enter", "Copied 2 bytes as hex", "3E 3F"},  // cut at the end
        {"F6 Y Type:2 Tab Enter Y Type:2 Enter", "Copied 2 bytes as C", "{ 0x00, 0x01 }"},  // the format stays
        {"F6 Y Type:0 Enter", "Copied 0 bytes as hex", ""},
        {"F6 Y Type:2 Esc", "1 HEX  00000/00040  0  B", "(nothing)"},
        {"F6 Y Type:2x Enter", "Copy failed: the count is not a decimal number", "(nothing)"},
        {"F6 Y Type:16777217 Enter", "Too much to copy (at most 16 MiB)", "(nothing)"},
        {"F6 Y Type:16777216 Enter", "Copied 64 bytes as hex", nullptr},  // the most: the file is shorter
        {"F6 G Type:22 Enter Shift+Y", "Copied 0x00022", "0x00022"},
        {"F1 Y Enter", "BIN  00000/*", "(nothing)"},  // no prompt in the help page: Enter changes its mode
    };
    for (const auto& c : cases) {
        runHeadless(c.script, file.c_str());
        EXPECT_TRUE(statusIs(c.status, viewer.lastStatusLine)) << c.script << ": " << viewer.lastStatusLine;
        if (c.copied) {
            EXPECT_EQ(c.copied, clipboard()) << c.script;
        }
    }
}

TEST(Copy, AnEmptyCountCopiesTheBytesThePageShows) {
    TempDir dir;
    const std::string file = dir.file("f.bin", std::string(2000, 'x'));
    runHeadless("F6 PgDn Y Enter", file.c_str());
    // 16 bytes a line, 48 data lines a page; Page Down moves by 47 lines, to 0x2F0.
    EXPECT_STREQ("Copied 768 bytes as hex", viewer.lastStatusLine);
    EXPECT_EQ(0x2F0, viewer.gridViews[0]->position);
    runHeadless("F6 End Y Tab Tab Tab Tab Enter", file.c_str());  // the last page: to the file's end
    EXPECT_STREQ("Copied 16 bytes as text", viewer.lastStatusLine);
    EXPECT_EQ(std::string(16, 'x'), clipboard());
}

TEST(Copy, SixteenMebibytesAreCopiedWholeAndOneMoreByteIsTooMuch) {
    TempDir dir;
    const std::string file = dir.file("big.bin", std::string((16 << 20) + 5, 'A'));
    runHeadless("F6 Y Type:16777216 Tab Tab Tab Enter", file.c_str());
    EXPECT_STREQ("Copied 16777216 bytes as base64", viewer.lastStatusLine);
    EXPECT_EQ((size_t)(16 << 20) / 3 * 4 + 4, clipboard().size());
    runHeadless("F6 Y Type:16777217 Enter", file.c_str());
    EXPECT_STREQ("Too much to copy (at most 16 MiB)", viewer.lastStatusLine);
}

TEST(Copy, AClipboardThatRefusesTheTextSaysWhy) {
    TempDir dir;
    const std::string file = dir.file("f.bin", "abc");
    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessControl.failClipboard = 1;
    char bad[64] = "";
    ASSERT_EQ(1, queueScript("Y Enter", bad));
    ASSERT_EQ(0, runViewer(file.c_str()));
    EXPECT_STREQ("Copy failed: the clipboard refused the text", viewer.lastStatusLine);
    EXPECT_EQ(0, headlessControl.clipboardSets);
}

TEST(Copy, TheClipboardOptionWritesTheLastCopyIntoANewFile) {
    TempDir dir;
    const std::string file = dir.file("f.bin", "\x7f" "ELF");
    const std::string out = dir.file("copied.txt");
    int code = 0;
    runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'Y Tab Tab Enter' --clipboard " + out + " " + file,
               &code);
    EXPECT_EQ(0, code);
    FILE* f = fopen(out.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char text[64] = "";
    EXPECT_EQ(10u, fread(text, 1, sizeof text - 1, f));
    fclose(f);
    EXPECT_STREQ("b'\\x7fELF'", text);
    // An existing file is left as it is, and the run fails.
    const std::string message =
        runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'Y Enter' --clipboard " + out + " " + file + " 2>&1",
                   &code);
    EXPECT_EQ(1, code);
    EXPECT_EQ("quillark: cannot write " + out + ": File exists\n", message);
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    EXPECT_EQ(10, st.st_size);
    // Nothing copied: an empty file.
    const std::string empty = dir.file("empty.txt");
    runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'Down' --clipboard " + empty + " " + file, &code);
    EXPECT_EQ(0, code);
    ASSERT_EQ(0, stat(empty.c_str(), &st));
    EXPECT_EQ(0, st.st_size);
    // Only with --headless.
    runCommand(std::string(QUILLARK_BINARY) + " --clipboard " + empty + " " + file + " 2>/dev/null", &code);
    EXPECT_EQ(2, code);
}

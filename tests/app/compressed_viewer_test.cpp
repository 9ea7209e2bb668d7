// The viewer on compressed files, run as a user runs it (the binary, headless, through a shell): the
// format's flag, standard input, Z, T, damage and a comparison of two compressed files.
#include "app_fixture.h"

#include <fnmatch.h>

namespace {

// want with '*' matching any run of characters.
bool matches(const char* want, const std::string& got) { return fnmatch(want, got.c_str(), 0) == 0; }

struct CompressedCase {
    std::string input;    // what comes before the program on the shell's command line
    std::string arguments;
    const char* status;   // the first line printed: the status bar, or the message in it ('*': any run)
    const char* row;      // the page's first row ('*': any run)
};

TEST(CompressedViewer, TheStatusNamesTheFormatAndTheKeysDoWhatTheySay) {
    TempDir dir;
    std::string text = dir.file("t.txt", "hello compressed\nsecond line\n");  // 29 bytes
    std::string utf8 = dir.file("u.txt", "gr\xC3\xBCn\n");
    auto packed = [&](const char* tool, const std::string& from, const char* name) {
        std::string to = dir.file(name);
        EXPECT_EQ(0, system((std::string(tool) + " < '" + from + "' > '" + to + "'").c_str()));
        return to;
    };
    std::string gz = packed("gzip -c", text, "t.gz"), xz = packed("xz -c", text, "t.xz");
    std::string zst = packed("zstd -q -c", text, "t.zst"), bz2 = packed("bzip2 -c", text, "t.bz2");
    std::string lz4 = packed("lz4 -q -c", text, "t.lz4"), ugz = packed("gzip -c", utf8, "u.gz");
    std::string other = dir.file("o.txt", "hello compressed\nsecond LINE\n");
    std::string oxz = packed("xz -c", other, "o.xz");
    struct stat st;
    ASSERT_EQ(0, stat(gz.c_str(), &st));
    char rawStatus[64];
    snprintf(rawStatus, sizeof rawStatus, "1 TEXT  00000/%05X  0  B", (unsigned)st.st_size);
    // A bomb: 64 MiB of zeros in a file of 10 kB, decoded where no file may grow past 8 MiB (ulimit
    // counts blocks of 512 bytes in sh).
    std::string bomb = dir.file("bomb.gz");
    ASSERT_EQ(0, system(("head -c 67108864 /dev/zero | gzip -c > '" + bomb + "'").c_str()));
    std::string cut = dir.file("cut.xz");
    ASSERT_EQ(0, system(("head -c 30 '" + xz + "' > '" + cut + "'").c_str()));
    const CompressedCase cases[] = {
        {"", "--keys Wait:input '" + gz + "'", "1 TEXT  00000/0001D  0  T  GZIP", "hello compressed"},
        {"", "--keys Wait:input '" + xz + "'", "1 TEXT  00000/0001D  0  T  XZ", "hello compressed"},
        {"", "--keys Wait:input '" + zst + "'", "1 TEXT  00000/0001D  0  T  ZSTD", "hello compressed"},
        {"", "--keys Wait:input '" + bz2 + "'", "1 TEXT  00000/0001D  0  T  BZIP2", "hello compressed"},
        {"", "--keys Wait:input '" + lz4 + "'", "1 TEXT  00000/0001D  0  T  LZ4", "hello compressed"},
        {"", "--keys Wait:input '" + ugz + "'", "1 TEXT  00000/00006  0  T  GZIP  UTF-8", "gr\x81n"},
        {"gzip -c '" + text + "' |", "--keys Wait:input", "1 TEXT  00000/0001D  0  T  GZIP", "hello compressed"},
        {"< '" + zst + "'", "--keys Wait:input", "1 TEXT  00000/0001D  0  T  ZSTD", "hello compressed"},
        // Z: the file's own bytes, without the flag; Z again: decoded.
        {"", "--keys 'Wait:input Z' '" + gz + "'", rawStatus, "*"},
        {"", "--keys 'Wait:input Z Z Wait:input' '" + gz + "'", "1 TEXT  00000/0001D  0  T  GZIP", "hello compressed"},
        {"gzip -c '" + text + "' |", "--keys 'Wait:input Z'", "Standard input is read once: its own bytes are not kept",
         "hello compressed"},
        {"", "--keys 'Wait:input T' '" + gz + "'", "Cannot follow a compressed file", "hello compressed"},
        {"", "--keys 'Wait:input' '" + cut + "'", "Decompression stopped after * bytes (unexpected end of input)", "*"},
        {"ulimit -f 16384;", "--keys 'Wait:input End' '" + bomb + "'", "Decompression stopped after 8388608 bytes (File too large)", "*"},
        {"ulimit -f 16384;", "--keys 'Wait:input End F6 Home' '" + bomb + "'", "1 HEX  00000/800000  0  B  GZIP",
         "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
        {"", "--keys 'Wait:input F6 C' '" + gz + "' '" + oxz + "'", "1 HEX  00000/0001D  0  T  GZIP",
         "POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    };
    for (const CompressedCase& c : cases) {
        SCOPED_TRACE(c.input + " quillark " + c.arguments);
        int code = -1;
        std::string out = runCommand(c.input + " " + QUILLARK_BINARY + " --headless --print " + c.arguments + " 2>&1", &code);
        EXPECT_EQ(0, code) << out;
        std::string status = out.substr(0, out.find('\n'));
        EXPECT_TRUE(matches(c.status, status)) << "status: " << status;
        size_t rowStart = out.find('\n') + 1;
        std::string row = out.substr(rowStart, out.find('\n', rowStart) - rowStart);
        EXPECT_TRUE(matches(c.row, row)) << "first row: " << row;
    }
}

TEST(CompressedViewer, AComparisonOfTwoCompressedFilesMarksWhereTheirDecodedBytesDiffer) {
    TempDir dir;
    std::string a = dir.file("a.gz"), b = dir.file("b.zst");
    ASSERT_EQ(0, system(("printf 'same same X same\\n' | gzip -c > '" + a + "'").c_str()));
    ASSERT_EQ(0, system(("printf 'same same Y same\\n' | zstd -q -c > '" + b + "'").c_str()));
    int code = -1;
    std::string out = runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'Wait:input F6 C N' --print '" + a +
                                     "' '" + b + "' 2>&1",
                                 &code);
    EXPECT_EQ(0, code);
    // Both panes show the decoded bytes, each with its own format.
    EXPECT_NE(std::string::npos, out.find("00000: 73 61 6D 65 20 73 61 6D 65 20 58 20 73 61 6D 65  same same X same")) << out;
    EXPECT_NE(std::string::npos, out.find("00000: 73 61 6D 65 20 73 61 6D 65 20 59 20 73 61 6D 65  same same Y same")) << out;
    EXPECT_NE(std::string::npos, out.find("2 HEX  00000/00011  0  T  ZSTD")) << out;
}

TEST(CompressedViewer, AnXzFileOfManyBlocksShowsAllXzWritesOrStopsAtADamagedBlockAfterAsManyBytes) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 120000; i++) text += "line " + std::to_string(i * 7919 % 100003) + " of many blocks\n";
    std::string plain = dir.file("t.txt", text);
    // xz on two threads writes each block's sizes into its header, as xz -T0 does.
    std::string whole = dir.file("t.xz"), damaged = dir.file("d.xz"), bomb = dir.file("bomb.xz");
    ASSERT_EQ(0, system(("xz -c -T2 --block-size=65536 < '" + plain + "' > '" + whole + "'").c_str()));
    ASSERT_EQ(0, system(("head -c 67108864 /dev/zero | xz -c -T2 --block-size=1MiB > '" + bomb + "'").c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(whole.c_str(), &st));
    // One byte flipped halfway: in the compressed data of a block in the middle.
    ASSERT_EQ(0, system(("cp '" + whole + "' '" + damaged + "' && printf '\\377' | dd of='" + damaged +
                         "' bs=1 seek=" + std::to_string(st.st_size / 2) + " conv=notrunc 2>/dev/null")
                            .c_str()));
    int code = -1;
    std::string before = runCommand("xz -dc '" + damaged + "' 2>/dev/null | wc -c", &code);
    const long kept = atol(before.c_str());
    ASSERT_GT(kept, (long)text.size() / 3);
    ASSERT_LT(kept, (long)text.size());
    const std::string sizeLines = "File size: " + std::to_string(text.size()) + "\nLines: 120001\n";
    const std::string compressedLine = "Compressed: XZ, " + std::to_string(st.st_size) + " bytes";
    struct Case {
        std::string input, arguments;
        std::string want;  // in what the program prints
    };
    const Case cases[] = {
        {"", "--keys 'Wait:input End S' '" + whole + "'", sizeLines},
        {"", "--keys 'Wait:input End S' '" + whole + "'", compressedLine},
        {"", "--keys 'Wait:input End' '" + damaged + "'",
         "Decompression stopped after " + std::to_string(kept) + " bytes (compressed data is corrupt)"},
        {"ulimit -f 16384;", "--keys 'Wait:input End' '" + bomb + "'", "Decompression stopped after 8388608 bytes (File too large)"},
        // Read from standard input, the same file decodes as a stream to the same end.
        {"< '" + damaged + "'", "--keys 'Wait:input End'",
         "Decompression stopped after " + std::to_string(kept) + " bytes (compressed data is corrupt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " quillark " + c.arguments);
        std::string out = runCommand(c.input + " " + QUILLARK_BINARY + " --headless --print " + c.arguments + " 2>&1", &code);
        EXPECT_EQ(0, code) << out;
        EXPECT_NE(std::string::npos, out.find(c.want)) << out.substr(0, 400);
    }
}

}  // namespace

// The clipboard forms of bytes: their exact text, and each read back by its own reader: Python's
// ast.literal_eval and bytes.fromhex, base64 -d, and the C form compiled into a program that writes
// its bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/copy_format.h"
#include "app_fixture.h"

namespace {

const char Python[] = "/usr/bin/python3";

std::string form(const std::string& bytes, int32_t format, CopyTextRule rule = {0, 0}) {
    int64_t length = 0;
    char* text = formatCopy((const uint8_t*)bytes.data(), (int64_t)bytes.size(), format, rule, &length);
    EXPECT_NE(nullptr, text);
    if (!text) return "";
    std::string result(text, (size_t)length);
    EXPECT_EQ(strlen(text), (size_t)length);
    free(text);
    return result;
}

// Byte strings with the edges of every form: none, one, a line and one more, every byte value, both
// quotes, a backslash, the lengths of base64's three paddings.
std::vector<std::string> samples() {
    std::string all;
    for (int b = 0; b < 256; b++) all += (char)b;
    return {"", std::string(1, '\0'), "\x7f" "ELF", std::string(17, 'A'), all, "it's", "say \"it's\"", "\"", "\\",
            "ab", "abc", "abcd", std::string(25, '\xFF')};
}

std::string fileContent(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::string bytes;
    if (!f) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

}  // namespace

TEST(CopyFormat, EachFormWritesTheBytesAsItsReadersExpect) {
    const std::string elf = "\x7f" "ELF\x02\x01\x01", lines = std::string(17, '\x10');
    EXPECT_EQ("7F 45 4C 46 02 01 01", form(elf, CopyHex));
    EXPECT_EQ("10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10\n10", form(lines, CopyHex));
    EXPECT_EQ("{ 0x7F, 0x45, 0x4C, 0x46, 0x02, 0x01, 0x01 }", form(elf, CopyC));
    EXPECT_EQ("{ 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,\n"
              "  0x10, 0x10, 0x10, 0x10, 0x10 }",
              form(lines, CopyC));
    EXPECT_EQ("{ }", form("", CopyC));
    EXPECT_EQ("b'\\x7fELF\\x02\\x01\\x01'", form(elf, CopyPython));
    EXPECT_EQ("b\"it's\"", form("it's", CopyPython));
    EXPECT_EQ("b'say \"it\\'s\"\\t\\n\\r\\\\'", form("say \"it's\"\t\n\r\\", CopyPython));
    EXPECT_EQ("f0VMRgIBAQ==", form(elf, CopyBase64));
    EXPECT_EQ("", form("", CopyBase64));
    EXPECT_EQ("", form("", CopyHex));
}

TEST(CopyFormat, TheTextFormIsTheBytesAsTheTextModeShowsThem) {
    const std::string text = "caf\xC3\xA9\tx\r\n\x80";
    // Decoded: the character as it stands, the stray byte as its glyph (C with cedilla).
    EXPECT_EQ("caf\xC3\xA9\tx\r\n\xC3\x87", form(text, CopyText, {1, 1}));
    // Not decoded: every byte its glyph's character (0xC3 is a box corner, 0xA9 a reversed not sign).
    EXPECT_EQ("caf\xE2\x94\x9C\xE2\x8C\x90\tx\r\n\xC3\x87", form(text, CopyText, {1, 0}));
    // Not a text: TAB, CR and LF are glyphs too, and a zero byte reads as a space.
    EXPECT_EQ("\xE2\x97\x8B\xE2\x99\xAA\xE2\x97\x99 A", form(std::string("\t\r\n\0A", 5), CopyText, {0, 1}));
}

TEST(CopyFormat, ThePythonAndHexFormsAreWhatPythonWritesAndReadBackAsTheBytes) {
    if (access(Python, X_OK) != 0) GTEST_SKIP() << "no " << Python;
    TempDir dir;
    // One line a sample: the Python form, a TAB, the hex form with its line breaks as spaces.
    std::string lines;
    for (const std::string& s : samples()) {
        std::string hex = form(s, CopyHex);
        for (char& c : hex)
            if (c == '\n') c = ' ';
        lines += form(s, CopyPython) + "\t" + hex + "\n";
    }
    const std::string forms = dir.file("forms.txt", lines);
    const std::string check = dir.file("check.py",
                                       "import ast, sys\n"
                                       "for line in open(sys.argv[1], encoding='ascii'):\n"
                                       "    python, hex = line.rstrip('\\n').split('\\t')\n"
                                       "    value = bytes.fromhex(hex)\n"
                                       "    print(ast.literal_eval(python) == value, python == repr(value))\n");
    int code = 0;
    const std::string out = runCommand(std::string(Python) + " " + check + " " + forms + " 2>&1", &code);
    EXPECT_EQ(0, code) << out;
    std::string expected;
    for (size_t i = 0; i < samples().size(); i++) expected += "True True\n";
    EXPECT_EQ(expected, out);
}

TEST(CopyFormat, TheBase64FormDecodesWithBase64) {
    TempDir dir;
    for (const std::string& s : samples()) {
        const std::string encoded = dir.file("b64.txt", form(s, CopyBase64));
        int code = 0;
        runCommand("base64 -d " + encoded + " > " + dir.file("decoded"), &code);
        EXPECT_EQ(0, code);
        EXPECT_EQ(s, fileContent(dir.file("decoded"))) << form(s, CopyBase64);
    }
}

TEST(CopyFormat, TheCFormCompilesIntoAnArrayOfTheBytes) {
    int code = 0;
    runCommand("command -v cc >/dev/null", &code);
    if (code != 0) GTEST_SKIP() << "no C compiler";
    TempDir dir;
    std::string program = "#include <stdio.h>\n";
    const auto all = samples();
    for (size_t i = 1; i < all.size(); i++)  // an empty array is no C
        program += "static const unsigned char s" + std::to_string(i) + "[] = " + form(all[i], CopyC) + ";\n";
    program += "int main(void) {\n";
    for (size_t i = 1; i < all.size(); i++)
        program += "    fwrite(s" + std::to_string(i) + ", 1, sizeof s" + std::to_string(i) + ", stdout);\n";
    program += "    return 0;\n}\n";
    const std::string source = dir.file("forms.c", program);
    const std::string out = runCommand("cc -std=c99 -Wall -Werror -o " + dir.file("forms") + " " + source + " 2>&1", &code);
    ASSERT_EQ(0, code) << out;
    runCommand(dir.file("forms") + " > " + dir.file("written"), &code);
    EXPECT_EQ(0, code);
    std::string expected;
    for (size_t i = 1; i < all.size(); i++) expected += all[i];
    EXPECT_EQ(expected, fileContent(dir.file("written")));
}

// Tests of the BMP encoder, the file writer, the screenshot name and the screenshot in the working folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "canvas/bmp.h"

namespace fs = std::filesystem;

namespace {

// The buffer starts as 0xAA, so a byte that bmpEncode leaves unwritten, a padding byte for
// example, differs from the expected 0 instead of passing by luck. bmpFileSize alone decides how
// much memory the encoder gets.
std::vector<uint8_t> encode(const CWin& canvas, int32_t invert) {
    std::vector<uint8_t> out(bmpFileSize(canvas.width, canvas.height), 0xAA);
    bmpEncode(&canvas, invert, out.data());
    return out;
}

std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last byte is cast before its shift, because a byte of 0x80 or more moved up by 24 as an int
// would reach the sign bit. The caller must make sure that at + 3 lies inside b. Bytes 0x36 0xB8
// 0x0B 0x00 give 0x0BB836, which is 768054.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quillark-bmp-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X, so it needs a writable copy with its own
        // terminator.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()) != nullptr) path = buffer.data();
    }
    ~TempFolder() {
        // With an error code remove_all does not throw for a file system error; an exception
        // leaving the destructor would end the whole test program.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// Sets TZ for the test and puts the old value back afterwards.
struct TimeZone {
    std::string old;
    // Tells a TZ that was unset from one set to an empty text, so that the destructor restores the
    // right state.
    bool had;
    explicit TimeZone(const char* zone) {
        const char* o = getenv("TZ");
        had = o != nullptr;
        // Copied before setenv, since changing the environment may invalidate the pointer from
        // getenv.
        if (had) old = o;
        setenv("TZ", zone, 1);
        // The C library keeps its own reading of TZ, and this makes it follow the new value.
        tzset();
    }
    ~TimeZone() {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

}  // namespace

TEST(BmpFileSize, CountsTheHeaderAndThePaddedRows) {
    struct Case {
        int32_t width, height;
        size_t size;
    };
    // A row takes 3 bytes a pixel rounded up to a multiple of 4, after 54 bytes of headers: 5 x 3
    // gives 54 + 3 x 16 = 102, while 4 x 2 needs no padding and gives 54 + 2 x 12 = 78.
    for (Case c : {Case{640, 400, 768054}, Case{640, 480, 921654}, Case{5, 1, 70}, Case{5, 3, 102},
                   Case{1, 1, 58}, Case{4, 2, 78}, Case{3, 1, 66}, Case{0, 0, 54}})
        EXPECT_EQ(bmpFileSize(c.width, c.height), c.size) << c.width << " x " << c.height;
}

TEST(BmpEncode, TheHeaderOfAViewerFrameHasEveryFieldInPlace) {
    std::vector<uint32_t> pixels(640 * 400, 0x000080);
    CWin canvas(640, 400, pixels.data());
    std::vector<uint8_t> out = encode(canvas, 0);
    ASSERT_EQ(out.size(), 768054u);
    const uint8_t header[54] = {
        'B', 'M', 0x36, 0xB8, 0x0B, 0x00,  // signature, file size 768054
        0, 0, 0, 0,                        // reserved
        54, 0, 0, 0,                       // pixel data offset
        40, 0, 0, 0,                       // information header size
        0x80, 0x02, 0, 0,                  // width 640
        0x90, 0x01, 0, 0,                  // height 400, rows bottom-up
        1, 0, 24, 0,                       // planes, bits per pixel
        0, 0, 0, 0,                        // no compression
        0x00, 0xB8, 0x0B, 0x00,            // pixel data size 768000
        0, 0, 0, 0, 0, 0, 0, 0,            // resolutions
        0, 0, 0, 0, 0, 0, 0, 0};           // colours used, important colours
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 54), std::vector<uint8_t>(header, header + 54));
    // 640 pixels make 1920 bytes, a multiple of 4, so there is no padding and steps of 3 from
    // offset 54 meet each pixel exactly.
    size_t blueFirst = 0;
    for (size_t i = 54; i < out.size(); i += 3)
        blueFirst += out[i] == 0x80 && out[i + 1] == 0 && out[i + 2] == 0;
    EXPECT_EQ(blueFirst, 640u * 400u);
}

// Top row A A B B, bottom row B B B A: mirrored, flipped or turned pictures all differ from it.
TEST(BmpEncode, WritesTheBottomRowFirstAndEachPixelBlueGreenRed) {
    const uint32_t A = 0x00112233, B = 0x00445566;
    // Canvas memory holds the top row first, so the picture data in the output has to begin with
    // pixels 4 to 7. Four pixels make 12 bytes, so no padding gets in between.
    uint32_t pixels[8] = {A, A, B, B, B, B, B, A};
    CWin canvas(4, 2, pixels);
    std::vector<uint8_t> out = encode(canvas, 0);
    const uint8_t a[3] = {0x33, 0x22, 0x11}, b[3] = {0x66, 0x55, 0x44};
    std::vector<uint8_t> want;
    for (const uint8_t* p : {b, b, b, a, a, a, b, b}) want.insert(want.end(), p, p + 3);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 54, out.end()), want);
}

TEST(BmpEncode, AFivePixelRowGetsOneZeroByteAndTheSizesCountIt) {
    uint32_t pixels[10];
    for (int i = 0; i < 10; i++) pixels[i] = 0x00010101u * (uint32_t)(i + 1);
    CWin canvas(5, 2, pixels);
    for (int32_t invert : {0, 1}) {
        std::vector<uint8_t> out = encode(canvas, invert);
        // 15 pixel bytes and one of padding make 16 a row, so two rows give 32, and 86 with the
        // headers.
        ASSERT_EQ(out.size(), 86u);
        EXPECT_EQ(le32(out, 2), 86u);
        EXPECT_EQ(le32(out, 34), 32u);
        EXPECT_EQ(le32(out, 18), 5u);
        EXPECT_EQ(le32(out, 22), 2u);
        std::vector<uint8_t> want;
        for (int y : {1, 0}) {
            for (int x = 0; x < 5; x++) {
                // The bottom row comes first with 6 to 10, then the top one with 1 to 5; inverted,
                // 6 becomes 0xF9.
                uint8_t v = (uint8_t)(y * 5 + x + 1);
                if (invert) v = (uint8_t)~v;
                want.insert(want.end(), {v, v, v});
            }
            want.push_back(0);  // padding stays 0 even inverted
        }
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 54, out.end()), want) << "invert " << invert;
    }
}

TEST(BmpEncode, InversionComplementsEachByteAndTheTopByteIsNeverWritten) {
    uint32_t pixels[2] = {0x00102030, 0xFF102030};
    CWin canvas(2, 1, pixels);
    std::vector<uint8_t> inverted = encode(canvas, 1);
    // plain is made with flag 7 and must equal the inverted bytes; the uninverted picture is none.
    // 0x30 becomes 0xCF, 0x20 becomes 0xDF and 0x10 becomes 0xEF, with two padding bytes after the
    // six.
    std::vector<uint8_t> plain = encode(canvas, 7);
    std::vector<uint8_t> none = encode(canvas, 0);
    const std::vector<uint8_t> wantInverted = {0xCF, 0xDF, 0xEF, 0xCF, 0xDF, 0xEF, 0, 0};
    const std::vector<uint8_t> wantPlain = {0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(inverted.begin() + 54, inverted.end()), wantInverted);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 54, plain.end()), wantInverted);  // any non-zero flag
    EXPECT_EQ(std::vector<uint8_t>(none.begin() + 54, none.end()), wantPlain);
}

TEST(BmpWriteFile, WritesTheEncodedBytesAndReplacesAnOlderFile) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::vector<uint32_t> pixels(640 * 480);
    // The multiplication gives neighbouring pixels different values, so shifted or swapped rows
    // show; the mask leaves the top byte 0.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
    CWin canvas(640, 480, pixels.data());
    fs::path target = folder.path / "frame.bmp";
    {
        // The inner block closes the stream, so the old text is written out before bmpWriteFile
        // runs. At 1000000 bytes against 921654, leftover bytes would show in the size.
        std::ofstream old(target, std::ios::binary);
        old << std::string(1000000, 'x');  // longer than the picture
    }
    EXPECT_EQ(bmpWriteFile(&canvas, 0, target.c_str()), 1);
    std::vector<uint8_t> got = readAll(target);
    EXPECT_EQ(got.size(), 921654u);
    EXPECT_TRUE(got == encode(canvas, 0));
}

TEST(BmpWriteFile, ATargetInAMissingFolderGivesNoFileAndZero) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    uint32_t pixels[4] = {1, 2, 3, 4};
    CWin canvas(2, 2, pixels);
    fs::path target = folder.path / "missing" / "frame.bmp";
    EXPECT_EQ(bmpWriteFile(&canvas, 0, target.c_str()), 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(folder.path / "missing"));
    EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST(ScreenshotName, AFixedTimeInUtcGivesTheKnownName) {
    TimeZone utc("UTC");
    char name[64];
    screenshotName(name, (time_t)1420466587);  // Mon Jan  5 14:03:07 2015 UTC
    EXPECT_STREQ(name, "IMGMon Jan  5 14 03 07 2015 .bmp");
    // Three letters, the 25 characters of the asctime text with its newline, and four for the
    // extension make 32.
    EXPECT_EQ(strlen(name), 32u);
    screenshotName(name, (time_t)1703203200);  // Fri Dec 22 00:00:00 2023 UTC
    EXPECT_STREQ(name, "IMGFri Dec 22 00 00 00 2023 .bmp");
}

// In whatever zone the tests run, the name is the local asctime text with colons and the newline
// turned into spaces.
TEST(ScreenshotName, FollowsTheLocalAsctimeTextInAnyZone) {
    TimeZone zone("XST-5:30");  // a zone with a half-hour offset, so the local time differs from UTC
    for (time_t t : {(time_t)0, (time_t)1420466587, (time_t)951782400, (time_t)2147483647}) {
        // asctime returns shared static storage, so want is built from it before screenshotName
        // runs and may use the same storage.
        const char* text = asctime(localtime(&t));
        ASSERT_NE(text, nullptr);
        std::string want = "IMG";
        for (const char* c = text; *c; c++) want += (*c == ':' || *c == '\n') ? ' ' : *c;
        want += ".bmp";
        char name[64];
        screenshotName(name, t);
        EXPECT_EQ(name, want) << t;
        EXPECT_EQ(strlen(name), 32u) << t;
        EXPECT_EQ(strchr(name, ':'), nullptr) << t;
    }
}

TEST(WriteScreenshot, SavesTheCanvasInTheWorkingFolderUnderTheTimeName) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::vector<uint32_t> pixels(640 * 400, 0x000080);
    pixels[0] = 0x00FFFFFF;
    CWin canvas(640, 400, pixels.data());
    fs::path before = fs::current_path();
    // The working folder belongs to the whole process. Only EXPECT checks stand until it is put
    // back, because a failing ASSERT would return and leave later tests inside a folder that gets
    // deleted.
    fs::current_path(folder.path);
    char early[64], late[64], saved[64] = "";
    // The clock may move on during the save, so the names from just before and just after it are
    // both accepted.
    screenshotName(early, time(nullptr));
    EXPECT_EQ(writeScreenshot(&canvas, 0, saved), 1);
    screenshotName(late, time(nullptr));
    fs::current_path(before);

    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    std::string name = files[0].filename().string();
    EXPECT_TRUE(name == early || name == late) << name;
    EXPECT_EQ(name, saved);
    std::vector<uint8_t> got = readAll(files[0]);
    EXPECT_EQ(got.size(), 768054u);
    EXPECT_TRUE(got == encode(canvas, 0));
}

// Shots in the same second never overwrite each other, and a name held by a symbolic link is
// passed over: the link and the file it points at stay as they were.
TEST(WriteScreenshot, ANameThatExistsGetsTheNextNumberAndALinkIsNeverFollowed) {
    TimeZone utc("UTC");
    TempFolder folder;
    TempFolder elsewhere;
    ASSERT_FALSE(folder.path.empty());
    uint32_t pixels[4] = {0x010203, 0x040506, 0x070809, 0x0A0B0C};
    CWin canvas(2, 2, pixels);
    const fs::path target = elsewhere.path / "precious";
    { std::ofstream(target) << "keep me"; }
    // The stem ends in the space that replaced the newline; a numbered name adds another space and
    // the number.
    const std::string stem = "IMGMon Jan  5 14 03 07 2015 ";
    fs::create_symlink(target, folder.path / (stem + " 2.bmp"));     // planted under the second name
    // A check that follows links would call this name free, though it is taken.
    fs::create_symlink(folder.path / "nowhere", folder.path / (stem + " 4.bmp"));  // a dangling one

    fs::path before = fs::current_path();
    fs::current_path(folder.path);
    std::vector<std::string> names;
    // The first shot takes the plain name. The second finds it used and 2 held by a link, so it
    // takes 3; the third passes over those and the dangling 4 and takes 5.
    for (int shot = 0; shot < 3; shot++) {
        char name[64] = "";
        EXPECT_EQ(saveScreenshot(&canvas, 0, (time_t)1420466587, name), 1) << shot;
        names.push_back(name);
    }
    fs::current_path(before);

    EXPECT_EQ(names, (std::vector<std::string>{stem + ".bmp", stem + " 3.bmp", stem + " 5.bmp"}));
    for (const std::string& name : names) {
        EXPECT_FALSE(fs::is_symlink(folder.path / name)) << name;
        EXPECT_TRUE(readAll(folder.path / name) == encode(canvas, 0)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(folder.path / (stem + " 2.bmp")));
    EXPECT_TRUE(fs::is_symlink(folder.path / (stem + " 4.bmp")));
    EXPECT_FALSE(fs::exists(folder.path / "nowhere"));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST(WriteScreenshot, AWorkingFolderThatIsGoneGivesZeroAndTheSystemsReason) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    fs::path gone = folder.path / "gone";
    fs::create_directory(gone);
    uint32_t pixels[1] = {0};
    CWin canvas(1, 1, pixels);
    fs::path before = fs::current_path();
    fs::current_path(gone);
    fs::remove(gone);
    char name[64] = "";
    // Cleared so that a value left by an earlier call cannot satisfy the check for ENOENT.
    errno = 0;
    EXPECT_EQ(writeScreenshot(&canvas, 0, name), 0);
    EXPECT_EQ(errno, ENOENT);
    fs::current_path(before);
}

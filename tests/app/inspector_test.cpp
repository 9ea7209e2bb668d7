// The inspector in the viewer: I and the keys that close it, Left and Right moving the inspected byte
// to the ends of the file, the white frame around the byte, and the pane's lines as --print shows them.
#include <vector>

#include "app_fixture.h"

namespace {

void runWithFiles(const char* script, const std::vector<std::string>& paths) {
    displayUsePlatform(&platformHeadless);
    headlessReset();
    char bad[64] = "";
    ASSERT_EQ(1, queueScript(script, bad)) << bad;
    std::vector<const char*> files;
    for (const std::string& p : paths) files.push_back(p.c_str());
    ASSERT_EQ(0, runViewerFiles(files.data(), (int32_t)files.size()));
}

enum Shown { Grid1 = 0, Grid2, Help, Stats };

FileView* shownView(Shown shown) {
    if (shown == Help) return viewer.helpView;
    if (shown == Stats) return viewer.statsView;
    return viewer.gridViews[shown];
}

struct KeyCase {
    const char* script;
    int32_t inspecting;
    int32_t comparing;
    Shown shown;
    int32_t exitRequested;
};

TEST(Inspector, IOpensItInADumpModeAndIEscAndTheKeysThatChangeThePageKindCloseIt) {
    TempDir dir;
    const std::string a = dir.file("a.bin", std::string(5000, 'a')), b = dir.file("b.bin", std::string(4000, 'b'));
    const KeyCase cases[] = {
        {"F6 I", 1, 0, Grid1, 0},
        {"F5 I Down PgDn Home G Type:20 Enter N", 1, 0, Grid1, 0},  // moving keys keep it open
        {"F6 I Equals Minus", 1, 0, Grid1, 0},                       // and the font keys
        {"I", 0, 0, Grid1, 0},                                       // TEXT mode: nothing
        {"F6 I I", 0, 0, Grid1, 0},
        {"F6 I Esc Yes", 0, 0, Grid1, 0},  // Esc only closes it: no exit question for the Yes
        {"F6 I Esc Esc Yes", 0, 0, Grid1, 1},
        {"F6 I 2", 0, 0, Grid2, 0},
        {"F6 I F1", 0, 0, Help, 0},
        {"F6 I S", 0, 0, Stats, 0},
        {"F6 I F3 Cancel", 0, 0, Grid1, 0},
        {"F6 I C", 0, 1, Grid1, 0},
        {"F6 I F4", 0, 0, Grid1, 0},             // TEXT mode closes it
        {"F8 I Enter", 0, 0, Grid1, 0},          // and so does the Enter cycle reaching TEXT
        {"F6 C I", 0, 1, Grid1, 0},              // while comparing, I does nothing
        {"F1 F6 I", 0, 0, Help, 0},              // nor in the help page
    };
    for (const KeyCase& k : cases) {
        runWithFiles(k.script, {a, b});
        EXPECT_EQ(k.inspecting, viewer.inspecting) << k.script;
        EXPECT_EQ(k.comparing, viewer.comparing) << k.script;
        EXPECT_EQ(shownView(k.shown), viewer.currentView) << k.script;
        EXPECT_EQ(k.exitRequested, viewer.exitRequested) << k.script;
        if (k.inspecting) {
            EXPECT_EQ(viewer.inspectorView, viewer.lastDrawnPartner) << k.script;
            // The top pane has the comparison's rows: half of the frame's rows, the odd one on top.
            const CWin& top = viewer.gridViews[0]->canvas;
            EXPECT_EQ(top.cellHeight == 6 ? 33 * 6 : 25 * 8, top.height) << k.script;
            EXPECT_EQ(400 - top.height, viewer.inspectorView->canvas.height) << k.script;
        } else if (!k.comparing) {
            EXPECT_EQ(400, viewer.gridViews[0]->canvas.height) << k.script;
            EXPECT_EQ(headlessControl.lastLockPixels, viewer.gridViews[0]->canvas.pixels) << k.script;
        }
    }
}

TEST(Inspector, LeftAndRightMoveTheInspectedByteAndStopAtTheFirstAndTheLastByte) {
    TempDir dir;
    const std::string file = dir.file("f.bin", std::string(40, '\x01'));
    const struct {
        const char* script;
        int64_t position;
        int32_t shift;
    } cases[] = {
        {"F6 I Left", 0, 0},
        {"F6 I Right", 1, 0},
        {"F6 I Right Right Left", 1, 0},
        {"F6 I End Right", 39, 0},
        {"F6 I End Left", 38, 0},
        {"F6 I Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right",
         17, 0},                           // past the line's end: the page follows
        {"F6 I Shift+Right", 20, 0},      // Shift: 20 bytes
        {"F6 I End Shift+Left Shift+Left", 0, 0},
        {"F6 I Right Down", 17, 0},       // a line
        {"F6 Right", 0, 1},               // without the inspector Right shifts the page
        {"F6 I Right I Right", 1, 1},
    };
    for (const auto& c : cases) {
        runHeadless(c.script, file.c_str());
        EXPECT_EQ(c.position, viewer.gridViews[0]->position) << c.script;
        EXPECT_EQ(c.shift, viewer.gridViews[0]->hShift) << c.script;
    }
}

TEST(Inspector, AWhiteFrameOnePixelWideLiesAroundTheInspectedBytesDigitsAndCharacter) {
    TempDir dir;
    const std::string file = dir.file("f.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    runHeadless("F6 I Right", file.c_str());
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    ASSERT_NE(nullptr, frame);
    ASSERT_EQ(640, width);
    auto white = [&](int32_t x, int32_t y) { return frame[(size_t)y * width + x] == 0xFFFFFF; };
    // Byte 1 of the first data line (screen row 2, pixel rows 16 to 23): its digits in columns 10
    // and 11 (after "00000: " and the cell of byte 0), pixels 80 to 95; its character in column 57
    // (after the 16 cells and a space), pixels 456 to 463. The frame runs one pixel outside each.
    const struct {
        int32_t left, right;
    } boxes[] = {{79, 96}, {455, 464}};
    int32_t whites = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) whites += white(x, y);
    int32_t framed = 0;
    for (const auto& box : boxes) {
        for (int32_t x = box.left; x <= box.right; x++) {
            EXPECT_TRUE(white(x, 15)) << x;
            EXPECT_TRUE(white(x, 24)) << x;
        }
        for (int32_t y = 15; y <= 24; y++) {
            EXPECT_TRUE(white(box.left, y)) << y;
            EXPECT_TRUE(white(box.right, y)) << y;
        }
        for (int32_t y = 16; y <= 23; y++)
            for (int32_t x = box.left + 1; x < box.right; x++) EXPECT_FALSE(white(x, y)) << x << " " << y;
        framed += 2 * (box.right - box.left + 1) + 2 * 8;
    }
    EXPECT_EQ(framed, whites);  // no white pixel elsewhere
}

TEST(Inspector, PrintShowsThePaneAfterThePageWithItsStatusAndOneLineAField) {
    TempDir dir;
    // An ELF header's start (the magic, 64-bit, little-endian, version 1), then text.
    const std::string file = dir.file("f.bin", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10) + "\xC3\xA9xyz");
    int code = 0;
    const std::string out =
        runCommand(std::string(QUILLARK_BINARY) + " --headless --keys 'F6 I Right Right Right Right' --print " + file, &code);
    EXPECT_EQ(0, code);
    const size_t pane = out.find("Inspector  0x");
    ASSERT_NE(std::string::npos, pane) << out;
    // Piped, the page shows glyph bytes: a character without a glyph is the small square 0xFE.
    EXPECT_EQ("Inspector  0x00004\n"
              "int8          2\n"
              "uint8         2 0x02\n"
              "int16         LE 258                           BE 513\n"
              "uint16        LE 258 0x0102                    BE 513 0x0201\n"
              "int32         LE 65794                         BE 33620224\n"
              "uint32        LE 65794 0x00010102              BE 33620224 0x02010100\n"
              "int64         LE -6214123060841086718          BE 144397762564244393\n"
              "uint64        LE 12232621012868464898          BE 144397762564244393\n"
              "uint64 (hex)  LE 0xA9C3000000010102            BE 0x020101000000C3A9\n"
              "float16       LE 1.54e-05                      BE 3.06e-05\n"
              "bfloat16      LE 2.39e-38                      BE 9.5e-38\n"
              "float32       LE 9.2197e-41                    BE 9.47771e-38\n"
              "float64       LE -1.618024739223003e-107       BE 5.078120664233784e-299\n"
              "ULEB128       2 (1 byte)\n"
              "SLEB128       2 (1 byte)\n"
              "time32        LE 1970-01-01T18:16:34           BE 1971-01-25T02:57:04\n"
              "time64        LE -                             BE -\n"
              "FILETIME      LE -                             BE 2058-07-31T00:57:36\n"
              "DOS date time invalid\n"
              "GUID          -\n"
              "UTF-8         U+0002\n"
              "UTF-16        LE \xFE U+0102                      BE \xFE U+0201\n"
              "binary        00000010\n"
              "\n",
              out.substr(pane));
}

}  // namespace

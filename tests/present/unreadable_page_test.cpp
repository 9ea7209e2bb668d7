// Tests of pages over bytes that could not be read: in every mode they show no value (grey ? digits
// and grey 0xB1 character cells in the dump modes, grey 0xB1 cells in TEXT mode), the readable bytes
// just before and after them are shown as they are, and the page knows its first unreadable offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/cell_text.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present/prompt_marks.h"
#include "present_fixture.h"
#include "support/faulty_reads.h"

namespace {

// Text lines "line NNNNN\n" of 11 bytes, 20,009 bytes in all.
std::string lines() {
    std::string s;
    for (int i = 0; s.size() < 20000; i++) {
        char line[24];
        snprintf(line, sizeof line, "line %05d\n", i);
        s += line;
    }
    return s;
}

struct UnreadablePage {
    TempFolder dir;
    std::string path;
    TestView tv{640, 400};
    UnreadablePage(const std::string& bytes) {
        path = dir.file("f", bytes);
    }
};

}  // namespace

TEST(UnreadablePage, EveryDumpModeShowsQuestionMarksAndTheBytesAroundThemAsTheyAre) {
    UnreadablePage page(lines());
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    EXPECT_EQ(page.tv->isText, 1);  // the unreadable range is no byte that is not text
    struct Case {
        ViewMode mode;
        std::vector<std::string> rows;  // rows 2 to 5
    };
    const std::string q = "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1";
    const std::vector<Case> cases = {
        {HEX,
         {"01FE0: 31 0A 6C 69 6E 65 20 30 30 37 34 32 0A 6C 69 6E  1 line 00742 lin",
          "01FF0: 65 20 30 30 37 34 33 0A 6C 69 6E 65 20 30 30 37  e 00743 line 007",
          "02000: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  " + q,
          "02010: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  " + q}},
        {OCT,
         {"01FE0: 061 012 154 151 156 145 040 060 060 067 064 062 012 154 151 156",
          "01FF0: 145 040 060 060 067 064 063 012 154 151 156 145 040 060 060 067",
          "02000: ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???",
          "02010: ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        page.tv->mode = c.mode;
        page.tv->hexPerLine = page.tv->octPerLine = 16;
        page.tv->position = 0x1FE0;
        formatPage(page.tv.get());
        std::vector<std::string> rows = screenRows(page.tv.get());
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 6), c.rows);
        EXPECT_EQ(page.tv->pageUnreadableAt, 0x2000);
    }
    // After the range: the piece from 12,288 on reads again.
    page.tv->mode = HEX;
    page.tv->position = 0x2FE0;
    formatPage(page.tv.get());
    std::vector<std::string> rows = screenRows(page.tv.get());
    EXPECT_EQ(rows[2], "02FE0: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  " + q);
    EXPECT_EQ(rows[4], "03000: 69 6E 65 20 30 31 31 31 37 0A 6C 69 6E 65 20 30  ine 01117 line 0");
    EXPECT_EQ(page.tv->pageUnreadableAt, 0x2FE0);
    // A page of readable bytes only shows none.
    page.tv->position = 0x3000;
    formatPage(page.tv.get());
    EXPECT_EQ(page.tv->pageUnreadableAt, -1);
}

TEST(UnreadablePage, BinAndDecShowADigitQuestionMarkForEachDigit) {
    UnreadablePage page(lines());
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    page.tv->mode = BIN;
    page.tv->binPerLine = 4;
    page.tv->position = 0x2000 - 4;
    formatPage(page.tv.get());
    std::vector<std::string> rows = screenRows(page.tv.get());
    EXPECT_EQ(rows[2], "01FFC: 00100000 00110000 00110000 00110111");
    EXPECT_EQ(rows[3], "02000: ???????? ???????? ???????? ????????");
    page.tv->mode = DEC;
    page.tv->decPerLine = 4;
    formatPage(page.tv.get());
    rows = screenRows(page.tv.get());
    EXPECT_EQ(rows[2], "01FFC: 032 048 048 055   007");
    EXPECT_EQ(rows[3], "02000: ??? ??? ??? ???  \xB1\xB1\xB1\xB1");
}

TEST(UnreadablePage, TextModeShowsGreyCellsWhereTheLinesCannotBeRead) {
    UnreadablePage page(lines());
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    page.tv->mode = TEXT;
    page.tv->position = 8184;  // the start of "line 00744"
    formatPage(page.tv.get());
    std::vector<std::string> rows = screenRows(page.tv.get());
    EXPECT_EQ(rows[1], "line 007" + std::string(72, '\xB1'));
    EXPECT_EQ(page.tv->pageUnreadableAt, 0x2000);
    // The grey of the cells: the 9th cell of the first page row holds grey pixels and no page text
    // colour; the 8th (a readable "7") no grey.
    renderFrame(page.tv.get());
    const int32_t cw = page.tv->canvas.cellWidth, ch = page.tv->canvas.cellHeight;
    auto cellHas = [&](int32_t column, int32_t row, uint32_t colour) {
        for (int32_t y = row * ch; y < row * ch + ch; y++)
            for (int32_t x = column * cw; x < column * cw + cw; x++)
                if (page.tv.pixel(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(cellHas(8, 1, UnreadableColour));
    EXPECT_FALSE(cellHas(8, 1, PageTextColour));
    EXPECT_FALSE(cellHas(7, 1, UnreadableColour));
}

TEST(UnreadablePage, AUtf8CharacterWhoseLaterBytesCannotBeReadShowsNoCharacter) {
    // "é" at 8,191: its second byte lies in the unreadable piece, whose fill would complete it as "ñ"
    // (C3 B1). Another "é" at the start makes the text UTF-8.
    std::string bytes = lines();
    bytes[0] = '\xC3', bytes[1] = '\xA9';
    bytes[8191] = '\xC3', bytes[8192] = '\xA9';
    UnreadablePage page(bytes);
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    page.tv->mode = TEXT;
    page.tv->utf8 = 1;
    page.tv->position = 0;
    formatPage(page.tv.get());
    std::vector<std::string> rows = screenRows(page.tv.get());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "\x82ne 00000");  // the readable "é" as itself
    page.tv->position = 8184;  // the start of "line 00744"
    formatPage(page.tv.get());
    rows = screenRows(page.tv.get());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "line 00" + std::string(73, '\xB1'));
    EXPECT_EQ(page.tv->pageUnreadableAt, 0x2000);
}

TEST(UnreadablePage, ABinaryFileInTextModeShowsGreyCellsToo) {
    std::string bytes(20000, '\x01');
    UnreadablePage page(bytes);
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    EXPECT_EQ(page.tv->isText, 0);
    page.tv->mode = TEXT;
    page.tv->position = 8192 - 2;
    formatPage(page.tv.get());
    std::vector<std::string> rows = screenRows(page.tv.get());
    EXPECT_EQ(rows[1].substr(0, 4), "\x01\x01\xB1\xB1");
    EXPECT_EQ(page.tv->pageUnreadableAt, 8192);
}

TEST(UnreadablePage, TheSearchMarksFindNoOccurrenceThatHoldsOrReadsAnUnreadableByte) {
    // The one byte 0xB1 of the file at 0x1FFE, just before the unreadable piece, and at 0x3005 after it.
    std::string bytes = lines();
    bytes[0x1FFE] = bytes[0x3005] = '\xB1';
    UnreadablePage page(bytes);
    FaultyReads faults(page.path.c_str(), 8192, 12288);
    ASSERT_EQ(openFile(page.tv.get(), page.path.c_str()), 1);
    const struct {
        const char* regex;  // or null: the bytes
        std::string bytes;
        std::vector<int64_t> starts;
    } cases[] = {
        {nullptr, "\xB1", {0x1FFE, 0x3005}},
        {nullptr, "\xB1\xB1", {}},
        {nullptr, "\x0A\xB1", {}},
        {"\\xB1", "", {0x1FFE, 0x3005}},
        {"\\xB1.", "", {0x1FFE, 0x3005}},
        {".(?=\\xB1)", "", {0x1FFD, 0x3004}},  // none before the piece: the bytes end there
        {"(?<=\\xB1).", "", {0x1FFF, 0x3006}},  // nor after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regex ? c.regex : "bytes");
        char message[96] = "";
        if (c.regex) {
            ASSERT_EQ(setRegexPattern(page.tv.get(), c.regex, 0, message, (int32_t)sizeof message), 1) << message;
        } else {
            setPattern(page.tv.get(), c.bytes.data(), (int32_t)c.bytes.size());
        }
        std::vector<int64_t> starts;
        for (int64_t from = 0x1F00; from < 0x3100;) {
            PagePiece piece = findInPage(page.tv.get(), from, 0x3100);
            ASSERT_GT(piece.length, 0);
            for (int32_t m = 0; m < piece.count; m++) starts.push_back(piece.start + piece.matches[m]);
            from += piece.length;
        }
        EXPECT_EQ(starts, c.starts);
    }
}

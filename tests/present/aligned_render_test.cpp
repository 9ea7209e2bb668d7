// Tests of the frame of aligned panes against a reference drawn from first principles: the cells of
// the whole alignment read from its hunks, each pane's lines written out cell by cell, the marks as
// rectangles in their order, the text over them and the gaps' dashes in grey, compared pixel for
// pixel over random edits in every dump mode and font.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "present/cell_text.h"
#include "present/compare_render.h"
#include "present/frame_render.h"
#include "present/prompt_marks.h"
#include "present_fixture.h"
#include "view/compare.h"
#include "view/dump_line.h"
#include "view/prompt.h"

namespace {

const uint32_t Olive = 0x808000;
const uint32_t Teal = 0x008080;
const uint32_t GapGrey = 0x808080;

// One cell of the alignment: the byte of X and of Y it holds (-1: none) and what it is.
struct RefCell {
    int64_t x, y;
    int32_t kind;  // 0 equal, 1 changed pair, 2 only in X, 3 only in Y
};

// The whole alignment as a row of cells, from its hunks: the equal runs between them fill in.
std::vector<RefCell> referenceCells(const Alignment& a, int64_t xLength, int64_t yLength) {
    std::vector<RefCell> cells;
    int64_t x = 0, y = 0;
    for (int64_t h = 0; h < a.count; h++) {
        const AlignHunk& k = a.hunks[h];
        while (x < k.x) cells.push_back({x++, y++, 0});
        EXPECT_EQ(k.y, y);
        EXPECT_EQ(k.cell, (int64_t)cells.size());
        const int64_t paired = std::min(k.xLength, k.yLength), width = std::max(k.xLength, k.yLength);
        for (int64_t i = 0; i < width; i++) {
            if (i < paired) cells.push_back({k.x + i, k.y + i, 1});
            else if (k.xLength > k.yLength) cells.push_back({k.x + i, -1, 2});
            else cells.push_back({-1, k.y + i, 3});
        }
        x += k.xLength;
        y += k.yLength;
    }
    while (x < xLength) cells.push_back({x++, y++, 0});
    EXPECT_EQ(yLength, y);
    return cells;
}

std::string byteDigits(uint8_t value, int32_t base) {
    const int32_t count = base == 2 ? 8 : base == 16 ? 2 : 3;
    std::string digits((size_t)count, '0');
    for (int32_t i = count - 1; i >= 0; i--, value = (uint8_t)(value / base))
        digits[(size_t)i] = "0123456789ABCDEF"[value % base];
    return digits;
}

std::string offsetDigits(int64_t offset) {
    char text[32];
    snprintf(text, sizeof text, "%05llX", (unsigned long long)offset);
    return text;
}

// One pane's page as the reference lays it out: each data line's text (before the shift), the same
// with only the gaps' dashes, and its marks.
struct RefLine {
    std::string text, gaps;
    int64_t widthOffset;
    std::vector<uint32_t> colours;  // each cell's mark, 0 for none
};

std::vector<RefLine> referenceLines(const Comparison& c, const std::vector<RefCell>& all, int32_t side,
                                    FileView* view, int32_t lines) {
    const DumpLine line = dumpLine(view);
    const int64_t n = line.bytes;
    std::vector<RefLine> out;
    // The pane's bytes on the page, to find the search pattern's occurrences among them.
    std::vector<std::pair<size_t, int32_t>> shown;  // (line, cell) of each, in offset order
    int64_t firstShown = -1, lastShown = -1;
    for (int32_t l = 0; l < lines; l++) {
        RefLine r;
        const int64_t first = (c.topLine + l) * n;
        int64_t lineOffset = -1;
        int64_t next = 0;  // the pane's bytes in the cells before the line: the offset of its next
        for (int64_t k = 0; k < first && k < (int64_t)all.size(); k++) next += (side == 0 ? all[k].x : all[k].y) >= 0;
        std::string cells, characters, gapCells;  // gapCells: the cells with only the gaps' dashes
        int64_t count = 0;
        for (int64_t i = 0; i < n && first + i < (int64_t)all.size(); i++, count++) {
            const RefCell& cell = all[(size_t)(first + i)];
            const int64_t at = side == 0 ? cell.x : cell.y;
            if (at >= 0 && lineOffset < 0) lineOffset = at;
            uint32_t colour = 0;
            if (at < 0) {
                cells += std::string((size_t)line.digits, ' ');
                gapCells += std::string((size_t)line.digits, '-');
                characters += ' ';
            } else {
                const uint8_t b = (uint8_t)readByte(view, at);
                cells += byteDigits(b, line.base);
                gapCells += std::string((size_t)line.digits, ' ');
                characters += b == 0 || b == '\t' || b == '\n' || b == '\r' ? ' ' : (char)b;
                if (cell.kind == 1) colour = Olive;
                if (cell.kind == 2 + side) colour = Teal;
                if (firstShown < 0) firstShown = at;
                lastShown = at;
                shown.push_back({(size_t)l, (int32_t)i});
            }
            cells += ' ';
            gapCells += ' ';
            r.colours.push_back(colour);
        }
        r.widthOffset = lineOffset >= 0 ? lineOffset : next;
        const std::string offsetColumn = offsetDigits(r.widthOffset);
        r.text = lineOffset >= 0 ? offsetColumn + ": " : std::string(offsetColumn.size() + 2, ' ');
        r.gaps = std::string(offsetColumn.size() + 2, ' ') + gapCells;
        if (count == n && !line.characterColumn && !cells.empty()) cells.pop_back();
        r.text += cells;
        if (line.characterColumn) r.text += std::string((size_t)((n - count) * line.cellWidth + 1), ' ') + characters;
        r.gaps.resize(r.text.size(), ' ');
        out.push_back(r);
    }
    // The occurrences of the pane's pattern that lie within its first and last byte shown.
    const int64_t length = view->patternLength;
    for (int64_t s = firstShown; length > 0 && s >= 0 && s + length - 1 <= lastShown; s++) {
        int64_t k = 0;
        while (k < length && readByte(view, s + k) == (uint8_t)view->pattern[k]) k++;
        if (k < length) continue;
        for (int64_t q = s; q < s + length; q++) {
            const auto& where = shown[(size_t)(q - firstShown)];
            out[where.first].colours[(size_t)where.second] = MarkColour;
        }
    }
    return out;
}

// The pane's canvas as the reference draws it: the background, the marks of each colour in the
// order teal, olive, the search marks' red (each a rectangle over a byte's digits and character,
// one pixel into the next cell and row), the header, each line's text, and the gaps in grey.
std::vector<uint32_t> referencePane(const Comparison& c, const std::vector<RefCell>& all, int32_t side, FileView* view,
                                    std::vector<std::string>* rows) {
    std::vector<uint32_t> pixels((size_t)view->canvas.width * view->canvas.height);
    CWin canvas(view->canvas.width, view->canvas.height, pixels.data());
    canvas.setCellSize(view->canvas.cellWidth, view->canvas.cellHeight);
    clear(&canvas);
    const DumpLine line = dumpLine(view);
    const std::vector<RefLine> lines = referenceLines(c, all, side, view, view->rows - 1);
    const int64_t cw = canvas.cellWidth, ch = canvas.cellHeight, shift = view->hShift;
    for (uint32_t colour : {Teal, Olive, MarkColour})
        for (size_t l = 0; l < lines.size(); l++)
            for (size_t i = 0; i < lines[l].colours.size(); i++) {
                if (lines[l].colours[i] != colour) continue;
                const int64_t y = (int64_t)(l + 2) * ch;
                const int64_t x = (dumpDigitColumn(line, lines[l].widthOffset, (int32_t)i) - shift) * cw;
                markCell(&canvas, x, y, line.cellWidth - 1, colour);
                if (line.characterColumn)
                    markCell(&canvas, (dumpCharacterColumn(line, lines[l].widthOffset, (int32_t)i) - shift) * cw, y, 1,
                             colour);
            }
    std::string header(view->screen + view->screenColumns, (size_t)view->screenColumns);
    drawCellText(&canvas, 0, (int32_t)ch, PageTextColour, header.c_str());
    rows->clear();
    for (size_t l = 0; l < lines.size(); l++) {
        const int32_t y = (int32_t)((l + 2) * ch);
        auto shifted = [&](const std::string& s) {
            return s.size() > (size_t)shift ? s.substr((size_t)shift, (size_t)view->screenColumns) : std::string();
        };
        drawCellText(&canvas, 0, y, PageTextColour, shifted(lines[l].text).c_str());
        drawCellText(&canvas, 0, y, GapGrey, shifted(lines[l].gaps).c_str());
        std::string row = shifted(lines[l].text);
        const std::string gaps = shifted(lines[l].gaps);
        for (size_t k = 0; k < row.size(); k++)
            if (gaps[k] == '-') row[k] = '-';
        rows->push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return pixels;
}

// The pixel rows of a pane's page (below its status bar), from the frame or a pane's own canvas.
std::vector<uint32_t> pageArea(const FileView* view, const std::vector<uint32_t>& pixels, int32_t paneTop) {
    const int32_t width = view->canvas.width;
    return std::vector<uint32_t>(pixels.begin() + (size_t)(paneTop + view->canvas.cellHeight) * width,
                                 pixels.begin() + (size_t)(paneTop + view->canvas.height) * width);
}

// Random bytes, and a copy with random edits: runs inserted, deleted and changed.
struct EditedPair {
    std::string x, y;
};

EditedPair randomEdits(uint64_t seed, int32_t size, int32_t edits, int32_t editFrom) {
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 33);
    };
    EditedPair p;
    for (int32_t i = 0; i < size; i++) p.x += (char)(next() % 4 == 0 ? next() % 256 : 'A' + next() % 6);
    p.y = p.x;
    for (int32_t e = 0; e < edits; e++) {
        const size_t at = editFrom + next() % (p.y.size() - editFrom + 1), length = next() % 2 ? 1 + next() % 24 : 1 + next() % 4;
        std::string bytes;
        for (size_t i = 0; i < length; i++) bytes += (char)(next() % 256);
        switch (next() % 3) {
        case 0: p.y.insert(at, bytes); break;
        case 1: p.y.erase(at, length); break;
        default: p.y.replace(at, std::min(length, p.y.size() - at), bytes); break;
        }
    }
    return p;
}

struct AlignedCase {
    int32_t cellWidth, cellHeight;
    ViewMode mode;
    int64_t position;
    int32_t hShift;
    const char* pattern;  // the top view's, in its bytes; the bottom view's is "A"
    int32_t size, edits;
    int32_t editFrom;     // the edits lie at or after this offset
};

TEST(AlignedPanes, EachPaneIsItsAlignedLinesWrittenCellByCellWithTheirMarksAndGrayGapsInEveryModeAndFont) {
    std::vector<AlignedCase> cases;
    const int32_t fonts[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    const ViewMode modes[4] = {BIN, HEX, DEC, OCT};
    int32_t k = 0;
    for (const auto& font : fonts)
        for (ViewMode mode : modes) {
            // A page inside the edits, one shifted with a pattern, one reaching the alignment's end.
            cases.push_back({font[0], font[1], mode, 700, 0, "", 3000, 150, 0});
            cases.push_back({font[0], font[1], mode, 1500, 1 + k % 5, "AB", 3000, 200, 0});
            cases.push_back({font[0], font[1], mode, 2950, 0, "B", 3000, 150, 0});
            // Offsets of five digits and of six on one page, past the size of the minimal diff.
            if (mode == HEX || mode == BIN)
                cases.push_back({font[0], font[1], mode, 0xFFF80, 0, "", 0x100800, 150, 0xFF000});
            k++;
        }
    uint64_t seed = 1;
    int64_t changedTotal = 0;
    for (const AlignedCase& t : cases) {
        const EditedPair files = randomEdits(seed++, t.size, t.edits, t.editFrom);
        SCOPED_TRACE(std::string(modeName(t.mode)) + " " + std::to_string(t.cellWidth) + "x" +
                     std::to_string(t.cellHeight) + " at " + std::to_string(t.position) + " shift " +
                     std::to_string(t.hShift) + " seed " + std::to_string(seed - 1));
        TempFolder folder;
        std::vector<uint32_t> frame(640 * 400, 0x123456);
        FileView top(640, 400, frame.data()), bottom(640, 400, frame.data());
        ASSERT_EQ(1, openFile(&top, folder.write("x.bin", files.x).c_str()));
        ASSERT_EQ(1, openFile(&bottom, folder.write("y.bin", files.y).c_str()));
        layoutView(&top, t.cellWidth, t.cellHeight);
        top.mode = t.mode;
        Comparison c;
        ASSERT_EQ(1, beginComparison(&c, &top, &bottom, 640, 400, frame.data()));
        top.position = t.position;
        top.hShift = t.hShift;
        followTop(&c);
        ASSERT_EQ(1, setAligned(&c, 1, nullptr, nullptr));
        ASSERT_EQ(AlignFinished, alignmentExtend(&c.alignment, -1, -1, nullptr, nullptr));
        if (*t.pattern) setPattern(&top, t.pattern, (int32_t)strlen(t.pattern));
        setPattern(&bottom, "A", 1);
        renderComparison(&c, nullptr);
        const std::vector<RefCell> all = referenceCells(c.alignment, top.length, bottom.length);
        int64_t changedCells = 0, hunkCells = 0;  // on this page
        for (int64_t q = c.topLine * c.alignedN; q < (c.topLine + top.rows - 1) * c.alignedN && q < (int64_t)all.size(); q++)
        {
            changedCells += all[(size_t)q].kind == 1;
            hunkCells += all[(size_t)q].kind != 0;
        }
        EXPECT_GT(hunkCells, 0);  // the page does show hunks
        changedTotal += changedCells;
        FileView* panes[2] = {&top, &bottom};
        for (int32_t side = 0; side < 2; side++) {
            SCOPED_TRACE(side == 0 ? "top pane" : "bottom pane");
            FileView* view = panes[side];
            std::vector<std::string> rows;
            const std::vector<uint32_t> reference = referencePane(c, all, side, view, &rows);
            const std::vector<std::string> screen = screenRows(view);
            for (size_t l = 0; l < rows.size(); l++) ASSERT_EQ(rows[l], screen[l + 2]) << "line " << l;
            const std::vector<uint32_t> drawn = pageArea(view, frame, side == 0 ? 0 : top.canvas.height);
            const std::vector<uint32_t> expected = pageArea(view, reference, 0);
            ASSERT_EQ(expected.size(), drawn.size());
            size_t wrong = 0, firstWrong = 0;
            for (size_t i = 0; i < drawn.size(); i++)
                if (drawn[i] != expected[i] && wrong++ == 0) firstWrong = i;
            EXPECT_EQ(0u, wrong) << "first at (" << firstWrong % 640 << ", "
                                 << firstWrong / 640 + view->canvas.cellHeight << "): " << std::hex
                                 << drawn[firstWrong] << " for " << expected[firstWrong];
        }
    }
    EXPECT_GT(changedTotal, 100);  // and the pages, changed pairs
}

}  // namespace

// A page with search marks, drawn band by band over the marks, against the plain way of drawing it:
// the background, the marks over it, the page text over both.
#include "present_fixture.h"

#include "canvas/font.h"
#include "present/cell_text.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "present/prompt_marks.h"
#include "view/prompt.h"

namespace {

// Text lines of varied lengths where "ab" stands often, at line ends and starts too, and a few
// bytes that are not text, so that every mode marks bytes across the whole page.
std::string markedFixture() {
    std::string text;
    for (int line = 0; line < 3000; line++) {
        int length = (line * 37) % 290;
        for (int i = 0; i < length; i++) text += (char)(i % 11 == 3 ? 'a' : i % 11 == 4 ? 'b' : 'c' + (line + i) % 20);
        text += line % 7 == 0 ? "ab\n" : "\n";
        if (line % 13 == 0) text += "ab";
    }
    return text;
}

struct Geometry {
    int32_t width, height;
};

TEST(MarkedFrame, IsTheBackgroundThenTheMarksThenThePageTextInEveryModeFontAndSize) {
    TempFolder dir;
    const std::string path = dir.file("marked.txt", markedFixture());
    const Geometry sizes[] = {{640, 400}, {1920, 1080}, {1000, 700}, {644, 402}, {7680, 48}};
    const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    for (const Geometry& g : sizes)
        for (int32_t mode = TEXT; mode <= OCT; mode++)
            for (const auto& cell : cells)
                for (int32_t shift : {0, 5}) {
                    SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " mode " << mode << " cell "
                                                    << cell[0] << " x " << cell[1] << " shift " << shift);
                    TestView drawn(g.width, g.height), plain(g.width, g.height);
                    for (TestView* tv : {&drawn, &plain}) {
                        ASSERT_EQ(1, openFile(tv->get(), path.c_str()));
                        layoutView(tv->get(), cell[0], cell[1]);
                        (*tv)->mode = (ViewMode)mode;
                        (*tv)->position = 20000;
                        (*tv)->hShift = shift;
                        setPattern(tv->get(), "ab", 2);
                        formatPage(tv->get());
                    }
                    renderFrame(drawn.get());
                    CWin* canvas = &plain->canvas;
                    clear(canvas);
                    drawSearchMarks(plain.get());
                    const int32_t columns = plain->screenColumns;
                    for (int32_t r = 1; r < plain->screenRows; r++) {
                        std::string row(plain->screen + (size_t)r * columns, (size_t)columns);
                        drawCellText(canvas, 0, r * cell[1], PageTextColour, row.c_str());
                    }
                    int32_t differing = 0;
                    for (int32_t y = cell[1]; y < g.height; y++)  // below the status bar
                        for (int32_t x = 0; x < g.width; x++)
                            if (drawn.pixel(x, y) != plain.pixel(x, y) && differing++ < 3)
                                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                              << drawn.pixel(x, y) << ", not " << plain.pixel(x, y);
                    EXPECT_EQ(0, differing);
                    int32_t marked = 0;
                    for (uint32_t p : drawn.pixels) marked += p == MarkColour;
                    EXPECT_GT(marked, 0);  // the fixture's marks are on the page
                }
}

}  // namespace

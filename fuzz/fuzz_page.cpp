// Fuzz target of the page formatter: a view of content from the input, in a mode, font, canvas size,
// position and horizontal shift from the input, formatted into its text screen. Checked besides no
// crash (the address sanitizer sees every cell written outside the screen and every read outside the
// content): the screen keeps its size and its terminating NUL, the status row stays blank, a text's
// lines show only bytes of the content, and every dump line starts with its offset as "%05X: ".
//
// Input: byte 0 the mode (low 3 bits), a file or an in-memory text (bit 3), the UTF-8 flag (bit 4);
// byte 1 the cell; two bytes each the canvas width and height; two bytes the shift; four bytes the
// position; one byte the copies of the rest, which is the content.
#include "fuzz_support.h"
#include "present/page_format.h"
#include "view/dump_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in = {data, size};
    const uint8_t flags = in.byte();
    int32_t cellWidth, cellHeight;
    fuzzCell(in.byte(), &cellWidth, &cellHeight);
    const int32_t width = (int32_t)(in.u16() % 1025), height = (int32_t)(in.u16() % 769);
    // Mostly a shift the Right key reaches; now and then a far one (a line walks every cell it hides).
    const uint32_t shiftField = in.u16();
    const int32_t shift = (int32_t)(shiftField < 65200 ? shiftField % 96 : shiftField);
    const uint32_t position = in.u32();
    const uint32_t copies = 1 + in.byte();
    size_t n = in.size;
    const uint8_t* bytes = in.take(&n);
    const size_t length = fuzzBuildContent(bytes, n, copies);

    FileView view(width, height, nullptr);
    if (!fuzzOpenContent(&view, length, flags & 8)) return 0;
    layoutView(&view, cellWidth, cellHeight);
    view.mode = (ViewMode)((flags & 7) % 5);
    view.utf8 = (flags >> 4) & 1;
    view.hShift = shift;
    // Anywhere in the content, and now and then past its end.
    view.position = (int64_t)(position % (view.length + 2 * WindowSize + 1));
    formatPage(&view);

    const int32_t columns = view.screenColumns, rows = view.screenRows;
    FUZZ_CHECK(view.screenSize == columns * rows, "screen size %d for %d x %d", view.screenSize, columns, rows);
    FUZZ_CHECK(view.screen[view.screenSize] == 0, "the screen's NUL was overwritten");
    for (int32_t c = 0; c < columns && rows > 0; c++)
        FUZZ_CHECK(view.screen[c] == ' ', "status row column %d holds %d", c, view.screen[c]);

    if (view.mode == TEXT && view.isText && !view.utf8) {
        uint8_t present[256] = {};
        for (size_t i = 0; i < n; i++) present[bytes[i]] = 1;
        present[(uint8_t)' '] = 1;
        for (int32_t k = columns; k < view.screenSize; k++)
            FUZZ_CHECK(present[(uint8_t)view.screen[k]], "cell %d shows %d, which the content lacks", k,
                       (uint8_t)view.screen[k]);
    }
    if (view.mode != TEXT && shift == 0 && rows > 2) {
        const int64_t perLine = bytesPerLine(&view);
        const int64_t start = pageStart(&view);
        for (int32_t r = 2; r < rows && perLine > 0; r++) {
            char expected[32];
            int w = snprintf(expected, sizeof expected, "%05llX: ", (unsigned long long)(start + (r - 2) * perLine));
            if (w > columns) break;
            FUZZ_CHECK(memcmp(view.screen + (int64_t)r * columns, expected, (size_t)w) == 0,
                       "row %d does not start with %s", r, expected);
        }
    }
    return 0;
}

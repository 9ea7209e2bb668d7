// Fuzz target of the search marks: a view of content from the input, in a mode, font, canvas size,
// position and shift from the input, with a pattern from the input (wildcards, any case), its marks
// drawn onto a canvas that is a part of a larger buffer; or two files compared, both panes drawn into
// a frame. Checked besides no crash: nothing is drawn outside the canvas (the buffer around it keeps
// its fill), no mark lies in the status row or a dump page's header, and on a text's page a marked
// cell shows a byte of the pattern (an exact pattern without CR and LF).
//
// Input: byte 0 the mode (low 3 bits), a file or an in-memory text (bit 3), the UTF-8 flag (bit 4),
// any case (bit 5), comparing (bits 6 and 7 both set); byte 1 the cell; two bytes each the width and
// height; two bytes the shift; four bytes the position; one byte the copies of the content; one byte
// the pattern's length, its bytes, one byte of wildcard places (bit j: byte j, j mod 8; none unless
// bit 7 of the length byte is set); when comparing one byte the stride of the bytes that differ in
// the second file and one its length less; the rest the content.
#include "display/display.h"
#include "display/platform.h"
#include "fuzz_support.h"
#include "present/compare_render.h"
#include "present/page_format.h"
#include "present/prompt_marks.h"
#include "view/compare.h"
#include "view/prompt.h"

namespace {

const int32_t Guard = 8;
const int32_t MaxWidth = 1100, MaxHeight = 600;
const uint32_t Fill = 0x5A5A5A5A;  // no colour the program paints has its top byte set
uint32_t buffer[(MaxWidth + 2 * Guard) * (MaxHeight + 2 * Guard)];

// Checks that the pixels of the buffer (rows of bufferWidth) outside the rectangle x, y, w, h kept
// the fill, within the guard around it (side pixels to its left and right, Guard rows above and below).
void checkGuard(int32_t bufferWidth, int32_t x, int32_t y, int32_t w, int32_t h, int32_t side) {
    for (int32_t row = y - Guard; row < y + h + Guard; row++) {
        const int32_t inside = row >= y && row < y + h;
        for (int32_t col = x - side; col < x + w + side; col++) {
            if (inside && col == x) col = x + w;
            if (col >= x + w + side) break;
            FUZZ_CHECK(buffer[(size_t)row * bufferWidth + col] == Fill, "pixel (%d, %d) outside the canvas drawn",
                       col - x, row - y);
        }
    }
}

// The comparison of the content with a copy that differs at every stride-th byte and is shorter.
void compareFiles(FuzzBytes& in, FileView& top, int32_t width, int32_t height, int32_t cellWidth,
                  int32_t cellHeight, size_t length) {
    const uint32_t stride = 1 + in.byte();
    const size_t shorter = in.byte();
    FileView bottom(width, height, nullptr);
    static uint8_t original[FuzzContentMax];
    memcpy(original, fuzzContent, length);
    for (size_t i = 0; i < length; i += stride) fuzzContent[i] ^= 0x55;
    const int opened = fuzzOpenFile(&bottom, length > shorter ? length - shorter : 0, 1);
    memcpy(fuzzContent, original, length);
    if (!opened) return;
    layoutView(&bottom, cellWidth, cellHeight);
    Comparison c;
    memset(buffer, 0x5A, sizeof(uint32_t) * (size_t)width * (height + 2 * Guard));
    uint32_t* frame = buffer + (size_t)Guard * width;
    if (!beginComparison(&c, &top, &bottom, width, height, frame)) return;
    renderComparison(&c, nullptr);
    checkGuard(width, 0, Guard, width, height, 0);
    endComparison(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int started = (displayUsePlatform(&platformHeadless), 1);
    (void)started;
    FuzzBytes in = {data, size};
    const uint8_t flags = in.byte();
    const int comparing = (flags & 0xC0) == 0xC0;
    int32_t cellWidth, cellHeight;
    fuzzCell(in.byte(), &cellWidth, &cellHeight);
    // Mostly small canvases (every cell of a page is walked), now and then a full-sized one.
    const uint32_t widthField = in.u16(), heightField = in.u16();
    const int32_t width = 1 + (int32_t)(widthField % (comparing ? MaxWidth : widthField >= 60000 ? 640 : 330));
    const int32_t height = 1 + (int32_t)(heightField % (comparing ? 160 : heightField >= 60000 ? 240 : 130));
    // Mostly a shift the Right key reaches; now and then a far one, of up to 2,776 columns (a line
    // walks every cell it hides, in runs): the hidden part of a long line then spans many runs, and
    // for up to one page start in twelve it reaches past the end of the file window that holds the
    // page's start (which lies at most half a window further on).
    const uint32_t shiftField = in.u16();
    const int32_t shift = (int32_t)(shiftField < 65200 ? shiftField % 96 : 96 + (shiftField - 65200) * 8);
    const uint32_t position = in.u32();
    // Mostly a content within one file window, now and then one whose pages lie past a window's end.
    const uint8_t copiesField = in.byte();
    const uint32_t copies = 1 + (copiesField >= 224 ? copiesField : copiesField % 64);
    const uint8_t patternByte = in.byte();
    size_t k = patternByte & 63;
    const uint8_t* patternBytes = in.take(&k);
    const uint8_t wild = patternByte & 128 ? in.byte() : 0;
    uint8_t any[PromptSize] = {};
    for (size_t j = 0; j < k; j++) any[j] = (wild >> (j % 8)) & 1;

    FileView view(width, height, nullptr);
    const int asFile = comparing || (flags & 8);
    size_t n = in.size;
    const uint8_t* bytes = in.take(&n);
    if (comparing) {
        // The stride and the shortening come first, before the content.
        if (n < 2) return 0;
    }
    const size_t contentStart = comparing ? 2 : 0;
    const size_t length = fuzzBuildContent(bytes + contentStart, n - contentStart, copies);
    if (!fuzzOpenContent(&view, length, asFile)) return 0;
    layoutView(&view, cellWidth, cellHeight);
    view.mode = (ViewMode)((flags & 7) % 5);
    view.utf8 = (flags >> 4) & 1;
    view.hShift = shift;
    view.position = (int64_t)(position % (view.length + 1));
    setPattern(&view, patternBytes, (int32_t)k, any, (flags >> 5) & 1);

    if (comparing) {
        FuzzBytes rest = {bytes, 2};
        compareFiles(rest, view, width, height, cellWidth, cellHeight, length);
        return 0;
    }

    const int32_t bufferWidth = width + 2 * Guard;
    memset(buffer, 0x5A, sizeof(uint32_t) * (size_t)bufferWidth * (height + 2 * Guard));
    view.canvas.setPart(bufferWidth, Guard, Guard, width, height, buffer);
    formatPage(&view);
    drawSearchMarks(&view);
    checkGuard(bufferWidth, Guard, Guard, width, height, Guard);

    const uint32_t* origin = buffer + (size_t)Guard * bufferWidth + Guard;
    // Rows of the page header that no mark reaches: the status row, and in the dump modes the column
    // header too (its last pixel row is reached by the marks of the first line, one row up).
    const int32_t clearRows = view.mode == TEXT ? cellHeight - 1 : 2 * cellHeight - 1;
    for (int32_t y = 0; y < clearRows && y < height; y++)
        for (int32_t x = 0; x < width; x++)
            FUZZ_CHECK(origin[(size_t)y * bufferWidth + x] == Fill, "a mark at (%d, %d), above the page", x, y);

    int plainText = view.mode == TEXT && view.isText && !view.utf8 && !view.patternAnyCase;
    uint8_t inPattern[256] = {};
    for (size_t j = 0; j < k; j++) {
        if (any[j] || patternBytes[j] == 10 || patternBytes[j] == 13) plainText = 0;
        inPattern[patternBytes[j] == 9 ? ' ' : patternBytes[j]] = 1;
    }
    if (plainText && k > 0) {
        for (int32_t r = 1; r < view.screenRows; r++)
            for (int32_t c = 0; c < view.screenColumns; c++) {
                const int32_t x = c * cellWidth + 1, y = r * cellHeight + 1;
                if (x >= width || y >= height || origin[(size_t)y * bufferWidth + x] == Fill) continue;
                const uint8_t shown = (uint8_t)view.screen[r * view.screenColumns + c];
                FUZZ_CHECK(inPattern[shown], "marked cell (%d, %d) shows %d, not a byte of the pattern", c, r, shown);
            }
    }
    return 0;
}

// The frame renderer: window title, background, status bar with the status text (or the prompt
// line), search marks and the text screen, painted into the view's canvas.
#include "present/frame_render.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "canvas/font.h"
#include "display/display.h"
#include "present/added_cells.h"
#include "present/cells.h"
#include "present/prompt_marks.h"

const char* statusOverride = nullptr;

const char* modeName(int32_t mode) {
    switch (mode) {
    case TEXT: return "TEXT";
    case BIN: return "BIN";
    case HEX: return "HEX";
    case DEC: return "DEC";
    case OCT: return "OCT";
    default: return "";
    }
}

void statusText(const FileView* view, char* out) {
    char kind = view->isText == 1 ? 'T' : 'B';
    // A decoded file's format comes first, then the text flag.
    char flags[32];
    snprintf(flags, sizeof flags, "%s%s%s", view->compression != CompressionNone ? "  " : "",
             compressionName(view->compression), view->utf8 ? "  UTF-8" : "");
    if (view->gridNumber != 0)
        snprintf(out, 128, "%d %s  %05" PRIX64 "/%05" PRIX64 "  %d  %c%s", view->gridNumber,
                 modeName(view->mode), (uint64_t)view->position, (uint64_t)view->length,
                 view->hShift, kind, flags);
    else
        snprintf(out, 128, "%s  %05" PRIX64 "/%05" PRIX64 "  %d  %c%s", modeName(view->mode),
                 (uint64_t)view->position, (uint64_t)view->length, view->hShift, kind, flags);
    // The flags after the kind letter: UTF-8 text (above), following, and a stream still being read.
    if (view->following) strncat(out, "  FOLLOW", 127 - strlen(out));
    if (view->stream) strncat(out, "  READING", 127 - strlen(out));
    if (view->aligned) strncat(out, "  ALIGNED", 127 - strlen(out));
}

namespace {

// The status text (or the text that replaces it) on the left, the path on the right.
void drawStatusLine(FileView* view, const char* override) {
    char line[128];
    const char* text = override;
    if (!text) {
        statusText(view, line);
        text = line;
    }
    drawCellText(&view->canvas, 0, 0, StatusTextColour, text);
    // A path is UTF-8 whatever the content is: a character of it is one cell, a byte of no character
    // its own glyph.
    char glyphs[PathSize];
    textGlyphs(view->path, 1, glyphs, PathSize);
    drawRightAligned(&view->canvas, glyphs, (int32_t)strlen(text));
}

// Rows first to end - 1 of the text screen in the page colour, over what is drawn already. A row is
// drawn up to its last character that is not a space (spaces draw no pixels), in pieces when it is
// wider than the row buffer.
void drawScreenRows(FileView* view, int32_t first, int32_t end) {
    CWin* canvas = &view->canvas;
    char row[512];
    const int32_t columns = view->screenColumns;
    for (int32_t r = first; r < end; r++) {
        const char* cells = view->screen + (int64_t)r * columns;
        int32_t used = columns;
        while (used > 0 && cells[used - 1] == ' ') used--;
        for (int32_t start = 0; start < used; start += (int32_t)sizeof row - 1) {
            int32_t n = used - start;
            if (n > (int32_t)sizeof row - 1) n = (int32_t)sizeof row - 1;
            memcpy(row, cells + start, (size_t)n);
            row[n] = 0;
            drawCellText(canvas, start * canvas->cellWidth, r * canvas->cellHeight, PageTextColour, row);
        }
    }
}

// Without search marks nothing lies between the background and the page text: each page row is
// drawn opaque over its band in one pass, which is the same picture as clearing and then drawing.
void drawScreenOpaque(FileView* view) {
    CWin* canvas = &view->canvas;
    const int32_t ch = canvas->cellHeight;
    const int32_t columns = view->screenColumns;
    int32_t r = 1;
    for (; r < view->screenRows; r++) {  // a band cut by the bottom edge is clipped by drawTextBand
        if (drawExtraBand(view, r)) continue;  // a row with the added font's glyphs
        blankExtraRow(view, r);
        drawTextBand(canvas, r * ch, PageTextColour, BackgroundColour, view->screen + (int64_t)r * columns,
                     columns);
    }
    if (r * ch < canvas->height)  // the pixel rows below the last band
        fillRect(canvas, 0, r * ch, canvas->width - 1, canvas->height - 1, BackgroundColour);
}

// The first screen row lies on the status bar; the formatter leaves it blank, so it rarely draws.
int firstRowIsBlank(const FileView* view) {
    if (view->screenRows <= 0) return 1;  // a canvas lower than a cell has no screen row
    for (int32_t i = 0; i < view->screenColumns; i++)
        if (view->screen[i] != ' ') return 0;
    return 1;
}

}  // namespace

namespace {

// The page rows over the underlay, each band in one pass; bands with nothing under them opaque over
// the background. The pixel rows below the last band take what the underlay has there.
void drawScreenOver(FileView* view, const PageUnderlay* underlay) {
    CWin* canvas = &view->canvas;
    const int32_t ch = canvas->cellHeight, width = canvas->width;
    const int32_t columns = view->screenColumns;
    const uint32_t* first = nullptr;
    const uint32_t* rest = nullptr;
    const uint32_t* over = nullptr;
    int32_t r = 1;
    for (; r < view->screenRows; r++) {
        const char* cells = view->screen + (int64_t)r * columns;
        if (underlay->rows(underlay->context, r, &first, &rest, &over))
            drawTextBandOver(canvas, r * ch, PageTextColour, cells, columns, first, rest, over);
        else
            drawTextBand(canvas, r * ch, PageTextColour, BackgroundColour, cells, columns);
    }
    const int32_t below = r * ch;
    if (below >= canvas->height) return;
    if (!underlay->rows(underlay->context, r, &first, &rest, &over)) {
        fillRect(canvas, 0, below, width - 1, canvas->height - 1, BackgroundColour);
        return;
    }
    for (int32_t y = below; y < canvas->height; y++) {
        uint32_t* at = canvas->pixels + (int64_t)y * canvas->pitch;
        if (y == below && over)
            for (int32_t x = 0; x < width; x++) at[x] = (int32_t)first[x] > (int32_t)over[x] ? first[x] : over[x];
        else
            memcpy(at, y == below ? first : rest, (size_t)width * sizeof(uint32_t));
    }
}

}  // namespace

namespace {

// The search marks as the underlay of the page rows. A mark covers its cells' band and the top pixel
// row of the band below, so a band's rows below its top one are alike: its top row and its second,
// background and marks, are the underlay of the whole band. So only those two rows of each band are
// cleared before the marks (and all rows below the last band), and each band is then drawn in one
// pass over them. For canvases up to the row copies' width, with cells of two pixel rows or more.
int marksAsUnderlay(const FileView* view) {
    return view->canvas.width <= MaxFrameWidth && view->canvas.cellHeight >= 2;
}

void clearMarkRows(FileView* view) {
    CWin* canvas = &view->canvas;
    const int32_t ch = canvas->cellHeight, right = canvas->width - 1;
    int64_t y = ch;  // the status bar's band is drawn whole
    for (int32_t r = 1; r < view->screenRows && y + ch <= canvas->height; r++, y += ch)
        fillRect(canvas, 0, (int32_t)y, right, (int32_t)y + 1, BackgroundColour);
    if (y < canvas->height) fillRect(canvas, 0, (int32_t)y, right, canvas->height - 1, BackgroundColour);
}

void drawScreenOverMarks(FileView* view) {
    static uint32_t firstRow[MaxFrameWidth], restRow[MaxFrameWidth];
    CWin* canvas = &view->canvas;
    const int32_t ch = canvas->cellHeight, width = canvas->width, columns = view->screenColumns;
    if (!firstRowIsBlank(view)) drawScreenRows(view, 0, 1);
    for (int32_t r = 1; r < view->screenRows; r++) {
        const int64_t y = (int64_t)r * ch;
        if (y + ch > canvas->height) {
            drawScreenRows(view, r, r + 1);
            continue;
        }
        const uint32_t* top = canvas->pixels + y * canvas->pitch;
        memcpy(firstRow, top, (size_t)width * sizeof(uint32_t));
        memcpy(restRow, top + canvas->pitch, (size_t)width * sizeof(uint32_t));
        drawTextBandOver(canvas, (int32_t)y, PageTextColour, view->screen + (int64_t)r * columns, columns, firstRow,
                         restRow, nullptr);
    }
}

// The search marks of the page prepareSearchMarks collected, for the next renderPage of its view.
MarkRects preparedMarks;
const FileView* preparedFor = nullptr;  // null: none are prepared
int32_t preparedWhole = 0;              // all of them fit the list

// The view's search marks as rectangles: those prepared for it, or collected now. Returns 1 when the
// list holds all of them, 0 when there are more than it holds.
int searchMarks(FileView* view, const MarkRects** marks) {
    static MarkRects collected;
    if (preparedFor == view) {
        *marks = &preparedMarks;
        return preparedWhole;
    }
    *marks = &collected;
    return collectSearchMarks(view, &collected);
}

// The view's search marks filled into its canvas: from the list where it holds them all, else found
// and drawn again.
void fillSearchMarks(FileView* view) {
    if (preparedFor != view || !preparedWhole) {
        drawSearchMarks(view);
        return;
    }
    for (int32_t i = 0; i < preparedMarks.count; i++) {
        const MarkRects::Rect& m = preparedMarks.rects[i];
        fillRect(&view->canvas, m.x1, m.y1, m.x2, m.y2, m.colour);
    }
}

// The search marks gathered as rectangles, when the page's bands tile the canvas and no mark reaches
// the status bar's band: then each band is drawn opaque over the background, as without marks, and
// the pixels of each mark that no glyph covers are filled afterwards, in the marks' order, which is
// the picture of the marks filled first and the text drawn over them. Returns 1 with the marks in
// *marks, 0 when the page takes the band-by-band way (too many marks, or bands that do not tile).
int collectMarksOver(FileView* view, const MarkRects** marks) {
    CWin* canvas = &view->canvas;
    if (!textBandTiles(canvas, canvas->cellHeight) || !searchMarks(view, marks)) return 0;
    for (int32_t i = 0; i < (*marks)->count; i++)
        if ((*marks)->rects[i].y1 < canvas->cellHeight) return 0;
    return 1;
}

// The page rows (the status bar's drawn before) and the collected marks under their text.
void drawScreenWithMarks(FileView* view, const MarkRects* marks) {
    CWin* canvas = &view->canvas;
    const int32_t ch = canvas->cellHeight, columns = view->screenColumns;
    if (!firstRowIsBlank(view)) drawScreenRows(view, 0, 1);
    int32_t r = 1;  // the bands wholly on the canvas: 1 to r - 1
    for (; r < view->screenRows && (int64_t)(r + 1) * ch <= canvas->height; r++)
        drawTextBand(canvas, r * ch, PageTextColour, BackgroundColour, view->screen + (int64_t)r * columns, columns);
    const int32_t below = r * ch;  // the pixel rows below those bands: the cut band, the bottom rows
    if (below < canvas->height) fillRect(canvas, 0, below, canvas->width - 1, canvas->height - 1, BackgroundColour);
    for (int32_t i = 0; i < marks->count; i++) {
        const MarkRects::Rect& m = marks->rects[i];
        for (int32_t band = m.y1 / ch; band < r && band * ch <= m.y2; band++)
            fillUnderBandText(canvas, band * ch, view->screen + (int64_t)band * columns, columns, m.x1, m.y1, m.x2,
                              m.y2, m.colour);
        if (m.y2 >= below) fillRect(canvas, m.x1, m.y1 > below ? m.y1 : below, m.x2, m.y2, m.colour);
    }
    drawScreenRows(view, r, view->screenRows);  // a band cut by the bottom edge, over its marks
}

// Returns 1 when the page rows were drawn opaque over the background alone.
int renderPageCells(FileView* view, const char* override, const PageUnderlay* underlay) {
    CWin* canvas = &view->canvas;
    const int drawable = view->screen && canvas->cellHeight > 0;
    const int overUnderlay = underlay && drawable;
    const int opaque = !underlay && view->patternLength == 0 && drawable && firstRowIsBlank(view);
    const MarkRects* marks = nullptr;
    const int marked = !underlay && view->patternLength != 0 && drawable;
    const int collected = marked && collectMarksOver(view, &marks);
    const int overMarks = marked && !collected && marksAsUnderlay(view);
    if (overMarks) clearMarkRows(view);
    else if (!opaque && !overUnderlay && !collected) clear(canvas);  // drawScreenWithMarks draws every pixel
    fillRect(canvas, 0, 0, canvas->width - 1, canvas->cellHeight - 1, StatusBarColour);
    if (view->promptOpen) drawPromptLine(view);
    else drawStatusLine(view, override);
    if (opaque) {
        drawScreenOpaque(view);
        return 1;
    }
    blankExtraCells(view);  // the rows are drawn with the cells drawn over later blank
    if (overUnderlay) {
        drawScreenOver(view, underlay);
        if (!firstRowIsBlank(view)) drawScreenRows(view, 0, 1);
        return 0;
    }
    if (collected) {
        drawScreenWithMarks(view, marks);
        return 0;
    }
    if (overMarks) {
        fillSearchMarks(view);
        drawScreenOverMarks(view);
        return 0;
    }
    if (view->patternLength != 0) fillSearchMarks(view);
    if (view->screen) drawScreenRows(view, 0, view->screenRows);
    return 0;
}

}  // namespace

void renderPage(FileView* view, const char* override, const PageUnderlay* underlay) {
    // The cells of the added font and the inverted ones are drawn over the page text.
    startExtraCells(view);
    const int opaque = renderPageCells(view, override, underlay);
    drawExtraCells(view, opaque);
    if (preparedFor == view) preparedFor = nullptr;  // they were this page's
}

void prepareSearchMarks(FileView* view) {
    preparedFor = nullptr;
    if (!view || view->patternLength == 0 || !view->screen || view->canvas.cellHeight <= 0) return;
    preparedWhole = collectSearchMarks(view, &preparedMarks);
    preparedFor = view;
}

// The view's path as the window's title: decoded as UTF-8 as the status bar draws it, in a buffer of
// its own (a glyph's character takes up to three bytes).
const char* windowTitle(const FileView* view) {
    static char title[4 * PathSize];
    textForWindow(view->path, 1, title, (int32_t)sizeof title);
    return title;
}

void drawStatusBar(FileView* view, const char* text) {
    CWin* canvas = &view->canvas;
    if (canvas->cellHeight <= 0 || canvas->height < canvas->cellHeight) return;
    fillRect(canvas, 0, 0, canvas->width - 1, canvas->cellHeight - 1, StatusBarColour);
    drawStatusLine(view, text);
}

void renderFrame(FileView* view) {
    setWindowTitle(windowTitle(view));
    renderPage(view, statusOverride, nullptr);
}

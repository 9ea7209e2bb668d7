// The inspector: the frame split for the view on top and the pane below (the comparison's rows), the
// white frame around the inspected byte, and the pane's lines, one a field of view/inspect.
#include "present/inspector_pane.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "present/frame_render.h"
#include "present/page_format.h"
#include "view/compare.h"
#include "view/dump_line.h"
#include "view/inspect.h"

namespace {

// The view's canvas becomes the part of the frame from pixel row y on, height rows high, laid out
// in the split's cell; the horizontal shift stays.
void layoutPart(InspectorPane* p, FileView* view, int32_t y, int32_t height) {
    const int32_t shift = view->hShift;
    view->canvas.setPart(p->frame.width, 0, y, p->frame.width, height, p->frame.pixels);
    layoutView(view, p->cellWidth, p->cellHeight);
    view->hShift = shift;
}

void split(InspectorPane* p) {
    p->cellWidth = p->top->canvas.cellWidth > 0 ? p->top->canvas.cellWidth : 8;
    p->cellHeight = p->top->canvas.cellHeight > 0 ? p->top->canvas.cellHeight : 8;
    int32_t topHeight = topPaneRows(p->frame.height / p->cellHeight) * p->cellHeight;
    if (topHeight > p->frame.height) topHeight = p->frame.height;
    layoutPart(p, p->top, 0, topHeight);
    layoutPart(p, p->pane, topHeight, p->frame.height - topHeight);
}

// The outline of the rectangle from (x1, y1) to (x2, y2), both included, clipped to the canvas.
void outline(CWin* canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (x2 < 0 || y2 < 0 || x1 >= canvas->width || y1 >= canvas->height) return;
    auto clip = [](int64_t v, int64_t high) { return (int32_t)(v < -1 ? -1 : v > high ? high : v); };
    const int32_t l = clip(x1, canvas->width), r = clip(x2, canvas->width);
    const int32_t t = clip(y1, canvas->height), b = clip(y2, canvas->height);
    fillRect(canvas, l, t, r, t, InspectedFrameColour);
    fillRect(canvas, l, b, r, b, InspectedFrameColour);
    fillRect(canvas, l, t, l, b, InspectedFrameColour);
    fillRect(canvas, r, t, r, b, InspectedFrameColour);
}

// The white frame one pixel outside the digits of the byte at the view's position, and outside its
// cell in the character column (HEX and DEC): the byte lies on the page's first data line, screen
// row 2.
void frameInspectedByte(FileView* view) {
    const DumpLine line = dumpLine(view);
    if (line.bytes <= 0 || view->position >= view->length) return;
    CWin* canvas = &view->canvas;
    const int64_t cw = canvas->cellWidth, ch = canvas->cellHeight;
    const int64_t start = pageStart(view);
    const int32_t index = (int32_t)(view->position - start);
    const int64_t y = 2 * ch;
    const int64_t x = (dumpDigitColumn(line, start, index) - view->hShift) * cw;
    outline(canvas, x - 1, y - 1, x + line.digits * cw, y + ch);
    if (!line.characterColumn) return;
    const int64_t xc = (dumpCharacterColumn(line, start, index) - view->hShift) * cw;
    outline(canvas, xc - 1, y - 1, xc + cw, y + ch);
}

// The fields' lines of the bytes at the view's position, one after another.
void fieldLines(FileView* view, char* text, size_t size) {
    uint8_t bytes[InspectBytes];
    int32_t available = 0;
    while (available < InspectBytes && view->position + available < view->length) {
        int64_t count = 0;
        const uint8_t* at = bytesFrom(view, view->position + available, &count);
        if (!at) break;  // the content vanished: what was read is all there is
        while (count-- > 0 && available < InspectBytes) bytes[available++] = *at++;
    }
    // The fields read the bytes up to the first that could not be read; one that would read it says so.
    const int64_t bad = firstUnreadable(view, view->position, view->position + available);
    const int32_t unreadableNext = bad >= 0;
    if (unreadableNext) available = (int32_t)(bad - view->position);
    size_t used = 0;
    text[0] = 0;
    for (int32_t f = 0; f < inspectFieldCount && used + InspectLineSize + 2 < size; f++) {
        char line[InspectLineSize];
        inspectLine(inspectFields[f], bytes, available, line, unreadableNext);
        used += (size_t)snprintf(text + used, size - used, "%s\n", line);
    }
}

}  // namespace

int beginInspector(InspectorPane* p, FileView* top, FileView* pane, int32_t width, int32_t height, uint32_t* pixels) {
    if (!top || !pane || top == pane || top->mode == TEXT) return 0;
    p->top = top;
    p->pane = pane;
    p->frame.setSizeAndPixels(width, height, pixels);
    split(p);
    return 1;
}

void endInspector(InspectorPane* p) {
    if (!p->top) return;
    const int32_t shift = p->top->hShift;
    resizeView(p->top, p->frame.width, p->frame.height, p->frame.pixels);
    p->top->hShift = shift;
    p->top = nullptr;
}

void followInspector(InspectorPane* p) {
    FileView* top = p->top;
    if (!top) return;
    if (top->canvas.cellWidth != p->cellWidth || top->canvas.cellHeight != p->cellHeight ||
        top->canvas.pitch != p->frame.width || top->canvas.originY != 0)
        split(p);
}

void resizeInspector(InspectorPane* p, int32_t width, int32_t height, uint32_t* pixels) {
    p->frame.setSizeAndPixels(width, height, pixels);
    if (p->top) split(p);
}

void inspectorStatus(const InspectorPane* p, char* out) {
    snprintf(out, 64, "Inspector  0x%05" PRIX64, (uint64_t)(p->top ? p->top->position : 0));
}

void formatInspector(InspectorPane* p) {
    FileView* top = p->top;
    if (!top) return;
    formatPage(top);
    static char text[InspectLineSize * 32];
    fieldLines(top, text, sizeof text);
    FileView* pane = p->pane;
    loadText(pane, top->path, text);
    pane->utf8 = 1;  // the lines are UTF-8 (and so the path is shown decoded)
    pane->mode = TEXT;
    pane->position = 0;
    pane->hShift = 0;
    formatPage(pane);
}

void drawInspector(InspectorPane* p, const char* override) {
    FileView* top = p->top;
    if (!top) return;
    setWindowTitle(windowTitle(top));
    renderPage(top, override, nullptr);
    frameInspectedByte(top);
    char status[64];
    inspectorStatus(p, status);
    renderPage(p->pane, status, nullptr);
}

void renderInspector(InspectorPane* p, const char* override) {
    formatInspector(p);
    drawInspector(p, override);
}

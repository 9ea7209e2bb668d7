// The inspector: the page split as when comparing, the view on top with its inspected byte framed in
// white, and below it a pane of its own that shows what the bytes from that byte on mean.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "view/file_view.h"

const uint32_t InspectedFrameColour = 0xFFFFFF;

// The view on top and the pane below it, each on its part of one frame.
struct InspectorPane {
    FileView* top;            // the view inspected; null while the inspector is closed
    FileView* pane;           // the pane's own page: an in-memory text of the fields' lines
    CWin frame;               // the whole frame, for the screenshot
    int32_t cellWidth, cellHeight;  // the cell the frame was split for
    InspectorPane() : top(nullptr), pane(nullptr), frame(0, 0, nullptr), cellWidth(0), cellHeight(0) {}
};

// Opens the inspector on top, with pane (a view of its own, never a grid) below it, over the frame
// of width x height pixels at pixels: top keeps topPaneRows of the frame's rows in its cell, the
// pane the rest. Returns 1, or 0 (nothing changes) when top is in TEXT mode or either is missing.
int beginInspector(InspectorPane* p, FileView* top, FileView* pane, int32_t width, int32_t height, uint32_t* pixels);
// Closes it: the top view is laid out over the whole frame again, its horizontal shift kept.
void endInspector(InspectorPane* p);
// After a key: the frame is split anew when the top view's cell or canvas changed.
void followInspector(InspectorPane* p);
// The frame's size changed: the frame is split anew.
void resizeInspector(InspectorPane* p, int32_t width, int32_t height, uint32_t* pixels);
// The pane's status text, "Inspector  0xOFFSET" of the inspected byte, into out (64 characters).
void inspectorStatus(const InspectorPane* p, char* out);
// Formats and paints both: the top view's page with override (or its prompt) in its status bar and
// the white frame around the digits and the character of the byte at its position; the pane with
// its status text and the top view's path in its grey bar, then one line a field. The window title
// is the top view's path.
void renderInspector(InspectorPane* p, const char* override);
// The same in two steps: every read of the frame (both pages and the fields), then the painting,
// which reads nothing.
void formatInspector(InspectorPane* p);
void drawInspector(InspectorPane* p, const char* override);

// The frame of a comparison: both panes, each a page of its own with its status bar, and the bytes
// that differ between the two files marked in both.
#pragma once
#include <cstdint>
#include "view/compare.h"

// Formats and paints both panes of the comparison into their canvases (parts of one frame): the top
// pane with the status override or the prompt line of the top view, the bottom pane with its own
// status text, each with the bytes of its page that differ from the other file (where the pane's
// file has them) marked in 0x808000 with the geometry of the dump-mode search marks, under its
// search marks. The window title is the top view's path.
void renderComparison(Comparison* c, const char* override);
// The same in two steps: the pages formatted (every read of the frame), then painted.
void formatComparison(Comparison* c);
void drawComparison(Comparison* c, const char* override);

// The frame renderer: window title, background, status bar, search marks and the text screen.
#pragma once
#include <cstdint>
#include "canvas/cwin.h"
#include "present/cell_text.h"
#include "view/file_view.h"

// Paints the view's frame into its canvas; formatPage must have run first.
void renderFrame(FileView* view);
// The view's path as the window shows it in its title (decoded as the page is while the utf8 flag is
// set), in a buffer of the operation's own, valid until its next call.
const char* windowTitle(const FileView* view);
// What lies under a page's text besides the background: the marks of a comparison's differences and
// its search marks. rows(context, band, first, rest, over) points first at the colours under screen
// row band's top pixel row and rest at those under its other pixel rows (canvas width pixels each,
// valid until the next call), and over at null or at colours whose larger ones (as numbers) show in
// the top pixel row instead where they are larger than first's; or returns 0 when all are plain
// background. Band screenRows stands for the pixel rows below the last screen row.
struct PageUnderlay {
    int32_t (*rows)(void* context, int32_t band, const uint32_t** first, const uint32_t** rest,
                    const uint32_t** over);
    void* context;
};
// The page of the view painted into its canvas as renderFrame paints it, without the window title:
// override, when not null, replaces the status text (an open prompt still shows instead). With an
// underlay the page rows are painted over it, and it holds the search marks too.
void renderPage(FileView* view, const char* override, const PageUnderlay* underlay);
// Finds the search marks of the page formatPage laid out last, so that painting it reads nothing:
// the next renderPage of the view paints them from what was found here (where more are found than a
// list holds, painting finds them again). Null forgets the marks found last.
void prepareSearchMarks(FileView* view);
// The status bar of the view's page painted again with text in the status text's place (the path
// on the right as ever); the rest of the canvas stays as it is.
void drawStatusBar(FileView* view, const char* text);
// "TEXT", "BIN", "HEX", "DEC", "OCT"; "" for any other value.
const char* modeName(int32_t mode);
// Writes the status text of the view into out (at least 128 characters): grid, mode, position,
// length, shift, T or B, and the flags "  UTF-8", "  FOLLOW" and "  READING".
void statusText(const FileView* view, char* out);
// The text that replaces the status text until the next key (for example "Not found"); null for none.
extern const char* statusOverride;

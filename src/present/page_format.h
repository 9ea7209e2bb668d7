// The page formatter: a view's page as text on its screen in the five modes, and byteDigits.
#pragma once
#include <cstdint>
#include "view/dump_line.h"
#include "view/file_view.h"

// Formats the page of the view into its text screen (row 0 left blank for the status bar).
void formatPage(FileView* view);
// The same in a dump mode for a pane of an aligned comparison: its data lines are the page's aligned
// lines, a gap shown as "-" in every digit place.
struct AlignedPage;  // view/compare.h
void formatAlignedPage(FileView* view, const AlignedPage* page);
// The fixed-width digits of a byte in a base, most significant first, NUL-terminated, into out
// (at least 9 characters). A base of 1 or less writes nothing.
void byteDigits(uint8_t value, int32_t base, char* out);

// Copies count bytes from pos on into out, each as readByte gives it (0 outside the content).
void copyViewBytes(FileView* view, int64_t pos, int64_t count, uint8_t* out);

// The sparse line index of a view's content: the line feeds before every step of LineStep bytes,
// counted once on every core (a text's by its classification while it opens) and extended as the
// content grows, so that going to a line and naming the line of an offset cost a look-up and a count
// within one step.
#pragma once
#include <cstdint>
#include "view/line_index.h"
#include "view/scan.h"

struct FileView;  // view/file_view.h

// Makes the view's index cover every whole step of its content: kept while the content's generation
// stays (extended over what it grew by), counted anew otherwise, asking progress now and then.
// Returns 1 when it covers them; 0 when progress cancelled it (what was counted before stays); -1
// when there was no memory, the content could not be read or is too large for an index
// (LineIndexMostEntries).
int32_t indexLines(FileView* view, ScanProgress progress, void* context);
// The line (1 for the first; each line feed starts the next) that holds the byte at offset, by the
// index (indexLines first); 0 without an index of the content as it is.
int64_t lineOfOffset(FileView* view, int64_t offset);
// The offset where line number line starts: line 1 (and any number below it) at 0, a number past
// the last line the last line's start (a line feed that ends the content ends the last line); by
// the index. -1 without an index of the content as it is.
int64_t offsetOfLine(FileView* view, int64_t line);

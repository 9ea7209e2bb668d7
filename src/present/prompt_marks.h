// The prompt line in the status bar and the red marks under the search pattern's occurrences.
#pragma once
#include "view/file_view.h"

// The prompt text, an underscore at the cursor, the title on the right.
void drawPromptLine(FileView* view);
// Marks every occurrence of the view's pattern among the bytes of its page.
void drawSearchMarks(FileView* view);

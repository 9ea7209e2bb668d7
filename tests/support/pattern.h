// The search pattern of a view as a string of its bytes, for the tests' expectations.
#pragma once
#include <string>

#include "view/file_view.h"
#include "view/prompt.h"

inline std::string patternOf(const FileView* view) {
    return std::string((const char*)view->pattern, (size_t)view->patternLength);
}

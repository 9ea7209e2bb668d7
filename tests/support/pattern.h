// The search pattern of a view as a string of its bytes, for the tests' expectations, and patterns
// made from strings.
#pragma once
#include <string>

#include "view/file_view.h"
#include "view/pattern.h"
#include "view/prompt.h"

inline std::string patternOf(const FileView* view) {
    return std::string((const char*)view->pattern, (size_t)view->patternLength);
}

// The pattern of the bytes of text, where every byte equal to wildcard (if not 0) matches any value,
// compared through fold (null: exact).
inline SearchPattern makePattern(const std::string& text, char wildcard = 0, const uint8_t* fold = nullptr) {
    uint8_t any[PatternCapacity] = {};
    for (size_t j = 0; j < text.size() && j < sizeof any; j++) any[j] = wildcard && text[j] == wildcard;
    SearchPattern pattern;
    compilePattern(&pattern, (const uint8_t*)text.data(), any, (int32_t)text.size(), fold);
    return pattern;
}

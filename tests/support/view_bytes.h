// What a view reads, for the tests of the views and of what fills them.
#pragma once
#include <string>

#include "view/file_view.h"

// The bytes a view reads from 0 to length - 1, one readByte each.
inline std::string readAll(FileView* view) {
    std::string out;
    for (int64_t i = 0; i < view->length; i++) out.push_back((char)readByte(view, i));
    return out;
}

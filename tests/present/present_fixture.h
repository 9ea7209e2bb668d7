// Fixtures of the presentation tests: a temporary folder with files, views on canvases of the
// tests' own memory, the text screen as trimmed rows, and pixel checks against rectangles.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "support/pattern.h"
#include "support/temp_dir.h"
#include "view/file_view.h"

using TempFolder = TempDir;

// The 18 bytes of the formatter's worked example: Hello, World! then CR, LF, 0, TAB and A.
inline std::string exampleBytes() { return std::string("Hello, World!\r\n\0\tA", 18); }

// A view with a canvas of pixels of its own (they outlive the view).
struct TestView {
    std::vector<uint32_t> pixels;
    std::unique_ptr<FileView> view;
    TestView(int32_t width, int32_t height) : pixels((size_t)width * height, 0x123456) {
        view.reset(new FileView(width, height, pixels.data()));
    }
    FileView* operator->() { return view.get(); }
    FileView* get() { return view.get(); }
    uint32_t pixel(int32_t x, int32_t y) const { return pixels[(size_t)y * view->canvas.width + x]; }
};

// Every row of the text screen with its trailing fill characters cut off.
inline std::vector<std::string> screenRows(const FileView* view, char fill = ' ') {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < view->screenRows; r++) {
        std::string row(view->screen + (size_t)r * view->screenColumns, (size_t)view->screenColumns);
        size_t end = row.find_last_not_of(fill);
        rows.push_back(end == std::string::npos ? std::string() : row.substr(0, end + 1));
    }
    return rows;
}

struct Rect {
    int32_t x1, y1, x2, y2;  // both corners included
};

// Checks that exactly the pixels inside the rectangles have the colour, in the band of rows from
// top to bottom (inclusive), and reports the first few that differ.
inline void expectColourExactlyIn(const TestView& tv, uint32_t colour, const std::vector<Rect>& rects,
                                  int32_t top, int32_t bottom) {
    int failures = 0;
    const int32_t width = tv.view->canvas.width;
    for (int32_t y = top; y <= bottom; y++) {
        for (int32_t x = 0; x < width; x++) {
            bool inside = false;
            for (const Rect& r : rects)
                if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) inside = true;
            bool coloured = tv.pixel(x, y) == colour;
            if (inside != coloured && failures++ < 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << tv.pixel(x, y)
                              << (inside ? ", expected the colour" : ", expected another colour");
        }
    }
}
